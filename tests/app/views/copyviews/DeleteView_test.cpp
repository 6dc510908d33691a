// The Delete view in a real main frame: offered only while a device takes deletions, the stored
// objects of the online device deleted after one question or one each, a No that skips one,
// the device item alone deleting nothing, and the Restore view told that its media changed.
#include "CopyViewsTestSupport.h"
#include "CDeleteView.h"
#include "GenericMsgDlg.h"
#include "UiKitIds.h"
#include "VyxEngineCodes.h"
#include "remote/RemoteServers.h"

using backuptest::TestTree;

namespace {

// A view in the Restore view's place that records what the Delete view tells it.
class CMediaWatchView : public CViewFramework, public IMediaChangedTarget
{
public:
    // Carries the id VIEW_RESTORE, so the frame holds this view where it would otherwise hold the
    // real Restore view.
    CMediaWatchView() : CViewFramework(VIEW_RESTORE, IDS_TAB_RESTORE, 60, 0) {}
    void InitializeView() override {}
    void NewScript() override {}
    void Refresh() override {}
    // Counts the calls instead of setting a flag, so that a test can tell one notice for a whole
    // run from one notice for each deleted file.
    void SetMediaChanged() override { m_nChanged++; }
    int m_nChanged = 0;
};

// BackUpThreeFiles comes first in each test that looks at the tree: it adds the device that
// DeviceItem searches for, and ShowFolder starts from that item. SelectAllFiles works on the list
// that ShowFolder has filled.
class DeleteViewTest : public copytest::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // A fatal failure in the base SetUp leaves just that function, so it has to be asked for
        // here; otherwise the frame would be used although it may never have been made.
        if (HasFatalFailure())
            return;
        m_pWatch = new CMediaWatchView;
        ASSERT_TRUE(m_pFrame->AddView(m_pWatch));
        m_pView = new CDeleteView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
    }
    // The online device with a backup of three files.
    void BackUpThreeFiles()
    {
        // The online store keeps its media on the WebDAV test server, in a folder of this test.
        remotetest::Servers servers;
        ASSERT_TRUE(servers.Load());
        // The process id and the tick count make the remote folder new for each run: process 4120
        // at tick 86000 gives "views4120-86000". Objects left by an earlier run therefore do not
        // show up in the tree or in the counts.
        const std::wstring data = L"Name=DeleteOnline\nServer=127.0.0.1\nPort=" + std::to_wstring(servers.Port("Dav")) +
                                  L"\nUser=vyx\nPassword=s3cret\nRemoteFolder=views" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(::GetTickCount()) + L"\nTLS=0\n";
        JBR_DEVICE_DATA record;
        ASSERT_TRUE(JbrSetDeviceDataText(&record, data.c_str()));
        Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_ONLINE};
        ASSERT_EQ(0u, Engine()->JbrSdsAddDevice(add, JBR_DEVTYPE_ONLINE, &record));
        // Noted before the lookup below, which may leave the function on failure; the fixture then
        // still removes the device at its end.
        m_addedDevices.push_back(L"DeleteOnline");
        ASSERT_TRUE(FindDevice(L"DeleteOnline", &m_device));
        m_tree.File(L"a.txt", 100);
        m_tree.File(L"b.txt", 200);
        m_tree.File(L"c.txt", 300);
        EXPECT_EQ(0u, RunJob(SaveJob(1, {m_tree.Root()}, m_device)));
        long nCursor = 0;
        JBR_LOG_INFO info = {}, newest = {};
        // The whole log is read because nothing here relies on its order: the ids 4, 7, 5 leave 7
        // in newest. With >= an entry whose id is 0 also replaces the empty start value.
        while (Engine()->JbrGetNextLog(&nCursor, &info) == 0)
            if (info.logId >= newest.logId)
                newest = info;
        wchar_t logName[4096] = L"";
        Engine()->JbrGetLogName(newest.logId, logName);
        EXPECT_EQ(0, newest.numErrors) << "the backup to the online device: " << vyxtest::ReadBytes(logName);
        EXPECT_EQ(3, newest.files_finished);
        // The Delete view has no tab until a device takes deletions, so the tabs are rebuilt after
        // the device was added and before the view is activated by its id.
        m_pFrame->RebuildTabs();
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_DELETE));
        m_pView->Refresh();
    }
    CXTPTreeCtrl& Tree() { return m_pView->Pane().Tree(); }
    CXTPListCtrl& List() { return m_pView->Pane().List(); }
    // Walks the tree with a stack of first children and follows the siblings of each. It sees just
    // the items already in the tree, as it does not ask the pane to fill in children. NULL when
    // the device is not among them.
    HTREEITEM DeviceItem()
    {
        std::vector<HTREEITEM> todo{Tree().GetRootItem()};
        while (!todo.empty()) {
            HTREEITEM h = todo.back();
            todo.pop_back();
            for (; h != NULL; h = Tree().GetNextSiblingItem(h)) {
                const SelectionPaneItem* pItem = m_pView->Pane().GetTreeRecord(h);
                // The name alone is not enough: the item must also be a device and the root of its
                // store.
                if (pItem != NULL && pItem->kind == SELITEM_DEVICE && pItem->storeRoot && wcscmp(pItem->name, L"::DeleteOnline") == 0)
                    return h;
                if (HTREEITEM hChild = Tree().GetChildItem(h))
                    todo.push_back(hChild);
            }
        }
        return NULL;
    }
    // The tree item of the backed-up folder below the device, its files in the list.
    HTREEITEM ShowFolder()
    {
        HTREEITEM h = DeviceItem();
        EXPECT_NE(nullptr, h) << "the online device in the tree";
        const std::wstring wanted = std::wstring(L"::DeleteOnline\\") + m_tree.Root();
        for (int depth = 0; h != NULL && depth < 8; depth++) {
            const SelectionPaneItem* pItem = m_pView->Pane().GetTreeRecord(h);
            if (pItem != NULL && _wcsicmp(pItem->name, wanted.c_str()) == 0) {
                Tree().SelectItem(h);
                // The list is read right after this function, so the messages that the selection
                // left in the queue are handled first.
                vyxtest::PumpPending();
                return h;
            }
            // The pane fills in children on request; without this call the loop below could find
            // none under an item that was never opened.
            m_pView->Pane().EnsureChildren(h);
            HTREEITEM hNext = NULL;
            for (HTREEITEM c = Tree().GetChildItem(h); c != NULL && hNext == NULL; c = Tree().GetNextSiblingItem(c)) {
                const SelectionPaneItem* pChild = m_pView->Pane().GetTreeRecord(c);
                if (pChild != NULL)
                    m_seen += std::wstring(pChild->name) + L"; ";
                if (pChild != NULL && _wcsnicmp(wanted.c_str(), pChild->name, wcslen(pChild->name)) == 0)
                    hNext = c;
            }
            h = hNext;
        }
        ADD_FAILURE() << "the backed-up folder in the tree: " << vyxtest::U8(m_seen);
        return NULL;
    }
    std::vector<std::wstring> ListNames()
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < List().GetItemCount(); i++)
            names.push_back(std::wstring(List().GetItemText(i, 0).GetString()));
        return names;
    }
    void SelectAllFiles()
    {
        for (int i = 0; i < List().GetItemCount(); i++)
            List().SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        // Setting the item state from code raises no click, but the pane remembers whether the
        // tree or the list was clicked last. The notification is therefore sent by hand, with no
        // row and a point outside the list, so that it names none of the files.
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = List().GetSafeHwnd();
        click.hdr.idFrom = IDC_SELECTION_LIST;
        click.hdr.code = NM_CLICK;
        click.iItem = -1;
        click.ptAction = CPoint(-10, -10);
        m_pView->Pane().SendMessage(WM_NOTIFY, IDC_SELECTION_LIST, reinterpret_cast<LPARAM>(&click));
        EXPECT_FALSE(m_pView->Pane().WasLastClickInTree());
    }
    CDeleteView* m_pView = NULL;
    CMediaWatchView* m_pWatch = NULL;
    JBR_DEVICE m_device = {};
    std::wstring m_seen;
    TestTree m_tree;
};

} // namespace

