#pragma once
// Helpers of the ATL layer's tests: COM for a test, registry reading, running this program as
// its own server.
#include <windows.h>
#include <string>

namespace atltest {

// Joins the multithreaded apartment for the scope.
class ComScope
{
public:
    ComScope() : m_hr(CoInitializeEx(NULL, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

bool KeyExists(HKEY root, const std::wstring& path);
// The text value (NULL name: default value), or L"<missing>".
std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name = NULL);
// The DWORD value, or 0xFFFFFFFF when missing.
DWORD ReadDword(HKEY root, const std::wstring& path, const wchar_t* name);
// Deletes a key tree; for clean-up.
void DeleteTree(HKEY root, const std::wstring& path);

// This program's full path.
std::wstring SelfPath();
// A name unique to this run: prefix, process id and a counter.
std::wstring UniqueName(const wchar_t* prefix);

// Runs this program with args (after its quoted path), waits at most budgetMs, returns its exit
// code, or a text of what went wrong in *error (then the return value is 0xFFFFFFFF).
DWORD RunSelf(const std::wstring& args, std::wstring* error, DWORD budgetMs = 30000);

} // namespace atltest
