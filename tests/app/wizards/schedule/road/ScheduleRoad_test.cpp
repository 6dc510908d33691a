// The scheduler's road through the real engine service: a schedule made in the dialog runs its
// backup on time and its row shows the run, its result and its log; a disabled schedule skips its
// run until it is enabled; a paused scheduler holds a due run until it resumes; Run now reaches
// the Status view.
#include "ScheduleTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "TestFiles.h"
#include "WizardsIds.h"
#include <time.h>

using namespace schedtest;

namespace {

// The open routine is a plain function with no context argument, so what it was given has to be
// kept outside the fixture. A test clears it before the command it checks.
std::wstring g_opened;

BOOL RecordOpened(LPCTSTR lpszAddress)
{
    g_opened = lpszAddress;
    return TRUE;
}

class ScheduleRoadTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp leaves only that function, so its failure has to be
        // asked for before the engine is used here.
        ScheduleTest::SetUp();
        if (HasFatalFailure())
            return;
        // Schedules go first, so that none can start a new backup while the traces are being
        // removed.
        DeleteAllSchedules();
        RemoveBackupTraces();  // left by an earlier run that did not end
        // The pause test ends with the scheduler still paused if its row assertion fails, so each
        // test starts by resuming it.
        Engine()->JbrResumeScheduler();
        m_pFrame->SetWindowPos(NULL, 0, 0, 1240, 760, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_SCHEDULE));
        AppState(theApp).Accepting() = TRUE;  // notification 106 refills the view through the dispatcher
        Engine()->JbrSetNotification(EngineNotificationCallback);
        m_script = BackupScript();
        ASSERT_FALSE(m_script.empty());
        // The baseline for NewRun, read after the old traces are gone and before a test adds its
        // schedule.
        m_nLogBefore = NewestLog().logId;
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp failed, so the engine may not be there.
        if (Engine() != NULL) {
            // The callback goes first, so that the deletions below notify nobody while the window
            // is being taken down.
            Engine()->JbrSetNotification(NULL);
            // The backups the schedules ran leave their logs and medium in the service's data.
            DeleteAllSchedules();
            // A run that is still going would go on writing its log and medium, so the removal
            // waits for it. The result is not checked: the cleaning goes on after a timeout too.
            vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the engine idle");
            RemoveBackupTraces();
        }
        AppState(theApp).Accepting() = FALSE;
        SetOpenAddressRoutine(NULL);
        ScheduleTest::TearDown();
    }

    // Counts only logs with an id above the baseline: with 12 as the newest id before the test, 12
    // is an old run and 13 a new one.
    bool NewRun() { return NewestLog().logId > m_nLogBefore; }
    // Both halves are needed: the engine is also idle before the run starts, and a new log alone
    // does not say that the job has ended.
    bool RunDone() { return NewRun() && JobIdle(); }
    void ContextCommand(UINT nCommand, int nRow = 0)
    {
        // The answerer must exist before the message is sent, because SendMessage does not return
        // while the menu is open.
        vyxtest::PopupMenuAnswerer menus(nCommand);
        SelectRows({nRow});
        ::SendMessageW(m_pView->GetSafeHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_pView->List().GetSafeHwnd()), MAKELPARAM(-1, -1));
        // A failed assertion here ends only this helper, and the calling test goes on.
        ASSERT_EQ(1u, menus.Menus().size());
        m_lastMenu.clear();
        for (const auto& item : menus.Menus()[0].items)
            m_lastMenu.push_back(item.id);
    }

    std::wstring m_script;
    long m_nLogBefore = 0;
    // The command ids of the last menu shown, in menu order, as they were before the chosen
    // command took effect.
    std::vector<UINT> m_lastMenu;
};

} // namespace

