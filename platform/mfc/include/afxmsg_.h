/*
 * Builds each class's message map as a static table inside GetThisMessageMap: BEGIN_MESSAGE_MAP
 * opens the function and the array, the ON_ macros add entries, and END_MESSAGE_MAP closes both,
 * so they work only in that order. An entry holds a message, a notification code, a first and last
 * id, an optional pointer to a registered message number, and a thunk. The thunks are captureless
 * lambdas that get everything through pTarget_ and call_, and they name the class through the
 * ThisClass alias set up by the opening macro. Answers travel back by two roads: the thunk's BOOL
 * says whether the message was handled, while the message result goes into call_.lResult or, for
 * WM_NOTIFY, through pResult.
 */
#pragma once
// Message-map macros. Each entry carries a small thunk that unpacks the message into the
// handler's parameters (the conversions MFC's handler signatures define) and calls the handler
// on the object; handlers may be protected members of the class whose map lists them.
// Included by afxwin.h; do not include it alone.

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }              \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap()                                         \
    {                                                                                              \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Both functions become member templates, so each instantiation gets its own static table and its
// own ThisClass. baseClass is pasted as written and may depend on type_name. A base with a comma
// in its template arguments needs an alias first, because the preprocessor would split it into two
// macro arguments.
#define BEGIN_TEMPLATE_MESSAGE_MAP(theClass, type_name, baseClass)                                 \
    template <typename type_name>                                                                  \
    const AFX_MSGMAP* theClass<type_name>::GetMessageMap() const { return GetThisMessageMap(); }   \
    template <typename type_name>                                                                  \
    const AFX_MSGMAP* PASCAL theClass<type_name>::GetThisMessageMap()                              \
    {                                                                                              \
        using ThisClass [[maybe_unused]] = theClass<type_name>;                                    \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The all-zero entry with a NULL thunk marks the end of the table, since no length is stored
// anywhere. The map keeps the address of the base's GetThisMessageMap rather than its result, so a
// base map is fetched only when someone follows the chain, and no order of static initialization
// matters between classes. The base must therefore have an accessible function of that name.
#define END_MESSAGE_MAP()                                                                          \
        {0, 0, 0, 0, NULL, NULL}};                                                                 \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap;                                                                        \
    }

// The thunk body: pThis_ is the object, call_ the message; the handler's answer goes to
// call_.lResult. VYX_THUNK_RET answers whether the message counts as handled.
#define VYX_THUNK(...)                                                                             \
    [](CCmdTarget* pTarget_, AFX_MSGCALL& call_) -> BOOL {                                         \
        ThisClass* pThis_ = static_cast<ThisClass*>(pTarget_);                                     \
        (void)pThis_;                                                                              \
        (void)call_;                                                                               \
        __VA_ARGS__                                                                                \
        return TRUE;                                                                               \
    }
// Unlike VYX_THUNK, nothing is returned after the body, so the body must return on every path.
// Both forms are variadic because commas in a handler's argument list would otherwise split the
// body into several macro arguments.
#define VYX_THUNK_RET(...)                                                                         \
    [](CCmdTarget* pTarget_, AFX_MSGCALL& call_) -> BOOL {                                         \
        ThisClass* pThis_ = static_cast<ThisClass*>(pTarget_);                                     \
        (void)pThis_;                                                                              \
        (void)call_;                                                                               \
        __VA_ARGS__                                                                                \
    }

// Entry for a plain window message: code and ids are 0 because the message number alone selects
// it. The trailing comma is part of the macro, so map lines are written one after another without
// separators.
#define VYX_WM(msg, ...) {msg, 0, 0, 0, NULL, VYX_THUNK(__VA_ARGS__)},
// Like VYX_L and VYX_RESULT, this refers to the thunk's call_ parameter and compiles only inside a
// thunk body.
#define VYX_W (call_.wParam)
#define VYX_L (call_.lParam)
// Carries its own semicolon, so uses below add none. The static_cast takes integers and BOOLs; a
// handler that returns a handle or pointer needs a reinterpret_cast to LRESULT first. A thunk that
// skips this macro leaves call_.lResult as it found it.
#define VYX_RESULT(expr) call_.lResult = static_cast<LRESULT>(expr);
// LOWORD and HIWORD give unsigned values, so the casts to short restore the sign. With a 32-bit
// value of 0x0010FFFB the point is (-5, 16); without the cast x would be 65531. Negative
// coordinates are normal on a monitor left of or above the primary one, and during mouse capture.
#define VYX_PT CPoint(static_cast<short>(LOWORD(VYX_L)), static_cast<short>(HIWORD(VYX_L)))
#define VYX_WND(h) CWnd::FromHandle(reinterpret_cast<HWND>(h))

