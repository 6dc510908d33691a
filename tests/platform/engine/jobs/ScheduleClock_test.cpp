// When schedules fall due: the run times of every mode, counted across month ends, year ends and
// leap days in local time; missed runs; disabled and unsound records.
#include "jobs/ScheduleClock.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <limits.h>
#include <time.h>
#include <initializer_list>
#include <memory>
#include <string>

using namespace vyxeng;

namespace {

// A local date and time as the record's time (the schedule pages convert the same way).
LONGLONG Local(int year, int month, int day, int hour = 12, int minute = 15, int second = 0)
{
    // Zeroes the fields not set below. Years count from 1900 and months from 0, so 10 March 2027
    // goes in as 127, 2, 10.
    struct tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // With -1 the runtime decides from the local time zone whether daylight saving applies on that
    // date. A fixed 0 would move summer times by an hour in zones that change their clocks, and
    // the expected values would no longer match the wall clock.
    parts.tm_isdst = -1;
    return _mktime64(&parts);
}

// Turns a time into text so that a failed comparison prints dates instead of bare seconds. The raw
// number stays in the text: when clocks go back, two different times can show the same wall clock,
// and the number still tells them apart.
std::string Show(LONGLONG t)
{
    // Zero is what NextDue and LatestDue return when there is no run, so it gets a word of its own
    // instead of a date in 1970.
    if (t == 0)
        return "never (0)";
    const __time64_t value = t;
    struct tm parts;
    // A time the runtime cannot convert still yields a text holding its number, so a wild result
    // fails the comparison readably and does not print an unset struct.
    if (_localtime64_s(&parts, &value) != 0)
        return "unconvertible " + std::to_string(t);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text) + " (" + std::to_string(t) + ")";
}

// Builds the record the tests start from. The mode is stored unchecked, which lets the tests of
// unsound records pass 0, 7 or -1. Interval, weekday and flag fields are left for the caller to
// set.
std::unique_ptr<JBR_SCHEDULE> Schedule(int mode, LONGLONG start)
{
    // The empty parentheses value-initialise the record, so fields a test leaves alone do not hold
    // stray memory. Several cases rely on such zeros, for example no day ticked or no flag set.
    std::unique_ptr<JBR_SCHEDULE> s(new JBR_SCHEDULE());
    wcscpy(s->scriptPath, L"C:\\Jobs\\Nightly.vyx");
    wcscpy(s->schName, L"Nightly");
    s->schMode = mode;
    s->startTime = start;
    return s;
}

// Replaces the whole weekday mask: entries are cleared first, then the listed ones become 1, so a
// second call does not add to the first. An empty list leaves no day ticked, which daily schedules
// read as every day and weekly ones as the weekday of the start. The day numbers are used as
// indexes unchecked and must be 0 to 6.
void SetDays(JBR_SCHEDULE& s, std::initializer_list<int> days)
{
    for (int& entry : s.dayOfWeekMask)
        entry = 0;
    for (int d : days)
        s.dayOfWeekMask[d] = 1;
}

// The order matters: the values index dayOfWeekMask and are compared with tm_wday, which counts
// from Sunday as 0.
enum { SUN, MON, TUE, WED, THU, FRI, SAT };

// ---------------------------------------------------------------------------------------------
// Once

