// The process launcher's modes, results and exit codes.
#include <gtest/gtest.h>
#include "Logger.h"
#include "ProcessLauncher.h"
#include "TestTempDir.h"
#include "TestWait.h"

namespace {

// Builds the full path of the command interpreter from the system directory, so that the tests
// depend neither on PATH nor on the current folder.
std::wstring Cmd()
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\cmd.exe";
}

// The share flags let the file be opened while the logger may still hold it for writing. A file
// that cannot be opened gives an empty text. A byte order mark is not removed, so callers search
// the result instead of comparing it whole.
std::wstring ReadUtf16(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    std::wstring text;
    wchar_t buf[2048];
    DWORD n = 0;
    // ReadFile counts bytes, hence the division; at the end of the file it succeeds with n at 0,
    // which ends the loop.
    while (h != INVALID_HANDLE_VALUE && ::ReadFile(h, buf, sizeof(buf), &n, NULL) && n > 0)
        text.append(buf, n / sizeof(wchar_t));
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    return text;
}

}  // namespace

TEST(ProcessLauncherTest, WaitingModeKeepsTheExitCode)
{
    EXPECT_EQ(0, ProcessLauncher::Launch(2, Cmd().c_str(), L"/c exit 7", NULL));
    EXPECT_EQ(7u, ProcessLauncher::GetLastExitCode());
    // The second launch shows that a code of 0 replaces the 7 kept from the launch before.
    EXPECT_EQ(0, ProcessLauncher::Launch(2, Cmd().c_str(), L"/c exit 0", NULL));
    EXPECT_EQ(0u, ProcessLauncher::GetLastExitCode());
}

TEST(ProcessLauncherTest, ModeFourReturnsWhileTheProgramRuns)
{
    vyxtest::TempDir dir;
    const std::wstring marker = dir / L"done.txt";
    // Three pings are sent about a second apart, so the marker appears some two seconds after the
    // start. The single & runs echo whatever ping returned.
    const std::wstring params = L"/c ping -n 3 127.0.0.1 >nul & echo x > \"" + marker + L"\"";
    EXPECT_EQ(0, ProcessLauncher::Launch(4, Cmd().c_str(), params.c_str(), dir.Path().c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(marker.c_str())) << "returned before the program ended";
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return ::GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30000));
}

TEST(ProcessLauncherTest, AMissingProgramIsReportedWithResultOne)
{
    vyxtest::TempDir dir;
    Logger logger;
    logger.SetFolders(dir.Path(), L"");
    logger.OpenMainLog();
    ProcessLauncher::SetReporting(&logger, true);
    const std::wstring missing = dir / L"no-such-program.exe";
    EXPECT_EQ(1, ProcessLauncher::Launch(2, missing.c_str(), L"-x", NULL));
    const std::wstring log = ReadUtf16(dir / L"_DR.log");
    // The search stops at "Error: " because the system's text after it depends on the Windows
    // language.
    EXPECT_NE(std::wstring::npos, log.find(L"ProcessLauncher Job Exception using path(" + missing + L"), params(-x), Error: "));
    EXPECT_FALSE(RunAndWait(L"", L"\"" + missing + L"\""));
    // The logger is a local object, so the launcher must give up its pointer before the test ends.
    // The checks above are EXPECTs, which do not return early and so cannot skip this line.
    ProcessLauncher::SetReporting(NULL, true);
}

TEST(ProcessLauncherTest, RunAndWaitTakesTheProgramFromTheCommandLine)
{
    DWORD code = 0;
    EXPECT_TRUE(RunAndWait(L"", L"\"" + Cmd() + L"\" /c exit 3", &code));
    EXPECT_EQ(3u, code);
}
