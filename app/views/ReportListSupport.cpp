// The report lists of the Logs and Device views.
#include "ReportListSupport.h"
#include "AppContext.h"

void PrepareReportList(CListCtrl& list)
{
    // The list shares the application's pictures and must never destroy them with itself.
    list.ModifyStyle(0, LVS_SHAREIMAGELISTS);
    if (IAppContext* pApp = AppContext())
        if (pApp->SmallSystemList().GetSafeHandle() != NULL)
            list.SetImageList(&pApp->SmallSystemList(), LVSIL_SMALL);
    list.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    list.SetTextBkColor(::GetSysColor(COLOR_WINDOW));
    list.SetBkColor(::GetSysColor(COLOR_WINDOW));
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
}

void InsertReportColumns(CListCtrl& list, const ReportColumn* pColumns, int nColumns)
{
    for (int i = 0; i < nColumns; i++) {
        CString caption;
        caption.LoadString(pColumns[i].nCaption);
        list.InsertColumn(i, caption, LVCFMT_LEFT, pColumns[i].nWidth);
    }
}

CPoint ContextMenuPoint(CWnd* pWnd, CPoint ptScreen)
{
    if (ptScreen.x == -1 && ptScreen.y == -1) {
        ptScreen = CPoint(5, 5);
        pWnd->ClientToScreen(&ptScreen);
    }
    return ptScreen;
}
