#pragma once
// The retention job editor: a job script of job type 7 whose retention rules tell the engine
// which backups to remove. The rules sit on two pages (basic and advanced) of a property sheet
// inside the dialog; the dialog edits one script file at a time, remembers the last one saved or
// run (LastRetentionScript of "$prefix$config.ini"), saves it (Save As) and starts it (Run now).
// New starts again from the defaults and Open loads another file; neither writes anything.
//
//     CBackupRetentionDlg dlg(NULL);
//     dlg.DoModal();
#include <afxwin.h>
#include <afxdlgs.h>
#include "CJobScript.h"

class CBackupRetentionDlg;

class CGroomBasic : public CPropertyPage
{
public:
    CGroomBasic();
    void InitControls();
    void UpdateStates();

    CBackupRetentionDlg* m_pDlg;
    BOOL m_bReload;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelectTypeChange();
    afx_msg void OnBackupTypeChange() {}
    afx_msg void OnAgeTypeChange() {}
    afx_msg void OnUpdateAgeNum();
    afx_msg void OnUpdateCount();
    afx_msg void OnUpdateMaxWarnings();
    afx_msg void OnUpdateMaxErrors();
    afx_msg void OnWarningsClicked();
    afx_msg void OnErrorsClicked();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void Clamp(UINT nEdit, UINT nSpin);
    void EnableGroup(const UINT* pIds, size_t nCount, BOOL bEnable);

    CComboBox m_cbSelectType;
    CComboBox m_cbBackupType;
    CComboBox m_cbAgeType;
    CEdit m_editAgeNum;
    CSpinButtonCtrl m_spinAgeNum;
    CEdit m_editCount;
    CSpinButtonCtrl m_spinCount;
    CButton m_chkWarnings;
    CButton m_chkErrors;
    CEdit m_editMaxWarnings;
    CSpinButtonCtrl m_spinMaxWarnings;
    CEdit m_editMaxErrors;
    CSpinButtonCtrl m_spinMaxErrors;
};

class CGroomAdvanced : public CPropertyPage
{
public:
    CGroomAdvanced();
    void InitControls();

    CBackupRetentionDlg* m_pDlg;
    BOOL m_bReload;

    afx_msg void OnMediaTypeChange();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    CComboBox m_cbMediaType;
    CEdit m_editOnName;
    CButton m_chkKeepFull;
    CButton m_chkReadOnly;
    CButton m_chkMustGo;
};

class CBackupRetentionDlg : public CDialog
{
public:
    explicit CBackupRetentionDlg(CWnd* pParent);
    ~CBackupRetentionDlg() override;

    void InitTexts();
    void ReadLastRetentionScript();
    void WriteLastRetentionScript();
    void UpdateScriptName();
    void LoadScriptFile();
    // The pages' values into the job script, the remembered path, then the file; 0 on success,
    // else the code (the failure is shown).
    DWORD SaveRetentionScript();
    void LoadPage(HWND hPage);
    void UpdatePageStates();
    // 0 New, 1 Open, 2 Save As.
    void ChooseScriptFile(int nMode);
    // The edit's number kept within lower..upper (text that is no number reads as 0).
    static void ClampToRange(HWND hPage, UINT nItem, int nLower, int nUpper);

    // The retention folder's default script path.
    static CString DefaultScriptPath(CString& strName);

    const CString& GetScriptPath() const { return m_strScriptPath; }
    const CString& GetScriptName() const { return m_strScriptName; }
    CJobScript& Script() { return m_script; }
    CPropertySheet& Sheet() { return m_sheet; }
    CGroomBasic& BasicPage() { return m_basic; }
    CGroomAdvanced& AdvancedPage() { return m_advanced; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnRunNow();
    afx_msg void OnNewScript() { ChooseScriptFile(0); }
    afx_msg void OnOpenScript() { ChooseScriptFile(1); }
    afx_msg void OnSaveScriptAs() { ChooseScriptFile(2); }
    DECLARE_MESSAGE_MAP()

private:
    CPropertySheet m_sheet;
    CGroomBasic m_basic;
    CGroomAdvanced m_advanced;
    CEdit m_pathBox;
    CJobScript m_script;
    CString m_strScriptPath;
    CString m_strScriptName;
    // A file whose load failed: it is never saved over.
    CString m_strUnloadable;
};
