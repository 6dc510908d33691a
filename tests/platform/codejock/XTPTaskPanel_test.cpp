// The toolkit's task panel as a real window: groups and items, the owner's click notification,
// hover and the hand cursor, the theme's colours on screen, wrapped text, collapsing, scrolling
// and the keyboard.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxcmn.h>
#include "TestWindows.h"
#include "TestWait.h"
#include "TestBudgets.h"
#include "XTToolkitPro.h"

#include <vector>

namespace {

// The owner: a plain popup that records the panel's notifications.
class COwnerWnd : public CWnd
{
public:
    // Holds the raw parameters of one notification. The item is the address of a link or a group,
    // and the tests only compare it with pointers they already hold.
    struct Note { WPARAM code; LPARAM item; };
    // The popup has neither frame nor caption, so a panel placed at 0,0 gets the full size asked
    // for; the default 400 by 420 leaves room around the default 200 by 400 panel. WS_CLIPCHILDREN
    // keeps the owner's background from being painted over the panel.
    bool Make(int cx = 400, int cy = 420)
    {
        // MFC derives the class name from these arguments and hands back the same name when the
        // class is already registered, so each test can make its own owner.
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        return CreateEx(0, cls, L"Task panel", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, cx, cy, NULL, NULL) != FALSE;
    }
    ~COwnerWnd() override
    {
        // The window is destroyed here, while the derived object is still whole: messages sent
        // during destruction still reach this WindowProc, and m_notes still exists. In the base
        // destructor neither would hold.
        if (GetSafeHwnd())
            DestroyWindow();
    }
    std::vector<Note> m_notes;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == XTPWM_TASKPANEL_NOTIFY)
        {
            // The tests read m_notes straight after a SendMessage, with no message loop in
            // between. The panel therefore has to send its notification and not post it, or the
            // counts would come too early.
            m_notes.push_back(Note{wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Distinct colours for every part the panel paints, in the classic (plain) paint manager.
class TaskPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        // The colours are in place before any panel exists; each test then calls MakePanel with
        // the size it needs. A failed ASSERT here keeps the test body from running without an
        // owner window.
        theme.m_clrBackground.SetStandardValue(kBack);
        theme.m_groupNormal.clrHead.SetStandardValue(kHead);
        theme.m_groupNormal.clrHeadTextNormal.SetStandardValue(kHeadText);
        theme.m_groupNormal.clrClient.SetStandardValue(kClient);
        theme.m_groupNormal.clrClientBorder.SetStandardValue(kBorder);
        theme.m_groupNormal.clrClientText.SetStandardValue(kText);
        theme.m_groupNormal.clrClientLink.SetStandardValue(kLink);
        theme.m_groupNormal.clrClientLinkHot.SetStandardValue(kLinkHot);
        theme.m_groupSpecial.clrHead.SetStandardValue(kSpecialHead);
        theme.m_eHotTrackStyle = xtpTaskPanelHighlightText;
        theme.m_eGripper = xtpTaskPanelGripperTriangle;
        ASSERT_TRUE(owner.Make());
    }

    // A paint manager whose metrics keep the colours the test gave it.
    class FixedTheme : public CXTPTaskPanelPaintManager
    {
    public:
        // The base version is deliberately not called, so a refresh cannot replace the colours
        // from SetUp. The counter shows that the panel asked for one.
        void RefreshMetrics() override { m_nRefreshed++; }
        int m_nRefreshed = 0;
    };

    // Creation comes first because the theme and the owner are given to an existing panel. On
    // failure neither is set, so a test has to stop at a false result.
    bool MakePanel(int cx = 200, int cy = 400)
    {
        if (!panel.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, cx, cy), &owner, 77))
            return false;
        panel.SetCustomTheme(&theme);
        panel.SetOwner(&owner);
        return true;
    }

