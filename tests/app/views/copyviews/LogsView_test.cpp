// The Logs view in a real main frame: the logs of real jobs with their texts, the sorting of
// every column by its values, the placeholder row, opening, deleting, the menu and the refresh
// that engine notification 100 brings.
#include "CopyViewsTestSupport.h"
#include "AppUtils.h"
#include "CLogsView.h"
#include "TestWindows.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include <algorithm>

using backuptest::TestTree;

namespace {

// Lives at file level because the open routine is a plain function without a context argument.
// SetUp empties it, since it outlasts the single test.
std::vector<std::wstring> g_opened;
// Stands in for the system's way of opening a file: it notes the path and reports success, so no
// program starts.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

// Puts a Logs view into the frame of the base fixture and swaps the open routine for the recorder
// while a test runs.
class LogsViewTest : public copytest::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the frame is used.
        if (HasFatalFailure())
            return;
        g_opened.clear();
        // The call hands back the routine that was set before, which TearDown needs.
        m_pfnOpen = SetOpenAddressRoutine(RecordOpen);
        m_pView = new CLogsView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_LOGS));
        // Lets messages posted by the activation run, so that a test starts with a settled view.
        vyxtest::PumpPending();
    }
    // Runs also after a failed SetUp. In that case m_pfnOpen may still be NULL, and setting NULL
    // means the real shell again.
    void TearDown() override
    {
        SetOpenAddressRoutine(m_pfnOpen);
        ViewsTest::TearDown();
    }
    // A log of the engine with these values (id: its start time).
    void AddLog(long nId, long nType, const wchar_t* pszDescription, long nErrors, long nWarnings, LONGLONG nFiles, LONGLONG nBytes)
    {
        JBR_LOG_INFO info;
        // Zeroes the fields that are not set below. The description's end depends on it too:
        // wcsncpy adds no terminator when the text has 99 characters or more.
        memset(&info, 0, sizeof(info));
        info.logId = nId;
        info.jobType = nType;
        info.numErrors = nErrors;
        info.numWarnings = nWarnings;
        info.files_selected = nFiles;
        // Finished equals selected, so columns 5 and 6 show the same number and sort alike.
        info.files_finished = nFiles;
        info.bytes_selected = nBytes;
        info.bytes_finished = nBytes;
        info.hasLogFile = 1;
        wcsncpy(info.logDescription, pszDescription, 99);
        // A failed assertion here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_EQ(0u, Engine()->JbrAddLog(&info));
    }
    // Each row carries its log's id as item data. The ids come back from the top row down, so one
    // comparison with a list of ids checks both which logs are shown and in what order.
    std::vector<long> RowIds()
    {
        std::vector<long> ids;
        for (int i = 0; i < List().GetItemCount(); i++)
            ids.push_back(static_cast<long>(List().GetItemData(i)));
        return ids;
    }
    // Makes the given rows the whole selection. The list view has a single focused row, so with
    // several rows the last one named keeps the focus.
    void SelectRows(std::initializer_list<int> rows)
    {
        // The mask holds only LVIS_SELECTED, so this pass drops the old selection and leaves the
        // focus where it is.
        for (int i = 0; i < List().GetItemCount(); i++)
            List().SetItemState(i, 0, LVIS_SELECTED);
        for (int r : rows)
            List().SetItemState(r, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The button states are checked right after this helper, so pending messages are handled
        // first.
        vyxtest::PumpPending();
    }
    CXTPListCtrl& List() { return m_pView->List(); }
    HWND Item(int nId) { return ::GetDlgItem(m_pView->GetSafeHwnd(), nId); }
    CLogsView* m_pView = NULL;
    VYX_OPEN_ADDRESS m_pfnOpen = NULL;
};

} // namespace

