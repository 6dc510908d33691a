/*
 * Recolours the toolkit's task panel from the system colours. Each theme's RefreshMetrics first
 * lets the base class fill in its values and stops there if KeepClassic answers true. Otherwise it
 * overwrites them, alternating its own border, background and client colours with three shared
 * helpers. The helpers and the themes write different fields, so a colour set by one step is not
 * replaced by a later one.
 */
#include "CustomTaskPanelTheme.h"

namespace {

COLORREF Sys(int nIndex)
{
    // Asks the toolkit's colour manager, not Windows directly, so the panel uses the same colours
    // as the toolkit's other parts.
    return XTPColorManager()->GetColor(nIndex);
}

COLORREF Blend(COLORREF clrFirst, COLORREF clrSecond, int nWeight)
{
    return CXTPColorManager::BlendColor(clrFirst, clrSecond, nWeight);
}

// The colours both themes share (rows 3 to 5, 7, 8 and 9, 11 to 13 of the scheme), after the
// theme has set its own first two.
void SetSharedColors(CXTPTaskPanelPaintManager& pm)
{
    pm.m_groupSpecial.clrHead.SetStandardValue(Sys(COLOR_ACTIVECAPTION), Blend(Sys(COLOR_ACTIVECAPTION), Sys(COLOR_WINDOW), 92), 0.5f);
    pm.m_groupSpecial.clrHeadTextNormal.SetStandardValue(Sys(COLOR_CAPTIONTEXT));
    pm.m_groupSpecial.clrHeadTextHot.SetStandardValue(Blend(Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_HIGHLIGHT), 128));
}

void SetSharedColorsAfterClient(CXTPTaskPanelPaintManager& pm)
{
    pm.m_groupNormal.clrHead.SetStandardValue(Sys(COLOR_WINDOW), Blend(Sys(COLOR_INACTIVECAPTION), Sys(COLOR_WINDOW), 92), 0.5f);
    // One blend serves the normal group's heading and links, hot or not, so hovering does not
    // change their colour.
    const COLORREF clrNormalText = Blend(Sys(COLOR_HIGHLIGHT), Sys(COLOR_BTNTEXT), 80);
    pm.m_groupNormal.clrHeadTextNormal.SetStandardValue(clrNormalText);
    pm.m_groupNormal.clrHeadTextHot.SetStandardValue(clrNormalText);
    pm.m_groupNormal.clrClientLink.SetStandardValue(clrNormalText);
    pm.m_groupNormal.clrClientLinkHot.SetStandardValue(clrNormalText);
}

void SetSharedColorsLast(CXTPTaskPanelPaintManager& pm)
{
    pm.m_groupSpecial.clrClientLink.SetStandardValue(Sys(COLOR_BTNTEXT));
    pm.m_groupSpecial.clrClientLinkHot.SetStandardValue(Sys(COLOR_BTNTEXT));
    pm.m_clrHighlightBorder.SetStandardValue(Sys(COLOR_HIGHLIGHT));
    pm.m_groupNormal.clrClientText.SetStandardValue(RGB(0, 0, 0));
    pm.m_eGripper = xtpTaskPanelGripperBitmap;
    // Replaces the text-only highlight from the theme's constructor; that one stays in force only
    // when KeepClassic has ended RefreshMetrics early.
    pm.m_eHotTrackStyle = xtpTaskPanelHighlightItem;
    pm.m_bRoundedFrame = TRUE;
    pm.CreateGripperBitmaps();
}

// Without visual styles in the panel or in the system the classic colours stay; the gripper is
// then the plain triangle. Answers whether that is the case.
bool KeepClassic(CXTPTaskPanelPaintManager& pm)
{
    // Either condition alone is enough for the theme's own colours; the classic look needs both to
    // be false.
    if (pm.m_bUseVisualStyle || pm.IsSystemThemed())
        return false;
    pm.m_eGripper = xtpTaskPanelGripperTriangle;
    return true;
}

} // namespace

CCustomTaskPanelExplorerTheme::CCustomTaskPanelExplorerTheme()
{
    m_eHotTrackStyle = xtpTaskPanelHighlightText;
    m_bBoldCaption = TRUE;
}

void CCustomTaskPanelExplorerTheme::RefreshMetrics()
{
    // Must come first: the base class sets its own values here and would otherwise overwrite the
    // theme's.
    CXTPTaskPanelPaintManager::RefreshMetrics();
    if (KeepClassic(*this))
        return;
    m_groupNormal.clrClientBorder.SetStandardValue(Sys(COLOR_WINDOW));
    m_groupSpecial.clrClientBorder.SetStandardValue(Sys(COLOR_WINDOW));
    m_clrBackground.SetStandardValue(Sys(COLOR_INACTIVECAPTION), Sys(COLOR_ACTIVECAPTION), 0.5f);
    SetSharedColors(*this);
    // Kept in a variable because the normal group's client colour below is blended from it, so
    // changing this shade shifts both groups.
    const COLORREF clrSpecialClient = Blend(Sys(COLOR_BTNFACE), Sys(COLOR_WINDOW), 24);
    m_groupSpecial.clrClient.SetStandardValue(clrSpecialClient);
    SetSharedColorsAfterClient(*this);
    m_groupNormal.clrClient.SetStandardValue(Blend(clrSpecialClient, Sys(COLOR_ACTIVECAPTION), 230));
    SetSharedColorsLast(*this);
}

CCustomTaskPanelHelpTheme::CCustomTaskPanelHelpTheme()
{
    m_eHotTrackStyle = xtpTaskPanelHighlightText;
    m_bBoldCaption = TRUE;
}

void CCustomTaskPanelHelpTheme::RefreshMetrics()
{
    CXTPTaskPanelPaintManager::RefreshMetrics();
    if (KeepClassic(*this))
        return;
    const COLORREF clrWindow = Sys(COLOR_WINDOW);
    const COLORREF clrBorder = Blend(clrWindow, Sys(COLOR_ACTIVECAPTION), 120);
    m_groupNormal.clrClientBorder.SetStandardValue(clrBorder);
    m_groupSpecial.clrClientBorder.SetStandardValue(clrBorder);
    const COLORREF clrBack = Blend(clrWindow, Sys(COLOR_ACTIVECAPTION), 230);
    // Both ends of the gradient are the same colour, which makes the background flat, unlike the
    // explorer theme's.
    m_clrBackground.SetStandardValue(clrBack, clrBack, 0.5f);
    SetSharedColors(*this);
    m_groupSpecial.clrClient.SetStandardValue(Blend(clrWindow, clrWindow, 24));
    SetSharedColorsAfterClient(*this);
    m_groupNormal.clrClient.SetStandardValue(Blend(clrWindow, Sys(COLOR_ACTIVECAPTION), 120));
    SetSharedColorsLast(*this);
}
