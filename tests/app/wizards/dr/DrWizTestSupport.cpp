// The disaster-recovery wizard tests' world.
#include "DrWizTestSupport.h"
#include "RekovoHandOff.h"
#include "TestFiles.h"
#include "WizardsIds.h"
#include <afxdlgs.h>

namespace drtest {

std::wstring g_chosenFile;
int g_fileDialogs = 0;

namespace {

VYX_FILEDIALOG_HOOK g_pfnOldHook = NULL;

INT_PTR AnswerFileDialog(CFileDialog* pDialog)
{
    ++g_fileDialogs;
    if (g_chosenFile.empty())
        return IDCANCEL;
    wcsncpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosenFile.c_str(), _TRUNCATE);
    return IDOK;
}

} // namespace

void DrWizTest::SetUp()
{
    StatusTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
        return;
    theApp.BuildImageLists();
    // The tool the application starts, in the "DR" folder of its program folder.
    ASSERT_FALSE(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").empty()) << "VYX_REKOVO_STANDIN is not set";
    CreateDirectoryW((m_program.Path() + L"\\DR").c_str(), NULL);
    ASSERT_TRUE(CopyFileW(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").c_str(), ToolPath().c_str(), FALSE));
    ToolMode("answer");
    theApp.m_strProgramFolder = m_program.Path().c_str();
    CreateDirectoryW((m_program.Path() + L"\\Data").c_str(), NULL);
    theApp.m_strFolders[CKestBackXApp::kFolderData] = (m_program.Path() + L"\\Data").c_str();
    m_handOff = std::wstring(GetHandOffFilePath());
    ASSERT_FALSE(m_handOff.empty());
    CreateDirectoryW(m_handOff.substr(0, m_handOff.find_last_of(L'\\')).c_str(), NULL);
    g_pfnOldHook = VyxSetFileDialogHook(AnswerFileDialog);
    g_chosenFile.clear();
    g_fileDialogs = 0;
}

void DrWizTest::TearDown()
{
    VyxSetFileDialogHook(g_pfnOldHook);
    if (!m_handOff.empty())
        DeleteFileW(m_handOff.c_str());
    theApp.m_strProgramFolder.Empty();
    StatusTest::TearDown();
    theApp.ReleaseImageLists();
}

std::wstring DrWizTest::ToolPath() const
{
    return m_program.Path() + (sizeof(void*) == 8 ? L"\\DR\\Rekovo64.exe" : L"\\DR\\Rekovo.exe");
}

void DrWizTest::ToolMode(const char* pszMode)
{
    ASSERT_TRUE(vyxtest::WriteBytes(m_program.Path() + L"\\DR\\mode.txt", pszMode));
}

std::wstring DrWizTest::ToolCommandLine()
{
    const std::string bytes = vyxtest::ReadBytes(m_program.Path() + L"\\DR\\seen.log");
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

void DrWizTest::RunWizard(const std::function<void(CEmbeddedWizardDr&)>& action, DWORD dwBudget)
{
    int nWizards = 0;
    vyxtest::ModalDriver driver(
        [&](CWnd* pDlg) {
            if (CEmbeddedWizardDr* pWizard = dynamic_cast<CEmbeddedWizardDr*>(pDlg)) {
                ++nWizards;
                action(*pWizard);
            }
        },
        dwBudget);
    {
        CEmbeddedWizardDr wizard;
        wizard.DoModal();
    }
    EXPECT_EQ(1, nWizards) << "the wizard ran once";
    EXPECT_FALSE(driver.TimedOut()) << "the wizard did not end";
}

void DrWizTest::Press(CEmbeddedWizardDr& wizard, int nId)
{
    vyxtest::Click(wizard.GetSafeHwnd(), nId);
    vyxtest::PumpPending();
}

void DrWizTest::ClickStepLink(CEmbeddedWizardDr& wizard, int nStep)
{
    CXTPTaskPanelGroupItem* pLink = wizard.StepsGroup()->GetItems()->GetAt(nStep);
    ASSERT_NE(nullptr, pLink);
    const CPoint pt = pLink->GetItemRect().CenterPoint();
    wizard.StepPanel().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    wizard.StepPanel().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    vyxtest::PumpPending();
}

std::vector<std::wstring> DrWizTest::Texts(CXTPTaskPanelGroup* pGroup)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < pGroup->GetItems()->GetCount(); i++)
        texts.push_back(std::wstring(pGroup->GetItems()->GetAt(i)->GetCaption()));
    return texts;
}

std::wstring DrWizTest::BoldLink(CXTPTaskPanelGroup* pGroup)
{
    std::wstring bold;
    for (int i = 0; i < pGroup->GetItems()->GetCount(); i++)
        if (pGroup->GetItems()->GetAt(i)->IsBold())
            bold += std::wstring(pGroup->GetItems()->GetAt(i)->GetCaption());
    return bold;
}

HWND DrWizTest::ShownPage(CEmbeddedWizardDr& wizard)
{
    const int nIndex = wizard.Pages().GetCurrentIndex();
    CEmbeddedDlg* pPage = wizard.Pages().GetPage(nIndex);
    return pPage != NULL && pPage->IsWindowVisible() ? pPage->GetSafeHwnd() : NULL;
}

} // namespace drtest
