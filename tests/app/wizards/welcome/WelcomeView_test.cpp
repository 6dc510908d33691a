// The welcome view in the real main frame, on the application's language library, with the engine
// in the test process: its lists of logs and schedules, its clicks, its tiles and its web panel.
#include "shell/ui/LocalHttpServer.h"  // winsock2.h before the window headers
#include "shell/ui/RecordingHtmlView.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "ShellIds.h"
#include "TestFiles.h"
#include "VyxEngine.h"
#include "ScreenCapture.h"
#include "WindowTest.h"
#include "WizardsIds.h"
#include "UiKitIds.h"
#include "welcome/CWelcomeView.h"
#include "WelcomeTestSupport.h"
#include "dr/CEmbeddedWizardDr.h"
#include "startup/CSuperWiz.h"
#include "TestTempDir.h"
#include "TestProcess.h"
#include "Vyxw32sup.h"
#include <afxdhtml.h>
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <time.h>
#include <algorithm>
#include <vector>

// Drives the welcome view in a real main frame against an engine that runs in the test process and
// is attached to the application. The fixture prepares the application, replaces the open-address
// routine and the on-line check, and builds the frame; a test then opens the view, changes the
// engine, the settings or the OEM record, and refreshes or clicks. The lists are read in posted
// steps, so a check of their contents has to wait until loading has ended. Windows callbacks have
// no test object to write to, so what they see goes into globals and static members that are reset
// before use.
CKestBackXApp theApp;

namespace {

// Filled by RecordOpen and cleared in SetUp, so entry 0 is the first address opened in the running
// test.
std::vector<std::wstring> g_opened;

// Takes the place of the application's open routine from SetUp to TearDown. It keeps the address
// and returns TRUE without starting a program, so a click on a log can be checked by what it asked
// for.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

// The fixture's default check: a view opened under it has no web panel. A test that wants the
// panel must set Online before it calls Open.
BOOL Offline()
{
    return FALSE;
}

// Being on line is one condition of several: with this check set, the panel still stays off when
// the setting switches it off or the page cannot be reached.
BOOL Online()
{
    return TRUE;
}

// The web panel's browser: records where it is sent.
std::vector<std::wstring>& g_navigated = uitest::NavigatedUrls();
using uitest::MakeRecordingView;

// The sign-up wizard's first step is the online device's sign-up dialog of the device library,
// whose own modal loop is no dialog of the window layer: a timer of the thread looks at the
// thread's windows meanwhile, notes a sign-up wizard under the device's dialog and cancels that.
struct SignUpWatch
{
    // Set when the enumeration meets a CSuperWiz with m_bSignUp. The wizard closes by itself, so
    // the test has to note it while the device's dialog is still up.
    bool wizardInSignUp = false;
    // Each dialog is kept once, however many timer ticks find it, so the size is the number of
    // different dialogs.
    std::vector<HWND> deviceDialogs;
};
// Global because the timer procedure has no parameter for a context. The test assigns a fresh
// SignUpWatch before each case, so nothing noted for one tile counts for the next.
SignUpWatch g_signUp;

// Sorts each top-level window of the thread into one of two kinds. A window with an MFC object may
// be the sign-up wizard and is only noted; a visible standard dialog (class #32770) without one is
// taken for the device library's and is cancelled.
BOOL CALLBACK LookAtWindow(HWND hWnd, LPARAM)
{
    // The permanent map holds windows that have a lasting MFC object. FromHandle would make a
    // temporary CWnd for a foreign dialog, and the NULL test below could no longer tell the two
    // kinds apart.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (CSuperWiz* wizard = dynamic_cast<CSuperWiz*>(pWnd)) {
        if (wizard->m_bSignUp)
            g_signUp.wizardInSignUp = true;
    } else if (pWnd == NULL && ::IsWindowVisible(hWnd) && vyxtest::ClassName(hWnd) == L"#32770") {
        // The picture is taken at the first sight of a dialog, the cancel is posted at each.
        // Posting lets the enumeration finish first; the dialog then handles the command in its
        // own message loop.
        if (std::find(g_signUp.deviceDialogs.begin(), g_signUp.deviceDialogs.end(), hWnd) == g_signUp.deviceDialogs.end()) {
            g_signUp.deviceDialogs.push_back(hWnd);
            vyxtest::SaveTestShot(hWnd, L"device");
        }
        ::PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
    }
    // FALSE would end the enumeration at this window, and the wizard may come after the device's
    // dialog.
    return TRUE;
}

// A timer without a window: its procedure is called when any loop of this thread dispatches the
// WM_TIMER, the device library's own modal loop included. That is how the test gets to act while
// the tile's click has not returned yet.
void CALLBACK WatchSignUp(HWND, UINT, UINT_PTR, DWORD)
{
    // The picture of the device's dialog handles the thread's messages while it waits for the
    // paint; a look of the timer that comes meanwhile would cancel the dialog under the picture.
    static bool s_looking = false;
    // A plain static flag is enough, since a second tick can come only nested on the same thread,
    // inside the first one's picture. That tick is dropped and a later one does the work.
    if (s_looking)
        return;
    s_looking = true;
    ::EnumThreadWindows(::GetCurrentThreadId(), LookAtWindow, 0);
    s_looking = false;
}

// A signed program of the update tests' fixture (the variable gives the folder with slashes,
// which a long path cannot hold).
std::wstring Fixture(const wchar_t* name)
{
    // An unset variable gives an empty folder, and the function then returns the empty string
    // instead of a path made of the name alone. Callers test for that to learn that the fixtures
    // are missing.
    std::wstring folder = vyxtest::GetEnv(L"VYX_UPDATE_FIXTURES");
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder.empty() ? folder : folder + L"\\" + name;
}

// ActiveWindow of section configuration of the application's settings file.
void SetActiveWindowSetting(const char* value)
{
    HSVCPROFILE profile = NULL;
    // An ASSERT leaves this helper alone, not the test, so tests that depend on the setting call
    // it inside ASSERT_NO_FATAL_FAILURE. The write below is an EXPECT so that the profile is
    // released even when it fails.
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
    EXPECT_EQ(0u, SvcPutProfileString(profile, "configuration", "ActiveWindow", value));
    SvcReleaseProfile(profile);
}

