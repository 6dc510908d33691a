// Backup jobs: the selection's files and folders stored as a new session on the job's medium.
//
// The session is written through the engine's own store (JbrSdsOpenDevice, JbrSdsStoreObject):
// it is marked complete only when the store is closed after every object; a job that is stopped
// or fails leaves it partial, and a job that never gets to close it (the engine ended) leaves it
// "being written", which the catalogue turns into partial when it is opened again. So no
// interrupted backup leaves a session that looks whole.
#include "FreeSpace.h"
#include "Jobs.h"
#include "SelectionWalk.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../MediumOps.h"
#include "../Replacement.h"
#include "../StoreOps.h"
#include "../VMwareSource.h"
#include "../remote/RemoteMedium.h"

#include "CJobScript.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <unordered_set>
#include <time.h>

namespace vyxeng {

namespace {

struct Reference
{
    bool found = false;
    CatalogueView view;
    std::wstring description;
};

// The stored state an incremental or differential backup is measured against: for an
// incremental the newest versions of every complete session up to the last one, for a
// differential the last complete full session.
Reference FindReference(CJobContext& job, DWORD device, int backupType)
{
    Reference r;
    std::shared_ptr<CCatalogue> catalogue = job.Core().Catalogue(device);
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    SessionRow last, lastFull;
    for (const MediaRow& m : catalogue->ListMedia())
        for (const SessionRow& s : catalogue->ListSessions(m.id)) {
            if (s.state != SESSION_COMPLETE)
                continue;
            if (s.setId >= last.setId)
                last = s;
            if (s.type == L"F" && s.setId >= lastFull.setId)
                lastFull = s;
        }
    if (backupType == Differential && lastFull.id) {
        r.found = true;
        r.view.session = lastFull.id;
        r.description = lastFull.name;
    } else if (backupType == Incremental && last.id) {
        r.found = true;
        r.view.session = 0;
        r.view.newest = last.setId;
        r.view.oldest = 0;
        r.description = last.name;
    }
    return r;
}

// What became of the job's chunk size: a medium the session starts is kept in chunks of the size
// asked for (a remote store's always in chunks, 4 MB when none is asked); one that exists keeps
// its layout (MediumBytes.h).
void LogMediumChunks(CJobContext& job, SdsStore store, bool remote)
{
    const int asked = job.Script().ChunkSize;
    std::shared_ptr<Store> opened;
    if (job.Core().GetStore(job.Control(), store, opened) != ERROR_SUCCESS || (remote && !opened->remote))
        return;
    const LONGLONG chunk = remote ? opened->remote->chunk : opened->medium.Chunk();
    if (chunk == 0 && asked == 0)
        return;  // one file, as asked
    std::wstring line = chunk == 0 ? std::wstring(L"The medium is one file")
                                   : std::wstring(remote ? L"The medium is kept on the server in chunks of "
                                                         : L"The medium is kept in chunks of ") +
                                         std::to_wstring(chunk >> 20) + L" MB";
    if (asked != 0 && !IsChunkSize(asked))
        line += L" (the chunk size of " + std::to_wstring(asked) + L" bytes is none of 1, 2 or 4 MB)";
    else if (asked != 0 && asked != chunk)
        line += chunk == 0 ? L" (it was started without chunks: the chunk size asked for applies to a medium the job starts)"
                           : L" (it has them already: the chunk size asked for applies to a medium the job starts)";
    job.Info(line);
}

// The weekly model of the start-up wizard's jobs: the run on the model's weekday (0 Sunday to 6
// Saturday, local time), and any run while the device holds no complete full session, is full;
// the other runs are incremental.
int ModelBackupType(CJobContext& job, DWORD device, int weeklyDay)
{
    const __time64_t now = _time64(NULL);
    struct tm local = {};
    if (_localtime64_s(&local, &now) == 0 && local.tm_wday == weeklyDay)
        return Full;
    return FindReference(job, device, Differential).found ? Incremental : Full;
}

// Looks the walked objects up in the reference. Below the folder a selection starts in, the
// reference is read once, whole (one statement for the walk, not a listing per folder or a query
// per file), and each object is then found by its path below that folder: the folders the
// selection's marks start in are read on a thread of their own while the selection is walked,
// any other on the first object of it. Objects of no such folder (a plug-in's) are looked up
// folder by folder.
class CStoredLookup
{
public:
    CStoredLookup(std::shared_ptr<CCatalogue> catalogue, const CatalogueView& view) : m_catalogue(catalogue), m_view(view)
    {
    }
    ~CStoredLookup()
    {
        if (m_ahead.joinable())
            m_ahead.join();
    }
    CStoredLookup(const CStoredLookup&) = delete;
    CStoredLookup& operator=(const CStoredLookup&) = delete;

