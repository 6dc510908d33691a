// The Backup view in a real main frame: its identity and commands, run now with its refusals,
// the job name, the device chooser, the job's options and the estimate behind its buttons, File
// Save, and the frame's global options on the application's default job.
#include "BackupTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "CBackupView.h"
#include "CJobScript.h"
#include "CSelectDevice.h"
#include <afxdlgs.h>
#include "OptionsIds.h"
#include "ShellIds.h"
#include "WizardsIds.h"
#include "Vyxw32sup.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"
#include <memory>
#include <set>

using backuptest::SelectionList;
using backuptest::TestTree;

namespace {

// Google Test builds a new fixture object for each test, so each starts with its own frame and a
// fresh Backup view that is the active one. Tests set up the job through Script(), work the
// controls through Item(), and then look at the job, the controls or the engine. What lives in the
// engine or in theApp reaches beyond the view, so tests that add a device or a schedule, or set
// the default device, undo that at their end.
class BackupViewTest : public backuptest::BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // lines below would go on with a frame that may still be NULL.
        if (HasFatalFailure())
            return;
        m_pView = new CBackupView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        // Adding and activating the view can leave messages in the queue; they are handled here so
        // that a test finds the controls settled.
        vyxtest::PumpPending();
    }
    void TearDown() override
    {
        // A job started by a click runs on in the engine after the test body ends, so its end is
        // awaited before the base class takes the world down. Engine() can be NULL when SetUp
        // failed early, and then there is nothing to wait for.
        if (Engine() != NULL)
            vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the engine idle");
        BackupTest::TearDown();
    }
    bool Idle() { return backuptest::EngineIdle(Engine()); }
    // The job backs up to the engine's first backup device.
    void ChooseFirstDevice()
    {
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        const int n = backuptest::FindBackupDevice(Engine(), devices.get());
        // The index is -1 when the engine has no device that takes backups, and must not be used
        // below. The assertion leaves only this helper, with the job's device as it was.
        ASSERT_GE(n, 0);
        // A reference to the view's own job: the fields are changed in place, not in a copy that
        // would have to be handed back.
        CJobScript& job = m_pView->Script();
        job.DeviceClassId = devices->device[n].classId;
        job.DeviceId = devices->device[n].deviceId;
        job.DeviceName = devices->device[n].name;
        job.DeviceUnit = devices->device[n].name;
        // The assignments above go past the view, so it has to be told to show the new device. The
        // quota display follows too, as the online device test checks.
        m_pView->UpdateDeviceText();
    }
    HWND Item(int nId) { return ::GetDlgItem(m_pView->GetSafeHwnd(), nId); }
    CBackupView* m_pView = NULL;
};

} // namespace

TEST_F(BackupViewTest, IdentityCommandsAndButtons)
{
    // The ids are written as plain numbers on purpose of the check: comparing with the named
    // constants would still pass if a constant were changed.
    EXPECT_EQ(3553, m_pView->GetViewId());
    EXPECT_EQ(37791, m_pView->GetTabCaptionId());
    EXPECT_EQ(30, m_pView->GetTabOrder());
    CString text;
    // One string serves all three calls, so each must replace the text of the call before, not add
    // to it.
    m_pView->GetNewCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_NEW_BACKUP), std::wstring(text));
    m_pView->GetRunCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_RUN_BACKUP), std::wstring(text));
    m_pView->GetSaveAsCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_SAVE_AS_BACKUP), std::wstring(text));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_BACKUP_RUN_NOW)));
    EXPECT_TRUE(::IsWindowVisible(Item(IDC_BACKUP_SCHEDULE)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_BACKUP_SCHEDULE))) << "the schedule dialog";
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_BACKUP_OPTIONS))) << "the job's option sheet";
    EXPECT_EQ(1, m_pView->Script().JobType);
    EXPECT_EQ(std::wstring(m_pView->Script().SessionName), vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)));
    // Filling the controls from the new job, its name included, must not count as an edit by the
    // user.
    EXPECT_FALSE(m_pView->IsModified());
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(BackupViewTest, TheJobNameTakesSixtyCharacters)
{
    // Ten characters more than the field takes: of the 70 typed, 60 stay and the rest are dropped.
    vyxtest::TypeText(m_pView->GetSafeHwnd(), IDC_BACKUP_JOB_NAME, std::wstring(70, L'n'));
    EXPECT_EQ(60u, vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)).size());
    EXPECT_TRUE(m_pView->IsModified());
}

