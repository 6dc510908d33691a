// Copy jobs: the selection copied as files into the job's destination folder.
//
// Each selected folder or file lands in the destination under its own name with what lies below
// it ("C:\Data\Docs" selected: "<destination>\Docs\..."); a selected drive lands as its letter.
//   normal  copies what is missing, and replaces what the overwrite rule (CopyFileExist) allows;
//   mirror  makes the destination the same as the selection: changed files are replaced and what
//           the selection no longer holds is removed from the destination (only below the
//           folders the selection lands in);
//   sync    copies both ways: a file newer on one side replaces the other, a file on one side
//           only is copied to the other; nothing is removed.
// Files are written through the engine's copy store (a temporary name, renamed when complete).
//
// On the server of an FTP or web store a file keeps no time of its source: the server's time of
// a copy is when it arrived. There a copy counts as unchanged when it has the source's size and
// is not older than the source (less the slack); a source changed after its upload is newer than
// its copy and goes again. Sync copies a file back only when the server alone holds it, or when
// the server's copy differs in size and is newer than the source (it changed there since its
// upload); a file copied back takes the server's time, so the next run finds both the same. A
// change on the server that keeps the size is not seen. Nothing is ever removed by sync.
#include "FreeSpace.h"
#include "Jobs.h"
#include "SelectionWalk.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../remote/RemoteMedium.h"

#include "CJobScript.h"

#include <map>
#include <set>

namespace vyxeng {

namespace {

// Two file times closer than this count as the same (file systems keep them coarsely).
const LONGLONG kTimeSlack = 2;

// The path below the destination for an item: its part below the selection's start, or, for a
// selection that starts at a drive, the drive's letter and the rest.
std::wstring DestinationRelative(const WalkItem& item)
{
    std::wstring relative = item.Relative();
    if (relative.size() >= 2 && relative[1] == L':') {
        relative = relative.substr(0, 1) + relative.substr(2);
        while (relative.size() > 1 && relative[1] == L'\\' && relative.size() > 2 && relative[2] == L'\\')
            relative.erase(1, 1);
    }
    return relative;
}

struct FileTimes
{
    bool exists = false;
    bool folder = false;
    LONGLONG modified = 0, size = 0;
};

DWORD RemoveTree(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(LongPath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    SetFileAttributesW(LongPath(path).c_str(), (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(LongPath(path).c_str()) ? ERROR_SUCCESS : GetLastError();
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(LongPath(path + L"\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
                    RemoveTree(path + L"\\" + data.cFileName);
            } while (FindNextFileW(h, &data));
            FindClose(h);
        }
    }
    return RemoveDirectoryW(LongPath(path).c_str()) ? ERROR_SUCCESS : GetLastError();
}

// Where the copy lands: what is there below the destination's folder, by relative path.
class CDestination
{
public:
    virtual ~CDestination() {}
    // Whether the times of what is there are the times it arrived (a server) rather than the
    // times of its source.
    virtual bool ArrivalTimes() const = 0;
    virtual std::wstring Shown(const std::wstring& relative) const = 0;
    // exactTime: the time to the second is needed.
    virtual FileTimes Look(const std::wstring& relative, bool exactTime) = 0;
    virtual std::vector<std::wstring> Names(const std::wstring& relative) = 0;
    virtual DWORD Remove(const std::wstring& relative) = 0;
    virtual DWORD MakeFolder(const std::wstring& relative) = 0;
    // Why the last operation failed, where it says more than its code.
    virtual std::wstring LastError() const { return std::wstring(); }
};

// Compares two local files by size and content; an empty text when they are the same, else what
// differs.
std::wstring CompareFiles(const std::wstring& source, const std::wstring& copy)
{
    HANDLE a = CreateFileW(LongPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (a == INVALID_HANDLE_VALUE)
        return L"the source cannot be read (" + CodeText(GetLastError()) + L")";
    HANDLE b = CreateFileW(LongPath(copy).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (b == INVALID_HANDLE_VALUE) {
        const DWORD rc = GetLastError();
        CloseHandle(a);
        return L"the copy cannot be read (" + CodeText(rc) + L")";
    }
    std::wstring why;
    LARGE_INTEGER sizeA = {}, sizeB = {};
    if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB) || sizeA.QuadPart != sizeB.QuadPart) {
        why = L"the copy has " + std::to_wstring(sizeB.QuadPart) + L" bytes, the source " + std::to_wstring(sizeA.QuadPart);
    } else {
        std::vector<char> bufA(1 << 16), bufB(1 << 16);
        LONGLONG offset = 0;
        for (;;) {
            DWORD gotA = 0, gotB = 0;
            if (!ReadFile(a, bufA.data(), static_cast<DWORD>(bufA.size()), &gotA, NULL) ||
                !ReadFile(b, bufB.data(), static_cast<DWORD>(bufB.size()), &gotB, NULL)) {
                why = L"a read failed (" + CodeText(GetLastError()) + L")";
                break;
            }
            if (gotA != gotB || memcmp(bufA.data(), bufB.data(), gotA) != 0) {
                DWORD at = 0;
                while (at < gotA && at < gotB && bufA[at] == bufB[at])
                    ++at;
                why = L"the content differs from byte " + std::to_wstring(offset + at);
                break;
            }
            if (gotA == 0)
                break;
            offset += gotA;
        }
    }
    CloseHandle(a);
    CloseHandle(b);
    return why;
}

class CFolderDestination : public CDestination
{
public:
    explicit CFolderDestination(const std::wstring& folder) : m_folder(folder) {}
    bool ArrivalTimes() const override { return false; }
    std::wstring Shown(const std::wstring& relative) const override { return m_folder + L"\\" + relative; }

    FileTimes Look(const std::wstring& relative, bool exactTime) override
    {
        (void)exactTime;
        FileTimes t;
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExW(LongPath(Shown(relative)).c_str(), GetFileExInfoStandard, &a))
            return t;
        t.exists = true;
        t.folder = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        t.modified = FromFileTime(a.ftLastWriteTime);
        t.size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
        return t;
    }

    std::vector<std::wstring> Names(const std::wstring& relative) override
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(LongPath(Shown(relative) + L"\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..") && !wcsstr(data.cFileName, L".~vyxtmp"))
                names.push_back(data.cFileName);
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return names;
    }

    DWORD Remove(const std::wstring& relative) override { return RemoveTree(Shown(relative)); }
    DWORD MakeFolder(const std::wstring& relative) override { return CreateFolderTree(Shown(relative)); }
    std::wstring Compare(const std::wstring& relative, const std::wstring& source) { return CompareFiles(source, Shown(relative)); }

private:
    std::wstring m_folder;
};

// The folder of a remote store's copies on its server, through the copy store's own client. A
// folder's listing is read once and kept until something below it changes.
class CServerDestination : public CDestination
{
public:
    explicit CServerDestination(const std::shared_ptr<Store>& store) : m_store(store) {}
    bool ArrivalTimes() const override { return true; }

