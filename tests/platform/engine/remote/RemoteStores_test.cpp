// The FTP, web and online stores through the engine against the test servers: sessions go to the
// server and nowhere else, come back byte-equal (also through a fresh data root that attaches the
// store), and a wrong password, a refused certificate or a server that dies give clear errors and
// lose nothing.
#include "EngineTestEnv.h"
#include "RemoteServers.h"
#include "TestBudgets.h"
#include "TestTempDir.h"
#include "Sql.h"
#include "CJobScript.h"
#include "TestWait.h"

#include <algorithm>

using namespace engtest;

namespace {

// One row of the test parameter: how a store is added (device type, TLS setting), which entry of
// servers.ini gives its port, and which folder on disk holds what the server received. The server
// name has a second use, since KillCommand lowercases it for the control port.
struct StoreKind
{
    const char* label;
    int devtype;
    const char* server;
    const wchar_t* tls;
    const wchar_t* root;  // the account's folder on the server
};

// The web and online rows share the root folder dav, so their files are kept apart by the folder
// name that SetUp derives from the test name. The first row is also picked by index for
// EarlierFtpStoreTest, so the FTP row has to stay at index 0.
const StoreKind kStoreKinds[] = {
    {"ftp", JBR_DEVTYPE_FTP, "Ftp", L"0", L"ftp/vyx"},
    {"web", JBR_DEVTYPE_WEB, "Dav", L"0", L"dav"},
    {"online", JBR_DEVTYPE_ONLINE, "Davs", L"1", L"dav"},
};

// Shared base of the store tests: it gives each test its own folder on the server, builds the
// device text for the current store kind, and wraps restoring and listing sessions. Tests that
// move to another data root replace m_ctl themselves, and the helpers then work on the new
// control.
class RemoteStoreTest : public EngineTest, public ::testing::WithParamInterface<StoreKind>
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without loaded
    // ports or without the test root that the TLS servers' good certificate chains to.
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_servers.Load());
        ASSERT_TRUE(m_servers.TrustTestRoot());
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised name contains a slash, such as "AWrongPasswordSavesNothing/web". Turned
        // into an underscore it stays one folder level, stores/AWrongPasswordSavesNothing_web, and
        // the label at its end separates the store kinds.
        std::replace(name.begin(), name.end(), '/', '_');
        m_folder = L"stores/" + std::wstring(name.begin(), name.end());
    }

    // Builds the device text as Key=value lines for the current store kind. Name comes first,
    // which AWrongPasswordSavesNothing relies on when it swaps the first line, and the text ends
    // with a newline so that a caller can append further lines. The short time-out and two
    // attempts keep the tests with a dead server brief.
    std::wstring Lines(const std::wstring& password = L"s3cret") const
    {
        const StoreKind& k = GetParam();
        return L"Name=Offsite\nServer=127.0.0.1\nPort=" + std::to_wstring(m_servers.Port(k.server)) +
               L"\nUser=vyx\nPassword=" + password + L"\nRemoteFolder=" + m_folder + L"\nTLS=" + k.tls +
               L"\nTimeoutSeconds=5\nAttempts=2\n";
    }

    // Looks the store up again by its name, which is needed after each change of control or data
    // root because the old handle belongs to the released control. EXPECT is used because a
    // function that returns a value cannot hold an ASSERT; a missing store comes back as the
    // zeroed struct with the failure recorded.
    JBR_DEVICE Store()
    {
        JBR_DEVICE d = {};
        EXPECT_TRUE(FindDevice(L"Offsite", d));
        return d;
    }

    // Path on disk of a file the server keeps for this test, such as
    // dav/stores/<test>_web/catalogue.db below the servers' folder. It bypasses the server, so a
    // test can inspect or change what was really uploaded.
    std::wstring OnServer(const std::wstring& name) const
    {
        return m_servers.Root(GetParam().root) + L"/" + m_folder + L"/" + name;
    }

    // Builds a kill command for this store's server: "Dav" with rest "1000000" gives
    // kill/dav/1000000. With an empty rest it gives "kill/dav/", from which the tests cut the
    // server name for the start command: substr(5, size - 6) drops "kill/" and the last slash,
    // leaving "dav". A change to the format here breaks those cuts.
    std::wstring KillCommand(const std::wstring& rest) const
    {
        std::wstring server(GetParam().server, GetParam().server + strlen(GetParam().server));
        // The names in servers.ini start with a capital, while the control port's commands use
        // lower case, as in kill/ftp/0.
        std::transform(server.begin(), server.end(), server.begin(), ::towlower);
        return L"kill/" + server + L"/" + rest;
    }

    // Restores one object into a new local file and returns its bytes. Without a code pointer, a
    // failed restore is a test failure; with one, the caller gets the result code and judges it,
    // as the test of a lost server does.
    std::string Recover(const JBR_DEVICE& device, const SdsId& session, const std::wstring& path, DWORD* code = nullptr)
    {
        const SdsStore store = OpenStore(device, session, StoreQuery);
        // The counter gives every restore its own target, so a failed restore cannot pass by
        // reading back the file of an earlier one.
        const std::wstring target = m_dir / (L"back-" + std::to_wstring(++m_recovered) + L".bin");
        LONGLONG size = 0;
        const DWORD rc = m_ctl->JbrSdsRecoverObject(store, path.c_str(), target.c_str(), 0, &size, 0, 0, 0, 0);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(0u, rc) << "recover " << Narrow(path) << " " << Hex(rc);
        EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(store));
        return ReadBytes(target);
    }

    // The sessions of the store's medium, newest last.
    std::vector<std::pair<SdsId, JBR_SESSIONINFO>> Sessions(const JBR_DEVICE& device)
    {
        std::vector<std::pair<SdsId, JBR_SESSIONINFO>> all;
        SdsFind media = {}, sessions = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&media));
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&sessions));
        Instance instance = {};
        SdsId mediaId = {};
        std::unique_ptr<JBR_MEDIAINFO> mi(new JBR_MEDIAINFO());
        DWORD rc = m_ctl->JbrSdsFindMediaFirst(media, -1, &instance, &mediaId, mi.get());
        while (rc == 0) {
            // The search with -1 is not limited to one device type, so the media of other devices,
            // such as the local one, turn up too and are left out by comparing handles.
            if (instance.hHandle == device.hSDD.hHandle) {
                SdsId id = {};
                JBR_SESSIONINFO info = {};
                DWORD r = m_ctl->JbrSdsFindSessionFirst(sessions, instance, &mediaId, &id, &info, 0);
                while (r == 0) {
                    all.push_back(std::make_pair(id, info));
                    r = m_ctl->JbrSdsFindSessionNext(sessions, &id, &info, 0);
                }
                // One find object serves the session search of every matching medium, so each
                // search is closed before the next one begins. The object itself is released after
                // the outer loop.
                m_ctl->JbrSdsFindSessionClose(sessions);
            }
            rc = m_ctl->JbrSdsFindMediaNext(media, &instance, &mediaId, mi.get());
        }
        m_ctl->JbrSdsFindMediaClose(media);
        m_ctl->JbrSdsReleaseFind(media);
        m_ctl->JbrSdsReleaseFind(sessions);
        // Sorting by setID gives the tests a fixed order, so they can address sessions by index
        // whatever order the search returned them in.
        std::sort(all.begin(), all.end(), [](const std::pair<SdsId, JBR_SESSIONINFO>& a, const std::pair<SdsId, JBR_SESSIONINFO>& b) {
            return a.second.setID < b.second.setID;
        });
        return all;
    }

    remotetest::Servers m_servers;
    std::wstring m_folder;
    int m_recovered = 0;
};

