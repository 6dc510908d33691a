#include "CDlgAccess.h"

IMPLEMENT_DYNAMIC(CDlgAccess, CDialogEx)

namespace {
const UINT kCaption = 5213;
const UINT kInfoText = 5209, kUserText = 5210, kPasswordText = 5211, kDomainText = 5212;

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
    SetWindowText(Text(kCaption));
    SetDlgItemText(IDC_CRED_LABEL_INFO, Text(kInfoText));
    SetDlgItemText(IDC_CRED_LABEL_USER, Text(kUserText));
    SetDlgItemText(IDC_CRED_LABEL_PASSWORD, Text(kPasswordText));
    SetDlgItemText(IDC_CRED_LABEL_DOMAIN, Text(kDomainText));
    SetDlgItemText(IDC_CRED_USER, m_strUser);
    SetDlgItemText(IDC_CRED_PASSWORD, m_strPassword);
    SetDlgItemText(IDC_CRED_DOMAIN, m_strDomain);
    return TRUE;
}

void CDlgAccess::OnOK()
{
    GetDlgItemText(IDC_CRED_USER, m_strUser);
    GetDlgItemText(IDC_CRED_PASSWORD, m_strPassword);
    GetDlgItemText(IDC_CRED_DOMAIN, m_strDomain);
    EndDialog(IDOK);
}
