// Copies, moves, deletes, queries, opens, reads and searches for files through Win32, handing
// Windows the long form of absolute paths. Copying, moving and deleting come in two styles: the
// Try forms answer false for a Windows failure, while the raising forms throw an exception that
// carries the cause and the paths. Copying and opening first create the missing parent folders
// through Directories; moving does not. No state is kept between calls, and the handles that
// FindFirst and CreateFile return belong to the caller.
#define KEST_THIS_FILE L"..\\FileSystem\\Files"
#include "FileSystem/Files.h"
#include "FileSystem/Directories.h"
#include "FileSystem/FileSystemInternal.h"
#include "FileSystem/Paths.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <afxfile.h>

using FileSystemInternal::IsDirectoryEntry;
using FileSystemInternal::IsDotsName;
using FileSystemInternal::IsReparseEntry;
using FileSystemInternal::ScopedFind;

namespace {

// Drive ("C:\...") and UNC ("\\...") paths; anything else is relative.
bool IsAbsolutePath(const CString& path)
{
    if (path.GetLength() >= 2 && path[0] == L'\\' && path[1] == L'\\')
        return true;
    // C:\a passes; C:a fails because it depends on the current directory of drive C. The length
    // test comes first so that the indexes stay inside the string.
    return path.GetLength() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// Depth-first search for fileName + extension. Subfolders are entered in the order Windows lists
// them, so a match in a subfolder listed before the first file wins over one in this directory.
// foundPath is written only on success and carries no long-path prefix unless the starting
// directory had one.
bool SearchTree(const CString& directory, const CString& fileName, const CString& extension, CString& foundPath)
{
    WIN32_FIND_DATAW data;
    ScopedFind find(Paths::AddLongPathPrefix(directory + L"\\*.*"), data);
    // A folder that cannot be listed counts as holding no match, so the caller's loop goes on with
    // its siblings.
    if (!find.IsValid())
        return false;
    bool candidateTested = false;
    do {
        // In a do-while loop, continue jumps to the condition, so the next entry is still fetched.
        if (IsDotsName(data.cFileName))
            continue;
        if (IsDirectoryEntry(data)) {
            // Following a link that points to an ancestor would make the recursion revisit the
            // same folders.
            if (!IsReparseEntry(data) && SearchTree(directory + L"\\" + data.cFileName, fileName, extension, foundPath))
                return true;
        } else if (!candidateTested) {
            // The candidate path is the same for every entry of this directory, so one probe is
            // enough. It waits for the first non-folder entry; a directory that lists only folders
            // is never probed.
            candidateTested = true;
            const CString candidate = directory + L"\\" + fileName + extension;
            WIN32_FIND_DATAW candidateData;
            ScopedFind probe(Paths::AddLongPathPrefix(candidate), candidateData);
            if (probe.IsValid()) {
                foundPath = candidate;
                return true;
            }
        }
    } while (find.Next(data));
    return false;
}

} // namespace

// --- copy, move and delete ----------------------------------------------------------------------------

bool Files::TryCopyFile(const CString& strSourceFile, const CString& strDestinationFile, bool bOverwrite)
{
    KEST_PRECONDITION(!strSourceFile.IsEmpty());
    KEST_PRECONDITION(!strDestinationFile.IsEmpty());
    KEST_TRY
        if (!Directories::TryCreateDirectoryTree(Directories::GetContainingDirectory(strDestinationFile)))
            return false;
        // The last argument of CopyFileW means "fail if the file exists", the opposite of
        // bOverwrite. Folders created above stay even when the copy fails.
        return ::CopyFileW(Paths::AddLongPathPrefix(strSourceFile), Paths::AddLongPathPrefix(strDestinationFile),
                           bOverwrite ? FALSE : TRUE) != FALSE;
    KEST_CHECKPOINT
}

void Files::CopyFile(const CString& strSourceFile, const CString& strDestinationFile, bool bOverwrite)
{
    KEST_PRECONDITION(!strSourceFile.IsEmpty());
    KEST_PRECONDITION(!strDestinationFile.IsEmpty());
    // Declared outside the try block so that the last handler can name both paths; they are still
    // empty there if the prefixing itself threw.
    CString source;
    CString destination;
    const int blockLine = __LINE__;
    try {
        source = Paths::AddLongPathPrefix(strSourceFile);
        destination = Paths::AddLongPathPrefix(strDestinationFile);
        Directories::CreateDirectoryTree(Directories::GetContainingDirectory(destination));
        if (!::CopyFileW(source, destination, bOverwrite ? FALSE : TRUE)) {
            // The error code is read at once, before building an exception can make other Windows
            // calls that change it.
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS && !bOverwrite)
                KEST_RAISE(FileExists(destination));
            KEST_RAISE(KestException::Win32ErrorCode(L"CopyFile", error));
        }
    } catch (FileSystemException& e) {
        // This handler must stand before the one for the base class. A FileSystemException, such
        // as one from CreateDirectoryTree, already says what failed, so it goes on with its own
        // type instead of being wrapped in UnableToCopyFile.
        e.AddCheckpoint(KEST_THIS_FILE, blockLine);
        e.AddThrown(KEST_THIS_FILE, __LINE__);
        throw;
    } catch (KestException::Exception& e) {
        KEST_RAISE(UnableToCopyFile(e, source, destination));
    }
}

