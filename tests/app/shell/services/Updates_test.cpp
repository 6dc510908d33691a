// The update check and installation against the engine's update folder and an HTTP server on
// 127.0.0.1: no engine call when silent, the request type 99, "no update", the user's choice
// kept whatever the answer, a signed setup handed to the updater (a recorder that keeps its
// command line) in a program folder with blanks, setups that are unsigned, changed or signed by
// someone else refused with and without the marker file, a missing file on the server, a cut-off
// download, a missing updater, and notification 602; then the updater program itself.
#include "TestHttpServer.h"
#include "AppTestSupport.h"
#include "ServicesTestSupport.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UpdateInstaller.h"
#include "UpdateIds.h"
#include "VyxLanguage.h"
#include "VyxNotify.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <atomic>
#include <fstream>
#include <sstream>

using namespace servicestest;

namespace {

std::atomic<int> g_n602(0);

// Looks only at the low 16 bits of the code, so 0x1025A counts as well as 0x25A, which is 602.
long CaptureNotifications(CControl*, int nCode, wchar_t*, wchar_t*, wchar_t*)
{
    if ((nCode & 0xFFFF) == 602)
        ++g_n602;
    return 0x7FFFFFFF;
}

std::vector<std::wstring> g_opened;
bool g_bOpenSucceeds = true;
// Takes the place of the routine that opens a web page. The address is recorded even when the
// answer is failure, so a test can tell an open that failed from one that was not tried.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return g_bOpenSucceeds;
}

// A file that cannot be opened gives an empty string, not an error, so callers that need the file
// check for it first or poll for its content.
std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::wstring FixtureFolder()
{
    return vyxtest::GetEnv(L"VYX_UPDATE_FIXTURES");
}