    // Starts reading what the reference holds below the folders (the walk's start folders).
    void ReadAhead(const std::vector<std::wstring>& folders)
    {
        if (folders.empty())
            return;
        try {
            m_ahead = std::thread([this, folders]() {
                try {
                    for (const std::wstring& folder : folders) {
                        const std::wstring key = FoldKey(folder);
                        if (m_read.find(key) == m_read.end())
                            Load(folder, m_read[key]);
                    }
                } catch (...) {
                    m_aheadFailure = std::current_exception();
                }
            });
        } catch (...) {
            // read on the first object of each folder then
        }
    }

    // What the reference holds of an object.
    struct Stored
    {
        bool container;
        LONGLONG size, mtime;
        DWORD attrib;
        bool record;       // a record of its own (not only the way to another object)
        LONGLONG changed;  // a folder's change time when its record was made (0: not known)
    };

    // False when the reference holds no object of the item's path; else what it holds of it.
    bool Find(const WalkItem& item, Stored& stored)
    {
        Settle();
        if (item.rootLength == 0 || item.rootLength >= item.path.size())
            return FindInFolder(item.path, stored);
        Below& below = BelowRoot(item.path, item.rootLength);
        // The item's folder (the node found for the folder of the item before, mostly), then its name.
        const size_t from = std::min(item.RelativeFrom(), item.path.size());
        const size_t slash = item.path.find_last_of(L'\\');
        const size_t named = slash == std::wstring::npos || slash < from ? from : slash + 1;
        long long folder = below.root;
        if (named > from) {
            if (&below != m_folderOf || named - from != m_folder.size() + 1 ||
                item.path.compare(from, m_folder.size(), m_folder) != 0) {
                m_folder.assign(item.path, from, named - from - 1);
                m_folderOf = &below;
                m_folderNode = below.NodeOfPath(m_folder, m_key);
            }
            folder = m_folderNode;
            if (folder < 0)
                return false;
        }
        m_key.assign(item.path, named, std::wstring::npos);
        FoldInPlace(m_key);
        const StoredTree::Row* row = below.Child(folder, m_key.data(), m_key.size());
        if (!row || !row->shown)
            return false;
        stored = {row->container, row->size, row->mtime, row->attrib, row->stored, row->changed};
        return true;
    }

private:
    // What the reference holds below a folder, found by each object's parent and folded name.
    struct Below
    {
        long long root = 0;  // the folder's node
        StoredTree tree;
        std::vector<size_t> slots;  // row index + 1 by hash of (parent, key), 0 empty

        static size_t Hash(long long parent, const wchar_t* key, size_t length)
        {
            unsigned long long h = static_cast<unsigned long long>(parent) * 0x9E3779B97F4A7C15ull;
            for (size_t i = 0; i < length; ++i)
                h = (h ^ static_cast<unsigned long long>(key[i])) * 0x100000001B3ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }

        void Index()
        {
            size_t size = 16;
            while (size < tree.rows.size() * 2)
                size <<= 1;
            slots.assign(size, 0);
            for (size_t i = 0; i < tree.rows.size(); ++i) {
                const StoredTree::Row& r = tree.rows[i];
                size_t at = Hash(r.parent, tree.keys.data() + r.key, r.keyLength) & (size - 1);
                while (slots[at])
                    at = (at + 1) & (size - 1);
                slots[at] = i + 1;
            }
        }

        // The row of a folded name in a folder's node; null when there is none.
        const StoredTree::Row* Child(long long parent, const wchar_t* key, size_t length) const
        {
            if (slots.empty())
                return nullptr;
            const size_t mask = slots.size() - 1;
            for (size_t at = Hash(parent, key, length) & mask; slots[at]; at = (at + 1) & mask) {
                const StoredTree::Row& r = tree.rows[slots[at] - 1];
                if (r.parent == parent && r.keyLength == length && tree.keys.compare(r.key, length, key, length) == 0)
                    return &r;
            }
            return nullptr;
        }

        // The node of a path below the folder ("a\b", as the file system gave the names); -1 when
        // the reference has none. (key: a buffer of the caller's.)
        long long NodeOfPath(const std::wstring& path, std::wstring& key) const
        {
            long long node = root;
            for (size_t at = 0; at <= path.size();) {
                size_t end = path.find(L'\\', at);
                if (end == std::wstring::npos)
                    end = path.size();
                key.assign(path, at, end - at);
                FoldInPlace(key);
                const StoredTree::Row* r = Child(node, key.data(), key.size());
                if (!r)
                    return -1;
                node = r->node;
                at = end + 1;
            }
            return node;
        }
    };

