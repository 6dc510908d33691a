// The update check and installation shared by the main application and the tray.
#include "UpdateInstaller.h"
#include "UpdateIds.h"
#include "VyxNotify.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <shellapi.h>
#include "ResourceText.h"
#include <VyxEngineNotify.h>

namespace {

CString g_strWorkFolder;       // empty: the Windows folder's Temp
CString g_strSignerReference;  // empty: the running program

// With SEE_MASK_FLAG_NO_UI the shell shows no error box, so a failure is seen only in the return
// value.
BOOL OpenWithShell(LPCTSTR lpszAddress)
{
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof(sei);
    sei.fMask = SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = lpszAddress;
    sei.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&sei);
}
UPDATE_OPEN_ROUTINE g_pfnOpen = OpenWithShell;

// The text is a format that takes one integer. The number tells the failures apart: 100 for the
// download, 101 for copying the updater, 102 for building its command line or starting it.
void ShowError(UINT nTextId, int nDetail)
{
    CString text;
    text.Format(LoadText(nTextId), nDetail);
    AfxMessageBox(text, MB_ICONERROR);
}

bool Exists(LPCTSTR lpszPath)
{
    return ::GetFileAttributesW(lpszPath) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

void SetUpdateWorkFolder(LPCTSTR lpszFolder)
{
    g_strWorkFolder = lpszFolder != NULL ? lpszFolder : L"";
}

LONG VerifyDownloadedCode(LPCTSTR lpszFile)
{
    return CommonVerifySigner(lpszFile, g_strSignerReference.IsEmpty() ? NULL : static_cast<LPCTSTR>(g_strSignerReference));
}

void SetUpdateSignerReference(LPCTSTR lpszPath)
{
    g_strSignerReference = lpszPath != NULL ? lpszPath : L"";
}

UPDATE_OPEN_ROUTINE SetUpdateOpenRoutine(UPDATE_OPEN_ROUTINE pfnRoutine)
{
    const UPDATE_OPEN_ROUTINE pfnOld = g_pfnOpen;
    // g_pfnOpen is never NULL, which lets CheckForUpdates call it without a test.
    g_pfnOpen = pfnRoutine != NULL ? pfnRoutine : OpenWithShell;
    return pfnOld;
}

// Callers append file names directly, so the result has to end in a backslash: C:\Windows gives
// C:\Windows\Temp\, and the setup becomes C:\Windows\Temp\SetupUpdate.exe.
CString GetUpdateWorkFolder()
{
    if (!g_strWorkFolder.IsEmpty())
        return g_strWorkFolder;
    wchar_t windows[MAX_PATH] = L"";
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return CString(windows) + L"\\Temp\\";
}

DWORD ExchangeUpdateNotifySetting(BOOL bWrite, int& nValue)
{
    HSVCPROFILE profile = NULL;
    DWORD rc = SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$def.ini", &profile);
    if (rc != 0)
        return rc;
    if (bWrite) {
        rc = SvcPutProfileDword(profile, "logs", "UpdateNotify", static_cast<DWORD>(nValue));
    } else {
        // The caller's value doubles as the default for the read and is replaced only when the
        // call succeeds.
        DWORD value = static_cast<DWORD>(nValue);
        rc = SvcGetProfileDword(profile, "logs", "UpdateNotify", value, &value);
        if (rc == 0)
            nValue = static_cast<int>(value);
    }
    // Reached after a failed read or write too, so a profile that was allocated is released on
    // each path.
    SvcReleaseProfile(profile);
    return rc;
}

BOOL BuildUpdaterCommandLine(LPCTSTR lpszUpdater, LPCTSTR lpszSetup, LPCTSTR lpszRun, LPCTSTR lpszCommand, LPCTSTR lpszWindow,
                             DWORD dwLanguage, CString& strCommandLine)
{
    // Each value goes in double quotes (paths hold blanks); one that holds a double quote itself
    // cannot be passed as one value.
    LPCTSTR values[] = {lpszUpdater, lpszSetup, lpszRun, lpszCommand, lpszWindow};
    // NULL is refused as well. A caller with nothing to pass gives an empty string, which comes
    // out as /cmd="".
    for (LPCTSTR value : values)
        if (value == NULL || wcschr(value, L'"') != NULL)
            return FALSE;
    // The language is written in hexadecimal without a prefix: 1033 becomes /lng=409.
    strCommandLine.Format(L"\"%s\" /usr=yes /src=\"%s\" /run=\"%s\" /cmd=\"%s\" /win=\"%s\" /lng=%lx", lpszUpdater, lpszSetup, lpszRun, lpszCommand,
                          lpszWindow, static_cast<unsigned long>(dwLanguage));
    return TRUE;
}

DWORD CheckForUpdates(const UpdateSite& site, BOOL bInteractive)
{
    wchar_t source[512] = L"", command[512] = L"";
    // Without a readNotify routine the setting counts as 1. A setting of 0 ends only the automatic
    // check; an interactive one goes on.
    const int nNotify = site.readNotify ? site.readNotify() : 1;
    if (nNotify == 0 && !bInteractive)
        return 0;
    if (site.pControl == NULL)
        return 0;
    // nKind goes in as the request type and comes back as the kind of update: 1 is a page to open,
    // 2 a setup to download. Other kinds are ignored below.
    int nKind = site.isFakeBuild99 && site.isFakeBuild99() ? 99 : 0;
    if (site.pControl->JbrDetectUpdates(&nKind, source, command) != 0)
        return 0;
    if (source[0] == 0) {
        if (bInteractive)
            AfxMessageBox(IDS_NO_UPDATE, MB_OK);
        return 0;
    }
    if (nKind != 1 && nKind != 2)
        return 0;
    // Autorun covers setups only; a web page (kind 1) still needs the user's consent in the
    // dialog.
    const bool autorun = nKind == 2 && site.readAutorun && site.readAutorun() != 0;
    if (!autorun) {
        // The dialog's flag is the reverse of the setting: UpdateNotify 0 goes in as nSilence 1,
        // and an nSilence of 1 coming back is stored as UpdateNotify 0.
        int nSilence = nNotify == 0 ? 1 : 0;
        const int nAnswer = CommonUpdateChecker(site.pOwner, &nSilence, source);
        // The choice is kept whatever the answer.
        if (site.writeNotify)
            site.writeNotify(nSilence == 0 ? 1 : 0);
        if (nAnswer != 1)
            return 0;
    }
    if (nKind == 1) {
        // Only a web address is opened, never a file or a program the engine names.
        if (_wcsnicmp(source, L"http://", 7) != 0 && _wcsnicmp(source, L"https://", 8) != 0)
            return 0;
        return g_pfnOpen(source) ? 1 : 0;
    }
    if (!DownloadAndInstallUpdate(site, source, command))
        return 0;
    // Sent only once the updater has started, so a failed download, check or start does not close
    // the clients.
    site.pControl->JbrNotify(VYX_NOTIFY_UPDATE_STARTED, NULL, NULL, NULL, NULL);
    return 1;
}

BOOL DownloadAndInstallUpdate(const UpdateSite& site, LPCTSTR lpszSource, LPCTSTR lpszCommand)
{
    const CString folder = GetUpdateWorkFolder();
    const CString setup = folder + L"SetupUpdate.exe";
    const CString marker = folder + L"Skip~Update.txt";
    // The marker skips the download alone; the setup already in the work folder still goes through
    // the signature check.
    if (!Exists(marker)) {
        int nCutOff = 0;
        // Result 2 ends with the plain "not installed" message, while a non-zero nCutOff is
        // reported as failure 100.
        if (CommonUpdateDownload(NULL, &nCutOff, lpszSource, setup) == 2) {
            AfxMessageBox(IDS_UPDATE_NOT_INSTALLED, MB_OK);
            return FALSE;
        }
        if (nCutOff != 0) {
            ShowError(IDS_UPDATE_FAILED, 100);
            return FALSE;
        }
    }
    // Downloaded or found, the setup runs only when the running program's signer signed it.
    if (VerifyDownloadedCode(setup) != 0) {
        AfxMessageBox(IDS_UPDATE_NOT_INSTALLED, MB_OK);
        return FALSE;
    }
    const CString updater = folder + L"UpdateApp.exe";
    // FALSE lets the copy replace one left by an earlier update. Since the copy is what runs,
    // UpdateApp.exe in the program folder is not held in use.
    if (!::CopyFileW(site.strProgramFolder + L"\\UpdateApp.exe", updater, FALSE)) {
        ShowError(IDS_UPDATE_FAILED, 101);
        return FALSE;
    }
    const CString run = site.strProgramFolder + L"\\" + site.strGuiName;
    // The title stays empty without an owner window and is cut to 259 characters. A title with a
    // double quote makes BuildUpdaterCommandLine refuse, which ends in failure 102.
    wchar_t window[260] = L"";
    if (site.pOwner != NULL && site.pOwner->GetSafeHwnd() != NULL)
        ::GetWindowTextW(site.pOwner->GetSafeHwnd(), window, 260);
    CString line;
    if (!BuildUpdaterCommandLine(updater, setup, run, lpszCommand != NULL ? lpszCommand : L"", window, GetLanguageId(), line)) {
        ShowError(IDS_UPDATE_FAILED, 102);
        return FALSE;
    }
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer, and
    // ReleaseBuffer follows on both paths.
    if (!::CreateProcessW(updater, line.GetBuffer(), NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL, NULL, &si, &pi)) {
        line.ReleaseBuffer();
        ShowError(IDS_UPDATE_FAILED, 102);
        return FALSE;
    }
    // Closing the handles does not stop the updater. Nobody waits for it: TRUE means it was
    // started, not that the update is installed.
    line.ReleaseBuffer();
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return TRUE;
}
