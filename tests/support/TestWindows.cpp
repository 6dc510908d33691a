#include "TestWindows.h"
#include "TestWait.h"
#include <commctrl.h>
#include <wincodec.h>
#include <algorithm>

namespace vyxtest {

namespace {

BOOL CALLBACK FindChildProc(HWND hWnd, LPARAM lParam)
{
    auto* p = reinterpret_cast<std::pair<int, HWND>*>(lParam);
    if (::GetDlgCtrlID(hWnd) == p->first) {
        p->second = hWnd;
        return FALSE;
    }
    return TRUE;
}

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
    std::pair<int, HWND> search(nID, static_cast<HWND>(NULL));
    ::EnumChildWindows(hWndParent, FindChildProc, reinterpret_cast<LPARAM>(&search));
    return search.second;
}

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
        if (::GetWindowLongW(hWnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
            ::SendMessageW(hWnd, LB_SETSEL, TRUE, nIndex);
        } else if (::SendMessageW(hWnd, LB_SETCURSEL, static_cast<WPARAM>(nIndex), 0) == LB_ERR && nIndex != -1)
            return false;
        NotifyParent(hWnd, LBN_SELCHANGE);
        return true;
    }
    if (_wcsicmp(cls.c_str(), L"ComboBox") == 0 || _wcsicmp(cls.c_str(), WC_COMBOBOXEXW) == 0) {
        if (::SendMessageW(hWnd, CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0) == CB_ERR && nIndex != -1)
            return false;
        NotifyParent(hWnd, CBN_SELCHANGE);
        return true;
    }
    if (_wcsicmp(cls.c_str(), WC_LISTVIEWW) == 0) {
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        return ::SendMessageW(hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&item)) != 0;
    }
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
    LRESULT i;
    if (_wcsicmp(cls.c_str(), L"ListBox") == 0)
        i = ::SendMessageW(hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    else
        i = ::SendMessageW(hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    return i >= 0 && SelectItem(hWndParent, nID, static_cast<int>(i));
}

bool SetCheck(HWND hWndParent, int nID, int nCheck)
{
    HWND hWnd = FindControl(hWndParent, nID);
    if (hWnd == NULL)
        return false;
    ::SendMessageW(hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    NotifyParent(hWnd, BN_CLICKED);
    return true;
}

std::wstring GetText(HWND hWnd)
{
    if (hWnd == NULL)
        return std::wstring();
    const int n = ::GetWindowTextLengthW(hWnd);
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
    return hWnd ? static_cast<int>(::SendMessageW(hWnd, BM_GETCHECK, 0, 0)) : -1;
}

// ---------------------------------------------------------------------------------------------

namespace {
thread_local MessageRecorder* t_pRecorder = NULL;
}

MessageRecorder::MessageRecorder()
{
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
    if (t_pRecorder == this)
        t_pRecorder = NULL;
}

LRESULT CALLBACK MessageRecorder::GetMsgHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && t_pRecorder != NULL) {
        const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
        t_pRecorder->m_records.push_back(Record{pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam, true});
    }
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

LRESULT CALLBACK MessageRecorder::CallWndHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && t_pRecorder != NULL) {
        const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
        t_pRecorder->m_records.push_back(Record{p->hwnd, p->message, p->wParam, p->lParam, false});
    }
    return ::CallNextHookEx(NULL, code, wParam, lParam);
}

size_t MessageRecorder::Count(HWND hWnd, UINT message) const
{
    return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(), [&](const Record& r) {
        return r.message == message && (hWnd == NULL || r.hwnd == hWnd);
    }));
}

