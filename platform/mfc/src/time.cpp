// CTime, CTimeSpan, COleDateTime and COleDateTimeSpan.
#include <afxwin.h>
#include <atltime.h>
#include <atlcomtime.h>
#include <math.h>
#include <wchar.h>

namespace {

// Indexed by month minus 1. February holds its common-year length, so lookups go through
// DaysInMonth, which adds the leap day.
const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int y)
{
    // Century years are leap years only when divisible by 400: 1900 has 28 days in February, 2000
    // has 29.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m)
{
    // The month must already be known to lie in 1..12, because it indexes the table unchecked.
    return m == 2 && IsLeapYear(y) ? 29 : kDaysInMonth[m - 1];
}

CString FormatTm(const struct tm* ptm, LPCTSTR pszFormat)
{
    // A null ptm is an expected input: GetLocalTm and GetGmtTm return NULL when conversion fails,
    // and their callers pass that straight in to get an empty string.
    if (ptm == NULL || pszFormat == NULL)
        return CString();
    WCHAR buffer[512];
    // wcsftime returns 0 when the text and its terminator do not fit in the buffer, so an overlong
    // result comes back empty instead of cut short.
    size_t n = wcsftime(buffer, _countof(buffer), pszFormat, ptm);
    return n ? CString(buffer, static_cast<int>(n)) : CString();
}

// DATE values below 0 are not continuous (-1.25 is a quarter day after -1.0): arithmetic is done
// on a continuous double and converted back.
double DoubleFromDate(DATE date)
{
    if (date >= 0)
        return date;
    // For a negative DATE, ceil isolates the day and the remainder is the time of day with its
    // sign flipped. With -1.25, whole is -1 and the remainder -0.25, giving -1 + 0.25 = -0.75.
    double whole = ceil(date);
    return whole - (date - whole);
}

DATE DateFromDouble(double dbl)
{
    if (dbl >= 0)
        return dbl;
    // Inverse of DoubleFromDate: floor finds the day that contains the moment, and the time
    // elapsed since then is subtracted from it. -0.75 has floor -1 and elapsed 0.25, giving -1.25.
    double whole = floor(dbl);
    return whole + (whole - dbl);
}

// Days since 1 January 1970 of a civil (proleptic Gregorian) date, and back.
LONGLONG DaysFromCivil(LONGLONG y, LONGLONG m, LONGLONG d)
{
    // Years are counted from March, so January and February belong to the previous year and a leap
    // day falls at the very end of a year.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted by 399 first to get
    // the floor. This keeps yoe in 0..399.
    const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
    const LONGLONG yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
    // gives 155 / 5 = 31, May gives 308 / 5 = 61.
    const LONGLONG doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const LONGLONG doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years hold 146097 days, and 719468 is the distance from 1 March of year 0 to 1
    // January 1970, so that date comes out as 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(LONGLONG z, LONGLONG& y, LONGLONG& m, LONGLONG& d)
{
    z += 719468;
    // Floors for negative day numbers as DaysFromCivil does for years, keeping doe in 0..146096.
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const LONGLONG doe = z - era * 146097;
    // Takes out the leap days already passed so that dividing by 365 gives the year. Day 1460 is
    // the leap day closing the fourth year: (1460 - 1) / 365 = 3, where a plain 1460 / 365 would
    // already say 4.
    const LONGLONG yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const LONGLONG doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula in DaysFromCivil: day 30 gives 152 / 153 = 0 (March) and day 31
    // gives 157 / 153 = 1 (April).
    const LONGLONG mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February move back into the following calendar year, undoing the shift made at
    // the start of DaysFromCivil.
    y = yoe + era * 400 + (m <= 2);
}

const LONGLONG kOleEpochDays = 25569;  // 30 Dec 1899 is 25569 days before 1 Jan 1970

// The broken-down fields of a DATE rounded to the nearest second.
bool TmFromDate(DATE date, SYSTEMTIME& st)
{
    // The upper limit stops short of midnight so that rounding to a second cannot carry into year
    // 10000: 0.99999 of a day is 86399.136 seconds, which rounds to 86399.
    if (date > 2958465.99999 || date < -657434.0)  // 31 Dec 9999 .. 1 Jan 100
        return false;
    const double dbl = DoubleFromDate(date);
    // Taking floor of the continuous value keeps the time of day non-negative before the epoch
    // too: -0.75 splits into day -1 and 0.25 of a day, which is 06:00.
    LONGLONG days = static_cast<LONGLONG>(floor(dbl));
    LONGLONG secs = static_cast<LONGLONG>(floor((dbl - static_cast<double>(days)) * 86400.0 + 0.5));
    // Rounding can reach a full day. 1.999999 gives 86399.9136 seconds, rounded to 86400, which
    // must become 00:00:00 of day 2, not hour 24.
    if (secs >= 86400) {
        secs -= 86400;
        days++;
    }
    const LONGLONG z = days - kOleEpochDays;
    LONGLONG y, m, d;
    CivilFromDays(z, y, m, d);
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(secs / 3600);
    st.wMinute = static_cast<WORD>((secs / 60) % 60);
    st.wSecond = static_cast<WORD>(secs % 60);
    st.wMilliseconds = 0;
    // z % 7 is negative before 1970, so 7 is added before the final modulo. Sunday is 0: z = 0
    // gives 4, and z = -1 gives 10 % 7 = 3, a Wednesday.
    st.wDayOfWeek = static_cast<WORD>(((z % 7) + 7 + 4) % 7);  // 1 Jan 1970 was a Thursday
    return true;
}

// Writes date only on success; on a rejected field the caller's value is left as it was.
bool DateFromFields(int y, int mo, int d, int h, int mi, int s, DATE& date)
{
    // The order matters: the month range is tested before DaysInMonth runs, and short-circuiting
    // keeps a bad month from indexing the table.
    if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return false;
    const LONGLONG days = DaysFromCivil(y, mo, d) + kOleEpochDays;
    // The sum is on the continuous scale and must be converted to a DATE. 29 December 1899 06:00
    // is day -1 plus 0.25, or -0.75, which is stored as -1.25.
    date = DateFromDouble(static_cast<double>(days) + (h * 3600.0 + mi * 60.0 + s) / 86400.0);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CTimeSpan and CTime

CString CTimeSpan::Format(LPCTSTR pszFormat) const
{
    CString out;
    if (pszFormat == NULL)
        return out;
    for (const WCHAR* p = pszFormat; *p; ++p) {
        // A lone % at the end of the format is copied as text. Testing p[1] here also keeps the
        // ++p below from stepping onto the terminator, which the loop would then run past.
        if (*p != L'%' || p[1] == L'\0') {
            out += *p;
            continue;
        }
        ++p;
        CString part;
        switch (*p) {
        case L'D': part.Format(L"%I64d", GetDays()); break;
        case L'H': part.Format(L"%02ld", GetHours()); break;
        case L'M': part.Format(L"%02ld", GetMinutes()); break;
        case L'S': part.Format(L"%02ld", GetSeconds()); break;
        case L'%': part = L"%"; break;
        // Unknown codes are kept with their percent sign, so %X comes out as %X.
        default: part = CString(L'%') + *p; break;
        }
        out += part;
    }
    return out;
}

CTime WINAPI CTime::GetCurrentTime()
{
    return CTime(_time64(NULL));
}

BOOL WINAPI CTime::IsValidFILETIME(const FILETIME& ft)
{
    FILETIME local;
    SYSTEMTIME st;
    // Runs the same conversions as the FILETIME constructor. The year limit matches the SYSTEMTIME
    // constructor, which turns years before 1900 into time 0.
    return ::FileTimeToLocalFileTime(&ft, &local) && ::FileTimeToSystemTime(&local, &st) && st.wYear >= 1900;
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    // The day is checked only against 31, not against the month's length. _mktime64 normalizes the
    // excess, so 31 April becomes 1 May.
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMin < 0 ||
        nMin > 59 || nSec < 0 || nSec > 59)
        AfxThrowInvalidArgException();
    struct tm atm = {};
    atm.tm_sec = nSec;
    atm.tm_min = nMin;
    atm.tm_hour = nHour;
    atm.tm_mday = nDay;
    atm.tm_mon = nMonth - 1;
    atm.tm_year = nYear - 1900;
    // Follows the C runtime's convention: positive means daylight time, 0 standard time, and a
    // negative value lets the runtime decide.
    atm.tm_isdst = nDST;
    // Reads the fields as local time. It returns -1 for times it cannot represent, including those
    // before 1970, and that ends in the exception below.
    m_time = _mktime64(&atm);
    if (m_time == -1)
        AfxThrowInvalidArgException();
}

CTime::CTime(WORD wDosDate, WORD wDosTime, int nDST)
{
    FILETIME ft;
    SYSTEMTIME st;
    // The DOS fields pass through FILETIME only to be unpacked. No time zone shift is applied
    // here, as they are taken to be local time already.
    if (!::DosDateTimeToFileTime(wDosDate, wDosTime, &ft) || !::FileTimeToSystemTime(&ft, &st))
        AfxThrowInvalidArgException();
    *this = CTime(st, nDST);
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
{
    // An early year yields time 0 without an exception, whereas other out-of-range fields still
    // throw from the constructor called below.
    if (st.wYear < 1900) {
        m_time = 0;
        return;
    }
    *this = CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST);
}

CTime::CTime(const FILETIME& ft, int nDST)
{
    FILETIME local;
    SYSTEMTIME st;
    // A FILETIME is in UTC, so it is moved to local time first, because the SYSTEMTIME constructor
    // reads its fields as local. A failed conversion gives time 0 and does not throw.
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st)) {
        m_time = 0;
        return;
    }
    *this = CTime(st, nDST);
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const
{
    // Fills the caller's buffer and returns that same pointer, so the result lives only as long as
    // the buffer does.
    if (ptm == NULL || _gmtime64_s(ptm, &m_time) != 0)
        return NULL;
    return ptm;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    if (ptm == NULL || _localtime64_s(ptm, &m_time) != 0)
        return NULL;
    return ptm;
}

// Gives local time, not UTC. On failure st is left untouched.
bool CTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    struct tm ttm;
    if (GetLocalTm(&ttm) == NULL)
        return false;
    st.wYear = static_cast<WORD>(1900 + ttm.tm_year);
    st.wMonth = static_cast<WORD>(1 + ttm.tm_mon);
    st.wDayOfWeek = static_cast<WORD>(ttm.tm_wday);
    st.wDay = static_cast<WORD>(ttm.tm_mday);
    st.wHour = static_cast<WORD>(ttm.tm_hour);
    st.wMinute = static_cast<WORD>(ttm.tm_min);
    st.wSecond = static_cast<WORD>(ttm.tm_sec);
    st.wMilliseconds = 0;
    return true;
}

