#pragma once
// The layer's private window messages (WM_INITIALUPDATE, WM_SIZEPARENT, WM_IDLEUPDATECMDUI ...)
// are declared in afxwin.h; this header exists for code that includes it by MFC's name.
#include <afxwin.h>
