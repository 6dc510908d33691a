#pragma once
// Texts of the program's language library.
#include <afxwin.h>

// The string of the language library with this id; empty when the id is 0 or names no string.
CString LoadText(UINT nId);
