/*
 * Finds windows of another process and reads its tab, tree, list and combo controls from a test.
 * Common-control messages pass raw structure pointers that Windows does not marshal between
 * processes, so most queries write a request into RemoteMemory, send the message with that remote
 * address, then read the answer back. The structures are copied byte for byte, so both processes
 * need the same pointer size. The point and rectangle helpers give client coordinates of the
 * control they query.
 */
#include "RemoteControls.h"

namespace roadtest {

// A failed OpenProcess or VirtualAllocEx leaves m_pBase NULL instead of throwing. An invalid hWnd
// ends the same way, because pid stays 0 and cannot be opened. Write and Read then return false.
RemoteMemory::RemoteMemory(HWND hWnd, size_t size) : m_hProcess(NULL), m_pBase(NULL)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    m_hProcess = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (m_hProcess != NULL)
        m_pBase = static_cast<BYTE*>(::VirtualAllocEx(m_hProcess, NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteMemory::~RemoteMemory()
{
    // The pages must be released before the handle is closed, since VirtualFreeEx needs it.
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (m_pBase != NULL)
        ::VirtualFreeEx(m_hProcess, m_pBase, 0, MEM_RELEASE);
    if (m_hProcess != NULL)
        ::CloseHandle(m_hProcess);
}

bool RemoteMemory::Write(size_t offset, const void* data, size_t size) const
{
    SIZE_T done = 0;
    // A partial transfer counts as failure, so true means that all size bytes arrived.
    return m_pBase != NULL && ::WriteProcessMemory(m_hProcess, m_pBase + offset, data, size, &done) && done == size;
}

bool RemoteMemory::Read(size_t offset, void* data, size_t size) const
{
    SIZE_T done = 0;
    return m_pBase != NULL && ::ReadProcessMemory(m_hProcess, m_pBase + offset, data, size, &done) && done == size;
}

namespace {

// For a window of another process, GetWindowTextW returns the stored caption and does not fetch
// the contents of an edit control. Captions are cut at 511 characters, so a longer one never
// equals its full text.
std::wstring Text(HWND hWnd)
{
    wchar_t text[512] = L"";
    ::GetWindowTextW(hWnd, text, 512);
    return text;
}

std::wstring Class(HWND hWnd)
{
    wchar_t cls[128] = L"";
    ::GetClassNameW(hWnd, cls, 128);
    return cls;
}

struct TopSearch
{
    DWORD pid;
    const wchar_t* cls;
    // NULL in cls or title matches anything.
    const wchar_t* title;
    std::vector<HWND> found;
};

BOOL CALLBACK TopProc(HWND hWnd, LPARAM lParam)
{
    TopSearch* s = reinterpret_cast<TopSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == s->pid && ::IsWindowVisible(hWnd) && (s->cls == NULL || Class(hWnd) == s->cls) && (s->title == NULL || Text(hWnd) == s->title))
        s->found.push_back(hWnd);
    // Returning TRUE keeps the enumeration going, so every match is collected.
    return TRUE;
}

struct ChildSearch
{
    int id;
    const wchar_t* cls;
    // When this is not NULL it selects matching by caption, and id is ignored.
    const std::wstring* text;
    HWND found;
};

BOOL CALLBACK ChildProc(HWND hWnd, LPARAM lParam)
{
    ChildSearch* s = reinterpret_cast<ChildSearch*>(lParam);
    if (!::IsWindowVisible(hWnd))
        return TRUE;
    if ((s->text == NULL && ::GetDlgCtrlID(hWnd) == s->id) || (s->text != NULL && Text(hWnd) == *s->text)) {
        // Class names are compared without case here, whereas TopProc compares them exactly.
        if (s->cls == NULL || _wcsicmp(Class(hWnd).c_str(), s->cls) == 0) {
            s->found = hWnd;
            // FALSE ends the enumeration at the first match. EnumChildWindows also descends into
            // nested children, so the match need not be a direct child.
            return FALSE;
        }
    }
    return TRUE;
}

} // namespace

std::vector<HWND> TopWindows(DWORD pid, const wchar_t* cls, const wchar_t* title)
{
    TopSearch s = {pid, cls, title, {}};
    ::EnumWindows(TopProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND ShownChild(HWND hParent, int id, const wchar_t* cls)
{
    ChildSearch s = {id, cls, NULL, NULL};
    ::EnumChildWindows(hParent, ChildProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND ChildWithText(HWND hParent, const wchar_t* cls, const std::wstring& text)
{
    ChildSearch s = {0, cls, &text, NULL};
    ::EnumChildWindows(hParent, ChildProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::vector<std::wstring> TabCaptions(HWND hTab)
{
    std::vector<std::wstring> captions;
    const int n = static_cast<int>(::SendMessageW(hTab, TCM_GETITEMCOUNT, 0, 0));
    RemoteMemory mem(hTab, 4096);
    if (!mem.Valid())
        return captions;
    for (int i = 0; i < n; i++) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        // The text buffer sits directly behind the structure in the same remote block. Its 256
        // characters take 512 bytes, well within the 4096 allocated.
        item.pszText = reinterpret_cast<LPWSTR>(mem.At(sizeof(TCITEMW)));
        item.cchTextMax = 256;
        wchar_t text[256] = L"";
        mem.Write(0, &item, sizeof(item));
        // Plants only a terminator, so a tab whose query fails yields an empty caption and not the
        // previous tab's text. The caption is still pushed, which keeps vector indexes equal to
        // tab indexes.
        mem.Write(sizeof(TCITEMW), text, sizeof(wchar_t));
        ::SendMessageW(hTab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(mem.At(0)));
        mem.Read(sizeof(TCITEMW), text, sizeof(text));
        text[255] = 0;
        captions.push_back(text);
    }
    return captions;
}

bool TabRect(HWND hTab, int nItem, RECT& rc)
{
    RemoteMemory mem(hTab, sizeof(RECT));
    return mem.Valid() && ::SendMessageW(hTab, TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(mem.At(0))) &&
           mem.Read(0, &rc, sizeof(rc));
}

std::wstring TreeText(HWND hTree, HTREEITEM hItem)
{
    RemoteMemory mem(hTree, 4096);
    TVITEMW item = {};
    // With TVIF_TEXT the control finds the item through hItem and copies its caption to pszText,
    // at most 512 characters including the terminator.
    item.mask = TVIF_TEXT;
    item.hItem = hItem;
    item.pszText = reinterpret_cast<LPWSTR>(mem.At(sizeof(TVITEMW)));
    item.cchTextMax = 512;
    wchar_t text[512] = L"";
    if (!mem.Valid() || !mem.Write(0, &item, sizeof(item)) || !mem.Write(sizeof(TVITEMW), text, sizeof(wchar_t)))
        return std::wstring();
    ::SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(mem.At(0)));
    mem.Read(sizeof(TVITEMW), text, sizeof(text));
    text[511] = 0;
    return text;
}

std::vector<std::wstring> TreeChildren(HWND hTree, HTREEITEM hParent)
{
    std::vector<std::wstring> names;
    // TVI_ROOT is a pseudo handle and not a real item, so top-level items are fetched with
    // TVGN_ROOT and a NULL item.
    HTREEITEM h = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(hTree, TVM_GETNEXTITEM, hParent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(hParent == TVI_ROOT ? NULL : hParent)));
    // The guard ends the walk after 500 siblings even if the control keeps returning handles.
    for (int guard = 0; h != NULL && guard < 500; guard++) {
        names.push_back(TreeText(hTree, h));
        h = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)));
    }
    return names;
}

HTREEITEM TreeChild(HWND hTree, HTREEITEM hParent, const std::wstring& text)
{
    HTREEITEM h = reinterpret_cast<HTREEITEM>(
        ::SendMessageW(hTree, TVM_GETNEXTITEM, hParent == TVI_ROOT ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(hParent == TVI_ROOT ? NULL : hParent)));
    for (int guard = 0; h != NULL && guard < 500; guard++) {
        // The first sibling whose caption matches, ignoring case, wins. Only direct children of
        // hParent are examined.
        if (_wcsicmp(TreeText(hTree, h).c_str(), text.c_str()) == 0)
            return h;
        h = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)));
    }
    return NULL;
}

