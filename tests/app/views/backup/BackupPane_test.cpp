// The backup selection pane in the Backup view of a real main frame: tri-state checks written
// into the job, pictures, keys, mark mode, the job filter, the shell's menu, WOW64 redirection
// around its file work, and the engine's plug-in roots.
#include "BackupTestSupport.h"
#include "AppUtils.h"
#include "CBackupView.h"
#include "CJobScript.h"
#include "TestWindows.h"
#include "TestFiles.h"
#include "VyxUtils.h"
#include "Wow64/Wow64.h"
#include <algorithm>
#include <set>

using backuptest::SelectionList;
using backuptest::TestTree;

namespace {

// Builds a new main frame with an active Backup view for each test and offers short ways to read
// the pane inside it. A test first calls Show, which makes a folder current and fills the list,
// then clicks or sends keys, and then reads the result twice: as pictures from the controls and as
// entries from the job's script. Item handles and row numbers hold only until the tree or the list
// is filled again, so the tests look them up anew after a reload or another Show.
class BackupPaneTest : public backuptest::BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failure in the base has to
        // be asked for here before m_pFrame is used.
        if (HasFatalFailure())
            return;
        m_pView = new CBackupView;
        // The frame activates a view by its number, so the view has to be added first.
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        vyxtest::PumpPending();
    }
    CBackupSettings& Pane() { return m_pView->Pane(); }
    HWND TreeWnd() { return Pane().Tree().GetSafeHwnd(); }
    HWND ListWnd() { return Pane().List().GetSafeHwnd(); }
    // The tree item of a path, made current (its folder then fills the list).
    HTREEITEM Show(const std::wstring& path)
    {
        HTREEITEM hItem = Pane().ShowPath(path.c_str());
        CString found;
        // With no item, found stays empty and the comparison below reports the path that was not
        // reached.
        if (hItem != NULL)
            Pane().GetTreeItemPath(hItem, found);
        // EXPECT and not ASSERT, because googletest's fatal assertions need a function that
        // returns void. Callers that go on to use the handle check it themselves.
        EXPECT_EQ(0, found.CompareNoCase(path.c_str())) << "the tree reaches " << vyxtest::U8(path);
        vyxtest::PumpPending();
        return hItem;
    }
    // The tree's state image number is the picture number itself. Picture 2 is state image 2 in
    // the tree but 3 in the list, and the two helpers even that out so tests can compare them.
    int Picture(HTREEITEM hItem) { return vyxtest::TreeStateImage(TreeWnd(), hItem); }
    // The list shows picture n as state image n + 1.
    int ListPicture(int nItem) { return vyxtest::ListStateImage(ListWnd(), nItem) - 1; }
    // Gives a number below 0 when no row has this text, which is what the checks against 0 in the
    // tests rely on.
    int ListIndex(const std::wstring& text) { return vyxtest::FindListItem(ListWnd(), text); }

    CBackupView* m_pView = NULL;
};

} // namespace

