#pragma once
// The toolkit's header: the common header with a sort mark (an arrow in one column, pointing up
// for ascending order) and the drawing of owner-drawn items (face, caption in the item's
// alignment, the sort mark), so that a header whose items are HDF_OWNERDRAW looks like any other.
#include <afxcmn.h>

class CXTPHeaderCtrl : public CHeaderCtrl
{
    DECLARE_DYNAMIC(CXTPHeaderCtrl)
public:
    CXTPHeaderCtrl() : m_nSortedCol(-1), m_bAscending(TRUE) {}

    // Shows the sort mark in the column (-1: none) for the direction; the other columns lose it.
    void SetSortImage(int iSortCol, BOOL bSortAsc);
    // The column with the sort mark (-1: none); pbAscending (may be null) receives its direction.
    int GetSortedCol(BOOL* pbAscending = NULL) const;
    BOOL GetAscending() const { return m_bAscending; }

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

private:
    int m_nSortedCol;
    BOOL m_bAscending;
};
