// Property sheets and pages over the system's property sheet.
#include "afximpl.h"
#include <afxdlgs.h>

using namespace vyx_mfc_detail;

// Runs property sheets and their pages on the system's PropertySheet API while keeping a C++
// object behind each window. Pages gather their settings in a PROPSHEETPAGE, and the sheet
// collects prepared copies into an array just before it is shown. Creation hooks tie the new
// windows to the waiting sheet and page objects. Page notifications then arrive in OnNotify, which
// turns them into virtual calls and returns their answers to the system. Both Create and DoModal
// make a modeless system sheet; DoModal adds its own message loop, disables the owner and works
// out the result.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// ---------------------------------------------------------------------------------------------
// CPropertyPage

namespace {

UINT CALLBACK PropPageCallback(HWND, UINT message, LPPROPSHEETPAGE ppsp)
{
    // The page's dialog is the next window the system creates on this thread.
    if (message == PSPCB_CREATE && ppsp != NULL) {
        // Construct stored the page's address in lParam, and PreparePage copies it along with the
        // rest of the structure, so the page object must stay in place while the sheet uses it.
        CPropertyPage* pPage = reinterpret_cast<CPropertyPage*>(ppsp->lParam);
        if (pPage != NULL)
            AfxHookWindowCreate(pPage);
    }
    // On PSPCB_CREATE a zero result would stop the page from being created.
    return TRUE;
}

} // namespace

CPropertyPage::CPropertyPage() : m_psp(), m_bFirstSetActive(TRUE)
{
    // The cast selects the overload that takes a name; a bare NULL could also match the one that
    // takes a resource ID.
    Construct(static_cast<LPCTSTR>(NULL), 0);
}

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption, DWORD) : m_psp(), m_bFirstSetActive(TRUE)
{
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption, DWORD) : m_psp(), m_bFirstSetActive(TRUE)
{
    Construct(lpszTemplateName, nIDCaption);
}

CPropertyPage::~CPropertyPage() {}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption)
{
    Construct(MAKEINTRESOURCE(nIDTemplate), nIDCaption);
}

// Resets the whole PROPSHEETPAGE, so changes made to m_psp before this call are lost.
// PSP_USECALLBACK is required for PropPageCallback to be called at all.
void CPropertyPage::Construct(LPCTSTR lpszTemplateName, UINT nIDCaption)
{
    memset(&m_psp, 0, sizeof(m_psp));
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.pszTemplate = lpszTemplateName;
    m_psp.pfnDlgProc = AfxDlgProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    m_psp.pfnCallback = PropPageCallback;
    m_lpszTemplateName = lpszTemplateName;
    // A template given by number also supplies the help ID; one given by a string name leaves
    // m_nIDHelp alone.
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption)) {
        // This points into m_strCaption's own buffer, so the string has to stay unchanged for as
        // long as the structure is in use.
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
    m_bFirstSetActive = TRUE;
}

