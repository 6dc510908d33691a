// The tray's application object: start-up in its order, its own message loop, the settings it
// reads, the skin, the online-device test and the delayed update check.
#include "CEngUIApp.h"
#include "CPopupControl.h"
#include "CTrayDlg.h"
#include "TrayNotify.h"
#include "TrayIds.h"
#include "UpdateInstaller.h"
#include "Profile.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <XTToolkitPro.h>
#include <memory>
#include <string>
#include <VyxEngineNotify.h>

// Carries the tray process from its single-instance test to the release of the engine.
// InitInstance does nearly the whole job: it starts the support library, then the engine, pumps
// the messages itself and tears everything down before it returns FALSE, so MFC's own Run is not
// entered. In between, other code such as the toasts reaches m_pControl through GetTrayApp. The
// one-second tick in OnTimer turns the flag m_bUpdateRequested into RunUpdateCheck, which hands
// the updater the settings access as callbacks.
const wchar_t kTraySemaphore[] = L"Zelqtek.Zelq Online Backup.TrayControl";
const wchar_t kMsgTerminateApp[] = L"Zelqtek.Zelq Online Backup.TerminateApp";
const wchar_t kMsgStartTrayAnimation[] = L"Zelqtek.Zelq Online Backup.StartTrayAnimation";
const wchar_t kMsgStopTrayAnimation[] = L"Zelqtek.Zelq Online Backup.StopTrayAnimation";
const wchar_t kMsgUpdateTrayIcon[] = L"Zelqtek.Zelq Online Backup.UpdateTrayIcon";
const wchar_t kMsgRelayTray[] = L"Zelqtek.Zelq Online Backup.RLXRelayTray";
const wchar_t kMsgActivate[] = L"Zelqtek.Zelq Online Backup.Activate";
const wchar_t kAppSemaphore[] = L"Zelqtek.Zelq Online Backup.Application";
const wchar_t kDefaultProductName[] = L"Zelq Online Backup";

namespace {

// SvcInitialize and SvcDeinitialize are both given this value, so it has one definition.
const DWORD kSupportValue = 0x2015BFF;
const UINT_PTR kUpdateTimer = 1;
const DWORD kUpdateDelayMs = 4000;

// Opens a settings file of the configuration folder; NULL (and the code) when it cannot be opened.
HSVCPROFILE OpenSettings(const char* fileName, DWORD* pCode)
{
    HSVCPROFILE profile = NULL;
    const DWORD rc = SvcAllocateProfile(SVC_FOLDER_CONFIG, fileName, &profile);
    if (pCode != NULL)
        *pCode = rc;
    return rc == 0 ? profile : NULL;
}

// A path that does not fit gives an empty folder, not a cut-off one: GetModuleFileNameW then
// returns size itself and n < size fails. "C:\App\tray.exe" gives "C:\App", without a trailing
// backslash.
CString FolderOfModule(DWORD size)
{
    std::wstring buffer(size, L'\0');
    const DWORD n = ::GetModuleFileNameW(NULL, &buffer[0], size);
    buffer.resize(n < size ? n : 0);
    const size_t slash = buffer.rfind(L'\\');
    return CString(buffer.substr(0, slash == std::wstring::npos ? 0 : slash).c_str());
}

} // namespace

