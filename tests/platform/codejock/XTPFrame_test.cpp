// The toolkit's frame: ribbon with tabs, system button and quick access, status bar panes with a
// hosted control and markup, skins that recolour the bars, all as real windows in the frame.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxres.h>
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "XTToolkitPro.h"

namespace {

// MFC's application object registers itself when constructed. As a global it exists before a test
// creates a frame.
class CToolkitTestApp : public CWinApp
{
public:
    CToolkitTestApp() : CWinApp(L"Toolkit Tests") {}
};
CToolkitTestApp theApp;

const UINT ID_CMD_NEW = 57600;
const UINT ID_CMD_OPEN = 57601;
const UINT ID_PANE_QUOTA = 1001;
const UINT ID_PANE_BRAND = 1000;
const UINT ID_PANE_PROGRESS = 10002;

// OnCreate builds the bars, and the handlers record what arrives so that the tests can read it
// afterwards. The frame must be made with new, because an MFC frame deletes itself when its window
// is destroyed.
class CTestFrame : public CXTPFrameWnd
{
public:
    CXTPStatusBar m_wndStatusBar;
    // Created by the command bars from its runtime class and not deleted here. NULL until OnCreate
    // has added the ribbon.
    CXTPRibbonBar* m_pRibbon = NULL;
    CProgressCtrl m_wndProgress;
    std::vector<int> m_tabChanges;  // the ribbon's selected position at each TCN_SELCHANGE
    std::vector<UINT> m_commands;
    // Read by OnUpdateNew on each update, so a change shows on the button after the next update
    // and not at once.
    BOOL m_bNewEnabled = TRUE;
    int m_nResets = 0;

protected:
    // Returning -1 from a step makes the creation of the window fail, which the fixture's ASSERT
    // on Create then reports.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        if (CXTPFrameWnd::OnCreate(lpcs) == -1)
            return -1;
        // The one separator becomes the message pane at index 0. The panes added below follow as
        // progress 1, quota 2 and brand 3, and the tests use these positions.
        static const UINT indicators[] = {ID_SEPARATOR};
        // AFX_IDW_STATUS_BAR is the ID by which an MFC frame finds its message bar. With another
        // ID, SetMessageText would not get to pane 0.
        if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) || !m_wndStatusBar.SetIndicators(indicators, 1))
            return -1;
        // The command bars have to be set up before GetCommandBars is used for the theme and the
        // ribbon.
        if (!InitCommandBars())
            return -1;
        CXTPCommandBars* pBars = GetCommandBars();
        pBars->SetTheme(xtpThemeRibbon);
        m_wndStatusBar.SetCommandBars(pBars);
        m_wndStatusBar.EnableMarkup(TRUE);
        // This position is provisional: once AddControl has tied the control to its pane, its left
        // edge follows the pane.
        m_wndProgress.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 6, 70, 16), &m_wndStatusBar, 1);
        m_wndStatusBar.AddIndicator(ID_PANE_PROGRESS)->SetWidth(70);
        // The control is attached by the pane's ID, so the pane is added first.
        m_wndStatusBar.AddControl(&m_wndProgress, ID_PANE_PROGRESS, FALSE);
        m_wndStatusBar.AddIndicator(ID_PANE_QUOTA)->SetWidth(200);
        // Three panes exist at this point, so the index is 3 - 1 = 2, the quota pane. Moving this
        // line below the next one would make it 3.
        m_wndStatusBar.SetRibbonDividerIndex(m_wndStatusBar.GetPaneCount() - 1);
        // This pane gets no SetWidth, so its width follows from its text, measured without the
        // tags.
        m_wndStatusBar.AddIndicator(ID_PANE_BRAND)->SetText(L"<TextBlock><Bold><Run Foreground='#365f91'>Powered by </Run> <Run Foreground='Black'>Pelloran</Run></Bold></TextBlock>");
        // The cast gives NULL when no bar was added or when it is of another class, so one check
        // covers both.
        m_pRibbon = DYNAMIC_DOWNCAST(CXTPRibbonBar, pBars->Add(L"The Ribbon", xtpBarTop, RUNTIME_CLASS(CXTPRibbonBar)));
        if (m_pRibbon == NULL)
            return -1;
        m_pRibbon->ShowGroups(FALSE);
        m_pRibbon->AddSystemButton(37783);
        // The tabs take positions 0, 1 and 2 in the order they are added, which the tab test
        // relies on.
        m_pRibbon->AddTab(L"Welcome");
        m_pRibbon->AddTab(L"Backup");
        m_pRibbon->AddTab(L"Restore");
        CXTPControl* pPopup = m_pRibbon->GetControls()->Add(xtpControlPopup, 37800, L"Help");
        pPopup->SetFlags(xtpFlagRightAlign);
        m_pRibbon->GetQuickAccessControls()->Add(xtpControlButton, ID_CMD_NEW, L"New");
        m_pRibbon->GetQuickAccessControls()->Add(xtpControlButton, ID_CMD_OPEN, L"Open");
        // Stores the present quick access set as the one Reset goes back to. It has to come after
        // both buttons, or a reset would not bring them back.
        m_pRibbon->GetQuickAccessControls()->CreateOriginalControls();
        return 0;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
        // Both the ID and the code must match, so other notifications still go to the base class.
        if (pHdr->idFrom == XTP_ID_RIBBONCONTROLTAB && pHdr->code == TCN_SELCHANGE) {
            // The position is asked of the ribbon during the notification, so it is already the
            // new one: 2 after a change to Restore.
            m_tabChanges.push_back(m_pRibbon->GetCurrentTabIndex());
            *pResult = 0;
            // TRUE tells MFC that the message is dealt with and ends its routing.
            return TRUE;
        }
        return CXTPFrameWnd::OnNotify(wParam, lParam, pResult);
    }
    afx_msg void OnNew() { m_commands.push_back(ID_CMD_NEW); }
    afx_msg void OnOpen() { m_commands.push_back(ID_CMD_OPEN); }
    // MFC calls this through the message map whenever the state of New is asked for, and Enable
    // passes the flag on to the button.
    afx_msg void OnUpdateNew(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bNewEnabled); }
    afx_msg LRESULT OnReset(WPARAM, LPARAM lParam)
    {
        ++m_nResets;
        // lParam carries the bar being reset, handled here through its base class.
        reinterpret_cast<CXTPCommandBar*>(lParam)->GetControls()->RemoveAll();
        return FALSE;  // the bar takes its original set after this
    }
    DECLARE_MESSAGE_MAP()
};

