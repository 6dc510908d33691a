/*
 * Fills the dialog from the job script, keeps the test button in step with what is typed, and
 * writes the script on OK. Values are read straight from the controls through FieldText, not from
 * bound members. Leaving a field, switching the login and some keystrokes lead to
 * CountValidFields, which enables the button when each required field passes ValidateField. Three
 * flags hold it back: m_bInitialized until the controls are filled, m_bRecount while OnAuthChange
 * is called only to set enable states, m_bCounting while a count is under way.
 */
#include "CConfigEmailOptDlg.h"
#include "CMsgBox.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "VyxMail.h"

using namespace options;

namespace {

// The required fields in the order they are checked; the login pair only with authentication.
const int kRequiredText[] = {IDC_EM_SENDER_NAME, IDC_EM_SENDER, IDC_EM_TO, IDC_EM_HOST};
const int kLoginFields[] = {IDC_EM_USER, IDC_EM_PASSWORD};


} // namespace

// The EN_CHANGE range covers control ids from IDC_EM_CC to IDC_EM_USER by number, so renumbering a
// control can add it to OnFieldChange or drop it.
BEGIN_MESSAGE_MAP(CConfigEmailOptDlg, CDialog)
    ON_BN_CLICKED(IDC_EM_AUTH, &CConfigEmailOptDlg::OnAuthChange)
    ON_BN_CLICKED(IDC_EM_SEND_TEST, &CConfigEmailOptDlg::OnSendTestMail)
    ON_BN_CLICKED(IDC_EM_CLEAR, &CConfigEmailOptDlg::OnClear)
    ON_EN_KILLFOCUS(IDC_EM_SENDER, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_RETRIES, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_TIMEOUT, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_TO, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_PASSWORD, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_SENDER_NAME, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_HOST, &CConfigEmailOptDlg::CountValidFields)
    ON_EN_KILLFOCUS(IDC_EM_USER, &CConfigEmailOptDlg::CountValidFields)
    ON_CONTROL_RANGE(EN_CHANGE, IDC_EM_CC, IDC_EM_USER, &CConfigEmailOptDlg::OnFieldChange)
END_MESSAGE_MAP()

CConfigEmailOptDlg::CConfigEmailOptDlg(CJobScript* pScript, CWnd* pParent)
    : CDialog(IDD_EMAIL_OPTIONS, pParent), m_nValidFields(0), m_nRequiredFields(6), m_bRecount(false),
      m_bInitialized(false), m_pScript(pScript), m_bCounting(false)
{
}

CConfigEmailOptDlg::~CConfigEmailOptDlg()
{
}

void CConfigEmailOptDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EM_HEADING, m_heading);
    DDX_Control(pDX, IDC_EM_RESULT, m_result);
    DDX_Control(pDX, IDC_EM_TIMEOUT_SPIN, m_timeoutSpin);
    DDX_Control(pDX, IDC_EM_RETRIES_SPIN, m_retriesSpin);
}

CString CConfigEmailOptDlg::FieldText(int nId)
{
    CString text;
    GetDlgItemText(nId, text);
    return text;
}

