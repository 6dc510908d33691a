// The logo button: what it paints in each state (checked in a memory DC, a picture of each for
// a person), its images, settings and results, the hover it follows, and what a click does.
#include "ControlTestSupport.h"
#include "CLogoButtonST.h"
#include "TestWait.h"
#include "UiKitIds.h"
#include "UiKitTestIds.h"
#include <string>

using uikittest::Canvas;
using uikittest::HostWnd;

namespace {

const int kButtonId = 301;
const int kNextId = 302;
// The colours from here to kPlate all differ from one another, so a single pixel tells which
// background, text or picture was painted.
const COLORREF kBkOut = RGB(10, 200, 10);
const COLORREF kBkIn = RGB(250, 220, 0);
const COLORREF kBkFocus = RGB(0, 180, 240);
const COLORREF kFgOut = RGB(200, 0, 0);
const COLORREF kFgIn = RGB(0, 0, 160);
const COLORREF kMagenta = RGB(255, 0, 255);
const COLORREF kPlate = RGB(20, 40, 230);

// A host that also records the commands that reach it (after the button's own handling).
class CommandHost : public HostWnd
{
public:
    std::vector<std::pair<int, int>> commands;  // id, notification code
    // Called with the menu handle when the callback message arrives. It stays empty outside the
    // menu test, hence the check before the call.
    std::function<void(HMENU)> onMenu;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The base class runs first and its result is returned unchanged, so recording does not
        // alter how the command is routed.
        BOOL b = HostWnd::OnCommand(wParam, lParam);
        // The low word is the control or menu item id, the high word the notification code. A menu
        // command has 0 in the high word.
        commands.push_back(std::make_pair(static_cast<int>(LOWORD(wParam)), static_cast<int>(HIWORD(wParam))));
        return b;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The number must match the one the menu test passes to SetMenuCallback; wParam then
        // carries the menu handle.
        if (message == WM_APP + 7)
        {
            if (onMenu)
                onMenu(reinterpret_cast<HMENU>(wParam));
            return 0;
        }
        return HostWnd::WindowProc(message, wParam, lParam);
    }
};

// A 24 x 16 picture: a magenta frame (2 pixels) around a plate of one colour.
HBITMAP MakePlate(COLORREF plate)
{
    HDC hdc = ::GetDC(NULL);
    // Made compatible with the screen DC, not the memory DC: a new memory DC holds a monochrome
    // bitmap, and a bitmap compatible with it would lose the colours.
    HBITMAP hbm = ::CreateCompatibleBitmap(hdc, 24, 16);
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    HGDIOBJ hOld = ::SelectObject(hdcMem, hbm);
    // FromHandle gives a temporary wrapper that does not own the DC, so the DC still has to be
    // deleted by hand below.
    CDC* pDC = CDC::FromHandle(hdcMem);
    pDC->FillSolidRect(0, 0, 24, 16, kMagenta);
    // The plate covers x 2 to 21 and y 2 to 13, which leaves two pixels of magenta on all four
    // sides (2 + 20 + 2 = 24, 2 + 12 + 2 = 16).
    pDC->FillSolidRect(2, 2, 20, 12, plate);
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
    ::ReleaseDC(NULL, hdc);
    // Already selected out of the DC, which is needed before another DC can select it.
    return hbm;
}

// An icon of 16 x 16 pixels: the left half black, the right half of one colour.
HICON MakeIcon(COLORREF color)
{
    HDC hdc = ::GetDC(NULL);
    HBITMAP hColor = ::CreateCompatibleBitmap(hdc, 16, 16);
    // One bit per pixel, created without initial contents, so it has to be filled before use. A
    // zero bit in an icon mask means the colour pixel is drawn opaque.
    HBITMAP hMask = ::CreateBitmap(16, 16, 1, 1, NULL);
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    HGDIOBJ hOld = ::SelectObject(hdcMem, hColor);
    CDC::FromHandle(hdcMem)->FillSolidRect(0, 0, 8, 16, RGB(0, 0, 0));
    CDC::FromHandle(hdcMem)->FillSolidRect(8, 0, 8, 16, color);
    ::SelectObject(hdcMem, hMask);
    ::PatBlt(hdcMem, 0, 0, 16, 16, BLACKNESS);  // all opaque
    ::SelectObject(hdcMem, hOld);
    ::DeleteDC(hdcMem);
    ::ReleaseDC(NULL, hdc);
    // TRUE makes it an icon, not a cursor. The hot spot 8, 8 is the centre, and the icon test
    // depends on it: the button derives the size 16 x 16 by doubling it.
    ICONINFO ii = {TRUE, 8, 8, hMask, hColor};
    // CreateIconIndirect copies both bitmaps, so the originals can be deleted right after it.
    HICON hIcon = ::CreateIconIndirect(&ii);
    ::DeleteObject(hColor);
    ::DeleteObject(hMask);
    return hIcon;
}

// Ends a menu that is still open after the time it was given.
void CALLBACK EndMenuWatchdog(HWND, UINT, UINT_PTR nID, DWORD)
{
    ::KillTimer(NULL, nID);
    ::EndMenu();
}

