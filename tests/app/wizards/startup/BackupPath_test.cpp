// The local backup path with the engine in the test process: the documents tile, a folder device
// from the chooser, the daily schedule; Finish without running saves the script in the wizard's
// folder and adds the engine schedule only. Reopening through the opener: a new name keeps one
// script and the schedule's id, unticking the schedule removes it, the opener's delete removes
// script and schedule (on Yes only). The destination page's refusals.
#include "StartupTestSupport.h"
#include "CSelectDevice.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include <algorithm>
#include <memory>
#include <shlobj.h>
#include <time.h>

using namespace startuptest;

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class BackupPathTest : public BackupJobTest {};

} // namespace

TEST_F(BackupPathTest, FinishWithoutRunSavesTheScriptAndAddsTheDailyScheduleOnly)
{
    // The highest log id so far. The walk starts at cursor 0 and ends at the first nonzero result;
    // taking the maximum makes the order of the logs irrelevant, and with no logs the value stays
    // 0.
    long nLogBefore = 0;
    {
        JBR_LOG_INFO info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            nLogBefore = std::max(nLogBefore, info.logId);
    }
    // The wizard works out the start time at some moment inside MakeJob, so the clock is read on
    // both sides of it to bound the result.
    const LONGLONG before = _time64(NULL);
    const std::wstring script = MakeJob(L"Nightly", true);
    const LONGLONG after = _time64(NULL);
    ASSERT_TRUE(vyxtest::Exists(script)) << vyxtest::U8(script);
    // The script is read back from disk, so the checks below see what was saved and not what the
    // wizard holds in memory.
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    EXPECT_EQ(1, job.JobType);
    EXPECT_EQ(std::wstring(L"Nightly"), std::wstring(job.SessionName));
    EXPECT_EQ(1, job.WizardMode);
    EXPECT_EQ(1, job.WizUseScheduler);
    EXPECT_EQ(0, job.BackupWriteMode);
    EXPECT_EQ(1, job.RunAsLoggedIn);
    EXPECT_EQ(std::wstring(L"disk://"), std::wstring(job.DeviceClassId));
    EXPECT_EQ(*m_tree / L"Dev", std::wstring(job.DeviceUnit));
    // Comparing the whole set proves that the documents folder is the only selection, with nothing
    // beside it.
    EXPECT_EQ((std::set<std::wstring>{L"+" + Documents()}), backuptest::SelectionList(job));

    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    const JBR_SCHEDULE& s = schedules[0];
    // Windows paths ignore case, so the engine's copy of the path may differ from the script's in
    // case alone.
    EXPECT_EQ(0, _wcsicmp(script.c_str(), s.scriptPath)) << vyxtest::U8(s.scriptPath);
    EXPECT_EQ(std::wstring(L"Nightly"), std::wstring(s.schName));
    EXPECT_EQ(4, s.schMode);
    // Daily here means that all seven entries of the weekday mask are set.
    for (int day = 0; day < 7; day++)
        EXPECT_EQ(1, s.dayOfWeekMask[day]) << "day " << day;
    // 25 hours ahead, to the minute the time picker holds.
    EXPECT_GE(s.startTime, before + 25 * 3600 - 60);
    // Dropping the seconds can only make the start earlier, so just the lower bound has slack.
    // Made at 10:00:45, a job starts at 11:00:00 the next day, 45 seconds short of 25 hours and
    // within the 60 allowed.
    EXPECT_LE(s.startTime, after + 25 * 3600);
    EXPECT_TRUE(backuptest::EngineIdle(Engine())) << "nothing started";
    JBR_LOG_INFO info = {};
    // The logs are walked again from a fresh cursor, because a short job that had already ended
    // would leave the engine idle as well.
    long cursor = 0, nNewest = 0;
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        nNewest = std::max(nNewest, info.logId);
    EXPECT_EQ(nLogBefore, nNewest) << "no job ran";
}

