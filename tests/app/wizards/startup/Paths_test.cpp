// The wizard's other paths with the engine in the test process: an online backup whose online
// device the wizard has the device library create (cancelled: the wizard stays; in sign-up mode
// it closes), a copy job the engine carries out, and a restore of a picked file to another folder
// that leaves no script. The image path, with the real imaging tool, is in image/.
#include "StartupTestSupport.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include <algorithm>
#include <memory>

using namespace startuptest;

namespace {

// Adds a tile lookup and a recursive file search to the shared fixture. Each test acts inside the
// callbacks that run while a wizard is open, and the job scripts, logs and files are checked after
// the wizard has returned.
class PathsTest : public BackupJobTest
{
protected:
    // FromHandlePermanent gives only an object already attached to the handle, and NULL otherwise.
    // The cast is unchecked, so nId has to name a tile control on the page.
    CTileCtrl* Tiles(CSuperWiz& w, UINT nId) { return static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(PageItem(w, nId))); }
    // Every file below a folder whose name is that, with its bytes.
    static std::vector<std::wstring> FindBelow(const std::wstring& folder, const std::wstring& name)
    {
        // Works depth first and returns full paths, not contents. Names are compared without
        // regard to case, and a folder that bears the name is searched but not reported itself.
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd = {};
        HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
        // A folder that is missing or cannot be read counts as empty, so the caller sees it as a
        // wrong number of matches.
        if (h == INVALID_HANDLE_VALUE)
            return found;
        do {
            const std::wstring entry = fd.cFileName;
            // Without this skip the recursion would enter the same folder again and again.
            if (entry == L"." || entry == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                const std::vector<std::wstring> below = FindBelow(folder + L"\\" + entry, name);
                found.insert(found.end(), below.begin(), below.end());
            } else if (_wcsicmp(entry.c_str(), name.c_str()) == 0) {
                found.push_back(folder + L"\\" + entry);
            }
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        return found;
    }
};

} // namespace

// Online backup without an online device: the kind's Next has the device library make one (its
// questions answered by the test); the job goes to it and Finish and Run backs the documents up
// there.
TEST_F(PathsTest, AnOnlineBackupWithoutAnOnlineDeviceCreatesOneAndBacksUpToIt)
{
    // A device left from elsewhere would let the wizard go on without asking the device library,
    // and the creation would go untested.
    ASSERT_TRUE(OnlineDevices().empty());
    const std::wstring store = L"Zelq Online " + std::to_wstring(::GetCurrentProcessId());
    // The answers have to be ready before the kind tile is activated, because the questions come
    // up during that call. The macro is needed since a fatal failure in a helper ends only the
    // helper.
    ASSERT_NO_FATAL_FAILURE(AnswerDeviceLibrary(store));
    // Read before the job starts, so that the wait below can tell its log from older ones.
    const long nLogBefore = NewestLogId();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    // A failed ASSERT in the callback leaves only the callback; the checks after RunWizard still
    // run.
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
        ASSERT_EQ(3, Tiles(w, IDC_SWIZ_KIND_TILES)->GetItemCount()) << "no image tile without the imaging component";
        Shot(w.GetSafeHwnd(), L"kind");
        ActivateTile(w, IDC_SWIZ_KIND_TILES, 1);
        EXPECT_GT(DeviceQuestions(), 0) << "the device library asked";
        ASSERT_EQ(1u, OnlineDevices().size()) << "the online device was made";
        ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
        EXPECT_EQ(CSuperWiz::kOnline, w.m_nWizardPath);
        EXPECT_EQ(3, Tiles(w, IDC_SWIZ_FSEL_TILES)->GetItemCount());
        Shot(w.GetSafeHwnd(), L"files");
        // Tile 1 is the documents here, because the important files come first. The copy path
        // lacks that tile, so there the documents are tile 0.
        ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
        ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
        EXPECT_EQ(Txt(IDS_SWIZ_NAME_ONLINE), Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
        EXPECT_EQ(Txt(IDS_SWIZ_DEST_ONLINE), Text(PageItem(w, IDC_SWIZ_DEST_PATH)));
        // On the online path the destination is a fixed text: the field is disabled and the browse
        // button hidden, so the user cannot point the job elsewhere.
        EXPECT_FALSE(::IsWindowEnabled(PageItem(w, IDC_SWIZ_DEST_PATH)));
        EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_DEST_BROWSE)));
        Shot(w.GetSafeHwnd(), L"destination");
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
        EXPECT_EQ(store, Text(PageItem(w, IDC_SWIZ_SUM_VALUE3)));
        Press(w, IDC_SWIZ_FINISH_RUN);
    });
    // No message is expected on this path; the text of an unexpected one goes into the failure
    // report.
    for (const auto& box : answers.Boxes())
        ADD_FAILURE() << "message: " << vyxtest::U8(box.text);
    const std::wstring script = ScriptOf(Txt(IDS_SWIZ_NAME_ONLINE));
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    const JBR_DEVICE online = OnlineDevices().at(0);
    EXPECT_EQ(1, job.JobType);
    EXPECT_EQ(std::wstring(L"vlwb://"), std::wstring(job.DeviceClassId));
    EXPECT_EQ(store, std::wstring(job.DeviceName));
    EXPECT_EQ(store, std::wstring(job.DeviceUnit));
    // The name alone would not prove that the script points at the device just made, so the
    // identifier is compared byte for byte.
    EXPECT_EQ(0, memcmp(&online.deviceId, &job.DeviceId, sizeof(online.deviceId))) << "the online device's identifier";
    JBR_LOG_INFO log = {};
    ASSERT_TRUE(WaitForJob(nLogBefore, log, "the online backup"));
    EXPECT_EQ(1, log.jobType);
    EXPECT_EQ(0, log.numErrors);
    // A log without errors could also come from a job that found nothing to back up.
    EXPECT_GE(log.files_finished, 1) << "the document went to the online store";
}