// The quick access buttons have no handlers of their own. Their clicks and update requests come in
// as ordinary commands and are matched by ID here.
BEGIN_MESSAGE_MAP(CTestFrame, CXTPFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_CMD_NEW, &CTestFrame::OnNew)
    ON_COMMAND(ID_CMD_OPEN, &CTestFrame::OnOpen)
    ON_UPDATE_COMMAND_UI(ID_CMD_NEW, &CTestFrame::OnUpdateNew)
    ON_MESSAGE(WM_XTP_CUSTOMIZATION_RESET, &CTestFrame::OnReset)
END_MESSAGE_MAP()

class XTPFrameTest : public testing::Test
{
protected:
    // The image and skin managers are shared by the whole process, so colours loaded by an earlier
    // test are dropped before the frame is built.
    void SetUp() override
    {
        XTPResourceImages()->Reset();
        XTPSkinManager()->RemoveSkin();
        m_pFrame = new CTestFrame;
        ASSERT_TRUE(m_pFrame->Create(NULL, L"Toolkit frame", WS_OVERLAPPEDWINDOW, CRect(10, 10, 810, 610)));
        m_pFrame->ShowWindow(SW_SHOW);
        m_pFrame->RecalcLayout();
        // Handles the messages left by showing and laying out the frame, so the tests measure
        // settled windows.
        vyxtest::PumpPending();
    }
    void TearDown() override
    {
        if (m_pFrame && ::IsWindow(m_pFrame->GetSafeHwnd()))
            m_pFrame->DestroyWindow();  // deletes the frame
        // Cleared again at the end, so that tests outside this fixture also start with the system
        // look.
        XTPResourceImages()->Reset();
        XTPSkinManager()->RemoveSkin();
    }
    // GetWindowRect gives screen coordinates. They are converted to the frame's client area, where
    // the top left corner is (0, 0), so they can be compared with GetClientRect.
    CRect ChildRect(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetWindowRect(rc);
        m_pFrame->ScreenToClient(rc);
        return rc;
    }
    CTestFrame* m_pFrame = NULL;
};

