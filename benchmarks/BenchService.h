#pragma once
// A service of the service manager, for the benchmarks that start programs against it.
#include "Stopwatch.h"

#include <windows.h>

namespace vyxbench {

// The service's state (SERVICE_RUNNING, ...); 0 when it is not installed.
inline DWORD ServiceState(const wchar_t* name)
{
    DWORD state = 0;
    SC_HANDLE scm = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    SC_HANDLE svc = ::OpenServiceW(scm, name, SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        if (::QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
    return state;
}

// Waits until the service is in the state; false when it was not within the budget.
inline bool WaitServiceState(const wchar_t* name, DWORD state, double budgetSeconds)
{
    const LARGE_INTEGER t = Start();
    while (ServiceState(name) != state) {
        if (Seconds(t) > budgetSeconds)
            return false;
        ::Sleep(5);
    }
    return true;
}

// Starts the service, or sends it the stop control; true when the service manager took it (a
// service that runs already counts as started). Waits for nothing.
inline bool StartOrStopService(const wchar_t* name, bool start)
{
    SC_HANDLE scm = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    SC_HANDLE svc = ::OpenServiceW(scm, name, start ? SERVICE_START : SERVICE_STOP);
    bool ok = false;
    if (svc) {
        SERVICE_STATUS st = {};
        ok = start ? ::StartServiceW(svc, 0, NULL) || ::GetLastError() == ERROR_SERVICE_ALREADY_RUNNING
                   : ::ControlService(svc, SERVICE_CONTROL_STOP, &st) != FALSE;
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
    return ok;
}

} // namespace vyxbench
