// The toolkit's shell items over real shell folders, the window layer's popup-menu seam and the
// column sort of a report list.
#include <gtest/gtest.h>
#include <afxwin.h>
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "XTToolkitPro.h"

namespace {

// Gives the menus an owner and the list a parent. The style lacks WS_VISIBLE, so the window stays
// hidden.
class CHostWnd : public CWnd
{
public:
    bool CreateHost()
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, NULL, NULL) != FALSE;
    }
};

// A folder below C:\ with three files and one subfolder.
struct ShellTree
{
    // Declared first, so it is destroyed last: the destructor releases the shell folder before the
    // directory object goes.
    vyxtest::TempDir dir;
    IShellFolder* pFolder = NULL;
    ShellTree()
    {
        ::CreateDirectoryW((dir.Path() + L"\\Sub").c_str(), NULL);
        for (const wchar_t* name : {L"b.txt", L"a.txt", L"c.dat"}) {
            HANDLE h = ::CreateFileW((dir.Path() + L"\\" + name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            ::CloseHandle(h);
        }
        IShellFolder* pDesktop = NULL;
        ::SHGetDesktopFolder(&pDesktop);
        LPITEMIDLIST pidl = NULL;
        // The desktop is the root of the shell's names, so it can parse the absolute path into an
        // item list and then bind to that folder. If a step fails, pFolder stays NULL, which the
        // tests check before using it.
        if (pDesktop && SUCCEEDED(pDesktop->ParseDisplayName(NULL, NULL, const_cast<LPWSTR>(dir.Path().c_str()), NULL, &pidl, NULL))) {
            pDesktop->BindToObject(pidl, NULL, IID_IShellFolder, reinterpret_cast<void**>(&pFolder));
            ::CoTaskMemFree(pidl);
        }
        if (pDesktop)
            pDesktop->Release();
    }
    ~ShellTree()
    {
        if (pFolder)
            pFolder->Release();
    }
    // Returns the item's list relative to this folder, or NULL if the shell does not know the
    // name. The caller frees it. pFolder must not be NULL.
    LPITEMIDLIST Child(const wchar_t* name)
    {
        LPITEMIDLIST pidl = NULL;
        pFolder->ParseDisplayName(NULL, NULL, const_cast<LPWSTR>(name), NULL, &pidl, NULL);
        return pidl;
    }
};

class ShellPidlTest : public ::testing::Test
{
protected:
    // COM is started before a test body creates its ShellTree and is closed after the tree has
    // been destroyed. S_FALSE, meaning already started on this thread, also counts as success and
    // needs the same closing call.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL))); }
    void TearDown() override { ::CoUninitialize(); }
};

} // namespace

TEST_F(ShellPidlTest, ListsAreCopiedJoinedAndComparedByTheirFolder)
{
    ShellTree tree;
    ASSERT_NE(nullptr, tree.pFolder);
    CXTPShellPidl shell;
    LPITEMIDLIST a = tree.Child(L"a.txt"), b = tree.Child(L"b.txt"), sub = tree.Child(L"Sub");
    ASSERT_TRUE(a && b && sub);
    EXPECT_EQ(1u, CXTPShellPidl::GetPidlItemCount(a));
    // The joined list need not name a real file: a.txt is not inside Sub. The checks concern the
    // structure of the list.
    LPITEMIDLIST joined = shell.ConcatPidls(sub, a);
    ASSERT_NE(nullptr, joined);
    EXPECT_EQ(2u, CXTPShellPidl::GetPidlItemCount(joined));
    // The sizes add up exactly, so GetPidlSize leaves out the two-byte terminator. Counted in, it
    // would occur twice on the left and once on the right.
    EXPECT_EQ(CXTPShellPidl::GetPidlSize(sub) + CXTPShellPidl::GetPidlSize(a), CXTPShellPidl::GetPidlSize(joined));
    EXPECT_EQ(0, memcmp(CXTPShellPidl::GetLastItem(joined), a, CXTPShellPidl::GetPidlSize(a)));
    // Copies the list without its last item, so two items become one and joined itself is left as
    // it was.
    LPITEMIDLIST parent = shell.CopyParentIDList(joined);
    EXPECT_EQ(1u, CXTPShellPidl::GetPidlItemCount(parent));
    LPITEMIDLIST copy = shell.CopyIDList(a);
    EXPECT_TRUE(CXTPShellPidl::IsSameItem(tree.pFolder, a, copy));
    EXPECT_LT(CXTPShellPidl::CompareIDs(tree.pFolder, a, b), 0) << "a.txt before b.txt";
    EXPECT_GT(CXTPShellPidl::CompareIDs(tree.pFolder, b, a), 0);
    CString name;
    EXPECT_TRUE(CXTPShellPidl::GetName(tree.pFolder, b, SHGDN_INFOLDER | SHGDN_FORPARSING, name));
    EXPECT_EQ(0, name.CompareNoCase(L"b.txt")) << static_cast<LPCWSTR>(name);
    // Without a folder there is nothing to ask for the name, so the call fails instead of using
    // the pointer.
    EXPECT_FALSE(CXTPShellPidl::GetName(NULL, b, SHGDN_NORMAL, name));
    // The lists from the shell and those made by the helper are separate allocations, so each one
    // is freed.
    for (LPITEMIDLIST p : {a, b, sub, joined, parent, copy})
        shell.FreePidl(p);
}

TEST_F(ShellPidlTest, TheContextMenuGoesThroughTheMenuSeam)
{
    ShellTree tree;
    ASSERT_NE(nullptr, tree.pFolder);
    CHostWnd host;
    ASSERT_TRUE(host.CreateHost());
    CXTPShellPidl shell;
    LPITEMIDLIST a = tree.Child(L"a.txt");
    // Must exist before the menu is shown. It answers in the user's place, so the test does not
    // wait for a click, and 0 stands for no choice.
    vyxtest::PopupMenuAnswerer menus(0);  // dismissed
    EXPECT_FALSE(shell.ShowContextMenu(host.m_hWnd, tree.pFolder, a, POINT{10, 10}));
    ASSERT_EQ(1u, menus.Menus().size()) << "one menu shown";
    EXPECT_EQ(host.m_hWnd, menus.Menus()[0].owner);
    // With this flag the choice comes back as the return value and not as a WM_COMMAND to the
    // owner.
    EXPECT_NE(0u, menus.Menus()[0].flags & TPM_RETURNCMD);
    shell.FreePidl(a);
    host.DestroyWindow();
}

TEST(PopupMenuSeam, AnswersTheCommandAndPostsItWithoutReturnCmd)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateHost());
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 101, L"&Open");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 102, L"&Delete");
    // The answer is the grayed item on purpose: the answerer returns its number without looking at
    // the item's state.
    vyxtest::PopupMenuAnswerer menus(102);
    EXPECT_EQ(102, menu.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &host));
    ASSERT_EQ(1u, menus.Menus().size());
    const auto& items = menus.Menus()[0].items;
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(101u, items[0].id);
    EXPECT_EQ(L"&Open", items[0].text);
    EXPECT_EQ(0u, items[1].id) << "separator";
    EXPECT_NE(0u, items[2].state & MFS_GRAYED);
    MSG msg;
    // Empties the queue of earlier commands, so the one found below must come from the next call.
    while (::PeekMessageW(&msg, host.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {}
    // Without TPM_RETURNCMD the result just reports success, and the choice arrives as a posted
    // WM_COMMAND.
    EXPECT_TRUE(menu.TrackPopupMenuEx(0, 0, 0, &host, NULL));
    EXPECT_TRUE(::PeekMessageW(&msg, host.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(102u, LOWORD(msg.wParam)) << "posted as the menu does";
    host.DestroyWindow();
}

TEST(XTPSortClass, AReportColumnSortsAsNumbersTextsOrDates)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateHost());
    CXTPListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 380, 250), &host, 11));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"Size", LVCFMT_RIGHT, 80);
    list.InsertColumn(2, L"Date", LVCFMT_LEFT, 120);
    // The values are picked so that text order would be wrong for the sizes: "1,200" sorts before
    // "99" as text, but is larger as a number. One size is empty, and two dates differ in the time
    // alone.
    const struct { const wchar_t* name; const wchar_t* size; const wchar_t* date; } rows[] = {
        {L"beta", L"1,200", L"2024-03-01 10:00"}, {L"Alpha", L"99", L"2023-12-31 23:59"}, {L"gamma", L"", L"2024-03-01 09:00"}};
    for (int i = 0; i < 3; i++) {
        list.InsertItem(i, rows[i].name);
        list.SetItemText(i, 1, rows[i].size);
        list.SetItemText(i, 2, rows[i].date);
        // Marks each row with its original position plus 100, so it can be recognised after
        // sorting.
        list.SetItemData(i, 100 + i);
    }
    // Joins the names from top to bottom, each followed by a blank, which is why the expected
    // texts end in one.
    auto order = [&] {
        std::wstring s;
        for (int i = 0; i < list.GetItemCount(); i++)
            s += std::wstring(list.GetItemText(i, 0)) + L" ";
        return s;
    };
    CXTPSortClass byName(&list, 0);
    ASSERT_TRUE(byName.Sort(TRUE, xtSortString));
    EXPECT_EQ(L"Alpha beta gamma ", order());
    CXTPSortClass bySize(&list, 1);
    ASSERT_TRUE(bySize.Sort(FALSE, xtSortInt));
    EXPECT_EQ(L"beta Alpha gamma ", order()) << "1,200 above 99; no number last when descending";
    CXTPSortClass byDate(&list, 2);
    // Alpha is from the year before. The other two share a day, so 09:00 puts gamma before beta at
    // 10:00.
    ASSERT_TRUE(byDate.Sort(TRUE, xtSortDateTime));
    EXPECT_EQ(L"Alpha gamma beta ", order());
    // Alpha was inserted at position 1, so its mark is 101, and it is now the top row.
    EXPECT_EQ(101u, list.GetItemData(0)) << "item data kept";
    // The columns run from 0 to 2, so sorting by 7 is refused.
    EXPECT_FALSE(CXTPSortClass(&list, 7).Sort(TRUE, xtSortString)) << "no such column";
    host.DestroyWindow();
}
