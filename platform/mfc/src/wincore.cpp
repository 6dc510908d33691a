// Run-time classes, command targets, the handle maps, window creation and the window procedure.
#include "afximpl.h"
#include <string.h>
#include <wchar.h>

using namespace vyx_mfc_detail;

// ---------------------------------------------------------------------------------------------
// Run-time classes

namespace {
// Head of the linked list of registered classes. It has a constant initializer, so it is NULL
// before any constructor runs, and AFX_CLASSINIT objects in any source file can add themselves in
// any order.
const AFX_CLASSINIT* g_pFirstClass = NULL;
}

// Pushes the node at the front: m_pNext takes the old head before the body makes this node the new
// one. The list keeps a pointer to the node itself, so a node must live as long as names are
// looked up. The ones in this file are static.
AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass) : m_pClass(pNewClass), m_pNext(g_pFirstClass)
{
    g_pFirstClass = this;
}

// The root of the class tree. Its NULL base pointer is what ends the walk in IsDerivedFrom, and
// without a create function CreateObject gives NULL for it.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, NULL, NULL};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

// GetRuntimeClass is virtual, so the walk starts at the object's real class, not at the type of
// the pointer used for the call.
BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : NULL;
}

// Compares descriptor addresses, not names. A class counts as derived from itself, and a NULL
// pBaseClass gives FALSE because the loop ends before NULL is ever compared.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

// A linear, case-sensitive search. If two classes share a name, the one registered last is found,
// since new nodes go to the front of the list.
const CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return NULL;
    for (const AFX_CLASSINIT* p = g_pFirstClass; p; p = p->m_pNext)
        if (strcmp(p->m_pClass->m_lpszClassName, lpszClassName) == 0)
            return p->m_pClass;
    return NULL;
}

const CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCWSTR lpszClassName)
{
    if (!lpszClassName)
        return NULL;
    // The narrow copy is needed only for the comparison. The result points at the class
    // descriptor, so it stays valid after the copy is gone.
    CStringA narrow(lpszClassName);
    return FromName(narrow.GetString());
}

// NULL can mean two things here: no class is registered under the name, or the class has no create
// function.
CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    const CRuntimeClass* p = FromName(lpszClassName);
    return p ? p->CreateObject() : NULL;
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCWSTR lpszClassName)
{
    const CRuntimeClass* p = FromName(lpszClassName);
    return p ? p->CreateObject() : NULL;
}

CObject* AFXAPI AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject)
{
    return (pObject && pObject->IsKindOf(pClass)) ? pObject : NULL;
}

// ---------------------------------------------------------------------------------------------
// Exceptions

void AFXAPI AfxThrowUserException() { throw new CUserException; }
// These helpers throw a heap object by pointer, so the handler that ends the exception must
// release it, as CallWndProc does with e->Delete().
void AFXAPI AfxThrowResourceException() { throw new CResourceException; }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AFXAPI AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AFXAPI AfxThrowMemoryException() { throw new CMemoryException; }

// ---------------------------------------------------------------------------------------------
// Thread state and handle maps

