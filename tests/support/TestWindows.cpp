/*
 * Drives, watches and photographs windows for tests. Controls are worked in two ways: by messages
 * sent straight to them, or by real mouse and keyboard input, which first needs the window in
 * front and the target point uncovered, and then waits until the input was handled. Recorder,
 * answerer and driver objects install hooks for as long as they live; the hook procedures are
 * static and find their object through a pointer that names the current one of its kind. Pictures
 * come from the screen or from having the windows paint into memory, and end as pixels or as a PNG
 * file.
 */
#include "TestWindows.h"
#include "TestWait.h"
#include <commctrl.h>
#include <wincodec.h>
#include <algorithm>

namespace vyxtest {

namespace {

// lParam points at a pair of the wanted id and the window found. Returning FALSE ends the
// enumeration at the first match.
BOOL CALLBACK FindChildProc(HWND hWnd, LPARAM lParam)
{
    auto* p = reinterpret_cast<std::pair<int, HWND>*>(lParam);
    if (::GetDlgCtrlID(hWnd) == p->first) {
        p->second = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Setting a selection, a text or a check mark by message does not tell the parent as a user's
// action would, so the callers add the notification through this. WM_COMMAND carries the control
// id in the low word and the code in the high word.
void NotifyParent(HWND hWndCtrl, WORD code)
{
    ::SendMessageW(::GetParent(hWndCtrl), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(hWndCtrl), code), reinterpret_cast<LPARAM>(hWndCtrl));
}

} // namespace

std::wstring ClassName(HWND hWnd)
{
    WCHAR cls[64] = L"";
    ::GetClassNameW(hWnd, cls, _countof(cls));
    return cls;
}

HWND FindControl(HWND hWndParent, int nID)
{
    HWND hWnd = ::GetDlgItem(hWndParent, nID);
    if (hWnd != NULL)
        return hWnd;
    // GetDlgItem looks at direct children, while EnumChildWindows goes through all descendants, so
    // a control on a nested page is found too. When an id occurs at both levels, the direct child
    // wins.
    std::pair<int, HWND> search(nID, static_cast<HWND>(NULL));
    ::EnumChildWindows(hWndParent, FindChildProc, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// BM_CLICK makes the button notify its parent itself, and the call returns after the parent's
// handler did. A handler that opens a modal window therefore holds this call until that window
// closes, so a ModalDriver or an answerer has to be in place before.
bool Click(HWND hWndParent, int nID)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    ::SendMessageW(hWnd, BM_CLICK, 0, 0);
    return true;
}

bool TypeText(HWND hWndParent, int nID, const std::wstring& text)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    const std::wstring cls = ClassName(hWnd);
    // A combo box gets its text as a whole and the parent is told by hand. An edit control has its
    // whole content selected and replaced instead, and sends its change notification on its own.
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0 || _wcsicmp(cls.c_str(), WC_COMBOBOXEXW) == 0) {
        ::SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        NotifyParent(hWnd, CBN_EDITCHANGE);
        return true;
    }
    ::SendMessageW(hWnd, EM_SETSEL, 0, -1);
    ::SendMessageW(hWnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

bool SelectItem(HWND hWndParent, int nID, int nIndex)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    const std::wstring cls = ClassName(hWnd);
    if (_wcsicmp(cls.c_str(), L"ListBox") == 0) {
        // In a multiple-selection list LB_SETSEL adds the item to what is already selected. In a
        // single-selection list the index -1 clears the selection, and LB_SETCURSEL then answers
        // LB_ERR although it worked, hence the exception for -1.
        if (::GetWindowLongW(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            ::SendMessageW(hWnd, LB_SETSEL, TRUE, nIndex);
        } else if (::SendMessageW(hWnd, LB_SETCURSEL, static_cast<WPARAM>(nIndex), 0) == LB_ERR && nIndex != -1)
            return false;
        NotifyParent(hWnd, LBN_SELCHANGE);
        return true;
    }
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0 || _wcsicmp(cls.c_str(), WC_COMBOBOXEXW) == 0) {
        // CB_SETCURSEL also answers CB_ERR when -1 has cleared the selection, so an error counts
        // only for another index.
        if (::SendMessageW(hWnd, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0) == CB_ERR && nIndex != -1)
            return false;
        NotifyParent(hWnd, CBN_SELCHANGE);
        return true;
    }
    if (_wcsicmp(cls.c_str(), WC_LISTVIEWW) == 0) {
        // The list view sends its parent the item-changed notification itself, so none is added
        // here. The index goes in the message, not in the structure; -1 would address every item.
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        return ::SendMessageW(hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    // A tab control sends no TCN_SELCHANGE for this message and none is added, so a parent that
    // swaps its pages on that notification does not react.
    if (_wcsicmp(cls.c_str(), WC_TABCONTROLW) == 0)
        return ::SendMessageW(hWnd, TCM_SETCURSEL, static_cast<WPARAM>(nIndex), 0) != -1;
    return false;
}

bool SelectString(HWND hWndParent, int nID, const std::wstring& text)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    const std::wstring cls = ClassName(hWnd);
    // The search starts before the first entry (-1), so it covers the whole list. The entire text
    // must match, but upper and lower case are treated alike.
    LRESULT i;
    if (_wcsicmp(cls.c_str(), L"ListBox") == 0)
        i = ::SendMessageW(hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    else
        i = ::SendMessageW(hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    // Both error values are negative, so a text that is not in the list leaves the selection as it
    // was.
    return i >= 0 && SelectItem(hWndParent, nID, static_cast<int>(i));
}

bool SetCheck(HWND hWndParent, int nID, int nCheck)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    ::SendMessageW(hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    // The notification goes to the parent and not through the button, so an automatic check box
    // does not toggle a second time: the state stays the one set by nCheck.
    NotifyParent(hWnd, BN_CLICKED);
    return true;
}

std::wstring GetText(HWND hWnd)
{
    if (hWnd == NULL)
        return std::wstring();
    const int n = ::GetWindowTextLengthW(hWnd);
    // GetWindowTextW also writes a terminating null: a text of 5 characters is read into 6 and cut
    // back to 5.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::GetWindowTextW(hWnd, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::wstring GetText(HWND hWndParent, int nID)
{
    return GetText(FindControl(hWndParent, nID));
}

int GetCheck(HWND hWndParent, int nID)
{
    HWND hWnd = FindControl(hWndParent, nID);
    // -1 marks a missing control and stays apart from the real answers BST_UNCHECKED (0),
    // BST_CHECKED (1) and BST_INDETERMINATE (2).
    return hWnd ? static_cast<int>(::SendMessageW(hWnd, BM_GETCHECK, 0, 0)) : -1;
}

// ---------------------------------------------------------------------------------------------

namespace {
// A hook procedure gets no parameter of its own, so it finds its recorder here. The pointer is per
// thread because the hooks are set for one thread as well.
thread_local MessageRecorder* t_pRecorder = NULL;
}

MessageRecorder::MessageRecorder()
{
    // Set ahead of the hooks, which can be called as soon as they are installed.
    t_pRecorder = this;
    m_hGetMsg = ::SetWindowsHookExW(WH_GETMESSAGE, GetMsgHook, NULL, ::GetCurrentThreadId());
    m_hCallWnd = ::SetWindowsHookExW(WH_CALLWNDPROC, CallWndHook, NULL, ::GetCurrentThreadId());
}

MessageRecorder::~MessageRecorder()
{
    if (m_hGetMsg)
        ::UnhookWindowsHookEx(m_hGetMsg);
    if (m_hCallWnd)
        ::UnhookWindowsHookEx(m_hCallWnd);
    // If a later recorder on this thread has taken the pointer over, its entry is left alone.
    if (t_pRecorder == this)
        t_pRecorder = NULL;
}

LRESULT CALLBACK MessageRecorder::GetMsgHook(int code, WPARAM wParam, LPARAM lParam)
{
    // This hook also runs for a PeekMessage that leaves the message in the queue. Counting only
    // removals records each posted message once, when it is really taken.
    if (code == HC_ACTION && wParam == PM_REMOVE && t_pRecorder != NULL) {
        const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
        t_pRecorder->m_records.push_back(Record{pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam, true});
    }
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK MessageRecorder::CallWndHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Sent messages are seen here before the window procedure handles them. The false at the end
    // of the record tells them from the posted ones, which the other hook stores with true.
    if (code == HC_ACTION && t_pRecorder != NULL) {
        const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
        t_pRecorder->m_records.push_back(Record{p->hwnd, p->message, p->wParam, p->lParam, false});
    }
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

size_t MessageRecorder::Count(HWND hWnd, UINT message) const
{
    // A NULL window counts the message for every window of the thread.
    return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(), [&](const Record& r) {
        return r.message == message && (hWnd == NULL || r.hwnd == hWnd);
    }));
}

bool MessageRecorder::WaitFor(HWND hWnd, UINT message, DWORD budgetMs)
{
    // Messages recorded before the call count too, so this returns at once when the message has
    // already come.
    return PumpUntil([&] { return Count(hWnd, message) > 0; }, budgetMs);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Sends the button at the point of the control: the button-up posted first (see the header).
void SendButton(HWND hWnd, POINT pt, MouseButton button)
{
    const LPARAM lParam = MAKELPARAM(pt.x, pt.y);
    // Tree and list controls can stay inside the button-down message, in a loop of their own that
    // waits for the release. With the release already in the queue that loop finds it and ends;
    // posted afterwards, it would come too late, because the send would not have returned.
    switch (button) {
    case kRightClick:
        ::PostMessageW(hWnd, WM_RBUTTONUP, 0, lParam);
        ::SendMessageW(hWnd, WM_RBUTTONDOWN, MK_RBUTTON, lParam);
        break;
    case kDoubleClick:
        ::PostMessageW(hWnd, WM_LBUTTONUP, 0, lParam);
        ::SendMessageW(hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, lParam);
        break;
    default:
        ::PostMessageW(hWnd, WM_LBUTTONUP, 0, lParam);
        ::SendMessageW(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, lParam);
        break;
    }
    // Dispatches the release if no loop inside the control took it, together with whatever the
    // click itself posted.
    PumpPending();
}

// Gives the parent the notification that a key press in the control would raise. The control
// itself sees no key, so its own reaction, such as moving the selection, does not happen.
void SendKeyNotification(HWND hCtrl, UINT code, WORD wVKey)
{
    NMTVKEYDOWN nm = {};  // the same layout as NMLVKEYDOWN
    nm.hdr.hwndFrom = hCtrl;
    nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(hCtrl));
    nm.hdr.code = code;
    nm.wVKey = wVKey;
    ::SendMessageW(::GetParent(hCtrl), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

} // namespace

// Scrolls the item into view, then walks along the middle of its row from left to right and asks
// the control what lies at each point, until one belongs to both the item and the wanted part. The
// answer is false when the item has no rectangle, for instance under a collapsed parent, or when
// the row does not show that part.
bool TreeItemPoint(HWND hTree, HTREEITEM hItem, UINT nHitPart, POINT& point)
{
    ::SendMessageW(hTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem));
    RECT rc = {};
    memcpy(&rc, &hItem, sizeof(hItem));  // TVM_GETITEMRECT takes the item in the rectangle
    // FALSE asks for the whole row instead of the text alone, so that the button, the state image
    // and the icon lie within the walk too.
    if (!::SendMessageW(hTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int y = (rc.top + rc.bottom) / 2;
    for (int x = rc.left; x < rc.right; x++) {
        TVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        if (reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) == hItem &&
            (hit.flags & nHitPart) != 0) {
            // The middle of the run of points that hit the part.
            int last = x;
            for (int x2 = x + 1; x2 < rc.right; x2++) {
                TVHITTESTINFO next = {};
                next.pt.x = x2;
                next.pt.y = y;
                if (reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&next))) != hItem ||
                    (next.flags & nHitPart) == 0)
                    break;
                last = x2;
            }
            // With hits from x = 20 to x = 35 this gives 27, well away from the edges of the part.
            point.x = (x + last) / 2;
            point.y = y;
            return true;
        }
    }
    return false;
}

bool ListItemPoint(HWND hList, int nItem, UINT nHitPart, POINT& point)
{
    ::SendMessageW(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), FALSE);
    RECT rc = {};
    // The message reads the wanted kind of rectangle from left before it fills the structure in.
    // LVIR_BOUNDS is the whole item with icon and label.
    rc.left = LVIR_BOUNDS;
    if (!::SendMessageW(hList, LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int y = (rc.top + rc.bottom) / 2;
    // A list scrolled sideways can give a negative left edge; the walk then starts at the edge of
    // the client area, where points can be hit.
    for (int x = (rc.left < 0 ? 0 : rc.left); x < rc.right; x++) {
        LVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        // Takes the first point that hits, not the middle of the run as for a tree item.
        if (::SendMessageW(hList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == nItem && (hit.flags & nHitPart) != 0) {
            point = hit.pt;
            return true;
        }
    }
    return false;
}

bool ClickTreeItem(HWND hTree, HTREEITEM hItem, UINT nHitPart, MouseButton button)
{
    POINT pt;
    if (!TreeItemPoint(hTree, hItem, nHitPart, pt))
        return false;
    SendButton(hTree, pt, button);
    return true;
}

bool ClickListItem(HWND hList, int nItem, UINT nHitPart, MouseButton button)
{
    POINT pt;
    if (!ListItemPoint(hList, nItem, nHitPart, pt))
        return false;
    SendButton(hList, pt, button);
    return true;
}

void SendTreeKey(HWND hTree, WORD wVKey)
{
    SendKeyNotification(hTree, TVN_KEYDOWN, wVKey);
}

void SendListKey(HWND hList, WORD wVKey)
{
    SendKeyNotification(hList, LVN_KEYDOWN, wVKey);
}

std::wstring TreeItemText(HWND hTree, HTREEITEM hItem)
{
    // Stays empty when the item cannot be read. A text longer than 1023 characters is cut, and
    // FindTreeChild then compares the cut form.
    wchar_t text[1024] = L"";
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = text;
    item.cchTextMax = _countof(text);
    ::SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

HTREEITEM FindTreeChild(HWND hTree, HTREEITEM hParent, const std::wstring& text)
{
    // TVI_ROOT is a marker and not a real item, so the top level is asked for with TVGN_ROOT and
    // no item. The search covers one level, respects case and returns the first match; children
    // that a tree inserts on expanding are not found before that.
    HTREEITEM hChild = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(hTree, TVM_GETNEXTITEM, hParent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(hParent == TVI_ROOT ? NULL : hParent)));
    for (; hChild != NULL; hChild = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(hChild))))
        if (TreeItemText(hTree, hChild) == text)
            return hChild;
    return NULL;
}

int TreeStateImage(HWND hTree, HTREEITEM hItem)
{
    const UINT state = static_cast<UINT>(::SendMessageW(hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), TVIS_STATEIMAGEMASK));
    // The index of the state image lies in bits 12 to 15, so a state of 0x2000 gives 2. 0 means no
    // state image; with the standard check boxes 1 is unchecked and 2 is checked.
    return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

int ListStateImage(HWND hList, int nItem)
{
    const UINT state = static_cast<UINT>(::SendMessageW(hList, LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), LVIS_STATEIMAGEMASK));
    // The same bits as in a tree: 0x1000 gives 1.
    return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
}

int FindListItem(HWND hList, const std::wstring& text)
{
    const int count = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        wchar_t buffer[1024] = L"";
        LVITEMW item = {};
        // Only the first column is compared, in full and with case.
        item.iSubItem = 0;
        item.pszText = buffer;
        item.cchTextMax = _countof(buffer);
        ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        if (text == buffer)
            return i;
    }
    return -1;
}

namespace {
PopupMenuAnswerer* g_pMenuAnswerer = NULL;
}

PopupMenuAnswerer::PopupMenuAnswerer(UINT nCommand) : m_nCommand(nCommand)
{
    // Set before the hook is installed, so that the hook finds its object from the first call on.
    // The hook that was there before is kept for the destructor.
    g_pMenuAnswerer = this;
    m_pfnOld = VyxSetPopupMenuHook(Hook);
}

PopupMenuAnswerer::~PopupMenuAnswerer()
{
    VyxSetPopupMenuHook(m_pfnOld);
    g_pMenuAnswerer = NULL;
}

// Copies owner, flags and entries into a record, because the menu may be gone by the time the test
// looks. It then answers with the command given to the constructor, whether or not the menu holds
// it, so a test that cares must check the recorded items.
UINT PopupMenuAnswerer::Hook(HMENU hMenu, UINT nFlags, int, int, HWND hWndOwner)
{
    if (g_pMenuAnswerer == NULL)
        return 0;
    Menu menu;
    menu.owner = hWndOwner;
    menu.flags = nFlags;
    const int count = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < count; i++) {
        wchar_t text[512] = L"";
        // Built anew for each entry, because GetMenuItemInfoW overwrites cch with the length of
        // the text it found; reused, it would limit the next text.
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = _countof(text);
        // TRUE reads by position, as separators and submenus have no id that could name them.
        if (!::GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        Item item;
        // A separator is recorded with id 0 and an entry that opens a submenu with -1, as
        // GetMenuItemID reports it. Other entries keep their command id.
        item.id = (info.fType & MFT_SEPARATOR) ? 0 : (info.hSubMenu != NULL ? static_cast<UINT>(-1) : info.wID);
        item.text = text;
        item.state = info.fState;
        menu.items.push_back(item);
    }
    g_pMenuAnswerer->m_menus.push_back(menu);
    return g_pMenuAnswerer->m_nCommand;
}

namespace {
MessageBoxAnswerer* g_pAnswerer = NULL;
ModalDriver* g_pDriver = NULL;
}

MessageBoxAnswerer::MessageBoxAnswerer(int nAnswer) : m_nAnswer(nAnswer)
{
    g_pAnswerer = this;
    m_pfnOld = VyxSetMessageBoxHook(Hook);
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    VyxSetMessageBoxHook(m_pfnOld);
    g_pAnswerer = NULL;
}

int MessageBoxAnswerer::Hook(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType)
{
    // Without a current answerer the box counts as cancelled.
    if (g_pAnswerer == NULL)
        return IDCANCEL;
    // A null text or caption is stored as an empty string, since a string cannot be built from a
    // null pointer. The one fixed answer is given to each box, whatever buttons nType asks for.
    g_pAnswerer->m_boxes.push_back(Box{lpszText ? lpszText : L"", lpszCaption ? lpszCaption : L"", nType, hWndOwner});
    return g_pAnswerer->m_nAnswer;
}

ModalDriver::ModalDriver(std::function<void(CWnd*)> action, DWORD budgetMs)
    : m_action(std::move(action)), m_bTimedOut(false), m_nCalls(0)
{
    g_pDriver = this;
    m_pfnOld = VyxSetModalHook(Hook);
    // A timer without a window is delivered through this thread's message loop, so the modal loop
    // that holds up the test is also what lets the watchdog run.
    m_nTimer = ::SetTimer(NULL, 0, budgetMs, Watchdog);
}

ModalDriver::~ModalDriver()
{
    ::KillTimer(NULL, m_nTimer);
    VyxSetModalHook(m_pfnOld);
    g_pDriver = NULL;
}

void ModalDriver::Hook(CWnd* pModalWnd)
{
    if (g_pDriver == NULL)
        return;
    // Counted even when there is no action. The action runs for each modal window the hook
    // reports, including one opened by the action itself, so it must tell the windows apart by its
    // argument.
    g_pDriver->m_nCalls++;
    if (g_pDriver->m_action)
        g_pDriver->m_action(pModalWnd);
}

void CALLBACK ModalDriver::Watchdog(HWND, UINT, UINT_PTR nID, DWORD)
{
    ::KillTimer(NULL, nID);
    if (g_pDriver == NULL)
        return;
    g_pDriver->m_bTimedOut = true;
    // Works down from the highest index to 0, so that each open modal window is told to end.
    // Ending one alone would leave the loops around it running and the test still stuck. IDABORT
    // is the result their callers get.
    for (int i = VyxGetModalDepth() - 1; i >= 0; i--)
        if (CWnd* pWnd = VyxGetModalWindow(i))
            pWnd->EndModalLoop(IDABORT);
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {

// Draws a window and then its visible children over it, going down level by level. Each one lands
// in the target at its place relative to hWndTop's client area.
void PaintTree(HWND hWnd, HDC hdcTarget, HWND hWndTop, bool bSelf)
{
    if (bSelf) {
        // The window itself, into its own memory DC at 0,0 (controls draw nothing elsewhere).
        RECT rcClient;
        ::GetClientRect(hWnd, &rcClient);
        // Turns the window's own client origin into coordinates of hWndTop: a child whose client
        // area begins 10 right of and 30 below the top window's is copied to (10, 30).
        POINT clientOrigin = {0, 0};
        ::ClientToScreen(hWnd, &clientOrigin);
        ::ScreenToClient(hWndTop, &clientOrigin);
        const int w = rcClient.right, h = rcClient.bottom;
        if (w > 0 && h > 0) {
            HDC hdcMem = ::CreateCompatibleDC(hdcTarget);
            HBITMAP hbm = ::CreateCompatibleBitmap(hdcTarget, w, h);
            HGDIOBJ hOld = ::SelectObject(hdcMem, hbm);
            RECT fill = {0, 0, w, h};
            ::FillRect(hdcMem, &fill, ::GetSysColorBrush(COLOR_BTNFACE));
            ::SendMessageW(hWnd, WM_PRINT, reinterpret_cast<WPARAM>(hdcMem), PRF_CLIENT | PRF_ERASEBKGND);
            ::BitBlt(hdcTarget, clientOrigin.x, clientOrigin.y, w, h, hdcMem, 0, 0, SRCCOPY);
            ::SelectObject(hdcMem, hOld);
            ::DeleteObject(hbm);
            ::DeleteDC(hdcMem);
        }
    }
    // Children bottom-up: the last in z-order is drawn first.
    for (HWND hChild = ::GetWindow(::GetWindow(hWnd, GW_CHILD), GW_HWNDLAST); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDPREV)) {
        // Reads the child's own style bit, because IsWindowVisible would be false for all children
        // of a window that is itself not shown. A hidden child is skipped with everything below
        // it.
        if (!(::GetWindowLongW(hChild, GWL_STYLE) & WS_VISIBLE))
            continue;
        PaintTree(hChild, hdcTarget, hWndTop, true);
    }
}

Bitmap FromScreen(HWND hWnd, PictureArea area)
{
    return CaptureSettled(hWnd, area, SettleBudget{budget::kPaintMs, budget::kPaintIntervalMs});
}

} // namespace

// Has the window and its children paint into a bitmap in memory, so windows lying over it on the
// screen do not show in the picture. On failure the result holds an error text and no pixels.
Bitmap PrintWindowPicture(HWND hWnd)
{
    Bitmap bitmap;
    RECT rcClient;
    if (!::GetClientRect(hWnd, &rcClient) || rcClient.right <= 0 || rcClient.bottom <= 0) {
        bitmap.error = L"the window has no client area";
        return bitmap;
    }
    const int width = rcClient.right, height = rcClient.bottom;
    HDC hdcScreen = ::GetDC(NULL);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel is one DWORD and the rows need no padding, so width * height values can
    // be copied out in one piece.
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = NULL;
    HBITMAP hDib = ::CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &pBits, NULL, 0);
    HDC hdcTarget = ::CreateCompatibleDC(hdcScreen);
    ::ReleaseDC(NULL, hdcScreen);
    if (hDib != NULL && hdcTarget != NULL) {
        HGDIOBJ hOld = ::SelectObject(hdcTarget, hDib);
        // GDI may hold drawing back in a batch, so it is flushed after this and before the
        // section's memory is read directly.
        PaintTree(hWnd, hdcTarget, hWnd, true);
        ::GdiFlush();
        bitmap.width = width;
        bitmap.height = height;
        bitmap.pixels.assign(static_cast<const DWORD*>(pBits), static_cast<const DWORD*>(pBits) + static_cast<size_t>(width) * static_cast<size_t>(height));
        // The top byte carries no colour in this format. Clearing it makes 0xFF102030 and
        // 0x00102030 compare as equal.
        for (DWORD& p : bitmap.pixels)
            p &= 0xFFFFFF;
        ::SelectObject(hdcTarget, hOld);
    } else
        bitmap.error = L"no bitmap for the picture";
    if (hdcTarget)
        ::DeleteDC(hdcTarget);
    if (hDib)
        ::DeleteObject(hDib);
    return bitmap;
}

