#pragma once
// Files the engine opens on a caller's behalf at a path of the caller's choosing: the access path
// of a stored or verified object, the target of a recovered one, the local side of a copy.
//
// Such a path is made canonical and checked before anything is touched (CanonicalCallerPath,
// CheckNoLinkOnTheWay); while the thread serves a COM client's call (the service marks it with
// JbrClientCall) the file system is touched with the client's own rights (CCallerRights), so that
// a client reads and writes only what its own account may; and what was opened must be a disk
// file, the one the path names (CheckOpenedFile). The engine's own files (media, catalogues,
// journals) are never touched under the caller's rights.
#include <windows.h>
#include <string>
#include <unordered_set>
#include "VyxCallerFiles.h"

namespace vyxeng {

// The debug level of the lines that say with whose rights a caller's file was opened.
const DWORD kCallerFilesLogLevel = 42;

// The canonical full form of a caller's path: "X:\..." or "\\server\share\...", separators as
// backslashes, no "\\?\" prefix (a "\\?\X:\" or "\\?\UNC\" path is taken in its plain form and
// checked as one). JBR_E_PATH_REFUSED, with nothing touched, for an empty, relative,
// drive-relative or rooted path; the device namespace ("\\.\", "\\??\", "\\?\" before anything
// but a drive or UNC); an empty, "." or ".." part; a stream (a colon past the drive); a part
// ending in a dot or a blank; a reserved device name in any part (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, CLOCK$, with any extension); characters Windows does not allow in names.
DWORD CanonicalCallerPath(const std::wstring& path, std::wstring& full);

// The folders of a caller's canonical paths already found with no link on the way, kept for the
// calls of one walk (the objects of one store): for a path in such a folder only its own last part
// is looked at again. What is opened at the path is still checked whole (CheckOpenedFile), so a
// folder replaced by a link after its check is caught there.
class CCheckedFolders
{
public:
    bool Has(const std::wstring& folder) const;
    void Add(const std::wstring& folder);

private:
    std::unordered_set<std::wstring> m_folders;
};

// Whether the debug lines on callers' files (CCallerRights::NoteOpened) are written, for the
// opens of one walk (the objects of one store): asked of the log at the first open and again
// once kCallerNotesFreshMs have passed, not at every file (a level turned on or off while a store
// writes counts from then on).
class CCallerFileNotes
{
public:
    bool Enabled();

private:
    bool m_asked = false;
    bool m_enabled = false;
    DWORD m_askedAt = 0;
};

// JBR_E_PATH_REFUSED when a part of a canonical path that exists (below its drive or share) is a
// link or another reparse point: nothing is followed out of the folder the caller chose. With
// `checked`, a path whose folder it holds has only its last part looked at, and the folder of a
// path found clear is added to it.
DWORD CheckNoLinkOnTheWay(const std::wstring& full, CCheckedFolders* checked = nullptr);

// Both checks a caller's path takes before anything is opened: the canonical full path, with no
// link on the way.
DWORD CheckedCallerPath(const std::wstring& path, std::wstring& full, CCheckedFolders* checked = nullptr);

// For a handle opened at a canonical path: JBR_E_PATH_REFUSED when it is not a disk file (a
// device, a pipe, a console) or when the file opened is not the one the path names (a link was
// followed on the way).
DWORD CheckOpenedFile(HANDLE file, const std::wstring& full);

// Opens a caller's file for reading (every sharing allowed): the path made canonical, no link on
// the way, a disk file; the engine's code on failure (JBR_E_ACCESS_DENIED when the caller's own
// account may not read it). The caller holds a CCallerRights. `checked` as CheckNoLinkOnTheWay;
// with `notes` the debug line on the open is written when they say so.
DWORD OpenCallerFileForReading(const std::wstring& path, HANDLE& file, CCheckedFolders* checked = nullptr,
                               CCallerFileNotes* notes = nullptr);

// While alive, a thread marked as serving a COM client's call (JbrClientCall) acts with the
// client's rights (CoImpersonateClient, or the RPC call's RpcImpersonateClient where COM keeps no
// call context, as under Wine; reverted at the end or at Revert). Threads without
// the mark (the engine's job threads, a program with the engine in its own process) keep the
// process's rights. Result is JBR_E_ACCESS_DENIED when the client's rights could not be taken:
// nothing may then be touched for it.
class CCallerRights
{
public:
    CCallerRights();
    ~CCallerRights();
    CCallerRights(const CCallerRights&) = delete;
    CCallerRights& operator=(const CCallerRights&) = delete;
    DWORD Result() const { return m_result; }
    bool Impersonating() const { return m_impersonating; }
    // Back to the process's rights (for the engine's own files); Resume takes the client's again.
    void Revert();
    DWORD Resume();
    // A debug line (level kCallerFilesLogLevel) naming the file and the account whose rights the
    // thread holds: the client's (an impersonation token) or the process's.
    static void NoteOpened(const wchar_t* what, const std::wstring& full);

private:
    DWORD Take();
    DWORD m_result;
    bool m_marked;
    bool m_impersonating;
    bool m_throughRpc;  // taken with RpcImpersonateClient (see Take)
};

// True while the calling thread is marked as serving a COM client's call.
bool ServesClientCall();

} // namespace vyxeng

namespace vyxeng {

// Creates (or replaces) a caller's file at a canonical path for writing, after the link check;
// the file is removed again and JBR_E_PATH_REFUSED answered when what was created is not the file
// the path names. The caller holds a CCallerRights.
DWORD CreateCallerFile(const std::wstring& full, HANDLE& file);

// Copies what is left of one open file into another; JBR_E_IO when a read or a write fails.
DWORD CopyFileContents(HANDLE from, HANDLE to, LONGLONG* size);

} // namespace vyxeng
