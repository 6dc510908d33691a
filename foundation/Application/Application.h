#pragma once
// The running program's (or a loaded module's) full path, folder and file name.
#include <afx.h>

class Application
{
public:
    // The module's full path in its long form, at most 260 characters (NULL: the program).
    // Raises Win32Error "GetModuleFileName" or "GetLongPathName", Win32ErrorCode 122 when the
    // path fills the buffer, AssertionFailed1 "dwSize <= MAX_PATH" when the long form is longer.
    static CString GetModulePath(HMODULE hModule = NULL);
    // The full path up to 32767 characters with the long-path prefix; a path without a long
    // form comes back as it is (prefixed).
    static CString GetModulePathLong(HMODULE hModule = NULL);
    // The text after the last "\" of GetModulePathLong.
    static CString GetModuleFileName(HMODULE hModule = NULL);
    // The folder of GetModulePath, without a trailing "\".
    static CString GetModuleDirectory(HMODULE hModule = NULL);
};
