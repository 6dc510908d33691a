// The test library's pictures and input on plain windows: a picture is what the screen shows once
// the window has painted (also of a window that was never shown, lies off the screen or under
// another), and real input goes through the system's queue, so a control that answers only a
// sent message does not answer it.
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestProcess.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"

#include <commctrl.h>
#include <string>
#include <vector>

namespace {

// Puts small windows on the screen, lets the vyxtest helpers photograph, click or type into them,
// and compares the result with what the windows were set up to do. Each window writes down what
// reaches it: its procedure finds the object through the window's user data and adds to the
// message, point and notification records that the tests read back. Different colours for
// painting, printing and covering tell from the pixels alone which route a picture took. The last
// tests run a separate program against a window of this process, so this thread has to keep
// handling messages while that program runs. The windows go away with their objects at the end of
// each test.
const COLORREF kPaintColour = RGB(200, 30, 60);   // drawn on WM_PAINT only
const COLORREF kPrintColour = RGB(20, 160, 40);   // drawn on WM_PRINTCLIENT only
const COLORREF kCoverColour = RGB(10, 10, 220);

// A top-level window that fills its client area with one colour on WM_PAINT and another on
// WM_PRINTCLIENT, and records the mouse messages it gets.
struct PlainWindow
{
    // The window holds this object's address in its user data, so the object must not be copied or
    // moved while the window exists.
    HWND hWnd = NULL;
    COLORREF paint = kPaintColour;
    std::vector<UINT> mouse;  // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE (with the button)
    // Client coordinates, filled together with mouse: points[i] belongs to mouse[i], so the two
    // must be cleared together.
    std::vector<POINT> points;
    int commands = 0;         // BN_CLICKED from children
    int changes = 0;          // EN_CHANGE from children

    // Takes the object from the creation parameters at WM_NCCREATE and from the user data
    // afterwards. WM_NCCREATE itself still goes on to DefWindowProcW, whose answer lets the
    // creation continue.
    static LRESULT CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        PlainWindow* self = reinterpret_cast<PlainWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
        if (message == WM_NCCREATE) {
            self = static_cast<PlainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when there is no
        // object to record into yet.
        if (self == NULL)
            return ::DefWindowProcW(hWnd, message, wParam, lParam);
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also validates the update region. Without it the system would go on
            // producing WM_PAINT and the window would never count as painted.
            HDC hdc = ::BeginPaint(hWnd, &ps);
            HBRUSH brush = ::CreateSolidBrush(self->paint);
            RECT rc;
            ::GetClientRect(hWnd, &rc);
            ::FillRect(hdc, &rc, brush);
            ::DeleteObject(brush);
            ::EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Says that the background is done although nothing was drawn, so the paint colour can
            // reach the screen through WM_PAINT alone.
            return 1;
        // The caller hands its device context over in wParam. Neither BeginPaint nor the window's
        // paint colour is involved here.
        case WM_PRINTCLIENT: {
            HBRUSH brush = ::CreateSolidBrush(kPrintColour);
            RECT rc;
            ::GetClientRect(hWnd, &rc);
            ::FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
            ::DeleteObject(brush);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
            // Moves without the button are left out: putting the pointer in place before a click
            // can cause some, and they would upset the exact message sequences the tests compare.
            if (message != WM_MOUSEMOVE || (wParam & MK_LBUTTON)) {
                self->mouse.push_back(message);
                // The casts to short keep the sign, as a point left of or above the client area is
                // negative: a low word of 0xFFFB is read as -5, not 65531.
                POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                self->points.push_back(pt);
            }
            return 0;
        case WM_COMMAND:
            // The notification code is in the high word of wParam. BN_CLICKED is 0, so a command
            // message whose high word is zero counts as a click whichever child it names.
            if (HIWORD(wParam) == BN_CLICKED)
                self->commands++;
            if (HIWORD(wParam) == EN_CHANGE)
                self->changes++;
            return 0;
        }
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    }