    // The folders read ahead join the others once the reading is over (a failure of the catalogue
    // there is the lookup's).
    void Settle()
    {
        if (!m_ahead.joinable())
            return;
        m_ahead.join();
        for (auto& r : m_read)
            if (m_roots.find(r.first) == m_roots.end())
                m_roots[r.first] = std::move(r.second);
        m_read.clear();
        if (m_aheadFailure) {
            std::exception_ptr failure = m_aheadFailure;
            m_aheadFailure = nullptr;
            std::rethrow_exception(failure);
        }
    }

    // Of the folder that is the first rootLength characters of the path.
    Below& BelowRoot(const std::wstring& path, size_t rootLength)
    {
        if (m_last && m_lastRoot.size() == rootLength && path.compare(0, rootLength, m_lastRoot) == 0)
            return *m_last;
        const std::wstring root = path.substr(0, rootLength);
        const std::wstring key = FoldKey(root);
        auto it = m_roots.find(key);
        if (it == m_roots.end()) {
            it = m_roots.insert(std::make_pair(key, Below())).first;
            Load(root, it->second);
        }
        m_lastRoot = root;
        m_last = &it->second;
        return it->second;
    }

    void Load(const std::wstring& root, Below& below)
    {
        std::vector<std::wstring> names;
        if (SplitObjectPath(root, names) != ERROR_SUCCESS)
            return;
        {
            std::lock_guard<std::mutex> cl(m_catalogue->Lock());
            if (!m_catalogue->Resolve(m_view, names, below.root))
                return;
            m_catalogue->StoredBelow(m_view, below.root, below.tree);
        }
        below.Index();
    }

    bool FindInFolder(const std::wstring& path, Stored& stored)
    {
        std::vector<std::wstring> names;
        if (SplitObjectPath(path, names) != ERROR_SUCCESS || names.empty())
            return false;
        const std::wstring name = FoldKey(names.back());
        names.pop_back();
        const std::wstring folder = FoldKey(JoinObjectPath(names, names.size()));
        auto it = m_folders.find(folder);
        if (it == m_folders.end()) {
            std::map<std::wstring, ObjectRow> children;
            std::lock_guard<std::mutex> cl(m_catalogue->Lock());
            long long node = 0;
            if (m_catalogue->Resolve(m_view, names, node)) {
                for (const ObjectRow& c : m_catalogue->Children(m_view, node, std::wstring(), 1000000))
                    children[FoldKey(c.name)] = c;
            }
            if (m_folders.size() > 256)
                m_folders.clear();  // folders are walked one after another: keep the recent ones
            it = m_folders.insert(std::make_pair(folder, children)).first;
        }
        auto f = it->second.find(name);
        if (f == it->second.end())
            return false;
        // (A folder's record is not told apart here from the way to another object.)
        stored = {f->second.container, f->second.size, f->second.mtime, f->second.attrib, false, 0};
        return true;
    }

    std::shared_ptr<CCatalogue> m_catalogue;
    CatalogueView m_view;
    std::wstring m_key;
    std::map<std::wstring, Below> m_roots;
    std::wstring m_lastRoot;
    Below* m_last = nullptr;
    std::wstring m_folder;           // the folder of the item found last, below its root
    const Below* m_folderOf = nullptr;
    long long m_folderNode = -1;
    std::map<std::wstring, std::map<std::wstring, ObjectRow>> m_folders;
    std::map<std::wstring, Below> m_read;  // read ahead (by the thread until it is joined)
    std::exception_ptr m_aheadFailure;
    std::thread m_ahead;
};

bool SourceReadable(const std::wstring& path, DWORD& error)
{
    HANDLE f = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    CloseHandle(f);
    return true;
}

std::wstring ReadFailureText(DWORD error)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"the file is in use by another program";
    case ERROR_ACCESS_DENIED:
        return L"access is denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return L"the file is gone";
    default:
        return L"Windows error " + std::to_wstring(error);
    }
}

// The machines of the VMware paths exported through the plug-in into work folders of their own,
// their files added to the items under "VMware\<server>\<machine>". A server or machine that cannot
// be reached is a warning of the job; the work folders go with the object.
class CVMwareExports
{
public:
    ~CVMwareExports()
    {
        for (const std::wstring& f : m_folders)
            RemoveVMwareWorkFolder(f);
    }

