#pragma once
// A small layer over SQLite for the engine's databases: a connection, prepared statements with
// wide-text binding, and a transaction that rolls back unless committed. Failures throw CSqlError,
// which the engine's entry points turn into JBR_E_STORAGE (or JBR_E_BUSY when another writer holds
// the database beyond the wait).
#include <windows.h>
#include <map>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vyxeng {

class CSqlError
{
public:
    CSqlError(int code, const std::string& text) : m_code(code), m_text(text) {}
    int Code() const { return m_code; }
    const std::string& Text() const { return m_text; }
    DWORD EngineCode() const;

private:
    int m_code;
    std::string m_text;
};

class CSqlDb
{
public:
    CSqlDb() : m_db(NULL) {}
    ~CSqlDb() { Close(); }
    CSqlDb(const CSqlDb&) = delete;
    CSqlDb& operator=(const CSqlDb&) = delete;

    // Opens (creating when asked) the database file in write-ahead-log mode with full syncing at
    // each commit; waits up to 10 s for another writer.
    void Open(const std::wstring& path, bool create);
    void Close();
    bool IsOpen() const { return m_db != NULL; }
    void Exec(const char* sql);
    long long LastId() const;
    int Changes() const;
    sqlite3* Handle() const { return m_db; }

    // Makes every commit so far durable, also those made while commits did not wait for the disk
    // (CSqlNoDiskWait).
    void Sync();

    // Prepared statements are kept for reuse (CSqlStmt takes one and gives it back).
    sqlite3_stmt* Take(const std::string& sql);
    void Give(const std::string& sql, sqlite3_stmt* stmt);

private:
    sqlite3* m_db;
    std::map<std::string, std::vector<sqlite3_stmt*>> m_cache;
};

class CSqlStmt
{
public:
    CSqlStmt(CSqlDb& db, const char* sql);
    ~CSqlStmt();
    CSqlStmt(const CSqlStmt&) = delete;
    CSqlStmt& operator=(const CSqlStmt&) = delete;

    CSqlStmt& Bind(int index, long long value);
    CSqlStmt& Bind(int index, const std::wstring& value);
    CSqlStmt& BindNull(int index);
    CSqlStmt& BindBlob(int index, const void* data, size_t size);
    // True while a row is there; false at the end.
    bool Step();
    void Run() { Step(); Reset(); }
    void Reset();
    long long Int(int column) const;
    std::wstring Text(int column) const;
    // The same into a string kept by the caller (its storage used again).
    void Text(int column, std::wstring& out) const;
    // Copies a blob column into data when it has exactly size bytes.
    bool Blob(int column, void* data, size_t size) const;
    bool IsNull(int column) const;

private:
    CSqlDb& m_db;
    std::string m_sql;
    sqlite3_stmt* m_stmt;
};

// One read transaction over several statements (one lock of the database instead of one per
// statement); nothing when a transaction is open already.
class CSqlRead
{
public:
    explicit CSqlRead(CSqlDb& db);
    ~CSqlRead();
    CSqlRead(const CSqlRead&) = delete;
    CSqlRead& operator=(const CSqlRead&) = delete;

private:
    CSqlDb& m_db;
    bool m_began;
};

// Commits that do not wait for the disk while it lives: the system has their bytes when they
// return (the service ending loses none of them), a later synced commit or Sync makes them
// durable. Not inside a transaction.
class CSqlNoDiskWait
{
public:
    explicit CSqlNoDiskWait(CSqlDb& db);
    ~CSqlNoDiskWait();
    CSqlNoDiskWait(const CSqlNoDiskWait&) = delete;
    CSqlNoDiskWait& operator=(const CSqlNoDiskWait&) = delete;

private:
    CSqlDb& m_db;
};

// BEGIN IMMEDIATE at construction; ROLLBACK at destruction unless Commit ran.
class CSqlTransaction
{
public:
    explicit CSqlTransaction(CSqlDb& db);
    ~CSqlTransaction();
    CSqlTransaction(const CSqlTransaction&) = delete;
    CSqlTransaction& operator=(const CSqlTransaction&) = delete;
    void Commit();

private:
    CSqlDb& m_db;
    bool m_done;
};

} // namespace vyxeng
