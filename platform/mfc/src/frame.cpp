// Frames, views and documents: CFrameWnd with its command routing and menu updates, CView,
// CScrollView and CDocument.
#include "afximpl.h"
#include <shellapi.h>

using namespace vyx_mfc_detail;

// Ties frame windows, views and documents together and passes commands, focus and updates between
// them. A frame's OnCreate makes the view named in the create context, and the view's OnCreate
// adds itself to the document; the document then reaches its views through its list, and a view
// its document through m_pDocument. Commands go to the active view, its document, the frame and
// the application, in that order. CScrollView keeps its position in the window's scroll bars and
// shifts the drawing origin to match. Frames and views delete themselves in PostNcDestroy, so they
// must be created with new.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

// ---------------------------------------------------------------------------------------------
// CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() : m_bAutoDelete(TRUE), m_bModified(FALSE) {}

// Views can outlive the document. Clearing their pointers keeps ~CView from calling RemoveView on
// a document that is gone.
CDocument::~CDocument()
{
    for (INT_PTR i = 0; i < m_viewList.GetSize(); i++)
        static_cast<CView*>(m_viewList[i])->m_pDocument = NULL;
}

void CDocument::SetTitle(LPCTSTR lpszTitle)
{
    m_strTitle = lpszTitle;
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU)
{
    m_strPathName = lpszPathName;
    // C:\Docs\a.txt gives the title a.txt. Without a backslash ReverseFind returns -1, so Mid
    // starts at 0 and the whole name is used.
    SetTitle(m_strPathName.Mid(m_strPathName.ReverseFind(L'\\') + 1));
    if (bAddToMRU && AfxGetApp() != NULL)
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

// The list entry and the back pointer are set together and RemoveView undoes both; changing one
// alone would leave a dangling pointer on the other side.
void CDocument::AddView(CView* pView)
{
    m_viewList.Add(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    for (INT_PTR i = 0; i < m_viewList.GetSize(); i++) {
        if (m_viewList[i] == pView) {
            m_viewList.RemoveAt(i);
            // The removal has shifted the later entries, so the loop must not go on with this
            // index.
            break;
        }
    }
    pView->m_pDocument = NULL;
}

// A position is the view's index plus 1, because index 0 as a POSITION would be NULL, the mark for
// the end.
POSITION CDocument::GetFirstViewPosition() const
{
    return m_viewList.IsEmpty() ? NULL : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

// With two views, position 1 returns view 0 and becomes 2, then returns view 1 and becomes NULL.
// The caller must stop at NULL, since that would give index -1.
CView* CDocument::GetNextView(POSITION& rPosition) const
{
    INT_PTR i = reinterpret_cast<INT_PTR>(rPosition) - 1;
    CView* pView = static_cast<CView*>(m_viewList[i]);
    rPosition = i + 1 < m_viewList.GetSize() ? reinterpret_cast<POSITION>(i + 2) : NULL;
    return pView;
}

// The sender is left out because it has already shown its own change; pass NULL to update every
// view. The hints go through unread, so their meaning is agreed between the caller and the
// OnUpdate overrides.
void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint)
{
    for (INT_PTR i = 0; i < m_viewList.GetSize(); i++) {
        CView* pView = static_cast<CView*>(m_viewList[i]);
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
    }
}

// ---------------------------------------------------------------------------------------------
// CFrameWnd

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_WM_ACTIVATE()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_WM_DROPFILES()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd()
    : m_bAutoMenuEnable(TRUE), m_hAccelTable(NULL), m_hMenuDefault(NULL), m_nIDHelp(0), m_pViewActive(NULL), m_nIDTracking(0)
{
}

CFrameWnd::~CFrameWnd()
{
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // LoadFrame names a class of its own when the resource has an icon; this default serves the
    // other frames.
    if (cs.lpszClass == NULL) {
        EnsureLayerClasses();
        cs.lpszClass = _afxWndFrameOrView;
    }
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU hMenu = NULL;
    if (lpszMenuName != NULL) {
        HINSTANCE hInst = AfxFindResourceHandle(lpszMenuName, RT_MENU);
        hMenu = ::LoadMenuW(hInst, lpszMenuName);
        if (hMenu == NULL) {
            PostNcDestroy();  // the frame cannot exist without its menu
            return FALSE;
        }
    }
    m_strTitle = lpszWindowName;
    int x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // rectDefault has CW_USEDEFAULT at the left and 0 at the right, so the subtraction above gives
    // no usable width; all four values are replaced.
    if (rect.left == CW_USEDEFAULT) {
        x = y = cx = cy = CW_USEDEFAULT;
    }
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, pParentWnd->GetSafeHwnd(), hMenu, pContext)) {
        if (hMenu != NULL)
            ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(LPCTSTR lpszResourceName)
{
    // A table is loaded once per frame; a later call returns FALSE and keeps the first.
    if (m_hAccelTable != NULL)
        return FALSE;
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_ACCELERATOR);
    m_hAccelTable = ::LoadAcceleratorsW(hInst, lpszResourceName);
    return m_hAccelTable != NULL;
}

// One resource ID names the title string, the icon, the menu and the accelerator table. Only the
// menu is required: Create fails without it, while a missing string, icon or table is passed over.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString strFullString;
    // The string can hold several parts separated by newlines; the first is the frame's title.
    if (strFullString.LoadString(nIDResource))
        AfxExtractSubString(m_strTitle, strFullString, 0);
    LPCTSTR lpszClass = NULL;
    LPCTSTR lpszIcon = MAKEINTRESOURCE(nIDResource);
    HINSTANCE hIconInst = AfxFindResourceHandle(lpszIcon, RT_GROUP_ICON);
    // Checked before loading, so that a frame without an icon leaves lpszClass NULL and gets the
    // default class in PreCreateWindow.
    if (::FindResourceW(hIconInst, lpszIcon, RT_GROUP_ICON) != NULL) {
        HICON hIcon = ::LoadIconW(hIconInst, lpszIcon);
        lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), hIcon);
    }
    // Create assigns m_strTitle from its argument, so it is given a separate string and not the
    // member's own buffer.
    CString title = m_strTitle;
    if (!Create(lpszClass, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0L, pContext))
        return FALSE;
    // Kept so that OnDestroy can put this menu back if another one is showing by then.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    LoadAccelTable(MAKEINTRESOURCE(nIDResource));
    // With a context, the initial update is left to the caller, who can run it through
    // InitialUpdateFrame once the document is ready.
    if (pContext == NULL)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

