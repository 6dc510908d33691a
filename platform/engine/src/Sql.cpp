// The engine's SQLite layer.
#include "Sql.h"

#include <string.h>
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <sqlite3.h>

namespace vyxeng {

namespace {

// Must follow the failed call directly, because the next SQLite call on the connection may replace
// its message. Without a connection the general text for the code is used.
[[noreturn]] void Fail(sqlite3* db, int rc)
{
    throw CSqlError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

} // namespace

DWORD CSqlError::EngineCode() const
{
    // Open turns on extended codes, which keep the primary code in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517 (0x205), and its low byte 5 is SQLITE_BUSY.
    const int primary = m_code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return JBR_E_BUSY;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        return JBR_E_DAMAGED;
    return JBR_E_STORAGE;
}

// Closes an earlier connection first. When any step fails it throws and leaves the object closed.
void CSqlDb::Open(const std::wstring& path, bool create)
{
    Close();
    // With NOMUTEX SQLite does not serialize calls on this connection, so callers must keep two
    // threads from using it at once, as the schedule functions do with DbLock.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = NULL;
    const int rc = sqlite3_open_v2(ToUtf8(path).c_str(), &db, flags, NULL);
    if (rc != SQLITE_OK) {
        // The message belongs to the connection and is copied before the close. SQLite usually
        // hands out a connection even when opening fails, and it has to be closed as well.
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw CSqlError(rc, text);
    }
    m_db = db;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
    // The engine's schema is plain tables: nothing of a database file (an attached upload
    // included) may run functions from its schema or change the schema behind SQLite's back.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    try {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        Close();
        throw;
    }
}

// May be called repeatedly. Cached statements are finalized first; for one still held by a
// CSqlStmt, sqlite3_close_v2 puts off freeing the connection until it is finalized.
void CSqlDb::Close()
{
    for (auto& entry : m_cache)
        for (sqlite3_stmt* stmt : entry.second)
            sqlite3_finalize(stmt);
    m_cache.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = NULL;
    }
}

void CSqlDb::Exec(const char* sql)
{
    if (!m_db)
        throw CSqlError(SQLITE_MISUSE, "the database is closed");
    char* message = NULL;
    const int rc = sqlite3_exec(m_db, sql, NULL, NULL, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw CSqlError(rc, text);
    }
}

void CSqlDb::Sync()
{
    if (!m_db)
        throw CSqlError(SQLITE_MISUSE, "the database is closed");
    // Commits go to the write-ahead log first: syncing it makes them all durable (what a
    // checkpoint moved into the database was synced before it was moved).
    sqlite3_file* log = NULL;
    // SQLite owns the file object it returns here, so it is synced but not closed.
    const int found = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (found != SQLITE_OK || !log || !log->pMethods)
        return;  // nothing written through this connection yet
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_FULL);
    if (rc != SQLITE_OK)
        Fail(m_db, rc);
}

long long CSqlDb::LastId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// Counts the last completed INSERT, UPDATE or DELETE on this connection, so it has to be read
// before the next one runs.
int CSqlDb::Changes() const
{
    return sqlite3_changes(m_db);
}

// The statement leaves the cache while in use, so two live CSqlStmt objects with the same text
// never share one; the second gets its own, newly prepared.
sqlite3_stmt* CSqlDb::Take(const std::string& sql)
{
    if (!m_db)
        throw CSqlError(SQLITE_MISUSE, "the database is closed");
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !it->second.empty()) {
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        return stmt;
    }
    sqlite3_stmt* stmt = NULL;
    const int rc = sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, NULL);
    if (rc != SQLITE_OK)
        Fail(m_db, rc);
    return stmt;
}

// The reset ends the statement's read, and clearing the bindings keeps old values from the next
// user. Up to four idle statements stay per text: of six given back in a row, two are finalized.
void CSqlDb::Give(const std::string& sql, sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::vector<sqlite3_stmt*>& free = m_cache[sql];
    if (free.size() < 4)
        free.push_back(stmt);
    else
        sqlite3_finalize(stmt);
}

// If Take throws, the object was never constructed and its destructor does not run, so there is
// nothing to give back.
CSqlStmt::CSqlStmt(CSqlDb& db, const char* sql) : m_db(db), m_sql(sql), m_stmt(db.Take(sql))
{
}

CSqlStmt::~CSqlStmt()
{
    m_db.Give(m_sql, m_stmt);
}