namespace vyx_mfc_detail {

// Clearing the handle first makes ~CWnd skip its teardown branch. A temporary wrapper only refers
// to a window, so its end must not touch that window.
void DestroyTemp(CWnd* p)
{
    p->m_hWnd = NULL;
    delete p;
}

// Both handles are cleared, so the destructor finds no device context left in the wrapper.
void DestroyTemp(CDC* p)
{
    p->m_hDC = NULL;
    p->m_hAttribDC = NULL;
    delete p;
}

void DestroyTemp(CMenu* p)
{
    p->m_hMenu = NULL;
    delete p;
}

void DestroyTemp(CGdiObject* p)
{
    p->m_hObject = NULL;
    delete p;
}

// Runs when the slot callback deletes the state. The hook that AfxHookWindowCreate installed on
// first use is kept for the life of the state and removed only here.
ThreadState::~ThreadState()
{
    DeleteTemps();
    if (hHookCbt)
        ::UnhookWindowsHookEx(hHookCbt);
}

// After this, wrapper pointers that CWnd::FromHandle made for this thread are no longer valid, so
// code must not keep them from one message to the next.
void ThreadState::DeleteTemps()
{
    tempWnd.Clear();
    tempDC.Clear();
    tempMenu.Clear();
    tempGdi.Clear();
    tempPen.Clear();
    tempBrush.Clear();
    tempFont.Clear();
    tempBitmap.Clear();
    tempRgn.Clear();
    tempImageList.Clear();
}

namespace {

// Each thread's state lives in a fiber-local slot whose callback frees it when the thread ends.
// (A C++ thread_local object with a destructor is not safe with this runtime: its storage can
// be released before the destructor runs.) Systems without fiber-local storage use a plain TLS
// slot, and a thread's state then stays until the process ends.
typedef DWORD(WINAPI* PFN_FLSALLOC)(PFLS_CALLBACK_FUNCTION);
typedef PVOID(WINAPI* PFN_FLSGETVALUE)(DWORD);
typedef BOOL(WINAPI* PFN_FLSSETVALUE)(DWORD, PVOID);

// The system calls this with the slot's value when a thread ends or a fiber is deleted. The slot
// is per fiber, so a thread that switches fibers sees a separate state in each.
void WINAPI FreeThreadState(PVOID pState)
{
    delete static_cast<ThreadState*>(pState);
}

struct StateSlot
{
    PFN_FLSGETVALUE pfnGet = NULL;
    PFN_FLSSETVALUE pfnSet = NULL;
    DWORD dwSlot = TLS_OUT_OF_INDEXES;
    bool bFiber = false;
    // The functions are looked up by name at run time, so the program still loads where kernel32
    // does not export them. GetModuleHandleW takes no reference, and none is needed because
    // kernel32 stays loaded in the process.
    StateSlot()
    {
        HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
        PFN_FLSALLOC pfnAlloc = reinterpret_cast<PFN_FLSALLOC>(reinterpret_cast<void*>(::GetProcAddress(hKernel, "FlsAlloc")));
        pfnGet = reinterpret_cast<PFN_FLSGETVALUE>(reinterpret_cast<void*>(::GetProcAddress(hKernel, "FlsGetValue")));
        pfnSet = reinterpret_cast<PFN_FLSSETVALUE>(reinterpret_cast<void*>(::GetProcAddress(hKernel, "FlsSetValue")));
        // The three functions are used only as a set. An index from FlsAlloc means nothing to the
        // TLS calls, so bFiber records which family dwSlot belongs to, and Get and Set follow it.
        if (pfnAlloc != NULL && pfnGet != NULL && pfnSet != NULL) {
            dwSlot = pfnAlloc(FreeThreadState);
            bFiber = dwSlot != FLS_OUT_OF_INDEXES;
        }
        // Reached both when the functions are missing and when FlsAlloc has no index left.
        if (!bFiber)
            dwSlot = ::TlsAlloc();
    }
    ThreadState* Get() const { return static_cast<ThreadState*>(bFiber ? pfnGet(dwSlot) : ::TlsGetValue(dwSlot)); }
    void Set(ThreadState* p) const
    {
        if (bFiber)
            pfnSet(dwSlot, p);
        else
            ::TlsSetValue(dwSlot, p);
    }
};

} // namespace

// The slot is allocated once for the process, on the first call. A new thread reads NULL from it
// and gets its own state here, so callers need no set-up call and the returned reference is never
// shared between threads.
ThreadState& GetThreadState()
{
    static StateSlot slot;
    ThreadState* pState = slot.Get();
    if (pState == NULL) {
        pState = new ThreadState;
        slot.Set(pState);
    }
    return *pState;
}

// One map for the whole process, unlike the temporary maps, which belong to a thread. As a static
// inside the function it is built on first use, so window objects created during static
// initialization already find it ready.
LockedMap<HWND, CWnd>& PermanentWindows()
{
    static LockedMap<HWND, CWnd> map;
    return map;
}

LockedMap<HMENU, CMenu>& PermanentMenus()
{
    static LockedMap<HMENU, CMenu> map;
    return map;
}

LockedMap<HGDIOBJ, CGdiObject>& PermanentGdiObjects()
{
    static LockedMap<HGDIOBJ, CGdiObject> map;
    return map;
}

LockedMap<HIMAGELIST, CImageList>& PermanentImageLists()
{
    static LockedMap<HIMAGELIST, CImageList> map;
    return map;
}

// GetParent alone would not do: for a top-level window without WS_POPUP it returns NULL even if
// the window has an owner. GW_OWNER gives the owner in that case too.
HWND GetParentOwner(HWND hWnd)
{
    if (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD)
        return ::GetParent(hWnd);
    return ::GetWindow(hWnd, GW_OWNER);
}

// Picks the window that should own a new dialog or message box. With phWndTop the top window may
// also be disabled, and the caller must enable the window returned there again. NULL there means
// nothing was disabled.
HWND GetSafeOwnerHandle(HWND hParent, HWND* phWndTop)
{
    HWND hWnd = hParent;
    if (hWnd == NULL) {
        CWnd* pMain = AfxGetMainWnd();
        hWnd = pMain->GetSafeHwnd();
    }
    // A popup cannot be owned by a child window.
    while (hWnd != NULL && (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    // GetParent steps from a child to its parent and from a popup to its owner, so the loop ends
    // at the top of the whole chain, not just at the first top-level window.
    HWND hWndTop = hWnd;
    for (HWND hWndTemp = hWnd; hWndTemp != NULL; hWndTemp = ::GetParent(hWndTemp))
        hWndTop = hWndTemp;
    // Only when the caller named no parent: if a dialog is already open over the main window, the
    // new one is owned by that dialog and so stays in front of it.
    if (hParent == NULL && hWnd != NULL)
        hWnd = ::GetLastActivePopup(hWnd);
    if (phWndTop != NULL) {
        // Example: hParent is a popup B owned by frame A. Then hWnd is B and hWndTop is A, so A is
        // disabled and reported. If A itself is the owner, nothing is disabled here. A window that
        // was already disabled is not reported either, so the caller will not enable what someone
        // else disabled.
        if (hWndTop != NULL && ::IsWindowEnabled(hWndTop) && hWndTop != hWnd) {
            *phWndTop = hWndTop;
            ::EnableWindow(hWndTop, FALSE);
        } else
            *phWndTop = NULL;
    }
    return hWnd;
}

// Moves a window to lpRect, given in the client coordinates of its parent, either at once or as
// part of a deferred layout.
void RepositionWindow(AFX_SIZEPARENTPARAMS* lpLayout, HWND hWnd, LPCRECT lpRect)
{
    HWND hWndParent = ::GetParent(hWnd);
    // GetWindowRect answers in screen coordinates. MapWindowPoints treats the rectangle as two
    // points and converts both corners, which makes it comparable with lpRect.
    CRect rectOld;
    ::GetWindowRect(hWnd, rectOld);
    ::MapWindowPoints(NULL, hWndParent, reinterpret_cast<LPPOINT>(&rectOld), 2);
    // An unchanged window is left alone, which saves a move and a repaint on each layout pass.
    if (::EqualRect(rectOld, lpRect))
        return;
    // DeferWindowPos may return a different handle, so the result must replace the old one for the
    // next window. If it returns NULL, later windows in the same layout take the SetWindowPos
    // branch.
    if (lpLayout != NULL && lpLayout->hDWP != NULL)
        lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, hWnd, NULL, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                                          lpRect->bottom - lpRect->top, SWP_NOACTIVATE | SWP_NOZORDER);
    else
        ::SetWindowPos(hWnd, NULL, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                       SWP_NOACTIVATE | SWP_NOZORDER);
}

// Setting the same text again would repaint the control and make it flicker, which shows when
// updates run over and over, as through CCmdUI::SetText.
void SetWindowTextIfChanged(HWND hWnd, LPCTSTR lpszNew)
{
    if (!hWnd)
        return;
    if (!lpszNew)
        lpszNew = L"";
    const int nNewLen = static_cast<int>(wcslen(lpszNew));
    CString old;
    const int nOldLen = ::GetWindowTextLengthW(hWnd);
    // Lengths are compared first because that is cheap. Going from "Ready" to "Done" (5 and 4)
    // sets the text at once, while "Ready" to "Saved" (both 5) needs the old text fetched and
    // compared.
    if (nOldLen == nNewLen) {
        ::GetWindowTextW(hWnd, old.GetBuffer(nOldLen + 1), nOldLen + 1);
        // The string must take its length from the buffer again before it can be compared.
        old.ReleaseBuffer();
        if (old == lpszNew)
            return;
    }
    ::SetWindowTextW(hWnd, lpszNew);
}

// The one way a message enters a window object, used by AfxWndProc and by
// SendMessageToDescendants. It records the message for the thread so that Default and
// ReflectLastMsg can pass it on unchanged, without handlers handing its parameters along.
LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    ThreadState& ts = GetThreadState();
    // A copy, not a reference: a handler that sends another message comes back through here and
    // overwrites lastSentMsg. Restoring the copy at the end lets the outer handler still call
    // Default for its own message.
    const MSG oldState = ts.lastSentMsg;
    ts.lastSentMsg.hwnd = hWnd;
    ts.lastSentMsg.message = nMsg;
    ts.lastSentMsg.wParam = wParam;
    ts.lastSentMsg.lParam = lParam;

    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        // A layer exception must not unwind through the system's window procedures.
        WCHAR text[512] = L"";
        if (!e->GetErrorMessage(text, _countof(text)))
            wcscpy_s(text, L"An unexpected error occurred.");
        // The text is already in the local buffer, so the exception can go before the message box
        // starts handling messages.
        e->Delete();
        // A result of -1 from WM_CREATE makes the system destroy the window and CreateWindowExW
        // return NULL. Other messages that fail this way return 0.
        if (nMsg == WM_CREATE)
            lResult = -1;
        AfxMessageBox(text, MB_ICONEXCLAMATION);
    }