// Each test gets its own frame with the engine of WindowTest behind it. The view reads through the
// application's engine and the tests write through Engine(); SetUp makes both the same one, which
// is why an added log turns up in the view.
class WelcomeViewTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A fatal failure or a skip in the base class returns from the base's SetUp alone. Without
        // this check the set-up would go on without what the base was to provide.
        if (HasFatalFailure() || IsSkipped())
            return;
        // An empty assignment removes TZ from the C runtime's environment, and _tzset then takes
        // the time zone from Windows. Dates made by the runtime and by the Windows functions thus
        // use the same zone.
        _wputenv(L"TZ=");
        _tzset();
        g_opened.clear();
        // Both replaced hooks are kept for TearDown, which puts them back; they belong to the
        // process, not to this fixture object.
        m_oldOpen = SetOpenAddressRoutine(RecordOpen);
        m_oldOnline = CWelcomeView::SetOnlineCheck(Offline);
        ASSERT_NO_FATAL_FAILURE(apptest::PrepareApplication(theApp, L"VyxWelcomeTests"));
        // Comes after the application is prepared and before the frame exists, so that a view has
        // the test's engine from its first read.
        ASSERT_EQ(0u, AppState(theApp).Engine().Attach(Engine())) << "the test's engine is the application's";
        // With both components off the tiles are the base set that the tile tests start from: 0
        // and 6 large, 20, 21 and 23 small. Tests that need more switch a component on and fill
        // the tiles again or open the view afterwards.
        AppState(theApp).ImagingInstalled() = FALSE;
        AppState(theApp).AntivirusInstalled() = FALSE;
        ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    }
    // Undoes SetUp from the inside out. The frame goes first, while the engine that its views read
    // is still attached; the hooks follow once no view is left to call them, and the base class
    // comes last.
    void TearDown() override
    {
        apptest::DestroyMainFrame(theApp);
        AppState(theApp).Engine().Close();
        SetOpenAddressRoutine(m_oldOpen);
        CWelcomeView::SetOnlineCheck(m_oldOnline);
        WindowTest::TearDown();
    }

    // Adds a new view to the frame, shows it and handles the messages waiting. It does not wait
    // for the lists, so a test that looks at them calls RefreshAndWait next. The tests do not
    // delete the view, and the pointer must not be used once the frame is destroyed.
    CWelcomeView* Open()
    {
        CWelcomeView* view = new CWelcomeView;
        EXPECT_TRUE(m_pFrame->AddView(view));
        m_pFrame->ShowWindow(SW_SHOW);
        EXPECT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
        vyxtest::PumpPending();
        return view;
    }

    void AddLog(long id, long errors, long warnings) { welcometest::AddLog(Engine(), id, errors, warnings); }

    // Makes the script folder first, with its parents when they are missing; that the folder is
    // there already is no error, so the result is not read. The path returned is the one to hand
    // to AddSchedule.
    std::wstring SaveScript(const std::wstring& name, int wizardMode)
    {
        const std::wstring folder(GetPathMap(SVC_FOLDER_SCRIPTS));
        SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
        return welcometest::SaveScript(folder + L"\\" + name + L".scr", wizardMode);
    }

    long AddSchedule(const std::wstring& script, LONGLONG start) { return welcometest::AddSchedule(Engine(), script, start); }

    static std::vector<CXTPTaskPanelGroupItem*> Items(CWelcomeView* view, UINT group) { return welcometest::Items(view, group); }

    // Lists the item data in index order, so a comparison with a list of numbers checks which
    // tiles are there and how they are ordered.
    static std::vector<DWORD_PTR> TileData(CTileCtrl& tiles)
    {
        std::vector<DWORD_PTR> out;
        for (int i = 0; i < tiles.GetItemCount(); ++i)
            out.push_back(tiles.GetItemData(i));
        return out;
    }

    std::wstring LangText(UINT id) { return std::wstring(Language().Text(id)); }

    // Clicks the tile with the item data as the mouse does (a point its own hit test finds).
    static bool ClickTile(CTileCtrl& tiles, DWORD_PTR data)
    {
        // Stays -1 when no tile has the data; the scan below then does not start and the function
        // returns false.
        int index = -1;
        for (int i = 0; i < tiles.GetItemCount(); ++i)
            if (tiles.GetItemData(i) == data)
                index = i;
        CRect client;
        tiles.GetClientRect(&client);
        // Tries a point every 4 pixels, so a visible tile at least 4 pixels wide and high is
        // found. Asking the control's own hit test keeps the click independent of margins and tile
        // sizes.
        for (int y = client.top; index >= 0 && y < client.bottom; y += 4)
            for (int x = client.left; x < client.right; x += 4)
                if (tiles.HitTest(CPoint(x, y)) == index) {
                    // SendMessage returns after the control has handled the message. If the click
                    // opens a modal dialog, that dialog runs and closes inside these two calls, so
                    // whatever is to answer it must be set up before ClickTile is called.
                    tiles.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
                    tiles.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
                    return true;
                }
        return false;
    }

    // The definitions of the OEM record served by the local server: "vdefs.dat", "vmac.dat" and
    // the library "vscan.dll" (the bytes given), with an installed set of the old ones; the
    // update's check knows the product's signer. False (with the reason) when it cannot be set up.
    void ServeDefinitions(uikittest::LocalHttpServer& server, const wchar_t* fixture)
    {
        // A test calls this inside ASSERT_NO_FATAL_FAILURE, since these assertions end the helper
        // and not the test. An empty path means the variable for the fixtures is not set.
        ASSERT_FALSE(Fixture(fixture).empty()) << "the signed fixtures of the update tests are not made (VYX_UPDATE_FIXTURES)";
        // Kept in the fixture because the test compares the installed library with these bytes
        // after the download.
        m_library = vyxtest::ReadBytes(Fixture(fixture));
        ASSERT_FALSE(m_library.empty()) << vyxtest::U8(Fixture(fixture));
        const std::string& library = m_library;
        // Has to be in place before DownloadFiles runs, because the library served is judged
        // against the signer of this program.
        SetUpdateSignerReference(Fixture(L"reference.exe").c_str());
        AppState(theApp).AntivirusInstalled() = TRUE;
        wcsncpy_s(AppState(theApp).Oem().oemVirusDefFile, 32, L"vdefs.dat", _TRUNCATE);
        wcsncpy_s(AppState(theApp).Oem().oemVirusMacFile, 32, L"vmac.dat", _TRUNCATE);
        wcsncpy_s(AppState(theApp).Oem().oemVirusDllFile, 32, L"vscan.dll", _TRUNCATE);
        // The served files end in 2 and the installed ones in 1, so the bytes alone tell which set
        // a file belongs to. A failed update that left defs-2 beside mac-1 would show at once.
        server.Add("/defs/vdefs.dat", {"defs-2"});
        server.Add("/defs/vmac.dat", {"mac-2"});
        server.Add("/defs/vscan.dll", {library});
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        // Holds the folder's address without a file name; the update adds the three names itself,
        // which gives requests such as /defs/vdefs.dat. _TRUNCATE cuts an address that does not
        // fit in the 256 characters instead of calling the runtime's invalid-parameter handler.
        wcsncpy_s(AppState(theApp).Oem().oemVirusWebPath, 256, server.Url("/defs").c_str(), _TRUNCATE);
        m_installed = std::wstring(GetPathMap(SVC_FOLDER_DATA));
        SHCreateDirectoryExW(NULL, m_installed.c_str(), NULL);
        ASSERT_TRUE(vyxtest::WriteBytes(m_installed + L"\\vdefs.dat", "defs-1"));
        ASSERT_TRUE(vyxtest::WriteBytes(m_installed + L"\\vmac.dat", "mac-1"));
        ASSERT_TRUE(vyxtest::WriteBytes(m_installed + L"\\vscan.dll", "scan-1"));
    }
    std::string Installed(const wchar_t* name) { return vyxtest::ReadBytes(m_installed + L"\\" + name); }
    // Takes the three files out of the data folder so that a later test does not find a set
    // installed. A file that is already gone does no harm, since the results are not read.
    void RemoveDefinitions()
    {
        SetUpdateSignerReference(L"");
        for (const wchar_t* name : {L"vdefs.dat", L"vmac.dat", L"vscan.dll"})
            DeleteFileW((m_installed + L"\\" + name).c_str());
    }
    // No downloaded or stepped-aside file is left beside the installed set.
    void ExpectNoWorkFiles()
    {
        // Three names with two suffixes make six paths, such as vdefs.dat.download and
        // vdefs.dat.previous.
        for (const wchar_t* name : {L"vdefs.dat", L"vmac.dat", L"vscan.dll"})
            for (const wchar_t* suffix : {L".download", L".previous"})
                EXPECT_FALSE(vyxtest::Exists(m_installed + L"\\" + name + suffix)) << vyxtest::U8(std::wstring(name) + suffix);
    }

    std::string m_library;  // the library's bytes served
    // The data folder, without a final backslash. Empty until ServeDefinitions has run, so
    // Installed, RemoveDefinitions and ExpectNoWorkFiles are of use after it.
    std::wstring m_installed;

    // Set by CreateMainFrame, in SetUp and again in the test that rebuilds the frame for each of
    // its cases. Open reads it at each call, so it follows the frame in use.
    CMainFrame* m_pFrame = NULL;
    VYX_OPEN_ADDRESS m_oldOpen = NULL;
    CWelcomeView::OnlineCheck m_oldOnline = NULL;
};

