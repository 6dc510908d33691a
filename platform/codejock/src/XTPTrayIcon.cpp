// The notification-area icon: its hidden window, the icon record, the animation and the menu.
#include "XTPTrayIcon.h"

namespace {

const UINT_PTR kAnimationTimer = 1;
// Taken and advanced by each Create, because the shell tells icons apart by window and id
// together.
UINT g_nNextIconId = 1;

} // namespace

// The registered message number is 0 if registration fails; WindowProc checks for that.
CXTPTrayIcon::CXTPTrayIcon()
    : m_pOwner(NULL), m_hIcon(NULL), m_bOwnIcon(FALSE), m_nMenuID(0), m_nDefMenuItem(0), m_bDefByPos(false),
      m_bVisible(FALSE), m_bAnimating(FALSE), m_nFrame(0), m_nMsgTaskbarCreated(::RegisterWindowMessageW(L"TaskbarCreated"))
{
    ZeroMemory(&m_nid, sizeof(m_nid));
    m_nid.cbSize = sizeof(m_nid);
}

CXTPTrayIcon::~CXTPTrayIcon()
{
    // The shell entry goes first, while the window it names still exists. Destroying the window
    // then ends its timer, and only after that are the frames freed.
    RemoveIcon();
    if (m_hWnd != NULL)
        DestroyWindow();
    for (HICON h : m_frames)
        ::DestroyIcon(h);
    if (m_bOwnIcon && m_hIcon != NULL)
        ::DestroyIcon(m_hIcon);
}

