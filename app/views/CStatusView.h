#pragma once
// The Status view: follows the one job the engine runs at a time. While a job runs it polls the
// engine every 250 ms and shows what is being done, the files and bytes selected, processed and
// not yet done, the current file and device, elapsed and remaining time, rate, expected end and
// progress; engine notifications add status lines and a second bar; the imaging tool's
// percentage replaces the status line while an image is made. Pause, Resume and Stop (with the
// stop dialog's two ways of stopping) act on the job.
//
// Every control is written only when its value changed, so the timer causes no flicker.
#include <afxcmn.h>
#include "CViewFramework.h"
#include "VyxEngine.h"

class CStatusView : public CViewFramework, public IJobMessageTarget
{
    DECLARE_DYNAMIC(CStatusView)
public:
    enum { kRefreshMs = 250, kTimerId = 1 };

    CStatusView();

    void InitializeView() override;
    void NewScript() override {}
    // Polls the engine and shows the status (also at start-up, for engine notifications 103 and
    // 104 and the refresh command).
    void Refresh() override;
    BOOL IsAvailable() override { return TRUE; }

    // Engine notifications 54 (status line) and 200-203 (the sub-operation's label and bar).
    void OnJobMessage(int nCode, LPCTSTR lpszText) override;
    // The imaging tool's percentage (WM_KESTRKVO_PERCENTDONE).
    void SetDrPercent(int nPercent) override;
    void ShowSubProgress(BOOL bShow);

    // The display pass that Refresh runs after polling, on a status record as the engine gave it.
    void DisplayStatus(const JBR_JOBSTATUS& status);

    BOOL IsPolling() const { return m_bTimerRunning; }
    BOOL IsImagingProgress() const { return m_bImagingProgress; }

    // "WM_KESTRKVO_CANCELLED": sent to every top-level window when the user stops a job; a
    // running imaging tool ends its image.
    static UINT GetCancelledMessage();
    // How long the broadcast waits for one window before it passes it over.
    enum { kBroadcastTimeoutMs = 1000 };

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnStop();
    afx_msg void OnPause();
    afx_msg void OnResume();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void DisplayPass();
    // The counts, sizes, device, status line, main bar and elapsed time of the record; bEnded: the
    // final record of a job that has ended (the bar is full when it dealt with all it selected).
    void DisplayCounts(const JBR_JOBSTATUS& s, BOOL bEnded);
    void SetText(int nId, LPCTSTR lpszText);
    void ShowItem(int nId, BOOL bShow);
    void EnableItem(int nId, BOOL bEnable);
    void SetSubProgress(int nPos);
    void SetMainProgress(__int64 nPercent);
    static CString SizeText(__int64 nBytes);
    static CString TimeText(long nSeconds);

    int m_nRefreshMs;
    BOOL m_bAnchorsSet;
    BOOL m_bTimerRunning;
    JBR_JOBSTATUS m_status;

    // The last value written to each display field.
    long m_nShownJobType;
    long m_nShownState;
    __int64 m_nShownFilesSelected;
    __int64 m_nShownBytesSelected;
    __int64 m_nShownFilesProcessed;
    __int64 m_nShownBytesProcessed;
    __int64 m_nShownFilesOpen;
    __int64 m_nShownBytesOpen;
    long m_nShownElapsed;
    __int64 m_nShownRate;
    long m_nShownRemaining;
    __int64 m_nShownCompletion;
    CString m_strShownDevice;
    CString m_strShownStatus;
    CString m_strImagingText;
    CString m_strShownFile;
    __int64 m_nLastPercent;

    BOOL m_bImagingProgress;
    CProgressCtrl m_progress;
    CProgressCtrl m_subProgress;
};
