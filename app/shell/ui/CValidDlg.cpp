/*
 * Runs the derived dialog's ValidateField when a child control reports losing the focus or a combo
 * box closes its list, and again before Enter or Tab is processed. Only the key path acts on the
 * answer.
 */
#include "CValidDlg.h"

IMPLEMENT_DYNAMIC(CValidDlg, CDialog)

BOOL CValidDlg::FocusMovedInside() const
{
    // GetFocus is NULL when another application takes the focus, so switching away checks nothing.
    HWND hFocus = ::GetFocus();
    return hFocus != NULL && ::IsChild(m_hWnd, hFocus) && ::GetDlgCtrlID(hFocus) != IDCANCEL;
}

BOOL CValidDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nCode = HIWORD(wParam);
    if (lParam != 0 && (nCode == EN_KILLFOCUS || nCode == LBN_KILLFOCUS || nCode == CBN_KILLFOCUS || nCode == CBN_CLOSEUP))
    {
        if (FocusMovedInside())
            ValidateField(LOWORD(wParam));
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CValidDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr != NULL && pHdr->code == static_cast<UINT>(NM_KILLFOCUS) && pHdr->idFrom != 0 && FocusMovedInside())
        ValidateField(static_cast<UINT>(pHdr->idFrom));
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CValidDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_TAB) && m_hWnd != NULL)
    {
        HWND hFocus = ::GetFocus();
        const UINT nID = hFocus != NULL ? static_cast<UINT>(::GetDlgCtrlID(hFocus)) : 0;
        // TRUE swallows the key before the dialog handles it. Without a focus window nID is 0, so
        // ValidateField must cope with ids that are not fields.
        if (!ValidateField(nID))
            return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}
