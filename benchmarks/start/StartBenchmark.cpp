// How long the engine service takes from its start to the first call it answers, beside how long
// a bare program (an empty main) takes from its start to its end, the cost of starting any process
// here, and beside a bare COM local server of this benchmark's own (one class object registered
// at once, nothing else) from its start to its first answered call.
//
// start_benchmark [--runs N] [--program folder]
//   --runs N          rounds (default 5); each figure and each ratio is printed as its median with
//                     the least and the greatest of the rounds
//   --program folder  the program folder with VyxService.exe (default: the build's "program"
//                     folder, two levels above this program)
// The service is registered (-RegServer, -Service) for the run and unregistered afterwards; the
// bare server's class is registered for the run as well, and the bare server as a service of its
// own (kBareComService, the same program started with "-service"). Each round times: the bare
// program; the bare server by COM activation (the client's first call starts it), started by hand
// and called at once, and started by the service manager as a service (called at once, and at
// RUNNING); the service through the service manager (StartService, then JbrPing through the
// client library at once until it answers, and again waiting for RUNNING before the first call)
// and by COM activation (the client's first call starts the service). The service manager's
// starts of the two services are the like-for-like pair: both pay the service manager's own
// start of a service process. Wine's COM, asked for a
// class that is not registered yet, starts the server and looks again a second later: every COM
// activation, the bare server's too, costs that second, and so does a call made while the
// service is still starting.
#include "../BenchService.h"
#include "../Stopwatch.h"
#include "VyxEngine.h"
#include "../Spread.h"
#include "BareComServer.h"

#include <windows.h>
#include <objbase.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using vyxbench::Seconds;
using vyxbench::Spread;
using vyxbench::SpreadOf;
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
    return vyxbench::ServiceState(kService);
}

bool WaitState(DWORD state, double budget)
{
    return vyxbench::WaitServiceState(kService, state, budget);
}

bool StartTheService()
{
    return vyxbench::StartOrStopService(kService, true);
}

void Stop()
{
    if (ServiceState() == SERVICE_RUNNING || ServiceState() == SERVICE_START_PENDING)
        vyxbench::StartOrStopService(kService, false);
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

// The bare server's class registered to its program (or removed).
bool RegisterBareServer(const std::wstring& exe, bool on)
{
    const wchar_t key[] = L"Software\\Classes\\CLSID\\{6A1C3B52-9E47-4C1D-8F0A-2B5D7E913C44}";
    if (!on) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
        return true;
    }
    HKEY h = NULL;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(key) + L"\\LocalServer32").c_str(), 0, NULL, 0, KEY_WRITE, NULL,
                        &h, NULL) != ERROR_SUCCESS)
        return false;
    const std::wstring command = L"\"" + exe + L"\"";
    const bool ok = RegSetValueExW(h, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

// Waits until the bare server has ended (it holds its mutex while it runs).
void WaitBareServerGone(double budget)
{
    const LARGE_INTEGER t = Start();
    while (Seconds(t) < budget) {
        HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, vyxbench::kBareComServerRunning);
        if (!m)
            return;
        CloseHandle(m);
        Sleep(5);
    }
}

// The bare server's first answered call (its factory's CreateInstance, a call the server itself
// answers) from a moment on: asked for until it answers (a server that has not registered yet is
// not found); then the server is told to end, and a program (not a service, which ends at its
// stop control) is waited for until it has.
double BareFirstAnswer(const LARGE_INTEGER& from, double budget, bool program = true)
{
    double seconds = -1;
    while (Seconds(from) < budget) {
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(CoGetClassObject(vyxbench::kBareComServerClass, CLSCTX_LOCAL_SERVER, NULL, IID_IClassFactory,
                                       reinterpret_cast<void**>(&factory)))) {
            IUnknown* object = nullptr;
            const HRESULT hr = factory->CreateInstance(NULL, IID_IUnknown, reinterpret_cast<void**>(&object));
            if (SUCCEEDED(hr)) {
                seconds = Seconds(from);
                object->Release();
            }
            IUnknown* none = nullptr;
            factory->CreateInstance(NULL, vyxbench::kBareComServerQuit, reinterpret_cast<void**>(&none));
            factory->Release();
            if (SUCCEEDED(hr))
                break;
        }
        Sleep(2);
    }
    if (program)
        WaitBareServerGone(10);
    return seconds;
}

// The bare server registered as a service of its own process (or removed).
bool RegisterBareService(const std::wstring& exe, bool on)
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CREATE_SERVICE);
    if (!scm)
        return false;
    bool ok = false;
    if (on) {
        const std::wstring command = L"\"" + exe + L"\" -service";
        SC_HANDLE svc = CreateServiceW(scm, vyxbench::kBareComService, vyxbench::kBareComService, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), NULL,
                                       NULL, NULL, NULL, NULL);
        ok = svc != NULL || GetLastError() == ERROR_SERVICE_EXISTS;
        if (svc)
            CloseServiceHandle(svc);
    } else if (SC_HANDLE svc = OpenServiceW(scm, vyxbench::kBareComService, DELETE)) {
        ok = DeleteService(svc) != FALSE;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return ok;
}

void StopBareService()
{
    const DWORD state = vyxbench::ServiceState(vyxbench::kBareComService);
    if (state == SERVICE_RUNNING || state == SERVICE_START_PENDING)
        vyxbench::StartOrStopService(vyxbench::kBareComService, false);
    vyxbench::WaitServiceState(vyxbench::kBareComService, SERVICE_STOPPED, 60);
}

