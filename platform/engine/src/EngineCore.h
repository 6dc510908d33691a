#pragma once
// The engine of one process: what every CControl of the process shares.
//
// State on disk, all under the engine's data folder (the support library's folder 17, or the
// folder that "baseDataDir" of "$prefix$config.ini" names):
//   engine.db                 devices, schedules, job logs and settings (SQLite)
//   Catalogs\device-N.db      the catalogue of device N: media, sessions, objects, versions
//   Logs\XXXXXXXX.log         the text of the job log with that number (hexadecimal)
//   Devices\Local             the engine's own local folder device
//   Devices\N                 the folders that stand in for online, FTP and web stores
// The media themselves are data files on their devices. Nothing is kept in memory between calls
// but open handles and database connections, so any number of processes can share one data
// folder and an engine started again finds everything as it was.
//
// A job runner (backup, restore, copy, verify, retention, the scheduler) plugs in through
// IJobRunner: the engine's own (MakeJobRunner) unless a test installs a factory; a factory that
// makes none leaves the engine refusing jobs with JBR_E_JOBS_UNAVAILABLE.
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "VyxEngineNotify.h"
#include "Catalogue.h"
#include "EventHub.h"
#include "MediumFile.h"
#include "Sql.h"

#include <windows.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace vyxeng {

// Codes of the events the engine sends by itself.
enum EngineEvent
{
    EVENT_LOGS_CHANGED = VYX_NOTIFY_LOGS_CHANGED,
    EVENT_MEDIA_CHANGED = VYX_NOTIFY_MEDIA_CHANGED,
    EVENT_DEVICES_CHANGED = VYX_NOTIFY_DEVICES_CHANGED,
    EVENT_SCHEDULES_CHANGED = VYX_NOTIFY_SCHEDULES_CHANGED,
    EVENT_NEWEST_LOG = VYX_NOTIFY_NEWEST_LOG
};

struct RemoteSession;  // remote/RemoteMedium.h
class IRemoteClient;   // remote/RemoteClient.h
struct PendingReplacement;  // Replacement.h
class CCheckedFolders;      // CallerFiles.h
class CCallerFileNotes;     // CallerFiles.h

struct DeviceRecord
{
    DWORD number = 0;
    ULONGLONG stamp = 0;
    int devtype = 0;
    std::wstring cls, name, folder;
    std::wstring extra;  // device-data lines the engine keeps for the device without reading them
    bool builtIn = false;
    LONGLONG created = 0;
};

// The seam of the job runner. Every member is called without engine locks held. The runner
// reaches the engine like any client, through engine objects of its own (JbrAllocateControl, then
// CEngineCore::MarkInternal, so that they do not keep JbrDeinitControl from ending the engine),
// and through LogBook.h and ScheduleBook.h for logs and schedule runs.
class IJobRunner
{
public:
    virtual ~IJobRunner() {}
    // Ends every job and thread and releases the runner's engine objects; called once, before
    // the engine ends.
    virtual void Shutdown() = 0;
    virtual DWORD StartJob(JBR_JOBINFO* info) = 0;
    virtual DWORD StopJob(int mode) = 0;
    virtual DWORD GetJobStatus(JBR_JOBSTATUS* status) = 0;
    virtual DWORD GetJobInfo(JBR_JOBINFO* info) = 0;
    virtual void GetEngineStatus(JBR_STATUS* status) = 0;
    // The scheduler's pass over the schedules (JbrCheckSchedule, and its own timer).
    virtual DWORD CheckSchedules() = 0;
    // True while the job of that schedule runs (its schStatus is then 1).
    virtual bool IsScheduleRunning(long id) = 0;
};

enum StoreKind
{
    STORE_CATALOGUE,  // a view of the device's catalogue (browse, query, recover, verify)
    STORE_WRITE,      // a session being written (JbrSdsOpenDevice, append or overwrite)
    STORE_FOLDER      // the files of a folder (copy stores; browse stores of FTP and web devices)
};

