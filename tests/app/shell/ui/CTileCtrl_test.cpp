// The tile control: column layout, selection after deletion, keys, mouse, notifications, painting.
#include "ControlTestSupport.h"
#include "CTileCtrl.h"

using uikittest::Canvas;
using uikittest::HostWnd;

namespace {

// Checks the tile control through its public calls and through window messages, with a hidden host
// window recording the notifications it sends. Most tests call Make for a control with fixed tile
// sizes, Add for numbered tiles and Layout to paint once before positions are read. Since recorded
// notes pile up, tests clear them after the setup steps and then compare exactly what one action
// sent. Paint tests draw into a memory canvas and look at single pixels or count a colour.
class TileCtrl : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(host.CreateHost(600, 400)); }
    // A control of the given client size with fixed tiles (auto height off, height 48).
    void Make(int cx, int cy, int nTileWidth = 150)
    {
        // Automatic sizing is switched off and the gap set to 0, so positions are plain multiples
        // of the tile size and do not depend on the fonts of the machine.
        tiles.m_bAutoHeight = FALSE;
        tiles.m_bAutoWidth = FALSE;
        tiles.m_nTileHeight = 48;
        tiles.m_nTileWidth = nTileWidth;
        tiles.m_nGap = 0;
        ASSERT_TRUE(tiles.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &host, 300));
        Canvas canvas(cx, cy);
        canvas.Print(&tiles);  // the first paint creates the scroll bar
    }
    void Add(int n)
    {
        // Index -1 appends, so tile numbers in the titles match the item indexes on a control that
        // starts empty.
        for (int i = 0; i < n; i++)
        {
            CString title, text;
            title.Format(L"Tile %d", i);
            text.Format(L"Description of tile number %d, long enough to wrap onto a second line", i);
            tiles.InsertItem(-1, title, text, 0);
        }
    }
    void Layout()
    {
        // The canvas is thrown away; the paint is wanted for its side effect of bringing tile
        // positions and the scroll bar up to date with the current tiles and size.
        CRect rc;
        tiles.GetClientRect(rc);
        Canvas canvas(rc.Width(), rc.Height());
        canvas.Print(&tiles);
    }
    // Declared before the control and therefore destroyed after it, so the parent still exists
    // while the control goes away.
    HostWnd host;
    CTileCtrl tiles;
};

TEST_F(TileCtrl, FourTilesOfHeight48FillThreeRowsThenStartColumnOne)
{
    // A height of 150 holds three rows of 48 with 6 pixels left over, so the fourth tile moves to
    // the top of column 1 at x = 150. Two columns need 300 of the 400 pixels, which is why no
    // scroll bar is expected.
    Make(400, 150);
    Add(4);
    Layout();
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(0, tiles.GetItem(i)->nColumn) << "tile " << i;
        EXPECT_EQ(i, tiles.GetItem(i)->nRow);
        EXPECT_EQ(48 * i, tiles.GetItem(i)->nTop);
    }
    EXPECT_EQ(1, tiles.GetItem(3)->nColumn);
    EXPECT_EQ(150, tiles.GetItem(3)->nLeft);
    EXPECT_EQ(0, tiles.GetItem(3)->nTop);
    EXPECT_EQ(2, tiles.GetColumnCount());
    EXPECT_FALSE(tiles.IsScrollBarVisible());
    // The style bit is read because the host is never shown: IsWindowVisible would answer FALSE
    // for its children in either case.
    EXPECT_FALSE(tiles.GetScrollBar()->GetStyle() & WS_VISIBLE);
}

TEST_F(TileCtrl, ColumnBreakStartsANewColumnExceptForTheFirstTile)
{
    // Six rows of 48 fit into 300, so three tiles would share one column; the second column can
    // come only from the break on C.
    Make(600, 300);
    tiles.InsertItem(-1, L"A", L"a", 0, TRUE);   // first: no empty column
    tiles.InsertItem(-1, L"B", L"b", 0);
    tiles.InsertItem(-1, L"C", L"c", 0, TRUE);
    Layout();
    EXPECT_EQ(0, tiles.GetItem(0)->nColumn);
    EXPECT_EQ(0, tiles.GetItem(0)->nLeft);
    EXPECT_EQ(0, tiles.GetItem(1)->nColumn);
    EXPECT_EQ(1, tiles.GetItem(2)->nColumn);
    EXPECT_EQ(0, tiles.GetItem(2)->nRow);
    EXPECT_EQ(2, tiles.GetColumnCount());
}

