// The toast manager: the toasts' items by kind, their stacking, the clicks on their items, the
// settings the ticks change and the set-up of an online device.
#include "CPopupControl.h"
#include "CEngUIApp.h"
#include "TrayIds.h"
#include "Profile.h"
#include "VyxDevCfg.h"
#include "Vyxw32sup.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <memory>
#include <vector>
#include "ResourceText.h"

// Shows toasts of kinds 1 to 4 and acts on the clicks in them. Show lets LayoutToast build the
// items, displays the toast with this object's hidden window as owner, and PlaceToast stacks it
// above the open ones in m_listToasts. The toolkit reports back to that window, where
// OnPopupNotify chooses the action by item id, so the ids in LayoutToast and the cases there must
// agree. Closing takes a toast off the list and posts its deletion. Text, size, tick states and
// suppress key belong to the manager, not to a single toast.
const wchar_t kResponseEventName[] = L"Global\\ResponseReceived";

namespace {

// The deferred deletion of a closed toast: after the toast's own notification has returned.
const UINT WM_DELETE_TOAST = WM_APP + 1;

const COLORREF kWhite = RGB(255, 255, 255);

// AfxFindResourceHandle finds the module that holds the icon, which need not be the executable,
// and LoadImageW allows an explicit size.
HICON LoadSizedIcon(UINT nId, int size)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(nId), RT_GROUP_ICON);
    return static_cast<HICON>(::LoadImageW(hInst, MAKEINTRESOURCEW(nId), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

CXTPPopupItem* AddText(CXTPPopupControl* pPopup, int l, int t, int r, int b, LPCTSTR text, int align, BOOL bold, BOOL link, int id = 0)
{
    CRect rc(l, t, r, b);
    CXTPPopupItem* pItem = pPopup->AddItem(new CXTPPopupItem(&rc, text));
    pItem->SetTextAlignment(align);
    pItem->SetTextColor(kWhite);
    pItem->SetBold(bold);
    pItem->SetHyperLink(link);
    // Items without an id are plain text; OnPopupNotify reacts to the ids set in LayoutToast.
    if (id != 0)
        pItem->SetID(id);
    return pItem;
}

CXTPPopupItem* AddIcon(CXTPPopupControl* pPopup, int l, int t, int r, int b, UINT icon)
{
    CRect rc(l, t, r, b);
    CXTPPopupItem* pItem = pPopup->AddItem(new CXTPPopupItem(&rc));
    pItem->SetIcon(LoadSizedIcon(icon, 24));
    return pItem;
}

// A toast's own rectangle in screen coordinates, from its bottom-right position and size.
CRect ToastRect(CXTPPopupControl* pPopup)
{
    const CPoint pos = pPopup->GetPopupPos();
    const CSize size = pPopup->GetPopupSize();
    // Position (1900, 1000) with size 170 by 130 gives the rectangle 1730, 870 to 1900, 1000.
    return CRect(pos.x - size.cx, pos.y - size.cy, pos.x, pos.y);
}

// A copy, because closing a toast removes it from m_listToasts through OnPopupNotify; a loop over
// the list itself would lose its position.
std::vector<CXTPPopupControl*> ToastsOf(const CPtrList& list)
{
    std::vector<CXTPPopupControl*> toasts;
    for (POSITION pos = list.GetHeadPosition(); pos != NULL;)
        toasts.push_back(static_cast<CXTPPopupControl*>(list.GetNext(pos)));
    return toasts;
}

} // namespace

CPopupControl& ThePopupControl()
{
    // Created at the first call with these start values; SetOptions replaces them for later
    // toasts.
    static CPopupControl popup(L"", 2, 350, 3000, TRUE);
    return popup;
}

// The 10 for m_listToasts is the step in which the list grows its storage, not a limit on the
// number of toasts.
CPopupControl::CPopupControl(LPCTSTR lpszText, int nAnimation, int nAnimateDelay, int nShowDelay, BOOL bAllowMove)
    : m_nWidth(170), m_nHeight(130), m_nAnswer(0), m_strText(lpszText), m_nOffsetX(0), m_nAnimation(nAnimation),
      m_nAnimateDelay(nAnimateDelay), m_nShowDelay(nShowDelay), m_bAllowMove(bAllowMove), m_bDontShowAgain(FALSE),
      m_nTimeOutFailedLogToast(0), m_listToasts(10), m_pCurrent(NULL)
{
    m_szSuppressKey[0] = L'\0';
    // Both coordinates at -1 mean that no position has been reported yet; PlaceToast then keeps
    // the toolkit's own.
    m_ptLast.x = m_ptLast.y = -1;
}

CPopupControl::~CPopupControl()
{
    // A toast still on the list has no deletion posted, since OnPopupNotify takes it off before
    // posting, so nothing is deleted twice here.
    for (CXTPPopupControl* p : ToastsOf(m_listToasts))
        delete p;
    m_listToasts.RemoveAll();
    if (m_hWnd != NULL)
        DestroyWindow();
}

// Affects toasts shown from now on; those already open took their values in Show.
void CPopupControl::SetOptions(LPCTSTR lpszText, int nAnimation, int nAnimateDelay, int nShowDelay, BOOL bAllowMove)
{
    m_strText = lpszText;
    m_nAnimation = nAnimation;
    m_nAnimateDelay = nAnimateDelay;
    m_nShowDelay = nShowDelay;
    m_bAllowMove = bAllowMove;
}

BOOL CPopupControl::CreateOwnerWindow()
{
    if (m_hWnd != NULL)
        return TRUE;
    // The window is created without WS_VISIBLE and serves as the target of the toolkit's
    // notifications and of WM_DELETE_TOAST. Later calls find it and answer TRUE.
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL);
}

