// The engine of one process: start and end, data folder, engine database, handles.
#include "EngineCore.h"
#include "EngineText.h"
#include "Replacement.h"
#include "TempJournal.h"
#include "remote/RemoteMedium.h"
#include "Vyxw32sup.h"

#include <algorithm>
#include <atomic>

namespace vyxeng {

namespace {

// Holds the one engine core of the process, from a counted Init to the matching Deinit. Init runs
// Start, which finds the data folder, opens the engine database, tidies what earlier runs left and
// starts the events; the core is published after that and the job runner made last, while Stop
// takes the parts down in its own order. In between, callers reach the core through Current,
// register controls and get stores and finds as numbered handles tied to their owner. Catalogues
// are opened on demand and shared by device number. g_coreLock covers start, end and the factory;
// inside a core, m_lock guards the maps and lists and m_dbLock the database connection.
std::mutex g_coreLock;
// Atomic so that Current can read it without g_coreLock. It stays null until Start has succeeded,
// so no caller sees a half-started engine.
std::atomic<CEngineCore*> g_core(nullptr);
int g_initCount = 0;
CEngineCore::JobRunnerFactory g_runnerFactory = nullptr;

// The top byte of a handle tells its kind and the low 24 bits hold a counter, so a store handle
// can never equal a find handle: the first store is 0x53000001, the first find 0x46000001.
const DWORD kStoreTag = 0x53000000;
const DWORD kFindTag = 0x46000000;
const DWORD kCounterMask = 0x00FFFFFF;

// Run at every start. IF NOT EXISTS leaves a present table as it is, so a column added here does
// not reach a database that already has the table. AUTOINCREMENT on devices keeps SQLite from
// giving a deleted device's number to a new one, which matters because catalogue and store paths
// are built from that number.
const char kEngineSchema[] =
    "CREATE TABLE IF NOT EXISTS devices("
    " number INTEGER PRIMARY KEY AUTOINCREMENT, stamp INTEGER NOT NULL, devtype INTEGER NOT NULL,"
    " class TEXT NOT NULL, name TEXT NOT NULL, key TEXT NOT NULL UNIQUE, folder TEXT NOT NULL,"
    " extra TEXT NOT NULL DEFAULT '', builtin INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS schedules("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, script TEXT NOT NULL, name TEXT NOT NULL, runas TEXT NOT NULL,"
    " start INTEGER NOT NULL, mode INTEGER NOT NULL, flags INTEGER NOT NULL, minutes INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL, hours INTEGER NOT NULL, days INTEGER NOT NULL, dow TEXT NOT NULL,"
    " weeks INTEGER NOT NULL, months INTEGER NOT NULL, daynum INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0,"
    " lastrun INTEGER NOT NULL DEFAULT 0, laststatus INTEGER NOT NULL DEFAULT 0, lastlog INTEGER NOT NULL DEFAULT 0,"
    " missed INTEGER NOT NULL DEFAULT 0, timeout INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS logs("
    " id INTEGER PRIMARY KEY, jobtype INTEGER NOT NULL, errors INTEGER NOT NULL, warnings INTEGER NOT NULL,"
    " info INTEGER NOT NULL, files_finished INTEGER NOT NULL, bytes_finished INTEGER NOT NULL,"
    " files_selected INTEGER NOT NULL, bytes_selected INTEGER NOT NULL, description TEXT NOT NULL,"
    " has_file INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "PRAGMA user_version=1;";

// The engine's data folder: "baseDataDir" of the settings when set, else folder 17.
DWORD FindDataFolder(std::wstring& folder)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == ERROR_SUCCESS) {
        char value[SVC_MAX_PATH] = "";
        const DWORD rc = SvcGetProfileString(profile, "configuration", "baseDataDir", "", sizeof(value), value);
        SvcReleaseProfile(profile);
        if (rc == ERROR_SUCCESS && value[0]) {
            folder = FullPath(FromUtf8(value));
            // A configured folder that gives no full path is an error; it does not fall back to
            // the default folder, which would start the engine on other data.
            return folder.empty() ? JBR_E_FOLDER_NOT_FOUND : ERROR_SUCCESS;
        }
    }
    char path[SVC_MAX_PATH];
    const DWORD rc = SvcGetPathMap(SVC_FOLDER_ENGINE_DATA, path, sizeof(path));
    if (rc != ERROR_SUCCESS)
        return JBR_E_FOLDER_NOT_FOUND;
    folder = FullPath(FromUtf8(path));
    return folder.empty() ? JBR_E_FOLDER_NOT_FOUND : ERROR_SUCCESS;
}

} // namespace

