// Starts other programs, either through the shell or directly with CreateProcessW. The two launch
// methods copy their arguments into shared variables, and RunLaunchThread then runs LaunchThread
// on a new thread and blocks until it ends, handing back its exit code as the result. That shared
// state is why launches must not overlap. RunAndWait uses none of the launch arguments and works
// on the caller's thread, but reports failures through the same Report.
#define KEST_THIS_FILE L"..\\Rekovo\\ProcessLauncher"
#include "ProcessLauncher.h"
#include <shellapi.h>
#include <vector>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"

namespace {

// The launch's arguments: one launch at a time.
int g_mode = 0;
std::wstring g_file, g_params, g_folder;
// Mode 5 reads only these narrow texts and the other modes only the wide ones, so LaunchNarrow
// belongs with mode 5 and Launch with the rest. A mismatch would use texts left from an earlier
// launch.
std::string g_fileA, g_paramsA, g_folderA;
// These keep a null argument apart from an empty one: null is passed to the shell as NULL, empty
// as "".
bool g_hasParams = false, g_hasFolder = false;
// STILL_ACTIVE is 259, so a program that itself exits with 259 cannot be told from one whose code
// was not read.
volatile DWORD g_exitCode = STILL_ACTIVE;
Logger* g_logger = NULL;
bool g_scripted = false;

// Outside a scripted run the box holds up the calling thread until the user closes it, and with it
// a waiting Launch.
void Report(const std::wstring& text)
{
    if (g_logger)
        g_logger->Write(text, Logger::kMain);
    if (!g_scripted)
        ::MessageBoxW(NULL, text.c_str(), L"Rekovo", MB_OK);
}

std::wstring Widen(const std::string& s)
{
    std::wstring w;
    // Each byte becomes one character without a code page, which serves for the error text. The
    // cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (char c : s)
        w.push_back(static_cast<unsigned char>(c));
    return w;
}

DWORD WINAPI LaunchThread(LPVOID)
{
    const int mode = g_mode;
    const bool com = mode != 4;
    bool comUp = false;
    DWORD rc = 0;
    try {
        if (com) {
            const HRESULT hr = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
            if (FAILED(hr))
                KEST_RAISE(KestException::HResultException(L"CoInitializeEx", hr));
            // Set only after success, so a failed CoInitializeEx is not followed by
            // CoUninitialize.
            comUp = true;
            if (mode == 5)
                ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        }
        HANDLE process = NULL;
        // Mode 0 passes neither parameters nor folder and yields no process handle, so nothing is
        // waited for and the exit code stays STILL_ACTIVE.
        if (mode == 0) {
            ::ShellExecuteW(NULL, L"open", g_file.c_str(), NULL, NULL, SW_SHOWNORMAL);
        } else if (mode == 5) {
            SHELLEXECUTEINFOA sei = {};
            sei.cbSize = sizeof(sei);
            sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;  // a failure is logged and returned, not shown twice
            sei.lpVerb = "open";
            sei.lpFile = g_fileA.c_str();
            sei.lpParameters = g_hasParams ? g_paramsA.c_str() : NULL;
            sei.lpDirectory = g_hasFolder ? g_folderA.c_str() : NULL;
            sei.nShow = SW_HIDE;
            if (!::ShellExecuteExA(&sei))
                KEST_RAISE(KestException::AssertionFailed0(L"bSuccess == TRUE"));
            process = sei.hProcess;
        } else {
            SHELLEXECUTEINFOW sei = {};
            sei.cbSize = sizeof(sei);
            sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;  // a failure is logged and returned, not shown twice
            sei.lpVerb = mode == 3 ? L"runas" : L"open";
            sei.lpFile = g_file.c_str();
            // Mode 1 leaves out parameters and folder even when the caller gave them; modes 2 to 4
            // pass them on.
            const bool all = mode >= 2;
            sei.lpParameters = all && g_hasParams ? g_params.c_str() : NULL;
            sei.lpDirectory = all && g_hasFolder ? g_folder.c_str() : NULL;
            sei.nShow = mode == 1 ? SW_SHOWNORMAL : SW_HIDE;
            if (!::ShellExecuteExW(&sei))
                KEST_RAISE(KestException::AssertionFailed0(L"bSuccess == TRUE"));
            process = sei.hProcess;
        }
        // The shell can succeed without a process handle, for instance when a running program
        // takes over the document. The launch then still returns 0, with no exit code.
        if (process) {
            // Mode 4 only closes the handle, which does not end the started program.
            if (mode != 4) {
                ::WaitForSingleObject(process, INFINITE);
                DWORD code = STILL_ACTIVE;
                if (::GetExitCodeProcess(process, &code))
                    g_exitCode = code;
            }
            ::CloseHandle(process);
        }
    } catch (KestException::Exception& e) {
        wchar_t text[2048];
        const std::wstring file = mode == 5 ? Widen(g_fileA) : g_file;
        const std::wstring params = mode == 5 ? Widen(g_paramsA) : g_params;
        swprintf(text, 2048, L"ProcessLauncher Job Exception using path(%ls), params(%ls), Error: %ls", file.c_str(),
                 params.c_str(), e.GetMessage().c_str());
        Report(text);
        rc = 1;
    }
    if (comUp)
        ::CoUninitialize();
    return rc;
}

int RunLaunchThread()
{
    // Reset before the thread exists; done later, it could overwrite the code the thread has just
    // stored.
    g_exitCode = STILL_ACTIVE;
    HANDLE thread = ::CreateThread(NULL, 0, LaunchThread, NULL, 0, NULL);
    if (thread == NULL)
        return -3;
    DWORD code = 0;
    // Stays -3 unless both the wait and the reading of the thread's code succeed.
    int result = -3;
    if (::WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeThread(thread, &code))
        result = static_cast<int>(code);
    ::CloseHandle(thread);
    return result;
}

}  // namespace