TEST_F(BackupPathTest, ANewNameKeepsOneScriptAndTheSchedulesId)
{
    const std::wstring old = MakeJob(L"Nightly");
    ASSERT_EQ(1u, Schedules().size());
    // The id is kept before the edit; it is what tells a changed schedule from one that was
    // deleted and added again.
    const long nId = Schedules()[0].id;
    // Answers any message box the wizard may raise, which would otherwise wait for a user.
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        OpenToDestination(w, L"Nightly");
        EXPECT_EQ(L"Nightly", Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
        // The name decides the script's file name, so this edit moves the job to another file and
        // the schedule has to follow it.
        ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, L"Weekly"));
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
        // The page must know that the job already has a schedule, for Finish to change that one
        // and not add a second.
        EXPECT_TRUE(w.m_schedule.m_bExistingSchedule);
        EXPECT_EQ(BST_CHECKED, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_USE), BM_GETCHECK, 0, 0));
        Press(w, IDC_SWIZ_NEXT);
        Press(w, IDC_SWIZ_FINISH);
    });
    EXPECT_FALSE(vyxtest::Exists(old)) << "the old script is gone";
    const std::wstring renamed = ScriptOf(L"Weekly");
    EXPECT_TRUE(vyxtest::Exists(renamed));
    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    EXPECT_EQ(nId, schedules[0].id) << "the schedule was changed, not replaced";
    // The schedule must point at the new file, since the old one no longer exists to be run.
    EXPECT_EQ(0, _wcsicmp(renamed.c_str(), schedules[0].scriptPath));
    EXPECT_EQ(std::wstring(L"Weekly"), std::wstring(schedules[0].schName));
}

TEST_F(BackupPathTest, UntickingTheScheduleRemovesTheEngineSchedule)
{
    const std::wstring script = MakeJob(L"Nightly");
    ASSERT_EQ(1u, Schedules().size());
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        OpenToDestination(w, L"Nightly");
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
        // The click toggles the box. The job was saved with a schedule, so this one click clears
        // it.
        vyxtest::Click(PageWindow(w), IDC_SWIZ_SCHED_USE);
        // Text and state change at once with the box, before the page is left.
        EXPECT_EQ(Txt(IDS_SWIZ_NOT_SCHEDULED), Text(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY)));
        EXPECT_FALSE(::IsWindowEnabled(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY)));
        Shot(w.GetSafeHwnd(), L"unscheduled");
        Press(w, IDC_SWIZ_NEXT);
        // The summary has to show the choice before Finish carries it out.
        EXPECT_EQ(Txt(IDS_SWIZ_NO_SCHEDULE), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5)));
        Press(w, IDC_SWIZ_FINISH);
    });
    // The engine's schedule goes only after Finish, while the script stays, as loading it below
    // proves.
    EXPECT_TRUE(Schedules().empty());
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    // The script records the choice too, so that it agrees with the engine when the job is opened
    // again.
    EXPECT_EQ(0, job.WizUseScheduler);
}

