// The timed message box: the count-down in its text, the time-out pressing the default button,
// a click before it, and a box without a time-out.
#include "TrayTest.h"
#include "CDlgTimedMessageBox.h"
#include <functional>

namespace {

class TimedBoxTest : public TrayTest {};

// What the test does while a box runs: a thread timer of the test's thread (the box's loop
// dispatches it) calls the action each 200 ms with the box's window, once found.
struct BoxWatch
{
    std::function<bool(HWND)> action;  // true: done
    std::wstring caption;
    UINT_PTR timer = 0;
    bool done = false;
};
BoxWatch* g_watch = NULL;

BOOL CALLBACK FindBox(HWND hWnd, LPARAM lParam)
{
    wchar_t text[256] = L"", cls[16] = L"";
    GetWindowTextW(hWnd, text, 256);
    GetClassNameW(hWnd, cls, 16);
    if (IsWindowVisible(hWnd) && wcscmp(cls, L"#32770") == 0 && g_watch->caption == text) {
        *reinterpret_cast<HWND*>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK WatchTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_watch == NULL || g_watch->done)
        return;
    HWND box = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box != NULL && g_watch->action(box))
        g_watch->done = true;
}

int RunBox(const wchar_t* text, const wchar_t* caption, DWORD timeout, const wchar_t* format, BOOL* answered, std::function<bool(HWND)> action)
{
    BoxWatch watch;
    watch.action = action;
    watch.caption = caption;
    g_watch = &watch;
    watch.timer = SetTimer(NULL, 0, 200, WatchTick);
    const int result = CDlgTimedMessageBox::MessageBox(MB_RETRYCANCEL | MB_SETFOREGROUND | MB_TOPMOST, text, caption, timeout, IDCANCEL, format, NULL, answered);
    KillTimer(NULL, watch.timer);
    g_watch = NULL;
    return result;
}

std::wstring BoxText(HWND box)
{
    return vyxtest::GetText(GetDlgItem(box, 0xFFFF));
}

TEST_F(TimedBoxTest, CountsDownAndEndsWithTheDefaultButton)
{
    std::vector<std::wstring> texts;
    bool shot = false;
    BOOL answered = TRUE;
    const DWORD start = GetTickCount();
    const int result = RunBox(L"The job could not reach its device. Retry?", L"Timed box test", 3000, L" %d", &answered, [&](HWND box) {
        const std::wstring t = BoxText(box);
        if (texts.empty() || texts.back() != t)
            texts.push_back(t);
        if (!shot) {
            shot = true;
            Shot(box);
        }
        return false;
    });
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_FALSE(answered);
    EXPECT_GE(elapsed, 2900u);
    EXPECT_LT(elapsed, 8000u);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(L"The job could not reach its device. Retry? 3", texts[0]);
    EXPECT_EQ(L"The job could not reach its device. Retry? 2", texts[1]);
}

TEST_F(TimedBoxTest, AClickBeforeTheTimeOutIsTheAnswer)
{
    BOOL answered = FALSE;
    const int result = RunBox(L"Retry now?", L"Timed box click", 20000, L" %d", &answered, [&](HWND box) {
        PostMessageW(box, WM_COMMAND, IDRETRY, reinterpret_cast<LPARAM>(GetDlgItem(box, IDRETRY)));
        return true;
    });
    EXPECT_EQ(IDRETRY, result);
    EXPECT_TRUE(answered);
}

TEST_F(TimedBoxTest, WithoutATimeOutThereIsNoCountDown)
{
    BOOL answered = FALSE;
    int ticks = 0;
    std::wstring text;
    const int result = RunBox(L"Keep waiting?", L"Timed box forever", 0xFFFFFFFF, L" %d", &answered, [&](HWND box) {
        text = BoxText(box);
        if (++ticks < 8)
            return false;
        PostMessageW(box, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(box, IDCANCEL)));
        return true;
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(answered) << "the user ended it";
    EXPECT_EQ(L"Keep waiting?", text);
}

TEST_F(TimedBoxTest, AnEmptyFormatStillEndsAtTheTimeOut)
{
    BOOL answered = TRUE;
    std::wstring text;
    const int result = RunBox(L"Plain", L"Timed box plain", 1500, L"", &answered, [&](HWND box) {
        text = BoxText(box);
        return false;
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_FALSE(answered);
    EXPECT_EQ(L"Plain", text);
}

} // namespace
