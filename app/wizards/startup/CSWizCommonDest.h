#pragma once
// The start-up wizard's name and destination page: the job's name, where it writes (the device
// chooser, or the online device on the online path) and the credentials of a network share. Its
// Next writes name, job type, device and credentials into the job and works out the file the
// summary saves the job to.
#include "CEmbeddedDialog.h"
#include "StyleText.h"

class CSuperWiz;
class CBackupSettings;

class CSWizCommonDest : public CEmbeddedDialog
{
public:
    CSWizCommonDest(CSuperWiz* pWizard, CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    // The default name of a new job on a path.
    static UINT DefaultNameId(int nWizardPath);

    BOOL m_bNeedsRefresh;
    BOOL m_bNewJob;
    CString m_strJobName;
    CString m_strScriptPath;  // new job: the file it goes to; opened job: the file it came from
    CString m_strNewPath;     // opened job with a new name: the file it goes to; else empty

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void LoadFromJob();
    void ActivationRefresh();
    void OnBrowse();
    void CheckUnc();
    void ApplyCredentialChoice();
    int Stay(UINT nFocusId);

    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    BOOL m_bAnchorsAdded;
    BOOL m_bTitleStyled;
    int m_nWizardPath;
    int m_nCredentialChoice;
    StyleText m_title;
    CString m_strDest;
    CString m_strDomain, m_strUser, m_strPassword;
};
