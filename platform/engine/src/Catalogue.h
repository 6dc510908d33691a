#pragma once
// The catalogue of one device: one SQLite database with its media, the sessions of each medium,
// the tree of stored objects (one node per path, shared by all sessions) and the versions of each
// object (one per session that stored it). A session that stores "C:\a\b.txt" also holds versions
// of "C:" and "C:\a" (marked implicit), so that each session is a complete tree of its own.
//
// A view says which versions a store sees: those of one session, or the newest of all sessions
// within a time range (the device-wide view; a browse view also shows the folders made in it).
// Every change runs in one transaction: a crash leaves the catalogue as it was before or after.
#include "ChunkCoder.h"
#include "Sql.h"

#include <windows.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vyxeng {

struct MediaRow
{
    long long id = 0;
    std::wstring name, ext, unit;  // unit: the folder of the data file as the job gave it ("" = the device's)
    std::wstring file;             // full path of the data file
    long volId = 0;
    LONGLONG created = 0;
    long format = 0, writes = 0, sequence = 1, full = 0;
    long sessions = 0;
};

enum SessionState
{
    SESSION_WRITING = 0,
    SESSION_COMPLETE = 1,
    SESSION_PARTIAL = 2
};

struct SessionRow
{
    long long id = 0, media = 0;
    long setId = 0;
    LONGLONG created = 0;
    std::wstring name, type;
    long number = 0, state = SESSION_WRITING;
    long encrypted = 0, rekovo = 0, rotation = 0, activity = 0;
    LONGLONG files = 0, bytes = 0;
    long warnings = -1, errors = -1;  // of the job that wrote it (-1: not known)
};

struct ObjectRow
{
    long long node = 0;
    std::wstring name, key;
    bool container = false;
    DWORD attrib = 0;
    LONGLONG mtime = 0, size = 0, position = -1, version = 0;
    long long session = 0;
    long versions = 0;
};

// The objects below a node as a view shows them (StoredBelow): a row each, their folded names
// kept one after another in one text.
struct StoredTree
{
    struct Row
    {
        long long node = 0, parent = 0;
        size_t key = 0, keyLength = 0;  // the folded name: keys[key, key + keyLength)
        bool shown = false;             // the view has a version of it (or shows it as a made folder)
        bool container = false;
        bool stored = false;            // the version shown is a record of its own (not only the way to another)
        DWORD attrib = 0;
        LONGLONG mtime = 0, size = 0;
        LONGLONG changed = 0;           // a folder's change time when its record was made (0: not known)
    };
    std::vector<Row> rows;
    std::wstring keys;
};

struct VersionRow
{
    long long session = 0, media = 0;
    LONGLONG btime = 0, mtime = 0, size = 0, position = -1;
    DWORD attrib = 0;
    bool implicit = false;
};

struct CatalogueView
{
    long long session = 0;        // 0: the device-wide view
    LONGLONG newest = 0x7FFFFFFF; // device-wide: versions backed up at or before this time
    LONGLONG oldest = 0;          // ... and at or after this one
    bool showMade = false;        // folders made in a browse store
};

// A medium whose sessions a new session replaces (an overwrite): the new session is written to a
// staging medium of its own, a file beside the medium's, and takes the place of the medium's
// earlier sessions only once it is complete. Until then the staging medium is not listed among
// the media and the medium is as it was; once committed, the staging file is still to take the
// medium file's name (done at once, and again at the catalogue's next opening when that failed).
enum ReplacementState
{
    REPLACEMENT_WRITING = 0,
    REPLACEMENT_COMMITTED = 1
};

struct ReplacementRow
{
    long long staging = 0, target = 0;
    std::wstring stagingFile, targetFile;
    long state = REPLACEMENT_WRITING;
};

// One object to enter into a session (the writer's batch).
struct PendingObject
{
    std::vector<std::wstring> names;
    DWORD attrib = 0;
    LONGLONG mtime = 0, size = 0, position = -1;
    LONGLONG changed = 0;  // a folder's change time (FILETIME) read with its security (0: not read)
};

class CCatalogue
{
public:
    CCatalogue(DWORD device, const std::wstring& path);
    // Opens the database, creating its tables when missing and bringing an older layout up to
    // this engine's.
    void Open();
    // The version of the layout (PRAGMA user_version) this engine gives a catalogue.
    static int LayoutVersion();
    void Close();
    DWORD Device() const { return m_device; }
    const std::wstring& Path() const { return m_path; }
    std::mutex& Lock() { return m_lock; }
    CSqlDb& Db() { return m_db; }

    // ---- Media (the caller holds Lock)
    std::vector<MediaRow> ListMedia();
    bool GetMedia(long long id, MediaRow& row);
    bool FindMedia(const std::wstring& file, MediaRow& row);
    long long AddMedia(const MediaRow& row);
    void DeleteMedia(long long id);
    void ClearAll();
    long NewVolId(LONGLONG wanted);