// Whether the watched window was put on the screen (a position change of its thread that shows it).
const CWnd* g_pWatched = NULL;
bool g_watchedShown = false;

// A hook procedure gets no context pointer, so the window to watch and the result are globals. The
// hook is set for the test's own thread only, which is also the thread that reads them. The flag
// is only ever set here; the test clears it before hooking.
LRESULT CALLBACK WatchShows(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The NULL test matters: FromHandlePermanent returns NULL for a window without an attached
    // object, which would equal an unset g_pWatched. The message is tested before the last cast
    // because lParam points to a WINDOWPOS only for this message.
    if (nCode == HC_ACTION && call->message == WM_WINDOWPOSCHANGED && g_pWatched != NULL &&
        CWnd::FromHandlePermanent(call->hwnd) == g_pWatched &&
        (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW) != 0)
        g_watchedShown = true;
    // Passed on in every case, so that other hooks on the thread keep working.
    return ::CallNextHookEx(NULL, nCode, wParam, lParam);
}

// Runs three wizards in turn: an ordinary one cancelled, a sign-up one cancelled, and a sign-up
// one whose device is made. The successful one has to be last, since it leaves an online device
// behind and the other two need an empty list.
TEST_F(PathsTest, ACancelledSignUpKeepsTheKindPageAndEndsTheSignUpWizard)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);  // what the device configuration reports
    ASSERT_NO_FATAL_FAILURE(AnswerDeviceLibrary(L"never made", true));
    {
        CSuperWiz wizard(FALSE);
        RunWizard(wizard, [&](CSuperWiz& w) {
            ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
            ActivateTile(w, IDC_SWIZ_KIND_TILES, 1);
            EXPECT_GT(DeviceQuestions(), 0);
            EXPECT_EQ(CSuperWiz::kKind, w.m_nPage) << "no online device: the kind page stays";
            EXPECT_TRUE(OnlineDevices().empty());
        });
    }
    // Started for the sign-up: the wizard goes straight to the online path and ends when the
    // device is not made.
    ASSERT_NO_FATAL_FAILURE(AnswerDeviceLibrary(L"never made", true));
    {
        CSuperWiz signUp(FALSE);
        bool bWaited = false;
        // Called for a window that waits for input. Cancelling keeps the test from hanging if the
        // wizard does wait, but DoModal then returns IDCANCEL just as when the wizard ends by
        // itself. Only bWaited tells the two apart.
        vyxtest::ModalDriver driver([&](CWnd* pWnd) {
            bWaited = bWaited || pWnd == &signUp;
            pWnd->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        signUp.m_bSignUp = TRUE;
        // Watched for a show: the device library's question comes as the wizard is shown.
        g_pWatched = &signUp;
        g_watchedShown = false;
        // The flag and the watched window are set before the hook, so nothing from the earlier
        // wizard counts.
        const HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, WatchShows, NULL, ::GetCurrentThreadId());
        EXPECT_EQ(IDCANCEL, signUp.DoModal());
        ::UnhookWindowsHookEx(hook);
        // Cleared after unhooking, so the global does not keep the address of a wizard about to be
        // destroyed.
        g_pWatched = NULL;
        EXPECT_FALSE(g_watchedShown) << "the ended sign-up wizard was put on the screen";
        EXPECT_FALSE(bWaited) << "the sign-up wizard waited for input instead of ending by itself";
        EXPECT_GT(DeviceQuestions(), 0);
        EXPECT_EQ(CSuperWiz::kOnline, signUp.m_nWizardPath);
        EXPECT_TRUE(OnlineDevices().empty());
    }
    // Made in sign-up mode: the file selection, with the kind's step shown; Back closes.
    ASSERT_NO_FATAL_FAILURE(AnswerDeviceLibrary(L"Signed up"));
    {
        CSuperWiz made(FALSE);
        made.m_bSignUp = TRUE;
        bool bOnFiles = false;
        vyxtest::ModalDriver driver([&](CWnd* pWnd) {
            // Other windows are left alone here; the device library's questions have their answers
            // from AnswerDeviceLibrary.
            if (pWnd != &made)
                return;
            // Kept outside the callback because the expectations in it never run if the wizard
            // never waits; the check after DoModal catches that case.
            bOnFiles = made.m_nPage == CSuperWiz::kFileSel;
            EXPECT_EQ(Txt(IDS_SWIZ_STEP_KIND), Text(::GetDlgItem(made.GetSafeHwnd(), IDC_SWIZ_STEP2)));
            EXPECT_EQ(Txt(IDS_SWIZ_STEP_FILES), Text(::GetDlgItem(made.GetSafeHwnd(), IDC_SWIZ_STEP3)));
            vyxtest::Click(made.GetSafeHwnd(), IDC_SWIZ_BACK_OR_CLOSE);
        });
        EXPECT_EQ(IDCANCEL, made.DoModal());
        EXPECT_FALSE(driver.TimedOut()) << "Back on the file selection closed the sign-up wizard";
        EXPECT_TRUE(bOnFiles) << "the sign-up went to the file selection";
        EXPECT_EQ(1u, OnlineDevices().size());
    }
}

