// The Schedule view over the engine's schedules: the rows and their texts, the sort by text and
// by date, the keys, the context menu of each state and its commands, the schedules of the
// start-up wizard, and the scheduler's check box.
#include "ScheduleTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "WizardsIds.h"
#include "XTPSortClass.h"
#include <set>
#include <time.h>

using namespace schedtest;

namespace {

// Drives the Schedule view through its list, header, keys, menu and check box, and compares what
// it shows with the engine's records. Tests that need rows add schedules to the engine and call
// Refresh before they look; the view lists them in reverse, so row 0 is the schedule added last.
// Dialogs, menus and message boxes are answered by objects that must exist before the input that
// opens them, because that call does not return until they are closed. The fixture widens the
// frame and activates the view before each test.
class ScheduleViewTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        ScheduleTest::SetUp();
        if (HasFatalFailure())
            return;
        // Wide enough for every column of the list.
        m_pFrame->SetWindowPos(NULL, 0, 0, 1240, 760, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_SCHEDULE));
        vyxtest::PumpPending();
    }

    HWND ListWnd() const { return m_pView->List().GetSafeHwnd(); }
    HWND Header() const { return reinterpret_cast<HWND>(::SendMessageW(ListWnd(), LVM_GETHEADER, 0, 0)); }
    std::vector<std::wstring> Column(int nColumn) const
    {
        std::vector<std::wstring> texts;
        for (int i = 0; i < Rows(); ++i)
            texts.push_back(Cell(i, nColumn));
        return texts;
    }
    // A click of the header's column as the mouse gives it.
    void ClickHeader(int nColumn)
    {
        RECT rc = {};
        ::SendMessageW(Header(), HDM_GETITEMRECT, static_cast<WPARAM>(nColumn), reinterpret_cast<LPARAM>(&rc));
        // The item's rectangle is in the header's own coordinates, as the mouse messages need. The
        // middle of the column keeps clear of the dividers, where a press would begin a resize
        // instead of a click.
        const LPARAM pt = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        ::SendMessageW(Header(), WM_LBUTTONDOWN, MK_LBUTTON, pt);
        ::SendMessageW(Header(), WM_LBUTTONUP, 0, pt);
        vyxtest::PumpPending();
    }
    // The ids of the menu shown last, with 0 for a separator; the list is empty when no menu came
    // up, so a comparison fails instead of reading past the end.
    std::vector<UINT> MenuIds(const vyxtest::PopupMenuAnswerer& menus) const
    {
        std::vector<UINT> ids;
        if (!menus.Menus().empty())
            for (const auto& item : menus.Menus().back().items)
                ids.push_back(item.id);
        return ids;
    }
    // The point (-1, -1) is what Windows sends for a context menu opened from the keyboard, so the
    // test does not depend on where the mouse is.
    void ContextMenu() { ::SendMessageW(m_pView->GetSafeHwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ListWnd()), MAKELPARAM(-1, -1)); }

    // A saved script of the start-up wizard.
    std::wstring WizardScript()
    {
        CJobScript script;
        // This mark in the saved script is what sets it apart from the plain backup scripts of the
        // other tests.
        script.WizardMode = 1;
        CString path(std::wstring(m_dir.Path() + L"\\wizard.scr").c_str());
        EXPECT_EQ(0u, script.SaveScript(path));
        return std::wstring(path.GetString());
    }

    // A member of the fixture lives until after TearDown, so the directory outlasts the deletion
    // of the schedules that name the wizard's script.
    vyxtest::TempDir m_dir;
};

} // namespace

TEST_F(ScheduleViewTest, RowsShowTheEnginesSchedulesNewestFirstWithTheirTexts)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    // All three share one start, so the order of the rows can come only from the order of adding:
    // Alpha goes in first and ends in row 2, Gamma goes in last and stands in row 0.
    const LONGLONG start = StartOf(2027, 9, 1, 8, 0, 0);
    const long a = AddSchedule(script, kScheduleOnce, start, L"Alpha");
    AddSchedule(script, kScheduleMinutes, start, L"Beta");
    AddSchedule(script, kScheduleMonthly, start, L"Gamma");
    m_pView->Refresh();
    ASSERT_EQ(3, Rows());
    EXPECT_EQ((std::vector<std::wstring>{L"Gamma", L"Beta", L"Alpha"}), Column(0));
    EXPECT_EQ(a, static_cast<long>(m_pView->List().GetItemData(2))) << "the row's data is the schedule's id";
    // The columns are addressed by number: 0 is the name, 1 the frequency, 3 the last run, 5 the
    // start and 6 the state.
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_MONTHLY).GetString()), Cell(0, 1));
    EXPECT_EQ(std::wstring(FormatDateTime64(start).GetString()), Cell(0, 5));
    EXPECT_EQ(L"", Cell(0, 3)) << "never run";
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_STATE_0).GetString()), Cell(0, 6));
    EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE));
    Shot(m_pFrame->GetSafeHwnd());
}

