/*
 * Runs a modal password prompt whose OK button follows the edit field. OnInitDialog disables OK,
 * OnPasswordChange enables it while the field has text, and OnOK stores the text in m_strPassword.
 * PromptPassword wraps the whole run and hands over the result.
 */
#include "CEncryptPromptDlg.h"

IMPLEMENT_DYNAMIC(CEncryptPromptDlg, CValidDlg)

BEGIN_MESSAGE_MAP(CEncryptPromptDlg, CValidDlg)
    ON_EN_CHANGE(IDC_ENCRYPT_PASSWORD, &CEncryptPromptDlg::OnPasswordChange)
END_MESSAGE_MAP()

namespace {
const int kMaxPassword = 20;
}

CEncryptPromptDlg::CEncryptPromptDlg(CWnd* pParent) : CValidDlg(IDD_ENCRYPT_PROMPT, pParent)
{
}

INT_PTR CEncryptPromptDlg::PromptPassword(CString& strPassword)
{
    const INT_PTR nResult = DoModal();
    // After Cancel the caller's string keeps its old value.
    if (nResult == IDOK)
        strPassword = m_strPassword;
    return nResult;
}

BOOL CEncryptPromptDlg::OnInitDialog()
{
    CValidDlg::OnInitDialog();
    if (CWnd* pOK = GetDlgItem(IDOK))
        pOK->EnableWindow(FALSE);
    // The edit control itself enforces the limit for typed and pasted text, so no length check
    // follows in OnOK.
    SendDlgItemMessage(IDC_ENCRYPT_PASSWORD, EM_LIMITTEXT, kMaxPassword, 0);
    return TRUE;
}

void CEncryptPromptDlg::OnPasswordChange()
{
    if (CWnd* pOK = GetDlgItem(IDOK))
        pOK->EnableWindow(::GetWindowTextLengthW(::GetDlgItem(m_hWnd, IDC_ENCRYPT_PASSWORD)) > 0);
}

BOOL CEncryptPromptDlg::ValidateField(UINT nID)
{
    (void)nID;
    return ::GetWindowTextLengthW(::GetDlgItem(m_hWnd, IDC_ENCRYPT_PASSWORD)) > 0;
}

void CEncryptPromptDlg::OnOK()
{
    CString strText;
    GetDlgItemText(IDC_ENCRYPT_PASSWORD, strText);
    // Checked again here because OnOK does not rely on the button state; an empty field keeps the
    // dialog open.
    if (strText.IsEmpty())
    {
        CString strMessage;
        strMessage.LoadString(IDS_ENCRYPT_ENTER_PASSWORD);
        MessageBox(strMessage, NULL, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_strPassword = strText;
    EndDialog(IDOK);
}
