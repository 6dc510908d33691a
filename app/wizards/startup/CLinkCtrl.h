#pragma once
// A link control (SysLink) of a dialog template, subclassed: its items get their addresses
// through LM_SETITEM. The control only shows the link; what a click does is its parent's
// NM_CLICK handler.
//
//     m_help.SubclassDlgItem(IDC_HELP, this);
//     m_help.SetWindowText(L"<a>Help</a>");
//     m_help.SetItemUrl(0, theApp.m_strHelpUrl);
#include <afxwin.h>
#include <commctrl.h>

class CLinkCtrl : public CWnd
{
public:
    // The longest address an item takes, in characters (L_MAX_URL_LENGTH less its terminator).
    enum { kMaxUrl = 2083 };
    ~CLinkCtrl() override;

    // LM_SETITEM with the caller's item; the control's answer.
    BOOL SetItem(LITEM* pItem);
    // The address of item nItem; FALSE without sending anything for an address of kMaxUrl + 1
    // characters or more, which the item could not hold.
    BOOL SetItemUrl(int nItem, LPCTSTR lpszUrl);
    // The address item nItem holds (empty when it has none or the control cannot tell).
    CString GetItemUrl(int nItem);
};
