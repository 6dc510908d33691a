// The wizard's image path with the real imaging tool of the program folder, on the imaging
// engine's test drives: the image page shows the disks and volumes the tool reports of this
// computer with their keys; a volume checked with the mouse becomes the selection of the
// disaster-recovery job Finish saves, with the full image's extension; an opened image job checks
// only what its selection includes.
#include "StartupTestSupport.h"
#include "AppTestSupport.h"
#include "RealImagingTool.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include <shlobj.h>

using namespace startuptest;

namespace {

class ImagePathTest : public BackupJobTest
{
protected:
    static void SetUpTestSuite()
    {
        BackupJobTest::SetUpTestSuite();
        s_bImagingEngine = drtest::InstallImagingEngine();
    }
    static void TearDownTestSuite()
    {
        if (s_bImagingEngine)
            drtest::UninstallImagingEngine();
        BackupJobTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        BackupJobTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(s_bImagingEngine) << "the imaging engine's service (" << vyxtest::U8(drtest::RealTool()) << " -install)";
        ASSERT_NO_FATAL_FAILURE(UseImagingTool());
        m_listed = drtest::ToolsDisks();
        ASSERT_FALSE(m_listed.empty()) << "the tool lists the disks";
    }
    CTileCtrl* Tiles(CSuperWiz& w, UINT nId) { return static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(PageItem(w, nId))); }
    // The key the tool's answer gives the volume of that drive letter ("(R:)").
    std::wstring KeyOf(const wchar_t* pszLetter) const
    {
        for (const drtest::Listed& item : m_listed)
            if (item.level == 1 && item.text.find(pszLetter) != std::wstring::npos)
                return item.key;
        ADD_FAILURE() << "the tool lists no volume " << vyxtest::U8(pszLetter);
        return std::wstring();
    }

    static bool s_bImagingEngine;
    std::vector<drtest::Listed> m_listed;
};

bool ImagePathTest::s_bImagingEngine = false;

} // namespace

// The image page is the tool's answer; Next with nothing checked is refused (3049); the test
// drive R: checked with the mouse, the walk on to the summary (whose help link opens the help
// address) and Finish save a disaster-recovery job of that volume's key with the full image's
// extension.
TEST_F(ImagePathTest, TheToolsDisksAreShownAndACheckedVolumeBecomesTheImageJob)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    std::wstring key;
    CSuperWiz wizard(FALSE);
    RunWizard(
        wizard,
        [&](CSuperWiz& w) {
            ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
            ASSERT_EQ(4, Tiles(w, IDC_SWIZ_KIND_TILES)->GetItemCount()) << "the image tile with the imaging component";
            ActivateTile(w, IDC_SWIZ_KIND_TILES, 1);
            ASSERT_EQ(CSuperWiz::kImage, w.m_nPage);
            EXPECT_EQ(CSuperWiz::kImagePath, w.m_nWizardPath);
            CTreeCtrl& tree = w.m_image.Tree();
            const std::vector<drtest::Listed> items = drtest::TreeItems(tree, w.m_image.Drives());
            ASSERT_EQ(m_listed.size(), items.size()) << "every disk and volume the tool reports";
            for (size_t i = 0; i < items.size(); i++) {
                SCOPED_TRACE(vyxtest::U8(m_listed[i].text));
                EXPECT_EQ(drtest::WithoutUsedSpace(m_listed[i].text), drtest::WithoutUsedSpace(items[i].text));
                EXPECT_EQ(m_listed[i].key, items[i].key);
                EXPECT_EQ(m_listed[i].level, items[i].level);
            }
            // Next with nothing checked: 3049, the page stays.
            Press(w, IDC_SWIZ_NEXT);
            EXPECT_EQ(CSuperWiz::kImage, w.m_nPage);
            ASSERT_EQ(1u, answers.Boxes().size());
            EXPECT_EQ(Txt(IDS_NOTHING_SELECTED), answers.Boxes()[0].text);
            HTREEITEM hSource = drtest::FindVolume(tree, L"(R:)");
            ASSERT_NE(static_cast<HTREEITEM>(NULL), hSource) << "the source test drive";
            key = w.m_image.Drives().GetKey(hSource);
            EXPECT_EQ(KeyOf(L"(R:)"), key);
            drtest::ClickCheckBox(tree, hSource);
            EXPECT_TRUE(w.m_image.Drives().IsChecked(hSource));
            Shot(w.GetSafeHwnd(), L"image");
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
            EXPECT_EQ(Txt(IDS_SWIZ_NAME_IMAGE), Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
            vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
            Press(w, IDC_SWIZ_BACK);
            EXPECT_EQ(CSuperWiz::kImage, w.m_nPage) << "Back from the destination returns to the image page";
            EXPECT_TRUE(w.m_image.Drives().IsChecked(hSource)) << "the check stays";
            Press(w, IDC_SWIZ_NEXT);
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
            EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_SUM_VALUE1))) << "no size row for an image";
            EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_SUM_ESTIMATE)));
            EXPECT_TRUE(Visible(PageItem(w, IDC_SWIZ_SUM_HELP)));
            EXPECT_TRUE(Visible(PageItem(w, IDC_SWIZ_SUM_IMAGE_NOTE)));
            Shot(w.GetSafeHwnd(), L"summary");
            // Its help link opens the help address through the main window's help command.
            EXPECT_EQ((std::vector<std::wstring>{theApp.HelpUrl().GetString()}), ClickLink(PageItem(w, IDC_SWIZ_SUM_HELP)));
            EXPECT_EQ(CSuperWiz::kSummary, w.m_nPage);
            Press(w, IDC_SWIZ_FINISH);
        },
        [&](CWnd* pWnd) { ChooseDevice(pWnd); });
    ASSERT_EQ(1u, answers.Boxes().size()) << "only the refusal of an empty selection";
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(ScriptOf(Txt(IDS_SWIZ_NAME_IMAGE)).c_str()));
    EXPECT_EQ(6, job.JobType);
    EXPECT_EQ(std::wstring(L"qxf"), std::wstring(job.MediaExtension)) << "the full image's extension";
    EXPECT_EQ(1, job.WizardMode);
    EXPECT_EQ((std::set<std::wstring>{L"+" + key}), backuptest::SelectionList(job)) << "the checked volume's key";
}

