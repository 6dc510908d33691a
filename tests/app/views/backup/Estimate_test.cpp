// The walk of a job's selection and the size estimate: what is counted, long paths, named
// filters, the sorted order, the walk that cannot go on, job types without a walk, and the
// estimate dialog that waits for its worker.
#include "BackupTestSupport.h"
#include "CEstimate.h"
#include "CJobScript.h"
#include "AppUtils.h"
#include "CSelectEnumerator.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include <algorithm>
#include <memory>
#include <vector>

using backuptest::TestTree;

namespace {

// Records what the walk reports, in order.
class CRecorder : public CSelectEnumerator
{
public:
    explicit CRecorder(CJobScript* pScript) : CSelectEnumerator(pScript) {}
    // The walk calls this for each file and folder it reports. A folder is noted with a backslash
    // at its end, so the expected lists can tell the folder "Data\" from a file named "Data".
    // Answering 0 lets the walk go on.
    DWORD OnItem(const SdsId&, LPCWSTR lpszPath, __int64, DWORD dwAttributes, __int64 nSize, __int64) override
    {
        items.push_back(std::wstring(lpszPath) + ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"\\" : L""));
        bytes += nSize;
        return 0;
    }
    // Kept apart from the items: the folders a named filter searches are announced here, but are
    // not themselves part of what is backed up.
    DWORD OnFilterPath(LPCWSTR lpszPath) override
    {
        filterPaths.push_back(lpszPath);
        return 0;
    }
    std::vector<std::wstring> items;
    std::vector<std::wstring> filterPaths;
    __int64 bytes = 0;
};

// Needs no Backup view. The tests build a job by hand and give it to one of three: the recorder
// above for the exact items, the counting walk for totals, or the estimate dialog, which counts
// with a worker of its own.
class EstimateTest : public backuptest::BackupTest
{
protected:
    std::unique_ptr<CJobScript> NewJob(int nJobType = 1)
    {
        std::unique_ptr<CJobScript> script(new CJobScript);
        script->JobType = nJobType;
        // Set here so that no test depends on the default. Without sorting the order of the items
        // is left open, and such tests sort what they recorded before comparing.
        script->SortedBackupRestore = 0;
        return script;
    }
};

} // namespace

TEST_F(EstimateTest, NothingSelectedCountsNothing)
{
    auto script = NewJob();
    volatile BYTE cancel = 0;
    CEstimateEnum count(script.get(), &cancel);
    // An empty selection is no error: the walk answers 0 and leaves all totals at zero.
    EXPECT_EQ(0u, count.Enumerate(Engine()));
    EXPECT_EQ(0, count.m_nFiles);
    EXPECT_EQ(0, count.m_nFolders);
    EXPECT_EQ(0, count.m_nTotalSize);
}

TEST_F(EstimateTest, JobTypesWithoutAWalkAreRefused)
{
    for (int type : {2, 4, 7, 0}) {
        auto script = NewJob(type);
        CRecorder walk(script.get());
        // An error code and not an empty result, so a caller can tell a job that cannot be walked
        // from one that selects no files.
        EXPECT_EQ(0xE0010007u, walk.Enumerate(Engine())) << "job type " << type;
    }
}

TEST_F(EstimateTest, TheSelectionIsWalkedAsTheEngineSeesIt)
{
    TestTree tree;
    // Each file is twice the size of the one before, so the sum shows which were counted: 2700 is
    // 100 + 200 + 800 + 1600. With Temp's file it would be 3100, with y.txt 5900.
    tree.File(L"Data\\a.txt", 100);
    tree.File(L"Data\\b.txt", 200);
    tree.File(L"Data\\Temp\\t.txt", 400);
    tree.File(L"Data\\Sub\\s.txt", 800);
    tree.File(L"x.txt", 1600);
    tree.File(L"y.txt", 3200);
    auto script = NewJob();
    script->Select((tree / L"Data").c_str());
    script->Deselect((tree / L"Data\\Temp").c_str());
    script->Select((tree / L"x.txt").c_str());
    CRecorder walk(script.get());
    ASSERT_EQ(0u, walk.Enumerate(Engine()));
    std::vector<std::wstring> sorted = walk.items;
    // Sorts by character code, capitals before small letters, which is why "Sub" stands before
    // "a.txt" in the expected list.
    std::sort(sorted.begin(), sorted.end());
    // The selected folder is an item of the job itself; the excluded one and its file are not.
    const std::vector<std::wstring> expected = {tree / L"Data\\", tree / L"Data\\Sub\\", tree / L"Data\\Sub\\s.txt", tree / L"Data\\a.txt", tree / L"Data\\b.txt", tree / L"x.txt"};
    EXPECT_EQ(expected, sorted);
    EXPECT_EQ(100 + 200 + 800 + 1600, walk.bytes);
}