Bitmap CaptureWindow(HWND hWnd)
{
    return FromScreen(hWnd, kClientArea);
}

bool CaptureWindow(HWND hWnd, std::vector<DWORD>& pixels, int& width, int& height)
{
    // The outputs are written only once there is a picture; on failure they keep their old values.
    Bitmap bitmap = CaptureWindow(hWnd);
    if (bitmap.Empty())
        return false;
    width = bitmap.width;
    height = bitmap.height;
    pixels.swap(bitmap.pixels);
    return true;
}

bool SaveWindowPng(HWND hWnd, const std::wstring& path, std::wstring* pError)
{
    const Bitmap bitmap = FromScreen(hWnd, kShownArea);
    if (bitmap.Empty()) {
        if (pError)
            *pError = bitmap.error.empty() ? std::wstring(L"no picture") : bitmap.error;
        return false;
    }
    // A picture can have pixels and an error text together. It is then still saved, and the text
    // goes to the test's output.
    if (!bitmap.error.empty())
        printf("picture %ls: %ls\n", path.c_str(), bitmap.error.c_str());
    return WritePng(bitmap, path, pError);
}

std::wstring ShotPath(const std::wstring& name)
{
    WCHAR temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its answer with a backslash, so the name follows directly. The folder may
    // be left from an earlier picture, so the result of creating it does not matter.
    std::wstring dir = std::wstring(temp) + L"vyx-shots";
    ::CreateDirectoryW(dir.c_str(), NULL);
    return dir + L"\\" + name + L".png";
}

