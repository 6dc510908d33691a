// The status bar: panes, hosted controls, markup text and the ribbon divider.
#include "XTPStatusBar.h"
#include "XTPColorManager.h"
#include "XTPCommandBars.h"
#include "XTPSkinManager.h"
#include <afxres.h>

namespace {

const int kPaneGap = 2;
const int kTextMargin = 4;

COLORREF BarColor(LPCTSTR lpszName, COLORREF clrDefault)
{
    return XTPResourceImages()->GetImageColor(lpszName, clrDefault);
}

// A named colour of the markup ("Black", "#365f91").
BOOL MarkupColor(const CString& value, COLORREF& clr)
{
    // Names are matched without regard to case, and any other text goes to ParseColor, so
    // "#365f91" and "54,95,145" work too.
    static const struct { LPCTSTR name; COLORREF clr; } named[] = {
        {L"Black", RGB(0, 0, 0)}, {L"White", RGB(255, 255, 255)}, {L"Red", RGB(255, 0, 0)},
        {L"Green", RGB(0, 128, 0)}, {L"Blue", RGB(0, 0, 255)}, {L"Gray", RGB(128, 128, 128)},
        {L"Navy", RGB(0, 0, 128)}, {L"DarkBlue", RGB(0, 0, 139)},
    };
    for (const auto& n : named) {
        if (value.CompareNoCase(n.name) == 0) {
            clr = n.clr;
            return TRUE;
        }
    }
    return CXTPColorTable::ParseColor(value, clr);
}

// The value of attribute name='...' (or "...") in a tag's text.
BOOL TagAttribute(const CString& tag, LPCTSTR lpszName, CString& value)
{
    // The search runs on a lower-case copy, but the value is cut from the original tag and keeps
    // its case. Both have the same length, so positions fit either.
    CString lower = tag;
    lower.MakeLower();
    CString name = lpszName;
    name.MakeLower();
    int at = lower.Find(name + L"=");
    if (at < 0)
        return FALSE;
    // This moves from the name to the quote. In "Run Foreground='#365f91'" the name is found at 4,
    // and 10 letters plus "=" lead to the quote at 15.
    at += name.GetLength() + 1;
    if (at >= tag.GetLength())
        return FALSE;
    const wchar_t quote = tag[at];
    if (quote != L'\'' && quote != L'"')
        return FALSE;
    // The closing quote must be the same character as the opening one, so a value in double quotes
    // may contain an apostrophe.
    const int end = tag.Find(quote, at + 1);
    if (end < 0)
        return FALSE;
    value = tag.Mid(at + 1, end - at - 1);
    return TRUE;
}

} // namespace

CXTPStatusBarPane::CXTPStatusBarPane(UINT nID, int nWidth) : m_nID(nID), m_nWidth(nWidth), m_bVisible(TRUE), m_hWndChild(NULL), m_sizeChild(0, 0), m_rcPane(0, 0, 0, 0) {}

void CXTPStatusBarPane::SetChild(HWND hWnd)
{
    // The control's size is recorded when it is attached. RecalcPanes may shrink the control to
    // fit its pane, and this record lets it return to full size later. NULL detaches the child and
    // sets the size to zero.
    m_hWndChild = hWnd;
    CRect rc(0, 0, 0, 0);
    if (hWnd != NULL)
        ::GetWindowRect(hWnd, rc);
    m_sizeChild = rc.Size();
}

IMPLEMENT_DYNAMIC(CXTPStatusBar, CWnd)

BEGIN_MESSAGE_MAP(CXTPStatusBar, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_PRINTCLIENT, &CXTPStatusBar::OnPrintClient)
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_MESSAGE(WM_SIZEPARENT, &CXTPStatusBar::OnSizeParent)
    ON_MESSAGE(WM_SETTEXT, &CXTPStatusBar::OnSetText)
    ON_MESSAGE(WM_GETTEXT, &CXTPStatusBar::OnGetText)
    ON_MESSAGE(WM_GETTEXTLENGTH, &CXTPStatusBar::OnGetTextLength)
