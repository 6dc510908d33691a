// How long the Schedule view takes to fill its list with 1,000 schedules that the engine service
// holds (each read through the client library over COM), and how long adding them took.
//
// schedule_benchmark [--schedules N] [--runs N]
//   --schedules N  schedules added (default 1000)
//   --runs N       fills of the view (default 5); the best and the median are printed
// The service (VyxService.exe beside this program) is registered for the run and unregistered
// afterwards; the schedules (far in the future, so none runs) and their script are removed again.
#include "../BenchPrograms.h"
#include "../BenchArgs.h"
#include "../ViewBench.h"
#include "../Stopwatch.h"
#include "CJobScript.h"
#include "AppTestState.h"
#include "CMainFrame.h"
#include "CScheduleView.h"
#include "ShellIds.h"
#include "VyxEngine.h"
#include "VyxUtils.h"

#include <objbase.h>
#include <stdio.h>
#include <algorithm>
#include <string>
#include <vector>

CKestBackXApp theApp;

namespace {

using vyxbench::ProgramFolder;
using vyxbench::RunToEnd;
using vyxbench::Seconds;
using vyxbench::Start;

void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Print(const char* what, std::vector<double> seconds, int count)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const double best = seconds.front(), median = seconds[seconds.size() / 2];
    printf("%-44s best %8.3f s  median %8.3f s  %8.0f schedules/s\n", what, best, median, count / best);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int schedules = 1000, runs = 5;
    if (!vyxbench::ReadCountAndRuns(argc, argv, L"--schedules", schedules, runs))
        return 2;
    vyxbench::ViewBench bench;
    if (!bench.Start(theApp))
        return 1;
    CControl* pEngine = bench.Engine();

    // The script the schedules run, in the engine's script folder.
    CJobScript script;
    script.JobType = 1;
    CString scriptPath;
    if (script.SaveScript(scriptPath) != 0) {
        printf("the job script could not be saved\n");
        return 1;
    }
    // The schedules, once each, in 2030.
    std::vector<long> ids;
    const LARGE_INTEGER added = Start();
    for (int i = 0; i < schedules; i++) {
        JBR_SCHEDULE record;
        memset(&record, 0, sizeof(record));
        record.schMode = 1;
        record.startTime = 1893456000LL + i * 60;  // 2030-01-01 00:00 UTC onwards
        wcsncpy_s(record.scriptPath, scriptPath, _TRUNCATE);
        swprintf(record.schName, 100, L"Bench %04d", i);
        long id = 0;
        if (pEngine->JbrAddSchedule(&record, &id) != 0) {
            printf("schedule %d was not added\n", i);
            break;
        }
        ids.push_back(id);
    }
    const double addSeconds = Seconds(added);
    printf("%u schedules added through the service in %.2f s (%.0f per second)\n", static_cast<unsigned>(ids.size()), addSeconds,
           ids.size() / addSeconds);

    // The view in the main frame, filled again and again as notification 106 or Refresh does.
    CMainFrame* pFrame = new CMainFrame;
    AppState(theApp).MainFrame() = pFrame;
    theApp.m_pMainWnd = pFrame;
    std::vector<double> fill;
    int rows = 0;
    if (pFrame->LoadFrame(IDR_MAINFRAME, 0xCF0000, NULL, NULL)) {
        CScheduleView* pView = new CScheduleView;
        if (pFrame->AddView(pView) && pFrame->ActivateViewById(VIEW_SCHEDULE)) {
            PumpPending();
            for (int r = 0; r < runs; r++) {
                const LARGE_INTEGER t = Start();
                pView->Refresh();
                fill.push_back(Seconds(t));
                rows = pView->List().GetItemCount();
                PumpPending();
            }
        }
        pFrame->DestroyWindow();
    }
    AppState(theApp).MainFrame() = NULL;
    theApp.m_pMainWnd = NULL;
    PumpPending();
    // The same records read alone, as the fill reads them (one call per index).
    std::vector<double> reads;
    for (int r = 0; r < runs; r++) {
        JBR_SCHEDULE record;
        const LARGE_INTEGER t = Start();
        for (int nIndex = 0; pEngine->JbrGetScheduleByIndex(nIndex, &record) == 0; ++nIndex) {
        }
        reads.push_back(Seconds(t));
    }
    // A call that does nothing, as often: what the round trips alone cost.
    std::vector<double> pings;
    for (int r = 0; r < runs; r++) {
        const LARGE_INTEGER t = Start();
        for (int i = 0; i < rows; ++i)
            pEngine->JbrPing();
        pings.push_back(Seconds(t));
    }
    printf("rows in the view after a fill: %d\n", rows);
    Print("Schedule view fill", fill, rows);
    Print("the records read alone through the service", reads, rows);
    Print("as many empty calls (JbrPing) to the service", pings, rows);

    for (long id : ids)
        pEngine->JbrDeleteSchedule(id);
    ::DeleteFileW(scriptPath);
    return rows == static_cast<int>(ids.size()) ? 0 : 1;
}