TEST_F(TileCtrl, ZeroTileWidthWithoutAutoWidthDoesNotDivideByZero)
{
    // A tile width of 0 would be the divisor when counting how many columns fit into the client
    // width.
    Make(300, 150, 0);
    Add(5);
    Layout();
    EXPECT_EQ(5, tiles.GetItemCount());
    EXPECT_GE(tiles.GetVisibleColumnCount(), 1);
    UINT flags = 0;
    EXPECT_EQ(0, tiles.HitTest(CPoint(0, 10), &flags));
}

TEST_F(TileCtrl, OverflowShowsTheScrollBarAndFittingAgainHidesIt)
{
    Make(300, 150);
    Add(12);   // 4 columns of 150 in 300 pixels
    Layout();
    EXPECT_TRUE(tiles.IsScrollBarVisible());
    EXPECT_TRUE(tiles.GetScrollBar()->GetStyle() & WS_VISIBLE);
    // Starting from -1 shows that the range values really come from the scroll bar.
    int nMin = -1, nMax = -1;
    tiles.GetScrollBar()->GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(0, nMin);
    // Twelve tiles in rows of three make 4 columns, of which 2 are visible, so the scroll range is
    // 0 to 2.
    EXPECT_EQ(tiles.GetColumnCount() - tiles.GetVisibleColumnCount(), nMax);
    // Scrolling moves by whole columns and stops at the end.
    tiles.SendMessage(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(tiles.GetScrollBar()->GetSafeHwnd()));
    EXPECT_EQ(1, tiles.GetFirstVisibleColumn());
    // Ten pages go far beyond the two remaining columns, so the position has to be clamped at 2.
    for (int i = 0; i < 10; i++)
        tiles.SendMessage(WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(tiles.GetScrollBar()->GetSafeHwnd()));
    EXPECT_EQ(tiles.GetColumnCount() - tiles.GetVisibleColumnCount(), tiles.GetFirstVisibleColumn());
    tiles.SendMessage(WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(0, tiles.GetFirstVisibleColumn());
    uikittest::SaveShot(&host, L"TileCtrl_scrolling");
    // A height of 300 gives six rows, so the twelve tiles need just two columns, 300 of the 900
    // pixels.
    tiles.MoveWindow(0, 0, 900, 300);
    Layout();
    EXPECT_FALSE(tiles.IsScrollBarVisible());
    EXPECT_FALSE(tiles.GetScrollBar()->GetStyle() & WS_VISIBLE);
}

TEST_F(TileCtrl, InsertSelectsTheFirstTileWithoutNotifyingSelection)
{
    Make(400, 150);
    Add(3);
    EXPECT_EQ(0, tiles.GetCurSel());
    // Three insert codes and nothing else: tile 0 becomes selected on the first insertion, but no
    // TILEN_SELECTED is sent for it.
    std::vector<int> expected = {TILEN_INSERTITEM, TILEN_INSERTITEM, TILEN_INSERTITEM};
    EXPECT_EQ(expected, host.Codes());
    // The index stays 0, so the selection now rests on the new tile and the one selected before
    // has moved to index 1.
    tiles.InsertItem(0, L"New", L"first", 0);
    EXPECT_EQ(0, tiles.GetCurSel()) << "inserting before the selection keeps the index";
}

TEST_F(TileCtrl, DeletingMovesTheSelectionToTheTileBefore)
{
    // Deleting at or before the selection moves it to the deleted index minus one: with 4
    // selected, deleting 2 gives 1, and deleting 0 gives -1, no selection. Deleting behind it, as
    // in the last case, leaves it alone.
    struct Case { int selected; int deleted; int expected; } cases[] = {{3, 3, 2}, {4, 2, 1}, {2, 0, -1}, {4, 0, -1}, {1, 3, 1}};
    Make(600, 300);
    for (const Case& c : cases)
    {
        tiles.DeleteAllItems();
        Add(5);
        tiles.SetCurSel(c.selected);
        // Filling the control and selecting a tile notify as well, so the record is cleared to
        // hold only what the deletion sends.
        host.notes.clear();
        tiles.DeleteItem(c.deleted);
        EXPECT_EQ(c.expected, tiles.GetCurSel()) << "selected " << c.selected << " deleted " << c.deleted;
        EXPECT_EQ(4, tiles.GetItemCount());
        for (const auto& n : host.notes)
            EXPECT_NE(TILEN_DESELECTED, n.code) << "selected " << c.selected << " deleted " << c.deleted;
        ASSERT_FALSE(host.notes.empty());
        // The deletion is reported first and carries the index the tile had before it was removed.
        EXPECT_EQ(TILEN_DELETEITEM, host.notes[0].code);
        EXPECT_EQ(c.deleted, host.notes[0].item);
    }
    tiles.DeleteItem(99);  // ignored
    EXPECT_EQ(4, tiles.GetItemCount());
}

TEST_F(TileCtrl, SetCurSelNotifiesDeselectThenSelect)
{
    Make(600, 300);
    Add(3);
    tiles.SetItemData(2, 0x1234);
    host.notes.clear();
    tiles.SetCurSel(2);
    ASSERT_EQ(2u, host.notes.size());
    EXPECT_EQ(TILEN_DESELECTED, host.notes[0].code);
    // Tile 0 is the one deselected because the first insertion had selected it.
    EXPECT_EQ(0, host.notes[0].item);
    EXPECT_EQ(TILEN_SELECTED, host.notes[1].code);
    EXPECT_EQ(2, host.notes[1].item);
    EXPECT_EQ(0x1234u, host.notes[1].data);
    host.notes.clear();
    tiles.SetCurSel(2);   // unchanged
    tiles.SetCurSel(7);   // out of range
    EXPECT_TRUE(host.notes.empty());
    // Asking for the data of an index that does not exist answers 0.
    EXPECT_EQ(0u, tiles.GetItemData(9));
}

TEST_F(TileCtrl, CheckChangesNotifyOnce)
{
    Make(600, 300);
    Add(2);
    host.notes.clear();
    tiles.SetItemCheck(1, TRUE);
    tiles.SetItemCheck(1, TRUE);
    tiles.SetItemCheck(1, FALSE);
    tiles.SetItemCheck(5, TRUE);
    // Four calls give two notifications: repeating the same state sends nothing, and neither does
    // index 5, which is out of range.
    std::vector<int> expected = {TILEN_CHECKED, TILEN_UNCHECKED};
    EXPECT_EQ(expected, host.Codes());
    EXPECT_FALSE(tiles.GetItemCheck(1));
    EXPECT_FALSE(tiles.GetItemCheck(5));
}

TEST_F(TileCtrl, KeysMoveTheSelectionAcrossRowsAndColumns)
{
    // Three rows of 48 fit into 150, and 600 pixels hold four columns, so both columns of tiles
    // are visible without scrolling.
    Make(600, 150);
    Add(6);   // columns of three: 0 1 2 | 3 4 5
    Layout();
    tiles.SetCurSel(1);
    // Right keeps the row and moves one column, three tiles further: 1 becomes 4. Left reverses
    // this below, from 5 to 2.
    tiles.SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(4, tiles.GetCurSel());
    tiles.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(5, tiles.GetCurSel());
    tiles.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(5, tiles.GetCurSel()) << "no tile follows";
    tiles.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(2, tiles.GetCurSel());
    tiles.SendMessage(WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(2, tiles.GetCurSel()) << "column 0 has nothing to its left";
    tiles.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(1, tiles.GetCurSel());
}

TEST_F(TileCtrl, EnterActivatesSpaceOnlyWithCheckBoxesAndKeyDownCanConsume)
{
    Make(600, 300);
    Add(2);
    host.notes.clear();
    tiles.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    std::vector<int> expected = {static_cast<int>(NM_KEYDOWN)};
    EXPECT_EQ(expected, host.Codes()) << "space without check boxes sends nothing more";
    host.notes.clear();
    tiles.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    expected = {static_cast<int>(NM_KEYDOWN), TILEN_ACTIVATE};
    EXPECT_EQ(expected, host.Codes());
    tiles.m_bCheckBoxes = TRUE;
    host.notes.clear();
    tiles.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    // The expected codes are still those of the Enter key, so with check boxes on, space sends the
    // same activation.
    EXPECT_EQ(expected, host.Codes());
    // The host hands this value back as the result of NM_KEYDOWN, which is how a parent keeps the
    // control from acting on a key.
    host.keyDownAnswer = 1;
    host.notes.clear();
    tiles.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    expected = {static_cast<int>(NM_KEYDOWN)};
    EXPECT_EQ(expected, host.Codes()) << "a non-zero answer consumes the key";
}

TEST_F(TileCtrl, ClicksSelectAndReportHitFlags)
{
    Make(400, 150);
    Add(4);
    Layout();
    host.notes.clear();
    // Tile 3 sits at (150, 0); its image at margin 4 from the left, centred vertically.
    tiles.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150 + 10, 20));
    EXPECT_EQ(3, tiles.GetCurSel());
    ASSERT_FALSE(host.notes.empty());
    // The last record is examined because the change of selection sends its own notifications
    // before the click.
    EXPECT_EQ(static_cast<int>(NM_CLICK), host.notes.back().code);
    EXPECT_EQ(3, host.notes.back().item);
    EXPECT_EQ(static_cast<DWORD>(TILEHT_ONITEM | TILEHT_ONIMAGE), host.notes.back().hitFlags);
    host.notes.clear();
    // The two columns end at x = 300, so 350 is clear of the tiles although the point is still
    // inside the control.
    tiles.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(350, 140));   // below and right of every tile
    EXPECT_EQ(3, tiles.GetCurSel()) << "a click outside keeps the selection";
    ASSERT_EQ(1u, host.notes.size());
    EXPECT_EQ(static_cast<int>(NM_CLICK), host.notes[0].code);
    EXPECT_EQ(-1, host.notes[0].item);
    host.notes.clear();
    // At x = 10 and y = 60 the point is in column 0, second row (48 to 96), which is tile 1.
    tiles.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 60));
    EXPECT_EQ(1, tiles.GetCurSel());
    EXPECT_EQ(TILEN_ACTIVATE, host.notes.back().code);
    EXPECT_EQ(1, host.notes.back().item);
}

