/*
 * Runs option pages in a modal sheet and reads the state of controls for the tests' checks.
 * RunSheet sets up a driver before DoModal blocks; the driver calls the test's action from within
 * the modal loop and then closes the sheet. ShowPage belongs inside that action, where the sheet
 * has a window. For a control that does not exist the helpers answer false or an empty text.
 */
#include "OptionsTestSupport.h"
#include "TestFiles.h"

namespace optest {

SheetRun RunSheet(const std::vector<CPropertyPage*>& pages, const std::function<void(CPropertySheet&)>& action,
                  const std::function<void(CWnd*)>& nested)
{
    CPropertySheet sheet(L"Options");
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    for (CPropertyPage* page : pages)
        sheet.AddPage(page);
    SheetRun run;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        // Modal windows opened on top of the sheet reach the same driver; they go to nested and
        // must not get the sheet's OK.
        if (pWnd->m_hWnd != sheet.m_hWnd) {
            if (nested)
                nested(pWnd);
            return;
        }
        action(sheet);
        // The action may have closed the sheet itself; then there is no window left to press OK
        // in.
        if (!::IsWindow(sheet.m_hWnd))
            return;
        vyxtest::Click(sheet.m_hWnd, IDOK);
        vyxtest::PumpPending();
        // A sheet that took OK has no current page any more.
        if (::SendMessageW(sheet.m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0) != 0) {
            run.okRefused = true;
            vyxtest::Click(sheet.m_hWnd, IDCANCEL);
        }
    });
    run.result = sheet.DoModal();
    run.timedOut = driver.TimedOut();
    return run;
}

HWND ShowPage(CPropertySheet& sheet, CPropertyPage& page)
{
    // Choosing the current page again would leave it (and run its checks) first.
    if (sheet.GetActivePage() != &page) {
        sheet.SetActivePage(&page);
        vyxtest::PumpPending();
    }
    return page.m_hWnd;
}

std::wstring ComboSelection(HWND hDialog, int nId)
{
    HWND h = ::GetDlgItem(hDialog, nId);
    const LRESULT i = ::SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (i == CB_ERR)
        return std::wstring();
    wchar_t text[256] = {};
    ::SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    return text;
}

bool IsVisible(HWND hDialog, int nId)
{
    HWND h = ::GetDlgItem(hDialog, nId);
    // Reads the control's own style bit, since IsWindowVisible would also say no while a parent is
    // hidden.
    return h && (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool IsEnabled(HWND hDialog, int nId)
{
    HWND h = ::GetDlgItem(hDialog, nId);
    return h && ::IsWindowEnabled(h);
}

bool HasStyle(HWND hDialog, int nId, DWORD style)
{
    HWND h = ::GetDlgItem(hDialog, nId);
    // All bits of the mask must be set, not just one of them.
    return h && (static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE)) & style) == style;
}

bool FileHolds(const std::wstring& path, const std::wstring& text)
{
    const std::string bytes = vyxtest::ReadBytes(path);
    const std::string utf8 = vyxtest::U8(text);
    // The raw bytes of the wide text without its terminator, so a match is found at any byte
    // offset, odd ones included.
    const std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes.find(utf8) != std::string::npos || bytes.find(utf16) != std::string::npos;
}

std::wstring LangText(UINT id)
{
    CString text;
    text.LoadString(id);
    return static_cast<LPCTSTR>(text);
}

} // namespace optest
