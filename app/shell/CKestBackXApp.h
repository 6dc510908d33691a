#pragma once
// The main application's one application object: start-up (single instance, language library,
// engine link, tray, splash, main frame, views) and shut-down in reverse order, the engine
// notification dispatcher, and the process-wide state it keeps to itself: the engine client, the
// OEM record, the support-library folders, the shared image lists with their icon indices, the
// loading flag and the help address. The views, wizards and the program read that state through
// IAppContext and ask for the application's commands through IAppCommands.
#include <afxwin.h>
#include <afxcmn.h>
#include <deque>
#include <memory>
#include <mutex>
#include "AppCommands.h"
#include "AppContext.h"
#include "CEngineAccess.h"
#include "CMacProgressCtrl.h"
#include "CViewFramework.h"
#include "CJobScript.h"
#include "ViewIds.h"
#include "Vyxw32sup.h"

class CMainFrame;
class CSplashScreen;
struct UpdateSite;

// Command-line parser of the application: records a "help" or "HELP" flag, nothing else.
class CZRTCommandLineInfo : public CCommandLineInfo
{
public:
    CZRTCommandLineInfo() : m_bHelp(FALSE) {}
    void ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) override;
    BOOL m_bHelp;
};

// The engine's callback: guards the dispatch with the accepting flag and the count of running
// callbacks, and answers what the dispatcher answers (0x7FFFFFFF while not accepting).
long EngineNotificationCallback(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);

