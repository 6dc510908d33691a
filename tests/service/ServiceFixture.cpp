// The engine service in the test prefix: registration, service manager, objects across processes.
#include "ServiceFixture.h"
#include <objbase.h>
#include "TestPrograms.h"
#include "TestWait.h"

namespace vyxsvc {

const wchar_t kServiceName[] = L"VyxService";

// Converts in two passes, first to learn the size and then to write. The length is given
// explicitly, so no NUL is counted or stored. Empty or failing input gives n = 0 and an empty
// string.
std::string Narrow(const std::wstring& s)
{
    std::string out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), NULL, 0, NULL, NULL);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, NULL, NULL);
    }
    return out;
}

std::wstring TestFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\'));
}

std::wstring ServiceExe()
{
    return vyxtest::ProgramPath(L"VyxService.exe");
}

namespace {

// Shared by the three public run functions. A start failure or a timeout is recorded as a test
// failure here and returned as ~0, so callers need to judge only the exit code.
DWORD Run(const std::wstring& exe, const std::wstring& options, DWORD budgetMs, bool pump)
{
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ADD_FAILURE() << "CreateProcess " << Narrow(cmd) << " error " << GetLastError();
        return ~0u;
    }
    DWORD code = ~0u;
    // With pump set, the process is polled with a zero timeout while messages are dispatched. A
    // plain wait would block this thread, and a program sending a message to one of its windows
    // would wait for it in turn.
    const bool ended = pump ? vyxtest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; },
                                                 budgetMs)
                            : WaitForSingleObject(pi.hProcess, budgetMs) == WAIT_OBJECT_0;
    if (ended) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        ADD_FAILURE() << Narrow(cmd) << " did not end within " << budgetMs << " ms";
        // code keeps its ~0 on this path, so a killed program is not mistaken for one that ended
        // with 1.
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

} // namespace

DWORD RunProgram(const std::wstring& exe, const std::wstring& options, DWORD budgetMs)
{
    return Run(exe, options, budgetMs, false);
}

DWORD RunServiceProgram(const std::wstring& options, DWORD budgetMs)
{
    return Run(ServiceExe(), options, budgetMs, false);
}

DWORD RunServiceProgramPumping(const std::wstring& options, DWORD budgetMs)
{
    return Run(ServiceExe(), options, budgetMs, true);
}

// Zero is free to mean "not installed", as the real states start at SERVICE_STOPPED, which is 1. A
// failure to open the manager or to query the service gives 0 too.
DWORD ServiceState()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    DWORD state = 0;
    SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        if (QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
}

bool WaitServiceState(DWORD state, DWORD budgetMs)
{
    return vyxtest::PumpUntil([state] { return ServiceState() == state; }, budgetMs);
}

bool StartThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_START | SERVICE_QUERY_STATUS);
    bool ok = false;
    if (svc) {
        // An already running service counts as started. The error is read before
        // CloseServiceHandle can change it.
        ok = StartServiceW(svc, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return ok && WaitServiceState(SERVICE_RUNNING);
}

void StopThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return;
    SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        // The result is not checked: a service that is already stopped refuses the control, and
        // the wait below then succeeds at once.
        ControlService(svc, SERVICE_CONTROL_STOP, &st);
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    if (ServiceState() != 0)
        WaitServiceState(SERVICE_STOPPED);
}

bool InstallAndStart()
{
    if (GetFileAttributesW(ServiceExe().c_str()) == INVALID_FILE_ATTRIBUTES) {
        ADD_FAILURE() << "no service program at " << Narrow(ServiceExe());
        return false;
    }
    // A run that ended early may have left the service behind: start from a clean prefix.
    if (ServiceState() != 0) {
        StopThroughManager();
        // The exit code is ignored, since this only clears leftovers. The registration that
        // follows is what has to succeed.
        RunServiceProgram(L"-UnregServer");
    }
    const DWORD reg = RunServiceProgram(L"-RegServer");
    EXPECT_EQ(0u, reg) << "VyxService -RegServer";
    const DWORD svc = RunServiceProgram(L"-Service");
    EXPECT_EQ(0u, svc) << "VyxService -Service";
    // Both steps run and report before this test, so one run shows which of them failed.
    if (reg != 0 || svc != 0)
        return false;
    return StartThroughManager();
}

// Stopping comes first, so that the program is unregistered while its service is not running.
// Success needs both a zero exit code and a service the manager no longer knows.
bool StopAndUninstall()
{
    StopThroughManager();
    const DWORD rc = RunServiceProgram(L"-UnregServer");
    EXPECT_EQ(0u, rc) << "VyxService -UnregServer";
    return rc == 0 && ServiceState() == 0;
}

HRESULT CreateLocal(REFCLSID clsid, REFIID iid, void** ppv)
{
    // Only the local server context is allowed, so the call fails rather than load an object into
    // this process.
    return CoCreateInstance(clsid, NULL, CLSCTX_LOCAL_SERVER, iid, ppv);
}

// One variable for all fixtures derived from ServiceTest. Each suite sets it at its start and
// clears it at its end.
bool ServiceTest::s_started = false;

void ServiceTest::SetUpTestSuite()
{
    s_started = InstallAndStart();
}

void ServiceTest::TearDownTestSuite()
{
    // Clean-up always runs, even when the start failed: the prefix is left without the service.
    EXPECT_TRUE(StopAndUninstall()) << "service state after unregistration " << ServiceState();
    s_started = false;
}

void ServiceTest::SetUp()
{
    // The result is kept because TearDown must balance only a successful call. S_FALSE, for a
    // thread already initialized, counts as success and needs its CoUninitialize as well.
    m_hrCom = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    ASSERT_TRUE(s_started) << "the service did not start; state " << ServiceState();
}

void ServiceTest::TearDown()
{
    if (SUCCEEDED(m_hrCom))
        CoUninitialize();
}

} // namespace vyxsvc