bool TreeExpanded(HWND hTree, HTREEITEM hItem)
{
    // The reply may carry other state bits, so the result is masked again.
    return (::SendMessageW(hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

bool TreePoint(HWND hTree, HTREEITEM hItem, UINT nHitPart, POINT& pt)
{
    ::SendMessageW(hTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem));
    RemoteMemory mem(hTree, sizeof(TVHITTESTINFO) + sizeof(RECT));
    RECT rc = {};
    // TVM_GETITEMRECT expects the item handle in the first bytes of the RECT that it later
    // overwrites with the result.
    memcpy(&rc, &hItem, sizeof(hItem));
    if (!mem.Valid() || !mem.Write(0, &rc, sizeof(rc)) || !::SendMessageW(hTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(mem.At(0))) ||
        !mem.Read(0, &rc, sizeof(rc)))
        return false;
    const int y = (rc.top + rc.bottom) / 2;
    int first = -1, last = -1;
    // Probes the middle of the row pixel by pixel, because the control reports no rectangle for
    // parts such as the button or icon. The first unbroken run of hits is used: hits from x = 20
    // to 35 give (20 + 35) / 2 = 27.
    for (int x = rc.left; x < rc.right; x++) {
        TVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        mem.Write(0, &hit, sizeof(hit));
        const HTREEITEM h = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(mem.At(0))));
        mem.Read(0, &hit, sizeof(hit));
        const bool in = h == hItem && (hit.flags & nHitPart) != 0;
        if (in && first < 0)
            first = x;
        if (in)
            last = x;
        if (!in && first >= 0)
            break;
    }
    if (first < 0)
        return false;
    pt.x = (first + last) / 2;
    pt.y = y;
    return true;
}

