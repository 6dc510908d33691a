// The engine notification handler of the tray.
#include "TrayNotify.h"
#include "CEngUIApp.h"
#include "CPopupControl.h"
#include "CTrayDlg.h"
#include "TrayIds.h"
#include "TrayRelay.h"
#include "VyxNotify.h"
#include <string>
#include <VyxEngineNotify.h>

namespace {

// Turns engine notifications into work for the tray dialog and hands a result code back to the
// engine. The handler checks the code's range, then takes one route for it: a registered message,
// a toast request posted to the window, a flag on the application object, a printed log, or a
// question whose answer becomes the result. The senders look the window up on each call and drop
// the message when there is none. Codes that leave the switch by break end in CommonNotifyProc.
const long kNotHandled = VYX_NOTIFY_NOT_HANDLED;

TrayPrintFunction g_pfnPrint = NULL;

// Gives NULL while the application object, its dialog or the dialog's window does not exist, so
// callers need a single test.
HWND TrayWindow()
{
    CEngUIApp* pApp = GetTrayApp();
    return pApp != NULL && pApp->m_pTrayDlg != NULL ? pApp->m_pTrayDlg->GetSafeHwnd() : NULL;
}

// Registers the name and sends the message to the tray dialog without waiting for it.
void SendToTray(const wchar_t* name)
{
    HWND hWnd = TrayWindow();
    if (hWnd == NULL)
        return;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hWnd, ::RegisterWindowMessageW(name), 0, 0, SMTO_NORMAL, 0, &result);
}

// The request is a heap copy because the posted message is handled after this call returns, when
// the caller's texts may be gone. A NULL text or link becomes an empty string.
void PostToast(int nKind, const wchar_t* text, const wchar_t* link, int nShowDelay, int nHeight)
{
    HWND hWnd = TrayWindow();
    if (hWnd == NULL)
        return;
    TrayToastRequest* pRequest = new TrayToastRequest;
    pRequest->nKind = nKind;
    pRequest->strText = text != NULL ? text : L"";
    pRequest->strLink = link != NULL ? link : L"";
    pRequest->nShowDelay = nShowDelay;
    pRequest->nHeight = nHeight;
    // A successful post hands the request over to the window; after a failed one it still belongs
    // to this function.
    if (!::PostMessageW(hWnd, WM_TRAY_TOAST, 0, reinterpret_cast<LPARAM>(pRequest)))
        delete pRequest;
}

// The question toast's event, kept open for the life of the process so that the answer can
// always signal it.
HANDLE g_hResponseEvent = NULL;

BOOL RealPrint(const wchar_t* commandLine)
{
    // CreateProcessW may write into its command line, so it gets this private copy and not the
    // const text.
    std::wstring line = commandLine;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // Without this flag wShowWindow is ignored and the window would not be hidden.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(NULL, &line[0], NULL, NULL, FALSE, NORMAL_PRIORITY_CLASS, NULL, NULL, &si, &pi))
        return FALSE;
    ::WaitForSingleObject(pi.hProcess, kTrayPrintWaitMs);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return TRUE;
}

// Prints a job log with Notepad of the system folder; the log path is quoted and must fit.
void PrintLog(const wchar_t* path)
{
    // A quote inside the path would end the quoted argument early and turn the rest into further
    // arguments.
    if (path == NULL || *path == L'\0' || wcschr(path, L'"') != NULL)
        return;
    wchar_t system[MAX_PATH] = L"";
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small; neither
    // leaves a usable folder.
    if (n == 0 || n >= MAX_PATH)
        return;
    const std::wstring line = L"\"" + std::wstring(system) + L"\\notepad.exe\" /p \"" + path + L"\"";
    if (line.size() >= 1024)
        return;
    if (g_pfnPrint != NULL)
        g_pfnPrint(line.c_str());
    else
        RealPrint(line.c_str());
}

} // namespace

// Returns the function set before, so that a caller can put it back.
TrayPrintFunction SetTrayPrintFunction(TrayPrintFunction function)
{
    TrayPrintFunction previous = g_pfnPrint;
    g_pfnPrint = function;
    return previous;
}

