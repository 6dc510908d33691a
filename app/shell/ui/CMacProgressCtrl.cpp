/*
 * Paints a progress control as a shaded bar built from one base colour. SetColor derives the
 * lighter and darker shades and makes the pens, and the constructor calls it so that the pens
 * exist before the first paint. WM_PAINT and WM_PRINTCLIENT both end in DrawBar, which fills the
 * background, turns range and position into a filled rectangle and passes it to the horizontal or
 * the vertical routine. These two select the shared pens and put the device context's old pen
 * back.
 */
#include "CMacProgressCtrl.h"

namespace {

// One-pixel lines with both end points included.
void HLine(CDC* pDC, int x1, int x2, int y)
{
    pDC->MoveTo(x1, y);
    // LineTo leaves out its end point, so the target lies one pixel further in the direction of
    // travel: from 5 to 3 it aims at 2 and paints 5, 4 and 3.
    pDC->LineTo(x2 + (x2 >= x1 ? 1 : -1), y);
}

void VLine(CDC* pDC, int x, int yFrom, int yTo)
{
    pDC->MoveTo(x, yFrom);
    pDC->LineTo(x, yTo + (yTo >= yFrom ? 1 : -1));
}

void Dot(CDC* pDC, int x, int y)
{
    // Equal ends take the +1 branch, which paints exactly one pixel.
    HLine(pDC, x, x, y);
}

} // namespace

BEGIN_MESSAGE_MAP(CMacProgressCtrl, CProgressCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINTCLIENT, &CMacProgressCtrl::OnPrintClient)
END_MESSAGE_MAP()

CMacProgressCtrl::CMacProgressCtrl()
    : m_crColor(0), m_crColorLight(0), m_crColorLighter(0), m_crColorLightest(0), m_crColorDark(0), m_crColorDarker(0),
      m_crDkShadow(0), m_crShadow(0), m_crDkShadowMid(0)
{
    SetColor(::GetSysColor(COLOR_HIGHLIGHT));
}

CMacProgressCtrl::~CMacProgressCtrl()
{
    DeletePens();
}

COLORREF CMacProgressCtrl::LightenColor(COLORREF crColor, int nAmount)
{
    int r = GetRValue(crColor), g = GetGValue(crColor), b = GetBValue(crColor);
    // A channel that would pass 255 is left alone, not clamped: RGB(0, 120, 215) with 51 gives
    // (51, 171, 215), because 266 is too large.
    if (r + nAmount < 256)
        r += nAmount;
    if (g + nAmount < 256)
        g += nAmount;
    if (b + nAmount < 256)
        b += nAmount;
    return RGB(r, g, b);
}

COLORREF CMacProgressCtrl::DarkenColor(COLORREF crColor, int nAmount)
{
    int r = GetRValue(crColor), g = GetGValue(crColor), b = GetBValue(crColor);
    if (r >= nAmount)
        r -= nAmount;
    if (g >= nAmount)
        g -= nAmount;
    if (b >= nAmount)
        b -= nAmount;
    return RGB(r, g, b);
}

COLORREF CMacProgressCtrl::GetQuotaColor(int nPercent)
{
    // The highest limit is tested first, and both limits are exclusive: 90 is still yellow and 80
    // still blue.
    if (nPercent > 90)
        return RGB(255, 0, 0);
    if (nPercent > 80)
        return RGB(255, 255, 0);
    return RGB(0, 0, 255);
}

void CMacProgressCtrl::DeletePens()
{
    for (CPen* p : {&m_penColor, &m_penColorLight, &m_penColorLighter, &m_penColorDark, &m_penColorDarker, &m_penDkShadow,
                    &m_penShadow, &m_penDkShadowMid})
        p->DeleteObject();
}

