// The engine's catalogue with many objects: how long storing them takes, and whether a folder
// listing, an object's information and its versions still come at once.
//
// Beside each listing of a folder of files the same statement the engine runs is timed raw on the
// same database (sqlite3 directly, the same paging and in one statement), and the engine's share,
// in like states: warm (each the best of several rounds, the engine's and the raw listings taking
// turns, each on a connection that has listed the folder before) and, after the restart, cold
// (the engine's first listing of the folder after its catalogue was opened again, beside the
// raw statements' first run on a connection just opened, its schema read: the folder's node found
// by its path as the engine finds it, and the listing).
//
// engine_benchmark [objects] [data root]   (default 1000000 objects, 1000 to a folder, in a new
// folder under the temporary folder, removed afterwards unless a root is given)
#include "../Stopwatch.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "Catalogue.h"

#include <sqlite3.h>

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using vyxbench::Seconds;
using vyxbench::Start;

bool Check(DWORD rc, const char* what)
{
    if (rc == 0)
        return true;
    fprintf(stderr, "%s failed: 0x%08lX\n", what, static_cast<unsigned long>(rc));
    return false;
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            const std::wstring child = path + L"\\" + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// Lists a folder: the time to the first object and to the last, and the count, printed when shown
// (the time comes back).
double ListFolder(CControl* control, SdsStore store, const wchar_t* folder, const char* label, bool shown = true)
{
    SdsFind find = {};
    control->JbrSdsAllocateFind(&find);
    SdsId id = {};
    std::unique_ptr<JBR_OBJECTINFO> info(new JBR_OBJECTINFO());
    const LARGE_INTEGER t = Start();
    DWORD rc = control->JbrSdsFindObjectFirst(find, store, &id, folder, &id, info.get());
    const double first = Seconds(t);
    long count = 0;
    while (rc == 0) {
        ++count;
        rc = control->JbrSdsFindObjectNext(find, &id, info.get());
    }
    const double all = Seconds(t);
    if (shown)
        printf("  %-34s first after %8.2f ms, all %6ld after %8.2f ms\n", label, first * 1000, count, all * 1000);
    control->JbrSdsFindObjectClose(find);
    control->JbrSdsReleaseFind(find);
    return all;
}

// The first device catalogue ("Catalogs\\device-N.db") below the data root.
std::wstring FindCatalogue(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring found;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            found = FindCatalogue(path);
        else if (name.compare(0, 7, L"device-") == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, L".db") == 0 &&
                 folder.size() >= 8 && _wcsicmp(folder.c_str() + folder.size() - 8, L"Catalogs") == 0)
            found = path;
    } while (found.empty() && FindNextFileW(h, &data));
    FindClose(h);
    return found;
}

