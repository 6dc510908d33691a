// The user's road through the Status view against the real engine service: a backup started from
// the application is followed live, paused, resumed and stopped; a cancelled stop lets it run to
// its end; the long-operation dialog erases a folder device's medium through its own client.
#include "StatusTestSupport.h"
#include "AppTestSupport.h"
#include "CMsgBox.h"
#include "COperationStatusDlg.h"
#include "StartJobNow.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include <memory>

using namespace statustest;

namespace {

// Each object of the followed jobs waits this long in the engine: 40 files take several seconds.
const DWORD kPaceMs = 150;
const int kFiles = 40;

class StatusRoadTest : public StatusTest
{
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        if (HasFatalFailure())
            return;
        RemoveBackupTraces();  // left by an earlier run that did not end
        AppState(theApp).Accepting() = TRUE;  // the engine's notifications reach the view through the dispatcher
        Engine()->JbrSetNotification(EngineNotificationCallback);
        MakeTree(m_dir.Path() + L"\\tree", kFiles, 64 * 1024);
        PaceJobs(kPaceMs);
    }
    void TearDown() override
    {
        if (Engine() != NULL) {
            Engine()->JbrSetNotification(NULL);
            // A job a failed test left running ends first; then its log and medium go.
            StopJob();
            RemoveBackupTraces();
        }
        AppState(theApp).Accepting() = FALSE;
        StatusTest::TearDown();
    }

    // Starts the backup from the application and waits until the view follows it.
    void Start()
    {
        m_script = SaveBackupScript(m_dir.Path() + L"\\tree");
        ASSERT_FALSE(m_script.empty());
        m_nLogBefore = NewestLog().logId;
        vyxtest::MessageBoxAnswerer answers(IDOK);
        ASSERT_EQ(0u, StartJobNow(m_script.c_str(), TRUE));
        EXPECT_TRUE(answers.Boxes().empty());
        ASSERT_EQ(m_pStatus, m_pFrame->GetCurrentView());
        // The engine's job-start notification refreshes the view, which then polls on its timer
        // (until then it shows the counts the last job ended with).
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return m_pStatus->IsPolling() && Processed() >= 2; }, vyxtest::budget::kJobMs,
                                       "the view following the job, files processed"));
    }

    long Processed() const { return _wtol(Text(IDC_STATUS_FILES_PROCESSED).c_str()); }

    vyxtest::TempDir m_dir;
    std::wstring m_script;
    long m_nLogBefore = 0;
};

TEST_F(StatusRoadTest, AJobStartedFromTheApplicationIsFollowedLivePausedResumedAndStopped)
{
    CancelWatcher watcher;
    ASSERT_NO_FATAL_FAILURE(Start());
    std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
    ASSERT_EQ(0u, Engine()->JbrJobGetInfo(info.get()));
    EXPECT_EQ(0, info->schId) << "the job carries no schedule";

    // Live: counts, sizes, the current file, the device, times, rate and bar move.
    EXPECT_EQ(std::to_wstring(kFiles), Text(IDC_STATUS_FILES_SELECTED));
    EXPECT_FALSE(Text(IDC_STATUS_BYTES_SELECTED).empty());
    EXPECT_FALSE(Text(IDC_STATUS_DEVICE).empty());
    const long first = Processed();
    const std::wstring firstFile = Text(IDC_STATUS_FILE);
    const int firstBar = Position(IDC_STATUS_PROGRESS);
    EXPECT_NE(std::wstring::npos, firstFile.find(L"file")) << vyxtest::U8(firstFile);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Processed() >= first + 5; }, vyxtest::budget::kJobMs, "more files processed"));
    EXPECT_NE(firstFile, Text(IDC_STATUS_FILE));
    EXPECT_GT(Position(IDC_STATUS_PROGRESS), firstBar) << "the bar rises";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Text(IDC_STATUS_ELAPSED) != L"" && Text(IDC_STATUS_ELAPSED) != L"0:00:00"; },
                                   vyxtest::budget::kJobMs, "an elapsed time"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !Text(IDC_STATUS_RATE).empty(); }, vyxtest::budget::kJobMs, "a rate"));
    EXPECT_FALSE(Text(IDC_STATUS_LINE).empty()) << "the engine's status lines";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Text(IDC_STATUS_SUB_LABEL) == L"Backing up" && Visible(IDC_STATUS_SUB_LABEL); },
                                   vyxtest::budget::kEngineEventMs, "the sub-operation's label"));
    EXPECT_TRUE(Enabled(IDC_STATUS_STOP));
    EXPECT_TRUE(Enabled(IDC_STATUS_PAUSE));
    EXPECT_FALSE(Enabled(IDC_STATUS_RESUME));
    Shot(m_pFrame->GetSafeHwnd(), L"running");

    // Pause: the counts stand still.
    vyxtest::Click(m_pStatus->GetSafeHwnd(), IDC_STATUS_PAUSE);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Enabled(IDC_STATUS_RESUME) && !Enabled(IDC_STATUS_PAUSE); }, vyxtest::budget::kWindowMs,
                                   "Resume offered"));
    const long paused = Processed();
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return Processed() > paused + 1; }, 2 * vyxtest::budget::kQuietMs, "counts moving while paused"));
    Shot(m_pFrame->GetSafeHwnd(), L"paused");

    // Resume: they move again.
    vyxtest::Click(m_pStatus->GetSafeHwnd(), IDC_STATUS_RESUME);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Enabled(IDC_STATUS_PAUSE) && !Enabled(IDC_STATUS_RESUME); }, vyxtest::budget::kWindowMs,
                                   "Pause offered again"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Processed() >= paused + 3; }, vyxtest::budget::kJobMs, "counts moving again"));

    // Stop after the object in hand, confirmed: the job ends as stopped and the view goes idle.
    {
        vyxtest::MessageBoxAnswerer answers(IDYES);
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            Shot(pDlg->GetSafeHwnd(), L"stop");
            vyxtest::Click(pDlg->GetSafeHwnd(), IDC_STOP_AFTER_OBJECT);
        });
        vyxtest::Click(m_pStatus->GetSafeHwnd(), IDC_STATUS_STOP);
        EXPECT_EQ(1, driver.Calls());
        EXPECT_EQ(1u, answers.Boxes().size());
    }
    EXPECT_EQ(1, watcher.Count()) << "the cancel broadcast, once";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the end of the job"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !m_pStatus->IsPolling(); }, vyxtest::budget::kWindowMs, "polling stopped"));
    for (int nId : {IDC_STATUS_STOP, IDC_STATUS_PAUSE, IDC_STATUS_RESUME})
        EXPECT_FALSE(Enabled(nId)) << nId;
    EXPECT_EQ(L"", Text(IDC_STATUS_FILE));
    EXPECT_LT(Processed(), kFiles) << "stopped before the end";
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_NE(m_nLogBefore, log.logId);
    EXPECT_NE(std::string::npos, LogText(log.logId).find("was stopped")) << LogText(log.logId);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !vyxtest::Exists(m_script); }, vyxtest::budget::kEngineEventMs, "the script removed"));
    Shot(m_pFrame->GetSafeHwnd(), L"idle");
}