// Returning -1 makes Windows give up the creation. The client view must exist before RecalcLayout,
// which gives it its size, as CreateView makes it with an empty rectangle.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    RecalcLayout();
    return 0;
}

// A frame without a context or view class is valid and simply has no view; only a view that was
// asked for and could not be made is a failure.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext != NULL && pContext->m_pNewViewClass != NULL && CreateView(pContext, AFX_IDW_PANE_FIRST) == NULL)
        return FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    // An object of a class not derived from CWnd is deleted here, as no window will ever do it.
    // CreateObject may also return NULL, which delete accepts.
    CWnd* pView = DYNAMIC_DOWNCAST(CWnd, pObject);
    if (pView == NULL) {
        delete pObject;
        return NULL;
    }
    if (!pView->Create(NULL, NULL, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext))
        return NULL;  // the view deleted itself
    return pView;
}

void CFrameWnd::RecalcLayout(BOOL)
{
    // The control bars take their places along the edges first, and the pane with the ID
    // AFX_IDW_PANE_FIRST gets what is left.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &m_rectBorder);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimised frame has no client area to share out, and a layout would shrink the view to
    // nothing.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // Painting the background first would make the view flicker on each resize.
    if (m_pViewActive != NULL)
        return TRUE;  // the view covers the client area
    return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // The frame does not keep the focus itself: keys should reach the view, and OnCreate order or
    // a failed view can leave none to take it.
    if (m_pViewActive != NULL && m_pViewActive->m_hWnd != NULL)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    if (nState != WA_INACTIVE && !bMinimized && m_pViewActive != NULL)
        m_pViewActive->OnActivateFrame(nState, this);
}