    // A class that handles WM_NCDESTROY without the default still lets the object go.
    if (nMsg == WM_NCDESTROY && PermanentWindows().Lookup(hWnd) == pWnd) {
        // The object may already have deleted itself in OnNcDestroy, so the test above only
        // compares the pointer and never follows it. If the map still holds it, it is alive, and
        // both procedures are read before Detach and PostNcDestroy.
        WNDPROC pfnCurrent = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        WNDPROC pfnSuper = pWnd->m_pfnSuper;
        pWnd->Detach();
        // The old procedure is put back only if AfxWndProc is still the outermost one. If other
        // code has subclassed the window since, writing here would cut that code out.
        if (pfnCurrent == AfxWndProc && pfnSuper)
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSuper));
        pWnd->m_pfnSuper = NULL;
        // Comes last because an override may delete the object. Nothing below uses pWnd.
        pWnd->PostNcDestroy();
    }
    ts.lastSentMsg = oldState;
    return lResult;
}

} // namespace vyx_mfc_detail

// Points into the thread's state, which changes with each message the thread handles. Copy the
// structure if it is needed later.
const MSG* AFXAPI AfxGetCurrentMessage()
{
    return &GetThreadState().lastSentMsg;
}

// ---------------------------------------------------------------------------------------------
// Command targets

const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", static_cast<int>(sizeof(CCmdTarget)), 0xFFFF, NULL, RUNTIME_CLASS(CObject)};
CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return RUNTIME_CLASS(CCmdTarget); }
static const AFX_CLASSINIT _init_CCmdTarget(RUNTIME_CLASS(CCmdTarget));

