/*
 * Holds a date or a span as one double of days plus a separate status, and gives both arithmetic
 * and comparison. Constructors and setters turn calendar fields, time_t, SYSTEMTIME, FILETIME or
 * VARIANT values into that pair; getters and formatters turn it back into fields or text.
 * Subtracting two dates yields a span, and adding a span to a date yields a date. The number stays
 * readable whatever the status says, so callers check GetStatus before relying on it.
 */
#pragma once
// COleDateTime and COleDateTimeSpan: dates as OLE automation DATE values (days since
// 30 December 1899, the time as the fraction), with a status that marks invalid and null values.
// Values are whole seconds; broken-down fields are in the time zone the value was made in.
#include <afx.h>
#include <oleauto.h>
#include <time.h>

class COleDateTimeSpan
{
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() : m_span(0), m_status(valid) {}
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc), m_status(valid) {}
    // No initialiser sets the members here, so SetDateTimeSpan has to assign both m_span and
    // m_status on every path.
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) { SetDateTimeSpan(lDays, nHours, nMins, nSecs); }

    void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs);

    double GetTotalDays() const { return m_span; }
    // The whole span in hours, fraction included: 1.5 days gives 36.
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    // The cast drops the fraction towards zero, so 1.75 gives 1 and -1.75 gives -1.
    LONG GetDays() const { return static_cast<LONG>(m_span); }
    LONG GetHours() const;
    LONG GetMinutes() const;
    LONG GetSeconds() const;

    COleDateTimeSpan operator+(const COleDateTimeSpan& dateSpan) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& dateSpan) const;
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& dateSpan) { return *this = *this + dateSpan; }
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& dateSpan) { return *this = *this - dateSpan; }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }
    // The statuses must match first; the number counts only when both are valid, so two null spans
    // are equal whatever m_span holds.
    bool operator==(const COleDateTimeSpan& s) const { return m_status == s.m_status && (m_status != valid || m_span == s.m_span); }
    bool operator!=(const COleDateTimeSpan& s) const { return !(*this == s); }
    // The ordering operators look at m_span alone, so check the status of both sides first.
    bool operator<(const COleDateTimeSpan& s) const { return m_span < s.m_span; }
    bool operator>(const COleDateTimeSpan& s) const { return m_span > s.m_span; }
    bool operator<=(const COleDateTimeSpan& s) const { return m_span <= s.m_span; }
    bool operator>=(const COleDateTimeSpan& s) const { return m_span >= s.m_span; }
    operator double() const { return m_span; }

    // Signed days with the time as a fraction: 6 hours is 0.25.
    double m_span;
    DateTimeSpanStatus m_status;
};

class COleDateTime
{
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    static COleDateTime WINAPI GetCurrentTime();

    COleDateTime() : m_dt(0), m_status(valid) {}
    COleDateTime(const VARIANT& varSrc);
    // Takes the number as it stands and marks it valid without a range check; 36526.5 is noon on 1
    // January 2000.
    COleDateTime(DATE dtSrc) : m_dt(dtSrc), m_status(valid) {}
    // The argument's type picks between seconds and days: a 64-bit integer comes here, a double
    // goes to the DATE constructor, and a plain int is ambiguous.
    COleDateTime(__time64_t timeSrc);  // local time of a time_t
    COleDateTime(const SYSTEMTIME& systimeSrc);
    COleDateTime(const FILETIME& filetimeSrc);  // UTC file time, converted to local time
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) { SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec); }
    COleDateTime(WORD wDosDate, WORD wDosTime);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    bool GetAsSystemTime(SYSTEMTIME& sysTime) const;
    bool GetAsUDATE(UDATE& udate) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;  // 1 = 1 January

    // Goes through a temporary, so value and status are replaced together and a failed conversion
    // does not leave the old status behind.
    COleDateTime& operator=(const VARIANT& varSrc) { return *this = COleDateTime(varSrc); }
    COleDateTime& operator=(DATE dtSrc) { m_dt = dtSrc; m_status = valid; return *this; }
    COleDateTime& operator=(const __time64_t& timeSrc) { return *this = COleDateTime(timeSrc); }
    COleDateTime& operator=(const SYSTEMTIME& systimeSrc) { return *this = COleDateTime(systimeSrc); }
    COleDateTime& operator=(const FILETIME& filetimeSrc) { return *this = COleDateTime(filetimeSrc); }

    bool operator==(const COleDateTime& date) const;
    bool operator!=(const COleDateTime& date) const { return !(*this == date); }
    // Before 30 December 1899 raw DATE order is not time order: the fraction counts forward from
    // midnight even when the number is negative, so -1.25 is 06:00 and -1.75 is 18:00 on the same
    // day.
    bool operator<(const COleDateTime& date) const;
    bool operator>(const COleDateTime& date) const;
    bool operator<=(const COleDateTime& date) const;
    bool operator>=(const COleDateTime& date) const;

    COleDateTime operator+(COleDateTimeSpan dateSpan) const;
    COleDateTime operator-(COleDateTimeSpan dateSpan) const;
    // A double converts to a span here, so adding 1.5 moves the date by 36 hours.
    COleDateTime& operator+=(COleDateTimeSpan dateSpan) { return *this = *this + dateSpan; }
    COleDateTime& operator-=(COleDateTimeSpan dateSpan) { return *this = *this - dateSpan; }
    COleDateTimeSpan operator-(const COleDateTime& date) const;
    operator DATE() const { return m_dt; }

    // 0 on success; 1 (and status invalid) for values out of range (month 1..12, a day the
    // month has, hour 0..23, ...); years 100..9999.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    // Day 0 of the DATE scale leaves just the fraction, so 06:00:00 is stored as 0.25. Any date
    // held before is lost; to keep it, pass its fields to SetDateTime.
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }
    // The locale's reading of a date and/or time text (VarDateFromStr); false and status
    // invalid when it cannot be read.
    bool ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

    // The locale's text (VarBstrFromDate), or strftime formats.
    CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;
    CString Format(LPCTSTR lpszFormat) const;
    CString Format(UINT nFormatID) const;

    DATE m_dt;
    DateTimeStatus m_status;
};
