// The timed message box: the count-down in its text, the time-out pressing the default button,
// a click before it, and a box without a time-out.
#include "TrayTest.h"
#include "CDlgTimedMessageBox.h"
#include "TrayIds.h"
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
    bool busy = false;  // the action pumps messages (a picture waits for the paint): no second call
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
    if (g_watch == NULL || g_watch->done || g_watch->busy)
        return;
    HWND box = NULL;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == NULL)
        return;
    g_watch->busy = true;
    if (g_watch->action(box))
        g_watch->done = true;
    g_watch->busy = false;
}

const UINT kQuestionStyle = MB_RETRYCANCEL | MB_SETFOREGROUND | MB_TOPMOST;  // the tray's question

int RunBox(const wchar_t* text, const wchar_t* caption, DWORD timeout, const wchar_t* format, BOOL* answered, std::function<bool(HWND)> action,
           UINT style = kQuestionStyle)
{
    BoxWatch watch;
    watch.action = action;
    watch.caption = caption;
    g_watch = &watch;
    watch.timer = SetTimer(NULL, 0, 200, WatchTick);
    const int result = CDlgTimedMessageBox::MessageBox(style, text, caption, timeout, IDCANCEL, format, NULL, answered);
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

// How a person reads the box: each case is shown with the tray's own count-down text.
struct LayoutCase
{
    const char* name;
    const wchar_t* text;
    UINT iconStyle;
};

class TimedBoxLayoutTest : public TrayTest, public ::testing::WithParamInterface<LayoutCase> {};

RECT ChildRect(HWND box, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(NULL, box, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// The rows of a picture holding a dark pixel (text), as bands [first, last]; a gap of up to
// three rows (the one under the dot of an "i") stays inside a line.
std::vector<std::pair<int, int>> TextBands(const vyxtest::Bitmap& picture)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < picture.height; y++) {
        bool dark = false;
        for (int x = 0; x < picture.width && !dark; x++) {
            const DWORD c = picture.At(x, y);
            dark = ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
        }
        if (!dark)
            continue;
        if (!bands.empty() && bands.back().second >= y - 4)
            bands.back().second = y;
        else
            bands.push_back(std::make_pair(y, y));
    }
    return bands;
}

TEST_P(TimedBoxLayoutTest, TextCountDownAndButtonsStandApartInTheDialogFont)
{
    const LayoutCase& c = GetParam();
    const CString format = Language().Text(IDS_TIMED_COUNTDOWN);
    ASSERT_FALSE(format.IsEmpty());
    bool checked = false;
    BOOL answered = FALSE;
    RunBox(c.text, L"Timed box layout", 30000, format, &answered, [&](HWND box) {
        checked = true;
        HWND text = GetDlgItem(box, 0xFFFF);
        EXPECT_TRUE(text != NULL);
        if (text == NULL)
            return true;
        Shot(box);

        // The dialog font, 8 pt MS Shell Dlg.
        LOGFONTW lf = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
        EXPECT_STREQ(L"MS Shell Dlg", lf.lfFaceName);
        HDC screen = GetDC(NULL);
        EXPECT_EQ(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), lf.lfHeight);
        ReleaseDC(NULL, screen);

        // Nothing covers anything, everything inside the box with a margin, the text not at the top.
        EXPECT_EQ(std::vector<std::string>(), vyxtest::OverlappingChildren(box));
        RECT client;
        GetClientRect(box, &client);
        const RECT rcText = ChildRect(box, text);
        EXPECT_GE(rcText.top, 10) << "the text starts below the top edge";
        EXPECT_GE(rcText.left, 10);
        for (HWND child = GetWindow(box, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child))
                continue;
            const RECT rc = ChildRect(box, child);
            EXPECT_TRUE(rc.left >= 8 && rc.top >= 8 && rc.right <= client.right - 8 && rc.bottom <= client.bottom - 8)
                << GetDlgCtrlID(child) << " at " << rc.left << "," << rc.top << "-" << rc.right << "," << rc.bottom << " in " << client.right << "x" << client.bottom;
            if (child != text && vyxtest::ClassName(child) == L"Static") {
                EXPECT_LE(rc.right, rcText.left) << "the icon stands left of the text";
            }
        }
        HWND icon = GetDlgItem(box, 1088);
        EXPECT_EQ(c.iconStyle != 0, icon != NULL && IsWindowVisible(icon) != FALSE) << "an empty icon control is hidden";

        // The text control holds all of its text at its width.
        HDC dc = GetDC(text);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
        const std::wstring shown = vyxtest::GetText(text);
        RECT need = {0, 0, rcText.right - rcText.left, 0};
        DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(text, dc);
        EXPECT_LE(need.right, rcText.right - rcText.left);
        EXPECT_LE(need.bottom, rcText.bottom - rcText.top) << "no line of the text is cut off";

        // The buttons in one row below the text, centred.
        RECT rcRetry = ChildRect(box, GetDlgItem(box, IDRETRY)), rcCancel = ChildRect(box, GetDlgItem(box, IDCANCEL));
        EXPECT_EQ(rcRetry.top, rcCancel.top);
        EXPECT_GE(rcRetry.top, rcText.bottom + 8);
        EXPECT_LE(abs(rcRetry.left - (client.right - rcCancel.right)), 1) << "the row is centred";

        // On the screen the count-down is a line of its own, a blank line below the question.
        const vyxtest::Bitmap before = vyxtest::CaptureWindow(text);
        EXPECT_FALSE(before.Empty()) << vyxtest::U8(before.error);
        const std::vector<std::pair<int, int>> bands = TextBands(before);
        EXPECT_GE(bands.size(), 2u);
        if (bands.size() >= 2) {
            const int lineHeight = bands.back().second - bands.back().first + 1;  // the count-down is one line
            EXPECT_GE(bands.back().first - bands[bands.size() - 2].second, lineHeight) << "a blank line before the count-down";
        }
        // Every other control painting alone (as when a window passed over it) leaves the text whole.
        for (HWND child = GetWindow(box, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT))
            if (child != text && IsWindowVisible(child))
                RedrawWindow(child, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        const vyxtest::Bitmap after = vyxtest::CaptureWindow(text);
        EXPECT_TRUE(before == after) << "part of the text was painted over";

        PostMessageW(box, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(box, IDCANCEL)));
        return true;
    }, kQuestionStyle | c.iconStyle);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(answered);
}

const LayoutCase kLayoutCases[] = {
    {"EnginesQuestion", L"The backup job could not reach its device \"Office NAS\". Retry the job?", 0},
    {"LongQuestion", L"The backup job \"Documents every night\" could not write to its device \"Office NAS\" because the device "
                     L"did not answer within the time set for it. The job keeps what it has written so far. Retry the job now?", 0},
    {"WithAnIcon", L"Retry the job?", MB_ICONQUESTION},
};
INSTANTIATE_TEST_SUITE_P(Cases, TimedBoxLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

} // namespace