namespace {
// Shared by the getters below: converts to local time, picks one tm member and adds the offset
// from the tm base to the public one. Returns -1 when the time cannot be converted.
int LocalField(__time64_t t, int tm::*field, int add)
{
    struct tm ttm;
    if (_localtime64_s(&ttm, &t) != 0)
        return -1;
    return ttm.*field + add;
}
} // namespace

int CTime::GetYear() const { return LocalField(m_time, &tm::tm_year, 1900); }
int CTime::GetMonth() const { return LocalField(m_time, &tm::tm_mon, 1); }
int CTime::GetDay() const { return LocalField(m_time, &tm::tm_mday, 0); }
int CTime::GetHour() const { return LocalField(m_time, &tm::tm_hour, 0); }
int CTime::GetMinute() const { return LocalField(m_time, &tm::tm_min, 0); }
int CTime::GetSecond() const { return LocalField(m_time, &tm::tm_sec, 0); }
// tm_wday counts from Sunday = 0, so the result runs from 1 for Sunday to 7 for Saturday.
int CTime::GetDayOfWeek() const { return LocalField(m_time, &tm::tm_wday, 1); }

CString CTime::Format(LPCTSTR pszFormat) const
{
    struct tm ttm;
    return FormatTm(GetLocalTm(&ttm), pszFormat);
}

