#pragma once
// The kit's combo box: the standard one, for dialogs that subclass their combo boxes.
#include <afxwin.h>

class CCustomComboBox : public CComboBox
{
public:
    CCustomComboBox() {}
};
