#define KEST_THIS_FILE L"..\\FileSystem\\Directories"
#include "FileSystem/Directories.h"
#include "FileSystem/Files.h"
#include "FileSystem/FileSystemInternal.h"
#include "FileSystem/Paths.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Strings/tstring.h"

#include <vector>

using FileSystemInternal::IsDirectoryEntry;
using FileSystemInternal::IsDotsName;
using FileSystemInternal::IsReparseEntry;
using FileSystemInternal::ScopedFind;

namespace {

// The long form without a trailing "\" (\\?\C: for C:\): the base to which "\name" and "\*.*"
// are appended.
CString LongBase(const CString& directory)
{
    return Directories::RemoveTrailingBackslash(Paths::AddLongPathPrefix(directory));
}

// The long form as Windows wants it for a query of the directory itself: without a trailing
// "\", except for a root, which needs it (\\?\C:\ is the root folder, \\?\C: the volume).
CString LongQueryForm(const CString& directory)
{
    const CString base = LongBase(directory);
    return Directories::IsRootPath(base) ? Directories::AddTrailingBackslash(base) : base;
}

bool IsExistingDirectory(const CString& longPath)
{
    const DWORD attributes = ::GetFileAttributesW(longPath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True when the directory can be listed and holds nothing but "." and "..".
bool IsEmptyDirectory(const CString& longBase)
{
    WIN32_FIND_DATAW data;
    ScopedFind find(longBase + L"\\*.*", data);
    if (!find.IsValid())
        return false;
    do {
        if (!IsDotsName(data.cFileName))
            return false;
    } while (find.Next(data));
    return true;
}

// --- creation -----------------------------------------------------------------------------------

enum CreateOutcome { Created, RootMissing, ExistsAsFile, CreateFailed };

struct CreateResult
{
    CreateOutcome outcome;
    DWORD error;
};

// Creates one level; an existing directory counts as success. A failure that still leaves a
// directory there (some servers answer "access denied" for an existing folder) counts too.
CreateResult CreateOneLevel(const CString& longPath, bool last)
{
    CreateResult ok = {Created, ERROR_SUCCESS};
    if (::CreateDirectoryW(longPath, NULL))
        return ok;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        // The last level must really be a folder; a file of that name is reported as such. A
        // file in the way at an upper level makes the next level fail.
        if (last && !IsExistingDirectory(longPath)) {
            CreateResult file = {ExistsAsFile, ERROR_ALREADY_EXISTS};
            return file;
        }
        return ok;
    }
    if (IsExistingDirectory(longPath))
        return ok;
    CreateResult failed = {CreateFailed, error};
    return failed;
}

CreateResult CreateTree(const CString& directory)
{
    CreateResult ok = {Created, ERROR_SUCCESS};
    if (Directories::IsRootPath(directory)) {
        if (Paths::Exists(Directories::AddTrailingBackslash(directory)))
            return ok;
        CreateResult missing = {RootMissing, ::GetLastError()};
        return missing;
    }

    const CString path = LongBase(directory);
    bool isDirectory = false;
    if (Paths::Exists(path, isDirectory)) {
        CreateResult file = {ExistsAsFile, ERROR_ALREADY_EXISTS};
        return isDirectory ? ok : file;
    }

    for (int i = path.Find(L'\\', Paths::GetRootLength(path)); i >= 0; i = path.Find(L'\\', i + 1)) {
        const CString part = path.Left(i);
        if (part == L"\\")
            continue;
        const CreateResult level = CreateOneLevel(part, false);
        if (level.outcome != Created)
            return level;
    }
    return CreateOneLevel(path, true);
}

// --- removal ------------------------------------------------------------------------------------

// Removes a junction or directory symbolic link itself; its target is not touched.
bool RemoveLink(const CString& longPath, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(longPath, attributes & ~FILE_ATTRIBUTE_READONLY);
    return ::RemoveDirectoryW(longPath) != FALSE;
}

// Deletes the entries of longBase that match the pattern, in listing order: files always, and
// folders (as whole trees) only when withDirectories is set.
void DeleteEntries(const CString& longBase, const CString& pattern, bool withDirectories)
{
    WIN32_FIND_DATAW data;
    ScopedFind find(longBase + L"\\" + pattern, data);
    if (!find.IsValid())
        return;
    do {
        if (IsDotsName(data.cFileName))
            continue;
        const bool isDirectory = IsDirectoryEntry(data);
        if (isDirectory && !withDirectories)
            continue;
        const CString entry = longBase + L"\\" + data.cFileName;
        if (isDirectory && IsReparseEntry(data)) {
            RemoveLink(entry, data.dwFileAttributes);
            continue;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(entry, data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (isDirectory)
            Directories::DeleteDirectoryTree(entry, false);
        else
            Files::TryDeleteFile(entry);
    } while (find.Next(data));
}

// --- copy ---------------------------------------------------------------------------------------

struct Identity
{
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    bool operator==(const Identity& o) const
    {
        return volume == o.volume && indexHigh == o.indexHigh && indexLow == o.indexLow;
    }
};

// The volume and file index of what the path names (links are followed); false when it cannot
// be opened.
bool GetIdentity(const CString& longPath, Identity& identity)
{
    HANDLE h = ::CreateFileW(longPath, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!ok)
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.indexHigh = info.nFileIndexHigh;
    identity.indexLow = info.nFileIndexLow;
    return true;
}

bool Contains(const std::vector<Identity>& set, const Identity& identity)
{
    for (const Identity& i : set) {
        if (i == identity)
            return true;
    }
    return false;
}

// Copies one file over an existing one without deleting it first, so a copy that fails leaves
// the old file as it was. A hidden or system destination (which CopyFile refuses to replace) has
// those attributes cleared for the copy and given back if the copy fails; read-only stays
// protected.
DWORD CopyOneFile(const CString& source, const CString& destination)
{
    const DWORD existing = ::GetFileAttributesW(destination);
    const DWORD guarded = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const bool unguard = existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY) &&
                         !(existing & FILE_ATTRIBUTE_READONLY) && (existing & guarded);
    if (unguard)
        ::SetFileAttributesW(destination, existing & ~guarded);
    if (::CopyFileW(source, destination, FALSE))
        return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    if (unguard)
        ::SetFileAttributesW(destination, existing);
    return error;
}

// guard holds the source and destination folders on the way down; a folder met again (through a
// link, or a link to the destination) is not copied into itself.
DWORD CopyTree(const CString& source, const CString& destination, std::vector<Identity>& guard)
{
    const CreateResult created = CreateTree(destination);
    if (created.outcome != Created)
        return created.error != ERROR_SUCCESS ? created.error : ERROR_CANNOT_MAKE;

    const size_t guardSize = guard.size();
    Identity identity;
    if (GetIdentity(LongQueryForm(source), identity))
        guard.push_back(identity);
    if (GetIdentity(LongQueryForm(destination), identity))
        guard.push_back(identity);

    DWORD result = ERROR_SUCCESS;
    WIN32_FIND_DATAW data;
    ScopedFind find(source + L"\\*.*", data);
    if (!find.IsValid()) {
        // Only an empty root lists nothing at all; anything else is a real failure.
        const DWORD error = ::GetLastError();
        result = error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    } else {
        do {
            if (IsDotsName(data.cFileName))
                continue;
            const CString from = source + L"\\" + data.cFileName;
            const CString to = destination + L"\\" + data.cFileName;
            if (IsDirectoryEntry(data)) {
                if (GetIdentity(from, identity) && Contains(guard, identity))
                    continue;
                result = CopyTree(from, to, guard);
            } else {
                result = CopyOneFile(from, to);
            }
            if (result != ERROR_SUCCESS)
                break;
        } while (find.Next(data));
        if (result == ERROR_SUCCESS) {
            const DWORD error = ::GetLastError();
            result = error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
        }
    }
    guard.resize(guardSize);
    return result;
}

// --- size and listing ---------------------------------------------------------------------------

bool Cancelled(const volatile bool* pbCancel)
{
    return pbCancel && *pbCancel;
}

// Returns false once the walk is cancelled.
bool AddSizes(const CString& longBase, const volatile bool* pbCancel, ULONGLONG& total)
{
    WIN32_FIND_DATAW data;
    ScopedFind find(longBase + L"\\*.*", data);
    if (!find.IsValid())
        return !Cancelled(pbCancel);
    do {
        if (Cancelled(pbCancel))
            return false;
        if (IsDotsName(data.cFileName))
            continue;
        if (IsDirectoryEntry(data)) {
            if (!IsReparseEntry(data) && !AddSizes(longBase + L"\\" + data.cFileName, pbCancel, total))
                return false;
        } else {
            total += (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    } while (find.Next(data));
    return true;
}

} // namespace

// --- current directory ------------------------------------------------------------------------------

CString Directories::GetCurrentDirectory()
{
    CString current;
    try {
        DWORD needed = ::GetCurrentDirectoryW(0, NULL);
        for (;;) {
            std::vector<wchar_t> buffer(needed + 1);
            const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
            if (n == 0)
                KEST_RAISE(KestException::Win32Error(L"GetCurrentDirectory"));
            if (n < buffer.size()) {
                current = Paths::AddLongPathPrefix(CString(buffer.data(), static_cast<int>(n)));
                break;
            }
            needed = n;  // changed meanwhile to a longer one
        }
    } catch (KestException::Exception& e) {
        KEST_RAISE(FileSystemException(e, L"Unable to determine current directory"));
    }
    return current;
}

void Directories::SetCurrentDirectory(const CString& strPath)
{
    try {
        if (!::SetCurrentDirectoryW(strPath))
            KEST_RAISE(KestException::Win32Error(L"SetCurrentDirectory"));
    } catch (KestException::Exception& e) {
        KEST_RAISE(UnableToSetWorkingDirectory(e, strPath));
    }
}

AutoSetTempWorkingDirectory::AutoSetTempWorkingDirectory(LPCTSTR pNewCwd)
    : m_strSavedCwd(), m_bEntered(false)
{
    ::OutputDebugStringW(L"AutoSetTempWorkingDirectory::AutoSetTempWorkingDirectory");
    KEST_PRECONDITION(pNewCwd != NULL);
    KEST_TRY
        m_strSavedCwd = Directories::GetCurrentDirectory();
        Directories::SetCurrentDirectory(pNewCwd);
        m_bEntered = true;
        ::OutputDebugStringW(pNewCwd);
    KEST_CHECKPOINT
}

AutoSetTempWorkingDirectory::~AutoSetTempWorkingDirectory()
{
    ::OutputDebugStringW(L"AutoSetTempWorkingDirectory::~AutoSetTempWorkingDirectory");
    FS_NOTHROW_BEGIN
        if (m_bEntered) {
            // Go back in the form Windows gave before: a current directory with the long prefix
            // would be handed on to child processes, which many programs cannot work in.
            const CString previous = Paths::RemoveLongPathPrefix(m_strSavedCwd);
            if (!::SetCurrentDirectoryW(previous))
                KEST_RAISE(KestException::Win32Error(L"SetCurrentDirectory"));
            ::OutputDebugStringW(previous);
        }
    FS_NOTHROW_END
}

// --- tests --------------------------------------------------------------------------------------------

bool Directories::IsRootPath(const CString& strPath)
{
    KEST_PRECONDITION(!strPath.IsEmpty());
    KEST_TRY
        const CString withBackslash = AddTrailingBackslash(strPath);
        return withBackslash.GetLength() == Paths::GetRootLength(withBackslash);
    KEST_CHECKPOINT
}

bool Directories::Exists(const CString& cstrDirectory)
{
    KEST_PRECONDITION(!cstrDirectory.IsEmpty());
    KEST_TRY
        if (IsRootPath(cstrDirectory))
            return Paths::IsDirectory(AddTrailingBackslash(cstrDirectory));
        return Paths::IsDirectory(RemoveTrailingBackslash(cstrDirectory));
    KEST_CHECKPOINT
}

bool Directories::HasEntries(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_TRY
        WIN32_FIND_DATAW data;
        ScopedFind find(LongBase(strDirectory) + L"\\*.*", data);
        if (!find.IsValid())
            return false;
        bool found = false;
        do {
            if (!IsDotsName(data.cFileName))
                found = true;
        } while (find.Next(data));
        return found;
    KEST_CHECKPOINT
}

// --- creation and removal ---------------------------------------------------------------------------

bool Directories::TryCreateDirectoryTree(const CString& cstrDirectory)
{
    KEST_PRECONDITION(!cstrDirectory.IsEmpty());
    KEST_TRY
        return CreateTree(cstrDirectory).outcome == Created;
    KEST_CHECKPOINT
}

void Directories::CreateDirectoryTree(const CString& cstrDirectory)
{
    KEST_PRECONDITION(!cstrDirectory.IsEmpty());
    const int blockLine = __LINE__;
    try {
        const CreateResult result = CreateTree(cstrDirectory);
        tstring text;
        if (result.outcome == RootMissing) {
            FormatTString(text, L"Cannot create root directory '%s'", cstrDirectory.GetString());
            KEST_RAISE(FileSystemException(text.c_str()));
        } else if (result.outcome == ExistsAsFile) {
            FormatTString(text, L"Cannot create directory '%s', exists as file", cstrDirectory.GetString());
            KEST_RAISE(FileSystemException(text.c_str()));
        } else if (result.outcome == CreateFailed) {
            KEST_RAISE(KestException::Win32ErrorCode(L"CreateDirectory", result.error));
        }
    } catch (FileSystemException& e) {
        e.AddCheckpoint(KEST_THIS_FILE, blockLine);
        e.AddThrown(KEST_THIS_FILE, __LINE__);
        throw;
    } catch (KestException::Exception& e) {
        tstring text;
        FormatTString(text, L"Cannot create directory '%s'", cstrDirectory.GetString());
        KEST_RAISE(FileSystemException(e, text.c_str()));
    }
}

bool Directories::RemoveEmptyDirectory(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_TRY
        if (::RemoveDirectoryW(LongBase(strDirectory)))
            return true;
        // Already gone: Windows answers "file not found" for a missing folder and "path not
        // found" when its parent is missing too.
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    KEST_CHECKPOINT
}

bool Directories::DeleteDirectoryTree(const CString& strDirectory, bool bRemoveEmptyParents)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_TRY
        // Emptying a root would wipe a whole drive or share; a root is not a tree to delete.
        if (IsRootPath(strDirectory))
            return false;
        const CString directory = LongBase(strDirectory);
        const DWORD attributes = ::GetFileAttributesW(directory);
        bool removed = false;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // The directory itself is a link: remove the link, keep what it points to.
            removed = RemoveLink(directory, attributes);
        } else {
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteEntries(directory, L"*.*", true);
            removed = ::RemoveDirectoryW(directory) != FALSE;
        }
        if (!removed) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                return false;
        }

        if (bRemoveEmptyParents) {
            // Only folders that are empty go, and RemoveDirectory removes nothing else: a file
            // that appears meanwhile keeps its folder.
            for (CString parent = GetParent(directory); !parent.IsEmpty() && !IsRootPath(parent); parent = GetParent(parent)) {
                if (!IsEmptyDirectory(parent) || !::RemoveDirectoryW(parent))
                    break;
            }
        }
        return true;
    KEST_CHECKPOINT
}

bool Directories::DeleteMatchingFiles(const CString& strDirectory, const CString& strFilePatternMatch)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_PRECONDITION(!strFilePatternMatch.IsEmpty());
    KEST_TRY
        DeleteEntries(LongBase(strDirectory), strFilePatternMatch, false);
        return true;
    KEST_CHECKPOINT
}

