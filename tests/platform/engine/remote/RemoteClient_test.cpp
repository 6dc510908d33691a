// The remote store clients against real servers on 127.0.0.1: FTP (pyftpdlib) and WebDAV over
// plain HTTP and TLS (servers.py), started by the CTest fixture.
#include "RemoteServers.h"
#include "remote/RemoteClient.h"
#include "VyxEngineCodes.h"

#include <gtest/gtest.h>
#include <psapi.h>
#include <algorithm>
#include <thread>

using namespace vyxeng;

namespace {

// Failure messages show result codes this way. The 16-byte buffer is ample: "0x", eight digits and
// the terminator take 11 bytes, and a DWORD has no more than eight hex digits.
std::string Hex(DWORD code)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Makes wide text printable in gtest's narrow messages. A character from 128 up becomes '?', so
// the result has one char per wchar_t and is for reading, not for comparing.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// One row of the parameterized suite. The server name serves twice: as the key for the port and,
// in lower case, as the name in the control commands, so "Dav" gives "kill/dav/400000".
struct StoreCase
{
    // Becomes the suffix of the test's name, so it must be unique among the rows and hold only
    // characters gtest takes in a name.
    const char* label;
    const char* server;  // the servers.ini name
    bool ftp, tls;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* root;  // where the server keeps the account's files
};

// The two web rows share one root on disk. Their tests stay apart because the label is part of the
// test's name, which SetUp turns into the folder.
const StoreCase kStores[] = {
    {"ftp", "Ftp", true, false, L"vyx", L"s3cret", L"ftp/vyx"},
    {"dav", "Dav", false, false, L"vyx", L"s3cret", L"dav"},
    {"davs", "Davs", false, true, L"vyx", L"s3cret", L"dav"},
};

class RemoteClientTest : public ::testing::TestWithParam<StoreCase>
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can count on known ports
    // and on a trusted root for the TLS row.
    void SetUp() override
    {
        ASSERT_TRUE(m_servers.Load());
        ASSERT_TRUE(m_servers.TrustTestRoot());
        // A folder of the test's own on the server, so tests do not see each other's files.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // For a parameterized test the name carries the row's label after a slash, as in
        // "RefusesUnsafeNames/dav". The slash has to go, or it would add a folder level.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_folder = L"t-" + std::wstring(name.begin(), name.end()) + L"/store";
    }

    // Call this only after Load, since the port comes from m_servers. The timeout and the number
    // of attempts are kept small because several tests below put a bound on how long a failure may
    // take.
    RemoteEndpoint Endpoint(const StoreCase& c) const
    {
        RemoteEndpoint e;
        e.ftp = c.ftp;
        e.tls = c.tls;
        e.server = L"127.0.0.1";
        e.port = m_servers.Port(c.server);
        e.user = c.user;
        e.password = c.password;
        e.folder = m_folder;
        e.timeoutMs = 5000;
        e.attempts = 3;
        return e;
    }

    // A file of the store as the server keeps it.
    std::wstring OnServer(const StoreCase& c, const std::wstring& path) const
    {
        // Reads past the client, straight from the server's disk, so a fault that Put and Get
        // share cannot hide. For the ftp row "x.bin" lies under ftp/vyx, then the test's folder,
        // then "store".
        return m_servers.Root(c.root) + L"/" + m_folder + L"/" + path;
    }

    remotetest::Servers m_servers;
    std::wstring m_folder;
};