    std::wstring Shown(const std::wstring& relative) const override { return L"/" + Remote(relative); }

    FileTimes Look(const std::wstring& relative, bool exactTime) override
    {
        FileTimes t;
        const size_t slash = relative.rfind(L'\\');
        const std::wstring parent = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
        const std::wstring name = relative.substr(slash == std::wstring::npos ? 0 : slash + 1);
        const std::vector<RemoteEntry>& entries = Listing(parent);
        for (const RemoteEntry& e : entries) {
            if (FoldKey(e.name) != FoldKey(name))
                continue;
            t.exists = true;
            t.folder = e.folder;
            t.size = e.size;
            t.modified = e.modified;
            if (!e.folder && exactTime && !e.exactTime) {
                std::lock_guard<std::mutex> sl(m_store->lock);
                LONGLONG exact = 0;
                if (m_store->remoteCopy->ModifiedTime(Remote(relative), exact) == ERROR_SUCCESS)
                    t.modified = exact;
            }
            break;
        }
        return t;
    }

    std::vector<std::wstring> Names(const std::wstring& relative) override
    {
        std::vector<std::wstring> names;
        // A name the server gives is used below the source folder too: only a plain file name.
        for (const RemoteEntry& e : Listing(relative))
            if (!IsUploadLeftover(e.name) && IsPlainFileName(e.name))
                names.push_back(e.name);
        return names;
    }

