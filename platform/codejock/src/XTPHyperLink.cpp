/*
 * Turns a static control into a link that changes colour under the mouse and opens an address when
 * clicked. The static asks for its colours before it paints, and the reflected request lands in
 * CtlColor, which brings the font up to date and picks the colour from the hot and visited flags.
 * Mouse moves and successful clicks change those flags and invalidate, so the next paint shows
 * them. The routine that opens addresses is shared by all links.
 */
#include "XTPHyperLink.h"
#include <shellapi.h>

namespace {

BOOL ShellOpen(LPCTSTR lpszAddress)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // With this flag a failed launch shows no message box; the FALSE result leaves the link
    // unvisited.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = lpszAddress;
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info);
}

CXTPHyperLink::OpenRoutine g_open = ShellOpen;

} // namespace

BEGIN_MESSAGE_MAP(CXTPHyperLink, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &CXTPHyperLink::OnMouseLeave)
    ON_CONTROL_REFLECT_EX(STN_CLICKED, &CXTPHyperLink::OnClicked)
END_MESSAGE_MAP()

CXTPHyperLink::CXTPHyperLink()
    : m_clrLink(RGB(0, 0, 238)), m_clrVisited(RGB(85, 26, 139)), m_clrHover(RGB(255, 0, 0)), m_bUnderline(TRUE),
      m_bShellExecute(TRUE), m_bHot(FALSE), m_bVisited(FALSE), m_bTracking(FALSE), m_hBaseFont(NULL)
{
}

CXTPHyperLink::~CXTPHyperLink() {}

// The routine applies to all links at once. NULL brings ShellOpen back, so OnClicked can call
// g_open without a test, and the returned routine lets a caller restore the earlier one.
CXTPHyperLink::OpenRoutine CXTPHyperLink::SetOpenRoutine(OpenRoutine pfn)
{
    OpenRoutine previous = g_open;
    g_open = pfn != NULL ? pfn : ShellOpen;
    return previous;
}

void CXTPHyperLink::SetColors(COLORREF clrLink, COLORREF clrVisited, COLORREF clrHover)
{
    // CLR_DEFAULT leaves a colour as it is.
    if (clrLink != CLR_DEFAULT)
        m_clrLink = clrLink;
    if (clrVisited != CLR_DEFAULT)
        m_clrVisited = clrVisited;
    if (clrHover != CLR_DEFAULT)
        m_clrHover = clrHover;
    if (GetSafeHwnd() != NULL)
        Invalidate();
}

COLORREF CXTPHyperLink::GetCurrentColor() const
{
    if (m_bHot)
        return m_clrHover;
    return m_bVisited ? m_clrVisited : m_clrLink;
}

void CXTPHyperLink::SetUnderline(BOOL bUnderline)
{
    m_bUnderline = bUnderline;
    if (GetSafeHwnd() != NULL)
        ApplyFont();
}

// Underlined, the control draws with an underlined copy of the font the host gave it (the static
// selects its own font after asking for colours); a font the host sets later is copied again.
void CXTPHyperLink::ApplyFont()
{
    HFONT hCurrent = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    const HFONT hUnderlined = static_cast<HFONT>(m_underlined.GetSafeHandle());
    if (!m_bUnderline) {
        // The base font returns only if the control still uses the underlined copy; a font the
        // host has set since then stays.
        if (hCurrent != NULL && hCurrent == hUnderlined && m_hBaseFont != NULL) {
            SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hBaseFont), FALSE);
            Invalidate();
        }
        return;
    }
    if (hCurrent == NULL || hCurrent == hUnderlined)
        return;
    LOGFONTW lf = {};
    if (::GetObjectW(hCurrent, sizeof(lf), &lf) == 0)
        return;
    m_hBaseFont = hCurrent;
    lf.lfUnderline = TRUE;
    CFont underlined;
    if (!underlined.CreateFontIndirect(&lf))
        return;
    // The control gets the new font before the old copy is deleted, so it is not left with a dead
    // handle.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(underlined.GetSafeHandle()), FALSE);
    m_underlined.DeleteObject();
    m_underlined.Attach(underlined.Detach());
    Invalidate();
}

HBRUSH CXTPHyperLink::CtlColor(CDC* pDC, UINT nCtlColor)
{
    (void)nCtlColor;
    // Once the copy is in use ApplyFont returns early, so its Invalidate does not make painting
    // repeat without end.
    ApplyFont();
    pDC->SetTextColor(GetCurrentColor());
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetSysColorBrush(COLOR_BTNFACE));
}

BOOL CXTPHyperLink::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    (void)pWnd;
    (void)nHitTest;
    (void)message;
    ::SetCursor(::LoadCursorW(NULL, IDC_HAND));
    return TRUE;
}

void CXTPHyperLink::SetHot(BOOL bHot)
{
    if (m_bHot == bHot)
        return;
    m_bHot = bHot;
    Invalidate();
}

void CXTPHyperLink::OnMouseMove(UINT nFlags, CPoint point)
{
    (void)nFlags;
    (void)point;
    // Windows drops the leave request once WM_MOUSELEAVE is sent, so OnMouseLeave clears the flag
    // and the next move asks again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    SetHot(TRUE);
}

LRESULT CXTPHyperLink::OnMouseLeave(WPARAM, LPARAM)
{
    m_bTracking = FALSE;
    SetHot(FALSE);
    return 0;
}

// The parent hears of the click as well (the notification goes on after reflection).
BOOL CXTPHyperLink::OnClicked()
{
    if (m_bShellExecute) {
        // With no address set, the control's text serves as the address.
        CString address = m_strURL;
        if (address.IsEmpty())
            GetWindowText(address);
        if (!address.IsEmpty() && g_open(address)) {
            m_bVisited = TRUE;
            Invalidate();
        }
    }
    return FALSE;
}
