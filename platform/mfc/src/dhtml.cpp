// CDHtmlDialog and the browser control host behind it.
#include "afximpl.h"
#include <afxdhtml.h>
#include <exdispid.h>
#include <ole2.h>

// Hosts a web browser control inside a dialog and shows a plain text message when no page can be
// displayed. OnInitDialog obtains a view from the installed factory or creates a CBrowserHost,
// then loads the HTML resource given to the constructor. Navigation goes from the dialog through
// the view to the browser, and events return through CBrowserHost::Invoke to the dialog's On...
// handlers. The dialog owns the view through m_pView and gives it up with Destroy, while
// m_pBrowserApp is borrowed from that view and must be cleared with it. A failed navigation ends
// in ShowFailure, which replaces the view with a static control.
IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

namespace {

VYX_HTMLVIEW_FACTORY g_pfnHtmlViewFactory = NULL;

// Extracts a string from an event argument, which may hold a BSTR directly, point to one, or point
// to another VARIANT that does. One level of VARIANT indirection is followed; other types give an
// empty string.
CString UrlOf(const VARIANT* pvar)
{
    if (pvar == NULL)
        return CString();
    const VARIANT* p = pvar;
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal != NULL)
        p = p->pvarVal;
    if (p->vt == VT_BSTR)
        return p->bstrVal;
    if (p->vt == (VT_BYREF | VT_BSTR) && p->pbstrVal != NULL)
        return *p->pbstrVal;
    return CString();
}

// Same unwrapping as UrlOf, for 32-bit integers. A value of another type, such as VT_I2, is not
// converted and yields 0.
long LongOf(const VARIANT* pvar)
{
    const VARIANT* p = pvar;
    if (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal != NULL)
        p = p->pvarVal;
    if (p->vt == VT_I4)
        return p->lVal;
    if (p->vt == (VT_BYREF | VT_I4) && p->plVal != NULL)
        return *p->plVal;
    return 0;
}

// The in-place site of the browser control inside the dialog, and the sink of its events.
class CBrowserHost : public CVyxHtmlView, public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch
{
public:
    // The count starts at 1 for the creator's reference, which Destroy gives back.
    CBrowserHost() : m_nRef(1), m_pDialog(NULL), m_pObject(NULL), m_pBrowser(NULL), m_dwCookie(0), m_rect() {}