TEST_P(RemoteClientTest, FilesGoToTheServerAndComeBackByteEqual)
{
    const StoreCase& c = GetParam();
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(c));
    ASSERT_EQ(0u, client->Connect()) << Narrow(client->LastError());
    ASSERT_EQ(0u, client->MakeFolder(L"media")) << Narrow(client->LastError());
    ASSERT_EQ(0u, client->MakeFolder(L"media")) << "a folder that is there";
    // 700 * 1024 + 17 is 716817 bytes, so the big file does not end on a round block boundary. The
    // different seeds keep the two files' contents apart.
    const std::string a = remotetest::Pattern(700 * 1024 + 17, 1), b = remotetest::Pattern(1000, 2);
    ASSERT_EQ(0u, client->Put(L"media/chunk 0.bin", a.data(), a.size())) << Narrow(client->LastError());
    ASSERT_EQ(0u, client->Put(L"media/b.bin", b.data(), b.size())) << Narrow(client->LastError());
    // An upload of no bytes must still make a file: the listing below counts it and Get reads it
    // back as empty.
    ASSERT_EQ(0u, client->Put(L"empty.bin", "", 0)) << Narrow(client->LastError());
    // On the server itself, under the store's folder.
    EXPECT_TRUE(a == remotetest::ReadFileBytes(OnServer(c, L"media/chunk 0.bin")));

    std::string got;
    ASSERT_EQ(0u, client->Get(L"media/chunk 0.bin", 0, -1, got)) << Narrow(client->LastError());
    EXPECT_TRUE(got == a) << got.size() << " bytes back of " << a.size();
    got = "x";  // appended to what is there
    // A range from the middle: 5000 bytes from offset 100000 go behind the "x", so got ends up
    // 5001 bytes long.
    ASSERT_EQ(0u, client->Get(L"media/chunk 0.bin", 100000, 5000, got));
    EXPECT_TRUE(got == "x" + a.substr(100000, 5000));
    got.clear();
    // A length of -1 means up to the end of the file. From offset 716807 that leaves exactly the
    // last 10 bytes.
    ASSERT_EQ(0u, client->Get(L"media/chunk 0.bin", a.size() - 10, -1, got));
    EXPECT_TRUE(got == a.substr(a.size() - 10));
    got.clear();
    ASSERT_EQ(0u, client->Get(L"empty.bin", 0, -1, got));
    EXPECT_TRUE(got.empty());

    std::vector<RemoteEntry> entries;
    ASSERT_EQ(0u, client->List(L"", entries)) << Narrow(client->LastError());
    ASSERT_EQ(2u, entries.size());
    // The order of a listing is up to the server, so it is sorted by name before entries are
    // checked by index.
    std::sort(entries.begin(), entries.end(), [](const RemoteEntry& x, const RemoteEntry& y) { return x.name < y.name; });
    EXPECT_EQ(L"empty.bin", entries[0].name);
    EXPECT_FALSE(entries[0].folder);
    EXPECT_EQ(L"media", entries[1].name);
    EXPECT_TRUE(entries[1].folder);
    // The vector still holds the two entries of the listing before. Finding two again, and not
    // four, shows that List replaces its output where Get appends to it.
    ASSERT_EQ(0u, client->List(L"media", entries));
    ASSERT_EQ(2u, entries.size()) << "no temporary names are left behind";
    for (const RemoteEntry& e : entries)
        EXPECT_EQ(e.name == L"b.bin" ? 1000 : static_cast<LONGLONG>(a.size()), e.size) << Narrow(e.name);

    // A new upload replaces the file whole; rename and remove.
    ASSERT_EQ(0u, client->Put(L"media/b.bin", a.data(), 10));
    // The file renamed here was 1000 bytes and has just been overwritten with 10. Reading 10 bytes
    // back under the new name shows that no tail of the longer file survived.
    ASSERT_EQ(0u, client->Rename(L"media/b.bin", L"media/c.bin")) << Narrow(client->LastError());
    got.clear();
    ASSERT_EQ(0u, client->Get(L"media/c.bin", 0, -1, got));
    EXPECT_TRUE(got == a.substr(0, 10));
    // The old name must be gone after the rename, and a missing file has its own code, distinct
    // from a lost connection or a refusal.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_UNKNOWN_OBJECT), client->Get(L"media/b.bin", 0, -1, got));
    ASSERT_EQ(0u, client->Remove(L"media/c.bin")) << Narrow(client->LastError());
    // Remove counts a missing file as success, so a caller can repeat a removal without looking
    // first.
    ASSERT_EQ(0u, client->Remove(L"media/c.bin")) << "removing what is not there";
    ASSERT_EQ(0u, client->List(L"media", entries));
    EXPECT_EQ(1u, entries.size());
}

TEST_P(RemoteClientTest, RefusesUnsafeNames)
{
    // Connect is not called in this test. The names have to be turned down for what they are, with
    // the argument error and not with one from the connection.
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(GetParam()));
    std::string got;
    // The list covers climbing out of the folder directly and from a subfolder, an absolute path,
    // an empty part in the middle, at the end or as the whole name, a backslash and a control
    // character.
    for (const wchar_t* bad : {L"../x", L"a/../../x", L"/abs", L"a//b", L"a\\b", L"", L"a/", L"x\ny"})
        EXPECT_EQ(static_cast<DWORD>(JBR_E_INVALID_ARGUMENT), client->Put(bad, "x", 1)) << Narrow(bad);
    EXPECT_EQ(static_cast<DWORD>(JBR_E_INVALID_ARGUMENT), client->Get(L"..", 0, -1, got));
}