TEST_P(RemoteStoreTest, ASessionGoesToTheServerOnlyAndAFreshDataRootRestoresIt)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    JBR_DEVICE store = Store();
    EXPECT_EQ(-1, store.totspace) << "a server's space is unknown";
    EXPECT_EQ(-1, store.freespace);
    // The password never comes back in clear.
    SdsId id = store.deviceId;
    JBR_DEVICE_DATA data;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(store.hSDD, &id, &data));
    const std::wstring text = JbrGetDeviceDataText(&data);
    EXPECT_EQ(std::wstring::npos, text.find(L"s3cret")) << Narrow(text);

    // The size is chosen for the chunk checks below: 9 MiB + 333 is 9,437,517 bytes, and two
    // chunks of 4 MiB take 8,388,608, so at least 1,048,909 bytes fall into the third chunk,
    // number 000002. This holds because the pattern does not compress.
    const std::string big = remotetest::Pattern(9 * 1024 * 1024 + 333, 1), small = remotetest::Pattern(1234, 2);
    SdsId first = {};
    SdsStore s = OpenSession(store, L"", L"First", 1000, &first);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\big.bin", big));
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\small.txt", small));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    SdsId second = {};
    s = OpenSession(store, L"", L"Second", 2000, &second);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\small.txt", "changed"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    // A session deleted here stays in the server's medium but not in the catalogue that the next
    // session uploads: the fresh data root below takes that catalogue, not a reading of the media.
    SdsId third = {};
    s = OpenSession(store, L"", L"Third", 3000, &third);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\gone.txt", "deleted"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteSession(store.hSDD, &third));
    // This session has to follow the deletion, because its upload replaces the catalogue that
    // still listed Third with one that does not.
    s = OpenSession(store, L"", L"Fourth", 4000);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\last.txt", "last"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));

    // On the server: the medium in chunks, its length and the catalogue.
    EXPECT_FALSE(remotetest::ReadFileBytes(OnServer(L"Offsite.qzd.len")).empty());
    EXPECT_EQ(4u * 1024 * 1024, remotetest::ReadFileBytes(OnServer(L"Offsite.qzd.000000")).size());
    EXPECT_FALSE(remotetest::ReadFileBytes(OnServer(L"Offsite.qzd.000002")).empty());
    EXPECT_FALSE(remotetest::ReadFileBytes(OnServer(L"catalogue.db")).empty());
    // And nowhere on the local disk.
    std::vector<std::wstring> local;
    // The store's name is part of its files' names, as in Offsite.qzd.000000, so a local copy of a
    // chunk would show up in this search.
    remotetest::FilesBelow(m_dir.Path() + L"\\Engine\\Devices", L"", local);
    for (const std::wstring& f : local)
        EXPECT_EQ(std::wstring::npos, f.find(L"Offsite")) << "left locally: " << Narrow(f);

    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(Recover(store, first, L"C:\\Data\\big.bin") == big);
    EXPECT_EQ(small, Recover(store, first, L"C:\\Data\\small.txt"));
    EXPECT_EQ("changed", Recover(store, second, L"C:\\Data\\small.txt"));

    // Another machine: a fresh data root attaches the same store and restores from it.
    vyxtest::TempDir other;
    // The data root is switched while the engine is down: release the control, shut down, set the
    // variable, then start and allocate again. m_ctl is cleared in between so that it does not
    // point to a released control if an ASSERT ends the test early.
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", other.Path().c_str());
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    store = Store();
    const auto sessions = Sessions(store);
    // First, Second and Fourth remain, at index 0, 1 and 2. Finding Third here would mean that the
    // sessions had come from the media, which still hold it.
    ASSERT_EQ(3u, sessions.size()) << "the sessions of the uploaded catalogue, without the deleted one";
    EXPECT_STREQ(L"First", sessions[0].second.BackupSetName);
    EXPECT_STREQ(L"Fourth", sessions[2].second.BackupSetName);
    EXPECT_TRUE(Recover(store, sessions[0].first, L"C:\\Data\\big.bin") == big);
    EXPECT_EQ("changed", Recover(store, sessions[1].first, L"C:\\Data\\small.txt"));
    EXPECT_EQ("last", Recover(store, sessions[2].first, L"C:\\Data\\last.txt"));
}

