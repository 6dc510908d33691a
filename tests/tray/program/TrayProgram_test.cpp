// The real tray program of the program folder against the engine service: its icon in Wine's
// tray window, the start-up toast, a second tray that quits silently, the menu (service states,
// stop, start, restart through net.exe and the service program, exit), the double click that
// opens the main program, and the exit codes 16 (TerminateApp), 18 (end of session) and 0 (Exit).
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "ServiceFixture.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "Vyxw32sup.h"

namespace {

// Owns a started process and its two handles. The destructor ends a process that still runs, so a
// failed assertion leaves no tray behind for the next test. Start is for one use per object: a
// second call would overwrite the handles.
struct Program
{
    PROCESS_INFORMATION pi = {};
    bool Start(const std::wstring& exe)
    {
        // CreateProcessW may write into the command line, so it gets a buffer of its own; the
        // quotes keep a path with blanks in one piece.
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        return CreateProcessW(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi) != FALSE;
    }
    bool Ended(DWORD budgetMs)
    {
        // A program that was never started counts as not ended. With a budget of 0 the tests ask
        // whether it is still running at this moment.
        return pi.hProcess != NULL && vyxtest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, budgetMs);
    }
    DWORD ExitCode()
    {
        // Call this after Ended: a running process would give STILL_ACTIVE (259). 0xDEAD stays
        // when the code cannot be read.
        DWORD code = 0xDEAD;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Program()
    {
        if (pi.hProcess != NULL) {
            // A zero wait that times out means the process still runs. Its exit code 99 differs
            // from the 0, 16 and 18 that the tests expect.
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// The conditions and the result of one window search. A pid of 0 and a NULL class match anything;
// visible = false accepts hidden and shown windows alike.
struct WindowSearch
{
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* title;  // NULL: any
    bool visible;
    HWND found;
};

BOOL CALLBACK FindWindowProc(HWND hWnd, LPARAM lParam)
{
    WindowSearch* s = reinterpret_cast<WindowSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    // An empty title is a condition of its own: unlike NULL it matches only windows without text,
    // which is how the start-up toast is found.
    if ((s->pid == 0 || owner == s->pid) && (!s->visible || IsWindowVisible(hWnd)) && (s->cls == NULL || vyxtest::ClassName(hWnd) == s->cls) &&
        (s->title == NULL || vyxtest::GetText(hWnd) == s->title)) {
        s->found = hWnd;
        // FALSE ends the enumeration, so the first match is the one kept.
        return FALSE;
    }
    return TRUE;
}

HWND FindTop(DWORD pid, const wchar_t* cls, const wchar_t* title, bool visible)
{
    WindowSearch s = {pid, cls, title, visible, NULL};
    EnumWindows(FindWindowProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Repeats the search while messages are pumped. h holds the result of the last search, so it is
// NULL when the budget runs out.
HWND WaitTop(DWORD pid, const wchar_t* cls, const wchar_t* title, bool visible, DWORD budgetMs = vyxtest::budget::kProgramMs)
{
    HWND h = NULL;
    vyxtest::PumpUntil([&] { return (h = FindTop(pid, cls, title, visible)) != NULL; }, budgetMs);
    return h;
}

// The tray's hidden dialog (its main window) in the process.
HWND TrayDialog(DWORD pid)
{
    return WaitTop(pid, L"#32770", L"Zelq Online Backup tray", false);
}

// Wine's own tray window (no tray manager on the X server).
HWND WineTray()
{
    return WaitTop(0, L"__winex11_standalone_tray", NULL, true, vyxtest::budget::kWindowMs);
}

// The event carries no position and takes effect where the cursor is, so callers place the cursor
// first.
void Mouse(DWORD flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}

// Press and release go in as one batch, so no other input comes between them. They reach the
// window that has the keyboard, so the menu must be open before a call.
void Key(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// The icon's place: the first icon of Wine's tray window (the tests run one tray at a time).
POINT IconPoint(HWND tray)
{
    RECT rc;
    GetClientRect(tray, &rc);
    // Client coordinates: with the client area's corner at (100, 50) on the screen, the point
    // becomes (112, 62).
    POINT pt = {12, 12};
    ClientToScreen(tray, &pt);
    return pt;
}

void RightClickIcon(HWND tray)
{
    const POINT pt = IconPoint(tray);
    SetCursorPos(pt.x, pt.y);
    vyxtest::PumpPending();
    Mouse(MOUSEEVENTF_RIGHTDOWN);
    Mouse(MOUSEEVENTF_RIGHTUP);
}

// Two press and release pairs at one point, sent without a pause so that they fall within the
// system's double-click time.
void DoubleClickIcon(HWND tray)
{
    const POINT pt = IconPoint(tray);
    SetCursorPos(pt.x, pt.y);
    vyxtest::PumpPending();
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
}

// #32768 is the system's class for popup menus. The search covers all processes because no pid is
// passed in.
HWND WaitMenu()
{
    return WaitTop(0, L"#32768", NULL, true, vyxtest::budget::kWindowMs);
}

// The window as the screen shows it, once it has painted.
bool SaveScreenPng(HWND hWnd, const wchar_t* name)
{
    return vyxtest::SaveWindowPng(hWnd, vyxtest::ShotPath(name));
}

// The registered name gives the same message number in every process of the session, so the
// broadcast reaches the tray without its handle. The time limit keeps a hung window from blocking
// the test.
void TerminateApp()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp"), 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
}

void WriteConfig(const char* section, const char* key, DWORD value)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
    SvcPutProfileDword(profile, section, key, value);
    SvcReleaseProfile(profile);
}

class TrayProgramTest : public vyxtest::ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // No tray of an earlier program may hold the session's tray.
        vyxtest::EndTrays();
        // Keeps the start-up toast out of the way; the toast's own test turns it on again before
        // it starts the tray.
        WriteConfig("messaging", "SuppressToast_OnlineDevices", 1);
    }
    // Returns once the tray's dialog exists. The caller owns the Program, so the process ends with
    // the test's scope.
    void StartTray(Program& tray)
    {
        ASSERT_TRUE(tray.Start(vyxtest::ProgramPath(L"VyxCtrl.exe")));
        ASSERT_NE(nullptr, TrayDialog(tray.pi.dwProcessId)) << "the tray did not start";
    }
};

TEST_F(TrayProgramTest, ItsIconIsInTheTrayASecondTrayQuitsAndTerminateAppEndsIt)
{
    Program tray;
    StartTray(tray);
    HWND wineTray = WineTray();
    ASSERT_NE(nullptr, wineTray) << "no icon in Wine's tray window";
    EXPECT_TRUE(SaveScreenPng(wineTray, L"TrayProgram.Icon"));

    Program second;
    ASSERT_TRUE(second.Start(vyxtest::ProgramPath(L"VyxCtrl.exe")));
    EXPECT_TRUE(second.Ended(vyxtest::budget::kProgramMs)) << "the second tray ends";
    EXPECT_EQ(0u, second.ExitCode());
    EXPECT_EQ(nullptr, FindTop(second.pi.dwProcessId, L"#32770", NULL, true)) << "silently";
    // The first tray must have outlived the second one's start.
    EXPECT_FALSE(tray.Ended(0));

    TerminateApp();
    ASSERT_TRUE(tray.Ended(vyxtest::budget::kProgramMs));
    EXPECT_EQ(16u, tray.ExitCode());
}

TEST_F(TrayProgramTest, TheEndOfTheSessionEndsItWith18)
{
    Program tray;
    StartTray(tray);
    HWND dlg = TrayDialog(tray.pi.dwProcessId);
    DWORD_PTR result = 0;
    // The question is sent because its answer is needed: 1 agrees to the end of the session.
    SendMessageTimeoutW(dlg, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_EQ(1u, result);
    // Posted, not sent, because the tray may exit while it handles the message.
    PostMessageW(dlg, WM_ENDSESSION, TRUE, 0);
    ASSERT_TRUE(tray.Ended(vyxtest::budget::kProgramMs));
    EXPECT_EQ(18u, tray.ExitCode());
}

TEST_F(TrayProgramTest, WithoutAnOnlineDeviceTheStartShowsItsToast)
{
    WriteConfig("messaging", "SuppressToast_OnlineDevices", 0);
    WriteConfig("messaging", "SuppressOnlineQueries", 0);
    Program tray;
    StartTray(tray);
    HWND toast = NULL;
    vyxtest::PumpUntil([&] {
        toast = FindTop(tray.pi.dwProcessId, NULL, L"", true);
        // A window without text need not be the toast, so the topmost style is required too;
        // otherwise the next round searches again.
        return toast != NULL && (GetWindowLongW(toast, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    }, vyxtest::budget::kProgramMs);
    ASSERT_NE(nullptr, toast) << "no toast";
    // The toast may still be growing when it is found. The outcome is not checked here, since the
    // size checks below report the actual height if 160 is never reached.
    vyxtest::PumpUntil([&] { RECT r; GetWindowRect(toast, &r); return r.bottom - r.top == 160; }, vyxtest::budget::kWindowMs);
    RECT rc;
    GetWindowRect(toast, &rc);
    EXPECT_EQ(200, rc.right - rc.left);
    EXPECT_EQ(160, rc.bottom - rc.top);
    EXPECT_TRUE(SaveScreenPng(toast, L"TrayProgram.StartToast"));
    WriteConfig("messaging", "SuppressToast_OnlineDevices", 1);
    TerminateApp();
    EXPECT_TRUE(tray.Ended(vyxtest::budget::kProgramMs));
}

TEST_F(TrayProgramTest, TheMenuStopsStartsAndRestartsTheServiceAndExitEndsWithZero)
{
    Program tray;
    StartTray(tray);
    HWND wineTray = WineTray();
    ASSERT_NE(nullptr, wineTray);
    // What the menu offers depends on the service's state, so the starting state is checked before
    // the first click.
    ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), vyxtest::ServiceState());

    // Running: the menu offers stop (its access key t).
    RightClickIcon(wineTray);
    HWND menu = WaitMenu();
    ASSERT_NE(nullptr, menu) << "the right click opened no menu";
    EXPECT_TRUE(SaveScreenPng(menu, L"TrayProgram.MenuRunning"));
    Key('T');
    EXPECT_TRUE(vyxtest::WaitServiceState(SERVICE_STOPPED)) << "stop through net.exe";
    // Stopping the service must not take the tray with it.
    EXPECT_FALSE(tray.Ended(0));

    // Stopped: start only (s).
    vyxtest::PumpUntil([] { return false; }, 500);
    // The pause before this click has a condition that never holds, so it pumps messages for its
    // full 500 ms.
    RightClickIcon(wineTray);
    menu = WaitMenu();
    ASSERT_NE(nullptr, menu);
    EXPECT_TRUE(SaveScreenPng(menu, L"TrayProgram.MenuStopped"));
    Key('S');
    EXPECT_TRUE(vyxtest::WaitServiceState(SERVICE_RUNNING)) << "start through net.exe";

    // Exit ends the tray with 0.
    vyxtest::PumpUntil([] { return false; }, 500);
    RightClickIcon(wineTray);
    ASSERT_NE(nullptr, WaitMenu());
    Key('X');
    ASSERT_TRUE(tray.Ended(vyxtest::budget::kProgramMs));
    EXPECT_EQ(0u, tray.ExitCode());
}

TEST_F(TrayProgramTest, RestartGoesThroughTheServiceProgramWhichEndsTheTrayAndStartsItAgain)
{
    Program tray;
    StartTray(tray);
    HWND wineTray = WineTray();
    ASSERT_NE(nullptr, wineTray);
    RightClickIcon(wineTray);
    ASSERT_NE(nullptr, WaitMenu());
    Key('R');
    // The exit code below is 16, the same as after TerminateApp.
    ASSERT_TRUE(tray.Ended(vyxtest::budget::kProgramMs)) << "-restart ends the tray";
    EXPECT_EQ(16u, tray.ExitCode());
    EXPECT_TRUE(vyxtest::WaitServiceState(SERVICE_RUNNING));
    // The new tray was not started by this test and its pid is unknown, hence the search over all
    // processes. No Program owns it either, so EndTrays has to end it.
    EXPECT_NE(nullptr, TrayDialog(0)) << "the service's start starts the tray again";
    vyxtest::EndTrays();
}

TEST_F(TrayProgramTest, ADoubleClickOpensTheMainProgramAndThenBringsItForward)
{
    Program tray;
    StartTray(tray);
    HWND wineTray = WineTray();
    ASSERT_NE(nullptr, wineTray);
    DoubleClickIcon(wineTray);
    // The title is compared whole, so the tray's own dialog, whose title only begins with these
    // words, does not match.
    HWND frame = WaitTop(0, NULL, L"Zelq Online Backup", true);
    ASSERT_NE(nullptr, frame) << "the main program did not open";
    DWORD appPid = 0;
    GetWindowThreadProcessId(frame, &appPid);
    ShowWindow(frame, SW_MINIMIZE);
    // The window must be minimized before the second double click, or the check for "not
    // minimized" would hold at once and prove nothing.
    vyxtest::PumpUntil([&] { return IsIconic(frame) != FALSE; }, vyxtest::budget::kWindowMs);
    DoubleClickIcon(wineTray);
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return !IsIconic(frame); }, vyxtest::budget::kProgramMs)) << "Activate brought it forward";
    DWORD again = 0;
    GetWindowThreadProcessId(WaitTop(0, NULL, L"Zelq Online Backup", true), &again);
    EXPECT_EQ(appPid, again) << "no second main program";
    TerminateApp();
    EXPECT_TRUE(tray.Ended(vyxtest::budget::kProgramMs));
    // No Program object owns the main program, so the test waits for its window to go before it
    // ends.
    vyxtest::PumpUntil([&] { return !IsWindow(frame); }, vyxtest::budget::kProgramMs);
}

} // namespace
