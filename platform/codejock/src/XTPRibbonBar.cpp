// The ribbon: system button, quick-access buttons, the tab control and the right-aligned popups.
#include "XTPRibbonBar.h"
#include "XTPColorManager.h"
#include "XTPSkinManager.h"

namespace {

const int kTopRow = 26;      // system button and quick-access buttons
const int kTabRow = 24;      // tabs and the ribbon's own controls
const int kGroupArea = 64;   // the groups under the tabs, while they are shown
const int kButton = 22;

} // namespace

// The index is found by address each time, so tabs have no number of their own to keep up to date.
int CXTPRibbonTab::GetIndex() const
{
    for (int i = 0; i < m_pRibbon->GetTabCount(); i++)
        if (m_pRibbon->GetTab(i) == this)
            return i;
    return -1;
}

void CXTPRibbonTab::Select()
{
    m_pRibbon->SetCurrentTab(GetIndex());
}

IMPLEMENT_DYNCREATE(CXTPRibbonBar, CXTPCommandBar)

BEGIN_MESSAGE_MAP(CXTPRibbonBar, CXTPCommandBar)
    ON_WM_CREATE()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CXTPRibbonBar::CXTPRibbonBar() : m_quickAccess(this), m_bCloseable(TRUE), m_bGroupsVisible(TRUE), m_bFrameTheme(FALSE), m_nFontHeight(0) {}

CXTPRibbonBar::~CXTPRibbonBar() {}

int CXTPRibbonBar::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CXTPCommandBar::OnCreate(lpcs) == -1)
        return -1;
    // The tab control has to exist before ApplyFont, which hands it the font.
    if (!m_wndTabs.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TCS_TABS | TCS_SINGLELINE | TCS_FOCUSNEVER, CRect(0, kTopRow, 200, kTopRow + kTabRow), this, XTP_ID_RIBBONCONTROLTAB))
        return -1;
    ApplyFont();
    return 0;
}

void CXTPRibbonBar::ApplyFont()
{
    // Takes the paint manager's icon font as the pattern, or the stock GUI font while the bar has
    // no command bars. A height above 0 goes in as a negative lfHeight, which means character
    // height: 14 becomes -14. With 0 the pattern's height stays.
    LOGFONTW lf = {};
    if (m_pCommandBars != NULL)
        ::GetObjectW(m_pCommandBars->GetPaintManager()->GetIconFont()->GetSafeHandle(), sizeof(lf), &lf);
    else
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    if (m_nFontHeight > 0)
        lf.lfHeight = -m_nFontHeight;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    if (m_wndTabs.GetSafeHwnd())
        m_wndTabs.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}

void CXTPRibbonBar::SetFontHeight(int nHeight)
{
    // The paint manager is given the height before ApplyFont runs, because ApplyFont reads the
    // icon font from it.
    m_nFontHeight = nHeight;
    if (m_pCommandBars != NULL)
        m_pCommandBars->GetPaintManager()->SetFontHeight(nHeight);
    ApplyFont();
    RecalcLayout();
}

CXTPControlPopup* CXTPRibbonBar::AddSystemButton(int nId)
{
    // The ribbon owns the button. A second call deletes the first one, so a pointer returned
    // earlier is no longer valid.
    m_pSystemButton.reset(new CXTPControl(xtpControlPopup, nId));
    CString text;
    if (nId > 0 && text.LoadString(static_cast<UINT>(nId))) {
        CString caption;
        // The part of the string before the first line break becomes both caption and tooltip:
        // "Menu\nMore" gives "Menu".
        AfxExtractSubString(caption, text, 0);
        m_pSystemButton->SetCaption(caption);
        m_pSystemButton->SetTooltip(caption);
    }
    RecalcLayout();
    return m_pSystemButton.get();
}

void CXTPRibbonBar::SetSystemMenu(CMenu* pMenu)
{
    if (m_pSystemButton == NULL)
        AddSystemButton(0);
    m_pSystemButton->SetCommandBar(pMenu);
}

CXTPRibbonTab* CXTPRibbonBar::AddTab(int nId)
{
    CString caption;
    // Without a string resource the number itself becomes the caption, so id 120 shows "120".
    if (!caption.LoadString(static_cast<UINT>(nId)))
        caption.Format(L"%d", nId);
    return AddTab(caption, nId);
}

CXTPRibbonTab* CXTPRibbonBar::AddTab(LPCTSTR lpszCaption, int nId)
{
    m_tabs.emplace_back(new CXTPRibbonTab(this, nId, lpszCaption));
    // The tab is already in m_tabs, so the count less one is its index. SetCurrentTab and
    // GetSelectedTab rely on both lists having the same order.
    if (m_wndTabs.GetSafeHwnd())
        m_wndTabs.InsertItem(GetTabCount() - 1, lpszCaption);
    RecalcLayout();
    return m_tabs.back().get();
}

void CXTPRibbonBar::RemoveAllTabs()
{
    // This deletes the tab objects, so pointers obtained from AddTab or GetTab end here.
    m_tabs.clear();
    if (m_wndTabs.GetSafeHwnd())
        m_wndTabs.DeleteAllItems();
}

