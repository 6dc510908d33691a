// The job the disaster-recovery wizard writes: step 2's refusals and fields (the base image's
// type asked of the imaging tool, credentials stored only encoded), Finish saving the script
// where the user chose and adding its schedule (read back from the engine), Finish refusing what
// pages skipped by the links would have refused, and the schedule's name and account limits.
#include "DrWizTestSupport.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include <ctime>
#include <memory>

using drtest::DrWizTest;

namespace {

class WizardJobTest : public DrWizTest
{
protected:
    void TearDown() override
    {
        if (Engine() != NULL)
            for (const JBR_SCHEDULE& s : Schedules())
                Engine()->JbrDeleteSchedule(s.id);
        DrWizTest::TearDown();
    }
    std::vector<JBR_SCHEDULE> Schedules()
    {
        std::vector<JBR_SCHEDULE> all;
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        for (long i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; i++)
            all.push_back(*record);
        return all;
    }
    HWND Page(CEmbeddedWizardDr& wizard, int nStep) { return wizard.Pages().GetPage(nStep)->GetSafeHwnd(); }
    // Typing into step 2's name as the user does: the text, then the focus leaves it.
    void TypeName(CEmbeddedWizardDr& wizard, const std::wstring& name)
    {
        HWND hPage = Page(wizard, 2);
        ASSERT_TRUE(vyxtest::TypeText(hPage, IDC_DRWIZ_NAME, name));
        ::SendMessageW(hPage, WM_COMMAND, MAKEWPARAM(IDC_DRWIZ_NAME, EN_KILLFOCUS), reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_DRWIZ_NAME)));
    }
    void TypeDestination(CEmbeddedWizardDr& wizard, const std::wstring& destination)
    {
        HWND hPage = Page(wizard, 2);
        ASSERT_TRUE(vyxtest::TypeText(hPage, IDC_DRWIZ_DEST, destination));
        ::SendMessageW(hPage, WM_COMMAND, MAKEWPARAM(IDC_DRWIZ_NAME, EN_KILLFOCUS), reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_DRWIZ_NAME)));
    }
    void CheckFirstDisk(CEmbeddedWizardDr& wizard)
    {
        CTreeCtrl& tree = wizard.DrivePage().Tree();
        ASSERT_NE(static_cast<HTREEITEM>(NULL), tree.GetRootItem()) << "the tool's disks";
        tree.SetCheck(tree.GetRootItem(), TRUE);
        wizard.DrivePage().Drives().OnCheckChanged(tree.GetRootItem());
    }
    // From step 0 to step 2 with the first disk checked.
    void ToStep2(CEmbeddedWizardDr& wizard)
    {
        vyxtest::SetCheck(Page(wizard, 0), IDC_DRWIZ_IMAGING_TOOL, BST_UNCHECKED);
        vyxtest::SetCheck(Page(wizard, 0), IDC_DRWIZ_IN_WIZARD, BST_CHECKED);
        Press(wizard, IDC_DRWIZ_NEXT);
        CheckFirstDisk(wizard);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2, wizard.GetCurrentStep());
    }
    // Chooses the script file through the drop-down of step 3 (the file dialog answers g_chosenFile).
    void ChooseScript(CEmbeddedWizardDr& wizard, const std::wstring& path)
    {
        drtest::g_chosenFile = path;
        HWND hPage = Page(wizard, 3);
        ::SendMessageW(hPage, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_DROPDOWN), reinterpret_cast<LPARAM>(::GetDlgItem(hPage, IDC_SCHEDULE_SCRIPT)));
        vyxtest::PumpPending();
    }
    std::wstring ScriptPath(const wchar_t* name) const
    {
        return m_scripts.Path() + L"\\" + name + L"." + std::wstring(theApp.m_oem.oemScriptExt);
    }
    vyxtest::TempDir m_scripts;
};

} // namespace

