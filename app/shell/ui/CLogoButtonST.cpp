/*
 * Turns a standard button into an owner-drawn one with two images, hover colours, a tool tip and
 * an optional check state, drop-down menu or URL. PreSubclassWindow records the original button
 * type and switches the window to owner draw, so messages about check state and default style are
 * answered from members. Mouse, focus and click handlers change those members and invalidate;
 * DrawItem reads them and paints background, border, image, caption and focus mark in that order.
 * The image step narrows the caption rectangle that the text step then uses. The button owns the
 * icons, bitmaps, cursor and menu it holds.
 */
#include "CLogoButtonST.h"
#include <commctrl.h>
#include <shellapi.h>
#include <vector>

IMPLEMENT_DYNAMIC(CLogoButtonST, CButton)

BEGIN_MESSAGE_MAP(CLogoButtonST, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
    ON_WM_ACTIVATE()
    ON_WM_ENABLE()
    ON_WM_CANCELMODE()
    ON_WM_SETCURSOR()
    ON_WM_GETDLGCODE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CTLCOLOR_REFLECT()
    ON_CONTROL_REFLECT_EX(BN_CLICKED, &CLogoButtonST::OnClicked)
    ON_WM_SYSCOLORCHANGE()
    ON_WM_DESTROY()
    ON_MESSAGE(BM_SETCHECK, &CLogoButtonST::OnSetCheck)
    ON_MESSAGE(BM_GETCHECK, &CLogoButtonST::OnGetCheck)
    ON_MESSAGE(BM_SETSTYLE, &CLogoButtonST::OnSetStyle)
END_MESSAGE_MAP()

namespace {

// The tip holds a single tool, so adding it and updating its text must use the same id.
const UINT kToolId = 1;
const int kMaxTipWidth = 400;
// Longest URL kept, not counting the terminating zero; m_szURL needs room for one character more.
const size_t kUrlChars = 4096;

void OpenThroughShell(LPCTSTR lpszTarget)
{
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof(sei);
    // A target that cannot be opened fails silently instead of raising a system message box.
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = lpszTarget;
    sei.nShow = SW_SHOWMAXIMIZED;
    ::ShellExecuteExW(&sei);
}

CLogoButtonST::OpenTargetFunc& OpenTargetHandler()
{
    // The function-local static gives the buttons one shared handler, set up on first use.
    // Returning a reference lets SetOpenTargetHandler assign to it.
    static CLogoButtonST::OpenTargetFunc func = OpenThroughShell;
    return func;
}

// The module that holds a resource: the layer's resource handles first, then this program.
HINSTANCE ResourceModule(LPCTSTR lpszName, LPCTSTR lpszType)
{
    HINSTANCE hInst = AfxFindResourceHandle(lpszName, lpszType);
    return hInst != NULL ? hInst : ::GetModuleHandleW(NULL);
}

void SolidRect(HDC hdc, int left, int top, int right, int bottom, COLORREF clr)
{
    // Right and bottom are exclusive; an empty or inverted rectangle draws nothing, which happens
    // when a button is very small.
    if (right <= left || bottom <= top)
        return;
    RECT rc = {left, top, right, bottom};
    // An opaque ExtTextOut without text fills the rectangle with the background colour, so no
    // brush has to be created and deleted.
    const COLORREF crOld = ::SetBkColor(hdc, clr);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, NULL, 0, NULL);
    ::SetBkColor(hdc, crOld);
}

// A one-pixel rectangle: top and left in one colour, bottom and right in the other.
void ThinRect(HDC hdc, const RECT& rc, COLORREF crTopLeft, COLORREF crBottomRight)
{
    // The corners matter here. For a rectangle from 0,0 to 10,10 the top line covers x 0 to 8 and
    // the left line y 0 to 8, while the bottom and right lines run from 0 to 9. The top-right and
    // bottom-left corner pixels thus take the second colour, as in a system border.
    SolidRect(hdc, rc.left, rc.top, rc.right - 1, rc.top + 1, crTopLeft);
    SolidRect(hdc, rc.left, rc.top, rc.left + 1, rc.bottom - 1, crTopLeft);
    SolidRect(hdc, rc.left, rc.bottom - 1, rc.right, rc.bottom, crBottomRight);
    SolidRect(hdc, rc.right - 1, rc.top, rc.right, rc.bottom, crBottomRight);
}

// ICON_GRAYED travels in the handle parameter as a marker for "derive the second icon from the
// first". It is not a real icon and must not reach DestroyIcon or the drawing code.
bool IsGrayedOut(HICON hIcon)
{
    return hIcon == reinterpret_cast<HICON>(static_cast<INT_PTR>(CLogoButtonST::ICON_GRAYED));
}

} // namespace

CLogoButtonST::CLogoButtonST()
    : m_bGrayWhenDisabled(TRUE),
      m_nImageOffsetX(3),
      m_nImageOffsetY(3),
      m_nPressedOffsetX(1),
      m_nPressedOffsetY(1),
      m_bIsFlat(TRUE),
      m_bMouseOnButton(FALSE),
      m_bDrawTransparent(FALSE),
      m_bIsPressed(FALSE),
      m_bIsFocused(FALSE),
      m_bIsDisabled(FALSE),
      m_bIsDefault(FALSE),
      m_bIsCheckBox(FALSE),
      m_nAlign(ALIGN_HORIZ),
      m_bDrawBorder(TRUE),
      m_bDrawFlatFocus(FALSE),
      m_hMenu(NULL),
      m_hParentWndMenu(NULL),
      m_bMenuDisplayed(FALSE),
      m_hMenuCallbackWnd(NULL),
      m_nMenuCallbackMessage(0),
      m_lMenuCallbackParam(0),
      m_hCursor(NULL),
      m_hToolTip(NULL),
      m_dwToolTipStyle(0),
      m_hdcBk(NULL),
      m_hBmpBk(NULL),
      m_hBmpBkOld(NULL),
      m_bAlwaysTrack(TRUE),
      m_nCheck(0),
      m_nTypeStyle(0)
{
    memset(m_szURL, 0, sizeof(m_szURL));
    memset(m_images, 0, sizeof(m_images));
    // No window exists yet, so the colours are set without asking for a repaint.
    SetDefaultColors(FALSE);
}

CLogoButtonST::~CLogoButtonST()
{
    FreeResources();
    if (m_hCursor != NULL)
        ::DestroyCursor(m_hCursor);
    if (m_hMenu != NULL)
        ::DestroyMenu(m_hMenu);
    // The cached bitmap has to leave the DC first, since GDI does not delete a bitmap that is
    // still selected.
    if (m_hdcBk != NULL)
    {
        ::SelectObject(m_hdcBk, m_hBmpBkOld);
        ::DeleteDC(m_hdcBk);
    }
    if (m_hBmpBk != NULL)
        ::DeleteObject(m_hBmpBk);
}

// Replaces the function that opens URLs for the whole program, not for one button. NULL restores
// the shell version, and the previous handler is returned so that a caller can put it back.
CLogoButtonST::OpenTargetFunc CLogoButtonST::SetOpenTargetHandler(OpenTargetFunc func)
{
    OpenTargetFunc old = OpenTargetHandler();
    OpenTargetHandler() = func ? func : OpenTargetFunc(OpenThroughShell);
    return old;
}

