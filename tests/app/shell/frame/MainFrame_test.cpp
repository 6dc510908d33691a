// The main frame with test views: tabs and activation, the search that wraps, availability, the
// modified flag, the status-bar panes, the minimum size and the stored position, and the close
// with its questions, a failed save and callbacks still running on other threads.
#include "FrameTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ViewsIds.h"
#include "TestWait.h"
#include "TestWindows.h"
#include <afxres.h>
#include "VyxLanguage.h"
#include <cstdlib>
#include <thread>

using namespace frametest;

namespace {

// Drives a real main frame through its public methods and window messages and checks what the
// views logged, what the windows show and what the application stored. Each test gets a fresh
// frame from the fixture, adds the views it needs and then activates, rebuilds or closes. Message
// boxes and dialogs are answered by helper objects that have to exist before the action, since a
// modal box holds up the calling thread. The later tests cover help requests, the import command
// and the look and wording of message boxes.
const DWORD kCloseBudgetMs = 10000;

std::vector<std::string> Only(const std::vector<std::string>& entries, const std::string& prefix)
{
    // Keeps the entries that begin with the prefix, in their logged order, so a test can check one
    // kind of call and ignore the rest.
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e);
    return out;
}

// Follows three views from registration to display. Up to the first activation they are hidden and
// there is no current view; afterwards one view at a time is visible, and it carries the pane id.
TEST_F(FrameTest, AddedViewsGetTabsInRegistrationOrderAndActivateOneAtATime)
{
    CTestView* pWelcome = AddTestView(VIEW_WELCOME, IDS_TAB_WELCOME);
    CTestView* pBackup = AddTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    CTestView* pRestore = AddTestView(VIEW_RESTORE, IDS_TAB_RESTORE);
    EXPECT_EQ((std::vector<std::string>{"Init 3601", "Init 3553", "Init 3594"}), Only(Log().Get(), "Init"));
    EXPECT_FALSE(pBackup->IsModified()) << "SetModified during InitializeView is ignored";
    EXPECT_FALSE(App().IsLoading());
    ASSERT_EQ(3, m_pFrame->GetVisibleCount());
    CTabCtrl* pTabs = m_pFrame->GetRibbonBar()->GetTabControl();
    ASSERT_EQ(3, pTabs->GetItemCount());
    wchar_t text[64] = L"";
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    pTabs->GetItem(1, &item);
    EXPECT_STREQ(L"Backup", text);
    // The view is as large as its template and hidden until activated.
    CDialog measure;
    // A plain dialog from the same template gives the size to expect in this machine's pixels. The
    // comparison must come before the first activation, because the layout then stretches the view
    // to the free area.
    ASSERT_TRUE(measure.Create(VIEW_RESTORE, m_pFrame));
    CRect rcTemplate;
    measure.GetClientRect(rcTemplate);
    measure.DestroyWindow();
    CRect rcView;
    pRestore->GetClientRect(rcView);
    EXPECT_EQ(rcTemplate.Size(), rcView.Size());
    EXPECT_FALSE(pRestore->IsWindowVisible());
    EXPECT_EQ(-1, m_pFrame->GetCurrentIndex());
    EXPECT_EQ(nullptr, m_pFrame->GetCurrentView());

    // Empties the log of the start-up entries, so the check below sees what the activation alone
    // caused.
    Log().Take();
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
    EXPECT_EQ(1, m_pFrame->GetCurrentIndex());
    EXPECT_EQ(pBackup, m_pFrame->GetCurrentView());
    EXPECT_EQ(1, pTabs->GetCurSel());
    EXPECT_TRUE(pBackup->IsWindowVisible());
    // MFC's layout gives the area left by the bars to the child with this id, so the current view
    // holds it and the hidden Welcome view has 0.
    EXPECT_EQ(AFX_IDW_PANE_FIRST, pBackup->GetDlgCtrlID());
    EXPECT_EQ(0, pWelcome->GetDlgCtrlID());
    EXPECT_EQ(pBackup, m_pFrame->GetActiveView());
    EXPECT_EQ((std::vector<std::string>{"Activated 3553"}), Log().Take());
    // Laid out between the ribbon and the status bar.
    CRect rcRibbon, rcStatus;
    // All three rectangles are in screen coordinates, so their edges can be compared directly.
    m_pFrame->GetRibbonBar()->GetWindowRect(rcRibbon);
    m_pFrame->GetStatusBar()->GetWindowRect(rcStatus);
    pBackup->GetWindowRect(rcView);
    EXPECT_EQ(rcRibbon.bottom, rcView.top);
    EXPECT_EQ(rcStatus.top, rcView.bottom);

    // A click on a tab: TCN_SELCHANGE from tab control 9604 reaches the frame.
    pTabs->SetCurSel(2);
    // Selecting a tab from code sends no TCN_SELCHANGE, so the test builds the notification itself
    // and sends it to the tab control's parent, as the control does after a click.
    NMHDR hdr = {pTabs->GetSafeHwnd(), XTP_ID_RIBBONCONTROLTAB, static_cast<UINT>(TCN_SELCHANGE)};
    pTabs->GetParent()->SendMessage(WM_NOTIFY, XTP_ID_RIBBONCONTROLTAB, reinterpret_cast<LPARAM>(&hdr));
    EXPECT_EQ(pRestore, m_pFrame->GetCurrentView());
    EXPECT_FALSE(pBackup->IsWindowVisible());
    // No view, an id that was not registered and position 3, one past the last of three, are each
    // refused.
    EXPECT_FALSE(m_pFrame->ActivateView(NULL));
    EXPECT_FALSE(m_pFrame->ActivateViewById(VIEW_STATUS));
    EXPECT_FALSE(m_pFrame->ActivateViewAt(3));
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pFrame->GetSafeHwnd(), vyxtest::ShotPath(L"MainFrame.Tabs")));
}