CPropertySheet* CPropertyPage::GetParentSheet() const
{
    // Yields NULL when the parent window has no permanent object or that object is not a
    // CPropertySheet.
    return DYNAMIC_DOWNCAST(CPropertySheet, CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

void CPropertyPage::CancelToClose()
{
    ::SendMessageW(::GetParent(m_hWnd), PSM_CANCELTOCLOSE, 0, 0);
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    ::SendMessageW(::GetParent(m_hWnd), bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(::GetParent(m_hWnd), PSM_QUERYSIBLINGS, wParam, lParam);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnSetActive()
{
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;  // OnInitDialog has just filled the controls
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    // A failed validation returns FALSE, which OnNotify turns into the answer that keeps the user
    // on this page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg)
{
    // The sheet handles the dialog keys for all its pages.
    return CWnd::PreTranslateMessage(pMsg);
}

// Gives the base class first refusal, then translates the sheet's PSN_ codes into virtual calls.
// The BOOL results do not map one way: success is 0 for most codes but PSNRET_NOERROR for apply.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CDialog::OnNotify(wParam, lParam, pResult))
        return TRUE;
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    // Notifications from the page's own child controls stop here, so a control's code is never
    // mistaken for one from the sheet.
    if (pNMHDR->hwndFrom != m_hWnd && pNMHDR->hwndFrom != ::GetParent(m_hWnd))
        return FALSE;
    LRESULT lResult = 0;
    switch (pNMHDR->code) {
    case PSN_SETACTIVE:
        // -1 refuses activation, and the sheet moves on to another page.
        lResult = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        lResult = OnKillActive() ? FALSE : TRUE;  // TRUE keeps the page
        break;
    case PSN_APPLY:
        // A FALSE from OnApply cancels the apply and keeps the focus on this page.
        lResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        break;
    case PSN_RESET:
        OnReset();
        break;
    case PSN_QUERYCANCEL:
        lResult = OnQueryCancel() ? FALSE : TRUE;
        break;
    case PSN_WIZNEXT:
        // The wizard value is passed on as it is: 0 moves ahead, -1 stays, and a page's dialog ID
        // jumps to that page. OnWizardBack follows the same rule.
        lResult = OnWizardNext();
        break;
    case PSN_WIZBACK:
        lResult = OnWizardBack();
        break;
    case PSN_WIZFINISH:
        lResult = OnWizardFinish() ? FALSE : TRUE;
        break;
    case PSN_HELP:
        SendMessage(WM_COMMAND, ID_HELP);
        break;
    default:
        // Unknown codes leave both pResult and DWLP_MSGRESULT untouched.
        return FALSE;
    }
    // The sheet reads the answer from the send; a dialog also keeps it in DWLP_MSGRESULT.
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
    *pResult = lResult;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CPropertySheet

int CALLBACK AfxPropSheetCallback(HWND, UINT message, LPARAM lParam)
{
    if (message != PSCB_PRECREATE || lParam == 0)
        return 0;
    // The sheet being created is the window the creation hook waits for.
    CPropertySheet* pSheet = DYNAMIC_DOWNCAST(CPropertySheet, GetThreadState().pWndInit);
    // A style of -1 means that no style was requested, as in DoModal, so the system's template is
    // used unchanged.
    if (pSheet == NULL || pSheet->m_dwCreateStyle == static_cast<DWORD>(-1))
        return 0;
    DWORD dwStyle = pSheet->m_dwCreateStyle;
    DWORD dwExStyle = pSheet->m_dwCreateExStyle;
    if (dwStyle & WS_CHILD) {
        // A child sheet cannot keep popup or frame styles; DS_CONTROL and WS_EX_CONTROLPARENT let
        // the keyboard move between its controls and those of the surrounding dialog.
        dwStyle &= ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_THICKFRAME);
        dwStyle |= DS_CONTROL;
        dwExStyle |= WS_EX_CONTROLPARENT;
    }
    // The template is a DLGTEMPLATE or a DLGTEMPLATEEX (signature 0xFFFF).
    // The font bits say how the rest of the template reads: they stay.
    const DWORD dwKeep = DS_SETFONT | DS_FIXEDSYS;
    WORD* pw = reinterpret_cast<WORD*>(lParam);
    if (pw[1] == 0xFFFF) {
        // Skipping the version and signature words puts helpID at pdw[0], so pdw[1] is the
        // extended style at byte 8 and pdw[2] the style at byte 12.
        DWORD* pdw = reinterpret_cast<DWORD*>(pw + 2);  // helpID, exStyle, style
        pdw[1] = dwExStyle;
        // The font bits come from the template and all others from the caller. If the caller
        // passes DS_SETFONT but the template lacks it, the bit stays off, since no font data
        // follows the header.
        pdw[2] = (dwStyle & ~dwKeep) | (pdw[2] & dwKeep);
    } else {
        DLGTEMPLATE* pTemplate = reinterpret_cast<DLGTEMPLATE*>(lParam);
        pTemplate->style = (dwStyle & ~dwKeep) | (pTemplate->style & dwKeep);
        pTemplate->dwExtendedStyle = dwExStyle;
    }
    return 0;
}

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CPropertySheet::HandleInitDialog)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() : m_psh(), m_pParentWnd(NULL), m_bStacked(TRUE), m_bModeless(FALSE),
    m_dwCreateStyle(static_cast<DWORD>(-1)), m_dwCreateExStyle(0), m_pPageArray(NULL)
{
    CommonConstruct(NULL, 0);
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) : CPropertySheet()
{
    Construct(pszCaption, pParentWnd, iSelectPage);
}

CPropertySheet::~CPropertySheet()
{
    // The window is destroyed only if it is still mapped to this object.
    if (m_hWnd != NULL && PermanentWindows().Lookup(m_hWnd) == this)
        DestroyWindow();
    delete[] m_pPageArray;
}

// Clears the header completely, so flags, callback and instance set earlier are lost. The
// delegating constructors run it twice, and the second run supplies the real parent and start
// page.
void CPropertySheet::CommonConstruct(CWnd* pParentWnd, UINT iSelectPage)
{
    memset(&m_psh, 0, sizeof(m_psh));
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags = PSH_PROPSHEETPAGE;
    m_psh.pszCaption = m_strCaption;
    m_psh.nStartPage = iSelectPage;
    m_pParentWnd = pParentWnd;
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    // The caption has to be loaded before CommonConstruct, which stores a pointer to its text.
    m_strCaption.LoadString(nIDCaption);
    CommonConstruct(pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    m_strCaption = pszCaption;
    CommonConstruct(pParentWnd, iSelectPage);
}

namespace {

// The page's PROPSHEETPAGE with its template taken from the resource handle.
PROPSHEETPAGE PreparePage(CPropertyPage* pPage)
{
    // Works on a copy, so the page keeps its template name and can be prepared again for a later
    // showing.
    PROPSHEETPAGE psp = pPage->m_psp;
    if (!(psp.dwFlags & PSP_DLGINDIRECT) && psp.pszTemplate != NULL) {
        HINSTANCE hInst = AfxFindResourceHandle(psp.pszTemplate, RT_DIALOG);
        HRSRC hResource = ::FindResourceW(hInst, psp.pszTemplate, RT_DIALOG);
        HGLOBAL hTemplate = hResource ? ::LoadResource(hInst, hResource) : NULL;
        if (hTemplate != NULL) {
            // pResource shares a union with pszTemplate, so this overwrites the name; the lookups
            // that need the name must come first. The flag tells the system which member to read.
            psp.pResource = static_cast<LPCDLGTEMPLATE>(::LockResource(hTemplate));
            psp.dwFlags |= PSP_DLGINDIRECT;
        }
        // Set even when loading failed, so the system can still look up the template by name in
        // the module that was found.
        psp.hInstance = hInst;
    }
    return psp;
}

} // namespace

// Runs before each showing and replaces the previous array, so pages added or edited since then
// are picked up.
void CPropertySheet::BuildPropPageArray()
{
    delete[] m_pPageArray;
    m_pPageArray = NULL;
    const int nPages = static_cast<int>(m_pages.GetSize());
    if (nPages > 0) {
        m_pPageArray = new PROPSHEETPAGE[static_cast<size_t>(nPages)];
        for (int i = 0; i < nPages; i++)
            m_pPageArray[i] = PreparePage(GetPage(i));
    }
    m_psh.ppsp = m_pPageArray;
    m_psh.nPages = static_cast<UINT>(nPages);
    m_psh.dwFlags |= PSH_PROPSHEETPAGE;
    // Taken again because the string may have been reassigned since CommonConstruct, which can
    // move its buffer.
    m_psh.pszCaption = m_strCaption;
    if (m_psh.hInstance == NULL)
        m_psh.hInstance = AfxGetResourceHandle();
}

// Before the window exists the page is only listed and waits for BuildPropPageArray; afterwards it
// is also handed to the live sheet. The object is not copied, so the caller must keep it alive.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    m_pages.Add(pPage);
    if (m_hWnd != NULL) {
        PROPSHEETPAGE psp = PreparePage(pPage);
        HPROPSHEETPAGE hPage = ::CreatePropertySheetPageW(&psp);
        if (hPage == NULL || !::SendMessageW(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(hPage))) {
            // The sheet takes over the page handle only when it accepts it, so a rejected handle
            // is freed here. The list entry just added is removed too, which keeps the list in
            // step with the tabs before the exception is thrown.
            if (hPage != NULL)
                ::DestroyPropertySheetPage(hPage);
            m_pages.RemoveAt(m_pages.GetSize() - 1);
            AfxThrowMemoryException();
        }
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    int nPage = GetPageIndex(pPage);
    if (nPage >= 0)
        RemovePage(nPage);
}

void CPropertySheet::RemovePage(int nPage)
{
    // Throws on an index outside the range, whereas the overload taking a page silently ignores
    // one it cannot find.
    if (nPage < 0 || nPage >= GetPageCount())
        AfxThrowInvalidArgException();
    if (m_hWnd != NULL)
        ::SendMessageW(m_hWnd, PSM_REMOVEPAGE, static_cast<WPARAM>(nPage), 0);
    m_pages.RemoveAt(nPage);
}

int CPropertySheet::GetPageCount() const
{
    // Once the window exists the tab control's count is used, with the list as a fallback.
    if (m_hWnd == NULL)
        return static_cast<int>(m_pages.GetSize());
    CTabCtrl* pTab = GetTabControl();
    return pTab ? pTab->GetItemCount() : static_cast<int>(m_pages.GetSize());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return static_cast<CPropertyPage*>(m_pages.GetAt(nPage));
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage)
{
    // If a page was added twice, the first position is returned.
    for (int i = 0; i < static_cast<int>(m_pages.GetSize()); i++)
        if (GetPage(i) == pPage)
            return i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    if (m_hWnd != NULL) {
        HWND hWndPage = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        return DYNAMIC_DOWNCAST(CPropertyPage, CWnd::FromHandlePermanent(hWndPage));
    }
    // The unsigned comparison covers both an empty list and a start index past the end; either
    // gives NULL.
    if (m_psh.nStartPage < static_cast<UINT>(m_pages.GetSize()))
        return GetPage(static_cast<int>(m_psh.nStartPage));
    return NULL;
}

int CPropertySheet::GetActiveIndex() const
{
    if (m_hWnd == NULL)
        return static_cast<int>(m_psh.nStartPage);
    CTabCtrl* pTab = GetTabControl();
    return pTab ? pTab->GetCurSel() : -1;
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    // Before creation the index is just remembered as the start page, without a range check.
    if (m_hWnd == NULL) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    int nPage = GetPageIndex(pPage);
    return nPage >= 0 && SetActivePage(nPage);
}

void CPropertySheet::SetTitle(LPCTSTR lpszText, UINT nStyle)
{
    m_strCaption = lpszText;
    m_psh.pszCaption = m_strCaption;
    // Only the PSH_PROPTITLE bit is taken from nStyle; the other header flags keep their values.
    m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (nStyle & PSH_PROPTITLE);
    if (m_hWnd != NULL)
        ::SendMessageW(m_hWnd, PSM_SETTITLEW, nStyle, reinterpret_cast<LPARAM>(m_strCaption.GetString()));
}

CTabCtrl* CPropertySheet::GetTabControl() const
{
    return static_cast<CTabCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0))));
}

