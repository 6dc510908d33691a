// Command bars: image manager, tool tips, paint manager, controls, the bar window and the set of
// bars of a frame.
#include "XTPCommandBars.h"
#include "XTPColorManager.h"
#include "XTPSkinManager.h"
#include <afxres.h>
#include <algorithm>

// ---------------------------------------------------------------------------------------------
// CXTPImageManager

CXTPImageManager::CXTPImageManager() {}

CXTPImageManager::~CXTPImageManager()
{
    RemoveAll();
}

// The map holds bare icon handles that the manager owns. They must be destroyed before the clear,
// which only forgets the values.
void CXTPImageManager::RemoveAll()
{
    for (auto& command : m_icons)
        for (auto& icon : command.second)
            ::DestroyIcon(icon.second);
    m_icons.clear();
}

// Cuts a bitmap strip from left to right into icons, cell i for pCommands[i], stored under the
// command and the icon width. Cells that do not fit wholly in the strip are left out: a strip 64
// wide with icons 16 wide serves at most four commands, and the call still returns TRUE. The image
// state is not used.
BOOL CXTPImageManager::SetIcons(UINT nIDResourceBitmap, const UINT* pCommands, int nCount, CSize szIcon, XTPImageState)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(nIDResourceBitmap), RT_BITMAP);
    HBITMAP hStrip = static_cast<HBITMAP>(::LoadImageW(hInst, MAKEINTRESOURCE(nIDResourceBitmap), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (hStrip == NULL || pCommands == NULL || szIcon.cx <= 0 || szIcon.cy <= 0) {
        if (hStrip)
            ::DeleteObject(hStrip);
        return FALSE;
    }
    BITMAP bm = {};
    ::GetObjectW(hStrip, sizeof(bm), &bm);
    HDC hScreen = ::GetDC(NULL);
    HDC hSrc = ::CreateCompatibleDC(hScreen);
    HGDIOBJ hOldSrc = ::SelectObject(hSrc, hStrip);
    // The top left pixel of the whole strip sets the transparent colour for every icon cut from
    // it, not just for the first one.
    const COLORREF clrMask = ::GetPixel(hSrc, 0, 0);
    for (int i = 0; i < nCount && (i + 1) * szIcon.cx <= bm.bmWidth; i++) {
        HBITMAP hColor = ::CreateCompatibleBitmap(hScreen, szIcon.cx, szIcon.cy);
        HBITMAP hMask = ::CreateBitmap(szIcon.cx, szIcon.cy, 1, 1, NULL);
        HDC hDst = ::CreateCompatibleDC(hScreen);
        HDC hMaskDC = ::CreateCompatibleDC(hScreen);
        HGDIOBJ hOldDst = ::SelectObject(hDst, hColor);
        HGDIOBJ hOldMask = ::SelectObject(hMaskDC, hMask);
        for (int y = 0; y < szIcon.cy; y++) {
            for (int x = 0; x < szIcon.cx; x++) {
                const COLORREF clr = ::GetPixel(hSrc, i * szIcon.cx + x, y);
                // An icon is drawn by ANDing the mask with the background and then XORing the
                // colour in. A transparent pixel therefore needs white in the mask, which keeps
                // the background, and black in the colour bitmap, which adds nothing.
                const bool bTransparent = clr == clrMask;
                ::SetPixel(hDst, x, y, bTransparent ? RGB(0, 0, 0) : clr);
                ::SetPixel(hMaskDC, x, y, bTransparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
            }
        }
        ::SelectObject(hDst, hOldDst);
        ::SelectObject(hMaskDC, hOldMask);
        ::DeleteDC(hDst);
        ::DeleteDC(hMaskDC);
        ICONINFO ii = {};
        ii.fIcon = TRUE;
        ii.hbmColor = hColor;
        ii.hbmMask = hMask;
        // CreateIconIndirect makes its own copies of both bitmaps, so they are deleted straight
        // after it whether or not it succeeded. They had to be selected out of their DCs first.
        HICON hIcon = ::CreateIconIndirect(&ii);
        ::DeleteObject(hColor);
        ::DeleteObject(hMask);
        if (hIcon != NULL) {
            // The reference creates an empty slot for a new command or width. An icon already
            // there is destroyed before it is replaced, so setting a command twice does not leak
            // the first handle.
            HICON& slot = m_icons[pCommands[i]][szIcon.cx];
            if (slot)
                ::DestroyIcon(slot);
            slot = hIcon;
        }
    }
    ::SelectObject(hSrc, hOldSrc);
    ::DeleteDC(hSrc);
    ::ReleaseDC(NULL, hScreen);
    ::DeleteObject(hStrip);
    return TRUE;
}

// Loads the small and the large image separately, each into its own slot. One missing size does
// not stop the other, and the result is TRUE when at least one was loaded.
BOOL CXTPImageManager::SetIcon(UINT nIDIconResource, UINT nCommand)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(nIDIconResource), RT_GROUP_ICON);
    BOOL bAny = FALSE;
    for (int size : {16, 32}) {
        HICON hIcon = static_cast<HICON>(::LoadImageW(hInst, MAKEINTRESOURCE(nIDIconResource), IMAGE_ICON, size, size, 0));
        if (hIcon == NULL)
            continue;
        HICON& slot = m_icons[nCommand][size];
        if (slot)
            ::DestroyIcon(slot);
        slot = hIcon;
        bAny = TRUE;
    }
    return bAny;
}

