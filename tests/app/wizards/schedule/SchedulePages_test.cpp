// The schedule pages as the dialog hosts them: what each page shows of a record, how a save
// corrects and refuses values out of range, and the start the pickers give, also on a day the
// clock changes.
#include "ScheduleTestSupport.h"
#include "WizardsIds.h"
#include <time.h>

using namespace schedtest;

namespace {

// The dialog in a mode that stores nothing: OK closes it once the page accepts.
const int kStoreNothing = 9;

// Gives each test a script that has a path and runs as the logged-on user, so that whether OK is
// accepted depends on the page and not on a missing script or a refused account.
class SchedulePagesTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        ScheduleTest::SetUp();
        if (HasFatalFailure())
            return;
        m_script.reset(new CJobScript);
        m_script->SetScriptPath(L"C:\\scripts\\pages.scr");
        m_script->RunAsLoggedIn = 1;
    }
    std::unique_ptr<CJobScript> m_script;
};

// One edit and its text. An nId of 0 marks an unused place, which the loops skip.
struct TypedValue
{
    int nId;
    const wchar_t* text;
};

// One run of the dialog: what is typed, whether the first OK is accepted, and what edits and
// record hold then. Pages with a single value leave the second place of each pair empty.
struct ClampCase
{
    const char* name;
    // The record's mode is this index plus 1.
    int nFrequency;            // index of the frequency list
    TypedValue typed[2];
    bool bAccepted;
    TypedValue shown[2];       // what the edits show after the first OK
    // Pointers to members let one table check different fields of the record; NULL means that
    // there is nothing to check.
    int JBR_SCHEDULE::*fields[2];
    int values[2];             // what the record holds after the first OK
};

// A value out of range goes to the nearest limit: 24 hours become 23, 60 weeks become 52, and a
// text that is no number becomes 1. Minutes differ: -3 becomes 5, and 0 minutes with 0 seconds are
// accepted at once but stored as 5 minutes. The daily page corrects nothing and stores 0 or 5000
// as typed.
const ClampCase kClampCases[] = {
    {"HourlyZero", 2, {{IDC_SCHEDULE_HOURS, L"0"}, {0, NULL}}, false, {{IDC_SCHEDULE_HOURS, L"1"}, {0, NULL}},
     {&JBR_SCHEDULE::intervalHours, NULL}, {1, 0}},
    {"HourlyAbove", 2, {{IDC_SCHEDULE_HOURS, L"24"}, {0, NULL}}, false, {{IDC_SCHEDULE_HOURS, L"23"}, {0, NULL}},
     {&JBR_SCHEDULE::intervalHours, NULL}, {23, 0}},
    {"HourlyInRange", 2, {{IDC_SCHEDULE_HOURS, L"7"}, {0, NULL}}, true, {{0, NULL}, {0, NULL}},
     {&JBR_SCHEDULE::intervalHours, NULL}, {7, 0}},
    {"MinutesNegative", 1, {{IDC_SCHEDULE_MINUTES, L"-3"}, {IDC_SCHEDULE_SECONDS, L"0"}}, false,
     {{IDC_SCHEDULE_MINUTES, L"5"}, {0, NULL}}, {&JBR_SCHEDULE::intervalMinutes, NULL}, {5, 0}},
    {"MinutesAndSecondsZero", 1, {{IDC_SCHEDULE_MINUTES, L"0"}, {IDC_SCHEDULE_SECONDS, L"0"}}, true, {{0, NULL}, {0, NULL}},
     {&JBR_SCHEDULE::intervalMinutes, &JBR_SCHEDULE::intervalSeconds}, {5, 0}},
    {"MinutesAndSecondsAbove", 1, {{IDC_SCHEDULE_MINUTES, L"70"}, {IDC_SCHEDULE_SECONDS, L"75"}}, false,
     {{IDC_SCHEDULE_MINUTES, L"59"}, {IDC_SCHEDULE_SECONDS, L"59"}}, {&JBR_SCHEDULE::intervalMinutes, &JBR_SCHEDULE::intervalSeconds}, {59, 59}},
    {"SecondsOnly", 1, {{IDC_SCHEDULE_MINUTES, L"0"}, {IDC_SCHEDULE_SECONDS, L"30"}}, true, {{0, NULL}, {0, NULL}},
     {&JBR_SCHEDULE::intervalMinutes, &JBR_SCHEDULE::intervalSeconds}, {0, 30}},
    {"DailyTakesZero", 3, {{IDC_SCHEDULE_DAYS, L"0"}, {0, NULL}}, true, {{0, NULL}, {0, NULL}},
     {&JBR_SCHEDULE::intervalDays, NULL}, {0, 0}},
    {"DailyTakesAnything", 3, {{IDC_SCHEDULE_DAYS, L"5000"}, {0, NULL}}, true, {{0, NULL}, {0, NULL}},
     {&JBR_SCHEDULE::intervalDays, NULL}, {5000, 0}},
    {"WeeklyAbove", 4, {{IDC_SCHEDULE_WEEKS, L"60"}, {0, NULL}}, false, {{IDC_SCHEDULE_WEEKS, L"52"}, {0, NULL}},
     {&JBR_SCHEDULE::intervalWeeks, NULL}, {52, 0}},
    {"WeeklyNotANumber", 4, {{IDC_SCHEDULE_WEEKS, L"often"}, {0, NULL}}, false, {{IDC_SCHEDULE_WEEKS, L"1"}, {0, NULL}},
     {&JBR_SCHEDULE::intervalWeeks, NULL}, {1, 0}},
    {"MonthlyBothOut", 5, {{IDC_SCHEDULE_MONTHS, L"13"}, {IDC_SCHEDULE_DAY_NUMBER, L"0"}}, false,
     {{IDC_SCHEDULE_MONTHS, L"12"}, {IDC_SCHEDULE_DAY_NUMBER, L"1"}}, {&JBR_SCHEDULE::intervalMonths, &JBR_SCHEDULE::dayNumber}, {12, 1}},
    {"MonthlyDayAbove", 5, {{IDC_SCHEDULE_MONTHS, L"2"}, {IDC_SCHEDULE_DAY_NUMBER, L"32"}}, false,
     {{IDC_SCHEDULE_MONTHS, L"2"}, {IDC_SCHEDULE_DAY_NUMBER, L"31"}}, {&JBR_SCHEDULE::intervalMonths, &JBR_SCHEDULE::dayNumber}, {2, 31}},
};

} // namespace