// The pointer is NULL while the old view is told, so code run from that notice finds no active
// view, and it is set to the new view before that one is told. The early return for the same view
// avoids repeated notices. With bNotify FALSE only the pointer changes.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    m_pViewActive = NULL;
    if (bNotify && pViewOld != NULL)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (bNotify && pViewNew != NULL)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive != NULL ? m_pViewActive->GetDocument() : NULL;
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    // -1 means that the state is chosen here: a hidden frame is shown, a minimised one restored,
    // and one already in view keeps -1 and is neither shown nor raised.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        BringWindowToTop();
    }
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible)
{
    // A view made by CreateView is not active yet. It is found by its pane ID and set without a
    // notice, since the frame may still be hidden.
    if (GetActiveView() == NULL) {
        CWnd* pWnd = GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd != NULL && pWnd->IsKindOf(RUNTIME_CLASS(CView)))
            SetActiveView(static_cast<CView*>(pWnd), FALSE);
    }
    // Sent before the frame is shown, so that the views have their contents at the first paint.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    if (bMakeVisible)
        ActivateFrame();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // Frames without this style keep whatever title they have.
    if ((GetStyle() & FWS_ADDTOTITLE) == 0)
        return;
    CDocument* pDocument = GetActiveDocument();
    // For the document a.txt in a frame titled Editor this gives "a.txt - Editor"; with no
    // document or an empty title the frame's title stands alone.
    if (bAddToTitle && pDocument != NULL && !pDocument->GetTitle().IsEmpty())
        SetWindowTextIfChanged(m_hWnd, pDocument->GetTitle() + L" - " + m_strTitle);
    else
        SetWindowTextIfChanged(m_hWnd, m_strTitle);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    rMessage.Empty();
    CString text;
    // Only the part before the first newline is the message; a missing string leaves rMessage
    // empty.
    if (text.LoadString(nID))
        AfxExtractSubString(rMessage, text, 0);
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    // SendMessage returns after the text has been used, so the caller's pointer need not live
    // longer than this call.
    SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CFrameWnd::SetMessageText(UINT nID)
{
    SendMessage(WM_SETMESSAGESTRING, nID, 0);
}

// Text in lParam wins over a string ID in wParam, and with neither the status bar is cleared. The
// ID is recorded even without a status bar, and the one before it is returned so that a caller can
// restore it.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    const UINT nIDLast = m_nIDTracking;
    HWND hStatus = ::GetDlgItem(m_hWnd, AFX_IDW_STATUS_BAR);
    if (hStatus != NULL) {
        CString text;
        if (lParam != 0)
            text = reinterpret_cast<LPCTSTR>(lParam);
        else if (wParam != 0)
            GetMessageString(static_cast<UINT>(wParam), text);
        SetWindowTextIfChanged(hStatus, text);
    }
    m_nIDTracking = static_cast<UINT>(wParam);
    return nIDLast;
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    return 0;
}

// Each step stops the search as soon as it returns TRUE. The view's own OnCmdMsg also asks its
// document, so a document handler comes before the frame's.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view first, then the frame itself, then the application.
    CView* pView = GetActiveView();
    if (pView != NULL && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    if (pApp != NULL && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Only key messages are tried, and the base class has the first chance at them.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable != NULL &&
        ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, pMsg))
        return TRUE;
    return FALSE;
}

// Walks the popup just before it is shown and lets the command handlers enable, check or rename
// each item. The system menu is left to Windows.
void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || pMenu == NULL)
        return;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = pMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue;  // separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup: its state follows the update of its first item.
            state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            // A submenu that is missing, or whose first item is a separator or another popup,
            // gives no ID to update by and is skipped.
            if (state.m_pSubMenu == NULL || (state.m_nID = state.m_pSubMenu->GetMenuItemID(0)) == 0 ||
                state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = NULL;
            // An item without a handler is disabled only while m_bAutoMenuEnable is set and its ID
            // is below 0xF000.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // The update may have added or removed items.
        const UINT nCount = pMenu->GetMenuItemCount();
        // Steps back by the number of removed items so that none is missed. If the handler of item
        // 3 of 5 deletes it, the index drops to 2 and the loop moves it to 3, where the old item 4
        // now stands. The inner loop passes over items with the ID just updated.
        if (nCount < state.m_nIndexMax) {
            state.m_nIndex -= (state.m_nIndexMax - nCount);
            while (state.m_nIndex < nCount && pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                state.m_nIndex++;
        }
        // The new count is also what lets the loop reach items a handler has added.
        state.m_nIndexMax = nCount;
    }
}

