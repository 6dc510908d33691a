// The toolkit's tree (several selected items, walk and search), header (sort mark) and link
// static (colours, hover, click with and without its own shell execution), as real windows.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxcmn.h>
#include "TestWindows.h"
#include "XTToolkitPro.h"

#include <string>
#include <vector>

namespace {

// A plain parent window that records the commands its children send.
class CParentWnd : public CWnd
{
public:
    // Creates an unowned, visible popup, so the controls under test get a real parent on screen.
    // WS_CLIPCHILDREN keeps the parent's background painting off its children.
    bool Make()
    {
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        return CreateEx(0, cls, L"Controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 400, 300, NULL, NULL) != FALSE;
    }
    // The tests declare the parent before its controls, so C++ destroys the control objects first
    // and this window last. The handle check covers a Make that failed.
    ~CParentWnd() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    std::vector<std::pair<UINT, UINT>> m_commands;  // (id, code)

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // For a control's notification lParam is the control's window handle, while menus and
        // accelerators send zero and are not recorded. MAKEWPARAM(4530, STN_CLICKED) is stored as
        // the pair (4530, STN_CLICKED).
        if (lParam != 0)
            m_commands.push_back(std::make_pair(static_cast<UINT>(LOWORD(wParam)), static_cast<UINT>(HIWORD(wParam))));
        // The base call has to stay: MFC reflects a notification to its control from there, which
        // is how a click sent to the parent can get to the link.
        return CWnd::OnCommand(wParam, lParam);
    }
};

TEST(XTPTreeCtrl, SelectedItemsComeInDisplayOrderAndChildrenAreFoundByText)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Make());
    CXTPTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, CRect(0, 0, 300, 200), &parent, 10));
    tree.EnableMultiSelect();
    HTREEITEM a = tree.InsertItem(L"Alpha");
    HTREEITEM a1 = tree.InsertItem(L"Alpha One", a);
    HTREEITEM a2 = tree.InsertItem(L"alpha two", a);
    HTREEITEM b = tree.InsertItem(L"Beta");
    HTREEITEM b1 = tree.InsertItem(L"Beta One", b);

    // The walk reaches collapsed children too.
    std::vector<HTREEITEM> order;
    // NULL starts the walk at the first item, and the cast picks the overload that takes an item.
    // Each parent comes before its children, so the handles match the order of insertion above.
    for (HTREEITEM h = tree.GetNextItem(static_cast<HTREEITEM>(NULL)); h != NULL; h = tree.GetNextItem(h))
        order.push_back(h);
    EXPECT_EQ((std::vector<HTREEITEM>{a, a1, a2, b, b1}), order);

    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.GetFirstSelectedItem());
    // The lower item is selected first on purpose. The results below then show that the order
    // follows the position in the tree and not the order of selection.
    tree.SelectItemEx(b1);
    tree.SelectItemEx(a2);
    EXPECT_EQ(a2, tree.GetFirstSelectedItem());
    EXPECT_EQ(b1, tree.GetNextSelectedItem(a2));
    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.GetNextSelectedItem(b1));
    EXPECT_EQ(2u, tree.GetSelectedCount());
    EXPECT_TRUE(tree.IsSelected(a2));
    // FALSE takes one item out of the selection. Beta One stays selected until ClearSelection.
    tree.SelectItemEx(a2, FALSE);
    EXPECT_FALSE(tree.IsSelected(a2));
    tree.ClearSelection();
    EXPECT_EQ(0u, tree.GetSelectedCount());

    // Case is ignored unless the third argument is TRUE, so the same text finds a2 here and
    // nothing on the next line.
    EXPECT_EQ(a2, tree.FindChild(a, L"ALPHA TWO"));
    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.FindChild(a, L"ALPHA TWO", TRUE));
    EXPECT_EQ(b, tree.FindChild(TVI_ROOT, L"beta"));
    // The flags are match case, search forwards and match the whole text; an optional last
    // argument gives the item to start from.
    EXPECT_EQ(b1, tree.FindItem(L"beta one", FALSE, TRUE, TRUE));
    EXPECT_EQ(a1, tree.FindItem(L"one"));                   // a part of the text
    // The start item itself is passed over: Alpha One also contains "one", yet the search goes on
    // to Beta One.
    EXPECT_EQ(b1, tree.FindItem(L"one", FALSE, TRUE, FALSE, a1));
    EXPECT_EQ(a1, tree.FindItem(L"one", FALSE, FALSE, FALSE, b1));  // backwards
    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.FindItem(L"Gamma"));
}

