// The main window's round buttons and their shared style.
#include "RoundButton.h"
#include <algorithm>
#include <cmath>

namespace {

// Draws round buttons from a small picture that is computed once per theme and then stretched to
// each button's size. The theme blends background, ring and face by distance from the centre, for
// one cell per state. A button keeps its own bitmap with one row per state, rebuilds it when its
// size, theme or caption changes, and otherwise just copies the row that fits its state. The mouse
// handlers keep the flags that choose this row. Row numbers index the colour tables, the cells and
// the button's bitmap alike, so their order must stay the same everywhere.
double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The weighted sums can leave the range of a colour byte, so they are cut to it: 196.8 gives 196,
// 270 gives 255 and -3 gives 0.
int Channel(double v)
{
    const int n = static_cast<int>(v);  // truncated
    return n < 0 ? 0 : (n > 255 ? 255 : n);
}

}  // namespace

CRoundButtonTheme::CRoundButtonTheme()
    : m_back(::GetSysColor(COLOR_BTNFACE)), m_bRendered(false), m_nCorner(0), m_edge(2.0), m_radius(10.0), m_flat(0.2),
      m_ringCurve(0.5), m_domeDepth(0.5), m_lightX(0.0), m_lightY(-7.0), m_lightRadius(7.0), m_lightStrength(0.4)
{
    // The index is the row that StateRow returns, so the yellow ring at index 2 marks a checked
    // button.
    const COLORREF ring[kStates] = { RGB(128, 128, 128), RGB(164, 128, 128), RGB(255, 255, 0), RGB(164, 128, 128),
                                     RGB(164, 128, 128) };
    const COLORREF face[kStates] = { RGB(128, 128, 128), RGB(164, 164, 164), RGB(164, 164, 164), RGB(64, 64, 64),
                                     RGB(192, 192, 192) };
    for (int k = 0; k < kStates; ++k) {
        m_stateBack[k] = m_back;
        m_ring[k] = ring[k];
        m_face[k] = face[k];
    }
}

// Has an effect only before the cells are first rendered, since GetStateBitmap keeps the finished
// bitmap.
void CRoundButtonTheme::SetBackColor(COLORREF color)
{
    m_back = color;
    for (COLORREF& c : m_stateBack)
        c = color;
}

CBitmap* CRoundButtonTheme::GetStateBitmap(CDC* pDC)
{
    if (!m_bRendered)
        Render(pDC);
    return &m_cells;
}

void CRoundButtonTheme::Render(CDC* pDC)
{
    // The radius where the ring meets the face: 10 * (1 - 0.2) = 8 with the default values.
    double inner = m_radius * (1.0 - m_flat);
    if (inner < 0)
        inner = 0;
    if (inner > m_radius)
        inner = m_radius;
    // Half the soft edge plus the radius, rounded up: 2 / 2 + 10 = 11, which makes a cell of 2 *
    // 11 + 1 = 23 pixels with a true centre pixel.
    m_nCorner = static_cast<int>(std::ceil(m_edge / 2 + m_radius));
    const int c = m_nCorner, cell = 2 * c + 1;
    // On failure m_bRendered stays false, so the next request tries again.
    if (!m_cells.CreateCompatibleBitmap(pDC, cell, cell * kStates))
        return;
    CDC dc;
    dc.CreateCompatibleDC(pDC);
    CBitmap* old = dc.SelectObject(&m_cells);
    for (int dy = -c; dy <= c; ++dy) {
        for (int dx = -c; dx <= c; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            // Weight of the background: 0 up to a distance of 9.5, 0.5 at 10 and 1 from 10.5 on.
            // This ramp softens the rim.
            const double outer = Clamp((d - m_radius) * 2 / m_edge + 0.5, 0, 1);
            // Runs from 1 at the inner radius to -1 at the outer one. Its square therefore leaves
            // the ring brightest halfway, at distance 9, and down to half strength at both borders
            // before the edge ramps apply.
            const double q = (m_radius + inner - 2 * d) / (m_radius - inner);
            const double ring = (1 - q * q * m_ringCurve) * Clamp(0.5 - (d - m_radius) * 2 / m_edge, 0, 1) *
                                Clamp((d - inner) * 2 / m_edge + 0.5, 0, 1);
            const double lx = dx - m_lightX, ly = dy - m_lightY;
            const double dl = std::sqrt(lx * lx + ly * ly);
            // The face darkens towards its border and is lifted by the light above the centre. At
            // the centre the factor is 1 * 1 * (0.5 * 0.4 + 1) = 1.2, so a face value of 164
            // becomes 196.
            const double face = (1 - m_domeDepth * (d / inner) * (d / inner)) * Clamp(0.5 - (d - inner) * 2 / m_edge, 0, 1) *
                                (Clamp(1 - m_domeDepth * dl / m_lightRadius, -1, 1) * m_lightStrength + 1);
            for (int k = 0; k < kStates; ++k) {
                const COLORREF b = m_stateBack[k], r = m_ring[k], f = m_face[k];
                const int red = Channel(GetRValue(b) * outer + GetRValue(r) * ring + GetRValue(f) * face);
                const int green = Channel(GetGValue(b) * outer + GetGValue(r) * ring + GetGValue(f) * face);
                const int blue = Channel(GetBValue(b) * outer + GetBValue(r) * ring + GetBValue(f) * face);
                dc.SetPixel(c + dx, c + dy + cell * k, RGB(red, green, blue));
            }
        }
    }
    // A bitmap can be selected into only one device context at a time, and RenderStates selects
    // this one again.
    dc.SelectObject(old);
    m_bRendered = true;
}