TEST_F(LogsViewTest, IdentityAndTheRowWithoutLogs)
{
    EXPECT_EQ(3566, m_pView->GetViewId());
    EXPECT_EQ(37796, m_pView->GetTabCaptionId());
    EXPECT_EQ(50, m_pView->GetTabOrder());
    EXPECT_TRUE(m_pView->IsAvailable());
    // An empty list still has one row, the placeholder. The row count therefore cannot tell
    // whether there are logs; HasNoLogs does.
    ASSERT_EQ(1, List().GetItemCount());
    EXPECT_TRUE(m_pView->HasNoLogs());
    EXPECT_EQ(Txt(IDS_LOGS_NONE), std::wstring(List().GetItemText(0, 0)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOGS_OPEN)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOGS_DELETE)));
    // With the placeholder selected, the refusals below come from the kind of row and not from an
    // empty selection.
    SelectRows({0});
    vyxtest::PopupMenuAnswerer menus(IDC_LOGS_DELETE);
    // Both answerers would let a deletion through, and they record what they are shown. Their
    // empty records prove that neither a menu nor a question came up.
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    m_pView->ShowLogMenu(CPoint(10, 10));
    EXPECT_TRUE(menus.Menus().empty()) << "no menu on the placeholder row";
    EXPECT_FALSE(m_pView->OpenSelectedLog());
    EXPECT_FALSE(m_pView->DeleteSelectedLogs());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(LogsViewTest, TheLogsOfABackupAVerifyAndAnImageRestoreNewestFirst)
{
    TestTree tree;
    tree.File(L"a.txt", 3000);
    tree.File(L"b.txt", 5000);
    const JBR_DEVICE device = BackupDevice();
    // RunJob gives 0 for all three jobs, also for the image restore; its trouble shows only in the
    // error count of its log.
    EXPECT_EQ(0u, RunJob(SaveJob(1, {tree.Root()}, device)));
    EXPECT_EQ(0u, RunJob(SaveJob(2, {tree.Root()}, device)));
    // The engine starts an image restore and ends it with its reason: images are restored in the
    // imaging tool.
    EXPECT_EQ(0u, RunJob(SaveJob(8, {tree.Root()}, device)));
    m_pView->Refresh();
    ASSERT_EQ(3, List().GetItemCount());
    EXPECT_FALSE(m_pView->HasNoLogs());
    EXPECT_EQ(CLogsView::kDateColumn, m_pView->GetSortColumn());
    EXPECT_FALSE(m_pView->IsSortAscending());
    const std::vector<long> ids = RowIds();
    // The ids are start times, so falling ids from the top mean newest first. The comparison is
    // strict: two logs with the same id would fail it.
    EXPECT_TRUE(ids[0] > ids[1] && ids[1] > ids[2]) << "newest first";
    // Each row shows its own log's values.
    std::vector<JBR_LOG_INFO> logs;
    // The cursor starts at 0 and is moved on by the engine; a result other than 0 ends the walk.
    long nCursor = 0;
    JBR_LOG_INFO info;
    while (Engine()->JbrGetNextLog(&nCursor, &info) == 0)
        logs.push_back(info);
    ASSERT_EQ(3u, logs.size());
    for (int row = 0; row < 3; row++) {
        // Matched by id, so the order in which the engine hands out its logs does not matter.
        const auto it = std::find_if(logs.begin(), logs.end(), [&](const JBR_LOG_INFO& l) { return l.logId == ids[row]; });
        ASSERT_NE(logs.end(), it);
        const std::vector<std::wstring> texts = RowTexts(List(), row);
        EXPECT_EQ(std::wstring(CLogsView::JobTypeText(it->jobType)), texts[0]);
        EXPECT_EQ(std::wstring(it->logDescription), texts[1]);
        EXPECT_EQ(std::wstring(FormatDateTime(it->logId)), texts[2]);
        EXPECT_EQ(std::to_wstring(it->numErrors), texts[3]);
        EXPECT_EQ(std::to_wstring(it->numWarnings), texts[4]);
        EXPECT_EQ(std::to_wstring(it->files_selected), texts[5]);
        EXPECT_EQ(std::to_wstring(it->files_finished), texts[6]);
        wchar_t size[64];
        FormatSizeText(it->bytes_finished, size);
        EXPECT_EQ(std::wstring(size), texts[7]);
    }
    // The loop compares the rows with the same helpers and records they are made from. These
    // checks pin fixed results: row 0 is the last job run, row 2 the first.
    EXPECT_EQ(Txt(IDS_LOGS_TYPE_IMAGE_RESTORE), RowTexts(List(), 0)[0]);
    EXPECT_NE(L"0", RowTexts(List(), 0)[3]) << "the image restore's errors";
    EXPECT_EQ(L"", RowTexts(List(), 1)[0]) << "a verify job has no type text";
    EXPECT_EQ(Txt(IDS_LOGS_TYPE_BACKUP), RowTexts(List(), 2)[0]);
    EXPECT_EQ(L"2", RowTexts(List(), 2)[6]) << "the backup's two files";
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(LogsViewTest, EveryColumnSortsByItsValues)
{
    // Texts that sort otherwise than their values: "900 KB" after "1.50 GB", "9" after "10".
    AddLog(1000000, 1, L"beta", 10, 0, 9, 900 * 1024);
    // 1610612736 bytes are 1.5 * 1024 * 1024 * 1024, shown as 1.50 GB. As text that comes before
    // 900 KB, by value after it.
    AddLog(1000100, 5, L"Alpha", 9, 2, 10, 1610612736LL);
    AddLog(1000050, 3, L"gamma", 0, 10, 100, 5 * 1024 * 1024);
    m_pView->Refresh();
    ASSERT_EQ(3, List().GetItemCount());
    EXPECT_EQ((std::vector<long>{1000100, 1000050, 1000000}), RowIds()) << "by date, newest first";
    // The expected ids per column, lowest value first. The three values of a column all differ, so
    // just one order is right and the descending one is its exact reverse. A new case must keep
    // this free of ties.
    const struct
    {
        int column;
        std::vector<long> ascending;
    } cases[] = {
        {0, {1000000, 1000100, 1000050}},  // Backup, Copy, Restore
        {1, {1000100, 1000000, 1000050}},  // Alpha, beta, gamma
        {2, {1000000, 1000050, 1000100}},
        {3, {1000050, 1000100, 1000000}},  // 0, 9, 10 errors
        {4, {1000000, 1000100, 1000050}},  // 0, 2, 10 warnings
        {5, {1000000, 1000100, 1000050}},  // 9, 10, 100 files
        {6, {1000000, 1000100, 1000050}},
        {7, {1000000, 1000050, 1000100}},  // 900 KB, 5 MB, 1.5 GB
    };
    for (const auto& c : cases) {
        m_pView->OnHeaderClick(c.column);
        // If the first click left the column descending, a second turns it round. The check thus
        // does not depend on the direction a newly chosen column starts with.
        if (m_pView->GetSortColumn() == c.column && !m_pView->IsSortAscending())
            m_pView->OnHeaderClick(c.column);
        EXPECT_TRUE(m_pView->IsSortAscending());
        EXPECT_EQ(c.ascending, RowIds()) << "column " << c.column << " ascending";
        m_pView->OnHeaderClick(c.column);
        std::vector<long> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_FALSE(m_pView->IsSortAscending());
        EXPECT_EQ(descending, RowIds()) << "column " << c.column << " descending";
        // Starts as TRUE so that the FALSE expected below has to come from the header.
        BOOL bAscending = TRUE;
        EXPECT_EQ(c.column, List().XTPGetHeaderCtrl()->GetSortedCol(&bAscending));
        EXPECT_FALSE(bAscending) << "the header shows the order";
    }
    // A refill keeps the chosen order.
    m_pView->Refresh();
    EXPECT_EQ((std::vector<long>{1000100, 1000050, 1000000}), RowIds());
}

TEST_F(LogsViewTest, OpenTakesOneRowAndTheMenuFollowsTheSelection)
{
    AddLog(2000000, 1, L"first", 0, 0, 1, 10);
    // The later id puts this log in row 0 and "first" in row 1; the row numbers below rest on
    // that.
    AddLog(2000010, 1, L"second", 1, 0, 1, 10);
    m_pView->Refresh();
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOGS_OPEN)));
    SelectRows({0});
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_LOGS_OPEN)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_LOGS_DELETE)));
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_LOGS_OPEN);
    ASSERT_EQ(1u, g_opened.size());
    wchar_t path[4096] = L"";
    // The expected path comes from the engine itself, asked by the id of the log in row 0.
    ASSERT_EQ(0u, Engine()->JbrGetLogName(2000010, path));
    EXPECT_EQ(std::wstring(path), g_opened[0]) << "the newest log's file";
    {
        // The block ends this answerer before the next one, with another answer, is set up further
        // down.
        vyxtest::PopupMenuAnswerer menus(IDC_LOGS_OPEN);
        m_pView->ShowLogMenu(CPoint(10, 10));
        ASSERT_EQ(1u, menus.Menus().size());
        ASSERT_EQ(2u, menus.Menus()[0].items.size());
        EXPECT_EQ(static_cast<UINT>(IDC_LOGS_DELETE), menus.Menus()[0].items[0].id);
        EXPECT_EQ(static_cast<UINT>(IDC_LOGS_OPEN), menus.Menus()[0].items[1].id);
        // One open came from the button and one from the menu's command; the count must stay at 2
        // for the rest of the test.
        EXPECT_EQ(2u, g_opened.size()) << "the menu's open";
    }
    SelectRows({0, 1});
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOGS_OPEN)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_LOGS_DELETE)));
    EXPECT_FALSE(m_pView->OpenSelectedLog()) << "two rows open nothing";
    // The answer 0 is the id of neither command, so the menu is only looked at.
    vyxtest::PopupMenuAnswerer menus(0);
    m_pView->ShowLogMenu(CPoint(10, 10));
    ASSERT_EQ(1u, menus.Menus().size());
    ASSERT_EQ(1u, menus.Menus()[0].items.size()) << "only delete";
    EXPECT_EQ(static_cast<UINT>(IDC_LOGS_DELETE), menus.Menus()[0].items[0].id);
    // A log whose file is gone is not opened, and the user is told so.
    SelectRows({1});
    ASSERT_EQ(0u, Engine()->JbrGetLogName(2000000, path));
    // Only the file goes; the engine still holds the log, so the row stays and can be selected.
    ASSERT_TRUE(::DeleteFileW(path));
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    EXPECT_FALSE(m_pView->OpenSelectedLog());
    EXPECT_EQ(2u, g_opened.size());
    ASSERT_EQ(1u, boxes.Boxes().size()) << "the missing file is reported";
    CString expected;
    // The message names the log by its description, here that of row 1, and not by its path.
    expected.Format(Txt(IDS_LOGS_NO_FILE).c_str(), L"first");
    EXPECT_EQ(std::wstring(expected.GetString()), boxes.Boxes()[0].text);
}