// The end of each message map chain. A NULL pfn stops FindMessageEntry, and the NULL base map
// function stops the climb in OnCmdMsg and OnWndMsg.
const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, NULL, NULL}};
    static const AFX_MSGMAP map = {NULL, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

// Returns the first entry that fits, so order within a map matters. IDs are matched as a range: an
// entry from 100 to 110 takes 105. Plain window messages are looked up with code 0 and ID 0, so
// their entries must have a range that includes 0.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode, UINT nID)
{
    for (; lpEntry->pfn != NULL; ++lpEntry) {
        if (lpEntry->pnRegMsg != NULL) {
            // A registered message gets its number at run time, so the entry points to a variable
            // that is read on each lookup. Numbers from 0xC000 up are the range for registered
            // messages, so a variable that is still 0 cannot match.
            if (nMsg >= 0xC000 && *lpEntry->pnRegMsg == nMsg && nCode == 0 && nID == 0)
                return lpEntry;
            continue;
        }
        if (lpEntry->nMessage == nMsg && lpEntry->nCode == nCode && nID >= lpEntry->nID && nID <= lpEntry->nLastID)
            return lpEntry;
    }
    return NULL;
}

// Routes a command, control notification or update through this object's maps. The high word of
// nCode carries the message and the low word the code: for NM_CLICK (-2) under WM_NOTIFY the
// lookup uses message 0x4E and code 0xFFFE. Map entries must therefore hold notification codes cut
// to 16 bits.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    UINT nMsg = 0;
    UINT nLookupCode = static_cast<UINT>(nCode);
    // The update code is compared as a whole value and kept unsplit. Otherwise its high word would
    // be taken for a message number.
    if (static_cast<UINT>(nCode) != CN_UPDATE_COMMAND_UI) {
        nMsg = HIWORD(static_cast<UINT>(nCode));
        nLookupCode = LOWORD(static_cast<UINT>(nCode));
    }
    // Ordinary WM_COMMAND codes have a zero high word, so callers can pass them without packing a
    // message.
    if (nMsg == 0)
        nMsg = WM_COMMAND;

    // Climbs from the most derived class to the base, so a derived entry hides a base entry for
    // the same command.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : NULL) {
        const AFX_MSGMAP_ENTRY* lpEntry = FindMessageEntry(pMap->lpEntries, nMsg, nLookupCode, nID);
        if (lpEntry == NULL || lpEntry->pnRegMsg != NULL)
            continue;
        // With pHandlerInfo the call is only a question: it reports who would handle the command
        // and does not run the handler. CCmdUI::DoUpdate relies on this.
        if (pHandlerInfo != NULL) {
            pHandlerInfo->pTarget = this;
            pHandlerInfo->pEntry = lpEntry;
            return TRUE;
        }
        // The handler's own return value goes back to the caller. FALSE lets the caller try
        // another target, but the base maps of this object are not searched any further.
        AFX_MSGCALL call = {nMsg, 0, 0, nID, static_cast<int>(nLookupCode), pExtra, 0};
        return lpEntry->pfn(this, call);
    }
    return FALSE;
}

// The application object gets +1 here, -1 in EndWaitCursor and 0 in RestoreWaitCursor, so begin
// and end calls should come in pairs. Without an application object the cursor is simply set.
void CCmdTarget::BeginWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(1);
    else
        ::SetCursor(::LoadCursorW(NULL, IDC_WAIT));
}

void CCmdTarget::EndWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(-1);
    else
        ::SetCursor(::LoadCursorW(NULL, IDC_ARROW));
}

void CCmdTarget::RestoreWaitCursor()
{
    if (CWinApp* pApp = AfxGetApp())
        pApp->DoWaitCursor(0);
}

// ---------------------------------------------------------------------------------------------
// Command UI

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(NULL), m_pSubMenu(NULL), m_pParentMenu(NULL), m_pOther(NULL),
      m_bEnableChanged(FALSE), m_bContinueRouting(FALSE), m_nIndexMax(0)
{
}

// Works on a menu item if m_pMenu is set, otherwise on the control in m_pOther. The other setters
// choose in the same way.
void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu != NULL) {
        if (m_pSubMenu != NULL)
            return;  // a popup is not changed through one of its items
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther != NULL) {
        // A control that loses its enabled state must not keep the focus.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd)
            ::SendMessageW(::GetParent(m_pOther->m_hWnd), WM_NEXTDLGCTL, 0, FALSE);
        m_pOther->EnableWindow(bOn);
    }
    // Tells DoUpdate that the handler has decided, so it must not enable or disable the item on
    // its own.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu != NULL) {
        if (m_pSubMenu != NULL)
            return;
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther != NULL) {
        // Only controls that report themselves as buttons get BM_SETCHECK, as other classes may
        // give that number another meaning. The control receives nCheck unchanged, so 2 can show
        // the third state, while a menu item knows only checked and unchecked.
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)
            m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn)
{
    if (m_pMenu != NULL) {
        if (m_pSubMenu != NULL)
            return;
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        // Type and state are read, changed and written back together, so separators, breaks and
        // the greyed state survive. The radio style stays on when the mark is cleared, and only
        // MFS_CHECKED follows bOn.
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        if (::GetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &info)) {
            info.fType |= MFT_RADIOCHECK;
            info.fState = bOn ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
            ::SetMenuItemInfoW(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
        }
    } else
        SetCheck(bOn ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR lpszText)
{
    if (m_pMenu != NULL) {
        if (m_pSubMenu != NULL)
            return;
        // ModifyMenu replaces all flags of the item, so the ones to keep are read first and passed
        // in again. Without this, a new text would enable a greyed item and drop its check mark.
        UINT nState = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | nState, m_nID, lpszText);
    } else if (m_pOther != NULL)
        SetWindowTextIfChanged(m_pOther->m_hWnd, lpszText);
}

// Runs the update handler for one item. If no handler called Enable and bDisableIfNoHndler is set,
// the item is enabled only if someone handles the command itself. So an update handler that only
// calls SetCheck still leaves the item grey when there is no command handler.
BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // Covers separators, whose ID is 0, and controls with the shared ID -1 (IDC_STATIC), whose low
    // word is 0xFFFF.
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF)
        return TRUE;  // ignore invalid ids
    m_bEnableChanged = FALSE;
    // This object travels as pExtra, which is how the update handler gets the CCmdUI to call.
    BOOL bResult = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, NULL);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info = {NULL, NULL};
        // Passing info makes this a query, so the command is not carried out.
        BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(bHandler);
    }
    return bResult;
}

namespace {

// The update that OnCommand runs before routing a menu command: is it still enabled?
class CTestCmdUI : public CCmdUI
{
public:
    // Starts enabled, so a command without an update handler goes ahead. There is no menu item or
    // control behind this object, so the other setters do nothing and Enable only stores the
    // answer.
    CTestCmdUI() : m_bEnabled(TRUE) {}
    void Enable(BOOL bOn) override { m_bEnabled = bOn; m_bEnableChanged = TRUE; }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCTSTR) override {}
    BOOL m_bEnabled;
};