    // Builds the control in stages and may stop halfway with some pointers already set. The caller
    // must call Destroy after FALSE as well, since that is where the partial state is released.
    BOOL Create(CDHtmlDialog* pDialog, const RECT& rect) override
    {
        // Activation calls back into GetWindow and GetWindowContext, which read these two fields,
        // so they must be set before DoVerb.
        m_pDialog = pDialog;
        m_rect = rect;
        if (FAILED(::CoCreateInstance(CLSID_WebBrowser, NULL, CLSCTX_INPROC_SERVER, IID_IOleObject, reinterpret_cast<void**>(&m_pObject))))
            return FALSE;
        // The control needs its site before it can be activated in place, because it finds its
        // parent window and rectangle through it.
        if (FAILED(m_pObject->SetClientSite(static_cast<IOleClientSite*>(this))))
            return FALSE;
        RECT rc = rect;
        if (FAILED(m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, NULL, static_cast<IOleClientSite*>(this), 0, pDialog->m_hWnd, &rc)))
            return FALSE;
        if (FAILED(m_pObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_pBrowser))))
            return FALSE;
        m_pBrowser->put_Silent(VARIANT_TRUE);  // no dialogs of the browser's own
        // Event hookup is optional: if a step fails, Create still succeeds, m_dwCookie stays 0 and
        // the dialog simply gets no browser events.
        IConnectionPointContainer* pContainer = NULL;
        if (SUCCEEDED(m_pBrowser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer)))) {
            IConnectionPoint* pPoint = NULL;
            if (SUCCEEDED(pContainer->FindConnectionPoint(DIID_DWebBrowserEvents2, &pPoint))) {
                pPoint->Advise(static_cast<IDispatch*>(this), &m_dwCookie);
                pPoint->Release();
            }
            pContainer->Release();
        }
        return TRUE;
    }

    HRESULT Navigate(LPCTSTR lpszURL) override
    {
        if (m_pBrowser == NULL)
            return E_UNEXPECTED;
        // The four optional arguments (flags, target frame, post data, headers) are passed as
        // VT_EMPTY, meaning not supplied.
        VARIANT vEmpty;
        ::VariantInit(&vEmpty);
        BSTR bstrUrl = ::SysAllocString(lpszURL);
        HRESULT hr = m_pBrowser->Navigate(bstrUrl, &vEmpty, &vEmpty, &vEmpty, &vEmpty);
        ::SysFreeString(bstrUrl);
        return hr;
    }

    // Records the rectangle even when there is no control yet, because GetWindowContext reports
    // m_rect on activation.
    void Move(const RECT& rect) override
    {
        m_rect = rect;
        IOleInPlaceObject* pInPlace = NULL;
        if (m_pObject != NULL && SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&pInPlace)))) {
            pInPlace->SetObjectRects(&m_rect, &m_rect);
            pInPlace->Release();
        }
    }

    // Returns the pointer without AddRef, so it is valid only until Destroy and the caller must
    // not release it.
    IWebBrowser2* GetBrowser() override { return m_pBrowser; }

    // Undoes Create and tolerates any stage it reached. The caller's pointer is dead afterwards,
    // as the final Release may delete the object.
    void Destroy() override
    {
        if (m_pBrowser != NULL) {
            // Unadvise has to come before m_pBrowser is released, since the connection point is
            // reached through it. It also drops the reference the browser holds on this sink.
            if (m_dwCookie != 0) {
                IConnectionPointContainer* pContainer = NULL;
                if (SUCCEEDED(m_pBrowser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer)))) {
                    IConnectionPoint* pPoint = NULL;
                    if (SUCCEEDED(pContainer->FindConnectionPoint(DIID_DWebBrowserEvents2, &pPoint))) {
                        pPoint->Unadvise(m_dwCookie);
                        pPoint->Release();
                    }
                    pContainer->Release();
                }
            }
            m_pBrowser->Release();
            m_pBrowser = NULL;
        }
        if (m_pObject != NULL) {
            m_pObject->Close(OLECLOSE_NOSAVE);
            // The control and its site hold references to each other; clearing the site breaks
            // that cycle so both counts can reach zero.
            m_pObject->SetClientSite(NULL);
            m_pObject->Release();
            m_pObject = NULL;
        }
        // COM may still hold references after this point. With the dialog pointer cleared, late
        // calls to Invoke return at once and GetWindow answers E_FAIL.
        m_pDialog = NULL;
        Release();
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        *ppv = NULL;
        // Each base interface has its own vtable, so the cast must match the interface asked for.
        // IUnknown is answered with the IOleClientSite pointer every time, because COM compares
        // that pointer to decide object identity.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2)
            *ppv = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRef)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local, because m_nRef no longer exists once the object is
        // deleted.
        LONG n = ::InterlockedDecrement(&m_nRef);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** ppContainer) override { *ppContainer = NULL; return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of the site and of the frame)
    STDMETHODIMP GetWindow(HWND* phwnd) override
    {
        *phwnd = m_pDialog != NULL ? m_pDialog->m_hWnd : NULL;
        return *phwnd != NULL ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Tells the control where to sit and which frame it belongs to. This object plays both roles,
    // and position and clipping use the same rectangle.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect, LPRECT lprcClipRect,
                                  LPOLEINPLACEFRAMEINFO lpFrameInfo) override
    {
        *ppFrame = static_cast<IOleInPlaceFrame*>(this);
        // The returned frame pointer counts as a new reference, which the control releases.
        AddRef();
        *ppDoc = NULL;
        *lprcPosRect = m_rect;
        *lprcClipRect = m_rect;
        lpFrameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
        lpFrameInfo->fMDIApp = FALSE;
        lpFrameInfo->hwndFrame = m_pDialog != NULL ? m_pDialog->m_hWnd : NULL;
        lpFrameInfo->haccel = NULL;
        lpFrameInfo->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // A control asking for a new position gets it: Move stores the rectangle and passes it back
    // through SetObjectRects.
    STDMETHODIMP OnPosRectChange(LPCRECT lprcPosRect) override
    {
        Move(*lprcPosRect);
        return S_OK;
    }

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no menus, tools or borders of the browser's own.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE reports the keystroke as not handled by this frame.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the browser's events
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override { *pctinfo = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Turns browser events into calls on the dialog. Argument counts are checked before indexing,
    // and unknown events are accepted with S_OK.
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pParams, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (m_pDialog == NULL || pParams == NULL)
            return S_OK;
        // Reverse order means the first of 7 BeforeNavigate2 arguments, the dispatch pointer, is
        // args[6], the URL is args[5] and the Cancel flag is args[0]. Cancel is not written here,
        // so OnBeforeNavigate cannot stop a navigation.
        VARIANT* args = pParams->rgvarg;  // last argument first
        const UINT n = pParams->cArgs;
        switch (dispIdMember) {
        case DISPID_BEFORENAVIGATE2:
            if (n >= 7)
                m_pDialog->OnBeforeNavigate(args[6].pdispVal, UrlOf(&args[5]));
            break;
        case DISPID_NAVIGATECOMPLETE2:
            if (n >= 2)
                m_pDialog->OnNavigateComplete(args[1].pdispVal, UrlOf(&args[0]));
            break;
        case DISPID_DOCUMENTCOMPLETE:
            if (n >= 2)
                m_pDialog->OnDocumentComplete(args[1].pdispVal, UrlOf(&args[0]));
            break;
        // Of the 5 arguments, the status code is the fourth, hence args[1].
        case DISPID_NAVIGATEERROR:
            if (n >= 5)
                m_pDialog->OnNavigateError(args[4].pdispVal, UrlOf(&args[3]), LongOf(&args[1]));
            break;
        default:
            break;
        }
        return S_OK;
    }

private:
    // Private, so that the object can only go away through Release.
    virtual ~CBrowserHost() {}
    LONG m_nRef;
    // Not owned; NULL before Create and after Destroy.
    CDHtmlDialog* m_pDialog;
    IOleObject* m_pObject;
    IWebBrowser2* m_pBrowser;
    DWORD m_dwCookie;
    // Last rectangle given by Create or Move, in client coordinates of the dialog.
    RECT m_rect;
};

} // namespace