END_MESSAGE_MAP()

CXTPStatusBar::CXTPStatusBar() : m_pCommandBars(NULL), m_hFont(NULL), m_bDrawDisabledText(TRUE), m_bMarkup(FALSE), m_nRibbonDividerIndex(-1), m_nHeight(22)
{
    LOGFONTW lf = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // The bar owns this copy of the stock GUI font and uses it for as long as m_hFont is NULL.
    m_fontDefault.CreateFontIndirect(&lf);
}

CXTPStatusBar::~CXTPStatusBar() {}

BOOL CXTPStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // The class has no background brush because DrawBar fills the whole client area. The window is
    // created with no size; OnSizeParent places it when the parent lays out its bars.
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), NULL, NULL);
    // CBRS_* bits are the bar's own: the window gets the plain window styles.
    const DWORD dwWindowStyle = dwStyle & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    return CreateEx(0, lpszClass, L"", dwWindowStyle | WS_CHILD, CRect(0, 0, 0, 0), pParentWnd, nID);
}

BOOL CXTPStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    // Every pane is destroyed here, so pointers obtained earlier from GetPane or AddIndicator
    // become invalid. If an ID is refused, the panes added before it stay.
    m_panes.clear();
    for (int i = 0; i < nIDCount; i++)
        if (AddIndicator(lpIDArray[i]) == NULL)
            return FALSE;
    return TRUE;
}

CXTPStatusBarPane* CXTPStatusBar::AddIndicator(UINT nID, int nIndex)
{
    // Pane IDs are unique except for ID_SEPARATOR, which may be used for several panes.
    if (nID != ID_SEPARATOR && FindPane(nID) != NULL)
        return NULL;
    int nWidth = 0;
    CString text;
    // An ID without a string resource keeps width 0 and an empty text, and RecalcPanes then lets
    // the pane stretch.
    if (nID != ID_SEPARATOR && text.LoadString(nID)) {
        // A pane of a known text is as wide as the text.
        CClientDC dc(GetSafeHwnd() ? this : NULL);
        HGDIOBJ hOld = ::SelectObject(dc.GetSafeHdc(), m_hFont ? m_hFont : m_fontDefault.GetSafeHandle());
        SIZE size = {};
        ::GetTextExtentPoint32W(dc.GetSafeHdc(), text, text.GetLength(), &size);
        ::SelectObject(dc.GetSafeHdc(), hOld);
        nWidth = size.cx + 2 * kTextMargin;
    }
    std::unique_ptr<CXTPStatusBarPane> pane(new CXTPStatusBarPane(nID, nWidth));
    if (nID != ID_SEPARATOR)
        pane->m_strText = text;
    // The raw pointer is taken before ownership moves into m_panes. It stays valid when the vector
    // grows, because the vector holds pointers and not the panes themselves.
    CXTPStatusBarPane* p = pane.get();
    if (nIndex < 0 || nIndex >= GetPaneCount())
        m_panes.push_back(std::move(pane));
    else
        m_panes.insert(m_panes.begin() + nIndex, std::move(pane));
    RecalcPanes();
    return p;
}

BOOL CXTPStatusBar::AddControl(CWnd* pWnd, UINT nID, BOOL)
{
    if (pWnd == NULL || pWnd->GetSafeHwnd() == NULL)
        return FALSE;
    CXTPStatusBarPane* pPane = FindPane(nID);
    // A control can name a pane that doesn't exist yet; it is then added at the end.
    if (pPane == NULL)
        pPane = AddIndicator(nID);
    if (pPane == NULL)
        return FALSE;
    if (::GetParent(pWnd->GetSafeHwnd()) != m_hWnd)
        pWnd->SetParent(this);
    // SetChild must come before RecalcPanes, which uses the size recorded there to place the
    // control.
    pPane->SetChild(pWnd->GetSafeHwnd());
    RecalcPanes();
    return TRUE;
}

