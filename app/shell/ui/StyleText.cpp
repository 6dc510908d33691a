#include "StyleText.h"

IMPLEMENT_DYNAMIC(StyleText, CStatic)

BEGIN_MESSAGE_MAP(StyleText, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &StyleText::OnPrintClient)
END_MESSAGE_MAP()

StyleText::StyleText() : m_nFontHeight(20), m_bBold(FALSE), m_crBack(::GetSysColor(COLOR_BTNFACE)), m_crText(RGB(0, 0, 0))
{
    m_brBack.CreateSolidBrush(m_crBack);
}

void StyleText::SetTextFont(int nHeight, BOOL bBold)
{
    m_nFontHeight = nHeight;
    m_bBold = bBold;
    LOGFONT lf;
    memset(&lf, 0, sizeof(lf));
    HFONT hCurrent = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (hCurrent == NULL)
        hCurrent = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::GetObjectW(hCurrent, sizeof(lf), &lf);
    lf.lfHeight = nHeight;
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    wcscpy_s(lf.lfFaceName, L"Tahoma");
    // The control may still be using the old font: let go of it only once the new one is set.
    CFont fontNew;
    if (!fontNew.CreateFontIndirect(&lf))
        return;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(fontNew.GetSafeHandle()), TRUE);
    m_font.DeleteObject();
    m_font.Attach(fontNew.Detach());
}

void StyleText::Redraw()
{
    if (m_hWnd != NULL)
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void StyleText::SetBkColor(COLORREF color)
{
    m_crBack = color;
    m_brBack.DeleteObject();
    m_brBack.CreateSolidBrush(color);
    Redraw();
}

void StyleText::SetTextColor(COLORREF color)
{
    m_crText = color;
    Redraw();
}

CString StyleText::SetText(LPCTSTR lpszText)
{
    m_strText = lpszText != NULL ? lpszText : L"";
    if (m_hWnd != NULL)
    {
        CWnd* pParent = GetParent();
        CRect rect;
        GetWindowRect(&rect);
        if (pParent != NULL)
        {
            pParent->ScreenToClient(&rect);
            pParent->InvalidateRect(&rect, TRUE);
        }
        Invalidate(TRUE);
    }
    return m_strText;
}

HBRUSH StyleText::CtlColor(CDC* pDC, UINT nCtlColor)
{
    (void)nCtlColor;
    pDC->SetBkColor(m_crBack);
    pDC->SetTextColor(m_crText);
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

UINT StyleText::DrawFlagsForStyle(DWORD dwStyle)
{
    UINT nFlags = 0;
    const DWORD dwType = dwStyle & SS_TYPEMASK;
    if (dwType == SS_CENTER)
        nFlags |= DT_CENTER;
    else if (dwType == SS_RIGHT)
        nFlags |= DT_RIGHT;
    if (dwStyle & SS_CENTERIMAGE)
        nFlags |= DT_VCENTER | DT_SINGLELINE;
    if (dwStyle & SS_NOPREFIX)
        nFlags |= DT_NOPREFIX;
    if (dwStyle & SS_ELLIPSISMASK)
    {
        nFlags |= DT_WORD_ELLIPSIS;
        if (dwStyle & SS_ENDELLIPSIS)
            nFlags |= DT_END_ELLIPSIS;
        if (dwStyle & SS_PATHELLIPSIS)
            nFlags |= DT_PATH_ELLIPSIS;
    }
    if (!(dwStyle & 0xC20C))
        nFlags |= DT_WORDBREAK;
    return nFlags;
}

void StyleText::Draw(CDC* pDC)
{
    CRect rect;
    GetClientRect(&rect);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOld = hFont != NULL ? pDC->SelectObject(static_cast<HGDIOBJ>(hFont)) : NULL;
    pDC->DrawText(m_strText, &rect, DrawFlagsForStyle(GetStyle()));
    if (hOld != NULL)
        pDC->SelectObject(hOld);
}

// The control's place first gets the background its parent gives statics (WM_CTLCOLORSTATIC), as
// a plain static's does: a parent that clips its children never paints under the control, and
// the text drawn there before (another page's title, the old status) would stay under the new one.
// A parent that answers no brush leaves the place as it is.
void StyleText::EraseToParent(CDC* pDC)
{
    CWnd* pParent = GetParent();
    if (pParent == NULL)
        return;
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(
        pParent->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(pDC->GetSafeHdc()), reinterpret_cast<LPARAM>(m_hWnd)));
    if (hBrush == NULL)
        return;
    CRect rect;
    GetClientRect(&rect);
    ::FillRect(pDC->GetSafeHdc(), &rect, hBrush);
}

void StyleText::OnPaint()
{
    CPaintDC dc(this);
    EraseToParent(&dc);
    Draw(&dc);
}

// Pictures of the window (WM_PRINT) show the same as the screen.
LRESULT StyleText::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    CDC* pDC = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
    if (lParam & PRF_ERASEBKGND)
        EraseToParent(pDC);
    Draw(pDC);
    return 0;
}
