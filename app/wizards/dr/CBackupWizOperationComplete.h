#pragma once
// Step 3 of the disaster-recovery backup wizard: how often the job runs (one of the schedule
// pages, once to monthly), the account it runs under and the file its job script is saved in.
// Finish saves the wizard's job script there and adds its schedule to the engine; the wizard
// then closes. The page never starts the job.
#include <afxwin.h>
#include "CCustomComboBox.h"
#include "CEmbeddedDialog.h"
#include "CEmbeddedPageSet.h"
#include "schedule/SchedulePages.h"

class CBackupSettings;
class CControl;

class CBackupWizOperationComplete : public CEmbeddedDialog
{
public:
    enum { kMaxFrequencies = 16 };

    explicit CBackupWizOperationComplete(CBackupSettings* pOwner);

    BOOL ExchangePageData(BOOL bSave) override;
    BOOL OnSetActive() override;
    // Finish: the account is checked (a refusal asks whether to go on), the script saved and the
    // schedule added; the wizard's page set then moves past the last page. -1/0 keeps the page.
    int OnWizardNext() override;
    int OnWizardBack() override;
    BOOL AddScheduleForScript();

    // The schedule's name from the script's path: its file title, at most 99 characters, never
    // cut inside a surrogate pair.
    static CString ScheduleName(LPCTSTR lpszScriptPath);

    JBR_SCHEDULE& Record() { return m_schedule; }
    CEmbeddedPageSet& SchedulePages() { return m_pages; }
    CString m_strScriptPath;
    int m_nRunAs;  // 0 the logged-on user, 1 the given account

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnFrequencyChange();
    afx_msg void OnCheckCredentials();
    afx_msg void OnRunAsChoice();
    afx_msg void OnScriptDropDown();
    afx_msg void OnChooseScriptFile();
    DECLARE_MESSAGE_MAP()

private:
    void EnableAccountControls(BOOL bEnable);
    CControl* Engine() const;

    CBackupSettings* m_pOwner;
    CScheduleNow m_now;
    CScheduleOnce m_once;
    CScheduleMinute m_minute;
    CScheduleHourly m_hourly;
    CScheduleDaily m_daily;
    CScheduleWeekly m_weekly;
    CScheduleMonthly m_monthly;
    CEmbeddedPageSet m_pages;
    int m_modes[kMaxFrequencies];
    UINT m_captions[kMaxFrequencies];
    JBR_SCHEDULE m_schedule;
    CComboBox m_cbFrequency;
    CStatic m_verifiedMark;
    CStatic m_verified;
    CCustomComboBox m_cbScript;
    BOOL m_bAnchors;
};
