/*
 * Joins a dialog to its CResize member, which is set up once the dialog's controls exist and then
 * receives the size messages.
 */
#include "CResizeDialog.h"

IMPLEMENT_DYNAMIC(CResizeDialog, CDialog)

BEGIN_MESSAGE_MAP(CResizeDialog, CDialog)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CResizeDialog::CResizeDialog(UINT nIDTemplate, CWnd* pParent, UINT nResizeFlags)
    : CDialog(nIDTemplate, pParent), m_resize(this, nResizeFlags)
{
}

BOOL CResizeDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_resize.Setup();
    return TRUE;
}

void CResizeDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // Without anchors, as during creation, Layout returns at once.
    m_resize.Layout();
}

void CResizeDialog::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    m_resize.OnGetMinMaxInfo(lpMMI);
}