// Supplies a host and one button with known colours. The host is declared before the button, so
// C++ destroys the button object first.
class LogoButton : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateHost(400, 300));
        // The common starting point is a flat push button with a caption. Tests that need another
        // type or no caption call Create again.
        Create(BS_PUSHBUTTON, L"Logo");
    }
    void Create(DWORD dwType, LPCTSTR lpszCaption)
    {
        // The same C++ object is reused, and it can be attached to only one window at a time, so
        // the old window has to go first.
        if (button.GetSafeHwnd())
            button.DestroyWindow();
        // ASSERT_TRUE leaves only this function when it fails, and it requires a void return type.
        // The client area is 100 x 40, with its corner at 20, 20 in the host.
        ASSERT_TRUE(button.Create(lpszCaption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | dwType, CRect(20, 20, 20 + kCx, 20 + kCy), &host, kButtonId));
        button.SetColor(CLogoButtonST::COLOR_BK_OUT, kBkOut, FALSE);
        button.SetColor(CLogoButtonST::COLOR_BK_IN, kBkIn, FALSE);
        button.SetColor(CLogoButtonST::COLOR_BK_FOCUS, kBkFocus, FALSE);
        button.SetColor(CLogoButtonST::COLOR_FG_OUT, kFgOut, FALSE);
        button.SetColor(CLogoButtonST::COLOR_FG_IN, kFgIn, FALSE);
        // Focus gets the same text colour as the normal state, so for a focused button only the
        // background tells the state.
        button.SetColor(CLogoButtonST::COLOR_FG_FOCUS, kFgOut, FALSE);
    }
    // Paints the button as the system would for these owner-draw states.
    void Paint(Canvas& canvas, UINT itemState)
    {
        // Covers what an earlier Paint left, since several tests draw more than once on the same
        // canvas.
        canvas.DC()->FillSolidRect(0, 0, kCx, kCy, RGB(255, 255, 255));
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = kButtonId;
        dis.itemAction = ODA_DRAWENTIRE;
        // Carries only the system's part of the state. Hover, check mark, default state and open
        // menu are not in it; the button adds those from its own members.
        dis.itemState = itemState;
        dis.hwndItem = button.m_hWnd;
        dis.hDC = canvas.DC()->GetSafeHdc();
        dis.rcItem = CRect(0, 0, kCx, kCy);
        // Owner-draw requests go to the parent window, and MFC reflects them to the control.
        // Sending the message to the host therefore takes the same path as a real repaint, but
        // into the canvas.
        host.SendMessage(WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&dis));
    }
    bool Hover()
    {
        // The host is shown and put on top before the mouse message, so that the button is a
        // visible window that nothing ordinary covers.
        host.SetWindowPos(&CWnd::wndTopMost, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        vyxtest::PumpPending();
        // The message is sent with made-up client coordinates. Nothing is pumped afterwards, so a
        // WM_MOUSELEAVE waiting in the queue cannot end the hover before the caller paints.
        button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        return button.IsHovered() != FALSE;
    }
    static const int kCx = 100;
    static const int kCy = 40;
    CommandHost host;
    CLogoButtonST button;
};

COLORREF Sys(int index)
{
    // Colours read back from a 32-bit DIB compare equal to the system colours only through
    // the DC's own mapping, which is exact for true colour.
    return ::GetSysColor(index);
}

// ---------------------------------------------------------------------------------------------
// Painting, state by state

TEST_F(LogoButton, FlatStatesPaintTheirBackgroundsAndBorders)
{
    // Pressed and hovered share the inside colour but have mirrored edges: pressed is dark at the
    // top left and light at the bottom right, hover the reverse. The hover case stands last
    // because nothing in the loop ends the hover.
    struct Case
    {
        const wchar_t* name;
        UINT state;
        bool hover;
        COLORREF inside;
        COLORREF topLeft;      // pixel 0,0
        COLORREF bottomRight;  // pixel cx-1, cy-1
    } cases[] = {
        {L"LogoButton_flat_normal", 0, false, kBkOut, kBkOut, kBkOut},
        {L"LogoButton_flat_focused", ODS_FOCUS, false, kBkFocus, kBkFocus, kBkFocus},
        {L"LogoButton_flat_pressed", ODS_SELECTED, false, kBkIn, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHILIGHT)},
        {L"LogoButton_flat_hover", 0, true, kBkIn, Sys(COLOR_BTNHILIGHT), Sys(COLOR_BTNSHADOW)},
    };
    for (const Case& c : cases)
    {
        // A failed hover spoils its own case only; the other cases still run.
        if (c.hover && !Hover())
        {
            ADD_FAILURE() << "the button did not take the hover state";
            continue;
        }
        Canvas canvas(kCx, kCy);
        Paint(canvas, c.state);
        EXPECT_EQ(c.inside, canvas.At(4, 4)) << c.name;
        EXPECT_EQ(c.topLeft, canvas.At(0, 0)) << c.name;
        EXPECT_EQ(c.bottomRight, canvas.At(kCx - 1, kCy - 1)) << c.name;
        // Flat: no focus rectangle, even when focused.
        EXPECT_EQ(c.inside, canvas.At(3, kCy / 2)) << c.name;
        uikittest::SaveCanvasShot(canvas, kCx, kCy, c.name);
    }
}

