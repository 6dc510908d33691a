// The file commands on job scripts: a script opens in the view of its job type, a modified view
// is asked about first (and Yes saves that view), the recent list (a missing file, the list after
// a restart), Save and Save As through the file dialog, and the title naming the script.
#include "ServicesTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ShellServicesIds.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "VyxEngineCodes.h"
#include <afxres.h>
#include <memory>

using namespace servicestest;

namespace {

class FileCommandsTest : public ServicesTest
{
protected:
    // Leaves the Backup view active, so a test that expects another view to be current has seen a
    // real switch. The early return is needed because a fatal failure in the base SetUp only
    // leaves that function, and the frame may then not be usable.
    void SetUp() override
    {
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pBackup = AddScriptView(VIEW_BACKUP, IDS_TAB_BACKUP);
        m_pRestore = AddScriptView(VIEW_RESTORE, IDS_TAB_RESTORE);
        m_pCopy = AddScriptView(VIEW_COPY, IDS_TAB_COPY);
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
    }
    std::wstring Title() { return vyxtest::GetText(m_pFrame->GetSafeHwnd()); }
    // Index 0 is the newest entry, the one ID_FILE_MRU_FILE1 opens. The text is copied out because
    // opening or saving a script reorders the list.
    std::wstring Recent(int n) { return std::wstring((*App().m_pRecentFileList)[n]); }
    CScriptView* m_pBackup = NULL;
    CScriptView* m_pRestore = NULL;
    CScriptView* m_pCopy = NULL;
};

TEST_F(FileCommandsTest, AScriptOpensInTheViewOfItsJobType)
{
    struct Case
    {
        int jobType;
        int view;  // 0: refused
    };
    // Types 1, 3 and 5 each have a view; 4, 6 and 2 must be refused. The refused ones come last,
    // when all three views have already been filled.
    const Case cases[] = {{1, VIEW_BACKUP}, {3, VIEW_RESTORE}, {5, VIEW_COPY}, {4, 0}, {6, 0}, {2, 0}};
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    for (const Case& c : cases) {
        const std::wstring path = WriteScript(L"type" + std::to_wstring(c.jobType) + L".zrt", c.jobType);
        // Drops the newest entry, which after an accepted case is the previous pass's path, so a
        // match at index 0 below comes from this pass.
        App().m_pRecentFileList->Remove(0);
        const BOOL bOpened = App().OpenScript(path.c_str());
        if (c.view == 0) {
            EXPECT_FALSE(bOpened) << c.jobType;
            EXPECT_NE(path, Recent(0)) << "a refused script does not enter the recent list";
            continue;
        }
        ASSERT_TRUE(bOpened) << c.jobType;
        CScriptView* pView = static_cast<CScriptView*>(m_pFrame->FindView(c.view));
        EXPECT_EQ(pView, m_pFrame->GetCurrentView()) << c.jobType;
        // Fatal on purpose: back() on an empty vector is undefined.
        ASSERT_FALSE(pView->m_loads.empty());
        EXPECT_EQ(path, pView->m_loads.back());
        EXPECT_EQ(c.jobType, pView->m_script.JobType);
        EXPECT_FALSE(pView->IsModified()) << "the view was filled while the application was loading";
        EXPECT_EQ(path, Recent(0));
        // The title takes the file name without folder or extension: type3.zrt gives "Zelq Online
        // Backup - type3", with no asterisk because the view is unmodified.
        EXPECT_EQ(L"Zelq Online Backup - type" + std::to_wstring(c.jobType), Title());
    }
    // The answerer spans the whole loop, so this covers all six opens, accepted and refused alike.
    EXPECT_TRUE(boxes.Boxes().empty()) << "refusals are silent";
    EXPECT_FALSE(App().OpenScript((DataFolder() + L"\\missing.zrt").c_str()));
    EXPECT_TRUE(vyxtest::SaveTestShot(m_pFrame->GetSafeHwnd()));
}

// OpenScript's result tells whether a view took the script, not whether the load worked: it is
// TRUE here although the view reports failure. The view falls back to one new script and is still
// brought to the front.
TEST_F(FileCommandsTest, AFailedLoadStartsANewScriptButTheRecentListKeepsThePath)
{
    const std::wstring path = WriteScript(L"broken.zrt", 3);
    m_pRestore->m_bLoadSucceeds = FALSE;
    EXPECT_TRUE(App().OpenScript(path.c_str()));
    EXPECT_EQ(1, m_pRestore->m_nNew);
    EXPECT_EQ(path, Recent(0));
    EXPECT_EQ(m_pRestore, m_pFrame->GetCurrentView());
}

// Each pass rebuilds the same start: own loaded and edited in Restore, Backup active, target about
// to replace own. Since target is also type 3, the question concerns Restore, although the user is
// looking at Backup.
TEST_F(FileCommandsTest, AModifiedViewIsAskedAboutAndYesSavesThatView)
{
    const std::wstring target = WriteScript(L"restore-new.zrt", 3);
    const std::wstring own = WriteScript(L"restore-own.zrt", 3);
    struct Case
    {
        int answer;
        BOOL opened;
        bool saved;
    };
    const Case cases[] = {{IDYES, TRUE, true}, {IDNO, TRUE, false}, {IDCANCEL, FALSE, false}};
    for (const Case& c : cases) {
        // The Restore view holds its own script, modified; the Backup view is the active one.
        ASSERT_TRUE(App().OpenScript(own.c_str()));
        m_pRestore->m_script.MediaName = L"edited in the view";
        m_pRestore->SetModified(TRUE);
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        // Both records are emptied so the counts below belong to this pass alone; the save made in
        // the Yes pass would otherwise still be counted in the No pass.
        m_pBackup->m_saves.clear();
        m_pRestore->m_saves.clear();
        // Declared only after own has been opened, so the single box expected below can only come
        // from opening target.
        vyxtest::MessageBoxAnswerer boxes(c.answer);
        EXPECT_EQ(c.opened, App().OpenScript(target.c_str())) << c.answer;
        ASSERT_EQ(1u, boxes.Boxes().size()) << c.answer;
        EXPECT_EQ(L"Question", boxes.Boxes()[0].caption);
        EXPECT_EQ(std::wstring(Text(IDS_ASK_SAVE_VIEW)), boxes.Boxes()[0].text);
        EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL), boxes.Boxes()[0].type);
        EXPECT_TRUE(m_pBackup->m_saves.empty()) << "the active view is not the one asked about";
        EXPECT_EQ(c.saved ? 1u : 0u, m_pRestore->m_saves.size()) << c.answer;
        if (c.saved) {
            EXPECT_EQ(own, m_pRestore->m_saves[0]);
            // Reads the file back into a fresh script object, which proves the edit reached the
            // disk and not just the view's memory.
            CJobScript saved;
            ASSERT_EQ(0u, saved.LoadScript(own.c_str()));
            EXPECT_EQ(L"edited in the view", std::wstring(saved.MediaName)) << "the view's own edits were saved";
        }
        if (c.opened) {
            EXPECT_EQ(target, std::wstring(m_pRestore->m_strPath));
            EXPECT_FALSE(m_pRestore->IsModified());
        } else {
            EXPECT_EQ(own, std::wstring(m_pRestore->m_strPath));
            EXPECT_TRUE(m_pRestore->IsModified());
            EXPECT_EQ(m_pBackup, m_pFrame->GetCurrentView());
        }
        // After Cancel the view is still modified. Left so, the next OpenScript(own) would ask its
        // question with no answerer in scope to reply.
        m_pRestore->SetModified(FALSE);
    }
    // A Yes whose save fails keeps the view's script.
    ASSERT_TRUE(App().OpenScript(own.c_str()));
    m_pRestore->SetModified(TRUE);
    m_pRestore->m_bSaveSucceeds = FALSE;
    vyxtest::MessageBoxAnswerer yes(IDYES);
    EXPECT_FALSE(App().OpenScript(target.c_str()));
    EXPECT_EQ(own, std::wstring(m_pRestore->m_strPath));
    m_pRestore->SetModified(FALSE);
}

