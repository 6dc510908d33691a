// The wizard's paths as one table: each step (a tile, or one of the wizard's buttons) and the page
// it leads to, with the buttons shown and the step panel's labels; the start-up check box.
#include "StartupTestSupport.h"
#include "AppTestSupport.h"
#include "CTileCtrl.h"
#include "TestWindows.h"
#include <algorithm>
#include <climits>

using namespace startuptest;

namespace {

// One action and the state expected after it. The steps of a road build on each other, so a step
// starts on the page where the one before it ended.
struct Step
{
    enum Kind { kTile, kButton } kind;
    UINT nId;        // the tile control, or the button
    // Read for tile steps only; button steps carry 0.
    int nTile;       // the tile's index
    int nPage;       // the page the step leads to (-1: the wizard has ended)
    // Compared as a whole with the visible buttons, so a missing button, an extra one or another
    // order fails.
    std::vector<UINT> buttons;
    UINT nLabel;     // a step label and the text it must show (0: none checked)
    // With a label given, 0 here means that the label must be empty, which is not the same as
    // leaving it unchecked.
    UINT nLabelText;
};

// One run of a fresh wizard from its first page. The start flag goes to the wizard's constructor
// and decides whether the welcome page comes first.
struct Road
{
    const char* name;
    BOOL bStartAtWelcome;
    int nFirstPage;
    std::vector<UINT> firstButtons;
    std::vector<Step> steps;
};

// One button with two roles: it goes back a page where there is one and ends the wizard otherwise,
// so the table uses it for both.
const UINT kClose = IDC_SWIZ_BACK_OR_CLOSE;
// These lists must stay above the table, which copies them while it is being initialised; within a
// file that happens in order of definition.
const std::vector<UINT> kBackNext = {IDC_SWIZ_BACK, IDC_SWIZ_NEXT};
const std::vector<UINT> kCloseOnly = {IDC_SWIZ_BACK_OR_CLOSE};

// The names are more than labels: the test looks for \"copy\" and \"restore\" in them to decide
// which message box to expect. A new road with either word in its name takes on that check.
const Road kRoads[] = {
    {"a local backup forwards and back to the welcome page",
     TRUE, CSuperWiz::kWelcome, kCloseOnly,
     {{Step::kTile, IDC_SWIZ_WELCOME_TILES, 0, CSuperWiz::kMain, kCloseOnly, IDC_SWIZ_STEP1, IDS_SWIZ_STEP_START},
      {Step::kTile, IDC_SWIZ_MAIN_TILES, 0, CSuperWiz::kKind, kCloseOnly, IDC_SWIZ_STEP2, IDS_SWIZ_STEP_KIND},
      {Step::kTile, IDC_SWIZ_KIND_TILES, 0, CSuperWiz::kFileSel, kCloseOnly, IDC_SWIZ_STEP3, IDS_SWIZ_STEP_FILES},
      {Step::kTile, IDC_SWIZ_FSEL_TILES, 2, CSuperWiz::kFileTree, kBackNext, IDC_SWIZ_STEP3, IDS_SWIZ_STEP_FILES},
      {Step::kButton, IDC_SWIZ_BACK, 0, CSuperWiz::kFileSel, kCloseOnly, IDC_SWIZ_STEP2, IDS_SWIZ_STEP_KIND},
      {Step::kTile, IDC_SWIZ_FSEL_TILES, 1, CSuperWiz::kDest, kBackNext, IDC_SWIZ_STEP4, IDS_SWIZ_STEP_DEST},
      {Step::kButton, IDC_SWIZ_BACK, 0, CSuperWiz::kFileSel, kCloseOnly, IDC_SWIZ_STEP4, 0},
      {Step::kButton, kClose, 0, CSuperWiz::kKind, kCloseOnly, IDC_SWIZ_STEP3, 0},
      {Step::kButton, kClose, 0, CSuperWiz::kMain, kCloseOnly, IDC_SWIZ_STEP1, IDS_SWIZ_STEP_START},
      {Step::kButton, kClose, 0, CSuperWiz::kWelcome, kCloseOnly, IDC_SWIZ_STEP1, 0},
      {Step::kButton, kClose, 0, -1, {}, 0, 0}}},
    {"the welcome page's leave tile",
     TRUE, CSuperWiz::kWelcome, kCloseOnly,
     {{Step::kTile, IDC_SWIZ_WELCOME_TILES, 1, -1, {}, 0, 0}}},
    {"started on the main page: Close ends it, the welcome page is never shown",
     FALSE, CSuperWiz::kMain, kCloseOnly,
     {{Step::kButton, kClose, 0, -1, {}, 0, 0}}},
    {"a copy job: two file tiles, the tree tile is the second",
     FALSE, CSuperWiz::kMain, kCloseOnly,
     {{Step::kTile, IDC_SWIZ_MAIN_TILES, 0, CSuperWiz::kKind, kCloseOnly, IDC_SWIZ_STEP2, IDS_SWIZ_STEP_KIND},
      {Step::kTile, IDC_SWIZ_KIND_TILES, 2, CSuperWiz::kFileSel, kCloseOnly, IDC_SWIZ_STEP3, IDS_SWIZ_STEP_FILES},
      {Step::kTile, IDC_SWIZ_FSEL_TILES, 1, CSuperWiz::kFileTree, kBackNext, IDC_SWIZ_STEP3, IDS_SWIZ_STEP_FILES},
      {Step::kButton, IDC_SWIZ_NEXT, 0, CSuperWiz::kFileTree, kBackNext, 0, 0},  // nothing ticked: 3871, stays
      {Step::kButton, IDC_SWIZ_BACK, 0, CSuperWiz::kFileSel, kCloseOnly, 0, 0}}},
    {"the restore path uses labels 5830 and 5829",
     FALSE, CSuperWiz::kMain, kCloseOnly,
     {{Step::kTile, IDC_SWIZ_MAIN_TILES, 1, CSuperWiz::kRestoreSel, kBackNext, IDC_SWIZ_STEP_RESTORE, IDS_SWIZ_STEP_RESTORE_SEL},
      {Step::kButton, IDC_SWIZ_NEXT, 0, CSuperWiz::kRestoreSel, kBackNext, IDC_SWIZ_STEP_RESTORE, IDS_SWIZ_STEP_RESTORE_SEL},
      {Step::kButton, IDC_SWIZ_BACK, 0, CSuperWiz::kMain, kCloseOnly, IDC_SWIZ_STEP1, IDS_SWIZ_STEP_START}}},
};

class NavigationTest : public StartupTest {};

} // namespace