    bool Create(int x, int y, int cx, int cy, bool show = true)
    {
        WNDCLASSW wc = {};
        // Without this style the second press of a double click would arrive as another
        // WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(NULL);
        wc.hCursor = ::LoadCursorW(NULL, IDC_ARROW);
        // One class name serves all the windows of the program. Registering it again fails and
        // leaves the first registration in force, so success is judged by the window's creation.
        wc.lpszClassName = L"VyxScreenTestWindow";
        ::RegisterClassW(&wc);
        // A popup without caption or border has a client area as large as the window, so a picture
        // must measure exactly cx by cy. WS_CLIPCHILDREN keeps the one-colour fill from painting
        // over child controls.
        hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"Screen test", WS_POPUP | WS_CLIPCHILDREN | (show ? WS_VISIBLE : 0), x, y, cx, cy, NULL, NULL,
                                 wc.hInstance, this);
        return hWnd != NULL;
    }
    ~PlainWindow()
    {
        // The window may already have been destroyed by other means, and then its handle is no
        // longer valid.
        if (hWnd != NULL && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
    }
};

double Share(const vyxtest::Bitmap& b, COLORREF clr)
{
    // An empty picture gives 0.0 instead of a division by zero. Equal counts divide to exactly
    // 1.0, so comparing with 1.0 demands that all pixels match: 23999 of 24000 already fails.
    return b.Empty() ? 0.0 : static_cast<double>(b.Count(clr)) / static_cast<double>(b.pixels.size());
}

// --- pictures ---

TEST(ScreenPicture, ShowsWhatTheWindowPaintsNotWhatItPrints)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(100, 100, 200, 120));
    const vyxtest::Bitmap screen = vyxtest::CaptureWindow(w.hWnd);
    ASSERT_FALSE(screen.Empty()) << vyxtest::U8(screen.error);
    EXPECT_EQ(200, screen.width);
    EXPECT_EQ(120, screen.height);
    EXPECT_EQ(1.0, Share(screen, kPaintColour));
    // WM_PRINT draws what the window answers to WM_PRINTCLIENT, which a person never sees.
    const vyxtest::Bitmap printed = vyxtest::PrintWindowPicture(w.hWnd);
    EXPECT_EQ(1.0, Share(printed, kPrintColour));
    EXPECT_TRUE(vyxtest::SaveTestShot(w.hWnd));
}

struct PlaceCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // characters GoogleTest accepts there.
    const char* name;
    int x, y;
    bool show;
};

class ScreenPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ScreenPlacement, AWindowIsPicturedWhereverItIsAndPutBackAfter)
{
    const PlaceCase& c = GetParam();
    PlainWindow w;
    ASSERT_TRUE(w.Create(c.x, c.y, 240, 160, c.show));
    const vyxtest::Bitmap b = vyxtest::CaptureWindow(w.hWnd);
    ASSERT_FALSE(b.Empty()) << vyxtest::U8(b.error);
    EXPECT_EQ(240, b.width);
    EXPECT_EQ(160, b.height);
    EXPECT_EQ(1.0, Share(b, kPaintColour));
    RECT rc;
    ::GetWindowRect(w.hWnd, &rc);
    // To be pictured, a window may have to be moved, shown or raised. These checks hold the helper
    // to undoing all three.
    EXPECT_EQ(c.x, rc.left) << "moved back";
    EXPECT_EQ(c.y, rc.top);
    EXPECT_EQ(c.show, ::IsWindowVisible(w.hWnd) != FALSE) << "shown or hidden as before";
    EXPECT_EQ(0, ::GetWindowLongW(w.hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) << "no longer above the others";
}

// At -2000, -1500 the window ends at -1760, -1340, wholly outside a screen that starts at 0, 0.
// The last one spans x 1200 to 1440: on a screen 1280 wide, 160 of its 240 columns lie beyond the
// right edge.
INSTANTIATE_TEST_SUITE_P(Places, ScreenPlacement,
                         ::testing::Values(PlaceCase{"OnTheScreen", 300, 200, true}, PlaceCase{"NeverShown", 320, 220, false},
                                           PlaceCase{"OffTheScreen", -2000, -1500, true}, PlaceCase{"PartlyOffTheRight", 1200, 980, true}),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(ScreenPicture, AWindowUnderAnotherIsPicturedAboveIt)
{
    PlainWindow w, cover;
    ASSERT_TRUE(w.Create(150, 150, 200, 150));
    cover.paint = kCoverColour;
    // The cover spans 100 to 500 by 100 to 400 and the window 150 to 350 by 150 to 300, so no
    // pixel of the window shows until it is raised.
    ASSERT_TRUE(cover.Create(100, 100, 400, 300));  // created later: on top
    // The cover must really have drawn itself first, or the picture could come out right without
    // the window having been raised.
    ASSERT_TRUE(vyxtest::PumpUntil([&] { return !vyxtest::PaintPending(cover.hWnd); }, vyxtest::budget::kWindowMs));
    const vyxtest::Bitmap b = vyxtest::CaptureWindow(w.hWnd);
    EXPECT_EQ(1.0, Share(b, kPaintColour)) << vyxtest::U8(b.error);
}

TEST(ScreenPicture, WaitsForAPaintThatComesLate)
{
    // The window is invalidated with a new colour just before the picture: the picture waits for
    // the paint instead of copying what the screen showed before it.
    PlainWindow w;
    ASSERT_TRUE(w.Create(200, 300, 180, 100));
    // This first picture makes sure the old colour has been on the screen, so that a copy taken
    // too early would show it and fail the last check.
    ASSERT_FALSE(vyxtest::CaptureWindow(w.hWnd).Empty());
    w.paint = kCoverColour;
    ::InvalidateRect(w.hWnd, NULL, FALSE);
    EXPECT_EQ(1.0, Share(vyxtest::CaptureWindow(w.hWnd), kCoverColour));
}

TEST(ScreenPicture, AChildIsPicturedWithItsBorder)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(100, 400, 300, 200));
    // The sunken edge takes room from the client area, which makes the window rectangle and the
    // client rectangle differ in size.
    HWND hEdit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 40, w.hWnd, reinterpret_cast<HMENU>(7), NULL, NULL);
    ASSERT_NE(nullptr, hEdit);
    RECT rcWindow, rcClient;
    ::GetWindowRect(hEdit, &rcWindow);
    ::GetClientRect(hEdit, &rcClient);
    const std::wstring path = vyxtest::TestShotPath();
    std::wstring error;
    ASSERT_TRUE(vyxtest::SaveWindowPng(hEdit, path, &error)) << vyxtest::U8(error);
    const vyxtest::Bitmap client = vyxtest::CaptureWindow(hEdit);
    // A client rectangle starts at 0, 0, so its right side is its width.
    EXPECT_EQ(rcClient.right, client.width);
    EXPECT_LT(client.width, rcWindow.right - rcWindow.left) << "the client area lies inside the border";
}

// --- input ---

// A push button that does nothing for the mouse (as a control whose click handler is missing).
WNDPROC g_buttonProc = NULL;
// Swallows the whole range of mouse messages and passes the rest to the button's own procedure, so
// the button still paints and looks like a normal one. g_buttonProc must be set before such a
// message comes through.
LRESULT CALLBACK DeafButtonProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
        return 0;
    return ::CallWindowProcW(g_buttonProc, hWnd, message, wParam, lParam);
}