void CFrameWnd::OnClose()
{
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    // Windows destroys the menu attached to a window along with it. Putting the default menu back
    // lets it be freed that way and spares the other one, which has its own owner.
    if (m_hMenuDefault != NULL && ::GetMenu(m_hWnd) != m_hMenuDefault)
        ::SetMenu(m_hWnd, m_hMenuDefault);
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy()
{
    delete this;
}

BOOL CFrameWnd::OnQueryEndSession()
{
    return TRUE;
}

void CFrameWnd::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    CWinApp* pApp = AfxGetApp();
    // The process can be ended as soon as this message returns, so the clean-up of ExitInstance
    // has to run now. Only the main frame does it, to run it once.
    if (pApp != NULL && pApp->m_pMainWnd == this)
        pApp->ExitInstance();
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo)
{
    SetActiveWindow();
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT nFiles = ::DragQueryFileW(hDropInfo, 0xFFFFFFFF, NULL, 0);
    CWinApp* pApp = AfxGetApp();
    for (UINT i = 0; i < nFiles && pApp != NULL; i++) {
        WCHAR file[MAX_PATH * 2];
        ::DragQueryFileW(hDropInfo, i, file, _countof(file));
        pApp->OpenDocumentFile(file);
    }
    ::DragFinish(hDropInfo);
}

// ---------------------------------------------------------------------------------------------
// CView

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() : m_pDocument(NULL) {}

// Together with ~CDocument, which clears m_pDocument, this lets view and document be destroyed in
// either order.
CView::~CView()
{
    if (m_pDocument != NULL)
        m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == NULL) {
        EnsureLayerClasses();
        cs.lpszClass = _afxWndFrameOrView;
    }
    cs.style |= WS_CLIPSIBLINGS;
    // The view's border is drawn inside it, so the view fills the frame's client area exactly.
    if (cs.style & WS_BORDER) {
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~WS_BORDER;
    }
    return TRUE;
}

void CView::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType)
{
    // A frame places the view over its client area (adjustBorder, 0) as it is; other callers
    // get the rectangle with the client edge and the scroll bars added.
    if (nAdjustType != 0) {
        ::AdjustWindowRectEx(lpClientRect, 0, FALSE, GetExStyle());
        // AdjustWindowRectEx does not allow for scroll bars, so their width and height are added
        // by hand.
        const DWORD dwStyle = GetStyle();
        if (dwStyle & WS_VSCROLL)
            lpClientRect->right += ::GetSystemMetrics(SM_CXVSCROLL) - 1;
        if (dwStyle & WS_HSCROLL)
            lpClientRect->bottom += ::GetSystemMetrics(SM_CYHSCROLL) - 1;
    }
}

BOOL CView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                   UINT nID, CCreateContext* pContext)
{
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

// A context without a document gives a view that stands alone, with m_pDocument left NULL.
int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    CCreateContext* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (pContext != NULL && pContext->m_pCurrentDoc != NULL)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame would otherwise go on sending focus and commands to a view that is about to be
    // deleted. No notice is given, as the window is already being destroyed.
    CFrameWnd* pFrame = GetParentFrame();
    if (pFrame != NULL && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(NULL, FALSE);
    CWnd::OnDestroy();
}

void CView::PostNcDestroy()
{
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // Must come before OnDraw: CScrollView sets the mapping mode and the scrolled origin in it, so
    // OnDraw can use document coordinates.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    int nResult = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // A click that is not to activate the window must not change the active view either.
    if (nResult == MA_NOACTIVATE || nResult == MA_NOACTIVATEANDEAT)
        return nResult;
    CFrameWnd* pParentFrame = GetParentFrame();
    if (pParentFrame != NULL && pParentFrame->GetActiveView() != this)
        pParentFrame->SetActiveView(this);
    return nResult;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

void CView::OnInitialUpdate()
{
    // The first update has no sender and no hint, so an OnUpdate override must accept NULL for
    // both.
    OnUpdate(NULL, 0, NULL);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView*, CView*)
{
    if (bActivate) {
        // Take the focus when the view's top-level window is the active one.
        CWnd* pTop = GetTopLevelParent();
        // SetFocus would bring an inactive top-level window to the front, so the focus is left
        // alone in that case.
        if (pTop != NULL && ::GetActiveWindow() == pTop->m_hWnd)
            SetFocus();
    }
}

// The view's handlers come before the document's. FALSE from both sends the command on to the
// frame.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (m_pDocument != NULL)
        return m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return FALSE;
}

// ---------------------------------------------------------------------------------------------
// CScrollView

IMPLEMENT_DYNAMIC(CScrollView, CView)

const SIZE CScrollView::sizeDefault = {0, 0};

// These handlers feed one path: OnHScroll and OnVScroll call OnScroll, which turns a scroll code
// into a distance, and OnScrollBy limits it and moves the window. The wheel goes to OnScrollBy
// directly.
BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CScrollView::CScrollView() : m_nMapMode(0), m_bInsideUpdate(FALSE) {}

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = sizeTotal;
    m_totalDev = sizeTotal;
    m_pageDev = sizePage;
    m_lineDev = sizeLine;
    if (nMapMode != MM_TEXT && m_hWnd != NULL) {
        // Other mapping modes: the sizes in device units of the screen.
        CWindowDC dc(NULL);
        dc.SetMapMode(nMapMode);
        dc.LPtoDP(&m_totalDev);
        dc.LPtoDP(&m_pageDev);
        dc.LPtoDP(&m_lineDev);
        // The y axis points up in modes such as MM_LOMETRIC, so heights can come out negative; the
        // scroll bars need positive ones.
        if (m_totalDev.cy < 0) m_totalDev.cy = -m_totalDev.cy;
        if (m_pageDev.cy < 0) m_pageDev.cy = -m_pageDev.cy;
        if (m_lineDev.cy < 0) m_lineDev.cy = -m_lineDev.cy;
    }
    // A size of 0 asks for the default: a total of 1000 gives a page of 100 and a line of 10. The
    // page must be settled first, as the line is taken from it.
    if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd != NULL) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

