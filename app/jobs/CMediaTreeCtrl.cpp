// The media tree: column texts in item records, painting beside the tree's own parts, sorting,
// selection of several items and the mouse as the media list wants it.
#include "CMediaTreeCtrl.h"
#include "CMediaList.h"

#include <windowsx.h>
#include <algorithm>

namespace {

// Keeps a multi-column tree in which the control's own item labels are empty and the visible texts
// live in a heap record behind the item's lParam. Inserting an item makes the record, the setters
// change it, painting and sorting read it, and the tree's delete notification frees it with the
// caller's data. Painting shifts the whole drawing by m_nOffset, and hit testing takes the same
// offset off again, so the two must stay in step. Mouse presses are handled here instead of by the
// base class, and changes to columns, items or open branches end in RecalcList, which makes the
// owning list fit its layout again.
const wchar_t kSeparator = 0xFFB6;
const wchar_t kEllipsis[] = L"...";

// The run of digits that starts at the text's first digit (empty when it has none) and what
// stands before it.
void SplitNumber(const CString& text, CString& prefix, CString& digits)
{
    const int nFirst = text.FindOneOf(L"0123456789");
    if (nFirst < 0) {
        prefix = text;
        digits.Empty();
        return;
    }
    // Just the first run counts: "Disc 12 of 30" gives the prefix "Disc " and the digits "12", and
    // the rest is left to the full text comparison in CompareRecords.
    prefix = text.Left(nFirst);
    int nEnd = nFirst;
    while (nEnd < text.GetLength() && text[nEnd] >= L'0' && text[nEnd] <= L'9')
        nEnd++;
    digits = text.Mid(nFirst, nEnd - nFirst);
}

// Two digit runs as numbers, of any length: fewer significant digits is smaller.
int CompareDigits(const CString& a, const CString& b)
{
    // Leading zeros are skipped, but the last digit is kept, so "000" still compares as "0". No
    // conversion to an integer takes place, so long runs cannot overflow.
    int i = 0, j = 0;
    while (i < a.GetLength() - 1 && a[i] == L'0')
        i++;
    while (j < b.GetLength() - 1 && b[j] == L'0')
        j++;
    const int la = a.GetLength() - i, lb = b.GetLength() - j;
    // A missing number equals zero and is smaller than any other: "" against "0" gives 0, ""
    // against "5" gives -1. This must come before the length test, which would call "" smaller
    // than "0".
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() ? (b.IsEmpty() || (lb == 1 && b[j] == L'0') ? 0 : -1) : ((la == 1 && a[i] == L'0') ? 0 : 1);
    if (la != lb)
        return la < lb ? -1 : 1;
    // With equal lengths and no leading zeros, character order is numeric order. Example: "007"
    // and "12" have already been decided by length (1 against 2), while "012" and "15" get here as
    // "12" and "15".
    const int c = wcscmp(a.GetString() + i, b.GetString() + j);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Column 0 exists from the start, because InsertItem and the TVM_GETITEMW answer use texts[0]
// without checking the size. The sort value starts at 1000 for every record, so items can be moved
// ahead of or behind the rest by a higher or lower value.
MediaTreeRecord::MediaTreeRecord()
    : pUserData(NULL), chSeparator(kSeparator), bBold(FALSE), crText(::GetSysColor(COLOR_WINDOWTEXT)), bHasChildren(FALSE),
      nSortValue(1000)
{
    texts.push_back(CString());
}

MediaTreeRecord::~MediaTreeRecord()
{
    delete pUserData;
}

CString MediaTreeRecord::GetJoinedText() const
{
    CString joined;
    for (size_t i = 0; i < texts.size(); i++) {
        // Empty columns keep their separator, so three texts give two separators even when the
        // middle one is empty, and column positions survive the joining.
        if (i > 0)
            joined += chSeparator;
        joined += texts[i];
    }
    return joined;
}

CMediaTreeCtrl::CMediaTreeCtrl()
    : m_pList(NULL), m_nColumns(0), m_nTotalWidth(0), m_nOffset(0), m_bContainersFirst(TRUE), m_bHeld(FALSE), m_nPressTimerId(0)
{
}

CMediaTreeCtrl::~CMediaTreeCtrl() {}

// Yields NULL for a null item, before the window exists, or when the item carries no record; the
// accessors build on this and turn it into FALSE, NULL or an empty text.
MediaTreeRecord* CMediaTreeCtrl::GetRecord(HTREEITEM hItem) const
{
    if (hItem == NULL || GetSafeHwnd() == NULL)
        return NULL;
    return reinterpret_cast<MediaTreeRecord*>(CTreeCtrl::GetItemData(hItem));
}

// Does nothing until a list is attached and has a window, so items and columns can be changed
// before that.
void CMediaTreeCtrl::RecalcList()
{
    if (m_pList != NULL && m_pList->GetSafeHwnd() != NULL)
        m_pList->RecalcLayout();
}

// The header control holds the widths and they are read from it on each call, so a column dragged
// by the user needs no copy kept here. An unknown column or a missing header counts as 0 pixels.
int CMediaTreeCtrl::GetColumnWidth(int nColumn) const
{
    HDITEMW item = {};
    item.mask = HDI_WIDTH;
    if (m_header.GetSafeHwnd() == NULL || !m_header.GetItem(nColumn, &item))
        return 0;
    return item.cxy;
}

// Measures the sample and the column's texts in all items, closed branches included, and widens
// the column if the widest does not fit. It does not narrow a column that is already wide enough.
void CMediaTreeCtrl::FitColumnToTexts(int nColumn, const CString& sample, int nGiver, int nGiverMin)
{
    if (m_header.GetSafeHwnd() == NULL || nColumn < 0 || nColumn >= m_nColumns || nGiver < 0 || nGiver >= m_nColumns)
        return;
    CClientDC dc(this);
    CFont* pOld = dc.SelectObject(&m_boldFont);
    // A cell shows its text whole when the text is 8 pixels narrower than the column (FitText).
    int nNeed = sample.IsEmpty() ? 0 : dc.GetTextExtent(sample).cx + 8;
    // An explicit stack walks the tree instead of recursion, so the depth of the tree does not use
    // up the call stack. The order of the visits does not matter for a maximum.
    std::vector<HTREEITEM> pending;
    for (HTREEITEM h = GetRootItem(); h != NULL; h = GetNextSiblingItem(h))
        pending.push_back(h);
    while (!pending.empty()) {
        const HTREEITEM h = pending.back();
        pending.pop_back();
        if (const MediaTreeRecord* pRecord = GetRecord(h)) {
            if (static_cast<size_t>(nColumn) < pRecord->texts.size() && !pRecord->texts[static_cast<size_t>(nColumn)].IsEmpty()) {
                dc.SelectObject(pRecord->bBold ? &m_boldFont : &m_font);
                nNeed = std::max(nNeed, static_cast<int>(dc.GetTextExtent(pRecord->texts[static_cast<size_t>(nColumn)]).cx) + 8);
            }
        }
        for (HTREEITEM c = GetChildItem(h); c != NULL; c = GetNextSiblingItem(c))
            pending.push_back(c);
    }
    // The old font goes back before the DC is released, since a font still selected into a DC must
    // not be left there.
    dc.SelectObject(pOld);
    const int nWidth = GetColumnWidth(nColumn);
    if (nNeed <= nWidth)
        return;
    const int nGiverWidth = GetColumnWidth(nGiver);
    // The giver loses no more than it has above its minimum. Example: need 120, width 100, giver
    // 200 with minimum 190: 20 are wanted but 10 are given, so the giver ends at 190, the column
    // at 120, and the total grows by 10.
    const int nGiven = std::min(nNeed - nWidth, std::max(0, nGiverWidth - nGiverMin));
    HDITEMW item = {};
    item.mask = HDI_WIDTH;
    item.cxy = nGiverWidth - nGiven;
    m_header.SetItem(nGiver, &item);
    item.cxy = nNeed;
    m_header.SetItem(nColumn, &item);
    // The sum must be renewed before RecalcList, because the list fits its scroll bar to the total
    // width.
    ComputeTotalWidth();
    RecalcList();
    Invalidate();
}

void CMediaTreeCtrl::ComputeTotalWidth()
{
    m_nTotalWidth = 0;
    for (int i = 0; i < m_nColumns; i++)
        m_nTotalWidth += GetColumnWidth(i);
}

int CMediaTreeCtrl::InsertColumn(int nIndex, LPCTSTR lpszHeading, int nAlignment, int nWidth)
{
    HDITEMW item = {};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = const_cast<LPWSTR>(lpszHeading);
    item.cxy = nWidth;
    item.fmt = HDF_OWNERDRAW | (nAlignment == 1 ? HDF_RIGHT : nAlignment == 2 ? HDF_CENTER : HDF_LEFT);
    const int nResult = m_header.InsertItem(nIndex, &item);
    // A refused column is not counted, so m_nColumns stays equal to the columns that painting and
    // measuring ask the header for.
    if (nResult < 0)
        return nResult;
    m_nColumns++;
    ComputeTotalWidth();
    RecalcList();
    Invalidate();
    return nResult;
}

// The other overloads end here. The new record takes ownership of pUserData when the insertion
// succeeds; when NULL is returned the caller still owns it and has to free it.
HTREEITEM CMediaTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszText, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                                     CMediaTreeUserData* pUserData, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    MediaTreeRecord* pRecord = new MediaTreeRecord;
    pRecord->texts[0] = lpszText != NULL ? lpszText : L"";
    pRecord->pUserData = pUserData;
    // TVI_ROOT is a marker and not a real item, so it must not be looked up. The flag on a real
    // parent is what lets CompareRecords put containers first without asking the tree during a
    // sort.
    if (MediaTreeRecord* pParent = GetRecord(hParent == TVI_ROOT ? NULL : hParent))
        pParent->bHasChildren = TRUE;
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    // The caller's mask decides about images, state and children, but text and lParam are set
    // regardless: the label is deliberately empty, and the lParam ties the record to the item.
    tvis.item.mask = (nMask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN)) | TVIF_TEXT | TVIF_PARAM;
    tvis.item.pszText = const_cast<LPWSTR>(L"");
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = reinterpret_cast<LPARAM>(pRecord);
    HTREEITEM hItem = CTreeCtrl::InsertItem(&tvis);
    if (hItem == NULL) {
        pRecord->pUserData = NULL;  // the caller keeps it
        delete pRecord;
        return NULL;
    }
    RecalcList();
    return hItem;
}

