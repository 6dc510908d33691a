#pragma once
// Running option pages in a real sheet for the tests: the sheet comes up modally, the test's
// action drives it (pages exist once they are shown), then OK is pressed; a sheet that refuses
// OK is cancelled and the refusal reported.
#include <afxdlgs.h>
#include <functional>
#include <string>
#include <vector>
#include "CJobScript.h"
#include "WindowTest.h"

namespace optest {

struct SheetRun
{
    INT_PTR result = 0;
    bool okRefused = false;  // OK did not close the sheet (it was cancelled then)
    bool timedOut = false;
};

// The action gets the running sheet; a nested modal window (the e-mail dialog) goes to nested.
SheetRun RunSheet(const std::vector<CPropertyPage*>& pages, const std::function<void(CPropertySheet&)>& action,
                  const std::function<void(CWnd*)>& nested = nullptr);

// Shows the page (its window exists afterwards) and answers its window.
HWND ShowPage(CPropertySheet& sheet, CPropertyPage& page);

// Text of a combo box's selection; empty when nothing is selected.
std::wstring ComboSelection(HWND hDialog, int nId);
bool IsVisible(HWND hDialog, int nId);
bool IsEnabled(HWND hDialog, int nId);
bool HasStyle(HWND hDialog, int nId, DWORD style);

// The file's text as UTF-8 and as UTF-16 (for a search for a secret in either form).
bool FileHolds(const std::wstring& path, const std::wstring& text);
// A text of the main program's language library.
std::wstring LangText(UINT id);

} // namespace optest
