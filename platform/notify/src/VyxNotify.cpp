// The common notification handler with its wait window, and the about box.
#include "VyxNotify.h"
#include "VyxNotifyIds.h"
#include "NotifyResources.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <commctrl.h>
#include <string>

namespace {

// Posted to the wait window: wParam a new std::wstring* message (NULL: none), lParam 1 to hide
// the Hide button.
const UINT WM_NOTIFY_WAIT_UPDATE = WM_APP + 1;
// Posted instead of destroying the window directly, because only the thread that created a window
// may destroy it, and here that is the one running WaitThread.
const UINT WM_NOTIFY_WAIT_CLOSE = WM_APP + 2;

// Created on first use, which the language makes thread-safe for a local static, and never
// deleted. ShowWait and CloseWaitLocked release it midway with a single LeaveCriticalSection, so
// their callers must hold it exactly once; a nested hold would keep WaitThread locked out.
CRITICAL_SECTION* Lock()
{
    static CRITICAL_SECTION cs;
    static bool init = [] {
        InitializeCriticalSection(&cs);
        return true;
    }();
    (void)init;
    return &cs;
}

// Read and changed under Lock(). With hWnd set, messages can be posted to the window; hThread
// without hWnd means the window has gone or never came up, while the thread handle still has to be
// closed.
struct WaitState
{
    HANDLE hThread = NULL;
    HWND hWnd = NULL;
    HMODULE hResources = NULL;
};
WaitState g_wait;

// Lives on the stack of ShowWait, so WaitThread uses it only before signalling hReady.
struct WaitStart
{
    HWND hWndCenter;
    std::wstring text;
    bool bHideButton;
    HANDLE hReady;
};

INT_PTR CALLBACK WaitProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SendDlgItemMessageW(hWnd, IDC_NOTIFY_WAIT_PROGRESS, PBM_SETMARQUEE, TRUE, 50);
        return TRUE;
    case WM_NOTIFY_WAIT_UPDATE: {
        // ShowWait allocated this string and the handler now owns it, so it is freed once shown.
        // With NULL the previous text stays.
        std::wstring* pText = reinterpret_cast<std::wstring*>(wParam);
        if (pText != NULL) {
            SetDlgItemTextW(hWnd, IDC_NOTIFY_WAIT_TEXT, pText->c_str());
            delete pText;
        }
        if (lParam == 1)
            ShowWindow(GetDlgItem(hWnd, IDC_NOTIFY_WAIT_HIDE), SW_HIDE);
        return TRUE;
    }
    case WM_NOTIFY_WAIT_CLOSE:
        // Leads to WM_DESTROY, whose quit message ends the loop in WaitThread.
        DestroyWindow(hWnd);
        return TRUE;
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL. A hidden window keeps its handle, so later
        // texts still reach it but do not bring it back into view.
        if (LOWORD(wParam) == IDC_NOTIFY_WAIT_HIDE || LOWORD(wParam) == IDCANCEL) {
            // The user hides the window; the work goes on and 352 closes it.
            ShowWindow(hWnd, SW_HIDE);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    default:
        break;
    }
    return FALSE;
}