TEST_F(LogoButton, RaisedStatesPaintTheClassicBorderFrameAndFocus)
{
    button.SetFlat(FALSE);
    const COLORREF black = RGB(0, 0, 0);
    struct Case
    {
        const wchar_t* name;
        UINT state;
        // px00, px11 and px22 step inwards from the top-left corner along the diagonal; pxBR0 and
        // pxBR1 do the same from the bottom-right corner. Comparing them shows how thick the frame
        // is and which colour lies outermost.
        COLORREF px00, px11, px22, pxBR0, pxBR1, inside;
    } cases[] = {
        // Not pressed: light outer/inner top-left, dark outer/inner bottom-right.
        {L"LogoButton_raised_normal", 0, Sys(COLOR_BTNHILIGHT), Sys(COLOR_3DLIGHT), kBkOut, Sys(COLOR_3DDKSHADOW), Sys(COLOR_BTNSHADOW), kBkOut},
        // Focused: a black frame first, the border one pixel further in.
        {L"LogoButton_raised_focused", ODS_FOCUS, black, Sys(COLOR_BTNHILIGHT), Sys(COLOR_3DLIGHT), black, Sys(COLOR_3DDKSHADOW), kBkFocus},
        // Pressed: one shadow-coloured frame.
        {L"LogoButton_raised_pressed", ODS_SELECTED, Sys(COLOR_BTNSHADOW), kBkIn, kBkIn, Sys(COLOR_BTNSHADOW), kBkIn, kBkIn},
    };
    for (const Case& c : cases)
    {
        Canvas canvas(kCx, kCy);
        Paint(canvas, c.state);
        EXPECT_EQ(c.px00, canvas.At(0, 0)) << c.name;
        EXPECT_EQ(c.px11, canvas.At(1, 1)) << c.name;
        EXPECT_EQ(c.px22, canvas.At(2, 2)) << c.name;
        EXPECT_EQ(c.pxBR0, canvas.At(kCx - 1, kCy - 1)) << c.name;
        EXPECT_EQ(c.pxBR1, canvas.At(kCx - 2, kCy - 2)) << c.name;
        // At 6, 6 the pixel is clear of the border and also of the focus rectangle, which lies 3
        // pixels in.
        EXPECT_EQ(c.inside, canvas.At(6, 6)) << c.name;
        uikittest::SaveCanvasShot(canvas, kCx, kCy, c.name);
    }
    // The focus rectangle lies 3 pixels inside: a dotted line, so some of its pixels differ.
    Canvas canvas(kCx, kCy);
    // Both counts look at x 10 to 89, which is 80 pixels. A full 80 on row 5 means plain
    // background; fewer than 80 on row 3 means the dots were drawn there.
    Paint(canvas, ODS_FOCUS);
    EXPECT_LT(canvas.Count(kBkFocus, CRect(10, 3, kCx - 10, 4)), kCx - 20) << "focus rectangle on row 3";
    EXPECT_EQ(kCx - 20, canvas.Count(kBkFocus, CRect(10, 5, kCx - 10, 6))) << "row 5 is plain background";
}

TEST_F(LogoButton, FlatFocusDrawsTheFocusRectangleInFlatMode)
{
    // Flat buttons leave out the focus rectangle by default, as the flat-state test checks. This
    // setting turns it on, seen by the same count on row 3.
    button.DrawFlatFocus(TRUE);
    Canvas canvas(kCx, kCy);
    Paint(canvas, ODS_FOCUS);
    EXPECT_LT(canvas.Count(kBkFocus, CRect(10, 3, kCx - 10, 4)), kCx - 20);
}

TEST_F(LogoButton, DefaultButtonGetsTheBlackFrameWhenRaised)
{
    Create(BS_DEFPUSHBUTTON, L"Logo");
    EXPECT_TRUE(button.GetDefault());
    button.SetFlat(FALSE);
    Canvas canvas(kCx, kCy);
    // The item state is 0, without focus, so the black frame can come only from the default state
    // the button remembers from its creation style.
    Paint(canvas, 0);
    EXPECT_EQ(RGB(0, 0, 0), canvas.At(0, 0));
    // The frame pushes the raised border one pixel inwards, just as focus does.
    EXPECT_EQ(Sys(COLOR_BTNHILIGHT), canvas.At(1, 1));
}

TEST_F(LogoButton, CaptionColoursFollowTheState)
{
    // ink is the colour the caption should have, notInk the one that would show if the wrong
    // state's text colour were used.
    struct Case { const wchar_t* name; UINT state; bool hover; COLORREF ink; COLORREF notInk; } cases[] = {
        {L"LogoButton_caption_out", 0, false, kFgOut, kFgIn},
        {L"LogoButton_caption_pressed", ODS_SELECTED, false, kFgIn, kFgOut},
        {L"LogoButton_caption_hover", 0, true, kFgIn, kFgOut},
    };
    for (const Case& c : cases)
    {
        if (c.hover && !Hover())
        {
            ADD_FAILURE() << "no hover";
            continue;
        }
        Canvas canvas(kCx, kCy);
        Paint(canvas, c.state);
        const CRect all(0, 0, kCx, kCy);
        // Only a minimum is asked for, because the number of pixels in the exact text colour
        // depends on the font and its smoothing.
        EXPECT_GT(canvas.Count(c.ink, all), 5) << c.name;
        EXPECT_EQ(0, canvas.Count(c.notInk, all)) << c.name;
        uikittest::SaveCanvasShot(canvas, kCx, kCy, c.name);
    }
}

TEST_F(LogoButton, DisabledCaptionIsEmbossedInTheSystemColours)
{
    button.SetColor(CLogoButtonST::COLOR_BK_OUT, RGB(60, 60, 60), FALSE);
    Canvas canvas(kCx, kCy);
    Paint(canvas, ODS_DISABLED);
    const CRect all(0, 0, kCx, kCy);
    // None of the caption's own red may be left. The text is built from the shadow and highlight
    // colours instead, and both have to appear.
    EXPECT_EQ(0, canvas.Count(kFgOut, all));
    EXPECT_GT(canvas.Count(Sys(COLOR_BTNSHADOW), all), 5);
    EXPECT_GT(canvas.Count(Sys(COLOR_BTNHILIGHT), all), 5);
    uikittest::SaveCanvasShot(canvas, kCx, kCy, L"LogoButton_caption_disabled");
}

TEST_F(LogoButton, BitmapIsDrawnWithoutItsTransparentColour)
{
    // Without a caption the picture is centred, which the coordinates below rely on.
    Create(BS_PUSHBUTTON, L"");
    ASSERT_EQ(0u, button.SetBitmaps(MakePlate(kPlate), kMagenta));
    Canvas canvas(kCx, kCy);
    Paint(canvas, 0);
    const CRect all(0, 0, kCx, kCy);
    EXPECT_EQ(0, canvas.Count(kMagenta, all));
    // No caption: centred (100 - 24) / 2 = 38, (40 - 16) / 2 = 12; the plate is 20 x 12 at +2.
    EXPECT_EQ(20 * 12, canvas.Count(kPlate, all));
    // The first plate pixel: the picture starts at 38, 12 and its magenta frame is 2 pixels wide.
    EXPECT_EQ(kPlate, canvas.At(38 + 2, 12 + 2));
    // One pixel further out, at 39, 13, lies the magenta frame, which is transparent and lets the
    // background through.
    EXPECT_EQ(kBkOut, canvas.At(38 + 1, 12 + 1)) << "the frame shows the background";
    uikittest::SaveCanvasShot(canvas, kCx, kCy, L"LogoButton_bitmap");

    // Pressed style 0 shifts the picture by one pixel; style 1 keeps it.
    Paint(canvas, ODS_SELECTED);
    // The picture now starts at 39, 13, so the plate begins at 41, 15.
    EXPECT_EQ(kPlate, canvas.At(38 + 3, 12 + 3));
    // The old plate corner 40, 14 is now under the transparent frame and shows the pressed
    // background.
    EXPECT_EQ(kBkIn, canvas.At(38 + 2, 12 + 2));
    EXPECT_EQ(0u, button.SetPressedStyle(CLogoButtonST::PRESSED_NOSHIFT));
    Paint(canvas, ODS_SELECTED);
    EXPECT_EQ(kPlate, canvas.At(38 + 2, 12 + 2));
}

