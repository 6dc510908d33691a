// Property sheets: the order in which pages are left and applied, a page that refuses to be
// left, wizard mode with next, back and finish, and a sheet as a child window of a dialog.
#include <gtest/gtest.h>
#include <afxdlgs.h>
#include <afxres.h>
#include <string>
#include <vector>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// Runs property sheets whose pages write each call they get into one shared list, and compares
// that list with the expected order. CLogPage adds entries such as "P1:Apply", and Joined makes
// one string of them; the three modal tests clear the list first. DoModal returns only when the
// sheet is closed, so these tests hand their steps to a ModalDriver, made beforehand, whose lambda
// works the open sheet and stores what it sees in locals checked afterwards. The last test creates
// its sheet as a child window and needs no driver.
std::vector<std::string> g_log;

// A page that logs its calls and can be told how to answer. The name marks its entries in the log;
// the members with m_bRefuseLeave, m_nextAnswer and m_wizardButtons are set by a test and read
// when the sheet asks.
class CLogPage : public CPropertyPage
{
public:
    // With a caption ID of 0 the tab takes the title of the dialog template.
    CLogPage(UINT nIDTemplate, UINT nIDCaption, const char* pszName, const wchar_t* pszValue)
        : CPropertyPage(nIDTemplate, nIDCaption), m_name(pszName), m_value(pszValue)
    {
    }
    std::string m_name;
    CString m_value;
    BOOL m_bRefuseLeave = FALSE;
    // 0 goes on to the next page, -1 stays on this one.
    LRESULT m_nextAnswer = 0;
    DWORD m_wizardButtons = 0;

protected:
    void Log(const char* what) { g_log.push_back(m_name + ":" + what); }
    // Works both ways: the value goes into the edit field when the page is set up and comes back
    // when the page is left.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_PAGE_EDIT, m_value); }
    BOOL OnSetActive() override
    {
        Log("SetActive");
        // The buttons belong to the sheet, not the page, so each wizard page sets them anew when
        // it becomes active. 0 leaves them alone.
        if (m_wizardButtons)
            GetParentSheet()->SetWizardButtons(m_wizardButtons);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        Log("KillActive");
        // A refusal skips the base class, which would read the edit field into m_value.
        return m_bRefuseLeave ? FALSE : CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        Log("Apply");
        // The base class calls OnOK, which is why "OK" follows each "Apply" in the log.
        return CPropertyPage::OnApply();
    }
    void OnOK() override { Log("OK"); }
    void OnCancel() override { Log("Cancel"); }
    LRESULT OnWizardNext() override
    {
        Log("Next");
        return m_nextAnswer;
    }
    LRESULT OnWizardBack() override
    {
        Log("Back");
        return 0;
    }
    BOOL OnWizardFinish() override
    {
        Log("Finish");
        return CPropertyPage::OnWizardFinish();
    }
};

