// The job the disaster-recovery wizard writes: step 2's refusals and fields (the base image's
// type asked of the imaging tool, credentials stored only encoded), Finish saving the script
// where the user chose and adding its schedule (read back from the engine), Finish refusing what
// pages skipped by the links would have refused, and the schedule's name and account limits.
#include "DrWizTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "ScheduleTestSupport.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "Vyxw32sup.h"
#include "OptionsIds.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include "UiKitIds.h"
#include <shlobj.h>
#include <ctime>
#include <memory>

using drtest::DrWizTest;

namespace {

// Each test drives the wizard from a lambda handed to RunWizard, and the helpers here act on that
// running wizard. After the wizard has closed, the tests read back the script file and the
// engine's schedules. A fatal assertion in a helper or in the lambda leaves just that function, so
// the code behind RunWizard still runs.
class WizardJobTest : public DrWizTest
{
protected:
    // The schedules go first, while the engine is still there, and the base class is torn down
    // last. The NULL check covers a SetUp that ended before it had an engine. Schedules() returns
    // a vector by value, so deleting from the engine does not disturb the loop.
    void TearDown() override
    {
        if (Engine() != NULL)
            for (const JBR_SCHEDULE& s : Schedules())
                Engine()->JbrDeleteSchedule(s.id);
        DrWizTest::TearDown();
    }
    void TypeName(CEmbeddedWizardDr& wizard, const std::wstring& name) { TypeOnStep2(wizard, IDC_DRWIZ_NAME, name); }
    void TypeDestination(CEmbeddedWizardDr& wizard, const std::wstring& destination) { TypeOnStep2(wizard, IDC_DRWIZ_DEST, destination); }
    // SetCheck changes the box from code and not by a mouse click, so the page's own handler is
    // called with the same item afterwards. The root item is the first disk, and it is there once
    // the drive page has been filled.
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
        // ChooseWizard ends on the drive page with the tool's disks listed, which CheckFirstDisk
        // needs. The disk has to be checked before Next leaves that page.
        ChooseWizard(wizard);
        CheckFirstDisk(wizard);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2, wizard.GetCurrentStep());
    }
    // Step 3: the job runs under the account typed.
    void ChooseAccount(CEmbeddedWizardDr& wizard, const std::wstring& domain, const std::wstring& user, const std::wstring& password)
    {
        HWND hPage = Page(wizard, 3);
        // Both radio buttons are given their state explicitly, and the click that follows lets the
        // page react to the choice. The fields must be enabled by then, which is checked before
        // anything is typed into them.
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_LOGGED_ON, BST_UNCHECKED);
        vyxtest::SetCheck(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT, BST_CHECKED);
        vyxtest::Click(hPage, IDC_SCHEDULE_RUNAS_ACCOUNT);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_SCHEDULE_DOMAIN)));
        vyxtest::TypeText(hPage, IDC_SCHEDULE_DOMAIN, domain);
        vyxtest::TypeText(hPage, IDC_SCHEDULE_USER, user);
        vyxtest::TypeText(hPage, IDC_SCHEDULE_PASSWORD, password);
    }
    // Builds the path without creating the file, so a later Exists on it tells whether the wizard
    // wrote it. The dot is added here, in front of the extension taken from the application's
    // settings.
    std::wstring ScriptPath(const wchar_t* name) const
    {
        return m_scripts.Path() + L"\\" + name + L"." + std::wstring(theApp.Oem().oemScriptExt);
    }
    // Holds the scripts the wizard saves, and also serves as the root for a base image's name and
    // for a hand-made answer of the tool.
    vyxtest::TempDir m_scripts;
};

} // namespace