TEST_F(LogsViewTest, DeleteAsksAndDeletesTheSelectedRows)
{
    AddLog(3000000, 1, L"one", 0, 0, 1, 10);
    AddLog(3000010, 3, L"two", 0, 0, 1, 10);
    AddLog(3000020, 5, L"three", 0, 0, 1, 10);
    m_pView->Refresh();
    // Newest first, rows 0 and 2 are 3000020 and 3000000. The gap between them shows that the
    // selected rows are deleted and not a range; 3000010 must remain.
    SelectRows({0, 2});
    {
        vyxtest::MessageBoxAnswerer boxes(IDNO);
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_LOGS_DELETE);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_LOGS_ASK_DELETE), boxes.Boxes()[0].text);
        EXPECT_EQ(3, List().GetItemCount()) << "No keeps them";
    }
    // Stays in place to the end of the test, so it also answers the question that the Delete key
    // may raise below.
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_LOGS_DELETE);
    EXPECT_EQ((std::vector<long>{3000010}), RowIds());
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_LOGS_DELETE))) << "nothing selected after the refresh";
    // The last one through the Delete key.
    SelectRows({0});
    // Builds the notification a list sends to its parent for a key press and sends it to the view
    // directly. No keyboard focus is needed, and the work is done when SendMessage returns.
    NMLVKEYDOWN key = {};
    key.hdr.hwndFrom = List().GetSafeHwnd();
    key.hdr.idFrom = IDC_LOGS_LIST;
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = VK_DELETE;
    m_pView->SendMessage(WM_NOTIFY, IDC_LOGS_LIST, reinterpret_cast<LPARAM>(&key));
    EXPECT_TRUE(m_pView->HasNoLogs());
    // Asks the engine from the start of its logs, so that the result does not rest on the view's
    // list alone.
    long nCursor = 0;
    JBR_LOG_INFO info;
    EXPECT_NE(0u, Engine()->JbrGetNextLog(&nCursor, &info)) << "the engine keeps none";
}

