// The start-up wizard's schedule page and its daily, weekly, monthly and blank sub-pages.
#include "CSWizCommonSched.h"
#include "CEngineAccess.h"
#include "CBackupSettings.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CSuperWiz.h"
#include "OptionsIds.h"
#include "schedule/SchedulePages.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <memory>
#include <time.h>

namespace {

// Collects when a job runs and under which account, and leaves the result in one schedule record
// and in the job script. The schedule page owns that record and hands its address to four
// sub-pages, which fill their controls from it and write them back. When the page is shown with
// its refresh flag set, LoadFromJob takes the record from defaults or from the engine's schedule
// for the opened script. The check box and the frequency combo pick the visible sub-page;
// OnWizardNext then saves the current one, checks the account with the engine and returns -1 if
// something is refused. Day numbers run from 0 for Sunday to 6 for Saturday in the name table, the
// combos, the check boxes and the record's mask.
const UINT kDayNames[7] = {IDS_SWIZ_SUNDAY, IDS_SWIZ_MONDAY, IDS_SWIZ_TUESDAY, IDS_SWIZ_WEDNESDAY, IDS_SWIZ_THURSDAY, IDS_SWIZ_FRIDAY, IDS_SWIZ_SATURDAY};
// Both tables are indexed by kDaily, kWeekly and kMonthly, so their order must follow that enum.
const int kModes[3] = {kScheduleDaily, kScheduleWeekly, kScheduleMonthly};
const UINT kFrequencyTexts[3] = {IDS_SCHEDULE_DAILY, IDS_SCHEDULE_WEEKLY, IDS_SCHEDULE_MONTHLY};

// The day names without their mnemonic ampersand, for the day combos.
void FillDays(CComboBox* pCombo)
{
    if (pCombo == NULL)
        return;
    pCombo->ResetContent();
    for (UINT nText : kDayNames) {
        CString name = LoadText(nText);
        name.Remove(L'&');
        // The combo's index is later used as the day number, so the entries must stay in table
        // order and the combo must not sort them.
        pCombo->AddString(name);
    }
    pCombo->SetCurSel(0);
}

void CopyText(wchar_t* pField, size_t nCapacity, const CString& strText)
{
    // wcsncpy writes no terminator when the text fills the count, so the last element is set by
    // hand. With a capacity of 100, at most 99 characters survive. Shorter text is padded with
    // zeros, which wipes what the field held before. The capacity must be at least 1.
    wcsncpy(pField, strText.GetString(), nCapacity - 1);
    pField[nCapacity - 1] = L'\0';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sub-pages

CSWizSchedSub::CSWizSchedSub(UINT nTemplate, UINT nPickerId, JBR_SCHEDULE* pRecord)
    : CEmbeddedDialog(nTemplate, NULL), m_pRecord(pRecord), m_nPickerId(nPickerId), m_bAnchorsAdded(FALSE)
{
}

BOOL CSWizSchedSub::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The blank sub-page passes 0 as its picker id and has no time range to set.
    if (m_nPickerId != 0) {
        CWnd* pPicker = GetDlgItem(m_nPickerId);
        if (pPicker != NULL) {
            // range[0] is the earliest time the picker accepts, the moment the page is created,
            // and range[1] the latest.
            SYSTEMTIME range[2] = {};
            ::GetLocalTime(&range[0]);
            const __time64_t latest = CSchedulePage::LatestStart();
            struct tm local = {};
            if (_localtime64_s(&local, &latest) == 0) {
                // struct tm counts years from 1900 and months from 0, while SYSTEMTIME takes both
                // as written: tm_year 130 and tm_mon 11 become 2030 and 12.
                range[1].wYear = static_cast<WORD>(local.tm_year + 1900);
                range[1].wMonth = static_cast<WORD>(local.tm_mon + 1);
                range[1].wDay = static_cast<WORD>(local.tm_mday);
                range[1].wHour = static_cast<WORD>(local.tm_hour);
                range[1].wMinute = static_cast<WORD>(local.tm_min);
                pPicker->SendMessage(DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
            }
        }
    }
    return TRUE;
}

// Turns the record's UTC seconds into local time for the picker. If there is no picker or the time
// can't be converted, the picker keeps what it shows.
void CSWizSchedSub::LoadRecord()
{
    CWnd* pPicker = GetDlgItem(m_nPickerId);
    if (pPicker == NULL)
        return;
    __time64_t start = static_cast<__time64_t>(m_pRecord->startTime);
    struct tm local = {};
    if (_localtime64_s(&local, &start) != 0)
        return;
    SYSTEMTIME value = {};
    value.wYear = static_cast<WORD>(local.tm_year + 1900);
    value.wMonth = static_cast<WORD>(local.tm_mon + 1);
    value.wDay = static_cast<WORD>(local.tm_mday);
    value.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    value.wHour = static_cast<WORD>(local.tm_hour);
    value.wMinute = static_cast<WORD>(local.tm_min);
    value.wSecond = static_cast<WORD>(local.tm_sec);
    pPicker->SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&value));
}