// A control's update in UpdateDialogControls.
class CControlCmdUI : public CCmdUI
{
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Window creation hook

namespace {

// Ties the object waiting in pWndInit to its window. HCBT_CREATEWND comes before WM_NCCREATE and
// WM_CREATE, so the object already receives both.
LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    ThreadState& ts = GetThreadState();
    if (code == HCBT_CREATEWND && ts.pWndInit != NULL) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        WCHAR cls[32] = L"";
        ::GetClassNameW(hWnd, cls, _countof(cls));
        // The input-method windows the system creates on the way are not ours.
        if (_wcsicmp(cls, L"IME") != 0 && _wcsicmp(cls, L"MSCTFIME UI") != 0) {
            CWnd* pWndInit = ts.pWndInit;
            // Cleared before anything else can create a window, so a child made during WM_CREATE
            // is not taken for this object. The NULL also tells AfxUnhookWindowCreate that the
            // window was seen.
            ts.pWndInit = NULL;
            // The order matters: the handle is attached first because PreSubclassWindow may use
            // it, and AfxWndProc finds the object only through the map.
            pWndInit->Attach(hWnd);
            pWndInit->PreSubclassWindow();
            WNDPROC oldWndProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
            // If the class already uses AfxWndProc, m_pfnSuper stays NULL and DefWindowProc calls
            // the system default. Storing AfxWndProc there would make it call itself without end.
            if (oldWndProc != AfxWndProc)
                pWndInit->m_pfnSuper = oldWndProc;
        }
    }
    return ::CallNextHookEx(ts.hHookCbt, code, wParam, lParam);
}

} // namespace

// The hook is installed once per thread and then stays, and later calls only change the waiting
// object. Call this right before creating the window and AfxUnhookWindowCreate right after.
void AFXAPI AfxHookWindowCreate(CWnd* pWnd)
{
    ThreadState& ts = GetThreadState();
    if (ts.hHookCbt == NULL)
        ts.hHookCbt = ::SetWindowsHookExW(WH_CBT, CbtFilterHook, NULL, ::GetCurrentThreadId());
    ts.pWndInit = pWnd;
}

// FALSE means the object never got a window, for example because the class name is not registered.
// CreateEx then has to clean up itself, since no WM_NCDESTROY will come.
BOOL AFXAPI AfxUnhookWindowCreate()
{
    ThreadState& ts = GetThreadState();
    if (ts.pWndInit != NULL) {
        ts.pWndInit = NULL;
        return FALSE;  // the hook did not see the window
    }
    return TRUE;
}

// The window procedure of each window tied to an object. It finds the object by handle. After
// Detach a window may still have this procedure, and its messages then get the system's default
// handling.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == NULL || pWnd->m_hWnd != hWnd)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    return CallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

const TCHAR _afxWnd[] = L"AfxWnd";
const TCHAR _afxWndFrameOrView[] = L"AfxFrameOrView";
const TCHAR _afxWndControlBar[] = L"AfxControlBar";

// A class that already exists under the name counts as success, so registering again does no harm.
// The existing class is not compared with the new settings.
BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass)
{
    WNDCLASSW existing;
    if (::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassW(lpWndClass) != 0;
}

// The name is built from all the settings, so equal settings share one class. With CS_VREDRAW |
// CS_HREDRAW the style field reads 3, for example. The returned name sits in a buffer of the
// calling thread that the next call overwrites, so copy it if two are needed at once.
LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static thread_local WCHAR name[96];
    HINSTANCE hInst = AfxGetInstanceHandle();
    swprintf_s(name, L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInst), nClassStyle, static_cast<void*>(hCursor),
               static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    WNDCLASSW wc = {};
    wc.style = nClassStyle;
    // The class itself uses the system default. AfxWndProc is set for each window by the creation
    // hook, which then stores DefWindowProcW as the object's m_pfnSuper.
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = hInst;
    wc.hIcon = hIcon;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = name;
    if (!AfxRegisterClass(&wc))
        AfxThrowResourceException();
    return name;
}

namespace {

BOOL RegisterLayerClass(LPCTSTR lpszName, UINT nStyle, HBRUSH hbrBackground, HICON hIcon)
{
    WNDCLASSW wc = {};
    wc.style = nStyle;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = hIcon;
    wc.hCursor = ::LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = hbrBackground;
    wc.lpszClassName = lpszName;
    return AfxRegisterClass(&wc);
}

} // namespace

namespace vyx_mfc_detail {
// The flag only saves repeated work, since AfxRegisterClass accepts classes that exist.
// PreCreateWindow calls this before it uses _afxWnd.
void EnsureLayerClasses()
{
    static bool done = false;
    if (done)
        return;
    // Without a background brush the default erase paints nothing, so windows of this class must
    // paint their whole area.
    RegisterLayerClass(_afxWnd, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, NULL, NULL);
    // A class brush may be given as a system colour index plus 1. The 1 is needed because index 0
    // would look like no brush at all.
    RegisterLayerClass(_afxWndFrameOrView, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), NULL);
    RegisterLayerClass(_afxWndControlBar, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), NULL);
    done = true;
}
} // namespace vyx_mfc_detail

// ---------------------------------------------------------------------------------------------
// CWnd: handle maps

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These wrap the special handles that SetWindowPos takes as an insert position. They are never put
// in the permanent map, so ~CWnd leaves them alone.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() : m_hWnd(NULL), m_nFlags(0), m_pfnSuper(NULL), m_nModalResult(-1), m_hWndOwner(NULL)
{
}