void CPopupControl::LayoutToast(CXTPPopupControl* pPopup, int nKind)
{
    const int W = m_nWidth, H = m_nHeight, X = m_nOffsetX;
    pPopup->RemoveAllItems();
    pPopup->SetTheme(new CXTPPopupPaintManager);
    CRect rc(0, 0, W, H);
    pPopup->AddItem(new CXTPPopupItem(&rc, NULL, RGB(10, 10, 10), kWhite));
    // At 170 by 130 this inner panel runs from 5, 25 to 165, 125, which leaves the caption strip
    // above it.
    rc.SetRect(5, 25, W - 5, H - 5);
    pPopup->AddItem(new CXTPPopupItem(&rc, NULL, RGB(70, 70, 70), RGB(200, 200, 200)));

    CString caption;
    CEngUIApp* pApp = GetTrayApp();
    // Kind 3 takes the OEM product name and falls back to the default one when there is no
    // application object or the name is empty. Kind 4 brings its own question and overwrites
    // m_strText with it, so that text stays until SetOptions or another kind 4 changes it.
    switch (nKind) {
    case 3:
        caption = pApp != NULL && pApp->m_oemInfo.oemProductName[0] != L'\0' ? CString(pApp->m_oemInfo.oemProductName) : CString(kDefaultProductName);
        break;
    case 4:
        caption = LoadText(IDS_TOAST_PURGE_CAPTION);
        m_strText = LoadText(IDS_TOAST_PURGE_QUESTION);
        break;
    default:
        caption = LoadText(IDS_TOAST_STATUS_CAPTION);
        break;
    }
    if (nKind != 3)
        AddText(pPopup, 8, 50, W - 8, H - 8, m_strText, 0x11, FALSE, FALSE)->CalculateHeight();
    AddText(pPopup, 5, 0, W, 25, caption, 0x24, TRUE, FALSE);
    if (nKind == 3)
        AddText(pPopup, 7, 40, W - 7, 120, m_strText, 0x11, TRUE, FALSE)->CalculateHeight();

    // A square of 13 by 13 in the top right corner; for a width of 170 it runs from 151 to 164.
    rc.SetRect(W - 19, 6, W - 6, 19);
    CXTPPopupItem* pClose = pPopup->AddItem(new CXTPPopupItem(&rc));
    pClose->SetIcons(IDB_TOAST_CLOSE, 0, xtpPopupItemIconNormal | xtpPopupItemIconSelected | xtpPopupItemIconPressed);
    // The same id as the dismiss link of kind 3, so both take the same path in OnPopupNotify.
    pClose->SetID(-1);

    switch (nKind) {
    case 2: {
        CXTPPopupItem* pTick = AddText(pPopup, 17, 80, 45, 107, L"", 0x24, FALSE, FALSE, -10);
        // Draws the value the member has now; nothing here reads the file, so a fresh tick needs
        // ReadTimeOutFailedLogToast before Show.
        pTick->SetIcons(m_nTimeOutFailedLogToast == 1 ? IDB_TOAST_TICKED : IDB_TOAST_UNTICKED, RGB(255, 0, 255),
                        xtpPopupItemIconNormal | xtpPopupItemIconSelected);
        AddText(pPopup, X + 40, 60, W - 5, 115, LoadText(IDS_TOAST_LOG_TIMEOUT), 0x24, FALSE, FALSE);
        // Id -9 has a second use: Show recognises the earlier failed-log toasts by it.
        AddText(pPopup, X + 15, 100, X + 190, 115, LoadText(IDS_TOAST_VIEW_LOG), 0x24, TRUE, TRUE, -9);
        break;
    }
    case 3: {
        CXTPPopupItem* pTick = AddText(pPopup, 15, 90, 45, 107, L"", 0x24, TRUE, FALSE, -4);
        pTick->SetIcons(IDB_TOAST_UNTICKED, RGB(255, 0, 255), xtpPopupItemIconNormal | xtpPopupItemIconSelected);
        AddText(pPopup, X + 50, 80, W - 5, 115, LoadText(IDS_TOAST_DONT_SHOW_AGAIN), 0x24, TRUE, FALSE);
        // These rows reach 145 down and X + 190 across, more than the constructor's 170 by 130, so
        // m_nWidth and m_nHeight have to be raised before Show for them to fit.
        AddIcon(pPopup, X + 15, 120, X + 15, 137, IDI_TOAST_YES);
        AddText(pPopup, X + 45, 120, X + 95, 145, LoadText(IDS_TOAST_SET_UP), 0x24, TRUE, TRUE, -6);
        AddIcon(pPopup, X + 105, 120, X + 105, 137, IDI_TOAST_NO);
        AddText(pPopup, X + 135, 120, X + 190, 145, LoadText(IDS_TOAST_DISMISS), 0x24, TRUE, TRUE, -1);
        break;
    }
    case 4:
        AddIcon(pPopup, X + 15, 90, X + 15, 107, IDI_TOAST_YES);
        AddText(pPopup, X + 45, 90, X + 95, 115, LoadText(IDS_TOAST_PURGE_YES), 0x24, TRUE, TRUE, -11);
        AddIcon(pPopup, X + 105, 90, X + 105, 107, IDI_TOAST_NO);
        AddText(pPopup, X + 135, 90, X + 190, 115, LoadText(IDS_TOAST_PURGE_NO), 0x24, TRUE, TRUE, -12);
        break;
    default:
        break;
    }
    pPopup->RedrawControl();
}

