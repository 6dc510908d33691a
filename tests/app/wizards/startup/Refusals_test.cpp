// What the wizard refuses or keeps, with the engine in the test process: the online destination
// without an online device in the engine's list, the important-files choice without its
// predefined filter (nothing saved), an opened schedule of another frequency kept as it was, the
// schedule's name cut to what the record holds, run-as accounts that are too long or that the
// engine's logon refuses, and a renamed job whose schedule cannot be changed (the old script
// stays; while a job runs the box says so).
#include "StartupTestSupport.h"
#include "AppUtils.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include "OptionsIds.h"
#include "schedule/SchedulePages.h"
#include <memory>

using namespace startuptest;

namespace {

class RefusalsTest : public BackupJobTest {};

// The logons the engine asked for; "right" is the one password taken.
std::vector<std::wstring> g_logons;

BOOL WINAPI RecordedLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
{
    g_logons.push_back(std::wstring(domain ? domain : L"") + L"\\" + (user ? user : L"") + L"|" + (password ? password : L""));
    if (password != NULL && wcscmp(password, L"right") == 0) {
        *token = ::CreateEventW(NULL, FALSE, FALSE, NULL);
        return TRUE;
    }
    ::SetLastError(ERROR_LOGON_FAILURE);
    return FALSE;
}

} // namespace

// The online path reached with an online device that is gone by the destination's Next: the
// engine's list of type 10 is empty, so 5846 and the page stays (nothing to write the job to).
TEST_F(RefusalsTest, TheOnlineDestinationWithoutAnOnlineDeviceInTheListStays)
{
    const std::wstring name = AddOnlineDevice();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
        ActivateTile(w, IDC_SWIZ_KIND_TILES, 1);
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage) << "the online device exists";
        ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
        ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
        backuptest::DeleteDevice(Engine(), name);
        Press(w, IDC_SWIZ_NEXT);
        EXPECT_EQ(CSuperWiz::kDest, w.m_nPage);
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(Txt(IDS_SWIZ_NO_ONLINE_DEVICE), answers.Boxes()[0].text);
        EXPECT_NE(std::wstring(L"vlwb://"), std::wstring(w.m_selection.Script().DeviceClassId)) << "no device written";
    });
}

// The important-files tile takes the product's predefined filter; without it installed Finish
// says 5655 and saves, schedules and starts nothing.
TEST_F(RefusalsTest, TheImportantFilesChoiceTakesTheFilterAndWithoutItFinishSavesNothing)
{
    const std::wstring filter = std::wstring(GetPathMap(SVC_FOLDER_FILTERS).GetString()) + L"\\ImportantFiles.flt";
    ASSERT_TRUE(vyxtest::Exists(filter)) << "the application laid the product's filter down";
    for (const bool bInstalled : {true, false}) {
        SCOPED_TRACE(bInstalled ? "installed" : "missing");
        if (!bInstalled) {
            ASSERT_TRUE(::DeleteFileW(filter.c_str()));
        }
        const std::wstring name = bInstalled ? L"Important" : L"Unfiltered";
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(FALSE);
        RunWizard(
            wizard,
            [&](CSuperWiz& w) {
                ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
                ActivateTile(w, IDC_SWIZ_KIND_TILES, 0);
                ActivateTile(w, IDC_SWIZ_FSEL_TILES, 0);
                ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
                ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, name));
                vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
                Press(w, IDC_SWIZ_NEXT);
                Press(w, IDC_SWIZ_NEXT);
                ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
                Press(w, IDC_SWIZ_FINISH);
            },
            [&](CWnd* pWnd) { ChooseDevice(pWnd); });
        if (bInstalled) {
            for (const auto& box : answers.Boxes())
                ADD_FAILURE() << "message: " << vyxtest::U8(box.text);
            CJobScript job;
            ASSERT_EQ(0u, job.LoadScript(ScriptOf(name).c_str()));
            EXPECT_EQ(1, job.GetFilterCount()) << "the predefined filter";
            EXPECT_TRUE(backuptest::SelectionList(job).empty()) << "no explicit paths";
            EXPECT_EQ(1u, Schedules().size());
        } else {
            ASSERT_EQ(1u, answers.Boxes().size());
            EXPECT_EQ(Txt(IDS_SWIZ_NO_FILTER), answers.Boxes()[0].text);
            EXPECT_FALSE(vyxtest::Exists(ScriptOf(name))) << "nothing saved";
            EXPECT_EQ(1u, Schedules().size()) << "no schedule added";
            EXPECT_TRUE(backuptest::EngineIdle(Engine()));
        }
    }
    theApp.InstallPredefinedFilters();
}

