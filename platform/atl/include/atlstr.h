#pragma once
// ATL's string classes: the same CString as the MFC layer's.
#include "atlbase.h"
#include <afxstr.h>
