#pragma once
// The toolkit's tree: the common tree view with a selection of several items (the items whose
// TVIS_SELECTED state is set; the caret item is one of them), a walk over every item in display
// order and a search by text. The tree does not change the selection on clicks by itself: a
// derived tree decides what a click selects (SelectItemEx, ClearSelection).
#include <afxcmn.h>

class CXTPTreeCtrl : public CTreeCtrl
{
    DECLARE_DYNAMIC(CXTPTreeCtrl)
public:
    CXTPTreeCtrl() : m_bMultiSelect(FALSE), m_ptLastClick(-1, -1) {}

    void EnableMultiSelect(BOOL bMultiSelect = TRUE) { m_bMultiSelect = bMultiSelect; }
    BOOL IsMultiSelect() const { return m_bMultiSelect; }

    // The selected items, in display order (parents before children); NULL after the last.
    HTREEITEM GetFirstSelectedItem() const;
    HTREEITEM GetNextSelectedItem(HTREEITEM hItem) const;
    BOOL IsSelected(HTREEITEM hItem) const { return hItem != NULL && (GetItemState(hItem, TVIS_SELECTED) & TVIS_SELECTED) != 0; }
    // Sets or clears one item's selection without moving the caret.
    BOOL SelectItemEx(HTREEITEM hItem, BOOL bSelect = TRUE);
    // Clears the selection of every item (but the caret item when bMultiOnly).
    void ClearSelection(BOOL bMultiOnly = FALSE);
    UINT GetSelectedCount() const;

    // Every item in display order, expanded or not: the first child, else the next sibling, else
    // the next sibling of the nearest ancestor that has one.
    using CTreeCtrl::GetNextItem;
    HTREEITEM GetNextItem(HTREEITEM hItem) const;
    // The item whose text is lpszSearch (whole text, or containing it unless bWholeWord), searched
    // from the item after hItem (the first item when NULL) forwards in display order, or
    // backwards; NULL when none.
    HTREEITEM FindItem(LPCTSTR lpszSearch, BOOL bCaseSensitive = FALSE, BOOL bDownDir = TRUE, BOOL bWholeWord = FALSE,
                       HTREEITEM hItem = NULL) const;
    // The child of hParent (TVI_ROOT or NULL: the top level) whose text is lpszText; NULL when none.
    HTREEITEM FindChild(HTREEITEM hParent, LPCTSTR lpszText, BOOL bCaseSensitive = FALSE) const;

    // Where a mouse button last went down in the tree (client coordinates): the point of the
    // NM_CLICK or NM_RCLICK that follows, which carries none.
    CPoint GetLastClickPoint() const { return m_ptLastClick; }

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM GetPrevItem(HTREEITEM hItem) const;
    BOOL m_bMultiSelect;
    CPoint m_ptLastClick;
};
