/*
 * Moves the timing fields of one schedule record to and from the controls of embedded pages.
 * CSchedulePage does this for the pages with controls: ExchangePageData(FALSE) fills the pickers
 * and edits from the record; ExchangePageData(TRUE) reads them back and, on pages built with the
 * range check, corrects and refuses values out of range. The pages differ in a static table of
 * intervals, two flags and the LoadExtra, SaveExtra and Normalize hooks. A page keeps only a
 * pointer to the record, so the record must outlive it, and the page's window must exist before an
 * exchange.
 */
#include "SchedulePages.h"
#include "WizardsIds.h"
#include <time.h>

// ---- CScheduleNow ------------------------------------------------------------------------------

CScheduleNow::CScheduleNow(JBR_SCHEDULE* pSchedule) : CEmbeddedDialog(IDD_SCHEDULE_NOW, NULL), m_pSchedule(pSchedule)
{
}

BOOL CScheduleNow::ExchangePageData(BOOL bSave)
{
    (void)bSave;
    return TRUE;
}

// ---- CSchedulePage -----------------------------------------------------------------------------

namespace {

// The children of the page with an id of their own, for the resize layout.
BOOL CALLBACK RegisterChild(HWND hWnd, LPARAM lParam)
{
    CResize* pResize = reinterpret_cast<CResize*>(lParam);
    const int nId = ::GetDlgCtrlID(hWnd);
    // Labels left at IDC_STATIC share the id -1, which can also be read back as 65535. Neither
    // value names a single control, so both are left out.
    if (nId > 0 && nId != 0xFFFF)
        pResize->AddControl(static_cast<UINT>(nId), 0.0f, 0.0f, 0.0f, 0.0f);
    return TRUE;
}

// The signed number of an edit; 0 for a text that is no number.
int ReadNumber(const CEdit& edit)
{
    BOOL bOk = FALSE;
    // An empty edit or a number too large for an int clears bOk as well, so such input also reads
    // as 0.
    const int nValue = static_cast<int>(::GetDlgItemInt(::GetParent(edit.m_hWnd), ::GetDlgCtrlID(edit.m_hWnd), &bOk, TRUE));
    return bOk ? nValue : 0;
}

void WriteNumber(CEdit& edit, int nValue)
{
    ::SetDlgItemInt(::GetParent(edit.m_hWnd), ::GetDlgCtrlID(edit.m_hWnd), static_cast<UINT>(nValue), TRUE);
}

} // namespace

CSchedulePage::CSchedulePage(UINT nTemplate, JBR_SCHEDULE* pSchedule, const Interval* pIntervals, int nIntervals,
                             BOOL bChecked, BOOL bShowAtLeastOne)
    : CEmbeddedDialog(nTemplate, NULL), m_bRegistered(FALSE), m_pSchedule(pSchedule), m_pIntervals(pIntervals),
      m_nIntervals(nIntervals), m_bChecked(bChecked), m_bShowAtLeastOne(bShowAtLeastOne)
{
}

__time64_t CSchedulePage::LocalStart(const SYSTEMTIME& day, const SYSTEMTIME& clock)
{
    struct tm local = {};
    // struct tm counts years from 1900 and months from 0: 14 March 2026 goes in as 126, 2 and 14.
    local.tm_year = day.wYear - 1900;
    local.tm_mon = day.wMonth - 1;
    local.tm_mday = day.wDay;
    local.tm_hour = clock.wHour;
    local.tm_min = clock.wMinute;
    local.tm_sec = clock.wSecond;
    // -1 lets the runtime work out whether daylight saving applies on that day; a fixed 0 would
    // shift a summer start by an hour.
    local.tm_isdst = -1;
    return _mktime64(&local);
}

__time64_t CSchedulePage::LatestStart()
{
    struct tm latest = {};
    latest.tm_year = 2030 - 1900;
    latest.tm_mon = 11;
    latest.tm_mday = 31;
    latest.tm_hour = 23;
    latest.tm_min = 50;
    latest.tm_isdst = -1;
    return _mktime64(&latest);
}

void CSchedulePage::DoDataExchange(CDataExchange* pDX)
{
    CEmbeddedDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHEDULE_START_DATE, m_date);
    DDX_Control(pDX, IDC_SCHEDULE_START_TIME, m_time);
    // m_edits and m_spins have two entries, so a page's table may hold two intervals at most.
    for (int i = 0; i < m_nIntervals; ++i) {
        DDX_Control(pDX, static_cast<int>(m_pIntervals[i].nEdit), m_edits[i]);
        DDX_Control(pDX, static_cast<int>(m_pIntervals[i].nSpin), m_spins[i]);
    }
}