// Starts a program without waiting for it.
bool StartProgram(const std::wstring& exe, const std::wstring& options)
{
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

const int kColumn = 52;

void Print(const char* what, const std::vector<double>& times)
{
    vyxbench::PrintMilliseconds(what, times, kColumn);
}

void PrintRatio(const char* what, const std::vector<double>& over, const std::vector<double>& under, double aim)
{
    vyxbench::PrintRatio(what, over, under, aim, kColumn);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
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
    const std::wstring bareProgram = ParentOf(OwnPath()) + L"\\bare_program.exe";
    const std::wstring bareServer = ParentOf(OwnPath()) + L"\\bare_com_server.exe";

    CoInitializeEx(NULL, COINIT_MULTITHREADED);
    Stop();
    if (RunToEnd(service, L"-RegServer") != 0 || RunToEnd(service, L"-Service") != 0) {
        fprintf(stderr, "the service could not be registered\n");
        return 1;
    }
    if (!RegisterBareServer(bareServer, true))
        fprintf(stderr, "the bare COM server could not be registered\n");
    StopBareService();
    if (!RegisterBareService(bareServer, true))
        fprintf(stderr, "the bare COM server could not be registered as a service\n");
    std::vector<double> bare, bareActivation, bareStarted, bareManager, bareManagerRunning, bareRunning;
    std::vector<double> manager, managerRunning, running, activation;
    for (int i = 0; i < runs; ++i) {
        LARGE_INTEGER t = Start();
        if (RunToEnd(bareProgram, L"") == 0)
            bare.push_back(Seconds(t));
        t = Start();
        double s = BareFirstAnswer(t, 60);
        if (s >= 0)
            bareActivation.push_back(s);
        // Started by hand, its class not registered meanwhile: the calls before it has registered
        // its class object are refused at once instead of starting another copy.
        RegisterBareServer(bareServer, false);
        t = Start();
        if (StartProgram(bareServer, L"-Embedding")) {
            s = BareFirstAnswer(t, 60);
            if (s >= 0)
                bareStarted.push_back(s);
        }
        // The same through the service manager, its class still not registered to the program.
        t = Start();
        if (vyxbench::StartOrStopService(vyxbench::kBareComService, true)) {
            s = BareFirstAnswer(t, 60, false);
            if (s >= 0)
                bareManager.push_back(s);
        }
        StopBareService();
        t = Start();
        if (vyxbench::StartOrStopService(vyxbench::kBareComService, true) &&
            vyxbench::WaitServiceState(vyxbench::kBareComService, SERVICE_RUNNING, 60)) {
            bareRunning.push_back(Seconds(t));
            s = BareFirstAnswer(t, 60, false);
            if (s >= 0)
                bareManagerRunning.push_back(s);
        }
        StopBareService();
        RegisterBareServer(bareServer, true);
        Stop();
        t = Start();
        if (StartTheService()) {
            s = FirstAnswer(t, 60);
            if (s >= 0)
                manager.push_back(s);
        }
        Stop();
        t = Start();
        if (StartTheService() && WaitState(SERVICE_RUNNING, 60)) {
            running.push_back(Seconds(t));
            s = FirstAnswer(t, 60);
            if (s >= 0)
                managerRunning.push_back(s);
        }
        Stop();
        t = Start();
        s = FirstAnswer(t, 60);
        if (s >= 0)
            activation.push_back(s);
    }
    Stop();
    RunToEnd(service, L"-UnregServer");
    RegisterBareServer(bareServer, false);
    StopBareService();
    RegisterBareService(bareServer, false);
    CoUninitialize();

    printf("program starts, %d rounds\n", runs);
    Print("bare program (empty main), start to end", bare);
    Print("bare COM server, COM activation to first answered call", bareActivation);
    Print("bare COM server, started and called at once", bareStarted);
    Print("bare COM service, service manager start to RUNNING", bareRunning);
    Print("bare COM service, called at once, to first answer", bareManager);
    Print("bare COM service, called at RUNNING, to first answer", bareManagerRunning);
    Print("service manager start to RUNNING", running);
    Print("service manager start, called at once, to first answer", manager);
    Print("service manager start, called at RUNNING, to first answer", managerRunning);
    Print("service, COM activation to first answered call", activation);
    printf("ratios, each round's:\n");
    PrintRatio("service by COM activation / bare program", activation, bare, 0);
    PrintRatio("service manager, called at once / bare program", manager, bare, 0);
    PrintRatio("service manager, called at RUNNING / bare program", managerRunning, bare, 0);
    PrintRatio("bare COM server by COM activation / bare program", bareActivation, bare, 0);
    PrintRatio("service by COM activation / bare COM server's", activation, bareActivation, 2.0);
    PrintRatio("service manager, at once / bare server started, at once", manager, bareStarted, 2.0);
    PrintRatio("service manager, at RUNNING / bare server started, at once", managerRunning, bareStarted, 0);
    PrintRatio("service manager start to RUNNING / bare service's", running, bareRunning, 0);
    PrintRatio("service manager, at once / bare service, at once", manager, bareManager, 2.0);
    PrintRatio("service manager, at RUNNING / bare service, at RUNNING", managerRunning, bareManagerRunning, 2.0);
    return 0;
}