void CScrollView::SetScaleToFitSize(SIZE sizeTotal)
{
    m_totalLog = sizeTotal;
    m_nMapMode = MM_TEXT;
    // A total of 0 by 0 is not larger than the client area, so UpdateBars hides both bars.
    m_totalDev = CSize(0, 0);
    if (m_hWnd != NULL)
        UpdateBars();
}

// The bars themselves hold the position, in device units; there is no copy of it in a member to
// keep in step.
CPoint CScrollView::GetDeviceScrollPosition() const
{
    return CPoint(GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT));
}

CPoint CScrollView::GetScrollPosition() const
{
    CPoint pt = GetDeviceScrollPosition();
    // Device and logical units are the same in MM_TEXT, and 0 means that no sizes have been set
    // yet.
    if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
        CWindowDC dc(NULL);
        dc.SetMapMode(m_nMapMode);
        dc.DPtoLP(&pt);
    }
    return pt;
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const
{
    nMapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

void CScrollView::OnPrepareDC(CDC* pDC, void* pInfo)
{
    if (m_nMapMode != 0)
        pDC->SetMapMode(m_nMapMode);
    // At a vertical position of 120 the origin becomes -120, so in MM_TEXT the row y = 120 is
    // drawn at the top of the window.
    CPoint ptVpOrg = -GetDeviceScrollPosition();
    pDC->SetViewportOrg(ptVpOrg);
    CView::OnPrepareDC(pDC, pInfo);
}

void CScrollView::UpdateBars()
{
    // Showing or hiding a bar resizes the client area, which sends WM_SIZE and comes back here
    // through OnSize; the flag ends that loop.
    if (m_bInsideUpdate || m_hWnd == NULL)
        return;
    m_bInsideUpdate = TRUE;
    // The client size without our own scroll bars.
    CRect rect;
    GetClientRect(&rect);
    CSize sizeClient = rect.Size();
    const DWORD dwStyle = GetStyle();
    if (dwStyle & WS_VSCROLL)
        sizeClient.cx += ::GetSystemMetrics(SM_CXVSCROLL);
    if (dwStyle & WS_HSCROLL)
        sizeClient.cy += ::GetSystemMetrics(SM_CYHSCROLL);

    // One bar takes room from the other direction and can make the second necessary. With 17-pixel
    // bars and a 200 by 200 client, a total of 205 by 190 needs the horizontal bar, which leaves a
    // height of 183, so the vertical one is needed too.
    BOOL bNeedH = m_totalDev.cx > sizeClient.cx;
    BOOL bNeedV = m_totalDev.cy > sizeClient.cy;
    if (bNeedH && !bNeedV)
        bNeedV = m_totalDev.cy > sizeClient.cy - ::GetSystemMetrics(SM_CYHSCROLL);
    if (bNeedV && !bNeedH)
        bNeedH = m_totalDev.cx > sizeClient.cx - ::GetSystemMetrics(SM_CXVSCROLL);
    if (bNeedV)
        sizeClient.cx -= ::GetSystemMetrics(SM_CXVSCROLL);
    if (bNeedH)
        sizeClient.cy -= ::GetSystemMetrics(SM_CYHSCROLL);

    // Read before the ranges change, because SetScrollInfo can itself pull the position into the
    // new range and the distance to scroll would be lost.
    const CPoint ptOld = GetDeviceScrollPosition();
    CPoint ptMove = ptOld;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_PAGE | SIF_RANGE;
    info.nMin = 0;
    // The range is inclusive. A total of 1000 with a page of 300 gives 0 to 999 and a largest
    // position of 999 - 300 + 1 = 700, which is the total less the client size.
    info.nMax = bNeedH ? m_totalDev.cx - 1 : 0;
    info.nPage = bNeedH ? static_cast<UINT>(sizeClient.cx) : 0;
    ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
    ::ShowScrollBar(m_hWnd, SB_HORZ, bNeedH);
    info.nMax = bNeedV ? m_totalDev.cy - 1 : 0;
    info.nPage = bNeedV ? static_cast<UINT>(sizeClient.cy) : 0;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    ::ShowScrollBar(m_hWnd, SB_VERT, bNeedV);

    // Keep the position inside the new range.
    ptMove.x = bNeedH ? ptMove.x : 0;
    ptMove.y = bNeedV ? ptMove.y : 0;
    // If the client grows from 300 to 400 with a total of 1000, a position of 700 must drop to 600
    // or empty space would show past the end.
    if (bNeedH && ptMove.x > m_totalDev.cx - sizeClient.cx) ptMove.x = m_totalDev.cx - sizeClient.cx;
    if (bNeedV && ptMove.y > m_totalDev.cy - sizeClient.cy) ptMove.y = m_totalDev.cy - sizeClient.cy;
    if (ptMove.x < 0) ptMove.x = 0;
    if (ptMove.y < 0) ptMove.y = 0;
    if (ptMove != ptOld) {
        ::SetScrollPos(m_hWnd, SB_HORZ, ptMove.x, TRUE);
        ::SetScrollPos(m_hWnd, SB_VERT, ptMove.y, TRUE);
        // The contents move against the position: going from 700 to 600 shifts them by +100.
        ScrollWindow(ptOld.x - ptMove.x, ptOld.y - ptMove.y);
    }
    m_bInsideUpdate = FALSE;
}

// Takes a point in logical units, converts it to device units and limits it to the range, so a
// point past the end scrolls as far as possible.
void CScrollView::ScrollToPosition(POINT pt)
{
    CPoint ptDev(pt);
    if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
        CWindowDC dc(NULL);
        dc.SetMapMode(m_nMapMode);
        dc.LPtoDP(&ptDev);
        // Points down the page have a negative y where the axis points up, but the bar counts from
        // 0 upwards.
        if (ptDev.y < 0) ptDev.y = -ptDev.y;
    }
    const int xMax = GetScrollLimit(SB_HORZ), yMax = GetScrollLimit(SB_VERT);
    if (ptDev.x < 0) ptDev.x = 0; else if (ptDev.x > xMax) ptDev.x = xMax;
    if (ptDev.y < 0) ptDev.y = 0; else if (ptDev.y > yMax) ptDev.y = yMax;
    const CPoint ptOld = GetDeviceScrollPosition();
    ::SetScrollPos(m_hWnd, SB_HORZ, ptDev.x, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, ptDev.y, TRUE);
    ScrollWindow(ptOld.x - ptDev.x, ptOld.y - ptDev.y);
}

