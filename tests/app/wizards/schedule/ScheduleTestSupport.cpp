// The schedule tests' fixture: the Schedule view in the Status tests' frame, the dialog's driver,
// the pages' controls and the engine's schedules.
#include "ScheduleTestSupport.h"
#include "TestFiles.h"
#include "WizardsIds.h"
#include <memory>

namespace schedtest {

// Gives the schedule tests their values, their window lookups and their fixture. Times pass
// between seconds and local calendar fields, and the dialog's controls are reached through the
// page it shows. ScheduleTest::SetUp settles the time zone before the base sets up and adds the
// view after it, and TearDown empties the engine before the base goes down. Between the two, a
// test adds schedules straight to the engine and reads them back by index.
JBR_SCHEDULE MakeRecord(int nMode, LONGLONG start)
{
    JBR_SCHEDULE record;
    memset(&record, 0, sizeof(record));
    record.schMode = nMode;
    record.startTime = start;
    return record;
}

SYSTEMTIME LocalOf(LONGLONG start)
{
    __time64_t t = static_cast<__time64_t>(start);
    struct tm local = {};
    _localtime64_s(&local, &t);
    SYSTEMTIME st = {};
    // struct tm counts years from 1900 and months from 0: 127 and 8 become 2027 and 9.
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec);
    return st;
}

LONGLONG StartOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    struct tm local = {};
    local.tm_year = nYear - 1900;
    local.tm_mon = nMonth - 1;
    local.tm_mday = nDay;
    local.tm_hour = nHour;
    local.tm_min = nMinute;
    local.tm_sec = nSecond;
    // Zero would declare standard time and shift a start in summer by the hour.
    local.tm_isdst = -1;
    return _mktime64(&local);
}

