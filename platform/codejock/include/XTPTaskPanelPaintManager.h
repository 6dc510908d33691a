#pragma once
// The toolkit's task-panel paint manager: the colours, style values and gripper pictures a task
// panel is drawn with. RefreshMetrics sets the classic colours from the system colours; colour
// schemes derive from it and put their own colours over them in their RefreshMetrics.
#include <afxwin.h>
#include "XTPColorManager.h"
#include "XTPPaintManagerColor.h"

// How a group caption shows whether the group is expanded.
enum XTPTaskPanelGripper
{
    xtpTaskPanelGripperNone = 0,      // no gripper
    xtpTaskPanelGripperBitmap = 1,    // the gripper pictures (CreateGripperBitmaps)
    xtpTaskPanelGripperTriangle = 2,  // a plain triangle drawn in the caption text colour
};

// How hot and selected items are highlighted.
enum XTPTaskPanelHotTrackStyle
{
    xtpTaskPanelHighlightNone = 0,
    xtpTaskPanelHighlightItem = 1,    // the item's rectangle in the highlight colours
    xtpTaskPanelHighlightText = 2,    // the item's text only (link style)
};

// The colours of one kind of group (normal groups and the special group).
struct XTP_TASKPANEL_GROUPCOLORS
{
    CXTPPaintManagerColorGradient clrHead;      // caption background
    CXTPPaintManagerColor clrHeadTextNormal;    // caption text
    CXTPPaintManagerColor clrHeadTextHot;       // caption text under the mouse
    CXTPPaintManagerColorGradient clrClient;    // body background
    CXTPPaintManagerColor clrClientBorder;      // body frame
    CXTPPaintManagerColor clrClientText;        // text items
    CXTPPaintManagerColor clrClientLink;        // link items
    CXTPPaintManagerColor clrClientLinkHot;     // link items under the mouse
};

class CXTPTaskPanelPaintManager
{
public:
    CXTPTaskPanelPaintManager();
    virtual ~CXTPTaskPanelPaintManager();
    CXTPTaskPanelPaintManager(const CXTPTaskPanelPaintManager&) = delete;
    CXTPTaskPanelPaintManager& operator=(const CXTPTaskPanelPaintManager&) = delete;

    // Sets the classic colours from the system colours (through the colour manager) and
    // recreates the gripper pictures. Colour schemes override it and call it first.
    virtual void RefreshMetrics();
    // Makes the two gripper pictures (expand, collapse) from the caption colours of both kinds
    // of group; called by RefreshMetrics.
    virtual void CreateGripperBitmaps();
    // Whether the system draws with visual styles now (UxTheme IsThemeActive, bound at run
    // time; false where the library or the function is missing).
    virtual BOOL IsSystemThemed() const;

    // Fills the panel's background.
    void FillTaskPanel(CDC* pDC, LPCRECT lpRect);

    // The panel draws with the system's visual style when it has one.
    BOOL m_bUseVisualStyle;

    // Style values.
    XTPTaskPanelGripper m_eGripper;
    XTPTaskPanelHotTrackStyle m_eHotTrackStyle;
    BOOL m_bRoundedFrame;        // group bodies have rounded corners
    BOOL m_bBoldCaption;         // captions in the bold font
    BOOL m_bEmbossedDisabledText;

    // Colours.
    CXTPPaintManagerColorGradient m_clrBackground;
    XTP_TASKPANEL_GROUPCOLORS m_groupNormal;
    XTP_TASKPANEL_GROUPCOLORS m_groupSpecial;
    CXTPPaintManagerColor m_clrHighlightHot;
    CXTPPaintManagerColor m_clrHighlightSelected;
    CXTPPaintManagerColor m_clrHighlightBorder;

    // Gripper pictures (owned): [0] expand, [1] collapse, for normal and special groups.
    HBITMAP m_hGripperNormal[2];
    HBITMAP m_hGripperSpecial[2];

protected:
    void DeleteGripperBitmaps();
};