// Picks the stored width nearest to nWidth; on a tie the first one met stays. With 16 and 32
// stored, a request for 20 has distances 4 and 12 and gets the 16 icon. The manager keeps
// ownership of the handle, so callers must not destroy it, and it goes stale once the icon is
// replaced.
HICON CXTPImageManager::GetIcon(UINT nCommand, int nWidth) const
{
    auto it = m_icons.find(nCommand);
    if (it == m_icons.end() || it->second.empty())
        return NULL;
    HICON hBest = NULL;
    int nBest = INT_MAX;
    for (const auto& icon : it->second) {
        const int d = abs(icon.first - nWidth);
        if (d < nBest) {
            nBest = d;
            hBest = icon.second;
        }
    }
    return hBest;
}

// ---------------------------------------------------------------------------------------------
// CXTPToolTipContext, CXTPPaintManager

CXTPToolTipContext::CXTPToolTipContext()
    : m_style(xtpToolTipStandard), m_bTitleAndDescription(FALSE), m_bShowImage(FALSE), m_rcMargin(0, 0, 0, 0), m_nMaxTipWidth(0), m_hFont(NULL)
{
}

// Both fonts start from the system's icon title font; the values set by hand serve only when
// Windows cannot supply it. m_fontIcon then stays as the base from which SetFontHeight derives the
// regular font.
CXTPPaintManager::CXTPPaintManager() : m_theme(xtpThemeOffice2003), m_nFontHeight(0)
{
    LOGFONTW lf = {};
    if (!::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0)) {
        lf.lfHeight = -11;
        wcscpy_s(lf.lfFaceName, L"MS Shell Dlg");
    }
    m_fontIcon.CreateFontIndirect(&lf);
    m_fontRegular.CreateFontIndirect(&lf);
}

CXTPPaintManager::~CXTPPaintManager() {}

// Starts from the untouched icon font each time, so repeated calls do not build on each other and
// a height of 0 or less brings the original size back. The minus sign makes Windows take the value
// as character height rather than cell height.
void CXTPPaintManager::SetFontHeight(int nHeight)
{
    m_nFontHeight = nHeight;
    LOGFONTW lf = {};
    ::GetObjectW(m_fontIcon.GetSafeHandle(), sizeof(lf), &lf);
    if (nHeight > 0)
        lf.lfHeight = -nHeight;
    m_fontRegular.DeleteObject();
    m_fontRegular.CreateFontIndirect(&lf);
}

// ---------------------------------------------------------------------------------------------
// CXTPControl, CXTPControls

CXTPControl::CXTPControl(XTPControlType type, int nId)
    : m_type(type), m_nId(nId), m_dwFlags(0), m_bVisible(TRUE), m_bEnabled(TRUE), m_bChecked(FALSE), m_hMenu(NULL), m_rcControl(0, 0, 0, 0), m_pControls(NULL)
{
}

CXTPControl::~CXTPControl()
{
    if (m_hMenu)
        ::DestroyMenu(m_hMenu);
}

namespace {

// A copy of a menu with all its submenus (the control owns its copy).
HMENU CopyMenuTree(HMENU hSource)
{
    HMENU hCopy = ::CreatePopupMenu();
    const int n = ::GetMenuItemCount(hSource);
    for (int i = 0; i < n; i++) {
        wchar_t text[256] = L"";
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        mii.dwTypeData = text;
        mii.cch = 255;
        if (!::GetMenuItemInfoW(hSource, static_cast<UINT>(i), TRUE, &mii))
            continue;
        // The submenu is copied as well, because DestroyMenu also destroys submenus: sharing the
        // handle would let the control destroy a menu that still belongs to the source.
        if (mii.hSubMenu)
            mii.hSubMenu = CopyMenuTree(mii.hSubMenu);
        mii.dwTypeData = text;
        ::InsertMenuItemW(hCopy, static_cast<UINT>(i), TRUE, &mii);
    }
    return hCopy;
}

} // namespace

