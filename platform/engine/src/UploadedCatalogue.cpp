// The checks of an uploaded catalogue before its rows are taken.
#include "UploadedCatalogue.h"
#include "EngineText.h"
#include "Sql.h"
#include "VyxEngineCodes.h"

#include <windows.h>
#include <sqlite3.h>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vyxeng {

namespace {

// The work the checks may do, in thousands of SQLite's virtual machine steps: a bound that grows
// with the file (the checks of an honest catalogue read each row a few times).
struct StepBudget
{
    // Callbacks received so far, not single steps: SQLite calls CountSteps once per thousand. It
    // is not reset between statements, so all the checks of a file share one budget.
    unsigned long long steps = 0;
    unsigned long long limit = 0;
};

// SQLite's progress callback: a result other than 0 interrupts the running statement, whose
// sqlite3_step then returns an error instead of a row. Once the limit is passed, further callbacks
// also return 1, so a later statement cannot start afresh.
int CountSteps(void* budget)
{
    StepBudget& b = *static_cast<StepBudget*>(budget);
    return ++b.steps > b.limit ? 1 : 0;
}

// A set makes the comparison independent of the order in which the two files list their objects;
// the sql text is part of the key, so a changed column or constraint counts as a difference.
typedef std::set<std::tuple<std::string, std::string, std::string, std::string>> Schema;

// Collects the schema rows of one attached database by its name. Anything but a clean end of the
// rows is a failure, so a scan that was interrupted is not mistaken for a short schema.
bool ReadSchema(sqlite3* db, const char* schema, Schema& out)
{
    // The indexes SQLite makes itself for UNIQUE and PRIMARY KEY have a NULL sql; they are
    // compared as having an empty one.
    const std::string sql = std::string("SELECT type, name, tbl_name, coalesce(sql, '') FROM ") + schema + ".sqlite_schema";
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(q, i);
            return std::string(t ? reinterpret_cast<const char*>(t) : "");
        };
        out.insert(std::make_tuple(text(0), text(1), text(2), text(3)));
    }
    sqlite3_finalize(q);
    return rc == SQLITE_DONE;
}

// One number from a query of the upload; false when the query fails or is stopped.
bool Number(sqlite3* db, const char* sql, long long& value)
{
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK)
        return false;
    // A query that is stopped or fails yields no row, and value then keeps what the caller put in
    // it.
    const bool ok = sqlite3_step(q) == SQLITE_ROW;
    if (ok)
        value = sqlite3_column_int64(q, 0);
    sqlite3_finalize(q);
    return ok;
}

long long Integer(sqlite3* db, const char* name)
{
    const std::string sql = std::string("PRAGMA ") + name;
    long long v = -1;
    return Number(db, sql.c_str(), v) ? v : -1;
}

// Every node's chain of parents ends at the root (0) through nodes that exist, without a loop.
bool NodesFormATree(sqlite3* db, std::string& why)
{
    // The whole parent table is read into memory first, so the chains are followed without a query
    // for each step.
    std::unordered_map<long long, long long> parent;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, parent FROM nodes", -1, &q, nullptr) != SQLITE_OK) {
        why = "its nodes cannot be read";
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW)
        parent[sqlite3_column_int64(q, 0)] = sqlite3_column_int64(q, 1);
    sqlite3_finalize(q);
    // A partly read table would make existing parents look absent, so the walk starts only after a
    // complete read.
    if (rc != SQLITE_DONE) {
        why = "its nodes cannot be read";
        return false;
    }
    // 0 unknown, 1 on the chain being walked, 2 known to reach the root.
    std::unordered_map<long long, char> state;
    state.reserve(parent.size());
    std::vector<long long> chain;
    // With parents 1->0, 2->1 and 3->2, a walk from 3 marks 3, 2 and 1, reaches 0 and turns them
    // all to 2; later walks from 1 or 2 stop at once. A node thus joins a chain only once, and the
    // work grows with the number of nodes, not with their depth.
    for (const auto& entry : parent) {
        chain.clear();
        long long at = entry.first;
        for (;;) {
            if (at == 0)
                break;
            char& s = state[at];
            if (s == 2)
                break;
            // Earlier chains have been turned to 2 by now, so a 1 can only belong to this chain:
            // with 5->6 and 6->5 the walk from 5 comes back to 5 here.
            if (s == 1) {
                why = "its folders form a loop (node " + std::to_string(at) + ")";
                return false;
            }
            auto it = parent.find(at);
            if (it == parent.end()) {
                why = "a node names a parent that is not there (" + std::to_string(at) + ")";
                return false;
            }
            if (it->second == at) {
                why = "a node is its own parent (" + std::to_string(at) + ")";
                return false;
            }
            s = 1;
            chain.push_back(at);
            at = it->second;
        }
        for (long long n : chain)
            state[n] = 2;
    }
    return true;
}

} // namespace