// Copy path: two file tiles (no "important files"), the copy captions and button; Finish and Copy
// has the engine copy the documents into the chosen folder.
TEST_F(PathsTest, ACopyJobHasTwoTilesAndTheEngineCarriesItOut)
{
    // The process id makes the content differ between runs, so an old copy would not pass for this
    // one.
    const std::string bytes = "a document to copy, " + std::to_string(::GetCurrentProcessId());
    DocumentsFile(L"copied.txt", bytes);
    const long nLogBefore = NewestLogId();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(
        wizard,
        [&](CSuperWiz& w) {
            ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
            ActivateTile(w, IDC_SWIZ_KIND_TILES, 2);
            ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
            EXPECT_EQ(CSuperWiz::kCopy, w.m_nWizardPath);
            CTileCtrl* pTiles = Tiles(w, IDC_SWIZ_FSEL_TILES);
            ASSERT_EQ(2, pTiles->GetItemCount()) << "the documents and the tree";
            EXPECT_EQ(Txt(IDS_SWIZ_FSEL_COPY_TITLE), Text(PageItem(w, IDC_SWIZ_FSEL_TITLE)));
            Shot(w.GetSafeHwnd(), L"files");
            ActivateTile(w, IDC_SWIZ_FSEL_TILES, 0);
            ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
            EXPECT_EQ(Txt(IDS_SWIZ_NAME_COPY), Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
            EXPECT_EQ(Txt(IDS_SWIZ_COPY_NAME), Text(PageItem(w, IDC_SWIZ_DEST_NAME_LABEL)));
            ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, L"Mirror"));
            // Opens the device window, which the second callback of RunWizard answers.
            vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
            EXPECT_EQ(Txt(IDS_SWIZ_SCHED_COPY_USE), Text(PageItem(w, IDC_SWIZ_SCHED_USE)));
            Shot(w.GetSafeHwnd(), L"schedule");
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
            EXPECT_EQ(Txt(IDS_SWIZ_SUM_COPY_TITLE), Text(PageItem(w, IDC_SWIZ_SUM_TITLE)));
            EXPECT_EQ(Txt(IDS_SWIZ_COPY_FROM), Text(PageItem(w, IDC_SWIZ_SUM_CAPTION2)));
            EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_SUM_CAPTION4)));
            EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_SUM_VALUE4)));
            EXPECT_EQ(Txt(IDS_SWIZ_BTN_FINISH_COPY), Text(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_FINISH_RUN)));
            Shot(w.GetSafeHwnd(), L"summary");
            Press(w, IDC_SWIZ_FINISH_RUN);
        },
        [&](CWnd* pWnd) { ChooseDevice(pWnd); });
    for (const auto& box : answers.Boxes())
        ADD_FAILURE() << "message: " << vyxtest::U8(box.text);
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(ScriptOf(L"Mirror").c_str()));
    EXPECT_EQ(5, job.JobType);
    JBR_LOG_INFO log = {};
    ASSERT_TRUE(WaitForJob(nLogBefore, log, "the copy"));
    EXPECT_EQ(5, log.jobType);
    EXPECT_EQ(0, log.numErrors);
    // The search covers the whole tree below the device folder, so the test does not depend on
    // which subfolders the engine creates. The count check also guards copies[0].
    const std::vector<std::wstring> copies = FindBelow(*m_tree / L"Dev", L"copied.txt");
    ASSERT_EQ(1u, copies.size()) << "the document was copied into the destination";
    EXPECT_EQ(bytes, vyxtest::ReadBytes(copies[0]));
}

