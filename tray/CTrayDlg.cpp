// The hidden tray dialog: icon from the newest job log, the context menu, the service commands
// through net.exe, the main application, the event-log reports and the messages of the handler.
#include "CTrayDlg.h"
#include "CDlgTimedMessageBox.h"
#include "CEngUIApp.h"
#include "CPopupControl.h"
#include "TrayIds.h"
#include "VyxNotify.h"
#include "System/OSVersionInfo.h"
#include <cstdarg>
#include <string>

namespace {

// The registered messages of the message map (the same ids the application registered).
UINT s_nMsgTerminateApp = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
// These stay plain variables because ON_REGISTERED_MESSAGE stores their addresses in the message
// map. Windows gives the same id for the same string throughout a session, so each string has to
// match the sender's exactly.
UINT s_nMsgStartTrayAnimation = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.StartTrayAnimation");
UINT s_nMsgStopTrayAnimation = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.StopTrayAnimation");
UINT s_nMsgUpdateTrayIcon = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.UpdateTrayIcon");
UINT s_nMsgRelayTray = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.RLXRelayTray");

const DWORD kActivateTimeoutMs = 2000;
// The waits share this count: 240 polls of 25 ms give a stop about 6 seconds, 240 polls of 250 ms
// give a start about 60.
const int kPolls = 240;
const DWORD kStopPollMs = 25;
const DWORD kStartPollMs = 250;
const DWORD kNetExitBudgetMs = 60000;

// TPM_RETURNCMD makes the call return the chosen item's id, or 0 when the menu is dismissed; with
// TPM_NONOTIFY the owner gets no notifications, so ShowMenu's switch carries out the choice.
UINT RealTrackMenu(HMENU hMenu, int x, int y, HWND hOwner)
{
    return static_cast<UINT>(::TrackPopupMenuEx(hMenu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, hOwner, NULL));
}

TrayTrackMenuFunction g_pfnTrackMenu = NULL;

// The elevation verb from Windows Vista on (a version the library does not know counts as new).
LPCWSTR ShellVerb()
{
    // Both results are string literals, so the pointer can stay in m_seiNet.lpVerb for the
    // dialog's whole life.
    try {
        return OSVersionInfo().IsWindowsVistaOrLater() ? L"runas" : L"open";
    } catch (...) {
        return L"runas";
    }
}

// The constructor passes this table's length as a bare 4; adding or removing a frame means
// changing that number too.
const UINT kAnimationFrames[] = {IDI_TRAY_BUSY1, IDI_TRAY_BUSY2, IDI_TRAY_BUSY3, IDI_TRAY_BUSY4};

// The engine object and the OEM record of the application (a test's application, or none).
CControl* AppControl()
{
    // NULL without an application or an engine object: the constructor then falls back to the
    // default names and RefreshIcon to the no-log icon.
    CEngUIApp* pApp = GetTrayApp();
    return pApp != NULL ? pApp->m_pControl : NULL;
}

CString ProgramFolder()
{
    CEngUIApp* pApp = GetTrayApp();
    if (pApp != NULL && pApp->m_szModuleDir[0] != L'\0')
        return pApp->m_szModuleDir;
    wchar_t path[4096] = L"";
    ::GetModuleFileNameW(NULL, path, 4096);
    // The cut drops the last backslash too: C:\App\tray.exe gives C:\App, so callers add the
    // separator themselves.
    CString folder = path;
    return folder.Left(folder.ReverseFind(L'\\'));
}

} // namespace

// Hands back the previous function so that a caller can restore it; NULL brings back the real
// menu.
TrayTrackMenuFunction SetTrayTrackMenuFunction(TrayTrackMenuFunction function)
{
    TrayTrackMenuFunction previous = g_pfnTrackMenu;
    g_pfnTrackMenu = function;
    return previous;
}

