// The coloured static: colours answered to the colour request, blinking and its notification.
#include "ControlTestSupport.h"
#include "CColorStaticST.h"
#include <TestWait.h>

using uikittest::HostWnd;

namespace {

// Checks a coloured static through the same message Windows uses to ask for its colours. The
// fixture puts the label on a host window, and Request sends the host a colour request and reads
// back what was set in the device context. The tests set fixed or blinking colours on the label
// and compare them with that answer, once before and once after a timer tick where blinking is
// concerned.
class ColorStatic : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateHost());
        ASSERT_TRUE(label.Create(L"Message", WS_CHILD | WS_VISIBLE, CRect(10, 10, 200, 30), &host, 200));
    }
    // What the parent's colour request gives: text colour, background colour, brush.
    void Request(COLORREF& text, COLORREF& back, HBRUSH& brush)
    {
        // A fresh memory context holds only default colours, so what is read back below was put
        // there by the request.
        HDC hdc = ::CreateCompatibleDC(NULL);
        brush = reinterpret_cast<HBRUSH>(host.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(label.GetSafeHwnd())));
        text = ::GetTextColor(hdc);
        back = ::GetBkColor(hdc);
        ::DeleteDC(hdc);
    }
    static COLORREF BrushColor(HBRUSH hbr)
    {
        LOGBRUSH lb = {};
        ::GetObjectW(hbr, sizeof(lb), &lb);
        // The brush belongs to the control and is only inspected here, not deleted. The colour
        // field has a meaning for solid brushes only.
        return lb.lbColor;
    }
    HostWnd host;
    CColorStaticST label;
};

TEST_F(ColorStatic, ColourRequestAnswersTheSetColours)
{
    label.SetTextColor(RGB(255, 0, 0));
    label.SetBkColor(RGB(0, 0, 64));
    COLORREF text = 0, back = 0;
    HBRUSH brush = NULL;
    Request(text, back, brush);
    EXPECT_EQ(RGB(255, 0, 0), text);
    EXPECT_EQ(RGB(0, 0, 64), back);
    ASSERT_TRUE(brush != NULL);
    EXPECT_EQ(RGB(0, 0, 64), BrushColor(brush));
    uikittest::SaveShot(&host, L"ColorStaticST_red");
}

TEST_F(ColorStatic, AllOnesRestoresTheSystemColours)
{
    label.SetTextColor(RGB(255, 0, 0));
    label.SetBkColor(RGB(0, 0, 64));
    label.SetTextColor(0xFFFFFFFF);
    label.SetBkColor(0xFFFFFFFF);
    EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), label.GetTextColor());
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), label.GetBkColor());
    COLORREF text = 0, back = 0;
    HBRUSH brush = NULL;
    Request(text, back, brush);
    EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), text);
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), BrushColor(brush));
}

TEST_F(ColorStatic, BlinkSpeedsGiveTheirPeriods)
{
    // Speeds 0 to 2 are codes for 2000, 1000 and 500 ms; from 3 on the number is itself the period
    // in milliseconds, so 3 gives 3 and 750 gives 750.
    struct Case { UINT speed; UINT period; } cases[] = {{0, 2000}, {1, 1000}, {2, 500}, {3, 3}, {750, 750}};
    for (const Case& c : cases)
    {
        label.StartTextBlink(TRUE, c.speed);
        EXPECT_EQ(c.period, label.GetBlinkPeriod()) << "speed " << c.speed;
        // Each start goes back to phase 0, and no messages are pumped in this loop, so no tick can
        // change it.
        EXPECT_EQ(0, label.GetTextBlinkPhase());
    }
    label.StartTextBlink(FALSE);
    EXPECT_EQ(0u, label.GetBlinkPeriod());
}

TEST_F(ColorStatic, BlinkingFlipsPhaseAndNotifiesTheParent)
{
    const UINT WM_BLINKED = WM_APP + 7;
    label.SetBlinkTextColors(RGB(1, 1, 1), RGB(2, 2, 2));
    label.SetBlinkBkColors(RGB(10, 10, 10), RGB(20, 20, 20));
    label.EnableNotify(&host, WM_BLINKED);
    // The recorder has to exist before the timer starts, or the first notification could be
    // missed.
    vyxtest::MessageRecorder recorder;
    label.StartBkBlink(TRUE, 30);
    label.StartTextBlink(TRUE, 30);  // restarts the timer; the background keeps blinking
    COLORREF text = 0, back = 0;
    HBRUSH brush = NULL;
    Request(text, back, brush);
    EXPECT_EQ(RGB(1, 1, 1), text);
    EXPECT_EQ(RGB(10, 10, 10), back);
    ASSERT_TRUE(recorder.WaitFor(host.GetSafeHwnd(), WM_BLINKED, 3000)) << "no blink notification";
    bool found = false;
    for (const auto& r : recorder.Records())
        if (r.message == WM_BLINKED)
        {
            // The notification carries the control's id, the 200 given to Create in SetUp.
            EXPECT_EQ(200u, r.wParam);
            found = true;
        }
    EXPECT_TRUE(found);
    // One timer serves both blinks, so a single tick moves both phases from 0 to 1. A second tick
    // handled before this point would bring them back to 0.
    EXPECT_EQ(1, label.GetTextBlinkPhase());
    EXPECT_EQ(1, label.GetBkBlinkPhase());
    Request(text, back, brush);
    EXPECT_EQ(RGB(2, 2, 2), text);
    EXPECT_EQ(RGB(20, 20, 20), back);
    EXPECT_EQ(RGB(20, 20, 20), BrushColor(brush));

    // Stopping the text blink leaves the background blinking.
    label.StartTextBlink(FALSE);
    EXPECT_TRUE(label.IsBkBlinking());
    EXPECT_EQ(30u, label.GetBlinkPeriod());
    Request(text, back, brush);
    // No fixed text colour was set in this test, so the answer falls back to the system's.
    EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), text);
}

} // namespace
