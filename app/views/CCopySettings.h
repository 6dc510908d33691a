#pragma once
// The copy pane: the copy job's script with its copy type (Normal, Mirror, Sync) and the source
// selector, a backup selection pane whose own job is only a scratch area. The selection and the
// named filters go into the copy job whenever the job is validated, saved, run or estimated.
#include "CBackupSettings.h"
#include "CEmbeddedDialog.h"
#include "CJobScript.h"

class CViewFramework;

class CCopySettings : public CEmbeddedDialog
{
    DECLARE_DYNAMIC(CCopySettings)
public:
    explicit CCopySettings(CViewFramework* pOwner);
    ~CCopySettings() override;

    BOOL Create(CWnd* pParent, UINT nPlaceholderID);

    // Copies the source selection into the copy job; FALSE after the message when nothing is
    // selected or the job has no destination.
    BOOL TakeSelection();
    BOOL Validate() { return TakeSelection(); }
    // The source selection and named filters into a job (the copy job or a copy of it), without
    // any check.
    void CopySelectionInto(CJobScript& job);
    // Saves the copy job (an empty path gets a new name, which comes back in strPath); 0, the
    // job-script library's code, or JBR_E_TEXT_TOO_LONG when the selection was not taken.
    DWORD SaveScript(CString& strPath);
    void LoadScript(LPCTSTR lpszPath, const CJobScript& script);
    void NewScript();
    // The selection pane's list and marks and the description as the copy type wants them.
    void ShowCopyType();

    CJobScript& Script() { return m_job; }
    CBackupSettings& Pane() { return m_pane; }

    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override { return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnCopyTypeChange();
    DECLARE_MESSAGE_MAP()

private:
    void ResetJob();
    CViewFramework* m_pOwner;
    CJobScript m_job;
    CComboBox m_types;
    CBackupSettings m_pane;
    BOOL m_bLayoutDone;
};
