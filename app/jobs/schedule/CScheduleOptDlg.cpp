/*
 * Runs the dialog that edits a schedule record together with the run-as account of its job script.
 * The controls exchange data directly with the caller's script, and the frequency pages work on
 * the caller's record. OnOK checks the path and the account, stores the page and the texts in the
 * record, saves the script and then adds or modifies the schedule in the engine. m_nMode must be
 * set before DoModal; with a value outside the three modes, OK only fills the record and script
 * objects and leaves saving and the engine to the caller.
 */
#include "CScheduleOptDlg.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "WizardsIds.h"
#include "OptionsIds.h"
#include <afxdlgs.h>
#include <climits>
#include "ResourceText.h"

namespace {

// The controls that make sense only for a named account; EnableAccountControls switches them
// together.
const UINT kAccountControls[] = {IDC_SCHEDULE_DOMAIN_LABEL, IDC_SCHEDULE_PASSWORD_LABEL, IDC_SCHEDULE_USER_LABEL,
                                 IDC_SCHEDULE_DOMAIN,       IDC_SCHEDULE_USER,           IDC_SCHEDULE_PASSWORD,
                                 IDC_SCHEDULE_CHECK_ACCOUNT, IDC_SCHEDULE_ACCOUNT_NOTE};

} // namespace

BEGIN_MESSAGE_MAP(CScheduleOptDlg, CDialog)
    ON_CBN_SELCHANGE(IDC_SCHEDULE_FREQUENCY, &CScheduleOptDlg::OnFrequencyChange)
    ON_BN_CLICKED(IDC_SCHEDULE_CHECK_ACCOUNT, &CScheduleOptDlg::OnCheckCredentials)
    ON_CBN_DROPDOWN(IDC_SCHEDULE_SCRIPT, &CScheduleOptDlg::OnScriptDropDown)
    ON_CBN_SELCHANGE(IDC_SCHEDULE_SCRIPT, &CScheduleOptDlg::OnBrowseScript)
    ON_BN_CLICKED(IDC_SCHEDULE_RUNAS_LOGGED_ON, &CScheduleOptDlg::OnRunAsChange)
    ON_BN_CLICKED(IDC_SCHEDULE_RUNAS_ACCOUNT, &CScheduleOptDlg::OnRunAsChange)
END_MESSAGE_MAP()

CScheduleOptDlg::CScheduleOptDlg(CJobScript* pScript, JBR_SCHEDULE* pSchedule, CWnd* pParent)
    : CDialog(IDD_SCHEDULE_OPTIONS, pParent), m_nMode(-1), m_pScript(pScript), m_pSchedule(pSchedule), m_frequencies(pSchedule),
      m_nRunAsAccount(0)
{
}

CScheduleOptDlg::~CScheduleOptDlg()
{
}

void CScheduleOptDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHEDULE_SCRIPT_LABEL, m_scriptLabel);
    DDX_Control(pDX, IDC_SCHEDULE_SCRIPT, m_cbScript);
    DDX_Control(pDX, IDC_SCHEDULE_FREQUENCY, m_cbFrequency);
    DDX_Control(pDX, IDC_SCHEDULE_VERIFIED_MARK, m_verifiedMark);
    DDX_Control(pDX, IDC_SCHEDULE_VERIFIED, m_verified);
    // The three account fields are bound to the script itself, so each UpdateData(TRUE) changes
    // the script at once, long before OK.
    DDX_Text(pDX, IDC_SCHEDULE_DOMAIN, m_pScript->RunAsDomain);
    DDX_Text(pDX, IDC_SCHEDULE_USER, m_pScript->RunAsUser);
    DDX_Text(pDX, IDC_SCHEDULE_PASSWORD, m_pScript->RunAsPassword);
    // 0 is the logged-on user, 1 the named account.
    DDX_Radio(pDX, IDC_SCHEDULE_RUNAS_LOGGED_ON, m_nRunAsAccount);
}