TEST_F(BackupViewTest, RunNowRefusesANothingSelectedAndANoDeviceJob)
{
    // Answers each message box with OK and keeps its text. The list grows over both clicks, so
    // index 0 is the first refusal and index 1 the second.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // With the device emptied as well, the first click has two reasons to refuse. The one box it
    // brings then shows that the selection is checked before the device.
    m_pView->Script().DeviceName = L"";
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_RUN_NOW);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_NE(std::wstring::npos, boxes.Boxes()[0].text.find(Txt(IDS_NOTHING_SELECTED)));
    TestTree tree;
    tree.File(L"a.txt", 3);
    m_pView->Script().Select((tree / L"a.txt").c_str());
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_RUN_NOW);
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(Txt(IDS_NO_DEVICE), boxes.Boxes()[1].text);
    // Run Now saves the script before it starts the job, so an empty path here shows that the
    // refusal came ahead of both steps.
    EXPECT_TRUE(m_pView->LastRunScript().IsEmpty()) << "nothing saved, nothing started";
    EXPECT_TRUE(Idle());
}

TEST_F(BackupViewTest, RunNowSavesUnderANewNameAndStartsTheJob)
{
    TestTree tree;
    tree.File(L"a.txt", 300);
    m_pView->Script().Select((tree / L"a.txt").c_str());
    ChooseFirstDevice();
    vyxtest::TypeText(m_pView->GetSafeHwnd(), IDC_BACKUP_JOB_NAME, L"View run");
    // Typing the name has set the flag. It is cleared so that the check after the run shows
    // whether Run Now itself touches it.
    m_pView->SetModified(FALSE);
    // No box is expected. Should one come up, it is answered and recorded, and the next check can
    // print its text.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_RUN_NOW);
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    const CString script = m_pView->LastRunScript();
    ASSERT_FALSE(script.IsEmpty());
    // Compares as many leading characters as the folder's path has, without regard to case: with
    // the folder "C:\S" the first 4 characters count, so "c:\s\x.zrt" would pass.
    EXPECT_EQ(0, script.Left(GetPathMap(24).GetLength()).CompareNoCase(GetPathMap(24))) << "a new name in the script folder";
    CString path;
    // The run works from a saved copy with a name of its own, so the job on screen must still
    // count as one without a file.
    EXPECT_FALSE(m_pView->Pane().GetScriptPath(path)) << "the view's job keeps no path";
    EXPECT_FALSE(m_pView->IsModified()) << "the modified flag stays as it was";
    // The click returns while the job is still to run. Only when the engine is idle can the
    // script's removal be checked.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the job's end"));
    EXPECT_FALSE(vyxtest::Exists(std::wstring(script.GetString()))) << "the engine removes the script after the run";
}

TEST_F(BackupViewTest, FileSaveWritesAScriptThatReadsBackWithTheSelectionAndDevice)
{
    TestTree tree;
    // Two levels of folders give the script both kinds of entry: Data is selected, and Temp inside
    // it is taken out again.
    tree.File(L"Data\\a.txt", 3);
    tree.File(L"Data\\Temp\\b.txt", 3);
    CJobScript& job = m_pView->Script();
    job.Select((tree / L"Data").c_str());
    job.Deselect((tree / L"Data\\Temp").c_str());
    ChooseFirstDevice();
    vyxtest::TypeText(m_pView->GetSafeHwnd(), IDC_BACKUP_JOB_NAME, L"Saved job");
    vyxtest::TempDir dir;
    const std::wstring file = dir / L"saved.zrt";
    ASSERT_TRUE(m_pView->SaveScript(file.c_str()));
    CJobScript back;
    ASSERT_EQ(0u, back.LoadScript(file.c_str()));
    // The comparison of the two jobs alone would also pass if both lists were empty, so the next
    // line states the two expected entries in full.
    EXPECT_EQ(SelectionList(job), SelectionList(back));
    EXPECT_EQ((std::set<std::wstring>{L"+" + (tree / L"Data"), L"-" + (tree / L"Data\\Temp")}), SelectionList(back));
    EXPECT_EQ(job.DeviceName, back.DeviceName);
    EXPECT_EQ(job.DeviceClassId, back.DeviceClassId);
    // The device id is a plain structure, compared byte by byte over its whole size.
    EXPECT_EQ(0, memcmp(&job.DeviceId, &back.DeviceId, sizeof(SdsId)));
    EXPECT_EQ(CString(L"Saved job"), back.SessionName);

    // Loaded into a new view state, the selection shows again.
    m_pView->NewScript();
    // The selection must be gone before the load; otherwise what shows afterwards could be left
    // over from the job above.
    EXPECT_FALSE(m_pView->Script().HasSelection());
    ASSERT_TRUE(m_pView->LoadScript(file.c_str(), &back));
    EXPECT_EQ(L"Saved job", vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)));
    EXPECT_EQ(SelectionList(back), SelectionList(m_pView->Script()));
    CString text;
    // The expected text is taken from the job read from the file, so the view is measured against
    // the script and not against its own earlier state.
    back.GetDevicePath(text);
    EXPECT_EQ(std::wstring(text), vyxtest::GetText(Item(IDC_BACKUP_DEVICE_TEXT)));
}