TEST_P(RemoteClientTest, AWrongPasswordIsALogonFailureAndNothingIsWritten)
{
    // A copy of the row, since the password is changed for this test alone.
    StoreCase c = GetParam();
    c.password = L"wrong";
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(c));
    const DWORD started = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(JBR_E_LOGON_FAILED), client->Connect()) << Narrow(client->LastError());
    EXPECT_NE(std::wstring::npos, client->LastError().find(L"password")) << Narrow(client->LastError());
    // The password used is the word "wrong" itself, so the error text must name the password
    // without using that word anywhere, even in a harmless phrase.
    EXPECT_EQ(std::wstring::npos, client->LastError().find(L"wrong")) << "the password is never in the text";
    // Put on a client whose login failed reports the same logon failure, so a caller that ignores
    // Connect's result still learns the reason.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_LOGON_FAILED), client->Put(L"x.bin", "x", 1));
    // The time covers both calls, Connect and Put. With retry pauses of 1 s and 2 s in each they
    // would take 6 s and miss the bound. The unsigned difference stays right when the tick count
    // wraps.
    EXPECT_LT(GetTickCount() - started, 4000u) << "a refused login is not tried again and again";
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(c, L"x.bin")).empty());
}

TEST_P(RemoteClientTest, NoServerIsAClearErrorWithinTheBoundedRetries)
{
    StoreCase c = GetParam();
    RemoteEndpoint e = Endpoint(c);
    // A port that nobody listens on: one of the control server's neighbours is not safe, so
    // take one that was free a moment ago.
    SOCKET s = INVALID_SOCKET;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, which lets the system pick a free one; getsockname then
    // tells which. The socket never listens and is closed before the client tries the port.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    closesocket(s);
    e.port = ntohs(a.sin_port);
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(e);
    const DWORD started = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(JBR_E_NO_CONNECTION), client->Connect());
    EXPECT_FALSE(client->LastError().empty());
    // Not a speed measure: three refused attempts with pauses of 1 s and 2 s between them end
    // within the bound, a client that kept trying would not.
    EXPECT_LT(GetTickCount() - started, 10000u) << "the connection is tried a bounded number of times";
}

TEST_P(RemoteClientTest, AServerThatDiesMidUploadLeavesNoPartFileUnderTheName)
{
    const StoreCase& c = GetParam();
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(c));
    ASSERT_EQ(0u, client->Connect()) << Narrow(client->LastError());
    // The sizes fit the cut at 400000 bytes set below: the second file has 2097152 bytes, so its
    // upload cannot be complete when the server dies.
    const std::string first = remotetest::Pattern(300 * 1024, 3), second = remotetest::Pattern(2 * 1024 * 1024, 4);
    ASSERT_EQ(0u, client->Put(L"chunk.bin", first.data(), first.size()));
    const std::wstring name = std::wstring(c.server, c.server + strlen(c.server));
    std::wstring lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    ASSERT_TRUE(m_servers.Control(L"kill/" + lower + L"/400000"));
    // The cut has to be ordered before this upload and after the first one, which must arrive
    // whole to serve as the earlier version.
    const DWORD rc = client->Put(L"chunk.bin", second.data(), second.size());
    // An EXPECT and not an ASSERT: the test has to go on to the start command below, or the server
    // would stay down for the tests that follow.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_NO_CONNECTION), rc) << Narrow(client->LastError());
    EXPECT_FALSE(client->LastError().empty());
    ASSERT_TRUE(m_servers.Control(L"start/" + lower));
    // The name still holds the whole earlier file.
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(c, L"chunk.bin")) == first);
    // The same client goes on once the server is back.
    ASSERT_EQ(0u, client->Put(L"chunk.bin", second.data(), second.size())) << Narrow(client->LastError());
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(c, L"chunk.bin")) == second);
    // What the dead server kept of the cut upload lies under another name (the store's own
    // sweep removes such names), never under the file's.
    std::vector<RemoteEntry> entries;
    // Both uploads are done by now, so a leftover can only come from the cut one. Such a name must
    // begin with the file's name and ".part-"; a match further inside it does not count.
    ASSERT_EQ(0u, client->List(L"", entries));
    for (const RemoteEntry& e : entries)
        EXPECT_TRUE(e.name == L"chunk.bin" || e.name.find(L"chunk.bin.part-") == 0) << Narrow(e.name);
}