// The file exists while it is added to the list and is deleted afterwards, which leaves an entry
// pointing at nothing. The menu command must then show one box and load no script.
TEST_F(FileCommandsTest, AMissingRecentFileIsToldAndOpensNothing)
{
    const std::wstring path = WriteScript(L"gone.zrt", 1);
    App().AddToRecentFileList(path.c_str());
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(std::wstring(Text(IDS_RECENT_FILE_MISSING)), boxes.Boxes()[0].text);
    // MB_ICONEXCLAMATION is 0x30 and shares bits with the stop icon (0x10) and the question icon
    // (0x20), so the whole value is compared; a plain non-zero test would accept those too.
    EXPECT_TRUE((boxes.Boxes()[0].type & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION);
    EXPECT_TRUE(m_pBackup->m_loads.empty());
    // Calls the handler directly because its return value cannot be seen through the WM_COMMAND
    // above.
    EXPECT_FALSE(App().OnFileMru(ID_FILE_MRU_FILE1));
}

// Copy is opened first and Backup second, so the order to survive the restart is Backup at 0 and
// Copy at 1.
TEST_F(FileCommandsTest, SavedScriptsComeBackFromTheRecentListAfterARestart)
{
    const std::wstring copy = WriteScript(L"nightly-copy.zrt", 5);
    const std::wstring backup = WriteScript(L"daily.zrt", 1);
    ASSERT_TRUE(App().OpenScript(copy.c_str()));
    ASSERT_TRUE(App().OpenScript(backup.c_str()));
    m_pBackup->SetModified(TRUE);
    ASSERT_TRUE(App().SaveActiveScript());
    // The list is written to the profile and read by the next start.
    App().m_pRecentFileList->WriteList();
    // Stands in for the restart: the list in memory is destroyed, so what is read next can only
    // come from the profile. The pointer must be NULL before LoadStdProfileSettings, which asserts
    // that and creates a new list.
    delete App().m_pRecentFileList;
    App().m_pRecentFileList = NULL;
    App().LoadStdProfileSettings(10);
    ASSERT_EQ(backup, Recent(0));
    ASSERT_EQ(copy, Recent(1));
    // Clears both views, so the path and job type checked below must come from the menu command
    // and not from the earlier opens.
    m_pBackup->NewScript();
    m_pCopy->NewScript();
    // The second entry, from the menu: the Copy view.
    ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_MRU_FILE2, 0);
    EXPECT_EQ(m_pCopy, m_pFrame->GetCurrentView());
    EXPECT_EQ(copy, std::wstring(m_pCopy->m_strPath));
    EXPECT_EQ(5, m_pCopy->m_script.JobType);
    EXPECT_EQ(copy, Recent(0)) << "an opened entry moves first";
}

