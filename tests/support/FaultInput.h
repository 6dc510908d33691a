#pragma once
// Real mouse and keyboard input for window tests: the window is brought to the front and the
// input goes through the system (SendInput), so a control that answers only messages sent to it
// fails. The session has one mouse and one keyboard: programs that use these take the CTest
// resource lock vyx_screen. Each call pumps the thread's messages until the input was taken.
#include <windows.h>
#include <string>
#include <vector>
#include "TestWait.h"

namespace faultinput {

// The top-level window of hWnd raised and made the foreground window.
inline void BringToFront(HWND hWnd)
{
    HWND hTop = ::GetAncestor(hWnd, GA_ROOT);
    if (hTop == NULL)
        hTop = hWnd;
    ::SetWindowPos(hTop, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(hTop);
    ::SetActiveWindow(hTop);
    ::UpdateWindow(hTop);
    vyxtest::PumpPending();
}

// True when the point of hWnd's client area is on screen and hWnd (or a child of it) is the
// window there: nothing lies over it.
inline bool PointReaches(HWND hWnd, POINT ptClient)
{
    POINT pt = ptClient;
    ::ClientToScreen(hWnd, &pt);
    HWND hAt = ::WindowFromPoint(pt);
    return hAt == hWnd || (hAt != NULL && ::IsChild(hWnd, hAt));
}

inline void SendMouse(DWORD dwFlags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = dwFlags;
    ::SendInput(1, &in, sizeof(in));
}

// Moves the cursor to the point of hWnd's client area (with a real move, so that hover and
// mouse tracking see it).
inline void MoveTo(HWND hWnd, POINT ptClient)
{
    POINT pt = ptClient;
    ::ClientToScreen(hWnd, &pt);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((pt.x * 65535 + cx / 2) / (cx > 1 ? cx - 1 : 1));
    in.mi.dy = static_cast<LONG>((pt.y * 65535 + cy / 2) / (cy > 1 ? cy - 1 : 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof(in));
    ::SetCursorPos(pt.x, pt.y);
    vyxtest::PumpPending();
}

// A left click at the point of hWnd's client area; false when something else lies there.
inline bool MouseClick(HWND hWnd, POINT ptClient)
{
    BringToFront(hWnd);
    if (!PointReaches(hWnd, ptClient))
        return false;
    MoveTo(hWnd, ptClient);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    vyxtest::PumpPending();
    return true;
}

// Two left clicks at one point within the double-click time.
inline bool MouseDoubleClick(HWND hWnd, POINT ptClient)
{
    BringToFront(hWnd);
    if (!PointReaches(hWnd, ptClient))
        return false;
    MoveTo(hWnd, ptClient);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    vyxtest::PumpPending();
    return true;
}

// A click in the middle of a control of the dialog.
inline bool ClickControl(HWND hDlg, int nId)
{
    HWND hCtl = ::GetDlgItem(hDlg, nId);
    if (hCtl == NULL)
        return false;
    RECT rc = {};
    ::GetClientRect(hCtl, &rc);
    const POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    return MouseClick(hCtl, pt);
}

// A key pressed and released, to the focused window of the foreground thread.
inline void KeyPress(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = vk;
    in[1] = in[0];
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
    vyxtest::PumpPending();
}

// The text typed character by character (as Unicode key strokes).
inline void TypeKeys(const std::wstring& text)
{
    for (wchar_t c : text) {
        INPUT in[2] = {};
        in[0].type = INPUT_KEYBOARD;
        in[0].ki.wScan = c;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1] = in[0];
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        ::SendInput(2, in, sizeof(INPUT));
    }
    vyxtest::PumpPending();
}

// The pixels (0x00RRGGBB, rows from the top) of the window's rectangle as the screen shows it,
// once the window and its children have painted (bRedraw: painted anew first; else as it stands
// after the paints still pending).
inline bool ScreenPixels(HWND hWnd, std::vector<DWORD>& pixels, int& width, int& height, bool bRedraw = true)
{
    if (bRedraw)
        ::RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    else
        ::UpdateWindow(::GetAncestor(hWnd, GA_ROOT));
    vyxtest::PumpPending();
    RECT rc = {};
    ::GetWindowRect(hWnd, &rc);
    width = rc.right - rc.left;
    height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC hScreen = ::GetDC(NULL);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pBits = NULL;
    HBITMAP hBmp = ::CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
    bool ok = false;
    if (hBmp != NULL) {
        HGDIOBJ hOld = ::SelectObject(hMem, hBmp);
        ok = ::BitBlt(hMem, 0, 0, width, height, hScreen, rc.left, rc.top, SRCCOPY) != FALSE;
        ::GdiFlush();
        if (ok) {
            const DWORD* p = static_cast<const DWORD*>(pBits);
            pixels.assign(p, p + static_cast<size_t>(width) * height);
            for (DWORD& px : pixels)
                px &= 0x00FFFFFF;
        }
        ::SelectObject(hMem, hOld);
        ::DeleteObject(hBmp);
    }
    ::DeleteDC(hMem);
    ::ReleaseDC(NULL, hScreen);
    return ok;
}

} // namespace faultinput