TEST(ScreenInput, AClickPressesAButtonAndOnlyThroughTheMouse)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(400, 300, 300, 200));
    HWND hOk = ::CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 30, w.hWnd, reinterpret_cast<HMENU>(1), NULL, NULL);
    HWND hDeaf = ::CreateWindowExW(0, L"Button", L"Deaf", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 70, 100, 30, w.hWnd, reinterpret_cast<HMENU>(2), NULL, NULL);
    HWND hOff = ::CreateWindowExW(0, L"Button", L"Off", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 20, 120, 100, 30, w.hWnd, reinterpret_cast<HMENU>(3), NULL, NULL);
    ASSERT_TRUE(hOk && hDeaf && hOff);
    // The call returns the procedure it replaces, which DeafButtonProc needs to pass messages on.
    // There is one global for it, so one button at a time can be made deaf this way.
    g_buttonProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hDeaf, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DeafButtonProc)));

    ASSERT_TRUE(vyxtest::ClickControl(w.hWnd, 1));
    EXPECT_EQ(1, w.commands) << "the click pressed OK";
    ASSERT_TRUE(vyxtest::ClickControl(w.hWnd, 2));
    // The count runs on from the first click, so it must stay at 1. A helper that sent WM_COMMAND
    // to the parent by itself would make it 2 here.
    EXPECT_EQ(1, w.commands) << "a button deaf to the mouse is not pressed by a click";
    // The click itself succeeds, since the mouse input was given; that the button ignored it shows
    // in the unchanged count.
    ASSERT_TRUE(vyxtest::ClickControl(w.hWnd, 3));
    EXPECT_EQ(1, w.commands) << "a disabled button is not pressed";
    EXPECT_FALSE(vyxtest::ClickControl(w.hWnd, 99)) << "no such control";
}

TEST(ScreenInput, AWindowLyingOverThePointFailsTheClick)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(400, 300, 300, 200));
    HWND hOk = ::CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 100, 30, w.hWnd, reinterpret_cast<HMENU>(1), NULL, NULL);
    // The edit spans 10 to 210 by 10 to 70 and the button 20 to 120 by 20 to 50, so no point of
    // the button is left free. It is then raised explicitly, so the result does not depend on the
    // order of creation.
    HWND hOver = ::CreateWindowExW(0, L"Edit", L"over", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 60, w.hWnd, reinterpret_cast<HMENU>(5), NULL, NULL);
    ASSERT_TRUE(hOk && hOver);
    ::SetWindowPos(hOver, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const ::testing::AssertionResult r = vyxtest::ClickControl(w.hWnd, 1);
    EXPECT_FALSE(r);
    // The failure has to name the class of the window in the way, so that whoever reads a failed
    // test knows what took the click.
    EXPECT_NE(std::string::npos, std::string(r.message()).find("class Edit")) << r.message();
    EXPECT_EQ(0, w.commands);
}

TEST(ScreenInput, DoubleClickAndDragReachTheWindowThroughTheQueue)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(300, 300, 400, 300));
    ASSERT_TRUE(vyxtest::MouseDoubleClick(w.hWnd, POINT{50, 60}));
    // The system turns the second press into WM_LBUTTONDBLCLK, in place of a second
    // WM_LBUTTONDOWN. That message is at index 2, whose point is checked below.
    const std::vector<UINT> dbl = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    EXPECT_EQ(dbl, w.mouse);
    ASSERT_EQ(4u, w.points.size());
    EXPECT_EQ(50, w.points[2].x);
    EXPECT_EQ(60, w.points[2].y);

    // Both records are emptied so that front and back below belong to the drag.
    w.mouse.clear();
    w.points.clear();
    ASSERT_TRUE(vyxtest::BringToFront(w.hWnd));
    // Far from the double click, and later than the double-click time would matter.
    ASSERT_TRUE(vyxtest::MouseDrag(w.hWnd, POINT{300, 40}, POINT{120, 250}));
    // A press, at least one move and a release. This also makes front and back valid to call.
    ASSERT_GE(w.mouse.size(), 3u);
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), w.mouse.front());
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONUP), w.mouse.back());
    EXPECT_EQ(300, w.points.front().x);
    EXPECT_EQ(40, w.points.front().y);
    EXPECT_EQ(120, w.points.back().x);
    EXPECT_EQ(250, w.points.back().y);
    size_t moves = 0;
    for (UINT m : w.mouse)
        moves += m == WM_MOUSEMOVE;
    EXPECT_GE(moves, 1u) << "the mouse moved with the button held (moves queued together arrive as one)";
}

