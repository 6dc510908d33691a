#pragma once
// The notification library's own language library and what its dialogs take from it.
#include <afxwin.h>

// VyxNotifyRes<LLL>.dll of the running program's folder, loaded once (NULL when missing).
HMODULE NotifyResources();
// A text of that library; empty when it is missing.
CString LoadNotifyString(UINT id);
// A dialog template of that library; NULL when it is missing.
LPCDLGTEMPLATE NotifyTemplate(UINT id);
