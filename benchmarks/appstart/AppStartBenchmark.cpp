// The main application's start as a person sees it: from starting Zelq_Online_Backup.exe of the
// program folder, against the running engine service, to its main window and first view (the
// Welcome view) painted on the screen, beside a bare window program of this benchmark's own from
// its start to its window painted. Each round starts without a tray: the application starts it
// beside its own start and waits for it nowhere (its update request to the engine follows a
// second after the tray's start, once the window is up), so the whole time is compared.
//
// appstart_benchmark [--rounds N] [--program folder]
//   --rounds N        rounds (default 5); each figure and ratio is printed as its median with the
//                     least and the greatest of the rounds
//   --program folder  the program folder (default: the build's "program" folder, two levels
//                     above this program)
//   --picture file    the picture of the application's window when it had painted, each round
//                     over the last one's (a PNG file)
// The service is registered and started for the run (and stopped and unregistered afterwards when
// the run registered it); the configuration says not to show the start-up wizard and to open the
// Welcome view first. A window counts as painted at the first screen copy, taken while no paint
// was pending in it or a visible child and no other window of its program lay over it (in front
// of it: the frame, shown and activated, comes in front of the splash, which stays open behind it
// for its last lines), that is not of one colour and that the screen still showed unchanged 100 ms
// later (the frame's shown area, and the view's own rectangle, each not of one colour). What
// another program's window lies over is left out of the copies (on a screen without a taskbar, the
// tray's icon box, which comes at the screen's corner once the tray has started). Also
// printed: when the frame was first shown; when it had painted as the screen shows it where
// another window of its program still lay in front of a part of it (the same test on the pixels
// around that window); and when its thread first answered a message after the paint. The
// splash's six lines stay at least 100 ms each, the last until it closes, after the frame has
// shown; the frame, in front of it by then, is not kept waiting for its close. The picture's
// lists (the Welcome view's recent logs and schedules) fill after the first paint, and the
// picture counts once it has stayed unchanged, filled.
// Each program starts on this program's own desktop: run on a Wine desktop of its own (as the road
// test runs, tests/support/own-screen.sh) the programs' windows are that desktop's. Neither has a
// window manager: the road test's screen is an Xvfb with a named Wine desktop on its root window
// (not a virtual desktop). Wine hands an activated window to the window manager there, and then
// waits 2 s for its answer when the window is hidden (the splash is never activated, so it closes
// at once; the bare window's close is not timed).
#include "../BenchService.h"
#include "../Spread.h"
#include "../Stopwatch.h"
#include "ScreenCapture.h"
#include "VyxComServer.h"
#include "Vyxw32sup.h"

#include <windows.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using vyxbench::Seconds;
using vyxbench::Start;

const wchar_t kService[] = L"VyxService";
const wchar_t kTitle[] = L"Zelq Online Backup";
const wchar_t kTraySemaphore[] = L"Zelqtek.Zelq Online Backup.TrayControl";
const wchar_t kTerminateApp[] = L"Zelqtek.Zelq Online Backup.TerminateApp";
const int kFirstPane = 0xE900;       // the frame's current view
const double kBudget = 120.0;        // a start that has not painted by then has failed
const double kSteadySeconds = 0.1;   // how long a picture stays unchanged to count as painted
const CLSID kControlClass = {0x8631776D, 0xF21C, 0x4853, {0xB4, 0x56, 0x57, 0xD6, 0x5D, 0x9D, 0x64, 0x9A}};

std::wstring ParentOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return path;
}

// The window station and desktop this program runs on ("WinSta0\\name"); empty when unknown.
std::wstring OwnDesktop()
{
    wchar_t station[256] = L"", desktop[256] = L"";
    DWORD needed = 0;
    if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, station, sizeof(station), &needed) ||
        !GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof(desktop), &needed))
        return std::wstring();
    return std::wstring(station) + L"\\" + desktop;
}