BOOL CSWizSchedSub::SaveRecord()
{
    CWnd* pPicker = GetDlgItem(m_nPickerId);
    SYSTEMTIME value = {};
    // DTM_GETSYSTEMTIME gives GDT_VALID only when the picker holds a time. Otherwise the record's
    // start stays as it was, and that isn't reported as a correction.
    if (pPicker == NULL || pPicker->SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&value)) != GDT_VALID)
        return TRUE;
    const __time64_t start = CSchedulePage::LocalStart(value, value);
    // -1 marks a start that could not be worked out; the old one is kept rather than overwritten
    // with it.
    if (start != -1)
        m_pRecord->startTime = start;
    return TRUE;
}

const UINT CSWizSchedDaily::s_dayIds[7] = {IDC_SWIZ_DAY_SUNDAY,    IDC_SWIZ_DAY_MONDAY, IDC_SWIZ_DAY_TUESDAY, IDC_SWIZ_DAY_WEDNESDAY,
                                          IDC_SWIZ_DAY_THURSDAY, IDC_SWIZ_DAY_FRIDAY, IDC_SWIZ_DAY_SATURDAY};

CSWizSchedDaily::CSWizSchedDaily(JBR_SCHEDULE* pRecord)
    : CSWizSchedSub(IDD_SWIZ_SCHED_DAILY, IDC_SWIZ_DAILY_TIME, pRecord), m_bFullBackupDay(FALSE), m_nWizardPath(0)
{
}

BOOL CSWizSchedDaily::OnInitDialog()
{
    CSWizSchedSub::OnInitDialog();
    // The flag lives in the object, not the window, so the label is given to the resizer once even
    // if the dialog is initialised again.
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_DAILY_TIME_LABEL, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    SetFullBackupDay(FALSE);
    SetDlgItemText(IDC_SWIZ_DAILY_TIME_LABEL, LoadText(IDS_SWIZ_START_AT));
    SetDlgItemText(IDC_SWIZ_DAILY_DAYS_LABEL, LoadText(IDS_SWIZ_DAYS_LABEL));
    SetDlgItemText(IDC_SWIZ_DAILY_FULL_NOTE, LoadText(IDS_SWIZ_FULL_NOTE));
    SetDlgItemText(IDC_SWIZ_DAILY_FULL_DAY_LABEL, LoadText(IDS_SWIZ_FULL_DAY));
    SetDlgItemText(IDC_SWIZ_DAILY_NOTE, LoadText(IDS_SWIZ_DAILY_NOTE));
    for (int i = 0; i < 7; i++)
        SetDlgItemText(s_dayIds[i], LoadText(kDayNames[i]));
    FillDays(static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DAILY_FULL_DAY)));
    return TRUE;
}

BOOL CSWizSchedDaily::OnSetActive()
{
    // The schedule page sets m_nWizardPath just before it calls this, so the path tested here is
    // the current one.
    const BOOL bShow = m_nWizardPath != CSuperWiz::kOnline && m_nWizardPath != CSuperWiz::kCopy;
    // The full-backup box's text is a static of its own: it goes with the box, as its day does.
    for (UINT nId : {IDC_SWIZ_DAILY_DAYS_LABEL, IDC_SWIZ_DAILY_FULL, IDC_SWIZ_DAILY_FULL_NOTE})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    // The day combo and its label need both a path that offers the full-backup box and a tick in
    // that box.
    for (UINT nId : {IDC_SWIZ_DAILY_FULL_DAY, IDC_SWIZ_DAILY_FULL_DAY_LABEL})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->ShowWindow(bShow && m_bFullBackupDay ? SW_SHOW : SW_HIDE);
    return 1;
}

