// The toolkit's colour arithmetic, colour values and the task-panel paint manager's classic metrics.
#include <gtest/gtest.h>
#include <XTPTaskPanelPaintManager.h>

namespace {

// Puts known colours into the colour manager for one test and takes them out afterwards.
class ColorOverride : public testing::Test
{
protected:
    // The values differ from each other, so a metric that reads the wrong system colour shows up.
    // They must be set before a paint manager is constructed, as it takes its colours then.
    void SetUp() override
    {
        XTPColorManager()->SetColor(COLOR_WINDOW, RGB(250, 240, 230));
        XTPColorManager()->SetColor(COLOR_ACTIVECAPTION, RGB(10, 36, 106));
        XTPColorManager()->SetColor(COLOR_BTNFACE, RGB(200, 200, 200));
        XTPColorManager()->SetColor(COLOR_CAPTIONTEXT, RGB(255, 255, 0));
    }
    // The colour manager is shared by the process. GoogleTest calls this even after a failed test,
    // so the overrides do not leak into others.
    void TearDown() override { XTPColorManager()->ResetColors(); }
};

TEST(BlendColor, MixesChannelsByWeight)
{
    // The weight is the share of the first colour out of 255. For 51 the shares are 51 and 204, so
    // red is (200 * 51 + 100 * 204) / 255 = 120, green 60 and blue 210.
    struct Case { COLORREF a, b; int weight; COLORREF expected; } cases[] = {
        {RGB(255, 0, 0), RGB(0, 0, 255), 255, RGB(255, 0, 0)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 0, RGB(0, 0, 255)},
        {RGB(255, 255, 255), RGB(0, 0, 0), 128, RGB(128, 128, 128)},
        {RGB(200, 100, 50), RGB(100, 50, 250), 51, RGB(120, 60, 210)},
        {RGB(10, 20, 30), RGB(10, 20, 30), 24, RGB(10, 20, 30)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 300, RGB(255, 0, 0)},   // clamped to 255
        {RGB(255, 0, 0), RGB(0, 0, 255), -5, RGB(0, 0, 255)},    // clamped to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CXTPColorManager::BlendColor(c.a, c.b, c.weight))
            << std::hex << c.a << " with " << c.b << " weight " << std::dec << c.weight;
}

TEST(ColorManager, OverrideReplacesSystemColourUntilReset)
{
    // A separate manager, so these overrides do not touch the shared one.
    CXTPColorManager colors;
    EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), colors.GetColor(COLOR_HIGHLIGHT));
    colors.SetColor(COLOR_HIGHLIGHT, RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), colors.GetColor(COLOR_HIGHLIGHT));
    // CLR_DEFAULT removes the override of this one colour, while ResetColors below removes all of
    // them.
    colors.SetColor(COLOR_HIGHLIGHT, CLR_DEFAULT);
    EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), colors.GetColor(COLOR_HIGHLIGHT));
    // Indexes below and above the range of system colours must do no harm, and the calls after
    // them still work.
    colors.SetColor(-1, RGB(1, 2, 3));   // ignored
    colors.SetColor(999, RGB(1, 2, 3));  // ignored
    colors.SetColor(COLOR_WINDOW, RGB(9, 9, 9));
    colors.ResetColors();
    EXPECT_EQ(::GetSysColor(COLOR_WINDOW), colors.GetColor(COLOR_WINDOW));
}

TEST(PaintManagerColor, CustomValueWinsOverStandard)
{
    // The object keeps a standard and a custom value side by side. Reading it gives the custom one
    // if it is set, otherwise the standard one.
    CXTPPaintManagerColor clr;
    EXPECT_TRUE(clr.IsDefaultValue());
    clr.SetStandardValue(RGB(10, 20, 30));
    EXPECT_FALSE(clr.IsDefaultValue());
    EXPECT_EQ(RGB(10, 20, 30), static_cast<COLORREF>(clr));
    // Plain assignment sets the custom value and leaves the standard one alone, as the check of
    // GetStandardColor shows.
    clr = RGB(40, 50, 60);
    EXPECT_TRUE(clr.IsCustomValue());
    EXPECT_EQ(RGB(40, 50, 60), static_cast<COLORREF>(clr));
    EXPECT_EQ(RGB(10, 20, 30), clr.GetStandardColor());
    // CLR_DEFAULT empties the custom value, so the standard colour shows through again.
    clr.SetCustomValue(CLR_DEFAULT);
    EXPECT_EQ(RGB(10, 20, 30), static_cast<COLORREF>(clr));
}