struct Process
{
    PROCESS_INFORMATION pi = {};
    bool Start(const std::wstring& exe, const std::wstring& options = std::wstring())
    {
        std::wstring cmd = L"\"" + exe + L"\"" + (options.empty() ? L"" : L" " + options);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        // On this program's own desktop (the road test's window manager: a Wine desktop named
        // after the test program, tests/support/own-screen.sh), not on the X server's bare screen.
        std::wstring desktop = OwnDesktop();
        if (!desktop.empty())
            si.lpDesktop = &desktop[0];
        return CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, ParentOf(exe).c_str(), &si, &pi) != FALSE;
    }
    bool Ended(DWORD ms) const { return pi.hProcess == NULL || WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = ~0u;
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Process()
    {
        if (pi.hProcess != NULL) {
            if (!Ended(0))
                TerminateProcess(pi.hProcess, 99);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    }
};

DWORD RunToEnd(const std::wstring& exe, const std::wstring& options)
{
    Process p;
    if (!p.Start(exe, options))
        return ~0u;
    return p.Ended(60000) ? p.ExitCode() : ~0u;
}

// ---- the service

DWORD ServiceState()
{
    return vyxbench::ServiceState(kService);
}

bool ControlService(bool start)
{
    return vyxbench::StartOrStopService(kService, start) &&
           vyxbench::WaitServiceState(kService, start ? SERVICE_RUNNING : SERVICE_STOPPED, 60);
}

void WriteConfig(const char* section, const char* key, DWORD value)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return;
    SvcPutProfileDword(profile, section, key, value);
    SvcReleaseProfile(profile);
}

// ---- windows of a program

struct Search
{
    DWORD pid;
    bool app;   // the application's frame (its title, not a dialog) rather than any window
    HWND found;
};

BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam)
{
    Search* s = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid != s->pid || !IsWindowVisible(hWnd))
        return TRUE;
    if (s->app) {
        wchar_t cls[64] = L"", text[128] = L"";
        GetClassNameW(hWnd, cls, 64);
        GetWindowTextW(hWnd, text, 128);
        if (wcscmp(text, kTitle) != 0 || wcscmp(cls, L"#32770") == 0)
            return TRUE;
    }
    s->found = hWnd;
    return FALSE;
}