CString CTime::FormatGmt(LPCTSTR pszFormat) const
{
    struct tm ttm;
    return FormatTm(GetGmtTm(&ttm), pszFormat);
}

CString CTime::Format(UINT nFormatID) const
{
    CString format;
    format.LoadString(nFormatID);
    // The CString converts to LPCTSTR, so this reaches the text overload and does not call itself.
    return Format(format);
}

CString CTime::FormatGmt(UINT nFormatID) const
{
    CString format;
    format.LoadString(nFormatID);
    return FormatGmt(format);
}

// ---------------------------------------------------------------------------------------------
// COleDateTimeSpan

void COleDateTimeSpan::SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
{
    // The span is held in days: 1 day and 12 hours give 1.5. The parts are not range-checked but
    // simply add up, so 36 hours give the same 1.5.
    m_span = lDays + (nHours * 3600.0 + nMins * 60.0 + nSecs) / 86400.0;
    m_status = valid;
}

namespace {
// The span's seconds within its day, rounded to the nearest second.
LONGLONG SpanSecondsOfDay(double span)
{
    // The cast truncates toward zero, so the remainder keeps the sign of the span: -1.25 leaves
    // -0.25 of a day, or -21600 seconds.
    double secs = (span - static_cast<double>(static_cast<LONGLONG>(span))) * 86400.0;
    // The half is added in the direction of the sign because the cast truncates. Without rounding,
    // a whole second stored slightly low as a fraction of a day would lose one.
    return static_cast<LONGLONG>(secs + (secs < 0 ? -0.5 : 0.5));
}
} // namespace

