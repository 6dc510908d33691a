#pragma once
// The stop dialog of the Status view: the two ways of stopping the running job, each confirmed
// with a question, or Cancel. The dialog always ends through its cancel path; the int given at
// construction tells the choice: 0 finish the object in hand and stop, 1 stop at once, 2 cancel.
#include <afxwin.h>

class COperationStop : public CDialog
{
public:
    enum { kStopAfterObject = 0, kStopAtOnce = 1, kCancelled = 2 };

    COperationStop(int* pChoice, CWnd* pParent = NULL);

protected:
    afx_msg void OnStopAfterObject();
    afx_msg void OnStopAtOnce();
    void OnCancel() override;
    void OnOK() override;
    DECLARE_MESSAGE_MAP()

private:
    void Choose(int nChoice);
    int* m_pChoice;
};
