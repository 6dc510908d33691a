#pragma once
// The start-up wizard's summary page: what the wizard is about to create, a size estimate, and
// on Finish the wizard's only writes: the job script saved (an opened job's old script replaced
// when it got a new name), its engine schedule added, changed or removed, the job started when
// asked.
#include "CEmbeddedDialog.h"
#include "CLinkCtrl.h"
#include "StyleText.h"

class CSuperWiz;
class CBackupSettings;

class CSWizCommonSummary : public CEmbeddedDialog
{
public:
    CSWizCommonSummary(CSuperWiz* pWizard, CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    BOOL m_bNeedsRefresh;
    BOOL m_bNewJob;
    BOOL m_bRunNow;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void RefreshDisplay();
    void OnEstimate();

    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    BOOL m_bAnchorsAdded;
    CLinkCtrl m_help;
    int m_nWizardPath;
    StyleText m_title;
};