// True for files and folders alike; any failure to read the attributes counts as missing.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets up a program folder, a work folder and a server for each test, and points the update code
// at them. Program and work folder both have blanks in their paths, so a path left unquoted on a
// command line would show in the recorder's log.
class UpdatesTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // The base SetUp may have stopped at a fatal assertion; without this return the lines
        // below would use an engine or frame that is not ready.
        if (HasFatalFailure())
            return;
        m_fixtures = FixtureFolder();
        ASSERT_FALSE(m_fixtures.empty()) << "VYX_UPDATE_FIXTURES (the signing fixture) is not set";
        ASSERT_TRUE(Exists(m_fixtures + L"\\ready")) << "the signed fixtures were not made";
        ASSERT_TRUE(m_server.Started());
        // The program folder has blanks in its path; its updater is the recorder.
        m_program = m_dir / L"Program Files (x86)";
        CreateDirectoryW(m_program.c_str(), NULL);
        m_program += L"\\Zelq Online Backup";
        CreateDirectoryW(m_program.c_str(), NULL);
        // The unsigned setup serves as recorder here: started under the name UpdateApp.exe, it
        // logs the command line it was given.
        ASSERT_TRUE(CopyFileW((m_fixtures + L"\\setup-unsigned.exe").c_str(), (m_program + L"\\UpdateApp.exe").c_str(), FALSE));
        m_work = m_dir / L"work temp";
        CreateDirectoryW(m_work.c_str(), NULL);
        // The work folder is handed over with a trailing backslash, while m_work is kept without
        // one and the tests add their own.
        SetUpdateWorkFolder((m_work + L"\\").c_str());
        // The signer of this file stands for the signer of the running program, against which a
        // downloaded setup is compared. The test process itself need not be signed.
        SetUpdateSignerReference((m_fixtures + L"\\reference.exe").c_str());
        m_pfnOldOpen = SetUpdateOpenRoutine(RecordOpen);
        g_opened.clear();
        g_bOpenSucceeds = true;
        AppState(App()).ProgramFolder() = m_program.c_str();
        AppState(App()).DefaultScript().FakeBuild99 = 0;
        AppState(App()).DefaultScript().UpdateAutorun = 0;  // the dialog asks; a test of its own sets it
        // This title is expected again as the /win value on the updater's command line.
        m_pFrame->SetWindowText(L"Zelq Online Backup - nightly");
        AppState(App()).Engine().SetNotification(CaptureNotifications);
        g_n602 = 0;
        SetNotify(1);
    }
    // Undoes the process-wide settings, so that later tests do not meet this test's folders or
    // routines. The notification is taken off before the base TearDown closes the engine, and only
    // if the engine is open, since SetUp may have failed before that.
    void TearDown() override
    {
        SetUpdateWorkFolder(NULL);
        SetUpdateSignerReference(NULL);
        SetUpdateOpenRoutine(m_pfnOldOpen);
        if (AppState(App()).Engine().IsOpen())
            AppState(App()).Engine().SetNotification(NULL);
        ServicesTest::TearDown();
    }
    // The TRUE writes the setting and FALSE, in GetNotify, reads it back into the second argument.
    void SetNotify(int nValue) { ASSERT_EQ(0u, ExchangeUpdateNotifySetting(TRUE, nValue)); }
    int GetNotify()
    {
        // Starts at -1 so that a read which leaves the value alone cannot pass for a 0 or a 1.
        int nValue = -1;
        EXPECT_EQ(0u, ExchangeUpdateNotifySetting(FALSE, nValue));
        return nValue;
    }
    // The engine's update folder offers an update of the kind from the source.
    void Offer(int nKind, const std::wstring& source, DWORD dwBuild = 999999, const std::wstring& command = L"/quiet /log \"setup.log\"")
    {
        OfferUpdate(m_dir.Path(), nKind, source, dwBuild, command);
    }
    // The bytes are read now, so a later change to the file does not change the answer. The status
    // stays at its default of 200.
    void Serve(const std::string& path, const std::wstring& file)
    {
        TestHttpServer::Answer answer;
        answer.body = ReadFileBytes(file);
        m_server.Set(path, answer);
    }
    // The log lies in the work folder, not the program folder, because the updater is copied there
    // and started from the copy.
    std::wstring UpdaterLog() const { return m_work + L"\\UpdateApp.exe.log"; }
    std::wstring Fixture(const wchar_t* name) const { return m_fixtures + L"\\" + name; }

    vyxtest::TempDir m_dir;
    TestHttpServer m_server;
    std::wstring m_fixtures, m_program, m_work;
    UPDATE_OPEN_ROUTINE m_pfnOldOpen = NULL;
};

