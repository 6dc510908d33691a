// The start-up wizard tests' world.
#include "StartupTestSupport.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "Vyxw32sup.h"
#include <memory>
#include <shlobj.h>

namespace startuptest {

void StartupTest::SetUp()
{
    backuptest::BackupTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
        return;
    theApp.InstallPredefinedFilters();
    theApp.m_dwStartupWizard = 1;
    theApp.m_strHelpUrl = L"https://help.example.invalid/startup";
}

void StartupTest::TearDown()
{
    for (const std::wstring& file : m_documentsFiles)
        ::DeleteFileW(file.c_str());
    backuptest::BackupTest::TearDown();
}

void StartupTest::RunWizard(CSuperWiz& wizard, const std::function<void(CSuperWiz&)>& action, const std::function<void(CWnd*)>& nested)
{
    bool bDriven = false;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        if (pWnd == &wizard) {
            if (bDriven)
                return;
            bDriven = true;
            action(wizard);
            if (::IsWindow(wizard.GetSafeHwnd()))
                wizard.EndDialog(IDCANCEL);
        } else if (nested) {
            nested(pWnd);
        } else {
            ADD_FAILURE() << "an unexpected modal window";
            pWnd->SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_EQ(IDCANCEL, wizard.DoModal()) << "the wizard always ends with IDCANCEL";
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(bDriven) << "the wizard was shown";
}

HWND StartupTest::PageWindow(CSuperWiz& wizard)
{
    CEmbeddedDlg* pPage = wizard.Page(wizard.m_nPage);
    return pPage != NULL ? pPage->GetSafeHwnd() : NULL;
}

HWND StartupTest::PageItem(CSuperWiz& wizard, UINT nId)
{
    return ::GetDlgItem(PageWindow(wizard), static_cast<int>(nId));
}

void StartupTest::ActivateTile(CSuperWiz& wizard, UINT nTilesId, int nIndex)
{
    HWND hTiles = PageItem(wizard, nTilesId);
    ASSERT_NE(nullptr, hTiles) << "tile control " << nTilesId << " on page " << wizard.m_nPage;
    CTileCtrl* pTiles = static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(hTiles));
    ASSERT_NE(nullptr, pTiles);
    ASSERT_LT(nIndex, pTiles->GetItemCount()) << "tiles on page " << wizard.m_nPage;
    pTiles->SetCurSel(nIndex);
    ::SendMessageW(hTiles, WM_KEYDOWN, VK_RETURN, 0);
}

void StartupTest::Press(CSuperWiz& wizard, UINT nButtonId)
{
    HWND hButton = ::GetDlgItem(wizard.GetSafeHwnd(), static_cast<int>(nButtonId));
    ASSERT_TRUE(Visible(hButton)) << "button " << nButtonId << " is not shown on page " << wizard.m_nPage;
    ASSERT_TRUE(::IsWindowEnabled(hButton)) << "button " << nButtonId << " is disabled on page " << wizard.m_nPage;
    vyxtest::Click(wizard.GetSafeHwnd(), static_cast<int>(nButtonId));
}

std::vector<UINT> StartupTest::ShownButtons(CSuperWiz& wizard)
{
    std::vector<UINT> shown;
    for (UINT nId : {IDC_SWIZ_BACK, IDC_SWIZ_NEXT, IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH, IDC_SWIZ_BACK_OR_CLOSE})
        if (Visible(::GetDlgItem(wizard.GetSafeHwnd(), static_cast<int>(nId))))
            shown.push_back(nId);
    return shown;
}

std::wstring StartupTest::Text(HWND hWnd)
{
    return vyxtest::GetText(hWnd);
}

std::wstring StartupTest::WizardFolder() const
{
    return std::wstring(CKestBackXApp::GetPathMap(16).GetString());
}

std::wstring StartupTest::ScriptOf(const std::wstring& name) const
{
    return WizardFolder() + L"\\" + name + L"." + theApp.m_oem.oemScriptExt;
}

std::vector<JBR_SCHEDULE> StartupTest::Schedules()
{
    std::vector<JBR_SCHEDULE> out;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    for (int i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; i++) {
        out.push_back(*record);
        memset(record.get(), 0, sizeof(JBR_SCHEDULE));
    }
    return out;
}

int StartupTest::StartupSetting() const
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return -1;
    DWORD value = 0xFFFFFFFF;
    SvcGetProfileDword(profile, "configuration", "StartupWizard", 0xFFFFFFFF, &value);
    SvcReleaseProfile(profile);
    return static_cast<int>(value);
}

std::wstring StartupTest::Documents() const
{
    wchar_t documents[MAX_PATH] = L"";
    ::SHGetFolderPathW(NULL, CSIDL_PERSONAL, NULL, SHGFP_TYPE_CURRENT, documents);
    return documents;
}

std::wstring StartupTest::DocumentsFile(const std::wstring& name, const std::string& bytes)
{
    const std::wstring path = Documents() + L"\\" + name;
    vyxtest::WriteBytes(path, bytes);
    m_documentsFiles.push_back(path);
    return path;
}

} // namespace startuptest
