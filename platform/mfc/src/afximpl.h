#pragma once
// Inner state of the window layer shared by its sources: the per-thread state (creation hook,
// current message, temporary handle maps, modal loops) and the process-wide permanent maps.
#include <afxwin.h>
#include <unordered_map>
#include <vector>

namespace vyx_mfc_detail {

// Frees a temporary wrapper without touching the handle it wraps.
void DestroyTemp(CWnd* p);
void DestroyTemp(CDC* p);
void DestroyTemp(CMenu* p);
void DestroyTemp(CGdiObject* p);
void DestroyTemp(CImageList* p);

// A map from handles to wrapper objects with its own lock (used for the permanent maps, which
// every thread of the process shares).
template <class H, class T>
class LockedMap
{
public:
    LockedMap() { ::InitializeCriticalSection(&m_cs); }
    ~LockedMap() { ::DeleteCriticalSection(&m_cs); }
    T* Lookup(H h)
    {
        ::EnterCriticalSection(&m_cs);
        auto it = m_map.find(h);
        T* p = it == m_map.end() ? NULL : it->second;
        ::LeaveCriticalSection(&m_cs);
        return p;
    }
    // FALSE when the handle already has an object.
    bool Add(H h, T* p)
    {
        ::EnterCriticalSection(&m_cs);
        bool added = m_map.emplace(h, p).second;
        ::LeaveCriticalSection(&m_cs);
        return added;
    }
    void Remove(H h, T* p)
    {
        ::EnterCriticalSection(&m_cs);
        auto it = m_map.find(h);
        if (it != m_map.end() && it->second == p)
            m_map.erase(it);
        ::LeaveCriticalSection(&m_cs);
    }

private:
    CRITICAL_SECTION m_cs;
    std::unordered_map<H, T*> m_map;
};

// Temporary wrappers of one kind for one thread; freed at idle time.
template <class H, class T>
class TempMap
{
public:
    ~TempMap() { Clear(); }
    T* Lookup(H h) const
    {
        auto it = m_map.find(h);
        return it == m_map.end() ? NULL : it->second;
    }
    void Add(H h, T* p) { m_map[h] = p; }
    // Removes and returns the wrapper of h (NULL when none).
    T* Take(H h)
    {
        auto it = m_map.find(h);
        if (it == m_map.end())
            return NULL;
        T* p = it->second;
        m_map.erase(it);
        return p;
    }
    template <class F> void ForEach(F f) { for (auto& kv : m_map) f(kv.second); }
    void Clear()
    {
        std::unordered_map<H, T*> old;
        old.swap(m_map);
        for (auto& kv : old)
            DestroyTemp(kv.second);
    }
    std::unordered_map<H, T*> m_map;
};

struct ThreadState
{
    CWnd* pWndInit = NULL;          // window whose creation the CBT hook waits for
    HHOOK hHookCbt = NULL;
    MSG lastSentMsg = {};           // message of the innermost AfxWndProc call
    HWND hLockoutNotifyWindow = NULL;  // UpdateData in progress: its control notifications are ignored
    CWinThread* pCurrentThread = NULL;
    MSG msgCur = {};                // used when the thread has no CWinThread
    int nTempMapLock = 0;
    std::vector<CWnd*> modalStack;  // running modal loops, innermost last

    TempMap<HWND, CWnd> tempWnd;
    TempMap<HDC, CDC> tempDC;
    TempMap<HMENU, CMenu> tempMenu;
    TempMap<HGDIOBJ, CGdiObject> tempGdi;
    TempMap<HGDIOBJ, CPen> tempPen;
    TempMap<HGDIOBJ, CBrush> tempBrush;
    TempMap<HGDIOBJ, CFont> tempFont;
    TempMap<HGDIOBJ, CBitmap> tempBitmap;
    TempMap<HGDIOBJ, CRgn> tempRgn;
    TempMap<HIMAGELIST, CImageList> tempImageList;

    ~ThreadState();
    void DeleteTemps();
};

ThreadState& GetThreadState();

LockedMap<HWND, CWnd>& PermanentWindows();
LockedMap<HMENU, CMenu>& PermanentMenus();
LockedMap<HGDIOBJ, CGdiObject>& PermanentGdiObjects();
LockedMap<HIMAGELIST, CImageList>& PermanentImageLists();

// The window procedure call with the current-message bookkeeping.
LRESULT CallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// The owner a modal window or message box gets (MFC's rules); *phWndTop, when given, receives
// the top-level window that was disabled for the modal state (NULL when none).
HWND GetSafeOwnerHandle(HWND hParent, HWND* phWndTop);
// The window's parent when it is a child, else its owner.
HWND GetParentOwner(HWND hWnd);
// Moves a child window within the layout (deferred when the layout has a batch).
void RepositionWindow(AFX_SIZEPARENTPARAMS* lpLayout, HWND hWnd, LPCRECT lpRect);
// Sets a window's text only when it differs (avoids flicker and change notifications).
void SetWindowTextIfChanged(HWND hWnd, LPCTSTR lpszNew);
// The modal hook installed for tests (NULL normally).
VYX_MODAL_HOOK GetModalHook();

// Registers the layer's window classes (once).
void EnsureLayerClasses();
// Registers the common-control window classes (once) before templates that use them are made.
void EnsureCommonControls();

// Text of the layer's own prompts (MFC keeps them as resources of its DLL).
CString LayerPrompt(UINT nID);

} // namespace vyx_mfc_detail

// Prompt ids of the layer (the values MFC uses).
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF111
#define AFX_IDP_PARSE_INT_RANGE 0xF112
#define AFX_IDP_PARSE_REAL_RANGE 0xF113
#define AFX_IDP_PARSE_STRING_SIZE 0xF114
#define AFX_IDP_PARSE_RADIO_BUTTON 0xF115
#define AFX_IDP_PARSE_BYTE 0xF116
#define AFX_IDP_PARSE_UINT 0xF117
#define AFX_IDP_PARSE_DATETIME 0xF118
#define AFX_IDP_PARSE_CURRENCY 0xF119
