// Menus and the standard controls.
#include "afximpl.h"

using namespace vyx_mfc_detail;

// Wraps Win32 menus and the standard controls in objects. Menu handles lead back to their objects
// through a permanent map, filled by Attach, and a temporary map in the thread state, filled by
// FromHandle for handles that no object has attached. Controls are created through one shared
// helper, and owner-draw messages arriving at OnChildNotify are handed to the control object's own
// virtual-style handlers such as DrawItem. A single global hook, when set, takes the place of the
// system's popup menu tracking.
IMPLEMENT_DYNAMIC(CMenu, CObject)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// ---------------------------------------------------------------------------------------------
// CMenu

CMenu* PASCAL CMenu::FromHandle(HMENU hMenu)
{
    if (hMenu == NULL)
        return NULL;
    // An attached object wins over a temporary one, so the caller gets back the very object the
    // program made.
    if (CMenu* p = PermanentMenus().Lookup(hMenu))
        return p;
    ThreadState& ts = GetThreadState();
    if (CMenu* p = ts.tempMenu.Lookup(hMenu))
        return p;
    // The temporary map keeps this wrapper, so the caller must not delete it. A later Attach of
    // the same handle gets rid of it, so the pointer should not be stored either.
    CMenu* p = new CMenu;
    p->m_hMenu = hMenu;
    ts.tempMenu.Add(hMenu, p);
    return p;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // One object holds at most one menu. LoadMenu also relies on the NULL test: a failed load
    // arrives here as NULL and comes back as FALSE.
    if (hMenu == NULL || m_hMenu != NULL)
        return FALSE;
    // The map entry comes first, so a refusal leaves m_hMenu still NULL.
    if (!PermanentMenus().Add(hMenu, this))
        return FALSE;
    m_hMenu = hMenu;
    // From here on FromHandle finds this object, so the temporary wrapper for the handle is taken
    // out and destroyed.
    if (CMenu* pTemp = GetThreadState().tempMenu.Take(hMenu))
        DestroyTemp(pTemp);
    return TRUE;
}

HMENU CMenu::Detach()
{
    // Gives the handle up without destroying the menu; the caller becomes responsible for it. An
    // empty object returns NULL.
    HMENU hMenu = m_hMenu;
    if (hMenu != NULL)
        PermanentMenus().Remove(hMenu, this);
    m_hMenu = NULL;
    return hMenu;
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName)
{
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_MENU);
    return Attach(::LoadMenuW(hInst, lpszResourceName));
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == NULL)
        return FALSE;
    // Detach runs first, so the map no longer holds the handle when the system frees it and may
    // use its value again.
    return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    // With no buffer the call only returns the length, without terminator. For "Open" that is 4,
    // and the second call is told 5 so that the terminator fits. An item with no text and a
    // missing item both end as an empty string and 0.
    int nLen = ::GetMenuStringW(m_hMenu, nIDItem, NULL, 0, nFlags);
    if (nLen <= 0) {
        rString.Empty();
        return 0;
    }
    ::GetMenuStringW(m_hMenu, nIDItem, rString.GetBuffer(nLen), nLen + 1, nFlags);
    rString.ReleaseBuffer();
    return rString.GetLength();
}

namespace {
VYX_POPUPMENU_HOOK g_pfnPopupMenuHook = NULL;

// The hook's answer as the menu call gives it.
BOOL AnswerPopupMenu(VYX_POPUPMENU_HOOK pfnHook, HMENU hMenu, UINT nFlags, int x, int y, HWND hWndOwner)
{
    const UINT nCommand = pfnHook(hMenu, nFlags, x, y, hWndOwner);
    // With TPM_RETURNCMD the result is the command id itself, 0 when nothing was chosen, and no
    // message goes to the owner.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(nCommand);
    // Otherwise the choice reaches the owner as WM_COMMAND, as it does from a system menu. It is
    // posted, so it is handled after this call has returned; 0 means no choice and posts nothing.
    if (nCommand != 0 && hWndOwner != NULL)
        ::PostMessageW(hWndOwner, WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
    return TRUE;
}
} // namespace

// Returns the previous hook so that the caller can restore it later. Passing NULL brings the
// system menu back.
VYX_POPUPMENU_HOOK AFXAPI VyxSetPopupMenuHook(VYX_POPUPMENU_HOOK pfnHook)
{
    VYX_POPUPMENU_HOOK pfnOld = g_pfnPopupMenuHook;
    g_pfnPopupMenuHook = pfnHook;
    return pfnOld;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    if (VYX_POPUPMENU_HOOK pfnHook = g_pfnPopupMenuHook)
        return AnswerPopupMenu(pfnHook, m_hMenu, nFlags, x, y, pWnd->GetSafeHwnd());
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd->GetSafeHwnd(), lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm)
{
    // The hook gets no counterpart of lptpm, so an area the menu should keep clear of has no
    // effect on this path.
    if (VYX_POPUPMENU_HOOK pfnHook = g_pfnPopupMenuHook)
        return AnswerPopupMenu(pfnHook, m_hMenu, fuFlags, x, y, pWnd->GetSafeHwnd());
    return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, pWnd->GetSafeHwnd(), lptpm);
}

