// The schedule page's frequencies through the wizard, with the engine in the test process: weekly
// on one day, daily with the weekly full backup (whose day is scheduled even when its box was
// cleared), monthly with a day out of range corrected and refused once; the summary's rows and
// the record the engine stores. The selection-tree page and the online-device page of the online
// path when the device has gone.
#include "StartupTestSupport.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include "OptionsIds.h"
#include "schedule/SchedulePages.h"
#include <functional>
#include <memory>

using namespace startuptest;

namespace {

// Drives the start-up wizard as a user would and checks the page it lands on, the texts it shows
// and what it has stored. The frequency test runs a table of cases, each a fresh wizard with its
// own steps on the schedule page, then reads the schedule from the engine and the job from its
// script. The other two tests walk forward and back through the tree page and the online-device
// page. The base fixture supplies the engine, the folder device and the helpers, and the checks on
// stored data come after RunWizard returns, when the dialog has closed.
class SchedulePageTest : public BackupJobTest
{
protected:
    // The window of sub-page nIndex (0 daily, 1 weekly, 2 monthly, 3 blank) of the schedule page.
    static HWND SubPage(CSuperWiz& w, int nIndex)
    {
        // A page whose window does not exist yet gives NULL as well, since GetSafeHwnd returns
        // NULL for it, so callers check the result with Visible.
        CEmbeddedDlg* pPage = w.m_schedule.SubPages().GetPage(nIndex);
        return pPage != NULL ? pPage->GetSafeHwnd() : NULL;
    }
};

// One row of the frequency test: the steps to take on the schedule page, then the values expected
// in the engine's record, in the job script and on the summary page.
struct FrequencyCase
{
    const wchar_t* name;
    // Runs inside the wizard's modal loop and must leave the wizard on the schedule page, because
    // the test itself presses the Next that leads to the summary.
    std::function<void(CSuperWiz&, vyxtest::MessageBoxAnswerer&)> choose;  // on the schedule page
    int nMode;
    // Seven flags indexed by the same day number as the day combos: the weekly case selects item 3
    // and expects a 1 at index 3 alone.
    std::vector<int> days;  // dayOfWeekMask
    int nDayNumber;         // monthly only
    int nBackupModel;
    // Compared for weekly and daily cases; the monthly row's 0 is a filler that is not checked.
    int nWeeklyDay;
    UINT nScheduleText;     // summary row 5
    UINT nTypeText;         // summary row 4
};

} // namespace

