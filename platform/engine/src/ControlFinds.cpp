// Searches: media, sessions, stored objects, plug-in objects and versions, each through a find
// handle (allocate, First, Next until it fails, Close, release). A search that finds nothing
// (more) answers JBR_S_NO_MORE_ITEMS; First on a handle ends the search it had before.
#include "ControlHelpers.h"
#include "EngineText.h"
#include "RestoreRange.h"
#include "StoreOps.h"
#include "VMwareSource.h"

#include <algorithm>
#include <initializer_list>
#include <map>

using namespace vyxeng;

namespace {

// A listing is read in one statement up to this many objects (larger folders in pieces of it).
const size_t kPage = 16384;
// The size, in characters, that GiveVersion assumes for the device, medium and session buffers of
// the caller.
const size_t kVersionText = 260;

// Every search entry point: under Guarded, the search of the handle, locked, handed to the body;
// JBR_E_WRONG_MODE when it is a search of none of the kinds given (none given: any kind).
template <class F> DWORD WithSearch(CEngineCore& core, CControl* owner, SdsFind handle, std::initializer_list<FindKind> kinds,
                                    F body)
{
    return Guarded([&]() -> DWORD {
        // The shared pointer keeps the search alive if another call drops the handle meanwhile. It
        // is declared before the lock guard so that the mutex is unlocked before the search can be
        // destroyed.
        std::shared_ptr<Find> f;
        const DWORD rc = core.GetFind(owner, handle, f);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The lock is held for the whole body, so two calls on one handle take turns and cannot
        // both advance f->next. A catalogue's lock is taken after it, never before; keep that
        // order to avoid a deadlock.
        std::lock_guard<std::mutex> fl(f->lock);
        // The kind is read under the lock because a First on another thread may be changing it.
        if (kinds.size() != 0 && std::find(kinds.begin(), kinds.end(), f->kind) == kinds.end())
            return JBR_E_WRONG_MODE;
        return body(*f);
    });
}

// Clears lists, position and paging state and drops the store. The fields synthetic, device,
// medium and view keep their old values, so a First that depends on them has to set them itself.
void Reset(Find& f, FindKind kind)
{
    f.kind = kind;
    f.next = 0;
    f.media.clear();
    f.sessions.clear();
    f.store.reset();
    f.parent = 0;
    f.names.clear();
    f.folderPath.clear();
    f.lastKey.clear();
    f.page.clear();
    f.exhausted = false;
    f.files.clear();
    f.versions.clear();
}

// The searches of a store's objects and of an object's versions: under Guarded, the search of
// the handle (locked, its earlier search ended), the store it walks and the names of the object
// path it starts from handed to the body.
template <class F> DWORD WithStoreSearch(CEngineCore& core, CControl* owner, SdsFind hFind, SdsStore hStore,
                                         const wchar_t* objectPath, F body)
{
    return Guarded([&]() -> DWORD {
        std::shared_ptr<Find> f;
        std::shared_ptr<Store> store;
        std::wstring path;
        std::vector<std::wstring> names;
        // Both handles and the path are checked before anything is reset, so a call with a bad
        // argument leaves the handle's earlier search usable.
        DWORD rc = core.GetFind(owner, hFind, f);
        if (rc == ERROR_SUCCESS)
            rc = core.GetStore(owner, hStore, store);
        if (rc == ERROR_SUCCESS)
            rc = ReadObjectPath(objectPath, path, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::lock_guard<std::mutex> fl(f->lock);
        // The kind stays FIND_NONE until the body has found its starting point. If the body fails
        // before that, a following Next gets JBR_E_WRONG_MODE instead of walking a half-built
        // search.
        Reset(*f, FIND_NONE);
        return body(f, store, names);
    });
}

DWORD CloseSearch(CEngineCore& core, CControl* owner, SdsFind handle, FindKind kind)
{
    // FIND_NONE is accepted too, so closing twice, or closing after a First that failed, succeeds.
    // Closing through another family's member gives JBR_E_WRONG_MODE. The handle itself survives
    // and can start a new search.
    return WithSearch(core, owner, handle, {kind, FIND_NONE}, [&](Find& f) -> DWORD {
        Reset(f, FIND_NONE);
        return ERROR_SUCCESS;
    });
}

// ---- Media ---------------------------------------------------------------------------------------

DWORD NextMedia(CEngineCore& core, Find& f, Instance* phSDD, SdsId* pMediaId, JBR_MEDIAINFO* pVI)
{
    // The hits were collected by First, so media added later do not show up in this search.
    if (f.next >= f.media.size())
        return JBR_S_NO_MORE_ITEMS;
    const MediaHit& hit = f.media[f.next++];
    DeviceRecord d;
    // A hit holds only the device's number, and the record is fetched afresh for each answer. The
    // position has already moved on, so the call below looks at the next hit and ends at the
    // latest with the list.
    if (!core.GetDevice(hit.device, d))
        return NextMedia(core, f, phSDD, pMediaId, pVI);  // the device went meanwhile
    // The flag marks the instance as a device, and the remaining bits carry its number.
    phSDD->hHandle = JBR_INSTANCE_DEVICE | d.number;
    if (hit.synthetic) {
        *pMediaId = SyntheticMediaId(d);
        FillSyntheticMedia(core, d, hit.media, *pVI);
        return ERROR_SUCCESS;
    }
    *pMediaId = MediaId(d, hit.media);
    FillMedia(core, d, hit.media, *pVI);
    return ERROR_SUCCESS;
}

DWORD NextSession(Find& f, SdsId* pSessionId, JBR_SESSIONINFO* pBSI)
{
    if (f.next >= f.sessions.size())
        return JBR_S_NO_MORE_ITEMS;
    // The list is a copy taken by First, so no catalogue lock is needed here.
    const SessionRow& s = f.sessions[f.next++];
    *pSessionId = f.synthetic ? SyntheticSessionId(f.device) : SessionId(f.device, s);
    FillSession(f.medium, s, *pBSI);
    return ERROR_SUCCESS;
}

// ---- Plug-ins -------------------------------------------------------------------------------------

// The plug-ins this engine knows: in-process COM servers found by their ProgID.
struct PluginKind
{
    const wchar_t* name;    // the name of its root object
    const wchar_t* progId;
};

// The position in this table is part of the identifiers given out, so new entries belong at the
// end.
const PluginKind kPlugins[] = {
    {L"VMware", L"Zelqtek.ZelqOnlineBackup.VMwareBackupRestore"},
};

const DWORD kPluginMark = 0x4E47504CUL;  // "LPGN": the second word of a plug-in root's identifier

ULONGLONG PluginId(const PluginKind& p)
{
    // The index plus one: the first entry gives 1, which leaves 0 for a name that matches no
    // entry. The argument must be an element of kPlugins itself; for a copy the pointer
    // subtraction has no meaning.
    return static_cast<ULONGLONG>(&p - kPlugins) + 1;
}

// Installed: the ProgID names a class whose in-process server is registered.
bool IsInstalled(const PluginKind& p)
{
    wchar_t clsid[64] = L"";
    // The size is in bytes, not characters: 128 here. A class identifier in braces takes 38
    // characters and the null, so it fits; a longer value makes the call fail, which counts as not
    // installed.
    DWORD size = sizeof(clsid);
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(p.progId) + L"\\CLSID").c_str(), NULL, RRF_RT_REG_SZ, NULL, clsid,
                     &size) != ERROR_SUCCESS ||
        clsid[0] != L'{')
        return false;
    HKEY key = NULL;
    // Opening the key is the whole test: the server is neither loaded nor its file looked for, so
    // a plug-in can be listed and still fail when it is used.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32").c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The pointers lead into kPlugins, as PluginId requires, and stay valid for the life of the
