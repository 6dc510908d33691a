/*
 * Keeps the frequency combo, the six schedule pages and the host's schedule record in step. One
 * index serves as combo entry, page number and slot of the mode table, and the pages are all built
 * on the same record. The mode table is empty until FillCombo runs, so IndexOfMode and ModeOf
 * answer 0 before that. The free functions below prepare and check the texts that go into the
 * record.
 */
#include "CScheduleFrequencies.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "ResourceText.h"
#include "WizardsIds.h"

namespace {

// The order must match kFrequencyCaptions and the page array in AddPages; a new frequency needs an
// entry at the same position in all three.
const int kFrequencyModes[] = {kScheduleOnce, kScheduleMinutes, kScheduleHourly, kScheduleDaily, kScheduleWeekly, kScheduleMonthly};
const UINT kFrequencyCaptions[] = {IDS_SCHEDULE_ONCE, IDS_SCHEDULE_MINUTES, IDS_SCHEDULE_HOURLY,
                                   IDS_SCHEDULE_DAILY, IDS_SCHEDULE_WEEKLY, IDS_SCHEDULE_MONTHLY};
const int kFrequencies = sizeof(kFrequencyModes) / sizeof(kFrequencyModes[0]);

} // namespace

CScheduleFrequencies::CScheduleFrequencies(JBR_SCHEDULE* pSchedule)
    : m_pSchedule(pSchedule), m_once(pSchedule), m_minute(pSchedule), m_hourly(pSchedule), m_daily(pSchedule), m_weekly(pSchedule),
      m_monthly(pSchedule)
{
    for (int i = 0; i < kMaxFrequencies; ++i) {
        m_modes[i] = 0;
        m_captions[i] = 0;
    }
}

void CScheduleFrequencies::AddPages(CWnd* pHost, UINT nPlaceholder)
{
    CEmbeddedDlg* pages[] = {&m_once, &m_minute, &m_hourly, &m_daily, &m_weekly, &m_monthly};
    for (CEmbeddedDlg* pPage : pages)
        m_pages.AddPage(pPage, pHost, nPlaceholder);
}

void CScheduleFrequencies::FillCombo(CComboBox& combo)
{
    for (int i = 0; i < kFrequencies; ++i) {
        m_modes[i] = kFrequencyModes[i];
        m_captions[i] = kFrequencyCaptions[i];
    }
    // InsertString puts the caption at exactly this position even in a sorted combo, where
    // AddString could move it away from its page.
    for (int i = 0; i < kMaxFrequencies; ++i)
        if (m_captions[i] != 0)
            combo.InsertString(i, LoadText(m_captions[i]));
}

int CScheduleFrequencies::IndexOfMode(int nMode) const
{
    // Free slots hold 0, and the first test keeps them from matching.
    for (int i = 0; i < kMaxFrequencies; ++i)
        if (m_modes[i] != 0 && m_modes[i] == nMode)
            return i;
    return 0;
}

int CScheduleFrequencies::ModeOf(int nIndex) const
{
    return nIndex >= 0 && nIndex < kMaxFrequencies ? m_modes[nIndex] : 0;
}

void CScheduleFrequencies::ChangeFrequency(int nIndex)
{
    if (m_pages.GetPage(nIndex) == NULL)
        return;
    if (CEmbeddedDlg* pCurrent = m_pages.GetPage(m_pages.GetCurrentIndex()))
        pCurrent->ExchangePageData(TRUE);
    // ShowPage may bring back the older start held by a hidden page. If the user has moved the
    // start from 09:00 to 18:00 and the next page still holds 09:00, the record is set to 18:00
    // again and that page is refreshed from it.
    const LONGLONG start = m_pSchedule->startTime;
    m_pages.ShowPage(nIndex);
    if (m_pSchedule->startTime != start) {
        m_pSchedule->startTime = start;
        if (CEmbeddedDlg* pShown = m_pages.GetPage(nIndex))
            pShown->ExchangePageData(FALSE);
    }
}

BOOL CScheduleFrequencies::StoreCurrent()
{
    // A refused value returns before schMode and the weekdays are touched.
    if (!m_pages.UpdateCurrentPageData(TRUE))
        return FALSE;
    m_pSchedule->schMode = ModeOf(m_pages.GetCurrentIndex());
    if (m_pSchedule->schMode != kScheduleDaily)
        for (int& day : m_pSchedule->dayOfWeekMask)
            day = 0;
    return TRUE;
}

CString ScheduleNameOfScript(LPCTSTR lpszScriptPath)
{
    CString name;
    GetFileTitleFromPath(lpszScriptPath, name);
    const int nMax = static_cast<int>(sizeof(JBR_SCHEDULE::schName) / sizeof(wchar_t)) - 1;
    if (name.GetLength() > nMax) {
        // With a limit of 99, a high surrogate at index 98 would lose its partner at index 99, so
        // only 98 units are kept.
        int nCut = nMax;
        if (IS_HIGH_SURROGATE(name[nCut - 1]))
            nCut--;  // the pair stays whole or goes whole
        name = name.Left(nCut);
    }
    return name;
}

namespace {

// Shared by the check and the write, so the length tested is that of the text stored.
CString RunAsText(const CJobScript& script)
{
    CString runAs = script.RunAsDomain;
    if (!runAs.IsEmpty())
        runAs += L"\\";
    return runAs + script.RunAsUser;
}

} // namespace

UINT CheckScheduleTexts(const CString& strScriptPath, const CJobScript& script)
{
    // The comparison is >= because the terminator needs a place too: a field of N characters holds
    // a text of N - 1.
    if (static_cast<size_t>(strScriptPath.GetLength()) >= sizeof(JBR_SCHEDULE::scriptPath) / sizeof(wchar_t))
        return IDS_SCHEDULE_PATH_TOO_LONG;
    if (static_cast<size_t>(RunAsText(script).GetLength()) >= sizeof(JBR_SCHEDULE::runAs) / sizeof(wchar_t))
        return IDS_SCHEDULE_RUNAS_TOO_LONG;
    return 0;
}

void WriteScheduleTexts(JBR_SCHEDULE& record, const CString& strScriptPath, const CJobScript& script)
{
    wcsncpy_s(record.scriptPath, _countof(record.scriptPath), strScriptPath, _TRUNCATE);
    // ScheduleNameOfScript has already limited the length, so the name fits without _TRUNCATE.
    wcscpy_s(record.schName, _countof(record.schName), ScheduleNameOfScript(strScriptPath));
    wcsncpy_s(record.runAs, _countof(record.runAs), RunAsText(script), _TRUNCATE);
}
