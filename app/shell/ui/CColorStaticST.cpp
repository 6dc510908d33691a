/*
 * Paints a static control in its own colours and lets text and background blink independently
 * between two colours each. The parent's colour request is reflected to CtlColor, which answers
 * with the colours and brush of the present phase. One timer serves both blinks: each tick flips
 * the phase of those that are on, repaints and may post a message to a window. The setters also
 * work before the window exists, since repainting and timer calls are skipped without one.
 */
#include "CColorStaticST.h"

BEGIN_MESSAGE_MAP(CColorStaticST, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CColorStaticST::CColorStaticST()
    : m_crTextColor(::GetSysColor(COLOR_BTNTEXT)), m_crBkColor(::GetSysColor(COLOR_BTNFACE)), m_bTextBlink(FALSE),
      m_nTextBlinkStep(0), m_bBkBlink(FALSE), m_nBkBlinkStep(0), m_nTimerId(0), m_nBlinkPeriod(0), m_hWndNotify(NULL),
      m_nNotifyMessage(WM_USER)
{
    m_brBkgnd.CreateSolidBrush(m_crBkColor);
    for (int i = 0; i < 2; i++)
    {
        // Both blink colours start equal to the plain ones, so a blink started before its colours
        // are set shows no change.
        m_crBlinkTextColors[i] = m_crTextColor;
        m_crBlinkBkColors[i] = m_crBkColor;
        m_brBlinkBkgnd[i].CreateSolidBrush(m_crBkColor);
    }
}

CColorStaticST::~CColorStaticST()
{
    m_brBkgnd.DeleteObject();
    m_brBlinkBkgnd[0].DeleteObject();
    m_brBlinkBkgnd[1].DeleteObject();
}

void CColorStaticST::Repaint()
{
    if (GetSafeHwnd())
        Invalidate();
}

void CColorStaticST::SetTextColor(COLORREF crTextColor)
{
    // The system colour is read at this moment and kept as a plain value; a later change of the
    // system colours is not followed.
    m_crTextColor = crTextColor == 0xFFFFFFFF ? ::GetSysColor(COLOR_BTNTEXT) : crTextColor;
    Repaint();
}

void CColorStaticST::SetBkColor(COLORREF crBkColor)
{
    m_crBkColor = crBkColor == 0xFFFFFFFF ? ::GetSysColor(COLOR_BTNFACE) : crBkColor;
    // The CBrush must let go of its old GDI brush before a new one can be attached to it.
    m_brBkgnd.DeleteObject();
    m_brBkgnd.CreateSolidBrush(m_crBkColor);
    Repaint();
}

void CColorStaticST::SetBlinkTextColors(COLORREF crBlinkTextColor1, COLORREF crBlinkTextColor2)
{
    m_crBlinkTextColors[0] = crBlinkTextColor1;
    m_crBlinkTextColors[1] = crBlinkTextColor2;
}

void CColorStaticST::SetBlinkBkColors(COLORREF crBlinkBkColor1, COLORREF crBlinkBkColor2)
{
    m_crBlinkBkColors[0] = crBlinkBkColor1;
    m_crBlinkBkColors[1] = crBlinkBkColor2;
    for (int i = 0; i < 2; i++)
    {
        m_brBlinkBkgnd[i].DeleteObject();
        m_brBlinkBkgnd[i].CreateSolidBrush(m_crBlinkBkColors[i]);
    }
    Repaint();
}

void CColorStaticST::StartBlink(BOOL& bFlag, int& nStep, BOOL bStart, UINT nSpeed)
{
    // The shared timer is stopped first, whichever blink is changed. Starting one therefore sets
    // the period for both: text blinking at 1000 ms goes on at 500 ms once the background starts
    // with ST_FLS_FAST.
    if (m_nTimerId)
    {
        if (GetSafeHwnd())
            KillTimer(m_nTimerId);
        m_nTimerId = 0;
    }
    // The references name one blink's own flag and phase, so the other blink keeps its phase; this
    // one restarts at colour 0.
    bFlag = bStart;
    nStep = 0;
    if (!bStart)
    {
        // The other blink, if any, keeps running at the period it had.
        if ((m_bTextBlink || m_bBkBlink) && m_nBlinkPeriod && GetSafeHwnd())
            m_nTimerId = SetTimer(BLINK_TIMER_ID, m_nBlinkPeriod);
        Repaint();
        return;
    }
    switch (nSpeed)
    {
    case ST_FLS_SLOW: m_nBlinkPeriod = 2000; break;
    case ST_FLS_MEDIUM: m_nBlinkPeriod = 1000; break;
    case ST_FLS_FAST: m_nBlinkPeriod = 500; break;
    // Values 0 to 2 are taken as the named speeds, so they cannot be asked for as periods; 750
    // means 750 ms.
    default: m_nBlinkPeriod = nSpeed; break;
    }
    if (GetSafeHwnd())
        m_nTimerId = SetTimer(BLINK_TIMER_ID, m_nBlinkPeriod);
    Repaint();
}

void CColorStaticST::StartTextBlink(BOOL bStart, UINT nSpeed)
{
    StartBlink(m_bTextBlink, m_nTextBlinkStep, bStart, nSpeed);
}

void CColorStaticST::StartBkBlink(BOOL bStart, UINT nSpeed)
{
    StartBlink(m_bBkBlink, m_nBkBlinkStep, bStart, nSpeed);
}

void CColorStaticST::EnableNotify(CWnd* pParent, UINT nMessage)
{
    // Only the handle is kept. A NULL parent gives a NULL handle, which turns the notification
    // off.
    m_hWndNotify = pParent->GetSafeHwnd();
    m_nNotifyMessage = nMessage;
}

COLORREF CColorStaticST::GetCurrentTextColor() const
{
    return m_bTextBlink ? m_crBlinkTextColors[m_nTextBlinkStep] : m_crTextColor;
}

COLORREF CColorStaticST::GetCurrentBkColor() const
{
    return m_bBkBlink ? m_crBlinkBkColors[m_nBkBlinkStep] : m_crBkColor;
}

HBRUSH CColorStaticST::CtlColor(CDC* pDC, UINT nCtlColor)
{
    (void)nCtlColor;
    pDC->SetTextColor(GetCurrentTextColor());
    pDC->SetBkColor(GetCurrentBkColor());
    // The control keeps ownership of the brush; the receiver must not delete it. Its colour equals
    // the text background set above, so the area behind the letters matches the rest.
    return static_cast<HBRUSH>(m_bBkBlink ? m_brBlinkBkgnd[m_nBkBlinkStep].GetSafeHandle() : m_brBkgnd.GetSafeHandle());
}

void CColorStaticST::OnTimer(UINT_PTR nIDEvent)
{
    // The second test drops a tick that was already queued when the timer was stopped, so no phase
    // flips after that.
    if (nIDEvent != BLINK_TIMER_ID || !m_nTimerId)
    {
        CStatic::OnTimer(nIDEvent);
        return;
    }
    if (m_bTextBlink)
        m_nTextBlinkStep = !m_nTextBlinkStep;
    if (m_bBkBlink)
        m_nBkBlinkStep = !m_nBkBlinkStep;
    Repaint();
    // A single blink posts on every second tick: at 1000 ms, one message each 2000 ms. Two blinks
    // both in phase 1 still post one message, but out of step they post on every tick.
    if (m_hWndNotify && ((m_bTextBlink && m_nTextBlinkStep == 1) || (m_bBkBlink && m_nBkBlinkStep == 1)))
        ::PostMessageW(m_hWndNotify, m_nNotifyMessage, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CColorStaticST::OnDestroy()
{
    if (m_nTimerId)
        KillTimer(m_nTimerId);
    // Zeroed so that GetBlinkPeriod answers 0 once the window is gone.
    m_nTimerId = 0;
    CStatic::OnDestroy();
}