// Keeps the member, the check box and the visibility of the day combo in step. Both the user's
// click and LoadFromJob come through here, so change the state through this method rather than
// through the member alone.
void CSWizSchedDaily::SetFullBackupDay(BOOL bChecked)
{
    m_bFullBackupDay = bChecked;
    CheckDlgButton(IDC_SWIZ_DAILY_FULL, bChecked ? BST_CHECKED : BST_UNCHECKED);
    for (UINT nId : {IDC_SWIZ_DAILY_FULL_DAY, IDC_SWIZ_DAILY_FULL_DAY_LABEL})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->ShowWindow(bChecked ? SW_SHOW : SW_HIDE);
}

int CSWizSchedDaily::FullDay() const
{
    const CComboBox* pCombo = static_cast<const CComboBox*>(GetDlgItem(IDC_SWIZ_DAILY_FULL_DAY));
    const int nDay = pCombo != NULL ? pCombo->GetCurSel() : 0;
    // GetCurSel gives -1 when nothing is selected; that falls back to 0, so callers can index a
    // seven-day array with the result.
    return nDay >= 0 && nDay < 7 ? nDay : 0;
}

void CSWizSchedDaily::SelectFullDay(int nDay)
{
    if (CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_DAILY_FULL_DAY)))
        pCombo->SetCurSel(nDay >= 0 && nDay < 7 ? nDay : 0);
}

BOOL CSWizSchedDaily::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_DAILY_FULL && HIWORD(wParam) == BN_CLICKED) {
        SetFullBackupDay(IsDlgButtonChecked(IDC_SWIZ_DAILY_FULL) == BST_CHECKED);
        return TRUE;
    }
    return CSWizSchedSub::OnCommand(wParam, lParam);
}

void CSWizSchedDaily::LoadRecord()
{
    // The base sets only the time; the seven day boxes are this page's own part of the record.
    CSWizSchedSub::LoadRecord();
    for (int i = 0; i < 7; i++)
        CheckDlgButton(s_dayIds[i], m_pRecord->dayOfWeekMask[i] ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CSWizSchedDaily::SaveRecord()
{
    CSWizSchedSub::SaveRecord();
    // An interval of one day leaves the choice of days to the mask, where all seven slots are
    // rewritten so that none keeps a value from another frequency.
    m_pRecord->intervalDays = 1;
    for (int i = 0; i < 7; i++)
        m_pRecord->dayOfWeekMask[i] = IsDlgButtonChecked(s_dayIds[i]) == BST_CHECKED ? 1 : 0;
    return TRUE;
}

CSWizSchedWeekly::CSWizSchedWeekly(JBR_SCHEDULE* pRecord) : CSWizSchedSub(IDD_SWIZ_SCHED_WEEKLY, IDC_SWIZ_WEEKLY_TIME, pRecord)
{
}

BOOL CSWizSchedWeekly::OnInitDialog()
{
    CSWizSchedSub::OnInitDialog();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_WEEKLY_TIME_LABEL, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    SetDlgItemText(IDC_SWIZ_WEEKLY_TIME_LABEL, LoadText(IDS_SWIZ_START_AT));
    SetDlgItemText(IDC_SWIZ_WEEKLY_DAY_LABEL, LoadText(IDS_SWIZ_WEEKLY_DAY));
    // This page doesn't override LoadRecord: its day comes from the job's WizWeeklyDay through
    // SelectDay, not from the record's mask.
    FillDays(static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_WEEKLY_DAY)));
    return TRUE;
}

int CSWizSchedWeekly::Day() const
{
    const CComboBox* pCombo = static_cast<const CComboBox*>(GetDlgItem(IDC_SWIZ_WEEKLY_DAY));
    const int nDay = pCombo != NULL ? pCombo->GetCurSel() : 0;
    return nDay >= 0 && nDay < 7 ? nDay : 0;
}

void CSWizSchedWeekly::SelectDay(int nDay)
{
    if (CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_SWIZ_WEEKLY_DAY)))
        pCombo->SetCurSel(nDay >= 0 && nDay < 7 ? nDay : 0);
}

BOOL CSWizSchedWeekly::SaveRecord()
{
    CSWizSchedSub::SaveRecord();
    m_pRecord->intervalWeeks = 1;
    const int nDay = Day();
    // Exactly one day ends up set. With Day() returning 3, slot 3 becomes 1 and the other six 0,
    // which also clears the all-days mask that DefaultRecord puts in.
    for (int i = 0; i < 7; i++)
        m_pRecord->dayOfWeekMask[i] = i == nDay ? 1 : 0;
    return TRUE;
}

