// The catalogue of one device.
#include "Catalogue.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <algorithm>
#include <map>
#include <set>

namespace vyxeng {

namespace {

// Keeps the catalogue of a device's media in an SQLite database. A medium has sessions, and a tree
// of nodes, one per path part with parent 0 for the root, carries one version per session that
// recorded the object. AddSession and AddObjects fill it, while Resolve, Children and StoredBelow
// read it through a CatalogueView, which means either one session or the whole device within a
// span of times. RemoveSession and DeleteTree take versions out and then clear the nodes left
// empty. Open has to come first, and changes of several steps share one transaction on m_db.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS media("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, ext TEXT NOT NULL, unit TEXT NOT NULL,"
    " file TEXT NOT NULL, fkey TEXT NOT NULL UNIQUE, volid INTEGER NOT NULL, created INTEGER NOT NULL,"
    " format INTEGER NOT NULL DEFAULT 0, writes INTEGER NOT NULL DEFAULT 0, sequence INTEGER NOT NULL DEFAULT 1,"
    " full INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS sessions("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, media INTEGER NOT NULL REFERENCES media(id),"
    " setid INTEGER NOT NULL, created INTEGER NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,"
    " number INTEGER NOT NULL, state INTEGER NOT NULL, encrypted INTEGER NOT NULL DEFAULT 0,"
    " rekovo INTEGER NOT NULL DEFAULT 0, rotation INTEGER NOT NULL DEFAULT 0, activity INTEGER NOT NULL DEFAULT 0,"
    " files INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS sessions_media ON sessions(media, setid);"
    "CREATE TABLE IF NOT EXISTS nodes("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL, key TEXT NOT NULL,"
    " made INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, key));"
    "CREATE TABLE IF NOT EXISTS versions("
    " node INTEGER NOT NULL, session INTEGER NOT NULL, btime INTEGER NOT NULL, attrib INTEGER NOT NULL,"
    " mtime INTEGER NOT NULL, size INTEGER NOT NULL, position INTEGER NOT NULL, implicit INTEGER NOT NULL,"
    " PRIMARY KEY(node, session)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS versions_session ON versions(session, node);"
    "CREATE TABLE IF NOT EXISTS session_keys("
    " session INTEGER PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE, method INTEGER NOT NULL,"
    " rounds INTEGER NOT NULL, salt BLOB NOT NULL, keycheck BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS media_tails(media INTEGER PRIMARY KEY, tail INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS media_replacements(staging INTEGER PRIMARY KEY, target INTEGER NOT NULL,"
    " staging_file TEXT NOT NULL, target_file TEXT NOT NULL, state INTEGER NOT NULL);";

// The changes of the layout since its first version, in order: a catalogue of version n - 1 takes
// the change of version n. A new catalogue gets the tables above and then every change, so that
// old and new catalogues of a version have the same layout to the letter (an uploaded catalogue
// is compared with the engine's own).
const char* const kUpgrades[] = {
    // 1: the tables above.
    "",
    // 2: the warnings and errors of the job that wrote each session (NULL: not known).
    "ALTER TABLE sessions ADD COLUMN warnings INTEGER;"
    "ALTER TABLE sessions ADD COLUMN errors INTEGER;",
    // 3: a folder's change time when its record was made with its security (NULL: not known),
    // which tells an incremental whether the folder is still as its record has it.
    "ALTER TABLE versions ADD COLUMN changed INTEGER;",
};

// ReadMedia takes these columns by position, so a column added or moved here must be changed there
// too. The session count is a subquery, which keeps a medium without sessions in the result with a
// count of 0. The text ends at "media m", so that callers can append their own WHERE on the alias
// m.
const char kMediaColumns[] =
    "SELECT m.id, m.name, m.ext, m.unit, m.file, m.volid, m.created, m.format, m.writes, m.sequence, m.full,"
    " (SELECT count(*) FROM sessions s WHERE s.media = m.id) FROM media m";

// Reads the row the statement stands on, so Step must have returned true just before. The indexes
// follow kMediaColumns, 0 to 11.
MediaRow ReadMedia(CSqlStmt& q)
{
    MediaRow r;
    r.id = q.Int(0);
    r.name = q.Text(1);
    r.ext = q.Text(2);
    r.unit = q.Text(3);
    r.file = q.Text(4);
    r.volId = static_cast<long>(q.Int(5));
    r.created = q.Int(6);
    r.format = static_cast<long>(q.Int(7));
    r.writes = static_cast<long>(q.Int(8));
    r.sequence = static_cast<long>(q.Int(9));
    r.full = static_cast<long>(q.Int(10));
    r.sessions = static_cast<long>(q.Int(11));
    return r;
}

// Read by position in ReadSession. A NULL in warnings or errors, as in sessions written before
// layout version 2, comes out as -1, which keeps "not known" apart from a real count of 0.
const char kSessionColumns[] =
    "SELECT id, media, setid, created, name, type, number, state, encrypted, rekovo, rotation, activity, files, bytes,"
    " coalesce(warnings, -1), coalesce(errors, -1) FROM sessions";

SessionRow ReadSession(CSqlStmt& q)
{
    SessionRow r;
    r.id = q.Int(0);
    r.media = q.Int(1);
    r.setId = static_cast<long>(q.Int(2));
    r.created = q.Int(3);
    r.name = q.Text(4);
    r.type = q.Text(5);
    r.number = static_cast<long>(q.Int(6));
    r.state = static_cast<long>(q.Int(7));
    r.encrypted = static_cast<long>(q.Int(8));
    r.rekovo = static_cast<long>(q.Int(9));
    r.rotation = static_cast<long>(q.Int(10));
    r.activity = static_cast<long>(q.Int(11));
    r.files = q.Int(12);
    r.bytes = q.Int(13);
    r.warnings = static_cast<long>(q.Int(14));
    r.errors = static_cast<long>(q.Int(15));
    return r;
}

} // namespace

// The session whose version of node n a device-wide view shows: the newest within the view's
// times (newest and oldest name the statement's parameters), explicit versions before implicit
// ones.
#define VYX_VIEW_SESSION(newest, oldest)                                                                  \
    "(SELECT s.session FROM versions s WHERE s.node = n.id AND s.btime <= " newest " AND s.btime >= " oldest \
    " ORDER BY s.implicit, s.btime DESC, s.session DESC LIMIT 1)"

// The listings of a folder: of one session (?1 session, ?2 parent, ?3 after key, ?4 limit), and
// device-wide (?1 parent, ?2 after key, ?3 newest, ?4 oldest, ?5 limit).
const char CCatalogue::kSessionListing[] =
    "SELECT n.id, n.name, n.key, v.attrib, v.mtime, v.size, v.position, v.btime,"
    " (SELECT count(*) FROM versions a WHERE a.node = n.id AND a.implicit = 0)"
    " FROM nodes n JOIN versions v ON v.node = n.id AND v.session = ?1"
    " WHERE n.parent = ?2 AND n.key > ?3 ORDER BY n.key LIMIT ?4";
// The LEFT JOIN keeps a node that has no version within the view's times, with NULL in the version
// columns, because Children may still show it as a made folder. The limit therefore counts nodes
// read and not nodes shown, and Children has to ask again when some were passed over. The count of
// versions takes in the explicit ones of all times, not just the view's.
const char CCatalogue::kDeviceListing[] =
    "SELECT n.id, n.name, n.key, n.made, v.attrib, v.mtime, v.size, v.position, v.btime, v.session,"
    " (SELECT count(*) FROM versions a WHERE a.node = n.id AND a.implicit = 0)"
    " FROM nodes n LEFT JOIN versions v ON v.node = n.id AND v.session = " VYX_VIEW_SESSION("?3", "?4")
    " WHERE n.parent = ?1 AND n.key > ?2 ORDER BY n.key LIMIT ?5";

namespace {

// The descendants of a node (itself included).
const char kSubtree[] = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT n.id FROM nodes n JOIN sub ON n.parent = sub.id) ";

} // namespace