// Stores the handle without registering it, so no messages reach the object and its destructor
// does not destroy the window.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd), m_nFlags(0), m_pfnSuper(NULL), m_nModalResult(-1), m_hWndOwner(NULL)
{
}

// Only the window's permanent object acts here. By now the derived parts are gone, so a derived
// class that wants to see WM_DESTROY or its own PostNcDestroy must call DestroyWindow in its own
// destructor. A window that was attached but never subclassed is only let go and lives on.
CWnd::~CWnd()
{
    if (m_hWnd != NULL && PermanentWindows().Lookup(m_hWnd) == this) {
        // The window outlives no object: destroy it (its messages now reach only this class).
        if (m_pfnSuper != NULL || reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == AfxWndProc)
            DestroyWindow();
        else
            Detach();
    }
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? PermanentWindows().Lookup(hWnd) : NULL;
}

// Looks for the permanent object, then for this thread's temporary one, and makes a temporary one
// if both are missing. The result is NULL only for a NULL handle. A temporary wrapper receives no
// messages and must not be stored, as DeleteTempMap frees it.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == NULL)
        return NULL;
    if (CWnd* p = PermanentWindows().Lookup(hWnd))
        return p;
    ThreadState& ts = GetThreadState();
    if (CWnd* p = ts.tempWnd.Lookup(hWnd))
        return p;
    CWnd* p = new CWnd;
    p->m_hWnd = hWnd;
    ts.tempWnd.Add(hWnd, p);
    return p;
}

void PASCAL CWnd::DeleteTempMap()
{
    ThreadState& ts = GetThreadState();
    // Code that needs its temporary wrappers for longer, for instance across a nested message
    // loop, can hold the lock count above 0.
    if (ts.nTempMapLock == 0)
        ts.DeleteTemps();
}

// One object holds at most one window. The map entry is made before m_hWnd is set, so a failed
// call leaves the object as it was.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == NULL || m_hWnd != NULL)
        return FALSE;
    if (!PermanentWindows().Add(hWndNew, this))
        return FALSE;
    m_hWnd = hWndNew;
    // This thread's temporary wrapper for the window is deleted, so a pointer that FromHandle
    // returned for it earlier is invalid from here on.
    if (CWnd* pTemp = GetThreadState().tempWnd.Take(hWndNew))
        DestroyTemp(pTemp);
    return TRUE;
}

// Ends only the link between object and window. The window lives on and keeps its procedure. Use
// UnsubclassWindow to give a subclassed control its old procedure back.
HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd != NULL)
        PermanentWindows().Remove(hWnd, this);
    m_hWnd = NULL;
    return hWnd;
}

// Attach must come before the procedure is swapped: AfxWndProc looks the object up in the map, and
// without an entry the control's messages would go to the system default instead of its own
// procedure.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC oldWndProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    if (oldWndProc != AfxWndProc)
        m_pfnSuper = oldWndProc;
    return TRUE;
}

// FALSE means either that the parent has no control with this ID or that attaching failed, for
// example because the object already has a window.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND hWndControl = ::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nID));
    return hWndControl != NULL && SubclassWindow(hWndControl);
}

// The old procedure goes back while m_hWnd is still set, since Detach clears it.
HWND CWnd::UnsubclassWindow()
{
    if (m_pfnSuper != NULL)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = NULL;
    return Detach();
}

// ---------------------------------------------------------------------------------------------
// CWnd: creation and destruction

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Gives a default class when the caller names none. Overrides can change cs or return FALSE,
    // in which case CreateEx makes no window.
    if (cs.lpszClass == NULL) {
        vyx_mfc_detail::EnsureLayerClasses();
        cs.lpszClass = _afxWnd;
    }
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    // The arguments are gathered in a structure so that PreCreateWindow can change them. From
    // there on only cs counts, not the arguments.
    CREATESTRUCTW cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // If the window was attached and then failed in WM_CREATE, its WM_NCDESTROY has already called
    // PostNcDestroy, so it is called here only when the hook never ran. Either way, an object that
    // deletes itself in PostNcDestroy is gone once this returns FALSE.
    if (!AfxUnhookWindowCreate())
        PostNcDestroy();  // never attached: let the object clean up
    return hWnd != NULL;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // WS_CHILD is always added, and for a child window the system takes the menu parameter as the
    // control ID, which is why nID is cast to a menu handle.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == NULL)
        return FALSE;
    // The handle and the ownership test are kept in locals because the object may delete itself
    // during the call below. Afterwards its address is only compared with the map, and members are
    // touched only if the map still holds it.
    HWND hWndOrig = m_hWnd;
    const bool bPermanent = PermanentWindows().Lookup(hWndOrig) == this;
    BOOL bResult = ::DestroyWindow(hWndOrig);
    // Note: 'this' may be gone now (PostNcDestroy). A window that was attached without our
    // window procedure never saw WM_NCDESTROY: detach it here.
    if (bPermanent && PermanentWindows().Lookup(hWndOrig) == this)
        Detach();
    return bResult;
}

// Turns a client rectangle into a window rectangle in place. Type 0 leaves out the sunken client
// edge, and the FALSE below means that no menu bar height is added.
void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT nAdjustType)
{
    DWORD dwExStyle = GetExStyle();
    if (nAdjustType == 0)
        dwExStyle &= ~WS_EX_CLIENTEDGE;
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, dwExStyle);
}

