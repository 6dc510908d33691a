// The application object: start-up and shut-down, the notification dispatcher, image lists,
// help address and the small services of the application object.
#include "CKestBackXApp.h"
#include "AppIcons.h"
#include "AppUtils.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "CSplashDlg.h"
#include "ShellIds.h"
#include "VyxNotify.h"
#include "VyxUtils.h"
#include <UiKitIds.h>
#include <afxdisp.h>
#include <afxres.h>
#include <commctrl.h>
#include <shellapi.h>
#include <winnetwk.h>
#include <algorithm>
#include <vector>
#include "ResourceText.h"
#include <VyxEngineNotify.h>

namespace {

// The online-help host of this edition.
const wchar_t kHelpHost[] = L"https://help.zelqtek.com";
const wchar_t kAppName[] = L"Zelq Online Backup";
const wchar_t kInstanceSemaphore[] = L"Zelqtek.Zelq Online Backup.Application";

// Registered by static initialisation, in this order around the application object.
[[maybe_unused]] const UINT g_nMsgSelUpdateProgress = ::RegisterWindowMessageW(L"WM_SEL_UPDATE_PROGRESS");
[[maybe_unused]] const UINT g_nMsgPercentDone = ::RegisterWindowMessageW(L"WM_KESTRKVO_PERCENTDONE");

void TraceId(UINT nId)
{
    WriteLogMessage(LoadText(nId), 8);
}

} // namespace

const UINT CKestBackXApp::s_smallIconIds[kSmallIcons] = {
    IDI_LIST_CURRENT_STEP,     IDI_LIST_NO_LOGS,           IDI_LIST_DEVICE,           IDI_LIST_VOLUME,
    IDI_LIST_ENGINE_DEVICE,    IDI_LIST_REMOTE_DEVICE,     IDI_LIST_REMOTE_DEVICE,    IDI_LIST_PLUGIN,
    IDI_LIST_FILTER_1,         IDI_LIST_FILTER_2,          IDI_LIST_FILTER_3,         IDI_LIST_SPARE_A,
    IDI_LIST_LOG_WARNINGS,     IDI_LIST_LOG_SUCCESS,       IDI_LIST_LOG_ERRORS,       IDI_LIST_SPARE_B,
    IDI_LIST_SPARE_C,          IDI_LIST_SPARE_D,           IDI_LIST_SPARE_E,          IDI_LIST_SPARE_F,
    IDI_LIST_SPARE_G,          IDI_LIST_SPARE_H,           IDI_LIST_SPARE_I,          IDI_LIST_SPARE_J,
    IDI_LIST_SCHEDULE_WAITING, IDI_LIST_SCHEDULE_RUNNING,  IDI_LIST_SCHEDULE_DISABLED, IDI_LIST_SCHEDULE_FINISHED,
    IDI_LIST_SCHEDULE_OTHER,   IDI_LIST_ONLINE_DEVICE,     IDI_LIST_SPARE_K,          IDI_LIST_SPARE_L,
    IDI_LIST_SPARE_M};
static_assert(CKestBackXApp::kSmallIcons == 33, "33 icons of the program's own in the small list");
const DWORD CKestBackXApp::s_folderNumbers[kFolderCount] = {20, 21, 18, 7, 10, 11, 13, 12, 14, 15, 16, 25, 6, 8};

CKestBackXApp* GetKestApp()
{
    return dynamic_cast<CKestBackXApp*>(AfxGetApp());
}

void CZRTCommandLineInfo::ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast)
{
    if (bFlag && (wcscmp(pszParam, L"help") == 0 || wcscmp(pszParam, L"HELP") == 0))
        m_bHelp = TRUE;
    CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
}

BEGIN_MESSAGE_MAP(CKestBackXApp, CWinApp)
    ON_COMMAND_RANGE(37803, 37810, &CKestBackXApp::OnViewCommand)
    ON_COMMAND(ID_APP_ABOUT, &CKestBackXApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &CKestBackXApp::OnFileNewCommand)
    ON_COMMAND(ID_FILE_OPEN, &CKestBackXApp::OnFileOpenCommand)
    ON_COMMAND(ID_FILE_SAVE, &CKestBackXApp::OnFileSave)
    ON_COMMAND(ID_FILE_SAVE_AS, &CKestBackXApp::OnFileSaveAs)
    ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE10, &CKestBackXApp::OnFileMruCommand)
    ON_COMMAND(ID_RUN_SCRIPT, &CKestBackXApp::OnRunScriptCommand)
    ON_COMMAND(ID_CHECK_UPDATES, &CKestBackXApp::OnCheckForUpdates)
    ON_COMMAND(ID_ABOUT_BOX, &CKestBackXApp::OnAppAbout)
    ON_COMMAND(ID_HELP_FINDER, &CWinApp::OnHelpFinder)
    ON_COMMAND(ID_CONTEXT_HELP, &CWinApp::OnHelpFinder)
    ON_COMMAND(ID_DEFAULT_HELP, &CWinApp::OnHelpFinder)
    ON_COMMAND(ID_HELP_INDEX, &CWinApp::OnHelpIndex)
    ON_COMMAND(ID_HELP_USING, &CWinApp::OnHelpUsing)
END_MESSAGE_MAP()

