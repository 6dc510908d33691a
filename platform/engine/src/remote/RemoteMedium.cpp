// The media of the remote stores on their servers (see RemoteMedium.h for the layout).
#include "RemoteInternal.h"
#include "RemoteMedium.h"
#include "../EngineText.h"
#include "../MediumOps.h"
#include "../UploadedCatalogue.h"
#include "Vyxw32sup.h"
#include "VyxUtils.h"

namespace vyxeng {

namespace {

// Keeps media on a remote server as numbered chunk files with a length file beside them, and gives
// the engine local copies to work on. A writing session runs PrepareRemoteMedium, then
// CommitRemoteMedium, which may be repeated, then EndRemoteSession; they share the endpoint,
// remote name, chunk size and committed length in RemoteSession. Reading goes through
// OpenMediumForReading, which fetches the chunks asked for into a throwaway file.
// RebuildFromRemote fills a catalogue from the one last uploaded and from the media themselves.
// How long a medium is, and so which chunks count, is decided by its length file.
std::wstring ValueOf(const std::wstring& text, const wchar_t* key, bool* found = nullptr)
{
    // Tells a key with an empty value from a missing one, as both return an empty string.
    if (found)
        *found = false;
    const size_t n = wcslen(key);
    std::wstring value;
    for (const std::wstring& line : SplitTextLines(text)) {
        // The key matches in any case and must be followed at once by the equals sign, so Port
        // does not match PortRange=1. The loop does not stop at a match: when a key stands twice,
        // the last line counts.
        if (line.size() > n && line[n] == L'=' && _wcsnicmp(line.c_str(), key, n) == 0) {
            value = line.substr(n + 1);
            if (found)
                *found = true;
        }
    }
    return value;
}

bool ReadNumber(const std::wstring& text, long low, long high, long& value)
{
    // Nine digits at most keep the number within a 32-bit long. Signs and spaces, which wcstol
    // would accept, are refused as well. A number out of range is still stored in value, so
    // callers must go by the result.
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    value = wcstol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// A medium's length file on the server (MediumBytes.h), when it has one.
struct Manifest : ChunkManifest
{
    bool present = false;
};

DWORD ReadManifest(IRemoteClient& client, const std::wstring& remote, Manifest& m, std::wstring& why)
{
    std::string text;
    const DWORD rc = client.Get(LengthFileOf(remote), 0, 4096, text);
    // No length file means a medium that is not there yet, and callers look at present. Other
    // failures must stay errors, or PrepareRemoteMedium would start an existing medium anew
    // because of a lost connection.
    if (rc == JBR_E_UNKNOWN_OBJECT) {
        m.present = false;
        return ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) {
        why = client.LastError();
        return rc;
    }
    if (!ReadManifestText(text, m)) {
        why = L"the server's length file of " + remote + L" is damaged";
        return JBR_E_DAMAGED;
    }
    m.present = true;
    return ERROR_SUCCESS;
}

// The medium file's path below the device's folder, as the name on the server: each name
// percent-encoded in UTF-8, so that any server keeps it as it is.
DWORD RemoteNameOf(const DeviceRecord& device, const std::wstring& file, std::wstring& remote)
{
    const std::wstring base = device.folder + L"\\";
    if (file.size() <= base.size() || _wcsnicmp(file.c_str(), base.c_str(), base.size()) != 0)
        return JBR_E_INVALID_ARGUMENT;
    std::wstring rel = file.substr(base.size());
    for (wchar_t& c : rel)
        if (c == L'\\')
            c = L'/';
    remote.clear();
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find(L'/', start);
        if (end == std::wstring::npos)
            end = rel.size();
        std::wstring name = UrlEncodePath(rel.substr(start, end - start));
        // A slash inside a name cannot occur (the path was split on them).
        remote += (remote.empty() ? L"" : L"/") + name;
        start = end + 1;
    }
    // Encoding leaves dots alone, so a name such as .. comes through it unchanged and is refused
    // here, as is an empty name.
    return IsSafeRemotePath(remote) ? ERROR_SUCCESS : JBR_E_INVALID_ARGUMENT;
}

// Fetches chunks of a medium into a new local file of the medium's length: chunk 0 (the header)
// and those of [from, from + length) (length -1: all). The rest of the file is a hole.
DWORD FetchInto(IRemoteClient& client, const std::wstring& remote, const Manifest& m, const std::wstring& local,
                LONGLONG from, LONGLONG length, std::wstring& why)
{
    HANDLE file = CreateFileW(LongPath(local).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        why = L"the local copy " + local + L" cannot be made";
        return JBR_E_IO;
    }
    DWORD rc = ERROR_SUCCESS;
    if (m.length > 0) {
        // Chunks count from 0. With a medium of 250 bytes in chunks of 100, last is 2; from 120
        // and length 50 give first 1 and end 169 / 100 = 1, so chunks 0 and 1 are fetched.
        const LONGLONG last = (m.length - 1) / m.chunk;
        LONGLONG first = 0, end = last;
        if (length >= 0) {
            first = from / m.chunk;
            // A length of 0 still takes the chunk that holds from. A range that runs past the
            // medium is cut back to its last chunk.
            end = length == 0 ? first : (from + length - 1) / m.chunk;
            if (end > last)
                end = last;
        }
        for (LONGLONG i = 0; i <= last && rc == ERROR_SUCCESS; ++i) {
            if (i != 0 && (i < first || i > end))
                continue;
            // Straight into its place in the file, block by block.
            CFileSink sink;
            sink.Attach(file, i * m.chunk);
            // The last chunk may be shorter: 250 - 2 * 100 = 50 bytes. Just that many are asked
            // for, since the chunk on the server can already be longer when CommitRemoteMedium has
            // rewritten it but not yet the length file.
            const LONGLONG want = (i == last) ? m.length - i * m.chunk : m.chunk;
            rc = client.GetInto(ChunkFileOf(remote, i), 0, want, sink);
            // A success of GetInto is not taken as proof of a complete chunk; the bytes the sink
            // took are compared as well.
            if (rc == ERROR_SUCCESS && sink.Taken() != want) {
                why = L"the chunk " + ChunkFileOf(remote, i) + L" on the server is shorter than its medium says";
                rc = JBR_E_DAMAGED;
            } else if (rc != ERROR_SUCCESS) {
                why = client.LastError();
            }
        }
        LARGE_INTEGER size;
        // Gives the file the medium's full length even when the last chunk was not fetched, so
        // that sizes and offsets are those of the medium.
        size.QuadPart = m.length;
        if (rc == ERROR_SUCCESS && (!SetFilePointerEx(file, size, NULL, FILE_BEGIN) || !SetEndOfFile(file)))
            rc = JBR_E_IO;
    }
    // Closed before a failed copy is deleted, as the file was opened without sharing.
    CloseHandle(file);
    if (rc != ERROR_SUCCESS)
        DeleteFileW(LongPath(local).c_str());
    return rc;
}

// Random, so that several readers of one medium do not work in the same local file.
std::wstring RandomSuffix()
{
    unsigned int r = 0;
    rand_s(&r);
    wchar_t text[16];
    swprintf(text, 16, L".fetch-%08x", r);
    return text;
}

// Hands back the endpoint as well as the client, because a RemoteSession keeps it to connect again
// at each commit. client is set even when Connect fails, so callers must go by the code.
DWORD ConnectTo(const DeviceRecord& device, std::unique_ptr<IRemoteClient>& client, RemoteEndpoint& endpoint,
                std::wstring& why)
{
    DWORD rc = RemoteEndpointOf(device, endpoint, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    client = MakeRemoteClient(endpoint);
    rc = client->Connect();
    if (rc != ERROR_SUCCESS)
        why = client->LastError();
    return rc;
}

} // namespace

bool IsStoreType(int devtype)
{
    return devtype == JBR_DEVTYPE_FTP || devtype == JBR_DEVTYPE_WEB || devtype == JBR_DEVTYPE_ONLINE;
}

bool IsRemoteStore(const DeviceRecord& device)
{
    if (!IsStoreType(device.devtype))
        return false;
    bool named = false;
    // A Server line with nothing after the equals sign counts as none, in line with the check in
    // RemoteEndpointFromData.
    return !ValueOf(device.extra, L"Server", &named).empty();
}

// For a device that is not a store at all, both this and IsRemoteStore give false;
// OpenMediumForReading then opens its file in place.
bool IsServerlessStore(const DeviceRecord& device)
{
    return IsStoreType(device.devtype) && !IsRemoteStore(device);
}

std::wstring ServerlessStoreText(const DeviceRecord& device)
{
    return L"The store " + device.name + L" names no server, so it cannot keep backups: set its server, user and "
           L"folder in the device's settings. Backups that earlier versions kept for it on this machine (in " +
           device.folder + L") are left there and not read.";
}

DWORD RemoteEndpointFromData(int devtype, const std::wstring& text, RemoteEndpoint& e, std::wstring& why)
{
    // Starts from the defaults, so a port, time-out or number of tries that is missing or empty
    // stays at 0, 20000 ms or 3. After a failure the endpoint may be half filled and is not for
    // use.
    e = RemoteEndpoint();
    e.ftp = devtype == JBR_DEVTYPE_FTP;
    e.server = ValueOf(text, L"Server");
    if (e.server.empty()) {
        why = L"the store has no server: its backups were kept in a local folder by an earlier version; "
              L"configure its server to use it";
        return JBR_E_NOT_SUPPORTED;
    }
    // These characters would give an address built from the name a user, a path, a query or a line
    // break, so they are refused before a client sees them.
    if (e.server.size() > 255 || e.server.find_first_of(L" /\\@?#\t\r\n") != std::wstring::npos) {
        why = L"the server's name is not usable: " + e.server;
        return JBR_E_INVALID_ARGUMENT;
    }
    long number = 0;
    bool found = false;
    const std::wstring port = ValueOf(text, L"Port", &found);
    // A value that is there but is no valid number is an error, not a silent default; the time-out
    // and the number of tries follow the same rule.
    if (found && !port.empty()) {
        if (!ReadNumber(port, 1, 65535, number)) {
            why = L"the port is not a number from 1 to 65535";
            return JBR_E_INVALID_ARGUMENT;
        }
        e.port = static_cast<unsigned>(number);
    }
    e.user = ValueOf(text, L"User");
    const std::wstring encoded = ValueOf(text, L"Password");
    if (!encoded.empty()) {
        const std::string stored = ToUtf8(encoded);
        // FromUtf8 reads the plain text up to its first NUL, which the zero-filled buffer supplies
        // after a shorter text.
        std::vector<char> plain(stored.size() + 16, '\0');
        if (SvcDecodeSecret(stored.c_str(), static_cast<DWORD>(plain.size()), plain.data()) != ERROR_SUCCESS) {
            why = L"the store's password is not in its encoded form";
            return JBR_E_INVALID_ARGUMENT;
        }
        e.password = FromUtf8(plain.data());
        // Wiped by hand, as a vector frees its memory without clearing it. The endpoint wipes its
        // own copy when it goes.
        SecureZeroMemory(plain.data(), plain.size());
    }
    std::wstring folder = ValueOf(text, L"RemoteFolder");
    for (wchar_t& c : folder)
        if (c == L'\\')
            c = L'/';
    std::wstring clean;
    size_t start = 0;
    while (start < folder.size()) {
        size_t end = folder.find(L'/', start);
        if (end == std::wstring::npos)
            end = folder.size();
        if (end > start)
            clean += (clean.empty() ? L"" : L"/") + folder.substr(start, end - start);
        start = end + 1;
    }
    if (!clean.empty() && !IsSafeRemotePath(clean)) {
        why = L"the remote folder is not usable: " + folder;
        return JBR_E_INVALID_ARGUMENT;
    }
    // FTP keeps a leading slash, because there it makes the folder absolute instead of relative to
    // the login folder: /backups stays /backups for FTP and becomes backups for WebDAV.
    e.folder = (!folder.empty() && folder[0] == L'/' && e.ftp ? L"/" : L"") + clean;
    const std::wstring tls = ValueOf(text, L"TLS");
    e.tls = tls == L"1" || _wcsicmp(tls.c_str(), L"yes") == 0;
    // Refused rather than ignored, so that a store set to TLS is not reached without it.
    if (e.tls && e.ftp) {
        why = L"FTP stores are reached without TLS";
        return JBR_E_NOT_SUPPORTED;
    }
    const std::wstring timeout = ValueOf(text, L"TimeoutSeconds", &found);
    if (found && !timeout.empty()) {
        if (!ReadNumber(timeout, 1, 600, number)) {
            why = L"the time-out is not a number of seconds from 1 to 600";
            return JBR_E_INVALID_ARGUMENT;
        }
        e.timeoutMs = static_cast<DWORD>(number) * 1000;
    }
    const std::wstring attempts = ValueOf(text, L"Attempts", &found);
    if (found && !attempts.empty()) {
        if (!ReadNumber(attempts, 1, 10, number)) {
            why = L"the number of tries is not from 1 to 10";
            return JBR_E_INVALID_ARGUMENT;
        }
        e.attempts = static_cast<int>(number);
    }
    return ERROR_SUCCESS;
}

DWORD RemoteEndpointOf(const DeviceRecord& device, RemoteEndpoint& endpoint, std::wstring& why)
{
    return RemoteEndpointFromData(device.devtype, device.extra, endpoint, why);
}

// Tests by really connecting, so a test that succeeds also makes the store's folder where it is
// missing.
DWORD TestRemoteStore(const RemoteEndpoint& endpoint, std::wstring& why)
{
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(endpoint);
    const DWORD rc = client->Connect();
    if (rc != ERROR_SUCCESS)
        why = client->LastError();
    return rc;
}

// Fills the session and, for a medium that has data, leaves a working copy at file that holds
// chunk 0 and the last chunk; what lies between them is not fetched. A new or empty medium leaves
// no local file.
DWORD PrepareRemoteMedium(const DeviceRecord& device, const std::wstring& file, RemoteSession& session, std::wstring& why,
                          LONGLONG newChunk)
{
    std::unique_ptr<IRemoteClient> client;
    DWORD rc = ConnectTo(device, client, session.endpoint, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RemoteNameOf(device, file, session.remote);
    if (rc != ERROR_SUCCESS)
        return rc;
    session.localFile = file;
    Manifest m;
    rc = ReadManifest(*client, session.remote, m, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A working copy left by a session that never ended counts for nothing: the server's
    // medium is the medium.
    DeleteFileW(LongPath(file).c_str());
    session.committed = m.present ? m.length : 0;
    if (!m.present || m.length == 0) {
        // A new medium takes the chunk size asked for when IsChunkSize accepts it. One with data
        // keeps the size in its length file, because its chunks on the server are cut at those
        // places.
        session.chunk = IsChunkSize(newChunk) ? newChunk : kDefaultChunk;
        return ERROR_SUCCESS;
    }
    session.chunk = m.chunk;
    const LONGLONG last = (m.length - 1) / m.chunk;
    // With 250 bytes in chunks of 100, last is 2 and this asks for 50 bytes from 200.
    // CommitRemoteMedium needs them: when the medium grows it sends that chunk whole, old bytes
    // included.
    return FetchInto(*client, session.remote, m, file, last * m.chunk, m.length - last * m.chunk, why);
}

// Connects anew for each commit. When a chunk cannot be sent, the length file is not touched and
// session.committed keeps its value, so a later call starts again from the same chunk.
DWORD CommitRemoteMedium(RemoteSession& session, std::wstring& why)
{
    HANDLE file = CreateFileW(LongPath(session.localFile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        why = L"the working copy of the medium cannot be read";
        return JBR_E_IO;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    const LONGLONG length = size.QuadPart;
    const LONGLONG chunk = session.chunk;
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(session.endpoint);
    DWORD rc = client->Connect();
    const std::wstring parent = RemoteParentOf(session.remote);
    if (rc == ERROR_SUCCESS && !parent.empty())
        rc = client->MakeFolder(parent);
    // The chunks from the one the server's medium ends in (it is rewritten whole).
    const LONGLONG from = (session.committed < length ? session.committed : length) / chunk;
    // With chunks of 100, growing from 250 to 420 gives from 2 and last 4: chunk 2 is sent again
    // with its 50 new bytes, then chunk 3, then chunk 4 with 20 bytes. Chunks below from are not
    // sent. A length of 0 gives last -1, so the loop sends nothing.
    const LONGLONG last = length > 0 ? (length - 1) / chunk : -1;
    std::string data;
    // A failed Connect or MakeFolder comes through here without a pass of the loop, so that the
    // file is closed in one place and the error text is picked up at the end. One chunk at a time
    // is held in memory.
    for (LONGLONG i = from; i <= last && rc == ERROR_SUCCESS; ++i) {
        const LONGLONG want = i == last ? length - i * chunk : chunk;
        data.resize(static_cast<size_t>(want));
        LARGE_INTEGER at;
        at.QuadPart = i * chunk;
        DWORD got = 0;
        if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN) || !ReadFile(file, &data[0], static_cast<DWORD>(want), &got, NULL) ||
            got != want) {
            why = L"the working copy of the medium cannot be read";
            rc = JBR_E_IO;
            break;
        }
        rc = client->Put(ChunkFileOf(session.remote, i), data.data(), data.size());
    }
    CloseHandle(file);
    if (rc == ERROR_SUCCESS) {
        // Until this Put succeeds, readers go by the old length and do not see the new chunks.
        // Sent earlier, it could announce bytes that are not on the server yet.
        ChunkManifest m;
        m.length = length;
        m.chunk = chunk;
        const std::string manifest = ManifestText(m);
        rc = client->Put(LengthFileOf(session.remote), manifest.data(), manifest.size());
    }
    if (rc == ERROR_SUCCESS) {
        // A medium that became shorter (overwritten) loses its chunks past the new end.
        const LONGLONG oldLast = session.committed > 0 ? (session.committed - 1) / chunk : -1;
        // Going from 250 to 150 with chunks of 100, oldLast is 2 and last is 1, so chunk 2 goes.
        // The shorter length is already in place, so no length file counts on the removed chunk.
        // Results are not looked at: a chunk left behind lies past the end and is not read.
        for (LONGLONG i = last + 1; i <= oldLast; ++i)
            client->Remove(ChunkFileOf(session.remote, i));
        session.committed = length;
        // What uploads cut short by a dying server left under temporary names.
        std::vector<RemoteEntry> entries;
        // The name without its folder, to compare with the entries of the list: unit/medium.ext
        // gives medium.ext. A failure in this clean-up does not change the result, as the commit
        // already stands.
        const std::wstring base = session.remote.substr(parent.empty() ? 0 : parent.size() + 1);
        if (client->List(parent, entries) == ERROR_SUCCESS)
            for (const RemoteEntry& e : entries)
                if (!e.folder && e.name.compare(0, base.size(), base) == 0 && e.name.find(L".part-") != std::wstring::npos)
                    client->Remove(parent.empty() ? e.name : parent + L"/" + e.name);
    }
    // A failure to read the working copy has filled why already, and the client knows nothing of
    // it. Text that is in why on entry would be kept too, so callers should pass it empty.
    if (rc != ERROR_SUCCESS && why.empty())
        why = client->LastError();
    return rc;
}

// Reports no failure: when the snapshot or its upload does not succeed, the media on the server
// are untouched and RebuildFromRemote can still read them.
void EndRemoteSession(CEngineCore& core, DWORD deviceNumber, RemoteSession& session)
{
    DeleteFileW(LongPath(session.localFile).c_str());
    // The catalogue as it stands now, for another machine's engine that attaches the store.
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(deviceNumber);
    const std::wstring snapshot = session.localFile + RandomSuffix();
    std::string quoted = ToUtf8(snapshot);
    // Doubles each quote for the SQL string, so it's becomes it''s. p moves past both, or the
    // search would find the second quote again without end.
    for (size_t p = 0; (p = quoted.find('\'', p)) != std::string::npos; p += 2)
        quoted.insert(p, 1, '\'');
    // VACUUM INTO writes a consistent copy of the open database and refuses a target that already
    // holds data, hence the random name. The lock covers this step alone, so the catalogue is not
    // held during the upload.
    try {
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        catalogue->Db().Exec(("VACUUM INTO '" + quoted + "'").c_str());
    } catch (...) {
        DeleteFileW(LongPath(snapshot).c_str());
        return;
    }
    HANDLE file = CreateFileW(LongPath(snapshot).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, NULL) && got)
        data.append(buffer, got);
    CloseHandle(file);
    DeleteFileW(LongPath(snapshot).c_str());
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(session.endpoint);
    // The name is the one AdoptUploadedCatalogue asks for. Put renames over it once the upload is
    // complete, so another machine finds the former catalogue or this one, not a part.
    if (client->Connect() == ERROR_SUCCESS)
        client->Put(L"catalogue.db", data.data(), data.size());
}

// For a remote store the medium opened is a partial copy: outside chunk 0 and the chunks holding
// [from, from + length) it has the right size but not the medium's bytes. The caller must name the
// range it will read, or give length -1 for the whole medium.
DWORD OpenMediumForReading(CEngineCore& core, DWORD deviceNumber, const std::wstring& file, CMediumFile& medium,
                           LONGLONG from, LONGLONG length)
{
    DeviceRecord device;
    if (core.GetDevice(deviceNumber, device) && IsServerlessStore(device))
        return JBR_E_NOT_SUPPORTED;
    if (!IsRemoteStore(device))
        return medium.OpenForReading(file);
    std::unique_ptr<IRemoteClient> client;
    RemoteEndpoint endpoint;
    std::wstring why, remote;
    DWORD rc = ConnectTo(device, client, endpoint, why);
    if (rc == ERROR_SUCCESS)
        rc = RemoteNameOf(device, file, remote);
    Manifest m;
    if (rc == ERROR_SUCCESS)
        rc = ReadManifest(*client, remote, m, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Chunks without a length file do not make a medium, even if some are on the server.
    if (!m.present)
        return JBR_E_UNKNOWN_MEDIA;
    const std::wstring parent = ParentOf(file);
    if (!parent.empty())
        CreateFolderTree(parent);
    // Not file itself: a writing session keeps its working copy under that name, and
    // PrepareRemoteMedium deletes what it finds there.
    const std::wstring local = file + RandomSuffix();
    rc = FetchInto(*client, remote, m, local, from, length, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = medium.OpenForReading(local);
    // The copy goes when the medium is closed (it is open with delete sharing).
    DeleteFileW(LongPath(local).c_str());
    return rc;
}

namespace {

// A device catalogue that holds nothing yet takes the rows of the catalogue the store's last
// writer uploaded, with each medium's file named for this machine. The upload is outside input:
// it is read as an attached database through the columns of this engine's tables only, and a
// file that fails its check or lacks them is left for the media to be read instead.
bool AdoptUploadedCatalogue(CEngineCore& core, const DeviceRecord& device, IRemoteClient& client)
{
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
    const std::wstring copy = catalogue->Path() + L".upload" + RandomSuffix();
    LONGLONG size = 0;
    if (client.GetFile(L"catalogue.db", copy, &size) != ERROR_SUCCESS)
        return false;
    bool whole = false;
    if (size >= 512) {
        HANDLE file = CreateFileW(LongPath(copy).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        char head[16] = {};
        DWORD got = 0;
        // A quick look before SQLite opens the copy: the 16 bytes are the 15 characters of its
        // header text and the NUL after them.
        whole = file != INVALID_HANDLE_VALUE && ReadFile(file, head, sizeof(head), &got, NULL) && got == sizeof(head) &&
                memcmp(head, "SQLite format 3\0", 16) == 0;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    bool adopted = false;
    std::string quoted = ToUtf8(copy);
    for (size_t p = 0; (p = quoted.find('\'', p)) != std::string::npos; p += 2)
        quoted.insert(p, 1, '\'');
    if (whole) {
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        CSqlDb& db = catalogue->Db();
        // A throw can come before or after the ATTACH; this tells whether there is something to
        // detach.
        bool attached = false;
        try {
            // The rows come in with their own ids, which could clash with those of media already
            // here. The throw leads to the catch below, as the other refusals do.
            if (!catalogue->ListMedia().empty())
                throw CSqlError(1, "the catalogue holds media already");
            // Checked alone first (schema, rows, bounded work); only then read through this
            // engine's own columns.
            std::string why;
            if (CheckUploadedCatalogue(copy, db, why) != ERROR_SUCCESS) {
                SvcLogMessage(0, "%s", ("The catalogue uploaded to the store " + ToUtf8(device.name) +
                                        " is not taken: " + why).c_str());
                throw CSqlError(1, "the uploaded catalogue is refused: " + why);
            }
            db.Exec(("ATTACH DATABASE '" + quoted + "' AS up").c_str());
            attached = true;
            // One transaction spans the copying and the renaming, so that rows still naming the
            // writer's files are not committed when a later step fails.
            CSqlTransaction t(db);
            // Ids are copied unchanged because other tables refer to them, as sessions do to media
            // and versions to nodes and sessions. Rows that are referred to go in before those
            // that refer to them.
            db.Exec("INSERT INTO main.media(id, name, ext, unit, file, fkey, volid, created, format, writes, sequence, full)"
                    " SELECT id, name, ext, unit, file, fkey, volid, created, format, writes, sequence, full FROM up.media;"
                    "INSERT INTO main.sessions(id, media, setid, created, name, type, number, state, encrypted, rekovo,"
                    " rotation, activity, files, bytes, warnings, errors) SELECT id, media, setid, created, name, type,"
                    " number, state, encrypted, rekovo, rotation, activity, files, bytes, warnings, errors FROM up.sessions;"
                    "INSERT INTO main.nodes(id, parent, name, key, made) SELECT id, parent, name, key, made FROM up.nodes;"
                    "INSERT INTO main.versions(node, session, btime, attrib, mtime, size, position, implicit, changed)"
                    " SELECT node, session, btime, attrib, mtime, size, position, implicit, changed FROM up.versions;"
                    "INSERT INTO main.session_keys(session, method, rounds, salt, keycheck)"
                    " SELECT session, method, rounds, salt, keycheck FROM up.session_keys;");
            // Each medium's file as this machine names it (the rows name the writer's).
            for (const MediaRow& m : catalogue->ListMedia()) {
                JBR_MEDIAINFO info = {};
                CopyField(info.mediaName, m.name);
                CopyField(info.mediaExt, m.ext);
                CopyField(info.deviceUnit, m.unit);
                MediumName name;
                // One medium without a name here turns down the whole upload; RebuildFromRemote
                // then reads the media one by one.
                if (ReadMediumName(core, device, info, name) != ERROR_SUCCESS)
                    throw CSqlError(1, "a medium of the uploaded catalogue has no name here");
                // file and fkey must change together, as fkey is worked out from file.
                CSqlStmt u(db, "UPDATE main.media SET file = ?2, fkey = ?3 WHERE id = ?1");
                u.Bind(1, m.id).Bind(2, name.file).Bind(3, FoldKey(name.file));
                u.Run();
            }
            t.Commit();
            adopted = true;
        } catch (const CSqlError&) {
            adopted = false;
        }
        // The transaction has left its scope by now, which matters because SQLite does not detach
        // a database inside one. A failed DETACH does not change whether the rows were adopted.
        if (attached) {
            try {
                db.Exec("DETACH DATABASE up");
            } catch (const CSqlError&) {
            }
        }
    }
    // Comes after the DETACH, when the database no longer has the copy attached. The copy goes
    // whether it was adopted or not.
    DeleteFileW(LongPath(copy).c_str());
    return adopted;
}

} // namespace

// A medium that fails does not stop the others; the first such code is returned at the end.
// Failing to connect or to list a folder ends the work at once, and rows adopted before that stay.
DWORD RebuildFromRemote(CEngineCore& core, const DeviceRecord& device, std::wstring& why)
{
    std::unique_ptr<IRemoteClient> client;
    RemoteEndpoint endpoint;
    DWORD rc = ConnectTo(device, client, endpoint, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The catalogue the last writer uploaded, when this one is empty; the media it does not know
    // are then read from the server as below.
    AdoptUploadedCatalogue(core, device, *client);
    // The length files of the store's folder and the folders below it (a bounded walk).
    std::vector<std::wstring> media, folders(1, std::wstring());
    // folders grows while it is walked, so it is read by index; an iterator would not survive
    // push_back. The empty first name is the store's own folder, and folders past the 256th are
    // not listed.
    for (size_t i = 0; i < folders.size() && i < 256; ++i) {
        std::vector<RemoteEntry> entries;
        rc = client->List(folders[i], entries);
        if (rc != ERROR_SUCCESS) {
            why = client->LastError();
            return rc;
        }
        for (const RemoteEntry& e : entries) {
            const std::wstring path = folders[i].empty() ? e.name : folders[i] + L"/" + e.name;
            // unit/medium.ext.len yields unit/medium.ext. ReadManifest gets back to the length
            // file through LengthFileOf, so its ending and this one must agree.
            if (e.folder)
                folders.push_back(path);
            else if (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, L".len") == 0)
                media.push_back(path.substr(0, path.size() - 4));
        }
    }
    DWORD failure = ERROR_SUCCESS;
    for (const std::wstring& remote : media) {
        // Back to the medium's unit, name and extension.
        std::wstring rel;
        size_t start = 0;
        while (start <= remote.size()) {
            size_t end = remote.find(L'/', start);
            if (end == std::wstring::npos)
                end = remote.size();
            // Undoes RemoteNameOf name by name: unit/My%20tape.ext becomes unit\My tape.ext.
            // Decoding after the split keeps an encoded slash from being taken for a separator
            // between names here.
            rel += (rel.empty() ? L"" : L"\\") + UrlDecode(remote.substr(start, end - start));
            start = end + 1;
        }
        const size_t slash = rel.rfind(L'\\');
        const std::wstring unit = slash == std::wstring::npos ? std::wstring() : rel.substr(0, slash);
        const std::wstring leaf = rel.substr(slash == std::wstring::npos ? 0 : slash + 1);
        // The last dot parts name and extension: a.b.ext gives a.b and ext. A leaf without a dot,
        // or whose last dot is its first character, is passed over.
        const size_t dot = leaf.rfind(L'.');
        if (dot == std::wstring::npos || dot == 0)
            continue;
        JBR_MEDIAINFO info = {};
        CopyField(info.mediaName, leaf.substr(0, dot));
        CopyField(info.mediaExt, leaf.substr(dot + 1));
        CopyField(info.deviceUnit, unit);
        MediumName name;
        if (ReadMediumName(core, device, info, name) != ERROR_SUCCESS)
            continue;
        {
            std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            MediaRow row;
            // A row alone is not enough: a medium listed without sessions is read from the server
            // again. The lock ends with this block, so it is not held during the download and the
            // import.
            if (catalogue->FindMedia(name.file, row) && !catalogue->ListSessions(row.id).empty())
                continue;  // the catalogue knows it
        }
        Manifest m;
        rc = ReadManifest(*client, remote, m, why);
        // From 0 with length -1 takes every chunk, so the import gets the complete medium, under
        // the name this machine gives it.
        if (rc == ERROR_SUCCESS && m.present)
            rc = FetchInto(*client, remote, m, name.file, 0, -1, why);
        if (rc == ERROR_SUCCESS)
            rc = ImportMedium(core, device, info);
        // The local file served the import only and goes whether that succeeded or not, before the
        // next medium is fetched; local space is needed for one medium at a time.
        DeleteFileW(LongPath(name.file).c_str());
        if (rc != ERROR_SUCCESS && failure == ERROR_SUCCESS)
            failure = rc;
    }
    return failure;
}

} // namespace vyxeng