// Bits are removed before others are added, so a bit in both masks ends up set: style 5, remove 1,
// add 2 gives 6. FALSE means only that nothing changed. Pass SWP_FRAMECHANGED in nFlags if the
// border must be worked out again.
BOOL PASCAL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE));
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, GWL_STYLE, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0)
        ::SetWindowPos(hWnd, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL PASCAL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_EXSTYLE));
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, GWL_EXSTYLE, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0)
        ::SetWindowPos(hWnd, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// CWnd: message processing

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
    ON_WM_CTLCOLOR()
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
    ON_WM_COMPAREITEM()
    ON_WM_DELETEITEM()
    ON_WM_VKEYTOITEM()
    ON_WM_CHARTOITEM()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_PARENTNOTIFY()
END_MESSAGE_MAP()

LRESULT CWnd::Default()
{
    // Uses the message as it arrived, so changes a handler makes to its own arguments have no
    // effect here. It makes sense only while this window is handling that message.
    const MSG& msg = GetThreadState().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::DefWindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window passes on to the procedure it had before. CallWindowProcW is needed
    // because the stored value may be a special handle instead of a real function address.
    if (m_pfnSuper != NULL)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, nMsg, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, nMsg, wParam, lParam);
}

// Message maps come first, and what they do not handle goes to the earlier procedure or the system
// default. DefWindowProc is called through the object, so a derived class can change that part
// alone.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// Splits messages into three routes: commands to OnCommand, notifications to OnNotify, and the
// rest straight to the message maps. FALSE means not handled, and pResult is then left alone.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
    } else if (message == WM_NOTIFY) {
        NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        if (pNMHDR == NULL || pNMHDR->hwndFrom == NULL || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
    } else {
        UINT nLookup = message;
        // The seven colour messages share one map entry. The handler still gets the original
        // number in call.message, so it can tell an edit control from a list box.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
            nLookup = WM_CTLCOLOR;
        const AFX_MSGMAP_ENTRY* lpEntry = NULL;
        for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL && lpEntry == NULL;
             pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : NULL) {
            if (message >= 0xC000 && message <= 0xFFFF)
                lpEntry = FindMessageEntry(pMap->lpEntries, message, 0, 0);
            if (lpEntry == NULL || lpEntry->pnRegMsg == NULL)
                lpEntry = FindMessageEntry(pMap->lpEntries, nLookup, 0, 0);
        }
        if (lpEntry == NULL)
            return FALSE;
        // The handler leaves its result in call.lResult. Its return value is ignored here, unlike
        // in CCmdTarget::OnCmdMsg, so a found entry always counts as handled.
        AFX_MSGCALL call = {message, wParam, lParam, 0, 0, NULL, 0};
        lpEntry->pfn(this, call);
        lResult = call.lResult;
    }
    if (pResult != NULL)
        *pResult = lResult;
    return TRUE;
}

// Sorts commands by origin: no window handle in lParam means a menu or an accelerator. For a click
// on button 1001, wParam is 0x3E9, so nID is 1001 and nCode is 0 (BN_CLICKED). The control is
// asked first, then this window's own maps.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl == NULL) {
        // Menu or accelerator: a command whose update handler disabled it is not carried out.
        if (nID == 0)
            return FALSE;
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, NULL);
        if (!state.m_bEnabled)
            return TRUE;
        // An accelerator arrives with 1 in the high word and a menu with 0. Both become CN_COMMAND
        // so that one map entry serves both.
        nCode = CN_COMMAND;
    } else {
        if (GetThreadState().hLockoutNotifyWindow == m_hWnd)
            return TRUE;  // UpdateData is moving data: ignore what the controls report
        if (ReflectLastMsg(hWndCtrl))
            return TRUE;  // the control took it
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, NULL, NULL);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    // The ID is read from the control itself, not from wParam.
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));
    int nCode = static_cast<int>(pNMHDR->code);
    if (GetThreadState().hLockoutNotifyWindow == m_hWnd)
        return TRUE;
    if (ReflectLastMsg(hWndCtrl, pResult))
        return TRUE;
    // The handler writes its answer through notify.pResult, while its return value tells whether
    // the notification was handled.
    AFX_NOTIFY notify = {pResult, pNMHDR};
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(nCode, WM_NOTIFY)), &notify, NULL);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Offers a child the message its parent got. Adding WM_REFLECT_BASE keeps a reflected message
// apart from the same message sent to the child itself, such as its own WM_HSCROLL. The calls name
// their class, so overrides of OnWndMsg and OnCmdMsg in a derived control are not run for
// reflected messages.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        // The control handles its own code, so ID 0 is used, and map entries for reflected
        // commands must accept ID 0.
        if (CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND)), NULL, NULL)) {
            if (pResult != NULL)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        NMHDR* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        int nCode = static_cast<int>(pNMHDR->code);
        LRESULT lDummy = 0;
        // Gives the handler a place to write its result even if the caller wants none.
        AFX_NOTIFY notify = {pResult ? pResult : &lDummy, pNMHDR};
        return CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(nCode, WM_REFLECT_BASE + WM_NOTIFY)), &notify, NULL);
    }
    default:
        // The reflected handler gets one structure instead of two handles. The type is counted
        // from the message box message, so WM_CTLCOLOREDIT gives 1, which is CTLCOLOR_EDIT.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            AFX_CTLCOLOR ctl;
            ctl.hDC = reinterpret_cast<HDC>(wParam);
            ctl.hWnd = m_hWnd;
            ctl.nCtlType = message - WM_CTLCOLORMSGBOX;
            LRESULT lResult = 0;
            BOOL bResult = CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&ctl), &lResult);
            if (reinterpret_cast<HBRUSH>(lResult) == NULL)
                bResult = FALSE;  // a NULL brush leaves it to the parent
            if (bResult && pResult != NULL)
                *pResult = lResult;
            return bResult;
        }
        return FALSE;
    }
}