HWND ShownWindow(DWORD pid, bool app)
{
    Search s = {pid, app, NULL};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// Drawn: what the screen shows of it (the pixels not covered) is not of one colour.
bool Drawn(const vyxtest::Bitmap& picture)
{
    DWORD first = vyxtest::kLeftOutPixel;
    for (DWORD p : picture.pixels) {
        if (p == vyxtest::kLeftOutPixel)
            continue;
        if (first == vyxtest::kLeftOutPixel)
            first = p;
        else if (p != first)
            return true;
    }
    return false;
}

// A picture followed until it has stayed unchanged for kSteadySeconds (where both copies hold the
// screen: what another program lays over it later is left out).
struct Candidate
{
    vyxtest::Bitmap picture;
    double at = -1;
    // Takes the picture copied at the moment; true once the one it equals has stayed long enough.
    bool Steady(vyxtest::Bitmap&& next, double moment)
    {
        if (at < 0 || !vyxtest::SameWhereBothShown(next, picture)) {
            picture = std::move(next);
            at = moment;
            return false;
        }
        return moment - at >= kSteadySeconds;
    }
    void Drop() { at = -1; }
};

// The moments of one start, in seconds from the program's start; -1 where it did not come.
struct Moments
{
    double shown = -1;     // the window first shown
    double beside = -1;    // its picture (and the view's) first steady, where another window of
                           // its program (the splash) may still lie over a part of it: what the
                           // screen shows around that window
    double painted = -1;   // its picture (and the view's) first steady, no other window over it
    double answered = -1;  // its thread's first answer after that
    vyxtest::Bitmap picture;  // what the screen showed of the window when it had painted
};

// Follows a started program until its window has painted (see the top of this file).
Moments WaitPainted(const Process& p, const LARGE_INTEGER& began, bool app)
{
    Moments m;
    Candidate beside, clear;
    HWND hWnd = NULL;
    while (Seconds(began) < kBudget && !p.Ended(0)) {
        if (hWnd == NULL || !IsWindow(hWnd)) {
            hWnd = ShownWindow(p.pi.dwProcessId, app);
            if (hWnd == NULL) {
                Sleep(5);
                continue;
            }
            m.shown = Seconds(began);
        }
        HWND hView = app ? GetDlgItem(hWnd, kFirstPane) : NULL;
        const RECT rc = vyxtest::PictureRect(hWnd, vyxtest::kShownArea);
        if ((app && (hView == NULL || !IsWindowVisible(hView))) || vyxtest::PaintPending(hWnd)) {
            beside.Drop();
            clear.Drop();
            Sleep(5);
            continue;
        }
        const RECT cover = vyxtest::CoveredPart(hWnd, rc, vyxtest::kOwnProgram);
        const RECT others = vyxtest::CoveredPart(hWnd, rc, vyxtest::kOtherPrograms);
        const bool covered = !IsRectEmpty(&cover);
        RECT leftOut;
        UnionRect(&leftOut, &cover, &others);
        const double at = Seconds(began);
        vyxtest::Bitmap picture = vyxtest::CopyScreenExcept(rc, leftOut);
        bool drawn = !picture.Empty() && Drawn(picture);
        if (drawn && app) {
            RECT view;
            GetWindowRect(hView, &view);
            const vyxtest::Bitmap inner = vyxtest::CopyScreenExcept(view, leftOut);
            drawn = !inner.Empty() && Drawn(inner);
        }
        if (!drawn) {
            beside.Drop();
            clear.Drop();
            Sleep(5);
            continue;
        }
        if (m.beside < 0) {
            vyxtest::Bitmap copy = picture;
            if (beside.Steady(std::move(copy), at))
                m.beside = beside.at;
        }
        if (covered) {
            clear.Drop();
        } else if (clear.Steady(std::move(picture), at)) {
            m.painted = clear.at;
            m.picture = std::move(clear.picture);
            if (m.beside < 0 || m.beside > m.painted)
                m.beside = m.painted;
            break;
        }
        Sleep(10);
    }
    if (m.painted >= 0) {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kBudget * 1000), &result))
            m.answered = Seconds(began);
    }
    return m;
}

bool TrayRuns()
{
    HANDLE h = OpenSemaphoreW(SYNCHRONIZE, FALSE, kTraySemaphore);
    if (h != NULL)
        CloseHandle(h);
    return h != NULL;
}

// Ends the application and the tray it started (the message every program of the product ends
// at), and waits until both are gone.
bool EndApplication(const Process& app)
{
    const UINT terminate = RegisterWindowMessageW(kTerminateApp);
    const LARGE_INTEGER t = Start();
    double sent = -1;
    while (Seconds(t) < 60) {
        if (app.Ended(0) && !TrayRuns())
            return true;
        if (sent < 0 || Seconds(t) - sent > 1.0) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(HWND_BROADCAST, terminate, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
            sent = Seconds(t);
        }
        Sleep(20);
    }
    return false;
}