TEST_F(NavigationTest, EachStepLeadsToItsPageWithItsButtonsAndSteps)
{
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        // A new answerer for each road, so that the box counts below start from zero.
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(road.bStartAtWelcome);
        // Set only by a step that ends the wizard. It stays false when an assertion leaves the
        // lambda early, so the comparison after the run catches that too.
        bool bEnded = false;
        RunWizard(wizard, [&](CSuperWiz& w) {
            EXPECT_EQ(road.nFirstPage, w.m_nPage);
            EXPECT_EQ(road.firstButtons, ShownButtons(w));
            // The shared button reads Close when there is no earlier page: on the welcome page, or
            // on the main page of a wizard that was started there.
            EXPECT_EQ(road.nFirstPage == CSuperWiz::kWelcome || !road.bStartAtWelcome ? Txt(IDS_SWIZ_BTN_CLOSE) : Txt(IDS_SWIZ_BTN_BACK),
                      Text(::GetDlgItem(w.GetSafeHwnd(), kClose)));
            if (road.nFirstPage == CSuperWiz::kWelcome)
                Shot(w.GetSafeHwnd(), L"welcome");
            for (size_t i = 0; i < road.steps.size(); i++) {
                const Step& step = road.steps[i];
                // Counted from 1, so a failure names the step by its place in the table.
                SCOPED_TRACE("step " + std::to_string(i + 1));
                if (step.kind == Step::kTile)
                    ActivateTile(w, step.nId, step.nTile);
                else
                    Press(w, step.nId);
                if (step.nPage < 0) {
                    // The dialog ends as soon as the handler returns.
                    bEnded = true;
                    // Neither page nor buttons are checked for an ending step, because the dialog
                    // is on its way out.
                    return;
                }
                // Fatal, since the later steps would look for their controls on the wrong page.
                ASSERT_EQ(step.nPage, w.m_nPage);
                EXPECT_EQ(step.buttons, ShownButtons(w));
                if (step.nLabel != 0) {
                    EXPECT_EQ(step.nLabelText != 0 ? Txt(step.nLabelText) : std::wstring(), Text(::GetDlgItem(w.GetSafeHwnd(), step.nLabel)));
                }
                const bool bRestore = step.nPage == CSuperWiz::kRestoreSel || step.nPage == CSuperWiz::kRestoreDest;
                // The restore pages swap the labels: step 3 is hidden and the restore label takes
                // over. All other pages have it the other way round.
                EXPECT_EQ(!bRestore, Visible(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_STEP3)));
                EXPECT_EQ(bRestore, Visible(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_STEP_RESTORE)));
                EXPECT_TRUE(Visible(PageWindow(w))) << "the page is shown";
            }
        });
        // The table itself says whether a road ends: its last step has page -1. The copy and
        // restore roads stop with the wizard still open.
        const bool bExpectEnd = !road.steps.empty() && road.steps.back().nPage < 0;
        EXPECT_EQ(bExpectEnd, bEnded);
        if (std::string(road.name).find("copy") != std::string::npos) {
            // One box for the whole road: only Next with nothing ticked may complain, and the
            // other steps must stay silent.
            ASSERT_EQ(1u, answers.Boxes().size());
            EXPECT_EQ(Txt(IDS_SWIZ_NOTHING_TICKED), answers.Boxes()[0].text);
        }
        if (std::string(road.name).find("restore") != std::string::npos) {
            ASSERT_EQ(1u, answers.Boxes().size()) << "Next without a selection";
            EXPECT_EQ(Txt(IDS_RESTORE_NOTHING_MARKED), answers.Boxes()[0].text);
        }
    }
}

