// The Backup view in a real main frame: its identity and commands, run now with its refusals,
// the job name, the device chooser and the estimate behind its buttons, and File Save.
#include "BackupTestSupport.h"
#include "CBackupView.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"
#include <memory>
#include <set>

using backuptest::SelectionList;
using backuptest::TestTree;

namespace {

class BackupViewTest : public backuptest::BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pView = new CBackupView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        vyxtest::PumpPending();
    }
    void TearDown() override
    {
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
        ASSERT_GE(n, 0);
        CJobScript& job = m_pView->Script();
        job.DeviceClassId = devices->device[n].classId;
        job.DeviceId = devices->device[n].deviceId;
        job.DeviceName = devices->device[n].name;
        job.DeviceUnit = devices->device[n].name;
        m_pView->UpdateDeviceText();
    }
    HWND Item(int nId) { return ::GetDlgItem(m_pView->GetSafeHwnd(), nId); }
    CBackupView* m_pView = NULL;
};

} // namespace

TEST_F(BackupViewTest, IdentityCommandsAndButtons)
{
    EXPECT_EQ(3553, m_pView->GetViewId());
    EXPECT_EQ(37791, m_pView->GetTabCaptionId());
    EXPECT_EQ(30, m_pView->GetTabOrder());
    CString text;
    m_pView->GetNewCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_NEW_BACKUP), std::wstring(text));
    m_pView->GetRunCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_RUN_BACKUP), std::wstring(text));
    m_pView->GetSaveAsCommandText(text);
    EXPECT_EQ(Txt(IDS_CMD_SAVE_AS_BACKUP), std::wstring(text));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_BACKUP_RUN_NOW)));
    EXPECT_TRUE(::IsWindowVisible(Item(IDC_BACKUP_SCHEDULE)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_BACKUP_SCHEDULE))) << "until the schedule dialog exists";
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_BACKUP_OPTIONS))) << "until the option pages exist";
    EXPECT_EQ(1, m_pView->Script().JobType);
    EXPECT_EQ(std::wstring(m_pView->Script().SessionName), vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)));
    EXPECT_FALSE(m_pView->IsModified());
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(BackupViewTest, TheJobNameTakesSixtyCharacters)
{
    vyxtest::TypeText(m_pView->GetSafeHwnd(), IDC_BACKUP_JOB_NAME, std::wstring(70, L'n'));
    EXPECT_EQ(60u, vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)).size());
    EXPECT_TRUE(m_pView->IsModified());
}

TEST_F(BackupViewTest, RunNowRefusesANothingSelectedAndANoDeviceJob)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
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
    m_pView->SetModified(FALSE);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_RUN_NOW);
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    const CString script = m_pView->LastRunScript();
    ASSERT_FALSE(script.IsEmpty());
    EXPECT_EQ(0, script.Left(CKestBackXApp::GetPathMap(24).GetLength()).CompareNoCase(CKestBackXApp::GetPathMap(24))) << "a new name in the script folder";
    CString path;
    EXPECT_FALSE(m_pView->Pane().GetScriptPath(path)) << "the view's job keeps no path";
    EXPECT_FALSE(m_pView->IsModified()) << "the modified flag stays as it was";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the job's end"));
    EXPECT_FALSE(vyxtest::Exists(std::wstring(script.GetString()))) << "the engine removes the script after the run";
}

TEST_F(BackupViewTest, FileSaveWritesAScriptThatReadsBackWithTheSelectionAndDevice)
{
    TestTree tree;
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
    EXPECT_EQ(SelectionList(job), SelectionList(back));
    EXPECT_EQ((std::set<std::wstring>{L"+" + (tree / L"Data"), L"-" + (tree / L"Data\\Temp")}), SelectionList(back));
    EXPECT_EQ(job.DeviceName, back.DeviceName);
    EXPECT_EQ(job.DeviceClassId, back.DeviceClassId);
    EXPECT_EQ(0, memcmp(&job.DeviceId, &back.DeviceId, sizeof(SdsId)));
    EXPECT_EQ(CString(L"Saved job"), back.SessionName);

    // Loaded into a new view state, the selection shows again.
    m_pView->NewScript();
    EXPECT_FALSE(m_pView->Script().HasSelection());
    ASSERT_TRUE(m_pView->LoadScript(file.c_str(), &back));
    EXPECT_EQ(L"Saved job", vyxtest::GetText(Item(IDC_BACKUP_JOB_NAME)));
    EXPECT_EQ(SelectionList(back), SelectionList(m_pView->Script()));
    CString text;
    back.GetDevicePath(text);
    EXPECT_EQ(std::wstring(text), vyxtest::GetText(Item(IDC_BACKUP_DEVICE_TEXT)));
}

TEST_F(BackupViewTest, TheDeviceButtonOpensTheChooserAndShowsTheChoice)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int n = backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=VyxViewStore\n", devices.get());
    ASSERT_GE(n, 0);
    m_pView->SetModified(FALSE);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CXTPTreeCtrl* pTree = static_cast<CXTPTreeCtrl*>(pDlg->GetDlgItem(IDC_SELDEV_TREE));
        HTREEITEM hStore = NULL;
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
    EXPECT_TRUE(m_pView->IsModified());
    EXPECT_TRUE(m_pView->IsOnlineDevice()) << "the online device is known for the quota display";
    Shot(m_pView->GetSafeHwnd());
    backuptest::DeleteDevice(Engine(), L"VyxViewStore");
}

TEST_F(BackupViewTest, TheEstimateButtonOpensTheEstimateOfTheJob)
{
    TestTree tree;
    tree.File(L"a.bin", 2048);
    m_pView->Script().Select((tree / L"a.bin").c_str());
    std::wstring files;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(pDlg->m_hWnd, IDC_ESTIMATE_STATUS) == Txt(IDS_ESTIMATE_DONE); },
                                       vyxtest::budget::kWindowMs, "the estimate's end"));
        files = vyxtest::GetText(pDlg->m_hWnd, IDC_ESTIMATE_FILES);
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_ESTIMATE);
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(L"1", files);
}
