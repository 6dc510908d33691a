// The HTML dialog: with no rendering engine it shows an error text in its place and opens
// nothing; with a view (the seam) it navigates, loads its page resource and follows the
// browser's reports.
#include <gtest/gtest.h>
#include <afxdhtml.h>
#include <string>
#include <vector>
#include "TestPrograms.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitIds.h"
#include "VyxUtils.h"
#include "WindowTestApp.h"

namespace {

// Carries what passes between a test and the view the dialog works with. A test installs MakeFake
// as the view factory and creates the dialog. The view then writes down each request it gets,
// while failCreate and navigateAnswer are set by the test to choose its answers. The results are
// read from the global g_fake and not from the view, which no longer exists once the dialog has
// let go of it.
struct FakeLog
{
    bool created = false;
    bool destroyed = false;
    bool failCreate = false;
    HRESULT navigateAnswer = S_OK;
    RECT rect = {};
    std::vector<std::wstring> urls;
};
FakeLog g_fake;

class CFakeView : public CVyxHtmlView
{
public:
    BOOL Create(CDHtmlDialog*, const RECT& rect) override
    {
        g_fake.created = true;
        // The rectangle is recorded before the answer is given, so it is there even when
        // failCreate makes the creation fail.
        g_fake.rect = rect;
        return !g_fake.failCreate;
    }
    HRESULT Navigate(LPCTSTR lpszURL) override
    {
        g_fake.urls.push_back(lpszURL);
        return g_fake.navigateAnswer;
    }
    void Move(const RECT& rect) override { g_fake.rect = rect; }
    IWebBrowser2* GetBrowser() override { return NULL; }
    void Destroy() override
    {
        g_fake.destroyed = true;
        // The view must come from new, and nothing may touch it after this call. That is why the
        // flag goes into g_fake, which outlives the object.
        delete this;
    }
};

CVyxHtmlView* MakeFake()
{
    return new CFakeView;
}

class HtmlDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Resetting here keeps the addresses and flags of one test out of the next.
        g_fake = FakeLog();
        ASSERT_TRUE(LoadAppResources(L"Zelq_Online_Backup", vyxtest::ProgramFolder().c_str()));
    }
    void TearDown() override
    {
        // Without this reset the factory would stay installed, and a test that sets none would
        // still get the fake.
        VyxSetHtmlViewFactory(NULL);
        FreeAppResources();
    }
};

TEST_F(HtmlDialog, WithoutARenderingEngineTheDialogShowsAnErrorTextInPlace)
{
    // This machine's browser control has no engine to draw with (Wine without its HTML engine).
    CDHtmlDialog dlg(IDD_HTML_PANEL, IDR_HTML_PANEL);
    ASSERT_TRUE(dlg.Create(IDD_HTML_PANEL));
    // Waits up to 3000 ms with messages running, because the failure may come after Create has
    // returned. The wait ends early once rendering is reported as unavailable.
    vyxtest::PumpUntil([&] { return !dlg.IsRenderingAvailable(); }, 3000);
    if (dlg.IsRenderingAvailable()) {
        // GTEST_SKIP returns from the test, so the window has to go first.
        dlg.DestroyWindow();
        GTEST_SKIP() << "an HTML rendering engine is installed here";
    }
    EXPECT_FALSE(dlg.GetFailureText().IsEmpty());
    EXPECT_EQ(nullptr, dlg.m_pBrowserApp);
    // The text stands in the dialog, visible, where the page would be.
    bool found = false;
    for (HWND h = ::GetWindow(dlg.m_hWnd, GW_CHILD); h != NULL; h = ::GetWindow(h, GW_HWNDNEXT))
        if ((::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) && vyxtest::GetText(h) == std::wstring(dlg.GetFailureText().GetString()))
            found = true;
    EXPECT_TRUE(found) << CStringA(dlg.GetFailureText()).GetString();
    dlg.Navigate(L"http://localhost/help");  // nothing happens, nothing is opened
    dlg.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    const std::wstring path = vyxtest::ShotPath(L"HtmlDialog.WithoutARenderingEngine");
    EXPECT_TRUE(vyxtest::SaveWindowPng(dlg.m_hWnd, path));
    printf("picture: %ls\n", path.c_str());
    dlg.DestroyWindow();
}

TEST_F(HtmlDialog, ViewGetsThePageResourceAndTheAddressesAskedFor)
{
    VyxSetHtmlViewFactory(MakeFake);
    CDHtmlDialog dlg(IDD_HTML_PANEL, IDR_HTML_PANEL);
    ASSERT_TRUE(dlg.Create(IDD_HTML_PANEL));
    EXPECT_TRUE(g_fake.created);
    EXPECT_TRUE(dlg.IsRenderingAvailable());
    CRect place;
    ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, IDC_HTML_BROWSER), place);
    dlg.ScreenToClient(place);
    EXPECT_EQ(place, CRect(g_fake.rect)) << "the view covers the placeholder";
    // Navigate has not been called yet, so this one address comes from creating the dialog with a
    // page resource.
    ASSERT_EQ(1u, g_fake.urls.size());
    EXPECT_NE(std::wstring::npos, g_fake.urls[0].find(L"4452")) << CStringA(g_fake.urls[0].c_str()).GetString();

    dlg.Navigate(L"http://localhost/panel");
    ASSERT_EQ(2u, g_fake.urls.size());
    EXPECT_EQ(L"http://localhost/panel", g_fake.urls[1]);
    // There is no browser behind the fake, so the test delivers the completion report itself.
    dlg.OnNavigateComplete(NULL, L"http://localhost/panel");
    CString url;
    dlg.GetCurrentUrl(url);
    EXPECT_EQ(L"http://localhost/panel", url);
    dlg.DestroyWindow();
    EXPECT_TRUE(g_fake.destroyed);
}

TEST_F(HtmlDialog, FailedNavigationReplacesTheViewWithTheErrorText)
{
    VyxSetHtmlViewFactory(MakeFake);
    CDHtmlDialog dlg(IDD_HTML_PANEL);
    ASSERT_TRUE(dlg.Create(IDD_HTML_PANEL));
    // Set after Create, so that only the navigation below is refused.
    g_fake.navigateAnswer = E_ACCESSDENIED;
    dlg.Navigate(L"http://localhost/forbidden");
    EXPECT_TRUE(g_fake.destroyed);
    EXPECT_FALSE(dlg.IsRenderingAvailable());
    // E_ACCESSDENIED is 0x80070005, so the text must carry the code of the failed call.
    EXPECT_NE(-1, dlg.GetFailureText().Find(L"0x80070005")) << CStringA(dlg.GetFailureText()).GetString();
    dlg.DestroyWindow();

    // Clears the destroyed flag left by the first dialog, which would otherwise satisfy the check
    // for the second one.
    g_fake = FakeLog();
    g_fake.failCreate = true;
    CDHtmlDialog dlg2(IDD_HTML_PANEL);
    ASSERT_TRUE(dlg2.Create(IDD_HTML_PANEL));
    EXPECT_TRUE(g_fake.destroyed) << "a view that could not start is released";
    EXPECT_FALSE(dlg2.IsRenderingAvailable());
    dlg2.DestroyWindow();
}

} // namespace