std::string Joined()
{
    std::string out;
    // The space goes before every entry but the first, and an empty log gives an empty string.
    for (const std::string& s : g_log)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

// A pressed wizard button takes effect only while messages are handled, so the index cannot be
// read straight after PressButton. Gives up after five seconds.
bool WaitForActive(CPropertySheet& sheet, int nIndex)
{
    return vyxtest::PumpUntil([&] { return sheet.GetActiveIndex() == nIndex; }, 5000);
}

TEST(Sheets, OkLeavesTheCurrentPageThenAppliesEveryPageInOrder)
{
    g_log.clear();
    CLogPage page1(IDD_TEST_PAGE1, IDS_PAGE1_CAPTION, "P1", L"one");
    CLogPage page2(IDD_TEST_PAGE2, IDS_PAGE2_CAPTION, "P2", L"two");
    CPropertySheet sheet(IDS_SHEET_CAPTION);
    // The sheet keeps pointers to the pages. They are declared before it and so are destroyed
    // after it.
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    // Has to be set before DoModal, since the flags are read when the sheet is created.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    std::wstring caption, tab1, shownValue;
    int tabs = 0;
    bool applyButton = true;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        caption = vyxtest::GetText(pWnd->m_hWnd);
        CTabCtrl* pTab = sheet.GetTabControl();
        tabs = pTab->GetItemCount();
        WCHAR text[64] = L"";
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        // The tab control copies its text into the caller's buffer, so both the buffer and its
        // size must be given.
        item.cchTextMax = 64;
        pTab->GetItem(0, &item);
        tab1 = text;
        HWND hApply = ::GetDlgItem(pWnd->m_hWnd, ID_APPLY_NOW);
        applyButton = hApply != NULL && ::IsWindowVisible(hApply);
        shownValue = vyxtest::GetText(sheet.GetActivePage()->m_hWnd, IDC_PAGE_EDIT);
        vyxtest::TypeText(page1.m_hWnd, IDC_PAGE_EDIT, L"first");
        // Leaving page 1 is what stores "first" in its m_value. It also brings up page 2, whose
        // window is made when it is first shown, so typing there has to come after this.
        sheet.SetActivePage(1);
        vyxtest::TypeText(page2.m_hWnd, IDC_PAGE_EDIT, L"second");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    // Only the first 12 characters, the length of "Test Options", are compared; anything the
    // caption has after them does not matter.
    EXPECT_EQ(L"Test Options", caption.substr(0, 12));
    EXPECT_EQ(2, tabs);
    EXPECT_EQ(L"General", tab1) << "the page caption from its string";
    EXPECT_FALSE(applyButton) << "PSH_NOAPPLYNOW";
    EXPECT_EQ(L"one", shownValue);
    // The first three entries come from opening the sheet and switching pages. OK then leaves only
    // the current page, P2, and after that applies P1 and P2 in the order they were added.
    EXPECT_EQ("P1:SetActive P1:KillActive P2:SetActive P2:KillActive P1:Apply P1:OK P2:Apply P2:OK", Joined());
    EXPECT_EQ(L"first", page1.m_value);
    EXPECT_EQ(L"second", page2.m_value);
    EXPECT_EQ(nullptr, sheet.m_hWnd);
}

TEST(Sheets, PageThatRefusesToBeLeftKeepsTheSheetOpen)
{
    g_log.clear();
    CLogPage page1(IDD_TEST_PAGE1, 0, "P1", L"one");
    CLogPage page2(IDD_TEST_PAGE2, 0, "P2", L"two");
    page1.m_bRefuseLeave = TRUE;
    CPropertySheet sheet(L"Refusing");
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    bool stillOpen = false;
    int activeAfterSwitch = -1;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        // OnKillActive answers FALSE, so the switch does not take place and the index stays 0.
        sheet.SetActivePage(1);
        activeAfterSwitch = sheet.GetActiveIndex();
        // OK has to leave the current page too, so it stops at the same refusal and nothing is
        // applied.
        vyxtest::Click(pWnd->m_hWnd, IDOK);
        vyxtest::PumpPending();
        stillOpen = sheet.GetActivePage() == &page1;
        // Cancel does not ask the page for leave, so it still closes the sheet.
        vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(0, activeAfterSwitch) << "the page stays current";
    EXPECT_TRUE(stillOpen);
    const std::string log = Joined();
    EXPECT_EQ(std::string::npos, log.find("Apply")) << log;
    EXPECT_NE(std::string::npos, log.find("P1:Cancel")) << log;
}

TEST(Sheets, WizardStepsNextBackAndFinishes)
{
    g_log.clear();
    CLogPage page1(IDD_TEST_PAGE1, 0, "W1", L"");
    CLogPage page2(IDD_TEST_PAGE2, 0, "W2", L"");
    CLogPage page3(IDD_TEST_PAGE3, 0, "W3", L"");
    page1.m_wizardButtons = PSWIZB_NEXT;
    page2.m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    page3.m_wizardButtons = PSWIZB_BACK | PSWIZB_FINISH;
    page2.m_nextAnswer = -1;  // first refuses to go on
    CPropertySheet sheet(L"Wizard");
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    sheet.AddPage(&page3);
    // Wizard mode also has to be chosen before the sheet is created.
    sheet.SetWizardMode();
    std::vector<int> steps;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        steps.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT);
        WaitForActive(sheet, 1);
        steps.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT);  // refused by the page
        // A refused Next leaves the index as it was, so there is no page change to wait for. The
        // page's log entry shows that the button was handled.
        vyxtest::PumpUntil([&] { return g_log.back() == "W2:Next"; }, 3000);
        steps.push_back(sheet.GetActiveIndex());
        page2.m_nextAnswer = 0;
        sheet.PressButton(PSBTN_NEXT);
        WaitForActive(sheet, 2);
        steps.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_BACK);
        WaitForActive(sheet, 1);
        steps.push_back(sheet.GetActiveIndex());
        sheet.PressButton(PSBTN_NEXT);
        WaitForActive(sheet, 2);
        vyxtest::PumpPending();  // the posted wizard buttons of page 3
        vyxtest::Click(pWnd->m_hWnd, ID_WIZFINISH);
    });
    EXPECT_EQ(ID_WIZFINISH, sheet.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    // Start on 0, Next to 1, refused on 1, Next to 2, Back to 1. The last step to 2 before Finish
    // is not recorded.
    EXPECT_EQ((std::vector<int>{0, 1, 1, 2, 1}), steps);
    const std::string log = Joined();
    // W2:Next stands twice: the refused one has no KillActive after it, the accepted one does.
    EXPECT_NE(std::string::npos, log.find("W1:Next W1:KillActive W2:SetActive W2:Next W2:Next W2:KillActive W3:SetActive W3:Back"))
        << log;
    EXPECT_NE(std::string::npos, log.find("W3:Finish")) << log;
}