// The blocks build on each other: the cancelled dialog leaves a view without a path, the second
// gives it one, the third relies on it. m_saves is never cleared, so its size runs on from block
// to block, while each block has its own dialog count.
TEST_F(FileCommandsTest, SaveUsesThePathAndSaveAsAsksThroughTheFileDialog)
{
    const std::wstring folder = std::wstring(GetPathMap(SVC_FOLDER_SCRIPTS));
    m_pBackup->m_strFolder = folder.c_str();
    m_pBackup->m_strSuggested = L"Weekly Documents";
    m_pBackup->m_script.JobType = 1;
    m_pBackup->SetModified(TRUE);
    {
        // A new script: Save goes through Save As, which a cancel ends.
        FileDialogAnswerer dialogs(L"");
        EXPECT_FALSE(App().SaveActiveScript());
        ASSERT_EQ(1u, dialogs.Dialogs().size());
        const FileDialogAnswerer::Dialog& d = dialogs.Dialogs()[0];
        EXPECT_FALSE(d.bOpen);
        // The mask 0x2806 is exactly these four flags (0x2, 0x4, 0x800 and 0x2000), so other flags
        // set on the dialog do not matter.
        EXPECT_EQ(static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT), d.dwFlags & 0x2806);
        EXPECT_EQ(L"zrt", d.defExt);
        EXPECT_EQ(L"Zelq Online Backup Job Scripts (*.zrt)|*.zrt|All Files (*.*)|*.*|", d.filter);
        EXPECT_EQ(folder, d.initialDir);
        EXPECT_EQ(L"Weekly Documents", d.fileName);
        EXPECT_TRUE(m_pBackup->IsModified());
    }
    const std::wstring chosen = folder + L"\\Weekly Documents.zrt";
    {
        FileDialogAnswerer dialogs(chosen);
        ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_SAVE, 0);
        EXPECT_EQ(1u, dialogs.Dialogs().size());
        // One save in total also shows that the cancelled dialog above saved nothing.
        ASSERT_EQ(1u, m_pBackup->m_saves.size());
        EXPECT_EQ(chosen, m_pBackup->m_saves[0]);
        EXPECT_FALSE(m_pBackup->IsModified());
        EXPECT_EQ(chosen, Recent(0));
        EXPECT_EQ(L"Zelq Online Backup - Weekly Documents", Title());
    }
    {
        // With a path: no dialog.
        FileDialogAnswerer dialogs(L"");
        m_pBackup->SetModified(TRUE);
        EXPECT_EQ(L"Zelq Online Backup - Weekly Documents*", Title());
        EXPECT_TRUE(App().SaveActiveScript());
        EXPECT_TRUE(dialogs.Dialogs().empty());
        EXPECT_EQ(2u, m_pBackup->m_saves.size());
        // Save As asks even then, and a failed save keeps the view modified.
        m_pBackup->SetModified(TRUE);
        m_pBackup->m_bSaveSucceeds = FALSE;
        // Turns the answerer from cancelling into picking a file; the dialogs recorded so far are
        // kept.
        dialogs.SetPath(folder + L"\\other.zrt");
        ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_SAVE_AS, 0);
        // The count is one because the plain Save above showed no dialog.
        EXPECT_EQ(1u, dialogs.Dialogs().size());
        EXPECT_TRUE(m_pBackup->IsModified());
        // Saving works again from here, so the two refusals below can only be due to m_bCanSave.
        m_pBackup->m_bSaveSucceeds = TRUE;
        // A view that refuses saving shows no dialog.
        m_pBackup->m_bCanSave = FALSE;
        EXPECT_FALSE(App().SaveActiveScriptAs());
        EXPECT_FALSE(App().SaveActiveScript());
        // Still the one dialog from Save As: neither refused call added another.
        EXPECT_EQ(1u, dialogs.Dialogs().size());
        m_pBackup->SetModified(FALSE);
    }
}

