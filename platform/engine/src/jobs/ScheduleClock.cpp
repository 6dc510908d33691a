// The due-time rules of schedules.
#include "ScheduleClock.h"

#include <limits.h>
#include <time.h>

namespace vyxeng {

namespace {

// Civil dates as day numbers (day 0 = 1 January 1970), proleptic Gregorian calendar.
LONGLONG DaysFromCivil(LONGLONG y, int m, int d)
{
    // Years are counted from March here, so January and February belong to the year before and the
    // leap day comes last. 1 March 2000 gives era 5 and day 0 in it: 5 * 146097 - 719468 = 11017.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted first to round down. Year -1
    // falls in era -1 with yoe 399, which keeps yoe in 0 to 399.
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const LONGLONG yoe = y - era * 400;
    // The 153 / 5 term yields the days before a month counted from March: 0, 31, 61, 92 and so on.
    const LONGLONG doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const LONGLONG doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG& y, int& m, int& d)
{
    z += 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const LONGLONG doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. On the last day of an era, doe 146096,
    // this gives (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    const LONGLONG yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const LONGLONG doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const LONGLONG mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// 0 = Sunday.
int Weekday(LONGLONG day)
{
    // Day 0 was a Thursday, hence the 4. Days before 1970 can leave a negative remainder: day -5
    // gives -1, which becomes 6, a Saturday.
    const LONGLONG w = (day + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

bool IsLeapYear(LONGLONG y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(LONGLONG y, int m)
{
    static const int days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // The array index is not checked, so m must be 1 to 12.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// A moment in local time: its day number and the second of that day.
struct LocalMoment
{
    LONGLONG day;
    int second;
};

bool ToLocal(LONGLONG t, LocalMoment& out)
{
    if (t < 0 || t > SCHEDULE_TIME_LIMIT)
        return false;
    const __time64_t value = t;
    struct tm parts;
    if (_localtime64_s(&parts, &value) != 0)
        return false;
    out.day = DaysFromCivil(parts.tm_year + 1900LL, parts.tm_mon + 1, parts.tm_mday);
    // This is the clock reading, not the seconds elapsed since midnight, so it names the same time
    // of day on a day when the clock shifts.
    out.second = parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
    return true;
}

// The time of a local day and second of the day, daylight saving decided by the run time;
// -1 when it cannot be told.
LONGLONG FromLocal(LONGLONG day, int second)
{
    LONGLONG y;
    int m, d;
    CivilFromDays(day, y, m, d);
    // Long intervals can lead to far-off days, so the year is tested before it is narrowed to int
    // for the run time.
    if (y < 1970 || y > 3000)
        return -1;
    struct tm parts = {};
    parts.tm_year = static_cast<int>(y - 1900);
    parts.tm_mon = m - 1;
    parts.tm_mday = d;
    parts.tm_hour = second / 3600;
    parts.tm_min = second / 60 % 60;
    parts.tm_sec = second % 60;
    parts.tm_isdst = -1;
    const __time64_t t = _mktime64(&parts);
    // A negative value is either the run time's failure result or a local time before the epoch,
    // such as midnight of 1 January 1970 east of Greenwich.
    if (t < 0 || t > SCHEDULE_TIME_LIMIT)
        return -1;
    return t;
}

int AtLeastOne(int value)
{
    return value < 1 ? 1 : value;
}

// The seconds between runs of the two counting modes.
LONGLONG Period(const JBR_SCHEDULE& s)
{
    if (s.schMode == SCHEDULE_HOURLY)
        return AtLeastOne(s.intervalHours) * 3600LL;
    const LONGLONG p = s.intervalMinutes * 60LL + s.intervalSeconds;
    // The result is never 0, so callers can divide by it. 1 minute 30 seconds gives 90.
    return p > 0 ? p : 300;
}

bool IsCounting(const JBR_SCHEDULE& s)
{
    return s.schMode == SCHEDULE_MINUTES || s.schMode == SCHEDULE_HOURLY;
}

bool AnyWeekday(const JBR_SCHEDULE& s)
{
    for (int entry : s.dayOfWeekMask)
        if (entry)
            return true;
    return false;
}

// Ceiling of a / b for b > 0, and 0 for a <= 0.
LONGLONG StepsToReach(LONGLONG a, LONGLONG b)
{
    // With a = 10 and b = 7 the answer is 2. Callers multiply it by b again, so the first
    // candidate stays on the grid that begins at the schedule's start.
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// The first run time of a calendar mode strictly after `after` (already at least startTime - 1).
// The search starts a day before the local day of `after` (a run time of that day may lie after
// it once daylight saving shifts the clock) and looks at a bounded number of candidates: within
// seven candidate days every reachable weekday has come round once.
LONGLONG NextCalendarRun(const JBR_SCHEDULE& s, LONGLONG after)
{
    LocalMoment start, from;
    if (!ToLocal(s.startTime, start) || !ToLocal(after < s.startTime ? s.startTime : after, from))
        return 0;
    const LONGLONG fromDay = from.day - 1;
    auto accept = [&](LONGLONG day, LONGLONG& result) {
        const LONGLONG t = FromLocal(day, start.second);
        // A -1 from FromLocal fails here too, since a checked startTime is at least 1.
        if (t >= s.startTime && t > after) {
            result = t;
            return true;
        }
        return false;
    };
    LONGLONG result = 0;
    switch (s.schMode) {
    case SCHEDULE_DAILY: {
        const LONGLONG step = AtLeastOne(s.intervalDays);
        const bool everyDay = !AnyWeekday(s);
        // With start day 100, an interval of 3 and fromDay 107, three steps are needed and the
        // first candidate is day 109.
        const LONGLONG first = start.day + StepsToReach(fromDay - start.day, step) * step;
        // An interval that is a multiple of 7 only meets the weekday of the start. If the mask
        // leaves that day out, all candidates fail and the result is 0.
        for (int i = 0; i < 16; ++i) {
            const LONGLONG day = first + i * step;
            if ((everyDay || s.dayOfWeekMask[Weekday(day)]) && accept(day, result))
                return result;
        }
        return 0;
    }
    case SCHEDULE_WEEKLY: {
        const LONGLONG step = AtLeastOne(s.intervalWeeks) * 7LL;
        // Weeks are compared by the day number of their Sunday, which can be negative: day 0, a
        // Thursday, belongs to the week of day -4.
        const LONGLONG startWeek = start.day - Weekday(start.day);
        const LONGLONG fromWeek = fromDay - Weekday(fromDay);
        const bool own = !AnyWeekday(s);
        const LONGLONG first = startWeek + StepsToReach(fromWeek - startWeek, step) * step;
        // Three weeks can be needed. For a run every Sunday, with `after` later on a Sunday than
        // the run, fromDay is the Saturday before: the previous Sunday and this one both fail, and
        // the next is accepted.
        for (int i = 0; i < 3; ++i) {
            const LONGLONG week = first + i * step;
            for (int wd = 0; wd < 7; ++wd) {
                const bool wanted = own ? wd == Weekday(start.day) : s.dayOfWeekMask[wd] != 0;
                if (wanted && accept(week + wd, result))
                    return result;
            }
        }
        return 0;
    }
    case SCHEDULE_MONTHLY: {
        LONGLONG sy, fy;
        int sm, sd, fm, fd;
        CivilFromDays(start.day, sy, sm, sd);
        CivilFromDays(fromDay, fy, fm, fd);
        // Months become one running number so that December to January is a single step. January
        // 2024 is 2024 * 12 = 24288.
        const LONGLONG startMonth = sy * 12 + (sm - 1);
        const LONGLONG fromMonth = fy * 12 + (fm - 1);
        const LONGLONG step = AtLeastOne(s.intervalMonths);
        const LONGLONG first = startMonth + StepsToReach(fromMonth - startMonth, step) * step;
        for (int i = 0; i < 3; ++i) {
            const LONGLONG month = first + i * step;
            const LONGLONG y = month / 12;
            const int m = static_cast<int>(month % 12) + 1;
            if (y > 3000)
                break;
            // The day is shortened afresh for each month: dayNumber 31 gives 30 in April and 31
            // again in May.
            const int dayOfMonth = AtLeastOne(s.dayNumber) < DaysInMonth(y, m) ? AtLeastOne(s.dayNumber) : DaysInMonth(y, m);
            if (accept(DaysFromCivil(y, m, dayOfMonth), result))
                return result;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

ScheduleFault CheckScheduleTiming(const JBR_SCHEDULE& s)
{
    if (s.schMode < SCHEDULE_ONCE || s.schMode > SCHEDULE_MONTHLY)
        return SCHEDULE_BAD_MODE;
    if (s.startTime < 1 || s.startTime > SCHEDULE_TIME_LIMIT)
        return SCHEDULE_BAD_START;
    // This applies to every mode, so a negative time-out also keeps the schedule from being active
    // and from having run times.
    if (s.timeoutSecTicks < 0)
        return SCHEDULE_BAD_TIMEOUT;
    switch (s.schMode) {
    case SCHEDULE_MINUTES:
        if (s.intervalMinutes < 0 || s.intervalSeconds < 0 || s.intervalSeconds > 59)
            return SCHEDULE_BAD_INTERVAL;
        break;
    case SCHEDULE_HOURLY:
        if (s.intervalHours < 0)
            return SCHEDULE_BAD_INTERVAL;
        break;
    case SCHEDULE_DAILY:
    case SCHEDULE_WEEKLY:
        // An interval of 0 passes, because the calculations treat it as 1.
        if ((s.schMode == SCHEDULE_DAILY ? s.intervalDays : s.intervalWeeks) < 0)
            return SCHEDULE_BAD_INTERVAL;
        for (int entry : s.dayOfWeekMask)
            if (entry != 0 && entry != 1)
                return SCHEDULE_BAD_WEEKDAYS;
        break;
    case SCHEDULE_MONTHLY:
        if (s.intervalMonths < 0)
            return SCHEDULE_BAD_INTERVAL;
        if (s.dayNumber < 0 || s.dayNumber > 31)
            return SCHEDULE_BAD_DAY_NUMBER;
        break;
    default:
        break;
    }
    return SCHEDULE_OK;
}

bool IsScheduleActive(const JBR_SCHEDULE& s)
{
    return (s.schFlags & SCHEDULE_FLAG_DISABLED) == 0 && CheckScheduleTiming(s) == SCHEDULE_OK;
}

LONGLONG NextDue(const JBR_SCHEDULE& s, LONGLONG after)
{
    if (!IsScheduleActive(s) || after >= SCHEDULE_TIME_LIMIT)
        return 0;
    // One second before the start lets the strict comparison still find startTime itself. It also
    // keeps the subtractions below small when `after` is very negative.
    if (after < s.startTime)
        after = s.startTime - 1;
    if (s.schMode == SCHEDULE_ONCE)
        return s.startTime > after ? s.startTime : 0;
    if (IsCounting(s)) {
        // The formula below cannot serve this case: -1 / period truncates to 0, so with a period
        // above one second it would skip the first run.
        if (after < s.startTime)
            return s.startTime;
        const LONGLONG period = Period(s);
        // With start 1000 and period 300, `after` 1599 gives 1600, while `after` 1600 gives 1900.
        const LONGLONG t = s.startTime + ((after - s.startTime) / period + 1) * period;
        return t <= SCHEDULE_TIME_LIMIT ? t : 0;
    }
    return NextCalendarRun(s, after);
}

bool IsDue(const JBR_SCHEDULE& s, LONGLONG lastRun, LONGLONG now)
{
    if (lastRun >= now)
        return false;
    // Looking at the first run after lastRun is enough: several runs passed in between still give
    // a single yes.
    const LONGLONG t = NextDue(s, lastRun);
    return t != 0 && t <= now;
}

int CountMissed(const JBR_SCHEDULE& s, LONGLONG from, LONGLONG to)
{
    if (to <= from || !IsScheduleActive(s))
        return 0;
    if (to > SCHEDULE_TIME_LIMIT)
        to = SCHEDULE_TIME_LIMIT;
    if (from < s.startTime)
        from = s.startTime - 1;
    // Past this test `to` is at or after startTime, so the counts below never work on a negative
    // distance.
    if (to <= from)
        return 0;
    if (IsCounting(s)) {
        // Run times start + k * period with k = 0, 1, ...; those up to `to` less those up to `from`.
        const LONGLONG period = Period(s);
        const LONGLONG upTo = (to - s.startTime) / period + 1;
        const LONGLONG upFrom = from < s.startTime ? 0 : (from - s.startTime) / period + 1;
        // With start 1000, period 300 and the range (1000, 1600], this is 3 - 1 = 2: the runs at
        // 1300 and 1600.
        const LONGLONG n = upTo - upFrom;
        return n > INT_MAX ? INT_MAX : static_cast<int>(n);
    }
    int count = 0;
    // NextDue is strict, so passing the last run back in always moves forward. The limit bounds
    // the work for a long range.
    for (LONGLONG t = NextDue(s, from); t != 0 && t <= to && count < SCHEDULE_MISSED_LIMIT; t = NextDue(s, t))
        ++count;
    return count;
}

LONGLONG LatestDue(const JBR_SCHEDULE& s, LONGLONG from, LONGLONG to)
{
    if (to <= from || !IsScheduleActive(s))
        return 0;
    if (to > SCHEDULE_TIME_LIMIT)
        to = SCHEDULE_TIME_LIMIT;
    if (to < s.startTime)
        return 0;
    if (IsCounting(s)) {
        const LONGLONG period = Period(s);
        // Rounds down to the last run not after `to`: start 1000, period 300 and `to` 1750 give
        // 1600. If `from` is also 1600 the result is 0, as the lower end is excluded.
        const LONGLONG t = s.startTime + (to - s.startTime) / period * period;
        return t > from ? t : 0;
    }
    // No two runs of a calendar mode lie further apart than this, so the latest one is found
    // among the few run times at the end of the range.
    LONGLONG gapDays;
    if (s.schMode == SCHEDULE_DAILY)
        gapDays = 7LL * AtLeastOne(s.intervalDays);
    else if (s.schMode == SCHEDULE_WEEKLY)
        gapDays = 7LL * (AtLeastOne(s.intervalWeeks) + 1LL);
    else
        gapDays = 31LL * (AtLeastOne(s.intervalMonths) + 1LL);
    const LONGLONG gap = (gapDays + 2) * 86400;
    if (to - from > gap)
        from = to - gap;
    LONGLONG latest = 0;
    for (LONGLONG t = NextDue(s, from); t != 0 && t <= to; t = NextDue(s, t))
        latest = t;
    return latest;
}

bool IsRunTimedOut(const JBR_SCHEDULE& s, LONGLONG started, LONGLONG now)
{
    // The first test is needed because with a time-out of 0 the second would hold as soon as the
    // run starts. A run exactly as long as the time-out counts as timed out.
    return s.timeoutSecTicks > 0 && now - started >= s.timeoutSecTicks;
}

} // namespace vyxeng
