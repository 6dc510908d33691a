// The start-up splash.
#include "CSplashDlg.h"
#include "AppUtils.h"
#include "ShellIds.h"
#include <UiKitIds.h>

// Shows start-up progress in a dialog that runs on its own thread. The starting thread queues
// lines through CSplashScreen; Run takes them out in order and hands them to a CSplashDlg that
// only this thread touches. The queue is shared under m_lock, one event wakes the thread and
// another reports that the splash is up. Closing is itself a queued line, so texts posted earlier
// are still shown. Start comes first, since lines posted without a running thread are dropped.
BEGIN_MESSAGE_MAP(CSplashDlg, CCustomDialog)
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

namespace {

const DWORD kLineMs = 100;         // how long a status or title line stays at least
const DWORD kShowBudgetMs = 5000;  // how long the start waits at most for the splash to show

} // namespace

CSplashDlg::CSplashDlg(BOOL bDarkText, CWnd* pParent)
    : CCustomDialog(IDB_SPLASH, IDD_SPLASH, pParent), m_bDarkText(bDarkText), m_bHeld(FALSE), m_dwHeldSince(0), m_dwQuitThread(0)
{
}

BOOL CSplashDlg::Create(CWnd* pParent)
{
    return CDialog::Create(IDD_SPLASH, pParent);
}

