// Embedded pages: a page set over a placeholder switches pages saving before loading, pages
// follow the placeholder when the host's anchors move it, and refused data stops the exchange.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "CEmbeddedDialog.h"
#include "CEmbeddedPageSet.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitTestIds.h"

namespace {

// Shared by the CTestPage objects of a test, so the order of entries shows the order of exchanges
// across pages. It is emptied in SetUp and again before a step whose entries are checked.
std::vector<std::string> g_log;

class CTestPage : public CEmbeddedDlg
{
public:
    CTestPage(UINT nTemplate, UINT nEdit, const char* name) : CEmbeddedDlg(nTemplate, NULL), m_nEdit(nEdit), m_name(name) {}
    BOOL ExchangePageData(BOOL bSave) override
    {
        // The entry is written before the window check and before the answer is formed, so a
        // request that ends in a refusal is logged too.
        g_log.push_back(m_name + (bSave ? " save" : " load"));
        if (m_hWnd == NULL)
            return FALSE;
        if (bSave)
            GetDlgItemText(m_nEdit, m_strValue);
        else
            SetDlgItemText(m_nEdit, m_strValue);
        // A load succeeds once the window exists; m_bAccept matters for saves alone. A refused
        // save has already copied the edit text into m_strValue.
        return !bSave || m_bAccept;
    }
    UINT m_nEdit;
    std::string m_name;
    CString m_strValue;
    bool m_bAccept = true;
};

// Has no log and no refusal. Its string starts filled, so text found in the edit after creation
// proves that creation itself ran a load.
class CTestStandalonePage : public CEmbeddedDialog
{
public:
    CTestStandalonePage() : CEmbeddedDialog(IDD_TEST_PAGE_A, NULL) {}
    BOOL ExchangePageData(BOOL bSave) override
    {
        if (bSave)
            GetDlgItemText(IDC_TEST_PAGE_A_EDIT, m_strValue);
        else
            SetDlgItemText(IDC_TEST_PAGE_A_EDIT, m_strValue);
        return TRUE;
    }
    CString m_strValue = L"loaded at creation";
};

// The page's own visibility (the host itself is never shown in these tests).
#define IsWindowVisible_() GetStyle() & WS_VISIBLE

// Converts the screen rectangle to the client coordinates of the window's parent. Passing 2 maps
// both corners of the CRect as two points. Results are comparable between windows with the same
// parent.
CRect RectInParent(HWND hWnd)
{
    CRect rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(NULL, ::GetParent(hWnd), reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

class EmbeddedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a host
        // window.
        ASSERT_TRUE(m_host.Create(IDD_TEST_HOST)) << "template " << IDD_TEST_HOST;
        m_host.m_resize.AddControl(IDC_TEST_PLACEHOLDER, 0, 0, 1, 1);
        m_hPlaceholder = ::GetDlgItem(m_host.m_hWnd, IDC_TEST_PLACEHOLDER);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no window to destroy.
        if (m_host.m_hWnd)
            m_host.DestroyWindow();
    }
    // SetWindowPos delivers the size change before it returns, so callers compare rectangles
    // straight away without pumping messages. The growth adds to the current size, so repeated
    // calls accumulate.
    void Grow(int dx, int dy)
    {
        CRect rect;
        m_host.GetWindowRect(&rect);
        m_host.SetWindowPos(NULL, 0, 0, rect.Width() + dx, rect.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CResizeDialog m_host{IDD_TEST_HOST};
    HWND m_hPlaceholder = NULL;
};

TEST_F(EmbeddedTest, SwitchingPagesSavesTheOldBeforeLoadingTheNew)
{
    CEmbeddedPageSet set;
    CTestPage a(IDD_TEST_PAGE_A, IDC_TEST_PAGE_A_EDIT, "A"), b(IDD_TEST_PAGE_B, IDC_TEST_PAGE_B_EDIT, "B");
    a.m_strValue = L"alpha";
    b.m_strValue = L"beta";
    ASSERT_EQ(0, set.AddPage(&a, &m_host, IDC_TEST_PLACEHOLDER));
    ASSERT_EQ(1, set.AddPage(&b, &m_host, IDC_TEST_PLACEHOLDER));
    ASSERT_NE(nullptr, a.m_hWnd);
    EXPECT_EQ(&set, a.GetPageSet());
    EXPECT_FALSE(a.IsWindowVisible_()) << "added pages stay hidden";
    EXPECT_TRUE(g_log.empty()) << "adding loads no data";
    EXPECT_EQ(RectInParent(m_hPlaceholder), RectInParent(a.m_hWnd));

    set.ShowPage(0);
    // Without this the switch to B below would load an empty string, because ShowPage(0) made B
    // save an edit that had never been filled.
    b.m_strValue = L"beta";  // the other pages have saved their (empty) controls
    EXPECT_EQ(0, set.GetCurrentIndex());
    // The macro expands to a bare & expression, which binds tighter than the && and || used here.
    EXPECT_TRUE(a.IsWindowVisible_() && a.IsWindowEnabled());
    EXPECT_FALSE(b.IsWindowVisible_() || b.IsWindowEnabled());
    EXPECT_EQ(L"alpha", vyxtest::GetText(a.m_hWnd, IDC_TEST_PAGE_A_EDIT));

    ASSERT_TRUE(vyxtest::TypeText(a.m_hWnd, IDC_TEST_PAGE_A_EDIT, L"typed on A"));
    g_log.clear();
    set.ShowPage(1);
    // Guards the indexing below: a switch gives at least one save and one load.
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ("A save", g_log[0]);
    // Searches instead of using a fixed index, because saves of other pages may stand between the
    // first save and the load.
    const auto bLoad = std::find(g_log.begin(), g_log.end(), "B load");
    ASSERT_NE(g_log.end(), bLoad);
    EXPECT_EQ(L"typed on A", std::wstring(a.m_strValue.GetString()));
    EXPECT_TRUE(b.IsWindowVisible_());
    EXPECT_FALSE(a.IsWindowVisible_());
    EXPECT_EQ(L"beta", vyxtest::GetText(b.m_hWnd, IDC_TEST_PAGE_B_EDIT));

    // The current page again: saved, then loaded.
    g_log.clear();
    set.ShowPage(1);
    // The current page B is saved first although it sits in slot 1; A in slot 0 follows.
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ("B save", g_log[0]);
    EXPECT_EQ("A save", g_log[1]);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "B load"), g_log.end());

    // An empty slot changes nothing.
    g_log.clear();
    // Only slots 0 and 1 are filled. The request neither moves the index nor makes the current
    // page save.
    set.ShowPage(5);
    EXPECT_EQ(1, set.GetCurrentIndex());
    EXPECT_TRUE(g_log.empty());

    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_host.m_hWnd, vyxtest::ShotPath(L"EmbeddedPageSet_second"), &error)) << CStringA(error.c_str()).GetString();
}

