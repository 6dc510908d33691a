// The timed message box: its timer map, its layout, the count-down and the time-out.
#include "CDlgTimedMessageBox.h"
#include <algorithm>
#include <vector>

namespace {

// Running boxes by timer id, because a timer callback without a window gets nothing else to find
// its box by. The pointers are not owned; DoModal or the destructor takes them out. Access is
// under g_lock.
CMapPtrToPtr g_boxes(10);
CRITICAL_SECTION g_lock;
// Ties the critical section to the program's static lifetime, so that it is ready before main and
// no box has to create it.
struct LockInit
{
    LockInit() { ::InitializeCriticalSection(&g_lock); }
    ~LockInit() { ::DeleteCriticalSection(&g_lock); }
} g_lockInit;

// Stands in for MessageBoxW when set; NULL means the system's own.
TimedMessageBoxFunction g_pfnMessageBox = NULL;

// One pass over the children serves two searches: the text control, and the buttons that can
// replace a missing default button.
struct ChildSearch
{
    CDlgTimedMessageBox* pBox;
    std::vector<HWND>* pCandidates;
};

BOOL CALLBACK FindTextProc(HWND hWnd, LPARAM lParam)
{
    ChildSearch* s = reinterpret_cast<ChildSearch*>(lParam);
    const int id = ::GetDlgCtrlID(hWnd);
    // Ids below 10 are those of the message box buttons (IDOK is 1, IDHELP is 9).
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
    // The control is recognised by its present text, so m_strShown must still be what the box
    // displays when this runs.
    if (s->pBox->m_strShown.CompareNoCase(text.data()) == 0) {
        s->pBox->m_hwndText = hWnd;
        // Ends the enumeration, so the candidates are the buttons met before the text.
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

// The message box's own children: the text, and the icon beside it (shown or empty).
const int kTextId = 0xFFFF;
const int kIconId = 1088;

// Distances of the layout, in dialog units of the box's font.
const int kMarginDlu = 7;
const int kTextButtonGapDlu = 11;
const int kIconTextGapDlu = 7;
const int kButtonGapDlu = 4;
const int kButtonWidthDlu = 50;
const int kButtonHeightDlu = 14;
const int kButtonPaddingDlu = 6;
const int kTextMaxWidthDlu = 240;

// The font of the box's text and buttons, as the product's dialogs use it.
const wchar_t kFontFace[] = L"MS Shell Dlg";
const int kFontPoints = 8;

// Dialog units of a font: a quarter of its average character width, an eighth of its height.
struct DialogUnits
{
    // These values stay in force when the font cannot be measured. With them a margin of 7 units
    // is 11 pixels both ways, a button of 50 by 14 units is 75 by 23 pixels, and 240 units of text
    // are 360 pixels.
    int cx = 6;
    int cy = 13;
    int X(int dlu) const { return ::MulDiv(dlu, cx, 4); }
    int Y(int dlu) const { return ::MulDiv(dlu, cy, 8); }
};

DialogUnits UnitsOf(HDC hdc)
{
    DialogUnits units;
    TEXTMETRICW tm = {};
    SIZE size = {};
    static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (::GetTextMetricsW(hdc, &tm) && ::GetTextExtentPoint32W(hdc, letters, 52, &size)) {
        // The 52 letters divided by 26 give twice the average width; adding 1 before halving
        // rounds it. A total of 312 gives 12 and then 6, and 338 gives 13 and then 7.
        units.cx = (size.cx / 26 + 1) / 2;
        units.cy = tm.tmHeight;
    }
    return units;
}

// The rectangle the static text control needs for the text at most maxWidth wide: the flags are
// those a left-aligned static without prefix draws with.
SIZE TextExtent(HDC hdc, const CString& text, int maxWidth)
{
    // DT_CALCRECT draws nothing and only adjusts the rectangle: the height grows with the lines,
    // and the width shrinks to the text or widens for a word longer than maxWidth.
    RECT rc = {0, 0, maxWidth, 0};
    ::DrawTextW(hdc, text, text.GetLength(), &rc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SIZE size = {rc.right - rc.left, rc.bottom - rc.top};
    return size;
}

BOOL CALLBACK CollectButtonProc(HWND hWnd, LPARAM lParam)
{
    wchar_t className[16] = L"";
    ::GetClassNameW(hWnd, className, 16);
    // The box is not shown yet: a button of its own is one with the visible style.
    if ((::GetWindowLongW(hWnd, GWL_STYLE) & WS_VISIBLE) != 0 && _wcsicmp(className, L"BUTTON") == 0)
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

// Lays the box out anew in the font: the text (with the count-down at its longest) from the top
// left margin, beside the icon when the box has one (an empty icon control is hidden, so that it
// covers nothing), the buttons in a centred row below, the box sized to hold them and kept where
// the system centred it.
void LayOutBox(HWND hBox, HFONT hFont, const CString& text)
{
    // Without the text control or a font the box keeps the layout the system gave it.
    HWND hText = ::GetDlgItem(hBox, kTextId);
    if (hText == NULL || hFont == NULL)
        return;
    HWND hIcon = ::GetDlgItem(hBox, kIconId);
    const bool hasIcon = hIcon != NULL && ::SendMessageW(hIcon, STM_GETICON, 0, 0) != 0;
    if (hIcon != NULL && !hasIcon)
        ::ShowWindow(hIcon, SW_HIDE);
    std::vector<HWND> buttons;
    ::EnumChildWindows(hBox, CollectButtonProc, reinterpret_cast<LPARAM>(&buttons));
    // Enumeration order need not be screen order; sorting by the left edge keeps the buttons in
    // the sequence the system placed them.
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        ::GetWindowRect(a, &ra);
        ::GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });

    HDC hdc = ::GetDC(hBox);
    // Measuring depends on the selected font, so it is selected before any extent is taken and the
    // old one is put back before the DC is released.
    HGDIOBJ old = ::SelectObject(hdc, hFont);
    const DialogUnits u = UnitsOf(hdc);
    // The full screen is the fallback if the work area cannot be read.
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // At 6 pixels per average character the limit is 360, but on a work area 640 wide it is 320.
    const int maxWidth = std::min(u.X(kTextMaxWidthDlu), static_cast<int>(work.right - work.left) / 2);
    const SIZE extent = TextExtent(hdc, text, maxWidth);
    const int textWidth = extent.cx + 2, textHeight = extent.cy;  // 2: the static's own rounding of the last word
    int buttonWidth = u.X(kButtonWidthDlu);
    for (HWND hButton : buttons) {
        const int length = ::GetWindowTextLengthW(hButton);
        std::vector<wchar_t> caption(static_cast<size_t>(length) + 1, L'\0');
        ::GetWindowTextW(hButton, caption.data(), length + 1);
        const int captionWidth = TextExtent(hdc, caption.data(), work.right - work.left).cx;
        // All buttons get the width of the widest. With the 6-pixel font an 80-pixel caption needs
        // 80 + 2 * 9 = 98, more than the minimum of 75.
        buttonWidth = std::max(buttonWidth, captionWidth + 2 * u.X(kButtonPaddingDlu));
    }
    ::SelectObject(hdc, old);
    ::ReleaseDC(hBox, hdc);

    const int margin = u.X(kMarginDlu), top = u.Y(kMarginDlu);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON), iconHeight = ::GetSystemMetrics(SM_CYICON);
    // For example 11 + 32 + 11 = 54 with a 32-pixel icon, and 11 without one.
    const int textLeft = margin + (hasIcon ? iconWidth + u.X(kIconTextGapDlu) : 0);
    const int contentHeight = hasIcon ? std::max(iconHeight, textHeight) : textHeight;
    // The lower of icon and text is centred against the other: beside a 32-pixel icon, a 13-pixel
    // line starts 9 pixels below the top margin.
    const int textTop = top + (contentHeight - textHeight) / 2;
    const int buttonHeight = u.Y(kButtonHeightDlu), buttonGap = u.X(kButtonGapDlu);
    const int count = static_cast<int>(buttons.size());
    // There is one gap fewer than buttons: two of 75 with a gap of 6 make 156. The case of no
    // buttons is kept apart, as the formula would give a negative width.
    const int rowWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonGap : 0;
    const int clientWidth = std::max(textLeft + textWidth + margin, rowWidth + 2 * margin);
    const int buttonTop = top + contentHeight + u.Y(kTextButtonGapDlu);
    const int clientHeight = (count > 0 ? buttonTop + buttonHeight : top + contentHeight) + u.Y(kMarginDlu);

    ::SendMessageW(hText, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    ::SetWindowPos(hText, NULL, textLeft, textTop, textWidth, textHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (hasIcon)
        ::SetWindowPos(hIcon, NULL, margin, top + (contentHeight - iconHeight) / 2, iconWidth, iconHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    int x = (clientWidth - rowWidth) / 2;
    for (HWND hButton : buttons) {
        ::SendMessageW(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
        ::SetWindowPos(hButton, NULL, x, buttonTop, buttonWidth, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        x += buttonWidth + buttonGap;
    }

    // Turns the client size into a window size. Left and top become negative for the border and
    // caption, so the size is taken from the differences.
    RECT frame = {0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(hBox, GWL_STYLE)), FALSE, static_cast<DWORD>(::GetWindowLongW(hBox, GWL_EXSTYLE)));
    RECT now;
    ::GetWindowRect(hBox, &now);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Keeps the old centre: a box from 100 to 500 that becomes 300 wide starts at 150.
    int left = (now.left + now.right - width) / 2, topEdge = (now.top + now.bottom - height) / 2;
    // The lower bound is applied last, so a box larger than the work area keeps its left and top
    // edges in view.
    left = std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - width));
    topEdge = std::max(static_cast<int>(work.top), std::min(topEdge, static_cast<int>(work.bottom) - height));
    ::SetWindowPos(hBox, NULL, left, topEdge, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The box being shown by this thread, laid out when the system has built it (its WM_INITDIALOG
// has returned) and before it is first shown.
struct LayoutWatch
{
    // What the hook procedure needs to know, since the system passes it no pointer of the
    // caller's. It lives on DoModal's stack while the box is open.
    CDlgTimedMessageBox* pBox = NULL;
    HHOOK hHook = NULL;
    HFONT hFont = NULL;
};
// Per thread, like the hook itself, so boxes on different threads do not meet.
thread_local LayoutWatch* t_pWatch = NULL;

LRESULT CALLBACK InitDialogHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    LayoutWatch* pWatch = t_pWatch;
    // A set m_hwndBox means this box was already laid out, so dialogs created later on the thread
    // are passed over.
    if (nCode == HC_ACTION && pWatch != NULL && pWatch->pBox->m_hwndBox == NULL) {
        const CWPRETSTRUCT* pMsg = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (pMsg->message == WM_INITDIALOG) {
            // The box is not visible yet: the caption and class alone tell it.
            wchar_t className[16] = L"";
            ::GetClassNameW(pMsg->hwnd, className, 16);
            const int length = ::GetWindowTextLengthW(pMsg->hwnd);
            std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
            ::GetWindowTextW(pMsg->hwnd, text.data(), length + 1);
            if (wcscmp(className, L"#32770") == 0 && pWatch->pBox->m_strCaption.CompareNoCase(text.data()) == 0) {
                // Noting the window here also spares OnTick the search by caption.
                pWatch->pBox->m_hwndBox = pMsg->hwnd;
                LayOutBox(pMsg->hwnd, pWatch->hFont, pWatch->pBox->m_strShown);
            }
        }
    }
    return ::CallNextHookEx(pWatch != NULL ? pWatch->hHook : NULL, nCode, wParam, lParam);
}

HFONT CreateBoxFont()
{
    HDC hdc = ::GetDC(NULL);
    LOGFONTW lf = {};
    // A negative height asks for character height without the internal leading. At 96 dpi, 8
    // points are 8 * 96 / 72, rounded to 11. The caller has to delete the font.
    lf.lfHeight = -::MulDiv(kFontPoints, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(lf.lfFaceName, kFontFace);
    ::ReleaseDC(NULL, hdc);
    return ::CreateFontIndirectW(&lf);
}

} // namespace

// Hands back the previous function so that the caller can restore it; NULL brings back
// MessageBoxW.
TimedMessageBoxFunction SetTimedMessageBoxFunction(TimedMessageBoxFunction function)
{
    TimedMessageBoxFunction previous = g_pfnMessageBox;
    g_pfnMessageBox = function;
    return previous;
}

// Only stores the arguments; the timer and the window come with DoModal. A NULL count-down format
// becomes an empty one, which CurrentText takes as no count-down.
CDlgTimedMessageBox::CDlgTimedMessageBox(UINT nStyle, LPCTSTR lpszMessage, LPCTSTR lpszCaption, DWORD dwTimeout, int nDefaultId,
                                         LPCTSTR lpszCountdownFormat, HWND hwndOwner)
    : m_hwndOwner(hwndOwner), m_hwndBox(NULL), m_hwndText(NULL), m_hwndDefault(NULL), m_strMessage(lpszMessage),
      m_strCountdownFormat(lpszCountdownFormat != NULL ? lpszCountdownFormat : L""), m_strCaption(lpszCaption), m_nStyle(nStyle),
      m_nTimeout(dwTimeout), m_nStartTick(0), m_nTimerId(0), m_bRunning(FALSE), m_bTimedOut(FALSE), m_nDefaultId(nDefaultId)
{
}

CDlgTimedMessageBox::~CDlgTimedMessageBox()
{
    // DoModal clears the id when it finishes, so this acts only if it was left early, as by an
    // exception. The map must not keep a pointer to a dead box.
    if (m_nTimerId != 0) {
        ::EnterCriticalSection(&g_lock);
        ::KillTimer(NULL, m_nTimerId);
        g_boxes.RemoveKey(reinterpret_cast<void*>(m_nTimerId));
        ::LeaveCriticalSection(&g_lock);
    }
}

CString CDlgTimedMessageBox::CurrentText(DWORD dwLeftMs) const
{
    // 0xFFFFFFFF stands for no time limit, so there is nothing to count down.
    if (m_strCountdownFormat.IsEmpty() || m_nTimeout == 0xFFFFFFFF)
        return m_strMessage;
    CString suffix;
    // Whole seconds, rounded down: 4100 ms shows 4.
    suffix.Format(m_strCountdownFormat, static_cast<unsigned>(dwLeftMs / 1000));
    return m_strMessage + suffix;
}

int CDlgTimedMessageBox::DoModal(BOOL* pAnswered)
{
    ::EnterCriticalSection(&g_lock);
    // A timer without a window gets its id from the system, and its calls arrive through this
    // thread's message loop, which the message box runs while it is open. OnTick therefore runs
    // inside the call below.
    m_nTimerId = ::SetTimer(NULL, 0, 1000, TimedMessageBoxTimerProc);
    if (m_nTimerId != 0)
        g_boxes.SetAt(reinterpret_cast<void*>(m_nTimerId), this);
    ::LeaveCriticalSection(&g_lock);
    m_bRunning = TRUE;
    m_nStartTick = ::GetTickCount();
    // The text at its longest, which LayOutBox measures. A time-out of 5000 shows 5. For
    // 0xFFFFFFFF the sum wraps to 0, but CurrentText then ignores it.
    m_strShown = CurrentText(m_nTimeout + 1);
    LayoutWatch watch;
    watch.pBox = this;
    watch.hFont = CreateBoxFont();
    // A box opened while another is up on this thread puts its own watch in place and restores the
    // outer one afterwards.
    LayoutWatch* pOuter = t_pWatch;
    t_pWatch = &watch;
    // If the hook cannot be set, the box keeps the system's layout and FindWindows still finds it
    // at the first tick.
    watch.hHook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, InitDialogHookProc, NULL, ::GetCurrentThreadId());
    const int result = g_pfnMessageBox != NULL ? g_pfnMessageBox(m_hwndOwner, m_strShown, m_strCaption, m_nStyle)
                                               : ::MessageBoxW(m_hwndOwner, m_strShown, m_strCaption, m_nStyle);
    if (watch.hHook != NULL)
        ::UnhookWindowsHookEx(watch.hHook);
    t_pWatch = pOuter;
    // The box's controls use the font, so it is deleted only after the box has closed.
    if (watch.hFont != NULL)
        ::DeleteObject(watch.hFont);
    m_bRunning = FALSE;
    ::EnterCriticalSection(&g_lock);
    if (m_nTimerId != 0) {
        ::KillTimer(NULL, m_nTimerId);
        g_boxes.RemoveKey(reinterpret_cast<void*>(m_nTimerId));
    }
    // Tells the destructor that nothing is left to clean up.
    m_nTimerId = 0;
    ::LeaveCriticalSection(&g_lock);
    // Lets the caller tell a default answer given by the time-out from the same button pressed by
    // the user.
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
    // The lock covers only the lookup, so the window calls in OnTick do not hold up boxes of other
    // threads. A late tick of a removed timer finds no entry and is dropped.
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
    // Until both windows are known a tick does nothing, not even time out; the next one searches
    // again.
    if (m_hwndBox == NULL || m_hwndText == NULL)
        return;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    const DWORD elapsed = ::GetTickCount() - m_nStartTick;
    if (elapsed < m_nTimeout) {
        // The extra 100 ms make up for late ticks: 1015 ms into 5000, 3985 would show 3, but 4085
        // shows 4.
        m_strShown = CurrentText(m_nTimeout - elapsed + 100);
        ::SetWindowTextW(m_hwndText, m_strShown);
        return;
    }
    // The posted command looks like a click on the default button, so the box closes itself and
    // returns that id. Posting lets this callback return first.
    m_bTimedOut = TRUE;
    ::PostMessageW(m_hwndBox, WM_COMMAND, static_cast<WPARAM>(m_nDefaultId), reinterpret_cast<LPARAM>(m_hwndDefault));
}

// Each handle is searched for only while it is still NULL, so later ticks cost little.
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
            // The box has no button with the wanted id, so the first collected one takes its
            // place, and its id becomes the answer on time-out. The candidates are filled only in
            // a call that also searches for the text.
            m_hwndDefault = candidates.front();
            m_nDefaultId = ::GetDlgCtrlID(m_hwndDefault);
        }
    }
}