TEST_F(XTPFrameTest, TheRibbonTopsTheFrameAndTheStatusBarClosesIt)
{
    CRect rcClient;
    m_pFrame->GetClientRect(rcClient);
    const CRect rcRibbon = ChildRect(m_pFrame->m_pRibbon);
    const CRect rcStatus = ChildRect(&m_pFrame->m_wndStatusBar);
    EXPECT_EQ(0, rcRibbon.top);
    EXPECT_EQ(rcClient.Width(), rcRibbon.Width());
    EXPECT_EQ(m_pFrame->m_pRibbon->GetBarHeight(), rcRibbon.Height());
    EXPECT_EQ(rcClient.bottom, rcStatus.bottom);
    EXPECT_GT(rcStatus.Height(), 10);
    // Groups hidden: just the top row and the tab row.
    m_pFrame->m_pRibbon->ShowGroups(TRUE);
    // The height is taken with the groups shown, then they are hidden again, so the saved picture
    // shows the frame as it was built.
    const int withGroups = m_pFrame->m_pRibbon->GetBarHeight();
    m_pFrame->m_pRibbon->ShowGroups(FALSE);
    EXPECT_LT(m_pFrame->m_pRibbon->GetBarHeight(), withGroups);
    EXPECT_EQ(L"The Ribbon", std::wstring(m_pFrame->m_pRibbon->GetTitle()));
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pFrame->GetSafeHwnd(), vyxtest::ShotPath(L"XTPFrameTest.Frame")));
}

TEST_F(XTPFrameTest, ATabChosenOnTheTabControlReachesTheFrame)
{
    CXTPRibbonBar* pRibbon = m_pFrame->m_pRibbon;
    ASSERT_EQ(3, pRibbon->GetTabCount());
    CTabCtrl* pTabs = pRibbon->GetTabControl();
    EXPECT_EQ(XTP_ID_RIBBONCONTROLTAB, pTabs->GetDlgCtrlID());
    EXPECT_EQ(3, pTabs->GetItemCount());
    // As a click does: the tab control selects, then notifies its parent.
    pTabs->SetCurSel(2);
    // SetCurSel sends no notification by itself, so the header that a click would produce is
    // filled in by hand.
    NMHDR hdr = {pTabs->GetSafeHwnd(), XTP_ID_RIBBONCONTROLTAB, static_cast<UINT>(TCN_SELCHANGE)};
    // Sent to the ribbon because it is the tab control's parent. The frame's record below proves
    // that the ribbon passes it on.
    pRibbon->SendMessage(WM_NOTIFY, XTP_ID_RIBBONCONTROLTAB, reinterpret_cast<LPARAM>(&hdr));
    ASSERT_EQ(1u, m_pFrame->m_tabChanges.size());
    EXPECT_EQ(2, m_pFrame->m_tabChanges[0]);
    // Selecting by program does not notify.
    EXPECT_TRUE(pRibbon->SetCurrentTab(1));
    EXPECT_EQ(1, pRibbon->GetCurrentTabIndex());
    EXPECT_EQ(L"Backup", std::wstring(pRibbon->GetSelectedTab()->GetCaption()));
    // With three tabs the last position is 2, so 3 is refused, and the refusal does not notify the
    // frame either.
    EXPECT_FALSE(pRibbon->SetCurrentTab(3));
    EXPECT_EQ(1u, m_pFrame->m_tabChanges.size());
    pRibbon->RemoveAllTabs();
    EXPECT_EQ(0, pTabs->GetItemCount());
    EXPECT_EQ(NULL, pRibbon->GetSelectedTab());
}

