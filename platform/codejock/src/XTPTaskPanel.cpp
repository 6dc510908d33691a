/*
 * Implements an owner-drawn panel window that shows collapsible groups of link and text items,
 * with its own scrolling, hover, keyboard focus and click notification. The panel owns its groups
 * and a group owns its items, while the hot, pressed and focused items are plain pointers that
 * must be cleared before an item dies. A change to an item or group marks the layout dirty and
 * invalidates the window; rectangles are computed later, when painting, hit testing or a size
 * query calls EnsureLayout. Stored rectangles are in unscrolled content coordinates, so drawing
 * subtracts the scroll offset and hit testing adds it.
 */
#include "XTPTaskPanel.h"
#include <algorithm>

namespace {

// The caption of a resource string, or empty.
CString ResourceCaption(UINT nID)
{
    CString text;
    // ID 0 means no resource and is not looked up; a failed load also yields an empty caption, so
    // callers need no error path.
    if (nID != 0 && !text.LoadString(nID))
        text.Empty();
    return text;
}

// Fills by drawing an empty string with ETO_OPAQUE, which paints the rectangle in the background
// colour without creating a brush. The DC keeps clr as its background colour afterwards.
void FillRect(HDC hdc, const RECT& rc, COLORREF clr)
{
    ::SetBkColor(hdc, clr);
    ::ExtTextOutW(hdc, 0, 0, ETO_OPAQUE, &rc, NULL, 0, NULL);
}

// Draws a one-pixel outline. The null brush leaves the interior as it was, so it can go on top of
// an already filled area. The old pen goes back before DeleteObject, because a pen still selected
// into a DC must not be deleted.
void FrameRect(HDC hdc, const RECT& rc, COLORREF clr)
{
    HPEN hPen = ::CreatePen(PS_SOLID, 1, clr);
    HGDIOBJ hOldPen = ::SelectObject(hdc, hPen);
    HGDIOBJ hOldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, rc.left, rc.top, rc.right, rc.bottom);
    ::SelectObject(hdc, hOldBrush);
    ::SelectObject(hdc, hOldPen);
    ::DeleteObject(hPen);
}

// Shared by the measuring in LayoutGroups and the drawing in DrawItem. Both must use the same
// flags, or text would wrap differently from the height reserved for it. DT_NOPREFIX shows an
// ampersand as itself.
const UINT kTextFormat = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

} // namespace

// ---- items ----

CXTPTaskPanelItem::CXTPTaskPanelItem(CXTPTaskPanel* pPanel, XTPTaskPanelItemType type, UINT nID)
    : m_pPanel(pPanel), m_type(type), m_nID(nID), m_nIconIndex(-1), m_dwData(0), m_rcItem(0, 0, 0, 0)
{
}

void CXTPTaskPanelItem::SetCaption(LPCTSTR lpszCaption)
{
    m_strCaption = lpszCaption != NULL ? lpszCaption : L"";
    Changed();
}

void CXTPTaskPanelItem::SetIconIndex(int nIndex)
{
    m_nIconIndex = nIndex;
    Changed();
}

// Item setters end here. An item without a panel just stores its new value; otherwise the panel
// lays out again on next use.
void CXTPTaskPanelItem::Changed()
{
    if (m_pPanel != NULL)
        m_pPanel->OnItemChanged();
}

// pGroup must not be null: the panel pointer of the base class is read from it.
CXTPTaskPanelGroupItem::CXTPTaskPanelGroupItem(CXTPTaskPanelGroup* pGroup, XTPTaskPanelItemType type, UINT nID)
    : CXTPTaskPanelItem(pGroup->GetTaskPanel(), type, nID), m_pGroup(pGroup), m_bBold(FALSE)
{
}

void CXTPTaskPanelGroupItem::SetBold(BOOL bBold)
{
    m_bBold = bBold;
    Changed();
}

// Takes ownership and returns a plain pointer that stays valid until the item is removed. The item
// must not be null, since layout and FindItem dereference the entries without a check.
CXTPTaskPanelGroupItem* CXTPTaskPanelItems::Add(std::unique_ptr<CXTPTaskPanelGroupItem> item)
{
    CXTPTaskPanelGroupItem* p = item.get();
    m_items.push_back(std::move(item));
    if (CXTPTaskPanel* pPanel = m_pGroup->GetTaskPanel())
        pPanel->OnItemChanged();
    return p;
}

CXTPTaskPanelGroupItem* CXTPTaskPanelItems::AddLinkItem(UINT nID, int nImage)
{
    std::unique_ptr<CXTPTaskPanelGroupItem> item(new CXTPTaskPanelGroupItem(m_pGroup, xtpTaskItemTypeLink, nID));
    // The fields are set directly instead of through the setters, so the panel is notified once,
    // by Add, when the item is already in the list.
    item->m_strCaption = ResourceCaption(nID);
    item->m_nIconIndex = nImage;
    return Add(std::move(item));
}

CXTPTaskPanelGroupItem* CXTPTaskPanelItems::AddTextItem(LPCTSTR lpszText)
{
    // Text items get ID 0, so FindItem(0) can return one of them.
    std::unique_ptr<CXTPTaskPanelGroupItem> item(new CXTPTaskPanelGroupItem(m_pGroup, xtpTaskItemTypeText, 0));
    item->m_strCaption = lpszText != NULL ? lpszText : L"";
    return Add(std::move(item));
}

