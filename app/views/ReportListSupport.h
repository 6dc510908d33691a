#pragma once
// What the views with a report list of engine records share (the Logs and Device views): the
// list's looks, its columns, the place of a context menu and the order of two values.
#include <afxcmn.h>

struct ReportColumn
{
    UINT nCaption;  // string id
    int nWidth;
};

// The application's small list as the list's pictures, window colours, full-row selection and
// grid lines.
void PrepareReportList(CListCtrl& list);
// The columns, left aligned.
void InsertReportColumns(CListCtrl& list, const ReportColumn* pColumns, int nColumns);
// Where a context menu opens: at the mouse, or for the keyboard (-1, -1) at the window's client
// top-left + (5, 5), in screen coordinates.
CPoint ContextMenuPoint(CWnd* pWnd, CPoint ptScreen);
// -1, 0 or 1 as a is less than, equal to or greater than b.
template <typename T> int CompareValues(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