TEST_F(LogoButton, OutBitmapShowsUntilHovered)
{
    Create(BS_PUSHBUTTON, L"");
    const COLORREF outPlate = RGB(120, 120, 0);
    // The first pair is the picture for the hovered button, the second the one for the button at
    // rest.
    ASSERT_EQ(0u, button.SetBitmaps(MakePlate(kPlate), kMagenta, MakePlate(outPlate), kMagenta));
    Canvas canvas(kCx, kCy);
    Paint(canvas, 0);
    // The point 50, 20 lies well inside the plate, which spans x 40 to 59 and y 14 to 25 when
    // centred.
    EXPECT_EQ(outPlate, canvas.At(50, 20));
    ASSERT_TRUE(Hover());
    Paint(canvas, 0);
    EXPECT_EQ(kPlate, canvas.At(50, 20));
}

TEST_F(LogoButton, DisabledBitmapIsGrayed)
{
    Create(BS_PUSHBUTTON, L"");
    ASSERT_EQ(0u, button.SetBitmaps(MakePlate(kPlate), kMagenta));
    Canvas canvas(kCx, kCy);
    Paint(canvas, ODS_DISABLED);
    const CRect all(0, 0, kCx, kCy);
    // A gray pixel has three equal channels, and kPlate's are 20, 40 and 230, so no grayed pixel
    // can be counted as plate.
    EXPECT_EQ(0, canvas.Count(kPlate, all));
    EXPECT_EQ(0, canvas.Count(kMagenta, all));
    EXPECT_LT(canvas.Count(kBkOut, all), kCx * kCy) << "something of the picture is drawn";
    uikittest::SaveCanvasShot(canvas, kCx, kCy, L"LogoButton_bitmap_disabled");
    // With graying off, the disabled button shows the full plate of 240 pixels in its own colour.
    button.SetGrayWhenDisabled(FALSE);
    Paint(canvas, ODS_DISABLED);
    EXPECT_EQ(20 * 12, canvas.Count(kPlate, all)) << "not grayed on request";
}

TEST_F(LogoButton, ImagePlacementFollowsTheAlignment)
{
    // Caption present: offsets 3, 3; image 24 x 16 (plate at +2, +2 inside it).
    struct Case { int align; const wchar_t* caption; int x; int y; } cases[] = {
        {CLogoButtonST::ALIGN_HORIZ, L"Go", 3, 12},
        {CLogoButtonST::ALIGN_HORIZ, L"", 38, 12},
        {CLogoButtonST::ALIGN_VERT, L"Go", 38, 3},
        {CLogoButtonST::ALIGN_VERT, L"", 38, 12},
        {CLogoButtonST::ALIGN_HORIZ_RIGHT, L"Go", 100 - 24 - 3, 12},
        {CLogoButtonST::ALIGN_HORIZ_RIGHT, L"", 38, 0},
        {CLogoButtonST::ALIGN_OVERLAP, L"Go", 0, 0},
    };
    for (const Case& c : cases)
    {
        // A new window for each case, because the caption is part of the placement: with text the
        // picture moves to an edge, without it most alignments centre it. ALIGN_HORIZ_RIGHT
        // without text is centred across but stays at the top, y = 0.
        Create(BS_PUSHBUTTON, c.caption);
        ASSERT_EQ(0u, button.SetBitmaps(MakePlate(kPlate), kMagenta));
        ASSERT_EQ(0u, button.SetAlign(c.align));
        Canvas canvas(kCx, kCy);
        Paint(canvas, 0);
        // x and y are the picture's corner, so +2, +2 is the first plate pixel and +1, +1 still
        // frame. For ALIGN_HORIZ_RIGHT with text, x is 73 and the plate starts at 75, 14.
        EXPECT_EQ(kPlate, canvas.At(c.x + 2, c.y + 2)) << "align " << c.align << " caption '" << CStringA(c.caption).GetString() << "'";
        EXPECT_NE(kPlate, canvas.At(c.x + 1, c.y + 1)) << "align " << c.align;
        // The opposite corner of the plate: 2 + 20 - 1 = 21 and 2 + 12 - 1 = 13. With the first
        // corner it fixes both the position and the size.
        EXPECT_EQ(kPlate, canvas.At(c.x + 21, c.y + 13)) << "align " << c.align;
    }
}