    void Export(CJobContext& job, const std::wstring& path, std::vector<WalkItem>& items)
    {
        std::vector<std::wstring> names;
        if (!SplitVMwarePath(path, names))
            return;
        std::vector<VMwareServer> servers = ReadVMwareServers();
        if (names.size() >= 2) {
            VMwareServer one;
            if (!FindVMwareServer(names[1], one)) {
                job.Warning(L"Not backed up: the VMware server " + names[1] + L" is not in the list of servers");
                return;
            }
            servers.clear();
            servers.push_back(one);
        }
        for (const VMwareServer& server : servers) {
            std::vector<std::wstring> machines;
            std::wstring error;
            if (names.size() >= 3) {
                machines.push_back(names[2]);
            } else if (!VMwareListMachines(server, machines, error)) {
                job.Warning(L"Not backed up: the machines of the VMware server " + server.name + L" cannot be listed: " + error);
                continue;
            }
            for (const std::wstring& machine : machines) {
                if (job.StopRequested())
                    return;
                job.Info(L"Exporting the virtual machine " + machine + L" of the VMware server " + server.name);
                const std::wstring folder = NewVMwareWorkFolder(error);
                if (folder.empty()) {
                    job.Warning(L"Not backed up: the virtual machine " + machine + L" (" + error + L")");
                    continue;
                }
                m_folders.push_back(folder);
                if (!VMwareExport(server, machine, folder, error)) {
                    job.Warning(L"Not backed up: the virtual machine " + machine + L" of the VMware server " + server.name +
                                L": " + error);
                    continue;
                }
                const std::wstring stored = std::wstring(kVMwareRoot) + L"\\" + server.name + L"\\" + machine;
                WIN32_FIND_DATAW d;
                HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
                if (h == INVALID_HANDLE_VALUE)
                    continue;
                do {
                    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        continue;
                    WalkItem item;
                    item.path = stored + L"\\" + d.cFileName;
                    item.source = folder + L"\\" + d.cFileName;
                    item.attributes = d.dwFileAttributes;
                    item.size = static_cast<LONGLONG>((static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
                    item.modified = FromFileTime(d.ftLastWriteTime);
                    item.rootLength = 0;
                    items.push_back(item);
                } while (FindNextFileW(h, &d));
                FindClose(h);
            }
        }
    }

private:
    std::vector<std::wstring> m_folders;
};

// Whether the device's catalogue holds sessions on the medium file.
bool MediumHasSessions(CJobContext& job, DWORD device, const std::wstring& file)
{
    std::shared_ptr<CCatalogue> catalogue = job.Core().Catalogue(device);
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    MediaRow m;
    return catalogue->FindMedia(file, m) && !catalogue->ListSessions(m.id).empty();
}

// The bytes free to this account on the drive of a folder (-1 when Windows does not say).
LONGLONG FreeBytesAt(const std::wstring& folder)
{
    std::wstring root = folder;
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free))
        return -1;
    return static_cast<LONGLONG>(available.QuadPart);
}

std::wstring MegabytesText(LONGLONG bytes)
{
    return std::to_wstring((bytes + (1 << 20) - 1) >> 20) + L" MB";
}

// The job's device and the medium the new session goes to.
struct BackupTarget
{
    JBR_DEVICE device;
    DWORD number = 0;
    DeviceRecord record;
    std::unique_ptr<JBR_MEDIAINFO> media;
    std::wstring mediaName;
    MediumName medium;
};

// How the new session is named, coded and written.
struct SessionPlan
{
    std::wstring name;
    const wchar_t* typeText = L"F";
    int method = NoEncryption;
    bool compress = false;
    SessionWriteCoding coding;
    DeviceMode mode = DeviceAppend;
    bool replacing = false;
    bool remote = false;
    bool verifying = false;
};

// The job's device, which must take backups, and the medium named by the script.
DWORD OpenBackupTarget(CJobContext& job, BackupTarget& target)
{
    const CJobScript& script = job.Script();
    DWORD rc = FindJobDeviceRecord(job, target.device, target.record, JBR_DEVFLAG_BACKUP, L"backups");
    if (rc != ERROR_SUCCESS)
        return rc;
    target.number = DeviceNumber(target.device);

    target.media.reset(new JBR_MEDIAINFO());
    target.media->version = 1;
    target.mediaName = script.MediaName.GetString();
    if (target.mediaName.empty() &&
        (target.record.devtype == JBR_DEVTYPE_FOLDER || target.record.devtype == JBR_DEVTYPE_NETWORK))
        target.mediaName = L"Backup";
    CopyField(target.media->mediaName, target.mediaName);
    CopyField(target.media->mediaExt, std::wstring(script.MediaExtension.GetString()));
    CopyField(target.media->deviceUnit, std::wstring(script.DeviceUnit.GetString()));
    rc = ReadMediumName(job.Core(), target.record, *target.media, target.medium);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The job's medium cannot be used (" + CodeText(rc) + L")");
        return rc;
    }
    job.SetDevice(target.medium.file);
    return ERROR_SUCCESS;
}

