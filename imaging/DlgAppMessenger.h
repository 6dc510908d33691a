#pragma once
// The hidden window of a scripted image backup: every two seconds it tells every top-level
// window the job's progress ("WM_KESTRKVO_PERCENTDONE", percent in wParam), and it takes the
// caller's cancel request ("WM_KESTRKVO_CANCELLED").
#include <afxwin.h>

class DlgAppMessenger : public CDialog
{
public:
    // Creates the hidden modeless window (template 165) and starts its timer.
    explicit DlgAppMessenger(CWnd* pParent = NULL);
    ~DlgAppMessenger() override;
    bool IsCancelled() const { return m_bCancelled; }
    static void PostPercent(LONG nPercent);
    // Stops the timer and destroys the window.
    void Close();

protected:
    void OnTimer(UINT_PTR nIDEvent);
    LRESULT OnCancelled(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    UINT_PTR m_nTimer;
    LONG m_nUnused;
    bool m_bCancelled;
};
