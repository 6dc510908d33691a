// Frames with views: the frame made from its resources, commands routed view, frame,
// application, update handlers deciding the menu, form and scroll views.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxext.h>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// A view that counts the commands reaching it and decides the state of some menu items. The frame
// creates it from its runtime class, and commands sent to the frame are offered to it first, then
// to the frame, then to the application. CTestFrame and the test application keep counters of
// their own, so a test can tell who handled a command. The view's counters are static and have to
// be set to zero before each test.
class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
public:
    static int s_nViewCommands, s_nBothCommands, s_nInitialUpdates;
    void OnDraw(CDC*) override {}
    // Counts the call and passes it on, so the normal first update still happens.
    void OnInitialUpdate() override { ++s_nInitialUpdates; CView::OnInitialUpdate(); }

protected:
    afx_msg void OnViewCommand() { ++s_nViewCommands; }
    afx_msg void OnBoth() { ++s_nBothCommands; }
    afx_msg void OnUpdateChecked(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    // Greys the menu item and also blocks the command itself, although CTestFrame has a handler
    // for it.
    afx_msg void OnUpdateDisabled(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
    afx_msg void OnUpdateView(CCmdUI* pCmdUI) { pCmdUI->SetText(L"View command (ready)"); }
    DECLARE_MESSAGE_MAP()
};

int CTestView::s_nViewCommands, CTestView::s_nBothCommands, CTestView::s_nInitialUpdates;
// Lets the frame create the view from RUNTIME_CLASS alone, which needs a constructor without
// arguments.
IMPLEMENT_DYNCREATE(CTestView, CView)

BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_TEST_VIEWCMD, &CTestView::OnViewCommand)
    ON_COMMAND(ID_TEST_BOTH, &CTestView::OnBoth)
    ON_UPDATE_COMMAND_UI(ID_TEST_CHECKED, &CTestView::OnUpdateChecked)
    ON_UPDATE_COMMAND_UI(ID_TEST_DISABLED, &CTestView::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_TEST_VIEWCMD, &CTestView::OnUpdateView)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd
{
public:
    // The flag must outlive the frame. It is how a test learns that the frame has deleted itself,
    // since the object can no longer be asked.
    explicit CTestFrame(bool* pDeleted = NULL) : m_pDeleted(pDeleted) {}
    ~CTestFrame() override
    {
        if (m_pDeleted)
            *m_pDeleted = true;
    }
    int m_nFrameCommands = 0, m_nBoth = 0, m_nDisabled = 0, m_nChecked = 0;

protected:
    afx_msg void OnFrameCommand() { ++m_nFrameCommands; }
    afx_msg void OnBoth() { ++m_nBoth; }
    // Stays at zero in the tests because the view's update handler disables the command. Without a
    // handler here, a zero count would prove nothing.
    afx_msg void OnDisabled() { ++m_nDisabled; }
    afx_msg void OnChecked() { ++m_nChecked; }
    DECLARE_MESSAGE_MAP()
    bool* m_pDeleted;
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_COMMAND(ID_TEST_FRAMECMD, &CTestFrame::OnFrameCommand)
    ON_COMMAND(ID_TEST_BOTH, &CTestFrame::OnBoth)
    ON_COMMAND(ID_TEST_DISABLED, &CTestFrame::OnDisabled)
    ON_COMMAND(ID_TEST_CHECKED, &CTestFrame::OnChecked)
END_MESSAGE_MAP()

CTestFrame* MakeFrame(CRuntimeClass* pViewClass, bool* pDeleted = NULL)
{
    // Made with new because a frame window deletes itself when its window is destroyed. Callers
    // must end it with DestroyWindow, not with delete.
    CTestFrame* pFrame = new CTestFrame(pDeleted);
    CCreateContext context;
    // LoadFrame creates the view from this class while the frame window is being made.
    context.m_pNewViewClass = pViewClass;
    if (!pFrame->LoadFrame(IDR_TEST_FRAME, WS_OVERLAPPEDWINDOW, NULL, &context))
        return NULL;  // the frame deleted itself
    // Has to follow LoadFrame, because it calls OnInitialUpdate on the view that now exists. There
    // is no document, hence NULL; TRUE shows the frame.
    pFrame->InitialUpdateFrame(NULL, TRUE);
    pFrame->SetWindowPos(NULL, 20, 20, 500, 360, SWP_NOZORDER);
    return pFrame;
}

class FrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // These counters outlast a frame, unlike the members of CTestFrame, which start at zero
        // with each new one.
        CTestView::s_nViewCommands = CTestView::s_nBothCommands = CTestView::s_nInitialUpdates = 0;
        TestApp().m_nAppCommands = TestApp().m_nBothCommands = 0;
        m_pFrame = MakeFrame(RUNTIME_CLASS(CTestView), &m_bDeleted);
        ASSERT_NE(nullptr, m_pFrame) << "LoadFrame failed, error " << GetLastError();
    }
    void TearDown() override
    {
        // True when a test has closed the frame, and also when LoadFrame failed and the frame
        // deleted itself. In both cases m_pFrame must not be used.
        if (!m_bDeleted)
            m_pFrame->DestroyWindow();
        EXPECT_TRUE(m_bDeleted) << "a frame deletes itself when its window goes";
        TestApp().m_pMainWnd = NULL;
        MSG msg;
        // Takes out a WM_QUIT left by closing the main window, which would otherwise end the
        // message loop of a later test.
        while (::PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    CTestFrame* m_pFrame = NULL;
    bool m_bDeleted = false;
};

TEST_F(FrameTest, LoadFrameTakesTitleMenuAndMakesTheView)
{
    EXPECT_EQ(L"Test Frame", vyxtest::GetText(m_pFrame->m_hWnd)) << "the first part of string 200";
    ASSERT_NE(nullptr, ::GetMenu(m_pFrame->m_hWnd));
    CView* pView = m_pFrame->GetActiveView();
    ASSERT_NE(nullptr, pView);
    EXPECT_TRUE(pView->IsKindOf(RUNTIME_CLASS(CTestView)));
    // The frame finds the view that fills its client area by this id.
    EXPECT_EQ(AFX_IDW_PANE_FIRST, pView->GetDlgCtrlID());
    EXPECT_EQ(1, CTestView::s_nInitialUpdates);
    CRect rcClient, rcView;
    m_pFrame->GetClientRect(rcClient);
    pView->GetWindowRect(rcView);
    // Moves the rectangle into the frame's coordinates. Only width and height are compared below,
    // and the move does not change them.
    m_pFrame->ScreenToClient(rcView);
    EXPECT_EQ(rcClient.Width(), rcView.Width()) << "the view fills the frame (RecalcLayout)";
    EXPECT_EQ(rcClient.Height(), rcView.Height());
}

TEST_F(FrameTest, CommandsGoToTheViewThenTheFrameThenTheApplication)
{
    struct Case
    {
        UINT id;
        int view, frame, app;
    } cases[] = {
        {ID_TEST_VIEWCMD, 1, 0, 0},
        {ID_TEST_FRAMECMD, 0, 1, 0},
        {ID_TEST_APPCMD, 0, 0, 1},
    };
    // Each of these commands has a handler in one place only, so exactly one of the three counters
    // becomes 1.
    for (const Case& c : cases) {
        CTestView::s_nViewCommands = 0;
        m_pFrame->m_nFrameCommands = 0;
        TestApp().m_nAppCommands = 0;
        m_pFrame->SendMessage(WM_COMMAND, c.id, 0);
        EXPECT_EQ(c.view, CTestView::s_nViewCommands) << "command " << c.id;
        EXPECT_EQ(c.frame, m_pFrame->m_nFrameCommands) << "command " << c.id;
        EXPECT_EQ(c.app, TestApp().m_nAppCommands) << "command " << c.id;
    }
    // A command all three handle: the view has it; without an active view the frame.
    m_pFrame->SendMessage(WM_COMMAND, ID_TEST_BOTH, 0);
    // Routing stops at the first handler, so the frame's own handler for the same command is not
    // called.
    EXPECT_EQ(1, CTestView::s_nBothCommands);
    EXPECT_EQ(0, m_pFrame->m_nBoth);
    CView* pView = m_pFrame->GetActiveView();
    // Takes the view out of the route without destroying its window. The command then goes to the
    // frame and still does not reach the application. The view is made active again at the end.
    m_pFrame->SetActiveView(NULL);
    m_pFrame->SendMessage(WM_COMMAND, ID_TEST_BOTH, 0);
    EXPECT_EQ(1, m_pFrame->m_nBoth);
    EXPECT_EQ(0, TestApp().m_nBothCommands);
    m_pFrame->SetActiveView(static_cast<CView*>(pView));
}

TEST_F(FrameTest, UpdateHandlersDecideTheMenuWhenItOpens)
{
    HMENU hPopup = ::GetSubMenu(::GetMenu(m_pFrame->m_hWnd), 0);
    // Sent by hand, since really opening the menu would start a loop that waits for the user. The
    // low word is the position of the popup, and FALSE says that it is not the system menu.
    m_pFrame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(0, FALSE));
    struct Case
    {
        UINT id;
        bool grayed, checked;
    } cases[] = {
        {ID_TEST_VIEWCMD, false, false},
        {ID_TEST_FRAMECMD, false, false},
        {ID_TEST_APPCMD, false, false},
        {ID_TEST_NOHANDLER, true, false},  // no handler anywhere: disabled automatically
        {ID_TEST_DISABLED, true, false},
        {ID_TEST_CHECKED, false, true},
    };
    for (const Case& c : cases) {
        const UINT state = ::GetMenuState(hPopup, c.id, MF_BYCOMMAND);
        EXPECT_EQ(c.grayed, (state & MF_GRAYED) != 0) << "command " << c.id << " state " << state;
        EXPECT_EQ(c.checked, (state & MF_CHECKED) != 0) << "command " << c.id << " state " << state;
    }
    WCHAR text[64] = L"";
    ::GetMenuStringW(hPopup, ID_TEST_VIEWCMD, text, 64, MF_BYCOMMAND);
    // The update handler has replaced the text that came from the menu resource.
    EXPECT_STREQ(L"View command (ready)", text);

    // Without automatic disabling an item without a handler stays as it is.
    m_pFrame->m_bAutoMenuEnable = FALSE;
    ::EnableMenuItem(hPopup, ID_TEST_NOHANDLER, MF_BYCOMMAND | MF_ENABLED);
    // The item was enabled by hand just above. With m_bAutoMenuEnable off, a second pass must
    // leave it that way.
    m_pFrame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(0, FALSE));
    EXPECT_EQ(0u, ::GetMenuState(hPopup, ID_TEST_NOHANDLER, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(FrameTest, CommandDisabledByAnUpdateHandlerIsNotCarriedOut)
{
    // Before it runs a command, the frame asks the update handlers whether it is enabled. The one
    // in the view says no, so the handler in the frame is skipped.
    m_pFrame->SendMessage(WM_COMMAND, ID_TEST_DISABLED, 0);
    EXPECT_EQ(0, m_pFrame->m_nDisabled);
    m_pFrame->SendMessage(WM_COMMAND, ID_TEST_CHECKED, 0);
    EXPECT_EQ(1, m_pFrame->m_nChecked) << "checked is not disabled";
}

TEST_F(FrameTest, AcceleratorBecomesTheFramesCommand)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    BYTE saved = keys[VK_CONTROL];
    // The high bit marks a key as down. The accelerator table looks at the state of Ctrl, which
    // the message itself does not carry.
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    // Addressed to the view, as a key press with the focus there would be, but handed to the frame
    // for translation.
    MSG msg = {m_pFrame->GetActiveView()->m_hWnd, WM_KEYDOWN, 'F', 0x00210001, 0, {0, 0}};
    const BOOL translated = m_pFrame->PreTranslateMessage(&msg);
    // Restored before the checks, so that Ctrl does not stay down for later tests if one of them
    // fails.
    keys[VK_CONTROL] = saved;
    ::SetKeyboardState(keys);
    EXPECT_TRUE(translated);
    EXPECT_EQ(1, m_pFrame->m_nFrameCommands);
}

TEST_F(FrameTest, ClosingTheMainWindowEndsTheMessageLoop)
{
    // Closing a frame posts WM_QUIT only when it is the application's main window, so it is made
    // that first.
    TestApp().m_pMainWnd = m_pFrame;
    m_pFrame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(m_bDeleted);
    EXPECT_EQ(nullptr, TestApp().m_pMainWnd);
    MSG msg;
    // PM_NOREMOVE leaves the message in the queue; TearDown removes it.
    EXPECT_TRUE(::PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "WM_QUIT posted";
}

// --- form and scroll views ---

class CTestForm : public CFormView
{
    DECLARE_DYNCREATE(CTestForm)
public:
    // The template id is fixed here because the frame creates the form without passing arguments.
    CTestForm() : CFormView(IDD_TEST_FORM) {}
    CString m_text = L"from the member";
    int m_nClicks = 0;
    BOOL m_bAllowButton = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_FORM_EDIT, m_text); }
    afx_msg void OnButton() { ++m_nClicks; }
    // Follows m_bAllowButton, so a test can change the state of the button between two update
    // passes.
    afx_msg void OnUpdateButton(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bAllowButton); }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestForm, CFormView)

