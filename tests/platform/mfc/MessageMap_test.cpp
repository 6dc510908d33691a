// Message maps: handlers get MFC's parameters, derived maps fall back to their bases, controls
// see their own notifications first (reflection), commands are disabled by update handlers,
// and window objects are tied to their handles from creation to destruction.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <string>
#include <vector>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// Sends messages to small probe windows and reads from their public members which handler ran and
// with which parameters. SendMessage returns only after the handler has finished, so the results
// can be checked on the next line; only the timer test has to pump messages. The window classes
// come in groups: a base and a derived probe for the lookup order, a host with a button or label
// for reflection, and single classes for self-deletion and for exceptions. The handle map tests
// also use windows made directly with the Windows API, to see how objects are tied to handles they
// did not create.
const UINT WM_TEST_PLAIN = WM_APP + 10;
const UINT WM_TEST_BASEONLY = WM_APP + 11;
// The number is handed out at run time, so it cannot be a constant like the two above and needs
// ON_REGISTERED_MESSAGE instead of ON_MESSAGE.
const UINT g_registered = ::RegisterWindowMessageW(L"Vyx.Test.MessageMap");

// The base half of the lookup tests. It handles one message alone and one that CProbeWnd handles
// too; the counters and the different answers tell which entry ran.
class CBaseProbe : public CWnd
{
public:
    int m_nBaseOnly = 0;
    int m_nBasePlain = 0;

protected:
    afx_msg LRESULT OnBaseOnly(WPARAM, LPARAM) { ++m_nBaseOnly; return 11; }
    afx_msg LRESULT OnBasePlain(WPARAM, LPARAM) { ++m_nBasePlain; return 1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseProbe, CWnd)
    ON_MESSAGE(WM_TEST_BASEONLY, &CBaseProbe::OnBaseOnly)
    ON_MESSAGE(WM_TEST_PLAIN, &CBaseProbe::OnBasePlain)
END_MESSAGE_MAP()

class CProbeWnd : public CBaseProbe
{
    // Gives the class a runtime class that can create objects by itself, which RuntimeClasses
    // uses. It needs a constructor without parameters.
    DECLARE_DYNCREATE(CProbeWnd)
public:
    bool m_bCreateSeen = false;
    bool m_bAttachedAtCreate = false;
    // 99 is no WM_SIZE type, so it shows that the handler has not run.
    UINT m_nSizeType = 99;
    int m_cx = -1, m_cy = -1;
    CPoint m_click;
    UINT m_nClickFlags = 0;
    UINT m_nChar = 0, m_nRepCnt = 0, m_nKeyFlags = 0;
    int m_nPlain = 0;
    WPARAM m_registeredW = 0;
    std::vector<UINT> m_commands;
    int m_nUpdates = 0;
    // What OnCommandEx answers: TRUE ends the routing of the command, FALSE lets it go on as if
    // there were no handler.
    BOOL m_bExAnswer = FALSE;
    UINT_PTR m_nTimerFired = 0;
    // Starts as neither null nor a window, to tell "not called" from "called without a previous
    // window". It must not be followed before OnSetFocus has run.
    CWnd* m_pFocusFrom = reinterpret_cast<CWnd*>(1);
    int m_nBlocked = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        m_bCreateSeen = true;
        // FromHandlePermanent makes no wrapper of its own, so it finds this object only if it was
        // attached before WM_CREATE. The second half checks that the pointer given to CreateEx in
        // SetUp arrives unchanged.
        m_bAttachedAtCreate = CWnd::FromHandlePermanent(m_hWnd) == this && lpcs->lpCreateParams == reinterpret_cast<void*>(0x1234);
        return CBaseProbe::OnCreate(lpcs);
    }
    // Also runs for the sizes Windows reports by itself, so the members hold the latest size and
    // not the first.
    afx_msg void OnSize(UINT nType, int cx, int cy) { m_nSizeType = nType; m_cx = cx; m_cy = cy; }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) { m_nClickFlags = nFlags; m_click = point; }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { m_nChar = nChar; m_nRepCnt = nRepCnt; m_nKeyFlags = nFlags; }
    // Stops the timer on its first message; otherwise it would keep firing for as long as the
    // window exists.
    afx_msg void OnTimer(UINT_PTR nIDEvent) { m_nTimerFired = nIDEvent; KillTimer(nIDEvent); }
    afx_msg void OnSetFocus(CWnd* pOldWnd) { m_pFocusFrom = pOldWnd; }
    afx_msg LRESULT OnPlain(WPARAM wParam, LPARAM lParam) { ++m_nPlain; return static_cast<LRESULT>(wParam + lParam); }
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { m_registeredW = wParam; return 77; }
    afx_msg void OnRange(UINT nID) { m_commands.push_back(nID); }
    afx_msg BOOL OnCommandEx(UINT nID) { m_commands.push_back(nID); return m_bExAnswer; }
    afx_msg void OnBlocked() { ++m_nBlocked; }
    afx_msg void OnUpdateBlocked(CCmdUI* pCmdUI) { ++m_nUpdates; pCmdUI->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};