    // ---- Replacements (see ReplacementRow)
    // Adds the staging medium of a replacement of target, named by its file (the target's
    // number and creation time); its id comes back.
    long long BeginReplacement(const MediaRow& target, const std::wstring& stagingFile);
    std::vector<ReplacementRow> ListReplacements();
    // Drops the target's sessions and moves the staging medium's sessions to the target, in one
    // transaction; the staging medium row goes and the replacement is marked committed.
    void CommitReplacement(long long staging);
    // Forgets a committed replacement (its file has taken the medium file's name).
    void EndReplacement(long long staging);
    // Drops a replacement that is not committed: the staging medium and its sessions go.
    void AbandonReplacement(long long staging);
    // Drops every session of a medium but one (a replacement written on the medium itself).
    void DropSessionsBut(long long media, long long keep);

    // ---- Sessions
    std::vector<SessionRow> ListSessions(long long media);
    bool GetSession(long long id, SessionRow& row);
    long long AddSession(SessionRow& row);  // fills number, setId when 0
    void SetSessionState(long long id, long state);
    // The warnings and errors of the job that wrote the session.
    void SetSessionCounts(long long id, long warnings, long errors);
    void DeleteSession(long long id);
    // Counts a session's files and bytes again (the writer's batches only add to them).
    void RecountSession(long long session);
    // Sessions left "being written" by a writer that is gone become partial.
    void MarkAbandonedSessions(long long media);
    bool HasWritingSessions(long long media);
    // The end of the medium's data that its rows refer to, kept by the writer as it enters them
    // (SetMediaTail, AddObjects). TrimPoint gives it where it can be trusted, else 0: what lies
    // past it was appended by a writer that never entered it.
    void SetMediaTail(long long media, LONGLONG tail);
    LONGLONG TrimPoint(long long media);
    // The encryption of a session (method 0 when it has none).
    void SetSessionCoding(long long session, const SessionCoding& coding);
    SessionCoding GetSessionCoding(long long session);

    // ---- Objects
    // The node of a path as the view sees it; false when there is none. The root is node 0. The
    // node's row as the view shows it comes back in shown when asked for (not for the root).
    bool Resolve(const CatalogueView& view, const std::vector<std::wstring>& names, long long& node,
                 ObjectRow* shown = nullptr);
    bool Shown(const CatalogueView& view, long long node, ObjectRow& row);
    // Children of a node after a key, in key order, at most limit of them. Only the last row has
    // its key (where the next piece of a listing begins).
    std::vector<ObjectRow> Children(const CatalogueView& view, long long parent, const std::wstring& afterKey,
                                    size_t limit);
    // Every object below a node (the node itself left out) with what the view shows of it, read
    // in two passes (the nodes, then their versions): an incremental or differential backup reads
    // its reference once for the whole walk instead of a listing per folder. The rows come in no
    // particular order.
    void StoredBelow(const CatalogueView& view, long long node, StoredTree& tree);
    // A node's versions, oldest first; a folder's with the sessions that hold it only implicitly.
    std::vector<VersionRow> Versions(long long node, bool withImplicit = false);
    bool HasVisibleChildren(const CatalogueView& view, long long node);
    // Deletes the versions of a node and everything below it: of the view's session, of the
    // sessions backed up at the given time (version != 0), or of all sessions (device-wide view).
    // The number of versions deleted.
    long long DeleteTree(const CatalogueView& view, long long node, LONGLONG version);
    // Makes the folders of a path that are missing (as made folders). JBR_E_EXISTS when the path
    // is there already, JBR_E_NOT_A_FOLDER when a file lies on the way.
    DWORD MakeFolder(const std::vector<std::wstring>& names);
    // Enters a batch of objects into a session (in one transaction, with the session's totals).
    // With tail (> 0), the medium's data end that the batch reaches is kept in the same transaction.
    void AddObjects(long long session, LONGLONG btime, const std::vector<PendingObject>& batch, LONGLONG tail = 0);
    // What a session holds directly in a folder (the first `count` names of a path): folded name
    // -> 1 a file, 2 a folder. One read transaction.
    // The statements of Children (the catalogue benchmark runs them raw beside it).
    static const char kSessionListing[];
    static const char kDeviceListing[];

    std::map<std::wstring, int> SessionChildKinds(long long session, const std::vector<std::wstring>& names, size_t count);

private:
    long long StoredVersion();
    void Upgrade();
    long long NodeOf(long long parent, const std::wstring& key);
    void RemoveSession(long long id);
    void PruneUpwards(long long node);

    DWORD m_device;
    std::wstring m_path;
    std::mutex m_lock;
    CSqlDb m_db;
};

} // namespace vyxeng