    DWORD Remove(const std::wstring& relative) override
    {
        const FileTimes t = Look(relative, false);
        if (!t.exists)
            return ERROR_SUCCESS;
        DWORD rc = ERROR_SUCCESS;
        if (t.folder) {
            // What an upload left there goes with the folder. (A copy of the listing: removing
            // forgets it.)
            const std::vector<RemoteEntry> entries = Listing(relative);
            for (const RemoteEntry& e : entries) {
                if (!IsPlainFileName(e.name))
                    continue;
                const DWORD r = Remove(relative + L"\\" + e.name);
                if (rc == ERROR_SUCCESS)
                    rc = r;
            }
            std::lock_guard<std::mutex> sl(m_store->lock);
            if (rc == ERROR_SUCCESS)
                rc = m_store->remoteCopy->RemoveFolder(Remote(relative));
            m_store->remoteFolders.erase(Remote(relative));
        } else {
            std::lock_guard<std::mutex> sl(m_store->lock);
            rc = m_store->remoteCopy->Remove(Remote(relative));
        }
        Changed(relative);
        return rc;
    }

    DWORD MakeFolder(const std::wstring& relative) override
    {
        std::lock_guard<std::mutex> sl(m_store->lock);
        const DWORD rc = m_store->remoteCopy->MakeFolder(Remote(relative));
        if (rc == ERROR_SUCCESS)
            m_store->remoteFolders.insert(Remote(relative));
        Changed(relative);
        return rc;
    }

    std::wstring LastError() const override
    {
        std::lock_guard<std::mutex> sl(m_store->lock);
        return m_store->remoteCopy->LastError();
    }

    // What a copy below a folder changed: its listing is read again when next needed.
    void Changed(const std::wstring& relative)
    {
        const size_t slash = relative.rfind(L'\\');
        m_listings.erase(FoldKey(slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash)));
    }

private:
    std::wstring Remote(const std::wstring& relative) const
    {
        std::wstring path = m_store->remoteFolder;
        if (!relative.empty())
            path += (path.empty() ? L"" : L"/") + relative;
        for (wchar_t& c : path)
            if (c == L'\\')
                c = L'/';
        return path;
    }

    // A name an upload that did not finish left beside its file.
    static bool IsUploadLeftover(const std::wstring& name)
    {
        const size_t at = name.rfind(L".part-");
        return at != std::wstring::npos && name.size() == at + 14;
    }

    const std::vector<RemoteEntry>& Listing(const std::wstring& relative)
    {
        const std::wstring key = FoldKey(relative);
        auto it = m_listings.find(key);
        if (it != m_listings.end())
            return it->second;
        std::vector<RemoteEntry> entries;
        {
            std::lock_guard<std::mutex> sl(m_store->lock);
            const std::wstring path = Remote(relative);
            if (m_store->remoteCopy->List(path, entries) != ERROR_SUCCESS)
                entries.clear();  // a folder that is not there holds nothing
        }
        return m_listings.emplace(key, std::move(entries)).first->second;
    }

    std::shared_ptr<Store> m_store;
    std::map<std::wstring, std::vector<RemoteEntry>> m_listings;  // folded relative folder -> its entries
};

// Whether a failure of the server's connection ends the run (another file would only fail too).
bool EndsTheRun(DWORD rc)
{
    return rc == JBR_E_NO_CONNECTION || rc == JBR_E_LOGON_FAILED || rc == JBR_E_CERTIFICATE;
}

class CCopyRun
{
public:
    CCopyRun(CJobContext& job, SdsStore store, CDestination& destination, CServerDestination* server)
        : m_job(job), m_store(store), m_destination(destination), m_server(server),
          m_room(server ? std::wstring() : destination.Shown(std::wstring()))
    {
    }

    // Set once the server's connection failed for good, or a drive would fall under the free
    // space the options leave there: the run stops.
    bool Failed() const { return m_failed; }
    bool OutOfRoom() const { return m_outOfRoom; }

