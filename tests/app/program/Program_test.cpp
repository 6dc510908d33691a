// The real main application against the engine service over COM: its frame on the screen, a
// second start that brings the first forward and ends, TerminateApp closing it through the close
// procedure, the position it returns to, and the message of a missing language library.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "ServiceFixture.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestProcess.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace {

const wchar_t kTitle[] = L"Zelq Online Backup";

struct Program
{
    PROCESS_INFORMATION pi = {};
    bool Start(const std::wstring& exe)
    {
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        return CreateProcessW(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi) != FALSE;
    }
    bool Ended(DWORD budgetMs) { return pi.hProcess != NULL && WaitForSingleObject(pi.hProcess, budgetMs) == WAIT_OBJECT_0; }
    ~Program()
    {
        if (pi.hProcess != NULL) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

// The main window of the process: the visible top-level window with the product's title.
struct FrameSearch { DWORD pid; HWND found; };

BOOL CALLBACK FindFrameProc(HWND hWnd, LPARAM lParam)
{
    FrameSearch* s = reinterpret_cast<FrameSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == s->pid && IsWindowVisible(hWnd) && vyxtest::GetText(hWnd) == kTitle && vyxtest::ClassName(hWnd) != L"#32770") {
        s->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindFrame(DWORD pid)
{
    FrameSearch search = {pid, NULL};
    EnumWindows(FindFrameProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitFrame(Program& program)
{
    HWND hWnd = NULL;
    vyxtest::PumpUntil([&] { return (hWnd = FindFrame(program.pi.dwProcessId)) != NULL; }, vyxtest::budget::kProgramMs);
    return hWnd;
}

// Waits until the frame's thread handles messages: a view that loads from the engine when it is
// first shown keeps the start-up busy for a moment, and a broadcast that times out is lost.
void WaitResponsive(HWND hFrame)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hFrame, WM_NULL, 0, 0, SMTO_NORMAL, vyxtest::budget::kProgramMs, &result);
}

void TerminateApp()
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp"), 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
}

class ProgramTest : public vyxtest::ServiceTest
{
};

TEST_F(ProgramTest, ShowsItsFrameAndTerminateAppClosesIt)
{
    Program app;
    ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = WaitFrame(app);
    ASSERT_NE(nullptr, hFrame) << "the main window did not appear";
    RECT rc;
    GetWindowRect(hFrame, &rc);
    EXPECT_GE(rc.right - rc.left, 800);
    EXPECT_GE(rc.bottom - rc.top, 700);
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(hFrame, vyxtest::ShotPath(L"Program.MainFrame"), &error)) << vyxtest::U8(error);  // once it has painted
    WaitResponsive(hFrame);
    TerminateApp();
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs)) << "TerminateApp closes the application";
    EXPECT_FALSE(IsWindow(hFrame));
}

TEST_F(ProgramTest, ASecondStartBringsTheFirstForwardAndEnds)
{
    Program first;
    ASSERT_TRUE(first.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = WaitFrame(first);
    ASSERT_NE(nullptr, hFrame);
    ShowWindow(hFrame, SW_MINIMIZE);
    vyxtest::PumpUntil([&] { return IsIconic(hFrame) != FALSE; }, vyxtest::budget::kWindowMs);
    Program second;
    ASSERT_TRUE(second.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    EXPECT_TRUE(second.Ended(vyxtest::budget::kProgramMs)) << "the second instance ends";
    EXPECT_FALSE(first.Ended(0)) << "the first one runs on";
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return !IsIconic(hFrame); }, vyxtest::budget::kWindowMs)) << "Activate restored the first";
    EXPECT_EQ(nullptr, FindFrame(second.pi.dwProcessId));
    WaitResponsive(hFrame);
    TerminateApp();
    EXPECT_TRUE(first.Ended(vyxtest::budget::kProgramMs));
}