BOOL CPopupControl::Show(int nKind)
{
    // Other kinds are refused before a window or toast is created.
    if (nKind < 1 || nKind > 4)
        return FALSE;
    if (!CreateOwnerWindow())
        return FALSE;
    CXTPPopupControl* pPopup = new CXTPPopupControl;
    // Set before the toast is shown, because PlaceToast works on m_pCurrent.
    m_pCurrent = pPopup;

    if (nKind == 3)
        wcscpy_s(m_szSuppressKey, L"SuppressToast_OnlineDevices");
    // Kept aside because an unticked time-out replaces the delay with -1 for this one toast; it is
    // put back before Show can return.
    const int showDelay = m_nShowDelay;
    std::vector<CXTPPopupControl*> replaced;
    if (nKind == 2) {
        // Only gathered here. They are closed after the new toast is up, so a failed Show leaves
        // the old ones standing.
        for (CXTPPopupControl* p : ToastsOf(m_listToasts)) {
            if (p->FindItem(-9) != NULL)
                replaced.push_back(p);
        }
        if (m_nTimeOutFailedLogToast == 0)
            m_nShowDelay = -1;
    }
    LayoutToast(pPopup, nKind);
    pPopup->SetPopupAnimation(m_nAnimation);
    pPopup->SetAnimateDelay(m_nAnimateDelay);
    pPopup->SetShowDelay(m_nShowDelay);
    pPopup->SetTransparency(255);
    pPopup->SetPopupSize(CSize(m_nWidth, m_nHeight));
    pPopup->AllowMove(m_bAllowMove);
    m_nShowDelay = showDelay;
    // A toast that did not show is not on the list yet, so it is deleted directly.
    if (!pPopup->Show(this)) {
        m_pCurrent = NULL;
        delete pPopup;
        return FALSE;
    }
    // The earlier failed-log toasts go (each removes itself from the list when it closes).
    for (CXTPPopupControl* p : replaced)
        p->Close();
    // Runs after the replaced toasts have closed, so the places of those that left the list count
    // as free, and before the new toast joins the list.
    PlaceToast(m_nWidth, m_nHeight);
    m_listToasts.AddTail(pPopup);
    return TRUE;
}