// Loads at the small-icon size. The icon is not shared, so whoever receives the handle must
// destroy it; NULL means it could not be loaded.
HICON CXTPTrayIcon::LoadIconResource(UINT nID) const
{
    const int cx = ::GetSystemMetrics(SM_CXSMICON), cy = ::GetSystemMetrics(SM_CYSMICON);
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(nID), RT_GROUP_ICON);
    return static_cast<HICON>(::LoadImageW(hInst, MAKEINTRESOURCEW(nID), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

BOOL CXTPTrayIcon::Create(LPCTSTR lpszCaption, CWnd* pParentWnd, UINT nIconID, UINT uMenuID, UINT uDefMenuItemID, bool bDefMenuItemByPos)
{
    m_pOwner = pParentWnd;
    m_nMenuID = uMenuID;
    m_nDefMenuItem = uDefMenuItemID;
    m_bDefByPos = bDefMenuItemByPos;
    // A hidden top-level window rather than a message-only one, since the TaskbarCreated broadcast
    // reaches only top-level windows. A later Create reuses it.
    if (m_hWnd == NULL &&
        !CreateEx(0, AfxRegisterWndClass(0), L"XTPTrayIcon", WS_POPUP, 0, 0, 0, 0, NULL, NULL))
        return FALSE;
    // Loaded before the old icon is released, so a failure leaves the current one in place.
    HICON hIcon = LoadIconResource(nIconID);
    if (hIcon == NULL)
        return FALSE;
    if (m_bOwnIcon && m_hIcon != NULL)
        ::DestroyIcon(m_hIcon);
    m_hIcon = hIcon;
    m_bOwnIcon = TRUE;
    m_strTooltip = lpszCaption != NULL ? lpszCaption : L"";
    m_nid.hWnd = m_hWnd;
    m_nid.uID = g_nNextIconId++;
    m_nid.uCallbackMessage = TIN_XTP_TRAYICON;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.hIcon = m_hIcon;
    // Cuts a long tooltip to fit szTip, terminator included; m_strTooltip keeps the full text.
    wcsncpy_s(m_nid.szTip, m_strTooltip, _TRUNCATE);
    return ShowIcon();
}

BOOL CXTPTrayIcon::Notify(DWORD dwMessage)
{
    if (m_hWnd == NULL)
        return FALSE;
    // While animating the current frame is shown, otherwise m_hIcon. Callers therefore change the
    // state first and then call Notify.
    m_nid.hIcon = m_bAnimating && !m_frames.empty() ? m_frames[static_cast<size_t>(m_nFrame) % m_frames.size()] : m_hIcon;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    return ::Shell_NotifyIconW(dwMessage, &m_nid);
}

BOOL CXTPTrayIcon::ShowIcon()
{
    if (m_bVisible)
        return Notify(NIM_MODIFY);
    if (!Notify(NIM_ADD))
        return FALSE;
    // Set only once the shell has accepted the icon, so ShowIcon can be tried again after a failed
    // add.
    m_bVisible = TRUE;
    return TRUE;
}

BOOL CXTPTrayIcon::HideIcon()
{
    return RemoveIcon();
}

BOOL CXTPTrayIcon::RemoveIcon()
{
    if (!m_bVisible)
        return TRUE;
    // Cleared whatever the shell answers, so a failed delete is not repeated.
    m_bVisible = FALSE;
    return ::Shell_NotifyIconW(NIM_DELETE, &m_nid);
}

// The handle stays the caller's: it must outlive its use here and is not destroyed by this class.
// During an animation the new icon appears only after StopAnimation.
BOOL CXTPTrayIcon::SetIcon(HICON hIcon)
{
    if (hIcon == NULL)
        return FALSE;
    if (m_bOwnIcon && m_hIcon != NULL && m_hIcon != hIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = hIcon;
    m_bOwnIcon = FALSE;
    return m_bVisible ? Notify(NIM_MODIFY) : TRUE;
}

BOOL CXTPTrayIcon::SetIcon(UINT nIDResource)
{
    HICON hIcon = LoadIconResource(nIDResource);
    if (hIcon == NULL)
        return FALSE;
    SetIcon(hIcon);
    // Set after the call, because the other overload has just marked the icon as not owned.
    m_bOwnIcon = TRUE;
    return TRUE;
}

BOOL CXTPTrayIcon::SetTooltipText(LPCTSTR lpszTipText)
{
    m_strTooltip = lpszTipText != NULL ? lpszTipText : L"";
    wcsncpy_s(m_nid.szTip, m_strTooltip, _TRUNCATE);
    return m_bVisible ? Notify(NIM_MODIFY) : TRUE;
}

BOOL CXTPTrayIcon::SetAnimationIcons(const UINT* lpIDArray, int nIDCount)
{
    // Frames are gathered in a local list, so if one fails to load, those already loaded are freed
    // and the old animation carries on.
    std::vector<HICON> frames;
    for (int i = 0; i < nIDCount; i++) {
        HICON h = LoadIconResource(lpIDArray[i]);
        if (h == NULL) {
            for (HICON f : frames)
                ::DestroyIcon(f);
            return FALSE;
        }
        frames.push_back(h);
    }
    // Stopped before the old frames are destroyed, which puts m_hIcon back in the tray.
    // StartAnimation must be called again for the new frames.
    StopAnimation();
    for (HICON h : m_frames)
        ::DestroyIcon(h);
    m_frames.swap(frames);
    return TRUE;
}

// Calling it while already running restarts at the first frame, and the timer with the same id
// takes the new interval.
void CXTPTrayIcon::StartAnimation(UINT uElapse)
{
    if (m_frames.empty() || m_hWnd == NULL)
        return;
    m_bAnimating = TRUE;
    m_nFrame = 0;
    ::SetTimer(m_hWnd, kAnimationTimer, uElapse, NULL);
    if (m_bVisible)
        Notify(NIM_MODIFY);
}

void CXTPTrayIcon::StopAnimation()
{
    if (!m_bAnimating)
        return;
    // Cleared before Notify, which then picks m_hIcon again.
    m_bAnimating = FALSE;
    if (m_hWnd != NULL)
        ::KillTimer(m_hWnd, kAnimationTimer);
    m_nFrame = 0;
    if (m_bVisible)
        Notify(NIM_MODIFY);
}

void CXTPTrayIcon::ShowDefaultMenu()
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(m_nMenuID), RT_MENU);
    HMENU hMenu = ::LoadMenuW(hInst, MAKEINTRESOURCEW(m_nMenuID));
    if (hMenu == NULL)
        return;
    HMENU hSub = ::GetSubMenu(hMenu, 0);
    if (hSub != NULL && m_pOwner != NULL && m_pOwner->m_hWnd != NULL) {
        // Position 0 is a valid default item, whereas command id 0 means there is none.
        if (m_nDefMenuItem != 0 || m_bDefByPos)
            ::SetMenuDefaultItem(hSub, m_nDefMenuItem, m_bDefByPos ? TRUE : FALSE);
        POINT pt;
        ::GetCursorPos(&pt);
        ::SetForegroundWindow(m_pOwner->m_hWnd);
        // The owner was put in the foreground first, or the menu would not close on a click
        // elsewhere. The chosen command is returned rather than sent, then posted to the owner; 0
        // means nothing was chosen.
        const UINT cmd = static_cast<UINT>(::TrackPopupMenuEx(hSub, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, pt.x, pt.y, m_pOwner->m_hWnd, NULL));
        if (cmd != 0)
            ::PostMessageW(m_pOwner->m_hWnd, WM_COMMAND, cmd, 0);
    }
    ::DestroyMenu(hMenu);
}

LRESULT CXTPTrayIcon::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The owner sees the event first, with the mouse message in lParam; a nonzero answer
    // suppresses the default menu.
    if (message == TIN_XTP_TRAYICON) {
        LRESULT handled = 0;
        if (m_pOwner != NULL && m_pOwner->m_hWnd != NULL)
            handled = ::SendMessageW(m_pOwner->m_hWnd, TIN_XTP_TRAYICON, wParam, lParam);
        if (handled == 0 && static_cast<UINT>(lParam) == WM_RBUTTONUP && m_nMenuID != 0)
            ShowDefaultMenu();
        return handled;
    }
    if (message == WM_TIMER && wParam == kAnimationTimer) {
        if (m_bAnimating && !m_frames.empty()) {
            // Wraps round: three frames run 0, 1, 2, 0. The count goes on while the icon is
            // hidden.
            m_nFrame = (m_nFrame + 1) % static_cast<int>(m_frames.size());
            if (m_bVisible)
                Notify(NIM_MODIFY);
        }
        return 0;
    }
    // The zero test matters because a failed registration would otherwise match WM_NULL.
    if (message == m_nMsgTaskbarCreated && m_nMsgTaskbarCreated != 0) {
        // A new taskbar knows no icons: add ours again.
        if (m_bVisible) {
            // Cleared so that ShowIcon adds the icon instead of modifying one the new taskbar
            // lacks.
            m_bVisible = FALSE;
            ShowIcon();
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