HTREEITEM CMediaTreeCtrl::InsertItem(LPCTSTR lpszText, int nImage, int nSelectedImage, HTREEITEM hParent, HTREEITEM hInsertAfter,
                                     CMediaTreeUserData* pUserData)
{
    return InsertItem(TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszText, nImage, nSelectedImage, 0, 0, pUserData, hParent, hInsertAfter);
}

HTREEITEM CMediaTreeCtrl::InsertItem(LPCTSTR lpszText, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(0, lpszText, 0, 0, 0, 0, NULL, hParent, hInsertAfter);
}

BOOL CMediaTreeCtrl::SetItemText(HTREEITEM hItem, int nColumn, LPCTSTR lpszText)
{
    MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL || nColumn < 0)
        return FALSE;
    // Writing past the last stored column grows the record: setting column 3 on a new item leaves
    // columns 1 and 2 as empty texts. The header's column count is not consulted, so texts may be
    // set before their columns exist.
    if (static_cast<int>(pRecord->texts.size()) <= nColumn)
        pRecord->texts.resize(static_cast<size_t>(nColumn) + 1);
    pRecord->texts[static_cast<size_t>(nColumn)] = lpszText != NULL ? lpszText : L"";
    RECT rc;
    // The tree gives no rectangle for an item under a closed parent; the text is stored all the
    // same and appears when the item is next painted.
    if (CTreeCtrl::GetItemRect(hItem, &rc, FALSE))
        InvalidateRect(&rc, FALSE);
    return TRUE;
}