// Restore path: a file of a backup picked in the restore pane comes back byte-equal in another
// folder; the restore's script is gone once the engine has run it.
TEST_F(PathsTest, ARestoredFileComesBackByteEqualInAnotherFolderAndLeavesNoScript)
{
    std::string bytes(64 * 1024, '\0');
    // The i / 251 term keeps the content from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is (1792 + 1) & 0xFF = 1.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    DocumentsFile(L"picked.bin", bytes);
    long nLogBefore = NewestLogId();
    MakeJob(L"Nightly", false, true);
    JBR_LOG_INFO log = {};
    ASSERT_TRUE(WaitForJob(nLogBefore, log, "the backup"));
    ASSERT_EQ(0, log.numErrors);
    // Taken after the backup's script was saved, so the comparison at the end concerns the
    // restore's script alone.
    const std::vector<std::wstring> scriptsBefore = NewScripts();
    vyxtest::TempDir out;
    // Read again because the backup has added a log; with the old value the wait for the restore
    // could be met by the backup's.
    nLogBefore = NewestLogId();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ActivateTile(w, IDC_SWIZ_MAIN_TILES, 1);
        ASSERT_EQ(CSuperWiz::kRestoreSel, w.m_nPage);
        CRestoreSettings& pane = w.m_restore;
        EXPECT_TRUE(pane.IsSingleView()) << "the pane's single view";
        EXPECT_TRUE(pane.m_dates.IsWindowVisible()) << "with its date list";
        EXPECT_EQ(std::vector<std::string>(), vyxtest::OverlappingChildren(pane.m_hWnd, {IDC_RESTORE_PANE_FRAME}));
        EXPECT_EQ(std::vector<std::string>(), vyxtest::OverlappingChildren(PageWindow(w))) << "the title over the pane";
        // Down to the documents folder: its drive first.
        const std::wstring docs = Documents();
        // For C:\Users\T\Documents the names are C:, Users, T and Documents. The search starts at
        // 3, behind the drive and its backslash.
        std::vector<std::wstring> names = {docs.substr(0, 2)};
        for (size_t start = 3; start < docs.size();) {
            const size_t slash = docs.find(L'\\', start);
            names.push_back(docs.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
            // The last part has no backslash after it. Adding 1 to npos would give 0 and start the
            // loop over, so the end is set explicitly.
            start = slash == std::wstring::npos ? docs.size() : slash + 1;
        }
        HTREEITEM hItem = NULL;
        for (const std::wstring& name : names) {
            // A folder is expanded before its child is looked up. For the drive hItem is still
            // NULL, and the lookup starts at the top level.
            if (hItem != NULL)
                pane.m_folders.Expand(hItem, TVE_EXPAND);
            hItem = pane.m_folders.FindChild(hItem, name.c_str(), TRUE);
            ASSERT_TRUE(hItem != NULL) << "the restore tree holds " << vyxtest::U8(name);
        }
        pane.m_folders.SelectItem(hItem);
        vyxtest::PumpPending();
        // Stays -1 when no row matches, which the assertion below turns into a failure before the
        // row is toggled.
        int nRow = -1;
        for (int i = 0; i < pane.m_objects.GetItemCount(); i++)
            if (pane.m_objects.GetItemText(i, 0) == L"picked.bin")
                nRow = i;
        ASSERT_GE(nRow, 0) << "the picked file's row";
        pane.ToggleRow(nRow);
        Shot(w.GetSafeHwnd(), L"selection");
        Press(w, IDC_SWIZ_NEXT);
        ASSERT_EQ(CSuperWiz::kRestoreDest, w.m_nPage);
        EXPECT_EQ((std::vector<UINT>{IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH}), ShownButtons(w));
        EXPECT_EQ(Txt(IDS_SWIZ_BTN_RESTORE), Text(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_FINISH_RUN)));
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(PageWindow(w), IDC_SWIZ_RDEST_EXIST2)) << "start value 2";
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(PageWindow(w), IDC_SWIZ_RDEST_ORIGINAL));
        EXPECT_FALSE(::IsWindowEnabled(PageItem(w, IDC_SWIZ_RDEST_PATH)));
        vyxtest::Click(PageWindow(w), IDC_SWIZ_RDEST_OTHER);
        EXPECT_TRUE(::IsWindowEnabled(PageItem(w, IDC_SWIZ_RDEST_PATH)));
        // Another folder without a path: 5705, the page stays.
        Press(w, IDC_SWIZ_FINISH_RUN);
        ASSERT_EQ(CSuperWiz::kRestoreDest, w.m_nPage);
        // The box count is asserted first, because reading element 0 of an empty list would be
        // undefined.
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(Txt(IDS_SWIZ_RDEST_NO_PATH), answers.Boxes()[0].text);
        ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_RDEST_PATH, out.Path()));
        Shot(w.GetSafeHwnd(), L"destination");
        Press(w, IDC_SWIZ_FINISH_RUN);
    });
    // The one box is the refusal for the missing path; the second Finish must add none.
    ASSERT_EQ(1u, answers.Boxes().size()) << "no further message";
    ASSERT_TRUE(WaitForJob(nLogBefore, log, "the restore"));
    EXPECT_EQ(3, log.jobType);
    EXPECT_EQ(0, log.numErrors);
    const std::wstring docs = Documents();
    // The drive letter becomes a folder and its colon is dropped: C:\Users\T\Documents is restored
    // to C\Users\T\Documents below the chosen folder.
    const std::wstring restored = out.Path() + L"\\" + docs.substr(0, 1) + docs.substr(2) + L"\\picked.bin";
    // Compared inside EXPECT_TRUE, so a mismatch reports the path and not 64 KB of binary data.
    EXPECT_TRUE(vyxtest::ReadBytes(restored) == bytes) << "byte-equal: " << vyxtest::U8(restored);
    EXPECT_FALSE(vyxtest::Exists(out.Path() + L"\\" + docs.substr(0, 1) + docs.substr(2) + L"\\letter.txt")) << "only the picked file";
    // Checked only after the wait for the restore's log, since the script is needed until the
    // engine has run the job.
    EXPECT_EQ(scriptsBefore, NewScripts()) << "the restore's script went with the job";
}
