// The start-up wizard's restore selection and restore destination pages.
#include "RestorePages.h"
#include "CBrowseForFolder.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "CRestoreSettings.h"
#include "OptionsIds.h"
#include "views/RestoreIds.h"
#include "views/BackupIds.h"
#include "StartJobNow.h"
#include "StartupText.h"
#include "WizardsIds.h"

// Collects a restore job over two pages and starts it. Both pages work on the CRestoreSettings
// object they were given: the first hosts its selection pane and insists on a selection, the
// second adds the overwrite rule and the target folder. The job is written and started inside the
// second page's OnWizardNext, so a failure there returns -1 and the user can correct the input and
// try again.
BEGIN_MESSAGE_MAP(CSWizRestoreFSel, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizRestoreFSel::CSWizRestoreFSel(CRestoreSettings* pRestore)
    : CEmbeddedDialog(IDD_SWIZ_RESTORE_FSEL, NULL), m_bNeedsRefresh(FALSE), m_pRestore(pRestore), m_bAnchorsAdded(FALSE), m_bFirstShow(TRUE)
{
}

BOOL CSWizRestoreFSel::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    m_pRestore->Create(this, IDC_SWIZ_RFSEL_PANE);
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_RFSEL_PANE, 0, 0, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_RFSEL_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_RFSEL_TITLE);
    return TRUE;
}

void CSWizRestoreFSel::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    m_bNeedsRefresh = FALSE;
    // The view is switched on the first show only; later visits leave the pane as the user left
    // it.
    if (bShow && m_bFirstShow) {
        m_bFirstShow = FALSE;
        m_pRestore->SwitchView(FALSE);
    }
}

int CSWizRestoreFSel::OnWizardNext()
{
    if (m_pRestore->Script().HasSelection())
        return 1;
    AfxMessageBox(LoadText(IDS_RESTORE_NOTHING_MARKED), MB_ICONEXCLAMATION);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Destination

BEGIN_MESSAGE_MAP(CSWizRestoreDest, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizRestoreDest::CSWizRestoreDest(CRestoreSettings* pRestore)
    : CEmbeddedDialog(IDD_SWIZ_RESTORE_DEST, NULL), m_bNeedsRefresh(FALSE), m_nFileExist(2), m_nLocation(0), m_pRestore(pRestore),
      m_bAnchorsAdded(FALSE)
{
}

BOOL CSWizRestoreDest::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_RDEST_PATH, 0, 0, 1, 0);
        m_resize.AddControl(IDC_SWIZ_RDEST_BROWSE, 1, 0, 1, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_RDEST_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_RDEST_TITLE);
    const struct
    {
        UINT nId;
        UINT nText;
    } texts[] = {{IDC_SWIZ_RDEST_EXIST_LABEL, IDS_SWIZ_EXIST_LABEL}, {IDC_SWIZ_RDEST_EXIST0, IDS_SWIZ_EXIST0},
                 {IDC_SWIZ_RDEST_EXIST1, IDS_SWIZ_EXIST1},           {IDC_SWIZ_RDEST_EXIST2, IDS_SWIZ_EXIST2},
                 {IDC_SWIZ_RDEST_WHERE_LABEL, IDS_SWIZ_WHERE_LABEL}, {IDC_SWIZ_RDEST_ORIGINAL, IDS_SWIZ_ORIGINAL},
                 {IDC_SWIZ_RDEST_OTHER, IDS_SWIZ_OTHER},             {IDC_SWIZ_RDEST_BROWSE, IDS_SWIZ_BROWSE_FOLDER}};
    for (const auto& text : texts)
        SetDlgItemText(text.nId, LoadText(text.nText));
    // These starting values select the third overwrite button and the original location.
    // UpdateData then carries them to the controls, and the path stays disabled to match location
    // 0.
    m_nFileExist = 2;
    m_nLocation = 0;
    UpdateData(FALSE);
    EnablePath(FALSE);
    return TRUE;
}