TEST_P(RemoteClientTest, ADownloadCutShortIsTakenUpAgainAtTheByteItReached)
{
    const StoreCase& c = GetParam();
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(c));
    ASSERT_EQ(0u, client->Connect()) << Narrow(client->LastError());
    const std::string data = remotetest::Pattern(3 * 1024 * 1024, 5);
    ASSERT_EQ(0u, client->Put(L"big.bin", data.data(), data.size()));
    std::wstring lower(c.server, c.server + strlen(c.server));
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    // The server dies after 1 MB and is back half a second later.
    ASSERT_TRUE(m_servers.Control(L"kill/" + lower + L"/1000000/again"));
    std::string got;
    // One call spans the cut. Get appends, so a retry that began again at byte 0 without dropping
    // what had arrived would leave more than the 3145728 bytes of the file and fail the
    // comparison.
    ASSERT_EQ(0u, client->Get(L"big.bin", 0, -1, got)) << Narrow(client->LastError());
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
}

// The bytes of Pattern(size, seed) made and checked a block at a time, so that the test itself
// holds no whole file in memory.
class PatternStream
{
public:
    // The arithmetic is unsigned and wraps at 32 bits by design. Seed 9, used below, starts the
    // state at 2415085376. A change here must keep the sequence equal to that of Pattern.
    explicit PatternStream(unsigned seed) : m_v(seed * 2654435761u + 7) {}
    // The state carries over between calls, so the block sizes do not matter: 1000 bytes and then
    // 500 give the same bytes as 1500 at once.
    void Next(char* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            m_v = m_v * 1103515245u + 12345u;
            // Takes bits 16 to 23 of the state, because the lowest bits of such a generator repeat
            // after very few steps.
            out[i] = static_cast<char>(m_v >> 16);
        }
    }

private:
    unsigned m_v;
};

bool WritePatternFile(const std::wstring& path, LONGLONG size, unsigned seed)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    PatternStream p(seed);
    std::vector<char> block(1 << 20);
    bool ok = true;
    for (LONGLONG left = size; left > 0 && ok;) {
        // The last block may be short. For the 41943373 bytes used below, 40 blocks of 1 MB are
        // written and then one of 333 bytes.
        const DWORD n = static_cast<DWORD>(left < static_cast<LONGLONG>(block.size()) ? left : block.size());
        p.Next(block.data(), n);
        DWORD written = 0;
        // A write that succeeds but takes fewer bytes counts as a failure too, and it ends the
        // loop through ok.
        ok = WriteFile(h, block.data(), n, &written, NULL) && written == n;
        left -= n;
    }
    CloseHandle(h);
    return ok;
}

// Where a file first differs from the pattern (-1: nowhere, and it has the pattern's size).
LONGLONG DifferenceFromPattern(const std::wstring& path, LONGLONG size, unsigned seed)
{
    // A file that cannot be opened returns 0, the same as one whose first byte is wrong, so the
    // caller sees a failure either way.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    PatternStream p(seed);
    std::vector<char> want(1 << 20), got(1 << 20);
    LONGLONG at = 0;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, got.data(), static_cast<DWORD>(got.size()), &n, NULL) || n == 0)
            break;
        // How many bytes of this read the pattern still covers. For a file longer than size it
        // falls below n, down to 0 at the end, and the first surplus byte is then reported as the
        // difference at offset size.
        const LONGLONG expected = size - at < n ? size - at : n;
        p.Next(want.data(), static_cast<size_t>(expected));
        for (DWORD i = 0; i < n; ++i)
            if (i >= expected || want[i] != got[i]) {
                CloseHandle(h);
                return at + i;
            }
        at += n;
    }
    CloseHandle(h);
    // The loop also ends on a short file or a read error. A file that matches but stops at 5000000
    // bytes returns 5000000, the place where the first missing byte should be.
    return at == size ? -1 : at;
}

