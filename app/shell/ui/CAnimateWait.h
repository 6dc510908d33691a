#pragma once
// A wait window for long work on the UI thread. The work calls Step on each piece of progress;
// the window appears only once the work has lasted longer than the delay, the thread's messages
// are pumped on every step (a WM_QUIT met on the way is posted again for the real loop), and
// texts sent with "WM_SEL_UPDATE_PROGRESS" are shown. Cancel sets the process-wide
// cancel-requested flag that the work polls; a new wait clears it.
#include <afxwin.h>
#include <UiKitIds.h>

class CAnimateWait : public CDialog
{
    DECLARE_DYNAMIC(CAnimateWait)
public:
    explicit CAnimateWait(CWnd* pParent = NULL);
    ~CAnimateWait() override;

    // nNowMs: the current time in milliseconds (GetTickCount64 in the program).
    void Step(ULONGLONG nNowMs);
    void Step() { Step(::GetTickCount64()); }

    static BOOL IsCancelRequested();
    static void ResetCancelRequest();
    // "WM_SEL_UPDATE_PROGRESS": wParam a status text or NULL, lParam "first,second" or NULL.
    static UINT GetUpdateProgressMessage();
    // Pumps every waiting message of the thread; WM_QUIT is posted again.
    static void PumpMessages();

    BOOL IsShown() const { return m_bShown; }
    BOOL IsCancelled() const { return m_bCancelled; }
    BOOL IsHiddenByUser() const { return m_bHiddenByUser; }

    ULONGLONG m_nStartTime;
    int m_nDelay;            // ms before the window is created
    bool m_bFirstStep;
    bool m_bShown;
    bool m_bCancelled;
    bool m_bHiddenByUser;
    bool m_bShowCancel;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnUpdateProgress(WPARAM wParam, LPARAM lParam);
    afx_msg void OnHide();
    DECLARE_MESSAGE_MAP()

    bool m_bWaitCursor;
};
