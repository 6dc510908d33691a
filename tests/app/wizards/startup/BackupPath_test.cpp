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

class BackupPathTest : public StartupTest
{
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (HasFatalFailure())
            return;
        m_tree.reset(new backuptest::TestTree);
        m_tree->Folder(L"Dev");
        m_devices.reset(new JBR_DEVICES());
        const int nDevice = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + (*m_tree / L"Dev") + L"\n", m_devices.get());
        ASSERT_GE(nDevice, 0);
        m_device = m_devices->device[nDevice];
        DocumentsFile(L"letter.txt", "a letter to back up");
    }
    void TearDown() override
    {
        if (Engine() != NULL)
            backuptest::DeleteDevice(Engine(), m_device.name);
        m_tree.reset();
        StartupTest::TearDown();
    }

    // The chooser's root of the test's folder device chosen, and OK.
    void ChooseDevice(CWnd* pWnd)
    {
        CSelectDevice* pChooser = dynamic_cast<CSelectDevice*>(pWnd);
        ASSERT_NE(nullptr, pChooser) << "the device chooser";
        // The device's folder below its shell root, expanded on the way as the tree's buttons do.
        const std::wstring path = *m_tree / L"Dev";
        HTREEITEM hFound = NULL;
        CXTPTreeCtrl& tree = pChooser->Tree();
        for (HTREEITEM hRoot = tree.GetRootItem(); hRoot != NULL && hFound == NULL; hRoot = tree.GetNextSiblingItem(hRoot)) {
            DeviceTreeItem* pNode = pChooser->GetNode(hRoot);
            wchar_t rootPath[MAX_PATH] = L"";
            if (pNode == NULL || pNode->kind != 0 || pNode->deviceIndex < 0 || !::SHGetPathFromIDListW(pNode->pidlAbsolute, rootPath) ||
                _wcsicmp(pChooser->Devices().device[pNode->deviceIndex].name, m_device.name) != 0)
                continue;
            const std::wstring root(rootPath);
            if (_wcsnicmp(path.c_str(), root.c_str(), root.size()) != 0)
                continue;
            HTREEITEM h = hRoot;
            std::wstring rest = path.substr(root.size());
            while (!rest.empty() && h != NULL) {
                if (rest[0] == L'\\')
                    rest.erase(0, 1);
                const size_t slash = rest.find(L'\\');
                const std::wstring part = rest.substr(0, slash);
                rest = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
                pChooser->ExpandItem(h);
                h = tree.FindChild(h, part.c_str());
            }
            hFound = h;
        }
        ASSERT_NE(nullptr, hFound) << "the folder device in the chooser";
        pChooser->Tree().SelectItem(hFound);
        Shot(pWnd->GetSafeHwnd(), L"chooser");
        vyxtest::Click(pWnd->GetSafeHwnd(), IDOK);
    }

    // From the welcome page to the destination page of a new local backup of the documents.
    void NewLocalBackupToDestination(CSuperWiz& w)
    {
        ActivateTile(w, IDC_SWIZ_WELCOME_TILES, 0);
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
        ActivateTile(w, IDC_SWIZ_KIND_TILES, 0);
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
        ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
        ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
    }

    // A new local backup job of the documents made through the wizard and saved (scheduled,
    // not started); its script's path.
    std::wstring MakeJob(const std::wstring& name, bool bShots = false)
    {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(TRUE);
        RunWizard(
            wizard,
            [&](CSuperWiz& w) {
                NewLocalBackupToDestination(w);
                EXPECT_EQ(Txt(IDS_DEFAULT_SESSION_NAME), Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
                ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, name));
                vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
                EXPECT_EQ(*m_tree / L"Dev", Text(PageItem(w, IDC_SWIZ_DEST_PATH))) << "the device the chooser wrote";
                EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_DEST_CREDENTIALS))) << "a drive letter needs no credentials";
                if (bShots)
                    Shot(w.GetSafeHwnd(), L"destination");
                Press(w, IDC_SWIZ_NEXT);
                ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
                EXPECT_EQ(BST_CHECKED, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_USE), BM_GETCHECK, 0, 0));
                EXPECT_EQ(0, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY), CB_GETCURSEL, 0, 0)) << "daily";
                EXPECT_EQ(0, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_RUNAS), CB_GETCURSEL, 0, 0)) << "the logged-on user";
                if (bShots)
                    Shot(w.GetSafeHwnd(), L"schedule");
                Press(w, IDC_SWIZ_NEXT);
                ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
                EXPECT_EQ((std::vector<UINT>{IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH}), ShownButtons(w));
                EXPECT_EQ(Txt(IDS_SWIZ_BTN_FINISH_RUN), Text(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_FINISH_RUN)));
                EXPECT_EQ(L"xxx GB", Text(PageItem(w, IDC_SWIZ_SUM_VALUE1)));
                EXPECT_EQ(name, Text(PageItem(w, IDC_SWIZ_SUM_VALUE2)));
                EXPECT_EQ(*m_tree / L"Dev", Text(PageItem(w, IDC_SWIZ_SUM_VALUE3)));
                EXPECT_EQ(Txt(IDS_SCHEDULE_DAILY), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5)));
                if (bShots)
                    Shot(w.GetSafeHwnd(), L"summary");
                Press(w, IDC_SWIZ_FINISH);
            },
            [&](CWnd* pWnd) { ChooseDevice(pWnd); });
        for (const auto& box : answers.Boxes())
            ADD_FAILURE() << "message: " << vyxtest::U8(box.text);
        return ScriptOf(name);
    }

    // Opens the job of that row of the opener and goes on to the destination page.
    void OpenToDestination(CSuperWiz& w, const std::wstring& name)
    {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
        HWND hList = PageItem(w, IDC_SWIZ_OPENER_LIST);
        const int nRow = vyxtest::FindListItem(hList, name);
        ASSERT_GE(nRow, 0) << "the opener lists " << vyxtest::U8(name);
        ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, nRow));
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
        EXPECT_TRUE(static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(PageItem(w, IDC_SWIZ_FSEL_TILES)))->GetItemCheck(1))
            << "the documents tile of the opened job";
        ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
        ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
    }

    std::unique_ptr<backuptest::TestTree> m_tree;
    std::unique_ptr<JBR_DEVICES> m_devices;
    JBR_DEVICE m_device = {};
};

} // namespace

