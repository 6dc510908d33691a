/*
 * Runs the last page of the wizard: it collects the frequency, the account and the script file,
 * then saves the job script and hands the schedule to the engine. The account fields and the
 * script path live in the owner's CJobScript, which DoDataExchange writes to directly, while the
 * timing lives in m_schedule, whose address m_frequencies is built with. OnWizardNext checks the
 * account and calls AddScheduleForScript; only when that succeeds does the page set's index move
 * on, which is how the wizard learns that it is done.
 */
#include "CBackupWizOperationComplete.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CBackupSettings.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "ResourceText.h"
#include "OptionsIds.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include <afxdlgs.h>
#include <ctime>

namespace {

const UINT kAccountControls[] = {IDC_SCHEDULE_DOMAIN_LABEL, IDC_SCHEDULE_PASSWORD_LABEL, IDC_SCHEDULE_USER_LABEL, IDC_SCHEDULE_ACCOUNT_NOTE,
                                 IDC_SCHEDULE_DOMAIN,       IDC_SCHEDULE_USER,           IDC_SCHEDULE_PASSWORD, IDC_SCHEDULE_CHECK_ACCOUNT};
// The support library's folder the job script is saved in by default.
const DWORD kScriptFolder = 15;

} // namespace

BEGIN_MESSAGE_MAP(CBackupWizOperationComplete, CEmbeddedDialog)
    ON_CBN_SELCHANGE(IDC_SCHEDULE_FREQUENCY, &CBackupWizOperationComplete::OnFrequencyChange)
    ON_BN_CLICKED(IDC_SCHEDULE_CHECK_ACCOUNT, &CBackupWizOperationComplete::OnCheckCredentials)
    ON_BN_CLICKED(IDC_SCHEDULE_RUNAS_LOGGED_ON, &CBackupWizOperationComplete::OnRunAsChoice)
    ON_BN_CLICKED(IDC_SCHEDULE_RUNAS_ACCOUNT, &CBackupWizOperationComplete::OnRunAsChoice)
    ON_CBN_DROPDOWN(IDC_SCHEDULE_SCRIPT, &CBackupWizOperationComplete::OnScriptDropDown)
    ON_CBN_SELCHANGE(IDC_SCHEDULE_SCRIPT, &CBackupWizOperationComplete::OnChooseScriptFile)
END_MESSAGE_MAP()

CBackupWizOperationComplete::CBackupWizOperationComplete(CBackupSettings* pOwner)
    : CEmbeddedDialog(IDD_DRWIZ_FINISH, NULL), m_nRunAs(0), m_pOwner(pOwner), m_now(&m_schedule), m_frequencies(&m_schedule), m_bAnchors(FALSE)
{
    memset(&m_schedule, 0, sizeof(m_schedule));
}

// The three account fields are bound to the script itself, not to members of the page, so each
// UpdateData(TRUE) changes the job at once and UpdateData(FALSE) shows what other code put into
// the script.
void CBackupWizOperationComplete::DoDataExchange(CDataExchange* pDX)
{
    CEmbeddedDialog::DoDataExchange(pDX);
    CJobScript& script = m_pOwner->Script();
    DDX_Text(pDX, IDC_SCHEDULE_DOMAIN, script.RunAsDomain);
    DDX_Text(pDX, IDC_SCHEDULE_USER, script.RunAsUser);
    DDX_Text(pDX, IDC_SCHEDULE_PASSWORD, script.RunAsPassword);
    DDX_Control(pDX, IDC_SCHEDULE_FREQUENCY, m_cbFrequency);
    DDX_Control(pDX, IDC_SCHEDULE_VERIFIED_MARK, m_verifiedMark);
    DDX_Control(pDX, IDC_SCHEDULE_VERIFIED, m_verified);
    DDX_Control(pDX, IDC_SCHEDULE_SCRIPT, m_cbScript);
    DDX_Radio(pDX, IDC_SCHEDULE_RUNAS_LOGGED_ON, m_nRunAs);
}

