// CWnd helpers: text, geometry, relatives, dialog items, data exchange, menus, modal loops.
#include "afximpl.h"
#include <wchar.h>

using namespace vyx_mfc_detail;

// Wraps window handles in the CWnd calls the rest of the program uses: text and geometry, the walk
// to parents, owners and frames, dialog data and control state, menus, scroll bars and modal
// loops. Most methods pass m_hWnd to a Win32 function and turn a returned handle into an object
// with FromHandle, or with FromHandlePermanent where only an existing C++ object will do. The
// modal part is tied together by flags in m_nFlags and by the modal stack in the thread state:
// RunModalLoop sets the flags and pushes the window, EndModalLoop clears the continue flag, and
// the loop then unwinds and returns the stored result.
void CWnd::GetWindowText(CString& rString) const
{
    const int nLen = ::GetWindowTextLengthW(m_hWnd);
    ::GetWindowTextW(m_hWnd, rString.GetBuffer(nLen), nLen + 1);
    rString.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    // Emptied first, so a missing control leaves an empty string along with the 0 result instead
    // of the caller's old text.
    rString.Empty();
    HWND hWnd = ::GetDlgItem(m_hWnd, nID);
    if (hWnd == NULL)
        return 0;
    const int nLen = ::GetWindowTextLengthW(hWnd);
    ::GetWindowTextW(hWnd, rString.GetBuffer(nLen), nLen + 1);
    // The reported length can exceed the text actually copied, so the string is measured again up
    // to its terminator before its length is returned.
    rString.ReleaseBuffer();
    return rString.GetLength();
}

// The window is asked by message; the reply is NULL when it draws with the system font.
CFont* CWnd::GetFont() const
{
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

// A RECT has the layout of two POINTs, so left/top and right/bottom are converted as separate
// points.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(lpRect) + 1);
}