CSWizSchedMonthly::CSWizSchedMonthly(JBR_SCHEDULE* pRecord) : CSWizSchedSub(IDD_SWIZ_SCHED_MONTHLY, IDC_SWIZ_MONTHLY_TIME, pRecord)
{
}

BOOL CSWizSchedMonthly::OnInitDialog()
{
    CSWizSchedSub::OnInitDialog();
    if (CSpinButtonCtrl* pSpin = static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SWIZ_MONTHLY_SPIN))) {
        // UDM_SETRANGE32 takes the lower limit in wParam and the upper in lParam. These limits are
        // the same as the ones SaveRecord enforces, since a number typed into the field can lie
        // outside them.
        pSpin->SendMessage(UDM_SETRANGE32, 1, 31);
        pSpin->SendMessage(UDM_SETBASE, 10, 0);
        pSpin->SendMessage(UDM_SETPOS32, 0, 1);
    }
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_MONTHLY_TIME_LABEL, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    SetDlgItemText(IDC_SWIZ_MONTHLY_TIME_LABEL, LoadText(IDS_SWIZ_START_AT));
    SetDlgItemText(IDC_SWIZ_MONTHLY_DAY_LABEL, LoadText(IDS_SWIZ_MONTHLY_DAY));
    return TRUE;
}

void CSWizSchedMonthly::LoadRecord()
{
    CSWizSchedSub::LoadRecord();
    // A cleared record has day 0, which is no day of a month, so anything below 2 is shown as 1.
    SetDlgItemInt(IDC_SWIZ_MONTHLY_DAY, m_pRecord->dayNumber < 2 ? 1 : m_pRecord->dayNumber, TRUE);
}

// Clamps the typed day to 1 to 31 and returns FALSE if it had to change it. Typing 45 stores 31,
// shows 31 and returns FALSE; an unreadable field reads as 0 and becomes 1 in the same way. As the
// field then holds the corrected value, a second Next is accepted.
BOOL CSWizSchedMonthly::SaveRecord()
{
    CSWizSchedSub::SaveRecord();
    m_pRecord->intervalMonths = 1;
    BOOL bRead = FALSE;
    int nDay = static_cast<int>(GetDlgItemInt(IDC_SWIZ_MONTHLY_DAY, &bRead, TRUE));
    const int nTyped = nDay;
    if (nDay < 1)
        nDay = 1;
    if (nDay > 31)
        nDay = 31;
    // The record gets the corrected day even when FALSE is returned, so it never holds a day
    // outside the range after a save.
    m_pRecord->dayNumber = nDay;
    if (nDay != nTyped || !bRead) {
        if (CWnd* pSpin = GetDlgItem(IDC_SWIZ_MONTHLY_SPIN))
            pSpin->SendMessage(UDM_SETPOS32, 0, nDay);
        SetDlgItemInt(IDC_SWIZ_MONTHLY_DAY, nDay, TRUE);
        return FALSE;
    }
    return TRUE;
}

CSWizSchedBlank::CSWizSchedBlank(JBR_SCHEDULE* pRecord) : CSWizSchedSub(IDD_SWIZ_SCHED_BLANK, 0, pRecord)
{
}

// ---------------------------------------------------------------------------------------------
// The schedule page