std::wstring TestShotPath(const wchar_t* suffix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("NoTest");
    // Parameterised tests have slashes in their names, which would be read as folders:
    // Forms/Dialog.Opens/0 becomes Forms_Dialog.Opens_0. A suffix "after" then adds "-after".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    std::wstring wide(name.begin(), name.end());  // test names are ASCII identifiers
    if (suffix && *suffix)
        wide += std::wstring(L"-") + suffix;
    return ShotPath(wide);
}

::testing::AssertionResult SaveTestShot(HWND hWnd, const wchar_t* suffix)
{
    const std::wstring path = TestShotPath(suffix);
    std::wstring error;
    if (!SaveWindowPng(hWnd, path, &error))
        return ::testing::AssertionFailure() << "no picture " << CStringA(path.c_str()).GetString() << ": "
                                             << CStringA(error.c_str()).GetString();
    printf("picture: %ls\n", path.c_str());
    return ::testing::AssertionSuccess();
}

std::wstring Shot(HWND hWnd, const wchar_t* suffix)
{
    // A failed picture is recorded as a test failure, but the test goes on. The path is worked out
    // again from the running test, so it is the same one and is returned in either case.
    EXPECT_TRUE(SaveTestShot(hWnd, suffix));
    return TestShotPath(suffix);
}