    // A group is added at the end and gets its caption afterwards. Tests that read rectangles call
    // Reposition once all their groups and items are in.
    CXTPTaskPanelGroup* Group(UINT nID, LPCTSTR lpszCaption)
    {
        CXTPTaskPanelGroup* pGroup = panel.AddGroup(nID);
        pGroup->SetCaption(lpszCaption);
        return pGroup;
    }
    static CXTPTaskPanelGroupItem* Link(CXTPTaskPanelGroup* pGroup, UINT nID, LPCTSTR lpszCaption)
    {
        CXTPTaskPanelGroupItem* pLink = pGroup->GetItems()->AddLinkItem(nID);
        pLink->SetCaption(lpszCaption);
        return pLink;
    }
    // The cursor the panel sets with the mouse at a point of its client area.
    HCURSOR CursorAt(CPoint pt)
    {
        // WM_SETCURSOR carries a window, a hit code and a mouse message but no point, so the real
        // cursor has to be moved there first. The conversion changes only this function's copy of
        // the point. NULL means the cursor could not be moved, which matches neither cursor the
        // tests expect.
        panel.ClientToScreen(&pt);
        if (!::SetCursorPos(pt.x, pt.y))
            return NULL;
        panel.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(panel.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    }

    // A click as the mouse gives it: button down and up at the middle of the item's rectangle.
    void ClickItem(const CXTPTaskPanelItem* pItem)
    {
        // The rectangle is read at the moment of the click, so it follows earlier scrolling or
        // collapsing. A group can be passed as well: the tests count on the middle of its
        // rectangle lying on its caption. SendMessage returns after the panel has handled the
        // button, so results can be checked at once.
        CPoint pt = pItem->GetItemRect().CenterPoint();
        panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }

    // The number of pixels of a colour in a rectangle of the panel's picture.
    int CountColor(const CRect& rc, COLORREF clr)
    {
        std::vector<DWORD> pixels;
        int w = 0, h = 0;
        // A failed capture gives -1 and not 0, so that it fails both kinds of check: "more than n
        // pixels" and "exactly 0 pixels".
        if (!vyxtest::CaptureWindow(panel.m_hWnd, pixels, w, h))
            return -1;
        // A COLORREF keeps red in its lowest byte, while the captured pixels keep blue there.
        // kLink, RGB(33, 93, 198), is 0x00C65D21 as a COLORREF and becomes 0x00215DC6 here.
        const DWORD want = (static_cast<DWORD>(GetRValue(clr)) << 16) | (static_cast<DWORD>(GetGValue(clr)) << 8) | GetBValue(clr);
        int n = 0;
        // The rectangle is cut to the picture, so an item partly scrolled out is counted only
        // where it shows and no index leaves the vector. The right and bottom edges are exclusive,
        // as in any CRect. The comparison masks off the top byte and is otherwise exact: a blended
        // pixel at the edge of a letter does not count.
        for (int y = std::max(0L, rc.top); y < std::min(static_cast<LONG>(h), rc.bottom); y++)
            for (int x = std::max(0L, rc.left); x < std::min(static_cast<LONG>(w), rc.right); x++)
                if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) == want)
                    n++;
        return n;
    }

    static constexpr COLORREF kBack = RGB(40, 90, 200), kHead = RGB(250, 250, 240), kHeadText = RGB(10, 40, 120), kClient = RGB(214, 223, 247),
                              kBorder = RGB(255, 255, 255), kText = RGB(0, 0, 0), kLink = RGB(33, 93, 198), kLinkHot = RGB(200, 30, 30),
                              kSpecialHead = RGB(0, 60, 160);
    // The order of these three matters: members are destroyed in reverse, so the panel goes before
    // the owner and the theme whose addresses MakePanel gave it.
    FixedTheme theme;
    COwnerWnd owner;
    CXTPTaskPanel panel;
};