struct Store
{
    DWORD handle = 0;
    CControl* owner = nullptr;
    StoreKind kind = STORE_CATALOGUE;
    int mode = 0;           // the StoreMode or DeviceMode it was opened with
    bool deviceOpen = false; // opened by JbrSdsOpenDevice (closed by JbrSdsCloseDevice)
    DWORD device = 0;
    int devtype = -1;       // the device's type (JBR_DEVTYPE_*) as it was when the store opened
    std::shared_ptr<CCatalogue> catalogue;
    CatalogueView view;
    std::wstring folder;    // STORE_FOLDER: its root
    // STORE_WRITE
    long long media = 0;
    long long session = 0;
    long setId = 0;
    CMediumFile medium;
    std::unique_ptr<CChunkCoder> coder;  // how the session's data is coded (null: as it is)
    bool keepSecurity = false;           // each object with its security descriptor
    std::vector<std::pair<std::wstring, DWORD>> securityUnread;  // stored without it: path, reason
    std::vector<PendingObject> pending;
    std::map<std::wstring, int> pendingKinds;  // folded path -> 1 file, 2 folder (the pending batch)
    // The batch before, whose bytes the medium is flushing on its own thread: the flush's thread
    // enters it into the catalogue once they are on the disk, up to the medium's end as it was
    // when the flush started; it is waited for at the next batch, or when the store closes.
    std::map<std::wstring, int> flushingKinds;
    // Folded folder paths ("" the root) -> what the session holds in them, by folded name (1 a
    // file, 2 a folder); the folders the writer works in, read once each.
    std::map<std::wstring, std::map<std::wstring, int>> sessionFolders;
    // The folded path of the folder of the object stored last and its kinds in sessionFolders,
    // while the folders on its way are in pendingKinds and sessionFolders (null when not known).
    std::wstring lastParent;
    std::map<std::wstring, int>* lastParentKinds = nullptr;
    // The folders of the caller's files stored so far found with no link on the way (made when
    // the first object is stored).
    std::shared_ptr<CCheckedFolders> checkedFolders;
    std::shared_ptr<CCallerFileNotes> callerNotes;  // whether the opens of its caller's files are logged
    LONGLONG pendingBytes = 0;
    DWORD lastFlush = 0;
    DWORD failure = 0;      // the first failure of a flush; the session is then partial
    std::shared_ptr<RemoteSession> remote;  // a session on a remote store's medium
    // An overwrite: the session replaces the medium's earlier sessions once it is complete
    // (Replacement.h). With holdReplacement the writer decides after the store is closed.
    std::shared_ptr<PendingReplacement> replacement;
    bool holdReplacement = false;
    // A copy store of a remote store: its client and the unit's folder on the server ("" the
    // store's folder), and the folders below it known to be there.
    std::shared_ptr<IRemoteClient> remoteCopy;
    std::wstring remoteFolder;
    std::set<std::wstring> remoteFolders;
    bool closed = false;
    std::mutex lock;
};

enum FindKind
{
    FIND_NONE,
    FIND_MEDIA,
    FIND_SESSIONS,
    FIND_OBJECTS,
    FIND_FOLDER_OBJECTS,
    FIND_PLUGINS,
    FIND_VERSIONS
};

struct MediaHit
{
    DWORD device;
    MediaRow media;
    bool synthetic;  // the device's synthetic-restore medium
};

struct VersionHit
{
    LONGLONG btime, mtime, size;
    std::wstring device, media, session;
};

struct Find
{
    DWORD handle = 0;
    CControl* owner = nullptr;
    FindKind kind = FIND_NONE;
    size_t next = 0;
    // media and sessions
    std::vector<MediaHit> media;
    DeviceRecord device;
    MediaRow medium;
    std::vector<SessionRow> sessions;
    bool synthetic = false;  // the sessions of a synthetic-restore medium
    // objects
    std::shared_ptr<Store> store;
    CatalogueView view;  // what the listing shows (the store's view, or the restore range)
    long long parent = 0;
    std::vector<std::wstring> names;  // the folder being listed
    std::wstring folderPath;          // ... and its path, as the objects' paths begin
    std::wstring lastKey;
    std::vector<ObjectRow> page;
    bool exhausted = false;
    std::vector<WIN32_FIND_DATAW> files;
    // versions
    std::vector<VersionHit> versions;
    std::mutex lock;
};

class CEngineCore
{
public:
    // Process-wide start and end, counted: the first JbrInitControl starts the engine, the last
    // JbrDeinitControl ends it (refused with JBR_E_BUSY while engine objects are allocated).
    static DWORD Init();
    static DWORD Deinit();
    static CEngineCore* Current();

    // The job runner's maker (null: the engine's own), called once the engine has started.
    typedef std::unique_ptr<IJobRunner> (*JobRunnerFactory)(CEngineCore& core);
    static void SetJobRunnerFactory(JobRunnerFactory factory);

    DWORD AddControl(CControl* control);
    // An engine object of the engine's own (the job runner's): it does not count as a client.
    void MarkInternal(CControl* control);
    // False for an object this engine did not allocate.
    bool RemoveControl(CControl* control);

