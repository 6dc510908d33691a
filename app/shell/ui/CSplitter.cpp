/*
 * Implements a bar that shares space between controls of its parent window while it is dragged. A
 * press captures the mouse and stores its screen position; OnMouseMove turns the distance from
 * there into a step, LimitMove shortens it to respect the minimum sizes, and MoveEdge applies it
 * to the lists on both sides before the bar itself moves. The CResize found by FindResize is told
 * of the new places after each move.
 */
#include "CSplitter.h"
#include "WindowClass.h"
#include "CResizeDialog.h"
#include "CResizeFormView.h"
#include "CResizePropertyPage.h"

const TCHAR CSplitter::s_szClassName[] = L"CSplitter";

BEGIN_MESSAGE_MAP(CSplitter, CWnd)
    ON_WM_SETCURSOR()
    ON_WM_GETDLGCODE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CSplitter::OnPrintClient)
END_MESSAGE_MAP()

CSplitter::CSplitter(BOOL bVertical)
    : m_bVertical(bVertical), m_bDragging(FALSE), m_ptLast(0, 0), m_hCursorWE(NULL), m_hCursorNS(NULL), m_pResize(NULL)
{
    RegisterWindowClass();
    // An id of 0 marks a free entry, so the lists must be cleared before AddTo searches them.
    for (Entry* pList : {m_left, m_right, m_top, m_bottom})
        for (int i = 0; i < MAX_CONTROLS; i++)
            pList[i] = Entry{0, 0};
    // These are shared system cursors, which must not be destroyed; the destructor therefore has
    // nothing to release.
    m_hCursorWE = ::LoadCursorW(NULL, IDC_SIZEWE);
    m_hCursorNS = ::LoadCursorW(NULL, IDC_SIZENS);
}

CSplitter::~CSplitter()
{
}

void CSplitter::RegisterWindowClass()
{
    if (!RegisterControlClass(s_szClassName, CS_DBLCLKS | CS_SAVEBITS, IDC_SIZEWE))
        AfxThrowResourceException();
}

BOOL CSplitter::Create(const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(s_szClassName, L"", WS_CHILD | WS_VISIBLE, rect, pParentWnd, nID);
}

BOOL CSplitter::AddTo(Entry* pList, UINT nID, int nMinSize)
{
    // The id 0 cannot be stored usefully, since its entry would still count as free. An id added
    // twice to a list takes two entries, and MoveEdge then moves that control's edge twice per
    // step.
    for (int i = 0; i < MAX_CONTROLS; i++)
        if (pList[i].nID == 0)
        {
            pList[i].nID = nID;
            pList[i].nMinSize = nMinSize;
            return TRUE;
        }
    return FALSE;
}

BOOL CSplitter::AddLeftControl(UINT nID, int nMinSize) { return AddTo(m_left, nID, nMinSize); }
BOOL CSplitter::AddRightControl(UINT nID, int nMinSize) { return AddTo(m_right, nID, nMinSize); }
BOOL CSplitter::AddTopControl(UINT nID, int nMinSize) { return AddTo(m_top, nID, nMinSize); }
BOOL CSplitter::AddBottomControl(UINT nID, int nMinSize) { return AddTo(m_bottom, nID, nMinSize); }

CResize* CSplitter::FindResize() const
{
    if (m_pResize)
        return m_pResize;
    // The permanent map holds the C++ objects attached to windows, so dynamic_cast can see the
    // parent's real class; a temporary wrapper would be a plain CWnd. With no parent object the
    // casts fail and the result is NULL.
    CWnd* pParent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    if (CResizeDialog* pDialog = dynamic_cast<CResizeDialog*>(pParent))
        return &pDialog->m_resize;
    if (CResizePropertyPage* pPage = dynamic_cast<CResizePropertyPage*>(pParent))
        return &pPage->m_resize;
    if (CResizeFormView* pView = dynamic_cast<CResizeFormView*>(pParent))
        return &pView->m_resize;
    return NULL;
}

BOOL CSplitter::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    (void)pWnd;
    (void)nHitTest;
    (void)message;
    ::SetCursor(m_bVertical ? m_hCursorWE : m_hCursorNS);
    // TRUE ends the handling of the message, so the cursor just set is kept.
    return TRUE;
}

UINT CSplitter::OnGetDlgCode()
{
    return DLGC_STATIC;
}

void CSplitter::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    SetCapture();
    // Screen coordinates are needed because the bar moves under the mouse during the drag, which
    // would shift client coordinates with it.
    ClientToScreen(&point);
    m_ptLast = point;
    m_bDragging = TRUE;
}