namespace {

BOOL CALLBACK FindShownPage(HWND hWnd, LPARAM lParam)
{
    HWND* pFound = reinterpret_cast<HWND*>(lParam);
    // EnumChildWindows also visits grandchildren, so the parent is compared. *pFound is still the
    // marker here, and the walk stops at the first match.
    if (vyxtest::ClassName(hWnd) == L"#32770" && ::IsWindowVisible(hWnd) && ::GetParent(hWnd) == ::GetParent(*pFound)) {
        *pFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND ShownPage(HWND hDialog)
{
    // Direct children only: a marker child of the dialog carries the parent for the walk.
    HWND hFound = ::GetDlgItem(hDialog, IDC_SCHEDULE_PAGE);
    if (hFound == NULL)
        return NULL;
    HWND hMarker = hFound;
    ::EnumChildWindows(hDialog, FindShownPage, reinterpret_cast<LPARAM>(&hFound));
    return hFound != hMarker ? hFound : NULL;
}

HWND PageItem(HWND hDialog, int nId)
{
    HWND hPage = ShownPage(hDialog);
    return hPage != NULL ? ::GetDlgItem(hPage, nId) : NULL;
}

bool GetPicker(HWND hPicker, SYSTEMTIME& value)
{
    // GDT_VALID is zero, hence the comparison. A picker whose own check box is cleared answers
    // GDT_NONE and gives false.
    return hPicker != NULL && ::SendMessageW(hPicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&value)) == GDT_VALID;
}

bool SetPicker(HWND hPicker, const SYSTEMTIME& value)
{
    return hPicker != NULL && ::SendMessageW(hPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value)) != 0;
}

std::vector<std::wstring> g_logons;

BOOL WINAPI RecordedLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
{
    // Kept before the password is judged, so refused logons are listed too. A null reads as empty:
    // "user||right".
    g_logons.push_back(std::wstring(user ? user : L"") + L"|" + (domain ? domain : L"") + L"|" + (password ? password : L""));
    // The token handed out is an unnamed event, a real handle that the caller can close.
    if (password != NULL && wcscmp(password, L"right") == 0) {
        *token = ::CreateEventW(NULL, FALSE, FALSE, NULL);
        return TRUE;
    }
    ::SetLastError(ERROR_LOGON_FAILURE);
    return FALSE;
}

void ScheduleTest::SetUp()
{
    // The C run time takes a Linux zone name in TZ as UTC: without it, it follows Windows' zone.
    _wputenv(L"TZ=");
    _tzset();
    StatusTest::SetUp();
    // A fatal failure in the base's SetUp returns only from that function, so it is checked before
    // the frame is used.
    if (HasFatalFailure() || IsSkipped())
        return;
    theApp.BuildImageLists();
    m_pView = new CScheduleView;
    ASSERT_TRUE(m_pFrame->AddView(m_pView));
    vyxtest::PumpPending();
}

void ScheduleTest::TearDown()
{
    // TearDown also runs after a SetUp that gave up early, when there may be no engine.
    if (Engine() != NULL) {
        DeleteAllSchedules();
        Engine()->JbrResumeScheduler();
    }
    StatusTest::TearDown();
    theApp.ReleaseImageLists();
}

INT_PTR ScheduleTest::RunDialog(CJobScript& script, JBR_SCHEDULE& record, int nMode, const std::function<void(HWND)>& action,
                                CWnd* pParent)
{
    INT_PTR result = -1;
    // Declared before the dialog, so it is in place for DoModal and can still be asked afterwards
    // whether it timed out.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) { action(pDlg->GetSafeHwnd()); });
    {
        CScheduleOptDlg dlg(&script, &record, pParent);
        dlg.m_nMode = nMode;
        result = dlg.DoModal();
    }
    EXPECT_FALSE(driver.TimedOut()) << "the schedule dialog did not end";
    return result;
}

std::vector<JBR_SCHEDULE> ScheduleTest::Schedules()
{
    std::vector<JBR_SCHEDULE> all;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    // The first non-zero result ends the walk, so an error at index 0 looks like an empty list.
    for (int i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; ++i)
        all.push_back(*record);
    return all;
}

long ScheduleTest::AddSchedule(const std::wstring& script, int nMode, LONGLONG start, const wchar_t* name)
{
    JBR_SCHEDULE record = MakeRecord(nMode, start);
    wcsncpy_s(record.scriptPath, script.c_str(), _TRUNCATE);
    wcsncpy_s(record.schName, name != NULL ? name : L"Test", _TRUNCATE);
    // Set in every mode; the minutes schedules show it in their frequency text.
    record.intervalMinutes = 5;
    long nId = 0;
    EXPECT_EQ(0u, Engine()->JbrAddSchedule(&record, &nId)) << "schedule of " << vyxtest::U8(script);
    return nId;
}

void ScheduleTest::DeleteAllSchedules()
{
    // Schedules() is a finished copy, so deleting does not shift the indexes being walked.
    for (const JBR_SCHEDULE& s : Schedules())
        Engine()->JbrDeleteSchedule(s.id);
}

std::wstring ScheduleTest::BackupScript()
{
    if (m_backupScript.empty()) {
        const std::wstring tree = vyxtest::GetEnv(L"TEMP") + L"\\vyx-schedule-tree-" + std::to_wstring(::GetCurrentProcessId());
        MakeTree(tree, 3, 1024);
        m_backupScript = SaveBackupScript(tree);
    }
    return m_backupScript;
}

int ScheduleTest::Rows() const
{
    return m_pView->List().GetItemCount();
}

std::wstring ScheduleTest::Cell(int nRow, int nColumn) const
{
    return std::wstring(m_pView->List().GetItemText(nRow, nColumn).GetString());
}

void ScheduleTest::SelectRows(const std::vector<int>& rows)
{
    CXTPListCtrl& list = m_pView->List();
    // Cleared first, so an empty list of rows leaves nothing selected. Focus ends on the last row
    // given.
    for (int i = 0; i < list.GetItemCount(); ++i)
        list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows)
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

} // namespace schedtest
