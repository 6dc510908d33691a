#pragma once
// Static operations on folders: the current directory, tests for roots and existing folders,
// creating a folder with its missing parents, removing a folder tree, copying a tree, the size of
// a tree, and text operations on folder paths.
//
// Paths reach Windows in their long form (Paths::AddLongPathPrefix), so trees deeper than 260
// characters work; they must be absolute drive or UNC paths. The Try forms and the removal
// operations answer false for Windows failures; CopyDirectoryTree answers a Windows error code;
// argument checks (PreconditionFailed0), malformed paths (InvalidUncPath) and the raising forms
// throw. Walks never descend into junctions or symbolic links met inside a tree, so they never
// delete, count or search outside it.
#include <afx.h>

class Directories
{
public:
    // --- current directory ------------------------------------------------------------------
    // The current directory in its long form; raises FileSystemException
    // "Unable to determine current directory" (cause: the Windows error).
    static CString GetCurrentDirectory();
    // Enters strPath as given; raises UnableToSetWorkingDirectory (cause: Win32Error).
    static void SetCurrentDirectory(const CString& strPath);

    // --- tests ----------------------------------------------------------------------------------
    // C:\, C:, \\srv\share and \\srv\share\ are roots; C:\a is not. Raises InvalidUncPath for a
    // path that is neither a drive nor a UNC path.
    static bool IsRootPath(const CString& strPath);
    // An existing directory (a drive root such as C:\ included).
    static bool Exists(const CString& cstrDirectory);
    // The directory lists anything besides "." and "..".
    static bool HasEntries(const CString& strDirectory);

    // --- creation and removal -----------------------------------------------------------------
    // Creates the directory and every missing parent. True when the directory exists afterwards;
    // false when Windows refuses, a file stands in the way, or a root does not exist.
    static bool TryCreateDirectoryTree(const CString& cstrDirectory);
    // As above, raising FileSystemException: "Cannot create root directory '%s'",
    // "Cannot create directory '%s', exists as file" or "Cannot create directory '%s'" (with the
    // Windows error as cause).
    static void CreateDirectoryTree(const CString& cstrDirectory);
    // Removes an empty directory; true also when it is already gone, false otherwise.
    static bool RemoveEmptyDirectory(const CString& strDirectory);
    // Removes the directory with everything in it (read-only entries included) and, with
    // bRemoveEmptyParents, every ancestor below the root that is left empty. A junction or
    // symbolic link inside the tree, or the directory itself when it is one, is removed as a
    // link: what it points to is left alone. A root (C:\, \\srv\share) is never removed: false.
    // True when the directory is gone; false when something could not be removed (it stays).
    static bool DeleteDirectoryTree(const CString& strDirectory, bool bRemoveEmptyParents);
    // Deletes the files of the directory whose names match the pattern (read-only ones too).
    // Folders are never deleted, whether they match or not. Always true; a file that cannot be
    // deleted stays.
    static bool DeleteMatchingFiles(const CString& strDirectory, const CString& strFilePatternMatch);
    // Copies the tree below the source (every name, including those that begin with a dot) into
    // the destination, which is created. Existing destination files are replaced; a file that
    // cannot be replaced keeps its old content. Returns 0 or the Windows error that ended the
    // copy: ERROR_FILE_NOT_FOUND/ERROR_PATH_NOT_FOUND for a missing source, ERROR_DIRECTORY for
    // a source that is a file, ERROR_INVALID_PARAMETER for a destination that is the source or
    // lies inside it. Links that lead back into the source or the destination are not followed.
    static DWORD CopyDirectoryTree(const CString& cstrSourceDirectory, const CString& cstrDestinationDirectory);
    // The sum of the sizes of the files in the tree (links are not followed). pbCancel (may be
    // null) is read before every entry; once it is true the walk ends with the sum so far.
    static ULONGLONG GetDirectorySize(const CString& strDirectory, const volatile bool* pbCancel);

    // --- text operations (no file-system access) ----------------------------------------------
    // The path with a "\" appended unless it ends with one.
    static CString AddTrailingBackslash(const CString& strDirectory);
    // As above; with bInPlace the argument itself is changed as well.
    static CString AddTrailingBackslash(CString& strDirectory, bool bInPlace);
    // A copy without one trailing "\".
    static CString RemoveTrailingBackslash(const CString& strDirectory);
    // Exactly "." or "..".
    static bool IsDots(const CString& strDirectory);
    // Empty for a root; otherwise the path before its last component (C:\a\b\ gives C:\a).
    static CString GetParent(const CString& strDirectory);
    // The folder that holds a path: C:\a\b.txt gives C:\a, C:\b.txt gives C:, a root gives itself
    // with its "\".
    static CString GetContainingDirectory(const CString& strFileName);
    // The last component (C:\a\b\ gives b); raises FileSystemException
    // "Directory is a root path" for a root.
    static CString GetLastComponent(const CString& strDirectory);
    // The text before the first colon (C for C:\Data); empty without a colon.
    static CString GetDriveLetter(const CString& strDirectory);
    // The path from its first "\" on, without a trailing one (\Data\Sub for C:\Data\Sub\).
    static CString StripDrive(const CString& strDirectory);
};

// Enters a directory for the lifetime of the object and goes back to the previous current
// directory when it ends. The constructor raises (after a checkpoint) when the current directory
// cannot be read or the new one cannot be entered; nothing is restored then. The destructor
// never throws: a failure to go back is reported through ReportUnexpectedFailure.
class AutoSetTempWorkingDirectory
{
public:
    explicit AutoSetTempWorkingDirectory(LPCTSTR pNewCwd);
    ~AutoSetTempWorkingDirectory();
    AutoSetTempWorkingDirectory(const AutoSetTempWorkingDirectory&) = delete;
    AutoSetTempWorkingDirectory& operator=(const AutoSetTempWorkingDirectory&) = delete;

private:
    CString m_strSavedCwd;  // long form, as Directories::GetCurrentDirectory gives it
    bool m_bEntered;
};