BEGIN_MESSAGE_MAP(CTrayDlg, CDialog)
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_MESSAGE(TIN_XTP_TRAYICON, &CTrayDlg::OnTrayNotify)
    ON_REGISTERED_MESSAGE(s_nMsgTerminateApp, &CTrayDlg::OnTerminateApp)
    ON_REGISTERED_MESSAGE(s_nMsgStartTrayAnimation, &CTrayDlg::OnStartTrayAnimation)
    ON_REGISTERED_MESSAGE(s_nMsgStopTrayAnimation, &CTrayDlg::OnStopTrayAnimation)
    ON_REGISTERED_MESSAGE(s_nMsgUpdateTrayIcon, &CTrayDlg::OnUpdateTrayIcon)
    ON_REGISTERED_MESSAGE(s_nMsgRelayTray, &CTrayDlg::OnRelayTray)
    ON_MESSAGE(WM_TRAY_TOAST, &CTrayDlg::OnToast)
    ON_MESSAGE(WM_TRAY_TIMED_BOX, &CTrayDlg::OnTimedBox)
END_MESSAGE_MAP()

CTrayDlg::CTrayDlg(CWnd* pParent)
    : CDialog(IDD_TRAY, pParent), m_bMenuOpen(FALSE), m_pMenu(NULL), m_nIconId(IDI_TRAY_NO_LOG)
{
    m_szServiceName[0] = L'\0';
    // Create sends WM_INITDIALOG before it returns, so OnInitDialog runs here, ahead of the
    // tooltip, the icon and the service name; code added there cannot use them yet.
    Create(IDD_TRAY, pParent);
    if (CWinApp* pApp = AfxGetApp())
        pApp->m_pMainWnd = this;

    JBR_OEM_INFO oem = {};
    CControl* pControl = AppControl();
    if (pControl != NULL && pControl->JbrGetOEMInfo(&oem) == 0 && oem.oemProductName[0] != L'\0')
        m_strTooltip = oem.oemProductName;
    else
        m_strTooltip = kDefaultProductName;
    if (m_trayIcon.Create(m_strTooltip, this, IDI_TRAY_NO_LOG, IDM_TRAY, 0, false))
        m_trayIcon.SetAnimationIcons(kAnimationFrames, 4);

    // Without an OEM prefix the name becomes VyxService. The service manager, net.exe, the event
    // source and the program file in RestartService all use this one name, cut at 63 characters.
    CString prefix = oem.oemProductPrefix[0] != L'\0' ? CString(oem.oemProductPrefix) : CString(L"Vyx");
    wcsncpy_s(m_szServiceName, prefix + L"Service", _TRUNCATE);
    m_strNetExe = L"net.exe";
    ZeroMemory(&m_seiNet, sizeof(m_seiNet));
    m_seiNet.cbSize = sizeof(m_seiNet);
    // No shell box may stop an unattended start; the process is kept to wait for its end.
    m_seiNet.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    m_seiNet.lpVerb = ShellVerb();
    m_seiNet.lpFile = m_strNetExe;
    m_seiNet.nShow = SW_HIDE;
}

CTrayDlg::~CTrayDlg()
{
    // The icon goes while the window it reports to still exists. Destroying the window here, not
    // in the base destructor, lets its last messages still reach this class.
    m_trayIcon.RemoveIcon();
    if (m_hWnd != NULL)
        DestroyWindow();
    if (CWinApp* pApp = AfxGetApp()) {
        if (pApp->m_pMainWnd == this)
            pApp->m_pMainWnd = NULL;
    }
}

BOOL CTrayDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

BOOL CTrayDlg::OnQueryEndSession()
{
    return TRUE;
}

void CTrayDlg::OnEndSession(BOOL bEnding)
{
    // FALSE means that the end of the session was called off, and the tray goes on. The exit code
    // tells the ways out apart: 18 here, 16 for the terminate message, 0 for the menu's Exit.
    if (bEnding)
        ::PostQuitMessage(18);
}

LRESULT CTrayDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    // The icon's notification carries the mouse message in lParam; 1 is returned for the two that
    // are handled here.
    switch (static_cast<UINT>(lParam)) {
    case WM_LBUTTONDBLCLK:
        OpenMainApplication();
        return 1;
    case WM_RBUTTONUP:
        ShowMenu();
        return 1;
    default:
        return 0;
    }
}

