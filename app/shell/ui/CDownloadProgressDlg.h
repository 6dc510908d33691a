#pragma once
// Shows how far a download has come (a text and a bar), or a plain message when the caller
// set m_strMessage. Cancel destroys the window; the download callback then stops the download.
#include <afxwin.h>
#include <afxcmn.h>
#include <UiKitIds.h>

class CDownloadProgressDlg : public CDialog
{
    DECLARE_DYNAMIC(CDownloadProgressDlg)
public:
    explicit CDownloadProgressDlg(CWnd* pParent = NULL);

    // The status text is passed on but not shown.
    void UpdateProgress(LPCTSTR lpszStatus, LPCTSTR lpszProgress, int nPercent);

    CString m_strMessage;  // set before creation for a plain message window
    CStatic m_status;
    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override {}
};
