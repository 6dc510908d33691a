#pragma once
// OLE classes of the layer: see afxdisp.h.
#include <afxdisp.h>
