// CFormView: a view made from a child dialog template.
#include "afximpl.h"
#include <afxext.h>

using namespace vyx_mfc_detail;

// Builds a scrolling view from a dialog template, as a modeless child dialog. Create makes the
// window, takes the scroll range from the template's size and only then moves the view to the
// caller's rectangle; OnCreate runs during that and joins the view to the document through the
// stored context. Later the view remembers which control had the focus when it is deactivated and
// gives it back in OnSetFocus, and PreTranslateMessage passes keys on to the dialog manager.
IMPLEMENT_DYNAMIC(CFormView, CScrollView)

BEGIN_MESSAGE_MAP(CFormView, CScrollView)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_INITDIALOG, &CFormView::HandleInitDialog)
END_MESSAGE_MAP()

CFormView::CFormView(LPCTSTR lpszTemplateName)
    : m_lpszTemplateName(lpszTemplateName), m_nIDHelp(0), m_pCreateContext(NULL), m_hWndFocus(NULL)
{
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
}

CFormView::CFormView(UINT nIDTemplate)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pCreateContext(NULL), m_hWndFocus(NULL)
{
}

BOOL CFormView::Create(LPCTSTR, LPCTSTR, DWORD dwRequestedStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       CCreateContext* pContext)
{
    m_pCreateContext = pContext;  // OnCreate adds the view to the document
    // This structure is not given to the dialog manager; it lets PreCreateWindow alter the styles,
    // of which the border, caption and client edge are applied below. The default WS_BORDER
    // becomes a client edge in CView::PreCreateWindow.
    CREATESTRUCT cs = {};
    if (dwRequestedStyle == 0)
        dwRequestedStyle = WS_CHILD | WS_VISIBLE | WS_BORDER;
    cs.style = static_cast<LONG>(dwRequestedStyle);
    if (!PreCreateWindow(cs))
        return FALSE;

    HINSTANCE hInst = AfxFindResourceHandle(m_lpszTemplateName, RT_DIALOG);
    HRSRC hResource = ::FindResourceW(hInst, m_lpszTemplateName, RT_DIALOG);
    HGLOBAL hTemplate = hResource ? ::LoadResource(hInst, hResource) : NULL;
    LPCDLGTEMPLATE lpTemplate = hTemplate ? static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate)) : NULL;
    if (lpTemplate == NULL) {
        // With no window there is no WM_NCDESTROY to free the view, so this call does it; no
        // member may be used afterwards.
        PostNcDestroy();
        return FALSE;
    }
    EnsureCommonControls();
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(hInst, lpTemplate, pParentWnd->GetSafeHwnd(), AfxDlgProc, 0);
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    m_pCreateContext = NULL;
    if (hWnd == NULL)
        return FALSE;

    // The template's style, with the border as the caller asked for it.
    ModifyStyle(WS_BORDER | WS_CAPTION, static_cast<DWORD>(cs.style) & (WS_BORDER | WS_CAPTION));
    ModifyStyleEx(WS_EX_CLIENTEDGE, cs.dwExStyle & WS_EX_CLIENTEDGE);
    // The dialog is created without the caller's ID, and CFrameWnd::InitialUpdateFrame finds the
    // view by that ID.
    SetDlgCtrlID(static_cast<int>(nID));
    CRect rectTemplate;
    // Measured before SetWindowPos below, while the window still has the template's size.
    GetWindowRect(rectTemplate);
    SetScrollSizes(MM_TEXT, rectTemplate.Size());
    if (!ExecuteDlgInit(m_lpszTemplateName))
        return FALSE;
    SetWindowPos(NULL, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (dwRequestedStyle & WS_VISIBLE)
        ShowWindow(SW_NORMAL);
    else
        ShowWindow(SW_HIDE);
    return TRUE;
}

int CFormView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The dialog manager passes no create context: take the one Create kept.
    CREATESTRUCT cs = *lpcs;
    cs.lpCreateParams = m_pCreateContext;
    return CScrollView::OnCreate(&cs);
}

LRESULT CFormView::HandleInitDialog(WPARAM, LPARAM)
{
    Default();
    return FALSE;  // the focus is set later
}

void CFormView::OnInitialUpdate()
{
    // The controls are filled before the base class calls OnUpdate, so an override finds them
    // ready.
    UpdateData(FALSE);
    CScrollView::OnInitialUpdate();
}

void CFormView::SaveFocusControl()
{
    HWND hWndFocus = ::GetFocus();
    // A focus outside the form leaves the last remembered control in place.
    if (hWndFocus != NULL && ::IsChild(m_hWnd, hWndFocus))
        m_hWndFocus = hWndFocus;
}

void CFormView::OnSetFocus(CWnd* pOldWnd)
{
    // The stored handle may belong to a control destroyed since then; the first tab stop takes its
    // place.
    if (!::IsWindow(m_hWndFocus) || !::IsChild(m_hWnd, m_hWndFocus)) {
        m_hWndFocus = NULL;
        HWND hWndFirst = ::GetNextDlgTabItem(m_hWnd, NULL, FALSE);
        if (hWndFirst != NULL)
            m_hWndFocus = hWndFirst;
    }
    if (m_hWndFocus != NULL) {
        ::SetFocus(m_hWndFocus);
        return;
    }
    CScrollView::OnSetFocus(pOldWnd);
}

void CFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // SetActiveView sends this notice before the new view is told to take the focus, so the form's
    // control can still be read.
    if (!bActivate)
        SaveFocusControl();
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CFormView::OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd)
{
    if (nState == WA_INACTIVE)
        SaveFocusControl();
    CScrollView::OnActivateFrame(nState, pFrameWnd);
}

// IsDialogMessage swallows keys such as Tab, Enter and the arrows, so it must come last or
// accelerators on those keys would not work.
BOOL CFormView::PreTranslateMessage(MSG* pMsg)
{
    if (CScrollView::PreTranslateMessage(pMsg))
        return TRUE;
    // The frames' accelerators come before the dialog keys.
    for (CFrameWnd* pFrameWnd = GetParentFrame(); pFrameWnd != NULL; pFrameWnd = pFrameWnd->GetParentFrame())
        if (pFrameWnd->PreTranslateMessage(pMsg))
            return TRUE;
    if (::GetWindow(m_hWnd, GW_CHILD) == NULL)
        return FALSE;
    if ((pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) && (pMsg->message < WM_MOUSEFIRST || pMsg->message > WM_MOUSELAST))
        return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}
