// Toasts: the pop-up window, its items and their painting, the animation, the show time, the
// mouse (hot and pressed items, clicks, dragging) and the notifications to the owner.
#include <algorithm>
#include "XTPPopupControl.h"

namespace {

const UINT_PTR kAnimationTimer = 1;
const UINT_PTR kShowTimer = 2;
const UINT kAnimationStepMs = 15;

// Counts the pictures in a strip from the low three bits. v &= v - 1 drops the lowest set bit, so
// 5 goes to 4 and then to 0, which gives 2.
int CountBits(int value)
{
    int n = 0;
    for (int v = value & 7; v != 0; v &= v - 1)
        n++;
    return n;
}

// The picture of a state in a strip of pictures drawn for the states' bits (normal, selected,
// pressed): the index of the state's bit among the set bits, else the normal picture.
int PictureIndex(int nStates, int stateBit)
{
    // With nStates 5 and stateBit 4 the loop passes bit 1, which is set, and bit 2, which is not,
    // so the picture has index 1.
    if ((nStates & stateBit) == 0)
        return 0;
    int index = 0;
    for (int bit = 1; bit < stateBit; bit <<= 1) {
        if (nStates & bit)
            index++;
    }
    return index;
}

CRect WorkArea()
{
    RECT rc = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rc, 0);
    return CRect(rc);
}