// A view registered to be made later has its tab at once and its window only when it is first
// shown or asked for by id; the close leaves a view never made alone and the frame deletes it.
TEST_F(FrameTest, AViewMadeLaterGetsItsTabAtOnceAndItsWindowWhenFirstShown)
{
    CTestView* pWelcome = new CTestView(VIEW_WELCOME, IDS_TAB_WELCOME);
    CTestView* pBackup = new CTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    CTestView* pLogs = new CTestView(VIEW_LOGS, IDS_TAB_LOGS);
    CTestView* pStatus = new CTestView(VIEW_STATUS, IDS_TAB_STATUS);
    // FALSE puts off the making of the window. The frame takes the objects over here, which is why
    // the test does not delete them.
    for (CTestView* pView : {pWelcome, pBackup, pLogs, pStatus})
        ASSERT_TRUE(m_pFrame->AddView(pView, FALSE));
    EXPECT_EQ(4, m_pFrame->GetVisibleCount());
    EXPECT_EQ(4, m_pFrame->GetRibbonBar()->GetTabCount());
    EXPECT_TRUE(Log().Take().empty()) << "no view initialised before it is shown";
    for (CTestView* pView : {pWelcome, pBackup, pLogs, pStatus})
        EXPECT_EQ(nullptr, pView->GetSafeHwnd());
    // FindMadeView looks without making anything; FindView, further down, makes the window of the
    // view it finds.
    EXPECT_EQ(nullptr, m_pFrame->FindMadeView(VIEW_BACKUP));

    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
    // InitializeView comes before OnViewActivated, so a view is filled by the time it hears that
    // it is shown.
    EXPECT_EQ((std::vector<std::string>{"Init 3553", "Activated 3553"}), Log().Take());
    ASSERT_NE(nullptr, pBackup->GetSafeHwnd());
    EXPECT_TRUE(pBackup->IsWindowVisible());
    EXPECT_EQ(pBackup, m_pFrame->FindMadeView(VIEW_BACKUP));
    EXPECT_EQ(nullptr, pWelcome->GetSafeHwnd()) << "the other views stay unmade";
    // Made as large as its template, laid out between the ribbon and the status bar.
    CRect rcRibbon, rcStatus, rcView;
    m_pFrame->GetRibbonBar()->GetWindowRect(rcRibbon);
    m_pFrame->GetStatusBar()->GetWindowRect(rcStatus);
    pBackup->GetWindowRect(rcView);
    EXPECT_EQ(rcRibbon.bottom, rcView.top);
    EXPECT_EQ(rcStatus.top, rcView.bottom);

    // Asked for by id, a view is made (and not shown); a second activation makes nothing again.
    EXPECT_EQ(pLogs, m_pFrame->FindView(VIEW_LOGS));
    // Making a view through the search initialises it but does not activate it, so there is no
    // Activated entry yet.
    EXPECT_EQ((std::vector<std::string>{"Init 3566"}), Log().Take());
    EXPECT_FALSE(pLogs->IsWindowVisible());
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_LOGS));
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
    // Neither activation logs a second Init: both windows exist by now and are used again.
    EXPECT_EQ((std::vector<std::string>{"Activated 3566", "Activated 3553"}), Log().Take());

    // The close: only the views that were made hear of it.
    EXPECT_TRUE(CloseFrame());
    const std::vector<std::string> closing = Only(Log().Take(), "Closing");
    // In the order of registration, not of making or activation; Welcome and Status were never
    // made and are missing.
    EXPECT_EQ((std::vector<std::string>{"Closing 3553", "Closing 3566"}), closing);
}