bool Files::TryMoveFile(const CString& strSourceFileName, const CString& strDestinationFileName)
{
    KEST_PRECONDITION(!strSourceFileName.IsEmpty());
    KEST_PRECONDITION(!strDestinationFileName.IsEmpty());
    KEST_TRY
        return ::MoveFileW(Paths::AddLongPathPrefix(strSourceFileName), Paths::AddLongPathPrefix(strDestinationFileName)) != FALSE;
    KEST_CHECKPOINT
}

void Files::MoveFile(const CString& strSourceFileName, const CString& strDestinationFileName)
{
    KEST_PRECONDITION(!strSourceFileName.IsEmpty());
    KEST_PRECONDITION(!strDestinationFileName.IsEmpty());
    const int blockLine = __LINE__;
    try {
        // MoveFileW fails when the destination already exists or its folder is missing; MoveFileEx
        // can replace a file if dwFlags asks for it.
        if (!::MoveFileW(Paths::AddLongPathPrefix(strSourceFileName), Paths::AddLongPathPrefix(strDestinationFileName)))
            KEST_RAISE(KestException::Win32Error(L"MoveFile"));
    } catch (FileSystemException& e) {
        e.AddCheckpoint(KEST_THIS_FILE, blockLine);
        e.AddThrown(KEST_THIS_FILE, __LINE__);
        throw;
    } catch (KestException::Exception& e) {
        KEST_RAISE(UnableToMoveFile(e, strSourceFileName, strDestinationFileName));
    }
}

bool Files::TryMoveFileEx(const CString& strSourceFileName, const CString& strDestinationFileName, DWORD dwFlags)
{
    KEST_PRECONDITION(!strSourceFileName.IsEmpty());
    KEST_PRECONDITION(!strDestinationFileName.IsEmpty());
    KEST_TRY
        return ::MoveFileExW(Paths::AddLongPathPrefix(strSourceFileName), Paths::AddLongPathPrefix(strDestinationFileName), dwFlags) != FALSE;
    KEST_CHECKPOINT
}

void Files::MoveFileEx(const CString& strSourceFileName, const CString& strDestinationFileName, DWORD dwFlags)
{
    KEST_PRECONDITION(!strSourceFileName.IsEmpty());
    KEST_PRECONDITION(!strDestinationFileName.IsEmpty());
    const int blockLine = __LINE__;
    try {
        if (!::MoveFileExW(Paths::AddLongPathPrefix(strSourceFileName), Paths::AddLongPathPrefix(strDestinationFileName), dwFlags))
            KEST_RAISE(KestException::Win32Error(L"MoveFileEx"));
    } catch (FileSystemException& e) {
        e.AddCheckpoint(KEST_THIS_FILE, blockLine);
        e.AddThrown(KEST_THIS_FILE, __LINE__);
        throw;
    } catch (KestException::Exception& e) {
        KEST_RAISE(UnableToMoveFile(e, strSourceFileName, strDestinationFileName));
    }
}

