// The wait window: shown only after its delay, centred on its owner, texts from the progress
// message, Hide and Cancel; its message pump leaves WM_QUIT for the real loop.
#include <gtest/gtest.h>
#include "CAnimateWait.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace {

// Drives the wait window with tick values the tests make up, so delays are crossed without
// sleeping and the results do not depend on the machine's speed. The first value given to Step
// starts the clock, and later ones decide when the window is created. One test follows a window
// from creation through its texts to Hide; the others check the cancel flag, which belongs to the
// class, and a WM_QUIT already pending when Step runs.
TEST(AnimateWait, AppearsOnlyAfterItsDelayCentredOnItsOwner)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, NULL, L"Owner", WS_POPUP | WS_CAPTION, 100, 100, 600, 400, NULL, NULL));
    owner.ShowWindow(SW_SHOW);  // a hidden owner is not centred on
    CAnimateWait wait(&owner);
    wait.Step(10000);
    wait.Step(10200);
    wait.Step(10300);
    EXPECT_EQ(nullptr, wait.m_hWnd) << "300 ms of work shows nothing";
    // Time counts from the first Step: 10300 - 10000 = 300 is still too early, and 301 ms is the
    // first value to show the window, so the limit itself is excluded.
    wait.Step(10301);
    ASSERT_NE(nullptr, wait.m_hWnd);
    EXPECT_TRUE(wait.IsWindowVisible());
    HWND hFirst = wait.m_hWnd;
    wait.Step(12000);
    EXPECT_EQ(hFirst, wait.m_hWnd) << "shown once";
    CRect ro, rw;
    owner.GetWindowRect(&ro);
    wait.GetWindowRect(&rw);
    // Halving an odd difference in size loses half a pixel, so the centres may be one apart.
    EXPECT_LE(abs(ro.CenterPoint().x - rw.CenterPoint().x), 1) << ro.CenterPoint().x << " vs " << rw.CenterPoint().x;
    EXPECT_LE(abs(ro.CenterPoint().y - rw.CenterPoint().y), 1) << ro.CenterPoint().y << " vs " << rw.CenterPoint().y;

    // Progress texts: "first,second" with the second's last three characters cut.
    const UINT msg = CAnimateWait::GetUpdateProgressMessage();
    wait.SendMessage(msg, reinterpret_cast<WPARAM>(L"Copying files"), reinterpret_cast<LPARAM>(L"C:\\Data\\a.doc,1234"));
    EXPECT_EQ(L"Copying files", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_STATUS));
    EXPECT_EQ(L"C:\\Data\\a.doc", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_LINE1));
    EXPECT_EQ(L"1", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_LINE2));
    // The null first text leaves the status as it was. Cutting three characters from "abc" leaves
    // nothing, so the "1" of the message before must stay.
    wait.SendMessage(msg, 0, reinterpret_cast<LPARAM>(L"C:\\Data\\b.doc,abc"));
    EXPECT_EQ(L"C:\\Data\\b.doc", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_LINE1));
    EXPECT_EQ(L"1", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_LINE2)) << "three characters or fewer leave the line";
    EXPECT_EQ(L"Copying files", vyxtest::GetText(wait.m_hWnd, IDC_WAIT_STATUS));
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(wait.m_hWnd, vyxtest::ShotPath(L"AnimateWait"), &error)) << CStringA(error.c_str()).GetString();

    // Hide: gone for good.
    vyxtest::Click(wait.m_hWnd, IDC_WAIT_HIDE);
    EXPECT_FALSE(wait.IsWindowVisible());
    EXPECT_TRUE(wait.IsHiddenByUser());
    wait.Step(20000);
    EXPECT_FALSE(wait.IsWindowVisible());
    wait.DestroyWindow();
    owner.DestroyWindow();
}

TEST(AnimateWait, CancelSetsTheProcessFlagAndANewWaitClearsIt)
{
    {
        CAnimateWait wait;
        wait.m_bShowCancel = true;
        wait.Step(0);
        wait.Step(1000);
        ASSERT_NE(nullptr, wait.m_hWnd);
        EXPECT_FALSE(CAnimateWait::IsCancelRequested());
        vyxtest::Click(wait.m_hWnd, IDCANCEL);
        EXPECT_TRUE(wait.IsCancelled());
        EXPECT_TRUE(CAnimateWait::IsCancelRequested());
        EXPECT_FALSE(wait.IsWindowVisible());
    }
    // The cancelled wait has gone with its block. The flag is read through the class and not
    // through an object, so without a reset the old Cancel would stop this wait too.
    CAnimateWait next;
    next.m_bShowCancel = false;
    next.Step(5000);
    EXPECT_FALSE(CAnimateWait::IsCancelRequested()) << "a new wait starts uncancelled";
    next.Step(6000);
    ASSERT_NE(nullptr, next.m_hWnd);
    EXPECT_EQ(0, ::GetWindowLongW(::GetDlgItem(next.m_hWnd, IDCANCEL), GWL_STYLE) & WS_VISIBLE) << "Cancel hidden on request";
}

TEST(AnimateWait, ThePumpLeavesWmQuitForTheRealLoop)
{
    CAnimateWait wait;
    ::PostQuitMessage(7);
    wait.Step(0);
    // 50 ms is below the delay, so no window appears and only the handling of messages is tested.
    wait.Step(50);
    MSG msg;
    ASSERT_TRUE(::PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT was swallowed";
    EXPECT_EQ(7u, msg.wParam);
}

} // namespace
