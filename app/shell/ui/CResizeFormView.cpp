/*
 * Joins a form view to its CResize member: the first update records the starting size, and later
 * size messages move the controls.
 */
#include "CResizeFormView.h"

IMPLEMENT_DYNAMIC(CResizeFormView, CFormView)

BEGIN_MESSAGE_MAP(CResizeFormView, CFormView)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CResizeFormView::CResizeFormView(UINT nIDTemplate, UINT nResizeFlags)
    : CFormView(nIDTemplate), m_resize(this, nResizeFlags | RSZ_NOSIZEGRIP)
{
}

void CResizeFormView::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    CFrameWnd* pFrame = GetParentFrame();
    // The frame settles the view's size first, so that Setup records the size after that layout.
    if (pFrame != NULL)
        pFrame->RecalcLayout();
    SetScrollSizes(MM_TEXT, CSize(0, 0));
    m_resize.Setup();
}

void CResizeFormView::OnSize(UINT nType, int cx, int cy)
{
    CFormView::OnSize(nType, cx, cy);
    m_resize.Layout();
}

void CResizeFormView::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    m_resize.OnGetMinMaxInfo(lpMMI);
}