// The most the process's working set grew above where it was at the start, sampled meanwhile.
class WorkingSetWatch
{
public:
    // The first reading is both base and peak. The thread starts in the body, after the members it
    // uses are set, and it holds this, so the object has to stay where it is until Stop.
    WorkingSetWatch() : m_base(Now()), m_peak(m_base)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const SIZE_T now = Now();
                if (now > m_peak)
                    m_peak = now;
                // Growth that comes and goes between two samples, about 2 ms apart, can be missed.
                // The watch is meant for memory that is held for a while, such as a whole file.
                Sleep(2);
            }
        });
    }
    // Needed for a test that leaves early: destroying a std::thread that is still joinable ends
    // the process. After an explicit Stop the thread is no longer joinable and this does nothing
    // more.
    ~WorkingSetWatch() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    SIZE_T Growth() const { return m_peak > m_base ? m_peak - m_base : 0; }
    // A failed query gives 0, which cannot raise the peak.
    static SIZE_T Now()
    {
        PROCESS_MEMORY_COUNTERS c = {};
        c.cb = sizeof(c);
        return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c)) ? c.WorkingSetSize : 0;
    }

private:
    SIZE_T m_base;
    volatile SIZE_T m_peak;
    volatile bool m_stop = false;
    std::thread m_thread;
};

TEST_P(RemoteClientTest, AFileComesBackToDiskInBlocksAndACutDownloadIsTakenUpAgain)
{
    const StoreCase& c = GetParam();
    std::unique_ptr<IRemoteClient> client = MakeRemoteClient(Endpoint(c));
    ASSERT_EQ(0u, client->Connect()) << Narrow(client->LastError());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time from using each other's files
    // in the shared temp folder.
    const std::wstring source = std::wstring(temp) + L"vyx-remote-source-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    const std::wstring local = std::wstring(temp) + L"vyx-remote-back-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    const LONGLONG size = 40LL * 1024 * 1024 + 333;  // many times a download block
    ASSERT_TRUE(WritePatternFile(source, size, 9));
    LONGLONG sent = 0;
    ASSERT_EQ(0u, client->PutFile(L"large.bin", source, &sent)) << Narrow(client->LastError());
    DeleteFileW(source.c_str());
    EXPECT_EQ(size, sent);

    // The server dies 5 MB into the download and is back half a second later: the file is
    // taken up again at the byte it reached, and the whole of it is never held in memory.
    std::wstring lower(c.server, c.server + strlen(c.server));
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    ASSERT_TRUE(m_servers.Control(L"kill/" + lower + L"/5000000/again"));
    LONGLONG got = 0;
    WorkingSetWatch watch;
    // The result is kept and the watch stopped before any check, because the comparison below
    // allocates two 1 MB blocks that are no part of the download. The base was likewise taken
    // after the upload.
    const DWORD rc = client->GetFile(L"large.bin", local, &got);
    watch.Stop();
    ASSERT_EQ(0u, rc) << Narrow(client->LastError());
    EXPECT_EQ(size, got);
    EXPECT_EQ(-1, DifferenceFromPattern(local, size, 9)) << "the first byte that differs";
    // The bound lies between the two outcomes: a client that held the whole file would grow by
    // about 40 MB, one that works in blocks stays well below 16 MB.
    EXPECT_LT(watch.Growth(), static_cast<SIZE_T>(16 * 1024 * 1024)) << "the working set grew by " << watch.Growth();

    // A server that dies and stays away: the download fails and leaves no local file.
    ASSERT_TRUE(m_servers.Control(L"kill/" + lower + L"/3000000"));
    // The local path still holds the whole file of the download before. The check below therefore
    // also says that a failed GetFile leaves no older file at its target.
    const DWORD cut = client->GetFile(L"large.bin", local, &got);
    ASSERT_TRUE(m_servers.Control(L"start/" + lower));
    EXPECT_EQ(static_cast<DWORD>(JBR_E_NO_CONNECTION), cut) << Narrow(client->LastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(local.c_str())) << "no part of the file is left";
    DeleteFileW(local.c_str());

    // A local file that cannot be made: no download.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_IO), client->GetFile(L"large.bin", std::wstring(temp) + L"no\\such\\folder\\x.bin", &got));
    EXPECT_FALSE(client->LastError().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, RemoteClientTest, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.label); });

// ---- Accounts of the FTP server ----------------------------------------------------------------

