/*
 * Keeps the UI thread responsive during long work and shows a wait window once that work outlasts
 * a delay. The work drives everything through Step, which starts the clock on its first call,
 * creates the window when due, pumps messages and keeps the wait cursor up. Progress texts arrive
 * as a registered window message, and the buttons are handled while messages are pumped. Cancel
 * only raises a flag shared by the whole process; the work has to poll it and stop by itself.
 */
#include "CAnimateWait.h"

IMPLEMENT_DYNAMIC(CAnimateWait, CDialog)

namespace {
volatile LONG g_nCancelRequested = 0;
const UINT g_nUpdateProgressMsg = ::RegisterWindowMessageW(L"WM_SEL_UPDATE_PROGRESS");
}

BEGIN_MESSAGE_MAP(CAnimateWait, CDialog)
    ON_WM_SHOWWINDOW()
    ON_REGISTERED_MESSAGE(g_nUpdateProgressMsg, &CAnimateWait::OnUpdateProgress)
    ON_BN_CLICKED(IDC_WAIT_HIDE, &CAnimateWait::OnHide)
END_MESSAGE_MAP()

BOOL CAnimateWait::IsCancelRequested()
{
    // Exchanging 0 for 0 changes nothing; it serves as an atomic read of the flag.
    return ::InterlockedCompareExchange(&g_nCancelRequested, 0, 0) != 0;
}

void CAnimateWait::ResetCancelRequest()
{
    ::InterlockedExchange(&g_nCancelRequested, 0);
}

UINT CAnimateWait::GetUpdateProgressMessage()
{
    return g_nUpdateProgressMsg;
}

CAnimateWait::CAnimateWait(CWnd* pParent)
    : CDialog(IDD_ANIMATE_WAIT, pParent), m_nStartTime(0), m_nDelay(300), m_bFirstStep(true), m_bShown(false),
      m_bCancelled(false), m_bHiddenByUser(false), m_bShowCancel(true), m_bWaitCursor(false)
{
}

CAnimateWait::~CAnimateWait()
{
    if (m_bWaitCursor)
        EndWaitCursor();
    if (m_hWnd != NULL)
        DestroyWindow();
}

void CAnimateWait::PumpMessages()
{
    MSG msg;
    // The NULL window takes messages for all windows of the thread, so their handlers can run in
    // the middle of the work that called Step.
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // The application's own loop must still see it.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            // Without leaving here the loop would take out the WM_QUIT just posted and repeat for
            // ever.
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void CAnimateWait::Step(ULONGLONG nNowMs)
{
    if (m_bFirstStep)
    {
        // A new wait: an earlier cancel belongs to earlier work.
        m_bFirstStep = false;
        m_nStartTime = nNowMs;
        ResetCancelRequest();
    }
    // The difference is taken in either direction because an unsigned subtraction would wrap if
    // the time passed in lay before the start. With start 1000 and delay 300, 1300 gives 300 and
    // no window yet, while 1301 gives 301 and creates it.
    const ULONGLONG nElapsed = nNowMs >= m_nStartTime ? nNowMs - m_nStartTime : m_nStartTime - nNowMs;
    if (!m_bShown && nElapsed > static_cast<ULONGLONG>(m_nDelay))
    {
        CWinThread* pThread = AfxGetThread();
        CWnd* pOwner = m_pParentWnd != NULL ? m_pParentWnd : (pThread != NULL ? pThread->GetMainWnd() : NULL);
        // Set before Create, so creation is tried once per object, even when it fails or a pumped
        // message leads back into Step.
        m_bShown = true;
        if (m_hWnd == NULL && Create(IDD_ANIMATE_WAIT, pOwner))
            ShowWindow(SW_SHOW);
    }
    PumpMessages();
    if (!m_bWaitCursor)
    {
        // Begun once only, to match the single EndWaitCursor in the destructor; later steps
        // restore the cursor, which pumped messages may have changed.
        BeginWaitCursor();
        m_bWaitCursor = true;
    }
    else
        RestoreWaitCursor();
}

BOOL CAnimateWait::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWnd* pCancel = GetDlgItem(IDCANCEL))
        pCancel->ShowWindow(m_bShowCancel ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void CAnimateWait::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    CenterWindow(GetOwner());
    BringWindowToTop();
    PumpMessages();
}

LRESULT CAnimateWait::OnUpdateProgress(WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == NULL)
        return 0;
    LPCWSTR pszLines = reinterpret_cast<LPCWSTR>(lParam);
    if (pszLines != NULL)
    {
        // The last three characters of the second part are cut off: "Copying,file.txt..." shows
        // "Copying" and "file.txt". A second part of three characters or fewer, or no comma at
        // all, leaves the second line as it was.
        CString strLines(pszLines);
        const int nComma = strLines.Find(L',');
        if (nComma < 0)
            SetDlgItemText(IDC_WAIT_LINE1, strLines);
        else
        {
            SetDlgItemText(IDC_WAIT_LINE1, strLines.Left(nComma));
            CString strSecond = strLines.Mid(nComma + 1);
            if (strSecond.GetLength() > 3)
                SetDlgItemText(IDC_WAIT_LINE2, strSecond.Left(strSecond.GetLength() - 3));
        }
    }
    LPCWSTR pszStatus = reinterpret_cast<LPCWSTR>(wParam);
    if (pszStatus != NULL)
        SetDlgItemText(IDC_WAIT_STATUS, pszStatus);
    BringWindowToTop();
    PumpMessages();
    return 0;
}

void CAnimateWait::OnHide()
{
    ShowWindow(SW_HIDE);
    PumpMessages();
    m_bShown = true;
    m_bHiddenByUser = true;
}

void CAnimateWait::OnCancel()
{
    // The base OnCancel is not called: the window is only hidden, and the destructor destroys it.
    // This flag stays with the object, while the shared one is cleared by the next wait's first
    // step.
    m_bCancelled = true;
    ::InterlockedExchange(&g_nCancelRequested, 1);
    ShowWindow(SW_HIDE);
    PumpMessages();
    if (m_bWaitCursor)
        RestoreWaitCursor();
}