TEST(ScreenInput, KeysAreTypedIntoTheFocus)
{
    PlainWindow w;
    ASSERT_TRUE(w.Create(300, 200, 400, 120));
    // Without ES_AUTOHSCROLL a single-line edit refuses text that is wider than the control.
    HWND hEdit = ::CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 300, 24, w.hWnd, reinterpret_cast<HMENU>(4), NULL, NULL);
    ASSERT_NE(nullptr, hEdit);
    ASSERT_TRUE(vyxtest::ClickControl(w.hWnd, 4));
    // GetFocus sees only the focus of the calling thread, which is the one that created the edit.
    EXPECT_EQ(hEdit, ::GetFocus()) << "the click gave the edit the focus";
    // The text mixes capitals, digits, a space, punctuation and a letter outside ASCII, so typing
    // that handles just plain letters fails here.
    ASSERT_TRUE(vyxtest::TypeKeys(L"C:\\Backup 2024 (x+y)_\u00e9"));
    EXPECT_EQ(L"C:\\Backup 2024 (x+y)_\u00e9", vyxtest::GetText(hEdit));
    EXPECT_GT(w.changes, 0);
    // The caret stands at the end after typing: Backspace takes the é, Home goes to the start and
    // Delete takes the C, which leaves the text from the colon to the underscore.
    ASSERT_TRUE(vyxtest::KeyPress(VK_BACK));
    ASSERT_TRUE(vyxtest::KeyPress(VK_HOME));
    ASSERT_TRUE(vyxtest::KeyPress(VK_DELETE));
    EXPECT_EQ(L":\\Backup 2024 (x+y)_", vyxtest::GetText(hEdit));
    EXPECT_TRUE(vyxtest::SaveTestShot(w.hWnd));
}

TEST(ScreenInput, ATreeItemExpandsWithAClickOnItsButton)
{
    // The tree view's window class has to be registered before a window of it can be created.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    PlainWindow w;
    ASSERT_TRUE(w.Create(200, 200, 300, 300));
    // TVS_HASBUTTONS alone gives no button to items at the root; TVS_LINESATROOT is needed as
    // well, and the item clicked below is a root item.
    HWND hTree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, 300,
                                   300, w.hWnd, reinterpret_cast<HMENU>(6), NULL, NULL);
    ASSERT_NE(nullptr, hTree);
    TVINSERTSTRUCTW ins = {};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPWSTR>(L"Media");
    HTREEITEM hRoot = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    // The same structure is used again for a child. An item without children has no button to
    // click.
    ins.hParent = hRoot;
    ins.item.pszText = const_cast<LPWSTR>(L"Session 1");
    ::SendMessageW(hTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    POINT pt;
    // Asks for a point on the button in particular, because a single click on the item's text
    // would select it and not expand it.
    ASSERT_TRUE(vyxtest::TreeItemPoint(hTree, hRoot, TVHT_ONITEMBUTTON, pt));
    ASSERT_TRUE(vyxtest::MouseClick(hTree, pt));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return (::SendMessageW(hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hRoot), TVIS_EXPANDED) & TVIS_EXPANDED) != 0; },
                                   vyxtest::budget::kWindowMs, "the item expanded"));
    EXPECT_TRUE(vyxtest::SaveTestShot(w.hWnd));
}

// --- the run script's picture (vyxshot) ---

std::wstring Vyxshot()
{
    // The path comes from the build as narrow characters and is widened one by one, which holds
    // for ASCII paths.
    const char* host = VYXSHOT_EXE;
    return vyxtest::WindowsPath(std::wstring(host, host + strlen(host)));
}

