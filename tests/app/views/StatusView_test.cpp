// The Status view's display pass on its real controls, the job messages and the imaging
// percentage, the stop dialog and the stop sequence's broadcast, with the engine in the process.
#include "StatusTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "COperationStop.h"
#include "TestWindows.h"
#include "StartJobNow.h"
#include "CJobScript.h"
#include "TestTempDir.h"
#include "ViewsIds.h"
#include <vector>

using namespace statustest;

namespace {

// Checks what the Status view shows and what its Stop button sets off. Most tests hand made-up
// status records to DisplayStatus and read the real controls back. The view remembers what it last
// wrote, so the order of the records within a test is part of what is tested. The stop dialog
// tests answer modal windows from a driver that runs inside the dialog's own message loop. The
// last two tests run real jobs and need the engine's notifications connected to the application,
// which a local guard undoes when the test is left.
class StatusViewTest : public StatusTest
{
protected:
    // A running backup with counts, sizes and times.
    static JBR_JOBSTATUS Running()
    {
        JBR_JOBSTATUS s = Record(1, 1);
        wcscpy(s.status, L"Backing up");
        // Processed and finished differ on purpose, so that the open columns have something to
        // show: 42 - 40 = 2 files and 3 MB - 2 MB = 1 MB.
        s.files_selected = 120;
        s.files_finished = 40;
        s.files_processed = 42;
        s.bytes_selected = 8 * 1048576;
        s.bytes_processed = 3 * 1048576;
        s.bytes_finished = 2 * 1048576;
        wcscpy(s.filename, L"C:\\Data\\Tom&Jerry&Co.txt");
        s.filesize = 5000;
        wcscpy(s.device, L"C:\\Backups");
        s.transferRate = 1500;
        s.elapsedTime = 3725;
        s.estimatedRemaining = 59;
        s.estimatedCompletion = 1700000000;
        return s;
    }

    // Expected sizes come from the application's own formatter, so the tests check which number a
    // control shows and not how sizes are written.
    static std::wstring Size(__int64 nBytes)
    {
        wchar_t text[64] = L"";
        FormatSizeText(nBytes, text);
        return text;
    }
};

TEST_F(StatusViewTest, IsRegisteredAsTheStatusTabAndStartsIdle)
{
    EXPECT_EQ(VIEW_STATUS, m_pStatus->GetViewId());
    EXPECT_EQ(IDS_TAB_STATUS, m_pStatus->GetTabCaptionId());
    EXPECT_EQ(80, m_pStatus->GetTabOrder());
    EXPECT_TRUE(m_pStatus->IsAvailable());
    EXPECT_EQ(m_pStatus, m_pFrame->FindView(VIEW_STATUS));
    // No job: nothing polls, the three buttons are disabled, the second bar is hidden.
    EXPECT_FALSE(m_pStatus->IsPolling());
    for (int nId : {IDC_STATUS_STOP, IDC_STATUS_PAUSE, IDC_STATUS_RESUME})
        EXPECT_FALSE(Enabled(nId)) << nId;
    EXPECT_FALSE(Visible(IDC_STATUS_SUB_LABEL));
    EXPECT_FALSE(Visible(IDC_STATUS_SUB_PROGRESS));
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_STATUS));
    // Handles the waiting messages first, so that the picture shows the view painted.
    vyxtest::PumpPending();
    Shot(m_pFrame->GetSafeHwnd(), L"idle");
}