TEST_F(BackupPathTest, FinishWithoutRunSavesTheScriptAndAddsTheDailyScheduleOnly)
{
    long nLogBefore = 0;
    {
        JBR_LOG_INFO info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            nLogBefore = std::max(nLogBefore, info.logId);
    }
    const LONGLONG before = _time64(NULL);
    const std::wstring script = MakeJob(L"Nightly", true);
    const LONGLONG after = _time64(NULL);
    ASSERT_TRUE(vyxtest::Exists(script)) << vyxtest::U8(script);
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
    EXPECT_EQ((std::set<std::wstring>{L"+" + Documents()}), backuptest::SelectionList(job));

    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    const JBR_SCHEDULE& s = schedules[0];
    EXPECT_EQ(0, _wcsicmp(script.c_str(), s.scriptPath)) << vyxtest::U8(s.scriptPath);
    EXPECT_EQ(std::wstring(L"Nightly"), std::wstring(s.schName));
    EXPECT_EQ(4, s.schMode);
    for (int day = 0; day < 7; day++)
        EXPECT_EQ(1, s.dayOfWeekMask[day]) << "day " << day;
    // 25 hours ahead, to the minute the time picker holds.
    EXPECT_GE(s.startTime, before + 25 * 3600 - 60);
    EXPECT_LE(s.startTime, after + 25 * 3600);
    EXPECT_TRUE(backuptest::EngineIdle(Engine())) << "nothing started";
    JBR_LOG_INFO info = {};
    long cursor = 0, nNewest = 0;
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        nNewest = std::max(nNewest, info.logId);
    EXPECT_EQ(nLogBefore, nNewest) << "no job ran";
}

