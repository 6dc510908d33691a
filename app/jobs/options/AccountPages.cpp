/*
 * Runs five property pages that edit one shared CJobScript: logging and notification, the run-as
 * account, cipher and key, virus scan and network device credentials. OnInitDialog copies script
 * values into the controls, click handlers enable or grey the dependent ones, and OnOK writes the
 * results back before calling the base class. The log and cipher pages also check their input in
 * OnKillActive, which can refuse to leave the page. The run-as page differs: its text fields are
 * bound directly to the script, so each transfer from the dialog changes the job at once. The
 * pages hold the script by plain pointer, so it must outlive them.
 */
#include "AccountPages.h"
#include "CConfigEmailOptDlg.h"
#include "CEngineAccess.h"
#include "CMsgBox.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"

using namespace options;


// ---- CPropLog ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropLog, CPropertyPage)
    ON_BN_CLICKED(IDC_LOG_NONE, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_SUMMARY, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_DETAIL, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_PRINT, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_EMAIL, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_ATTACH, &CPropLog::EnableControls)
    ON_BN_CLICKED(IDC_LOG_EMAIL_SETTINGS, &CPropLog::OnEmailOptions)
END_MESSAGE_MAP()

CPropLog::CPropLog(CJobScript* pScript, bool bShowUpdateOptions)
    : CPropertyPage(IDD_PROP_LOG), m_pScript(pScript), m_bShowUpdateOptions(bShowUpdateOptions), m_nLogLevel(0),
      m_bEmailLog(0), m_bAttach(0), m_bPrintLog(0), m_nNotify(0)
{
}

// DDX_Radio yields the zero-based position of the checked button in the group that starts at the
// named control, or -1 when none is checked. The level therefore counts none, summary, detail as 0
// to 2 and the notification counts messages, warnings, errors, always as 0 to 3, provided the
// dialog template keeps that order.
void CPropLog::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_LOG_NONE, m_nLogLevel);
    DDX_Check(pDX, IDC_LOG_EMAIL, m_bEmailLog);
    DDX_Check(pDX, IDC_LOG_ATTACH, m_bAttach);
    DDX_Check(pDX, IDC_LOG_PRINT, m_bPrintLog);
    DDX_Radio(pDX, IDC_LOG_NOTIFY_MESSAGES, m_nNotify);
}

BOOL CPropLog::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The stored option and the button position differ: 0 is none, 2 is summary, and every other
    // value shows as detail. OnOK maps the positions back to 0, 2 and 3, so the two expressions
    // must be changed together.
    m_nLogLevel = m_pScript->LogWriteOpt == 0 ? 0 : m_pScript->LogWriteOpt == 2 ? 1 : 2;
    // Values outside 0 to 2 select the fourth button, so a stored 7 shows as "always" and is saved
    // as 3.
    m_nNotify = (m_pScript->LogNotifyOpt >= 0 && m_pScript->LogNotifyOpt <= 2) ? m_pScript->LogNotifyOpt : 3;
    m_bEmailLog = m_pScript->EmailLog;
    m_bAttach = m_pScript->EmailLogAttachment;
    m_bPrintLog = m_pScript->PrintLog;
    CheckDlgButton(IDC_LOG_UPDATE_NOTIFY, m_pScript->UpdateNotify ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LOG_UPDATE_AUTORUN, m_pScript->UpdateAutorun ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_LOG_UPDATE_GROUP, Text(IDS_LOG_UPDATE_GROUP));
    SetDlgItemText(IDC_LOG_UPDATE_NOTIFY, Text(IDS_LOG_UPDATE_NOTIFY));
    SetDlgItemText(IDC_LOG_UPDATE_AUTORUN, Text(IDS_LOG_UPDATE_AUTORUN));
    // The members must reach the controls before EnableControls runs, because that method begins
    // by reading the controls back and would otherwise replace the loaded values with the dialog's
    // initial state.
    UpdateData(FALSE);
    EnableControls();
    // The update boxes are only hidden, after their state was set above. OnOK reads them even when
    // they are invisible, so setting them first is what carries the stored values through
    // unchanged.
    if (!m_bShowUpdateOptions || OemId() == 9) {
        ShowControl(this, IDC_LOG_UPDATE_GROUP, false);
        ShowControl(this, IDC_LOG_UPDATE_NOTIFY, false);
        ShowControl(this, IDC_LOG_UPDATE_AUTORUN, false);
    }
    return TRUE;
}