TEST_F(WizardJobTest, Step2RefusesWhatIsMissingOrWrong)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        HWND hPage = Page(wizard, 2);
        struct Case
        {
            const wchar_t* name;
            const wchar_t* destination;
            int type;
            const wchar_t* base;
            UINT message;
        } cases[] = {
            {L"", L"T:\\Images", 0, L"", IDS_DRWIZ_NO_NAME},
            {L"Daily/Image", L"T:\\Images", 0, L"", IDS_DRWIZ_BAD_NAME},
            {L"Bad|Name", L"T:\\Images", 0, L"", IDS_DRWIZ_BAD_NAME},
            {L"   ", L"", 0, L"", IDS_DRWIZ_NO_DEST},  // blanks are a name
            {L"Daily", L"T:\\Images", 2, L"", IDS_DRWIZ_NO_BASE},
            {L"Daily", L"T:\\Images", 1, L"", IDS_DRWIZ_NO_BASE},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "name '" << vyxtest::U8(c.name) << "' type " << c.type);
            TypeName(wizard, c.name);
            TypeDestination(wizard, c.destination);
            vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, c.type);
            const size_t before = boxes.Boxes().size();
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(before + 1, boxes.Boxes().size());
            EXPECT_EQ(std::wstring(Language().Text(c.message)), boxes.Boxes().back().text);
            EXPECT_EQ(2, wizard.GetCurrentStep()) << "the page stays";
        }
        // Incremental: the overwrite box cleared and disabled, the base image asked for; full
        // again: checked and enabled, the base image hidden.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 2);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_OVERWRITE)));
        EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(hPage, IDC_DRWIZ_OVERWRITE));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_BASE_IMAGE)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE)));
        Shot(wizard.GetSafeHwnd(), L"incremental");
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 0);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_OVERWRITE)));
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hPage, IDC_DRWIZ_OVERWRITE));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_BASE_IMAGE)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE)));
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}

TEST_F(WizardJobTest, Step2AsksTheBaseImagesTypeAndWritesTheJobsFields)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // A base image whose name only UTF-16 keeps: it must reach the tool whole.
    const std::wstring base = m_scripts.Path() + L"\\B\u00fccher\\\u65e5\u672c\\base.qxi";
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        HWND hPage = Page(wizard, 2);
        TypeName(wizard, L"Nightly image");
        TypeDestination(wizard, L"\\\\server\\images");
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 1);
        EXPECT_TRUE(boxes.Boxes().empty());
        drtest::g_chosenFile = base;
        vyxtest::Click(hPage, IDC_DRWIZ_BROWSE_BASE);
        EXPECT_EQ(1, drtest::g_fileDialogs);
        EXPECT_EQ(base, vyxtest::GetText(hPage, IDC_DRWIZ_BASE_IMAGE));
        // The stand-in answers image type 2 and keeps the base image it read.
        wchar_t seen[1024] = L"";
        GetPrivateProfileStringW(L"drparams", L"seenbasimg", L"", seen, 1024, m_handOff.c_str());
        EXPECT_EQ(base, std::wstring(seen)) << "the base image's name reached the tool whole";
        EXPECT_EQ(2, static_cast<int>(::SendMessageW(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE), LB_GETCURSEL, 0, 0)));
        // A differential from an incremental image: the warning, and the page still goes on.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 2);
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 1);
        ASSERT_EQ(1u, boxes.Boxes().size());
        CString warning;
        warning.Format(Language().Text(IDS_DRWIZ_BASE_NOT_FULL), L"qxf");
        EXPECT_EQ(std::wstring(warning) + L"\n\n" + std::wstring(Language().Text(IDS_DRWIZ_BASE_NOT_FULL_MORE)), boxes.Boxes()[0].text);
        // The network path's credentials (the dialog's values as it leaves them).
        CBackupDrWizNameDestination& page = wizard.NamePage();
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_CREDENTIALS)));
        page.m_strDomain = L"CORP";
        page.m_strUser = L"ann";
        page.m_strPassword = L"Secret-42";
        vyxtest::Click(hPage, IDC_DRWIZ_VERIFY);
        Shot(wizard.GetSafeHwnd());
        Press(wizard, IDC_DRWIZ_NEXT);
        EXPECT_EQ(3, wizard.GetCurrentStep());
        CJobScript& script = wizard.Script();
        EXPECT_EQ(6, script.JobType);
        EXPECT_EQ(L"Nightly image", std::wstring(script.MediaName));
        EXPECT_EQ(L"\\\\server\\images", std::wstring(script.DeviceUnit));
        EXPECT_EQ(base, std::wstring(script.BaseImageFile));
        EXPECT_EQ(base, std::wstring(script.BaseImageFirst));
        EXPECT_EQ(L"qxd", std::wstring(script.MediaExtension));
        EXPECT_EQ(1, script.RekovoType);
        EXPECT_EQ(2, script.DRImageType) << "the base image's type is what the job gets";
        EXPECT_EQ(1, script.OverwriteDR);
        EXPECT_EQ(1, script.DRCompress);
        EXPECT_EQ(1, script.DRVerify);
        EXPECT_EQ(L"CORP", std::wstring(script.DeviceDomain));
        EXPECT_EQ(L"ann", std::wstring(script.DeviceUsername));
        EXPECT_EQ(L"Secret-42", std::wstring(script.DevicePassword));
        // The summary shows the name and the destination.
        const std::vector<std::wstring> summary = Texts(wizard.SummaryGroup());
        ASSERT_GE(summary.size(), 6u);
        EXPECT_EQ(L"Nightly image\r\n", summary[1]);
        EXPECT_EQ(L"\\\\server\\images\r\n", summary[3]);

        // Finish: the script where the user chose, its password only encoded.
        const std::wstring path = ScriptPath(L"Nightly image");
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    const std::wstring path = ScriptPath(L"Nightly image");
    ASSERT_TRUE(vyxtest::Exists(path)) << "the wizard saved its script";
    const std::string bytes = vyxtest::ReadBytes(path);
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(std::string::npos, bytes.find("Secret-42"));
    EXPECT_EQ(std::wstring::npos, text.find(L"Secret-42")) << "the network password is stored encoded";
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(L"Secret-42", std::wstring(saved.DevicePassword));
    EXPECT_EQ(6, saved.JobType);
    CStringArray keys;
    saved.GetSelectionList(keys);
    ASSERT_EQ(1, keys.GetSize());
    EXPECT_EQ(L"+0[||?|disk#0", std::wstring(keys[0]));
}

