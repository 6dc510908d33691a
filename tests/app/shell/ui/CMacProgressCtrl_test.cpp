// The gel progress bar: colour shading, the quota colours and the tube it paints.
#include "ControlTestSupport.h"
#include "CMacProgressCtrl.h"

using uikittest::Canvas;
using uikittest::HostWnd;

namespace {

// Checks the bar in two ways: colour arithmetic is compared with literal RGB values, and painted
// output is read back pixel by pixel from a canvas. The painting tests share a fixture that
// creates a 200 x 20 bar with range 0..100 and one base colour, so a test sets position or range
// and then prints the bar. Painted pixels are mostly compared with the bar's own shade getters, so
// it is the shading tests that pin what those shades are.
TEST(MacProgressShading, LightenKeepsChannelsThatWouldOverflow)
{
    // Each channel is judged alone, and a step that does not fit is skipped rather than clamped.
    // In the last row blue goes 51 - 51 = 0 when darkened, so a channel equal to the step is still
    // lowered.
    struct Case { COLORREF in; COLORREF light; COLORREF dark; } cases[] = {
        {RGB(230, 40, 100), RGB(230, 91, 151), RGB(179, 40, 49)},   // 230 + 51 overflows; 40 < 51 stays
        {RGB(0, 0, 0), RGB(51, 51, 51), RGB(0, 0, 0)},
        {RGB(255, 204, 51), RGB(255, 255, 102), RGB(204, 153, 0)},  // 204 + 51 = 255 still fits
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.light, CMacProgressCtrl::LightenColor(c.in, 51)) << std::hex << c.in;
        EXPECT_EQ(c.dark, CMacProgressCtrl::DarkenColor(c.in, 51)) << std::hex << c.in;
    }
}

TEST(MacProgressShading, SetColorDerivesTheFiveShades)
{
    CMacProgressCtrl bar;
    bar.SetColor(RGB(230, 40, 100));
    EXPECT_EQ(RGB(230, 40, 100), bar.GetColor());
    // Each light shade adds 51 to the one before: green runs 40, 91, 142, 193, while red stays at
    // 230 because 281 exceeds 255.
    EXPECT_EQ(RGB(230, 91, 151), bar.GetColorLight1());
    EXPECT_EQ(RGB(230, 142, 202), bar.GetColorLight2());
    EXPECT_EQ(RGB(230, 193, 253), bar.GetColorLight3());
    // Darkening also works in steps of 51: red runs 230, 179, 128; blue drops from 100 to 49 and
    // then stays, being smaller than the step.
    EXPECT_EQ(RGB(179, 40, 49), bar.GetColorDark1());
    EXPECT_EQ(RGB(128, 40, 49), bar.GetColorDark2());
    COLORREF dk = ::GetSysColor(COLOR_3DDKSHADOW), sh = ::GetSysColor(COLOR_BTNSHADOW);
    // Half the signed difference is added to the shadow colour, and integer division truncates
    // toward zero, so this can differ by one from a plain average. With 160 and 105 it gives 160 -
    // 27 = 133, where (160 + 105) / 2 is 132.
    EXPECT_EQ(RGB(GetRValue(sh) + (GetRValue(dk) - GetRValue(sh)) / 2, GetGValue(sh) + (GetGValue(dk) - GetGValue(sh)) / 2,
                  GetBValue(sh) + (GetBValue(dk) - GetBValue(sh)) / 2),
              bar.GetShadowMid());
}

TEST(MacProgressShading, DefaultColourIsTheHighlight)
{
    CMacProgressCtrl bar;
    EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), bar.GetColor());
}

TEST(MacProgressQuota, ColourByPercentUsed)
{
    // The values sit on both sides of each limit: red starts at 91, yellow covers 81 to 90, and 80
    // or less is blue.
    struct Case { int percent; COLORREF expected; } cases[] = {
        {91, RGB(255, 0, 0)}, {100, RGB(255, 0, 0)}, {90, RGB(255, 255, 0)}, {81, RGB(255, 255, 0)},
        {80, RGB(0, 0, 255)}, {0, RGB(0, 0, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CMacProgressCtrl::GetQuotaColor(c.percent)) << c.percent << " percent";
}

class MacProgressPaint : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateHost());
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &host, 100));
        bar.SetRange32(0, 100);
        bar.SetColor(RGB(230, 40, 100));
    }
    // Declared before the bar, so the child control's object is destroyed before its parent's.
    HostWnd host;
    CMacProgressCtrl bar;
};