// process. The registry is read again on every call, so a plug-in installed while the engine runs
// is seen by the next First.
std::vector<const PluginKind*> InstalledPlugins()
{
    std::vector<const PluginKind*> out;
    for (const PluginKind& p : kPlugins)
        if (IsInstalled(p))
            out.push_back(&p);
    return out;
}

// Objects inside a plug-in root: f.files holds them (a container is a directory), f.lastKey the
// path of the object listed.
DWORD NextPluginObject(Find& f, SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    if (f.next >= f.files.size())
        return JBR_S_NO_MORE_ITEMS;
    // The position is advanced before the identifier is built, so the last word of the first
    // object's identifier is 1, not 0.
    const WIN32_FIND_DATAW& d = f.files[f.next++];
    ZeroMemory(pOI, sizeof(*pOI));
    const bool container = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    pOI->isContainer = container ? 1 : 0;
    CopyField(pOI->name, std::wstring(d.cFileName));
    CopyField(pOI->path, f.lastKey + L"\\" + d.cFileName);
    pOI->attrib = d.dwFileAttributes;
    *pRetObjectId = MakeId(JBR_ID_OBJECT, kPluginMark, PluginId(kPlugins[0]), static_cast<DWORD>(f.next));
    return ERROR_SUCCESS;
}