// The catalogue's listing statements run raw on its database, as the engine binds them.
class RawCatalogue
{
public:
    explicit RawCatalogue(const std::wstring& root) : m_db(nullptr)
    {
        const std::wstring file = FindCatalogue(root);
        if (file.empty())
            return;
        if (sqlite3_open16(file.c_str(), &m_db) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~RawCatalogue() { sqlite3_close(m_db); }
    bool Ready() const { return m_db != nullptr; }

    long long Scalar(const char* sql, const char* text = nullptr, long long number = 0)
    {
        sqlite3_stmt* q = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr) == SQLITE_OK) {
            if (text)
                sqlite3_bind_text(q, 1, text, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(q, 2, number);
            if (sqlite3_step(q) == SQLITE_ROW)
                v = sqlite3_column_int64(q, 0);
        }
        sqlite3_finalize(q);
        return v;
    }
    // The node of a path of names from the root.
    long long Node(const std::vector<const char*>& names)
    {
        long long node = 0;
        for (const char* n : names)
            node = Scalar("SELECT id FROM nodes WHERE name = ?1 AND parent = ?2", n, node);
        return node;
    }

    // Runs a listing in pages of `page` rows (0: one statement for all); the rows read come back
    // in rows, the seconds as the result. Every column is read, as the engine reads them.
    double List(bool session, long long sessionId, long long parent, long long page, long& rows)
    {
        const LARGE_INTEGER t = Start();
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(m_db, session ? vyxeng::CCatalogue::kSessionListing : vyxeng::CCatalogue::kDeviceListing, -1, &q,
                           nullptr);
        std::string after;
        rows = 0;
        for (;;) {
            long got = 0;
            if (session) {
                sqlite3_bind_int64(q, 1, sessionId);
                sqlite3_bind_int64(q, 2, parent);
                sqlite3_bind_text(q, 3, after.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(q, 4, page > 0 ? page : 0x7FFFFFFF);
            } else {
                sqlite3_bind_int64(q, 1, parent);
                sqlite3_bind_text(q, 2, after.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(q, 3, 0x7FFFFFFF);
                sqlite3_bind_int64(q, 4, 0);
                sqlite3_bind_int64(q, 5, page > 0 ? page : 0x7FFFFFFF);
            }
            while (sqlite3_step(q) == SQLITE_ROW) {
                ++got;
                const int columns = sqlite3_column_count(q);
                for (int c = 0; c < columns; ++c)
                    (void)sqlite3_column_text(q, c);
                after = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
            }
            sqlite3_reset(q);
            rows += got;
            if (page <= 0 || got < page)
                break;
        }
        sqlite3_finalize(q);
        return Seconds(t);
    }

private:
    sqlite3* m_db;
};

// The raw listings on a connection of their own, best of their rounds.
struct RawRun
{
    const char* label;
    bool session;
    long long page;
    double best;
    long rows;
};

void PrintShare(const char* label, long rows, double raw, double engine)
{
    printf("  %-34s all %6ld after %8.2f ms; the engine's listing takes %.2f times as long\n", label, rows, raw * 1000,
           raw > 0 ? engine / raw : 0.0);
}

void Queries(CControl* control, const JBR_DEVICE& device, const SdsId& session, long folders, const std::wstring& root,
             bool restarted)
{
    SdsStore query = {}, browse = {};
    SdsId sessionId = session, deviceId = device.deviceId;
    control->JbrSdsOpenStore(device.hSDD, &sessionId, StoreQuery, &query, JBR_TIME_LATEST, 0);
    control->JbrSdsOpenStore(device.hSDD, &deviceId, StoreBrowse, &browse, JBR_TIME_LATEST, 0);
    wchar_t middle[64];
    swprintf(middle, 64, L"C:\\Tree\\d%06ld", folders / 2);
    char rawMiddle[32];
    snprintf(rawMiddle, sizeof(rawMiddle), "d%06ld", folders / 2);

    long long parent = 0, sessionRow = 0;
    if (restarted) {
        // Cold: the first listing of the folder since the catalogue was opened again, and the raw
        // statement's first run on a new connection (its schema read, its page cache empty).
        const double engineCold = ListFolder(control, query, middle, "first listing after the restart");
        RawCatalogue cold(root);
        if (cold.Ready()) {
            sessionRow = cold.Scalar("SELECT id FROM sessions WHERE name = ?1", "Many objects");
            // The folder found by its path as the engine finds it, then listed.
            const LARGE_INTEGER t = Start();
            parent = cold.Node({"C:", "Tree", rawMiddle});
            const double path = Seconds(t);
            long rows = 0;
            const double rawCold = path + cold.List(true, sessionRow, parent, 0, rows);
            printf("  %-34s %8.2f ms\n", "raw, the folder found by its path", path * 1000);
            PrintShare("raw, found and listed", rows, rawCold, engineCold);
        }
    }
    ListFolder(control, query, L"", "session root");
    ListFolder(control, query, L"C:\\Tree", "session folder of folders");

    // Warm: the engine's listings and the raw statements take turns; the best of each.
    RawCatalogue raw(root);
    if (!raw.Ready()) {
        printf("  (the catalogue could not be opened raw)\n");
    } else {
        parent = raw.Node({"C:", "Tree", rawMiddle});
        sessionRow = raw.Scalar("SELECT id FROM sessions WHERE name = ?1", "Many objects");
    }
    RawRun runs[] = {
        {"raw session folder, one statement", true, 0, 1e9, 0},
        {"raw session folder, pages of 256", true, 256, 1e9, 0},
        {"raw device-wide, one statement", false, 0, 1e9, 0},
        {"raw device-wide, pages of 256", false, 256, 1e9, 0},
    };
    const int kRounds = 8;
    double inSession = 1e9, deviceWide = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const bool shown = i == 0 || i == kRounds - 1;
        inSession = std::min(inSession, ListFolder(control, query, middle, "session folder of files", shown));
        deviceWide = std::min(deviceWide, ListFolder(control, browse, middle, "device-wide folder of files", shown));
        if (!raw.Ready())
            continue;
        for (RawRun& r : runs)
            r.best = std::min(r.best, raw.List(r.session, sessionRow, parent, r.page, r.rows));
    }
    printf("  best of %d rounds: session folder of files %.2f ms, device-wide %.2f ms\n", kRounds, inSession * 1000,
           deviceWide * 1000);
    if (raw.Ready())
        for (const RawRun& r : runs)
            PrintShare(r.label, r.rows, r.best, r.session ? inSession : deviceWide);

    wchar_t path[96];
    swprintf(path, 96, L"%ls\\f%09ld.dat", middle, (folders / 2) * 1000 + 500);
    JBR_OBJECTINFO info = {};
    SdsId id = {};
    LARGE_INTEGER t = Start();
    const DWORD rc = control->JbrSdsGetObjectInfo(query, nullptr, path, &id, &info);
    printf("  %-34s %8.2f ms (0x%08lX)\n", "one object's information", Seconds(t) * 1000, static_cast<unsigned long>(rc));
    SdsFind find = {};
    control->JbrSdsAllocateFind(&find);
    LONGLONG backup, modified, size;
    wchar_t d[260], m[260], s[260];
    t = Start();
    control->JbrSdsFindVersionFirst(find, browse, nullptr, path, &backup, &modified, &size, d, m, s, 0);
    printf("  %-34s %8.2f ms\n", "its versions", Seconds(t) * 1000);
    control->JbrSdsReleaseFind(find);
    control->JbrSdsCloseStore(query);
    control->JbrSdsCloseStore(browse);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const long objects = argc > 1 ? wcstol(argv[1], nullptr, 10) : 1000000;
    std::wstring root;
    bool temporary = false;
    if (argc > 2) {
        root = argv[2];
    } else {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"vyx-engine-benchmark-" + std::to_wstring(GetCurrentProcessId());
        temporary = true;
    }
    CreateDirectoryW(root.c_str(), NULL);
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", root.c_str());
    const long perFolder = 1000;
    const long folders = objects / perFolder > 0 ? objects / perFolder : 1;

    CControl* control = nullptr;
    if (!Check(JbrInitControl(), "JbrInitControl") || !Check(JbrAllocateControl(&control), "JbrAllocateControl"))
        return 1;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    control->JbrGetDevices(-1, devices.get());
    const JBR_DEVICE device = devices->device[0];

    JBR_MEDIAINFO medium = {};
    wcscpy(medium.mediaName, L"Benchmark");
    JBR_SESSIONINFO info = {};
    wcscpy(info.BackupSetName, L"Many objects");
    info.setID = 1000;
    SdsId session = {}, deviceId = device.deviceId;
    SdsStore store = {};
    if (!Check(control->JbrSdsOpenDevice(device.hSDD, &deviceId, &session, nullptr, DeviceAppend, &medium, &info, &store),
               "JbrSdsOpenDevice"))
        return 1;
    printf("storing %ld objects, %ld to a folder\n", objects, perFolder);
    LARGE_INTEGER t = Start();
    for (long i = 0; i < objects; ++i) {
        wchar_t path[96];
        swprintf(path, 96, L"C:\\Tree\\d%06ld\\f%09ld.dat", i / perFolder, i);
        LONGLONG size = i % 65536, position = 0;
        if (!Check(control->JbrSdsStoreObject(store, path, nullptr, FILE_ATTRIBUTE_ARCHIVE, &size, 1000000 + i, &position),
                   "JbrSdsStoreObject"))
            return 1;
        if ((i + 1) % 100000 == 0)
            printf("  %8ld after %7.1f s\n", i + 1, Seconds(t));
    }
    if (!Check(control->JbrSdsCloseDevice(store), "JbrSdsCloseDevice"))
        return 1;
    const double stored = Seconds(t);
    printf("  stored in %.1f s (%.0f objects a second)\n", stored, objects / (stored > 0 ? stored : 1));

    printf("listings in the running engine\n");
    Queries(control, device, session, folders, root, false);
    JbrReleaseControl(control);
    JbrDeinitControl();

    printf("listings after a restart\n");
    JbrInitControl();
    JbrAllocateControl(&control);
    Queries(control, device, session, folders, root, true);

    SdsId sessionId = session;
    t = Start();
    const DWORD rc = control->JbrSdsDeleteSession(device.hSDD, &sessionId);
    printf("deleting the session: %.1f s (0x%08lX)\n", Seconds(t), static_cast<unsigned long>(rc));
    JbrReleaseControl(control);
    JbrDeinitControl();
    if (temporary)
        RemoveTree(root);
    return 0;
}
