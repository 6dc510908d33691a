#pragma once
// A property sheet with a sizing frame: its buttons keep to the bottom-right corner, the tab
// control and every page stretch with it, and its system menu gets the sizing commands.
#include "CResize.h"
#include <afxdlgs.h>

class CResizePropertySheet : public CPropertySheet
{
    DECLARE_DYNAMIC(CResizePropertySheet)
public:
    explicit CResizePropertySheet(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0, UINT nResizeFlags = 0);
    explicit CResizePropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0, UINT nResizeFlags = 0);

    CResize m_resize;
    DWORD m_dwStyleAdd;     // added to the sheet's style at initialisation (besides WS_THICKFRAME)
    DWORD m_dwStyleRemove;  // removed from it

    BOOL OnInitDialog() override;

protected:
    void AddSizingCommands();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};
