#pragma once
// A static text with its own font, colours and the parent's background: its place is filled with
// the brush the parent gives statics, the text is drawn over it with the static's alignment and
// ellipsis styles.
#include <afxwin.h>

class StyleText : public CStatic
{
    DECLARE_DYNAMIC(StyleText)
public:
    StyleText();

    // The control's font with this height, bold (700) or normal (400), face "Tahoma".
    void SetTextFont(int nHeight, BOOL bBold);
    void SetBkColor(COLORREF color);
    void SetTextColor(COLORREF color);
    // The text to paint; the parent repaints the control's place first. Answers the text.
    CString SetText(LPCTSTR lpszText);
    const CString& GetText() const { return m_strText; }
    COLORREF GetBkColor() const { return m_crBack; }
    COLORREF GetTextColor() const { return m_crText; }
    // The DrawText flags the control's styles give.
    static UINT DrawFlagsForStyle(DWORD dwStyle);

protected:
    void Redraw();
    // Draws the stored text in the static's styles into the control's client area.
    void Draw(CDC* pDC);
    // Fills the control's client area with the parent's static brush (none: left as it is).
    void EraseToParent(CDC* pDC);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    CString m_strText;
    int m_nFontHeight;
    BOOL m_bBold;
    CFont m_font;
    CBrush m_brBack;
    COLORREF m_crBack;
    COLORREF m_crText;
};