BOOL CSchedulePage::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    for (int i = 0; i < m_nIntervals; ++i) {
        m_spins[i].SetRange32(m_pIntervals[i].nLower, m_pIntervals[i].nUpper);
        m_spins[i].SetBase(10);
        m_spins[i].SetPos32(m_pIntervals[i].nInitial);
    }
    // OnInitDialog runs again if the window is created again for the same page object; the flag
    // keeps the children from being registered with m_resize twice.
    if (!m_bRegistered) {
        ::EnumChildWindows(m_hWnd, RegisterChild, reinterpret_cast<LPARAM>(&m_resize));
        m_bRegistered = TRUE;
    }
    StartToPickers(FALSE);
    return TRUE;
}

void CSchedulePage::StartToPickers(BOOL bLimit)
{
    __time64_t start = static_cast<__time64_t>(m_pSchedule->startTime);
    struct tm local = {};
    // A start that cannot be turned into a local date leaves the pickers as they are.
    if (_localtime64_s(&local, &start) != 0)
        return;
    COleDateTime value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (value.GetStatus() != COleDateTime::valid)
        return;
    m_date.SetTime(value);
    m_time.SetTime(value);
    // Only a load through ExchangePageData sets the limit, and only on the date picker: from the
    // present moment to LatestStart.
    if (bLimit) {
        const COleDateTime now = COleDateTime::GetCurrentTime();
        const COleDateTime latest(LatestStart());
        m_date.SetRange(&now, &latest);
    }
}

void CSchedulePage::PickersToStart()
{
    SYSTEMTIME day = {}, clock = {};
    // If either picker gives no valid time, the record keeps its earlier start.
    if (m_date.GetTime(&day) != GDT_VALID || m_time.GetTime(&clock) != GDT_VALID)
        return;
    const __time64_t start = LocalStart(day, clock);
    if (start != -1)
        m_pSchedule->startTime = start;
}

BOOL CSchedulePage::ExchangePageData(BOOL bSave)
{
    if (!UpdateData(bSave))
        return FALSE;
    if (!bSave) {
        StartToPickers(TRUE);
        // Runs before the edits are written, so that the page shows the interval the rule gives
        // and not the one it replaces.
        Normalize();
        for (int i = 0; i < m_nIntervals; ++i) {
            const int nValue = m_pSchedule->*m_pIntervals[i].pField;
            WriteNumber(m_edits[i], m_bShowAtLeastOne && nValue < 2 ? 1 : nValue);
        }
        LoadExtra();
        return TRUE;
    }
    // The record is written before the check, so a refused save has already changed the start, the
    // intervals and the extra fields.
    PickersToStart();
    for (int i = 0; i < m_nIntervals; ++i)
        m_pSchedule->*m_pIntervals[i].pField = ReadNumber(m_edits[i]);
    SaveExtra();
    BOOL bAccepted = TRUE;
    if (m_bChecked) {
        for (int i = 0; i < m_nIntervals; ++i) {
            const Interval& field = m_pIntervals[i];
            int& nValue = m_pSchedule->*field.pField;
            if (nValue >= field.nLower && nValue <= field.nUpper)
                continue;
            // A minutes value of -3 becomes 5 (nBelow) and 75 becomes 59 (nUpper); for hours, 0
            // becomes 1 and 30 becomes 23.
            nValue = nValue < field.nLower ? field.nBelow : field.nUpper;
            m_spins[i].SetPos32(nValue);
            WriteNumber(m_edits[i], nValue);
            bAccepted = FALSE;
        }
    }
    // The corrected numbers are now in both the record and the edits, so the user sees them and a
    // second save passes the check unless they are changed again.
    if (!bAccepted)
        return FALSE;
    Normalize();
    return TRUE;
}

// ---- The pages ---------------------------------------------------------------------------------