// CBaseProbe has no runtime class of its own, so CWnd is named as the base. That link is what lets
// IsKindOf climb from CProbeWnd to CWnd and CCmdTarget.
IMPLEMENT_DYNCREATE(CProbeWnd, CWnd)

BEGIN_MESSAGE_MAP(CProbeWnd, CBaseProbe)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_TEST_PLAIN, &CProbeWnd::OnPlain)
    ON_REGISTERED_MESSAGE(g_registered, &CProbeWnd::OnRegistered)
    ON_COMMAND_RANGE(ID_TEST_RANGE_FIRST, ID_TEST_RANGE_LAST, &CProbeWnd::OnRange)
    ON_COMMAND_EX(ID_TEST_FRAMECMD, &CProbeWnd::OnCommandEx)
    ON_COMMAND(ID_TEST_DISABLED, &CProbeWnd::OnBlocked)
    ON_UPDATE_COMMAND_UI(ID_TEST_DISABLED, &CProbeWnd::OnUpdateBlocked)
END_MESSAGE_MAP()

class MessageMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body, so the tests can rely on a
        // valid handle. OnCreate looks for the value 0x1234.
        ASSERT_TRUE(m_wnd.CreateEx(0, NULL, L"probe", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, NULL, NULL,
                                   reinterpret_cast<void*>(0x1234)))
            << "CreateEx failed, error " << GetLastError() << " (is DISPLAY set?)";
    }
    void TearDown() override
    {
        // Also reached after a failed SetUp, when there is no window to destroy.
        if (m_wnd.m_hWnd)
            m_wnd.DestroyWindow();
    }
    // googletest builds a new fixture for each test, so counters and recorded values start afresh.
    CProbeWnd m_wnd;
};

TEST_F(MessageMapTest, CreationAttachesTheObjectBeforeWmCreate)
{
    EXPECT_TRUE(m_wnd.m_bCreateSeen);
    EXPECT_TRUE(m_wnd.m_bAttachedAtCreate) << "the object was not found for its handle during WM_CREATE";
    EXPECT_EQ(&m_wnd, CWnd::FromHandlePermanent(m_wnd.m_hWnd));
    // Messages enter through AfxWndProc, which finds the object for the handle and searches its
    // message map.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(AfxWndProc), reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(m_wnd.m_hWnd, GWLP_WNDPROC)));
}