// An index out of range is ignored. The item leaves the list first but is kept alive by the local
// pointer until the panel has dropped its hot, pressed and focused references to it; it is
// destroyed on return.
void CXTPTaskPanelItems::RemoveAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    std::unique_ptr<CXTPTaskPanelGroupItem> item = std::move(m_items[static_cast<size_t>(nIndex)]);
    m_items.erase(m_items.begin() + nIndex);
    if (CXTPTaskPanel* pPanel = m_pGroup->GetTaskPanel())
        pPanel->OnItemRemoved(item.get());
}

void CXTPTaskPanelItems::RemoveAll()
{
    while (GetCount() > 0)
        RemoveAt(GetCount() - 1);
}

CXTPTaskPanelGroupItem* CXTPTaskPanelItems::GetAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_items[static_cast<size_t>(nIndex)].get() : NULL;
}

// Returns the first match in list order, so a later item with the same ID is not reachable this
// way.
CXTPTaskPanelGroupItem* CXTPTaskPanelItems::FindItem(UINT nID) const
{
    for (const auto& item : m_items)
        if (item->GetID() == nID)
            return item.get();
    return NULL;
}

CXTPTaskPanelGroup::CXTPTaskPanelGroup(CXTPTaskPanel* pPanel, UINT nID)
    : CXTPTaskPanelItem(pPanel, xtpTaskItemTypeGroup, nID), m_items(this), m_bExpanded(TRUE), m_bExpandable(TRUE), m_bSpecial(FALSE),
      m_rcBody(0, 0, 0, 0)
{
}

// Sets the state without asking whether the group is expandable and without telling the owner. The
// expandable check and the XTP_TPN_GROUPEXPANDED notification belong to Activate, which handles
// user input.
void CXTPTaskPanelGroup::SetExpanded(BOOL bExpanded)
{
    m_bExpanded = bExpanded;
    Changed();
}

// Governs user input only: a group that is not expandable loses its gripper and its place in the
// focus order, but keeps its current expanded state.
void CXTPTaskPanelGroup::SetExpandable(BOOL bExpandable)
{
    m_bExpandable = bExpandable;
    Changed();
}

void CXTPTaskPanelGroup::SetSpecialGroup(BOOL bSpecial)
{
    m_bSpecial = bSpecial;
    Changed();
}

// ---- the panel ----

BEGIN_MESSAGE_MAP(CXTPTaskPanel, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINTCLIENT, &CXTPTaskPanel::OnPrintClient)
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, &CXTPTaskPanel::OnMouseLeave)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEWHEEL()
    ON_WM_VSCROLL()
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_SETFONT, &CXTPTaskPanel::OnSetFont)
    ON_MESSAGE(WM_GETFONT, &CXTPTaskPanel::OnGetFont)
    ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

CXTPTaskPanel::CXTPTaskPanel()
    : m_pPaintManager(&m_defaultTheme), m_pImageList(NULL), m_szIcon(16, 16), m_hFont(NULL), m_bLayoutDirty(TRUE), m_nContentHeight(0),
      m_nScroll(0), m_pHot(NULL), m_pPressed(NULL), m_pFocused(NULL), m_bTracking(FALSE), m_bHasFocus(FALSE),
      m_bMouseFocus(FALSE)
{
}

// The window is destroyed while this class and its members still exist, so messages sent during
// destruction reach handlers whose state is intact.
CXTPTaskPanel::~CXTPTaskPanel()
{
    if (GetSafeHwnd() != NULL)
        DestroyWindow();
}

BOOL CXTPTaskPanel::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // CS_DBLCLKS makes the second press of a double click arrive as WM_LBUTTONDBLCLK, which the
    // message map does not handle. No item is then recorded as pressed, so a double click
    // activates a link or toggles a group once.
    LPCTSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), NULL, NULL);
    if (!CreateEx(0, lpszClass, L"", dwStyle | WS_CHILD, rect, pParentWnd, nID))
        return FALSE;
    // The parent's font is borrowed when none has been set. The derived fonts must exist before
    // Reposition, because bold items are measured with them.
    if (m_hFont == NULL && pParentWnd != NULL && pParentWnd->GetSafeHwnd() != NULL)
        m_hFont = reinterpret_cast<HFONT>(pParentWnd->SendMessage(WM_GETFONT));
    MakeFonts();
    Reposition();
    return TRUE;
}

// Keeps the pointer without taking ownership, so the list must outlive its use here. szIcon is the
// space reserved beside the text and does not scale the images; a null list hides the icons and
// gives their space back to the text.
void CXTPTaskPanel::SetImageList(CImageList* pImageList, CSize szIcon)
{
    m_pImageList = pImageList;
    m_szIcon = szIcon;
    OnItemChanged();
}

// NULL returns to the built-in theme. A custom manager is not owned and must stay alive while it
// is set. A new layout is needed because its hot-track style decides whether a hot link is
// measured with an underlined font.
void CXTPTaskPanel::SetCustomTheme(CXTPTaskPanelPaintManager* pPaintManager)
{
    m_pPaintManager = pPaintManager != NULL ? pPaintManager : &m_defaultTheme;
    m_pPaintManager->RefreshMetrics();
    OnItemChanged();
}

CXTPTaskPanelGroup* CXTPTaskPanel::AddGroup(UINT nID, int nImage)
{
    std::unique_ptr<CXTPTaskPanelGroup> group(new CXTPTaskPanelGroup(this, nID));
    group->m_strCaption = ResourceCaption(nID);
    group->m_nIconIndex = nImage;
    CXTPTaskPanelGroup* p = group.get();
    m_groups.push_back(std::move(group));
    OnItemChanged();
    return p;
}