BEGIN_MESSAGE_MAP(CEngUIApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CEngUIApp* GetTrayApp()
{
    // The cast also gives NULL when the process runs an application object of another class.
    return dynamic_cast<CEngUIApp*>(AfxGetApp());
}

CEngUIApp::CEngUIApp()
    : m_pControl(NULL), m_nMsgTerminateApp(0), m_nMsgStartTrayAnimation(0), m_nMsgStopTrayAnimation(0), m_nMsgUpdateTrayIcon(0),
      m_nMsgRelayTray(0), m_bUpdateRequested(0), m_nUpdateNotify(1), m_nSuppressOnlineQueries(0), m_nSuppressOperationStatus(0),
      m_nOperationStatusToastTimeOut(5), m_nPurgeMissedSchedulesToast(1), m_hInstanceSemaphore(NULL), m_pTrayDlg(NULL), m_nTimer(0)
{
    ZeroMemory(&m_oemInfo, sizeof(m_oemInfo));
    m_szModuleDir[0] = L'\0';
}

CEngUIApp::~CEngUIApp()
{
    if (m_hInstanceSemaphore != NULL)
        ::CloseHandle(m_hInstanceSemaphore);
}

// Equal strings get the same number in every process of the session, so a name must match the
// other side's letter for letter; the numbers themselves may differ from session to session.
void CEngUIApp::RegisterMessages()
{
    m_nMsgTerminateApp = ::RegisterWindowMessageW(kMsgTerminateApp);
    m_nMsgStartTrayAnimation = ::RegisterWindowMessageW(kMsgStartTrayAnimation);
    m_nMsgStopTrayAnimation = ::RegisterWindowMessageW(kMsgStopTrayAnimation);
    m_nMsgUpdateTrayIcon = ::RegisterWindowMessageW(kMsgUpdateTrayIcon);
    m_nMsgRelayTray = ::RegisterWindowMessageW(kMsgRelayTray);
}

BOOL CEngUIApp::InitInstance()
{
    InterlockedExchange(&m_bUpdateRequested, 0);
    m_strModuleDir = FolderOfModule(1024);

    // One tray per session: a second one ends without a word.
    HANDLE hSemaphore = ::CreateSemaphoreW(NULL, 0, 1, kTraySemaphore);
    // The error code has to be read right after the create call, before another call replaces it.
    // If no semaphore could be made, the handle is NULL and start-up goes on without the
    // single-instance test.
    if (hSemaphore != NULL && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hSemaphore);
        return FALSE;
    }
    // Held until the destructor, because the name exists only while some handle to it is open;
    // closing it earlier would let a second tray start.
    m_hInstanceSemaphore = hSemaphore;

    if (!LoadAppResources()) {
        // A literal text, since the string resources are what could not be loaded.
        AfxMessageBox(L"Resource file is Missing.");
        return FALSE;
    }
    RegisterMessages();
    ::CoInitialize(NULL);
    wcsncpy_s(m_szModuleDir, FolderOfModule(4096), _TRUNCATE);

    if (SvcInitialize(kSupportValue, 0, 0) != 0) {
        AfxMessageBox(IDS_SUPPORT_START_FAILED);
        return FALSE;
    }
    if (JbrInitControl() != 0) {
        AfxMessageBox(IDS_ENGINE_START_FAILED);
        return FALSE;
    }
    // On failure the pointer goes back to NULL, which HasOnlineDevice tests, and JbrDeinitControl
    // undoes the JbrInitControl above.
    if (JbrAllocateControl(&m_pControl) != 0) {
        m_pControl = NULL;
        JbrDeinitControl();
        AfxMessageBox(IDS_ENGINE_CONNECT_FAILED);
        return FALSE;
    }
    if (m_pControl->JbrGetOEMInfo(&m_oemInfo) != 0) {
        AfxMessageBox(IDS_OEM_INFO_FAILED, MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The result is not looked at: the tray starts without its skin when the style files cannot be
    // loaded.
    LoadSkin();

    {
        // The dialog lives on this stack, so m_pTrayDlg is good only inside this block and the
        // message loop has to stay in it. The pointer is set before the notification handler is
        // installed.
        CTrayDlg dlg(NULL);
        m_pTrayDlg = &dlg;
        m_pControl->JbrSetNotification(TrayNotificationHandler);

        ReadSuppressOnlineQueries();
        if (m_nSuppressOnlineQueries == 0) {
            // Starts at 1 so that a settings file that cannot be opened means no toast; the device
            // query runs only for a value of 0.
            int suppressToast = 1;
            ReadMessagingSetting(&suppressToast, L"SuppressToast_OnlineDevices");
            if (suppressToast == 0 && !HasOnlineDevice())
                TrayNotificationHandler(NULL, VYX_NOTIFY_NO_ONLINE_DEVICE, NULL, NULL, NULL);
        }
        dlg.RefreshIcon();
        // Without a window SetTimer ignores the id passed in and returns one of its own. That
        // returned id is what OnTimer compares and ExitInstance kills.
        m_nTimer = ::SetTimer(NULL, kUpdateTimer, 1000, NULL);

        // PumpMessage answers FALSE once it takes the quit message, which ends the loop.
        while (PumpMessage()) {
        }

        // No more notifications into a dialog that is about to go.
        m_pControl->JbrSetNotification(NULL);
        // The teardown mirrors the start-up: the control first, then the engine, then the support
        // library that was started before it.
        JbrReleaseControl(m_pControl);
        m_pControl = NULL;
        JbrDeinitControl();
        SvcDeinitialize(kSupportValue);
        ::CoUninitialize();
        ThePopupControl().CloseAll();
        // Cleared while dlg still exists, so the pointer does not outlive the dialog.
        m_pTrayDlg = NULL;
        m_pMainWnd = NULL;
    }
    return FALSE;
}

int CEngUIApp::ExitInstance()
{
    // Still 0 when start-up ended before the timer was set.
    if (m_nTimer != 0) {
        ::KillTimer(NULL, m_nTimer);
        m_nTimer = 0;
    }
    return CWinApp::ExitInstance();
}

void CEngUIApp::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != m_nTimer)
        return;
    // Tests and clears the flag in one step, so one request starts one check. If the flag is set
    // to 1 again during the wait or the check, a later tick finds it.
    if (InterlockedCompareExchange(&m_bUpdateRequested, 0, 1) != 1)
        return;
    ::Sleep(kUpdateDelayMs);
    // For OEM id 9 the request is used up but no check runs.
    if (m_oemInfo.oemId.value != 9)
        RunUpdateCheck();
}