TEST_F(ScheduleRoadTest, AScheduleMadeInTheDialogRunsOnTimeAndItsRowShowsTheRunAndItsLog)
{
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(m_script.c_str()));
    job.RunAsLoggedIn = 1;
    // Eight seconds leave time to work the dialog and to check the row before the run is due.
    const LONGLONG due = _time64(NULL) + 8;
    // The record starts an hour ahead, so a dialog that ignored the pickers would show another
    // time in the row and miss the wait for the run.
    JBR_SCHEDULE record = MakeRecord(kScheduleOnce, _time64(NULL) + 3600);
    ASSERT_EQ(IDOK, RunDialog(job, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        // Both pickers get the same local time, since the run falls on the next day when the test
        // starts just before midnight.
        const SYSTEMTIME at = LocalOf(due);
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_DATE), at));
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), at));
        vyxtest::Click(hDlg, IDOK);
    }));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Rows() == 1; }, vyxtest::budget::kEngineEventMs, "the new schedule's row"));
    EXPECT_EQ(std::wstring(FormatDateTime64(due).GetString()), Cell(0, 5));
    EXPECT_FALSE(NewRun()) << "not before it is due";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return RunDone(); }, vyxtest::budget::kJobMs, "the scheduled backup"));
    // Read after RunDone, so this is the log of the finished run and not of one in progress.
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(1, log.jobType);
    EXPECT_EQ(3, log.files_finished) << "the scheduled backup of the tree";
    const std::wstring done(Language().Text(IDS_SCHEDULE_RESULT_1).GetString());
    // The row is refilled by a notification that may arrive after the engine has become idle, so
    // the cells need their own wait.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Cell(0, 4) == done && !Cell(0, 3).empty(); }, vyxtest::budget::kEngineEventMs,
                                   "the row's last run and result"));
    const JBR_SCHEDULE stored = Schedules().at(0);
    EXPECT_GE(stored.lastrun, due);
    EXPECT_EQ(std::wstring(FormatDateTime64(stored.lastrun).GetString()), Cell(0, 3));
    // The stored record names its run by log id; the same id gives the file name that View log is
    // checked against below.
    EXPECT_EQ(log.logId, stored.lastLogId);
    Shot(m_pFrame->GetSafeHwnd());

    // View log opens the engine's log file of that run.
    SetOpenAddressRoutine(RecordOpened);
    g_opened.clear();
    ContextCommand(IDS_SCHEDULE_MENU_VIEW_LOG);
    EXPECT_NE(m_lastMenu.end(), std::find(m_lastMenu.begin(), m_lastMenu.end(), static_cast<UINT>(IDS_SCHEDULE_MENU_VIEW_LOG)));
    std::vector<wchar_t> name(4096, L'\0');
    ASSERT_EQ(0u, Engine()->JbrGetLogName(log.logId, name.data()));
    EXPECT_EQ(std::wstring(name.data()), g_opened);
}

TEST_F(ScheduleRoadTest, ADisabledScheduleSkipsItsRunUntilItIsEnabled)
{
    // Three seconds ahead: the row must appear and be disabled before the run falls due.
    AddSchedule(m_script, kScheduleOnce, _time64(NULL) + 3, L"Disabled");
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Rows() == 1; }, vyxtest::budget::kEngineEventMs, "the schedule's row"));
    ContextCommand(IDS_SCHEDULE_MENU_DISABLE);
    // Only the lowest bit marks a disabled schedule here; the mask leaves other flags out of the
    // comparison.
    EXPECT_EQ(1, Schedules().at(0).schFlags & 1);
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return NewRun(); }, vyxtest::budget::kDueRunMs, "a run of the disabled schedule"));
    ContextCommand(IDS_SCHEDULE_MENU_ENABLE);
    // ContextCommand noted this menu before Enable was carried out, so it still shows the items of
    // the disabled state.
    EXPECT_EQ(IDS_SCHEDULE_MENU_ENABLE, m_lastMenu.at(0)) << "the menu of a disabled schedule";
    // The start time has passed by now, so the run that follows is the missed one, made up for
    // after enabling.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return RunDone(); }, vyxtest::budget::kJobMs, "the run once enabled"));
}

TEST_F(ScheduleRoadTest, APausedSchedulerHoldsADueRunUntilItResumes)
{
    // The pause comes before the schedule is added, so the run due in two seconds cannot slip
    // through.
    vyxtest::SetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE, BST_UNCHECKED);
    AddSchedule(m_script, kScheduleOnce, _time64(NULL) + 2, L"Held");
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Rows() == 1; }, vyxtest::budget::kEngineEventMs, "the schedule's row"));
    EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE)) << "the fill shows the pause";
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return NewRun(); }, vyxtest::budget::kDueRunMs, "a run while paused"));
    vyxtest::SetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE, BST_CHECKED);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return RunDone(); }, vyxtest::budget::kJobMs, "the held run after the resume"));
}

TEST_F(ScheduleRoadTest, RunNowStartsTheJobAndShowsTheStatusView)
{
    // Two hours ahead, so a run seen within this test can only come from Run now.
    AddSchedule(m_script, kScheduleOnce, _time64(NULL) + 7200, L"Now");
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Rows() == 1; }, vyxtest::budget::kEngineEventMs, "the schedule's row"));
    // Run now asks first. The answerer has to be in place before the command, or the message box
    // would block the test.
    vyxtest::MessageBoxAnswerer answers(IDYES);
    ContextCommand(IDS_SCHEDULE_MENU_RUN_NOW);
    ASSERT_EQ(1u, answers.Boxes().size());
    // Checked without a wait: the view must have changed by the time the command returns.
    EXPECT_EQ(m_pStatus, m_pFrame->GetCurrentView());
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return RunDone(); }, vyxtest::budget::kJobMs, "the job run now"));
}