class CKestBackXApp : public CWinApp, public IViewFrameworkHost, public IAppContext, public IAppCommands
{
public:
    CKestBackXApp();
    ~CKestBackXApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Help requests of every kind (the help commands, F1) go to the main window's help.
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;
    void WinHelpInternal(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    // IViewFrameworkHost
    BOOL IsLoading() const override { return m_bLoading; }
    void SetLoading(BOOL bLoading) override { m_bLoading = bLoading; }
    CString GetScriptFolder() const override { return m_strFolders[kFolderScripts]; }
    void RefreshWindowTitle() override;

    // IAppContext (the other functions it names are the application's own below)
    const JBR_OEM_INFO& Oem() const override { return m_oem; }
    CMainFrame* MainFrame() const override { return m_pMainFrame; }
    const CJobScript& DefaultJobScript() const override { return m_defaultScript; }
    // The lists that the start still builds are finished first (FinishTiles, FinishSystemLists).
    CImageList& SmallSystemList() override;
    CImageList& MediaPictures() override { return m_imagesA; }
    CImageList& CheckPictures() override { return m_imagesB; }
    CImageList& TileList() override;
    int SmallIcon(int nIcon) const override;
    int TileIcon(int nTile) const override;
    int DriveIconSmall() const override;
    int FolderIconSmall() const override;
    int OpenFolderIconSmall() const override;
    CString ProgramFolder() const override { return m_strProgramFolder; }
    CString AppFolder(int nIndex) const override { return nIndex >= 0 && nIndex < kFolderCount ? m_strFolders[nIndex] : CString(); }
    CString HelpUrl() const override { return m_strHelpUrl; }
    BOOL IsImagingInstalled() const override { return m_bInstalledDR; }
    BOOL IsAntivirusInstalled() const override { return m_bInstalledAV; }
    BOOL IsAutoDeviceType(DWORD dwMediaType, DWORD dwDeviceType) const override
    {
        return dwMediaType == m_dwAutoMediaType && dwDeviceType == m_dwAutoDeviceType;
    }
    DWORD StartupWizardSetting() const override { return m_dwStartupWizard; }
    void SetStartupWizardSetting(DWORD dwValue) override { m_dwStartupWizard = dwValue; }

    // The dispatcher proper (called by EngineNotificationCallback on engine threads).
    long OnEngineNotification(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);
    // Runs the view actions queued by notifications, in their order (UI thread; the frame calls
    // it on WM_VYX_NOTIFICATION_ACTIONS and once more in its close procedure).
    void RunNotificationActions();
    // From the frame's close on, queued actions are dropped and none is queued; accepting
    // notifications starts the queue again (start-up).
    void StopNotificationActions();
    void StartNotificationActions();

    // ---- Job-script files (File New, Open, Save, Save As, the recent files, Run; IAppCommands in part)
    // Loads the script and shows it in the view of its job type (Backup, Restore, Copy); a
    // modified view is asked about first (3930: Yes saves that view). FALSE when the script cannot
    // be loaded, its type has no view, or the user kept the view's changes.
    BOOL OpenScript(LPCTSTR lpszPath) override;
    BOOL OnFileOpen() override;
    BOOL OnFileMru(UINT nID);
    void OnFileNew();
    // Saves the active view's job script under its path, or through Save As when it has none;
    // FALSE when there is no view, it refuses saving, the user cancelled or the save failed (the
    // close procedure then keeps the frame open).
    BOOL SaveActiveScript() override;
    BOOL SaveActiveScriptAs();
    void OnRunScriptFile();
    // The main window's title: the product name, " - " and the active view's script name, "*"
    // while it is modified.
    void UpdateTitle() override;
    BOOL GetActiveScriptName(CString& strName);
    // "%s Job Scripts (*.%s)|*.%s|..." of the script dialogs.
    CString GetScriptFilter() const override;

    // ---- Updates
    DWORD CheckForUpdates(BOOL bInteractive);
    BOOL DownloadAndInstallUpdate(LPCTSTR lpszSource, LPCTSTR lpszCommand);
    // FALSE reads UpdateNotify of "$prefix$def.ini" into the setting and the default job script,
    // TRUE writes the setting.
    void AccessUpdateNotify(BOOL bWrite);

    // ---- The imaging tool: one command (1 image type of lpszBaseImage, 2 disks and volumes)
    // handed over in "drparams.tmp"; TRUE when the tool confirmed it. strFile receives the hand-off
    // file's path whenever the tool was started.
    BOOL RunRekovoTool(int nCommand, CString& strFile, LPCTSTR lpszBaseImage) override;

    // ---- Default scripts (edition 9) and imaging reports
    void CreateDefaultScripts();
    void WriteDefaultScripts(CJobScript& script);
    void AddDefaultSchedules(CJobScript& script);
    DWORD ReadHasLan(const char* pszSection);
    DWORD WriteEnvironmentList(LPCTSTR lpszScriptPath, LPCTSTR lpszSection, LPCTSTR lpszList, const CStringArray& texts);
    void ImportImagingReports() override;

    // ---- Defaults, online device and quota
    // Reads the default script and the installed parts' flags (ReadDefaultSettings); the defaults
    // then count as loaded (they are saved at the end).
    void LoadDefaultSettings();
    void ReadDefaultSettings();
    // Lays the predefined filters the product ships ("Filters\*.flt" of the program folder) into
    // the filter folder where they are missing; a filter already there is kept as it is.
    void InstallPredefinedFilters();
    void SaveDefaultSettings() override;
    void InitScriptDefaults(CJobScript& script, int nJobType) override;
    void SetDefaultRunAsAccount(CJobScript& script) override;
    BOOL IsJobRunning() override;
    // The legacy jobs' temp folder ("temp" in the datasets folder), made at start while no job runs.
    void CreateLegacyTempFolder();
    int GetDeviceImageIndex(int nDeviceType) override;
    BOOL HasOnlineDevice() override;
    void SelectOnlineDevice() override;
    void SetOnlineDevice(const JBR_DEVICE* pDevice);
    void SetupOnlineDevice(BOOL bForce) override;
    DWORD ConfigureDevice(Instance hInstance, JBR_DEVICE* pDevice, int nMediaType, int nSubtype, BOOL bNew, BOOL bFirstChoice,
                          BOOL bSecondChoice) override;
    void RefreshOnlineDeviceIcon();
    void ShowDeviceQuota(LPCTSTR lpszDeviceName, BOOL bShow) override;
    void RefreshQuotaDisplay() override;
    void ReadDeviceQuota(LPCTSTR lpszDeviceName, DWORD& dwQuota, DWORD& dwUsed);

    // Help address from the OEM record (built as the edition wants it) and its copy in
    // "$prefix$reg.ini" for the other programs.
    CString BuildHelpUrl() const;
    void SaveHelpUrl() const;
    BOOL IsStartupWizardEnabled();
    void ApplyOemOptions();
    BOOL IsUserAdmin();
    void ShowBrandingPaneIfAllowed();
    static void RegisterRestart();

    // Image lists and icons. BuildImageLists builds every list at once. The start builds the
    // bitmap lists at once (StartImageLists) and the others once the first view has painted
    // (FinishImageListsInSteps): the shell's system lists and the program's icons are loaded on a
    // thread of their own, the icons are added to them in small steps of this thread, and the
    // online-device icon is set once the system lists are done. The tiles' list is read and
    // filled on a thread of its own from StartImageLists on, and taken over once it is done.
    // Whoever reads a list or its indices before finishes that list first (FinishTiles,
    // FinishSystemLists), so no list is seen without its icons.
    void BuildImageLists();
    void StartImageLists();
    void FinishImageListsInSteps();
    void FinishTiles();
    void FinishSystemLists();
    void ReleaseImageLists();
    enum { kSmallIcons = kListIcons, kLargeIcons = kListIcons + 1 };
    static const UINT s_smallIconIds[kSmallIcons];

    enum { kFolderCount = 14 };  // the places of kFolderScripts ... (IAppContext) in m_strFolders
    static const DWORD s_folderNumbers[kFolderCount];

protected:
    afx_msg void OnViewCommand(UINT nID);
    afx_msg void OnAppAbout();
    afx_msg void OnFileNewCommand();
    afx_msg void OnFileOpenCommand();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();
    afx_msg BOOL OnFileMruCommand(UINT nID);
    afx_msg void OnRunScriptCommand();
    afx_msg void OnCheckForUpdates();
    DECLARE_MESSAGE_MAP()

private:
    // The frame's close procedure and the engine's callback share the notification state; the
    // frame reads the application's settings, folders and messages as its start-up left them.
    friend class CMainFrame;
    friend long EngineNotificationCallback(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);
    // The window tests and benchmarks stage the state that start-up sets (tests/app/AppTestState.h).
    friend class CAppTestState;

    // Notification state, guarded by the notification mutex.
    HSVCMUTEX m_hNotifyMutex;
    BOOL m_bAccepting;
    LONG m_nActiveCallbacks;
    CEngineAccess m_engine;
    HANDLE m_hInstanceSemaphore;
    OSVERSIONINFOEXW m_osVersion;
    BOOL m_bIsAdmin;
    JBR_OEM_INFO m_oem;
    BOOL m_bLoading;
    BOOL m_bSupportInitialized;
    BOOL m_bDefaultsLoaded;
    CJobScript m_defaultScript;           // the default settings ("$prefix$def.ini")
    BOOL m_bInstalledAV;
    BOOL m_bInstalledDR;
    DWORD m_dwAutoMediaType;
    DWORD m_dwAutoDeviceType;
    int m_nOnlineIconSource;              // 1: the online icon came from the device's icon file
    CMainFrame* m_pMainFrame;
    DWORD m_dwStartupWizard;
    BOOL m_bDarkSplashText;
    DWORD m_dwUpdateNotify;
    DWORD m_dwHasLan;
    CImageList m_imagesA;                 // bitmap 3003
    CImageList m_imagesB;                 // bitmap 3009 (check pictures)
    CImageList m_smallSystem;
    CImageList m_largeSystem;
    CImageList m_tiles;
    int m_nSmallIcon[kSmallIcons];
    int m_nLargeIcon[kLargeIcons];
    int m_nTileIcon[kTileIcons];
    int m_nDriveIconSmall, m_nFolderIconSmall, m_nOpenFolderIconSmall, m_nDriveIconLarge, m_nFolderIconLarge;
    UINT m_nMsgTerminateApp;
    UINT m_nMsgActivate;
    CString m_strWindowsDrive;
    CString m_strProgramFolder;
    CString m_strHelpUrl;
    CString m_strFolders[kFolderCount];
    CMacProgressCtrl m_quotaProgress;

    // Saves the view's script under its path, or through the Save As dialog when it has none or
    // bAlwaysAsk is set.
    BOOL SaveViewScript(CViewFramework* pView, BOOL bAlwaysAsk);
    // The Open dialog of the script commands, in the active view's folder.
    BOOL AskScriptToOpen(CString& strPath);
    void ReplaceOnlineIcon(HICON hSmall, HICON hLarge);
    // What the shared update routines need of the application: the engine, the owner window, the
    // folders and names, and the update settings to read and write.
    static UpdateSite MakeUpdateSite(CKestBackXApp& app);
    struct Action
    {
        enum Kind { Refresh, MediaChanged, JobMessage, RebuildTabs, OnlineIcon } kind;
        int nViewId;
        int nCode;
        CString strText;
    };
    void Queue(std::initializer_list<Action> actions);
    void FailStart();
    // The start-up splash, on a thread of its own from the start's splash step until it closes
    // after the frame has shown (joined at the latest at the end).
    std::unique_ptr<CSplashScreen> m_pSplash;
    std::mutex m_actionsLock;
    std::deque<Action> m_actions;
    bool m_bActionsStopped;
    // The image lists the start builds in the background (StartImageLists).
    struct ImageListWork;
    std::unique_ptr<ImageListWork> m_pListWork;
    // Add the next few icons to the system lists or the tiles; TRUE once every icon is in.
    BOOL AddSystemIcons(int nCount);
    BOOL AddTiles(int nCount);
    static void CALLBACK ImageListStep(HWND hWnd, UINT nMsg, UINT_PTR nId, DWORD dwTime);
    // The tray's start (StartTray, once the window is up): the tray program is started on a
    // thread of its own, and the engine's update request goes out from this thread once the start
    // is done and the tray has had its second since it was started (RequestUpdatesOnceTrayStarted,
    // by a timer, which waits for the tray's thread only once that has ended).
    struct TrayStart;
    std::unique_ptr<TrayStart> m_pTrayStart;
    void StartTray();
    void RequestUpdatesOnceTrayStarted();
    void SendUpdateRequest();
    static void CALLBACK TrayStep(HWND hWnd, UINT nMsg, UINT_PTR nId, DWORD dwTime);
};

// The application object (the program's one global instance).
CKestBackXApp* GetKestApp();
