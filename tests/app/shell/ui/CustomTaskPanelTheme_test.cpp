// The two task-panel colour schemes read back after RefreshMetrics.
#include <gtest/gtest.h>
#include "CustomTaskPanelTheme.h"

namespace {

// Checks which system colours the two task-panel themes pick, and with which blend weights, by
// feeding the toolkit's colour manager known values and reading the paint manager's fields after
// RefreshMetrics. The colour manager is shared by the whole process, so the fixture sets the
// colours before each test and resets them afterwards. The order inside a test matters: the visual
// style flag is set first, because RefreshMetrics chooses between theme and classic colours by it.
class TaskPanelTheme : public testing::Test
{
protected:
    void SetUp() override
    {
        CXTPColorManager* c = XTPColorManager();
        c->SetColor(COLOR_WINDOW, RGB(255, 255, 255));
        c->SetColor(COLOR_ACTIVECAPTION, RGB(0, 84, 227));
        c->SetColor(COLOR_INACTIVECAPTION, RGB(122, 150, 223));
        // One step away from the white used for windows, so a theme that took the window colour
        // for caption text would fail the comparison.
        c->SetColor(COLOR_CAPTIONTEXT, RGB(255, 255, 254));
        c->SetColor(COLOR_BTNFACE, RGB(236, 233, 216));
        c->SetColor(COLOR_BTNHIGHLIGHT, RGB(250, 250, 250));
        c->SetColor(COLOR_HIGHLIGHT, RGB(49, 106, 197));
        // Almost black but not black, which keeps fields taken from the button text apart from
        // clrClientText, expected to be RGB(0, 0, 0).
        c->SetColor(COLOR_BTNTEXT, RGB(1, 2, 3));
    }
    void TearDown() override { XTPColorManager()->ResetColors(); }
    // Expected values use the toolkit's own blend function, so the tests pin down the colours,
    // their order and the weight, not the rounding of the blend.
    static COLORREF B(COLORREF a, COLORREF b, int w) { return CXTPColorManager::BlendColor(a, b, w); }
    // These repeat three of the values given to the colour manager in SetUp and have to be changed
    // together with them.
    const COLORREF window = RGB(255, 255, 255), active = RGB(0, 84, 227), inactive = RGB(122, 150, 223);
};

TEST_F(TaskPanelTheme, ConstructionSetsTwoStyleValues)
{
    CCustomTaskPanelExplorerTheme explorer;
    CCustomTaskPanelHelpTheme help;
    // The base paint manager serves as the baseline: its different values show that the two
    // themes' constructors set these fields themselves.
    CXTPTaskPanelPaintManager plain;
    EXPECT_EQ(xtpTaskPanelHighlightNone, plain.m_eHotTrackStyle);
    EXPECT_FALSE(plain.m_bBoldCaption);
    // The casts give both list entries the same pointer type, which the braced list needs for its
    // type to be deduced.
    for (CXTPTaskPanelPaintManager* pm : {static_cast<CXTPTaskPanelPaintManager*>(&explorer), static_cast<CXTPTaskPanelPaintManager*>(&help)})
    {
        EXPECT_EQ(xtpTaskPanelHighlightText, pm->m_eHotTrackStyle);
        EXPECT_TRUE(pm->m_bBoldCaption);
    }
}

TEST_F(TaskPanelTheme, ExplorerColoursFollowTheSystemColours)
{
    CCustomTaskPanelExplorerTheme theme;
    // With the flag set the theme colours apply whatever the desktop's own theme state, so the
    // test does not depend on the machine.
    theme.m_bUseVisualStyle = TRUE;
    theme.RefreshMetrics();
    EXPECT_EQ(window, static_cast<COLORREF>(theme.m_groupNormal.clrClientBorder));
    EXPECT_EQ(window, static_cast<COLORREF>(theme.m_groupSpecial.clrClientBorder));
    // The panel background is a gradient, from the inactive caption colour to the active one.
    EXPECT_EQ(inactive, theme.GetBackColor());
    EXPECT_EQ(active, static_cast<COLORREF>(theme.m_clrBackground.clrDark));
    EXPECT_FLOAT_EQ(0.5f, theme.m_clrBackground.fGradientFactor);
    EXPECT_EQ(active, static_cast<COLORREF>(theme.m_groupSpecial.clrHead.clrLight));
    EXPECT_EQ(B(active, window, 92), static_cast<COLORREF>(theme.m_groupSpecial.clrHead.clrDark));
    EXPECT_EQ(RGB(255, 255, 254), static_cast<COLORREF>(theme.m_groupSpecial.clrHeadTextNormal));
    EXPECT_EQ(B(RGB(250, 250, 250), RGB(49, 106, 197), 128), static_cast<COLORREF>(theme.m_groupSpecial.clrHeadTextHot));
    // This blend is used twice: directly as the special group's client colour, and as the first
    // ingredient of the normal group's darker client colour further down.
    const COLORREF six = B(RGB(236, 233, 216), window, 24);
    EXPECT_EQ(six, static_cast<COLORREF>(theme.m_groupSpecial.clrClient.clrLight));
    EXPECT_TRUE(theme.m_groupSpecial.clrClient.IsPlain());
    EXPECT_EQ(window, static_cast<COLORREF>(theme.m_groupNormal.clrHead.clrLight));
    EXPECT_EQ(B(inactive, window, 92), static_cast<COLORREF>(theme.m_groupNormal.clrHead.clrDark));
    // One blend of highlight and button text serves both the normal group's heading text and its
    // hot links.
    const COLORREF eight = B(RGB(49, 106, 197), RGB(1, 2, 3), 80);
    EXPECT_EQ(eight, static_cast<COLORREF>(theme.m_groupNormal.clrHeadTextNormal));
    EXPECT_EQ(eight, static_cast<COLORREF>(theme.m_groupNormal.clrClientLinkHot));
    EXPECT_EQ(B(six, active, 230), static_cast<COLORREF>(theme.m_groupNormal.clrClient.clrDark));
    EXPECT_EQ(RGB(1, 2, 3), static_cast<COLORREF>(theme.m_groupSpecial.clrClientLink));
    EXPECT_EQ(RGB(49, 106, 197), static_cast<COLORREF>(theme.m_clrHighlightBorder));
    EXPECT_EQ(RGB(0, 0, 0), static_cast<COLORREF>(theme.m_groupNormal.clrClientText));
    EXPECT_EQ(xtpTaskPanelGripperBitmap, theme.m_eGripper);
    // The constructor had set xtpTaskPanelHighlightText, so RefreshMetrics replaces that value
    // when the theme colours apply.
    EXPECT_EQ(xtpTaskPanelHighlightItem, theme.m_eHotTrackStyle);
    EXPECT_TRUE(theme.m_bRoundedFrame);
    EXPECT_TRUE(theme.m_hGripperSpecial[0] != NULL);
}

TEST_F(TaskPanelTheme, HelpColoursArePaleCaptionTints)
{
    CCustomTaskPanelHelpTheme theme;
    theme.m_bUseVisualStyle = TRUE;
    theme.RefreshMetrics();
    EXPECT_EQ(B(window, active, 120), static_cast<COLORREF>(theme.m_groupNormal.clrClientBorder));
    // Border and background mix the same two colours and differ only in the weight, 120 against
    // 230, so swapped weights would be noticed.
    EXPECT_EQ(B(window, active, 230), theme.GetBackColor());
    EXPECT_TRUE(theme.m_clrBackground.IsPlain());
    EXPECT_EQ(window, static_cast<COLORREF>(theme.m_groupSpecial.clrClient.clrLight));
    EXPECT_EQ(B(window, active, 120), static_cast<COLORREF>(theme.m_groupNormal.clrClient.clrLight));
    EXPECT_EQ(B(active, window, 92), static_cast<COLORREF>(theme.m_groupSpecial.clrHead.clrDark));
}

// The explorer theme on a system that draws without visual styles.
class UnthemedExplorerTheme : public CCustomTaskPanelExplorerTheme
{
public:
    // Overriding the query takes the desktop's real theme state out of the test, so the branch
    // without visual styles can be reached on any machine.
    BOOL IsSystemThemed() const override { return FALSE; }
};

TEST_F(TaskPanelTheme, WithoutAnyVisualStyleTheClassicColoursStay)
{
    UnthemedExplorerTheme theme;
    // Both conditions are now off, the system's theme and the panel's own flag; the last part of
    // the test shows that turning on the flag alone brings the theme colours back.
    theme.m_bUseVisualStyle = FALSE;
    theme.RefreshMetrics();
    // A plain paint manager supplies the expected classic colours, so the test holds no fixed
    // numbers for them.
    CXTPTaskPanelPaintManager classic;
    EXPECT_EQ(static_cast<COLORREF>(classic.m_clrBackground.clrLight), theme.GetBackColor());
    EXPECT_EQ(static_cast<COLORREF>(classic.m_groupNormal.clrClientBorder), static_cast<COLORREF>(theme.m_groupNormal.clrClientBorder));
    EXPECT_EQ(xtpTaskPanelGripperTriangle, theme.m_eGripper);
    EXPECT_FALSE(theme.m_bRoundedFrame);
    // The panel's own visual style is enough for the theme colours.
    theme.m_bUseVisualStyle = TRUE;
    // The same object is refreshed a second time, which shows that the choice is made anew on each
    // call and is not fixed by the first one.
    theme.RefreshMetrics();
    EXPECT_EQ(inactive, theme.GetBackColor());
}

} // namespace