// The backup type the job makes: the script's (or the weekly model's), full when there is
// nothing stored to build on.
int ChooseBackupType(CJobContext& job, DWORD device, Reference& reference)
{
    const CJobScript& script = job.Script();
    int backupType = script.BackupType;
    if (backupType != Incremental && backupType != Differential)
        backupType = Full;
    if (script.WizBackupModel == 1)
        backupType = ModelBackupType(job, device, script.WizWeeklyDay);
    if (backupType != Full) {
        reference = FindReference(job, device, backupType);
        if (!reference.found) {
            job.Info(L"No earlier backup to build on: a full backup is made");
            backupType = Full;
        } else {
            job.Info(std::wstring(backupType == Incremental ? L"Incremental" : L"Differential") +
                     L" backup against session " + reference.description);
        }
    }
    return backupType;
}

// Walks the selection (and exports its virtual machines) into items; false when the job was
// stopped.
bool ScanSelection(CJobContext& job, const std::wstring& mediumFile, CVMwareExports& exports,
                   std::vector<WalkItem>& items)
{
    job.SetState(JOB_PREPARING);
    job.SetTask(L"Scanning");
    job.BeginStep(L"Looking at the selection");
    CSelectionWalk walk(job.Script(), &job);
    walk.Avoid(job.Core().DataFolder());
    walk.Avoid(mediumFile);
    const bool walked = walk.Run(items);
    for (const std::wstring& path : walk.PluginPaths())
        exports.Export(job, path, items);
    job.EndStep();
    return walked;
}

// Whether the reference's record of a folder is the folder as it is now: its attributes and time,
// and, for a job that keeps security, its descriptor, which has not changed while the folder's
// change time is the one it had when the record was read.
bool FolderAsStored(const WalkItem& item, const CStoredLookup::Stored& stored, bool keepSecurity)
{
    const DWORD attributes = item.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    if (!stored.container || !stored.record || stored.attrib != attributes || stored.mtime != item.modified)
        return false;
    return !keepSecurity || (item.changed != 0 && stored.changed == item.changed);
}

// Keeps the files and folders the reference does not hold as they are now. (A folder left out
// is found in the session that holds its record, as its files are: a restore of the newest state
// gives it back from there.)
void KeepChanged(CStoredLookup& lookup, std::vector<WalkItem>& items, bool keepSecurity)
{
    std::vector<WalkItem> changed;
    for (WalkItem& item : items) {
        CStoredLookup::Stored stored = {};
        const bool found = lookup.Find(item, stored);
        const bool same = found && (item.IsFolder() ? FolderAsStored(item, stored, keepSecurity)
                                                    : !stored.container && stored.size == item.size &&
                                                          stored.mtime == item.modified);
        if (!same)
            changed.push_back(std::move(item));
    }
    items.swap(changed);
}

// Folders are then stored only as the way to what they hold. A job that keeps security stores
// the folders on the way to a stored file as objects of their own, each with its descriptor
// (an empty folder still stays out).
void DropFolders(std::vector<WalkItem>& items, bool keepWays)
{
    std::unordered_set<std::wstring> ways;  // folded paths of the folders on the way to a file
    if (keepWays) {
        for (const WalkItem& item : items) {
            if (item.IsFolder())
                continue;
            for (size_t at = item.path.find_last_of(L'\\'); at != std::wstring::npos && at > 0;
                 at = item.path.find_last_of(L'\\', at - 1))
                if (!ways.insert(FoldKey(item.path.substr(0, at))).second)
                    break;  // (and the folders above it too)
        }
    }
    std::vector<WalkItem> kept;
    for (const WalkItem& item : items)
        if (!item.IsFolder() || ways.count(FoldKey(item.path)))
            kept.push_back(item);
    items.swap(kept);
}

void CountFiles(const std::vector<WalkItem>& items, LONGLONG& files, LONGLONG& bytes)
{
    files = 0;
    bytes = 0;
    for (const WalkItem& item : items)
        if (!item.IsFolder()) {
            ++files;
            bytes += item.size;
        }
}

std::unique_ptr<JBR_SESSIONINFO> NewSessionInfo(const CJobScript& script, const std::wstring& mediaName, int backupType,
                                                SessionPlan& plan)
{
    std::unique_ptr<JBR_SESSIONINFO> session(new JBR_SESSIONINFO());
    session->version = 1;
    plan.name = script.SessionName.GetString();
    if (plan.name.empty())
        plan.name = script.ScriptSource.IsEmpty() ? mediaName : std::wstring(script.ScriptSource.GetString());
    CopyField(session->BackupSetName, plan.name);
    plan.typeText = backupType == Incremental ? L"I" : backupType == Differential ? L"D" : L"F";
    CopyField(session->strBkpType, std::wstring(plan.typeText));
    return session;
}

