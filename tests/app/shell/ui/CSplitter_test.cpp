// The splitter bar: drags stop at the neighbours' minimum sizes and the split survives a resize.
#include "ControlTestSupport.h"
#include "CResizeDialog.h"
#include "CSplitter.h"
#include "UiKitTestIds.h"

namespace {

// Exercises two crossed splitter bars inside a real dialog by sending them mouse messages and
// reading back the child windows' rectangles. The dialog creates the panes and bars, registers
// them with the resizer for window growth, then tells each bar which neighbours it moves and how
// small they may get. The fixture creates a fresh dialog for each of its tests, so a drag in one
// test does not shift another's starting layout. Within a test the drags accumulate, and later
// expectations build on the split left by earlier ones.
const UINT ID_LEFT = 601, ID_RIGHT = 602, ID_BAR = 603, ID_TOP = 604, ID_BOTTOM = 605, ID_HBAR = 606;

// Starting layout in client pixels: the left pane spans x 0 to 100, the vertical bar 100 to 106,
// and the right side 106 to 300. The right side is split at y 80 to 86 by the horizontal bar. The
// tests' expected numbers derive from these rectangles, so changing one means recalculating them.
class SplitterDialog : public CResizeDialog
{
public:
    SplitterDialog() : CResizeDialog(IDD_TEST_HOST, NULL, 0), m_vbar(TRUE), m_hbar(FALSE) {}
    CStatic m_left, m_right, m_top, m_bottom;
    CSplitter m_vbar, m_hbar;

protected:
    BOOL OnInitDialog() override
    {
        CResizeDialog::OnInitDialog();
        // A vertical bar between two panes on the left, a horizontal one between two on the right.
        m_left.Create(L"L", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 200), this, ID_LEFT);
        m_vbar.Create(CRect(100, 0, 106, 200), this, ID_BAR);
        m_top.Create(L"T", WS_CHILD | WS_VISIBLE, CRect(106, 0, 300, 80), this, ID_TOP);
        m_hbar.Create(CRect(106, 80, 300, 86), this, ID_HBAR);
        m_bottom.Create(L"B", WS_CHILD | WS_VISIBLE, CRect(106, 86, 300, 200), this, ID_BOTTOM);
        // The last two numbers are the shares of extra width and height the control takes: the
        // left pane grows only in height, the top pane only in width, the bottom pane in both.
        m_resize.AddControl(ID_LEFT, 0, 0, 0, 1);
        m_resize.AddControl(ID_BAR, 0, 0, 0, 1);
        m_resize.AddControl(ID_TOP, 0, 0, 1, 0);
        m_resize.AddControl(ID_HBAR, 0, 0, 1, 0);
        m_resize.AddControl(ID_BOTTOM, 0, 0, 1, 1);
        m_vbar.AddLeftControl(ID_LEFT, 40);
        m_vbar.AddRightControl(ID_TOP, 50);
        // The horizontal bar is listed as a right-hand neighbour so that its left edge follows the
        // vertical bar. Its minimum of 0 leaves the limit to the two panes, which stop at 50.
        m_vbar.AddRightControl(ID_HBAR, 0);
        m_vbar.AddRightControl(ID_BOTTOM, 50);
        m_hbar.AddTopControl(ID_TOP, 30);
        m_hbar.AddBottomControl(ID_BOTTOM, 60);
        return TRUE;
    }
};

class Splitter : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create(IDD_TEST_HOST)) << "template " << IDD_TEST_HOST;
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
    }
    // Converts to the dialog's client coordinates, so results do not depend on where the dialog
    // stands on the screen. The ID must belong to an existing child, because the pointer is used
    // unchecked.
    CRect Rect(UINT nID)
    {
        CRect rc;
        dlg.GetDlgItem(static_cast<int>(nID))->GetWindowRect(rc);
        dlg.ScreenToClient(&rc);
        return rc;
    }
    // Presses on the bar, moves the mouse by the steps (in the bar's client coordinates from the
    // press point) and releases.
    void Drag(CSplitter& bar, std::vector<CPoint> steps)
    {
        // Two pixels in from the corner lies inside a bar only six pixels thick.
        CPoint press(2, 2);
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
        EXPECT_TRUE(bar.IsDragging());
        // The press point is fixed in screen coordinates because the bar moves under the mouse
        // during the drag. Each step is an offset from this point, not from the previous step.
        CPoint origin = press;
        bar.ClientToScreen(&origin);
        for (CPoint step : steps)
        {
            CPoint pt = origin + step;   // screen position of the mouse
            bar.ScreenToClient(&pt);
            // The converted position can be negative: a step of -500 from a bar that has not moved
            // yet gives x = -498, whose sign survives in the low 16 bits.
            bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<short>(pt.x), static_cast<short>(pt.y)));
        }
        bar.SendMessage(WM_LBUTTONUP, 0, 0);
        EXPECT_FALSE(bar.IsDragging());
    }
    SplitterDialog dlg;
};