bool Files::TryDeleteFile(const CString& strFile)
{
    KEST_PRECONDITION(!strFile.IsEmpty());
    KEST_TRY
        return ::DeleteFileW(Paths::AddLongPathPrefix(strFile)) != FALSE;
    KEST_CHECKPOINT
}

void Files::DeleteFile(const CString& strFile)
{
    KEST_PRECONDITION(!strFile.IsEmpty());
    try {
        if (!::DeleteFileW(Paths::AddLongPathPrefix(strFile)))
            KEST_RAISE(KestException::Win32Error(L"DeleteFile"));
    } catch (KestException::Exception& e) {
        // Every family exception is wrapped here, so callers see UnableToDeleteFile with the
        // underlying error as its cause. A file that is already gone counts as a failure too.
        KEST_RAISE(UnableToDeleteFile(e, strFile));
    }
}

void Files::DeleteFileNoThrow(const CString& strFile)
{
    // An empty name returns quietly; inside the guard it would fail the precondition of DeleteFile
    // and be reported as an unexpected failure.
    if (strFile.IsEmpty())
        return;
    FS_NOTHROW_BEGIN
        DeleteFile(strFile);
    FS_NOTHROW_END
}

// --- queries and attributes -----------------------------------------------------------------------------

bool Files::Exists(const CString& strFile)
{
    KEST_PRECONDITION(!strFile.IsEmpty());
    KEST_TRY
        return Paths::Exists(strFile);
    KEST_CHECKPOINT
}