CXTPRibbonTab* CXTPRibbonBar::GetTab(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetTabCount() ? m_tabs[static_cast<size_t>(nIndex)].get() : NULL;
}

CXTPRibbonTab* CXTPRibbonBar::GetSelectedTab() const
{
    return GetTab(GetCurrentTabIndex());
}

BOOL CXTPRibbonBar::SetCurrentTab(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetTabCount() || m_wndTabs.GetSafeHwnd() == NULL)
        return FALSE;
    // SetCurSel sends no TCN_SELCHANGE, so a change made here does not reach the frame through
    // OnNotify.
    m_wndTabs.SetCurSel(nIndex);
    return TRUE;
}

int CXTPRibbonBar::GetCurrentTabIndex() const
{
    // The -1 without a window makes GetSelectedTab return NULL, since GetTab checks the range.
    return m_wndTabs.GetSafeHwnd() ? m_wndTabs.GetCurSel() : -1;
}

int CXTPRibbonBar::GetBarHeight() const
{
    // 26 + 24 + 64 gives 114 with the groups shown, 50 without them.
    return kTopRow + kTabRow + (m_bGroupsVisible ? kGroupArea : 0);
}

void CXTPRibbonBar::LayoutControls(CDC* pDC, const CRect& rcClient)
{
    // Top row: the system button, then the quick-access buttons.
    int x = rcClient.left + 4;
    if (m_pSystemButton) {
        m_pSystemButton->SetRect(CRect(x, rcClient.top + 1, x + kTopRow - 2, rcClient.top + kTopRow - 1));
        // With a left edge of 0 the system button spans 4 to 28, the first quick-access button
        // begins at 34 and the next at 57.
        x += kTopRow + 4;
    }
    for (int i = 0; i < m_quickAccess.GetCount(); i++) {
        CXTPControl* pControl = m_quickAccess.GetAt(i);
        if (!pControl->IsVisible()) {
            // An empty rectangle contains no point, and x does not advance, so the next button
            // closes the gap.
            pControl->SetRect(CRect(0, 0, 0, 0));
            continue;
        }
        pControl->SetRect(CRect(x, rcClient.top + 2, x + kButton, rcClient.top + 2 + kButton));
        x += kButton + 1;
    }
    // Tab row: the ribbon's own right-aligned controls take what their captions need.
    CFont* pOldFont = pDC->SelectObject(&m_font);
    // Two cursors close in from both sides, and the tabs get the room between them.
    int xRight = rcClient.right - 4;
    int xLeft = rcClient.left + 4;
    for (int i = 0; i < m_controls.GetCount(); i++) {
        CXTPControl* pControl = m_controls.GetAt(i);
        if (!pControl->IsVisible()) {
            pControl->SetRect(CRect(0, 0, 0, 0));
            continue;
        }
        // A button whose caption is 40 wide needs 52. With a right edge of 800 the first
        // right-aligned one spans 744 to 796 and the next ends at 742, so the first in the list
        // stands furthest right.
        const int cx = pDC->GetTextExtent(pControl->GetCaption()).cx + (pControl->GetType() == xtpControlButton ? 12 : 22);
        const int top = rcClient.top + kTopRow + 1;
        if (pControl->GetFlags() & xtpFlagRightAlign) {
            pControl->SetRect(CRect(xRight - cx, top, xRight, top + kTabRow - 2));
            xRight -= cx + 2;
        } else {
            pControl->SetRect(CRect(xLeft, top, xLeft + cx, top + kTabRow - 2));
            xLeft += cx + 2;
        }
    }
    pDC->SelectObject(pOldFont);
    // The tab control also covers the group area while that is shown. The max keeps its width from
    // going negative when the controls meet on a narrow bar.
    if (m_wndTabs.GetSafeHwnd())
        m_wndTabs.MoveWindow(xLeft, rcClient.top + kTopRow, std::max(0, xRight - xLeft), kTabRow + (m_bGroupsVisible ? kGroupArea : 0), TRUE);
    std::vector<CXTPControls*> sets = {&m_quickAccess, &m_controls};
    RefreshToolTips(sets);
}