BEGIN_MESSAGE_MAP(CSWizCommonSched, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizCommonSched::CSWizCommonSched(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_SCHED, NULL), m_bExistingSchedule(FALSE), m_bNeedsRefresh(FALSE), m_bNewJob(TRUE), m_pWizard(pWizard),
      m_pSelection(pSelection), m_daily(&m_record), m_weekly(&m_record), m_monthly(&m_record), m_blank(&m_record), m_nRunAsChoice(0),
      m_bAnchorsAdded(FALSE), m_nFrequency(0), m_nWizardPath(0), m_nWeeklyDay(0), m_nBackupModel(0), m_nKeptMode(0)
{
    // The sub-pages hold the address of m_record, so its contents may be replaced at any time but
    // the record itself must stay in place as long as they live.
    memset(&m_record, 0, sizeof(m_record));
}

CSWizCommonSched::~CSWizCommonSched()
{
}

CString CSWizCommonSched::FitRecordText(const CString& strText)
{
    // The limit comes from the field's own size, less one for the terminator, so it follows a
    // change to the record. A 120-character name is cut to 99, or to 98 if the 99th character is
    // the first half of a surrogate pair.
    const int nMax = static_cast<int>(sizeof(JBR_SCHEDULE::schName) / sizeof(wchar_t)) - 1;
    if (strText.GetLength() <= nMax)
        return strText;
    int nLength = nMax;
    // Never keep the first half of a surrogate pair without its second.
    if (IS_HIGH_SURROGATE(strText[nLength - 1]))
        nLength--;
    return strText.Left(nLength);
}

void CSWizCommonSched::DefaultRecord()
{
    memset(&m_record, 0, sizeof(m_record));
    m_record.schMode = kScheduleDaily;
    // 3600 + 86400 seconds puts the default start 25 hours from now, which is tomorrow, one hour
    // later than the present time.
    m_record.startTime = _time64(NULL) + 3600 + 86400;
    for (int& day : m_record.dayOfWeekMask)
        day = 1;
}

BOOL CSWizCommonSched::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // This record only gives the controls something valid to start from; LoadFromJob replaces it
    // at the first refresh.
    memset(&m_record, 0, sizeof(m_record));
    m_record.schMode = kScheduleDaily;
    m_record.startTime = _time64(NULL) + 3600;
    // Pages are shown by index, so they must be added in the order of kDaily, kWeekly, kMonthly
    // and kBlank.
    for (CEmbeddedDlg* pPage : {static_cast<CEmbeddedDlg*>(&m_daily), static_cast<CEmbeddedDlg*>(&m_weekly),
                                static_cast<CEmbeddedDlg*>(&m_monthly), static_cast<CEmbeddedDlg*>(&m_blank)})
        m_subPages.AddPage(pPage, this, IDC_SWIZ_SCHED_PAGE);
    m_frequency.SubclassDlgItem(IDC_SWIZ_SCHED_FREQUENCY, this);
    m_runAs.SubclassDlgItem(IDC_SWIZ_SCHED_RUNAS, this);
    for (UINT nText : kFrequencyTexts)
        m_frequency.AddString(LoadText(nText));
    m_nFrequency = kDaily;
    m_frequency.SetCurSel(kDaily);
    m_subPages.ShowPage(kDaily);
    m_runAs.AddString(LoadText(IDS_SWIZ_RUNAS_LOGGED_ON));
    m_runAs.AddString(LoadText(IDS_SWIZ_RUNAS_ACCOUNT));
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_SCHED_TITLE, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_SCHED_TITLE, this);
    m_runAsTitle.SubclassDlgItem(IDC_SWIZ_SCHED_RUNAS_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_SCHED_TITLE);
    SetPageTitle(m_runAsTitle, IDS_SWIZ_RUNAS_TITLE);
    SetDlgItemText(IDC_SWIZ_SCHED_FREQUENCY_LABEL, LoadText(IDS_SWIZ_FREQUENCY));
    SetDlgItemText(IDC_SWIZ_SCHED_RUNAS_LABEL, LoadText(IDS_SWIZ_RUNAS_LABEL));
    SetDlgItemText(IDC_SWIZ_SCHED_USER_LABEL, LoadText(IDS_SWIZ_USER_LABEL));
    SetDlgItemText(IDC_SWIZ_SCHED_PASSWORD_LABEL, LoadText(IDS_SWIZ_PASSWORD_LABEL));
    SetDlgItemText(IDC_SWIZ_SCHED_DOMAIN_LABEL, LoadText(IDS_SWIZ_DOMAIN_LABEL));
    const CJobScript& job = m_pSelection->Script();
    // The account choice is preselected only if the job doesn't run as the logged-on user and
    // names a user.
    m_nRunAsChoice = job.RunAsLoggedIn ? 0 : (!job.RunAsUser.IsEmpty() ? 1 : 0);
    m_runAs.SetCurSel(m_nRunAsChoice);
    ApplyRunAsChoice();
    CheckDlgButton(IDC_SWIZ_SCHED_USE, BST_CHECKED);
    // Needs the combo filled, the sub-pages added and the box ticked, as it reads all three; hence
    // its place at the end.
    ApplyScheduleCheck();
    return TRUE;
}

