#pragma once
// A progress bar drawn as a shaded tube in one colour (the storage-quota indicator of the main
// window's status bar). Range and position are the standard progress control's; SetColor picks
// the tube's colour, from which the light and dark shades are derived.
#include <afxwin.h>
#include <afxcmn.h>

class CMacProgressCtrl : public CProgressCtrl
{
public:
    CMacProgressCtrl();
    ~CMacProgressCtrl() override;

    // Stores the base colour, derives the shades, recreates the pens and repaints.
    void SetColor(COLORREF crColor);
    COLORREF GetColor() const { return m_crColor; }
    COLORREF GetColorLight1() const { return m_crColorLight; }
    COLORREF GetColorLight2() const { return m_crColorLighter; }
    COLORREF GetColorLight3() const { return m_crColorLightest; }
    COLORREF GetColorDark1() const { return m_crColorDark; }
    COLORREF GetColorDark2() const { return m_crColorDarker; }
    COLORREF GetShadowMid() const { return m_crDkShadowMid; }

    // Adds nAmount to each channel where the result stays below 256 (others keep their value).
    static COLORREF LightenColor(COLORREF crColor, int nAmount);
    // Subtracts nAmount from each channel that is at least nAmount (others keep their value).
    static COLORREF DarkenColor(COLORREF crColor, int nAmount);
    // The quota indicator's colour for a percentage used: red above 90, yellow above 80, else blue.
    static COLORREF GetQuotaColor(int nPercent);

    // Draws the whole control (background and tube) for the client rectangle into pDC.
    void DrawBar(CDC* pDC, const CRect& rcClient);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DeletePens();
    void DrawHorizontalBar(CDC* pDC, const CRect& rect);
    void DrawVerticalBar(CDC* pDC, const CRect& rect);

    COLORREF m_crColor;
    COLORREF m_crColorLight, m_crColorLighter, m_crColorLightest;
    COLORREF m_crColorDark, m_crColorDarker;
    COLORREF m_crDkShadow, m_crShadow, m_crDkShadowMid;
    CPen m_penColor, m_penColorLight, m_penColorLighter, m_penColorDark, m_penColorDarker;
    CPen m_penDkShadow, m_penShadow, m_penDkShadowMid;
};
