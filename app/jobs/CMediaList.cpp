// The media list window: its three children, their layout, sideways scrolling, sorting by a
// clicked column and the messages to the parent.
#include "CMediaList.h"
#include "WindowClass.h"
#include "ViewsIds.h"

#include <algorithm>

namespace {
const wchar_t kClassName[] = L"CMediaListCtrl";
}

CMediaList::CMediaList() : m_nSortColumn(0), m_nSortAscending(1) {}

CMediaList::~CMediaList() {}

// Has to run before a dialog whose template names this class is created, since Windows cannot
// create a control of an unregistered class.
BOOL CMediaList::RegisterWindowClass()
{
    return RegisterControlClass(kClassName, CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
                                static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
}

BOOL CMediaList::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (!CWnd::SubclassDlgItem(nID, pParent))
        return FALSE;
    // The window already exists when it is subclassed, so its creation messages have passed; the
    // children are made here instead.
    CreateChildren();
    return TRUE;
}

void CMediaList::CreateChildren()
{
    CRect rc;
    GetClientRect(&rc);
    // The parent's font, for the header and the tree.
    LOGFONTW lf = {};
    // WM_GETFONT answers NULL when the parent uses the system font. The default GUI font then
    // supplies the description.
    HFONT hParentFont = GetParent() != NULL ? reinterpret_cast<HFONT>(GetParent()->SendMessage(WM_GETFONT)) : NULL;
    if (hParentFont == NULL || ::GetObjectW(hParentFont, sizeof(lf), &lf) == 0)
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    m_font.CreateFontIndirect(&lf);
    m_tree.m_font.CreateFontIndirect(&lf);
    // The same description is reused with only the weight changed, so the bold font must come
    // after the two regular ones.
    lf.lfWeight = FW_BOLD;
    m_tree.m_boldFont.CreateFontIndirect(&lf);

    int nHeaderHeight = 20;
    {
        CClientDC dc(this);
        CFont* pOld = dc.SelectObject(&m_font);
        // The row height follows the font: a text height of 13 gives a header of 21.
        nHeaderHeight = dc.GetTextExtent(CString(L"A")).cy + 8;
        dc.SelectObject(pOld);
    }
    m_tree.m_header.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | HDS_HORZ | HDS_BUTTONS | HDS_HOTTRACK,
                           CRect(0, 0, rc.Width(), nHeaderHeight), this, IDC_MEDIA_LIST_HEADER);
    m_tree.m_header.SetFont(&m_font);
    const int nScrollHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    // Set before Create, so that it is already there for messages the tree receives during its
    // creation.
    m_tree.m_pList = this;
    // TVS_NOHSCROLL turns off the tree's own sideways scrolling; m_scroll and m_nOffset take its
    // place, so that header and tree move together. The max keeps the bottom edge from rising
    // above the top in a very low window.
    m_tree.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_NOHSCROLL,
                  CRect(0, nHeaderHeight, rc.Width(), std::max(static_cast<int>(nHeaderHeight), rc.Height() - nScrollHeight - 4)), this,
                  IDC_MEDIA_LIST_TREE);
    m_tree.SetFont(&m_tree.m_font);
    m_tree.EnableMultiSelect();
    // Created without WS_VISIBLE: RecalcLayout shows it once the columns no longer fit.
    m_scroll.Create(SBS_HORZ | WS_CHILD, CRect(0, rc.Height() - nScrollHeight, rc.Width() - ::GetSystemMetrics(SM_CXVSCROLL), rc.Height()), this,
                    IDC_MEDIA_LIST_HSCROLL);
    m_scroll.EnableWindow(FALSE);
    SCROLLINFO si = {sizeof(si), SIF_PAGE, 0, 0, static_cast<UINT>(rc.Width()), 0, 0};
    m_scroll.SetScrollInfo(&si, FALSE);
    SortByColumn(0, TRUE);
    PlaceChildren();
}