// Moves the new toast up until it covers no earlier one. With toasts of 170 by 130 whose bottoms
// are at 1000 and 870, a new one starting at 1000 hits the first and moves to 870, hits the second
// and moves to 740, and a last pass finds nothing.
void CPopupControl::PlaceToast(int nWidth, int nHeight)
{
    CXTPPopupControl* pPopup = m_pCurrent;
    if (pPopup == NULL)
        return;
    // Only the pair -1, -1 means unknown; a single -1 can be a real coordinate on a desktop with
    // several monitors.
    if (m_ptLast.x != -1 || m_ptLast.y != -1)
        pPopup->SetPopupPos(CPoint(m_ptLast));
    CPoint pos = pPopup->GetPopupPos();
    CRect rc(pos.x - nWidth, pos.y - nHeight, pos.x, pos.y);
    const std::vector<CXTPPopupControl*> earlier = ToastsOf(m_listToasts);
    bool moved = true;
    // A move can bring the toast onto one that was already checked, hence another full pass after
    // each change. The loop ends because every move puts the bottom edge higher, on the top of the
    // toast it hit; edges that merely touch do not intersect.
    while (moved) {
        moved = false;
        for (CXTPPopupControl* p : earlier) {
            if (p == pPopup)
                continue;
            CRect other = ToastRect(p), overlap;
            if (overlap.IntersectRect(&rc, &other)) {
                pos.y = other.top;
                rc.SetRect(pos.x - nWidth, pos.y - nHeight, pos.x, pos.y);
                moved = true;
            }
        }
    }
    pPopup->SetPopupPos(pos);
}

void CPopupControl::CloseAll()
{
    // Each Close leads to OnPopupNotify, which empties the list and posts the deletions taken out
    // below.
    for (CXTPPopupControl* p : ToastsOf(m_listToasts))
        p->Close();
    // Deletions still waiting in the queue run now.
    MSG msg;
    // InitInstance calls this after its message loop has ended, so nobody would dispatch these
    // messages any more. The test of m_hWnd matters: with NULL, PeekMessageW would look at the
    // messages of the whole thread.
    while (m_hWnd != NULL && ::PeekMessageW(&msg, m_hWnd, WM_DELETE_TOAST, WM_DELETE_TOAST, PM_REMOVE))
        delete reinterpret_cast<CXTPPopupControl*>(msg.lParam);
}

// Starts the closing and nothing else; the object is deleted later through WM_DELETE_TOAST, so
// callers must not delete it themselves.
void CPopupControl::CloseToast(CXTPPopupControl* pPopup)
{
    if (pPopup != NULL)
        pPopup->Close();
}