TEST_F(StatusViewTest, ShowsCountsSizesFileDeviceTimesRateAndPercentage)
{
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_STATUS));
    m_pStatus->DisplayStatus(Running());
    EXPECT_EQ(L"120", Text(IDC_STATUS_FILES_SELECTED));
    EXPECT_EQ(L"42", Text(IDC_STATUS_FILES_PROCESSED));
    EXPECT_EQ(L"2", Text(IDC_STATUS_FILES_OPEN)) << "processed less finished";
    EXPECT_EQ(Size(8 * 1048576), Text(IDC_STATUS_BYTES_SELECTED));
    EXPECT_EQ(Size(3 * 1048576), Text(IDC_STATUS_BYTES_PROCESSED));
    EXPECT_EQ(Size(1048576), Text(IDC_STATUS_BYTES_OPEN));
    EXPECT_EQ(L"C:\\Data\\Tom&&Jerry&Co.txt", Text(IDC_STATUS_FILE)) << "only the first & doubled";
    EXPECT_EQ(Size(5000), Text(IDC_STATUS_FILE_SIZE));
    EXPECT_EQ(L"C:\\Backups", Text(IDC_STATUS_DEVICE));
    EXPECT_EQ(L"Backing up", Text(IDC_STATUS_LINE));
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5; minutes and seconds are padded to two digits, hours
    // are not.
    EXPECT_EQ(L"1:02:05", Text(IDC_STATUS_ELAPSED));
    EXPECT_EQ(L"0:00:59", Text(IDC_STATUS_REMAINING));
    EXPECT_EQ(Size(1024) + L" per second", Text(IDC_STATUS_RATE)) << "1500 rounded down to 1024";
    // The expected text comes from the same date function as the application's, which keeps the
    // test free of the machine's time zone and date format. The next check is needed because two
    // empty texts would also be equal.
    EXPECT_EQ(std::wstring(FormatDateTime64(1700000000).GetString()), Text(IDC_STATUS_COMPLETION));
    EXPECT_FALSE(Text(IDC_STATUS_COMPLETION).empty());
    EXPECT_EQ(37, Position(IDC_STATUS_PROGRESS)) << "3 MB of 8 MB, rounded down";
    // Running: Stop and Pause offered, the second bar runs.
    EXPECT_TRUE(Enabled(IDC_STATUS_STOP));
    EXPECT_TRUE(Enabled(IDC_STATUS_PAUSE));
    EXPECT_FALSE(Enabled(IDC_STATUS_RESUME));
    EXPECT_TRUE(Visible(IDC_STATUS_SUB_PROGRESS));
    Shot(m_pFrame->GetSafeHwnd(), L"running");
}

TEST_F(StatusViewTest, RatesAndTimesFollowTheirRules)
{
    // The rows build on each other and cannot be reordered. Row two expects the 0:00:01 that row
    // one left, and row four, with -5 seconds, expects the 10:00:00 of row three. A rate is cut
    // down to whole units of 1024, so 1023 becomes 0 and the control is empty, while 4096 stays as
    // it is. 360000 seconds are 100 hours, which checks that the hours may grow to three digits.
    const struct
    {
        unsigned long rate;
        long remaining;
        long elapsed;
        std::wstring rateText, remainingText, elapsedText;
    } cases[] = {
        {1500, 1, 0, Size(1024) + L" per second", L"0:00:01", L"0:00:00"},  // an elapsed time of 0 is shown
        {1023, 0, 59, L"", L"0:00:01", L"0:00:59"},  // a remaining time of 0 leaves the last one
        {4096, 36000, 360000, Size(4096) + L" per second", L"10:00:00", L"100:00:00"},  // hours not padded
        {0, -5, 61, L"", L"10:00:00", L"0:01:01"},
    };
    // One record serves all rows and just these three fields change, so a difference in the texts
    // comes from them alone.
    JBR_JOBSTATUS s = Record(1, 1);
    for (const auto& c : cases) {
        s.transferRate = c.rate;
        s.estimatedRemaining = c.remaining;
        s.elapsedTime = c.elapsed;
        m_pStatus->DisplayStatus(s);
        EXPECT_EQ(c.rateText, Text(IDC_STATUS_RATE)) << c.rate;
        EXPECT_EQ(c.remainingText, Text(IDC_STATUS_REMAINING)) << c.remaining;
        EXPECT_EQ(c.elapsedText, Text(IDC_STATUS_ELAPSED)) << c.elapsed;
    }
}

