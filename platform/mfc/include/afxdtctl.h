#pragma once
// The date and time picker (CDateTimeCtrl, DDX_DateTimeCtrl) is declared with the other common
// controls.
#include <afxcmn.h>