TEST_F(WelcomeViewTest, TheNewestLogsAndTheEarliestSchedulesAreListedWithTheirIcons)
{
    const long base = 1600000000;
    // Eleven logs an hour apart: the last one (i = 10) has two errors, the one before it a
    // warning, the others neither. The list shows four, so both special logs and two clean ones
    // are in it.
    for (int i = 0; i < 11; ++i)
        AddLog(base + i * 3600, i == 10 ? 2 : 0, i == 9 ? 1 : 0);
    const std::wstring script = SaveScript(L"welcome-plain", 0);
    const LONGLONG now = time(NULL);
    // Given out of order, and one more than the list holds. Sorted, the offsets are 3600, 5400,
    // 7200, 9000 and 86400, so the one a day away must drop out.
    const LONGLONG starts[] = {now + 9000, now + 3600, now + 7200, now + 86400, now + 5400};
    for (LONGLONG s : starts)
        AddSchedule(script, s);
    CWelcomeView* view = Open();
    welcometest::RefreshAndWait(view);
    const std::vector<CXTPTaskPanelGroupItem*> logs = Items(view, IDS_WELCOME_LOGS);
    ASSERT_EQ(4u, logs.size());
    for (int i = 0; i < 4; ++i) {
        // The newest comes first: row 0 is base + 36000 (the log with errors), row 3 is base +
        // 25200.
        const long id = base + (10 - i) * 3600;
        EXPECT_EQ(static_cast<DWORD_PTR>(id), logs[i]->GetItemData());
        EXPECT_EQ(std::wstring(FormatDateTime(id)), std::wstring(logs[i]->GetCaption()));
    }
    // Rows 0, 1 and 2 are errors, warning and success. The first two checks and the equality of
    // rows 2 and 3 together show that the icon follows the counts and not the row.
    EXPECT_NE(logs[0]->GetIconIndex(), logs[1]->GetIconIndex()) << "errors and warnings look alike";
    EXPECT_NE(logs[1]->GetIconIndex(), logs[2]->GetIconIndex()) << "a warning looks like success";
    EXPECT_EQ(logs[2]->GetIconIndex(), logs[3]->GetIconIndex());
    const std::vector<CXTPTaskPanelGroupItem*> schedules = Items(view, IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(4u, schedules.size());
    const LONGLONG expected[] = {now + 3600, now + 5400, now + 7200, now + 9000};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::wstring(FormatDateTime64(expected[i])), std::wstring(schedules[i]->GetCaption()));
    EXPECT_TRUE(view->Panel().FindGroup(IDS_WELCOME_LOGS)->IsExpanded());
    EXPECT_FALSE(view->Panel().FindGroup(IDS_WELCOME_OPTIONS)->IsExpanded());
    EXPECT_FALSE(view->Panel().FindGroup(IDS_HELP_POPUP)->IsExpanded());
    Shot(m_pFrame->m_hWnd);
}

// A window of the test's thread that notes whether the view was still reading when a message
// posted after the refresh's start came through.
struct LoadWitness
{
    // Static because the window procedure is a plain callback without an object, so one witness at
    // a time can be in use.
    static CWelcomeView* s_view;
    static int s_whileLoading;
    static int s_seen;
    HWND hWnd = NULL;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        // A private message number that the test posts once. Looking at IsLoading at the moment it
        // arrives shows whether the thread got to other work before the reading was finished.
        if (m == WM_APP + 7) {
            ++s_seen;
            if (s_view && s_view->IsLoading())
                ++s_whileLoading;
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    // Clears the counts and the view, so s_view must be set after the witness is made.
    // RegisterClassW's result is not read: if the class is already registered the call fails, and
    // the window is made from the existing class.
    LoadWitness()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = L"VyxWelcomeLoadWitness";
        RegisterClassW(&wc);
        // A message-only window: it has no place on the screen and is not painted, but it takes
        // posted messages like any other. If it cannot be made, hWnd is NULL and the test stops on
        // that.
        hWnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
        s_view = NULL;
        s_whileLoading = s_seen = 0;
    }
    ~LoadWitness()
    {
        if (hWnd)
            DestroyWindow(hWnd);
        s_view = NULL;
    }
};
CWelcomeView* LoadWitness::s_view = NULL;
int LoadWitness::s_whileLoading = 0;
int LoadWitness::s_seen = 0;

// Notes each paint of a window (subclassed for the witness's life) and whether the view was still
// reading then.
struct PaintWitness
{
    static CWelcomeView* s_view;
    // The procedure the window had before. Proc needs it for each message, and the destructor puts
    // it back.
    static WNDPROC s_old;
    static int s_paints, s_whileLoading;
    HWND hWnd;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_PAINT) {
            ++s_paints;
            if (s_view && s_view->IsLoading())
                ++s_whileLoading;
        }
        // Counting changes nothing for the window: every message, WM_PAINT included, goes on to
        // the old procedure, which does the painting.
        return CallWindowProcW(s_old, h, m, w, l);
    }
    // The view and the counts are set before the procedure is exchanged, so the first message that
    // reaches Proc finds them ready. The window must outlive the witness, because the destructor
    // writes to it.
    PaintWitness(HWND h, CWelcomeView* view) : hWnd(h)
    {
        s_view = view;
        s_paints = s_whileLoading = 0;
        s_old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
    }
    ~PaintWitness()
    {
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_old));
        s_view = NULL;
    }
};
CWelcomeView* PaintWitness::s_view = NULL;
WNDPROC PaintWitness::s_old = NULL;
int PaintWitness::s_paints = 0;
int PaintWitness::s_whileLoading = 0;

TEST_F(WelcomeViewTest, TheListsSayTheyAreLoadingAndAreReadInStepsThatLeaveTheWindowAnswering)
{
    const long base = 1650000000;
    // More logs than three steps of kReadsPerStep reads can cover, so the reading has to be spread
    // over several messages.
    const int count = 3 * CWelcomeView::kReadsPerStep + 5;
    for (int i = 0; i < count; ++i)
        AddLog(base + i * 60, 0, 0);
    // Shown before anything was read: each list says that it is loading.
    CWelcomeView* view = new CWelcomeView;
    // The steps of Open are written out here because Open handles the waiting messages at its end,
    // and the reading would then have begun before the first checks.
    ASSERT_TRUE(m_pFrame->AddView(view));
    m_pFrame->ShowWindow(SW_SHOW);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
    EXPECT_TRUE(view->IsLoading());
    for (UINT group : {IDS_WELCOME_LOGS, IDS_WELCOME_SCHEDULES}) {
        const std::vector<CXTPTaskPanelGroupItem*> items = Items(view, group);
        // While loading, each list holds a single item with the loading text. It is no link, so a
        // user cannot click it as if it were a log or a schedule.
        ASSERT_EQ(1u, items.size()) << group;
        EXPECT_EQ(LangText(IDS_WELCOME_LOADING), std::wstring(items[0]->GetCaption())) << group;
        EXPECT_FALSE(items[0]->IsLink());
    }
    // Painted now, before any step ran: the screen shows the view, not an empty window (copied
    // at once; a settled picture would let the steps run first).
    m_pFrame->UpdateWindow();
    CWnd* pPanel = &view->Panel();
    const vyxtest::Bitmap loading = vyxtest::CopyScreen(vyxtest::PictureRect(pPanel->GetSafeHwnd(), vyxtest::kClientArea));
    EXPECT_FALSE(loading.Empty());
    EXPECT_FALSE(loading.Uniform()) << "the task panel is one flat colour";
    EXPECT_TRUE(vyxtest::WritePng(loading, vyxtest::TestShotPath(L"loading")));
    EXPECT_TRUE(view->IsLoading()) << "the picture came before the steps";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !view->IsLoading(); }, vyxtest::budget::kWindowMs, "the first reading"));
    ASSERT_EQ(4u, Items(view, IDS_WELCOME_LOGS).size());
    // The ids run from base to base + (count - 1) * 60, so the highest is the newest and must be
    // on top.
    EXPECT_EQ(static_cast<DWORD_PTR>(base + (count - 1) * 60), Items(view, IDS_WELCOME_LOGS)[0]->GetItemData());

    // A refresh keeps what is shown until the new lists are read, and the thread answers
    // other messages between its steps.
    AddLog(base + count * 60, 1, 0);
    LoadWitness witness;
    ASSERT_NE(nullptr, witness.hWnd);
    // Set after the constructor, which clears it; without it the procedure would count the message
    // but not the loading.
    LoadWitness::s_view = view;
    // The order matters: the refresh posts its first step, and the witness's message is queued
    // behind it. If that one step read every log, IsLoading would be false by the time the message
    // arrives and s_whileLoading would stay 0.
    view->Refresh();
    ASSERT_TRUE(PostMessageW(witness.hWnd, WM_APP + 7, 0, 0));
    EXPECT_TRUE(view->IsLoading());
    // No message is handled between Refresh and this line, so the old list must still be there
    // untouched although loading has begun.
    EXPECT_EQ(static_cast<DWORD_PTR>(base + (count - 1) * 60), Items(view, IDS_WELCOME_LOGS)[0]->GetItemData()) << "the old list stays meanwhile";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !view->IsLoading(); }, vyxtest::budget::kWindowMs, "the second reading"));
    EXPECT_EQ(1, LoadWitness::s_seen);
    EXPECT_EQ(1, LoadWitness::s_whileLoading) << "the message waited until every log was read";
    const std::vector<CXTPTaskPanelGroupItem*> logs = Items(view, IDS_WELCOME_LOGS);
    ASSERT_EQ(4u, logs.size());
    EXPECT_EQ(static_cast<DWORD_PTR>(base + count * 60), logs[0]->GetItemData()) << "the new log first";
    EXPECT_EQ(LangText(IDS_WELCOME_NONE), std::wstring(Items(view, IDS_WELCOME_SCHEDULES)[0]->GetCaption()));

    // What is due to be painted is painted between the steps, not after the last one: the task
    // panel, made dirty as a refresh starts, paints while the lists are still read.
    {
        // The block ends the subclassing before the next refresh of the test.
        PaintWitness painted(pPanel->GetSafeHwnd(), view);
        view->Refresh();
        // Windows hands out WM_PAINT when no posted message is waiting. Steps that each post the
        // next one can therefore hold a paint back until the reading is over, and that is the case
        // this part looks for.
        pPanel->Invalidate();
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return !view->IsLoading(); }, vyxtest::budget::kWindowMs, "the third reading"));
        // Lets a late paint come through. The two counts then tell two failures apart: no paint at
        // all, or paints that came after the last step.
        vyxtest::PumpPending();
        EXPECT_GT(PaintWitness::s_paints, 0);
        EXPECT_GT(PaintWitness::s_whileLoading, 0) << "the panel painted only after every step had run";
    }

    // Two refreshes in a row: the lists come from the last one alone, once.
    view->Refresh();
    // Added while the first refresh is still reading, before the second one starts. The second
    // must show this log on top, and four rows show that the two readings were not put into the
    // list one after the other.
    AddLog(base + (count + 1) * 60, 0, 1);
    welcometest::RefreshAndWait(view);
    EXPECT_EQ(static_cast<DWORD_PTR>(base + (count + 1) * 60), Items(view, IDS_WELCOME_LOGS)[0]->GetItemData());
    EXPECT_EQ(4u, Items(view, IDS_WELCOME_LOGS).size());
}

