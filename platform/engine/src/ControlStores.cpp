// Stores: opening and closing them, and the objects in them (store, recover, verify, copy,
// delete, make folders, information).
#include "CallerFiles.h"
#include "ControlHelpers.h"
#include "EngineText.h"
#include "FileSecurity.h"
#include "MediumOps.h"
#include "StoreOps.h"
#include "Replacement.h"
#include "TempJournal.h"
#include "remote/RemoteMedium.h"

#include <map>

using namespace vyxeng;

namespace vyxeng {

namespace {

const size_t kBatchObjects = 4096;
const LONGLONG kBatchBytes = 64LL << 20;
const DWORD kBatchMilliseconds = 2000;
const size_t kCachedFolders = 256;

// The folder of the object stored last is no longer known to be in the batch's kinds and the
// folder cache (one of them was emptied).
void ForgetParent(Store& store)
{
    store.lastParent.clear();
    store.lastParentKinds = nullptr;
}

void ForgetSessionFolders(Store& store)
{
    store.sessionFolders.clear();
    ForgetParent(store);
}

// The kinds a write store's session holds in the folder above level `level` of a path (folded
// child name -> 1 file, 2 folder): read from the catalogue with what the pending batch adds, once,
// then kept up to date by the store itself (its session has no other writer). A folder known to be
// absent from the session starts empty without a look.
std::map<std::wstring, int>& SessionFolder(Store& store, const std::vector<std::wstring>& names,
                                           const std::vector<std::wstring>& prefixes, size_t level, bool absent)
{
    const std::wstring key = level == 0 ? std::wstring() : prefixes[level - 1];
    auto it = store.sessionFolders.find(key);
    if (it != store.sessionFolders.end())
        return it->second;
    std::map<std::wstring, int> kinds;
    if (!absent) {
        {
            std::lock_guard<std::mutex> cl(store.catalogue->Lock());
            kinds = store.catalogue->SessionChildKinds(store.session, names, level);
        }
        const std::wstring below = key + L"\\";
        for (const std::map<std::wstring, int>* batch : {&store.flushingKinds, &store.pendingKinds})
            for (auto p = batch->lower_bound(below); p != batch->end() && p->first.compare(0, below.size(), below) == 0; ++p)
                if (p->first.find(L'\\', below.size()) == std::wstring::npos)
                    kinds[p->first.substr(below.size())] = p->second;
    }
    return store.sessionFolders.emplace(key, std::move(kinds)).first->second;
}

DWORD FinishWriteStore(CEngineCore& core, Store& store, long state)
{
    DWORD rc = FlushPending(store);
    if (store.remote) {
        // The session's data goes to the server before the session can count as complete.
        std::wstring why;
        const DWORD sent = CommitRemoteMedium(*store.remote, why);
        if (sent != ERROR_SUCCESS && store.failure == ERROR_SUCCESS)
            store.failure = sent;
    }
    try {
        std::lock_guard<std::mutex> cl(store.catalogue->Lock());
        const bool whole = rc == ERROR_SUCCESS && store.failure == ERROR_SUCCESS;
        // The totals and the state in one transaction (one write to the disk).
        CSqlTransaction t(store.catalogue->Db());
        store.catalogue->RecountSession(store.session);
        store.catalogue->SetSessionState(store.session, whole ? state : static_cast<long>(SESSION_PARTIAL));
        t.Commit();
    } catch (const CSqlError& e) {
        if (rc == ERROR_SUCCESS)
            rc = e.EngineCode();
    }
    store.medium.Close();
    if (store.remote)
        EndRemoteSession(core, store.device, *store.remote);
    core.Events().Post(EVENT_MEDIA_CHANGED);
    return rc != ERROR_SUCCESS ? rc : store.failure;
}

// Where a store's path leads in a folder store.
DWORD FolderPathOf(const Store& store, const std::wstring& path, std::wstring& full, std::vector<std::wstring>& names)
{
    DWORD rc = SplitObjectPath(path, names);
    if (rc != ERROR_SUCCESS)
        return rc;
    full = store.folder;
    for (const std::wstring& n : names) {
        if (!IsPlainFileName(n))
            return JBR_E_INVALID_ARGUMENT;
        full += L"\\" + n;
    }
    return ERROR_SUCCESS;
}

DWORD RemoveFolderTree(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(LongPath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return JBR_E_UNKNOWN_OBJECT;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesW(LongPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            return RemoveDirectoryW(LongPath(path).c_str()) ? ERROR_SUCCESS : JBR_E_IO;
        return DeleteFileW(LongPath(path).c_str()) ? ERROR_SUCCESS : JBR_E_IO;
    }
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(LongPath(path + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            const DWORD rc = RemoveFolderTree(path + L"\\" + data.cFileName);
            if (rc != ERROR_SUCCESS) {
                FindClose(h);
                return rc;
            }
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    return RemoveDirectoryW(LongPath(path).c_str()) ? ERROR_SUCCESS : JBR_E_IO;
}

// Puts a finished temporary file in place of the target, with the modification time given; the
// temporary file goes when that fails.
DWORD PlaceTemporary(const std::wstring& temp, const std::wstring& to, LONGLONG modifyTime, LONGLONG* size)
{
    SetFileAttributesW(LongPath(temp).c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE f = CreateFileW(LongPath(temp).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER s;
        if (size && GetFileSizeEx(f, &s))
            *size = s.QuadPart;
        if (modifyTime > 0) {
            const FILETIME ft = ToFileTime(modifyTime);
            SetFileTime(f, NULL, NULL, &ft);
        }
        CloseHandle(f);
    }
    if (!MoveFileExW(LongPath(temp).c_str(), LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(LongPath(temp).c_str());
        return JBR_E_IO;
    }
    return ERROR_SUCCESS;
}

// Copies from into the temporary file out (both handles are closed), then puts it in place of the
// target; a failed copy leaves the target as it was and the temporary file goes.
DWORD FillTemporary(HANDLE from, HANDLE out, const std::wstring& temp, const std::wstring& to, LONGLONG modifyTime,
                    LONGLONG* size)
{
    const DWORD rc = CopyFileContents(from, out, nullptr);
    CloseHandle(from);
    CloseHandle(out);
    if (rc != ERROR_SUCCESS) {
        DeleteFileW(LongPath(temp).c_str());
        return rc;
    }
    return PlaceTemporary(temp, to, modifyTime, size);
}

// Copies a caller's file (opened with the caller's rights) to a file of the engine's side,
// through a temporary file beside it, so that a failed copy leaves the target as it was.
DWORD CopyFromCaller(const std::wstring& local, const std::wstring& to, LONGLONG modifyTime, LONGLONG* size)
{
    HANDLE from = INVALID_HANDLE_VALUE;
    {
        CCallerRights rights;
        DWORD rc = rights.Result();
        if (rc == ERROR_SUCCESS)
            rc = OpenCallerFileForReading(local, from);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    const std::wstring parent = ParentOf(to);
    if (!parent.empty() && CreateFolderTree(parent) != ERROR_SUCCESS) {
        CloseHandle(from);
        return JBR_E_IO;
    }
    const std::wstring temp = to + L".~vyxtmp";
    HANDLE out = CreateFileW(LongPath(temp).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(from);
        return JBR_E_IO;
    }
    return FillTemporary(from, out, temp, to, modifyTime, size);
}

// Copies a file of the engine's side to a caller's file, written with the caller's rights
// through a temporary file beside it.
DWORD CopyToCaller(const std::wstring& from, const std::wstring& local, LONGLONG modifyTime, LONGLONG* size)
{
    HANDLE in = CreateFileW(LongPath(from).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (in == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? JBR_E_UNKNOWN_OBJECT : JBR_E_IO;
    }
    CCallerRights rights;
    DWORD rc = rights.Result();
    if (rc == ERROR_SUCCESS)
        rc = CheckNoLinkOnTheWay(local);
    const std::wstring parent = ParentOf(local);
    if (rc == ERROR_SUCCESS && !parent.empty() && CreateFolderTree(parent) != ERROR_SUCCESS)
        rc = JBR_E_IO;
    const std::wstring temp = local + L".~vyxtmp";
    HANDLE out = INVALID_HANDLE_VALUE;
    if (rc == ERROR_SUCCESS)
        rc = CreateCallerFile(temp, out);
    if (rc != ERROR_SUCCESS) {
        CloseHandle(in);
        return rc;
    }
    return FillTemporary(in, out, temp, local, modifyTime, size);
}

// A file of the engine's own for one transfer of a remote copy, in the data folder; noted in a
// journal so that a killed engine's next start removes it.
std::wstring TransferFile(const std::wstring& dataFolder, CTempJournal& journal)
{
    static volatile LONG s_count = 0;
    const std::wstring path = dataFolder + L"\\copy-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&s_count)) + L".tmp";
    if (journal.Open(dataFolder) == ERROR_SUCCESS)
        journal.Note(path);
    return path;
}

// A folder of a remote copy store, made once.
DWORD EnsureRemoteFolder(Store& store, const std::wstring& path)
{
    if (path.empty() || store.remoteFolders.count(path))
        return ERROR_SUCCESS;
    const DWORD rc = store.remoteCopy->MakeFolder(path);
    if (rc == ERROR_SUCCESS)
        store.remoteFolders.insert(path);
    return rc;
}

// One copy to or from the server of a remote copy store: the caller's file is read (or written)
// with the caller's rights through a file of the engine's own, which goes up (or came down) from
// the server under a temporary name renamed when complete; the local file takes the server's time.
DWORD CopyRemote(Store& store, const std::wstring& dataFolder, unsigned long direction, const std::vector<std::wstring>& names,
                 const std::wstring& local, DWORD attributes, LONGLONG modifyTime, LONGLONG* size)
{
    IRemoteClient& client = *store.remoteCopy;
    std::wstring path = store.remoteFolder;
    for (const std::wstring& n : names)
        path += (path.empty() ? L"" : L"/") + n;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (size)
            *size = 0;
        if (direction == JBR_COPY_TO_DEVICE)
            return EnsureRemoteFolder(store, path);
        CCallerRights rights;
        DWORD rc = rights.Result();
        if (rc == ERROR_SUCCESS)
            rc = CheckNoLinkOnTheWay(local);
        if (rc == ERROR_SUCCESS && CreateFolderTree(local) != ERROR_SUCCESS)
            rc = JBR_E_IO;
        return rc;
    }
    CTempJournal journal;
    const std::wstring transfer = TransferFile(dataFolder, journal);
    DWORD rc = ERROR_SUCCESS;
    if (direction == JBR_COPY_TO_DEVICE) {
        rc = CopyFromCaller(local, transfer, 0, nullptr);
        const size_t slash = path.rfind(L'/');
        if (rc == ERROR_SUCCESS && slash != std::wstring::npos)
            rc = EnsureRemoteFolder(store, path.substr(0, slash));
        if (rc == ERROR_SUCCESS)
            rc = client.PutFile(path, transfer, size);
    } else {
        rc = client.GetFile(path, transfer, nullptr);
        if (rc == ERROR_SUCCESS)
            rc = CopyToCaller(transfer, local, modifyTime, size);
    }
    DeleteFileW(LongPath(transfer).c_str());
    return rc;
}

// Every store entry point: under Guarded, the store of the handle handed to the body.
template <class F> DWORD WithStore(CEngineCore& core, CControl* owner, SdsStore handle, F body)
{
    return Guarded([&]() -> DWORD {
        std::shared_ptr<Store> store;
        const DWORD rc = core.GetStore(owner, handle, store);
        return rc != ERROR_SUCCESS ? rc : body(store);
    });
}

// The entry points on a store's objects: the same, with the store locked while the body runs.
template <class F> DWORD WithLockedStore(CEngineCore& core, CControl* owner, SdsStore handle, F body)
{
    return WithStore(core, owner, handle, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::lock_guard<std::mutex> sl(store->lock);
        return body(store);
    });
}

// A new store of the engine on a device the caller opened (JbrSdsOpenDevice), its handle given
// to the caller.
std::shared_ptr<Store> NewDeviceStore(CEngineCore& core, CControl* owner, const DeviceRecord& d, StoreKind kind,
                                      DeviceMode mode)
{
    std::shared_ptr<Store> store = core.NewStore(owner);
    store->kind = kind;
    store->mode = mode;
    store->deviceOpen = true;
    store->device = d.number;
    store->devtype = d.devtype;
    return store;
}

} // namespace

namespace {

// The batch being flushed: its flush (and its entry into the catalogue, which the flush's thread
// makes once the bytes are on the disk), or a flush behind the last large object, waited for; what
// failed comes back.
DWORD EnterFlushedBatch(Store& store)
{
    const DWORD rc = store.medium.WaitFlushed();
    if (rc != ERROR_SUCCESS && store.failure == ERROR_SUCCESS)
        store.failure = rc;  // the objects of that batch are lost to the catalogue; the session ends partial
    store.flushingKinds.clear();
    return rc;
}

} // namespace

DWORD FlushPending(Store& store, bool behind)
{
    const DWORD before = EnterFlushedBatch(store);
    if (store.pending.empty())
        return before;
    if (behind && before == ERROR_SUCCESS && !store.remote) {
        // The next objects are written while this batch goes to the disk; the flush's thread
        // enters it into the catalogue once it is there, up to the medium's end as it is now (the
        // batch goes with the thread: the store may be gone before the thread is waited for).
        auto batch = std::make_shared<std::vector<PendingObject>>();
        batch->swap(store.pending);
        const std::shared_ptr<CCatalogue> catalogue = store.catalogue;
        const long long session = store.session;
        const long setId = store.setId;
        const LONGLONG tail = store.medium.End();
        const DWORD started = store.medium.StartFlush([catalogue, session, setId, batch, tail]() -> DWORD {
            try {
                std::lock_guard<std::mutex> cl(catalogue->Lock());
                catalogue->AddObjects(session, setId, *batch, tail);
            } catch (const CSqlError& e) {
                return e.EngineCode();
            } catch (...) {
                return JBR_E_INTERNAL;
            }
            return ERROR_SUCCESS;
        });
        if (started == ERROR_SUCCESS) {
            store.flushingKinds.swap(store.pendingKinds);
            store.pendingKinds.clear();
            ForgetParent(store);
            store.pendingBytes = 0;
            store.lastFlush = GetTickCount();
            return ERROR_SUCCESS;
        }
        store.pending.swap(*batch);  // flushed here then
    }
    DWORD rc = store.medium.Flush();
    if (rc == ERROR_SUCCESS) {
        try {
            std::lock_guard<std::mutex> cl(store.catalogue->Lock());
            store.catalogue->AddObjects(store.session, store.setId, store.pending, store.medium.End());
        } catch (const CSqlError& e) {
            rc = e.EngineCode();
        }
    }
    if (rc != ERROR_SUCCESS) {
        // The objects of this batch are lost to the catalogue; the session ends partial.
        if (store.failure == ERROR_SUCCESS)
            store.failure = rc;
    }
    store.pending.clear();
    store.pendingKinds.clear();
    ForgetParent(store);
    store.pendingBytes = 0;
    store.lastFlush = GetTickCount();
    return before != ERROR_SUCCESS ? before : rc;
}

DWORD CloseStoreHandle(CEngineCore& core, const std::shared_ptr<Store>& store)
{
    DWORD rc = ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(store->lock);
        if (store->kind == STORE_WRITE && store->medium.IsOpen())
            rc = FinishWriteStore(core, *store, SESSION_COMPLETE);
        if (store->replacement) {
            if (store->holdReplacement) {
                HoldReplacement(store->replacement);
            } else if (rc == ERROR_SUCCESS) {
                rc = CommitReplacement(core, *store->replacement);
            } else {
                AbandonReplacement(core, *store->replacement);
            }
            store->replacement.reset();
        }
        store->closed = true;
    }
    core.DropStore(store->handle);
    return rc;
}

// The version a recover or verify means: the one the store shows at the path, or the one of the
// path's versions stored at the given position.
DWORD FindStoredVersion(Store& store, const wchar_t* path, LONGLONG position, ObjectRow& row, MediaRow& media)
{
    if (store.kind != STORE_CATALOGUE)
        return JBR_E_WRONG_MODE;
    std::wstring text;
    std::vector<std::wstring> names;
    DWORD rc = ReadObjectPath(path, text, names, false);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (names.empty())
        return JBR_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> cl(store.catalogue->Lock());
    long long node = 0;
    if (!store.catalogue->Resolve(store.view, names, node) || !store.catalogue->Shown(store.view, node, row))
        return JBR_E_UNKNOWN_OBJECT;
    if (position > 0 && position != row.position) {
        bool found = false;
        for (const VersionRow& v : store.catalogue->Versions(node))
            if (v.position == position) {
                row.session = v.session;
                row.position = v.position;
                row.size = v.size;
                row.mtime = v.mtime;
                row.attrib = v.attrib;
                row.version = v.btime;
                row.container = (v.attrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
                found = true;
            }
        if (!found)
            return JBR_E_UNKNOWN_OBJECT;
    }
    SessionRow s;
    if (!store.catalogue->GetSession(row.session, s) || !store.catalogue->GetMedia(s.media, media))
        return JBR_E_UNKNOWN_SESSION;
    // These calls take no key: the data of an encrypted session is read by restore and verify
    // jobs, which have the secret key in their scripts.
    if (!row.container && row.position >= 0 && store.catalogue->GetSessionCoding(row.session).method != 0)
        return JBR_E_KEY_REQUIRED;
    return ERROR_SUCCESS;
}

} // namespace vyxeng

// ---- Opening and closing --------------------------------------------------------------------------

DWORD CControl::JbrSdsOpenDevice(Instance hSDD, _tagVariant* pDeviceId, _tagVariant* pSessionId, void* pReserved,
                                 DeviceMode mode, JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo,
                                 SdsStore* phStore)
{
    (void)pReserved;
    return OpenDeviceStore(this, hSDD, pDeviceId, pSessionId, mode, pVolumeInfo, pSessionInfo, nullptr, phStore, false);
}

namespace vyxeng {

namespace {

// A copy store: a store that names its server copies to its folder there; the others to a folder here.
DWORD OpenCopyStore(CEngineCore& core, CControl* owner, const DeviceRecord& d, DeviceMode mode,
                    const JBR_MEDIAINFO* pVolumeInfo, SdsStore* phStore)
{
    std::wstring folder, unit;
    DWORD rc = ERROR_SUCCESS;
    if (pVolumeInfo) {
        rc = ReadField(pVolumeInfo->deviceUnit, unit);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    std::shared_ptr<IRemoteClient> client;
    std::wstring remoteFolder;
    if (IsRemoteStore(d)) {
        std::vector<std::wstring> names;
        rc = CEngineCore::UnitNames(d, unit, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        for (const std::wstring& n : names)
            remoteFolder += (remoteFolder.empty() ? L"" : L"/") + n;
        RemoteEndpoint endpoint;
        std::wstring why;
        rc = RemoteEndpointOf(d, endpoint, why);
        if (rc != ERROR_SUCCESS)
            return rc;
        client = MakeRemoteClient(endpoint);
        rc = client->Connect();
        if (rc == ERROR_SUCCESS && mode == DeviceCopyTo && !remoteFolder.empty())
            rc = client->MakeFolder(remoteFolder);
    } else {
        rc = core.ResolveUnit(d, unit, folder);
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    std::shared_ptr<Store> store = NewDeviceStore(core, owner, d, STORE_FOLDER, mode);
    store->remoteCopy = client;
    store->remoteFolder = remoteFolder;
    store->folder = folder;
    phStore->hHandle = store->handle;
    return ERROR_SUCCESS;
}

// A recover or verify store: the session the caller names, read through the catalogue.
DWORD OpenCatalogueStore(CEngineCore& core, CControl* owner, Instance hSDD, const DeviceRecord& d, SdsId* pSessionId,
                         DeviceMode mode, SdsStore* phStore)
{
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(d.number);
    DeviceRecord sd;
    std::shared_ptr<CCatalogue> c;
    MediaRow m;
    SessionRow s;
    const DWORD rc = ResolveSession(core, hSDD, pSessionId, sd, c, m, s);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::shared_ptr<Store> store = NewDeviceStore(core, owner, d, STORE_CATALOGUE, mode);
    store->catalogue = catalogue;
    store->view.session = s.id;
    phStore->hHandle = store->handle;
    return ERROR_SUCCESS;
}

// The row of a new session from the caller's session information (named after the medium when
// it gives no name).
DWORD ReadNewSession(const JBR_SESSIONINFO* pSessionInfo, const SessionWriteCoding* coding, const MediumName& name,
                     SessionRow& s)
{
    std::wstring type = L"F";
    if (pSessionInfo) {
        DWORD rc = ReadField(pSessionInfo->BackupSetName, s.name);
        if (rc == ERROR_SUCCESS)
            rc = ReadField(pSessionInfo->strBkpType, type);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (type.empty())
            type = L"F";
        s.setId = pSessionInfo->setID > 0 ? pSessionInfo->setID : 0;
        s.encrypted = pSessionInfo->bEncrypted ? 1 : 0;
        if (coding)
            s.encrypted = coding->coding.method != 0 ? 1 : 0;  // what the data really is
        s.rekovo = pSessionInfo->bRekovo ? 1 : 0;
        s.rotation = pSessionInfo->iRotSch;
        s.activity = pSessionInfo->iActivity;
    }
    if (s.name.empty())
        s.name = name.name;
    s.type = type;
    return ERROR_SUCCESS;
}

// The medium's row in the catalogue, entered when the medium is new (newMedia); earlier: it
// holds sessions.
void FindOrAddMedia(CCatalogue& catalogue, const MediumName& name, const JBR_MEDIAINFO& volume, MediaRow& m,
                    bool& newMedia, bool& earlier)
{
    std::lock_guard<std::mutex> cl(catalogue.Lock());
    if (!catalogue.FindMedia(name.file, m)) {
        m.name = name.name;
        m.ext = name.ext;
        m.unit = name.unit;
        m.file = name.file;
        m.created = volume.creationTime > 0 ? volume.creationTime : Now();
        m.volId = catalogue.NewVolId(volume.volID > 0 ? volume.volID : m.created);
        m.format = volume.iMediaFormat;
        m.id = catalogue.AddMedia(m);
        newMedia = true;
    } else {
        earlier = !catalogue.ListSessions(m.id).empty();
    }
}

// An overwrite of a medium that holds sessions keeps them until the new session is complete:
// the session goes to a staging medium beside it (Replacement.h), which writeMedia and
// writeFile then name (a remote store's medium is replaced on its server).
DWORD StartReplacement(const DeviceRecord& d, const std::shared_ptr<CCatalogue>& catalogue, const MediaRow& m,
                       std::shared_ptr<PendingReplacement>& replacement, long long& writeMedia, std::wstring& writeFile)
{
    replacement = std::make_shared<PendingReplacement>();
    replacement->device = d.number;
    replacement->catalogue = catalogue;
    replacement->target = m.id;
    replacement->targetFile = m.file;
    if (IsRemoteStore(d))
        return ERROR_SUCCESS;
    {
        // An earlier replacement whose file is still to take the medium's name first.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        RecoverReplacements(*catalogue);
    }
    const DWORD rc = replacement->targetLock.Take(m.file);
    if (rc != ERROR_SUCCESS)
        return rc;
    replacement->stagingFile = StagingFileOf(m.file);
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    // Holding the medium, no other writer of a replacement of it is at work.
    if (!RecoverReplacements(*catalogue, m.id))
        return JBR_E_BUSY;  // its committed replacement could not be put in place yet
    // What a writer of an earlier replacement left is none of this one's.
    RemoveMedium(replacement->stagingFile);
    replacement->staging = catalogue->BeginReplacement(m, replacement->stagingFile);
    writeMedia = replacement->staging;
    writeFile = replacement->stagingFile;
    return ERROR_SUCCESS;
}

// Enters the new session in the catalogue and on the open medium it is written to (the store's
// medium, which this writer holds).
DWORD EnterNewSession(Store& store, CCatalogue& catalogue, DeviceMode mode, bool replacing, long long writeMedia,
                      const SessionWriteCoding* coding, SessionRow& s)
{
    DWORD rc = ERROR_SUCCESS;
    std::lock_guard<std::mutex> cl(catalogue.Lock());
    // This writer holds the medium: sessions an earlier writer left open are partial, and
    // what it appended without entering it goes.
    if (!store.remote && catalogue.HasWritingSessions(writeMedia))
        rc = store.medium.TrimTo(catalogue.TrimPoint(writeMedia));
    catalogue.MarkAbandonedSessions(writeMedia);
    if (mode == DeviceOverwrite && !replacing)
        rc = store.medium.Truncate();  // no session to keep: whatever the file holds goes
    if (rc != ERROR_SUCCESS)
        return rc;
    s.media = writeMedia;
    s.created = Now();
    s.state = SESSION_WRITING;
    catalogue.AddSession(s);
    if (coding)
        catalogue.SetSessionCoding(s.id, coding->coding);
    MediumSessionRecord r;
    r.backupTime = s.setId;
    r.created = s.created;
    r.type = s.type;
    r.flags = (s.encrypted ? 1 : 0) | (s.rekovo ? 2 : 0);
    r.name = s.name;
    if (coding)
        r.coding = coding->coding;
    rc = store.medium.AppendSession(r);
    if (rc == ERROR_SUCCESS)
        rc = store.medium.Flush();
    if (rc == ERROR_SUCCESS)
        catalogue.SetMediaTail(writeMedia, store.medium.End());
    if (rc != ERROR_SUCCESS)
        catalogue.DeleteSession(s.id);
    return rc;
}

// A write store: a new session on the medium the volume information names.
DWORD OpenWriteStore(CEngineCore& core, CControl* owner, const DeviceRecord& d, SdsId* pSessionId, DeviceMode mode,
                     JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo, SessionWriteCoding* coding,
                     SdsStore* phStore, bool holdReplacement)
{
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(d.number);
    if (!pVolumeInfo)
        return JBR_E_INVALID_ARGUMENT;
    MediumName name;
    DWORD rc = ReadMediumName(core, d, *pVolumeInfo, name);
    if (rc != ERROR_SUCCESS)
        return rc;
    SessionRow s;
    rc = ReadNewSession(pSessionInfo, coding, name, s);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::shared_ptr<Store> store = NewDeviceStore(core, owner, d, STORE_WRITE, mode);
    store->catalogue = catalogue;
    std::lock_guard<std::mutex> sl(store->lock);
    bool newMedia = false;
    MediaRow m;
    bool earlier = false;
    FindOrAddMedia(*catalogue, name, *pVolumeInfo, m, newMedia, earlier);
    std::shared_ptr<PendingReplacement> replacement;
    long long writeMedia = m.id;
    std::wstring writeFile = name.file;
    if (mode == DeviceOverwrite && earlier)
        rc = StartReplacement(d, catalogue, m, replacement, writeMedia, writeFile);
    if (rc == ERROR_SUCCESS && IsRemoteStore(d)) {
        // The medium lives on the server: a working copy of its end takes the session.
        std::wstring why;
        store->remote = std::make_shared<RemoteSession>();
        rc = PrepareRemoteMedium(d, name.file, *store->remote, why, coding ? coding->chunk : 0);
        if (rc != ERROR_SUCCESS)
            store->remote.reset();
    }
    // A medium the job starts in a folder takes the job's chunk size; one that exists keeps its
    // layout, and so does the staging medium of one it replaces. (A remote store's working copy is
    // one file.)
    LONGLONG chunk = coding && IsChunkSize(coding->chunk) ? coding->chunk : 0;
    if (replacement && replacement->targetLock.Held())
        chunk = replacement->targetLock.Bytes().Chunk();
    if (store->remote)
        chunk = 0;
    if (rc == ERROR_SUCCESS)
        rc = store->medium.OpenForWriting(writeFile, m.volId, m.created, chunk);
    // A large object goes to the disk while it is written (a remote store's working copy is sent
    // whole at the end).
    store->medium.SetFlushBehind(!store->remote);
    if (rc == ERROR_SUCCESS)
        rc = EnterNewSession(*store, *catalogue, mode, replacement != nullptr, writeMedia, coding, s);
    if (rc != ERROR_SUCCESS) {
        store->medium.Close();
        if (replacement && replacement->staging)
            AbandonReplacement(core, *replacement);
        if (newMedia) {
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            catalogue->DeleteMedia(m.id);
        }
        core.DropStore(store->handle);
        return rc;
    }
    if (replacement)
        replacement->session = s.id;
    store->replacement = replacement;
    store->holdReplacement = holdReplacement;
    store->media = writeMedia;
    store->session = s.id;
    store->setId = s.setId;
    store->view.session = s.id;
    store->lastFlush = GetTickCount();
    if (coding) {
        store->coder = std::move(coding->coder);
        store->keepSecurity = coding->keepSecurity;
    }
    *pSessionId = SessionId(d, s);
    phStore->hHandle = store->handle;
    return ERROR_SUCCESS;
}

} // namespace

} // namespace vyxeng

DWORD vyxeng::OpenDeviceStore(CControl* owner, Instance hSDD, SdsId* pDeviceId, SdsId* pSessionId, DeviceMode mode,
                              JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo, SessionWriteCoding* coding,
                              SdsStore* phStore, bool holdReplacement)
{
    if (!pDeviceId || !pSessionId || !phStore)
        return JBR_E_INVALID_ARGUMENT;
    if (mode < DeviceRecover || mode > DeviceCopyTo)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        if (IsServerlessStore(d) && !(core.IsFolderStoreDevice(d) && (mode == DeviceCopyFrom || mode == DeviceCopyTo)))
            return JBR_E_NOT_SUPPORTED;
        if (mode == DeviceCopyFrom || mode == DeviceCopyTo)
            return OpenCopyStore(core, owner, d, mode, pVolumeInfo, phStore);
        if (mode == DeviceRecover || mode == DeviceVerify)
            return OpenCatalogueStore(core, owner, hSDD, d, pSessionId, mode, phStore);
        return OpenWriteStore(core, owner, d, pSessionId, mode, pVolumeInfo, pSessionInfo, coding, phStore,
                              holdReplacement);
    });
}

DWORD CControl::JbrSdsCloseDevice(SdsStore hStore)
{
    VYXENG_CORE(core);
    return WithStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        if (!store->deviceOpen)
            return JBR_E_WRONG_MODE;
        return CloseStoreHandle(*core, store);
    });
}

DWORD CControl::JbrSdsOpenStore(Instance hSDD, _tagVariant* pSessionId, StoreMode mode, SdsStore* phStore,
                                long bkpTimeStore, long bkpBaseTimeStore)
{
    if (!pSessionId || !phStore)
        return JBR_E_INVALID_ARGUMENT;
    const int m = static_cast<int>(mode);
    if (m != StoreQuery && m != StoreBrowse && m != JBR_STORE_QUERY_SORTED)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        DWORD rc = core->ResolveDevice(hSDD, nullptr, d);
        if (rc != ERROR_SUCCESS)
            return rc;
        const IdLayout l = ReadId(*pSessionId);
        const bool zero = IsZeroId(*pSessionId);
        const bool deviceItself = !zero && core->ResolveDevice(hSDD, pSessionId, d) == ERROR_SUCCESS;
        std::shared_ptr<Store> store;
        if (m == StoreBrowse) {
            if (!zero && !deviceItself)
                return JBR_E_UNKNOWN_DEVICE;
            store = core->NewStore(this);
            store->mode = m;
            store->device = d.number;
            store->devtype = d.devtype;
            if (core->IsFolderStoreDevice(d)) {
                store->kind = STORE_FOLDER;
                store->folder = d.folder;
            } else {
                store->kind = STORE_CATALOGUE;
                store->catalogue = core->Catalogue(d.number);
                store->view.showMade = true;
            }
        } else {
            CatalogueView view;
            if (!zero && !deviceItself && IsSyntheticId(*pSessionId, JBR_ID_SESSION)) {
                // The synthetic session: the state at the time given, not before the cut-off.
                DeviceRecord sd;
                MediaRow media;
                SessionRow s;
                rc = ResolveSynthetic(*core, hSDD, pSessionId, sd, media, s);
                if (rc != ERROR_SUCCESS)
                    return rc;
                view.newest = bkpTimeStore;
                view.oldest = bkpBaseTimeStore > 0 ? bkpBaseTimeStore : 0;
            } else if (!zero && !deviceItself) {
                if (l.kind != JBR_ID_SESSION)
                    return JBR_E_UNKNOWN_SESSION;
                DeviceRecord sd;
                std::shared_ptr<CCatalogue> c;
                MediaRow media;
                SessionRow s;
                rc = ResolveSession(*core, hSDD, pSessionId, sd, c, media, s);
                if (rc != ERROR_SUCCESS)
                    return rc;
                view.session = s.id;
            } else {
                view.newest = bkpTimeStore;
                view.oldest = bkpBaseTimeStore > 0 ? bkpBaseTimeStore : 0;
            }
            store = core->NewStore(this);
            store->kind = STORE_CATALOGUE;
            store->mode = m;
            store->device = d.number;
            store->devtype = d.devtype;
            store->catalogue = core->Catalogue(d.number);
            store->view = view;
        }
        phStore->hHandle = store->handle;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsCloseStore(SdsStore hStore)
{
    VYXENG_CORE(core);
    return WithStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        if (store->deviceOpen)
            return JBR_E_WRONG_MODE;
        return CloseStoreHandle(*core, store);
    });
}

DWORD CControl::JbrSdsSyncSynthStore(SdsStore hStore, long bkpTime)
{
    (void)bkpTime;
    VYXENG_CORE(core);
    return WithStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        // The views of this engine are worked out from the catalogue at every call: nothing to bring up to date.
        return store->kind == STORE_CATALOGUE ? ERROR_SUCCESS : JBR_E_WRONG_MODE;
    });
}

// ---- Objects ---------------------------------------------------------------------------------------

namespace vyxeng {

namespace {

// The folders of a write store's caller's files found with no link on the way.
CCheckedFolders& CheckedFoldersOf(Store& store)
{
    if (!store.checkedFolders)
        store.checkedFolders = std::make_shared<CCheckedFolders>();
    return *store.checkedFolders;
}

// Whether the opens of a write store's caller's files are logged.
CCallerFileNotes& CallerNotesOf(Store& store)
{
    if (!store.callerNotes)
        store.callerNotes = std::make_shared<CCallerFileNotes>();
    return *store.callerNotes;
}

// The security descriptor of an object being stored: a file's through the handle it is read
// with, a folder's at the access path (with the caller's rights), with the folder's change time
// then (changed; 0 when not read). One that cannot be read is noted, and the object stored
// without it.
void ReadObjectSecurity(Store& store, HANDLE source, const std::wstring& folderAccess, MediumObjectRecord& r,
                        LONGLONG& changed)
{
    changed = 0;
    DWORD rc = ERROR_SUCCESS;
    if (source != INVALID_HANDLE_VALUE) {
        const DWORD e = ReadHandleSecurity(source, r.security);
        if (e != ERROR_SUCCESS)
            rc = e == ERROR_ACCESS_DENIED ? JBR_E_ACCESS_DENIED : JBR_E_IO;
    } else if (!folderAccess.empty()) {
        CCallerRights rights;
        rc = rights.Result();
        if (rc == ERROR_SUCCESS)
            rc = ReadCallerFolderSecurity(folderAccess, r.security, &CheckedFoldersOf(store), &changed);
    } else {
        return;  // no file of the caller's to read it from
    }
    if (rc != ERROR_SUCCESS) {
        r.security.clear();
        changed = 0;
        store.securityUnread.push_back(std::make_pair(r.path, rc));
    }
}

} // namespace

std::vector<std::pair<std::wstring, DWORD>> TakeUnreadSecurity(Store& store)
{
    std::lock_guard<std::mutex> sl(store.lock);
    std::vector<std::pair<std::wstring, DWORD>> taken;
    taken.swap(store.securityUnread);
    return taken;
}

} // namespace vyxeng

DWORD CControl::JbrSdsStoreObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                                  unsigned long attributes, LONGLONG* pSize, LONGLONG modifyTime, LONGLONG* pPosition)
{
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        if (store->kind != STORE_WRITE || !store->medium.IsOpen())
            return JBR_E_WRONG_MODE;
        std::wstring path, access;
        DWORD rc = ReadText(pPath, 4096, path, false);
        if (rc == ERROR_SUCCESS)
            rc = ReadText(pAcessPath, 4096, access);
        if (rc != ERROR_SUCCESS)
            return rc;
        PendingObject o;
        rc = SplitObjectPath(path, o.names);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (o.names.empty())
            return JBR_E_INVALID_ARGUMENT;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!folder && access.empty() && (!pSize || *pSize < 0))
            return JBR_E_INVALID_ARGUMENT;  // without data the caller gives the size
        // What the session holds on the way already: folders only, and the object of the same kind.
        // The folded path, "\\NAME\\NAME...", and where each level's prefix of it ends.
        std::wstring folded;
        folded.reserve(path.size() + 1);
        std::vector<size_t> ends;
        ends.reserve(o.names.size());
        for (const std::wstring& n : o.names) {
            folded += L'\\';
            folded += n;
            ends.push_back(folded.size());
        }
        FoldInPlace(folded);
        const size_t leafAt = o.names.size() < 2 ? 1 : ends[o.names.size() - 2] + 1;  // the last name's start
        const std::wstring leafKey = folded.substr(leafAt);
        const int leafKind = folder ? 2 : 1;
        // What the session holds in the object's folder (and above it). The folders of the object
        // stored last in the same folder are all known to be folders of the session: only the
        // object's own name is looked up then. Otherwise every level is, from the store's folder
        // cache (a folder is read from the catalogue once, not once per file).
        std::map<std::wstring, int>* parentKinds = nullptr;
        std::vector<std::wstring> prefixes;
        std::vector<std::map<std::wstring, int>*> levels;
        if (store->lastParentKinds && o.names.size() >= 2 && store->lastParent.size() == leafAt - 1 &&
            folded.compare(0, leafAt - 1, store->lastParent) == 0) {
            parentKinds = store->lastParentKinds;
            auto it = parentKinds->find(leafKey);
            const int kind = it == parentKinds->end() ? 0 : it->second;
            if (kind != 0 && kind != leafKind)
                return JBR_E_EXISTS;
        } else {
            if (store->sessionFolders.size() > kCachedFolders)
                ForgetSessionFolders(*store);
            for (size_t end : ends)
                prefixes.push_back(folded.substr(0, end));
            levels.assign(o.names.size(), nullptr);
            bool absent = false;  // a level the session does not hold: nothing below it either
            for (size_t i = 0; i < o.names.size(); ++i) {
                levels[i] = &SessionFolder(*store, o.names, prefixes, i, absent);
                auto it = levels[i]->find(i + 1 == o.names.size() ? leafKey : prefixes[i].substr(prefixes[i].find_last_of(L'\\') + 1));
                const int kind = it == levels[i]->end() ? 0 : it->second;
                if (i + 1 < o.names.size() && kind == 1)
                    return JBR_E_NOT_A_FOLDER;
                if (i + 1 == o.names.size() && kind != 0 && kind != leafKind)
                    return JBR_E_EXISTS;
                if (kind == 0)
                    absent = true;
            }
        }
        HANDLE source = INVALID_HANDLE_VALUE;
        if (!folder && !access.empty()) {
            // The caller's file with the caller's rights; the medium is written with the engine's.
            CCallerRights rights;
            rc = rights.Result();
            if (rc == ERROR_SUCCESS)
                rc = OpenCallerFileForReading(access, source, &CheckedFoldersOf(*store), &CallerNotesOf(*store));
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        MediumObjectRecord r;
        r.backupTime = store->setId;
        r.attributes = attributes;
        r.modifyTime = modifyTime;
        r.size = folder ? 0 : (pSize ? *pSize : 0);
        r.path = JoinObjectPath(o.names, o.names.size());
        LONGLONG changed = 0;
        if (store->keepSecurity)
            ReadObjectSecurity(*store, source, folder ? access : std::wstring(), r, changed);
        rc = store->medium.AppendObject(r, source, store->coder.get());
        if (source != INVALID_HANDLE_VALUE)
            CloseHandle(source);
        if (rc != ERROR_SUCCESS)
            return rc;
        o.attrib = attributes;
        o.mtime = modifyTime;
        o.size = r.size;
        o.position = r.position;
        o.changed = changed;
        if (parentKinds) {
            store->pendingKinds[folded] = leafKind;
            (*parentKinds)[leafKey] = leafKind;
        } else {
            for (size_t i = 0; i < o.names.size(); ++i) {
                const int kind = i + 1 < o.names.size() ? 2 : leafKind;
                store->pendingKinds[prefixes[i]] = kind;
                (*levels[i])[i + 1 == o.names.size() ? leafKey : prefixes[i].substr(prefixes[i].find_last_of(L'\\') + 1)] = kind;
            }
            // Its folders are now in the batch's kinds and in the folder cache, until either is
            // emptied (ForgetParent).
            if (o.names.size() >= 2) {
                store->lastParent = prefixes[o.names.size() - 2];
                store->lastParentKinds = levels.back();
            }
        }
        store->pending.push_back(std::move(o));
        store->pendingBytes += r.size;
        if (pSize)
            *pSize = r.size;
        if (pPosition)
            *pPosition = r.position;
        if (store->pending.size() >= kBatchObjects || store->pendingBytes >= kBatchBytes ||
            GetTickCount() - store->lastFlush >= kBatchMilliseconds)
            return FlushPending(*store, true);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsRecoverObject(SdsStore hStore, const wchar_t* pSrc, const wchar_t* pDst, unsigned long attributes,
                                    LONGLONG* pSize, LONGLONG modifyTime, LONGLONG position, LONGLONG beginTime,
                                    LONGLONG endTime)
{
    (void)beginTime;
    (void)endTime;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring target;
        DWORD rc = ReadText(pDst, 4096, target, false);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::wstring canonical;
        rc = CanonicalCallerPath(target, canonical);
        if (rc != ERROR_SUCCESS)
            return rc;
        target = canonical;
        ObjectRow row;
        MediaRow media;
        rc = FindStoredVersion(*store, pSrc, position, row, media);
        if (rc != ERROR_SUCCESS)
            return rc;
        const DWORD attrib = attributes ? attributes : row.attrib;
        const LONGLONG mtime = modifyTime > 0 ? modifyTime : row.mtime;
        if (!row.container && row.position < 0)
            return JBR_E_NO_DATA;
        // The engine's own files first, with its own rights: the medium and the journal.
        CMediumFile medium;
        if (!row.container) {
            rc = OpenMediumForReading(*core, store->device, media.file, medium, row.position, row.size + 65536);
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        const std::wstring temp = TemporaryNameOf(target);
        CTempJournal journal;  // what a killed engine leaves behind is removed at its next start
        if (!row.container && journal.Open(core->DataFolder()) == ERROR_SUCCESS)
            journal.Note(temp);
        // The caller's side with the caller's rights.
        CCallerRights rights;
        if (rights.Result() != ERROR_SUCCESS)
            return rights.Result();
        rc = CheckNoLinkOnTheWay(target);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (row.container) {
            if (CreateFolderTree(target) != ERROR_SUCCESS)
                return JBR_E_IO;
            if (pSize)
                *pSize = 0;
            return ERROR_SUCCESS;
        }
        const std::wstring parent = ParentOf(target);
        if (!parent.empty() && CreateFolderTree(parent) != ERROR_SUCCESS)
            return JBR_E_IO;
        HANDLE out = INVALID_HANDLE_VALUE;
        rc = CreateCallerFile(temp, out);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The medium is read with the engine's rights into the file the caller's rights opened.
        rights.Revert();
        MediumObjectRecord r;
        rc = medium.ReadObject(row.position, r, out);
        if (rc == ERROR_SUCCESS) {
            if (mtime > 0) {
                const FILETIME ft = ToFileTime(mtime);
                SetFileTime(out, NULL, NULL, &ft);
            }
            if (!FlushFileBuffers(out))
                rc = JBR_E_IO;
        }
        CloseHandle(out);
        const DWORD resumed = rights.Resume();
        if (rc == ERROR_SUCCESS && resumed != ERROR_SUCCESS)
            rc = resumed;
        if (rc == ERROR_SUCCESS) {
            // The file in place is replaced only by a complete copy.
            SetFileAttributesW(LongPath(target).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!MoveFileExW(LongPath(temp).c_str(), LongPath(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                rc = GetLastError() == ERROR_ACCESS_DENIED ? JBR_E_ACCESS_DENIED : JBR_E_IO;
        }
        if (rc != ERROR_SUCCESS) {
            DeleteFileW(LongPath(temp).c_str());
            return rc;
        }
        SetFileAttributesW(LongPath(target).c_str(), (attrib & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) ? attrib & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY) : FILE_ATTRIBUTE_NORMAL);
        if (pSize)
            *pSize = r.size;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsVerifyObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                                   unsigned long attributes, LONGLONG size, LONGLONG modifyTime, LONGLONG position)
{
    (void)attributes;
    (void)modifyTime;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring path, access;
        DWORD rc = ReadText(pPath, 4096, path, false);
        if (rc == ERROR_SUCCESS)
            rc = ReadText(pAcessPath, 4096, access);
        if (rc != ERROR_SUCCESS)
            return rc;
        ObjectRow row;
        MediaRow media;
        rc = FindStoredVersion(*store, pPath, position, row, media);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (row.container)
            return ERROR_SUCCESS;
        if (size >= 0 && size != row.size)
            return JBR_E_VERIFY_MISMATCH;
        HANDLE file = INVALID_HANDLE_VALUE;
        {
            CCallerRights rights;
            rc = rights.Result();
            if (rc == ERROR_SUCCESS)
                rc = OpenCallerFileForReading(access.empty() ? path : access, file);
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        CMediumFile medium;
        rc = OpenMediumForReading(*core, store->device, media.file, medium, row.position, row.size + 65536);
        if (rc == ERROR_SUCCESS)
            rc = medium.CompareObject(row.position, file, nullptr);
        CloseHandle(file);
        return rc;
    });
}

DWORD CControl::JbrSdsCopyObject(SdsStore hStore, unsigned long direction, const wchar_t* pDisplayPath,
                                 const wchar_t* pDevicePath, const wchar_t* pLocalPath, unsigned long attributes,
                                 LONGLONG* pSize, LONGLONG modifyTime)
{
    (void)pDisplayPath;
    if (direction != JBR_COPY_TO_DEVICE && direction != JBR_COPY_FROM_DEVICE)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        if (store->kind != STORE_FOLDER || !store->deviceOpen)
            return JBR_E_WRONG_MODE;
        std::wstring devicePath, local;
        DWORD rc = ReadText(pDevicePath, 4096, devicePath, false);
        if (rc == ERROR_SUCCESS)
            rc = ReadText(pLocalPath, 4096, local, false);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::wstring full;
        std::vector<std::wstring> names;
        rc = FolderPathOf(*store, devicePath, full, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::wstring canonical;
        rc = CanonicalCallerPath(local, canonical);
        if (rc != ERROR_SUCCESS)
            return rc;
        local = canonical;
        if (names.empty())
            return JBR_E_INVALID_ARGUMENT;
        {
            // The caller's side first: a link on its way refuses the copy before the device's
            // side is touched.
            CCallerRights rights;
            rc = rights.Result();
            if (rc == ERROR_SUCCESS)
                rc = CheckNoLinkOnTheWay(local);
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        if (store->remoteCopy)
            return CopyRemote(*store, core->DataFolder(), direction, names, local, attributes, modifyTime, pSize);
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (direction == JBR_COPY_TO_DEVICE) {
                if (CreateFolderTree(full) != ERROR_SUCCESS)
                    return JBR_E_IO;
            } else {
                CCallerRights rights;
                rc = rights.Result();
                if (rc == ERROR_SUCCESS)
                    rc = CheckNoLinkOnTheWay(local);
                if (rc != ERROR_SUCCESS)
                    return rc;
                if (CreateFolderTree(local) != ERROR_SUCCESS)
                    return JBR_E_IO;
            }
            if (pSize)
                *pSize = 0;
            return ERROR_SUCCESS;
        }
        LONGLONG size = 0;
        rc = direction == JBR_COPY_TO_DEVICE ? CopyFromCaller(local, full, modifyTime, &size)
                                             : CopyToCaller(full, local, modifyTime, &size);
        if (rc == ERROR_SUCCESS && pSize)
            *pSize = size;
        return rc;
    });
}

DWORD CControl::JbrSdsDeleteObject(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath)
{
    (void)pObjectId;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring path;
        std::vector<std::wstring> names;
        DWORD rc = ReadObjectPath(pObjectPath, path, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (names.empty())
            return ERROR_SUCCESS;  // no path: nothing is deleted
        if (store->kind == STORE_FOLDER) {
            if (store->deviceOpen)
                return JBR_E_DELETE_REFUSED;
            std::wstring full;
            rc = FolderPathOf(*store, path, full, names);
            if (rc == ERROR_SUCCESS)
                rc = RemoveFolderTree(full);
            if (rc == ERROR_SUCCESS)
                core->Events().Post(EVENT_MEDIA_CHANGED);
            return rc;
        }
        // Only a browse store or the store of one session deletes; a view of a point in time,
        // recover and verify stores and a session being written do not.
        if (store->kind != STORE_CATALOGUE || store->deviceOpen || (store->view.session == 0 && !store->view.showMade))
            return JBR_E_DELETE_REFUSED;
        {
            std::lock_guard<std::mutex> cl(store->catalogue->Lock());
            if (store->view.session) {
                SessionRow s;
                MediaRow m;
                if (!store->catalogue->GetSession(store->view.session, s) || !store->catalogue->GetMedia(s.media, m))
                    return JBR_E_UNKNOWN_SESSION;
                if (s.state == SESSION_WRITING) {
                    CMediumLock lock;
                    if (lock.Take(m.file) == JBR_E_BUSY)
                        return JBR_E_DELETE_REFUSED;
                }
            }
            long long node = 0;
            if (!store->catalogue->Resolve(store->view, names, node))
                return JBR_E_UNKNOWN_OBJECT;
            store->catalogue->DeleteTree(store->view, node, 0);
        }
        core->Events().Post(EVENT_MEDIA_CHANGED);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsDeleteVersion(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                    LONGLONG version)
{
    (void)pObjectId;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring path;
        std::vector<std::wstring> names;
        DWORD rc = ReadObjectPath(pObjectPath, path, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (names.empty())
            return ERROR_SUCCESS;
        if (store->kind != STORE_CATALOGUE || store->deviceOpen || (store->view.session == 0 && !store->view.showMade))
            return JBR_E_DELETE_REFUSED;
        if (version == 0)
            return JBR_E_INVALID_ARGUMENT;
        {
            std::lock_guard<std::mutex> cl(store->catalogue->Lock());
            long long node = 0;
            if (!store->catalogue->Resolve(store->view, names, node))
                return JBR_E_UNKNOWN_OBJECT;
            bool found = false;
            for (const VersionRow& v : store->catalogue->Versions(node))
                found = found || v.btime == version;
            if (!found)
                return JBR_E_UNKNOWN_OBJECT;
            store->catalogue->DeleteTree(store->view, node, version);
        }
        core->Events().Post(EVENT_MEDIA_CHANGED);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsGetObjectInfo(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath,
                                    _tagVariant* pRetObjectId, JBR_OBJECTINFO* pRetInfo)
{
    if (!pRetInfo)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring path;
        std::vector<std::wstring> names;
        DWORD rc = ReadObjectPath(pPath, path, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (store->kind == STORE_FOLDER) {
            std::wstring full;
            rc = FolderPathOf(*store, path, full, names);
            if (rc != ERROR_SUCCESS)
                return rc;
            WIN32_FILE_ATTRIBUTE_DATA a;
            if (!GetFileAttributesExW(LongPath(full).c_str(), GetFileExInfoStandard, &a))
                return JBR_E_UNKNOWN_OBJECT;
            ObjectRow row;
            row.name = names.empty() ? std::wstring() : names.back();
            row.attrib = a.dwFileAttributes;
            row.container = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            row.mtime = FromFileTime(a.ftLastWriteTime);
            row.size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
            row.versions = 1;
            FillObject(row, JoinObjectPath(names, names.empty() ? 0 : names.size() - 1), *pRetInfo);
            if (pRetObjectId)
                *pRetObjectId = EmptyObjectId();
            return ERROR_SUCCESS;
        }
        if (store->kind != STORE_CATALOGUE && store->kind != STORE_WRITE)
            return JBR_E_WRONG_MODE;
        std::lock_guard<std::mutex> cl(store->catalogue->Lock());
        long long node = 0;
        if (names.empty() && pObjectId && !IsEmptyObjectId(*pObjectId)) {
            const IdLayout l = ReadId(*pObjectId);
            if (l.kind != JBR_ID_OBJECT || l.device != store->device)
                return JBR_E_UNKNOWN_OBJECT;
            node = static_cast<long long>(l.row);
        } else if (!store->catalogue->Resolve(store->view, names, node)) {
            return JBR_E_UNKNOWN_OBJECT;
        }
        ObjectRow row;
        if (node == 0) {
            row.container = true;
            row.attrib = FILE_ATTRIBUTE_DIRECTORY;
        } else if (!store->catalogue->Shown(store->view, node, row)) {
            return JBR_E_UNKNOWN_OBJECT;
        }
        std::vector<std::wstring> parents = names;
        if (!parents.empty())
            parents.pop_back();
        FillObject(row, JoinObjectPath(parents, parents.size()), *pRetInfo);
        if (pRetObjectId)
            *pRetObjectId = ObjectId(store->device, node);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsMakeFolder(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath)
{
    (void)pObjectId;
    VYXENG_CORE(core);
    return WithLockedStore(*core, this, hStore, [&](const std::shared_ptr<Store>& store) -> DWORD {
        std::wstring path;
        std::vector<std::wstring> names;
        DWORD rc = ReadObjectPath(pPath, path, names, false);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (names.empty())
            return JBR_E_INVALID_ARGUMENT;
        for (const std::wstring& n : names)
            if (n.compare(0, 2, L"\\\\") != 0 && !IsPlainFileName(n) && !(n.size() == 2 && n[1] == L':'))
                return JBR_E_INVALID_ARGUMENT;
        if (store->kind == STORE_FOLDER) {
            std::wstring full;
            rc = FolderPathOf(*store, path, full, names);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (CreateDirectoryW(LongPath(full).c_str(), NULL))
                return ERROR_SUCCESS;
            const DWORD e = GetLastError();
            return e == ERROR_ALREADY_EXISTS ? JBR_E_EXISTS : e == ERROR_PATH_NOT_FOUND ? JBR_E_FOLDER_NOT_FOUND : JBR_E_IO;
        }
        if (store->kind != STORE_CATALOGUE || !store->view.showMade)
            return JBR_E_WRONG_MODE;
        {
            std::lock_guard<std::mutex> cl(store->catalogue->Lock());
            rc = store->catalogue->MakeFolder(names);
        }
        if (rc == ERROR_SUCCESS)
            core->Events().Post(EVENT_MEDIA_CHANGED);
        return rc;
    });
}

// ---- Engine objects released with handles still open ------------------------------------------

void CEngineCore::DropHandlesOf(CControl* owner)
{
    std::vector<std::shared_ptr<Store>> stores;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_finds.begin(); it != m_finds.end();) {
            if (it->second->owner == owner)
                it = m_finds.erase(it);
            else
                ++it;
        }
        for (const auto& s : m_stores)
            if (s.second->owner == owner)
                stores.push_back(s.second);
    }
    for (const std::shared_ptr<Store>& s : stores) {
        try {
            std::lock_guard<std::mutex> sl(s->lock);
            // A session its writer never closed keeps what was stored, marked partial.
            if (s->kind == STORE_WRITE && s->medium.IsOpen())
                FinishWriteStore(*this, *s, SESSION_PARTIAL);
            s->closed = true;
        } catch (...) {
        }
        DropStore(s->handle);
    }
}