TEST(RemoteFtpAccounts, AReadOnlyAccountAndAFullDiskAreRefusedWithoutPartFiles)
{
    remotetest::Servers servers;
    ASSERT_TRUE(servers.Load());
    // Both accounts can log in and list; only the upload is turned down. The endpoint sets no
    // folder, so the listing shows the top of the account.
    for (const wchar_t* account : {L"reader", L"full"}) {
        RemoteEndpoint e;
        e.ftp = true;
        e.server = L"127.0.0.1";
        e.port = servers.Port("Ftp");
        e.user = account;
        e.password = std::wstring(account) == L"reader" ? L"r3ad" : L"f8ll";
        e.timeoutMs = 5000;
        std::unique_ptr<IRemoteClient> client = MakeRemoteClient(e);
        ASSERT_EQ(0u, client->Connect()) << Narrow(client->LastError());
        const std::string data = remotetest::Pattern(200 * 1024, 6);
        const DWORD rc = client->Put(L"refused.bin", data.data(), data.size());
        // Either code is accepted, as the failed upload may surface as a refusal or as a lost
        // connection. What counts is that it fails, gives a reason and leaves the client able to
        // list.
        EXPECT_TRUE(rc == JBR_E_REMOTE_REFUSED || rc == JBR_E_NO_CONNECTION) << Narrow(account) << " " << Hex(rc);
        EXPECT_FALSE(client->LastError().empty());
        std::vector<RemoteEntry> entries;
        ASSERT_EQ(0u, client->List(L"", entries)) << Narrow(client->LastError());
        for (const RemoteEntry& x : entries)
            EXPECT_NE(L"refused.bin", x.name);
        if (std::wstring(account) == L"full") {
            for (const RemoteEntry& x : entries)
                EXPECT_EQ(std::wstring::npos, x.name.find(L".part-")) << "a failed upload is cleaned away";
        }
    }
}

// ---- Certificates ------------------------------------------------------------------------------

TEST(RemoteCertificates, AnUntrustedOrWrongNameCertificateRefusesTheConnection)
{
    remotetest::Servers servers;
    ASSERT_TRUE(servers.Load());
    ASSERT_TRUE(servers.TrustTestRoot());
    // The first two rows are the control: the same certificate must pass for the address and for
    // the host name. The other two must fail with the same code, so the words looked for tell the
    // reasons apart.
    struct Case
    {
        const char* server;
        const wchar_t* host;
        DWORD expected;
        const wchar_t* says;
    } cases[] = {
        {"Davs", L"127.0.0.1", 0, L""},
        {"Davs", L"localhost", 0, L""},
        {"Davwrong", L"127.0.0.1", JBR_E_CERTIFICATE, L"another host"},
        {"Davself", L"127.0.0.1", JBR_E_CERTIFICATE, L"trusted"},
    };
    for (const Case& c : cases) {
        RemoteEndpoint e;
        e.tls = true;
        e.server = c.host;
        e.port = servers.Port(c.server);
        e.user = L"vyx";
        e.password = L"s3cret";
        e.folder = L"certificates";
        e.timeoutMs = 5000;
        std::unique_ptr<IRemoteClient> client = MakeRemoteClient(e);
        EXPECT_EQ(c.expected, client->Connect()) << c.server << " " << Narrow(client->LastError());
        // For the rows that succeed the text looked for is empty, which is found in any string, so
        // this check only bites where an error is expected.
        EXPECT_NE(std::wstring::npos, client->LastError().find(c.says)) << Narrow(client->LastError());
        if (c.expected) {
            EXPECT_EQ(c.expected, client->Put(L"x.bin", "x", 1));
        }
    }
    // The plain check on a certificate of the servers' folder.
    const std::string der = remotetest::ReadFileBytes(remotetest::StateFolder() + L"/root.der");
    // The context keeps its own copy of the encoded bytes and has to be freed by the caller, which
    // happens after the check below.
    PCCERT_CONTEXT root = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                       static_cast<DWORD>(der.size()));
    ASSERT_NE(nullptr, root);
    std::wstring why;
    // The test root was made trusted above, so this shows that trust alone is not enough to pass
    // as the server's certificate.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_CERTIFICATE), CheckServerCertificate(root, L"127.0.0.1", why)) << "a root is no server";
    EXPECT_FALSE(why.empty());
    CertFreeCertificateContext(root);
    // No certificate at all is refused with the same code, so a caller can pass on a null context
    // without a check of its own.
    EXPECT_EQ(static_cast<DWORD>(JBR_E_CERTIFICATE), CheckServerCertificate(nullptr, L"127.0.0.1", why));
}

} // namespace