BEGIN_MESSAGE_MAP(CTestForm, CFormView)
    ON_BN_CLICKED(IDC_FORM_BUTTON, &CTestForm::OnButton)
    ON_UPDATE_COMMAND_UI(IDC_FORM_BUTTON, &CTestForm::OnUpdateButton)
END_MESSAGE_MAP()

TEST(FormView, ViewMadeFromATemplateExchangesDataAndHandlesItsControls)
{
    bool deleted = false;
    CTestFrame* pFrame = MakeFrame(RUNTIME_CLASS(CTestForm), &deleted);
    ASSERT_NE(nullptr, pFrame);
    // Gives NULL when the active view is of another class, so the assertion below also checks its
    // type.
    CTestForm* pForm = DYNAMIC_DOWNCAST(CTestForm, pFrame->GetActiveView());
    ASSERT_NE(nullptr, pForm);
    EXPECT_EQ(L"from the member", vyxtest::GetText(pForm->m_hWnd, IDC_FORM_EDIT)) << "OnInitialUpdate loads the data";
    EXPECT_TRUE(pForm->GetStyle() & WS_CHILD);

    vyxtest::Click(pForm->m_hWnd, IDC_FORM_BUTTON);
    EXPECT_EQ(1, pForm->m_nClicks);

    pForm->m_bAllowButton = FALSE;
    // Called directly, because no idle processing runs here to do it. FALSE leaves controls
    // without a handler as they are.
    pForm->UpdateDialogControls(pForm, FALSE);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(pForm->m_hWnd, IDC_FORM_BUTTON)));

    // The total size is the template's; a frame smaller than that scrolls.
    CRect rcTemplate;
    CSize total = pForm->GetTotalSize();
    EXPECT_GT(total.cx, 100);
    // Half the width of the template needs a horizontal bar, while the 100 extra pixels of height
    // allow for the frame's title and menu.
    pFrame->SetWindowPos(NULL, 0, 0, total.cx / 2, total.cy + 100, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(pForm->GetStyle() & WS_HSCROLL) << "narrower than the template";
    pFrame->SetWindowPos(NULL, 0, 0, total.cx + 200, total.cy + 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(pForm->GetStyle() & WS_HSCROLL);
    // Destroys the view together with the frame, so neither pointer may be used afterwards.
    pFrame->DestroyWindow();
    EXPECT_TRUE(deleted);
}

class CTestScroll : public CScrollView
{
    DECLARE_DYNCREATE(CTestScroll)
public:
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override
    {
        CScrollView::OnInitialUpdate();
        // Larger than the 500 by 360 frame in both directions, so both bars are needed.
        SetScrollSizes(MM_TEXT, CSize(2000, 1500));
    }
};

IMPLEMENT_DYNCREATE(CTestScroll, CScrollView)

TEST(ScrollView, SizesGiveScrollBarsAndPositions)
{
    bool deleted = false;
    CTestFrame* pFrame = MakeFrame(RUNTIME_CLASS(CTestScroll), &deleted);
    ASSERT_NE(nullptr, pFrame);
    CTestScroll* pView = DYNAMIC_DOWNCAST(CTestScroll, pFrame->GetActiveView());
    ASSERT_NE(nullptr, pView);
    EXPECT_EQ(CSize(2000, 1500), pView->GetTotalSize());
    EXPECT_TRUE(pView->GetStyle() & WS_HSCROLL);
    EXPECT_TRUE(pView->GetStyle() & WS_VSCROLL);

    pView->ScrollToPosition(CPoint(100, 200));
    EXPECT_EQ(CPoint(100, 200), pView->GetScrollPosition());
    pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(200 + 1500 / 10 / 10, pView->GetScrollPosition().y) << "a line is a tenth of a page, a page a tenth of the total";
    pView->ScrollToPosition(CPoint(5000, 5000));
    CRect rcClient;
    pView->GetClientRect(rcClient);
    // The last position still fills the window with content, so it is the total width less the
    // visible width, not 2000.
    EXPECT_EQ(2000 - rcClient.Width(), pView->GetScrollPosition().x) << "clamped to the end";

    // An empty area has nothing to scroll over, so the position also has to return to the origin
    // from the far end.
    pView->SetScrollSizes(MM_TEXT, CSize(0, 0));
    EXPECT_FALSE(pView->GetStyle() & WS_HSCROLL) << "no scrolling area: no bars";
    EXPECT_FALSE(pView->GetStyle() & WS_VSCROLL);
    EXPECT_EQ(CPoint(0, 0), pView->GetScrollPosition());
    pFrame->DestroyWindow();
    EXPECT_TRUE(deleted);
}

} // namespace