// ---------------------------------------------------------------------------------------------
// Real input

namespace {

std::string Describe(HWND hWnd)
{
    if (hWnd == NULL)
        return "no window";
    const std::wstring cls = ClassName(hWnd);
    // Cut to 40 characters, so that a long edit text does not swamp the failure message.
    const std::wstring text = GetText(hWnd).substr(0, 40);
    char buffer[256];
    sprintf_s(buffer, "window %p (class %ls, id %d, \"%ls\")", static_cast<void*>(hWnd), cls.c_str(), ::GetDlgCtrlID(hWnd), text.c_str());
    return buffer;
}

bool OfThisThread(HWND hWnd)
{
    return ::GetWindowThreadProcessId(hWnd, NULL) == ::GetCurrentThreadId();
}

HWND RootOf(HWND hWnd)
{
    HWND hRoot = ::GetAncestor(hWnd, GA_ROOT);
    return hRoot != NULL ? hRoot : hWnd;
}

// Raises the top-level window and makes it the foreground window.
::testing::AssertionResult RaiseLocked(HWND hWnd)
{
    if (!::IsWindow(hWnd))
        return ::testing::AssertionFailure() << "no window " << hWnd;
    HWND hRoot = RootOf(hWnd);
    // A hidden window is refused instead of being shown, since showing it would change what the
    // test is looking at.
    if (!::IsWindowVisible(hRoot))
        return ::testing::AssertionFailure() << Describe(hRoot) << " is not shown: a person cannot reach it";
    if (::IsIconic(hRoot))
        ::ShowWindow(hRoot, SW_RESTORE);
    ::SetWindowPos(hRoot, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(hRoot);
    // SetActiveWindow works on windows of the calling thread's own queue, so it is left out for
    // another thread's window.
    if (OfThisThread(hRoot))
        ::SetActiveWindow(hRoot);
    // Windows may refuse or delay the change of foreground, so the outcome is polled. A window
    // owned by hRoot, such as its open dialog, counts as well, because its root owner is hRoot.
    if (!PumpUntil([&] { return ::GetForegroundWindow() == hRoot || ::GetAncestor(::GetForegroundWindow(), GA_ROOTOWNER) == hRoot; },
                   budget::kWindowMs))
        return ::testing::AssertionFailure() << Describe(hRoot) << " did not become the foreground window within " << budget::kWindowMs
                                             << " ms (the foreground is " << Describe(::GetForegroundWindow()) << ")";
    return ::testing::AssertionSuccess();
}

// Waits until the input sent to the window was handled.
void WaitHandled(HWND hWnd)
{
    // The high word of GetQueueStatus names the kinds of input still in the queue, so 0 means that
    // all of it was taken. The pumping after that handles what the input's handlers posted.
    if (hWnd != NULL && OfThisThread(hWnd)) {
        // Taken from the queue and dispatched (what it starts runs inside this wait).
        PumpUntil([] { return HIWORD(::GetQueueStatus(QS_INPUT)) == 0; }, budget::kWindowMs);
        PumpPending();
        return;
    }
    // Another program: it has come back to wait for messages with its queue empty (its input
    // idle), and answers a message after that.
    DWORD pid = 0;
    if (hWnd != NULL)
        ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid != 0 && pid != ::GetCurrentProcessId()) {
        HANDLE hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
        if (hProcess != NULL) {
            ::WaitForInputIdle(hProcess, budget::kWindowMs);
            ::CloseHandle(hProcess);
        }
    }
    DWORD_PTR result = 0;
    // WM_NULL does nothing, but it is answered only when the window's thread takes messages again.
    // The timeout keeps a hung program from blocking the test, and IsWindow is asked each round
    // because the input may have closed the window.
    for (int i = 0; i < 2 && hWnd != NULL && ::IsWindow(hWnd); i++) {
        ::SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, budget::kWindowMs, &result);
        PumpPending();
    }
}

