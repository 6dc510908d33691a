#pragma once
// Shared pieces of the support-library tests: a data root of its own per test, file helpers and
// running this test program again as a child process for one named test.
#include "Vyxw32sup.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace suptest {

using vyxtest::Exists;
using vyxtest::GetEnv;
using vyxtest::ReadBytes;
using vyxtest::U8;

inline std::wstring W(const std::string& text)
{
    return vyxtest::FromU8(text);
}

// Points the library's data root at a fresh folder for the test's lifetime.
class DataRoot : public ::testing::Test
{
protected:
    const std::wstring& Root() const { return m_dir.Path(); }
    std::string RootU8() const { return U8(m_dir.Path()); }

    vyxtest::ScopedDataRoot m_dir;
};

// Starts this program again with --gtest_filter=<test> and the given environment variables
// added; the child inherits everything else, the data root among it. Returns the process handle
// (the caller waits, with a limit, and closes it) or null.
inline HANDLE StartSelf(const std::wstring& test, const std::map<std::wstring, std::wstring>& env)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(NULL, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + test;
    for (const auto& v : env)
        SetEnvironmentVariableW(v.first.c_str(), v.second.c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    const BOOL ok = CreateProcessW(exe, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    for (const auto& v : env)
        SetEnvironmentVariableW(v.first.c_str(), NULL);
    if (!ok)
        return NULL;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Waits at most budgetMs for a child; its exit code, or STILL_ACTIVE when it did not end.
inline DWORD WaitChild(HANDLE process, DWORD budgetMs)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, budgetMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    return code;
}

} // namespace suptest
