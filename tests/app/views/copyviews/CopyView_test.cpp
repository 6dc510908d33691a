// The Copy view in a real main frame: its identity and commands, the copy types with what they
// show, the refusals of run now, saving and loading (the session name, a remote store's unit),
// the destination chooser without the online device, and copy jobs run from the view in the three
// ways with their bytes compared.
#include "CopyViewsTestSupport.h"
#include "AppUtils.h"
#include "CCopyView.h"
#include "CEstimate.h"
#include "CSelectDevice.h"
#include <afxdlgs.h>
#include "OptionsIds.h"
#include "WizardsIds.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"

using backuptest::TestTree;

namespace {

// Drives a CCopyView in a main frame through its own buttons and lists, then checks the job script
// behind it, the controls and the files on disk. Two scripts matter: Source() is the inner pane's
// script with the selection on screen, while the view's Script() carries the type, the options and
// the destination. Saving and running bring the two together, so tests first select through
// Source() and set the device through Aim(). RunNow() then clicks the button and waits for the
// engine to go idle before bytes are compared. Dialogs and message boxes are handled by objects
// that must exist before the click that opens them.
class CopyViewTest : public copytest::ViewsTest
{
protected:
    // A failed ASSERT in the base SetUp only leaves that function, so the fatal failure is checked
    // here before the frame is used. The class keeps a plain pointer to the view and does not
    // delete it.
    void SetUp() override
    {
        ViewsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pView = new CCopyView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_COPY));
        // Messages still waiting from the activation are handled first, so a test starts with a
        // settled view.
        vyxtest::PumpPending();
    }
    // The copy job writes to the folder device's unit.
    void Aim(const JBR_DEVICE& device, const std::wstring& unit)
    {
        // The fields are written straight into the job, past the view's controls. The destination
        // text on screen is therefore refreshed by hand at the end.
        CJobScript& job = m_pView->Script();
        job.DeviceClassId = device.classId;
        job.DeviceId = device.deviceId;
        job.DeviceName = device.name;
        job.DeviceUnit = unit.c_str();
        m_pView->UpdateDeviceText();
    }
    // The selection shown in the pane. It is a different object from the view's Script(), which
    // holds the job itself.
    CJobScript& Source() { return m_pView->Pane().Pane().Script(); }
    // GetDlgItem finds direct children only, so controls of the pane need the pane's window and
    // those of the view need the view's.
    HWND PaneItem(int nId) { return ::GetDlgItem(m_pView->Pane().GetSafeHwnd(), nId); }
    HWND Item(int nId) { return ::GetDlgItem(m_pView->GetSafeHwnd(), nId); }
    void ChooseType(UINT nName)
    {
        // The type is picked by its displayed text, so the tests do not depend on the row it has
        // in the list. A failed ASSERT ends this helper, not the test that called it.
        ASSERT_TRUE(vyxtest::SelectString(m_pView->Pane().GetSafeHwnd(), IDC_COPY_TYPE, Txt(nName)));
    }
    // Runs the job from the view's run-now button to its end.
    void RunNow()
    {
        // The answerer has to be in place before the click, as an unexpected message box would
        // otherwise hold up the test. No box is allowed here: each refusal to run shows one.
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_RUN_NOW);
        EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
        EXPECT_FALSE(m_pView->LastRunScript().IsEmpty()) << "a job started";
        // The job goes on in the engine after the click returns. Files at the destination may be
        // compared only once the engine is idle.
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the copy's end"));
    }
    CCopyView* m_pView = NULL;
};

} // namespace