// The parts of a negative span are all negative or zero: minus 1 hour 15 minutes is -4500 seconds,
// giving hours -1, minutes -15 and seconds 0.
LONG COleDateTimeSpan::GetHours() const { return static_cast<LONG>(SpanSecondsOfDay(m_span) / 3600); }
LONG COleDateTimeSpan::GetMinutes() const { return static_cast<LONG>((SpanSecondsOfDay(m_span) / 60) % 60); }
LONG COleDateTimeSpan::GetSeconds() const { return static_cast<LONG>(SpanSecondsOfDay(m_span) % 60); }

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& dateSpan) const
{
    COleDateTimeSpan result;
    if (m_status != valid || dateSpan.m_status != valid) {
        // Null takes precedence over invalid: if either operand is null the result is null,
        // otherwise it is invalid.
        result.m_status = (m_status == null || dateSpan.m_status == null) ? null : invalid;
        return result;
    }
    // The status is not assigned on this path, so the result keeps the one its default constructor
    // gives it.
    result.m_span = m_span + dateSpan.m_span;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& dateSpan) const
{
    COleDateTimeSpan result;
    if (m_status != valid || dateSpan.m_status != valid) {
        result.m_status = (m_status == null || dateSpan.m_status == null) ? null : invalid;
        return result;
    }
    result.m_span = m_span - dateSpan.m_span;
    return result;
}

// ---------------------------------------------------------------------------------------------
// COleDateTime

COleDateTime WINAPI COleDateTime::GetCurrentTime()
{
    return COleDateTime(_time64(NULL));
}

COleDateTime::COleDateTime(const VARIANT& varSrc) : m_dt(0), m_status(valid)
{
    // A VT_DATE value is taken over as it is, without a range check; other types go through OLE's
    // conversion.
    if (varSrc.vt == VT_DATE) {
        m_dt = varSrc.date;
        return;
    }
    VARIANT var;
    ::VariantInit(&var);
    if (SUCCEEDED(::VariantChangeType(&var, const_cast<VARIANT*>(&varSrc), 0, VT_DATE)))
        m_dt = var.date;
    else
        m_status = invalid;
    ::VariantClear(&var);
}