TEST_F(DeleteViewTest, OfferedOnlyWhileADeviceTakesDeletions)
{
    EXPECT_EQ(3559, m_pView->GetViewId());
    EXPECT_EQ(37793, m_pView->GetTabCaptionId());
    EXPECT_EQ(40, m_pView->GetTabOrder());
    EXPECT_FALSE(m_pView->IsAvailable()) << "the engine's own folder devices take none";
    EXPECT_LT(m_pFrame->FindViewIndex(VIEW_DELETE), 0) << "no tab";
    BackUpThreeFiles();
    EXPECT_TRUE(m_pView->IsAvailable());
    EXPECT_GE(m_pFrame->FindViewIndex(VIEW_DELETE), 0) << "the tab";
}

TEST_F(DeleteViewTest, ThreeFilesGoAfterOneQuestionWithTheBoxTicked)
{
    BackUpThreeFiles();
    ASSERT_NE(nullptr, ShowFolder());
    ASSERT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt", L"c.txt"}), ListNames());
    SelectAllFiles();
    std::wstring question;
    // The driver has to exist before DeleteSelected, which does not return while its question is
    // open. The box is ticked before the button, since the button closes the dialog.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        ASSERT_NE(nullptr, dynamic_cast<GenericMsgDlg*>(pDlg));
        question = vyxtest::GetText(::GetDlgItem(pDlg->m_hWnd, IDC_GENMSG_TEXT1));
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(pDlg->m_hWnd, IDC_GENMSG_DONTASK)));
        vyxtest::Click(pDlg->m_hWnd, IDC_GENMSG_DONTASK);
        Shot(pDlg->m_hWnd, L"question");
        vyxtest::Click(pDlg->m_hWnd, IDC_GENMSG_BUTTON1);
    });
    EXPECT_EQ(3, m_pView->DeleteSelected());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls()) << "one question for the three";
    EXPECT_NE(std::wstring::npos, question.find(L"a.txt")) << vyxtest::U8(question);
    EXPECT_NE(std::wstring::npos, question.find(L"(1 of 3)")) << vyxtest::U8(question);
    EXPECT_EQ(1, m_pWatch->m_nChanged) << "the Restore view reloads its media when next activated";
    // The folder is selected again so that the list shows what the store holds now, not the rows
    // from before the deletion.
    ShowFolder();
    EXPECT_TRUE(ListNames().empty()) << "all three are gone from the store";
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(DeleteViewTest, NoSkipsOneAndAsksForTheNext)
{
    BackUpThreeFiles();
    ASSERT_NE(nullptr, ShowFolder());
    SelectAllFiles();
    int nCall = 0;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        // The first question, for a.txt, gets the third button, the No; the two others get the
        // first. The box stays unticked, so three questions are asked, two files are deleted and
        // a.txt remains.
        vyxtest::Click(pDlg->m_hWnd, ++nCall == 1 ? IDC_GENMSG_BUTTON3 : IDC_GENMSG_BUTTON1);
    });
    EXPECT_EQ(2, m_pView->DeleteSelected());
    EXPECT_EQ(3, driver.Calls()) << "asked for each";
    ShowFolder();
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), ListNames());
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(DeleteViewTest, TheDeviceItemAloneDeletesNothing)
{
    BackUpThreeFiles();
    HTREEITEM hDevice = DeviceItem();
    ASSERT_NE(nullptr, hDevice);
    Tree().SelectItem(hDevice);
    NMHDR click = {Tree().GetSafeHwnd(), IDC_SELECTION_TREE, static_cast<UINT>(NM_CLICK)};
    m_pView->Pane().SendMessage(WM_NOTIFY, IDC_SELECTION_TREE, reinterpret_cast<LPARAM>(&click));
    // Makes sure that the run below takes its selection from the tree; after a click in the list
    // the test would prove nothing about the device item.
    ASSERT_TRUE(m_pView->Pane().WasLastClickInTree());
    // Both helpers would agree to whatever is asked, so a question that should not come would be
    // counted here and the files would be missing below.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDC_GENMSG_BUTTON1); });
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DELETE_RUN);
    EXPECT_EQ(0, driver.Calls()) << "no question";
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(0, m_pWatch->m_nChanged);
    ShowFolder();
    EXPECT_EQ(3u, ListNames().size());
}