// Serves as the click handler of six buttons and as the refresh step of the other methods. Mail
// settings and attachment need both logging and the mail box; the notification choice needs
// logging and at least one of mail or print. Greyed boxes keep their check marks, which OnOK has
// to allow for.
void CPropLog::EnableControls()
{
    UpdateData(TRUE);
    static const int kNotify[] = {IDC_LOG_NOTIFY_MESSAGES, IDC_LOG_NOTIFY_WARNINGS, IDC_LOG_NOTIFY_ERRORS, IDC_LOG_NOTIFY_ALWAYS};
    const bool logging = m_nLogLevel != 0;
    EnableControl(this, IDC_LOG_PRINT, logging);
    EnableControl(this, IDC_LOG_EMAIL, logging);
    EnableControl(this, IDC_LOG_EMAIL_SETTINGS, logging && m_bEmailLog);
    EnableControl(this, IDC_LOG_ATTACH, logging && m_bEmailLog);
    for (int id : kNotify)
        EnableControl(this, id, logging && (m_bEmailLog || m_bPrintLog));
}

// The dialog gets the script itself, so the validity test afterwards looks at the script and not
// at this page. If the settings are still not valid, mailing is switched off in both the script
// and the boxes, and EnableControls then reloads the members from the cleared boxes.
void CPropLog::OnEmailOptions()
{
    UpdateData(TRUE);
    CConfigEmailOptDlg dialog(m_pScript, NULL);
    dialog.DoModal();
    if (!m_pScript->HasValidEmailSettings()) {
        m_pScript->EmailLog = 0;
        m_pScript->EmailLogAttachment = 0;
        CheckDlgButton(IDC_LOG_EMAIL, BST_UNCHECKED);
        CheckDlgButton(IDC_LOG_ATTACH, BST_UNCHECKED);
    }
    EnableControls();
}