TEST_F(XTPFrameTest, QuickAccessButtonsSendTheirCommandsAndFollowTheUpdateHandlers)
{
    CXTPRibbonBar* pRibbon = m_pFrame->m_pRibbon;
    CXTPControl* pOpen = pRibbon->GetQuickAccessControls()->FindControl(ID_CMD_OPEN);
    ASSERT_NE(nullptr, pOpen);
    // The rectangle is in the ribbon's client coordinates, so its centre serves both the hit test
    // and the mouse message.
    const CRect rc = pOpen->GetRect();
    ASSERT_FALSE(rc.IsRectEmpty());
    EXPECT_EQ(pOpen, pRibbon->HitTest(rc.CenterPoint()));
    // Pressing the button is enough to send the command; no WM_LBUTTONUP follows.
    pRibbon->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.CenterPoint().x, rc.CenterPoint().y));
    ASSERT_EQ(1u, m_pFrame->m_commands.size());
    EXPECT_EQ(ID_CMD_OPEN, m_pFrame->m_commands[0]);

    // The frame disables New: the idle update reaches the button, and a click does nothing.
    m_pFrame->m_bNewEnabled = FALSE;
    // MFC sends this message when its message loop is idle. No such loop runs here, so the test
    // sends it itself.
    pRibbon->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CXTPControl* pNew = pRibbon->GetQuickAccessControls()->FindControl(ID_CMD_NEW);
    EXPECT_FALSE(pNew->GetEnabled());
    // Goes past the mouse handling straight to the command, which shows that a disabled control is
    // also stopped here: the count stays at 1.
    pRibbon->ExecuteControl(pNew);
    EXPECT_EQ(1u, m_pFrame->m_commands.size());
    m_pFrame->m_bNewEnabled = TRUE;
    // Runs the same update handlers by a direct call instead of the idle message.
    pRibbon->UpdateControls();
    EXPECT_TRUE(pNew->GetEnabled());

    // A reset asks the frame first, then restores the stored set.
    pRibbon->GetQuickAccessControls()->Remove(pOpen);
    EXPECT_EQ(1, pRibbon->GetQuickAccessControls()->GetCount());
    // The set goes from one button back to two, with Open at position 1 again, as
    // CreateOriginalControls stored it.
    pRibbon->Reset();
    EXPECT_EQ(1, m_pFrame->m_nResets);
    ASSERT_EQ(2, pRibbon->GetQuickAccessControls()->GetCount());
    EXPECT_EQ(static_cast<int>(ID_CMD_OPEN), pRibbon->GetQuickAccessControls()->GetAt(1)->GetID());
}

TEST_F(XTPFrameTest, PanesShowWhileCustomizationVisibleAndHostTheirControl)
{
    CXTPStatusBar& bar = m_pFrame->m_wndStatusBar;
    ASSERT_EQ(4, bar.GetPaneCount());
    EXPECT_EQ(2, bar.GetRibbonDividerIndex());
    EXPECT_EQ(1, bar.CommandToIndex(ID_PANE_PROGRESS));
    EXPECT_EQ(-1, bar.CommandToIndex(4711));
    EXPECT_EQ(NULL, bar.AddIndicator(ID_PANE_QUOTA)) << "an id is taken once";
    // The progress control became the bar's child, inside its pane.
    EXPECT_EQ(bar.GetSafeHwnd(), ::GetParent(m_pFrame->m_wndProgress.GetSafeHwnd()));
    CRect rcPane, rcCtrl;
    // Pane rectangles are in the bar's client coordinates, so the control's screen rectangle is
    // converted before the two are compared.
    bar.GetItemRect(1, rcPane);
    m_pFrame->m_wndProgress.GetWindowRect(rcCtrl);
    bar.ScreenToClient(rcCtrl);
    EXPECT_EQ(rcPane.left, rcCtrl.left);
    EXPECT_LE(rcCtrl.right, rcPane.right);

    CXTPStatusBarPane* pQuota = bar.FindPane(ID_PANE_QUOTA);
    pQuota->SetCustomizationVisible(FALSE);
    bar.FindPane(ID_PANE_PROGRESS)->SetCustomizationVisible(FALSE);
    // Both panes are marked first and laid out once. The rectangles below are read after this
    // call.
    bar.RecalcPanes();
    EXPECT_FALSE(pQuota->GetCustomizationVisible());
    // A hidden pane keeps its index and has an empty rectangle, so the brand pane is still number
    // 3.
    bar.GetItemRect(2, rcPane);
    EXPECT_TRUE(rcPane.IsRectEmpty());
    EXPECT_FALSE(m_pFrame->m_wndProgress.IsWindowVisible());
    // The message pane takes what the shown panes leave.
    CRect rcMessage, rcBrand, rcBar;
    bar.GetClientRect(rcBar);
    bar.GetItemRect(0, rcMessage);
    bar.GetItemRect(3, rcBrand);
    EXPECT_GT(rcMessage.Width(), rcBar.Width() / 2);
    // The brand pane was never given a width, so it gets the measured text plus 8 pixels.
    EXPECT_EQ(bar.MeasurePaneText(bar.GetPane(3)) + 8, rcBrand.Width()) << "toolkit default width: the text's";
    EXPECT_EQ(rcBrand.Width(), bar.GetPaneWidth(3));

    pQuota->SetCustomizationVisible(TRUE);
    bar.SetPaneText(2, L"Used 1.5 GB of 10 GB");
    // Replaces the width of 200 set when the frame was created.
    bar.SetPaneWidth(2, 150);
    bar.GetItemRect(2, rcPane);
    EXPECT_EQ(150, rcPane.Width());
    EXPECT_EQ(L"Used 1.5 GB of 10 GB", std::wstring(bar.GetPaneText(2)));
    // The frame's message text lands in the message pane.
    m_pFrame->SetMessageText(L"Ready");
    EXPECT_EQ(L"Ready", std::wstring(bar.GetPaneText(0)));
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pFrame->GetSafeHwnd(), vyxtest::ShotPath(L"XTPFrameTest.StatusPanes")));
}