TEST_F(EmbeddedTest, TheShownPageFollowsThePlaceholder)
{
    CEmbeddedPageSet set;
    CTestPage a(IDD_TEST_PAGE_A, IDC_TEST_PAGE_A_EDIT, "A"), b(IDD_TEST_PAGE_B, IDC_TEST_PAGE_B_EDIT, "B");
    set.AddPage(&a, &m_host, IDC_TEST_PLACEHOLDER);
    set.AddPage(&b, &m_host, IDC_TEST_PLACEHOLDER);
    set.ShowPage(0);
    // Taken while B is hidden and still at the place AddPage gave it, as the reference for both
    // checks that it has not moved.
    const CRect hiddenBefore = RectInParent(b.m_hWnd);

    Grow(30, 20);
    const CRect placeholder = RectInParent(m_hPlaceholder);
    EXPECT_EQ(RectInParent(a.m_hWnd), placeholder);
    EXPECT_EQ(hiddenBefore, RectInParent(b.m_hWnd)) << "hidden pages are not moved";

    set.ShowPage(1);
    EXPECT_EQ(hiddenBefore, RectInParent(b.m_hWnd)) << "a new current page keeps its place until the placeholder moves";
    // B missed the first growth while hidden. This second one moves the placeholder again, and B
    // lands on its full new rectangle, with the host now 40 wider and 30 taller than at the start.
    Grow(10, 10);
    EXPECT_EQ(RectInParent(m_hPlaceholder), RectInParent(b.m_hWnd));
}