    const std::wstring& DataFolder() const { return m_dataFolder; }
    std::wstring LogPath(long logId) const;
    std::wstring CataloguePath(DWORD device) const;
    std::wstring StoreFolder(DWORD device) const;

    // The engine database (engine.db); hold DbLock while using it.
    std::mutex& DbLock() { return m_dbLock; }
    CSqlDb& Db() { return m_db; }
    std::wstring Setting(const char* key, const std::wstring& fallback);
    void PutSetting(const char* key, const std::wstring& value);

    // ---- Devices (Devices.cpp)
    std::vector<DeviceRecord> Devices();
    bool GetDevice(DWORD number, DeviceRecord& device);
    // A device by its instance handle and, when given, its identifier (which must agree).
    DWORD ResolveDevice(Instance instance, const SdsId* id, DeviceRecord& device);
    void FillDevice(const DeviceRecord& device, JBR_DEVICE& out);
    void FillAddTypes(int mask, JBR_ADDDEVICES& out);
    DWORD AddDevice(Instance instance, unsigned long type, const JBR_DEVICE_DATA* data);
    DWORD PutDeviceData(const DeviceRecord& device, const JBR_DEVICE_DATA* data);
    void GetDeviceData(const DeviceRecord& device, JBR_DEVICE_DATA& data);
    DWORD DeleteDevice(const DeviceRecord& device);
    // The folder a unit stands for on a device (created for the stores the engine keeps).
    DWORD ResolveUnit(const DeviceRecord& device, const std::wstring& unit, std::wstring& folder);
    // The names of a store's unit below the store (without the device's own name at its start).
    static DWORD UnitNames(const DeviceRecord& device, const std::wstring& unit, std::vector<std::wstring>& names);
    SdsId DeviceId(const DeviceRecord& device) const;
    bool IsFolderStoreDevice(const DeviceRecord& device) const;

    // The catalogue of a device, opened on first use.
    std::shared_ptr<CCatalogue> Catalogue(DWORD device);

    // ---- Handles (Handles.cpp)
    std::shared_ptr<Store> NewStore(CControl* owner);
    DWORD GetStore(CControl* owner, SdsStore handle, std::shared_ptr<Store>& store);
    void DropStore(DWORD handle);
    bool HasStoresOn(DWORD device);
    std::shared_ptr<Find> NewFind(CControl* owner);
    DWORD GetFind(CControl* owner, SdsFind handle, std::shared_ptr<Find>& find);
    void DropFind(DWORD handle);
    void DropHandlesOf(CControl* owner);

    CEventHub& Events() { return m_events; }
    IJobRunner* Runner() { return m_runner.get(); }

private:
    CEngineCore();
    ~CEngineCore();
    DWORD Start();
    void Stop();
    void EnsureLocalDevice();
    void RemoveOrphanCatalogues();
    // What jobs of a process that was killed left behind: the temporary files their journals
    // name, and the data appended to a medium that no catalogue row refers to.
    void RecoverFromKilledJobs();

    std::wstring m_dataFolder;
    std::mutex m_dbLock;
    CSqlDb m_db;
    std::mutex m_lock;  // controls, catalogues, handles
    std::vector<CControl*> m_controls;
    std::vector<CControl*> m_internal;
    std::map<DWORD, std::shared_ptr<CCatalogue>> m_catalogues;
    std::map<DWORD, std::shared_ptr<Store>> m_stores;
    std::map<DWORD, std::shared_ptr<Find>> m_finds;
    DWORD m_nextStore;
    DWORD m_nextFind;
    CEventHub m_events;
    std::unique_ptr<IJobRunner> m_runner;
};

// The engine's own job runner (jobs/JobRunner.cpp): what an engine runs jobs with unless a test
// installs another factory.
std::unique_ptr<IJobRunner> MakeJobRunner(CEngineCore& core);

// Runs an entry point's body, turning the engine's exceptions into its codes.
template <class F> DWORD Guarded(F body)
{
    try {
        return body();
    } catch (const CSqlError& e) {
        return e.EngineCode();
    } catch (const std::bad_alloc&) {
        return JBR_E_INTERNAL;
    } catch (...) {
        return JBR_E_INTERNAL;
    }
}

// The core of an entry point: JBR_E_NOT_INITIALIZED without one.
#define VYXENG_CORE(core)                     \
    CEngineCore* core = CEngineCore::Current(); \
    if (!core)                                \
        return JBR_E_NOT_INITIALIZED

} // namespace vyxeng
