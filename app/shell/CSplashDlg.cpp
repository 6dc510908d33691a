// The start-up splash.
#include "CSplashDlg.h"
#include "ShellIds.h"
#include <UiKitIds.h>

BEGIN_MESSAGE_MAP(CSplashDlg, CCustomDialog)
    ON_WM_ENDSESSION()
END_MESSAGE_MAP()

namespace {

const DWORD kLineMs = 100;  // how long a status or title line stays at least

} // namespace

CSplashDlg::CSplashDlg(BOOL bDarkText, CWnd* pParent)
    : CCustomDialog(IDB_SPLASH, IDD_SPLASH, pParent), m_bDarkText(bDarkText), m_bHeld(FALSE), m_dwHeldSince(0)
{
}

BOOL CSplashDlg::Create(CWnd* pParent)
{
    return CDialog::Create(IDD_SPLASH, pParent);
}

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
        const int x = line.right ? rcClient.right - 20 - rc.Width() : 20;
        pCtrl->SetWindowPos(NULL, x, line.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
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
    if (bEnding)
        ::PostQuitMessage(18);
}