void CMacProgressCtrl::SetColor(COLORREF crColor)
{
    m_crColor = crColor;
    // Each shade starts from the one before, so a channel stops rising once the next step would
    // overflow: 100 becomes 151, 202, 253, while 160 becomes 211 and stays there.
    m_crColorLight = LightenColor(m_crColor, 51);
    m_crColorLighter = LightenColor(m_crColorLight, 51);
    m_crColorLightest = LightenColor(m_crColorLighter, 51);
    m_crColorDark = DarkenColor(m_crColor, 51);
    m_crColorDarker = DarkenColor(m_crColorDark, 51);
    m_crDkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
    m_crShadow = ::GetSysColor(COLOR_BTNSHADOW);
    // Half the way from the shadow to the dark shadow, per channel.
    auto mid = [](int dk, int sh) { return sh + (dk - sh) / 2; };
    // The halved difference is truncated towards the shadow colour: dark 105 and shadow 160 give
    // 160 - 27 = 133.
    m_crDkShadowMid = RGB(mid(GetRValue(m_crDkShadow), GetRValue(m_crShadow)), mid(GetGValue(m_crDkShadow), GetGValue(m_crShadow)),
                          mid(GetBValue(m_crDkShadow), GetBValue(m_crShadow)));

    // A CPen holds one handle, so the old pens must be released before CreatePen can attach new
    // ones. On the first call there is nothing to delete.
    DeletePens();
    m_penColor.CreatePen(PS_SOLID, 1, m_crColor);
    m_penColorLight.CreatePen(PS_SOLID, 1, m_crColorLight);
    m_penColorLighter.CreatePen(PS_SOLID, 1, m_crColorLighter);
    m_penColorDark.CreatePen(PS_SOLID, 1, m_crColorDark);
    m_penColorDarker.CreatePen(PS_SOLID, 1, m_crColorDarker);
    m_penDkShadow.CreatePen(PS_SOLID, 1, m_crDkShadow);
    m_penShadow.CreatePen(PS_SOLID, 1, m_crShadow);
    m_penDkShadowMid.CreatePen(PS_SOLID, 1, m_crDkShadowMid);
    // The constructor's call comes before the window exists, so there is nothing to repaint then.
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CMacProgressCtrl::DrawBar(CDC* pDC, const CRect& rcClient)
{
    pDC->FillSolidRect(rcClient, ::GetSysColor(COLOR_BTNFACE));
    // Without a window these defaults give a fraction of 0, so only the background is drawn.
    int nLower = 0, nUpper = 100, nPos = 0;
    if (GetSafeHwnd())
    {
        GetRange(nLower, nUpper);
        nPos = GetPos();
    }
    if (nUpper == nLower)
        return;  // an empty range shows nothing filled
    // Calculated in double, since integer division would drop the fraction: range 0 to 200 at
    // position 50 gives 0.25, or 30 pixels of a 120 pixel width.
    const double dFraction = static_cast<double>(nPos - nLower) / static_cast<double>(nUpper - nLower);
    const bool bVertical = GetSafeHwnd() && (GetStyle() & PBS_VERTICAL);
    CRect rect = rcClient;
    if (bVertical)
    {
        // A vertical bar grows upwards from the bottom edge.
        rect.top = rect.bottom - static_cast<int>(dFraction * rcClient.Height());
        if (rect.Height() > 0)
            DrawVerticalBar(pDC, rect);
    }
    else
    {
        rect.right = rect.left + static_cast<int>(dFraction * rcClient.Width());
        if (rect.Width() > 0)
            DrawHorizontalBar(pDC, rect);
    }
}

void CMacProgressCtrl::DrawHorizontalBar(CDC* pDC, const CRect& rect)
{
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // The lightest shade has no pen; it is the fill that stays visible in the middle. With a
    // height of 16 and T = 0, the rows run dark, base, light, lighter, then lightest from 4 to 10,
    // then lighter, light, base, dark, darker.
    pDC->FillSolidRect(rect, m_crColorLightest);
    CPen* pOld = pDC->SelectObject(&m_penColorLight);
    HLine(pDC, L + 2, R - 3, T + 2);
    HLine(pDC, L + 2, R - 3, B - 4);
    Dot(pDC, L + 1, T + 1);
    Dot(pDC, L + 1, B - 3);

    pDC->SelectObject(&m_penColorLighter);
    pDC->MoveTo(L + 2, B - 5);
    pDC->LineTo(R - 3, B - 5);
    pDC->LineTo(R - 3, T + 3);
    pDC->LineTo(L + 2, T + 3);
    // The last LineTo stops short of this corner pixel, so it is set separately.
    Dot(pDC, L + 2, T + 3);
    Dot(pDC, L + 1, T + 2);
    Dot(pDC, L + 1, B - 4);

    pDC->SelectObject(&m_penColor);
    VLine(pDC, L, B - 1, T + 1);
    HLine(pDC, L, L + 1, T);
    HLine(pDC, L + 2, R - 2, T + 1);
    HLine(pDC, L + 2, R - 3, B - 3);
    Dot(pDC, L + 1, B - 2);

    pDC->SelectObject(&m_penColorDark);
    HLine(pDC, L + 2, R - 1, T);
    HLine(pDC, L + 2, R - 3, B - 2);
    VLine(pDC, R - 2, B - 2, T + 2);
    Dot(pDC, L + 1, B - 1);

    pDC->SelectObject(&m_penColorDarker);
    HLine(pDC, L + 2, R - 2, B - 1);
    VLine(pDC, R - 1, B - 1, T + 1);

    // R is the first column after the fill, so these two shadow lines fall on the background
    // beside the bar. On a full bar they lie outside the client area.
    pDC->SelectObject(&m_penDkShadowMid);
    VLine(pDC, R, T, B - 1);
    pDC->SelectObject(&m_penShadow);
    VLine(pDC, R + 1, T, B - 1);
    pDC->SelectObject(pOld);
}

void CMacProgressCtrl::DrawVerticalBar(CDC* pDC, const CRect& rect)
{
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // One to three rows leave no room for the shaded ends, so the bar becomes a plain outlined
    // rectangle.
    if (rect.Height() < 4)
    {
        CBrush brush(m_crColor);
        CPen* pOldPen = pDC->SelectObject(&m_penColorDark);
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        pDC->Rectangle(rect);
        // The local brush must leave the device context before it is destroyed at the end of this
        // block.
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
        return;
    }
    pDC->FillSolidRect(rect, m_crColorLightest);
    CPen* pOld = pDC->SelectObject(&m_penColor);
    HLine(pDC, L, R - 1, T);
    Dot(pDC, L, T + 1);
    VLine(pDC, L + 1, B - 2, T + 2);
    VLine(pDC, R - 3, B - 3, T + 2);
    Dot(pDC, R - 2, T + 1);

    pDC->SelectObject(&m_penColorLight);
    VLine(pDC, L + 2, B - 3, T + 2);
    VLine(pDC, R - 4, B - 3, T + 2);
    Dot(pDC, L + 1, T + 1);
    Dot(pDC, R - 3, T + 1);

    pDC->SelectObject(&m_penColorLighter);
    VLine(pDC, L + 3, B - 3, T + 2);
    VLine(pDC, R - 5, B - 3, T + 2);
    Dot(pDC, L + 2, T + 1);
    Dot(pDC, R - 4, T + 1);

    pDC->SelectObject(&m_penColorDark);
    VLine(pDC, L, B - 1, T + 2);
    HLine(pDC, L + 2, R - 3, B - 2);
    VLine(pDC, R - 2, B - 2, T + 2);
    Dot(pDC, R - 1, T + 1);

    pDC->SelectObject(&m_penColorDarker);
    HLine(pDC, L + 1, R - 2, B - 1);
    VLine(pDC, R - 1, B - 1, T + 2);
    pDC->SelectObject(pOld);
}

void CMacProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(rcClient);
    CDC dcMem;
    CBitmap bmp;
    // If this fails nothing is drawn, but the CPaintDC has already validated the area, so WM_PAINT
    // does not keep coming back.
    if (!dcMem.CreateCompatibleDC(&dc) || !bmp.CreateCompatibleBitmap(&dc, rcClient.Width(), rcClient.Height()))
        return;
    CBitmap* pOld = dcMem.SelectObject(&bmp);
    DrawBar(&dcMem, rcClient);
    dc.BitBlt(0, 0, rcClient.Width(), rcClient.Height(), &dcMem, 0, 0, SRCCOPY);
    // bmp is destroyed before dcMem, so it has to be deselected first.
    dcMem.SelectObject(pOld);
}

BOOL CMacProgressCtrl::OnEraseBkgnd(CDC* pDC)
{
    (void)pDC;
    return TRUE;  // painting covers every pixel
}

LRESULT CMacProgressCtrl::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    CRect rcClient;
    GetClientRect(rcClient);
    DrawBar(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), rcClient);
    return 0;
}
