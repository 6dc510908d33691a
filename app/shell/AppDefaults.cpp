// The application's default settings, the defaults of new scripts, the device-type icons, the
// online device (kept as the default backup device, configured through the device's own library)
// and its quota in the status bar.
#include "CKestBackXApp.h"
#include "AppIcons.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ShellServicesIds.h"
#include "VyxEngineCodes.h"
#include "VyxUtils.h"
#include <memory>
#include <shlobj.h>
#define SECURITY_WIN32
#include <security.h>
#include "ResourceText.h"

namespace {

// The default script, m_defaultScript, links the parts here: it is loaded from an ini file in the
// configuration folder, copied into new scripts, rewritten when an online device is selected, and
// saved back to the same file. Device operations ask the engine for its current device list and
// stop early when there is no engine or the call fails. For a new online device, ConfigureDevice
// must run before SelectOnlineDevice, which then reads the list again and stores what it finds.
// The device's name also leads to its icon file and to its quota section.
const int kOnlineDevice = 10;
// The device library of a device could not be loaded, or lacks its configuration entry.
const DWORD kDeviceLibraryMissing = 0xE0020010;
const DWORD kDeviceEntryMissing = 0xE0020011;

// Returns an empty string when the service gives no path, so callers must test for that before
// they use the result as a file name.
CString ConfigFilePath(const char* pszName)
{
    char path[SVC_MAX_PATH] = "";
    if (SvcGetPathName(path, SVC_FOLDER_CONFIG, pszName) != 0)
        return CString();
    wchar_t wide[SVC_MAX_PATH] = L"";
    SvcUtf8ToUnicode(wide, SVC_MAX_PATH, path);
    return wide;
}

// A missing key reads as "no" through the default, and a failed read gives false too. Only the
// whole word "yes", in upper or lower case, counts as true.
bool ReadYesNo(HSVCPROFILE profile, const char* pszSection, const char* pszKey)
{
    char value[16] = "";
    if (SvcGetProfileString(profile, pszSection, pszKey, "no", sizeof(value), value) != 0)
        return false;
    return _stricmp(value, "yes") == 0;
}

// Looks at 32 entries at most, whatever numDevices says. *pFirst is written only when a device is
// found, so callers that pass it set it beforehand. With device types 2, 10, 4, 10 the result is 2
// and *pFirst is 1.
int CountOnline(const JBR_DEVICES& devices, int* pFirst)
{
    int nCount = 0;
    for (int i = 0; i < devices.numDevices && i < 32; i++) {
        if (devices.device[i].devtype == kOnlineDevice) {
            if (nCount == 0 && pFirst != NULL)
                *pFirst = i;
            nCount++;
        }
    }
    return nCount;
}

// A device name that is one plain name: it becomes a folder name of the icon's path.
bool IsPlainName(LPCTSTR lpszName)
{
    // Separators and the colon would let the name lead to another folder, and wildcards would make
    // the later FindFirstFileW match other files.
    if (lpszName == NULL || *lpszName == 0 || wcspbrk(lpszName, L"\\/:*?\"<>|") != NULL)
        return false;
    // These two names contain none of the characters above, yet they mean the current and the
    // parent folder.
    return wcscmp(lpszName, L".") != 0 && wcscmp(lpszName, L"..") != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Default settings

void CKestBackXApp::LoadDefaultSettings()
{
    ReadDefaultSettings();
    // Set even when neither the ini file nor the system profile could be read, because
    // ReadDefaultSettings reports no failure and leaves usable values behind.
    m_bDefaultsLoaded = TRUE;
}

void CKestBackXApp::ReadDefaultSettings()
{
    const CString path = ConfigFilePath("$prefix$def.ini");
    // Without the file, the default script keeps the values it already has.
    if (!path.IsEmpty() && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        m_defaultScript.LoadScript(path);
    // Comes after the load, so a name from the file wins and the standard text only fills a gap.
    if (m_defaultScript.MediaName.IsEmpty())
        m_defaultScript.MediaName = LoadText(IDS_DEFAULT_MEDIA_NAME);
    HSVCPROFILE profile = NULL;
    if (SvcAllocateSystemProfile(&profile) == 0) {
        // These flags only ever go on.
        if (ReadYesNo(profile, "install", "installed.AV"))
            m_bInstalledAV = TRUE;
        if (ReadYesNo(profile, "install", "installed.DR"))
            m_bInstalledDR = TRUE;
        // The present value is passed as the default as well, so a missing key leaves the member
        // as it was.
        SvcGetProfileDword(profile, "autoDevice", "createMediaType", m_dwAutoMediaType, &m_dwAutoMediaType);
        SvcGetProfileDword(profile, "autoDevice", "createDeviceType", m_dwAutoDeviceType, &m_dwAutoDeviceType);
        SvcReleaseProfile(profile);
    }
}

// Copies the filters that came with the program into the filter folder. Nothing is reported: a
// file that cannot be copied is passed over and the loop goes on.
void CKestBackXApp::InstallPredefinedFilters()
{
    const CString target = GetPathMap(SVC_FOLDER_FILTERS);
    if (m_strProgramFolder.IsEmpty() || target.IsEmpty())
        return;
    const CString source = m_strProgramFolder + L"\\Filters\\";
    WIN32_FIND_DATAW fd = {};
    // The search comes before the target folder is created, so a program folder without filter
    // files leaves no empty folder behind.
    HANDLE hFind = ::FindFirstFileW(source + L"*.flt", &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    ::SHCreateDirectoryExW(NULL, target, NULL);
    do {
        // TRUE makes the copy fail when the target exists, so a filter the user has changed under
        // the same name is not overwritten on a later run.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ::CopyFileW(source + fd.cFileName, target + L"\\" + fd.cFileName, TRUE);
    } while (::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
}

void CKestBackXApp::SaveDefaultSettings()
{
    // The default script holds what the options sheet set, and the update dialog's choice too
    // (it writes both): what is saved is that, and the program's setting follows it.
    m_dwUpdateNotify = static_cast<DWORD>(m_defaultScript.UpdateNotify);
    // By now m_dwUpdateNotify has been taken over, so it follows the script even when no path is
    // found and nothing is written.
    const CString path = ConfigFilePath("$prefix$def.ini");
    if (path.IsEmpty())
        return;
    CString target = path;
    m_defaultScript.SaveScript(target);
}

// The defaults are copied first because CopyFrom would otherwise overwrite what the job type sets.
// A number without a case, such as 2, ends up as job type 0.
void CKestBackXApp::InitScriptDefaults(CJobScript& script, int nJobType)
{
    script.CopyFrom(m_defaultScript);
    switch (nJobType) {
    case 1:
        script.JobType = 1;
        script.MediaName = LoadText(IDS_DEFAULT_MEDIA_NAME);
        script.MediaExtension = m_oem.oemBackupFileExt[0];
        script.SessionName = LoadText(IDS_DEFAULT_SESSION_NAME);
        break;
    // These types keep all the copied defaults, media and session names included, and change only
    // the type.
    case 3:
    case 4:
    case 7:
        script.JobType = nJobType;
        break;
    case 5:
        script.JobType = 5;
        // The copied script normally carries a media name, since ReadDefaultSettings fills an
        // empty one, so it has to be cleared explicitly here.
        script.MediaName.Empty();
        script.MediaExtension.Empty();
        script.SessionName.Empty();
        break;
    case 6:
        script.JobType = 6;
        script.MediaName.Empty();
        script.SessionName.Empty();
        script.MediaExtension = L"sco";
        break;
    default:
        script.JobType = 0;
        break;
    }
}

// Tries three sources in order: the script's own account, the default script's account, then the
// user who is logged on. A user or a domain alone is enough to count as an account and end the
// search.
void CKestBackXApp::SetDefaultRunAsAccount(CJobScript& script)
{
    if (!script.RunAsUser.IsEmpty() || !script.RunAsDomain.IsEmpty())
        return;
    script.RunAsDomain = m_defaultScript.RunAsDomain;
    script.RunAsUser = m_defaultScript.RunAsUser;
    script.RunAsPassword = m_defaultScript.RunAsPassword;
    if (!script.RunAsUser.IsEmpty() || !script.RunAsDomain.IsEmpty())
        return;
    wchar_t name[256] = L"";
    ULONG size = 256;
    if (!::GetUserNameExW(NameSamCompatible, name, &size))
        return;
    const wchar_t* p = name;
    while (*p == L'\\')
        ++p;
    const wchar_t* slash = wcschr(p, L'\\');
    if (slash != NULL) {
        script.RunAsDomain = CString(p, static_cast<int>(slash - p));
        script.RunAsUser = slash + 1;
    } else {
        script.RunAsUser = p;
    }
}

BOOL CKestBackXApp::IsJobRunning()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    JBR_STATUS status = {};
    // An unknown state counts as running, so a caller that waits for an idle engine does not go
    // ahead on a failed status call.
    if (pEngine == NULL || pEngine->JbrGetStatus(&status) != 0)
        return TRUE;
    return status.jobInProgress != 0;
}

// Maps the device type to a position in m_nSmallIcon and returns the image list index stored
// there, not the position itself. FinishSystemLists has to come first, before the table is read.
int CKestBackXApp::GetDeviceImageIndex(int nDeviceType)
{
    FinishSystemLists();
    // Stays in force for types without a case, such as 1.
    int nPosition = kIconDevice;
    switch (nDeviceType) {
    case 2:
    case 3:
        nPosition = kIconEngineDevice;
        break;
    case 4:
    case 6:
    case 7:
        nPosition = kIconCurrentStep;
        break;
    case 5:
    case JBR_DEVTYPE_NETWORK:
        nPosition = kIconVolume;
        break;
    case JBR_DEVTYPE_ONLINE:
    case 11:  // the number of FTP stores of earlier versions
    case JBR_DEVTYPE_WEB:
    case JBR_DEVTYPE_FTP:
        nPosition = kIconRemoteDevice;
        break;
    default:
        break;
    }
    return m_nSmallIcon[nPosition];
}

// ---------------------------------------------------------------------------------------------
// Online device

BOOL CKestBackXApp::HasOnlineDevice()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    // FALSE therefore has two meanings: no online device, or no answer from the engine.
    if (pEngine == NULL || pEngine->JbrGetDevices(-1, devices.get()) != 0)
        return FALSE;
    return CountOnline(*devices, NULL) > 0;
}

void CKestBackXApp::SelectOnlineDevice()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    // A failed query is not an empty list. Returning here keeps the stored device, whereas a count
    // of 0 below would clear it.
    if (pEngine == NULL || pEngine->JbrGetDevices(-1, devices.get()) != 0)
        return;
    int nFirst = -1;
    const int nCount = CountOnline(*devices, &nFirst);
    if (nCount == 0)
        SetOnlineDevice(NULL);
    else if (nCount == 1)
        SetOnlineDevice(&devices->device[nFirst]);
    // Two or more: the user's choice stays.
}

// Device, media and session fields are all cleared first, so nothing of the previous device
// survives beside the new one. With NULL they stay cleared, and that state is saved too.
void CKestBackXApp::SetOnlineDevice(const JBR_DEVICE* pDevice)
{
    CJobScript& d = m_defaultScript;
    d.DeviceClassId.Empty();
    memset(&d.DeviceId, 0, sizeof(d.DeviceId));
    d.DeviceName.Empty();
    d.DeviceUnit.Empty();
    memset(&d.MediaId, 0, sizeof(d.MediaId));
    d.MediaName.Empty();
    d.MediaLogicalId = 0;
    memset(&d.SessionId, 0, sizeof(d.SessionId));
    d.SessionName.Empty();
    d.SessionLogicalId = 0;
    if (pDevice != NULL) {
        d.DeviceClassId = pDevice->classId;
        d.DeviceId = pDevice->deviceId;
        d.DeviceName = pDevice->name;
        d.DeviceUnit = pDevice->name;
    }
    // The interface is looked up by dynamic_cast, so the frame may be missing, or the view may not
    // exist, without harm to the saving below.
    if (IDefaultDeviceTarget* pBackup = m_pMainFrame != NULL ? dynamic_cast<IDefaultDeviceTarget*>(m_pMainFrame->FindMadeView(VIEW_BACKUP)) : NULL) {
        CString path;
        CViewFramework* pView = dynamic_cast<CViewFramework*>(pBackup);
        if (pView != NULL && pView->GetSafeHwnd() != NULL) {
            pView->GetScriptPath(path);
            // A view whose script has a file keeps the device of that script; only an unnamed
            // script takes over the new default.
            if (path.IsEmpty())
                pBackup->TakeDefaultDevice(d);
        }
    }
    SaveDefaultSettings();
}

// Without bForce this applies only to products that IsVLWApp accepts, and an existing online
// device is just selected. With bForce the configuration is started without these two checks.
void CKestBackXApp::SetupOnlineDevice(BOOL bForce)
{
    if (!bForce) {
        if (!IsVLWApp(m_oem.oemId.value))
            return;
        // A failed device query also reads as no device here. ConfigureDevice repeats the query
        // for a new online device and returns the engine's error before it calls the library's
        // entry.
        if (HasOnlineDevice()) {
            SelectOnlineDevice();
            return;
        }
    }
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
    if (pEngine == NULL || pEngine->JbrSdsGetAddDeviceTypes(-1, types.get()) != 0)
        return;
    for (int i = 0; i < types->numTypes && i < 32; i++) {
        const JBR_ADDDEVICE& type = types->type[i];
        if (type.mediaType != static_cast<unsigned long>(kOnlineDevice))
            continue;
        if (type.hSDD.hHandle != 0)
            ConfigureDevice(type.hSDD, NULL, kOnlineDevice, static_cast<int>(type.subtype), TRUE, FALSE, FALSE);
        // Only the first online type is considered, even when its handle is 0 and nothing was
        // configured.
        break;
    }
    // Runs whatever ConfigureDevice returned, so after a cancelled dialog the default script still
    // matches the device list.
    SelectOnlineDevice();
}

// Asks the engine which library and entry belong to the device, loads the library, calls the entry
// and unloads it again. Every return after a successful load must free the library first. Failures
// before the entry call are only returned, not shown.
DWORD CKestBackXApp::ConfigureDevice(Instance hInstance, JBR_DEVICE* pDevice, int nMediaType, int nSubtype, BOOL bNew, BOOL bFirstChoice,
                                     BOOL bSecondChoice)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return ERROR_NOT_READY;
    wchar_t library[4096] = L"", entry[256] = L"";
    DWORD rc = pEngine->JbrSdsGetDeviceInterface(hInstance, static_cast<unsigned long>(nSubtype), library, entry);
    if (rc != 0)
        return rc;
    // Loaded by its full path only, never searched for.
    char utf8[SVC_MAX_PATH] = "";
    // The macros are expanded in UTF-8, so the path is converted there and back before it is
    // loaded.
    if (SvcUnicodeToUtf8(utf8, sizeof(utf8), library) == NULL || SvcExpandMacros(utf8) != 0)
        return kDeviceLibraryMissing;
    wchar_t expanded[SVC_MAX_PATH] = L"";
    SvcUtf8ToUnicode(expanded, SVC_MAX_PATH, utf8);
    // Accepts X:\dev.dll and \\server\share\dev.dll. It refuses dev.dll and X:dev.dll, which
    // depend on the search order or on the current folder.
    const bool bFullPath = (iswalpha(expanded[0]) && expanded[1] == L':' && (expanded[2] == L'\\' || expanded[2] == L'/')) ||
                           (expanded[0] == L'\\' && expanded[1] == L'\\');
    HMODULE hLibrary = bFullPath ? ::LoadLibraryW(expanded) : NULL;
    if (hLibrary == NULL)
        return kDeviceLibraryMissing;
    if (bNew && nMediaType == kOnlineDevice) {
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        rc = pEngine->JbrGetDevices(-1, devices.get());
        if (rc != 0) {
            ::FreeLibrary(hLibrary);
            return rc;
        }
        if (CountOnline(*devices, NULL) > 0) {
            theMsgBox.FailureText(LoadText(IDS_ONLINE_DEVICE_EXISTS));
            ::FreeLibrary(hLibrary);
            // The user has already been told, so this returns 0 although no device was added; a
            // caller cannot tell it from a completed configuration.
            return 0;
        }
    }
    // The mode is the subtype, except that a choice replaces it for the online device: 1 for the
    // first, 2 for the second, and 1 if both are set.
    int nMode = nSubtype;
    if (nMediaType == kOnlineDevice) {
        if (bFirstChoice)
            nMode = 1;
        else if (bSecondChoice)
            nMode = 2;
    }
    // GetProcAddress takes export names in narrow characters only.
    char entryName[256] = "";
    ::WideCharToMultiByte(CP_ACP, 0, entry, -1, entryName, sizeof(entryName), NULL, NULL);
    // This signature is a contract with the device libraries. The cast hides any mismatch from the
    // compiler, so a change here needs the same change in each library.
    typedef DWORD (*DeviceEntry)(CControl*, HWND, Instance, JBR_DEVICE*, int, BOOL);
    DeviceEntry pfnEntry = reinterpret_cast<DeviceEntry>(reinterpret_cast<void*>(::GetProcAddress(hLibrary, entryName)));
    if (pfnEntry == NULL) {
        ::FreeLibrary(hLibrary);
        return kDeviceEntryMissing;
    }
    rc = pfnEntry(pEngine, m_pMainWnd != NULL ? m_pMainWnd->GetSafeHwnd() : NULL, hInstance, pDevice, nMode, bNew);
    ::FreeLibrary(hLibrary);
    // Cancelling is the user's own decision and gets no message, but its code is still returned.
    if (rc != 0 && rc != JBR_E_CANCELLED)
        theMsgBox.FailureCode(rc);
    return rc;
}

void CKestBackXApp::ReplaceOnlineIcon(HICON hSmall, HICON hLarge)
{
    // The large list holds its own first picture before the icons of the small one.
    const int nSmall = kIconOnlineDevice, nLarge = kIconOnlineDevice + 1;
    // A negative index means the list does not hold the icon, and Replace would append a picture
    // for -1 instead of exchanging one. The list copies the picture, so the caller may destroy its
    // icon afterwards.
    if (hSmall != NULL && m_smallSystem.GetSafeHandle() != NULL && m_nSmallIcon[nSmall] >= 0)
        m_nSmallIcon[nSmall] = m_smallSystem.Replace(m_nSmallIcon[nSmall], hSmall);
    if (hLarge != NULL && m_largeSystem.GetSafeHandle() != NULL && m_nLargeIcon[nLarge] >= 0)
        m_nLargeIcon[nLarge] = m_largeSystem.Replace(m_nLargeIcon[nLarge], hLarge);
}

// Uses the icon file in the device's own data folder when there is exactly one online device with
// a usable name, and the built-in icon otherwise.
void CKestBackXApp::RefreshOnlineDeviceIcon()
{
    FinishSystemLists();
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    if (pEngine == NULL || pEngine->JbrGetDevices(-1, devices.get()) != 0)
        return;
    int nFirst = -1;
    HICON hSmall = NULL, hLarge = NULL;
    bool bOwned = false;
    if (CountOnline(*devices, &nFirst) == 1 && IsPlainName(devices->device[nFirst].name)) {
        const CString icon = GetPathMap(SVC_FOLDER_DATA) + L"\\" + devices->device[nFirst].name + L"\\oem_online_devices.ico";
        WIN32_FIND_DATAW data;
        HANDLE hFind = ::FindFirstFileW(icon, &data);
        if (hFind != INVALID_HANDLE_VALUE) {
            ::FindClose(hFind);
            hSmall = static_cast<HICON>(::LoadImageW(NULL, icon, IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
            hLarge = static_cast<HICON>(::LoadImageW(NULL, icon, IMAGE_ICON, 32, 32, LR_LOADFROMFILE));
            // Icons loaded from a file belong to this method and must be destroyed, while the one
            // from LoadIconW is shared and must not be.
            bOwned = true;
        }
    }
    // Both sizes are needed. If only one could be loaded it is released, so the two lists never
    // show different pictures for the device.
    if (hSmall == NULL || hLarge == NULL) {
        if (bOwned) {
            if (hSmall != NULL)
                ::DestroyIcon(hSmall);
            if (hLarge != NULL)
                ::DestroyIcon(hLarge);
        }
        bOwned = false;
        hSmall = hLarge = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_LIST_ONLINE_DEVICE));
    }
    ReplaceOnlineIcon(hSmall, hLarge);
    m_nOnlineIconSource = bOwned ? 1 : 0;
    if (bOwned) {
        ::DestroyIcon(hSmall);
        ::DestroyIcon(hLarge);
    }
}

// ---------------------------------------------------------------------------------------------
// Quota display

void CKestBackXApp::ReadDeviceQuota(LPCTSTR lpszDeviceName, DWORD& dwQuota, DWORD& dwUsed)
{
    // Zeroed before anything can fail, so a missing file or an unknown device reads as quota 0 and
    // used 0.
    dwQuota = 0;
    dwUsed = 0;
    HSVCPROFILE profile = NULL;
    if (lpszDeviceName == NULL || SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$web.ini", &profile) != 0)
        return;
    for (int i = 0; i < 8; i++) {
        char section[16] = "";
        sprintf_s(section, "Device%ld", static_cast<long>(i));
        char name[260] = "";
        // An empty section does not end the search: a device may stand in Device3 while Device1
        // has no name.
        if (SvcGetProfileString(profile, section, "deviceName", "", sizeof(name), name) != 0 || name[0] == 0)
            continue;
        wchar_t wide[260] = L"";
        SvcUtf8ToUnicode(wide, 260, name);
        // The comparison is case-sensitive, and the first section that matches is the one used.
        if (wcscmp(wide, lpszDeviceName) != 0)
            continue;
        SvcGetProfileDword(profile, section, "QuotaSize", 0, &dwQuota);
        SvcGetProfileDword(profile, section, "UsedSpace", 0, &dwUsed);
        break;
    }
    SvcReleaseProfile(profile);
}

void CKestBackXApp::ShowDeviceQuota(LPCTSTR lpszDeviceName, BOOL bShow)
{
    if (m_pMainFrame == NULL || m_pMainFrame->GetSafeHwnd() == NULL)
        return;
    if (!bShow || lpszDeviceName == NULL || *lpszDeviceName == 0) {
        m_pMainFrame->ShowQuotaText(FALSE);
        m_pMainFrame->ShowQuotaProgress(FALSE);
        return;
    }
    DWORD dwQuota = 0, dwUsed = 0;
    ReadDeviceQuota(lpszDeviceName, dwQuota, dwUsed);
    m_pMainFrame->ShowQuotaText(TRUE);
    CString text;
    // Sizes are stored in units of 1024 bytes. The cast comes before the multiplication because
    // 5,000,000 units make 5,120,000,000 bytes, more than 32 bits hold.
    const __int64 nUsedBytes = static_cast<__int64>(dwUsed) * 1024;
    if (dwQuota != 0) {
        m_pMainFrame->ShowQuotaProgress(TRUE);
        // The divisor is not 0 in this branch. Used 7 of quota 8 gives 87.5, so the bar stands at
        // 87 and is yellow; 15 of 16 gives 93.75 and a red bar at 93.
        const float fPercent = static_cast<float>(dwUsed) / static_cast<float>(dwQuota) * 100.0f;
        CString used, quota;
        FormatSizeShort(used, nUsedBytes);
        FormatSizeShort(quota, static_cast<__int64>(dwQuota) * 1024);
        // The text resource must take a floating-point number and two strings in this order, since
        // Format cannot check it.
        text.Format(LoadText(IDS_QUOTA_PERCENT), static_cast<double>(fPercent), static_cast<LPCTSTR>(used), static_cast<LPCTSTR>(quota));
        if (m_quotaProgress.GetSafeHwnd() != NULL) {
            m_quotaProgress.SetPos(static_cast<int>(fPercent));
            m_quotaProgress.SetColor(fPercent > 90.0f ? RGB(255, 0, 0) : fPercent > 80.0f ? RGB(255, 255, 0) : RGB(0, 0, 255));
        }
    } else {
        // Without a quota there is nothing to measure against, so only the used space is shown, or
        // an empty text when that is 0 as well.
        m_pMainFrame->ShowQuotaProgress(FALSE);
        if (dwUsed == 0) {
            m_pMainFrame->SetQuotaText(L"");
            return;
        }
        CString used;
        FormatSizeShort(used, nUsedBytes);
        text.Format(LoadText(IDS_QUOTA_USED), static_cast<LPCTSTR>(used));
    }
    m_pMainFrame->SetQuotaText(text);
    // RefreshQuotaDisplay reads this name back to show the same device again.
    m_pMainFrame->SetQuotaDevice(lpszDeviceName);
}

void CKestBackXApp::RefreshQuotaDisplay()
{
    if (m_pMainFrame == NULL)
        return;
    CString name;
    m_pMainFrame->GetQuotaDevice(name);
    if (!name.IsEmpty())
        ShowDeviceQuota(name, TRUE);
}