BOOL CConfigEmailOptDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_EM_NOTE, Text(IDS_EM_NOTE));
    CString heading;
    heading.Format(Text(IDS_EM_HEADING), static_cast<LPCTSTR>(Text(IDS_EM_HEADING_ARG)));
    m_heading.SetWindowText(heading);
    struct Field
    {
        int nId;
        const CString* pValue;
    } const fields[] = {{IDC_EM_SENDER, &m_pScript->EmailSender}, {IDC_EM_SENDER_NAME, &m_pScript->EmailSenderName},
                        {IDC_EM_TO, &m_pScript->EmailSendTo},     {IDC_EM_CC, &m_pScript->EmailSendCC},
                        {IDC_EM_HOST, &m_pScript->SMTPHost},      {IDC_EM_USER, &m_pScript->EmailUserName},
                        {IDC_EM_PASSWORD, &m_pScript->EmailPassword}};
    for (const Field& f : fields)
        if (!f.pValue->IsEmpty())
            SetDlgItemText(f.nId, *f.pValue);
    // Until the first count the button depends on the host alone, since no field has been
    // validated yet.
    EnableControl(this, IDC_EM_SEND_TEST, !m_pScript->SMTPHost.IsEmpty());
    CString port;
    // Port 0 is shown as 25, the standard SMTP port. OnOK stores 0 for a number it cannot use, so
    // after typing 70000 the dialog opens with 25 the next time.
    port.Format(L"%d", m_pScript->SMTPPort == 0 ? 25 : m_pScript->SMTPPort);
    SetDlgItemText(IDC_EM_PORT, port);
    CheckDlgButton(IDC_EM_AUTH, m_pScript->SMTPAuth ? BST_CHECKED : BST_UNCHECKED);
    // OnAuthChange is wanted here only for the required count and the enable states; the retry and
    // time-out boxes are still unfilled, and counting them could bring up a range message.
    m_bRecount = false;
    OnAuthChange();
    m_bRecount = true;
    CheckDlgButton(IDC_EM_SSL, m_pScript->UseSSL ? BST_CHECKED : BST_UNCHECKED);
    m_result.SetWindowText(L"");
    m_retriesSpin.SetBase(10);
    m_retriesSpin.SetRange(0, 5);
    m_retriesSpin.SetPos(static_cast<short>(m_pScript->Retries & 0xFFFF));
    m_timeoutSpin.SetBase(10);
    m_timeoutSpin.SetRange(1, 30);
    m_timeoutSpin.SetPos(static_cast<short>(m_pScript->Timeout & 0xFFFF));
    // Filling the edits above sent EN_CHANGE too; only from here on do OnFieldChange and
    // CountValidFields act on it.
    m_bInitialized = true;
    m_nRequiredFields = m_pScript->SMTPAuth ? 8 : 6;
    return TRUE;
}

// Decides without a message whether one field passes. An id not listed here, such as IDC_EM_CC or
// IDC_EM_PORT, passes. Emptiness is tested apart from the number because 0 is itself a valid retry
// count.
BOOL CConfigEmailOptDlg::ValidateQuietly(int nId)
{
    const CString text = FieldText(nId);
    if (nId == IDC_EM_RETRIES)
        return !text.IsEmpty() && LeadingNumber(text) <= 5;
    if (nId == IDC_EM_TIMEOUT) {
        const unsigned long value = LeadingNumber(text);
        return !text.IsEmpty() && value >= 1 && value <= 30;
    }
    if (nId == IDC_EM_SENDER || nId == IDC_EM_TO || nId == IDC_EM_PASSWORD || nId == IDC_EM_SENDER_NAME ||
        nId == IDC_EM_HOST || nId == IDC_EM_USER)
        return !text.IsEmpty();
    return TRUE;
}

// A bad retry or time-out value gets a message and the focus; a blank text field only returns
// FALSE, so a half-filled form does not bring up a box for each blank.
BOOL CConfigEmailOptDlg::ValidateField(int nId)
{
    if (ValidateQuietly(nId))
        return TRUE;
    if (nId == IDC_EM_RETRIES || nId == IDC_EM_TIMEOUT) {
        theMsgBox.Error(nId == IDC_EM_RETRIES ? IDS_EM_RETRIES_RANGE : IDS_EM_TIMEOUT_RANGE, this);
        GetDlgItem(nId)->SetFocus();
    }
    return FALSE;
}