CXTPTaskPanelGroup* CXTPTaskPanel::GetAt(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetGroupCount() ? m_groups[static_cast<size_t>(nIndex)].get() : NULL;
}

CXTPTaskPanelGroup* CXTPTaskPanel::FindGroup(UINT nID) const
{
    for (const auto& group : m_groups)
        if (group->GetID() == nID)
            return group.get();
    return NULL;
}

// A pointer that is not in the list is ignored. The items go first, through RemoveAt, so the panel
// forgets those it refers to; then the group is unlinked and kept alive until OnItemRemoved has
// compared its address.
void CXTPTaskPanel::RemoveGroup(CXTPTaskPanelGroup* pGroup)
{
    for (size_t i = 0; i < m_groups.size(); i++)
    {
        if (m_groups[i].get() != pGroup)
            continue;
        pGroup->GetItems()->RemoveAll();
        std::unique_ptr<CXTPTaskPanelGroup> group = std::move(m_groups[i]);
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        OnItemRemoved(group.get());
        return;
    }
}

void CXTPTaskPanel::RemoveAllGroups()
{
    while (!m_groups.empty())
        RemoveGroup(m_groups.back().get());
}

// Does no measuring itself, so many changes in a row cost one layout at the next paint or query.
// It also works before the window exists.
void CXTPTaskPanel::OnItemChanged()
{
    m_bLayoutDirty = TRUE;
    if (GetSafeHwnd() != NULL)
        Invalidate(FALSE);
}

// Must be called before the item is freed. The three pointers are tested separately because one
// item can be hot, pressed and focused at the same time.
void CXTPTaskPanel::OnItemRemoved(const CXTPTaskPanelItem* pItem)
{
    if (m_pHot == pItem)
        m_pHot = NULL;
    if (m_pPressed == pItem)
        m_pPressed = NULL;
    if (m_pFocused == pItem)
        m_pFocused = NULL;
    OnItemChanged();
}