TEST(Sheets, ChildSheetLivesInsideItsDialog)
{
    CDialog host(IDD_TEST_SHEET_HOST);
    ASSERT_TRUE(host.Create(IDD_TEST_SHEET_HOST));
    CLogPage page1(IDD_TEST_PAGE1, IDS_PAGE1_CAPTION, "C1", L"inside");
    CLogPage page2(IDD_TEST_PAGE2, IDS_PAGE2_CAPTION, "C2", L"");
    CPropertySheet sheet;
    sheet.AddPage(&page1);
    sheet.AddPage(&page2);
    // WS_EX_CONTROLPARENT lets the Tab key of the dialog move into the controls of the sheet.
    ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CONTROLPARENT)) << "error " << GetLastError();
    EXPECT_TRUE(sheet.GetStyle() & WS_CHILD);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the check fails if either of
    // them is set.
    EXPECT_FALSE(sheet.GetStyle() & WS_CAPTION);
    EXPECT_EQ(host.m_hWnd, ::GetParent(sheet.m_hWnd));
    CRect rcPlace;
    ::GetWindowRect(::GetDlgItem(host.m_hWnd, IDC_SHEET_PLACE), rcPlace);
    // GetWindowRect gives screen coordinates, but MoveWindow places a child relative to its
    // parent's client area.
    host.ScreenToClient(rcPlace);
    sheet.MoveWindow(rcPlace);
    EXPECT_EQ(&page1, sheet.GetActivePage());
    EXPECT_EQ(L"inside", vyxtest::GetText(page1.m_hWnd, IDC_PAGE_EDIT));
    // The dialog has its own buttons: the sheet's OK, Cancel, Apply and Help are hidden and off.
    for (int nId : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
        HWND hButton = ::GetDlgItem(sheet.m_hWnd, nId);
        // A button the sheet does not have at all is as good as a hidden one.
        if (hButton == NULL)
            continue;
        // IsWindowVisible is also FALSE when only a parent is hidden, so the button's own
        // WS_VISIBLE bit is tested as well.
        EXPECT_FALSE(::IsWindowVisible(hButton) || (::GetWindowLongW(hButton, GWL_STYLE) & WS_VISIBLE)) << "button " << nId;
        EXPECT_FALSE(::IsWindowEnabled(hButton)) << "button " << nId;
    }

    host.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    const std::wstring path = vyxtest::ShotPath(L"PropertySheet.ChildSheetLivesInsideItsDialog");
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(host.m_hWnd, path, &error)) << CStringA(error.c_str()).GetString();
    printf("picture: %ls\n", path.c_str());
    // Windows destroys child windows with their parent. The checks below make sure the sheet and
    // page objects have noticed and hold no dead handles.
    host.DestroyWindow();
    EXPECT_EQ(nullptr, sheet.m_hWnd) << "the sheet goes with its dialog";
    EXPECT_EQ(nullptr, page1.m_hWnd);
}

} // namespace
