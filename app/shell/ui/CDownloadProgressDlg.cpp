/*
 * Displays download progress, or a fixed message with the bar hidden when m_strMessage was filled
 * before creation. DoDataExchange attaches the two controls, which must happen before OnInitDialog
 * or UpdateProgress uses them.
 */
#include "CDownloadProgressDlg.h"
#include "CAnimateWait.h"

IMPLEMENT_DYNAMIC(CDownloadProgressDlg, CDialog)

CDownloadProgressDlg::CDownloadProgressDlg(CWnd* pParent) : CDialog(IDD_DOWNLOAD_PROGRESS, pParent)
{
}

void CDownloadProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DOWNLOAD_STATUS, m_status);
    DDX_Control(pDX, IDC_DOWNLOAD_PROGRESS, m_progress);
}

BOOL CDownloadProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The range matches the percentage that the download callback passes to UpdateProgress.
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(0);
    if (!m_strMessage.IsEmpty())
    {
        CenterWindow();
        SetWindowText(L"");
        m_progress.ShowWindow(SW_HIDE);
        m_status.SetWindowText(m_strMessage);
    }
    return TRUE;
}

void CDownloadProgressDlg::UpdateProgress(LPCTSTR lpszStatus, LPCTSTR lpszProgress, int nPercent)
{
    (void)lpszStatus;
    // Cancel may have destroyed the window since the last report, and the controls went with it.
    if (m_hWnd == NULL)
        return;
    m_status.SetWindowText(lpszProgress != NULL ? lpszProgress : L"");
    m_progress.SetPos(nPercent);
    CAnimateWait::PumpMessages();
}

void CDownloadProgressDlg::OnCancel()
{
    DestroyWindow();
}
