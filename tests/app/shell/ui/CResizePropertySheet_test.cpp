// Resizable property sheets and pages: the buttons keep to the corner, the tab control and the
// pages stretch, the page's own anchored controls follow, the system menu gets the sizing
// commands, and the placement stored in the profile comes back.
#include <gtest/gtest.h>
#include "CResizePropertyPage.h"
#include "CResizePropertySheet.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitTestIds.h"

namespace {

// Exercises a modeless property sheet at three levels: the sheet's buttons, the tab control with
// its pages, and the controls inside a page. The fixture builds a sheet with two anchored pages,
// and its resize helper changes the outer size and pumps messages before anything is measured.
// Further tests read the system menu by position and carry a window placement through the profile
// into a second sheet.
class CAnchoredPage : public CResizePropertyPage
{
public:
    CAnchoredPage() : CResizePropertyPage(IDD_TEST_SHEET_PAGE) {}

protected:
    BOOL OnInitDialog() override
    {
        CResizePropertyPage::OnInitDialog();
        // The edit's right and bottom edges take the full growth, so it stretches, while the
        // corner control moves without changing size.
        m_resize.AddControl(IDC_TEST_SHEET_EDIT, 0, 0, 1, 1);
        m_resize.AddControl(IDC_TEST_SHEET_CORNER, 1, 1, 1, 1);
        return TRUE;
    }
};

CRect SheetRectIn(HWND hWnd, HWND hOwner)
{
    CRect rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(NULL, hOwner, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

// Puts readable coordinates into the failure messages.
std::string SheetRectText(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

class ResizeSheet : public testing::Test
{
protected:
    void SetUp() override
    {
        m_sheet.reset(new CResizePropertySheet(L"Resizable sheet"));
        // The sheet keeps pointers to its pages, so they have to outlive it; the pages are
        // declared first and the sheet is released in TearDown.
        m_sheet->AddPage(&m_page1);
        m_sheet->AddPage(&m_page2);
        // The style passed here has no WS_THICKFRAME; the first test expects the created sheet to
        // have it all the same.
        ASSERT_TRUE(m_sheet->Create(NULL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) << "error " << ::GetLastError();
        m_sheet->SetWindowPos(NULL, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        vyxtest::PumpPending();
    }
    void TearDown() override
    {
        // The handle is tested because the placement test has already destroyed the window itself.
        if (m_sheet && m_sheet->m_hWnd)
            m_sheet->DestroyWindow();
        m_sheet.reset();
    }
    // Adds to the current outer size, so calls accumulate and negative values shrink the sheet.
    void Grow(int dx, int dy)
    {
        CRect rect;
        m_sheet->GetWindowRect(&rect);
        m_sheet->SetWindowPos(NULL, 0, 0, rect.Width() + dx, rect.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        vyxtest::PumpPending();
    }
    CAnchoredPage m_page1, m_page2;
    std::unique_ptr<CResizePropertySheet> m_sheet;
};

TEST_F(ResizeSheet, ButtonsTabAndPagesFollowTheSheet)
{
    EXPECT_TRUE(m_sheet->GetStyle() & WS_THICKFRAME);
    HWND hSheet = m_sheet->m_hWnd;
    HWND hOk = ::GetDlgItem(hSheet, IDOK), hTab = m_sheet->GetTabControl()->GetSafeHwnd();
    ASSERT_NE(nullptr, hOk);
    ASSERT_NE(nullptr, hTab);
    // Sheet-relative rectangles are taken before the growth, as each later expectation is one of
    // these plus 80 and 50.
    const CRect ok0 = SheetRectIn(hOk, hSheet), tab0 = SheetRectIn(hTab, hSheet), page0 = SheetRectIn(m_page1.m_hWnd, hSheet);
    const CRect edit0 = SheetRectIn(::GetDlgItem(m_page1.m_hWnd, IDC_TEST_SHEET_EDIT), m_page1.m_hWnd);
    const CRect corner0 = SheetRectIn(::GetDlgItem(m_page1.m_hWnd, IDC_TEST_SHEET_CORNER), m_page1.m_hWnd);

    Grow(80, 50);
    const CRect ok1 = SheetRectIn(hOk, hSheet), tab1 = SheetRectIn(hTab, hSheet), page1 = SheetRectIn(m_page1.m_hWnd, hSheet);
    // The button is shifted as a whole, whereas the tab control and page below keep their top-left
    // corner and gain only on the right and bottom.
    EXPECT_EQ(CRect(ok0.left + 80, ok0.top + 50, ok0.right + 80, ok0.bottom + 50), ok1) << SheetRectText(ok0) << " -> " << SheetRectText(ok1);
    EXPECT_EQ(CRect(tab0.left, tab0.top, tab0.right + 80, tab0.bottom + 50), tab1) << SheetRectText(tab0) << " -> " << SheetRectText(tab1);
    EXPECT_EQ(CRect(page0.left, page0.top, page0.right + 80, page0.bottom + 50), page1) << SheetRectText(page0) << " -> " << SheetRectText(page1);
    // The page's own anchors follow the page.
    const CRect edit1 = SheetRectIn(::GetDlgItem(m_page1.m_hWnd, IDC_TEST_SHEET_EDIT), m_page1.m_hWnd);
    const CRect corner1 = SheetRectIn(::GetDlgItem(m_page1.m_hWnd, IDC_TEST_SHEET_CORNER), m_page1.m_hWnd);
    EXPECT_EQ(CSize(edit0.Width() + 80, edit0.Height() + 50), edit1.Size()) << SheetRectText(edit0) << " -> " << SheetRectText(edit1);
    EXPECT_EQ(corner0.TopLeft() + CSize(80, 50), corner1.TopLeft()) << SheetRectText(corner0) << " -> " << SheetRectText(corner1);
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(hSheet, vyxtest::ShotPath(L"ResizePropertySheet_grown"), &error)) << CStringA(error.c_str()).GetString();

    // A page made after the growth takes the grown place too.
    m_sheet->SetActivePage(1);
    // A page's window is created when the page is first activated, so the second page has no
    // handle until now.
    vyxtest::PumpUntil([&] { return m_page2.m_hWnd != NULL; }, 2000);
    ASSERT_NE(nullptr, m_page2.m_hWnd);
    Grow(-20, -10);
    // The second page never saw the growth, yet must match the first page's grown size less 20 and
    // 10, a net gain of 60 and 40 over the original.
    EXPECT_EQ(SheetRectIn(m_page2.m_hWnd, hSheet).Size(), CSize(page1.Width() - 20, page1.Height() - 10)) << SheetRectText(SheetRectIn(m_page2.m_hWnd, hSheet));
}

TEST_F(ResizeSheet, SystemMenuGetsTheSizingCommandsInOrder)
{
    // FALSE asks for the window's own menu copy, which is the one that can be modified.
    CMenu* pMenu = m_sheet->GetSystemMenu(FALSE);
    ASSERT_NE(nullptr, pMenu);
    HMENU hMenu = pMenu->GetSafeHmenu();
    // Positions 0 to 5 are read below, so at least six items are needed.
    ASSERT_GE(::GetMenuItemCount(hMenu), 6);
    EXPECT_EQ(static_cast<UINT>(SC_RESTORE), ::GetMenuItemID(hMenu, 0));
    EXPECT_EQ(static_cast<UINT>(SC_SIZE), ::GetMenuItemID(hMenu, 2));
    EXPECT_EQ(static_cast<UINT>(SC_MINIMIZE), ::GetMenuItemID(hMenu, 3));
    EXPECT_EQ(static_cast<UINT>(SC_MAXIMIZE), ::GetMenuItemID(hMenu, 4));
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_FTYPE;
    // TRUE selects by position; a separator has no useful command ID, so its type flag is checked
    // instead.
    ASSERT_TRUE(::GetMenuItemInfoW(hMenu, 5, TRUE, &mii));
    EXPECT_NE(0u, mii.fType & MFT_SEPARATOR);
    WCHAR text[64] = L"";
    EXPECT_GT(::GetMenuStringW(hMenu, SC_SIZE, text, 64, MF_BYCOMMAND), 0) << "a text for Size";
}

TEST_F(ResizeSheet, PlacementStoredInTheProfileComesBack)
{
    // Position and size are both changed, so a restore that brings back only one of them fails.
    m_sheet->SetWindowPos(NULL, 70, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Grow(40, 30);
    CRect saved;
    m_sheet->GetWindowRect(&saved);
    m_sheet->m_resize.SavePlacement(L"Resize Sheet Test");
    // Only the profile can now carry the placement over to the next sheet.
    m_sheet->DestroyWindow();

    CAnchoredPage page;
    // Declared after its page, so it is destroyed first.
    CResizePropertySheet again(L"Again");
    again.AddPage(&page);
    ASSERT_TRUE(again.Create(NULL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME));
    CRect fresh;
    again.GetWindowRect(&fresh);
    // Guards the comparison below: if the new sheet already stood at the saved place, the test
    // would pass without any restore.
    EXPECT_NE(saved, fresh) << "a new sheet starts elsewhere";
    again.m_resize.LoadPlacement(L"Resize Sheet Test");
    CRect restored;
    again.GetWindowRect(&restored);
    EXPECT_EQ(saved, restored) << SheetRectText(saved) << " vs " << SheetRectText(restored);
    // The page stretched with the restored size.
    EXPECT_GT(SheetRectIn(page.m_hWnd, again.m_hWnd).Width(), 0);
    again.DestroyWindow();
    // Overwrites the entry with zero bytes so that this placement does not linger in the profile.
    AfxGetApp()->WriteProfileBinary(L"Resize Sheet Test", L"WindowPlacement", NULL, 0);
}

} // namespace
