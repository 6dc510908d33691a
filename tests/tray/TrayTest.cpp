// The tray tests' application object and fixture.
#include "TrayTest.h"
#include "Vyxw32sup.h"

// The test program's tray application object (the program's own lives in VyxCtrl.exe).
CEngUIApp theTrayApp;

// The base fixture runs first because Engine(), stored and queried below, comes from it.
void TrayTest::SetUp()
{
    WindowTest::SetUp();
    // A fatal failure or a skip in the base returns only from the base's SetUp, so it has to be
    // asked for here before the engine is used.
    if (HasFatalFailure() || IsSkipped())
        return;
    CEngUIApp& app = App();
    app.m_pControl = Engine();
    ASSERT_EQ(0u, Engine()->JbrGetOEMInfo(&app.m_oemInfo));
    app.RegisterMessages();
    wcsncpy_s(app.m_szModuleDir, vyxtest::ProgramFolder().c_str(), _TRUNCATE);
    app.m_strModuleDir = app.m_szModuleDir;
    app.m_nOperationStatusToastTimeOut = 5;
    CPopupControl& popup = ThePopupControl();
    popup.m_ptLast.x = popup.m_ptLast.y = -1;
    popup.m_bDontShowAgain = FALSE;
    popup.m_nTimeOutFailedLogToast = 0;
    popup.TakeAnswer();
}

void TrayTest::TearDown()
{
    // The toasts go first, while the application object still has its engine and windows.
    ThePopupControl().CloseAll();
    CEngUIApp& app = App();
    app.m_pTrayDlg = NULL;
    app.m_pMainWnd = NULL;
    app.m_pControl = NULL;
    WindowTest::TearDown();
}

// The result starts as the fallback, so a profile that cannot be opened gives it back too; -1
// survives the casts to DWORD and back.
int TrayTest::ReadMessaging(const char* key, int fallback)
{
    HSVCPROFILE profile = NULL;
    DWORD value = static_cast<DWORD>(fallback);
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        SvcGetProfileDword(profile, "messaging", key, static_cast<DWORD>(fallback), &value);
        SvcReleaseProfile(profile);
    }
    return static_cast<int>(value);
}

void TrayTest::WriteMessaging(const char* key, int value)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
    // A failed write is only recorded, so that the profile is still released.
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "messaging", key, static_cast<DWORD>(value)));
    SvcReleaseProfile(profile);
}

std::vector<CXTPPopupControl*> TrayTest::Toasts()
{
    std::vector<CXTPPopupControl*> toasts;
    CPtrList& list = ThePopupControl().m_listToasts;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        toasts.push_back(static_cast<CXTPPopupControl*>(list.GetNext(pos)));
    return toasts;
}

// True means that the messages were sent, not that the toast reacted to them.
bool TrayTest::ClickItem(CXTPPopupControl* pPopup, int nId)
{
    CXTPPopupItem* pItem = pPopup != NULL ? pPopup->FindItem(nId) : NULL;
    if (pItem == NULL || pPopup->GetSafeHwnd() == NULL)
        return false;
    const CRect rc = pItem->GetRect();
    const LPARAM at = MAKELPARAM(rc.left + 3, rc.top + 3);
    // The handle is copied because a handler may destroy the popup during the clicks; pPopup is
    // not touched after this.
    HWND hWnd = pPopup->m_hWnd;
    ::SendMessageW(hWnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(hWnd, WM_LBUTTONUP, 0, at);
    return true;
}

void TrayTest::Settle()
{
    vyxtest::PumpPending();
}
