/*
 * Copies windows from the screen DC into pixel arrays, decides when such a copy is worth keeping,
 * and moves pictures to and from image files through WIC. CaptureSettled ties the capture half
 * together: a ScreenStage raises the window, then each round pumps messages, measures PictureRect,
 * asks Covering and PaintPending, and keeps a CopyScreen result once two in a row are equal.
 * CopyScreen and ReadPicture clear the top byte of each pixel, which lets pictures be compared
 * word by word and leaves that byte free for kLeftOutPixel. Failures travel in Bitmap::error
 * rather than as exceptions.
 */
#include "ScreenCapture.h"
#include <wincodec.h>
#include <stdio.h>
#include <algorithm>

namespace vyxtest {

// An empty picture counts as uniform, so a caller looking for a blank window gets true for a
// failed copy as well. The mask drops the top byte, which makes a pixel equal to kLeftOutPixel
// count as black here.
bool Bitmap::Uniform() const
{
    if (Empty())
        return true;
    const DWORD first = pixels[0] & 0xFFFFFF;
    for (DWORD p : pixels)
        if ((p & 0xFFFFFF) != first)
            return false;
    return true;
}

size_t Bitmap::Count(COLORREF clr) const
{
    // A COLORREF holds red in its low byte while the pixels hold blue there, so the channels are
    // swapped: RGB(255, 128, 0) is 0x000080FF as a COLORREF and is looked for as 0x00FF8000.
    const DWORD want = (static_cast<DWORD>(GetRValue(clr)) << 16) | (static_cast<DWORD>(GetGValue(clr)) << 8) | GetBValue(clr);
    size_t n = 0;
    for (DWORD p : pixels)
        if ((p & 0xFFFFFF) == want)
            n++;
    return n;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool OfThisProcess(HWND hWnd)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    return pid == ::GetCurrentProcessId();
}

// The primary monitor only, with its origin at 0,0: SM_CXSCREEN and SM_CYSCREEN don't cover
// further monitors. The staging and the copying both cut to this rectangle, so they agree on what
// is on screen.
RECT ScreenRect()
{
    RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    return rc;
}

} // namespace

// The result is in screen coordinates in every case. The client rectangle is mapped as two points,
// its corners, from the window to the screen (NULL).
RECT PictureRect(HWND hWnd, PictureArea area)
{
    RECT rc = {};
    const bool child = (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) != 0;
    if (area == kShownArea && child) {
        ::GetWindowRect(hWnd, &rc);
        return rc;
    }
    ::GetClientRect(hWnd, &rc);
    ::MapWindowPoints(hWnd, NULL, reinterpret_cast<POINT*>(&rc), 2);
    // GetMenu is asked for top-level windows only, because for a child window that slot holds the
    // control's id and not a menu. The bar lies outside the client area: with a client top at 120
    // and a bar from 100 to 120, the union starts at 100.
    if (area == kShownArea && !child && ::GetMenu(hWnd) != NULL) {
        MENUBARINFO bar = {};
        // GetMenuBarInfo fails unless cbSize is filled in first.
        bar.cbSize = sizeof(bar);
        if (::GetMenuBarInfo(hWnd, OBJID_MENU, 0, &bar) && !::IsRectEmpty(&bar.rcBar))
            ::UnionRect(&rc, &rc, &bar.rcBar);
    }
    return rc;
}

