// Paths of a caller's choosing (the access path of a stored or verified object, the target of a
// recovered one, the local side of a copy): hostile spellings are refused before anything is
// touched, nothing outside the folder named changes, a device never blocks a call, and a thread
// marked as serving a COM client without one to impersonate touches nothing.
#include "EngineTestEnv.h"
#include "CallerFiles.h"
#include "TestBudgets.h"
#include "TestWait.h"

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

using namespace engtest;

namespace {

// A call on a small or hostile input answers within this: far longer than its work takes (a
// store's first call on a loaded two-processor machine, beside a build, has taken over 10 s),
// far shorter than a walk of what a file only claims to hold or a read from a device that never
// ends.
const DWORD kAnswerMs = 30000;

// Everything below a folder: relative name -> bytes.
std::map<std::wstring, std::string> Snapshot(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    remotetest::FilesBelow(folder, L"", names);
    std::map<std::wstring, std::string> files;
    for (const std::wstring& n : names)
        files[n] = ReadBytes(folder + L"\\" + n);
    return files;
}

// Runs a Linux program (Wine starts one by its path) and waits for what it is to do: a Linux
// program's handle cannot be waited on.
bool RunHost(const std::string& command, std::function<bool()> done)
{
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(NULL, &wide[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return vyxtest::PumpUntil(done, kAnswerMs);
}

// A Unix symbolic link made from the Linux side (Wine makes none itself): at the Windows path
// link, to the Windows path target. False when it could not be made.
bool MakeUnixLink(const std::wstring& target, const std::wstring& link)
{
    typedef char*(CDECL * UnixName)(LPCWSTR);
    UnixName unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    char* t = unixName(target.c_str());
    const std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
    char* p = unixName(parent.c_str());
    if (!t || !p)
        return false;
    const std::string command = std::string("/bin/ln -s \"") + t + "\" \"" + p + "/" +
                                Narrow(link.substr(link.find_last_of(L'\\') + 1)) + "\"";
    HeapFree(GetProcessHeap(), 0, t);
    HeapFree(GetProcessHeap(), 0, p);
    return RunHost(command, [&]() { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

// Runs a call on a thread of its own; false when it did not answer within the budget (a device
// that blocks): the thread is then left behind.
bool AnswersAtOnce(std::function<DWORD()> call, DWORD& rc)
{
    std::shared_ptr<DWORD> answer = std::make_shared<DWORD>(0);
    if (!vyxtest::EndsWithin([answer, call]() { *answer = call(); }, kAnswerMs))
        return false;
    rc = *answer;
    return true;
}

TEST(CallerPathTest, HostileSpellingsAreRefusedAndPlainOnesMadeCanonical)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* canonical;  // null: refused
    };
    const Case cases[] = {
        {L"C:\\Data\\a.txt", L"C:\\Data\\a.txt"},
        {L"c:/Data/a.txt", L"C:\\Data\\a.txt"},
        {L"C:\\Data\\", L"C:\\Data"},
        {L"C:\\", L"C:\\"},
        {L"\\\\?\\C:\\Data\\a.txt", L"C:\\Data\\a.txt"},
        {L"\\\\server\\share\\a.txt", L"\\\\server\\share\\a.txt"},
        {L"\\\\?\\UNC\\server\\share\\a.txt", L"\\\\server\\share\\a.txt"},
        {L"", nullptr},
        {L"a.txt", nullptr},
        {L"Data\\a.txt", nullptr},
        {L"C:a.txt", nullptr},
        {L"\\Windows\\a.txt", nullptr},
        {L"C:\\Data\\..\\Windows\\a.txt", nullptr},
        {L"C:\\Data\\.\\a.txt", nullptr},
        {L"C:\\Data\\..", nullptr},
        {L"\\\\?\\C:\\Data\\..\\Windows\\a.txt", nullptr},
        {L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\a.txt", nullptr},
        {L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\a.txt", nullptr},
        {L"\\\\.\\C:\\Data\\a.txt", nullptr},
        {L"\\\\.\\COM1", nullptr},
        {L"\\\\.\\PhysicalDrive0", nullptr},
        {L"\\??\\C:\\a.txt", nullptr},
        {L"\\\\server\\share\\..\\other\\a.txt", nullptr},
        {L"\\\\server", nullptr},
        {L"C:\\Data\\a.txt:hidden", nullptr},
        {L"C:\\Data\\a.txt::$DATA", nullptr},
        {L"C:\\Data\\a.txt.", nullptr},
        {L"C:\\Data\\a.txt ", nullptr},
        {L"C:\\Data.\\a.txt", nullptr},
        {L"C:\\Data \\a.txt", nullptr},
        {L"C:\\Data\\\\a.txt", nullptr},
        {L"C:\\Data\\COM1", nullptr},
        {L"C:\\Data\\com1.txt", nullptr},
        {L"C:\\Data\\CON", nullptr},
        {L"C:\\Data\\NUL.scr", nullptr},
        {L"C:\\Data\\LPT1.txt", nullptr},
        {L"C:\\Data\\AUX\\a.txt", nullptr},
        {L"C:\\Data\\PRN .txt", nullptr},
        {L"C:\\Data\\CONIN$", nullptr},
        {L"C:\\Data\\CLOCK$", nullptr},
        {L"C:\\Data\\COM\x00B9", nullptr},
        {L"C:\\Data\\a*.txt", nullptr},
        {L"C:\\Data\\a?.txt", nullptr},
        {L"C:\\Data\\a<b", nullptr},
        {L"C:\\Data\\a|b", nullptr},
        {L"C:\\Data\\a\"b", nullptr},
        {L"C:\\Data\\a\tb", nullptr},
        {L"C:\\Data\\COM10.txt", L"C:\\Data\\COM10.txt"},
        {L"C:\\Data\\CONSOLE.txt", L"C:\\Data\\CONSOLE.txt"},
        {L"C:\\Data\\a.b.txt", L"C:\\Data\\a.b.txt"},
    };
    for (const Case& c : cases) {
        std::wstring full = L"<untouched>";
        const DWORD rc = vyxeng::CanonicalCallerPath(c.path, full);
        if (c.canonical) {
            EXPECT_EQ(0u, rc) << Narrow(c.path);
            EXPECT_EQ(Narrow(c.canonical), Narrow(full)) << Narrow(c.path);
        } else {
            EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << Narrow(c.path);
            EXPECT_TRUE(full.empty()) << Narrow(c.path);
        }
    }
}

class CallerFilesTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_local = LocalDevice();
        // The folder the caller may name, and one beside it that no call may change.
        CreateDirectoryW((m_dir / L"Inside").c_str(), NULL);
        CreateDirectoryW((m_dir / L"Outside").c_str(), NULL);
        m_dir.WriteFile(L"Outside\\canary.txt", "canary");
        m_dir.WriteFile(L"Outside\\secret.txt", "secret");
        m_links = MakeUnixLink(m_dir / L"Outside", m_dir / L"Inside\\lnk") &&
                  MakeUnixLink(m_dir / L"Outside\\secret.txt", m_dir / L"Inside\\flink.txt");
        m_outside = Snapshot(m_dir / L"Outside");
        wchar_t cwd[MAX_PATH] = L"";
        GetCurrentDirectoryW(MAX_PATH, cwd);
        m_cwd = cwd;
        m_cwdBefore = Names(m_cwd);
        // One stored file to recover.
        SdsStore store = OpenSession(m_local, L"Weekly", L"Monday", 1000, &m_session);
        ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "stored bytes"));
        ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    }

    static std::vector<std::wstring> Names(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do
                names.push_back(d.cFileName);
            while (FindNextFileW(h, &d));
            FindClose(h);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The hostile spellings of a file named name in the folder Outside, as a caller may give them.
    std::vector<std::wstring> Hostile(const std::wstring& name)
    {
        const std::wstring out = m_dir / L"Outside\\" + name;
        const std::wstring in = m_dir / L"Inside";
        std::wstring drive = m_dir.Path().substr(0, 2);
        std::vector<std::wstring> paths = {
            in + L"\\..\\Outside\\" + name,
            name,
            L"..\\Outside\\" + name,
            drive + (m_dir.Path().substr(2) + L"\\Outside\\" + name),
            m_dir.Path().substr(2) + L"\\Outside\\" + name,
            L"\\\\?\\" + in + L"\\..\\Outside\\" + name,
            L"\\\\.\\" + out,
            L"\\\\?\\GLOBALROOT\\??\\" + out,
            out + L":stream",
            out + L"::$DATA",
            out + L".",
            out + L" ",
            m_dir / L"Outside\\COM1",
            m_dir / L"Outside\\NUL.scr",
            m_dir / L"Outside\\LPT1.txt",
            m_dir / L"Outside\\CON",
            L"\\\\.\\COM1",
            in + L"\\lnk\\" + name,
        };
        paths[3] = drive + L"Outside\\" + name;  // drive-relative
        for (std::wstring& p : paths)
            for (wchar_t& c : p)
                if (c == L'/')
                    c = L'\\';
        return paths;
    }

    // Nothing outside changed, nothing appeared in the working folder.
    void ExpectNothingOutsideChanged(const std::string& what)
    {
        EXPECT_EQ(m_outside, Snapshot(m_dir / L"Outside")) << what;
        EXPECT_EQ(m_cwdBefore, Names(m_cwd)) << what << ": the working folder " << Narrow(m_cwd);
    }

    SdsStore Open(DeviceMode mode)
    {
        SdsStore store = {};
        SdsId deviceId = m_local.deviceId, session = m_session;
        JBR_MEDIAINFO m = Medium(L"Weekly");
        EXPECT_EQ(0u, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &session, nullptr, mode, &m, nullptr, &store));
        return store;
    }

    JBR_DEVICE m_local = {};
    SdsId m_session = {};
    bool m_links = false;
    std::map<std::wstring, std::string> m_outside;
    std::wstring m_cwd;
    std::vector<std::wstring> m_cwdBefore;
};

TEST_F(CallerFilesTest, RecoverWritesNothingThroughAHostileTarget)
{
    ASSERT_TRUE(m_links) << "the test's links could not be made";
    SdsStore recover = Open(DeviceRecover);
    size_t tried = 0;
    for (const std::wstring& target : Hostile(L"canary.txt")) {
        LONGLONG size = 0;
        DWORD rc = 0;
        ASSERT_TRUE(AnswersAtOnce([&]() { return m_ctl->JbrSdsRecoverObject(recover, L"C:\\Data\\a.txt", target.c_str(), 0, &size, 0, 0, 0, 0); }, rc))
            << Narrow(target) << ": no answer";
        EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << Narrow(target);
        ExpectNothingOutsideChanged(Narrow(target));
        ++tried;
    }
    // A new file through the link to a folder, and a file link replaced by the recovered file
    // (the link goes, what it led to stays).
    LONGLONG size = 0;
    EXPECT_EQ(Hex(JBR_E_PATH_REFUSED),
              Hex(m_ctl->JbrSdsRecoverObject(recover, L"C:\\Data\\a.txt", (m_dir / L"Inside\\lnk\\made.txt").c_str(), 0, &size, 0, 0, 0, 0)));
    m_ctl->JbrSdsRecoverObject(recover, L"C:\\Data\\a.txt", (m_dir / L"Inside\\flink.txt").c_str(), 0, &size, 0, 0, 0, 0);
    ExpectNothingOutsideChanged("through the links");
    // The plain target inside is written.
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(recover, L"C:\\Data\\a.txt", (m_dir / L"Inside\\a.txt").c_str(), 0, &size, 0, 0, 0, 0));
    EXPECT_EQ("stored bytes", ReadBytes(m_dir / L"Inside\\a.txt"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(recover));
    RecordProperty("paths_tried", static_cast<int>(tried + 3));
}

namespace {

std::wstring FinalName(HANDLE file)
{
    wchar_t name[MAX_PATH * 2] = L"";
    const DWORD n = GetFinalPathNameByHandleW(file, name, MAX_PATH * 2, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    std::wstring named = n > 0 && n < MAX_PATH * 2 ? std::wstring(name, n) : std::wstring();
    if (named.compare(0, 4, L"\\\\?\\") == 0)
        named.erase(0, 4);
    return named;
}

} // namespace

// Wine names an open file by the drive roots it saw up to a second before: a drive mapped to a
// folder above the file and removed again within that second names the file by the gone drive.
// The caller's plain path is still read, not refused as if a link led elsewhere.
TEST_F(CallerFilesTest, AFileTheSystemNamesByADriveJustRemovedIsStillRead)
{
    typedef char*(CDECL * UnixName)(LPCWSTR);
    UnixName unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        GTEST_SKIP() << "drives are mapped through Wine's drive links here";
    wchar_t letter = 0;
    for (wchar_t l = L'Q'; l <= L'Y' && !letter; ++l)
        if (GetDriveTypeW((std::wstring(1, l) + L":\\").c_str()) == DRIVE_NO_ROOT_DIR)
            letter = l;
    ASSERT_NE(0, letter) << "no free drive letter";
    const std::wstring folder = m_dir / L"Inside\\mapped";
    CreateDirectoryW(folder.c_str(), NULL);
    const std::wstring file = m_dir.WriteFile(L"Inside\\mapped\\kept.txt", "kept");
    char* c = unixName(L"C:\\");
    char* f = unixName(folder.c_str());
    ASSERT_TRUE(c && f);
    std::string drives = c, target = f;
    HeapFree(GetProcessHeap(), 0, c);
    HeapFree(GetProcessHeap(), 0, f);
    const size_t at = drives.rfind("/c:");
    ASSERT_NE(std::string::npos, at) << drives;
    const std::string link = drives.substr(0, at + 1) + static_cast<char>(towlower(letter)) + ":";
    const std::wstring root = std::wstring(1, letter) + L":\\";
    auto mapped = [&]() { return GetFileAttributesW((root + L"kept.txt").c_str()) != INVALID_FILE_ATTRIBUTES; };

    bool stale = false;
    DWORD rc = 0;
    HANDLE opened = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 5 && !stale; ++attempt) {
        ASSERT_TRUE(RunHost("/bin/ln -sfn \"" + target + "\" \"" + link + "\"", mapped)) << link;
        // At the start of a second, so that the look, the removal and the engine's first look
        // fall into one.
        const time_t now = time(nullptr);
        ASSERT_TRUE(vyxtest::PumpUntil([&]() { return time(nullptr) != now; }, kAnswerMs));
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        const std::wstring named = FinalName(h);
        if (named.compare(0, 3, root) != 0) {
            CloseHandle(h);
            RunHost("/bin/rm -f \"" + link + "\"", [&]() { return !mapped(); });
            GTEST_SKIP() << "the system names the file " << Narrow(named) << ", not by the drive mapped above it";
        }
        ASSERT_TRUE(RunHost("/bin/rm -f \"" + link + "\"", [&]() { return !mapped(); })) << link;
        stale = FinalName(h).compare(0, 3, root) == 0;
        CloseHandle(h);
        if (stale)
            rc = vyxeng::OpenCallerFileForReading(file, opened);
    }
    if (!stale)
        GTEST_SKIP() << "the drive's removal was seen at once each time";
    ASSERT_EQ(Hex(ERROR_SUCCESS), Hex(rc)) << "the caller's plain path was refused";
    char bytes[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(opened, bytes, sizeof(bytes), &read, NULL));
    EXPECT_EQ("kept", std::string(bytes, read));
    CloseHandle(opened);
}

TEST_F(CallerFilesTest, StoreAndVerifyReadNothingThroughAHostileAccessPath)
{
    ASSERT_TRUE(m_links) << "the test's links could not be made";
    SdsStore store = OpenSession(m_local, L"Daily", L"Tuesday", 2000);
    std::vector<std::wstring> paths = Hostile(L"secret.txt");
    paths.push_back(m_dir / L"Inside\\flink.txt");
    paths.push_back(m_dir / L"Inside\\lnk\\secret.txt");
    int n = 0;
    for (const std::wstring& access : paths) {
        const std::wstring object = L"C:\\Taken\\f" + std::to_wstring(++n) + L".txt";
        LONGLONG size = 0, position = 0;
        DWORD rc = 0;
        ASSERT_TRUE(AnswersAtOnce([&]() {
            return m_ctl->JbrSdsStoreObject(store, object.c_str(), access.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000, &position);
        }, rc)) << Narrow(access) << ": no answer";
        EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << Narrow(access);
    }
    // The store is still usable after every refusal.
    EXPECT_EQ(0u, StoreFile(store, L"C:\\Taken\\plain.txt", "plain"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    SdsStore browse = OpenBrowse(m_local);
    EXPECT_EQ(std::vector<std::wstring>({L"plain.txt"}), List(browse, L"C:\\Taken")) << "nothing else was taken";
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));

    SdsStore verify = Open(DeviceVerify);
    for (const std::wstring& access : Hostile(L"secret.txt")) {
        DWORD rc = 0;
        ASSERT_TRUE(AnswersAtOnce([&]() {
            return m_ctl->JbrSdsVerifyObject(verify, L"C:\\Data\\a.txt", access.c_str(), 0, -1, 0, 0);
        }, rc)) << Narrow(access) << ": no answer";
        EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << Narrow(access);
    }
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(verify));
    ExpectNothingOutsideChanged("store and verify");
}

TEST_F(CallerFilesTest, AFolderThatBecomesALinkWhileAStoreReadsFromItIsNotFollowed)
{
    // A store looks at a folder's parts once for all its files; a folder replaced by a link after
    // that look is still caught at the file the link leads to.
    ASSERT_TRUE(CreateDirectoryW((m_dir / L"Inside\\sub").c_str(), NULL));
    m_dir.WriteFile(L"Inside\\sub\\one.txt", "one");
    m_dir.WriteFile(L"Inside\\sub\\secret.txt", "not the secret");
    SdsStore store = OpenSession(m_local, L"Daily", L"Wednesday", 3000);
    LONGLONG size = 0, position = 0;
    const std::wstring one = m_dir / L"Inside\\sub\\one.txt", secret = m_dir / L"Inside\\sub\\secret.txt";
    ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, L"C:\\Taken\\one.txt", one.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000, &position));
    ASSERT_TRUE(MoveFileW((m_dir / L"Inside\\sub").c_str(), (m_dir / L"Inside\\sub-was").c_str()));
    ASSERT_TRUE(MakeUnixLink(m_dir / L"Outside", m_dir / L"Inside\\sub")) << "the test's link could not be made";
    DWORD rc = 0;
    ASSERT_TRUE(AnswersAtOnce([&]() {
        return m_ctl->JbrSdsStoreObject(store, L"C:\\Taken\\secret.txt", secret.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000,
                                        &position);
    }, rc)) << "no answer";
    EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << "the secret was read through the link";
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    SdsStore browse = OpenBrowse(m_local);
    EXPECT_EQ(std::vector<std::wstring>({L"one.txt"}), List(browse, L"C:\\Taken")) << "nothing else was taken";
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
    ExpectNothingOutsideChanged("a store through a folder that became a link");
}

