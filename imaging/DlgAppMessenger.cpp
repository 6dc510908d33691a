// The hidden window of a scripted image backup.
#include "DlgAppMessenger.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"

// Relays progress: the constructor makes the window and its timer, each tick broadcasts the
// application's percent, and a cancel message only sets a flag.
BEGIN_MESSAGE_MAP(DlgAppMessenger, CDialog)
    ON_WM_TIMER()
    ON_REGISTERED_MESSAGE(WM_KESTRKVO_CANCELLED, &DlgAppMessenger::OnCancelled)
END_MESSAGE_MAP()

DlgAppMessenger::DlgAppMessenger(CWnd* pParent) : m_nTimer(0), m_nUnused(0), m_bCancelled(false)
{
    if (Create(IDD_APP_MESSENGER, pParent))
        m_nTimer = SetTimer(1, 2000, NULL);
}

DlgAppMessenger::~DlgAppMessenger()
{
    // Needed here, while the object is still a DlgAppMessenger.
    Close();
}

void DlgAppMessenger::PostPercent(LONG nPercent)
{
    ::PostMessageW(HWND_BROADCAST, WM_KESTRKVO_PERCENTDONE, static_cast<WPARAM>(nPercent), 0);
}

void DlgAppMessenger::Close()
{
    // Covers a failed Create as well as a second call, so Close may be repeated.
    if (m_hWnd == NULL)
        return;
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    DestroyWindow();
}

void DlgAppMessenger::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 1)
        PostPercent(static_cast<CRekovoApp*>(AfxGetApp())->GetProgress());
}

LRESULT DlgAppMessenger::OnCancelled(WPARAM, LPARAM)
{
    m_bCancelled = true;
    return 0;
}