BOOL CScheduleOptDlg::OnInitDialog()
{
    // Taken before the application may fill in a default account, so that Cancel returns to the
    // caller's own values.
    m_strSavedDomain = m_pScript->RunAsDomain;
    m_strSavedUser = m_pScript->RunAsUser;
    m_strSavedPassword = m_pScript->RunAsPassword;
    if (IAppContext* pApp = AppContext())
        pApp->SetDefaultRunAsAccount(*m_pScript);
    m_frequencies.AddPages(this, IDC_SCHEDULE_PAGE);
    CDialog::OnInitDialog();

    // The combo can be filled only now: the base class's OnInitDialog attached m_cbFrequency
    // through DoDataExchange.
    m_frequencies.FillCombo(m_cbFrequency);
    const int nIndex = m_frequencies.IndexOfMode(m_pSchedule->schMode);
    m_frequencies.Pages().ShowPage(nIndex);
    m_cbFrequency.SetCurSel(nIndex);

    CString path;
    const bool bHasPath = m_pScript->GetScriptPath(path);
    switch (m_nMode) {
    case kModeCallerScript:
        ShowScriptItem(bHasPath ? path : LoadText(IDS_SCHEDULE_CHOOSE_SCRIPT));
        // A script that already has a path is fixed; the combo is open for choosing only when
        // there is none.
        m_cbScript.EnableWindow(!bHasPath);
        break;
    case kModeChooseScript:
        ShowScriptItem(LoadText(IDS_SCHEDULE_CHOOSE_SCRIPT));
        m_cbScript.EnableWindow(TRUE);
        break;
    case kModeModify:
        ShowScriptItem(path);
        m_cbScript.EnableWindow(FALSE);
        break;
    default:
        break;
    }

    m_verifiedMark.ShowWindow(SW_HIDE);
    m_verified.ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_SCHEDULE_RUNAS_LOGGED_ON, LoadText(IDS_RUNAS_LOGGED_ON));
    SetDlgItemText(IDC_SCHEDULE_RUNAS_ACCOUNT, LoadText(IDS_RUNAS_ACCOUNT));
    TakeAccountChoice();
    // 5400 seconds show as 1 hour and 30 minutes; seconds beyond a full minute are not shown. With
    // no timeout both fields are left alone.
    if (m_pSchedule->timeoutSecTicks > 0) {
        SetDlgItemInt(IDC_SCHEDULE_TIMEOUT_HOURS, static_cast<UINT>(m_pSchedule->timeoutSecTicks / 3600), FALSE);
        SetDlgItemInt(IDC_SCHEDULE_TIMEOUT_MINUTES, static_cast<UINT>((m_pSchedule->timeoutSecTicks % 3600) / 60), FALSE);
    }
    // The controls must show the script's values before OnRunAsChange, which begins by reading
    // them back; otherwise it would take over stale ones.
    UpdateData(FALSE);
    OnRunAsChange();
    return TRUE;
}

void CScheduleOptDlg::ShowScriptItem(LPCTSTR lpszText)
{
    // The combo serves as a display with a single entry, which is replaced here. On an empty list
    // DeleteString merely returns CB_ERR.
    m_cbScript.DeleteString(0);
    m_cbScript.InsertString(0, lpszText);
    m_cbScript.SetCurSel(0);
}

void CScheduleOptDlg::TakeAccountChoice()
{
    // A script that asks for a named account but has no user counts as logged-on, and
    // OnRunAsChange then writes that choice into the script.
    m_nRunAsAccount = m_pScript->RunAsLoggedIn == 0 && !m_pScript->RunAsUser.IsEmpty() ? 1 : 0;
}

void CScheduleOptDlg::EnableAccountControls(BOOL bEnable)
{
    for (UINT nId : kAccountControls)
        if (CWnd* pControl = GetDlgItem(static_cast<int>(nId)))
            pControl->EnableWindow(bEnable);
}

void CScheduleOptDlg::OnFrequencyChange()
{
    const int nIndex = m_cbFrequency.GetCurSel();
    if (nIndex != CB_ERR)
        m_frequencies.ChangeFrequency(nIndex);
}

void CScheduleOptDlg::OnRunAsChange()
{
    // Reads the radio buttons first, because the flag and the enabled state both follow from
    // m_nRunAsAccount.
    UpdateData(TRUE);
    m_pScript->RunAsLoggedIn = m_nRunAsAccount == 1 ? 0 : 1;
    EnableAccountControls(m_nRunAsAccount == 1);
    UpdateData(FALSE);
}

