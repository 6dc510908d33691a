#pragma once
// Two colour schemes for the toolkit's task panel, used by the welcome pages and the imaging
// wizard: the explorer theme (caption-coloured background, like the shell's task pane) and the
// help theme (a pale background tinted with the caption colour). Both follow the system colours;
// without visual styles anywhere they keep the toolkit's classic colours.
#include <XTPTaskPanelPaintManager.h>

class CCustomTaskPanelExplorerTheme : public CXTPTaskPanelPaintManager
{
public:
    CCustomTaskPanelExplorerTheme();
    void RefreshMetrics() override;
    // The colour of the panel's background gradient.
    COLORREF GetBackColor() const { return m_clrBackground.clrLight; }
};

class CCustomTaskPanelHelpTheme : public CXTPTaskPanelPaintManager
{
public:
    CCustomTaskPanelHelpTheme();
    void RefreshMetrics() override;
    COLORREF GetBackColor() const { return m_clrBackground.clrLight; }
};
