/*
 * Puts a checkable drive tree on a wizard page and writes the checked entries to the owner's job
 * script. The tree is filled on the page's first show, not when the dialog is created, and
 * m_bNotEnumerated records whether that has happened. Clicks, keys and the check-changed message
 * all go to m_drives, which does the tree work. Next moves on only after StoreSelection has found
 * something checked.
 */
#include "CBackupDrWizItemSelection.h"
#include "CBackupSettings.h"
#include "CEmbeddedPageSet.h"
#include "CMsgBox.h"
#include "ResourceText.h"
#include "ViewsIds.h"
#include "WizardsIds.h"

BEGIN_MESSAGE_MAP(CBackupDrWizItemSelection, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
    ON_NOTIFY(NM_CLICK, IDC_DRWIZ_DRIVE_TREE, &CBackupDrWizItemSelection::OnTreeClick)
    ON_NOTIFY(TVN_KEYDOWN, IDC_DRWIZ_DRIVE_TREE, &CBackupDrWizItemSelection::OnTreeKeyDown)
    ON_MESSAGE(WM_DR_CHECK_CHANGED, &CBackupDrWizItemSelection::OnCheckChanged)
END_MESSAGE_MAP()

CBackupDrWizItemSelection::CBackupDrWizItemSelection(CBackupSettings* pOwner)
    : CEmbeddedDialog(IDD_DRWIZ_DRIVES, NULL), m_bNotEnumerated(TRUE), m_drives(m_tree), m_pOwner(pOwner), m_bAnchors(FALSE)
{
}

void CBackupDrWizItemSelection::DoDataExchange(CDataExchange* pDX)
{
    CEmbeddedDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DRWIZ_DRIVE_TREE, m_tree);
}

BOOL CBackupDrWizItemSelection::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The tree control is attached by the data exchange during the base call above, so this can't
    // come earlier.
    m_drives.SetImageList();
    SetDlgItemText(IDC_DRWIZ_DRIVES_TEXT, LoadText(IDS_DRWIZ_DRIVES_TEXT));
    SetDlgItemText(IDC_DRWIZ_DRIVES_NOTE, LoadText(IDS_DRWIZ_DRIVES_NOTE));
    // The flag keeps the controls from being registered twice if the dialog is initialised again.
    if (!m_bAnchors) {
        m_resize.AddControl(IDC_DRWIZ_DRIVES_TEXT, 0, 0, 0, 0);
        m_resize.AddControl(IDC_DRWIZ_DRIVES_NOTE, 0, 0, 0, 0);
        m_resize.AddControl(IDC_DRWIZ_DRIVE_TREE, 0, 0, 1, 1);
        m_bAnchors = TRUE;
    }
    return TRUE;
}

BOOL CBackupDrWizItemSelection::ExchangePageData(BOOL)
{
    return TRUE;
}

void CBackupDrWizItemSelection::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    if (bShow && m_bNotEnumerated) {
        // Cleared before the enumeration, so that a show message arriving during it does not start
        // a second one.
        m_bNotEnumerated = FALSE;
        m_drives.Enumerate();
    }
}

void CBackupDrWizItemSelection::OnTreeClick(NMHDR*, LRESULT* pResult)
{
    m_drives.OnClick(this);
    *pResult = 0;
}

void CBackupDrWizItemSelection::OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    m_drives.OnKeyDown(this, reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey);
    *pResult = 0;
}

LRESULT CBackupDrWizItemSelection::OnCheckChanged(WPARAM, LPARAM lParam)
{
    m_drives.OnCheckChanged(reinterpret_cast<HTREEITEM>(lParam));
    return 0;
}

BOOL CBackupDrWizItemSelection::StoreSelection()
{
    CString list;
    // Only the count matters here; the collected text is dropped.
    if (m_drives.Collect(m_pOwner->Script(), list) == 0) {
        theMsgBox.ErrorText(LoadText(IDS_NOTHING_SELECTED), this);
        return FALSE;
    }
    return TRUE;
}

int CBackupDrWizItemSelection::OnWizardNext()
{
    if (!StoreSelection())
        return -1;
    if (m_pPageSet != NULL)
        m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

int CBackupDrWizItemSelection::OnWizardBack()
{
    if (m_pPageSet != NULL)
        m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}

void CBackupDrWizItemSelection::FreeItemData()
{
    // A page that was never shown has enumerated nothing, so there is nothing to free.
    if (!m_bNotEnumerated)
        m_drives.FreeItemData();
}
