// The media list on its own: the comparison of items, the sideways scroll arithmetic and layout,
// cells that do not fit, texts with the column separator, selection by mouse, user data freed with
// its item, and its picture with six columns.
#include "RestoreTestSupport.h"
#include "TestWindows.h"
#include "ViewsIds.h"

using namespace restoretest;

namespace {

// A parent window with a media list of the given client size.
class MediaListHost
{
public:
    // Creates the list window by its class name and then attaches m_list to it, as a dialog would.
    // A test has to check m_ok before it uses the list.
    MediaListHost(int width, int height)
    {
        // The class must be registered before a window can be created by its name.
        CMediaList::RegisterWindowClass();
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        // The parent is 40 pixels larger each way, which leaves a margin round the list placed at
        // 10, 10.
        m_parent.CreateEx(0, cls, L"Media", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width + 40, height + 40, NULL, NULL);
        HWND hList = ::CreateWindowExW(0, L"CMediaListCtrl", L"", WS_CHILD | WS_VISIBLE, 10, 10, width, height, m_parent.m_hWnd,
                                       reinterpret_cast<HMENU>(IDC_RESTORE_PANE_MEDIA), AfxGetInstanceHandle(), NULL);
        (void)hList;
        // Finds the child by the control id it was created with. If the window could not be
        // created this fails as well, so m_ok covers both steps.
        m_ok = m_list.SubclassDlgItem(IDC_RESTORE_PANE_MEDIA, &m_parent) != FALSE;
    }
    ~MediaListHost()
    {
        // A test may have destroyed the parent already; the handle is then NULL and nothing is
        // left to do.
        if (m_parent.GetSafeHwnd())
            m_parent.DestroyWindow();
    }
    CWnd m_parent;
    CMediaList m_list;
    bool m_ok = false;
};

// Counts its own destructions in a variable of the test, which must outlive each item that holds
// such data.
class CountedData : public CMediaTreeUserData
{
public:
    explicit CountedData(int* pCount) : m_pCount(pCount) {}
    ~CountedData() override { ++*m_pCount; }
    int* m_pCount;
};

// Returns a new record that belongs to the caller. The default sort value is the same for each
// record, so it decides nothing unless a case sets it.
MediaTreeRecord* Record(const wchar_t* text, BOOL bChildren = FALSE, int nSortValue = 1000)
{
    MediaTreeRecord* p = new MediaTreeRecord;
    p->texts[0] = text;
    p->bHasChildren = bChildren;
    p->nSortValue = nSortValue;
    return p;
}

class MediaListTest : public RestoreTest {};

TEST_F(MediaListTest, ItemsCompareByContainersSortValueNumbersAndText)
{
    // One comparison with its expected sign: -1 puts a first, 1 puts b first, 0 means equal.
    struct Case { const wchar_t* a; BOOL aChildren; int aValue; const wchar_t* b; BOOL bChildren; int bValue; BOOL ascending; int expected; };
    // Having children and the sort value work the same in both directions; only the comparison of
    // the texts turns with the order. The twenty nines of the last case are more than 64 bits can
    // hold, so digit runs must be compared without turning them into an integer.
    const Case cases[] = {
        {L"Backup 9", FALSE, 1000, L"Backup 10", FALSE, 1000, TRUE, -1},     // same prefix: digit runs as numbers
        {L"Backup 9", FALSE, 1000, L"Backup 10", FALSE, 1000, FALSE, 1},     // descending: high to low
        {L"backup 9", FALSE, 1000, L"Backup 10", FALSE, 1000, TRUE, 1},      // prefixes differ in case: whole texts, 10 before 9
        {L"Beta", FALSE, 1000, L"alpha", FALSE, 1000, TRUE, 1},              // texts without regard to case
        {L"Beta", FALSE, 1000, L"alpha", FALSE, 1000, FALSE, -1},            // Z to A
        {L"Zulu", TRUE, 1000, L"Alpha", FALSE, 1000, TRUE, -1},              // an item with children first ...
        {L"Zulu", TRUE, 1000, L"Alpha", FALSE, 1000, FALSE, -1},             // ... in both directions
        {L"Zulu", FALSE, 2000, L"Alpha", FALSE, 1000, FALSE, -1},            // a higher sort value first, both ways
        {L"Zulu", FALSE, 2000, L"Alpha", FALSE, 1000, TRUE, -1},
        {L"Same 7", FALSE, 1000, L"same 7", FALSE, 1000, TRUE, 0},           // equal numbers and texts: equal
        {L"007", FALSE, 1000, L"7", FALSE, 1000, TRUE, -1},                  // equal numbers: the texts decide
        {L"99999999999999999999", FALSE, 1000, L"100000000000000000000", FALSE, 1000, TRUE, -1},  // any length
    };
    for (const Case& c : cases) {
        // The comparison only reads the records; the two pointers free them after each case.
        std::unique_ptr<MediaTreeRecord> a(Record(c.a, c.aChildren, c.aValue)), b(Record(c.b, c.bChildren, c.bValue));
        CMediaTreeCtrl::SortSpec spec = {0, c.ascending, TRUE};
        EXPECT_EQ(c.expected, CMediaTreeCtrl::CompareRecords(a.get(), b.get(), spec))
            << vyxtest::U8(c.a) << " against " << vyxtest::U8(c.b) << (c.ascending ? " ascending" : " descending");
    }
}

TEST_F(MediaListTest, ScrollPositionsMoveInSixPixelStepsAndStopAtTheEnds)
{
    // A dragged thumb lands on a multiple of 6 above its place: 13 gives 18, 12 also gives 18, and
    // 205 gives 210, while 0 stays 0. A line step adds or takes 6 and stops at the ends, so 3 goes
    // to 0 and not to -3. Ending the scroll leaves the position at 42.
    struct Case { int code, thumb, position, expected; } cases[] = {
        {SB_THUMBTRACK, 13, 0, 18},   {SB_THUMBTRACK, 12, 0, 18},     {SB_THUMBPOSITION, 0, 30, 0},
        {SB_THUMBTRACK, 205, 0, 210}, {SB_LINERIGHT, 0, 204, 210},     {SB_LINERIGHT, 0, 30, 36},
        {SB_LINELEFT, 0, 3, 0},       {SB_PAGELEFT, 0, 100, 0},        {SB_PAGERIGHT, 0, 0, 210},
        {SB_LEFT, 0, 120, 0},         {SB_RIGHT, 0, 0, 210},           {SB_ENDSCROLL, 0, 42, 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CMediaList::NextScrollPosition(c.code, c.thumb, c.position, 210, 300)) << "code " << c.code << " at " << c.position;
}

TEST_F(MediaListTest, ColumnsWiderThanTheTreeShowTheScrollBar)
{
    MediaListHost host(300, 200);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    CRect rc;
    tree.GetClientRect(&rc);
    // The widths below are chosen against these 300 pixels, so the test stops if the tree starts
    // with another width.
    ASSERT_EQ(300, rc.Width());
    tree.InsertColumn(0, L"Name", 0, 280);
    tree.InsertColumn(1, L"Type", 0, 90);
    tree.InsertColumn(2, L"Date", 0, 140);
    // 280 + 90 + 140 = 510, which is 210 more than the tree's 300 pixels.
    EXPECT_EQ(510, tree.GetTotalWidth());
    EXPECT_TRUE(host.m_list.GetScrollBar().IsWindowVisible());
    SCROLLINFO si = {sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    host.m_list.GetScrollBar().GetScrollInfo(&si, SIF_ALL);
    EXPECT_EQ(0, si.nMin);
    EXPECT_EQ(510, si.nMax);
    // Measured again, so that the page is compared with the width the tree has now that the bar is
    // shown.
    tree.GetClientRect(&rc);
    EXPECT_EQ(static_cast<UINT>(rc.Width()), si.nPage);
    // The thumb moves the painted columns and the header with it.
    host.m_list.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 13), reinterpret_cast<LPARAM>(host.m_list.GetScrollBar().m_hWnd));
    // The thumb's 13 becomes 18 by the six-pixel steps. The offset is negative because the content
    // moves to the left.
    EXPECT_EQ(-18, tree.GetOffset());
    CRect rcHeader;
    tree.GetHeader().GetWindowRect(&rcHeader);
    // GetWindowRect gives screen coordinates; only in the list's own coordinates can the header's
    // left edge be compared with the offset.
    host.m_list.ScreenToClient(&rcHeader);
    EXPECT_EQ(-18, rcHeader.left);
    // Narrow enough again: no scroll bar, no offset.
    HDITEMW item = {};
    item.mask = HDI_WIDTH;
    item.cxy = 50;
    // The widths are changed in the header itself, without a call to the list, so the layout has
    // to follow the header's own changes.
    tree.GetHeader().SetItem(0, &item);
    tree.GetHeader().SetItem(2, &item);
    // 50 + 90 + 50 = 190, which fits into 300 pixels again. The scrolled position must go too, or
    // the columns would stay shifted with no bar to bring them back.
    EXPECT_EQ(190, tree.GetTotalWidth());
    EXPECT_FALSE(host.m_list.GetScrollBar().IsWindowVisible());
    EXPECT_EQ(0, tree.GetOffset());
}

TEST_F(MediaListTest, CellsTooNarrowAndSeparatorsInTextsKeepTheirColumns)
{
    MediaListHost host(400, 200);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    // One device context serves both for fitting and for measuring, so both use the same font.
    CClientDC dc(&tree);
    const CString longText = L"A rather long name of a backup session";
    EXPECT_EQ(CString(), CMediaTreeCtrl::FitText(&dc, longText, 3)) << "narrower than \"...\": nothing";
    const CString cut = CMediaTreeCtrl::FitText(&dc, longText, 80);
    EXPECT_EQ(L"...", cut.Right(3));
    // The dots count towards the 80 pixels; the cut text and its dots together must fit.
    EXPECT_LE(dc.GetTextExtent(cut).cx, 80);
    EXPECT_EQ(L"Short", CMediaTreeCtrl::FitText(&dc, L"Short", 200));

    // The separator inside a text must not split it: the whole text has to come back from column 0
    // and nothing of it from column 1.
    const CString withSeparator = CString(L"Name") + static_cast<wchar_t>(0xFFB6) + L"tail";
    // Inserted before any column exists, which shows that an item's texts do not depend on the
    // header's columns.
    HTREEITEM hItem = tree.InsertItem(withSeparator, TVI_ROOT, TVI_LAST);
    tree.SetItemText(hItem, 2, L"third");
    EXPECT_EQ(withSeparator, tree.GetItemText(hItem, 0));
    EXPECT_EQ(CString(), tree.GetItemText(hItem, 1)) << "a column before one set exists, empty";
    EXPECT_EQ(L"third", tree.GetItemText(hItem, 2));
    // Asking for a column far past the last text gives an empty string and no failure.
    EXPECT_EQ(CString(), tree.GetItemText(hItem, 7));
    tree.InsertColumn(0, L"Name", 0, 2);   // a cell narrower than "..."
    tree.InsertColumn(1, L"Type", 0, 60);
    tree.InsertColumn(2, L"Date", 0, 60);
    // Paints at once and not at some later message, so that the narrow cells are drawn within the
    // test.
    tree.UpdateWindow();  // paints without trouble
    EXPECT_TRUE(vyxtest::SaveTestShot(host.m_parent.m_hWnd));
}

TEST_F(MediaListTest, ClicksSelectOneOrSeveralAndARightClickSelectsTheItemUnderIt)
{
    MediaListHost host(400, 200);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    tree.InsertColumn(0, L"Name", 0, 300);
    HTREEITEM a = tree.InsertItem(L"First", TVI_ROOT, TVI_LAST);
    HTREEITEM b = tree.InsertItem(L"Second", TVI_ROOT, TVI_LAST);
    HTREEITEM c = tree.InsertItem(L"Third", TVI_ROOT, TVI_LAST);
    // Gives a point 4 pixels inside the item's text, packed as a mouse message carries it. The
    // call names CTreeCtrl so that the base class's rectangle is used; TRUE limits it to the text.
    auto pointOf = [&](HTREEITEM h) {
        RECT rc;
        tree.CTreeCtrl::GetItemRect(h, &rc, TRUE);
        return MAKELPARAM(rc.left + 4, (rc.top + rc.bottom) / 2);
    };
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, pointOf(a));
    // The Ctrl state travels in the message's flags, so no key has to be held down.
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, pointOf(c));
    EXPECT_TRUE(tree.IsSelected(a));
    EXPECT_TRUE(tree.IsSelected(c));
    EXPECT_FALSE(tree.IsSelected(b));
    tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, pointOf(c));
    EXPECT_FALSE(tree.IsSelected(c)) << "Ctrl inverts";
    // The second item is not selected at this point, so the right click must replace the selection
    // of the first one and not add to it.
    tree.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, pointOf(b));
    EXPECT_EQ(1u, tree.GetSelectedCount());
    EXPECT_TRUE(tree.IsSelected(b));
    // The tree control's own current item has to agree with the list's selection.
    EXPECT_EQ(b, tree.GetSelectedItem());
}

