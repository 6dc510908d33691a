// The stop dialog: a way of stopping is taken only after the user confirms it.
#include "COperationStop.h"
#include "CMsgBox.h"
#include "ViewsIds.h"

BEGIN_MESSAGE_MAP(COperationStop, CDialog)
    ON_BN_CLICKED(IDC_STOP_AFTER_OBJECT, &COperationStop::OnStopAfterObject)
    ON_BN_CLICKED(IDC_STOP_AT_ONCE, &COperationStop::OnStopAtOnce)
END_MESSAGE_MAP()

COperationStop::COperationStop(int* pChoice, CWnd* pParent) : CDialog(IDD_OPERATION_STOP, pParent), m_pChoice(pChoice) {}

void COperationStop::Choose(int nChoice)
{
    if (theMsgBox.Question(IDS_ASK_STOP_JOB, this, MB_YESNO) != IDYES)
        return;  // No: the dialog stays for another choice
    if (m_pChoice != NULL)
        *m_pChoice = nChoice;
    CDialog::OnCancel();
}

void COperationStop::OnStopAfterObject()
{
    Choose(kStopAfterObject);
}

void COperationStop::OnStopAtOnce()
{
    Choose(kStopAtOnce);
}

void COperationStop::OnCancel()
{
    if (m_pChoice != NULL)
        *m_pChoice = kCancelled;
    CDialog::OnCancel();
}

void COperationStop::OnOK()
{
    // Enter is Cancel, the default button: never a way of stopping without its question.
    OnCancel();
}