LRESULT CTrayDlg::OnTerminateApp(WPARAM, LPARAM)
{
    ::PostQuitMessage(16);
    return 0;
}

LRESULT CTrayDlg::OnStartTrayAnimation(WPARAM, LPARAM)
{
    m_trayIcon.StartAnimation(500);
    return 0;
}

LRESULT CTrayDlg::OnStopTrayAnimation(WPARAM, LPARAM)
{
    m_trayIcon.StopAnimation();
    return 0;
}

LRESULT CTrayDlg::OnUpdateTrayIcon(WPARAM, LPARAM)
{
    RefreshIcon();
    return 0;
}

LRESULT CTrayDlg::OnToast(WPARAM, LPARAM lParam)
{
    TrayToastRequest* pRequest = reinterpret_cast<TrayToastRequest*>(lParam);
    if (pRequest == NULL)
        return 0;
    CPopupControl& popup = ThePopupControl();
    // One manager serves all toasts and keeps its fields between them, so text, delays and size
    // must be set before Show builds the toast.
    popup.SetOptions(pRequest->strText, 2, 350, pRequest->nShowDelay, TRUE);
    popup.m_nWidth = 200;
    popup.m_nHeight = pRequest->nHeight;
    popup.m_nOffsetX = 0;
    if (pRequest->nKind == 2) {
        popup.ReadTimeOutFailedLogToast();
        popup.m_strLinkTarget = pRequest->strLink;
    }
    popup.Show(pRequest->nKind);
    delete pRequest;
    return 0;
}

LRESULT CTrayDlg::OnTimedBox(WPARAM, LPARAM lParam)
{
    TrayTimedRequest* pRequest = reinterpret_cast<TrayTimedRequest*>(lParam);
    // Unlike OnToast, this handler does not delete the request: the sender keeps it and needs the
    // returned button id, so it has to wait for the answer with the request still alive.
    if (pRequest == NULL)
        return IDCANCEL;
    CString caption;
    CEngUIApp* pApp = GetTrayApp();
    caption = pApp != NULL && pApp->m_oemInfo.oemProductName[0] != L'\0' ? CString(pApp->m_oemInfo.oemProductName) : CString(kDefaultProductName);
    CString format;
    format.LoadString(IDS_TIMED_COUNTDOWN);
    return CDlgTimedMessageBox::MessageBox(0x50005, pRequest->strText, caption, pRequest->dwTimeoutMs, IDCANCEL, format, NULL, NULL);
}

void CTrayDlg::RefreshIcon()
{
    CControl* pControl = AppControl();
    JBR_LOG_INFO newest = {};
    bool found = false;
    if (pControl != NULL) {
        long cursor = 0;
        JBR_LOG_INFO info = {};
        while (pControl->JbrGetNextLog(&cursor, &info) == 0) {
            // The highest logId wins, whatever order the engine lists the logs in: ids 3, 9, 5
            // leave 9. The found flag lets the first log in without comparing it to the zeroed
            // record.
            if (!found || info.logId > newest.logId) {
                newest = info;
                found = true;
            }
        }
    }
    UINT icon = IDI_TRAY_NO_LOG;
    // Errors outrank warnings: a newest log with 1 error and 5 warnings shows the error icon.
    // Older logs have no influence.
    if (found)
        icon = newest.numErrors != 0 ? IDI_TRAY_ERRORS : newest.numWarnings != 0 ? IDI_TRAY_WARNINGS : IDI_TRAY_OK;
    m_nIconId = icon;
    m_trayIcon.SetIcon(icon);
    m_trayIcon.ShowIcon();
}