TEST_F(EstimateTest, AFolderPathLongerThan250CharactersIsSearched)
{
    TestTree tree;
    std::wstring deep;
    // Adds parts of 40 letters until root and parts together reach 300. With a root of 15
    // characters that takes seven parts: 7 * 40 plus 6 backslashes is 286, and the full path has
    // 302 characters.
    while ((tree.Root().size() + deep.size()) < 300)
        deep += (deep.empty() ? L"" : L"\\") + std::wstring(40, L'd');
    const std::wstring longFolder = tree / deep;
    ASSERT_GT(longFolder.size(), 260u);
    // Made through the long form: the short one stops at 260 characters.
    std::wstring made = CSelectEnumerator::LongForm(tree.Root());
    size_t start = 0;
    // CreateDirectoryW makes only the last folder of a path, so the tree is built one level at a
    // time, from the top down.
    while (start < deep.size()) {
        const size_t slash = deep.find(L'\\', start);
        made += L"\\" + deep.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        ASSERT_TRUE(::CreateDirectoryW(made.c_str(), NULL) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
    HANDLE h = ::CreateFileW((made + L"\\deep.bin").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    ::WriteFile(h, "12345", 5, &written, NULL);
    ::CloseHandle(h);
    auto script = NewJob();
    script->Select(longFolder.c_str());
    CRecorder walk(script.get());
    ASSERT_EQ(0u, walk.Enumerate(Engine()));
    // The folders above the selected one only lead to it and are not reported, however many there
    // are.
    ASSERT_EQ(2u, walk.items.size()) << "the folder and its file";
    // The walk reports ordinary paths: the prefix of the long form must not show up in the items.
    // The folder comes before its content.
    EXPECT_EQ(longFolder + L"\\", walk.items[0]);
    EXPECT_EQ(longFolder + L"\\deep.bin", walk.items[1]);
}

TEST_F(EstimateTest, LongFormsOfDriveAndNetworkPaths)
{
    EXPECT_EQ(L"\\\\?\\C:\\a\\*.*", CSelectEnumerator::LongForm(L"C:\\a\\*.*"));
    // The two leading backslashes of a network path give way to "UNC\" after the prefix. A path
    // already in the long form comes back unchanged, as the next line shows, so converting twice
    // does no harm.
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\a", CSelectEnumerator::LongForm(L"\\\\server\\share\\a")) << "never \\\\?\\\\\\server";
    EXPECT_EQ(L"\\\\?\\C:\\x", CSelectEnumerator::LongForm(L"\\\\?\\C:\\x"));
}

TEST_F(EstimateTest, ANamedFilterWalksEachFolderOfItsPathField)
{
    TestTree one, two;
    one.File(L"keep.doc", 10);
    one.File(L"skip.txt", 10);
    two.File(L"Sub\\other.doc", 20);
    auto script = NewJob();
    CFilter filter;
    lstrcpyW(filter.name, L"Documents");
    filter.IncludeMaskEnable = 1;
    lstrcpyW(filter.IncludeMask, L"*.doc");
    // The path field holds several folders in one text, parted by two commas.
    lstrcpyW(filter.path, (one.Root() + L",," + two.Root()).c_str());
    ASSERT_TRUE(script->AddFilter(filter));
    CRecorder walk(script.get());
    ASSERT_EQ(0u, walk.Enumerate(Engine()));
    EXPECT_EQ((std::vector<std::wstring>{one.Root(), two.Root()}), walk.filterPaths);
    std::vector<std::wstring> sorted = walk.items;
    std::sort(sorted.begin(), sorted.end());
    // The filter goes down into subfolders, as other.doc shows, but neither the searched folders
    // nor Sub become items; skip.txt fails the mask.
    EXPECT_EQ((std::vector<std::wstring>{one / L"keep.doc", two / L"Sub\\other.doc"}), sorted);
}

TEST_F(EstimateTest, SortedWalkTakesSubfoldersAfterTheFilesInOrder)
{
    TestTree tree;
    // The names are chosen to give the order away: by character code B comes before a and c, while
    // an order without regard to case would be a, B, c. The file z.txt must come before all three
    // folders although its name sorts last.
    tree.File(L"Data\\c\\1.txt", 1);
    tree.File(L"Data\\B\\2.txt", 1);
    tree.File(L"Data\\a\\3.txt", 1);
    tree.File(L"Data\\z.txt", 1);
    auto script = NewJob();
    script->SortedBackupRestore = 1;
    script->BackupEmptyFolder = 1;
    script->Select((tree / L"Data").c_str());
    CRecorder walk(script.get());
    ASSERT_EQ(0u, walk.Enumerate(Engine()));
    // The selected folder (empty folders kept), its files, then its folders in case-sensitive
    // order, each reported and walked; the folders above it only lead there.
    const std::vector<std::wstring> expected = {tree / L"Data\\", tree / L"Data\\z.txt", tree / L"Data\\B\\", tree / L"Data\\B\\2.txt",
                                                tree / L"Data\\a\\", tree / L"Data\\a\\3.txt", tree / L"Data\\c\\", tree / L"Data\\c\\1.txt"};
    // Compared as recorded, without sorting first, because the order is what is tested.
    EXPECT_EQ(expected, walk.items);
}

TEST_F(EstimateTest, AFolderThatCannotBeSearchedEndsTheWalkAndSaysWhere)
{
    TestTree tree;
    tree.File(L"a.txt", 1);
    auto script = NewJob();
    // The walk begins at the selection's top node, a drive that is not there.
    script->Select(L"Q:\\VyxNoSuchDrive");
    // A selection that can be read stands beside the missing drive, so the error is not simply
    // that of a job with nothing to walk.
    script->Select((tree / L"a.txt").c_str());
    CRecorder walk(script.get());
    EXPECT_NE(0u, walk.Enumerate(Engine())) << "a drive that does not exist cannot be searched";
    // The path named is the node where the search failed, the drive, and not the whole selected
    // path below it.
    EXPECT_EQ(L"Q:", walk.FailedPath());

    CEstimate dlg(script.get(), NULL);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return dlg.IsDone(); }, vyxtest::budget::kWindowMs, "the worker's end"));
        // The worker may be done before the dialog has handled its last message, so the queue is
        // emptied before the status is read.
        vyxtest::PumpPending();
        const std::wstring status = vyxtest::GetText(pDlg->m_hWnd, IDC_ESTIMATE_STATUS);
        EXPECT_NE(Txt(IDS_ESTIMATE_DONE), status) << "not the done text over partial totals";
        EXPECT_NE(std::wstring::npos, status.find(L"Q:")) << vyxtest::U8(status);
        Shot(pDlg->m_hWnd, L"stopped");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    dlg.DoModal();
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_NE(0u, dlg.Result());
}