TEST_F(WizardJobTest, FinishSavesTheScriptAndAddsItsSchedule)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Daily image");
    __time64_t opened = 0;
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        opened = _time64(NULL);
        ToStep2(wizard);
        TypeName(wizard, L"Daily image");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(3, wizard.GetCurrentStep());
        HWND hPage = Page(wizard, 3);
        // The first frequency, starting an hour from now.
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_ONCE)), vyxtest::GetText(hPage, IDC_SCHEDULE_FREQUENCY));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_SCHEDULE_DOMAIN))) << "the logged-on user first";
        // Finish without a script file: 3857, nothing saved.
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_NO_SCRIPT)), boxes.Boxes()[0].text);
        EXPECT_EQ(3, wizard.GetCurrentStep());
        // The account CORP\ann.
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_LOGGED_ON, BST_UNCHECKED);
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT, BST_CHECKED);
        vyxtest::Click(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_SCHEDULE_DOMAIN)));
        vyxtest::TypeText(hPage, IDC_SCHEDULE_DOMAIN, L"CORP");
        vyxtest::TypeText(hPage, IDC_SCHEDULE_USER, L"ann");
        vyxtest::TypeText(hPage, IDC_SCHEDULE_PASSWORD, L"pw");
        ChooseScript(wizard, path);
        EXPECT_EQ(path, vyxtest::GetText(hPage, IDC_SCHEDULE_SCRIPT));
        Shot(wizard.GetSafeHwnd());
        Press(wizard, IDC_DRWIZ_NEXT);  // Finish: the wizard closes
    });
    EXPECT_EQ(1u, boxes.Boxes().size()) << "Finish succeeded without a message";
    ASSERT_TRUE(vyxtest::Exists(path));
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(6, saved.JobType);
    EXPECT_EQ(L"Daily image", std::wstring(saved.MediaName));
    EXPECT_EQ(0, saved.RunAsLoggedIn);
    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    const JBR_SCHEDULE& s = schedules[0];
    EXPECT_EQ(1, s.schMode);
    EXPECT_GE(s.startTime, opened + 3600 - 60);
    EXPECT_LE(s.startTime, _time64(NULL) + 3600 + 60);
    EXPECT_EQ(path, std::wstring(s.scriptPath));
    EXPECT_EQ(L"Daily image", std::wstring(s.schName));
    EXPECT_EQ(L"CORP\\ann", std::wstring(s.runAs));
}

