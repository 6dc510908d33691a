#pragma once
// The application object's state that its start-up sets and a window test or a benchmark stages
// instead of starting the application: the application keeps it private, and a test reaches it
// only here (what the views read of it they read through IAppContext).
#include "CKestBackXApp.h"

class CAppTestState
{
public:
    explicit CAppTestState(CKestBackXApp& app) : m_app(app) {}

    // Start-up: the OEM record, the program's and the support library's folders, the Windows
    // drive, what is installed, the default settings and whether they were read.
    JBR_OEM_INFO& Oem() { return m_app.m_oem; }
    CString& ProgramFolder() { return m_app.m_strProgramFolder; }
    CString* Folders() { return m_app.m_strFolders; }
    CString& WindowsDrive() { return m_app.m_strWindowsDrive; }
    CString& HelpUrl() { return m_app.m_strHelpUrl; }
    BOOL& ImagingInstalled() { return m_app.m_bInstalledDR; }
    BOOL& AntivirusInstalled() { return m_app.m_bInstalledAV; }
    DWORD& AutoMediaType() { return m_app.m_dwAutoMediaType; }
    DWORD& AutoDeviceType() { return m_app.m_dwAutoDeviceType; }
    DWORD& StartupWizard() { return m_app.m_dwStartupWizard; }
    DWORD& UpdateNotify() { return m_app.m_dwUpdateNotify; }
    CJobScript& DefaultScript() { return m_app.m_defaultScript; }
    BOOL& DefaultsLoaded() { return m_app.m_bDefaultsLoaded; }
    // The engine link and the notification state.
    CEngineAccess& Engine() { return m_app.m_engine; }
    HSVCMUTEX& NotifyMutex() { return m_app.m_hNotifyMutex; }
    BOOL& Accepting() { return m_app.m_bAccepting; }
    LONG& ActiveCallbacks() { return m_app.m_nActiveCallbacks; }
    UINT& TerminateAppMessage() { return m_app.m_nMsgTerminateApp; }
    UINT& ActivateMessage() { return m_app.m_nMsgActivate; }
    // The main frame, the icons' places in the small list, the online icon's source and the quota
    // bar of the status bar.
    CMainFrame*& MainFrame() { return m_app.m_pMainFrame; }
    int* SmallIcons() { return m_app.m_nSmallIcon; }
    // The tiles' places and the small system list as they stand (reading them through IAppContext
    // finishes what the start still builds).
    int* TileIcons() { return m_app.m_nTileIcon; }
    HIMAGELIST SmallSystemHandle() { return static_cast<HIMAGELIST>(m_app.m_smallSystem.GetSafeHandle()); }
    int& OnlineIconSource() { return m_app.m_nOnlineIconSource; }
    CMacProgressCtrl& QuotaProgress() { return m_app.m_quotaProgress; }

private:
    CKestBackXApp& m_app;
};

inline CAppTestState AppState(CKestBackXApp& app)
{
    return CAppTestState(app);
}
