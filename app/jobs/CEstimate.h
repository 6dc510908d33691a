#pragma once
// The size estimate of a job's selection: a modal dialog whose worker thread walks the selection
// with an engine client of its own and shows the running totals of files, folders and bytes.
// Closed while the walk runs, it asks the worker to stop and returns only once the worker has
// finished (the enumerator lives in the dialog).
//
//     CEstimate estimate(&script, NULL);
//     estimate.DoModal();
#include <afxwin.h>
#include "CSelectEnumerator.h"

class CJobScript;

class CEstimate : public CDialog
{
    DECLARE_DYNAMIC(CEstimate)
public:
    CEstimate(CJobScript* pScript, CWnd* pParent);
    ~CEstimate() override;

    INT_PTR DoModal() override;

    // The totals the walk reached, and its result (0 when it went through).
    const CEstimateEnum& Totals() const { return m_enum; }
    DWORD Result() const { return m_dwResult; }
    BOOL IsDone() const { return m_bDone != 0; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static UINT Worker(LPVOID pParam);
    void Run();

    CJobScript* m_pScript;
    CEstimateEnum m_enum;
    volatile BYTE m_bDone;
    volatile BYTE m_bCancel;
    DWORD m_dwResult;
};
