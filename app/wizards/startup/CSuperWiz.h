#pragma once
// The start-up wizard: a resizable dialog that leads a user through one of five paths (a new or
// opened backup job, an online backup job, a copy job, a disaster-recovery image job, a restore)
// over thirteen embedded pages in one page set. The wizard decides the order of the pages, the
// buttons and the step panel and provides the online device; the pages do the work before the
// wizard closes (the summary saves the job and its schedule, the restore destination starts the
// restore). It always ends with IDCANCEL.
//
//     CSuperWiz wizard(TRUE);     // TRUE: the welcome page first
//     wizard.DoModal();
#include "CBackupSettings.h"
#include "CEmbeddedPageSet.h"
#include "CLinkCtrl.h"
#include "CResizeDialog.h"
#include "CRestoreSettings.h"
#include "CSWizCommonDest.h"
#include "CSWizCommonSched.h"
#include "CSWizCommonSummary.h"
#include "CSWizGetDevice.h"
#include "CSWizImageFSel.h"
#include "FileSelectionPages.h"
#include "RestorePages.h"
#include "StartPages.h"

class CSuperWiz : public CResizeDialog
{
public:
    // Pages by index, and the wizard's paths.
    enum Page
    {
        kWelcome = 0, kMain, kKind, kOpener, kFileSel, kFileTree, kDest, kSchedule, kSummary,
        kRestoreSel, kRestoreDest, kGetDevice, kImage, kPageCount
    };
    enum Path { kNoPath = 0, kBackup = 1, kOnline = 2, kCopy = 3, kImagePath = 4, kRestore = 5 };

    explicit CSuperWiz(BOOL bStartAtWelcome);
    ~CSuperWiz() override;

    // The Next step: the current page's consent, then the next page by page and path. The
    // page's negative answer when it refused, else the new page's activation answer.
    int OnNext();
    void OnBack();
    void OnFinishWithoutRun();
    void OnBackOrClose();
    // Font 0, 1, 2 or 4 for those indexes, font 3 for any other.
    CFont* GetWizardFont(int nIndex);
    void DeleteScriptFile(LPCTSTR lpszPath, BOOL bDeleteSchedule);
    void DeleteScheduleOfScript(LPCTSTR lpszPath);
    // Has the online device made (the device plug-in's sign-up).
    void CreateOnlineDevice();
    void ResetPages(BOOL bNewJob);
    void ResetRestorePages();

    BOOL m_bStartAtWelcome;
    BOOL m_bSignUp;
    CEmbeddedPageSet m_pages;
    int m_nPage;
    int m_nWizardPath;
    CBackupSettings m_selection;
    CRestoreSettings m_restore;
    CSWizExecWelcome m_welcome;
    CSWizExecMain m_main;
    CSWizExecBackup m_kind;
    CSWizExecOpener m_opener;
    CSWizCommonFSel m_fileSel;
    CSWizCommonFTree m_fileTree;
    CSWizCommonDest m_dest;
    CSWizCommonSched m_schedule;
    CSWizCommonSummary m_summary;
    CSWizRestoreFSel m_restoreSel;
    CSWizRestoreDest m_restoreDest;
    CSWizGetDevice m_getDevice;
    CSWizImageFSel m_image;
    BOOL m_bAnchorsAdded;
    CString m_strOpenedScript;
    int m_nJobKind;
    BOOL m_bFromOpener;
    int m_nStep;
    int m_nButtonLayout;

    CEmbeddedDlg* Page(int nIndex) { return m_pages.GetPage(nIndex); }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pPos);
    afx_msg LRESULT OnTerminateApp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateButtons(int nPage);
    void UpdateSteps(BOOL bForwards);
    void ShowButton(UINT nId, UINT nLabel = 0);
    void SetStepText(UINT nLabelId, UINT nTextId);

    BOOL m_bEndedInShow;  // the sign-up's first step ended the wizard while it was being shown
    CLinkCtrl m_help;
    CFont m_fonts[5];
    CFont m_stepFont;
    CString m_strLabels[7];  // 5636-5642
};