// ---------------------------------------------------------------------------------------------
// Commands and control notifications

#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND, CN_COMMAND, static_cast<WORD>(id), static_cast<WORD>(id), NULL,                   \
     VYX_THUNK((pThis_->*(memberFxn))();)},
// The handler's own answer becomes the thunk's: FALSE reports the command as not handled, where
// ON_COMMAND reports it handled whatever the handler did. The id is passed so that one handler can
// serve several entries.
#define ON_COMMAND_EX(id, memberFxn)                                                               \
    {WM_COMMAND, CN_COMMAND, static_cast<WORD>(id), static_cast<WORD>(id), NULL,                   \
     VYX_THUNK_RET(return (pThis_->*(memberFxn))(call_.nID) ? TRUE : FALSE;)},
// id and idLast fill the two id fields of one entry, and the handler learns which command came
// from its argument: for a range of 100 to 103, command 102 calls the handler with 102. Ids are
// cut to 16 bits by the WORD casts.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND, CN_COMMAND, static_cast<WORD>(id), static_cast<WORD>(idLast), NULL,               \
     VYX_THUNK((pThis_->*(memberFxn))(call_.nID);)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                 \
    {WM_COMMAND, CN_COMMAND, static_cast<WORD>(id), static_cast<WORD>(idLast), NULL,               \
     VYX_THUNK_RET(return (pThis_->*(memberFxn))(call_.nID) ? TRUE : FALSE;)},
// Shares WM_COMMAND with ON_COMMAND and is told apart by the code CN_UPDATE_COMMAND_UI, so one id
// can have both entries. m_bContinueRouting is cleared before the call so that a TRUE left by an
// earlier handler does not count. If this handler sets it, the thunk answers FALSE and the update
// is not taken as handled here. call_.pExtra must point to a CCmdUI.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<WORD>(id), static_cast<WORD>(id), NULL,         \
     VYX_THUNK_RET(CCmdUI* pUI_ = static_cast<CCmdUI*>(call_.pExtra); pUI_->m_bContinueRouting = FALSE; \
                   (pThis_->*(memberFxn))(pUI_); return pUI_->m_bContinueRouting ? FALSE : TRUE;)},
// No separate id is passed, unlike ON_COMMAND_RANGE; the handler has to tell the items of the
// range apart through the CCmdUI.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<WORD>(id), static_cast<WORD>(idLast), NULL,     \
     VYX_THUNK_RET(CCmdUI* pUI_ = static_cast<CCmdUI*>(call_.pExtra); pUI_->m_bContinueRouting = FALSE; \
                   (pThis_->*(memberFxn))(pUI_); return pUI_->m_bContinueRouting ? FALSE : TRUE;)},

// The notification code takes the place CN_COMMAND has in a command entry. The handler gets no
// arguments and cannot decline, since the thunk returns TRUE.
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                                     \
    {WM_COMMAND, static_cast<WORD>(wNotifyCode), static_cast<WORD>(id), static_cast<WORD>(id), NULL, \
     VYX_THUNK((pThis_->*(memberFxn))();)},
// One handler for the same notification from several controls; the id argument is what tells it
// which control sent it.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                       \
    {WM_COMMAND, static_cast<WORD>(wNotifyCode), static_cast<WORD>(id), static_cast<WORD>(idLast), NULL, \
     VYX_THUNK((pThis_->*(memberFxn))(call_.nID);)},