DWORD CEngineCore::Init()
{
    std::lock_guard<std::mutex> guard(g_coreLock);
    // A running engine only gains a user. The count changes under g_coreLock alone, so two first
    // callers cannot both start a core.
    if (g_core.load()) {
        ++g_initCount;
        return ERROR_SUCCESS;
    }
    CEngineCore* core = nullptr;
    try {
        core = new CEngineCore();
    } catch (...) {
        return JBR_E_INTERNAL;
    }
    const DWORD rc = core->Start();
    if (rc != ERROR_SUCCESS) {
        delete core;
        return rc;
    }
    // Published before the runner is made, because the runner allocates its engine objects through
    // the running core.
    g_core = core;
    g_initCount = 1;
    // The job runner comes last: it may allocate engine objects of its own.
    {
        const JobRunnerFactory factory = g_runnerFactory ? g_runnerFactory : MakeJobRunner;
        // The factory runs with g_coreLock held, so it must not call Init, Deinit or
        // SetJobRunnerFactory: std::mutex cannot be locked twice by one thread. If it throws, Init
        // still succeeds and the engine runs without a runner.
        try {
            core->m_runner = factory(*core);
        } catch (...) {
            core->m_runner.reset();
        }
    }
    return ERROR_SUCCESS;
}

DWORD CEngineCore::Deinit()
{
    std::lock_guard<std::mutex> guard(g_coreLock);
    if (!g_core.load())
        return JBR_E_NOT_INITIALIZED;
    // After two calls of Init, the first Deinit takes the count from 2 to 1 and leaves the engine
    // running; the second goes on to end it.
    if (g_initCount > 1) {
        --g_initCount;
        return ERROR_SUCCESS;
    }
    CEngineCore* core = g_core.load();
    {
        // The check has a scope of its own because Stop locks m_lock again. A busy result leaves
        // the count at 1, so the caller can release its objects and call Deinit once more.
        std::lock_guard<std::mutex> lock(core->m_lock);
        for (CControl* c : core->m_controls)
            if (std::find(core->m_internal.begin(), core->m_internal.end(), c) == core->m_internal.end())
                return JBR_E_BUSY;  // a client still has an engine object
    }
    // Current still returns the core during Stop, as the runner releases its engine objects in
    // Shutdown. The pointer is cleared before the delete.
    core->Stop();
    g_core = nullptr;
    delete core;
    g_initCount = 0;
    return ERROR_SUCCESS;
}

// Takes effect at the next start of the engine; a runner already made stays. Null goes back to
// MakeJobRunner.
void CEngineCore::SetJobRunnerFactory(JobRunnerFactory factory)
{
    std::lock_guard<std::mutex> guard(g_coreLock);
    g_runnerFactory = factory;
}

// Adds to a second list beside m_controls, so the control must also be registered through
// AddControl. Deinit ignores the controls found in both.
void CEngineCore::MarkInternal(CControl* control)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_internal.push_back(control);
}

CEngineCore* CEngineCore::Current()
{
    return g_core.load();
}

CEngineCore::CEngineCore() : m_nextStore(1), m_nextFind(1)
{
}

CEngineCore::~CEngineCore()
{
}

// Each step rests on the one before: folders, then database, then the device rows that the
// clean-up reads. Failures up to the clean-up end the start with a code, while recovery of killed
// jobs reports none.
DWORD CEngineCore::Start()
{
    DWORD rc = FindDataFolder(m_dataFolder);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The empty entry stands for the data folder itself, which comes before the folders inside it.
    for (const wchar_t* sub : {L"", L"\\Logs", L"\\Catalogs", L"\\Devices", L"\\Devices\\Local"}) {
        if (CreateFolderTree(m_dataFolder + sub) != ERROR_SUCCESS)
            return JBR_E_FOLDER_NOT_FOUND;
    }
    rc = Guarded([&]() -> DWORD {
        // Held just for opening and the schema; the guard ends with this lambda, so the steps
        // below run without m_dbLock.
        std::lock_guard<std::mutex> guard(m_dbLock);
        m_db.Open(m_dataFolder + L"\\engine.db", true);
        m_db.Exec(kEngineSchema);
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = Guarded([&]() -> DWORD {
        EnsureLocalDevice();
        RemoveOrphanCatalogues();
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
        m_db.Close();
        return rc;
    }
    RecoverFromKilledJobs();
    m_events.Start();
    return ERROR_SUCCESS;
}

void CEngineCore::Stop()
{
    // The runner goes first, since its jobs use everything that is closed below.
    if (m_runner) {
        m_runner->Shutdown();
        m_runner.reset();
    }
    m_events.Stop();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stores hold shared pointers to catalogues, so they are dropped first. Each catalogue is
        // then closed explicitly, because a pointer held elsewhere would otherwise keep its
        // database open.
        m_stores.clear();
        m_finds.clear();
        for (auto& c : m_catalogues) {
            std::lock_guard<std::mutex> cl(c.second->Lock());
            c.second->Close();
        }
        m_catalogues.clear();
    }
    std::lock_guard<std::mutex> guard(m_dbLock);
    m_db.Close();
}

DWORD CEngineCore::AddControl(CControl* control)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_controls.push_back(control);
    return ERROR_SUCCESS;
}

bool CEngineCore::RemoveControl(CControl* control)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end())
            return false;
    }
    // Runs without m_lock. The control leaves m_controls only after its callback and handles are
    // gone, so until then Deinit still counts a client's control and refuses to end the engine.
    m_events.SetCallback(control, nullptr);
    DropHandlesOf(control);
    std::lock_guard<std::mutex> guard(m_lock);
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    m_internal.erase(std::remove(m_internal.begin(), m_internal.end(), control), m_internal.end());
    return true;
}

