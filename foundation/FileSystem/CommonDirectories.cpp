// Asks Windows for two system folders and returns each through Paths::AddLongPathPrefix. The
// Windows folder takes two calls, one for the size and one for the text.
#define KEST_THIS_FILE L"..\\FileSystem\\CommonDirectories"
#include "FileSystem/CommonDirectories.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "FileSystem/Paths.h"
#include "FileSystem/SHFolderWrapper.h"

#include <stdio.h>
#include <vector>

CString CommonDirectories::GetProgramFilesDirectory()
{
    KEST_TRY
        wchar_t path[MAX_PATH + 1] = {};
        SHFolderWrapper shell;
        shell.GetFolderPath(path);
        return Paths::AddLongPathPrefix(path);
    KEST_CHECKPOINT
}

CString CommonDirectories::GetWindowsDirectory()
{
    KEST_TRY
        const UINT length = ::GetWindowsDirectoryW(NULL, 0);
        // The size query counts the terminator, the second call does not: C:\Windows gives 11, a
        // buffer of 12, then 10. A second result above length means the path no longer fits.
        std::vector<wchar_t> buffer(length + 1, L'\0');
        const UINT got = length ? ::GetWindowsDirectoryW(buffer.data(), length + 1) : 0;
        if (got == 0 || got > length) {
            wchar_t text[128];
            swprintf(text, 128, L"::GetWindowsDirectory(%p, %d)", static_cast<void*>(buffer.data()), static_cast<int>(length));
            KestException::Win32Error cause(text);
            KEST_RAISE(FileSystemException(cause, L"Unable to get Windows directory"));
        }
        return Paths::AddLongPathPrefix(buffer.data());
    KEST_CHECKPOINT
}