DWORD CEngUIApp::ReadMessagingSetting(int* pValue, LPCWSTR lpszKey)
{
    DWORD rc = 0;
    HSVCPROFILE profile = OpenSettings("$prefix$config.ini", &rc);
    if (profile == NULL)
        return rc;
    // Reached only with an open profile; on the early return above, *pValue keeps what the caller
    // put there, which is how the callers' defaults work.
    ProfileGetDword(profile, L"messaging", lpszKey, *pValue);
    SvcReleaseProfile(profile);
    return 0;
}

DWORD CEngUIApp::ReadSuppressOnlineQueries()
{
    // Sets no default first, unlike its three siblings, so a file that cannot be opened leaves the
    // last value read, or the constructor's 0.
    return ReadMessagingSetting(&m_nSuppressOnlineQueries, L"SuppressOnlineQueries");
}

DWORD CEngUIApp::ReadSuppressOperationStatus()
{
    m_nSuppressOperationStatus = 0;
    return ReadMessagingSetting(&m_nSuppressOperationStatus, L"SuppressOperationStatus");
}

DWORD CEngUIApp::ReadOperationStatusToastTimeOut()
{
    m_nOperationStatusToastTimeOut = 5;
    return ReadMessagingSetting(&m_nOperationStatusToastTimeOut, L"OperationStatusToastTimeOut");
}

DWORD CEngUIApp::ReadPurgeMissedSchedulesToast()
{
    m_nPurgeMissedSchedulesToast = 1;
    return ReadMessagingSetting(&m_nPurgeMissedSchedulesToast, L"PurgeMissedSchedulesToast");
}

// Both directions go through m_nUpdateNotify: a writer sets the member first, a reader looks at it
// afterwards. A read answers 0 once the file is open; a write answers the code of ProfilePutDword.
DWORD CEngUIApp::ExchangeUpdateNotify(BOOL bWrite)
{
    DWORD rc = 0;
    HSVCPROFILE profile = OpenSettings("$prefix$def.ini", &rc);
    if (profile == NULL)
        return rc;
    if (bWrite)
        rc = ProfilePutDword(profile, L"logs", L"UpdateNotify", static_cast<DWORD>(m_nUpdateNotify));
    else
        ProfileGetDword(profile, L"logs", L"UpdateNotify", m_nUpdateNotify);
    SvcReleaseProfile(profile);
    return rc;
}