CXTPStatusBarPane* CXTPStatusBar::GetPane(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetPaneCount() ? m_panes[static_cast<size_t>(nIndex)].get() : NULL;
}

CXTPStatusBarPane* CXTPStatusBar::FindPane(UINT nID) const
{
    // The first match wins, which matters only for ID_SEPARATOR.
    for (const auto& pane : m_panes)
        if (pane->GetID() == nID)
            return pane.get();
    return NULL;
}

int CXTPStatusBar::CommandToIndex(UINT nID) const
{
    for (int i = 0; i < GetPaneCount(); i++)
        if (m_panes[static_cast<size_t>(i)]->GetID() == nID)
            return i;
    return -1;
}

void CXTPStatusBar::SetPaneWidth(int nIndex, int nWidth)
{
    if (CXTPStatusBarPane* pPane = GetPane(nIndex)) {
        pPane->SetWidth(nWidth);
        RecalcPanes();
    }
}

int CXTPStatusBar::GetPaneWidth(int nIndex) const
{
    CXTPStatusBarPane* pPane = GetPane(nIndex);
    if (pPane == NULL)
        return 0;
    // Width 0 on a pane with an ID and text means as wide as the text. RecalcPanes applies the
    // same rule, and the two have to agree for this result to match the layout.
    if (pPane->GetWidth() == 0 && pPane->GetID() != ID_SEPARATOR && !pPane->GetText().IsEmpty())
        return const_cast<CXTPStatusBar*>(this)->MeasurePaneText(pPane) + 2 * kTextMargin;
    return pPane->GetWidth();
}

BOOL CXTPStatusBar::SetPaneText(int nIndex, LPCTSTR lpszText)
{
    CXTPStatusBarPane* pPane = GetPane(nIndex);
    if (pPane == NULL)
        return FALSE;
    // A NULL text is stored as an empty one; OnSetText relies on this when it passes its lParam
    // straight on.
    pPane->SetText(lpszText ? lpszText : L"");
    if (GetSafeHwnd())
        InvalidateRect(pPane->GetRect(), FALSE);
    return TRUE;
}

CString CXTPStatusBar::GetPaneText(int nIndex) const
{
    CXTPStatusBarPane* pPane = GetPane(nIndex);
    return pPane ? pPane->GetText() : CString();
}

void CXTPStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    CXTPStatusBarPane* pPane = GetPane(nIndex);
    *lpRect = pPane && pPane->IsVisible() ? static_cast<RECT>(pPane->GetRect()) : CRect(0, 0, 0, 0);
}

void CXTPStatusBar::SetFont(CFont* pFont, BOOL bRedraw)
{
    // Only the handle is kept, so the caller's font must live as long as the bar uses it. NULL
    // goes back to m_fontDefault.
    m_hFont = pFont ? static_cast<HFONT>(pFont->GetSafeHandle()) : NULL;
    if (bRedraw && GetSafeHwnd())
        Invalidate(FALSE);
}