TEST_F(BackupPathTest, TheOpenerListsTheWizardsJobsAndDeletesOnYesOnly)
{
    const std::wstring script = MakeJob(L"Nightly");
    // Beside it: an online job, a copy job, a restore job (not listed) and a dotted name.
    const std::wstring folder = WizardFolder();
    // Written before the wizard opens, so that the opener finds them when it fills its list. This
    // one has the same job type as Nightly; only the device class makes it an online job.
    vyxtest::WriteBytes(folder + L"\\Online.zrt", "[jobInfo]\r\nJobType=1\r\n[device]\r\nDeviceClassId=vlwb://\r\n");
    vyxtest::WriteBytes(folder + L"\\Mirror.zrt", "[jobInfo]\r\nJobType=5\r\n");
    vyxtest::WriteBytes(folder + L"\\Back.zrt", "[jobInfo]\r\nJobType=3\r\n");
    // The list shows the name up to the first dot, so this file appears as \"daily\". It is listed
    // without the .zrt ending, and as a local job although it names no device.
    vyxtest::WriteBytes(folder + L"\\daily.backup.job", "[jobInfo]\r\nJobType=1\r\n");
    // The first answer is No; the same answerer is switched to Yes further down for the second
    // delete.
    vyxtest::MessageBoxAnswerer answers(IDNO);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
        HWND hList = PageItem(w, IDC_SWIZ_OPENER_LIST);
        // Nightly and the four files written above make five; without the restore job four remain.
        EXPECT_EQ(4, ListView_GetItemCount(hList)) << "the restore job is not listed";
        const struct
        {
            const wchar_t* name;
            UINT nKind;
        } rows[] = {{L"Nightly", IDS_SWIZ_JOB_LOCAL}, {L"Online", IDS_SWIZ_JOB_ONLINE}, {L"Mirror", IDS_SWIZ_JOB_COPY}, {L"daily", IDS_SWIZ_JOB_LOCAL}};
        // Rows are looked up by name, so the check does not depend on the list's order.
        for (const auto& row : rows) {
            const int n = vyxtest::FindListItem(hList, row.name);
            ASSERT_GE(n, 0) << vyxtest::U8(row.name);
            wchar_t kind[128] = L"";
            ListView_GetItemText(hList, n, 1, kind, 128);
            EXPECT_EQ(Txt(row.nKind), std::wstring(kind)) << vyxtest::U8(row.name);
        }
        Shot(w.GetSafeHwnd(), L"opener");
        const int nRow = vyxtest::FindListItem(hList, L"Nightly");
        ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, nRow));
        vyxtest::Click(PageWindow(w), IDC_SWIZ_OPENER_DELETE);
        // Asserted before the box is read, since the next line takes element 0.
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(Txt(IDS_SWIZ_ASK_DELETE), answers.Boxes()[0].text);
        EXPECT_TRUE(vyxtest::Exists(script)) << "No keeps the job";
        EXPECT_EQ(1u, Schedules().size());
        answers.SetAnswer(IDYES);
        // The row is looked up and selected again, as the first attempt may have changed the
        // selection or refilled the list.
        ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, vyxtest::FindListItem(hList, L"Nightly")));
        vyxtest::Click(PageWindow(w), IDC_SWIZ_OPENER_DELETE);
        EXPECT_FALSE(vyxtest::Exists(script));
        EXPECT_TRUE(Schedules().empty()) << "the opener's delete removes the schedule";
        // Four rows less the deleted one: the list follows the delete without being reopened.
        EXPECT_EQ(3, ListView_GetItemCount(hList));
    });
}

TEST_F(BackupPathTest, AnEmptyOpenerDisablesNext)
{
    // No job is made in this test, so the opener finds the wizard's folder empty.
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
        EXPECT_EQ(0, ListView_GetItemCount(PageItem(w, IDC_SWIZ_OPENER_LIST)));
        // Next belongs to the wizard's frame and not to the page, so it is fetched from the wizard
        // window, unlike the list above.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_NEXT)));
    });
}

TEST_F(BackupPathTest, TheDestinationPageRefusesBadNamesAndAMissingDestination)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(TRUE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        NewLocalBackupToDestination(w);
        // The order of the checks shows here: no destination is chosen in any case, yet the bad
        // names get the message about the name. Only \"Fine\" passes that check and reaches the
        // one about the destination.
        const struct
        {
            const wchar_t* name;
            UINT nMessage;
        } cases[] = {{L"", IDS_DRWIZ_NO_NAME}, {L"a:b", IDS_DRWIZ_BAD_NAME}, {L"why?", IDS_DRWIZ_BAD_NAME}, {L"Fine", IDS_SWIZ_NO_DEST}};
        for (const auto& c : cases) {
            ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, c.name));
            // The answerer gathers the boxes of all cases, so each press is measured against the
            // count before it: exactly one more, and the last one is its own.
            const size_t nBefore = answers.Boxes().size();
            Press(w, IDC_SWIZ_NEXT);
            // A refusal keeps the wizard on the page, which is also what lets the next case type
            // into the same field.
            EXPECT_EQ(CSuperWiz::kDest, w.m_nPage) << vyxtest::U8(c.name);
            ASSERT_EQ(nBefore + 1, answers.Boxes().size()) << vyxtest::U8(c.name);
            EXPECT_EQ(Txt(c.nMessage), answers.Boxes().back().text) << vyxtest::U8(c.name);
        }
    });
}
