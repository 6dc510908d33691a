#pragma once
// The application's web panel: an HTML dialog (template IDD_HTML_PANEL, page IDR_HTML_PANEL)
// that shows the address it is given. A hidden address field and its button let a developer
// try another address in place: the first press shows the field with a local test address
// ("Apply"), the second navigates to what the field holds and hides it again ("Reload").
#include <afxdhtml.h>
#include <UiKitIds.h>

class HtmlDlg : public CDHtmlDialog
{
    DECLARE_DYNAMIC(HtmlDlg)
public:
    explicit HtmlDlg(CWnd* pParent = NULL);

    // Navigates the panel to m_strURL; nothing happens while it is empty.
    void NavigateToUrl();
    void SetURL(LPCTSTR lpszURL) { m_strURL = lpszURL != NULL ? lpszURL : L""; }
    CString GetURL() const { return m_strURL; }

    // The address the field offers first: a page of this machine.
    static LPCTSTR TestAddress() { return L"http://127.0.0.1/"; }

    CString m_strURL;
    CEdit m_editAddress;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter does not close the panel.
    void OnOK() override {}
    afx_msg void OnApply();
    DECLARE_MESSAGE_MAP()
};
