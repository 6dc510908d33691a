// Asks Windows for the path of a loaded module and derives its file name and folder from it. The
// folder comes from the lookup bound to MAX_PATH, the file name from the one that takes long paths
// and adds a prefix. The methods are static and share no state, so they need no order of calls.
#define KEST_THIS_FILE L"..\\Application\\Application"
#include "Application/Application.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "FileSystem/Directories.h"
#include "FileSystem/Paths.h"

#include <vector>

CString Application::GetModulePath(HMODULE hModule)
{
    KEST_TRY
        wchar_t path[MAX_PATH + 1] = {};
        const DWORD n = ::GetModuleFileNameW(hModule, path, MAX_PATH);
        if (n == 0)
            KEST_RAISE(KestException::Win32Error(L"GetModuleFileName"));
        // A truncated path also returns a nonzero count; the full count together with the last
        // error marks the truncation.
        if (n == MAX_PATH && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            KEST_RAISE(KestException::Win32ErrorCode(L"GetModuleFileName", ERROR_INSUFFICIENT_BUFFER));
        // Input and output may share one buffer here. If the long form does not fit, the call
        // returns the size it needs, which the check against MAX_PATH below catches.
        const DWORD size = ::GetLongPathNameW(path, path, MAX_PATH);
        if (size == 0)
            KEST_RAISE(KestException::Win32Error(L"GetLongPathName"));
        if (size > MAX_PATH)
            KEST_RAISE(KestException::AssertionFailed1(L"dwSize <= MAX_PATH", static_cast<long>(size)));
        return CString(path);
    KEST_CHECKPOINT
}

CString Application::GetModulePathLong(HMODULE hModule)
{
    KEST_TRY
        try {
            const DWORD capacity = 32767;
            std::vector<wchar_t> path(capacity + 1, L'\0');
            const DWORD n = ::GetModuleFileNameW(hModule, path.data(), capacity);
            if (n == 0)
                KEST_RAISE(KestException::Win32Error(L"GetModuleFileName"));
            CString result(path.data(), static_cast<int>(n));
            // This call only measures, terminator included. On 0 the path found above is kept.
            const DWORD size = ::GetLongPathNameW(result, NULL, 0);
            if (size != 0) {
                std::vector<wchar_t> longPath(size + 1, L'\0');
                const DWORD got = ::GetLongPathNameW(result, longPath.data(), size + 1);
                if (got == 0 || got > size)
                    KEST_RAISE(KestException::Win32Error(L"GetLongPathName"));
                result = longPath.data();
            }
            return Paths::AddLongPathPrefix(result);
        } catch (CException* e) {
            // The wrapper is built while the MFC exception still exists; only then is it deleted.
            KestException::MFCException wrapped(e);
            e->Delete();
            KEST_RAISE(wrapped);
        }
        return CString();
    KEST_CHECKPOINT
}

CString Application::GetModuleFileName(HMODULE hModule)
{
    KEST_TRY
        const CString path = GetModulePathLong(hModule);
        // For "\\?\C:\App\a.exe" the last backslash is at index 10, so Mid(11) gives "a.exe".
        const int slash = path.ReverseFind(L'\\');
        return slash < 0 ? path : path.Mid(slash + 1);
    KEST_CHECKPOINT
}

CString Application::GetModuleDirectory(HMODULE hModule)
{
    KEST_TRY
        return Directories::GetParent(GetModulePath(hModule));
    KEST_CHECKPOINT
}
