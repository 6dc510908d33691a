// What the jobs share: the job's device, store walks, target paths and overwrite rules.
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../remote/RemoteMedium.h"

#include "CJobScript.h"

#include <memory>

namespace vyxeng {

// The code is padded to eight hex digits, so 5 becomes 0x00000005; that makes ten characters and
// fits the buffer with room to spare.
std::wstring CodeText(DWORD code)
{
    wchar_t text[32];
    swprintf(text, 32, L"0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Keeps the low 24 bits of the handle, the form in which the engine's device records are looked up
// here; a handle of 0x01000005 gives device 5.
DWORD DeviceNumber(const JBR_DEVICE& device)
{
    return device.hSDD.hHandle & 0x00FFFFFFUL;
}

// The script picks its device out of the engine's current list. Each refusal made here is logged
// before its code is returned, so callers need only pass the code on.
DWORD FindJobDevice(CJobContext& job, JBR_DEVICE& device)
{
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    DWORD rc = job.Control()->JbrGetDevices(-1, list.get());
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The engine's devices could not be listed (" + CodeText(rc) + L")");
        return rc;
    }
    int index = -1;
    // The index is used on the device array right below, so one outside 0 to numDevices - 1 counts
    // as an unknown device even when the script reports success.
    if (job.Script().FindDeviceIndex(*list, index) != ERROR_SUCCESS || index < 0 || index >= list->numDevices) {
        job.Error(L"The job's device is not known to the engine: " +
                  std::wstring(job.Script().DeviceName.GetString()));
        return JBR_E_UNKNOWN_DEVICE;
    }
    device = list->device[index];
    job.SetDevice(device.name);
    DeviceRecord record;
    // Copy jobs are exempt from this refusal. A record that cannot be read does not fail the job
    // here; FindJobDeviceRecord, which needs the record, returns an error for it.
    if (job.JobType() != Copy && job.Core().GetDevice(DeviceNumber(device), record) && IsServerlessStore(record)) {
        job.Error(ServerlessStoreText(record));
        return JBR_E_NOT_SUPPORTED;
    }
    return ERROR_SUCCESS;
}

// Adds two demands to FindJobDevice: the device has the wanted flag, and its record can be read. A
// flag of 0 demands nothing of the device, and the text in takes serves only the log line. The
// device is already filled in when either demand fails, so callers go by the return code.
DWORD FindJobDeviceRecord(CJobContext& job, JBR_DEVICE& device, DeviceRecord& record, DWORD flag, const wchar_t* takes)
{
    const DWORD rc = FindJobDevice(job, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (flag != 0 && !(device.flags & flag)) {
        job.Error(L"The device does not take " + std::wstring(takes) + L": " + std::wstring(device.name));
        return JBR_E_NOT_SUPPORTED;
    }
    if (!job.Core().GetDevice(DeviceNumber(device), record))
        return JBR_E_UNKNOWN_DEVICE;
    return ERROR_SUCCESS;
}

// Walks depth first with its own stack instead of recursion, so deep folder trees do not use up
// the thread's stack. All rows of a folder are visited before any of its subfolders is entered:
// with A and B at the top, the order is A, B, the contents of A, then the contents of B. The
// visitor's result counts for containers only, where false leaves out everything below. The walk
// returns false only when the job may not proceed.
bool WalkCatalogue(CJobContext& job, CCatalogue& catalogue, const CatalogueView& view,
                   const std::function<bool(const StoredItem&)>& visit)
{
    struct Level
    {
        long long node;
        std::wstring path;
    };
    // The walk starts at node 0 with an empty path, so top items get their bare name as path,
    // without a leading separator.
    std::vector<Level> folders(1, Level{0, std::wstring()});
    while (!folders.empty()) {
        const Level folder = folders.back();
        folders.pop_back();
        // Asked once per folder, before its rows are read; a stop therefore takes effect between
        // folders unless the visitor looks for it too.
        if (!job.Proceed())
            return false;
        std::vector<ObjectRow> rows;
        {
            // The lock covers the read alone. The visitor runs without it and may take it itself,
            // as CMediumReader::For does with its catalogue; a std::mutex locked twice by one
            // thread would hang.
            std::lock_guard<std::mutex> cl(catalogue.Lock());
            rows = catalogue.Children(view, folder.node, std::wstring(), 0x7FFFFFFF);
        }
        std::vector<Level> deeper;
        for (const ObjectRow& row : rows) {
            StoredItem item;
            item.path = folder.path.empty() ? row.name : folder.path + L"\\" + row.name;
            item.container = row.container;
            item.attributes = row.attrib | (row.container ? FILE_ATTRIBUTE_DIRECTORY : 0);
            item.modified = row.mtime;
            item.size = row.size;
            item.position = row.position;
            item.session = row.session;
            item.node = row.node;
            if (visit(item) && item.container)
                deeper.push_back(Level{row.node, item.path});
        }
        // Pushed in reverse because the last one pushed is taken first; the subfolders are then
        // entered in the order of their rows.
        for (auto it = deeper.rbegin(); it != deeper.rend(); ++it)
            folders.push_back(*it);
    }
    return true;
}

// Works through two maps: session to medium file name, then file name to open medium. Sessions
// stored on the same medium thus share one open file. The reader keeps ownership of the returned
// pointer; when it is null, the code says why.
CMediumFile* CMediumReader::For(long long session, DWORD& code)
{
    code = ERROR_SUCCESS;
    auto f = m_files.find(session);
    if (f == m_files.end()) {
        SessionRow s;
        MediaRow m;
        {
            std::lock_guard<std::mutex> cl(m_catalogue->Lock());
            if (!m_catalogue->GetSession(session, s) || !m_catalogue->GetMedia(s.media, m)) {
                code = JBR_E_UNKNOWN_SESSION;
                return nullptr;
            }
        }
        // The file name is remembered even if the open below fails; a later call then skips the
        // catalogue and tries just the open again.
        f = m_files.insert(std::make_pair(session, m.file)).first;
    }
    auto o = m_open.find(f->second);
    if (o == m_open.end()) {
        std::unique_ptr<CMediumFile> medium(new CMediumFile());
        // Within a running engine the medium is opened through the engine and the catalogue's
        // device; without one the file is opened directly.
        code = CEngineCore::Current() ? OpenMediumForReading(*CEngineCore::Current(), m_catalogue->Device(), f->second, *medium)
                                      : medium->OpenForReading(f->second);
        if (code != ERROR_SUCCESS)
            return nullptr;
        o = m_open.insert(std::make_pair(f->second, std::move(medium))).first;
    }
    return o->second.get();
}

// Prepares the coders before data is read, so that a missing or wrong key shows up front. It ends
// at the first failure, and coders made until then stay. Sessions that already have a coder are
// passed over, so it can be called again with more sessions.
DWORD CMediumReader::OpenKeys(CJobContext& job, const std::set<long long>& sessions)
{
    std::wstring secret;
    DWORD failure = ERROR_SUCCESS;
    for (long long id : sessions) {
        if (m_coders.count(id))
            continue;
        SessionCoding coding;
        SessionRow s;
        {
            std::lock_guard<std::mutex> cl(m_catalogue->Lock());
            coding = m_catalogue->GetSessionCoding(id);
            // A session the catalogue does not hold is no failure here; For reports it once its
            // medium is wanted.
            if (!m_catalogue->GetSession(id, s))
                continue;
        }
        if (coding.method == 0) {
            if (s.encrypted) {
                job.Error(L"The session \"" + s.name + L"\" is marked encrypted but holds no key check: it cannot be read");
                failure = JBR_E_DAMAGED;
                break;
            }
            // A coder without a key: it inflates compressed chunks with one zlib stream for the job.
            std::unique_ptr<CChunkCoder> plain;
            // If no plain coder can be made, the job goes on and Coder returns null for this
            // session.
            if (CChunkCoder::ForStoredSession(coding, std::wstring(), plain) == ERROR_SUCCESS)
                m_coders[id] = std::move(plain);
            continue;
        }
        // The key is fetched from the script when the first encrypted session needs it, then
        // reused for the others.
        if (secret.empty())
            secret = job.Script().SecretKey.GetString();
        std::unique_ptr<CChunkCoder> coder;
        const DWORD rc = CChunkCoder::ForStoredSession(coding, secret, coder);
        if (rc == JBR_E_KEY_REQUIRED) {
            job.Error(L"The session \"" + s.name + L"\" is encrypted (" + CChunkCoder::MethodName(coding.method) +
                      L") and the job gives no secret key: nothing was read or written");
        } else if (rc == JBR_E_WRONG_KEY) {
            job.Error(L"The secret key is not the one of the encrypted session \"" + s.name +
                      L"\": nothing was read or written");
        } else if (rc != ERROR_SUCCESS) {
            job.Error(L"The keys of the session \"" + s.name + L"\" could not be made (" + CodeText(rc) + L")");
        }
        if (rc != ERROR_SUCCESS) {
            failure = rc;
            // Leaves the loop instead of returning, so that the secret is still wiped below.
            break;
        }
        m_coders[id] = std::move(coder);
    }
    WipeText(secret);
    return failure;
}

// Looks up only what OpenKeys made; null means that no coder was made for the session.
CChunkCoder* CMediumReader::Coder(long long session)
{
    auto it = m_coders.find(session);
    return it == m_coders.end() ? nullptr : it->second.get();
}

// Presents a stored item as if a search on disk had found it, so that the script's QueryState can
// judge it like a live file.
unsigned long StoredState(const CJobContext& job, const StoredItem& item)
{
    WIN32_FIND_DATAW data;
    ZeroMemory(&data, sizeof(data));
    data.dwFileAttributes = item.attributes ? item.attributes : FILE_ATTRIBUTE_NORMAL;
    if (item.container)
        data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    data.dwFileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    // The 64-bit size is split into two halves: 5 GB (0x140000000) gives high 1 and low
    // 0x40000000.
    data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(item.size) >> 32);
    data.nFileSizeLow = static_cast<DWORD>(item.size & 0xFFFFFFFF);
    data.ftLastWriteTime = ToFileTime(item.modified);
    // The item carries only its modification time, so the other two times are given the same
    // value.
    data.ftCreationTime = data.ftLastWriteTime;
    data.ftLastAccessTime = data.ftLastWriteTime;
    const size_t slash = item.path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? item.path : item.path.substr(slash + 1);
    // wcsncpy adds no terminator when it cuts a long name; the last character stays zero from the
    // ZeroMemory above.
    wcsncpy(data.cFileName, name.c_str(), MAX_PATH - 1);
    return job.Script().QueryState(item.path.c_str(), &data);
}

namespace {

// Empty names are dropped, so doubled or trailing separators leave no trace. False means that no
// name was left; the names themselves are not checked here.
bool SplitPlain(const std::wstring& path, std::vector<std::wstring>& names)
{
    names.clear();
    size_t i = 0;
    while (i < path.size()) {
        const size_t next = path.find(L'\\', i);
        const std::wstring name = path.substr(i, next == std::wstring::npos ? std::wstring::npos : next - i);
        if (!name.empty())
            names.push_back(name);
        if (next == std::wstring::npos)
            break;
        i = next + 1;
    }
    return !names.empty();
}

bool IsDriveName(const std::wstring& name)
{
    return name.size() == 2 && name[1] == L':' && iswalpha(name[0]);
}

// The names of a stored path with its first name as it may stand on disk: "C:" and "\\srv".
bool StoredNames(const std::wstring& storedPath, std::vector<std::wstring>& names)
{
    std::wstring rest = storedPath;
    std::wstring server;
    // The server is taken off first, because SplitPlain would drop the two leading separators that
    // mark it.
    if (rest.compare(0, 2, L"\\\\") == 0) {
        const size_t end = rest.find(L'\\', 2);
        server = rest.substr(2, end == std::wstring::npos ? std::wstring::npos : end - 2);
        if (!IsPlainFileName(server))
            return false;
        rest = end == std::wstring::npos ? std::wstring() : rest.substr(end);
    }
    // A server without anything after it is accepted; without a server there must be at least one
    // name, which the drive check below relies on.
    if (!SplitPlain(rest, names) && server.empty())
        return false;
    if (!server.empty()) {
        names.insert(names.begin(), L"\\\\" + server);
    } else if (!IsDriveName(names[0])) {
        return false;
    }
    // Starts at 1 because the first name is a drive or a server, checked above, and holds
    // characters that a plain name would not.
    for (size_t i = 1; i < names.size(); ++i)
        if (!IsPlainFileName(names[i]))
            return false;
    return true;
}

// The character after the folder's part must be a separator, so C:\Database is not below C:\Data.
// A folder that keeps its own trailing separator, such as a drive root, needs no second one. The
// folder itself does not count as below.
bool IsBelow(const std::wstring& folder, const std::wstring& path)
{
    const std::wstring f = FoldKey(TrimSeparators(folder));
    const std::wstring p = FoldKey(path);
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (p[f.size()] == L'\\' || f.back() == L'\\');
}

} // namespace

// The drive or server becomes an ordinary folder, which keeps items of different origins apart:
// below D:\Out, C:\Docs\a.txt goes to D:\Out\C\Docs\a.txt, and \\srv\share\a.txt to
// D:\Out\srv\share\a.txt. The target is set only on success.
bool TargetBelow(const std::wstring& folder, const std::wstring& storedPath, std::wstring& target)
{
    std::vector<std::wstring> names;
    if (folder.empty() || !StoredNames(storedPath, names))
        return false;
    std::wstring first = names[0];
    if (IsDriveName(first))
        first = first.substr(0, 1);
    else
        first = first.substr(2);
    std::wstring path = JoinPath(folder, first);
    for (size_t i = 1; i < names.size(); ++i)
        path += L"\\" + names[i];
    const std::wstring full = FullPath(path);
    // Tested on the resolved paths, since resolving can change what the joined names point to.
    if (full.empty() || !IsBelow(FullPath(folder), full))
        return false;
    target = full;
    return true;
}

bool OriginalTarget(const std::wstring& storedPath, std::wstring& target)
{
    std::vector<std::wstring> names;
    if (!StoredNames(storedPath, names))
        return false;
    std::wstring path = names[0];
    // On Windows a bare "C:" means the current folder of that drive; the separator makes it the
    // root.
    if (names.size() == 1)
        path += L"\\";
    for (size_t i = 1; i < names.size(); ++i)
        path += L"\\" + names[i];
    const std::wstring full = FullPath(path);
    if (full.empty())
        return false;
    target = full;
    return true;
}

// True needs at least one name and each name plain; an empty path or one of separators alone is
// refused.
bool IsPlainRelative(const std::wstring& relative)
{
    std::vector<std::wstring> names;
    if (!SplitPlain(relative, names))
        return false;
    for (const std::wstring& n : names)
        if (!IsPlainFileName(n))
            return false;
    return true;
}

// The caller learns through exists whether something stands at the target, apart from the answer:
// a file the rule protects gives false with exists true, a free path gives true with exists false.
bool ShouldOverwrite(int rule, const std::wstring& target, LONGLONG sourceModified, bool& exists)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    exists = GetFileAttributesExW(LongPath(target).c_str(), GetFileExInfoStandard, &a) != 0;
    if (!exists)
        return true;
    if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;  // a folder is never replaced by a file
    return OverwriteAllowed(rule, FromFileTime(a.ftLastWriteTime), sourceModified);
}

bool OverwriteAllowed(int rule, LONGLONG targetModified, LONGLONG sourceModified)
{
    switch (rule) {
    case NoOverwrite:
        return false;
    case OverwriteOlderTarget:
        // Equal times keep the target: one modified at 100 is replaced by a source of 101, but not
        // by a source of 100.
        return targetModified < sourceModified;
    // Any other rule value replaces the target whatever the times are.
    default:
        return true;
    }
}

} // namespace vyxeng