// A modeless sheet is destroyed at once. A modal one is only asked to cancel, because DoModal
// still needs the window to read the result and then destroys it itself.
void CPropertySheet::EndDialog(int nEndID)
{
    CWnd::EndModalLoop(nEndID);
    if (m_bModeless)
        DestroyWindow();
    else
        PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM)
{
    return OnInitDialog();
}

BOOL CPropertySheet::OnInitDialog()
{
    // The system's own initialisation has to run first, since the code below depends on the
    // buttons being in their final positions.
    BOOL bResult = static_cast<BOOL>(Default());
    if (GetStyle() & WS_CHILD)
        ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    if (m_bModeless && !IsWizard()) {
        // A modeless sheet lives inside a window that has its own buttons: the sheet ends above
        // its button row, and its OK, Cancel, Apply and Help buttons are hidden and disabled.
        static const int kButtons[] = {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP};
        CRect rcWnd;
        GetWindowRect(&rcWnd);
        if (HWND hOk = ::GetDlgItem(m_hWnd, IDOK)) {
            CRect rcButton;
            ::GetWindowRect(hOk, &rcButton);
            // With the sheet's top at 100 and the OK button's at 400, the new height is 300. The
            // test avoids a zero or negative height.
            if (rcButton.top > rcWnd.top)
                SetWindowPos(NULL, 0, 0, rcWnd.Width(), rcButton.top - rcWnd.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        for (int nId : kButtons) {
            if (HWND hButton = ::GetDlgItem(m_hWnd, nId)) {
                ::ShowWindow(hButton, SW_HIDE);
                ::EnableWindow(hButton, FALSE);
            }
        }
    }
    return bResult;
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Only keyboard and mouse messages are offered to the sheet's dialog handling; anything else
    // is left to normal dispatch.
    if ((pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) && (pMsg->message < WM_MOUSEFIRST || pMsg->message > WM_MOUSELAST))
        return FALSE;
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)));
}

BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Only commands and their UI updates with IDs from 0x8000 to 0xEFFF go on to the thread. Lower
    // IDs, such as IDOK, stay with the sheet.
    if ((nCode != CN_COMMAND && static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI) || nID < 0x8000 || nID >= 0xF000)
        return FALSE;
    CWinThread* pThread = AfxGetThread();
    return pThread != NULL && pThread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // The button the user pressed becomes the modal result (IDOK, IDCANCEL, ID_WIZFINISH).
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    if (hWndCtrl != NULL && HIWORD(wParam) == BN_CLICKED &&
        (::SendMessageW(hWndCtrl, WM_GETDLGCODE, 0, 0) & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON))) {
        // The low four bits hold the button type, so check boxes and radio buttons are excluded
        // even though they also report BN_CLICKED.
        const LONG lStyle = ::GetWindowLongW(hWndCtrl, GWL_STYLE) & 0x0F;
        if (lStyle == BS_PUSHBUTTON || lStyle == BS_DEFPUSHBUTTON || lStyle == BS_USERBUTTON || lStyle == BS_OWNERDRAW) {
            const UINT nID = LOWORD(wParam);
            // Other buttons, such as Apply, leave the result as it is because they do not end the
            // sheet.
            if (nID == IDOK || nID == IDCANCEL || nID == ID_WIZFINISH)
                m_nModalResult = static_cast<int>(nID);
        }
    }
    return FALSE;  // the system's handling follows
}