// Centres over the given window, else over the parent (child windows) or the owner (others), then
// pushes the result back inside the permitted area. Top-level windows are placed in screen
// coordinates, children in their parent's client coordinates, as SetWindowPos expects for each.
void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    const DWORD dwStyle = GetStyle();
    HWND hWndCenter = pAlternateOwner->GetSafeHwnd();
    if (pAlternateOwner == NULL) {
        if (dwStyle & WS_CHILD)
            hWndCenter = ::GetParent(m_hWnd);
        else
            hWndCenter = ::GetWindow(m_hWnd, GW_OWNER);
        if (hWndCenter != NULL) {
            // Let the owner say where its dialogs go.
            HWND hWndTemp = reinterpret_cast<HWND>(::SendMessageW(hWndCenter, WM_QUERYCENTERWND, 0, 0));
            if (hWndTemp != NULL)
                hWndCenter = hWndTemp;
        }
    }

    CRect rcDlg;
    // These are screen coordinates even for a child, which does no harm because only the width and
    // height are used below.
    GetWindowRect(&rcDlg);
    CRect rcArea, rcCenter;
    if (!(dwStyle & WS_CHILD)) {
        if (hWndCenter != NULL) {
            const DWORD dwAlternateStyle = static_cast<DWORD>(::GetWindowLongW(hWndCenter, GWL_STYLE));
            // A hidden or minimized owner gives no useful position, so the window is centred in
            // the monitor's work area instead.
            if (!(dwAlternateStyle & WS_VISIBLE) || (dwAlternateStyle & WS_MINIMIZE))
                hWndCenter = NULL;
        }
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        // Once the owner has been dropped, the window's own monitor decides.
        HMONITOR hMonitor = ::MonitorFromWindow(hWndCenter ? hWndCenter : m_hWnd, MONITOR_DEFAULTTOPRIMARY);
        ::GetMonitorInfoW(hMonitor, &mi);
        rcArea = mi.rcWork;
        if (hWndCenter == NULL)
            rcCenter = rcArea;
        else
            ::GetWindowRect(hWndCenter, &rcCenter);
    } else {
        // Parent and centre window may differ, so the centre rectangle is mapped into the parent's
        // client coordinates, where rcArea already is.
        HWND hWndParent = ::GetParent(m_hWnd);
        ::GetClientRect(hWndParent, &rcArea);
        ::GetClientRect(hWndCenter, &rcCenter);
        ::MapWindowPoints(hWndCenter, hWndParent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
    }

    // For example, a centre rectangle from 100 to 500 and a width of 200 give 300 - 100 = 200 as
    // the left edge.
    int xLeft = (rcCenter.left + rcCenter.right) / 2 - rcDlg.Width() / 2;
    int yTop = (rcCenter.top + rcCenter.bottom) / 2 - rcDlg.Height() / 2;
    if (xLeft + rcDlg.Width() > rcArea.right)
        xLeft = rcArea.right - rcDlg.Width();
    // Left is checked after right, and top after bottom below, so a window larger than the area
    // keeps its top left corner in view and overhangs at the far side.
    if (xLeft < rcArea.left)
        xLeft = rcArea.left;
    if (yTop + rcDlg.Height() > rcArea.bottom)
        yTop = rcArea.bottom - rcDlg.Height();
    if (yTop < rcArea.top)
        yTop = rcArea.top;
    SetWindowPos(NULL, xLeft, yTop, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lets the bars among the children claim space from one shared layout record, then gives the rest
// to the left-over window. With reposQuery it only reports the outcome and returns before the
// left-over window is touched.
void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlags, LPRECT lpRectParam,
                          LPCRECT lpRectClient, BOOL bStretch)
{
    AFX_SIZEPARENTPARAMS layout = {};
    layout.bStretch = bStretch;
    if (lpRectClient != NULL)
        layout.rect = *lpRectClient;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    // The query has no deferred batch, since it is not meant to move windows.
    layout.hDWP = nFlags != reposQuery ? ::BeginDeferWindowPos(8) : NULL;

    HWND hWndLeftOver = NULL;
    // The walk follows the z-order, so of two bars on the same side the one higher in the order is
    // asked first.
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild != NULL; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT)) {
        const UINT nIDC = static_cast<UINT>(::GetDlgCtrlID(hWndChild));
        if (nIDC == nIDLeftOver)
            hWndLeftOver = hWndChild;
        else if (nIDC >= nIDFirst && nIDC <= nIDLast && FromHandlePermanent(hWndChild) != NULL)
            ::SendMessageW(hWndChild, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }

    if (nFlags == reposQuery) {
        if (lpRectParam != NULL) {
            if (bStretch)
                ::CopyRect(lpRectParam, &layout.rect);
            else {
                // Without stretching, the answer is the total size the bars asked for, given as a
                // rectangle at the origin.
                lpRectParam->left = lpRectParam->top = 0;
                lpRectParam->right = layout.sizeTotal.cx;
                lpRectParam->bottom = layout.sizeTotal.cy;
            }
        }
        return;
    }
    // Here lpRectParam holds four margins, not a rectangle: with left and right both 5, a
    // remaining span of 0 to 800 becomes 5 to 795.
    if (nIDLeftOver != 0 && nFlags == reposExtra && lpRectParam != NULL) {
        layout.rect.left += lpRectParam->left;
        layout.rect.top += lpRectParam->top;
        layout.rect.right -= lpRectParam->right;
        layout.rect.bottom -= lpRectParam->bottom;
    }
    if (nIDLeftOver != 0 && hWndLeftOver != NULL) {
        CWnd* pLeftOver = FromHandle(hWndLeftOver);
        // The remaining rectangle is meant for the client area, so it is turned into an outer
        // window rectangle before the window is placed.
        pLeftOver->CalcWindowRect(&layout.rect);
        RepositionWindow(&layout, hWndLeftOver, &layout.rect);
    }
    if (layout.hDWP != NULL)
        ::EndDeferWindowPos(layout.hDWP);
}

// The DC must be handed back through ReleaseDC on the same window.
CDC* CWnd::GetDC()
{
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC()
{
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC)
{
    return ::ReleaseDC(m_hWnd, pDC->GetSafeHdc());
}

CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint)
{
    return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint));
}

// An explicitly set owner takes precedence over the parent.
CWnd* CWnd::GetOwner() const
{
    return m_hWndOwner != NULL ? FromHandle(m_hWndOwner) : GetParent();
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (m_hWnd == NULL)
        return NULL;
    HWND hWndParent = m_hWnd;
    HWND hWndT;
    // The qualified name is needed: the member GetParentOwner, which takes no argument, would
    // otherwise hide the helper of that name.
    while ((hWndT = vyx_mfc_detail::GetParentOwner(hWndParent)) != NULL)
        hWndParent = hWndT;
    return FromHandle(hWndParent);
}

