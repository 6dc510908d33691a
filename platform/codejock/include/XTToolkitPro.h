#pragma once
// The toolkit as the programs include it: frame, command bars, ribbon, status bar, skins and
// resource images, the task panel and its paint managers, colours,
// the tree, header and report list with the column sort, the link static, shell items, the
// notification-area icon and the pop-up toasts.
#include "XTPColorManager.h"
#include "XTPPaintManagerColor.h"
#include "XTPCommandBars.h"
#include "XTPRibbonBar.h"
#include "XTPStatusBar.h"
#include "XTPSkinManager.h"
#include "XTPFrameWnd.h"
#include "XTPTaskPanelPaintManager.h"
#include "XTPTaskPanel.h"
#include "XTPTreeCtrl.h"
#include "XTPHeaderCtrl.h"
#include "XTPListCtrl.h"
#include "XTPHyperLink.h"
#include "XTPSortClass.h"
#include "XTPShellPidl.h"
#include "XTPTrayIcon.h"
#include "XTPPopupControl.h"