TEST_F(LogoButton, IconsTakeTheirSizeFromTheHotSpotAndGrayOnRequest)
{
    Create(BS_PUSHBUTTON, L"");
    const COLORREF color = RGB(200, 100, 50);
    // The second argument is no real handle but the ICON_GRAYED marker cast to HICON. It asks the
    // button to derive the icon for the resting state from the first one.
    ASSERT_EQ(0u, button.SetIcon(MakeIcon(color), reinterpret_cast<HICON>(static_cast<INT_PTR>(CLogoButtonST::ICON_GRAYED))));
    ASSERT_EQ(0u, button.SizeToContent());
    CRect rc;
    button.GetWindowRect(&rc);
    EXPECT_EQ(CSize(16, 16), rc.Size()) << "twice the hot spot 8, 8";
    Canvas canvas(16, 16);
    // Filled in by hand because Paint assumes a 100 x 40 button, and this one has just shrunk to
    // 16 x 16.
    DRAWITEMSTRUCT dis = {ODT_BUTTON, kButtonId, 0, ODA_DRAWENTIRE, 0, button.m_hWnd, canvas.DC()->GetSafeHdc(), {0, 0, 16, 16}, 0};
    host.SendMessage(WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&dis));
    // Not hovered: the gray "out" icon: 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124; black stays.
    EXPECT_EQ(RGB(124, 124, 124), canvas.At(12, 8));
    // x = 3 lies in the black left half, x = 12 above in the coloured right half.
    EXPECT_EQ(RGB(0, 0, 0), canvas.At(3, 8));
    dis.itemState = ODS_SELECTED;
    host.SendMessage(WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&dis));
    // Pressing switches to the first icon, so the unchanged colour also proves that graying worked
    // on a copy.
    EXPECT_EQ(color, canvas.At(12, 8)) << "pressed: the colour icon";
    uikittest::SaveCanvasShot(canvas, 16, 16, L"LogoButton_icon_pressed");
    // From the resources: the kit's 32 x 32 message icon.
    EXPECT_EQ(0u, button.SetIcon(IDI_GENMSG));
    EXPECT_EQ(1u, button.SetIcon(4321)) << "no such icon";
}

// Needs no window, since CreateGrayscaleIcon is static; hence TEST without the fixture.
TEST(LogoButtonGray, GrayIconKeepsBlackAndTheMask)
{
    HICON hIcon = MakeIcon(RGB(10, 250, 90));
    HICON hGray = CLogoButtonST::CreateGrayscaleIcon(hIcon);
    ASSERT_NE(nullptr, hGray);
    ICONINFO ii = {};
    // GetIconInfo creates new copies of both bitmaps, and the caller has to delete them, as done
    // at the end.
    ASSERT_TRUE(::GetIconInfo(hGray, &ii));
    DWORD px[256] = {};
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 16;
    // A negative height asks for rows from the top down, so pixel x, y is px[y * 16 + x].
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    HDC hdc = ::GetDC(NULL);
    // Returns the number of rows copied, 16 for the whole icon.
    EXPECT_EQ(16, ::GetDIBits(hdc, ii.hbmColor, 0, 16, px, &bi, DIB_RGB_COLORS));
    ::ReleaseDC(NULL, hdc);
    // 2.99 + 146.75 + 10.26 = 160, and the added 0.5 turns the truncating cast into rounding.
    const DWORD lum = static_cast<DWORD>(0.299 * 10 + 0.587 * 250 + 0.114 * 90 + 0.5);  // 160
    // Row 8, column 12, in the coloured half. The mask drops the top byte, which is not part of
    // the colour.
    EXPECT_EQ((lum << 16) | (lum << 8) | lum, px[8 * 16 + 12] & 0xFFFFFF);
    // Row 8, column 2, in the black half: black has to stay black.
    EXPECT_EQ(0u, px[8 * 16 + 2] & 0xFFFFFF);
    ::DeleteObject(ii.hbmColor);
    ::DeleteObject(ii.hbmMask);
    ::DestroyIcon(hGray);
    ::DestroyIcon(hIcon);
}

TEST_F(LogoButton, TransparentModeShowsTheParentsPixelsUnderTheButton)
{
    Canvas parent(400, 300);
    // SetBk is refused with 5 until DrawTransparent has been called, so that call has to come
    // first.
    EXPECT_EQ(5u, button.SetBk(parent.DC())) << "not transparent yet";
    parent.DC()->FillSolidRect(0, 0, 400, 300, RGB(90, 0, 90));
    // The button sits at 20, 20: a mark at its top-left corner and one right of it.
    parent.DC()->FillSolidRect(20, 20, 6, 6, RGB(0, 90, 90));
    // Starts at x = 120, the first column beyond the button's 20 to 119. Its colour would show up
    // if the copy were taken too far to the right.
    parent.DC()->FillSolidRect(20 + kCx, 20, 6, 6, RGB(9, 9, 9));
    ASSERT_EQ(0u, button.DrawTransparent());
    // Called after the parent's pixels are complete, since the button takes its background from
    // this DC.
    ASSERT_EQ(0u, button.SetBk(parent.DC()));
    Canvas canvas(kCx, kCy);
    Paint(canvas, 0);
    // Button pixel 2, 2 is parent pixel 22, 22, inside the mark that covers 20 to 25.
    EXPECT_EQ(RGB(0, 90, 90), canvas.At(2, 2)) << "the parent's mark under the corner";
    // Button pixel 97, 37 is parent pixel 117, 57, plain parent background.
    EXPECT_EQ(RGB(90, 0, 90), canvas.At(kCx - 3, kCy - 3));
    EXPECT_EQ(0, canvas.Count(kBkOut, CRect(0, 0, kCx, kCy))) << "no background fill in transparent mode";
    EXPECT_EQ(0, canvas.Count(RGB(9, 9, 9), CRect(0, 0, kCx, kCy)));
    uikittest::SaveCanvasShot(canvas, kCx, kCy, L"LogoButton_transparent");
}

// ---------------------------------------------------------------------------------------------
// The welcome view's logo