BOOL CSWizCommonSched::OnSetActive()
{
    m_nWizardPath = m_pWizard->m_nWizardPath;
    const BOOL bCopy = m_nWizardPath == CSuperWiz::kCopy;
    SetPageTitle(m_title, bCopy ? IDS_SWIZ_SCHED_COPY_TITLE : IDS_SWIZ_SCHED_TITLE);
    SetDlgItemText(IDC_SWIZ_SCHED_USE, LoadText(bCopy ? IDS_SWIZ_SCHED_COPY_USE : IDS_SWIZ_SCHED_USE));
    // Runs the frequency step again, as if the user had picked the current entry, so that the
    // daily sub-page learns the path, which may have changed since the last visit.
    OnFrequencyChange();
    return 1;
}

void CSWizCommonSched::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    // The flag is cleared before loading, so the job is read once per request. Showing the page
    // again without a new request keeps what the user has entered.
    if (bShow && m_bNeedsRefresh) {
        m_bNeedsRefresh = FALSE;
        LoadFromJob();
    }
}

void CSWizCommonSched::LoadFromJob()
{
    CJobScript& job = m_pSelection->Script();
    m_bExistingSchedule = FALSE;
    m_nKeptMode = 0;
    // The defaults go in first, so a new job, or an opened one without a schedule in the engine,
    // still has a complete record.
    DefaultRecord();
    if (m_bNewJob) {
        job.WizUseScheduler = 1;
    } else if (job.WizUseScheduler == 1) {
        // The job's own flag isn't enough: it is turned off here and comes back on only if the
        // engine has a schedule for the opened script. With no engine, the job shows as
        // unscheduled.
        job.WizUseScheduler = 0;
        CControl* pEngine = CEngineAccess::CurrentControl();
        std::unique_ptr<JBR_SCHEDULE> found(new JBR_SCHEDULE());
        // Walks the engine's schedules by index until a call returns something other than 0. Paths
        // are compared without regard to case, and the first match is copied whole, including the
        // id.
        for (int i = 0; pEngine != NULL && pEngine->JbrGetScheduleByIndex(i, found.get()) == 0; i++) {
            if (found->id != 0 && m_pWizard->m_strOpenedScript.CompareNoCase(found->scriptPath) == 0) {
                m_record = *found;
                job.WizUseScheduler = 1;
                m_bExistingSchedule = TRUE;
                break;
            }
            // The buffer is used again for the next index, so it is cleared to keep this entry's
            // values out of it.
            memset(found.get(), 0, sizeof(JBR_SCHEDULE));
        }
    }
    // The sub-pages are all loaded, not just the visible one, so switching frequency later shows
    // the same start time.
    m_daily.LoadRecord();
    m_weekly.LoadRecord();
    m_monthly.LoadRecord();
    m_nWeeklyDay = job.WizWeeklyDay;
    m_nBackupModel = job.WizBackupModel;
    m_daily.SetFullBackupDay(m_nBackupModel == 1);
    m_daily.SelectFullDay(m_nWeeklyDay);
    m_weekly.SelectDay(m_nWeeklyDay);

    CheckDlgButton(IDC_SWIZ_SCHED_USE, job.WizUseScheduler ? BST_CHECKED : BST_UNCHECKED);
    if (m_record.schMode >= kScheduleDaily && m_record.schMode <= kScheduleMonthly) {
        // Relies on the three modes being consecutive: with daily at 4, a weekly record of 5 gives
        // index 1, which is kWeekly.
        m_nFrequency = m_record.schMode - kScheduleDaily;
    } else {
        // A schedule made in the Schedule view with another frequency: it keeps its own
        // frequency and timing unless the user picks one here.
        m_nKeptMode = m_record.schMode;
        m_nFrequency = kDaily;
    }
    m_frequency.SetCurSel(m_nFrequency);
    ApplyScheduleCheck();

    if (m_bNewJob) {
        if (IAppContext* pApp = AppContext())
            pApp->SetDefaultRunAsAccount(job);
        // Must follow the call above, so that a new job starts as the logged-on user whatever that
        // call put into the job.
        job.RunAsLoggedIn = 1;
    }
    m_strDomain = job.RunAsDomain;
    m_strUser = job.RunAsUser;
    m_strPassword = job.RunAsPassword;
    SetDlgItemText(IDC_SWIZ_SCHED_DOMAIN, m_strDomain);
    SetDlgItemText(IDC_SWIZ_SCHED_USER, m_strUser);
    SetDlgItemText(IDC_SWIZ_SCHED_PASSWORD, m_strPassword);
    m_nRunAsChoice = job.RunAsLoggedIn ? 0 : 1;
    m_runAs.SetCurSel(m_nRunAsChoice);
    ApplyRunAsChoice();
}

