#pragma once
// Step 3 of the disaster-recovery backup wizard: how often the job runs (one of the schedule
// pages, once to monthly), the account it runs under and the file its job script is saved in.
// Finish saves the wizard's job script there and adds its schedule to the engine; the wizard
// then closes. The page never starts the job.
#include <afxwin.h>
#include "CCustomComboBox.h"
#include "CEmbeddedDialog.h"
#include "schedule/CScheduleFrequencies.h"

class CBackupSettings;
class CControl;

class CBackupWizOperationComplete : public CEmbeddedDialog
{
public:
    explicit CBackupWizOperationComplete(CBackupSettings* pOwner);

    BOOL ExchangePageData(BOOL bSave) override;
    BOOL OnSetActive() override;
    // Finish: the account is checked (a refusal asks whether to go on), the script saved and the
    // schedule added; the wizard's page set then moves past the last page. -1/0 keeps the page.
    int OnWizardNext() override;
    int OnWizardBack() override;
    BOOL AddScheduleForScript();

    JBR_SCHEDULE& Record() { return m_schedule; }
    CEmbeddedPageSet& SchedulePages() { return m_frequencies.Pages(); }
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

    CBackupSettings* m_pOwner;
    JBR_SCHEDULE m_schedule;
    CScheduleNow m_now;  // never shown: the wizard offers no "at once"
    CScheduleFrequencies m_frequencies;
    CComboBox m_cbFrequency;
    CStatic m_verifiedMark;
    CStatic m_verified;
    CCustomComboBox m_cbScript;
    BOOL m_bAnchors;
};