// Calls CheckForUpdates with a site of its own, whose callbacks count what the check does. The
// first half expects every count to stay 0; the second shows that the same callbacks do count once
// the user asks.
TEST_F(UpdatesTest, SilentWithNotificationsOffAsksNobody)
{
    SetNotify(0);
    Offer(2, m_server.Url("/setup.exe"));
    int nEngineRequests = 0, nWritten = 0;
    UpdateSite site;
    site.pControl = CEngineAccess::CurrentControl();
    site.pOwner = m_pFrame;
    site.isFakeBuild99 = [&] { ++nEngineRequests; return FALSE; };  // asked just before the engine
    site.readNotify = [&] { return GetNotify(); };
    // Only counts and stores nothing, so the setting is still 0 when the second check reads it.
    site.writeNotify = [&](int) { ++nWritten; };
    {
        vyxtest::ModalDriver dialogs([](CWnd*) {});
        EXPECT_EQ(0u, CheckForUpdates(site, FALSE));
        EXPECT_EQ(0, nEngineRequests) << "the engine was asked for an update";
        EXPECT_EQ(0, nWritten);
        EXPECT_EQ(0, dialogs.Calls());
    }
    // Asked by the user, the same setting still gets its check, and the box starts ticked.
    vyxtest::ModalDriver decline([](CWnd* pDlg) {
        // The box means "do not tell me", the reverse of the setting: setting 0 shows it ticked,
        // setting 1 shows it clear.
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(pDlg->m_hWnd, 404));
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(0u, CheckForUpdates(site, TRUE));
    EXPECT_EQ(1, nEngineRequests);
    // The choice is written once although the dialog was cancelled.
    EXPECT_EQ(1, nWritten);
    EXPECT_EQ(1, decline.Calls());
    EXPECT_EQ(0, m_server.Requests());
}

// The offer carries the build number of the running program, so it is not newer and a normal check
// finds nothing. With FakeBuild99 set, the very same offer is found.
TEST_F(UpdatesTest, NoUpdateIsToldOnlyWhenAskedAndType99FindsAnyUpdate)
{
    JBR_OEM_INFO oem = {};
    GetOEMDataTCHAR(&oem);
    Offer(2, m_server.Url("/setup.exe"), oem.oemBuildNumber.value);  // not newer than this build
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::ModalDriver dialogs([](CWnd*) {});
        EXPECT_EQ(0u, App().CheckForUpdates(FALSE));
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(0u, App().CheckForUpdates(TRUE));
        // The one answerer covers both calls, so a count of 1 here means that the silent call
        // added no box.
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Text(IDS_NO_UPDATE)), boxes.Boxes()[0].text);
        // The low four bits of the type hold the buttons; the icon bits are masked off.
        EXPECT_EQ(static_cast<UINT>(MB_OK), boxes.Boxes()[0].type & 0xF);
        EXPECT_EQ(0, dialogs.Calls());
    }
    // FakeBuild99: the engine offers what its folder holds.
    AppState(App()).DefaultScript().FakeBuild99 = 1;
    vyxtest::ModalDriver dialogs([&](CWnd* pDlg) {
        EXPECT_TRUE(vyxtest::SaveTestShot(pDlg->m_hWnd));
        EXPECT_EQ(m_server.Url("/setup.exe"), vyxtest::GetText(pDlg->m_hWnd, 403)) << "the dialog names what was found";
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    // The result is 0 for a declined update just as for none found, so the dialog count below is
    // what tells them apart.
    EXPECT_EQ(0u, App().CheckForUpdates(FALSE));
    EXPECT_EQ(1, dialogs.Calls());
    EXPECT_EQ(0, m_server.Requests()) << "declined: nothing downloaded";
}

// Follows the setting through three places that must agree: the engine's stored value, the
// application state and the default script. Ticking the box gives 0 and clearing it gives 1, with
// the dialog cancelled both times.
TEST_F(UpdatesTest, TheUsersChoiceIsWrittenWhateverTheAnswer)
{
    Offer(2, m_server.Url("/setup.exe"));
    // Ticked "do not tell me", then Not Now: the setting becomes 0 all the same.
    vyxtest::ModalDriver untick([](CWnd* pDlg) {
        EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(pDlg->m_hWnd, 404));
        vyxtest::SetCheck(pDlg->m_hWnd, 404, BST_CHECKED);
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(0u, App().CheckForUpdates(TRUE));
    EXPECT_EQ(0, GetNotify());
    EXPECT_EQ(0u, AppState(App()).UpdateNotify());
    // The choice reaches the default script, so saving the default settings keeps it; a change
    // the options sheet makes to the default script afterwards is saved in its turn.
    EXPECT_EQ(0, App().DefaultJobScript().UpdateNotify);
    // Saving writes the default script's value to the engine. Had the choice not reached the
    // script, this would put the old 1 back.
    App().SaveDefaultSettings();
    EXPECT_EQ(0, GetNotify());
    // From here on the script is changed directly, as the options sheet does it, and the save has
    // to carry 1 and then 0 through to the engine.
    AppState(App()).DefaultScript().UpdateNotify = 1;
    App().SaveDefaultSettings();
    EXPECT_EQ(1, GetNotify()) << "the sheet's change is not lost";
    EXPECT_EQ(1u, AppState(App()).UpdateNotify());
    AppState(App()).DefaultScript().UpdateNotify = 0;
    App().SaveDefaultSettings();
    EXPECT_EQ(0, GetNotify());
    // Asked again by the user: the box shows the choice, unticked it goes back to 1.
    vyxtest::ModalDriver tick([](CWnd* pDlg) {
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(pDlg->m_hWnd, 404));
        vyxtest::SetCheck(pDlg->m_hWnd, 404, BST_UNCHECKED);
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(0u, App().CheckForUpdates(TRUE));
    EXPECT_EQ(1, GetNotify());
    // Nothing was installed, so the clients were not told to close.
    EXPECT_EQ(0, g_n602.load());
}

// The full way of an accepted update: download, signature check, copy of the updater, its start
// and the notification. A result of 1 means that the setup was handed on.
TEST_F(UpdatesTest, ASignedSetupIsHandedToTheUpdaterAndTheClientsAreClosed)
{
    Serve("/setup.exe", Fixture(L"setup-signed.exe"));
    Offer(2, m_server.Url("/setup.exe"), 999999, L"/quiet /norestart");
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    vyxtest::ModalDriver install([](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDOK); });
    EXPECT_EQ(1u, App().CheckForUpdates(TRUE));
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    EXPECT_EQ(ReadFileBytes(Fixture(L"setup-signed.exe")), ReadFileBytes(m_work + L"\\SetupUpdate.exe"));
    // The updater is a process of its own and may start after the call has returned, so its log is
    // waited for. The comparison below needs the file, hence the fatal assertion.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Exists(UpdaterLog()); }, vyxtest::budget::kProgramMs, "the updater's start"));
    wchar_t language[16] = L"";
    // The language goes out as hexadecimal without a prefix, so 0x409 becomes 409.
    swprintf_s(language, L"%lx", static_cast<unsigned long>(GetLanguageId()));
    // Both /src and the updater's own path point into the work folder, while /run names the
    // program in its program folder. The command stands inside the quotes of /cmd as it was
    // offered.
    const std::wstring expected = L"\"" + m_work + L"\\UpdateApp.exe\" /usr=yes /src=\"" + m_work + L"\\SetupUpdate.exe\" /run=\"" + m_program +
                                  L"\\Zelq_Online_Backup.exe\" /cmd=\"/quiet /norestart\" /win=\"Zelq Online Backup - nightly\" /lng=" + language;
    EXPECT_EQ(vyxtest::U8(expected) + "\n", ReadFileBytes(UpdaterLog()));
    // The notification may also arrive after the call has returned, so the count is polled and not
    // read once.
    EXPECT_TRUE(vyxtest::WaitUntil([] { return g_n602.load() == 1; }, vyxtest::budget::kEngineEventMs, "notification 602"));
    EXPECT_EQ(1, GetNotify());
}

// Autorun drops the question to the user but not the check of the signer: the first setup is
// installed silently, the second is refused.
TEST_F(UpdatesTest, WithAutorunASignedSetupIsInstalledWithoutTheDialog)
{
    Serve("/setup.exe", Fixture(L"setup-signed.exe"));
    Offer(2, m_server.Url("/setup.exe"), 999999, L"/quiet /norestart");
    AppState(App()).DefaultScript().UpdateAutorun = 1;
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    bool asked = false;
    // If the dialog did appear, it would be noted and cancelled, so the test would fail on its
    // result and not hang.
    vyxtest::ModalDriver dialog([&asked](CWnd* pDlg) {
        asked = true;
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(1u, App().CheckForUpdates(FALSE));
    EXPECT_FALSE(asked) << "the update dialog was shown";
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(ReadFileBytes(Fixture(L"setup-signed.exe")), ReadFileBytes(m_work + L"\\SetupUpdate.exe"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Exists(UpdaterLog()); }, vyxtest::budget::kProgramMs, "the updater's start"));
    // A setup of someone else is refused all the same.
    Serve("/setup.exe", Fixture(L"setup-foreign.exe"));
    // The setup and the log of the first run are removed, or they could be taken for results of
    // the second.
    DeleteFileW((m_work + L"\\SetupUpdate.exe").c_str());
    DeleteFileW(UpdaterLog().c_str());
    EXPECT_EQ(0u, App().CheckForUpdates(FALSE));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(Exists(UpdaterLog())) << "the foreign setup reached the updater";
}

// Tries each refused setup twice, once downloaded and once already lying in the work folder beside
// the marker file. The marker saves the download only; the signer is checked either way.
TEST_F(UpdatesTest, SetupsThatAreNotTheProgramsOwnNeverReachTheUpdater)
{
    const wchar_t* refused[] = {L"setup-unsigned.exe", L"setup-changed.exe", L"setup-foreign.exe"};
    for (bool bMarker : {false, true}) {
        for (const wchar_t* name : refused) {
            // Each round starts without the setup and marker of the round before, so a leftover
            // cannot decide the outcome.
            DeleteFileW((m_work + L"\\SetupUpdate.exe").c_str());
            DeleteFileW((m_work + L"\\Skip~Update.txt").c_str());
            if (bMarker) {
                // The setup already lies in the work folder; nothing is downloaded.
                ASSERT_TRUE(CopyFileW(Fixture(name).c_str(), (m_work + L"\\SetupUpdate.exe").c_str(), FALSE));
                vyxtest::WriteBytes(m_work + L"\\Skip~Update.txt", "skip");
                // The server now answers with an empty body, so a setup that is refused in this
                // round must be the one from the work folder.
                m_server.Set("/setup.exe", TestHttpServer::Answer());
            } else {
                Serve("/setup.exe", Fixture(name));
            }
            // The count runs on over the rounds, so each round compares with its own start: the
            // three downloads raise it from 0 to 3, and the three marker rounds leave it at 3.
            const int nRequests = m_server.Requests();
            vyxtest::MessageBoxAnswerer boxes(IDOK);
            EXPECT_FALSE(App().DownloadAndInstallUpdate(m_server.Url("/setup.exe").c_str(), L"/quiet")) << vyxtest::U8(name);
            ASSERT_EQ(1u, boxes.Boxes().size()) << vyxtest::U8(name);
            EXPECT_EQ(std::wstring(Text(IDS_UPDATE_NOT_INSTALLED)), boxes.Boxes()[0].text);
            EXPECT_EQ(bMarker ? nRequests : nRequests + 1, m_server.Requests()) << "downloaded only without the marker";
            EXPECT_FALSE(Exists(UpdaterLog())) << vyxtest::U8(name) << (bMarker ? " with the marker" : "");
            // The check comes before the updater is copied, so a refusal leaves no copy in the
            // work folder.
            EXPECT_FALSE(Exists(m_work + L"\\UpdateApp.exe")) << "the updater was not even copied";
        }
    }
    // With the marker, the program's own setup found there is used.
    ASSERT_TRUE(CopyFileW(Fixture(L"setup-signed.exe").c_str(), (m_work + L"\\SetupUpdate.exe").c_str(), FALSE));
    // The marker is not written again: the one from the last round is relied on. The server still
    // has its empty answer, so a download could not supply the signed setup.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    EXPECT_TRUE(App().DownloadAndInstallUpdate(m_server.Url("/setup.exe").c_str(), L"/quiet"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Exists(UpdaterLog()); }, vyxtest::budget::kProgramMs, "the updater's start"));
    // An unsigned running program accepts no setup at all.
    SetUpdateSignerReference(Fixture(L"setup-unsigned.exe").c_str());
    EXPECT_FALSE(App().DownloadAndInstallUpdate(m_server.Url("/setup.exe").c_str(), L"/quiet"));
    // The answerer had no box before this call, so the one counted here is the refusal's.
    EXPECT_EQ(1u, boxes.Boxes().size());
}

// Each case arranges one failure and names the text the user must see. A 404 gives the general
// "not installed" text, a cut-off download the text with 100 and a missing updater the text with
// 101.
TEST_F(UpdatesTest, FailedDownloadsAndAMissingUpdaterAreTold)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        std::wstring text;
    };
    CString failed100, failed101;
    failed100.Format(Text(IDS_UPDATE_FAILED), 100);
    failed101.Format(Text(IDS_UPDATE_FAILED), 101);
    TestHttpServer::Answer cut;
    // Only the first 20000 bytes are sent while 400000 are announced, so the transfer ends early
    // although the status is 200.
    cut.body = ReadFileBytes(Fixture(L"setup-signed.exe")).substr(0, 20000);
    cut.announced = 400000;
    // The order matters. The last case deletes the updater, which no later step puts back, and its
    // complete download leaves SetupUpdate.exe in the work folder, which would upset the check for
    // leftover files in the other two.
    const Case cases[] = {
        {"a missing file", [&] { m_server.Set("/setup.exe", TestHttpServer::Answer{404, "", 0}); }, std::wstring(Text(IDS_UPDATE_NOT_INSTALLED))},
        {"a cut-off download", [&] { m_server.Set("/setup.exe", cut); }, std::wstring(failed100)},
        {"a missing updater",
         [&] {
             Serve("/setup.exe", Fixture(L"setup-signed.exe"));
             DeleteFileW((m_program + L"\\UpdateApp.exe").c_str());
         },
         std::wstring(failed101)},
    };
    for (const Case& c : cases) {
        c.arrange();
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        EXPECT_FALSE(App().DownloadAndInstallUpdate(m_server.Url("/setup.exe").c_str(), L"/quiet")) << c.what;
        ASSERT_EQ(1u, boxes.Boxes().size()) << c.what;
        EXPECT_EQ(c.text, boxes.Boxes()[0].text) << c.what;
        if (c.text != std::wstring(Text(IDS_UPDATE_NOT_INSTALLED))) {
            EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type & MB_ICONMASK) << c.what;
        }
        // A failed download must leave no file behind. With the updater missing the download
        // itself succeeded, so that case is left out.
        if (std::string(c.what) != "a missing updater") {
            EXPECT_FALSE(Exists(m_work + L"\\SetupUpdate.exe")) << c.what << " left a file";
        }
        EXPECT_FALSE(Exists(UpdaterLog())) << c.what;
    }
    // Only web and file addresses are downloaded.
    int nCutOff = 7;
    // The result is 2 for an address of another kind and 0 for a finished download.
    EXPECT_EQ(2, CommonUpdateDownload(NULL, &nCutOff, L"ftp://127.0.0.1/setup.exe", (m_work + L"\\x.exe").c_str()));
    EXPECT_EQ(0, nCutOff);
    EXPECT_EQ(0, CommonUpdateDownload(NULL, &nCutOff, (L"file:///" + Fixture(L"setup-signed.exe")).c_str(), (m_work + L"\\x.exe").c_str()));
    EXPECT_EQ(ReadFileBytes(Fixture(L"setup-signed.exe")), ReadFileBytes(m_work + L"\\x.exe"));
}

