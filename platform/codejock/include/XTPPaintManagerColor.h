#pragma once
// Colour values of the toolkit's paint managers. A value has a standard colour (what the paint
// manager's metrics set) and optionally a custom colour a program put over it; reading it gives
// the custom colour when there is one.
#include <afxwin.h>

class CXTPPaintManagerColor
{
public:
    CXTPPaintManagerColor() : m_clrStandardValue(CLR_DEFAULT), m_clrCustomValue(CLR_DEFAULT) {}
    explicit CXTPPaintManagerColor(COLORREF clr) : m_clrStandardValue(clr), m_clrCustomValue(CLR_DEFAULT) {}

    void SetStandardValue(COLORREF clr) { m_clrStandardValue = clr; }
    COLORREF GetStandardColor() const { return m_clrStandardValue; }
    // CLR_DEFAULT removes the custom colour.
    void SetCustomValue(COLORREF clr) { m_clrCustomValue = clr; }
    BOOL IsCustomValue() const { return m_clrCustomValue != CLR_DEFAULT; }
    BOOL IsDefaultValue() const { return !IsCustomValue() && m_clrStandardValue == CLR_DEFAULT; }
    COLORREF GetStandardValue() const { return m_clrStandardValue; }
    operator COLORREF() const { return IsCustomValue() ? m_clrCustomValue : m_clrStandardValue; }
    CXTPPaintManagerColor& operator=(COLORREF clr) { SetCustomValue(clr); return *this; }

private:
    COLORREF m_clrStandardValue;
    COLORREF m_clrCustomValue;
};

// A two-colour gradient (light to dark) with the share of the run the blend takes (0..1).
// A plain gradient has the same colour at both ends.
class CXTPPaintManagerColorGradient
{
public:
    CXTPPaintManagerColorGradient() : fGradientFactor(0.5f) {}

    void SetStandardValue(COLORREF clrLightValue, COLORREF clrDarkValue, float fFactor = 0.5f)
    {
        clrLight.SetStandardValue(clrLightValue);
        clrDark.SetStandardValue(clrDarkValue);
        fGradientFactor = fFactor;
    }
    // A plain gradient.
    void SetStandardValue(COLORREF clrValue) { SetStandardValue(clrValue, clrValue, 0.5f); }
    void SetCustomValue(COLORREF clrLightValue, COLORREF clrDarkValue)
    {
        clrLight.SetCustomValue(clrLightValue);
        clrDark.SetCustomValue(clrDarkValue);
    }
    BOOL IsPlain() const { return static_cast<COLORREF>(clrLight) == static_cast<COLORREF>(clrDark); }
    // The colour at the middle of the gradient.
    operator COLORREF() const { return clrLight; }

    CXTPPaintManagerColor clrLight;
    CXTPPaintManagerColor clrDark;
    float fGradientFactor;
};

// Fills the rectangle with the gradient (horizontal: left to right; else top to bottom).
void AFXAPI XTPFillGradient(CDC* pDC, LPCRECT lpRect, const CXTPPaintManagerColorGradient& grc, BOOL bHorizontal = FALSE);