TEST(PaintManagerColorGradient, TwoEndsAndPlainForm)
{
    CXTPPaintManagerColorGradient grc;
    grc.SetStandardValue(RGB(1, 1, 1), RGB(2, 2, 2), 0.25f);
    EXPECT_EQ(RGB(1, 1, 1), static_cast<COLORREF>(grc.clrLight));
    EXPECT_EQ(RGB(2, 2, 2), static_cast<COLORREF>(grc.clrDark));
    EXPECT_FLOAT_EQ(0.25f, grc.fGradientFactor);
    EXPECT_FALSE(grc.IsPlain());
    // The form with one colour sets both ends to it and puts the factor back from 0.25 to 0.5, so
    // nothing remains of the earlier gradient.
    grc.SetStandardValue(RGB(7, 8, 9));
    EXPECT_TRUE(grc.IsPlain());
    EXPECT_EQ(RGB(7, 8, 9), static_cast<COLORREF>(grc.clrDark));
    EXPECT_FLOAT_EQ(0.5f, grc.fGradientFactor);
}

TEST_F(ColorOverride, ClassicMetricsComeFromTheColourManager)
{
    CXTPTaskPanelPaintManager pm;
    EXPECT_EQ(RGB(250, 240, 230), static_cast<COLORREF>(pm.m_groupNormal.clrClient.clrLight));
    EXPECT_EQ(RGB(200, 200, 200), static_cast<COLORREF>(pm.m_groupNormal.clrHead.clrLight));
    EXPECT_EQ(RGB(10, 36, 106), static_cast<COLORREF>(pm.m_groupSpecial.clrHead.clrLight));
    EXPECT_EQ(RGB(255, 255, 0), static_cast<COLORREF>(pm.m_groupSpecial.clrHeadTextNormal));
    XTPColorManager()->SetColor(COLOR_WINDOW, RGB(1, 2, 3));
    // Reads the colour manager again, so a change made after construction gets into the metrics.
    pm.RefreshMetrics();
    EXPECT_EQ(RGB(1, 2, 3), static_cast<COLORREF>(pm.m_groupSpecial.clrClient.clrDark));
}

TEST_F(ColorOverride, GripperPicturesAreMadeInTheCaptionColours)
{
    CXTPTaskPanelPaintManager pm;
    // Two pictures for normal groups and two for special ones, already made by the constructor.
    for (HBITMAP hbm : {pm.m_hGripperNormal[0], pm.m_hGripperNormal[1], pm.m_hGripperSpecial[0], pm.m_hGripperSpecial[1]})
    {
        ASSERT_TRUE(hbm != NULL);
        BITMAP bm = {};
        ASSERT_NE(0, ::GetObjectW(hbm, sizeof(bm), &bm));
        EXPECT_EQ(19, bm.bmWidth);
        EXPECT_EQ(19, bm.bmHeight);
    }
    HDC hdc = ::CreateCompatibleDC(NULL);
    // The previous object is kept and selected back before the DC is deleted, so the picture is no
    // longer tied to it.
    HGDIOBJ hOld = ::SelectObject(hdc, pm.m_hGripperSpecial[0]);
    EXPECT_EQ(RGB(10, 36, 106), ::GetPixel(hdc, 0, 0)) << "corner shows the special caption colour";
    EXPECT_EQ(RGB(255, 255, 0), ::GetPixel(hdc, 9, 1)) << "ring in the caption text colour";
    ::SelectObject(hdc, hOld);
    ::DeleteDC(hdc);
}

TEST_F(ColorOverride, FillTaskPanelPaintsTheBackgroundGradient)
{
    CXTPTaskPanelPaintManager pm;
    // Set after construction, so it replaces the background that the constructor chose.
    pm.m_clrBackground.SetStandardValue(RGB(255, 0, 0), RGB(0, 0, 255));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(NULL));
    CBitmap bmp;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 10;
    // A negative height makes the bitmap top-down, with row 0 at the top.
    bi.bmiHeader.biHeight = -100;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pBits = NULL;
    // Attach hands the bitmap to bmp, which deletes it at the end of the test.
    ASSERT_TRUE(bmp.Attach(::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &pBits, NULL, 0)));
    CBitmap* pOld = dc.SelectObject(&bmp);
    CRect rc(0, 0, 10, 100);
    pm.FillTaskPanel(&dc, rc);
    // Rows 0 and 99 are the first and last of the 100 rows, where the gradient is closest to its
    // end colours. The limits below leave room for the steps in which it is drawn.
    COLORREF top = dc.GetPixel(5, 0), bottom = dc.GetPixel(5, 99);
    EXPECT_GT(GetRValue(top), 240) << std::hex << top;
    EXPECT_LT(GetBValue(top), 15) << std::hex << top;
    EXPECT_GT(GetBValue(bottom), 240) << std::hex << bottom;
    EXPECT_LT(GetRValue(bottom), 15) << std::hex << bottom;
    // bmp is destroyed before dc, and GDI does not delete a bitmap that is still selected, so it
    // has to come out first.
    dc.SelectObject(pOld);
}

} // namespace
