#pragma once
// When a schedule falls due: pure functions over a JBR_SCHEDULE record and times.
//
// Times are the record's own: seconds since 1 January 1970 UTC (the C run time's 64-bit time).
// The calendar rules work in local time, as the schedule pages show and write it: a daily, weekly
// or monthly schedule runs at the local time of day of its startTime, whatever daylight saving
// does between two runs; every-N-minutes and hourly schedules count real seconds from startTime.
//
// The run times of a schedule, by schMode:
//   1 once      startTime.
//   2 minutes   startTime + k * (intervalMinutes * 60 + intervalSeconds), k = 0, 1, ...; both 0
//               mean 5 minutes (as the schedule page shows such a record).
//   3 hourly    startTime + k * intervalHours hours.
//   4 daily     every intervalDays days counted from the local date of startTime, at its time of
//               day, on the days whose dayOfWeekMask entry is 1 (entry 0 = Sunday); a mask with no
//               entry set allows every day.
//   5 weekly    every intervalWeeks weeks (weeks begin on Sunday; the week of startTime is the
//               first), on the days whose dayOfWeekMask entry is 1, or on the weekday of startTime
//               when no entry is set.
//   6 monthly   every intervalMonths months counted from the month of startTime, on day dayNumber
//               (the last day of a shorter month), at the time of day of startTime.
// No run lies before startTime. An interval or dayNumber below 1 counts as 1 (the pages show such
// values as 1). A record that breaks the rules of CheckScheduleTiming, or whose schFlags has the
// disabled bit, has no run times at all: it is never due and never missed.
#include "JbrRecords.h"

namespace vyxeng {

enum ScheduleModeValue
{
    SCHEDULE_ONCE = 1,
    SCHEDULE_MINUTES = 2,
    SCHEDULE_HOURLY = 3,
    SCHEDULE_DAILY = 4,
    SCHEDULE_WEEKLY = 5,
    SCHEDULE_MONTHLY = 6
};

// Bit of schFlags: the schedule is disabled.
const int SCHEDULE_FLAG_DISABLED = 1;

// The last time the clock handles (31 December 3000 23:59:59 UTC); later run times do not exist.
const LONGLONG SCHEDULE_TIME_LIMIT = 32535215999LL;

// Counts of missed runs stop here for the calendar modes (about 270 years of daily runs).
const int SCHEDULE_MISSED_LIMIT = 100000;

enum ScheduleFault
{
    SCHEDULE_OK = 0,
    SCHEDULE_BAD_MODE,        // schMode is not 1 to 6
    SCHEDULE_BAD_START,       // startTime not in 1 .. SCHEDULE_TIME_LIMIT
    SCHEDULE_BAD_INTERVAL,    // the mode's interval is negative (or its seconds above 59)
    SCHEDULE_BAD_DAY_NUMBER,  // monthly: dayNumber negative or above 31
    SCHEDULE_BAD_WEEKDAYS,    // daily, weekly: a dayOfWeekMask entry that is neither 0 nor 1
    SCHEDULE_BAD_TIMEOUT      // timeoutSecTicks negative
};

// Checks the timing fields the record's mode uses (and the time-out); SCHEDULE_OK when they are sound.
ScheduleFault CheckScheduleTiming(const JBR_SCHEDULE& schedule);

// True when the timing is sound and the disabled bit is clear.
bool IsScheduleActive(const JBR_SCHEDULE& schedule);

// The first run time strictly after `after` (any value; 0 or less asks for the first run of all);
// 0 when the schedule has no later run (a once schedule that has passed, a disabled or unsound
// record, a run beyond SCHEDULE_TIME_LIMIT, a daily mask that the interval never reaches).
LONGLONG NextDue(const JBR_SCHEDULE& schedule, LONGLONG after);

// True when a run time lies in (lastRun, now]: the schedule's job should start. lastRun 0 (or
// less) means never run, so the first run time counts from startTime on.
bool IsDue(const JBR_SCHEDULE& schedule, LONGLONG lastRun, LONGLONG now);

// The number of run times in (from, to]; 0 when to <= from. Every-N-minutes and hourly schedules
// are counted exactly (up to INT_MAX); the calendar modes up to SCHEDULE_MISSED_LIMIT.
int CountMissed(const JBR_SCHEDULE& schedule, LONGLONG from, LONGLONG to);

// The latest run time in (from, to], 0 when there is none: the run a scheduler coming back after
// a pause or downtime would start late (the earlier ones in the range count as missed).
LONGLONG LatestDue(const JBR_SCHEDULE& schedule, LONGLONG from, LONGLONG to);

// True when a run started at `started` has reached the record's time-out (timeoutSecTicks
// seconds; 0 or less means no time-out) at `now`.
bool IsRunTimedOut(const JBR_SCHEDULE& schedule, LONGLONG started, LONGLONG now);

} // namespace vyxeng
