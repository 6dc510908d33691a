/*
 * Shows a web page and lets one button play two parts. The address field's visibility is the only
 * state: hidden, a press offers the test address; visible, a press navigates.
 */
#include "HtmlDlg.h"

IMPLEMENT_DYNAMIC(HtmlDlg, CDHtmlDialog)

BEGIN_MESSAGE_MAP(HtmlDlg, CDHtmlDialog)
    ON_BN_CLICKED(IDC_HTML_APPLY, &HtmlDlg::OnApply)
END_MESSAGE_MAP()

HtmlDlg::HtmlDlg(CWnd* pParent) : CDHtmlDialog(IDD_HTML_PANEL, IDR_HTML_PANEL, pParent)
{
}

void HtmlDlg::DoDataExchange(CDataExchange* pDX)
{
    CDHtmlDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HTML_ADDRESS, m_editAddress);
}

BOOL HtmlDlg::OnInitDialog()
{
    CDHtmlDialog::OnInitDialog();
    // The base call has to come first: it runs DoDataExchange, which attaches m_editAddress to its
    // control.
    m_editAddress.ShowWindow(SW_HIDE);
    if (CWnd* pButton = GetDlgItem(IDC_HTML_APPLY))
        pButton->ShowWindow(SW_HIDE);
    return TRUE;
}

void HtmlDlg::NavigateToUrl()
{
    if (!m_strURL.IsEmpty())
        Navigate(m_strURL);
}

void HtmlDlg::OnApply()
{
    CWnd* pButton = GetDlgItem(IDC_HTML_APPLY);
    if (pButton == NULL)
        return;
    // GetStyle reads the field's own bit, so a hidden parent does not matter here.
    if ((m_editAddress.GetStyle() & WS_VISIBLE) == 0)
    {
        pButton->SetWindowText(L"Apply");
        m_editAddress.SetWindowText(TestAddress());
        m_editAddress.ShowWindow(SW_SHOW);
    }
    else
    {
        pButton->SetWindowText(L"Reload");
        CString strAddress;
        m_editAddress.GetWindowText(strAddress);
        if (!strAddress.IsEmpty())
            Navigate(strAddress);
        m_editAddress.ShowWindow(SW_HIDE);
    }
}