TEST_F(EstimateTest, TheEstimateShowsTheTotalsOfTheSelection)
{
    TestTree tree;
    for (int i = 0; i < 12; i++)
        tree.File(L"Data\\f" + std::to_wstring(i) + L".bin", 1000 + static_cast<size_t>(i));
    tree.File(L"Data\\Sub\\g.bin", 5000);
    tree.File(L"Data\\Sub\\Deeper\\h.bin", 7000);
    auto script = NewJob();
    script->Select((tree / L"Data").c_str());
    // The twelve files have 1000 to 1011 bytes, 12066 in all; with the 12000 here the total comes
    // to 24066.
    __int64 expectedBytes = 5000 + 7000;
    for (int i = 0; i < 12; i++)
        expectedBytes += 1000 + i;
    CEstimate dlg(script.get(), NULL);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        HWND h = pDlg->m_hWnd;
        EXPECT_EQ(Txt(IDS_CLOSE), vyxtest::GetText(h, IDOK));
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(h, IDC_ESTIMATE_STATUS) == Txt(IDS_ESTIMATE_DONE); }, vyxtest::budget::kWindowMs,
                                       "the done text"));
        EXPECT_EQ(L"14", vyxtest::GetText(h, IDC_ESTIMATE_FILES));
        EXPECT_EQ(L"3", vyxtest::GetText(h, IDC_ESTIMATE_FOLDERS)) << "Data, Sub and Deeper";
        EXPECT_EQ(L"17", vyxtest::GetText(h, IDC_ESTIMATE_ITEMS));
        wchar_t size[64] = L"";
        // The expected text is made by the application's own formatting function, so the test does
        // not fix how a size is written.
        FormatSizeText(expectedBytes, size);
        EXPECT_EQ(std::wstring(size), vyxtest::GetText(h, IDC_ESTIMATE_SIZE));
        EXPECT_EQ(std::wstring(size), vyxtest::GetText(h, IDC_ESTIMATE_BACKUP_SIZE));
        Shot(h);
        vyxtest::Click(h, IDOK);
    });
    // The answer is 0 although the OK button closed the dialog, so it is not the button's id.
    EXPECT_EQ(0, dlg.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(14, dlg.Totals().m_nFiles);
    EXPECT_EQ(3, dlg.Totals().m_nFolders);
    EXPECT_EQ(expectedBytes, dlg.Totals().m_nTotalSize);
}

