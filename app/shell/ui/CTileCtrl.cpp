/*
 * Shows tiles with a title, a description, a picture and an optional check box, placed in columns
 * that fill downwards and scroll sideways by whole columns. Layout finds one common tile size
 * through SizeTiles and Measure, and PlaceTiles then stores a place, column and row in each item;
 * drawing, HitTest and the left and right keys read those stored values, so they need a layout
 * first. The control owns the item objects and tells its parent of changes and input by WM_NOTIFY.
 * While m_bRedraw is off, changes cause no layout or drawing.
 */
#include "CTileCtrl.h"
#include "WindowClass.h"
#include <UiKitIds.h>

const TCHAR CTileCtrl::s_szClassName[] = L"CTileCtrl";

BEGIN_MESSAGE_MAP(CTileCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_PRINTCLIENT, &CTileCtrl::OnPrintClient)
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEACTIVATE()
    ON_WM_HSCROLL()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CTileCtrl::CTileCtrl(int nTitlePointSize, int nTextPointSize, int nImageSize)
    : m_bAutoWidth(TRUE), m_bAutoHeight(TRUE), m_bCheckBoxes(FALSE), m_bEdge(FALSE), m_nEdgeStyle(EDGE_ETCHED),
      m_nEdgeSides(BF_LEFT | BF_BOTTOM), m_nTileHeight(48), m_nTileWidth(200), m_nMargin(4), m_nGap(0), m_nMinWidth(0),
      m_nImageSize(nImageSize == 64 ? 64 : 32), m_nCheckSize(16), m_nTextIndent(0), m_crTitle(0x408000), m_crText(0),
      m_crTile(::GetSysColor(COLOR_BTNFACE)), m_crHighlight(0x80C080), m_crBackground(::GetSysColor(COLOR_BTNFACE)),
      m_bAllowScrollBar(TRUE), m_bFitWidth(FALSE), m_bRedraw(TRUE), m_nSelected(-1), m_bFocused(FALSE), m_bInitialised(FALSE),
      m_bScrollBarVisible(FALSE), m_nFirstVisibleColumn(0), m_nColumns(0), m_nVisibleColumns(0), m_nTitleHeight(0),
      m_nTextWidth(0), m_nTextHeight(0), m_nFitWidth(0), m_nCtrlId(0), m_hHandCursor(NULL), m_pImageList(NULL), m_pCheckImageList(NULL)
{
    // Loaded without LR_SHARED, so this cursor belongs to the control and the destructor destroys
    // it.
    m_hHandCursor = static_cast<HCURSOR>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_HAND_CURSOR), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
    RegisterWindowClass();
    // Point fonts are sized in tenths of a point: 90 means 9 points. The same holds for lfHeight
    // below, as CreatePointFontIndirect reads it that way.
    m_fontText.CreatePointFont(nTextPointSize, L"MS Shell Dlg");
    LOGFONT lf = {};
    lf.lfHeight = nTitlePointSize;
    lf.lfWeight = FW_BOLD;
    // Zero would mean the ANSI character set, so the zeroed structure needs this set explicitly.
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(lf.lfFaceName, L"MS Shell Dlg");
    m_fontTitle.CreatePointFontIndirect(&lf);
    m_brBackground.CreateSolidBrush(m_crBackground);
}

CTileCtrl::~CTileCtrl()
{
    // OnDestroy has already emptied the list if the window was destroyed normally; this frees
    // items added to a control that never got a window. No notifications are sent here.
    FreeItems();
    if (m_hHandCursor)
        ::DestroyCursor(m_hHandCursor);
    m_hHandCursor = NULL;
    if (m_wndScrollBar.GetSafeHwnd())
        m_wndScrollBar.DestroyWindow();
}

void CTileCtrl::FreeItems()
{
    // The array holds bare pointers and RemoveAll frees none of the items, so they are deleted
    // first.
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); i++)
        delete static_cast<CTileCtrlItem*>(m_arrItems.GetAt(i));
    m_arrItems.RemoveAll();
}

void CTileCtrl::RegisterWindowClass()
{
    // Global: dialog templates of the language libraries name the class (their module differs).
    if (!RegisterControlClass(s_szClassName, CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW))
        AfxThrowResourceException();
}

BOOL CTileCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(s_szClassName, L"", dwStyle, rect, pParentWnd, nID);
}

CTileCtrlItem* CTileCtrl::Item(int nIndex) const
{
    // A bad index throws here, whereas GetItem answers NULL. Callers that take an index from
    // outside test its range before calling.
    if (nIndex < 0 || nIndex >= GetItemCount())
        AfxThrowInvalidArgException();
    return static_cast<CTileCtrlItem*>(m_arrItems.GetAt(nIndex));
}

const CTileCtrlItem* CTileCtrl::GetItem(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetItemCount())
        return NULL;
    return Item(nIndex);
}

// ---------------------------------------------------------------------------------------------
// Notifications