DWORD NextPlugin(Find& f, SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    // A path in f.lastKey means that First went inside a root; an empty one means that f.names
    // lists the roots.
    if (!f.lastKey.empty())
        return NextPluginObject(f, pRetObjectId, pOI);
    if (f.next >= f.names.size())
        return JBR_S_NO_MORE_ITEMS;
    const std::wstring name = f.names[f.next++];
    // Only the name was stored, so the table entry is looked up again for its identifier. The last
    // word of a root's identifier is 0xFFFFFFFF, where an object inside has its position in the
    // list.
    const PluginKind* kind = nullptr;
    for (const PluginKind& p : kPlugins)
        if (name == p.name)
            kind = &p;
    ZeroMemory(pOI, sizeof(*pOI));
    pOI->isContainer = 1;
    CopyField(pOI->name, name);
    CopyField(pOI->path, name);
    pOI->attrib = FILE_ATTRIBUTE_DIRECTORY;
    *pRetObjectId = MakeId(JBR_ID_OBJECT, kPluginMark, kind ? PluginId(*kind) : 0, 0xFFFFFFFFUL);
    return ERROR_SUCCESS;
}

// ---- Objects --------------------------------------------------------------------------------------

bool NameLess(const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b)
{
    // Compares folded keys rather than the raw names.
    return FoldKey(a.cFileName) < FoldKey(b.cFileName);
}

// The next page of a catalogue listing after f.lastKey (the caller holds the catalogue's lock).
void ReadPage(Find& f, const std::wstring& folderPath)
{
    // Children continues after f.lastKey; Reset leaves that empty, so the first page starts at the
    // beginning.
    f.page = f.store->catalogue->Children(f.view, f.parent, f.lastKey, kPage);
    f.next = 0;
    // A device-wide query store (the online store's, the synthetic medium's, a device's own)
    // shows a file as the version the restore pane checked for it, which is what a restore
    // of it takes.
    HSVCPROFILE profile = NULL;
    // Skipped for browsing, for a view tied to one session and for an empty page. If the profile
    // cannot be opened, the rows stay as the catalogue gave them.
    if (f.store->mode != StoreBrowse && f.view.session == 0 && !f.page.empty() &&
        SvcAllocateProfile(SVC_FOLDER_DATA, kVersionFile, &profile) == ERROR_SUCCESS) {
        // A failed begin does not stop the work, but the matching end must then be left out, which
        // is why the result is kept.
        const bool held = SvcBeginProfileUpdate(profile) == ERROR_SUCCESS;  // one read of the file for the page
        // Containers keep their row as it is. The lookup uses the full object path, which at the
        // root is the bare name: "a.txt" there, but "docs\a.txt" inside the folder docs.
        for (ObjectRow& row : f.page)
            if (!row.container)
                ShowCheckedVersion(*f.store->catalogue, CheckedVersions(profile, folderPath.empty() ? row.name : folderPath + L"\\" + row.name), row);
        if (held)
            SvcEndProfileUpdate(profile, FALSE);
        SvcReleaseProfile(profile);
    }
    // A short page is the last one. A folder of 20000 objects gives 16384 and then 3616, which
    // ends it. A folder of exactly 16384 needs one more read, which comes back empty.
    if (f.page.size() < kPage)
        f.exhausted = true;
}