BEGIN_MESSAGE_MAP(CRoundButton2, CButton)
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CRoundButton2::CRoundButton2()
    : m_rect(0, 0, 0, 0), m_bToggle(false), m_bRadio(false), m_bHover(false), m_bChecked(false), m_bMouseOver(false),
      m_bRedraw(false), m_pTheme(NULL)
{
    LOGFONTW lf = {};
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    wcscpy(lf.lfFaceName, L"Tahoma");
    m_font.CreateFontIndirect(&lf);
    m_textColor[0] = RGB(64, 64, 64);
    for (int i = 1; i < CRoundButtonTheme::kStates; ++i)
        m_textColor[i] = RGB(0, 0, 0);
}

CRoundButton2::~CRoundButton2()
{
}

// Null keeps the present theme. The pointer is stored but not owned, so the theme must outlive the
// button. The new look appears with the next DrawItem.
bool CRoundButton2::SetTheme(CRoundButtonTheme* pTheme)
{
    if (pTheme) {
        m_pTheme = pTheme;
        m_bRedraw = true;
    }
    return false;
}

void CRoundButton2::PreSubclassWindow()
{
    // The low four bits hold the button type; they are cleared first so that the owner-draw type
    // replaces the old one instead of mixing with it.
    ModifyStyle(0x0F, BS_OWNERDRAW, SWP_FRAMECHANGED);
    CButton::PreSubclassWindow();
}

// Disabled beats pressed, pressed beats checked, and checked beats mouse over: a checked button
// under the mouse gives 2, not 4.
int CRoundButton2::StateRow(UINT itemState, bool bChecked, bool bHover, bool bMouseOver)
{
    int row = 1;
    if (bHover && bMouseOver)
        row = 4;
    if (itemState & ODS_DISABLED)
        row = 0;
    else if (itemState & ODS_SELECTED)
        row = 3;
    else if (bChecked)
        row = 2;
    return row;
}

void CRoundButton2::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    const CRect item(lpDrawItemStruct->rcItem);
    bool draw = false;
    // The bitmap holds all rows at the button's size; a button 40 pixels high needs 200. If it
    // cannot be created, the empty rectangle ends this call early and makes the next one try
    // again.
    if (item != m_rect || m_bRedraw) {
        m_states.DeleteObject();
        if (m_states.CreateCompatibleBitmap(pDC, item.Width(), item.Height() * CRoundButtonTheme::kStates))
            m_rect = item;
        else
            m_rect.SetRectEmpty();
        m_bRedraw = false;
        draw = true;
    }
    CString text;
    GetWindowText(text);
    if (text != m_caption)
        draw = true;
    m_caption = text;
    if (m_rect.IsRectEmpty())
        return;
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    // Selected before rendering, because the theme creates its cells compatible with this context,
    // and a fresh memory context would make them monochrome.
    CBitmap* old = mem.SelectObject(&m_states);
    if (draw) {
        RenderStates(&mem);
        DrawCaptions(&mem);
    }
    const int row = StateRow(lpDrawItemStruct->itemState, m_bChecked, m_bHover, m_bMouseOver);
    const int h = m_rect.Height();
    pDC->BitBlt(item.left, item.top, item.Width(), h, &mem, 0, row * h, SRCCOPY);
    mem.SelectObject(old);
}

