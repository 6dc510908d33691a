// The VMware servers page and the Backup view in one main frame, with the engine in the test
// process and the tests' VMware server on 127.0.0.1: a server added on the page and taken with
// OK shows in the Backup view's VMware branch with the machines it serves; without the plug-in
// registered the branch is gone and the page's test fails.
#include <winsock2.h>
#include "BackupTestSupport.h"
#include "CBackupView.h"
#include "CPropVMwareServers.h"
#include "OptionsTestSupport.h"
#include "TestTempDir.h"
#include "VMwareClient.h"
#include "VMwarePeer.h"
#include "VMwarePlugin.h"
#include "Vyxw32sup.h"
#include "WizardsIds.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

const wchar_t kPassword[] = L"Vm-Branch#2";

class VMwareBackupViewTest : public backuptest::BackupTest
{
protected:
    VMwareBackupViewTest() : peer(machines.Path()) {}

    void SetUp() override
    {
        BackupTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(S_OK, registration.Result());
        for (const wchar_t* machine : {L"web01", L"db02"}) {
            CreateDirectoryW((machines / machine).c_str(), NULL);
            machines.WriteFile(std::wstring(machine) + L"\\" + machine + L".vmx", "memsize = \"512\"\n");
        }
        peer.AddUser(L"admin", kPassword);
        ASSERT_TRUE(peer.Start());
        RemoveServers();
        m_pView = new CBackupView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        vyxtest::PumpPending();
    }
    void TearDown() override
    {
        RemoveServers();
        peer.Stop();
        BackupTest::TearDown();
    }
    static void RemoveServers()
    {
        char path[MAX_PATH] = "";
        SvcGetPathName(path, MAX_PATH, SVC_FOLDER_CONFIG, "VMServers.ini");
        DeleteFileA(path);
    }

    // The children of a tree item (expanded first), by their texts.
    std::vector<std::wstring> Children(HTREEITEM parent)
    {
        std::vector<std::wstring> out;
        CXTPTreeCtrl& tree = m_pView->Pane().Tree();
        tree.Expand(parent, TVE_EXPAND);
        vyxtest::PumpPending();
        for (HTREEITEM h = tree.GetChildItem(parent); h; h = tree.GetNextSiblingItem(h))
            out.push_back(std::wstring(tree.GetItemText(h)));
        return out;
    }
    HTREEITEM VMwareRoot()
    {
        CXTPTreeCtrl& tree = m_pView->Pane().Tree();
        return tree.FindChild(tree.GetRootItem(), L"VMware", TRUE);
    }

    // The servers page in a sheet: Add, the dialog filled and its test pressed, then OK on both.
    optest::SheetRun AddServer(CPropVMwareServers& page)
    {
        return optest::RunSheet(
            {&page}, [&](CPropertySheet& sheet) { vyxtest::Click(optest::ShowPage(sheet, page), IDC_VMW_ADD); },
            [&](CWnd* pDlg) {
                ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_SERVER, peer.Address().c_str());
                ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_USER, L"admin");
                ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_PASSWORD, kPassword);
                vyxtest::Click(pDlg->m_hWnd, IDC_VMW_TEST);
                if (::IsWindow(pDlg->m_hWnd))
                    vyxtest::Click(pDlg->m_hWnd, m_bCancelDialog ? IDCANCEL : IDOK);
            });
    }

    vyxtest::VMwarePluginRegistered registration;
    vyxtest::TempDir machines;
    vyxtest::VMwarePeer peer;
    CBackupView* m_pView = NULL;
    bool m_bCancelDialog = false;
};

TEST_F(VMwareBackupViewTest, OkOnTheServersPageShowsTheServersMachinesInTheBackupView)
{
    HTREEITEM root = VMwareRoot();
    ASSERT_NE(nullptr, root) << "the registered plug-in's branch";
    EXPECT_TRUE(Children(root).empty()) << "no servers yet";
    CJobScript script;
    CPropVMwareServers page(&script);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const optest::SheetRun run = AddServer(page);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(IDOK, run.result);
    // The branch is read again: the server, and below it the machines it serves.
    root = VMwareRoot();
    ASSERT_NE(nullptr, root);
    const std::vector<std::wstring> servers = Children(root);
    ASSERT_EQ(std::vector<std::wstring>{peer.Address()}, servers);
    CXTPTreeCtrl& tree = m_pView->Pane().Tree();
    HTREEITEM server = tree.GetChildItem(root);
    // The machines are the server's objects, shown in the list beside the tree.
    tree.SelectItem(server);
    vyxtest::PumpPending();
    std::vector<std::wstring> found;
    CXTPListCtrl& list = m_pView->Pane().List();
    for (int i = 0; i < list.GetItemCount(); ++i)
        found.push_back(std::wstring(list.GetItemText(i, 0)));
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::wstring>{L"db02", L"web01"}), found);
    Shot(m_pFrame->m_hWnd, L"backup");
}

TEST_F(VMwareBackupViewTest, UnregisteredThePluginIsAbsentItsBranchGoneAndTheTestSays3064)
{
    ASSERT_NE(nullptr, VMwareRoot());
    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(false));
    EXPECT_FALSE(IsVMwarePluginAvailable()) << "the plug-in is reported absent";
    m_pView->Refresh();
    EXPECT_EQ(nullptr, VMwareRoot()) << "the branch stays without the plug-in";
    CJobScript script;
    CPropVMwareServers page(&script);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    m_bCancelDialog = true;
    const optest::SheetRun run = AddServer(page);
    EXPECT_FALSE(run.timedOut);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(optest::LangText(IDS_VMW_TEST_FAILED), boxes.Boxes()[0].text);
    EXPECT_EQ(0, peer.Logins());
    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(true));
    m_pView->Refresh();
    EXPECT_NE(nullptr, VMwareRoot()) << "registered again, the branch is back";
}

} // namespace
