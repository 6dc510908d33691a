#pragma once
// Running a program from a test (the product's programs lie in the program folder:
// TestPrograms.h).
#include <windows.h>
#include <string>
#include "TestBudgets.h"
#include "TestFiles.h"  // U8 for failure messages

namespace vyxtest {

// The running test program's own folder, without a trailing backslash.
std::wstring TestFolder();

// Runs a program with options (its own path quoted first) and waits at most budgetMs; its exit
// code, or ~0 when it could not start or did not end in time (it is then killed and the test
// fails). With pump, this thread's messages are pumped meanwhile (for programs that send
// messages to this thread's windows).
DWORD RunProgram(const std::wstring& exe, const std::wstring& options, DWORD budgetMs = budget::kProgramMs,
                 bool pump = false);
// Starts a program the same way without waiting: its process handle (the caller closes it), or
// NULL when it could not start (the test then fails).
HANDLE StartProgram(const std::wstring& exe, const std::wstring& options);

// A Windows service's state by its name (SERVICE_RUNNING, ...); 0 when it is not installed.
DWORD ServiceState(const wchar_t* serviceName);

} // namespace vyxtest
