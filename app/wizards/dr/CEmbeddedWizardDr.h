#pragma once
// The disaster-recovery backup wizard: a resizable dialog with the four steps and the job's
// summary in a task panel on the left, the current page in the middle and help texts for the
// step on the right. Its pages write one job script of job type 6 (the job holder's); the last
// page saves it and adds its schedule. Run it modally:
//
//     CEmbeddedWizardDr wizard;
//     wizard.DoModal();
//
// Next, Back and the step links move between the pages; a link jumps without the checks of the
// pages in between, so Finish takes what a skipped page would have given (drives, name,
// destination) and goes to that page with its message when something is missing.
#include <afxwin.h>
#include "CBackupDrWizItemSelection.h"
#include "CBackupDrWizNameDestination.h"
#include "CBackupDrWizSelection.h"
#include "CBackupSettings.h"
#include "CBackupWizOperationComplete.h"
#include "CEmbeddedPageSet.h"
#include "CResizeDialog.h"
#include "CustomTaskPanelTheme.h"
#include "XTPTaskPanel.h"

class CEmbeddedWizardDr : public CResizeDialog
{
public:
    CEmbeddedWizardDr();
    ~CEmbeddedWizardDr() override;

    enum { kLastStep = 3, kStepPanelWidth = 180, kHelpPanelTop = 50, kHelpPanelBottom = 500 };

    int GetCurrentStep() const { return m_nCurrentStep; }
    CXTPTaskPanel& StepPanel() { return m_stepPanel; }
    CXTPTaskPanel& HelpPanel() { return m_helpPanel; }
    CXTPTaskPanelGroup* StepsGroup() const { return m_pStepsGroup; }
    CXTPTaskPanelGroup* SummaryGroup() const { return m_pSummaryGroup; }
    CXTPTaskPanelGroup* HelpGroup() const { return m_pHelpGroup; }
    CEmbeddedPageSet& Pages() { return m_pages; }
    CJobScript& Script() { return m_job.Script(); }
    CBackupDrWizSelection& SelectionPage() { return m_selection; }
    CBackupDrWizItemSelection& DrivePage() { return m_drives; }
    CBackupDrWizNameDestination& NamePage() { return m_name; }
    CBackupWizOperationComplete& FinishPage() { return m_finish; }
    // The index of the current-step icon in the application's small image list.
    static int CurrentStepIcon();

protected:
    BOOL OnInitDialog() override;
    BOOL CreateTaskPanels();
    void BuildTaskPanelGroups();
    void RefreshSummary();
    void UpdateNavigation(BOOL bBackEnabled, BOOL bLastStep);
    afx_msg void OnNext();
    afx_msg void OnBack();
    afx_msg void OnCancelCommand();
    afx_msg void OnHelp();
    afx_msg LRESULT OnTaskPanelNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    CEmbeddedDlg* Page(int nStep);
    // Bold with the current-step icon for the step's link, plain for the others of its group.
    void MarkItem(CXTPTaskPanelGroup* pGroup, CXTPTaskPanelGroupItem* pCurrent);
    void MarkStep();
    void Navigate();
    // What the pages the links may have skipped must give before Finish; FALSE when one is
    // missing (its page is then shown).
    BOOL CheckSkippedSteps();
    void GoToStep(int nStep);
    CRect HelpPanelRect();

    CXTPTaskPanel m_stepPanel;
    CXTPTaskPanel m_helpPanel;
    CEmbeddedPageSet m_pages;
    int m_nCurrentStep;
    int m_nLastStep;
    CBackupSettings m_job;
    CBackupDrWizSelection m_selection;
    CBackupDrWizItemSelection m_drives;
    CBackupDrWizNameDestination m_name;
    CBackupWizOperationComplete m_finish;
    CXTPTaskPanelGroup* m_pStepsGroup;
    CXTPTaskPanelGroup* m_pSummaryGroup;
    CXTPTaskPanelGroup* m_pHelpGroup;
    BOOL m_bAnchors;
    BOOL m_bFirstSummary;
    CCustomTaskPanelExplorerTheme* m_pExplorerTheme;
    CCustomTaskPanelHelpTheme* m_pHelpTheme;
    COLORREF m_clrBack;
};