DWORD Directories::CopyDirectoryTree(const CString& cstrSourceDirectory, const CString& cstrDestinationDirectory)
{
    KEST_PRECONDITION(!cstrSourceDirectory.IsEmpty());
    KEST_PRECONDITION(!cstrDestinationDirectory.IsEmpty());
    KEST_TRY
        const CString source = LongBase(cstrSourceDirectory);
        const CString destination = LongBase(cstrDestinationDirectory);

        // The source must be a folder that exists; nothing is created otherwise.
        const DWORD attributes = ::GetFileAttributesW(LongQueryForm(cstrSourceDirectory));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return ::GetLastError();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ERROR_DIRECTORY;

        // A destination that is the source, or lies inside it, would copy the tree onto or into
        // itself.
        Identity sourceIdentity;
        if (GetIdentity(LongQueryForm(cstrSourceDirectory), sourceIdentity)) {
            for (CString p = destination; !p.IsEmpty(); p = GetParent(p)) {
                Identity identity;
                if (GetIdentity(LongQueryForm(p), identity) && identity == sourceIdentity)
                    return ERROR_INVALID_PARAMETER;
                if (IsRootPath(p))
                    break;
            }
        }

        std::vector<Identity> guard;
        return CopyTree(source, destination, guard);
    KEST_CHECKPOINT
}

