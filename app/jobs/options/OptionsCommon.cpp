/*
 * Gives the option pages their application-wide values and a set of small dialog helpers. The
 * edition, product name and program folder come from the application context when there is one,
 * else from the OEM record or the path of the running program. The device chooser and the saving
 * of the defaults are callbacks held in this file's statics; until one is registered, ChooseDevice
 * answers IDCANCEL and SaveDefaultSettings does nothing.
 */
#include "OptionsCommon.h"
#include "AppContext.h"
#include "AppUtils.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"

namespace options {

namespace {
DeviceChooser s_chooser = NULL;
SaveDefaults s_saveDefaults = NULL;
// A major version of 0 means that no version is pretended.
DWORD s_major = 0, s_minor = 0;
// 0xFFFFFFFF stands for no override, which leaves 0 usable as a pretended identifier.
DWORD s_oemId = 0xFFFFFFFF;
}

void SetOemId(DWORD oemId)
{
    s_oemId = oemId;
}

DWORD OemId()
{
    if (s_oemId != 0xFFFFFFFF)
        return s_oemId;
    if (IAppContext* pApp = AppContext())
        return pApp->Oem().oemId.value;
    JBR_OEM_INFO oem = {};
    GetOEMDataTCHAR(&oem);
    return oem.oemId.value;
}

CString ProductName()
{
    if (IAppContext* pApp = AppContext())
        return pApp->Oem().oemProductName;
    JBR_OEM_INFO oem = {};
    GetOEMDataTCHAR(&oem);
    return oem.oemProductName;
}

CString ProgramFolder()
{
    IAppContext* pApp = AppContext();
    // A context whose folder is still empty falls through to the path of the running program.
    if (pApp && !pApp->ProgramFolder().IsEmpty())
        return pApp->ProgramFolder();
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(NULL, module, MAX_PATH);
    CString folder = module;
    // Cuts at the last backslash: "C:\Apps\Tool.exe" gives "C:\Apps".
    return folder.Left(folder.ReverseFind(L'\\'));
}

CString SupportFolder(DWORD folder)
{
    CString text = GetPathMap(folder);
    text.TrimRight(L'\\');
    return text;
}

DeviceChooser SetDeviceChooser(DeviceChooser pfn)
{
    // The previous callback is returned so that a caller can put it back later.
    DeviceChooser old = s_chooser;
    s_chooser = pfn;
    return old;
}

INT_PTR ChooseDevice(CJobScript* pScript, int nTypeMask, CWnd* pParent)
{
    return s_chooser ? s_chooser(pScript, nTypeMask, pParent) : IDCANCEL;
}

SaveDefaults SetSaveDefaults(SaveDefaults pfn)
{
    SaveDefaults old = s_saveDefaults;
    s_saveDefaults = pfn;
    return old;
}

void SaveDefaultSettings()
{
    if (s_saveDefaults)
        s_saveDefaults();
}

void GetWindowsVersion(DWORD& major, DWORD& minor)
{
    if (s_major != 0) {
        major = s_major;
        minor = s_minor;
        return;
    }
    OSVERSIONINFOW info = {};
    // GetVersionExW fails unless the structure's size is set first.
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
}

void SetWindowsVersion(DWORD major, DWORD minor)
{
    s_major = major;
    s_minor = minor;
}

bool IsWindows2000()
{
    DWORD major = 0, minor = 0;
    GetWindowsVersion(major, minor);
    // Only 5.0 matches; Windows XP, which is 5.1, does not.
    return major == 5 && minor == 0;
}

int AddItem(CWnd* pDlg, int nId, LPCTSTR lpszText, DWORD_PTR value)
{
    HWND hCombo = ::GetDlgItem(pDlg->GetSafeHwnd(), nId);
    int index = static_cast<int>(::SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszText)));
    // CB_ADDSTRING returns a negative value on failure, and then there is no item to attach the
    // value to.
    if (index >= 0)
        ::SendMessageW(hCombo, CB_SETITEMDATA, index, static_cast<LPARAM>(value));
    return index;
}

bool SelectByValue(CWnd* pDlg, int nId, DWORD_PTR value)
{
    HWND hCombo = ::GetDlgItem(pDlg->GetSafeHwnd(), nId);
    const int count = static_cast<int>(::SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The first item with the value wins. When none has it, the present selection stays as it
        // was.
        if (static_cast<DWORD_PTR>(::SendMessageW(hCombo, CB_GETITEMDATA, i, 0)) == value) {
            ::SendMessageW(hCombo, CB_SETCURSEL, i, 0);
            return true;
        }
    }
    return false;
}

bool SelectedValue(CWnd* pDlg, int nId, DWORD_PTR& value)
{
    HWND hCombo = ::GetDlgItem(pDlg->GetSafeHwnd(), nId);
    const LRESULT index = ::SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
    // On false the caller's value is left untouched.
    if (index == CB_ERR)
        return false;
    value = static_cast<DWORD_PTR>(::SendMessageW(hCombo, CB_GETITEMDATA, index, 0));
    return true;
}

CString Text(UINT id)
{
    CString text;
    text.LoadString(id);
    return text;
}

unsigned long LeadingNumber(const CString& text, bool* pOverflow)
{
    unsigned long long value = 0;
    bool overflow = false;
    int i = 0;
    while (i < text.GetLength() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    for (; i < text.GetLength() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        // The 64-bit total makes the overflow visible before it is cut: for "4294967296" the last
        // step gives 429496729 * 10 + 6, one above the limit, so the result is 0xFFFFFFFF and the
        // rest of the digits is ignored.
        if (value > 0xFFFFFFFFull) {
            value = 0xFFFFFFFFull;
            overflow = true;
            break;
        }
    }
    if (pOverflow)
        *pOverflow = overflow;
    return static_cast<unsigned long>(value);
}

void WipeSecret(CString& text)
{
    if (!text.IsEmpty()) {
        // A plain memset on memory about to be released may be optimised away; SecureZeroMemory
        // may not. ReleaseBuffer(0) then sets the length to zero.
        SecureZeroMemory(text.GetBuffer(), static_cast<size_t>(text.GetLength()) * sizeof(wchar_t));
        text.ReleaseBuffer(0);
    }
    text.Empty();
}

void ShowControl(CWnd* pDlg, int nId, bool bShow)
{
    // A control that the dialog does not have is skipped.
    if (HWND h = ::GetDlgItem(pDlg->GetSafeHwnd(), nId))
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

void EnableControl(CWnd* pDlg, int nId, bool bEnable)
{
    if (HWND h = ::GetDlgItem(pDlg->GetSafeHwnd(), nId))
        ::EnableWindow(h, bEnable ? TRUE : FALSE);
}

} // namespace options
