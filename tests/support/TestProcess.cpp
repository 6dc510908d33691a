// Running a program from a test.
#include "TestProcess.h"
#include "TestWait.h"
#include <gtest/gtest.h>

namespace vyxtest {

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\'));
}

HANDLE StartProgram(const std::wstring& exe, const std::wstring& options)
{
    // CreateProcessW may write into its command line, so it gets this string's own buffer and not
    // a constant.
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ADD_FAILURE() << "CreateProcess " << U8(cmd) << " error " << GetLastError();
        return NULL;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

DWORD RunProgram(const std::wstring& exe, const std::wstring& options, DWORD budgetMs, bool pump)
{
    HANDLE process = StartProgram(exe, options);
    if (process == NULL)
        return ~0u;
    DWORD code = ~0u;
    // With pump the process is polled between rounds of messages, so a program that sends a
    // message to this thread's windows gets its answer instead of blocking both sides. Without
    // pump the thread sleeps in the one wait and dispatches nothing.
    const bool ended = pump ? PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, budgetMs)
                            : WaitForSingleObject(process, budgetMs) == WAIT_OBJECT_0;
    if (ended) {
        GetExitCodeProcess(process, &code);
    } else {
        ADD_FAILURE() << U8(exe) << " " << U8(options) << " did not end within " << budgetMs << " ms";
        // The exit code 1 given here does not reach the caller: code still holds ~0, the mark of a
        // run that did not end.
        TerminateProcess(process, 1);
    }
    CloseHandle(process);
    return code;
}

DWORD ServiceState(const wchar_t* serviceName)
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    // Stays 0 when the manager, the service or its status cannot be reached. The real states begin
    // at 1 (SERVICE_STOPPED), so 0 cannot be mistaken for one.
    DWORD state = 0;
    SC_HANDLE svc = OpenServiceW(scm, serviceName, SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        if (QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
}

} // namespace vyxtest