BOOL CEngUIApp::IsFakeBuild99()
{
    HSVCPROFILE profile = OpenSettings("$prefix$config.ini", NULL);
    if (profile == NULL)
        return FALSE;
    DWORD value = 0;
    ProfileGetDword(profile, L"configuration", L"FakeBuild99", value);
    SvcReleaseProfile(profile);
    return value != 0;
}

BOOL CEngUIApp::HasOnlineDevice()
{
    if (m_pControl == NULL)
        return FALSE;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    // A failed query counts as no online device, just like an empty list.
    if (m_pControl->JbrGetDevices(-1, devices.get()) != 0)
        return FALSE;
    // The reported count is limited to the array's own length, so the loop stays inside it
    // whatever numDevices says.
    const int capacity = static_cast<int>(sizeof(devices->device) / sizeof(devices->device[0]));
    const int count = devices->numDevices < capacity ? devices->numDevices : capacity;
    for (int i = 0; i < count; i++) {
        // The online device types: the online store (10) and its second kind (11).
        const int type = devices->device[i].devtype;
        if (type == 10 || type == 11)
            return TRUE;
    }
    return FALSE;
}

// Fills in all four defaults before opening the file, so the strings are usable even when the
// answer is FALSE. Each key replaces its own default alone, and only when it is non-empty and
// converts.
BOOL CEngUIApp::LoadSkinSettings(CString& strSkin, CString& strSkinSection, CString& strImages, CString& strImagesSection)
{
    strSkin = L"Vista.cjstyles";
    strSkinSection = L"NORMALBLACK_INI";
    strImages = L"Office2007.dll";
    strImagesSection = L"OFFICE2007BLACK_INI";
    HSVCPROFILE profile = OpenSettings("$prefix$config.ini", NULL);
    if (profile == NULL)
        return FALSE;
    struct { const char* key; CString* value; } keys[] = {
        {"style_cjs", &strSkin}, {"style_cjsini", &strSkinSection}, {"style_dll", &strImages}, {"style_dllini", &strImagesSection}};
    for (const auto& k : keys) {
        char utf8[128] = "";
        if (SvcGetProfileString(profile, "configuration", k.key, "", sizeof(utf8), utf8) == 0 && utf8[0] != '\0') {
            // 128 wide characters are enough, since UTF-8 text never has more UTF-16 units than
            // bytes.
            wchar_t wide[128] = L"";
            if (SvcUtf8ToUnicode(wide, 128, utf8) != NULL)
                *k.value = wide;
        }
    }
    SvcReleaseProfile(profile);
    return TRUE;
}

BOOL CEngUIApp::LoadSkin()
{
    CString skin, skinSection, images, imagesSection;
    LoadSkinSettings(skin, skinSection, images, imagesSection);
    // With the module in "C:\App" the default images come from "C:\App\Styles\Office2007.dll". The
    // images are set first, and the skin is not tried if that fails.
    const CString styles = m_strModuleDir + L"\\Styles\\";
    if (!XTPResourceImages()->SetHandle(styles + images, imagesSection))
        return FALSE;
    XTPSkinManager()->SetAutoApplyNewThreads(FALSE);
    return XTPSkinManager()->LoadSkin(styles + skin, skinSection);
}

void CEngUIApp::RunUpdateCheck()
{
    // The main application's update check on the tray's own members; the hidden tray dialog is
    // the parent of the update dialog and names the window the updater waits for.
    UpdateSite site;
    site.pControl = m_pControl;
    site.pOwner = m_pMainWnd;
    site.strProgramFolder = m_strModuleDir;
    site.strGuiName = m_oemInfo.oemGuiName;
    // The callbacks capture this and work on the live members, so they need the application object
    // for as long as they are called.
    site.isFakeBuild99 = [this] { return IsFakeBuild99(); };
    site.readNotify = [this] {
        // The code is dropped: if the file cannot be opened, the updater gets the member's present
        // value, which starts at 1.
        ExchangeUpdateNotify(FALSE);
        return m_nUpdateNotify;
    };
    site.writeNotify = [this](int nNotify) {
        // The member has to change first, because ExchangeUpdateNotify(TRUE) writes what it holds.
        m_nUpdateNotify = nNotify;
        ExchangeUpdateNotify(TRUE);
    };
    CheckForUpdates(site, FALSE);
}