BOOL CMediaTreeCtrl::SetItemText(HTREEITEM hItem, int nColumn, UINT nStringId)
{
    CString text;
    text.LoadString(nStringId);
    return SetItemText(hItem, nColumn, text);
}

CString CMediaTreeCtrl::GetItemText(HTREEITEM hItem, int nColumn) const
{
    const MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL || nColumn < 0 || nColumn >= static_cast<int>(pRecord->texts.size()))
        return CString();
    return pRecord->texts[static_cast<size_t>(nColumn)];
}

CMediaTreeUserData* CMediaTreeCtrl::GetItemUserData(HTREEITEM hItem) const
{
    const MediaTreeRecord* pRecord = GetRecord(hItem);
    return pRecord != NULL ? pRecord->pUserData : NULL;
}

// Takes ownership of pData and deletes what the item held before. On FALSE nothing was taken over
// and the data still belongs to the caller.
BOOL CMediaTreeCtrl::SetItemUserData(HTREEITEM hItem, CMediaTreeUserData* pData)
{
    MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL)
        return FALSE;
    // Passing the pointer the item already holds must not delete it, or the record would keep a
    // dangling pointer.
    if (pRecord->pUserData != pData)
        delete pRecord->pUserData;
    pRecord->pUserData = pData;
    return TRUE;
}