// Replaces the control's menu with a private copy, so the caller keeps pMenu and may destroy it
// afterwards. NULL, or a CMenu with no menu attached, leaves the control without one, and
// ShowPopup then does nothing.
void CXTPControl::SetCommandBar(CMenu* pMenu)
{
    if (m_hMenu)
        ::DestroyMenu(m_hMenu);
    m_hMenu = pMenu != NULL && pMenu->GetSafeHmenu() != NULL ? CopyMenuTree(pMenu->GetSafeHmenu()) : NULL;
}

CXTPControls::CXTPControls(CXTPCommandBar* pParent) : m_pParent(pParent) {}

CXTPControls::~CXTPControls() {}

// Takes the caption from lpszParameter or, when that is NULL or empty, from the string resource
// with the control's id: its first line is the caption and its second the tool tip, with the
// caption standing in for a missing tip. The returned pointer belongs to the set and is valid
// until the control is removed.
CXTPControl* CXTPControls::Add(XTPControlType type, int nId, LPCTSTR lpszParameter, int nBefore, BOOL)
{
    std::unique_ptr<CXTPControl> control(new CXTPControl(type, nId));
    control->m_pControls = this;
    CString text;
    if (lpszParameter != NULL && *lpszParameter)
        control->SetCaption(lpszParameter);
    else if (nId > 0 && text.LoadString(static_cast<UINT>(nId))) {
        CString caption, tip;
        AfxExtractSubString(caption, text, 0);
        AfxExtractSubString(tip, text, 1);
        control->SetCaption(caption);
        control->SetTooltip(tip.IsEmpty() ? caption : tip);
    }
    // The plain pointer is taken now because the move below empties the unique_ptr. An nBefore
    // outside the list appends: with three controls, -1 and 3 both add at the end, while 1 makes
    // the new control the second.
    CXTPControl* p = control.get();
    if (nBefore < 0 || nBefore >= GetCount())
        m_controls.push_back(std::move(control));
    else
        m_controls.insert(m_controls.begin() + nBefore, std::move(control));
    return p;
}

CXTPControl* CXTPControls::GetAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_controls[static_cast<size_t>(nIndex)].get() : NULL;
}

// Returns the first control with this id, so of several with the same id the later ones are not
// reached this way.
CXTPControl* CXTPControls::FindControl(int nId) const
{
    for (const auto& control : m_controls)
        if (control->GetID() == nId)
            return control.get();
    return NULL;
}

// Erasing the entry also deletes the control, so pControl is dead afterwards. The loop must end
// there because the erase invalidates the iterator; a pointer that is not in the set changes
// nothing.
void CXTPControls::Remove(CXTPControl* pControl)
{
    for (auto it = m_controls.begin(); it != m_controls.end(); ++it) {
        if (it->get() == pControl) {
            m_controls.erase(it);
            return;
        }
    }
}

void CXTPControls::RemoveAll()
{
    m_controls.clear();
}

// Records only the ids, in their present order. CXTPCommandBar::Reset later rebuilds the bar from
// this list, so it should be called once the initial controls have been added.
void CXTPControls::CreateOriginalControls()
{
    m_original.clear();
    for (const auto& control : m_controls)
        m_original.push_back(control->GetID());
}

// ---------------------------------------------------------------------------------------------
// CXTPCommandBar