TEST_F(EmbeddedTest, UpdatePagesDataStopsAtTheFirstRefusal)
{
    CEmbeddedPageSet set;
    CTestPage a(IDD_TEST_PAGE_A, IDC_TEST_PAGE_A_EDIT, "A"), b(IDD_TEST_PAGE_B, IDC_TEST_PAGE_B_EDIT, "B");
    CTestPage c(IDD_TEST_PAGE_A, IDC_TEST_PAGE_A_EDIT, "C");
    set.AddPage(&a, &m_host, IDC_TEST_PLACEHOLDER);
    set.AddPage(&b, &m_host, IDC_TEST_PLACEHOLDER);
    set.AddPage(&c, &m_host, IDC_TEST_PLACEHOLDER);
    // No page has been shown, so the exchange covers hidden pages as well.
    EXPECT_TRUE(set.UpdatePagesData(TRUE));
    b.m_bAccept = false;
    g_log.clear();
    EXPECT_FALSE(set.UpdatePagesData(TRUE));
    // B's entry is present because the page logs before it refuses; the absence of "C save" proves
    // the stop.
    EXPECT_EQ((std::vector<std::string>{"A save", "B save"}), g_log);
}

TEST_F(EmbeddedTest, AFullSetAndAMissingPlaceholderCreateNothing)
{
    CEmbeddedPageSet set;
    // The set is given raw pointers, so the pages live on the heap, where growth of the vector
    // does not move them.
    std::vector<std::unique_ptr<CTestPage>> pages;
    for (int i = 0; i < CEmbeddedPageSet::MAX_PAGES; ++i)
    {
        pages.emplace_back(new CTestPage(IDD_TEST_PAGE_A, IDC_TEST_PAGE_A_EDIT, "P"));
        // Slots are handed out in order from 0, up to MAX_PAGES - 1.
        ASSERT_EQ(i, set.AddPage(pages.back().get(), &m_host, IDC_TEST_PLACEHOLDER));
    }
    CTestPage extra(IDD_TEST_PAGE_B, IDC_TEST_PAGE_B_EDIT, "X");
    EXPECT_EQ(-1, set.AddPage(&extra, &m_host, IDC_TEST_PLACEHOLDER));
    EXPECT_EQ(nullptr, extra.m_hWnd);

    CTestPage lost(IDD_TEST_PAGE_B, IDC_TEST_PAGE_B_EDIT, "L");
    // Calls the page directly, without a set, and names a control id that the host is expected not
    // to have.
    lost.CreateAt(&m_host, 7998);
    EXPECT_EQ(nullptr, lost.m_hWnd);
    // Destroys the windows while the set and the page objects are both still alive.
    for (auto& p : pages)
        p->DestroyWindow();
}

TEST_F(EmbeddedTest, AStandAlonePageLoadsShowsAndFollows)
{
    CTestStandalonePage page;
    page.CreateInPlaceholder(&m_host, IDC_TEST_PLACEHOLDER);
    ASSERT_NE(nullptr, page.m_hWnd);
    EXPECT_TRUE(page.IsWindowVisible_());
    // The text is the member's initial value; the test never asks for a load itself.
    EXPECT_EQ(L"loaded at creation", vyxtest::GetText(page.m_hWnd, IDC_TEST_PAGE_A_EDIT));
    Grow(25, 15);
    EXPECT_EQ(RectInParent(m_hPlaceholder), RectInParent(page.m_hWnd));
    page.DestroyWindow();
}

} // namespace
