#pragma once
// The toolkit's status bar: a bar at the bottom of the frame made of panes. A pane has an id,
// a width (0: the pane takes what the others leave), a text (plain, or the toolkit's markup when
// markup is enabled: <TextBlock>, <Bold>, <Run Foreground='#rrggbb'>), may host a child control,
// and is shown while its customization-visible state is set. Panes right of the ribbon divider
// index are drawn on the ribbon theme's second background.
#include <afxwin.h>
#include <memory>
#include <vector>

class CXTPCommandBars;

class CXTPStatusBarPane
{
public:
    CXTPStatusBarPane(UINT nID, int nWidth);
    UINT GetID() const { return m_nID; }
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth) { m_nWidth = nWidth; }
    CString GetText() const { return m_strText; }
    void SetText(LPCTSTR lpszText) { m_strText = lpszText; }
    void SetCaption(LPCTSTR lpszCaption) { m_strText = lpszCaption; }
    // Shown while set (the status bar's customisation menu lists the pane either way).
    void SetCustomizationVisible(BOOL bVisible) { m_bVisible = bVisible; }
    BOOL GetCustomizationVisible() const { return m_bVisible; }
    BOOL IsVisible() const { return m_bVisible; }
    void SetVisible(BOOL bVisible) { m_bVisible = bVisible; }
    // The child control the pane hosts (the status bar moves it into the pane's rectangle). The
    // control's size when it is handed over is the one it keeps within the pane, however small
    // the pane was at some time in between.
    HWND GetChild() const { return m_hWndChild; }
    void SetChild(HWND hWnd);
    CRect GetRect() const { return m_rcPane; }

private:
    friend class CXTPStatusBar;
    UINT m_nID;
    int m_nWidth;
    CString m_strText;
    BOOL m_bVisible;
    HWND m_hWndChild;
    CSize m_sizeChild;
    CRect m_rcPane;
};

// One run of styled text from the markup: its text, colour and weight.
struct XTP_MARKUP_RUN
{
    CString strText;
    COLORREF clrText;   // CLR_DEFAULT: the bar's text colour
    BOOL bBold;
};

class CXTPStatusBar : public CWnd
{
    DECLARE_DYNAMIC(CXTPStatusBar)
public:
    CXTPStatusBar();
    ~CXTPStatusBar() override;

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
    // Replaces the panes by one per id (ID_SEPARATOR: the message pane that takes the rest).
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    // Adds a pane (nIndex -1: at the end); NULL when the id is taken.
    CXTPStatusBarPane* AddIndicator(UINT nID, int nIndex = -1);
    // Hosts the control in the pane nID (added when missing); the control becomes a child of
    // the bar. bAutoDelete is accepted for the toolkit's signature: the bar never deletes it.
    BOOL AddControl(CWnd* pWnd, UINT nID, BOOL bAutoDelete = FALSE);
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    CXTPStatusBarPane* GetPane(int nIndex) const;
    CXTPStatusBarPane* FindPane(UINT nID) const;
    int CommandToIndex(UINT nID) const;
    void SetPaneWidth(int nIndex, int nWidth);
    // The pane's width; a pane of width 0 with a text (the default of a pane without a string of
    // its id) is as wide as its text.
    int GetPaneWidth(int nIndex) const;
    BOOL SetPaneText(int nIndex, LPCTSTR lpszText);
    CString GetPaneText(int nIndex) const;
    // Where the pane lies (client coordinates; empty while it is hidden).
    void GetItemRect(int nIndex, LPRECT lpRect) const;

    void SetCommandBars(CXTPCommandBars* pCommandBars) { m_pCommandBars = pCommandBars; }
    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars; }
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    void SetDrawDisabledText(BOOL bDraw) { m_bDrawDisabledText = bDraw; }
    BOOL GetDrawDisabledText() const { return m_bDrawDisabledText; }
    void SetRibbonDividerIndex(int nIndex) { m_nRibbonDividerIndex = nIndex; }
    int GetRibbonDividerIndex() const { return m_nRibbonDividerIndex; }
    void EnableMarkup(BOOL bEnable = TRUE) { m_bMarkup = bEnable; }
    BOOL IsMarkupEnabled() const { return m_bMarkup; }
    // Panes laid out again for the current size and the bar redrawn (after widths or visibility
    // changed).
    void RecalcPanes();
    // Draws the bar into the DC (client coordinates).
    void DrawBar(CDC* pDC);

    // The runs of a markup text; a text that is not markup is one run in the default colour.
    static std::vector<XTP_MARKUP_RUN> ParseMarkup(const CString& strMarkup);
    // Width of a pane's text as drawn (markup measured run by run), in pixels.
    int MeasurePaneText(CXTPStatusBarPane* pPane);

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetTextLength(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DrawPaneText(CDC* pDC, CXTPStatusBarPane* pPane, const CRect& rc);
    std::vector<std::unique_ptr<CXTPStatusBarPane>> m_panes;
    CXTPCommandBars* m_pCommandBars;
    HFONT m_hFont;
    CFont m_fontDefault;
    BOOL m_bDrawDisabledText;
    BOOL m_bMarkup;
    int m_nRibbonDividerIndex;
    int m_nHeight;
};
