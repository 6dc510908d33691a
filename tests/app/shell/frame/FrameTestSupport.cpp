// The frame tests' application object, language library, frame and test views.
#include "FrameTestSupport.h"
#include "TestPrograms.h"
#include "TestWait.h"
#include "VyxUtils.h"

CKestBackXApp theApp;

namespace frametest {

void CallLog::Add(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back(entry);
}

std::vector<std::string> CallLog::Take()
{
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
    static bool s_bOnce = false;
    if (!s_bOnce) {
        theApp.SetRegistryKey(L"VyxShellTests");
        s_bOnce = true;
    }
    if (theApp.m_hNotifyMutex == NULL) {
        ASSERT_EQ(0u, SvcAllocateMutex(&theApp.m_hNotifyMutex));
    }
    theApp.m_bAccepting = FALSE;
    theApp.m_nActiveCallbacks = 0;
    theApp.StartNotificationActions();
    GetOEMDataTCHAR(&theApp.m_oem);
    theApp.m_nMsgTerminateApp = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
    theApp.m_nMsgActivate = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.Activate");
    Log().Take();
    m_pFrame = new CMainFrame;
    theApp.m_pMainFrame = m_pFrame;
    theApp.m_pMainWnd = m_pFrame;
    ASSERT_TRUE(m_pFrame->LoadFrame(128, 0xCF0000, NULL, NULL));
    m_pFrame->ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
}

void FrameTest::TearDown()
{
    if (theApp.m_pMainFrame != NULL && ::IsWindow(theApp.m_pMainFrame->GetSafeHwnd()))
        theApp.m_pMainFrame->DestroyWindow();
    theApp.m_pMainFrame = NULL;
    theApp.m_pMainWnd = NULL;
    theApp.m_bAccepting = FALSE;
    vyxtest::PumpPending();
}

CTestView* FrameTest::AddTestView(int nViewId, int nTabCaptionId)
{
    CTestView* pView = new CTestView(nViewId, nTabCaptionId);
    EXPECT_TRUE(m_pFrame->AddView(pView));
    return pView;
}

bool FrameTest::CloseFrame()
{
    HWND hWnd = m_pFrame->GetSafeHwnd();
    ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
    const bool bGone = !::IsWindow(hWnd);
    if (bGone) {
        theApp.m_pMainFrame = NULL;
        theApp.m_pMainWnd = NULL;
    }
    return bGone;
}

} // namespace frametest
