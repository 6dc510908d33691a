#pragma once
// Step 0 of the disaster-recovery backup wizard: write a scheduled image job in the wizard, or
// open the imaging tool itself (the wizard then stays on this step while the tool runs, the
// main window minimised).
#include "CEmbeddedDialog.h"

class CBackupSettings;

class CBackupDrWizSelection : public CEmbeddedDialog
{
public:
    explicit CBackupDrWizSelection(CBackupSettings* pOwner);

    BOOL ExchangePageData(BOOL bSave) override;
    BOOL OnSetActive() override;
    // The imaging tool: started unless a job runs (5103), -1 (the wizard stays). The wizard: the
    // engine's clients hear 350 ("hide-btn"), 351 (the wait text) and 352 around the drive
    // page's first show, 1.
    int OnWizardNext() override;
    // Starts the imaging tool ("-logpath" of the data folder's Logs, "-lang") and waits for it
    // with the main window minimised. A tool that cannot be started is reported with the
    // system's reason. TRUE when it ran.
    BOOL RunImagingTool();

    // The tool's command line parameters for a data folder and a language.
    static CString ToolParameters(LPCTSTR lpszDataFolder, int nLanguage);

protected:
    BOOL OnInitDialog() override;

private:
    CBackupSettings* m_pOwner;
    BOOL m_bAnchors;
};