LRESULT CPopupControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Arrives here because Show passes this window to the toast as its owner.
    if (message == XTPWM_POPUPCONTROL_NOTIFY)
        return OnPopupNotify(wParam, lParam);
    if (message == WM_DELETE_TOAST) {
        delete reinterpret_cast<CXTPPopupControl*>(lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// For a click lParam is the item, for a change of state or position it is the toast itself.
LRESULT CPopupControl::OnPopupNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == XTP_PCN_ITEMCLICK) {
        CXTPPopupItem* pItem = reinterpret_cast<CXTPPopupItem*>(lParam);
        if (pItem == NULL)
            return 0;
        CXTPPopupControl* pPopup = pItem->GetPopupControl();
        switch (pItem->GetID()) {
        case -4:
            // Flips the flag and the picture; the setting is written when the toast is closed.
            m_bDontShowAgain = !m_bDontShowAgain;
            pItem->SetIcons(m_bDontShowAgain ? IDB_TOAST_TICKED : IDB_TOAST_UNTICKED, RGB(255, 0, 255), xtpPopupItemIconNormal | xtpPopupItemIconSelected);
            break;
        case -10:
            // Read again first, so that the click flips the stored value and not an old copy: 0
            // becomes 1, any other value becomes 0. If the file cannot be opened, the member's own
            // value is flipped.
            ReadTimeOutFailedLogToast();
            m_nTimeOutFailedLogToast = m_nTimeOutFailedLogToast != 0 ? 0 : 1;
            pItem->SetIcons(m_nTimeOutFailedLogToast == 1 ? IDB_TOAST_TICKED : IDB_TOAST_UNTICKED, RGB(255, 0, 255), xtpPopupItemIconNormal | xtpPopupItemIconSelected);
            WriteTimeOutFailedLogToast();
            break;
        case -1:
            if (m_bDontShowAgain)
                WriteMessagingSetting(1, m_szSuppressKey);
            CloseToast(pPopup);
            break;
        case -6:
            if (m_bDontShowAgain)
                WriteMessagingSetting(1, m_szSuppressKey);
            // Closed first, since the set-up runs a function of another library and returns only
            // when that has ended.
            CloseToast(pPopup);
            SetUpOnlineDevice();
            break;
        case -9: {
            // Copied before the toast closes, so the steps below do not depend on what happens to
            // the member meanwhile.
            const CString target = m_strLinkTarget;
            CloseToast(pPopup);
            if (IsEngineLogFile(target))
                ::ShellExecuteW(NULL, L"open", target, NULL, NULL, SW_SHOWNORMAL);
            break;
        }
        case -11:
        case -12: {
            // Yes is 2 and no is 1, which keeps both apart from the 0 that m_nAnswer starts with.
            // The id is read before the toast closes.
            const LONG answer = pItem->GetID() == -11 ? 2 : 1;
            CloseToast(pPopup);
            // Opened, not created: when no process holds the event, nobody is waiting and the
            // answer is dropped. The Global prefix lets it be found from another session.
            HANDLE hEvent = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, kResponseEventName);
            if (hEvent != NULL) {
                // Stored before the event is set, so that whoever wakes up reads the new answer.
                InterlockedExchange(&m_nAnswer, answer);
                ::SetEvent(hEvent);
                ::CloseHandle(hEvent);
            }
            break;
        }
        default:
            break;
        }
        return 0;
    }
    if (wParam == XTP_PCN_STATECHANGED) {
        CXTPPopupControl* pPopup = reinterpret_cast<CXTPPopupControl*>(lParam);
        if (pPopup != NULL && pPopup->GetPopupState() == xtpPopupStateClosed) {
            // Covers the toasts that close without a click on -1 or -6. After such a click it
            // writes the same value once more; with an empty key, before the first kind 3, it
            // writes nothing.
            if (m_bDontShowAgain && m_szSuppressKey[0] != L'\0')
                WriteMessagingSetting(1, m_szSuppressKey);
            // Being on the list is the condition for the posted deletion, so a second closed
            // notification for the same toast posts nothing.
            if (POSITION pos = m_listToasts.Find(pPopup)) {
                m_listToasts.RemoveAt(pos);
                // Otherwise PlaceToast could still work on a toast that is waiting to be deleted.
                if (m_pCurrent == pPopup)
                    m_pCurrent = NULL;
                // The toast is still inside its own code: it goes once that has returned.
                ::PostMessageW(m_hWnd, WM_DELETE_TOAST, 0, reinterpret_cast<LPARAM>(pPopup));
            }
        }
        return 0;
    }
    if (wParam == XTP_PCN_POSCHANGED) {
        CXTPPopupControl* pPopup = reinterpret_cast<CXTPPopupControl*>(lParam);
        if (pPopup != NULL) {
            const CPoint pos = pPopup->GetPopupPos();
            // The last position reported by whichever toast moved; PlaceToast starts the next one
            // there.
            m_ptLast.x = pos.x;
            m_ptLast.y = pos.y;
        }
    }
    return 0;
}

DWORD CPopupControl::ReadTimeOutFailedLogToast(LPCWSTR lpszKey)
{
    HSVCPROFILE profile = NULL;
    const DWORD rc = SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile);
    // The member keeps its value when the file cannot be opened.
    if (rc != 0)
        return rc;
    ProfileGetDword(profile, L"messaging", lpszKey, m_nTimeOutFailedLogToast);
    SvcReleaseProfile(profile);
    return 0;
}

DWORD CPopupControl::WriteTimeOutFailedLogToast(LPCWSTR lpszKey)
{
    return WriteMessagingSetting(m_nTimeOutFailedLogToast, lpszKey);
}

// Answers the code of the failed open or, once the file is open, that of the write; the profile is
// released either way.
DWORD CPopupControl::WriteMessagingSetting(int nValue, LPCWSTR lpszKey)
{
    HSVCPROFILE profile = NULL;
    DWORD rc = SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile);
    if (rc != 0)
        return rc;
    rc = ProfilePutDword(profile, L"messaging", lpszKey, static_cast<DWORD>(nValue));
    SvcReleaseProfile(profile);
    return rc;
}

