#pragma once
// Static operations on single files: copy, move, delete, existence and size, attributes, opening
// and reading, name parts, and a search for one file name in a directory tree.
//
// Most operations come as a Try form that answers false when Windows fails and a raising form
// that throws a member of the FileSystemException family, with the Windows error as its cause.
// Paths reach Windows in their long form (Paths::AddLongPathPrefix), so they may be longer than
// 260 characters; they must be absolute drive or UNC paths (InvalidUncPath otherwise). An empty
// argument raises PreconditionFailed0. The name-part operations work on the text alone.
#include <afx.h>

class Files
{
public:
    // --- copy, move and delete ----------------------------------------------------------------
    // Creates the destination's folder, then copies; with bOverwrite false an existing
    // destination is left alone and the copy fails.
    static bool TryCopyFile(const CString& strSourceFile, const CString& strDestinationFile, bool bOverwrite);
    // Raises FileExists (the destination exists and bOverwrite is false), the folder-creation
    // error, or UnableToCopyFile with the Windows error (Win32ErrorCode "CopyFile") as cause.
    static void CopyFile(const CString& strSourceFile, const CString& strDestinationFile, bool bOverwrite);
    static bool TryMoveFile(const CString& strSourceFileName, const CString& strDestinationFileName);
    // Raises UnableToMoveFile (cause: Win32Error "MoveFile").
    static void MoveFile(const CString& strSourceFileName, const CString& strDestinationFileName);
    // With the MOVEFILE_ flags of MoveFileEx.
    static bool TryMoveFileEx(const CString& strSourceFileName, const CString& strDestinationFileName, DWORD dwFlags);
    // Raises UnableToMoveFile (cause: Win32Error "MoveFileEx").
    static void MoveFileEx(const CString& strSourceFileName, const CString& strDestinationFileName, DWORD dwFlags);
    static bool TryDeleteFile(const CString& strFile);
    // Raises UnableToDeleteFile (cause: Win32Error "DeleteFile").
    static void DeleteFile(const CString& strFile);
    // Deletes the file if it can; never throws (failures are reported through
    // ReportUnexpectedFailure). Does nothing for an empty name.
    static void DeleteFileNoThrow(const CString& strFile);

    // --- queries and attributes -------------------------------------------------------------------
    // True for an existing file or directory.
    static bool Exists(const CString& strFile);
    // The size of the first entry a search for the path finds; 0 when there is none.
    static ULONGLONG GetFileSize(const CString& strFile);
    // True when the file cannot be opened exclusively (another handle holds it). Raises
    // FileDoesNotExist for a missing file.
    static bool IsFileInUse(const CString& strFileName);
    // FindFirstFile of the long form; the caller continues and closes the search.
    static HANDLE FindFirst(const CString& strFileName, WIN32_FIND_DATA& findData);
    // GetFileAttributes of the long form (INVALID_FILE_ATTRIBUTES on failure).
    static DWORD GetAttributes(const CString& strFileName);
    static bool SetAttributes(const CString& strFileName, DWORD dwAttributes);

    // --- opening and reading ------------------------------------------------------------------------
    // Creates the file's folder (UnableToCreateDirectory when that fails), then CreateFile with
    // the arguments as given. The handle (INVALID_HANDLE_VALUE on failure) belongs to the caller.
    static HANDLE CreateFile(const CString& strFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                             DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
    // The lines of a text file run together (line ends dropped). Raises UnableToOpenFile with the
    // MFC file error as cause when the file cannot be opened or read.
    static CString ReadTextFile(const CString& strFileName);

    // --- name parts (text only) -----------------------------------------------------------------------
    // The text after the last "\" (all of it when there is none).
    static CString GetFileName(const CString& strPathFileName);
    // The text before the last dot that follows the last "\"; the whole text without one.
    static CString RemoveExtension(const CString& strFileName);

    // --- search -------------------------------------------------------------------------------------------
    // Depth first, in listing order: every sub-directory is searched as it is listed, and each
    // directory that holds files is tested once for strFileName + strExtension. On success
    // strFoundPath receives the path found (in the caller's spelling). Links are not followed.
    static bool FindFileInTree(const CString& strDirectory, const CString& strFileName,
                               const CString& strExtension, CString& strFoundPath);
};