namespace {

// A CCmdUI that writes the frame's answer into a bar control.
class CControlCmdUI : public CCmdUI
{
public:
    explicit CControlCmdUI(CXTPControl* pControl) : m_pControl(pControl) {}
    // The flag tells CCmdUI::DoUpdate that a handler has decided. Without it DoUpdate would go on
    // to enable or disable the control by whether the command has a handler, overwriting the
    // answer given here.
    void Enable(BOOL bOn) override
    {
        m_pControl->SetEnabled(bOn);
        m_bEnableChanged = TRUE;
    }
    // A control knows only on and off, so the indeterminate state 2 counts as checked too.
    void SetCheck(int nCheck) override { m_pControl->SetChecked(nCheck != 0); }
    void SetRadio(BOOL bOn) override { m_pControl->SetChecked(bOn); }
    void SetText(LPCTSTR lpszText) override { m_pControl->SetTooltip(lpszText); }

private:
    CXTPControl* m_pControl;
};

const int kButtonSize = 22;

// A disabled command's icon as Windows draws one: in grey, half faded into the background behind
// it. The icon is drawn in memory over black and over white, which gives each pixel's colour and
// how much of it the icon covers; its grey (the darks lifted, so that a dark icon is still seen on
// a dark bar) is laid half-way over the background there, and the result copied to the DC.
void DrawDisabledIcon(HDC hdc, int x, int y, HICON hIcon, int size, COLORREF clrBack)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size;
    // The negative height makes the bitmap top-down, so the first size * size pixels in memory are
    // the copy over black and the next ones the copy over white.
    bi.bmiHeader.biHeight = -size * 2;  // the icon over black above, over white below
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HDC hMem = ::CreateCompatibleDC(hdc);
    HBITMAP hBitmap = hMem != NULL ? ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, NULL, 0) : NULL;
    // Without the work bitmap the icon is drawn in its normal colours, so that the button does not
    // stay blank.
    if (hBitmap == NULL || bits == NULL) {
        if (hMem != NULL)
            ::DeleteDC(hMem);
        ::DrawIconEx(hdc, x, y, hIcon, size, size, 0, NULL, DI_NORMAL);
        return;
    }
    HGDIOBJ hOld = ::SelectObject(hMem, hBitmap);
    const RECT black = {0, 0, size, size}, white = {0, size, size, size * 2};
    ::FillRect(hMem, &black, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::FillRect(hMem, &white, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::DrawIconEx(hMem, 0, 0, hIcon, size, size, 0, NULL, DI_NORMAL);
    ::DrawIconEx(hMem, 0, size, hIcon, size, size, 0, NULL, DI_NORMAL);
    ::GdiFlush();
    // GDI may hold drawing calls back in a batch; the flush above makes sure they have reached the
    // bitmap before its memory is read directly.
    DWORD* pixels = static_cast<DWORD*>(bits);
    const int back[3] = {GetRValue(clrBack), GetGValue(clrBack), GetBValue(clrBack)};
    for (int i = 0; i < size * size; i++) {
        // The same icon pixel lies size * size entries further on in the copy over white, 256
        // entries for a 16 pixel icon.
        const DWORD onBlack = pixels[i], onWhite = pixels[i + size * size];
        int cover = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int b = static_cast<int>((onBlack >> shift) & 0xFF), w = static_cast<int>((onWhite >> shift) & 0xFF);
            // An opaque pixel looks the same over both backgrounds, so w - b is 0 and the channel
            // adds 255. A fully transparent one shows 0 and 255 and adds nothing. The sum over
            // three channels is averaged below.
            cover += 255 - (w - b);
        }
        cover = cover / 3;  // 0 where the icon leaves the background, 255 where it covers it
        const int r = (onBlack >> 16) & 0xFF, g = (onBlack >> 8) & 0xFF, bl = onBlack & 0xFF;
        // The pixel's own colour is what it adds over black, divided by how much it covers.
        const int lum = cover > 0 ? std::min(255, ((r * 77 + g * 151 + bl * 28) >> 8) * 255 / cover) : 0;
        // Squeezes the brightness into the upper range: 0 becomes 96, and 255 becomes 96 + 159 =
        // 255.
        const int grey = 96 + lum * 5 / 8;
        // Half the cover gives the half-way fade. An opaque black pixel has weight 127, so over a
        // background channel of 240 it becomes (96 * 127 + 240 * 128) / 255 = 168.
        const int weight = cover / 2;
        DWORD out = 0;
        // The loop goes red, green, blue and shifts each earlier channel up, which ends as
        // 0x00RRGGBB, the layout of a 32-bit DIB. A COLORREF has red in its lowest byte, which is
        // why clrBack was split up beforehand.
        for (int c = 0; c < 3; c++)
            out = (out << 8) | static_cast<DWORD>((grey * weight + back[c] * (255 - weight)) / 255);
        pixels[i] = out;
    }
    ::BitBlt(hdc, x, y, size, size, hMem, 0, 0, SRCCOPY);
    ::SelectObject(hMem, hOld);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMem);
}

} // namespace

IMPLEMENT_DYNAMIC(CXTPCommandBar, CWnd)

BEGIN_MESSAGE_MAP(CXTPCommandBar, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CXTPCommandBar::OnPrintClient)
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &CXTPCommandBar::OnMouseLeave)
    ON_MESSAGE(WM_SIZEPARENT, &CXTPCommandBar::OnSizeParent)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CXTPCommandBar::OnIdleUpdateCmdUI)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CXTPCommandBar::CXTPCommandBar() : m_controls(this), m_pCommandBars(NULL), m_position(xtpBarTop), m_dwDocking(0), m_pHot(NULL) {}

CXTPCommandBar::~CXTPCommandBar() {}