BOOL CPropLog::OnKillActive()
{
    UpdateData(TRUE);
    // Mailing without valid settings holds the user here on Retry. Any other answer clears both
    // mail boxes and lets the page change go on.
    if (m_bEmailLog && !m_pScript->HasValidEmailSettings()) {
        if (AfxMessageBox(IDS_EMAIL_SETTINGS_INVALID, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY)
            return FALSE;
        CheckDlgButton(IDC_LOG_EMAIL, BST_UNCHECKED);
        CheckDlgButton(IDC_LOG_ATTACH, BST_UNCHECKED);
        EnableControls();
    }
    return CPropertyPage::OnKillActive();
}

void CPropLog::OnOK()
{
    UpdateData(TRUE);
    m_pScript->LogWriteOpt = m_nLogLevel == 0 ? 0 : m_nLogLevel == 1 ? 2 : 3;
    // Guards against the -1 that DDX_Radio gives for a group without a checked button; the stored
    // option then stays.
    if (m_nNotify >= 0 && m_nNotify <= 3)
        m_pScript->LogNotifyOpt = m_nNotify;
    // With logging off the print and mail boxes are merely disabled and may still be checked, so
    // their flags are cleared here instead of being taken from the members.
    if (m_pScript->LogWriteOpt == 0) {
        m_pScript->PrintLog = 0;
        m_pScript->EmailLog = 0;
        m_pScript->EmailLogAttachment = 0;
    } else {
        if (m_pScript->HasValidEmailSettings()) {
            m_pScript->EmailLog = m_bEmailLog;
            m_pScript->EmailLogAttachment = m_bAttach;
        }
        m_pScript->PrintLog = m_bPrintLog;
    }
    m_pScript->UpdateNotify = IsDlgButtonChecked(IDC_LOG_UPDATE_NOTIFY) == BST_CHECKED ? 1 : 0;
    m_pScript->UpdateAutorun = IsDlgButtonChecked(IDC_LOG_UPDATE_AUTORUN) == BST_CHECKED ? 1 : 0;
    CPropertyPage::OnOK();
}

// ---- CPropRunAs -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropRunAs, CPropertyPage)
    ON_BN_CLICKED(IDC_RUNAS_LOGGED_ON, &CPropRunAs::OnAccountChange)
    ON_BN_CLICKED(IDC_RUNAS_ACCOUNT, &CPropRunAs::OnAccountChange)
    ON_BN_CLICKED(IDC_RUNAS_CHECK, &CPropRunAs::OnCheckCredentials)
END_MESSAGE_MAP()

CPropRunAs::CPropRunAs(CJobScript* pScript) : CPropertyPage(IDD_PROP_RUNAS), m_pScript(pScript), m_nAccount(0)
{
}

// Domain, user and password have no copies in the page: UpdateData(TRUE) writes them straight into
// the script and UpdateData(FALSE) shows the script's values. No OnOK override is needed, since
// the base class transfers the data when the page loses activation.
void CPropRunAs::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_RUNAS_LOGGED_ON, m_nAccount);
    DDX_Text(pDX, IDC_RUNAS_DOMAIN, m_pScript->RunAsDomain);
    DDX_Text(pDX, IDC_RUNAS_USER, m_pScript->RunAsUser);
    DDX_Text(pDX, IDC_RUNAS_PASSWORD, m_pScript->RunAsPassword);
}

BOOL CPropRunAs::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    ShowControl(this, IDC_RUNAS_OK_ICON, false);
    ShowControl(this, IDC_RUNAS_OK_TEXT, false);
    SendDlgItemMessage(IDC_RUNAS_OK_ICON, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(NULL, IDI_INFORMATION)), 0);
    SetDlgItemText(IDC_RUNAS_LOGGED_ON, Text(IDS_RUNAS_LOGGED_ON));
    SetDlgItemText(IDC_RUNAS_ACCOUNT, Text(IDS_RUNAS_ACCOUNT));
    // An account without a user name counts as the logged-on user. With RunAsLoggedIn 0 and an
    // empty RunAsUser the first button is selected, and the OnAccountChange call below then sets
    // RunAsLoggedIn to 1.
    m_nAccount = (m_pScript->RunAsLoggedIn != 0 || m_pScript->RunAsUser.IsEmpty()) ? 0 : 1;
    UpdateData(FALSE);
    OnAccountChange();
    return TRUE;
}

// Keeps RunAsLoggedIn the inverse of the account button and enables the account fields to match.
// The typed account stays in the script when the logged-on user is chosen, so switching back shows
// it again.
void CPropRunAs::OnAccountChange()
{
    UpdateData(TRUE);
    static const int kAccount[] = {IDC_RUNAS_DOMAIN_LABEL, IDC_RUNAS_USER_LABEL, IDC_RUNAS_PASSWORD_LABEL, IDC_RUNAS_DOMAIN,
                                   IDC_RUNAS_USER, IDC_RUNAS_PASSWORD, IDC_RUNAS_CHECK};
    const bool account = m_nAccount == 1;
    m_pScript->RunAsLoggedIn = account ? 0 : 1;
    for (int id : kAccount)
        EnableControl(this, id, account);
    UpdateData(FALSE);
}