// An update of kind 1 is a page to open, not a setup to download. The result is 1 only when the
// page was opened: a failed open gives 0 with the address recorded, and a file address gives 0
// without reaching the open routine.
TEST_F(UpdatesTest, AWebPageUpdateOpensOnlyWebAddresses)
{
    struct Case
    {
        std::wstring address;
        bool openSucceeds;
        DWORD result;
        size_t opened;
    };
    const Case cases[] = {
        {L"https://updates.example.com/newest", true, 1, 1},
        {L"http://updates.example.com/newest", false, 0, 1},
        {L"file:///C:/windows/system32/calc.exe", true, 0, 0},
    };
    for (const Case& c : cases) {
        Offer(1, c.address);
        g_opened.clear();
        g_bOpenSucceeds = c.openSucceeds;
        vyxtest::ModalDriver install([](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDOK); });
        EXPECT_EQ(c.result, App().CheckForUpdates(TRUE)) << vyxtest::U8(c.address);
        // Fatal, because the next lines read the first entry.
        ASSERT_EQ(c.opened, g_opened.size());
        if (c.opened) {
            EXPECT_EQ(c.address, g_opened[0]);
        }
    }
    EXPECT_EQ(0, g_n602.load()) << "a web page closes nothing";
}

// Checks the exact line for values with blanks, then the refusal of a quote inside the command or
// the window title. Such a quote would end its value early, and in the last case the rest would
// read as a second /run switch.
TEST(UpdaterCommandLine, EachValueIsQuotedAndAQuoteIsRefused)
{
    CString line;
    EXPECT_TRUE(BuildUpdaterCommandLine(L"C:\\Windows\\Temp\\UpdateApp.exe", L"C:\\Windows\\Temp\\SetupUpdate.exe", L"C:\\Program Files\\Zelq\\z.exe",
                                        L"/s /v", L"Zelq Online Backup", 0x409, line));
    EXPECT_EQ(std::wstring(L"\"C:\\Windows\\Temp\\UpdateApp.exe\" /usr=yes /src=\"C:\\Windows\\Temp\\SetupUpdate.exe\" /run=\"C:\\Program "
                           L"Files\\Zelq\\z.exe\" /cmd=\"/s /v\" /win=\"Zelq Online Backup\" /lng=409"),
              std::wstring(line));
    EXPECT_FALSE(BuildUpdaterCommandLine(L"u", L"s", L"r", L"/x=\"a\"", L"w", 0x409, line));
    EXPECT_FALSE(BuildUpdaterCommandLine(L"u", L"s", L"r", L"", L"title \" /run=evil", 0x409, line));
}

