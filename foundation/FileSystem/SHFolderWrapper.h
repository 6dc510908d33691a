#pragma once
// The shell's folder query (SHGetFolderPathW of shell32.dll), loaded when first needed.
#include <afx.h>

class SHFolderWrapper
{
public:
    SHFolderWrapper();
    ~SHFolderWrapper();
    SHFolderWrapper(const SHFolderWrapper&) = delete;
    SHFolderWrapper& operator=(const SHFolderWrapper&) = delete;

    // Fills a buffer of MAX_PATH characters with the Program Files folder (created when
    // missing); S_OK or another success. Failures raise: Win32Error "LoadLibrary( %s )", the
    // family's base exception "Function '%s' not found", and FileSystemException around a
    // HResultException "SHGetFolderPathW".
    HRESULT GetFolderPath(wchar_t* pszPath);

private:
    typedef HRESULT(WINAPI* GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPWSTR);
    HMODULE m_hShell;
    GetFolderPathFn m_pfnGetFolderPath;
};