TEST_P(RemoteStoreTest, AWrongPasswordSavesNothing)
{
    EXPECT_EQ(JBR_E_LOGON_FAILED, AddDevice(GetParam().devtype, Lines(L"wrong")));
    JBR_DEVICE none = {};
    EXPECT_FALSE(FindDevice(L"Offsite", none)) << "nothing saved";
    // Configuring a store with a wrong password saves nothing either.
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, L"Name=Unset\n"));
    JBR_DEVICE unset = {};
    ASSERT_TRUE(FindDevice(L"Unset", unset));
    SdsId did = unset.deviceId;
    JBR_DEVICE_DATA data;
    std::wstring lines = Lines(L"wrong");
    // Swaps the text before the first newline, "Name=Offsite", for the name of the existing
    // device; the newline and the remaining lines stay.
    lines.replace(0, lines.find(L'\n'), L"Name=Unset");
    ASSERT_TRUE(JbrSetDeviceDataText(&data, lines.c_str()));
    EXPECT_EQ(JBR_E_LOGON_FAILED, m_ctl->JbrSdsPutDeviceData(unset.hSDD, &did, &data));
    // The buffer still holds the refused lines, Server= among them, so its absence after this read
    // shows that the stored settings were fetched and that they did not change.
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(unset.hSDD, &did, &data));
    EXPECT_EQ(nullptr, wcsstr(JbrGetDeviceDataText(&data), L"Server=")) << "nothing saved";
}