// The updater program: the signed updater runs a setup of its own signer with the command, then
// starts the program again; a setup of another signer is not run, the program still comes back.
class UpdaterProgram : public testing::Test
{
protected:
    // Needs neither frame nor engine, as the updater runs as a separate process. The signed
    // updater is the real program here, and the recorder takes the part of the program that is to
    // be started again.
    void SetUp() override
    {
        m_fixtures = FixtureFolder();
        ASSERT_TRUE(Exists(m_fixtures + L"\\ready")) << "the signed fixtures were not made";
        m_updater = m_dir / L"UpdateApp.exe";
        ASSERT_TRUE(CopyFileW((m_fixtures + L"\\UpdateApp-signed.exe").c_str(), m_updater.c_str(), FALSE));
        m_run = m_dir / L"Zelq Online Backup.exe";
        ASSERT_TRUE(CopyFileW((m_fixtures + L"\\setup-unsigned.exe").c_str(), m_run.c_str(), FALSE));
    }
    // Starts the updater and returns 0 or the Windows error code. The process handle stays in
    // m_hProcess for Ended and TearDown, so a test that calls this again has to close the old
    // handle first.
    DWORD Run(const std::wstring& setup, const std::wstring& window)
    {
        CString line;
        EXPECT_TRUE(BuildUpdaterCommandLine(m_updater.c_str(), setup.c_str(), m_run.c_str(), L"/quiet /norestart", window.c_str(), 0x409, line));
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into its command line, so it gets a buffer of its own and not
        // the CString's constant text.
        std::wstring text(line);
        if (!CreateProcessW(m_updater.c_str(), &text[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
            return GetLastError();
        CloseHandle(pi.hThread);
        m_hProcess = pi.hProcess;
        return 0;
    }
    // Polls with a wait of zero length, so the budget alone limits the time. If the process is
    // still running when the budget ends, dwExit receives STILL_ACTIVE (259) and the result is
    // false.
    bool Ended(DWORD& dwExit, DWORD budgetMs)
    {
        const bool bEnded = vyxtest::WaitUntil([&] { return WaitForSingleObject(m_hProcess, 0) == WAIT_OBJECT_0; }, budgetMs, "the updater's end");
        GetExitCodeProcess(m_hProcess, &dwExit);
        return bEnded;
    }
    // An updater that still waits, after a failed assertion for instance, is ended here. It would
    // otherwise outlive the test and keep its program file in m_dir in use.
    void TearDown() override
    {
        if (m_hProcess != NULL) {
            if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_hProcess, 99);
            CloseHandle(m_hProcess);
        }
    }
    vyxtest::TempDir m_dir;
    std::wstring m_fixtures, m_updater, m_run;
    HANDLE m_hProcess = NULL;
};

// Shows the order of the updater's steps: it waits for the window with the given title to go, runs
// the setup with the command, then starts the program.
TEST_F(UpdaterProgram, RunsItsSignersSetupOnceTheWindowIsGoneAndStartsTheProgramAgain)
{
    const std::wstring setup = m_dir / L"SetupUpdate.exe";
    ASSERT_TRUE(CopyFileW((m_fixtures + L"\\setup-signed.exe").c_str(), setup.c_str(), FALSE));
    // The program's window stands until the test closes it.
    HWND hWnd = CreateWindowExW(0, L"STATIC", L"Zelq Online Backup - update test", WS_OVERLAPPED, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
    ASSERT_NE(nullptr, hWnd);
    DWORD dwExit = 0;
    ASSERT_EQ(0u, Run(setup, L"Zelq Online Backup - update test"));
    // The setup's log must stay away for the whole quiet time, which shows the updater waiting and
    // not merely being slow to start.
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return Exists(setup + L".log"); }, vyxtest::budget::kQuietMs, "the setup ran while the window stood"));
    DestroyWindow(hWnd);
    // The updater's end is awaited before the setup's log is read, and exit code 0 stands for a
    // setup that ran.
    ASSERT_TRUE(Ended(dwExit, vyxtest::budget::kProgramMs));
    EXPECT_EQ(0u, dwExit);
    EXPECT_EQ("\"" + vyxtest::U8(setup) + "\" /quiet /norestart\n", ReadFileBytes(setup + L".log"));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Exists(m_run + L".log"); }, vyxtest::budget::kProgramMs, "the program's start"));
    // The log can exist before its line is written, so the content is polled as well.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ReadFileBytes(m_run + L".log") == "\"" + vyxtest::U8(m_run) + "\"\n"; }, vyxtest::budget::kWindowMs,
                                   "the program's command line"));
}

