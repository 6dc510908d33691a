// The reach of a local COM server that is also a service, and the mend of a stale registration
// under Wine (VyxComServer.h).
#include "VyxComServer.h"

#include <objbase.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ProbeState
{
    CLSID clsid;
    HRESULT hr = RPC_E_TIMEOUT;
};

DWORD WINAPI ProbeThread(LPVOID param)
{
    std::shared_ptr<ProbeState>* holder = static_cast<std::shared_ptr<ProbeState>*>(param);
    std::shared_ptr<ProbeState> state = *holder;
    delete holder;
    HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    const bool initialised = SUCCEEDED(hr);
    IUnknown* unknown = NULL;
    hr = CoCreateInstance(state->clsid, NULL, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr) && unknown)
        unknown->Release();
    state->hr = hr;
    if (initialised)
        CoUninitialize();
    return 0;
}

// Waits for a service to reach a state (bounded); true when it did.
bool WaitState(SC_HANDLE service, DWORD wanted, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    SERVICE_STATUS status = {};
    while (QueryServiceStatus(service, &status)) {
        if (status.dwCurrentState == wanted)
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(100);
    }
    return false;
}

// Stops a service and waits until it has stopped; true when it is stopped (or was).
bool StopAndWait(SC_HANDLE scm, const wchar_t* name, DWORD timeoutMs)
{
    SC_HANDLE service = OpenServiceW(scm, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service)
        return false;
    SERVICE_STATUS status = {};
    bool stopped = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
    if (!stopped) {
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        stopped = WaitState(service, SERVICE_STOPPED, timeoutMs);
    }
    CloseServiceHandle(service);
    return stopped;
}

bool StartAndWait(SC_HANDLE scm, const wchar_t* name, DWORD timeoutMs)
{
    SC_HANDLE service = OpenServiceW(scm, name, SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service)
        return false;
    const bool started = (StartServiceW(service, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) &&
                         WaitState(service, SERVICE_RUNNING, timeoutMs);
    CloseServiceHandle(service);
    return started;
}

// The services that serve COM classes (LocalService under HKCR\AppID) and run now, but one.
std::vector<std::wstring> RunningComServices(SC_HANDLE scm, const wchar_t* except)
{
    std::vector<std::wstring> running;
    HKEY appIds = NULL;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"AppID", 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &appIds) != ERROR_SUCCESS)
        return running;
    wchar_t id[256];
    for (DWORD i = 0;; ++i) {
        DWORD idLength = sizeof(id) / sizeof(id[0]);
        if (RegEnumKeyExW(appIds, i, id, &idLength, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        wchar_t name[256] = L"";
        HKEY appId = NULL;
        if (RegOpenKeyExW(appIds, id, 0, KEY_QUERY_VALUE, &appId) == ERROR_SUCCESS) {
            DWORD type = 0, bytes = sizeof(name) - sizeof(name[0]);
            if (RegQueryValueExW(appId, L"LocalService", NULL, &type, reinterpret_cast<BYTE*>(name), &bytes) != ERROR_SUCCESS || type != REG_SZ)
                name[0] = 0;
            RegCloseKey(appId);
        }
        if (!name[0] || lstrcmpiW(name, except) == 0 || std::find(running.begin(), running.end(), name) != running.end())
            continue;
        SC_HANDLE service = OpenServiceW(scm, name, SERVICE_QUERY_STATUS);
        SERVICE_STATUS status = {};
        if (service && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING)
            running.push_back(name);
        if (service)
            CloseServiceHandle(service);
    }
    RegCloseKey(appIds);
    return running;
}

} // namespace

bool VyxRestartClassTable(const wchar_t* serviceName, DWORD timeoutMs)
{
    if (!VyxRunsOnWine())
        return false;
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    StopAndWait(scm, serviceName, timeoutMs);
    const std::vector<std::wstring> others = RunningComServices(scm, serviceName);
    // Wine's class table goes with rpcss; COM starts rpcss again at its next call.
    StopAndWait(scm, L"RpcSs", timeoutMs);
    const bool started = StartAndWait(scm, serviceName, timeoutMs);
    // The other servers' classes went with the table, and a server registers them as it starts:
    // without a new start their new clients would wait and fail (E_NOINTERFACE) while they run.
    for (const std::wstring& other : others) {
        StopAndWait(scm, other.c_str(), timeoutMs);
        StartAndWait(scm, other.c_str(), timeoutMs);
    }
    CloseServiceHandle(scm);
    return started;
}

bool VyxRunsOnWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

HRESULT VyxProbeLocalClass(REFCLSID clsid, DWORD timeoutMs)
{
    std::shared_ptr<ProbeState> state = std::make_shared<ProbeState>();
    state->clsid = clsid;
    std::shared_ptr<ProbeState>* holder = new std::shared_ptr<ProbeState>(state);
    HANDLE thread = CreateThread(NULL, 0, &ProbeThread, holder, 0, NULL);
    if (!thread) {
        delete holder;
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const bool ended = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended ? state->hr : RPC_E_TIMEOUT;
}

bool VyxIsStaleRegistration(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED) ||
           hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED;
}

HRESULT VyxReachServiceClass(const wchar_t* serviceName, REFCLSID clsid, DWORD timeoutMs)
{
    HRESULT hr = VyxProbeLocalClass(clsid, timeoutMs);
    if (SUCCEEDED(hr) || !VyxIsStaleRegistration(hr) || !VyxRunsOnWine())
        return hr;
    if (!VyxRestartClassTable(serviceName, timeoutMs))
        return hr;
    // The service registers its classes as it starts: give it the time a start takes.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        hr = VyxProbeLocalClass(clsid, timeoutMs);
        if (SUCCEEDED(hr))
            break;
        Sleep(200);
    } while (GetTickCount64() < end);
    return hr;
}