void CXTPRibbonBar::DrawBar(CDC* pDC)
{
    // The layout comes first, as the drawing below works from the controls' stored rectangles.
    RecalcLayout();
    CRect rc;
    GetClientRect(rc);
    const COLORREF clrBack = GetBarColor(L"RibbonBackground", GetXtremeColor(COLOR_BTNFACE));
    const COLORREF clrTabBack = GetBarColor(L"TabBackground", clrBack);
    CRect rcTop(rc.left, rc.top, rc.right, rc.top + kTopRow);
    CRect rcTabs(rc.left, rc.top + kTopRow, rc.right, rc.bottom);
    pDC->FillSolidRect(rcTop, clrBack);
    pDC->FillSolidRect(rcTabs, clrTabBack);
    CFont* pOldFont = pDC->SelectObject(&m_font);
    if (m_pSystemButton) {
        // The application button: a round button with the application's icon.
        const CRect rcButton = m_pSystemButton->GetRect();
        const COLORREF clrButton = GetBarColor(L"SystemButton", GetXtremeColor(COLOR_HIGHLIGHT));
        CBrush brush(clrButton);
        CPen pen(PS_SOLID, 1, CXTPColorManager::BlendColor(clrButton, RGB(0, 0, 0), 160));
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        CPen* pOldPen = pDC->SelectObject(&pen);
        pDC->Ellipse(rcButton);
        // The old brush and pen go back before the local ones are destroyed, as GDI does not
        // delete a pen or brush that is still selected.
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
        HICON hIcon = m_pCommandBars != NULL ? m_pCommandBars->GetImageManager()->GetIcon(static_cast<UINT>(m_pSystemButton->GetID()), 16) : NULL;
        // The button is 24 pixels wide and high, so a 16-pixel icon gets a margin of 4 on each
        // side.
        if (hIcon != NULL)
            ::DrawIconEx(pDC->GetSafeHdc(), rcButton.left + (rcButton.Width() - 16) / 2, rcButton.top + (rcButton.Height() - 16) / 2, hIcon, 16, 16, 0, NULL, DI_NORMAL);
    }
    for (int i = 0; i < m_quickAccess.GetCount(); i++)
        DrawControl(pDC, m_quickAccess.GetAt(i), TRUE);
    const COLORREF clrTabText = GetBarColor(L"TabText", GetXtremeColor(COLOR_BTNTEXT));
    for (int i = 0; i < m_controls.GetCount(); i++)
        DrawControl(pDC, m_controls.GetAt(i), FALSE, clrTabText);
    // A line under the bar closes it against the view.
    pDC->FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, CXTPColorManager::BlendColor(clrTabBack, RGB(0, 0, 0), 180));
    pDC->SelectObject(pOldFont);
}

CXTPControl* CXTPRibbonBar::HitTest(CPoint point) const
{
    if (m_pSystemButton && m_pSystemButton->GetRect().PtInRect(point))
        return m_pSystemButton.get();
    // The quick-access buttons are kept apart from m_controls, so they are tested here before the
    // base class gets the point.
    for (int i = 0; i < m_quickAccess.GetCount(); i++) {
        CXTPControl* pControl = m_quickAccess.GetAt(i);
        if (pControl->IsVisible() && pControl->GetRect().PtInRect(point))
            return pControl;
    }
    return CXTPCommandBar::HitTest(point);
}

void CXTPRibbonBar::UpdateControls()
{
    CXTPCommandBar::UpdateControls();
    // Tips and painting are renewed only when UpdateControlSet returns true, which spares a redraw
    // on each update pass.
    if (UpdateControlSet(&m_quickAccess)) {
        std::vector<CXTPControls*> sets = {&m_quickAccess, &m_controls};
        RefreshToolTips(sets);
        Invalidate(FALSE);
    }
}

void CXTPRibbonBar::Reset()
{
    CWnd* pSite = GetSite();
    // A nonzero answer from the site ends the reset here, before the set is touched.
    if (pSite != NULL && pSite->SendMessage(WM_XTP_CUSTOMIZATION_RESET, 0, reinterpret_cast<LPARAM>(this)))
        return;
    // The quick-access set goes back to what CreateOriginalControls stored.
    const std::vector<int> original = m_quickAccess.GetOriginalControls();
    // The identifiers were copied above, so they outlast RemoveAll. The buttons come back in the
    // stored order.
    m_quickAccess.RemoveAll();
    for (int nId : original)
        m_quickAccess.Add(xtpControlButton, nId);
    // The rebuilt set is stored as the original again, so a further Reset has a list to go back
    // to.
    m_quickAccess.CreateOriginalControls();
    RecalcLayout();
    Invalidate(FALSE);
}

BOOL CXTPRibbonBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    // The child identifier given to Create in OnCreate tells the tab control's notifications from
    // those left to the base class.
    if (pHdr->idFrom == XTP_ID_RIBBONCONTROLTAB) {
        // The tabs belong to the frame: their notifications go on to it.
        CWnd* pSite = GetSite();
        *pResult = pSite != NULL ? pSite->SendMessage(WM_NOTIFY, wParam, lParam) : 0;
        return TRUE;
    }
    return CXTPCommandBar::OnNotify(wParam, lParam, pResult);
}

HBRUSH CXTPRibbonBar::OnCtlColor(CDC* pDC, CWnd*, UINT)
{
    const COLORREF clr = GetBarColor(L"TabBackground", GetBarColor(L"RibbonBackground", GetXtremeColor(COLOR_BTNFACE)));
    // The brush is a member because the returned handle is used after this call ends. It is made
    // anew each time, so a changed colour takes effect at the next request.
    m_brBack.DeleteObject();
    m_brBack.CreateSolidBrush(clr);
    pDC->SetBkColor(clr);
    pDC->SetTextColor(GetBarColor(L"TabText", GetXtremeColor(COLOR_BTNTEXT)));
    return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}
