// The long-operation dialog: the worker thread with its own engine client, the moving bar and
// the report of the result.
#include "COperationStatusDlg.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ViewsIds.h"

namespace {

const UINT_PTR kStepTimer = 1;
const UINT kStepMs = 500;

// What the worker needs, copied before it starts: the dialog's window (to report to) and the
// dialog object (for the operation, which reaches its client and arguments through it).
struct WorkerStart
{
    COperationStatusDlg* pDlg;
    HWND hWnd;
};

} // namespace

BEGIN_MESSAGE_MAP(COperationStatusDlg, CDialog)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_OPERATION_HIDE, &COperationStatusDlg::OnHide)
    ON_BN_CLICKED(IDC_OPERATION_CLOSE, &COperationStatusDlg::OnCloseButton)
    ON_MESSAGE(COperationStatusDlg::WM_OPERATION_DONE, &COperationStatusDlg::OnOperationDone)
END_MESSAGE_MAP()

COperationStatusDlg::COperationStatusDlg(CWnd* pParent)
    : CDialog(IDD_OPERATION_STATUS, pParent), m_nStep(0), m_nTimer(0), m_pControl(NULL), m_bModeless(FALSE), m_pfnOperation(NULL),
      m_dwResult(0), m_bWorking(FALSE), m_pfnRelease(NULL)
{
    memset(m_extra, 0, sizeof(m_extra));
    memset(&m_argument, 0, sizeof(m_argument));
}

COperationStatusDlg::~COperationStatusDlg()
{
    if (m_pfnRelease != NULL)
        m_pfnRelease(this);
}

void COperationStatusDlg::SetExtraArgument(int nIndex, const DWORD_PTR words[kExtraWords])
{
    if (nIndex < 0 || nIndex >= kExtraArguments || words == NULL)
        return;
    memcpy(m_extra[nIndex], words, sizeof(m_extra[nIndex]));
}

const DWORD_PTR* COperationStatusDlg::GetExtraArgument(int nIndex) const
{
    return nIndex >= 0 && nIndex < kExtraArguments ? m_extra[nIndex] : NULL;
}

DWORD COperationStatusDlg::Run(BOOL bModeless)
{
    m_bModeless = bModeless;
    if (bModeless) {
        if (!Create(IDD_OPERATION_STATUS, NULL)) {
            if (GetSafeHwnd() == NULL)
                delete this;
            return ERROR_INVALID_WINDOW_HANDLE;
        }
        ShowWindow(SW_SHOW);
        return 0;
    }
    DoModal();
    const DWORD dwResult = m_dwResult;
    delete this;
    return dwResult;
}

BOOL COperationStatusDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_progress.SubclassDlgItem(IDC_OPERATION_PROGRESS, this);
    m_text.SubclassDlgItem(IDC_OPERATION_TEXT, this);
    m_hide.SubclassDlgItem(IDC_OPERATION_HIDE, this);
    m_close.SubclassDlgItem(IDC_OPERATION_CLOSE, this);
    m_nStep = 0;
    m_text.SetWindowText(m_strMessage);
    m_hide.ShowWindow(m_bModeless ? SW_SHOW : SW_HIDE);
    m_close.EnableWindow(FALSE);
    m_progress.SetRange(0, 99);
    m_progress.SetPos(0);

    m_bWorking = TRUE;
    m_dwResult = 0;
    BeginWorkerOperation();
    WorkerStart* pStart = new WorkerStart{this, m_hWnd};
    if (AfxBeginThread(&COperationStatusDlg::WorkerThread, pStart) == NULL) {
        // No worker: reported as the operation's failure, through the same path.
        delete pStart;
        EndWorkerOperation();
        PostMessage(WM_OPERATION_DONE, 0, reinterpret_cast<LPARAM>(this));
        m_dwResult = ERROR_NOT_ENOUGH_MEMORY;
    }
    m_nTimer = SetTimer(kStepTimer, kStepMs);
    return TRUE;
}

UINT COperationStatusDlg::WorkerThread(LPVOID pParam)
{
    WorkerStart start = *static_cast<WorkerStart*>(pParam);
    delete static_cast<WorkerStart*>(pParam);
    COperationStatusDlg* pDlg = start.pDlg;
    const HRESULT hrCom = ::CoInitialize(NULL);
    CControl* pControl = NULL;
    DWORD dwResult = JbrAllocateControl(&pControl);
    if (dwResult == 0 && pControl == NULL)
        dwResult = ERROR_NOT_READY;
    if (dwResult == 0) {
        pDlg->m_pControl = pControl;
        dwResult = pDlg->m_pfnOperation != NULL ? pDlg->m_pfnOperation(pDlg, &pDlg->m_argument) : ERROR_INVALID_FUNCTION;
        pDlg->m_pControl = NULL;
        JbrReleaseControl(pControl);
    }
    pDlg->m_dwResult = dwResult;
    // The dialog stays until this message has been handled: it is the worker's last touch.
    ::SendMessageW(start.hWnd, WM_OPERATION_DONE, 0, reinterpret_cast<LPARAM>(pDlg));
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    EndWorkerOperation();
    return 0;
}

void COperationStatusDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kStepTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (++m_nStep >= 100)
        m_nStep = 0;
    m_progress.SetPos(m_nStep);
}

LRESULT COperationStatusDlg::OnOperationDone(WPARAM, LPARAM lParam)
{
    if (reinterpret_cast<COperationStatusDlg*>(lParam) != this || !m_bWorking)
        return 0;
    m_bWorking = FALSE;
    if (m_nTimer != 0) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_progress.ShowWindow(SW_HIDE);
    if (m_dwResult != 0) {
        m_text.SetWindowText(CMsgBox::ErrorCodeText(m_dwResult));
        m_hide.ShowWindow(SW_HIDE);
        m_close.EnableWindow(TRUE);
        GotoDlgCtrl(&m_close);
        ShowWindow(SW_SHOW);
    } else if (m_bModeless) {
        CString text;
        text.LoadString(IDS_OPERATION_DONE);
        m_text.SetWindowText(text);
        m_close.EnableWindow(TRUE);
        GotoDlgCtrl(&m_close);
    } else {
        EndDialog(IDOK);
    }
    return 0;
}

void COperationStatusDlg::OnHide()
{
    ShowWindow(SW_HIDE);
}

void COperationStatusDlg::OnCloseButton()
{
    Close();
}

void COperationStatusDlg::OnOK()
{
    // Enter presses the focused button (Close once it is enabled), nothing else.
}

void COperationStatusDlg::OnCancel()
{
    // Esc, Cancel and the system close: nothing while the worker runs, then the close button.
    if (!m_bWorking)
        Close();
}

void COperationStatusDlg::Close()
{
    if (m_bWorking)
        return;
    if (m_bModeless)
        DestroyWindow();  // PostNcDestroy deletes the object
    else
        EndDialog(1);
}

void COperationStatusDlg::PostNcDestroy()
{
    CDialog::PostNcDestroy();
    if (m_bModeless)
        delete this;
}
