// The application and thread objects, the process-wide Afx functions, message boxes, the
// application profile, the recent-file list and the command line.
#include "afximpl.h"
#include <process.h>
#include <stdlib.h>
#include <wchar.h>

using namespace vyx_mfc_detail;

namespace {

// One record for the process. The first CWinApp constructor fills pApp, AfxWinInit fills hInstance
// and AfxSetResourceHandle fills hResource. A NULL handle is a valid state: resources fall back to
// the instance, and the instance to the module of the executable.
struct ModuleState
{
    CWinApp* pApp = NULL;
    HINSTANCE hInstance = NULL;
    HINSTANCE hResource = NULL;
};

// The state is a local static so that it exists on first use. A global CWinApp in another source
// file may be constructed before this file's globals, and its constructor already writes here.
ModuleState& Module()
{
    static ModuleState state;
    return state;
}

// NULL means that the real MessageBoxW is used.
VYX_MESSAGEBOX_HOOK g_pfnMessageBoxHook = NULL;

// The copy comes from malloc through _wcsdup and must be released with free, which FreeString
// does. Whoever replaces one of the application's name strings has to allocate it the same way.
wchar_t* DupString(LPCWSTR psz)
{
    return psz ? _wcsdup(psz) : NULL;
}

// Resets the pointer as well, so a second call on the same member does nothing.
void FreeString(LPCTSTR& psz)
{
    free(const_cast<LPTSTR>(psz));
    psz = NULL;
}

CString ModuleFileName()
{
    // Starts out empty, so a failed GetModuleFileNameW gives an empty string.
    WCHAR path[MAX_PATH * 2] = L"";
    ::GetModuleFileNameW(NULL, path, _countof(path));
    return path;
}

// Without a backslash ReverseFind returns -1, so Mid starts at 0 and takes the whole text. For
// "C:\x\app.exe" the last backslash is at 4, Mid(5) gives "app.exe", and the dot at 3 leaves
// "app". A dot in first place is part of the name and is not cut.
CString BaseName(const CString& path)
{
    CString name = path.Mid(path.ReverseFind(L'\\') + 1);
    int dot = name.ReverseFind(L'.');
    if (dot > 0)
        name = name.Left(dot);
    return name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Process-wide state

CWinApp* AFXAPI AfxGetApp()
{
    return Module().pApp;
}

// Before AfxWinInit has run there is no stored instance, and the executable's module handle is
// used.
HINSTANCE AFXAPI AfxGetInstanceHandle()
{
    return Module().hInstance ? Module().hInstance : ::GetModuleHandleW(NULL);
}

HINSTANCE AFXAPI AfxGetResourceHandle()
{
    return Module().hResource ? Module().hResource : AfxGetInstanceHandle();
}

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource)
{
    Module().hResource = hInstResource;
}

// The caller gets a pointer it does not own, either into the application object or into the static
// below. The static is needed because the pointer has to outlive this call.
LPCTSTR AFXAPI AfxGetAppName()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_pszAppName != NULL)
        return pApp->m_pszAppName;
    static CString name;
    if (name.IsEmpty())
        name = BaseName(ModuleFileName());
    return name;
}

// Looks in the resource module first and then in the program, so a language library need not
// contain every resource. If neither has it, the resource handle is returned and the caller's own
// load reports the failure.
HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType)
{
    HINSTANCE hResource = AfxGetResourceHandle();
    if (::FindResourceW(hResource, lpszName, lpszType) != NULL)
        return hResource;
    HINSTANCE hInstance = AfxGetInstanceHandle();
    if (hInstance != hResource && ::FindResourceW(hInstance, lpszName, lpszType) != NULL)
        return hInstance;
    return hResource;
}

// String lookups of CString::LoadString(UINT) come through here, so the choice of module is made
// for each ID. With size 0 LoadStringW only yields a pointer and a length, which tells whether the
// string exists without copying it. An empty entry has length 0 and counts as missing.
HINSTANCE AFXAPI AfxFindStringResourceHandle(UINT nID)
{
    LPCWSTR p = NULL;
    HINSTANCE hResource = AfxGetResourceHandle();
    if (::LoadStringW(hResource, nID, reinterpret_cast<LPWSTR>(&p), 0) > 0)
        return hResource;
    HINSTANCE hInstance = AfxGetInstanceHandle();
    if (hInstance != hResource && ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&p), 0) > 0)
        return hInstance;
    return hResource;
}

CWinThread* AFXAPI AfxGetThread()
{
    ThreadState& ts = GetThreadState();
    if (ts.pCurrentThread != NULL)
        return ts.pCurrentThread;
    // ThreadEntry records the threads started through CWinThread. The application's thread does
    // not pass through it and is recognised by the ID that the CWinApp constructor stored. A
    // thread that is neither gets NULL.
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->m_nThreadID == ::GetCurrentThreadId())
        return pApp;
    return NULL;
}

CWnd* AFXAPI AfxGetMainWnd()
{
    CWinThread* pThread = AfxGetThread();
    return pThread != NULL ? pThread->GetMainWnd() : NULL;
}

BOOL AFXAPI AfxPumpMessage()
{
    if (CWinThread* pThread = AfxGetThread())
        return pThread->PumpMessage();
    // A thread with no CWinThread object still gets a message loop step, with the message kept in
    // its own thread state. As in CWinThread::PumpMessage, FALSE means that WM_QUIT was read.
    ThreadState& ts = GetThreadState();
    if (!::GetMessageW(&ts.msgCur, NULL, 0, 0))
        return FALSE;
    if (ts.msgCur.message != WM_KICKIDLE && !CWnd::WalkPreTranslateTree(NULL, &ts.msgCur)) {
        ::TranslateMessage(&ts.msgCur);
        ::DispatchMessageW(&ts.msgCur);
    }
    return TRUE;
}

void AFXAPI AfxPostQuitMessage(int nExitCode)
{
    ::PostQuitMessage(nExitCode);
}