TEST_F(LogoButton, WelcomeLogoFillsTheButtonAndAClickOpensTheTarget)
{
    Create(BS_PUSHBUTTON, L"");
    const COLORREF viewBk = RGB(255, 255, 255);
    ASSERT_EQ(0u, button.SetBitmaps(IDB_LOGO, kMagenta));
    ASSERT_EQ(0u, button.SetAlign(CLogoButtonST::ALIGN_OVERLAP));
    ASSERT_EQ(0u, button.SetPressedStyle(CLogoButtonST::PRESSED_NOSHIFT));
    // All three backgrounds get the view's white, so that neither hover nor focus shows a coloured
    // box around the logo.
    for (int index : {CLogoButtonST::COLOR_BK_IN, CLogoButtonST::COLOR_BK_OUT, CLogoButtonST::COLOR_BK_FOCUS})
        ASSERT_EQ(0u, button.SetColor(index, viewBk));
    // Shrinks the button to the picture, which the size check below then reads back.
    ASSERT_EQ(0u, button.SizeToContent());
    ASSERT_EQ(0u, button.DrawBorder(FALSE));
    ASSERT_EQ(0u, button.SetURL(L"http://127.0.0.1/company"));
    button.SetTooltipText(L"http://127.0.0.1/company");
    // FALSE means success here; the cursor test shows TRUE for an unknown id.
    EXPECT_FALSE(button.SetBtnCursor(IDC_HAND_CURSOR));

    CRect rc;
    button.GetClientRect(&rc);
    EXPECT_EQ(CSize(188, 60), rc.Size()) << "the logo's size";
    Canvas canvas(188, 60);
    // The three states run on one canvas, and the logo has to stay in the same place in all of
    // them, because PRESSED_NOSHIFT removes the pressed offset.
    for (UINT state : {0u, static_cast<UINT>(ODS_SELECTED), static_cast<UINT>(ODS_FOCUS)})
    {
        DRAWITEMSTRUCT dis = {ODT_BUTTON, kButtonId, 0, ODA_DRAWENTIRE, state, button.m_hWnd, canvas.DC()->GetSafeHdc(), {0, 0, 188, 60}, 0};
        host.SendMessage(WM_DRAWITEM, kButtonId, reinterpret_cast<LPARAM>(&dis));
        EXPECT_EQ(viewBk, canvas.At(0, 0)) << "transparent corner, state " << state;
        EXPECT_EQ(viewBk, canvas.At(187, 59)) << "state " << state;
        EXPECT_EQ(0, canvas.Count(kMagenta, CRect(0, 0, 188, 60))) << "state " << state;
        EXPECT_NE(viewBk, canvas.At(2, 2)) << "the plate starts at 2, 2 in every state: " << state;
        EXPECT_NE(viewBk, canvas.At(185, 57)) << "state " << state;
    }
    uikittest::SaveCanvasShot(canvas, 188, 60, L"LogoButton_welcome_logo");

    std::vector<std::wstring> opened;
    // The handler is static, shared by all buttons, and replaces the real opening of the address.
    // The previous one is put back right after the click, because the lambda refers to the local
    // vector.
    CLogoButtonST::OpenTargetFunc old = CLogoButtonST::SetOpenTargetHandler([&](LPCTSTR t) { opened.push_back(t); });
    // BM_CLICK is handled before SendMessage returns, so the results can be checked at once.
    button.SendMessage(BM_CLICK);
    CLogoButtonST::SetOpenTargetHandler(old);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"http://127.0.0.1/company", opened[0]);
    // The parent is still told of the click.
    ASSERT_FALSE(host.commands.empty());
    // The id and code in the last recorded command show that opening the target does not swallow
    // the normal notification.
    EXPECT_EQ(kButtonId, host.commands.back().first);
    EXPECT_EQ(BN_CLICKED, host.commands.back().second);
}

// ---------------------------------------------------------------------------------------------
// Settings and their results

TEST_F(LogoButton, SettingsRefuseOutOfRangeValues)
{
    // The refusal code depends on the kind of value: 3 for a colour index, 4 for an alignment, 5
    // for a shade, 6 for a pressed style. Valid colour indexes are 0 to 5.
    EXPECT_EQ(3u, button.SetColor(6, RGB(1, 2, 3)));
    EXPECT_EQ(3u, button.SetColor(-1, RGB(1, 2, 3)));
    COLORREF cr = 0;
    EXPECT_EQ(3u, button.GetColor(6, &cr));
    EXPECT_EQ(4u, button.SetAlign(4));
    EXPECT_EQ(4u, button.SetAlign(-1));
    // A refused value leaves the setting as it was, here at the initial alignment.
    EXPECT_EQ(CLogoButtonST::ALIGN_HORIZ, button.GetAlign());
    EXPECT_EQ(6u, button.SetPressedStyle(2));
    EXPECT_EQ(3u, button.OffsetColor(6, 10));
    // One step past the limit in both directions; a shade of 255 is accepted in the next test.
    EXPECT_EQ(5u, button.OffsetColor(0, 256));
    EXPECT_EQ(5u, button.OffsetColor(0, -256));
    EXPECT_EQ(0u, button.SetAlign(CLogoButtonST::ALIGN_OVERLAP));
    EXPECT_EQ(CLogoButtonST::ALIGN_OVERLAP, button.GetAlign());
}

TEST_F(LogoButton, ColoursReadBackShadeAndReset)
{
    // One shade applies to all three channels and is cut until none leaves the range, so the
    // differences between channels survive. White has no room at all: a shade of 255 is cut to 0.
    struct Case { COLORREF in; short shade; COLORREF out; } cases[] = {
        {RGB(250, 100, 0), 20, RGB(255, 105, 5)},   // red would leave 0..255: shade cut to 5
        {RGB(10, 100, 200), -20, RGB(0, 90, 190)},  // blue stays, shade cut to -10
        {RGB(100, 100, 100), 50, RGB(150, 150, 150)},
        {RGB(255, 255, 255), 255, RGB(255, 255, 255)},
    };
    for (const Case& c : cases)
    {
        // Sets the start colour anew, because OffsetColor changes the stored colour and the shades
        // would otherwise add up.
        ASSERT_EQ(0u, button.SetColor(CLogoButtonST::COLOR_FG_FOCUS, c.in));
        EXPECT_EQ(0u, button.OffsetColor(CLogoButtonST::COLOR_FG_FOCUS, c.shade));
        COLORREF cr = 0;
        EXPECT_EQ(0u, button.GetColor(CLogoButtonST::COLOR_FG_FOCUS, &cr));
        EXPECT_EQ(c.out, cr) << std::hex << c.in << " shade " << std::dec << c.shade;
    }
    EXPECT_EQ(0u, button.SetDefaultColors());
    for (int i = 0; i < CLogoButtonST::MAX_COLORS; i++)
    {
        COLORREF cr = 0;
        button.GetColor(i, &cr);
        // Background and text colours alternate in the index order: even indexes are backgrounds,
        // odd ones text.
        EXPECT_EQ(::GetSysColor(i % 2 == 0 ? COLOR_BTNFACE : COLOR_BTNTEXT), cr) << "index " << i;
    }
}

