#pragma once
// The frequencies of a schedule as its hosts offer them (the schedule dialog, the last page of
// the disaster-recovery wizard): the six schedule pages from once to monthly over the host's
// record, in one page set on the host's placeholder, the frequency table with its captions in
// the host's combo box (entry i shows page i), and the record's engine texts. A host
//
//     m_frequencies.AddPages(this, IDC_SCHEDULE_PAGE);       // in OnInitDialog
//     m_frequencies.FillCombo(m_cbFrequency);
//     m_frequencies.ChangeFrequency(m_frequencies.IndexOfMode(record.schMode));
//     ...on CBN_SELCHANGE: m_frequencies.ChangeFrequency(m_cbFrequency.GetCurSel());
//     ...on OK: m_frequencies.StoreCurrent() (FALSE: a value was corrected, stay), then
//               CheckScheduleTexts, WriteScheduleTexts and the engine.
#include <afxwin.h>
#include "CEmbeddedPageSet.h"
#include "SchedulePages.h"

class CJobScript;

class CScheduleFrequencies
{
public:
    enum { kMaxFrequencies = 16 };

    explicit CScheduleFrequencies(JBR_SCHEDULE* pSchedule);
    CScheduleFrequencies(const CScheduleFrequencies&) = delete;
    CScheduleFrequencies& operator=(const CScheduleFrequencies&) = delete;

    // Creates the six pages hidden over the host's placeholder, once to monthly.
    void AddPages(CWnd* pHost, UINT nPlaceholder);
    // Fills the frequency table and inserts each frequency's caption at its slot of the combo.
    void FillCombo(CComboBox& combo);
    // The slot of a schedule mode (0, the first frequency, when no slot has it).
    int IndexOfMode(int nMode) const;
    // The schedule mode of a slot (0 for none).
    int ModeOf(int nIndex) const;
    // Shows the page of the slot. The start the user set on the page shown goes with him: the
    // page set saves every hidden page too, whose pickers still hold the start they were last
    // shown with.
    void ChangeFrequency(int nIndex);
    // Saves only the page shown into the record (the hidden pages hold older starts) and sets
    // schMode from its slot; weekdays stay only on a daily schedule (a weekly one runs on its
    // start's weekday). FALSE when the page corrected a value out of range: the host stays.
    BOOL StoreCurrent();

    CEmbeddedPageSet& Pages() { return m_pages; }

private:
    JBR_SCHEDULE* m_pSchedule;
    int m_modes[kMaxFrequencies];
    UINT m_captions[kMaxFrequencies];
    CScheduleOnce m_once;
    CScheduleMinute m_minute;
    CScheduleHourly m_hourly;
    CScheduleDaily m_daily;
    CScheduleWeekly m_weekly;
    CScheduleMonthly m_monthly;
    CEmbeddedPageSet m_pages;
};

// The schedule's name from its job script's path: the file title, at most the record's 99
// characters, never cut inside a character (a surrogate pair stays whole or goes whole).
CString ScheduleNameOfScript(LPCTSTR lpszScriptPath);

// Whether the record can hold the script path and the run-as account (domain, "\" when there is
// one, user) of the job script whole: a cut one would name another. 0 when it can, else the text
// to show (IDS_SCHEDULE_PATH_TOO_LONG, IDS_SCHEDULE_RUNAS_TOO_LONG).
UINT CheckScheduleTexts(const CString& strScriptPath, const CJobScript& script);
// Writes the script path, the schedule's name and the run-as account into the record (after
// CheckScheduleTexts accepted them).
void WriteScheduleTexts(JBR_SCHEDULE& record, const CString& strScriptPath, const CJobScript& script);