TEST_F(ScheduleViewTest, EachStateShowsItsOwnIconOfTheApplicationsSmallImageList)
{
    // A set drops duplicates, so two states sharing an image would leave it smaller than
    // kStateIcons and fail the size check below.
    std::set<int> images;
    for (int nState = 0; nState < CScheduleView::kStateIcons; ++nState) {
        const int nImage = theApp.SmallIcon(CScheduleView::StateIconSlot(nState));
        EXPECT_GE(nImage, 0) << "the icon of state " << nState << " is in the small image list";
        images.insert(nImage);
    }
    EXPECT_EQ(static_cast<size_t>(CScheduleView::kStateIcons), images.size()) << "five icons of their own";
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    const LONGLONG start = StartOf(2027, 9, 1, 8, 0, 0);
    AddSchedule(script, kScheduleOnce, start, L"Waiting");
    AddSchedule(script, kScheduleOnce, start, L"Disabled");
    m_pView->Refresh();
    ASSERT_EQ(2, Rows());
    // Row 0 is the schedule named "Disabled", since it was added last; "Waiting" stays untouched
    // in row 1 for comparison.
    SelectRows({0});
    m_pView->OnDisableSchedules();
    m_pView->Refresh();
    ASSERT_EQ(2, Rows());
    auto image = [&](int nRow) {
        LVITEM item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = nRow;
        m_pView->List().GetItem(&item);
        return item.iImage;
    };
    EXPECT_EQ(L"Disabled", Cell(0, 0));
    EXPECT_EQ(theApp.SmallIcon(CScheduleView::StateIconSlot(2)), image(0)) << "disabled";
    EXPECT_EQ(theApp.SmallIcon(CScheduleView::StateIconSlot(0)), image(1)) << "waiting";
    // An image index means something only within its own list, so the view's list must hold the
    // very image list that SmallIcon's numbers refer to.
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(theApp.SmallSystemList().GetSafeHandle()),
              reinterpret_cast<HIMAGELIST>(::SendMessageW(ListWnd(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
    Shot(m_pFrame->GetSafeHwnd());
}

TEST_F(ScheduleViewTest, ColumnTextsOfEachValue)
{
    struct TextCase
    {
        int nColumn;
        // Exactly one of the two member pointers is set in each case, because the fields under
        // test are of two types, int and long.
        int JBR_SCHEDULE::*intField;
        long JBR_SCHEDULE::*longField;
        long value;
        UINT nText;  // 0: empty
    };
    // Each group ends in values without a text. For example, {4, NULL, lastStatus, 6, 0} stores 6
    // as the last result and expects column 4 to be empty, while 5 still has its text.
    const TextCase cases[] = {
        {1, &JBR_SCHEDULE::schMode, NULL, 1, IDS_SCHEDULE_ONCE},         {1, &JBR_SCHEDULE::schMode, NULL, 6, IDS_SCHEDULE_MONTHLY},
        {1, &JBR_SCHEDULE::schMode, NULL, 7, 0},                         {1, &JBR_SCHEDULE::schMode, NULL, 0, 0},
        {4, NULL, &JBR_SCHEDULE::lastStatus, 1, IDS_SCHEDULE_RESULT_1},  {4, NULL, &JBR_SCHEDULE::lastStatus, 4, IDS_SCHEDULE_RESULT_4},
        {4, NULL, &JBR_SCHEDULE::lastStatus, 5, IDS_SCHEDULE_RESULT_5},  {4, NULL, &JBR_SCHEDULE::lastStatus, 6, 0},
        {6, &JBR_SCHEDULE::schStatus, NULL, 0, IDS_SCHEDULE_STATE_0},    {6, &JBR_SCHEDULE::schStatus, NULL, 2, IDS_SCHEDULE_STATE_2},
        {6, &JBR_SCHEDULE::schStatus, NULL, 3, IDS_SCHEDULE_STATE_3},    {6, &JBR_SCHEDULE::schStatus, NULL, 4, 0},
    };
    for (const TextCase& c : cases) {
        // A new record for each case keeps the value of one case from showing in the next.
        JBR_SCHEDULE record = MakeRecord(1, 0);
        if (c.intField != NULL)
            record.*c.intField = static_cast<int>(c.value);
        else
            record.*c.longField = c.value;
        // Zero stands for "no text" in the table and is not looked up as a string id.
        const std::wstring expected = c.nText != 0 ? std::wstring(Language().Text(c.nText).GetString()) : std::wstring();
        EXPECT_EQ(expected, std::wstring(CScheduleView::ColumnText(record, c.nColumn).GetString())) << c.nColumn << " " << c.value;
    }
    JBR_SCHEDULE record = MakeRecord(1, 0);
    wcscpy_s(record.runAs, L"CORP\\backup");
    EXPECT_EQ(L"CORP\\backup", std::wstring(CScheduleView::ColumnText(record, 2).GetString()));
    EXPECT_EQ(L"", std::wstring(CScheduleView::ColumnText(record, 3).GetString())) << "lastrun 0";
    record.lastrun = StartOf(2026, 5, 4, 3, 2, 1);
    EXPECT_EQ(std::wstring(FormatDateTime64(record.lastrun).GetString()), std::wstring(CScheduleView::ColumnText(record, 3).GetString()));
    // Every state has an icon of its own, and every other value the fifth.
    EXPECT_NE(CScheduleView::StateIconSlot(0), CScheduleView::StateIconSlot(1));
    // A state outside the known ones, here -1, falls to the same slot as 4 instead of reaching
    // outside the icons.
    EXPECT_EQ(CScheduleView::StateIconSlot(4), CScheduleView::StateIconSlot(-1));
    EXPECT_EQ(CScheduleView::StateIconSlot(4), CScheduleView::StateIconSlot(3) + 1);
}

TEST_F(ScheduleViewTest, HeaderClicksSortByTextAndByDate)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    // Dates whose texts sort otherwise: "10/1/2027" before "9/1/2027" as text.
    AddSchedule(script, kScheduleOnce, StartOf(2027, 10, 1, 8, 0, 0), L"b-october");
    AddSchedule(script, kScheduleOnce, StartOf(2028, 1, 1, 8, 0, 0), L"c-january");
    AddSchedule(script, kScheduleOnce, StartOf(2027, 9, 1, 8, 0, 0), L"A-september");
    m_pView->Refresh();
    ASSERT_EQ(3, Rows());
    // The view starts with column 5 descending as its sort state, but the fill does not apply it.
    // By date the order would be January 2028, October, September; the rows are simply the reverse
    // of adding.
    EXPECT_EQ(5, m_pView->GetSortColumn());
    EXPECT_FALSE(m_pView->IsSortAscending());
    EXPECT_EQ((std::vector<std::wstring>{L"A-september", L"c-january", L"b-october"}), Column(0)) << "not sorted before a click";

    ClickHeader(5);  // the sort column again: the direction turns to ascending
    EXPECT_TRUE(m_pView->IsSortAscending());
    // By date September 2027 comes first and January 2028 last. Sorted as US texts the result
    // would be the opposite: "1/1/2028", "10/1/2027", "9/1/2027".
    EXPECT_EQ((std::vector<std::wstring>{L"A-september", L"b-october", L"c-january"}), Column(0));
    ClickHeader(5);
    EXPECT_FALSE(m_pView->IsSortAscending());
    EXPECT_EQ((std::vector<std::wstring>{L"c-january", L"b-october", L"A-september"}), Column(0));

    ClickHeader(0);  // a new column starts ascending, by text without regard to case
    EXPECT_EQ(0, m_pView->GetSortColumn());
    EXPECT_TRUE(m_pView->IsSortAscending());
    EXPECT_EQ((std::vector<std::wstring>{L"A-september", L"b-october", L"c-january"}), Column(0));
    ClickHeader(0);
    EXPECT_FALSE(m_pView->IsSortAscending());
    EXPECT_EQ((std::vector<std::wstring>{L"c-january", L"b-october", L"A-september"}), Column(0));
    // Starts as TRUE, so the FALSE expected below must have been written by the header control.
    BOOL bAscending = TRUE;
    EXPECT_EQ(0, m_pView->List().XTPGetHeaderCtrl()->GetSortedCol(&bAscending));
    EXPECT_FALSE(bAscending) << "the header shows the direction";

    // A right click takes the header's direction.
    NMHEADERW notify = {};
    // The notification is made by hand and sent to the view as the header would send it, with the
    // header's real window and id.
    notify.hdr.hwndFrom = Header();
    notify.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(Header()));
    notify.hdr.code = HDN_ITEMCLICKW;
    notify.iItem = 2;
    // In a header notification 0 is the left button and 1 the right.
    notify.iButton = 1;
    ::SendMessageW(m_pView->GetSafeHwnd(), WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
    // Column 2 was not the sort column, so a left click would start it ascending. The header still
    // says descending from the last click on column 0, and the right click keeps that.
    EXPECT_EQ(2, m_pView->GetSortColumn());
    EXPECT_FALSE(m_pView->IsSortAscending());
    // A fill keeps the rows in the engine's order reversed until the next click.
    m_pView->Refresh();
    EXPECT_EQ((std::vector<std::wstring>{L"A-september", L"c-january", L"b-october"}), Column(0));
}

TEST_F(ScheduleViewTest, EnterOpensTheNewOrTheEditDialogAndDeleteRemoves)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    // Two hours ahead, so the schedule does not fall due while the test runs.
    AddSchedule(script, kScheduleHourly, _time64(NULL) + 7200, L"Keyed");
    m_pView->Refresh();
    ASSERT_EQ(1, Rows());
    const std::wstring prompt(Language().Text(IDS_SCHEDULE_CHOOSE_SCRIPT).GetString());

    std::wstring shownScript;
    int frequency = -1;
    {
        // The driver's action copies the texts out while the dialog is open, since its controls
        // are gone once DoModal returns. The enclosing block ends this driver before the next one
        // is made.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            shownScript = vyxtest::GetText(pDlg->GetSafeHwnd(), IDC_SCHEDULE_SCRIPT);
            frequency = static_cast<int>(::SendDlgItemMessageW(pDlg->GetSafeHwnd(), IDC_SCHEDULE_FREQUENCY, CB_GETCURSEL, 0, 0));
            vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL);
        });
        SelectRows({});
        vyxtest::SendListKey(ListWnd(), VK_RETURN);
        EXPECT_EQ(1, driver.Calls());
    }
    EXPECT_EQ(prompt, shownScript) << "no selection: a new schedule";
    EXPECT_EQ(0, frequency);

    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            shownScript = vyxtest::GetText(pDlg->GetSafeHwnd(), IDC_SCHEDULE_SCRIPT);
            frequency = static_cast<int>(::SendDlgItemMessageW(pDlg->GetSafeHwnd(), IDC_SCHEDULE_FREQUENCY, CB_GETCURSEL, 0, 0));
            vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL);
        });
        SelectRows({0});
        vyxtest::SendListKey(ListWnd(), VK_RETURN);
        EXPECT_EQ(1, driver.Calls());
    }
    EXPECT_EQ(script, shownScript) << "a selection: its schedule";
    // The frequency box counts from 0 and holds hourly at index 2. A new schedule, above, opened
    // at index 0.
    EXPECT_EQ(2, frequency);

    // Row 0 is still selected from the cancelled edit, so Delete has something to ask about.
    vyxtest::MessageBoxAnswerer answers(IDNO);
    vyxtest::SendListKey(ListWnd(), VK_DELETE);
    ASSERT_EQ(1u, answers.Boxes().size());
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_ASK_DELETE).GetString()), answers.Boxes()[0].text);
    EXPECT_EQ(1u, Schedules().size()) << "No keeps it";
    answers.SetAnswer(IDYES);
    vyxtest::SendListKey(ListWnd(), VK_DELETE);
    EXPECT_TRUE(Schedules().empty());
    // No Refresh is called here: the delete command itself must bring the list up to date.
    EXPECT_EQ(0, Rows());
}