TEST_P(RemoteStoreTest, AServerLostMidUploadLeavesThePartialSessionAndTheNextOneGoesOn)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    SdsId first = {};
    SdsStore s = OpenSession(store, L"", L"First", 1000, &first);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\a.txt", "alpha"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));

    const std::string big = remotetest::Pattern(6 * 1024 * 1024, 3);
    SdsId cut = {};
    s = OpenSession(store, L"", L"Cut", 2000, &cut);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\big.bin", big));
    // Set after StoreFile has succeeded, so the loss falls into the close. Enough is left to send:
    // even if the first 4 MiB chunk had already gone, 6,291,456 - 4,194,304 = 2,097,152 bytes
    // remain, more than the 1,000,000 the server takes before it dies.
    ASSERT_TRUE(m_servers.Control(KillCommand(L"1000000")));
    EXPECT_EQ(JBR_E_NO_CONNECTION, m_ctl->JbrSdsCloseDevice(s)) << "the lost connection is the store's error";
    // Yields start/ftp, start/dav or start/davs. The servers are started once by the CTest fixture
    // and shared, so later steps and tests need this one running again.
    ASSERT_TRUE(m_servers.Control(L"start/" + KillCommand(L"").substr(5, KillCommand(L"").size() - 6)));
    JBR_SESSIONINFO info = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsGetSessionInfo(store.hSDD, &cut, &info));
    EXPECT_EQ(1, info.iPartialRecInd) << "never reported complete";

    SdsId next = {};
    // The new session goes to the same store after the broken one. The two restores below show
    // that neither the session before the break nor the one after it was harmed by the partial
    // data between them.
    s = OpenSession(store, L"", L"Next", 3000, &next);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\b.txt", "bravo"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    EXPECT_EQ("alpha", Recover(store, first, L"C:\\a.txt"));
    EXPECT_EQ("bravo", Recover(store, next, L"C:\\b.txt"));
}

TEST_P(RemoteStoreTest, ARestoreThatLosesTheServerFailsClearlyAndResumesWhenItComesBack)
{
    // Appending works because Lines() ends with a newline. The device text then has two Attempts
    // lines, 2 and then 4.
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines() + L"Attempts=4\n"));
    const JBR_DEVICE store = Store();
    const std::string big = remotetest::Pattern(5 * 1024 * 1024, 4);
    SdsId first = {};
    SdsStore s = OpenSession(store, L"", L"First", 1000, &first);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\big.bin", big));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    // Dies after 1 MB and is back half a second later: the chunk is taken up again.
    ASSERT_TRUE(m_servers.Control(KillCommand(L"1000000/again")));
    EXPECT_TRUE(Recover(store, first, L"C:\\big.bin") == big);
    // Dies and stays away: a clear error, no file.
    ASSERT_TRUE(m_servers.Control(KillCommand(L"1000000")));
    DWORD rc = 0;
    // Passing rc stops Recover from counting the error as a failure, so both the code and the
    // empty result can be checked here.
    const std::string got = Recover(store, first, L"C:\\big.bin", &rc);
    EXPECT_EQ(JBR_E_NO_CONNECTION, rc);
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(m_servers.Control(L"start/" + KillCommand(L"").substr(5, KillCommand(L"").size() - 6)));
}