TEST_F(BackupViewTest, TheDeviceButtonOpensTheChooserAndShowsTheChoice)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int n = backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=VyxViewStore\n", devices.get());
    ASSERT_GE(n, 0);
    m_pView->SetModified(FALSE);
    // The driver has to exist before the click below: the click opens a modal dialog and comes
    // back only when it is closed, so this code runs inside that call.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CXTPTreeCtrl* pTree = static_cast<CXTPTreeCtrl*>(pDlg->GetDlgItem(IDC_SELDEV_TREE));
        HTREEITEM hStore = NULL;
        // Walks the top level only, from the root item through its siblings; the new device is
        // expected there and not under another node.
        for (HTREEITEM h = pTree->GetRootItem(); h != NULL; h = pTree->GetNextSiblingItem(h))
            if (pTree->GetItemText(h) == L"VyxViewStore")
                hStore = h;
        ASSERT_NE(nullptr, hStore);
        pTree->SelectItem(hStore);
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_CHOOSE_DEVICE);
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(L"VyxViewStore", vyxtest::GetText(Item(IDC_BACKUP_DEVICE_TEXT)));
    EXPECT_EQ(CString(L"vlwb://"), m_pView->Script().DeviceClassId);
    // The flag was cleared before the click, so it is the choice in the dialog that has set it
    // again.
    EXPECT_TRUE(m_pView->IsModified());
    EXPECT_TRUE(m_pView->IsOnlineDevice()) << "the online device is known for the quota display";
    Shot(m_pView->GetSafeHwnd());
    // The device belongs to the engine and not to the view, so it would still be there for later
    // tests.
    backuptest::DeleteDevice(Engine(), L"VyxViewStore");
}

TEST_F(BackupViewTest, TheOnlineDeviceSetAsTheDefaultReachesANewJobAndItsQuotaShows)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int n = backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=VyxQuotaStore\n", devices.get());
    ASSERT_GE(n, 0);
    CString path;
    m_pView->GetScriptPath(path);
    // The default device is meant for a job that has no file yet, so the test first makes sure
    // that the view holds such a job.
    ASSERT_TRUE(path.IsEmpty()) << "a new job";
    // The application makes the online device its default (as at the first start).
    theApp.SetOnlineDevice(&devices->device[n]);
    // Nothing is clicked here. The call on the application must by itself reach the open view,
    // both the text shown and the class, name and unit in the job.
    EXPECT_EQ(L"VyxQuotaStore", vyxtest::GetText(Item(IDC_BACKUP_DEVICE_TEXT)));
    EXPECT_EQ(CString(L"vlwb://"), m_pView->Script().DeviceClassId);
    EXPECT_EQ(CString(L"VyxQuotaStore"), m_pView->Script().DeviceName);
    EXPECT_EQ(CString(L"VyxQuotaStore"), m_pView->Script().DeviceUnit);
    // The job's device is the online device: the status bar shows its quota.
    EXPECT_TRUE(m_pView->IsOnlineDevice());
    EXPECT_TRUE(m_pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT)) << "the quota display of the online device";
    Shot(m_pFrame->GetSafeHwnd(), L"online");
    // Another device: no quota display.
    ChooseFirstDevice();
    // This rests on the engine's first backup device being another one than the store added above.
    EXPECT_FALSE(m_pView->IsOnlineDevice());
    EXPECT_FALSE(m_pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT)) << "no quota for a device that is not on line";
    // The application object outlives the test, so its default is taken back before the device is
    // deleted; a later test would otherwise start from a device that is gone.
    theApp.SetOnlineDevice(NULL);
    backuptest::DeleteDevice(Engine(), L"VyxQuotaStore");
}