// Follows owner links only. A child window has no owner in this sense, so for a child the result
// is the window itself.
CWnd* CWnd::GetTopLevelOwner() const
{
    if (m_hWnd == NULL)
        return NULL;
    HWND hWndOwner = m_hWnd;
    HWND hWndT;
    while ((hWndT = ::GetWindow(hWndOwner, GW_OWNER)) != NULL)
        hWndOwner = hWndT;
    return FromHandle(hWndOwner);
}

// Climbs only while the window has WS_CHILD, so it stops at the first window that is not a child
// and does not go on to that window's owner.
CWnd* CWnd::GetParentOwner() const
{
    if (m_hWnd == NULL)
        return NULL;
    HWND hWndParent = m_hWnd;
    HWND hWndT;
    while ((::GetWindowLongW(hWndParent, GWL_STYLE) & WS_CHILD) && (hWndT = ::GetParent(hWndParent)) != NULL)
        hWndParent = hWndT;
    return FromHandle(hWndParent);
}

CFrameWnd* CWnd::GetParentFrame() const
{
    if (m_hWnd == NULL)
        return NULL;
    // The search starts at the parent, so a frame does not find itself. For a popup, GetParent
    // yields the owner, which lets the search pass from a dialog to the frame that owns it.
    for (HWND hWnd = ::GetParent(m_hWnd); hWnd != NULL; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd != NULL && pWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(pWnd);
    }
    return NULL;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (m_hWnd == NULL)
        return NULL;
    CFrameWnd* pFrame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    if (pFrame != NULL) {
        CFrameWnd* pTemp;
        // Climbs from frame to enclosing frame until there is none further out, for instance from
        // an MDI child frame to the main frame.
        while ((pTemp = pFrame->GetParentFrame()) != NULL)
            pFrame = pTemp;
    }
    return pFrame;
}

CWnd* PASCAL CWnd::GetSafeOwner(CWnd* pParent, HWND* pWndTop)
{
    return FromHandle(GetSafeOwnerHandle(pParent->GetSafeHwnd(), pWndTop));
}

// Searches depth first. A direct child with the id is tried first, but a match inside it wins over
// the child itself; after that the subtree of each child is searched.
CWnd* CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const
{
    HWND hWndChild = ::GetDlgItem(m_hWnd, nID);
    if (hWndChild != NULL) {
        if (::GetTopWindow(hWndChild) != NULL) {
            // The child has children of its own: prefer a deeper match of a permanent object.
            CWnd* pWnd = FromHandle(hWndChild)->GetDescendantWindow(nID, bOnlyPerm);
            if (pWnd != NULL)
                return pWnd;
        }
        // With bOnlyPerm a match without a permanent object does not count, and the search goes on
        // below.
        CWnd* pWnd = bOnlyPerm ? FromHandlePermanent(hWndChild) : FromHandle(hWndChild);
        if (pWnd != NULL)
            return pWnd;
    }
    for (hWndChild = ::GetTopWindow(m_hWnd); hWndChild != NULL; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT)) {
        CWnd* pWnd = FromHandle(hWndChild)->GetDescendantWindow(nID, bOnlyPerm);
        if (pWnd != NULL)
            return pWnd;
    }
    return NULL;
}

// Both ends of the range are included; 0 means no button in it is checked.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    for (int nID = nIDFirstButton; nID <= nIDLastButton; nID++)
        if (::IsDlgButtonChecked(m_hWnd, nID))
            return nID;
    return 0;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    ThreadState& ts = GetThreadState();
    // The previous value is kept and put back, so an exchange nested inside another restores the
    // outer window's lockout.
    HWND hWndOldLockout = ts.hLockoutNotifyWindow;
    ts.hLockoutNotifyWindow = m_hWnd;
    BOOL bOK = FALSE;
    try {
        DoDataExchange(&dx);
        bOK = TRUE;
    } catch (CUserException* e) {
        // The user has been told; the focus is on the control.
        e->Delete();
    } catch (CException* e) {
        WCHAR text[512] = L"";
        if (!e->GetErrorMessage(text, _countof(text)))
            wcscpy_s(text, L"The data could not be exchanged with the dialog.");
        e->Delete();
        // Restored before the message box, whose own message loop would otherwise run with the
        // lockout still in force.
        ts.hLockoutNotifyWindow = hWndOldLockout;
        AfxMessageBox(text, MB_ICONSTOP);
        return FALSE;
    }
    ts.hLockoutNotifyWindow = hWndOldLockout;
    return bOK;
}

