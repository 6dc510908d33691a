/*
 * Gives a list control row colours, report styles and a header object that draws sort marks,
 * attached to the list's header window on request.
 */
#include "XTPListCtrl.h"

IMPLEMENT_DYNAMIC(CXTPListCtrl, CListCtrl)

CXTPHeaderCtrl* CXTPListBase::XTPGetHeaderCtrl()
{
    HWND hList = GetListHwnd();
    if (hList == NULL)
        return NULL;
    HWND hHeader = reinterpret_cast<HWND>(::SendMessageW(hList, LVM_GETHEADER, 0, 0));
    if (hHeader == NULL)
        return NULL;
    // Subclassing happens once per header window; when the list has a new header, the object first
    // lets go of the old one.
    if (m_header.GetSafeHwnd() != hHeader) {
        if (m_header.GetSafeHwnd() != NULL)
            m_header.UnsubclassWindow();
        if (!m_header.SubclassWindow(hHeader))
            return NULL;
    }
    return &m_header;
}

void CXTPListCtrl::SetRowColors(COLORREF clrText, COLORREF clrBack)
{
    SetTextColor(clrText);
    SetTextBkColor(clrBack);
    SetBkColor(clrBack);
}

void CXTPListCtrl::SetupReport(bool bGridLines, bool bSortHeader)
{
    DWORD style = GetExtendedStyle() | LVS_EX_FULLROWSELECT;
    if (bGridLines)
        style |= LVS_EX_GRIDLINES;
    SetExtendedStyle(style);
    if (bSortHeader)
        XTPGetHeaderCtrl();
}