// Derives the bold, bold underlined and underlined fonts from the current base font. Must run
// again whenever m_hFont changes, or those variants keep the old face and size.
void CXTPTaskPanel::MakeFonts()
{
    HFONT hBase = m_hFont != NULL ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf = {};
    ::GetObjectW(hBase, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    // The old font is released first because a CFont that still holds a handle cannot take a new
    // one.
    m_fontBold.DeleteObject();
    m_fontBold.CreateFontIndirect(&lf);
    lf.lfUnderline = TRUE;
    m_fontBoldUnderline.DeleteObject();
    m_fontBoldUnderline.CreateFontIndirect(&lf);
    ::GetObjectW(hBase, sizeof(lf), &lf);
    // The base is read again just above to drop the forced bold weight, so this variant keeps the
    // weight of the base font.
    lf.lfUnderline = TRUE;
    m_fontUnderline.DeleteObject();
    m_fontUnderline.CreateFontIndirect(&lf);
}

// Used for both measuring and drawing, so the width of an item matches its text. The underline
// applies to the hot link alone, and only under the xtpTaskPanelHighlightText style; SetHot
// therefore forces a new layout.
HFONT CXTPTaskPanel::ItemFont(const CXTPTaskPanelGroupItem* pItem) const
{
    const BOOL bUnderline = pItem->IsLink() && pItem == m_pHot && m_pPaintManager->m_eHotTrackStyle == xtpTaskPanelHighlightText;
    if (pItem->IsBold())
        return static_cast<HFONT>((bUnderline ? m_fontBoldUnderline : m_fontBold).GetSafeHandle());
    if (bUnderline)
        return static_cast<HFONT>(m_fontUnderline.GetSafeHandle());
    return m_hFont != NULL ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void CXTPTaskPanel::EnsureLayout()
{
    if (m_bLayoutDirty)
        Layout();
}

int CXTPTaskPanel::GetContentHeight()
{
    EnsureLayout();
    return m_nContentHeight;
}

// Positions in content coordinates (unscrolled). The scroll bar shows when the content is taller
// than the panel, which narrows the area the groups are laid out in.
void CXTPTaskPanel::Layout()
{
    m_bLayoutDirty = FALSE;
    // Without a window there is no client area or DC to measure with. The flag stays cleared here,
    // which is why Create calls Reposition to mark the layout dirty again.
    if (GetSafeHwnd() == NULL)
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nScrollWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    const BOOL bHadBar = (GetStyle() & WS_VSCROLL) != 0;
    // Adds back the width of a bar already showing, so the first pass measures as if there were
    // none. With a client width of 183 and a 17-pixel bar, the first pass uses 200 and the second,
    // if a bar is needed, 183. Otherwise the current bar would influence whether it is still
    // needed.
    const int nFullWidth = rcClient.Width() + (bHadBar ? nScrollWidth : 0);
    HDC hdc = ::GetDC(m_hWnd);
    m_nContentHeight = LayoutGroups(hdc, nFullWidth);
    const BOOL bNeedBar = rcClient.Height() > 0 && m_nContentHeight > rcClient.Height();
    if (bNeedBar)
        m_nContentHeight = LayoutGroups(hdc, nFullWidth - nScrollWidth);
    ::ReleaseDC(m_hWnd, hdc);
    if (bHadBar != bNeedBar)
        ShowScrollBar(SB_VERT, bNeedBar);  // the size handler marks the layout dirty: it is not
    m_bLayoutDirty = FALSE;
    // Content may have shrunk since the last scroll. With an offset of 300, a content height of
    // 250 and a client height of 200, the offset becomes 50; when everything fits it becomes 0.
    const int nMaxScroll = std::max(0, m_nContentHeight - rcClient.Height());
    m_nScroll = std::min(std::max(0, m_nScroll), nMaxScroll);
    if (bNeedBar)
    {
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // The range is inclusive and the largest thumb position is nMax - nPage + 1. For a content
        // height of 500 and a page of 200, nMax is 499 and the last position is 300, the same
        // limit ScrollTo applies.
        si.nMax = m_nContentHeight - 1;
        si.nPage = static_cast<UINT>(rcClient.Height());
        si.nPos = m_nScroll;
        ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    }
}

// Stacks the groups from top to bottom for the given width, stores caption, body and item
// rectangles, and returns the total content height. It may run twice in one layout, so it
// overwrites all positions and keeps nothing from the earlier pass.
int CXTPTaskPanel::LayoutGroups(HDC hdc, int nWidth)
{
    int y = kMargin;
    for (const auto& group : m_groups)
    {
        // The right edge is kept at least one pixel past the left, so a very narrow panel still
        // gives a non-empty caption.
        group->m_rcItem = CRect(kMargin, y, std::max(kMargin + 1, nWidth - kMargin), y + kCaptionHeight);
        y += kCaptionHeight;
        group->m_rcBody = CRect(group->m_rcItem.left, y, group->m_rcItem.right, y);
        CXTPTaskPanelItems* pItems = group->GetItems();
        if (!group->IsExpanded())
        {
            // Items of a collapsed group get empty rectangles, so GetItemRect does not report
            // where they were while the group was open.
            for (int i = 0; i < pItems->GetCount(); i++)
                pItems->GetAt(i)->m_rcItem.SetRectEmpty();
            y += kGroupSpacing;
            continue;
        }
        int yItem = y + kItemPadding / 2 + 2;
        const int nLeft = group->m_rcItem.left + kItemPadding;
        const int nRight = std::max(nLeft + 1, static_cast<int>(group->m_rcItem.right) - kItemPadding);
        for (int i = 0; i < pItems->GetCount(); i++)
        {
            CXTPTaskPanelGroupItem* pItem = pItems->GetAt(i);
            const BOOL bIcon = pItem->GetIconIndex() >= 0 && m_pImageList != NULL;
            // The icon width plus a gap of 6 must match the shift in DrawItem, or the text would
            // be drawn outside the area measured for it.
            const int nTextLeft = nLeft + (bIcon ? static_cast<int>(m_szIcon.cx) + 6 : 0);
            RECT rcText = {nTextLeft, 0, std::max(nTextLeft + 1, nRight), 0};
            HGDIOBJ hOld = ::SelectObject(hdc, ItemFont(pItem));
            CString text = pItem->GetCaption();
            // DT_CALCRECT draws nothing; it returns the wrapped height and sets rcText.right to
            // the measured width. An empty caption is measured as a space so that its row keeps
            // the height of one line.
            const int nText = ::DrawTextW(hdc, text.IsEmpty() ? L" " : static_cast<LPCTSTR>(text), -1, &rcText, kTextFormat | DT_CALCRECT);
            ::SelectObject(hdc, hOld);
            // The taller of text and icon sets the row: a 13-pixel line beside a 16-pixel icon
            // takes 16.
            const int nHeight = std::max(nText, bIcon ? static_cast<int>(m_szIcon.cy) : 0);
            // A link is hot over its text only; a text item takes the whole row.
            const int nRightEdge = pItem->IsLink() ? std::min(nRight, static_cast<int>(rcText.right)) : nRight;
            pItem->m_rcItem = CRect(nLeft, yItem, std::max(nRightEdge, nTextLeft + 1), yItem + nHeight);
            yItem += nHeight + kItemSpacing;
        }
        y = yItem + kItemPadding / 2;
        group->m_rcBody.bottom = y;
        y += kGroupSpacing;
    }
    return y;
}

void CXTPTaskPanel::Reposition()
{
    m_bLayoutDirty = TRUE;
    EnsureLayout();
    if (GetSafeHwnd() != NULL)
        Invalidate(FALSE);
}

// Returns client coordinates: with a scroll offset of 50, an item stored at top 120 is reported at
// 70. The layout is brought up to date before the offset is read, since layout may clamp it. Empty
// rectangles are left unshifted.
CRect CXTPTaskPanelItem::GetItemRect() const
{
    if (m_pPanel != NULL)
        m_pPanel->EnsureLayout();
    CRect rc = m_rcItem;
    if (m_pPanel != NULL && !rc.IsRectEmpty())
        rc.OffsetRect(0, -m_pPanel->GetScrollOffset());
    return rc;
}

// Takes a client point and returns the group whose caption, or the item whose rectangle, contains
// it. Margins, body padding and gaps give NULL. Items of any type are returned, so callers filter
// out text items and fixed captions themselves.
CXTPTaskPanelItem* CXTPTaskPanel::HitTest(CPoint point) const
{
    // Hit testing may have to lay out first, which changes members; the cast allows that from a
    // const method. The scroll offset is added after it because layout can change the offset.
    CXTPTaskPanel* self = const_cast<CXTPTaskPanel*>(this);
    self->EnsureLayout();
    CPoint pt(point.x, point.y + m_nScroll);
    for (const auto& group : m_groups)
    {
        if (group->m_rcItem.PtInRect(pt))
            return group.get();
        if (!group->IsExpanded())
            continue;
        CXTPTaskPanelItems* pItems = group->GetItems();
        for (int i = 0; i < pItems->GetCount(); i++)
            if (pItems->GetAt(i)->m_rcItem.PtInRect(pt))
                return pItems->GetAt(i);
    }
    return NULL;
}

// Builds the keyboard order from top to bottom: captions of expandable groups, and links of
// expanded groups. Text items are skipped.
std::vector<CXTPTaskPanelItem*> CXTPTaskPanel::FocusableItems() const
{
    std::vector<CXTPTaskPanelItem*> items;
    for (const auto& group : m_groups)
    {
        if (group->IsExpandable())
            items.push_back(group.get());
        if (!group->IsExpanded())
            continue;
        CXTPTaskPanelItems* pItems = group->GetItems();
        for (int i = 0; i < pItems->GetCount(); i++)
            if (pItems->GetAt(i)->IsLink())
                items.push_back(pItems->GetAt(i));
    }
    return items;
}

// Moves the focus mark and scrolls just far enough to show the item. With an offset of 100 and a
// client height of 200, an item ending at 310 lies below the visible range of 100 to 300, so the
// offset becomes 110 plus kMargin, subject to the limits in ScrollTo. NULL clears the mark.
void CXTPTaskPanel::SetFocusedItem(CXTPTaskPanelItem* pItem)
{
    m_pFocused = pItem;
    if (pItem != NULL && GetSafeHwnd() != NULL)
    {
        EnsureLayout();
        CRect rcClient;
        GetClientRect(&rcClient);
        const CRect& rc = pItem->m_rcItem;
        if (rc.top - kItemSpacing < m_nScroll)
            ScrollTo(rc.top - kMargin);
        else if (rc.bottom + kItemSpacing > m_nScroll + rcClient.Height())
            ScrollTo(rc.bottom + kMargin - rcClient.Height());
    }
    if (GetSafeHwnd() != NULL)
        Invalidate(FALSE);
}

// Stops at both ends instead of wrapping round. If the focused item is unset or no longer in the
// list, for example because its group was collapsed, a forward step starts at the first entry and
// a backward step at the last.
void CXTPTaskPanel::MoveFocus(int nStep)
{
    std::vector<CXTPTaskPanelItem*> items = FocusableItems();
    if (items.empty())
        return;
    auto it = std::find(items.begin(), items.end(), m_pFocused);
    int nIndex;
    if (it == items.end())
        nIndex = nStep > 0 ? 0 : static_cast<int>(items.size()) - 1;
    else
        nIndex = std::min(std::max(0, static_cast<int>(it - items.begin()) + nStep), static_cast<int>(items.size()) - 1);
    SetFocusedItem(items[static_cast<size_t>(nIndex)]);
}

// Clamps the offset, so callers may pass values such as a negative one or the full content height.
// Rectangles are stored unscrolled, so scrolling needs a repaint but no new layout.
void CXTPTaskPanel::ScrollTo(int nOffset)
{
    EnsureLayout();
    CRect rcClient;
    GetClientRect(&rcClient);
    const int nMaxScroll = std::max(0, m_nContentHeight - rcClient.Height());
    const int nNew = std::min(std::max(0, nOffset), nMaxScroll);
    if (nNew == m_nScroll)
        return;
    m_nScroll = nNew;
    if (GetStyle() & WS_VSCROLL)
        ::SetScrollPos(m_hWnd, SB_VERT, m_nScroll, TRUE);
    Invalidate(FALSE);
}

// A link tells the owner; an expandable group's caption collapses or expands its group.
void CXTPTaskPanel::Activate(CXTPTaskPanelItem* pItem)
{
    if (pItem == NULL)
        return;
    // GetOwner gives the parent window unless another owner was set.
    CWnd* pOwner = GetOwner();
    HWND hOwner = pOwner != NULL ? pOwner->GetSafeHwnd() : ::GetParent(m_hWnd);
    if (pItem->GetType() == xtpTaskItemTypeGroup)
    {
        CXTPTaskPanelGroup* pGroup = static_cast<CXTPTaskPanelGroup*>(pItem);
        if (!pGroup->IsExpandable())
            return;
        // The state changes before the owner is told, so its handler can read the new value from
        // the group. The same notification is sent for collapsing and expanding.
        pGroup->SetExpanded(!pGroup->IsExpanded());
        if (hOwner != NULL)
            ::SendMessageW(hOwner, XTPWM_TASKPANEL_NOTIFY, XTP_TPN_GROUPEXPANDED, reinterpret_cast<LPARAM>(pGroup));
        return;
    }
    CXTPTaskPanelGroupItem* pLink = static_cast<CXTPTaskPanelGroupItem*>(pItem);
    // SendMessageW returns after the owner's handler has run, and that handler may remove the
    // item. Neither this method nor its callers use the pointer after the send, and that must stay
    // so.
    if (pLink->IsLink() && hOwner != NULL)
        ::SendMessageW(hOwner, XTPWM_TASKPANEL_NOTIFY, XTP_TPN_CLICK, reinterpret_cast<LPARAM>(pLink));
}

void CXTPTaskPanel::SetHot(CXTPTaskPanelItem* pItem)
{
    if (m_pHot == pItem)
        return;
    m_pHot = pItem;
    // Underlining changes the text's width: lay out again.
    OnItemChanged();
}

// ---- drawing ----

void CXTPTaskPanel::DrawPanel(CDC* pDC)
{
    // Layout comes before the client size is read, because it can show or hide the scroll bar and
    // so change the width.
    EnsureLayout();
    CRect rcClient;
    GetClientRect(&rcClient);
    if (rcClient.IsRectEmpty())
        return;
    // Drawn off screen and copied at once: no flicker, and the same picture for any DC.
    HDC hTarget = pDC->GetSafeHdc();
    HDC hMem = ::CreateCompatibleDC(hTarget);
    // The bitmap is made compatible with the target, not with hMem: a new memory DC holds a
    // monochrome bitmap and would give a monochrome picture.
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hTarget, rcClient.Width(), rcClient.Height());
    HGDIOBJ hOldBitmap = ::SelectObject(hMem, hBitmap);
    CDC* pMem = CDC::FromHandle(hMem);
    m_pPaintManager->FillTaskPanel(pMem, rcClient);
    ::SetBkMode(hMem, TRANSPARENT);
    for (const auto& group : m_groups)
        DrawGroup(pMem, group.get());
    ::BitBlt(hTarget, 0, 0, rcClient.Width(), rcClient.Height(), hMem, 0, 0, SRCCOPY);
    ::SelectObject(hMem, hOldBitmap);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMem);
}