// An opened image job whose selection includes the volume R: and leaves S: out: only R: comes up
// checked (an entry that leaves a volume out does not check it).
TEST_F(ImagePathTest, AnOpenedImageJobChecksOnlyWhatItsSelectionIncludes)
{
    const std::wstring included = KeyOf(L"(R:)"), excluded = KeyOf(L"(S:)");
    ASSERT_FALSE(included.empty());
    ASSERT_FALSE(excluded.empty());
    CJobScript image;
    image.JobType = 6;
    image.SessionName = L"Image";
    CStringArray entries;
    entries.Add((L"+" + included).c_str());
    entries.Add((L"-" + excluded).c_str());
    image.SetSelectionList(entries);
    CString path = ScriptOf(L"Image").c_str();
    ::SHCreateDirectoryExW(NULL, WizardFolder().c_str(), NULL);
    ASSERT_EQ(0u, image.SaveScript(path));
    ASSERT_EQ(1u, backuptest::SelectionList(image).count(L"-" + excluded)) << "the job leaves S: out";
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
        HWND hList = PageItem(w, IDC_SWIZ_OPENER_LIST);
        ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, vyxtest::FindListItem(hList, L"Image")));
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kImage, w.m_nPage);
        CTreeCtrl& tree = w.m_image.Tree();
        for (HTREEITEM hDisk = tree.GetRootItem(); hDisk != NULL; hDisk = tree.GetNextSiblingItem(hDisk)) {
            EXPECT_FALSE(w.m_image.Drives().IsChecked(hDisk)) << vyxtest::U8(std::wstring(tree.GetItemText(hDisk)));
            for (HTREEITEM h = tree.GetChildItem(hDisk); h != NULL; h = tree.GetNextSiblingItem(h)) {
                const std::wstring itemKey = w.m_image.Drives().GetKey(h) != NULL ? w.m_image.Drives().GetKey(h) : L"";
                EXPECT_EQ(itemKey == included, w.m_image.Drives().IsChecked(h)) << vyxtest::U8(std::wstring(tree.GetItemText(h)));
            }
        }
        Shot(w.GetSafeHwnd(), L"image");
    });
    EXPECT_TRUE(answers.Boxes().empty());
}