void CPropRunAs::OnCheckCredentials()
{
    UpdateData(TRUE);
    if (m_pScript->RunAsLoggedIn != 0)
        return;
    CEngineAccess* engine = CEngineAccess::Current();
    // Without a current engine the check counts as failed with ERROR_NOT_READY and gives the same
    // message as a rejected account. The success icon and text follow the latest result, so a
    // failed check hides those of an earlier success.
    const DWORD rc = engine ? engine->Control()->JbrCheckCredentials(m_pScript->RunAsDomain, m_pScript->RunAsUser,
                                                                      m_pScript->RunAsPassword)
                            : ERROR_NOT_READY;
    ShowControl(this, IDC_RUNAS_OK_ICON, rc == 0);
    ShowControl(this, IDC_RUNAS_OK_TEXT, rc == 0);
    if (rc != 0)
        AfxMessageBox(IDS_RUNAS_REJECTED, MB_OK | MB_ICONEXCLAMATION);
}

// ---- CPropSecurity ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropSecurity, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_SEC_CIPHER, &CPropSecurity::EnableKeyFields)
END_MESSAGE_MAP()

CPropSecurity::CPropSecurity(CJobScript* pScript) : CPropertyPage(IDD_PROP_SECURITY), m_pScript(pScript)
{
}

CPropSecurity::~CPropSecurity()
{
}

// Binds the two error lines to their static controls. This happens inside the base OnInitDialog,
// so ShowError can use them only after that call.
void CPropSecurity::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SEC_CONFIRM_ERROR, m_confirmError);
    DDX_Control(pDX, IDC_SEC_KEY_ERROR, m_keyError);
}

BOOL CPropSecurity::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetDlgItemText(IDC_SEC_INFO, Text(IDS_SEC_INFO));
    // The item values are the cipher numbers kept in BackupEncryptFiles, with 0 for no encryption.
    // They are not consecutive, so selection goes by value and never by list position.
    AddItem(this, IDC_SEC_CIPHER, L"None", 0);
    AddItem(this, IDC_SEC_CIPHER, L"Blowfish", 1);
    AddItem(this, IDC_SEC_CIPHER, L"AES 128-bit", 9);
    AddItem(this, IDC_SEC_CIPHER, L"AES 192-bit", 10);
    AddItem(this, IDC_SEC_CIPHER, L"AES 256-bit", 11);
    SelectByValue(this, IDC_SEC_CIPHER, static_cast<DWORD_PTR>(m_pScript->BackupEncryptFiles));
    EnableKeyFields();
    SetDlgItemText(IDC_SEC_KEY, m_pScript->SecretKey);
    SetDlgItemText(IDC_SEC_CONFIRM, m_pScript->SecretKey);
    // EM_LIMITTEXT restricts typing only and does not shorten text already set, so a longer stored
    // key stays visible and is caught by the length check in ValidateKey.
    SendDlgItemMessage(IDC_SEC_KEY, EM_LIMITTEXT, 20, 0);
    SendDlgItemMessage(IDC_SEC_CONFIRM, EM_LIMITTEXT, 20, 0);
    return TRUE;
}

// A list without a selection (a stored cipher the list does not offer) keeps that cipher, so the
// key still matters.
bool CPropSecurity::IsCipherChosen()
{
    DWORD_PTR value = 0;
    if (!SelectedValue(this, IDC_SEC_CIPHER, value))
        return m_pScript->BackupEncryptFiles != 0;
    return value != 0;
}

void CPropSecurity::EnableKeyFields()
{
    const bool chosen = IsCipherChosen();
    static const int kFields[] = {IDC_SEC_CONFIRM_LABEL, IDC_SEC_KEY_LABEL, IDC_SEC_KEY, IDC_SEC_CONFIRM};
    for (int id : kFields)
        EnableControl(this, id, chosen);
}