BOOL CMediaTreeCtrl::SetItemBold(HTREEITEM hItem, BOOL bBold, BOOL bRedraw)
{
    MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL)
        return FALSE;
    pRecord->bBold = bBold;
    if (bRedraw)
        Invalidate();
    return TRUE;
}

BOOL CMediaTreeCtrl::SetItemColor(HTREEITEM hItem, COLORREF crText, BOOL bRedraw)
{
    MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL)
        return FALSE;
    pRecord->crText = crText;
    if (bRedraw)
        Invalidate();
    return TRUE;
}

BOOL CMediaTreeCtrl::SetItemSortValue(HTREEITEM hItem, int nValue)
{
    MediaTreeRecord* pRecord = GetRecord(hItem);
    if (pRecord == NULL)
        return FALSE;
    pRecord->nSortValue = nValue;
    return TRUE;
}

BOOL CMediaTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    const BOOL bResult = CTreeCtrl::Expand(hItem, nCode);
    RecalcList();
    return bResult;
}

// Orders just the direct children of hParent, so deeper levels need a call of their own. Nothing
// is remembered: items inserted later are not put in order until the next call.
void CMediaTreeCtrl::SortChildren(int nColumn, BOOL bAscending, HTREEITEM hParent)
{
    // The spec can live on the stack because the tree finishes the sort, with all its callbacks,
    // before SortChildrenCB returns.
    SortSpec spec = {nColumn, bAscending, m_bContainersFirst};
    TVSORTCB sort = {};
    sort.hParent = hParent;
    sort.lpfnCompare = &CMediaTreeCtrl::CompareItems;
    sort.lParam = reinterpret_cast<LPARAM>(&spec);
    SortChildrenCB(&sort);
}

BOOL CMediaTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    // The parent has to be read first, as hItem is no longer valid after the deletion. A root item
    // has no parent, and the lookup of its record then gives NULL.
    HTREEITEM hParent = GetParentItem(hItem);
    const BOOL bResult = CTreeCtrl::DeleteItem(hItem);  // the records go with TVN_DELETEITEM
    // Losing the last child turns the parent back into a plain item for the containers-first
    // order.
    if (MediaTreeRecord* pParent = GetRecord(hParent))
        pParent->bHasChildren = GetChildItem(hParent) != NULL;
    RecalcList();
    return bResult;
}

BOOL CMediaTreeCtrl::DeleteAllItems()
{
    if (GetSafeHwnd() == NULL)
        return FALSE;
    CWaitCursor wait;
    CWnd* pTop = GetTopLevelParent();
    // Windows locks one window at a time, so the call can fail; the result is kept so that a lock
    // held by someone else is not released below.
    const BOOL bLocked = pTop != NULL && pTop->IsWindowVisible() && ::LockWindowUpdate(pTop->m_hWnd);
    SetRedraw(FALSE);
    const BOOL bResult = CTreeCtrl::DeleteAllItems();
    // Redrawing was off during the deletion, so the whole control must be invalidated afterwards
    // to show that it is empty.
    SetRedraw(TRUE);
    if (bLocked)
        ::LockWindowUpdate(NULL);
    Invalidate();
    RecalcList();
    return bResult;
}