// Rounds the header up past the columns' width to a multiple of the visible width, so it still
// covers the view when scrolled to the end. With 900 of columns and 400 visible it is (900 / 400 +
// 1) * 400 = 1200. A width of 0 is handled apart because it is the divisor.
int CMediaList::HeaderWidthFor(int nVisible) const
{
    CRect rc;
    GetClientRect(&rc);
    if (nVisible <= 0)
        return std::max(static_cast<int>(rc.Width()), m_tree.m_nTotalWidth);
    return std::max(static_cast<int>(rc.Width()), (m_tree.m_nTotalWidth / nVisible + 1) * nVisible);
}

// Header on top (at the columns' offset), the tree below it, the scroll bar at the bottom while
// it is shown.
void CMediaList::PlaceChildren()
{
    // Size messages can come before the children exist.
    if (m_tree.GetSafeHwnd() == NULL || m_tree.m_header.GetSafeHwnd() == NULL)
        return;
    CRect rc;
    GetClientRect(&rc);
    CRect rcHeader;
    m_tree.m_header.GetWindowRect(&rcHeader);
    const int nHeaderHeight = rcHeader.Height();
    const bool bScroll = m_scroll.GetSafeHwnd() != NULL && m_scroll.IsWindowVisible();
    const int nScrollHeight = bScroll ? ::GetSystemMetrics(SM_CYHSCROLL) : 0;
    m_tree.SetWindowPos(NULL, 0, nHeaderHeight, rc.Width(), std::max(0, static_cast<int>(rc.Height()) - nHeaderHeight - nScrollHeight),
                        SWP_NOZORDER | SWP_NOACTIVATE);
    // Measured only after the tree has its new size, since resizing can add or remove its vertical
    // scroll bar and so change the width.
    CRect rcTree;
    m_tree.GetClientRect(&rcTree);
    m_tree.m_header.SetWindowPos(NULL, m_tree.m_nOffset, 0, HeaderWidthFor(rcTree.Width()), nHeaderHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (bScroll) {
        // Leaves the corner below the tree's vertical scroll bar free.
        const bool bVertical = (m_tree.GetStyle() & WS_VSCROLL) != 0;
        m_scroll.SetWindowPos(NULL, 0, rc.Height() - nScrollHeight, rc.Width() - (bVertical ? ::GetSystemMetrics(SM_CXVSCROLL) : 0), nScrollHeight,
                              SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Decides whether the sideways bar is needed and brings range, offset and header in line. Called
// whenever the window or the columns' total width changes.
void CMediaList::RecalcLayout()
{
    if (m_tree.GetSafeHwnd() == NULL || m_scroll.GetSafeHwnd() == NULL)
        return;
    CRect rcTree;
    m_tree.GetClientRect(&rcTree);
    const int nVisible = rcTree.Width();
    if (nVisible < m_tree.m_nTotalWidth) {
        if (!m_scroll.IsWindowVisible()) {
            // Shown before PlaceChildren, which reserves room only for a visible bar. The tree is
            // then measured again: the lost height may have brought up a vertical bar and narrowed
            // it.
            m_scroll.EnableWindow(TRUE);
            m_scroll.ShowWindow(SW_SHOW);
            PlaceChildren();
            m_tree.GetClientRect(&rcTree);
        } else {
            PlaceChildren();
        }
        // With 900 of columns and 400 visible the range is 900 and the page 400, so OnHScroll
        // finds the last position at 500. The position is the offset with its sign turned.
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, m_tree.m_nTotalWidth, static_cast<UINT>(rcTree.Width()),
                         -m_tree.m_nOffset, 0};
        m_scroll.SetScrollInfo(&si, TRUE);
    } else {
        const bool bWasShown = m_scroll.IsWindowVisible() != FALSE;
        m_scroll.ShowWindow(SW_HIDE);
        m_scroll.EnableWindow(FALSE);
        SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
        m_scroll.SetScrollInfo(&si, FALSE);
        // Noted before the offset is cleared, since it decides below whether anything has to be
        // moved and redrawn.
        const bool bMoved = m_tree.m_nOffset != 0;
        m_tree.m_nOffset = 0;
        if (bWasShown || bMoved)
            PlaceChildren();
        if (bMoved)
            m_tree.Invalidate();
        m_tree.GetClientRect(&rcTree);
        CRect rcHeader;
        m_tree.m_header.GetWindowRect(&rcHeader);
        // Done even when nothing moved, because the columns' total may have changed the width the
        // header needs.
        m_tree.m_header.SetWindowPos(NULL, 0, 0, HeaderWidthFor(rcTree.Width()), rcHeader.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Works out the new position from its arguments alone, without touching a window; OnHScroll
// collects the values and ScrollTo applies the result.
int CMediaList::NextScrollPosition(int nCode, int nThumb, int nPosition, int nEnd, int nPage)
{
    int nNew = nPosition;
    bool bRight = false;
    switch (nCode) {
    case SB_LINELEFT:
        nNew = nPosition - kLineStep;
        break;
    case SB_LINERIGHT:
        nNew = nPosition + kLineStep;
        bRight = true;
        break;
    case SB_PAGELEFT:
        nNew = nPosition - nPage;
        break;
    case SB_PAGERIGHT:
        nNew = nPosition + nPage;
        bRight = true;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Any thumb position but 0 goes up to the next multiple of the step: if the step were 10,
        // both 20 and 23 would give 30. Moving to the right is assumed, so the limit below catches
        // an overshoot.
        nNew = nThumb == 0 ? 0 : (nThumb / kLineStep + 1) * kLineStep;
        bRight = true;
        break;
    case SB_LEFT:
        nNew = 0;
        break;
    case SB_RIGHT:
        nNew = nEnd;
        break;
    default:
        // Other codes, such as the end of a scroll, leave the position alone.
        return nPosition;
    }
    if (nNew < 0)
        nNew = 0;
    // The end is negative when the page is larger than the range; 0 is used then.
    if (bRight && nNew >= nEnd)
        nNew = std::max(0, nEnd);
    return nNew;
}

// Positions count from 0 to the right while m_nOffset is the columns' left edge, so position 120
// is stored as -120 and the header moves left by 120. Tree, header and scroll bar must change
// together.
void CMediaList::ScrollTo(int nPosition)
{
    CRect rcTree;
    m_tree.GetClientRect(&rcTree);
    const int nOld = -m_tree.m_nOffset;
    if (nPosition == nOld)
        return;
    m_tree.m_nOffset = -nPosition;
    m_tree.Invalidate();
    CRect rcHeader;
    m_tree.m_header.GetWindowRect(&rcHeader);
    m_tree.m_header.SetWindowPos(NULL, m_tree.m_nOffset, 0, HeaderWidthFor(rcTree.Width()), rcHeader.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    m_scroll.SetScrollPos(nPosition, TRUE);
}

void CMediaList::OnHScroll(UINT nCode, UINT nPos)
{
    SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    m_scroll.GetScrollInfo(&si, SIF_ALL);
    const int nEnd = si.nMax - static_cast<int>(si.nPage);
    // The message carries only 16 bits of the position; while the thumb is dragged, the full value
    // is taken from the scroll bar.
    const int nThumb = (nCode == SB_THUMBTRACK) ? si.nTrackPos : static_cast<int>(nPos);
    ScrollTo(NextScrollPosition(static_cast<int>(nCode), nThumb, si.nPos, nEnd, static_cast<int>(si.nPage)));
}

// Sorts one level and then goes down into each child that has children itself. The level is sorted
// before it is walked, so the walk follows the final order.
void CMediaList::SortAll(HTREEITEM hParent)
{
    m_tree.SortChildren(m_nSortColumn, m_nSortAscending == 1, hParent);
    HTREEITEM hChild = hParent == TVI_ROOT ? m_tree.GetRootItem() : m_tree.GetChildItem(hParent);
    for (; hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild))
        if (m_tree.GetChildItem(hChild) != NULL)
            SortAll(hChild);
}

void CMediaList::SortByColumn(int nColumn, BOOL bAscending)
{
    m_nSortColumn = nColumn;
    m_nSortAscending = bAscending ? 1 : 0;
    m_tree.m_header.SetSortImage(nColumn, bAscending);
    // The column and direction are remembered even while the tree does not exist.
    if (m_tree.GetSafeHwnd() != NULL)
        SortAll(TVI_ROOT);
}

// A left click on the sorted column turns the direction round, and on another column starts
// ascending. A right click (button 1) keeps the direction the header shows.
void CMediaList::OnColumnClick(int nColumn, int nButton)
{
    BOOL bAscending = TRUE;
    if (nButton == 1)
        bAscending = m_tree.m_header.GetAscending();
    else if (nColumn == m_nSortColumn)
        bAscending = m_nSortAscending != 1;
    SortByColumn(nColumn, bAscending);
}

void CMediaList::OnColumnResized()
{
    const int nOldTotal = m_tree.m_nTotalWidth;
    SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    m_scroll.GetScrollInfo(&si, SIF_ALL);
    // Must be read before RecalcLayout, which rewrites the range and the page.
    const bool bAtEnd = m_scroll.IsWindowVisible() && si.nPos >= si.nMax - static_cast<int>(si.nPage);
    m_tree.ComputeTotalWidth();
    RecalcLayout();
    CRect rcTree;
    m_tree.GetClientRect(&rcTree);
    // Narrowing a column at the right end would leave an empty strip. If 900 shrinks to 800 with
    // 400 visible, the view moves from position 500 to 400.
    if (m_tree.m_nTotalWidth < nOldTotal && bAtEnd && m_tree.m_nTotalWidth > rcTree.Width())
        ScrollTo(m_tree.m_nTotalWidth - rcTree.Width());
    m_tree.Invalidate();
}

void CMediaList::NotifyParent(UINT message)
{
    // Sent, not posted: the parent has handled the message when this returns. It carries no data,
    // so the parent has to ask for the selection itself.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(message, 0, 0);
}

BOOL CMediaList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr->hwndFrom == m_tree.m_header.GetSafeHwnd()) {
        if (pHdr->code == HDN_ITEMCLICKW) {
            const NMHEADERW* pHeader = reinterpret_cast<const NMHEADERW*>(lParam);
            OnColumnClick(pHeader->iItem, pHeader->iButton);
            *pResult = 0;
            return TRUE;
        }
        if (pHdr->code == HDN_ITEMCHANGEDW) {
            const NMHEADERW* pHeader = reinterpret_cast<const NMHEADERW*>(lParam);
            // A notification without item data is treated as a change of width, to be on the safe
            // side; changes of text or sort image alone are passed over.
            if (pHeader->pitem == NULL || (pHeader->pitem->mask & HDI_WIDTH))
                OnColumnResized();
            *pResult = 0;
            return TRUE;
        }
    }
    if (pHdr->hwndFrom == m_tree.GetSafeHwnd() && pHdr->code == TVN_SELCHANGEDW) {
        const NMTREEVIEWW* pTv = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        // The new item is null when the selection was cleared. The parent is told in that case
        // too.
        if (pTv->itemNew.hItem != NULL)
            m_tree.Expand(pTv->itemNew.hItem, TVE_EXPAND);
        NotifyParent(WM_MEDIALIST_SELCHANGED);
        *pResult = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

LRESULT CMediaList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        const LRESULT lResult = CWnd::WindowProc(message, wParam, lParam);
        // PlaceChildren goes first, because RecalcLayout compares the columns with the width the
        // tree has just been given.
        PlaceChildren();
        RecalcLayout();
        return lResult;
    }
    case WM_MOVE: {
        const LRESULT lResult = CWnd::WindowProc(message, wParam, lParam);
        PlaceChildren();
        return lResult;
    }
    case WM_HSCROLL:
        // lParam names the scroll bar that sent the message; one from elsewhere goes to the base
        // class.
        if (reinterpret_cast<HWND>(lParam) == m_scroll.GetSafeHwnd()) {
            OnHScroll(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        break;
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
        // The click's position is not passed on to the parent.
        NotifyParent(WM_MEDIALIST_CONTEXTMENU);
        return 0;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