// Only remembers the device and the path; the database is opened by Open.
CCatalogue::CCatalogue(DWORD device, const std::wstring& path) : m_device(device), m_path(path)
{
}

// Creates the tables that are missing and then applies the changes of the layout. The order
// matters, since the changes alter tables that kSchema makes. On an existing catalogue the IF NOT
// EXISTS clauses leave the tables as they are.
void CCatalogue::Open()
{
    m_db.Open(m_path, true);
    m_db.Exec(kSchema);
    Upgrade();
}

// The version this engine writes is the number of entries in kUpgrades, 3 at present, so appending
// a change raises it by itself. Entries must not be removed or reordered, because the stored
// version is used as an index into them.
int CCatalogue::LayoutVersion()
{
    return static_cast<int>(sizeof(kUpgrades) / sizeof(kUpgrades[0]));
}

// SQLite keeps user_version in the database header and gives 0 for a new database, so a new
// catalogue starts at kUpgrades[0] and takes every change.
long long CCatalogue::StoredVersion()
{
    CSqlStmt q(m_db, "PRAGMA user_version");
    return q.Step() ? q.Int(0) : 0;
}

// Brings the stored layout up to LayoutVersion one change at a time. Each change and its new
// version number are committed together, so an interruption leaves a complete earlier version from
// which the next Open goes on.
void CCatalogue::Upgrade()
{
    // (A catalogue of a later engine is left as it is.)
    while (StoredVersion() < LayoutVersion()) {
        // Each change in a transaction of its own, the version read again inside it (another
        // process may open the same catalogue).
        CSqlTransaction t(m_db);
        // The stored version is also the index of the next change. With version 1 stored,
        // kUpgrades[1] adds the warnings and errors columns and the version becomes 2; the next
        // round takes kUpgrades[2] and stores 3, which ends the loop.
        const long long version = StoredVersion();
        if (version >= LayoutVersion())
            return;  // (done by the other process meanwhile)
        m_db.Exec(kUpgrades[version]);
        m_db.Exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
        t.Commit();
    }
}

void CCatalogue::Close()
{
    m_db.Close();
}

// ---- Media -------------------------------------------------------------------------------------

std::vector<MediaRow> CCatalogue::ListMedia()
{
    std::vector<MediaRow> rows;
    // (The staging media of replacements being written are not media of the device yet.)
    CSqlStmt q(m_db, (std::string(kMediaColumns) +
                      " WHERE m.id NOT IN (SELECT staging FROM media_replacements WHERE state = 0) ORDER BY m.name, m.id")
                         .c_str());
    while (q.Step())
        rows.push_back(ReadMedia(q));
    return rows;
}

// Unlike ListMedia, this also finds the staging medium of a replacement still being written. The
// row is left untouched when there is no such id.
bool CCatalogue::GetMedia(long long id, MediaRow& row)
{
    CSqlStmt q(m_db, (std::string(kMediaColumns) + " WHERE m.id = ?1").c_str());
    q.Bind(1, id);
    if (!q.Step())
        return false;
    row = ReadMedia(q);
    return true;
}

// Looks a medium up by the folded form of its file, the same FoldKey that AddMedia stores in fkey.
// The column is UNIQUE, so one row at most can match. Staging media are found here as well.
bool CCatalogue::FindMedia(const std::wstring& file, MediaRow& row)
{
    CSqlStmt q(m_db, (std::string(kMediaColumns) + " WHERE m.fkey = ?1").c_str());
    q.Bind(1, FoldKey(file));
    if (q.Step()) {
        row = ReadMedia(q);
        return true;
    }
    // Engines before this one named a medium in a drive's root folder with a doubled backslash
    // ("C:\\Weekly.qzd"), and their catalogues keep that name: such a row is the same medium.
    if (file.size() > 3 && file[1] == L':' && file[2] == L'\\' && file[3] != L'\\') {
        // The statement has been stepped, and SQLite accepts new bindings only after a reset. The
        // first three characters, "C:\", are kept and a second backslash is put in before the
        // rest, so "C:\Weekly.qzd" is looked for in its older spelling.
        q.Reset();
        q.Bind(1, FoldKey(file.substr(0, 3) + L"\\" + file.substr(3)));
        if (q.Step()) {
            row = ReadMedia(q);
            return true;
        }
    }
    return false;
}

// Finds a volume id that no medium in this catalogue has, starting from the wanted one and
// counting up. It reserves nothing: the id is taken only once AddMedia stores it, and as volid has
// no UNIQUE constraint the table would not refuse a duplicate.
long CCatalogue::NewVolId(LONGLONG wanted)
{
    // Keeps the low 31 bits so that the id fits a positive long. 0x80000005 becomes 5, and
    // 0x80000000 becomes 0 and is then raised to 1, since 0 is not given out.
    long id = static_cast<long>(wanted & 0x7FFFFFFF);
    if (id <= 0)
        id = 1;
    CSqlStmt q(m_db, "SELECT 1 FROM media WHERE volid = ?1");
    for (;;) {
        q.Bind(1, id);
        const bool taken = q.Step();
        q.Reset();
        if (!taken)
            return id;
        // Past the greatest 31-bit value the search goes on at 1, so the ids below the wanted one
        // are tried too.
        id = id == 0x7FFFFFFF ? 1 : id + 1;
    }
}

// Adds a medium and returns its new id. The id, writes, sequence and full of the given row are not
// used: a new medium starts with 0 writes, sequence 1 and not full. A file whose folded form is
// already in the table is refused by the UNIQUE fkey. It opens no transaction, so BeginReplacement
// can make it part of its own.
long long CCatalogue::AddMedia(const MediaRow& row)
{
    CSqlStmt q(m_db,
               "INSERT INTO media(name, ext, unit, file, fkey, volid, created, format, writes, sequence, full)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 1, 0)");
    q.Bind(1, row.name).Bind(2, row.ext).Bind(3, row.unit).Bind(4, row.file).Bind(5, FoldKey(row.file));
    q.Bind(6, row.volId).Bind(7, row.created).Bind(8, row.format);
    q.Run();
    return m_db.LastId();
}

// Removes a medium with its sessions, their versions and the nodes that nothing else holds.
// Everything is in one transaction, so no reader finds a medium with half of its sessions.
void CCatalogue::DeleteMedia(long long id)
{
    CSqlTransaction t(m_db);
    std::vector<long long> sessions;
    {
        // The ids are collected first and the statement ends with the block, so that RemoveSession
        // does not delete from the table while it is still being read.
        CSqlStmt q(m_db, "SELECT id FROM sessions WHERE media = ?1");
        q.Bind(1, id);
        while (q.Step())
            sessions.push_back(q.Int(0));
    }
    for (long long s : sessions)
        RemoveSession(s);
    // Sessions refer to their medium, so the medium's row goes after them. media_tails declares no
    // such reference and is cleared by hand below.
    CSqlStmt d(m_db, "DELETE FROM media WHERE id = ?1");
    d.Bind(1, id);
    d.Run();
    CSqlStmt tail(m_db, "DELETE FROM media_tails WHERE media = ?1");
    tail.Bind(1, id);
    tail.Run();
    t.Commit();
}