// Kept outside the test because the hook is a plain function and cannot capture a local variable.
std::vector<std::wstring> g_startFolders;

INT_PTR NoteStartFolder(CFileDialog* pDialog)
{
    // The start folder may be a null pointer, from which no std::wstring can be built; it is noted
    // as an empty text instead.
    g_startFolders.push_back(pDialog->m_ofn.lpstrInitialDir ? pDialog->m_ofn.lpstrInitialDir : L"");
    // The hook's answer takes the place of the user's, so OnFileOpen sees a cancelled dialog and
    // opens nothing.
    return IDCANCEL;
}

TEST_F(BackupViewTest, TheScriptDialogsStartInTheFolderOfBackupJobs)
{
    g_startFolders.clear();
    // The hook in force before is kept and put back right after the one call, so that other file
    // dialogs of the program do not end up here.
    VYX_FILEDIALOG_HOOK old = VyxSetFileDialogHook(NoteStartFolder);
    EXPECT_FALSE(theApp.OnFileOpen());
    VyxSetFileDialogHook(old);
    const std::wstring backups(GetPathMap(SVC_FOLDER_BACKUP_JOBS).GetString());
    ASSERT_FALSE(backups.empty());
    // If both folders were the same, the next check could not tell the folder of backup jobs from
    // the general script folder.
    EXPECT_NE(std::wstring(GetPathMap(SVC_FOLDER_SCRIPTS).GetString()), backups);
    // A list of exactly one entry also shows that the dialog came up once.
    EXPECT_EQ((std::vector<std::wstring>{backups}), g_startFolders) << "the Open dialog (Save As asks the view the same)";
}

TEST_F(BackupViewTest, TheEstimateButtonOpensTheEstimateOfTheJob)
{
    TestTree tree;
    tree.File(L"a.bin", 2048);
    m_pView->Script().Select((tree / L"a.bin").c_str());
    std::wstring files;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        // The counting goes on while the dialog is open, so the number is read only after the done
        // text shows; sooner it could be a partial count.
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(pDlg->m_hWnd, IDC_ESTIMATE_STATUS) == Txt(IDS_ESTIMATE_DONE); },
                                       vyxtest::budget::kWindowMs, "the estimate's end"));
        // Copied out while the dialog is open, since its controls are gone once the click that
        // opened it returns.
        files = vyxtest::GetText(pDlg->m_hWnd, IDC_ESTIMATE_FILES);
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_ESTIMATE);
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(L"1", files);
}