TEST_F(StatusViewTest, WritesAControlOnlyWhenItsValueChanged)
{
    JBR_JOBSTATUS s = Running();
    m_pStatus->DisplayStatus(s);
    // The texts are overwritten behind the view's back. If the view wrote on every pass, the
    // second DisplayStatus with the same record would replace the marks; that they survive proves
    // that it compares with its remembered values and not with the controls.
    const int marked[] = {IDC_STATUS_FILES_SELECTED, IDC_STATUS_BYTES_SELECTED, IDC_STATUS_FILE, IDC_STATUS_DEVICE,
                          IDC_STATUS_LINE,           IDC_STATUS_ELAPSED,        IDC_STATUS_RATE, IDC_STATUS_COMPLETION};
    for (int nId : marked)
        ::SetWindowTextW(Item(nId), L"unchanged");
    ::SendMessageW(Item(IDC_STATUS_PROGRESS), PBM_SETPOS, 5, 0);
    m_pStatus->DisplayStatus(s);
    for (int nId : marked)
        EXPECT_EQ(L"unchanged", Text(nId)) << "control " << nId << " written again with the same value";
    // The bar was moved by hand from 37 to 5, a value the record cannot give, so a renewed write
    // would show.
    EXPECT_EQ(5, Position(IDC_STATUS_PROGRESS)) << "the same percentage is not set again";

    // Now three fields change, and their controls must lose the mark: 4 MB of 8 MB gives 50
    // percent. The device did not change and keeps its mark, so one new value does not cause a
    // full rewrite.
    s.files_selected = 121;
    s.elapsedTime = 3726;
    s.bytes_processed = 4 * 1048576;
    m_pStatus->DisplayStatus(s);
    EXPECT_EQ(L"121", Text(IDC_STATUS_FILES_SELECTED));
    EXPECT_EQ(L"1:02:06", Text(IDC_STATUS_ELAPSED));
    EXPECT_EQ(50, Position(IDC_STATUS_PROGRESS));
    EXPECT_EQ(L"unchanged", Text(IDC_STATUS_DEVICE));
}

TEST_F(StatusViewTest, AnImportJobShowsNoCountsAndNoMainBar)
{
    const int counts[] = {IDC_STATUS_FILES_SELECTED,    IDC_STATUS_BYTES_SELECTED,     IDC_STATUS_FILES_PROCESSED,
                          IDC_STATUS_BYTES_PROCESSED,   IDC_STATUS_FILES_OPEN,         IDC_STATUS_BYTES_OPEN,
                          IDC_STATUS_FILES_CAPTION,     IDC_STATUS_BYTES_CAPTION,      IDC_STATUS_SELECTED_CAPTION,
                          IDC_STATUS_PROCESSED_CAPTION, IDC_STATUS_OPEN_CAPTION,       IDC_STATUS_REMAINING_CAPTION,
                          IDC_STATUS_COMPLETION_CAPTION, IDC_STATUS_PROGRESS};
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_STATUS));
    // Type 4 hides the captions along with the values, so no heading is left standing over an
    // empty column. The file and the elapsed time are still shown for it.
    m_pStatus->DisplayStatus(Record(4, 1));
    for (int nId : counts)
        EXPECT_FALSE(Visible(nId)) << nId;
    EXPECT_TRUE(Visible(IDC_STATUS_FILE));
    EXPECT_TRUE(Visible(IDC_STATUS_ELAPSED));
    // Hiding must be undone by the next job of another type, because the same controls serve every
    // job.
    m_pStatus->DisplayStatus(Record(1, 1));
    for (int nId : counts)
        EXPECT_TRUE(Visible(nId)) << nId;
}

TEST_F(StatusViewTest, ButtonsAndTheSecondBarFollowTheState)
{
    struct Case
    {
        long type, state;
        bool stop, pause, resume, subBar;
    };
    // Each row follows the one before (the buttons keep what a state does not change).
    const Case cases[] = {
        {1, 5, true, false, false, true},   // preparing (or waiting for an answer): Stop only
        {1, 1, true, true, false, true},
        {1, 2, true, false, true, false},   // paused
        {1, 1, true, true, false, true},
        {1, 3, false, false, false, false}, // stopping
        {1, 4, false, false, false, false}, // ending
        {1, 0, false, false, false, false}, // idle
        {6, 1, true, false, false, true},   // an image: stop only
        {7, 0, false, false, false, false},
        {8, 1, true, false, false, true},
    };
    // The row {1, 1} appears again after the paused row to check the way back: Resume goes off,
    // Pause and the second bar return. Types 6 and 8 are in the same state 1 as that row but get
    // no Pause, so the type decides as well as the state.
    for (const Case& c : cases) {
        m_pStatus->DisplayStatus(Record(c.type, c.state));
        EXPECT_EQ(c.stop, Enabled(IDC_STATUS_STOP)) << "type " << c.type << " state " << c.state;
        EXPECT_EQ(c.pause, Enabled(IDC_STATUS_PAUSE)) << "type " << c.type << " state " << c.state;
        EXPECT_EQ(c.resume, Enabled(IDC_STATUS_RESUME)) << "type " << c.type << " state " << c.state;
        EXPECT_EQ(c.subBar, Visible(IDC_STATUS_SUB_PROGRESS)) << "type " << c.type << " state " << c.state;
    }
}