void CTrayDlg::OpenMainApplication()
{
    // The named semaphore is only a sign that the main application runs; nobody waits on it here.
    // GetLastError has to be read straight after the call, as a later one could overwrite
    // ERROR_ALREADY_EXISTS.
    HANDLE hSemaphore = ::CreateSemaphoreW(NULL, 0, 1, kAppSemaphore);
    if (hSemaphore != NULL && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hSemaphore);
        // A main application that hangs must not stop the tray: each window gets its time.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(kMsgActivate), 0, 0, SMTO_ABORTIFHUNG, kActivateTimeoutMs, &result);
        return;
    }
    // Closed before the program is launched: a handle kept open here would keep the name alive,
    // and the next double click would take the main application for running.
    if (hSemaphore != NULL)
        ::CloseHandle(hSemaphore);
    CEngUIApp* pApp = GetTrayApp();
    CString program = ProgramFolder() + L"\\" + (pApp != NULL && pApp->m_oemInfo.oemGuiName[0] != L'\0' ? CString(pApp->m_oemInfo.oemGuiName) : CString(L"Zelq_Online_Backup.exe"));
    // The full path, quoted: a blank in the folder does not make another program of it.
    std::wstring commandLine = L"\"" + std::wstring(program.GetString()) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant. Closing the two handles does not end the new process.
    if (::CreateProcessW(program, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::Sleep(1000);
}

void CTrayDlg::ShowMenu()
{
    // Tracking a menu runs its own message loop, so another right click can arrive while this call
    // is still active. The flag stays set until the chosen command has finished, which covers the
    // service waits as well.
    if (m_bMenuOpen)
        return;
    m_bMenuOpen = TRUE;
    CMenu menu;
    if (menu.LoadMenu(IDM_TRAY)) {
        // The submenu belongs to the local menu object. It is kept in a member only so that
        // GetServiceStatus can grey its items.
        m_pMenu = menu.GetSubMenu(0);
        if (m_pMenu != NULL) {
            CString format, text;
            format.LoadString(IDS_TRAY_OPEN_FORMAT);
            text.Format(format, m_strTooltip.GetString());
            // The item's own id is read and put back, so only its text changes and the switch
            // below still recognises the command.
            const UINT first = m_pMenu->GetMenuItemID(0);
            m_pMenu->ModifyMenu(0, MF_BYPOSITION | MF_STRING, first, text);
            // The first item is what a double click does: the menu's default item, drawn bold.
            ::SetMenuDefaultItem(m_pMenu->m_hMenu, 0, TRUE);
            // The position is taken before the service query, so a slow answer does not move the
            // menu away from the click.
            POINT pt = {};
            ::GetCursorPos(&pt);
            // The items must have their state before the menu is drawn. The window then comes to
            // the foreground, since otherwise a click elsewhere would not close the menu.
            GetServiceStatus(TRUE);
            ::SetForegroundWindow(m_hWnd);
            const UINT command = g_pfnTrackMenu != NULL ? g_pfnTrackMenu(m_pMenu->m_hMenu, pt.x, pt.y, m_hWnd)
                                                        : RealTrackMenu(m_pMenu->m_hMenu, pt.x, pt.y, m_hWnd);
            switch (command) {
            case ID_TRAY_ABOUT:
                CommonAboutBox(AppControl(), this);
                break;
            case ID_TRAY_OPEN:
                OpenMainApplication();
                break;
            case ID_TRAY_EXIT:
                ::PostQuitMessage(0);
                break;
            case ID_TRAY_STOP_SERVICE:
                StopService();
                break;
            case ID_TRAY_RESTART_SERVICE: {
                // The menu may have been open for a while, so the state is asked again. A service
                // that has stopped meanwhile, or is stopping, gets a plain start, and StartService
                // waits out the pending stop.
                const DWORD state = GetServiceStatus(TRUE);
                if (state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING)
                    RestartService();
                else
                    StartService();
                break;
            }
            case ID_TRAY_START_SERVICE:
                StartService();
                break;
            default:
                break;
            }
        }
    }
    // Cleared before the menu is destroyed, so that a later GetServiceStatus(TRUE) finds no stale
    // pointer.
    m_pMenu = NULL;
    m_bMenuOpen = FALSE;
    menu.DestroyMenu();
}

DWORD CTrayDlg::QueryState(SC_HANDLE hService)
{
    SERVICE_STATUS status = {};
    // A failed query counts as stopped, so it also ends the polling in StopService.
    return ::QueryServiceStatus(hService, &status) ? status.dwCurrentState : SERVICE_STOPPED;
}

DWORD CTrayDlg::GetServiceStatus(BOOL bUpdateMenu)
{
    CString error;
    // Connect and query rights are enough for reading the state; starting and stopping go through
    // net.exe with the verb from ShellVerb.
    SC_HANDLE hManager = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hManager == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"GetServiceStatus: OpenSCManager(%s) Failed: %s", m_szServiceName, error.GetString());
        return SERVICE_STOPPED;
    }
    SC_HANDLE hService = ::OpenServiceW(hManager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"GetServiceStatus: OpenService(%s) Failed: %s", m_szServiceName, error.GetString());
        ::CloseServiceHandle(hManager);
        return SERVICE_STOPPED;
    }
    const DWORD state = QueryState(hService);
    // Outside ShowMenu there is no menu to update. The menu is loaded afresh each time, so a state
    // not named below, such as paused, leaves the items as the resource defines them.
    if (bUpdateMenu && m_pMenu != NULL) {
        if (state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING) {
            m_pMenu->EnableMenuItem(ID_TRAY_STOP_SERVICE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
            m_pMenu->EnableMenuItem(ID_TRAY_RESTART_SERVICE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
            m_pMenu->EnableMenuItem(ID_TRAY_START_SERVICE, MF_BYCOMMAND | MF_ENABLED);
        } else if (state == SERVICE_START_PENDING || state == SERVICE_RUNNING) {
            m_pMenu->EnableMenuItem(ID_TRAY_START_SERVICE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
            m_pMenu->EnableMenuItem(ID_TRAY_STOP_SERVICE, MF_BYCOMMAND | MF_ENABLED);
        }
    }
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hManager);
    return state;
}

BOOL CTrayDlg::RunNet(LPCWSTR lpszVerbWord, HANDLE* phProcess)
{
    CString parameters;
    parameters.Format(L"%s %s", lpszVerbWord, m_szServiceName);
    // Works on a copy, so the template keeps no pointer to the local parameter string. lpFile is
    // set again because m_strNetExe may have changed since the constructor took its pointer. The
    // parameters read, for example, "start VyxService".
    SHELLEXECUTEINFOW sei = m_seiNet;
    sei.lpFile = m_strNetExe;
    sei.lpParameters = parameters;
    sei.hProcess = NULL;
    // Success only means that net.exe was launched, not that the service obeyed; callers therefore
    // poll the state. They also close the handle, which can be NULL even on success.
    if (!::ShellExecuteExW(&sei))
        return FALSE;
    *phProcess = sei.hProcess;
    return TRUE;
}

void CTrayDlg::StartService()
{
    CString error;
    SC_HANDLE hManager = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hManager == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StartService: OpenSCManager(%s) Failed: %s", m_szServiceName, error.GetString());
        return;
    }
    SC_HANDLE hService = ::OpenServiceW(hManager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StartService: OpenService(%s) Failed: %s", m_szServiceName, error.GetString());
        ::CloseServiceHandle(hManager);
        return;
    }
    // A service that is still stopping cannot be started, so its stop gets about 6 seconds first.
    // After that the start is tried in any case.
    if (QueryState(hService) == SERVICE_STOP_PENDING) {
        for (int i = 0; i < kPolls; i++) {
            ::Sleep(kStopPollMs);
            if (QueryState(hService) == SERVICE_STOPPED)
                break;
        }
    }
    HANDLE hNet = NULL;
    if (!RunNet(L"start", &hNet)) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StartService: StartService(%s) Failed: %s", m_szServiceName, error.GetString());
    } else {
        // "Stopped" is the answer only once net.exe has ended: before that it is the state the
        // service had before the start.
        const DWORD start = ::GetTickCount();
        // Running ends the wait at once, while a pending start keeps it going for up to about 60
        // seconds. Called from the menu, this holds up the tray's window thread.
        for (int i = 0; i < kPolls; i++) {
            const DWORD state = QueryState(hService);
            if (state == SERVICE_RUNNING)
                break;
            // A zero timeout only looks at net.exe without waiting. The unsigned subtraction stays
            // right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
            const bool netEnded = hNet == NULL || ::WaitForSingleObject(hNet, 0) != WAIT_TIMEOUT || ::GetTickCount() - start > kNetExitBudgetMs;
            if (state == SERVICE_STOPPED && netEnded)
                break;
            ::Sleep(kStartPollMs);
        }
        if (hNet != NULL)
            ::CloseHandle(hNet);
    }
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hManager);
}

