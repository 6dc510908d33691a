#pragma once
// The start-up wizard's schedule page: whether the job gets an engine schedule, its frequency
// (daily, weekly, monthly, each a sub-page of its own over the page's placeholder) and the
// account the scheduled job runs as, checked with the engine. It prepares the schedule record
// that the summary adds to or changes in the engine.
#include "CEmbeddedDialog.h"
#include "CEmbeddedPageSet.h"
#include "JbrRecords.h"
#include "StyleText.h"
#include <afxcmn.h>
#include <afxdtctl.h>

class CSuperWiz;
class CBackupSettings;

// A sub-page: one time picker for the record's start (local time, from now to the end of 2030;
// a picker without a time leaves the start as it was).
class CSWizSchedSub : public CEmbeddedDialog
{
public:
    CSWizSchedSub(UINT nTemplate, UINT nPickerId, JBR_SCHEDULE* pRecord);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }
    // The record into the controls, and the controls into the record (FALSE: a value was out of
    // range and has been corrected).
    virtual void LoadRecord();
    virtual BOOL SaveRecord();

protected:
    BOOL OnInitDialog() override;
    JBR_SCHEDULE* m_pRecord;
    UINT m_nPickerId;
    BOOL m_bAnchorsAdded;
};

class CSWizSchedDaily : public CSWizSchedSub
{
public:
    explicit CSWizSchedDaily(JBR_SCHEDULE* pRecord);
    BOOL OnSetActive() override;
    void LoadRecord() override;
    BOOL SaveRecord() override;
    // The full-backup day box (5864) and its day combo.
    void SetFullBackupDay(BOOL bChecked);
    int FullDay() const;
    void SelectFullDay(int nDay);
    BOOL m_bFullBackupDay;
    int m_nWizardPath;
    static const UINT s_dayIds[7];

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CSWizSchedWeekly : public CSWizSchedSub
{
public:
    explicit CSWizSchedWeekly(JBR_SCHEDULE* pRecord);
    BOOL SaveRecord() override;
    int Day() const;
    void SelectDay(int nDay);

protected:
    BOOL OnInitDialog() override;
};

class CSWizSchedMonthly : public CSWizSchedSub
{
public:
    explicit CSWizSchedMonthly(JBR_SCHEDULE* pRecord);
    void LoadRecord() override;
    BOOL SaveRecord() override;

protected:
    BOOL OnInitDialog() override;
};

class CSWizSchedBlank : public CSWizSchedSub
{
public:
    explicit CSWizSchedBlank(JBR_SCHEDULE* pRecord);
    void LoadRecord() override {}
    BOOL SaveRecord() override { return TRUE; }
};

class CSWizCommonSched : public CEmbeddedDialog
{
public:
    enum { kDaily = 0, kWeekly = 1, kMonthly = 2, kBlank = 3 };
    CSWizCommonSched(CSuperWiz* pWizard, CBackupSettings* pSelection);
    ~CSWizCommonSched() override;
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    // For the summary page.
    JBR_SCHEDULE& Record() { return m_record; }
    BOOL m_bExistingSchedule;
    BOOL m_bNeedsRefresh;
    BOOL m_bNewJob;
    int Frequency() const { return m_nFrequency; }
    CEmbeddedPageSet& SubPages() { return m_subPages; }

    // A name cut to what the record holds (99 characters, never inside a surrogate pair).
    static CString FitRecordText(const CString& strText);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void LoadFromJob();
    void ApplyScheduleCheck();
    void OnFrequencyChange();
    void ApplyRunAsChoice();
    void ShowFrequency(int nIndex);
    void DefaultRecord();

    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    CComboBox m_frequency;
    CComboBox m_runAs;
    JBR_SCHEDULE m_record;
    CEmbeddedPageSet m_subPages;
    CSWizSchedDaily m_daily;
    CSWizSchedWeekly m_weekly;
    CSWizSchedMonthly m_monthly;
    CSWizSchedBlank m_blank;
    CString m_strDomain, m_strUser, m_strPassword;
    int m_nRunAsChoice;
    StyleText m_title;
    StyleText m_runAsTitle;
    BOOL m_bAnchorsAdded;
    int m_nFrequency;
    int m_nWizardPath;
    int m_nWeeklyDay;
    int m_nBackupModel;
    int m_nKeptMode;  // an opened schedule's own frequency outside 4-6 that stays; 0 none
};