// Two views share one id at positions 1 and 3, so the answer depends on where the search starts.
TEST_F(FrameTest, FindViewSearchesFromAfterTheCurrentPositionAndWraps)
{
    AddTestView(VIEW_WELCOME, IDS_TAB_WELCOME);
    CTestView* pFirst = AddTestView(VIEW_LOGS, IDS_TAB_LOGS);
    AddTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    CTestView* pSecond = AddTestView(VIEW_LOGS, IDS_TAB_LOGS);
    EXPECT_EQ(-1, m_pFrame->FindViewIndex(VIEW_STATUS));
    EXPECT_EQ(1, m_pFrame->FindViewIndex(VIEW_LOGS)) << "no current view: from position 0";
    // With position 2 current the search begins at 3 and meets the second Logs view first. With
    // position 3 current it goes on from 0 and finds the one at 1, although the current view has
    // the same id.
    ASSERT_TRUE(m_pFrame->ActivateViewAt(2));
    EXPECT_EQ(pSecond, m_pFrame->FindView(VIEW_LOGS)) << "the first one after the current position";
    ASSERT_TRUE(m_pFrame->ActivateViewAt(3));
    EXPECT_EQ(pFirst, m_pFrame->FindView(VIEW_LOGS)) << "wrapped to the start";
    EXPECT_EQ(pSecond, m_pFrame->GetViewAt(3));
    // Positions run from 0 to 3 here; one past the end and a negative one give NULL instead of
    // reading outside the list.
    EXPECT_EQ(nullptr, m_pFrame->GetViewAt(4));
    EXPECT_EQ(nullptr, m_pFrame->GetViewAt(-1));
}

TEST_F(FrameTest, AViewThatIsNotAvailableLosesItsTabAtTheNextRebuild)
{
    AddTestView(VIEW_WELCOME, IDS_TAB_WELCOME);
    CTestView* pCopy = AddTestView(VIEW_COPY, IDS_TAB_COPY);
    CTestView* pLogs = AddTestView(VIEW_LOGS, IDS_TAB_LOGS);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_LOGS));
    // Changing the answer of IsAvailable does nothing by itself; the tabs and the count change
    // when RebuildTabs asks again.
    pCopy->m_bAvailable = FALSE;
    m_pFrame->RebuildTabs();
    EXPECT_EQ(2, m_pFrame->GetVisibleCount());
    EXPECT_EQ(2, m_pFrame->GetRibbonBar()->GetTabCount());
    // Two numberings part here. The current index counts all registered views, so Logs stays at 2,
    // while m_nTabPosition counts the tabs shown, where Logs moves up to 1 once Copy has gone.
    EXPECT_EQ(2, m_pFrame->GetCurrentIndex()) << "the current position stays as it was";
    EXPECT_EQ(1, pLogs->m_nTabPosition);
    // Without a tab the view is neither found by id nor activated, though the frame still holds
    // it.
    EXPECT_EQ(nullptr, m_pFrame->FindView(VIEW_COPY));
    EXPECT_FALSE(m_pFrame->ActivateView(pCopy));
    EXPECT_TRUE(m_pFrame->ActivateView(pLogs));
}

TEST_F(FrameTest, ThirtyTwoViewsAtMost)
{
    // Fills the frame to its limit. They can all have the same id, since AddView does not turn
    // duplicates down.
    for (int i = 0; i < CMainFrame::kMaxViews; i++)
        AddTestView(VIEW_LOGS, IDS_TAB_LOGS);
    CTestView* pExtra = new CTestView(VIEW_LOGS, IDS_TAB_LOGS);
    EXPECT_FALSE(m_pFrame->AddView(pExtra));
    EXPECT_EQ(nullptr, pExtra->GetSafeHwnd());
    // A refused view is not taken over by the frame and has no window, so the caller still has to
    // delete it.
    delete pExtra;
}

// The three panes start hidden, and showing or hiding the branding pane changes the width that the
// quota text gets.
TEST_F(FrameTest, TheQuotaTextTakesHalfOfWhatTheBrandingPaneLeaves)
{
    CXTPStatusBar* pBar = m_pFrame->GetStatusBar();
    EXPECT_FALSE(m_pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT));
    EXPECT_FALSE(m_pFrame->IsPaneShown(ID_PANE_QUOTA_PROGRESS));
    EXPECT_FALSE(m_pFrame->IsPaneShown(ID_PANE_BRANDING));
    m_pFrame->SetQuotaDevice(L"Online");
    // Filled beforehand, so the empty result shows that the call clears the string and does not
    // merely leave it alone.
    CString device = L"x";
    m_pFrame->GetQuotaDevice(device);
    EXPECT_EQ(L"", std::wstring(device)) << "empty while the quota text is hidden";
    m_pFrame->ShowQuotaText(TRUE);
    m_pFrame->ShowQuotaProgress(TRUE);
    m_pFrame->SetQuotaText(L"Used 3.20 GB of 10.00 GB");
    m_pFrame->GetQuotaDevice(device);
    EXPECT_EQ(L"Online", std::wstring(device));
    CRect rc;
    pBar->GetWindowRect(rc);
    const int W = rc.Width();
    // The branding pane can be found and measured while it is not shown, and the width formulas
    // use that value in both states.
    const int w = pBar->GetPaneWidth(pBar->CommandToIndex(ID_PANE_BRANDING));
    EXPECT_GT(w, 50);
    // For a bar 1000 wide and a branding pane of 200, the text gets 600 while the pane is hidden
    // and 400 once it is shown.
    EXPECT_EQ((W + w) / 2, pBar->GetPaneWidth(pBar->CommandToIndex(ID_PANE_QUOTA_TEXT)));
    m_pFrame->ShowBrandingPane(TRUE);
    EXPECT_EQ((W - w) / 2, pBar->GetPaneWidth(pBar->CommandToIndex(ID_PANE_QUOTA_TEXT)));
    // After a resize the width follows.
    m_pFrame->SetWindowPos(NULL, 0, 0, 1100, 760, SWP_NOMOVE | SWP_NOZORDER);
    // The bar is measured again because its width changed with the frame; the branding pane keeps
    // its width w.
    pBar->GetWindowRect(rc);
    EXPECT_EQ((rc.Width() - w) / 2, pBar->GetPaneWidth(pBar->CommandToIndex(ID_PANE_QUOTA_TEXT)));
    AppState(App()).QuotaProgress().SetPos(40);
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pFrame->GetSafeHwnd(), vyxtest::ShotPath(L"MainFrame.BrandingPane")));
}