TEST_F(WizardJobTest, FinishTakesWhatTheSkippedStepsWouldHaveGiven)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Skipped");
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        // Straight to the last step: no drive yet.
        ClickStepLink(wizard, 3);
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_NOTHING_SELECTED)), boxes.Boxes()[0].text);
        EXPECT_EQ(1, wizard.GetCurrentStep()) << "the drives' step is shown";
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_STEP_DRIVES)), BoldLink(wizard.StepsGroup()));
        // A disk, then the last step again: no name.
        CheckFirstDisk(wizard);
        ClickStepLink(wizard, 3);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_NO_NAME)), boxes.Boxes()[1].text);
        EXPECT_EQ(2, wizard.GetCurrentStep());
        // A name without a destination.
        TypeName(wizard, L"Skipped");
        ClickStepLink(wizard, 3);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(3u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_NO_DEST)), boxes.Boxes()[2].text);
        EXPECT_EQ(2, wizard.GetCurrentStep());
        EXPECT_FALSE(vyxtest::Exists(path)) << "nothing saved";
        EXPECT_TRUE(Schedules().empty());
        // With the destination the links' way finishes too.
        TypeDestination(wizard, L"T:\\Images");
        ClickStepLink(wizard, 3);
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    EXPECT_EQ(3u, boxes.Boxes().size());
    EXPECT_TRUE(vyxtest::Exists(path));
    ASSERT_EQ(1u, Schedules().size());
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(L"T:\\Images", std::wstring(saved.DeviceUnit));
    EXPECT_EQ(L"qxf", std::wstring(saved.MediaExtension));
}

TEST_F(WizardJobTest, TheScheduleNameIsCutWholeAndALongAccountIsRefused)
{
    // 98 letters and a character outside the basic plane: 100 units, cut before the pair.
    const std::wstring title = std::wstring(98, L'a') + L"\U0001F600";
    EXPECT_EQ(std::wstring(98, L'a'), std::wstring(ScheduleNameOfScript((L"C:\\x\\" + title + L".scr").c_str())));
    EXPECT_EQ(std::wstring(99, L'b'), std::wstring(ScheduleNameOfScript((L"C:\\x\\" + std::wstring(120, L'b') + L".scr").c_str())));
    EXPECT_EQ(L"Daily image", std::wstring(ScheduleNameOfScript(L"D:\\Jobs\\Daily image.scr")));

    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Long account");
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        TypeName(wizard, L"Long account");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        HWND hPage = Page(wizard, 3);
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_LOGGED_ON, BST_UNCHECKED);
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT, BST_CHECKED);
        vyxtest::Click(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT);
        vyxtest::TypeText(hPage, IDC_SCHEDULE_DOMAIN, std::wstring(50, L'D'));
        vyxtest::TypeText(hPage, IDC_SCHEDULE_USER, std::wstring(49, L'u'));  // 50 + "\" + 49 = 100
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_RUNAS_TOO_LONG)), boxes.Boxes()[0].text);
        EXPECT_EQ(3, wizard.GetCurrentStep());
        EXPECT_FALSE(vyxtest::Exists(path));
        EXPECT_TRUE(Schedules().empty());
        // One character less fits.
        vyxtest::TypeText(hPage, IDC_SCHEDULE_USER, std::wstring(48, L'u'));
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    ASSERT_EQ(1u, Schedules().size());
    EXPECT_EQ(std::wstring(50, L'D') + L"\\" + std::wstring(48, L'u'), std::wstring(Schedules()[0].runAs));
}
