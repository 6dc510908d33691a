// The start-up wizard's name and destination page.
#include "CSWizCommonDest.h"
#include "CEngineAccess.h"
#include "CBackupSettings.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "CSelectDevice.h"
#include "CSuperWiz.h"
#include "OptionsIds.h"
#include "ShellServicesIds.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <memory>

// Asks for the job's name, destination and credentials and writes them into the wizard's shared
// job script. OnSetActive adapts the page to the chosen wizard path, while OnShowWindow reloads
// the fields from the job when m_bNeedsRefresh is set. OnWizardNext checks the input and stores
// it; a result of -1 keeps the user on the page, and 0 lets the wizard go on. Showing or hiding
// the credential fields runs through CheckUnc and ApplyCredentialChoice, which follow m_strDest
// and the combo box.
BEGIN_MESSAGE_MAP(CSWizCommonDest, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizCommonDest::CSWizCommonDest(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_DEST, NULL), m_bNeedsRefresh(FALSE), m_bNewJob(TRUE), m_pWizard(pWizard), m_pSelection(pSelection),
      m_bAnchorsAdded(FALSE), m_bTitleStyled(FALSE), m_nWizardPath(0), m_nCredentialChoice(0)
{
}

UINT CSWizCommonDest::DefaultNameId(int nWizardPath)
{
    switch (nWizardPath) {
    case CSuperWiz::kOnline:
        return IDS_SWIZ_NAME_ONLINE;
    case CSuperWiz::kCopy:
        return IDS_SWIZ_NAME_COPY;
    case CSuperWiz::kImagePath:
        return IDS_SWIZ_NAME_IMAGE;
    default:
        return IDS_DEFAULT_SESSION_NAME;
    }
}

BOOL CSWizCommonDest::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_DEST_TITLE, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_DEST_TITLE, this);
    SetDlgItemText(IDC_SWIZ_DEST_PATH_LABEL, LoadText(IDS_SWIZ_DESTINATION));
    SetDlgItemText(IDC_SWIZ_DEST_BROWSE, LoadText(IDS_SWIZ_BROWSE));
    SetDlgItemText(IDC_SWIZ_DEST_CRED_LABEL, LoadText(IDS_SWIZ_CRED_LABEL));
    SetDlgItemText(IDC_SWIZ_DEST_USER_LABEL, LoadText(IDS_SWIZ_USER_LABEL));
    SetDlgItemText(IDC_SWIZ_DEST_PASSWORD_LABEL, LoadText(IDS_SWIZ_PASSWORD_LABEL));
    SetDlgItemText(IDC_SWIZ_DEST_DOMAIN_LABEL, LoadText(IDS_SWIZ_DOMAIN_LABEL));
    CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DEST_CREDENTIALS));
    // The order matters: index 0 stands for no credentials and index 1 for given ones, and
    // ApplyCredentialChoice tests for 1.
    pCombo->AddString(LoadText(IDS_SWIZ_CRED_NONE));
    pCombo->AddString(LoadText(IDS_SWIZ_CRED_GIVEN));
    pCombo->SetCurSel(0);
    // SetCurSel sends no CBN_SELCHANGE, so the fields have to be brought in line by an explicit
    // call here and wherever the selection is set in code.
    ApplyCredentialChoice();
    SetDlgItemText(IDC_SWIZ_DEST_NAME, m_strJobName);
    SetDlgItemText(IDC_SWIZ_DEST_PATH, m_strDest);
    CheckUnc();
    return TRUE;
}

BOOL CSWizCommonDest::OnSetActive()
{
    m_nWizardPath = m_pWizard->m_nWizardPath;
    ActivationRefresh();
    return 1;
}

void CSWizCommonDest::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    // The flag is cleared as the job is loaded, so showing the page again later keeps what the
    // user has entered until someone asks for another refresh.
    if (bShow && m_bNeedsRefresh) {
        m_bNeedsRefresh = FALSE;
        LoadFromJob();
    }
}

// Fills members and controls from the job, or with defaults for a new one. m_strDest is set before
// the path control, because changing that control's text brings EN_CHANGE and so CheckUnc, which
// looks at the member.
void CSWizCommonDest::LoadFromJob()
{
    CJobScript& job = m_pSelection->Script();
    m_strNewPath.Empty();
    m_nWizardPath = m_pWizard->m_nWizardPath;
    if (m_bNewJob) {
        m_strJobName = LoadText(DefaultNameId(m_nWizardPath));
        m_strDest.Empty();
        if (IAppContext* pApp = AppContext())
            pApp->SetDefaultRunAsAccount(job);
    } else {
        m_strJobName = job.SessionName;
        m_strDest = job.DeviceUnit;
        m_strDomain = job.DeviceDomain;
        m_strUser = job.DeviceUsername;
        m_strPassword = job.DevicePassword;
    }
    SetDlgItemText(IDC_SWIZ_DEST_NAME, m_strJobName);
    SetDlgItemText(IDC_SWIZ_DEST_PATH, m_strDest);
    // One stored credential field is enough to select the given credentials. CheckUnc at the end
    // may still reset that choice when the destination does not begin with a backslash.
    const BOOL bCredentials = !m_strDomain.IsEmpty() || !m_strUser.IsEmpty() || !m_strPassword.IsEmpty();
    static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DEST_CREDENTIALS))->SetCurSel(bCredentials ? 1 : 0);
    SetDlgItemText(IDC_SWIZ_DEST_DOMAIN, m_strDomain);
    SetDlgItemText(IDC_SWIZ_DEST_USER, m_strUser);
    SetDlgItemText(IDC_SWIZ_DEST_PASSWORD, m_strPassword);
    ApplyCredentialChoice();
    CheckUnc();
}