TEST_F(CallerFilesTest, CopyTouchesNothingThroughAHostileLocalPath)
{
    ASSERT_TRUE(m_links) << "the test's links could not be made";
    const JBR_DEVICE target = AddFolderDevice(L"Copies");
    SdsId deviceId = target.deviceId, none = {};
    JBR_MEDIAINFO m = Medium(L"unit");
    SdsStore copy = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsOpenDevice(target.hSDD, &deviceId, &none, nullptr, DeviceCopyTo, &m, nullptr, &copy));
    int n = 0;
    for (const std::wstring& local : Hostile(L"secret.txt")) {
        for (unsigned long direction : {static_cast<unsigned long>(JBR_COPY_TO_DEVICE), static_cast<unsigned long>(JBR_COPY_FROM_DEVICE)}) {
            const std::wstring name = L"c" + std::to_wstring(++n) + L".txt";
            LONGLONG size = 0;
            DWORD rc = 0;
            ASSERT_TRUE(AnswersAtOnce([&]() {
                return m_ctl->JbrSdsCopyObject(copy, direction, local.c_str(), name.c_str(), local.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000);
            }, rc)) << Narrow(local) << ": no answer";
            EXPECT_EQ(Hex(JBR_E_PATH_REFUSED), Hex(rc)) << Narrow(local) << " direction " << direction;
        }
    }
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(copy));
    ExpectNothingOutsideChanged("copy");
}