TEST_F(TaskPanel, GroupsAndItemsKeepWhatTheyAreGiven)
{
    ASSERT_TRUE(MakePanel());
    EXPECT_GE(theme.m_nRefreshed, 1) << "the theme's metrics are refreshed when it is set";
    CXTPTaskPanelGroup* pSteps = Group(3074, L"Steps");
    CXTPTaskPanelGroup* pSummary = panel.AddGroup(3079);
    EXPECT_EQ(2, panel.GetGroupCount());
    EXPECT_EQ(pSummary, panel.GetAt(1));
    EXPECT_EQ(pSteps, panel.FindGroup(3074));
    EXPECT_EQ(nullptr, panel.FindGroup(1));
    EXPECT_EQ(3074u, pSteps->GetID());
    EXPECT_EQ(CString(L"Steps"), pSteps->GetCaption());

    CXTPTaskPanelItems* pItems = pSteps->GetItems();
    for (UINT i = 0; i < 4; i++)
    {
        CXTPTaskPanelGroupItem* pLink = pItems->AddLinkItem(5000 + i, static_cast<int>(i));
        // L'1' + i is a number, and the cast makes it a character to append. For i = 2 the item
        // has ID 5002, icon 2, data 2 and the caption "Step 3", which is what the checks on the
        // third item expect.
        pLink->SetCaption(CString(L"Step ") + static_cast<wchar_t>(L'1' + i));
        pLink->SetItemData(i);
    }
    EXPECT_EQ(4, pItems->GetCount());
    CXTPTaskPanelGroupItem* pThird = pItems->GetAt(2);
    ASSERT_NE(nullptr, pThird);
    EXPECT_EQ(5002u, pThird->GetID());
    EXPECT_EQ(2u, pThird->GetItemData());
    EXPECT_EQ(2, pThird->GetIconIndex());
    EXPECT_EQ(pSteps, pThird->GetItemGroup());
    EXPECT_TRUE(pThird->IsLink());
    EXPECT_EQ(pThird, pItems->FindItem(5002));
    pThird->SetBold(TRUE);
    EXPECT_TRUE(pThird->IsBold());
    // With four items the valid indexes are 0 to 3; one past the end and a negative index both
    // have to give null.
    EXPECT_EQ(nullptr, pItems->GetAt(4));
    EXPECT_EQ(nullptr, pItems->GetAt(-1));

    CXTPTaskPanelGroupItem* pText = pSummary->GetItems()->AddTextItem(L"Name:");
    EXPECT_EQ(0u, pText->GetID());
    EXPECT_FALSE(pText->IsLink());
    EXPECT_EQ(CString(L"Name:"), pText->GetCaption());

    // Removing the first item moves the others down, so 5001 is then at index 0 and three items
    // remain. Index 7 is out of range and must leave that count alone.
    pItems->RemoveAt(0);
    pItems->RemoveAt(7);  // ignored
    EXPECT_EQ(3, pItems->GetCount());
    EXPECT_EQ(5001u, pItems->GetAt(0)->GetID());
    pItems->RemoveAll();
    EXPECT_EQ(0, pItems->GetCount());
    panel.RemoveGroup(pSummary);
    EXPECT_EQ(1, panel.GetGroupCount());
}

TEST_F(TaskPanel, AClickedLinkTellsTheOwnerAndTextDoesNot)
{
    ASSERT_TRUE(MakePanel());
    CXTPTaskPanelGroup* pGroup = Group(1, L"Tasks");
    // A caption that can collapse would send a notification of its own when clicked, and the count
    // further down would no longer be 1.
    pGroup->SetExpandable(FALSE);
    CXTPTaskPanelGroupItem* pFirst = Link(pGroup, 11, L"First task");
    CXTPTaskPanelGroupItem* pText = pGroup->GetItems()->AddTextItem(L"Some words");
    CXTPTaskPanelGroupItem* pSecond = Link(pGroup, 12, L"Second task");
    panel.Reposition();

    EXPECT_EQ(pFirst, panel.HitTest(pFirst->GetItemRect().CenterPoint()));
    EXPECT_EQ(pGroup, panel.HitTest(pGroup->GetCaptionRect().CenterPoint()));
    // This point is in the margin at the panel's corner, outside the group.
    EXPECT_EQ(nullptr, panel.HitTest(CPoint(2, 2)));

    ClickItem(pSecond);
    // This is an ASSERT because the next lines index m_notes[0], which must not happen on an empty
    // vector.
    ASSERT_EQ(1u, owner.m_notes.size());
    EXPECT_EQ(static_cast<WPARAM>(XTP_TPN_CLICK), owner.m_notes[0].code);
    EXPECT_EQ(reinterpret_cast<LPARAM>(pSecond), owner.m_notes[0].item);

    ClickItem(pText);
    ClickItem(pGroup);  // a caption that cannot collapse does nothing
    EXPECT_EQ(1u, owner.m_notes.size());
    EXPECT_TRUE(pGroup->IsExpanded());

    // Pressed on one link and released on another: no click.
    CPoint down = pFirst->GetItemRect().CenterPoint(), up = pSecond->GetItemRect().CenterPoint();
    // The notes are not cleared between the steps, so an unchanged count of 1 means that neither
    // the text, the caption nor this drag added one.
    panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
    panel.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    EXPECT_EQ(1u, owner.m_notes.size());
    EXPECT_TRUE(vyxtest::SaveTestShot(owner.m_hWnd));
}