TEST_F(NavigationTest, TheStartupBoxWritesTheSettingAndTheApplicationsFlag)
{
    // Starts on the welcome page, the first of the two pages that carry the start-up box.
    CSuperWiz wizard(TRUE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        CString title, version;
        // The casts give Format plain int arguments, which %d needs in a variable argument list.
        version.Format(L"%d.%d", static_cast<int>(theApp.Oem().oemMajorVersion.value), static_cast<int>(theApp.Oem().oemMinorVersion.value));
        title.Format(Language().Text(IDS_SWIZ_WELCOME_TITLE), theApp.Oem().oemProductName, version.GetString());
        EXPECT_EQ(std::wstring(title.GetString()), Text(PageItem(w, IDC_SWIZ_WELCOME_TITLE))) << "product and version";
        CString caption;
        caption.Format(Language().Text(IDS_SWIZ_CAPTION), theApp.Oem().oemProductName);
        EXPECT_EQ(std::wstring(caption.GetString()), Text(w.GetSafeHwnd()));
        EXPECT_EQ(BST_CHECKED, ::SendMessageW(PageItem(w, IDC_SWIZ_WELCOME_AT_START), BM_GETCHECK, 0, 0));
        // The box starts ticked, so this click clears it. The stored setting and the application's
        // flag must both follow at once, without waiting for the wizard to end.
        vyxtest::Click(PageWindow(w), IDC_SWIZ_WELCOME_AT_START);
        EXPECT_EQ(0, StartupSetting());
        EXPECT_EQ(0u, theApp.StartupWizardSetting());
        ActivateTile(w, IDC_SWIZ_WELCOME_TILES, 0);
        // This click gives 1, so the main page's box had taken over the cleared state; a box still
        // ticked would have given 0.
        vyxtest::Click(PageWindow(w), IDC_SWIZ_MAIN_AT_START);
        EXPECT_EQ(1, StartupSetting()) << "the main page's box writes it too";
        EXPECT_EQ(1u, theApp.StartupWizardSetting());
        // Clears the box once more, so that the checks after the wizard start from a stored 0.
        vyxtest::Click(PageWindow(w), IDC_SWIZ_MAIN_AT_START);
        Shot(w.GetSafeHwnd(), L"main");
    });
    EXPECT_EQ(0, StartupSetting());
    // The flag is forced to 1 while the stored setting is 0. The call must answer from the stored
    // setting, and the flag must read 0 again afterwards.
    AppState(theApp).StartupWizard() = 1;
    EXPECT_FALSE(theApp.IsStartupWizardEnabled()) << "the next start shows no wizard";
    EXPECT_EQ(0u, theApp.StartupWizardSetting());
}

// The help link holds the application's help address (opened by the main window's help command,
// which the tests never click); an address longer than the item holds is refused and the old one
// stays.
TEST_F(NavigationTest, TheHelpLinkHoldsTheHelpAddressAndRefusesOneTooLong)
{
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        // FromHandlePermanent returns only objects already attached to a window and makes no
        // temporary one, so a plain control that was not subclassed gives null here.
        CLinkCtrl* pLink = dynamic_cast<CLinkCtrl*>(CWnd::FromHandlePermanent(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_HELP)));
        ASSERT_NE(nullptr, pLink) << "the help link is subclassed";
        EXPECT_EQ(std::wstring(theApp.HelpUrl().GetString()), std::wstring(pLink->GetItemUrl(0).GetString()));
        const std::wstring base = L"https://help.example.invalid/";
        // Filled up to exactly the limit: the base has 29 characters, so 2054 letters bring it to
        // 2083.
        const std::wstring longest = base + std::wstring(CLinkCtrl::kMaxUrl - base.size(), L'a');
        // The refusal is tried first, while the item still holds the application's address, so the
        // next line can prove that nothing was overwritten.
        EXPECT_FALSE(pLink->SetItemUrl(0, (longest + L"a").c_str())) << "2084 characters";
        EXPECT_EQ(std::wstring(theApp.HelpUrl().GetString()), std::wstring(pLink->GetItemUrl(0).GetString())) << "the old address stays";
        EXPECT_TRUE(pLink->SetItemUrl(0, longest.c_str())) << "2083 characters";
        EXPECT_EQ(longest, std::wstring(pLink->GetItemUrl(0).GetString()));
    });
}

