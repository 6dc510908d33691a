// The welcome view in the real main frame with the real engine service: the logs and schedules
// made through the service in its task panel, the clicks on them and on the options, and a job
// chosen on the run-now tile that the Status view follows to its end.
#include "StatusTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "StartJobNow.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include "schedule/CScheduleOptDlg.h"
#include "welcome/CWelcomeView.h"
#include "WelcomeTestSupport.h"

#include <afxdlgs.h>
#include <time.h>
#include <algorithm>
#include <memory>
#include <vector>

using namespace statustest;

namespace {

// Drives the welcome view inside a real main frame, with the file dialog, address opening and
// online check replaced by the routines below, which talk to the tests through two globals. SetUp
// installs those routines, attaches the test's engine to the application and adds the welcome and
// Status views; TearDown puts the former routines back. The tests feed the service with logs,
// schedules or a job script, act on the panel or a tile, and check captions, dialogs and the
// service's own records. The service's data outlives a test, so RemoveTraces runs at both ends of
// each one.
std::vector<std::wstring> g_opened;
// The path the next file dialog answers with. Empty stands for a user who cancels, which is the
// state SetUp leaves.
std::wstring g_chosen;

// Reports success without starting a program, so a click leaves only an entry in g_opened.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

// Answers the view's online check with a fixed no, so the outcome does not hang on the machine's
// network.
BOOL Offline()
{
    return FALSE;
}

// Puts the path into the buffer that CFileDialog::GetPathName reads after the dialog ends. With
// _TRUNCATE a path too long for nMaxFile is cut and still terminated, where plain wcsncpy_s would
// call the invalid parameter handler.
INT_PTR AnswerFileDialog(CFileDialog* pDialog)
{
    if (g_chosen.empty())
        return IDCANCEL;
    wcsncpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosen.c_str(), _TRUNCATE);
    return IDOK;
}

class WelcomeRoadTest : public StatusTest
{
protected:
    void SetUp() override
    {
        // The Status tests' world with the welcome view in place of their plain view.
        vyxtest::WindowTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before the fixture goes on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // An empty value removes TZ from the environment, and _tzset then takes the time zone from
        // Windows again. The captions compared below are formatted dates and times.
        _wputenv(L"TZ=");
        _tzset();
        g_opened.clear();
        g_chosen.clear();
        // The three setters hand back the routine that was in force; the old values are kept for
        // TearDown, because the hooks are shared by the whole process.
        m_oldOpen = SetOpenAddressRoutine(RecordOpen);
        m_oldOnline = CWelcomeView::SetOnlineCheck(Offline);
        m_oldHook = VyxSetFileDialogHook(AnswerFileDialog);
        ASSERT_NO_FATAL_FAILURE(apptest::PrepareApplication(theApp, L"VyxWelcomeRoadTests"));
        ASSERT_EQ(0u, AppState(theApp).Engine().Attach(Engine())) << "the test's engine is the application's";
        // Both flags are set by hand, so the tests start from the same application state whatever
        // is installed on the machine.
        AppState(theApp).ImagingInstalled() = FALSE;
        AppState(theApp).AntivirusInstalled() = FALSE;
        ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
        m_pView = new CWelcomeView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        m_pStatus = new CStatusView;
        ASSERT_TRUE(m_pFrame->AddView(m_pStatus));
        m_pFrame->ShowWindow(SW_SHOW);
        // Done after both views are added: the run-now test relies on the welcome view being the
        // current one when it starts.
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
        vyxtest::PumpPending();
        RemoveTraces();  // left by an earlier run that did not end
    }
    void TearDown() override
    {
        if (Engine() != NULL) {
            // Notifications are switched off before the job is stopped and the traces removed, so
            // that this cleaning up sends none to views about to go away.
            Engine()->JbrSetNotification(NULL);
            StopJob();
            RemoveTraces();
        }
        AppState(theApp).Accepting() = FALSE;
        VyxSetFileDialogHook(m_oldHook);
        SetOpenAddressRoutine(m_oldOpen);
        CWelcomeView::SetOnlineCheck(m_oldOnline);
        StatusTest::TearDown();
    }