TEST_F(MacProgressPaint, HalfFilledBarShowsTheShadedTube)
{
    bar.SetPos(50);
    Canvas canvas(200, 20);
    canvas.Print(&bar);
    // Filled part 0..100 of 200 pixels; B = 20, R = 100.
    EXPECT_EQ(bar.GetColorLight3(), canvas.At(20, 10)) << "inside the tube";
    EXPECT_EQ(bar.GetColorLight1(), canvas.At(20, 2)) << "row T+2";
    EXPECT_EQ(bar.GetColorLight1(), canvas.At(20, 16)) << "row B-4";
    EXPECT_EQ(bar.GetColorLight2(), canvas.At(20, 3)) << "row T+3";
    EXPECT_EQ(bar.GetColorLight2(), canvas.At(97, 10)) << "column R-3";
    EXPECT_EQ(bar.GetColor(), canvas.At(0, 10)) << "column L";
    EXPECT_EQ(bar.GetColor(), canvas.At(20, 1)) << "row T+1";
    EXPECT_EQ(bar.GetColorDark1(), canvas.At(20, 0)) << "row T";
    EXPECT_EQ(bar.GetColorDark1(), canvas.At(98, 10)) << "column R-2";
    EXPECT_EQ(bar.GetColorDark2(), canvas.At(20, 19)) << "row B-1";
    EXPECT_EQ(bar.GetColorDark2(), canvas.At(99, 10)) << "column R-1";
    // Columns R and R+1 lie just past the fill and carry its shadow; x = 150 is far enough away to
    // show the plain background.
    EXPECT_EQ(bar.GetShadowMid(), canvas.At(100, 10)) << "column R";
    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), canvas.At(101, 10)) << "column R+1";
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), canvas.At(150, 10)) << "empty part";
    uikittest::SaveShot(&host, L"MacProgressCtrl_half");
}

TEST_F(MacProgressPaint, FilledWidthFollowsThePosition)
{
    struct Case { int pos; int filled; } cases[] = {{0, 0}, {25, 50}, {33, 66}, {100, 200}};
    for (const Case& c : cases)
    {
        bar.SetPos(c.pos);
        Canvas canvas(200, 20);
        canvas.Print(&bar);
        // A strip one pixel high at mid-height is counted, so each matching pixel stands for one
        // column. At position 25 the fill is 50 wide and 46 columns match.
        int n = canvas.Count(bar.GetColorLight3(), CRect(0, 10, 200, 11));
        // Light 3 fills the inside of the tube: everything but column L and the columns R-3 to R-1.
        if (c.filled == 0)
            EXPECT_EQ(0, n) << "pos " << c.pos;
        else
            EXPECT_EQ(c.filled - 4, n) << "pos " << c.pos;
    }
}

TEST_F(MacProgressPaint, EmptyRangeShowsNothingFilled)
{
    // Lower and upper limit are equal, so scaling a position by the range would divide by zero;
    // all 4000 pixels must show the plain face colour instead.
    bar.SetRange32(5, 5);
    Canvas canvas(200, 20);
    canvas.Print(&bar);
    EXPECT_EQ(200 * 20, canvas.Count(::GetSysColor(COLOR_BTNFACE), CRect(0, 0, 200, 20)));
}

TEST_F(MacProgressPaint, VerticalBarFillsFromTheBottom)
{
    CMacProgressCtrl vbar;
    ASSERT_TRUE(vbar.Create(WS_CHILD | WS_VISIBLE | PBS_VERTICAL, CRect(250, 10, 270, 110), &host, 101));
    vbar.SetRange32(0, 100);
    vbar.SetColor(RGB(0, 0, 255));
    // 40 of 100 pixels are filled from the bottom, so the fill begins at row 100 - 40 = 60.
    vbar.SetPos(40);
    Canvas canvas(20, 100);
    canvas.Print(&vbar);
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), canvas.At(10, 30)) << "above the filled part";
    EXPECT_EQ(vbar.GetColorLight3(), canvas.At(10, 80)) << "inside";
    // The shading is turned with the bar: here the top row has the base colour and column L the
    // first dark shade, the reverse of the horizontal case.
    EXPECT_EQ(vbar.GetColor(), canvas.At(5, 60)) << "row T of the filled part (T = 60)";
    EXPECT_EQ(vbar.GetColorDark2(), canvas.At(10, 99)) << "row B-1";
    EXPECT_EQ(vbar.GetColorDark1(), canvas.At(0, 80)) << "column L";
    uikittest::SaveShot(&host, L"MacProgressCtrl_vertical");
}

} // namespace