TEST_F(WizardJobTest, Step2RefusesWhatIsMissingOrWrong)
{
    // Answers the message boxes with OK and records them. It has to exist before the wizard runs,
    // and its list grows over the whole test, so counts are running totals.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        HWND hPage = Page(wizard, 2);
        // The rows show the order of the checks as well as the checks themselves. In the fourth
        // row the blank name passes and the empty destination is what gets reported. The last two
        // rows have a good name and destination, so the base image that types 1 and 2 need is what
        // is left to refuse.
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
            // The count is taken after the type is selected, so the comparison covers just the
            // boxes that Next opens. If no other box came up, it is 2 in the third case and must
            // be 3 after the press.
            const size_t before = boxes.Boxes().size();
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(before + 1, boxes.Boxes().size());
            // The expected text comes from the same language table as the wizard's, so the test
            // does not depend on the language in use.
            EXPECT_EQ(std::wstring(Language().Text(c.message)), boxes.Boxes().back().text);
            EXPECT_EQ(2, wizard.GetCurrentStep()) << "the page stays";
        }
        // A network path offers its credentials, a drive letter does not.
        TypeDestination(wizard, L"\\\\server\\images");
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_CREDENTIALS)));
        TypeDestination(wizard, L"T:\\Images");
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_CREDENTIALS)));
        // Incremental: the overwrite box cleared and disabled, the base image asked for; full
        // again: checked and enabled, the base image hidden.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 2);
        // The loop left the type at 1, so selecting 2 is a real change. The image type is locked
        // along with the overwrite box, because a dependent image takes its type from its base.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_OVERWRITE)));
        EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(hPage, IDC_DRWIZ_OVERWRITE));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_BASE_IMAGE)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE)));
        Shot(wizard.GetSafeHwnd(), L"incremental");
        // Going back to the full type must undo all of it, including the check mark that the
        // incremental type had cleared.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 0);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_OVERWRITE)));
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hPage, IDC_DRWIZ_OVERWRITE));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_BASE_IMAGE)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE)));
        // The wizard is still open on step 2, so it has to be ended here for RunWizard to return.
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}