TEST_F(LogsViewTest, NotificationHundredRefreshesTheList)
{
    EXPECT_TRUE(m_pView->HasNoLogs());
    // The log goes straight into the engine and Refresh is not called, so the row can appear only
    // through the notification.
    AddLog(4000000, 1, L"new", 0, 0, 1, 10);
    wchar_t t1[512] = L"", t2[512] = L"", t3[512] = L"";
    theApp.OnEngineNotification(Engine(), 100, t1, t2, t3);
    // The refresh need not be finished when the notification call returns, hence the wait with a
    // time limit.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !m_pView->HasNoLogs(); }, vyxtest::budget::kEngineEventMs, "the list refreshed"));
    EXPECT_EQ((std::vector<long>{4000000}), RowIds());
}

namespace {

// The counterpart of RecordOpen: it reports that the system could not open the file, which sends
// the view on to its own viewer program.
BOOL NoProgramForLogs(LPCTSTR)
{
    return FALSE;
}

// The visible top-level windows whose caption holds the text.
std::vector<HWND> TopWindowsNaming(const std::wstring& text)
{
    // EnumWindows takes a plain function, so the lambda may capture nothing. The text and the
    // result travel together through the LPARAM instead.
    struct Search
    {
        std::wstring text;
        std::vector<HWND> found;
    } search{text, {}};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Search* p = reinterpret_cast<Search*>(lParam);
            // Stays empty for a window without a caption, which then matches no text but an empty
            // one.
            wchar_t caption[512] = L"";
            ::GetWindowTextW(hWnd, caption, 512);
            if (::IsWindowVisible(hWnd) && wcsstr(caption, p->text.c_str()) != NULL)
                p->found.push_back(hWnd);
            // TRUE keeps the enumeration going, so that several matching windows are found.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Ends the program that owns the window (a viewer the test made start).
void EndProgramOf(HWND hWnd)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    // The id stays 0 when the window is already gone. The test's own process is left out, or a
    // match among its windows would end the test run.
    if (pid == 0 || pid == ::GetCurrentProcessId())
        return;
    // SYNCHRONIZE is needed for the wait, which gives the process time to be really gone before
    // the caller looks for its windows again.
    if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        ::TerminateProcess(h, 0);
        ::WaitForSingleObject(h, vyxtest::budget::kProgramMs);
        ::CloseHandle(h);
    }
}

} // namespace