void CMediaTreeCtrl::FreeRecord(HTREEITEM hItem, LPARAM lParam)
{
    (void)hItem;
    delete reinterpret_cast<MediaTreeRecord*>(lParam);
}

// Returns -1, 0 or 1 by rules in falling rank: records before missing ones, containers before
// plain items if asked, higher sort value, then the column's text. The direction applies to the
// text alone, so a descending sort still keeps containers and high sort values on top.
int CMediaTreeCtrl::CompareRecords(const MediaTreeRecord* a, const MediaTreeRecord* b, const SortSpec& spec)
{
    if (a == NULL || b == NULL)
        return a == b ? 0 : (a == NULL ? 1 : -1);
    if (spec.bContainersFirst && a->bHasChildren != b->bHasChildren)
        return a->bHasChildren ? -1 : 1;
    if (a->nSortValue != b->nSortValue)
        return a->nSortValue > b->nSortValue ? -1 : 1;
    // A negative column means column 0, and a column the record does not hold compares as an empty
    // text, so short records need no filling up.
    const size_t nColumn = static_cast<size_t>(spec.nColumn < 0 ? 0 : spec.nColumn);
    const CString ta = nColumn < a->texts.size() ? a->texts[nColumn] : CString();
    const CString tb = nColumn < b->texts.size() ? b->texts[nColumn] : CString();
    int result = 0;
    CString pa, da, pb, db;
    SplitNumber(ta, pa, da);
    SplitNumber(tb, pb, db);
    bool decided = false;
    // Numbers are compared only behind identical prefixes, case included: "Disc 2" comes before
    // "Disc 10", though plain text order would reverse them. Equal numbers, such as "Disc 2" and
    // "Disc 02", are left undecided and fall through to the whole text.
    if ((!da.IsEmpty() || !db.IsEmpty()) && pa == pb) {
        result = CompareDigits(da, db);
        decided = result != 0;
    }
    if (!decided) {
        result = ta.CompareNoCase(tb);
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    return spec.bAscending ? result : -result;
}

int CALLBACK CMediaTreeCtrl::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    return CompareRecords(reinterpret_cast<const MediaTreeRecord*>(lParam1), reinterpret_cast<const MediaTreeRecord*>(lParam2),
                          *reinterpret_cast<const SortSpec*>(lParamSort));
}

CString CMediaTreeCtrl::FitText(CDC* pDC, const CString& text, int nWidth)
{
    // The 8 pixels are the slack that FitColumnToTexts adds to a text, so both must change
    // together or a fitted column would show cut texts.
    if (pDC->GetTextExtent(text).cx <= nWidth - 8)
        return text;
    if (pDC->GetTextExtent(CString(kEllipsis)).cx > nWidth)
        return CString();  // not even "..." fits
    // Example with 6 pixels a character and nWidth 60: twelve characters (72) are cut to eight
    // (48, within 52), one more goes, and with the dots the result is ten characters, exactly 60
    // wide.
    CString cut = text;
    while (!cut.IsEmpty() && pDC->GetTextExtent(cut).cx > nWidth - 8)
        cut.Truncate(cut.GetLength() - 1);
    if (!cut.IsEmpty())
        cut.Truncate(cut.GetLength() - 1);
    cut += kEllipsis;
    // A cell that holds "..." but hardly more: as many characters as fit before it.
    while (cut.GetLength() > 3 && pDC->GetTextExtent(cut).cx > nWidth)
        cut.Delete(cut.GetLength() - 4);
    return cut;
}

HTREEITEM CMediaTreeCtrl::HitItem(CPoint point, UINT* pFlags) const
{
    TVHITTESTINFO hit = {};
    // Painting moves the content by m_nOffset, so the tree, which knows nothing of it, must be
    // asked about the unshifted place: with an offset of -30, a click at x 50 is tested at 80.
    hit.pt = CPoint(point.x - m_nOffset, point.y);
    HTREEITEM hItem = CTreeCtrl::HitTest(&hit);
    if (pFlags != NULL)
        *pFlags = hit.flags;
    return hItem;
}