void CScheduleOptDlg::OnCheckCredentials()
{
    UpdateData(TRUE);
    if (m_pScript->RunAsLoggedIn != 0 || RefuseEmptyPassword())
        return;
    CControl* pEngine = CEngineAccess::CurrentControl();
    // Without an engine the result is ERROR_NOT_READY, which takes the same path as a rejected
    // account.
    const DWORD rc = pEngine != NULL ? pEngine->JbrCheckCredentials(m_pScript->RunAsDomain, m_pScript->RunAsUser, m_pScript->RunAsPassword)
                                     : ERROR_NOT_READY;
    if (rc == 0) {
        m_verifiedMark.ShowWindow(SW_SHOW);
        m_verified.ShowWindow(SW_SHOW);
        return;
    }
    AfxMessageBox(IDS_RUNAS_REJECTED, MB_OK);
    m_verifiedMark.ShowWindow(SW_HIDE);
    m_verified.ShowWindow(SW_HIDE);
}

// TRUE means refused: the message has been shown, the focus is on the password field, and the
// caller must stop.
BOOL CScheduleOptDlg::RefuseEmptyPassword()
{
    if (!m_pScript->RunAsPassword.IsEmpty())
        return FALSE;
    theMsgBox.Error(IDS_RUNAS_NO_PASSWORD, this);
    if (CWnd* pPassword = GetDlgItem(IDC_SCHEDULE_PASSWORD))
        GotoDlgCtrl(pPassword);
    return TRUE;
}