// Checks one field or the pair, depending on the id, and reports each failure in a message box.
// Without a cipher everything passes. Keys of 8 to 20 characters are accepted: 7 fails, 8 and 20
// pass.
UINT CPropSecurity::ValidateKey(int nId)
{
    if (!IsCipherChosen())
        return 0;
    CString key, confirm;
    GetDlgItemText(IDC_SEC_KEY, key);
    GetDlgItemText(IDC_SEC_CONFIRM, confirm);
    UINT result = 0;
    if (nId == IDC_SEC_KEY) {
        if (key.IsEmpty()) {
            AfxMessageBox(IDS_SEC_KEY_EMPTY, MB_OK | MB_ICONEXCLAMATION);
            result = IDS_SEC_KEY_EMPTY_LINE;
        } else if (key.GetLength() < 8 || key.GetLength() > 20) {
            AfxMessageBox(IDS_SEC_KEY_LENGTH, MB_OK);
            result = IDS_SEC_KEY_LENGTH_LINE;
        }
    } else if (nId == IDC_SEC_CONFIRM) {
        if (confirm.IsEmpty()) {
            AfxMessageBox(IDS_SEC_KEY_EMPTY, MB_OK | MB_ICONEXCLAMATION);
            result = IDS_SEC_CONFIRM_LINE;
        }
    } else if (!key.IsEmpty() && key == confirm) {
        if (key.GetLength() < 8 || key.GetLength() > 20) {
            AfxMessageBox(IDS_SEC_KEY_LENGTH, MB_OK);
            GetDlgItem(IDC_SEC_KEY)->SetFocus();
            result = IDS_SEC_KEY_LENGTH_LINE;
        }
    } else {
        AfxMessageBox(IDS_SEC_KEY_MISMATCH, MB_OK);
        GetDlgItem(IDC_SEC_KEY)->SetFocus();
        result = IDS_SEC_CONFIRM_LINE;
    }
    // Both local copies of the key are wiped before leaving, so the branches above set result
    // instead of returning early.
    WipeSecret(key);
    WipeSecret(confirm);
    return result;
}

void CPropSecurity::ShowError(CColorStaticST& line, UINT nText, int nFocus)
{
    // As a COLORREF, 255 is pure red.
    line.SetTextColor(255);
    line.SetWindowText(Text(nText));
    line.ShowWindow(SW_SHOW);
    GetDlgItem(nFocus)->SetFocus();
}

// Checks the key, then the confirmation, then both together, and stops at the first failure so
// that only one message appears. For example, "abcdefgh" with "abcdefgi" passes the first two
// steps and fails the third.
BOOL CPropSecurity::OnKillActive()
{
    UINT r = ValidateKey(IDC_SEC_KEY);
    if (r != 0) {
        ShowError(m_keyError, r, IDC_SEC_KEY);
        return FALSE;
    }
    r = ValidateKey(IDC_SEC_CONFIRM);
    if (r != 0) {
        ShowError(m_confirmError, r, IDC_SEC_CONFIRM);
        return FALSE;
    }
    if (ValidateKey(0) != 0)
        return FALSE;
    GetDlgItemText(IDC_SEC_KEY, m_pScript->SecretKey);
    return TRUE;
}

void CPropSecurity::OnOK()
{
    DWORD_PTR value = 0;
    // A list without a selection leaves the stored cipher alone, in line with IsCipherChosen.
    if (SelectedValue(this, IDC_SEC_CIPHER, value))
        m_pScript->BackupEncryptFiles = static_cast<int>(value);
    // The cipher must be settled first, because it decides whether the key is kept. Choosing
    // "None" wipes the script's key even though the disabled field may still show one.
    if (m_pScript->BackupEncryptFiles == 0)
        WipeSecret(m_pScript->SecretKey);
    else
        GetDlgItemText(IDC_SEC_KEY, m_pScript->SecretKey);
    CPropertyPage::OnOK();
}

// ---- CPropVirus -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropVirus, CPropertyPage)
    ON_BN_CLICKED(IDC_VIRUS_ENABLE, &CPropVirus::EnableControls)
