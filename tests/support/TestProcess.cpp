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

DWORD RunProgram(const std::wstring& exe, const std::wstring& options, DWORD budgetMs, bool pump)
{
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ADD_FAILURE() << "CreateProcess " << U8(cmd) << " error " << GetLastError();
        return ~0u;
    }
    DWORD code = ~0u;
    const bool ended = pump ? PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, budgetMs)
                            : WaitForSingleObject(pi.hProcess, budgetMs) == WAIT_OBJECT_0;
    if (ended) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        ADD_FAILURE() << U8(cmd) << " did not end within " << budgetMs << " ms";
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace vyxtest