TEST_F(EstimateTest, ClosedMidWalkItWaitsForTheWorker)
{
    TestTree tree;
    // 20 folders of 50 files make 1000 files, so that the walk is likely to be still under way
    // when the dialog is closed at once.
    for (int d = 0; d < 20; d++)
        for (int i = 0; i < 50; i++)
            tree.File(L"Big\\D" + std::to_wstring(d) + L"\\f" + std::to_wstring(i) + L".bin", 1);
    auto script = NewJob();
    script->Select((tree / L"Big").c_str());
    CEstimate dlg(script.get(), NULL);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDOK); });
    dlg.DoModal();
    // The dialog and the job are local objects that the worker uses; if DoModal came back sooner,
    // the worker could outlive them.
    EXPECT_TRUE(dlg.IsDone()) << "DoModal returns only after the worker has finished";
    // Only an upper limit can be stated: the close may come at any point of the walk, even after
    // the last file.
    EXPECT_LE(dlg.Totals().m_nFiles, 1000);

    // Asked to stop, the counting walk answers at its next report.
    volatile BYTE cancel = 1;
    CEstimateEnum count(script.get(), &cancel);
    EXPECT_EQ(0x60020001u, count.Enumerate(Engine()));
    // The flag is set before the walk begins, so at most the item of that first report is counted.
    EXPECT_LE(count.m_nFiles + count.m_nFolders, 1);
}

TEST_F(EstimateTest, TheDatasetVersionIsReadFromTheFirstLine)
{
    vyxtest::TempDir dir;
    // The cases cover a byte order mark before the tag, a blank before the closing bracket,
    // another tag and an empty file; the last two give 0.
    const struct { const char* content; long version; } cases[] = {
        {"\xEF\xBB\xBF<dataset version=\"11\">\r\n<x/>", 11}, {"<dataset version=\"9\" >\n", 9}, {"<other/>\n", 0}, {"", 0}};
    int n = 0;
    for (const auto& c : cases) {
        const std::wstring file = dir.WriteFile(L"d" + std::to_wstring(n++) + L".xml", c.content);
        EXPECT_EQ(c.version, CSelectEnumerator::ReadDatasetVersion(file.c_str())) << c.content;
    }
    EXPECT_EQ(0, CSelectEnumerator::ReadDatasetVersion((dir / L"missing.xml").c_str())) << "a missing file counts as older";
}
