// The real main application against the engine service over COM: its frame on the screen, a
// second start that brings the first forward and ends, TerminateApp closing it through the close
// procedure, the position it returns to, and the message of a missing language library.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <shlobj.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "ScreenCapture.h"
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

// The data root that the program uses, and its settings file ("$prefix$config.ini" of the
// settings folder).
std::wstring DataRoot()
{
    std::wstring root = vyxtest::GetEnv(L"VYX_DATA_ROOT");
    if (root.empty()) {
        wchar_t common[MAX_PATH] = L"";
        SHGetFolderPathW(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, common);
        root = std::wstring(common) + L"\\Zelqtek\\Zelq Online Backup";
    }
    return root;
}

std::wstring ConfigIni()
{
    return DataRoot() + L"\\Config\\Vyxconfig.ini";
}

// Sets a key of section configuration for the test's life and puts the old value back.
class ConfigValue
{
public:
    ConfigValue(const wchar_t* key, const wchar_t* value) : m_key(key), m_path(ConfigIni())
    {
        wchar_t old[256] = L"";
        m_had = GetPrivateProfileStringW(L"configuration", key, L"\x01", old, 256, m_path.c_str()) > 0 && old[0] != 1;
        m_old = old;
        SHCreateDirectoryExW(NULL, m_path.substr(0, m_path.rfind(L'\\')).c_str(), NULL);
        WritePrivateProfileStringW(L"configuration", key, value, m_path.c_str());
    }
    ~ConfigValue() { WritePrivateProfileStringW(L"configuration", m_key.c_str(), m_had ? m_old.c_str() : NULL, m_path.c_str()); }

private:
    std::wstring m_key, m_path, m_old;
    bool m_had = false;
};

// How many colours a rectangle of the screen shows (1 for an empty, painted-over window).
size_t ScreenColours(const RECT& rc)
{
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0)
        return 0;
    HDC hScreen = GetDC(NULL);
    HDC hMem = CreateCompatibleDC(hScreen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP hBitmap = CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY);
    SelectObject(hMem, hOld);
    std::set<DWORD> colours;
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; pixels && i < cx * cy; ++i)
        colours.insert(pixels[i] & 0xFFFFFF);
    DeleteObject(hBitmap);
    DeleteDC(hMem);
    ReleaseDC(NULL, hScreen);
    return colours.size();
}

const int kFirstPane = 0xE900;  // the frame's current view

TEST_F(ProgramTest, TheStartMakesTheLegacyJobsTempFolderWhileNoJobRuns)
{
    const std::wstring temp = DataRoot() + L"\\Datasets\\temp";
    RemoveDirectoryW(temp.c_str());
    if (GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the folder holds files of another run: " << vyxtest::U8(temp);
    ConfigValue noWizard(L"StartupWizard", L"0");
    Program app;
    ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = WaitFrame(app);
    ASSERT_NE(nullptr, hFrame) << "the main window did not appear";
    WaitResponsive(hFrame);
    // The folder is made once the window is up (its thread may answer meanwhile, while it asks
    // the engine whether a job runs).
    EXPECT_TRUE(vyxtest::WaitUntil([&] {
        const DWORD attributes = GetFileAttributesW(temp.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }, vyxtest::budget::kProgramMs, "the legacy temp folder")) << vyxtest::U8(temp);
    TerminateApp();
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
}

TEST_F(ProgramTest, TheWelcomeViewHasPaintedWhenTheFrameFirstAnswers)
{
    ConfigValue noWizard(L"StartupWizard", L"0");
    ConfigValue welcomeFirst(L"InitialView", L"0");
    Program app;
    ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = WaitFrame(app);
    ASSERT_NE(nullptr, hFrame) << "the main window did not appear";
    HWND hView = NULL;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hView = GetDlgItem(hFrame, kFirstPane)) != NULL && IsWindowVisible(hView); },
                                   vyxtest::budget::kProgramMs, "the welcome view shown"));
    WaitResponsive(hFrame);
    RECT rc;
    GetWindowRect(hView, &rc);
    const size_t colours = ScreenColours(rc);
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(hFrame, vyxtest::ShotPath(L"Program.FirstAnswer"), &error)) << vyxtest::U8(error);
    EXPECT_GE(colours, 8u) << "the view is empty on the screen when the frame first answers";
    WaitResponsive(hFrame);
    TerminateApp();
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
}