// Says yes only to an existing .log file directly in the logs folder, and no as soon as one step
// fails. The click on -9 relies on this before it hands the path to the shell.
BOOL CPopupControl::IsEngineLogFile(LPCTSTR lpszPath)
{
    if (lpszPath == NULL || *lpszPath == L'\0')
        return FALSE;
    char logs[SVC_MAX_PATH] = "";
    if (SvcGetPathMap(SVC_FOLDER_LOGS, logs) != 0)
        return FALSE;
    wchar_t folder[SVC_MAX_PATH] = L"";
    if (SvcUtf8ToUnicode(folder, SVC_MAX_PATH, logs) == NULL)
        return FALSE;
    wchar_t full[4096] = L"";
    wchar_t* name = NULL;
    // Resolves "." and ".." before the folder is compared. A result of 4096 or more means the
    // buffer was too small, and name stays NULL for a path that ends in a backslash.
    const DWORD n = ::GetFullPathNameW(lpszPath, 4096, full, &name);
    if (n == 0 || n >= 4096 || name == NULL || name == full)
        return FALSE;
    // The file's own folder must be the logs folder itself (no link to any other file).
    const CString parent(full, static_cast<int>(name - full - 1));
    // For "C:\logs\a.log" the parent is "C:\logs", as the backslash is dropped, so the mapped
    // folder has to come without one too. "C:\logs\old\a.log" fails, because its parent is the
    // subfolder.
    if (parent.CompareNoCase(folder) != 0)
        return FALSE;
    if (CString(::PathFindExtensionW(full)).CompareNoCase(L".log") != 0)
        return FALSE;
    // The name alone is not enough: the file must exist, and a folder called x.log is refused.
    const DWORD attributes = ::GetFileAttributesW(full);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void CPopupControl::SetUpOnlineDevice()
{
    CEngUIApp* pApp = GetTrayApp();
    CControl* pControl = pApp != NULL ? pApp->m_pControl : NULL;
    if (pControl == NULL)
        return;
    std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
    if (pControl->JbrSdsGetAddDeviceTypes(-1, types.get()) != 0)
        return;
    // Stays zero when no type with media type 10 is offered, and is then passed on like that.
    Instance hSDD = {0};
    const int capacity = static_cast<int>(sizeof(types->type) / sizeof(types->type[0]));
    for (int i = 0; i < types->numTypes && i < capacity; i++) {
        if (types->type[i].mediaType == 10) {
            hSDD = types->type[i].hSDD;
            break;
        }
    }
    std::vector<wchar_t> library(4096, L'\0');
    wchar_t symbol[256] = L"";
    if (pControl->JbrSdsGetDeviceInterface(hSDD, 0, library.data(), symbol) != 0)
        return;
    // A UTF-16 unit takes at most three bytes in UTF-8, so four per unit hold the whole path and
    // leave some room for SvcExpandMacros, which works on this buffer in place.
    std::vector<char> utf8(4 * 4096, '\0');
    if (SvcUnicodeToUtf8(utf8.data(), static_cast<DWORD>(utf8.size()), library.data()) == NULL ||
        SvcExpandMacros(utf8.data(), static_cast<DWORD>(utf8.size())) != 0 ||
        SvcUtf8ToUnicode(library.data(), static_cast<DWORD>(library.size()), utf8.data()) == NULL)
        return;
    // Only a library named by its full path is loaded: never one the search path finds.
    if (::PathIsRelativeW(library.data()) || wcsstr(library.data(), L"..") != NULL)
        return;
    // GetProcAddress takes narrow names only, so the symbol has to be converted as well.
    char entryName[256] = "";
    if (SvcUnicodeToUtf8(entryName, sizeof(entryName), symbol) == NULL)
        return;
    // With this flag the library's own dependencies are looked for in its folder first, which
    // requires the full path tested above.
    HMODULE hLibrary = ::LoadLibraryExW(library.data(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (hLibrary == NULL)
        return;
    VyxDeviceConfigEntry entry = reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(::GetProcAddress(hLibrary, entryName)));
    // The library is released right after this call, so the function has to be finished with its
    // windows and threads when it returns.
    if (entry != NULL)
        entry(pControl, m_hWnd, hSDD, NULL, 0, TRUE);
    ::FreeLibrary(hLibrary);
}