TEST_F(FrameTest, MinimumSizeAndStoredPositionsAreClamped)
{
    // The minimum size belongs to the loaded language, so the test first makes sure that it runs
    // with the English one.
    EXPECT_EQ(L"ENU", std::wstring(GetLanguageIdString()));
    EXPECT_EQ(CSize(800, 700), m_pFrame->GetMinTrackSize()) << "English library";
    MINMAXINFO mmi = {};
    // Asks the same way Windows does while a window is being sized, so the message handler is
    // tested along with the method.
    m_pFrame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(800, mmi.ptMinTrackSize.x);
    EXPECT_EQ(700, mmi.ptMinTrackSize.y);
    // All four stored values are out of range: the negative position becomes 0, 0 and the size of
    // 300 by 200 grows to the minimum.
    App().WriteProfileInt(L"Window", L"posLeft", -40);
    App().WriteProfileInt(L"Window", L"posTop", -7);
    App().WriteProfileInt(L"Window", L"sizeWidth", 300);
    App().WriteProfileInt(L"Window", L"sizeHeight", 200);
    m_pFrame->RestoreWindowPosition();
    CRect rc;
    m_pFrame->GetWindowRect(rc);
    EXPECT_EQ(CRect(0, 0, 800, 700), rc);
    App().WriteProfileInt(L"Window", L"posLeft", 30);
    App().WriteProfileInt(L"Window", L"posTop", 20);
    App().WriteProfileInt(L"Window", L"sizeWidth", 900);
    App().WriteProfileInt(L"Window", L"sizeHeight", 750);
    m_pFrame->RestoreWindowPosition();
    m_pFrame->GetWindowRect(rc);
    // CRect takes edges, not sizes: 30 + 900 gives the right edge 930 and 20 + 750 the bottom edge
    // 770.
    EXPECT_EQ(CRect(30, 20, 930, 770), rc);
}

TEST_F(FrameTest, CloseStoresThePositionOfANormalWindowOnly)
{
    // Larger than the minimum of 800 by 700, so the stored numbers can be compared with these
    // exactly.
    m_pFrame->SetWindowPos(NULL, 12, 34, 860, 720, SWP_NOZORDER);
    ASSERT_TRUE(CloseFrame());
    // The default of -1 comes back as the largest unsigned number, so a value that was not stored
    // cannot pass for a stored one.
    EXPECT_EQ(12u, App().GetProfileInt(L"Window", L"posLeft", -1));
    EXPECT_EQ(34u, App().GetProfileInt(L"Window", L"posTop", -1));
    EXPECT_EQ(860u, App().GetProfileInt(L"Window", L"sizeWidth", -1));
    EXPECT_EQ(720u, App().GetProfileInt(L"Window", L"sizeHeight", -1));
    // A maximised window leaves them.
    m_pFrame = new CMainFrame;
    AppState(App()).MainFrame() = m_pFrame;
    App().m_pMainWnd = m_pFrame;
    ASSERT_TRUE(m_pFrame->LoadFrame(128, 0xCF0000, NULL, NULL));
    m_pFrame->ShowWindow(SW_SHOWMAXIMIZED);
    vyxtest::PumpPending();
    ASSERT_TRUE(CloseFrame());
    // The maximised window had another place and size, so finding the old numbers proves that its
    // close did not write them.
    EXPECT_EQ(12u, App().GetProfileInt(L"Window", L"posLeft", -1));
    EXPECT_EQ(860u, App().GetProfileInt(L"Window", L"sizeWidth", -1));
}