long TrayNotificationHandler(CControl* pControl, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3)
{
    if (nCode < VYX_NOTIFY_TRAY_FIRST || nCode > VYX_NOTIFY_TRAY_LAST)
        return kNotHandled;
    CEngUIApp* pApp = GetTrayApp();
    switch (nCode) {
    case VYX_NOTIFY_ANIMATION_START:
        SendToTray(kMsgStartTrayAnimation);
        return 0;
    case VYX_NOTIFY_ANIMATION_STOP:
        SendToTray(kMsgStopTrayAnimation);
        return 0;
    case VYX_NOTIFY_NEWEST_LOG:
        SendToTray(kMsgUpdateTrayIcon);
        return 0;
    case VYX_NOTIFY_RELAY_REQUEST:
        // Only the tray of the session the request names answers it.
        if (!IsRelayForThisSession(pText1))
            return kNotHandled;
        SendToTray(kMsgRelayTray);
        return 0;
    case VYX_NOTIFY_UPDATE_REQUEST:
        // The handler runs on the client library's threads, so the flag is set atomically.
        if (pApp != NULL)
            InterlockedExchange(&pApp->m_bUpdateRequested, 1);
        return 0;
    case VYX_NOTIFY_NO_ONLINE_DEVICE: {
        CString text;
        text.LoadString(IDS_TOAST_NO_ONLINE_DEVICE);
        PostToast(3, text, NULL, -1, 160);
        return 0;
    }
    case VYX_NOTIFY_OPERATION_TOAST:
        if (pApp == NULL)
            return 0;
        // Both settings are read again for each notification, so the test and the timeout below
        // use their current values.
        pApp->ReadSuppressOperationStatus();
        pApp->ReadOperationStatusToastTimeOut();
        if (pApp->m_nSuppressOperationStatus != 0)
            return 0;
        // The setting is scaled by 1000: a value of 5 is passed on as 5000.
        PostToast(1, pText1, NULL, pApp->m_nOperationStatusToastTimeOut * 1000, 130);
        return 0;
    case VYX_NOTIFY_PURGE_QUESTION:
        if (pApp == NULL)
            return 1;
        pApp->ReadPurgeMissedSchedulesToast();
        // A result of 1 means that the question was not asked; 0 follows once the toast has been
        // requested.
        if (pApp->m_nPurgeMissedSchedulesToast != 1)
            return 1;
        // The event resets itself after one wait. A later question clears a signal left over from
        // an earlier one, and this must come before the toast is posted, or a quick answer could
        // be erased.
        if (g_hResponseEvent == NULL)
            g_hResponseEvent = ::CreateEventW(NULL, FALSE, FALSE, kResponseEventName);
        else
            ::ResetEvent(g_hResponseEvent);
        PostToast(4, L"", NULL, 900000, 130);
        return 0;
    case VYX_NOTIFY_TIMED_QUESTION: {
        HWND hWnd = TrayWindow();
        if (hWnd == NULL)
            return IDCANCEL;
        TrayTimedRequest request;
        request.strText = pText1 != NULL ? pText1 : L"";
        // "30" gives 30000 ms, a negative number gives 0xFFFFFFFF, and a missing text gives 0.
        const long seconds = pText2 != NULL ? wcstol(pText2, NULL, 10) : 0;
        request.dwTimeoutMs = seconds >= 0 ? static_cast<DWORD>(seconds) * 1000 : 0xFFFFFFFF;
        // SendMessageW returns only after the window has handled the message, so the request can
        // live on this stack.
        return static_cast<long>(::SendMessageW(hWnd, WM_TRAY_TIMED_BOX, 0, reinterpret_cast<LPARAM>(&request)));
    }
    case VYX_NOTIFY_PRINT_LOG:
        PrintLog(pText1);
        break;
    case VYX_NOTIFY_FAILED_LOG_TOAST: {
        if (pApp == NULL)
            return 0;
        PostToast(2, pText1, pText2, pApp->m_nOperationStatusToastTimeOut * 1000, 130);
        return 0;
    }
    case VYX_NOTIFY_PURGE_ANSWER:
        return ThePopupControl().TakeAnswer();
    default:
        break;
    }
    return CommonNotifyProc(pControl, nCode, pText1, pText2, pText3, pApp != NULL ? pApp->m_pTrayDlg : NULL);
}
