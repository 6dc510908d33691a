#pragma once
// What a backup or copy job of the start-up wizard takes: three ready-made choices as tiles
// (the predefined filter of important files, the documents folder, or ticking by hand) and the
// page with the selection pane for ticking by hand. The tile choice becomes the job's selection
// only when the summary asks for it (ApplyViewChoice).
#include "CEmbeddedDialog.h"
#include "CTileCtrl.h"
#include "StyleText.h"

class CSuperWiz;
class CBackupSettings;

class CSWizCommonFSel : public CEmbeddedDialog
{
public:
    enum { kChoiceFilter = 0, kChoiceDocuments = 1, kChoiceTree = 2 };
    CSWizCommonFSel(CSuperWiz* pWizard, CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    // Writes the choice into the job; FALSE (after message 5655) when the predefined filter of
    // the important files is not installed.
    BOOL ApplyViewChoice();
    CTileCtrl& Tiles() { return m_tiles; }
    const CString& DocumentsFolder() const { return m_strDocuments; }

    BOOL m_bNeedsRefresh;
    BOOL m_bNewJob;
    int m_nViewChoice;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void Refresh(BOOL bRebuildTiles);
    void MarkTiles();
    void LoadChoice();
    void ResetSelection();

    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    CTileCtrl m_tiles;
    BOOL m_bAnchorsAdded;
    int m_nWizardPath;
    StyleText m_title;
    CString m_strDocuments;
};

class CSWizCommonFTree : public CEmbeddedDialog
{
public:
    CSWizCommonFTree(CSuperWiz* pWizard, CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

protected:
    BOOL OnInitDialog() override;

private:
    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    BOOL m_bAnchorsAdded;
    int m_nWizardPath;
    StyleText m_title;
};
