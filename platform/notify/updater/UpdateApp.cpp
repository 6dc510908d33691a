// The updater: started by a program that downloaded an update, with
//     "UpdateApp.exe" /usr=yes /src="<setup>" /run="<program>" /cmd="<setup's arguments>" /win="<window>" /lng=<hex>
// It waits (bounded) until the window of that title is gone, checks the setup's signature again
// (the setup must be signed by the updater's own signer), runs the setup with the arguments,
// waits for it, and starts the program again. Exit codes: 0 done, 1 bad command line, 2 the
// window did not close, 3 the setup's signature was refused, 4 the setup could not be run (in
// both cases the program is started again all the same), 5 the program could not be started.
#include <windows.h>
#include <string>
#include "VyxSignature.h"

namespace {

const DWORD kWindowWaitMs = 60000;
const DWORD kSetupWaitMs = 30 * 60 * 1000;

struct Arguments
{
    std::wstring src, run, cmd, win, lng;
    bool bad = false;
};

// Values are /key=value, a value either in double quotes (without one inside) or up to the next
// blank. Unknown keys are skipped.
Arguments Parse(const wchar_t* p)
{
    Arguments a;
    // The program's own path first.
    if (*p == L'"') {
        p = wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (*p == 0)
            break;
        if (*p != L'/') {
            a.bad = true;
            break;
        }
        const wchar_t* key = ++p;
        while (*p && *p != L'=' && *p != L' ')
            ++p;
        const std::wstring name(key, p);
        std::wstring value;
        if (*p == L'=') {
            ++p;
            if (*p == L'"') {
                const wchar_t* end = wcschr(p + 1, L'"');
                if (end == NULL) {
                    a.bad = true;
                    break;
                }
                value.assign(p + 1, end);
                p = end + 1;
            } else {
                const wchar_t* start = p;
                while (*p && *p != L' ' && *p != L'\t')
                    ++p;
                value.assign(start, p);
            }
        }
        if (_wcsicmp(name.c_str(), L"src") == 0)
            a.src = value;
        else if (_wcsicmp(name.c_str(), L"run") == 0)
            a.run = value;
        else if (_wcsicmp(name.c_str(), L"cmd") == 0)
            a.cmd = value;
        else if (_wcsicmp(name.c_str(), L"win") == 0)
            a.win = value;
        else if (_wcsicmp(name.c_str(), L"lng") == 0)
            a.lng = value;
    }
    if (a.src.empty() || a.run.empty())
        a.bad = true;
    return a;
}

bool WindowGone(const std::wstring& title)
{
    if (title.empty())
        return true;
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += 250) {
        if (FindWindowW(NULL, title.c_str()) == NULL)
            return true;
        Sleep(250);
    }
    return FindWindowW(NULL, title.c_str()) == NULL;
}

bool Run(const std::wstring& program, const std::wstring& arguments, DWORD dwWaitMs)
{
    std::wstring line = L"\"" + program + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, folder.empty() ? NULL : folder.c_str(), &si, &pi))
        return false;
    if (dwWaitMs != 0)
        WaitForSingleObject(pi.hProcess, dwWaitMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const Arguments a = Parse(GetCommandLineW());
    if (a.bad)
        return 1;
    if (!WindowGone(a.win))
        return 2;
    // A refused or failed setup still gives the user the program back.
    const bool bTrusted = CommonVerifySigner(a.src.c_str(), NULL) == 0;
    const bool bSetup = bTrusted && Run(a.src, a.cmd, kSetupWaitMs);
    if (!Run(a.run, L"", 0))
        return 5;
    return !bTrusted ? 3 : bSetup ? 0 : 4;
}