    // What the tests add to the service's data, which the whole run shares: logs in a year of
    // their own (far ahead, so they are the newest), schedules of their scripts.
    void RemoveTraces()
    {
        JBR_LOG_INFO info = {};
        long cursor = 0;
        // The ids are gathered first and deleted afterwards, so the cursor never walks a list that
        // is changing under it.
        std::vector<long> logs;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId >= kLogBase)
                logs.push_back(info.logId);
        for (long id : logs)
            Engine()->JbrDeleteLog(id);
        // Schedules() returns a copy, so deleting inside the loop does not shift the indexes being
        // read. The match is on the name part that SaveScript puts into each path; it therefore
        // also finds schedules of an earlier run, when m_scripts is empty.
        for (const JBR_SCHEDULE& s : Schedules())
            if (wcsstr(s.scriptPath, L"welcome-road") != NULL)
                Engine()->JbrDeleteSchedule(s.id);
        for (const std::wstring& script : m_scripts)
            ::DeleteFileW(script.c_str());
        m_scripts.clear();
        RemoveBackupTraces();
    }

    // Reads indexes from 0 until the engine returns an error code, which ends the list. Records
    // with id 0 are passed over and do not end it.
    std::vector<JBR_SCHEDULE> Schedules()
    {
        std::vector<JBR_SCHEDULE> out;
        std::unique_ptr<JBR_SCHEDULE> s(new JBR_SCHEDULE());
        for (int i = 0; Engine()->JbrGetScheduleByIndex(i, s.get()) == 0; ++i)
            if (s->id != 0)
                out.push_back(*s);
        return out;
    }

    void AddLog(long id, long errors, long warnings) { welcometest::AddLog(Engine(), id, errors, warnings); }

    // The path is noted before the file is written, so RemoveTraces deletes it even when the test
    // stops halfway. The fixed name prefix is what RemoveTraces looks for in schedules.
    std::wstring SaveScript(const std::wstring& name, int wizardMode)
    {
        const std::wstring path = std::wstring(GetPathMap(SVC_FOLDER_SCRIPTS)) + L"\\welcome-road-" + name + L".scr";
        m_scripts.push_back(path);
        return welcometest::SaveScript(path, wizardMode);
    }

    long AddSchedule(const std::wstring& script, LONGLONG start) { return welcometest::AddSchedule(Engine(), script, start); }

    std::vector<CXTPTaskPanelGroupItem*> Items(UINT group) { return welcometest::Items(m_pView, group); }

    // Clicks a panel item as the mouse does (its group expanded first).
    void ClickItem(CXTPTaskPanelGroupItem* item)
    {
        ASSERT_NE(nullptr, item);
        // An item in a collapsed group has no place to click. The panel is laid out again and
        // pending messages are handled before the rectangle is read, or the point could belong to
        // the old layout.
        item->GetItemGroup()->SetExpanded(TRUE);
        m_pView->Panel().Reposition();
        vyxtest::PumpPending();
        const CPoint pt = item->GetItemRect().CenterPoint();
        // SendMessage returns only when the click has been handled. A modal dialog opened by it
        // runs inside this call, so whatever answers the dialog must be in place before ClickItem.
        m_pView->Panel().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        m_pView->Panel().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        vyxtest::PumpPending();
    }

    std::wstring Txt(UINT id) { return std::wstring(Language().Text(id)); }

    // Log ids are times in seconds, as the caption check against FormatDateTime(id) shows. The
    // value still fits a 32-bit long with the few thousand seconds added to it.
    static const long kLogBase = 2000000000;  // 2033
    CWelcomeView* m_pView = NULL;
    std::vector<std::wstring> m_scripts;
    VYX_OPEN_ADDRESS m_oldOpen = NULL;
    CWelcomeView::OnlineCheck m_oldOnline = NULL;
    VYX_FILEDIALOG_HOOK m_oldHook = NULL;
};