TEST_F(BackupPathTest, ANewNameKeepsOneScriptAndTheSchedulesId)
{
    const std::wstring old = MakeJob(L"Nightly");
    ASSERT_EQ(1u, Schedules().size());
    const long nId = Schedules()[0].id;
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        OpenToDestination(w, L"Nightly");
        EXPECT_EQ(L"Nightly", Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
        ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, L"Weekly"));
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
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
        vyxtest::Click(PageWindow(w), IDC_SWIZ_SCHED_USE);
        EXPECT_EQ(Txt(IDS_SWIZ_NOT_SCHEDULED), Text(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY)));
        EXPECT_FALSE(::IsWindowEnabled(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY)));
        Shot(w.GetSafeHwnd(), L"unscheduled");
        Press(w, IDC_SWIZ_NEXT);
        EXPECT_EQ(Txt(IDS_SWIZ_NO_SCHEDULE), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5)));
        Press(w, IDC_SWIZ_FINISH);
    });
    EXPECT_TRUE(Schedules().empty());
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    EXPECT_EQ(0, job.WizUseScheduler);
}

TEST_F(BackupPathTest, TheOpenerListsTheWizardsJobsAndDeletesOnYesOnly)
{
    const std::wstring script = MakeJob(L"Nightly");
    // Beside it: an online job, a copy job, a restore job (not listed) and a dotted name.
    const std::wstring folder = WizardFolder();
    vyxtest::WriteBytes(folder + L"\\Online.zrt", "[jobInfo]\r\nJobType=1\r\n[device]\r\nDeviceClassId=vlwb://\r\n");
    vyxtest::WriteBytes(folder + L"\\Mirror.zrt", "[jobInfo]\r\nJobType=5\r\n");
    vyxtest::WriteBytes(folder + L"\\Back.zrt", "[jobInfo]\r\nJobType=3\r\n");
    vyxtest::WriteBytes(folder + L"\\daily.backup.job", "[jobInfo]\r\nJobType=1\r\n");
    vyxtest::MessageBoxAnswerer answers(IDNO);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
        HWND hList = PageItem(w, IDC_SWIZ_OPENER_LIST);
        EXPECT_EQ(4, ListView_GetItemCount(hList)) << "the restore job is not listed";
        const struct
        {
            const wchar_t* name;
            UINT nKind;
        } rows[] = {{L"Nightly", IDS_SWIZ_JOB_LOCAL}, {L"Online", IDS_SWIZ_JOB_ONLINE}, {L"Mirror", IDS_SWIZ_JOB_COPY}, {L"daily", IDS_SWIZ_JOB_LOCAL}};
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
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(Txt(IDS_SWIZ_ASK_DELETE), answers.Boxes()[0].text);
        EXPECT_TRUE(vyxtest::Exists(script)) << "No keeps the job";
        EXPECT_EQ(1u, Schedules().size());
        answers.SetAnswer(IDYES);
        ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, vyxtest::FindListItem(hList, L"Nightly")));
        vyxtest::Click(PageWindow(w), IDC_SWIZ_OPENER_DELETE);
        EXPECT_FALSE(vyxtest::Exists(script));
        EXPECT_TRUE(Schedules().empty()) << "the opener's delete removes the schedule";
        EXPECT_EQ(3, ListView_GetItemCount(hList));
    });
}

TEST_F(BackupPathTest, AnEmptyOpenerDisablesNext)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
        EXPECT_EQ(0, ListView_GetItemCount(PageItem(w, IDC_SWIZ_OPENER_LIST)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_NEXT)));
    });
}

TEST_F(BackupPathTest, TheDestinationPageRefusesBadNamesAndAMissingDestination)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(TRUE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        NewLocalBackupToDestination(w);
        const struct
        {
            const wchar_t* name;
            UINT nMessage;
        } cases[] = {{L"", IDS_DRWIZ_NO_NAME}, {L"a:b", IDS_DRWIZ_BAD_NAME}, {L"why?", IDS_DRWIZ_BAD_NAME}, {L"Fine", IDS_SWIZ_NO_DEST}};
        for (const auto& c : cases) {
            ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, c.name));
            const size_t nBefore = answers.Boxes().size();
            Press(w, IDC_SWIZ_NEXT);
            EXPECT_EQ(CSuperWiz::kDest, w.m_nPage) << vyxtest::U8(c.name);
            ASSERT_EQ(nBefore + 1, answers.Boxes().size()) << vyxtest::U8(c.name);
            EXPECT_EQ(Txt(c.nMessage), answers.Boxes().back().text) << vyxtest::U8(c.name);
        }
    });
}