    // One selected item to the destination (and back, for sync).
    void Item(const WalkItem& item, int mode)
    {
        const std::wstring relative = DestinationRelative(item);
        if (!IsPlainRelative(relative)) {
            m_job.Error(L"Refused: the name cannot be placed in the destination: " + item.path);
            if (!item.IsFolder())
                m_job.ObjectDone(item.size, false);
            return;
        }
        m_copied.insert(FoldKey(relative));
        const size_t slash = relative.find(L'\\');
        m_tops[FoldKey(relative.substr(0, slash))] = std::make_pair(relative.substr(0, slash), item.path.substr(0, item.rootLength));
        const std::wstring target = m_destination.Shown(relative);
        m_job.SetCurrent(item.path, item.size);
        if (item.IsFolder()) {
            const FileTimes there = m_destination.Look(relative, false);
            if (there.exists && !there.folder) {
                // A file where the source now has a folder: a mirror follows the source.
                if (mode != Mirror) {
                    m_job.Warning(L"A file stands where the folder goes: " + target);
                    return;
                }
                const DWORD rc = m_destination.Remove(relative);
                if (rc != ERROR_SUCCESS) {
                    Trouble(rc, L"The file that stands where the folder goes cannot be removed: " + target);
                    return;
                }
                m_job.Detail(L"Removed the file that stands where the folder goes: " + target);
                const DWORD made = m_destination.MakeFolder(relative);
                if (made != ERROR_SUCCESS)
                    Trouble(made, L"The folder cannot be made: " + target);
                return;
            }
            if (m_job.Script().CopyEmptyFolder) {
                const DWORD rc = m_destination.MakeFolder(relative);
                if (rc != ERROR_SUCCESS)
                    Trouble(rc, L"The folder cannot be made: " + target);
            }
            return;
        }
        const bool arrival = m_destination.ArrivalTimes();
        // The time to the second matters unless a plain copy replaces regardless.
        const bool exact = mode != Normal || m_job.Script().CopyFileExist == OverwriteOlderTarget;
        FileTimes there = m_destination.Look(relative, exact);
        bool copy = true;
        bool back = false;
        if (there.exists && there.folder) {
            // A folder where the source now has a file: a mirror follows the source.
            if (mode != Mirror) {
                m_job.Warning(L"A folder stands where the file goes: " + target);
                m_job.ObjectDone(item.size, false);
                return;
            }
            const DWORD rc = m_destination.Remove(relative);
            if (rc != ERROR_SUCCESS) {
                Trouble(rc, L"The folder that stands where the file goes cannot be removed: " + target);
                m_job.ObjectDone(item.size, false);
                return;
            }
            m_job.Detail(L"Removed the folder that stands where the file goes: " + target);
            there = FileTimes();
        }
        if (there.exists) {
            const bool sameSize = there.size == item.size;
            const bool same = arrival ? sameSize && there.modified >= item.modified - kTimeSlack
                                      : sameSize && llabs(there.modified - item.modified) <= kTimeSlack;
            if (mode == Mirror) {
                copy = !same;
            } else if (mode == Sync) {
                const bool sourceNewer = item.modified > there.modified + kTimeSlack;
                copy = !same && sourceNewer;
                back = !same && (arrival ? !sourceNewer : there.modified > item.modified + kTimeSlack);
            } else {
                copy = OverwriteAllowed(m_job.Script().CopyFileExist, there.modified, item.modified);
            }
        }
        if (back) {
            Transfer(JBR_COPY_FROM_DEVICE, relative, item.path, item.attributes, there.size, there.modified);
            return;
        }
        if (!copy) {
            m_job.Detail(L"Unchanged or kept: " + target);
            m_job.ObjectDone(item.size, false);
            return;
        }
        Transfer(JBR_COPY_TO_DEVICE, relative, item.path, item.attributes, item.size, item.modified);
    }

    // Mirror: what the destination holds below the selection's folders and the selection does not.
    void RemoveUnselected()
    {
        for (const auto& top : m_tops)
            if (!m_failed)
                Prune(top.second.first);
    }

    // Sync: what the destination holds below the selection's folders and the source lacks.
    void CopyBack()
    {
        for (const auto& top : m_tops)
            if (!m_failed)
                Gather(top.second.first, top.second.second);
    }

private:
    // A failure of one object: a warning, or the end of the run when the server is gone.
    void Trouble(DWORD rc, const std::wstring& what)
    {
        const std::wstring why = m_destination.LastError();
        if (m_server && EndsTheRun(rc)) {
            m_failed = true;
            m_job.Error(what + L": " + (why.empty() ? CodeText(rc) : why) + L". The copy stops here.");
            return;
        }
        m_job.Warning(what + L" (" + (why.empty() ? CodeText(rc) : why + L", " + CodeText(rc)) + L")");
    }