// A restore job whose server dies while it reads the medium ends within the store's time-outs,
// once, with an error that names the server, and leaves no file under its real name: it does not
// wait out the same time-outs again for every file of the session.
TEST_P(RemoteStoreTest, ARestoreJobWhoseServerDiesEndsWithAnErrorNamingIt)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    const JBR_DEVICE store = Store();
    SdsId session = {};
    SdsStore s = OpenSession(store, L"", L"First", 1000, &session);
    // 40 files of 20,000 bytes make 800,000 bytes that do not compress, each with its own seed. A
    // server that dies after 5,000 bytes therefore leaves nearly the whole session unread, and
    // waiting out the time-outs again for each file would show in the job's duration.
    const int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(0u, StoreFile(s, L"C:\\Restore\\f" + std::to_wstring(i) + L".bin", remotetest::Pattern(20000, i)));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));

    CJobScript script;
    script.JobType = Restore;
    script.DeviceClassId = store.classId;
    script.DeviceId = store.deviceId;
    script.DeviceName = store.name;
    script.SessionId = session;
    script.RestoreLocation = RestoreToRedirectPath;
    const std::wstring folder = m_dir / L"Back";
    script.RestoreRedirect = folder.c_str();
    script.Select(L"C:\\Restore");
    CreateDirectoryW((m_dir / L"Scripts").c_str(), NULL);
    CString path((m_dir / L"Scripts\\restore.scr").c_str());
    ASSERT_EQ(0u, script.SaveScript(path));
    // The server dies a few kilobytes into the medium and stays away.
    ASSERT_TRUE(m_servers.Control(KillCommand(L"5000")));
    // Taken before the job starts, so that the check further down can tell this job's log from one
    // that was already there.
    const long before = NewestLog().logId;
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    wcsncpy(job->scriptPath, path.GetString(), 4095);
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(0u, m_ctl->JbrJobStart(job.get()));
    // JbrJobStart can return while the job is still running, so the test waits until the engine is
    // idle, for at most kJobMs.
    const bool ended = vyxtest::PumpUntil([&]() { return Idle(); }, vyxtest::budget::kJobMs);
    const ULONGLONG took = GetTickCount64() - start;
    // The server is started again before the result is judged, because a failed ASSERT leaves the
    // test at once and would keep the server down for the tests that follow.
    ASSERT_TRUE(m_servers.Control(L"start/" + KillCommand(L"").substr(5, KillCommand(L"").size() - 6)));
    ASSERT_TRUE(ended) << "the restore did not end within " << vyxtest::budget::kJobMs << " ms";
    RecordProperty("restore_ms", static_cast<int>(took));
    const JBR_LOG_INFO log = NewestLog();
    ASSERT_NE(before, log.logId);
    const std::string text = LogText(log.logId);
    EXPECT_GT(log.numErrors, 0) << text;
    EXPECT_NE(std::string::npos, text.find("server 127.0.0.1")) << text;
    std::vector<std::wstring> left;
    remotetest::FilesBelow(folder, L"", left);
    // Partly restored files may stay behind as long as their names contain .part. A folder that is
    // empty or was not created passes as well.
    for (const std::wstring& f : left)
        EXPECT_NE(std::wstring::npos, f.find(L".part")) << "a file under its real name: " << Narrow(f);
}