// The types are taken in the order normal, sync, mirror, so the last step also proves that the
// list and the check pictures come back after sync took them away.
TEST_F(CopyViewTest, IdentityCommandsAndTheCopyTypes)
{
    // Literal numbers are compared on purpose here, so a change to the constants behind them shows
    // up as a failure.
    EXPECT_EQ(3558, m_pView->GetViewId());
    EXPECT_EQ(37792, m_pView->GetTabCaptionId());
    EXPECT_EQ(20, m_pView->GetTabOrder());
    CString text;
    m_pView->GetNewCommandText(text);
    EXPECT_EQ(Txt(IDS_COPY_CMD_NEW), std::wstring(text));
    m_pView->GetSaveAsCommandText(text);
    EXPECT_EQ(Txt(IDS_COPY_CMD_SAVE_AS), std::wstring(text));
    EXPECT_EQ(5, m_pView->Script().JobType);
    EXPECT_EQ(3, static_cast<int>(::SendMessageW(PaneItem(IDC_COPY_TYPE), CB_GETCOUNT, 0, 0)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_COPY_SCHEDULE))) << "the schedule dialog";
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_COPY_OPTIONS))) << "the copy job's option sheet";
    EXPECT_EQ(0, m_pView->Script().CopyType);
    EXPECT_EQ(Txt(IDS_COPYTYPE_NORMAL), vyxtest::GetText(PaneItem(IDC_COPY_TYPE)));
    EXPECT_EQ(Txt(IDS_COPYTYPE_NORMAL_DESC), vyxtest::GetText(PaneItem(IDC_COPY_TYPE_TEXT)));
    EXPECT_FALSE(m_pView->Pane().Pane().IsListHidden());
    EXPECT_FALSE(m_pView->Pane().Pane().GetMarkMode());
    Shot(m_pView->GetSafeHwnd(), L"normal");

    ChooseType(IDS_COPYTYPE_SYNC);
    // The job stores normal as 0, mirror as 1 and sync as 2, and saved scripts carry these values.
    EXPECT_EQ(2, m_pView->Script().CopyType);
    EXPECT_TRUE(m_pView->IsModified());
    EXPECT_TRUE(m_pView->Pane().Pane().IsListHidden()) << "Sync hides the list";
    EXPECT_TRUE(m_pView->Pane().Pane().GetMarkMode()) << "one marked source";
    EXPECT_EQ(Txt(IDS_COPYTYPE_SYNC_DESC), vyxtest::GetText(PaneItem(IDC_COPY_TYPE_TEXT)));
    Shot(m_pView->GetSafeHwnd(), L"sync");

    ChooseType(IDS_COPYTYPE_MIRROR);
    EXPECT_EQ(1, m_pView->Script().CopyType);
    EXPECT_FALSE(m_pView->Pane().Pane().IsListHidden());
    EXPECT_FALSE(m_pView->Pane().Pane().GetMarkMode()) << "check pictures again";
    EXPECT_EQ(Txt(IDS_COPYTYPE_MIRROR_DESC), vyxtest::GetText(PaneItem(IDC_COPY_TYPE_TEXT)));
}

// A global, because the dialog hook is a plain function that cannot capture anything from the
// test. The test clears it before use.
std::vector<std::wstring> g_startFolders;

// Takes the place of the file dialog: it notes the start folder and reports Cancel, so no window
// opens and no file is loaded.
INT_PTR NoteStartFolder(CFileDialog* pDialog)
{
    // The folder pointer may be null, and a wstring must not be built from null; an empty text is
    // noted instead.
    g_startFolders.push_back(pDialog->m_ofn.lpstrInitialDir ? pDialog->m_ofn.lpstrInitialDir : L"");
    return IDCANCEL;
}

TEST_F(CopyViewTest, TheScriptDialogsStartInTheFolderOfCopyJobs)
{
    g_startFolders.clear();
    // The hook is global to the program, so the previous one is kept and put back right after the
    // call.
    VYX_FILEDIALOG_HOOK old = VyxSetFileDialogHook(NoteStartFolder);
    EXPECT_FALSE(theApp.OnFileOpen());
    VyxSetFileDialogHook(old);
    const std::wstring copies(GetPathMap(SVC_FOLDER_COPY_JOBS).GetString());
    ASSERT_FALSE(copies.empty());
    // If both folders were the same, the next check could not tell the folder of copy jobs from
    // the general script folder.
    EXPECT_NE(std::wstring(GetPathMap(SVC_FOLDER_SCRIPTS).GetString()), copies);
    EXPECT_EQ((std::vector<std::wstring>{copies}), g_startFolders) << "the Open dialog (Save As asks the view the same)";
}