void CRoundButton2::RenderStates(CDC* pDC)
{
    if (m_pTheme == NULL)
        return;
    // Must precede the size queries below: the corner size is 0 until the cells have been
    // rendered.
    CBitmap* cells = m_pTheme->GetStateBitmap(pDC);
    CDC src;
    src.CreateCompatibleDC(pDC);
    CBitmap* old = src.SelectObject(cells);
    const int w = m_rect.Width(), h = m_rect.Height();
    const int c = m_pTheme->GetCornerSize(), C = m_pTheme->GetCellSize();
    // Keeps opposite corners from overlapping on small buttons: at 30 x 16 the corners of 11
    // pixels shrink to 8.
    const int r = std::min(c, std::min(w / 2, h / 2));
    pDC->SetStretchBltMode(COLORONCOLOR);
    for (int i = 0; i < CRoundButtonTheme::kStates; ++i) {
        const int y = i * h, s = i * C;
        pDC->StretchBlt(0, y, r, r, &src, 0, s, c, c, SRCCOPY);
        pDC->StretchBlt(0, y + h - r, r, r, &src, 0, s + C - c, c, c, SRCCOPY);
        pDC->StretchBlt(w - r, y, r, r, &src, C - c, s, c, c, SRCCOPY);
        pDC->StretchBlt(w - r, y + h - r, r, r, &src, C - c, s + C - c, c, c, SRCCOPY);
        // The edges repeat a strip one pixel thick from the middle of the cell, and the centre
        // below is filled from its middle pixel.
        pDC->StretchBlt(r, y, w - 2 * r, r, &src, c, s, 1, c, SRCCOPY);
        pDC->StretchBlt(r, y + h - r, w - 2 * r, r, &src, c, s + C - c, 1, c, SRCCOPY);
        pDC->StretchBlt(0, y + r, r, h - 2 * r, &src, 0, s + c, c, 1, SRCCOPY);
        pDC->StretchBlt(w - r, y + r, r, h - 2 * r, &src, C - c, s + c, c, 1, SRCCOPY);
        pDC->StretchBlt(r, y + r, w - 2 * r, h - 2 * r, &src, c, s + c, 1, 1, SRCCOPY);
    }
    src.SelectObject(old);
}

void CRoundButton2::DrawCaptions(CDC* pDC)
{
    pDC->SetBkMode(TRANSPARENT);
    CFont* old = pDC->SelectObject(&m_font);
    const int h = m_rect.Height();
    for (int i = 0; i < CRoundButtonTheme::kStates; ++i) {
        CRect r(0, i * h, m_rect.Width(), (i + 1) * h);
        pDC->SetTextColor(m_textColor[i]);
        pDC->DrawText(m_caption, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    pDC->SelectObject(old);
}

void CRoundButton2::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The check changes before the base class handles the message, so a click handler of the
    // parent already finds the new state. With both flags set, the radio rule wins.
    if (m_bToggle)
        m_bChecked = !m_bChecked;
    if (m_bRadio)
        m_bChecked = true;
    CButton::OnLButtonUp(nFlags, point);
}

void CRoundButton2::OnMouseMove(UINT nFlags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) {
        m_bMouseOver = true;
        // Without the capture the button would get no move message once the mouse has left it, and
        // the mouse-over look would stay.
        if (GetCapture() != this)
            SetCapture();
    } else {
        m_bMouseOver = false;
        if (GetCapture() == this)
            ::ReleaseCapture();
    }
    if (m_bHover)
        Invalidate();
    CButton::OnMouseMove(nFlags, point);
}

void CRoundButton2::OnCaptureChanged(CWnd* pWnd)
{
    // Also covers another window taking the capture, when no further move message would clear the
    // flag.
    if (GetCapture() != this) {
        m_bMouseOver = false;
        if (m_bHover)
            Invalidate();
    }
    CButton::OnCaptureChanged(pWnd);
}