TEST(ScheduleClockOnce, RunsOnlyAtItsStart)
{
    const LONGLONG start = Local(2027, 3, 10, 9, 30);
    auto s = Schedule(SCHEDULE_ONCE, start);
    struct Case { LONGLONG after; LONGLONG expected; };
    // The time passed to NextDue is exclusive: one second before the start still finds the start,
    // while the start itself finds nothing more, because this mode has a single run.
    const Case cases[] = { { 0, start }, { start - 3600, start }, { start - 1, start }, { start, 0 }, { start + 86400, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(Show(c.expected), Show(NextDue(*s, c.after))) << "after " << Show(c.after);

    // The second argument of IsDue is the last run, with 0 for none, and the third is the present
    // time. A schedule is due once a run time lies after the last run and not after now, however
    // late that is.
    EXPECT_FALSE(IsDue(*s, 0, start - 1)) << "a second early";
    EXPECT_TRUE(IsDue(*s, 0, start)) << "at its start, never run";
    EXPECT_TRUE(IsDue(*s, 0, start + 7 * 86400)) << "a week late, never run";
    EXPECT_FALSE(IsDue(*s, start + 2, start + 7 * 86400)) << "after it has run";
    // CountMissed counts run times after its first time and up to its second, so the same start
    // counts from 0 but not from itself.
    EXPECT_EQ(1, CountMissed(*s, 0, start + 86400));
    EXPECT_EQ(0, CountMissed(*s, start, start + 86400)) << "the range excludes its start";
}

// ---------------------------------------------------------------------------------------------
// Every N minutes and hourly: real seconds from the start

TEST(ScheduleClockCounting, StepsByTheInterval)
{
    // Ten minutes before midnight on the eve of a leap day: the second 5-minute step, 600 seconds
    // on, lands at 00:00 on 29 February, so the steps are also tried across a date change.
    const LONGLONG start = Local(2028, 2, 28, 23, 50);
    struct Case { int mode, minutes, seconds, hours; LONGLONG after, expected; };
    // Minutes and seconds add up to one step: 59 and 59 give 59 * 60 + 59 = 3599 seconds. Runs lie
    // at whole multiples of the step from the start. With 3 hours and a time one second past the
    // tenth step, the answer is the eleventh, 11 * 10800 = 118800 seconds after the start.
    const Case cases[] = {
        { SCHEDULE_MINUTES, 5, 0, 0, start - 100, start },
        { SCHEDULE_MINUTES, 5, 0, 0, start, start + 300 },
        { SCHEDULE_MINUTES, 5, 0, 0, start + 299, start + 300 },
        { SCHEDULE_MINUTES, 5, 0, 0, start + 300, start + 600 },
        { SCHEDULE_MINUTES, 0, 30, 0, start + 45, start + 60 },
        { SCHEDULE_MINUTES, 59, 59, 0, start + 1, start + 3599 },
        { SCHEDULE_MINUTES, 0, 0, 0, start, start + 300 },        // as the page shows it: 5 minutes
        { SCHEDULE_MINUTES, 90, 0, 0, start + 10, start + 5400 }, // longer than the page offers
        { SCHEDULE_HOURLY, 0, 0, 1, start, start + 3600 },
        { SCHEDULE_HOURLY, 0, 0, 3, start + 3 * 3600 * 10 + 1, start + 3 * 3600 * 11 },
        { SCHEDULE_HOURLY, 0, 0, 0, start + 1, start + 3600 },    // shown as 1 hour
        { SCHEDULE_HOURLY, 0, 0, 23, start - 1, start },
    };
    for (const Case& c : cases) {
        auto s = Schedule(c.mode, start);
        s->intervalMinutes = c.minutes;
        s->intervalSeconds = c.seconds;
        s->intervalHours = c.hours;
        EXPECT_EQ(Show(c.expected), Show(NextDue(*s, c.after)))
            << "mode " << c.mode << " " << c.minutes << "m" << c.seconds << "s " << c.hours << "h after " << Show(c.after);
    }
}

TEST(ScheduleClockCounting, CountsMissedRunsExactly)
{
    const LONGLONG start = Local(2027, 1, 1, 0, 0);
    auto s = Schedule(SCHEDULE_MINUTES, start);
    s->intervalMinutes = 5;
    // Runs fall at 0, 300, and so on up to 86100 seconds after the start, which is 86400 / 300 =
    // 288. The next check moves both edges on by one second: it loses the run at 0 and gains the
    // one at 86400, so the count stays the same.
    EXPECT_EQ(288, CountMissed(*s, start - 1, start + 86400 - 1)) << "one day, from the start";
    EXPECT_EQ(288, CountMissed(*s, start, start + 86400)) << "one day after the first run";
    EXPECT_EQ(1, CountMissed(*s, start + 299, start + 300)) << "the right edge belongs to the range";
    EXPECT_EQ(0, CountMissed(*s, start + 300, start + 599)) << "the left edge does not";
    EXPECT_EQ(0, CountMissed(*s, start + 600, start + 300)) << "a reversed range";
    // The last run at or before 86699 seconds is number 288, at 288 * 300 = 86400. The following
    // check lies wholly between the runs at 300 and 600, so it gets 0.
    EXPECT_EQ(Show(start + 86400), Show(LatestDue(*s, start, start + 86400 + 299)));
    EXPECT_EQ(0, LatestDue(*s, start + 301, start + 599)) << "no run inside";

    // A step of one second up to the limit gives far more runs than an int can hold. The count has
    // to stop at INT_MAX; wrapping round would report a small or negative number of missed runs.
    s->intervalMinutes = 0;
    s->intervalSeconds = 1;
    EXPECT_EQ(INT_MAX, CountMissed(*s, 0, SCHEDULE_TIME_LIMIT)) << "every second for a millennium";
}

// ---------------------------------------------------------------------------------------------
// Daily

TEST(ScheduleClockDaily, RunsOnTheChosenDaysAtTheStartTimeOfDay)
{
    // 2027-01-01 is a Friday.
    const LONGLONG start = Local(2027, 1, 1, 12, 15);
    // The weekday lists are written straight into the array's braces, which keeps their contents
    // alive as long as the array. A Case copied out of it would not keep them alive, so the loop
    // takes references.
    struct Case { const char* what; int interval; std::initializer_list<int> days; LONGLONG after, expected; };
    // Interval and weekdays must both agree. Every second day from Friday the 1st gives the 3rd,
    // 5th, 7th, 9th and 11th: Monday the 4th is three days on and is skipped, Monday the 11th is
    // ten days on and runs. Every 7 days from a Friday meets only Fridays, so a Monday schedule
    // has no run and the search must end with 0.
    const Case cases[] = {
        { "first run", 1, {}, 0, start },
        { "no day ticked: every day", 1, {}, start, Local(2027, 1, 2, 12, 15) },
        { "all days ticked", 1, { SUN, MON, TUE, WED, THU, FRI, SAT }, Local(2027, 1, 2, 12, 15), Local(2027, 1, 3, 12, 15) },
        { "later the same day", 1, {}, Local(2027, 1, 5, 8, 0), Local(2027, 1, 5, 12, 15) },
        { "just after the run", 1, {}, Local(2027, 1, 5, 12, 15), Local(2027, 1, 6, 12, 15) },
        { "working days from a Friday", 1, { MON, TUE, WED, THU, FRI }, start, Local(2027, 1, 4, 12, 15) },
        { "start day not ticked", 1, { WED }, 0, Local(2027, 1, 6, 12, 15) },
        { "every second day", 2, {}, Local(2027, 1, 2, 0, 0), Local(2027, 1, 3, 12, 15) },
        { "every second day, Mondays", 2, { MON }, start, Local(2027, 1, 11, 12, 15) },
        { "every 7 days, start weekday missing", 7, { MON }, 0, 0 },
        { "interval 0 counts as 1", 0, {}, start, Local(2027, 1, 2, 12, 15) },
        { "over the month end", 1, {}, Local(2027, 1, 31, 13, 0), Local(2027, 2, 1, 12, 15) },
        { "to a leap day", 1, {}, Local(2028, 2, 28, 13, 0), Local(2028, 2, 29, 12, 15) },
        { "past a common year's February", 1, {}, Local(2027, 2, 28, 13, 0), Local(2027, 3, 1, 12, 15) },
        { "over the year end", 1, {}, Local(2027, 12, 31, 13, 0), Local(2028, 1, 1, 12, 15) },
        { "far after the start", 3, {}, Local(2030, 6, 1, 0, 0), 0 /* computed below */ },
    };
    for (const Case& c : cases) {
        auto s = Schedule(SCHEDULE_DAILY, start);
        s->intervalDays = c.interval;
        SetDays(*s, c.days);
        LONGLONG expected = c.expected;
        // The zero of the 3-day case is a placeholder, whereas the zero of the 7-day case is a
        // real expectation. Testing the interval as well keeps the two apart, so another 3-day
        // case that expects no run would be overwritten here.
        if (expected == 0 && c.interval == 3) {
            // Day numbers of 2027-01-01 and 2030-06-01 differ by 1247 = 3 * 415 + 2: next is one day on.
            expected = Local(2030, 6, 2, 12, 15);
        }
        EXPECT_EQ(Show(expected), Show(NextDue(*s, c.after))) << c.what << ", after " << Show(c.after);
    }
}

TEST(ScheduleClockDaily, DefaultScheduleOfTheFullScriptRunsThursdaysOnly)
{
    // The record the application writes for its full backup: daily, Thursday only.
    auto s = Schedule(SCHEDULE_DAILY, Local(2027, 1, 7, 12, 15));
    // Daily mode works from intervalDays and the weekday mask; the other intervals are filled in
    // too, to show that they do not disturb it.
    s->intervalHours = s->intervalDays = s->intervalWeeks = s->intervalMonths = s->dayNumber = 1;
    SetDays(*s, { THU });
    // Walks from run to run by feeding each result back as the next lower bound. Starting from 0
    // makes the first result the start itself, 7 January 2027.
    LONGLONG t = 0;
    for (int i = 0; i < 60; ++i) {
        const LONGLONG next = NextDue(*s, t);
        // Stops the test at once if the search returns 0 or stands still; going on would repeat
        // the same failure for the remaining rounds.
        ASSERT_GT(next, t) << "run " << i << " after " << Show(t);
        const __time64_t value = next;
        struct tm parts;
        ASSERT_EQ(0, _localtime64_s(&parts, &value)) << Show(next);
        EXPECT_EQ(THU, parts.tm_wday) << Show(next);
        EXPECT_EQ(12, parts.tm_hour) << Show(next);
        EXPECT_EQ(15, parts.tm_min) << Show(next);
        t = next;
    }
    // The 60th run is 59 weeks, or 413 days, after 7 January 2027: 358 days reach 31 December and
    // 55 more reach 24 February 2028. A skipped or doubled week would show here even though each
    // run was a Thursday.
    EXPECT_EQ(Show(Local(2028, 2, 24, 12, 15)), Show(t)) << "the 60th Thursday";
}

// ---------------------------------------------------------------------------------------------
// Weekly

TEST(ScheduleClockWeekly, RunsEveryNWeeksOnItsDays)
{
    // 2027-01-06 is a Wednesday; weeks begin on Sunday 2027-01-03.
    const LONGLONG start = Local(2027, 1, 6, 20, 0);
    struct Case { const char* what; int weeks; std::initializer_list<int> days; LONGLONG after, expected; };
    // The interval counts calendar weeks from the one holding the start, not spans of seven days
    // from the start. For Sundays every third week, the start week's Sunday, 3 January, lies
    // before the start and is dropped, and the next counted week begins on the 24th, not on the
    // 10th.
    const Case cases[] = {
        { "no day ticked: the start's weekday", 1, {}, start, Local(2027, 1, 13, 20, 0) },
        { "first run", 1, {}, 0, start },
        { "every second week", 2, {}, start, Local(2027, 1, 20, 20, 0) },
        { "every second week, later", 2, {}, Local(2027, 1, 21, 0, 0), Local(2027, 2, 3, 20, 0) },
        { "Monday and Thursday", 1, { MON, THU }, start, Local(2027, 1, 7, 20, 0) },
        { "Monday and Thursday, next week", 1, { MON, THU }, Local(2027, 1, 7, 20, 0), Local(2027, 1, 11, 20, 0) },
        { "Monday of the start week lies before the start", 1, { MON }, 0, Local(2027, 1, 11, 20, 0) },
        { "Sunday every third week", 3, { SUN }, 0, Local(2027, 1, 24, 20, 0) },
        { "interval 0 counts as 1", 0, {}, start, Local(2027, 1, 13, 20, 0) },
        { "over the year end", 1, {}, Local(2027, 12, 29, 21, 0), Local(2028, 1, 5, 20, 0) },
    };
    for (const Case& c : cases) {
        auto s = Schedule(SCHEDULE_WEEKLY, start);
        s->intervalWeeks = c.weeks;
        SetDays(*s, c.days);
        EXPECT_EQ(Show(c.expected), Show(NextDue(*s, c.after))) << c.what << ", after " << Show(c.after);
    }
}

// ---------------------------------------------------------------------------------------------
// Monthly

TEST(ScheduleClockMonthly, RunsOnTheDayOfTheMonthOrTheMonthsLastDay)
{
    // The start is part of the case here, because the leap year cases need one in 2028 while the
    // others share jan15.
    struct Case { const char* what; LONGLONG start; int months, day; LONGLONG after, expected; };
    const LONGLONG jan15 = Local(2027, 1, 15, 3, 0);
    // A day the month lacks becomes that month's last day, worked out afresh each time: the 31st
    // gives 28 February, 30 April and then 31 May again. Carrying the shortened day forward would
    // leave later runs on the 28th. Likewise a yearly run on 29 February 2028 comes on 28 February
    // in 2029.
    const Case cases[] = {
        { "day after the start day", jan15, 1, 20, 0, Local(2027, 1, 20, 3, 0) },
        { "day before the start day: next month", jan15, 1, 10, 0, Local(2027, 2, 10, 3, 0) },
        { "31st in a common February", jan15, 1, 31, Local(2027, 1, 31, 4, 0), Local(2027, 2, 28, 3, 0) },
        { "31st in a leap February", Local(2028, 1, 15, 3, 0), 1, 31, Local(2028, 1, 31, 4, 0), Local(2028, 2, 29, 3, 0) },
        { "30th in a leap February", Local(2028, 1, 15, 3, 0), 1, 30, Local(2028, 1, 30, 4, 0), Local(2028, 2, 29, 3, 0) },
        { "31st in April", jan15, 1, 31, Local(2027, 3, 31, 4, 0), Local(2027, 4, 30, 3, 0) },
        { "31st back in May", jan15, 1, 31, Local(2027, 4, 30, 4, 0), Local(2027, 5, 31, 3, 0) },
        { "every third month", jan15, 3, 15, jan15, Local(2027, 4, 15, 3, 0) },
        { "every third month, a year on", jan15, 3, 15, Local(2028, 1, 1, 0, 0), Local(2028, 1, 15, 3, 0) },
        { "every 12 months over leap years", Local(2028, 2, 29, 3, 0), 12, 29, Local(2028, 3, 1, 0, 0), Local(2029, 2, 28, 3, 0) },
        { "over the year end", Local(2027, 11, 5, 3, 0), 1, 5, Local(2027, 12, 5, 3, 0), Local(2028, 1, 5, 3, 0) },
        { "day 0 counts as the 1st", jan15, 1, 0, 0, Local(2027, 2, 1, 3, 0) },
        { "months 0 count as 1", jan15, 0, 15, jan15, Local(2027, 2, 15, 3, 0) },
    };
    for (const Case& c : cases) {
        auto s = Schedule(SCHEDULE_MONTHLY, c.start);
        s->intervalMonths = c.months;
        s->dayNumber = c.day;
        EXPECT_EQ(Show(c.expected), Show(NextDue(*s, c.after))) << c.what << ", after " << Show(c.after);
    }
}

// ---------------------------------------------------------------------------------------------
// Calendar modes over long spans: increasing run times at the start's time of day, counted and
// found again by CountMissed and LatestDue.

TEST(ScheduleClockCalendar, RunTimesKeepTheLocalTimeOfDayAndCountUp)
{
    // Here `to` is the inclusive end of the span and `expected` the number of runs in it, the
    // first run included.
    struct Case { const char* what; int mode; int interval; std::initializer_list<int> days; int dayNumber; LONGLONG to; int expected; };
    const LONGLONG start = Local(2027, 1, 1, 1, 30);  // a Friday
    // The counts can be checked by hand. Working days up to 28 January are Friday the 1st, three
    // full weeks of five, and Monday to Thursday of the last week: 1 + 15 + 4 = 20. The weekly
    // year has 53 runs because both 1 January and 31 December 2027 are Fridays.
    const Case cases[] = {
        { "daily, a common year", SCHEDULE_DAILY, 1, {}, 0, Local(2027, 12, 31, 23, 0), 365 },
        { "daily, a leap year", SCHEDULE_DAILY, 1, {}, 0, Local(2028, 12, 31, 23, 0), 365 + 366 },
        { "working days, four weeks", SCHEDULE_DAILY, 1, { MON, TUE, WED, THU, FRI }, 0, Local(2027, 1, 28, 23, 0), 20 },
        { "weekly Monday and Thursday, four weeks", SCHEDULE_WEEKLY, 1, { MON, THU }, 0, Local(2027, 1, 31, 0, 0), 8 },
        { "weekly, a year", SCHEDULE_WEEKLY, 1, {}, 0, Local(2027, 12, 31, 23, 0), 53 },
        { "monthly on the 31st, a year", SCHEDULE_MONTHLY, 1, {}, 31, Local(2027, 12, 31, 23, 0), 12 },
        { "every second month, two years", SCHEDULE_MONTHLY, 2, {}, 1, Local(2028, 12, 31, 23, 0), 12 },
    };
    for (const Case& c : cases) {
        auto s = Schedule(c.mode, start);
        // Each calendar mode reads its own interval field, so one value can go into the three of
        // them whatever the mode.
        s->intervalDays = s->intervalWeeks = s->intervalMonths = c.interval;
        s->dayNumber = c.dayNumber;
        SetDays(*s, c.days);
        int count = 0;
        LONGLONG last = 0;
        // Counts the runs one at a time, as an independent check on CountMissed and LatestDue
        // below. The bound of 1000 lies above the largest expected count, 731, and ends the loop
        // if the run times do not reach the end of the span.
        for (LONGLONG t = NextDue(*s, 0); t != 0 && t <= c.to && count < 1000; t = NextDue(*s, t)) {
            ASSERT_GT(t, last) << c.what;
            const __time64_t value = t;
            struct tm parts;
            ASSERT_EQ(0, _localtime64_s(&parts, &value)) << c.what;
            // Where the clocks change within the span, steps of 86400 seconds would drift an hour
            // from the start's time of day; this check would notice it.
            EXPECT_TRUE(parts.tm_hour == 1 && parts.tm_min == 30) << c.what << ": " << Show(t);
            last = t;
            ++count;
        }
        EXPECT_EQ(c.expected, count) << c.what;
        EXPECT_EQ(c.expected, CountMissed(*s, 0, c.to)) << c.what;
        // The first run is now the excluded left edge, so exactly one run drops out of the count.
        EXPECT_EQ(c.expected - 1, CountMissed(*s, NextDue(*s, 0), c.to)) << c.what << ", after the first run";
        EXPECT_EQ(Show(last), Show(LatestDue(*s, 0, c.to))) << c.what;
        // Starting one second before the last run leaves a range that holds that run and nothing
        // earlier, so LatestDue must find it without the help of a long span.
        EXPECT_EQ(Show(last), Show(LatestDue(*s, last - 1, c.to))) << c.what << ", a narrow range";
    }
}

TEST(ScheduleClockCalendar, DueWhenARunTimeLiesAfterTheLastRun)
{
    auto s = Schedule(SCHEDULE_DAILY, Local(2027, 5, 3, 22, 0));
    // The recorded run is later than its run time of 22:00:00, so that evening's run lies before
    // it and is not due again. The next one is on the 11th at 22:00.
    const LONGLONG ran = Local(2027, 5, 10, 22, 0, 4);  // the job started a few seconds late
    EXPECT_FALSE(IsDue(*s, ran, Local(2027, 5, 11, 21, 59, 59)));
    EXPECT_TRUE(IsDue(*s, ran, Local(2027, 5, 11, 22, 0)));
    EXPECT_TRUE(IsDue(*s, ran, Local(2027, 5, 20, 8, 0))) << "the engine was down for days";
    EXPECT_EQ(9, CountMissed(*s, ran, Local(2027, 5, 20, 8, 0))) << "11th to 19th";
    EXPECT_EQ(Show(Local(2027, 5, 19, 22, 0)), Show(LatestDue(*s, ran, Local(2027, 5, 20, 8, 0))));
    // With the last run equal to now the range is empty, so a schedule just run is not started
    // again in the same second.
    EXPECT_FALSE(IsDue(*s, Local(2027, 5, 20, 8, 0), Local(2027, 5, 20, 8, 0))) << "now is the last run";
}

// ---------------------------------------------------------------------------------------------
// Disabled and unsound records: never due, never missed, and no long search

TEST(ScheduleClockRecords, DisabledScheduleIsNeverDue)
{
    // Depends on the mode constants being consecutive from SCHEDULE_ONCE to SCHEDULE_MONTHLY; a
    // mode added outside that range would not be covered.
    for (int mode = SCHEDULE_ONCE; mode <= SCHEDULE_MONTHLY; ++mode) {
        auto s = Schedule(mode, Local(2027, 1, 1));
        s->schFlags = SCHEDULE_FLAG_DISABLED;
        // Being disabled is not a fault: the timing still passes the check, and it is
        // IsScheduleActive that says no.
        EXPECT_EQ(SCHEDULE_OK, CheckScheduleTiming(*s)) << "mode " << mode;
        EXPECT_FALSE(IsScheduleActive(*s)) << "mode " << mode;
        EXPECT_EQ(0, NextDue(*s, 0)) << "mode " << mode;
        EXPECT_FALSE(IsDue(*s, 0, Local(2028, 1, 1))) << "mode " << mode;
        EXPECT_EQ(0, CountMissed(*s, 0, Local(2028, 1, 1))) << "mode " << mode;
        EXPECT_EQ(0, LatestDue(*s, 0, Local(2028, 1, 1))) << "mode " << mode;
        // Clearing the flag on the same record makes it due, which shows that the zeros above came
        // from the flag and not from the timing.
        s->schFlags = 0;
        EXPECT_TRUE(IsDue(*s, 0, Local(2028, 1, 1))) << "mode " << mode << " enabled again";
    }
}

TEST(ScheduleClockRecords, UnsoundFieldsAreRefused)
{
    // The lambdas capture nothing, so they convert to plain function pointers; one that captured a
    // variable would not compile here.
    struct Case { const char* what; int mode; void (*spoil)(JBR_SCHEDULE&); ScheduleFault fault; };
    // Each case after the mode ones spoils a single field of an otherwise sound record, in a mode
    // where that field is checked, so the fault code names the cause. The mode cases leave the
    // record alone, as their bad mode is already set by Schedule.
    const Case cases[] = {
        { "mode 0", 0, [](JBR_SCHEDULE&) {}, SCHEDULE_BAD_MODE },
        { "mode 7", 7, [](JBR_SCHEDULE&) {}, SCHEDULE_BAD_MODE },
        { "mode -1", -1, [](JBR_SCHEDULE&) {}, SCHEDULE_BAD_MODE },
        { "start 0", SCHEDULE_ONCE, [](JBR_SCHEDULE& s) { s.startTime = 0; }, SCHEDULE_BAD_START },
        { "start negative", SCHEDULE_DAILY, [](JBR_SCHEDULE& s) { s.startTime = -86400; }, SCHEDULE_BAD_START },
        { "start after year 3000", SCHEDULE_HOURLY, [](JBR_SCHEDULE& s) { s.startTime = SCHEDULE_TIME_LIMIT + 1; }, SCHEDULE_BAD_START },
        { "negative minutes", SCHEDULE_MINUTES, [](JBR_SCHEDULE& s) { s.intervalMinutes = -3; }, SCHEDULE_BAD_INTERVAL },
        { "60 seconds", SCHEDULE_MINUTES, [](JBR_SCHEDULE& s) { s.intervalSeconds = 60; }, SCHEDULE_BAD_INTERVAL },
        { "negative seconds", SCHEDULE_MINUTES, [](JBR_SCHEDULE& s) { s.intervalSeconds = -1; }, SCHEDULE_BAD_INTERVAL },
        { "negative hours", SCHEDULE_HOURLY, [](JBR_SCHEDULE& s) { s.intervalHours = INT_MIN; }, SCHEDULE_BAD_INTERVAL },
        { "negative days", SCHEDULE_DAILY, [](JBR_SCHEDULE& s) { s.intervalDays = -1; }, SCHEDULE_BAD_INTERVAL },
        { "weekday entry 2", SCHEDULE_DAILY, [](JBR_SCHEDULE& s) { s.dayOfWeekMask[3] = 2; }, SCHEDULE_BAD_WEEKDAYS },
        { "weekday entry -1", SCHEDULE_WEEKLY, [](JBR_SCHEDULE& s) { s.dayOfWeekMask[6] = -1; }, SCHEDULE_BAD_WEEKDAYS },
        { "negative weeks", SCHEDULE_WEEKLY, [](JBR_SCHEDULE& s) { s.intervalWeeks = -2; }, SCHEDULE_BAD_INTERVAL },
        { "negative months", SCHEDULE_MONTHLY, [](JBR_SCHEDULE& s) { s.intervalMonths = -1; }, SCHEDULE_BAD_INTERVAL },
        { "day 32", SCHEDULE_MONTHLY, [](JBR_SCHEDULE& s) { s.dayNumber = 32; }, SCHEDULE_BAD_DAY_NUMBER },
        { "day -5", SCHEDULE_MONTHLY, [](JBR_SCHEDULE& s) { s.dayNumber = -5; }, SCHEDULE_BAD_DAY_NUMBER },
        { "negative time-out", SCHEDULE_ONCE, [](JBR_SCHEDULE& s) { s.timeoutSecTicks = -1; }, SCHEDULE_BAD_TIMEOUT },
    };
    for (const Case& c : cases) {
        auto s = Schedule(c.mode, Local(2027, 1, 1));
        c.spoil(*s);
        EXPECT_EQ(c.fault, CheckScheduleTiming(*s)) << c.what;
        // The clock functions are called directly, without acting on the fault first: they must
        // refuse an unsound record themselves. The range runs to the limit so that a run wrongly
        // accepted would have room to appear.
        EXPECT_EQ(0, NextDue(*s, 0)) << c.what;
        EXPECT_FALSE(IsDue(*s, 0, SCHEDULE_TIME_LIMIT)) << c.what;
        EXPECT_EQ(0, CountMissed(*s, 0, SCHEDULE_TIME_LIMIT)) << c.what;
        EXPECT_EQ(0, LatestDue(*s, 0, SCHEDULE_TIME_LIMIT)) << c.what;
    }
    // Fields of other modes do not matter.
    auto once = Schedule(SCHEDULE_ONCE, Local(2027, 1, 1));
    once->dayNumber = 99;
    once->intervalMinutes = -1;
    once->dayOfWeekMask[0] = 7;
    EXPECT_EQ(SCHEDULE_OK, CheckScheduleTiming(*once));
}

TEST(ScheduleClockRecords, ExtremeValuesEndQuickly)
{
    struct Case { const char* what; int mode; void (*set)(JBR_SCHEDULE&); };
    // INT_MAX minutes come to more than 128 thousand million seconds, far beyond 32 bits and past
    // the limit. In the huge days case the start is a Friday and just Sundays are ticked, so even
    // the first search finds nothing; the checks below therefore accept 0.
    const Case cases[] = {
        { "huge minutes", SCHEDULE_MINUTES, [](JBR_SCHEDULE& s) { s.intervalMinutes = INT_MAX; s.intervalSeconds = 59; } },
        { "huge hours", SCHEDULE_HOURLY, [](JBR_SCHEDULE& s) { s.intervalHours = INT_MAX; } },
        { "huge days", SCHEDULE_DAILY, [](JBR_SCHEDULE& s) { s.intervalDays = INT_MAX; SetDays(s, { SUN }); } },
        { "huge weeks", SCHEDULE_WEEKLY, [](JBR_SCHEDULE& s) { s.intervalWeeks = INT_MAX; } },
        { "huge months", SCHEDULE_MONTHLY, [](JBR_SCHEDULE& s) { s.intervalMonths = INT_MAX; s.dayNumber = 31; } },
        { "daily, every day until the limit", SCHEDULE_DAILY, [](JBR_SCHEDULE&) {} },
        { "start at the limit", SCHEDULE_DAILY, [](JBR_SCHEDULE& s) { s.startTime = SCHEDULE_TIME_LIMIT - 10; } },
    };
    for (const Case& c : cases) {
        auto s = Schedule(c.mode, Local(2027, 1, 1));
        c.set(*s);
        const DWORD began = GetTickCount();
        const LONGLONG first = NextDue(*s, 0);
        const LONGLONG second = NextDue(*s, first);
        const int missed = CountMissed(*s, 0, SCHEDULE_TIME_LIMIT);
        const LONGLONG latest = LatestDue(*s, 0, SCHEDULE_TIME_LIMIT);
        // Subtracting unsigned tick counts gives the right duration even if the counter wraps
        // between the two readings.
        const DWORD took = GetTickCount() - began;
        EXPECT_LT(took, 20000u) << c.what;
        // If there was no first run, the second search began from 0 again and must also find none;
        // otherwise it has to move forward.
        EXPECT_TRUE(second == 0 || second > first) << c.what << ": " << Show(first) << " then " << Show(second);
        EXPECT_GE(missed, first != 0 ? 1 : 0) << c.what;
        // Relies on the calendar modes having the higher constants, from SCHEDULE_DAILY up. Their
        // count is capped at SCHEDULE_MISSED_LIMIT, while the counting modes may go up to INT_MAX.
        if (c.mode >= SCHEDULE_DAILY) {
            EXPECT_LE(missed, SCHEDULE_MISSED_LIMIT) << c.what;
        }
        EXPECT_LE(latest, SCHEDULE_TIME_LIMIT) << c.what;
        EXPECT_TRUE(first == 0 || latest >= first) << c.what << ": latest " << Show(latest);
    }
    auto s = Schedule(SCHEDULE_HOURLY, Local(2027, 1, 1));
    EXPECT_EQ(0, NextDue(*s, SCHEDULE_TIME_LIMIT)) << "nothing after the limit";
    // The largest possible time must give 0 as well; adding an interval to it would overflow.
    EXPECT_EQ(0, NextDue(*s, LLONG_MAX));
}

// ---------------------------------------------------------------------------------------------
// Time-outs

TEST(ScheduleClockTimeout, EndsRunsAfterTheirTimeout)
{
    auto s = Schedule(SCHEDULE_DAILY, Local(2027, 1, 1));
    const LONGLONG started = Local(2027, 1, 1, 12, 15, 3);
    struct Case { int timeout; LONGLONG now; bool expected; };
    // Zero and negative values mean no time-out here, although CheckScheduleTiming refuses a
    // negative one. The boundary is inclusive: with 3600, a run goes on at 3599 seconds and is
    // ended at 3600.
    const Case cases[] = {
        { 0, started + 86400 * 30, false },
        { -5, started + 86400, false },
        { 3600, started + 3599, false },
        { 3600, started + 3600, true },
        { 5400, started + 7200, true },
    };
    for (const Case& c : cases) {
        // The time is measured from when the run began, not from the schedule's run time, so the
        // three seconds' delay in `started` do not count against the job.
        s->timeoutSecTicks = c.timeout;
        EXPECT_EQ(c.expected, IsRunTimedOut(*s, started, c.now)) << "time-out " << c.timeout << ", " << c.now - started << " s";
    }
}

} // namespace