// Offers each child with a usable id first to its own handler and then to pTarget, using one
// CCmdUI object that is refilled for each control.
void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CCmdUI state;
    CWnd wndTemp;
    for (HWND hWndChild = ::GetTopWindow(m_hWnd); hWndChild != NULL; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT)) {
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(hWndChild));
        // Id 0 and a low word of 0xFFFF, the usual id of static text, name no command.
        if (state.m_nID == 0 || LOWORD(state.m_nID) == 0xFFFF)
            continue;
        CWnd* pWnd = FromHandlePermanent(hWndChild);
        state.m_pOther = pWnd != NULL ? pWnd : FromHandle(hWndChild);
        // The control's own update handler (reflected) comes first.
        if (pWnd != NULL && pWnd->CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(0xFFFF, WM_COMMAND + WM_REFLECT_BASE)), &state, NULL))
            continue;
        BOOL bDisableTemp = FALSE;
        if (bDisableIfNoHndler && (::SendMessageW(hWndChild, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
            // Check boxes and radio buttons stay as they are.
            const UINT nStyle = static_cast<UINT>(::GetWindowLongW(hWndChild, GWL_STYLE) & 0x0F);
            bDisableTemp = !(nStyle == BS_AUTOCHECKBOX || nStyle == BS_AUTO3STATE || nStyle == BS_GROUPBOX || nStyle == BS_AUTORADIOBUTTON);
        }
        state.DoUpdate(pTarget, bDisableTemp);
    }
}

// A missing name, a missing resource and a failed load all count as success; FALSE comes only from
// a control that rejects an entry.
BOOL CWnd::ExecuteDlgInit(LPCTSTR lpszResourceName)
{
    if (lpszResourceName == NULL)
        return TRUE;
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, MAKEINTRESOURCE(240));
    HRSRC hRsrc = ::FindResourceW(hInst, lpszResourceName, MAKEINTRESOURCE(240));
    if (hRsrc == NULL)
        return TRUE;  // no initial data
    HGLOBAL hRes = ::LoadResource(hInst, hRsrc);
    return hRes == NULL || ExecuteDlgInit(::LockResource(hRes));
}

BOOL CWnd::ExecuteDlgInit(LPVOID lpResource)
{
    if (lpResource == NULL)
        return TRUE;
    // Records: WORD control id, WORD message, DWORD size, then size bytes of ANSI text.
    const BYTE* p = static_cast<const BYTE*>(lpResource);
    for (;;) {
        WORD nIDC, nMsg;
        DWORD dwLen;
        // Text of odd length leaves the next record unaligned, hence the copies. The id is read
        // alone first, because the list ends with a zero WORD that need not have a full header
        // after it.
        memcpy(&nIDC, p, sizeof(WORD));
        if (nIDC == 0)
            break;
        memcpy(&nMsg, p + 2, sizeof(WORD));
        memcpy(&dwLen, p + 4, sizeof(DWORD));
        p += 8;
        UINT nMessage = nMsg;
        if (nMessage == 0x0401)
            nMessage = LB_ADDSTRING;  // 16-bit message numbers of old scripts
        else if (nMessage == 0x0403)
            nMessage = CB_ADDSTRING;
        if (nMessage == LB_ADDSTRING || nMessage == CB_ADDSTRING) {
            // A terminating zero counted in the size is left out: a size of 4 holding "abc" and
            // its zero gives 3 characters.
            CString text(reinterpret_cast<LPCSTR>(p), dwLen && p[dwLen - 1] == 0 ? static_cast<int>(dwLen - 1) : static_cast<int>(dwLen));
            // List and combo boxes answer with the new index, or with a negative value on failure,
            // which ends the run with earlier entries already added.
            if (::SendDlgItemMessageW(m_hWnd, nIDC, nMessage, 0, reinterpret_cast<LPARAM>(text.GetString())) < 0)
                return FALSE;
        }
        // Records with other messages are stepped over in the same way, so they do not disturb
        // those that follow.
        p += dwLen;
    }
    return TRUE;
}

CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* pMenu)
{
    return ::SetMenu(m_hWnd, pMenu->GetSafeHmenu());
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// The highest position the thumb can reach, which is less than the range maximum when a page size
// is set: a maximum of 99 with a page of 10 gives 99 - 9 = 90.
int CWnd::GetScrollLimit(int nBar)
{
    int nMin = 0, nMax = 0;
    GetScrollRange(nBar, &nMin, &nMax);
    SCROLLINFO info;
    if (GetScrollInfo(nBar, &info, SIF_PAGE))
        nMax -= (info.nPage > 1 ? static_cast<int>(info.nPage) - 1 : 0);
    return nMax;
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    if (lpszCaption == NULL)
        lpszCaption = AfxGetAppName();
    return VyxMessageBox(m_hWnd, lpszText, lpszCaption, nType);
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(dwData, nCmd);
}

void CWnd::HtmlHelp(DWORD_PTR dwData, UINT nCmd)
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->HtmlHelp(dwData, nCmd);
}