// iSubString counts from 0. For "a;b;c", index 1 and ';', one separator is skipped, the field ends
// 1 character later and the result is "b". An empty field is found and returns TRUE, while an
// index past the last field returns FALSE with rString empty.
BOOL AFXAPI AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, TCHAR chSep)
{
    // Cleared before the source is read, so lpszFullString must not point into rString.
    rString.Empty();
    if (lpszFullString == NULL)
        return FALSE;
    while (iSubString--) {
        lpszFullString = wcschr(lpszFullString, chSep);
        if (lpszFullString == NULL)
            return FALSE;
        lpszFullString++;
    }
    LPCTSTR lpchEnd = wcschr(lpszFullString, chSep);
    int nLen = lpchEnd == NULL ? static_cast<int>(wcslen(lpszFullString)) : static_cast<int>(lpchEnd - lpszFullString);
    rString = CString(lpszFullString, nLen);
    return TRUE;
}

// The template is loaded into rString itself, so lpsz1 must not point into that string. A NULL
// argument makes the marker disappear.
void AFXAPI AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1)
{
    rString.LoadString(nIDS);
    rString.Replace(L"%1", lpsz1 ? lpsz1 : L"");
}

void AFXAPI AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2)
{
    rString.LoadString(nIDS);
    rString.Replace(L"%1", lpsz1 ? lpsz1 : L"");
    rString.Replace(L"%2", lpsz2 ? lpsz2 : L"");
}

// ---------------------------------------------------------------------------------------------
// Message boxes

VYX_MESSAGEBOX_HOOK AFXAPI VyxSetMessageBoxHook(VYX_MESSAGEBOX_HOOK pfnHook)
{
    // The previous hook goes back to the caller, who can restore it later or pass calls on to it.
    VYX_MESSAGEBOX_HOOK pfnOld = g_pfnMessageBoxHook;
    g_pfnMessageBoxHook = pfnHook;
    return pfnOld;
}

// The one place here that opens a box. When a hook is set, its return value takes the place of the
// button the user would have pressed.
int AFXAPI VyxMessageBox(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    if (VYX_MESSAGEBOX_HOOK pfnHook = g_pfnMessageBoxHook)
        return pfnHook(hWndOwner, lpszText, lpszCaption, nType);
    return ::MessageBoxW(hWndOwner, lpszText, lpszCaption, nType);
}

namespace {

// Finds an owner window, adds a default icon, shows the box and undoes the disabling of the top
// window. Both AfxMessageBox with no application and CWinApp::DoMessageBox end here.
int ShowAppMessageBox(LPCTSTR lpszPrompt, UINT nType)
{
    HWND hWndTop = NULL;
    HWND hWnd = GetSafeOwnerHandle(NULL, &hWndTop);
    // An icon chosen by the caller is kept. Otherwise the buttons decide: MB_YESNO is 0x04 and
    // becomes 0x24 with MB_ICONQUESTION. Button sets not listed stay without an icon.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case MB_OKCANCEL:
            nType |= MB_ICONEXCLAMATION;
            break;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            nType |= MB_ICONQUESTION;
            break;
        default:
            break;
        }
    }
    int nResult = VyxMessageBox(hWnd, lpszPrompt, AfxGetAppName(), nType);
    // hWndTop is filled in by GetSafeOwnerHandle. Without this call that window would stay
    // disabled after the box has closed.
    if (hWndTop != NULL)
        ::EnableWindow(hWndTop, TRUE);
    return nResult;
}

} // namespace

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp)
{
    if (CWinApp* pApp = AfxGetApp())
        return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return ShowAppMessageBox(lpszText, nType);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    text.LoadString(nIDPrompt);
    // The value -1 stands for no help ID given, and the prompt's own ID is used for it.
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return AfxMessageBox(text, nType, nIDHelp);
}

// Constructor and destructor form a pair around a slow operation. With an application they only
// change its count, so nested objects keep the wait cursor until the outermost one goes. Without
// one the cursor is set directly and nothing is counted.
CWaitCursor::CWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
    else
        ::SetCursor(::LoadCursorW(NULL, IDC_WAIT));
}

CWaitCursor::~CWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
    else
        ::SetCursor(::LoadCursorW(NULL, IDC_ARROW));
}

// Passing 0 keeps the count and sets the wait cursor again, which is needed after something like a
// message box has changed it.
void CWaitCursor::Restore()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(0);
    else
        ::SetCursor(::LoadCursorW(NULL, IDC_WAIT));
}

// ---------------------------------------------------------------------------------------------
// CWinThread

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread()
    : m_pMainWnd(NULL), m_pActiveWnd(NULL), m_bAutoDelete(TRUE), m_hThread(NULL), m_nThreadID(0), m_msgCur(),
      m_pfnThreadProc(NULL), m_pThreadParams(NULL)
{
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    // The application's handle is a pseudo handle that must not be closed. For other threads the
    // object owns the handle from _beginthreadex, so a caller who still needs it after the object
    // is gone must duplicate it first.
    if (m_hThread != NULL && this != static_cast<CWinThread*>(AfxGetApp()))
        ::CloseHandle(m_hThread);
    ThreadState& ts = GetThreadState();
    // Keeps AfxGetThread from returning a destroyed object on this thread.
    if (ts.pCurrentThread == this)
        ts.pCurrentThread = NULL;
}

namespace {

// Runs on the new thread. A worker has a procedure and its result is the exit code. An interface
// thread goes through InitInstance and Run, and if InitInstance fails, straight to ExitInstance;
// after a successful start Run calls ExitInstance itself.
unsigned __stdcall ThreadEntry(void* pParam)
{
    CWinThread* pThread = static_cast<CWinThread*>(pParam);
    ThreadState& ts = GetThreadState();
    ts.pCurrentThread = pThread;
    UINT nResult;
    if (pThread->m_pfnThreadProc != NULL)
        nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    else if (!pThread->InitInstance())
        nResult = static_cast<UINT>(pThread->ExitInstance());
    else
        nResult = static_cast<UINT>(pThread->Run());
    ts.pCurrentThread = NULL;
    // May free the object, so the result was taken beforehand and pThread is not used after this.
    pThread->Delete();
    ts.DeleteTemps();
    return nResult;
}

} // namespace

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    unsigned nThreadID = 0;
    // The thread is created suspended in any case. Otherwise it could run, finish and delete this
    // object before the handle and the ID were stored in it.
    m_hThread = reinterpret_cast<HANDLE>(_beginthreadex(lpSecurityAttrs, nStackSize, ThreadEntry, this,
                                                        dwCreateFlags | CREATE_SUSPENDED, &nThreadID));
    if (m_hThread == NULL)
        return FALSE;
    m_nThreadID = nThreadID;
    // Once the thread runs, an auto-deleting object may be gone at any moment, so no member is
    // used after ResumeThread. A caller who asked for CREATE_SUSPENDED has to resume the thread
    // himself.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