ULONGLONG Directories::GetDirectorySize(const CString& strDirectory, const volatile bool* pbCancel)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_TRY
        ULONGLONG total = 0;
        AddSizes(LongBase(strDirectory), pbCancel, total);
        return total;
    KEST_CHECKPOINT
}

// --- text operations --------------------------------------------------------------------------------

CString Directories::AddTrailingBackslash(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    if (strDirectory[strDirectory.GetLength() - 1] == L'\\')
        return strDirectory;
    return strDirectory + L'\\';
}

CString Directories::AddTrailingBackslash(CString& strDirectory, bool bInPlace)
{
    const CString result = AddTrailingBackslash(static_cast<const CString&>(strDirectory));
    if (bInPlace)
        strDirectory = result;
    return result;
}

CString Directories::RemoveTrailingBackslash(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    if (strDirectory[strDirectory.GetLength() - 1] == L'\\')
        return strDirectory.Left(strDirectory.GetLength() - 1);
    return strDirectory;
}

bool Directories::IsDots(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    return IsDotsName(strDirectory.GetString());
}

CString Directories::GetParent(const CString& strDirectory)
{
    if (IsRootPath(strDirectory))
        return CString();
    // C:\a\b\ has the parent C:\a, as C:\a\b has.
    const CString path = RemoveTrailingBackslash(strDirectory);
    const int last = path.ReverseFind(L'\\');
    return last < 0 ? CString() : path.Left(last);
}

CString Directories::GetContainingDirectory(const CString& strFileName)
{
    KEST_PRECONDITION(!strFileName.IsEmpty());
    if (IsRootPath(strFileName))
        return AddTrailingBackslash(strFileName);
    const CString path = RemoveTrailingBackslash(strFileName);
    const int last = path.ReverseFind(L'\\');
    return last < 0 ? path : path.Left(last);
}

CString Directories::GetLastComponent(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    if (IsRootPath(strDirectory))
        KEST_RAISE(FileSystemException(L"Directory is a root path"));
    const CString path = RemoveTrailingBackslash(strDirectory);
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString Directories::GetDriveLetter(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    const int colon = strDirectory.Find(L':');
    return colon < 0 ? CString() : strDirectory.Left(colon);
}

CString Directories::StripDrive(const CString& strDirectory)
{
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    const CString path = RemoveTrailingBackslash(strDirectory);
    const int first = path.Find(L'\\');
    return first < 0 ? path : path.Mid(first);
}