INPUT MouseInput(DWORD flags, POINT screen)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
        // Absolute mouse positions run over 65536 steps across the primary screen. Rounding up
        // makes the way back hit the same pixel: at cx = 1920, x = 100 gives 3414, and 3414 * 1920
        // / 65536 is 100 again, while rounding down would give 3413 and land on 99.
        in.mi.dx = static_cast<LONG>((static_cast<LONGLONG>(screen.x) * 65536 + cx - 1) / cx);
        in.mi.dy = static_cast<LONG>((static_cast<LONGLONG>(screen.y) * 65536 + cy - 1) / cy);
    }
    return in;
}

// The point of the window's client area on the screen, checked to hit the window itself (or a
// child of it) and not something lying over it.
::testing::AssertionResult ScreenPointOf(HWND hWnd, POINT client, POINT& screen)
{
    RECT rc;
    ::GetClientRect(hWnd, &rc);
    // The right and bottom edges do not belong to the rectangle: in a client area of 100 x 20 the
    // last point is (99, 19).
    if (!::PtInRect(&rc, client))
        return ::testing::AssertionFailure() << "the point (" << client.x << ", " << client.y << ") lies outside the client area of "
                                             << Describe(hWnd) << " (" << rc.right << " x " << rc.bottom << ")";
    screen = client;
    ::ClientToScreen(hWnd, &screen);
    // Measured against the primary screen, the one that MouseInput scales its positions to.
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    if (screen.x < 0 || screen.y < 0 || screen.x >= cx || screen.y >= cy)
        return ::testing::AssertionFailure() << "the point (" << client.x << ", " << client.y << ") of " << Describe(hWnd)
                                             << " lies off the screen at (" << screen.x << ", " << screen.y << ")";
    HWND hHit = ::WindowFromPoint(screen);
    // WindowFromPoint passes over a disabled window and answers with the window around it, so for
    // a disabled hWnd an ancestor counts as a hit too.
    const bool hits = hHit == hWnd || ::IsChild(hWnd, hHit) || (!::IsWindowEnabled(hWnd) && hHit != NULL && ::IsChild(hHit, hWnd));
    if (!hits)
        return ::testing::AssertionFailure() << "at (" << client.x << ", " << client.y << ") of " << Describe(hWnd) << " the screen shows "
                                             << Describe(hHit);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SendAll(std::vector<INPUT>& inputs)
{
    // One call puts all events into the input stream in a row, so that real input cannot come
    // between a press and its release.
    const UINT sent = ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size())
        return ::testing::AssertionFailure() << "SendInput sent " << sent << " of " << inputs.size() << " events, error " << ::GetLastError();
    return ::testing::AssertionSuccess();
}

