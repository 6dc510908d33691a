// Copy jobs to the FTP and web stores (plain and TLS) against the test servers: normal, mirror and sync
// copies land in the store's folder on the server and nowhere in the engine's folder, a second
// mirror sends nothing, a file larger than a medium chunk streams, a server that dies mid-copy
// ends the job with an error and leaves no part of a file under its name, and a server that is
// down gives a clear error. (A wrong password never reaches a copy: the store is not saved.) And a
// backup job's chunk size: the chunks a new medium is kept in on the server.
#include "EngineTestEnv.h"
#include "RemoteServers.h"
#include "TestWait.h"

#include "CJobScript.h"
#include "ControlHelpers.h"

#include <algorithm>

using namespace engtest;

namespace {

const DWORD kCopyBudgetMs = 120000;

struct Kind
{
    const char* label;
    int devtype;
    const char* server;
    const wchar_t* tls;
    const wchar_t* root;  // the account's folder on the server
};

const Kind kKinds[] = {
    {"ftp", JBR_DEVTYPE_FTP, "Ftp", L"0", L"ftp/vyx"},
    {"web", JBR_DEVTYPE_WEB, "Dav", L"0", L"dav"},
    {"webtls", JBR_DEVTYPE_WEB, "Davs", L"1", L"dav"},
};

bool IsThere(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

FILETIME WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a);
    return a.ftLastWriteTime;
}

// Marks a file as written a minute from now: an edit on the server that is later than any upload
// of this test, whatever the clock's resolution on the server's side.
bool WrittenLater(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += 60ULL * 10000000ULL;
    FILETIME later = {t.LowPart, t.HighPart};
    const BOOL ok = SetFileTime(h, NULL, NULL, &later);
    CloseHandle(h);
    return ok != FALSE;
}

class RemoteCopyTest : public EngineTest, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_servers.Load());
        ASSERT_TRUE(m_servers.TrustTestRoot());
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_folder = L"copies/" + std::wstring(name.begin(), name.end());
        m_tree = m_dir / L"tree";
        CreateDirectoryW(m_tree.c_str(), NULL);
    }

    std::wstring Lines(const std::wstring& password = L"s3cret") const
    {
        const Kind& k = GetParam();
        return L"Name=Offsite\nServer=127.0.0.1\nPort=" + std::to_wstring(m_servers.Port(k.server)) +
               L"\nUser=vyx\nPassword=" + password + L"\nRemoteFolder=" + m_folder + L"\nTLS=" + k.tls +
               L"\nTimeoutSeconds=5\nAttempts=2\n";
    }

    JBR_DEVICE Store()
    {
        JBR_DEVICE d = {};
        EXPECT_TRUE(FindDevice(L"Offsite", d));
        return d;
    }

    // A file of the copy on the server: <store folder>/<unit>/tree/<relative>.
    std::wstring OnServer(const std::wstring& relative) const
    {
        std::wstring r = relative;
        std::replace(r.begin(), r.end(), L'\\', L'/');
        return m_servers.Root(GetParam().root) + L"/" + m_folder + L"/Copies/tree/" + r;
    }

    std::wstring Put(const std::wstring& relative, const std::string& bytes, LONGLONG mtime)
    {
        const std::wstring full = m_tree + L"\\" + relative;
        for (size_t i = m_tree.size() + 1; i < full.size(); ++i)
            if (full[i] == L'\\')
                CreateDirectoryW(full.substr(0, i).c_str(), NULL);
        m_dir.WriteFile(L"tree\\" + relative, bytes);
        HANDLE h = CreateFileW(full.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               0, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, h);
        const FILETIME ft = vyxeng::ToFileTime(mtime);
        SetFileTime(h, NULL, NULL, &ft);
        CloseHandle(h);
        return full;
    }

    std::unique_ptr<CJobScript> CopyScript(const JBR_DEVICE& device, int type)
    {
        std::unique_ptr<CJobScript> s(new CJobScript());
        s->JobType = Copy;
        s->CopyType = type;
        s->Select(m_tree.c_str());
        Aim(*s, device);
        s->DeviceUnit = L"Copies";
        return s;
    }

    static void Aim(CJobScript& script, const JBR_DEVICE& device)
    {
        script.DeviceClassId = device.classId;
        script.DeviceId = device.deviceId;
        script.DeviceName = device.name;
    }

    // Runs a job to its end; its log comes back.
    JBR_LOG_INFO Run(CJobScript& script)
    {
        CreateDirectoryW((m_dir / L"Scripts").c_str(), NULL);
        CString path((m_dir / (L"Scripts\\copy" + std::to_wstring(++m_scripts) + L".scr")).c_str());
        EXPECT_EQ(0u, script.SaveScript(path));
        const long before = NewestLog().logId;
        std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
        wcsncpy(job->scriptPath, path.GetString(), 4095);
        EXPECT_EQ(0u, m_ctl->JbrJobStart(job.get()));
        EXPECT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kCopyBudgetMs)) << "the job did not end";
        const JBR_LOG_INFO log = NewestLog();
        EXPECT_NE(before, log.logId) << "the job wrote a log";
        return log;
    }

    // Nothing of the copy in the engine's folder.
    void NothingLocal()
    {
        std::vector<std::wstring> local;
        remotetest::FilesBelow(m_dir.Path() + L"\\Engine", L"", local);
        for (const std::wstring& f : local) {
            EXPECT_EQ(std::wstring::npos, f.find(L"a.txt")) << "left locally: " << Narrow(f);
            EXPECT_EQ(std::wstring::npos, f.find(L"Copies")) << "left locally: " << Narrow(f);
        }
        EXPECT_FALSE(IsThere(m_dir.Path() + L"\\Engine\\Devices\\Offsite\\Copies"));
    }

    static LONGLONG Now()
    {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        return vyxeng::FromFileTime(ft);
    }

    std::wstring ServerName() const
    {
        std::wstring server(GetParam().server, GetParam().server + strlen(GetParam().server));
        std::transform(server.begin(), server.end(), server.begin(), ::towlower);
        return server;
    }

    remotetest::Servers m_servers;
    std::wstring m_folder;
    std::wstring m_tree;
    int m_scripts = 0;
};