// Runs the checks in order and stops at the first that fails, whose reason is left in why. The
// schema comes first because the later queries rely on nodes, versions, sessions and media being
// the tables the engine defines. Of own, only the schema and user_version are read.
unsigned long CheckUploadedCatalogue(const std::wstring& path, CSqlDb& own, std::string& why)
{
    // Opened as an immutable file: no locks, no journal files beside it, nothing written.
    std::string uri = "file:///";
    for (char c : ToUtf8(path)) {
        if (c == '\\')
            uri += '/';
        else if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else
            uri += c;
    }
    uri += "?immutable=1";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite may hand back a connection even when opening fails, and it has to be closed as
        // well.
        sqlite3_close(db);
        why = "it cannot be opened";
        return JBR_E_DAMAGED;
    }
    // Nothing of the file runs: no views, no triggers, no functions from its schema.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // No string, blob or row above 1 MB and no SQL text above 64 KB is accepted on this
    // connection; own keeps its limits.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
    StepBudget budget;
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    const unsigned long long size = GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &a)
                                        ? (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow
                                        : 0;
    // A 16 MB file gets 20000 + 16777216 / 16 = 1068576 callbacks, of a thousand steps each. When
    // the size cannot be read, only the base remains.
    budget.limit = kUploadedCatalogueBaseSteps + size / kUploadedCatalogueBytesPerStep;
    sqlite3_progress_handler(db, 1000, &CountSteps, &budget);
    // The answer is damaged until the last line of the block is reached, so a break anywhere
    // rejects the file and still passes through the close below.
    unsigned long rc = JBR_E_DAMAGED;
    do {
        Schema theirs, ours;
        if (!ReadSchema(db, "main", theirs)) {
            why = "its schema cannot be read";
            break;
        }
        if (!ReadSchema(own.Handle(), "main", ours)) {
            why = "the engine's own schema cannot be read";
            break;
        }
        if (theirs != ours) {
            why = "its schema is not the engine's (other tables, views, triggers or indexes)";
            break;
        }
        if (Integer(db, "user_version") != Integer(own.Handle(), "user_version")) {
            why = "it is of another version";
            break;
        }
        {
            sqlite3_stmt* q = nullptr;
            // quick_check gives the single row "ok" when it finds nothing and descriptions of the
            // problems otherwise, so the first row decides.
            bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr) == SQLITE_OK &&
                      sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0) &&
                      std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) == "ok";
            sqlite3_finalize(q);
            if (!ok) {
                why = "it fails SQLite's check";
                break;
            }
        }
        if (!NodesFormATree(db, why))
            break;
        // The counts below are of rows that break a rule: anything but 0 rejects the file, and so
        // does a query that could not finish.
        long long bad = -1;
        if (!Number(db,
                    "SELECT count(*) FROM versions v WHERE NOT EXISTS (SELECT 1 FROM nodes n WHERE n.id = v.node)"
                    " OR NOT EXISTS (SELECT 1 FROM sessions s WHERE s.id = v.session)",
                    bad) ||
            bad != 0) {
            why = "a version names a node or a session that is not there";
            break;
        }
        if (!Number(db, "SELECT count(*) FROM sessions s WHERE NOT EXISTS (SELECT 1 FROM media m WHERE m.id = s.media)", bad) ||
            bad != 0) {
            why = "a session names a medium that is not there";
            break;
        }
        // Only plain files count: bit 16 is the Windows directory attribute, and implicit versions
        // are left out. The sum over no rows is NULL, and comparing with NULL would hide a
        // mismatch, hence the coalesce to 0.
        if (!Number(db,
                    "SELECT count(*) FROM sessions s WHERE s.files <> (SELECT count(*) FROM versions v WHERE v.session = s.id"
                    " AND v.implicit = 0 AND (v.attrib & 16) = 0) OR s.bytes <> (SELECT coalesce(sum(v.size), 0) FROM"
                    " versions v WHERE v.session = s.id AND v.implicit = 0 AND (v.attrib & 16) = 0)",
                    bad) ||
            bad != 0) {
            why = "the file counts of its sessions do not agree with its versions";
            break;
        }
        rc = ERROR_SUCCESS;
    } while (false);
    // An interrupted statement looks like an ordinary failure of whichever check was running; the
    // real reason replaces the one that check gave.
    if (rc != ERROR_SUCCESS && budget.steps > budget.limit)
        why = "its check took more work than any catalogue needs";
    sqlite3_close(db);
    return rc;
}

} // namespace vyxeng
