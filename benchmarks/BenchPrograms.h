#pragma once
// The program folder and its programs, for the benchmark programs built into it.
#include <windows.h>
#include <string>

namespace vyxbench {

// The folder of the running program (the program folder, for the benchmarks installed there).
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Runs a program to its end; its exit code (~0 when it could not be started or did not end).
inline DWORD RunToEnd(const std::wstring& exe, const std::wstring& options, DWORD budgetMs = 60000)
{
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return ~0u;
    DWORD code = ~0u;
    if (::WaitForSingleObject(pi.hProcess, budgetMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(pi.hProcess, &code);
    else
        ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

} // namespace vyxbench