TEST_F(StatusViewTest, IdleEmptiesTheJobsFileRateAndTimesAndTheNextJobWritesThemAgain)
{
    JBR_JOBSTATUS s = Running();
    m_pStatus->DisplayStatus(s);
    // The idle record holds zeros in all its counts. That 120 is still shown afterwards means the
    // view does not write those zeros over the finished job's figures.
    m_pStatus->DisplayStatus(Record(0, 0));
    for (int nId : {IDC_STATUS_FILE, IDC_STATUS_FILE_SIZE, IDC_STATUS_RATE, IDC_STATUS_REMAINING, IDC_STATUS_COMPLETION})
        EXPECT_EQ(L"", Text(nId)) << nId;
    EXPECT_EQ(L"120", Text(IDC_STATUS_FILES_SELECTED)) << "the last job's counts stay to be read";
    // The very same record as before the idle pass. If emptying the controls did not also clear
    // the remembered values, the view would take the file and the times for unchanged and leave
    // them blank.
    m_pStatus->DisplayStatus(s);
    EXPECT_EQ(L"C:\\Data\\Tom&&Jerry&Co.txt", Text(IDC_STATUS_FILE));
    EXPECT_EQ(L"0:00:59", Text(IDC_STATUS_REMAINING));
    EXPECT_TRUE(Enabled(IDC_STATUS_PAUSE)) << "the same state as before the idle pass counts as new";
}

TEST_F(StatusViewTest, ImagingJobsShowNoByteCountsAndTakeTheToolsPercentage)
{
    JBR_JOBSTATUS s = Running();
    // The byte fields of the record stay filled, at 3 MB of 8 MB. A backup would show 37 percent
    // from them; for type 6 the bar must stay at 0 and both byte controls empty.
    s.jobType = 6;
    m_pStatus->DisplayStatus(s);
    EXPECT_EQ(L"120", Text(IDC_STATUS_FILES_SELECTED));
    EXPECT_EQ(L"", Text(IDC_STATUS_BYTES_SELECTED));
    EXPECT_EQ(L"", Text(IDC_STATUS_BYTES_PROCESSED));
    EXPECT_EQ(0, Position(IDC_STATUS_PROGRESS)) << "no percentage from the bytes";

    // The position of the bar and the imaging flag are separate results. 40 moves the bar and sets
    // the flag, 250 leaves the bar but clears the flag, and 100 moves the bar and clears the flag.
    m_pStatus->SetDrPercent(40);
    EXPECT_EQ(40, Position(IDC_STATUS_PROGRESS));
    EXPECT_TRUE(m_pStatus->IsImagingProgress());
    m_pStatus->SetDrPercent(250);
    EXPECT_EQ(40, Position(IDC_STATUS_PROGRESS)) << "outside 0..100 the bar stays";
    EXPECT_FALSE(m_pStatus->IsImagingProgress());
    m_pStatus->SetDrPercent(100);
    EXPECT_EQ(100, Position(IDC_STATUS_PROGRESS));
    EXPECT_FALSE(m_pStatus->IsImagingProgress()) << "100 leaves the status line to the engine";
    EXPECT_EQ(L"Backing up", Text(IDC_STATUS_LINE));
}

