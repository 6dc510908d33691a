#pragma once
// Step 1 of the disaster-recovery backup wizard: the disks and volumes the imaging tool reports
// (asked once, on the page's first show), checked in a tree (CDrDriveTree); Next writes their
// keys into the job's selection.
#include <afxcmn.h>
#include "CDrDriveTree.h"
#include "CEmbeddedDialog.h"

class CBackupSettings;

class CBackupDrWizItemSelection : public CEmbeddedDialog
{
public:
    explicit CBackupDrWizItemSelection(CBackupSettings* pOwner);

    BOOL ExchangePageData(BOOL bSave) override;
    // Nothing checked: 3049, -1. Else the job's selection is the checked keys and the next page
    // shows, 1.
    int OnWizardNext() override;
    int OnWizardBack() override;
    // The job's selection from the checks without moving on (the wizard's Finish takes it from a
    // page the step links skipped); FALSE, after message 3049, when nothing is checked.
    BOOL StoreSelection();
    // Frees the keys the tree holds (the wizard calls it on its WM_DESTROY).
    void FreeItemData();

    CTreeCtrl& Tree() { return m_tree; }
    CDrDriveTree& Drives() { return m_drives; }
    BOOL IsEnumerated() const { return !m_bNotEnumerated; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCheckChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bNotEnumerated;
    CTreeCtrl m_tree;
    CDrDriveTree m_drives;
    CBackupSettings* m_pOwner;
    BOOL m_bAnchors;
};
