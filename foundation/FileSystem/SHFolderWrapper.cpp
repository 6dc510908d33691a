// Loads shell32.dll and looks up its folder function on the first call of GetFolderPath, then
// keeps both for the life of the object, whose destructor releases the library.
#define KEST_THIS_FILE L"..\\FileSystem\\SHFolderWrapper"
#include "FileSystem/SHFolderWrapper.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <stdio.h>

SHFolderWrapper::SHFolderWrapper() : m_hShell(NULL), m_pfnGetFolderPath(NULL)
{
}

SHFolderWrapper::~SHFolderWrapper()
{
    // The function pointer is valid only while this handle is held.
    if (m_hShell)
        ::FreeLibrary(m_hShell);
}

HRESULT SHFolderWrapper::GetFolderPath(wchar_t* pszPath)
{
    KEST_PRECONDITION(pszPath != NULL);
    KEST_TRY
        const wchar_t kLibrary[] = L"shell32.dll";
        // Each of the two steps is skipped once it has succeeded. After a failed load the handle
        // is still NULL, so the next call tries again.
        if (m_hShell == NULL) {
            m_hShell = ::LoadLibraryW(kLibrary);
            if (m_hShell == NULL) {
                wchar_t text[64];
                swprintf(text, 64, L"LoadLibrary( %ls )", kLibrary);
                KEST_RAISE(KestException::Win32Error(text));
            }
        }
        if (m_pfnGetFolderPath == NULL) {
            m_pfnGetFolderPath = reinterpret_cast<GetFolderPathFn>(
                reinterpret_cast<void (*)()>(::GetProcAddress(m_hShell, "SHGetFolderPathW")));
            if (m_pfnGetFolderPath == NULL)
                KEST_RAISE(KestException::Exception(L"Function 'SHGetFolderPathW' not found"));
        }
        // The error text further down prints this value with %d, so it shows there as 32806.
        const int kFolder = 0x8026;  // Program Files, created when missing
        const HRESULT hr = m_pfnGetFolderPath(NULL, kFolder, NULL, 0, pszPath);
        if (FAILED(hr)) {
            KestException::HResultException cause(L"SHGetFolderPathW", hr);
            wchar_t text[600];
            swprintf(text, 600, L"%ls( %p, %d, %0x, %ls ) failed", L"SHFolderWrapper::GetFolderPath", static_cast<void*>(NULL),
                     kFolder, 0u, pszPath);
            KEST_RAISE(FileSystemException(cause, text));
        }
        return hr;
    KEST_CHECKPOINT
}