// Runs three closes on the same frame: a cancelled one, one whose save fails, and one that goes
// through. The first two must leave the frame fully usable for the next.
TEST_F(FrameTest, CloseAsksAboutModifiedBackupAndCopyViewsOnly)
{
    CTestView* pBackup = AddTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    CTestView* pRestore = AddTestView(VIEW_RESTORE, IDS_TAB_RESTORE);
    CTestView* pCopy = AddTestView(VIEW_COPY, IDS_TAB_COPY);
    // Restore is the current view, at position 1, so the checks can tell whether a close that was
    // broken off leaves the user where he was.
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_RESTORE));
    pBackup->SetModified(TRUE);
    pRestore->SetModified(TRUE);
    pCopy->SetModified(TRUE);
    pBackup->m_strPath = L"C:\\jobs\\daily.zrt";
    pCopy->m_strPath = L"C:\\jobs\\copy.zrt";
    {
        // Cancel at the first question keeps everything.
        vyxtest::MessageBoxAnswerer answer(IDCANCEL);
        EXPECT_FALSE(CloseFrame());
        // One box although two views could be asked about: Cancel ends the questions at once and
        // the copy job is not reached.
        ASSERT_EQ(1u, answer.Boxes().size());
        EXPECT_EQ(std::wstring(L"The backup job has changed. Do you want to save it?"), answer.Boxes()[0].text);
        EXPECT_EQ(std::wstring(L"Question"), answer.Boxes()[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL), answer.Boxes()[0].type);
        EXPECT_EQ(1, m_pFrame->GetCurrentIndex()) << "the current position comes back";
        EXPECT_FALSE(m_pFrame->IsClosing());
    }
    {
        // Yes with a failing save keeps the frame open.
        pBackup->m_bSaveSucceeds = FALSE;
        vyxtest::MessageBoxAnswerer answer(IDYES);
        EXPECT_FALSE(CloseFrame());
        // The save was tried once and failed. That stops the close before the copy job's question
        // and before a view is told of the closing.
        EXPECT_EQ(1, pBackup->m_nSaves);
        EXPECT_EQ(1u, answer.Boxes().size());
        EXPECT_EQ(1, m_pFrame->GetCurrentIndex());
        EXPECT_TRUE(Only(Log().Get(), "Closing").empty());
    }
    // No to both: closed without saving; the Restore view is never asked.
    Log().Take();
    vyxtest::MessageBoxAnswerer answer(IDNO);
    ASSERT_TRUE(CloseFrame());
    // The questions follow the order of registration, Backup first and then Copy.
    ASSERT_EQ(2u, answer.Boxes().size());
    EXPECT_EQ(std::wstring(L"The copy job has changed. Do you want to save it?"), answer.Boxes()[1].text);
    const auto entries = Log().Take();
    // Restore was not asked about, but it hears of the close like the others, in its place between
    // them.
    EXPECT_EQ((std::vector<std::string>{"Closing 3553", "Closing 3594", "Closing 3558"}), Only(entries, "Closing"));
    EXPECT_TRUE(Only(entries, "Save").empty());
}

TEST_F(FrameTest, YesSavesTheViewsScriptThenCloses)
{
    CTestView* pBackup = AddTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    pBackup->SetModified(TRUE);
    // With a path already set, Yes goes straight to SaveScript; the single box below shows that no
    // other question follows.
    pBackup->m_strPath = L"C:\\jobs\\daily.zrt";
    vyxtest::MessageBoxAnswerer answer(IDYES);
    ASSERT_TRUE(CloseFrame());
    EXPECT_EQ(1u, answer.Boxes().size());
    const auto entries = Log().Take();
    EXPECT_EQ((std::vector<std::string>{"Save 3553", "Closing 3553"}), (std::vector<std::string>{Only(entries, "Save")[0], Only(entries, "Closing")[0]}));
}

// Plays a notification that is still running on another thread when the close starts, by raising
// the count of active callbacks by hand and lowering it 400 ms later.
TEST_F(FrameTest, CloseWaitsForRunningCallbacksWithoutBlockingAndRunsOnce)
{
    AddTestView(VIEW_LOGS, IDS_TAB_LOGS);
    AppState(App()).Accepting() = TRUE;
    // A callback that is inside the dispatcher on an engine thread while the close begins.
    SvcLockMutex(AppState(App()).NotifyMutex());
    AppState(App()).ActiveCallbacks() = 1;
    SvcUnlockMutex(AppState(App()).NotifyMutex());
    std::thread engine([&] {
        Sleep(400);
        // Logged before the count goes down, so this entry must stand ahead of the closing entry
        // if the close really waited.
        Log().Add("callback ends");
        SvcLockMutex(AppState(App()).NotifyMutex());
        AppState(App()).ActiveCallbacks()--;
        SvcUnlockMutex(AppState(App()).NotifyMutex());
    });
    // A WM_CLOSE posted during the close (602, TerminateApp) must not run it a second time.
    m_pFrame->PostMessage(WM_CLOSE);
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(CloseFrame());
    // The thread uses this test's variables by reference and must have ended before they go.
    engine.join();
    EXPECT_LT(GetTickCount64() - start, static_cast<ULONGLONG>(kCloseBudgetMs));
    EXPECT_FALSE(AppState(App()).Accepting());
    const auto entries = Log().Take();
    const auto closing = Only(entries, "Closing");
    ASSERT_EQ(1u, closing.size()) << "the close ran once";
    size_t end = 0, closed = 0;
    // Looks up the places of the two entries in the log; their order, not their time, shows that
    // the close waited.
    for (size_t i = 0; i < entries.size(); i++) {
        if (entries[i] == "callback ends")
            end = i;
        if (entries[i] == "Closing 3566")
            closed = i;
    }
    EXPECT_LT(end, closed) << "the views hear of the close after the running callback returned";
    // A notification now is not dispatched.
    wchar_t t1[512] = L"", t2[512] = L"", t3[512] = L"";
    // The late event still gets the usual answer, and the empty log shows that nothing was passed
    // on to a view.
    EXPECT_EQ(0x7FFFFFFF, EngineNotificationCallback(NULL, 100, t1, t2, t3));
    EXPECT_TRUE(Only(Log().Take(), "Refresh").empty());
}