// The path goes straight into the edit, with no file dialog, and Next has to accept it. Nothing
// creates the file beforehand.
TEST_F(WizardJobTest, Step2TakesABaseImageTypedIntoItsBoxAsItTakesATypedDestination)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring typed = L"T:\\Images\\Nightly.qxf";
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        HWND hPage = Page(wizard, 2);
        TypeName(wizard, L"Typed base");
        TypeDestination(wizard, L"T:\\Images");
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 2);
        ASSERT_TRUE(vyxtest::TypeText(hPage, IDC_DRWIZ_BASE_IMAGE, typed));
        Press(wizard, IDC_DRWIZ_NEXT);
        // The conditional guards the failure text: it is also evaluated with a list that may be
        // empty, where element 0 does not exist.
        EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? std::string() : vyxtest::U8(boxes.Boxes()[0].text));
        EXPECT_EQ(3, wizard.GetCurrentStep()) << "the page goes on";
        CJobScript& script = wizard.Script();
        EXPECT_EQ(typed, std::wstring(script.BaseImageFile));
        // With a freshly chosen base, both script fields hold the same path, exactly as typed.
        EXPECT_EQ(typed, std::wstring(script.BaseImageFirst));
        // The extension belongs to the new image and not to its base: the base is a qxf, and item
        // 2 of the type list, incremental, gives qxi. Other tests here expect qxd for item 1 and
        // qxf when the type is left alone.
        EXPECT_EQ(L"qxi", std::wstring(script.MediaExtension));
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
        // Choosing the differential type with no base image yet is silent. The missing base is
        // refused at Next, not at the selection.
        EXPECT_TRUE(boxes.Boxes().empty());
        // The answer has to be in place before the click, because the file dialog opens and closes
        // within it.
        drtest::g_chosenFile = base;
        vyxtest::Click(hPage, IDC_DRWIZ_BROWSE_BASE);
        EXPECT_EQ(1, drtest::g_fileDialogs);
        EXPECT_EQ(base, vyxtest::GetText(hPage, IDC_DRWIZ_BASE_IMAGE));
        // The stand-in answers image type 2 and keeps the base image it read.
        wchar_t seen[1024] = L"";
        GetPrivateProfileStringW(L"drparams", L"seenbasimg", L"", seen, 1024, m_handOff.c_str());
        EXPECT_EQ(base, std::wstring(seen)) << "the base image's name reached the tool whole";
        // The list's index is the image type itself, so the tool's answer 2 must show up as
        // selection 2.
        EXPECT_EQ(2, static_cast<int>(::SendMessageW(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE), LB_GETCURSEL, 0, 0)));
        // A differential from an incremental image: the warning, and the page still goes on.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 2);
        // The type was already 1, so the test passes through 2 to make choosing 1 a change again.
        // The base image stays in its box meanwhile and ends in qxi, which is what the warning is
        // about. Selecting 2 adds no box of its own.
        vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 1);
        ASSERT_EQ(1u, boxes.Boxes().size());
        CString warning;
        warning.Format(Language().Text(IDS_DRWIZ_BASE_NOT_FULL), L"qxf");
        // The message is two texts from the table with a blank line between them, the first naming
        // the extension of a full image.
        EXPECT_EQ(std::wstring(warning) + L"\n\n" + std::wstring(Language().Text(IDS_DRWIZ_BASE_NOT_FULL_MORE)), boxes.Boxes()[0].text);
        // The network path's credentials, typed into their dialog; a cancelled dialog keeps them.
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_DRWIZ_CREDENTIALS)));
        // The handler is set before the click, since the click does not return until the modal
        // dialog has closed.
        m_onDialog = [&](CWnd* pDlg) {
            EXPECT_TRUE(vyxtest::TypeText(pDlg->GetSafeHwnd(), IDC_CRED_DOMAIN, L"CORP"));
            EXPECT_TRUE(vyxtest::TypeText(pDlg->GetSafeHwnd(), IDC_CRED_USER, L"ann"));
            EXPECT_TRUE(vyxtest::TypeText(pDlg->GetSafeHwnd(), IDC_CRED_PASSWORD, L"Secret-42"));
            Shot(pDlg->GetSafeHwnd(), L"credentials");
            vyxtest::Click(pDlg->GetSafeHwnd(), IDOK);
        };
        vyxtest::Click(hPage, IDC_DRWIZ_CREDENTIALS);
        // The second opening changes the user to bob and then cancels. The page must still hold
        // ann afterwards, which shows that the edits reach it through OK.
        m_onDialog = [&](CWnd* pDlg) {
            EXPECT_EQ(L"ann", vyxtest::GetText(pDlg->GetSafeHwnd(), IDC_CRED_USER)) << "the dialog shows the stored values";
            EXPECT_TRUE(vyxtest::TypeText(pDlg->GetSafeHwnd(), IDC_CRED_USER, L"bob"));
            vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL);
        };
        vyxtest::Click(hPage, IDC_DRWIZ_CREDENTIALS);
        // Puts back the default, under which further modal dialogs are cancelled. The lambda
        // before it must not meet a different dialog.
        m_onDialog = nullptr;
        CBackupDrWizNameDestination& page = wizard.NamePage();
        // These are the page's own members, read before Next. The same values are expected in the
        // script after Next has taken them over.
        EXPECT_EQ(L"CORP", std::wstring(page.m_strDomain));
        EXPECT_EQ(L"ann", std::wstring(page.m_strUser));
        EXPECT_EQ(L"Secret-42", std::wstring(page.m_strPassword));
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
        // The overwrite flag is still set for a differential image. The incremental type visited
        // on the way had cleared the box, so it must have been checked again.
        EXPECT_EQ(1, script.OverwriteDR);
        EXPECT_EQ(1, script.DRCompress);
        EXPECT_EQ(1, script.DRVerify);
        EXPECT_EQ(L"CORP", std::wstring(script.DeviceDomain));
        EXPECT_EQ(L"ann", std::wstring(script.DeviceUsername));
        EXPECT_EQ(L"Secret-42", std::wstring(script.DevicePassword));
        // The summary shows the name and the destination.
        const std::vector<std::wstring> summary = Texts(wizard.SummaryGroup());
        ASSERT_GE(summary.size(), 6u);
        // Captions and values share one list: the name is item 1 and the destination item 3, each
        // ending in a line break.
        EXPECT_EQ(L"Nightly image\r\n", summary[1]);
        EXPECT_EQ(L"\\\\server\\images\r\n", summary[3]);

        // Finish: the script where the user chose, its password only encoded.
        const std::wstring path = ScriptPath(L"Nightly image");
        ChooseScript(wizard, path);
        // On the last step the Next button is Finish. It closes the wizard, so no Cancel follows.
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    const std::wstring path = ScriptPath(L"Nightly image");
    ASSERT_TRUE(vyxtest::Exists(path)) << "the wizard saved its script";
    const std::string bytes = vyxtest::ReadBytes(path);
    // The file is searched twice because each search misses the other form. In UTF-16 a zero byte
    // follows each of these letters, so the byte search cannot find the password there, and the
    // wide search cannot find it as narrow text.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(std::string::npos, bytes.find("Secret-42"));
    EXPECT_EQ(std::wstring::npos, text.find(L"Secret-42")) << "the network password is stored encoded";
    CJobScript saved;
    // LoadScript returns 0 on success. The password must come back in plain form, so the encoding
    // in the file has to be reversible.
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(L"Secret-42", std::wstring(saved.DevicePassword));
    EXPECT_EQ(6, saved.JobType);
    CStringArray keys;
    saved.GetSelectionList(keys);
    ASSERT_EQ(1, keys.GetSize());
    // One entry stands for the whole disk and none for its volumes. The key is the disk's index, a
    // bracket and the identifier with its backslashes turned into bars: "\\?\disk#0" on disk 0
    // becomes "0[||?|disk#0", and a plus sign goes in front.
    EXPECT_EQ(L"+0[||?|disk#0", std::wstring(keys[0]));
}