// The picked script is type 3, so opening it moves the focus from Backup to Restore, and the New
// commands that follow act on Restore.
TEST_F(FileCommandsTest, OpenAndNewFollowTheDialogAndTheQuestion)
{
    const std::wstring path = WriteScript(L"picked.zrt", 3);
    {
        FileDialogAnswerer dialogs(path);
        m_pBackup->m_strFolder = L"C:\\start here";
        ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_OPEN, 0);
        ASSERT_EQ(1u, dialogs.Dialogs().size());
        EXPECT_TRUE(dialogs.Dialogs()[0].bOpen);
        EXPECT_EQ(static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY), dialogs.Dialogs()[0].dwFlags & 0x1004);
        EXPECT_EQ(L"C:\\start here", dialogs.Dialogs()[0].initialDir) << "the active view's folder";
        EXPECT_EQ(m_pRestore, m_pFrame->GetCurrentView());
        // An empty path makes the answerer cancel, and a cancelled Open reports FALSE.
        dialogs.SetPath(L"");
        EXPECT_FALSE(App().OnFileOpen());
    }
    // New on a modified view: Cancel keeps it, No starts a new script with the product's title.
    m_pRestore->SetModified(TRUE);
    {
        vyxtest::MessageBoxAnswerer cancel(IDCANCEL);
        ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_FILE_NEW, 0);
        // Zero also shows that the successful open above did not go through a new script first.
        EXPECT_EQ(0, m_pRestore->m_nNew);
        EXPECT_EQ(1u, cancel.Boxes().size());
    }
    {
        vyxtest::MessageBoxAnswerer no(IDNO);
        App().OnFileNew();
        EXPECT_EQ(1, m_pRestore->m_nNew);
        EXPECT_FALSE(m_pRestore->IsModified());
        EXPECT_TRUE(m_pRestore->m_saves.empty());
        EXPECT_EQ(L"Zelq Online Backup", Title());
    }
}

} // namespace