// The first OK with a value out of range only puts the corrected value into the edit and keeps the
// dialog open, so the user sees the change; the second OK takes it.
TEST_F(SchedulePagesTest, ASaveOutOfRangeIsCorrectedAndRefusedOnceThroughTheRealControls)
{
    for (const ClampCase& c : kClampCases) {
        SCOPED_TRACE(c.name);
        // Mode 0 serves as a mark: an accepted OK writes the index plus 1, which is never 0, so a
        // mode other than 0 tells that the page has accepted.
        JBR_SCHEDULE record = MakeRecord(0, _time64(NULL) + 3600);
        bool firstAccepted = false, secondAccepted = false;
        std::wstring shown[2];
        const INT_PTR result = RunDialog(*m_script, record, kStoreNothing, [&](HWND hDlg) {
            vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, c.nFrequency);
            HWND hPage = ShownPage(hDlg);
            ASSERT_NE(nullptr, hPage);
            for (const TypedValue& t : c.typed) {
                if (t.nId != 0) {
                    EXPECT_TRUE(vyxtest::TypeText(hPage, t.nId, t.text));
                }
            }
            vyxtest::Click(hDlg, IDOK);
            firstAccepted = record.schMode != 0;
            // Read before the second OK closes the dialog. Cases accepted at once name no edit
            // here, as their page is already gone.
            for (int i = 0; i < 2; ++i)
                if (c.shown[i].nId != 0)
                    shown[i] = vyxtest::GetText(hPage, c.shown[i].nId);
            if (!firstAccepted) {
                vyxtest::Click(hDlg, IDOK);  // the corrected values are taken
                secondAccepted = record.schMode != 0;
                // Reached only when the correction was refused too. Without it the dialog would
                // stay open and RunDialog would not return.
                if (!secondAccepted)
                    vyxtest::Click(hDlg, IDCANCEL);
            }
        });
        EXPECT_EQ(c.bAccepted, firstAccepted);
        if (!c.bAccepted) {
            EXPECT_TRUE(secondAccepted) << "the corrected values are accepted";
        }
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.nFrequency + 1, record.schMode);
        for (int i = 0; i < 2; ++i) {
            if (c.shown[i].nId != 0) {
                EXPECT_EQ(std::wstring(c.shown[i].text), shown[i]);
            }
            // The dialog has closed by now, so for a refused case these are the values the second
            // OK has stored.
            if (c.fields[i] != NULL) {
                EXPECT_EQ(c.values[i], record.*c.fields[i]);
            }
        }
    }
}