TEST_F(MessageMapTest, HandlersGetTheUnpackedParameters)
{
    // Sent by hand, so the window is not really resized. The low word of lParam is the width, 300,
    // and the high word the height, 200.
    m_wnd.SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 200));
    EXPECT_EQ(static_cast<UINT>(SIZE_MAXIMIZED), m_wnd.m_nSizeType);
    EXPECT_EQ(300, m_wnd.m_cx);
    EXPECT_EQ(200, m_wnd.m_cy);

    // Mouse coordinates are signed 16-bit values.
    m_wnd.SendMessage(WM_LBUTTONDOWN, MK_CONTROL | MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 7));
    EXPECT_EQ(static_cast<UINT>(MK_CONTROL | MK_LBUTTON), m_wnd.m_nClickFlags);
    // As a 16-bit word -5 is 0xFFFB; unpacked without its sign it would arrive as 65531.
    EXPECT_EQ(-5, m_wnd.m_click.x);
    EXPECT_EQ(7, m_wnd.m_click.y);

    // The low word of lParam is the repeat count, the high word the flags.
    m_wnd.SendMessage(WM_KEYDOWN, VK_F5, MAKELPARAM(3, 0x3F));
    EXPECT_EQ(static_cast<UINT>(VK_F5), m_wnd.m_nChar);
    EXPECT_EQ(3u, m_wnd.m_nRepCnt);
    EXPECT_EQ(0x3Fu, m_wnd.m_nKeyFlags);

    EXPECT_EQ(12, m_wnd.SendMessage(WM_TEST_PLAIN, 5, 7)) << "ON_MESSAGE answers the handler's result";
    EXPECT_EQ(77, m_wnd.SendMessage(g_registered, 42, 0));
    EXPECT_EQ(42u, m_wnd.m_registeredW);

    // A window made without MFC has no CWnd object, so the handler can only get a temporary one.
    // It is read right after the message, before temporary objects are cleared.
    HWND hOther = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    m_wnd.SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(hOther), 0);
    ASSERT_NE(nullptr, m_wnd.m_pFocusFrom);
    EXPECT_EQ(hOther, m_wnd.m_pFocusFrom->m_hWnd) << "a window pointer is made from the handle";
    ::DestroyWindow(hOther);
}

TEST_F(MessageMapTest, TimerMessagesArriveThroughTheLoop)
{
    // WM_TIMER is delivered only when messages are fetched, hence the pump, which waits up to five
    // seconds for a 10 ms timer.
    m_wnd.SetTimer(7, 10);
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return m_wnd.m_nTimerFired != 0; }, 5000));
    EXPECT_EQ(7u, m_wnd.m_nTimerFired);
}

TEST_F(MessageMapTest, DerivedMapComesFirstAndFallsBackToItsBase)
{
    // CProbeWnd has no entry for this message, so the search goes on in the base's map and 11
    // comes from OnBaseOnly.
    EXPECT_EQ(11, m_wnd.SendMessage(WM_TEST_BASEONLY));
    EXPECT_EQ(1, m_wnd.m_nBaseOnly);
    m_wnd.SendMessage(WM_TEST_PLAIN, 1, 1);
    EXPECT_EQ(1, m_wnd.m_nPlain);
    EXPECT_EQ(0, m_wnd.m_nBasePlain) << "the base's entry for the same message must not run";
}

TEST_F(MessageMapTest, CommandRangesPassTheIdAndExHandlersDecide)
{
    m_wnd.SendMessage(WM_COMMAND, ID_TEST_RANGE_FIRST + 2, 0);
    m_wnd.SendMessage(WM_COMMAND, ID_TEST_RANGE_LAST + 1, 0);  // outside the range
    ASSERT_EQ(1u, m_wnd.m_commands.size());
    EXPECT_EQ(static_cast<UINT>(ID_TEST_RANGE_FIRST + 2), m_wnd.m_commands[0]);

    struct Case { BOOL answer; LRESULT expected; } cases[] = {{TRUE, 0}, {FALSE, 0}};
    for (const Case& c : cases) {
        m_wnd.m_bExAnswer = c.answer;
        AFX_CMDHANDLERINFO info = {};
        // With an info structure OnCmdMsg only reports whether a handler exists and does not call
        // it, so this is TRUE for both answers. The next call passes NULL, runs the handler and
        // returns its answer.
        EXPECT_TRUE(m_wnd.OnCmdMsg(ID_TEST_FRAMECMD, CN_COMMAND, NULL, &info)) << "the handler exists";
        EXPECT_EQ(c.answer, m_wnd.OnCmdMsg(ID_TEST_FRAMECMD, CN_COMMAND, NULL, NULL)) << "ON_COMMAND_EX answer " << c.answer;
    }
    EXPECT_FALSE(m_wnd.OnCmdMsg(ID_TEST_NOHANDLER, CN_COMMAND, NULL, NULL));
}

