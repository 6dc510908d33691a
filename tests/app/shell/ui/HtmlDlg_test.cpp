// The web panel: its page and address through a stand-in browser view (the window layer's
// seam), the hidden address field and its button, and Enter that does not close it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "HtmlDlg.h"
#include "RecordingHtmlView.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace {

// This is the one process-wide list that the recording views append to, so whatever an earlier
// test left in it stays until SetUp clears it.
std::vector<std::wstring>& g_urls = uitest::NavigatedUrls();
using uitest::MakeRecordingView;

// Reads the control's own style bit. IsWindowVisible would also depend on the windows above it,
// and so would not tell whether this control itself was hidden.
bool Visible(HWND hDlg, int nID)
{
    return (::GetWindowLongW(::GetDlgItem(hDlg, nID), GWL_STYLE) & WS_VISIBLE) != 0;
}

class WebPanel : public testing::Test
{
protected:
    void SetUp() override
    {
        g_urls.clear();
        // The factory has to be in place before Create, because the dialog sends its view to the
        // page resource while it is being created, and that first address must reach the recorder.
        VyxSetHtmlViewFactory(MakeRecordingView);
        ASSERT_TRUE(m_dlg.Create(IDD_HTML_PANEL));
    }
    void TearDown() override
    {
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
        // Takes the recording factory out again, since it is a process-wide setting that would
        // otherwise outlive this test.
        VyxSetHtmlViewFactory(NULL);
    }
    HtmlDlg m_dlg;
};

TEST_F(WebPanel, ShowsItsPageAndNavigatesOnlyToAnAddress)
{
    ASSERT_EQ(1u, g_urls.size()) << "the page resource";
    EXPECT_NE(std::wstring::npos, g_urls[0].find(L"4452")) << CStringA(g_urls[0].c_str()).GetString();
    EXPECT_FALSE(Visible(m_dlg.m_hWnd, IDC_HTML_ADDRESS));
    EXPECT_FALSE(Visible(m_dlg.m_hWnd, IDC_HTML_APPLY));
    // No address has been set yet, so this call must leave the count at the one page load.
    m_dlg.NavigateToUrl();
    EXPECT_EQ(1u, g_urls.size()) << "no address, no navigation";
    m_dlg.SetURL(L"http://127.0.0.1/welcome?lang=en");
    m_dlg.NavigateToUrl();
    ASSERT_EQ(2u, g_urls.size());
    EXPECT_EQ(L"http://127.0.0.1/welcome?lang=en", g_urls[1]);
}

TEST_F(WebPanel, AddressButtonOffersTheTestAddressThenReloads)
{
    vyxtest::Click(m_dlg.m_hWnd, IDC_HTML_APPLY);
    // The button has two states: the first click reveals the field and turns it into Apply, the
    // next one navigates to the field's text, hides the field and turns it into Reload.
    EXPECT_EQ(L"Apply", vyxtest::GetText(m_dlg.m_hWnd, IDC_HTML_APPLY));
    EXPECT_TRUE(Visible(m_dlg.m_hWnd, IDC_HTML_ADDRESS));
    EXPECT_EQ(std::wstring(HtmlDlg::TestAddress()), vyxtest::GetText(m_dlg.m_hWnd, IDC_HTML_ADDRESS));
    EXPECT_EQ(1u, g_urls.size()) << "showing the field navigates nowhere";
    vyxtest::TypeText(m_dlg.m_hWnd, IDC_HTML_ADDRESS, L"http://127.0.0.1/other");
    vyxtest::Click(m_dlg.m_hWnd, IDC_HTML_APPLY);
    EXPECT_EQ(L"Reload", vyxtest::GetText(m_dlg.m_hWnd, IDC_HTML_APPLY));
    EXPECT_FALSE(Visible(m_dlg.m_hWnd, IDC_HTML_ADDRESS));
    ASSERT_EQ(2u, g_urls.size());
    EXPECT_EQ(L"http://127.0.0.1/other", g_urls[1]);
    std::wstring error;
    ::ShowWindow(::GetDlgItem(m_dlg.m_hWnd, IDC_HTML_APPLY), SW_SHOW);
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_dlg.m_hWnd, vyxtest::ShotPath(L"HtmlDlg_reload"), &error)) << CStringA(error.c_str()).GetString();
}

TEST_F(WebPanel, EnterDoesNotCloseThePanel)
{
    // IDOK is the command a dialog receives for Enter, so sending it directly tests the handler
    // without depending on focus.
    m_dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    vyxtest::PumpPending();
    EXPECT_TRUE(::IsWindow(m_dlg.m_hWnd));
}

TEST(WebPanelAddress, TestAddressIsOnThisMachine)
{
    const std::wstring address = HtmlDlg::TestAddress();
    // A result of 0 means the address begins with the prefix. The closing slash is part of it, so
    // a longer host name that merely starts the same way does not match.
    EXPECT_TRUE(address.find(L"http://127.0.0.1/") == 0 || address.find(L"http://localhost/") == 0) << CStringA(address.c_str()).GetString();
}

} // namespace