TEST_F(WizardJobTest, FinishSavesTheScriptAndAddsItsSchedule)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Daily image");
    __time64_t opened = 0;
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        // Taken before the schedule page is reached, as the lower bound for the default start that
        // is checked at the end.
        opened = _time64(NULL);
        ToStep2(wizard);
        TypeName(wizard, L"Daily image");
        TypeDestination(wizard, L"T:\\Images");
        // The summary follows the page while it holds the values, before Next takes them.
        const std::vector<std::wstring> typed = Texts(wizard.SummaryGroup());
        ASSERT_GE(typed.size(), 4u);
        EXPECT_EQ(L"Daily image\r\n", typed[1]);
        EXPECT_EQ(L"T:\\Images\r\n", typed[3]);
        Shot(wizard.GetSafeHwnd(), L"typed");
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
        ChooseAccount(wizard, L"CORP", L"ann", L"pw");
        ChooseScript(wizard, path);
        EXPECT_EQ(path, vyxtest::GetText(hPage, IDC_SCHEDULE_SCRIPT));
        Shot(wizard.GetSafeHwnd());
        Press(wizard, IDC_DRWIZ_NEXT);  // Finish: the wizard closes
    });
    // The total is still the one box from the attempt without a script file.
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
    // The stored mode is the frequency's index plus one: the first entry, index 0, gives 1, and
    // the weekly entry, index 4, gives 5 in a later test.
    EXPECT_EQ(1, s.schMode);
    // The default start is an hour, 3600 seconds, after a moment between opening the wizard and
    // now. The extra 60 seconds on each side leave room for rounding: a start cut to the whole
    // minute loses at most 59.
    EXPECT_GE(s.startTime, opened + 3600 - 60);
    EXPECT_LE(s.startTime, _time64(NULL) + 3600 + 60);
    EXPECT_EQ(path, std::wstring(s.scriptPath));
    EXPECT_EQ(L"Daily image", std::wstring(s.schName));
    // The engine gets the domain and the user joined by a backslash, without the password.
    EXPECT_EQ(L"CORP\\ann", std::wstring(s.runAs));
}

// Each round supplies one missing thing and presses Finish again, so the messages show the order
// of its checks: the selection, then the name, then the destination. Every refusal also moves the
// wizard to the step where the value belongs.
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
    // No fourth box: the last Finish went through without a message.
    EXPECT_EQ(3u, boxes.Boxes().size());
    EXPECT_TRUE(vyxtest::Exists(path));
    ASSERT_EQ(1u, Schedules().size());
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(L"T:\\Images", std::wstring(saved.DeviceUnit));
    // The backup type was never touched, and the script still gets the extension of a full image.
    EXPECT_EQ(L"qxf", std::wstring(saved.MediaExtension));
}