void CTrayDlg::StopService()
{
    CString error;
    SC_HANDLE hManager = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hManager == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StopService: OpenSCManager(%s) Failed: %s", m_szServiceName, error.GetString());
        return;
    }
    SC_HANDLE hService = ::OpenServiceW(hManager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StopService: OpenService(%s) Failed: %s", m_szServiceName, error.GetString());
        ::CloseServiceHandle(hManager);
        return;
    }
    HANDLE hNet = NULL;
    if (!RunNet(L"stop", &hNet)) {
        GetLastErrorText(error);
        ReportError(0, EVENTLOG_ERROR_TYPE, L"StopService: ShellExecuteEx(%s) Failed: %s", m_szServiceName, error.GetString());
    } else {
        // Gives up after about 6 seconds even if the service is still stopping; a StartService
        // that follows picks up that pending stop.
        for (int i = 0; i < kPolls; i++) {
            ::Sleep(kStopPollMs);
            if (QueryState(hService) == SERVICE_STOPPED)
                break;
        }
        if (hNet != NULL)
            ::CloseHandle(hNet);
    }
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hManager);
}

void CTrayDlg::RestartService()
{
    CEngUIApp* pApp = GetTrayApp();
    const CString folder = pApp != NULL && !pApp->m_strModuleDir.IsEmpty() ? pApp->m_strModuleDir : ProgramFolder();
    const CString program = folder + L"\\" + m_szServiceName + L".exe";
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof(sei);
    // No process handle is requested and nothing is waited for: the service's own program, for
    // example VyxService.exe, does the restart with its -restart argument.
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = ShellVerb();
    sei.lpFile = program;
    sei.lpParameters = L"-restart";
    sei.nShow = SW_HIDE;
    ::ShellExecuteExW(&sei);
}