void CMediaTreeCtrl::OnLeftDown(UINT nFlags, CPoint point)
{
    UINT nHit = 0;
    HTREEITEM hItem = HitItem(point, &nHit);
    // Both fields must be taken before the selection changes, because selecting can open the item;
    // the double click reads them later.
    m_hPressItem = hItem;
    m_bPressItemWasOpen = hItem != NULL && (GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    if (hItem != NULL && (nHit & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMBUTTON))) {
        // Ctrl flips the pressed item and leaves the others alone; without it the pressed item
        // becomes the sole selection.
        if (nFlags & MK_CONTROL) {
            SelectItemEx(hItem, !IsSelected(hItem));
        } else {
            ClearSelection();
            SelectItem(hItem);
            SelectItemEx(hItem, TRUE);
        }
        const int nColumn0 = m_nColumns > 0 ? GetColumnWidth(0) : m_nTotalWidth;
        // The button turns the item from the state it had before the press: the selection above
        // has already opened a newly selected item, and a plain toggle would close it again.
        if ((nHit & TVHT_ONITEMBUTTON) && point.x - m_nOffset < nColumn0)
            Expand(hItem, m_bPressItemWasOpen ? TVE_COLLAPSE : TVE_EXPAND);
    }
    // The press is not passed on to the base class, so the focus has to be taken here.
    SetFocus();
    RecalcList();
    // Every press starts the hold time afresh: a timer left from an earlier press is stopped, and
    // m_bHeld turns on when 70 ms have gone by.
    m_bHeld = FALSE;
    if (m_nPressTimerId != 0)
        KillTimer(m_nPressTimerId);
    m_nPressTimerId = SetTimer(kPressTimer, kPressMs, NULL);
}