// pCommandBars must already have a frame as its site, since that frame becomes the parent. The
// window starts with an empty rectangle and gets its place in OnSizeParent at the frame's next
// layout. A tool tip window that cannot be created does not make the bar fail.
BOOL CXTPCommandBar::CreateBar(CXTPCommandBars* pCommandBars, LPCTSTR lpszTitle, XTPBarPosition position, UINT nID)
{
    m_pCommandBars = pCommandBars;
    m_strTitle = lpszTitle;
    m_position = position;
    CFrameWnd* pFrame = pCommandBars->GetSite();
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), NULL, NULL);
    if (!CreateEx(0, lpszClass, lpszTitle, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), pFrame, nID))
        return FALSE;
    if (m_wndToolTip.Create(this, TTS_ALWAYSTIP))
        m_wndToolTip.Activate(TRUE);
    return TRUE;
}

CWnd* CXTPCommandBar::GetSite() const
{
    return m_pCommandBars != NULL ? m_pCommandBars->GetSite() : GetParent();
}

// One row of buttons with a margin of 2 pixels above and below: 22 + 4 = 26. LayoutControls places
// the buttons by the same margin, so the two must change together.
int CXTPCommandBar::GetBarHeight() const
{
    return kButtonSize + 4;
}

COLORREF CXTPCommandBar::GetBarColor(LPCTSTR lpszName, COLORREF clrDefault) const
{
    return XTPResourceImages()->GetImageColor(lpszName, clrDefault);
}

// Answers the WM_SIZEPARENT that MFC sends to the frame's children during its layout. The bar
// takes a strip off the remaining rectangle and leaves the rest to the windows asked after it:
// with 0 to 600 free, a top bar of 26 takes 0 to 26 and leaves 26 to 600. Bars on the same edge
// therefore stack in the order they are asked.
LRESULT CXTPCommandBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    AFX_SIZEPARENTPARAMS* pLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // IsWindowVisible is also false while the frame itself is hidden. Checking the bar's own style
    // as well lets it keep its space in a layout made before the frame is shown; only a bar that
    // is itself hidden gives up its strip.
    if (!IsWindowVisible() && (GetStyle() & WS_VISIBLE) == 0)
        return 0;
    const int nHeight = GetBarHeight();
    CRect rc = pLayout->rect;
    if (m_position == xtpBarBottom) {
        rc.top = rc.bottom - nHeight;
        pLayout->rect.bottom -= nHeight;
    } else {
        rc.bottom = rc.top + nHeight;
        pLayout->rect.top += nHeight;
    }
    pLayout->sizeTotal.cy += nHeight;
    // MFC passes no position handle when it only asks how much room is left, so the rectangle is
    // reduced but no window moves.
    if (pLayout->hDWP != NULL)
        pLayout->hDWP = ::DeferWindowPos(pLayout->hDWP, m_hWnd, NULL, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

void CXTPCommandBar::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
    Invalidate(FALSE);
}

void CXTPCommandBar::RecalcLayout()
{
    if (GetSafeHwnd() == NULL)
        return;
    CRect rc;
    GetClientRect(rc);
    CClientDC dc(this);
    LayoutControls(&dc, rc);
}

// Left-aligned controls run from the left edge, right-aligned ones from the right edge inwards, so
// the first right-aligned control ends up outermost. In a client width of 200 the left ones start
// at 2, 26 and 50, and the right ones span 176 to 198 and then 152 to 174.
void CXTPCommandBar::LayoutControls(CDC*, const CRect& rcClient)
{
    int x = rcClient.left + 2;
    int xRight = rcClient.right - 2;
    for (int i = 0; i < m_controls.GetCount(); i++) {
        CXTPControl* pControl = m_controls.GetAt(i);
        if (!pControl->IsVisible()) {
            pControl->SetRect(CRect(0, 0, 0, 0));
            continue;
        }
        if (pControl->GetFlags() & xtpFlagRightAlign) {
            pControl->SetRect(CRect(xRight - kButtonSize, rcClient.top + 2, xRight, rcClient.top + 2 + kButtonSize));
            xRight -= kButtonSize + 2;
        } else {
            pControl->SetRect(CRect(x, rcClient.top + 2, x + kButtonSize, rcClient.top + 2 + kButtonSize));
            x += kButtonSize + 2;
        }
    }
    RefreshToolTips({&m_controls});
}