TEST_F(WizardJobTest, TheScheduleNameIsCutWholeAndALongAccountIsRefused)
{
    // 98 letters and a character outside the basic plane: 100 units, cut before the pair.
    const std::wstring title = std::wstring(98, L'a') + L"\U0001F600";
    // The last character takes two UTF-16 units, so the title has 98 + 2 = 100. A cut at 99 would
    // keep half of the pair, so the name ends before it, at 98.
    EXPECT_EQ(std::wstring(98, L'a'), std::wstring(ScheduleNameOfScript((L"C:\\x\\" + title + L".scr").c_str())));
    // With plain letters the limit itself shows: 120 are cut to 99.
    EXPECT_EQ(std::wstring(99, L'b'), std::wstring(ScheduleNameOfScript((L"C:\\x\\" + std::wstring(120, L'b') + L".scr").c_str())));
    // A short name is kept as it is, without its folder and extension.
    EXPECT_EQ(L"Daily image", std::wstring(ScheduleNameOfScript(L"D:\\Jobs\\Daily image.scr")));

    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Long account");
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        TypeName(wizard, L"Long account");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        HWND hPage = Page(wizard, 3);
        ChooseAccount(wizard, std::wstring(50, L'D'), std::wstring(49, L'u'), L"");  // 50 + "\" + 49 = 100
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

// The account is checked by the engine's logon (Wine's own takes any password, so the support
// library's logon is replaced): the check button reports a refused account with 3741 and shows
// the accepted mark only for the right one; Finish warns with 3741, Cancel stays and stores
// nothing, OK goes on with the account as it is.
TEST_F(WizardJobTest, ARefusedAccountIsReportedAndFinishAsksWhetherToGoOn)
{
    // The list is a global shared between tests, so entries left by an earlier one would spoil the
    // comparison at the end.
    schedtest::g_logons.clear();
    // The replacement applies beyond this fixture, so the previous function is kept and put back
    // after RunWizard. An ASSERT that fails inside the lambda returns from the lambda alone, so
    // the restoring line is still reached.
    const SvcLogonUserFunction previous = ExtSetLogonUserFunction(schedtest::RecordedLogon);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const std::wstring path = ScriptPath(L"Account");
    const std::wstring rejected(Language().Text(IDS_RUNAS_REJECTED));
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        TypeName(wizard, L"Account");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        HWND hPage = Page(wizard, 3);
        ChooseAccount(wizard, L"CORP", L"backup", L"wrong");
        ChooseScript(wizard, path);

        vyxtest::Click(hPage, IDC_SCHEDULE_CHECK_ACCOUNT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(rejected, boxes.Boxes()[0].text);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SCHEDULE_VERIFIED)));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SCHEDULE_VERIFIED_MARK)));

        // The new answer applies to boxes opened from here on. Finish shows the same text as the
        // check button but with two buttons, so Cancel is a possible answer.
        boxes.SetAnswer(IDCANCEL);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2u, boxes.Boxes().size());
        EXPECT_EQ(rejected, boxes.Boxes()[1].text);
        EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL), boxes.Boxes()[1].type & MB_TYPEMASK) << "OK goes on, Cancel stays";
        EXPECT_EQ(3, wizard.GetCurrentStep());
        EXPECT_FALSE(vyxtest::Exists(path)) << "Cancel stores nothing";
        EXPECT_TRUE(Schedules().empty());

        vyxtest::TypeText(hPage, IDC_SCHEDULE_PASSWORD, L"right");
        vyxtest::Click(hPage, IDC_SCHEDULE_CHECK_ACCOUNT);
        // The total has not moved, so success shows in the two marks and not in a box.
        EXPECT_EQ(2u, boxes.Boxes().size()) << "the right password is taken without a word";
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SCHEDULE_VERIFIED)));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SCHEDULE_VERIFIED_MARK)));
        Shot(wizard.GetSafeHwnd(), L"verified");

        // Refused again, and OK: the job is saved and scheduled as the user asked.
        vyxtest::TypeText(hPage, IDC_SCHEDULE_PASSWORD, L"wrong");
        boxes.SetAnswer(IDOK);
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    ExtSetLogonUserFunction(previous);
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_EQ(rejected, boxes.Boxes()[2].text);
    // Each entry is user, domain and password. The four come from the check button, the cancelled
    // Finish, the second check and the last Finish, in that order, so each press makes exactly one
    // logon.
    EXPECT_EQ((std::vector<std::wstring>{L"backup|CORP|wrong", L"backup|CORP|wrong", L"backup|CORP|right", L"backup|CORP|wrong"}), schedtest::g_logons);
    ASSERT_TRUE(vyxtest::Exists(path));
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(0, saved.RunAsLoggedIn);
    // The refused password is stored as typed; OK does not drop or blank it.
    EXPECT_EQ(L"wrong", std::wstring(saved.RunAsPassword));
    ASSERT_EQ(1u, Schedules().size());
    EXPECT_EQ(L"CORP\\backup", std::wstring(Schedules()[0].runAs));
}