TEST_F(ScheduleViewTest, TheContextMenuOfEachStateAndItsCommands)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    AddSchedule(script, kScheduleDaily, _time64(NULL) + 7200, L"First");
    AddSchedule(script, kScheduleDaily, _time64(NULL) + 7200, L"Second");
    m_pView->Refresh();
    ASSERT_EQ(2, Rows());
    // The menu of one waiting schedule, in order, with 0 for the separators. The cases below are
    // compared with it or with a changed copy.
    const std::vector<UINT> waiting = {IDS_SCHEDULE_MENU_DISABLE, IDS_SCHEDULE_MENU_EDIT, IDS_SCHEDULE_MENU_OPEN_SCRIPT, 0,
                                       IDS_SCHEDULE_MENU_RUN_NOW, 0, IDS_SCHEDULE_MENU_DELETE};
    {
        // Nothing selected: no menu.
        vyxtest::PopupMenuAnswerer menus(0);
        SelectRows({});
        ContextMenu();
        EXPECT_TRUE(menus.Menus().empty());
    }
    {
        // The answerer returns this id as the user's choice, so the command has already run when
        // ContextMenu() returns.
        vyxtest::PopupMenuAnswerer menus(IDS_SCHEDULE_MENU_DISABLE);
        SelectRows({0});
        ContextMenu();
        EXPECT_EQ(waiting, MenuIds(menus));
        ASSERT_FALSE(menus.Menus().empty());
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_MENU_DISABLE).GetString()), menus.Menus()[0].items[0].text);
        // TPM_RETURNCMD makes the menu call return the chosen id instead of posting a command, and
        // that is how the answer reaches the view. The mask leaves out other flags, such as
        // alignment.
        EXPECT_EQ(static_cast<UINT>(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY), menus.Menus()[0].flags & (TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY));
    }
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_STATE_2).GetString()), Cell(0, 6)) << "disabled";
    // Row 0 is "Second", which the engine holds at index 1 because the view reverses its order.
    // Bit 0 of schFlags marks a disabled schedule.
    EXPECT_EQ(1, Schedules()[1].schFlags & 1);
    {
        vyxtest::PopupMenuAnswerer menus(IDS_SCHEDULE_MENU_ENABLE);
        SelectRows({0});
        ContextMenu();
        // Only the first entry differs for a disabled schedule: Enable takes the place of Disable.
        std::vector<UINT> disabled = waiting;
        disabled[0] = IDS_SCHEDULE_MENU_ENABLE;
        EXPECT_EQ(disabled, MenuIds(menus));
    }
    EXPECT_EQ(0, Schedules()[1].schFlags & 1) << "enabled again";
    {
        vyxtest::PopupMenuAnswerer menus(0);
        SelectRows({0, 1});
        ContextMenu();
        EXPECT_EQ((std::vector<UINT>{IDS_SCHEDULE_MENU_DELETE}), MenuIds(menus));
    }
    // Several rows: Delete is offered, Edit is not.
    m_pView->UpdateButtons();
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_pView->GetSafeHwnd(), IDC_SCHEDULE_DELETE)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_pView->GetSafeHwnd(), IDC_SCHEDULE_EDIT)));
    {
        // Run now asks first; No starts nothing.
        vyxtest::PopupMenuAnswerer menus(IDS_SCHEDULE_MENU_RUN_NOW);
        // Must exist before ContextMenu(), as the question is asked inside that call.
        vyxtest::MessageBoxAnswerer answers(IDNO);
        SelectRows({1});
        ContextMenu();
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_ASK_RUN_NOW).GetString()), answers.Boxes()[0].text);
        EXPECT_TRUE(JobIdle());
    }
}

