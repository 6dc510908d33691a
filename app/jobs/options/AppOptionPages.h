#pragma once
// Pages of the global options sheet that set application-wide values: free space, the engine's
// data folder, synthetic-restore ages and the engine time-out (advanced); the support library's
// message levels, the debug switch and shortcuts to logs and settings (debug); the SQL login
// (no sheet adds that page).
#include <afxdlgs.h>
#include <afxcmn.h>
#include "CJobScript.h"

class CPropAdvancedOptions : public CPropertyPage
{
public:
    explicit CPropAdvancedOptions(CJobScript* pScript);
    CJobScript* m_pScript;
    int m_nTimeoutChoice;
    DWORD m_dwTimeout;
    int m_nLeaveFreeSystem, m_nLeaveFreeTemp;
    CString m_strDataDir;
    int m_nSynthAge;
    int m_nSynthDays, m_nSynthWeeks, m_nSynthMonths, m_nSynthYears;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnNoTimeout();
    afx_msg void OnUnlimitedTimeout();
    afx_msg void OnTimedTimeout();
    afx_msg void OnBrowseDataDir();
    afx_msg void OnOpenExclusions();
    void ShowTimeout();
    DECLARE_MESSAGE_MAP()
};

class CPropDebugOptions : public CPropertyPage
{
public:
    explicit CPropDebugOptions(CJobScript* pScript);
    CJobScript* m_pScript;
    CListCtrl m_levels;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnOpenTempLog();
    afx_msg void OnOpenDebugLog();
    afx_msg void OnOpenConfig();
    afx_msg void OnCommandPrompt();
    DECLARE_MESSAGE_MAP()
};

class CPropSqlPassword : public CPropertyPage
{
public:
    explicit CPropSqlPassword(void* pUnused);
    ~CPropSqlPassword() override;
    int m_bIntegrated, m_bLogin;
    CString m_strUser, m_strPassword;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void EnableLogin();
    DECLARE_MESSAGE_MAP()
};

// Whether the data folder lies in an online device's backup folder of "$prefix$web.ini" (a device
// with a name whose folder is BackupDir without its last seven characters); compared without
// case, at folder boundaries. An empty prefix refuses every folder. false also when the file
// cannot be opened (*pOpened false).
bool IsInOnlineDeviceFolder(const CString& folder, bool* pOpened = NULL);