TEST_F(LogoButton, BitmapFailuresReleaseTheImages)
{
    // A valid picture is set first, so that the failed call has something to release.
    ASSERT_EQ(0u, button.SetBitmaps(MakePlate(kPlate), kMagenta));
    EXPECT_EQ(1u, button.SetBitmaps(4321, kMagenta)) << "no such bitmap";
    // Nothing is left to size to, and nothing of the old picture is painted.
    CRect before;
    button.GetWindowRect(&before);
    button.SizeToContent();
    CRect after;
    button.GetWindowRect(&after);
    // With no picture to measure, SizeToContent leaves the window at its size.
    EXPECT_EQ(before.Size(), after.Size());
    Canvas canvas(kCx, kCy);
    Paint(canvas, 0);
    EXPECT_EQ(0, canvas.Count(kPlate, CRect(0, 0, kCx, kCy)));
}

TEST_F(LogoButton, SubclassingMakesItOwnerDrawnAndTracksTheDefaultState)
{
    // The button type sits in the style's type bits, and owner-drawn takes the place of push
    // button there.
    EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), button.GetStyle() & BS_TYPEMASK);
    EXPECT_FALSE(button.GetDefault());
    // The dialog manager finds the default button through these flags. The style cannot tell it,
    // as BS_DEFPUSHBUTTON and BS_OWNERDRAW share the same bits, so the button has to answer from
    // its own record.
    EXPECT_EQ(static_cast<LRESULT>(DLGC_UNDEFPUSHBUTTON), button.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    // The request for the default style changes only the remembered state, which the style check
    // below confirms.
    button.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_TRUE(button.GetDefault());
    EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), button.GetStyle() & BS_TYPEMASK) << "stays owner-drawn";
    EXPECT_EQ(static_cast<LRESULT>(DLGC_DEFPUSHBUTTON), button.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    button.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(button.GetDefault());
}

TEST_F(LogoButton, CheckBoxModeTogglesOnClickAndAnswersTheCheckMessages)
{
    Create(BS_AUTOCHECKBOX, L"Option");
    // The check box type is remembered from creation, although the window style no longer shows
    // it.
    ASSERT_TRUE(button.IsCheckBox());
    EXPECT_EQ(0, button.GetCheck());
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(1, button.GetCheck());
    EXPECT_EQ(BST_CHECKED, button.SendMessage(BM_GETCHECK));
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(0, button.GetCheck());
    // There is no third state: BST_INDETERMINATE counts as checked, and an unknown value such as 7
    // as unchecked.
    struct Case { WPARAM set; int check; } cases[] = {{BST_CHECKED, 1}, {BST_UNCHECKED, 0}, {BST_INDETERMINATE, 1}, {7, 0}};
    for (const Case& c : cases)
    {
        button.SendMessage(BM_SETCHECK, c.set);
        EXPECT_EQ(c.check, button.GetCheck()) << "BM_SETCHECK " << c.set;
    }
    // Checked paints as pressed (the "in" background) without a hover.
    button.SendMessage(BM_SETCHECK, BST_CHECKED);
    Canvas canvas(kCx, kCy);
    // The item state is 0, so the pressed look comes from the check mark alone.
    Paint(canvas, 0);
    EXPECT_EQ(kBkIn, canvas.At(4, 4));
    uikittest::SaveCanvasShot(canvas, kCx, kCy, L"LogoButton_checked");
    // A push button ignores check changes.
    CLogoButtonST push;
    // Parented to the same host, and as a local it goes away before the fixture's members do.
    ASSERT_TRUE(push.Create(L"Push", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &host, kNextId));
    push.SetCheck(1);
    push.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(0, push.GetCheck());
    push.SendMessage(BM_CLICK);
    EXPECT_EQ(0, push.GetCheck());
}

TEST_F(LogoButton, TargetKeepsAtMost4096Characters)
{
    const std::wstring longTarget(5000, L'a');
    // The text is cut to 4096 characters, not refused.
    button.SetURL(longTarget.c_str());
    EXPECT_EQ(4096u, wcslen(button.GetURL()));
    // NULL clears the target, after which a click must open nothing.
    button.SetURL(NULL);
    EXPECT_EQ(0u, wcslen(button.GetURL()));
    std::vector<std::wstring> opened;
    CLogoButtonST::OpenTargetFunc old = CLogoButtonST::SetOpenTargetHandler([&](LPCTSTR t) { opened.push_back(t); });
    button.SendMessage(BM_CLICK);
    CLogoButtonST::SetOpenTargetHandler(old);
    EXPECT_TRUE(opened.empty()) << "no target, nothing opened";
}

