/*
 * Keeps one shared table of colour overrides on top of the Windows system colours, with helpers to
 * mix two colours and to fill a gradient. An entry of CLR_DEFAULT means no override, so GetColor
 * asks Windows at each call and follows a change of system colours. GetXtremeColor reads through
 * the one manager that XTPColorManager creates on its first call.
 */
#include "XTPColorManager.h"
#include "XTPPaintManagerColor.h"

CXTPColorManager::CXTPColorManager()
{
    ResetColors();
}

COLORREF CXTPColorManager::GetColor(int nIndex) const
{
    if (nIndex >= 0 && nIndex < nColorCount && m_arrOverride[nIndex] != CLR_DEFAULT)
        return m_arrOverride[nIndex];
    return ::GetSysColor(nIndex);
}

void CXTPColorManager::SetColor(int nIndex, COLORREF clr)
{
    if (nIndex >= 0 && nIndex < nColorCount)
        m_arrOverride[nIndex] = clr;
}

void CXTPColorManager::ResetColors()
{
    for (int i = 0; i < nColorCount; i++)
        m_arrOverride[i] = CLR_DEFAULT;
}

// nWeight is the share of clrFirst in 255ths, clamped to 0..255. Adding 127 before the division
// rounds to the nearest value: channels 255 and 0 at weight 128 give (32640 + 127) / 255 = 128.
COLORREF CXTPColorManager::BlendColor(COLORREF clrFirst, COLORREF clrSecond, int nWeight)
{
    if (nWeight < 0)
        nWeight = 0;
    if (nWeight > 255)
        nWeight = 255;
    auto mix = [nWeight](int a, int b) { return static_cast<BYTE>((a * nWeight + b * (255 - nWeight) + 127) / 255); };
    return RGB(mix(GetRValue(clrFirst), GetRValue(clrSecond)), mix(GetGValue(clrFirst), GetGValue(clrSecond)),
               mix(GetBValue(clrFirst), GetBValue(clrSecond)));
}

CXTPColorManager* AFXAPI XTPColorManager()
{
    static CXTPColorManager manager;
    return &manager;
}

COLORREF AFXAPI GetXtremeColor(UINT nIndex)
{
    return XTPColorManager()->GetColor(static_cast<int>(nIndex));
}

void AFXAPI XTPFillGradient(CDC* pDC, LPCRECT lpRect, const CXTPPaintManagerColorGradient& grc, BOOL bHorizontal)
{
    COLORREF clrFrom = grc.clrLight, clrTo = grc.clrDark;
    if (clrFrom == clrTo)
    {
        pDC->FillSolidRect(lpRect, clrFrom);
        return;
    }
    // GradientFill takes 16-bit channels, so each 8-bit value moves to the high byte: 0xFF becomes
    // 0xFF00.
    TRIVERTEX vert[2] = {};
    vert[0].x = lpRect->left;
    vert[0].y = lpRect->top;
    vert[0].Red = static_cast<COLOR16>(GetRValue(clrFrom) << 8);
    vert[0].Green = static_cast<COLOR16>(GetGValue(clrFrom) << 8);
    vert[0].Blue = static_cast<COLOR16>(GetBValue(clrFrom) << 8);
    vert[1].x = lpRect->right;
    vert[1].y = lpRect->bottom;
    vert[1].Red = static_cast<COLOR16>(GetRValue(clrTo) << 8);
    vert[1].Green = static_cast<COLOR16>(GetGValue(clrTo) << 8);
    vert[1].Blue = static_cast<COLOR16>(GetBValue(clrTo) << 8);
    GRADIENT_RECT gr = {0, 1};
    pDC->GradientFill(vert, 2, &gr, 1, bHorizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}
