#pragma once
// A static text control with its own text and background colours, either of which can blink
// between two colours. The control answers its parent's colour request itself (reflection).
#include <afxwin.h>

class CColorStaticST : public CStatic
{
public:
    enum { ST_FLS_SLOW = 0, ST_FLS_MEDIUM = 1, ST_FLS_FAST = 2 };
    enum { BLINK_TIMER_ID = 1 };

    CColorStaticST();
    ~CColorStaticST() override;

    // 0xFFFFFFFF selects the system text colour (COLOR_BTNTEXT).
    void SetTextColor(COLORREF crTextColor = 0xFFFFFFFF);
    COLORREF GetTextColor() const { return m_crTextColor; }
    // 0xFFFFFFFF selects the system face colour (COLOR_BTNFACE).
    void SetBkColor(COLORREF crBkColor = 0xFFFFFFFF);
    COLORREF GetBkColor() const { return m_crBkColor; }
    void SetBlinkTextColors(COLORREF crBlinkTextColor1, COLORREF crBlinkTextColor2);
    void SetBlinkBkColors(COLORREF crBlinkBkColor1, COLORREF crBlinkBkColor2);
    // nSpeed: ST_FLS_SLOW (2000 ms), ST_FLS_MEDIUM (1000 ms), ST_FLS_FAST (500 ms), or a period
    // in milliseconds.
    void StartTextBlink(BOOL bStart = TRUE, UINT nSpeed = ST_FLS_MEDIUM);
    void StartBkBlink(BOOL bStart = TRUE, UINT nSpeed = ST_FLS_MEDIUM);
    // Each tick with a blink phase of 1 posts nMessage (wParam: the control id) to pParent.
    void EnableNotify(CWnd* pParent = NULL, UINT nMessage = WM_USER);

    // The running blink timer's period in milliseconds (0 when none runs).
    UINT GetBlinkPeriod() const { return m_nTimerId ? m_nBlinkPeriod : 0; }
    BOOL IsTextBlinking() const { return m_bTextBlink; }
    BOOL IsBkBlinking() const { return m_bBkBlink; }
    int GetTextBlinkPhase() const { return m_nTextBlinkStep; }
    int GetBkBlinkPhase() const { return m_nBkBlinkStep; }

    // The colours the control paints with now (what the colour request answers).
    COLORREF GetCurrentTextColor() const;
    COLORREF GetCurrentBkColor() const;

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void StartBlink(BOOL& bFlag, int& nStep, BOOL bStart, UINT nSpeed);
    void Repaint();

    COLORREF m_crTextColor, m_crBkColor;
    CBrush m_brBkgnd;
    COLORREF m_crBlinkTextColors[2];
    COLORREF m_crBlinkBkColors[2];
    CBrush m_brBlinkBkgnd[2];
    BOOL m_bTextBlink;
    int m_nTextBlinkStep;
    BOOL m_bBkBlink;
    int m_nBkBlinkStep;
    UINT_PTR m_nTimerId;
    UINT m_nBlinkPeriod;
    HWND m_hWndNotify;
    UINT m_nNotifyMessage;
};
