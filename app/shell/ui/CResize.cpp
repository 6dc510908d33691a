/*
 * Keeps a window's child controls anchored while its size changes. Each item holds a control's
 * rectangle and four factors; Layout multiplies the factors by the size change since the last
 * layout and moves the edges by the result. Setup records the starting size, so anchors must be
 * added while the window still has the size stored in m_rectLast, otherwise the first change is
 * applied to the wrong rectangles. The class also answers size-limit queries and keeps the window
 * placement in the application profile.
 */
#include "CResize.h"

CResize::CItem::CItem(CWnd* pWnd, const float factors[4], float left, float top, float right, float bottom, bool bOwnsWnd)
    : m_pWnd(pWnd), m_bOwnsWnd(bOwnsWnd)
{
    for (int i = 0; i < 4; ++i)
        m_factors[i] = factors[i];
    m_rect[0] = left;
    m_rect[1] = top;
    m_rect[2] = right;
    m_rect[3] = bottom;
}

CResize::CResize(CWnd* pOwner, UINT nFlags)
    : m_pOwner(pOwner), m_nFlags(nFlags), m_rectLast(0, 0, 0, 0), m_nMinWidth(0), m_nMinHeight(0), m_nMaxWidth(0), m_nMaxHeight(0)
{
}

CResize::~CResize()
{
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i)
    {
        CItem* pItem = m_items[i];
        // CWnd's destructor destroys a window that is still attached, hence the handle is cleared
        // before the wrapper is deleted.
        if (pItem->m_bOwnsWnd)
        {
            pItem->m_pWnd->m_hWnd = NULL;  // the control stays; only the wrapper goes
            delete pItem->m_pWnd;
        }
        delete pItem;
    }
    m_items.RemoveAll();
    if (m_grip.m_hWnd != NULL)
        m_grip.DestroyWindow();
}

// The control's window rectangle in the owner's client coordinates: where it is drawn, whatever
// its border.
CRect CResize::ItemRect(CWnd* pWnd) const
{
    // A control without a window yields an empty rectangle at the origin.
    CRect rect(0, 0, 0, 0);
    if (pWnd->GetSafeHwnd() != NULL && ::IsWindow(pWnd->m_hWnd))
    {
        pWnd->GetWindowRect(&rect);
        ::MapWindowPoints(NULL, m_pOwner->GetSafeHwnd(), reinterpret_cast<LPPOINT>(&rect), 2);
    }
    return rect;
}

CResize::CItem* CResize::FindItem(UINT nID) const
{
    CItem* pFound = NULL;
    // Running backwards without stopping makes the earliest added match win, as AddItem can add a
    // second item for the same control.
    for (INT_PTR i = m_items.GetSize() - 1; i >= 0; --i)
    {
        CItem* pItem = m_items[i];
        HWND hWnd = pItem->m_pWnd->GetSafeHwnd();
        if (hWnd != NULL && ::IsWindow(hWnd) && static_cast<UINT>(::GetDlgCtrlID(hWnd)) == nID)
            pFound = pItem;
    }
    return pFound;
}

void CResize::AddControl(UINT nID, float left, float top, float right, float bottom)
{
    const float factors[4] = {left, top, right, bottom};
    AddControl(nID, factors);
}