namespace {

// Idle means no current job, none in progress and none queued. A status call that fails counts as
// not idle, so a caller waiting on this keeps waiting instead of taking an error for the end of
// the job.
bool EngineIdle(CControl* pControl)
{
    std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
    JBR_STATUS engine = {};
    return pControl->JbrJobGetStatus(status.get()) == 0 && status->state == 0 && pControl->JbrGetStatus(&engine) == 0 && engine.jobInProgress == 0 &&
           engine.queueCount == 0;
}

// Saves a real backup script, cancels the run dialog once, then picks the script and waits for the
// engine to finish it.
TEST_F(FileCommandsTest, AScriptFileRunFromTheMenuRuns)
{
    // A backup of a small folder to the engine's first device that takes backups.
    vyxtest::TempDir tree;
    vyxtest::WriteBytes(tree / L"a.txt", std::string(3000, 'a'));
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    ASSERT_EQ(0u, CEngineAccess::CurrentControl()->JbrGetDevices(-1, devices.get()));
    const JBR_DEVICE* pTarget = NULL;
    // Stops at the first device that takes backups. pTarget points into the devices block, which
    // must therefore outlive the copying of its fields into the script.
    for (int i = 0; i < devices->numDevices && pTarget == NULL; i++)
        if (devices->device[i].flags & JBR_DEVFLAG_BACKUP)
            pTarget = &devices->device[i];
    ASSERT_NE(nullptr, pTarget);
    CJobScript script;
    script.JobType = 1;
    script.Select(tree.Path().c_str());
    script.DeviceClassId = pTarget->classId;
    script.DeviceId = pTarget->deviceId;
    script.DeviceName = pTarget->name;
    script.MediaName = L"RunFromMenu";
    CString path;
    // The path goes in empty and comes back naming the saved file, which the dialog is later told
    // to pick.
    ASSERT_EQ(0u, script.SaveScript(path));
    // Logs of earlier jobs may exist, so they are counted now and the wait below looks for a
    // higher number. The cursor starts at 0 and a non-zero result ends the walk.
    long nLogsBefore = 0;
    {
        long cursor = 0;
        JBR_LOG_INFO info = {};
        while (CEngineAccess::CurrentControl()->JbrGetNextLog(&cursor, &info) == 0)
            nLogsBefore++;
    }
    {
        FileDialogAnswerer cancel(L"");
        ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_RUN_SCRIPT, 0);
        EXPECT_EQ(1u, cancel.Dialogs().size());
        EXPECT_TRUE(EngineIdle(CEngineAccess::CurrentControl())) << "a cancelled dialog starts nothing";
    }
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    FileDialogAnswerer dialogs(std::wstring(path.GetString()));
    ::SendMessageW(m_pFrame->GetSafeHwnd(), WM_COMMAND, ID_RUN_SCRIPT, 0);
    ASSERT_EQ(1u, dialogs.Dialogs().size());
    EXPECT_TRUE(dialogs.Dialogs()[0].bOpen);
    EXPECT_EQ(L"zrt", dialogs.Dialogs()[0].defExt);
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    // The job ran to its end and left its log; the script file stays.
    EXPECT_TRUE(vyxtest::WaitUntil(
        [&] {
            long cursor = 0, n = 0;
            JBR_LOG_INFO info = {};
            while (CEngineAccess::CurrentControl()->JbrGetNextLog(&cursor, &info) == 0)
                n++;
            // Both halves are needed: the engine is also idle before the job has started, and a
            // new log alone does not show that the engine has finished.
            return n > nLogsBefore && EngineIdle(CEngineAccess::CurrentControl());
        },
        vyxtest::budget::kJobMs, "the job's log"));
    EXPECT_TRUE(vyxtest::Exists(std::wstring(path.GetString())));
}

} // namespace