TEST_P(RemoteCopyTest, NormalMirrorAndSyncCopiesLandOnTheServer)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"sub\\b.txt", "bravo", 1500000000);
    std::unique_ptr<CJobScript> copy = CopyScript(store, Normal);

    const JBR_LOG_INFO normal = Run(*copy);
    EXPECT_EQ(0, normal.numErrors) << LogText(normal.logId);
    EXPECT_EQ(2, normal.files_finished) << LogText(normal.logId);
    EXPECT_EQ("alpha", remotetest::ReadFileBytes(OnServer(L"a.txt")));
    EXPECT_EQ("bravo", remotetest::ReadFileBytes(OnServer(L"sub\\b.txt")));
    NothingLocal();

    // Mirror: a file only on the server goes, a changed one is sent again; run twice in a row,
    // the second sends nothing and leaves the server's files as they were.
    CreateDirectoryW((m_servers.Root(GetParam().root) + L"/" + m_folder + L"/Copies/tree/old").c_str(), NULL);
    ASSERT_TRUE(remotetest::WriteFileBytes(OnServer(L"old\\extra.txt"), "x"));
    Put(L"a.txt", "alpha, changed", 1500000100);
    copy->CopyType = Mirror;
    const JBR_LOG_INFO mirror = Run(*copy);
    EXPECT_EQ(0, mirror.numErrors) << LogText(mirror.logId);
    EXPECT_EQ(1, mirror.files_finished) << LogText(mirror.logId);
    EXPECT_FALSE(IsThere(OnServer(L"old\\extra.txt"))) << "mirror removes what the source does not hold";
    EXPECT_FALSE(IsThere(OnServer(L"old"))) << "and its folder";
    EXPECT_EQ("alpha, changed", remotetest::ReadFileBytes(OnServer(L"a.txt")));
    const FILETIME sent = WriteTime(OnServer(L"a.txt"));
    const JBR_LOG_INFO again = Run(*copy);
    EXPECT_EQ(0, again.numErrors) << LogText(again.logId);
    EXPECT_EQ(0, again.files_finished) << "a second mirror sends nothing\n" << LogText(again.logId);
    const FILETIME after = WriteTime(OnServer(L"a.txt"));
    EXPECT_EQ(0, CompareFileTime(&sent, &after));

    // Sync: a file changed on the server since its upload and one only there come back; a new
    // source file goes; nothing is removed.
    ASSERT_TRUE(remotetest::WriteFileBytes(OnServer(L"sub\\b.txt"), "bravo, edited on the server"));
    ASSERT_TRUE(WrittenLater(OnServer(L"sub\\b.txt")));
    ASSERT_TRUE(remotetest::WriteFileBytes(OnServer(L"new.txt"), "made on the server"));
    Put(L"c.txt", "charlie", 1500000000);
    copy->CopyType = Sync;
    const JBR_LOG_INFO sync = Run(*copy);
    EXPECT_EQ(0, sync.numErrors) << LogText(sync.logId);
    EXPECT_EQ(0, sync.numWarnings) << LogText(sync.logId);
    EXPECT_EQ("bravo, edited on the server", ReadBytes(m_tree + L"\\sub\\b.txt"));
    EXPECT_EQ("made on the server", ReadBytes(m_tree + L"\\new.txt"));
    EXPECT_EQ("charlie", remotetest::ReadFileBytes(OnServer(L"c.txt")));
    EXPECT_EQ("alpha, changed", remotetest::ReadFileBytes(OnServer(L"a.txt")));
    EXPECT_EQ("alpha, changed", ReadBytes(m_tree + L"\\a.txt"));
    // Both sides now agree: another sync moves nothing either way.
    const JBR_LOG_INFO settled = Run(*copy);
    EXPECT_EQ(0, settled.numErrors) << LogText(settled.logId);
    EXPECT_EQ(0, settled.files_finished) << LogText(settled.logId);
    NothingLocal();
}