TEST_F(WelcomeRoadTest, TheServicesNewestLogsAndEarliestSchedulesAreListedAndOpen)
{
    // The checks below count the listed schedules exactly, so a foreign one would spoil them.
    ASSERT_TRUE(Schedules().empty()) << "the service holds schedules of another test";
    welcometest::RefreshAndWait(m_pView);
    const std::vector<CXTPTaskPanelGroupItem*> none = Items(IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(1u, none.size());
    EXPECT_EQ(Txt(IDS_WELCOME_NONE), std::wstring(none[0]->GetCaption())) << "no schedules: the placeholder";
    EXPECT_FALSE(none[0]->IsLink());

    // Five logs, the newest with errors, the next with warnings.
    for (int i = 0; i < 5; ++i)
        AddLog(kLogBase + i * 600, i == 4 ? 3 : 0, i == 3 ? 2 : 0);
    const std::wstring wizardJob = SaveScript(L"wizard", 1);
    const std::wstring plainJob = SaveScript(L"plain", 0);
    const LONGLONG now = time(NULL);
    const LONGLONG day = 86400;
    const long wizardId = AddSchedule(wizardJob, now + 2 * day);
    const long plainId = AddSchedule(plainJob, now + 3 * day);
    // Added out of order on purpose of the check: the days are 2, 3, 6, 5, 4, and the panel must
    // show 2, 3, 4, 5 and drop the sixth day.
    AddSchedule(plainJob, now + 6 * day);
    AddSchedule(plainJob, now + 5 * day);
    AddSchedule(plainJob, now + 4 * day);
    welcometest::RefreshAndWait(m_pView);

    const std::vector<CXTPTaskPanelGroupItem*> logs = Items(IDS_WELCOME_LOGS);
    ASSERT_EQ(4u, logs.size());
    for (int i = 0; i < 4; ++i) {
        // Five logs for four places: i = 0 expects base + 2400 and i = 3 expects base + 600, so
        // the oldest, the base itself, is not listed.
        const long id = kLogBase + (4 - i) * 600;
        EXPECT_EQ(static_cast<DWORD_PTR>(id), logs[i]->GetItemData()) << "newest first";
        EXPECT_EQ(std::wstring(FormatDateTime(id)), std::wstring(logs[i]->GetCaption()));
        EXPECT_TRUE(logs[i]->IsLink());
    }
    EXPECT_NE(logs[0]->GetIconIndex(), logs[1]->GetIconIndex()) << "errors and warnings look alike";
    EXPECT_NE(logs[1]->GetIconIndex(), logs[2]->GetIconIndex()) << "a warning looks like success";
    EXPECT_EQ(logs[2]->GetIconIndex(), logs[3]->GetIconIndex());
    EXPECT_GE(logs[0]->GetIconIndex(), 0);
    const std::vector<CXTPTaskPanelGroupItem*> schedules = Items(IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(4u, schedules.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::wstring(FormatDateTime64(now + (2 + i) * day)), std::wstring(schedules[i]->GetCaption())) << "earliest first";
    EXPECT_EQ(static_cast<DWORD_PTR>(wizardId), schedules[0]->GetItemData());
    EXPECT_EQ(static_cast<DWORD_PTR>(plainId), schedules[1]->GetItemData());
    Shot(m_pFrame->m_hWnd);

    // The newest log opens its file through the application's open routine.
    std::vector<wchar_t> name(4096, L'\0');
    ASSERT_EQ(0u, Engine()->JbrGetLogName(kLogBase + 4 * 600, name.data()));
    // Gives the log a file at the name the engine reports, since AddLog is not relied on to write
    // one.
    ASSERT_TRUE(vyxtest::WriteBytes(name.data(), "welcome road log"));
    ClickItem(logs[0]);
    EXPECT_EQ(std::vector<std::wstring>{std::wstring(name.data())}, g_opened);
    ::DeleteFileW(name.data());
    g_opened.clear();
    ASSERT_EQ(0u, Engine()->JbrGetLogName(kLogBase + 3 * 600, name.data()));
    ::DeleteFileW(name.data());
    // The file was deleted just above, so the item is still listed while its file is gone.
    ClickItem(Items(IDS_WELCOME_LOGS)[1]);
    EXPECT_TRUE(g_opened.empty()) << "a log without its file opens nothing";

    // A wizard's job is not edited here; another job's schedule opens in its dialog.
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        ClickItem(Items(IDS_WELCOME_SCHEDULES)[0]);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_SCHEDULE_WIZARD_EDIT), boxes.Boxes()[0].text);
    }
    std::vector<std::string> dialogs;
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            // Each dialog that appears adds an entry, so a second one, or one of another class,
            // makes the comparison after the block fail.
            dialogs.push_back(dynamic_cast<CScheduleOptDlg*>(pDlg) ? "schedule dialog" : "another dialog");
            Shot(pDlg->m_hWnd, L"schedule");
            // Cancelling lets the modal loop end, and with it the ClickItem call that is waiting
            // inside it.
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
        ClickItem(Items(IDS_WELCOME_SCHEDULES)[1]);
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(std::vector<std::string>{"schedule dialog"}, dialogs);
}