bool MessageRecorder::WaitFor(HWND hWnd, UINT message, DWORD budgetMs)
{
    return PumpUntil([&] { return Count(hWnd, message) > 0; }, budgetMs);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Sends the button at the point of the control: the button-up posted first (see the header).
void SendButton(HWND hWnd, POINT pt, MouseButton button)
{
    const LPARAM lParam = MAKELPARAM(pt.x, pt.y);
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
    PumpPending();
}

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

bool ClickTreeItem(HWND hTree, HTREEITEM hItem, UINT nHitPart, MouseButton button)
{
    ::SendMessageW(hTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem));
    RECT rc = {};
    memcpy(&rc, &hItem, sizeof(hItem));  // TVM_GETITEMRECT takes the item in the rectangle
    if (!::SendMessageW(hTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int y = (rc.top + rc.bottom) / 2;
    for (int x = rc.left; x < rc.right; x++) {
        TVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        if (reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) == hItem &&
            (hit.flags & nHitPart) != 0) {
            SendButton(hTree, hit.pt, button);
            return true;
        }
    }
    return false;
}

bool ClickListItem(HWND hList, int nItem, UINT nHitPart, MouseButton button)
{
    ::SendMessageW(hList, LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), FALSE);
    RECT rc = {};
    rc.left = LVIR_BOUNDS;
    if (!::SendMessageW(hList, LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&rc)))
        return false;
    const int y = (rc.top + rc.bottom) / 2;
    for (int x = (rc.left < 0 ? 0 : rc.left); x < rc.right; x++) {
        LVHITTESTINFO hit = {};
        hit.pt.x = x;
        hit.pt.y = y;
        if (::SendMessageW(hList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == nItem && (hit.flags & nHitPart) != 0) {
            SendButton(hList, hit.pt, button);
            return true;
        }
    }
    return false;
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
    return static_cast<int>((state & TVIS_STATEIMAGEMASK) >> 12);
}

int ListStateImage(HWND hList, int nItem)
{
    const UINT state = static_cast<UINT>(::SendMessageW(hList, LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), LVIS_STATEIMAGEMASK));
    return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
}

int FindListItem(HWND hList, const std::wstring& text)
{
    const int count = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        wchar_t buffer[1024] = L"";
        LVITEMW item = {};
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
    g_pMenuAnswerer = this;
    m_pfnOld = VyxSetPopupMenuHook(Hook);
}

PopupMenuAnswerer::~PopupMenuAnswerer()
{
    VyxSetPopupMenuHook(m_pfnOld);
    g_pMenuAnswerer = NULL;
}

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
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = _countof(text);
        if (!::GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        Item item;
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
    if (g_pAnswerer == NULL)
        return IDCANCEL;
    g_pAnswerer->m_boxes.push_back(Box{lpszText ? lpszText : L"", lpszCaption ? lpszCaption : L"", nType, hWndOwner});
    return g_pAnswerer->m_nAnswer;
}

ModalDriver::ModalDriver(std::function<void(CWnd*)> action, DWORD budgetMs)
    : m_action(std::move(action)), m_bTimedOut(false), m_nCalls(0)
{
    g_pDriver = this;
    m_pfnOld = VyxSetModalHook(Hook);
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
    for (int i = VyxGetModalDepth() - 1; i >= 0; i--)
        if (CWnd* pWnd = VyxGetModalWindow(i))
            pWnd->EndModalLoop(IDABORT);
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {

void PaintTree(HWND hWnd, HDC hdcTarget, HWND hWndTop, bool bSelf)
{
    if (bSelf) {
        // The window itself, into its own memory DC at 0,0 (controls draw nothing elsewhere).
        RECT rcClient;
        ::GetClientRect(hWnd, &rcClient);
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
        if (!(::GetWindowLongW(hChild, GWL_STYLE) & WS_VISIBLE))
            continue;
        PaintTree(hChild, hdcTarget, hWndTop, true);
    }
}

} // namespace

bool CaptureWindow(HWND hWnd, std::vector<DWORD>& pixels, int& width, int& height)
{
    RECT rcClient;
    if (!::GetClientRect(hWnd, &rcClient) || rcClient.right <= 0 || rcClient.bottom <= 0)
        return false;
    width = rcClient.right;
    height = rcClient.bottom;
    HDC hdcScreen = ::GetDC(NULL);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = NULL;
    HBITMAP hDib = ::CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &pBits, NULL, 0);
    HDC hdcTarget = ::CreateCompatibleDC(hdcScreen);
    ::ReleaseDC(NULL, hdcScreen);
    if (hDib == NULL || hdcTarget == NULL) {
        if (hDib)
            ::DeleteObject(hDib);
        if (hdcTarget)
            ::DeleteDC(hdcTarget);
        return false;
    }
    HGDIOBJ hOld = ::SelectObject(hdcTarget, hDib);
    PaintTree(hWnd, hdcTarget, hWnd, true);
    ::GdiFlush();
    pixels.assign(static_cast<const DWORD*>(pBits), static_cast<const DWORD*>(pBits) + static_cast<size_t>(width) * static_cast<size_t>(height));
    ::SelectObject(hdcTarget, hOld);
    ::DeleteDC(hdcTarget);
    ::DeleteObject(hDib);
    return true;
}

