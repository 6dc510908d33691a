/*
 * Moves user name, password and domain between three string members and the edit fields of a
 * dialog. OnInitDialog loads the captions from the string table and fills the fields; OnOK reads
 * the fields back.
 */
#include "CDlgAccess.h"

IMPLEMENT_DYNAMIC(CDlgAccess, CDialogEx)

namespace {

CString Text(UINT nID)
{
    CString str;
    str.LoadString(nID);
    return str;
}
}

CDlgAccess::CDlgAccess(CWnd* pParent) : CDialogEx(IDD_CREDENTIALS, pParent)
{
}

BOOL CDlgAccess::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return CDialogEx::Create(nIDTemplate, pParentWnd);
}

BOOL CDlgAccess::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetWindowText(Text(IDS_CRED_CAPTION));
    SetDlgItemText(IDC_CRED_LABEL_INFO, Text(IDS_CRED_INFO));
    SetDlgItemText(IDC_CRED_LABEL_USER, Text(IDS_CRED_USER));
    SetDlgItemText(IDC_CRED_LABEL_PASSWORD, Text(IDS_CRED_PASSWORD));
    SetDlgItemText(IDC_CRED_LABEL_DOMAIN, Text(IDS_CRED_DOMAIN));
    SetDlgItemText(IDC_CRED_USER, m_strUser);
    SetDlgItemText(IDC_CRED_PASSWORD, m_strPassword);
    SetDlgItemText(IDC_CRED_DOMAIN, m_strDomain);
    return TRUE;
}

// The members change here and not while the user types, so after Cancel they still hold the values
// set before the dialog was shown.
void CDlgAccess::OnOK()
{
    GetDlgItemText(IDC_CRED_USER, m_strUser);
    GetDlgItemText(IDC_CRED_PASSWORD, m_strPassword);
    GetDlgItemText(IDC_CRED_DOMAIN, m_strDomain);
    EndDialog(IDOK);
}