// Sizes the dialog to its bitmap plus the fixed frame and places the text controls by hand. The
// window stays hidden here, so that Run can centre it and fill in its information line before it
// appears.
BOOL CSplashDlg::OnInitDialog()
{
    CCustomDialog::OnInitDialog();
    m_crText = m_bDarkText ? RGB(0, 0, 0) : RGB(255, 255, 255);
    const CSize bitmap = GetBitmapSize();
    SetWindowPos(NULL, 0, 0, bitmap.cx + ::GetSystemMetrics(SM_CXFIXEDFRAME), bitmap.cy + ::GetSystemMetrics(SM_CYFIXEDFRAME),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    CRect rcClient;
    GetClientRect(rcClient);
    struct { int id; int y; bool right; } lines[] = {{IDC_SPLASH_STATUS, 345, true}, {IDC_SPLASH_TITLE, 360, true}, {IDC_SPLASH_INFO, 412, false}};
    for (const auto& line : lines) {
        CWnd* pCtrl = GetDlgItem(line.id);
        if (pCtrl == NULL)
            continue;
        CRect rc;
        pCtrl->GetWindowRect(rc);
        // Right-hand lines end 20 pixels before the client edge: with a client width of 500 and a
        // control 200 wide, x is 500 - 20 - 200 = 280.
        const int x = line.right ? rcClient.right - 20 - rc.Width() : 20;
        pCtrl->SetWindowPos(NULL, x, line.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Texts set before the window existed were only stored, and reach the controls here.
    PushTexts();
    // No control takes the focus, and the splash is never activated (see CSplashDlg.h).
    return FALSE;
}

void CSplashDlg::PushTexts()
{
    if (GetSafeHwnd() == NULL)
        return;
    SetDlgItemText(IDC_SPLASH_TITLE, m_strTitle);
    SetDlgItemText(IDC_SPLASH_STATUS, m_strStatus);
    SetDlgItemText(IDC_SPLASH_INFO, m_strInfo);
}

void CSplashDlg::WaitForHeldLine()
{
    if (!m_bHeld)
        return;
    // Unsigned subtraction stays correct when the tick count wraps to 0. A line shown 30 ms ago
    // gives a sleep of 70 ms; after 100 ms or more there is none.
    const DWORD shown = ::GetTickCount() - m_dwHeldSince;
    if (shown < kLineMs)
        ::Sleep(kLineMs - shown);
    m_bHeld = FALSE;
}

void CSplashDlg::ShowText(CString& strLine, LPCTSTR lpszText, BOOL bHold)
{
    // The status or title line shown before stays its time; the work done since it came counts
    // towards it. The information line replaces neither.
    if (bHold)
        WaitForHeldLine();
    strLine = lpszText;
    PushTexts();
    // Paints at once instead of waiting for WM_PAINT, because the thread may next sleep in
    // WaitForHeldLine without handling messages.
    if (GetSafeHwnd())
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (bHold) {
        m_bHeld = TRUE;
        m_dwHeldSince = ::GetTickCount();
    }
}

BOOL CSplashDlg::DestroyWindow()
{
    if (GetSafeHwnd() != NULL)
        WaitForHeldLine();
    return CCustomDialog::DestroyWindow();
}

void CSplashDlg::SetTitleLine(LPCTSTR lpszText)
{
    ShowText(m_strTitle, lpszText, TRUE);
}

void CSplashDlg::SetStatusLine(LPCTSTR lpszText)
{
    ShowText(m_strStatus, lpszText, TRUE);
}

void CSplashDlg::SetStatusLineId(UINT nStringId)
{
    CString text;
    text.LoadString(nStringId);
    SetStatusLine(text);
}

void CSplashDlg::SetInfoLine(LPCTSTR lpszText)
{
    ShowText(m_strInfo, lpszText, FALSE);
}

void CSplashDlg::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    // WM_QUIT is posted directly because PostQuitMessage reaches only the calling thread. Both
    // branches deliver exit code 18.
    if (m_dwQuitThread != 0 && m_dwQuitThread != ::GetCurrentThreadId())
        ::PostThreadMessageW(m_dwQuitThread, WM_QUIT, 18, 0);
    else
        ::PostQuitMessage(18);
}

// ---- the splash's thread

CSplashScreen::CSplashScreen() : m_hWake(NULL), m_hShown(NULL), m_hThread(NULL), m_bDarkText(FALSE), m_dwStarter(0), m_bClosed(false)
{
}

CSplashScreen::~CSplashScreen()
{
    Join();
}

BOOL CSplashScreen::Start(BOOL bDarkText, LPCTSTR lpszInfo)
{
    if (m_hThread != NULL)
        return TRUE;
    // These members are set before CreateThread because the new thread reads them without the
    // lock.
    m_bDarkText = bDarkText;
    m_strInfo = lpszInfo;
    m_dwStarter = ::GetCurrentThreadId();
    m_bClosed = false;
    if (m_hWake == NULL)
        m_hWake = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    // Manual reset: once set it stays set, so a WaitShown that comes late or is repeated returns
    // at once. The wake event resets itself after each wait.
    if (m_hShown == NULL)
        m_hShown = ::CreateEventW(NULL, TRUE, FALSE, NULL);
    if (m_hWake != NULL && m_hShown != NULL)
        m_hThread = ::CreateThread(NULL, 0, Run, this, 0, NULL);
    return m_hThread != NULL;
}

void CSplashScreen::WaitShown()
{
    if (m_hThread != NULL)
        ::WaitForSingleObject(m_hShown, kShowBudgetMs);
}

void CSplashScreen::Post(Line::Kind kind, LPCTSTR lpszText)
{
    if (m_hThread == NULL || m_bClosed)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back({kind, lpszText});
    }
    ::SetEvent(m_hWake);
}

void CSplashScreen::SetStatusLineId(UINT nStringId)
{
    CString text;
    text.LoadString(nStringId);
    Post(Line::Status, text);
}

void CSplashScreen::SetTitleLine(LPCTSTR lpszText)
{
    Post(Line::Title, lpszText);
}

void CSplashScreen::Close()
{
    // The end line must be posted before m_bClosed is set, since Post refuses everything
    // afterwards. That also makes a second Close, such as the one from Join, do nothing.
    Post(Line::End, L"");
    m_bClosed = true;
}

void CSplashScreen::Join()
{
    if (m_hThread != NULL)
        Close();
    // The thread still uses both events, so they are closed only after it has been joined.
    // Clearing the handles lets a later Start create new ones.
    JoinThread(m_hThread);
    for (HANDLE* pEvent : {&m_hWake, &m_hShown})
        if (*pEvent != NULL) {
            ::CloseHandle(*pEvent);
            *pEvent = NULL;
        }
}

DWORD WINAPI CSplashScreen::Run(void* pScreen)
{
    CSplashScreen& screen = *static_cast<CSplashScreen*>(pScreen);
    CSplashDlg splash(screen.m_bDarkText);
    splash.SetQuitThread(screen.m_dwStarter);
    // If the dialog cannot be made, the shown event is still set, so WaitShown does not use up its
    // 5 seconds, and the loop goes on discarding lines until the end line.
    if (splash.Create(NULL)) {
        splash.CenterWindow();
        splash.SetInfoLine(screen.m_strInfo);
        // Not activated: see CSplashDlg.h.
        splash.ShowWindow(SW_SHOWNOACTIVATE);
    }
    ::SetEvent(screen.m_hShown);
    for (;;) {
        Line line = {Line::End, L""};
        bool bLine = false;
        {
            // The lock covers only taking the line out. Drawing can sleep for up to 100 ms, and
            // holding the lock then would block the thread that posts.
            std::lock_guard<std::mutex> lock(screen.m_lock);
            if (!screen.m_lines.empty()) {
                line = screen.m_lines.front();
                screen.m_lines.pop_front();
                bLine = true;
            }
        }
        if (bLine) {
            if (line.kind == Line::End)
                break;
            if (splash.GetSafeHwnd() != NULL) {
                if (line.kind == Line::Status)
                    splash.SetStatusLine(line.strText);
                else
                    splash.SetTitleLine(line.strText);
            }
            // Looks for another line before waiting: several posts may leave the event set just
            // once, so one wake-up has to empty the queue.
            continue;
        }
        // Until the next line, the splash's own messages (its paints).
        ::MsgWaitForMultipleObjects(1, &screen.m_hWake, FALSE, INFINITE, QS_ALLINPUT);
        MSG msg;
        // Takes out all pending messages, because MsgWaitForMultipleObjects does not wake again
        // for messages already seen but left in the queue.
        while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // The last line's time first (CSplashDlg::DestroyWindow).
    if (splash.GetSafeHwnd() != NULL)
        splash.DestroyWindow();
    return 0;
}