TEST_F(MediaListTest, DeletingItemsFreesTheirData)
{
    MediaListHost host(300, 200);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    int freed = 0;
    // The data is handed over with the item; the test keeps no pointer to it and never deletes it.
    HTREEITEM parent = tree.InsertItem(L"Parent", 0, 0, TVI_ROOT, TVI_LAST, new CountedData(&freed));
    HTREEITEM child = tree.InsertItem(L"Child", 0, 0, parent, TVI_LAST, new CountedData(&freed));
    tree.InsertItem(L"Other", 0, 0, TVI_ROOT, TVI_LAST, new CountedData(&freed));
    // Inserting the child set this flag on the parent. Sorting relies on it, since items with
    // children come first.
    EXPECT_TRUE(tree.GetRecord(parent)->bHasChildren);
    tree.DeleteItem(child);
    EXPECT_EQ(1, freed);
    EXPECT_FALSE(tree.GetRecord(parent)->bHasChildren) << "recomputed when the child went";
    tree.DeleteAllItems();
    // One was freed with the child; the parent and "Other" make it three.
    EXPECT_EQ(3, freed);
    tree.InsertItem(L"Left at the end", 0, 0, TVI_ROOT, TVI_LAST, new CountedData(&freed));
    // Destroying the parent window destroys the tree with it while the counter is still alive, so
    // the last item's data can be counted.
    host.m_parent.DestroyWindow();
    EXPECT_EQ(4, freed) << "the tree's destruction frees what it still holds";
}