// BN_CLICKED is 0, the same value as MFC's CN_COMMAND, so a button click can also be caught with
// ON_COMMAND on the same id. If a map lists both for one id, the entries look alike to a lookup by
// code and id.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
// The prefix in these names does not check the kind of control; the entry stores just the code and
// the id.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_EN_ERRSPACE(id, memberFxn) ON_CONTROL(EN_ERRSPACE, id, memberFxn)
#define ON_EN_HSCROLL(id, memberFxn) ON_CONTROL(EN_HSCROLL, id, memberFxn)
#define ON_EN_VSCROLL(id, memberFxn) ON_CONTROL(EN_VSCROLL, id, memberFxn)
// Codes overlap between control types: CBN_SELCHANGE and LBN_SELCHANGE are both 1. Picking the
// wrong family can therefore compile and even seem to work, and the id is what keeps the entries
// apart.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
// CBN_ERRSPACE is -1, which the WORD cast in ON_CONTROL turns into 0xFFFF, the form it has in the
// high word of wParam.
#define ON_CBN_ERRSPACE(id, memberFxn) ON_CONTROL(CBN_ERRSPACE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
// LBN_ERRSPACE is -2 and is stored as 0xFFFE.
#define ON_LBN_ERRSPACE(id, memberFxn) ON_CONTROL(LBN_ERRSPACE, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
#define ON_STN_ENABLE(id, memberFxn) ON_CONTROL(STN_ENABLE, id, memberFxn)
#define ON_STN_DISABLE(id, memberFxn) ON_CONTROL(STN_DISABLE, id, memberFxn)

// WM_NOTIFY: handler (NMHDR*, LRESULT*); the _RANGE and _EX forms get the id first, _EX answers
// whether it handled the notification.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                                      \
    {WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), static_cast<WORD>(id), static_cast<WORD>(id), NULL, \
     VYX_THUNK(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); (pThis_->*(memberFxn))(pN_->pNMHDR, pN_->pResult);)},
// Common control codes are unsigned values that wrap below zero. NM_CLICK is 0xFFFFFFFE and the
// casts leave 0xFFFE in the entry, so two codes that differ only in their upper 16 bits could not
// be told apart. The handler writes its result through pResult; the thunk does not touch
// call_.lResult. call_.pExtra must point to an AFX_NOTIFY.
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                        \
    {WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), static_cast<WORD>(id), static_cast<WORD>(idLast), NULL, \
     VYX_THUNK(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); (pThis_->*(memberFxn))(call_.nID, pN_->pNMHDR, pN_->pResult);)},
// The return value and *pResult are separate answers: the first says whether the notification was
// handled, the second is what the sending control gets to see. Returning FALSE reports it as not
// handled even if *pResult was set.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                                   \
    {WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), static_cast<WORD>(id), static_cast<WORD>(id), NULL, \
     VYX_THUNK_RET(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); return (pThis_->*(memberFxn))(call_.nID, pN_->pNMHDR, pN_->pResult) ? TRUE : FALSE;)},
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                                     \
    {WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), static_cast<WORD>(id), static_cast<WORD>(idLast), NULL, \
     VYX_THUNK_RET(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); return (pThis_->*(memberFxn))(call_.nID, pN_->pNMHDR, pN_->pResult) ? TRUE : FALSE;)},

// Reflection: the control's own handlers for notifications sent to its parent.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                                 \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, NULL,                     \
     VYX_THUNK((pThis_->*(memberFxn))();)},
// The handler answers FALSE to let the parent have the notification as well.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                              \
    {WM_REFLECT_BASE + WM_COMMAND, static_cast<WORD>(wNotifyCode), 0, 0, NULL,                     \
     VYX_THUNK_RET(return (pThis_->*(memberFxn))() ? TRUE : FALSE;)},
// Adding WM_REFLECT_BASE keeps a reflected notification apart from a WM_NOTIFY the control
// receives from its own children. The ids are 0 because the control is handling its own
// notification. This form answers TRUE each time, so it cannot pass the notification on to the
// parent.
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                                  \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), 0, 0, NULL,    \
     VYX_THUNK(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); (pThis_->*(memberFxn))(pN_->pNMHDR, pN_->pResult);)},