// Does nothing for objects with m_bAutoDelete off, such as the application. Callers must treat the
// object as gone after this call.
void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

int CWinThread::ExitInstance()
{
    // Run comes here when WM_QUIT was the last message read, and its wParam is the code given to
    // PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pActiveWnd != NULL ? m_pActiveWnd : m_pMainWnd;
}

// Decides whether the message just handled should start idle work over. A mouse move to (10, 10)
// returns TRUE and is remembered, and the same message at the same place returns FALSE. Without
// this, repeated moves of a resting mouse would keep updating the interface.
BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    static POINT ptLast = {-1, -1};
    static UINT nMsgLast = 0;
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // The same position again (a repeated message) does not start idle time over.
        POINT pt = pMsg->pt;
        if (pMsg->message == nMsgLast && pt.x == ptLast.x && pt.y == ptLast.y)
            return FALSE;
        ptLast = pt;
        nMsgLast = pMsg->message;
        return TRUE;
    }
    // WM_PAINT and message 0x0118 do not start idle time over either.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

// Idle work comes in two steps. Count 0 refreshes the command states and returns TRUE to be called
// again; count 1 frees the temporary window objects and returns FALSE, after which Run waits for
// messages.
BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        CWnd* pMainWnd = m_pMainWnd;
        if (pMainWnd != NULL && pMainWnd->m_hWnd != NULL && pMainWnd->IsWindowVisible()) {
            // SendMessageToDescendants does not include the window itself, so the main window is
            // called first.
            CallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    // A temporary CWnd from FromHandle can disappear here, so its pointer must not be kept from
    // one message to the next.
    if (lCount == 1)
        CWnd::DeleteTempMap();
    return FALSE;
}

// Walks the message maps from the most derived class to the base classes, and the first entry that
// fits wins. TRUE means that a handler ran, whatever it did.
BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : NULL) {
        const AFX_MSGMAP_ENTRY* lpEntry = NULL;
        // Values from 0xC000 up are handed out at run time by RegisterWindowMessage, so they
        // cannot be constants in a map.
        if (pMsg->message >= 0xC000)
            lpEntry = FindMessageEntry(pMap->lpEntries, pMsg->message, 0, 0);
        if (lpEntry == NULL || lpEntry->pnRegMsg == NULL)
            lpEntry = pMsg->message < 0xC000 ? FindMessageEntry(pMap->lpEntries, pMsg->message, 0, 0) : lpEntry;
        if (lpEntry != NULL) {
            AFX_MSGCALL call = {pMsg->message, pMsg->wParam, pMsg->lParam, 0, 0, NULL, 0};
            lpEntry->pfn(this, call);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // A thread timer with a procedure of its own is the procedure's (DispatchMessage calls it);
    // one without goes to the thread's message map (ON_WM_TIMER of the application).
    const bool ownTimer = pMsg->message == WM_TIMER && pMsg->lParam != 0;
    // A message without a window has no window procedure to go to, so the thread's own map is its
    // receiver.
    if (pMsg->hwnd == NULL && !ownTimer && DispatchThreadMessageEx(pMsg))
        return TRUE;
    CWnd* pMainWnd = AfxGetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMainWnd->GetSafeHwnd(), pMsg))
        return TRUE;
    // Reached when no window on the way up from the target took the message. If the target belongs
    // to another top-level window, the main window is still asked, so that its accelerators work
    // there too.
    if (pMainWnd != NULL && pMsg->hwnd != NULL) {
        CWnd* pWnd = CWnd::FromHandle(pMsg->hwnd);
        if (pWnd->GetTopLevelParent() != pMainWnd)
            return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    if (!::GetMessageW(&m_msgCur, NULL, 0, 0))
        return FALSE;
    // WM_KICKIDLE only wakes the loop and is not passed to a window.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

// Alternates between idle work and messages. With an empty queue OnIdle gets 0, then 1, and its
// FALSE clears bIdle; PumpMessage then blocks in GetMessage until something arrives. PM_NOREMOVE
// only looks, so the message is still there for PumpMessage to read.
int CWinThread::Run()
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;) {
        while (bIdle && !::PeekMessageW(&m_msgCur, NULL, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            // m_msgCur still holds the message that PumpMessage has just handled. One that may
            // have changed the interface starts the idle count at 0 again.
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageW(&m_msgCur, NULL, 0, 0, PM_NOREMOVE));
    }
}

// Returns NULL if the thread cannot be created. With m_bAutoDelete on, the returned object can
// already be deleted when the caller looks at it. A caller who wants to use it must pass
// CREATE_SUSPENDED, clear m_bAutoDelete and then resume the thread.
CWinThread* AFXAPI AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                                  DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        pThread->Delete();
        return NULL;
    }
    // Needs the handle from CreateThread and has to come before ResumeThread, so that the thread
    // starts with its priority in place.
    pThread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

CWinThread* AFXAPI AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                  LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    CObject* pObject = pThreadClass->CreateObject();
    // Gives NULL both when no object could be created and when the class is not a CWinThread. The
    // delete below covers both, since deleting NULL does nothing.
    CWinThread* pThread = DYNAMIC_DOWNCAST(CWinThread, pObject);
    if (pThread == NULL) {
        delete pObject;
        return NULL;
    }
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        pThread->Delete();
        return NULL;
    }
    pThread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