void CLogoButtonST::Repaint(BOOL bRepaint)
{
    if (bRepaint && GetSafeHwnd() != NULL)
        Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Subclassing and styles

void CLogoButtonST::PreSubclassWindow()
{
    // The type bits must be read before owner draw replaces them, because they are the record of
    // what the button was. Without BS_OWNERDRAW the system would paint the button itself and
    // DrawItem would not be called.
    const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    m_nTypeStyle = dwStyle & BS_TYPEMASK;
    // One bit is tested, so both BS_CHECKBOX (2) and BS_AUTOCHECKBOX (3) count as a check box.
    m_bIsCheckBox = (m_nTypeStyle & BS_CHECKBOX) != 0;
    m_bIsDefault = FALSE;
    // Being the default button is kept as a separate flag, because the dialog can move it to
    // another button later while the type stays a push button.
    if (m_nTypeStyle == BS_DEFPUSHBUTTON)
    {
        m_bIsDefault = TRUE;
        m_nTypeStyle = BS_PUSHBUTTON;
    }
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>((dwStyle & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW));
    ::SetWindowPos(m_hWnd, NULL, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

// The dialog manager sends BM_SETSTYLE when the default button changes, and passing it on
// unchanged would remove owner draw. The type is noted in m_bIsDefault and then replaced:
// BS_DEFPUSHBUTTON (1) sets the flag and goes on as BS_OWNERDRAW (11). Bits outside the type mask
// pass through.
LRESULT CLogoButtonST::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    const UINT nNewType = static_cast<UINT>(wParam) & BS_TYPEMASK;
    if (nNewType == BS_DEFPUSHBUTTON)
        m_bIsDefault = TRUE;
    else if (nNewType == BS_PUSHBUTTON)
        m_bIsDefault = FALSE;
    return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
}

// An owner-drawn button does not report itself as a default or ordinary push button. The answer is
// built from m_bIsDefault so that the dialog manager can still recognise the default button and
// move that role, which comes back through OnSetStyle.
UINT CLogoButtonST::OnGetDlgCode()
{
    UINT nCode = static_cast<UINT>(Default());
    nCode &= ~static_cast<UINT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    nCode |= m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    return nCode;
}

// ---------------------------------------------------------------------------------------------
// Images

void CLogoButtonST::FreeResources(BOOL bCheckForNULL)
{
    // With FALSE the handles are merely forgotten and not destroyed; with TRUE the button gives up
    // what it owns. In both cases the image slots end up zeroed, so a second call does no harm.
    if (bCheckForNULL)
    {
        for (Image& image : m_images)
        {
            if (image.hIcon != NULL)
                ::DestroyIcon(image.hIcon);
            if (image.hBitmap != NULL)
                ::DeleteObject(image.hBitmap);
            if (image.hMask != NULL)
                ::DeleteObject(image.hMask);
        }
    }
    memset(m_images, 0, sizeof(m_images));
}

// Loads the icons by resource id and hands them to the handle version, which takes ownership. An
// id of 0 means no icon. If a load fails, the icons the button had are released as well, so the
// button is left without an image rather than with half a pair.
DWORD CLogoButtonST::SetIcon(int nIconIn, int nIconOut)
{
    HICON hIn = NULL, hOut = NULL;
    if (nIconIn != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nIconIn);
        hIn = static_cast<HICON>(::LoadImageW(ResourceModule(name, RT_GROUP_ICON), name, IMAGE_ICON, 0, 0, 0));
        if (hIn == NULL)
        {
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
    }
    if (nIconOut == ICON_GRAYED)
        hOut = reinterpret_cast<HICON>(static_cast<INT_PTR>(ICON_GRAYED));
    else if (nIconOut != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nIconOut);
        hOut = static_cast<HICON>(::LoadImageW(ResourceModule(name, RT_GROUP_ICON), name, IMAGE_ICON, 0, 0, 0));
        if (hOut == NULL)
        {
            ::DestroyIcon(hIn);
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
    }
    return SetIcon(hIn, hOut);
}

// Takes ownership of both handles whether or not the call succeeds. The old images are destroyed
// before the new ones are stored, so a handle the button already holds must not be passed in
// again. A NULL first icon clears the images and destroys a real second icon.
DWORD CLogoButtonST::SetIcon(HICON hIconIn, HICON hIconOut)
{
    FreeResources();
    if (hIconIn == NULL)
    {
        if (hIconOut != NULL && !IsGrayedOut(hIconOut))
            ::DestroyIcon(hIconOut);
        Repaint(TRUE);
        return RESULT_OK;
    }
    // Take over both first, so a failure releases them all.
    m_images[0].hIcon = hIconIn;
    // The marker is replaced by a new grey icon here, so from this point on slot 1 holds a real
    // handle or NULL.
    m_images[1].hIcon = IsGrayedOut(hIconOut) ? CreateGrayscaleIcon(hIconIn) : hIconOut;
    if (IsGrayedOut(hIconOut) && m_images[1].hIcon == NULL)
    {
        FreeResources();
        Repaint(TRUE);
        return RESULT_INVALID_RESOURCE;
    }
    for (Image& image : m_images)
    {
        if (image.hIcon == NULL)
            continue;
        ICONINFO ii = {};
        if (!::GetIconInfo(image.hIcon, &ii))
        {
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
        // For an icon GetIconInfo reports the centre as the hot spot, so doubling it gives the
        // size: a hot spot of 16 means an icon 32 pixels wide.
        image.cx = static_cast<int>(ii.xHotspot * 2);
        image.cy = static_cast<int>(ii.yHotspot * 2);
        // GetIconInfo creates copies of both bitmaps, and the caller has to delete them; otherwise
        // each SetIcon would leak GDI objects.
        if (ii.hbmMask != NULL)
            ::DeleteObject(ii.hbmMask);
        if (ii.hbmColor != NULL)
            ::DeleteObject(ii.hbmColor);
    }
    Repaint(TRUE);
    return RESULT_OK;
}

// Reads the icon's colour bitmap as 32-bit pixels, replaces each colour with its brightness and
// builds a new icon around the old mask. The caller owns the result. NULL comes back for a NULL
// icon, for one without a colour bitmap and when a GDI call fails; SetIcon reports that as an
// invalid resource.
HICON CLogoButtonST::CreateGrayscaleIcon(HICON hIcon)
{
    if (hIcon == NULL)
        return NULL;
    ICONINFO ii = {};
    if (!::GetIconInfo(hIcon, &ii))
        return NULL;
    HICON hGray = NULL;
    BITMAP bm = {};
    if (ii.hbmColor != NULL && ::GetObjectW(ii.hbmColor, sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = bm.bmWidth;
        // A negative height asks for rows from top to bottom. The same header serves reading and
        // creating, so the pixels can be copied across as one block.
        bi.bmiHeader.biHeight = -bm.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<DWORD> pixels(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
        HDC hdc = ::GetDC(NULL);
        if (::GetDIBits(hdc, ii.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS) != 0)
        {
            for (DWORD& px : pixels)
            {
                // Black stays black in grey as well, so these pixels, including those outside the
                // icon's shape, can be skipped.
                if ((px & 0x00FFFFFF) == 0)
                    continue;
                const double r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
                // Weighted brightness, with 0.5 added for rounding. Pure red 0x00FF0000 gives
                // 0.299 * 255 + 0.5 = 76.7, cut to 76, and becomes 0x004C4C4C. The top byte, which
                // can carry the alpha value, is kept.
                DWORD lum = static_cast<DWORD>(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
                if (lum > 255)
                    lum = 255;
                px = (px & 0xFF000000) | (lum << 16) | (lum << 8) | lum;
            }
            void* pBits = NULL;
            HBITMAP hColor = ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
            if (hColor != NULL && pBits != NULL)
            {
                memcpy(pBits, pixels.data(), pixels.size() * sizeof(DWORD));
                // The copy keeps the original mask and hot spot and swaps the colour bitmap alone.
                // CreateIconIndirect copies the bitmaps, so they can be deleted below without
                // harming the new icon.
                ICONINFO gray = ii;
                gray.hbmColor = hColor;
                hGray = ::CreateIconIndirect(&gray);
            }
            if (hColor != NULL)
                ::DeleteObject(hColor);
        }
        ::ReleaseDC(NULL, hdc);
    }
    if (ii.hbmMask != NULL)
        ::DeleteObject(ii.hbmMask);
    if (ii.hbmColor != NULL)
        ::DeleteObject(ii.hbmColor);
    return hGray;
}

// Builds the one-bit mask that DrawTheBitmap needs and blackens the transparent pixels of hSource
// itself, so the source bitmap is changed for good. The caller owns the mask; NULL means that it
// or a DC could not be created.
HBITMAP CLogoButtonST::CreateBitmapMask(HBITMAP hSource, int cx, int cy, COLORREF crTransparent)
{
    HBITMAP hMask = ::CreateBitmap(cx, cy, 1, 1, NULL);
    if (hMask == NULL)
        return NULL;
    HDC hdcSrc = ::CreateCompatibleDC(NULL);
    HDC hdcMask = ::CreateCompatibleDC(NULL);
    if (hdcSrc == NULL || hdcMask == NULL)
    {
        if (hdcSrc != NULL)
            ::DeleteDC(hdcSrc);
        if (hdcMask != NULL)
            ::DeleteDC(hdcMask);
        ::DeleteObject(hMask);
        return NULL;
    }
    // A bitmap can be selected into one DC at a time, so hSource must not be in use elsewhere
    // while this runs.
    HGDIOBJ hOldSrc = ::SelectObject(hdcSrc, hSource);
    HGDIOBJ hOldMask = ::SelectObject(hdcMask, hMask);
    // Transparent pixels become 1 in the mask, all others 0.
    const COLORREF crOldBk = ::SetBkColor(hdcSrc, crTransparent);
    ::BitBlt(hdcMask, 0, 0, cx, cy, hdcSrc, 0, 0, SRCCOPY);
    ::SetBkColor(hdcSrc, crOldBk);
    // The transparent pixels of the image become black, so OR-ing it over the masked
    // background leaves the background there.
    const COLORREF crOldText = ::SetTextColor(hdcSrc, RGB(255, 255, 255));
    ::SetBkColor(hdcSrc, RGB(0, 0, 0));
    ::BitBlt(hdcSrc, 0, 0, cx, cy, hdcMask, 0, 0, SRCAND);
    ::SetTextColor(hdcSrc, crOldText);
    ::SetBkColor(hdcSrc, crOldBk);
    ::SelectObject(hdcMask, hOldMask);
    ::SelectObject(hdcSrc, hOldSrc);
    ::DeleteDC(hdcMask);
    ::DeleteDC(hdcSrc);
    return hMask;
}

// Works like the icon version: ids are loaded here, 0 means no bitmap, and a failed load also
// drops the images already held. The handle version takes over the loaded bitmaps.
DWORD CLogoButtonST::SetBitmaps(UINT nBitmapIn, COLORREF crTransIn, UINT nBitmapOut, COLORREF crTransOut)
{
    HBITMAP hIn = NULL, hOut = NULL;
    if (nBitmapIn != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nBitmapIn);
        // As a DIB section the bitmap keeps the colours stored in the resource instead of being
        // converted for the display, so the transparent colour can be matched exactly.
        hIn = static_cast<HBITMAP>(::LoadImageW(ResourceModule(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (hIn == NULL)
        {
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
    }
    if (nBitmapOut != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nBitmapOut);
        hOut = static_cast<HBITMAP>(::LoadImageW(ResourceModule(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (hOut == NULL)
        {
            if (hIn != NULL)
                ::DeleteObject(hIn);
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
    }
    return SetBitmaps(hIn, crTransIn, hOut, crTransOut);
}

// Takes ownership of both bitmaps, and a failure deletes them together with any mask already made.
// As with SetIcon, a bitmap the button already holds must not be passed in. A NULL first bitmap
// clears the images and deletes the second.
DWORD CLogoButtonST::SetBitmaps(HBITMAP hBitmapIn, COLORREF crTransIn, HBITMAP hBitmapOut, COLORREF crTransOut)
{
    FreeResources();
    if (hBitmapIn == NULL)
    {
        if (hBitmapOut != NULL)
            ::DeleteObject(hBitmapOut);
        Repaint(TRUE);
        return RESULT_OK;
    }
    const HBITMAP hBitmaps[2] = {hBitmapIn, hBitmapOut};
    const COLORREF crTrans[2] = {crTransIn, crTransOut};
    // Take over both first, so a failure releases them all.
    m_images[0].hBitmap = hBitmapIn;
    m_images[1].hBitmap = hBitmapOut;
    for (int i = 0; i < 2; i++)
    {
        if (hBitmaps[i] == NULL)
            continue;
        BITMAP bm = {};
        if (!::GetObjectW(hBitmaps[i], sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        {
            FreeResources();
            Repaint(TRUE);
            return RESULT_INVALID_RESOURCE;
        }
        m_images[i].cx = bm.bmWidth;
        m_images[i].cy = bm.bmHeight;
        m_images[i].crTransparent = crTrans[i];
        // This alters the bitmap as well as making the mask, so from here on it is drawable
        // through DrawTheBitmap's two-step copy and no longer holds its original background.
        m_images[i].hMask = CreateBitmapMask(hBitmaps[i], bm.bmWidth, bm.bmHeight, crTrans[i]);
        if (m_images[i].hMask == NULL)
        {
            FreeResources();
            Repaint(TRUE);
            return RESULT_FAILED_MASK;
        }
    }
    Repaint(TRUE);
    return RESULT_OK;
}

// Shrinks the window to the first image and clears the image offsets, since there is no margin
// left for them. SWP_NOMOVE makes the -1 coordinates irrelevant. Without an image the size stays
// as it is and the answer is still RESULT_OK.
DWORD CLogoButtonST::SizeToContent()
{
    if (m_images[0].hIcon != NULL)
    {
        m_nImageOffsetX = m_nImageOffsetY = 0;
        SetWindowPos(NULL, -1, -1, m_images[0].cx, m_images[0].cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    }
    else if (m_images[0].hBitmap != NULL)
    {
        m_nImageOffsetX = m_nImageOffsetY = 0;
        SetWindowPos(NULL, -1, -1, m_images[0].cx, m_images[0].cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    }
    return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Settings

DWORD CLogoButtonST::SetAlign(int nAlign, BOOL bRepaint)
{
    // The range test relies on ALIGN_HORIZ being the lowest and ALIGN_OVERLAP the highest
    // alignment value.
    if (nAlign < ALIGN_HORIZ || nAlign > ALIGN_OVERLAP)
        return RESULT_INVALID_ALIGN;
    m_nAlign = nAlign;
    Repaint(bRepaint);
    return RESULT_OK;
}

// Sets how far image and caption shift while the button is pressed: one pixel or none. An unknown
// style changes nothing.
DWORD CLogoButtonST::SetPressedStyle(int nStyle, BOOL bRepaint)
{
    if (nStyle == PRESSED_SHIFT)
        m_nPressedOffsetX = m_nPressedOffsetY = 1;
    else if (nStyle == PRESSED_NOSHIFT)
        m_nPressedOffsetX = m_nPressedOffsetY = 0;
    else
        return RESULT_INVALID_PRESSED_STYLE;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::SetColor(int nIndex, COLORREF crColor, BOOL bRepaint)
{
    if (nIndex < 0 || nIndex >= MAX_COLORS)
        return RESULT_INVALID_INDEX;
    m_crColors[nIndex] = crColor;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::GetColor(int nIndex, COLORREF* pcrColor) const
{
    if (nIndex < 0 || nIndex >= MAX_COLORS)
        return RESULT_INVALID_INDEX;
    if (pcrColor == NULL)
        return RESULT_BAD_PARAM;
    *pcrColor = m_crColors[nIndex];
    return RESULT_OK;
}

// Even colour indexes get the button face and odd ones the button text colour, so the index values
// must keep alternating between background and foreground.
DWORD CLogoButtonST::SetDefaultColors(BOOL bRepaint)
{
    for (int i = 0; i < MAX_COLORS; i++)
        m_crColors[i] = ::GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT);
    Repaint(bRepaint);
    return RESULT_OK;
}

// Lightens or darkens one colour by adding the same amount to its three channels. The amount is
// cut before it is applied, so no channel leaves 0 to 255 and the differences between the
// channels, and with them the tint, are preserved.
DWORD CLogoButtonST::OffsetColor(int nIndex, short shShade, BOOL bRepaint)
{
    if (nIndex < 0 || nIndex >= MAX_COLORS)
        return RESULT_INVALID_INDEX;
    if (shShade < -255 || shShade > 255)
        return RESULT_BAD_PARAM;
    const int r = GetRValue(m_crColors[nIndex]), g = GetGValue(m_crColors[nIndex]), b = GetBValue(m_crColors[nIndex]);
    int shade = shShade;
    if (shade > 0)
    {
        // The brightest channel sets the limit: for 200, 100, 50 and a shade of 100 the shade is
        // cut to 55, which gives 255, 155, 105.
        const int maxChannel = r > g ? (r > b ? r : b) : (g > b ? g : b);
        if (maxChannel + shade > 255)
            shade = 255 - maxChannel;
    }
    else if (shade < 0)
    {
        // Here the darkest channel sets the limit: for 200, 100, 50 and a shade of -80 the shade
        // becomes -50, which gives 150, 50, 0.
        const int minChannel = r < g ? (r < b ? r : b) : (g < b ? g : b);
        if (minChannel + shade < 0)
            shade = -minChannel;
    }
    m_crColors[nIndex] = RGB(r + shade, g + shade, b + shade);
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::DrawBorder(BOOL bEnable, BOOL bRepaint)
{
    m_bDrawBorder = bEnable;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::SetFlat(BOOL bFlat, BOOL bRepaint)
{
    m_bIsFlat = bFlat;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::DrawFlatFocus(BOOL bDrawFlatFocus, BOOL bRepaint)
{
    m_bDrawFlatFocus = bDrawFlatFocus;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::SetAlwaysTrack(BOOL bAlwaysTrack)
{
    // Takes effect at the next mouse move: with FALSE the hover look starts only while a window of
    // this thread is active.
    m_bAlwaysTrack = bAlwaysTrack;
    return RESULT_OK;
}

DWORD CLogoButtonST::SetGrayWhenDisabled(BOOL bGray, BOOL bRepaint)
{
    m_bGrayWhenDisabled = bGray;
    Repaint(bRepaint);
    return RESULT_OK;
}

DWORD CLogoButtonST::SetCheck(int nCheck, BOOL bRepaint)
{
    // Other button types ignore the call but still answer RESULT_OK.
    if (m_bIsCheckBox)
    {
        m_nCheck = nCheck != 0 ? 1 : 0;
        Repaint(bRepaint);
    }
    return RESULT_OK;
}

// Owner draw has replaced the system's check box, so the message is answered from m_nCheck. There
// are two states: an indeterminate request is stored as checked.
LRESULT CLogoButtonST::OnSetCheck(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    if (m_bIsCheckBox)
    {
        m_nCheck = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
        Invalidate();
    }
    return 0;
}

// Callers that read the state the standard way, with BM_GETCHECK, get the same value that SetCheck
// and OnClicked keep.
LRESULT CLogoButtonST::OnGetCheck(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    return m_nCheck;
}

// Loads a cursor that the button owns, after destroying the previous one; id 0 goes back to the
// standard cursor. Mind the answer: true means that the cursor could not be loaded, false that the
// call succeeded.
bool CLogoButtonST::SetBtnCursor(int nCursorId, BOOL bRepaint)
{
    if (m_hCursor != NULL)
        ::DestroyCursor(m_hCursor);
    m_hCursor = NULL;
    if (nCursorId != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nCursorId);
        m_hCursor = static_cast<HCURSOR>(::LoadImageW(ResourceModule(name, RT_GROUP_CURSOR), name, IMAGE_CURSOR, 0, 0, 0));
        Repaint(bRepaint);
        return m_hCursor == NULL;
    }
    Repaint(bRepaint);
    return false;
}

BOOL CLogoButtonST::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (m_hCursor != NULL)
    {
        ::SetCursor(m_hCursor);
        // TRUE ends the processing here, so the default handling cannot put its own cursor back.
        return TRUE;
    }
    return CButton::OnSetCursor(pWnd, nHitTest, message);
}

DWORD CLogoButtonST::SetURL(LPCTSTR lpszURL)
{
    memset(m_szURL, 0, sizeof(m_szURL));
    // The count includes the terminating zero, so 4096 characters are kept and a longer URL is cut
    // off. A NULL argument leaves the string empty, and OnClicked then opens nothing.
    if (lpszURL != NULL)
        lstrcpynW(m_szURL, lpszURL, static_cast<int>(kUrlChars + 1));
    return RESULT_OK;
}

// Loads the menu that a click drops down and releases the old one first. Id 0 removes the menu.
// hParentWnd owns the popup and receives the chosen command; after a failed load it stays NULL
// together with the menu.
DWORD CLogoButtonST::SetMenu(UINT nMenu, HWND hParentWnd, BOOL bRepaint)
{
    if (m_hMenu != NULL)
    {
        ::DestroyMenu(m_hMenu);
        m_hMenu = NULL;
    }
    m_hParentWndMenu = NULL;
    m_bMenuDisplayed = FALSE;
    if (nMenu != 0)
    {
        LPCTSTR name = MAKEINTRESOURCEW(nMenu);
        m_hMenu = ::LoadMenuW(ResourceModule(name, RT_MENU), name);
        if (m_hMenu == NULL)
        {
            Repaint(bRepaint);
            return RESULT_INVALID_RESOURCE;
        }
        m_hParentWndMenu = hParentWnd;
    }
    Repaint(bRepaint);
    return RESULT_OK;
}

// OnClicked sends this message just before the popup opens, with the popup's handle in wParam and
// lParam as given here, so the receiver can adjust the items. A NULL window turns it off.
DWORD CLogoButtonST::SetMenuCallback(HWND hWnd, UINT nMessage, LPARAM lParam)
{
    m_hMenuCallbackWnd = hWnd;
    m_nMenuCallbackMessage = nMessage;
    m_lMenuCallbackParam = lParam;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------
// Tool tip

DWORD CLogoButtonST::EnableBalloonTooltip()
{
    // The style is used when the tip window is created, so this has to be called before the first
    // text is set or the first message passes through PreTranslateMessage.
    m_dwToolTipStyle |= TTS_BALLOON;
    return RESULT_OK;
}

// Creates the tip on first need; later calls return at once, and so does a call before the button
// has a window. The tip starts inactive because it has no text yet. Setting a maximum width also
// lets the tip break its text over several lines.
void CLogoButtonST::InitToolTip()
{
    if (m_hToolTip != NULL || GetSafeHwnd() == NULL)
        return;
    m_hToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, NULL, WS_POPUP | TTS_ALWAYSTIP | m_dwToolTipStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, NULL, ::GetModuleHandleW(NULL), NULL);
    if (m_hToolTip == NULL)
        return;
    ::SendMessageW(m_hToolTip, TTM_ACTIVATE, FALSE, 0);
    ::SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
}

// Registers the button's client area as the tool at the first call and replaces just the text
// afterwards. NULL is ignored, so an existing text stays. bActivate decides whether the tip may
// appear.
void CLogoButtonST::SetTooltipText(LPCTSTR lpszText, BOOL bActivate)
{
    if (lpszText == NULL)
        return;
    InitToolTip();
    if (m_hToolTip == NULL)
        return;
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = m_hWnd;
    ti.uId = kToolId;
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    // Adding the tool again for each new text would be wrong, so the count tells whether it is
    // already registered.
    if (::SendMessageW(m_hToolTip, TTM_GETTOOLCOUNT, 0, 0) == 0)
    {
        GetClientRect(&ti.rect);
        ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    ::SendMessageW(m_hToolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    ::SendMessageW(m_hToolTip, TTM_ACTIVATE, bActivate, 0);
}

void CLogoButtonST::SetTooltipText(int nText, BOOL bActivate)
{
    CString str;
    str.LoadString(static_cast<UINT>(nText));
    // A string that is missing from the resources leaves the current tip unchanged.
    if (!str.IsEmpty())
        SetTooltipText(static_cast<LPCTSTR>(str), bActivate);
}

void CLogoButtonST::ActivateTooltip(BOOL bActivate)
{
    // Without a registered tool there is nothing to show, so the call is dropped and not
    // remembered for later.
    if (m_hToolTip == NULL || ::SendMessageW(m_hToolTip, TTM_GETTOOLCOUNT, 0, 0) == 0)
        return;
    ::SendMessageW(m_hToolTip, TTM_ACTIVATE, bActivate, 0);
}

// The tool is registered without TTF_SUBCLASS, so the tip does not see the button's mouse messages
// by itself; relaying them here is what makes it appear and vanish.
BOOL CLogoButtonST::PreTranslateMessage(MSG* pMsg)
{
    InitToolTip();
    if (m_hToolTip != NULL)
        ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
    return CButton::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------------------------------------
// Transparent mode

DWORD CLogoButtonST::DrawTransparent(BOOL bRepaint)
{
    // Besides switching the mode on, this throws away the cached background. Calling it again
    // after the button or what lies behind it has changed makes the next paint capture a new copy
    // at the current size.
    m_bDrawTransparent = TRUE;
    if (m_hdcBk != NULL)
    {
        ::SelectObject(m_hdcBk, m_hBmpBkOld);
        ::DeleteDC(m_hdcBk);
        m_hdcBk = NULL;
        m_hBmpBkOld = NULL;
    }
    if (m_hBmpBk != NULL)
    {
        ::DeleteObject(m_hBmpBk);
        m_hBmpBk = NULL;
    }
    Repaint(bRepaint);
    return RESULT_OK;
}

// Lets the parent supply the background from its own DC. The part under the button is copied, so
// the DC must use the parent's client coordinates. Transparent mode has to be on first; otherwise
// the answer is RESULT_BAD_PARAM.
DWORD CLogoButtonST::SetBk(CDC* pDC)
{
    if (!m_bDrawTransparent || pDC == NULL || GetSafeHwnd() == NULL)
        return RESULT_BAD_PARAM;
    CRect rcClient, rcWindow;
    GetClientRect(&rcClient);
    GetWindowRect(&rcWindow);
    CWnd* pParent = GetParent();
    if (pParent != NULL)
        pParent->ScreenToClient(&rcWindow);
    // The DC and its bitmap are created once and then refilled; DrawTransparent discards them.
    if (m_hdcBk == NULL)
    {
        m_hdcBk = ::CreateCompatibleDC(pDC->GetSafeHdc());
        m_hBmpBk = ::CreateCompatibleBitmap(pDC->GetSafeHdc(), rcClient.Width(), rcClient.Height());
        m_hBmpBkOld = ::SelectObject(m_hdcBk, m_hBmpBk);
    }
    ::BitBlt(m_hdcBk, 0, 0, rcClient.Width(), rcClient.Height(), pDC->GetSafeHdc(), rcWindow.left, rcWindow.top, SRCCOPY);
    return RESULT_OK;
}

// Paints the cached background and captures it from the parent's window when there is no cache
// yet. Later paints reuse the copy, so an old caption or image is wiped by clean background before
// the new one is drawn. Without a parent to copy from nothing is painted.
void CLogoButtonST::PaintBk(CDC* pDC)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    if (m_hdcBk == NULL)
    {
        CWnd* pParent = GetParent();
        if (pParent == NULL)
            return;
        HDC hdcParent = ::GetDC(pParent->m_hWnd);
        if (hdcParent == NULL)
            return;
        CRect rcWindow;
        GetWindowRect(&rcWindow);
        pParent->ScreenToClient(&rcWindow);
        m_hdcBk = ::CreateCompatibleDC(hdcParent);
        m_hBmpBk = ::CreateCompatibleBitmap(hdcParent, rcClient.Width(), rcClient.Height());
        m_hBmpBkOld = ::SelectObject(m_hdcBk, m_hBmpBk);
        ::BitBlt(m_hdcBk, 0, 0, rcClient.Width(), rcClient.Height(), hdcParent, rcWindow.left, rcWindow.top, SRCCOPY);
        ::ReleaseDC(pParent->m_hWnd, hdcParent);
    }
    ::BitBlt(pDC->GetSafeHdc(), 0, 0, rcClient.Width(), rcClient.Height(), m_hdcBk, 0, 0, SRCCOPY);
}

HBRUSH CLogoButtonST::CtlColor(CDC* pDC, UINT nCtlColor)
{
    (void)pDC;
    (void)nCtlColor;
    // A hollow brush stops the system from filling the button before DrawItem paints it, which
    // avoids flicker and keeps a transparent background intact.
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

// ---------------------------------------------------------------------------------------------
// Painting

const CLogoButtonST::Image& CLogoButtonST::ChosenImage() const
{
    // Slot 0 is the image for the active state and slot 1 the one at rest. A check box counts as
    // active while pressed or checked, other buttons while hovered or pressed. If slot 1 is empty,
    // slot 0 serves both states.
    bool bIn;
    if (m_bIsCheckBox)
        bIn = m_bIsPressed || m_nCheck != 0;
    else
        bIn = m_bMouseOnButton || m_bIsPressed;
    if (bIn || (m_images[1].hIcon == NULL && m_images[1].hBitmap == NULL))
        return m_images[0];
    return m_images[1];
}

// Refreshes the state members from the system's draw request and then paints in layers. The order
// is binding: each layer covers the one before, and the image functions shrink captionRect before
// the text is placed in it. The font and background mode of the DC are restored at the end because
// the DC belongs to the caller.
void CLogoButtonST::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* pDC = CDC::FromHandle(lpDIS->hDC);
    // "Pressed" is wider than the mouse state: a checked check box and a button whose menu is open
    // are drawn pressed as well.
    m_bIsPressed = (lpDIS->itemState & ODS_SELECTED) != 0 || (m_bIsCheckBox && m_nCheck != 0) || m_bMenuDisplayed;
    m_bIsFocused = (lpDIS->itemState & ODS_FOCUS) != 0;
    m_bIsDisabled = (lpDIS->itemState & ODS_DISABLED) != 0;

    CRect itemRect(lpDIS->rcItem);
    const int nOldBkMode = pDC->SetBkMode(TRANSPARENT);

    if (m_bDrawTransparent)
        PaintBk(pDC);
    else
    {
        // A raised button shows focus or default state by a black outline; background and border
        // then move one pixel inwards so that they do not cover it.
        if (!m_bIsFlat && (m_bIsFocused || m_bIsDefault))
        {
            HBRUSH hBlack = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
            ::FrameRect(lpDIS->hDC, &itemRect, hBlack);
            itemRect.DeflateRect(1, 1);
        }
        OnDrawBackground(pDC, &itemRect);
    }
    if (m_bDrawBorder)
        OnDrawBorder(pDC, &itemRect);

    CString strTitle;
    GetWindowText(strTitle);
    const BOOL bHasTitle = !strTitle.IsEmpty();
    // Starts as the whole button, and the image step takes its share from it; without an image the
    // caption is centred over the full area.
    CRect captionRect(lpDIS->rcItem);

    HGDIOBJ hOldFont = NULL;
    // The DC does not arrive with the button's font, so it is fetched from the window; NULL means
    // that the system font is in use.
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    if (hFont != NULL)
        hOldFont = ::SelectObject(lpDIS->hDC, hFont);

    if (m_images[0].hIcon != NULL)
        DrawTheIcon(pDC, bHasTitle, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
    if (m_images[0].hBitmap != NULL)
    {
        pDC->SetBkColor(RGB(255, 255, 255));
        DrawTheBitmap(pDC, bHasTitle, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);
    }
    if (bHasTitle)
        DrawTheText(pDC, strTitle, &lpDIS->rcItem, &captionRect, m_bIsPressed, m_bIsDisabled);

    // A flat button shows the dotted focus mark only if DrawFlatFocus has asked for it.
    if ((!m_bIsFlat || m_bDrawFlatFocus) && m_bIsFocused)
    {
        CRect focusRect(lpDIS->rcItem);
        focusRect.DeflateRect(3, 3);
        pDC->DrawFocusRect(&focusRect);
    }
    if (hOldFont != NULL)
        ::SelectObject(lpDIS->hDC, hOldFont);
    pDC->SetBkMode(nOldBkMode);
}

DWORD CLogoButtonST::OnDrawBackground(CDC* pDC, CRect* pRect)
{
    COLORREF crColor;
    // Hover or press wins over focus, and focus over the resting colour; DrawTheText picks its
    // colours in the same order, so the pairs match.
    if (m_bMouseOnButton || m_bIsPressed)
        crColor = m_crColors[COLOR_BK_IN];
    else if (m_bIsFocused)
        crColor = m_crColors[COLOR_BK_FOCUS];
    else
        crColor = m_crColors[COLOR_BK_OUT];
    SolidRect(pDC->GetSafeHdc(), pRect->left, pRect->top, pRect->right, pRect->bottom, crColor);
    return RESULT_OK;
}

// A pressed flat button looks sunken, dark at the top-left, and a pressed raised one gets a plain
// dark frame. At rest a raised button has the two-pixel border, while a flat one shows a thin
// light edge under the mouse and otherwise none.
DWORD CLogoButtonST::OnDrawBorder(CDC* pDC, CRect* pRect)
{
    HDC hdc = pDC->GetSafeHdc();
    const CRect& rc = *pRect;
    if (m_bIsPressed)
    {
        if (m_bIsFlat)
        {
            if (m_bDrawBorder)
                ThinRect(hdc, rc, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHILIGHT));
        }
        else
            ::FrameRect(hdc, &rc, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
    else if (!m_bIsFlat)
    {
        // The classic raised border: two pixels, light at the top-left, dark at the bottom-right.
        const COLORREF crOuterTL = ::GetSysColor(COLOR_BTNHILIGHT), crInnerTL = ::GetSysColor(COLOR_3DLIGHT);
        const COLORREF crOuterBR = ::GetSysColor(COLOR_3DDKSHADOW), crInnerBR = ::GetSysColor(COLOR_BTNSHADOW);
        ThinRect(hdc, rc, crOuterTL, crOuterBR);
        CRect inner(rc);
        inner.DeflateRect(1, 1);
        ThinRect(hdc, inner, crInnerTL, crInnerBR);
    }
    else if (m_bMouseOnButton && m_bDrawBorder)
        ThinRect(hdc, rc, ::GetSysColor(COLOR_BTNHILIGHT), ::GetSysColor(COLOR_BTNSHADOW));
    return RESULT_OK;
}

// Places an image of cx by cy according to m_nAlign and cuts its space out of the caption
// rectangle, which the caller passes on to DrawTheText. It must therefore run once per paint; a
// second run would narrow the caption again.
void CLogoButtonST::PrepareImageRect(BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, int cx, int cy,
                                     CRect* rpImage) const
{
    const CRect item(*rpItem);
    rpImage->CopyRect(&item);
    switch (m_nAlign)
    {
    case ALIGN_HORIZ:
        if (!bHasTitle)
            rpImage->left += (item.Width() - cx) / 2;
        else
        {
            // With a button 100 by 30, an image 16 by 16 and an offset of 3, the image goes to x =
            // 3, y = 7 and the caption starts at x = 19.
            rpImage->left += m_nImageOffsetX;
            rpCaption->left += cx + m_nImageOffsetX;
        }
        rpImage->top += (item.Height() - cy) / 2;
        break;
    case ALIGN_HORIZ_RIGHT:
        if (!bHasTitle)
            rpImage->left += (item.Width() - cx) / 2;
        else
        {
            // With a width of 100, an image 16 wide and an offset of 3, the caption runs from 3 to
            // 81 and the image starts at 81, which leaves 3 pixels at the right edge.
            const int nCaptionWidth = rpCaption->Width();
            rpCaption->right = rpCaption->left + nCaptionWidth - cx - m_nImageOffsetX;
            rpCaption->left += m_nImageOffsetX;
            rpImage->left = item.right - cx - m_nImageOffsetX;
            rpImage->top += (item.Height() - cy) / 2;
        }
        break;
    case ALIGN_VERT:
        rpImage->left += (item.Width() - cx) / 2;
        if (!bHasTitle)
            rpImage->top += (item.Height() - cy) / 2;
        else
        {
            rpImage->top = item.top + m_nImageOffsetY;
            rpCaption->top += cy;
        }
        break;
    case ALIGN_OVERLAP:
    default:
        // Overlap leaves both rectangles alone: the image sits at the top-left corner and the
        // caption is centred over the whole button.
        break;
    }
    // A check box is excluded because it counts as pressed for as long as it is checked, and its
    // image would stay shifted.
    if (bIsPressed && !m_bIsCheckBox)
        rpImage->OffsetRect(m_nPressedOffsetX, m_nPressedOffsetY);
}

void CLogoButtonST::DrawTheIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled)
{
    // The chosen image also supplies the size, so the caption can move if the two icons differ in
    // width.
    const Image& image = ChosenImage();
    if (image.hIcon == NULL)
        return;
    CRect imageRect;
    PrepareImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, image.cx, image.cy, &imageRect);
    ::DrawStateW(pDC->GetSafeHdc(), NULL, NULL, reinterpret_cast<LPARAM>(image.hIcon), 0, imageRect.left, imageRect.top,
                 image.cx, image.cy, DST_ICON | (bIsDisabled ? DSS_DISABLED : DSS_NORMAL));
}

// Draws the image with its transparent parts left out, in two copies: AND with the mask clears the
// image's shape to black, then OR adds the pixels. This works because CreateBitmapMask has made
// the transparent pixels black in the image and 1 in the mask.
void CLogoButtonST::DrawTheBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled)
{
    const Image& image = ChosenImage();
    if (image.hBitmap == NULL)
        return;
    CRect imageRect;
    PrepareImageRect(bHasTitle, rpItem, rpCaption, bIsPressed, image.cx, image.cy, &imageRect);
    HDC hdc = pDC->GetSafeHdc();
    HDC hdcSrc = ::CreateCompatibleDC(hdc);
    if (hdcSrc == NULL)
        return;
    HGDIOBJ hOld = ::SelectObject(hdcSrc, image.hMask);
    // A one-bit mask takes its colours from the target DC: 0 becomes the text colour and 1 the
    // background colour. Black and white are therefore required for the AND copy to clear the
    // image area and keep the rest.
    const COLORREF crOldText = ::SetTextColor(hdc, RGB(0, 0, 0));
    const COLORREF crOldBk = ::SetBkColor(hdc, RGB(255, 255, 255));
    if (bIsDisabled && m_bGrayWhenDisabled)
    {
        // The image composed on white, then drawn in the system's disabled look.
        HDC hdcTmp = ::CreateCompatibleDC(hdc);
        HBITMAP hTmp = ::CreateCompatibleBitmap(hdc, image.cx, image.cy);
        if (hdcTmp != NULL && hTmp != NULL)
        {
            // The bitmap is taken out of this DC again before DrawState gets it, because a bitmap
            // can be selected into just one DC at a time.
            HGDIOBJ hOldTmp = ::SelectObject(hdcTmp, hTmp);
            SolidRect(hdcTmp, 0, 0, image.cx, image.cy, RGB(255, 255, 255));
            ::SetTextColor(hdcTmp, RGB(0, 0, 0));
            ::SetBkColor(hdcTmp, RGB(255, 255, 255));
            ::BitBlt(hdcTmp, 0, 0, image.cx, image.cy, hdcSrc, 0, 0, SRCAND);
            ::SelectObject(hdcSrc, image.hBitmap);
            ::BitBlt(hdcTmp, 0, 0, image.cx, image.cy, hdcSrc, 0, 0, SRCPAINT);
            ::SelectObject(hdcTmp, hOldTmp);
            ::DrawStateW(hdc, NULL, NULL, reinterpret_cast<LPARAM>(hTmp), 0, imageRect.left, imageRect.top, image.cx, image.cy,
                         DST_BITMAP | DSS_DISABLED);
        }
        if (hTmp != NULL)
            ::DeleteObject(hTmp);
        if (hdcTmp != NULL)
            ::DeleteDC(hdcTmp);
    }
    else
    {
        ::BitBlt(hdc, imageRect.left, imageRect.top, image.cx, image.cy, hdcSrc, 0, 0, SRCAND);
        ::SelectObject(hdcSrc, image.hBitmap);
        ::BitBlt(hdc, imageRect.left, imageRect.top, image.cx, image.cy, hdcSrc, 0, 0, SRCPAINT);
    }
    ::SetTextColor(hdc, crOldText);
    ::SetBkColor(hdc, crOldBk);
    ::SelectObject(hdcSrc, hOld);
    ::DeleteDC(hdcSrc);
}

// Centres the word-wrapped caption in the space the image has left. The rectangle behind rpCaption
// is changed to where the text was drawn.
void CLogoButtonST::DrawTheText(CDC* pDC, LPCTSTR lpszText, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled)
{
    (void)rpItem;
    HDC hdc = pDC->GetSafeHdc();
    // Uses the same shift and the same check box exception as PrepareImageRect, so image and
    // caption move together.
    if (bIsPressed && !m_bIsCheckBox)
        rpCaption->OffsetRect(m_nPressedOffsetX, m_nPressedOffsetY);
    // Measure the word-wrapped caption, then centre it in its rectangle.
    CRect centreRect(*rpCaption);
    CRect textRect(*rpCaption);
    ::DrawTextW(hdc, lpszText, -1, &textRect, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    // DT_CALCRECT has shrunk textRect to the text. For a space of 100 by 30 and a text of 60 by 14
    // the offset is 20 across and 8 down.
    textRect.OffsetRect((centreRect.Width() - textRect.Width()) / 2, (centreRect.Height() - textRect.Height()) / 2);
    *rpCaption = textRect;
    ::SetBkMode(hdc, TRANSPARENT);
    if (bIsDisabled)
    {
        // The disabled look is an engraved text: a light copy one pixel down and to the right,
        // then the dark copy on top. The order matters, as the dark one must cover the light one.
        rpCaption->OffsetRect(1, 1);
        ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNHILIGHT));
        ::DrawTextW(hdc, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
        rpCaption->OffsetRect(-1, -1);
        ::SetTextColor(hdc, ::GetSysColor(COLOR_BTNSHADOW));
        ::DrawTextW(hdc, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
    }
    else
    {
        if (m_bMouseOnButton || m_bIsPressed)
        {
            ::SetTextColor(hdc, m_crColors[COLOR_FG_IN]);
            ::SetBkColor(hdc, m_crColors[COLOR_BK_IN]);
        }
        else if (m_bIsFocused)
        {
            ::SetTextColor(hdc, m_crColors[COLOR_FG_FOCUS]);
            ::SetBkColor(hdc, m_crColors[COLOR_BK_FOCUS]);
        }
        else
        {
            ::SetTextColor(hdc, m_crColors[COLOR_FG_OUT]);
            ::SetBkColor(hdc, m_crColors[COLOR_BK_OUT]);
        }
        ::DrawTextW(hdc, lpszText, -1, rpCaption, DT_WORDBREAK | DT_CENTER);
    }
}

// ---------------------------------------------------------------------------------------------
// Hover, focus and clicks

void CLogoButtonST::CancelHover()
{
    // The flag test avoids a needless repaint, since several handlers call this without knowing
    // whether the hover look is on.
    if (m_bMouseOnButton)
    {
        m_bMouseOnButton = FALSE;
        Invalidate();
    }
}

void CLogoButtonST::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    POINT pt = point;
    ClientToScreen(&pt);
    // While the button is held down the mouse is captured and moves outside the window arrive here
    // too, so the window under the pointer has to be looked up.
    const HWND hWndUnder = ::WindowFromPoint(pt);
    // A drag that began elsewhere and enters with the left button down does not light up the
    // button.
    if ((nFlags & MK_LBUTTON) && !m_bMouseOnButton)
        return;
    // The hover state belongs to the flat look, so a raised button does not start it.
    if (!m_bIsFlat)
        return;
    if (hWndUnder == m_hWnd && (m_bAlwaysTrack || ::GetActiveWindow() != NULL))
    {
        if (!m_bMouseOnButton)
        {
            m_bMouseOnButton = TRUE;
            Invalidate();
            // Windows reports the leaving once per request, so a new request goes out each time
            // hovering starts. Without it, a quick exit would leave the button lit.
            TRACKMOUSEEVENT tme = {};
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = m_hWnd;
            ::TrackMouseEvent(&tme);
        }
    }
    else
        CancelHover();
}

void CLogoButtonST::OnMouseLeave()
{
    CancelHover();
}

void CLogoButtonST::OnKillFocus(CWnd* pNewWnd)
{
    // Losing focus, deactivation and cancel mode can end the interaction without a mouse message,
    // so these handlers drop the hover look themselves.
    CButton::OnKillFocus(pNewWnd);
    CancelHover();
}

void CLogoButtonST::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CButton::OnActivate(nState, pWndOther, bMinimized);
    if (nState == WA_INACTIVE)
        CancelHover();
}

void CLogoButtonST::OnCancelMode()
{
    CButton::OnCancelMode();
    CancelHover();
}

void CLogoButtonST::OnEnable(BOOL bEnable)
{
    CButton::OnEnable(bEnable);
    if (!bEnable)
    {
        CWnd* pParent = GetParent();
        if (pParent != NULL)
        {
            // A disabled window receives no keyboard input, so the focus goes to the next control
            // in tab order. If the search finds none or comes back to this button, the parent
            // takes it.
            HWND hNext = ::GetNextDlgTabItem(pParent->m_hWnd, m_hWnd, FALSE);
            if (hNext != NULL && hNext != m_hWnd)
                ::SetFocus(hNext);
            else
                pParent->SetFocus();
        }
        CancelHover();
    }
}

// Without this, the second of two fast clicks would not act as a normal press, and a check box
// clicked twice quickly would miss a toggle.
void CLogoButtonST::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // A double click is a second press.
    SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CLogoButtonST::OnSysColorChange()
{
    CButton::OnSysColorChange();
    // This reloads the whole colour table, so colours set through SetColor or OffsetColor have to
    // be set again after a system colour change.
    SetDefaultColors(TRUE);
}

void CLogoButtonST::OnDestroy()
{
    if (m_hToolTip != NULL)
    {
        ::DestroyWindow(m_hToolTip);
        // Cleared so that InitToolTip can create a new tip if the object gets a window again.
        m_hToolTip = NULL;
    }
    CButton::OnDestroy();
}

// Handles the button's own click notification. A check box toggles; otherwise a menu is shown; a
// URL is opened only when there is neither.
BOOL CLogoButtonST::OnClicked()
{
    SetFocus();
    if (m_bIsCheckBox)
    {
        m_nCheck = m_nCheck != 0 ? 0 : 1;
        Invalidate();
    }
    else if (m_hMenu != NULL)
    {
        // The flag makes DrawItem paint the button pressed while the menu is open. UpdateWindow
        // forces that paint now, because the menu call below does not return until the menu
        // closes.
        m_bMenuDisplayed = TRUE;
        Invalidate();
        UpdateWindow();
        // A loaded menu resource is a menu bar, so the popup to show is its first submenu; if
        // there is none, the command stays 0.
        HMENU hSub = ::GetSubMenu(m_hMenu, 0);
        if (m_hMenuCallbackWnd != NULL)
            ::SendMessageW(m_hMenuCallbackWnd, m_nMenuCallbackMessage, reinterpret_cast<WPARAM>(hSub), m_lMenuCallbackParam);
        CRect rcWindow;
        GetWindowRect(&rcWindow);
        // TPM_RETURNCMD together with TPM_NONOTIFY makes the call return the chosen id instead of
        // sending messages; 0 means that the menu was closed without a choice.
        const DWORD dwCommand = hSub != NULL ? static_cast<DWORD>(::TrackPopupMenuEx(hSub, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                                                    rcWindow.left, rcWindow.bottom, m_hParentWndMenu != NULL ? m_hParentWndMenu : m_hWnd, NULL))
                                             : 0;
        m_bMenuDisplayed = FALSE;
        Invalidate();
        // Posting rather than sending lets this handler finish before the command runs, so a
        // command that destroys the button does not pull it away in the middle of the click.
        if (dwCommand != 0 && m_hParentWndMenu != NULL)
            ::PostMessageW(m_hParentWndMenu, WM_COMMAND, MAKEWPARAM(dwCommand, 0), 0);
    }
    else if (m_szURL[0] != 0)
        OpenTargetHandler()(m_szURL);
    // FALSE lets the reflected notification go on to the parent, which can still handle BN_CLICKED
    // itself.
    return FALSE;
}