void CXTPTaskPanel::DrawGroup(CDC* pDC, CXTPTaskPanelGroup* pGroup)
{
    HDC hdc = pDC->GetSafeHdc();
    const XTP_TASKPANEL_GROUPCOLORS& colors = pGroup->IsSpecialGroup() ? m_pPaintManager->m_groupSpecial : m_pPaintManager->m_groupNormal;
    CRect rcCaption = pGroup->m_rcItem;
    rcCaption.OffsetRect(0, -m_nScroll);
    CRect rcBody = pGroup->m_rcBody;
    rcBody.OffsetRect(0, -m_nScroll);

    // Caption band: the head gradient (left to right), rounded at the top when the theme says so.
    HRGN hRgn = NULL;
    if (m_pPaintManager->m_bRoundedFrame)
    {
        // The region reaches 8 pixels below the caption, so its rounded lower corners fall outside
        // the band and only the top corners are cut. The extra pixel on the right makes up for the
        // excluded edge of the region.
        hRgn = ::CreateRoundRectRgn(rcCaption.left, rcCaption.top, rcCaption.right + 1, rcCaption.bottom + 8, 7, 7);
        ::SelectClipRgn(hdc, hRgn);
    }
    XTPFillGradient(pDC, rcCaption, colors.clrHead, TRUE);
    if (hRgn != NULL)
    {
        ::SelectClipRgn(hdc, NULL);
        ::DeleteObject(hRgn);
    }
    CRect rcText = rcCaption;
    rcText.DeflateRect(10, 0);
    if (pGroup->GetIconIndex() >= 0 && m_pImageList != NULL)
    {
        m_pImageList->Draw(pDC, pGroup->GetIconIndex(), CPoint(rcText.left, rcCaption.CenterPoint().y - m_szIcon.cy / 2), ILD_TRANSPARENT);
        rcText.left += m_szIcon.cx + 6;
    }
    if (pGroup->IsExpandable())
    {
        const int nGripper = 19;
        const int x = rcCaption.right - nGripper - 4;
        const int y = rcCaption.CenterPoint().y - nGripper / 2;
        // Ends the caption text before the gripper, so a long caption gets an ellipsis instead of
        // running under it.
        rcText.right = x - 4;
        if (m_pPaintManager->m_eGripper == xtpTaskPanelGripperBitmap)
        {
            // Index 1 is the picture for an expanded group and index 0 the one for a collapsed
            // group. Pixels in the dark head colour are treated as transparent below, so the
            // caption gradient shows through them.
            HBITMAP hGripper = (pGroup->IsSpecialGroup() ? m_pPaintManager->m_hGripperSpecial : m_pPaintManager->m_hGripperNormal)[pGroup->IsExpanded() ? 1 : 0];
            if (hGripper != NULL)
            {
                HDC hBits = ::CreateCompatibleDC(hdc);
                HGDIOBJ hOld = ::SelectObject(hBits, hGripper);
                ::TransparentBlt(hdc, x, y, nGripper, nGripper, hBits, 0, 0, nGripper, nGripper, colors.clrHead.clrDark);
                ::SelectObject(hBits, hOld);
                ::DeleteDC(hBits);
            }
        }
        else if (m_pPaintManager->m_eGripper == xtpTaskPanelGripperTriangle)
        {
            const int cx = x + nGripper / 2, cy = y + nGripper / 2;
            POINT pts[3];
            if (pGroup->IsExpanded())
            {
                // Expanded groups get a triangle pointing up, collapsed ones a triangle pointing
                // down; y grows downwards, so the tip at cy - 2 is the upper one.
                pts[0] = {cx - 4, cy + 2}; pts[1] = {cx + 4, cy + 2}; pts[2] = {cx, cy - 2};
            }
            else
            {
                pts[0] = {cx - 4, cy - 2}; pts[1] = {cx + 4, cy - 2}; pts[2] = {cx, cy + 2};
            }
            HBRUSH hBrush = ::CreateSolidBrush(colors.clrHeadTextNormal);
            HPEN hPen = ::CreatePen(PS_SOLID, 1, colors.clrHeadTextNormal);
            HGDIOBJ hOldBrush = ::SelectObject(hdc, hBrush);
            HGDIOBJ hOldPen = ::SelectObject(hdc, hPen);
            ::Polygon(hdc, pts, 3);
            ::SelectObject(hdc, hOldPen);
            ::SelectObject(hdc, hOldBrush);
            ::DeleteObject(hPen);
            ::DeleteObject(hBrush);
        }
    }
    const BOOL bHotCaption = pGroup == m_pHot && pGroup->IsExpandable();
    ::SetTextColor(hdc, bHotCaption ? colors.clrHeadTextHot : colors.clrHeadTextNormal);
    HGDIOBJ hOldFont = ::SelectObject(hdc, m_pPaintManager->m_bBoldCaption ? static_cast<HFONT>(m_fontBold.GetSafeHandle()) : ItemFontDefault());
    ::DrawTextW(hdc, pGroup->GetCaption(), -1, rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(hdc, hOldFont);
    if (pGroup == m_pFocused && m_bHasFocus)
    {
        CRect rcFocus = rcCaption;
        rcFocus.DeflateRect(2, 2);
        ::DrawFocusRect(hdc, rcFocus);
    }

    if (!pGroup->IsExpanded())
        return;
    XTPFillGradient(pDC, rcBody, colors.clrClient, FALSE);
    CRect rcFrame = rcBody;
    // Moves the top edge of the frame onto the last pixel row of the caption, so no separate line
    // appears between the two.
    rcFrame.top -= 1;
    FrameRect(hdc, rcFrame, colors.clrClientBorder);
    CXTPTaskPanelItems* pItems = pGroup->GetItems();
    for (int i = 0; i < pItems->GetCount(); i++)
        DrawItem(pDC, pGroup, pItems->GetAt(i));
}

HFONT CXTPTaskPanel::ItemFontDefault() const
{
    return m_hFont != NULL ? m_hFont : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Draws in the order highlight, icon, text and focus mark, so the highlight does not cover the
// rest. Hot colours apply to links alone.
void CXTPTaskPanel::DrawItem(CDC* pDC, CXTPTaskPanelGroup* pGroup, CXTPTaskPanelGroupItem* pItem)
{
    HDC hdc = pDC->GetSafeHdc();
    const XTP_TASKPANEL_GROUPCOLORS& colors = pGroup->IsSpecialGroup() ? m_pPaintManager->m_groupSpecial : m_pPaintManager->m_groupNormal;
    CRect rc = pItem->m_rcItem;
    rc.OffsetRect(0, -m_nScroll);
    const BOOL bHot = pItem->IsLink() && pItem == m_pHot;
    if (bHot && m_pPaintManager->m_eHotTrackStyle == xtpTaskPanelHighlightItem)
    {
        CRect rcHot = rc;
        // The highlight extends past the item's rectangle, but hit testing does not, so this
        // border does not itself react to the mouse.
        rcHot.InflateRect(3, 1);
        FillRect(hdc, rcHot, m_pPaintManager->m_clrHighlightHot);
        FrameRect(hdc, rcHot, m_pPaintManager->m_clrHighlightBorder);
    }
    CRect rcText = rc;
    if (pItem->GetIconIndex() >= 0 && m_pImageList != NULL)
    {
        m_pImageList->Draw(pDC, pItem->GetIconIndex(), CPoint(rc.left, rc.top), ILD_TRANSPARENT);
        rcText.left += m_szIcon.cx + 6;
    }
    COLORREF clrText = colors.clrClientText;
    if (pItem->IsLink())
        clrText = bHot ? colors.clrClientLinkHot : colors.clrClientLink;
    ::SetTextColor(hdc, clrText);
    ::SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ hOldFont = ::SelectObject(hdc, ItemFont(pItem));
    CString text = pItem->GetCaption();
    ::DrawTextW(hdc, text, -1, rcText, kTextFormat);
    ::SelectObject(hdc, hOldFont);
    if (pItem == m_pFocused && m_bHasFocus)
    {
        CRect rcFocus = rc;
        rcFocus.InflateRect(2, 1);
        ::DrawFocusRect(hdc, rcFocus);
    }
}

// ---- messages ----

void CXTPTaskPanel::OnPaint()
{
    CPaintDC dc(this);
    DrawPanel(&dc);
}

BOOL CXTPTaskPanel::OnEraseBkgnd(CDC* pDC)
{
    (void)pDC;
    // Reports the background as erased. DrawPanel covers the whole client area, and a separate
    // erase would show as flicker.
    return TRUE;
}

LRESULT CXTPTaskPanel::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // WM_PRINTCLIENT passes the target DC in wParam; the same drawing code serves it and normal
    // painting.
    DrawPanel(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    return 0;
}

void CXTPTaskPanel::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A new width can change wrapping and a new height the need for a scroll bar. Layout causes
    // this message itself through ShowScrollBar, and clears the flag again afterwards.
    m_bLayoutDirty = TRUE;
    Invalidate(FALSE);
}

void CXTPTaskPanel::OnMouseMove(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // TrackMouseEvent reports leaving once per request, so it is armed again on the first move
    // after OnMouseLeave. If the call fails, the flag stays false and the next move tries again.
    if (!m_bTracking)
    {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    CXTPTaskPanelItem* pItem = HitTest(point);
    // Only links and the captions of expandable groups are hot.
    if (pItem != NULL && pItem->GetType() == xtpTaskItemTypeText)
        pItem = NULL;
    if (pItem != NULL && pItem->GetType() == xtpTaskItemTypeGroup && !static_cast<CXTPTaskPanelGroup*>(pItem)->IsExpandable())
        pItem = NULL;
    SetHot(pItem);
}

LRESULT CXTPTaskPanel::OnMouseLeave(WPARAM, LPARAM)
{
    m_bTracking = FALSE;
    SetHot(NULL);
    return 0;
}

void CXTPTaskPanel::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    m_pPressed = HitTest(point);
    // The focus mark goes to what was pressed, without scrolling anything.
    if (m_pPressed != NULL && m_pPressed->GetType() != xtpTaskItemTypeText)
        m_pFocused = m_pPressed;
    if ((GetStyle() & WS_TABSTOP) && ::GetFocus() != m_hWnd)
    {
        // SetFocus runs OnSetFocus before it returns. The flag keeps that handler from focusing
        // the first item and scrolling to it, which would move the content under the pointer
        // between press and release.
        m_bMouseFocus = TRUE;
        SetFocus();
        m_bMouseFocus = FALSE;
    }
}

void CXTPTaskPanel::OnLButtonUp(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // The pressed item is taken and cleared first, so a release ends the press however it turns
    // out. Activation requires the release to hit the same item as the press; dragging off it
    // cancels the click.
    CXTPTaskPanelItem* pPressed = m_pPressed;
    m_pPressed = NULL;
    CXTPTaskPanelItem* pItem = HitTest(point);
    if (pItem == NULL || pItem != pPressed)
        return;
    if (pItem->GetType() == xtpTaskItemTypeLink || pItem->GetType() == xtpTaskItemTypeGroup)
    {
        m_pFocused = pItem;
        Activate(pItem);
    }
}

BOOL CXTPTaskPanel::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    if (nHitTest == HTCLIENT)
    {
        CPoint pt;
        ::GetCursorPos(&pt);
        ScreenToClient(&pt);
        CXTPTaskPanelItem* pItem = HitTest(pt);
        const BOOL bHand = pItem != NULL && (pItem->GetType() == xtpTaskItemTypeLink ||
                                             (pItem->GetType() == xtpTaskItemTypeGroup && static_cast<CXTPTaskPanelGroup*>(pItem)->IsExpandable()));
        ::SetCursor(::LoadCursorW(NULL, bHand ? IDC_HAND : IDC_ARROW));
        // TRUE ends cursor handling, so the default does not replace the shape just set. Areas
        // outside the client, such as the scroll bar, go to the base class.
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

BOOL CXTPTaskPanel::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    (void)nFlags;
    (void)pt;
    // One notch is WHEEL_DELTA, which scrolls by three line steps. A positive delta means the
    // wheel turned away from the user, so it is subtracted to move towards the top.
    ScrollTo(m_nScroll - zDelta * 3 * kLineStep / WHEEL_DELTA);
    return TRUE;
}

void CXTPTaskPanel::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    (void)pScrollBar;
    CRect rcClient;
    GetClientRect(&rcClient);
    switch (nSBCode)
    {
    case SB_LINEUP: ScrollTo(m_nScroll - kLineStep); break;
    case SB_LINEDOWN: ScrollTo(m_nScroll + kLineStep); break;
    case SB_PAGEUP: ScrollTo(m_nScroll - rcClient.Height()); break;
    case SB_PAGEDOWN: ScrollTo(m_nScroll + rcClient.Height()); break;
    case SB_TOP: ScrollTo(0); break;
    // The full content height exceeds the largest offset; ScrollTo cuts it back to the last page.
    // VK_END relies on the same clamping.
    case SB_BOTTOM: ScrollTo(m_nContentHeight); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(static_cast<int>(nPos)); break;
    default: break;
    }
}