// Covers showing, not saving: a record may hold 0 or less, and the edit then shows the least
// useful value, 1, or 5 for minutes. The 9 hours show that a valid value is left as it is.
TEST_F(SchedulePagesTest, StoredValuesBelowOneShowAsOneAndZeroMinutesAsFive)
{
    struct ShowCase
    {
        int nMode;
        int JBR_SCHEDULE::*field;
        int nStored;
        int nEdit;
        const wchar_t* shown;
    };
    const ShowCase cases[] = {
        {kScheduleHourly, &JBR_SCHEDULE::intervalHours, 0, IDC_SCHEDULE_HOURS, L"1"},
        {kScheduleHourly, &JBR_SCHEDULE::intervalHours, -4, IDC_SCHEDULE_HOURS, L"1"},
        {kScheduleHourly, &JBR_SCHEDULE::intervalHours, 9, IDC_SCHEDULE_HOURS, L"9"},
        {kScheduleDaily, &JBR_SCHEDULE::intervalDays, 0, IDC_SCHEDULE_DAYS, L"1"},
        {kScheduleWeekly, &JBR_SCHEDULE::intervalWeeks, 0, IDC_SCHEDULE_WEEKS, L"1"},
        {kScheduleMonthly, &JBR_SCHEDULE::dayNumber, 0, IDC_SCHEDULE_DAY_NUMBER, L"1"},
        {kScheduleMinutes, &JBR_SCHEDULE::intervalMinutes, 0, IDC_SCHEDULE_MINUTES, L"5"},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.nMode);
        JBR_SCHEDULE record = MakeRecord(c.nMode, _time64(NULL) + 3600);
        // Overwrites just the one field, so the rest of the record stays as MakeRecord gave it.
        record.*c.field = c.nStored;
        std::wstring shown;
        RunDialog(*m_script, record, kStoreNothing, [&](HWND hDlg) {
            // Read before OK, so it is the text the page opened with and not one corrected by a
            // save.
            shown = vyxtest::GetText(PageItem(hDlg, c.nEdit));
            if (c.nMode == kScheduleHourly && c.nStored == 0)
                Shot(hDlg, L"hourly");
            vyxtest::Click(hDlg, IDOK);
        });
        EXPECT_EQ(std::wstring(c.shown), shown);
    }
}

TEST_F(SchedulePagesTest, ANewRecordShowsItsStartOnEveryPageAndTheDateIsLimited)
{
    const LONGLONG start = _time64(NULL) + 3600;
    // Only day, hour and minute are compared with this below; the seconds are left out.
    const SYSTEMTIME expected = LocalOf(start);
    JBR_SCHEDULE record = MakeRecord(kScheduleOnce, start);
    const wchar_t* names[] = {L"once", L"minutes", L"hourly", L"daily", L"weekly", L"monthly"};
    RunDialog(*m_script, record, kStoreNothing, [&](HWND hDlg) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, i);
            SYSTEMTIME date = {}, clock = {};
            ASSERT_TRUE(GetPicker(PageItem(hDlg, IDC_SCHEDULE_START_DATE), date));
            ASSERT_TRUE(GetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), clock));
            EXPECT_EQ(expected.wYear, date.wYear);
            EXPECT_EQ(expected.wMonth, date.wMonth);
            EXPECT_EQ(expected.wDay, date.wDay);
            EXPECT_EQ(expected.wHour, clock.wHour);
            EXPECT_EQ(expected.wMinute, clock.wMinute);
            // The date picker's range: from now until the last day of 2030.
            SYSTEMTIME range[2] = {};
            // The answer is a set of flags that say which limits are set; range[0] receives the
            // earliest time and range[1] the latest.
            const DWORD limits = static_cast<DWORD>(::SendMessageW(PageItem(hDlg, IDC_SCHEDULE_START_DATE), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
            EXPECT_EQ(static_cast<DWORD>(GDTR_MIN | GDTR_MAX), limits & (GDTR_MIN | GDTR_MAX));
            EXPECT_EQ(2030, range[1].wYear);
            EXPECT_EQ(12, range[1].wMonth);
            EXPECT_EQ(31, range[1].wDay);
            const SYSTEMTIME now = LocalOf(_time64(NULL));
            EXPECT_EQ(now.wYear, range[0].wYear);
            EXPECT_EQ(now.wDay, range[0].wDay);
            const DWORD timeLimits = static_cast<DWORD>(::SendMessageW(PageItem(hDlg, IDC_SCHEDULE_START_TIME), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
            EXPECT_EQ(0u, timeLimits) << "the time picker is not limited";
            Shot(hDlg, names[i]);
        }
        vyxtest::Click(hDlg, IDCANCEL);
    });
}