TEST_F(ScheduleViewTest, SchedulesOfTheStartupWizardAreKept)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    // Added first, so the wizard's schedule stands in row 1 and the plain one in row 0.
    AddSchedule(WizardScript(), kScheduleDaily, _time64(NULL) + 7200, L"Wizard");
    AddSchedule(script, kScheduleDaily, _time64(NULL) + 7200, L"Plain");
    m_pView->Refresh();
    ASSERT_EQ(2, Rows());
    ASSERT_EQ(L"Wizard", Cell(1, 0));
    {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        // No dialog is expected. Should one open, the driver cancels it, so the test fails on the
        // count of calls instead of waiting for an end.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->GetSafeHwnd(), IDCANCEL); });
        SelectRows({1});
        m_pView->OnEditSchedule();
        EXPECT_EQ(0, driver.Calls()) << "no dialog for the wizard's schedule";
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_WIZARD_EDIT).GetString()), answers.Boxes()[0].text);
    }
    // The same answer serves both boxes: the question whether to delete, then the message that the
    // wizard's schedule is kept.
    vyxtest::MessageBoxAnswerer answers(IDYES);
    SelectRows({0, 1});
    m_pView->OnDeleteSchedules();
    ASSERT_EQ(2u, answers.Boxes().size());
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_WIZARD_DELETE).GetString()), answers.Boxes()[1].text);
    // Read from the engine and not from the view, to prove that the plain schedule is really gone
    // while the refusal spared only the other.
    const std::vector<JBR_SCHEDULE> left = Schedules();
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(L"Wizard", std::wstring(left[0].schName));
    EXPECT_EQ(1, Rows());
}