DWORD NextObject(Find& f, SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    const std::wstring& folderPath = f.folderPath;
    // Files of a plain folder were all read by First, so this branch needs neither the store nor a
    // catalogue.
    if (f.kind == FIND_FOLDER_OBJECTS) {
        if (f.next >= f.files.size())
            return JBR_S_NO_MORE_ITEMS;
        const WIN32_FIND_DATAW& d = f.files[f.next++];
        ObjectRow row;
        row.name = d.cFileName;
        row.attrib = d.dwFileAttributes;
        row.container = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        row.mtime = FromFileTime(d.ftLastWriteTime);
        // The high half is widened before the shift: high 1 and low 0 give 4294967296. Folders are
        // shown with size 0.
        row.size = row.container ? 0 : ((static_cast<LONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
        // A file in a plain folder exists once, so it counts as one version. It has no catalogue
        // row either, which is why its identifier is the empty one and it can only be reached by
        // its path.
        row.versions = 1;
        FillObject(row, folderPath, *pOI);
        *pRetObjectId = EmptyObjectId();
        return ERROR_SUCCESS;
    }
    // The page is used up. The lock is needed only for reading the next one, so a walk through a
    // large folder does not hold the catalogue between calls.
    if (f.next >= f.page.size()) {
        if (f.exhausted)
            return JBR_S_NO_MORE_ITEMS;
        if (!f.page.empty())
            f.lastKey = f.page.back().key;  // the next page begins after the last object given
        std::lock_guard<std::mutex> cl(f.store->catalogue->Lock());
        ReadPage(f, folderPath);
        if (f.page.empty())
            return JBR_S_NO_MORE_ITEMS;
    }
    const ObjectRow& row = f.page[f.next++];
    FillObject(row, folderPath, *pOI);
    *pRetObjectId = ObjectId(f.store->device, row.node);
    return ERROR_SUCCESS;
}

// ---- Versions ---------------------------------------------------------------------------------------

DWORD GiveVersion(const VersionHit& v, LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize, wchar_t* pDevice,
                  wchar_t* pMedia, wchar_t* pSession)
{
    *pTimeBkp = v.btime;
    *pTimeMod = v.mtime;
    *pTimeSize = v.size;
    CopyOut(pDevice, kVersionText, v.device);
    CopyOut(pMedia, kVersionText, v.media);
    CopyOut(pSession, kVersionText, v.session);
    return ERROR_SUCCESS;
}

} // namespace

DWORD CControl::JbrSdsAllocateFind(SdsFind* phFind)
{
    if (!phFind)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        // The handle belongs to this control object; the later calls look it up together with that
        // owner.
        phFind->hHandle = core->NewFind(this)->handle;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsReleaseFind(SdsFind hFind)
{
    VYXENG_CORE(core);
    std::shared_ptr<Find> f;
    // DropFind takes the bare number, so this lookup is what checks that the handle belongs to
    // this object. A call still running on the search keeps it alive through its own shared
    // pointer.
    const DWORD rc = core->GetFind(this, hFind, f);
    if (rc != ERROR_SUCCESS)
        return rc;
    core->DropFind(hFind.hHandle);
    return ERROR_SUCCESS;
}

DWORD CControl::JbrSdsFindMediaFirst(SdsFind hFind, int volType, Instance* phSDD, _tagVariant* pMediaId,
                                     JBR_MEDIAINFO* pVI)
{
    if (!phSDD || !pMediaId || !pVI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {}, [&](Find& f) -> DWORD {
        // Any kind of search may be on the handle, and it is ended here, even if this search then
        // finds nothing.
        Reset(f, FIND_MEDIA);
        // A mask that asks for the synthetic-restore media (never -1, which lists the real ones).
        const bool synthetic = volType != -1 && (static_cast<unsigned long>(volType) & JBR_SYNTHETIC_MASK) != 0;
        for (const DeviceRecord& d : core->Devices()) {
            // volType is a mask with one bit for each device type: 4 selects type 2, since 1
            // shifted left by 2 is 4, and -1 selects all. The range test comes first because
            // shifting a 32-bit value by 32 or more, or by a negative count, is undefined.
            const bool typed = volType == -1 ||
                               (d.devtype >= 0 && d.devtype < 32 && (static_cast<unsigned long>(volType) & (1UL << d.devtype)));
            if (!typed && !synthetic)
                continue;
            // Each catalogue is locked only while its own media are read, so no two catalogues are
            // locked at once. For a device chosen both ways, the real media come before the
            // synthetic one.
            std::shared_ptr<CCatalogue> catalogue = core->Catalogue(d.number);
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            if (typed)
                for (const MediaRow& m : catalogue->ListMedia())
                    f.media.push_back(MediaHit{d.number, m, false});
            MediaRow sm;
            SessionRow ss;
            // SyntheticRows is asked only when the mask wants it; a device for which it answers
            // false adds no such hit.
            if (synthetic && SyntheticRows(*catalogue, sm, ss))
                f.media.push_back(MediaHit{d.number, sm, true});
        }
        return NextMedia(*core, f, phSDD, pMediaId, pVI);
    });
}

DWORD CControl::JbrSdsFindMediaNext(SdsFind hFind, Instance* phSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI)
{
    if (!phSDD || !pMediaId || !pVI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {FIND_MEDIA}, [&](Find& f) -> DWORD {
        return NextMedia(*core, f, phSDD, pMediaId, pVI);
    });
}

DWORD CControl::JbrSdsFindMediaClose(SdsFind hFind)
{
    VYXENG_CORE(core);
    return CloseSearch(*core, this, hFind, FIND_MEDIA);
}

DWORD CControl::JbrSdsFindSessionFirst(SdsFind hFind, Instance hSDD, _tagVariant* pMediaId, _tagVariant* pSessionId,
                                       JBR_SESSIONINFO* pBSI, long bQueryingForSlider)
{
    (void)bQueryingForSlider;
    if (!pMediaId || !pSessionId || !pBSI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {}, [&](Find& f) -> DWORD {
        // The kind becomes FIND_SESSIONS only after the medium has been resolved; after a failure
        // the handle holds no search.
        Reset(f, FIND_NONE);
        // Reset does not clear this flag, and NextSession picks the kind of identifier by it, so a
        // value left from an earlier search would give wrong identifiers.
        f.synthetic = false;
        if (IsSyntheticId(*pMediaId, JBR_ID_MEDIA)) {
            SessionRow all;
            // A synthetic medium has exactly one session, so its search gives one answer, and the
            // following Next finds no more.
            const DWORD src = ResolveSynthetic(*core, hSDD, pMediaId, f.device, f.medium, all);
            if (src != ERROR_SUCCESS)
                return src;
            f.kind = FIND_SESSIONS;
            f.synthetic = true;
            f.sessions.push_back(all);
            return NextSession(f, pSessionId, pBSI);
        }
        std::shared_ptr<CCatalogue> catalogue;
        const DWORD rc = ResolveMedia(*core, hSDD, pMediaId, f.device, catalogue, f.medium);
        if (rc != ERROR_SUCCESS)
            return rc;
        f.kind = FIND_SESSIONS;
        {
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            // The sessions are copied under the lock and handed out without it.
            f.sessions = catalogue->ListSessions(f.medium.id);
        }
        return NextSession(f, pSessionId, pBSI);
    });
}

DWORD CControl::JbrSdsFindSessionNext(SdsFind hFind, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI,
                                      long bQueryingForSlider)
{
    (void)bQueryingForSlider;
    if (!pSessionId || !pBSI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {FIND_SESSIONS}, [&](Find& f) -> DWORD {
        return NextSession(f, pSessionId, pBSI);
    });
}

DWORD CControl::JbrSdsFindSessionClose(SdsFind hFind)
{
    VYXENG_CORE(core);
    return CloseSearch(*core, this, hFind, FIND_SESSIONS);
}

DWORD CControl::JbrSdsFindObjectFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                      _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    if (!pRetObjectId || !pOI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    // The identifier given may be the buffer the answer goes to: read it first.
    const SdsId given = pObjectId ? *pObjectId : EmptyObjectId();
    return WithStoreSearch(*core, this, hFind, hStore, pObjectPath,
                           [&](const std::shared_ptr<Find>& f, const std::shared_ptr<Store>& store,
                               const std::vector<std::wstring>& names) -> DWORD {
        // A store that is a plain folder is searched by path alone; the identifier given is not
        // looked at.
        if (store->kind == STORE_FOLDER) {
            if (store->remoteCopy)
                return JBR_E_NOT_SUPPORTED;  // its files are on the server, not in a folder here
            std::wstring folder = store->folder;
            for (const std::wstring& n : names) {
                // Each name is checked by itself before it is joined, so the path grows by one
                // level per name.
                if (!IsPlainFileName(n))
                    return JBR_E_INVALID_ARGUMENT;
                folder += L"\\" + n;
            }
            const DWORD a = GetFileAttributesW(LongPath(folder).c_str());
            if (a == INVALID_FILE_ATTRIBUTES)
                return JBR_E_UNKNOWN_OBJECT;
            // The start must be a folder; naming a file is an error, not an empty listing.
            if (!(a & FILE_ATTRIBUTE_DIRECTORY))
                return JBR_E_NOT_A_FOLDER;
            f->kind = FIND_FOLDER_OBJECTS;
            f->names = names;
            f->folderPath = JoinObjectPath(names, names.size());
            WIN32_FIND_DATAW data;
            HANDLE h = FindFirstFileW(LongPath(folder + L"\\*").c_str(), &data);
            // A folder that cannot be listed leaves the list empty, so the caller gets
            // JBR_S_NO_MORE_ITEMS rather than an error.
            if (h != INVALID_HANDLE_VALUE) {
                do {
                    // Leaves out the two entries for the folder itself and its parent, and every
                    // name that contains ".~vyxtmp".
                    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0 &&
                        wcsstr(data.cFileName, L".~vyxtmp") == nullptr)
                        f->files.push_back(data);
                } while (FindNextFileW(h, &data));
                FindClose(h);
            }
            // The order in which Windows returns entries depends on the file system, so they are
            // sorted before the first is given.
            std::sort(f->files.begin(), f->files.end(), NameLess);
            return NextObject(*f, pRetObjectId, pOI);
        }
        // A query store on the online store lists what the restore range says, while one is on.
        CatalogueView view = store->view;
        if (store->mode != StoreBrowse && store->devtype == JBR_DEVTYPE_ONLINE) {
            CatalogueView ranged;
            std::wstring what;
            if (ReadRestoreRange(ranged, what) == RANGE_ON)
                view = ranged;
        }
        long long node = 0;
        // The folder and its first page under one lock and in one read of the catalogue.
        std::lock_guard<std::mutex> cl(store->catalogue->Lock());
        // Ends before the lock guard, because locals are destroyed in reverse order, so the read
        // lies wholly within the lock.
        CSqlRead read(store->catalogue->Db());
        {
            // The identifier counts only when the path is empty; with both given, the path
            // decides.
            if (names.empty() && !IsEmptyObjectId(given)) {
                const IdLayout l = ReadId(given);
                // The row number has a meaning only in the catalogue it came from, so an
                // identifier of another device is refused even if the same number exists here.
                if (l.kind != JBR_ID_OBJECT || l.device != store->device)
                    return JBR_E_UNKNOWN_OBJECT;
                node = static_cast<long long>(l.row);
                ObjectRow row;
                if (!store->catalogue->Shown(view, node, row))
                    return JBR_E_UNKNOWN_OBJECT;
                if (!row.container)
                    return JBR_E_NOT_A_FOLDER;
            } else {
                ObjectRow row;
                if (!store->catalogue->Resolve(view, names, node, &row))
                    return JBR_E_UNKNOWN_OBJECT;
                // Node 0 is the root of the store, which is a valid start without being tested as
                // a container.
                if (node != 0 && !row.container)
                    return JBR_E_NOT_A_FOLDER;
            }
        }
        f->kind = FIND_OBJECTS;
        // The view is kept with the search, so later pages use the restore range found now, even
        // if the range is changed between two calls.
        f->view = view;
        f->store = store;
        f->parent = node;
        f->names = names;
        f->folderPath = JoinObjectPath(names, names.size());
        // NextObject would take the catalogue's lock to read a page, and that lock is already held
        // here, so the first page is read directly. NextObject then finds either a row to give or,
        // for an empty page, the exhausted flag, and returns before it reaches the lock.
        ReadPage(*f, f->folderPath);
        return NextObject(*f, pRetObjectId, pOI);
    });
}

DWORD CControl::JbrSdsFindObjectNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    if (!pRetObjectId || !pOI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {FIND_OBJECTS, FIND_FOLDER_OBJECTS}, [&](Find& f) -> DWORD {
        // The kind is tested first because a folder search has no store pointer to follow. A
        // folder search therefore goes on after its store was closed, from the list it already
        // has.
        if (f.kind == FIND_OBJECTS && f.store->closed)
            return JBR_E_INVALID_HANDLE;  // its store was closed meanwhile
        return NextObject(f, pRetObjectId, pOI);
    });
}