// A key of 511 characters, the longest the drive page keeps, goes whole from the tree into the
// job's selection and into the saved script.
TEST_F(WizardJobTest, TheLongestKeyReachesTheSavedScriptWhole)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // The identifier "\\?\vvv..." becomes "||?|vvv..." after "0.0[".
    const std::wstring key = L"0.0[||?|" + std::wstring(511 - 8, L'v');
    ASSERT_EQ(511u, key.size());
    // The text imitates the tool's answer, with a byte order mark in front so that it reads as
    // UTF-16. The disk's identifier alone has 600 characters, more than a key may have. The
    // volume's has 4 + 503 = 507, and "0.0[" brings its key to exactly 511.
    const std::wstring text = L"\xFEFF[drobjects]\r\nDRV0.all=Disk 0\r\nDRV0.id=" + std::wstring(600, L'd') + L"\r\nDRV0VOL0.all=Long\r\nDRV0VOL0.id=\\\\?\\" +
                              std::wstring(511 - 8, L'v') + L"\r\n";
    const std::wstring answer = m_scripts.Path() + L"\\answer.tmp";
    // Writes the characters as raw bytes, two for each, without a terminating zero.
    ASSERT_TRUE(vyxtest::WriteBytes(answer, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t))));
    const std::wstring path = ScriptPath(L"Longest key");
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ChooseWizard(wizard);
        // This computer as an answer with one disk whose own key is too long and one volume whose
        // key is exactly as long as a key may be.
        CTreeCtrl& tree = wizard.DrivePage().Tree();
        // The items' data is freed while the items that lead to it still exist; only then is the
        // tree emptied and filled from the test's answer.
        wizard.DrivePage().Drives().FreeItemData();
        tree.DeleteAllItems();
        wizard.DrivePage().Drives().Fill(answer.c_str());
        HTREEITEM hVolume = tree.GetChildItem(tree.GetRootItem());
        ASSERT_NE(static_cast<HTREEITEM>(NULL), hVolume);
        // This has to come before the comparison, because building a std::wstring from a null
        // pointer is undefined.
        ASSERT_NE(nullptr, wizard.DrivePage().Drives().GetKey(hVolume));
        EXPECT_EQ(key, std::wstring(wizard.DrivePage().Drives().GetKey(hVolume)));
        // The box is clicked like a user would do it, so the handler is not called by hand as in
        // CheckFirstDisk.
        drtest::ClickCheckBox(tree, hVolume);
        EXPECT_TRUE(wizard.DrivePage().Drives().IsChecked(hVolume));
        Shot(wizard.GetSafeHwnd(), L"drives");
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2, wizard.GetCurrentStep());
        TypeName(wizard, L"Longest key");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    EXPECT_TRUE(boxes.Boxes().empty());
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    CStringArray keys;
    saved.GetSelectionList(keys);
    ASSERT_EQ(1, keys.GetSize());
    // With the plus sign the entry has 512 characters, one more than the key, so a place sized for
    // the key alone would cut it. The disk above the volume adds no entry.
    EXPECT_EQ(L"+" + key, std::wstring(keys[0]));
}