CKestBackXApp::CKestBackXApp()
    : CWinApp(kAppName), m_hNotifyMutex(NULL), m_bAccepting(FALSE), m_nActiveCallbacks(0), m_hInstanceSemaphore(NULL),
      m_bIsAdmin(FALSE), m_bLoading(FALSE), m_bSupportInitialized(FALSE), m_bDefaultsLoaded(FALSE), m_bInstalledAV(FALSE), m_bInstalledDR(FALSE),
      m_dwAutoMediaType(0), m_dwAutoDeviceType(0), m_nOnlineIconSource(0), m_pMainFrame(NULL),
      m_dwStartupWizard(1), m_bDarkSplashText(FALSE), m_dwUpdateNotify(1), m_dwHasLan(0), m_nDriveIconSmall(-1), m_nFolderIconSmall(-1),
      m_nOpenFolderIconSmall(-1), m_nDriveIconLarge(-1), m_nFolderIconLarge(-1), m_nMsgTerminateApp(0), m_nMsgActivate(0),
      m_bActionsStopped(false)
{
    memset(&m_osVersion, 0, sizeof(m_osVersion));
    memset(&m_oem, 0, sizeof(m_oem));
    for (int& n : m_nSmallIcon)
        n = -1;
    for (int& n : m_nLargeIcon)
        n = -1;
    for (int& n : m_nTileIcon)
        n = -1;
    SetViewFrameworkHost(this);
}

CKestBackXApp::~CKestBackXApp()
{
    if (GetViewFrameworkHost() == this)
        SetViewFrameworkHost(NULL);
}

void CKestBackXApp::RegisterRestart()
{
    typedef HRESULT(WINAPI * RegisterRestartFn)(PCWSTR, DWORD);
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    RegisterRestartFn pfn = hKernel != NULL ? reinterpret_cast<RegisterRestartFn>(reinterpret_cast<void*>(::GetProcAddress(hKernel, "RegisterApplicationRestart"))) : NULL;
    if (pfn != NULL)
        pfn(L"-restart", 0);
}

void CKestBackXApp::ApplyOemOptions()
{
    const DWORD id = m_oem.oemId.value;
    m_bDarkSplashText = (m_oem.oemOptions.value & 1) != 0 || id == 5 || id == 6 || id == 8;
}

void CKestBackXApp::FailStart()
{
    m_pSplash.reset();
    if (m_hInstanceSemaphore != NULL) {
        ::CloseHandle(m_hInstanceSemaphore);
        m_hInstanceSemaphore = NULL;
    }
}