// How the data is coded: compression as the script asks, and the script's cipher with keys
// from its secret key (the secret itself is wiped once the keys are made).
DWORD MakeSessionCoding(CJobContext& job, SessionPlan& plan)
{
    const CJobScript& script = job.Script();
    plan.method = script.BackupEncryptFiles;
    plan.compress = script.BackupCompressFiles != NoCompression;
    if (plan.method != NoEncryption && CChunkCoder::MethodName(plan.method) == L"none") {
        job.Error(L"The job's encryption method is not known: " + std::to_wstring(plan.method));
        return JBR_E_INVALID_ARGUMENT;
    }
    DWORD rc;
    {
        std::wstring secret = plan.method != NoEncryption ? std::wstring(script.SecretKey.GetString()) : std::wstring();
        if (plan.method != NoEncryption && secret.empty()) {
            job.Error(L"The job asks for encryption but gives no secret key: nothing was stored");
            return JBR_E_KEY_REQUIRED;
        }
        rc = CChunkCoder::ForNewSession(plan.method, plan.compress, secret, plan.coding.coding, plan.coding.coder);
        WipeText(secret);
    }
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The keys of the session could not be made (" + CodeText(rc) + L")");
        return rc;
    }
    plan.coding.chunk = script.ChunkSize;
    plan.coding.keepSecurity = script.BackupACL != 0;
    return ERROR_SUCCESS;
}

// An overwrite writes the new session beside the medium's earlier sessions, which go only once
// it is complete (and verified, when the job verifies): the medium needs room for both.
DWORD CheckRoomBesideSessions(CJobContext& job, const std::vector<WalkItem>& items, LONGLONG bytes,
                              const std::wstring& mediumFolder)
{
    LONGLONG needed = bytes;
    for (const WalkItem& item : items)
        needed += 64 + 2 * static_cast<LONGLONG>(item.path.size());  // each object's record
    const LONGLONG available = FreeBytesAt(mediumFolder);
    if (available >= 0 && available < needed) {
        job.Error(L"The medium has no room for the new session beside its earlier sessions (" + MegabytesText(needed) +
                  L" needed, " + MegabytesText(available) + L" free): nothing was written and no session was dropped");
        return JBR_E_IO;
    }
    return ERROR_SUCCESS;
}

void LogSession(CJobContext& job, const SessionPlan& plan, const std::wstring& mediumFile, SdsStore store)
{
    std::wstring how;
    if (plan.replacing)
        how = std::wstring(L", beside the medium's earlier sessions, which it replaces once it is complete") +
              (plan.verifying ? L" and verified" : L"");
    else if (plan.mode == DeviceOverwrite)
        how = L", overwriting the medium (it holds no sessions)";
    job.Info(L"Session \"" + plan.name + L"\" (" + plan.typeText + L") on " + mediumFile + how);
    job.Info(plan.compress ? L"Compression: zlib, chunk by chunk (a chunk that does not shrink is stored as it is)"
                           : L"Compression: none");
    LogMediumChunks(job, store, plan.remote);
    if (plan.method != NoEncryption)
        job.Info(L"Encryption: " + CChunkCoder::MethodName(plan.method) +
                 L" (CBC with a fresh IV and an HMAC-SHA-256 tag per chunk; key from PBKDF2-HMAC-SHA-256, " +
                 std::to_wstring(plan.coding.coding.rounds) + L" rounds)");
    else
        job.Info(L"Encryption: none");
    if (plan.coding.keepSecurity)
        job.Info(L"Security information: each file and folder is stored with its owner, its group and its access list");
}