// The ribbon's first paint already shows its commands as enabled or disabled: on the Welcome view
// New and Save are disabled, and were once drawn enabled until the program's first idle moment.
// The ribbon is copied from the moment the frame has painted, and again once its thread answers
// and the picture has settled; in both, what another window lays over it (such as the tray's icon
// box on a screen without a taskbar, which comes once the window is up) is left out.
TEST_F(ProgramTest, TheRibbonsFirstPaintShowsWhichCommandsAreEnabled)
{
    ConfigValue noWizard(L"StartupWizard", L"0");
    ConfigValue welcomeFirst(L"InitialView", L"0");
    Program app;
    ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
    HWND hFrame = NULL, hRibbon = NULL;
    // The ribbon as the screen shows it, what other windows lie over at the moment left out.
    auto copyShown = [&hRibbon] {
        const RECT rc = vyxtest::PictureRect(hRibbon, vyxtest::kClientArea);
        RECT over = vyxtest::CoveredPart(hRibbon, rc, vyxtest::kOtherPrograms);
        const RECT own = vyxtest::CoveredPart(hRibbon, rc, vyxtest::kOwnProgram);
        UnionRect(&over, &over, &own);
        return vyxtest::CopyScreenExcept(rc, over);
    };
    vyxtest::Bitmap first;
    const ULONGLONG end = GetTickCount64() + vyxtest::budget::kProgramMs;
    while (first.Empty() && GetTickCount64() < end && WaitForSingleObject(app.pi.hProcess, 2) == WAIT_TIMEOUT) {
        if (hFrame == NULL && (hFrame = FindFrame(app.pi.dwProcessId)) == NULL)
            continue;
        hRibbon = FindWindowExW(hFrame, NULL, NULL, L"The Ribbon");
        HWND hView = GetDlgItem(hFrame, kFirstPane);
        if (hRibbon == NULL || hView == NULL || !IsWindowVisible(hView) || vyxtest::PaintPending(hFrame))
            continue;
        vyxtest::Bitmap copy = copyShown();
        if (!copy.Empty() && !copy.Uniform())
            first = std::move(copy);
    }
    ASSERT_FALSE(first.Empty()) << "the main window and its ribbon did not paint";
    WaitResponsive(hFrame);
    // Once the ribbon has settled; the tray's icon box, say, may have come over it meanwhile.
    const vyxtest::Bitmap painted = vyxtest::CaptureWindow(hRibbon);
    ASSERT_FALSE(painted.Empty()) << vyxtest::U8(painted.error);
    const vyxtest::Bitmap settled = copyShown();
    ASSERT_FALSE(settled.Empty()) << vyxtest::U8(settled.error);
    if (!vyxtest::SameWhereBothShown(first, settled)) {
        vyxtest::WritePng(first, vyxtest::ShotPath(L"Program.RibbonFirstPaint"));
        vyxtest::WritePng(settled, vyxtest::ShotPath(L"Program.RibbonSettled"));
        ADD_FAILURE() << "the ribbon changed after its first paint (both pictures are in the shots folder)";
    }
    TerminateApp();
    EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs));
}

// Sets the engine service's start type for its life and puts the old one back.
class ServiceStartType
{
public:
    explicit ServiceStartType(DWORD type)
    {
        m_scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
        m_service = m_scm ? OpenServiceW(m_scm, vyxtest::kServiceName, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG) : NULL;
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0;
        QUERY_SERVICE_CONFIGW* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (m_service && QueryServiceConfigW(m_service, config, static_cast<DWORD>(buffer.size()), &needed)) {
            m_old = config->dwStartType;
            m_set = ChangeServiceConfigW(m_service, SERVICE_NO_CHANGE, type, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL, NULL) != FALSE;
        }
    }
    ~ServiceStartType()
    {
        if (m_set)
            ChangeServiceConfigW(m_service, SERVICE_NO_CHANGE, m_old, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
        if (m_service)
            CloseServiceHandle(m_service);
        if (m_scm)
            CloseServiceHandle(m_scm);
    }
    bool Set() const { return m_set; }

private:
    SC_HANDLE m_scm = NULL, m_service = NULL;
    DWORD m_old = SERVICE_DEMAND_START;
    bool m_set = false;
};

// A message box of the process: a dialog with the message's text (id 0xFFFF), not the splash.
struct BoxSearch { DWORD pid; HWND found; };

BOOL CALLBACK FindBoxProc(HWND hWnd, LPARAM lParam)
{
    BoxSearch* s = reinterpret_cast<BoxSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == s->pid && IsWindowVisible(hWnd) && vyxtest::ClassName(hWnd) == L"#32770" && GetDlgItem(hWnd, 0xFFFF) != NULL &&
        GetDlgItem(hWnd, IDOK) != NULL) {
        s->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The engine cannot be reached (its service stopped and disabled): the start says so, shows no
// main window beside the message, and ends once the message is answered.
TEST_F(ProgramTest, AnEngineThatCannotBeReachedIsSaidAndNoMainWindowIsLeft)
{
    ConfigValue noWizard(L"StartupWizard", L"0");
    ASSERT_TRUE(vyxtest::StopThroughManager()) << "state " << vyxtest::ServiceState();
    {
        ServiceStartType disabled(SERVICE_DISABLED);
        ASSERT_TRUE(disabled.Set());
        Program app;
        ASSERT_TRUE(app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
        BoxSearch box = {app.pi.dwProcessId, NULL};
        EXPECT_TRUE(vyxtest::WaitUntil([&] {
            EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&box));
            return box.found != NULL;
        }, vyxtest::budget::kProgramMs, "the message that the engine cannot be reached"));
        if (box.found != NULL) {
            EXPECT_EQ(L"The connection to the backup engine could not be opened.", vyxtest::GetText(GetDlgItem(box.found, 0xFFFF)));
            EXPECT_EQ(nullptr, FindFrame(app.pi.dwProcessId)) << "a main window beside the message";
            PostMessageW(box.found, WM_COMMAND, IDOK, 0);
        }
        EXPECT_TRUE(app.Ended(vyxtest::budget::kProgramMs)) << "the program did not end after the message";
    }
    EXPECT_TRUE(vyxtest::StartThroughManager()) << "state " << vyxtest::ServiceState();
}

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