const int kColumn = 58;

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int rounds = 5;
    std::wstring program = ParentOf(ParentOf(ParentOf(OwnPath()))) + L"\\program";
    std::wstring pictureFile;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, static_cast<int>(wcstol(argv[++i], nullptr, 10)));
        else if (wcscmp(argv[i], L"--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else if (wcscmp(argv[i], L"--picture") == 0 && i + 1 < argc)
            pictureFile = argv[++i];
        else {
            fprintf(stderr, "usage: appstart_benchmark [--rounds N] [--program folder] [--picture file.png]\n");
            return 1;
        }
    }
    const std::wstring service = program + L"\\VyxService.exe", application = program + L"\\Zelq_Online_Backup.exe";
    const std::wstring bareWindow = ParentOf(OwnPath()) + L"\\bare_window.exe";
    for (const std::wstring& exe : {service, application, bareWindow})
        if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
            fwprintf(stderr, L"no program at %ls\n", exe.c_str());
            return 1;
        }
    const bool registered = ServiceState() == 0;
    if (registered && (RunToEnd(service, L"-RegServer") != 0 || RunToEnd(service, L"-Service") != 0)) {
        fprintf(stderr, "the service could not be registered\n");
        return 1;
    }
    if (!ControlService(true) || FAILED(VyxReachServiceClass(kService, kControlClass, 60000))) {
        fprintf(stderr, "the service did not start\n");
        return 1;
    }
    WriteConfig("configuration", "StartupWizard", 0);
    WriteConfig("configuration", "InitialView", 0);
    WriteConfig("messaging", "SuppressToast_OnlineDevices", 1);

    std::vector<double> bare, shown, beside, painted, answered;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            Process p;
            const LARGE_INTEGER t = Start();
            if (p.Start(bareWindow)) {
                const Moments m = WaitPainted(p, t, false);
                if (m.painted >= 0)
                    bare.push_back(m.painted);
                if (HWND h = ShownWindow(p.pi.dwProcessId, false))
                    PostMessageW(h, WM_CLOSE, 0, 0);
                p.Ended(30000);
            }
        }
        Process app;
        const bool trayBefore = TrayRuns();
        const LARGE_INTEGER t = Start();
        if (!app.Start(application)) {
            ++failed;
            continue;
        }
        const Moments m = WaitPainted(app, t, true);
        if (m.painted >= 0) {
            shown.push_back(m.shown);
            beside.push_back(m.beside);
            painted.push_back(m.painted);
            if (!pictureFile.empty() && !vyxtest::WritePng(m.picture, pictureFile))
                fwprintf(stderr, L"the picture could not be written to %ls\n", pictureFile.c_str());
            if (m.answered >= 0)
                answered.push_back(m.answered);
        } else {
            ++failed;
        }
        if (!EndApplication(app))
            fprintf(stderr, "round %d: the application or its tray did not end\n", round + 1);
        printf("round %d: bare window painted %.0f ms; application shown %.0f ms, painted beside the splash %.0f ms, painted %.0f ms, "
               "answered %.0f ms%s\n",
               round + 1, bare.empty() ? -1.0 : bare.back() * 1000, m.shown * 1000, m.beside * 1000, m.painted * 1000,
               m.answered * 1000, trayBefore ? " (a tray ran already)" : "");
        fflush(stdout);
    }
    if (registered) {
        ControlService(false);
        RunToEnd(service, L"-UnregServer");
    }

    const std::wstring desktop = OwnDesktop();
    printf("main application start, %d rounds, on the desktop %ls%s\n", rounds, desktop.empty() ? L"(unknown)" : desktop.c_str(),
           failed ? " (some did not paint: see above)" : "");
    vyxbench::PrintMilliseconds("bare window program, start to window painted", bare, kColumn);
    vyxbench::PrintMilliseconds("application, start to frame shown", shown, kColumn);
    vyxbench::PrintMilliseconds("application, frame and view painted, the splash over them", beside, kColumn);
    vyxbench::PrintMilliseconds("application, start to frame and Welcome view painted", painted, kColumn);
    vyxbench::PrintMilliseconds("application, start to first answer after the paint", answered, kColumn);
    printf("ratios, each round's:\n");
    vyxbench::PrintRatio("application painted / bare window", painted, bare, 3.0, kColumn);
    vyxbench::PrintRatio("application painted beside the splash / bare window", beside, bare, 0, kColumn);
    vyxbench::PrintRatio("application answering / bare window", answered, bare, 0, kColumn);
    return failed ? 2 : 0;
}