LRESULT CTileCtrl::Notify(int nCode, DWORD dwHitFlags, int nIndex)
{
    // Without a window there is nobody to tell, and the result is 0; this lets tiles be added
    // before the window is created.
    CWnd* pParent = GetSafeHwnd() ? GetParent() : NULL;
    if (!pParent)
        return 0;
    NMTILECTRL nm = {};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = static_cast<UINT>(nCode);
    nm.dwHitFlags = dwHitFlags;
    nm.iItem = nIndex;
    // An index of -1, as for a click beside the tiles, carries item data 0.
    nm.dwItemData = (nIndex >= 0 && nIndex < GetItemCount()) ? Item(nIndex)->dwData : 0;
    // SendMessage returns after the parent has handled the notice, so nm may live on the stack.
    // The parent may change the list meanwhile, so an item pointer taken before this call should
    // not be used after it.
    return pParent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CTileCtrl::NotifyPlain(int nCode)
{
    // Serves the focus notices, which concern the control and no tile, so a bare NMHDR is enough.
    CWnd* pParent = GetParent();
    if (!pParent)
        return;
    NMHDR hdr = {};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hdr.code = static_cast<UINT>(nCode);
    pParent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

// ---------------------------------------------------------------------------------------------
// Tiles

int CTileCtrl::InsertItem(int nIndex, LPCTSTR lpszTitle, LPCTSTR lpszText, int nImage, BOOL bColumnBreak)
{
    CTileCtrlItem* pItem = new CTileCtrlItem;
    pItem->title = lpszTitle ? lpszTitle : L"";
    pItem->text = lpszText ? lpszText : L"";
    pItem->nImage = nImage;
    pItem->bColumnBreak = bColumnBreak ? 1 : 0;
    // An index out of range appends: with 3 tiles, both -1 and 7 become 3, while 3 itself is
    // valid.
    if (nIndex < 0 || nIndex > GetItemCount())
        nIndex = GetItemCount();
    m_arrItems.InsertAt(nIndex, pItem);
    // While nothing is selected, the inserted tile becomes the selection; no TILEN_SELECTED is
    // sent for it.
    if (m_nSelected == -1)
        m_nSelected = nIndex;
    Redraw();
    Notify(TILEN_INSERTITEM, 0, nIndex);
    return nIndex;
}

int CTileCtrl::InsertItemFromResources(int nIndex, UINT nTitleID, UINT nTextID, int nImage, BOOL bColumnBreak)
{
    CString strTitle, strText;
    // An id that cannot be loaded leaves its text empty, and the tile is still inserted.
    strTitle.LoadString(nTitleID);
    strText.LoadString(nTextID);
    return InsertItem(nIndex, strTitle, strText, nImage, bColumnBreak);
}

void CTileCtrl::DeleteItem(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetItemCount())
        return;
    // Sent before the item is deleted, so the parent still gets its dwItemData and can release
    // what it stands for.
    Notify(TILEN_DELETEITEM, 0, nIndex);
    delete Item(nIndex);
    m_arrItems.RemoveAt(nIndex);
    // A selection at or after the deleted tile moves to the tile before the deleted one: deleting
    // tile 2 while it is selected selects tile 1, and deleting tile 0 leaves -1, with no notice of
    // a new selection.
    if (nIndex <= m_nSelected)
    {
        m_nSelected = nIndex - 1;
        if (m_nSelected >= GetItemCount())
            m_nSelected = -1;
        if (m_nSelected >= 0)
            Notify(TILEN_SELECTED, 0, m_nSelected);
    }
    Redraw();
}

void CTileCtrl::DeleteAllItems()
{
    // Drawing is held off so that the emptied list is drawn once, at the end. The old value is put
    // back rather than TRUE, so a suspension begun by the caller stays in force.
    BOOL bRedraw = m_bRedraw;
    m_bRedraw = FALSE;
    while (GetItemCount() > 0)
        DeleteItem(0);
    m_bRedraw = bRedraw;
    Redraw();
}

DWORD_PTR CTileCtrl::GetItemData(int nIndex) const
{
    const CTileCtrlItem* pItem = GetItem(nIndex);
    return pItem ? pItem->dwData : 0;
}

void CTileCtrl::SetItemData(int nIndex, DWORD_PTR dwData)
{
    if (nIndex >= 0 && nIndex < GetItemCount())
        Item(nIndex)->dwData = dwData;
}

BOOL CTileCtrl::GetItemCheck(int nIndex) const
{
    const CTileCtrlItem* pItem = GetItem(nIndex);
    return pItem && pItem->bChecked;
}

void CTileCtrl::SetItemCheck(int nIndex, BOOL bChecked)
{
    if (nIndex < 0 || nIndex >= GetItemCount())
        return;
    CTileCtrlItem* pItem = Item(nIndex);
    // Reduced to 0 or 1, so that two different nonzero BOOL values compare as the same state.
    BYTE bNew = bChecked ? 1 : 0;
    if (pItem->bChecked == bNew)
        return;
    // Stored before the notice goes out: a parent that sets the same state again from its handler
    // returns at the comparison above instead of starting another round.
    pItem->bChecked = bNew;
    Notify(bNew ? TILEN_CHECKED : TILEN_UNCHECKED, 0, nIndex);
    Redraw();
}

void CTileCtrl::SetCurSel(int nIndex)
{
    // -1 is accepted and clears the selection. An unchanged index returns without notices or
    // drawing, which OnSetCursor relies on, since it calls here again and again while the mouse
    // moves over a tile.
    if (nIndex < -1 || nIndex >= GetItemCount() || nIndex == m_nSelected)
        return;
    // The old tile's notice goes out while m_nSelected still names it; the new tile's follows
    // after the change.
    if (m_nSelected != -1)
        Notify(TILEN_DESELECTED, 0, m_nSelected);
    m_nSelected = nIndex;
    if (nIndex != -1)
        Notify(TILEN_SELECTED, 0, nIndex);
    Redraw();
}

// ---------------------------------------------------------------------------------------------
// Layout

void CTileCtrl::Measure()
{
    CRect rcWindow;
    GetWindowRect(rcWindow);
    // Room for text in the window: with a margin of 4 and an image of 32, a width of 300 leaves
    // 300 - 8 - 32 = 260, and check boxes of 16 take another 20, leaving 240.
    int nAvailable = rcWindow.Width() - 2 * m_nMargin - m_nImageSize - (m_bCheckBoxes ? m_nCheckSize + m_nMargin : 0);
    // When Layout narrows the tiles, the text must also fit into the narrowed tile.
    if (m_nFitWidth > 0)
        nAvailable = std::min(nAvailable, m_nFitWidth - TextLeftRoom());
    if (nAvailable < 0)
        nAvailable = 0;
    m_nTitleHeight = 0;
    m_nTextWidth = m_bAutoWidth ? 0 : m_nTileWidth;
    // A tile held at its minimum width gives its description the room beside the image (less the
    // ten pixels the measure adds to the wrapped width), so the description wraps at that width
    // instead of the widest title's and the tile stays at its minimum width.
    if (m_bAutoWidth)
        m_nTextWidth = std::min(std::max(0, m_nMinWidth - TextLeftRoom() - 10), nAvailable);
    m_nTextHeight = m_bAutoHeight ? 0 : m_nTileHeight;

    CDC* pDC = GetDC();
    if (!pDC)
        return;
    CFont* pOld = pDC->SelectObject(&m_fontTitle);
    // The titles go first because the widest one sets the width at which the second loop wraps the
    // descriptions.
    for (int i = 0; i < GetItemCount(); i++)
    {
        CSize size = pDC->GetTextExtent(Item(i)->title);
        m_nTextWidth = std::max(m_nTextWidth, static_cast<int>(size.cx));
        m_nTextWidth = std::min(m_nTextWidth, nAvailable);
        m_nTitleHeight = std::max(m_nTitleHeight, static_cast<int>(size.cy));
    }
    for (int i = 0; i < GetItemCount(); i++)
    {
        pDC->SelectObject(&m_fontTitle);
        // TitleHeight measures with the font selected in pDC, so the title font has to be selected
        // again for each tile.
        const int nTitle = TitleHeight(pDC, Item(i)->title, m_nTextWidth);
        pDC->SelectObject(&m_fontText);
        CRect rc(0, 0, m_nTextWidth, 0);
        // DT_CALCRECT draws nothing; it sets rc to the height of the wrapped lines and the width
        // of the widest one.
        pDC->DrawText(Item(i)->text, rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        // The 2 is the gap between title and description, and DrawTile must use the same: a title
        // of 16 and a description of 39 need 57.
        m_nTextHeight = std::max(m_nTextHeight, rc.Height() + nTitle + 2);
        // A widest line of 140 asks for 150. The width can thus grow from tile to tile, and later
        // descriptions wrap at the wider value.
        m_nTextWidth = std::max(m_nTextWidth, rc.Width() + 10);
        m_nTextWidth = std::min(m_nTextWidth, nAvailable);
    }
    pDC->SelectObject(pOld);
    ReleaseDC(pDC);
}

void CTileCtrl::GetPartRects(const CTileCtrlItem* pItem, CRect& rcCheck, CRect& rcImage, CRect& rcText) const
{
    (void)pItem;
    // The rectangles are relative to the tile's top-left corner, and callers shift either them or
    // the point. With margin 4, check box 16, image 32 and height 48, the check box spans 4 to 20
    // across, the image 24 to 56, and the text starts at 60; without check boxes the image spans 4
    // to 36 and the text starts at 40.
    const int W = EffectiveWidth(), H = m_nTileHeight, M = m_nMargin, C = m_nCheckSize, I = m_nImageSize;
    (void)W;
    if (m_bCheckBoxes)
    {
        // Centred when the tile is taller than the box: (48 - 16) / 2 = 16. Otherwise it starts at
        // the margin, so the offset cannot go negative. Image and text follow the same rule.
        int top = H <= C ? M : (H - C) / 2;
        rcCheck.SetRect(M, top, M + C, top + C);
    }
    else
        rcCheck.SetRectEmpty();
    int left = (m_bCheckBoxes ? rcCheck.right : 0) + M;
    int top = H > I ? (H - I) / 2 : M;
    rcImage.SetRect(left, top, left + I, top + I);
    left = rcImage.right + M;
    top = H > m_nTextHeight ? (H - m_nTextHeight) / 2 : M;
    rcText.SetRect(left, top, left + m_nTextWidth, top + m_nTextHeight);
}

// Places the tiles for this client rectangle; answers whether they overflow it to the right.
bool CTileCtrl::PlaceTiles(const CRect& rcClient)
{
    const int W = EffectiveWidth(), H = m_nTileHeight;
    int left = 0, top = 0, column = 0, row = 0;
    bool bOverflow = false;
    for (int i = 0; i < GetItemCount(); i++)
    {
        CTileCtrlItem* pItem = Item(i);
        // In a client 200 high, tiles of 48 without a gap start at 0, 48, 96 and 144; a fifth
        // would end at 240 and opens a new column. Testing row keeps a tile taller than the client
        // from leaving empty columns, and makes a break on the first tile of a column do nothing.
        if (row != 0 && (pItem->bColumnBreak || top + H > rcClient.Height()))
        {
            left += W;
            top = 0;
            row = 0;
            column++;
        }
        // Places are stored unscrolled; DrawTile and HitTest apply the first visible column
        // themselves.
        pItem->nLeft = left;
        pItem->nTop = top;
        pItem->nColumn = column;
        pItem->nRow = row;
        if (left + W > rcClient.right)
            bOverflow = true;
        top += m_nGap + H;
        row++;
    }
    m_nColumns = GetItemCount() > 0 ? column + 1 : 0;
    return bOverflow;
}

// The height of a title in the title font (selected in pDC): one line, or where the tiles are
// narrowed to fit, the lines it breaks into at the width.
int CTileCtrl::TitleHeight(CDC* pDC, const CString& strTitle, int nWidth) const
{
    // m_nTitleHeight is the tallest single title line, found by the first loop of Measure, so that
    // loop must have run before this is called.
    if (m_nFitWidth <= 0)
        return m_nTitleHeight;
    CRect rc(0, 0, std::max(1, nWidth), 0);
    pDC->DrawText(strTitle, rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // An empty or short title still takes a full line, which keeps the descriptions below the
    // titles.
    return std::max(m_nTitleHeight, static_cast<int>(rc.Height()));
}

// The tiles' width and height from their texts (and the width they narrow to).
void CTileCtrl::SizeTiles()
{
    // Comes first because the width and height below are built from the text sizes it finds.
    Measure();
    if (m_bAutoWidth)
        m_nTileWidth = TextLeftRoom() + m_nTextWidth;
    m_nTileWidth = std::max(m_nTileWidth, m_nMinWidth);
    // Applied after the minimum, so narrowing wins: a minimum of 250 with a fit width of 200 gives
    // 200.
    if (m_nFitWidth > 0)
        m_nTileWidth = std::min(m_nTileWidth, m_nFitWidth);
    if (m_bAutoHeight)
    {
        // The tile takes the tallest of its parts plus margins: an image of 32 with margin 4 gives
        // 40, and a text 57 high raises that to 65.
        int H = 2 * m_nMargin + m_nImageSize;
        if (m_bCheckBoxes)
            H = std::max(H, 2 * m_nMargin + m_nCheckSize);
        m_nTileHeight = std::max(H, 2 * m_nMargin + m_nTextHeight);
    }
}

void CTileCtrl::Layout()
{
    // Cleared so that sizing starts from the natural widths; otherwise tiles narrowed once would
    // stay narrow after the window has grown.
    m_nFitWidth = 0;
    SizeTiles();
    CRect rcClient;
    GetClientRect(rcClient);
    if (m_bFitWidth && m_bAutoWidth)
    {
        // Each try gives every column of the last placing an equal share of the width; narrower
        // tiles grow taller and may need one more column, so this repeats while it helps. A tile
        // keeps at least twice its image's width for its text.
        const int nLeast = TextLeftRoom() + 2 * m_nImageSize;
        while (PlaceTiles(rcClient) && m_nColumns > 1)
        {
            // In a client 600 wide, two overflowing columns get 300 each. If the taller tiles then
            // need three columns, the next share is 200.
            const int nShare = rcClient.Width() / m_nColumns;
            // Stops when the share would be too narrow, or when no column was added and the share
            // would repeat. The width therefore shrinks on each pass and the loop must end.
            if (nShare < nLeast || (m_nFitWidth > 0 && nShare >= m_nFitWidth))
                break;
            m_nFitWidth = nShare;
            SizeTiles();
        }
    }
    // A tile width of 0 (automatic width off) counts as one pixel, so the division holds.
    m_nVisibleColumns = rcClient.Width() / EffectiveWidth();

    if (PlaceTiles(rcClient))
    {
        // The scroll bar's strip lowers the usable height, so fewer rows may fit and the tiles are
        // placed a second time, perhaps in more columns.
        rcClient.bottom -= ::GetSystemMetrics(SM_CYHSCROLL);
        PlaceTiles(rcClient);
        if (m_bAllowScrollBar && m_wndScrollBar.GetSafeHwnd())
        {
            // The largest first column that still fills the view: 5 columns with 2 visible allow
            // positions 0 to 3. A page of 1 lets the thumb reach nMax itself.
            int nMax = std::max(0, m_nColumns - m_nVisibleColumns);
            // Columns may have gone since the last scroll, through a deletion or a wider window.
            if (m_nFirstVisibleColumn > nMax)
                m_nFirstVisibleColumn = nMax;
            SCROLLINFO si = {};
            si.cbSize = sizeof(si);
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            si.nMax = nMax;
            si.nPage = 1;
            si.nPos = m_nFirstVisibleColumn;
            m_wndScrollBar.SetScrollInfo(&si, TRUE);
            m_wndScrollBar.ShowWindow(SW_SHOW);
            m_bScrollBarVisible = TRUE;
        }
    }
    else
    {
        // Everything fits: nothing may stay scrolled out of sight.
        m_nFirstVisibleColumn = 0;
        if (m_bScrollBarVisible && m_wndScrollBar.GetSafeHwnd())
            m_wndScrollBar.ShowWindow(SW_HIDE);
        m_bScrollBarVisible = FALSE;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CTileCtrl::DrawTile(CDC* pDC, int nIndex)
{
    CTileCtrlItem* pItem = Item(nIndex);
    // Columns scrolled off to the left are skipped; tiles beyond the right edge are left to
    // clipping.
    if (pItem->nColumn < m_nFirstVisibleColumn)
        return;
    const int W = EffectiveWidth();
    CRect rcTile(0, 0, W, m_nTileHeight);
    // With tiles 200 wide and first visible column 1, a tile stored at 400 is drawn at 200.
    rcTile.OffsetRect(pItem->nLeft - m_nFirstVisibleColumn * W, pItem->nTop);
    pDC->FillSolidRect(rcTile, m_crTile);
    if (m_bEdge)
    {
        CRect rcEdge = rcTile;
        pDC->DrawEdge(rcEdge, m_nEdgeStyle, m_nEdgeSides);
    }
    if (m_bFocused && nIndex == m_nSelected)
    {
        TRIVERTEX vert[2] = {};
        vert[0].x = rcTile.left;
        vert[0].y = rcTile.top;
        // Gradient colours have 16 bits per channel, so the byte moves to the upper half: 0xC0
        // becomes 0xC000. The fade runs from the highlight at the left to the tile's own colour at
        // the right.
        vert[0].Red = static_cast<COLOR16>(GetRValue(m_crHighlight) << 8);
        vert[0].Green = static_cast<COLOR16>(GetGValue(m_crHighlight) << 8);
        vert[0].Blue = static_cast<COLOR16>(GetBValue(m_crHighlight) << 8);
        vert[1].x = rcTile.right;
        vert[1].y = rcTile.bottom;
        vert[1].Red = static_cast<COLOR16>(GetRValue(m_crTile) << 8);
        vert[1].Green = static_cast<COLOR16>(GetGValue(m_crTile) << 8);
        vert[1].Blue = static_cast<COLOR16>(GetBValue(m_crTile) << 8);
        GRADIENT_RECT gr = {0, 1};
        pDC->GradientFill(vert, 2, &gr, 1, GRADIENT_FILL_RECT_H);
    }
    CRect rcCheck, rcImage, rcText;
    GetPartRects(pItem, rcCheck, rcImage, rcText);
    rcCheck.OffsetRect(rcTile.TopLeft());
    rcImage.OffsetRect(rcTile.TopLeft());
    rcText.OffsetRect(rcTile.TopLeft());
    // Picture 1 of the check list is the unchecked state and picture 2 the checked one.
    if (m_bCheckBoxes && m_pCheckImageList)
        m_pCheckImageList->Draw(pDC, pItem->bChecked ? 2 : 1, rcCheck.TopLeft(), ILD_TRANSPARENT);
    if (m_pImageList && m_pImageList->GetSafeHandle() != NULL && pItem->nImage >= 0) {
        // The picture fills its place at the tile's image size, whatever size the list holds:
        // it is never cut, and never reaches into the text.
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_pImageList->GetSafeHandle(), &cx, &cy);
        if (cx == rcImage.Width() && cy == rcImage.Height()) {
            m_pImageList->Draw(pDC, pItem->nImage, rcImage.TopLeft(), ILD_TRANSPARENT);
        } else if (HICON hIcon = ImageList_GetIcon(m_pImageList->GetSafeHandle(), pItem->nImage, ILD_TRANSPARENT)) {
            ::DrawIconEx(pDC->GetSafeHdc(), rcImage.left, rcImage.top, hIcon, rcImage.Width(), rcImage.Height(), 0, NULL, DI_NORMAL);
            ::DestroyIcon(hIcon);
        }
    }
    // Title and description stay inside the tile: the description breaks between words and shows
    // only the lines that fit whole, the last one ending in an ellipsis when the text goes on.
    rcText.right = std::min(rcText.right, rcTile.right - m_nMargin);
    rcText.bottom = std::min(rcText.bottom, rcTile.bottom - 1);

    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    CFont* pOldFont = pDC->SelectObject(&m_fontTitle);
    COLORREF crOld = pDC->SetTextColor(m_crTitle);
    // A tile narrowed to fit breaks its title between words rather than cutting it.
    const UINT nTitleFormat = m_nFitWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    // Asked again at the width just cut to the tile, which can be less than the width Measure
    // used, so that the description starts below the title as drawn.
    const int nTitle = TitleHeight(pDC, pItem->title, rcText.Width());
    pDC->DrawText(pItem->title, rcText, nTitleFormat | DT_LEFT | DT_TOP | DT_NOPREFIX | DT_END_ELLIPSIS);
    rcText.top += nTitle + 2;
    // Shifted after the title is drawn, so the indent affects the description alone.
    rcText.left += m_nTextIndent;
    pDC->SelectObject(&m_fontText);
    pDC->SetTextColor(m_crText);
    if (rcText.right > rcText.left && rcText.bottom > rcText.top)
        pDC->DrawText(pItem->text, rcText, DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_LEFT | DT_TOP | DT_NOPREFIX);
    pDC->SetTextColor(crOld);
    // The control's fonts must not stay selected in a device context that belongs to the caller.
    pDC->SelectObject(pOldFont);
    pDC->SetBkMode(nOldMode);
}

void CTileCtrl::DrawControl(CDC* pDC)
{
    CRect rcClient;
    GetClientRect(rcClient);
    pDC->FillSolidRect(rcClient, m_crBackground);
    // With redrawing off, the background is still filled but no layout runs and no tiles appear.
    if (!m_bRedraw)
        return;
    // Laid out again before drawing, so handlers that merely invalidate the window, such as
    // OnHScroll, need no layout of their own.
    Layout();
    for (int i = 0; i < GetItemCount(); i++)
        DrawTile(pDC, i);
}

void CTileCtrl::Redraw()
{
    if (!GetSafeHwnd() || !m_bRedraw)
        return;
    // A control not on the screen is only laid out: it paints when it is shown.
    if (!IsWindowVisible()) {
        Layout();
        return;
    }
    CRect rcClient;
    GetClientRect(rcClient);
    if (m_bScrollBarVisible)
        rcClient.bottom -= ::GetSystemMetrics(SM_CYHSCROLL);
    CClientDC dc(this);
    CDC dcMem;
    CBitmap bmp;
    // With no area or no bitmap nothing can be drawn, yet the layout still runs, since HitTest and
    // the arrow keys depend on the stored places.
    if (rcClient.Width() <= 0 || rcClient.Height() <= 0 || !dcMem.CreateCompatibleDC(&dc) ||
        !bmp.CreateCompatibleBitmap(&dc, rcClient.Width(), std::max(1, static_cast<int>(rcClient.Height()))))
    {
        Layout();
        return;
    }
    CBitmap* pOld = dcMem.SelectObject(&bmp);
    // Drawn into the bitmap first and copied in one go, which avoids flicker. This goes straight
    // to the window without waiting for WM_PAINT.
    DrawControl(&dcMem);
    // The layout may have shown or hidden the scroll bar; leave its strip to it.
    int nHeight = rcClient.Height();
    if (m_bScrollBarVisible)
    {
        CRect rcFull;
        GetClientRect(rcFull);
        // If the bar appeared during this drawing, the bitmap still has the full height: 300 with
        // a bar of 17 copies 283 and leaves the bar uncovered.
        nHeight = std::min(nHeight, static_cast<int>(rcFull.Height() - ::GetSystemMetrics(SM_CYHSCROLL)));
    }
    dc.BitBlt(0, 0, rcClient.Width(), nHeight, &dcMem, 0, 0, SRCCOPY);
    // The bitmap has to be out of the device context before both are destroyed at the end of the
    // function.
    dcMem.SelectObject(pOld);
}

void CTileCtrl::Initialise()
{
    // Runs its body once, at the first paint or print. Until then the scroll bar has no window,
    // which is why Layout and OnSize test its handle.
    if (m_bInitialised)
        return;
    m_nCtrlId = static_cast<UINT>(GetDlgCtrlID());
    CRect rcClient;
    GetClientRect(rcClient);
    int cy = ::GetSystemMetrics(SM_CYHSCROLL);
    // Created without WS_VISIBLE on the bottom strip of the client; Layout shows it when the tiles
    // overflow.
    m_wndScrollBar.Create(WS_CHILD | 6, CRect(0, rcClient.bottom - cy, rcClient.right, rcClient.bottom), this, 1);
    m_bInitialised = TRUE;
}

void CTileCtrl::OnPaint()
{
    Initialise();
    CPaintDC dc(this);
    CRect rcUpdate = dc.m_ps.rcPaint;
    if (rcUpdate.IsRectEmpty())
        return;
    CRect rcClient;
    GetClientRect(rcClient);
    CDC dcMem;
    CBitmap bmp;
    if (!dcMem.CreateCompatibleDC(&dc) || !bmp.CreateCompatibleBitmap(&dc, rcClient.Width(), rcClient.Height()))
        return;
    CBitmap* pOld = dcMem.SelectObject(&bmp);
    DrawControl(&dcMem);
    // Worked out after DrawControl, because the layout in it may have shown or hidden the bar.
    int nHeight = rcClient.Height();
    if (m_bScrollBarVisible)
        nHeight -= ::GetSystemMetrics(SM_CYHSCROLL);
    dc.BitBlt(0, 0, rcClient.Width(), nHeight, &dcMem, 0, 0, SRCCOPY);
    dcMem.SelectObject(pOld);
}

BOOL CTileCtrl::OnEraseBkgnd(CDC* pDC)
{
    (void)pDC;
    // Claims the background as erased: DrawControl fills it in the bitmap, and erasing on the
    // screen first would flicker.
    return TRUE;
}

LRESULT CTileCtrl::OnPrintClient(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // A print request can come before the first paint, so the setup is repeated here; a second
    // call does nothing.
    Initialise();
    DrawControl(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Input

int CTileCtrl::HitTest(CPoint point, UINT* pFlags) const
{
    if (pFlags)
        *pFlags = 0;
    const int W = EffectiveWidth();
    // The point is moved into unscrolled coordinates instead of shifting the tiles: with 2 columns
    // of 200 scrolled away, x = 30 becomes 430.
    point.x += m_nFirstVisibleColumn * W;
    for (int i = 0; i < GetItemCount(); i++)
    {
        const CTileCtrlItem* pItem = Item(i);
        CRect rcTile(pItem->nLeft, pItem->nTop, pItem->nLeft + W, pItem->nTop + m_nTileHeight);
        if (!rcTile.PtInRect(point))
            continue;
        UINT nFlags = TILEHT_ONITEM;
        CRect rcCheck, rcImage, rcText;
        GetPartRects(pItem, rcCheck, rcImage, rcText);
        CPoint pt = point - rcTile.TopLeft();
        // Without check boxes rcCheck is empty and contains no point, so the check flag cannot be
        // set.
        if (rcCheck.PtInRect(pt))
            nFlags |= TILEHT_ONCHECK;
        if (rcImage.PtInRect(pt))
            nFlags |= TILEHT_ONIMAGE;
        if (rcText.PtInRect(pt))
            nFlags |= TILEHT_ONTEXT;
        if (pFlags)
            *pFlags = nFlags;
        return i;
    }
    // Reached for a point in a gap between tiles or beside them; the flags stay 0.
    return -1;
}

void CTileCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CWnd* pParent = GetParent();
    if (pParent)
    {
        NMKEY nmk = {};
        nmk.hdr.hwndFrom = m_hWnd;
        nmk.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nmk.hdr.code = static_cast<UINT>(NM_KEYDOWN);
        nmk.nVKey = nChar;
        nmk.uFlags = nFlags;
        // The parent sees the key first, and a nonzero answer means it has dealt with it.
        if (pParent->SendMessage(WM_NOTIFY, nmk.hdr.idFrom, reinterpret_cast<LPARAM>(&nmk)) != 0)
            return;
    }
    // Read after the notification, as the parent may have changed the list in its handler.
    const int nCount = GetItemCount();
    switch (nChar)
    {
    case VK_SPACE:
        // The space bar acts only where there are check boxes, and then like Return. Neither
        // changes the check itself: TILEN_ACTIVATE goes to the parent, which can call
        // SetItemCheck.
        if (!m_bCheckBoxes)
            return;
        [[fallthrough]];
    case VK_RETURN:
        if (m_nSelected >= 0 && m_nSelected < nCount)
            Notify(TILEN_ACTIVATE, 0, m_nSelected);
        return;
    case VK_UP:
        // Up and Down follow the list order, so Up from the top of a column goes to the last tile
        // of the column before.
        if (m_nSelected >= 1)
            SetCurSel(m_nSelected - 1);
        return;
    case VK_DOWN:
        if (m_nSelected + 1 < nCount)
            SetCurSel(m_nSelected + 1);
        return;
    case VK_LEFT:
    {
        if (m_nSelected < 0 || m_nSelected >= nCount)
            return;
        const CTileCtrlItem* pSel = Item(m_nSelected);
        if (pSel->nColumn == 0)
            return;
        int nFound = -1;
        // The list runs column by column, so the last match is the nearest column that has this
        // row. If tiles 0 to 2 fill column 0, tile 3 stands alone in column 1 and tiles 4 to 6
        // fill column 2, Left from tile 6 goes to tile 2.
        for (int i = 0; i < m_nSelected; i++)
            if (Item(i)->nColumn < pSel->nColumn && Item(i)->nRow == pSel->nRow)
                nFound = i;
        if (nFound >= 0)
            SetCurSel(nFound);
        return;
    }
    case VK_RIGHT:
    {
        if (m_nSelected < 0 || m_nSelected >= nCount)
            return;
        const CTileCtrlItem* pSel = Item(m_nSelected);
        // Here the first match is the nearest: in the same arrangement Right from tile 2 skips
        // column 1 and goes to tile 6. Without a match the selection stays.
        for (int i = 0; i < nCount; i++)
            if (Item(i)->nColumn > pSel->nColumn && Item(i)->nRow == pSel->nRow)
            {
                SetCurSel(i);
                return;
            }
        return;
    }
    default:
        CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    }
}

UINT CTileCtrl::OnGetDlgCode()
{
    UINT nCode = DLGC_WANTARROWS | DLGC_WANTCHARS;
    const MSG* pMsg = AfxGetCurrentMessage();
    // For WM_GETDLGCODE, lParam points to the key message being considered, or is NULL for a
    // general question.
    const MSG* pPending = pMsg ? reinterpret_cast<const MSG*>(pMsg->lParam) : NULL;
    // Claims Return alone, so that it activates the tile instead of the dialog's default button,
    // while Tab and Escape keep their dialog meaning.
    if (pPending && pPending->message == WM_KEYDOWN && pPending->wParam == VK_RETURN)
        nCode |= DLGC_WANTALLKEYS;
    return nCode;
}

namespace {

// The last left press on any tile control of the thread: a press on another tile control within
// the double-click time and rectangle of it is the second half of a double click whose first
// press made this control appear (a wizard's next page under the mouse).
struct LastPress
{
    HWND hWnd;
    LONG nTime;
    POINT pt;
};
// A NULL window means there is no press to pair with. Time and position are those of the message,
// in milliseconds and screen pixels, so presses on different controls can be compared.
LastPress g_lastPress = {NULL, 0, {0, 0}};

bool SecondHalfElsewhere(HWND hWnd, CPoint point)
{
    const LONG nTime = ::GetMessageTime();
    const DWORD dwPos = ::GetMessagePos();
    // The halves are signed: on a monitor left of the primary one, 0xFFF6 stands for -10.
    const POINT pt = {static_cast<short>(LOWORD(dwPos)), static_cast<short>(HIWORD(dwPos))};
    // Only a press taken from the input queue has its time and place there; a press sent to the
    // control is its own.
    POINT ptScreen = point;
    ::ClientToScreen(hWnd, &ptScreen);
    if (abs(ptScreen.x - pt.x) > 1 || abs(ptScreen.y - pt.y) > 1) {
        // Forgetting the earlier press keeps a sent press from standing between two real ones and
        // having them paired.
        g_lastPress.hWnd = NULL;
        return false;
    }
    // The earlier press is copied before this one replaces it, and this one is recorded whatever
    // the answer.
    const LastPress last = g_lastPress;
    g_lastPress.hWnd = hWnd;
    g_lastPress.nTime = nTime;
    g_lastPress.pt = pt;
    // A second press on the same control is an ordinary one; Windows reports its double clicks
    // there as WM_LBUTTONDBLCLK.
    if (last.hWnd == NULL || last.hWnd == hWnd)
        return false;
    // With a double-click time of 500, presses at 1000 and 1300 are 300 apart and pair up if the
    // positions are close enough too. A negative difference is refused before the cast to
    // unsigned.
    const LONG nSince = nTime - last.nTime;
    return nSince >= 0 && static_cast<UINT>(nSince) <= ::GetDoubleClickTime() &&
           abs(pt.x - last.pt.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) / 2 && abs(pt.y - last.pt.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

} // namespace

void CTileCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    if (SecondHalfElsewhere(m_hWnd, point))
        return;  // the click it completes has acted already, on the control it began on
    UINT nHit = 0;
    int nIndex = HitTest(point, &nHit);
    if (nIndex >= 0)
    {
        // Selected before NM_CLICK goes out, so the parent finds the clicked tile already current;
        // nHit tells it which part was hit.
        SetCurSel(nIndex);
        Redraw();
        Notify(NM_CLICK, nHit, nIndex);
    }
    else
        Notify(NM_CLICK, 0, -1);
}

void CTileCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // This press is recorded for later comparison as well, even when it arrives as a double click.
    if (SecondHalfElsewhere(m_hWnd, point))
        return;
    UINT nHit = 0;
    int nIndex = HitTest(point, &nHit);
    if (nIndex < 0)
        return;
    SetCurSel(nIndex);
    Redraw();
    Notify(TILEN_ACTIVATE, nHit, nIndex);
}

BOOL CTileCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    CPoint pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    int nIndex = HitTest(pt);
    // Hovering is enough to select: the tile under the mouse takes the selection and the control
    // takes the focus, with their notices, before a button is pressed.
    if (nIndex >= 0 && nHitTest == HTCLIENT)
    {
        if (m_hHandCursor)
            ::SetCursor(m_hHandCursor);
        if (::GetFocus() != m_hWnd)
            SetFocus();
        SetCurSel(nIndex);
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

int CTileCtrl::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    // A click that activates the window gives the control the focus before the press itself is
    // handled.
    SetFocus();
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

void CTileCtrl::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    (void)pScrollBar;
    int nFirst = m_nFirstVisibleColumn;
    switch (nSBCode)
    {
    case SB_LINELEFT:
    case SB_PAGELEFT:
        // Line and page commands both move by one column.
        if (nFirst >= 1)
            nFirst--;
        break;
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        if (nFirst < m_nColumns - m_nVisibleColumns)
            nFirst++;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        nFirst = static_cast<int>(nPos);
        break;
    case SB_LEFT:
        nFirst = 0;
        break;
    case SB_RIGHT:
        // This can lie beyond the last useful position: with 5 columns it is 4, and if 2 are
        // visible Layout brings it back to 3 at the next paint.
        nFirst = m_nColumns - 1;
        break;
    default:
        return;
    }
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst == m_nFirstVisibleColumn)
        return;
    m_nFirstVisibleColumn = nFirst;
    if (m_wndScrollBar.GetSafeHwnd())
        m_wndScrollBar.SetScrollPos(nFirst);
    // Left to WM_PAINT, so several quick thumb movements can share one drawing.
    Invalidate(FALSE);
}

void CTileCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The bar follows the bottom edge even while hidden, so Layout has only to show it.
    if (m_wndScrollBar.GetSafeHwnd())
    {
        int h = ::GetSystemMetrics(SM_CYHSCROLL);
        m_wndScrollBar.MoveWindow(0, cy - h, cx, h);
    }
    Redraw();
}

void CTileCtrl::OnSetFocus(CWnd* pOldWnd)
{
    CWnd::OnSetFocus(pOldWnd);
    // Set before the drawing, which shows the selection's highlight only while this is TRUE.
    m_bFocused = TRUE;
    Redraw();
    NotifyPlain(NM_SETFOCUS);
}

void CTileCtrl::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    NotifyPlain(NM_KILLFOCUS);
    m_bFocused = FALSE;
    Redraw();
}

void CTileCtrl::OnDestroy()
{
    // Drawing stays off from here on. The items are removed directly instead of through
    // DeleteItem, which would also deal with the selection.
    m_bRedraw = FALSE;
    while (GetItemCount() > 0)
    {
        // The window and its parent still exist at this point, so the parent can release each
        // tile's data, as with an ordinary deletion.
        Notify(TILEN_DELETEITEM, 0, 0);
        delete Item(0);
        m_arrItems.RemoveAt(0);
    }
    m_nSelected = -1;
    if (m_wndScrollBar.GetSafeHwnd())
        m_wndScrollBar.DestroyWindow();
    CWnd::OnDestroy();
}