TEST_F(SchedulePageTest, EachFrequencyWritesItsRecordAndTheSummarySaysIt)
{
    const FrequencyCase cases[] = {
        {L"Weekly",
         [this](CSuperWiz& w, vyxtest::MessageBoxAnswerer&) {
             // The combo's index is also the sub-page's index: 1 shows the weekly page, 2 the
             // monthly one.
             ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_SCHED_FREQUENCY, 1));
             ASSERT_TRUE(Visible(SubPage(w, 1)));
             ASSERT_TRUE(vyxtest::SelectItem(SubPage(w, 1), IDC_SWIZ_WEEKLY_DAY, 3));
             Shot(w.GetSafeHwnd(), L"weekly");
         },
         kScheduleWeekly, {0, 0, 0, 1, 0, 0, 0}, 0, 0, 3, IDS_SCHEDULE_WEEKLY, IDS_BKTYPE_FULL},
        {L"DailyModel",
         [this](CSuperWiz& w, vyxtest::MessageBoxAnswerer&) {
             // No frequency is selected here, because a new job opens the schedule page on daily.
             HWND hDaily = SubPage(w, 0);
             ASSERT_TRUE(Visible(hDaily));
             EXPECT_FALSE(Visible(::GetDlgItem(hDaily, IDC_SWIZ_DAILY_FULL_DAY))) << "the day combo follows the box";
             vyxtest::Click(hDaily, IDC_SWIZ_DAILY_FULL);
             EXPECT_TRUE(Visible(::GetDlgItem(hDaily, IDC_SWIZ_DAILY_FULL_DAY)));
             ASSERT_TRUE(vyxtest::SelectItem(hDaily, IDC_SWIZ_DAILY_FULL_DAY, 6));
             // The combo chose day 6, so index 6 of the expected mask stays 1 although its box is
             // cleared. Monday, cleared next, has no such backing and gives the 0 at index 1: {1,
             // 0, 1, 1, 1, 1, 1}.
             vyxtest::Click(hDaily, IDC_SWIZ_DAY_SATURDAY);  // cleared: the full backup's day is scheduled anyway
             vyxtest::Click(hDaily, IDC_SWIZ_DAY_MONDAY);
             Shot(w.GetSafeHwnd(), L"daily");
         },
         kScheduleDaily, {1, 0, 1, 1, 1, 1, 1}, 0, 1, 6, IDS_SCHEDULE_DAILY, IDS_SWIZ_MODEL},
        {L"Monthly",
         [this](CSuperWiz& w, vyxtest::MessageBoxAnswerer& answers) {
             ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_SCHED_FREQUENCY, 2));
             HWND hMonthly = SubPage(w, 2);
             ASSERT_TRUE(Visible(hMonthly));
             ASSERT_TRUE(vyxtest::TypeText(hMonthly, IDC_SWIZ_MONTHLY_DAY, L"40"));
             // This Next is refused: 40 becomes 31 in the control and one message is shown. The
             // wizard stays on the page, so the test's own Next after these steps goes through
             // with 31, the day number expected in the record.
             Press(w, IDC_SWIZ_NEXT);
             EXPECT_EQ(CSuperWiz::kSchedule, w.m_nPage) << "a day out of range is refused once";
             ASSERT_EQ(1u, answers.Boxes().size());
             EXPECT_EQ(Txt(IDS_SWIZ_MONTH_DAY_RANGE), answers.Boxes()[0].text);
             EXPECT_EQ(L"31", Text(::GetDlgItem(hMonthly, IDC_SWIZ_MONTHLY_DAY))) << "corrected in the control";
             Shot(w.GetSafeHwnd(), L"monthly");
         },
         kScheduleMonthly, {1, 1, 1, 1, 1, 1, 1}, 31, 0, 0, IDS_SCHEDULE_MONTHLY, IDS_BKTYPE_FULL},
    };
    for (const FrequencyCase& c : cases) {
        SCOPED_TRACE(vyxtest::U8(c.name));
        // Made anew for each case, so the message count that the monthly steps check starts from
        // zero.
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(FALSE);
        RunWizard(
            wizard,
            [&](CSuperWiz& w) {
                NewJobToSchedule(w, c.name);
                // A failed ASSERT inside these steps leaves only the lambda; the lines below still
                // run, and the summary check then stops the case's remaining steps.
                c.choose(w, answers);
                Press(w, IDC_SWIZ_NEXT);
                ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
                EXPECT_EQ(Txt(c.nScheduleText), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5)));
                EXPECT_EQ(Txt(c.nTypeText), Text(PageItem(w, IDC_SWIZ_SUM_VALUE4)));
                Press(w, IDC_SWIZ_FINISH);
            },
            [&](CWnd* pWnd) { ChooseDevice(pWnd); });
        // The engine may hold schedules of other jobs, those of earlier cases among them, so the
        // record is picked by its script path, compared without regard to case.
        const std::wstring script = ScriptOf(c.name);
        const JBR_SCHEDULE* pFound = NULL;
        const std::vector<JBR_SCHEDULE> schedules = Schedules();
        for (const JBR_SCHEDULE& s : schedules)
            if (_wcsicmp(s.scriptPath, script.c_str()) == 0)
                pFound = &s;
        ASSERT_TRUE(pFound != NULL) << "the job's schedule";
        EXPECT_EQ(c.nMode, pFound->schMode);
        // The record holds a plain array; the pointer range copies its seven entries so that a
        // mismatch prints the whole mask.
        EXPECT_EQ(c.days, std::vector<int>(pFound->dayOfWeekMask, pFound->dayOfWeekMask + 7));
        if (c.nMode == kScheduleMonthly) {
            EXPECT_EQ(c.nDayNumber, pFound->dayNumber);
            EXPECT_EQ(1, pFound->intervalMonths);
        } else if (c.nMode == kScheduleWeekly) {
            EXPECT_EQ(1, pFound->intervalWeeks);
        } else {
            EXPECT_EQ(1, pFound->intervalDays);
        }
        // The backup model and the weekly day are read from the saved script, not from the
        // engine's schedule record.
        CJobScript job;
        ASSERT_EQ(0u, job.LoadScript(script.c_str()));
        EXPECT_EQ(c.nBackupModel, job.WizBackupModel);
        if (c.nMode != kScheduleMonthly) {
            EXPECT_EQ(c.nWeeklyDay, job.WizWeeklyDay);
        }
    }
}