// DDX_Radio exchanges the zero-based position within a button group, beginning at the control
// named here. The order of the buttons in the dialog therefore fixes the values: the original
// location is 0 and the other folder is 1.
void CSWizRestoreDest::DoDataExchange(CDataExchange* pDX)
{
    CEmbeddedDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SWIZ_RDEST_PATH, m_strPath);
    DDX_Radio(pDX, IDC_SWIZ_RDEST_EXIST0, m_nFileExist);
    DDX_Radio(pDX, IDC_SWIZ_RDEST_ORIGINAL, m_nLocation);
}

void CSWizRestoreDest::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    m_bNeedsRefresh = FALSE;
}

void CSWizRestoreDest::EnablePath(BOOL bEnable)
{
    for (UINT nId : {IDC_SWIZ_RDEST_PATH, IDC_SWIZ_RDEST_BROWSE})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->EnableWindow(bEnable);
}

BOOL CSWizRestoreDest::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The location buttons only switch the path controls here. Their values reach m_nLocation
    // later, through UpdateData.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_SWIZ_RDEST_ORIGINAL:
            EnablePath(FALSE);
            return TRUE;
        case IDC_SWIZ_RDEST_OTHER:
            EnablePath(TRUE);
            return TRUE;
        case IDC_SWIZ_RDEST_BROWSE:
            OnBrowse();
            return TRUE;
        default:
            break;
        }
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}

void CSWizRestoreDest::OnBrowse()
{
    // Fetches the typed path as the starting folder. It also saves the current radio choices,
    // which UpdateData(FALSE) below would otherwise set back to older values.
    UpdateData(TRUE);
    CBrowseForFolder browse(m_hWnd, NULL, IDS_REDIRECT_BROWSE_TITLE);
    browse.SetFlags(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE);
    browse.SetSelectedFolder(m_strPath);
    // A cancelled dialog leaves both the member and the edit field as they were.
    if (browse.SelectFolder()) {
        m_strPath = browse.GetSelectedFolder();
        UpdateData(FALSE);
    }
}

int CSWizRestoreDest::OnWizardNext()
{
    UpdateData(TRUE);
    CJobScript& job = m_pRestore->Script();
    job.RestoreFileExist = m_nFileExist;
    job.RestoreLocation = m_nLocation;
    // The redirect is written empty for the original location, so a path typed earlier and then
    // given up does not get into the job.
    job.RestoreRedirect = m_nLocation == 1 ? m_strPath : CString();
    // An empty path matters only for the other folder. The job fields are already set by now, but
    // nothing has been saved, and the next try overwrites them.
    if (m_nLocation == 1 && m_strPath.IsEmpty()) {
        AfxMessageBox(LoadText(IDS_SWIZ_RDEST_NO_PATH), MB_OK);
        if (CWnd* pPath = GetDlgItem(IDC_SWIZ_RDEST_PATH))
            pPath->SetFocus();
        return -1;
    }
    // No control on this page governs these two, so each restore started here has them set.
    job.RestoreACL = 1;
    job.RestoreEmptyFolder = 1;
    return StartRestore() ? 1 : -1;
}

// Each step must succeed before the next: no other job running, script saved, job accepted. Each
// failure ends in FALSE, which OnWizardNext turns into -1.
BOOL CSWizRestoreDest::StartRestore()
{
    CJobScript& job = m_pRestore->Script();
    // Has to be set before SaveScript, since the engine is handed the saved file and not this
    // object.
    job.RunAsLoggedIn = 1;
    IAppContext* pApp = AppContext();
    // A missing application context is treated like a running job, as nothing could be asked about
    // it.
    if (pApp == NULL || pApp->IsJobRunning()) {
        AfxMessageBox(LoadText(IDS_JOB_RUNNING), MB_ICONEXCLAMATION);
        return FALSE;
    }
    CString path;
    // SaveScript fills in the path, which is then used both to start the job and to delete its
    // script. A result other than 0 is an error code and goes straight to the message box.
    const DWORD dwSaved = job.SaveScript(path);
    if (dwSaved != 0) {
        theMsgBox.ErrorCode(dwSaved);
        return FALSE;
    }
    // The engine removes the script after the run; one it did not take is removed here.
    if (StartJobNow(path, TRUE) != 0) {
        ::DeleteFileW(path);
        return FALSE;
    }
    return TRUE;
}