// Moves the cursor to the point and makes sure it is there.
void PlaceCursor(POINT screen)
{
    ::SetCursorPos(screen.x, screen.y);
    // The injected move passes through the input stream as a person's movement does. If the cursor
    // then is not exactly at the point, it is set once more.
    std::vector<INPUT> move(1, MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, screen));
    SendAll(move);
    POINT now = {};
    if (::GetCursorPos(&now) && (now.x != screen.x || now.y != screen.y))
        ::SetCursorPos(screen.x, screen.y);
}

// The mouse events at points of the window: raised, each point checked.
::testing::AssertionResult SendMouse(HWND hWnd, const std::vector<POINT>& clientPoints, const std::vector<DWORD>& flags)
{
    {
        ::testing::AssertionResult raised = RaiseLocked(hWnd);
        if (!raised)
            return raised;
        // All points are checked before the first event goes out, so a bad point cannot leave a
        // button held down. clientPoints must not be empty, because the cursor is placed on its
        // first point.
        std::vector<POINT> screen(clientPoints.size());
        for (size_t i = 0; i < clientPoints.size(); i++) {
            ::testing::AssertionResult hit = ScreenPointOf(hWnd, clientPoints[i], screen[i]);
            if (!hit)
                return hit;
        }
        PlaceCursor(screen[0]);
        std::vector<INPUT> inputs;
        // Flags and points pair up by index, and the last point serves for the flags left over: a
        // click has one point for two events, a drag has a point for each.
        for (size_t i = 0; i < flags.size(); i++)
            inputs.push_back(MouseInput(flags[i], screen[std::min(i, screen.size() - 1)]));
        ::testing::AssertionResult sent = SendAll(inputs);
        if (!sent)
            return sent;
    }
    WaitHandled(hWnd);
    return ::testing::AssertionSuccess();
}