// Ends the calling thread from any depth. _endthreadex does not return and does not run
// destructors of locals still on the stack, so the cleanup of ThreadEntry is repeated here first.
// With bDelete FALSE the thread object remains for its owner.
void AFXAPI AfxEndThread(UINT nExitCode, BOOL bDelete)
{
    ThreadState& ts = GetThreadState();
    CWinThread* pThread = ts.pCurrentThread;
    ts.pCurrentThread = NULL;
    if (pThread != NULL && bDelete)
        pThread->Delete();
    ts.DeleteTemps();
    _endthreadex(nExitCode);
}

// ---------------------------------------------------------------------------------------------
// CWinApp

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CWinApp::OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_hInstance(::GetModuleHandleW(NULL)), m_lpCmdLine(NULL), m_nCmdShow(SW_SHOWNORMAL), m_pszAppName(NULL),
      m_pszRegistryKey(NULL), m_pszProfileName(NULL), m_pszExeName(NULL), m_pszHelpFilePath(NULL), m_eHelpType(afxWinHelp),
      m_pRecentFileList(NULL), m_nWaitCursorCount(0), m_hcurWaitCursorRestore(NULL), m_dwPromptContext(0),
      m_dwRestartManagerSupportFlags(0)
{
    // The application object is usually a global, which must not be deleted by Delete.
    m_bAutoDelete = FALSE;
    // This pseudo handle means the calling thread wherever it is used, so on another thread it
    // does not name the application's thread.
    m_hThread = ::GetCurrentThread();
    m_nThreadID = ::GetCurrentThreadId();
    // The first application object constructed becomes the one AfxGetApp returns; a later one does
    // not replace it.
    if (Module().pApp == NULL)
        Module().pApp = this;

    const CString path = ModuleFileName();
    m_pszExeName = DupString(BaseName(path));
    m_pszAppName = DupString(lpszAppName ? lpszAppName : m_pszExeName);
    // The extension is replaced, or added if there is none: "C:\x\app.exe" gives "C:\x\app.INI".
    // SetRegistryKey later replaces this path with a key name.
    CString ini = path.Left(path.ReverseFind(L'.') > 0 ? path.ReverseFind(L'.') : path.GetLength()) + L".INI";
    m_pszProfileName = DupString(ini);
    CString help = path.Left(path.ReverseFind(L'.') > 0 ? path.ReverseFind(L'.') : path.GetLength()) + L".HLP";
    m_pszHelpFilePath = DupString(help);
}

CWinApp::~CWinApp()
{
    // The list is only freed here. Saving it is the work of ExitInstance, which has to run before.
    delete m_pRecentFileList;
    m_pRecentFileList = NULL;
    FreeString(m_pszAppName);
    FreeString(m_pszRegistryKey);
    FreeString(m_pszProfileName);
    FreeString(m_pszExeName);
    FreeString(m_pszHelpFilePath);
    // Leaves the registration alone if it belongs to another application object.
    if (Module().pApp == this)
        Module().pApp = NULL;
    m_hThread = NULL;  // the pseudo handle is not closed
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow)
{
    Module().hInstance = hInstance;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_LINK_CLASS |
                                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The values are also copied into the application object. lpCmdLine is stored as a pointer, so
    // the text must stay valid while the application uses it.
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->m_hInstance = hInstance;
        pApp->m_lpCmdLine = lpCmdLine;
        pApp->m_nCmdShow = nCmdShow;
    }
    return TRUE;
}

// Start-up in order: AfxWinInit, InitApplication, InitInstance, Run. The application object must
// already exist, or -1 is returned. InitInstance returning FALSE is a normal way to end: a window
// already created is destroyed and ExitInstance supplies the exit code.
int AFXAPI AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow)
{
    int nReturnCode = -1;
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL || !AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return nReturnCode;
    if (!pApp->InitApplication())
        return nReturnCode;
    if (!pApp->InitInstance()) {
        if (pApp->m_pMainWnd != NULL)
            pApp->m_pMainWnd->DestroyWindow();
        return pApp->ExitInstance();
    }
    return pApp->Run();
}

// The list exists only if LoadStdProfileSettings was called with a size above 0. An override has
// to call this version, or the recent files are not saved.
int CWinApp::ExitInstance()
{
    if (m_pRecentFileList != NULL)
        SaveStdProfileSettings();
    return static_cast<int>(m_msgCur.wParam);
}

int CWinApp::Run()
{
    // The quit message is posted before the loop starts, so Run leaves through ExitInstance
    // instead of waiting for input that has no window to go to.
    if (m_pMainWnd == NULL)
        AfxPostQuitMessage(0);  // nothing to run for
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    return CWinThread::OnIdle(lCount);
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT)
{
    return ShowAppMessageBox(lpszPrompt, nType);
}

// Counts nested requests: 1 begins, -1 ends and 0 sets the cursor again. Two begins take the count
// to 2, the first end leaves 1 and the wait cursor, and the second reaches 0 and restores the old
// cursor.
void CWinApp::DoWaitCursor(int nCode)
{
    m_nWaitCursorCount += nCode;
    if (m_nWaitCursorCount > 0) {
        HCURSOR hcurPrev = ::SetCursor(::LoadCursorW(NULL, IDC_WAIT));
        // Only the step from 0 to 1 sees the real previous cursor. A nested begin would save the
        // wait cursor itself.
        if (nCode > 0 && m_nWaitCursorCount == 1)
            m_hcurWaitCursorRestore = hcurPrev;
    } else {
        // Ends without a matching begin are absorbed here, so the next begin counts from 0.
        m_nWaitCursorCount = 0;
        ::SetCursor(m_hcurWaitCursorRestore ? m_hcurWaitCursorRestore : ::LoadCursorW(NULL, IDC_ARROW));
    }
}

HCURSOR CWinApp::LoadCursor(LPCTSTR lpszResourceName) const
{
    // A cursor loaded by name is stored as a group resource, so the module search uses
    // RT_GROUP_CURSOR.
    return ::LoadCursorW(AfxFindResourceHandle(lpszResourceName, RT_GROUP_CURSOR), lpszResourceName);
}

HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const
{
    return ::LoadIconW(AfxFindResourceHandle(lpszResourceName, RT_GROUP_ICON), lpszResourceName);
}

// --- profile ---

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    // A non-NULL m_pszRegistryKey is the switch that moves the profile functions from the INI file
    // to the registry. Call this before LoadStdProfileSettings, or the recent files are read from
    // the old place.
    FreeString(m_pszRegistryKey);
    m_pszRegistryKey = DupString(lpszRegistryKey);
    FreeString(m_pszProfileName);
    // The profile name changes its meaning from an INI path to the application's subkey, so
    // settings lie under HKEY_CURRENT_USER\Software, then the registry key, then this name.
    m_pszProfileName = DupString(m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey)
{
    CString key;
    key.LoadString(nIDRegistryKey);
    SetRegistryKey(key);
}

// Opens the application's key and creates missing levels. The caller closes the returned key. A
// failure at any level leaves hAppKey NULL, and the parent keys can be closed because an open
// child does not depend on them.
HKEY CWinApp::GetAppRegistryKey()
{
    if (m_pszRegistryKey == NULL || m_pszProfileName == NULL)
        return NULL;
    HKEY hSoftKey = NULL, hCompanyKey = NULL, hAppKey = NULL;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_WRITE | KEY_READ, &hSoftKey) == ERROR_SUCCESS) {
        DWORD dw;
        if (::RegCreateKeyExW(hSoftKey, m_pszRegistryKey, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, NULL,
                              &hCompanyKey, &dw) == ERROR_SUCCESS) {
            ::RegCreateKeyExW(hCompanyKey, m_pszProfileName, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, NULL,
                              &hAppKey, &dw);
        }
    }
    if (hSoftKey != NULL)
        ::RegCloseKey(hSoftKey);
    if (hCompanyKey != NULL)
        ::RegCloseKey(hCompanyKey);
    return hAppKey;
}

// The caller closes the key. It is created when missing, so even reading a setting can leave an
// empty section behind.
HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection)
{
    HKEY hAppKey = GetAppRegistryKey();
    if (hAppKey == NULL)
        return NULL;
    HKEY hSectionKey = NULL;
    DWORD dw;
    ::RegCreateKeyExW(hAppKey, lpszSection, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ, NULL, &hSectionKey, &dw);
    ::RegCloseKey(hAppKey);
    return hSectionKey;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault)
{
    if (m_pszRegistryKey != NULL) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == NULL)
            return static_cast<UINT>(nDefault);
        DWORD dwValue = 0, dwType = 0, dwCount = sizeof(DWORD);
        LONG lResult = ::RegQueryValueExW(hSecKey, lpszEntry, NULL, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &dwCount);
        ::RegCloseKey(hSecKey);
        // A value of another type or size is treated like a missing one and gives the default.
        if (lResult == ERROR_SUCCESS && dwType == REG_DWORD && dwCount == sizeof(DWORD))
            return dwValue;
        return static_cast<UINT>(nDefault);
    }
    return ::GetPrivateProfileIntW(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue)
{
    if (m_pszRegistryKey != NULL) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == NULL)
            return FALSE;
        DWORD dwValue = static_cast<DWORD>(nValue);
        LONG lResult = ::RegSetValueExW(hSecKey, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue));
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    // Large enough for the longest int: "-2147483648" has 11 characters plus the terminator.
    WCHAR text[16];
    swprintf_s(text, L"%d", nValue);
    return ::WritePrivateProfileStringW(lpszSection, lpszEntry, text, m_pszProfileName);
}

// In the registry only REG_SZ values are accepted, and anything else gives the default. A NULL
// default gives an empty string in both branches.
CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault)
{
    if (m_pszRegistryKey != NULL) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        CString strValue;
        DWORD dwType = 0, dwCount = 0;
        LONG lResult = hSecKey ? ::RegQueryValueExW(hSecKey, lpszEntry, NULL, &dwType, NULL, &dwCount) : ERROR_FILE_NOT_FOUND;
        if (lResult == ERROR_SUCCESS && dwType == REG_SZ) {
            // The first query gave the size in bytes. The extra element keeps a zero at the end if
            // the stored value has none: 10 bytes make 6 elements, of which the query fills at
            // most 5.
            std::vector<WCHAR> buffer(dwCount / sizeof(WCHAR) + 1, L'\0');
            lResult = ::RegQueryValueExW(hSecKey, lpszEntry, NULL, &dwType, reinterpret_cast<LPBYTE>(buffer.data()), &dwCount);
            strValue = buffer.data();
        } else
            lResult = ERROR_FILE_NOT_FOUND;
        if (hSecKey != NULL)
            ::RegCloseKey(hSecKey);
        if (lResult == ERROR_SUCCESS)
            return strValue;
        return lpszDefault;
    }
    // Limits INI entries to 4095 characters and the terminator.
    std::vector<WCHAR> buffer(4096, L'\0');
    ::GetPrivateProfileStringW(lpszSection, lpszEntry, lpszDefault ? lpszDefault : L"", buffer.data(),
                               static_cast<DWORD>(buffer.size()), m_pszProfileName);
    return buffer.data();
}

