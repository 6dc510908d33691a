/*
 * Runs one embedded page by itself: CreateInPlaceholder creates it, subclasses the placeholder so
 * that the page follows it, then fills and shows the page.
 */
#include "CEmbeddedDialog.h"

IMPLEMENT_DYNAMIC(CEmbeddedDialog, CEmbeddedDlg)

CEmbeddedDialog::CEmbeddedDialog(UINT nIDTemplate, CWnd* pParent) : CEmbeddedDlg(nIDTemplate, pParent)
{
}

CEmbeddedDialog::~CEmbeddedDialog()
{
    // The container must forget the page before the page's own window and base classes are torn
    // down.
    m_container.m_pPage = NULL;
    if (m_container.GetSafeHwnd() != NULL)
        m_container.UnsubclassWindow();
}

void CEmbeddedDialog::CreateInPlaceholder(CWnd* pParent, UINT nPlaceholderID)
{
    CreateAt(pParent, nPlaceholderID);
    if (m_hWnd == NULL)
        return;
    m_container.m_pPage = this;
    if (m_container.GetSafeHwnd() == NULL)
        m_container.SubclassDlgItem(nPlaceholderID, pParent);
    ExchangePageData(FALSE);
    EnableWindow(TRUE);
    ShowWindow(SW_SHOW);
}