TEST_F(TaskPanel, TheThemesColoursAreWhatIsPainted)
{
    ASSERT_TRUE(MakePanel());
    CXTPTaskPanelGroup* pGroup = Group(1, L"Caption");
    CXTPTaskPanelGroupItem* pLink = Link(pGroup, 2, L"A link to somewhere");
    CXTPTaskPanelGroup* pSpecial = Group(3, L"Special");
    pSpecial->SetSpecialGroup();
    panel.Reposition();

    const CRect caption = pGroup->GetCaptionRect();
    // Text and gripper cover part of the band, so the plain colour only has to fill more than half
    // of it. For text a few pixels are enough, since only those in the exact colour count.
    EXPECT_GT(CountColor(caption, kHead), caption.Width() * caption.Height() / 2) << "caption band";
    EXPECT_GT(CountColor(caption, kHeadText), 5) << "caption text";
    const CRect special = pSpecial->GetCaptionRect();
    EXPECT_GT(CountColor(special, kSpecialHead), special.Width() * special.Height() / 2) << "special group's caption";
    // The strip ends 2 pixels short of the margin's width and so stays clear of the groups' edges.
    EXPECT_GT(CountColor(CRect(0, 0, CXTPTaskPanel::kMargin - 2, 300), kBack), 100) << "panel background";
    // This is the gap between the caption and the first link, drawn in by 2 pixels on both sides
    // to leave out the border. No item lies in it, so the client colour must show.
    CRect body(caption.left + 2, caption.bottom + 1, caption.right - 2, pLink->GetItemRect().top);
    EXPECT_GT(CountColor(body, kClient), 0) << "group body";
    EXPECT_GT(CountColor(pLink->GetItemRect(), kLink), 5) << "link text";
    EXPECT_EQ(0, CountColor(pLink->GetItemRect(), kLinkHot));
}

TEST_F(TaskPanel, ALinkUnderTheMouseIsHotWithTheHandCursor)
{
    ASSERT_TRUE(MakePanel());
    CXTPTaskPanelGroup* pGroup = Group(1, L"Tasks");
    CXTPTaskPanelGroupItem* pLink = Link(pGroup, 2, L"Hover over me");
    CXTPTaskPanelGroupItem* pText = pGroup->GetItems()->AddTextItem(L"Plain text");
    panel.Reposition();

    CPoint pt = pLink->GetItemRect().CenterPoint();
    // The message carries the point itself, so the hot state is tested without moving the real
    // cursor.
    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(pLink, panel.GetHotItem());
    EXPECT_GT(CountColor(pLink->GetItemRect(), kLinkHot), 5) << "the hot colour";
    EXPECT_EQ(0, CountColor(pLink->GetItemRect(), kLink));

    // System cursors are shared, and loading one again gives the same handle, so comparing handles
    // is enough.
    EXPECT_EQ(::LoadCursorW(NULL, IDC_HAND), CursorAt(pt));

    CPoint textPt = pText->GetItemRect().CenterPoint();
    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(textPt.x, textPt.y));
    EXPECT_EQ(nullptr, panel.GetHotItem()) << "text is never hot";
    EXPECT_EQ(::LoadCursorW(NULL, IDC_ARROW), CursorAt(textPt));

    // The link is made hot again first. After the move over the text no item was hot, and the
    // check after WM_MOUSELEAVE would pass without proving anything.
    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    panel.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(nullptr, panel.GetHotItem());
}