// NULL has the same meaning in both branches, following WritePrivateProfileStringW: a NULL entry
// deletes the section, and a NULL value deletes the entry. Deleting something that is not in the
// registry counts as success.
BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue)
{
    if (m_pszRegistryKey != NULL) {
        LONG lResult;
        if (lpszEntry == NULL) {
            // RegDeleteKeyW names a subkey of an open key, so the application's key is opened
            // here. GetSectionKey would first create the section that is to be deleted.
            HKEY hAppKey = GetAppRegistryKey();
            if (hAppKey == NULL)
                return FALSE;
            lResult = ::RegDeleteKeyW(hAppKey, lpszSection);
            ::RegCloseKey(hAppKey);
            return lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND;
        }
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == NULL)
            return FALSE;
        // When writing, the byte count includes the terminator, so "abc" is stored as 8 bytes.
        if (lpszValue == NULL)
            lResult = ::RegDeleteValueW(hSecKey, lpszEntry);
        else
            lResult = ::RegSetValueExW(hSecKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                       static_cast<DWORD>((wcslen(lpszValue) + 1) * sizeof(WCHAR)));
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS || (lpszValue == NULL && lResult == ERROR_FILE_NOT_FOUND);
    }
    return ::WritePrivateProfileStringW(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

// On TRUE the caller owns *ppData and releases it with delete[]. On FALSE the pointer is NULL and
// the count 0.
BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE* ppData, UINT* pBytes)
{
    *ppData = NULL;
    *pBytes = 0;
    if (m_pszRegistryKey != NULL) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == NULL)
            return FALSE;
        DWORD dwType = 0, dwCount = 0;
        // Asks for type and size only. A value of length 0 still gets a 1-byte array, so success
        // comes with a non-NULL pointer and a count of 0.
        LONG lResult = ::RegQueryValueExW(hSecKey, lpszEntry, NULL, &dwType, NULL, &dwCount);
        if (lResult == ERROR_SUCCESS && dwType == REG_BINARY) {
            *ppData = new BYTE[dwCount ? dwCount : 1];
            lResult = ::RegQueryValueExW(hSecKey, lpszEntry, NULL, &dwType, *ppData, &dwCount);
            *pBytes = dwCount;
        } else
            lResult = ERROR_FILE_NOT_FOUND;
        ::RegCloseKey(hSecKey);
        if (lResult != ERROR_SUCCESS) {
            delete[] *ppData;
            *ppData = NULL;
            *pBytes = 0;
            return FALSE;
        }
        return TRUE;
    }
    // In an INI file each byte is two letters 'A'..'P': low half first.
    CString text = GetProfileString(lpszSection, lpszEntry, NULL);
    // Two letters make one byte, so an odd length cannot be valid data.
    if (text.IsEmpty() || (text.GetLength() % 2) != 0)
        return FALSE;
    const UINT nLen = static_cast<UINT>(text.GetLength() / 2);
    *ppData = new BYTE[nLen];
    // Reverses WriteProfileBinary: for "LE", 'E' gives 4, shifted to 0x40, and 'L' gives 11,
    // together 0x4B.
    for (UINT i = 0; i < nLen; i++)
        (*ppData)[i] = static_cast<BYTE>(((text[static_cast<int>(2 * i + 1)] - L'A') << 4) + (text[static_cast<int>(2 * i)] - L'A'));
    *pBytes = nLen;
    return TRUE;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes)
{
    if (m_pszRegistryKey != NULL) {
        HKEY hSecKey = GetSectionKey(lpszSection);
        if (hSecKey == NULL)
            return FALSE;
        LONG lResult = ::RegSetValueExW(hSecKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
        ::RegCloseKey(hSecKey);
        return lResult == ERROR_SUCCESS;
    }
    CString text;
    // The byte 0x4B is written as "LE": the low half 11 becomes 'L' and the high half 4 becomes
    // 'E'. The order must match GetProfileBinary.
    for (UINT i = 0; i < nBytes; i++) {
        text += static_cast<wchar_t>((pData[i] & 0x0F) + L'A');
        text += static_cast<wchar_t>(((pData[i] >> 4) & 0x0F) + L'A');
    }
    return WriteProfileString(lpszSection, lpszEntry, text);
}

// A size of 0 means no recent-file list. A repeated call replaces the list with what is stored in
// the profile, so changes not yet saved are lost.
void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    if (nMaxMRU != 0) {
        delete m_pRecentFileList;
        m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d", static_cast<int>(nMaxMRU));
        m_pRecentFileList->ReadList();
    }
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList != NULL)
        m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_pRecentFileList != NULL)
        m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (m_pRecentFileList == NULL)
        pCmdUI->Enable(FALSE);
    else
        m_pRecentFileList->UpdateMenu(pCmdUI);
}

// FALSE tells the command routing that the command was not handled here. The ID gives the index,
// so ID_FILE_MRU_FILE1 + 2 opens entry 2. A file that cannot be opened is taken off the list.
BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (m_pRecentFileList == NULL)
        return FALSE;
    const int nIndex = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (nIndex < 0 || nIndex >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[nIndex].IsEmpty())
        return FALSE;
    if (OpenDocumentFile((*m_pRecentFileList)[nIndex]) == NULL)
        m_pRecentFileList->Remove(nIndex);
    return TRUE;
}

// Leaves through WM_CLOSE, so the main window can ask about unsaved work and refuse, just as when
// the user closes it.
void CWinApp::OnAppExit()
{
    if (m_pMainWnd != NULL)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

// --- help ---

void CWinApp::EnableHtmlHelp()
{
    SetHelpMode(afxHTMLHelp);
    CString path = m_pszHelpFilePath ? m_pszHelpFilePath : L"";
    int dot = path.ReverseFind(L'.');
    // Only a name ending in .HLP is changed, such as "app.HLP" to "app.chm". A help path with
    // another extension, set by the application, stays.
    if (dot > 0 && path.Mid(dot).CompareNoCase(L".HLP") == 0) {
        path = path.Left(dot) + L".chm";
        FreeString(m_pszHelpFilePath);
        m_pszHelpFilePath = DupString(path);
    }
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    WinHelpInternal(dwData, nCmd);
}

void CWinApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd)
{
    typedef HWND(WINAPI * PFN_HTMLHELPW)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // Loaded on first use and kept for the life of the process. If the library or its function is
    // not there, the call does nothing.
    static HMODULE hHelp = ::LoadLibraryW(L"hhctrl.ocx");
    PFN_HTMLHELPW pfn = hHelp ? reinterpret_cast<PFN_HTMLHELPW>(reinterpret_cast<void*>(::GetProcAddress(hHelp, "HtmlHelpW"))) : NULL;
    if (pfn != NULL)
        pfn(m_pMainWnd->GetSafeHwnd(), m_pszHelpFilePath, nCmd, dwData);
}

