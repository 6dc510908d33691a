// The timed message box: its timer map, the count-down and the time-out.
#include "CDlgTimedMessageBox.h"
#include <vector>

namespace {

CMapPtrToPtr g_boxes(10);
CRITICAL_SECTION g_lock;
struct LockInit
{
    LockInit() { ::InitializeCriticalSection(&g_lock); }
    ~LockInit() { ::DeleteCriticalSection(&g_lock); }
} g_lockInit;

TimedMessageBoxFunction g_pfnMessageBox = NULL;

struct ChildSearch
{
    CDlgTimedMessageBox* pBox;
    std::vector<HWND>* pCandidates;
};

BOOL CALLBACK FindTextProc(HWND hWnd, LPARAM lParam)
{
    ChildSearch* s = reinterpret_cast<ChildSearch*>(lParam);
    const int id = ::GetDlgCtrlID(hWnd);
    if (id < 10) {
        s->pCandidates->push_back(hWnd);
        return TRUE;
    }
    wchar_t className[32] = L"";
    ::GetClassNameW(hWnd, className, 32);
    if (_wcsicmp(className, L"STATIC") != 0)
        return TRUE;
    const int length = ::GetWindowTextLengthW(hWnd);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(hWnd, text.data(), length + 1);
    if (s->pBox->m_strShown.CompareNoCase(text.data()) == 0) {
        s->pBox->m_hwndText = hWnd;
        return FALSE;
    }
    return TRUE;
}

struct BoxSearch
{
    const CString* pCaption;
    HWND found;
};

// A visible dialog of this thread (the message box runs on it) with the caption.
BOOL CALLBACK FindBoxProc(HWND hWnd, LPARAM lParam)
{
    BoxSearch* s = reinterpret_cast<BoxSearch*>(lParam);
    if (!::IsWindowVisible(hWnd))
        return TRUE;
    wchar_t className[16] = L"";
    ::GetClassNameW(hWnd, className, 16);
    if (wcscmp(className, L"#32770") != 0)
        return TRUE;
    const int length = ::GetWindowTextLengthW(hWnd);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(hWnd, text.data(), length + 1);
    if (s->pCaption->CompareNoCase(text.data()) == 0) {
        s->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

TimedMessageBoxFunction SetTimedMessageBoxFunction(TimedMessageBoxFunction function)
{
    TimedMessageBoxFunction previous = g_pfnMessageBox;
    g_pfnMessageBox = function;
    return previous;
}

CDlgTimedMessageBox::CDlgTimedMessageBox(UINT nStyle, LPCTSTR lpszMessage, LPCTSTR lpszCaption, DWORD dwTimeout, int nDefaultId,
                                         LPCTSTR lpszCountdownFormat, HWND hwndOwner)
    : m_hwndOwner(hwndOwner), m_hwndBox(NULL), m_hwndText(NULL), m_hwndDefault(NULL), m_strMessage(lpszMessage),
      m_strCountdownFormat(lpszCountdownFormat != NULL ? lpszCountdownFormat : L""), m_strCaption(lpszCaption), m_nStyle(nStyle),
      m_nTimeout(dwTimeout), m_nStartTick(0), m_nTimerId(0), m_bRunning(FALSE), m_bTimedOut(FALSE), m_nDefaultId(nDefaultId)
{
}

CDlgTimedMessageBox::~CDlgTimedMessageBox()
{
    if (m_nTimerId != 0) {
        ::EnterCriticalSection(&g_lock);
        ::KillTimer(NULL, m_nTimerId);
        g_boxes.RemoveKey(reinterpret_cast<void*>(m_nTimerId));
        ::LeaveCriticalSection(&g_lock);
    }
}

CString CDlgTimedMessageBox::CurrentText(DWORD dwLeftMs) const
{
    if (m_strCountdownFormat.IsEmpty() || m_nTimeout == 0xFFFFFFFF)
        return m_strMessage;
    CString suffix;
    suffix.Format(m_strCountdownFormat, static_cast<unsigned>(dwLeftMs / 1000));
    return m_strMessage + suffix;
}

int CDlgTimedMessageBox::DoModal(BOOL* pAnswered)
{
    ::EnterCriticalSection(&g_lock);
    m_nTimerId = ::SetTimer(NULL, 0, 1000, TimedMessageBoxTimerProc);
    if (m_nTimerId != 0)
        g_boxes.SetAt(reinterpret_cast<void*>(m_nTimerId), this);
    ::LeaveCriticalSection(&g_lock);
    m_bRunning = TRUE;
    m_nStartTick = ::GetTickCount();
    m_strShown = CurrentText(m_nTimeout + 1);
    const int result = g_pfnMessageBox != NULL ? g_pfnMessageBox(m_hwndOwner, m_strShown, m_strCaption, m_nStyle)
                                               : ::MessageBoxW(m_hwndOwner, m_strShown, m_strCaption, m_nStyle);
    m_bRunning = FALSE;
    ::EnterCriticalSection(&g_lock);
    if (m_nTimerId != 0) {
        ::KillTimer(NULL, m_nTimerId);
        g_boxes.RemoveKey(reinterpret_cast<void*>(m_nTimerId));
    }
    m_nTimerId = 0;
    ::LeaveCriticalSection(&g_lock);
    if (pAnswered != NULL)
        *pAnswered = !m_bTimedOut;
    return result;
}

int CDlgTimedMessageBox::MessageBox(UINT nStyle, LPCTSTR lpszMessage, LPCTSTR lpszCaption, DWORD dwTimeout, int nDefaultId,
                                    LPCTSTR lpszCountdownFormat, HWND hwndOwner, BOOL* pAnswered)
{
    CDlgTimedMessageBox box(nStyle, lpszMessage, lpszCaption, dwTimeout, nDefaultId, lpszCountdownFormat, hwndOwner);
    return box.DoModal(pAnswered);
}

void CALLBACK TimedMessageBoxTimerProc(HWND, UINT, UINT_PTR idEvent, DWORD)
{
    void* pBox = NULL;
    ::EnterCriticalSection(&g_lock);
    const BOOL found = g_boxes.Lookup(reinterpret_cast<void*>(idEvent), pBox);
    ::LeaveCriticalSection(&g_lock);
    if (found && pBox != NULL)
        static_cast<CDlgTimedMessageBox*>(pBox)->OnTick();
}

void CDlgTimedMessageBox::OnTick()
{
    if (!m_bRunning)
        return;
    FindWindows();
    if (m_hwndBox == NULL || m_hwndText == NULL)
        return;
    const DWORD elapsed = ::GetTickCount() - m_nStartTick;
    if (elapsed < m_nTimeout) {
        m_strShown = CurrentText(m_nTimeout - elapsed + 100);
        ::SetWindowTextW(m_hwndText, m_strShown);
        return;
    }
    m_bTimedOut = TRUE;
    ::PostMessageW(m_hwndBox, WM_COMMAND, static_cast<WPARAM>(m_nDefaultId), reinterpret_cast<LPARAM>(m_hwndDefault));
}

void CDlgTimedMessageBox::FindWindows()
{
    std::vector<HWND> candidates;
    if (m_hwndBox == NULL) {
        // Only this thread's dialogs: a window of another program with the same caption is not ours.
        BoxSearch search = {&m_strCaption, NULL};
        ::EnumThreadWindows(::GetCurrentThreadId(), FindBoxProc, reinterpret_cast<LPARAM>(&search));
        m_hwndBox = search.found;
    }
    if (m_hwndBox != NULL && m_hwndText == NULL) {
        ChildSearch search = {this, &candidates};
        ::EnumChildWindows(m_hwndBox, FindTextProc, reinterpret_cast<LPARAM>(&search));
    }
    if (m_hwndBox != NULL && m_hwndDefault == NULL) {
        m_hwndDefault = ::GetDlgItem(m_hwndBox, m_nDefaultId);
        if (m_hwndDefault == NULL && !candidates.empty()) {
            m_hwndDefault = candidates.front();
            m_nDefaultId = ::GetDlgCtrlID(m_hwndDefault);
        }
    }
}