void CSWizCommonSched::ShowFrequency(int nIndex)
{
    m_subPages.ShowPage(nIndex);
}

void CSWizCommonSched::ApplyScheduleCheck()
{
    const BOOL bChecked = IsDlgButtonChecked(IDC_SWIZ_SCHED_USE) == BST_CHECKED;
    GetDlgItem(IDC_SWIZ_SCHED_FREQUENCY_LABEL)->EnableWindow(bChecked);
    m_frequency.EnableWindow(bChecked);
    if (bChecked) {
        // While the box is clear, activating the page can store the "not scheduled" entry's index,
        // 3, as the frequency. Ticking the box again then starts from daily.
        if (m_nFrequency == kBlank)
            m_nFrequency = kDaily;
        // The combo has three entries while scheduling is on and a fourth, "not scheduled", while
        // it is off. Checking the count first keeps repeated calls from adding it twice or
        // deleting a real frequency.
        if (m_frequency.GetCount() > 3)
            m_frequency.DeleteString(3);
        if (m_nKeptMode != 0) {
            // No entry stands for a kept frequency, so the combo shows no selection over the blank
            // sub-page.
            m_frequency.SetCurSel(-1);
            ShowFrequency(kBlank);
        } else {
            m_frequency.SetCurSel(m_nFrequency);
            ShowFrequency(m_nFrequency);
        }
    } else {
        if (m_frequency.GetCount() == 3)
            m_frequency.InsertString(3, LoadText(IDS_SWIZ_NOT_SCHEDULED));
        m_frequency.SetCurSel(3);
        ShowFrequency(kBlank);
    }
}

void CSWizCommonSched::OnFrequencyChange()
{
    const int nIndex = m_frequency.GetCurSel();
    // No selection means a kept frequency is showing. Returning here leaves it untouched when the
    // page is merely activated.
    if (nIndex < 0)
        return;
    if (IAppContext* pApp = AppContext())
        pApp->SetDefaultRunAsAccount(m_pSelection->Script());
    ShowFrequency(nIndex);
    m_nFrequency = nIndex;
    if (nIndex == kDaily) {
        m_daily.m_nWizardPath = m_nWizardPath;
        m_daily.OnSetActive();
    }
    // Puts the page's own choice back after the default account call, and ApplyRunAsChoice writes
    // it to the job again.
    m_runAs.SetCurSel(m_nRunAsChoice);
    ApplyRunAsChoice();
}

void CSWizCommonSched::ApplyRunAsChoice()
{
    // Anything but index 1, including no selection, counts as the logged-on user. The choice goes
    // into the job at once, and OnWizardNext reads it from there.
    m_nRunAsChoice = m_runAs.GetCurSel() == 1 ? 1 : 0;
    m_pSelection->Script().RunAsLoggedIn = m_nRunAsChoice == 0 ? 1 : 0;
    for (UINT nId : {IDC_SWIZ_SCHED_USER_LABEL, IDC_SWIZ_SCHED_PASSWORD_LABEL, IDC_SWIZ_SCHED_DOMAIN_LABEL, IDC_SWIZ_SCHED_DOMAIN,
                     IDC_SWIZ_SCHED_USER, IDC_SWIZ_SCHED_PASSWORD})
        if (CWnd* pWnd = GetDlgItem(nId))
            pWnd->ShowWindow(m_nRunAsChoice == 1 ? SW_SHOW : SW_HIDE);
}

BOOL CSWizCommonSched::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam), nCode = HIWORD(wParam);
    if (nId == IDC_SWIZ_SCHED_FREQUENCY && nCode == CBN_SELCHANGE) {
        m_nKeptMode = 0;  // the user's own choice from now on
        OnFrequencyChange();
        return TRUE;
    }
    if (nId == IDC_SWIZ_SCHED_RUNAS && nCode == CBN_SELCHANGE) {
        ApplyRunAsChoice();
        return TRUE;
    }
    if (nId == IDC_SWIZ_SCHED_USE && nCode == BN_CLICKED) {
        ApplyScheduleCheck();
        return TRUE;
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}

