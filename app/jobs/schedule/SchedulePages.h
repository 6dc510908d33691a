#pragma once
// The schedule pages: one small embedded page per frequency, each editing the timing fields of
// one engine schedule record that the host owns (the start, and the interval of its frequency).
// A host builds all six pages from once to monthly over the same record, adds them in that order
// to one page set over its placeholder (page index + 1 = the record's schMode), shows the page
// of the chosen frequency and, on confirmation, saves the current page (a FALSE answer means the
// page corrected a value out of range and the host stays open); the host writes schMode and
// every other field. CScheduleNow ("run at once") has no controls and accepts everything.
#include <afxwin.h>
#include <afxcmn.h>
#include <afxdtctl.h>
#include "CEmbeddedDialog.h"
#include "JbrRecords.h"

// The frequencies, as the record's schMode holds them.
enum ScheduleMode
{
    kScheduleOnce = 1,
    kScheduleMinutes = 2,
    kScheduleHourly = 3,
    kScheduleDaily = 4,
    kScheduleWeekly = 5,
    kScheduleMonthly = 6
};

class CScheduleNow : public CEmbeddedDialog
{
public:
    explicit CScheduleNow(JBR_SCHEDULE* pSchedule);
    BOOL ExchangePageData(BOOL bSave) override;

protected:
    JBR_SCHEDULE* m_pSchedule;
};

// What the pages with controls share: the start pickers, the interval edits with their spins
// (a table per page), the resize registration and the exchange.
class CSchedulePage : public CEmbeddedDialog
{
public:
    // One interval edit with its spin: the range and the spin's first position, the field it
    // edits, and what a value below the range becomes (the lower bound, or 5 for minutes).
    struct Interval
    {
        UINT nEdit;
        UINT nSpin;
        int nLower;
        int nUpper;
        int nInitial;
        int JBR_SCHEDULE::*pField;
        int nBelow;
    };

    CSchedulePage(UINT nTemplate, JBR_SCHEDULE* pSchedule, const Interval* pIntervals, int nIntervals,
                  BOOL bChecked, BOOL bShowAtLeastOne);
    BOOL ExchangePageData(BOOL bSave) override;

    // The latest start the date picker offers: 31 December 2030, 23:50:00 local time.
    static __time64_t LatestStart();
    // The start a day and a clock time give in local time (the clock's own date is ignored); -1
    // when the calendar cannot hold it.
    static __time64_t LocalStart(const SYSTEMTIME& day, const SYSTEMTIME& clock);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The daily page's weekdays; the others have none.
    virtual void LoadExtra() {}
    virtual void SaveExtra() {}
    // The minute page's rule for 0 minutes and 0 seconds.
    virtual void Normalize() {}

    void StartToPickers(BOOL bLimit);
    void PickersToStart();

    CDateTimeCtrl m_date;
    CDateTimeCtrl m_time;
    CEdit m_edits[2];
    CSpinButtonCtrl m_spins[2];
    BOOL m_bRegistered;
    JBR_SCHEDULE* m_pSchedule;
    const Interval* m_pIntervals;
    int m_nIntervals;
    BOOL m_bChecked;         // the save corrects and refuses values out of range
    BOOL m_bShowAtLeastOne;  // a stored value below 1 shows as 1
};

class CScheduleOnce : public CSchedulePage
{
public:
    explicit CScheduleOnce(JBR_SCHEDULE* pSchedule);
};

class CScheduleMinute : public CSchedulePage
{
public:
    explicit CScheduleMinute(JBR_SCHEDULE* pSchedule);

protected:
    void Normalize() override;
};

class CScheduleHourly : public CSchedulePage
{
public:
    explicit CScheduleHourly(JBR_SCHEDULE* pSchedule);
};

class CScheduleDaily : public CSchedulePage
{
public:
    explicit CScheduleDaily(JBR_SCHEDULE* pSchedule);
    // The check boxes of dayOfWeekMask entries 0 to 6 (Sunday to Saturday).
    static const UINT s_dayIds[7];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void LoadExtra() override;
    void SaveExtra() override;
    CButton m_days[7];
};

class CScheduleWeekly : public CSchedulePage
{
public:
    explicit CScheduleWeekly(JBR_SCHEDULE* pSchedule);
};

class CScheduleMonthly : public CSchedulePage
{
public:
    explicit CScheduleMonthly(JBR_SCHEDULE* pSchedule);
};
