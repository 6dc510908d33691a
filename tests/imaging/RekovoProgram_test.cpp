// The imaging tool as a child process: its service options bring the imaging engine's service up
// and remove it, the single-instance semaphore, a missing language library, and their exit codes.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"

namespace {

const wchar_t kServiceName[] = L"Disaster Recovery Imaging";

std::wstring Tool()
{
    return vyxtest::ProgramPath(L"DR\\Rekovo64.exe");
}

DWORD RunTool(const std::wstring& options)
{
    return vyxtest::RunProgram(Tool(), options);
}

DWORD ServiceState()
{
    return vyxtest::ServiceState(kServiceName);
}

// Closes the first dialog of another process with the title (a box: "Rekovo") by its OK
// command, and keeps the text of its static 0xFFFF (a box's text).
struct BoxCloser
{
    explicit BoxCloser(const wchar_t* title = L"Rekovo") : title(title) {}
    const wchar_t* title;
    std::wstring text;
    static BOOL CALLBACK Find(HWND hwnd, LPARAM lp)
    {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(hwnd, &pid);
        wchar_t title[64] = {}, cls[64] = {};
        ::GetWindowTextW(hwnd, title, 64);
        ::GetClassNameW(hwnd, cls, 64);
        BoxCloser* self = reinterpret_cast<BoxCloser*>(lp);
        if (pid == ::GetCurrentProcessId() || !::IsWindowVisible(hwnd) || wcscmp(title, self->title) != 0 ||
            wcscmp(cls, L"#32770") != 0)
            return TRUE;
        self->found = hwnd;
        return FALSE;
    }
    HWND found = NULL;
    bool CloseWithin(DWORD ms)
    {
        const DWORD end = ::GetTickCount() + ms;
        while (static_cast<LONG>(end - ::GetTickCount()) > 0) {
            found = NULL;
            ::EnumWindows(&BoxCloser::Find, reinterpret_cast<LPARAM>(this));
            if (HWND box = found) {
                wchar_t t[512] = {};
                ::GetDlgItemTextW(box, 0xFFFF, t, 512);
                text = t;
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return true;
            }
            ::Sleep(100);
        }
        return false;
    }
};

bool KeyExists(const wchar_t* key)
{
    HKEY h = NULL;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(h);
    return true;
}

std::string Narrow(const std::string& utf16)
{
    std::string s;
    for (size_t i = 0; i + 1 < utf16.size(); i += 2)
        s += utf16[i];
    return s;
}

}  // namespace

TEST(RekovoProgram, InstallBringsTheServiceUpAndUninstallRemovesIt)
{
    vyxtest::TempDir logs;
    // The script option does not keep -install from running first; the log goes where -logpath says.
    EXPECT_EQ(0u, RunTool(L"-input \"C:\\nowhere\\none.ini\" -install -logpath=\"" + logs.Path() + L"\""));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    EXPECT_TRUE(KeyExists(L"SOFTWARE\\Rekovo\\Rekovo Imaging\\7.0"));
    EXPECT_NE(std::string::npos, Narrow(vyxtest::ReadBytes(logs / L"_DR.log")).find("<<AppStarts>>"));

    // With the service there, an interactive start activates the engine and shows the main
    // window; its Exit button ends the tool with 0.
    BoxCloser window(L"Rekovo Disaster Recovery");
    bool closed = false;
    std::thread exit([&] { closed = window.CloseWithin(vyxtest::budget::kProgramMs); });
    EXPECT_EQ(0u, RunTool(L""));
    exit.join();
    EXPECT_TRUE(closed);

    EXPECT_EQ(0u, RunTool(L"-uninstall"));
    EXPECT_EQ(0u, ServiceState()) << "the service is removed";
    EXPECT_FALSE(KeyExists(L"SOFTWARE\\Rekovo"));
}

TEST(RekovoProgram, SecondScriptedStartEndsWithThree)
{
    vyxtest::TempDir dir;
    const std::wstring script = dir.WriteFile(L"job.ini", "[Job]\r\n");
    HANDLE sem = ::CreateSemaphoreW(NULL, 0, 1, L"Global\\Rekovo.Instance");
    ASSERT_TRUE(sem != NULL);
    EXPECT_EQ(3u, RunTool(L"-input \"" + script + L"\""));
    ::CloseHandle(sem);
    EXPECT_EQ("[Job]\r\n", vyxtest::ReadBytes(script)) << "the script is not touched";
}

TEST(RekovoProgram, SecondInteractiveStartShowsItsBoxAndEndsWithZero)
{
    HANDLE sem = ::CreateSemaphoreW(NULL, 0, 1, L"Global\\Rekovo.Instance");
    ASSERT_TRUE(sem != NULL);
    BoxCloser closer;
    bool closed = false;
    std::thread answer([&] { closed = closer.CloseWithin(vyxtest::budget::kProgramMs); });
    EXPECT_EQ(0u, RunTool(L""));
    answer.join();
    ::CloseHandle(sem);
    EXPECT_TRUE(closed);
    EXPECT_EQ(L"The Rekovo imaging tool is already running.", closer.text);
}

TEST(RekovoProgram, MissingLanguageLibraryEndsWithOne)
{
    // Only the English library is built: German is missing, and the start ends without a box.
    ASSERT_TRUE(vyxtest::Exists(vyxtest::ProgramPath(L"DR\\Resources\\RekovoResENU.dll")));
    ASSERT_FALSE(vyxtest::Exists(vyxtest::ProgramPath(L"DR\\Resources\\RekovoResDEU.dll")));
    EXPECT_EQ(1u, RunTool(L"-lang=1031 -stopservice"));
}

// A tool started as a user starts it, on a computer where its engine is not installed (a copied
// program folder, an engine removed): run as an administrator, as here, it installs the engine's
// service as -install does and opens its main window; no raw COM error reaches the user.
TEST(RekovoProgram, AnInteractiveStartInstallsAMissingEngine)
{
    EXPECT_EQ(0u, RunTool(L"-uninstall"));
    ASSERT_EQ(0u, ServiceState()) << "no engine service to start with";
    BoxCloser window(L"Rekovo Disaster Recovery");
    bool closed = false;
    std::thread exit([&] { closed = window.CloseWithin(vyxtest::budget::kProgramMs); });
    EXPECT_EQ(0u, RunTool(L""));
    exit.join();
    EXPECT_TRUE(closed) << "the main window opened (an error box would have kept it away)";
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    EXPECT_TRUE(KeyExists(L"SOFTWARE\\Rekovo\\Rekovo Imaging\\7.0"));
    EXPECT_EQ(0u, RunTool(L"-uninstall"));
}
