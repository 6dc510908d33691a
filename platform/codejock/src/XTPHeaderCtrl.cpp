/*
 * Paints owner-drawn header items and marks the column a list is sorted by. SetSortImage stores
 * the column and direction and, for items that are not owner-drawn, passes them on as the system's
 * own arrow flags. DrawItem reads the same two stored values and draws a triangle of its own, so
 * both ways of painting follow one state.
 */
#include "XTPHeaderCtrl.h"

IMPLEMENT_DYNAMIC(CXTPHeaderCtrl, CHeaderCtrl)

void CXTPHeaderCtrl::SetSortImage(int iSortCol, BOOL bSortAsc)
{
    // Stored before the window test, so a sort order given while there is no window is still there
    // for GetSortedCol and DrawItem.
    m_nSortedCol = iSortCol;
    m_bAscending = bSortAsc;
    if (GetSafeHwnd() == NULL)
        return;
    const int nCount = GetItemCount();
    for (int i = 0; i < nCount; i++) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        if (!GetItem(i, &item))
            continue;
        const int nFormat = item.fmt;
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        // Both arrow flags were cleared just above, so a column that lost the sort loses its
        // arrow. An owner-drawn item gets no flag, as DrawItem draws its mark.
        if (i == iSortCol && !(item.fmt & HDF_OWNERDRAW))
            item.fmt |= bSortAsc ? HDF_SORTUP : HDF_SORTDOWN;
        // Writing back only a changed format spares the header needless updates.
        if (item.fmt != nFormat)
            SetItem(i, &item);
    }
    Invalidate();
}

int CXTPHeaderCtrl::GetSortedCol(BOOL* pbAscending) const
{
    if (pbAscending != NULL)
        *pbAscending = m_bAscending;
    return m_nSortedCol;
}

void CXTPHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    HDC hDC = lpDrawItemStruct->hDC;
    RECT rc = lpDrawItemStruct->rcItem;
    const int nItem = static_cast<int>(lpDrawItemStruct->itemID);
    ::FillRect(hDC, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(hDC, &rc, (lpDrawItemStruct->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
    wchar_t text[260] = L"";
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = 260;
    GetItem(nItem, &item);
    RECT rcText = rc;
    rcText.left += 6;
    rcText.right -= 6;
    const bool bSorted = nItem == m_nSortedCol;
    // The text gives up 12 more pixels to the mark: with rc.right at 100 it ends at 82, and the
    // triangle spans 84 to 92.
    if (bSorted)
        rcText.right -= 12;
    UINT nFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    switch (item.fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT:
        nFormat |= DT_RIGHT;
        break;
    case HDF_CENTER:
        nFormat |= DT_CENTER;
        break;
    default:
        nFormat |= DT_LEFT;
        break;
    }
    const int nOldMode = ::SetBkMode(hDC, TRANSPARENT);
    const COLORREF crOld = ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNTEXT));
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOldFont = hFont != NULL ? ::SelectObject(hDC, hFont) : NULL;
    ::DrawTextW(hDC, text, -1, &rcText, nFormat);
    // A column of 20 pixels or less shows no mark.
    if (bSorted && rc.right - rc.left > 20) {
        // The mark: a small triangle at the right, its point up when ascending.
        const int cx = rc.right - 12, cy = (rc.top + rc.bottom) / 2;
        POINT pts[3];
        if (m_bAscending) {
            pts[0] = {cx - 4, cy + 2};
            pts[1] = {cx + 4, cy + 2};
            pts[2] = {cx, cy - 2};
        } else {
            pts[0] = {cx - 4, cy - 2};
            pts[1] = {cx + 4, cy - 2};
            pts[2] = {cx, cy + 2};
        }
        HBRUSH hBrush = ::GetSysColorBrush(COLOR_BTNSHADOW);
        HGDIOBJ hOldBrush = ::SelectObject(hDC, hBrush);
        HGDIOBJ hOldPen = ::SelectObject(hDC, ::GetStockObject(NULL_PEN));
        ::Polygon(hDC, pts, 3);
        ::SelectObject(hDC, hOldPen);
        ::SelectObject(hDC, hOldBrush);
    }
    if (hOldFont != NULL)
        ::SelectObject(hDC, hOldFont);
    ::SetTextColor(hDC, crOld);
    ::SetBkMode(hDC, nOldMode);
}