// A catalogue on the server is outside input: one changed to run a query without end, to hold
// a loop of folders, triggers, views or other tables, or counts that do not agree with its rows,
// is not taken; the fresh data root reads the media instead, within a bounded time, and restores
// what they hold.
TEST_P(RemoteStoreTest, AChangedUploadedCatalogueIsNotTakenAndTheMediaAreReadInstead)
{
    ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines()));
    JBR_DEVICE store = Store();
    SdsStore s = OpenSession(store, L"", L"First", 1000);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\Sub\\a.txt", "alpha"));
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\b.txt", "bravo"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    const std::wstring uploaded = OnServer(L"catalogue.db");
    // The unchanged catalogue is kept in memory, since every case starts from it and it is put
    // back at the end.
    const std::string honest = remotetest::ReadFileBytes(uploaded);
    ASSERT_FALSE(honest.empty());
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());

    // One change to the catalogue: the SQL that makes it and the words that name it in a failure
    // message.
    struct Case
    {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"versions replaced by a view of an endless query",
         "DROP TABLE versions; CREATE VIEW versions(node, session, btime, attrib, mtime, size, position, implicit) AS"
         " WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n, 1, 0, 0, 0, 0, 0, 0 FROM r;"},
        {"a node that is its own parent", "UPDATE nodes SET parent = id WHERE id = (SELECT max(id) FROM nodes);"},
        {"two nodes that are each other's parent",
         "UPDATE nodes SET parent = (SELECT max(id) FROM nodes) WHERE id = (SELECT min(id) FROM nodes);"},
        {"a version of a node that is not there", "UPDATE versions SET node = 999999 WHERE node = (SELECT max(node) FROM versions);"},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON media BEGIN DELETE FROM sessions; END;"},
        {"a table of its own", "CREATE TABLE extra(x); INSERT INTO extra VALUES(1);"},
        {"an index of its own", "CREATE INDEX extra_index ON nodes(name);"},
        {"a session whose count does not agree", "UPDATE sessions SET files = files + 750;"},
    };
    vyxtest::TempDir roots;
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts from the honest bytes, so the changes do not add up and a refusal can
        // be put down to this one.
        ASSERT_TRUE(remotetest::WriteFileBytes(uploaded, honest));
        {
            // The inner block ends the database object's life before the engine starts and fetches
            // the file from the server.
            vyxeng::CSqlDb db;
            ASSERT_NO_THROW(db.Open(uploaded, false)) << c.what;
            ASSERT_NO_THROW(db.Exec(c.sql)) << c.what;
            // In WAL mode the change could still sit in a separate file beside the database. The
            // checkpoint moves it into catalogue.db and the journal mode drops the WAL, so the one
            // file the engine downloads carries the whole change.
            ASSERT_NO_THROW(db.Exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;")) << c.what;
        }
        // Another machine's data root adds the store.
        const std::wstring root = roots / (L"root" + std::to_wstring(++n));
        // A new folder for each case, root1 to root8, so that nothing read from the store in one
        // case can answer for the next.
        CreateDirectoryW(root.c_str(), NULL);
        SetEnvironmentVariableW(L"VYX_DATA_ROOT", root.c_str());
        ASSERT_EQ(0u, JbrInitControl());
        ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
        const ULONGLONG start = GetTickCount64();
        ASSERT_EQ(0u, AddDevice(GetParam().devtype, Lines())) << c.what;
        // Adding the store is the step that reads the catalogue, so a query without end would show
        // up here as a missed time limit.
        EXPECT_LT(GetTickCount64() - start, static_cast<ULONGLONG>(vyxtest::budget::kJobMs)) << c.what << ": the store was added only after";
        store = Store();
        const auto sessions = Sessions(store);
        ASSERT_EQ(1u, sessions.size()) << c.what;
        // Two files were stored. In the last case the catalogue claims 2 + 750 = 752, so the value
        // 2 shows that the count came from the medium.
        EXPECT_EQ(2, sessions[0].second.iTotalFiles) << c.what << ": the counts of the medium";
        EXPECT_EQ("alpha", Recover(store, sessions[0].first, L"C:\\Data\\Sub\\a.txt")) << c.what;
        EXPECT_EQ("bravo", Recover(store, sessions[0].first, L"C:\\Data\\b.txt")) << c.what;
        ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
        m_ctl = nullptr;
        ASSERT_EQ(0u, JbrDeinitControl());
    }
    RecordProperty("catalogues_refused", n);
    ASSERT_TRUE(remotetest::WriteFileBytes(uploaded, honest));
    // Goes back to the fixture's own data root and leaves a live control in m_ctl, as SetUp did.
    // The folders of the cases are below a temporary folder that goes away when this test returns.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_dir.Path().c_str());
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
}

// The label becomes the end of the test name and so of the server folder. GoogleTest needs these
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, RemoteStoreTest, ::testing::ValuesIn(kStoreKinds),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.label); });

// An FTP store that an earlier version saved with the type it had then (11, which the programs
// count as an online device) reads as the FTP store's type and goes on working.
class EarlierFtpStoreTest : public RemoteStoreTest
{
};