TEST_F(TileCtrl, PaintsTilesTitleAndSelectionGradient)
{
    // The colours are set ahead of Make, which already paints the control once.
    tiles.m_crBackground = RGB(255, 255, 255);
    tiles.m_crTile = RGB(200, 220, 240);
    tiles.m_bEdge = TRUE;
    Make(400, 150);
    Add(4);
    // The control gets the focus before painting, so the gradient is checked in the focused state.
    tiles.SetFocus();
    tiles.SetCurSel(0);
    Canvas canvas(400, 150);
    canvas.Print(&tiles);
    EXPECT_EQ(RGB(255, 255, 255), canvas.At(350, 100)) << "background outside the tiles";
    // Two pixels from the right edge of tile 1, which covers 0 to 150 by 48 to 96 and is not
    // selected.
    EXPECT_EQ(RGB(200, 220, 240), canvas.At(148, 60)) << "tile 1 in the tile colour";
    COLORREF left = canvas.At(1, 20);
    EXPECT_NEAR(0x80, GetRValue(left), 8) << std::hex << left << " selection gradient starts at the highlight colour";
    // Smoothed glyph edges blend with the tile colour and do not match exactly, so the test asks
    // only for more than ten pure title pixels.
    int nTitle = canvas.Count(tiles.m_crTitle, CRect(0, 48, 150, 96));
    EXPECT_GT(nTitle, 10) << "title pixels of tile 1";
    uikittest::SaveShot(&host, L"TileCtrl_tiles");
}