TEST_F(Splitter, DragMovesBothSidesAndTheBar)
{
    Drag(dlg.m_vbar, {CPoint(30, 5)});
    EXPECT_EQ(130, Rect(ID_LEFT).right);
    EXPECT_EQ(130, Rect(ID_BAR).left);
    EXPECT_EQ(136, Rect(ID_BAR).right);
    EXPECT_EQ(136, Rect(ID_TOP).left);
    EXPECT_EQ(136, Rect(ID_BOTTOM).left);
    EXPECT_EQ(300, Rect(ID_TOP).right) << "the far edge stays";
    EXPECT_EQ(200, Rect(ID_LEFT).bottom) << "the other axis is untouched";
}

TEST_F(Splitter, DragStopsExactlyAtTheMinimum)
{
    Drag(dlg.m_vbar, {CPoint(-500, 0)});
    EXPECT_EQ(40, Rect(ID_LEFT).Width());
    EXPECT_EQ(40, Rect(ID_BAR).left);
    // The pane is already at 40 here, so both moves push further against the limit.
    Drag(dlg.m_vbar, {CPoint(-20, 0), CPoint(-60, 0)});
    EXPECT_EQ(40, Rect(ID_LEFT).Width()) << "further movement changes nothing";
    // The right side ends at 300 and needs 50, so the bar stops at 244 to 250 however far the
    // mouse goes.
    Drag(dlg.m_vbar, {CPoint(1000, 0)});
    EXPECT_EQ(50, Rect(ID_TOP).Width()) << "the right side stops at its own minimum";
    EXPECT_EQ(50, Rect(ID_BOTTOM).Width());
    Drag(dlg.m_hbar, {CPoint(0, -300)});
    EXPECT_EQ(30, Rect(ID_TOP).Height());
    // The bottom pane ends at 200 and needs 60, so the bar comes to rest at 134 to 140.
    Drag(dlg.m_hbar, {CPoint(0, 300)});
    EXPECT_EQ(60, Rect(ID_BOTTOM).Height());
    uikittest::SaveShot(&dlg, L"Splitter_limits");
}

TEST_F(Splitter, ResizingAfterADragKeepsTheSplit)
{
    Drag(dlg.m_vbar, {CPoint(-40, 0)});
    ASSERT_EQ(60, Rect(ID_LEFT).right);
    CRect rcDialog;
    dlg.GetWindowRect(rcDialog);
    // The frame keeps its thickness, so growing the window by 100 by 50 grows the client area by
    // the same amount: 300 becomes 400 and 200 becomes 250.
    dlg.SetWindowPos(NULL, 0, 0, rcDialog.Width() + 100, rcDialog.Height() + 50, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    EXPECT_EQ(60, Rect(ID_LEFT).right) << "left pane keeps the dragged width";
    EXPECT_EQ(60, Rect(ID_BAR).left);
    EXPECT_EQ(66, Rect(ID_TOP).left);
    EXPECT_EQ(400, Rect(ID_TOP).right) << "the right panes take the extra width";
    EXPECT_EQ(250, Rect(ID_LEFT).bottom);
    EXPECT_EQ(80, Rect(ID_TOP).bottom) << "the top pane keeps its height";
}

TEST(SplitterLists, SeventeenthControlIsRefused)
{
    // This bar never gets a window: the lists can be filled before creation, and the IDs need not
    // belong to existing controls.
    CSplitter bar(FALSE);
    for (UINT i = 1; i <= 16; i++)
        EXPECT_TRUE(bar.AddTopControl(i, 10)) << i;
    EXPECT_FALSE(bar.AddTopControl(17, 10));
    EXPECT_TRUE(bar.AddBottomControl(17, 10)) << "each list has its own 16 entries";
}

TEST_F(Splitter, CursorAndDialogCode)
{
    EXPECT_EQ(static_cast<LRESULT>(DLGC_STATIC), dlg.m_vbar.SendMessage(WM_GETDLGCODE));
    EXPECT_EQ(TRUE, dlg.m_vbar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(dlg.m_vbar.GetSafeHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    // Loading a predefined cursor returns a shared handle, so comparing handles is enough to
    // identify the shape.
    EXPECT_EQ(::LoadCursorW(NULL, IDC_SIZEWE), ::GetCursor());
    dlg.m_hbar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(dlg.m_hbar.GetSafeHwnd()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::LoadCursorW(NULL, IDC_SIZENS), ::GetCursor());
}

} // namespace