void CSWizCommonDest::ActivationRefresh()
{
    const BOOL bCopy = m_nWizardPath == CSuperWiz::kCopy;
    SetDlgItemText(IDC_SWIZ_DEST_NAME_LABEL, LoadText(bCopy ? IDS_SWIZ_COPY_NAME : IDS_SWIZ_BACKUP_NAME));
    SetPageTitle(m_title, bCopy ? IDS_SWIZ_DEST_COPY_TITLE : IDS_SWIZ_DEST_BACKUP_TITLE);
    m_bTitleStyled = TRUE;
    CWnd* pDest = GetDlgItem(IDC_SWIZ_DEST_PATH);
    CWnd* pBrowse = GetDlgItem(IDC_SWIZ_DEST_BROWSE);
    // The online path shows a fixed, disabled text in place of a folder. m_strDest is left alone,
    // so switching back to another path brings the earlier destination back.
    if (m_nWizardPath == CSuperWiz::kOnline) {
        pDest->SetWindowText(LoadText(IDS_SWIZ_DEST_ONLINE));
        pDest->EnableWindow(FALSE);
        pBrowse->ShowWindow(SW_HIDE);
    } else {
        pDest->SetWindowText(m_strDest);
        pDest->EnableWindow(TRUE);
        pBrowse->ShowWindow(SW_SHOW);
    }
    ApplyCredentialChoice();
}

BOOL CSWizCommonDest::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam), nCode = HIWORD(wParam);
    if (nId == IDC_SWIZ_DEST_CREDENTIALS && nCode == CBN_SELCHANGE) {
        ApplyCredentialChoice();
        return TRUE;
    }
    if (nId == IDC_SWIZ_DEST_BROWSE && nCode == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    if (nId == IDC_SWIZ_DEST_PATH && nCode == EN_CHANGE) {
        CheckUnc();
        return TRUE;
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}

// The chooser works on the job script itself, so after OK the path is read back from the job. On
// cancel the page keeps its present destination.
void CSWizCommonDest::OnBrowse()
{
    CJobScript& job = m_pSelection->Script();
    CSelectDevice chooser(&job, -1, NULL);
    chooser.m_nMode = 4;
    if (chooser.DoModal() != IDOK)
        return;
    CString path;
    job.GetDevicePath(path);
    // The member goes first, since the next line triggers CheckUnc through EN_CHANGE.
    m_strDest = path;
    SetDlgItemText(IDC_SWIZ_DEST_PATH, m_strDest);
}

void CSWizCommonDest::CheckUnc()
{
    CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DEST_CREDENTIALS));
    CWnd* pLabel = GetDlgItem(IDC_SWIZ_DEST_CRED_LABEL);
    if (pCombo == NULL || pLabel == NULL)
        return;
    // Credentials are offered for a destination that starts with a backslash: \\server\share shows
    // the combo box, D:\Backup hides it. Before hiding, the choice goes back to none, so that no
    // unseen credentials are demanded or stored by OnWizardNext.
    if (!m_strDest.IsEmpty() && m_strDest[0] == L'\\') {
        pCombo->ShowWindow(SW_SHOW);
        pLabel->ShowWindow(SW_SHOW);
    } else {
        pCombo->SetCurSel(0);
        ApplyCredentialChoice();
        pCombo->ShowWindow(SW_HIDE);
        pLabel->ShowWindow(SW_HIDE);
    }
}

// Copies the combo box selection into m_nCredentialChoice, which OnWizardNext relies on, and shows
// the six credential controls only for choice 1. A missing combo box counts as no credentials.
void CSWizCommonDest::ApplyCredentialChoice()
{
    CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DEST_CREDENTIALS));
    m_nCredentialChoice = pCombo != NULL && pCombo->GetCurSel() == 1 ? 1 : 0;
    for (UINT nId : {IDC_SWIZ_DEST_USER_LABEL, IDC_SWIZ_DEST_PASSWORD_LABEL, IDC_SWIZ_DEST_DOMAIN_LABEL, IDC_SWIZ_DEST_DOMAIN,
                     IDC_SWIZ_DEST_USER, IDC_SWIZ_DEST_PASSWORD})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->ShowWindow(m_nCredentialChoice == 1 ? SW_SHOW : SW_HIDE);
}