int ListCount(HWND hList)
{
    return static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring ListText(HWND hList, int nItem, int nSubItem)
{
    RemoteMemory mem(hList, 4096);
    LVITEMW item = {};
    // The row is not set here because LVM_GETITEMTEXTW takes it from wParam.
    item.iSubItem = nSubItem;
    item.pszText = reinterpret_cast<LPWSTR>(mem.At(sizeof(LVITEMW)));
    item.cchTextMax = 512;
    wchar_t text[512] = L"";
    if (!mem.Valid() || !mem.Write(0, &item, sizeof(item)) || !mem.Write(sizeof(LVITEMW), text, sizeof(wchar_t)))
        return std::wstring();
    ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(mem.At(0)));
    mem.Read(sizeof(LVITEMW), text, sizeof(text));
    text[511] = 0;
    return text;
}

int ListFind(HWND hList, const std::wstring& text)
{
    const int n = ListCount(hList);
    for (int i = 0; i < n; i++)
        if (_wcsicmp(ListText(hList, i).c_str(), text.c_str()) == 0)
            return i;
    // Also the result for an empty list.
    return -1;
}

bool ListPoint(HWND hList, int nItem, POINT& pt)
{
    ::SendMessageW(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), FALSE);
    RemoteMemory mem(hList, sizeof(RECT));
    RECT rc = {};
    // LVM_GETITEMRECT reads the wanted part from rc.left before filling in the rectangle.
    rc.left = LVIR_LABEL;
    if (!mem.Valid() || !mem.Write(0, &rc, sizeof(rc)) ||
        !::SendMessageW(hList, LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(mem.At(0))) || !mem.Read(0, &rc, sizeof(rc)))
        return false;
    pt.x = (rc.left + rc.right) / 2;
    pt.y = (rc.top + rc.bottom) / 2;
    RECT client;
    ::GetClientRect(hList, &client);
    // A label can run past the right edge, so its visible part is halved instead. With a label
    // from 100 to 500 and a client width of 250, the centre 300 becomes (100 + 250) / 2 = 175.
    if (pt.x >= client.right)
        pt.x = (rc.left + client.right) / 2;
    return true;
}

int ComboFind(HWND hCombo, const std::wstring& text)
{
    // Windows marshals the string for this standard combo message, so no RemoteMemory is needed.
    // Starting at -1 searches the whole list, ignoring case, and CB_ERR (-1) means no match.
    return static_cast<int>(::SendMessageW(hCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
}

} // namespace roadtest