TEST_F(BackupPaneTest, ChecksInTreeAndListBecomeIncludesAndExcludesWithTheirPictures)
{
    TestTree tree;
    tree.File(L"Data\\a.txt", 10);
    tree.File(L"Data\\Temp\\t.txt", 20);
    // Sub is not clicked. It takes its state from Data, so the job must not get an entry of its
    // own for it.
    tree.File(L"Data\\Sub\\s.txt", 30);
    tree.File(L"x.txt", 40);
    // Has to exist before the click, since it can count only the messages that pass while it
    // lives.
    vyxtest::MessageRecorder messages;
    HTREEITEM hData = Show(tree / L"Data");
    ASSERT_NE(nullptr, hData);
    EXPECT_EQ(1, Picture(hData)) << "not included yet";
    // The click has to land on the check box, because the state icon is the part that toggles.
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hData, TVHT_ONITEMSTATEICON));
    EXPECT_EQ(2, Picture(hData));
    EXPECT_EQ(1u, messages.Count(m_pView->GetSafeHwnd(), WM_SELECTION_CHANGED)) << "the host hears of the check";
    HTREEITEM hTemp = Show(tree / L"Data\\Temp");
    ASSERT_NE(nullptr, hTemp);
    EXPECT_EQ(2, Picture(hTemp)) << "included with its folder";
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hTemp, TVHT_ONITEMSTATEICON));
    EXPECT_EQ(1, Picture(hTemp));
    // Pictures 1 to 4 add up: 1, plus 1 when the item is included, plus 2 when marks lie below it.
    // Data is 1 + 1 + 2 = 4, and the root further down is 1 + 0 + 2 = 3.
    EXPECT_EQ(4, Picture(hData)) << "included, with marks below";

    // Going up to the root also fills the list with the root's own content, which brings x.txt and
    // Data into it as rows.
    HTREEITEM hRoot = Show(tree.Root());
    ASSERT_NE(nullptr, hRoot);
    EXPECT_EQ(3, Picture(hRoot)) << "not included, marks below";
    const int nFile = ListIndex(L"x.txt");
    ASSERT_GE(nFile, 0) << "the folder's files are listed";
    EXPECT_EQ(1, ListPicture(nFile));
    EXPECT_EQ(4, ListPicture(ListIndex(L"Data")));
    ASSERT_TRUE(vyxtest::ClickListItem(ListWnd(), nFile, LVHT_ONITEMSTATEICON));
    EXPECT_EQ(2, ListPicture(nFile));
    EXPECT_FALSE(Pane().WasLastClickInTree());

    // Each entry is a path behind a sign, + for an include and - for an exclude. As a set, the
    // comparison does not depend on the order in which the job keeps them.
    const std::set<std::wstring> expected = {L"+" + (tree / L"Data"), L"-" + (tree / L"Data\\Temp"), L"+" + (tree / L"x.txt")};
    EXPECT_EQ(expected, SelectionList(Pane().Script()));
    EXPECT_TRUE(m_pView->IsModified());
    Show(tree / L"Data");
    Shot(m_pView->GetSafeHwnd());

    // Unticking the file in the list takes it out again.
    Show(tree.Root());
    // The row is looked up again because the list was filled with Data's content in between, so
    // nFile is no longer a number to rely on.
    ASSERT_TRUE(vyxtest::ClickListItem(ListWnd(), ListIndex(L"x.txt"), LVHT_ONITEMSTATEICON));
    // Only the include of the file is asked for here. The entries of Data and Temp are not looked
    // at again.
    EXPECT_EQ(0u, SelectionList(Pane().Script()).count(L"+" + (tree / L"x.txt")));
}