// Stores the items in the open session; what made the backup stop (ERROR_SUCCESS when it stored
// them all or was stopped).
DWORD StoreItems(CJobContext& job, SdsStore store, const std::vector<WalkItem>& items, LONGLONG bytes,
                 const std::wstring& mediumFile)
{
    DWORD failure = ERROR_SUCCESS;
    int lastPercent = -1;
    ULONGLONG lastPercentTick = 0;
    LONGLONG done = 0;
    // (Read when there is something to store: a backup with nothing to store asks nothing of the drives.)
    std::unique_ptr<CFreeSpaceLimit> room;
    // A job that keeps security gives each folder's path for its descriptor too, and hears of
    // the objects whose descriptor could not be read.
    std::shared_ptr<Store> opened;
    const bool keepSecurity = job.Script().BackupACL != 0 &&
                              job.Core().GetStore(job.Control(), store, opened) == ERROR_SUCCESS && opened->keepSecurity;
    for (const WalkItem& item : items) {
        if (!job.ProceedWith(item.path))
            break;
        if (!room)
            room.reset(new CFreeSpaceLimit(mediumFile));
        std::wstring full;
        if (!room->Allows(item.size, full)) {
            job.Error(L"The backup stops before " + item.path + L": the medium's drive " + full);
            failure = JBR_E_IO;
            break;
        }
        job.SetCurrent(item.path, item.size);
        LONGLONG size = item.size, position = 0;
        const bool folder = item.IsFolder();
        DWORD attributes = item.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
        const std::wstring& source = item.source.empty() ? item.path : item.source;
        const DWORD rc = job.Control()->JbrSdsStoreObject(store, item.path.c_str(),
                                                          folder && !keepSecurity ? nullptr : source.c_str(), attributes,
                                                          &size, item.modified, &position);
        if (keepSecurity && rc == ERROR_SUCCESS)
            for (const auto& unread : TakeUnreadSecurity(*opened))
                job.Warning(L"Stored without its security: " + unread.first + L" (" + CodeText(unread.second) + L")");
        if (folder) {
            if (rc != ERROR_SUCCESS)
                job.Warning(L"The folder could not be stored: " + item.path + L" (" + CodeText(rc) + L")");
            continue;
        }
        if (rc == ERROR_SUCCESS) {
            job.Detail(L"Stored " + item.path);
            job.ObjectDone(size, true);
            done += size;
        } else {
            DWORD error = 0;
            if (!SourceReadable(source, error)) {
                job.Warning(L"Skipped " + item.path + L": " + ReadFailureText(error));
                job.ObjectDone(item.size, false);
            } else if (rc == JBR_E_INVALID_ARGUMENT || rc == JBR_E_EXISTS || rc == JBR_E_NOT_A_FOLDER) {
                job.Warning(L"Skipped " + item.path + L": the name cannot be stored (" + CodeText(rc) + L")");
                job.ObjectDone(item.size, false);
            } else {
                job.Error(L"The medium could not be written while storing " + item.path + L" (" + CodeText(rc) + L")");
                job.ObjectDone(item.size, false);
                failure = rc;
                break;
            }
        }
        const int percent = bytes > 0 ? static_cast<int>(done * 100 / bytes) : 100;
        const ULONGLONG tick = GetTickCount64();
        if (percent != lastPercent && tick - lastPercentTick >= 500) {
            job.StepPercent(percent);
            lastPercent = percent;
            lastPercentTick = tick;
        }
    }
    return failure;
}

const wchar_t kEarlierKept[] = L"the medium's earlier sessions are kept as they were";

// A session that was stopped or failed: a staged replacement's session goes, any other stays
// as a partial one.
DWORD EndIncompleteSession(CJobContext& job, DWORD failure, bool resolved, const std::shared_ptr<CCatalogue>& catalogue,
                           const SessionRow& s, const std::shared_ptr<PendingReplacement>& replacement, bool staged)
{
    const std::wstring kept = kEarlierKept;
    if (staged) {
        // The partial session is no backup: it goes, and the medium stays as it was.
        AbandonReplacement(job.Core(), *replacement);
        job.Warning(L"The new session is not complete: it was removed, and " + kept);
        job.NoteOutcome(L"the medium's earlier sessions are kept");
        return failure;
    }
    // What was stored stays, but the session is not a whole backup.
    if (resolved) {
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        catalogue->SetSessionState(s.id, SESSION_PARTIAL);
    }
    if (replacement)
        AbandonReplacement(job.Core(), *replacement);
    job.Warning(L"The session is partial: it does not hold the whole selection" + (replacement ? L"; " + kept : L""));
    job.NoteOutcome(L"the session it wrote is partial");
    return failure;
}

// The complete (and, when the job verifies, verified) new session takes the place of the
// medium's earlier sessions; one that failed its verification or was stopped does not.
DWORD FinishReplacement(CJobContext& job, PendingReplacement& replacement, bool staged, int unverified)
{
    const std::wstring kept = kEarlierKept;
    if (unverified > 0 || job.StopRequested()) {
        AbandonReplacement(job.Core(), replacement);
        const std::wstring why = job.StopRequested() ? L"The job was stopped before the new session was verified"
                                                     : L"The new session did not pass its verification";
        if (staged)
            job.Error(why + L": it was removed, and " + kept);
        else
            job.Error(why + L": " + kept + L" beside it");
        return job.StopRequested() ? ERROR_SUCCESS : JBR_E_VERIFY_MISMATCH;
    }
    const DWORD rc = CommitReplacement(job.Core(), replacement);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The new session could not take the place of the medium's earlier sessions (" + CodeText(rc) + L")");
        return rc;
    }
    job.Info(L"The new session replaced the medium's earlier sessions");
    return ERROR_SUCCESS;
}