// One answerer collects the boxes of the whole test, so the expected count grows from 1 to 3 and
// each new text is read at the next index.
TEST_F(CopyViewTest, RunNowRefusesNothingSelectedNoDestinationAndARunningJob)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // Both the selection and the destination are missing at this point, yet one box appears: the
    // selection is checked first.
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_RUN_NOW);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(Txt(IDS_COPY_NOTHING_SELECTED), boxes.Boxes()[0].text);
    TestTree tree;
    tree.File(L"a.txt", 3);
    // With something selected, the second click gets past the first check and stops at the missing
    // destination.
    Source().Select(tree.Root().c_str());
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_RUN_NOW);
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(Txt(IDS_COPY_NO_DESTINATION), boxes.Boxes()[1].text);
    EXPECT_TRUE(m_pView->LastRunScript().IsEmpty()) << "nothing saved, nothing started";
    // The call itself brings up the third box, so it must come before the count is compared.
    EXPECT_FALSE(m_pView->CanSaveScript()) << "File Save refuses it too";
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_TRUE(Idle());
}

TEST_F(CopyViewTest, SavingNamesTheSessionAfterTheFileAndLoadingTrimsARemoteUnit)
{
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path() + L"\\Target");
    TestTree tree;
    tree.File(L"a.txt", 3);
    Source().Select(tree.Root().c_str());
    Aim(device, device.name);
    // The title ends in a letter that is also in the extension. Stripping the characters of ".scr"
    // from the right would turn "Tracks.scr" into "Track", while removing the extension as a whole
    // gives "Tracks".
    const std::wstring path = std::wstring(GetPathMap(24).GetString()) + L"\\Tracks.scr";
    ASSERT_TRUE(m_pView->SaveScript(path.c_str()));
    CJobScript saved;
    // Read back into a fresh script, so the checks see what reached the file and not what the view
    // holds in memory.
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(std::wstring(L"Tracks"), std::wstring(saved.SessionName)) << "the file's title, not cut by the extension's letters";
    EXPECT_EQ(5, saved.JobType);
    EXPECT_EQ(backuptest::SelectionList(Source()), backuptest::SelectionList(saved)) << "the selection on screen went into the job";
    ::DeleteFileW(path.c_str());

    // A copy job to an FTP store keeps only the folder of its unit.
    CJobScript remote;
    remote.JobType = 5;
    remote.CopyType = 2;
    remote.DeviceClassId = L"FTPP://";
    remote.DeviceName = L"Tracks store";
    // The unit begins with the device's own name. Loading takes off "Tracks store\" and leaves
    // "music\live".
    remote.DeviceUnit = L"Tracks store\\music\\live";
    remote.Select(tree.Root().c_str());
    // The job comes in through the pointer; the test never writes a file at this path. The path is
    // still expected back from GetScriptPath below.
    ASSERT_TRUE(m_pView->LoadScript(L"C:\\remote.scr", &remote));
    EXPECT_EQ(std::wstring(L"music\\live"), std::wstring(m_pView->Script().DeviceUnit));
    EXPECT_EQ(2, m_pView->Script().CopyType);
    // Loading has to bring the pane in line with the job's type as well: for sync the list is
    // hidden, just as when the type is picked by hand.
    EXPECT_TRUE(m_pView->Pane().Pane().IsListHidden());
    EXPECT_EQ(Txt(IDS_COPYTYPE_SYNC), vyxtest::GetText(PaneItem(IDC_COPY_TYPE)));
    EXPECT_EQ(backuptest::SelectionList(remote), backuptest::SelectionList(Source())) << "the pane shows the job's selection";
    CString loaded;
    m_pView->GetScriptPath(loaded);
    EXPECT_EQ(std::wstring(L"C:\\remote.scr"), std::wstring(loaded));
    // A unit on another store's name stays as it is.
    remote.DeviceUnit = L"Other\\music";
    // "Other" is not the device name "Tracks store", so nothing is taken off the unit.
    m_pView->LoadScript(L"C:\\remote.scr", &remote);
    EXPECT_EQ(std::wstring(L"Other\\music"), std::wstring(m_pView->Script().DeviceUnit));
    // New: the defaults of a copy job and an empty selection.
    m_pView->NewScript();
    EXPECT_EQ(0, m_pView->Script().CopyType);
    EXPECT_FALSE(Source().HasSelection());
    EXPECT_FALSE(m_pView->Pane().Pane().IsListHidden());
}

