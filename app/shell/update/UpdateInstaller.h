#pragma once
// The update check and installation that the main application and the tray both run, each on its
// own members: ask the engine whether a newer version exists, let the user confirm in the update
// dialog of VyxNotify (with the "do not tell me" choice kept in the program's UpdateNotify
// setting), then open the announced web page or download the setup, check its signature and hand
// it to the updater program "UpdateApp.exe", after which the engine is told to close the clients
// (notification 602).
//
// A program fills an UpdateSite with what it has and calls CheckForUpdates:
//
//     UpdateSite site;
//     site.pControl = CEngineAccess::CurrentControl();   // the program's engine object
//     site.pOwner = m_pMainWnd;                          // parent of the dialog; its title goes to /win
//     site.strProgramFolder = m_strModuleDir;            // holds "UpdateApp.exe"
//     site.strGuiName = m_oemInfo.oemGuiName;            // the main application's program file
//     site.isFakeBuild99 = [this] { return IsFakeBuild99(); };
//     site.readNotify = [this] { ExchangeUpdateNotify(FALSE); return m_nUpdateNotify; };
//     site.writeNotify = [this](int n) { m_nUpdateNotify = n; ExchangeUpdateNotify(TRUE); };
//     CheckForUpdates(site, FALSE);                      // the tray never forces the check
//
// The texts of the messages (4233, 4239, 4240) come from the running program's language library.
// A downloaded (or, with the marker "Skip~Update.txt", a found) setup is handed on only when its
// Authenticode signature is valid and its signer is the signer of the running program; an
// unsigned running program accepts no setup.
#include <afxwin.h>
#include <functional>
#include <VyxEngine.h>

struct UpdateSite
{
    CControl* pControl = NULL;
    CWnd* pOwner = NULL;
    CString strProgramFolder;  // without the trailing backslash
    CString strGuiName;        // program file of the main application (restarted by the updater)
    // Asked at every check: request type 99 (any update the engine offers) instead of 0.
    std::function<BOOL()> isFakeBuild99;
    // The UpdateNotify setting (1: tell the user about updates), read before each check and
    // written after each answer of the user.
    std::function<int()> readNotify;
    std::function<void(int)> writeNotify;
    // The UpdateAutorun setting (1: a setup to download is downloaded, checked and handed to the
    // updater without the update dialog); none: the dialog asks.
    std::function<int()> readAutorun;
};

// 1 when the user accepted an update that was then opened or handed to the updater, else 0. Not
// interactive with UpdateNotify 0: 0 without asking the engine. With UpdateAutorun set, a setup
// to download is installed without the dialog (its signature is checked all the same). Interactive, "no update" is told
// with string 4233.
DWORD CheckForUpdates(const UpdateSite& site, BOOL bInteractive);
// Downloads the setup to the work folder (unless the marker file stands there), checks it, copies
// the updater beside it and starts the updater; FALSE (after a message) when any step fails.
BOOL DownloadAndInstallUpdate(const UpdateSite& site, LPCTSTR lpszSource, LPCTSTR lpszCommand);

// The updater's command line: "<updater>" /usr=yes /src="<setup>" /run="<program>" /cmd="<command>"
// /win="<window text>" /lng=<language, hexadecimal>. FALSE when a value holds a double quote
// (it could not be passed as one value).
BOOL BuildUpdaterCommandLine(LPCTSTR lpszUpdater, LPCTSTR lpszSetup, LPCTSTR lpszRun, LPCTSTR lpszCommand, LPCTSTR lpszWindow,
                             DWORD dwLanguage, CString& strCommandLine);

// UpdateNotify of section logs of "$prefix$def.ini": FALSE reads it into nValue (kept when the
// file or the key is missing), TRUE writes nValue. 0, or the support library's code.
DWORD ExchangeUpdateNotifySetting(BOOL bWrite, int& nValue);

// Seams for tests (empty texts restore the defaults): the work folder (default: the Windows folder
// followed by "\Temp\"; given with its trailing backslash) and the file whose signer a setup must
// have (default: the running program).
void SetUpdateWorkFolder(LPCTSTR lpszFolder);
void SetUpdateSignerReference(LPCTSTR lpszPath);
// The check every downloaded program file passes before it is used: a valid Authenticode
// signature by the product's publisher (the signer of the reference above). 0 when it passes.
LONG VerifyDownloadedCode(LPCTSTR lpszFile);
// How a web page of kind 1 is opened (default: the shell's "open"); answers the previous routine,
// NULL restores the shell's.
typedef BOOL (*UPDATE_OPEN_ROUTINE)(LPCTSTR lpszAddress);
UPDATE_OPEN_ROUTINE SetUpdateOpenRoutine(UPDATE_OPEN_ROUTINE pfnRoutine);
CString GetUpdateWorkFolder();
