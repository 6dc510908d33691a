// The imaging tool as a child process: its service options bring the imaging engine's service up
// and remove it, the single-instance semaphore, a missing language library, and their exit codes.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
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
    SC_HANDLE scm = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    SC_HANDLE svc = ::OpenServiceW(scm, kServiceName, SERVICE_QUERY_STATUS);
    DWORD state = 0;
    if (svc) {
        SERVICE_STATUS st = {};
        if (::QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
    return state;
}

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

    // With the service there, an interactive start activates the engine and ends cleanly.
    EXPECT_EQ(0u, RunTool(L""));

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

TEST(RekovoProgram, MissingLanguageLibraryEndsWithOne)
{
    // Only the English library is built: German is missing, and the start ends without a box.
    ASSERT_TRUE(vyxtest::Exists(vyxtest::ProgramPath(L"DR\\Resources\\RekovoResENU.dll")));
    ASSERT_FALSE(vyxtest::Exists(vyxtest::ProgramPath(L"DR\\Resources\\RekovoResDEU.dll")));
    EXPECT_EQ(1u, RunTool(L"-lang=1031 -stopservice"));
}