// Affects dialogs initialized after the call; existing views stay. NULL selects the built-in
// CBrowserHost, and the returned value lets a caller restore the previous factory.
VYX_HTMLVIEW_FACTORY AFXAPI VyxSetHtmlViewFactory(VYX_HTMLVIEW_FACTORY pfnFactory)
{
    VYX_HTMLVIEW_FACTORY pfnOld = g_pfnHtmlViewFactory;
    g_pfnHtmlViewFactory = pfnFactory;
    return pfnOld;
}

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog() : m_pBrowserApp(NULL), m_nHtmlResID(0), m_szHtmlResID(NULL), m_bUseHtmlTitle(FALSE), m_pView(NULL) {}

// A nonzero nHtmlResID is loaded by OnInitDialog and takes precedence over a resource name; 0
// leaves the dialog without an initial page.
CDHtmlDialog::CDHtmlDialog(UINT nIDTemplate, UINT nHtmlResID, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_pBrowserApp(NULL), m_nHtmlResID(nHtmlResID), m_szHtmlResID(NULL),
      m_bUseHtmlTitle(FALSE), m_pView(NULL)
{
}

CDHtmlDialog::CDHtmlDialog(LPCTSTR lpszTemplateName, LPCTSTR szHtmlResID, CWnd* pParentWnd)
    : CDialog(lpszTemplateName, pParentWnd), m_pBrowserApp(NULL), m_nHtmlResID(0), m_szHtmlResID(szHtmlResID),
      m_bUseHtmlTitle(FALSE), m_pView(NULL)
{
}

// Covers a view that OnDestroy has not already released. It must happen here, because once this
// body ends the object is only a CDialog.
CDHtmlDialog::~CDHtmlDialog()
{
    if (m_pView != NULL) {
        m_pView->Destroy();
        m_pView = NULL;
    }
}

// The area for the page: the AFX_IDC_BROWSER placeholder if the template has one, otherwise the
// whole client area.
CRect CDHtmlDialog::BrowserRect() const
{
    CRect rect;
    HWND hPlace = ::GetDlgItem(m_hWnd, AFX_IDC_BROWSER);
    if (hPlace != NULL) {
        ::GetWindowRect(hPlace, rect);
        // GetWindowRect reports screen coordinates, while child positions are relative to the
        // dialog.
        ScreenToClient(rect);
    } else
        GetClientRect(rect);
    return rect;
}

BOOL CDHtmlDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The placeholder only marks the position. Hidden, it still reports its rectangle to
    // BrowserRect.
    if (HWND hPlace = ::GetDlgItem(m_hWnd, AFX_IDC_BROWSER))
        ::ShowWindow(hPlace, SW_HIDE);
    CVyxHtmlView* pView = g_pfnHtmlViewFactory != NULL ? g_pfnHtmlViewFactory() : new CBrowserHost;
    // A view whose Create failed still gets Destroy, a rule that views from a factory must follow
    // too. The dialog stays open with the message in place of the page.
    if (pView == NULL || !pView->Create(this, BrowserRect())) {
        if (pView != NULL)
            pView->Destroy();
        ShowFailure(L"This page cannot be shown: no HTML rendering engine is installed on this computer.");
        return TRUE;
    }
    m_pView = pView;
    m_pBrowserApp = pView->GetBrowser();
    if (m_nHtmlResID != 0)
        LoadFromResource(m_nHtmlResID);
    else if (m_szHtmlResID != NULL)
        LoadFromResource(m_szHtmlResID);
    return TRUE;
}