void CWinApp::WinHelpInternal(DWORD_PTR dwData, UINT nCmd)
{
    if (m_eHelpType == afxHTMLHelp) {
        // The WinHelp commands in HTML Help terms: contents, index, search, topic.
        UINT nHtmlCmd = 0x000F;  // HH_HELP_CONTEXT
        switch (nCmd) {
        case HELP_CONTENTS:
        case HELP_FINDER:
            nHtmlCmd = 0x0001;  // HH_DISPLAY_TOC
            break;
        case HELP_PARTIALKEY:
            nHtmlCmd = 0x0002;  // HH_DISPLAY_INDEX
            break;
        default:
            break;
        }
        HtmlHelp(dwData, nHtmlCmd);
    } else
        ::WinHelpW(m_pMainWnd->GetSafeHwnd(), m_pszHelpFilePath, nCmd, dwData);
}

// Tries three sources in order: the context of a prompt, the active window through WM_COMMANDHELP,
// where a nonzero answer means it has shown help, and at last the general help finder.
void CWinApp::OnHelp()
{
    if (m_dwPromptContext != 0) {
        WinHelpInternal(m_dwPromptContext);
        return;
    }
    // The active window may answer for its own context.
    CWnd* pMainWnd = AfxGetMainWnd();
    HWND hWndActive = pMainWnd ? ::GetLastActivePopup(pMainWnd->m_hWnd) : NULL;
    if (hWndActive != NULL && ::SendMessageW(hWndActive, WM_COMMANDHELP, 0, 0))
        return;
    WinHelpInternal(0, HELP_FINDER);
}

// HELP_INDEX and HELP_CONTENTS have the same value in the Windows headers, so under HTML Help this
// command shows the contents.
void CWinApp::OnHelpIndex() { WinHelpInternal(0, HELP_INDEX); }
void CWinApp::OnHelpFinder() { WinHelpInternal(0, HELP_FINDER); }
void CWinApp::OnHelpUsing() { WinHelpInternal(0, HELP_HELPONHELP); }
void CWinApp::OnContextHelp() { OnHelp(); }

// --- command line ---

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    int argc = 0;
    // Takes the full command line of the process and not m_lpCmdLine, so argv[0] is the program
    // and the loop starts at 1.
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == NULL)
        return;
    for (int i = 1; i < argc; i++) {
        const TCHAR* pszParam = argv[i];
        BOOL bFlag = FALSE;
        BOOL bLast = (i + 1 == argc);
        // Only one leading character is removed: "/p" becomes the flag "p".
        if (pszParam[0] == L'-' || pszParam[0] == L'/') {
            bFlag = TRUE;
            ++pszParam;
        }
        rCmdInfo.ParseParam(pszParam, bFlag, bLast);
    }
    ::LocalFree(argv);
}

// Carries out what ParseCommandLine found. FALSE tells InitInstance to end the program, either
// because nothing could be opened or because there is nothing more to do.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // A handler for ID_FILE_NEW in the message maps comes first, and OnFileNew is the
        // fallback. Success is judged by whether a main window exists afterwards.
        if (!OnCmdMsg(ID_FILE_NEW, 0, NULL, NULL))
            OnFileNew();
        return m_pMainWnd != NULL;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != NULL;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
        return FALSE;  // nothing to register: the program ends
    default:
        return TRUE;
    }
}

CCommandLineInfo::CCommandLineInfo()
    : m_bShowSplash(TRUE), m_bRunEmbedded(FALSE), m_bRunAutomated(FALSE), m_bRegisterPerUser(FALSE), m_nShellCommand(FileNew)
{
}

// Called once for each argument in order. ParseLast runs each time but acts only on the last one,
// when the flags are known.
void CCommandLineInfo::ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag) {
        CStringA narrow(pszParam);
        ParseParamFlag(narrow.GetString());
    } else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

// Compares whole words without regard to case, so "pt" and "p" cannot be confused. An unknown flag
// is ignored.
void CCommandLineInfo::ParseParamFlag(const char* pszParam)
{
    if (_stricmp(pszParam, "pt") == 0)
        m_nShellCommand = FilePrintTo;
    else if (_stricmp(pszParam, "p") == 0)
        m_nShellCommand = FilePrint;
    else if (_stricmp(pszParam, "Register") == 0 || _stricmp(pszParam, "Regserver") == 0)
        m_nShellCommand = AppRegister;
    else if (_stricmp(pszParam, "RegisterPerUser") == 0 || _stricmp(pszParam, "RegserverPerUser") == 0) {
        m_nShellCommand = AppRegister;
        m_bRegisterPerUser = TRUE;
    } else if (_stricmp(pszParam, "Unregister") == 0 || _stricmp(pszParam, "Unregserver") == 0)
        m_nShellCommand = AppUnregister;
    else if (_stricmp(pszParam, "UnregisterPerUser") == 0 || _stricmp(pszParam, "UnregserverPerUser") == 0) {
        m_nShellCommand = AppUnregister;
        m_bRegisterPerUser = TRUE;
    } else if (_stricmp(pszParam, "dde") == 0)
        m_nShellCommand = FileDDE;
    else if (_stricmp(pszParam, "Embedding") == 0) {
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
    } else if (_stricmp(pszParam, "Automation") == 0) {
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
    } else if (_stricmp(pszParam, "RestartByRestartManager") == 0)
        m_nShellCommand = RestartByRestartManager;
}

// Names are assigned by position, each to the first field still empty. After "/pt" the order is
// file, printer, driver, port, so the flag has to come before the printer name. Names with no
// field left are ignored.
void CCommandLineInfo::ParseParamNotFlag(const TCHAR* pszParam)
{
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
    else if (m_nShellCommand == RestartByRestartManager && m_strRestartIdentifier.IsEmpty())
        m_strRestartIdentifier = pszParam;
}

// A plain file name means opening it, but this is decided only at the end. With "a.txt /p" the
// command is already FilePrint by then and stays so.
void CCommandLineInfo::ParseLast(BOOL bLast)
{
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
}

// ---------------------------------------------------------------------------------------------
// Recent-file list

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_nSize(nSize > 0 ? nSize : 1), m_arrNames(new CString[static_cast<size_t>(nSize > 0 ? nSize : 1)]),
      m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nStart(nStart), m_nMaxDisplayLength(nMaxDispLen)
{
}

