#pragma once
// Shared pieces of the support-library tests: a data root of its own per test, file helpers and
// running this test program again as a child process for one named test.
#include "Vyxw32sup.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace suptest {

inline std::string U8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

inline std::wstring W(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

inline std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::wstring GetEnv(const wchar_t* name)
{
    wchar_t buffer[2048];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 2048);
    return (n > 0 && n < 2048) ? std::wstring(buffer, n) : std::wstring();
}

// Points the library's data root at a fresh folder for the test's lifetime.
class DataRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = GetEnv(L"VYX_DATA_ROOT");
        SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_dir.Path().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_previous.empty() ? NULL : m_previous.c_str());
    }
    const std::wstring& Root() const { return m_dir.Path(); }
    std::string RootU8() const { return U8(m_dir.Path()); }

    vyxtest::TempDir m_dir;

private:
    std::wstring m_previous;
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