BOOL CBackupWizOperationComplete::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    memset(&m_schedule, 0, sizeof(m_schedule));
    m_schedule.schMode = kScheduleOnce;
    // The proposed start is an hour ahead, as the time counts seconds: opened at 14:20, the page
    // offers 15:20.
    m_schedule.startTime = _time64(NULL) + 3600;
    m_frequencies.AddPages(this, IDC_SCHEDULE_PAGE);
    m_frequencies.FillCombo(m_cbFrequency);
    m_cbFrequency.SetCurSel(0);
    m_frequencies.Pages().ShowPage(0);
    m_bAnchors = TRUE;  // every control keeps its place
    SetDlgItemText(IDC_SCHEDULE_RUNAS_LOGGED_ON, LoadText(IDS_RUNAS_LOGGED_ON));
    SetDlgItemText(IDC_SCHEDULE_RUNAS_ACCOUNT, LoadText(IDS_RUNAS_ACCOUNT));
    m_nRunAs = 0;
    // The radio buttons must show the 0 before OnRunAsChoice runs, because it begins by reading
    // them back into m_nRunAs.
    UpdateData(FALSE);
    OnRunAsChoice();
    return TRUE;
}

BOOL CBackupWizOperationComplete::ExchangePageData(BOOL)
{
    return TRUE;
}

BOOL CBackupWizOperationComplete::OnSetActive()
{
    return TRUE;
}

void CBackupWizOperationComplete::EnableAccountControls(BOOL bEnable)
{
    for (UINT nId : kAccountControls)
        if (CWnd* pItem = GetDlgItem(nId))
            pItem->EnableWindow(bEnable);
}

// RunAsLoggedIn is the reverse of m_nRunAs: 1 stores 0 and opens the account fields, any other
// value stores 1 and disables them. The closing UpdateData(FALSE) is needed because
// SetDefaultRunAsAccount is given the script, not the controls.
void CBackupWizOperationComplete::OnRunAsChoice()
{
    UpdateData(TRUE);
    CJobScript& script = m_pOwner->Script();
    IAppContext* pApp = AppContext();
    if (m_nRunAs == 1) {
        script.RunAsLoggedIn = 0;
        if (pApp != NULL)
            pApp->SetDefaultRunAsAccount(script);
        EnableAccountControls(TRUE);
    } else {
        script.RunAsLoggedIn = 1;
        EnableAccountControls(FALSE);
    }
    UpdateData(FALSE);
}

void CBackupWizOperationComplete::OnFrequencyChange()
{
    const int nSel = m_cbFrequency.GetCurSel();
    if (nSel < 0)
        return;
    IAppContext* pApp = AppContext();
    if (pApp != NULL)
        pApp->SetDefaultRunAsAccount(m_pOwner->Script());
    m_frequencies.ChangeFrequency(nSel);
    // The placeholder only anchors the schedule pages and stays hidden: the pages lie below it,
    // and shown it would cover them wherever the page is drawn window by window (printing).
    GetDlgItem(IDC_DRWIZ_FREQUENCY_LABEL)->ShowWindow(SW_SHOW);
}

void CBackupWizOperationComplete::OnCheckCredentials()
{
    UpdateData(TRUE);
    CJobScript& script = m_pOwner->Script();
    if (script.RunAsLoggedIn != 0)
        return;
    CControl* pEngine = CEngineAccess::CurrentControl();
    // A missing engine counts as a refusal: ERROR_NOT_READY is not 0, so the marks are hidden as
    // for a rejected account.
    const DWORD rc = pEngine != NULL ? pEngine->JbrCheckCredentials(script.RunAsDomain, script.RunAsUser, script.RunAsPassword) : ERROR_NOT_READY;
    if (rc == 0) {
        m_verifiedMark.ShowWindow(SW_SHOW);
        m_verified.ShowWindow(SW_SHOW);
        return;
    }
    theMsgBox.ErrorText(LoadText(IDS_RUNAS_REJECTED), this);
    m_verifiedMark.ShowWindow(SW_HIDE);
    m_verified.ShowWindow(SW_HIDE);
}