// FALSE leaves the notification open for the parent, as with ON_CONTROL_REFLECT_EX; the result
// still goes through pResult.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                               \
    {WM_REFLECT_BASE + WM_NOTIFY, static_cast<WORD>(static_cast<int>(wNotifyCode)), 0, 0, NULL,    \
     VYX_THUNK_RET(AFX_NOTIFY* pN_ = static_cast<AFX_NOTIFY*>(call_.pExtra); return (pThis_->*(memberFxn))(pN_->pNMHDR, pN_->pResult) ? TRUE : FALSE;)},
// HBRUSH CtlColor(CDC*, UINT nCtlColor); a NULL brush leaves the request to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
    VYX_WM(WM_REFLECT_BASE + WM_CTLCOLOR, AFX_CTLCOLOR* pC_ = reinterpret_cast<AFX_CTLCOLOR*>(VYX_L); \
           VYX_RESULT(reinterpret_cast<LRESULT>(pThis_->CtlColor(CDC::FromHandle(pC_->hDC), pC_->nCtlType))))
// The control id in wParam is dropped, since the control draws itself. DrawItem returns nothing,
// so the thunk supplies the TRUE that tells Windows the message was processed.
#define ON_WM_DRAWITEM_REFLECT()                                                                   \
    VYX_WM(WM_REFLECT_BASE + WM_DRAWITEM, pThis_->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
#define ON_WM_MEASUREITEM_REFLECT()                                                                \
    VYX_WM(WM_REFLECT_BASE + WM_MEASUREITEM, pThis_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
#define ON_WM_DELETEITEM_REFLECT()                                                                 \
    VYX_WM(WM_REFLECT_BASE + WM_DELETEITEM, pThis_->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
// Here the result is the handler's, because Windows sorts by it: negative, zero or positive.
// Widening to LRESULT keeps the sign, so -1 stays -1.
#define ON_WM_COMPAREITEM_REFLECT()                                                                \
    VYX_WM(WM_REFLECT_BASE + WM_COMPAREITEM, VYX_RESULT(pThis_->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(VYX_L))))
// The low word is the scroll code and the high word the position: a wParam of 0x00640005 calls
// HScroll(5, 100). The position has just 16 bits, so a control with a larger range must ask for
// the full value itself. The scroll bar handle in lParam is left out because it is this control.
#define ON_WM_HSCROLL_REFLECT()                                                                    \
    VYX_WM(WM_REFLECT_BASE + WM_HSCROLL, pThis_->HScroll(LOWORD(VYX_W), HIWORD(VYX_W));)
#define ON_WM_VSCROLL_REFLECT()                                                                    \
    VYX_WM(WM_REFLECT_BASE + WM_VSCROLL, pThis_->VScroll(LOWORD(VYX_W), HIWORD(VYX_W));)
// Passes the event code from the low word and lParam whole; the high word of wParam is dropped.
#define ON_WM_PARENTNOTIFY_REFLECT()                                                               \
    VYX_WM(WM_REFLECT_BASE + WM_PARENTNOTIFY, pThis_->ParentNotify(LOWORD(VYX_W), VYX_L);)

// User and registered messages: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                             \
    VYX_WM(message, VYX_RESULT((pThis_->*(memberFxn))(VYX_W, VYX_L)))
// A registered message gets its number at run time, so the entry stores the variable's address and
// the number can be read at lookup. The macro argument must therefore be a variable, not a
// constant or an expression, and must live as long as the static map. 0xC000, the start of the
// registered range, only marks this kind of entry.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                         \
    {0xC000, 0, 0, 0, &nMessageVariable, VYX_THUNK(VYX_RESULT((pThis_->*(memberFxn))(VYX_W, VYX_L)))},
// Thread messages of a CWinThread: void handler(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn)                                                      \
    VYX_WM(message, (pThis_->*(memberFxn))(VYX_W, VYX_L);)
// Differs from ON_REGISTERED_MESSAGE in that the handler returns nothing and call_.lResult is left
// alone: posted thread messages have no sender waiting for a result.
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn)                                  \
    {0xC000, 0, 0, 0, &nMessageVariable, VYX_THUNK((pThis_->*(memberFxn))(VYX_W, VYX_L);)},

// ---------------------------------------------------------------------------------------------
// Window messages with MFC's handler signatures

#define ON_WM_CREATE() VYX_WM(WM_CREATE, VYX_RESULT(pThis_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(VYX_L))))
// The two creation handlers signal failure differently: OnNcCreate returns FALSE to stop the
// creation, while OnCreate returns -1 and 0 means success.
#define ON_WM_NCCREATE() VYX_WM(WM_NCCREATE, VYX_RESULT(pThis_->OnNcCreate(reinterpret_cast<LPCREATESTRUCT>(VYX_L))))
#define ON_WM_DESTROY() VYX_WM(WM_DESTROY, pThis_->OnDestroy();)
#define ON_WM_NCDESTROY() VYX_WM(WM_NCDESTROY, pThis_->OnNcDestroy();)
// The message counts as handled whatever OnClose does, so the window goes away only if the handler
// destroys it or calls the base class. The same holds for the other void handlers here: default
// processing is theirs to ask for.
#define ON_WM_CLOSE() VYX_WM(WM_CLOSE, pThis_->OnClose();)
// Sizes are never negative, so the words stay unsigned, unlike the position in ON_WM_MOVE. An
// lParam of 0x012C0190 gives width 400 and height 300.
#define ON_WM_SIZE() VYX_WM(WM_SIZE, pThis_->OnSize(static_cast<UINT>(VYX_W), LOWORD(VYX_L), HIWORD(VYX_L));)
// The rectangle belongs to the sender and is changed in place; the TRUE result tells Windows that
// the message was processed.
#define ON_WM_SIZING() VYX_WM(WM_SIZING, pThis_->OnSizing(static_cast<UINT>(VYX_W), reinterpret_cast<LPRECT>(VYX_L)); VYX_RESULT(TRUE))
#define ON_WM_MOVE() VYX_WM(WM_MOVE, pThis_->OnMove(static_cast<short>(LOWORD(VYX_L)), static_cast<short>(HIWORD(VYX_L)));)
#define ON_WM_PAINT() VYX_WM(WM_PAINT, pThis_->OnPaint();)
#define ON_WM_NCPAINT() VYX_WM(WM_NCPAINT, pThis_->OnNcPaint();)
// wParam is the device context to erase in. The handler's nonzero answer tells Windows the
// background is done; zero leaves it marked for erasing at the next paint.
#define ON_WM_ERASEBKGND() VYX_WM(WM_ERASEBKGND, VYX_RESULT(pThis_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(VYX_W)))))
#define ON_WM_TIMER() VYX_WM(WM_TIMER, pThis_->OnTimer(static_cast<UINT_PTR>(VYX_W));)
#define ON_WM_SHOWWINDOW() VYX_WM(WM_SHOWWINDOW, pThis_->OnShowWindow(static_cast<BOOL>(VYX_W), static_cast<UINT>(VYX_L));)
// The handler changes the move or resize by editing the WINDOWPOS in place. ON_WM_GETMINMAXINFO
// works the same way, while in ON_WM_WINDOWPOSCHANGED the change has already happened.
#define ON_WM_WINDOWPOSCHANGING() VYX_WM(WM_WINDOWPOSCHANGING, pThis_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(VYX_L));)
#define ON_WM_WINDOWPOSCHANGED() VYX_WM(WM_WINDOWPOSCHANGED, pThis_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(VYX_L));)
#define ON_WM_GETMINMAXINFO() VYX_WM(WM_GETMINMAXINFO, pThis_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(VYX_L));)
// The parameters are not in message order: state from the low word of wParam, then the other
// window from lParam, then the minimized flag from the high word of wParam.
#define ON_WM_ACTIVATE() VYX_WM(WM_ACTIVATE, pThis_->OnActivate(LOWORD(VYX_W), VYX_WND(VYX_L), static_cast<BOOL>(HIWORD(VYX_W)));)
#define ON_WM_ACTIVATEAPP() VYX_WM(WM_ACTIVATEAPP, pThis_->OnActivateApp(static_cast<BOOL>(VYX_W), static_cast<DWORD>(VYX_L));)
#define ON_WM_NCACTIVATE() VYX_WM(WM_NCACTIVATE, VYX_RESULT(pThis_->OnNcActivate(static_cast<BOOL>(VYX_W))))
#define ON_WM_MOUSEACTIVATE() VYX_WM(WM_MOUSEACTIVATE, VYX_RESULT(pThis_->OnMouseActivate(VYX_WND(VYX_W), LOWORD(VYX_L), HIWORD(VYX_L))))
#define ON_WM_ENABLE() VYX_WM(WM_ENABLE, pThis_->OnEnable(static_cast<BOOL>(VYX_W));)
#define ON_WM_SETFOCUS() VYX_WM(WM_SETFOCUS, pThis_->OnSetFocus(VYX_WND(VYX_W));)
#define ON_WM_KILLFOCUS() VYX_WM(WM_KILLFOCUS, pThis_->OnKillFocus(VYX_WND(VYX_W));)
// The window gaining the capture comes in lParam, whereas the focus messages above carry the other
// window in wParam.
#define ON_WM_CAPTURECHANGED() VYX_WM(WM_CAPTURECHANGED, pThis_->OnCaptureChanged(VYX_WND(VYX_L));)
// The handler returns a handle, so it is reinterpreted as LRESULT before VYX_RESULT, whose
// static_cast would reject it.
#define ON_WM_QUERYDRAGICON() VYX_WM(WM_QUERYDRAGICON, VYX_RESULT(reinterpret_cast<LRESULT>(pThis_->OnQueryDragIcon())))
#define ON_WM_CANCELMODE() VYX_WM(WM_CANCELMODE, pThis_->OnCancelMode();)
#define ON_WM_SETCURSOR() VYX_WM(WM_SETCURSOR, VYX_RESULT(pThis_->OnSetCursor(VYX_WND(VYX_W), LOWORD(VYX_L), HIWORD(VYX_L))))
// The point is in screen coordinates here, while the client-area mouse messages below use client
// coordinates.
#define ON_WM_NCHITTEST() VYX_WM(WM_NCHITTEST, VYX_RESULT(pThis_->OnNcHitTest(VYX_PT)))
#define ON_WM_GETDLGCODE() VYX_WM(WM_GETDLGCODE, VYX_RESULT(pThis_->OnGetDlgCode()))
// Shared form for handlers of the shape fn(UINT, CPoint). fn is pasted after pThis_->, so the
// class must have a member with exactly that name.
#define VYX_MOUSE(msg, fn) VYX_WM(msg, pThis_->fn(static_cast<UINT>(VYX_W), VYX_PT);)
#define ON_WM_LBUTTONDOWN() VYX_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() VYX_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() VYX_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() VYX_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() VYX_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() VYX_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() VYX_MOUSE(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() VYX_MOUSE(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEMOVE() VYX_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_MOUSEHOVER() VYX_MOUSE(WM_MOUSEHOVER, OnMouseHover)
// Reuses VYX_MOUSE with other meanings: wParam is a hit-test code instead of key flags, and the
// point is in screen coordinates. The same goes for ON_WM_NCMOUSEMOVE.
#define ON_WM_NCLBUTTONDOWN() VYX_MOUSE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCMOUSEMOVE() VYX_MOUSE(WM_NCMOUSEMOVE, OnNcMouseMove)
// The high word is a signed distance, so it goes through short: a wParam of 0xFF880008 gives flags
// 8 (MK_CONTROL) and a delta of -120, one notch towards the user. Unlike the button messages, the
// point is in screen coordinates.
#define ON_WM_MOUSEWHEEL() VYX_WM(WM_MOUSEWHEEL, VYX_RESULT(pThis_->OnMouseWheel(LOWORD(VYX_W), static_cast<short>(HIWORD(VYX_W)), VYX_PT)))
#define ON_WM_MOUSELEAVE() VYX_WM(WM_MOUSELEAVE, pThis_->OnMouseLeave();)
// Splits lParam into repeat count and flags. An lParam of 0xC01E0001 gives a count of 1 and flags
// 0xC01E: scan code 0x1E in the low byte, and the two top bits set for a key that was down and is
// being released.
#define VYX_KEY(msg, fn) VYX_WM(msg, pThis_->fn(static_cast<UINT>(VYX_W), LOWORD(VYX_L), HIWORD(VYX_L));)
#define ON_WM_KEYDOWN() VYX_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() VYX_KEY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() VYX_KEY(WM_CHAR, OnChar)
#define ON_WM_SYSKEYDOWN() VYX_KEY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSCHAR() VYX_KEY(WM_SYSCHAR, OnSysChar)
// wParam is passed whole, including the low four bits that Windows uses internally, so a handler
// must mask it with 0xFFF0 before comparing it with an SC_ constant. lParam stays raw because it
// is not a mouse position for all commands.
#define ON_WM_SYSCOMMAND() VYX_WM(WM_SYSCOMMAND, pThis_->OnSysCommand(static_cast<UINT>(VYX_W), VYX_L);)
// When the menu is asked for from the keyboard, lParam is -1 and the signed casts in VYX_PT turn
// it into (-1, -1). Handlers must test for that point and choose a position themselves.
#define ON_WM_CONTEXTMENU() VYX_WM(WM_CONTEXTMENU, pThis_->OnContextMenu(VYX_WND(VYX_W), VYX_PT);)
#define ON_WM_INITMENU() VYX_WM(WM_INITMENU, pThis_->OnInitMenu(CMenu::FromHandle(reinterpret_cast<HMENU>(VYX_W)));)
// The low word is the position of the popup in its parent menu, and a nonzero high word means it
// is the window menu.
#define ON_WM_INITMENUPOPUP()                                                                      \
    VYX_WM(WM_INITMENUPOPUP, pThis_->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(VYX_W)), LOWORD(VYX_L), static_cast<BOOL>(HIWORD(VYX_L)));)