TEST_F(CopyViewTest, TheDestinationChooserNeverOffersTheOnlineDevice)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    // The online device is really registered first; without it, its absence from the chooser would
    // prove nothing. A negative index means that adding it failed.
    ASSERT_GE(backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=CopyOnline\n", devices.get()), 0);
    // Noted at once, so TearDown removes the device even if a later check ends the test.
    m_addedDevices.push_back(L"CopyOnline");
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path() + L"\\Target");
    bool bSawFolder = false;
    // The click below does not return while the dialog is open, so the checks run from this
    // callback, which must also close the dialog.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CSelectDevice* pChooser = dynamic_cast<CSelectDevice*>(pDlg);
        ASSERT_NE(nullptr, pChooser);
        // Devices are looked for among the root items only; the walk goes from sibling to sibling
        // and never into children.
        for (HTREEITEM h = pChooser->Tree().GetRootItem(); h != NULL; h = pChooser->Tree().GetNextSiblingItem(h)) {
            DeviceTreeItem* pNode = pChooser->GetNode(h);
            // A node without a device has a negative index, which must not be used on the device
            // array.
            if (pNode == NULL || pNode->deviceIndex < 0)
                continue;
            const JBR_DEVICE& d = pChooser->Devices().device[pNode->deviceIndex];
            EXPECT_NE(JBR_DEVTYPE_ONLINE, d.devtype) << "the online device is offered";
            if (_wcsicmp(d.name, device.name) == 0)
                bSawFolder = true;
        }
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_CHOOSE_DEVICE);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    // The counterpart of the check in the loop: an empty tree would pass that one, but fails here.
    EXPECT_TRUE(bSawFolder) << "the folder device is offered";
    EXPECT_TRUE(m_pView->Script().DeviceName.IsEmpty()) << "cancelled: no destination";
}

TEST_F(CopyViewTest, EstimateCountsTheSelectionOnScreenWithoutADestination)
{
    TestTree tree;
    tree.File(L"a.txt", 1000);
    // One file lies in a subfolder, so a count of 2 also shows that the estimate goes down the
    // tree.
    tree.File(L"sub\\b.txt", 2000);
    Source().Select(tree.Root().c_str());
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    std::wstring files;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        // The dialog may still be counting when it appears, so the text is awaited rather than
        // read once.
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(::GetDlgItem(pDlg->m_hWnd, IDC_ESTIMATE_FILES)) == L"2"; }, vyxtest::budget::kJobMs,
                                       "two files counted"));
        files = vyxtest::GetText(::GetDlgItem(pDlg->m_hWnd, IDC_ESTIMATE_FILES));
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_ESTIMATE);
    EXPECT_FALSE(driver.TimedOut());
    // The text was carried out of the callback. If the dialog never opened, it is still empty and
    // this fails.
    EXPECT_EQ(L"2", files);
    EXPECT_TRUE(boxes.Boxes().empty()) << "no message about the missing destination";
}

