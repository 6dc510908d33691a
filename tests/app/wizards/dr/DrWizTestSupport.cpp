// The disaster-recovery wizard tests' world.
#include "DrWizTestSupport.h"
#include "AppTestSupport.h"
#include "RekovoHandOff.h"
#include "ScheduleTestSupport.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "WizardsIds.h"
#include <afxdlgs.h>
#include <commctrl.h>
#include <ctime>
#include <memory>

namespace drtest {

// The file the next file dialog "returns". ChooseScript sets it, AnswerFileDialog reads it, and an
// empty value means that the user cancels.
std::wstring g_chosenFile;
int g_fileDialogs = 0;

namespace {

// The hook that was installed before SetUp, put back by TearDown.
VYX_FILEDIALOG_HOOK g_pfnOldHook = NULL;

INT_PTR AnswerFileDialog(CFileDialog* pDialog)
{
    ++g_fileDialogs;
    if (g_chosenFile.empty())
        return IDCANCEL;
    // The path goes into the buffer a real dialog would fill, cut to its size in characters, so
    // the calling code reads it the usual way.
    wcsncpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosenFile.c_str(), _TRUNCATE);
    return IDOK;
}

} // namespace

void DrWizTest::SetUp()
{
    StatusTest::SetUp();
    // A failed assertion in the base class returns from its own SetUp and no further, so it has to
    // be asked for here before going on.
    if (HasFatalFailure() || IsSkipped())
        return;
    theApp.BuildImageLists();
    if (m_bRealTool) {
        AppState(theApp).ProgramFolder() = vyxtest::ProgramFolder().c_str();
        ASSERT_TRUE(vyxtest::Exists(ToolPath())) << vyxtest::U8(ToolPath());
    } else {
        // The tool the application starts, in the "DR" folder of its program folder.
        ASSERT_FALSE(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").empty()) << "VYX_REKOVO_STANDIN is not set";
        CreateDirectoryW((m_program.Path() + L"\\DR").c_str(), NULL);
        // The result of creating the folder is ignored, as it may exist already; if it is missing,
        // this copy fails and is reported.
        ASSERT_TRUE(CopyFileW(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").c_str(), ToolPath().c_str(), FALSE));
        ToolMode("answer");
        AppState(theApp).ProgramFolder() = m_program.Path().c_str();
    }
    CreateDirectoryW((m_program.Path() + L"\\Data").c_str(), NULL);
    AppState(theApp).Folders()[CKestBackXApp::kFolderData] = (m_program.Path() + L"\\Data").c_str();
    m_handOff = std::wstring(GetHandOffFilePath());
    ASSERT_FALSE(m_handOff.empty());
    // Everything before the last backslash is the folder: C:\\A\\x.dat gives C:\\A. One level is
    // created, so its parent must exist.
    CreateDirectoryW(m_handOff.substr(0, m_handOff.find_last_of(L'\\')).c_str(), NULL);
    g_pfnOldHook = VyxSetFileDialogHook(AnswerFileDialog);
    g_chosenFile.clear();
    g_fileDialogs = 0;
}

// TearDown also runs after a SetUp that stopped early, hence the test for an empty hand-off path.
// The image lists are released last, after the base class has finished.
void DrWizTest::TearDown()
{
    VyxSetFileDialogHook(g_pfnOldHook);
    if (!m_handOff.empty())
        DeleteFileW(m_handOff.c_str());
    AppState(theApp).ProgramFolder().Empty();
    StatusTest::TearDown();
    theApp.ReleaseImageLists();
}

std::wstring DrWizTest::ToolPath() const
{
    // The file name follows the bitness of the test process: pointers of 8 bytes select
    // Rekovo64.exe, others Rekovo.exe.
    return m_bRealTool ? RealTool() : m_program.Path() + (sizeof(void*) == 8 ? L"\\DR\\Rekovo64.exe" : L"\\DR\\Rekovo.exe");
}

void DrWizTest::ToolMode(const char* pszMode)
{
    // The mode travels in a file beside the tool, because the application and not the test
    // composes the tool's command line.
    ASSERT_TRUE(vyxtest::WriteBytes(m_program.Path() + L"\\DR\\mode.txt", pszMode));
}

std::wstring DrWizTest::ToolCommandLine()
{
    const std::string bytes = vyxtest::ReadBytes(m_program.Path() + L"\\DR\\seen.log");
    // The log's bytes are taken as wide characters with no conversion. An odd byte at the end is
    // dropped: 11 bytes give 5 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

void DrWizTest::RunWizard(const std::function<void(CEmbeddedWizardDr&)>& action, DWORD dwBudget)
{
    int nWizards = 0;
    // DoModal blocks this thread, so the driver has to exist before it and runs the action from
    // within the modal loop. A dialog other than the wizard goes to m_onDialog, or is cancelled so
    // that it cannot hold up the test.
    vyxtest::ModalDriver driver(
        [&](CWnd* pDlg) {
            if (CEmbeddedWizardDr* pWizard = dynamic_cast<CEmbeddedWizardDr*>(pDlg)) {
                ++nWizards;
                action(*pWizard);
            } else if (m_onDialog) {
                m_onDialog(pDlg);
            } else {
                pDlg->EndModalLoop(IDCANCEL);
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
    // Messages posted by the click are handled before returning, so callers can check the result
    // at once.
    vyxtest::PumpPending();
}

void DrWizTest::ClickStepLink(CEmbeddedWizardDr& wizard, int nStep)
{
    CXTPTaskPanelGroupItem* pLink = wizard.StepsGroup()->GetItems()->GetAt(nStep);
    ASSERT_NE(nullptr, pLink);
    // The link is no window of its own, so it is clicked through the panel, at the centre of its
    // rectangle.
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
    // A page that exists but is hidden counts as not shown. Page() below returns a step's window
    // whether it is visible or not.
    return pPage != NULL && pPage->IsWindowVisible() ? pPage->GetSafeHwnd() : NULL;
}

HWND DrWizTest::Page(CEmbeddedWizardDr& wizard, int nStep)
{
    CEmbeddedDlg* pPage = wizard.Pages().GetPage(nStep);
    return pPage != NULL ? pPage->GetSafeHwnd() : NULL;
}

void DrWizTest::ChooseWizard(CEmbeddedWizardDr& wizard)
{
    vyxtest::SetCheck(Page(wizard, 0), IDC_DRWIZ_IMAGING_TOOL, BST_UNCHECKED);
    vyxtest::SetCheck(Page(wizard, 0), IDC_DRWIZ_IN_WIZARD, BST_CHECKED);
    // This works from step 0, where Next leads to the disks.
    Press(wizard, IDC_DRWIZ_NEXT);
    ASSERT_EQ(1, wizard.GetCurrentStep());
}

// Whichever field is typed into, the name field is then told that it lost the focus, as when a
// user leaves it.
void DrWizTest::TypeOnStep2(CEmbeddedWizardDr& wizard, int nId, const std::wstring& text)
{
    HWND hPage = Page(wizard, 2);
    ASSERT_TRUE(vyxtest::TypeText(hPage, nId, text));
    ::SendMessageW(hPage, WM_COMMAND, MAKEWPARAM(IDC_DRWIZ_NAME, EN_KILLFOCUS), reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_DRWIZ_NAME)));
}

void DrWizTest::ChooseScript(CEmbeddedWizardDr& wizard, const std::wstring& path)
{
    // The path must be set before the list is dropped down, because that is what makes the page
    // ask for a file.
    g_chosenFile = path;
    HWND hPage = Page(wizard, 3);
    ::SendMessageW(hPage, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_DROPDOWN), reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_SCHEDULE_SCRIPT)));
    vyxtest::PumpPending();
}

void DrWizTest::SetStart(CEmbeddedWizardDr& wizard, int nFrequency, __time64_t start)
{
    CEmbeddedDlg* pPage = wizard.FinishPage().SchedulePages().GetPage(nFrequency);
    ASSERT_NE(nullptr, pPage);
    const SYSTEMTIME st = schedtest::LocalOf(start);
    // Both pickers get the same local time, one for its date and the other for its hour.
    for (int nId : {IDC_SCHEDULE_START_DATE, IDC_SCHEDULE_START_TIME})
        ASSERT_TRUE(schedtest::SetPicker(::GetDlgItem(pPage->GetSafeHwnd(), nId), st)) << "picker " << nId;
}

std::vector<JBR_SCHEDULE> DrWizTest::Schedules()
{
    std::vector<JBR_SCHEDULE> all;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    // Indexes are read from 0 until the engine returns something other than 0, so no schedules
    // gives an empty list.
    for (long i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; i++)
        all.push_back(*record);
    return all;
}

} // namespace drtest
