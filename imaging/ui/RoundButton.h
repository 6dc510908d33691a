#pragma once
// The main window's round buttons. CRoundButtonTheme renders, once, a cell of 23 x 23 pixels
// per button state (disabled, normal, checked, pressed, mouse over): a soft ring, a slightly
// domed face lit from above, and corners that blend into the window's background. A
// CRoundButton2 stretches the cells to its own size in nine pieces (corners kept, edges and
// centre stretched), draws its caption over each row and shows the row of its state.
#include <afxwin.h>

class CRoundButtonTheme
{
public:
    enum { kStates = 5 };
    CRoundButtonTheme();
    // The background colour of every state (the window's colour behind the buttons).
    void SetBackColor(COLORREF color);
    // The five cells, one below the other, rendered on first use.
    CBitmap* GetStateBitmap(CDC* pDC);
    int GetCornerSize() const { return m_nCorner; }
    int GetCellSize() const { return 2 * m_nCorner + 1; }

private:
    void Render(CDC* pDC);

    COLORREF m_back;
    bool m_bRendered;
    int m_nCorner;
    CBitmap m_cells;
    double m_edge, m_radius, m_flat, m_ringCurve, m_domeDepth, m_lightX, m_lightY, m_lightRadius, m_lightStrength;
    COLORREF m_stateBack[kStates], m_ring[kStates], m_face[kStates];
};

class CRoundButton2 : public CButton
{
public:
    CRoundButton2();
    ~CRoundButton2() override;
    // With a style: stores it and draws anew. Returns false.
    bool SetTheme(CRoundButtonTheme* pTheme);
    // The state row the button shows now (0 disabled, 1 normal, 2 checked, 3 pressed, 4 over).
    static int StateRow(UINT itemState, bool bChecked, bool bHover, bool bMouseOver);

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void RenderStates(CDC* pDC);
    void DrawCaptions(CDC* pDC);

    CRect m_rect;
    CBitmap m_states;
    CFont m_font;
    COLORREF m_textColor[CRoundButtonTheme::kStates];
    CString m_caption;
    bool m_bToggle, m_bRadio, m_bHover, m_bChecked, m_bMouseOver, m_bRedraw;
    CRoundButtonTheme* m_pTheme;
};
