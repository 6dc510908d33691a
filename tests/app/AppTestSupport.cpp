// The application object and the frame of the main application's window tests.
#include "AppTestSupport.h"
#include "CMainFrame.h"
#include "JobParts.h"
#include "ShellIds.h"
#include "TestWait.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"

namespace apptest {

namespace {

class CWindowTestParts : public CJobParts
{
public:
    void AddViews(CMainFrame&) override { ADD_FAILURE() << "a window test adds the views it needs itself"; }
    void RunStartupWizard() override { ADD_FAILURE() << "a window test runs no start-up"; }
};

CWindowTestParts g_parts;

} // namespace

void RegisterJobParts()
{
    SetProgramParts(&g_parts);
}

void PrepareApplication(CKestBackXApp& app, const wchar_t* lpszRegistryKey)
{
    static bool s_bKeySet = false;
    if (!s_bKeySet) {
        app.SetRegistryKey(lpszRegistryKey);
        s_bKeySet = true;
    }
    if (AppState(app).NotifyMutex() == NULL) {
        ASSERT_EQ(0u, SvcAllocateMutex(&AppState(app).NotifyMutex()));
    }
    AppState(app).Accepting() = FALSE;
    AppState(app).ActiveCallbacks() = 0;
    app.StartNotificationActions();
    GetOEMDataTCHAR(&AppState(app).Oem());
    // TerminateApp and Activate go to every top-level window of the session: another test
    // program's engine service says TerminateApp as it stops, a tray test ends the session's trays
    // with it, and a second start of the real application says Activate. A test's frame heard them
    // from whatever ran beside it (closing, its end posting WM_QUIT and ending every dialog after
    // it), so the frames of these tests answer neither; the real program's tests check both.
    AppState(app).TerminateAppMessage() = 0;
    AppState(app).ActivateMessage() = 0;
}

void CreateMainFrame(CKestBackXApp& app, CMainFrame*& pFrame)
{
    // The frame's commands run the job layer's parts, as in the program.
    RegisterJobParts();
    pFrame = new CMainFrame;
    AppState(app).MainFrame() = pFrame;
    app.m_pMainWnd = pFrame;
    ASSERT_TRUE(pFrame->LoadFrame(IDR_MAINFRAME, 0xCF0000, NULL, NULL));
}

void DestroyMainFrame(CKestBackXApp& app)
{
    if (app.MainFrame() != NULL && ::IsWindow(app.MainFrame()->GetSafeHwnd()))
        app.MainFrame()->DestroyWindow();
    AppState(app).MainFrame() = NULL;
    app.m_pMainWnd = NULL;
    AppState(app).Accepting() = FALSE;
    vyxtest::PumpPending();
}

} // namespace apptest