bool SaveWindowPng(HWND hWnd, const std::wstring& path, std::wstring* pError)
{
    auto fail = [&](const wchar_t* what, HRESULT hr) {
        if (pError) {
            wchar_t text[128];
            swprintf_s(text, L"%s failed, 0x%08lx", what, static_cast<unsigned long>(hr));
            *pError = text;
        }
        return false;
    };
    std::vector<DWORD> pixels;
    int width = 0, height = 0;
    if (!CaptureWindow(hWnd, pixels, width, height))
        return fail(L"capturing the window", E_FAIL);

    const HRESULT hrInit = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* pFactory = NULL;
    IWICStream* pStream = NULL;
    IWICBitmapEncoder* pEncoder = NULL;
    IWICBitmapFrameEncode* pFrame = NULL;
    bool ok = false;
    HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr))
        fail(L"CoCreateInstance(WICImagingFactory)", hr);
    else if (FAILED(hr = pFactory->CreateStream(&pStream)))
        fail(L"CreateStream", hr);
    else if (FAILED(hr = pStream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
        fail(L"InitializeFromFilename", hr);
    else if (FAILED(hr = pFactory->CreateEncoder(GUID_ContainerFormatPng, NULL, &pEncoder)))
        fail(L"CreateEncoder(PNG)", hr);
    else if (FAILED(hr = pEncoder->Initialize(pStream, WICBitmapEncoderNoCache)))
        fail(L"encoder Initialize", hr);
    else if (FAILED(hr = pEncoder->CreateNewFrame(&pFrame, NULL)))
        fail(L"CreateNewFrame", hr);
    else if (FAILED(hr = pFrame->Initialize(NULL)))
        fail(L"frame Initialize", hr);
    else if (FAILED(hr = pFrame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
        fail(L"SetSize", hr);
    else {
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        if (FAILED(hr = pFrame->SetPixelFormat(&format)))
            fail(L"SetPixelFormat", hr);
        else if (FAILED(hr = pFrame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                                                 static_cast<UINT>(pixels.size() * 4), reinterpret_cast<BYTE*>(pixels.data()))))
            fail(L"WritePixels", hr);
        else if (FAILED(hr = pFrame->Commit()))
            fail(L"frame Commit", hr);
        else if (FAILED(hr = pEncoder->Commit()))
            fail(L"encoder Commit", hr);
        else
            ok = true;
    }
    if (pFrame) pFrame->Release();
    if (pEncoder) pEncoder->Release();
    if (pStream) pStream->Release();
    if (pFactory) pFactory->Release();
    if (SUCCEEDED(hrInit))
        ::CoUninitialize();
    return ok;
}

std::wstring ShotPath(const std::wstring& name)
{
    WCHAR temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring dir = std::wstring(temp) + L"vyx-shots";
    ::CreateDirectoryW(dir.c_str(), NULL);
    return dir + L"\\" + name + L".png";
}

std::wstring TestShotPath(const wchar_t* suffix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("NoTest");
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
    for (size_t a = 0; a < shown.size(); a++)
        for (size_t b = a + 1; b < shown.size(); b++) {
            RECT both;
            if (::IntersectRect(&both, &shown[a].rc, &shown[b].rc))
                pairs.push_back(shown[a].name + " over " + shown[b].name);
        }
    return pairs;
}

namespace {
INT_PTR CALLBACK PlainDlgProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
} // namespace

HWND CreateTemplateDialog(HINSTANCE hInstance, UINT nTemplateID, HWND hWndParent)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&icc);
    return ::CreateDialogParamW(hInstance, MAKEINTRESOURCEW(nTemplateID), hWndParent, PlainDlgProc, 0);
}

} // namespace vyxtest
