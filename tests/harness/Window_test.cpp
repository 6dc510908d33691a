// Proves the window path of the test set-up: a real top-level window under the X server,
// driven by messages and read back.
#include <gtest/gtest.h>
#include <windows.h>
#include "TestWait.h"

namespace {

// A window procedure keeps a running total in the window's user data and mirrors it in the
// caption. The fixture makes one such window for a test and destroys it afterwards. One test sends
// the message and gets the new total as the return value; the other starts a timer whose handler
// posts the message, so the total changes only while the queue is pumped.
const UINT WM_ADD = WM_APP + 1;

LRESULT CALLBACK AdderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ADD: {
        LONG_PTR total = GetWindowLongPtrW(hwnd, GWLP_USERDATA) + static_cast<LONG_PTR>(wParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, total);
        wchar_t text[32];
        wsprintfW(text, L"total %d", static_cast<int>(total));
        SetWindowTextW(hwnd, text);
        return total;
    }
    case WM_TIMER:
        // A window timer repeats until it is killed; a second tick would post another 100 and
        // carry the total past the value the test waits for.
        KillTimer(hwnd, wParam);
        PostMessageW(hwnd, WM_ADD, 100, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class TopLevelWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = AdderProc;
        wc.hInstance = GetModuleHandleW(NULL);
        wc.lpszClassName = L"VyxHarnessAdder";
        // The class outlives the window, so the second registration in the process fails and
        // creation uses the class already there.
        RegisterClassW(&wc);
        SetLastError(0xdeadbeef);
        m_hwnd = CreateWindowExW(0, L"VyxHarnessAdder", L"start", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                                 NULL, NULL, wc.hInstance, NULL);
        ASSERT_TRUE(m_hwnd != NULL) << "CreateWindowEx failed, error " << GetLastError()
                                    << " (is DISPLAY set to a running X server?)";
        ShowWindow(m_hwnd, SW_SHOW);
    }
    void TearDown() override
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }
    HWND m_hwnd = NULL;
};

TEST_F(TopLevelWindow, SentMessageChangesStateAndCaption)
{
    EXPECT_EQ(5, SendMessageW(m_hwnd, WM_ADD, 5, 0));
    // The total survives between messages: 5 + 7 = 12.
    EXPECT_EQ(12, SendMessageW(m_hwnd, WM_ADD, 7, 0));
    wchar_t caption[64] = L"";
    GetWindowTextW(m_hwnd, caption, 64);
    EXPECT_STREQ(L"total 12", caption);
    EXPECT_TRUE(IsWindowVisible(m_hwnd));
}

TEST_F(TopLevelWindow, TimerPostsMessageThroughTheLoop)
{
    SetTimer(m_hwnd, 1, 20, NULL);
    const bool arrived = vyxtest::PumpUntil([&] { return GetWindowLongPtrW(m_hwnd, GWLP_USERDATA) == 100; }, 5000);
    EXPECT_TRUE(arrived) << "total is " << GetWindowLongPtrW(m_hwnd, GWLP_USERDATA);
}

} // namespace