TEST_F(MessageMapTest, MenuCommandDisabledByItsUpdateHandlerIsNotCarriedOut)
{
    // For WM_COMMAND the window first runs the update handler of the same ID. Enable(FALSE) there
    // ends the command, so OnBlocked is not called. Calling OnCmdMsg directly would skip this
    // step.
    m_wnd.SendMessage(WM_COMMAND, ID_TEST_DISABLED, 0);
    EXPECT_EQ(1, m_wnd.m_nUpdates) << "the update handler is asked first";
    EXPECT_EQ(0, m_wnd.m_nBlocked);
}

// --- reflection ---

class CReflectButton : public CButton
{
public:
    // TRUE keeps the click from the parent, FALSE passes it on.
    BOOL m_bEat = FALSE;
    int m_nReflected = 0;

protected:
    afx_msg BOOL OnReflectClicked() { ++m_nReflected; return m_bEat; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectButton::OnReflectClicked)
END_MESSAGE_MAP()

class CColorStatic : public CStatic
{
public:
    // The control keeps the brush as a member because the handle it returns has to stay valid
    // while the window is painted with it.
    CBrush m_brush{RGB(10, 20, 30)};
    UINT m_nCtlColor = 99;
    int m_nNotify = 0;

protected:
    // A brush that is not null settles the request, so the parent's own colour handling is not
    // asked. The text colour is set on the caller's device context and stays there after the
    // return.
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) { m_nCtlColor = nCtlColor; pDC->SetTextColor(RGB(200, 0, 0)); return m_brush; }
    // The value put in *pResult becomes the answer of the SendMessage that brought the
    // notification.
    afx_msg void OnCustom(NMHDR* pNMHDR, LRESULT* pResult) { ++m_nNotify; *pResult = static_cast<LRESULT>(pNMHDR->code == 0xFFF0u ? 5 : 0); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_NOTIFY_REFLECT(0xFFF0, &CColorStatic::OnCustom)
END_MESSAGE_MAP()

class CHostWnd : public CWnd
{
public:
    int m_nParentClicks = 0;
    int m_nParentNotify = 0;

protected:
    afx_msg void OnButton() { ++m_nParentClicks; }
    afx_msg void OnNotifyCode(NMHDR*, LRESULT* pResult) { ++m_nParentNotify; *pResult = 9; }
    DECLARE_MESSAGE_MAP()
};

// 100 and 101 have to match the control IDs given to the button and the label when the tests
// create them.
BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
    ON_BN_CLICKED(100, &CHostWnd::OnButton)
    ON_NOTIFY(0xFFF1, 101, &CHostWnd::OnNotifyCode)
END_MESSAGE_MAP()

TEST(Reflection, ControlSeesItsNotificationFirstAndDecidesWhetherTheParentDoes)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateEx(0, NULL, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, NULL, NULL));
    CReflectButton button;
    ASSERT_TRUE(button.Create(L"Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5, 5, 80, 30), &host, 100));

    // The button sees the click once in both cases; only its answer decides whether the host
    // counts one too.
    struct Case { BOOL eat; int parentClicks; } cases[] = {{FALSE, 1}, {TRUE, 0}};
    for (const Case& c : cases) {
        button.m_bEat = c.eat;
        button.m_nReflected = 0;
        host.m_nParentClicks = 0;
        button.Click();
        EXPECT_EQ(1, button.m_nReflected) << "eat " << c.eat;
        EXPECT_EQ(c.parentClicks, host.m_nParentClicks) << "eat " << c.eat;
    }
    // Destroys the button's window along with the host's, so neither object still holds a handle
    // when it goes out of scope.
    host.DestroyWindow();
}

TEST(Reflection, ColourRequestAndNotificationReachTheControlsOwnHandlers)
{
    CHostWnd host;
    ASSERT_TRUE(host.CreateEx(0, NULL, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, NULL, NULL));
    CColorStatic label;
    ASSERT_TRUE(label.Create(L"Label", WS_CHILD | WS_VISIBLE, CRect(5, 5, 80, 20), &host, 101));

    HDC hdc = ::GetDC(label.m_hWnd);
    // The host gets the request, as from a real label, and finds the control to ask by the handle
    // in lParam.
    LRESULT brush = host.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(label.m_hWnd));
    EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(label.m_brush)), brush);
    EXPECT_EQ(static_cast<UINT>(CTLCOLOR_STATIC), label.m_nCtlColor);
    EXPECT_EQ(RGB(200, 0, 0), ::GetTextColor(hdc));
    ::ReleaseDC(label.m_hWnd, hdc);

    NMHDR nm = {label.m_hWnd, 101, 0xFFF0};
    EXPECT_EQ(5, host.SendMessage(WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&nm)));
    EXPECT_EQ(1, label.m_nNotify);
    // The label's map has an entry for 0xFFF0 only, so this code goes on to the host, whose
    // handler answers 9.
    NMHDR other = {label.m_hWnd, 101, 0xFFF1};
    EXPECT_EQ(9, host.SendMessage(WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&other))) << "not reflected: the parent's ON_NOTIFY";
    EXPECT_EQ(1, host.m_nParentNotify);
    host.DestroyWindow();
}

