/*
 * Registry, naming and process helpers for tests that register this program and run it again as a
 * child. The registry readers return a marker value instead of an error code, so a result can go
 * straight into an assertion. RunSelf builds its command line from SelfPath and waits a limited
 * time for the child.
 */
#include "AtlTestSupport.h"

namespace atltest {

bool KeyExists(HKEY root, const std::wstring& path)
{
    HKEY h = NULL;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name)
{
    HKEY h = NULL;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return L"<missing>";
    wchar_t buf[2048];
    DWORD type = 0;
    // One character is held back because registry strings may be stored unterminated: at most 4094
    // of the 4096 bytes are filled, leaving index 2047 for the zero. Longer values read as
    // missing.
    DWORD bytes = sizeof(buf) - sizeof(wchar_t);
    const LONG rc = RegQueryValueExW(h, name, NULL, &type, reinterpret_cast<BYTE*>(buf), &bytes);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return L"<missing>";
    buf[bytes / sizeof(wchar_t)] = 0;
    return buf;
}

// A stored 0xFFFFFFFF can't be told from a missing or wrongly typed value.
DWORD ReadDword(HKEY root, const std::wstring& path, const wchar_t* name)
{
    HKEY h = NULL;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    DWORD value = 0;
    DWORD type = 0;
    DWORD bytes = sizeof(value);
    const LONG rc = RegQueryValueExW(h, name, NULL, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    RegCloseKey(h);
    return (rc == ERROR_SUCCESS && type == REG_DWORD) ? value : 0xFFFFFFFF;
}

void DeleteTree(HKEY root, const std::wstring& path)
{
    HKEY h = NULL;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &h) != ERROR_SUCCESS)
        return;
    // RegDeleteKeyW refuses a key that has subkeys, so children go first. Each deletion shifts the
    // rest down, hence index 0 every time.
    for (;;) {
        wchar_t sub[256];
        DWORD cch = 256;
        if (RegEnumKeyExW(h, 0, sub, &cch, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        DeleteTree(h, sub);
    }
    RegCloseKey(h);
    RegDeleteKeyW(root, path.c_str());
}

std::wstring SelfPath()
{
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(NULL, buf, MAX_PATH * 2);
    return std::wstring(buf, n);
}

std::wstring UniqueName(const wchar_t* prefix)
{
    static LONG counter = 0;
    wchar_t buf[128];
    // The process id separates concurrent runs, the counter separates calls within one.
    wsprintfW(buf, L"%s%lu_%lu_%ld", prefix, GetCurrentProcessId(), GetTickCount(), InterlockedIncrement(&counter));
    return buf;
}

DWORD RunSelf(const std::wstring& args, std::wstring* error, DWORD budgetMs)
{
    // CreateProcessW may modify the command line, so it needs this writable string.
    std::wstring cmd = L"\"" + SelfPath() + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        if (error)
            *error = L"CreateProcess failed for " + cmd;
        return 0xFFFFFFFF;
    }
    CloseHandle(pi.hThread);
    const DWORD wait = WaitForSingleObject(pi.hProcess, budgetMs);
    DWORD code = 0xFFFFFFFF;
    if (wait == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 0xFFFFFFFF);
        if (error)
            *error = L"did not end in time: " + cmd;
    }
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace atltest