// The tools are fixed rectangles of the bar, not child windows, so they are all rebuilt after each
// layout; old ones would show tips at places the controls have left. Several sets can be given and
// share one run of tool ids.
void CXTPCommandBar::RefreshToolTips(const std::vector<CXTPControls*>& sets)
{
    if (m_wndToolTip.GetSafeHwnd() == NULL)
        return;
    while (m_wndToolTip.GetToolCount() > 0) {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        // Index 0 is read each time because deleting a tool moves the others up. The break keeps a
        // failed enumeration from looping for ever, as the count would then not fall.
        if (!m_wndToolTip.SendMessage(TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)))
            break;
        m_wndToolTip.SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    if (m_pCommandBars != NULL) {
        CXTPToolTipContext* pContext = m_pCommandBars->GetToolTipContext();
        if (pContext->GetMaxTipWidth() > 0)
            m_wndToolTip.SetMaxTipWidth(pContext->GetMaxTipWidth());
        CRect rcMargin = pContext->GetMargin();
        m_wndToolTip.SetMargin(rcMargin);
        if (pContext->GetFont() != NULL)
            m_wndToolTip.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pContext->GetFont()), FALSE);
    }
    // Ids start at 1 because MFC requires a nonzero id for a tool that has a rectangle.
    UINT_PTR nTool = 1;
    for (CXTPControls* pSet : sets) {
        for (int i = 0; i < pSet->GetCount(); i++) {
            CXTPControl* pControl = pSet->GetAt(i);
            const CRect rc = pControl->GetRect();
            CString tip = pControl->GetTooltip().IsEmpty() ? pControl->GetCaption() : pControl->GetTooltip();
            if (!pControl->IsVisible() || rc.IsRectEmpty() || tip.IsEmpty())
                continue;
            m_wndToolTip.AddTool(this, tip, rc, nTool++);
        }
    }
}

// The tip window gets no mouse messages of its own for these rectangles, so they are relayed from
// here before they are dispatched. Without that no tip would appear.
BOOL CXTPCommandBar::PreTranslateMessage(MSG* pMsg)
{
    if (m_wndToolTip.GetSafeHwnd() != NULL && pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST)
        m_wndToolTip.RelayEvent(pMsg);
    return CWnd::PreTranslateMessage(pMsg);
}