// --- handle maps and lifetime ---

class CSelfDeleting : public CWnd
{
public:
    explicit CSelfDeleting(bool* pDeleted) : m_pDeleted(pDeleted) {}
    // Reports through a pointer because the object itself is gone by the time the test looks. The
    // flag has to outlive the object.
    ~CSelfDeleting() override { *m_pDeleted = true; }
    // The last call a window object gets. The object must come from new, and nothing may touch it
    // afterwards.
    void PostNcDestroy() override { delete this; }

private:
    bool* m_pDeleted;
};

TEST(HandleMaps, WindowThatDeletesItselfGoesWithItsHandle)
{
    bool deleted = false;
    CSelfDeleting* pWnd = new CSelfDeleting(&deleted);
    ASSERT_TRUE(pWnd->CreateEx(0, NULL, L"gone", WS_POPUP, 0, 0, 50, 50, NULL, NULL));
    // The handle is copied because pWnd points to a deleted object once DestroyWindow returns. The
    // test therefore has no delete of its own.
    HWND hWnd = pWnd->m_hWnd;
    ::DestroyWindow(hWnd);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

TEST(HandleMaps, ForeignWindowGetsATemporaryWrapperUntilAttached)
{
    HWND hWnd = ::CreateWindowExW(0, L"STATIC", L"foreign", WS_POPUP, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    ASSERT_NE(nullptr, hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
    CWnd* pTemp = CWnd::FromHandle(hWnd);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(hWnd, pTemp->m_hWnd);
    EXPECT_EQ(pTemp, CWnd::FromHandle(hWnd)) << "the same wrapper until idle time";
    // Does at once what otherwise happens at idle time; pTemp must not be used from here on.
    CWnd::DeleteTempMap();

    CWnd owner;
    // Attach puts the object in the permanent map, which FromHandle searches before it makes a
    // temporary wrapper.
    EXPECT_TRUE(owner.Attach(hWnd));
    EXPECT_EQ(&owner, CWnd::FromHandle(hWnd));
    CWnd second;
    EXPECT_FALSE(second.Attach(hWnd)) << "a handle belongs to one object";
    // Detach hands the window back, so the destructor of owner leaves it alone and the test
    // destroys it itself.
    EXPECT_EQ(hWnd, owner.Detach());
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
    ::DestroyWindow(hWnd);
}

TEST(HandleMaps, SubclassedControlRoutesMessagesUntilUnsubclassed)
{
    HWND hWnd = ::CreateWindowExW(0, L"STATIC", L"before", WS_POPUP, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    ASSERT_NE(nullptr, hWnd);
    // Kept to prove that UnsubclassWindow puts back the very procedure the control started with.
    const LONG_PTR original = ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC);
    CProbeWnd probe;
    ASSERT_TRUE(probe.SubclassWindow(hWnd));
    EXPECT_EQ(12, ::SendMessageW(hWnd, WM_TEST_PLAIN, 10, 2));
    ::SetWindowTextW(hWnd, L"after");  // unhandled messages still reach the control
    EXPECT_EQ(L"after", vyxtest::GetText(hWnd));
    EXPECT_EQ(hWnd, probe.UnsubclassWindow());
    EXPECT_EQ(original, ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    // The same message that gave 10 + 2 = 12 now reaches only the static control, which does not
    // know it and answers 0.
    EXPECT_EQ(0, ::SendMessageW(hWnd, WM_TEST_PLAIN, 10, 2));
    ::DestroyWindow(hWnd);
}

TEST(RuntimeClasses, KindAndCreationByClassAndName)
{
    CProbeWnd probe;
    EXPECT_TRUE(probe.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(probe.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(probe.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_EQ(&probe, DYNAMIC_DOWNCAST(CProbeWnd, static_cast<CObject*>(&probe)));
    EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CFrameWnd, static_cast<CObject*>(&probe)));

    // CreateObject makes the object on the heap and the caller owns it, hence the delete.
    CObject* pMade = RUNTIME_CLASS(CProbeWnd)->CreateObject();
    ASSERT_NE(nullptr, pMade);
    EXPECT_TRUE(pMade->IsKindOf(RUNTIME_CLASS(CProbeWnd)));
    delete pMade;
    // The name is looked up once as a wide and once as a narrow string; the class itself keeps it
    // narrow.
    const CRuntimeClass* pClass = CRuntimeClass::FromName(L"CProbeWnd");
    ASSERT_NE(nullptr, pClass);
    EXPECT_STREQ("CProbeWnd", pClass->m_lpszClassName);
    EXPECT_EQ(nullptr, CRuntimeClass::FromName("NoSuchClass"));
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CDialog)->CreateObject()) << "CDialog is not dynamically creatable";
}

class CThrowingWnd : public CWnd
{
protected:
    // MFC exceptions are thrown by pointer, and whoever catches one has to delete it; here that is
    // the window procedure.
    afx_msg LRESULT OnThrow(WPARAM, LPARAM) { throw new CSimpleException(L"handler failed"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CThrowingWnd, CWnd)
    ON_MESSAGE(WM_TEST_PLAIN, &CThrowingWnd::OnThrow)
END_MESSAGE_MAP()

TEST(WindowProcedure, LayerExceptionInAHandlerIsShownAndDoesNotEscape)
{
    // Must exist before the message is sent: the box for the exception appears inside SendMessage,
    // which would otherwise wait for somebody to close it.
    vyxtest::MessageBoxAnswerer boxes;
    CThrowingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NULL, L"t", WS_POPUP, 0, 0, 20, 20, NULL, NULL));
    EXPECT_EQ(0, wnd.SendMessage(WM_TEST_PLAIN));
    // An ASSERT, because the checks below read the first box.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(L"handler failed", boxes.Boxes()[0].text);
    EXPECT_EQ(L"Window Tests", boxes.Boxes()[0].caption) << "the application's name";
    wnd.DestroyWindow();
}

} // namespace