// Takes the updater through three setups it must refuse. Each time it ends with code 3, the setup
// leaves no log, and the program is started all the same.
TEST_F(UpdaterProgram, ASetupOfAnotherSignerIsNotRunButTheProgramComesBack)
{
    for (const wchar_t* name : {L"setup-foreign.exe", L"setup-unsigned.exe", L"setup-changed.exe"}) {
        const std::wstring setup = m_dir / name;
        ASSERT_TRUE(CopyFileW((m_fixtures + L"\\" + name).c_str(), setup.c_str(), FALSE));
        // Without this the log of the previous round would satisfy the wait at the end of this
        // one.
        DeleteFileW((m_run + L".log").c_str());
        DWORD dwExit = 0;
        // No window title is given, so this run does not depend on a window being closed.
        ASSERT_EQ(0u, Run(setup, L""));
        ASSERT_TRUE(Ended(dwExit, vyxtest::budget::kProgramMs));
        // Run overwrites m_hProcess in the next round, so the handle is closed here; setting it to
        // NULL keeps TearDown from closing it a second time.
        CloseHandle(m_hProcess);
        m_hProcess = NULL;
        EXPECT_EQ(3u, dwExit) << vyxtest::U8(name);
        EXPECT_FALSE(Exists(setup + L".log")) << vyxtest::U8(name) << " ran";
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return Exists(m_run + L".log"); }, vyxtest::budget::kProgramMs, "the program's start"));
    }
}

} // namespace