END_MESSAGE_MAP()

CPropVirus::CPropVirus(CJobScript* pScript) : CPropertyPage(IDD_PROP_VIRUS), m_pScript(pScript)
{
}

BOOL CPropVirus::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CheckDlgButton(IDC_VIRUS_ENABLE, m_pScript->VirusEnabled ? BST_CHECKED : BST_UNCHECKED);
    // Action 0 is skip and 1 is ignore. Another stored value leaves both buttons unchecked, and
    // OnOK then finds no checked button and keeps that value.
    CheckDlgButton(IDC_VIRUS_IGNORE, m_pScript->VirusAction == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_VIRUS_SKIP, m_pScript->VirusAction == 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableControls();
    return TRUE;
}

void CPropVirus::EnableControls()
{
    const bool on = IsDlgButtonChecked(IDC_VIRUS_ENABLE) == BST_CHECKED;
    static const int kControls[] = {IDC_VIRUS_INFO, IDC_VIRUS_ACTION_LABEL, IDC_VIRUS_SKIP, IDC_VIRUS_IGNORE, IDC_VIRUS_GROUP};
    for (int id : kControls)
        EnableControl(this, id, on);
}

void CPropVirus::OnOK()
{
    // Searches the control ids from the first to the last argument, so the skip button's id must
    // stay below the ignore button's, with no unrelated button between them.
    const int checked = GetCheckedRadioButton(IDC_VIRUS_SKIP, IDC_VIRUS_IGNORE);
    if (checked == IDC_VIRUS_SKIP)
        m_pScript->VirusAction = 0;
    else if (checked == IDC_VIRUS_IGNORE)
        m_pScript->VirusAction = 1;
    m_pScript->VirusEnabled = IsDlgButtonChecked(IDC_VIRUS_ENABLE) == BST_CHECKED ? 1 : 0;
    CPropertyPage::OnOK();
}

// ---- CPropNetworkCredentials ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropNetworkCredentials, CPropertyPage)

CPropNetworkCredentials::CPropNetworkCredentials(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_NETWORK_CREDENTIALS, IDS_NET_CAPTION), m_pScript(pScript)
{
}

// The page's own copy of the password is wiped when the page goes; the script's copy is not
// touched here.
CPropNetworkCredentials::~CPropNetworkCredentials()
{
    WipeSecret(m_strPassword);
}

void CPropNetworkCredentials::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_NET_DOMAIN, m_strDomain);
    DDX_Text(pDX, IDC_NET_USER, m_strUser);
    DDX_Text(pDX, IDC_NET_PASSWORD, m_strPassword);
}

BOOL CPropNetworkCredentials::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetDlgItemText(IDC_NET_INFO, Text(IDS_NET_INFO));
    SetDlgItemText(IDC_NET_DOMAIN_LABEL, Text(IDS_NET_DOMAIN));
    SetDlgItemText(IDC_NET_USER_LABEL, Text(IDS_NET_USER));
    SetDlgItemText(IDC_NET_PASSWORD_LABEL, Text(IDS_NET_PASSWORD));
    // The page edits copies, so the script changes only in OnOK and cancelling leaves the device
    // account as it was. They are loaded after the base call, whose transfer still showed empty
    // strings, hence the second UpdateData.
    m_strDomain = m_pScript->DeviceDomain;
    m_strUser = m_pScript->DeviceUsername;
    m_strPassword = m_pScript->DevicePassword;
    UpdateData(FALSE);
    return TRUE;
}

void CPropNetworkCredentials::OnOK()
{
    UpdateData(TRUE);
    m_pScript->DeviceDomain = m_strDomain;
    m_pScript->DeviceUsername = m_strUser;
    m_pScript->DevicePassword = m_strPassword;
    CPropertyPage::OnOK();
}

BOOL CPropNetworkCredentials::OnSetActive()
{
    return CPropertyPage::OnSetActive();
}