TEST_F(FrameTest, FileCommandsFollowTheCurrentView)
{
    CTestView* pBackup = AddTestView(VIEW_BACKUP, IDS_TAB_BACKUP);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
    // Stands in for a menu item: it records the text and the state that the frame's update
    // handlers set, without a real menu.
    struct CProbe : public CCmdUI
    {
        // Neither TRUE nor FALSE, so a command whose state no handler sets does not look disabled.
        BOOL bEnabled = -1;
        CString text;
        void Enable(BOOL bOn) override { bEnabled = bOn; }
        void SetText(LPCTSTR lpszText) override { text = lpszText; }
    };
    auto probe = [&](UINT nID) {
        CProbe p;
        p.m_nID = nID;
        // FALSE tells MFC not to disable a command that has no handler, so the recorded state
        // comes from an update handler.
        p.DoUpdate(m_pFrame, FALSE);
        return p;
    };
    CProbe save = probe(ID_FILE_SAVE);
    EXPECT_EQ(L"Save Job", std::wstring(save.text));
    EXPECT_FALSE(save.bEnabled);
    EXPECT_FALSE(probe(ID_FILE_NEW).bEnabled);
    // The folder and the extension are dropped for the menu texts, so this path reads as daily.
    // Being named and modified also turns Save and New on.
    pBackup->m_strPath = L"C:\\jobs\\daily.zrt";
    pBackup->SetModified(TRUE);
    save = probe(ID_FILE_SAVE);
    EXPECT_EQ(L"Save daily", std::wstring(save.text)) << "the script's name, as the title has it";
    EXPECT_TRUE(save.bEnabled);
    EXPECT_EQ(L"Save daily As...", std::wstring(probe(ID_FILE_SAVE_AS).text));
    EXPECT_TRUE(probe(ID_FILE_NEW).bEnabled);
    EXPECT_EQ(L"Open Job...", std::wstring(probe(ID_FILE_OPEN).text));
    EXPECT_EQ(L"Run Job Script...", std::wstring(probe(ID_RUN_SCRIPT).text));
    EXPECT_EQ(L"Zelq Online Backup - daily*", vyxtest::GetText(m_pFrame->GetSafeHwnd()));  // product, script name, modified
    // A view left modified would raise the save question at a close, and nothing in this test
    // answers it.
    pBackup->SetModified(FALSE);
}

// Global because the routine that opens addresses is a plain function and has no object to keep
// its records in.
std::vector<std::wstring> g_helpOpened;
BOOL g_helpOpens = TRUE;

BOOL RecordHelpOpen(LPCTSTR lpszAddress)
{
    g_helpOpened.push_back(lpszAddress);
    // The test chooses the answer, so one recorder plays both an address that opens and one that
    // nothing opens.
    return g_helpOpens;
}

TEST_F(FrameTest, EveryHelpRequestOpensTheHelpAddressAndSaysOnceWhenNothingOpensIt)
{
    VYX_OPEN_ADDRESS old = SetOpenAddressRoutine(RecordHelpOpen);
    AppState(App()).HelpUrl() = L"https://help.example.invalid/frame";
    // The requests come by three routes: menu commands sent to the frame, the frame's WinHelp and
    // the application's WinHelp. All must end at the same address, whatever help context they
    // name.
    const struct { const char* name; std::function<void()> ask; } requests[] = {
        {"help (57670)", [&] { m_pFrame->SendMessage(WM_COMMAND, ID_HELP); }},
        {"help finder (57667)", [&] { m_pFrame->SendMessage(WM_COMMAND, ID_HELP_FINDER); }},
        {"context help (57669)", [&] { m_pFrame->SendMessage(WM_COMMAND, ID_CONTEXT_HELP); }},
        {"default help (57671)", [&] { m_pFrame->SendMessage(WM_COMMAND, ID_DEFAULT_HELP); }},
        {"a window's help request", [&] { m_pFrame->WinHelp(0, HELP_CONTEXT); }},
        {"the application's help request", [&] { App().WinHelp(7, HELP_CONTEXT); }},
    };
    // Six requests with two outcomes make twelve rounds, and the trace names the one that fails.
    for (BOOL opens : {TRUE, FALSE}) {
        for (const auto& r : requests) {
            SCOPED_TRACE(std::string(r.name) + (opens ? ", opens" : ", nothing opens it"));
            g_helpOpens = opens;
            g_helpOpened.clear();
            // A new answerer for each round, so its list of boxes starts empty and a count of one
            // means one message for this request.
            vyxtest::MessageBoxAnswerer answer(IDOK);
            r.ask();
            // The whole list is compared, so a request that opened the address twice would fail
            // too.
            EXPECT_EQ((std::vector<std::wstring>{L"https://help.example.invalid/frame"}), g_helpOpened);
            if (opens) {
                EXPECT_TRUE(answer.Boxes().empty());
                continue;
            }
            ASSERT_EQ(1u, answer.Boxes().size()) << "one message";
            EXPECT_NE(std::wstring::npos, answer.Boxes()[0].text.find(L"https://help.example.invalid/frame")) << "it names the address";
            EXPECT_EQ(std::wstring(L"Warning"), answer.Boxes()[0].caption);
        }
    }
    // The routine is shared by the whole process; left in place, the recorder would catch the
    // addresses that later tests open.
    SetOpenAddressRoutine(old);
}