// Closes the session and settles what becomes of it and of the sessions it replaces.
DWORD FinishSession(CJobContext& job, const BackupTarget& target, const SessionPlan& plan, SdsStore store,
                    const SdsId& sessionId, DWORD failure)
{
    job.SetState(JOB_ENDING);
    const DWORD closed = job.Control()->JbrSdsCloseDevice(store);
    if (closed != ERROR_SUCCESS && failure == ERROR_SUCCESS) {
        job.Error(L"The session could not be completed (" + CodeText(closed) + L")");
        failure = closed;
    }
    DeviceRecord d;
    std::shared_ptr<CCatalogue> catalogue;
    MediaRow m;
    SessionRow s;
    SdsId id = sessionId;
    const bool resolved = ResolveSession(job.Core(), target.device.hSDD, &id, d, catalogue, m, s) == ERROR_SUCCESS;
    if (resolved)
        job.NoteSession(d.number, s.id);
    std::shared_ptr<PendingReplacement> replacement = resolved ? TakeReplacement(d.number, s.id) : nullptr;
    const bool staged = replacement && replacement->staging;
    if (job.StopRequested() || failure != ERROR_SUCCESS) {
        if (failure != ERROR_SUCCESS && plan.replacing && !plan.remote && FreeBytesAt(target.medium.folder) < (1 << 20))
            job.Error(L"The medium has no room for the new session beside its earlier sessions");
        return EndIncompleteSession(job, failure, resolved, catalogue, s, replacement, staged);
    }
    int unverified = 0;
    if (plan.verifying) {
        job.SetTask(L"Verifying");
        VerifySession(job, target.device, id, false, &unverified);
    }
    if (replacement)
        return FinishReplacement(job, *replacement, staged, unverified);
    return ERROR_SUCCESS;
}

} // namespace

DWORD RunBackup(CJobContext& job)
{
    const CJobScript& script = job.Script();
    BackupTarget target;
    DWORD rc = OpenBackupTarget(job, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    Reference reference;
    const int backupType = ChooseBackupType(job, target.number, reference);

    // ---- What to store
    std::vector<WalkItem> items;
    CVMwareExports exports;
    std::unique_ptr<CStoredLookup> lookup;
    if (backupType != Full) {
        lookup.reset(new CStoredLookup(job.Core().Catalogue(target.number), reference.view));
        lookup->ReadAhead(CSelectionWalk::StartFolders(script));
    }
    if (!ScanSelection(job, target.medium.file, exports, items))
        return ERROR_SUCCESS;  // stopped
    if (lookup) {
        KeepChanged(*lookup, items, script.BackupACL != 0);
        lookup.reset();
    }
    if (!script.BackupEmptyFolder)
        DropFolders(items, script.BackupACL != 0);
    LONGLONG files = 0, bytes = 0;
    CountFiles(items, files, bytes);
    job.AddSelected(files, bytes);

    // ---- The session
    SessionPlan plan;
    std::unique_ptr<JBR_SESSIONINFO> session = NewSessionInfo(script, target.mediaName, backupType, plan);
    rc = MakeSessionCoding(job, plan);
    if (rc != ERROR_SUCCESS)
        return rc;
    session->bEncrypted = plan.method != NoEncryption ? 1 : 0;
    if (script.BackupWriteMode == Overwrite && backupType == Full)
        plan.mode = DeviceOverwrite;  // (incremental and differential backups never remove what they build on)
    plan.replacing = plan.mode == DeviceOverwrite && MediumHasSessions(job, target.number, target.medium.file);
    plan.remote = IsRemoteStore(target.record);
    if (plan.replacing && !plan.remote && !plan.compress) {
        rc = CheckRoomBesideSessions(job, items, bytes, target.medium.folder);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    SdsId deviceId = target.device.deviceId;
    SdsId sessionId = {};
    SdsStore store = {};
    rc = OpenDeviceStore(job.Control(), target.device.hSDD, &deviceId, &sessionId, plan.mode, target.media.get(),
                         session.get(), &plan.coding, &store, true);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The medium cannot be opened for writing: " + target.medium.file + L" (" + CodeText(rc) + L")");
        return rc;
    }
    plan.verifying = script.BackupVerify == VerifyAfterCompletion && files > 0;
    LogSession(job, plan, target.medium.file, store);

    job.SetState(JOB_RUNNING);
    job.SetTask(L"Backing up");
    job.BeginStep(L"Backing up");
    const DWORD failure = StoreItems(job, store, items, bytes, target.medium.file);
    job.EndStep();
    job.SetCurrent(std::wstring(), 0);
    return FinishSession(job, target, plan, store, sessionId, failure);
}

} // namespace vyxeng