void CScheduleOptDlg::OnScriptDropDown()
{
    // Posted, not sent, so that the combo finishes opening its list before OnBrowseScript closes
    // it and shows the file dialog.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CScheduleOptDlg::OnBrowseScript()
{
    // When an existing schedule is modified its script stays the same, so there is nothing to
    // browse for.
    if (m_nMode != kModeCallerScript && m_nMode != kModeChooseScript)
        return;
    m_cbScript.ShowDropDown(FALSE);
    IAppContext* pApp = AppContext();
    if (pApp == NULL)
        return;
    const DWORD dwFlags = m_nMode == kModeCallerScript ? 0x2806 : 0x1004;
    CFileDialog dlg(FALSE, pApp->Oem().oemScriptExt, NULL, dwFlags, pApp->GetScriptFilter(), NULL, 0, TRUE);
    // m_ofn keeps only pointers to this buffer and to the folder text below, so both must be
    // locals that live until DoModal returns.
    wchar_t szFile[1024] = L"";
    dlg.m_ofn.lpstrFile = szFile;
    dlg.m_ofn.nMaxFile = 1024;
    const CString folder = pApp->GetScriptFolder();
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    const CString path = dlg.GetPathName();
    // Only the path changes here: the caller's script keeps its contents, and OnOK writes them to
    // the chosen file.
    if (m_nMode == kModeCallerScript) {
        m_pScript->SetScriptPath(path);
        ShowScriptItem(path);
        return;
    }
    // A script that does not load is not taken: OK must never save the dialog's script over it.
    const DWORD rc = m_pScript->LoadScript(path);
    if (rc != 0) {
        theMsgBox.ErrorText(LoadText(IDS_SCHEDULE_SCRIPT_NOT_LOADED) + L"\n" + path + L"\n\n" + CMsgBox::ErrorCodeText(rc), this);
        return;
    }
    ShowScriptItem(path);
    // The loaded script brings its own account. The radio choice is derived from it and shown
    // before OnRunAsChange reads the controls; in the other order the account still in the fields
    // would overwrite the loaded one.
    TakeAccountChoice();
    UpdateData(FALSE);
    OnRunAsChange();
    // The default account is requested only when the script names neither user nor domain. The
    // radio choice is settled as logged-on by then, and the last UpdateData shows what was filled
    // in.
    if (m_pScript->RunAsUser.IsEmpty() && m_pScript->RunAsDomain.IsEmpty())
        pApp->SetDefaultRunAsAccount(*m_pScript);
    UpdateData(FALSE);
}

BOOL CScheduleOptDlg::FillRecord(const CString& strPath)
{
    // Checked before anything is written, so a path or account that is too long is refused and not
    // cut.
    if (const UINT nRefusal = CheckScheduleTexts(strPath, *m_pScript)) {
        theMsgBox.Error(nRefusal, this);
        return FALSE;
    }
    BOOL bOk = FALSE;
    // GetDlgItemInt gives 0 for an empty field, so blank hours with 30 minutes make 1800 seconds.
    const ULONGLONG hours = GetDlgItemInt(IDC_SCHEDULE_TIMEOUT_HOURS, &bOk, FALSE);
    const ULONGLONG minutes = GetDlgItemInt(IDC_SCHEDULE_TIMEOUT_MINUTES, &bOk, FALSE);
    const ULONGLONG seconds = (minutes + 60 * hours) * 60;
    // The 64-bit arithmetic cannot wrap before this test. The field in the record is an int:
    // 596523 hours are 2147482800 seconds and fit, 596524 hours do not.
    if (seconds > static_cast<ULONGLONG>(INT_MAX)) {
        theMsgBox.Error(IDS_SCHEDULE_TIMEOUT_TOO_LONG, this);
        return FALSE;
    }
    WriteScheduleTexts(*m_pSchedule, strPath, *m_pScript);
    if (seconds != 0)
        m_pSchedule->timeoutSecTicks = static_cast<int>(seconds);
    return TRUE;
}

void CScheduleOptDlg::OnOK()
{
    CString path;
    if (!m_pScript->GetScriptPath(path) || path.IsEmpty()) {
        theMsgBox.Error(IDS_SCHEDULE_NO_SCRIPT, this);
        return;
    }
    // Brings the account as typed into the script before it is checked.
    UpdateData(TRUE);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (m_pScript->RunAsLoggedIn == 0) {
        if (RefuseEmptyPassword())
            return;
        // The account is checked again here, whether or not the check button was used, because the
        // fields may have changed since.
        const DWORD rc = pEngine != NULL ? pEngine->JbrCheckCredentials(m_pScript->RunAsDomain, m_pScript->RunAsUser, m_pScript->RunAsPassword)
                                         : ERROR_NOT_READY;
        if (rc != 0) {
            theMsgBox.Error(IDS_RUNAS_REJECTED, this);
            return;
        }
    }
    // Both steps can refuse and keep the dialog open, so they come before the script file is
    // written.
    if (!m_frequencies.StoreCurrent())
        return;
    if (!FillRecord(path))
        return;
    if (m_nMode < kModeCallerScript || m_nMode > kModeModify) {
        EndDialog(IDOK);
        return;
    }
    // The script is saved first because the schedule refers to it by path. If saving fails, the
    // engine is not called; if the engine refuses, the saved file stays and the dialog remains
    // open for another try.
    DWORD rc = m_pScript->SaveScript(path);
    if (rc == 0) {
        if (m_nMode == kModeModify) {
            rc = pEngine != NULL ? pEngine->JbrModifySchedule(m_pSchedule) : ERROR_NOT_READY;
        } else {
            long nId = 0;
            rc = pEngine != NULL ? pEngine->JbrAddSchedule(m_pSchedule, &nId) : ERROR_NOT_READY;
        }
    }
    if (rc == 0) {
        EndDialog(IDOK);
        return;
    }
    IAppContext* pApp = AppContext();
    // While a job is running, a failed change is reported with that explanation in place of the
    // error code.
    if (m_nMode == kModeModify && pApp != NULL && pApp->IsJobRunning())
        theMsgBox.ErrorText(LoadText(IDS_SCHEDULE_JOB_RUNNING), this);
    else
        theMsgBox.ErrorCode(rc, this);
}

void CScheduleOptDlg::OnCancel()
{
    // Needed because the fields write directly into the script; without it a typed account would
    // remain there after Cancel.
    m_pScript->RunAsDomain = m_strSavedDomain;
    m_pScript->RunAsUser = m_strSavedUser;
    m_pScript->RunAsPassword = m_strSavedPassword;
    EndDialog(IDCANCEL);
}

INT_PTR AddScheduleOfScript(CJobScript* pScript)
{
    JBR_SCHEDULE record = {};
    record.schMode = kScheduleOnce;
    // Proposes a single run one hour from now: opened at 14:20, the dialog starts with 15:20.
    record.startTime = _time64(NULL) + 3600;
    CScheduleOptDlg dlg(pScript, &record, NULL);
    // The constructor leaves the mode at -1 and OnInitDialog reads it, so it is set between the
    // two.
    dlg.m_nMode = CScheduleOptDlg::kModeCallerScript;
    return dlg.DoModal();
}