// Two things are checked in one run: the start follows from page to page, and OK reads the page
// that is shown. The date is set only on the once page and the final time only on the daily page,
// so the stored start needs both.
TEST_F(SchedulePagesTest, TheStartIsTakenFromThePickersOfThePageShown)
{
    // A date between today and 2030 (the picker keeps a value outside its range).
    const SYSTEMTIME now = LocalOf(_time64(NULL));
    const int year = now.wYear + 1;
    JBR_SCHEDULE record = MakeRecord(kScheduleOnce, _time64(NULL) + 3600);
    RunDialog(*m_script, record, kStoreNothing, [&](HWND hDlg) {
        // The start set on the once page survives the change of frequency.
        SYSTEMTIME day = {};
        day.wYear = static_cast<WORD>(year);
        day.wMonth = 3;
        day.wDay = 14;
        day.wHour = 12;
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_DATE), day));
        SYSTEMTIME clock = day;
        clock.wHour = 6;
        clock.wMinute = 45;
        clock.wSecond = 0;
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), clock));
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 3);
        SYSTEMTIME shown = {};
        // The daily page's picker was not touched yet, so 6:45 can only have come from the once
        // page.
        ASSERT_TRUE(GetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), shown));
        EXPECT_EQ(6, shown.wHour);
        EXPECT_EQ(45, shown.wMinute);
        // Then the daily page's time is changed; it is the one that counts.
        clock.wHour = 21;
        clock.wMinute = 10;
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), clock));
        vyxtest::Click(hDlg, IDOK);
    });
    EXPECT_EQ(kScheduleDaily, record.schMode);
    // 14 March came over from the once page, 21:10 was set on the daily page; the 6:45 in between
    // must not show up.
    EXPECT_EQ(StartOf(year, 3, 14, 21, 10, 0), record.startTime);
}

TEST_F(SchedulePagesTest, AStartOnTheDayTheClockGoesForwardKeepsItsLocalTime)
{
    // The Linux zone of the test (Europe/Berlin) reaches the C run time through Windows' zone,
    // not through its own reading of TZ.
    _wputenv(L"TZ=");
    // The C run time keeps the zone it has read, so the emptied TZ counts only after this call.
    _tzset();
    const SYSTEMTIME now = LocalOf(_time64(NULL));
    const int year = now.wYear + 1;
    // The last Sunday of March: the clock goes from 02:00 to 03:00.
    int day = 31;
    while (LocalOf(StartOf(year, 3, day, 12, 0, 0)).wDayOfWeek != 0)
        --day;
    // From 1:30 to 4:30 the clock shows three hours, but one of them is skipped, so only 2 * 3600
    // = 7200 seconds pass. Any other difference means that this zone does not change its clock
    // that day, and the test has nothing to check.
    const LONGLONG before = StartOf(year, 3, day, 1, 30, 0);
    const LONGLONG after = StartOf(year, 3, day, 4, 30, 0);
    TIME_ZONE_INFORMATION zone = {};
    if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_UNKNOWN || after - before != 2 * 3600)
        GTEST_SKIP() << "the zone of this run has no change of the clock in March (bias " << zone.Bias << ")";
    JBR_SCHEDULE record = MakeRecord(kScheduleDaily, _time64(NULL) + 3600);
    RunDialog(*m_script, record, kStoreNothing, [&](HWND hDlg) {
        SYSTEMTIME value = {};
        value.wYear = static_cast<WORD>(year);
        value.wMonth = 3;
        value.wDay = static_cast<WORD>(day);
        value.wHour = 4;
        value.wMinute = 30;
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_DATE), value));
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), value));
        vyxtest::Click(hDlg, IDOK);
    });
    // A start worked out as midnight plus four and a half hours would come out at 5:30 on this
    // day; the time shown in the picker has to win.
    EXPECT_EQ(after, record.startTime);
    // Converts the stored start back, so that the local time is also checked as a user would read
    // it.
    const SYSTEMTIME back = LocalOf(record.startTime);
    EXPECT_EQ(4, back.wHour);
    EXPECT_EQ(30, back.wMinute);
}
