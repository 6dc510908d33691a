#pragma once
// The pages every job sheet carries: the log and whom it notifies, the account the job runs as,
// the cipher and secret key of a backup, the virus scan and the account for network devices.
#include <afxdlgs.h>
#include "CColorStaticST.h"
#include "CJobScript.h"

class CPropLog : public CPropertyPage
{
public:
    CPropLog(CJobScript* pScript, bool bShowUpdateOptions);
    CJobScript* m_pScript;
    bool m_bShowUpdateOptions;
    int m_nLogLevel, m_bEmailLog, m_bAttach, m_bPrintLog, m_nNotify;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;
    afx_msg void EnableControls();
    afx_msg void OnEmailOptions();
    DECLARE_MESSAGE_MAP()
};

class CPropRunAs : public CPropertyPage
{
public:
    explicit CPropRunAs(CJobScript* pScript);
    CJobScript* m_pScript;
    int m_nAccount;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnAccountChange();
    afx_msg void OnCheckCredentials();
    DECLARE_MESSAGE_MAP()
};

class CPropSecurity : public CPropertyPage
{
public:
    explicit CPropSecurity(CJobScript* pScript);
    ~CPropSecurity() override;
    CJobScript* m_pScript;
    CColorStaticST m_confirmError;
    CColorStaticST m_keyError;
    // 0 when valid, else the text of the error line: 3224 the key, 3225 the confirmation, any
    // other id both together.
    UINT ValidateKey(int nId);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;
    afx_msg void EnableKeyFields();
    bool IsCipherChosen();
    void ShowError(CColorStaticST& line, UINT nText, int nFocus);
    DECLARE_MESSAGE_MAP()
};

class CPropVirus : public CPropertyPage
{
public:
    explicit CPropVirus(CJobScript* pScript);
    CJobScript* m_pScript;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void EnableControls();
    DECLARE_MESSAGE_MAP()
};

class CPropNetworkCredentials : public CPropertyPage
{
    DECLARE_DYNAMIC(CPropNetworkCredentials)
public:
    explicit CPropNetworkCredentials(CJobScript* pScript);
    ~CPropNetworkCredentials() override;
    CJobScript* m_pScript;
    CString m_strDomain, m_strUser, m_strPassword;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnSetActive() override;
};