TEST_F(StatusViewTest, TheFramesPercentageMessageReachesTheView)
{
    m_pStatus->DisplayStatus(Record(6, 1));
    // SendMessage returns after the message has been handled, so the bar can be read at once. 100
    // is sent before 0 because a bar that starts at 0 would prove nothing for a first message of
    // 0.
    m_pFrame->SendMessage(CMainFrame::GetPercentDoneMessage(), 100, 0);
    EXPECT_EQ(100, Position(IDC_STATUS_PROGRESS));
    m_pFrame->SendMessage(CMainFrame::GetPercentDoneMessage(), 0, 0);
    EXPECT_EQ(0, Position(IDC_STATUS_PROGRESS));
}

TEST_F(StatusViewTest, JobMessagesWriteTheStatusLineAndDriveTheSecondBar)
{
    // State 2 hides the second bar, so when it appears below, the job message has shown it and not
    // the status record.
    m_pStatus->DisplayStatus(Record(1, 2));
    m_pStatus->OnJobMessage(54, L"Looking at the selection");
    EXPECT_EQ(L"Looking at the selection", Text(IDC_STATUS_LINE));
    // Code 200 comes with a further bit set above the low word and must still be recognised. It
    // shows the label and the bar and starts the bar at 0.
    m_pStatus->OnJobMessage(0x10000 | 200, L"Backing up");
    EXPECT_TRUE(Visible(IDC_STATUS_SUB_LABEL));
    EXPECT_TRUE(Visible(IDC_STATUS_SUB_PROGRESS));
    EXPECT_EQ(L"Backing up", Text(IDC_STATUS_SUB_LABEL));
    EXPECT_EQ(0, Position(IDC_STATUS_SUB_PROGRESS));
    // For 202 the text is the percentage itself and has to be turned into a number, whereas 203
    // puts its text in the label. 201 hides both controls again.
    m_pStatus->OnJobMessage(202, L"45");
    EXPECT_EQ(45, Position(IDC_STATUS_SUB_PROGRESS));
    m_pStatus->OnJobMessage(203, L"Closing the session");
    EXPECT_EQ(L"Closing the session", Text(IDC_STATUS_SUB_LABEL));
    m_pStatus->OnJobMessage(201, L"");
    EXPECT_FALSE(Visible(IDC_STATUS_SUB_LABEL));
    EXPECT_FALSE(Visible(IDC_STATUS_SUB_PROGRESS));
    // Through the application's dispatcher, as the engine sends them.
    AppState(theApp).Accepting() = TRUE;
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_STATUS));
    wchar_t text[512] = L"Engine line";
    // The callback's return does not mean that the line is already written, so the test waits for
    // the text instead of reading it straight away.
    EXPECT_EQ(0x7FFFFFFF, EngineNotificationCallback(Engine(), 54, text, NULL, NULL));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Text(IDC_STATUS_LINE) == L"Engine line"; }, vyxtest::budget::kWindowMs, "the status line"));
    // The application object outlives the test, so the switch is put back for the tests that
    // follow.
    AppState(theApp).Accepting() = FALSE;
}