void CreateTextFont(CFont& font, int weight, BOOL underline)
{
    LOGFONTW lf = {};
    lf.lfHeight = -11;
    lf.lfWeight = weight;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    wcscpy_s(lf.lfFaceName, L"Tahoma");
    font.CreateFontIndirect(&lf);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Items

CXTPPopupItem::CXTPPopupItem(LPRECT rcItem, LPCTSTR lpszCaption, COLORREF clrBackground, COLORREF clrBorder)
    : m_pControl(NULL), m_rcItem(rcItem != NULL ? CRect(*rcItem) : CRect(0, 0, 0, 0)), m_strCaption(lpszCaption != NULL ? lpszCaption : L""),
      m_clrBackground(clrBackground), m_clrBorder(clrBorder), m_clrText(RGB(0, 0, 0)), m_nAlign(DT_LEFT | DT_WORDBREAK),
      m_bBold(FALSE), m_bHyperLink(FALSE), m_nID(0), m_hBitmap(NULL), m_nBitmapId(0), m_clrTransparent(0), m_nIconStates(0),
      m_hIcon(NULL)
{
}

CXTPPopupItem::~CXTPPopupItem()
{
    ReleasePictures();
}

void CXTPPopupItem::ReleasePictures()
{
    if (m_hBitmap != NULL)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = NULL;
    m_nBitmapId = 0;
    if (m_hIcon != NULL)
        ::DestroyIcon(m_hIcon);
    m_hIcon = NULL;
}

void CXTPPopupItem::RedrawControl()
{
    if (m_pControl != NULL)
        m_pControl->RedrawControl();
}

BOOL CXTPPopupItem::SetIcons(UINT nIDBitmap, COLORREF clrTransparent, int nIconStates)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(nIDBitmap), RT_BITMAP);
    HBITMAP hBitmap = static_cast<HBITMAP>(::LoadImageW(hInst, MAKEINTRESOURCEW(nIDBitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (hBitmap == NULL)
        return FALSE;
    // The old strip goes only after the new one has loaded, so a failed load leaves the item's
    // picture as it was.
    if (m_hBitmap != NULL)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = hBitmap;
    m_nBitmapId = nIDBitmap;
    m_clrTransparent = clrTransparent;
    m_nIconStates = nIconStates != 0 ? nIconStates : xtpPopupItemIconNormal;
    RedrawControl();
    return TRUE;
}

void CXTPPopupItem::SetIcon(HICON hIcon)
{
    // The item takes over the icon and destroys it on replacement or in its destructor, so the
    // caller must not. The same handle passed again is kept.
    if (m_hIcon != NULL && m_hIcon != hIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = hIcon;
    RedrawControl();
}

// Fits the item to its caption: DT_CALCRECT measures the text for the item's width without drawing
// it, and only the bottom edge moves. Text 26 pixels high in an item with its top at 10 gives a
// bottom of 36. The width, caption and weight have to be set before the call.
void CXTPPopupItem::CalculateHeight()
{
    HDC hdc = ::GetDC(NULL);
    CFont font;
    CreateTextFont(font, m_bBold ? FW_BOLD : FW_NORMAL, FALSE);
    HGDIOBJ old = ::SelectObject(hdc, font.GetSafeHandle());
    RECT rc = {0, 0, m_rcItem.Width(), 0};
    ::DrawTextW(hdc, m_strCaption, -1, &rc, (m_nAlign & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT | DT_HIDEPREFIX);
    ::SelectObject(hdc, old);
    ::ReleaseDC(NULL, hdc);
    m_rcItem.bottom = m_rcItem.top + (rc.bottom - rc.top);
    RedrawControl();
}

void CXTPPopupItem::Draw(CDC* pDC, CFont* pFont, CFont* pBoldFont, BOOL bHot, BOOL bPressed)
{
    HDC hdc = pDC->m_hDC;
    RECT rc = m_rcItem;
    // A colour of -1 means none: the background painted before the item then shows through. The
    // border below follows the same rule.
    if (m_clrBackground != static_cast<COLORREF>(-1)) {
        HBRUSH brush = ::CreateSolidBrush(m_clrBackground);
        ::FillRect(hdc, &rc, brush);
        ::DeleteObject(brush);
    }
    if (m_clrBorder != static_cast<COLORREF>(-1)) {
        HBRUSH brush = ::CreateSolidBrush(m_clrBorder);
        ::FrameRect(hdc, &rc, brush);
        ::DeleteObject(brush);
    }
    if (m_hBitmap != NULL) {
        BITMAP bm = {};
        ::GetObjectW(m_hBitmap, sizeof(bm), &bm);
        // A strip without state bits counts as one picture, which also keeps the division below
        // from a zero divisor. A strip 48 wide with three states has pictures 16 wide, and index 2
        // starts at x 32.
        const int count = CountBits(m_nIconStates) > 0 ? CountBits(m_nIconStates) : 1;
        const int cx = bm.bmWidth / count, cy = bm.bmHeight;
        const int index = PictureIndex(m_nIconStates, bPressed ? xtpPopupItemIconPressed : bHot ? xtpPopupItemIconSelected : xtpPopupItemIconNormal);
        HDC mem = ::CreateCompatibleDC(hdc);
        HGDIOBJ old = ::SelectObject(mem, m_hBitmap);
        ::TransparentBlt(hdc, m_rcItem.left, m_rcItem.top, cx, cy, mem, index * cx, 0, cx, cy, m_clrTransparent);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
    }
    if (m_hIcon != NULL)
        ::DrawIconEx(hdc, m_rcItem.left, m_rcItem.top, m_hIcon, 0, 0, 0, NULL, DI_NORMAL);
    if (!m_strCaption.IsEmpty()) {
        CFont underlined;
        HGDIOBJ font = (m_bBold ? pBoldFont : pFont)->GetSafeHandle();
        // The link is underlined only while hot. The font lives in this block and is selected out
        // of hdc before its CFont deletes it.
        if (m_bHyperLink && bHot) {
            CreateTextFont(underlined, m_bBold ? FW_BOLD : FW_NORMAL, TRUE);
            font = underlined.GetSafeHandle();
        }
        HGDIOBJ old = ::SelectObject(hdc, font);
        ::SetBkMode(hdc, TRANSPARENT);
        ::SetTextColor(hdc, m_clrText);
        // Access-key marks are not shown: "&&" stands for "&", a lone "&" is dropped.
        CString shown;
        // In "A&&B" the first "&" steps i on to the second, which is kept; in "&File" the step
        // lands on "F". Only a "&" at the very end reaches the other branch. DT_NOPREFIX below
        // then draws a kept "&" as plain text.
        for (int i = 0; i < m_strCaption.GetLength(); i++) {
            if (m_strCaption[i] == L'&' && i + 1 < m_strCaption.GetLength())
                i++;
            else if (m_strCaption[i] == L'&')
                continue;
            shown += m_strCaption[i];
        }
        ::DrawTextW(hdc, shown, -1, &rc, static_cast<UINT>(m_nAlign) | DT_NOPREFIX);
        ::SelectObject(hdc, old);
    }
}

// ---------------------------------------------------------------------------------------------
// Paint manager

CXTPPopupPaintManager::CXTPPopupPaintManager() : m_clrBackground(::GetSysColor(COLOR_INFOBK)), m_clrBorder(::GetSysColor(COLOR_WINDOWFRAME)), m_clrText(::GetSysColor(COLOR_INFOTEXT))
{
    RefreshMetrics();
}

CXTPPopupPaintManager::~CXTPPopupPaintManager() {}

void CXTPPopupPaintManager::RefreshMetrics()
{
    m_fntText.DeleteObject();
    m_fntBold.DeleteObject();
    CreateTextFont(m_fntText, FW_NORMAL, FALSE);
    CreateTextFont(m_fntBold, FW_BOLD, FALSE);
}

void CXTPPopupPaintManager::DrawBackground(CDC* pDC, CXTPPopupControl* pControl, CRect rcClient)
{
    (void)pControl;
    HBRUSH brush = ::CreateSolidBrush(m_clrBackground);
    ::FillRect(pDC->m_hDC, &rcClient, brush);
    ::DeleteObject(brush);
    HBRUSH border = ::CreateSolidBrush(m_clrBorder);
    ::FrameRect(pDC->m_hDC, &rcClient, border);
    ::DeleteObject(border);
}

void CXTPPopupPaintManager::DrawItem(CDC* pDC, CXTPPopupItem* pItem, BOOL bHot, BOOL bPressed)
{
    pItem->Draw(pDC, &m_fntText, &m_fntBold, bHot, bPressed);
}

// ---------------------------------------------------------------------------------------------
// The control

CXTPPopupControl::CXTPPopupControl()
    : m_pPaintManager(new CXTPPopupPaintManager), m_hWndOwner(NULL), m_nAnimation(xtpPopupAnimationNone), m_nAnimateDelay(256),
      m_nShowDelay(5000), m_nTransparency(255), m_szPopup(170, 130), m_bAllowMove(FALSE), m_ptPopup(-1, -1),
      m_nState(xtpPopupStateClosed), m_nAnimStart(0), m_nHot(-1), m_nPressed(-1), m_bDragging(FALSE), m_bDragged(FALSE),
      m_bTrackingMouse(FALSE)
{
}

// The window goes first, while the items and the paint manager it paints with still exist.
// SetState is not called here, so the destructor sends the owner no closing notification.
CXTPPopupControl::~CXTPPopupControl()
{
    if (m_hWnd != NULL)
        DestroyWindow();
    RemoveAllItems();
    delete m_pPaintManager;
}

// The control owns the item from here on and deletes it in RemoveAllItems, so the item must come
// from new and may be added only once.
CXTPPopupItem* CXTPPopupControl::AddItem(CXTPPopupItem* pItem)
{
    if (pItem == NULL)
        return NULL;
    pItem->m_pControl = this;
    m_items.push_back(pItem);
    RedrawControl();
    return pItem;
}

void CXTPPopupControl::RemoveAllItems()
{
    std::vector<CXTPPopupItem*> items;
    items.swap(m_items);
    for (CXTPPopupItem* p : items)
        delete p;
    // Old indices would point past the end of the emptied list when the next mouse message uses
    // them.
    m_nHot = m_nPressed = -1;
    RedrawControl();
}

CXTPPopupItem* CXTPPopupControl::GetItem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetItemCount() ? m_items[static_cast<size_t>(nIndex)] : NULL;
}

CXTPPopupItem* CXTPPopupControl::FindItem(int nID) const
{
    for (CXTPPopupItem* p : m_items) {
        if (p->GetID() == nID)
            return p;
    }
    return NULL;
}

void CXTPPopupControl::SetTheme(CXTPPopupPaintManager* pPaintManager)
{
    // The control owns its paint manager, so the pointer it already has must be turned away here:
    // it would be deleted and then kept in use.
    if (pPaintManager == NULL || pPaintManager == m_pPaintManager)
        return;
    delete m_pPaintManager;
    m_pPaintManager = pPaintManager;
    RedrawControl();
}

void CXTPPopupControl::RedrawControl()
{
    // No erase is asked for, since Paint covers the whole client area. Without a window nothing
    // happens, so items can be set up before Show.
    if (m_hWnd != NULL)
        ::InvalidateRect(m_hWnd, NULL, FALSE);
}

// m_ptPopup is the lower right corner of the toast: at (1920, 1040) a size of 170 by 130 gives a
// rectangle that starts at (1750, 910).
CRect CXTPPopupControl::FullRect() const
{
    return CRect(m_ptPopup.x - m_szPopup.cx, m_ptPopup.y - m_szPopup.cy, m_ptPopup.x, m_ptPopup.y);
}

void CXTPPopupControl::SetPopupPos(CPoint ptPopup)
{
    m_ptPopup = ptPopup;
    if (m_hWnd != NULL && m_nState != xtpPopupStateClosed)
        UpdatePlacement(m_nState == xtpPopupStateShow ? 1.0 : -1.0);
}

// Places the window for the animation's fraction (0 hidden, 1 whole; below 0: keep the present
// fraction's look and only follow the position).
void CXTPPopupControl::UpdatePlacement(double fraction)
{
    CRect full = FullRect();
    if (fraction < 0) {
        CRect now;
        ::GetWindowRect(m_hWnd, &now);
        // For a toast that unrolls, the present height tells how far it has come: 65 of 130 pixels
        // is 0.5.
        fraction = m_szPopup.cy > 0 && m_nAnimation != xtpPopupAnimationFade ? static_cast<double>(now.Height()) / m_szPopup.cy : 1.0;
    }
    if (fraction > 1)
        fraction = 1;
    BYTE alpha = m_nTransparency;
    CRect rc = full;
    // A fade keeps the full rectangle and scales the alpha. The other animations keep the alpha
    // and raise the top edge from a fixed bottom, rounded to whole pixels: 0.25 of 130 gives 33.
    if (m_nAnimation == xtpPopupAnimationFade)
        alpha = static_cast<BYTE>(m_nTransparency * fraction);
    else if (m_nAnimation != xtpPopupAnimationNone)
        rc.top = full.bottom - static_cast<int>(full.Height() * fraction + 0.5);
    ::SetLayeredWindowAttributes(m_hWnd, 0, alpha, LWA_ALPHA);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOACTIVATE);
}

void CXTPPopupControl::Notify(WPARAM nCode, LPARAM lParam)
{
    // SendMessage returns after the owner has handled the code, so the owner can change the
    // control within this call. IsWindow covers an owner destroyed while the toast is up.
    if (m_hWndOwner != NULL && ::IsWindow(m_hWndOwner))
        ::SendMessageW(m_hWndOwner, XTPWM_POPUPCONTROL_NOTIFY, nCode, lParam);
}

void CXTPPopupControl::SetState(XTPPopupState state)
{
    if (m_nState == state)
        return;
    m_nState = state;
    Notify(XTP_PCN_STATECHANGED, reinterpret_cast<LPARAM>(this));
}

BOOL CXTPPopupControl::Show(CWnd* pParent)
{
    if (m_hWnd != NULL)
        DestroyWindow();
    m_hWndOwner = pParent != NULL ? pParent->GetSafeHwnd() : NULL;
    // (-1, -1) means that no position was set. The toast then takes the lower right corner of the
    // work area and keeps it for later calls.
    if (m_ptPopup.x == -1 && m_ptPopup.y == -1) {
        CRect work = WorkArea();
        m_ptPopup = CPoint(work.right, work.bottom);
    }
    CRect full = FullRect();
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED, AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW)),
                  L"", WS_POPUP, full.left, full.bottom, full.Width(), 0, m_hWndOwner, NULL))
        return FALSE;
    m_nHot = m_nPressed = -1;
    m_nAnimStart = ::GetTickCount();
    const BOOL animate = m_nAnimation != xtpPopupAnimationNone && m_nAnimateDelay > 0;
    // The window was created without height, so it is placed before ShowWindow. A layered window
    // also stays invisible until its attributes are set, which happens in this call.
    UpdatePlacement(animate ? 0.0 : 1.0);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
    if (animate) {
        SetState(xtpPopupStateExpanding);
        ::SetTimer(m_hWnd, kAnimationTimer, kAnimationStepMs, NULL);
    } else {
        SetState(xtpPopupStateShow);
        StartShowTimer();
    }
    return TRUE;
}