    void Transfer(unsigned long direction, const std::wstring& relative, const std::wstring& local, DWORD attributes,
                  LONGLONG size, LONGLONG modified)
    {
        // Writing stops before the drive written to falls under the space the options leave free
        // there: the destination's, or the source's for a file copied back.
        std::wstring full;
        if (direction == JBR_COPY_TO_DEVICE ? !m_room.Allows(size, full) : !CFreeSpaceLimit(local).Allows(size, full)) {
            m_job.Error(L"The copy stops before " + (direction == JBR_COPY_TO_DEVICE ? local : m_destination.Shown(relative)) +
                        (direction == JBR_COPY_TO_DEVICE ? L": the destination's drive " : L": the source's drive ") + full);
            m_job.ObjectDone(size, false);
            m_failed = m_outOfRoom = true;
            return;
        }
        LONGLONG copied = size;
        const DWORD rc = m_job.Control()->JbrSdsCopyObject(m_store, direction, local.c_str(), relative.c_str(),
                                                           local.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
                                                           &copied, modified);
        if (m_server && direction == JBR_COPY_TO_DEVICE)
            m_server->Changed(relative);
        if (rc == ERROR_SUCCESS) {
            m_job.Detail((direction == JBR_COPY_TO_DEVICE ? L"Copied " : L"Copied back ") + local);
            if (m_job.Script().CopyVerify && direction == JBR_COPY_TO_DEVICE) {
                CJobContext::CopyMade(m_destination.Shown(relative));
                const std::wstring why = Verify(relative, local);
                if (!why.empty()) {
                    m_job.Error(L"The copy differs from its source: " + m_destination.Shown(relative) + L" (" + why + L")");
                    m_job.ObjectDone(size, false);
                    return;
                }
                m_job.Detail(L"Verified " + m_destination.Shown(relative));
            }
            m_job.ObjectDone(copied, true);
        } else {
            Trouble(rc, L"Not copied: " + local);
            m_job.ObjectDone(size, false);
        }
    }

    // The copy just made compared with its source: a copy on a server is read back into a
    // temporary file of the engine's data folder first.
    std::wstring Verify(const std::wstring& relative, const std::wstring& local)
    {
        if (!m_server)
            return static_cast<CFolderDestination&>(m_destination).Compare(relative, local);
        const std::wstring readBack = m_job.Core().DataFolder() + L"\\copy-verify.~vyxtmp";
        LONGLONG size = 0;
        const DWORD rc = m_job.Control()->JbrSdsCopyObject(m_store, JBR_COPY_FROM_DEVICE, readBack.c_str(), relative.c_str(),
                                                           readBack.c_str(), FILE_ATTRIBUTE_NORMAL, &size, 0);
        std::wstring why = rc == ERROR_SUCCESS ? CompareFiles(local, readBack) : L"the copy cannot be read back (" + CodeText(rc) + L")";
        DeleteFileW(LongPath(readBack).c_str());
        return why;
    }

    void Prune(const std::wstring& relative)
    {
        if (!m_copied.count(FoldKey(relative))) {
            const FileTimes t = m_destination.Look(relative, false);
            if (t.exists) {
                const std::wstring shown = m_destination.Shown(relative);
                const DWORD rc = m_destination.Remove(relative);
                if (rc == ERROR_SUCCESS)
                    m_job.Detail(L"Removed from the destination: " + shown);
                else
                    Trouble(rc, L"Could not be removed from the destination: " + shown);
            }
            return;
        }
        if (!m_destination.Look(relative, false).folder)
            return;
        for (const std::wstring& name : m_destination.Names(relative))
            if (!m_failed)
                Prune(relative + L"\\" + name);
    }

    void Gather(const std::wstring& relative, const std::wstring& sourceRoot)
    {
        const FileTimes t = m_destination.Look(relative, true);
        if (!t.exists || !m_job.Proceed() || m_failed)
            return;
        const std::wstring local = JoinPath(sourceRoot, relative);
        if (!m_copied.count(FoldKey(relative))) {
            if (t.folder) {
                CreateFolderTree(local);
            } else {
                m_job.AddSelected(1, t.size);
                m_job.SetCurrent(m_destination.Shown(relative), t.size);
                Transfer(JBR_COPY_FROM_DEVICE, relative, local, FILE_ATTRIBUTE_ARCHIVE, t.size, t.modified);
                return;
            }
        }
        if (t.folder)
            for (const std::wstring& name : m_destination.Names(relative))
                Gather(relative + L"\\" + name, sourceRoot);
    }

    CJobContext& m_job;
    SdsStore m_store;
    CDestination& m_destination;
    CServerDestination* m_server;                    // the same destination when it is a server
    CFreeSpaceLimit m_room;                          // of the destination's drive (none for a server)
    bool m_failed = false, m_outOfRoom = false;
    std::set<std::wstring> m_copied;                 // folded relative paths of the selection
    // folded first name -> that name as it is, and the source folder it came from
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> m_tops;
};

} // namespace