void CResize::AddControl(UINT nID, const float factors[4])
{
    CItem* pItem = FindItem(nID);
    if (pItem != NULL)
    {
        // Factors add up: (0, 0, 1, 0) followed by (0, 0, 0, 1) makes the control stretch both
        // ways.
        for (int i = 0; i < 4; ++i)
            pItem->m_factors[i] += factors[i];
        CRect rect = ItemRect(pItem->m_pWnd);
        pItem->m_rect[0] = static_cast<float>(rect.left);
        pItem->m_rect[1] = static_cast<float>(rect.top);
        pItem->m_rect[2] = static_cast<float>(rect.right);
        pItem->m_rect[3] = static_cast<float>(rect.bottom);
        return;
    }

    HWND hCtrl = ::GetDlgItem(m_pOwner->GetSafeHwnd(), static_cast<int>(nID));
    // Only a permanent wrapper is reused; a temporary one from the handle map could be deleted by
    // MFC while the item still points to it. An id without a control still gets an item, which
    // Layout skips for want of a window.
    CWnd* pWnd = hCtrl != NULL ? CWnd::FromHandlePermanent(hCtrl) : NULL;
    bool bOwns = false;
    if (pWnd == NULL)
    {
        // A private wrapper, kept out of the handle map: the owner may still subclass the
        // control later (DDX_Control, an embedded page's container) with a CWnd of its own.
        pWnd = new CWnd;
        pWnd->m_hWnd = hCtrl;
        bOwns = true;
    }
    CRect rect = ItemRect(pWnd);
    m_items.Add(new CItem(pWnd, factors, static_cast<float>(rect.left), static_cast<float>(rect.top),
                          static_cast<float>(rect.right), static_cast<float>(rect.bottom), bOwns));

    if (hCtrl != NULL && !(m_nFlags & RSZ_NOTRANSPARENTGROUP))
    {
        // Eight characters hold "Button" and its terminator; a longer class name is cut to seven
        // and cannot match.
        TCHAR szClass[8] = {0};
        ::GetClassNameW(hCtrl, szClass, 8);
        DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hCtrl, GWL_STYLE));
        // A group box has all three low style bits set, a plain push button none. A tab stop rules
        // a button out.
        if (::lstrcmpiW(szClass, L"Button") == 0 && (dwStyle & 7) != 0 && !(dwStyle & WS_TABSTOP))
            MakeTransparent(pWnd);
    }
}