TEST_F(BackupPaneTest, SpaceToggleF5ReloadsF8AndF9HideAndShowTheList)
{
    TestTree tree;
    tree.File(L"Data\\a.txt", 10);
    HTREEITEM hData = Show(tree / L"Data");
    ASSERT_NE(nullptr, hData);
    vyxtest::SendTreeKey(TreeWnd(), VK_SPACE);
    EXPECT_EQ(2, Picture(hData)) << "Space toggles the current tree item";
    vyxtest::SendTreeKey(TreeWnd(), VK_SPACE);
    EXPECT_EQ(1, Picture(hData));
    // The third press leaves Data included (1, 2, 1, 2), so the list part below starts from a
    // ticked row and its first Space takes the folder out.
    vyxtest::SendTreeKey(TreeWnd(), VK_SPACE);

    // Space in the list toggles its first selected item.
    ASSERT_NE(nullptr, Show(tree.Root()));
    const int nData = ListIndex(L"Data");
    ASSERT_GE(nData, 0);
    // Index -1 addresses all rows at once. Without clearing them, another selected row above Data
    // could be the first one and take the toggle.
    Pane().List().SetItemState(-1, 0, LVIS_SELECTED);
    Pane().List().SetItemState(nData, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    vyxtest::SendListKey(ListWnd(), VK_SPACE);
    EXPECT_EQ(1, ListPicture(nData)) << "taken out from the list";
    vyxtest::SendListKey(ListWnd(), VK_SPACE);
    EXPECT_EQ(2, ListPicture(nData));

    // Both rectangles are taken in screen coordinates before F8, as the later comparisons need the
    // layout with the list still showing.
    CRect rcTree, rcList;
    Pane().Tree().GetWindowRect(&rcTree);
    Pane().List().GetWindowRect(&rcList);
    vyxtest::SendTreeKey(TreeWnd(), VK_F8);
    EXPECT_FALSE(Pane().List().IsWindowVisible());
    CRect rcWide;
    Pane().Tree().GetWindowRect(&rcWide);
    // The tree's right edge must move to where the list's right edge was. Comparing edges instead
    // of widths leaves the splitter's own size out of it.
    EXPECT_EQ(rcList.right, rcWide.right) << "the tree takes the list's place";
    Shot(m_pView->GetSafeHwnd(), L"F8");
    vyxtest::SendTreeKey(TreeWnd(), VK_F9);
    EXPECT_TRUE(Pane().List().IsWindowVisible());
    CRect rcBack;
    Pane().Tree().GetWindowRect(&rcBack);
    // F9 must give back the old division as well as the list, so the tree's edge returns to its
    // first position.
    EXPECT_EQ(rcTree.right, rcBack.right);

    vyxtest::SendTreeKey(TreeWnd(), VK_F5);
    // F5 rebuilds the tree, so hData no longer names an item to rely on and the folder is reached
    // by its path again.
    HTREEITEM hAgain = Show(tree / L"Data");
    ASSERT_NE(nullptr, hAgain);
    // The mark has to come from the job's script, since the items that showed it before are gone.
    EXPECT_EQ(2, Picture(hAgain)) << "the rebuilt tree shows the job's marks";
}

// A folder made after the tree was read shows after F5 (pressed on the keyboard), and F5 keeps
// the user's place: the current folder stays current and open, its list read anew.
TEST_F(BackupPaneTest, F5ShowsNewFoldersAndKeepsTheCurrentFolderOpen)
{
    TestTree tree;
    // Deep gives Inner a child, so that Inner can be expanded below.
    tree.File(L"Data\\Inner\\Deep\\a.txt", 10);
    tree.File(L"Data\\b.txt", 10);
    HTREEITEM hInner = Show(tree / L"Data\\Inner");
    ASSERT_NE(nullptr, hInner);
    HTREEITEM hData = Pane().Tree().GetParentItem(hInner);
    Pane().Tree().Expand(hInner, TVE_EXPAND);
    // Going back to Data makes it the current item while its branch stays open, which is the state
    // F5 must keep.
    ASSERT_TRUE(Show(tree / L"Data") != NULL);
    ASSERT_TRUE(Pane().Tree().GetItemState(hData, TVIS_EXPANDED) & TVIS_EXPANDED);
    // Shows that the name is not there yet, so finding it after F5 can only come from the folder
    // created next.
    ASSERT_LT(ListIndex(L"Made later"), 0);
    ASSERT_TRUE(::CreateDirectoryW((tree / L"Data\\Made later").c_str(), NULL));

    // A real key press goes to the window with the focus in the foreground, unlike SendTreeKey,
    // which names its window. The tree therefore needs both before the key is pressed.
    EXPECT_TRUE(vyxtest::BringToFront(TreeWnd()));
    ::SetFocus(TreeWnd());
    EXPECT_TRUE(vyxtest::KeyPress(VK_F5));
    // The key arrives through the input queue, so the outcome is waited for and not read at once.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return ListIndex(L"Made later") >= 0; }, vyxtest::budget::kWindowMs, "the new folder in the list"));
    // The current item is asked for again because the reload may have replaced the handles held in
    // hData and hInner.
    HTREEITEM hCurrent = Pane().Tree().GetSelectedItem();
    CString current;
    Pane().GetTreeItemPath(hCurrent, current);
    EXPECT_EQ(0, current.CompareNoCase((tree / L"Data").c_str())) << "the current folder stays: " << vyxtest::U8(current.GetString());
    EXPECT_TRUE(Pane().Tree().GetItemState(hCurrent, TVIS_EXPANDED) & TVIS_EXPANDED) << "it stays open";
    EXPECT_NE(nullptr, Pane().Tree().FindChild(hCurrent, L"Made later")) << "and shows the new folder";
    EXPECT_NE(nullptr, Pane().Tree().FindChild(hCurrent, L"Inner"));
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(BackupPaneTest, MarkModeKeepsExactlyTheClickedItem)
{
    TestTree tree;
    tree.File(L"Data\\Sub\\s.txt", 10);
    tree.File(L"Other\\o.txt", 10);
    // The mode is set before the first click, since changing it empties the selection.
    Pane().SetMarkMode(TRUE);
    HTREEITEM hData = Show(tree / L"Data");
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hData, TVHT_ONITEMSTATEICON));
    EXPECT_EQ(10, Picture(hData));
    HTREEITEM hSub = Show(tree / L"Data\\Sub");
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hSub, TVHT_ONITEMSTATEICON));
    EXPECT_EQ(10, Picture(hSub));
    // In mark mode the pictures are 7 for an untouched item, 9 for one with a mark below and 10
    // for the marked item. Clicking Sub moves Data from 10 to 9, so Data has lost its own mark and
    // only leads to Sub.
    EXPECT_EQ(9, Picture(hData)) << "a mark below";
    HTREEITEM hOther = Show(tree / L"Other");
    EXPECT_EQ(7, Picture(hOther));
    EXPECT_EQ((std::set<std::wstring>{L"+" + (tree / L"Data\\Sub")}), SelectionList(Pane().Script()));
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hOther, TVHT_ONITEMSTATEICON));
    // One click replaces the earlier mark: Sub's entry goes without having been clicked again.
    EXPECT_EQ((std::set<std::wstring>{L"+" + (tree / L"Other")}), SelectionList(Pane().Script()));
    Shot(m_pView->GetSafeHwnd());
    Pane().SetMarkMode(FALSE);
    EXPECT_TRUE(SelectionList(Pane().Script()).empty()) << "changing the mode clears the selection";
}

