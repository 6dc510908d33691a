#pragma once
// The toolkit as the programs include it: frame, command bars, ribbon, status bar, skins and
// resource images, task-panel paint managers, colours.
#include "XTPColorManager.h"
#include "XTPPaintManagerColor.h"
#include "XTPCommandBars.h"
#include "XTPRibbonBar.h"
#include "XTPStatusBar.h"
#include "XTPSkinManager.h"
#include "XTPFrameWnd.h"
#include "XTPTaskPanelPaintManager.h"