// The pixels of an image of a list drawn over white.
std::vector<DWORD> ImagePixels(HIMAGELIST hList, int nImage)
{
    // Starts as zeros and stays so if the bitmap cannot be made. Two such pictures are equal, so
    // the comparison of the states would report it.
    std::vector<DWORD> pixels(16 * 16, 0);
    HDC hScreen = GetDC(NULL);
    HDC hDC = CreateCompatibleDC(hScreen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 16;
    // A negative height makes the rows run from the top down. With 32 bits a pixel the rows have
    // no padding, so the whole picture is 16 * 16 * 4 = 1024 bytes in one block.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP hBitmap = CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    RECT all = {0, 0, 16, 16};
    FillRect(hDC, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(hList, nImage, hDC, 0, 0, ILD_TRANSPARENT);
    // GDI may hold drawing calls back in a batch. The bits are read directly from memory below, so
    // the drawing has to be finished first.
    GdiFlush();
    if (bits)
        memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    // The old bitmap goes back into the device context before the new one is deleted, since GDI
    // does not delete a bitmap that is still selected.
    SelectObject(hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    ReleaseDC(NULL, hScreen);
    return pixels;
}

TEST_F(WelcomeViewTest, EachScheduleStateHasAPictureOfItsOwn)
{
    CWelcomeView* view = Open();
    CImageList* images = view->Panel().GetImageList();
    ASSERT_NE(nullptr, images);
    // The texts name the states for the failure messages. The pictures are taken by their icon
    // constants from the panel's own image list, so no schedule has to be brought into each state.
    const struct { const char* name; int icon; } states[] = {
        {"waiting (0)", CWelcomeView::ICON_SCHEDULE_IDLE}, {"running (1)", CWelcomeView::ICON_SCHEDULE_RUNNING},
        {"switched off (2)", CWelcomeView::ICON_SCHEDULE_PAUSED}, {"failed (3)", CWelcomeView::ICON_ERROR},
        {"any other", CWelcomeView::ICON_DEFAULT},
    };
    std::vector<std::vector<DWORD>> pictures;
    for (const auto& state : states) {
        // Turns the view's constant into a position in the image list; a negative one means that
        // the list has no such picture.
        const int index = view->IconIndex(state.icon);
        ASSERT_GE(index, 0) << state.name;
        pictures.push_back(ImagePixels(images->GetSafeHandle(), index));
        size_t drawn = 0;
        // The highest byte of a pixel is no colour and is masked off. What is not white afterwards
        // was drawn by the icon, because the ground was filled with white.
        for (DWORD p : pictures.back())
            drawn += (p & 0xFFFFFF) != 0xFFFFFF;
        EXPECT_GT(drawn, 20u) << state.name << ": hardly anything drawn";
    }
    // Compares each pair once: five pictures make ten pairs.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << states[a].name << " and " << states[b].name << " look alike";
}

TEST_F(WelcomeViewTest, EmptyListsShowTheirPlaceholderAndClicksOpenLogsAndSchedules)
{
    CWelcomeView* view = Open();
    welcometest::RefreshAndWait(view);
    for (UINT group : {IDS_WELCOME_LOGS, IDS_WELCOME_SCHEDULES}) {
        const std::vector<CXTPTaskPanelGroupItem*> items = Items(view, group);
        // An empty list still has one item, the placeholder, so code that reads the items must not
        // take the first one for a log or schedule without looking at its data or link state.
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(LangText(IDS_WELCOME_NONE), std::wstring(items[0]->GetCaption()));
        EXPECT_FALSE(items[0]->IsLink());
    }
    AddLog(1700000000, 0, 0);
    // The wizard's job starts an hour from now and the plain one two hours from now. The list is
    // sorted by start, so they are rows 0 and 1 below.
    const long wizardJob = AddSchedule(SaveScript(L"welcome-wizard", 1), time(NULL) + 3600);
    const long plainJob = AddSchedule(SaveScript(L"welcome-job", 0), time(NULL) + 7200);
    // The items are fetched again after this refresh; the pointers from the placeholder check
    // belong to the list before it.
    welcometest::RefreshAndWait(view);
    // The log's file, when it exists, opens through the application's open routine.
    std::vector<wchar_t> name(4096, L'\0');
    // The engine tells the path of the log's file. The test writes a file there itself, so that
    // the click finds something to open.
    ASSERT_EQ(0u, Engine()->JbrGetLogName(1700000000, name.data()));
    ASSERT_TRUE(vyxtest::WriteBytes(name.data(), "log text"));
    view->OnItemClick(Items(view, IDS_WELCOME_LOGS)[0]);
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(std::wstring(name.data()), g_opened[0]);

    // Answers with OK any message box that comes up until the end of the test. It must exist
    // before the click, which does not return while a box is open.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    std::vector<CXTPTaskPanelGroupItem*> schedules = Items(view, IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(2u, schedules.size());
    EXPECT_EQ(static_cast<DWORD_PTR>(wizardJob), schedules[0]->GetItemData());
    view->OnItemClick(schedules[0]);
    ASSERT_EQ(1u, boxes.Boxes().size());
    // A job made by the start-up wizard gives a message when its schedule is clicked, where a
    // plain job opens the schedule dialog directly. The script's wizard mode, 1 or 0, makes the
    // difference.
    EXPECT_EQ(LangText(IDS_SCHEDULE_WIZARD_EDIT), boxes.Boxes()[0].text);
    int dialogs = 0;
    {
        // Set up before the click, because OnItemClick returns after the dialog has closed. Cancel
        // closes it without taking over any change.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            ++dialogs;
            Shot(pDlg->m_hWnd, L"schedule");
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
        EXPECT_EQ(static_cast<DWORD_PTR>(plainJob), schedules[1]->GetItemData());
        view->OnItemClick(schedules[1]);
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(1, dialogs) << "the schedule dialog of a plain job";
}

TEST_F(WelcomeViewTest, TheTilesFollowTheInstalledComponents)
{
    CWelcomeView* view = Open();
    // The numbers are the item data of the tiles. With the components switched on below, 8 comes
    // between 0 and 6 and 22 is added at the end, so the order is not that of the numbers.
    EXPECT_EQ((std::vector<DWORD_PTR>{0, 6}), TileData(view->Advance().LargeTiles()));
    EXPECT_EQ((std::vector<DWORD_PTR>{20, 21, 23}), TileData(view->Advance().SmallTiles()));
    AppState(theApp).ImagingInstalled() = TRUE;
    AppState(theApp).AntivirusInstalled() = TRUE;
    // No file of this name is put into the data folder, so the tile for the definitions has to
    // show the text for a missing file instead of a date.
    wcsncpy_s(AppState(theApp).Oem().oemVirusDefFile, 32, L"welcome-defs.dat", _TRUNCATE);
    // The flags are read when the tiles are filled; a change of them does not show until this
    // call.
    view->Advance().FillTiles();
    EXPECT_EQ((std::vector<DWORD_PTR>{0, 8, 6}), TileData(view->Advance().LargeTiles()));
    EXPECT_EQ((std::vector<DWORD_PTR>{20, 21, 23, 22}), TileData(view->Advance().SmallTiles()));
    const CTileCtrlItem* defs = view->Advance().SmallTiles().GetItem(3);
    ASSERT_NE(nullptr, defs);
    EXPECT_EQ(LangText(IDS_WELCOME_DEFS_DATE) + LangText(IDS_WELCOME_DEFS_MISSING), std::wstring(defs->text));
    Shot(view->Advance().m_hWnd, L"tiles");
}

// The small tiles stand two by two across their control, each half its width: side by side, none
// over another, and on the screen every stroke of a description lies inside its own tile and
// clear of the tile's lower and right edges (a description cut by its tile would touch them).
TEST_F(WelcomeViewTest, TheSmallTilesStandTwoByTwoAcrossTheControlWithTheirDescriptionsInside)
{
    theApp.BuildImageLists();
    AppState(theApp).AntivirusInstalled() = TRUE;
    wcsncpy_s(AppState(theApp).Oem().oemVirusDefFile, 32, L"welcome-defs.dat", _TRUNCATE);
    CWelcomeView* view = Open();
    view->Advance().FillTiles();
    CTileCtrl& tiles = view->Advance().SmallTiles();
    ASSERT_EQ(4, tiles.GetItemCount());
    const vyxtest::Bitmap picture = vyxtest::CaptureWindow(tiles.m_hWnd);
    ASSERT_FALSE(picture.Empty()) << vyxtest::U8(picture.error);
    Shot(tiles.m_hWnd, L"small");

    CRect client;
    tiles.GetClientRect(&client);
    const int W = tiles.m_nTileWidth, H = tiles.m_nTileHeight;
    // The width is a whole number, so an odd client width is halved downwards: 301 pixels ask for
    // at least 150.
    EXPECT_GE(W, client.Width() / 2) << "each tile takes half the control's width";
    EXPECT_FALSE(tiles.IsScrollBarVisible());
    std::vector<CRect> rects;
    for (int i = 0; i < tiles.GetItemCount(); ++i) {
        const CTileCtrlItem* item = tiles.GetItem(i);
        rects.push_back(CRect(item->nLeft, item->nTop, item->nLeft + W, item->nTop + H));
        // The items run down a column before the next column begins: 0 and 1 stand in column 0, 2
        // and 3 in column 1. That is why the rows are compared below as 0 with 2 and 1 with 3.
        EXPECT_EQ(i / 2, item->nColumn) << "tile " << i;
        EXPECT_EQ(i % 2, item->nRow) << "tile " << i;
        CRect inside;
        // The part common to tile and control equals the tile itself exactly when the tile lies
        // wholly inside.
        EXPECT_TRUE(inside.IntersectRect(rects.back(), client) && inside == rects.back()) << "tile " << i << " inside the control";
    }
    EXPECT_EQ(rects[0].top, rects[2].top) << "the first row side by side";
    EXPECT_EQ(rects[1].top, rects[3].top) << "the second row side by side";
    for (size_t a = 0; a < rects.size(); ++a)
        for (size_t b = a + 1; b < rects.size(); ++b) {
            CRect both;
            // The right and bottom sides of a rectangle do not belong to it, so tiles that merely
            // touch give an empty intersection and pass.
            EXPECT_FALSE(both.IntersectRect(rects[a], rects[b])) << "tiles " << a << " and " << b << " overlap";
        }

    // Text is the dark ink on the light tiles; the pictures are left out (their outlines are dark).
    const auto dark = [](DWORD c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; };
    // The text starts behind the picture and its margin on either side. With a margin of 5 and a
    // picture of 32, the first 42 pixels of a tile would be left out.
    const int textLeft = tiles.m_nMargin * 2 + tiles.m_nImageSize;
    std::vector<int> inTile(rects.size(), 0);
    int outside = 0, atEdge = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (!dark(picture.At(x, y)))
                continue;
            // The number of tiles serves as the mark for no tile. It stays when the pixel lies in
            // none of the rectangles.
            size_t owner = rects.size();
            for (size_t i = 0; i < rects.size(); ++i)
                if (rects[i].PtInRect(CPoint(x, y)))
                    owner = i;
            if (owner == rects.size()) {
                ++outside;
                continue;
            }
            if (x - rects[owner].left < textLeft)
                continue;
            ++inTile[owner];
            // Looks at the last two pixels before each edge. For a tile whose bottom is 100 these
            // are the rows 98 and 99, as 100 is already outside.
            if (y >= rects[owner].bottom - 2 || x >= rects[owner].right - 2)
                ++atEdge;
        }
    EXPECT_EQ(0, outside) << "text drawn outside every tile";
    EXPECT_EQ(0, atEdge) << "text running into a tile's lower or right edge";
    // Without a least amount of ink, a tile whose text was not drawn at all would pass the two
    // checks above.
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_GT(inTile[i], 50) << "the title and description of tile " << i;
}

// The pixels of a bitmap of the resources, top row first, each 0x00RRGGBB as a screen picture's.
vyxtest::Bitmap ResourcePicture(UINT nId)
{
    vyxtest::Bitmap out;
    // LR_CREATEDIBSECTION keeps the colours stored in the resource instead of fitting them to the
    // display, which the comparison pixel by pixel needs.
    HBITMAP hBitmap = static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP bm = {};
    // Gives back an empty picture when the resource cannot be loaded or described, so a caller has
    // to check Empty first.
    if (hBitmap == NULL || !::GetObjectW(hBitmap, sizeof(bm), &bm))
        return out;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.pixels.resize(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC hDC = ::GetDC(NULL);
    ::GetDIBits(hDC, hBitmap, 0, bm.bmHeight, out.pixels.data(), &bi, DIB_RGB_COLORS);
    ::ReleaseDC(NULL, hDC);
    ::DeleteObject(hBitmap);
    return out;
}

// The logo is the product's picture at the foot of the column, as large as its picture: the task
// panel above it as wide, the start page beginning where both end, at the frame's least size and
// a larger one; on the screen the button shows the picture itself, its magenta corners in the
// panel theme's colour.
TEST_F(WelcomeViewTest, TheLogoIsItsPictureAtTheFootOfTheColumnWithNothingBesideIt)
{
    const vyxtest::Bitmap bitmap = ResourcePicture(IDB_LOGO);
    ASSERT_FALSE(bitmap.Empty());
    CWelcomeView* view = Open();
    HWND hLogo = ::GetDlgItem(view->m_hWnd, IDC_WELCOME_LOGO);
    HWND hPlace = ::GetDlgItem(view->m_hWnd, IDC_WELCOME_PLACEHOLDER);
    ASSERT_NE(nullptr, hLogo);
    ASSERT_NE(nullptr, hPlace);
    const CSize least = m_pFrame->GetMinTrackSize();
    // The second size shows that the column keeps the logo's width and stays at the bottom while
    // the frame grows, and that the start page takes up the rest.
    const CSize sizes[] = {least, CSize(least.cx + 200, least.cy + 150)};
    for (const CSize& size : sizes) {
        m_pFrame->SetWindowPos(NULL, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        vyxtest::PumpPending();
        // Gives a child's place in the view's client coordinates. Windows reports it for the
        // screen, and there it would change with the place of the frame.
        const auto placed = [&](HWND h) {
            CRect rc;
            ::GetWindowRect(h, &rc);
            view->ScreenToClient(&rc);
            return rc;
        };
        CRect client;
        view->GetClientRect(&client);
        const CRect logo = placed(hLogo), panel = placed(view->Panel().m_hWnd), place = placed(hPlace);
        EXPECT_EQ(CSize(bitmap.width, bitmap.height), logo.Size()) << "the logo's picture size, frame " << size.cx;
        EXPECT_EQ(CPoint(0, client.bottom - bitmap.height), logo.TopLeft()) << "at the foot of the column";
        // The panel must fill exactly what the logo leaves of the column: from the top left corner
        // down to the logo's upper edge and across to its right edge, with neither a gap nor an
        // overlap.
        EXPECT_EQ(CRect(0, 0, logo.right, logo.top), panel) << "the panel above it, as wide";
        EXPECT_EQ(logo.right, place.left) << "the start page begins where the column ends";
        EXPECT_EQ(client.right, place.right);

        const vyxtest::Bitmap shown = vyxtest::CaptureWindow(hLogo);
        ASSERT_FALSE(shown.Empty()) << vyxtest::U8(shown.error);
        ASSERT_EQ(bitmap.width, shown.width);
        ASSERT_EQ(bitmap.height, shown.height);
        size_t same = 0, picture = 0;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                // Magenta marks the transparent parts of the picture. Those pixels must come out
                // in some other colour, and they do not count towards the share of equal pixels.
                if (bitmap.At(x, y) == 0xFF00FF) {
                    EXPECT_NE(0xFF00FFu, shown.At(x, y)) << "a magenta corner shown at " << x << "," << y;
                    continue;
                }
                ++picture;
                same += shown.At(x, y) == bitmap.At(x, y);
            }
        // Whole numbers do instead of a division: of 10000 pixels that are not magenta, at least
        // 9800 must be shown unchanged.
        EXPECT_GE(same * 100, picture * 98) << same << " of " << picture << " pixels of the picture shown as they are";
        Shot(m_pFrame->m_hWnd, size == least ? L"logo" : L"logo-larger");
    }
}

// The large tiles stand within their control's width, with the disaster-recovery tile as well:
// no scroll bar, every tile whole inside the control, none over another, and on the screen the
// text of each lies inside its own tile.
TEST_F(WelcomeViewTest, TheLargeTilesFitTheControlsWidthWithoutAScrollBar)
{
    theApp.BuildImageLists();
    const struct
    {
        BOOL bDR;
        int tiles;
        const wchar_t* shot;
    } cases[] = {{FALSE, 2, L"large-two"}, {TRUE, 3, L"large-three"}};
    CWelcomeView* view = Open();
    for (const auto& c : cases) {
        // One view serves both cases. The flag is changed and the tiles are filled again, so the
        // second case also shows that a control that held two tiles makes room for a third.
        AppState(theApp).ImagingInstalled() = c.bDR;
        view->Advance().FillTiles();
        CTileCtrl& tiles = view->Advance().LargeTiles();
        ASSERT_EQ(c.tiles, tiles.GetItemCount());
        // Lets the layout and the painting asked for by the new tiles happen before the picture is
        // taken.
        vyxtest::PumpPending();
        const vyxtest::Bitmap picture = vyxtest::CaptureWindow(tiles.m_hWnd);
        ASSERT_FALSE(picture.Empty()) << vyxtest::U8(picture.error);
        Shot(tiles.m_hWnd, c.shot);
        EXPECT_FALSE(tiles.IsScrollBarVisible()) << c.tiles << " tiles";
        // The control's own answer is checked against the real window as well, so a bar that is
        // counted as hidden but still stands on the screen is found.
        EXPECT_FALSE(::IsWindowVisible(tiles.GetScrollBar()->GetSafeHwnd())) << c.tiles << " tiles";
        CRect client;
        tiles.GetClientRect(&client);
        const int W = tiles.m_nTileWidth, H = tiles.m_nTileHeight;
        std::vector<CRect> rects;
        for (int i = 0; i < tiles.GetItemCount(); ++i) {
            const CTileCtrlItem* item = tiles.GetItem(i);
            rects.push_back(CRect(item->nLeft, item->nTop, item->nLeft + W, item->nTop + H));
            CRect inside;
            EXPECT_TRUE(inside.IntersectRect(rects.back(), client) && inside == rects.back())
                << "tile " << i << " of " << c.tiles << " at " << item->nLeft << "," << item->nTop << " size " << W << "x" << H
                << " in " << client.Width() << "x" << client.Height();
        }
        for (size_t a = 0; a < rects.size(); ++a)
            for (size_t b = a + 1; b < rects.size(); ++b) {
                CRect both;
                EXPECT_FALSE(both.IntersectRect(rects[a], rects[b])) << "tiles " << a << " and " << b << " overlap";
            }
        // A pixel is dark when its three parts add up to less than 384, an average below 128 each.
        const auto dark = [](DWORD px) { return GetRValue(px) + GetGValue(px) + GetBValue(px) < 3 * 128; };
        const int textLeft = tiles.m_nMargin * 2 + tiles.m_nImageSize;
        std::vector<int> inTile(rects.size(), 0);
        int outside = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                if (!dark(picture.At(x, y)))
                    continue;
                size_t owner = rects.size();
                for (size_t i = 0; i < rects.size(); ++i)
                    if (rects[i].PtInRect(CPoint(x, y)))
                        owner = i;
                // Dark pixels outside every tile are counted at once; those inside count as text
                // when they lie to the right of the tile's picture.
                if (owner == rects.size())
                    ++outside;
                else if (x - rects[owner].left >= textLeft)
                    ++inTile[owner];
            }
        EXPECT_EQ(0, outside) << "drawn outside every tile";
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_GT(inTile[i], 50) << "the title and description of tile " << i << " of " << c.tiles;
    }
    theApp.ReleaseImageLists();
}

TEST_F(WelcomeViewTest, TheLargeTilesOpenTheStartUpTheSignUpAndTheDisasterRecoveryWizards)
{
    AppState(theApp).ImagingInstalled() = TRUE;
    theApp.BuildImageLists();
    // No imaging tool in the program folder: the disaster-recovery wizard starts nothing.
    vyxtest::TempDir program;
    // An empty folder that exists for this test alone. The setting is emptied at the end, so it
    // does not go on naming a folder that is removed with the TempDir.
    AppState(theApp).ProgramFolder() = program.Path().c_str();
    CWelcomeView* view = Open();
    ASSERT_EQ((std::vector<DWORD_PTR>{0, 8, 6}), TileData(view->Advance().LargeTiles()));
    struct Case
    {
        DWORD_PTR tile;
        const char* wizard;
        bool signUp;
    };
    const Case cases[] = {{0, "start-up", false}, {6, "start-up", true}, {8, "disaster-recovery", false}};
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        g_signUp = SignUpWatch();
        // Without a window SetTimer ignores the id passed in and returns a new one, which
        // KillTimer needs below. The 0 for the other tiles means that no timer runs.
        const UINT_PTR timer = c.signUp ? ::SetTimer(NULL, 0, 100, WatchSignUp) : 0;
        {
            // Notes each dialog that the window layer reports, with its kind and page, and closes
            // it so that the click can return. An unexpected dialog goes into the list too and
            // makes the comparison fail, instead of leaving the test to hang.
            vyxtest::ModalDriver driver([&](CWnd* pDlg) {
                if (CSuperWiz* wizard = dynamic_cast<CSuperWiz*>(pDlg)) {
                    seen.push_back(std::string("start-up") + (wizard->m_bSignUp ? " sign-up" : "") +
                                   (wizard->m_nPage == CSuperWiz::kMain ? " main" : " other page"));
                    Shot(pDlg->m_hWnd, wizard->m_bSignUp ? L"signup" : L"startup");
                } else if (dynamic_cast<CEmbeddedWizardDr*>(pDlg)) {
                    seen.push_back("disaster-recovery");
                    Shot(pDlg->m_hWnd, L"dr");
                } else {
                    seen.push_back("another dialog");
                }
                if (CDialog* dialog = dynamic_cast<CDialog*>(pDlg))
                    dialog->EndDialog(IDCANCEL);
            });
            // Returns when the wizard has closed again. The driver, and for the sign-up the timer,
            // do their work during this call.
            ASSERT_TRUE(ClickTile(view->Advance().LargeTiles(), c.tile)) << "tile " << c.tile;
            EXPECT_FALSE(driver.TimedOut());
        }
        if (timer)
            ::KillTimer(NULL, timer);
        if (c.signUp) {
            // No online device yet: the wizard asks the device library for one and, without it,
            // closes again.
            EXPECT_TRUE(g_signUp.wizardInSignUp) << "no sign-up wizard came up";
            EXPECT_EQ(1u, g_signUp.deviceDialogs.size()) << "the online device's sign-up";
            // It closes by itself: it never waits for input.
            EXPECT_EQ(std::vector<std::string>{}, seen) << "the sign-up wizard stayed open after the device's sign-up was cancelled";
            continue;
        }
        // Gives "start-up main" for tile 0 and "disaster-recovery" for tile 8, for which no page
        // is noted. Comparing the whole list also shows that exactly one dialog came up.
        std::string expected = std::string(c.wizard) + (c.tile != 8 ? " main" : "");
        EXPECT_EQ(std::vector<std::string>{expected}, seen) << "tile " << c.tile;
    }
    AppState(theApp).ProgramFolder().Empty();
    theApp.ReleaseImageLists();
}

TEST_F(WelcomeViewTest, AnotherProgramsWebAddressGoesToTheWebPanelAndOthersAreRefused)
{
    CWelcomeView* view = Open();
    EXPECT_EQ(nullptr, view->WebPanel()) << "off line: no web panel";
    struct Case
    {
        std::wstring text;
        size_t bytes;  // what the sender says it sends
        LRESULT answer;
    };
    const std::wstring page = L"https://127.0.0.1/welcome";
    // A size of 0 stands for the whole text with its terminator. The last case gives 50 bytes, the
    // 25 characters of the page, though the text goes on behind them. A receiver that looked for a
    // terminator would take the longer address.
    const Case cases[] = {
        {L"ftp://127.0.0.1/x", 0, FALSE},
        {L"file:///C:/windows/win.ini", 0, FALSE},
        {page + L"/more", (page.size()) * sizeof(wchar_t), TRUE},  // read within cbData: no terminator
    };
    // The refused addresses come first and the good one last, so the panel checked after the loop
    // shows the page of the last message.
    for (const Case& c : cases) {
        COPYDATASTRUCT data = {};
        data.lpData = const_cast<wchar_t*>(c.text.c_str());
        data.cbData = static_cast<DWORD>(c.bytes ? c.bytes : (c.text.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(c.answer, ::SendMessageW(view->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)))
            << vyxtest::U8(c.text);
    }
    ASSERT_NE(nullptr, view->WebPanel());
    EXPECT_EQ(page, std::wstring(view->WebPanel()->GetURL()));
}

TEST_F(WelcomeViewTest, OnLineTheSetPageShowsAndAnotherProgramsHttpsAddressReplacesIt)
{
    uikittest::LocalHttpServer server;
    server.Add("/center", {"<html><body>Customer center</body></html>"});
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::wstring center = server.Url("/center");
    // The setting, the view factory and the on-line check must all be in place before Open,
    // because the view decides about its web panel as it comes up.
    ASSERT_NO_FATAL_FAILURE(SetActiveWindowSetting(vyxtest::U8(center).c_str()));
    g_navigated.clear();
    VyxSetHtmlViewFactory(MakeRecordingView);
    CWelcomeView::SetOnlineCheck(Online);
    CWelcomeView* view = Open();
    ASSERT_NE(nullptr, view->WebPanel()) << "on line with a page set: the web panel";
    EXPECT_TRUE(view->IsWebPanelOn());
    // The page learns the version and the language, nothing more.
    const std::wstring shown(view->WebPanel()->GetURL());
    ASSERT_EQ(0u, shown.find(center + L"?")) << vyxtest::U8(shown);
    // Skips the question mark, whose place right after the page's address was checked just above.
    std::wstring query = shown.substr(center.size() + 1);
    std::vector<std::wstring> keys;
    // Takes the names from the parts between the ampersands. In "version=1&lang=en" the first part
    // ends at 9 and gives "version"; the next begins at 10 and gives "lang". The last part ends at
    // the text's length, and the step beyond it ends the loop.
    for (size_t at = 0; at < query.size();) {
        const size_t amp = query.find(L'&', at), end = amp == std::wstring::npos ? query.size() : amp;
        keys.push_back(query.substr(at, query.find(L'=', at) - at));
        at = end + 1;
    }
    EXPECT_EQ((std::vector<std::wstring>{L"version", L"lang"}), keys) << vyxtest::U8(query);
    // back() on an empty vector is undefined, so an empty text takes its place and the check fails
    // in the normal way.
    EXPECT_EQ(shown, g_navigated.empty() ? L"" : g_navigated.back()) << "the panel went to the page";
    EXPECT_TRUE(::IsWindowVisible(view->WebPanel()->m_hWnd));

    // Another program puts its page there.
    const std::wstring sender = vyxtest::GetEnv(L"VYX_COPYDATA_SENDER");
    ASSERT_FALSE(sender.empty()) << "VYX_COPYDATA_SENDER";
    const std::wstring page = L"https://127.0.0.1/offer";
    // The sender reads the handle as a decimal number, so it is written as one here.
    const std::wstring window = std::to_wstring(reinterpret_cast<INT_PTR>(view->m_hWnd));
    // The view belongs to this thread, so the sender gets its answer while RunProgram is waiting
    // for it. The exit code is 0 for TRUE, 1 for another answer, 2 for wrong arguments and 3 when
    // the message failed or timed out.
    EXPECT_EQ(0u, vyxtest::RunProgram(sender, window + L" " + page, vyxtest::budget::kProgramMs, true)) << "the view answers TRUE";
    EXPECT_EQ(page, std::wstring(view->WebPanel()->GetURL()));
    EXPECT_EQ(page, g_navigated.empty() ? L"" : g_navigated.back());
    // Expecting exactly 1 matters: it proves that the view answered and refused, where a view that
    // did not respond would give 3.
    EXPECT_EQ(1u, vyxtest::RunProgram(sender, window + L" ftp://127.0.0.1/file", vyxtest::budget::kProgramMs, true))
        << "an address other than http and https is refused";
    EXPECT_EQ(page, std::wstring(view->WebPanel()->GetURL()));
    Shot(m_pFrame->m_hWnd, L"web");

    VyxSetHtmlViewFactory(NULL);
    SetActiveWindowSetting("");
}

TEST_F(WelcomeViewTest, TheWebPanelStaysOffWhenSwitchedOffOrOffLine)
{
    uikittest::LocalHttpServer server;
    server.Add("/center", {"<html><body>Customer center</body></html>"});
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    VyxSetHtmlViewFactory(MakeRecordingView);
    struct Case
    {
        std::string active;
        CWelcomeView::OnlineCheck online;
        const char* what;
    };
    g_navigated.clear();
    // Each case spoils one condition and leaves the others as they are: the setting, the on-line
    // check, or the page's server.
    const Case cases[] = {
        {"0", Online, "switched off"},
        {vyxtest::U8(server.Url("/center")), Offline, "off line"},
        {"http://127.0.0.1:1/nothing-listens", Online, "the page cannot be reached"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(SetActiveWindowSetting(c.active.c_str()));
        CWelcomeView::SetOnlineCheck(c.online);
        CWelcomeView* view = Open();
        EXPECT_EQ(nullptr, view->WebPanel()) << c.what;
        EXPECT_FALSE(view->IsWebPanelOn()) << c.what;
        EXPECT_TRUE(g_navigated.empty()) << c.what;
        // The next case needs a view that starts afresh, so the whole frame is replaced. The view
        // of this case must not be used after this line; TearDown destroys the last frame made
        // here.
        apptest::DestroyMainFrame(theApp);
        ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    }
    VyxSetHtmlViewFactory(NULL);
    SetActiveWindowSetting("");
}

TEST_F(WelcomeViewTest, AnUnsignedLibraryIsRefusedAndTheInstalledSetStays)
{
    const std::wstring fixtures = vyxtest::GetEnv(L"VYX_UPDATE_FIXTURES");
    if (fixtures.empty())
        GTEST_SKIP() << "the signed fixtures of the update tests are not made (VYX_UPDATE_FIXTURES)";
    SetUpdateSignerReference(Fixture(L"reference.exe").c_str());
    vyxtest::TempDir source;
    AppState(theApp).AntivirusInstalled() = TRUE;
    wcsncpy_s(AppState(theApp).Oem().oemVirusDefFile, 32, L"vdefs.dat", _TRUNCATE);
    wcsncpy_s(AppState(theApp).Oem().oemVirusMacFile, 32, L"vmac.dat", _TRUNCATE);
    wcsncpy_s(AppState(theApp).Oem().oemVirusDllFile, 32, L"vscan.dll", _TRUNCATE);
    std::wstring web = L"file:///" + source.Path();
    std::replace(web.begin(), web.end(), L'\\', L'/');
    wcsncpy_s(AppState(theApp).Oem().oemVirusWebPath, 256, web.c_str(), _TRUNCATE);
    const std::wstring installed(GetPathMap(SVC_FOLDER_DATA));
    SHCreateDirectoryExW(NULL, installed.c_str(), NULL);
    // Two of the three files are installed and the library is left out. After the refusal it must
    // still be missing, which shows that not even a new file was put in place.
    ASSERT_TRUE(vyxtest::WriteBytes(installed + L"\\vdefs.dat", "defs-1"));
    ASSERT_TRUE(vyxtest::WriteBytes(installed + L"\\vmac.dat", "mac-1"));
    source.WriteFile(L"vdefs.dat", "defs-2");
    source.WriteFile(L"vmac.dat", "mac-2");
    // A program without a signature, offered under the library's name. The two data files are
    // good, so the refusal can come from the library alone.
    const std::string unsignedLibrary = vyxtest::ReadBytes(Fixture(L"setup-unsigned.exe"));
    ASSERT_FALSE(unsignedLibrary.empty());
    source.WriteFile(L"vscan.dll", unsignedLibrary);
    CWelcomeView* view = Open();
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        // Returns after the whole update has ended, the message box included, so the files can be
        // checked right away.
        view->Advance().DownloadFiles();
        ASSERT_EQ(1u, boxes.Boxes().size()) << "an unsigned library was taken";
        EXPECT_EQ(LangText(IDS_WELCOME_DOWNLOAD_FAILED), boxes.Boxes()[0].text);
    }
    EXPECT_EQ("defs-1", vyxtest::ReadBytes(installed + L"\\vdefs.dat")) << "a mixed set after a failure";
    EXPECT_EQ("mac-1", vyxtest::ReadBytes(installed + L"\\vmac.dat"));
    EXPECT_FALSE(vyxtest::Exists(installed + L"\\vscan.dll"));
    EXPECT_FALSE(vyxtest::Exists(installed + L"\\vdefs.dat.download")) << "a temporary file was left";

    SetUpdateSignerReference(L"");
    for (const wchar_t* name : {L"vdefs.dat", L"vmac.dat", L"vscan.dll"})
        DeleteFileW((installed + L"\\" + name).c_str());
}

TEST_F(WelcomeViewTest, ASignedSetArrivesFromTheServerWithItsDateAndReplacesTheInstalledOne)
{
    uikittest::LocalHttpServer server;
    ASSERT_NO_FATAL_FAILURE(ServeDefinitions(server, L"setup-signed.exe"));
    // The installed definitions are old: the tile shows their date until the new ones arrive.
    HANDLE h = CreateFileW((m_installed + L"\\vdefs.dat").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The members are year, month, day of the week, day, hour and so on. The third one, 0, is the
    // weekday, which SystemTimeToFileTime does not read.
    SYSTEMTIME old = {2020, 3, 0, 14, 12, 0, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&old, &ft);
    // Creation and access times stay as they are; the tile's date is that of the last write.
    SetFileTime(h, NULL, NULL, &ft);
    CloseHandle(h);
    CWelcomeView* view = Open();
    // Builds the text the tile should have from the file as it is at the moment of the call: last
    // write time, changed to local time, in the user's short date format. Called before and after
    // the update it gives two different texts.
    const auto dateText = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data;
        EXPECT_TRUE(GetFileAttributesExW((m_installed + L"\\vdefs.dat").c_str(), GetFileExInfoStandard, &data));
        FILETIME local;
        SYSTEMTIME st;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &st);
        wchar_t date[64] = L"";
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, 64);
        return LangText(IDS_WELCOME_DEFS_DATE) + date;
    };
    // Finds the tile by its data and not by its place, and reads it afresh at each call, because
    // the update fills the tiles again. An empty text means that the tile is not there.
    const auto tileText = [&] {
        CTileCtrl& tiles = view->Advance().SmallTiles();
        for (int i = 0; i < tiles.GetItemCount(); ++i)
            if (tiles.GetItemData(i) == 22)
                return std::wstring(tiles.GetItem(i)->text);
        return std::wstring();
    };
    const std::wstring before = tileText();
    EXPECT_EQ(dateText(), before);
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        view->Advance().DownloadFiles();
        // The condition guards Boxes()[0], which would not exist in the good case; if a box did
        // come up, its text goes into the failure message.
        EXPECT_TRUE(boxes.Boxes().empty()) << vyxtest::U8(boxes.Boxes().empty() ? L"" : boxes.Boxes()[0].text);
    }
    // Each file is asked for once, the library last.
    EXPECT_EQ((std::vector<std::string>{"/defs/vdefs.dat", "/defs/vmac.dat", "/defs/vscan.dll"}), server.Requests());
    EXPECT_EQ("defs-2", Installed(L"vdefs.dat"));
    EXPECT_EQ("mac-2", Installed(L"vmac.dat"));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the bytes of a
    // whole program.
    EXPECT_TRUE(Installed(L"vscan.dll") == m_library) << "the signed library was not installed";
    ExpectNoWorkFiles();
    EXPECT_EQ(dateText(), tileText()) << "the tile shows the date of the definitions that arrived";
    EXPECT_NE(before, tileText());
    Shot(view->Advance().m_hWnd, L"tiles");
    RemoveDefinitions();
}