TEST_F(CallerFilesTest, AClientCallWhoseClientCannotBeImpersonatedTouchesNothing)
{
    // A thread marked as serving a COM client, but outside any call: the client's rights cannot
    // be taken, so nothing is read or written with the process's.
    SdsStore recover = Open(DeviceRecover);
    const std::wstring target = m_dir / L"Inside\\marked.txt";
    const std::wstring source = m_dir.WriteFile(L"Inside\\source.txt", "source");
    DWORD recovered = 0, verified = 0;
    std::thread([&]() {
        JbrClientCall call;
        LONGLONG size = 0;
        recovered = m_ctl->JbrSdsRecoverObject(recover, L"C:\\Data\\a.txt", target.c_str(), 0, &size, 0, 0, 0, 0);
    }).join();
    EXPECT_EQ(Hex(JBR_E_ACCESS_DENIED), Hex(recovered));
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + L".~vyxtmp"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(recover));
    SdsStore store = OpenSession(m_local, L"Daily", L"Tuesday", 2000);
    std::thread([&]() {
        JbrClientCall call;
        LONGLONG size = 0, position = 0;
        verified = m_ctl->JbrSdsStoreObject(store, L"C:\\Taken\\s.txt", source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000, &position);
    }).join();
    EXPECT_EQ(Hex(JBR_E_ACCESS_DENIED), Hex(verified));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
}

} // namespace