int ProcessLauncher::Launch(int nMode, const wchar_t* pszFile, const wchar_t* pszParams, const wchar_t* pszFolder)
{
    g_mode = nMode;
    g_file = pszFile ? pszFile : L"";
    g_hasParams = pszParams != NULL;
    g_params = pszParams ? pszParams : L"";
    g_hasFolder = pszFolder != NULL;
    g_folder = pszFolder ? pszFolder : L"";
    return RunLaunchThread();
}

int ProcessLauncher::LaunchNarrow(int nMode, const char* pszFile, const char* pszParams, const char* pszFolder)
{
    g_mode = nMode;
    g_fileA = pszFile ? pszFile : "";
    g_hasParams = pszParams != NULL;
    g_paramsA = pszParams ? pszParams : "";
    g_hasFolder = pszFolder != NULL;
    g_folderA = pszFolder ? pszFolder : "";
    return RunLaunchThread();
}

DWORD ProcessLauncher::GetLastExitCode()
{
    return g_exitCode;
}

void ProcessLauncher::SetReporting(Logger* pLogger, bool bScripted)
{
    // Only the pointer is kept, so the logger must outlive later launches and RunAndWait calls.
    g_logger = pLogger;
    g_scripted = bScripted;
}

// True says nothing about the program's own success: one that exits with 3 gives true and
// *pExitCode 3. On false *pExitCode is left untouched.
bool RunAndWait(const std::wstring& application, const std::wstring& commandLine, DWORD* pExitCode)
{
    try {
        // CreateProcessW may write into the command line, so it gets a private, null-terminated
        // copy instead of the caller's string.
        std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
        cmd.push_back(0);
        SECURITY_ATTRIBUTES sa = { sizeof(sa), NULL, TRUE };
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi = {};
        // With no application name, CreateProcessW takes the program from the start of the command
        // line.
        if (!::CreateProcessW(application.empty() ? NULL : application.c_str(), cmd.data(), &sa, &sa, TRUE,
                              NORMAL_PRIORITY_CLASS, NULL, NULL, &si, &pi)) {
            wchar_t text[2048];
            swprintf(text, 2048, L"CreateProcess Error on command: %ls", commandLine.c_str());
            KEST_RAISE(KestException::Win32Error(text));
        }
        ::CloseHandle(pi.hThread);
        const DWORD w = ::WaitForSingleObject(pi.hProcess, INFINITE);
        // The process handle is closed before each raise, because pi is out of scope in the catch
        // block.
        if (w == WAIT_FAILED) {
            ::CloseHandle(pi.hProcess);
            KEST_RAISE(KestException::Win32Error(L"WaitForSingleObject"));
        }
        if (w != WAIT_OBJECT_0) {
            ::CloseHandle(pi.hProcess);
            wchar_t text[64];
            swprintf(text, 64, L"WaitForSingleObject: Error %d", static_cast<int>(w));
            KEST_RAISE(KestException::Exception(text));
        }
        DWORD code = 0;
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hProcess);
        if (pExitCode)
            *pExitCode = code;
        return true;
    } catch (KestException::Exception& e) {
        Report(e.GetMessage());
        return false;
    }
}
