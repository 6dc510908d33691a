/*
 * Extends the tree control with walks over its items, text searches and a selection of several
 * items. The walks go parent first, then children, and include collapsed branches. Selection is
 * kept only in the items' own state, so listing or counting selected items walks the tree.
 */
#include "XTPTreeCtrl.h"

IMPLEMENT_DYNAMIC(CXTPTreeCtrl, CTreeCtrl)

BEGIN_MESSAGE_MAP(CXTPTreeCtrl, CTreeCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

void CXTPTreeCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // In client coordinates, and stored before Default(), so that notifications sent during
    // default handling already find the new point.
    m_ptLastClick = point;
    Default();
}

void CXTPTreeCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    m_ptLastClick = point;
    Default();
}

// NULL starts at the first root. For A with child A1, followed by B, the order is A, A1, B, NULL.
HTREEITEM CXTPTreeCtrl::GetNextItem(HTREEITEM hItem) const
{
    if (hItem == NULL)
        return GetRootItem();
    HTREEITEM hNext = GetChildItem(hItem);
    if (hNext != NULL)
        return hNext;
    // Without children, climbs until the item or an ancestor has a next sibling.
    for (HTREEITEM h = hItem; h != NULL; h = GetParentItem(h)) {
        hNext = GetNextSiblingItem(h);
        if (hNext != NULL)
            return hNext;
    }
    return NULL;
}

HTREEITEM CXTPTreeCtrl::GetPrevItem(HTREEITEM hItem) const
{
    HTREEITEM hPrev = GetPrevSiblingItem(hItem);
    if (hPrev == NULL)
        return GetParentItem(hItem);
    // The item before is the deepest last descendant of the previous sibling: if A's last child A2
    // has a child A2a, the item before B is A2a.
    for (HTREEITEM hChild = GetChildItem(hPrev); hChild != NULL; hChild = GetChildItem(hPrev)) {
        hPrev = hChild;
        for (HTREEITEM hSibling = GetNextSiblingItem(hPrev); hSibling != NULL; hSibling = GetNextSiblingItem(hPrev))
            hPrev = hSibling;
    }
    return hPrev;
}

HTREEITEM CXTPTreeCtrl::GetFirstSelectedItem() const
{
    for (HTREEITEM h = GetRootItem(); h != NULL; h = GetNextItem(h))
        if (IsSelected(h))
            return h;
    return NULL;
}

HTREEITEM CXTPTreeCtrl::GetNextSelectedItem(HTREEITEM hItem) const
{
    // The hItem test makes NULL give NULL; GetNextItem alone would start over at the root.
    for (HTREEITEM h = GetNextItem(hItem); h != NULL && hItem != NULL; h = GetNextItem(h))
        if (IsSelected(h))
            return h;
    return NULL;
}

UINT CXTPTreeCtrl::GetSelectedCount() const
{
    UINT n = 0;
    for (HTREEITEM h = GetFirstSelectedItem(); h != NULL; h = GetNextSelectedItem(h))
        n++;
    return n;
}

BOOL CXTPTreeCtrl::SelectItemEx(HTREEITEM hItem, BOOL bSelect)
{
    if (hItem == NULL)
        return FALSE;
    // Only this item's selected bit changes; other items keep theirs.
    return const_cast<CXTPTreeCtrl*>(this)->SetItemState(hItem, bSelect ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

void CXTPTreeCtrl::ClearSelection(BOOL bMultiOnly)
{
    const HTREEITEM hCaret = GetSelectedItem();
    // With bMultiOnly the caret item stays selected.
    for (HTREEITEM h = GetRootItem(); h != NULL; h = GetNextItem(h))
        if (IsSelected(h) && !(bMultiOnly && h == hCaret))
            SelectItemEx(h, FALSE);
}

// The search begins beyond hItem and does not wrap. From NULL, a downward search starts at the
// first root, while an upward one finds nothing.
HTREEITEM CXTPTreeCtrl::FindItem(LPCTSTR lpszSearch, BOOL bCaseSensitive, BOOL bDownDir, BOOL bWholeWord, HTREEITEM hItem) const
{
    if (lpszSearch == NULL)
        return NULL;
    CString search = lpszSearch;
    if (!bCaseSensitive)
        search.MakeLower();
    HTREEITEM h = hItem;
    for (;;) {
        if (bDownDir)
            h = h == NULL ? GetRootItem() : GetNextItem(h);
        else
            h = h == NULL ? NULL : GetPrevItem(h);
        if (h == NULL)
            return NULL;
        CString text = GetItemText(h);
        if (!bCaseSensitive)
            text.MakeLower();
        // A whole-word match compares the entire item text: "log" is found in "catalog" only
        // without it.
        if (bWholeWord ? text == search : text.Find(search) >= 0)
            return h;
    }
}

HTREEITEM CXTPTreeCtrl::FindChild(HTREEITEM hParent, LPCTSTR lpszText, BOOL bCaseSensitive) const
{
    if (lpszText == NULL)
        return NULL;
    // Looks at one level only: direct children, or the root items for NULL and TVI_ROOT.
    HTREEITEM h = (hParent == NULL || hParent == TVI_ROOT) ? GetRootItem() : GetChildItem(hParent);
    for (; h != NULL; h = GetNextSiblingItem(h)) {
        const CString text = GetItemText(h);
        if (bCaseSensitive ? text.Compare(lpszText) == 0 : text.CompareNoCase(lpszText) == 0)
            return h;
    }
    return NULL;
}