TEST_P(RemoteCopyTest, AFileLargerThanAChunkStreamsAndAServerThatDiesLeavesNoPartUnderItsName)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    const std::string big = remotetest::Pattern(9 * 1024 * 1024 + 77, 5);
    Put(L"big.bin", big, 1500000000);
    std::unique_ptr<CJobScript> copy = CopyScript(store, Mirror);
    const JBR_LOG_INFO first = Run(*copy);
    EXPECT_EQ(0, first.numErrors) << LogText(first.logId);
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(L"big.bin")) == big) << "the big file arrives whole";
    NothingLocal();

    // Changed and sent again whole; changed once more, and the server dies 2 MB into that upload:
    // the job ends with an error that says so, and the server's copy under the real name is still
    // the whole earlier one.
    // Changed now, after its upload (the same size: the time tells).
    const std::string changed = remotetest::Pattern(9 * 1024 * 1024 + 77, 6);
    Put(L"big.bin", changed, Now() + 5);
    const JBR_LOG_INFO second = Run(*copy);
    EXPECT_EQ(1, second.files_finished) << LogText(second.logId);
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(L"big.bin")) == changed);
    ASSERT_TRUE(m_servers.Control(L"kill/" + ServerName() + L"/2000000"));
    Put(L"big.bin", remotetest::Pattern(9 * 1024 * 1024 + 77, 7), Now() + 10);
    const JBR_LOG_INFO killed = Run(*copy);
    ASSERT_TRUE(m_servers.Control(L"start/" + ServerName()));
    EXPECT_GE(killed.numErrors, 1) << LogText(killed.logId);
    const std::string log = LogText(killed.logId);
    EXPECT_NE(std::string::npos, log.find("The copy stops here")) << log;
    EXPECT_TRUE(remotetest::ReadFileBytes(OnServer(L"big.bin")) == changed) << "no part of a file under its name";
}

TEST_P(RemoteCopyTest, ALargeFileComesBackWholeAndAServerThatDiesMidDownloadLeavesNoFileUnderItsName)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> copy = CopyScript(store, Sync);
    const JBR_LOG_INFO first = Run(*copy);
    ASSERT_EQ(0, first.numErrors) << LogText(first.logId);

    // Made on the server, many download blocks long: a sync brings it back byte-equal.
    const std::string made = remotetest::Pattern(6 * 1024 * 1024 + 5, 11);
    ASSERT_TRUE(remotetest::WriteFileBytes(OnServer(L"large.bin"), made));
    const JBR_LOG_INFO back = Run(*copy);
    EXPECT_EQ(0, back.numErrors) << LogText(back.logId);
    EXPECT_EQ(1, back.files_finished) << LogText(back.logId);
    EXPECT_TRUE(ReadBytes(m_tree + L"\\large.bin") == made) << "the large file comes back whole";

    // Changed on the server (grown, so that its size tells); the server dies 2 MB into its
    // download and stays away. The job ends with an error, the local file under its name is the
    // whole earlier one, and nothing of the cut download is left beside it.
    ASSERT_TRUE(remotetest::WriteFileBytes(OnServer(L"large.bin"), remotetest::Pattern(7 * 1024 * 1024 + 5, 12)));
    ASSERT_TRUE(m_servers.Control(L"kill/" + ServerName() + L"/2000000"));
    const JBR_LOG_INFO killed = Run(*copy);
    ASSERT_TRUE(m_servers.Control(L"start/" + ServerName()));
    EXPECT_GE(killed.numErrors, 1) << LogText(killed.logId);
    EXPECT_TRUE(ReadBytes(m_tree + L"\\large.bin") == made) << "no part of a download under the file's name";
    std::vector<std::wstring> files;
    remotetest::FilesBelow(m_tree, L"", files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"large.bin"}), files) << "no temporary file is left";
}