// Rewrites the saved device row to the old type while the engine is down, starts the engine on it
// again, and then checks listing, media search, connection test, restore and a new session.
TEST_P(EarlierFtpStoreTest, AStoreSavedWithTheEarlierTypeReadsAsTheFtpStoreAndWorks)
{
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_FTP, Lines()));
    JBR_DEVICE store = Store();
    // The plain number pins the value of JBR_DEVTYPE_FTP itself; the later checks use the constant
    // and would not notice if it changed.
    EXPECT_EQ(14, store.devtype);
    const std::string data = remotetest::Pattern(300 * 1024, 8);
    SdsId session = {};
    SdsStore s = OpenSession(store, L"", L"Before", 1000, &session);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\before.bin", data));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));

    // The row as the earlier version wrote it.
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());
    {
        vyxeng::CSqlDb db;
        db.Open(m_dir.Path() + L"\\Engine\\engine.db", false);
        db.Exec("UPDATE devices SET devtype = 11 WHERE class = 'ftpp://'");
        // Exactly one row must have changed. If the class text matched nothing, the old type would
        // not be in the database and the rest would pass without testing it.
        ASSERT_EQ(1, db.Changes());
    }
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));

    store = Store();
    EXPECT_EQ(JBR_DEVTYPE_FTP, store.devtype) << "read as the FTP store";
    // Device types are asked for as a bit mask, one bit per type: 1 << 11 is 2048 for the old type
    // and 1 << 14 is 16384 for the FTP store. Reading the row must therefore move the device from
    // one bit to the other.
    EXPECT_EQ(0u, Devices(1 << 11).size()) << "no device lists as type 11";
    ASSERT_EQ(1u, Devices(1 << JBR_DEVTYPE_FTP).size());
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    Instance instance = {};
    SdsId mediaId = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaFirst(find, 1 << JBR_DEVTYPE_FTP, &instance, &mediaId, media.get()));
    EXPECT_EQ(JBR_DEVTYPE_FTP, media->iMediaType) << "its media have the type too";
    m_ctl->JbrSdsFindMediaClose(find);
    m_ctl->JbrSdsReleaseFind(find);

    // It tests, restores and takes new sessions.
    SdsId id = store.deviceId;
    JBR_DEVICE_DATA lines;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(store.hSDD, &id, &lines));
    long status = 0;
    wchar_t detail[1024] = L"";
    // The lines passed in are those just read back, which hold no clear password, so the test has
    // to succeed with what the engine itself hands out.
    EXPECT_EQ(0u, m_ctl->zelqTestDevice(store.hSDD, &id, RLX, &lines, &status, detail)) << Narrow(detail);
    EXPECT_EQ(1, status);
    EXPECT_TRUE(Recover(store, session, L"C:\\Data\\before.bin") == data);
    SdsId after = {};
    s = OpenSession(store, L"", L"After", 2000, &after);
    ASSERT_EQ(0u, StoreFile(s, L"C:\\Data\\after.txt", "after"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(s));
    EXPECT_EQ("after", Recover(store, after, L"C:\\Data\\after.txt"));
}

// Tests written for the base fixture are not repeated for a derived one, so this suite runs its
// single test, with the FTP row alone.
INSTANTIATE_TEST_SUITE_P(Stores, EarlierFtpStoreTest, ::testing::Values(kStoreKinds[0]),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.label); });

// Runs without the fixture, so it sets up and takes down its own data root and control. The test
// root is added first: a wrong-name certificate that chains to it is then refused for its name and
// not for an unknown root.
TEST(RemoteStoreCertificates, AStoreBehindAnUntrustedOrWrongCertificateIsNotSaved)
{
    remotetest::Servers servers;
    ASSERT_TRUE(servers.Load());
    ASSERT_TRUE(servers.TrustTestRoot());
    vyxtest::TempDir root;
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", root.Path().c_str());
    ASSERT_EQ(0u, JbrInitControl());
    CControl* ctl = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&ctl));
    for (const char* server : {"Davwrong", "Davself"}) {
        const std::wstring text = L"Name=Bad\nServer=127.0.0.1\nPort=" + std::to_wstring(servers.Port(server)) +
                                  L"\nUser=vyx\nPassword=s3cret\nTLS=1\nAttempts=1\n";
        JBR_DEVICE_DATA data;
        ASSERT_TRUE(JbrSetDeviceDataText(&data, text.c_str()));
        Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_WEB};
        EXPECT_EQ(JBR_E_CERTIFICATE, ctl->JbrSdsAddDevice(add, JBR_DEVTYPE_WEB, &data)) << server;
    }
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    // With -1 the list is not limited to web devices, so a refused store saved under another type
    // would be counted too.
    ASSERT_EQ(0u, ctl->JbrGetDevices(-1, list.get()));
    EXPECT_EQ(1u, list->numDevices) << "only the local device";
    EXPECT_EQ(0u, JbrReleaseControl(ctl));
    EXPECT_EQ(0u, JbrDeinitControl());
    // Passing NULL removes the variable, so later tests in this process do not start on a folder
    // that is deleted when this test ends. It comes after the shutdown, when the engine is done
    // with that folder.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", NULL);
}

} // namespace