void CScrollView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    UpdateBars();
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // A scroll bar control gets the message back first and may handle it itself. Otherwise it
    // scrolls the view only if it is the one GetScrollBarCtrl names; for the window's own bar
    // pScrollBar is NULL.
    if (pScrollBar != NULL && pScrollBar->SendChildNotifyLastMsg())
        return;
    if (pScrollBar != GetScrollBarCtrl(SB_HORZ))
        return;
    // The low byte carries the horizontal code and the high byte the vertical one. 0xFF matches no
    // case in OnScroll, so the other direction stays still.
    OnScroll(MAKEWORD(nSBCode, 0xFF), nPos);
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (pScrollBar != NULL && pScrollBar->SendChildNotifyLastMsg())
        return;
    if (pScrollBar != GetScrollBarCtrl(SB_VERT))
        return;
    OnScroll(MAKEWORD(0xFF, nSBCode), nPos);
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    if (!(GetStyle() & WS_VSCROLL))
        return FALSE;
    UINT nLines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &nLines, 0);
    // One notch up is a zDelta of 120; with 3 lines of 10 pixels this gives -30, a move towards
    // the top. Multiplying before dividing keeps the fractions of a notch that fine wheels send.
    int nDisplacement = -zDelta * static_cast<int>(nLines) * m_lineDev.cy / WHEEL_DELTA;
    return OnScrollBy(CSize(0, nDisplacement), TRUE);
}

