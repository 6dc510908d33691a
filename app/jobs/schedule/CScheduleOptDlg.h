#pragma once
// The schedule dialog: adds a schedule for a job script or changes one. It shows the frequency
// with its schedule page, the job script, the account the engine runs the job as and a time-out
// for each run; OK saves the job script and hands the record to the engine (a new schedule in
// modes 0 and 1, the changed one in mode 2). The caller owns the script and the record, sets
// m_nMode after construction and runs DoModal; the dialog edits both in place:
//
//     JBR_SCHEDULE record = {};                     // a new schedule: once, an hour from now
//     record.schMode = kScheduleOnce;
//     record.startTime = _time64(NULL) + 3600;
//     CScheduleOptDlg dlg(&script, &record, this);
//     dlg.m_nMode = CScheduleOptDlg::kModeChooseScript;
//     dlg.DoModal();
#include <afxwin.h>
#include "CCustomComboBox.h"
#include "CScheduleFrequencies.h"

class CJobScript;
class CControl;

class CScheduleOptDlg : public CDialog
{
public:
    enum
    {
        kModeCallerScript = 0,  // the caller's job script (its path may still be empty)
        kModeChooseScript = 1,  // a job script file chosen in the dialog
        kModeModify = 2         // an existing schedule
    };
    CScheduleOptDlg(CJobScript* pScript, JBR_SCHEDULE* pSchedule, CWnd* pParent);
    ~CScheduleOptDlg() override;

    int m_nMode;

    // The page set (its current index is the frequency shown).
    CEmbeddedPageSet& Pages() { return m_frequencies.Pages(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    afx_msg void OnFrequencyChange();
    afx_msg void OnCheckCredentials();
    afx_msg void OnScriptDropDown();
    afx_msg void OnBrowseScript();
    afx_msg void OnRunAsChange();
    DECLARE_MESSAGE_MAP()

private:
    void ShowScriptItem(LPCTSTR lpszText);
    void TakeAccountChoice();
    void EnableAccountControls(BOOL bEnable);
    // The engine record's texts and time-out from the dialog; FALSE (after telling the user) when
    // one does not fit.
    BOOL FillRecord(const CString& strPath);
    // A named account without a password is refused where it is typed (the message, the focus in
    // the password box): TRUE when it was refused.
    BOOL RefuseEmptyPassword();

    CStatic m_scriptLabel;
    CCustomComboBox m_cbScript;
    CComboBox m_cbFrequency;
    CStatic m_verifiedMark;
    CStatic m_verified;
    CJobScript* m_pScript;
    JBR_SCHEDULE* m_pSchedule;
    CString m_strSavedDomain;
    CString m_strSavedUser;
    CString m_strSavedPassword;
    CScheduleFrequencies m_frequencies;
    int m_nRunAsAccount;
};

// The Backup and Copy views' Schedule command: the dialog in mode 0 on a new schedule of the job
// (once, an hour from now), without a parent. IDOK when the script was saved and the schedule added.
INT_PTR AddScheduleOfScript(CJobScript* pScript);