TEST_F(ProgramTest, PositionAndSizeReturnAtTheNextStart)
{
    {
        Program app;
        ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
        HWND hFrame = WaitFrame(app);
        ASSERT_NE(nullptr, hFrame);
        SetWindowPos(hFrame, NULL, 40, 30, 880, 720, SWP_NOZORDER | SWP_NOACTIVATE);
        vyxtest::PumpUntil([&] { RECT r; GetWindowRect(hFrame, &r); return r.left == 40; }, vyxtest::budget::kWindowMs);
        WaitResponsive(hFrame);
        TerminateApp();
        ASSERT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
    }
    Program again;
    ASSERT_TRUE(again.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = WaitFrame(again);
    ASSERT_NE(nullptr, hFrame);
    RECT rc;
    GetWindowRect(hFrame, &rc);
    EXPECT_EQ(40, rc.left);
    EXPECT_EQ(30, rc.top);
    EXPECT_EQ(880, rc.right - rc.left);
    EXPECT_EQ(720, rc.bottom - rc.top);
    WaitResponsive(hFrame);
    TerminateApp();
    EXPECT_TRUE(again.Ended(vyxtest::budget::kProgramMs));
}

// The run script's picture of the main window (vyxshot, as scripts/run.sh runs it) waits for the
// window to have painted, also while every processor of the machine is kept busy: the picture is
// never of one colour (black or white).
TEST_F(ProgramTest, TheRunScriptsPictureOfTheMainWindowIsPaintedAlsoUnderLoad)
{
    std::atomic<bool> stop(false);
    std::vector<std::thread> load;
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    for (DWORD i = 0; i < si.dwNumberOfProcessors; i++)
        load.emplace_back([&] {
            volatile unsigned long long x = 0;
            while (!stop.load())
                x = x * 6364136223846793005ull + 1;
        });
    Program app;
    const bool started = app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe"));
    vyxtest::TempDir dir;
    const std::wstring png = dir / L"main-frame.png";
    const char* host = VYXSHOT_EXE;
    const DWORD rc = started ? vyxtest::RunProgram(vyxtest::WindowsPath(std::wstring(host, host + strlen(host))),
                                                   L"\"" + std::wstring(kTitle) + L"\" \"" + png + L"\" 120", vyxtest::budget::kImageJobMs)
                             : ~0u;
    stop = true;
    for (std::thread& t : load)
        t.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(0u, rc) << "vyxshot's exit code (1: no window, 3: one colour)";
    const vyxtest::Bitmap picture = vyxtest::ReadPicture(png);
    ASSERT_FALSE(picture.Empty()) << vyxtest::U8(picture.error);
    EXPECT_FALSE(picture.Uniform());
    EXPECT_GE(picture.width, 800);
    EXPECT_TRUE(CopyFileW(png.c_str(), vyxtest::ShotPath(L"Program.RunScriptPicture").c_str(), FALSE));
    HWND hFrame = FindFrame(app.pi.dwProcessId);
    if (hFrame != NULL)
        WaitResponsive(hFrame);
    TerminateApp();
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
}

TEST(ProgramWithoutLanguage, AMissingLanguageLibraryIsSaidAndNothingRuns)
{
    vyxtest::TempDir dir;
    const std::wstring exe = dir / L"Zelq_Online_Backup.exe";
    ASSERT_TRUE(CopyFileW(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe").c_str(), exe.c_str(), FALSE));
    Program app;
    ASSERT_TRUE(app.Start(exe));
    HWND hBox = NULL;
    vyxtest::PumpUntil([&] { return (hBox = FindWindowW(L"#32770", kTitle)) != NULL; }, vyxtest::budget::kProgramMs);
    ASSERT_NE(nullptr, hBox) << "no message box";
    EXPECT_EQ(L"Resource file is Missing.", vyxtest::GetText(hBox, 65535));
    PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
    EXPECT_EQ(nullptr, FindFrame(app.pi.dwProcessId));
}

} // namespace