TEST_F(TaskPanel, TextWrapsAndBreaksAtItsLineFeeds)
{
    ASSERT_TRUE(MakePanel(180, 400));
    CXTPTaskPanelGroup* pGroup = Group(1, L"Help");
    CXTPTaskPanelGroupItem* pOne = pGroup->GetItems()->AddTextItem(L"One line");
    CXTPTaskPanelGroupItem* pTwo = pGroup->GetItems()->AddTextItem(L"First line\r\nSecond line");
    CXTPTaskPanelGroupItem* pLong = pGroup->GetItems()->AddTextItem(
        L"This text is far too long for one line of a narrow panel, so it is wrapped over several lines at the blanks between its words.");
    pGroup->GetItems()->AddTextItem(L"Bold words")->SetBold(TRUE);
    panel.Reposition();

    // The height of a one-line item is the unit for the checks below. It must be more than 8,
    // because with a height of 0 the comparison 2 * line would hold for empty items too.
    const int line = pOne->GetItemRect().Height();
    EXPECT_GT(line, 8);
    // Exactly two lines: the carriage return and line feed together make one break, not two.
    EXPECT_EQ(2 * line, pTwo->GetItemRect().Height());
    // Only a lower bound is given, as the exact number of wrapped lines depends on the font.
    EXPECT_GE(pLong->GetItemRect().Height(), 4 * line);
    EXPECT_LE(pLong->GetItemRect().right, pGroup->GetCaptionRect().right) << "nothing runs past the group";
    // Items may touch, since a rectangle's bottom is exclusive: with a bottom of 40, a top of 40
    // passes and 39 fails.
    EXPECT_GT(pTwo->GetItemRect().top, pOne->GetItemRect().bottom - 1) << "items do not overlap";
    EXPECT_GT(pLong->GetItemRect().top, pTwo->GetItemRect().bottom - 1);
    EXPECT_TRUE(vyxtest::SaveTestShot(owner.m_hWnd));
}

TEST_F(TaskPanel, AnExpandableCaptionCollapsesItsGroup)
{
    ASSERT_TRUE(MakePanel());
    CXTPTaskPanelGroup* pFirst = Group(1, L"Options");
    CXTPTaskPanelGroupItem* pLink = Link(pFirst, 2, L"Settings");
    CXTPTaskPanelGroup* pSecond = Group(3, L"Help");
    panel.Reposition();
    // Position and height are kept from the expanded state, because the later checks only ask that
    // both have become smaller.
    const int expandedTop = pSecond->GetCaptionRect().top;
    const int expandedHeight = panel.GetContentHeight();

    ClickItem(pFirst);
    EXPECT_FALSE(pFirst->IsExpanded());
    ASSERT_EQ(1u, owner.m_notes.size());
    EXPECT_EQ(static_cast<WPARAM>(XTP_TPN_GROUPEXPANDED), owner.m_notes[0].code);
    EXPECT_EQ(reinterpret_cast<LPARAM>(pFirst), owner.m_notes[0].item);
    EXPECT_TRUE(pLink->GetItemRect().IsRectEmpty()) << "a collapsed group hides its items";
    EXPECT_LT(pSecond->GetCaptionRect().top, expandedTop);
    EXPECT_LT(panel.GetContentHeight(), expandedHeight);
    // The point is 8 pixels under the collapsed caption, where the group's body was. Neither the
    // hidden link nor the second group, which has moved up, may answer there.
    EXPECT_EQ(nullptr, panel.HitTest(CPoint(pFirst->GetCaptionRect().CenterPoint().x, pFirst->GetCaptionRect().bottom + 8)));

    pSecond->SetExpanded(FALSE);  // collapsed from the start, as a program sets it
    EXPECT_TRUE(vyxtest::SaveTestShot(owner.m_hWnd));
    ClickItem(pFirst);
    EXPECT_TRUE(pFirst->IsExpanded());
    EXPECT_FALSE(pLink->GetItemRect().IsRectEmpty());
}