TEST_F(BackupPaneTest, AFileTheJobFilterRejectsShowsNotIncluded)
{
    TestTree tree;
    tree.File(L"Data\\keep.txt", 10);
    tree.File(L"Data\\skip.tmp", 10);
    CFilter filter;
    // The mask is filled in together with its switch, so that the filter both has a pattern and
    // uses it.
    filter.ExcludeMaskEnable = 1;
    lstrcpyW(filter.ExcludeMask, L"*.tmp");
    Pane().Script().SetJobFilter(filter);
    Pane().Script().Select((tree / L"Data").c_str());
    // The filter and the selection were written straight into the script, past the pane, so the
    // pane has to be told to work out its pictures again.
    Pane().RefreshChecks(-1);
    ASSERT_NE(nullptr, Show(tree / L"Data"));
    EXPECT_EQ(2, ListPicture(ListIndex(L"keep.txt")));
    EXPECT_EQ(1, ListPicture(ListIndex(L"skip.tmp"))) << "under an included folder, refused by the filter";
}

TEST_F(BackupPaneTest, ListColumnsSortBySizeAndFlipDirection)
{
    TestTree tree;
    // The sizes are chosen so that the order by size (a, c, b) differs from the order by name (a,
    // b, c). A list that ignored the click would not pass.
    tree.File(L"b.dat", 3000);
    tree.File(L"a.dat", 20);
    tree.File(L"c.dat", 900);
    ASSERT_NE(nullptr, Show(tree.Root()));
    // Joins the names in row order, each followed by a space, so one string comparison covers the
    // whole order.
    auto order = [&] {
        std::wstring s;
        for (int i = 0; i < Pane().List().GetItemCount(); i++)
            s += std::wstring(Pane().List().GetItemText(i, 0)) + L" ";
        return s;
    };
    EXPECT_EQ(L"a.dat b.dat c.dat ", order()) << "by name first";
    // A list control reports a click on a column header to its parent by WM_NOTIFY. The test sends
    // that message itself, with iSubItem 1 for the size column, and so needs no mouse position on
    // the header.
    NMLISTVIEW nm = {};
    nm.hdr.hwndFrom = ListWnd();
    nm.hdr.idFrom = IDC_SELECTION_LIST;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iSubItem = 1;
    ::SendMessageW(Pane().GetSafeHwnd(), WM_NOTIFY, IDC_SELECTION_LIST, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(L"a.dat c.dat b.dat ", order());
    ::SendMessageW(Pane().GetSafeHwnd(), WM_NOTIFY, IDC_SELECTION_LIST, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(L"b.dat c.dat a.dat ", order()) << "the same column flips the direction";
    HDITEM item = {};
    item.mask = HDI_FORMAT;
    Pane().List().XTPGetHeaderCtrl()->GetItem(1, &item);
    // HDF_SORTDOWN is the arrow for a descending order, which is what the second click has just
    // produced.
    EXPECT_NE(0, item.fmt & HDF_SORTDOWN) << "the header's arrow follows";
    // 3000 / 1024 is about 2.93, shown as 3 KB. b.dat is in row 0 because the list now runs from
    // the largest down.
    EXPECT_EQ(L"3 KB", std::wstring(Pane().List().GetItemText(0, 1))) << "the size column of b.dat";
}

TEST_F(BackupPaneTest, RightClickShowsTheShellMenuOfShellItemsOnly)
{
    TestTree tree;
    tree.File(L"Data\\a.txt", 10);
    HTREEITEM hData = Show(tree / L"Data");
    // A popup menu runs its own message loop until it is answered, so the answerer must be in
    // place before the first right click.
    vyxtest::PopupMenuAnswerer menus(0);
    ASSERT_TRUE(vyxtest::ClickTreeItem(TreeWnd(), hData, TVHT_ONITEMLABEL, vyxtest::kRightClick));
    ASSERT_TRUE(vyxtest::ClickListItem(ListWnd(), ListIndex(L"a.txt"), LVHT_ONITEMLABEL, vyxtest::kRightClick));
    EXPECT_EQ(2u, menus.Menus().size()) << "the shell's menu for the folder and for the file";
}

TEST_F(BackupPaneTest, PathStatesOfDrivesSharesAndMissingPaths)
{
    TestTree tree;
    // The state is a set of bits, so the checks mask out the one they mean and leave the others
    // open.
    EXPECT_EQ(0u, Pane().GetPathState(L"C:") & kSelStateNotFound) << "a drive stands for a folder";
    EXPECT_EQ(0u, Pane().GetPathState(L"\\\\server\\share") & kSelStateNotFound) << "a bare share";
    EXPECT_EQ(0u, Pane().GetPathState(L"\\\\server") & kSelStateNotFound) << "a server alone counts as a bare share";
    EXPECT_EQ(kSelStateNotFound, Pane().GetPathState(L"\\\\server\\share\\folder") & kSelStateNotFound) << "below a share: looked up";
    // Compared whole and not masked: a missing path outside the selection carries the not-found
    // bit and nothing else.
    EXPECT_EQ(kSelStateNotFound, Pane().GetPathState((tree / L"missing").c_str()));
    Pane().Script().Select(L"\\\\server\\share");
    // Bit 2 is set once the share is selected, and it leads to picture 2 in the next check.
    EXPECT_NE(0u, Pane().GetPathState(L"\\\\server\\share") & 2);
    EXPECT_EQ(2, Pane().PictureOfState(Pane().GetPathState(L"\\\\server\\share")));
    EXPECT_EQ(5, Pane().PictureOfState(kSelStateNotFound)) << "no check box for what is not found";
    // The not-found bit picks the pictures without a box, and bit 4 beside it moves 5 on to 6.
    EXPECT_EQ(6, Pane().PictureOfState(kSelStateNotFound | 4));
}

TEST_F(BackupPaneTest, ValidateAsksForASelectionAndADevice)
{
    TestTree tree;
    tree.File(L"a.txt", 1);
    // Validate shows a message box, which would wait for an answer, so the answerer is set up
    // before the first call.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    Pane().Script().DeviceName = L"";
    EXPECT_FALSE(Pane().Validate());
    // One box for each failing call: the first call stops at the missing selection, and the device
    // is asked for only when something is selected.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_NE(std::wstring::npos, boxes.Boxes()[0].text.find(Txt(IDS_NOTHING_SELECTED)));
    EXPECT_NE(std::wstring::npos, boxes.Boxes()[0].text.find(Txt(IDS_NOTHING_SELECTED_HINT)));
    Pane().Script().Select((tree / L"a.txt").c_str());
    EXPECT_FALSE(Pane().Validate());
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(Txt(IDS_NO_DEVICE), boxes.Boxes()[1].text);
    Pane().Script().DeviceName = L"Somewhere";
    EXPECT_TRUE(Pane().Validate());
    // The count stays at 2, so the successful call showed no box of its own.
    EXPECT_EQ(2u, boxes.Boxes().size());
}

TEST_F(BackupPaneTest, AJobOnTheOnlineDeviceIsSavedWithoutEmptyFolders)
{
    TestTree tree;
    Pane().Script().Select((tree / L"x").c_str());
    // Set to 1 first, so the 0 read back below can only come from saving the job.
    Pane().Script().BackupEmptyFolder = 1;
    Pane().Script().DeviceClassId = L"VLWB://";
    CString path;
    ASSERT_EQ(0u, Pane().SaveScript(path));
    // The file is loaded into a second script, so the check sees what was written and not what the
    // pane holds in memory.
    CJobScript back;
    ASSERT_EQ(0u, back.LoadScript(path));
    EXPECT_EQ(0, back.BackupEmptyFolder);
    ::DeleteFileW(path);
}

TEST_F(BackupPaneTest, RightAltF12WritesTheSelectionIntoTheDebugFolder)
{
    TestTree tree;
    Pane().Script().Select((tree / L"Dump").c_str());
    // A file left by an earlier run is deleted before the key is sent, otherwise its presence
    // would prove nothing.
    const std::wstring file = std::wstring(GetPathMap(SVC_FOLDER_DEBUG).GetString()) + L"\\select.txt";
    ::DeleteFileW(file.c_str());
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE held[256];
    memcpy(held, keys, sizeof(held));
    // The high bit (0x80) marks a key as held in the thread's key table. SendTreeKey names only
    // F12, so the right Alt key is put into the table by hand, both as itself and as the general
    // Alt key, and the saved table is put back after the key.
    held[VK_RMENU] = 0x80;
    held[VK_MENU] = 0x80;
    ::SetKeyboardState(held);
    vyxtest::SendTreeKey(TreeWnd(), VK_F12);
    ::SetKeyboardState(keys);
    EXPECT_TRUE(vyxtest::Exists(file)) << vyxtest::U8(file);
    const std::string text = vyxtest::ReadBytes(file);
    // The search runs over the raw bytes, so it succeeds only when the letters of Dump are stored
    // one byte each.
    EXPECT_NE(std::string::npos, text.find("Dump"));
    ::DeleteFileW(file.c_str());
}

namespace {

// WOW64 as a 32-bit program on 64-bit Windows sees it: the redirection calls are counted.
int g_nDisable = 0, g_nRevert = 0;
// Makes FakeRevert fail while it is TRUE. It is global, so the test that sets it puts it back as
// soon as the failing call is over.
BOOL g_bRevertFails = FALSE;
BOOL WINAPI FakeIsWow64Process(HANDLE, PBOOL pWow64)
{
    *pWow64 = TRUE;
    return TRUE;
}
// Hands out 1 as the old value, a plain marker that FakeRevert does not look at.
BOOL WINAPI FakeDisable(PVOID* pOld)
{
    *pOld = reinterpret_cast<PVOID>(1);
    ++g_nDisable;
    return TRUE;
}
// The call is counted before it may fail, so g_nRevert tells how often a revert was tried, not how
// often it worked.
BOOL WINAPI FakeRevert(PVOID)
{
    ++g_nRevert;
    if (g_bRevertFails) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
// Stands in for looking up a system function by name and gives NULL for a name it does not know,
// as GetProcAddress does. The casts go through void (*)() because compilers can warn about a
// direct cast between unlike function types.
FARPROC FakeLookup(const char* name)
{
    if (strcmp(name, "IsWow64Process") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(FakeIsWow64Process));
    if (strcmp(name, "Wow64DisableWow64FsRedirection") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(FakeDisable));
    if (strcmp(name, "Wow64RevertWow64FsRedirection") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(FakeRevert));
    return NULL;
}

} // namespace

TEST_F(BackupPaneTest, Wow64RedirectionIsOffAroundEachToggleOnceAndAFailedRevertClosesTheApplication)
{
    TestTree tree;
    tree.File(L"Data\\a.txt", 1);
    // The fake lookup is in place before the pane is made, and the old one returns only after the
    // inner block has destroyed the pane, so the pane works with the same functions for its whole
    // life.
    Wow64::ProcLookup old = Wow64::SetProcLookup(FakeLookup);
    {
        CBackupSettings pane(NULL, TRUE, m_pView);
        // Set between construction and Create, so it already holds when the window is created.
        pane.m_bPluginObjects = FALSE;
        ASSERT_TRUE(pane.Create(m_pView, IDC_BACKUP_PANE));
        HTREEITEM hData = pane.ShowPath((tree / L"Data").c_str());
        ASSERT_NE(nullptr, hData);
        // Creating the pane and showing a path may switch the redirection too, so the counters
        // start at zero right before the one call to be measured.
        g_nDisable = g_nRevert = 0;
        pane.ToggleTreeItem(hData);
        // The refresh runs inside the toggle and must find the redirection already off. A second
        // switch-off in there would make this 2.
        EXPECT_EQ(1, g_nDisable) << "one switch-off for the toggle and the refresh inside it";
        EXPECT_EQ(1, g_nRevert);
        Shot(pane.GetSafeHwnd(), L"stacked");

        // A revert that fails: message 4554 and the application's main window is told to close
        // (a window of the test's own stands in for it).
        CWnd mainWnd;
        ASSERT_TRUE(mainWnd.CreateEx(0, AfxRegisterWndClass(0), L"main", WS_POPUP, 0, 0, 10, 10, NULL, NULL));
        theApp.m_pMainWnd = &mainWnd;
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::MessageRecorder messages;
        g_bRevertFails = TRUE;
        pane.RefreshChecks(-1);
        g_bRevertFails = FALSE;
        // The frame becomes the main window again before mainWnd is destroyed, so the application
        // does not keep a pointer to a local object.
        theApp.m_pMainWnd = m_pFrame;
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_REDIRECTION_NOT_RESTORED), boxes.Boxes()[0].text);
        // Windows gives the same number for the same registered text, so the test can name the
        // message without sharing a constant with the application.
        EXPECT_EQ(1u, messages.Count(mainWnd.GetSafeHwnd(), ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp")));
        mainWnd.DestroyWindow();
        pane.DestroyWindow();
    }
    Wow64::SetProcLookup(old);
}

TEST_F(BackupPaneTest, ARegisteredPluginGivesARootAndPluginNamesFollowTheTree)
{
    // The engine finds a plug-in by its ProgID and an in-process server; none is installed here,
    // so the test registers one.
    const wchar_t clsid[] = L"{5B1D9C70-3F7E-4C2B-9E51-2A6B7D9E0C11}";
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Zelqtek.ZelqOnlineBackup.VMwareBackupRestore\\CLSID", 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    ::RegSetValueExW(key, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), sizeof(clsid));
    ::RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32").c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL));
    // An array and not a pointer, so that sizeof gives the size in bytes with the closing zero,
    // which a REG_SZ value has to include.
    const wchar_t server[] = L"C:\\windows\\system32\\vmware-plugin.dll";
    ::RegSetValueExW(key, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof(server));
    ::RegCloseKey(key);
    // The plug-in was registered after the tree was read, so only a reload can bring its root in.
    vyxtest::SendTreeKey(TreeWnd(), VK_F5);
    HTREEITEM hTop = Pane().Tree().GetRootItem();
    HTREEITEM hPlugin = Pane().Tree().FindChild(hTop, L"VMware", TRUE);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Zelqtek.ZelqOnlineBackup.VMwareBackupRestore");
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + clsid).c_str());
    // Both keys are deleted before this check, so a failure here does not leave the plug-in
    // registered for other tests.
    ASSERT_NE(nullptr, hPlugin) << "the plug-in's root below the top item";
    SelectionPaneItem* pItem = Pane().GetTreeRecord(hPlugin);
    EXPECT_EQ(static_cast<DWORD>(SELITEM_PLUGIN), pItem->kind);
    EXPECT_EQ(std::wstring(L"VMware"), pItem->name);
    EXPECT_EQ(nullptr, Pane().Tree().GetNextSiblingItem(hPlugin)) << "appended last";
    // Checking it puts its name into the job; its children are the plug-in's own (none here).
    Pane().ToggleTreeItem(hPlugin);
    // The plug-in's root goes into the job by its bare name, without a drive or folder in front.
    EXPECT_EQ((std::set<std::wstring>{L"+VMware"}), SelectionList(Pane().Script()));
    EXPECT_EQ(2, Picture(hPlugin));

    // The names of deeper objects and the hidden restore root.
    EXPECT_FALSE(CBackupSettings::IsShownPluginRoot(L"[Restore]"));
    EXPECT_TRUE(CBackupSettings::IsShownPluginRoot(L"VMware"));
    // The parent's name and the object's name are joined by one backslash, and this static call
    // needs no installed plug-in.
    EXPECT_EQ(CString(L"VMware\\esx1\\vm7"), CBackupSettings::PluginItemName(L"VMware\\esx1", L"vm7"));
}

namespace {
// Replaces only the answer for Z, in either case, and passes other roots on to Windows, so the
// remaining drives keep their real types.
UINT WINAPI OpticalZ(const wchar_t* root)
{
    return (root[0] == L'Z' || root[0] == L'z') ? DRIVE_CDROM : ::GetDriveTypeW(root);
}
} // namespace

TEST_F(BackupPaneTest, OpticalDrivesLinksAndMountPointsStayOutOfTheTree)
{
    HTREEITEM hC = Pane().ShowPath(L"C:");
    ASSERT_NE(nullptr, hC);
    HTREEITEM hComputer = Pane().Tree().GetParentItem(hC);
    ASSERT_NE(nullptr, hComputer);
    // Starts from C: each time, goes up to its parent and walks along the children. It keeps no
    // handle between calls and therefore also works after F5.
    auto drives = [&] {
        std::set<std::wstring> out;
        for (HTREEITEM h = Pane().Tree().GetChildItem(Pane().Tree().GetParentItem(Pane().ShowPath(L"C:"))); h; h = Pane().Tree().GetNextSiblingItem(h))
            if (SelectionPaneItem* p = Pane().GetTreeRecord(h))
                out.insert(p->name);
        return out;
    };
    EXPECT_EQ(1u, drives().count(L"Z:")) << "the Unix root is a fixed drive here";
    VyxDriveTypeFunction old = SetDriveTypeFunction(OpticalZ);
    // The reload must happen while OpticalZ is in place. The names are collected before the old
    // function returns, and only then compared.
    vyxtest::SendTreeKey(TreeWnd(), VK_F5);
    const std::set<std::wstring> after = drives();
    SetDriveTypeFunction(old);
    EXPECT_EQ(0u, after.count(L"Z:")) << "an optical drive is not offered";
    EXPECT_EQ(1u, after.count(L"C:"));

    // A row is skipped only when the attribute and the tag agree. Rows two and four differ just in
    // the tag, rows one and five just in the attribute, and in both pairs only the first is
    // skipped.
    const struct { DWORD attributes, tag; BOOL skipped; } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0xA0000003, TRUE},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0xA000000C, TRUE},
        {FILE_ATTRIBUTE_REPARSE_POINT, 0xA000000C, TRUE},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x80000017, FALSE},  // another kind of reparse point
        {FILE_ATTRIBUTE_DIRECTORY, 0xA0000003, FALSE},  // a tag without the reparse attribute means nothing
        {FILE_ATTRIBUTE_DIRECTORY | 0x400, 0, FALSE}};  // a Unix directory link reads as 0x410, tag 0, under Wine
    for (const auto& c : cases) {
        WIN32_FIND_DATAW fd = {};
        fd.dwFileAttributes = c.attributes;
        // Windows passes the reparse tag of a found file in dwReserved0, and it has a meaning only
        // when the reparse attribute is set.
        fd.dwReserved0 = c.tag;
        EXPECT_EQ(c.skipped, CBackupSettings::IsLinkOrMountPoint(fd)) << std::hex << c.attributes << " " << c.tag;
    }
}