TEST_F(BackupViewTest, TheOptionsButtonSetsTheJobsOptionsAndThePagesDeviceButtonOpensTheChooser)
{
    TestTree tree;
    tree.File(L"a.txt", 30);
    m_pView->Script().Select((tree / L"a.txt").c_str());
    ChooseFirstDevice();
    // Starts at 0, so that the 1 found later can only come from the box ticked on the sheet.
    m_pView->Script().BackupVerify = 0;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    ASSERT_GE(backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=VyxOptionStore\n", devices.get()), 0);
    m_pView->SetModified(FALSE);
    std::wstring caption, pageDevice;
    int sheets = 0, choosers = 0;
    // One driver serves two nested windows. Clicking the page's device button from within the
    // sheet's call opens the chooser, for which this code is entered again; when the chooser
    // closes, the sheet's call goes on with the next line.
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        if (pWnd->IsKindOf(RUNTIME_CLASS(CSelectDevice))) {
            // The page's device button: the Backup view's chooser on the job.
            choosers++;
            CSelectDevice* pChooser = static_cast<CSelectDevice*>(pWnd);
            HTREEITEM hStore = NULL;
            for (HTREEITEM h = pChooser->Tree().GetRootItem(); h != NULL && hStore == NULL; h = pChooser->Tree().GetNextSiblingItem(h))
                if (pChooser->Tree().GetItemText(h) == L"VyxOptionStore")
                    hStore = h;
            EXPECT_NE(nullptr, hStore);
            // OK is clicked whether or not the device was found, so the chooser closes in either
            // case and the sheet's call can go on.
            if (hStore != NULL)
                pChooser->Tree().SelectItem(hStore);
            vyxtest::Click(pWnd->m_hWnd, IDOK);
            return;
        }
        sheets++;
        caption = vyxtest::GetText(pWnd->m_hWnd);
        // The options are controls of the page, a child dialog of the sheet, so they cannot be
        // found from the sheet's own handle.
        HWND hPage = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, hPage);
        ASSERT_NE(nullptr, ::GetDlgItem(hPage, IDC_BKOPT_VERIFY)) << "the backup options page comes first";
        vyxtest::Click(hPage, IDC_BKOPT_CHOOSE_DEVICE);
        // Read before the sheet's OK, so the page itself must have taken over the chooser's result
        // by then.
        pageDevice = vyxtest::GetText(hPage, IDC_BKOPT_DEVICE);
        vyxtest::SetCheck(hPage, IDC_BKOPT_VERIFY, BST_CHECKED);
        Shot(pWnd->m_hWnd, L"sheet");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_OPTIONS);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, sheets);
    EXPECT_EQ(1, choosers);
    EXPECT_EQ(Txt(IDS_JOB_OPTIONS_CAPTION), caption);
    EXPECT_EQ(L"VyxOptionStore", pageDevice) << "the page shows the chosen device";
    EXPECT_EQ(1, m_pView->Script().BackupVerify);
    EXPECT_EQ(CString(L"VyxOptionStore"), m_pView->Script().DeviceName);
    EXPECT_EQ(L"VyxOptionStore", vyxtest::GetText(Item(IDC_BACKUP_DEVICE_TEXT))) << "the view shows the job's device";
    EXPECT_TRUE(m_pView->IsModified());

    // The options are saved with the job.
    vyxtest::TempDir dir;
    const std::wstring file = dir / L"options.zrt";
    ASSERT_TRUE(m_pView->SaveScript(file.c_str()));
    CJobScript back;
    ASSERT_EQ(0u, back.LoadScript(file.c_str()));
    EXPECT_EQ(1, back.BackupVerify);
    EXPECT_EQ(CString(L"VyxOptionStore"), back.DeviceName);
    EXPECT_EQ(CString(L"vlwb://"), back.DeviceClassId);

    // Cancel changes nothing.
    m_pView->SetModified(FALSE);
    vyxtest::ModalDriver cancel([&](CWnd* pWnd) {
        HWND hPage = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        // The box is set to the opposite of the job's value, so that Cancel has a real change to
        // throw away: with BackupACL at 1 it is unticked, with 0 it is ticked.
        if (hPage != NULL && ::GetDlgItem(hPage, IDC_BKOPT_ACL) != NULL)
            vyxtest::SetCheck(hPage, IDC_BKOPT_ACL, m_pView->Script().BackupACL ? BST_UNCHECKED : BST_CHECKED);
        vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
    });
    const int acl = m_pView->Script().BackupACL;
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_OPTIONS);
    EXPECT_EQ(1, cancel.Calls());
    EXPECT_EQ(acl, m_pView->Script().BackupACL);
    EXPECT_FALSE(m_pView->IsModified());
    backuptest::DeleteDevice(Engine(), L"VyxOptionStore");
}

TEST_F(BackupViewTest, TheFramesOptionsCommandSetsTheApplicationsDefaultsAndSavesThem)
{
    // Set to 0 first, so that a 1 in the default job and in the file can only come from the sheet.
    AppState(theApp).DefaultScript().CopyVerify = 0;
    std::wstring caption;
    int pages = 0;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        caption = vyxtest::GetText(pWnd->m_hWnd);
        HWND hTabs = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETTABCONTROL, 0, 0));
        // A property sheet has one tab for each page, so the tabs give the number of pages even
        // though most were not opened.
        pages = static_cast<int>(::SendMessageW(hTabs, TCM_GETITEMCOUNT, 0, 0));
        HWND hPage = reinterpret_cast<HWND>(::SendMessageW(pWnd->m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, hPage);
        ASSERT_NE(nullptr, ::GetDlgItem(hPage, IDC_CPOPT_VERIFY)) << "the copy options page comes first";
        vyxtest::SetCheck(hPage, IDC_CPOPT_VERIFY, BST_CHECKED);
        Shot(pWnd->m_hWnd, L"global");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    // The command of the application button's menu.
    ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_GLOBAL_OPTIONS, 0);
    EXPECT_EQ(1, driver.Calls());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(Txt(IDS_OPTIONS_CAPTION), caption);
    EXPECT_GE(pages, 8) << "copy, backup, restore, log, filter, run-as, commands, advanced";
    EXPECT_EQ(1, theApp.DefaultJobScript().CopyVerify);
    char path[SVC_MAX_PATH] = "";
    ASSERT_EQ(0u, SvcGetPathName(path, SVC_FOLDER_CONFIG, "$prefix$def.ini"));
    wchar_t wide[SVC_MAX_PATH] = L"";
    // The path comes as UTF-8 bytes, while LoadScript takes wide characters.
    SvcUtf8ToUnicode(wide, SVC_MAX_PATH, path);
    CJobScript saved;
    // Reading the file into a separate job shows that the value reached the disk and not just the
    // default job in memory.
    ASSERT_EQ(0u, saved.LoadScript(wide)) << "the defaults file " << path;
    EXPECT_EQ(1, saved.CopyVerify) << "the defaults are saved";

    // The menu holds the command.
    HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(nullptr, hMenu);
    wchar_t text[64] = L"";
    // The result is the length of the item's text, and 0 when no item has the command. By command,
    // the search covers submenus as well.
    EXPECT_GT(::GetMenuStringW(hMenu, ID_GLOBAL_OPTIONS, text, 64, MF_BYCOMMAND), 0);
    ::DestroyMenu(hMenu);
}

