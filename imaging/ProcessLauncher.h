#pragma once
// Starting other programs. ProcessLauncher goes through the shell in one of six modes on a
// short-lived thread of its own (0 "open" of a file, not waiting; 1 "open" waiting; 2 "open"
// hidden with parameters and folder, waiting; 3 the same with "runas"; 4 as 2 without COM and
// without waiting; 5 as 2 with narrow texts) and returns 0 (the launch thread ended normally), 1
// (the launch failed and was reported) or -3 (the launch thread could not be run). The started
// program's exit code of a waiting mode is kept for the caller. RunAndWait creates a process
// directly, hidden, and waits for it.
#include <windows.h>
#include <string>

class Logger;

class ProcessLauncher
{
public:
    static int Launch(int nMode, const wchar_t* pszFile, const wchar_t* pszParams, const wchar_t* pszFolder);
    static int LaunchNarrow(int nMode, const char* pszFile, const char* pszParams, const char* pszFolder);
    // The exit code of the program the last waiting launch started (STILL_ACTIVE when none).
    static DWORD GetLastExitCode();
    // Where failures are reported: the main log, and a message box unless the tool runs a script.
    static void SetReporting(Logger* pLogger, bool bScripted);
};

// True when the process was created and has ended; false after a reported failure. pExitCode (may
// be null) receives the program's exit code.
bool RunAndWait(const std::wstring& application, const std::wstring& commandLine, DWORD* pExitCode = NULL);