BOOL CKestBackXApp::InitInstance()
{
    RegisterRestart();
    wchar_t module[1024] = L"";
    ::GetModuleFileNameW(NULL, module, 1024);
    m_strProgramFolder = module;
    m_strProgramFolder = m_strProgramFolder.Left(m_strProgramFolder.ReverseFind(L'\\'));
    free(const_cast<LPTSTR>(m_pszAppName));
    m_pszAppName = _wcsdup(StripQuotes(kAppName));
    CZRTCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);

    if (!LoadAppResources()) {
        AfxMessageBox(L"Resource file is Missing.");
        return FALSE;
    }
    m_nMsgTerminateApp = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
    m_nMsgActivate = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.Activate");
    m_osVersion.dwOSVersionInfoSize = sizeof(m_osVersion);
    ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_osVersion));
    if (m_osVersion.dwPlatformId != VER_PLATFORM_WIN32_NT) {
        AfxMessageBox(IDS_NEEDS_WINDOWS_NT);
        return FALSE;
    }
    m_hInstanceSemaphore = ::CreateSemaphoreW(NULL, 0, 1, kInstanceSemaphore);
    if (m_hInstanceSemaphore != NULL && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(m_hInstanceSemaphore);
        m_hInstanceSemaphore = NULL;
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, m_nMsgActivate, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
        return FALSE;
    }
    GetOEMDataTCHAR(&m_oem);
    ApplyOemOptions();

    // The splash shows its lines on a thread of its own, each for its time, while the start goes
    // on: the start never waits for a line.
    m_pSplash.reset(new CSplashScreen);
    CSplashScreen& splash = *m_pSplash;
    splash.Start(m_bDarkSplashText, m_oem.oemId.value == 5 ? L"" : m_oem.oemCopyrightInfo);
    splash.SetStatusLineId(IDS_STARTUP_LOADING);

    if (SvcInitialize(0x2015BFF, 0, 0) != 0) {
        AfxMessageBox(IDS_SUPPORT_START_FAILED);
        FailStart();
        return FALSE;
    }
    m_bSupportInitialized = TRUE;
    if (SvcAllocateMutex(&m_hNotifyMutex) != 0) {
        m_hNotifyMutex = NULL;
        FailStart();
        return FALSE;
    }
    // While the splash comes up: the settings, read from files and the registry without loading
    // a library (the defaults count as loaded once the window's start is reached, below).
    SetRegistryKey(m_oem.oemCompanyShortName);
    LoadStdProfileSettings(10);
    wchar_t windows[4097] = L"", drive[8] = L"";
    ::GetWindowsDirectoryW(windows, 4097);
    _wsplitpath_s(windows, drive, 8, NULL, 0, NULL, 0, NULL, 0);
    m_strWindowsDrive = drive;
    for (int i = 0; i < kFolderCount; i++)
        m_strFolders[i] = GetPathMap(s_folderNumbers[i]);
    ReadDefaultSettings();
    m_bIsAdmin = IsUserAdmin();
    splash.WaitShown();
    splash.SetStatusLineId(IDS_STARTUP_ENGINE);

    ::CoInitializeSecurity(NULL, -1, NULL, NULL, RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IMPERSONATE, NULL, EOAC_NONE, NULL);
    ::CoInitialize(NULL);
    // The engine is reached while OLE starts and the frame is built; the views need it.
    m_engine.BeginOpen();
    if (!AfxOleInit()) {
        theMsgBox.Error(IDS_OLE_INIT_FAILED);
        FailStart();
        return FALSE;
    }
    if (COleMessageFilter* pFilter = AfxOleGetMessageFilter()) {
        pFilter->EnableBusyDialog(FALSE);
        pFilter->EnableNotRespondingDialog(FALSE);
    }
    AfxEnableControlContainer();

    m_strHelpUrl = BuildHelpUrl();
    CString title;
    title.Format(LoadText(IDS_SPLASH_VERSION), static_cast<int>(m_oem.oemMajorVersion.value), static_cast<int>(m_oem.oemMinorVersion.value),
                 static_cast<int>(m_oem.oemBuildNumber.value));
    splash.SetTitleLine(title);

    TraceId(IDS_STARTUP_IMAGELISTS);
    // The bitmap lists now; the others once the first view has painted (a list read before is
    // finished then), the online-device icon set when the system lists are done.
    StartImageLists();
    TraceId(IDS_STARTUP_IMAGELISTS_DONE);
    m_bDefaultsLoaded = TRUE;
    TraceId(IDS_STARTUP_DEFAULTS);
    TraceId(IDS_STARTUP_FILTERS);
    TraceId(IDS_STARTUP_DEFAULTS_DONE);
    TraceId(IDS_STARTUP_ADMIN);
    splash.SetStatusLineId(IDS_STARTUP_ADMIN_CHECK);

    m_pMainFrame = new CMainFrame;
    m_pMainWnd = m_pMainFrame;
    if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME, 0xCF0000, NULL, NULL)) {
        m_pMainWnd = m_pMainFrame = NULL;
        FailStart();
        return FALSE;
    }
    bool bLinkFailed = false;
    if (m_engine.Open(&bLinkFailed) != 0) {
        // No longer the main window first, or its end would end the message's loop at once.
        CMainFrame* pFrame = m_pMainFrame;
        m_pMainWnd = m_pMainFrame = NULL;
        pFrame->DestroyWindow();
        AfxMessageBox(bLinkFailed ? IDS_ENGINE_START_FAILED : IDS_ENGINE_CONNECT_FAILED);
        FailStart();
        return FALSE;
    }
    // The engine's connection for its notifications is made while the views are built; until the
    // start is done they are not acted on.
    m_engine.StartNotification(EngineNotificationCallback);
    splash.SetStatusLineId(IDS_STARTUP_FRAME);
    // The program's views register here (Welcome, Copy, Backup, Restore, Logs, Schedule, Device,
    // Delete, Status) as they are built.
    if (IProgramParts* pParts = GetProgramParts())
        pParts->AddViews(*m_pMainFrame);
    static const int initialViews[] = {VIEW_WELCOME, VIEW_COPY, VIEW_BACKUP, VIEW_RESTORE, VIEW_LOGS, VIEW_SCHEDULE, VIEW_DEVICE, VIEW_DELETE, VIEW_STATUS};
    DWORD dwInitial = 0;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        SvcGetProfileDword(profile, "configuration", "InitialView", 0, &dwInitial);
        SvcReleaseProfile(profile);
    }
    // The frame's first paint holds the initial view, so the window is never empty while the
    // recent script opens; the view is activated again once it has.
    const int nInitialView = initialViews[dwInitial <= 8 ? dwInitial : 0];
    const bool bMadeNow = m_pMainFrame->FindMadeView(nInitialView) == NULL;
    m_pMainFrame->ActivateViewById(nInitialView);
    m_pMainFrame->ShowWindow(SW_SHOW);
    // The bars show their commands' states in the first paint rather than at the first idle
    // moment after it (New and Save, say, would be drawn enabled and then disabled).
    m_pMainFrame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    m_pMainFrame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    m_pMainFrame->UpdateWindow();
    // The tray starts once the window is up, beside the rest of the start (its process and its
    // start would hold up the window's); the update request follows at the start's end. The
    // folders and files the window does not show follow it.
    StartTray();
    CreateLegacyTempFolder();
    InstallPredefinedFilters();
    FinishImageListsInSteps();
    splash.SetStatusLineId(IDS_STARTUP_SHOWN);
    // It closes once that line has had its time; the start goes on meanwhile.
    splash.Close();

    // The recent script fills the views; the initial view, shown already, is activated again
    // after it (without one it is the current view as it stands).
    bool bOpened = false;
    if (m_pRecentFileList != NULL && m_pRecentFileList->GetSize() > 0 && !(*m_pRecentFileList)[0].IsEmpty()) {
        OpenScript((*m_pRecentFileList)[0]);
        m_pMainFrame->ActivateViewById(nInitialView);
        bOpened = true;
    }
    // The current view is refreshed, unless it was made just now, refreshed itself then and no
    // script has been opened since.
    CViewFramework* pView = m_pMainFrame->GetCurrentView();
    if (pView != NULL && (bOpened || !bMadeNow || !pView->RefreshesWhenMade())) {
        pView->Refresh();
        // The view paints now, before the rest of the start-up, instead of leaving the window
        // empty until the message loop runs.
        m_pMainFrame->UpdateWindow();
    }
    // The engine's notifications come from here on (the connection started at the engine's open
    // is waited for); they are acted on once the start is done.
    m_engine.SetNotification(EngineNotificationCallback);
    m_pMainFrame->DragAcceptFiles(FALSE);
    ShowBrandingPaneIfAllowed();
    m_pMainFrame->LayoutQuotaPane();
    TraceId(IDS_STARTUP_DONE);
    WriteLogMessage(L"****close****", 8);
    StartNotificationActions();
    SvcLockMutex(m_hNotifyMutex);
    m_bAccepting = TRUE;
    SvcUnlockMutex(m_hNotifyMutex);
    SetupOnlineDevice(FALSE);
    if (m_oem.oemId.value == 9)
        CreateDefaultScripts();
    SaveHelpUrl();
    RequestUpdatesOnceTrayStarted();
    if (IsStartupWizardEnabled())
        if (IProgramParts* pParts = GetProgramParts())
            pParts->RunStartupWizard();
    return TRUE;
}

void CKestBackXApp::CreateLegacyTempFolder()
{
    if (IsJobRunning())
        return;
    CString path = GetPathMap(SVC_FOLDER_DATASETS);
    if (path.IsEmpty())
        return;
    if (path.Right(1) != L"\\")
        path += L"\\";
    path += L"temp";
    char utf8[SVC_MAX_PATH] = "";
    if (SvcUnicodeToUtf8(utf8, sizeof(utf8), path) != NULL)
        SvcCreateDirectory(0, utf8, TRUE);
}

