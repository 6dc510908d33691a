#pragma once
// CDHtmlDialog: a dialog that shows an HTML page in the system's browser control over its client
// area (or over a placeholder control with the id AFX_IDC_BROWSER). Where no HTML rendering
// engine is installed the dialog shows a short error text in that place instead; nothing is
// ever opened in another program.
#include <afxwin.h>
#include <exdisp.h>

#ifndef AFX_IDC_BROWSER
#define AFX_IDC_BROWSER 0x3043
#endif

class CDHtmlDialog;

// The part of a browser the dialog drives. The layer makes one over the browser control; tests
// give their own through VyxSetHtmlViewFactory (a seam, not part of MFC). The view reports what
// happens through the dialog's On... operations.
class CVyxHtmlView
{
public:
    virtual ~CVyxHtmlView() {}
    // Shows the view in the dialog over the rectangle; FALSE when no rendering engine exists.
    virtual BOOL Create(CDHtmlDialog* pDialog, const RECT& rect) = 0;
    virtual HRESULT Navigate(LPCTSTR lpszURL) = 0;
    virtual void Move(const RECT& rect) = 0;
    virtual IWebBrowser2* GetBrowser() = 0;  // NULL for views without one
    virtual void Destroy() = 0;
};
typedef CVyxHtmlView* (*VYX_HTMLVIEW_FACTORY)();
VYX_HTMLVIEW_FACTORY AFXAPI VyxSetHtmlViewFactory(VYX_HTMLVIEW_FACTORY pfnFactory);

class CDHtmlDialog : public CDialog
{
    DECLARE_DYNAMIC(CDHtmlDialog)
public:
    CDHtmlDialog();
    explicit CDHtmlDialog(UINT nIDTemplate, UINT nHtmlResID = 0, CWnd* pParentWnd = NULL);
    CDHtmlDialog(LPCTSTR lpszTemplateName, LPCTSTR szHtmlResID, CWnd* pParentWnd);
    ~CDHtmlDialog() override;

    // Creates the view and loads the HTML resource (when one was given).
    BOOL OnInitDialog() override;
    void Navigate(LPCTSTR lpszURL, DWORD dwFlags = 0, LPCTSTR lpszTargetFrameName = NULL, LPCTSTR lpszHeaders = NULL,
                  LPVOID lpvPostData = NULL, DWORD dwPostDataLen = 0);
    // Shows an HTML resource of the resource handle (a res: address).
    BOOL LoadFromResource(LPCTSTR lpszResource);
    BOOL LoadFromResource(UINT nRes);
    void GetCurrentUrl(CString& szUrl) const { szUrl = m_strCurrentUrl; }

    virtual void OnBeforeNavigate(LPDISPATCH pDisp, LPCTSTR szUrl);
    virtual void OnNavigateComplete(LPDISPATCH pDisp, LPCTSTR szUrl);
    virtual void OnDocumentComplete(LPDISPATCH pDisp, LPCTSTR szUrl);
    // The page could not be loaded: the error text is shown in its place.
    virtual void OnNavigateError(LPDISPATCH pDisp, LPCTSTR szUrl, long nStatusCode);

    // FALSE when the page cannot be shown; GetFailureText then says why (it is on the dialog).
    BOOL IsRenderingAvailable() const { return m_pView != NULL; }
    CString GetFailureText() const { return m_strFailure; }

    IWebBrowser2* m_pBrowserApp;
    CString m_strCurrentUrl;
    UINT m_nHtmlResID;
    LPCTSTR m_szHtmlResID;
    BOOL m_bUseHtmlTitle;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();

protected:
    CRect BrowserRect() const;
    void ShowFailure(LPCTSTR lpszText);
    CVyxHtmlView* m_pView;
    CStatic m_wndFailure;
    CString m_strFailure;
    CString m_strPageFile;  // a page written out for the browser, removed with the dialog
    DECLARE_MESSAGE_MAP()
};