TEST(XTPStatusBarMarkup, RunsKeepTheirColourAndWeight)
{
    // The blank between the two Run elements counts as text and becomes a run of its own, which
    // makes three runs.
    const auto runs = CXTPStatusBar::ParseMarkup(
        L"<TextBlock VerticalAlignment='Center'><Bold><Run Foreground='#365f91'>Powered by </Run> <Run Foreground='Black'>Pelloran</Run></Bold></TextBlock>");
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(L"Powered by ", std::wstring(runs[0].strText));
    EXPECT_EQ(RGB(0x36, 0x5f, 0x91), runs[0].clrText);
    EXPECT_TRUE(runs[0].bBold);
    EXPECT_EQ(L" ", std::wstring(runs[1].strText));
    EXPECT_EQ(L"Pelloran", std::wstring(runs[2].strText));
    EXPECT_EQ(RGB(0, 0, 0), runs[2].clrText);
    EXPECT_TRUE(runs[2].bBold);

    // Text without tags gives a single run, and CLR_DEFAULT says that no colour was named for it.
    const auto plain = CXTPStatusBar::ParseMarkup(L"Ready");
    ASSERT_EQ(1u, plain.size());
    EXPECT_EQ(CLR_DEFAULT, plain[0].clrText);
    EXPECT_FALSE(plain[0].bBold);
    // Text that follows a closed Run is kept as a second run with normal weight.
    const auto outside = CXTPStatusBar::ParseMarkup(L"<TextBlock><Run>inner</Run> after</TextBlock>");
    ASSERT_EQ(2u, outside.size());
    EXPECT_FALSE(outside[1].bBold);
}

TEST(XTPColorTable, ColoursParseInTheirThreeForms)
{
    // Accepted are # with exactly six hex digits, and exactly three decimal numbers from 0 to 255
    // parted by blanks or commas, with blanks around them allowed. The refused rows each break one
    // of these rules: five digits, a letter past f, 256, too few or too many numbers, no text, a
    // colour name.
    const struct { const wchar_t* text; bool ok; COLORREF clr; } cases[] = {
        {L"#365f91", true, RGB(0x36, 0x5f, 0x91)}, {L" 10 20 30 ", true, RGB(10, 20, 30)}, {L"1,2,3", true, RGB(1, 2, 3)},
        {L"#12345", false, 0}, {L"#12345g", false, 0}, {L"256 0 0", false, 0}, {L"1 2", false, 0}, {L"1 2 3 4", false, 0}, {L"", false, 0}, {L"red", false, 0},
    };
    for (const auto& c : cases) {
        COLORREF clr = 0x12345678;
        EXPECT_EQ(c.ok, !!CXTPColorTable::ParseColor(c.text, clr)) << c.text;
        // The colour is compared for accepted texts alone; what a refused text leaves in clr is
        // not part of the check.
        if (c.ok) {
            EXPECT_EQ(c.clr, clr) << c.text;
        }
    }
}

// Looks for one pixel of exactly this colour in a capture of the window. A failed capture gives
// false, just as an absent colour does.
bool HasColour(HWND hWnd, COLORREF clr)
{
    std::vector<DWORD> pixels;
    int cx = 0, cy = 0;
    if (!vyxtest::CaptureWindow(hWnd, pixels, cx, cy))
        return false;
    // Captured pixels hold red in the high byte and blue in the low one, the reverse of COLORREF.
    // RGB(150, 20, 30) is 0x1E1496 as a COLORREF and is looked for as 0x96141E.
    const DWORD want = (GetRValue(clr) << 16) | (GetGValue(clr) << 8) | GetBValue(clr);
    for (DWORD p : pixels)
        if ((p & 0xFFFFFF) == want)
            return true;
    return false;
}