TEST_F(BackupViewTest, ScheduleAddsAScheduleOfTheSavedJobAndAChangedJobIsSavedFirstOrNotScheduled)
{
    TestTree tree;
    tree.File(L"a.txt", 30);
    m_pView->Script().Select((tree / L"a.txt").c_str());
    ChooseFirstDevice();
    m_pView->Script().RunAsLoggedIn = 1;
    vyxtest::TempDir dir;
    const std::wstring file = dir / L"scheduled.zrt";
    ASSERT_TRUE(m_pView->SaveScript(file.c_str()));
    // Scheduling needs a job with a file behind it, so the job is given the path it was just saved
    // under.
    m_pView->Script().SetScriptPath(file.c_str());
    auto schedules = [&] {
        std::vector<JBR_SCHEDULE> all;
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        // Asks for index 0, 1, 2 and so on until the engine answers with an error, which marks the
        // end of the list. The one record is filled again each time and copied into the vector.
        for (int i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; ++i)
            all.push_back(*record);
        return all;
    };
    // The engine may hold schedules already, so the test counts from this number and not from
    // zero.
    const size_t before = schedules().size();

    // A changed job: No schedules nothing and opens no dialog.
    m_pView->SetModified(TRUE);
    {
        vyxtest::MessageBoxAnswerer boxes(IDNO);
        // This driver is there to find nothing. A dialog opened in spite of the No would be
        // cancelled and counted, and the check on Calls() would fail.
        vyxtest::ModalDriver none([&](CWnd* pWnd) { vyxtest::Click(pWnd->m_hWnd, IDCANCEL); });
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_SCHEDULE);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_ASK_SAVE_BACKUP), boxes.Boxes()[0].text);
        EXPECT_EQ(0, none.Calls());
    }
    EXPECT_EQ(before, schedules().size());

    // The saved job: the dialog opens on it, OK stores the schedule and the job is saved.
    m_pView->SetModified(FALSE);
    std::wstring shownScript;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        EXPECT_NE(nullptr, ::GetDlgItem(pWnd->m_hWnd, IDC_SCHEDULE_FREQUENCY)) << "the schedule dialog";
        shownScript = vyxtest::GetText(pWnd->m_hWnd, IDC_SCHEDULE_SCRIPT);
        Shot(pWnd->m_hWnd, L"schedule");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_SCHEDULE);
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    EXPECT_NE(std::wstring::npos, shownScript.find(L"scheduled")) << vyxtest::U8(shownScript);
    const std::vector<JBR_SCHEDULE> after = schedules();
    ASSERT_EQ(before + 1, after.size());
    // Takes the new schedule to be the last one the engine lists.
    const JBR_SCHEDULE& added = after.back();
    EXPECT_EQ(0, _wcsicmp(file.c_str(), added.scriptPath));
    EXPECT_FALSE(m_pView->IsModified());
    CJobScript back;
    ASSERT_EQ(0u, back.LoadScript(file.c_str()));
    EXPECT_EQ(m_pView->Script().DeviceName, back.DeviceName) << "the scheduled script is the job on screen";
    // The schedule would otherwise stay in the engine, pointing at a script in this test's
    // temporary folder.
    Engine()->JbrDeleteSchedule(added.id);
}