TEST_F(LogoButton, ToolTipIsCreatedOnFirstTextWithOneTool)
{
    button.SetTooltipText(7777);  // no such string: nothing happens
    // The tooltip window is made only once there is text to show.
    EXPECT_EQ(nullptr, button.GetToolTipWnd());
    // Comes before the first text, since that text creates the window with its style.
    button.EnableBalloonTooltip();
    button.SetTooltipText(IDS_TEST_TIP);
    HWND hTip = button.GetToolTipWnd();
    ASSERT_NE(nullptr, hTip);
    EXPECT_NE(0, ::GetWindowLongW(hTip, GWL_STYLE) & TTS_BALLOON);
    EXPECT_EQ(400, ::SendMessageW(hTip, TTM_GETMAXTIPWIDTH, 0, 0));
    button.SetTooltipText(L"Second text");
    // Still one tool: the second text replaced the first instead of adding another.
    EXPECT_EQ(1, ::SendMessageW(hTip, TTM_GETTOOLCOUNT, 0, 0));
    WCHAR text[80] = L"";
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    ti.hwnd = button.m_hWnd;
    // The tooltip control finds a tool by window and id together, so both have to match what the
    // button registered.
    ti.uId = 1;
    ti.lpszText = text;
    ::SendMessageW(hTip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(L"Second text", text);
}

TEST_F(LogoButton, CursorReplacesTheDefaultOverTheButton)
{
    EXPECT_TRUE(button.SetBtnCursor(4321)) << "no such cursor: failure";
    ASSERT_FALSE(button.SetBtnCursor(IDC_HAND_CURSOR));
    // Sets a known cursor first, so that the change made by the button can be seen.
    HCURSOR hArrow = ::LoadCursorW(NULL, IDC_ARROW);
    ::SetCursor(hArrow);
    // The low word of lParam is the hit-test result, the high word the mouse message. A TRUE
    // answer tells Windows the cursor is set, so default handling does not put the class cursor
    // back.
    EXPECT_TRUE(button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_NE(hArrow, ::GetCursor());
}

// ---------------------------------------------------------------------------------------------
// Hover, focus and the menu

TEST_F(LogoButton, HoverFollowsTheMouseButNotADragFromOutside)
{
    host.SetWindowPos(&CWnd::wndTopMost, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    vyxtest::PumpPending();
    // The left button held down outside and dragged onto the button: no hover.
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(button.IsHovered());
    // The same point without the button held does start the hover, so only the drag was the reason
    // for the refusal.
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(button.IsHovered());
    // Off the button (the point lies in the host).
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-10, -10));
    EXPECT_FALSE(button.IsHovered());
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(button.IsHovered());
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.IsHovered());
    // Starts a new hover, so that WM_CANCELMODE has one to end.
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    button.SendMessage(WM_CANCELMODE);
    EXPECT_FALSE(button.IsHovered());
    // A raised button shows no hover.
    button.SetFlat(FALSE);
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(button.IsHovered());
}

TEST_F(LogoButton, DisablingMovesTheFocusToTheNextControl)
{
    // The only other tab stop in the host, so it is where the focus has to go.
    CButton next;
    ASSERT_TRUE(next.Create(L"Next", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, CRect(20, 100, 120, 130), &host, kNextId));
    // Lets dialog-style tab navigation look into the host's children.
    host.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    host.SetWindowPos(&CWnd::wndTopMost, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    host.SetForegroundWindow();
    vyxtest::PumpPending();
    button.SetFocus();
    // Windows may refuse the foreground to a test process. The test is then skipped, as it could
    // say nothing about the button.
    if (::GetFocus() != button.m_hWnd)
        GTEST_SKIP() << "the test window could not take the focus here";
    button.EnableWindow(FALSE);
    EXPECT_EQ(next.m_hWnd, ::GetFocus());
}

TEST_F(LogoButton, MenuOpensOnClickAndItsCommandGoesToTheOwner)
{
    ASSERT_EQ(1u, button.SetMenu(4321, host.m_hWnd)) << "no such menu";
    ASSERT_EQ(0u, button.SetMenu(IDR_TEST_MENU, host.m_hWnd));
    // Asks the button to send this message to the host with its menu, which CommandHost passes on
    // to onMenu.
    button.SetMenuCallback(host.m_hWnd, WM_APP + 7, 0);
    host.SetWindowPos(&CWnd::wndTopMost, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    host.SetForegroundWindow();
    vyxtest::PumpPending();
    HMENU hSeen = NULL;
    bool bPressedWhileOpen = false;
    // Runs inside the click, before the menu opens. It refers to locals of this test, which is
    // sound because the click is sent and finishes before they go out of scope.
    host.onMenu = [&](HMENU hMenu) {
        hSeen = hMenu;
        Canvas canvas(kCx, kCy);
        // Painted with item state 0, so a pressed background here comes from the button's own
        // knowledge that its menu is opening.
        Paint(canvas, 0);
        bPressedWhileOpen = canvas.At(4, 4) == kBkIn;
        // Choose the second item once the menu runs; end it after a while whatever happens.
        ::PostMessageW(host.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(host.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(host.m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        ::SetTimer(NULL, 0, 3000, EndMenuWatchdog);
    };
    // The menu runs its own message loop inside this call. That loop takes the posted keys: Down
    // selects the first item, Down again the second, Return chooses it. The timer ends the menu if
    // the keys do not.
    button.SendMessage(BM_CLICK);
    ASSERT_NE(nullptr, hSeen) << "the callback was told before the menu opened";
    // Shows that the handle given to the callback is the menu loaded from IDR_TEST_MENU.
    EXPECT_EQ(static_cast<UINT>(IDM_TEST_FIRST), ::GetMenuItemID(hSeen, 0));
    EXPECT_TRUE(bPressedWhileOpen) << "the button shows pressed while its menu is open";
    // The command may still be waiting in the queue when the click returns, so messages are pumped
    // for up to 2 seconds until it has been recorded.
    vyxtest::PumpUntil([&] {
        for (const auto& c : host.commands)
            if (c.first == IDM_TEST_SECOND)
                return true;
        return false;
    }, 2000);
    bool bCommand = false;
    // Searches all commands, because the button's own click may be recorded as well and the order
    // is not part of the test.
    for (const auto& c : host.commands)
        bCommand = bCommand || c.first == IDM_TEST_SECOND;
    EXPECT_TRUE(bCommand) << "the chosen command reaches the menu owner";
    Canvas canvas(kCx, kCy);
    Paint(canvas, 0);
    EXPECT_EQ(kBkOut, canvas.At(4, 4)) << "not pressed once the menu closed";
}

} // namespace