TEST_F(WelcomeRoadTest, TheOptionsItemOpensTheGlobalSheet)
{
    std::vector<std::wstring> captions;
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            captions.push_back(vyxtest::GetText(pDlg->m_hWnd));
            // CPropertySheet derives from CWnd and not from CDialog, so each kind needs its own
            // cast and its own way to close. The second branch keeps an unexpected dialog from
            // holding up the click.
            if (CPropertySheet* sheet = dynamic_cast<CPropertySheet*>(pDlg)) {
                Shot(pDlg->m_hWnd, L"options");
                sheet->PressButton(PSBTN_CANCEL);
            } else if (CDialog* dialog = dynamic_cast<CDialog*>(pDlg)) {
                dialog->EndDialog(IDCANCEL);
            }
        });
        ClickItem(Items(IDS_WELCOME_OPTIONS)[0]);
        EXPECT_FALSE(driver.TimedOut());
    }
    ASSERT_EQ(1u, captions.size()) << "one sheet";
}

TEST_F(WelcomeRoadTest, ARunNowJobChosenOnItsTileIsFollowedByTheStatusView)
{
    AppState(theApp).Accepting() = TRUE;  // the engine's notifications reach the views through the dispatcher
    Engine()->JbrSetNotification(EngineNotificationCallback);
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 20, 16 * 1024);
    PaceJobs(100);
    // Cancelled: nothing starts.
    m_pView->Advance().RunTile(20);
    EXPECT_EQ(m_pView, m_pFrame->GetCurrentView());
    EXPECT_TRUE(JobIdle());
    g_chosen = SaveBackupScript(dir.Path() + L"\\tree");
    ASSERT_FALSE(g_chosen.empty());
    // Taken before the start, so that the log found at the end can be told from one that was
    // already there.
    const long before = NewestLog().logId;
    {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        m_pView->Advance().RunTile(20);
        EXPECT_TRUE(answers.Boxes().empty());
    }
    ASSERT_EQ(m_pStatus, m_pFrame->GetCurrentView()) << "the Status view in front";
    // Two processed files show the counter moving with the job, not merely reset; a text without a
    // number counts as 0.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return _wtol(Text(IDC_STATUS_FILES_PROCESSED).c_str()) >= 2; }, vyxtest::budget::kJobMs,
                                   "the Status view following the job"));
    EXPECT_EQ(L"20", Text(IDC_STATUS_FILES_SELECTED));
    Shot(m_pFrame->m_hWnd, L"status");
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the end of the job"));
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_GT(log.logId, before);
    // The engine's own log confirms what the view showed: 20 files made, 20 selected, 20 finished.
    EXPECT_EQ(20, log.files_finished);
    EXPECT_TRUE(vyxtest::Exists(g_chosen)) << "a job run from its tile stays";
    ::DeleteFileW(g_chosen.c_str());
}

} // namespace