// A window of its own title that shows one colour (black, as a window that has not painted yet
// shows under Xvfb) until its timer fires, then a picture of two colours.
struct LateWindow : PlainWindow
{
    // Stands in front of PlainWindow::Proc and handles the timer alone. The timer is ended at its
    // first message, so the change happens once. The button matters: the fill by itself would
    // still be a picture of one colour.
    static LRESULT CALLBACK LateProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_TIMER) {
            ::KillTimer(hWnd, 1);
            // The user data was stored as a PlainWindow pointer. Reading it as a LateWindow works
            // because the base is the first part of the object and neither type has virtual
            // functions.
            LateWindow* self = reinterpret_cast<LateWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
            self->painted = true;
            self->paint = kPaintColour;
            ::CreateWindowExW(0, L"Button", L"Backup", WS_CHILD | WS_VISIBLE, 20, 20, 120, 30, hWnd, NULL, NULL, NULL);
            ::InvalidateRect(hWnd, NULL, TRUE);
            return 0;
        }
        return PlainWindow::Proc(hWnd, message, wParam, lParam);
    }
    bool painted = false;
    bool Create(const wchar_t* title, UINT delayMs)
    {
        // Set before the window is created, so that its very first paint is already black.
        paint = RGB(0, 0, 0);
        if (!PlainWindow::Create(500, 400, 320, 200))
            return false;
        ::SetWindowTextW(hWnd, title);
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LateProc));
        // With a delay of 0 no timer is set and the window stays black for good.
        if (delayMs > 0)
            ::SetTimer(hWnd, 1, delayMs, NULL);
        return true;
    }
};

TEST(RunScriptPicture, WaitsUntilTheWindowHasPaintedMoreThanOneColour)
{
    LateWindow w;
    // The process id keeps the title apart from that of a window of another test program running
    // at the same time.
    const std::wstring title = L"Late window " + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(w.Create(title.c_str(), 2500));
    vyxtest::TempDir dir;
    const std::wstring png = dir / L"late.png";
    // The title and the path are quoted because they may contain spaces. The last argument keeps
    // this thread's messages going during the run; without that the timer would not be handled and
    // the window would stay black.
    EXPECT_EQ(0u, vyxtest::RunProgram(Vyxshot(), L"\"" + title + L"\" \"" + png + L"\" 60", vyxtest::budget::kProgramMs, true));
    EXPECT_TRUE(w.painted) << "the picture waited for the window's paint";
    const vyxtest::Bitmap b = vyxtest::ReadPicture(png);
    ASSERT_FALSE(b.Empty()) << vyxtest::U8(b.error);
    EXPECT_FALSE(b.Uniform());
    // The window has 320 x 200 = 64000 pixels and the button covers 120 x 30 = 3600 of them, so
    // about 60400 should have the paint colour, well over the 32000 asked for.
    EXPECT_GT(b.Count(kPaintColour), b.pixels.size() / 2) << "the painted window, not its black start";
}

TEST(RunScriptPicture, AWindowThatStaysOneColourIsSaidAndNoWindowIsSaid)
{
    LateWindow w;
    const std::wstring title = L"Black window " + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(w.Create(title.c_str(), 0));
    vyxtest::TempDir dir;
    const std::wstring png = dir / L"black.png";
    // Exit code 3 stands for a window that stayed one colour, and 1 below for no window of that
    // title, so the caller can tell the two apart.
    EXPECT_EQ(3u, vyxtest::RunProgram(Vyxshot(), L"\"" + title + L"\" \"" + png + L"\" 3", vyxtest::budget::kProgramMs, true));
    const vyxtest::Bitmap b = vyxtest::ReadPicture(png);
    EXPECT_TRUE(b.Uniform()) << "the picture of what it showed is still written for a person to see";
    EXPECT_EQ(1u, vyxtest::RunProgram(Vyxshot(), L"\"No such window 4711\" \"" + (dir / L"none.png") + L"\" 1", vyxtest::budget::kProgramMs, true));
    // Without a window no file may be left behind that could be taken for a picture.
    EXPECT_FALSE(vyxtest::Exists(dir / L"none.png"));
}

} // namespace