// Draws the highlight for the enabled control under the mouse, then the icon or the caption. With
// bIconOnly set, a control without an icon still falls through to its caption. A clrTextIn of
// CLR_DEFAULT takes the text colour from the resource images, or else from the system's button
// text.
void CXTPCommandBar::DrawControl(CDC* pDC, CXTPControl* pControl, BOOL bIconOnly, COLORREF clrTextIn)
{
    const CRect rc = pControl->GetRect();
    if (rc.IsRectEmpty() || !pControl->IsVisible())
        return;
    const COLORREF clrText = clrTextIn != CLR_DEFAULT ? clrTextIn : GetBarColor(L"RibbonText", GetXtremeColor(COLOR_BTNTEXT));
    if (pControl == m_pHot && pControl->GetEnabled()) {
        CBrush brush(GetBarColor(L"TabSelected", GetXtremeColor(COLOR_HIGHLIGHT)));
        pDC->FillRect(rc, &brush);
    }
    HICON hIcon = m_pCommandBars != NULL ? m_pCommandBars->GetImageManager()->GetIcon(static_cast<UINT>(pControl->GetID()), 16) : NULL;
    if (bIconOnly && hIcon != NULL) {
        const int x = rc.left + (rc.Width() - 16) / 2;
        const int y = rc.top + (rc.Height() - 16) / 2;
        if (pControl->GetEnabled())
            ::DrawIconEx(pDC->GetSafeHdc(), x, y, hIcon, 16, 16, 0, NULL, DI_NORMAL);
        else
            DrawDisabledIcon(pDC->GetSafeHdc(), x, y, hIcon, 16, GetBarColor(L"RibbonBackground", GetXtremeColor(COLOR_BTNFACE)));
        return;
    }
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(pControl->GetEnabled() ? clrText : GetXtremeColor(COLOR_GRAYTEXT));
    CString caption = pControl->GetCaption();
    CRect rcText = rc;
    if (pControl->GetType() == xtpControlPopup || pControl->GetType() == xtpControlButtonPopup) {
        // The caption with a small arrow that says a menu opens.
        rcText.right -= 10;
        // A triangle pointing down inside the 10 pixels just taken from the text. For a control
        // with right edge 100, top 0 and height 22 its corners are (91, 10), (97, 10) and (94,
        // 13).
        POINT pts[3] = {{rc.right - 9, rc.top + rc.Height() / 2 - 1}, {rc.right - 3, rc.top + rc.Height() / 2 - 1}, {rc.right - 6, rc.top + rc.Height() / 2 + 2}};
        CBrush brush(clrText);
        CPen pen(PS_SOLID, 1, clrText);
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        CPen* pOldPen = pDC->SelectObject(&pen);
        pDC->Polygon(pts, 3);
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
    }
    pDC->DrawText(caption, rcText, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
}

void CXTPCommandBar::DrawBar(CDC* pDC)
{
    // Adding a control or changing its visibility does not lay the bar out, so the rectangles are
    // brought up to date before they are drawn.
    RecalcLayout();
    CRect rc;
    GetClientRect(rc);
    CBrush brush(GetBarColor(L"RibbonBackground", GetXtremeColor(COLOR_BTNFACE)));
    pDC->FillRect(rc, &brush);
    CFont* pOldFont = m_pCommandBars != NULL ? pDC->SelectObject(m_pCommandBars->GetPaintManager()->GetRegularFont()) : NULL;
    for (int i = 0; i < m_controls.GetCount(); i++)
        DrawControl(pDC, m_controls.GetAt(i), TRUE);
    if (pOldFont)
        pDC->SelectObject(pOldFont);
}

void CXTPCommandBar::OnPaint()
{
    CPaintDC dc(this);
    DrawBar(&dc);
}

// Draws into the caller's DC through the same DrawBar as OnPaint, so a printed or captured bar
// looks like the one on screen.
LRESULT CXTPCommandBar::OnPrintClient(WPARAM wParam, LPARAM)
{
    CDC* pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    DrawBar(pDC);
    return 0;
}

BOOL CXTPCommandBar::OnEraseBkgnd(CDC*)
{
    return TRUE;  // DrawBar fills everything
}

CXTPControl* CXTPCommandBar::HitTest(CPoint point) const
{
    for (int i = 0; i < m_controls.GetCount(); i++) {
        CXTPControl* pControl = m_controls.GetAt(i);
        if (pControl->IsVisible() && pControl->GetRect().PtInRect(point))
            return pControl;
    }
    return NULL;
}

// The menu opens below the control, lined up with its right or left edge. TrackPopupMenu returns
// only when the menu has closed, and the chosen command goes to the site as WM_COMMAND, like that
// of a button.
void CXTPCommandBar::ShowPopup(CXTPControl* pControl, BOOL bRightAlign)
{
    if (pControl->GetMenu() == NULL)
        return;
    CRect rc = pControl->GetRect();
    ClientToScreen(rc);
    CWnd* pSite = GetSite();
    const UINT nFlags = (bRightAlign ? TPM_RIGHTALIGN : TPM_LEFTALIGN) | TPM_TOPALIGN | TPM_LEFTBUTTON;
    ::TrackPopupMenu(pControl->GetMenu(), nFlags, bRightAlign ? rc.right : rc.left, rc.bottom, 0, pSite->GetSafeHwnd(), NULL);
}

// Accepts NULL, so OnLButtonDown can pass on a hit test that found nothing. A popup opens its
// menu; any other type sends its id to the site with notification code 0, the code MFC routes to
// ON_COMMAND handlers. The send is synchronous, so the handler has run by the time this returns.
void CXTPCommandBar::ExecuteControl(CXTPControl* pControl)
{
    if (pControl == NULL || !pControl->GetEnabled())
        return;
    if (pControl->GetType() == xtpControlPopup || pControl->GetType() == xtpControlButtonPopup) {
        ShowPopup(pControl, (pControl->GetFlags() & xtpFlagRightAlign) != 0);
        return;
    }
    CWnd* pSite = GetSite();
    if (pSite != NULL)
        pSite->SendMessage(WM_COMMAND, MAKEWPARAM(pControl->GetID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void CXTPCommandBar::OnLButtonDown(UINT, CPoint point)
{
    RecalcLayout();
    ExecuteControl(HitTest(point));
}

void CXTPCommandBar::OnMouseMove(UINT, CPoint point)
{
    if (m_pHot == NULL)
        RecalcLayout();
    CXTPControl* pHot = HitTest(point);
    // Repaints only when the mouse reaches another control or leaves them all. TrackMouseEvent
    // asks for a single WM_MOUSELEAVE; without it OnMouseLeave would not run and the last control
    // would stay highlighted after the mouse had gone.
    if (pHot != m_pHot) {
        m_pHot = pHot;
        Invalidate(FALSE);
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&tme);
    }
}

LRESULT CXTPCommandBar::OnMouseLeave(WPARAM, LPARAM)
{
    if (m_pHot != NULL) {
        m_pHot = NULL;
        Invalidate(FALSE);
    }
    return 0;
}

void CXTPCommandBar::UpdateControls()
{
    if (UpdateControlSet(&m_controls))
        Invalidate(FALSE);
}

// Asks the site about each button with a positive id, by way of CControlCmdUI; popups and other
// types keep the state they were given. The result says whether an enabled state or a tool tip
// changed, so the caller can save a repaint in the idle loop.
BOOL CXTPCommandBar::UpdateControlSet(CXTPControls* pControls)
{
    CWnd* pSite = GetSite();
    if (pSite == NULL)
        return FALSE;
    BOOL bChanged = FALSE;
    for (int i = 0; i < pControls->GetCount(); i++) {
        CXTPControl* pControl = pControls->GetAt(i);
        if (pControl->GetType() != xtpControlButton || pControl->GetID() <= 0)
            continue;
        const BOOL bWasEnabled = pControl->GetEnabled();
        const CString tipWas = pControl->GetTooltip();
        CControlCmdUI cmdUI(pControl);
        cmdUI.m_nID = static_cast<UINT>(pControl->GetID());
        cmdUI.m_pOther = this;
        // TRUE disables a button whose command has no handler at present.
        cmdUI.DoUpdate(pSite, TRUE);
        bChanged |= bWasEnabled != pControl->GetEnabled() || tipWas != pControl->GetTooltip();
    }
    return bChanged;
}

// MFC sends this message when the program is idle, which keeps the buttons in step with the
// frame's state. A bar that cannot be seen is skipped.
LRESULT CXTPCommandBar::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    if (IsWindowVisible())
        UpdateControls();
    return 0;
}

BOOL CXTPCommandBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return CWnd::OnNotify(wParam, lParam, pResult);
}

// The site is asked first, and a nonzero answer means that it has restored the bar itself.
// Otherwise the recorded ids are added again as plain buttons, with captions and tips from their
// string resources.
void CXTPCommandBar::Reset()
{
    CWnd* pSite = GetSite();
    if (pSite != NULL && pSite->SendMessage(WM_XTP_CUSTOMIZATION_RESET, 0, reinterpret_cast<LPARAM>(this)))
        return;
    const std::vector<int> original = m_controls.GetOriginalControls();
    m_controls.RemoveAll();
    for (int nId : original)
        m_controls.Add(xtpControlButton, nId);
    m_controls.CreateOriginalControls();
    RecalcLayout();
    Invalidate(FALSE);
}

// ---------------------------------------------------------------------------------------------
// CXTPCommandBars

IMPLEMENT_DYNAMIC(CXTPCommandBars, CCmdTarget)

CXTPCommandBars::CXTPCommandBars() : m_pFrame(NULL) {}

CXTPCommandBars::~CXTPCommandBars()
{
    RemoveAll();
}

// Needs a site whose window already exists, otherwise returns NULL. pBarClass lets the caller have
// a derived bar made through its runtime class; an object that is not a CXTPCommandBar is deleted
// and refused. The set owns the bar that is returned.
CXTPCommandBar* CXTPCommandBars::Add(LPCTSTR lpszName, XTPBarPosition barPosition, CRuntimeClass* pBarClass)
{
    if (m_pFrame == NULL || m_pFrame->GetSafeHwnd() == NULL)
        return NULL;
    CXTPCommandBar* pBar = NULL;
    if (pBarClass == NULL)
        pBar = new CXTPCommandBar;
    else {
        CObject* pObject = pBarClass->CreateObject();
        pBar = DYNAMIC_DOWNCAST(CXTPCommandBar, pObject);
        if (pBar == NULL) {
            delete pObject;
            return NULL;
        }
    }
    // The number of bars makes the ids consecutive: the first gets offset 0x40, the second 0x41.
    // After RemoveAll the numbering starts again.
    const UINT nID = AFX_IDW_CONTROLBAR_FIRST + 0x40 + static_cast<UINT>(m_bars.size());
    if (!pBar->CreateBar(this, lpszName, barPosition, nID)) {
        delete pBar;
        return NULL;
    }
    m_bars.push_back(pBar);
    // The new bar still has an empty rectangle; this layout sends it WM_SIZEPARENT, which gives it
    // its place.
    m_pFrame->RecalcLayout();
    return pBar;
}

CXTPCommandBar* CXTPCommandBars::GetAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_bars[static_cast<size_t>(nIndex)] : NULL;
}

// The window is destroyed while the bar object is still whole, so that a derived bar's handlers
// still receive the closing messages. A second call finds an empty list, which lets both the
// frame's OnDestroy and the destructor call it.
void CXTPCommandBars::RemoveAll()
{
    for (CXTPCommandBar* pBar : m_bars) {
        if (pBar->GetSafeHwnd())
            pBar->DestroyWindow();
        delete pBar;
    }
    m_bars.clear();
}

// Only marks the bars and their child windows for repainting; the drawing follows with their next
// WM_PAINT.
void CXTPCommandBars::RedrawCommandBars()
{
    for (CXTPCommandBar* pBar : m_bars)
        if (pBar->GetSafeHwnd())
            pBar->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}