void CMediaTreeCtrl::OnRightDown(UINT nFlags, CPoint point)
{
    UINT nHit = 0;
    HTREEITEM hItem = HitItem(point, &nHit);
    if (hItem == NULL || !(nHit & (TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMBUTTON)))
        return;
    // An item already selected keeps the whole selection, so a menu can apply to several items.
    // Any other is selected as by a left press, with Ctrl masked out so that it replaces the
    // selection instead of joining it.
    if (!IsSelected(hItem))
        OnLeftDown(nFlags & ~static_cast<UINT>(MK_CONTROL), point);
    if (m_pList != NULL && m_pList->GetSafeHwnd() != NULL)
        m_pList->SendMessage(WM_RBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

// Expects the DC already shifted by Paint, so all coordinates here are those of the unscrolled
// content, with column 0 starting at x 0.
void CMediaTreeCtrl::PaintCells(HDC hDC)
{
    CDC* pDC = CDC::FromHandle(hDC);
    RECT rcClient;
    GetClientRect(&rcClient);
    CFont* pOldFont = pDC->SelectObject(&m_font);
    const int nOldMode = pDC->SetBkMode(TRANSPARENT);
    std::vector<int> lefts, widths;
    std::vector<UINT> formats;
    int x = 0;
    for (int i = 0; i < m_nColumns; i++) {
        HDITEMW item = {};
        item.mask = HDI_WIDTH | HDI_FORMAT;
        m_header.GetItem(i, &item);
        lefts.push_back(x);
        widths.push_back(item.cxy);
        const int nJustify = item.fmt & HDF_JUSTIFYMASK;
        formats.push_back(nJustify == HDF_RIGHT ? DT_RIGHT : nJustify == HDF_CENTER ? DT_CENTER : DT_LEFT);
        x += item.cxy;
    }
    for (HTREEITEM hItem = GetFirstVisibleItem(); hItem != NULL; hItem = GetNextVisibleItem(hItem)) {
        RECT rcText;
        if (!CTreeCtrl::GetItemRect(hItem, &rcText, TRUE))
            continue;
        // The tree's "visible" items are those with open parents, including rows below the window,
        // so the walk must be ended by hand.
        if (rcText.top > rcClient.bottom)
            break;
        const MediaTreeRecord* pRecord = GetRecord(hItem);
        if (pRecord == NULL)
            continue;
        const bool bSelected = IsSelected(hItem);
        if (bSelected) {
            // The bar starts at the label, leaving lines, button and icon clear, and runs over all
            // columns; the maximum keeps it from turning inside out when the label starts beyond
            // the last column.
            RECT rcRow = {rcText.left, rcText.top, std::max(static_cast<int>(rcText.left), m_nTotalWidth), rcText.bottom};
            ::FillRect(hDC, &rcRow, ::GetSysColorBrush(COLOR_HIGHLIGHT));
            if (::GetFocus() == m_hWnd)
                ::DrawFocusRect(hDC, &rcRow);
            pDC->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            pDC->SetTextColor(pRecord->crText);
        }
        pDC->SelectObject(pRecord->bBold ? &m_boldFont : &m_font);
        // A tree without columns still paints one cell, which reaches to the window's right edge;
        // subtracting the offset expresses that edge in shifted coordinates.
        const int nCells = std::max(1, m_nColumns);
        for (int c = 0; c < nCells; c++) {
            RECT rcCell = rcText;
            if (c == 0) {
                rcCell.left = rcText.left + 2;
                rcCell.right = m_nColumns > 0 ? widths[0] : rcClient.right - m_nOffset;
                // A deeply indented label can start beyond column 0. Clamping leaves the cell
                // without width, so it is skipped below instead of painting over the next column.
                if (m_nColumns > 1 && rcCell.left > widths[0])
                    rcCell.left = widths[0];
            } else {
                rcCell.left = lefts[static_cast<size_t>(c)];
                rcCell.right = lefts[static_cast<size_t>(c)] + widths[static_cast<size_t>(c)];
            }
            rcCell.right -= 4;
            if (rcCell.right <= rcCell.left || c >= static_cast<int>(pRecord->texts.size()))
                continue;
            // The 4 pixels taken off the right edge are added back, so FitText gets the full
            // width; for the columns after the first this is the header width that
            // FitColumnToTexts reckons with.
            const CString shown = FitText(pDC, pRecord->texts[static_cast<size_t>(c)], rcCell.right - rcCell.left + 4);
            if (shown.IsEmpty())
                continue;
            const UINT nFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (m_nColumns > 0 ? formats[static_cast<size_t>(c)] : DT_LEFT);
            ::DrawTextW(hDC, shown, -1, &rcCell, nFormat);
        }
    }
    pDC->SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    pDC->SetBkMode(nOldMode);
    pDC->SelectObject(pOldFont);
}

void CMediaTreeCtrl::Paint(HDC hDC, const RECT* pClip)
{
    const int nSaved = ::SaveDC(hDC);
    // The clip rectangle is in window coordinates, so it must be set before the origin moves;
    // afterwards it would be shifted with the content.
    if (pClip != NULL)
        ::IntersectClipRect(hDC, pClip->left, pClip->top, pClip->right, pClip->bottom);
    POINT old;
    ::OffsetViewportOrgEx(hDC, m_nOffset, 0, &old);
    // DefWindowProc goes straight to the tree's own window procedure. Sending WM_PRINTCLIENT to
    // this window would come back to WindowProc and call Paint again without end. The cells follow
    // because this step also erases the background.
    DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hDC), PRF_CLIENT | PRF_ERASEBKGND);
    PaintCells(hDC);
    ::RestoreDC(hDC, nSaved);
}