std::wstring CEngineCore::LogPath(long logId) const
{
    wchar_t name[32];
    // Eight hexadecimal digits with leading zeros: log 255 becomes \Logs\000000ff.log.
    swprintf(name, 32, L"\\Logs\\%08lx.log", static_cast<unsigned long>(logId));
    return m_dataFolder + name;
}

std::wstring CEngineCore::CataloguePath(DWORD device) const
{
    return m_dataFolder + L"\\Catalogs\\device-" + std::to_wstring(device) + L".db";
}

std::wstring CEngineCore::StoreFolder(DWORD device) const
{
    return m_dataFolder + L"\\Devices\\" + std::to_wstring(device);
}

std::wstring CEngineCore::Setting(const char* key, const std::wstring& fallback)
{
    std::lock_guard<std::mutex> guard(m_dbLock);
    CSqlStmt q(m_db, "SELECT value FROM settings WHERE key = ?1");
    q.Bind(1, FromUtf8(key));
    // The fallback serves only a key with no row; a value stored as empty text comes back empty.
    return q.Step() ? q.Text(0) : fallback;
}

void CEngineCore::PutSetting(const char* key, const std::wstring& value)
{
    std::lock_guard<std::mutex> guard(m_dbLock);
    CSqlStmt q(m_db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)");
    q.Bind(1, FromUtf8(key)).Bind(2, value);
    q.Run();
}

