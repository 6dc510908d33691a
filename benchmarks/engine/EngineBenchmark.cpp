// The engine's catalogue with many objects: how long storing them takes, and whether a folder
// listing, an object's information and its versions still come at once.
//
// Beside each listing of a folder of files the same statement the engine runs is timed raw on the
// same database (sqlite3 directly, the same paging and in one statement), and the engine's share,
// in like states: warm (each the best of several rounds, the engine's and the raw listings taking
// turns, each on a connection that has listed the folder before) and, after each restart, cold
// (the engine's first listing of a folder after its catalogue was opened again, beside the raw
// statements' first run on a connection just opened, its schema read as the engine's opening
// reads it: the folder's node found from the root by its names' folded keys as the engine finds
// it, and the listing). The two cold listings take folders of their own that nothing listed since
// the restart, and take turns at going first from one restart to the next, so that neither finds
// what the other read in the system's cache or meets the machine's swings more often.
//
// engine_benchmark [objects] [data root] [restarts]   (default 1000000 objects, 1000 to a folder,
// in a new folder under the temporary folder, removed afterwards unless a root is given; 9
// restarts, each with one cold listing of the engine and one raw)
#include "../Spread.h"
#include "../Stopwatch.h"
#include "EngineText.h"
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
using vyxbench::SpreadOf;
using vyxbench::SpreadText;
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

std::string Utf8(const std::wstring& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The catalogue's listing statements run raw on its database, as the engine binds them: each
// statement prepared once for the connection, the columns read as integers and texts as the
// engine reads them.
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
    ~RawCatalogue()
    {
        for (sqlite3_stmt* q : {m_node, m_session, m_device, m_scalar})
            sqlite3_finalize(q);
        sqlite3_close(m_db);
    }
    bool Ready() const { return m_db != nullptr; }

    long long SessionNamed(const char* name)
    {
        if (!Prepare(m_scalar, "SELECT id FROM sessions WHERE name = ?1"))
            return -1;
        sqlite3_bind_text(m_scalar, 1, name, -1, SQLITE_TRANSIENT);
        const long long v = sqlite3_step(m_scalar) == SQLITE_ROW ? sqlite3_column_int64(m_scalar, 0) : -1;
        sqlite3_reset(m_scalar);
        return v;
    }
    // The node of a path of names from the root, found by their folded keys as the engine finds it.
    long long Node(const std::vector<const wchar_t*>& names)
    {
        if (!Prepare(m_node, "SELECT id FROM nodes WHERE parent = ?1 AND key = ?2"))
            return -1;
        long long node = 0;
        for (const wchar_t* n : names) {
            const std::string key = Utf8(vyxeng::FoldKey(n));
            sqlite3_bind_int64(m_node, 1, node);
            sqlite3_bind_text(m_node, 2, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            node = sqlite3_step(m_node) == SQLITE_ROW ? sqlite3_column_int64(m_node, 0) : -1;
            sqlite3_reset(m_node);
            if (node < 0)
                break;
        }
        return node;
    }

    // Runs a listing in pages of `page` rows (0: one statement for all); the rows read come back
    // in rows, the seconds as the result. Every column the engine reads is read, as its type.
    double List(bool session, long long sessionId, long long parent, long long page, long& rows)
    {
        const LARGE_INTEGER t = Start();
        sqlite3_stmt*& q = session ? m_session : m_device;
        rows = 0;
        if (!Prepare(q, session ? vyxeng::CCatalogue::kSessionListing : vyxeng::CCatalogue::kDeviceListing))
            return Seconds(t);
        std::string after, name;
        long long sum = 0;
        for (;;) {
            long got = 0;
            if (session) {
                sqlite3_bind_int64(q, 1, sessionId);
                sqlite3_bind_int64(q, 2, parent);
                sqlite3_bind_text(q, 3, after.c_str(), static_cast<int>(after.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(q, 4, page > 0 ? page : 0x7FFFFFFF);
            } else {
                sqlite3_bind_int64(q, 1, parent);
                sqlite3_bind_text(q, 2, after.c_str(), static_cast<int>(after.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(q, 3, 0x7FFFFFFF);
                sqlite3_bind_int64(q, 4, 0);
                sqlite3_bind_int64(q, 5, page > 0 ? page : 0x7FFFFFFF);
            }
            const int columns = session ? 9 : 11;
            while (sqlite3_step(q) == SQLITE_ROW) {
                ++got;
                for (int c = 0; c < columns; ++c) {
                    if (c == 1)
                        name.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, c)), sqlite3_column_bytes(q, c));
                    else if (c == 2)
                        after.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, c)), sqlite3_column_bytes(q, c));
                    else
                        sum += sqlite3_column_int64(q, c);
                }
            }
            sqlite3_reset(q);
            rows += got;
            if (page <= 0 || got < page)
                break;
        }
        m_sink += sum + static_cast<long long>(name.size());
        return Seconds(t);
    }