BOOL CPropertySheet::ContinueModal()
{
    if (!CWnd::ContinueModal())
        return FALSE;
    // A closed sheet has no current page any more.
    return ::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0) != 0;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    // -1 requests the default look; a wizard gets no system menu.
    if (dwStyle == static_cast<DWORD>(-1)) {
        dwStyle = DS_MODALFRAME | DS_3DLOOK | DS_CONTEXTHELP | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION;
        if (!IsWizard())
            dwStyle |= WS_SYSMENU;
    }
    // The styles must be stored before PropertySheetW, because AfxPropSheetCallback reads them
    // while that call is still creating the window.
    m_dwCreateStyle = dwStyle;
    m_dwCreateExStyle = dwExStyle;
    m_bModeless = TRUE;
    m_psh.dwFlags |= PSH_MODELESS | PSH_USECALLBACK;
    m_psh.pfnCallback = AfxPropSheetCallback;
    m_psh.hwndParent = pParentWnd->GetSafeHwnd();
    m_pParentWnd = pParentWnd;
    BuildPropPageArray();
    EnsureCommonControls();
    // The hook is set immediately before creation so that the sheet's window is the one it
    // catches. The callback also finds this object through it.
    AfxHookWindowCreate(this);
    HWND hWnd = reinterpret_cast<HWND>(::PropertySheetW(&m_psh));
    // A FALSE here means the hook was never used, so no window will bring about the usual final
    // cleanup and it is done by hand.
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    // PropertySheetW can report failure as either 0 or -1, so both are tested.
    return hWnd != NULL && hWnd != reinterpret_cast<HWND>(-1);
}

