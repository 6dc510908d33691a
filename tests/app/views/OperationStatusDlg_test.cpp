// The long-operation dialog: the operation on a worker thread with an engine client of its own,
// the moving bar, the report of success and failure, modal and modeless, and a close that waits.
#include "StatusTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "COperationStatusDlg.h"
#include "TestTempDir.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include <atomic>
#include <memory>
#include <thread>

using namespace statustest;

namespace {

// What the operation saw, and a gate the test opens to let it go on.
std::atomic<CControl*> g_pProcessControl(NULL);
// The results are atomic because the worker thread writes them and the test reads them from the UI
// thread.
std::atomic<bool> g_bOwnClient(false);
std::atomic<bool> g_bOtherThread(false);
std::atomic<DWORD> g_dwUiThread(0);
std::atomic<DWORD_PTR> g_extraWord(0);
// A plain handle is enough, since SetUp assigns it before a test can start a worker.
HANDLE g_hGate = NULL;

// Erases the folder device's medium through the worker's own engine client, once the gate opens.
DWORD EraseMedium(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice)
{
    // The wait has a limit, so a test that never opens the gate cannot hold the worker for ever.
    if (g_hGate != NULL)
        ::WaitForSingleObject(g_hGate, vyxtest::budget::kJobMs);
    CControl* pControl = pDlg->GetControl();
    // A client counts as the worker's own when it exists and is not the one SetUp took from
    // Engine().
    g_bOwnClient = pControl != NULL && pControl != g_pProcessControl.load();
    g_bOtherThread = ::GetCurrentThreadId() != g_dwUiThread.load();
    // Reads word 1 of set 0, where NewDialog puts 0x5EED.
    g_extraWord = pDlg->GetExtraArgument(0)[1];
    // Checked only after the observations are stored, so the test can still report on them when
    // there is no client.
    if (pControl == NULL)
        return ERROR_NOT_READY;
    SdsId id = pDevice->deviceId;
    return pControl->JbrSdsEraseMedia(pDevice->hSDD, &id, EraseQuick);
}

class OperationStatusDlgTest : public StatusTest
{
protected:
    void SetUp() override
    {
        StatusTest::SetUp();
        g_pProcessControl = Engine();
        // SetUp runs on the thread that later runs the dialogs, so EraseMedium can compare its own
        // thread with this one.
        g_dwUiThread = ::GetCurrentThreadId();
        g_bOwnClient = false;
        g_bOtherThread = false;
        // Manual-reset and initially closed: the worker is held until SetEvent, and after that the
        // gate stays open.
        g_hGate = ::CreateEventW(NULL, TRUE, FALSE, NULL);
    }
    // The order matters when a test stopped early. The gate is opened first so that a waiting
    // worker can go on, the workers are then given time to end, and only after that are the event
    // and the device they use removed.
    void TearDown() override
    {
        ::SetEvent(g_hGate);
        vyxtest::WaitUntil([] { return RunningWorkerOperations() == 0; }, vyxtest::budget::kJobMs, "no worker left");
        ::CloseHandle(g_hGate);
        g_hGate = NULL;
        // Empty when the test added no device or has already deleted it.
        if (!m_strDevice.empty())
            DeleteDevice();
        StatusTest::TearDown();
    }

    // The path is kept so that TearDown can delete the device even when an assertion ends the test
    // early.
    JBR_DEVICE AddFolderDevice()
    {
        m_strDevice = m_folder.Path();
        return StatusTest::AddFolderDevice(m_strDevice);
    }
    void DeleteDevice()
    {
        DeleteFolderDevice(m_strDevice);
        m_strDevice.clear();
    }

    // No test deletes the returned dialog. Once it has closed, the tests look only at a window
    // handle saved earlier and leave the pointer alone.
    COperationStatusDlg* NewDialog(const JBR_DEVICE& device)
    {
        COperationStatusDlg* pDlg = new COperationStatusDlg(m_pFrame);
        pDlg->SetOperation(EraseMedium);
        pDlg->SetArgument(device);
        pDlg->SetMessage(L"Erasing the medium of the device.");
        const DWORD_PTR words[COperationStatusDlg::kExtraWords] = {0, 0x5EED, 0, 0, 0};
        pDlg->SetExtraArgument(0, words);
        return pDlg;
    }