TEST(XTPHeaderCtrl, SortMarkMovesBetweenColumns)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Make());
    CXTPListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent, 11));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, L"Size", LVCFMT_RIGHT, 80);
    CXTPHeaderCtrl* pHeader = list.XTPGetHeaderCtrl();
    ASSERT_TRUE(pHeader != NULL);
    EXPECT_EQ(pHeader, list.XTPGetHeaderCtrl());  // subclassed once
    // Reads a column's format and keeps just the two sort bits. Without the mask, the right
    // alignment of column 1 would spoil the comparison with zero.
    auto format = [&](int column) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        pHeader->GetItem(column, &item);
        return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
    };
    pHeader->SetSortImage(1, FALSE);
    EXPECT_EQ(HDF_SORTDOWN, format(1));
    EXPECT_EQ(0, format(0));
    // Starts as TRUE so that the check below proves GetSortedCol wrote the direction.
    BOOL ascending = TRUE;
    EXPECT_EQ(1, pHeader->GetSortedCol(&ascending));
    EXPECT_FALSE(ascending);
    // Marking column 0 must also clear the mark on column 1, as a list shows one sorted column at
    // a time.
    pHeader->SetSortImage(0, TRUE);
    EXPECT_EQ(HDF_SORTUP, format(0));
    EXPECT_EQ(0, format(1));
    EXPECT_TRUE(pHeader->GetAscending());
    EXPECT_TRUE(vyxtest::SaveTestShot(parent.m_hWnd));
}

// The open routine is a plain function that cannot capture anything, so its record has to be a
// global. The test clears it before use.
std::vector<std::wstring> g_opened;
// Takes the place of the link's opening step: the address is recorded, success is reported and no
// browser starts.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

TEST(XTPHyperLink, ClickTellsTheParentAndOpensOnlyWithShellExecution)
{
    CParentWnd parent;
    ASSERT_TRUE(parent.Make());
    // As a dialog's static: created, then subclassed by the link.
    HWND hStatic = ::CreateWindowExW(0, L"Static", L"https://help.example/", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 200, 20,
                                     parent.m_hWnd, reinterpret_cast<HMENU>(4530), AfxGetInstanceHandle(), NULL);
    ASSERT_TRUE(hStatic != NULL);
    CXTPHyperLink link;
    // From here the static's messages go through the link object, and the window text serves as
    // the address to open.
    ASSERT_TRUE(link.SubclassWindow(hStatic));
    link.SetColors(RGB(0, 128, 64), RGB(0, 200, 64));
    EXPECT_EQ(RGB(0, 128, 64), link.GetCurrentColor());
    // Hover: the hover colour until the mouse leaves.
    link.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(link.IsHot());
    EXPECT_EQ(RGB(0, 200, 64), link.GetCurrentColor());
    // Sent by hand, so the end of the hover does not depend on where the real pointer is.
    link.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(link.IsHot());

    // The routine is shared by the whole class, so the old one is kept and put back.
    CXTPHyperLink::OpenRoutine previous = CXTPHyperLink::SetOpenRoutine(RecordOpen);
    g_opened.clear();
    link.EnableShellExecute(FALSE);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(4530, STN_CLICKED), reinterpret_cast<LPARAM>(hStatic));
    EXPECT_TRUE(g_opened.empty());
    link.EnableShellExecute(TRUE);
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(4530, STN_CLICKED), reinterpret_cast<LPARAM>(hStatic));
    // Restored before the ASSERT below, which leaves the function when it fails and would
    // otherwise leave the recorder installed for later tests.
    CXTPHyperLink::SetOpenRoutine(previous);
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(L"https://help.example/", g_opened[0]);
    EXPECT_TRUE(link.IsVisited());
    // The parent heard of both clicks.
    ASSERT_EQ(2u, parent.m_commands.size());
    EXPECT_EQ(4530u, parent.m_commands[0].first);
    EXPECT_EQ(static_cast<UINT>(STN_CLICKED), parent.m_commands[1].second);
    EXPECT_TRUE(vyxtest::SaveTestShot(parent.m_hWnd));
}

} // namespace
