#pragma once
// The frame tests' world: the application object (not started: the tests set up what they need),
// the main application's language library, a main frame of the real class, and test views that
// log what the frame and the dispatcher ask of them.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <mutex>
#include <string>
#include <vector>
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "CViewFramework.h"

namespace frametest {

// Calls reaching the test views, in order ("Refresh 3566", "Media 3594", "Job 3598 54 text",
// "Closing 3553", ...), from whatever thread they come.
class CallLog
{
public:
    void Add(const std::string& entry);
    std::vector<std::string> Take();
    std::vector<std::string> Get();

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};
CallLog& Log();

class CTestView : public CViewFramework, public IMediaChangedTarget, public IJobMessageTarget
{
public:
    CTestView(int nViewId, int nTabCaptionId, int nTabOrder = 10) : CViewFramework(nViewId, nTabCaptionId, nTabOrder, 0) {}
    void InitializeView() override;
    void NewScript() override {}
    void Refresh() override;
    void OnViewActivated() override;
    void OnFrameClosing() override;
    BOOL IsAvailable() override { return m_bAvailable; }
    BOOL SaveScript(LPCTSTR lpszPath) override;
    void GetScriptPath(CString& strPath) override { strPath = m_strPath; }
    void SetMediaChanged() override;
    void OnJobMessage(int nCode, LPCTSTR lpszText) override;
    void SetDrPercent(int nPercent) override;
    BOOL m_bAvailable = TRUE;
    BOOL m_bSaveSucceeds = TRUE;
    CString m_strPath;
    int m_nSaves = 0;
    DWORD m_dwRefreshThread = 0;
};

// A started frame: language library loaded, notification mutex allocated, the frame created
// from resource 128 with the real class, accepting notifications off.
class FrameTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    CTestView* AddTestView(int nViewId, int nTabCaptionId);
    // Closes the frame through WM_CLOSE; TRUE when the window went.
    bool CloseFrame();
    CKestBackXApp& App();
    CMainFrame* m_pFrame = NULL;
};

} // namespace frametest