// The page of another frequency starts where the user set the start, the mode is the frequency
// shown, and a job of the name of an existing backup job is written only after a Yes.
TEST_F(WizardJobTest, TheFrequencyKeepsTheStartAndAnExistingNameIsAskedFor)
{
    vyxtest::MessageBoxAnswerer boxes(IDNO);
    const std::wstring path = ScriptPath(L"Weekly image");
    // A backup job of that name in the application's folder of backup jobs.
    const std::wstring existing = std::wstring(GetPathMap(11).GetString()) + L"\\Weekly image." + std::wstring(theApp.Oem().oemScriptExt);
    ::SHCreateDirectoryExW(NULL, GetPathMap(11), NULL);
    // One byte is enough: the question depends on the file being there, not on its being a valid
    // script. The folder is created first because the write needs it, and the file is deleted
    // after the run since it lies outside the test's own folder.
    ASSERT_TRUE(vyxtest::WriteBytes(existing, "x"));
    __time64_t start = 0;
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        TypeName(wizard, L"Weekly image");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_NAME_EXISTS)), boxes.Boxes()[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes.Boxes()[0].type & MB_TYPEMASK);
        EXPECT_EQ(2, wizard.GetCurrentStep()) << "No keeps the page";
        // Changed between the two presses, so the same question is first declined and then
        // accepted.
        boxes.SetAnswer(IDYES);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(3, wizard.GetCurrentStep()) << "Yes goes on";

        HWND hPage = Page(wizard, 3);
        // Two days and ten minutes ahead, 173400 seconds, is far from the default of one hour, so
        // a page that fell back to its default would be noticed.
        start = _time64(NULL) + 2 * 86400 + 600;
        SetStart(wizard, 0, start);
        // Passing through the daily page makes the start survive two changes, from page 0 to 3 and
        // from 3 to 4.
        vyxtest::SelectItem(hPage, IDC_SCHEDULE_FREQUENCY, 3);  // daily
        vyxtest::SelectItem(hPage, IDC_SCHEDULE_FREQUENCY, 4);  // weekly
        EXPECT_EQ(4, wizard.FinishPage().SchedulePages().GetCurrentIndex());
        EXPECT_TRUE(::IsWindowVisible(wizard.FinishPage().SchedulePages().GetPage(4)->GetSafeHwnd()));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hPage, IDC_SCHEDULE_PAGE))) << "nothing lies over the page shown";
        Shot(wizard.GetSafeHwnd(), L"weekly");
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
    });
    ::DeleteFileW(existing.c_str());
    EXPECT_EQ(2u, boxes.Boxes().size());
    const std::vector<JBR_SCHEDULE> schedules = Schedules();
    ASSERT_EQ(1u, schedules.size());
    EXPECT_EQ(5, schedules[0].schMode);
    // Compared to the second, without the tolerance used for the default start.
    EXPECT_EQ(start, schedules[0].startTime) << "the start set on the first frequency";
    for (int day : schedules[0].dayOfWeekMask)
        EXPECT_EQ(0, day) << "weekdays only on a daily schedule";
}

// A script that cannot be written is reported with its code and the system's text; the page
// stays and the engine gets no schedule.
TEST_F(WizardJobTest, AScriptThatCannotBeSavedIsReportedAndNotScheduled)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // A folder holds the script's name.
    const std::wstring path = m_scripts.Path() + L"\\Unsaved." + std::wstring(theApp.Oem().oemScriptExt);
    // A file cannot be created where a folder has the same name, so saving fails without any
    // change to access rights.
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), NULL));
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        ToStep2(wizard);
        TypeName(wizard, L"Unsaved");
        TypeDestination(wizard, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        ChooseScript(wizard, path);
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        // A find result of 0 means that the text begins with "Error "; the code and the system's
        // wording after it are left open because they vary.
        EXPECT_EQ(0u, boxes.Boxes()[0].text.find(L"Error ")) << vyxtest::U8(boxes.Boxes()[0].text);
        EXPECT_EQ(3, wizard.GetCurrentStep());
        EXPECT_TRUE(Schedules().empty());
        // The refused Finish left the wizard open, so it is cancelled to let RunWizard return.
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
    // This check is needed besides the next one: INVALID_FILE_ATTRIBUTES has all bits set, so for
    // a missing path the directory bit would appear to be there as well.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path.c_str()));
    EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << "the folder stays";
}
