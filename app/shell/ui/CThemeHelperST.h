#pragma once
// Run-time binding to the visual-styles library: every call looks its function up in
// UxTheme.dll when it is made, so the views that own one work the same where the library or a
// function is missing (or themes are switched off): the call then answers its failure value.
#include <windows.h>
#include <uxtheme.h>

class CThemeHelperST
{
public:
    CThemeHelperST();
    // A binding to another library (a missing name gives a helper whose every call fails).
    explicit CThemeHelperST(LPCWSTR lpszLibrary);
    virtual ~CThemeHelperST();
    CThemeHelperST(const CThemeHelperST&) = delete;
    CThemeHelperST& operator=(const CThemeHelperST&) = delete;

    // NULL when there is no theme for the window and classes.
    HTHEME OpenThemeData(HWND hWnd, LPCWSTR pszClassList);
    // E_FAIL when the library or the function is missing.
    HRESULT CloseThemeData(HTHEME hTheme);
    // Draws the parent's background for hWnd first (when a window is given and the library can).
    HRESULT DrawThemeBackground(HWND hWnd, HTHEME hTheme, HDC hdc, int iPartId, int iStateId, const RECT* pRect,
                                const RECT* pClipRect);
    HRESULT DrawThemeText(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText, int iCharCount,
                          DWORD dwTextFlags, DWORD dwTextFlags2, const RECT* pRect);
    // FALSE when the library or the function is missing.
    BOOL IsAppThemed();
    BOOL IsThemeActive();

    bool IsLibraryLoaded() const { return m_hDll != NULL; }

private:
    FARPROC Function(const char* pszName) const;
    HMODULE m_hDll;
};