void CXTPPopupControl::StartShowTimer()
{
    // The owner may have closed the toast during the state notification that comes just before
    // this call.
    if (m_hWnd == NULL)
        return;
    ::KillTimer(m_hWnd, kShowTimer);
    // A delay of -1 sets no timer, so the toast stays until something else closes it; 0 becomes 1
    // ms.
    if (m_nShowDelay != -1)
        ::SetTimer(m_hWnd, kShowTimer, static_cast<UINT>(m_nShowDelay > 0 ? m_nShowDelay : 1), NULL);
}

void CXTPPopupControl::Hide()
{
    // A second call during the collapse would start the animation over, so it is ignored.
    if (m_hWnd == NULL || m_nState == xtpPopupStateClosed || m_nState == xtpPopupStateCollapsing)
        return;
    ::KillTimer(m_hWnd, kShowTimer);
    if (m_nAnimation == xtpPopupAnimationNone || m_nAnimateDelay <= 0) {
        Close();
        return;
    }
    m_nAnimStart = ::GetTickCount();
    SetState(xtpPopupStateCollapsing);
    ::SetTimer(m_hWnd, kAnimationTimer, kAnimationStepMs, NULL);
}

// Ends the toast at once, without animation. With no window and the state already closed it does
// nothing, as SetState ignores an unchanged state.
void CXTPPopupControl::Close()
{
    if (m_hWnd != NULL) {
        ::KillTimer(m_hWnd, kAnimationTimer);
        ::KillTimer(m_hWnd, kShowTimer);
        if (m_bDragging)
            ::ReleaseCapture();
        m_bDragging = FALSE;
        DestroyWindow();
    }
    // The owner may delete the control when it hears of the closing: nothing after this.
    SetState(xtpPopupStateClosed);
}