TEST_F(WelcomeViewTest, AReplacementFailingMidwayPutsTheWholeOldSetBack)
{
    uikittest::LocalHttpServer server;
    ASSERT_NO_FATAL_FAILURE(ServeDefinitions(server, L"setup-signed.exe"));
    // The library cannot step aside (a folder holds its place), after the first two files of the
    // new set have moved in.
    const std::wstring blocker = m_installed + L"\\vscan.dll.previous";
    // The update moves an installed file to the name with .previous before the new one takes its
    // place. A folder with a file in it can neither be overwritten by a move nor removed as an
    // empty one, so this step must fail for the library.
    ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), NULL));
    ASSERT_TRUE(vyxtest::WriteBytes(blocker + L"\\keep", "x"));
    CWelcomeView* view = Open();
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        view->Advance().DownloadFiles();
        ASSERT_EQ(1u, boxes.Boxes().size()) << "a failed replacement was not reported";
        EXPECT_EQ(LangText(IDS_WELCOME_DOWNLOAD_FAILED), boxes.Boxes()[0].text);
    }
    // All three files were fetched, so the failure came in the replacement and not in the
    // download.
    EXPECT_EQ(3u, server.Requests().size());
    EXPECT_EQ("defs-1", Installed(L"vdefs.dat")) << "a mixed set after a failure";
    EXPECT_EQ("mac-1", Installed(L"vmac.dat")) << "a mixed set after a failure";
    EXPECT_EQ("scan-1", Installed(L"vscan.dll"));
    // The file goes first, since RemoveDirectoryW takes empty folders alone. Both must be gone
    // before ExpectNoWorkFiles, because the folder has one of the names that it looks for.
    DeleteFileW((blocker + L"\\keep").c_str());
    RemoveDirectoryW(blocker.c_str());
    ExpectNoWorkFiles();
    RemoveDefinitions();
}

} // namespace
