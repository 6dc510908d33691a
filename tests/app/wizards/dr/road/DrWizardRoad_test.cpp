// The disaster-recovery wizard's road through the real engine service and the real imaging tool
// of the program folder, on the imaging engine's test drives: the drive page shows what the tool
// reports of this computer; the user checks the source volume R: with the mouse, sends the images
// to T:\ and schedules the job once, a few seconds ahead; Finish saves the script and adds its
// schedule to the service, which runs the job when it falls due, and the tool images R: to T:.
// The image is then the base image of a second job, whose type step 2 asks of the tool.
#include "DrWizTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "CJobScript.h"
#include "DrTestDrives.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestWait.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include <ctime>
#include <memory>

namespace {

// How far ahead of Finish the wizard's one run is set: the seconds the rest of the page takes.
const int kLeadSeconds = 12;

class DrWizardRoadTest : public drtest::DrWizTest
{
protected:
    DrWizardRoadTest() : DrWizTest(true) {}

    static void SetUpTestSuite()
    {
        vyxtest::WindowTest::SetUpTestSuite();
        s_bImagingEngine = drtest::InstallImagingEngine();
    }
    static void TearDownTestSuite()
    {
        if (s_bImagingEngine)
            drtest::UninstallImagingEngine();
        vyxtest::WindowTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        DrWizTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(s_bImagingEngine) << "the imaging engine's service (" << vyxtest::U8(drtest::RealTool()) << " -install)";
        drtest::Empty(drtest::kSource);
        drtest::Empty(drtest::kStore);
        m_name = L"DrWizard" + std::to_wstring(::GetCurrentProcessId());
        m_nLogBefore = NewestLog().logId;
    }
    void TearDown() override
    {
        if (Engine() != NULL) {
            if (!JobIdle()) {
                Engine()->JbrJobStop(1);
                vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kImageJobMs, "the engine idle");
            }
            for (const JBR_SCHEDULE& s : Schedules())
                for (const std::wstring& script : m_scripts)
                    if (_wcsicmp(s.scriptPath, script.c_str()) == 0)
                        Engine()->JbrDeleteSchedule(s.id);
        }
        for (const std::wstring& script : m_scripts)
            ::DeleteFileW(script.c_str());
        drtest::Empty(drtest::kSource);
        drtest::Empty(drtest::kStore);
        DrWizTest::TearDown();
    }

    // A script in the wizard's folder for its jobs, removed after the test.
    std::wstring ScriptPath(const std::wstring& name)
    {
        const std::wstring path = std::wstring(GetPathMap(15).GetString()) + L"\\" + name + L"." + std::wstring(theApp.Oem().oemScriptExt);
        m_scripts.push_back(path);
        return path;
    }

    static bool s_bImagingEngine;
    std::wstring m_name;
    long m_nLogBefore = 0;
    std::vector<std::wstring> m_scripts;
};

bool DrWizardRoadTest::s_bImagingEngine = false;

} // namespace