// The drop-down arrow serves as a browse button. The message is posted rather than the handler
// called, so that CBN_DROPDOWN has returned before OnChooseScriptFile closes the list and opens
// the file dialog.
void CBackupWizOperationComplete::OnScriptDropDown()
{
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CBackupWizOperationComplete::OnChooseScriptFile()
{
    m_cbScript.ShowDropDown(FALSE);
    IAppContext* pApp = AppContext();
    if (pApp == NULL)
        return;
    CFileDialog dlg(FALSE, pApp->Oem().oemScriptExt, NULL, 0x2806, pApp->GetScriptFilter(), NULL, 0, TRUE);
    // The dialog's structure keeps only the pointers to szFile and folder, so both must live as
    // long as the dialog is used.
    wchar_t szFile[1024] = L"";
    dlg.m_ofn.lpstrFile = szFile;
    dlg.m_ofn.nMaxFile = 1024;
    const CString folder = GetPathMap(kScriptFolder);
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    const CString path = dlg.GetPathName();
    if (!path.IsEmpty()) {
        m_cbScript.ResetContent();
        m_cbScript.SetCurSel(m_cbScript.AddString(path));
    }
    m_strScriptPath = path;
    // AddScheduleForScript takes the path from the script, not from the combo box, so the choice
    // must be stored here.
    m_pOwner->Script().SetScriptPath(path);
}

// The checks come before the first write: the path, the schedule page's values, then the texts.
// The script is saved before the schedule is added, so the engine never gets a schedule whose
// script could not be written. Errors of both calls end in the same message, and FALSE keeps the
// wizard on this page.
BOOL CBackupWizOperationComplete::AddScheduleForScript()
{
    UpdateData(TRUE);
    CJobScript& script = m_pOwner->Script();
    CString path;
    if (!script.GetScriptPath(path) || path.IsEmpty()) {
        theMsgBox.Error(IDS_SCHEDULE_NO_SCRIPT, this);
        return FALSE;
    }
    // A value the schedule page had to correct is shown to the user before anything is saved.
    if (!m_frequencies.StoreCurrent())
        return FALSE;
    if (const UINT nRefusal = CheckScheduleTexts(path, script)) {
        theMsgBox.Error(nRefusal, this);
        return FALSE;
    }
    WriteScheduleTexts(m_schedule, path, script);
    DWORD rc = script.SaveScript(path);
    if (rc == 0) {
        CControl* pEngine = CEngineAccess::CurrentControl();
        long nId = 0;
        rc = pEngine != NULL ? pEngine->JbrAddSchedule(&m_schedule, &nId) : ERROR_NOT_READY;
        if (rc == 0)
            return TRUE;
    }
    theMsgBox.ErrorCode(rc, this);
    return FALSE;
}

int CBackupWizOperationComplete::OnWizardNext()
{
    UpdateData(TRUE);
    IAppContext* pApp = AppContext();
    CJobScript& script = m_pOwner->Script();
    if (m_frequencies.Pages().GetCurrentIndex() == 0 && pApp != NULL && pApp->IsJobRunning()) {
        theMsgBox.Error(IDS_JOB_RUNNING, this);
        return 0;
    }
    if (script.RunAsLoggedIn == 0) {
        CControl* pEngine = CEngineAccess::CurrentControl();
        const DWORD rc = pEngine != NULL ? pEngine->JbrCheckCredentials(script.RunAsDomain, script.RunAsUser, script.RunAsPassword) : ERROR_NOT_READY;
        // The user may overrule a refused account with OK; Cancel returns 0 before anything is
        // saved.
        if (rc != 0 && theMsgBox.Warning(IDS_RUNAS_REJECTED, this, MB_OKCANCEL) != IDOK)
            return 0;
    }
    if (!AddScheduleForScript())
        return 0;
    // SetCurrentIndex instead of ShowPage, as no page follows: index 3 becomes 4, which
    // CEmbeddedWizardDr::OnNext takes as finished.
    if (m_pPageSet != NULL)
        m_pPageSet->SetCurrentIndex(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

int CBackupWizOperationComplete::OnWizardBack()
{
    if (m_pPageSet != NULL)
        m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}