TEST_F(StatusViewTest, ALongPathIsShortenedToFitItsControlAndKeepsItsName)
{
    // Longer than the controls; the second longer than the shell's path routine takes.
    for (int nFolders : {6, 12}) {
        // Each folder adds 28 characters, or 29 from number 10 on. Six folders make a path of 179
        // characters and twelve make one of 349, which puts the two on either side of MAX_PATH
        // (260).
        std::wstring path = L"C:\\";
        for (int i = 0; i < nFolders; i++)
            path += L"A rather long folder name " + std::to_wstring(i) + L"\\";
        path += L"file.txt";
        JBR_JOBSTATUS s = Record(1, 1);
        // wcscpy knows no limit, so the length is checked against the device field before the
        // copies.
        ASSERT_LT(path.size(), _countof(s.device));
        wcscpy(s.filename, path.c_str());
        wcscpy(s.device, path.c_str());
        m_pStatus->DisplayStatus(s);
        for (int nId : {IDC_STATUS_FILE, IDC_STATUS_DEVICE}) {
            const std::wstring shown = Text(nId);
            EXPECT_LT(shown.size(), path.size()) << nId;
            EXPECT_EQ(0u, shown.find(L"C:\\")) << vyxtest::U8(shown);
            EXPECT_NE(std::wstring::npos, shown.find(L"...")) << vyxtest::U8(shown);
            EXPECT_NE(std::wstring::npos, shown.find(L"file.txt")) << "the name stays: " << vyxtest::U8(shown);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The stop dialog and the stop sequence

class StopDialogTest : public StatusTest
{
};

TEST_F(StopDialogTest, EachWayOfStoppingIsConfirmedAndCancelChoosesNothing)
{
    struct Case
    {
        int button;
        int answer;
        int choice;
    };
    const Case cases[] = {
        {IDC_STOP_AFTER_OBJECT, IDYES, COperationStop::kStopAfterObject},
        {IDC_STOP_AT_ONCE, IDYES, COperationStop::kStopAtOnce},
        {IDCANCEL, IDYES, COperationStop::kCancelled},
    };
    for (const Case& c : cases) {
        vyxtest::MessageBoxAnswerer answers(c.answer);
        // The dialog reports its choice through this pointer. DoModal returns IDCANCEL for each
        // button, so its result cannot tell the choices apart.
        int nChoice = -1;
        COperationStop dlg(&nChoice, m_pFrame);
        // Set up before DoModal, which does not return until the dialog closes; the function given
        // here runs while it is open. The answerer above must exist by then too, since the click
        // can bring up the question.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            if (c.button == IDC_STOP_AFTER_OBJECT)
                Shot(pDlg->GetSafeHwnd());
            vyxtest::Click(pDlg->GetSafeHwnd(), c.button);
        });
        EXPECT_EQ(IDCANCEL, dlg.DoModal()) << "always ends through its cancel path";
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(c.choice, nChoice) << c.button;
        // Cancel asks no question, so its prepared answer is not used and no box is counted.
        EXPECT_EQ(c.button == IDCANCEL ? 0u : 1u, answers.Boxes().size());
        if (!answers.Boxes().empty()) {
            EXPECT_EQ(L"Do you really want to stop the job?", answers.Boxes()[0].text);
            // The mask leaves just the button set and drops the bits for the icon and the default
            // button.
            EXPECT_EQ(static_cast<UINT>(MB_YESNO), answers.Boxes()[0].type & MB_TYPEMASK);
        }
    }
}

TEST_F(StopDialogTest, NoToTheQuestionKeepsTheDialogForAnotherChoice)
{
    vyxtest::MessageBoxAnswerer answers(IDNO);
    int nChoice = -1;
    COperationStop dlg(&nChoice, m_pFrame);
    // Both clicks happen within one run of the dialog. The first is answered with No and must
    // leave it open; then the answer changes to Yes and the other button is pressed. The result
    // has to be the second button's choice, not a leftover of the first, and the question must
    // have been asked twice.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        vyxtest::Click(pDlg->GetSafeHwnd(), IDC_STOP_AT_ONCE);
        EXPECT_TRUE(::IsWindowVisible(pDlg->GetSafeHwnd())) << "No: the dialog stays";
        answers.SetAnswer(IDYES);
        vyxtest::Click(pDlg->GetSafeHwnd(), IDC_STOP_AFTER_OBJECT);
    });
    dlg.DoModal();
    EXPECT_EQ(COperationStop::kStopAfterObject, nChoice);
    EXPECT_EQ(2u, answers.Boxes().size());
}

TEST_F(StopDialogTest, StoppingABackupBroadcastsTheCancelAndAnImageOrACancelDoesNot)
{
    struct Case
    {
        long type;
        int button;
        int broadcasts;
    };
    const Case cases[] = {
        {1, IDC_STOP_AFTER_OBJECT, 1},
        {1, IDC_STOP_AT_ONCE, 1},
        {1, IDCANCEL, 0},  // nothing stopped, nothing to tell
        {6, IDC_STOP_AT_ONCE, 0},
        {7, IDC_STOP_AFTER_OBJECT, 0},
        {8, IDC_STOP_AT_ONCE, 0},
    };
    for (const Case& c : cases) {
        // A new watcher in each round starts the count at 0, so every row is judged on its own
        // broadcasts.
        CancelWatcher watcher;
        vyxtest::MessageBoxAnswerer answers(IDYES);
        // The test starts no job. The record alone enables the Stop button and gives the view the
        // job type, on which the broadcast depends: type 1 tells the other windows, while 6, 7 and
        // 8 do not.
        m_pStatus->DisplayStatus(Record(c.type, 1));
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->GetSafeHwnd(), c.button); });
        // The click returns when the dialog has closed and the stop sequence is done, so the calls
        // and broadcasts can be counted without waiting.
        vyxtest::Click(m_pStatus->GetSafeHwnd(), IDC_STATUS_STOP);
        EXPECT_EQ(1, driver.Calls()) << "the stop dialog ran";
        EXPECT_EQ(c.broadcasts, watcher.Count()) << "type " << c.type << " button " << c.button;
    }
}

} // namespace