// The three runs build on each other: mirror needs the files left by the normal copy, and sync
// starts from the mirrored state. Their order cannot be changed.
TEST_F(CopyViewTest, CopiesNormalMirrorAndSyncFromTheView)
{
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path() + L"\\Target");
    const std::wstring unit = std::wstring(device.name) + L"\\Unit";
    ::CreateDirectoryW(unit.c_str(), NULL);
    TestTree tree;
    tree.File(L"keep.txt", 1500);
    tree.File(L"sub\\gone.txt", 700);
    // A copy lands below the unit in a folder named after the last part of the source root. A root
    // "C:\T\Src" gives "Src", so keep.txt is expected at unit\Src\keep.txt.
    const std::wstring name = tree.Root().substr(tree.Root().rfind(L'\\') + 1);
    const std::wstring copied = unit + L"\\" + name;
    Source().Select(tree.Root().c_str());
    Aim(device, unit);

    RunNow();
    EXPECT_EQ(vyxtest::ReadBytes(tree / L"keep.txt"), vyxtest::ReadBytes(copied + L"\\keep.txt"));
    EXPECT_EQ(vyxtest::ReadBytes(tree / L"sub\\gone.txt"), vyxtest::ReadBytes(copied + L"\\sub\\gone.txt"));
    EXPECT_FALSE(vyxtest::Exists(std::wstring(m_pView->LastRunScript().GetString()))) << "the engine removes the run's script";

    // Mirror: what the source lost goes at the destination too.
    ASSERT_TRUE(::DeleteFileW((tree / L"sub\\gone.txt").c_str()));
    // The normal run left sub\gone.txt at the destination, and its source has just been deleted.
    // The selection is not made again, so it has to survive the change from normal to mirror.
    ChooseType(IDS_COPYTYPE_MIRROR);
    RunNow();
    EXPECT_TRUE(vyxtest::Exists(copied + L"\\keep.txt"));
    EXPECT_FALSE(vyxtest::Exists(copied + L"\\sub\\gone.txt")) << "mirrored";

    // Sync: one marked source; a file new on either side reaches the other.
    ChooseType(IDS_COPYTYPE_SYNC);
    EXPECT_FALSE(Source().HasSelection()) << "the marks start empty";
    // Sync works on marks of its own, so the source must be chosen again before the run.
    Source().Select(tree.Root().c_str());
    // back.txt exists only at the destination and fresh.txt only at the source, so one run has to
    // copy in both directions.
    vyxtest::WriteBytes(copied + L"\\back.txt", std::string(321, 'z'));
    tree.File(L"fresh.txt", 123);
    RunNow();
    EXPECT_EQ(vyxtest::ReadBytes(copied + L"\\back.txt"), vyxtest::ReadBytes(tree / L"back.txt")) << "copied back to the source";
    EXPECT_EQ(vyxtest::ReadBytes(tree / L"fresh.txt"), vyxtest::ReadBytes(copied + L"\\fresh.txt"));
    long nCursor = 0;
    JBR_LOG_INFO info = {};
    int nCopyLogs = 0;
    // The cursor starts at 0 and moves on with each call until the engine returns something other
    // than 0. Only copy jobs (type 5) without errors count, one for each RunNow() above.
    while (Engine()->JbrGetNextLog(&nCursor, &info) == 0)
        if (info.jobType == 5 && info.numErrors == 0)
            nCopyLogs++;
    EXPECT_EQ(3, nCopyLogs) << "three copy jobs without errors";
}

