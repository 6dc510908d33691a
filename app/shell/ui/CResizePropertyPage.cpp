/*
 * Joins a property page to its CResize member, with the size grip switched off whatever flags are
 * passed.
 */
#include "CResizePropertyPage.h"

IMPLEMENT_DYNAMIC(CResizePropertyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CResizePropertyPage, CPropertyPage)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CResizePropertyPage::CResizePropertyPage(UINT nIDTemplate, UINT nIDCaption, UINT nResizeFlags)
    : CPropertyPage(nIDTemplate, nIDCaption), m_resize(this, nResizeFlags | RSZ_NOSIZEGRIP)
{
}

BOOL CResizePropertyPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_resize.Setup();
    // TRUE lets the dialog manager set the initial focus.
    return TRUE;
}

void CResizePropertyPage::OnSize(UINT nType, int cx, int cy)
{
    CPropertyPage::OnSize(nType, cx, cy);
    // Does nothing until an anchor has been added.
    m_resize.Layout();
}

void CResizePropertyPage::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    m_resize.OnGetMinMaxInfo(lpMMI);
}
