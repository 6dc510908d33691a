// The engine service in the test prefix: registration, service manager, objects across processes.
#include "ServiceFixture.h"
#include <objbase.h>
#include <tlhelp32.h>
#include <cstdio>
#include <vector>
#include "TestWait.h"
#include "VyxComServer.h"

namespace vyxtest {

const wchar_t kServiceName[] = L"VyxService";

std::wstring ServiceExe()
{
    return ProgramPath(L"VyxService.exe");
}

DWORD RunServiceProgram(const std::wstring& options, DWORD budgetMs, bool pump)
{
    return RunProgram(ServiceExe(), options, budgetMs, pump);
}

DWORD ServiceState()
{
    return ServiceState(kServiceName);
}

bool WaitServiceState(DWORD state, DWORD budgetMs)
{
    return PumpUntil([state] { return ServiceState() == state; }, budgetMs);
}

bool StartThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_START | SERVICE_QUERY_STATUS);
    bool ok = false;
    if (svc) {
        ok = StartServiceW(svc, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    if (!ok || !WaitServiceState(SERVICE_RUNNING))
        return false;
    // The start the product makes: a registration that an earlier, killed process left in COM's
    // class table under Wine is mended before a test connects (VyxComServer.h).
    const CLSID control = {0x8631776D, 0xF21C, 0x4853, {0xB4, 0x56, 0x57, 0xD6, 0x5D, 0x9D, 0x64, 0x9A}};
    VyxReachServiceClass(kServiceName, control, budget::kServiceStateMs);
    return true;
}

namespace {

// The process of the running service, 0 when there is none.
DWORD ServiceProcess(SC_HANDLE svc)
{
    SERVICE_STATUS_PROCESS st = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof(st), &needed))
        return 0;
    return st.dwCurrentState == SERVICE_STOPPED ? 0 : st.dwProcessId;
}

} // namespace

bool StopThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return true;
    bool stopped = true;
    SC_HANDLE svc = OpenServiceW(scm, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        ControlService(svc, SERVICE_CONTROL_STOP, &st);
        // A service that does not stop within the budget (a test program killed at its time
        // limit may have left it waiting on a call that never returns) is ended, so that the
        // next program finds a prefix it can install into, not one stuck in stop pending.
        if (!WaitServiceState(SERVICE_STOPPED)) {
            stopped = false;
            const DWORD pid = ServiceProcess(svc);
            fprintf(stderr, "the service did not stop within %lu ms (state %lu); its process %lu is ended\n",
                    static_cast<unsigned long>(budget::kServiceStateMs), static_cast<unsigned long>(ServiceState()),
                    static_cast<unsigned long>(pid));
            HANDLE process = pid != 0 ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid) : NULL;
            if (process != NULL) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, budget::kServiceStateMs);
                CloseHandle(process);
            }
            WaitServiceState(SERVICE_STOPPED);
        }
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return stopped;
}

bool InstallAndStart()
{
    if (GetFileAttributesW(ServiceExe().c_str()) == INVALID_FILE_ATTRIBUTES) {
        ADD_FAILURE() << "no service program at " << U8(ServiceExe());
        return false;
    }
    // A run that ended early may have left the service behind, or a tray of a program killed at
    // its time limit: start from a clean prefix.
    EndTrays();
    if (ServiceState() != 0) {
        StopThroughManager();
        RunServiceProgram(L"-UnregServer");
    }
    const DWORD reg = RunServiceProgram(L"-RegServer");
    EXPECT_EQ(0u, reg) << "VyxService -RegServer";
    const DWORD svc = RunServiceProgram(L"-Service");
    EXPECT_EQ(0u, svc) << "VyxService -Service";
    if (reg != 0 || svc != 0)
        return false;
    return StartThroughManager();
}

namespace {

BOOL CALLBACK FindTrayProc(HWND hWnd, LPARAM lParam)
{
    wchar_t cls[16] = L"", title[64] = L"";
    GetClassNameW(hWnd, cls, 16);
    GetWindowTextW(hWnd, title, 64);
    if (wcscmp(cls, L"#32770") == 0 && wcscmp(title, L"Zelq Online Backup tray") == 0) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

// A message box of a tray program that could not start (the service went away meanwhile) is
// answered, so that the program ends.
BOOL CALLBACK AnswerTrayBoxProc(HWND hWnd, LPARAM)
{
    wchar_t cls[16] = L"";
    GetClassNameW(hWnd, cls, 16);
    if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(hWnd))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == NULL)
        return TRUE;
    wchar_t image[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    const bool tray = QueryFullProcessImageNameW(process, 0, image, &size) && size >= 11 && _wcsicmp(image + size - 11, L"VyxCtrl.exe") == 0;
    CloseHandle(process);
    if (tray && GetDlgItem(hWnd, 0xFFFF) != NULL)
        PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
    return TRUE;
}

bool TrayWindow()
{
    bool found = false;
    EnumWindows(FindTrayProc, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The processes of the tray program: one that has just been started (say, by a main application
// that ended meanwhile) holds neither its semaphore nor its window yet, and is counted all the same.
std::vector<DWORD> TrayProcesses()
{
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"VyxCtrl.exe") == 0)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

} // namespace

void EndTrays()
{
    const UINT terminate = RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
    // A tray whose window comes only later hears the message once that window is there.
    DWORD lastSent = 0;
    bool sent = false;
    if (PumpUntil([&] {
        if (TrayProcesses().empty())
            return true;
        EnumWindows(AnswerTrayBoxProc, 0);
        if (TrayWindow() && (!sent || GetTickCount() - lastSent > 500)) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(HWND_BROADCAST, terminate, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
            lastSent = GetTickCount();
            sent = true;
        }
        return false;
    }, budget::kProgramMs))
        return;
    // A tray left running would quit the next program's tray as a second one, have COM start the
    // service again while it is being removed, and keep the test program's output open after it
    // ended: it is ended, and said.
    const bool window = TrayWindow();
    for (DWORD pid : TrayProcesses()) {
        fprintf(stderr, "a tray (process %lu) did not end within %lu ms (%s); it is ended\n", static_cast<unsigned long>(pid),
                static_cast<unsigned long>(budget::kProgramMs), window ? "its window did not take TerminateApp" : "it had no window");
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (process != NULL) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, budget::kServiceStateMs);
            CloseHandle(process);
        }
    }
}

bool StopAndUninstall()
{
    // A tray still connected would have COM start the service again.
    EndTrays();
    EXPECT_TRUE(StopThroughManager()) << "the service's stop control";
    const DWORD rc = RunServiceProgram(L"-UnregServer");
    EXPECT_EQ(0u, rc) << "VyxService -UnregServer";
    return rc == 0 && ServiceState() == 0;
}

HRESULT CreateLocal(REFCLSID clsid, REFIID iid, void** ppv)
{
    return CoCreateInstance(clsid, NULL, CLSCTX_LOCAL_SERVER, iid, ppv);
}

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
    m_hrCom = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    ASSERT_TRUE(s_started) << "the service did not start; state " << ServiceState();
}

void ServiceTest::TearDown()
{
    if (SUCCEEDED(m_hrCom))
        CoUninitialize();
}

} // namespace vyxtest