// Empties the tables but keeps the layout and its version. Rows that refer to others go before
// those they refer to: session_keys, then sessions, then media. The AUTOINCREMENT counters are not
// reset, so later ids go on from the earlier ones.
void CCatalogue::ClearAll()
{
    CSqlTransaction t(m_db);
    m_db.Exec("DELETE FROM versions; DELETE FROM nodes; DELETE FROM session_keys; DELETE FROM sessions; DELETE FROM media;"
              " DELETE FROM media_tails; DELETE FROM media_replacements;");
    t.Commit();
}

// ---- Replacements ------------------------------------------------------------------------------

long long CCatalogue::BeginReplacement(const MediaRow& target, const std::wstring& stagingFile)
{
    // The staging medium and its replacement row are made in one transaction. With the medium
    // alone in the table, ListMedia would show it as an ordinary medium of the device.
    CSqlTransaction t(m_db);
    MediaRow staging = target;
    // The staging row takes over the target's name, volume id and format, but needs a file of its
    // own: with the target's file the UNIQUE fkey would refuse it.
    staging.file = stagingFile;
    const long long id = AddMedia(staging);
    CSqlStmt q(m_db, "INSERT INTO media_replacements(staging, target, staging_file, target_file, state)"
                     " VALUES(?1, ?2, ?3, ?4, ?5)");
    q.Bind(1, id).Bind(2, target.id).Bind(3, stagingFile).Bind(4, target.file).Bind(5, REPLACEMENT_WRITING);
    q.Run();
    t.Commit();
    return id;
}

// Lists replacements in every state, in the order they were begun, since staging ids only grow. It
// also gives those already committed whose row EndReplacement has not yet removed.
std::vector<ReplacementRow> CCatalogue::ListReplacements()
{
    std::vector<ReplacementRow> rows;
    CSqlStmt q(m_db, "SELECT staging, target, staging_file, target_file, state FROM media_replacements ORDER BY staging");
    while (q.Step()) {
        ReplacementRow r;
        r.staging = q.Int(0);
        r.target = q.Int(1);
        r.stagingFile = q.Text(2);
        r.targetFile = q.Text(3);
        r.state = static_cast<long>(q.Int(4));
        rows.push_back(r);
    }
    return rows;
}

// Puts the staged sessions in place of the target's. The target keeps its media row, and so its id
// and file; its old sessions go, those of the staging medium are moved over, and the staging row
// is dropped. Versions and nodes of the moved sessions need no change, because they hang on the
// session's id, which stays the same.
void CCatalogue::CommitReplacement(long long staging)
{
    CSqlTransaction t(m_db);
    long long target = 0;
    {
        // Only a replacement still being written can be committed. A second commit, or an unknown
        // id, throws before anything has been changed.
        CSqlStmt q(m_db, "SELECT target FROM media_replacements WHERE staging = ?1 AND state = ?2");
        q.Bind(1, staging).Bind(2, REPLACEMENT_WRITING);
        if (!q.Step())
            throw CSqlError(12 /* SQLITE_NOTFOUND */, "no such replacement");
        target = q.Int(0);
    }
    std::vector<long long> earlier;
    {
        CSqlStmt q(m_db, "SELECT id FROM sessions WHERE media = ?1");
        q.Bind(1, target);
        while (q.Step())
            earlier.push_back(q.Int(0));
    }
    for (long long s : earlier)
        RemoveSession(s);
    // The sessions must be moved before the staging medium is deleted, as they refer to it. They
    // must also be moved after the target's earlier ones were collected and removed, or the new
    // sessions would be taken for old ones.
    CSqlStmt move(m_db, "UPDATE sessions SET media = ?2 WHERE media = ?1");
    move.Bind(1, staging).Bind(2, target);
    move.Run();
    // The target's old tail goes first, because media is the primary key of media_tails and the
    // update below would collide with it. It describes the old contents in any case: when the
    // staging medium has no tail, the target is left without one and TrimPoint answers 0.
    CSqlStmt dropTail(m_db, "DELETE FROM media_tails WHERE media = ?1");
    dropTail.Bind(1, target);
    dropTail.Run();
    CSqlStmt moveTail(m_db, "UPDATE media_tails SET media = ?2 WHERE media = ?1");
    moveTail.Bind(1, staging).Bind(2, target);
    moveTail.Run();
    CSqlStmt drop(m_db, "DELETE FROM media WHERE id = ?1");
    drop.Bind(1, staging);
    drop.Run();
    // The row stays, now marked committed, and keeps both file names for ListReplacements until
    // EndReplacement. AbandonReplacement no longer touches a replacement in this state.
    CSqlStmt mark(m_db, "UPDATE media_replacements SET state = ?2 WHERE staging = ?1");
    mark.Bind(1, staging).Bind(2, REPLACEMENT_COMMITTED);
    mark.Run();
    t.Commit();
}

// Removes only the record of the replacement. For one still being written this would leave the
// staging medium in place with nothing to hide it from ListMedia; such a replacement is ended with
// AbandonReplacement.
void CCatalogue::EndReplacement(long long staging)
{
    CSqlStmt q(m_db, "DELETE FROM media_replacements WHERE staging = ?1");
    q.Bind(1, staging);
    q.Run();
}

// Undoes a replacement that is still being written: its sessions, its staging medium, the tail and
// the record. The target is not touched. Each step depends on the state, so for a committed or
// unknown replacement the call changes nothing.
void CCatalogue::AbandonReplacement(long long staging)
{
    CSqlTransaction t(m_db);
    std::vector<long long> sessions;
    {
        CSqlStmt q(m_db, "SELECT s.id FROM sessions s JOIN media_replacements r ON r.staging = s.media"
                         " WHERE r.staging = ?1 AND r.state = ?2");
        q.Bind(1, staging).Bind(2, REPLACEMENT_WRITING);
        while (q.Step())
            sessions.push_back(q.Int(0));
    }
    for (long long s : sessions)
        RemoveSession(s);
    // The order is needed: the first statement looks in media_replacements to see that the
    // replacement is still being written, so that row must go last. The second removes the tail
    // only once the medium itself is gone.
    for (const char* sql : {"DELETE FROM media WHERE id = ?1 AND id IN (SELECT staging FROM media_replacements WHERE state = 0)",
                            "DELETE FROM media_tails WHERE media = ?1 AND media NOT IN (SELECT id FROM media)",
                            "DELETE FROM media_replacements WHERE staging = ?1 AND state = 0"}) {
        CSqlStmt q(m_db, sql);
        q.Bind(1, staging);
        q.Run();
    }
    t.Commit();
}

// Removes the sessions of a medium except one. When keep is not a session of this medium, all of
// them go. Nodes shared with the kept session stay, because its versions still hold them.
void CCatalogue::DropSessionsBut(long long media, long long keep)
{
    CSqlTransaction t(m_db);
    std::vector<long long> earlier;
    {
        CSqlStmt q(m_db, "SELECT id FROM sessions WHERE media = ?1 AND id <> ?2");
        q.Bind(1, media).Bind(2, keep);
        while (q.Step())
            earlier.push_back(q.Int(0));
    }
    for (long long s : earlier)
        RemoveSession(s);
    t.Commit();
}