void CConfigEmailOptDlg::CountValidFields()
{
    // The count's message box moves the focus, which would count again while the box is up.
    if (!m_bInitialized || m_bCounting)
        return;
    m_bCounting = true;
    const bool login = IsDlgButtonChecked(IDC_EM_AUTH) == BST_CHECKED;
    m_nValidFields = 0;
    for (int id : kRequiredText)
        m_nValidFields += ValidateField(id) ? 1 : 0;
    if (login)
        for (int id : kLoginFields)
            m_nValidFields += ValidateField(id) ? 1 : 0;
    m_nValidFields += ValidateField(IDC_EM_RETRIES) ? 1 : 0;
    m_nValidFields += ValidateField(IDC_EM_TIMEOUT) ? 1 : 0;
    // Four text fields plus retries and time-out make 6; user and password make it 8. With the
    // host blank and no login the sum is 5 and the button goes off. Another required field means
    // raising these totals here and wherever m_nRequiredFields is set.
    EnableControl(this, IDC_EM_SEND_TEST, m_nValidFields == (login ? 8 : 6));
    m_bCounting = false;
}

void CConfigEmailOptDlg::OnFieldChange(UINT nId)
{
    if (nId == IDC_EM_CC || nId == IDC_EM_PORT)
        return;
    CString text;
    if (m_bInitialized) {
        text = FieldText(static_cast<int>(nId));
        text.TrimRight();
    }
    if (!m_bInitialized)
        return;
    // A keystroke leads to a count when one field was missing at the last count or when this field
    // has just become blank. With 4 of 6 valid, filling one more is noticed only when the focus
    // leaves it.
    if (m_nValidFields == m_nRequiredFields - 1 || text.IsEmpty())
        CountValidFields();
    if (nId == IDC_EM_PASSWORD)
        WipeSecret(text);
}

// Unticking the login leaves the typed user and password in their disabled boxes, but OnOK then
// stores both as empty.
void CConfigEmailOptDlg::OnAuthChange()
{
    const bool login = IsDlgButtonChecked(IDC_EM_AUTH) == BST_CHECKED;
    m_nRequiredFields = login ? 8 : 6;
    EnableControl(this, IDC_EM_USER, login);
    EnableControl(this, IDC_EM_PASSWORD, login);
    if (m_bRecount)
        CountValidFields();
}

// Resets only the controls; the script keeps its values until OK. An OK straight after this is
// accepted, because OnOK lets a wholly blank form through.
void CConfigEmailOptDlg::OnClear()
{
    static const int kEmptied[] = {IDC_EM_SENDER, IDC_EM_SENDER_NAME, IDC_EM_TO, IDC_EM_CC, IDC_EM_HOST, IDC_EM_USER, IDC_EM_PASSWORD};
    for (int id : kEmptied)
        SetDlgItemText(id, L"");
    SetDlgItemText(IDC_EM_PORT, L"25");
    CheckDlgButton(IDC_EM_AUTH, BST_UNCHECKED);
    const bool recount = m_bRecount;
    m_bRecount = false;
    OnAuthChange();
    m_bRecount = recount;
    CheckDlgButton(IDC_EM_SSL, BST_UNCHECKED);
    SetDlgItemText(IDC_EM_RETRIES, L"1");
    SetDlgItemText(IDC_EM_TIMEOUT, L"5");
    m_result.SetWindowText(L"");
    EnableControl(this, IDC_EM_SEND_TEST, false);
}

