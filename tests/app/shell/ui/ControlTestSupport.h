#pragma once
// Helpers of the custom-control tests: a top-level host window that records the WM_NOTIFY codes
// its children send, and a 32-bit memory canvas whose pixels can be read back.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <TestWindows.h>
#include <functional>
#include <vector>

namespace uikittest {

// A plain popup window (never shown unless a test shows it) that hosts controls.
class HostWnd : public CWnd
{
public:
    struct Note
    {
        int code;
        int item;          // NMTILECTRL-style iItem when the record is long enough, else -2
        DWORD hitFlags;
        DWORD_PTR data;
    };

    bool CreateHost(int cx = 400, int cy = 300, bool bVisible = false)
    {
        LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        return CreateEx(0, cls, L"Host", WS_POPUP | WS_CLIPCHILDREN | (bVisible ? WS_VISIBLE : 0), 0, 0, cx, cy, NULL, NULL) != FALSE;
    }
    ~HostWnd() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }

    std::vector<Note> notes;
    // Answer to NM_KEYDOWN (non-zero consumes the key).
    LRESULT keyDownAnswer = 0;
    // Called for every notification before it is recorded.
    std::function<void(NMHDR*)> onNotify;

    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const Note& n : notes)
            codes.push_back(n.code);
        return codes;
    }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        (void)wParam;
        NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
        if (onNotify)
            onNotify(pHdr);
        Note n = {static_cast<int>(pHdr->code), -2, 0, 0};
        int code = static_cast<int>(pHdr->code);
        if (code != static_cast<int>(NM_SETFOCUS) && code != static_cast<int>(NM_KILLFOCUS) && code != static_cast<int>(NM_KEYDOWN))
        {
            struct Long { NMHDR hdr; DWORD dwHitFlags; int iItem; DWORD_PTR dwItemData; };
            const Long* p = reinterpret_cast<const Long*>(pHdr);
            n.item = p->iItem;
            n.hitFlags = p->dwHitFlags;
            n.data = p->dwItemData;
        }
        notes.push_back(n);
        *pResult = code == static_cast<int>(NM_KEYDOWN) ? keyDownAnswer : 0;
        return TRUE;
    }
};

// A memory DC over a top-down 32-bit DIB.
class Canvas
{
public:
    Canvas(int cx, int cy) : m_cx(cx), m_cy(cy)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = cx;
        bi.bmiHeader.biHeight = -cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* pBits = NULL;
        m_bmp.Attach(::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &pBits, NULL, 0));
        m_dc.CreateCompatibleDC(NULL);
        m_pOld = m_dc.SelectObject(&m_bmp);
    }
    ~Canvas() { m_dc.SelectObject(m_pOld); }
    CDC* DC() { return &m_dc; }
    COLORREF At(int x, int y) { ::GdiFlush(); return m_dc.GetPixel(x, y); }
    // Draws the window's client area into the canvas through WM_PRINTCLIENT.
    void Print(CWnd* pWnd) { pWnd->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_dc.GetSafeHdc()), PRF_CLIENT | PRF_ERASEBKGND); }
    int Count(COLORREF clr, const CRect& rc)
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y++)
            for (int x = rc.left; x < rc.right; x++)
                if (At(x, y) == clr)
                    n++;
        return n;
    }

private:
    int m_cx, m_cy;
    CBitmap m_bmp;
    CDC m_dc;
    CBitmap* m_pOld;
};

// Saves a picture of the window for a person to look at (the path goes to the test log).
inline void SaveShot(CWnd* pWnd, const wchar_t* name)
{
    std::wstring path = vyxtest::ShotPath(name), error;
    bool ok = vyxtest::SaveWindowPng(pWnd->GetSafeHwnd(), path, &error);
    EXPECT_TRUE(ok) << "SaveWindowPng: " << std::string(error.begin(), error.end());
}

// Saves what a canvas holds as a picture for a person to look at: a never-shown window shows a
// copy of the canvas and is saved like any other window.
inline void SaveCanvasShot(Canvas& canvas, int cx, int cy, const wchar_t* name)
{
    class PictureWnd : public CWnd
    {
    public:
        HBITMAP hBitmap = NULL;
        int cx = 0, cy = 0;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_PRINTCLIENT || message == WM_PAINT)
            {
                PAINTSTRUCT ps = {};
                HDC hdc = message == WM_PAINT ? ::BeginPaint(m_hWnd, &ps) : reinterpret_cast<HDC>(wParam);
                HDC hdcMem = ::CreateCompatibleDC(hdc);
                HGDIOBJ hOld = ::SelectObject(hdcMem, hBitmap);
                ::BitBlt(hdc, 0, 0, cx, cy, hdcMem, 0, 0, SRCCOPY);
                ::SelectObject(hdcMem, hOld);
                ::DeleteDC(hdcMem);
                if (message == WM_PAINT)
                    ::EndPaint(m_hWnd, &ps);
                return 0;
            }
            if (message == WM_ERASEBKGND)
                return 1;
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    PictureWnd wnd;
    wnd.cx = cx;
    wnd.cy = cy;
    HDC hdcScreen = ::GetDC(NULL);
    wnd.hBitmap = ::CreateCompatibleBitmap(hdcScreen, cx, cy);
    HDC hdcCopy = ::CreateCompatibleDC(hdcScreen);
    HGDIOBJ hOld = ::SelectObject(hdcCopy, wnd.hBitmap);
    ::BitBlt(hdcCopy, 0, 0, cx, cy, canvas.DC()->GetSafeHdc(), 0, 0, SRCCOPY);
    ::SelectObject(hdcCopy, hOld);
    ::DeleteDC(hdcCopy);
    ::ReleaseDC(NULL, hdcScreen);
    LPCTSTR cls = AfxRegisterWndClass(0, NULL, NULL);
    RECT rc = {0, 0, cx, cy};
    ::AdjustWindowRectEx(&rc, WS_POPUP, FALSE, 0);
    if (wnd.CreateEx(0, cls, L"Picture", WS_POPUP, 0, 0, rc.right - rc.left, rc.bottom - rc.top, NULL, NULL))
    {
        SaveShot(&wnd, name);
        wnd.DestroyWindow();
    }
    else
        ADD_FAILURE() << "no window for the picture";
    ::DeleteObject(wnd.hBitmap);
}

} // namespace uikittest