// Parameter indexes start at 1, while the column indexes of Int, Text and Blob start at 0.
CSqlStmt& CSqlStmt::Bind(int index, long long value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        Fail(m_db.Handle(), rc);
    return *this;
}

CSqlStmt& CSqlStmt::Bind(int index, const std::wstring& value)
{
    const std::string text = ToUtf8(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text ends with this
    // call.
    const int rc = sqlite3_bind_text(m_stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(m_db.Handle(), rc);
    return *this;
}

CSqlStmt& CSqlStmt::BindBlob(int index, const void* data, size_t size)
{
    const int rc = sqlite3_bind_blob(m_stmt, index, data, static_cast<int>(size), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(m_db.Handle(), rc);
    return *this;
}

// Returns false and leaves data untouched for NULL, an empty blob or any other size.
bool CSqlStmt::Blob(int column, void* data, size_t size) const
{
    const void* blob = sqlite3_column_blob(m_stmt, column);
    if (!blob || static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)) != size)
        return false;
    memcpy(data, blob, size);
    return true;
}

CSqlStmt& CSqlStmt::BindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        Fail(m_db.Handle(), rc);
    return *this;
}

bool CSqlStmt::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resets the statement so that it no longer holds its place in the failed run when the
    // exception leaves.
    sqlite3_reset(m_stmt);
    Fail(m_db.Handle(), rc);
}

// SQLite refuses new bindings on a statement that has been stepped and not reset, so this comes
// before each reuse.
void CSqlStmt::Reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

long long CSqlStmt::Int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::wstring CSqlStmt::Text(int column) const
{
    std::wstring out;
    Text(column, out);
    return out;
}

// NULL and empty text both give an empty string; IsNull tells them apart.
void CSqlStmt::Text(int column, std::wstring& out) const
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    out.clear();
    if (!text || bytes <= 0)
        return;
    // Most names are plain ASCII: widened as they are, without a conversion call (a listing
    // reads thousands).
    out.resize(static_cast<size_t>(bytes));
    // The first byte with its high bit set drops the work so far and converts the whole text:
    // "Büro" turns to FromUtf8 at its second byte. A zero byte ends the text.
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c & 0x80) {
            out = FromUtf8(text);
            return;
        }
        if (c == 0) {
            out.resize(static_cast<size_t>(i));
            break;
        }
        out[static_cast<size_t>(i)] = static_cast<wchar_t>(c);
    }
}

bool CSqlStmt::IsNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

CSqlRead::CSqlRead(CSqlDb& db) : m_db(db), m_began(false)
{
    // Kept prepared: a listing begins and ends one for every call.
    if (m_db.IsOpen() && sqlite3_get_autocommit(m_db.Handle())) {
        CSqlStmt(m_db, "BEGIN").Run();
        // Set only after BEGIN succeeded, so the destructor never ends a transaction that someone
        // else opened.
        m_began = true;
    }
}

CSqlRead::~CSqlRead()
{
    // No exception may leave a destructor. If COMMIT fails, the rollback keeps the connection from
    // staying inside the transaction.
    if (m_began) {
        try {
            CSqlStmt(m_db, "COMMIT").Run();
        } catch (...) {
            try {
                m_db.Exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
}

// These objects do not nest: the end of an inner one sets FULL again while the outer one still
// lives.
CSqlNoDiskWait::CSqlNoDiskWait(CSqlDb& db) : m_db(db)
{
    m_db.Exec("PRAGMA synchronous=NORMAL");
}

CSqlNoDiskWait::~CSqlNoDiskWait()
{
    try {
        m_db.Exec("PRAGMA synchronous=FULL");
    } catch (...) {
    }
}

// IMMEDIATE takes the write lock at once, so waiting for another writer, or failing as busy,
// happens here and not halfway through the work.
CSqlTransaction::CSqlTransaction(CSqlDb& db) : m_db(db), m_done(false)
{
    m_db.Exec("BEGIN IMMEDIATE");
}

CSqlTransaction::~CSqlTransaction()
{
    if (!m_done) {
        try {
            m_db.Exec("ROLLBACK");
        } catch (...) {
        }
    }
}

// When COMMIT throws, m_done stays false and the destructor rolls back.
void CSqlTransaction::Commit()
{
    m_db.Exec("COMMIT");
    m_done = true;
}

} // namespace vyxeng