void CDHtmlDialog::Navigate(LPCTSTR lpszURL, DWORD, LPCTSTR, LPCTSTR, LPVOID, DWORD)
{
    if (m_pView == NULL || lpszURL == NULL)
        return;  // the failure text is already shown
    // An immediate failure takes the same path as the browser's own error event, but with a NULL
    // dispatch pointer, which overrides must expect.
    HRESULT hr = m_pView->Navigate(lpszURL);
    if (FAILED(hr))
        OnNavigateError(NULL, lpszURL, static_cast<long>(hr));
}

BOOL CDHtmlDialog::LoadFromResource(UINT nRes)
{
    return LoadFromResource(MAKEINTRESOURCE(nRes));
}

// Shows an HTML resource by address rather than by content. TRUE means the address was handed to
// Navigate, not that the page has loaded; later errors arrive in OnNavigateError.
BOOL CDHtmlDialog::LoadFromResource(LPCTSTR lpszResource)
{
    HINSTANCE hInst = AfxFindResourceHandle(lpszResource, RT_HTML);
    HRSRC hRsrc = ::FindResourceW(hInst, lpszResource, RT_HTML);
    if (hRsrc == NULL)
        return FALSE;
    CString name;
    if (IS_INTRESOURCE(lpszResource))
        name.Format(L"%u", static_cast<UINT>(LOWORD(reinterpret_cast<ULONG_PTR>(lpszResource))));
    else
        name = lpszResource;
    WCHAR module[MAX_PATH] = L"";
    CString url;
    if (::GetModuleFileNameW(hInst, module, MAX_PATH) > 0)
        url.Format(L"res://%s/%s", module, name.GetString());
    else {
        // A library loaded as data has no file name to address: the page goes to a file of its own.
        WCHAR temp[MAX_PATH] = L"";
        ::GetTempPathW(MAX_PATH, temp);
        CString path;
        // GetTempPath ends its result with a backslash, so none is added. Process 1234 and
        // resource 129 give vyx-page-1234-129.htm; the process ID keeps running instances apart.
        path.Format(L"%svyx-page-%lu-%s.htm", temp, ::GetCurrentProcessId(), name.GetString());
        HGLOBAL hData = ::LoadResource(hInst, hRsrc);
        const void* pData = hData ? ::LockResource(hData) : NULL;
        const DWORD dwSize = ::SizeofResource(hInst, hRsrc);
        // The temporary attribute is only a caching hint and does not delete the file, so
        // m_strPageFile remembers it for OnDestroy.
        HANDLE hFile = ::CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, NULL);
        if (hFile == INVALID_HANDLE_VALUE || pData == NULL)
            return FALSE;
        DWORD dwWritten = 0;
        const BOOL bWritten = ::WriteFile(hFile, pData, dwSize, &dwWritten, NULL) && dwWritten == dwSize;
        ::CloseHandle(hFile);
        if (!bWritten) {
            ::DeleteFileW(path);
            return FALSE;
        }
        // Only one page file is kept. When the path is unchanged, the file has just been rewritten
        // and must not be deleted.
        if (!m_strPageFile.IsEmpty() && m_strPageFile != path)
            ::DeleteFileW(m_strPageFile);
        m_strPageFile = path;
        url = L"file:///" + path;
        url.Replace(L'\\', L'/');
    }
    Navigate(url);
    return TRUE;
}