TEST_F(DrWizardRoadTest, TheCheckedVolumeIsImagedWhenTheWizardsOnceScheduleFallsDue)
{
    drtest::Put(drtest::kSource, L"docs\\one.txt", "first");
    drtest::Put(drtest::kSource, L"two.bin", std::string(200000, 'b'));
    const std::vector<drtest::Listed> listed = drtest::ToolsDisks();
    ASSERT_FALSE(listed.empty()) << "the tool lists the disks";
    const std::wstring script = ScriptPath(m_name);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    std::wstring key;
    __time64_t start = 0;
    RunWizard(
        [&](CEmbeddedWizardDr& wizard) {
            ChooseWizard(wizard);
            // The drive page is the tool's answer: every disk and volume with its text and key.
            const std::vector<drtest::Listed> items = drtest::TreeItems(wizard.DrivePage().Tree(), wizard.DrivePage().Drives());
            ASSERT_EQ(listed.size(), items.size());
            for (size_t i = 0; i < items.size(); i++) {
                SCOPED_TRACE(vyxtest::U8(listed[i].text));
                EXPECT_EQ(drtest::WithoutUsedSpace(listed[i].text), drtest::WithoutUsedSpace(items[i].text));
                EXPECT_EQ(listed[i].key, items[i].key);
                EXPECT_EQ(listed[i].level, items[i].level);
            }
            HTREEITEM hSource = drtest::FindVolume(wizard.DrivePage().Tree(), L"(R:)");
            ASSERT_NE(static_cast<HTREEITEM>(NULL), hSource) << "the source test drive";
            key = wizard.DrivePage().Drives().GetKey(hSource);
            drtest::ClickCheckBox(wizard.DrivePage().Tree(), hSource);
            EXPECT_TRUE(wizard.DrivePage().Drives().IsChecked(hSource));
            Shot(wizard.GetSafeHwnd(), L"drives");
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(2, wizard.GetCurrentStep());
            TypeOnStep2(wizard, IDC_DRWIZ_NAME, m_name);
            TypeOnStep2(wizard, IDC_DRWIZ_DEST, L"T:\\");
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(3, wizard.GetCurrentStep());
            // Once, a few seconds from now, as the logged-on user.
            start = _time64(NULL) + kLeadSeconds;
            SetStart(wizard, 0, start);
            ChooseScript(wizard, script);
            Shot(wizard.GetSafeHwnd(), L"schedule");
            Press(wizard, IDC_DRWIZ_NEXT);
        },
        vyxtest::budget::kImageJobMs);
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? std::string() : vyxtest::U8(boxes.Boxes()[0].text));
    ASSERT_TRUE(vyxtest::Exists(script)) << "Finish saved the script";
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(script.c_str()));
    EXPECT_EQ(6, saved.JobType);
    CStringArray keys;
    saved.GetSelectionList(keys);
    ASSERT_EQ(1, keys.GetSize());
    EXPECT_EQ(L"+" + key, std::wstring(keys[0]));

    // The service holds the schedule as the page gave it.
    JBR_SCHEDULE schedule = {};
    for (const JBR_SCHEDULE& s : Schedules())
        if (_wcsicmp(s.scriptPath, script.c_str()) == 0)
            schedule = s;
    ASSERT_NE(0, schedule.id) << "the service holds the schedule";
    EXPECT_EQ(1, schedule.schMode);
    EXPECT_EQ(start, schedule.startTime);
    EXPECT_EQ(m_name, std::wstring(schedule.schName));
    EXPECT_EQ(L"", std::wstring(schedule.runAs)) << "the logged-on user";
    EXPECT_FALSE(drtest::FileExists(drtest::StorePath(m_name + L".qxf"))) << "not before it is due";

    // When it falls due the service runs the job, and the tool makes the image.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId > m_nLogBefore && JobIdle(); }, vyxtest::budget::kImageJobMs,
                                   "the wizard's job when its schedule falls due"));
    const JBR_LOG_INFO log = NewestLog();
    const std::string text = LogText(log.logId);
    EXPECT_EQ(6, log.jobType);
    EXPECT_EQ(0, log.numErrors) << text;
    const std::wstring image = drtest::StorePath(m_name + L".qxf");
    ASSERT_TRUE(drtest::FileExists(image)) << text;
    EXPECT_NE(std::string::npos, text.find("Image made: T:\\" + vyxtest::U8(m_name) + ".qxf")) << text;
    EXPECT_NE(std::string::npos, text.find("completed successfully")) << text;
    EXPECT_EQ(L"0", drtest::ImageType(image)) << "an image of used sectors";
    for (const JBR_SCHEDULE& s : Schedules())
        if (s.id == schedule.id) {
            EXPECT_EQ(1, s.lastStatus);
            EXPECT_EQ(log.logId, s.lastLogId);
        }

    // That image as the base of a differential job: step 2 shows the type the tool reads from it
    // (a file that is no image changes nothing), and the job gets it.
    const std::wstring notAnImage = drtest::StorePath(L"not-an-image.qxf");
    drtest::Put(drtest::kStore, L"not-an-image.qxf", "no image");
    RunWizard(
        [&](CEmbeddedWizardDr& wizard) {
            ChooseWizard(wizard);
            HTREEITEM hSource = drtest::FindVolume(wizard.DrivePage().Tree(), L"(R:)");
            ASSERT_NE(static_cast<HTREEITEM>(NULL), hSource);
            drtest::ClickCheckBox(wizard.DrivePage().Tree(), hSource);
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(2, wizard.GetCurrentStep());
            HWND hPage = Page(wizard, 2);
            TypeOnStep2(wizard, IDC_DRWIZ_NAME, m_name + L"-diff");
            TypeOnStep2(wizard, IDC_DRWIZ_DEST, L"T:\\");
            vyxtest::SelectItem(hPage, IDC_DRWIZ_IMAGE_TYPE, 2);
            vyxtest::SelectItem(hPage, IDC_DRWIZ_BACKUP_TYPE, 1);
            drtest::g_chosenFile = notAnImage;
            vyxtest::Click(hPage, IDC_DRWIZ_BROWSE_BASE);
            EXPECT_EQ(2, static_cast<int>(::SendMessageW(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE), LB_GETCURSEL, 0, 0)))
                << "no type read: the list stays";
            drtest::g_chosenFile = image;
            vyxtest::Click(hPage, IDC_DRWIZ_BROWSE_BASE);
            EXPECT_EQ(image, vyxtest::GetText(hPage, IDC_DRWIZ_BASE_IMAGE));
            EXPECT_EQ(0, static_cast<int>(::SendMessageW(::GetDlgItem(hPage, IDC_DRWIZ_IMAGE_TYPE), LB_GETCURSEL, 0, 0)))
                << "the base image's type";
            Shot(wizard.GetSafeHwnd(), L"base");
            Press(wizard, IDC_DRWIZ_NEXT);
            ASSERT_EQ(3, wizard.GetCurrentStep());
            EXPECT_EQ(0, wizard.Script().DRImageType);
            EXPECT_EQ(1, wizard.Script().RekovoType);
            EXPECT_EQ(image, std::wstring(wizard.Script().BaseImageFile));
            Press(wizard, IDC_DRWIZ_CANCEL);
        },
        vyxtest::budget::kImageJobMs);
    EXPECT_TRUE(boxes.Boxes().empty()) << "the refused type query shows nothing";
}