// Checks that Next needs a selection on the tree page, and that a selection made there survives a
// trip to the destination page and back.
TEST_F(SchedulePageTest, TheTreePageTakesWhatIsTicked)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
        ActivateTile(w, IDC_SWIZ_KIND_TILES, 0);
        ActivateTile(w, IDC_SWIZ_FSEL_TILES, 2);
        ASSERT_EQ(CSuperWiz::kFileTree, w.m_nPage);
        EXPECT_EQ(Txt(IDS_SWIZ_FTREE_TITLE), Text(PageItem(w, IDC_SWIZ_FTREE_TITLE)));
        Shot(w.GetSafeHwnd(), L"tree");
        Press(w, IDC_SWIZ_NEXT);
        EXPECT_EQ(CSuperWiz::kFileTree, w.m_nPage) << "nothing ticked";
        // The selection is made in the job's script object, without a click in the tree, so what
        // is tested is the page's check of the selection and not the tree control.
        w.m_selection.Script().Select(m_tree->Root().c_str());
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
        Press(w, IDC_SWIZ_BACK);
        EXPECT_EQ(CSuperWiz::kFileTree, w.m_nPage) << "Back from the destination returns to the tree";
        // An entry with a leading plus is an included path; the set must hold the test tree's root
        // and nothing else.
        EXPECT_EQ((std::set<std::wstring>{L"+" + m_tree->Root()}), backuptest::SelectionList(w.m_selection.Script()))
            << "the tree's work stays in the job";
    });
    // Exactly one box: the Next with nothing ticked gives it, and the Next with a selection adds
    // none.
    ASSERT_EQ(1u, answers.Boxes().size());
    EXPECT_EQ(Txt(IDS_SWIZ_NOTHING_TICKED), answers.Boxes()[0].text);
}

// Back from the file selection of the online path after the online device has gone: the
// online-device page, whose Next leads to the file selection again; its Back to the job kinds.
TEST_F(SchedulePageTest, TheOnlineDevicePageComesBackWhenTheDeviceHasGone)
{
    const std::wstring name = AddOnlineDevice();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
        ActivateTile(w, IDC_SWIZ_KIND_TILES, 1);
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
        // Deleted while the wizard already stands on the file selection, so Back is the first step
        // that can notice the loss. Deleting it earlier would change the way forward instead.
        backuptest::DeleteDevice(Engine(), name);
        Press(w, IDC_SWIZ_BACK_OR_CLOSE);
        ASSERT_EQ(CSuperWiz::kGetDevice, w.m_nPage);
        EXPECT_EQ((std::vector<UINT>{IDC_SWIZ_BACK, IDC_SWIZ_NEXT}), ShownButtons(w));
        EXPECT_EQ(Txt(IDS_SWIZ_DEVICE_TITLE), Text(PageItem(w, IDC_SWIZ_DEVICE_TITLE)));
        EXPECT_TRUE(Visible(PageItem(w, IDC_SWIZ_DEVICE_SIGN_UP)));
        Shot(w.GetSafeHwnd(), L"device");
        // The device is still missing here, yet Next goes on to the file selection; the Back after
        // it must therefore land on the device page a second time.
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
        Press(w, IDC_SWIZ_BACK_OR_CLOSE);
        ASSERT_EQ(CSuperWiz::kGetDevice, w.m_nPage);
        Press(w, IDC_SWIZ_BACK);
        EXPECT_EQ(CSuperWiz::kKind, w.m_nPage);
    });
    // The missing device is handled by the page alone, without a message box.
    EXPECT_TRUE(answers.Boxes().empty());
}