void CTrayDlg::ReportError(DWORD dwEventId, WORD wType, LPCWSTR lpszFormat, ...)
{
    wchar_t text[4353] = L"";
    va_list args;
    va_start(args, lpszFormat);
    // Longer text is cut to 4352 characters and the terminator. Strings must be passed as plain
    // pointers, hence GetString() at the callers.
    _vsnwprintf_s(text, 4353, _TRUNCATE, lpszFormat, args);
    va_end(args);
    HANDLE hSource = ::RegisterEventSourceW(NULL, m_szServiceName);
    if (hSource == NULL)
        return;
    LPCWSTR strings[1] = {text};
    ::ReportEventW(hSource, wType, 0, dwEventId, NULL, 1, 0, strings, NULL);
    ::DeregisterEventSource(hSource);
}

void CTrayDlg::GetLastErrorText(CString& strText)
{
    // The code is read before anything else can overwrite it; for the same reason callers call
    // this method first after a failure.
    const DWORD code = ::GetLastError();
    wchar_t* message = NULL;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0,
                     reinterpret_cast<LPWSTR>(&message), 0, NULL);
    // The system allocates the message, so it is released with LocalFree. A code without a system
    // text leaves the pointer NULL and only the label is reported.
    strText.Format(L"GetLastError: %s", message != NULL ? message : L"");
    if (message != NULL)
        ::LocalFree(message);
}