void CSplitter::OnLButtonUp(UINT nFlags, CPoint point)
{
    (void)nFlags;
    (void)point;
    if (!m_bDragging)
        return;
    m_bDragging = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// Keeps every control on the shrinking side at its minimum (client) size.
int CSplitter::LimitMove(int d) const
{
    CWnd* pParent = GetParent();
    if (!pParent)
        return 0;
    const Entry* pNear = m_bVertical ? m_left : m_top;
    const Entry* pFar = m_bVertical ? m_right : m_bottom;
    // The wanted direction is kept for the check after the loop. A control 70 wide with a minimum
    // of 80 turns a step of -5 into 80 - 70 = 10, the opposite way, and that check makes it 0.
    const int nWanted = d;
    // A negative step shrinks the near side (left or top), a positive one the far side; the
    // growing side sets no limit.
    const Entry* pList = d < 0 ? pNear : pFar;
    for (int i = 0; i < MAX_CONTROLS; i++)
    {
        if (pList[i].nID == 0)
            continue;
        HWND hCtl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(pList[i].nID));
        if (!hCtl)
            continue;
        RECT rc;
        ::GetClientRect(hCtl, &rc);
        // The tightest control decides: for d = -30, a control 100 wide with minimum 80 cuts the
        // step to -20, and a next one 90 wide with minimum 85 cuts it to -5.
        const int nSize = m_bVertical ? rc.right : rc.bottom;
        if (d < 0 && nSize + d < pList[i].nMinSize)
            d = pList[i].nMinSize - nSize;
        else if (d > 0 && nSize - d < pList[i].nMinSize)
            d = nSize - pList[i].nMinSize;
    }
    // A control already below its minimum must not push the bar the other way.
    if ((nWanted < 0 && d > 0) || (nWanted > 0 && d < 0))
        d = 0;
    return d;
}

void CSplitter::MoveEdge(CWnd* pParent, CResize* pResize, const Entry* pList, int d, bool bFarEdge)
{
    for (int i = 0; i < MAX_CONTROLS; i++)
    {
        if (pList[i].nID == 0)
            continue;
        HWND hCtl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(pList[i].nID));
        if (!hCtl)
            continue;
        CRect rc;
        ::GetWindowRect(hCtl, &rc);
        // GetWindowRect answers screen coordinates, while SetWindowPos places a child in its
        // parent's client coordinates.
        pParent->ScreenToClient(&rc);
        if (m_bVertical)
            (bFarEdge ? rc.right : rc.left) += d;
        else
            (bFarEdge ? rc.bottom : rc.top) += d;
        ::SetWindowPos(hCtl, NULL, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        // Done after the control has moved, so that the resizing part works from the new place.
        if (pResize)
            pResize->AddControl(pList[i].nID, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void CSplitter::OnMouseMove(UINT nFlags, CPoint point)
{
    (void)nFlags;
    if (!m_bDragging)
        return;
    ClientToScreen(&point);
    int d = m_bVertical ? point.x - m_ptLast.x : point.y - m_ptLast.y;
    if (d == 0)
    {
        // Movement along the bar causes no step, but the stored point still follows it.
        m_ptLast = point;
        return;
    }
    d = LimitMove(d);
    if (d == 0)
    {
        // Held at a minimum: the mouse must come back to the bar before it moves again.
        (m_bVertical ? m_ptLast.y : m_ptLast.x) = m_bVertical ? point.y : point.x;
        return;
    }
    CWnd* pParent = GetParent();
    CResize* pResize = FindResize();
    MoveEdge(pParent, pResize, m_bVertical ? m_left : m_top, d, true);
    MoveEdge(pParent, pResize, m_bVertical ? m_right : m_bottom, d, false);
    CRect rcBar;
    GetWindowRect(rcBar);
    pParent->ScreenToClient(&rcBar);
    if (m_bVertical)
        rcBar.OffsetRect(d, 0);
    else
        rcBar.OffsetRect(0, d);
    SetWindowPos(NULL, rcBar.left, rcBar.top, rcBar.Width(), rcBar.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    if (pResize)
        pResize->AddControl(static_cast<UINT>(GetDlgCtrlID()), 0.0f, 0.0f, 0.0f, 0.0f);
    if (m_bVertical)
    {
        // Adds the step really made, not the mouse's distance. If the mouse went 30 and 20 was
        // allowed, the stored point lies 10 behind, and the mouse must come back those 10 before
        // the bar can move the other way.
        m_ptLast.x += d;
        m_ptLast.y = point.y;
    }
    else
    {
        m_ptLast.y += d;
        m_ptLast.x = point.x;
    }
    // Paints at once instead of waiting for the queue to empty, so the bar keeps up with the
    // mouse.
    RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CSplitter::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(rc);
    dc.FillSolidRect(rc, ::GetSysColor(COLOR_BTNFACE));
}

LRESULT CSplitter::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    CRect rc;
    GetClientRect(rc);
    CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(rc, ::GetSysColor(COLOR_BTNFACE));
    return 0;
}