TEST_F(FrameTest, TheImportCommandOpensTheDeviceChooserOfAnImport)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    int dialogs = 0;
    bool chooser = false;
    {
        // Set up before the command is sent, because SendMessage does not return until the modal
        // dialog is closed, and the Cancel click in here closes it.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            ++dialogs;
            // The dialog is recognised by its device tree, not by its title, so the check does not
            // depend on the language.
            chooser = ::GetDlgItem(pDlg->GetSafeHwnd(), IDC_SELDEV_TREE) != NULL;
            vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL);
        });
        m_pFrame->SendMessage(WM_COMMAND, ID_IMPORT_MEDIA);
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(1, dialogs) << "the command opens one dialog";
    EXPECT_TRUE(chooser) << "the device chooser, where the medium to import is picked";
    EXPECT_TRUE(boxes.Boxes().empty()) << "a cancelled choice starts nothing and says nothing";
}

// What a real question box of the thread showed: its icon and the places of its buttons.
struct QuestionLook
{
    bool seen = false;
    HICON icon = NULL;
    RECT client = {};
    RECT yes = {}, no = {};
    bool okOrCancelShown = false;
};
// Global because a timer procedure gets no pointer of the caller's through which it could hand
// back its findings.
QuestionLook g_look;

BOOL CALLBACK FindQuestionBox(HWND hWnd, LPARAM lParam)
{
    // Message boxes are windows of the dialog class #32770, which other dialogs share; the Yes
    // button tells the question apart. FALSE ends the enumeration at the first match.
    if (vyxtest::ClassName(hWnd) == L"#32770" && ::IsWindowVisible(hWnd) && ::GetDlgItem(hWnd, IDYES) != NULL) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Runs from the box's own message loop while the asking call is still waiting. It measures the
// box, takes a picture and then posts No, which lets this procedure return before the box closes.
void CALLBACK LookAtQuestion(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    HWND hBox = NULL;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindQuestionBox, reinterpret_cast<LPARAM>(&hBox));
    // The box may not be up yet at this tick; the timer goes on and looks again 100 ms later.
    if (hBox == NULL)
        return;
    ::KillTimer(NULL, idEvent);
    // Button rectangles come in screen coordinates and are turned into the box's client
    // coordinates below, each RECT passed as two points, so they can be compared with the client
    // area.
    g_look.seen = true;
    g_look.icon = reinterpret_cast<HICON>(::SendDlgItemMessageW(hBox, 1088, STM_GETICON, 0, 0));
    ::GetClientRect(hBox, &g_look.client);
    ::GetWindowRect(::GetDlgItem(hBox, IDYES), &g_look.yes);
    ::GetWindowRect(::GetDlgItem(hBox, IDNO), &g_look.no);
    ::MapWindowPoints(NULL, hBox, reinterpret_cast<POINT*>(&g_look.yes), 2);
    ::MapWindowPoints(NULL, hBox, reinterpret_cast<POINT*>(&g_look.no), 2);
    // Looks at the button's own visible style, so an OK or Cancel that exists in the box but is
    // hidden does not count as shown.
    for (int nId : {IDOK, IDCANCEL})
        if (HWND h = ::GetDlgItem(hBox, nId))
            g_look.okOrCancelShown |= (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
    vyxtest::SaveTestShot(hBox, L"question");
    ::PostMessageW(hBox, WM_COMMAND, IDNO, 0);
}

TEST_F(FrameTest, AYesNoQuestionShowsTheQuestionIconAndItsTwoButtonsSideBySide)
{
    // The same question is asked through the application's message box object and through MFC's
    // AfxMessageBox, which gets no icon flag here; both must look alike.
    const struct { const char* name; std::function<int()> ask; } questions[] = {
        {"the application's question", [] { return theMsgBox.Question(IDS_ASK_SAVE_BACKUP, NULL, MB_YESNO); }},
        {"a question with the layer's default icon", [] { return AfxMessageBox(IDS_ASK_SAVE_BACKUP, MB_YESNO); }},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.name);
        // Clears the findings of the round before, so a box that was not seen cannot pass on old
        // measurements.
        g_look = QuestionLook();
        // Without a window Windows picks the timer's id itself, so the returned value is the one
        // to stop it with. The timer must run before the question, which blocks until it is
        // answered.
        const UINT_PTR timer = ::SetTimer(NULL, 0, 100, LookAtQuestion);
        EXPECT_EQ(IDNO, q.ask());
        ::KillTimer(NULL, timer);
        ASSERT_TRUE(g_look.seen) << "no box on the screen";
        // LoadIcon gives a shared handle for a system icon, so comparing handles is enough to tell
        // which icon is shown.
        EXPECT_EQ(::LoadIconW(NULL, IDI_QUESTION), g_look.icon) << "the question icon";
        EXPECT_NE(::LoadIconW(NULL, IDI_INFORMATION), g_look.icon);
        EXPECT_FALSE(g_look.okOrCancelShown);
        // Yes then No, one button's gap apart at most, the pair centred in the box.
        const int width = g_look.yes.right - g_look.yes.left;
        EXPECT_LT(g_look.yes.right, g_look.no.left);
        // With buttons 80 wide the gap may be at most 40, and below, the margins left and right of
        // the pair may differ by at most 20.
        EXPECT_LE(g_look.no.left - g_look.yes.right, width / 2) << "a hole between Yes and No";
        // Yes at 100 to 180 and No at 190 to 270 in a client area 370 wide leave 100 on each side,
        // a difference of 0.
        const int left = g_look.yes.left - g_look.client.left, right = g_look.client.right - g_look.no.right;
        EXPECT_LE(std::abs(left - right), width / 4) << "left " << left << ", right " << right;
    }
}