// A schedule the Schedule view gave another frequency (hourly) stays as it is when the job is
// opened and finished without choosing a frequency; the combo then shows none of its three.
TEST_F(RefusalsTest, AnOpenedScheduleOfAnotherFrequencyKeepsItsOwn)
{
    const std::wstring script = MakeJob(L"Nightly");
    ASSERT_EQ(1u, Schedules().size());
    JBR_SCHEDULE hourly = Schedules()[0];
    hourly.schMode = kScheduleHourly;
    hourly.intervalHours = 3;
    ASSERT_EQ(0u, Engine()->JbrModifySchedule(&hourly));
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        OpenToDestination(w, L"Nightly");
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
        EXPECT_EQ(BST_CHECKED, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_USE), BM_GETCHECK, 0, 0));
        EXPECT_EQ(CB_ERR, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY), CB_GETCURSEL, 0, 0)) << "none of daily, weekly, monthly";
        EXPECT_GE(w.m_schedule.Frequency(), 0);
        EXPECT_LE(w.m_schedule.Frequency(), 3) << "the index stays in the combo's range";
        Shot(w.GetSafeHwnd(), L"kept");
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
        EXPECT_EQ(Txt(IDS_WELCOME_DEFS_MISSING), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5))) << "another frequency";
        Press(w, IDC_SWIZ_FINISH);
    });
    EXPECT_TRUE(answers.Boxes().empty());
    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    EXPECT_EQ(hourly.id, schedules[0].id);
    EXPECT_EQ(kScheduleHourly, schedules[0].schMode) << "still hourly";
    EXPECT_EQ(3, schedules[0].intervalHours);
}

// The record holds 99 characters of name: longer names are cut, never inside a surrogate pair.
TEST_F(RefusalsTest, TheSchedulesNameIsCutToTheRecordOnACharacterBoundary)
{
    const std::wstring pair = L"\xD83D\xDE00";  // one character beyond the basic plane
    const struct
    {
        std::wstring name;
        std::wstring cut;
    } cases[] = {{L"Nightly", L"Nightly"},
                 {std::wstring(99, L'n'), std::wstring(99, L'n')},
                 {std::wstring(120, L'n'), std::wstring(99, L'n')},
                 {std::wstring(98, L'n') + pair + L"x", std::wstring(98, L'n')},
                 {std::wstring(97, L'n') + pair + L"x", std::wstring(97, L'n') + pair}};
    for (const auto& c : cases)
        EXPECT_EQ(c.cut, std::wstring(CSWizCommonSched::FitRecordText(c.name.c_str()).GetString())) << c.name.size();
    // Through the wizard: the job keeps its whole name, the schedule the first 99 characters.
    const std::wstring name(120, L'L');
    const std::wstring script = MakeJob(name);
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    EXPECT_EQ(name, std::wstring(job.SessionName));
    ASSERT_EQ(1u, Schedules().size());
    EXPECT_EQ(std::wstring(99, L'L'), std::wstring(Schedules()[0].schName));
}