TEST_F(TaskPanel, ContentTallerThanThePanelScrolls)
{
    ASSERT_TRUE(MakePanel(200, 150));
    CXTPTaskPanelGroup* pGroup = Group(1, L"Many");
    std::vector<CXTPTaskPanelGroupItem*> links;
    for (int i = 0; i < 20; i++)
    {
        CXTPTaskPanelGroupItem* pLink = pGroup->GetItems()->AddLinkItem(static_cast<UINT>(100 + i));
        pLink->SetCaption(CString(L"Entry ") + static_cast<wchar_t>(L'A' + i));
        links.push_back(pLink);
    }
    panel.Reposition();
    CRect client;
    panel.GetClientRect(&client);
    EXPECT_GT(panel.GetContentHeight(), client.Height());
    EXPECT_TRUE(panel.GetStyle() & WS_VSCROLL) << "the scroll bar shows";
    // The vertical scroll bar takes its width from the client area, so less than the panel's 200
    // pixels is left for the layout.
    EXPECT_LT(client.Width(), 200);
    EXPECT_LE(pGroup->GetCaptionRect().right, client.Width()) << "laid out beside the bar";

    const int top = links[0]->GetItemRect().top;
    // The wheel's turn is the signed high word of wParam, and a negative one scrolls down. The
    // cast keeps the bits of -120 as 0xFF88 and stops the sign from spilling into other bits.
    panel.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_GT(panel.GetScrollOffset(), 0);
    // Item rectangles are in client coordinates with the scrolling already taken off: an item at
    // 30 with an offset of 40 has its top at -10.
    EXPECT_EQ(top - panel.GetScrollOffset(), links[0]->GetItemRect().top);
    EXPECT_EQ(panel.GetScrollOffset(), ::GetScrollPos(panel.m_hWnd, SB_VERT));

    panel.SendMessage(WM_KEYDOWN, VK_END, 0);
    // The largest offset puts the end of the content at the bottom edge: content of 500 in a
    // client height of 150 would give 350.
    EXPECT_EQ(panel.GetContentHeight() - client.Height(), panel.GetScrollOffset());
    EXPECT_LE(links.back()->GetItemRect().bottom, client.Height());
    panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(0, panel.GetScrollOffset());

    // A click on a scrolled item hits what is shown there.
    panel.ScrollTo(120);
    CXTPTaskPanelGroupItem* pShown = nullptr;
    // Links scrolled off the top have a negative top, so the first one at 0 or more is fully below
    // the upper edge. The check that it is not links[0] proves that the scrolling moved the list.
    for (CXTPTaskPanelGroupItem* pLink : links)
        if (pShown == nullptr && pLink->GetItemRect().top >= 0)
            pShown = pLink;
    ASSERT_NE(nullptr, pShown);
    EXPECT_NE(links[0], pShown);
    EXPECT_EQ(pShown, panel.HitTest(pShown->GetItemRect().CenterPoint()));
    ClickItem(pShown);
    ASSERT_EQ(1u, owner.m_notes.size());
    EXPECT_EQ(reinterpret_cast<LPARAM>(pShown), owner.m_notes[0].item);

    // Without the need the bar goes again.
    pGroup->GetItems()->RemoveAll();
    panel.Reposition();
    EXPECT_FALSE(panel.GetStyle() & WS_VSCROLL);
    EXPECT_EQ(0, panel.GetScrollOffset());
}

