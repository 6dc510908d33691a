// The relay's password and secret-key dialogs.
#include "RelayDialogs.h"
#include "TrayIds.h"
#include "TrayRelay.h"

// Zeroes the characters before letting go of them, since Empty alone would leave them readable in
// freed memory. An empty string skips the overwrite.
void SecureClear(CString& text)
{
    const int length = text.GetLength();
    if (length > 0) {
        wchar_t* buffer = text.GetBuffer(length);
        SecureZeroMemory(buffer, static_cast<size_t>(length) * sizeof(wchar_t));
        text.ReleaseBuffer(0);
    }
    text.Empty();
}

namespace {

// Overwrites an edit control's text before the control goes.
void ClearEdit(CWnd* pDlg, int nId)
{
    // Without a window or a control of that id there is nothing to clear, so the call does
    // nothing.
    HWND hEdit = pDlg->GetSafeHwnd() != NULL ? ::GetDlgItem(pDlg->m_hWnd, nId) : NULL;
    if (hEdit == NULL)
        return;
    const int length = ::GetWindowTextLengthW(hEdit);
    if (length > 0) {
        std::wstring blanks(static_cast<size_t>(length), L' ');
        ::SetWindowTextW(hEdit, blanks.c_str());
    }
    ::SetWindowTextW(hEdit, L"");
}

} // namespace

// ---------------------------------------------------------------------------------------------

CPasswordRetry::CPasswordRetry(CWnd* pParent, BOOL bCountDown) : CDialog(IDD_PASSWORD_RETRY, pParent), m_bCountDown(bCountDown) {}

// The password outlives the closed dialog so that the caller can read it; it is wiped only here.
CPasswordRetry::~CPasswordRetry()
{
    SecureClear(m_strPassword);
    SecureClear(m_strConfirm);
}

void CPasswordRetry::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RETRY_USER, m_strUser);
    DDX_Text(pDX, IDC_RETRY_PASSWORD, m_strPassword);
    DDX_Text(pDX, IDC_RETRY_CONFIRM, m_strConfirm);
}

void CPasswordRetry::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // On a mismatch the dialog stays open with both fields filled for correction.
    if (m_strPassword.IsEmpty() || m_strConfirm.IsEmpty() || m_strPassword != m_strConfirm) {
        AfxMessageBox(L"Password entry incomplete or mismatched. Please correct your entry.", MB_ICONINFORMATION);
        return;
    }
    SecureClear(m_strConfirm);
    ClearEdit(this, IDC_RETRY_PASSWORD);
    ClearEdit(this, IDC_RETRY_CONFIRM);
    // Ends the dialog directly: CDialog::OnOK would run the data exchange again and replace the
    // password with the field just blanked.
    CDialog::EndDialog(IDOK);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct QuestionLook
{
    UINT nPrompt;
    BOOL bSaveShown;
    BOOL bSaveTicked;
    BOOL bSkipShown;
};

// The row is the question type minus 1, so the order here must follow the type numbers: type 1
// reads the first row, type 6 the last.
const QuestionLook kQuestions[] = {
    {IDS_KEY_CURRENT_INVALID, TRUE, TRUE, TRUE},   // 1 QT_CURRENT_KEY_INVALID
    {IDS_KEY_OLD_INVALID, FALSE, FALSE, TRUE},     // 2 QT_OLD_KEY_INVALID
    {IDS_KEY_RESTORE_INVALID, FALSE, FALSE, TRUE}, // 3 QT_RESTORE_FILELIST_KEY_INVALID
    {IDS_KEY_RESTORE_INVALID, FALSE, FALSE, FALSE},// 4 QT_RESTORE_KEY_INVALID
    {IDS_KEY_QUERY, FALSE, FALSE, FALSE},          // 5 QT_QUERY_SECRET_KEY
    {IDS_KEY_ROC_ENTER, FALSE, FALSE, FALSE},      // 6 QT_ROC_ENTER_SECRET_KEY
};

} // namespace

BEGIN_MESSAGE_MAP(CQuerySecretKeyDialog, CDialog)
    ON_BN_CLICKED(IDC_KEY_SKIP, &CQuerySecretKeyDialog::OnSkip)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CQuerySecretKeyDialog::CQuerySecretKeyDialog(CWnd* pParent, BOOL bCountDown)
    : CDialog(IDD_QUERY_SECRET_KEY, pParent), m_bSaveAsDefault(TRUE), m_nQuestionType(0), m_bSkipped(FALSE), m_bCountDown(bCountDown)
{
}

CQuerySecretKeyDialog::~CQuerySecretKeyDialog()
{
    SecureClear(m_strSecretKey);
}

void CQuerySecretKeyDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    int save = m_bSaveAsDefault ? 1 : 0;
    DDX_Check(pDX, IDC_KEY_SAVE_DEFAULT, save);
    DDX_Text(pDX, IDC_KEY_EDIT, m_strSecretKey);
    if (pDX->m_bSaveAndValidate) {
        m_bSaveAsDefault = save != 0;
        // Fail throws, so an empty key leaves this method here; UpdateData then returns FALSE and
        // the dialog stays open.
        if (m_strSecretKey.IsEmpty()) {
            CString text;
            text.LoadString(IDS_KEY_EMPTY);
            AfxMessageBox(text, MB_ICONINFORMATION);
            pDX->PrepareEditCtrl(IDC_KEY_EDIT);
            pDX->Fail();
        }
        // Reached only once the key is in m_strSecretKey, so the control's copy is no longer
        // needed.
        ClearEdit(this, IDC_KEY_EDIT);
    }
}

BOOL CQuerySecretKeyDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strHint.IsEmpty())
        SetDlgItemText(IDC_KEY_HINT, m_strHint);
    // The constructor sets type 0, so the caller has to choose a type before showing the dialog;
    // otherwise the prompt and buttons stay as in the template.
    if (m_nQuestionType < 1 || m_nQuestionType > 6)
        return FALSE;
    const QuestionLook& look = kQuestions[m_nQuestionType - 1];
    CString prompt;
    prompt.LoadString(look.nPrompt);
    SetDlgItemText(IDC_KEY_PROMPT, prompt);
    if (CWnd* pSave = GetDlgItem(IDC_KEY_SAVE_DEFAULT))
        pSave->ShowWindow(look.bSaveShown ? SW_SHOW : SW_HIDE);
    if (CWnd* pSkip = GetDlgItem(IDC_KEY_SKIP))
        pSkip->ShowWindow(look.bSkipShown ? SW_SHOW : SW_HIDE);
    // The base call already filled the controls with the constructor's ticked default, so a second
    // exchange shows this type's value. A hidden box is unticked and reads back as FALSE.
    m_bSaveAsDefault = look.bSaveTicked;
    m_bSkipped = FALSE;
    UpdateData(FALSE);
    return TRUE;
}

void CQuerySecretKeyDialog::OnSkip()
{
    // Skipping ends the dialog through OnCancel, so this flag is what tells a skip from a plain
    // cancel. No data exchange runs on this way out, hence the clearing here.
    m_bSkipped = TRUE;
    ClearEdit(this, IDC_KEY_EDIT);
    OnCancel();
}

void CQuerySecretKeyDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow) {
        if (CWnd* pEdit = GetDlgItem(IDC_KEY_EDIT))
            pEdit->SetFocus();
    }
}