TEST_P(RemoteCopyTest, AServerThatIsDownEndsTheCopyWithItsReason)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> copy = CopyScript(store, Normal);
    ASSERT_TRUE(m_servers.Control(L"kill/" + ServerName() + L"/0"));  // answers once the server has died
    const JBR_LOG_INFO log = Run(*copy);
    ASSERT_TRUE(m_servers.Control(L"start/" + ServerName()));
    EXPECT_GE(log.numErrors, 1) << LogText(log.logId);
    EXPECT_EQ(0, log.files_finished);
    const std::string text = LogText(log.logId);
    EXPECT_NE(std::string::npos, text.find("cannot be opened")) << text;
    EXPECT_NE(std::string::npos, text.find("cannot be reached")) << "the reason in words\n" << text;
    EXPECT_FALSE(IsThere(OnServer(L"a.txt")));
    NothingLocal();
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param.label;
}

TEST_P(RemoteCopyTest, ANewMediumIsKeptInChunksOfTheJobsSizeAndAMediumOnTheServerInItsOwn)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    const std::string big = remotetest::Pattern(4500000, 3);
    Put(L"big.bin", big, 1500000000);
    struct Case
    {
        const char* what;
        const wchar_t* medium;
        int asked;
        LONGLONG chunk;
        const char* line;
    } cases[] = {
        {"a new medium, 1 MB asked", L"One", 0x100000, 1 << 20, "in chunks of 1 MB"},
        {"the same medium, 2 MB asked: it keeps its own", L"One", 0x200000, 1 << 20, "it has them already"},
        {"a new medium, 2 MB asked", L"Two", 0x200000, 2 << 20, "in chunks of 2 MB"},
        {"a new medium, none asked", L"Four", 0, 4 << 20, "in chunks of 4 MB"},
        {"a new medium, a size the page does not offer", L"Odd", 12345, 4 << 20, "is none of 1, 2 or 4 MB"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CJobScript> backup(new CJobScript());
        backup->JobType = Backup;
        backup->BackupType = Full;
        backup->BackupWriteMode = 0;  // append
        backup->BackupVerify = 0;
        backup->Select(m_tree.c_str());
        Aim(*backup, store);
        backup->MediaName = c.medium;
        backup->ChunkSize = c.asked;
        const JBR_LOG_INFO stored = Run(*backup);
        const std::string text = LogText(stored.logId);
        EXPECT_EQ(0, stored.numErrors + stored.numWarnings) << text;
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        const std::wstring medium = m_servers.Root(GetParam().root) + L"/" + m_folder + L"/" + c.medium + L".qzd";
        EXPECT_NE(std::string::npos, remotetest::ReadFileBytes(medium + L".len").find("\nchunk=" + std::to_string(c.chunk) + "\n"));
        EXPECT_EQ(static_cast<size_t>(c.chunk), remotetest::ReadFileBytes(medium + L".000000").size());
        EXPECT_FALSE(remotetest::ReadFileBytes(medium + L".000001").empty()) << "the 4.5 MB file crosses a chunk's end";

        // Restored across the chunks' boundaries.
        const std::wstring folder = m_dir / (L"restored" + std::to_wstring(n++));
        std::unique_ptr<CJobScript> restore(new CJobScript());
        restore->JobType = Restore;
        Aim(*restore, store);
        restore->MediaName = c.medium;
        restore->RestoreLocation = RestoreToRedirectPath;
        restore->RestoreRedirect = folder.c_str();
        restore->Select(m_tree.c_str());
        const JBR_LOG_INFO back = Run(*restore);
        EXPECT_EQ(0, back.numErrors + back.numWarnings) << LogText(back.logId);
        EXPECT_TRUE(remotetest::ReadFileBytes(folder + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2) + L"\\big.bin") == big)
            << "restored byte-equal";
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, RemoteCopyTest, ::testing::ValuesIn(kKinds), KindName);

} // namespace