TEST_F(BackupPaneTest, TheListShowsEachItemAsTheShellNamesItWithItsPathSizeTypeAndIcon)
{
    // Files of one type share what the list asks of the shell once; each must still read as the
    // shell shows that very file.
    TestTree tree;
    tree.File(L"a.txt", 10);
    tree.File(L"b.txt", 2000);
    // The same type as a.txt but in capitals, so a lookup shared by extension must still show this
    // file's own name.
    tree.File(L"C.TXT", 30);
    tree.File(L"tool.exe", 40);
    // Two programs, because an .exe can carry its own icon and one program's picture need not fit
    // the next.
    tree.File(L"other.exe", 50);
    tree.File(L"plain", 60);
    tree.File(L"x.dat", 70);
    tree.File(L".profile", 80);  // the shell takes the whole name for its extension
    tree.Folder(L"Sub");
    ASSERT_NE(nullptr, Show(tree.Root()));
    // Eight files and the folder Sub.
    ASSERT_EQ(9, Pane().List().GetItemCount());
    for (int i = 0; i < Pane().List().GetItemCount(); i++) {
        SelectionPaneItem* pItem = Pane().GetListRecord(i);
        ASSERT_NE(nullptr, pItem);
        const std::wstring path(pItem->name);
        SCOPED_TRACE(vyxtest::U8(path));
        // The record's name is the full path, not the text shown. It must start with the root and
        // a backslash, which the next line cuts off.
        ASSERT_EQ(0u, path.find(tree.Root() + L"\\"));
        const std::wstring file = path.substr(tree.Root().size() + 1);
        EXPECT_EQ(1, pItem->hasPath);
        EXPECT_EQ(1, pItem->fileFound);
        SHFILEINFOW sfi = {};
        // The expected texts and icon are asked of the shell for this very path, so the test does
        // not depend on the language or the installed file types.
        ASSERT_NE(0u, ::SHGetFileInfoW(path.c_str(), 0, &sfi, sizeof(sfi), SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        EXPECT_EQ(std::wstring(sfi.szDisplayName), std::wstring(Pane().List().GetItemText(i, 0)));
        EXPECT_EQ(std::wstring(sfi.szTypeName), std::wstring(Pane().List().GetItemText(i, 2)));
        LVITEMW item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        ASSERT_TRUE(Pane().List().GetItem(&item));
        // Both numbers are positions in the system's small image list, so equal numbers mean the
        // same icon.
        EXPECT_EQ(sfi.iIcon, item.iImage);
        if (file == L"Sub") {
            EXPECT_NE(0u, pItem->fileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_EQ(std::wstring(), std::wstring(Pane().List().GetItemText(i, 1)));
        } else {
            EXPECT_EQ(0u, pItem->fileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            EXPECT_EQ(vyxtest::ReadBytes(path).size(), pItem->size);
            EXPECT_FALSE(std::wstring(Pane().List().GetItemText(i, 3)).empty()) << "the time it was written";
        }
    }
    // 2000 / 1024 is about 1.95, shown as 2 KB.
    EXPECT_EQ(L"2 KB", std::wstring(Pane().List().GetItemText(ListIndex(L"b.txt"), 1)));
}

TEST_F(BackupPaneTest, ANewJobOpensOnTheComputersFirstDrive)
{
    // The desktop's first child is no place to start a job from (under Wine it is the Unix root).
    auto current = [&] {
        CString path;
        HTREEITEM h = Pane().Tree().GetSelectedItem();
        if (h != NULL)
            Pane().GetTreeItemPath(h, path);
        return std::wstring(path);
    };
    EXPECT_EQ(L"C:", current());
    // Moves away from the drive first, so that being back at C: afterwards is the work of
    // NewScript.
    ASSERT_NE(nullptr, Show(L"C:\\windows"));
    m_pView->NewScript();
    vyxtest::PumpPending();
    EXPECT_EQ(L"C:", current()) << "a new job";
    SelectionPaneItem* pFirst = Pane().GetListRecord(0);
    ASSERT_NE(nullptr, pFirst);
    // Only the first three characters are compared, without regard to case, as the drive's first
    // entry differs between machines.
    EXPECT_EQ(0, _wcsnicmp(pFirst->name, L"C:\\", 3)) << "the list shows the drive";
    // The reload replaces the tree's items, so the second new job has to find the drive afresh.
    vyxtest::SendTreeKey(TreeWnd(), VK_F5);
    m_pView->NewScript();
    EXPECT_EQ(L"C:", current()) << "after a reload";
}