std::vector<XTP_MARKUP_RUN> CXTPStatusBar::ParseMarkup(const CString& strMarkup)
{
    std::vector<XTP_MARKUP_RUN> runs;
    CString trimmed = strMarkup;
    trimmed.TrimLeft();
    // Text that doesn't start with a tag is taken literally as one plain run, with its blanks and
    // any later "<" unchanged.
    if (trimmed.IsEmpty() || trimmed[0] != L'<') {
        runs.push_back({strMarkup, CLR_DEFAULT, FALSE});
        return runs;
    }
    // The tags nest: each open Bold or Run pushes its weight and colour; text between tags is a
    // run in the innermost style.
    std::vector<std::pair<COLORREF, BOOL>> styles = {{CLR_DEFAULT, FALSE}};
    std::vector<CString> tags;
    int i = 0;
    const int n = strMarkup.GetLength();
    // "<TextBlock>Page <Bold>3</Bold></TextBlock>" is read as follows: TextBlock pushes a copy of
    // the default style, "Page " becomes a plain run, Bold pushes a bold style, "3" becomes a bold
    // run, and the two closing tags pop both styles.
    while (i < n) {
        if (strMarkup[i] == L'<') {
            const int end = strMarkup.Find(L'>', i);
            // A "<" that is never closed ends the parsing; the runs collected so far are kept.
            if (end < 0)
                break;
            CString tag = strMarkup.Mid(i + 1, end - i - 1);
            i = end + 1;
            tag.Trim();
            if (tag.IsEmpty())
                continue;
            const bool bClose = tag[0] == L'/';
            const bool bSelfClose = tag[tag.GetLength() - 1] == L'/';
            CString name = bClose ? tag.Mid(1) : tag;
            // The name ends at the first blank, tab or slash, so "Run Foreground='Red'" gives
            // "Run" and "Bold/" gives "Bold".
            const int space = name.FindOneOf(L" \t/");
            if (space >= 0)
                name = name.Left(space);
            if (bClose) {
                // The default style at the bottom is never popped, so styles.back() stays valid
                // even with too many closing tags. Closing names aren't compared with the open
                // ones.
                if (styles.size() > 1)
                    styles.pop_back();
                continue;
            }
            // A new style starts as a copy of the enclosing one, so a tag changes only what it
            // states. Tags with other names push a style as well, which keeps pushes and pops in
            // step.
            std::pair<COLORREF, BOOL> style = styles.back();
            if (name.CompareNoCase(L"Bold") == 0)
                style.second = TRUE;
            CString value;
            COLORREF clr;
            // A colour that can't be read leaves the inherited one in place.
            if (TagAttribute(tag, L"Foreground", value) && MarkupColor(value, clr))
                style.first = clr;
            // This comes after the test for the Bold tag and overrides it: a FontWeight other than
            // "Bold" makes the text normal, even inside a Bold tag.
            if (TagAttribute(tag, L"FontWeight", value))
                style.second = value.CompareNoCase(L"Bold") == 0;
            // A self-closing tag has no closing partner, so a style pushed for it would stay on
            // the stack and colour the text that follows.
            if (!bSelfClose)
                styles.push_back(style);
            continue;
        }
        const int next = strMarkup.Find(L'<', i);
        CString text = strMarkup.Mid(i, (next < 0 ? n : next) - i);
        i = next < 0 ? n : next;
        // Line breaks and runs of blanks count as one blank, as the toolkit's markup reads them.
        text.Replace(L"\r", L" ");
        text.Replace(L"\n", L" ");
        text.Replace(L"\t", L" ");
        // One pass only halves a row of blanks: four become two, then one, and the third pass
        // finds nothing and ends the loop.
        while (text.Replace(L"  ", L" ") > 0) {
        }
        if (text.IsEmpty())
            continue;
        runs.push_back({text, styles.back().first, styles.back().second});
    }
    // Blanks at the ends of the whole text are not drawn.
    while (!runs.empty() && runs.front().strText == L" ")
        runs.erase(runs.begin());
    // Line breaks and indentation between tags collapse to a run of a single blank, which is what
    // both loops remove.
    while (!runs.empty() && runs.back().strText == L" ")
        runs.pop_back();
    return runs;
}

