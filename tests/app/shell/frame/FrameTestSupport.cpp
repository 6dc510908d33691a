// The frame tests' application object, language library, frame and test views.
#include "FrameTestSupport.h"
#include "AppTestSupport.h"
#include "TestPrograms.h"
#include "TestWait.h"
#include "VyxUtils.h"

// Supplies the world the frame tests run in: the one global application object that MFC expects, a
// shared log of calls, and views whose overrides write their name and view id to it. SetUp loads
// the resources, prepares the application and then creates the frame, and a failed step ends the
// set-up there. Tests act on the frame and read the log to see what reached the views and in which
// order.
CKestBackXApp theApp;

namespace frametest {

void CallLog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back(entry);
}

std::vector<std::string> CallLog::Take()
{
    // Swapping under the lock hands out and empties the list in one step, so an entry added by
    // another thread lands in this batch or the next and is not lost.
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> entries;
    entries.swap(m_entries);
    return entries;
}

std::vector<std::string> CallLog::Get()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_entries;
}

CallLog& Log()
{
    // Made at the first call, which C++ keeps to one thread even when several arrive together.
    static CallLog log;
    return log;
}

void CTestView::InitializeView()
{
    SetModified(TRUE);  // ignored: the application is filling the view
    Log().Add("Init " + std::to_string(GetViewId()));
}

void CTestView::Refresh()
{
    m_dwRefreshThread = GetCurrentThreadId();
    Log().Add("Refresh " + std::to_string(GetViewId()));
}

void CTestView::OnViewActivated()
{
    Log().Add("Activated " + std::to_string(GetViewId()));
}

void CTestView::OnFrameClosing()
{
    Log().Add("Closing " + std::to_string(GetViewId()));
}

BOOL CTestView::SaveScript(LPCTSTR)
{
    // The attempt is counted and logged before the answer, so a save set to fail is seen as well.
    ++m_nSaves;
    Log().Add("Save " + std::to_string(GetViewId()));
    return m_bSaveSucceeds;
}

void CTestView::SetMediaChanged()
{
    Log().Add("Media " + std::to_string(GetViewId()));
}

void CTestView::OnJobMessage(int nCode, LPCTSTR lpszText)
{
    char text[256] = "";
    WideCharToMultiByte(CP_UTF8, 0, lpszText, -1, text, sizeof(text), NULL, NULL);
    Log().Add("Job " + std::to_string(GetViewId()) + " " + std::to_string(nCode) + " " + text);
}

void CTestView::SetDrPercent(int nPercent)
{
    Log().Add("Percent " + std::to_string(nPercent));
}

CKestBackXApp& FrameTest::App()
{
    return theApp;
}

void FrameTest::SetUp()
{
    ASSERT_TRUE(LoadAppResources(L"Zelq_Online_Backup", vyxtest::ProgramFolder().c_str())) << "the language library of the program folder";
    ASSERT_NO_FATAL_FAILURE(apptest::PrepareApplication(theApp, L"VyxShellTests"));
    // Drops what earlier tests left in the log before the new frame can add to it.
    Log().Take();
    ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    m_pFrame->ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
}

void FrameTest::TearDown()
{
    apptest::DestroyMainFrame(theApp);
}

CTestView* FrameTest::AddTestView(int nViewId, int nTabCaptionId)
{
    CTestView* pView = new CTestView(nViewId, nTabCaptionId);
    EXPECT_TRUE(m_pFrame->AddView(pView));
    return pView;
}

bool FrameTest::CloseFrame()
{
    // The handle is read first because MFC deletes a frame object with its window; after a
    // successful close m_pFrame must not be used. Clearing the two application pointers below
    // keeps TearDown from reaching the deleted frame.
    HWND hWnd = m_pFrame->GetSafeHwnd();
    ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
    const bool bGone = !::IsWindow(hWnd);
    if (bGone) {
        AppState(theApp).MainFrame() = NULL;
        theApp.m_pMainWnd = NULL;
    }
    return bGone;
}

} // namespace frametest
