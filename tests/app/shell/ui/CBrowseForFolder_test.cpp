// The folder browser, driven from inside its own callback: the preset folder is selected and
// comes back on OK, Cancel chooses nothing, and a folder without a file-system path cannot be
// confirmed. A watchdog closes the browser should it ever stay open.
#include "ControlTestSupport.h"
#include "CBrowseForFolder.h"
#include "TestTempDir.h"
#include <shlobj.h>
#include <string>
#include <vector>

using uikittest::HostWnd;

namespace {

HWND g_hBrowse = NULL;

BOOL CALLBACK CloseDialogsProc(HWND hWnd, LPARAM)
{
    WCHAR cls[16] = L"";
    ::GetClassNameW(hWnd, cls, 16);
    if (wcscmp(cls, L"#32770") == 0)
        ::PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void CALLBACK Watchdog(HWND, UINT, UINT_PTR nID, DWORD)
{
    ::KillTimer(NULL, nID);
    ADD_FAILURE() << "the folder browser was still open: closed by the watchdog";
    ::EnumThreadWindows(::GetCurrentThreadId(), CloseDialogsProc, 0);
}

class CDrivenBrowser : public CBrowseForFolder
{
public:
    using CBrowseForFolder::CBrowseForFolder;
    // What to do once the browser is open and has selected its preset folder.
    std::function<void(CDrivenBrowser&)> onOpen;
    std::function<void(CDrivenBrowser&)> onSelChanged;
    int nSelChanges = 0;
    bool bOkEnabledAtLastChange = false;

    BOOL Run()
    {
        const UINT_PTR nTimer = ::SetTimer(NULL, 0, 8000, Watchdog);
        const BOOL b = SelectFolder();
        ::KillTimer(NULL, nTimer);
        return b;
    }

protected:
    void OnInitialized() override
    {
        g_hBrowse = GetBrowseWindow();
        CBrowseForFolder::OnInitialized();
        if (onOpen)
            onOpen(*this);
    }
    void OnSelChanged(LPCITEMIDLIST pidl) override
    {
        CBrowseForFolder::OnSelChanged(pidl);
        nSelChanges++;
        HWND hOk = ::GetDlgItem(GetBrowseWindow(), IDOK);
        bOkEnabledAtLastChange = hOk != NULL && ::IsWindowEnabled(hOk);
        if (onSelChanged)
            onSelChanged(*this);
    }
};

void Press(HWND hWnd, int nID)
{
    ::PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hWnd, nID)));
}

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    while (!s.empty() && s.back() == L'\\')
        s.pop_back();
    return s;
}

class BrowseForFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        g_hBrowse = NULL;
        ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(owner.CreateHost(300, 200));
    }
    void TearDown() override { ::CoUninitialize(); }
    HostWnd owner;
    vyxtest::TempDir dir;
};

TEST_F(BrowseForFolder, PresetFolderIsSelectedAndComesBackOnOk)
{
    // A folder of its own at the top of the system drive: the browser's tree reaches it from
    // the computer through the drive (Wine's does not walk into the profile's special folders).
    WCHAR top[MAX_PATH] = L"";
    ::GetWindowsDirectoryW(top, MAX_PATH);
    const std::wstring parent = std::wstring(top, 3) + L"VyxBrowseTest" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring wanted = parent + L"\\Chosen";
    ASSERT_TRUE(::CreateDirectoryW(parent.c_str(), NULL) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(::CreateDirectoryW(wanted.c_str(), NULL) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    struct Remove
    {
        std::wstring a, b;
        ~Remove()
        {
            ::RemoveDirectoryW(b.c_str());
            ::RemoveDirectoryW(a.c_str());
        }
    } remove = {parent, wanted};
    CDrivenBrowser browser(owner.m_hWnd, NULL, L"Choose the backup folder");
    browser.SetSelectedFolder(wanted.c_str());
    browser.SetFlags(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
    std::wstring title;
    browser.onOpen = [&](CDrivenBrowser& b) {
        b.SetStatusText(L"Looking");
        // Settings are ignored while the browser is open.
        b.SetTitle(L"Changed");
        b.SetFlags(0);
        title = b.GetTitle();
        uikittest::SaveShot(CWnd::FromHandle(b.GetBrowseWindow()), L"BrowseForFolder_open");
        Press(b.GetBrowseWindow(), IDOK);
    };
    EXPECT_TRUE(browser.Run());
    EXPECT_NE(nullptr, g_hBrowse) << "the browser opened";
    EXPECT_EQ(L"Choose the backup folder", title);
    EXPECT_EQ(static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT), browser.GetFlags());
    EXPECT_EQ(Lower(wanted), Lower(browser.GetSelectedFolder().GetString())) << CStringA(browser.GetSelectedFolder()).GetString();
    EXPECT_EQ(nullptr, browser.GetBrowseWindow()) << "cleared once closed";
    EXPECT_GT(browser.nSelChanges, 0);
    EXPECT_TRUE(browser.bOkEnabledAtLastChange) << "a file-system folder can be confirmed";
}

TEST_F(BrowseForFolder, CancelChoosesNothing)
{
    CDrivenBrowser browser(owner.m_hWnd, NULL, 0);
    EXPECT_STREQ(L"", browser.GetTitle()) << "no title id, no title";
    browser.SetSelectedFolder(dir.Path().c_str());
    browser.onOpen = [](CDrivenBrowser& b) { Press(b.GetBrowseWindow(), IDCANCEL); };
    EXPECT_FALSE(browser.Run());
    EXPECT_NE(nullptr, g_hBrowse);
    EXPECT_TRUE(browser.GetSelectedFolder().IsEmpty());
}

TEST_F(BrowseForFolder, VirtualFolderKeepsOkDisabledAndIsNotChosen)
{
    LPITEMIDLIST pidlComputer = NULL;
    ASSERT_EQ(S_OK, ::SHGetSpecialFolderLocation(NULL, CSIDL_DRIVES, &pidlComputer));
    CDrivenBrowser browser(owner.m_hWnd, NULL, L"Choose");
    browser.SetSelectedFolder(dir.Path().c_str());
    bool bSelected = false;
    bool bOkEnabled = true;
    browser.onOpen = [&](CDrivenBrowser& b) { b.SetSelection(pidlComputer); };
    browser.onSelChanged = [&](CDrivenBrowser& b) {
        WCHAR sz[MAX_PATH] = L"";
        if (bSelected)
            return;
        // The change to the computer itself: nothing with a file-system path.
        HWND hOk = ::GetDlgItem(b.GetBrowseWindow(), IDOK);
        if (b.nSelChanges >= 1 && !::SHGetPathFromIDListW(pidlComputer, sz))
        {
            if (!b.bOkEnabledAtLastChange)
            {
                bSelected = true;
                bOkEnabled = hOk != NULL && ::IsWindowEnabled(hOk);
                // Pressing OK anyway (the message, as a program could) still chooses nothing.
                Press(b.GetBrowseWindow(), IDOK);
                ::PostMessageW(b.GetBrowseWindow(), WM_COMMAND, IDCANCEL, 0);
            }
        }
    };
    const BOOL bChosen = browser.Run();
    ::CoTaskMemFree(pidlComputer);
    ASSERT_TRUE(bSelected) << "the computer was selected in the browser";
    EXPECT_FALSE(bOkEnabled);
    EXPECT_FALSE(bChosen);
    EXPECT_TRUE(browser.GetSelectedFolder().IsEmpty()) << CStringA(browser.GetSelectedFolder()).GetString();
}

} // namespace