TEST_F(XTPFrameTest, SkinFilesRecolourTheBarsAndAMissingFileLeavesTheSystemLook)
{
    vyxtest::TempDir dir;
    // The image file is plain ini text in spite of its extension. The second section repeats
    // RibbonBackground with another colour, which shows that values come from the named section.
    const std::wstring images = dir.WriteFile(L"Office2007.dll",
        "; resource images\r\n[OFFICE2007BLACK_INI]\r\nRibbonBackground=#203040\r\nStatusBarBackground=150 20 30\r\nbogus=not a colour\r\n[OTHER]\r\nRibbonBackground=#000000\r\n");
    const std::wstring skin = dir.WriteFile(L"Vista.cjstyles", "[NORMALBLACK_INI]\r\nButtonFace=#405060\r\n");
    // Taken before a skin is loaded, as the value to return to at the end.
    const COLORREF clrSystemFace = GetXtremeColor(COLOR_BTNFACE);

    EXPECT_FALSE(XTPResourceImages()->SetHandle((dir / L"missing.dll").c_str(), L"OFFICE2007BLACK_INI"));
    EXPECT_FALSE(XTPResourceImages()->SetHandle(images.c_str(), L"NOSUCH_INI"));
    // Neither the missing file nor the missing section may leave something half loaded.
    EXPECT_FALSE(XTPResourceImages()->IsLoaded());
    EXPECT_FALSE(HasColour(m_pFrame->m_wndStatusBar.GetSafeHwnd(), RGB(150, 20, 30)));

    ASSERT_TRUE(XTPResourceImages()->SetHandle(images.c_str(), L"OFFICE2007BLACK_INI"));
    // Keys are found without regard to case: the file spells this one RibbonBackground.
    EXPECT_EQ(RGB(0x20, 0x30, 0x40), XTPResourceImages()->GetImageColor(L"ribbonbackground", 0));
    // The key exists but its value is no colour, so the caller's default comes back.
    EXPECT_EQ(RGB(1, 2, 3), XTPResourceImages()->GetImageColor(L"bogus", RGB(1, 2, 3)));
    // The test asks for no new layout or repaint, so the capture shows that loading the images is
    // enough to recolour the bars.
    EXPECT_TRUE(HasColour(m_pFrame->m_wndStatusBar.GetSafeHwnd(), RGB(150, 20, 30)));
    EXPECT_TRUE(HasColour(m_pFrame->m_pRibbon->GetSafeHwnd(), RGB(0x20, 0x30, 0x40)));

    XTPSkinManager()->SetAutoApplyNewThreads(FALSE);
    EXPECT_FALSE(XTPSkinManager()->GetAutoApplyNewThreads());
    ASSERT_TRUE(XTPSkinManager()->LoadSkin(skin.c_str(), L"NORMALBLACK_INI"));
    // The free function and the manager must agree, as both answer from the loaded skin.
    EXPECT_EQ(RGB(0x40, 0x50, 0x60), GetXtremeColor(COLOR_BTNFACE));
    EXPECT_EQ(RGB(0x40, 0x50, 0x60), XTPSkinManager()->GetSysColor(COLOR_BTNFACE));
    // Takes this one window out of skinning, identified by its handle; the skin itself stays
    // loaded.
    XTPSkinManager()->Remove(m_pFrame->GetSafeHwnd());
    EXPECT_TRUE(XTPSkinManager()->IsRemoved(m_pFrame->GetSafeHwnd()));
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_pFrame->GetSafeHwnd(), vyxtest::ShotPath(L"XTPFrameTest.Skinned")));
    // The skin loaded above is dropped as well: the button face goes from RGB(0x40, 0x50, 0x60)
    // back to the system colour and does not keep the last good value.
    EXPECT_FALSE(XTPSkinManager()->LoadSkin((dir / L"gone.cjstyles").c_str(), L"NORMALBLACK_INI"));
    EXPECT_EQ(clrSystemFace, GetXtremeColor(COLOR_BTNFACE)) << "a failed load leaves the system look";
}

} // namespace
