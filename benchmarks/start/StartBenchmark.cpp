// How long the engine service takes from its start to the first call it answers, beside how long
// a bare program takes from its start to its end (the cost of starting any process here).
//
// start_benchmark [--runs N] [--program folder]
//   --runs N          starts of each kind (default 5); the best and the median are printed
//   --program folder  the program folder with VyxService.exe (default: the build's "program"
//                     folder, two levels above this program)
// The service is registered (-RegServer, -Service) for the run and unregistered afterwards. Two
// starts are timed: through the service manager (StartService, then JbrPing through the client
// library until it answers), and by COM activation (the client's first call starts the service).
#include "../Stopwatch.h"
#include "VyxEngine.h"

#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using vyxbench::Seconds;
using vyxbench::Start;

const wchar_t kService[] = L"VyxService";

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return path;
}

std::wstring ParentOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Runs a program to its end; its exit code (~0 when it could not be started or did not end).
DWORD RunToEnd(const std::wstring& exe, const std::wstring& options, DWORD budgetMs = 60000)
{
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return ~0u;
    DWORD code = ~0u;
    if (WaitForSingleObject(pi.hProcess, budgetMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

DWORD ServiceState()
{
    DWORD state = 0;
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        if (QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
}

bool WaitState(DWORD state, double budget)
{
    const LARGE_INTEGER t = Start();
    while (ServiceState() != state) {
        if (Seconds(t) > budget)
            return false;
        Sleep(5);
    }
    return true;
}

bool Control(DWORD access, bool start)
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    SC_HANDLE svc = OpenServiceW(scm, kService, access);
    bool ok = false;
    if (svc) {
        SERVICE_STATUS st = {};
        ok = start ? StartServiceW(svc, 0, NULL) != 0 : ControlService(svc, SERVICE_CONTROL_STOP, &st) != 0;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return ok;
}

void Stop()
{
    if (ServiceState() == SERVICE_RUNNING || ServiceState() == SERVICE_START_PENDING)
        Control(SERVICE_STOP | SERVICE_QUERY_STATUS, false);
    WaitState(SERVICE_STOPPED, 60);
}

// Calls JbrPing through the client library until the service answers; the seconds it took.
double FirstAnswer(const LARGE_INTEGER& from, double budget)
{
    JbrInitControl();
    CControl* control = nullptr;
    double seconds = -1;
    if (JbrAllocateControl(&control) == 0) {
        while (Seconds(from) < budget) {
            if (control->JbrPing() == 0) {
                seconds = Seconds(from);
                break;
            }
            Sleep(2);
        }
        JbrReleaseControl(control);
    }
    JbrDeinitControl();
    return seconds;
}

void Print(const char* what, std::vector<double> times)
{
    if (times.empty()) {
        printf("  %-44s not measured\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    printf("  %-44s best %8.1f ms, median %8.1f ms (%u runs)\n", what, times.front() * 1000,
           times[times.size() / 2] * 1000, static_cast<unsigned>(times.size()));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], L"--bare") == 0)
        return 0;  // the bare program: started and ended, nothing else
    int runs = 5;
    std::wstring program = ParentOf(ParentOf(ParentOf(OwnPath()))) + L"\\program";
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc)
            runs = std::max(1, static_cast<int>(wcstol(argv[++i], nullptr, 10)));
        else if (wcscmp(argv[i], L"--program") == 0 && i + 1 < argc)
            program = argv[++i];
    }
    const std::wstring service = program + L"\\VyxService.exe";
    if (GetFileAttributesW(service.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fwprintf(stderr, L"no service program at %ls\n", service.c_str());
        return 1;
    }

    std::vector<double> bare;
    for (int i = 0; i < runs; ++i) {
        const LARGE_INTEGER t = Start();
        if (RunToEnd(OwnPath(), L"--bare") == 0)
            bare.push_back(Seconds(t));
    }

    CoInitializeEx(NULL, COINIT_MULTITHREADED);
    Stop();
    if (RunToEnd(service, L"-RegServer") != 0 || RunToEnd(service, L"-Service") != 0) {
        fprintf(stderr, "the service could not be registered\n");
        return 1;
    }
    std::vector<double> manager, activation;
    for (int i = 0; i < runs; ++i) {
        Stop();
        const LARGE_INTEGER t = Start();
        if (Control(SERVICE_START, true)) {
            const double s = FirstAnswer(t, 60);
            if (s >= 0)
                manager.push_back(s);
        }
        Stop();
        const LARGE_INTEGER a = Start();
        const double s = FirstAnswer(a, 60);
        if (s >= 0)
            activation.push_back(s);
    }
    Stop();
    RunToEnd(service, L"-UnregServer");
    CoUninitialize();

    printf("program starts, %d of each\n", runs);
    Print("bare program, start to end", bare);
    Print("service manager start to first answered call", manager);
    Print("COM activation to first answered call", activation);
    if (!bare.empty() && !manager.empty()) {
        std::sort(bare.begin(), bare.end());
        std::sort(manager.begin(), manager.end());
        printf("  the service's start costs %.1f bare program starts (medians)\n",
               manager[manager.size() / 2] / bare[bare.size() / 2]);
    }
    return 0;
}
