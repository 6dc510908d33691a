#pragma once
// The start-up wizard's image page: the disks and volumes the imaging tool reports (the drive
// tree the disaster-recovery wizard shares), with the checks of an opened job's selection shown
// again when the wizard asks for it; Next turns the checks into the job's selection.
#include "CEmbeddedDialog.h"
#include "StyleText.h"
#include "dr/CDrDriveTree.h"
#include <afxcmn.h>

class CBackupSettings;

class CSWizImageFSel : public CEmbeddedDialog
{
public:
    explicit CSWizImageFSel(CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override { return 1; }
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    // Every disk and volume unchecked, then each "+" entry of the job's selection checked (a
    // "-" entry names what the job leaves out and checks nothing).
    void RestoreChecks();
    CDrDriveTree& Drives() { return m_drives; }
    CTreeCtrl& Tree() { return m_tree; }

    BOOL m_bRecheckPending;
    BOOL m_bNewJob;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCheckChanged(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bNotEnumerated;
    StyleText m_title;
    CTreeCtrl m_tree;
    CDrDriveTree m_drives;
    CBackupSettings* m_pSelection;
    BOOL m_bAnchorsAdded;
};