// Must run after the database is open. If reading the devices throws, the exception leaves before
// any file is touched, so a failed read cannot pass for an empty device list and delete every
// catalogue.
void CEngineCore::RemoveOrphanCatalogues()
{
    std::vector<DWORD> known;
    for (const DeviceRecord& d : Devices())
        known.push_back(d.number);
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(LongPath(m_dataFolder + L"\\Catalogs\\device-*.db*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        // Skips the seven characters of "device-"; wcstoul stops at the first non-digit. So
        // "device-12.db" and a side file such as "device-12.db-wal" both give 12 and are kept or
        // deleted together.
        const DWORD number = static_cast<DWORD>(wcstoul(data.cFileName + 7, nullptr, 10));
        if (std::find(known.begin(), known.end(), number) == known.end())
            DeleteFileW(LongPath(m_dataFolder + L"\\Catalogs\\" + data.cFileName).c_str());
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

void CEngineCore::RecoverFromKilledJobs()
{
    SweepTempJournals(m_dataFolder);
    // Opening a catalogue settles what a killed writer left on its media.
    std::vector<DeviceRecord> devices;
    try {
        devices = Devices();
    } catch (...) {
        return;
    }
    for (const DeviceRecord& d : devices) {
        // Devices without a catalogue file are passed over; their catalogue waits for its first
        // use.
        if (GetFileAttributesW(LongPath(CataloguePath(d.number)).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        try {
            Catalogue(d.number);
        } catch (...) {
            // A catalogue that cannot be opened says so to its first user.
        }
    }
}

// Works in two stages: the map entry is found or made under m_lock, then the catalogue is opened
// and recovered under its own lock. Slow recovery of one device thus does not hold up handles or
// other devices. Throws when opening or recovery fails.
std::shared_ptr<CCatalogue> CEngineCore::Catalogue(DWORD device)
{
    std::shared_ptr<CCatalogue> catalogue;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_catalogues.find(device);
        if (it != m_catalogues.end()) {
            catalogue = it->second;
        } else {
            catalogue = std::make_shared<CCatalogue>(device, CataloguePath(device));
            m_catalogues[device] = catalogue;
        }
    }
    // The first user opens it; any other waits for that here.
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    // Open means that an earlier caller has finished recovery too, since both happen under this
    // lock.
    if (catalogue->Db().IsOpen())
        return catalogue;
    try {
        catalogue->Open();
        DeviceRecord record;
        const bool remote = GetDevice(device, record) && IsRemoteStore(record);
        // Replacements: finished where committed, abandoned where their writer is gone.
        RecoverReplacements(*catalogue);
        // Sessions that a writer left behind (its process ended) become partial. A medium that a
        // writer still has open cannot be opened for writing here.
        for (const MediaRow& m : catalogue->ListMedia()) {
            // One session still marked as writing is enough to examine the medium; media without
            // one are not opened at all.
            bool writing = false;
            for (const SessionRow& s : catalogue->ListSessions(m.id))
                writing = writing || s.state == SESSION_WRITING;
            if (!writing)
                continue;
            CMediumBytes f;
            // Busy means a live writer, perhaps in another process, so its sessions stay as they
            // are. Any other failure to open, such as a missing file, still goes on to mark the
            // sessions abandoned.
            if (f.OpenForWriting(m.file, false) == JBR_E_BUSY)
                continue;
            if (f.IsOpen()) {
                // What the writer appended and never entered goes. (A remote store's file is the
                // working copy of a session, which the next session replaces from the server.)
                if (!remote && HasMediumHeader(f))
                    TrimMedium(f, catalogue->TrimPoint(m.id));
                f.Close();
            }
            catalogue->MarkAbandonedSessions(m.id);
        }
    } catch (...) {
        // Closed and taken out of the map so that a later call starts afresh with a new object.
        // The entry is erased only if it is still this one, as another may have taken its place.
        catalogue->Close();
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_catalogues.find(device);
        if (it != m_catalogues.end() && it->second == catalogue)
            m_catalogues.erase(it);
        throw;
    }
    return catalogue;
}

// ---- Handles -----------------------------------------------------------------------------------

std::shared_ptr<Store> CEngineCore::NewStore(CControl* owner)
{
    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::lock_guard<std::mutex> guard(m_lock);
    DWORD handle;
    do {
        // The counter wraps after 24 bits. When the masked part comes out as 0 the next number is
        // taken, so the bare tag 0x53000000 is never a handle; the loop then passes over numbers
        // still in use by long-lived stores.
        handle = kStoreTag | (m_nextStore++ & kCounterMask);
        if ((handle & kCounterMask) == 0)
            handle = kStoreTag | (m_nextStore++ & kCounterMask);
    } while (m_stores.count(handle));
    store->handle = handle;
    store->owner = owner;
    m_stores[handle] = store;
    return store;
}

// A handle of another owner gets the same answer as an unknown one, and store is then left
// unchanged. The shared pointer keeps the store alive for the caller even if DropStore removes the
// handle meanwhile.
DWORD CEngineCore::GetStore(CControl* owner, SdsStore handle, std::shared_ptr<Store>& store)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_stores.find(handle.hHandle);
    if (it == m_stores.end() || it->second->owner != owner)
        return JBR_E_INVALID_HANDLE;
    store = it->second;
    return ERROR_SUCCESS;
}

// Removes the map's reference only; a call that already holds the store can finish with it. An
// unknown handle does nothing.
void CEngineCore::DropStore(DWORD handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stores.erase(handle);
}

// Looks at the stores of all controls, not just one owner's.
bool CEngineCore::HasStoresOn(DWORD device)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& s : m_stores)
        if (s.second->device == device)
            return true;
    return false;
}

// Numbers finds as NewStore does stores, with a counter and tag of their own.
std::shared_ptr<Find> CEngineCore::NewFind(CControl* owner)
{
    std::shared_ptr<Find> find = std::make_shared<Find>();
    std::lock_guard<std::mutex> guard(m_lock);
    DWORD handle;
    do {
        handle = kFindTag | (m_nextFind++ & kCounterMask);
        if ((handle & kCounterMask) == 0)
            handle = kFindTag | (m_nextFind++ & kCounterMask);
    } while (m_finds.count(handle));
    find->handle = handle;
    find->owner = owner;
    m_finds[handle] = find;
    return find;
}

// Same ownership rule as GetStore.
DWORD CEngineCore::GetFind(CControl* owner, SdsFind handle, std::shared_ptr<Find>& find)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_finds.find(handle.hHandle);
    if (it == m_finds.end() || it->second->owner != owner)
        return JBR_E_INVALID_HANDLE;
    find = it->second;
    return ERROR_SUCCESS;
}

void CEngineCore::DropFind(DWORD handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_finds.erase(handle);
}

} // namespace vyxeng