    vyxtest::TempDir m_folder;
    std::wstring m_strDevice;
};

TEST_F(OperationStatusDlgTest, AModalSuccessfulRunErasesThroughItsOwnClientAndClosesByItself)
{
    const JBR_DEVICE device = AddFolderDevice();
    // The gate is opened before Run, because a modal Run returns only when the operation is over
    // and this thread could not open it in the meantime.
    COperationStatusDlg* pDlg = NewDialog(device);
    ::SetEvent(g_hGate);
    int nShown = 0;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        ++nShown;
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(pWnd->GetSafeHwnd(), IDC_OPERATION_HIDE))) << "no Hide when modal";
    });
    // A modal Run returns the operation's own result, here 0 for success.
    EXPECT_EQ(0u, pDlg->Run(FALSE));
    // The callback presses nothing, so a run without a timeout means the dialog ended itself.
    EXPECT_FALSE(driver.TimedOut()) << "the dialog closed without the user";
    EXPECT_TRUE(g_bOwnClient) << "the worker's engine client, not the application's";
    EXPECT_TRUE(g_bOtherThread);
    EXPECT_EQ(0x5EEDu, g_extraWord.load()) << "the extra arguments reach the operation";
    EXPECT_EQ(0, RunningWorkerOperations());
}

TEST_F(OperationStatusDlgTest, AHiddenModelessRunThatFailsIsShownAgainWithTheErrorText)
{
    JBR_DEVICE device = AddFolderDevice();
    DeleteDevice();  // the device no longer exists when the operation runs
    COperationStatusDlg* pDlg = NewDialog(device);
    // Here 0 only says that the operation was started: the gate is still closed, and the outcome
    // comes later from GetResult.
    ASSERT_EQ(0u, pDlg->Run(TRUE)) << "modeless: at once";
    // Saved now, because the test still has to ask about the window after the dialog has closed.
    HWND hDlg = pDlg->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(hDlg));
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hDlg, IDC_OPERATION_HIDE)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_OPERATION_CLOSE)));
    EXPECT_EQ(L"Erasing the medium of the device.", vyxtest::GetText(hDlg, IDC_OPERATION_TEXT));
    vyxtest::Click(hDlg, IDC_OPERATION_HIDE);
    EXPECT_FALSE(::IsWindowVisible(hDlg)) << "hidden; the operation goes on";
    ::SetEvent(g_hGate);
    // The user had hidden the dialog, so only the failure can bring it back.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return ::IsWindowVisible(hDlg) != FALSE; }, vyxtest::budget::kEngineEventMs, "the dialog shown again"));
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, pDlg->GetResult());
    // The expected text is looked up from the same code, so the test does not depend on its
    // wording.
    EXPECT_EQ(std::wstring(CMsgBox::ErrorCodeText(JBR_E_UNKNOWN_DEVICE).GetString()), vyxtest::GetText(hDlg, IDC_OPERATION_TEXT));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hDlg, IDC_OPERATION_HIDE)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hDlg, IDC_OPERATION_PROGRESS)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_OPERATION_CLOSE)));
    // With the focus on Close, the keyboard can dismiss the report at once.
    EXPECT_EQ(::GetDlgItem(hDlg, IDC_OPERATION_CLOSE), ::GetFocus());
    Shot(hDlg, L"failed");
    vyxtest::Click(hDlg, IDC_OPERATION_CLOSE);
    EXPECT_FALSE(::IsWindow(hDlg)) << "closed and gone";
}

