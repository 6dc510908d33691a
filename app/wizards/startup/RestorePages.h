#pragma once
// The start-up wizard's restore pages: what to restore (the restore selection pane in its single
// view) and how and where; the destination page's Next saves the restore job under a new name
// and starts it, and the engine removes the script when the job is done.
#include "CEmbeddedDialog.h"
#include "StyleText.h"

class CRestoreSettings;

class CSWizRestoreFSel : public CEmbeddedDialog
{
public:
    explicit CSWizRestoreFSel(CRestoreSettings* pRestore);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }
    BOOL m_bNeedsRefresh;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    CRestoreSettings* m_pRestore;
    StyleText m_title;
    BOOL m_bAnchorsAdded;
    BOOL m_bFirstShow;
};

class CSWizRestoreDest : public CEmbeddedDialog
{
public:
    explicit CSWizRestoreDest(CRestoreSettings* pRestore);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }
    // Saves the restore job under a new name and starts it; TRUE only when the engine took it
    // (a script the engine refused is removed again).
    BOOL StartRestore();
    BOOL m_bNeedsRefresh;
    CString m_strPath;
    int m_nFileExist;
    int m_nLocation;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void EnablePath(BOOL bEnable);
    void OnBrowse();

    CRestoreSettings* m_pRestore;
    BOOL m_bAnchorsAdded;
    StyleText m_title;
};