// Writes the page into the job and the record. A refusal returns -1 after some of this has been
// written, which does no lasting harm to the values because the next call writes them again.
int CSWizCommonSched::OnWizardNext()
{
    CJobScript& job = m_pSelection->Script();
    const BOOL bChecked = IsDlgButtonChecked(IDC_SWIZ_SCHED_USE) == BST_CHECKED;
    job.WizUseScheduler = bChecked ? 1 : 0;
    if (bChecked) {
        // A kept frequency skips this block, so its mode, timing and days stay as the engine gave
        // them; only the script path and the name below are renewed.
        if (m_nKeptMode == 0) {
            const int nFrequency = m_nFrequency >= kDaily && m_nFrequency <= kMonthly ? m_nFrequency : kDaily;
            m_record.schMode = kModes[nFrequency];
            // Reset first, so only a daily schedule with the full-backup box ticked ends with
            // model 1.
            job.WizBackupModel = 0;
            switch (nFrequency) {
            case kDaily:
                m_daily.SaveRecord();
                job.WizWeeklyDay = m_daily.FullDay();
                if (::IsWindow(m_daily.GetSafeHwnd()) && m_daily.IsDlgButtonChecked(IDC_SWIZ_DAILY_FULL) == BST_CHECKED)
                    job.WizBackupModel = 1;
                break;
            case kWeekly:
                m_weekly.SaveRecord();
                job.WizWeeklyDay = m_weekly.Day();
                break;
            default:
                if (!m_monthly.SaveRecord()) {
                    AfxMessageBox(LoadText(IDS_SWIZ_MONTH_DAY_RANGE));
                    return -1;
                }
                break;
            }
            // The full-backup day has to be a day on which the job runs. With Monday to Friday
            // ticked and Sunday chosen for the full backup, slot 0 is set as well.
            if ((job.WizBackupModel == 1 || m_record.schMode == kScheduleWeekly) && job.WizWeeklyDay >= 0 && job.WizWeeklyDay < 7)
                m_record.dayOfWeekMask[job.WizWeeklyDay] = 1;
        }
        // A renamed job is scheduled under its new file, so that the summary's change to an
        // existing schedule also moves it there.
        const CString& script = m_pWizard->m_dest.m_strNewPath.IsEmpty() ? m_pWizard->m_dest.m_strScriptPath : m_pWizard->m_dest.m_strNewPath;
        CopyText(m_record.scriptPath, _countof(m_record.scriptPath), script);
        CopyText(m_record.schName, _countof(m_record.schName), FitRecordText(m_pWizard->m_dest.m_strJobName));
    }
    job.BackupWriteMode = 0;
    if (job.RunAsLoggedIn) {
        // The logged-on user needs no stored password, so it is removed from the page, the control
        // and the job.
        m_strPassword.Empty();
        SetDlgItemText(IDC_SWIZ_SCHED_PASSWORD, L"");
        job.RunAsPassword.Empty();
        return 1;
    }
    GetDlgItemText(IDC_SWIZ_SCHED_DOMAIN, m_strDomain);
    GetDlgItemText(IDC_SWIZ_SCHED_USER, m_strUser);
    GetDlgItemText(IDC_SWIZ_SCHED_PASSWORD, m_strPassword);
    // Joins domain and user as OFFICE\backup; without a domain the user name stands alone, with no
    // leading backslash.
    CString runAs = m_strDomain;
    if (!runAs.IsEmpty())
        runAs += L"\\";
    runAs += m_strUser;
    // The record holds 99 characters of account: a longer one would run as someone else.
    if (runAs.GetLength() >= static_cast<int>(_countof(m_record.runAs))) {
        AfxMessageBox(LoadText(IDS_SCHEDULE_RUNAS_TOO_LONG));
        return -1;
    }
    CControl* pEngine = CEngineAccess::CurrentControl();
    // A missing engine counts as a refusal, since the account can't be checked. The job and the
    // record take the account only after this has passed.
    if (pEngine == NULL || pEngine->JbrCheckCredentials(m_strDomain, m_strUser, m_strPassword) != 0) {
        AfxMessageBox(LoadText(IDS_RUNAS_REJECTED));
        return -1;
    }
    job.RunAsDomain = m_strDomain;
    job.RunAsUser = m_strUser;
    job.RunAsPassword = m_strPassword;
    CopyText(m_record.runAs, _countof(m_record.runAs), runAs);
    return 1;
}