TEST_F(StatusRoadTest, AStopThatIsCancelledLeavesTheJobRunningToItsEnd)
{
    CancelWatcher watcher;
    ASSERT_NO_FATAL_FAILURE(Start());
    {
        vyxtest::MessageBoxAnswerer answers(IDYES);
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL); });
        vyxtest::Click(m_pStatus->GetSafeHwnd(), IDC_STATUS_STOP);
        EXPECT_EQ(1, driver.Calls());
        EXPECT_TRUE(answers.Boxes().empty());
    }
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Enabled(IDC_STATUS_PAUSE); }, vyxtest::budget::kWindowMs, "the job running on"));
    const long after = Processed();
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Processed() > after; }, vyxtest::budget::kJobMs, "counts moving"));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the end of the job"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !m_pStatus->IsPolling(); }, vyxtest::budget::kWindowMs, "polling stopped"));
    // The view shows what its last poll of the running job saw (the engine reports no counts once
    // the job is over); the job log has every file.
    EXPECT_GE(Processed(), after);
    EXPECT_EQ(0, watcher.Count()) << "nothing stopped, nothing broadcast";
    const JBR_LOG_INFO log = NewestLog();
    const std::string text = LogText(log.logId);
    EXPECT_NE(std::string::npos, text.find("completed successfully"));
    EXPECT_EQ(kFiles, log.files_finished) << "every file";
    // The job names no account: the service took the account of the application that started it.
    EXPECT_NE(std::string::npos, text.find(", the account that started it")) << text;
}

// ---------------------------------------------------------------------------------------------

DWORD EraseMedium(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice)
{
    SdsId id = pDevice->deviceId;
    return pDlg->GetControl() != NULL ? pDlg->GetControl()->JbrSdsEraseMedia(pDevice->hSDD, &id, EraseQuick) : ERROR_NOT_READY;
}

class OperationRoadTest : public StatusTest
{
};

TEST_F(OperationRoadTest, TheDialogErasesAFolderDevicesMediumThroughItsOwnServiceClient)
{
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path());
    ASSERT_EQ(folder.Path(), std::wstring(device.name));

    // Modal and successful: closes by itself with the result.
    COperationStatusDlg* pDlg = new COperationStatusDlg(m_pFrame);
    pDlg->SetOperation(EraseMedium);
    pDlg->SetArgument(device);
    pDlg->SetMessage(L"Erasing the medium of the device.");
    vyxtest::ModalDriver driver([&](CWnd*) {});
    EXPECT_EQ(0u, pDlg->Run(FALSE));
    EXPECT_FALSE(driver.TimedOut());

    // The device removed: a modeless run comes back with the engine's error.
    DeleteFolderDevice(folder.Path());
    pDlg = new COperationStatusDlg(m_pFrame);
    pDlg->SetOperation(EraseMedium);
    pDlg->SetArgument(device);
    pDlg->SetMessage(L"Erasing the medium of the device.");
    ASSERT_EQ(0u, pDlg->Run(TRUE));
    HWND hDlg = pDlg->GetSafeHwnd();
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !pDlg->IsWorking(); }, vyxtest::budget::kEngineEventMs, "the end of the operation"));
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, pDlg->GetResult());
    EXPECT_EQ(std::wstring(CMsgBox::ErrorCodeText(JBR_E_UNKNOWN_DEVICE).GetString()), vyxtest::GetText(hDlg, IDC_OPERATION_TEXT));
    vyxtest::Click(hDlg, IDC_OPERATION_CLOSE);
    EXPECT_FALSE(::IsWindow(hDlg));
}

} // namespace
