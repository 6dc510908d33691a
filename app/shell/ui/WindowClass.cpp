/*
 * Registers a control's window class on first use, and takes a class already there as success
 * without comparing its style, cursor or brush.
 */
#include "WindowClass.h"
#include <afxwin.h>

BOOL RegisterControlClass(LPCWSTR lpszClassName, UINT nStyle, LPCWSTR lpszCursor, HBRUSH hBackground)
{
    WNDCLASSW wc = {};
    HINSTANCE hInst = AfxGetInstanceHandle();
    if (::GetClassInfoW(hInst, lpszClassName, &wc))
        return TRUE;
    wc.style = nStyle;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hInst;
    wc.hCursor = ::LoadCursorW(NULL, lpszCursor);
    wc.hbrBackground = hBackground;
    wc.lpszClassName = lpszClassName;
    return AfxRegisterClass(&wc);
}
