#pragma once
// A dialog that checks a field when the focus leaves it (for another control of the dialog,
// except Cancel) and before Enter or Tab act on it: a field whose ValidateField answers FALSE
// keeps the focus and the default button is not pressed.
#include <afxwin.h>

class CValidDlg : public CDialog
{
    DECLARE_DYNAMIC(CValidDlg)
public:
    CValidDlg() {}
    explicit CValidDlg(UINT nIDTemplate, CWnd* pParent = NULL) : CDialog(nIDTemplate, pParent) {}

    virtual BOOL ValidateField(UINT nID) = 0;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Whether the focus went to another control of this dialog than Cancel.
    BOOL FocusMovedInside() const;
};
