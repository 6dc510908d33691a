// The restore pane on the online store, over the engine in the test's process and the WebDAV
// test server that keeps the store's media: the version dialog of a changed file lists both of
// its versions and the older one checked is what Run now restores; a range chosen on a folder
// is what the folder tree then shows and what a restore takes.
#include "RestoreTestSupport.h"
#include "CObjectVersionInfo.h"
#include "RemoteServers.h"
#include "TestFiles.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"

#include <time.h>

using namespace restoretest;

namespace {

class OnlineStoreTest : public RestoreTest
{
protected:
    // WinHTTP keeps worker threads of its own for the process once a store has used it.
    OnlineStoreTest() { m_bCheckThreads = false; }
    void TearDown() override
    {
        CRestoreSettings::DeleteVersionFile();
        CRestoreSettings::DeleteRangeFile();
        RestoreTest::TearDown();
    }
    // The online store on the test server, with two backups of a tree: a.txt "first" and b.txt
    // "bravo", then (an incremental) a.txt "second".
    void TwoBackups()
    {
        remotetest::Servers servers;
        ASSERT_TRUE(servers.Load());
        const std::wstring name = L"Online " + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
        JBR_DEVICE_DATA data;
        ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Name=" + name + L"\nServer=127.0.0.1\nPort=" + std::to_wstring(servers.Port("Dav")) +
                                                 L"\nUser=vyx\nPassword=s3cret\nRemoteFolder=views/" + name.substr(7) + L"\nTLS=0\n")
                                                    .c_str()));
        Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_ONLINE};
        ASSERT_EQ(0u, Engine()->JbrSdsAddDevice(add, JBR_DEVTYPE_ONLINE, &data));
        ASSERT_TRUE(FindDevice(name, m_online));
        m_tree = m_dir.Path() + L"\\Tree";
        WriteFileAt(m_tree + L"\\a.txt", "first", 1500000000);
        WriteFileAt(m_tree + L"\\b.txt", "bravo", 1500000000);
        std::unique_ptr<CJobScript> backup(new CJobScript());
        backup->JobType = Backup;
        backup->BackupVerify = 0;
        backup->Select(m_tree.c_str());
        backup->DeviceClassId = m_online.classId;
        backup->DeviceId = m_online.deviceId;
        backup->DeviceName = m_online.name;
        ASSERT_TRUE(RunJob(*backup));
        ASSERT_EQ(0, NewestLog().numErrors);
        const __time64_t now = _time64(NULL);
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return _time64(NULL) > now; }, vyxtest::budget::kWindowMs, "the next second"));
        WriteFileAt(m_tree + L"\\a.txt", "second", 1500000100);
        backup->BackupType = Incremental;
        ASSERT_TRUE(RunJob(*backup));
        ASSERT_EQ(0, NewestLog().numErrors);
    }
    // Opens the newest session of the online store and shows the tree's folder.
    void OpenNewestSession()
    {
        OpenView();
        HTREEITEM hMedium = FindMediaItem({L"Backup Media", L"Online Backup", m_online.name});
        ASSERT_TRUE(hMedium != NULL) << "the online store's medium";
        HTREEITEM hNewest = NULL;
        long newest = 0;
        for (HTREEITEM h = MediaTree().GetChildItem(hMedium); h != NULL; h = MediaTree().GetNextSiblingItem(h)) {
            CRestoreNode* pNode = dynamic_cast<CRestoreNode*>(MediaTree().GetItemUserData(h));
            ASSERT_TRUE(pNode != NULL);
            m_times.push_back(pNode->nSetId);
            if (pNode->nSetId > newest) {
                newest = pNode->nSetId;
                hNewest = h;
            }
        }
        ASSERT_EQ(2u, m_times.size()) << "two sessions";
        std::sort(m_times.begin(), m_times.end());
        ChooseMediaItem(hNewest);
        ASSERT_TRUE(Pane().IsStoreOpen());
        EXPECT_EQ(JBR_DEVTYPE_ONLINE, Pane().GetMediaType());
        ShowTree();
    }
    void ShowTree()
    {
        HTREEITEM hTree = FindFolder(TreeNames());
        ASSERT_TRUE(hTree != NULL);
        Pane().m_folders.SelectItem(hTree);
        vyxtest::PumpPending();
    }
    std::vector<std::wstring> TreeNames() const { return PathNames(m_tree); }
    std::vector<std::wstring> Rows()
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < Pane().m_objects.GetItemCount(); i++)
            rows.push_back(Pane().m_objects.GetItemText(i, 0).GetString());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool RunNow()
    {
        const long before = NewestLog().logId;
        vyxtest::MessageBoxAnswerer answers(IDOK);
        m_pView->OnRunNow();
        EXPECT_EQ(0u, answers.Boxes().size()) << (answers.Boxes().empty() ? std::string() : vyxtest::U8(answers.Boxes()[0].text));
        if (!answers.Boxes().empty())
            return false;
        return vyxtest::WaitUntil([&] { return NewestLog().logId != before; }, vyxtest::budget::kJobMs, "the restore's log") && WaitIdle();
    }
    JBR_DEVICE m_online = {};
    std::wstring m_tree;
    std::vector<long> m_times;
};