LRESULT CMediaTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hDC = ::BeginPaint(m_hWnd, &ps);
        Paint(hDC, &ps.rcPaint);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam), NULL);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // painted with the items
    case TVM_GETITEMW: {
        // The tree's own items hold no text (the control paints its columns itself): a program
        // that reads an item's text (a screen reader, another program's test) gets its first
        // column.
        const LRESULT lResult = CTreeCtrl::WindowProc(message, wParam, lParam);
        TVITEMW* pItem = reinterpret_cast<TVITEMW*>(lParam);
        // GetRecord reads the item with this same message, but without TVIF_TEXT, so the nested
        // call stops here and does not recurse further.
        const MediaTreeRecord* pRecord =
            lResult && pItem != NULL && (pItem->mask & TVIF_TEXT) && pItem->pszText != NULL && pItem->cchTextMax > 0 ? GetRecord(pItem->hItem) : NULL;
        if (pRecord != NULL)
            lstrcpynW(pItem->pszText, pRecord->texts[0].GetString(), pItem->cchTextMax);
        return lResult;
    }
    case WM_LBUTTONDOWN:
        OnLeftDown(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_RBUTTONDOWN:
        OnRightDown(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_TIMER:
        // The timer serves once per press; other timers on the window go on to the base class.
        if (wParam == kPressTimer) {
            m_bHeld = TRUE;
            KillTimer(kPressTimer);
            m_nPressTimerId = 0;
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        // The button state is tested as well because a release does not stop the timer, and
        // m_bHeld can turn on after a short click.
        if ((wParam & MK_LBUTTON) && m_bHeld)
            BeginDrag();
        break;
    case WM_LBUTTONUP: {
        const LRESULT lResult = CXTPTreeCtrl::WindowProc(message, wParam, lParam);
        if (CWnd* pParent = m_pList != NULL ? m_pList->GetParent() : NULL)
            pParent->SendMessage(WM_LBUTTONUP, 0, 0);
        m_bHeld = FALSE;
        return lResult;
    }
    case WM_LBUTTONDBLCLK: {
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        const int nColumn0 = m_nColumns > 0 ? GetColumnWidth(0) : m_nTotalWidth;
        if (point.x - m_nOffset < nColumn0) {
            // The columns' texts are painted beside the tree's own (empty) labels, where the
            // tree's double click finds no label to open: the item under the pointer opens or
            // closes from the state it had before the double click's first press. A double click
            // on the button is the press's toggle alone.
            UINT nHit = 0;
            HTREEITEM hItem = HitItem(point, &nHit);
            SetFocus();
            if (hItem != NULL && !(nHit & TVHT_ONITEMBUTTON) && (nHit & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) &&
                ItemHasChildren(hItem)) {
                // Example: the first press on a closed item selects and thereby opens it; the
                // remembered state is closed, so the double click expands and the item stays open.
                // When the pointer has moved to another item, its present state is used.
                const BOOL bWasOpen = hItem == m_hPressItem ? m_bPressItemWasOpen
                                                            : (GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
                Expand(hItem, bWasOpen ? TVE_COLLAPSE : TVE_EXPAND);
            }
            RecalcList();
        } else {
            SetFocus();
        }
        if (m_pList != NULL && m_pList->GetSafeHwnd() != NULL)
            m_pList->SendMessage(WM_LBUTTONDBLCLK, wParam, lParam);
        return 0;
    }
    case WM_CONTEXTMENU:
        if (m_pList != NULL && m_pList->GetSafeHwnd() != NULL)
            m_pList->SendMessage(WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_KEYDOWN: {
        // The base class goes first, since keys can open or close branches and the layout must
        // follow the result.
        const LRESULT lResult = CXTPTreeCtrl::WindowProc(message, wParam, lParam);
        RecalcList();
        return lResult;
    }
    case WM_DESTROY:
        // The base version is called to skip the redraw and layout work of this class. It runs
        // while the window still exists, so the delete notifications still arrive and free the
        // records.
        CTreeCtrl::DeleteAllItems();  // every record (and its user data) first
        break;
    default:
        break;
    }
    return CXTPTreeCtrl::WindowProc(message, wParam, lParam);
}

// Single deletion, clearing and destruction all release their records through this one place, fed
// by MFC reflecting the parent's notification to the control. Deleting a record elsewhere while
// its item lives would free it twice.
BOOL CMediaTreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == TVN_DELETEITEMW) {
        const NMTREEVIEWW* pTv = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        FreeRecord(pTv->itemOld.hItem, pTv->itemOld.lParam);
        if (pResult != NULL)
            *pResult = 0;
        return TRUE;
    }
    return CXTPTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}