private:
    bool Prepare(sqlite3_stmt*& q, const char* sql)
    {
        return q || sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr) == SQLITE_OK;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_node = nullptr;
    sqlite3_stmt* m_session = nullptr;
    sqlite3_stmt* m_device = nullptr;
    sqlite3_stmt* m_scalar = nullptr;
    long long m_sink = 0;  // what was read, so that nothing read is left out

public:
    long long Sink() const { return m_sink; }
};

// The raw listings on a connection of their own, best of their rounds.
struct RawRun
{
    const char* label;
    bool session;
    long long page;
    double best;
    long rows;
    std::vector<double> shares;  // each round's engine time over this one's
};

void PrintShare(const char* label, long rows, double raw, const std::vector<double>& shares)
{
    printf("  %-34s all %6ld after %8.2f ms; the engine's listing takes %s times as long\n", label, rows, raw * 1000,
           SpreadText(SpreadOf(shares)).c_str());
}

// The listings of the running engine; restarted: first the cold listings, the engine's of the
// folder numbered coldFolder and the raw one of another (rawFirst: the raw one first), the
// engine's share of the raw statements' added to coldShares and the milliseconds of each to
// coldTimes[0] and [1].
void Queries(CControl* control, const JBR_DEVICE& device, const SdsId& session, long folders, const std::wstring& root,
             bool restarted, long coldFolder = 0, bool rawFirst = false, std::vector<double>* coldShares = nullptr,
             std::vector<double>* coldTimes = nullptr)
{
    SdsStore query = {}, browse = {};
    SdsId sessionId = session, deviceId = device.deviceId;
    control->JbrSdsOpenStore(device.hSDD, &sessionId, StoreQuery, &query, JBR_TIME_LATEST, 0);
    control->JbrSdsOpenStore(device.hSDD, &deviceId, StoreBrowse, &browse, JBR_TIME_LATEST, 0);
    wchar_t middle[64];
    swprintf(middle, 64, L"C:\\Tree\\d%06ld", folders / 2);
    wchar_t rawMiddle[32];
    swprintf(rawMiddle, 32, L"d%06ld", folders / 2);

    long long parent = 0, sessionRow = 0;
    if (restarted) {
        // Cold: the first listing of a folder since the catalogue was opened again, and the raw
        // statements' first run on a new connection (its schema read, its page cache empty), each
        // on a folder of its own; who goes first changes from one restart to the next.
        wchar_t cold[64], rawCold[32];
        swprintf(cold, 64, L"C:\\Tree\\d%06ld", coldFolder);
        swprintf(rawCold, 32, L"d%06ld", (coldFolder + folders / 3) % folders);
        double engineCold = 0, rawSeconds = 0, path = 0;
        long rows = 0;
        auto engineRun = [&]() { engineCold = ListFolder(control, query, cold, "first listing after the restart"); };
        auto rawRun = [&]() {
            RawCatalogue fresh(root);
            if (!fresh.Ready())
                return;
            sessionRow = fresh.SessionNamed("Many objects");  // (reads the schema)
            // The folder found from the root by its names' keys as the engine finds it, then listed.
            const LARGE_INTEGER t = Start();
            parent = fresh.Node({L"C:", L"Tree", rawCold});
            path = Seconds(t);
            rawSeconds = path + fresh.List(true, sessionRow, parent, 0, rows);
        };
        if (rawFirst) {
            rawRun();
            engineRun();
        } else {
            engineRun();
            rawRun();
        }
        if (rawSeconds > 0) {
            printf("  %-34s %8.2f ms\n", "raw, the folder found by its keys", path * 1000);
            printf("  %-34s all %6ld after %8.2f ms (%s); the engine's listing takes %.2f times as long\n",
                   "raw, found and listed", rows, rawSeconds * 1000, rawFirst ? "first" : "second", engineCold / rawSeconds);
            if (coldShares)
                coldShares->push_back(engineCold / rawSeconds);
            if (coldTimes) {
                coldTimes[0].push_back(engineCold * 1000);
                coldTimes[1].push_back(rawSeconds * 1000);
            }
        }
    }
    ListFolder(control, query, L"", "session root");
    ListFolder(control, query, L"C:\\Tree", "session folder of folders");

    // Warm: the engine's listings and the raw statements take turns; the best of each.
    RawCatalogue raw(root);
    if (!raw.Ready()) {
        printf("  (the catalogue could not be opened raw)\n");
    } else {
        parent = raw.Node({L"C:", L"Tree", rawMiddle});
        sessionRow = raw.SessionNamed("Many objects");
    }
    RawRun runs[] = {
        {"raw session folder, one statement", true, 0, 1e9, 0, {}},
        {"raw session folder, pages of 256", true, 256, 1e9, 0, {}},
        {"raw device-wide, one statement", false, 0, 1e9, 0, {}},
        {"raw device-wide, pages of 256", false, 256, 1e9, 0, {}},
    };
    const int kRounds = 8;
    double inSession = 1e9, deviceWide = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const bool shown = i == 0 || i == kRounds - 1;
        const double s = ListFolder(control, query, middle, "session folder of files", shown);
        const double d = ListFolder(control, browse, middle, "device-wide folder of files", shown);
        inSession = std::min(inSession, s);
        deviceWide = std::min(deviceWide, d);
        if (!raw.Ready())
            continue;
        for (RawRun& r : runs) {
            const double seconds = raw.List(r.session, sessionRow, parent, r.page, r.rows);
            r.best = std::min(r.best, seconds);
            if (seconds > 0)
                r.shares.push_back((r.session ? s : d) / seconds);
        }
    }
    printf("  best of %d rounds: session folder of files %.2f ms, device-wide %.2f ms (the raw rows below: their best;\n"
           "  the share: each round's engine listing over its raw one)\n",
           kRounds, inSession * 1000, deviceWide * 1000);
    if (raw.Ready())
        for (const RawRun& r : runs)
            PrintShare(r.label, r.rows, r.best, r.shares);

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
    const int restarts = argc > 3 && wcstol(argv[3], nullptr, 10) > 0 ? static_cast<int>(wcstol(argv[3], nullptr, 10)) : 9;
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

    // The restarts, each listing other folders cold first.
    std::vector<double> coldShares, coldTimes[2];
    for (int r = 0; r < restarts; ++r) {
        printf("listings after restart %d\n", r + 1);
        JbrInitControl();
        JbrAllocateControl(&control);
        Queries(control, device, session, folders, root, true, (folders / 4 + r * 7) % folders, r % 2 == 1, &coldShares,
                coldTimes);
        if (r + 1 < restarts) {
            JbrReleaseControl(control);
            JbrDeinitControl();
        }
    }
    printf("cold: the engine's first listing of a folder after a restart %s ms, the raw statements' %s ms\n",
           SpreadText(SpreadOf(coldTimes[0])).c_str(), SpreadText(SpreadOf(coldTimes[1])).c_str());
    printf("cold: the engine's first listing of a folder after a restart takes %s times as long as the raw statements' "
           "(aim about 1.05)\n", SpreadText(SpreadOf(coldShares)).c_str());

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