void CConfigEmailOptDlg::OnOK()
{
    // Everything is checked before anything is stored: a refused OK leaves the script as it was.
    const bool login = IsDlgButtonChecked(IDC_EM_AUTH) == BST_CHECKED;
    // Counts the blanks among the required text fields, 4 without login and 6 with it. 4 blanks of
    // 4 is allowed and stores empty mail settings; 1 of 4 is refused. With login, 6 of 6 passes
    // this test but fails the check of user and password further down.
    int empty = 0, count = 0;
    for (int id : kRequiredText) {
        ++count;
        empty += FieldText(id).IsEmpty() ? 1 : 0;
    }
    if (login) {
        for (int id : kLoginFields) {
            ++count;
            empty += FieldText(id).IsEmpty() ? 1 : 0;
        }
    }
    if (empty > 0 && empty < count) {
        theMsgBox.Error(IDS_EM_INCOMPLETE, this);
        return;
    }
    if (!ValidateField(IDC_EM_RETRIES) || !ValidateField(IDC_EM_TIMEOUT))
        return;
    // Both stay empty without login, so the assignments below clear a login stored earlier.
    CString user, password;
    if (login) {
        user = FieldText(IDC_EM_USER);
        password = FieldText(IDC_EM_PASSWORD);
        if (user.IsEmpty() || password.IsEmpty()) {
            WipeSecret(password);
            theMsgBox.Error(IDS_EM_INCOMPLETE, this);
            return;
        }
    }
    m_pScript->SMTPAuth = login ? 1 : 0;
    m_pScript->EmailUserName = user;
    // The old password goes through WipeSecret first, since assigning over a CString does not
    // clear the characters it held.
    WipeSecret(m_pScript->EmailPassword);
    m_pScript->EmailPassword = password;
    WipeSecret(password);
    m_pScript->Retries = static_cast<int>(LeadingNumber(FieldText(IDC_EM_RETRIES)));
    m_pScript->Timeout = static_cast<int>(LeadingNumber(FieldText(IDC_EM_TIMEOUT)));
    m_pScript->EmailSendTo = FieldText(IDC_EM_TO);
    m_pScript->EmailSendCC = FieldText(IDC_EM_CC);
    m_pScript->EmailSender = FieldText(IDC_EM_SENDER);
    m_pScript->EmailSenderName = FieldText(IDC_EM_SENDER_NAME);
    m_pScript->SMTPHost = FieldText(IDC_EM_HOST);
    bool overflow = false;
    const unsigned long port = LeadingNumber(FieldText(IDC_EM_PORT), &overflow);
    m_pScript->SMTPPort = (overflow || port > 65535) ? 0 : static_cast<int>(port);
    m_pScript->UseSSL = IsDlgButtonChecked(IDC_EM_SSL) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}

void CConfigEmailOptDlg::OnCancel()
{
    CDialog::OnCancel();
}

void CConfigEmailOptDlg::OnSendTestMail()
{
    CMailObj mail;
    CWaitCursor wait;
    const std::wstring product = static_cast<LPCTSTR>(ProductName());
    mail.SetSubject(std::wstring(static_cast<LPCTSTR>(Text(IDS_EM_TEST_SUBJECT))) + product);
    mail.SetBody(std::wstring(static_cast<LPCTSTR>(Text(IDS_EM_TEST_BODY))) + product);
    mail.SetSenderAddr(static_cast<LPCTSTR>(FieldText(IDC_EM_SENDER)));
    mail.SetSender(static_cast<LPCTSTR>(FieldText(IDC_EM_SENDER_NAME)));
    mail.SetRecipAddr(static_cast<LPCTSTR>(FieldText(IDC_EM_TO)));
    mail.SetRecipCC(static_cast<LPCTSTR>(FieldText(IDC_EM_CC)));
    const bool login = IsDlgButtonChecked(IDC_EM_AUTH) == BST_CHECKED;
    mail.SetAuthState(login ? 1 : 0);
    if (login) {
        mail.SetUserName(static_cast<LPCTSTR>(FieldText(IDC_EM_USER)));
        CString password = FieldText(IDC_EM_PASSWORD);
        mail.SetPasswd(static_cast<LPCTSTR>(password));
        WipeSecret(password);
    }
    mail.SetServer(static_cast<LPCTSTR>(FieldText(IDC_EM_HOST)));
    mail.SetPortNum(static_cast<int>(LeadingNumber(FieldText(IDC_EM_PORT))));
    mail.SetRetryVal(static_cast<int>(LeadingNumber(FieldText(IDC_EM_RETRIES))));
    mail.SetTimeoutInt(static_cast<int>(LeadingNumber(FieldText(IDC_EM_TIMEOUT))));
    mail.UseSSL(IsDlgButtonChecked(IDC_EM_SSL) == BST_CHECKED ? 1 : 0);
    const UINT id = mail.DoMail() ? IDS_EM_TEST_SENT : IDS_EM_TEST_FAILED;
    wait.Restore();
    const CString text = Text(id);
    m_result.SetTextColor(255);
    m_result.SetWindowText(text);
    AfxMessageBox(text, MB_OK);
}