// ---- Sessions ----------------------------------------------------------------------------------

std::vector<SessionRow> CCatalogue::ListSessions(long long media)
{
    std::vector<SessionRow> rows;
    // Ordered by backup time, with the id deciding between sessions that share a setid, so that
    // the older row comes first.
    CSqlStmt q(m_db, (std::string(kSessionColumns) + " WHERE media = ?1 ORDER BY setid, id").c_str());
    q.Bind(1, media);
    while (q.Step())
        rows.push_back(ReadSession(q));
    return rows;
}

bool CCatalogue::GetSession(long long id, SessionRow& row)
{
    CSqlStmt q(m_db, (std::string(kSessionColumns) + " WHERE id = ?1").c_str());
    q.Bind(1, id);
    if (!q.Step())
        return false;
    row = ReadSession(q);
    return true;
}

// Adds a session and fills in the row it was given: the number, the id and, when none was set, the
// setid. The highest number and setid are read in the transaction that inserts the row, so both
// still hold when it is written.
long long CCatalogue::AddSession(SessionRow& row)
{
    CSqlTransaction t(m_db);
    {
        // An aggregate query gives a row even for a medium without sessions, so Step needs no
        // check here; the number is then 1 and the newest setid 0.
        CSqlStmt q(m_db, "SELECT coalesce(max(number), 0) + 1, coalesce(max(setid), 0) FROM sessions WHERE media = ?1");
        q.Bind(1, row.media);
        q.Step();
        row.number = static_cast<long>(q.Int(0));
        if (row.setId <= 0) {
            // A backup time of its own: now, or just after the newest session of the medium.
            const long long newest = q.Int(1);
            // The time is kept to 31 bits so that it stays a positive long. If the newest setid is
            // 1000 and the clock says 1000 or less, the session gets 1001; at 1200 it gets 1200.
            // So a clock set back does not put a new session before an older one. A setid given by
            // the caller is taken as it is.
            long long now = Now() & 0x7FFFFFFF;
            row.setId = static_cast<long>(now > newest ? now : newest + 1);
        }
    }
    CSqlStmt q(m_db,
               "INSERT INTO sessions(media, setid, created, name, type, number, state, encrypted, rekovo, rotation, activity)"
               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    q.Bind(1, row.media).Bind(2, row.setId).Bind(3, row.created).Bind(4, row.name).Bind(5, row.type);
    q.Bind(6, row.number).Bind(7, row.state).Bind(8, row.encrypted).Bind(9, row.rekovo).Bind(10, row.rotation);
    q.Bind(11, row.activity);
    q.Run();
    row.id = m_db.LastId();
    // Counts the sessions ever added to this media row. Removing a session does not lower it, so
    // it can be greater than the number of sessions ReadMedia gives.
    CSqlStmt u(m_db, "UPDATE media SET writes = writes + 1 WHERE id = ?1");
    u.Bind(1, row.media);
    u.Run();
    t.Commit();
    return row.id;
}

// Stores the counts of the job that wrote the session. Until this is called both columns are NULL
// and ReadSession gives -1.
void CCatalogue::SetSessionCounts(long long id, long warnings, long errors)
{
    CSqlStmt q(m_db, "UPDATE sessions SET warnings = ?2, errors = ?3 WHERE id = ?1");
    q.Bind(1, id).Bind(2, warnings).Bind(3, errors);
    q.Run();
}

void CCatalogue::SetSessionState(long long id, long state)
{
    CSqlStmt q(m_db, "UPDATE sessions SET state = ?2 WHERE id = ?1");
    q.Bind(1, id).Bind(2, state);
    q.Run();
}

bool CCatalogue::HasWritingSessions(long long media)
{
    CSqlStmt q(m_db, "SELECT 1 FROM sessions WHERE media = ?1 AND state = ?2 LIMIT 1");
    q.Bind(1, media).Bind(2, SESSION_WRITING);
    return q.Step();
}

// A medium has one tail at most, and a new value replaces the earlier one. AddObjects writes the
// same row together with its objects.
void CCatalogue::SetMediaTail(long long media, LONGLONG tail)
{
    CSqlStmt q(m_db, "INSERT OR REPLACE INTO media_tails(media, tail) VALUES(?1, ?2)");
    q.Bind(1, media).Bind(2, tail);
    q.Run();
}

// Answers the position after which the medium holds nothing the catalogue knows of, or 0 when that
// can't be told: no tail is stored, or a stored record lies at or past it. With tail 5000 and the
// last record at 4096 it gives 5000; with a record at 5000 it gives 0.
LONGLONG CCatalogue::TrimPoint(long long media)
{
    LONGLONG tail = 0;
    {
        CSqlStmt q(m_db, "SELECT tail FROM media_tails WHERE media = ?1");
        q.Bind(1, media);
        if (q.Step())
            tail = q.Int(0);
    }
    if (tail <= 0)
        return 0;
    // A tail that some row's record does not lie before (written by something that did not keep
    // it) is not trusted.
    CSqlStmt q(m_db, "SELECT max(v.position) FROM sessions s JOIN versions v ON v.session = s.id WHERE s.media = ?1");
    // The maximum is NULL when the medium has no versions, and the stored tail then stands.
    // Implicit versions have position -1 and so cannot reach a tail greater than 0.
    q.Bind(1, media);
    if (q.Step() && !q.IsNull(0) && q.Int(0) >= tail)
        return 0;
    return tail;
}

// Turns every session of the medium that is still marked as being written into a partial one. It
// doesn't look at who writes them, so it must not be called while a job is adding to this medium.
void CCatalogue::MarkAbandonedSessions(long long media)
{
    CSqlStmt q(m_db, "UPDATE sessions SET state = ?2 WHERE media = ?1 AND state = ?3");
    q.Bind(1, media).Bind(2, SESSION_PARTIAL).Bind(3, SESSION_WRITING);
    q.Run();
}

void CCatalogue::DeleteSession(long long id)
{
    CSqlTransaction t(m_db);
    RemoveSession(id);
    t.Commit();
}

// Removes one session with its versions, its key data and the nodes only it was holding. It opens
// no transaction of its own, because DeleteMedia, CommitReplacement and others call it several
// times within theirs. The medium's tail and its count of writes are left alone.
void CCatalogue::RemoveSession(long long id)
{
    // The temporary tables last as long as the connection, so they are made once and emptied here
    // in case an earlier call left rows in them.
    m_db.Exec("CREATE TEMP TABLE IF NOT EXISTS cand(id INTEGER PRIMARY KEY); DELETE FROM temp.cand;"
              "CREATE TEMP TABLE IF NOT EXISTS up(id INTEGER PRIMARY KEY); DELETE FROM temp.up;");
    {
        // The nodes are noted before the versions go, since afterwards nothing would tell which
        // nodes the session had touched.
        CSqlStmt q(m_db, "INSERT OR IGNORE INTO temp.cand SELECT node FROM versions WHERE session = ?1");
        q.Bind(1, id);
        q.Run();
        CSqlStmt d(m_db, "DELETE FROM versions WHERE session = ?1");
        d.Bind(1, id);
        d.Run();
    }
    // Nodes left without versions, children or a made folder go, deepest first.
    for (;;) {
        // The parents of the nodes about to go are noted first, because a deleted node no longer
        // tells its parent. The conditions are the same as in the DELETE below and have to stay
        // so, or a parent would be missed.
        m_db.Exec("DELETE FROM temp.up;"
                  "INSERT OR IGNORE INTO temp.up SELECT n.parent FROM nodes n WHERE n.id IN (SELECT id FROM temp.cand)"
                  " AND n.made = 0 AND NOT EXISTS (SELECT 1 FROM versions v WHERE v.node = n.id)"
                  " AND NOT EXISTS (SELECT 1 FROM nodes c WHERE c.parent = n.id);");
        m_db.Exec("DELETE FROM nodes WHERE id IN (SELECT id FROM temp.cand) AND made = 0"
                  " AND NOT EXISTS (SELECT 1 FROM versions v WHERE v.node = nodes.id)"
                  " AND NOT EXISTS (SELECT 1 FROM nodes c WHERE c.parent = nodes.id);");
        // Must be read straight after the DELETE, before another statement changes the count.
        const int removed = m_db.Changes();
        // Only the parents of removed nodes can have become empty, so they are the next
        // candidates; 0 is the root, which has no row. For a\b\c held by this session alone, the
        // first pass removes c, the second b, the third a, and the fourth finds nothing and ends
        // the loop.
        m_db.Exec("DELETE FROM temp.cand; INSERT INTO temp.cand SELECT id FROM temp.up WHERE id <> 0;");
        if (removed == 0)
            break;
    }
    m_db.Exec("DELETE FROM temp.cand; DELETE FROM temp.up;");
    // Deleted by hand as well as by the ON DELETE CASCADE of the table, which SQLite follows only
    // where foreign keys are turned on.
    CSqlStmt k(m_db, "DELETE FROM session_keys WHERE session = ?1");
    k.Bind(1, id);
    k.Run();
    CSqlStmt d(m_db, "DELETE FROM sessions WHERE id = ?1");
    d.Bind(1, id);
    d.Run();
}

// Method 0 means the session is not coded, and is stored as no row at all, so any earlier row is
// removed. Otherwise the row is written whole, in place of an earlier one.
void CCatalogue::SetSessionCoding(long long session, const SessionCoding& coding)
{
    if (coding.method == 0) {
        CSqlStmt q(m_db, "DELETE FROM session_keys WHERE session = ?1");
        q.Bind(1, session);
        q.Run();
        return;
    }
    CSqlStmt q(m_db, "INSERT OR REPLACE INTO session_keys(session, method, rounds, salt, keycheck) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.Bind(1, session).Bind(2, static_cast<long long>(coding.method)).Bind(3, static_cast<long long>(coding.rounds));
    q.BindBlob(4, coding.salt, sizeof(coding.salt)).BindBlob(5, coding.check, sizeof(coding.check));
    q.Run();
}

// A session without a row gets a SessionCoding as constructed. When the salt or the check value
// can't be read, the method is kept, so that the session still counts as coded and is not taken
// for a plain one.
SessionCoding CCatalogue::GetSessionCoding(long long session)
{
    SessionCoding coding;
    CSqlStmt q(m_db, "SELECT method, rounds, salt, keycheck FROM session_keys WHERE session = ?1");
    q.Bind(1, session);
    if (q.Step()) {
        coding.method = static_cast<int>(q.Int(0));
        coding.rounds = static_cast<DWORD>(q.Int(1));
        if (!q.Blob(2, coding.salt, sizeof(coding.salt)) || !q.Blob(3, coding.check, sizeof(coding.check)))
            coding.rounds = 0;  // unreadable: no key will match
    }
    return coding;
}

// ---- Objects -----------------------------------------------------------------------------------

long long CCatalogue::NodeOf(long long parent, const std::wstring& key)
{
    // The key must already be folded with FoldKey, as it is compared as stored. Each parent has a
    // key only once, so one node at most matches. -1 means no such node; 0 can't be used for that,
    // being the root.
    CSqlStmt q(m_db, "SELECT id FROM nodes WHERE parent = ?1 AND key = ?2");
    q.Bind(1, parent).Bind(2, key);
    return q.Step() ? q.Int(0) : -1;
}

// Fills the row for one node as the view shows it, or returns false when the view does not show
// it. The row is reset first, so its earlier contents are gone even then. The root has no row in
// nodes and gives false, which is why Resolve does not ask for it.
bool CCatalogue::Shown(const CatalogueView& view, long long node, ObjectRow& row)
{
    row = ObjectRow();
    row.node = node;
    {
        CSqlStmt q(m_db, "SELECT name, key, made FROM nodes WHERE id = ?1");
        q.Bind(1, node);
        if (!q.Step())
            return false;
        row.name = q.Text(0);
        row.key = q.Text(1);
        row.container = q.Int(2) != 0;
    }
    // The session's own version, or device-wide the one Children shows.
    CSqlStmt q(m_db, view.session ? "SELECT attrib, mtime, size, position, btime, session FROM versions WHERE node = ?1 AND session = ?2"
                                  : "SELECT attrib, mtime, size, position, btime, session FROM versions WHERE node = ?1 AND btime <= ?2"
                                    " AND btime >= ?3 ORDER BY implicit, btime DESC, session DESC LIMIT 1");
    q.Bind(1, node);
    if (view.session)
        q.Bind(2, view.session);
    else
        q.Bind(2, view.newest).Bind(3, view.oldest);
    const bool found = q.Step();
    if (found) {
        row.attrib = static_cast<DWORD>(q.Int(0));
        row.mtime = q.Int(1);
        row.size = q.Int(2);
        row.position = q.Int(3);
        row.version = q.Int(4);
        row.session = q.Int(5);
    }
    // Without a version in the view, a node is shown only when it is a made folder and the view
    // wants those. It then has the directory attribute, and the fields of a version keep their
    // initial values.
    if (!found) {
        if (!(view.showMade && row.container))
            return false;
        row.attrib = FILE_ATTRIBUTE_DIRECTORY;
    }
    if (row.attrib & FILE_ATTRIBUTE_DIRECTORY)
        row.container = true;
    // Counts the explicit versions in all sessions, whatever the view's session or times, as the
    // listings do.
    CSqlStmt c(m_db, "SELECT count(*) FROM versions WHERE node = ?1 AND implicit = 0");
    c.Bind(1, node);
    c.Step();
    row.versions = static_cast<long>(c.Int(0));
    return true;
}

// Walks the names down from the root by their folded keys. Only the last node is checked against
// the view; those on the way need just to exist. With no names the answer is the root, node 0, and
// *shown is not filled. node is set only on success, while *shown may have been changed on
// failure.
bool CCatalogue::Resolve(const CatalogueView& view, const std::vector<std::wstring>& names, long long& node,
                         ObjectRow* shown)
{
    CSqlRead read(m_db);
    long long current = 0;
    for (const std::wstring& name : names) {
        const long long next = NodeOf(current, FoldKey(name));
        if (next < 0)
            return false;
        current = next;
    }
    if (current != 0) {
        ObjectRow row;
        if (!Shown(view, current, shown ? *shown : row))
            return false;
    }
    node = current;
    return true;
}

// Gives the next page of a folder's children, in key order, after afterKey. To go on, the caller
// passes the key of the last row returned; only that row has its key filled in, which saves a
// string copy for each of the others. An empty result means there is nothing more to show.
std::vector<ObjectRow> CCatalogue::Children(const CatalogueView& view, long long parent, const std::wstring& afterKey,
                                            size_t limit)
{
    CSqlRead read(m_db);
    std::vector<ObjectRow> rows;
    // The limit may be far greater than the folder, so no more than 1024 rows are set aside
    // beforehand.
    rows.reserve(std::min<size_t>(limit, 1024));
    if (view.session) {
        CSqlStmt q(m_db, kSessionListing);
        q.Bind(1, view.session).Bind(2, parent).Bind(3, afterKey).Bind(4, static_cast<long long>(limit));
        std::wstring key;
        while (q.Step()) {
            ObjectRow r;
            r.node = q.Int(0);
            q.Text(1, r.name);
            q.Text(2, key);
            r.attrib = static_cast<DWORD>(q.Int(3));
            r.mtime = q.Int(4);
            r.size = q.Int(5);
            r.position = q.Int(6);
            r.version = q.Int(7);
            r.versions = static_cast<long>(q.Int(8));
            r.session = view.session;
            r.container = (r.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
            rows.push_back(std::move(r));
        }
        if (!rows.empty())
            rows.back().key = key;
        return rows;
    }
    // The newest version of each child within the view's times (explicit ones before implicit ones).
    CSqlStmt q(m_db, kDeviceListing);
    // Two places are kept: after moves with every node read and tells where the next query starts,
    // while shownKey moves only with rows returned and becomes the key of the page.
    std::wstring after = afterKey, shownKey;
    while (rows.size() < limit) {
        q.Bind(1, parent).Bind(2, after).Bind(3, view.newest).Bind(4, view.oldest).Bind(5, static_cast<long long>(limit));
        size_t seen = 0;
        while (q.Step()) {
            ++seen;
            q.Text(2, after);
            // Column 9 is the version's session, which is NOT NULL in the table, so a NULL can
            // only mean that the LEFT JOIN found no version.
            const bool hasVersion = !q.IsNull(9);
            const bool made = q.Int(3) != 0;
            if (!hasVersion && !(view.showMade && made))
                continue;
            // A later query can bring more nodes than the page still has room for. With limit 2
            // and children a (hidden), b, c and d, the first query gives b, the second c, and d is
            // passed over. The page ends with the key of c, so the next one starts at d.
            if (rows.size() == limit)
                continue;
            ObjectRow r;
            r.node = q.Int(0);
            q.Text(1, r.name);
            r.attrib = hasVersion ? static_cast<DWORD>(q.Int(4)) : FILE_ATTRIBUTE_DIRECTORY;
            r.mtime = hasVersion ? q.Int(5) : 0;
            r.size = hasVersion ? q.Int(6) : 0;
            r.position = hasVersion ? q.Int(7) : -1;
            r.version = hasVersion ? q.Int(8) : 0;
            r.session = hasVersion ? q.Int(9) : 0;
            r.versions = static_cast<long>(q.Int(10));
            r.container = made || (r.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
            rows.push_back(std::move(r));
            shownKey = after;
        }
        q.Reset();
        // Fewer nodes than asked for means the folder has been read to its end. A full batch may
        // have held hidden nodes, so the loop asks again until the page is full.
        if (seen < limit)
            break;
    }
    if (!rows.empty())
        rows.back().key = shownKey;
    return rows;
}

// Collects everything below a node, at any depth, in two passes over the tables. The node itself
// is not among the rows. Nodes the view does not show are kept too, with shown set to false, so
// parents come before their children without gaps. Whatever the tree held before is cleared.
void CCatalogue::StoredBelow(const CatalogueView& view, long long node, StoredTree& tree)
{
    CSqlRead read(m_db);
    tree.rows.clear();
    tree.keys.clear();
    // A node is entered after its parent, so it has a greater id: what lies below the node is
    // among the nodes after it, and in the order of their ids a node lies below it when its
    // parent does. Read so, the nodes and then their versions each come in one pass over a range
    // of their table, without a lookup per node.
    std::vector<size_t> rowOf;  // by id - node - 1: row index + 1, 0 for a node not below
    // Runs alongside tree.rows, one entry per row, for the last loop of this method.
    std::vector<bool> made;
    {
        CSqlStmt q(m_db, "SELECT id, parent, key, made FROM nodes WHERE id > ?1 ORDER BY id");
        q.Bind(1, node);
        std::wstring key;
        while (q.Step()) {
            const long long id = q.Int(0), parent = q.Int(1);
            // Ids are turned into indexes counted from the first id after the node: below node 10,
            // id 11 is at 0 and id 14 at 3. Ids that are not in use leave a 0, which reads as "not
            // below".
            const size_t at = static_cast<size_t>(id - node - 1);
            if (rowOf.size() <= at)
                rowOf.resize(at + 1, 0);
            // For a direct child parent - node - 1 is -1, which wraps to a huge index. That is why
            // the test below compares the parent with the node first and uses the index only for a
            // parent that comes after it.
            const size_t up = static_cast<size_t>(parent - node - 1);
            if (parent != node && (parent < node || up >= rowOf.size() || rowOf[up] == 0))
                continue;
            StoredTree::Row r;
            r.node = id;
            r.parent = parent;
            q.Text(2, key);
            // The keys stand one after another in a single string and each row has the start and
            // length of its own. Keys of 4 and 5 characters, read first, have starts 0 and 4. The
            // start must be taken before the key is appended.
            r.key = tree.keys.size();
            r.keyLength = key.size();
            tree.keys += key;
            tree.rows.push_back(r);
            made.push_back(q.Int(3) != 0);
            rowOf[at] = tree.rows.size();
        }
    }
    // Each node's version as the view shows it: of the view's session, or device-wide the one
    // Children shows (within the view's times, explicit before implicit, then the newest).
    struct Shown
    {
        bool found = false, implicit = false;
        LONGLONG btime = 0;
        long long session = 0;
    };
    // One entry per row, holding what the best version found so far is compared by; the version's
    // data goes straight into the row.
    std::vector<Shown> shown(tree.rows.size());
    CSqlStmt q(m_db, view.session ? "SELECT node, session, btime, implicit, attrib, mtime, size, changed FROM versions"
                                    " WHERE node > ?1 AND session = ?2"
                                  : "SELECT node, session, btime, implicit, attrib, mtime, size, changed FROM versions"
                                    " WHERE node > ?1 AND btime <= ?2 AND btime >= ?3");
    q.Bind(1, node);
    if (view.session)
        q.Bind(2, view.session);
    else
        q.Bind(2, view.newest).Bind(3, view.oldest);
    while (q.Step()) {
        // The range takes in versions of nodes that come after this one but do not lie below it.
        // They have a 0 in rowOf and are skipped.
        const size_t at = static_cast<size_t>(q.Int(0) - node - 1);
        if (at >= rowOf.size() || rowOf[at] == 0)
            continue;
        const size_t i = rowOf[at] - 1;
        Shown& best = shown[i];
        const long long session = q.Int(1);
        const LONGLONG btime = q.Int(2);
        const bool implicit = q.Int(3) != 0;
        // Skips a version that loses to the one already kept, by the order of VYX_VIEW_SESSION. If
        // an explicit version of time 100 from session 3 is kept, an implicit one of time 200
        // loses, and an explicit one of time 100 from session 5 takes its place. The two orders
        // must stay the same, or this tree would differ from what Children lists.
        if (best.found &&
            (implicit != best.implicit ? implicit
                                       : btime != best.btime ? btime < best.btime : session < best.session))
            continue;
        best.found = true;
        best.implicit = implicit;
        best.btime = btime;
        best.session = session;
        StoredTree::Row& r = tree.rows[i];
        r.attrib = static_cast<DWORD>(q.Int(4));
        r.mtime = q.Int(5);
        r.size = q.Int(6);
        r.stored = !implicit;
        // 0 stands for "not known", the counterpart of AddObjects, which stores a 0 as NULL.
        r.changed = q.IsNull(7) ? 0 : q.Int(7);
    }
    for (size_t i = 0; i < tree.rows.size(); ++i) {
        StoredTree::Row& r = tree.rows[i];
        if (!shown[i].found)
            r.attrib = FILE_ATTRIBUTE_DIRECTORY;  // (mtime, size and the rest stay 0)
        r.shown = shown[i].found || (view.showMade && made[i]);
        r.container = made[i] || (r.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
}

// Asks for a page of one row, so a folder with many children is not read through and the rules of
// what is shown stay in Children alone.
bool CCatalogue::HasVisibleChildren(const CatalogueView& view, long long node)
{
    return !Children(view, node, std::wstring(), 1).empty();
}

// Lists a node's versions from all sessions, the oldest first. The bound value is the greatest
// implicit flag let through: 0 gives only the explicit versions, 1 gives both.
std::vector<VersionRow> CCatalogue::Versions(long long node, bool withImplicit)
{
    std::vector<VersionRow> rows;
    CSqlStmt q(m_db,
               "SELECT v.session, s.media, v.btime, v.mtime, v.size, v.position, v.attrib, v.implicit"
               " FROM versions v JOIN sessions s ON s.id = v.session WHERE v.node = ?1 AND v.implicit <= ?2"
               " ORDER BY v.btime, v.session");
    q.Bind(1, node).Bind(2, withImplicit ? 1 : 0);
    while (q.Step()) {
        VersionRow r;
        r.session = q.Int(0);
        r.media = q.Int(1);
        r.btime = q.Int(2);
        r.mtime = q.Int(3);
        r.size = q.Int(4);
        r.position = q.Int(5);
        r.attrib = static_cast<DWORD>(q.Int(6));
        r.implicit = q.Int(7) != 0;
        rows.push_back(r);
    }
    return rows;
}

// Works the totals out afresh from the versions that are left. It counts as AddObjects does:
// explicit versions only, and no folders, 16 being FILE_ATTRIBUTE_DIRECTORY. After a delete this
// is needed because the removed versions are no longer there to subtract.
void CCatalogue::RecountSession(long long session)
{
    CSqlStmt q(m_db,
               "UPDATE sessions SET files = (SELECT count(*) FROM versions WHERE session = ?1 AND implicit = 0"
               " AND (attrib & 16) = 0), bytes = (SELECT coalesce(sum(size), 0) FROM versions WHERE session = ?1"
               " AND implicit = 0 AND (attrib & 16) = 0) WHERE id = ?1");
    q.Bind(1, session);
    q.Run();
}

// Called by DeleteTree within its transaction. Node 0 ends the walk at once, as does a node that
// no longer exists.
void CCatalogue::PruneUpwards(long long node)
{
    // Walks from a node to the root: implicit folder versions without a child in their session
    // go, and so do nodes left with nothing.
    long long current = node;
    while (current > 0) {
        long long parent = 0;
        {
            // The parent is read before the deletes below, which may remove the node's row and
            // with it the way up.
            CSqlStmt q(m_db, "SELECT parent FROM nodes WHERE id = ?1");
            q.Bind(1, current);
            if (!q.Step())
                return;
            parent = q.Int(0);
        }
        // An implicit version is there only because something below it was stored in the same
        // session, so it goes when no child has a version in that session. Going from the bottom
        // up matters: the version of b in a\b keeps that of a alive until it has been removed
        // itself.
        CSqlStmt v(m_db,
                   "DELETE FROM versions WHERE node = ?1 AND implicit = 1 AND NOT EXISTS (SELECT 1 FROM nodes c"
                   " JOIN versions cv ON cv.node = c.id AND cv.session = versions.session WHERE c.parent = ?1)");
        v.Bind(1, current);
        v.Run();
        CSqlStmt n(m_db,
                   "DELETE FROM nodes WHERE id = ?1 AND made = 0 AND NOT EXISTS (SELECT 1 FROM versions WHERE node = ?1)"
                   " AND NOT EXISTS (SELECT 1 FROM nodes c WHERE c.parent = ?1)");
        n.Bind(1, current);
        n.Run();
        current = parent;
    }
}

// Deletes versions of a node and all below it, and returns how many went. With version given, it
// takes the sessions that have an explicit version of the node at that time; otherwise the view's
// session, or every session when the view has none. Implicit versions in the tree count as well,
// but not those PruneUpwards removes above it. A session left with nothing keeps its row.
long long CCatalogue::DeleteTree(const CatalogueView& view, long long node, LONGLONG version)
{
    if (node <= 0)
        return 0;
    CSqlTransaction t(m_db);
    long long parent = 0;
    {
        CSqlStmt q(m_db, "SELECT parent FROM nodes WHERE id = ?1");
        q.Bind(1, node);
        if (!q.Step())
            return 0;
        parent = q.Int(0);
    }
    m_db.Exec("CREATE TEMP TABLE IF NOT EXISTS touched(id INTEGER PRIMARY KEY); DELETE FROM temp.touched;");
    // The same filter goes into the query that notes the sessions and into the DELETE, so both
    // cover the same versions. A version given takes precedence over the view's session. With an
    // empty filter the statement has no second parameter, hence the checks before binding.
    std::string filter;
    if (version != 0)
        filter = " AND session IN (SELECT session FROM versions WHERE node = ?1 AND btime = ?2 AND implicit = 0)";
    else if (view.session)
        filter = " AND session = ?2";
    const long long second = version != 0 ? version : view.session;
    {
        // Has to run before the DELETE, since it reads the sessions from the versions about to go.
        CSqlStmt q(m_db, (std::string(kSubtree) + "INSERT OR IGNORE INTO temp.touched SELECT DISTINCT session FROM versions"
                                                  " WHERE node IN (SELECT id FROM sub)" + filter).c_str());
        q.Bind(1, node);
        if (!filter.empty())
            q.Bind(2, second);
        q.Run();
    }
    long long removed = 0;
    {
        CSqlStmt q(m_db, (std::string(kSubtree) + "DELETE FROM versions WHERE node IN (SELECT id FROM sub)" + filter).c_str());
        q.Bind(1, node);
        if (!filter.empty())
            q.Bind(2, second);
        q.Run();
        removed = m_db.Changes();
    }
    // The nodes of the tree left with nothing, deepest first; a device-wide delete also takes the
    // folders made in it.
    const bool all = version == 0 && view.session == 0;
    // Each pass removes the nodes that have no children left, so a tree of three levels with
    // nothing in it takes three passes and a fourth that finds nothing. Versions kept from other
    // sessions hold their nodes and the folders above them.
    for (;;) {
        CSqlStmt q(m_db, (std::string(kSubtree) + "DELETE FROM nodes WHERE id IN (SELECT id FROM sub)" +
                          (all ? "" : " AND made = 0") +
                          " AND NOT EXISTS (SELECT 1 FROM versions v WHERE v.node = nodes.id)"
                          " AND NOT EXISTS (SELECT 1 FROM nodes c WHERE c.parent = nodes.id)").c_str());
        q.Bind(1, node);
        q.Run();
        if (m_db.Changes() == 0)
            break;
    }
    bool still = false;
    {
        CSqlStmt q(m_db, "SELECT 1 FROM nodes WHERE id = ?1");
        q.Bind(1, node);
        still = q.Step();
    }
    // If the node itself is gone, the walk starts at the parent read at the beginning. If it is
    // still there, it starts at the node, whose own implicit versions may have lost their last
    // child.
    PruneUpwards(still ? node : parent);
    {
        CSqlStmt q(m_db, "SELECT id FROM temp.touched");
        std::vector<long long> sessions;
        while (q.Step())
            sessions.push_back(q.Int(0));
        for (long long s : sessions)
            RecountSession(s);
    }
    m_db.Exec("DELETE FROM temp.touched;");
    t.Commit();
    return removed;
}

// Makes the folders of a path that are missing, each marked as made so that it stays without any
// version. If "docs" exists, docs\new\sub adds two nodes. When nothing had to be added the answer
// is JBR_E_EXISTS, and the made mark of existing nodes is not changed.
DWORD CCatalogue::MakeFolder(const std::vector<std::wstring>& names)
{
    if (names.empty())
        return JBR_E_EXISTS;  // the root is there
    CSqlTransaction t(m_db);
    long long current = 0;
    bool made = false;
    for (const std::wstring& name : names) {
        const std::wstring key = FoldKey(name);
        long long next = NodeOf(current, key);
        if (next >= 0) {
            CatalogueView browse;
            browse.showMade = true;
            ObjectRow row;
            // A path can't go on below something shown as a file. Nothing has been inserted when
            // this is answered: once a node has been added, it has no children, so every later
            // name is new as well.
            if (Shown(browse, next, row) && !row.container)
                return JBR_E_NOT_A_FOLDER;
        } else {
            CSqlStmt q(m_db, "INSERT INTO nodes(parent, name, key, made) VALUES(?1, ?2, ?3, 1)");
            q.Bind(1, current).Bind(2, name).Bind(3, key);
            q.Run();
            next = m_db.LastId();
            made = true;
        }
        current = next;
    }
    if (!made)
        return JBR_E_EXISTS;
    t.Commit();
    return ERROR_SUCCESS;
}

// Tells what a session holds directly in the folder named by the first count names: folded key to
// 2 for a folder, 1 for anything else. With count 0 that is the root. A folder the catalogue does
// not know gives an empty map, the same as one in which the session has nothing.
std::map<std::wstring, int> CCatalogue::SessionChildKinds(long long session, const std::vector<std::wstring>& names,
                                                       size_t count)
{
    CSqlRead read(m_db);
    std::map<std::wstring, int> kinds;
    long long node = 0;
    for (size_t i = 0; i < count && i < names.size(); ++i) {
        node = NodeOf(node, FoldKey(names[i]));
        if (node < 0)
            return kinds;
    }
    CSqlStmt q(m_db, "SELECT n.key, v.attrib FROM nodes n JOIN versions v ON v.node = n.id AND v.session = ?1"
                     " WHERE n.parent = ?2");
    q.Bind(1, session).Bind(2, node);
    while (q.Step())
        kinds[q.Text(0)] = (q.Int(1) & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
    return kinds;
}

// Records a batch of stored objects for one session, all in one transaction: the missing nodes, an
// implicit version for each folder on the way, an explicit version for the object itself, and the
// session's totals.
void CCatalogue::AddObjects(long long session, LONGLONG btime, const std::vector<PendingObject>& batch, LONGLONG tail)
{
    CSqlTransaction t(m_db);
    // The tail is saved with the objects it lies after. Saved apart, an interruption between the
    // two could leave records past the tail, and TrimPoint would then answer 0. A tail of 0 or
    // less leaves the stored one as it is.
    if (tail > 0) {
        CSqlStmt q(m_db, "INSERT OR REPLACE INTO media_tails(media, tail) SELECT media, ?2 FROM sessions WHERE id = ?1");
        q.Bind(1, session).Bind(2, tail);
        q.Run();
    }
    CSqlStmt find(m_db, "SELECT id FROM nodes WHERE parent = ?1 AND key = ?2");
    CSqlStmt add(m_db, "INSERT INTO nodes(parent, name, key) VALUES(?1, ?2, ?3)");
    // OR IGNORE leaves a version the folder already has in this session, so an explicit one is not
    // lost to an implicit one. The statement for the object itself uses OR REPLACE and does the
    // opposite. A folder may therefore come before or after its contents, in the same batch or in
    // another.
    CSqlStmt implicit(m_db,
                      "INSERT OR IGNORE INTO versions(node, session, btime, attrib, mtime, size, position, implicit)"
                      " VALUES(?1, ?2, ?3, 16, 0, 0, -1, 1)");
    CSqlStmt put(m_db,
                 "INSERT OR REPLACE INTO versions(node, session, btime, attrib, mtime, size, position, implicit, changed)"
                 " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
    std::map<std::wstring, long long> known;  // folded path prefix -> node, for this batch
    std::set<long long> folders;              // nodes given their implicit version in this batch
    long long files = 0, bytes = 0;
    for (const PendingObject& o : batch) {
        if (!(o.attrib & FILE_ATTRIBUTE_DIRECTORY)) {
            ++files;
            bytes += o.size;
        }
        long long current = 0;
        std::wstring prefix;
        for (size_t i = 0; i < o.names.size(); ++i) {
            const std::wstring key = FoldKey(o.names[i]);
            // The prefix is built from folded keys, so the same folder written in another case is
            // found in known without asking the database again.
            prefix += L'\\';
            prefix += key;
            auto it = known.find(prefix);
            long long next = -1;
            if (it != known.end()) {
                next = it->second;
            } else {
                find.Bind(1, current).Bind(2, key);
                if (find.Step())
                    next = find.Int(0);
                // The statement is used again for the next name, and SQLite takes new bindings
                // only after a reset.
                find.Reset();
                if (next < 0) {
                    // The node keeps the spelling of the name it was first added with; later
                    // objects that fold to the same key use that node and do not rename it.
                    add.Bind(1, current).Bind(2, o.names[i]).Bind(3, key);
                    add.Run();
                    next = m_db.LastId();
                }
                known[prefix] = next;
            }
            current = next;
            // The last name is the object itself and gets its explicit version below. For the
            // folders before it, insert reports whether the node is new to this batch, so a folder
            // with a thousand files has its implicit version written once.
            if (i + 1 < o.names.size() && folders.insert(current).second) {
                implicit.Bind(1, current).Bind(2, session).Bind(3, btime);
                implicit.Run();
            }
        }
        put.Bind(1, current).Bind(2, session).Bind(3, btime).Bind(4, static_cast<long long>(o.attrib));
        put.Bind(5, o.mtime).Bind(6, o.size).Bind(7, o.position);
        // The statement is reused and bindings outlive a reset, so NULL must be bound explicitly;
        // otherwise the change time of an earlier object would be stored for this one.
        if (o.changed != 0)
            put.Bind(8, o.changed);
        else
            put.BindNull(8);
        put.Run();
    }
    // Adds to the totals instead of counting anew, which spares reading all the session's versions
    // after every batch.
    CSqlStmt totals(m_db, "UPDATE sessions SET files = files + ?2, bytes = bytes + ?3 WHERE id = ?1");
    totals.Bind(1, session).Bind(2, files).Bind(3, bytes);
    totals.Run();
    t.Commit();
}

} // namespace vyxeng
