#pragma once
// The texts of the language library for the disaster-recovery wizard's files.
#include <afxwin.h>

namespace drwiz {

// The text of a string resource; empty for id 0 or a missing text.
inline CString LoadText(UINT nId)
{
    CString text;
    if (nId != 0 && !text.LoadString(nId))
        text.Empty();
    return text;
}

} // namespace drwiz