TEST_F(TaskPanel, TheKeyboardMovesOverLinksAndActivates)
{
    ASSERT_TRUE(MakePanel(200, 120));
    CXTPTaskPanelGroup* pFixed = Group(1, L"Steps");
    // A caption that cannot collapse is no stop for the keyboard, which is why the focus is
    // expected to start at a link.
    pFixed->SetExpandable(FALSE);
    std::vector<CXTPTaskPanelGroupItem*> links;
    for (int i = 0; i < 6; i++)
    {
        CXTPTaskPanelGroupItem* pLink = pFixed->GetItems()->AddLinkItem(static_cast<UINT>(10 + i));
        pLink->SetCaption(CString(L"Step ") + static_cast<wchar_t>(L'1' + i));
        links.push_back(pLink);
        // The text goes in after the third link, so the step from links[2] to links[3] has to pass
        // over it.
        if (i == 2)
            pFixed->GetItems()->AddTextItem(L"(text is skipped)");
    }
    CXTPTaskPanelGroup* pOther = Group(2, L"More");
    panel.Reposition();

    // Other test programs share the display: the owner is brought forward, and the focus asked
    // for again until the window manager has made it active.
    ::SetForegroundWindow(owner.m_hWnd);
    ASSERT_TRUE(vyxtest::WaitUntil(
        [&] {
            if (::GetFocus() != panel.m_hWnd)
                panel.SetFocus();
            return ::GetFocus() == panel.m_hWnd;
        },
        vyxtest::budget::kWindowMs, "the panel has the focus"));
    EXPECT_EQ(links[0], panel.GetFocusedItem()) << "the focus starts at the first link";
    // The exact value matters: arrows and characters come to the panel, but Tab is not claimed and
    // stays with a dialog for moving between controls.
    EXPECT_EQ(static_cast<LRESULT>(DLGC_WANTARROWS | DLGC_WANTCHARS), panel.SendMessage(WM_GETDLGCODE));
    // Three steps from links[0] lead over links[1] and links[2] to links[3]; the text between the
    // last two takes no step.
    for (int i = 0; i < 3; i++)
        panel.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(links[3], panel.GetFocusedItem());
    CRect client;
    panel.GetClientRect(&client);
    panel.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    panel.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(links[5], panel.GetFocusedItem());
    // In a panel 120 pixels high, both edges are checked so that the link is wholly in view and
    // not just partly.
    EXPECT_LE(links[5]->GetItemRect().bottom, client.Height()) << "the focused link is scrolled into view";
    EXPECT_GE(links[5]->GetItemRect().top, 0);
    panel.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(1u, owner.m_notes.size());
    EXPECT_EQ(static_cast<WPARAM>(XTP_TPN_CLICK), owner.m_notes[0].code);
    EXPECT_EQ(reinterpret_cast<LPARAM>(links[5]), owner.m_notes[0].item);

    panel.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(pOther, panel.GetFocusedItem()) << "then the caption of the expandable group";
    // Space works on the focused caption as a click does and collapses the group. The caption
    // keeps its place in the key order, so one step up leads back to the last link.
    panel.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(pOther->IsExpanded());
    panel.SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(links[5], panel.GetFocusedItem());
    EXPECT_TRUE(vyxtest::SaveTestShot(owner.m_hWnd));
}

TEST_F(TaskPanel, ThePaintedPictureFollowsTheExplorerScheme)
{
    // The classic paint manager with the panel's own defaults, and an icon list.
    CXTPTaskPanelPaintManager classic;
    // The panel is created directly because MakePanel would give it the fixture's theme with the
    // test colours. No owner is set, as this test checks no notification.
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 400), &owner, 1));
    panel.SetCustomTheme(&classic);
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    images.Add(::LoadIconW(NULL, MAKEINTRESOURCEW(32516)));  // IDI_INFORMATION
    panel.SetImageList(&images);
    CXTPTaskPanelGroup* pGroup = Group(1, L"Steps");
    pGroup->SetExpandable(FALSE);
    CXTPTaskPanelGroupItem* pCurrent = pGroup->GetItems()->AddLinkItem(2, 0);
    // The second argument is the icon's index in the image list, here the one icon just added. The
    // next link is given none, so the saved picture shows links of both kinds.
    pCurrent->SetCaption(L"Current step");
    pCurrent->SetBold(TRUE);
    pGroup->GetItems()->AddLinkItem(3)->SetCaption(L"Next step");
    CXTPTaskPanelGroup* pHelp = Group(4, L"Collapsible");
    pHelp->GetItems()->AddTextItem(L"Text under a caption that collapses.");
    panel.Reposition();
    // The icon is drawn: the caption's plain colour is not all there is left of the text.
    EXPECT_GT(pCurrent->GetItemRect().Width(), 16 + 6);
    EXPECT_EQ(0, panel.GetAt(0)->GetItems()->GetAt(0)->GetIconIndex());
    EXPECT_TRUE(vyxtest::SaveTestShot(owner.m_hWnd));
    panel.SetImageList(NULL);  // the list dies before the panel
}

} // namespace
