// Tests, converts, splits and joins path texts, and asks Windows for attributes, short and long
// names and free space. AddLongPathPrefix stands in front of the attribute queries: both Exists
// forms send their path through it, and IsDirectory builds on the second of them. The name and
// disk space queries do not add the long prefix. Nothing is kept between calls, so the operations
// need no particular order.
#define KEST_THIS_FILE L"..\\FileSystem\\Paths"
#include "FileSystem/Paths.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <vector>

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
// Both lengths count the characters of the texts above without the terminator, and must be changed
// together with them.
const int kLongPrefixLength = 4;
const int kLongUncPrefixLength = 8;

// The comparison is case sensitive. A text shorter than the prefix does not match, because its
// terminator already differs.
bool StartsWith(const CString& text, const wchar_t* prefix)
{
    return wcsncmp(text.GetString(), prefix, wcslen(prefix)) == 0;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "X:\..." : an absolute drive path.
bool IsAbsoluteDrivePath(const CString& path)
{
    return path.GetLength() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

} // namespace

bool Paths::Exists(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    KEST_TRY
        return ::GetFileAttributesW(AddLongPathPrefix(strPath)) != INVALID_FILE_ATTRIBUTES;
    KEST_CHECKPOINT
}

bool Paths::Exists(const CString& strPath, bool& bIsDirectory)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    KEST_TRY
        const DWORD attributes = ::GetFileAttributesW(AddLongPathPrefix(strPath));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            bIsDirectory = true;
        return true;
    KEST_CHECKPOINT
}

bool Paths::IsDirectory(const CString& strPath)
{
    KEST_TRY
        bool isDirectory = false;
        // The flag has to start as false, because Exists sets it for a directory and otherwise
        // leaves it alone.
        return Exists(strPath, isDirectory) && isDirectory;
    KEST_CHECKPOINT
}

bool Paths::HasLongPathPrefix(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    return strPath.Find(kLongPrefix) >= 0;
}

CString Paths::AddLongPathPrefix(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    KEST_TRY
        if (HasLongPathPrefix(strPath))
            return strPath;
        // A device path such as \\.\PhysicalDrive0 is already in the form Windows takes.
        if (StartsWith(strPath, L"\\\\.\\"))
            return strPath;
        if (IsAbsoluteDrivePath(strPath))
            return CString(kLongPrefix) + strPath;
        // Relative ("dir\f"), drive-relative ("C:f", "C:") and rooted ("\dir") paths depend on
        // the current directory; in the long form they would name a server instead.
        if (!StartsWith(strPath, L"\\\\"))
            KEST_RAISE(InvalidUncPath(strPath));
        return CString(kLongUncPrefix) + strPath.Mid(2);
    KEST_CHECKPOINT
}

CString Paths::RemoveLongPathPrefix(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    if (!HasLongPathPrefix(strPath))
        return strPath;
    // The longer prefix is tested first, because it begins with the shorter one; cutting only four
    // characters from \\?\UNC\srv\share would leave UNC\srv\share.
    if (StartsWith(strPath, kLongUncPrefix))
        return CString(L"\\\\") + strPath.Mid(kLongUncPrefixLength);
    return strPath.Mid(kLongPrefixLength);
}

int Paths::GetRootLength(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    const int length = strPath.GetLength();
    // A colon marks a drive path, with or without the long prefix. In \\?\C:\x it sits at index 5,
    // so the root is the 7 characters up to and including the backslash behind it.
    const int colon = strPath.Find(L':');
    if (colon >= 0) {
        if (colon + 1 >= length)
            KEST_RAISE(InvalidUncPath(strPath));
        return colon + 2;
    }

    int prefix = 0;
    // The long form also begins with two backslashes, so it must be recognised first; otherwise
    // the question mark would be taken for the server.
    if (StartsWith(strPath, kLongUncPrefix))
        prefix = kLongUncPrefixLength;
    else if (StartsWith(strPath, L"\\\\"))
        prefix = 2;
    else
        KEST_RAISE(InvalidUncPath(strPath));

    const int serverEnd = strPath.Find(L'\\', prefix);
    // At least two characters must follow the server's backslash: \\srv\s has length 7 and
    // serverEnd 5, which leaves one and raises.
    if (serverEnd < 0 || length - (serverEnd + 1) < 2)
        KEST_RAISE(InvalidUncPath(strPath));
    const int shareEnd = strPath.Find(L'\\', serverEnd + 1);
    return shareEnd < 0 ? length : shareEnd + 1;
}

CString Paths::GetRoot(const CString& strPath)
{
    return strPath.Left(GetRootLength(strPath));
}

CString Paths::Combine(const CString& strPath1, const CString& strPath2)
{
    KEST_PRECONDITION(!strPath1.IsEmpty());
    KEST_PRECONDITION(!strPath2.IsEmpty());
    CString combined = strPath1;
    // A backslash at the start of strPath2 is kept, so C:\a and \b give C:\a\\b.
    if (combined[combined.GetLength() - 1] != L'\\')
        combined += L'\\';
    combined += strPath2;
    return combined;
}

CString Paths::GetShortPathName(const CString& strLongPath)
{
    KEST_PRECONDITION(!strLongPath.IsEmpty());
    KEST_TRY
        // 260 characters cover every short name Windows makes for an ordinary path; a longer
        // one (a deep tree) is asked for again with the size Windows reports.
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD n = ::GetShortPathNameW(strLongPath, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) {
                KestException::Win32Error cause(L"GetShortPathName");
                KEST_RAISE(FileSystemException(cause, strLongPath));
            }
            // On success Windows returns the length without the terminator, otherwise the size
            // needed with it. A result below the buffer size therefore means that the name is
            // complete.
            if (n < buffer.size())
                return CString(buffer.data(), static_cast<int>(n));
            buffer.resize(n + 1);
        }
    KEST_CHECKPOINT
}

CString Paths::GetLongPathName(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    KEST_TRY
        DWORD needed = ::GetLongPathNameW(strPath, NULL, 0);
        for (;;) {
            if (needed == 0) {
                KestException::Win32Error cause(L"GetLongPathName");
                KEST_RAISE(FileSystemException(cause, strPath));
            }
            std::vector<wchar_t> buffer(needed + 1);
            const DWORD n = ::GetLongPathNameW(strPath, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n != 0 && n < buffer.size())
                return CString(buffer.data(), static_cast<int>(n));
            needed = n;  // 0 raises above; a larger size means the name changed meanwhile
        }
    KEST_CHECKPOINT
}

ULONGLONG Paths::GetFreeDiskSpace(const CString& strPath, bool bBinaryUnits)
{
    CString path = strPath;
    // GetDiskFreeSpaceEx wants a share root with its trailing backslash.
    if (StartsWith(path, L"\\\\") && path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    ULARGE_INTEGER freeToCaller;
    if (!::GetDiskFreeSpaceExW(path, &freeToCaller, NULL, NULL))
        KEST_RAISE(FailedToGetDiskFreeSpaceEx(path, ::GetLastError()));
    // The division drops the remainder: 1,073,741,824 free bytes give 1024 in binary units and
    // 1073 in decimal ones.
    const ULONGLONG unit = bBinaryUnits ? 1048576ull : 1000000ull;
    return freeToCaller.QuadPart / unit;
}