TEST_F(OperationStatusDlgTest, WhileTheWorkerRunsNothingClosesTheDialog)
{
    const JBR_DEVICE device = AddFolderDevice();
    COperationStatusDlg* pDlg = NewDialog(device);
    ASSERT_EQ(0u, pDlg->Run(TRUE));
    HWND hDlg = pDlg->GetSafeHwnd();
    HWND hBar = ::GetDlgItem(hDlg, IDC_OPERATION_PROGRESS);
    // The worker is blocked at the gate, so a moving bar shows that the dialog animates by itself
    // and that the UI thread is still free.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ::SendMessageW(hBar, PBM_GETPOS, 0, 0) >= 2; }, vyxtest::budget::kWindowMs, "the bar moving"));
    Shot(hDlg, L"running");
    ::SendMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
    ::SendMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    ::SendMessageW(hDlg, WM_CLOSE, 0, 0);
    ::SendMessageW(hDlg, WM_KEYDOWN, VK_ESCAPE, 0);
    // Runs whatever those messages may have posted, so that a delayed close would be caught as
    // well.
    vyxtest::PumpPending();
    ASSERT_TRUE(::IsWindow(hDlg)) << "Esc, Cancel and the system close do nothing while it runs";
    EXPECT_TRUE(pDlg->IsWorking());
    ::SetEvent(g_hGate);
    // Unlike the modal run, a modeless one stays open after success and shows the result until it
    // is closed.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !pDlg->IsWorking(); }, vyxtest::budget::kEngineEventMs, "the end of the operation"));
    EXPECT_EQ(0u, pDlg->GetResult());
    EXPECT_EQ(L"The operation completed successfully.", vyxtest::GetText(hDlg, IDC_OPERATION_TEXT));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_OPERATION_CLOSE)));
    Shot(hDlg, L"finished");
    ::SendMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
    // The same IDCANCEL was ignored while the worker ran, so the end of the operation is what
    // makes the difference.
    EXPECT_FALSE(::IsWindow(hDlg)) << "once it is over, Esc closes it";
}

TEST_F(OperationStatusDlgTest, TheFramesCloseWaitsForARunningOperation)
{
    const JBR_DEVICE device = AddFolderDevice();
    COperationStatusDlg* pDlg = NewDialog(device);
    ASSERT_EQ(0u, pDlg->Run(TRUE));
    HWND hDlg = pDlg->GetSafeHwnd();
    HWND hFrame = m_pFrame->GetSafeHwnd();
    std::atomic<bool> bOpened(false);
    // The gate opens only once the frame is in its close procedure.
    std::thread opener([&] {
        // Tries 1000 times with 10 ms between, about 10 seconds. The gate is then opened in any
        // case, so a frame that never starts closing fails the check on bOpened instead of hanging
        // the test.
        for (int i = 0; i < 1000 && !m_pFrame->IsClosing(); i++)
            ::Sleep(10);
        // Read before the gate opens, because the frame may finish closing and be gone as soon as
        // the operation can end.
        bOpened = m_pFrame->IsClosing() != FALSE;
        ::SetEvent(g_hGate);
    });
    ::SendMessageW(hFrame, WM_CLOSE, 0, 0);
    // SendMessage keeps this thread inside the close until it is done, which is why a second
    // thread opens the gate. It is joined before its result is read and before the locals it
    // refers to go away.
    opener.join();
    EXPECT_TRUE(bOpened) << "the close was waiting when the operation ended";
    EXPECT_FALSE(::IsWindow(hFrame));
    // The frame's window is gone, so the application's pointers to it are cleared before TearDown
    // runs.
    AppState(theApp).MainFrame() = NULL;
    theApp.m_pMainWnd = NULL;
    EXPECT_EQ(0, RunningWorkerOperations());
    // The dialog outlives the frame it was created for, so its report can still be read and
    // closed.
    ASSERT_TRUE(::IsWindow(hDlg));
    EXPECT_EQ(L"The operation completed successfully.", vyxtest::GetText(hDlg, IDC_OPERATION_TEXT)) << "reported before the frame went";
    vyxtest::Click(hDlg, IDC_OPERATION_CLOSE);
}

} // namespace