COleDateTime::COleDateTime(__time64_t timeSrc) : m_dt(0), m_status(valid)
{
    struct tm ttm;
    // Times the runtime cannot convert mark the object invalid. Otherwise the stored DATE holds
    // local time, with no record of the zone.
    if (_localtime64_s(&ttm, &timeSrc) != 0)
        m_status = invalid;
    else
        SetDateTime(ttm.tm_year + 1900, ttm.tm_mon + 1, ttm.tm_mday, ttm.tm_hour, ttm.tm_min, ttm.tm_sec);
}

COleDateTime::COleDateTime(const SYSTEMTIME& st) : m_dt(0), m_status(valid)
{
    // SetDateTime settles both value and status, so impossible fields make the object invalid and
    // do not throw. Milliseconds are dropped.
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(const FILETIME& ft) : m_dt(0), m_status(valid)
{
    FILETIME local;
    SYSTEMTIME st;
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        m_status = invalid;
    else
        SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

COleDateTime::COleDateTime(WORD wDosDate, WORD wDosTime) : m_dt(0), m_status(valid)
{
    FILETIME ft;
    SYSTEMTIME st;
    if (!::DosDateTimeToFileTime(wDosDate, wDosTime, &ft) || !::FileTimeToSystemTime(&ft, &st))
        m_status = invalid;
    else
        SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

// Returns 0 for success and 1 for failure, so the result must not be read as a success flag. A
// rejected date also clears the old value.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    DATE date = 0;
    if (!DateFromFields(nYear, nMonth, nDay, nHour, nMin, nSec, date)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_dt = date;
    m_status = valid;
    return 0;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& sysTime) const
{
    return m_status == valid && TmFromDate(m_dt, sysTime);
}

bool COleDateTime::GetAsUDATE(UDATE& udate) const
{
    if (m_status != valid)
        return false;
    return SUCCEEDED(::VarUdateFromDate(m_dt, 0, &udate));
}

namespace {
// Gives -1 for a null, invalid or out-of-range date, so callers can tell it from a real field.
// Each call decodes the whole DATE again.
int DateField(const COleDateTime& d, WORD SYSTEMTIME::*field, int add)
{
    SYSTEMTIME st;
    return d.GetAsSystemTime(st) ? st.*field + add : -1;
}
} // namespace

int COleDateTime::GetYear() const { return DateField(*this, &SYSTEMTIME::wYear, 0); }
int COleDateTime::GetMonth() const { return DateField(*this, &SYSTEMTIME::wMonth, 0); }
int COleDateTime::GetDay() const { return DateField(*this, &SYSTEMTIME::wDay, 0); }
int COleDateTime::GetHour() const { return DateField(*this, &SYSTEMTIME::wHour, 0); }
int COleDateTime::GetMinute() const { return DateField(*this, &SYSTEMTIME::wMinute, 0); }
int COleDateTime::GetSecond() const { return DateField(*this, &SYSTEMTIME::wSecond, 0); }
// SYSTEMTIME counts from Sunday = 0; adding 1 matches the numbering of CTime::GetDayOfWeek.
int COleDateTime::GetDayOfWeek() const { return DateField(*this, &SYSTEMTIME::wDayOfWeek, 1); }

int COleDateTime::GetDayOfYear() const
{
    SYSTEMTIME st;
    if (!GetAsSystemTime(st))
        return -1;
    // Starts with the day and adds the full months before it: 1 March 2024 gives 1 + 31 + 29 = 61.
    // The count is 1-based.
    int n = st.wDay;
    for (int m = 1; m < st.wMonth; m++)
        n += DaysInMonth(st.wYear, m);
    return n;
}

bool COleDateTime::operator==(const COleDateTime& date) const
{
    if (m_status != date.m_status)
        return false;
    // The values count only when both sides are valid; two null or two invalid dates compare equal
    // whatever they hold.
    return m_status != valid || m_dt == date.m_dt;
}

// Raw DATE values would order times within a negative day backwards: -1.75 is later than -1.25,
// and the continuous values -0.25 and -0.75 show that.
bool COleDateTime::operator<(const COleDateTime& date) const { return DoubleFromDate(m_dt) < DoubleFromDate(date.m_dt); }
bool COleDateTime::operator>(const COleDateTime& date) const { return DoubleFromDate(m_dt) > DoubleFromDate(date.m_dt); }
bool COleDateTime::operator<=(const COleDateTime& date) const { return DoubleFromDate(m_dt) <= DoubleFromDate(date.m_dt); }
bool COleDateTime::operator>=(const COleDateTime& date) const { return DoubleFromDate(m_dt) >= DoubleFromDate(date.m_dt); }

COleDateTime COleDateTime::operator+(COleDateTimeSpan dateSpan) const
{
    COleDateTime result;
    if (m_status != valid || dateSpan.GetStatus() != COleDateTimeSpan::valid) {
        result.m_status = (m_status == null || dateSpan.GetStatus() == COleDateTimeSpan::null) ? null : invalid;
        return result;
    }
    // The addition must be done on the continuous scale. -1.25 plus 0.5 becomes -0.75 + 0.5 =
    // -0.25, stored as -1.75: the same day, twelve hours later.
    result.m_dt = DateFromDouble(DoubleFromDate(m_dt) + dateSpan.m_span);
    return result;
}

COleDateTime COleDateTime::operator-(COleDateTimeSpan dateSpan) const
{
    return *this + (-dateSpan);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& date) const
{
    COleDateTimeSpan result;
    if (m_status != valid || date.m_status != valid) {
        result.SetStatus((m_status == null || date.m_status == null) ? COleDateTimeSpan::null : COleDateTimeSpan::invalid);
        return result;
    }
    // The difference is in days and negative when date is the later one. 0.25 minus -1.25 is 0.25
    // + 0.75 = 1 day.
    result.m_span = DoubleFromDate(m_dt) - DoubleFromDate(date.m_dt);
    return result;
}

bool COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags, LCID lcid)
{
    if (lpszDate == NULL) {
        m_status = invalid;
        return false;
    }
    // Parsing goes into a local, so m_dt takes a new value only once the conversion has succeeded.
    DATE date = 0;
    HRESULT hr = ::VarDateFromStr(const_cast<LPOLESTR>(lpszDate), lcid, dwFlags, &date);
    if (FAILED(hr)) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    m_dt = date;
    m_status = valid;
    return true;
}

CString COleDateTime::Format(DWORD dwFlags, LCID lcid) const
{
    if (m_status == null)
        return CString();
    if (m_status != valid)
        return L"Invalid DateTime";
    BSTR bstr = NULL;
    if (FAILED(::VarBstrFromDate(m_dt, lcid, dwFlags, &bstr)))
        return CString();
    // The BSTR belongs to this function, so its text is copied into the CString before it is
    // freed.
    CString text(bstr);
    ::SysFreeString(bstr);
    return text;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const
{
    if (m_status == null)
        return CString();
    SYSTEMTIME st;
    // Catches both an invalid status and a valid one whose value lies outside the range TmFromDate
    // accepts.
    if (!GetAsSystemTime(st))
        return L"Invalid DateTime";
    struct tm ttm = {};
    ttm.tm_year = st.wYear - 1900;
    ttm.tm_mon = st.wMonth - 1;
    ttm.tm_mday = st.wDay;
    ttm.tm_hour = st.wHour;
    ttm.tm_min = st.wMinute;
    ttm.tm_sec = st.wSecond;
    // wcsftime does not work out the weekday or the day of the year from the date, so both must be
    // filled in for codes such as %a and %j.
    ttm.tm_wday = st.wDayOfWeek;
    // tm_yday counts from 0 while GetDayOfYear counts from 1.
    ttm.tm_yday = GetDayOfYear() - 1;
    ttm.tm_isdst = -1;
    return FormatTm(&ttm, lpszFormat);
}

CString COleDateTime::Format(UINT nFormatID) const
{
    CString format;
    format.LoadString(nFormatID);
    return Format(format);
}
