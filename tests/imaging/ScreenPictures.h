#pragma once
// Pixel checks of the imaging tool's windows on the screen (the test library's pictures come from
// the screen too, vyxtest::SaveTestShot): the raw screen under a window's rectangle, also of a
// hidden control (the test library's capture would show it), and a control drawn alone to compare
// with. Black panels, titles drawn over one another and stale status lines show here as a person
// sees them.
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>
#include "TestWait.h"
#include "TestWindows.h"

namespace imagingtest {

// The window brought above the others and painted, its messages pumped.
inline void SettleOnTop(HWND hWnd)
{
    HWND top = ::GetAncestor(hWnd, GA_ROOT);
    ::SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::RedrawWindow(top, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    vyxtest::PumpUntil([] { return false; }, 300);
}

// The screen's pixels (0x00RRGGBB, rows from the top) of a window's rectangle.
inline bool ScreenPixels(HWND hWnd, std::vector<DWORD>& pixels, int& width, int& height)
{
    SettleOnTop(hWnd);
    RECT rc;
    if (!::GetWindowRect(hWnd, &rc))
        return false;
    width = rc.right - rc.left;
    height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = ::GetDC(NULL);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP bitmap = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    const BOOL ok = ::BitBlt(mem, 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
    ::SelectObject(mem, old);
    if (ok && bits) {
        const DWORD* p = static_cast<const DWORD*>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * height);
        for (DWORD& px : pixels)
            px &= 0x00FFFFFF;
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    ::ReleaseDC(NULL, screen);
    return ok != FALSE;
}

// How many pixels of the window's rectangle on the screen are not the colour (0x00RRGGBB).
inline size_t PixelsOtherThan(HWND hWnd, DWORD colour)
{
    std::vector<DWORD> pixels;
    int w = 0, h = 0;
    if (!ScreenPixels(hWnd, pixels, w, h))
        return 0;
    size_t n = 0;
    for (DWORD p : pixels)
        n += p != colour;
    return n;
}

// The window drawn alone (WM_PRINTCLIENT, the control's own paint) into a picture first filled
// with the background colour: what the screen should show of it.
inline std::vector<DWORD> DrawnAlone(HWND hWnd, DWORD background, UINT flags = PRF_CLIENT | PRF_ERASEBKGND)
{
    RECT rc;
    ::GetClientRect(hWnd, &rc);
    const int width = rc.right, height = rc.bottom;
    std::vector<DWORD> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC screen = ::GetDC(NULL);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = NULL;
    HBITMAP bitmap = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    HBRUSH brush = ::CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    ::FillRect(mem, &rc, brush);
    ::DeleteObject(brush);
    ::SendMessageW(hWnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), flags);
    ::GdiFlush();
    ::SelectObject(mem, old);
    if (bits) {
        const DWORD* p = static_cast<const DWORD*>(bits);
        pixels.assign(p, p + static_cast<size_t>(width) * height);
        for (DWORD& px : pixels)
            px &= 0x00FFFFFF;
    }
    ::DeleteObject(bitmap);
    ::DeleteDC(mem);
    ::ReleaseDC(NULL, screen);
    return pixels;
}

// The pixels in which the screen differs from the control drawn alone over its background (a
// window without a border, so its window and client rectangles match).
inline size_t ScreenDiffersFromDrawnAlone(HWND hWnd, DWORD background)
{
    std::vector<DWORD> screen;
    int w = 0, h = 0;
    if (!ScreenPixels(hWnd, screen, w, h))
        return static_cast<size_t>(-1);
    const std::vector<DWORD> alone = DrawnAlone(hWnd, background);
    if (alone.size() != screen.size())
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i < screen.size(); ++i)
        n += screen[i] != alone[i];
    return n;
}

}  // namespace imagingtest
