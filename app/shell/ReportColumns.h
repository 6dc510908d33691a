#pragma once
// Report lists whose columns follow their texts.
#include <afxwin.h>
#include <afxcmn.h>

// Widens every column of a report list whose caption or cell texts do not fit to the width they
// need (as the list measures them); a column is never made narrower than it is.
void FitReportColumns(CListCtrl& list);