BOOL CScrollView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll)
{
    int x = GetScrollPos(SB_HORZ), y = GetScrollPos(SB_VERT);
    const int xOrig = x, yOrig = y;
    SCROLLINFO info;
    switch (LOBYTE(nScrollCode)) {
    case SB_TOP: x = 0; break;
    // Stands for the far end; the real limit is applied later in OnScrollBy.
    case SB_BOTTOM: x = INT_MAX; break;
    case SB_LINEUP: x -= m_lineDev.cx; break;
    case SB_LINEDOWN: x += m_lineDev.cx; break;
    case SB_PAGEUP: x -= m_pageDev.cx; break;
    case SB_PAGEDOWN: x += m_pageDev.cx; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // The position in the message has only 16 bits, so the full track position is asked for
        // and nPos serves only if that fails.
        x = const_cast<CScrollView*>(this)->GetScrollInfo(SB_HORZ, &info, SIF_TRACKPOS) ? info.nTrackPos : static_cast<int>(nPos);
        break;
    default: break;
    }
    switch (HIBYTE(nScrollCode)) {
    case SB_TOP: y = 0; break;
    case SB_BOTTOM: y = INT_MAX; break;
    case SB_LINEUP: y -= m_lineDev.cy; break;
    case SB_LINEDOWN: y += m_lineDev.cy; break;
    case SB_PAGEUP: y -= m_pageDev.cy; break;
    case SB_PAGEDOWN: y += m_pageDev.cy; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        y = GetScrollInfo(SB_VERT, &info, SIF_TRACKPOS) ? info.nTrackPos : static_cast<int>(nPos);
        break;
    default: break;
    }
    const LONGLONG dx = static_cast<LONGLONG>(x) - xOrig, dy = static_cast<LONGLONG>(y) - yOrig;
    // The cap leaves room to add the position again in OnScrollBy. From 100, SB_BOTTOM gives
    // 2147483547, is cut to 1073741823 and then ends at the bar's limit, for example 700.
    const int cx = static_cast<int>(dx > INT_MAX / 2 ? INT_MAX / 2 : dx), cy = static_cast<int>(dy > INT_MAX / 2 ? INT_MAX / 2 : dy);
    return OnScrollBy(CSize(cx, cy), bDoScroll);
}

// A direction without a scroll bar is ignored. The result tells whether the position would change,
// so with bDoScroll FALSE a caller can test for room to scroll without moving anything.
BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const DWORD dwStyle = GetStyle();
    if (!(dwStyle & WS_VSCROLL))
        sizeScroll.cy = 0;
    if (!(dwStyle & WS_HSCROLL))
        sizeScroll.cx = 0;
    int xOrig = GetScrollPos(SB_HORZ), x = xOrig + sizeScroll.cx;
    int yOrig = GetScrollPos(SB_VERT), y = yOrig + sizeScroll.cy;
    const int xMax = GetScrollLimit(SB_HORZ), yMax = GetScrollLimit(SB_VERT);
    if (x < 0) x = 0; else if (x > xMax) x = xMax;
    if (y < 0) y = 0; else if (y > yMax) y = yMax;
    if (x == xOrig && y == yOrig)
        return FALSE;
    if (bDoScroll) {
        // Uses the limited position, not the requested distance, so the contents and the bars stay
        // in step at the ends of the range.
        ScrollWindow(xOrig - x, yOrig - y);
        if (x != xOrig)
            SetScrollPos(SB_HORZ, x);
        if (y != yOrig)
            SetScrollPos(SB_VERT, y);
    }
    return TRUE;
}