// A given account: longer than the record's 99 characters it is refused (5870), one the engine's
// logon refuses gives 3741 (nothing of the job's run-as settings changes), the right one is
// taken as domain, a backslash and user.
TEST_F(RefusalsTest, RunAsAccountsTooLongOrRefusedByTheLogonStay)
{
    g_logons.clear();
    const SvcLogonUserFunction previous = ExtSetLogonUserFunction(RecordedLogon);
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(
        wizard,
        [&](CSuperWiz& w) {
            NewJobToSchedule(w, L"AsAccount");
            ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_SCHED_RUNAS, 1));
            EXPECT_TRUE(Visible(PageItem(w, IDC_SWIZ_SCHED_USER)));
            const struct
            {
                std::wstring domain, user, password;
                UINT nMessage;  // 0: taken
            } cases[] = {{std::wstring(50, L'D'), std::wstring(49, L'u'), L"right", IDS_SCHEDULE_RUNAS_TOO_LONG},
                         {L"CORP", L"backup", L"wrong", IDS_RUNAS_REJECTED},
                         {L"CORP", L"backup", L"right", 0}};
            for (const auto& c : cases) {
                SCOPED_TRACE(vyxtest::U8(c.password + L" " + c.user));
                ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_SCHED_DOMAIN, c.domain));
                ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_SCHED_USER, c.user));
                ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_SCHED_PASSWORD, c.password));
                if (c.nMessage == 0)
                    Shot(w.GetSafeHwnd(), L"account");
                const size_t nBefore = answers.Boxes().size();
                Press(w, IDC_SWIZ_NEXT);
                if (c.nMessage != 0) {
                    EXPECT_EQ(CSuperWiz::kSchedule, w.m_nPage);
                    ASSERT_EQ(nBefore + 1, answers.Boxes().size());
                    EXPECT_EQ(Txt(c.nMessage), answers.Boxes().back().text);
                    EXPECT_TRUE(w.m_selection.Script().RunAsUser.IsEmpty() || w.m_selection.Script().RunAsUser != c.user.c_str())
                        << "the job's account is unchanged";
                } else {
                    EXPECT_EQ(CSuperWiz::kSummary, w.m_nPage);
                }
            }
            Press(w, IDC_SWIZ_FINISH);
        },
        [&](CWnd* pWnd) { ChooseDevice(pWnd); });
    ExtSetLogonUserFunction(previous);
    EXPECT_EQ((std::vector<std::wstring>{L"CORP\\backup|wrong", L"CORP\\backup|right"}), g_logons) << "the too long account never reached the logon";
    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    EXPECT_EQ(L"CORP\\backup", std::wstring(schedules[0].runAs));
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(ScriptOf(L"AsAccount").c_str()));
    EXPECT_EQ(0, job.RunAsLoggedIn);
    EXPECT_EQ(L"CORP", std::wstring(job.RunAsDomain));
    EXPECT_EQ(L"backup", std::wstring(job.RunAsUser));
}

// A renamed job whose schedule can no longer be changed (removed behind the wizard's back): the
// error box, the wizard stays, and the old script is still there with the schedule's job. The box
// gives the engine's code, or, while a job runs, says that a job is running (4526).
TEST_F(RefusalsTest, ARenamedJobKeepsItsOldScriptWhenTheScheduleCannotBeChanged)
{
    const struct
    {
        const char* pszWhat;
        const wchar_t* pszName;
        const wchar_t* pszNewName;
        bool bJobRuns;
    } cases[] = {{"no job running", L"Nightly", L"Weekly", false}, {"while a job runs", L"Daily", L"Monthly", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::wstring old = MakeJob(c.pszName);
        long nId = 0;
        for (const JBR_SCHEDULE& s : Schedules())
            if (_wcsicmp(s.scriptPath, old.c_str()) == 0)
                nId = s.id;
        ASSERT_NE(0, nId) << "the job's schedule";
        if (c.bJobRuns) {
            // A backup that runs through the whole walk: every object waits.
            for (int i = 0; i < 20; i++)
                DocumentsFile(L"slow" + std::to_wstring(i) + L".txt", "a document the paced backup takes slowly");
            PaceJobs(500);
            MakeJob(L"Busy", false, true);
            ASSERT_TRUE(vyxtest::WaitUntil([&] { return theApp.IsJobRunning() != FALSE; }, vyxtest::budget::kJobMs, "the paced job running"));
        }
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(FALSE);
        RunWizard(wizard, [&](CSuperWiz& w) {
            OpenToDestination(w, c.pszName);
            ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, c.pszNewName));
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_TRUE(w.m_schedule.m_bExistingSchedule);
            ASSERT_EQ(0u, Engine()->JbrDeleteSchedule(nId));
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(c.bJobRuns, theApp.IsJobRunning() != FALSE);
            Press(w, IDC_SWIZ_FINISH);
            EXPECT_EQ(CSuperWiz::kSummary, w.m_nPage) << "the wizard stays on the summary";
            ASSERT_EQ(1u, answers.Boxes().size());
            EXPECT_EQ(std::wstring(Language().Text(IDS_CAPTION_ERROR).GetString()), answers.Boxes()[0].caption);
            const std::wstring text = answers.Boxes()[0].text;
            if (c.bJobRuns) {
                EXPECT_EQ(Txt(IDS_SCHEDULE_JOB_RUNNING), text);
            } else {
                EXPECT_EQ(0u, text.find(L"Error ")) << "the engine's code: " << vyxtest::U8(text);
            }
        });
        EXPECT_TRUE(vyxtest::Exists(old)) << "the old script stays while its schedule did not move";
    }
}