TEST_F(CopyViewTest, OptionsSetTheCopyJobsOptionsAndCancelChangesNothing)
{
    // Starting from 0, the 1 expected later can only come from the sheet. The modified mark is
    // cleared for the same reason.
    m_pView->Script().CopyVerify = 0;
    m_pView->SetModified(FALSE);
    std::wstring caption;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        caption = vyxtest::GetText(pWnd->m_hWnd);
        // The check box belongs to the page inside the property sheet, not to the sheet, so the
        // sheet is asked for the window of its current page.
        HWND hPage = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, hPage);
        ASSERT_NE(nullptr, ::GetDlgItem(hPage, IDC_CPOPT_VERIFY)) << "the copy options page comes first";
        vyxtest::SetCheck(hPage, IDC_CPOPT_VERIFY, BST_CHECKED);
        Shot(pWnd->m_hWnd, L"sheet");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_OPTIONS);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(Txt(IDS_JOB_OPTIONS_CAPTION), caption);
    EXPECT_EQ(1, m_pView->Script().CopyVerify);
    EXPECT_TRUE(m_pView->IsModified());

    // The first sheet left the job modified; the mark is cleared so that the second can show that
    // Cancel does not set it.
    m_pView->SetModified(FALSE);
    vyxtest::ModalDriver cancel([&](CWnd* pWnd) {
        HWND hPage = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        // The box is really unchecked before Cancel. CopyVerify staying at 1 then means that the
        // change was dropped, not that none was made.
        if (hPage != NULL && ::GetDlgItem(hPage, IDC_CPOPT_VERIFY) != NULL)
            vyxtest::SetCheck(hPage, IDC_CPOPT_VERIFY, BST_UNCHECKED);
        vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_OPTIONS);
    EXPECT_EQ(1, cancel.Calls());
    EXPECT_EQ(1, m_pView->Script().CopyVerify);
    EXPECT_FALSE(m_pView->IsModified());
}

TEST_F(CopyViewTest, ScheduleAddsAScheduleOfTheSavedCopyJobAndYesOnlySavesAChangedOne)
{
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path() + L"\\Target");
    TestTree tree;
    tree.File(L"a.txt", 100);
    Source().Select(tree.Root().c_str());
    Aim(device, std::wstring(device.name));
    m_pView->Script().RunAsLoggedIn = 1;
    const std::wstring file = folder / L"copy.zrt";
    ASSERT_TRUE(m_pView->SaveScript(file.c_str()));
    // The job is told its file, the same path that the new schedule is compared with at the end.
    m_pView->Script().SetScriptPath(file.c_str());
    // Asks for index 0, 1, 2 and so on until the engine refuses one; the first refused index is
    // the number of schedules.
    auto count = [&] {
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        int n = 0;
        while (Engine()->JbrGetScheduleByIndex(n, record.get()) == 0)
            ++n;
        return n;
    };
    // Serves twice: as the old count, and as the index of the new schedule. With 2 schedules at 0
    // and 1, the added one is expected at 2.
    const int before = count();

    // A changed job: Yes saves it and schedules nothing.
    m_pView->SetModified(TRUE);
    {
        vyxtest::MessageBoxAnswerer boxes(IDYES);
        // No dialog should open here. If one does, this driver cancels it so the click can return,
        // and the call count reports it.
        vyxtest::ModalDriver none([&](CWnd* pWnd) { vyxtest::Click(pWnd->m_hWnd, IDCANCEL); });
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_SCHEDULE);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_ASK_SAVE_BACKUP), boxes.Boxes()[0].text);
        EXPECT_EQ(0, none.Calls());
    }
    EXPECT_EQ(before, count());

    // An unchanged job is not asked about, so the next click leads straight to the schedule
    // dialog.
    m_pView->SetModified(FALSE);
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        EXPECT_NE(nullptr, ::GetDlgItem(pWnd->m_hWnd, IDC_SCHEDULE_FREQUENCY)) << "the schedule dialog";
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_COPY_SCHEDULE);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    ASSERT_EQ(before + 1, count());
    std::unique_ptr<JBR_SCHEDULE> added(new JBR_SCHEDULE());
    ASSERT_EQ(0u, Engine()->JbrGetScheduleByIndex(before, added.get()));
    EXPECT_EQ(0, _wcsicmp(file.c_str(), added->scriptPath));
    CJobScript back;
    ASSERT_EQ(0u, back.LoadScript(file.c_str()));
    EXPECT_EQ(5, back.JobType) << "the copy job is what runs";
    // TearDown deletes devices but no schedules, so the test removes its own.
    Engine()->JbrDeleteSchedule(added->id);
}