void CKestBackXApp::WinHelp(DWORD_PTR dwData, UINT nCmd)
{
    WinHelpInternal(dwData, nCmd);
}

void CKestBackXApp::WinHelpInternal(DWORD_PTR, UINT)
{
    if (m_pMainFrame != NULL && m_pMainFrame->GetSafeHwnd() != NULL)
        m_pMainFrame->ShowHelp();
}

// The tray program's start on a thread of its own: creating its process costs the creator tens of
// milliseconds, and the tray needs its second to reach the engine before the update request,
// which it answers, is sent; the start meanwhile builds the window.
struct CKestBackXApp::TrayStart
{
    CString semaphore, command;
    HANDLE hThread = NULL;
    ULONGLONG startedAt = 0;  // when the tray was started (GetTickCount64); 0: none was
    UINT_PTR timer = 0;
    bool requested = false;   // the update request went out

    static DWORD WINAPI Run(void* pStart)
    {
        TrayStart& t = *static_cast<TrayStart*>(pStart);
        if (LaunchProcessIfNotRunning(t.semaphore, t.command, L""))
            t.startedAt = ::GetTickCount64();
        return 0;
    }

    void Join() { JoinThread(hThread); }

    ~TrayStart() { Join(); }
};

void CKestBackXApp::StartTray()
{
    m_pTrayStart.reset(new TrayStart);
    TrayStart& t = *m_pTrayStart;
    // By its full path in the program folder, quoted; a running tray ends the new one.
    t.semaphore = m_oem.oemTrayName;
    t.command = ProgramCommandLine(m_strProgramFolder, m_oem.oemTrayName);
    t.hThread = ::CreateThread(NULL, 0, TrayStart::Run, &t, 0, NULL);
    if (t.hThread == NULL)
        TrayStart::Run(&t);
}

void CKestBackXApp::RequestUpdatesOnceTrayStarted()
{
    if (m_pTrayStart == NULL || m_pTrayStart->requested)
        return;
    TrayStart& t = *m_pTrayStart;
    const ULONGLONG kTrayMs = 1000;  // the time a started tray has before the request
    ULONGLONG wait = kTrayMs;        // a tray still being started has it from about now
    if (t.hThread == NULL || ::WaitForSingleObject(t.hThread, 0) != WAIT_TIMEOUT) {
        t.Join();
        const ULONGLONG since = t.startedAt != 0 ? ::GetTickCount64() - t.startedAt : kTrayMs;
        wait = since < kTrayMs ? kTrayMs - since : 0;
    }
    if (t.timer != 0) {
        ::KillTimer(NULL, t.timer);
        t.timer = 0;
    }
    if (wait > 0)
        t.timer = ::SetTimer(NULL, 0, static_cast<UINT>(wait), TrayStep);
    if (wait == 0 || t.timer == 0)
        SendUpdateRequest();
}

void CKestBackXApp::SendUpdateRequest()
{
    TrayStart& t = *m_pTrayStart;
    if (t.timer != 0) {
        ::KillTimer(NULL, t.timer);
        t.timer = 0;
    }
    if (t.requested)
        return;
    t.requested = true;
    if (CControl* pEngine = m_engine.Control())
        pEngine->JbrNotify(VYX_NOTIFY_UPDATE_REQUEST, NULL, NULL, NULL, NULL);
}

void CALLBACK CKestBackXApp::TrayStep(HWND, UINT, UINT_PTR nId, DWORD)
{
    CKestBackXApp* pApp = GetKestApp();
    if (pApp == NULL || pApp->m_pTrayStart == NULL || pApp->m_pTrayStart->timer != nId) {
        ::KillTimer(NULL, nId);
        return;
    }
    // Once the tray's start is known to be done and its second has passed.
    pApp->RequestUpdatesOnceTrayStarted();
}

int CKestBackXApp::ExitInstance()
{
    m_pSplash.reset();
    CloseCommonWaitWindow();
    // A start that ends before its update request went out sends it now (a start that failed
    // before the tray's step has none to send).
    if (m_pTrayStart != NULL) {
        m_pTrayStart->Join();
        SendUpdateRequest();
        m_pTrayStart.reset();
    }
    ReleaseImageLists();
    m_engine.Close();
    if (m_bSupportInitialized) {
        if (m_bDefaultsLoaded)
            SaveDefaultSettings();
        if (m_hNotifyMutex != NULL) {
            SvcReleaseMutex(m_hNotifyMutex);
            m_hNotifyMutex = NULL;
        }
        SvcDeinitialize(0x2015BFF);
        m_bSupportInitialized = FALSE;
    }
    if (m_hInstanceSemaphore != NULL) {
        ::CloseHandle(m_hInstanceSemaphore);
        m_hInstanceSemaphore = NULL;
    }
    ::CoUninitialize();
    return CWinApp::ExitInstance();
}

CString CKestBackXApp::BuildHelpUrl() const
{
    CString text = m_oem.webRegister;
    CString url;
    if (text.Left(5) == L"[OLH]") {
        CString rest = text.Mid(5);
        rest.Trim();
        url.Format(L"%s?lcid=%d", static_cast<LPCTSTR>(rest), static_cast<int>(GetAppLangFromRegistry()));
    } else if (IsVLWApp(m_oem.oemId.value)) {
        url.Format(L"%s/%d/%d/%s", (CString(kHelpHost) + L"/backupclient/onlinehelp").GetString(), static_cast<int>(m_oem.oemMajorVersion.value),
                   static_cast<int>(m_oem.oemMinorVersion.value), GetLanguageIdString());
    } else {
        url.Format(CString(kHelpHost) + L"/%s/%s/%d/%d/%s", m_oem.oemCompanyShortName, m_oem.oemProductName, static_cast<int>(m_oem.oemMajorVersion.value),
                   static_cast<int>(m_oem.oemMinorVersion.value), GetLanguageIdString());
    }
    return url;
}

