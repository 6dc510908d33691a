#pragma once
// Sorts a report list by the texts of one column, read as numbers, as texts or as dates and
// times in the user's locale. The items' data values are kept.
//
//     CXTPSortClass sort(&list, nColumn);
//     sort.Sort(bAscending, xtSortInt);
#include <afxcmn.h>

enum XTSortType
{
    xtSortInt = 1,       // numbers ("1,234", "-5", "2.5" with the user's separators)
    xtSortString = 2,    // texts without regard to case, in the user's locale
    xtSortDateTime = 3   // dates and times as the user's locale writes them
};

class CXTPSortClass
{
public:
    CXTPSortClass(CListCtrl* pListCtrl, int nCol);
    // FALSE when the list has no window or the column is out of range.
    BOOL Sort(BOOL bAscending, XTSortType eType);

    // The comparison of two column texts by the type (below, at or above 0); a text that is not
    // of the type sorts before every one that is.
    static int Compare(const CString& a, const CString& b, XTSortType eType);

private:
    CListCtrl* m_pList;
    int m_nCol;
};