// The menu is handed over as a raw HMENU, not as a CMenu. When a menu closes, Windows sends flags
// of 0xFFFF and a null handle, so the handler must check before using it.
#define ON_WM_MENUSELECT() VYX_WM(WM_MENUSELECT, pThis_->OnMenuSelect(LOWORD(VYX_W), HIWORD(VYX_W), reinterpret_cast<HMENU>(VYX_L));)
#define ON_WM_ENTERIDLE() VYX_WM(WM_ENTERIDLE, pThis_->OnEnterIdle(static_cast<UINT>(VYX_W), VYX_WND(VYX_L));)
// The thunk does not release the HDROP; the handler has to end with DragFinish, directly or
// through the base class, or the memory leaks.
#define ON_WM_DROPFILES() VYX_WM(WM_DROPFILES, pThis_->OnDropFiles(reinterpret_cast<HDROP>(VYX_W));)
#define ON_WM_QUERYENDSESSION() VYX_WM(WM_QUERYENDSESSION, VYX_RESULT(pThis_->OnQueryEndSession()))
#define ON_WM_ENDSESSION() VYX_WM(WM_ENDSESSION, pThis_->OnEndSession(static_cast<BOOL>(VYX_W));)
// The structure and the data it points to are valid only while the message is being processed, so
// a handler that needs them later must copy them.
#define ON_WM_COPYDATA() VYX_WM(WM_COPYDATA, VYX_RESULT(pThis_->OnCopyData(VYX_WND(VYX_W), reinterpret_cast<COPYDATASTRUCT*>(VYX_L))))
// The macro is named after the handler, but the message is WM_HELP.
#define ON_WM_HELPINFO() VYX_WM(WM_HELP, VYX_RESULT(pThis_->OnHelpInfo(reinterpret_cast<HELPINFO*>(VYX_L))))
#define ON_WM_SETTINGCHANGE() VYX_WM(WM_SETTINGCHANGE, pThis_->OnSettingChange(static_cast<UINT>(VYX_W), reinterpret_cast<LPCTSTR>(VYX_L));)
#define ON_WM_SYSCOLORCHANGE() VYX_WM(WM_SYSCOLORCHANGE, pThis_->OnSysColorChange();)
#define ON_WM_STYLECHANGED() VYX_WM(WM_STYLECHANGED, pThis_->OnStyleChanged(static_cast<int>(VYX_W), reinterpret_cast<LPSTYLESTRUCT>(VYX_L));)
// The pointer is cast the same way whatever wParam says. When it is FALSE Windows supplies a
// single RECT, which lines up with rgrc[0], so the handler may then touch only that member. No
// result is set by the thunk.
#define ON_WM_NCCALCSIZE() VYX_WM(WM_NCCALCSIZE, pThis_->OnNcCalcSize(static_cast<BOOL>(VYX_W), reinterpret_cast<NCCALCSIZE_PARAMS*>(VYX_L));)
#define ON_WM_DEVICECHANGE() VYX_WM(WM_DEVICECHANGE, VYX_RESULT(pThis_->OnDeviceChange(static_cast<UINT>(VYX_W), static_cast<DWORD_PTR>(VYX_L))))
#define ON_WM_PARENTNOTIFY() VYX_WM(WM_PARENTNOTIFY, pThis_->OnParentNotify(LOWORD(VYX_W), VYX_L);)
// Win32 sends a separate message per control type, and the subtraction turns it into MFC's
// nCtlColor: WM_CTLCOLORSTATIC, 0x0138, minus WM_CTLCOLORMSGBOX, 0x0132, gives 6, CTLCOLOR_STATIC.
// The entry is listed under WM_CTLCOLOR, but call_.message must still hold the original number for
// this to work. Here wParam and lParam are the plain handles, not the AFX_CTLCOLOR used by the
// reflected form.
#define ON_WM_CTLCOLOR()                                                                           \
    VYX_WM(WM_CTLCOLOR, VYX_RESULT(reinterpret_cast<LRESULT>(pThis_->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(VYX_W)), \
           VYX_WND(VYX_L), call_.message - WM_CTLCOLORMSGBOX))))