// ---------------------------------------------------------------------------------------------
// Modal loops

namespace {
// One hook for the whole program, unlike the modal stack, which lives in the thread state.
VYX_MODAL_HOOK g_pfnModalHook = NULL;

BOOL IsIdleMessage(const MSG* pMsg)
{
    // Messages that do not start idle processing again.
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE)
        return FALSE;
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118 && pMsg->message != WM_TIMER;
}
} // namespace

VYX_MODAL_HOOK vyx_mfc_detail::GetModalHook()
{
    return g_pfnModalHook;
}

// Returns the previous hook, so that a caller can put it back later; NULL turns the hook off.
VYX_MODAL_HOOK AFXAPI VyxSetModalHook(VYX_MODAL_HOOK pfnHook)
{
    VYX_MODAL_HOOK pfnOld = g_pfnModalHook;
    g_pfnModalHook = pfnHook;
    return pfnOld;
}

int AFXAPI VyxGetModalDepth()
{
    return static_cast<int>(GetThreadState().modalStack.size());
}

// Index 0 is the outermost modal window and depth - 1 the innermost; an index outside the stack
// gives NULL.
CWnd* AFXAPI VyxGetModalWindow(int nIndex)
{
    std::vector<CWnd*>& stack = GetThreadState().modalStack;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= stack.size())
        return NULL;
    return stack[static_cast<size_t>(nIndex)];
}

BOOL CWnd::ContinueModal()
{
    return (m_nFlags & WF_CONTINUEMODAL) != 0;
}

void CWnd::EndModalLoop(int nResult)
{
    // Stored before the flag is cleared, since the loop returns this value once it sees the flag
    // gone. A second call still replaces the result but posts nothing more.
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        PostMessage(WM_NULL);  // wake the loop
    }
}

// Alternates between an idle phase, while the queue is empty, and a pumping phase, until
// EndModalLoop clears the continue flag or the pump reports a quit. Loops may nest: each pushes
// its window on entry and pops it on both ways out, so the last entry is the innermost loop.
int CWnd::RunModalLoop(DWORD dwFlags)
{
    ThreadState& ts = GetThreadState();
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    BOOL bHookCalled = FALSE;
    HWND hWndParent = ::GetParent(m_hWnd);
    m_nFlags |= (WF_MODALLOOP | WF_CONTINUEMODAL);
    ts.modalStack.push_back(this);
    CWinThread* pThread = AfxGetThread();
    MSG* pMsg = pThread ? &pThread->m_msgCur : &ts.msgCur;

    for (;;) {
        // Idle: show the window, tell the owner, then offer the test hook its look.
        while (bIdle && !::PeekMessageW(pMsg, NULL, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // Sent only while the count is 0, so the parent hears of it once per idle period, not
            // on each pass.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent != NULL && lIdleCount == 0)
                ::SendMessageW(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // A dialog ended while it was being shown (its show ran a step that ended it) is
            // not offered: it never waits for input.
            if (!bHookCalled && ContinueModal()) {
                bHookCalled = TRUE;
                if (VYX_MODAL_HOOK pfnHook = g_pfnModalHook)
                    pfnHook(this);
            }
            // Idle passes continue as long as the window answers WM_KICKIDLE with nonzero; then
            // bIdle drops and the pump below blocks until a message arrives.
            if ((dwFlags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!ContinueModal())
                goto ExitModal;
            if (!AfxPumpMessage()) {
                // The quit message has been consumed here, so it is posted again for the loops
                // further out, which must end too.
                AfxPostQuitMessage(0);
                m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
                ts.modalStack.pop_back();
                return -1;
            }
            if (bShowIdle && (pMsg->message == 0x0118 || pMsg->message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // Checked again straight after dispatch, because the handled message may have ended
            // the loop; peeking first could delay the exit.
            if (!ContinueModal())
                goto ExitModal;
            if (IsIdleMessage(pMsg)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageW(pMsg, NULL, 0, 0, PM_NOREMOVE));
    }

ExitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    ts.modalStack.pop_back();
    return m_nModalResult;
}