void CXTPTaskPanel::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    switch (nChar)
    {
    case VK_DOWN: MoveFocus(1); return;
    case VK_UP: MoveFocus(-1); return;
    case VK_TAB: MoveFocus(::GetKeyState(VK_SHIFT) < 0 ? -1 : 1); return;
    case VK_RETURN:
    // With no focused item this passes NULL, which Activate ignores.
    case VK_SPACE: Activate(m_pFocused); return;
    case VK_PRIOR: ScrollTo(m_nScroll - rcClient.Height()); return;
    case VK_NEXT: ScrollTo(m_nScroll + rcClient.Height()); return;
    case VK_HOME: ScrollTo(0); return;
    case VK_END: ScrollTo(m_nContentHeight); return;
    default: break;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

UINT CXTPTaskPanel::OnGetDlgCode()
{
    // In a dialog, arrow keys reach OnKeyDown instead of moving between controls. DLGC_WANTTAB is
    // not requested, so there Tab leaves the panel as usual.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void CXTPTaskPanel::OnSetFocus(CWnd* pOldWnd)
{
    CWnd::OnSetFocus(pOldWnd);
    m_bHasFocus = TRUE;
    // Focus arriving without a mouse press needs a visible starting point, so the first focusable
    // item is chosen. An item focused earlier is kept.
    if (m_pFocused == NULL && !m_bMouseFocus)
        MoveFocus(1);
    Invalidate(FALSE);
}

void CXTPTaskPanel::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    // m_pFocused is left alone, so the mark is hidden now and returns to the same item when the
    // window regains focus.
    m_bHasFocus = FALSE;
    Invalidate(FALSE);
}

LRESULT CXTPTaskPanel::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    // Stores the handle without copying the font, as is usual for WM_SETFONT: the sender still
    // owns it and must keep it alive. A null handle selects the stock GUI font in MakeFonts and
    // the item font methods.
    m_hFont = reinterpret_cast<HFONT>(wParam);
    MakeFonts();
    m_bLayoutDirty = TRUE;
    // The low word of lParam says whether to redraw at once. Without it, the new layout waits for
    // the next paint or query.
    if (LOWORD(lParam))
        Invalidate(FALSE);
    return 0;
}

LRESULT CXTPTaskPanel::OnGetFont(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(m_hFont);
}

void CXTPTaskPanel::OnSysColorChange()
{
    // The theme must refresh its values before the repaint, or the panel would be drawn with the
    // old ones.
    m_pPaintManager->RefreshMetrics();
    Invalidate(FALSE);
}