// A real job followed to its end: the view's last poll, after the end, shows the job's final
// counts, a full bar, its elapsed time and 0 as 0; paused with the mouse, the line says so.
TEST_F(StatusViewTest, AJobThatEndsShowsItsFinalCountsAFullBarAndItsElapsedTime)
{
    // With a delay of 60 ms for each file, 24 files take about 1.4 seconds. That leaves time to
    // see counts change and to pause, yet stays well below the minute that the check of the
    // elapsed time allows.
    const int kFiles = 24;
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", kFiles, 16 * 1024);
    PaceJobs(60);
    const std::wstring script = SaveBackupScript(dir.Path() + L"\\tree");
    ASSERT_FALSE(script.empty());
    AppState(theApp).Accepting() = TRUE;
    Engine()->JbrSetNotification(EngineNotificationCallback);
    // Undoes the connection even when an ASSERT leaves the test early. The callback is removed
    // before the application stops accepting, the reverse of the order above. Being local, the
    // guard runs before TearDown destroys the frame.
    struct Reset
    {
        CControl* p;
        ~Reset()
        {
            p->JbrSetNotification(NULL);
            AppState(theApp).Accepting() = FALSE;
        }
    } reset{Engine()};
    {
        // The answerer lives for the start alone, so it does not reply to boxes that come up later
        // in the job.
        vyxtest::MessageBoxAnswerer answers(IDOK);
        ASSERT_EQ(0u, StartJobNow(script.c_str(), TRUE));
    }
    // The control may still be empty at first; _wtol turns that into 0, so the wait simply goes
    // on.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return _wtol(Text(IDC_STATUS_FILES_PROCESSED).c_str()) >= 2; }, vyxtest::budget::kJobMs,
                                   "files processed"));
    EXPECT_EQ(L"0", Text(IDC_STATUS_FILES_OPEN)) << "no file is open between two objects: 0 is shown";

    // Paused with the mouse: the line says so; resumed, the engine's lines come back.
    ASSERT_TRUE(vyxtest::ClickControl(m_pStatus->GetSafeHwnd(), IDC_STATUS_PAUSE));
    // Compared with the application's own language text, so the check does not depend on the
    // wording.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Text(IDC_STATUS_LINE) == std::wstring(Language().Text(IDS_STATUS_PAUSED).GetString()); }, vyxtest::budget::kWindowMs,
                                   "the paused line"));
    EXPECT_TRUE(Enabled(IDC_STATUS_RESUME));
    Shot(m_pFrame->GetSafeHwnd(), L"paused");
    ASSERT_TRUE(vyxtest::ClickControl(m_pStatus->GetSafeHwnd(), IDC_STATUS_RESUME));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Text(IDC_STATUS_LINE) != std::wstring(Language().Text(IDS_STATUS_PAUSED).GetString()); }, vyxtest::budget::kWindowMs,
                                   "the line after the pause"));

    // Both conditions are needed. The engine can be idle while the view still has its last poll to
    // make, and until then the controls hold figures from the running job.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return JobIdle() && !m_pStatus->IsPolling(); }, vyxtest::budget::kJobMs, "the job's end"));
    vyxtest::PumpPending();
    const std::wstring files = std::to_wstring(kFiles);
    EXPECT_EQ(files, Text(IDC_STATUS_FILES_SELECTED));
    EXPECT_EQ(files, Text(IDC_STATUS_FILES_PROCESSED)) << "the final count, not the last poll while the job ran";
    EXPECT_EQ(L"0", Text(IDC_STATUS_FILES_OPEN));
    EXPECT_EQ(Size(0), Text(IDC_STATUS_BYTES_OPEN));
    EXPECT_EQ(Text(IDC_STATUS_BYTES_SELECTED), Text(IDC_STATUS_BYTES_PROCESSED));
    EXPECT_EQ(100, Position(IDC_STATUS_PROGRESS)) << "a full bar";
    const std::wstring elapsed = Text(IDC_STATUS_ELAPSED);
    // Seven characters fit h:mm:ss with one digit for the hours, such as 0:00:03. Together with
    // the next check this means a time under one minute.
    EXPECT_EQ(7u, elapsed.size()) << vyxtest::U8(elapsed);
    EXPECT_NE(std::wstring::npos, elapsed.find(L"0:00:")) << vyxtest::U8(elapsed);
    EXPECT_NE(std::wstring::npos, Text(IDC_STATUS_LINE).find(L"completed successfully")) << vyxtest::U8(Text(IDC_STATUS_LINE));
    Shot(m_pFrame->GetSafeHwnd(), L"ended");
    // Comes last because it deletes the log and the medium that this job has just written.
    RemoveBackupTraces();
}

