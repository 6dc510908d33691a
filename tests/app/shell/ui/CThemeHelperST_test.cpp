// The visual-styles binding: with the library it answers what the library answers (themes on
// or off), without it every call gives its failure value, and drawing never goes wrong.
#include "ControlTestSupport.h"
#include "CThemeHelperST.h"
#include <uxtheme.h>
#include <vssym32.h>

using uikittest::Canvas;
using uikittest::HostWnd;

namespace {

// Checks the theme wrapper in three situations: no library, the real library compared with direct
// calls, and drawing on behalf of a child window. The outcome depends on whether the desktop has
// themes active, so the last two tests branch on whether a theme handle was obtained. Drawing is
// judged by filling a canvas with a marker colour first and counting how many marker pixels remain
// afterwards.
TEST(ThemeHelper, WithoutTheLibraryEveryCallAnswersItsFailureValue)
{
    CThemeHelperST helper(L"NoSuchThemeLibrary.dll");
    EXPECT_FALSE(helper.IsLibraryLoaded());
    HostWnd host;
    ASSERT_TRUE(host.CreateHost(100, 50));
    EXPECT_EQ(nullptr, helper.OpenThemeData(host.m_hWnd, L"BUTTON"));
    // A non-null dummy handle shows that the failure comes from the absent library and not from a
    // null argument. It must never reach a real theme call.
    EXPECT_EQ(E_FAIL, helper.CloseThemeData(reinterpret_cast<HTHEME>(1)));
    Canvas canvas(40, 20);
    canvas.DC()->FillSolidRect(0, 0, 40, 20, RGB(1, 2, 3));
    RECT rc = {0, 0, 40, 20};
    EXPECT_EQ(E_FAIL, helper.DrawThemeBackground(host.m_hWnd, reinterpret_cast<HTHEME>(1), canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, &rc, NULL));
    EXPECT_EQ(E_FAIL, helper.DrawThemeText(reinterpret_cast<HTHEME>(1), canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, L"Text", -1, DT_CENTER, 0, &rc));
    EXPECT_FALSE(helper.IsAppThemed());
    EXPECT_FALSE(helper.IsThemeActive());
    // The canvas has 40 * 20 = 800 pixels, and a single changed one would fail the check.
    EXPECT_EQ(40 * 20, canvas.Count(RGB(1, 2, 3), CRect(rc))) << "nothing was drawn";
}

TEST(ThemeHelper, WithTheLibraryItAnswersAsTheLibraryDoes)
{
    CThemeHelperST helper;
    ASSERT_TRUE(helper.IsLibraryLoaded()) << "UxTheme.dll belongs to every supported system";
    EXPECT_EQ(::IsAppThemed(), helper.IsAppThemed());
    EXPECT_EQ(::IsThemeActive(), helper.IsThemeActive());
    HostWnd host;
    ASSERT_TRUE(host.CreateHost(100, 50));
    HTHEME hTheme = helper.OpenThemeData(host.m_hWnd, L"BUTTON");
    // A second handle, opened without the helper, tells whether this desktop offers the theme
    // class at all. Only null against non-null is compared, since the two handle values need not
    // match.
    HTHEME hDirect = ::OpenThemeData(host.m_hWnd, L"BUTTON");
    EXPECT_EQ(hDirect == NULL, hTheme == NULL) << "themes active: " << ::IsThemeActive();
    if (hDirect != NULL)
        ::CloseThemeData(hDirect);
    Canvas canvas(60, 24);
    canvas.DC()->FillSolidRect(0, 0, 60, 24, RGB(1, 2, 3));
    RECT rc = {0, 0, 60, 24};
    if (hTheme == NULL)
    {
        // Themes off (as on a plain Wine desktop): the calls are refused, nothing is drawn.
        EXPECT_TRUE(FAILED(helper.DrawThemeBackground(NULL, NULL, canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, &rc, NULL)));
        EXPECT_TRUE(FAILED(helper.DrawThemeText(NULL, canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, L"Text", -1, DT_CENTER, 0, &rc)));
        EXPECT_EQ(60 * 24, canvas.Count(RGB(1, 2, 3), CRect(rc)));
        EXPECT_FALSE(helper.IsThemeActive());
        return;
    }
    // No window is passed, so no parent background is painted. With one, that background alone
    // could cover the marker colour and the count below would prove nothing about the button.
    EXPECT_EQ(S_OK, helper.DrawThemeBackground(NULL, hTheme, canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, &rc, NULL));
    EXPECT_LT(canvas.Count(RGB(1, 2, 3), CRect(rc)), 60 * 24) << "the themed button was drawn";
    EXPECT_EQ(S_OK, helper.DrawThemeText(hTheme, canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, L"Text", -1, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0, &rc));
    uikittest::SaveCanvasShot(canvas, 60, 24, L"ThemeHelper_button");
    EXPECT_EQ(S_OK, helper.CloseThemeData(hTheme));
}

TEST(ThemeHelper, DrawingForAWindowPaintsItsParentsBackgroundFirst)
{
    CThemeHelperST helper;
    const COLORREF parentColour = RGB(200, 10, 10);
    CBrush brush(parentColour);
    CWnd host;
    // The window class holds only the brush handle, so the brush has to live at least as long as
    // the host window that is erased with it.
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(NULL, IDC_ARROW), static_cast<HBRUSH>(brush.GetSafeHandle()));
    ASSERT_TRUE(host.CreateEx(0, cls, L"Parent", WS_POPUP, 0, 0, 100, 50, NULL, NULL));
    CStatic child;
    ASSERT_TRUE(child.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 34), &host, 5));
    HTHEME hTheme = helper.OpenThemeData(child.m_hWnd, L"BUTTON");
    Canvas canvas(60, 24);
    canvas.DC()->FillSolidRect(0, 0, 60, 24, RGB(1, 2, 3));
    RECT rc = {0, 0, 60, 24};
    // The result is kept and judged below, because the parent's background is expected even when
    // the theme drawing itself fails.
    const HRESULT hr = helper.DrawThemeBackground(child.m_hWnd, hTheme, canvas.DC()->GetSafeHdc(), BP_PUSHBUTTON, PBS_NORMAL, &rc, NULL);
    if (hTheme == NULL)
    {
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        // The two opposite corners of the 60 by 24 canvas show that the fill reaches its full
        // extent.
        EXPECT_EQ(parentColour, canvas.At(0, 0)) << "the parent's background under the control";
        EXPECT_EQ(parentColour, canvas.At(59, 23));
    }
    else
    {
        EXPECT_EQ(S_OK, hr);
        // A button's theme image may leave its corners untouched, so no marker pixel may remain
        // only if the parent's colour went down first.
        EXPECT_EQ(0, canvas.Count(RGB(1, 2, 3), CRect(rc))) << "parent background, then the theme's button";
        helper.CloseThemeData(hTheme);
    }
    // Destroying the host takes the child window with it, while both objects and the brush still
    // exist.
    host.DestroyWindow();
}

} // namespace