void CDHtmlDialog::OnBeforeNavigate(LPDISPATCH, LPCTSTR) {}

void CDHtmlDialog::OnNavigateComplete(LPDISPATCH, LPCTSTR szUrl)
{
    m_strCurrentUrl = szUrl;
}

void CDHtmlDialog::OnDocumentComplete(LPDISPATCH, LPCTSTR szUrl)
{
    // With m_bUseHtmlTitle set, the caption follows the page title. The browser allocates the
    // string and the caller frees it.
    if (m_bUseHtmlTitle && m_pBrowserApp != NULL) {
        BSTR bstrTitle = NULL;
        if (SUCCEEDED(m_pBrowserApp->get_LocationName(&bstrTitle)) && bstrTitle != NULL) {
            SetWindowText(bstrTitle);
            ::SysFreeString(bstrTitle);
        }
    }
    (void)szUrl;
}

// Takes both HTTP statuses and HRESULTs, so the code is shown in hexadecimal: 404 appears as
// 0x00000194.
void CDHtmlDialog::OnNavigateError(LPDISPATCH, LPCTSTR, long nStatusCode)
{
    CString text;
    text.Format(L"This page cannot be shown (error 0x%08lX).", static_cast<unsigned long>(nStatusCode));
    ShowFailure(text);
}

// Replaces the view with a static text control; repeated failures reuse that control and change
// its text. Afterwards m_pView is NULL, so further calls to Navigate do nothing.
void CDHtmlDialog::ShowFailure(LPCTSTR lpszText)
{
    m_strFailure = lpszText;
    if (m_pView != NULL) {
        m_pView->Destroy();
        m_pView = NULL;
        m_pBrowserApp = NULL;
    }
    if (m_wndFailure.m_hWnd == NULL) {
        CRect rect = BrowserRect();
        // Leaves an 8 pixel margin on each side, so a 400 by 300 area gives a 384 by 284 text.
        // OnSize must use the same margin.
        rect.DeflateRect(8, 8);
        m_wndFailure.Create(lpszText, WS_CHILD | WS_VISIBLE | SS_CENTER, rect, this, 0xFFFF);
        m_wndFailure.SetFont(GetFont());
    } else
        m_wndFailure.SetWindowText(lpszText);
}

void CDHtmlDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    // A minimized window has an empty client area, so the last layout is kept.
    if (nType == SIZE_MINIMIZED)
        return;
    CRect rect = BrowserRect();
    // Sizing can occur before OnInitDialog has created a view, or after a failure has removed it.
    if (m_pView != NULL)
        m_pView->Move(rect);
    if (m_wndFailure.m_hWnd != NULL) {
        rect.DeflateRect(8, 8);
        m_wndFailure.MoveWindow(rect);
    }
}

void CDHtmlDialog::OnDestroy()
{
    // The browser goes first, while its parent window still exists and before the page file it may
    // be showing is deleted.
    if (m_pView != NULL) {
        m_pView->Destroy();
        m_pView = NULL;
        m_pBrowserApp = NULL;
    }
    if (!m_strPageFile.IsEmpty()) {
        ::DeleteFileW(m_strPageFile);
        m_strPageFile.Empty();
    }
    CDialog::OnDestroy();
}