void CKestBackXApp::SaveHelpUrl() const
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$reg.ini", &profile) != 0)
        return;
    char utf8[4096] = "";
    if (SvcUnicodeToUtf8(utf8, sizeof(utf8), m_strHelpUrl) != NULL)
        SvcPutProfileString(profile, "configuration", "hlp", utf8);
    SvcReleaseProfile(profile);
}

BOOL CKestBackXApp::IsStartupWizardEnabled()
{
    HSVCPROFILE profile = NULL;
    char path[SVC_MAX_PATH] = "";
    if (SvcGetPathName(path, SVC_FOLDER_CONFIG, "$prefix$config.ini") != 0 ||
        SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, path, SVC_PROFILE_READ, &profile) != 0)
        return TRUE;
    DWORD value = 1;
    SvcGetProfileDword(profile, "configuration", "StartupWizard", 1, &value);
    SvcReleaseProfile(profile);
    m_dwStartupWizard = value;
    return value == 1;
}

void CKestBackXApp::ShowBrandingPaneIfAllowed()
{
    if (!IsVLWApp(m_oem.oemId.value) || m_pMainFrame == NULL)
        return;
    DWORD suppress = 0;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        SvcGetProfileDword(profile, "configuration", "SuppressPBN", 0, &suppress);
        SvcReleaseProfile(profile);
    }
    if (suppress == 0)
        m_pMainFrame->ShowBrandingPane(TRUE);
}

BOOL CKestBackXApp::IsUserAdmin()
{
    HANDLE hToken = NULL;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES, &hToken))
        return FALSE;
    BYTE buffer[1024];
    DWORD size = 0;
    BOOL bAdmin = FALSE;
    if (::GetTokenInformation(hToken, TokenGroups, buffer, sizeof(buffer), &size)) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID pAdmins = NULL;
        if (::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &pAdmins)) {
            const TOKEN_GROUPS* pGroups = reinterpret_cast<const TOKEN_GROUPS*>(buffer);
            for (DWORD i = 0; i < pGroups->GroupCount && !bAdmin; i++)
                bAdmin = ::EqualSid(pGroups->Groups[i].Sid, pAdmins);
            ::FreeSid(pAdmins);
        }
    }
    ::CloseHandle(hToken);
    return bAdmin;
}

// ---------------------------------------------------------------------------------------------
// Image lists

// The image lists the start builds after the first paint: the shell's two system lists with the
// places of the drive and folder pictures and the program's icons to add to them (loaded on a
// thread of their own, which touches nothing of the application object), and the tiles.
struct CKestBackXApp::ImageListWork
{
    bool refreshOnlineIcon = false;  // the start's lists: the online-device icon is set once they are done
    UINT_PTR timer = 0;              // the steps after the first paint (ImageListStep)
    // The system lists, loaded by LoadSystemLists.
    CString driveRoot, programFolder;
    HINSTANCE hProgram = NULL;
    HANDLE hThread = NULL;
    HIMAGELIST hSmall = NULL, hLarge = NULL;
    int driveSmall = -1, folderSmall = -1, openFolderSmall = -1, driveLarge = -1, folderLarge = -1;
    HICON icons[kSmallIcons] = {};  // shared icons of the program (LoadIconW), never destroyed
    HICON largeFirst = NULL;
    // Taken by this thread: the lists attached, the next icon to add, done.
    bool systemTaken = false, bSmall = false, bLarge = false, systemDone = false;
    int nextIcon = 0;
    // The tiles: their list is filled on a thread of its own from the start of the lists on
    // (LoadTiles), the first view's tiles needing it before the first paint, and taken over by
    // this thread (AddTiles, which fills a list a release emptied itself).
    bool tilesStarted = false, bTiles = false, tilesDone = false;
    int nextTile = 0;
    HANDLE hTileThread = NULL;
    HINSTANCE tileModules[kTileIcons] = {};
    // The list that thread fills, and the place of each picture in it (-1: none).
    HIMAGELIST hTileList = NULL;
    int tileIndex[kTileIcons] = {};
    bool tilesRead = false;

    static DWORD WINAPI LoadTiles(void* pWork)
    {
        ImageListWork& w = *static_cast<ImageListWork*>(pWork);
        w.hTileList = ::ImageList_Create(64, 64, ILC_COLOR32 | ILC_MASK, 0, 0);
        for (int i = 0; i < kTileIcons; i++) {
            HICON hIcon = w.hTileList != NULL && w.tileModules[i] != NULL
                              ? static_cast<HICON>(::LoadImageW(w.tileModules[i], MAKEINTRESOURCEW(IDI_TILE_FIRST + i), IMAGE_ICON, 64, 64, 0))
                              : NULL;
            w.tileIndex[i] = hIcon != NULL ? ::ImageList_AddIcon(w.hTileList, hIcon) : -1;
            if (hIcon != NULL)
                ::DestroyIcon(hIcon);
        }
        return 0;
    }

    // Waits for the tile pictures' thread; TRUE when the pictures were read there.
    bool JoinTiles()
    {
        if (JoinThread(hTileThread))
            tilesRead = true;
        return tilesRead;
    }

