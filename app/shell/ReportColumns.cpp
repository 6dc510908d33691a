// Report lists whose columns follow their texts.
#include "ReportColumns.h"

void FitReportColumns(CListCtrl& list)
{
    CHeaderCtrl* pHeader = list.GetSafeHwnd() != NULL ? list.GetHeaderCtrl() : NULL;
    if (pHeader == NULL)
        return;
    const int nColumns = pHeader->GetItemCount();
    for (int i = 0; i < nColumns; i++) {
        // The old width is the floor: a column at 120 whose texts need 80 is first set to 80, then
        // put back to 120.
        const int nWidth = list.GetColumnWidth(i);
        list.SetColumnWidth(i, LVSCW_AUTOSIZE_USEHEADER);
        if (list.GetColumnWidth(i) < nWidth)
            list.SetColumnWidth(i, nWidth);
    }
}
