#pragma once
// What the start-up wizard's pages share: texts of the language library and the look of a
// page title.
#include <afxwin.h>
#include "StyleText.h"

class CTileCtrl;

// The text of a string of the language library (empty for 0 or a missing string).
CString WizText(UINT nId);
// A page title: the control's text, 24 pixels high, bold, black.
void SetPageTitle(StyleText& title, UINT nTextId);
void SetPageTitle(StyleText& title, LPCTSTR lpszText);
// The wizard's tile lists: one column of tiles as wide as the control, each with its picture
// (the application's tile images), a bold title and its text beside it.
void SetupWizardTiles(CTileCtrl& tiles, BOOL bCheckBoxes);
