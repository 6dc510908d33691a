#pragma once
// Static operations on path strings: existence tests, the long-path forms ("\\?\" in front of a
// drive path, "\\?\UNC\" in place of the "\\" of a network path), the root of a drive or UNC path,
// short and long names, joining two paths and the free space of a volume.
//
// Paths use "\" as separator and are absolute: a drive path ("C:\...") or a UNC path
// ("\\server\share\..."). Every file and directory operation of the library passes its paths
// through AddLongPathPrefix before it calls Windows, so paths beyond 260 characters work; a
// relative or drive-relative path is refused there with InvalidUncPath rather than being taken
// for a network path. An empty argument raises PreconditionFailed0.
#include <afx.h>

class Paths
{
public:
    // True when Windows reports attributes for the path (a file or a directory).
    static bool Exists(const CString& strPath);
    // As above; sets bIsDirectory to true for an existing directory and never sets it to false.
    static bool Exists(const CString& strPath, bool& bIsDirectory);
    static bool IsDirectory(const CString& strPath);

    // True when "\\?\" occurs anywhere in the path.
    static bool HasLongPathPrefix(const CString& strPath);
    // C:\Data gives \\?\C:\Data, \\srv\share\f gives \\?\UNC\srv\share\f; a path that already
    // has the prefix, or a device path ("\\.\"), comes back unchanged. Anything else raises
    // InvalidUncPath.
    static CString AddLongPathPrefix(const CString& strPath);
    // The reverse: \\?\C:\Data gives C:\Data, \\?\UNC\srv\share gives \\srv\share.
    static CString RemoveLongPathPrefix(const CString& strPath);

    // The number of leading characters that make up the root: 3 for D:\, 7 for \\?\C:\x,
    // 12 for \\srv\share\dir, 11 (all of it) for \\srv\share. Raises InvalidUncPath for
    // anything that is neither (C:, \\srv, \\srv\s, a relative path).
    static int GetRootLength(const CString& strPath);
    static CString GetRoot(const CString& strPath);

    // strPath1, a "\" unless it ends with one, then strPath2.
    static CString Combine(const CString& strPath1, const CString& strPath2);

    // The 8.3 and the long form of an existing path, asked of Windows with the path as given.
    // Raise FileSystemException (message: the path; cause: Win32Error) when Windows fails.
    static CString GetShortPathName(const CString& strLongPath);
    static CString GetLongPathName(const CString& strPath);

    // The space available to the calling user on the volume of the path, in MiB
    // (bBinaryUnits) or in millions of bytes. Raises FailedToGetDiskFreeSpaceEx.
    static ULONGLONG GetFreeDiskSpace(const CString& strPath, bool bBinaryUnits);
};
