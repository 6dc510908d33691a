#pragma once
// What the start-up wizard's pages share: the look of page titles and tile lists.
#include <afxwin.h>
#include "ResourceText.h"
#include "StyleText.h"

class CTileCtrl;

// A page title: the control's text, 24 pixels high, bold, black.
void SetPageTitle(StyleText& title, UINT nTextId);
void SetPageTitle(StyleText& title, LPCTSTR lpszText);
// The wizard's tile lists: one column of tiles as wide as the control, each with its picture
// (the application's tile images), a bold title and its text beside it.
void SetupWizardTiles(CTileCtrl& tiles, BOOL bCheckBoxes);
