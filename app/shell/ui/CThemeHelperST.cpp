/*
 * Calls the visual-styles functions by name through a library handle that is loaded on
 * construction and freed on destruction. The public methods ask Function for an address, turn it
 * into the right pointer type with As and make the call, or answer NULL, E_FAIL or FALSE when
 * there is no address. Nothing but the library handle is kept between calls.
 */
#include "CThemeHelperST.h"
#include <cstring>

namespace {
// These types must match the exported functions in parameters and calling convention; As checks
// nothing but the pointer size.
typedef HTHEME(WINAPI* PFNOPENTHEMEDATA)(HWND, LPCWSTR);
typedef HRESULT(WINAPI* PFNCLOSETHEMEDATA)(HTHEME);
typedef HRESULT(WINAPI* PFNDRAWTHEMEBACKGROUND)(HTHEME, HDC, int, int, const RECT*, const RECT*);
typedef HRESULT(WINAPI* PFNDRAWTHEMEPARENTBACKGROUND)(HWND, HDC, const RECT*);
typedef HRESULT(WINAPI* PFNDRAWTHEMETEXT)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, const RECT*);
// IsAppThemed and IsThemeActive share this signature.
typedef BOOL(WINAPI* PFNISTHEMED)();

// GetProcAddress answers FARPROC; the functions have other signatures.
template <typename T>
T As(FARPROC p)
{
    T t;
    static_assert(sizeof(t) == sizeof(p), "function pointer sizes");
    memcpy(&t, &p, sizeof(t));
    return t;
}
}

CThemeHelperST::CThemeHelperST() : m_hDll(::LoadLibraryW(L"UxTheme.dll"))
{
}

CThemeHelperST::CThemeHelperST(LPCWSTR lpszLibrary) : m_hDll(lpszLibrary != NULL ? ::LoadLibraryW(lpszLibrary) : NULL)
{
}

CThemeHelperST::~CThemeHelperST()
{
    if (m_hDll != NULL)
        ::FreeLibrary(m_hDll);
}

FARPROC CThemeHelperST::Function(const char* pszName) const
{
    // One NULL covers both a missing library and a missing function, so callers need a single
    // test.
    return m_hDll != NULL ? ::GetProcAddress(m_hDll, pszName) : NULL;
}

HTHEME CThemeHelperST::OpenThemeData(HWND hWnd, LPCWSTR pszClassList)
{
    FARPROC p = Function("OpenThemeData");
    return p != NULL ? As<PFNOPENTHEMEDATA>(p)(hWnd, pszClassList) : NULL;
}

HRESULT CThemeHelperST::CloseThemeData(HTHEME hTheme)
{
    FARPROC p = Function("CloseThemeData");
    return p != NULL ? As<PFNCLOSETHEMEDATA>(p)(hTheme) : E_FAIL;
}

HRESULT CThemeHelperST::DrawThemeBackground(HWND hWnd, HTHEME hTheme, HDC hdc, int iPartId, int iStateId,
                                            const RECT* pRect, const RECT* pClipRect)
{
    // Tested before the parent's background is drawn, so a failed call leaves the device context
    // untouched.
    FARPROC p = Function("DrawThemeBackground");
    if (p == NULL)
        return E_FAIL;
    FARPROC pParent = Function("DrawThemeParentBackground");
    // The parent's picture must come first to show through transparent parts of the theme. Its
    // result is ignored: a failure there does not stop the part itself from being drawn.
    if (hWnd != NULL && pParent != NULL)
        As<PFNDRAWTHEMEPARENTBACKGROUND>(pParent)(hWnd, hdc, pRect);
    return As<PFNDRAWTHEMEBACKGROUND>(p)(hTheme, hdc, iPartId, iStateId, pRect, pClipRect);
}

HRESULT CThemeHelperST::DrawThemeText(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText, int iCharCount,
                                      DWORD dwTextFlags, DWORD dwTextFlags2, const RECT* pRect)
{
    FARPROC p = Function("DrawThemeText");
    return p != NULL ? As<PFNDRAWTHEMETEXT>(p)(hTheme, hdc, iPartId, iStateId, pszText, iCharCount, dwTextFlags, dwTextFlags2, pRect)
                     : E_FAIL;
}

BOOL CThemeHelperST::IsAppThemed()
{
    FARPROC p = Function("IsAppThemed");
    return p != NULL ? As<PFNISTHEMED>(p)() : FALSE;
}

BOOL CThemeHelperST::IsThemeActive()
{
    FARPROC p = Function("IsThemeActive");
    return p != NULL ? As<PFNISTHEMED>(p)() : FALSE;
}
