#pragma once
// The option pages of the job types: backup (and its reduced twin of the online editions), copy,
// restore, and the commands run before and after a job. Each page reads the host's job script
// when it is first shown and writes it back in OnOK; it never loads or saves the script file.
#include <afxdlgs.h>

#include "CJobScript.h"

class CPropBackupOptions : public CPropertyPage
{
public:
    explicit CPropBackupOptions(CJobScript* pScript);
    CJobScript* m_pScript;
    int m_bEmptyFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnSetActive() override;
    afx_msg void OnTypeChange();
    afx_msg void OnWriteModeChange();
    afx_msg void OnSelectDevice();
    DECLARE_MESSAGE_MAP()
};

class CPropBackupOptionsVLW : public CPropertyPage
{
public:
    explicit CPropBackupOptionsVLW(CJobScript* pScript);
    CJobScript* m_pScript;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnSetActive() override;
    afx_msg void OnTypeChange();
    afx_msg void OnSelectDevice();
    DECLARE_MESSAGE_MAP()
};

class CPropCopyOptions : public CPropertyPage
{
public:
    explicit CPropCopyOptions(CJobScript* pScript);
    CJobScript* m_pScript;
    int m_bVerify, m_bVSS, m_bDLM, m_bEmptyFolder, m_nOverwrite;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnSetActive() override;
    afx_msg void OnTypeChange();
    DECLARE_MESSAGE_MAP()
};

class CPropRestoreOptions : public CPropertyPage
{
public:
    explicit CPropRestoreOptions(CJobScript* pScript);
    CJobScript* m_pScript;
    int m_nOverwrite, m_nLocation, m_nFinalize;
    CString m_strRedirect;
    int m_bACL, m_bEmptyFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnKillActive() override;
    afx_msg void OnRedirectLocation();
    afx_msg void OnInPlaceLocation();
    afx_msg void OnBrowseRedirect();
    DECLARE_MESSAGE_MAP()
};

// The commands before and after a job: one row (edit, browse button, script key) per command.
class CPropPrePostBase : public CPropertyPage
{
public:
    struct Row
    {
        int nEdit;
        int nBrowse;
        CString CJobScript::*pKey;
    };
    CPropPrePostBase(UINT nTemplate, CJobScript* pScript, const Row* pRows, int nRows);
    CJobScript* m_pScript;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;  // the browse buttons
    void Browse(int nEdit);
    const Row* m_pRows;
    int m_nRows;
};

class CPropBackupPrePost : public CPropPrePostBase
{
public:
    explicit CPropBackupPrePost(CJobScript* pScript);
};
class CPropCopyPrePost : public CPropPrePostBase
{
public:
    explicit CPropCopyPrePost(CJobScript* pScript);
};
class CPropRestorePrePost : public CPropPrePostBase
{
public:
    explicit CPropRestorePrePost(CJobScript* pScript);
};
class CPropAllPrePost : public CPropPrePostBase
{
public:
    explicit CPropAllPrePost(CJobScript* pScript);
};