// Only windows of this process are shown or moved; a window of another process is just raised. The
// steps build on each other: showing comes first, then the rectangle is measured and moved, and
// raising comes last. Each step records what the destructor has to undo.
ScreenStage::ScreenStage(HWND hWnd) : m_hRoot(::GetAncestor(hWnd, GA_ROOT))
{
    if (m_hRoot == NULL)
        m_hRoot = hWnd;
    const bool own = OfThisProcess(m_hRoot);
    // Hidden windows of this process from the window up to its top-level window are shown for the
    // picture (a window a test made without showing it), the top-level one without activation.
    if (own)
        for (HWND h = hWnd; h != NULL; h = (h == m_hRoot ? NULL : ::GetParent(h)))
            if (!(::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE)) {
                ::ShowWindow(h, SW_SHOWNOACTIVATE);
                // Filled from the window outwards, so the top-level window, if it was hidden, is
                // the last entry.
                m_shown.push_back(h);
            }
    // Onto the screen: the part of the window the picture holds moved inside it where it fits.
    const RECT screen = ScreenRect();
    RECT rc = PictureRect(hWnd, kShownArea);
    // Right and bottom are corrected first, left and top last, so a window too large for the
    // screen keeps its top left corner in view. On a screen 1920 wide, a rectangle from 1800 to
    // 2100 gets dx = -180; one from 100 to 2100 also starts at -180, which would put its left at
    // -80, so dx becomes -100.
    int dx = 0, dy = 0;
    if (rc.right > screen.right)
        dx = screen.right - rc.right;
    if (rc.left + dx < screen.left)
        dx = screen.left - rc.left;
    if (rc.bottom > screen.bottom)
        dy = screen.bottom - rc.bottom;
    if (rc.top + dy < screen.top)
        dy = screen.top - rc.top;
    // A root with WS_CHILD is not moved: SetWindowPos would read the position relative to its
    // parent, while rcRoot is in screen coordinates.
    if (own && (dx != 0 || dy != 0) && !(::GetWindowLongW(m_hRoot, GWL_STYLE) & WS_CHILD)) {
        RECT rcRoot;
        ::GetWindowRect(m_hRoot, &rcRoot);
        // Meaningful only together with m_bMoved, which is what the destructor tests before using
        // it.
        m_oldPos.x = rcRoot.left;
        m_oldPos.y = rcRoot.top;
        ::SetWindowPos(m_hRoot, NULL, rcRoot.left + dx, rcRoot.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_bMoved = true;
    }
    // Above every other window of the screen (pictures are taken one at a time, under the lock).
    // Another program's window is moved by its own thread (a busy program never blocks the picture).
    m_nAsync = own ? 0 : SWP_ASYNCWINDOWPOS;
    // Read before the window is raised, since afterwards the style is always expected to be set. A
    // window that was topmost already stays so when the stage ends.
    m_bMadeTopmost = !(::GetWindowLongW(m_hRoot, GWL_EXSTYLE) & WS_EX_TOPMOST);
    ::SetWindowPos(m_hRoot, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | m_nAsync);
}

// The window may have been destroyed while messages were pumped, hence the IsWindow tests here and
// for each window hidden again.
ScreenStage::~ScreenStage()
{
    if (!::IsWindow(m_hRoot))
        return;
    if (m_bMadeTopmost)
        ::SetWindowPos(m_hRoot, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | m_nAsync);
    if (m_bMoved)
        ::SetWindowPos(m_hRoot, NULL, m_oldPos.x, m_oldPos.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // In reverse, so that the top-level window is hidden before its descendants and they don't
    // vanish from it one by one on screen.
    for (auto it = m_shown.rbegin(); it != m_shown.rend(); ++it)
        if (::IsWindow(*it))
            ::ShowWindow(*it, SW_HIDE);
}

// Walks the top-level windows from the top of the Z order down and stops at the root, so whatever
// lies below it is not looked at. While the raise of another program's window is still
// outstanding, the windows above it are reported here, and the caller asks again.
HWND ScreenStage::Covering(const RECT& rc) const
{
    for (HWND h = ::GetTopWindow(NULL); h != NULL && h != m_hRoot; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // GA_ROOTOWNER follows owners as well as parents, so a dialog or menu owned by the root
        // leads back to it and is passed over.
        if (!::IsWindowVisible(h) || ::GetAncestor(h, GA_ROOTOWNER) == m_hRoot)
            continue;
        RECT rcOther, both;
        ::GetWindowRect(h, &rcOther);
        if (::IntersectRect(&both, &rcOther, &rc))
            return h;
    }
    return NULL;
}

// ---------------------------------------------------------------------------------------------

Bitmap CopyScreen(const RECT& rcWanted)
{
    Bitmap bitmap;
    // The cut rectangle sets the picture's size, so a window partly off the screen gives a smaller
    // picture: wanted columns -10 to 90 yield a width of 90, and column 0 of the picture is then
    // screen column 0.
    RECT rc;
    const RECT screen = ScreenRect();
    if (!::IntersectRect(&rc, &rcWanted, &screen)) {
        bitmap.error = L"the window lies off the screen";
        return bitmap;
    }
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    HDC hScreen = ::GetDC(NULL);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP hDib = ::CreateDIBSection(hScreen, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    // Either handle may be NULL here, and each is released on its own below, so every way through
    // ends in the same cleanup.
    if (hDib != NULL && hMem != NULL) {
        // The old bitmap has to go back into the DC before the section is deleted, as GDI doesn't
        // delete a bitmap that is still selected.
        HGDIOBJ hOld = ::SelectObject(hMem, hDib);
        // GDI may batch drawing calls, so GdiFlush comes before the bits are read directly. The
        // bits belong to the section and go with it, which is why they are copied into the vector.
        if (::BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY)) {
            ::GdiFlush();
            bitmap.width = cx;
            bitmap.height = cy;
            bitmap.pixels.assign(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + static_cast<size_t>(cx) * static_cast<size_t>(cy));
            for (DWORD& p : bitmap.pixels)
                p &= 0xFFFFFF;
        } else
            bitmap.error = L"BitBlt from the screen failed";
        ::SelectObject(hMem, hOld);
    } else
        bitmap.error = L"no bitmap for the picture";
    if (hDib)
        ::DeleteObject(hDib);
    if (hMem)
        ::DeleteDC(hMem);
    ::ReleaseDC(NULL, hScreen);
    return bitmap;
}

namespace {

// What CoverProc needs and what it gathers: window and process are fixed before the enumeration
// starts, and cover grows from an empty rectangle, which UnionRect ignores.
struct CoverSearch
{
    HWND window;
    DWORD process;
    CoverOwner owner;
    RECT rc;
    RECT cover;
};

// EnumWindows goes from the top down, so the search ends at the window itself.
BOOL CALLBACK CoverProc(HWND hWnd, LPARAM lParam)
{
    CoverSearch* s = reinterpret_cast<CoverSearch*>(lParam);
    if (hWnd == s->window)
        return FALSE;
    if (!::IsWindowVisible(hWnd))
        return TRUE;
    DWORD process = 0;
    ::GetWindowThreadProcessId(hWnd, &process);
    RECT rc, both;
    // The two comparisons must agree: with kOwnProgram the window counts when its process is the
    // same, with kOtherPrograms when it differs. Only the overlap with the rectangle is added, so
    // cover never reaches outside it.
    if ((process == s->process) == (s->owner == kOwnProgram) && ::GetWindowRect(hWnd, &rc) && ::IntersectRect(&both, &rc, &s->rc))
        ::UnionRect(&s->cover, &s->cover, &both);
    return TRUE;
}

} // namespace

// One bounding rectangle stands for all the covering windows, so it can hold uncovered pixels too:
// two small windows over opposite corners give the whole rectangle. Unlike Covering, this counts
// the window's own popups when kOwnProgram is asked for.
RECT CoveredPart(HWND hWnd, const RECT& rc, CoverOwner owner)
{
    HWND hRoot = ::GetAncestor(hWnd, GA_ROOT);
    CoverSearch s = {hRoot != NULL ? hRoot : hWnd, 0, owner, rc, {0, 0, 0, 0}};
    ::GetWindowThreadProcessId(s.window, &s.process);
    ::EnumWindows(CoverProc, reinterpret_cast<LPARAM>(&s));
    return s.cover;
}

Bitmap CopyScreenExcept(const RECT& rcWanted, const RECT& leftOut)
{
    Bitmap bitmap = CopyScreen(rcWanted);
    RECT rc, part;
    const RECT screen = ScreenRect();
    // The same cut CopyScreen makes, repeated because the picture doesn't carry its origin.
    // Without it the indices below would be off for a rectangle that starts left of or above the
    // screen.
    if (bitmap.Empty() || !::IntersectRect(&rc, &rcWanted, &screen) || !::IntersectRect(&part, &rc, &leftOut))
        return bitmap;
    // Screen coordinates become picture coordinates by subtracting the cut rectangle's corner:
    // with rc.left at 200, screen column 230 is picture column 30. part lies within rc, so the
    // index stays inside the pixels.
    for (LONG y = part.top; y < part.bottom; ++y)
        for (LONG x = part.left; x < part.right; ++x)
            bitmap.pixels[static_cast<size_t>(y - rc.top) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(x - rc.left)] = kLeftOutPixel;
    return bitmap;
}

bool SameWhereBothShown(const Bitmap& a, const Bitmap& b)
{
    // Equal sizes are also what allows one index for both arrays below. Two empty pictures of the
    // same size compare as the same.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return false;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i] && a.pixels[i] != kLeftOutPixel && b.pixels[i] != kLeftOutPixel)
            return false;
    return true;
}

namespace {

// Returning FALSE ends the enumeration at the first hit. GetUpdateRect is called with FALSE so
// that asking doesn't erase the background or otherwise disturb the pending paint.
BOOL CALLBACK PendingChildProc(HWND hWnd, LPARAM lParam)
{
    if (::IsWindowVisible(hWnd) && ::GetUpdateRect(hWnd, NULL, FALSE)) {
        *reinterpret_cast<bool*>(lParam) = true;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// EnumChildWindows goes through grandchildren too, so one call covers the whole tree below the
// window.
bool PaintPending(HWND hWnd)
{
    if (::IsWindowVisible(hWnd) && ::GetUpdateRect(hWnd, NULL, FALSE))
        return true;
    bool pending = false;
    ::EnumChildWindows(hWnd, PendingChildProc, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

void PumpThreadMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

namespace {

// Waits the interval handling this thread's messages (its windows go on painting).
void PumpFor(DWORD ms)
{
    const ULONGLONG end = ::GetTickCount64() + ms;
    // The messages are handled at least once, even for an interval of 0. An arriving message ends
    // the wait early, so the time left is worked out anew each round; now is below end at that
    // point, so the subtraction can't wrap.
    for (;;) {
        PumpThreadMessages();
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end)
            return;
        ::MsgWaitForMultipleObjects(0, NULL, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

} // namespace

// Runs on the thread that calls it, pumping that thread's messages so its own windows can paint. A
// picture may come back with both pixels and an error text; callers that need a settled one must
// look at error, not just at Empty().
Bitmap CaptureSettled(HWND hWnd, PictureArea area, const SettleBudget& budget)
{
    Bitmap result;
    if (!::IsWindow(hWnd)) {
        result.error = L"no window";
        return result;
    }
    // Lives until the function returns, so the window stays raised through all the copies and is
    // put back on each way out.
    ScreenStage stage(hWnd);
    HWND hRoot = ::GetAncestor(hWnd, GA_ROOT);
    if (hRoot == NULL)
        hRoot = hWnd;
    const ULONGLONG start = ::GetTickCount64();
    const ULONGLONG end = start + budget.paintMs;
    Bitmap previous;
    for (;;) {
        PumpThreadMessages();
        // Measured anew each round, as the messages just handled may have moved or resized the
        // window. A changed size makes the next comparison fail and costs one more round.
        const RECT rc = PictureRect(hWnd, area);
        const HWND hCover = stage.Covering(rc);
        // Asked of the top-level window, so a paint pending elsewhere in it delays the picture of
        // a single child too.
        const bool pending = PaintPending(hRoot);
        const bool late = ::GetTickCount64() >= end;
        // A pending paint is never copied, but a covering window only holds the picture back until
        // the budget ends. With paintMs 2000, a cover still there at 2000 ms is copied along with
        // the window, while a pending paint at that time gives an empty picture.
        if (pending || (hCover != NULL && !late)) {
            if (late) {
                wchar_t text[128];
                swprintf_s(text, L"the window still had a paint pending after %lu ms", static_cast<unsigned long>(budget.paintMs));
                result = Bitmap();
                result.error = text;
                return result;
            }
            PumpFor(budget.intervalMs);
            continue;
        }
        Bitmap current = CopyScreen(rc);
        if (hCover != NULL) {
            // Something stayed over the window for the whole budget: the picture shows it, and says so.
            wchar_t cls[64] = L"";
            ::GetClassNameW(hCover, cls, 64);
            wchar_t text[200];
            swprintf_s(text, L"a window of class %ls (%p) lay over the window for %lu ms", cls, static_cast<void*>(hCover), static_cast<unsigned long>(budget.paintMs));
            current.error = text;
            return current;
        }
        // A failed copy is answered at once with the error CopyScreen set; it is not tried again.
        if (current.Empty())
            return current;
        // Tested before late, so a window that settles in the last round is returned without a
        // remark. At least two copies are needed: with a budget of 0 the first one comes back with
        // the remark below.
        if (!previous.Empty() && current == previous)
            return current;
        if (late) {
            wchar_t text[128];
            swprintf_s(text, L"the window still changed after %lu ms (the last copy is the picture)", static_cast<unsigned long>(budget.paintMs));
            current.error = text;
            return current;
        }
        previous = std::move(current);
        PumpFor(budget.intervalMs);
    }
}

// ---------------------------------------------------------------------------------------------

bool WritePng(const Bitmap& bitmap, const std::wstring& path, std::wstring* pError)
{
    // Always returns false, but the chain below uses it just for the text; there the result is ok,
    // which turns true only after the last Commit.
    auto fail = [&](const wchar_t* what, HRESULT hr) {
        if (pError) {
            wchar_t text[160];
            swprintf_s(text, L"%s failed, 0x%08lx", what, static_cast<unsigned long>(hr));
            *pError = text;
        }
        return false;
    };
    if (bitmap.Empty())
        return fail(bitmap.error.empty() ? L"an empty picture" : bitmap.error.c_str(), E_FAIL);
    // Fails when the thread already runs COM in another mode; COM is usable then, so the work goes
    // on. Only a successful call, S_FALSE included, is balanced by CoUninitialize at the end.
    const HRESULT hrInit = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* pFactory = NULL;
    IWICStream* pStream = NULL;
    IWICBitmapEncoder* pEncoder = NULL;
    IWICBitmapFrameEncode* pFrame = NULL;
    bool ok = false;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr))
        fail(L"CoCreateInstance(WICImagingFactory)", hr);
    else if (FAILED(hr = pFactory->CreateStream(&pStream)))
        fail(L"CreateStream", hr);
    else if (FAILED(hr = pStream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
        fail(L"InitializeFromFilename", hr);
    else if (FAILED(hr = pFactory->CreateEncoder(GUID_ContainerFormatPng, NULL, &pEncoder)))
        fail(L"CreateEncoder(PNG)", hr);
    else if (FAILED(hr = pEncoder->Initialize(pStream, WICBitmapEncoderNoCache)))
        fail(L"encoder Initialize", hr);
    else if (FAILED(hr = pEncoder->CreateNewFrame(&pFrame, NULL)))
        fail(L"CreateNewFrame", hr);
    else if (FAILED(hr = pFrame->Initialize(NULL)))
        fail(L"frame Initialize", hr);
    else if (FAILED(hr = pFrame->SetSize(static_cast<UINT>(bitmap.width), static_cast<UINT>(bitmap.height))))
        fail(L"SetSize", hr);
    else {
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        // A copy, because WritePixels takes a pointer to non-const bytes and the picture is const.
        // Rows are width * 4 bytes without padding, so 100 pixels make a stride of 400.
        std::vector<DWORD> pixels(bitmap.pixels);
        if (FAILED(hr = pFrame->SetPixelFormat(&format)))
            fail(L"SetPixelFormat", hr);
        else if (FAILED(hr = pFrame->WritePixels(static_cast<UINT>(bitmap.height), static_cast<UINT>(bitmap.width) * 4,
                                                 static_cast<UINT>(pixels.size() * 4), reinterpret_cast<BYTE*>(pixels.data()))))
            fail(L"WritePixels", hr);
        else if (FAILED(hr = pFrame->Commit()))
            fail(L"frame Commit", hr);
        else if (FAILED(hr = pEncoder->Commit()))
            fail(L"encoder Commit", hr);
        else
            ok = true;
    }
    // The interfaces are released before CoUninitialize, since COM objects must not be used after
    // it.
    if (pFrame) pFrame->Release();
    if (pEncoder) pEncoder->Release();
    if (pStream) pStream->Release();
    if (pFactory) pFactory->Release();
    if (SUCCEEDED(hrInit))
        ::CoUninitialize();
    return ok;
}

Bitmap ReadPicture(const std::wstring& path)
{
    Bitmap bitmap;
    const HRESULT hrInit = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* pFactory = NULL;
    IWICBitmapDecoder* pDecoder = NULL;
    IWICBitmapFrameDecode* pFrame = NULL;
    IWICFormatConverter* pConverter = NULL;
    // From here hr carries the first failure through: each step runs only if all before it
    // succeeded, and the message at the end reports that code.
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, reinterpret_cast<void**>(&pFactory));
    if (SUCCEEDED(hr))
        hr = pFactory->CreateDecoderFromFilename(path.c_str(), NULL, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &pDecoder);
    if (SUCCEEDED(hr))
        hr = pDecoder->GetFrame(0, &pFrame);
    if (SUCCEEDED(hr))
        hr = pFactory->CreateFormatConverter(&pConverter);
    // Whatever format the file holds becomes four bytes per pixel in the order a screen copy has,
    // so a stored picture can be compared with a fresh one.
    if (SUCCEEDED(hr))
        hr = pConverter->Initialize(pFrame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, NULL, 0.0, WICBitmapPaletteTypeCustom);
    UINT cx = 0, cy = 0;
    if (SUCCEEDED(hr))
        hr = pConverter->GetSize(&cx, &cy);
    if (SUCCEEDED(hr) && cx > 0 && cy > 0) {
        std::vector<DWORD> pixels(static_cast<size_t>(cx) * cy);
        hr = pConverter->CopyPixels(NULL, cx * 4, static_cast<UINT>(pixels.size() * 4), reinterpret_cast<BYTE*>(pixels.data()));
        if (SUCCEEDED(hr)) {
            // The fourth byte carries no colour in this format and is cleared, as in CopyScreen;
            // left as it came, it could make operator== see differences.
            for (DWORD& p : pixels)
                p &= 0xFFFFFF;
            // Filled in only after CopyPixels succeeded, so a failed read leaves the picture
            // empty.
            bitmap.width = static_cast<int>(cx);
            bitmap.height = static_cast<int>(cy);
            bitmap.pixels.swap(pixels);
        }
    }
    if (FAILED(hr)) {
        wchar_t text[96];
        swprintf_s(text, L"reading the picture failed, 0x%08lx", static_cast<unsigned long>(hr));
        bitmap.error = text;
    }
    if (pConverter) pConverter->Release();
    if (pFrame) pFrame->Release();
    if (pDecoder) pDecoder->Release();
    if (pFactory) pFactory->Release();
    if (SUCCEEDED(hrInit))
        ::CoUninitialize();
    return bitmap;
}

} // namespace vyxtest
