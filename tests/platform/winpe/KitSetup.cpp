// Sets the build's deployment kit up for the tests: captures each architecture's winpe.wim from
// the WinPE base tree with the kit's own Dism (the build cannot run Windows programs) and puts
// diskpart.exe into the Windows folder's System32, where it belongs. Exit code 0 when all of it
// worked. Argument: the kit root of the build (holding "Windows AIK", "winpe-base", "System32").
#include <windows.h>
#include <cstdio>
#include <string>

namespace {

DWORD Run(const std::wstring& commandLine)
{
    std::wstring cmd = commandLine;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return ::GetLastError() ? ::GetLastError() : 1;
    ::CloseHandle(pi.hThread);
    DWORD code = 1;
    if (::WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0 || !::GetExitCodeProcess(pi.hProcess, &code))
        code = 1;
    ::CloseHandle(pi.hProcess);
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: winpe_kit_setup <kit root>\n");
        return 2;
    }
    wchar_t full[MAX_PATH * 2] = {};
    ::GetFullPathNameW(argv[1], MAX_PATH * 2, full, NULL);
    const std::wstring root = full, kit = root + L"\\Windows AIK";
    int failures = 0;
    for (const wchar_t* arch : { L"amd64", L"x86" }) {
        const std::wstring dism = kit + L"\\Tools\\" + arch + L"\\Servicing\\Dism.exe";
        const std::wstring wim = kit + L"\\Tools\\PETools\\" + arch + L"\\winpe.wim";
        const DWORD rc = Run(L"\"" + dism + L"\" /Capture-Image \"/ImageFile:" + wim + L"\" \"/CaptureDir:" + root +
                             L"\\winpe-base\" /Name:WinPE");
        fwprintf(stdout, L"capture %ls: %lu\n", wim.c_str(), static_cast<unsigned long>(rc));
        failures += rc != 0;
    }
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemDirectoryW(windows, MAX_PATH);
    const std::wstring diskpart = std::wstring(windows) + L"\\diskpart.exe";
    if (!::CopyFileW((root + L"\\System32\\diskpart.exe").c_str(), diskpart.c_str(), FALSE)) {
        fwprintf(stdout, L"copy %ls: %lu\n", diskpart.c_str(), ::GetLastError());
        ++failures;
    }
    return failures ? 1 : 0;
}