// A job that runs as a named account without a stored password waits for the password (asked
// through the tray, which does not answer here): the view offers Stop while it waits, and Stop
// clicked with the mouse ends the job long before the question would time out.
TEST_F(StatusViewTest, AJobWaitingForItsAccountsPasswordCanBeStopped)
{
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 2, 1024);
    const std::wstring path = SaveBackupScript(dir.Path() + L"\\tree");
    ASSERT_FALSE(path.empty());
    {
        // Loads the saved script, changes the account and saves it back to its own path, so the
        // script started below is this version. A named user with an empty password is what makes
        // the job stop and ask.
        CJobScript script;
        ASSERT_EQ(0u, script.LoadScript(path.c_str()));
        script.RunAsLoggedIn = 0;
        script.RunAsDomain = L"";
        script.RunAsUser = L"nobody-at-all";
        script.RunAsPassword = L"";
        CString saved(path.c_str());
        ASSERT_EQ(0u, script.SaveScript(saved));
    }
    AppState(theApp).Accepting() = TRUE;
    Engine()->JbrSetNotification(EngineNotificationCallback);
    // The same kind of guard as in the test before: a failed ASSERT must not leave the callback
    // registered or the application accepting.
    struct Reset
    {
        CControl* p;
        ~Reset()
        {
            p->JbrSetNotification(NULL);
            AppState(theApp).Accepting() = FALSE;
        }
    } reset{Engine()};
    {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        ASSERT_EQ(0u, StartJobNow(path.c_str(), TRUE));
    }
    // Stop without Pause is the picture the view gives for state 5. That the engine is not idle
    // shows that the button belongs to a job really waiting.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Enabled(IDC_STATUS_STOP); }, vyxtest::budget::kJobMs, "Stop offered while the job waits"));
    EXPECT_FALSE(JobIdle());
    EXPECT_FALSE(Enabled(IDC_STATUS_PAUSE));
    Shot(m_pFrame->GetSafeHwnd(), L"waiting");
    {
        // The answerer says Yes to the question whether to stop, and the driver presses the button
        // in the dialog. Both must be in place before the mouse click.
        vyxtest::MessageBoxAnswerer answers(IDYES);
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->GetSafeHwnd(), IDC_STOP_AT_ONCE); });
        ASSERT_TRUE(vyxtest::ClickControl(m_pStatus->GetSafeHwnd(), IDC_STATUS_STOP));
        // The click does not wait for the dialog, so the wait stays inside this block; leaving it
        // earlier would destroy the driver and the answerer before they were used.
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return driver.Calls() == 1; }, vyxtest::budget::kModalMs, "the stop dialog"));
    }
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the job's end after Stop"));
    const JBR_LOG_INFO log = NewestLog();
    // The word in the log tells a job ended by Stop from one that ended by itself, for example
    // because the password never came.
    EXPECT_NE(std::string::npos, LogText(log.logId).find("stopped")) << LogText(log.logId);
    RemoveBackupTraces();
}