// Prepares the window, publishes its handle under the lock and only then signals the caller, which
// must have released the lock while it waits. Pumping messages on this separate thread keeps the
// window alive while the program's own thread is busy.
DWORD WINAPI WaitThread(LPVOID pParam)
{
    WaitStart* pStart = static_cast<WaitStart*>(pParam);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    HWND hWnd = NotifyResources() != NULL ? CreateDialogParamW(NotifyResources(), MAKEINTRESOURCEW(IDD_NOTIFY_WAIT), NULL, WaitProc, 0) : NULL;
    if (hWnd != NULL) {
        if (!pStart->text.empty())
            SetDlgItemTextW(hWnd, IDC_NOTIFY_WAIT_TEXT, pStart->text.c_str());
        if (pStart->bHideButton)
            ShowWindow(GetDlgItem(hWnd, IDC_NOTIFY_WAIT_HIDE), SW_HIDE);
        if (pStart->hWndCenter != NULL && IsWindow(pStart->hWndCenter) && IsWindowVisible(pStart->hWndCenter)) {
            RECT rcOwner, rc;
            GetWindowRect(pStart->hWndCenter, &rcOwner);
            GetWindowRect(hWnd, &rc);
            // Centres over the owner: with the owner from 100 to 900 and a window 300 wide, x is
            // 100 + (800 - 300) / 2 = 350.
            const int x = rcOwner.left + ((rcOwner.right - rcOwner.left) - (rc.right - rc.left)) / 2;
            const int y = rcOwner.top + ((rcOwner.bottom - rcOwner.top) - (rc.bottom - rc.top)) / 2;
            SetWindowPos(hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Shown without activation, so the keyboard focus stays where the user was working.
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    }
    EnterCriticalSection(Lock());
    g_wait.hWnd = hWnd;
    LeaveCriticalSection(Lock());
    SetEvent(pStart->hReady);  // pStart belongs to the caller, which stops waiting now
    // The published handle is NULL here, and the finished thread's handle waits in g_wait for the
    // next ShowWait or CloseWaitLocked to close it.
    if (hWnd == NULL)
        return 1;
    MSG msg;
    // Ends on WM_QUIT (0) and also on an error (-1), which a plain non-zero test would turn into
    // an endless loop.
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (!IsDialogMessageW(hWnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EnterCriticalSection(Lock());
    // Clears only its own entry; the field may by now be empty or hold a later window.
    if (g_wait.hWnd == hWnd)
        g_wait.hWnd = NULL;
    LeaveCriticalSection(Lock());
    return 0;
}

// The third text of a wait notification is a switch, not something to show: this one word, in any
// case, removes the Hide button.
bool IsHideButtonText(const wchar_t* pText)
{
    return pText != NULL && _wcsicmp(pText, L"hide-btn") == 0;
}

// Opens the window (when it is not open) or updates it; called under the lock.
void ShowWait(HWND hWndCenter, const wchar_t* pText, bool bHideButton)
{
    if (g_wait.hWnd != NULL && IsWindow(g_wait.hWnd)) {
        // The text is copied because the message is handled later on another thread, when the
        // caller's buffer may be gone. An empty text is sent as NULL.
        PostMessageW(g_wait.hWnd, WM_NOTIFY_WAIT_UPDATE, reinterpret_cast<WPARAM>(pText && *pText ? new std::wstring(pText) : NULL), bHideButton ? 1 : 0);
        return;
    }
    if (g_wait.hThread != NULL) {
        // A thread whose window has gone: let it finish first.
        LeaveCriticalSection(Lock());
        // The lock has to be free during this wait, since the ending thread takes it to clear
        // hWnd.
        WaitForSingleObject(g_wait.hThread, 5000);
        EnterCriticalSection(Lock());
        CloseHandle(g_wait.hThread);
        g_wait.hThread = NULL;
    }
    WaitStart start = {hWndCenter, pText ? pText : L"", bHideButton, CreateEventW(NULL, TRUE, FALSE, NULL)};
    g_wait.hThread = CreateThread(NULL, 0, WaitThread, &start, 0, NULL);
    if (g_wait.hThread != NULL) {
        // WaitThread needs the lock to publish its window before it sets the event; holding it
        // here would stall both threads until the timeout.
        LeaveCriticalSection(Lock());
        WaitForSingleObject(start.hReady, 10000);
        EnterCriticalSection(Lock());
    }
    CloseHandle(start.hReady);
}

void CloseWaitLocked()
{
    if (g_wait.hWnd != NULL)
        PostMessageW(g_wait.hWnd, WM_NOTIFY_WAIT_CLOSE, 0, 0);
    // Taken out of the shared state before the lock is released, so another caller cannot wait on
    // or close the same handle.
    HANDLE hThread = g_wait.hThread;
    g_wait.hThread = NULL;
    if (hThread != NULL) {
        LeaveCriticalSection(Lock());
        WaitForSingleObject(hThread, 5000);
        CloseHandle(hThread);
        EnterCriticalSection(Lock());
    }
    g_wait.hWnd = NULL;
}

// Missing texts are logged as empty, and so is one that does not fit its 2048 bytes in UTF-8,
// because the conversion then empties the buffer. The texts are passed as arguments, so a percent
// sign in them is harmless.
void Trace(int nCode, const wchar_t* p1, const wchar_t* p2, const wchar_t* p3)
{
    char t1[2048], t2[2048], t3[2048];
    SvcUnicodeToUtf8(t1, sizeof(t1), p1 ? p1 : L"");
    SvcUnicodeToUtf8(t2, sizeof(t2), p2 ? p2 : L"");
    SvcUnicodeToUtf8(t3, sizeof(t3), p3 ? p3 : L"");
    SvcLogMessage(8, "CommonNotifyProc %08lx [%s] [%s] [%s]", static_cast<unsigned long>(nCode), t1, t2, t3);
}

} // namespace

HMODULE NotifyResources()
{
    // Loaded once for the process, as data; kept until the process ends.
    static HMODULE hModule = LoadLanguageLibrary(L"VyxNotifyRes");
    // A library that was not found stays NULL for the rest of the run, as the load is not tried
    // again; callers have to cope with that.
    return hModule;
}

CString LoadNotifyString(UINT id)
{
    // Holds 511 characters and the NUL; LoadStringW cuts a longer text to fit.
    wchar_t buffer[512] = L"";
    HMODULE hModule = NotifyResources();
    if (hModule == NULL || LoadStringW(hModule, id, buffer, 512) <= 0)
        return CString();
    return buffer;
}

// The pointer leads into the loaded module and must not be freed. It stays valid because the
// library is never unloaded.
LPCDLGTEMPLATE NotifyTemplate(UINT id)
{
    HMODULE hModule = NotifyResources();
    HRSRC hResource = hModule != NULL ? FindResourceW(hModule, MAKEINTRESOURCEW(id), RT_DIALOG) : NULL;
    HGLOBAL hTemplate = hResource != NULL ? LoadResource(hModule, hResource) : NULL;
    return hTemplate != NULL ? static_cast<LPCDLGTEMPLATE>(LockResource(hTemplate)) : NULL;
}

// Answers "not handled" for every code, even those it acts on. Begin and text do the same work, so
// a text that comes without a begin opens the window too.
long CommonNotifyProc(CControl*, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3, CWnd* pMainWnd)
{
    HWND hWndMain = NULL;
    if (pMainWnd != NULL)
        hWndMain = pMainWnd->GetSafeHwnd();
    // Only the low 16 bits choose the case: 0x00020007 is treated as 7. The trace gets the full
    // code.
    switch (nCode & 0xFFFF) {
    case VYX_NOTIFY_WAIT_BEGIN:
        EnterCriticalSection(Lock());
        ShowWait(hWndMain, pText1, IsHideButtonText(pText3));
        LeaveCriticalSection(Lock());
        break;
    case VYX_NOTIFY_WAIT_TEXT:
        EnterCriticalSection(Lock());
        ShowWait(hWndMain, pText1, IsHideButtonText(pText3));
        LeaveCriticalSection(Lock());
        break;
    case VYX_NOTIFY_WAIT_END:
        EnterCriticalSection(Lock());
        CloseWaitLocked();
        LeaveCriticalSection(Lock());
        break;
    default:
        Trace(nCode, pText1, pText2, pText3);
        break;
    }
    return VYX_NOTIFY_NOT_HANDLED;
}

// The handle is a snapshot: it belongs to another thread and may be destroyed right after the lock
// is released. It is also returned while the user has the window hidden.
HWND GetCommonWaitWindow()
{
    EnterCriticalSection(Lock());
    HWND hWnd = g_wait.hWnd;
    LeaveCriticalSection(Lock());
    return hWnd;
}

// Does what the wait-end code does, for callers without a notification to send; it can block for
// up to five seconds while the thread ends.
void CloseCommonWaitWindow()
{
    EnterCriticalSection(Lock());
    CloseWaitLocked();
    LeaveCriticalSection(Lock());
}

// ---------------------------------------------------------------------------------------------
// About box

namespace {

// Keeps its own copy of the product data. Like the update dialog it has no template until
// InitModalIndirect is called.
class CAboutDlg : public CDialog
{
public:
    explicit CAboutDlg(const JBR_OEM_INFO& oem, CWnd* pParent) : CDialog(), m_oem(oem) { m_pParentWnd = pParent; }

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        CString caption;
        caption.Format(LoadNotifyString(IDS_NOTIFY_ABOUT_CAPTION), m_oem.oemProductName);
        SetWindowText(caption);
        SetDlgItemText(IDC_NOTIFY_ABOUT_PRODUCT, m_oem.oemProductName);
        CString text;
        text.Format(LoadNotifyString(IDS_NOTIFY_ABOUT_VERSION), static_cast<unsigned>(m_oem.oemMajorVersion.value), static_cast<unsigned>(m_oem.oemMinorVersion.value));
        SetDlgItemText(IDC_NOTIFY_ABOUT_VERSION, text);
        text.Format(LoadNotifyString(IDS_NOTIFY_ABOUT_BUILD), static_cast<unsigned>(m_oem.oemBuildNumber.value));
        SetDlgItemText(IDC_NOTIFY_ABOUT_BUILD, text);
        SetDlgItemText(IDC_NOTIFY_ABOUT_COPYRIGHT, m_oem.oemCopyrightInfo);
        SetDlgItemText(IDC_NOTIFY_ABOUT_SUPPORT, m_oem.oemSupportInfo);
        // AfxGetInstanceHandle relies on an MFC application object, hence the test first. Without
        // one, or without that icon, the system's information icon is shown.
        HICON hIcon = AfxGetApp() != NULL ? ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(128)) : NULL;
        if (hIcon == NULL)
            hIcon = ::LoadIconW(NULL, IDI_INFORMATION);
        SendDlgItemMessage(IDC_NOTIFY_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0);
        return TRUE;
    }

private:
    JBR_OEM_INFO m_oem;
};

} // namespace

void CommonAboutBox(CControl* pControl, CWnd* pParent)
{
    JBR_OEM_INFO oem;
    memset(&oem, 0, sizeof(oem));
    // The control's own data comes first; without a control, or when it answers non-zero, the
    // general product data fills the structure instead.
    if (pControl == NULL || pControl->JbrGetOEMInfo(&oem) != 0)
        GetOEMDataTCHAR(&oem);
    LPCDLGTEMPLATE pTemplate = NotifyTemplate(IDD_NOTIFY_ABOUT);
    if (pTemplate == NULL) {
        // Without the library the texts still reach the user.
        CString text;
        text.Format(L"%s\nVersion %u.%u\nBuild %u\n%s", oem.oemProductName, static_cast<unsigned>(oem.oemMajorVersion.value),
                    static_cast<unsigned>(oem.oemMinorVersion.value), static_cast<unsigned>(oem.oemBuildNumber.value), oem.oemCopyrightInfo);
        VyxMessageBox(pParent != NULL ? pParent->GetSafeHwnd() : NULL, text, oem.oemProductName, MB_OK | MB_ICONINFORMATION);
        return;
    }
    CAboutDlg dlg(oem, pParent);
    dlg.InitModalIndirect(pTemplate, pParent);
    dlg.DoModal();
}