ULONGLONG Files::GetFileSize(const CString& strFile)
{
    KEST_PRECONDITION(!strFile.IsEmpty());
    WIN32_FIND_DATAW data;
    // The size comes from the directory entry, so the file need not be opened and may be locked by
    // another process. A missing file gives 0, the same as an empty one.
    ScopedFind find(Paths::AddLongPathPrefix(strFile), data);
    if (!find.IsValid())
        return 0;
    // The cast must come before the shift, since a DWORD has only 32 bits. High 1 and low 5 give
    // 4294967296 + 5 = 4294967301.
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool Files::IsFileInUse(const CString& strFileName)
{
    KEST_PRECONDITION(!strFileName.IsEmpty());
    if (!Paths::Exists(strFileName))
        KEST_RAISE(FileDoesNotExist(strFileName));
    const CString path = Paths::AddLongPathPrefix(strFileName);
    // Share mode 0 asks for exclusive use, so the open fails while another handle to the file's
    // data is open. The answer holds only for this moment: the handle is closed again before
    // returning.
    HANDLE h = ::CreateFileW(path, FILE_ALL_ACCESS, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Full access is refused for a read-only file or one the user may only read or change:
        // that says nothing about other handles. An exclusive open for reading still does.
        h = ::CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    // Whatever the reason, a file that cannot be opened counts as in use, including one deleted
    // since the existence test.
    if (h == INVALID_HANDLE_VALUE)
        return true;
    ::CloseHandle(h);
    return false;
}

HANDLE Files::FindFirst(const CString& strFileName, WIN32_FIND_DATA& findData)
{
    // The caller must end a successful search with FindClose, not CloseHandle. A failed search
    // gives INVALID_HANDLE_VALUE.
    KEST_PRECONDITION(!strFileName.IsEmpty());
    KEST_TRY
        return ::FindFirstFileW(Paths::AddLongPathPrefix(strFileName), &findData);
    KEST_CHECKPOINT
}

DWORD Files::GetAttributes(const CString& strFileName)
{
    // A failure gives INVALID_FILE_ATTRIBUTES, which has all bits set; compare with it before
    // testing single attributes.
    KEST_PRECONDITION(!strFileName.IsEmpty());
    KEST_TRY
        return ::GetFileAttributesW(Paths::AddLongPathPrefix(strFileName));
    KEST_CHECKPOINT
}

bool Files::SetAttributes(const CString& strFileName, DWORD dwAttributes)
{
    KEST_PRECONDITION(!strFileName.IsEmpty());
    KEST_TRY
        return ::SetFileAttributesW(Paths::AddLongPathPrefix(strFileName), dwAttributes) != FALSE;
    KEST_CHECKPOINT
}

// --- opening and reading ----------------------------------------------------------------------------------

HANDLE Files::CreateFile(const CString& strFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    KEST_PRECONDITION(!strFileName.IsEmpty());
    const CString directory = Directories::GetContainingDirectory(strFileName);
    // The parent folders are created whatever the disposition, even for OPEN_EXISTING. Only a
    // folder failure raises here; a failed open is returned as INVALID_HANDLE_VALUE, which the
    // caller has to check.
    if (!Directories::TryCreateDirectoryTree(directory))
        KEST_RAISE(UnableToCreateDirectory(directory));
    return ::CreateFileW(Paths::AddLongPathPrefix(strFileName), dwDesiredAccess, dwShareMode, lpSecurityAttributes,
                         dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

CString Files::ReadTextFile(const CString& strFileName)
{
    // Absolute paths are opened in their long form; anything else (an empty or relative name)
    // goes to the MFC file as it is and fails or succeeds there.
    const CString path = IsAbsolutePath(strFileName) ? Paths::AddLongPathPrefix(strFileName) : strFileName;
    CStdioFile file;
    CFileException openError;
    if (!file.Open(path, CFile::modeRead | CFile::typeText, &openError)) {
        KestException::MFCException cause(&openError);  // a stack object: not Delete()d
        KEST_RAISE(UnableToOpenFile(cause, strFileName));
    }
    CString text;
    try {
        // ReadString strips the line end and nothing puts it back: a file with the lines ab and cd
        // gives abcd.
        CString line;
        while (file.ReadString(line))
            text += line;
        // Close stands inside the try block because it can throw as well.
        file.Close();
    } catch (CException* e) {
        // The cause is built from the MFC exception before that is deleted. Abort then closes the
        // file without throwing, so the raise below is the only error that leaves.
        KestException::MFCException cause(e);
        e->Delete();
        file.Abort();
        KEST_RAISE(UnableToOpenFile(cause, strFileName));
    }
    return text;
}

// --- name parts ---------------------------------------------------------------------------------------------

CString Files::GetFileName(const CString& strPathFileName)
{
    KEST_PRECONDITION(!strPathFileName.IsEmpty());
    // Without a backslash ReverseFind gives -1, so Mid(0) returns the whole name. A path that ends
    // with a backslash gives an empty string.
    return strPathFileName.Mid(strPathFileName.ReverseFind(L'\\') + 1);
}

CString Files::RemoveExtension(const CString& strFileName)
{
    KEST_PRECONDITION(!strFileName.IsEmpty());
    const int dot = strFileName.ReverseFind(L'.');
    // The dot must lie after the last backslash, or it belongs to a folder: in C:\a.b\c the dot is
    // at 4 and the backslash at 6, so the path is returned unchanged. Only the last extension
    // goes: a.tar.gz gives a.tar.
    if (dot >= 0 && dot > strFileName.ReverseFind(L'\\'))
        return strFileName.Left(dot);
    return strFileName;
}

// --- search -----------------------------------------------------------------------------------------------------

bool Files::FindFileInTree(const CString& strDirectory, const CString& strFileName, const CString& strExtension,
                           CString& strFoundPath)
{
    // The extension may be empty and is appended as it stands, so it has to bring its own dot. The
    // trailing backslash is removed because SearchTree adds one before each name.
    KEST_PRECONDITION(!strDirectory.IsEmpty());
    KEST_PRECONDITION(!strFileName.IsEmpty());
    KEST_TRY
        return SearchTree(Directories::RemoveTrailingBackslash(strDirectory), strFileName, strExtension, strFoundPath);
    KEST_CHECKPOINT
}