CRecentFileList::~CRecentFileList()
{
    delete[] m_arrNames;
}

CString& CRecentFileList::operator[](int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        AfxThrowInvalidArgException();
    return m_arrNames[nIndex];
}

// Moves later entries up by one, so [a, b, c] without entry 0 becomes [b, c, empty]. Used entries
// thus stay together at the front, and UpdateMenu relies on this when it stops at the first empty
// one.
void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSize)
        AfxThrowInvalidArgException();
    for (int i = nIndex; i < m_nSize - 1; i++)
        m_arrNames[i] = m_arrNames[i + 1];
    m_arrNames[m_nSize - 1].Empty();
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (lpszPathName == NULL || lpszPathName[0] == L'\0')
        return;
    WCHAR full[MAX_PATH * 4] = L"";
    // The path is copied before entries move, because lpszPathName may point into this very list.
    // The full form lets a relative and an absolute name of one file match.
    CString path = lpszPathName;
    if (::GetFullPathNameW(lpszPathName, _countof(full), full, NULL) > 0)
        path = full;
    int iMRU;
    // The search ends before the last slot, so an unknown path stops there and pushes the oldest
    // entry out. From [a, b, c], adding b stops at 1 and gives [b, a, c], while adding d stops at
    // 2 and gives [d, a, b].
    for (iMRU = 0; iMRU < m_nSize - 1; iMRU++)
        if (m_arrNames[iMRU].CompareNoCase(path) == 0)
            break;
    for (; iMRU > 0; iMRU--)
        m_arrNames[iMRU] = m_arrNames[iMRU - 1];
    m_arrNames[0] = path;
}

void CRecentFileList::ReadList()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL)
        return;
    for (int i = 0; i < m_nSize; i++) {
        CString entry;
        // Stored names count from 1, so entry 0 is read from "File1" with the format used by
        // CWinApp.
        entry.Format(m_strEntryFormat, i + 1);
        m_arrNames[i] = pApp->GetProfileString(m_strSectionName, entry, L"");
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL)
        return;
    // Deletes the whole section first, since entries of an earlier, longer list would otherwise
    // remain. Nothing else should be stored in this section.
    pApp->WriteProfileString(m_strSectionName, NULL, NULL);
    for (int i = 0; i < m_nSize; i++) {
        if (m_arrNames[i].IsEmpty())
            continue;
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        pApp->WriteProfileString(m_strSectionName, entry, m_arrNames[i]);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCTSTR lpszCurDir, int nCurDir, BOOL) const
{
    if (nIndex < 0 || nIndex >= m_nSize || m_arrNames[nIndex].IsEmpty())
        return FALSE;
    strName = m_arrNames[nIndex];
    // The directory must end in a backslash, as UpdateMenu prepares it: "C:\docs\a.txt" with
    // "C:\docs\" and 8 becomes "a.txt". The name has to be longer than the directory, so the
    // result is not empty.
    if (lpszCurDir != NULL && nCurDir > 0 && strName.GetLength() > nCurDir && _wcsnicmp(strName, lpszCurDir, static_cast<size_t>(nCurDir)) == 0)
        strName = strName.Mid(nCurDir);
    if (m_nMaxDisplayLength > 0 && strName.GetLength() > m_nMaxDisplayLength) {
        // Keep the file name and the drive or share, drop the folders in between.
        const CString file = strName.Mid(strName.ReverseFind(L'\\') + 1);
        // With a limit of 20, "C:\work\projects\report.txt" has nRoot 2 and becomes
        // "C:\...\report.txt". A share path starts with a backslash, which gives nRoot 0 and no
        // root part.
        const int nRoot = strName.Find(L'\\');
        CString shortName = (nRoot > 0 ? strName.Left(nRoot + 1) : CString()) + L"...\\" + file;
        // If the dots save nothing, the file name alone is used. It is not cut, so a long name can
        // still exceed the limit.
        strName = shortName.GetLength() < strName.GetLength() ? shortName : file;
    }
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (pCmdUI->m_pMenu == NULL)
        return;
    // With no files the existing menu item stays as a disabled placeholder.
    if (m_arrNames[0].IsEmpty()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Deletion counts up from m_nID, so it has to come before the insertions, which advance that
    // ID.
    CMenu* pMenu = pCmdUI->m_pMenu;
    // Remove the entries of an earlier update, then insert one item per file.
    for (int i = 0; i < m_nSize; i++)
        pMenu->DeleteMenu(pCmdUI->m_nID + static_cast<UINT>(i), MF_BYCOMMAND);
    WCHAR curDir[MAX_PATH] = L"";
    ::GetCurrentDirectoryW(_countof(curDir), curDir);
    int nCurDir = static_cast<int>(wcslen(curDir));
    if (nCurDir > 0 && curDir[nCurDir - 1] != L'\\')
        wcscat_s(curDir, L"\\"), ++nCurDir;
    int iMRU;
    for (iMRU = 0; iMRU < m_nSize; iMRU++) {
        CString strName;
        if (!GetDisplayName(strName, iMRU, curDir, nCurDir))
            break;
        // A single & in a menu text marks the access key, so one in a file name is doubled to be
        // shown.
        strName.Replace(L"&", L"&&");
        CString item;
        // The access key is the last digit of the number, so with m_nStart 0 the tenth file gets
        // "&0".
        item.Format(L"&%d %s", (iMRU + 1 + static_cast<int>(m_nStart)) % 10, strName.GetString());
        // Position and command ID advance together, so the ID minus ID_FILE_MRU_FILE1 is the list
        // index that OnOpenRecentFile computes.
        pMenu->InsertMenu(pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++, item);
    }
    // Goes back to the last inserted item and updates the item count, so that a caller walking the
    // menu by index continues behind the new items.
    pCmdUI->m_nIndex--;
    pCmdUI->m_nIndexMax = pMenu->GetMenuItemCount();
    pCmdUI->m_bEnableChanged = TRUE;
}
