// The update dialog and the downloader of updates.
#include "VyxNotify.h"
#include "NotifyResources.h"
#include "VyxNotifyIds.h"
#include "VyxUtils.h"
#include <commctrl.h>
#include <urlmon.h>
#include <string>

namespace {

// Asks the user whether to install an update, and fetches one from an http, https or file source
// into a local file while showing progress in a small window. The question and the download are
// separate entry points that share no state. The question runs modally and hands back the answer
// together with its check box. The download stays on the calling thread: URLDownloadToFileW calls
// the callback object, which records counts and status, redraws the window and handles waiting
// messages. Those records decide afterwards whether the file is kept, was cut off or has failed.
CString ProductName()
{
    JBR_OEM_INFO oem;
    // Zeroed first, so a name the call below leaves unfilled reads as empty instead of as leftover
    // stack content.
    memset(&oem, 0, sizeof(oem));
    GetOEMDataTCHAR(&oem);
    return oem.oemProductName;
}

// Built without a template, so InitModalIndirect has to supply one before DoModal. The check box
// travels through m_nSilence: OnInitDialog shows it and both closing handlers write it back,
// because the controls are gone once DoModal returns.
class CUpdateDlg : public CDialog
{
public:
    CUpdateDlg(CWnd* pParent, int nSilence, LPCTSTR lpszFound) : CDialog(), m_nSilence(nSilence), m_strFound(lpszFound ? lpszFound : L"")
    {
        m_pParentWnd = pParent;
    }
    int m_nSilence;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        const CString product = ProductName();
        CString text;
        text.Format(LoadNotifyString(IDS_NOTIFY_UPDATE_CAPTION), static_cast<LPCTSTR>(product));
        SetWindowText(text);
        text.Format(LoadNotifyString(IDS_NOTIFY_UPDATE_TEXT), static_cast<LPCTSTR>(product));
        SetDlgItemText(IDC_NOTIFY_UPDATE_TEXT, text);
        SetDlgItemText(IDC_NOTIFY_UPDATE_FOUND, m_strFound);
        CheckDlgButton(IDC_NOTIFY_UPDATE_SILENCE, m_nSilence ? BST_CHECKED : BST_UNCHECKED);
        SendDlgItemMessage(IDC_NOTIFY_UPDATE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(NULL, IDI_INFORMATION)), 0);
        return TRUE;
    }
    void OnOK() override
    {
        m_nSilence = IsDlgButtonChecked(IDC_NOTIFY_UPDATE_SILENCE) == BST_CHECKED ? 1 : 0;
        CDialog::OnOK();
    }
    // Stores the check box just as OnOK does, so a user who declines the update still has that
    // choice kept; CommonUpdateChecker copies it out whatever the answer was.
    void OnCancel() override
    {
        m_nSilence = IsDlgButtonChecked(IDC_NOTIFY_UPDATE_SILENCE) == BST_CHECKED ? 1 : 0;
        CDialog::OnCancel();
    }

private:
    CString m_strFound;
};

// Compares without regard to case and only over the prefix's length: "FILE:x" matches "file:",
// while a text shorter than the prefix differs at its ending NUL.
bool HasPrefix(LPCTSTR lpszText, LPCTSTR lpszPrefix)
{
    return _wcsnicmp(lpszText, lpszPrefix, wcslen(lpszPrefix)) == 0;
}

// Rounds up, so a file of a few bytes does not show as 0: 1 byte gives 1, 1024 give 1 and 1025
// give 2.
CString KiloBytes(ULONGLONG nBytes)
{
    CString text;
    text.Format(L"%lu", static_cast<unsigned long>((nBytes + 1023) / 1024));
    return text;
}

// The progress window of one download; a plain dialog of the library, pumped by the callback.
INT_PTR CALLBACK DownloadProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SendDlgItemMessageW(hWnd, IDC_NOTIFY_DOWNLOAD_PROGRESS, PBM_SETRANGE32, 0, 100);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        // Only leaves a mark in the window's user slot. Pump finds it after handling messages, and
        // OnProgress then stops the transfer; the window itself stays until CommonUpdateDownload
        // destroys it.
        SetWindowLongPtrW(hWnd, DWLP_USER, 1);  // cancelled
        return TRUE;
    }
    return FALSE;
}

