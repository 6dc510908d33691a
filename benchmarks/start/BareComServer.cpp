// The bare COM local server of the start benchmark: one class object registered as soon as the
// program runs, whose class factory answers the client's calls; nothing else. COM starts it with
// "-Embedding" for a client's first call (the benchmark registers it under its class id for the
// run); it ends when a client asks its factory for kBareComServerQuit, or after a minute alone.
// Started by the service manager with "-service" it is a bare service of its own process instead
// (kBareComService): its service entry registers the same class object, reports RUNNING and waits
// for the stop control; what starting any service and its COM class costs here.
#include <windows.h>
#include <objbase.h>

#include "BareComServer.h"

namespace {

DWORD g_thread = 0;
HANDLE g_stop = NULL;  // set in the service: the stop control came

class CFactory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (IsEqualIID(riid, vyxbench::kBareComServerQuit)) {
            // The service ends at its stop control; the program once this answer has gone.
            if (g_stop == NULL)
                PostThreadMessageW(g_thread, WM_QUIT, 0, 0);
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The factory is the only object: what a client asks of it is answered by it.
        return QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CFactory g_factory;

// ---- as a service

SERVICE_STATUS_HANDLE g_status = NULL;

void Report(DWORD state, DWORD exitCode = NO_ERROR)
{
    SERVICE_STATUS st = {};
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = state;
    st.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    st.dwWin32ExitCode = exitCode;
    SetServiceStatus(g_status, &st);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_stop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_status = RegisterServiceCtrlHandlerExW(vyxbench::kBareComService, Control, NULL);
    if (g_status == NULL)
        return;
    Report(SERVICE_START_PENDING);
    DWORD cookie = 0;
    // The class in the multithreaded apartment, as a service's classes are: its calls come on
    // COM's threads, so this thread only waits.
    if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED)) ||
        FAILED(CoRegisterClassObject(vyxbench::kBareComServerClass, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
        Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stop, INFINITE);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    Report(SERVICE_STOPPED);
}

int RunService()
{
    g_stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(vyxbench::kBareComService), ServiceMain}, {NULL, NULL}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 3;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR cmdLine, int)
{
    if (cmdLine != NULL && wcsstr(cmdLine, L"-service") != NULL)
        return RunService();
    g_thread = GetCurrentThreadId();
    // Held while the server runs: the benchmark waits for its end by it.
    HANDLE running = CreateMutexW(NULL, TRUE, vyxbench::kBareComServerRunning);
    if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)))
        return 1;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(vyxbench::kBareComServerClass, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        CoUninitialize();
        if (running)
            CloseHandle(running);
        return 2;
    }
    // A minute alone at most, so that a client that never comes leaves nothing running.
    SetTimer(NULL, 0, 60000, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER)
            break;
        DispatchMessageW(&msg);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    if (running)
        CloseHandle(running);
    return 0;
}
