#pragma once
// The WOW64 functions of kernel32, looked up at run time because older Windows versions lack them.
//
// A 32-bit process on 64-bit Windows switches file-system redirection off around file work that
// must see the real system folders, on one thread:
//   PVOID old = NULL;
//   Wow64::DisableWow64FsRedirection(&old);
//   ... file work ...
//   Wow64::RevertWow64FsRedirection(old);
// A missing function makes IsWow64 answer false and the other two do nothing; a failing one raises
// Wow64Exception ("Wow64::IsWow64 failure" ...) caused by the Win32Error of the call.
#include <windows.h>

class Wow64
{
public:
    static bool IsWow64();
    static void DisableWow64FsRedirection(PVOID* oldValue);
    static void RevertWow64FsRedirection(PVOID oldValue);

    // How the functions are found: by default GetProcAddress on the module "kernel32". A test
    // installs its own lookup to reach the paths a 64-bit process never takes; null restores the
    // default. Returns the lookup in place before.
    typedef FARPROC (*ProcLookup)(const char* name);
    static ProcLookup SetProcLookup(ProcLookup lookup);
    static FARPROC LookUp(const char* name);
};