// The download's callback: progress into the window, the HTTP status of the answer, cancel.
class CDownloadCallback : public IBindStatusCallback, public IHttpNegotiate
{
public:
    explicit CDownloadCallback(HWND hWnd) : m_hWnd(hWnd) {}
    ULONGLONG m_nProgress = 0;
    ULONGLONG m_nMax = 0;
    DWORD m_dwHttpStatus = 0;
    bool m_bCancelled = false;

    // IUnknown (the object lives on the caller's stack)
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        // Both bases derive from IUnknown, so one of them has to be picked, and the same one each
        // time, for the object to keep a single COM identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
            *ppv = static_cast<IBindStatusCallback*>(this);
        else if (IsEqualIID(riid, IID_IHttpNegotiate))
            *ppv = static_cast<IHttpNegotiate*>(this);
        else {
            *ppv = NULL;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // Constant counts, since no Release may free an object on the stack. The download is
    // synchronous and ends before the variable in CommonUpdateDownload goes out of scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR) override
    {
        // Other notices, such as connecting, leave the counters alone but still reach Pump, so the
        // window can be cancelled before data arrives.
        if (ulStatusCode == BINDSTATUS_BEGINDOWNLOADDATA || ulStatusCode == BINDSTATUS_DOWNLOADINGDATA ||
            ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA) {
            m_nProgress = ulProgress;
            // A report without a total must not erase one learned earlier, because the length
            // check after the download relies on it.
            if (ulProgressMax > 0)
                m_nMax = ulProgressMax;
            Show();
        }
        Pump();
        // E_ABORT makes the binding give up. Nothing resets m_bCancelled, so further calls give
        // the same answer.
        return m_bCancelled ? E_ABORT : S_OK;
    }
    STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override
    {
        // Always from the server: an update is never taken from a cache.
        if (grfBINDF != NULL)
            *grfBINDF |= BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
        (void)pbindinfo;
        return S_OK;
    }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // IHttpNegotiate
    STDMETHODIMP BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* pszAdditionalHeaders) override
    {
        if (pszAdditionalHeaders != NULL)
            *pszAdditionalHeaders = NULL;
        return S_OK;
    }
    STDMETHODIMP OnResponse(DWORD dwResponseCode, LPCWSTR, LPCWSTR, LPWSTR* pszAdditionalRequestHeaders) override
    {
        // Stays 0 for a file: source, which the checks after the download treat as below 400.
        m_dwHttpStatus = dwResponseCode;
        if (pszAdditionalRequestHeaders != NULL)
            *pszAdditionalRequestHeaders = NULL;
        return S_OK;
    }

private:
    void Show()
    {
        if (m_hWnd == NULL)
            return;
        // 512 of 2048 bytes give 25. The product is computed in 64 bits, and an unknown total
        // leaves the bar at 0.
        const int nPercent = m_nMax > 0 ? static_cast<int>(m_nProgress * 100 / m_nMax) : 0;
        SendDlgItemMessageW(m_hWnd, IDC_NOTIFY_DOWNLOAD_PROGRESS, PBM_SETPOS, nPercent, 0);
        CString text;
        if (m_nMax > 0)
            text.Format(LoadNotifyString(IDS_NOTIFY_DOWNLOAD_SIZE), static_cast<LPCTSTR>(KiloBytes(m_nProgress)), static_cast<LPCTSTR>(KiloBytes(m_nMax)));
        else
            text.Format(LoadNotifyString(IDS_NOTIFY_DOWNLOAD_SIZE_UNKNOWN), static_cast<LPCTSTR>(KiloBytes(m_nProgress)));
        SetDlgItemTextW(m_hWnd, IDC_NOTIFY_DOWNLOAD_SIZE, text);
    }
    void Pump()
    {
        MSG msg;
        // Takes messages for the whole thread, not just this dialog, because the download occupies
        // the thread the other windows need for painting. IsDialogMessageW goes first so that Tab
        // and Esc work; Esc arrives as IDCANCEL.
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (m_hWnd == NULL || !IsDialogMessageW(m_hWnd, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (m_hWnd != NULL && GetWindowLongPtrW(m_hWnd, DWLP_USER) == 1)
            m_bCancelled = true;
    }
    HWND m_hWnd;
};

// A missing file gives 0, the same as an empty one. The halves are joined in 64 bits: high 1 and
// low 5 make 4294967301.
ULONGLONG FileSize(LPCTSTR lpszPath)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(lpszPath, GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

int CommonUpdateChecker(CWnd* pMainWnd, int* pSilence, LPCTSTR lpszFound)
{
    LPCDLGTEMPLATE pTemplate = NotifyTemplate(IDD_NOTIFY_UPDATE);
    const int nSilence = pSilence != NULL ? *pSilence : 0;
    if (pTemplate == NULL) {
        // Without the library the question still reaches the user (the box cannot be offered).
        CString text;
        text.Format(L"A new version of %s is available. Do you want to install it now?", static_cast<LPCTSTR>(ProductName()));
        return VyxMessageBox(pMainWnd != NULL ? pMainWnd->GetSafeHwnd() : NULL, text, ProductName(), MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
    }
    CUpdateDlg dlg(pMainWnd, nSilence, lpszFound);
    dlg.InitModalIndirect(pTemplate, pMainWnd);
    const INT_PTR nAnswer = dlg.DoModal();
    if (pSilence != NULL)
        *pSilence = dlg.m_nSilence;
    // Declining, closing the window and a dialog that could not be created (DoModal gives -1) all
    // count as no.
    return nAnswer == IDOK ? 1 : 0;
}

// Callers have to look at both results: 0 with *pCutOff 0 means the file is in place, 0 with
// *pCutOff 1 means the transfer was cancelled or incomplete and the target was deleted, and 2
// means it was refused or failed.
int CommonUpdateDownload(CWnd* pParent, int* pCutOff, LPCTSTR lpszSource, LPCTSTR lpszTarget)
{
    if (pCutOff != NULL)
        *pCutOff = 0;
    if (lpszSource == NULL || lpszTarget == NULL || *lpszTarget == 0)
        return 2;
    // Tested before the delete below, so a refused source leaves an existing target untouched.
    if (!HasPrefix(lpszSource, L"http://") && !HasPrefix(lpszSource, L"https://") && !HasPrefix(lpszSource, L"file:"))
        return 2;
    DeleteFileW(lpszTarget);  // an older download never passes for this one
    HWND hOwner = pParent != NULL ? pParent->GetSafeHwnd() : NULL;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    // Without a window the download still runs, but nothing is drawn and it cannot be cancelled,
    // as the cancel mark lives in the window.
    HWND hWnd = NotifyResources() != NULL ? CreateDialogParamW(NotifyResources(), MAKEINTRESOURCEW(IDD_NOTIFY_DOWNLOAD), hOwner, DownloadProc, 0) : NULL;
    if (hWnd != NULL) {
        SetDlgItemTextW(hWnd, IDC_NOTIFY_DOWNLOAD_TEXT, lpszSource);
        ShowWindow(hWnd, SW_SHOW);
        UpdateWindow(hWnd);
    }
    CDownloadCallback callback(hWnd);
    const HRESULT hr = URLDownloadToFileW(NULL, lpszSource, lpszTarget, 0, &callback);
    if (hWnd != NULL)
        DestroyWindow(hWnd);
    const bool bHttp = HasPrefix(lpszSource, L"http");
    const ULONGLONG nSize = FileSize(lpszTarget);
    // A transfer that stopped short of what the server announced, or that the user stopped.
    const bool bShort = callback.m_nMax > 0 && (nSize < callback.m_nMax || callback.m_nProgress < callback.m_nMax);
    // With 1000 bytes announced, 600 on disk and status 200, the file counts as cut off. The same
    // sizes with status 404 go on to the failure branch, as does a failed call that reported no
    // progress.
    if (callback.m_bCancelled || (bShort && (SUCCEEDED(hr) || callback.m_nProgress > 0) && callback.m_dwHttpStatus < 400)) {
        DeleteFileW(lpszTarget);
        if (pCutOff != NULL)
            *pCutOff = 1;
        return 0;
    }
    if (FAILED(hr) || (bHttp && callback.m_dwHttpStatus >= 400) || GetFileAttributesW(lpszTarget) == INVALID_FILE_ATTRIBUTES) {
        DeleteFileW(lpszTarget);
        return 2;
    }
    return 0;
}
