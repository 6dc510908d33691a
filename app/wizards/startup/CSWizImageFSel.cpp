// The start-up wizard's image page.
#include "CSWizImageFSel.h"
#include "CEngineAccess.h"
#include "CBackupSettings.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include "views/BackupIds.h"
#include <VyxEngineNotify.h>

// Lets the user tick disks and volumes for an image job and writes the ticks into the job's
// script. The tree is filled on the first show, and checks are restored after that when
// m_bRecheckPending asks for it, because there must be items to tick. Clicks, keys and check
// changes are handed to m_drives, which works on m_tree; OnWizardNext collects the result.
BEGIN_MESSAGE_MAP(CSWizImageFSel, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
    ON_NOTIFY(NM_CLICK, IDC_SWIZ_IMAGE_TREE, &CSWizImageFSel::OnTreeClick)
    ON_NOTIFY(TVN_KEYDOWN, IDC_SWIZ_IMAGE_TREE, &CSWizImageFSel::OnTreeKeyDown)
    ON_MESSAGE(WM_DR_CHECK_CHANGED, &CSWizImageFSel::OnCheckChanged)
END_MESSAGE_MAP()

CSWizImageFSel::CSWizImageFSel(CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_IMAGE, NULL), m_bRecheckPending(FALSE), m_bNewJob(FALSE), m_bNotEnumerated(TRUE), m_drives(m_tree),
      m_pSelection(pSelection), m_bAnchorsAdded(FALSE)
{
}

BOOL CSWizImageFSel::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_SWIZ_IMAGE_TREE, this);
    m_drives.SetImageList();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_IMAGE_TREE, 0, 0, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_IMAGE_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_IMAGE_TITLE);
    SetDlgItemText(IDC_SWIZ_IMAGE_NOTE, LoadText(IDS_DRWIZ_DRIVES_TEXT));
    return TRUE;
}

void CSWizImageFSel::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    // Enumeration waits for the first show, so a wizard run that never reaches this page does not
    // wait for it. The flag is cleared first, so a show arriving meanwhile does not start a second
    // run.
    if (m_bNotEnumerated) {
        m_bNotEnumerated = FALSE;
        CControl* pEngine = CEngineAccess::CurrentControl();
        wchar_t empty1[4] = L"", empty2[4] = L"", hide[16] = L"hide-btn";
        CString wait = LoadText(IDS_SWIZ_IMAGE_WAIT);
        std::wstring waitText(wait.GetString());
        long nResult = 0;
        if (pEngine != NULL) {
            pEngine->JbrNotify(VYX_NOTIFY_WAIT_BEGIN, empty1, empty2, hide, &nResult);
            pEngine->JbrNotify(VYX_NOTIFY_WAIT_TEXT, &waitText[0], empty1, empty2, &nResult);
        }
        m_drives.Enumerate();
        if (pEngine != NULL)
            pEngine->JbrNotify(VYX_NOTIFY_WAIT_END, empty1, empty2, empty1, &nResult);
    }
    if (m_bRecheckPending) {
        m_bRecheckPending = FALSE;
        RestoreChecks();
    }
}

void CSWizImageFSel::RestoreChecks()
{
    m_drives.SetChecks(NULL);
    CStringArray entries;
    m_pSelection->Script().GetSelectionList(entries);
    // A lone "+" has length 1 and is skipped; "+C:" passes "C:" on.
    for (INT_PTR i = 0; i < entries.GetSize(); i++)
        if (entries[i].GetLength() > 1 && entries[i][0] == L'+')
            m_drives.SetChecks(entries[i].Mid(1));
}

int CSWizImageFSel::OnWizardNext()
{
    CString list;
    // A count of 0 refuses the move: the -1 makes CSuperWiz::OnNext return before it changes the
    // page.
    if (m_drives.Collect(m_pSelection->Script(), list) == 0) {
        theMsgBox.ErrorText(LoadText(IDS_NOTHING_SELECTED), this);
        return -1;
    }
    return 1;
}

void CSWizImageFSel::OnTreeClick(NMHDR*, LRESULT* pResult)
{
    m_drives.OnClick(this);
    *pResult = 0;
}

void CSWizImageFSel::OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    m_drives.OnKeyDown(this, reinterpret_cast<NMTVKEYDOWN*>(pNMHDR)->wVKey);
    *pResult = 0;
}

LRESULT CSWizImageFSel::OnCheckChanged(WPARAM, LPARAM lParam)
{
    m_drives.OnCheckChanged(reinterpret_cast<HTREEITEM>(lParam));
    return 0;
}

void CSWizImageFSel::OnDestroy()
{
    // The item data is freed while the tree window still exists, since WM_DESTROY reaches a parent
    // before its children are destroyed. Without an enumeration there is nothing to free.
    if (!m_bNotEnumerated)
        m_drives.FreeItemData();
    CEmbeddedDialog::OnDestroy();
}