TEST_F(OnlineStoreTest, TheOlderVersionCheckedInTheVersionDialogIsWhatRunNowRestores)
{
    ASSERT_NO_FATAL_FAILURE(TwoBackups());
    ASSERT_NO_FATAL_FAILURE(OpenNewestSession());
    const int nRow = FindRow(L"a.txt");
    ASSERT_GE(nRow, 0);
    Pane().ToggleRow(nRow);
    RestoreObject* pObject = reinterpret_cast<RestoreObject*>(Pane().m_objects.GetItemData(nRow));
    ASSERT_TRUE(pObject != NULL);
    int rows = 0;
    CObjectVersionInfo dlg(Pane().GetStore(), pObject->id, Pane().GetRowPath(nRow), 0, L"", 0, 0xFFFFFFFF, NULL);
    dlg.m_bSelected = TRUE;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CListCtrl* pList = static_cast<CListCtrl*>(pDlg->GetDlgItem(IDC_OBJECT_VERSIONS_LIST));
        rows = pList->GetItemCount();
        for (int i = 0; i < rows; i++)
            pList->SetCheck(i, static_cast<long>(pList->GetItemData(i)) == m_times[0]);
        Shot(pDlg->m_hWnd, L"versions");
        pDlg->SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(2, rows) << "both versions of the changed file";
    EXPECT_TRUE(dlg.m_bSelected);

    WriteFileAt(m_tree + L"\\a.txt", "edited since", 1600000000);
    Pane().Script().RestoreFileExist = OverwriteAlways;
    ASSERT_TRUE(RunNow());
    EXPECT_EQ(0, NewestLog().numErrors);
    EXPECT_EQ("first", vyxtest::ReadBytes(m_tree + L"\\a.txt")) << "the older version, in place";
    EXPECT_EQ(1500000000, ModifyTime(m_tree + L"\\a.txt"));
}

TEST_F(OnlineStoreTest, ARangeIsWhatTheTreeShowsAndWhatARestoreTakes)
{
    ASSERT_NO_FATAL_FAILURE(TwoBackups());
    ASSERT_NO_FATAL_FAILURE(OpenNewestSession());
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), Rows()) << "the incremental session holds a.txt alone";
    // The state at the first backup, as the range dialog leaves it.
    Pane().m_bRangeMode = 1;
    Pane().m_nRangeType = JBR_RANGE_STATE_AT;
    Pane().m_nRangeDate = static_cast<DWORD>(m_times[0]);
    Pane().WriteRangeFile(TRUE);
    ASSERT_NO_FATAL_FAILURE(ShowTree());
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), Rows()) << "the tree reloads with the range";
    HTREEITEM hTree = FindFolder(TreeNames());
    Pane().ToggleFolder(hTree);
    const std::wstring redirect = m_dir.Path() + L"\\Then";
    Pane().Script().RestoreLocation = RestoreToRedirectPath;
    Pane().Script().RestoreRedirect = redirect.c_str();
    ASSERT_TRUE(RunNow());
    EXPECT_EQ(0, NewestLog().numErrors);
    const std::wstring below = redirect + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
    EXPECT_EQ("first", vyxtest::ReadBytes(below + L"\\a.txt")) << "as it was at the first backup";
    EXPECT_EQ("bravo", vyxtest::ReadBytes(below + L"\\b.txt"));

    // What came after the first backup: a.txt alone, in its second state.
    Pane().m_nRangeType = JBR_RANGE_CHANGED_AFTER;
    Pane().WriteRangeFile(FALSE);
    ASSERT_NO_FATAL_FAILURE(ShowTree());
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), Rows());
    // The tree loaded again, its marks with it: marked anew.
    Pane().ToggleFolder(FindFolder(TreeNames()));
    const std::wstring after = m_dir.Path() + L"\\After";
    Pane().Script().RestoreRedirect = after.c_str();
    ASSERT_TRUE(RunNow());
    const std::wstring belowAfter = after + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
    EXPECT_EQ("second", vyxtest::ReadBytes(belowAfter + L"\\a.txt"));
    EXPECT_FALSE(vyxtest::Exists(belowAfter + L"\\b.txt")) << "b.txt was not backed up again";
    Shot(m_pFrame->m_hWnd, L"range");
}

} // namespace