TEST_F(MediaListTest, HeaderClicksSortEveryLevel)
{
    MediaListHost host(500, 240);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    tree.InsertColumn(0, L"Name", 0, 200);
    tree.InsertColumn(1, L"Files", 1, 80);
    HTREEITEM group = tree.InsertItem(L"Group", TVI_ROOT, TVI_LAST);
    // Put in as 10, then 9, so the order after a click can be told from a plain text order, where
    // 10 would come before 9 when ascending.
    HTREEITEM s10 = tree.InsertItem(L"Session 10", group, TVI_LAST);
    HTREEITEM s9 = tree.InsertItem(L"Session 9", group, TVI_LAST);
    HTREEITEM lone = tree.InsertItem(L"Alone", TVI_ROOT, TVI_LAST);
    tree.SetItemText(s10, 1, L"5");
    tree.SetItemText(s9, 1, L"700");
    // Stands for a click on a header column. It is sent to the list, the header's receiver, and
    // used again below with only the column number changed.
    NMHEADERW click = {};
    click.hdr.hwndFrom = tree.GetHeader().m_hWnd;
    click.hdr.idFrom = IDC_MEDIA_LIST_HEADER;
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = 0;
    click.iButton = 0;
    host.m_list.SendMessage(WM_NOTIFY, IDC_MEDIA_LIST_HEADER, reinterpret_cast<LPARAM>(&click));  // column 0 again: descending
    EXPECT_EQ(group, tree.GetRootItem()) << "an item with children first, also descending";
    EXPECT_EQ(lone, tree.GetNextSiblingItem(group));
    // Descending puts 10 before 9 inside the group too, so the sort reaches the children as well
    // as the top level.
    EXPECT_EQ(s10, tree.GetChildItem(group));
    click.iItem = 1;
    host.m_list.SendMessage(WM_NOTIFY, IDC_MEDIA_LIST_HEADER, reinterpret_cast<LPARAM>(&click));  // another column: ascending
    // A click on another column starts ascending; a further click on the same column reverses it.
    EXPECT_EQ(1, host.m_list.GetSortColumn());
    EXPECT_TRUE(host.m_list.IsSortAscending());
    EXPECT_EQ(s10, tree.GetChildItem(group)) << "5 before 700";
    host.m_list.SendMessage(WM_NOTIFY, IDC_MEDIA_LIST_HEADER, reinterpret_cast<LPARAM>(&click));
    EXPECT_FALSE(host.m_list.IsSortAscending());
    // Descending by number: 700 comes before 5.
    EXPECT_EQ(s9, tree.GetChildItem(group));
    (void)lone;
}

} // namespace