// Unlike the reflected form, the parent gets the control id from wParam, to tell its owner-drawn
// children apart; for a menu item it is 0.
#define ON_WM_DRAWITEM() VYX_WM(WM_DRAWITEM, pThis_->OnDrawItem(static_cast<int>(VYX_W), reinterpret_cast<LPDRAWITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
#define ON_WM_MEASUREITEM() VYX_WM(WM_MEASUREITEM, pThis_->OnMeasureItem(static_cast<int>(VYX_W), reinterpret_cast<LPMEASUREITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
#define ON_WM_COMPAREITEM() VYX_WM(WM_COMPAREITEM, VYX_RESULT(pThis_->OnCompareItem(static_cast<int>(VYX_W), reinterpret_cast<LPCOMPAREITEMSTRUCT>(VYX_L))))
#define ON_WM_DELETEITEM() VYX_WM(WM_DELETEITEM, pThis_->OnDeleteItem(static_cast<int>(VYX_W), reinterpret_cast<LPDELETEITEMSTRUCT>(VYX_L)); VYX_RESULT(TRUE))
// The low word is the key, the high word the caret position, and lParam the list box. The
// static_cast makes no run-time check; it relies on this message coming from list boxes. The
// result steers the list box: an index to act on, -1 for its default action, or -2 for none.
#define ON_WM_VKEYTOITEM()                                                                         \
    VYX_WM(WM_VKEYTOITEM, VYX_RESULT(pThis_->OnVKeyToItem(LOWORD(VYX_W), static_cast<CListBox*>(VYX_WND(VYX_L)), HIWORD(VYX_W))))
#define ON_WM_CHARTOITEM()                                                                         \
    VYX_WM(WM_CHARTOITEM, VYX_RESULT(pThis_->OnCharToItem(LOWORD(VYX_W), static_cast<CListBox*>(VYX_WND(VYX_L)), HIWORD(VYX_W))))
// lParam is the handle of a scroll bar control, or 0 when the window's own scroll bar was used, so
// handlers must tell the two cases apart before using the third argument. The position is again
// limited to 16 bits.
#define ON_WM_HSCROLL()                                                                            \
    VYX_WM(WM_HSCROLL, pThis_->OnHScroll(LOWORD(VYX_W), HIWORD(VYX_W), static_cast<CScrollBar*>(VYX_WND(VYX_L)));)
#define ON_WM_VSCROLL()                                                                            \
    VYX_WM(WM_VSCROLL, pThis_->OnVScroll(LOWORD(VYX_W), HIWORD(VYX_W), static_cast<CScrollBar*>(VYX_WND(VYX_L)));)