// A description longer than its tile has room for stays inside the tile: nothing of it is drawn
// beside the tile or below it, and the tile still shows its first words.
TEST_F(TileCtrl, TheDescriptionStaysInsideItsTile)
{
    tiles.m_crBackground = RGB(255, 255, 255);
    tiles.m_crTile = RGB(200, 220, 240);
    tiles.m_crText = RGB(0, 0, 0);
    // One row of 48 in a height of 60 leaves a strip of 12 pixels below the tile and 250 pixels
    // beside it, where stray text would show up.
    Make(400, 60, 150);
    tiles.InsertItem(-1, L"Run a job", L"Starts one of the saved jobs at once, also one that has a schedule of its own and runs at night", 0);
    Layout();
    Canvas canvas(400, 60);
    canvas.Print(&tiles);
    EXPECT_EQ(0, canvas.Count(RGB(0, 0, 0), CRect(150, 0, 400, 60))) << "description text beside the tile";
    EXPECT_EQ(0, canvas.Count(RGB(0, 0, 0), CRect(0, 48, 400, 60))) << "description text below the tile";
    EXPECT_GT(canvas.Count(RGB(0, 0, 0), CRect(0, 0, 150, 48)), 10) << "the description's first words";
    uikittest::SaveShot(&host, L"TileCtrl_description");
}