// The tree opened and closed with the real mouse: a click on an item's [+] opens it (also when the
// click selects it, which opens it too), a second click closes it; a double click on an item's
// text opens a closed item and closes an open one.
TEST_F(MediaListTest, TheMouseOpensAndClosesItemsWithTheButtonAndADoubleClick)
{
    MediaListHost host(400, 200);
    ASSERT_TRUE(host.m_ok);
    CMediaTreeCtrl& tree = host.m_list.GetTree();
    tree.InsertColumn(0, L"Name", 0, 300);
    HTREEITEM a = tree.InsertItem(L"Device A", TVI_ROOT, TVI_LAST);
    tree.InsertItem(L"Session 1", a, TVI_LAST);
    tree.InsertItem(L"Session 2", a, TVI_LAST);
    HTREEITEM b = tree.InsertItem(L"Device B", TVI_ROOT, TVI_LAST);
    tree.InsertItem(L"Session 3", b, TVI_LAST);
    // Handles what the inserts left pending, so that the items have their places before the mouse
    // is aimed at them.
    vyxtest::PumpPending();
    auto open = [&](HTREEITEM h) { return (tree.GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
    // The point of the item's button, as the tree's hit test finds it.
    auto buttonOf = [&](HTREEITEM h) {
        // Takes the whole row's rectangle and tries its middle line pixel by pixel until the hit
        // test reports this item's button. The point returned lies 2 pixels further in, away from
        // the edge. If the item has no button the result is -1, -1, which the caller must check.
        RECT rc = {};
        tree.CTreeCtrl::GetItemRect(h, &rc, FALSE);
        const int y = (rc.top + rc.bottom) / 2;
        for (int x = rc.left; x < rc.right; x++) {
            TVHITTESTINFO hit = {};
            hit.pt = CPoint(x, y);
            if (tree.CTreeCtrl::HitTest(&hit) == h && (hit.flags & TVHT_ONITEMBUTTON))
                return CPoint(x + 2, y);
        }
        return CPoint(-1, -1);
    };
    auto textOf = [&](HTREEITEM h) {
        RECT rc = {};
        tree.CTreeCtrl::GetItemRect(h, &rc, TRUE);
        // 12 pixels into the text keeps the point clear of the button and the icon to its left.
        return CPoint(rc.left + 12, (rc.top + rc.bottom) / 2);
    };
    const CPoint button = buttonOf(a);
    ASSERT_GE(button.x, 0) << "the item shows a button";
    ASSERT_FALSE(open(a));
    ASSERT_TRUE(vyxtest::MouseClick(tree.GetSafeHwnd(), button)) << "the button lies under the mouse";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return open(a); }, vyxtest::budget::kWindowMs, "Device A opened by its button"));
    // It stays open (longer than the double-click time, so that the next click is a click).
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return !open(a); }, vyxtest::budget::kQuietMs, "Device A closed again"));
    Shot(host.m_parent.GetSafeHwnd(), L"opened");
    // The button's place is worked out again, now with the item open.
    EXPECT_TRUE(vyxtest::MouseClick(tree.GetSafeHwnd(), buttonOf(a)));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !open(a); }, vyxtest::budget::kWindowMs, "Device A closed by its button"));

    ASSERT_FALSE(open(b));
    // Aimed at the text and not at the button, because a double click on the button would count as
    // two presses of it.
    ASSERT_TRUE(vyxtest::MouseDoubleClick(tree.GetSafeHwnd(), textOf(b)));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return open(b); }, vyxtest::budget::kWindowMs, "Device B opened by a double click"));
    // The pause also keeps the next double click from being joined to this one.
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return !open(b); }, vyxtest::budget::kQuietMs, "Device B closed again"));
    ASSERT_TRUE(vyxtest::MouseDoubleClick(tree.GetSafeHwnd(), textOf(b)));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !open(b); }, vyxtest::budget::kWindowMs, "Device B closed by a double click"));
    Shot(host.m_parent.GetSafeHwnd());
}