namespace {

// Minutes is the one interval where nBelow differs from the lower bound: 0 is allowed, as the
// seconds may carry the interval alone, but a negative number becomes 5.
const CSchedulePage::Interval kMinuteIntervals[] = {
    {IDC_SCHEDULE_MINUTES, IDC_SCHEDULE_MINUTES_SPIN, 0, 59, 5, &JBR_SCHEDULE::intervalMinutes, 5},
    {IDC_SCHEDULE_SECONDS, IDC_SCHEDULE_SECONDS_SPIN, 0, 59, 0, &JBR_SCHEDULE::intervalSeconds, 0},
};
const CSchedulePage::Interval kHourlyIntervals[] = {
    {IDC_SCHEDULE_HOURS, IDC_SCHEDULE_HOURS_SPIN, 1, 23, 1, &JBR_SCHEDULE::intervalHours, 1},
};
const CSchedulePage::Interval kDailyIntervals[] = {
    {IDC_SCHEDULE_DAYS, IDC_SCHEDULE_DAYS_SPIN, 1, 999, 1, &JBR_SCHEDULE::intervalDays, 1},
};
const CSchedulePage::Interval kWeeklyIntervals[] = {
    {IDC_SCHEDULE_WEEKS, IDC_SCHEDULE_WEEKS_SPIN, 1, 52, 1, &JBR_SCHEDULE::intervalWeeks, 1},
};
const CSchedulePage::Interval kMonthlyIntervals[] = {
    {IDC_SCHEDULE_MONTHS, IDC_SCHEDULE_MONTHS_SPIN, 1, 12, 1, &JBR_SCHEDULE::intervalMonths, 1},
    {IDC_SCHEDULE_DAY_NUMBER, IDC_SCHEDULE_DAY_NUMBER_SPIN, 1, 31, 1, &JBR_SCHEDULE::dayNumber, 1},
};

} // namespace

// With a count of 0 the interval loops do not run, so the NULL table is not read.
CScheduleOnce::CScheduleOnce(JBR_SCHEDULE* pSchedule) : CSchedulePage(IDD_SCHEDULE_ONCE, pSchedule, NULL, 0, FALSE, FALSE)
{
}

CScheduleMinute::CScheduleMinute(JBR_SCHEDULE* pSchedule)
    : CSchedulePage(IDD_SCHEDULE_MINUTE, pSchedule, kMinuteIntervals, 2, TRUE, FALSE)
{
}

// Each 0 is within its own range, so the range check lets 0 minutes with 0 seconds through;
// together they give no interval, and 5 minutes takes their place. 0 minutes with 30 seconds stays
// as it is.
void CScheduleMinute::Normalize()
{
    if (m_pSchedule->intervalMinutes == 0 && m_pSchedule->intervalSeconds == 0)
        m_pSchedule->intervalMinutes = 5;
}

CScheduleHourly::CScheduleHourly(JBR_SCHEDULE* pSchedule)
    : CSchedulePage(IDD_SCHEDULE_HOURLY, pSchedule, kHourlyIntervals, 1, TRUE, TRUE)
{
}

// The position here is the index into both m_days and dayOfWeekMask, so moving an id ties its
// check box to another day.
const UINT CScheduleDaily::s_dayIds[7] = {IDC_SCHEDULE_SUNDAY,   IDC_SCHEDULE_MONDAY, IDC_SCHEDULE_TUESDAY, IDC_SCHEDULE_WEDNESDAY,
                                          IDC_SCHEDULE_THURSDAY, IDC_SCHEDULE_FRIDAY, IDC_SCHEDULE_SATURDAY};

CScheduleDaily::CScheduleDaily(JBR_SCHEDULE* pSchedule)
    : CSchedulePage(IDD_SCHEDULE_DAILY, pSchedule, kDailyIntervals, 1, FALSE, TRUE)
{
}

void CScheduleDaily::DoDataExchange(CDataExchange* pDX)
{
    CSchedulePage::DoDataExchange(pDX);
    for (int i = 0; i < 7; ++i)
        DDX_Control(pDX, static_cast<int>(s_dayIds[i]), m_days[i]);
}

void CScheduleDaily::LoadExtra()
{
    // Any nonzero entry shows as checked, while a save writes back just 0 or 1.
    for (int i = 0; i < 7; ++i)
        m_days[i].SetCheck(m_pSchedule->dayOfWeekMask[i] != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CScheduleDaily::SaveExtra()
{
    for (int i = 0; i < 7; ++i)
        m_pSchedule->dayOfWeekMask[i] = m_days[i].GetCheck() == BST_CHECKED ? 1 : 0;
}

CScheduleWeekly::CScheduleWeekly(JBR_SCHEDULE* pSchedule)
    : CSchedulePage(IDD_SCHEDULE_WEEKLY, pSchedule, kWeeklyIntervals, 1, TRUE, TRUE)
{
}

CScheduleMonthly::CScheduleMonthly(JBR_SCHEDULE* pSchedule)
    : CSchedulePage(IDD_SCHEDULE_MONTHLY, pSchedule, kMonthlyIntervals, 2, TRUE, TRUE)
{
}