DWORD RunCopy(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DeviceRecord record;
    DWORD rc = FindJobDeviceRecord(job, device, record, JBR_DEVFLAG_COPY, L"copies");
    if (rc != ERROR_SUCCESS)
        return rc;
    // A store that names its server takes the copy there; its unit is a folder below its own.
    const bool remote = IsRemoteStore(record);
    std::wstring destination;
    if (remote) {
        std::vector<std::wstring> names;
        rc = CEngineCore::UnitNames(record, std::wstring(script.DeviceUnit.GetString()), names);
        RemoteEndpoint endpoint;
        std::wstring why;
        if (rc == ERROR_SUCCESS)
            rc = RemoteEndpointOf(record, endpoint, why);
        if (rc == ERROR_SUCCESS) {
            destination = (endpoint.ftp ? L"ftp://" : endpoint.tls ? L"https://" : L"http://") + endpoint.server + L"/" +
                          endpoint.folder;
            for (const std::wstring& n : names)
                destination += L"/" + n;
        }
    } else {
        rc = job.Core().ResolveUnit(record, std::wstring(script.DeviceUnit.GetString()), destination);
    }
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The destination folder cannot be used: " + std::wstring(script.DeviceUnit.GetString()) + L" (" +
                  CodeText(rc) + L")");
        return rc;
    }
    destination = TrimSeparators(destination);
    job.SetDevice(destination);
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    media->version = 1;
    CopyField(media->deviceUnit, std::wstring(script.DeviceUnit.GetString()));
    SdsId deviceId = device.deviceId;
    SdsId none = {};
    SdsStore store = {};
    rc = job.Control()->JbrSdsOpenDevice(device.hSDD, &deviceId, &none, nullptr, DeviceCopyTo, media.get(), nullptr, &store);
    if (rc != ERROR_SUCCESS) {
        std::wstring why;
        RemoteEndpoint endpoint;
        if (remote && RemoteEndpointOf(record, endpoint, why) == ERROR_SUCCESS)
            TestRemoteStore(endpoint, why);  // the server's own words for the failure
        job.Error(L"The destination cannot be opened (" + CodeText(rc) + L")" + (why.empty() ? L"" : L": " + why));
        return rc;
    }
    std::shared_ptr<Store> opened;
    std::unique_ptr<CDestination> target;
    CServerDestination* server = nullptr;
    if (remote && job.Core().GetStore(job.Control(), store, opened) == ERROR_SUCCESS && opened->remoteCopy) {
        server = new CServerDestination(opened);
        target.reset(server);
    } else {
        target.reset(new CFolderDestination(destination));
    }
    const int mode = script.CopyType == Mirror ? Mirror : script.CopyType == Sync ? Sync : Normal;
    job.Info(std::wstring(mode == Mirror ? L"Mirror" : mode == Sync ? L"Sync" : L"Normal") + L" copy to " + destination);

    job.SetState(JOB_PREPARING);
    job.SetTask(L"Scanning");
    std::vector<WalkItem> items;
    CSelectionWalk walk(script, &job);
    walk.Avoid(job.Core().DataFolder());
    if (!remote)
        walk.Avoid(destination);  // never a copy of the copy
    if (!walk.Run(items)) {
        job.Control()->JbrSdsCloseDevice(store);
        return ERROR_SUCCESS;
    }
    LONGLONG files = 0, bytes = 0;
    for (const WalkItem& item : items)
        if (!item.IsFolder()) {
            ++files;
            bytes += item.size;
        }
    job.AddSelected(files, bytes);

    job.SetState(JOB_RUNNING);
    job.SetTask(L"Copying");
    job.BeginStep(L"Copying");
    CCopyRun run(job, store, *target, server);
    bool whole = true;
    for (const WalkItem& item : items) {
        if (run.Failed() || !job.ProceedWith(item.path)) {
            whole = false;
            break;
        }
        run.Item(item, mode);
    }
    whole = whole && !run.Failed();
    // Removing or copying back is done only after the whole selection went through.
    if (whole && mode == Mirror)
        run.RemoveUnselected();
    if (whole && mode == Sync)
        run.CopyBack();
    job.EndStep();
    job.SetCurrent(std::wstring(), 0);
    job.Control()->JbrSdsCloseDevice(store);
    return run.OutOfRoom() ? JBR_E_IO : ERROR_SUCCESS;
}

} // namespace vyxeng