// Puts the focus on the control to correct and returns -1, so that a failed check can end with a
// single return statement.
int CSWizCommonDest::Stay(UINT nFocusId)
{
    if (CWnd* pWnd = GetDlgItem(nFocusId))
        pWnd->SetFocus();
    return -1;
}

int CSWizCommonDest::OnWizardNext()
{
    CJobScript& job = m_pSelection->Script();
    GetDlgItemText(IDC_SWIZ_DEST_NAME, m_strJobName);
    if (m_strJobName.IsEmpty()) {
        theMsgBox.Error(IDS_DRWIZ_NO_NAME);
        return Stay(IDC_SWIZ_DEST_NAME);
    }
    // The name becomes a file name below, so the characters Windows does not allow in one are
    // refused here.
    if (m_strJobName.FindOneOf(L"\\/:*?\"<>|") >= 0) {
        theMsgBox.Error(IDS_DRWIZ_BAD_NAME);
        return Stay(IDC_SWIZ_DEST_NAME);
    }
    BOOL bChanged = FALSE;
    if (!m_bNewJob) {
        m_pSelection->GetScriptPath(m_strScriptPath);
        // Has to come before the assignment to job.SessionName below, after which the two names
        // would always be equal.
        bChanged = job.SessionName != m_strJobName;
        // A name changed back to the opened job's own: the job goes back to its own file.
        if (!bChanged)
            m_strNewPath.Empty();
    }
    job.SessionName = m_strJobName;
    job.MediaName = m_strJobName;
    // A new job or a changed name needs a file path: the wizard's job folder, the name and the
    // script extension. A new job's path goes to m_strScriptPath; a renamed job's goes to
    // m_strNewPath, so the path of the opened file stays known. If that file exists, answering No
    // returns the user to the name.
    if (m_bNewJob || bChanged) {
        IAppContext* pApp = AppContext();
        CString path;
        path.Format(L"%s\\%s.%s", pApp != NULL ? pApp->AppFolder(IAppContext::kFolderWizardJobs).GetString() : L"", m_strJobName.GetString(),
                    pApp != NULL ? pApp->Oem().oemScriptExt : L"");
        (m_bNewJob ? m_strScriptPath : m_strNewPath) = path;
        if (::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && theMsgBox.Question(IDS_DRWIZ_NAME_EXISTS, NULL, MB_YESNO) == IDNO)
            return Stay(IDC_SWIZ_DEST_NAME);
    }
    if (m_nWizardPath != CSuperWiz::kOnline && ::GetWindowTextLengthW(GetDlgItem(IDC_SWIZ_DEST_PATH)->GetSafeHwnd()) == 0) {
        theMsgBox.ErrorText(LoadText(IDS_SWIZ_NO_DEST));
        return -1;
    }
    // Copy gives 5, image 6, and the remaining paths, online among them, give 1.
    job.JobType = m_nWizardPath == CSuperWiz::kCopy ? 5 : m_nWizardPath == CSuperWiz::kImagePath ? 6 : 1;
    if (m_nWizardPath == CSuperWiz::kOnline) {
        CControl* pEngine = CEngineAccess::CurrentControl();
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        // No list, or a list without an online device: nothing to write the job to.
        if (pEngine == NULL || pEngine->JbrGetDevices(1024, devices.get()) != 0 ||
            devices->numDevices <= 0) {
            AfxMessageBox(LoadText(IDS_SWIZ_NO_ONLINE_DEVICE));
            return -1;
        }
        // The first device in the engine's list is taken, without asking the user. The media name
        // set above is emptied again for this path.
        const JBR_DEVICE& device = devices->device[0];
        job.DeviceClassId = device.classId;
        job.DeviceName = device.name;
        job.DeviceUnit = device.name;
        job.DeviceId = device.deviceId;
        job.MediaName.Empty();
        job.MediaExtension.Empty();
    }
    if (m_nCredentialChoice == 1) {
        GetDlgItemText(IDC_SWIZ_DEST_DOMAIN, m_strDomain);
        GetDlgItemText(IDC_SWIZ_DEST_USER, m_strUser);
        GetDlgItemText(IDC_SWIZ_DEST_PASSWORD, m_strPassword);
        // Choosing given credentials requires all three fields, the domain included; one empty
        // field keeps the page open.
        if (m_strDomain.IsEmpty() || m_strUser.IsEmpty() || m_strPassword.IsEmpty()) {
            AfxMessageBox(LoadText(IDS_RUNAS_REJECTED));
            return -1;
        }
    } else {
        // Emptied so that the assignments below also clear credentials an opened job had stored
        // before.
        m_strDomain.Empty();
        m_strUser.Empty();
        m_strPassword.Empty();
    }
    job.DeviceDomain = m_strDomain;
    job.DeviceUsername = m_strUser;
    job.DevicePassword = m_strPassword;
    return 0;
}
