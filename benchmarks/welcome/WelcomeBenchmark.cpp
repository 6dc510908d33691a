// How long the welcome view takes to refresh (its task panel's newest logs and earliest
// schedules, each read through the client library over COM) when the engine service holds as
// many job logs as it keeps (MaxLogFiles of "$prefix$config.ini", 100 unless set) and 200
// schedules; beside it the same engine calls made alone, without the view.
//
// welcome_benchmark [--schedules N] [--runs N]
//   --schedules N  schedules added (default 200)
//   --runs N       refreshes of the view (default 10); the best and the median are printed
// The service (VyxService.exe beside this program) is registered for the run and unregistered
// afterwards. The logs (dated 2034, so they are the newest) and the schedules (far in the future,
// so none runs) are removed again; the engine keeps only MaxLogFiles logs, so older logs of the
// prefix make room for the benchmark's.
#include "../BenchPrograms.h"
#include "../BenchArgs.h"
#include "../ViewBench.h"
#include "../Stopwatch.h"
#include "CJobScript.h"
#include "AppTestState.h"
#include "CMainFrame.h"
#include "ShellIds.h"
#include "VyxEngine.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include "WizardsIds.h"
#include "welcome/CWelcomeView.h"

#include <objbase.h>
#include <stdio.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

CKestBackXApp theApp;

namespace {

using vyxbench::ProgramFolder;
using vyxbench::RunToEnd;
using vyxbench::Seconds;
using vyxbench::Start;

const long kLogBase = 2050000000;  // 2034-12-18 onwards

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

BOOL Offline()
{
    return FALSE;
}

void Print(const char* what, std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    printf("%-52s best %8.2f ms  median %8.2f ms\n", what, seconds.front() * 1000, seconds[seconds.size() / 2] * 1000);
}

long MaxLogFiles()
{
    DWORD value = 100;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        SvcGetProfileDword(profile, "configuration", "MaxLogFiles", 100, &value);
        SvcReleaseProfile(profile);
    }
    return value >= 1 && value <= 100000 ? static_cast<long>(value) : 100;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int schedules = 200, runs = 10;
    if (!vyxbench::ReadCountAndRuns(argc, argv, L"--schedules", schedules, runs))
        return 2;
    vyxbench::ViewBench bench;
    if (!bench.Start(theApp))
        return 1;
    CControl* pEngine = bench.Engine();
    CWelcomeView::SetOnlineCheck(Offline);  // no web panel: the refresh alone is measured

    // As many logs as the engine keeps, with errors and warnings spread over them.
    const long logs = MaxLogFiles();
    const LARGE_INTEGER addedLogs = Start();
    long madeLogs = 0;
    for (long i = 0; i < logs; i++) {
        JBR_LOG_INFO info;
        memset(&info, 0, sizeof(info));
        info.logId = kLogBase + i * 60;
        info.jobType = 1;
        info.numErrors = i % 7 == 0 ? 1 : 0;
        info.numWarnings = i % 5 == 0 ? 2 : 0;
        wcsncpy_s(info.logDescription, L"Welcome benchmark", _TRUNCATE);
        if (pEngine->JbrAddLog(&info) != 0) {
            printf("log %ld was not added\n", i);
            break;
        }
        ++madeLogs;
    }
    const double logSeconds = Seconds(addedLogs);
    // The schedules, once each, from 2031 on, in a scrambled order of start.
    CJobScript script;
    script.JobType = 1;
    CString scriptPath;
    if (script.SaveScript(scriptPath) != 0) {
        printf("the job script could not be saved\n");
        return 1;
    }
    std::vector<long> ids;
    const LARGE_INTEGER addedSchedules = Start();
    for (int i = 0; i < schedules; i++) {
        JBR_SCHEDULE record;
        memset(&record, 0, sizeof(record));
        record.schMode = 1;
        record.startTime = 1924992000LL + ((i * 7919) % schedules) * 3600LL;
        wcsncpy_s(record.scriptPath, scriptPath, _TRUNCATE);
        swprintf(record.schName, 100, L"Welcome bench %04d", i);
        long id = 0;
        if (pEngine->JbrAddSchedule(&record, &id) != 0) {
            printf("schedule %d was not added\n", i);
            break;
        }
        ids.push_back(id);
    }
    const double scheduleSeconds = Seconds(addedSchedules);
    long held = 0;
    {
        JBR_LOG_INFO info;
        long cursor = 0;
        while (pEngine->JbrGetNextLog(&cursor, &info) == 0)
            ++held;
    }
    printf("MaxLogFiles %ld: %ld logs added in %.2f s, %ld held by the engine; %u schedules added in %.2f s\n", logs, madeLogs,
           logSeconds, held, static_cast<unsigned>(ids.size()), scheduleSeconds);

    // The view in the main frame, refreshed as the frame does after new logs or schedules.
    CMainFrame* pFrame = new CMainFrame;
    AppState(theApp).MainFrame() = pFrame;
    theApp.m_pMainWnd = pFrame;
    std::vector<double> refresh;
    int shownLogs = 0, shownSchedules = 0;
    if (pFrame->LoadFrame(IDR_MAINFRAME, 0xCF0000, NULL, NULL)) {
        CWelcomeView* pView = new CWelcomeView;
        if (pFrame->AddView(pView) && pFrame->ActivateViewById(VIEW_WELCOME)) {
            PumpPending();
            for (int r = 0; r < runs; r++) {
                // A refresh reads in steps posted to the view: it ends when the lists are filled.
                const LARGE_INTEGER t = Start();
                pView->Refresh();
                MSG msg;
                while (pView->IsLoading() && ::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
                refresh.push_back(Seconds(t));
                PumpPending();
            }
            shownLogs = pView->Panel().FindGroup(IDS_WELCOME_LOGS)->GetItems()->GetCount();
            shownSchedules = pView->Panel().FindGroup(IDS_WELCOME_SCHEDULES)->GetItems()->GetCount();
        }
        pFrame->DestroyWindow();
    }
    AppState(theApp).MainFrame() = NULL;
    theApp.m_pMainWnd = NULL;
    PumpPending();
    // The peer: the same engine calls alone (every log, every schedule by index).
    std::vector<double> raw;
    for (int r = 0; r < runs; r++) {
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        JBR_LOG_INFO info;
        const LARGE_INTEGER t = Start();
        long cursor = 0;
        while (pEngine->JbrGetNextLog(&cursor, &info) == 0) {
        }
        for (int nIndex = 0; pEngine->JbrGetScheduleByIndex(nIndex, record.get()) == 0; ++nIndex) {
        }
        raw.push_back(Seconds(t));
    }
    printf("items shown: %d logs, %d schedules\n", shownLogs, shownSchedules);
    Print("welcome view refresh", refresh);
    Print("the same engine calls alone, without the view", raw);

    for (long id : ids)
        pEngine->JbrDeleteSchedule(id);
    for (long i = 0; i < madeLogs; i++)
        pEngine->JbrDeleteLog(kLogBase + i * 60);
    ::DeleteFileW(scriptPath);
    return shownLogs == 4 && shownSchedules == 4 ? 0 : 1;
}
