/*
 * Lays a child dialog over a placeholder control and keeps it there. CreateAt positions the page
 * once; after that a CEmbeddedContainer that subclasses the placeholder repeats each move or
 * resize on its page.
 */
#include "CEmbeddedDlg.h"

IMPLEMENT_DYNAMIC(CEmbeddedDlg, CResizeDialog)
IMPLEMENT_DYNAMIC(CEmbeddedContainer, CWnd)

CEmbeddedDlg::CEmbeddedDlg(UINT nIDTemplate, CWnd* pParent)
    : CResizeDialog(nIDTemplate, pParent, RSZ_NOSIZEGRIP), m_pPageSet(NULL), m_nTemplateID(nIDTemplate), m_nPlaceholderID(0)
{
}

void CEmbeddedDlg::CreateAt(CWnd* pParent, UINT nPlaceholderID)
{
    HWND hPlaceholder = ::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nPlaceholderID));
    if (hPlaceholder == NULL)
        return;
    if (!Create(m_nTemplateID, pParent))
        return;
    CRect rect;
    ::GetWindowRect(hPlaceholder, &rect);
    // A child window is positioned in its parent's client coordinates, while GetWindowRect answers
    // in screen coordinates.
    pParent->ScreenToClient(&rect);
    ::SetWindowPos(m_hWnd, hPlaceholder, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOACTIVATE);
    // Stored after the page has been created, so 0 remains when the placeholder or the page could
    // not be had.
    m_nPlaceholderID = nPlaceholderID;
}

BEGIN_MESSAGE_MAP(CEmbeddedContainer, CWnd)
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

void CEmbeddedContainer::OnWindowPosChanged(WINDOWPOS* lpwndpos)
{
    CWnd::OnWindowPosChanged(lpwndpos);
    if (m_pPage == NULL || m_pPage->GetSafeHwnd() == NULL)
        return;
    CRect rect;
    GetWindowRect(&rect);
    ::MapWindowPoints(NULL, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rect), 2);
    m_pPage->SetWindowPos(NULL, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CEmbeddedContainer::OnEraseBkgnd(CDC* pDC)
{
    (void)pDC;
    // Claiming the erase as done keeps the placeholder from painting a background under the page.
    return TRUE;
}

void CEmbeddedContainer::OnPaint()
{
    // The update region has to be validated even though nothing is drawn; otherwise Windows would
    // keep sending WM_PAINT.
    if (::GetUpdateRect(m_hWnd, NULL, FALSE))
        ::ValidateRect(m_hWnd, NULL);
}