namespace {

// The font of a run: the bar's font, bold when the run is.
HFONT RunFont(HFONT hBase, BOOL bBold, CFont& holder)
{
    // A normal run returns the bar's own font and leaves holder empty.
    if (!bBold)
        return hBase;
    LOGFONTW lf = {};
    ::GetObjectW(hBase, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    // holder owns the bold font, so it must outlive the use of the returned handle. Callers select
    // the old font back before their CFont goes out of scope, since a font should not be deleted
    // while selected.
    holder.DeleteObject();
    holder.CreateFontIndirect(&lf);
    return static_cast<HFONT>(holder.GetSafeHandle());
}

} // namespace

int CXTPStatusBar::MeasurePaneText(CXTPStatusBarPane* pPane)
{
    HFONT hFont = m_hFont ? m_hFont : static_cast<HFONT>(m_fontDefault.GetSafeHandle());
    CClientDC dc(GetSafeHwnd() ? this : NULL);
    int cx = 0;
    // Without markup the whole text is measured as one normal run, the same way DrawPaneText draws
    // it.
    const std::vector<XTP_MARKUP_RUN> runs = m_bMarkup ? ParseMarkup(pPane->GetText()) : std::vector<XTP_MARKUP_RUN>{{pPane->GetText(), CLR_DEFAULT, FALSE}};
    for (const XTP_MARKUP_RUN& run : runs) {
        CFont bold;
        HGDIOBJ hOld = ::SelectObject(dc.GetSafeHdc(), RunFont(hFont, run.bBold, bold));
        SIZE size = {};
        ::GetTextExtentPoint32W(dc.GetSafeHdc(), run.strText, run.strText.GetLength(), &size);
        ::SelectObject(dc.GetSafeHdc(), hOld);
        cx += size.cx;
    }
    return cx;
}

void CXTPStatusBar::RecalcPanes()
{
    if (GetSafeHwnd() == NULL)
        return;
    // Before the window exists there is no client area to divide; OnSize calls this again once the
    // bar gets a size.
    CRect rc;
    GetClientRect(rc);
    rc.DeflateRect(2, 3, 2, 1);
    // Fixed widths first; the panes of width 0 share the rest.
    int nFixed = 0, nStretch = 0;
    for (const auto& pane : m_panes) {
        if (!pane->IsVisible())
            continue;
        int nWidth = pane->GetWidth();
        if (nWidth == 0 && pane->GetID() != ID_SEPARATOR && !pane->GetText().IsEmpty())
            nWidth = MeasurePaneText(pane.get()) + 2 * kTextMargin;  // the toolkit default: the text's width
        if (nWidth > 0)
            nFixed += nWidth + kPaneGap;
        else
            nStretch++;
    }
    // In a client area 400 wide, 396 remain after the margins. Panes of 80 and 60 take 144 with
    // their gaps, which leaves 252 for one stretching pane. The panes then span 2 to 254, 256 to
    // 336 and 338 to 398.
    const int nRest = std::max(0, rc.Width() - nFixed);
    int x = rc.left;
    for (const auto& pane : m_panes) {
        if (!pane->IsVisible()) {
            // An empty rectangle keeps a hidden pane out of DrawBar. Its control is a window of
            // its own and has to be hidden separately; SWP_SHOWWINDOW below brings it back when
            // the pane is visible again.
            pane->m_rcPane.SetRectEmpty();
            if (pane->GetChild())
                ::ShowWindow(pane->GetChild(), SW_HIDE);
            continue;
        }
        // The width rule must match the one in the first loop, or the widths handed out here would
        // not add up to the total computed there.
        int nWidth = pane->GetWidth();
        if (nWidth == 0 && pane->GetID() != ID_SEPARATOR && !pane->GetText().IsEmpty())
            nWidth = MeasurePaneText(pane.get()) + 2 * kTextMargin;
        if (nWidth <= 0)
            nWidth = nStretch > 0 ? nRest / nStretch : 0;
        // The right edge is cut at the end of the bar. A pane that starts beyond it gets a right
        // edge left of its left one, which counts as empty, so DrawBar skips it.
        pane->m_rcPane = CRect(x, rc.top, std::min(x + nWidth, static_cast<int>(rc.right)), rc.bottom);
        x += nWidth + kPaneGap;
        if (pane->GetChild()) {
            // A hosted control keeps its own size within the pane, centred in its height.
            const CSize own = pane->m_sizeChild;
            // A recorded size of 0 means the control fills the pane, and a larger one is cut to
            // it. A control 14 high in a pane 18 high is placed 2 below the pane's top.
            const int cy = std::min(own.cy > 0 ? static_cast<int>(own.cy) : pane->m_rcPane.Height(), pane->m_rcPane.Height());
            const int cx = std::min(own.cx > 0 ? static_cast<int>(own.cx) : pane->m_rcPane.Width(), pane->m_rcPane.Width());
            ::SetWindowPos(pane->GetChild(), NULL, pane->m_rcPane.left, pane->m_rcPane.top + (pane->m_rcPane.Height() - cy) / 2, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
    // No erase is requested, because DrawBar paints the background itself.
    Invalidate(FALSE);
}

void CXTPStatusBar::DrawPaneText(CDC* pDC, CXTPStatusBarPane* pPane, const CRect& rc)
{
    HFONT hFont = m_hFont ? m_hFont : static_cast<HFONT>(m_fontDefault.GetSafeHandle());
    // The resource image colour comes first, with the system text colour as its default. Markup
    // runs without a colour of their own use the result.
    const COLORREF clrText = BarColor(L"StatusBarText", GetXtremeColor(COLOR_BTNTEXT));
    CRect rcText = rc;
    rcText.DeflateRect(kTextMargin, 0);
    pDC->SetBkMode(TRANSPARENT);
    if (!m_bMarkup) {
        HGDIOBJ hOld = ::SelectObject(pDC->GetSafeHdc(), hFont);
        pDC->SetTextColor(clrText);
        pDC->DrawText(pPane->GetText(), rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
        ::SelectObject(pDC->GetSafeHdc(), hOld);
        return;
    }
    int x = rcText.left;
    for (const XTP_MARKUP_RUN& run : ParseMarkup(pPane->GetText())) {
        CFont bold;
        HGDIOBJ hOld = ::SelectObject(pDC->GetSafeHdc(), RunFont(hFont, run.bBold, bold));
        pDC->SetTextColor(run.clrText == CLR_DEFAULT ? clrText : run.clrText);
        // Each run is drawn from the end of the one before it to the pane's right edge, where
        // DrawText clips it.
        CRect rcRun(x, rcText.top, rcText.right, rcText.bottom);
        pDC->DrawText(run.strText, rcRun, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
        // The width is taken while the run's font is still selected; measured after the old font
        // is back, a bold run would get the wrong width.
        SIZE size = {};
        ::GetTextExtentPoint32W(pDC->GetSafeHdc(), run.strText, run.strText.GetLength(), &size);
        x += size.cx;
        ::SelectObject(pDC->GetSafeHdc(), hOld);
        // Once a run reaches the right edge, nothing after it could be visible.
        if (x >= rcText.right)
            break;
    }
}

void CXTPStatusBar::DrawBar(CDC* pDC)
{
    CRect rc;
    GetClientRect(rc);
    const COLORREF clrBack = BarColor(L"StatusBarBackground", GetXtremeColor(COLOR_BTNFACE));
    pDC->FillSolidRect(rc, clrBack);
    // Right of the divider: the ribbon theme's second background.
    if (m_nRibbonDividerIndex >= 0) {
        // Starting at the right edge means that nothing is filled when no visible pane follows the
        // divider.
        int xDivider = rc.right;
        for (int i = m_nRibbonDividerIndex + 1; i < GetPaneCount(); i++) {
            CXTPStatusBarPane* pPane = GetPane(i);
            if (pPane->IsVisible() && !pPane->GetRect().IsRectEmpty()) {
                // The boundary falls in the middle of the gap, one pixel left of the pane.
                xDivider = pPane->GetRect().left - kPaneGap / 2;
                break;
            }
        }
        if (xDivider < rc.right)
            pDC->FillSolidRect(xDivider, rc.top, rc.right - xDivider, rc.Height(), BarColor(L"StatusBarDivider", CXTPColorManager::BlendColor(clrBack, RGB(255, 255, 255), 200)));
    }
    // The border line comes after both backgrounds, which would otherwise cover it.
    pDC->FillSolidRect(rc.left, rc.top, rc.Width(), 1, BarColor(L"StatusBarBorder", GetXtremeColor(COLOR_3DSHADOW)));
    for (int i = 0; i < GetPaneCount(); i++) {
        CXTPStatusBarPane* pPane = GetPane(i);
        // A pane with a control shows that control instead of its text.
        if (!pPane->IsVisible() || pPane->GetRect().IsRectEmpty() || pPane->GetChild())
            continue;
        if (!m_bDrawDisabledText && pPane->GetText().IsEmpty())
            continue;
        DrawPaneText(pDC, pPane, pPane->GetRect());
    }
}

void CXTPStatusBar::OnPaint()
{
    CPaintDC dc(this);
    DrawBar(&dc);
}

LRESULT CXTPStatusBar::OnPrintClient(WPARAM wParam, LPARAM)
{
    // WM_PRINTCLIENT passes the target device context in wParam, so the bar can be drawn into a
    // bitmap with the same code as on screen.
    DrawBar(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    return 0;
}

BOOL CXTPStatusBar::OnEraseBkgnd(CDC*)
{
    // TRUE reports the background as erased. DrawBar covers the whole client area, so erasing
    // first would only add flicker.
    return TRUE;
}

void CXTPStatusBar::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcPanes();
}

LRESULT CXTPStatusBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    AFX_SIZEPARENTPARAMS* pLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    // A hidden bar takes no space from the parent's layout.
    if ((GetStyle() & WS_VISIBLE) == 0)
        return 0;
    CRect rc = pLayout->rect;
    // The bar takes its height from the bottom of the space still free. With a bottom of 300 and a
    // height of 22, it spans 278 to 300 and leaves 278 for the others.
    rc.top = rc.bottom - m_nHeight;
    pLayout->rect.bottom -= m_nHeight;
    pLayout->sizeTotal.cy += m_nHeight;
    // hDWP is NULL when the layout is only being measured, so the space is counted but nothing
    // moves. DeferWindowPos may return a different handle, which has to be stored for the next
    // bar.
    if (pLayout->hDWP != NULL)
        pLayout->hDWP = ::DeferWindowPos(pLayout->hDWP, m_hWnd, NULL, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// The window text is the message pane's (the frame's menu prompts land there).
LRESULT CXTPStatusBar::OnSetText(WPARAM, LPARAM lParam)
{
    // The first pane with ID_SEPARATOR serves as the message pane. Without one, the text is
    // dropped and TRUE is still returned.
    const int nIndex = CommandToIndex(ID_SEPARATOR);
    if (nIndex >= 0)
        SetPaneText(nIndex, reinterpret_cast<LPCTSTR>(lParam));
    return TRUE;
}

LRESULT CXTPStatusBar::OnGetText(WPARAM wParam, LPARAM lParam)
{
    // Without a message pane the index is -1, for which GetPaneText returns an empty string.
    const CString text = GetPaneText(CommandToIndex(ID_SEPARATOR));
    // The count in wParam includes the terminator, so 0 leaves no room even for that, and the
    // subtraction below would wrap around.
    if (wParam == 0)
        return 0;
    // With "Ready" and a wParam of 5, four characters are copied, the terminator follows, and 4 is
    // returned.
    const size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(wParam) - 1);
    wmemcpy(reinterpret_cast<LPTSTR>(lParam), text, n);
    reinterpret_cast<LPTSTR>(lParam)[n] = L'\0';
    return static_cast<LRESULT>(n);
}

LRESULT CXTPStatusBar::OnGetTextLength(WPARAM, LPARAM)
{
    // The length leaves out the terminator, so a caller needs one character more for the buffer it
    // passes with WM_GETTEXT.
    return GetPaneText(CommandToIndex(ID_SEPARATOR)).GetLength();
}