bool ExtendedKey(WORD vk)
{
    // Arrow and navigation keys share their scan codes with the numeric keypad. The extended flag
    // tells them apart; without it the left arrow looks like the keypad's 4.
    switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU: case VK_APPS: case VK_DIVIDE: case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

INPUT KeyInput(WORD vk, bool up)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // Filled in for programs that look at the scan code in the key message and not at the virtual
    // key.
    in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (ExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

void AddKey(std::vector<INPUT>& inputs, WORD vk, int modifiers)
{
    // Modifiers go down in this order and up in reverse, as on a real keyboard: Ctrl+Shift+S is
    // Ctrl down, Shift down, S down, S up, Shift up, Ctrl up.
    static const struct { int bit; WORD vk; } kMods[] = {{kControl, VK_CONTROL}, {kAlt, VK_MENU}, {kShift, VK_SHIFT}};
    for (const auto& m : kMods)
        if (modifiers & m.bit)
            inputs.push_back(KeyInput(m.vk, false));
    inputs.push_back(KeyInput(vk, false));
    inputs.push_back(KeyInput(vk, true));
    // Starts at the last index of kMods, so it has to change when the table grows; a modifier left
    // out here would stay pressed for all input that follows.
    for (int i = 2; i >= 0; i--)
        if (modifiers & kMods[i].bit)
            inputs.push_back(KeyInput(kMods[i].vk, true));
}

::testing::AssertionResult SendKeys(std::vector<INPUT>& inputs)
{
    HWND hTarget = NULL;
    {
        // Taken before the keys are sent, because they may change the foreground, as when Enter
        // closes a dialog. The wait has to be for the window that got them.
        hTarget = ::GetForegroundWindow();
        if (hTarget == NULL)
            return ::testing::AssertionFailure() << "no foreground window takes the keys (BringToFront first)";
        ::testing::AssertionResult sent = SendAll(inputs);
        if (!sent)
            return sent;
    }
    WaitHandled(hTarget);
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult BringToFront(HWND hWnd)
{
    ::testing::AssertionResult raised = RaiseLocked(hWnd);
    // Lets activation and painting take place before the caller goes on.
    if (raised)
        PumpPending();
    return raised;
}

::testing::AssertionResult MouseClick(HWND hWnd, POINT client)
{
    return SendMouse(hWnd, {client}, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
}

::testing::AssertionResult MouseRightClick(HWND hWnd, POINT client)
{
    return SendMouse(hWnd, {client}, {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
}

::testing::AssertionResult MouseDoubleClick(HWND hWnd, POINT client)
{
    // Sent as one run at one point, so the second press falls within the system's double-click
    // time and distance.
    return SendMouse(hWnd, {client}, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
}

::testing::AssertionResult MouseDrag(HWND hWnd, POINT from, POINT to)
{
    const int kSteps = 8;
    // SendMouse checks each of these points against hWnd, so the whole path has to lie in its
    // client area and be uncovered.
    std::vector<POINT> points;
    std::vector<DWORD> flags;
    points.push_back(from);
    flags.push_back(MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= kSteps; i++) {
        // From x = 10 to x = 90 the moves go to 20, 30 and on to 90. Multiplying before dividing
        // makes the last step land exactly on to.
        POINT p = {from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps};
        points.push_back(p);
        flags.push_back(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    }
    points.push_back(to);
    flags.push_back(MOUSEEVENTF_LEFTUP);
    // Every event at its own point: the moves carry their point, the button events come where
    // the cursor is (the first at from, the last after the move to to).
    return SendMouse(hWnd, points, flags);
}

::testing::AssertionResult KeyPress(WORD vk, int modifiers)
{
    std::vector<INPUT> inputs;
    AddKey(inputs, vk, modifiers);
    return SendKeys(inputs);
}

::testing::AssertionResult TypeKeys(const std::wstring& text)
{
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        // Either character presses Enter, so a text with \r\n line ends gives two presses per
        // line.
        if (c == L'\n' || c == L'\r') {
            AddKey(inputs, VK_RETURN, kNoModifier);
            continue;
        }
        if (c == L'\t') {
            AddKey(inputs, VK_TAB, kNoModifier);
            continue;
        }
        // The low byte is the key and the high byte the modifiers it needs: on a US layout L'A'
        // gives 0x0141, key 0x41 with Shift. A character that needs Ctrl or Alt, as with AltGr,
        // takes the Unicode way below.
        const SHORT key = ::VkKeyScanW(c);
        if (key != -1 && (HIBYTE(key) & ~1) == 0) {  // a key of the layout, with Shift or without
            AddKey(inputs, LOBYTE(key), (HIBYTE(key) & 1) ? kShift : kNoModifier);
            continue;
        }
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        // The event carries the UTF-16 unit itself instead of a key, so the character needs no
        // place on the layout. One outside the basic plane goes as its two surrogates in turn.
        in.ki.wScan = c;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(in);
        in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    // An empty text succeeds without a foreground window, which SendKeys would ask for.
    if (inputs.empty())
        return ::testing::AssertionSuccess();
    return SendKeys(inputs);
}

POINT ClientCenter(HWND hWnd)
{
    RECT rc = {};
    ::GetClientRect(hWnd, &rc);
    // A client rectangle starts at (0, 0), so right and bottom are its size: 75 x 23 gives (37,
    // 11).
    POINT pt = {rc.right / 2, rc.bottom / 2};
    return pt;
}

::testing::AssertionResult ClickControl(HWND hWndParent, int nID)
{
    HWND hCtrl = FindControl(hWndParent, nID);
    if (hCtrl == NULL)
        return ::testing::AssertionFailure() << "no control " << nID << " in " << Describe(hWndParent);
    if (!::IsWindowVisible(hCtrl))
        return ::testing::AssertionFailure() << Describe(hCtrl) << " is not shown";
    // A disabled control is not refused: the click is sent as a person's would be, and the point
    // check allows for the window around it being hit.
    return MouseClick(hCtrl, ClientCenter(hCtrl));
}

std::vector<std::string> OverlappingChildren(HWND hParent, const std::vector<int>& frames)
{
    struct Child
    {
        RECT rc;
        std::string name;
    };
    std::vector<Child> shown;
    for (HWND h = ::GetWindow(hParent, GW_CHILD); h != NULL; h = ::GetWindow(h, GW_HWNDNEXT)) {
        const int nId = ::GetDlgCtrlID(h);
        // The ids in frames are left out, for controls that are meant to lie around others and
        // would otherwise be reported with each one inside them.
        if (!::IsWindowVisible(h) || std::find(frames.begin(), frames.end(), nId) != frames.end())
            continue;
        Child child;
        ::GetWindowRect(h, &child.rc);
        if (::IsRectEmpty(&child.rc))
            continue;
        const std::wstring cls = ClassName(h);
        child.name = std::to_string(nId) + " " + std::string(cls.begin(), cls.end());
        shown.push_back(child);
    }
    std::vector<std::string> pairs;
    // b starts after a, so each pair is looked at once: 4 windows give 6 checks. The list runs
    // from the top of the z-order down, so the first name of a reported pair is the window lying
    // above.
    for (size_t a = 0; a < shown.size(); a++)
        for (size_t b = a + 1; b < shown.size(); b++) {
            RECT both;
            // Controls that merely touch do not count: one from 0 to 50 and one from 50 to 100
            // have no pixel in common.
            if (::IntersectRect(&both, &shown[a].rc, &shown[b].rc))
                pairs.push_back(shown[a].name + " over " + shown[b].name);
        }
    return pairs;
}

namespace {
INT_PTR CALLBACK PlainDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets the system set the first focus, and FALSE leaves the rest to the
    // default handling. Nothing here reacts to a button, so OK and Cancel do not close the dialog.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
} // namespace

HWND CreateTemplateDialog(HINSTANCE hInstance, UINT nTemplateID, HWND hWndParent)
{
    // The control classes a template names must be registered before it is created, or the
    // creation fails. The dialog is modeless, so the call returns at once, with NULL on failure,
    // and the caller destroys the window.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&icc);
    return ::CreateDialogParamW(hInstance, MAKEINTRESOURCEW(nTemplateID), hWndParent, PlainDlgProc, 0);
}

} // namespace vyxtest