// Only a child with a permanent object can take a message back. For other controls the parent goes
// on as usual.
BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult)
{
    CWnd* pWnd = FromHandlePermanent(hWndChild);
    if (pWnd == NULL)
        return FALSE;
    return pWnd->SendChildNotifyLastMsg(pResult);
}

// Sends on the thread's current message, so it must be called while the parent is still handling
// it.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult)
{
    const MSG& msg = GetThreadState().lastSentMsg;
    return OnChildNotify(msg.message, msg.wParam, msg.lParam, pResult);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// Offers a queued message to the target window and then to each parent, up to and including
// hWndStop. TRUE means a window used the message up. Windows without a permanent object are passed
// over, but the climb goes on through them.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd != NULL; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd != NULL && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    SendMessageToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

void PASCAL CWnd::SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    for (HWND hWndChild = ::GetTopWindow(hWnd); hWndChild != NULL; hWndChild = ::GetWindow(hWndChild, GW_HWNDNEXT)) {
        // With bOnlyPerm the object is called directly, past any procedure other code has put on
        // top of AfxWndProc. Children without an object get nothing, but their own children are
        // still visited when bDeep is set.
        if (bOnlyPerm) {
            CWnd* pWnd = FromHandlePermanent(hWndChild);
            if (pWnd != NULL)
                CallWndProc(pWnd, pWnd->m_hWnd, message, wParam, lParam);
        } else
            ::SendMessageW(hWndChild, message, wParam, lParam);
        if (bDeep && ::GetTopWindow(hWndChild) != NULL)
            SendMessageToDescendants(hWndChild, message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

// ---------------------------------------------------------------------------------------------
// CWnd: default message handlers

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers ignore their arguments and let Default pass on the recorded message. An override
// that calls its base version therefore continues with the original message and gets its result
// converted to the handler's type.
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnCancelMode() { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnEnterIdle(UINT, CWnd*) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSettingChange(UINT, LPCTSTR) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) { Default(); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }

void CWnd::OnNcDestroy()
{
    // The main window's end ends its thread's message loop.
    if (CWinThread* pThread = AfxGetThread()) {
        if (pThread->m_pMainWnd == this) {
            AfxPostQuitMessage(0);
            pThread->m_pMainWnd = NULL;
        }
        if (pThread->m_pActiveWnd == this)
            pThread->m_pActiveWnd = NULL;
    }
    // The default handling needs m_hWnd and m_pfnSuper, so it must run before both are cleared
    // below.
    Default();
    HWND hWnd = m_hWnd;
    WNDPROC pfnCurrent = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    WNDPROC pfnSuper = m_pfnSuper;
    // Once detached, the map no longer holds this object, and CallWndProc therefore does not
    // repeat the cleanup after the handler returns.
    Detach();
    if (pfnCurrent == AfxWndProc && pfnSuper != NULL)
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnSuper));
    m_pfnSuper = NULL;
    // Must stay the last statement, since an override may delete this object.
    PostNcDestroy();
}

void CWnd::OnParentNotify(UINT message, LPARAM lParam)
{
    // The low word holds the event. Only for these two is lParam the child's handle. For a mouse
    // click it holds coordinates, so it must not be used as a window.
    if ((LOWORD(message) == WM_CREATE || LOWORD(message) == WM_DESTROY) && ReflectLastMsg(reinterpret_cast<HWND>(lParam)))
        return;
    Default();
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT)
{
    // The control may choose its own brush. If it returns NULL, ReflectChildNotify reports it as
    // not handled and the default brush is used.
    LRESULT lResult = 0;
    if (pWnd != NULL && ReflectLastMsg(pWnd->m_hWnd, &lResult))
        return reinterpret_cast<HBRUSH>(lResult);
    return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    // For a menu, hwndItem holds the menu handle, not a window, so the menu map is searched. Menus
    // without a permanent object get the default.
    if (lpDrawItemStruct->CtlType == ODT_MENU) {
        if (CMenu* pMenu = PermanentMenus().Lookup(reinterpret_cast<HMENU>(lpDrawItemStruct->hwndItem))) {
            pMenu->DrawItem(lpDrawItemStruct);
            return;
        }
    } else if (ReflectLastMsg(lpDrawItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    // This structure carries no window handle, so the child is found by its ID.
    if (lpMeasureItemStruct->CtlType != ODT_MENU) {
        HWND hWndChild = ::GetDlgItem(m_hWnd, static_cast<int>(lpMeasureItemStruct->CtlID));
        if (hWndChild != NULL && ReflectLastMsg(hWndChild))
            return;
    }
    Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct)
{
    // The control's result is the sort order of the two items, so it must be returned and not just
    // marked as handled.
    LRESULT lResult = 0;
    if (ReflectLastMsg(lpCompareItemStruct->hwndItem, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct)
{
    if (ReflectLastMsg(lpDeleteItemStruct->hwndItem))
        return;
    Default();
}

int CWnd::OnVKeyToItem(UINT, CListBox* pListBox, UINT)
{
    // The list box's own answer tells the system what to do with the key, so it is passed back
    // unchanged. OnCharToItem works in the same way.
    LRESULT lResult = 0;
    if (pListBox != NULL && ReflectLastMsg(pListBox->m_hWnd, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

int CWnd::OnCharToItem(UINT, CListBox* pListBox, UINT)
{
    LRESULT lResult = 0;
    if (pListBox != NULL && ReflectLastMsg(pListBox->m_hWnd, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    // pScrollBar is NULL when the window's own scroll bar sent the message, and then there is no
    // control to reflect to.
    if (pScrollBar != NULL && ReflectLastMsg(pScrollBar->m_hWnd))
        return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar)
{
    if (pScrollBar != NULL && ReflectLastMsg(pScrollBar->m_hWnd))
        return;
    Default();
}