namespace {

// The middle of the tile's part that the control's hit test gives to that tile.
CPoint TileMiddle(HWND hTiles, int nIndex)
{
    // Only a tile control attached to its window can be asked for a hit test; anything else gives
    // the (-1, -1) that callers check for.
    CTileCtrl* pTiles = dynamic_cast<CTileCtrl*>(CWnd::FromHandlePermanent(hTiles));
    if (pTiles == NULL)
        return CPoint(-1, -1);
    CRect rc;
    pTiles->GetClientRect(&rc);
    // An inverted rectangle: the first hit replaces all four edges, and a left edge still at
    // INT_MAX means that no point belonged to the tile.
    CRect found(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    // Asking the control itself keeps the test free of layout numbers. A grid of 3 pixels saves
    // calls and is fine enough for a part that spans several pixels each way.
    for (int y = rc.top; y < rc.bottom; y += 3)
        for (int x = rc.left; x < rc.right; x += 3)
            if (pTiles->HitTest(CPoint(x, y)) == nIndex) {
                // LONG is named because the rectangle's members and the loop's int are different
                // types, from which std::min cannot deduce one.
                found.left = std::min<LONG>(found.left, x);
                found.top = std::min<LONG>(found.top, y);
                found.right = std::max<LONG>(found.right, x);
                found.bottom = std::max<LONG>(found.bottom, y);
            }
    if (found.left == INT_MAX)
        return CPoint(-1, -1);
    // The middle of the box around all hits: with hits from x = 9 to x = 108 it is 58, well away
    // from the edges.
    return found.CenterPoint();
}

} // namespace

// A double click with the real mouse on a tile acts once: on the main page the backup tile leads
// to the job-kind page and no further, and there the local tile leads to the file-selection page.
TEST_F(NavigationTest, ADoubleClickOnATileActsOnce)
{
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        ASSERT_EQ(CSuperWiz::kMain, w.m_nPage);
        // The second step starts on the page the first one leads to, so the order matters.
        const struct
        {
            UINT nTiles;
            int nTile, nFrom, nTo;
        } steps[] = {{IDC_SWIZ_MAIN_TILES, 0, CSuperWiz::kMain, CSuperWiz::kKind}, {IDC_SWIZ_KIND_TILES, 0, CSuperWiz::kKind, CSuperWiz::kFileSel}};
        for (const auto& step : steps) {
            ASSERT_EQ(step.nFrom, w.m_nPage);
            HWND hTiles = PageItem(w, step.nTiles);
            ASSERT_NE(nullptr, hTiles);
            const CPoint pt = TileMiddle(hTiles, step.nTile);
            // Catches the (-1, -1) of a tile that was not found, before the real mouse is moved.
            ASSERT_GE(pt.x, 0) << "tile " << step.nTile;
            ASSERT_TRUE(vyxtest::MouseDoubleClick(hTiles, pt)) << "the tile lies under the mouse";
            // Real mouse input arrives through the message queue, so the page changes some time
            // after the call returns.
            EXPECT_TRUE(vyxtest::WaitUntil([&] { return w.m_nPage != step.nFrom; }, vyxtest::budget::kWindowMs, "the next page"));
            // The second click may land on a tile of the new page. From the main page it would
            // then lead past the job-kind page to the file selection, so the page is watched for a
            // while after the first change.
            EXPECT_TRUE(vyxtest::StaysFalse([&] { return w.m_nPage != step.nTo; }, vyxtest::budget::kQuietMs, "a second step"))
                << "page " << w.m_nPage;
            Shot(w.GetSafeHwnd(), step.nTo == CSuperWiz::kKind ? L"kind" : L"files");
        }
    });
    // A stray click that reached some other control could raise a message; none may have appeared.
    EXPECT_TRUE(answers.Boxes().empty());
}