// ---------------------------------------------------------------------------------------------
// Controls

namespace {
BOOL CreateControl(CWnd* pWnd, LPCTSTR lpszClass, LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    EnsureCommonControls();
    // CreateEx wants a size where the RECT holds corners: left 10, right 110 gives a width of 100.
    // For a child window the menu argument carries the control id, which is why WS_CHILD is always
    // added.
    return pWnd->CreateEx(0, lpszClass, lpszText, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}
} // namespace

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The parent's WM_DRAWITEM comes back to the control here, so an owner-drawn static paints
    // itself. Everything else goes to the base class.
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult != NULL)
        *pResult = TRUE;
    return TRUE;
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult != NULL)
        *pResult = TRUE;
    return TRUE;
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"EDIT", NULL, dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    DWORD dwStart = 0, dwEnd = 0;
    // The positions are fetched through pointers because the message's return value has only 16
    // bits for each.
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    nStartChar = static_cast<int>(dwStart);
    nEndChar = static_cast<int>(dwEnd);
}

int CEdit::GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const
{
    // EM_GETLINE reads the buffer's capacity from its first WORD, so there must be room for at
    // least one character before it is written.
    if (nMaxLength <= 0)
        return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength);
    int n = static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
    // The control adds no terminator. If the line fills the buffer, say 10 characters with
    // nMaxLength 10, none is added here either, and the caller must go by the returned count.
    if (n < nMaxLength)
        lpszBuffer[n] = L'\0';
    return n;
}

void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll)
{
    // The start is in the low word and the end in the high word: MAKELONG(2, 5) selects from 2 to
    // 5.
    SendMessage(EM_SETSEL, LOWORD(dwSelection), HIWORD(dwSelection));
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET, 0, 0);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    // Full integers are passed here, so 0 and -1 select the whole text.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET, 0, 0);
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"LISTBOX", NULL, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    // Emptied first, so a bad index leaves an empty string and not the previous text.
    rString.Empty();
    const int nLen = GetTextLen(nIndex);
    if (nLen == LB_ERR)
        return;
    GetText(nIndex, rString.GetBuffer(nLen));
    rString.ReleaseBuffer();
}

int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem)
{
    // The message has no select flag; the order of the indexes decides. For items 2 to 5, (2, 5)
    // selects them and (5, 2) deselects them, so callers give the lower index first.
    if (bSelect)
        return static_cast<int>(SendMessage(LB_SELITEMRANGEEX, static_cast<WPARAM>(nFirstItem), nLastItem));
    return static_cast<int>(SendMessage(LB_SELITEMRANGEEX, static_cast<WPARAM>(nLastItem), nFirstItem));
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    DWORD dw = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    // The high word is nonzero when the point is outside the client area; the low word then holds
    // the nearest item.
    bOutside = HIWORD(dw) != 0;
    return LOWORD(dw);
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    // For comparisons and the two key messages the handler's return value is the answer, so these
    // cases return at once and skip the TRUE set at the end.
    case WM_COMPAREITEM:
        if (pResult != NULL)
            *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        break;
    case WM_VKEYTOITEM:
        if (pResult != NULL)
            *pResult = VKeyToItem(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CHARTOITEM:
        if (pResult != NULL)
            *pResult = CharToItem(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult != NULL)
        *pResult = TRUE;
    return TRUE;
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"COMBOBOX", NULL, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    rString.Empty();
    const int nLen = GetLBTextLen(nIndex);
    // As with the list box, a bad index leaves rString empty.
    if (nLen == CB_ERR)
        return;
    GetLBText(nIndex, rString.GetBuffer(nLen));
    rString.ReleaseBuffer();
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    // The sort order is itself the result, so it must not be overwritten by the TRUE below.
    case WM_COMPAREITEM:
        if (pResult != NULL)
            *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        break;
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult != NULL)
        *pResult = TRUE;
    return TRUE;
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControl(this, L"SCROLLBAR", NULL, dwStyle, rect, pParentWnd, nID);
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    // The system checks cbSize before filling the structure, so the caller need not set it.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}

int CScrollBar::GetScrollLimit()
{
    int nMin = 0, nMax = 0;
    GetScrollRange(&nMin, &nMax);
    SCROLLINFO info;
    // The last position the user can scroll to is smaller than the maximum when a page size is
    // set: range 0 to 100 with page 10 gives 100 - 9 = 91. A page of 0 or 1 takes nothing off, and
    // if the query fails the plain maximum is returned.
    if (GetScrollInfo(&info, SIF_PAGE))
        nMax -= (info.nPage > 1 ? static_cast<int>(info.nPage) - 1 : 0);
    return nMax;
}