// With automatic sizes a tile is as wide as its widest title, or its minimum width; a tile held
// at a minimum width wider than that wraps its description across all of it, so the tile is
// lower than one whose description wraps at the title's width.
TEST_F(TileCtrl, AMinimumWidthGivesTheDescriptionTheWholeTile)
{
    struct Case
    {
        int minWidth;
        bool wideText;  // the description wraps at the minimum width's room
    };
    const Case cases[] = {{0, false}, {60, false}, {360, true}};
    // Filled by the narrow cases and read by the wide one, so the wide case has to stay last in
    // the table.
    int narrowHeight = 0;
    for (const Case& c : cases) {
        // Each case uses its own control, not the fixture's Make, because Make turns automatic
        // sizing off.
        CTileCtrl t;
        t.m_nMinWidth = c.minWidth;
        ASSERT_TRUE(t.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), &host, 301));
        t.InsertItem(-1, L"Run", L"Choose a job script and run it now, also one with a schedule of its own", 0);
        Canvas canvas(500, 300);
        canvas.Print(&t);
        // Everything in the tile's width that is not text: the image and three margins.
        // Subtracting it from the tile width gives the space left for the description.
        const int room = 3 * t.m_nMargin + t.m_nImageSize;
        EXPECT_EQ(c.wideText ? c.minWidth : room + t.GetTextWidth(), t.m_nTileWidth) << c.minWidth;
        if (!c.wideText) {
            EXPECT_LT(t.m_nTileWidth, 200) << "as wide as the title, " << c.minWidth;
            narrowHeight = t.m_nTileHeight;
        } else {
            EXPECT_LE(t.GetTextWidth(), c.minWidth - room) << "the description inside the tile";
            EXPECT_GT(t.GetTextWidth(), 200) << "the description across the tile";
            EXPECT_LT(t.m_nTileHeight, narrowHeight) << "fewer lines of description";
        }
        t.DestroyWindow();
    }
}

TEST_F(TileCtrl, DestroyDeletesEveryTileWithANotification)
{
    Make(400, 150);
    Add(3);
    host.notes.clear();
    // The host outlives the control's window here and can still record one deletion for each tile.
    tiles.DestroyWindow();
    std::vector<int> expected = {TILEN_DELETEITEM, TILEN_DELETEITEM, TILEN_DELETEITEM};
    EXPECT_EQ(expected, host.Codes());
    EXPECT_EQ(0, tiles.GetItemCount());
}

} // namespace