TEST_F(ScheduleViewTest, TheCheckBoxPausesAndResumesTheScheduler)
{
    // Starts at -1, so a status call that wrote nothing would not pass for a paused scheduler.
    long active = -1;
    vyxtest::SetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE, BST_UNCHECKED);
    ASSERT_EQ(0u, Engine()->JbrGetSchedulerStatus(&active));
    EXPECT_EQ(0, active);
    // Filling the list again must leave the box unchecked while the scheduler is paused.
    m_pView->Refresh();
    EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE));
    vyxtest::SetCheck(m_pView->GetSafeHwnd(), IDC_SCHEDULE_ACTIVE, BST_CHECKED);
    ASSERT_EQ(0u, Engine()->JbrGetSchedulerStatus(&active));
    EXPECT_NE(0, active);
}

// A schedule every so many minutes names its interval, and no column cuts its caption or a cell's
// text while the list has room: the dates, the names and the frequencies are read whole.
TEST_F(ScheduleViewTest, TheMinutesFrequencyNamesItsIntervalAndNoColumnIsCut)
{
    JBR_SCHEDULE record = MakeRecord(kScheduleMinutes, 0);
    record.intervalMinutes = 15;
    CString expected;
    expected.Format(Language().Text(IDS_SCHEDULE_EVERY_MINUTES), 15);
    EXPECT_EQ(std::wstring(expected.GetString()), std::wstring(CScheduleView::ColumnText(record, 1).GetString()));
    // With seconds set, the text changes to the form that names both parts, 15 and 30; with zero
    // seconds, above, only the minutes are named.
    record.intervalSeconds = 30;
    expected.Format(Language().Text(IDS_SCHEDULE_EVERY_MINUTES_SECONDS), 15, 30);
    EXPECT_EQ(std::wstring(expected.GetString()), std::wstring(CScheduleView::ColumnText(record, 1).GetString()));

    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    // Two digits in month, day, hour, minute and second make the date's text about as wide as it
    // gets.
    const LONGLONG start = StartOf(2027, 12, 28, 23, 59, 58);
    AddSchedule(script, kScheduleMinutes, start, L"The nightly backup of every document and picture folder");
    AddSchedule(script, kScheduleWeekly, start, L"Weekly");
    m_pView->Refresh();
    ASSERT_EQ(2, Rows());
    // Row 1 is the minutes schedule, added first; AddSchedule gave it an interval of 5 minutes.
    EXPECT_NE(std::wstring::npos, Cell(1, 1).find(L"5")) << vyxtest::U8(Cell(1, 1));
    HWND hList = ListWnd();
    HWND hHeader = Header();
    // The count comes from the header, so a column added to the view later is measured as well.
    const int nColumns = static_cast<int>(::SendMessageW(hHeader, HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < nColumns; ++c) {
        const int nWidth = ListView_GetColumnWidth(hList, c);
        wchar_t caption[256] = L"";
        HDITEMW hd = {};
        hd.mask = HDI_TEXT;
        hd.pszText = caption;
        // Counted in characters, not bytes, and equal to the size of the buffer above.
        hd.cchTextMax = 256;
        ::SendMessageW(hHeader, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hd));
        EXPECT_LE(ListView_GetStringWidth(hList, caption), nWidth) << "caption of column " << c << ": " << vyxtest::U8(caption);
        for (int r = 0; r < Rows(); ++r) {
            const std::wstring text = Cell(r, c);
            // The first column also holds the row's icon.
            const int nIcon = c == 0 ? ::GetSystemMetrics(SM_CXSMICON) + 4 : 0;
            // The string width is that of the bare text, so 6 pixels are added for the cell's
            // margins. With small icons of 16 pixels, column 0 needs its text plus 16 + 4 + 6 = 26
            // pixels, and the other columns their text plus 6.
            EXPECT_LE(ListView_GetStringWidth(hList, text.c_str()) + nIcon + 6, nWidth)
                << "row " << r << ", column " << c << ": " << vyxtest::U8(text);
        }
    }
    Shot(m_pFrame->GetSafeHwnd());
}