    static DWORD WINAPI LoadSystemLists(void* pWork)
    {
        ImageListWork& w = *static_cast<ImageListWork*>(pWork);
        const HRESULT hrCom = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        SHFILEINFOW sfi = {};
        w.hSmall = reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(w.driveRoot, 0, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
        w.driveSmall = sfi.iIcon;
        ::SHGetFileInfoW(w.programFolder, FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
        w.folderSmall = sfi.iIcon;
        ::SHGetFileInfoW(w.programFolder, FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON);
        w.openFolderSmall = sfi.iIcon;
        w.hLarge = reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(w.driveRoot, 0, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES));
        w.driveLarge = sfi.iIcon;
        ::SHGetFileInfoW(w.programFolder, FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof(sfi), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
        w.folderLarge = sfi.iIcon;
        for (int i = 0; i < kSmallIcons; i++)
            w.icons[i] = ::LoadIconW(w.hProgram, MAKEINTRESOURCEW(s_smallIconIds[i]));
        w.largeFirst = ::LoadIconW(w.hProgram, MAKEINTRESOURCEW(IDI_LIST_LARGE_FIRST));
        if (SUCCEEDED(hrCom))
            ::CoUninitialize();
        return 0;
    }

    ~ImageListWork()
    {
        Join();
        JoinTiles();
        if (hTileList != NULL)
            ::ImageList_Destroy(hTileList);
    }

    // Waits for the loading thread (and makes it no more).
    void Join() { JoinThread(hThread); }
};

void CKestBackXApp::StartImageLists()
{
    m_imagesA.Create(IDB_MEDIA_TREE, 16, 10, RGB(255, 0, 255));
    m_imagesB.Create(IDB_CHECKS, 16, 1, RGB(255, 0, 255));
    FinishSystemLists();
    FinishTiles();
    m_pListWork.reset(new ImageListWork);
    ImageListWork& w = *m_pListWork;
    w.hProgram = AfxGetInstanceHandle();
    w.driveRoot = m_strWindowsDrive + L"\\";
    w.programFolder = m_strProgramFolder;
    w.refreshOnlineIcon = true;
    for (int i = 0; i < kTileIcons; i++) {
        LPCTSTR lpszName = MAKEINTRESOURCEW(IDI_TILE_FIRST + i);
        w.tileModules[i] = AfxFindResourceHandle(lpszName, RT_GROUP_ICON);
    }
    w.hTileThread = ::CreateThread(NULL, 0, ImageListWork::LoadTiles, &w, 0, NULL);
}

void CKestBackXApp::BuildImageLists()
{
    StartImageLists();
    m_pListWork->refreshOnlineIcon = false;
    FinishSystemLists();
    FinishTiles();
}

void CKestBackXApp::FinishImageListsInSteps()
{
    if (m_pListWork == NULL || (m_pListWork->systemDone && m_pListWork->tilesDone))
        return;
    ImageListWork& w = *m_pListWork;
    if (!w.systemDone && w.hThread == NULL && !w.systemTaken)
        w.hThread = ::CreateThread(NULL, 0, ImageListWork::LoadSystemLists, &w, 0, NULL);
    if (w.timer == 0)
        w.timer = ::SetTimer(NULL, 0, USER_TIMER_MINIMUM, ImageListStep);
    // Where the timer cannot be made, this thread builds them at once.
    if (w.timer == 0) {
        FinishSystemLists();
        FinishTiles();
    }
}

void CALLBACK CKestBackXApp::ImageListStep(HWND, UINT, UINT_PTR nId, DWORD)
{
    // A timer's message comes only when nothing else waits: input, paints and posted steps go
    // first. A few icons a step keep the window answering.
    const int kIconsPerStep = 4, kTilesPerStep = 2;
    CKestBackXApp* pApp = GetKestApp();
    ImageListWork* pWork = pApp != NULL ? pApp->m_pListWork.get() : NULL;
    if (pWork == NULL || pWork->timer != nId) {
        ::KillTimer(NULL, nId);
        return;
    }
    if (!pWork->systemDone) {
        if (pWork->hThread != NULL && ::WaitForSingleObject(pWork->hThread, 0) != WAIT_OBJECT_0)
            return;
        if (pApp->AddSystemIcons(kIconsPerStep))
            pApp->FinishSystemLists();
    } else if (!pWork->tilesDone) {
        if (pApp->AddTiles(kTilesPerStep))
            pApp->FinishTiles();
    }
    if (pWork->systemDone && pWork->tilesDone) {
        ::KillTimer(NULL, nId);
        pWork->timer = 0;
    }
}

BOOL CKestBackXApp::AddSystemIcons(int nCount)
{
    ImageListWork& w = *m_pListWork;
    if (!w.systemTaken) {
        if (w.hThread != NULL)
            w.Join();
        else
            ImageListWork::LoadSystemLists(&w);
        w.systemTaken = true;
        m_nDriveIconSmall = w.driveSmall;
        m_nFolderIconSmall = w.folderSmall;
        m_nOpenFolderIconSmall = w.openFolderSmall;
        m_nDriveIconLarge = w.driveLarge;
        m_nFolderIconLarge = w.folderLarge;
        w.bSmall = w.hSmall != NULL && m_smallSystem.Attach(w.hSmall);
        w.bLarge = w.hLarge != NULL && m_largeSystem.Attach(w.hLarge);
    }
    // The small list's icons, then the large list's own first picture and the same icons again.
    const int nAll = 2 * kSmallIcons + 1;
    for (; w.nextIcon < nAll && nCount > 0; w.nextIcon++, nCount--) {
        const int n = w.nextIcon;
        if (n < kSmallIcons) {
            if (w.bSmall)
                m_nSmallIcon[n] = w.icons[n] != NULL ? m_smallSystem.Add(w.icons[n]) : -1;
        } else if (w.bLarge) {
            HICON hIcon = n == kSmallIcons ? w.largeFirst : w.icons[n - kSmallIcons - 1];
            m_nLargeIcon[n - kSmallIcons] = hIcon != NULL ? m_largeSystem.Add(hIcon) : -1;
        }
    }
    return w.nextIcon >= nAll;
}

void CKestBackXApp::FinishSystemLists()
{
    if (m_pListWork == NULL || m_pListWork->systemDone)
        return;
    AddSystemIcons(2 * kSmallIcons + 1);
    m_pListWork->systemDone = true;
    if (m_pListWork->refreshOnlineIcon)
        RefreshOnlineDeviceIcon();
}

BOOL CKestBackXApp::AddTiles(int nCount)
{
    ImageListWork& w = *m_pListWork;
    if (!w.tilesStarted) {
        w.tilesStarted = true;
        // The list the pictures' thread filled becomes the program's; the list a release emptied
        // is filled again here.
        if (w.JoinTiles() && w.hTileList != NULL && m_tiles.GetSafeHandle() == NULL && m_tiles.Attach(w.hTileList)) {
            w.hTileList = NULL;
            for (int i = 0; i < kTileIcons; i++)
                m_nTileIcon[i] = w.tileIndex[i];
            w.nextTile = kTileIcons;
            w.bTiles = true;
            return TRUE;
        }
        w.bTiles = m_tiles.GetSafeHandle() != NULL ? m_tiles.GetImageCount() == 0 : m_tiles.Create(64, 64, ILC_COLOR32 | ILC_MASK, 0, 0);
    }
    for (; w.bTiles && w.nextTile < kTileIcons && nCount > 0; w.nextTile++, nCount--) {
        LPCTSTR lpszName = MAKEINTRESOURCEW(IDI_TILE_FIRST + w.nextTile);
        HICON hIcon = static_cast<HICON>(::LoadImageW(AfxFindResourceHandle(lpszName, RT_GROUP_ICON), lpszName, IMAGE_ICON, 64, 64, 0));
        m_nTileIcon[w.nextTile] = hIcon != NULL ? m_tiles.Add(hIcon) : -1;
        if (hIcon != NULL)
            ::DestroyIcon(hIcon);
    }
    return !w.bTiles || w.nextTile >= kTileIcons;
}

void CKestBackXApp::FinishTiles()
{
    if (m_pListWork == NULL || m_pListWork->tilesDone)
        return;
    AddTiles(kTileIcons);
    m_pListWork->tilesDone = true;
}

CImageList& CKestBackXApp::SmallSystemList()
{
    FinishSystemLists();
    return m_smallSystem;
}

CImageList& CKestBackXApp::TileList()
{
    FinishTiles();
    return m_tiles;
}

int CKestBackXApp::SmallIcon(int nIcon) const
{
    const_cast<CKestBackXApp*>(this)->FinishSystemLists();
    return nIcon >= 0 && nIcon < kSmallIcons ? m_nSmallIcon[nIcon] : -1;
}

int CKestBackXApp::TileIcon(int nTile) const
{
    const_cast<CKestBackXApp*>(this)->FinishTiles();
    return nTile >= 0 && nTile < kTileIcons ? m_nTileIcon[nTile] : -1;
}

int CKestBackXApp::DriveIconSmall() const
{
    const_cast<CKestBackXApp*>(this)->FinishSystemLists();
    return m_nDriveIconSmall;
}

int CKestBackXApp::FolderIconSmall() const
{
    const_cast<CKestBackXApp*>(this)->FinishSystemLists();
    return m_nFolderIconSmall;
}

int CKestBackXApp::OpenFolderIconSmall() const
{
    const_cast<CKestBackXApp*>(this)->FinishSystemLists();
    return m_nOpenFolderIconSmall;
}

void CKestBackXApp::ReleaseImageLists()
{
    // The lists the start still builds stop where they are: the icons added are removed below.
    if (m_pListWork != NULL) {
        ImageListWork& w = *m_pListWork;
        if (w.timer != 0)
            ::KillTimer(NULL, w.timer);
        if (!w.systemDone && w.hThread != NULL)
            AddSystemIcons(0);
        m_pListWork.reset();
    }
    // Removed from the highest index down: each removal moves the icons above it.
    auto removeDescending = [](CImageList& list, int* pIndices, int nCount) {
        if (list.GetSafeHandle() == NULL)
            return;
        std::vector<int> indices;
        for (int i = 0; i < nCount; i++)
            if (pIndices[i] >= 0)
                indices.push_back(pIndices[i]);
        std::sort(indices.rbegin(), indices.rend());
        for (int index : indices)
            ::ImageList_Remove(static_cast<HIMAGELIST>(list.GetSafeHandle()), index);
        for (int i = 0; i < nCount; i++)
            pIndices[i] = -1;
    };
    removeDescending(m_smallSystem, m_nSmallIcon, kSmallIcons);
    if (m_smallSystem.GetSafeHandle())
        m_smallSystem.Detach();  // the shell's list is not ours to destroy
    removeDescending(m_largeSystem, m_nLargeIcon, kLargeIcons);
    if (m_largeSystem.GetSafeHandle())
        m_largeSystem.Detach();
    removeDescending(m_tiles, m_nTileIcon, kTileIcons);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CKestBackXApp::OnViewCommand(UINT nID)
{
    if (m_pMainFrame == NULL)
        return;
    static const struct { UINT command; int view; } map[] = {
        {ID_VIEW_WELCOME, VIEW_WELCOME}, {ID_VIEW_BACKUP, VIEW_BACKUP}, {ID_VIEW_COPY, VIEW_COPY}, {ID_VIEW_RESTORE, VIEW_RESTORE},
        {ID_VIEW_LOGS, VIEW_LOGS}, {ID_VIEW_SCHEDULE, VIEW_SCHEDULE}, {ID_VIEW_DEVICE, VIEW_DEVICE}, {ID_VIEW_STATUS, VIEW_STATUS},
    };
    for (const auto& m : map)
        if (m.command == nID)
            m_pMainFrame->ActivateViewById(m.view);
}

void CKestBackXApp::OnAppAbout()
{
    CommonAboutBox(CEngineAccess::CurrentControl(), m_pMainWnd);
}

// ---------------------------------------------------------------------------------------------
// Engine notifications

long EngineNotificationCallback(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3)
{
    CKestBackXApp* pApp = GetKestApp();
    if (pApp == NULL || pApp->m_hNotifyMutex == NULL)
        return VYX_NOTIFY_NOT_HANDLED;
    SvcLockMutex(pApp->m_hNotifyMutex);
    if (!pApp->m_bAccepting) {
        SvcUnlockMutex(pApp->m_hNotifyMutex);
        return VYX_NOTIFY_NOT_HANDLED;
    }
    pApp->m_nActiveCallbacks++;
    SvcUnlockMutex(pApp->m_hNotifyMutex);
    const long result = pApp->OnEngineNotification(pSender, nCode, pText1, pText2, pText3);
    SvcLockMutex(pApp->m_hNotifyMutex);
    pApp->m_nActiveCallbacks--;
    SvcUnlockMutex(pApp->m_hNotifyMutex);
    return result;
}

void CKestBackXApp::Queue(std::initializer_list<Action> actions)
{
    {
        std::lock_guard<std::mutex> lock(m_actionsLock);
        if (m_bActionsStopped)
            return;
        for (const Action& action : actions)
            m_actions.push_back(action);
    }
    CWnd* pFrame = m_pMainFrame;
    if (pFrame != NULL && pFrame->GetSafeHwnd() != NULL)
        ::PostMessageW(pFrame->GetSafeHwnd(), WM_VYX_NOTIFICATION_ACTIONS, 0, 0);
}

long CKestBackXApp::OnEngineNotification(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3)
{
    AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
    wchar_t line[1024];
    if (_snwprintf_s(line, 1024, _TRUNCATE, L"Received notification %8.8lx", static_cast<unsigned long>(nCode)) >= 0)
        WriteLogMessage(line, 8);
    const wchar_t* texts[3] = {pText1, pText2, pText3};
    for (int i = 0; i < 3; i++)
        if (texts[i] != NULL && _snwprintf_s(line, 1024, _TRUNCATE, L"   Msg%d : %s", i + 1, texts[i]) >= 0)
            WriteLogMessage(line, 8);
    const CString text1 = pText1 != NULL ? pText1 : L"";
    switch (nCode & 0xFFFF) {
    case VYX_NOTIFY_JOB_STATUS_LINE:
    case VYX_NOTIFY_STEP_BEGIN:
    case VYX_NOTIFY_STEP_END:
    case VYX_NOTIFY_STEP_PERCENT:
    case VYX_NOTIFY_STEP_LABEL:
        Queue({{Action::JobMessage, VIEW_STATUS, nCode, text1}});
        break;
    case VYX_NOTIFY_LOGS_CHANGED:
        Queue({{Action::Refresh, VIEW_LOGS, 0, L""}, {Action::Refresh, VIEW_WELCOME, 0, L""}});
        break;
    case VYX_NOTIFY_MEDIA_CHANGED:
        Queue({{Action::MediaChanged, VIEW_RESTORE, 0, L""}, {Action::Refresh, VIEW_DELETE, 0, L""}});
        break;
    case VYX_NOTIFY_DEVICES_CHANGED:
        Queue({{Action::OnlineIcon, 0, 0, L""}, {Action::RebuildTabs, 0, 0, L""}, {Action::Refresh, VIEW_DEVICE, 0, L""},
               {Action::MediaChanged, VIEW_RESTORE, 0, L""}, {Action::Refresh, VIEW_COPY, 0, L""}, {Action::Refresh, VIEW_DELETE, 0, L""},
               {Action::Refresh, VIEW_WELCOME, 0, L""}});
        break;
    case VYX_NOTIFY_JOB_STARTED:
    case VYX_NOTIFY_JOB_ENDED:
        Queue({{Action::Refresh, VIEW_STATUS, 0, L""}});
        break;
    case VYX_NOTIFY_ONLINE_DEVICE_DELETED:
        Queue({{Action::RebuildTabs, 0, 0, L""}, {Action::Refresh, VIEW_DEVICE, 0, L""}, {Action::Refresh, VIEW_WELCOME, 0, L""}});
        break;
    case VYX_NOTIFY_SCHEDULES_CHANGED:
        Queue({{Action::Refresh, VIEW_SCHEDULE, 0, L""}, {Action::Refresh, VIEW_WELCOME, 0, L""}});
        break;
    case VYX_NOTIFY_UPDATE_STARTED:
        if (m_pMainFrame != NULL && m_pMainFrame->GetSafeHwnd() != NULL)
            m_pMainFrame->PostClose();
        break;
    default:
        return CommonNotifyProc(pSender, nCode, pText1, pText2, pText3, m_pMainWnd);
    }
    return VYX_NOTIFY_NOT_HANDLED;
}

void CKestBackXApp::RunNotificationActions()
{
    for (;;) {
        Action action;
        {
            std::lock_guard<std::mutex> lock(m_actionsLock);
            if (m_bActionsStopped || m_actions.empty())
                return;
            action = m_actions.front();
            m_actions.pop_front();
        }
        if (m_pMainFrame == NULL)
            continue;
        // A view not made yet reads everything when it is first shown.
        CViewFramework* pView = action.nViewId != 0 ? m_pMainFrame->FindMadeView(action.nViewId) : NULL;
        switch (action.kind) {
        case Action::Refresh:
            if (pView != NULL)
                pView->Refresh();
            break;
        case Action::MediaChanged:
            if (IMediaChangedTarget* pTarget = dynamic_cast<IMediaChangedTarget*>(pView))
                pTarget->SetMediaChanged();
            break;
        case Action::JobMessage:
            if (IJobMessageTarget* pTarget = dynamic_cast<IJobMessageTarget*>(pView))
                pTarget->OnJobMessage(action.nCode, action.strText);
            break;
        case Action::RebuildTabs:
            m_pMainFrame->RebuildTabs();
            break;
        case Action::OnlineIcon:
            RefreshOnlineDeviceIcon();
            break;
        }
    }
}

void CKestBackXApp::StopNotificationActions()
{
    std::lock_guard<std::mutex> lock(m_actionsLock);
    m_bActionsStopped = true;
    m_actions.clear();
}

void CKestBackXApp::StartNotificationActions()
{
    std::lock_guard<std::mutex> lock(m_actionsLock);
    m_bActionsStopped = false;
}
