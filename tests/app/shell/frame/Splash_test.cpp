// The start-up splash: its picture, the three lines where the edition puts them, dark or light.
#include "FrameTestSupport.h"
#include "CSplashDlg.h"
#include "ShellIds.h"
#include "TestWindows.h"

using namespace frametest;

namespace {

// Creates the splash once light and once dark, fills its three lines, then checks text colour,
// window size, line positions and the text read back from the controls. Each pass ends with a
// picture saved under a name of its own, so the dark one does not overwrite the light.
TEST_F(FrameTest, TheSplashTakesItsPictureSizeAndPlacesItsLines)
{
    for (BOOL bDark : {FALSE, TRUE}) {
        CSplashDlg splash(bDark);
        // Stops the test on failure, since the GetDlgItem results below are dereferenced
        // unchecked.
        ASSERT_TRUE(splash.Create(NULL));
        splash.SetInfoLine(L"Copyright (C) Zelqtek. All rights reserved.");
        splash.SetTitleLine(L"Version 14.1 (Build 1)");
        splash.SetStatusLine(L"Connecting to the backup engine...");
        EXPECT_EQ(bDark ? RGB(0, 0, 0) : RGB(255, 255, 255), splash.m_crText);
        const CSize bitmap = splash.GetBitmapSize();
        EXPECT_EQ(CSize(480, 440), bitmap);
        CRect rcWindow;
        splash.GetWindowRect(rcWindow);
        // One frame width is added in all, not one per side: with a metric of 3, 480 gives 483.
        EXPECT_EQ(bitmap.cx + GetSystemMetrics(SM_CXFIXEDFRAME), rcWindow.Width());
        EXPECT_EQ(bitmap.cy + GetSystemMetrics(SM_CYFIXEDFRAME), rcWindow.Height());
        CRect rcClient, rcStatus, rcTitle, rcInfo;
        splash.GetClientRect(rcClient);
        splash.GetDlgItem(IDC_SPLASH_STATUS)->GetWindowRect(rcStatus);
        splash.GetDlgItem(IDC_SPLASH_TITLE)->GetWindowRect(rcTitle);
        splash.GetDlgItem(IDC_SPLASH_INFO)->GetWindowRect(rcInfo);
        // GetWindowRect gives screen coordinates; unconverted, the positions would shift with the
        // dialog's place on the desktop.
        splash.ScreenToClient(rcStatus);
        splash.ScreenToClient(rcTitle);
        splash.ScreenToClient(rcInfo);
        EXPECT_EQ(345, rcStatus.top);
        // Measured from the client edge, not the bitmap's 480, because the frame takes its share
        // of the window width.
        EXPECT_EQ(rcClient.right - 20, rcStatus.right);
        EXPECT_EQ(360, rcTitle.top);
        EXPECT_EQ(rcClient.right - 20, rcTitle.right);
        EXPECT_EQ(CPoint(20, 412), rcInfo.TopLeft());
        EXPECT_EQ(L"Version 14.1 (Build 1)", vyxtest::GetText(splash.GetSafeHwnd(), IDC_SPLASH_TITLE));
        EXPECT_EQ(L"Connecting to the backup engine...", vyxtest::GetText(splash.GetSafeHwnd(), IDC_SPLASH_STATUS));
        splash.ShowWindow(SW_SHOW);
        EXPECT_TRUE(vyxtest::SaveWindowPng(splash.GetSafeHwnd(), vyxtest::ShotPath(bDark ? L"Splash.Dark" : L"Splash.Light")));
        splash.DestroyWindow();
    }
}

} // namespace
