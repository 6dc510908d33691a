// The common notification handler: the wait window of 350 to 352 on its own thread, the answer
// that lets every event reach the other clients, and the about box.
#include <gtest/gtest.h>
#include <afxwin.h>
#include "TestWait.h"
#include "TestWindows.h"
#include "VyxNotify.h"
#include "VyxUtils.h"

namespace {

class CNotifyTestApp : public CWinApp
{
public:
    CNotifyTestApp() : CWinApp(L"Notify Tests") {}
};
// A global, so that the application object exists before main starts any test.
CNotifyTestApp theApp;

// The longest wait, in milliseconds, for something the wait window's own thread has to do.
const DWORD kWindowBudgetMs = 10000;

// Writable copies of three texts, since string literals are const. Each must fit 512 characters
// with its terminator; wcscpy_s treats a longer one as an error instead of cutting it.
struct Texts
{
    wchar_t t1[512] = L"";
    wchar_t t2[512] = L"";
    wchar_t t3[512] = L"";
    Texts(const wchar_t* a = L"", const wchar_t* b = L"", const wchar_t* c = L"")
    {
        wcscpy_s(t1, a);
        wcscpy_s(t2, b);
        wcscpy_s(t3, c);
    }
};

// The buffers end with this call, so the handler cannot keep pointers to them for the window's
// thread to read later.
long Notify(int code, const wchar_t* a = L"", const wchar_t* b = L"", const wchar_t* c = L"")
{
    Texts t(a, b, c);
    return CommonNotifyProc(NULL, code, t.t1, t.t2, t.t3, NULL);
}

class NotifyTest : public testing::Test
{
protected:
    // Runs after a failed ASSERT too, so an open wait window does not carry over into the next
    // test.
    void TearDown() override { CloseCommonWaitWindow(); }
};

TEST_F(NotifyTest, TheWaitWindowRunsOnItsOwnThreadUntil352)
{
    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Notify(350, L"", L"", L"hide-btn"));
    // The handle is read without pumping first: the window must already exist when 350 returns.
    HWND hWait = GetCommonWaitWindow();
    ASSERT_NE(nullptr, hWait);
    EXPECT_NE(GetCurrentThreadId(), GetWindowThreadProcessId(hWait, NULL)) << "its own thread";
    EXPECT_TRUE(IsWindowVisible(hWait));
    EXPECT_EQ(L"Please Wait", vyxtest::GetText(hWait));
    EXPECT_FALSE(IsWindowVisible(vyxtest::FindControl(hWait, 102))) << "hide-btn hides the Hide button";

    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Notify(351, L"Reading the disks of this computer..."));
    // The text is polled, so the check also holds when the other thread applies it after 351 has
    // returned.
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return vyxtest::GetText(hWait, 101) == L"Reading the disks of this computer..."; }, kWindowBudgetMs));
    // The window answers while this (the program's UI) thread does not pump at all.
    DWORD_PTR result = 0;
    // WM_NULL has no effect, but the call returns nonzero only if the window's thread takes the
    // message within 2 seconds.
    EXPECT_NE(0, SendMessageTimeoutW(hWait, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result));
    EXPECT_TRUE(vyxtest::SaveWindowPng(hWait, vyxtest::ShotPath(L"NotifyTest.WaitWindow")));

    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Notify(352));
    EXPECT_EQ(nullptr, GetCommonWaitWindow());
    // The handle is forgotten as soon as 352 returns, while the window itself may take until the
    // end of the budget to disappear.
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return !IsWindow(hWait); }, kWindowBudgetMs));
}

TEST_F(NotifyTest, WithoutHideBtnTheButtonStaysAndHidesTheWindow)
{
    Notify(350, L"Working");
    HWND hWait = GetCommonWaitWindow();
    ASSERT_NE(nullptr, hWait);
    HWND hHide = vyxtest::FindControl(hWait, 102);
    EXPECT_TRUE(IsWindowVisible(hHide));
    EXPECT_EQ(L"Working", vyxtest::GetText(hWait, 101));
    // This is the message a real click sends to the parent: the control id in the low word and the
    // notification in the high word. SendMessageW returns only after it is handled, so visibility
    // can be checked at once.
    SendMessageW(hWait, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), reinterpret_cast<LPARAM>(hHide));
    EXPECT_FALSE(IsWindowVisible(hWait));
    EXPECT_EQ(hWait, GetCommonWaitWindow()) << "hidden, not closed";
    // A second 350 while it is open reuses the window.
    Notify(350, L"Again");
    EXPECT_EQ(hWait, GetCommonWaitWindow());
    Notify(352);
    EXPECT_EQ(nullptr, GetCommonWaitWindow());
    Notify(352);  // closing what is closed changes nothing
    EXPECT_EQ(nullptr, GetCommonWaitWindow());
}

TEST_F(NotifyTest, EveryOtherCodeIsLeftForTheOtherClients)
{
    // 0x00010064 carries 100 in its low word, and the whole value must still count as a code of
    // its own.
    for (int code : {0, 54, 100, 999, 0x00010064, 602, -1})
        EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Notify(code, L"a", L"b", L"c")) << code;
    // With a code it does not handle, the handler must accept null texts.
    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, CommonNotifyProc(NULL, 999, NULL, NULL, NULL, NULL));
    EXPECT_EQ(nullptr, GetCommonWaitWindow());
}

TEST(NotifyAbout, TheAboutBoxShowsTheEditionsRecord)
{
    // The expected texts come from the record itself, so the test holds for whichever edition is
    // built.
    JBR_OEM_INFO oem;
    GetOEMDataTCHAR(&oem);
    std::wstring product, version, build, copyright, caption;
    // Set up before the box opens, because CommonAboutBox blocks until it is closed. The callback
    // copies the texts while the controls still exist and then presses OK, which lets the call
    // return.
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        HWND h = pWnd->GetSafeHwnd();
        caption = vyxtest::GetText(h);
        product = vyxtest::GetText(h, 201);
        version = vyxtest::GetText(h, 202);
        build = vyxtest::GetText(h, 203);
        copyright = vyxtest::GetText(h, 204);
        vyxtest::SaveWindowPng(h, vyxtest::ShotPath(L"NotifyAbout.AboutBox"));
        vyxtest::Click(h, IDOK);
    });
    CommonAboutBox(NULL, NULL);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(std::wstring(L"About ") + oem.oemProductName, caption);
    EXPECT_EQ(std::wstring(oem.oemProductName), product);
    EXPECT_EQ(L"Version " + std::to_wstring(oem.oemMajorVersion.value) + L"." + std::to_wstring(oem.oemMinorVersion.value), version);
    EXPECT_EQ(L"Build " + std::to_wstring(oem.oemBuildNumber.value), build);
    EXPECT_EQ(std::wstring(oem.oemCopyrightInfo), copyright);
}

} // namespace