DWORD CControl::JbrSdsFindObjectClose(SdsFind hFind)
{
    VYXENG_CORE(core);
    // Objects can be searched in two kinds, one more than CloseSearch accepts, so the same steps
    // are done here with three kinds allowed.
    return WithSearch(*core, this, hFind, {FIND_OBJECTS, FIND_FOLDER_OBJECTS, FIND_NONE}, [&](Find& f) -> DWORD {
        Reset(f, FIND_NONE);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsFindPluginFirst(SdsFind hFind, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                      _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    if (!pRetObjectId || !pOI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {}, [&](Find& f) -> DWORD {
        std::wstring path;
        std::vector<std::wstring> names;
        // The path is read before the reset, so a malformed one leaves the handle's earlier search
        // in place.
        const DWORD rc = ReadObjectPath(pObjectPath, path, names);
        if (rc != ERROR_SUCCESS)
            return rc;
        Reset(f, FIND_PLUGINS);
        const std::vector<const PluginKind*> installed = InstalledPlugins();
        // A null identifier and the empty one mean the same: no root was chosen by identifier.
        const bool rootId = !pObjectId || IsEmptyObjectId(*pObjectId);
        if (names.empty() && rootId) {
            // The roots: one container per plug-in installed on this machine.
            for (const PluginKind* p : installed)
                f.names.push_back(p->name);
            return NextPlugin(f, pRetObjectId, pOI);
        }
        // Inside a root: the plug-in's own objects. The VMware root holds the servers the
        // application keeps, each server the machines its plug-in lists.
        const PluginKind* root = nullptr;
        // A root is found by the first name of the path or by the number that PluginId gave it.
        // Only installed plug-ins are compared, so the identifier of one removed since is an
        // unknown object.
        for (const PluginKind* p : installed)
            if ((!names.empty() && SameText(names[0], p->name)) || (!rootId && PluginId(*p) == ReadId(*pObjectId).row))
                root = p;
        if (!root)
            return JBR_E_UNKNOWN_OBJECT;
        // A root chosen by identifier alone gets its name as the path, so the code below can go by
        // the number of names only.
        if (names.empty())
            names.push_back(root->name);
        // Setting this path is what makes NextPlugin take its answers from f.files from now on.
        f.lastKey = JoinObjectPath(names, names.size());
        auto add = [&](const std::wstring& name, bool container) {
            WIN32_FIND_DATAW d;
            ZeroMemory(&d, sizeof(d));
            // Copies at most MAX_PATH characters, the null included, so a longer name is cut to
            // 259.
            lstrcpynW(d.cFileName, name.c_str(), MAX_PATH);
            d.dwFileAttributes = container ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            f.files.push_back(d);
        };
        // One name is the root and lists servers; two are a root and a server and list its
        // machines. A deeper path adds nothing, so the answer is JBR_S_NO_MORE_ITEMS.
        if (names.size() == 1) {
            for (const VMwareServer& server : ReadVMwareServers())
                add(server.name, true);
        } else if (names.size() == 2) {
            VMwareServer server;
            if (!FindVMwareServer(names[1], server))
                return JBR_E_UNKNOWN_OBJECT;
            std::vector<std::wstring> machines;
            std::wstring error;
            // The reason goes to the log because the caller gets only the code for no connection,
            // which keeps a failure apart from a server without machines.
            if (!VMwareListMachines(server, machines, error)) {
                SvcLogMessage(8, "%s", ToUtf8(L"The machines of the VMware server " + server.name +
                                              L" cannot be listed: " + error).c_str());
                return JBR_E_NO_CONNECTION;
            }
            for (const std::wstring& m : machines)
                add(m, false);
        }
        return NextPluginObject(f, pRetObjectId, pOI);
    });
}

DWORD CControl::JbrSdsFindPluginNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    if (!pRetObjectId || !pOI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {FIND_PLUGINS}, [&](Find& f) -> DWORD {
        return NextPlugin(f, pRetObjectId, pOI);
    });
}

DWORD CControl::JbrSdsFindPluginClose(SdsFind hFind)
{
    VYXENG_CORE(core);
    return CloseSearch(*core, this, hFind, FIND_PLUGINS);
}

DWORD CControl::JbrSdsFindVersionFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId,
                                       const wchar_t* pObjectPath, LONGLONG* pTimeBkp, LONGLONG* pTimeMod,
                                       LONGLONG* pTimeSize, wchar_t* pDevice, wchar_t* pMedia, wchar_t* pSession,
                                       long bLocalApfAvailable)
{
    (void)bLocalApfAvailable;
    if (!pTimeBkp || !pTimeMod || !pTimeSize)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    // Copied before the search begins, as in JbrSdsFindObjectFirst.
    const SdsId given = pObjectId ? *pObjectId : EmptyObjectId();
    return WithStoreSearch(*core, this, hFind, hStore, pObjectPath,
                           [&](const std::shared_ptr<Find>& f, const std::shared_ptr<Store>& store,
                               const std::vector<std::wstring>& names) -> DWORD {
        DeviceRecord d;
        // Every answer carries the device's name, so a store whose device is gone cannot be
        // answered.
        if (!core->GetDevice(store->device, d))
            return JBR_E_UNKNOWN_DEVICE;
        VersionHit first;
        bool haveFirst = false;
        if (store->kind == STORE_FOLDER) {
            if (store->remoteCopy)
                return JBR_E_NOT_SUPPORTED;  // its files are on the server, not in a folder here
            std::wstring full = store->folder;
            for (const std::wstring& n : names) {
                if (!IsPlainFileName(n))
                    return JBR_E_INVALID_ARGUMENT;
                full += L"\\" + n;
            }
            WIN32_FILE_ATTRIBUTE_DATA a;
            // The store's folder itself has no version, so an empty path is an unknown object
            // here, while in a catalogue store it stands for the whole store.
            if (names.empty() || !GetFileAttributesExW(LongPath(full).c_str(), GetFileExInfoStandard, &a))
                return JBR_E_UNKNOWN_OBJECT;
            first.mtime = FromFileTime(a.ftLastWriteTime);
            // A plain folder records no backup time, so the time of the last change stands in for
            // it.
            first.btime = first.mtime;
            first.size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
            first.device = d.name;
            haveFirst = true;
        } else {
            // The local pointer is declared before the guard, so the catalogue outlives the lock
            // taken on it.
            std::shared_ptr<CCatalogue> c = store->catalogue;
            std::lock_guard<std::mutex> cl(c->Lock());
            long long node = 0;
            if (names.empty() && !IsEmptyObjectId(given)) {
                const IdLayout l = ReadId(given);
                if (l.kind != JBR_ID_OBJECT || l.device != store->device)
                    return JBR_E_UNKNOWN_OBJECT;
                node = static_cast<long long>(l.row);
            } else if (!c->Resolve(store->view, names, node)) {
                return JBR_E_UNKNOWN_OBJECT;
            }
            // Media by identifier, so that each version's session can be matched with the name of
            // its medium without another query.
            std::map<long long, MediaRow> media;
            for (const MediaRow& m : c->ListMedia())
                media[m.id] = m;
            if (node == 0) {
                // The versions of a whole store: its sessions, by backup time.
                std::vector<std::pair<SessionRow, MediaRow>> all;
                for (const auto& m : media)
                    for (const SessionRow& s : c->ListSessions(m.first))
                        all.push_back(std::make_pair(s, m.second));
                std::sort(all.begin(), all.end(), [](const std::pair<SessionRow, MediaRow>& a,
                                                     const std::pair<SessionRow, MediaRow>& b) {
                    // Sessions with the same set identifier are put in order of their own
                    // identifier, which keeps the order the same from call to call.
                    return a.first.setId < b.first.setId || (a.first.setId == b.first.setId && a.first.id < b.first.id);
                });
                for (const auto& p : all) {
                    VersionHit v{p.first.setId, p.first.created, p.first.bytes, d.name, p.second.name, p.first.name};
                    f->versions.push_back(v);
                    // A view of one session matches that session alone; otherwise the set
                    // identifier must lie between oldest and newest, both included. The last match
                    // wins: with sets 10, 20 and 30 and a view from 10 to 20, the first answer is
                    // 20.
                    const bool inView = store->view.session ? p.first.id == store->view.session
                                                            : (p.first.setId <= store->view.newest && p.first.setId >= store->view.oldest);
                    if (inView) {
                        first = v;
                        haveFirst = true;
                    }
                }
            } else {
                ObjectRow shown;
                const bool visible = c->Shown(store->view, node, shown);
                // A folder's versions are the sessions that hold it, also those that hold only what is in it.
                for (const VersionRow& r : c->Versions(node, visible && shown.container)) {
                    SessionRow s;
                    // A version whose session can no longer be read is left out rather than shown
                    // without its medium.
                    if (!c->GetSession(r.session, s))
                        continue;
                    const MediaRow& m = media[s.media];
                    VersionHit v{r.btime, r.mtime, r.size, d.name, m.name, s.name};
                    f->versions.push_back(v);
                    // The version shown is recognised by its session, and it stays in the list as
                    // well, so Next gives it a second time in its place by age.
                    if (visible && r.session == shown.session) {
                        first = v;
                        haveFirst = true;
                    }
                }
            }
            // When the view shows none of the versions, the last in the list, the newest, is
            // answered instead.
            if (!haveFirst && !f->versions.empty()) {
                first = f->versions.back();
                haveFirst = true;
            }
        }
        // Set before the test for no answer: an object without versions leaves a valid, empty
        // search, so Next also gives JBR_S_NO_MORE_ITEMS.
        f->kind = FIND_VERSIONS;
        if (!haveFirst)
            return JBR_S_NO_MORE_ITEMS;
        // The first answer is the version the store shows; the next ones are every version, oldest first.
        if (store->kind == STORE_FOLDER)
            f->versions.clear();
        return GiveVersion(first, pTimeBkp, pTimeMod, pTimeSize, pDevice, pMedia, pSession);
    });
}

DWORD CControl::JbrSdsFindVersionNext(SdsFind hFind, LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize,
                                      wchar_t* pDevice, wchar_t* pMedia, wchar_t* pSession)
{
    if (!pTimeBkp || !pTimeMod || !pTimeSize)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return WithSearch(*core, this, hFind, {FIND_VERSIONS}, [&](Find& f) -> DWORD {
        // The position is still 0 after First, which answered without moving it, so the first Next
        // begins with the oldest version. For a plain folder the list is empty and Next ends at
        // once.
        if (f.next >= f.versions.size())
            return JBR_S_NO_MORE_ITEMS;
        return GiveVersion(f.versions[f.next++], pTimeBkp, pTimeMod, pTimeSize, pDevice, pMedia, pSession);
    });
}

DWORD CControl::JbrSdsFindVersionClose(SdsFind hFind)
{
    VYXENG_CORE(core);
    return CloseSearch(*core, this, hFind, FIND_VERSIONS);
}