// A log opened with the mouse: a double click on its row and the Open button show the log in the
// program the system opens it with or, where the system has none for logs (as under Wine), in the
// system's text viewer; when no program can be started the user is told.
TEST_F(LogsViewTest, ADoubleClickAndOpenShowTheLogInAProgramThatIsThere)
{
    AddLog(2100000, 1, L"the mouse's log", 0, 0, 1, 10);
    m_pView->Refresh();
    ASSERT_EQ(1, List().GetItemCount());
    wchar_t path[4096] = L"";
    ASSERT_EQ(0u, Engine()->JbrGetLogName(2100000, path));
    // Captions are searched for the file name alone, as a viewer need not show the whole path.
    const std::wstring name = wcsrchr(path, L'\\') + 1;
    // The real shell, as the program has it.
    SetOpenAddressRoutine(NULL);
    // A window left open with the same name would satisfy the wait below before the double click
    // has opened anything.
    for (const HWND h : TopWindowsNaming(name))
        EndProgramOf(h);

    RECT rc = {};
    ASSERT_TRUE(ListView_GetItemRect(List().GetSafeHwnd(), 0, &rc, LVIR_LABEL));
    const POINT row = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    // In place before the click, so that an error message is answered and recorded and does not
    // hold up the test.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    ASSERT_TRUE(vyxtest::MouseDoubleClick(List().GetSafeHwnd(), row)) << "the row lies under the mouse";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !TopWindowsNaming(name).empty(); }, vyxtest::budget::kProgramMs,
                                   "a window showing " + vyxtest::U8(name)));
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    for (const HWND h : TopWindowsNaming(name))
        EndProgramOf(h);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return TopWindowsNaming(name).empty(); }, vyxtest::budget::kProgramMs, "the viewer's end"));
    Shot(m_pFrame->GetSafeHwnd());

    // The Open button, clicked, where neither the system nor the viewer can show the log.
    SetOpenAddressRoutine(NoProgramForLogs);
    // The folder does not exist, so the fallback viewer cannot start either and only the report
    // remains.
    m_pView->SetViewerProgram(L"C:\\no such folder\\viewer.exe");
    // A single click selects the row, which enables the Open button used next.
    ASSERT_TRUE(vyxtest::MouseClick(List().GetSafeHwnd(), row));
    ASSERT_TRUE(::IsWindowEnabled(Item(IDC_LOGS_OPEN)));
    ASSERT_TRUE(vyxtest::ClickControl(m_pView->GetSafeHwnd(), IDC_LOGS_OPEN));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !boxes.Boxes().empty(); }, vyxtest::budget::kWindowMs, "the report"));
    CString expected;
    expected.Format(Txt(IDS_LOGS_CANNOT_OPEN).c_str(), path);
    EXPECT_EQ(std::wstring(expected.GetString()), boxes.Boxes()[0].text);
    EXPECT_TRUE(TopWindowsNaming(name).empty());
}