TEST_F(FrameTest, MessageBoxesUseTheirFixedCaptionsAndTheEnginesErrorText)
{
    vyxtest::MessageBoxAnswerer answer(IDOK);
    struct Case
    {
        std::function<void()> show;
        const wchar_t* caption;
        const wchar_t* text;
        UINT type;
    };
    // The named kinds bring their caption and icon and add the buttons asked for, while the Show
    // forms pass the type on as given. A code with an engine text shows both; 7 has none and shows
    // just the number, filled up to eight hex digits.
    const Case cases[] = {
        {[] { theMsgBox.FailureCode(0xE0020006UL); }, L"Failure", L"Error 0xE0020006 - The device is not known to the engine.", MB_ICONEXCLAMATION},
        {[] { theMsgBox.ErrorCode(7); }, L"Error", L"Error 0x00000007", MB_ICONEXCLAMATION},
        {[] { theMsgBox.Failure(IDS_ENGINE_START_FAILED); }, L"Failure", L"The backup engine could not be started.", MB_ICONEXCLAMATION},
        {[] { theMsgBox.FailureText(L"plain"); }, L"Failure", L"plain", MB_ICONEXCLAMATION},
        {[] { theMsgBox.Error(IDS_ENGINE_START_FAILED); }, L"Error", L"The backup engine could not be started.", MB_ICONEXCLAMATION},
        {[] { theMsgBox.ErrorText(L"e"); }, L"Error", L"e", MB_ICONEXCLAMATION},
        {[] { theMsgBox.Warning(IDS_ENGINE_START_FAILED, NULL, MB_OKCANCEL); }, L"Warning", L"The backup engine could not be started.", MB_ICONEXCLAMATION | MB_OKCANCEL},
        {[] { theMsgBox.WarningText(L"w", NULL, MB_YESNO); }, L"Warning", L"w", MB_ICONEXCLAMATION | MB_YESNO},
        {[] { theMsgBox.Question(IDS_ASK_SAVE_BACKUP, NULL, MB_YESNOCANCEL); }, L"Question", L"The backup job has changed. Do you want to save it?", MB_ICONQUESTION | MB_YESNOCANCEL},
        {[] { theMsgBox.QuestionText(L"q", NULL, MB_YESNO); }, L"Question", L"q", MB_ICONQUESTION | MB_YESNO},
        {[] { theMsgBox.Show(L"c", L"t", MB_OK); }, L"c", L"t", MB_OK},
        {[] { theMsgBox.ShowTextId(L"c", IDS_CAPTION_ERROR, MB_OK); }, L"c", L"Error", MB_OK},
        {[] { theMsgBox.ShowCaptionId(IDS_CAPTION_WARNING, L"t", MB_OK); }, L"Warning", L"t", MB_OK},
        {[] { theMsgBox.ShowIds(IDS_CAPTION_WARNING, IDS_CAPTION_ERROR, MB_OK); }, L"Warning", L"Error", MB_OK},
    };
    for (const Case& c : cases) {
        // One answerer collects the boxes of all cases, so each case has to add exactly one, and
        // the last one in the list is its own.
        const size_t before = answer.Boxes().size();
        c.show();
        ASSERT_EQ(before + 1, answer.Boxes().size());
        const auto& box = answer.Boxes().back();
        EXPECT_EQ(std::wstring(c.caption), box.caption);
        EXPECT_EQ(std::wstring(c.text), box.text);
        // The whole type is compared, so a missing icon and an extra button flag would both show.
        EXPECT_EQ(c.type, box.type);
        EXPECT_EQ(m_pFrame->GetSafeHwnd(), box.owner) << "owned by the main window";
    }
}

} // namespace