// Goes from the last item to the first, the reverse of the order in Paint, so the item drawn on
// top is hit. Items that are not buttons let the point through.
int CXTPPopupControl::HitTest(CPoint pt) const
{
    for (int i = GetItemCount() - 1; i >= 0; i--) {
        CXTPPopupItem* p = m_items[static_cast<size_t>(i)];
        if (!p->IsButton())
            continue;
        CRect rc = p->GetRect();
        if (p->m_hBitmap != NULL) {
            BITMAP bm = {};
            ::GetObjectW(p->m_hBitmap, sizeof(bm), &bm);
            const int count = CountBits(p->m_nIconStates) > 0 ? CountBits(p->m_nIconStates) : 1;
            // A picture can be larger than its item, and the whole picture counts as the button: a
            // 48-pixel strip of three widens a 10-pixel item to 16.
            rc.right = (std::max)(rc.right, static_cast<LONG>(rc.left + bm.bmWidth / count));
            rc.bottom = (std::max)(rc.bottom, static_cast<LONG>(rc.top + bm.bmHeight));
        }
        if (rc.PtInRect(pt))
            return i;
    }
    return -1;
}

// Draws at the full size whatever the window's present height is, so while the toast unrolls the
// window cuts off the lower part. The drawing goes to a memory bitmap first, to avoid flicker.
void CXTPPopupControl::Paint(HDC hdc)
{
    CRect client(0, 0, m_szPopup.cx, m_szPopup.cy);
    HDC mem = ::CreateCompatibleDC(hdc);
    HBITMAP bmp = ::CreateCompatibleBitmap(hdc, client.Width(), client.Height());
    HGDIOBJ old = ::SelectObject(mem, bmp);
    CDC dc;
    dc.m_hDC = dc.m_hAttribDC = mem;
    m_pPaintManager->DrawBackground(&dc, this, client);
    // An item looks pressed only while the mouse is still over it.
    for (int i = 0; i < GetItemCount(); i++)
        m_pPaintManager->DrawItem(&dc, m_items[static_cast<size_t>(i)], i == m_nHot, i == m_nPressed && i == m_nHot);
    // The CDC destructor would delete a DC it still holds, and mem is deleted by hand below.
    dc.m_hDC = dc.m_hAttribDC = NULL;
    ::BitBlt(hdc, 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
}

LRESULT CXTPPopupControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = ::BeginPaint(m_hWnd, &ps);
        Paint(hdc);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    // A click must not take the activation from the window the user is working in.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (wParam == kAnimationTimer) {
            // Elapsed time drives the animation, not the number of ticks, so late timer messages
            // do not stretch it: 64 ms of 256 is 0.25. The unsigned difference stays right when
            // the tick count wraps.
            const double fraction = m_nAnimateDelay > 0 ? static_cast<double>(::GetTickCount() - m_nAnimStart) / m_nAnimateDelay : 1.0;
            if (m_nState == xtpPopupStateExpanding) {
                UpdatePlacement(fraction);
                if (fraction >= 1) {
                    ::KillTimer(m_hWnd, kAnimationTimer);
                    SetState(xtpPopupStateShow);
                    StartShowTimer();
                }
            } else if (m_nState == xtpPopupStateCollapsing) {
                if (fraction >= 1) {
                    // Close may lead the owner to delete the control, so the handler returns
                    // without touching a member.
                    Close();
                    return 0;
                }
                UpdatePlacement(1.0 - fraction);
            } else {
                ::KillTimer(m_hWnd, kAnimationTimer);
            }
        } else if (wParam == kShowTimer) {
            ::KillTimer(m_hWnd, kShowTimer);
            Hide();
        }
        return 0;
    case WM_MOUSEMOVE: {
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (!m_bTrackingMouse) {
            TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
            m_bTrackingMouse = ::TrackMouseEvent(&tme);
        }
        if (m_bDragging) {
            CPoint screen = pt;
            ::ClientToScreen(m_hWnd, &screen);
            // Both mouse points are in screen coordinates, since client coordinates shift as the
            // window follows the mouse. A start at (500, 400) and a mouse now at (490, 380) move
            // the corner by (-10, -20).
            CPoint moved = m_ptPopupAtDrag + (screen - m_ptDragStart);
            if (moved != m_ptPopup) {
                m_bDragged = TRUE;
                SetPopupPos(moved);
            }
            return 0;
        }
        // The mouse on the toast keeps it: the show time starts again, a closing toast comes back.
        if (m_nState == xtpPopupStateCollapsing) {
            ::KillTimer(m_hWnd, kAnimationTimer);
            UpdatePlacement(1.0);
            SetState(xtpPopupStateShow);
        }
        if (m_nState == xtpPopupStateShow)
            StartShowTimer();
        const int hot = HitTest(pt);
        if (hot != m_nHot) {
            m_nHot = hot;
            ::SetCursor(::LoadCursorW(NULL, hot >= 0 && m_items[static_cast<size_t>(hot)]->IsHyperLink() ? IDC_HAND : IDC_ARROW));
            RedrawControl();
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        m_bTrackingMouse = FALSE;
        if (m_nHot != -1) {
            m_nHot = -1;
            RedrawControl();
        }
        return 0;
    case WM_SETCURSOR:
        // Without this the default handling would put the window class's arrow back as the mouse
        // moves.
        if (m_nHot >= 0 && m_items[static_cast<size_t>(m_nHot)]->IsHyperLink()) {
            ::SetCursor(::LoadCursorW(NULL, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN: {
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        const int hit = HitTest(pt);
        if (hit >= 0) {
            // The capture brings the button-up here even when the mouse is released outside the
            // toast.
            m_nPressed = m_nHot = hit;
            ::SetCapture(m_hWnd);
            RedrawControl();
        } else if (m_bAllowMove) {
            // A press beside the buttons starts a drag. m_bDragged stays FALSE until the corner
            // really moves, so a plain click sends no position notification.
            m_bDragging = TRUE;
            m_bDragged = FALSE;
            m_ptDragStart = pt;
            ::ClientToScreen(m_hWnd, &m_ptDragStart);
            m_ptPopupAtDrag = m_ptPopup;
            ::SetCapture(m_hWnd);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (m_bDragging) {
            m_bDragging = FALSE;
            ::ReleaseCapture();
            if (m_bDragged) {
                m_bDragged = FALSE;
                Notify(XTP_PCN_POSCHANGED, reinterpret_cast<LPARAM>(this));
            }
            return 0;
        }
        // The index is copied and the pressed state cleared before the notification. A click
        // counts only if the button comes up over the item it went down on.
        const int pressed = m_nPressed;
        m_nPressed = -1;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        RedrawControl();
        if (pressed >= 0 && HitTest(pt) == pressed) {
            // The owner may close the toast here: nothing of it is touched afterwards.
            Notify(XTP_PCN_ITEMCLICK, reinterpret_cast<LPARAM>(m_items[static_cast<size_t>(pressed)]));
        }
        return 0;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