INT_PTR CPropertySheet::DoModal()
{
    m_psh.dwFlags |= PSH_MODELESS;  // the layer runs the modal loop
    m_bModeless = FALSE;
    // Clears any style left by an earlier Create, whose callback flag may still be set in the
    // header.
    m_dwCreateStyle = static_cast<DWORD>(-1);
    BuildPropPageArray();
    EnsureCommonControls();

    HWND hWndTop = NULL;
    HWND hWndParent = GetSafeOwnerHandle(m_pParentWnd->GetSafeHwnd(), &hWndTop);
    m_psh.hwndParent = hWndParent;
    BOOL bEnableParent = FALSE;
    // An owner that was already disabled is left that way, and bEnableParent makes sure it is not
    // enabled at the end.
    if (hWndParent != NULL && ::IsWindowEnabled(hWndParent)) {
        ::EnableWindow(hWndParent, FALSE);
        bEnableParent = TRUE;
    }

    // Zero stands for "no button recorded"; OnCommand replaces it when OK, Cancel or Finish is
    // clicked.
    m_nModalResult = 0;
    m_nFlags |= WF_CONTINUEMODAL;
    AfxHookWindowCreate(this);
    HWND hWnd = reinterpret_cast<HWND>(::PropertySheetW(&m_psh));
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();
    INT_PTR nResult = -1;
    if (hWnd != NULL && hWnd != reinterpret_cast<HWND>(-1)) {
        // The sheet may already have ended during creation, in which case the loop is skipped.
        if (ContinueModal())
            RunModalLoop(MLF_SHOWONIDLE);
        nResult = m_nModalResult;
        if (nResult == 0) {
            // Ended without a button click (PSM_PRESSBUTTON): the sheet's own result.
            LRESULT lResult = ::SendMessageW(hWnd, PSM_GETRESULT, 0, 0);
            // A positive result becomes ID_WIZFINISH for a wizard and IDOK otherwise; zero or less
            // becomes IDCANCEL. The query has to come before DestroyWindow.
            nResult = lResult > 0 ? (IsWizard() ? ID_WIZFINISH : IDOK) : IDCANCEL;
        }
    }
    m_nFlags &= ~WF_CONTINUEMODAL;
    // The owner is enabled before the sheet is destroyed, so it can take the activation; otherwise
    // the system could activate some other window.
    if (bEnableParent)
        ::EnableWindow(hWndParent, TRUE);
    if (hWndParent != NULL && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndParent);
    if (m_hWnd != NULL)
        DestroyWindow();
    // hWndTop is the window GetSafeOwnerHandle reported through its second argument, and it is
    // enabled again only once the sheet is gone.
    if (hWndTop != NULL)
        ::EnableWindow(hWndTop, TRUE);
    return nResult;
}
