// Resizable dialogs: anchored controls follow the window in one batch, merged anchors keep
// their place, fractional factors carry over, track sizes and transparency follow the flags,
// and the window placement comes back from the profile.
#include <gtest/gtest.h>
#include <algorithm>
#include "CResizeDialog.h"
#include "TestWindows.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitTestIds.h"

namespace {

// Drives resizable dialogs built from test templates and compares control rectangles before and
// after known size changes. Most tests open a dialog through the fixture, register anchors, grow
// the window and check the new places; others query track sizes, window styles or the stored
// placement. Rectangles are measured relative to the dialog's client area, so moving the window
// does not disturb them. The last test works on captured pixels instead and compares the same
// dialog with and without a size grip.
class CTestResizeDialog : public CResizeDialog
{
public:
    explicit CTestResizeDialog(UINT nFlags = 0) : CResizeDialog(IDD_TEST_RESIZE, NULL, nFlags) {}
};

CRect ChildRect(CWnd& dlg, int nID)
{
    CRect rect;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, nID), &rect);
    ::MapWindowPoints(NULL, dlg.m_hWnd, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

// Works on the outer size and accumulates over calls; growing by a value and then by its negative
// returns to the starting size.
void Grow(CWnd& dlg, int dx, int dy)
{
    CRect rect;
    dlg.GetWindowRect(&rect);
    dlg.SetWindowPos(NULL, 0, 0, rect.Width() + dx, rect.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string Str(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

class ResizeTest : public ::testing::Test
{
protected:
    // Tests call this again after TearDown to get a fresh dialog with other flags. The fixed
    // position keeps the start the same each time.
    void Open(UINT nFlags = 0)
    {
        m_pDlg.reset(new CTestResizeDialog(nFlags));
        ASSERT_TRUE(m_pDlg->Create(IDD_TEST_RESIZE)) << "template " << IDD_TEST_RESIZE;
        m_pDlg->SetWindowPos(NULL, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        vyxtest::PumpPending();
    }
    // Some tests call this themselves, and the framework runs it once more at the end; the null
    // check makes the second call harmless.
    void TearDown() override
    {
        if (m_pDlg && m_pDlg->m_hWnd)
            m_pDlg->DestroyWindow();
        m_pDlg.reset();
    }
    std::unique_ptr<CTestResizeDialog> m_pDlg;
};

TEST_F(ResizeTest, AnchoredControlsFollowTheSize)
{
    Open();
    CResize& r = m_pDlg->m_resize;
    r.AddControl(IDC_TEST_STRETCH, 0, 0, 1, 1);
    r.AddControl(IDC_TEST_CORNER, 1, 1, 1, 1);
    // Left and right both take half the growth, so the width stays and the control moves: 40
    // pixels wider means 20 to the right.
    r.AddControl(IDC_TEST_CENTRED, 0.5f, 0, 0.5f, 0);
    const CRect stretch = ChildRect(*m_pDlg, IDC_TEST_STRETCH), corner = ChildRect(*m_pDlg, IDC_TEST_CORNER);
    const CRect centred = ChildRect(*m_pDlg, IDC_TEST_CENTRED), tab = ChildRect(*m_pDlg, IDC_TEST_BUTTON);

    Grow(*m_pDlg, 40, 30);
    EXPECT_EQ(CRect(stretch.left, stretch.top, stretch.right + 40, stretch.bottom + 30), ChildRect(*m_pDlg, IDC_TEST_STRETCH))
        << Str(ChildRect(*m_pDlg, IDC_TEST_STRETCH));
    EXPECT_EQ(CRect(corner.left + 40, corner.top + 30, corner.right + 40, corner.bottom + 30), ChildRect(*m_pDlg, IDC_TEST_CORNER))
        << Str(ChildRect(*m_pDlg, IDC_TEST_CORNER));
    EXPECT_EQ(CRect(centred.left + 20, centred.top, centred.right + 20, centred.bottom), ChildRect(*m_pDlg, IDC_TEST_CENTRED))
        << Str(ChildRect(*m_pDlg, IDC_TEST_CENTRED));
    EXPECT_EQ(tab, ChildRect(*m_pDlg, IDC_TEST_BUTTON)) << "a control without an anchor stays";

    // The size grip keeps to the bottom-right corner.
    CWnd* pGrip = r.GetSizeGrip();
    ASSERT_NE(nullptr, pGrip);
    CRect client, grip = ChildRect(*m_pDlg, CResize::GRIP_ID);
    m_pDlg->GetClientRect(&client);
    EXPECT_EQ(client.BottomRight(), grip.BottomRight()) << Str(grip) << " in " << Str(client);

    // Undoing the growth must give back the exact starting rectangles, so no rounding error may
    // stay in the layout.
    Grow(*m_pDlg, -40, -30);
    EXPECT_EQ(stretch, ChildRect(*m_pDlg, IDC_TEST_STRETCH)) << Str(ChildRect(*m_pDlg, IDC_TEST_STRETCH));
    EXPECT_EQ(corner, ChildRect(*m_pDlg, IDC_TEST_CORNER)) << Str(ChildRect(*m_pDlg, IDC_TEST_CORNER));

}

// Laid out as a resizable dialog is: the edit takes what the window gains, what lies right of it
// or under it moves along, and nothing comes to lie over anything else, on the screen too.
TEST_F(ResizeTest, AGrownDialogKeepsItsControlsApart)
{
    Open();
    CResize& r = m_pDlg->m_resize;
    struct Anchor
    {
        int id;
        float left, top, right, bottom;
    };
    // Equal factors on opposite edges move a control, while 0 and 1 stretch it. The edit takes all
    // the height gained, so everything under it has a vertical factor of 1 and moves down by the
    // same 40 pixels.
    const Anchor anchors[] = {{IDC_TEST_STRETCH, 0, 0, 1, 1}, {IDC_TEST_BUTTON, 1, 0, 1, 0},       {IDC_TEST_GROUP, 0, 1, 1, 1},
                              {IDC_TEST_CHECK, 0, 1, 0, 1},   {IDC_TEST_CENTRED, 0.5f, 1, 0.5f, 1}, {IDC_TEST_CORNER, 1, 1, 1, 1}};
    for (const Anchor& a : anchors)
        r.AddControl(a.id, a.left, a.top, a.right, a.bottom);
    Grow(*m_pDlg, 60, 40);
    // The check box is left out because it lies inside the group box and would count as an
    // overlap; it is tested on its own below.
    const int ids[] = {IDC_TEST_STRETCH, IDC_TEST_BUTTON, IDC_TEST_GROUP, IDC_TEST_CENTRED, IDC_TEST_CORNER};
    for (int a : ids)
        for (int b : ids) {
            CRect both;
            // Takes each pair once and never compares a control with itself.
            if (a < b) {
                EXPECT_FALSE(both.IntersectRect(ChildRect(*m_pDlg, a), ChildRect(*m_pDlg, b)))
                    << a << " " << Str(ChildRect(*m_pDlg, a)) << " lies over " << b << " " << Str(ChildRect(*m_pDlg, b));
            }
        }
    CRect inside;
    // When the intersection equals the check box's own rectangle, the box lies entirely within the
    // group.
    EXPECT_TRUE(inside.IntersectRect(ChildRect(*m_pDlg, IDC_TEST_GROUP), ChildRect(*m_pDlg, IDC_TEST_CHECK)) &&
                inside == ChildRect(*m_pDlg, IDC_TEST_CHECK))
        << "the check box stays in its group";
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pDlg->m_hWnd, vyxtest::ShotPath(L"ResizeDialog_grown"), &error)) << CStringA(error.c_str()).GetString();
}

TEST_F(ResizeTest, TheSameControlTwiceMergesIntoOneAnchorWithoutJumping)
{
    Open();
    CResize& r = m_pDlg->m_resize;
    // The count is compared with this starting value because the list need not be empty after
    // opening.
    const INT_PTR nBefore = r.GetItemCount();
    const CRect before = ChildRect(*m_pDlg, IDC_TEST_STRETCH);
    r.AddControl(IDC_TEST_STRETCH, 0, 0, 1, 0);
    r.AddControl(IDC_TEST_STRETCH, 0, 0, 0, 1);
    // Two calls for one control add a single item, and its factors combine: 0,0,1,0 and 0,0,0,1
    // become 0,0,1,1.
    ASSERT_EQ(nBefore + 1, r.GetItemCount());
    CResize::CItem* pItem = r.FindItem(IDC_TEST_STRETCH);
    ASSERT_NE(nullptr, pItem);
    EXPECT_EQ(0.f, pItem->m_factors[0]);
    EXPECT_EQ(0.f, pItem->m_factors[1]);
    EXPECT_EQ(1.f, pItem->m_factors[2]);
    EXPECT_EQ(1.f, pItem->m_factors[3]);
    // Both the new and the merged anchor hold the control's place in the dialog.
    EXPECT_EQ(static_cast<float>(before.left), pItem->m_rect[0]);
    EXPECT_EQ(static_cast<float>(before.top), pItem->m_rect[1]);
    EXPECT_EQ(static_cast<float>(before.right), pItem->m_rect[2]);
    EXPECT_EQ(static_cast<float>(before.bottom), pItem->m_rect[3]);

    // One pixel out and back forces two layouts from the stored rectangle; a wrong base in it
    // would show up as a jump.
    Grow(*m_pDlg, 1, 0);
    Grow(*m_pDlg, -1, 0);
    EXPECT_EQ(before, ChildRect(*m_pDlg, IDC_TEST_STRETCH)) << Str(ChildRect(*m_pDlg, IDC_TEST_STRETCH));
}

TEST_F(ResizeTest, FractionalFactorsCarryOverSmallSteps)
{
    Open();
    m_pDlg->m_resize.AddControl(IDC_TEST_CENTRED, 0.5f, 0, 0.5f, 0);
    const int left = ChildRect(*m_pDlg, IDC_TEST_CENTRED).left;
    // The second number is the total shift from the start, not the step's own. Widths gained add
    // up to 10, 13, 16 and 0, and half of these is 5, 6.5, 8 and 0, with 6.5 shown as 6. Rounding
    // each step down by itself would give 5 + 1 + 1 = 7 instead of 8.
    const struct { int dx; int moved; } steps[] = {{10, 5}, {3, 6}, {3, 8}, {-16, 0}};
    for (const auto& step : steps)
    {
        Grow(*m_pDlg, step.dx, 0);
        EXPECT_EQ(left + step.moved, ChildRect(*m_pDlg, IDC_TEST_CENTRED).left) << "after growing by " << step.dx;
    }
}

TEST_F(ResizeTest, TrackSizesFollowTheFlags)
{
    // The two booleans tell whether the maximum width and the minimum size are expected to be
    // replaced by the dialog's opening size.
    const struct { UINT flags; bool fixedWidth; bool minSet; } cases[] = {
        {0, false, true}, {RSZ_FIXEDWIDTH, true, true}, {RSZ_NOMINSIZE, false, false}};
    for (const auto& c : cases)
    {
        Open(c.flags);
        CRect rect;
        m_pDlg->GetWindowRect(&rect);
        MINMAXINFO mmi;
        memset(&mmi, 0, sizeof(mmi));
        // 1 and 5000 serve as markers: a value that comes back unchanged shows that the handler
        // left that limit alone.
        mmi.ptMinTrackSize = CPoint(1, 1);
        mmi.ptMaxTrackSize = CPoint(5000, 5000);
        m_pDlg->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        EXPECT_EQ(c.minSet ? rect.Width() : 1, mmi.ptMinTrackSize.x) << "flags " << c.flags;
        EXPECT_EQ(c.minSet ? rect.Height() : 1, mmi.ptMinTrackSize.y) << "flags " << c.flags;
        EXPECT_EQ(c.fixedWidth ? rect.Width() : 5000, mmi.ptMaxTrackSize.x) << "flags " << c.flags;
        // The maximum height keeps its marker in all three cases, as even the fixed width
        // restricts only the horizontal direction.
        EXPECT_EQ(5000, mmi.ptMaxTrackSize.y) << "flags " << c.flags;
        if (c.fixedWidth)
        {
            // The limit must hold for a resize made in code too, not just for the answer to the
            // message.
            Grow(*m_pDlg, 50, 0);
            CRect after;
            m_pDlg->GetWindowRect(&after);
            EXPECT_EQ(rect.Width(), after.Width()) << "a fixed width does not change";
        }
        // Closes this dialog before the next case opens one with other flags.
        TearDown();
    }
}

TEST_F(ResizeTest, GroupBoxesAndChecksWithoutTabStopBecomeTransparent)
{
    // The push button shows that the style is not given to just any control, and the last case
    // that the flag turns it off for a group box.
    const struct { UINT flags; int nID; bool transparent; } cases[] = {
        {0, IDC_TEST_GROUP, true}, {0, IDC_TEST_CHECK, true}, {0, IDC_TEST_BUTTON, false},
        {RSZ_NOTRANSPARENTGROUP, IDC_TEST_GROUP, false}};
    for (const auto& c : cases)
    {
        Open(c.flags);
        // All factors are zero and the dialog is not resized, so adding the anchor must by itself
        // set the style.
        m_pDlg->m_resize.AddControl(c.nID, 0, 0, 0, 0);
        const LONG ex = ::GetWindowLongW(::GetDlgItem(m_pDlg->m_hWnd, c.nID), GWL_EXSTYLE);
        EXPECT_EQ(c.transparent, (ex & WS_EX_TRANSPARENT) != 0) << "control " << c.nID << " flags " << c.flags;
        TearDown();
    }
}

TEST_F(ResizeTest, AnchorForAMissingControlIsKeptAndSkipped)
{
    Open();
    CResize& r = m_pDlg->m_resize;
    const INT_PTR n = r.GetItemCount();
    // The template has no control with this ID. The entry still counts, and the next layout has to
    // pass over it and go on to the corner control added after it.
    r.AddControl(7999, 1, 1, 1, 1);
    r.AddControl(IDC_TEST_CORNER, 1, 1, 1, 1);
    EXPECT_EQ(n + 2, r.GetItemCount());
    const CRect corner = ChildRect(*m_pDlg, IDC_TEST_CORNER);
    Grow(*m_pDlg, 10, 10);
    EXPECT_EQ(corner.left + 10, ChildRect(*m_pDlg, IDC_TEST_CORNER).left);
    // An index equal to the count is one past the last item. MFC throws exceptions by pointer and
    // the catcher must delete them, so the inner handler does that and throws a standard
    // exception, whose type the macro can match.
    EXPECT_THROW(
        {
            try { r.GetItem(r.GetItemCount()); }
            catch (CException* e) { e->Delete(); throw std::runtime_error("invalid argument"); }
        },
        std::runtime_error);
}

TEST_F(ResizeTest, PlacementIsRestoredFromTheProfile)
{
    const LPCTSTR section = L"UiKitTest\\ResizePlacement";
    Open();
    m_pDlg->SetWindowPos(NULL, 70, 80, 420, 300, SWP_NOZORDER);
    CRect saved;
    m_pDlg->GetWindowRect(&saved);
    m_pDlg->m_resize.SavePlacement(section);
    // Drops the first dialog, so the rectangle checked next can come only from the profile.
    TearDown();

    Open();
    m_pDlg->m_resize.LoadPlacement(section);
    CRect restored;
    m_pDlg->GetWindowRect(&restored);
    EXPECT_EQ(saved, restored) << Str(restored);

    // An entry of another size is ignored.
    BYTE shortEntry[40] = {0};
    // 40 bytes is less than a WINDOWPLACEMENT structure, which takes 44, so the entry cannot hold
    // a full placement.
    AfxGetApp()->WriteProfileBinary(section, L"WindowPlacement", shortEntry, sizeof(shortEntry));
    // Stands the dialog at another place and size, so that any use of the stored entry would be
    // visible.
    m_pDlg->SetWindowPos(NULL, 50, 50, 300, 250, SWP_NOZORDER);
    CRect before;
    m_pDlg->GetWindowRect(&before);
    m_pDlg->m_resize.LoadPlacement(section);
    CRect after;
    m_pDlg->GetWindowRect(&after);
    EXPECT_EQ(before, after) << Str(after);
    // A null entry name removes the whole section, which leaves the profile without traces of this
    // test.
    AfxGetApp()->WriteProfileString(section, NULL, NULL);
}

} // namespace

// The size grip as the screen shows it: the last button, 7 units from the corner, is drawn whole
// over the grip (the same pixels as in the same dialog without a grip), and the grip is there
// beside it, drawn in more than one colour.
TEST(ResizeGripTest, TheLastButtonIsDrawnWholeBesideTheGrip)
{
    struct Shot
    {
        // The grip's pixels stay empty when the dialog has no grip.
        std::vector<DWORD> button, grip;
        int cx = 0, cy = 0;
    };
    // Results go out through a reference because the ASSERT macros need a function returning void.
    auto shoot = [](UINT nFlags, Shot& shot) {
        CResizeDialog dlg(IDD_TEST_RESIZE_CORNER, NULL, nFlags);
        ASSERT_TRUE(dlg.Create(IDD_TEST_RESIZE_CORNER));
        // The dialog is shown at the top of the window order, at the same spot both times, so that
        // the two captures can be compared.
        dlg.SetWindowPos(&CWnd::wndTop, 60, 60, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        EXPECT_TRUE(vyxtest::BringToFront(dlg.m_hWnd));
        HWND hButton = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_CORNER);
        int w = 0, h = 0;
        ASSERT_TRUE(vyxtest::CaptureWindow(hButton, shot.button, w, h));
        shot.cx = w;
        shot.cy = h;
        if (CWnd* pGrip = dlg.m_resize.GetSizeGrip()) {
            int gw = 0, gh = 0;
            ASSERT_TRUE(vyxtest::CaptureWindow(pGrip->m_hWnd, shot.grip, gw, gh));
        }
        EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, nFlags & RSZ_NOSIZEGRIP ? L"without" : L"with"));
        dlg.DestroyWindow();
    };
    Shot with, without;
    // A failed ASSERT inside the lambda leaves only the lambda; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(shoot(0, with));
    ASSERT_NO_FATAL_FAILURE(shoot(RSZ_NOSIZEGRIP, without));
    // Equal sizes are required first, because the loop uses one index for both buffers.
    ASSERT_EQ(without.button.size(), with.button.size());
    size_t differing = 0;
    for (size_t i = 0; i < with.button.size(); i++)
        if (with.button[i] != without.button[i])
            ++differing;
    EXPECT_EQ(0u, differing) << "pixels of the button (" << with.cx << " x " << with.cy << ") covered by the grip";
    ASSERT_FALSE(with.grip.empty());
    std::vector<DWORD> colours(with.grip);
    // Sorting brings equal colours together, which std::unique needs in order to remove all
    // repeats. A grip of one flat colour would leave a single entry and fail.
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    EXPECT_GE(colours.size(), 2u) << "the grip draws its lines";
}