void CResize::MakeTransparent(CWnd* pWnd)
{
    // Passing SWP flags makes ModifyStyleEx call SetWindowPos, so the new style takes effect
    // without moving or activating the control.
    pWnd->ModifyStyleEx(0, WS_EX_TRANSPARENT, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CResize::AddItem(CWnd* pWnd, const float factors[4], int left, int top, int right, int bottom)
{
    // The caller keeps ownership of pWnd, which must outlive its use by Layout. No existing anchor
    // is looked up or merged.
    m_items.Add(new CItem(pWnd, factors, static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                          static_cast<float>(bottom), false));
}

void CResize::Setup()
{
    m_pOwner->GetWindowRect(&m_rectLast);
    if (!(m_nFlags & RSZ_NOMINSIZE))
    {
        // This replaces limits set earlier, so SetMinTrackSize has to follow Setup unless
        // RSZ_NOMINSIZE is given.
        m_nMinWidth = m_rectLast.Width();
        m_nMinHeight = m_rectLast.Height();
    }
    if (!(m_nFlags & RSZ_NOCLIPCHILDREN))
        m_pOwner->ModifyStyle(0, WS_CLIPCHILDREN);
    // The handle test keeps a repeated Setup from creating a second grip.
    if (!(m_nFlags & RSZ_NOSIZEGRIP) && m_grip.m_hWnd == NULL)
    {
        // The system's own size grip (a scroll bar of the size-grip style draws the grip in the
        // system's colours and sizes the window from it), as large as a scroll bar's corner.
        const int cxGrip = ::GetSystemMetrics(SM_CXVSCROLL), cyGrip = ::GetSystemMetrics(SM_CYHSCROLL);
        CRect client;
        m_pOwner->GetClientRect(&client);
        CRect rect(client.right - cxGrip, client.bottom - cyGrip, client.right, client.bottom);
        if (m_grip.CreateEx(0, L"SCROLLBAR", NULL, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, rect,
                            m_pOwner, GRIP_ID))
        {
            // Below every other control: a button reaching into the corner (Next, Close, Help,
            // Apply) is drawn whole over it, and the grip shows beside it.
            m_grip.SetWindowPos(&CWnd::wndBottom, rect.left, rect.top, cxGrip, cyGrip, SWP_NOACTIVATE);
            // The grip becomes an ordinary item that moves with the corner and counts in
            // GetItemCount. Its wrapper is m_grip, so the item does not own it.
            AddControl(GRIP_ID, 1, 1, 1, 1);
        }
    }
}

void CResize::Layout()
{
    if (m_items.GetSize() == 0)
        return;
    CRect rectNew;
    m_pOwner->GetWindowRect(&rectNew);
    const float dx = static_cast<float>(rectNew.Width() - m_rectLast.Width());
    const float dy = static_cast<float>(rectNew.Height() - m_rectLast.Height());

    HDWP hDwp = ::BeginDeferWindowPos(static_cast<int>(m_items.GetSize()));
    for (INT_PTR i = 0; hDwp != NULL && i < m_items.GetSize(); ++i)
    {
        CItem* pItem = m_items[i];
        // With factors (0.5, 0, 0.5, 0) and a window 100 pixels wider, edges at 10 and 110 move to
        // 60 and 160.
        const float moved[4] = {pItem->m_rect[0] + pItem->m_factors[0] * dx, pItem->m_rect[1] + pItem->m_factors[1] * dy,
                                pItem->m_rect[2] + pItem->m_factors[2] * dx, pItem->m_rect[3] + pItem->m_factors[3] * dy};
        if (moved[0] == pItem->m_rect[0] && moved[1] == pItem->m_rect[1] && moved[2] == pItem->m_rect[2] && moved[3] == pItem->m_rect[3])
            continue;
        // The unrounded value is kept and only the placement is truncated: 10.5 is placed at 10,
        // and the next half pixel brings it to 11.
        for (int k = 0; k < 4; ++k)
            pItem->m_rect[k] = moved[k];
        HWND hWnd = pItem->m_pWnd->GetSafeHwnd();
        if (hWnd == NULL || !::IsWindow(hWnd))
            continue;
        const int left = static_cast<int>(moved[0]), top = static_cast<int>(moved[1]);
        const int right = static_cast<int>(moved[2]), bottom = static_cast<int>(moved[3]);
        // The z-order is left alone, which keeps the grip below the other controls. A NULL result
        // ends the loop, and the batch is then not completed.
        hDwp = ::DeferWindowPos(hDwp, hWnd, NULL, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hDwp != NULL)
        ::EndDeferWindowPos(hDwp);
    m_rectLast = rectNew;
}

void CResize::SetMinTrackSize(int cx, int cy)
{
    m_nMinWidth = cx;
    m_nMinHeight = cy;
}

void CResize::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    // Windows asks for the limits during creation too, before Setup; fixing the size to the still
    // empty rectangle would be meaningless then.
    if (!m_rectLast.IsRectNull())
    {
        if (m_nFlags & RSZ_FIXEDWIDTH)
            m_nMinWidth = m_nMaxWidth = m_rectLast.Width();
        if (m_nFlags & RSZ_FIXEDHEIGHT)
            m_nMinHeight = m_nMaxHeight = m_rectLast.Height();
    }
    // Zero means no limit of our own, so the system's value stays.
    if (m_nMinWidth != 0)
        lpMMI->ptMinTrackSize.x = m_nMinWidth;
    if (m_nMinHeight != 0)
        lpMMI->ptMinTrackSize.y = m_nMinHeight;
    if (m_nMaxWidth != 0)
        lpMMI->ptMaxTrackSize.x = m_nMaxWidth;
    if (m_nMaxHeight != 0)
        lpMMI->ptMaxTrackSize.y = m_nMaxHeight;
}

void CResize::LoadPlacement(LPCTSTR lpszSection)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL || m_pOwner->GetSafeHwnd() == NULL)
        return;
    LPBYTE pData = NULL;
    UINT nBytes = 0;
    if (pApp->GetProfileBinary(lpszSection, L"WindowPlacement", &pData, &nBytes) && pData != NULL)
    {
        // An entry of any other length is ignored and the window stays where it is.
        if (nBytes == sizeof(WINDOWPLACEMENT))
        {
            WINDOWPLACEMENT wp;
            memcpy(&wp, pData, sizeof(wp));
            wp.length = sizeof(wp);
            // If this changes the size, the owner gets WM_SIZE, so anchors added beforehand follow
            // the restored size.
            m_pOwner->SetWindowPlacement(&wp);
        }
    }
    // GetProfileBinary allocates the buffer and the caller frees it, whether or not the data was
    // used.
    delete[] pData;
}

void CResize::SavePlacement(LPCTSTR lpszSection)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL || m_pOwner->GetSafeHwnd() == NULL)
        return;
    WINDOWPLACEMENT wp;
    memset(&wp, 0, sizeof(wp));
    // GetWindowPlacement requires the length to be set beforehand.
    wp.length = sizeof(wp);
    if (m_pOwner->GetWindowPlacement(&wp))
        pApp->WriteProfileBinary(lpszSection, L"WindowPlacement", reinterpret_cast<LPBYTE>(&wp), sizeof(wp));
}
