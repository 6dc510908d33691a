// The imaging tool's start: command line, language library, system checks and folders, the
// engine's service options, the hand-over to the 64-bit program, the single-instance semaphore
// and the engine start.
#define KEST_THIS_FILE L"..\\imaging\\RekovoApp"
#include "RekovoApp.h"
#include <afxcmn.h>
#include <commctrl.h>
#include <shlobj.h>
#include <richedit.h>
#include <cwchar>
#include <ctime>
#include "Application/Application.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "FileSystem/CommonDirectories.h"
#include "FileSystem/Directories.h"
#include "FileSystem/Files.h"
#include "FileSystem/Paths.h"
#include "ProcessLauncher.h"
#include "Registry/CRegistry.h"
#include "Strings/tstring.h"
#include "RekovoMainIds.h"
#include "System/OSVersionInfo.h"
#include "ui/RekovoDlg.h"

namespace rekovo {

// The deepest of the three keys in kEngineKeys. InstallEngineService writes the engine's values
// here, and the two keys above it are created or removed along with it.
const wchar_t kEngineKey[] = L"SOFTWARE\\Rekovo\\Rekovo Imaging\\7.0";

namespace {

// Ordered from parent to child. InstallEngineService walks it forwards so that a parent exists
// before its child, and UninstallEngineService walks it backwards, so keep this order when adding
// a key.
const wchar_t* const kEngineKeys[] = { L"SOFTWARE\\Rekovo", L"SOFTWARE\\Rekovo\\Rekovo Imaging", kEngineKey };

// The runner lives in a function-local static, so it is constructed on first use and starts empty.
// RunCommand takes an empty runner as the sign to start real processes.
CommandRunner& Runner()
{
    static CommandRunner runner;
    return runner;
}

// Runs a command; a failure writes the line and then the command to the main log.
void RunLogged(Logger& log, const std::wstring& command, const wchar_t* failureLine)
{
    DWORD code = 0;
    // Success here means that the command was started and has ended. The exit code it returned is
    // not looked at.
    if (!RunCommand(command, &code)) {
        log.Write(failureLine, Logger::kMain);
        log.Write(command, Logger::kMain);
    }
}

// Returns the text between the first two quotes at or after from. *pClose is written only when
// both quotes exist, which lets a caller tell an empty pair of quotes from a missing one. For
// -logpath "D:\L" with from 0, the quotes are at 9 and 14, and the result is the four characters
// from position 10.
std::wstring QuotedAfter(const std::wstring& args, size_t from, size_t* pClose)
{
    const size_t open = args.find(L'"', from);
    if (open == std::wstring::npos)
        return std::wstring();
    const size_t close = args.find(L'"', open + 1);
    if (close == std::wstring::npos)
        return std::wstring();
    *pClose = close;
    return args.substr(open + 1, close - open - 1);
}

}  // namespace

bool HasOption(const std::wstring& args, const wchar_t* option)
{
    // A plain substring search with no word boundaries, so an option's text also counts when it
    // stands inside a longer word or a quoted path. A new option must not contain the text of an
    // existing one.
    return args.find(option) != std::wstring::npos;
}

bool ReadLanguageOption(const std::wstring& args, LCID* pLcid)
{
    const size_t at = args.find(L"-lang");
    if (at == std::wstring::npos)
        return false;
    // The search for "=" runs on to the end of the text, so a -lang without its own "=" takes the
    // one of a later option.
    const size_t eq = args.find(L'=', at);
    LCID value = 0;
    if (eq != std::wstring::npos) {
        // Four characters at most keep the value below 10000, so it cannot overflow. "1031" builds
        // up as 1, 10, 103, 1031, while "10 -" stops at the space and gives 10.
        const std::wstring digits = args.substr(eq + 1, 4);
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9')
                break;
            value = value * 10 + static_cast<LCID>(c - L'0');
        }
    }
    *pLcid = value;
    return true;
}

void LanguageCodes(LCID lcid, std::wstring& library, std::wstring& help)
{
    static const struct { LCID lcid; const wchar_t* library; const wchar_t* help; } kTable[] = {
        { 1028, L"CHT", L"tw" }, { 1031, L"DEU", L"de" }, { 1033, L"ENU", L"en" }, { 1034, L"ESN", L"es" },
        { 1036, L"FRA", L"fr" }, { 1040, L"ITA", L"it" }, { 1041, L"JPN", L"ja" }, { 1046, L"POR", L"br" },
        { 1049, L"RUS", L"ru" }, { 1055, L"TUR", L"tr" }, { 2052, L"CHS", L"cn" },
    };
    // The defaults are set first and a matching row replaces them. The whole identifier must
    // match, not just its primary language: 1031 gives DEU and de, but 2055 (Swiss German) has no
    // row and stays with ENU and en.
    library = L"ENU";
    help = L"en";
    for (const auto& row : kTable) {
        if (row.lcid == lcid) {
            library = row.library;
            help = row.help;
        }
    }
}

bool ReadLogPathOption(std::wstring& args, std::wstring& folder)
{
    const size_t at = args.find(L"-logpath");
    if (at == std::wstring::npos)
        return false;
    size_t close = 0;
    const std::wstring value = QuotedAfter(args, at, &close);
    // A closing quote always follows an opening one and so cannot be at position 0. That leaves 0
    // free to mean that no complete quoted value was found, while an empty quoted value is still
    // accepted.
    if (close == 0)
        return false;
    folder = value;
    // The closing quote itself goes too, because resize keeps the characters before position
    // close.
    args.resize(close);
    return true;
}

// "-uninstall" does not contain "-install", since its hyphen is followed by "u". Testing for the
// install option first therefore does not hide an uninstall request.
ServiceOption FindServiceOption(const std::wstring& args)
{
    if (HasOption(args, L"-install"))
        return kInstall;
    if (HasOption(args, L"-uninstall"))
        return kUninstall;
    if (HasOption(args, L"-stopservice"))
        return kStopService;
    return kNoServiceOption;
}

void SetCommandRunner(CommandRunner runner)
{
    Runner() = runner;
}

bool RunCommand(const std::wstring& commandLine, DWORD* pExitCode)
{
    // A runner that has been set replaces the process start completely, and its result and exit
    // code go back to the caller unchanged.
    if (Runner())
        return Runner()(commandLine, pExitCode);
    return RunAndWait(std::wstring(), commandLine, pExitCode);
}

// The callers pass the bitness of the running program, not that of Windows. With C:\App and true
// the paths become C:\App\x64\drdiagpsx64.dll and C:\App\x64\drdiag.exe.
EngineFiles::EngineFiles(const std::wstring& moduleFolder, bool b64Bit)
    : platformFolder(b64Bit ? L"x64" : L"Win32")
{
    const std::wstring folder = moduleFolder + L"\\" + platformFolder + L"\\";
    proxyPath = folder + (b64Bit ? L"drdiagpsx64.dll" : L"drdiagpsWin32.dll");
    enginePath = folder + L"drdiag.exe";
}

// Works in the order registry, proxy library, engine, so that the folders the engine reads are in
// place before it is started. ActivateOrInstallEngine also calls this on an ordinary start, so it
// has to cope with keys that already exist.
void InstallEngineService(Logger& log, const std::wstring& moduleFolder, const std::wstring& windowsFolder,
                          const std::wstring& tempFolder, bool b64Bit)
{
    // Opening a key merely tests whether it is there. An existing key is left as it is and a
    // missing one is created.
    for (const wchar_t* key : kEngineKeys) {
        HKEY h = NULL;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS)
            ::RegCloseKey(h);
        else
            CRegistry::CreateKey(HKEY_LOCAL_MACHINE, key);
    }
    // The four folders begin as the same temporary folder. Values from an earlier installation are
    // overwritten.
    for (const wchar_t* name : { L"DefaultPath", L"ImagePath", L"JobPath", L"Report" })
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, kEngineKey, name, tempFolder.c_str());
    CRegistry::WriteDWORD(HKEY_LOCAL_MACHINE, kEngineKey, L"DriverFlags", 3);
    CRegistry::WriteDWORD(HKEY_LOCAL_MACHINE, kEngineKey, L"IdleTime", 5);

    const EngineFiles files(moduleFolder, b64Bit);
    // The library path is quoted because the module folder may contain spaces. /s keeps RegSvr32
    // from showing a message box, which would hold up the wait for its end.
    RunLogged(log, windowsFolder + L"\\System32\\RegSvr32.exe /s \"" + files.proxyPath + L"\"",
              L"Regsvr32 failed install using:");
    RunLogged(log, L"\"" + files.enginePath + L"\" /service", L"Failed to install and start the Rekovo service using:");
}

void UninstallEngineService(Logger& log, const std::wstring& moduleFolder, const std::wstring& windowsFolder, bool b64Bit)
{
    // The reverse of the installation: the engine is unregistered first, then its proxy library,
    // and the registry keys go last.
    const EngineFiles files(moduleFolder, b64Bit);
    RunLogged(log, L"\"" + files.enginePath + L"\" /unregserver", L"Failed to uninstall the Rekovo service using:");
    RunLogged(log, windowsFolder + L"\\System32\\RegSvr32.exe /u /s \"" + files.proxyPath + L"\"",
              L"Regsvr32 failed uninstall using:");
    // Runs over the indexes 2, 1, 0, so a child key is handled before its parent. Keys that cannot
    // be opened, such as those already gone, are skipped.
    for (int i = 2; i >= 0; --i) {
        HKEY h = NULL;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEngineKeys[i], 0, KEY_READ, &h) == ERROR_SUCCESS) {
            ::RegCloseKey(h);
            CRegistry::DeleteKey(HKEY_LOCAL_MACHINE, kEngineKeys[i]);
        }
    }
}

void StopEngineService(Logger& log)
{
    // The service name contains spaces and must stay in quotes, or sc.exe would read it as several
    // arguments.
    const wchar_t params[] = L" stop \"Disaster Recovery Imaging\"";
    // This goes through ProcessLauncher and not RunCommand, so a runner set with SetCommandRunner
    // does not see it. A result other than 0 is treated as a failure, and the log then gets the
    // parameters without the program name.
    if (ProcessLauncher::Launch(2, L"sc.exe", params, NULL) != 0) {
        log.Write(L"Failed to stop the Rekovo service using:", Logger::kMain);
        log.Write(params, Logger::kMain);
    }
}

bool IsElevated()
{
    // Membership of the administrators that the token may use: false for the filtered token of
    // an administrator who did not elevate.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = NULL;
    // If the group's SID cannot be built, the process counts as not elevated, and
    // ActivateOrInstallEngine then tells the user what to do and does not try to install.
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
        return false;
    BOOL member = FALSE;
    // With NULL for the token, the check uses the calling thread's impersonation token, or the
    // process's identity when there is none. A failed check counts as no membership.
    if (!::CheckTokenMembership(NULL, admins, &member))
        member = FALSE;
    ::FreeSid(admins);
    return member != FALSE;
}

bool IsEngineMissing(HRESULT hr)
{
    // The second result covers an engine whose class is still registered while its service is
    // gone. Win32 error 1060 then arrives as the HRESULT 0x80070424, so the plain error number
    // would not match. Other failures are not a missing engine and must not lead to an
    // installation.
    return hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
}

DWORD RelaunchAs64Bit(Logger& log, const std::wstring& moduleFolder, const std::wstring& args)
{
    DWORD code = 1;
    if (!RunCommand(moduleFolder + L"\\Rekovo64.exe " + args, &code)) {
        log.Write(L"Unable to start 64 bit application", Logger::kMain);
        return 1;
    }
    return code;
}

// The fields of help are filled in even when the result is false, and ShowHelp relies on that to
// name the missing file in its message.
bool FindHelp(const std::wstring& moduleFolder, const std::wstring& languageCode, const std::wstring& helpCode, bool bWow64,
              HelpLaunch& help)
{
    help.helpFile = moduleFolder + L"\\Help\\DRHelp" + languageCode + L".pdf";
    // The batch by its full path, so that no other RunHelp.cmd is found first.
    help.batch = moduleFolder + L"\\RunHelp.cmd";
    // For a German help file on 64-bit Windows this gives: 64 de "C:\App\Help\DRHelpDEU.pdf". The
    // quotes keep a path with spaces together as one parameter.
    help.params = std::wstring(bWow64 ? L"64" : L"32") + L" " + helpCode + L" \"" + help.helpFile + L"\"";
    return ::GetFileAttributesW(help.helpFile.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace rekovo

CString LoadResString(UINT id)
{
    return CString(oocode::LoadText(id).c_str());
}

// Windows gives the same number to every program that registers the same string, which is how a
// separate process can take part in these messages. Changing either text breaks the link with
// programs that register the old one.
const UINT WM_KESTRKVO_CANCELLED = ::RegisterWindowMessageW(L"WM_KESTRKVO_CANCELLED");
const UINT WM_KESTRKVO_PERCENTDONE = ::RegisterWindowMessageW(L"WM_KESTRKVO_PERCENTDONE");

// ENU and 1033 belong together as the language used without -lang. m_bEngineStarted has to begin
// as false, because ExitApplication may run before the threads have been started.
CRekovoApp::CRekovoApp()
    : CWinApp(L"Rekovo"), m_toolName(L"Rekovo"), m_status(1), m_hLanguage(NULL), m_languageCode(L"ENU"), m_lcid(1033), m_bWow64(false),
      m_bNotXpOr2003(false), m_b64Bit(false), m_bWinPE(false), m_bScripted(false), m_versionClass(0), m_wizardWidth(0),
      m_wizardHeight(0), m_bBusy(false), m_progress(0), m_bProgressValid(false), m_bEngineStarted(false),
      m_pScriptDevices(NULL)
{
}

// Static because StartEngine hands it to the output thread as a plain function, so it finds the
// application object through AfxGetApp. It just stores the values, which the windows read through
// GetProgress and IsProgressValid.
void CRekovoApp::OnEngineProgress(LONG nPercent, bool bValid)
{
    CRekovoApp* app = static_cast<CRekovoApp*>(AfxGetApp());
    app->m_progress = nPercent;
    app->m_bProgressValid = bValid;
}

void CRekovoApp::ShowError(const std::wstring& text)
{
    // A scripted run may have nobody there to close a box, and waiting for an answer would stall
    // it.
    if (!m_bScripted)
        oocode::ShowBox(text, MB_OK | MB_ICONERROR);
}

void CRekovoApp::LoadResources()
{
    LCID lcid = 0;
    if (rekovo::ReadLanguageOption(m_args, &lcid)) {
        // The identifier is kept as given even when no library matches it: with 2055, m_lcid is
        // 2055 while the codes are ENU and en.
        m_lcid = lcid;
        rekovo::LanguageCodes(lcid, m_languageCode, m_helpCode);
    }
    if (m_hLanguage) {
        ::FreeLibrary(m_hLanguage);
        // Cleared at once, so that a failed load below does not leave a freed handle behind.
        m_hLanguage = NULL;
    }
    const std::wstring path = m_moduleFolder + L"\\Resources\\RekovoRes" + m_languageCode + L".dll";
    // Loaded as data, the library runs no code, so its bitness need not match that of the program.
    m_hLanguage = ::LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!m_hLanguage)
        KEST_RAISE(KestException::Exception(L"LoadResources"));
    // From here on MFC takes dialogs and strings from the language library, so this must happen
    // before the first window is built.
    AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(m_hLanguage));
}

void CRekovoApp::CheckSystem()
{
    OSVersionInfo os;
    m_bWow64 = os.IsWow64();
    m_versionClass = os.GetVersionClass();
    m_bNotXpOr2003 = m_versionClass != OSVersionInfo::VersionXP && m_versionClass != OSVersionInfo::Version2003;
    // Has to come before SetupFolders, which chooses the temporary folder by this flag and may cut
    // m_args at the -logpath value.
    m_bWinPE = rekovo::HasOption(m_args, L"-runningPE");
    m_logger.StartJobLog(false);
    SetupFolders();
    std::wstring upper = m_ownFileName;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(::towupper(c));
    // The file name decides which program this is, so renaming the executable changes both the
    // engine folder and the hand-over test in InitInstance. m_ownFileName is filled by
    // SetupFolders, which must have run before.
    m_b64Bit = upper.find(L"REKOVO64") != std::wstring::npos;
}

void CRekovoApp::SetupFolders()
{
    // The folders in their ordinary form: they go into command lines of batch files and tools
    // (copype.cmd, xcopy), and a batch started through a "\\?\" path does not run.
    m_windowsFolder = static_cast<LPCWSTR>(Paths::RemoveLongPathPrefix(CommonDirectories::GetWindowsDirectory()));
    m_ownFileName = static_cast<LPCWSTR>(Application::GetModuleFileName());
    for (wchar_t& c : m_ownFileName)
        c = static_cast<wchar_t>(::towupper(c));
    wchar_t name[64];
    // The name is the tool's name followed by the seconds since 1970 in hexadecimal: 1700000000
    // gives Rekovo6553F100. The number is reduced to 32 bits, so it has eight digits at most and
    // fits the buffer easily.
    swprintf(name, 64, L"%ls%X", m_toolName.c_str(), static_cast<unsigned>(static_cast<unsigned long long>(time(NULL))));
    m_workName = name;
    // Windows PE uses the Temp folder of the running system. Elsewhere the folder belongs to the
    // current user, and the start fails if Windows cannot name it.
    if (m_bWinPE) {
        m_tempFolder = m_windowsFolder + L"\\Temp";
    } else {
        wchar_t local[MAX_PATH] = {};
        if (FAILED(::SHGetFolderPathW(NULL, CSIDL_LOCAL_APPDATA, NULL, 0, local)))
            KEST_RAISE(KestException::HResultException(L"Local application data folder", E_FAIL));
        m_tempFolder = std::wstring(local) + L"\\Temp";
    }
    Directories::TryCreateDirectoryTree(m_tempFolder.c_str());
    // Just the path is formed here. The temporary folder has been requested above, but this
    // function does not create the work folder.
    m_workFolder = m_tempFolder + L"\\" + m_workName;
    m_programFilesFolder = static_cast<LPCWSTR>(Paths::RemoveLongPathPrefix(CommonDirectories::GetProgramFilesDirectory()));
    m_logFolder = m_tempFolder;
    std::wstring logFolder;
    // A -logpath value moves the logs but not the temporary folder. The call also shortens m_args,
    // so what is read from it after this point sees the cut text.
    if (rekovo::ReadLogPathOption(m_args, logFolder))
        m_logFolder = logFolder;
    m_logger.SetFolders(m_logFolder, m_tempFolder);
}

void CRekovoApp::InstallVssLibrary()
{
    // Only Windows XP and Windows Server 2003 need their own build of the library. The choice of
    // family below relies on this test: what is not XP there must be 2003.
    if (m_bNotXpOr2003)
        return;
    const std::wstring platform = m_bWow64 ? L"x64" : L"Win32";
    const std::wstring family = m_versionClass == OSVersionInfo::VersionXP ? L"WindowsXP" : L"Windows2003";
    const std::wstring source = m_moduleFolder + L"\\" + platform + L"\\" + family + L"\\oodivss.dll";
    const std::wstring target = m_moduleFolder + L"\\" + platform + L"\\oodivss.dll";
    const DWORD attrs = ::GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // look read-only. The attribute is cleared because Windows refuses to overwrite a read-only
    // file.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!Files::TryCopyFile(source.c_str(), target.c_str(), true)) {
        // Read before the text is formatted, since later calls may replace the thread's last
        // error.
        const DWORD err = ::GetLastError();
        CString text;
        text.Format(L"CopyFile error: Failed to copy %s to %s", source.c_str(), target.c_str());
        KEST_RAISE(KestException::Win32ErrorCode(text, err));
    }
}

void CRekovoApp::StartEngine()
{
    try {
        // The engine link's and the sink's lines go to the main log and the job log.
        m_engine.SetLog([this](const wchar_t* line) { m_logger.Write(line, Logger::kMain); });
        oocode::CCommunicateSink::SetLogs([this](const std::wstring& line) { m_logger.Write(line, Logger::kMain); },
                                          [this](const std::wstring& line) { m_logger.Write(line, Logger::kJob); });
        const HRESULT hr = ActivateOrInstallEngine();
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"Engine initialization", hr));
        // Set before the threads start, so that an ending from here on, even during one of the two
        // starts, goes through their Stop calls.
        m_bEngineStarted = true;
        m_engineThread.Start();
        m_outputThread.Start(&m_engine, &CRekovoApp::OnEngineProgress, !m_bScripted);
        m_engine.SetCurrentOperation(0);
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"%s Error: %s", static_cast<LPCWSTR>(LoadResString(IDS_ENGINE_START)), e.GetMessage().c_str());
        ShowError(static_cast<LPCWSTR>(text));
        // Raised again with the cause in its text, so that InitInstance logs it and ends the
        // process with code 1.
        KEST_RAISE(KestException::Exception(e, text));
    }
}

// The engine not registered (a copy of the program folder, or an engine removed with -uninstall):
// an elevated tool installs it as -install does and tries again; otherwise, or when it still
// cannot be reached, the user reads what to do in one sentence and the tool ends.
HRESULT CRekovoApp::ActivateOrInstallEngine()
{
    HRESULT hr = m_engine.Activate();
    // Success and unrelated failures both go back unchanged, and StartEngine raises an exception
    // for the failures.
    if (!rekovo::IsEngineMissing(hr))
        return hr;
    if (rekovo::IsElevated()) {
        m_logger.Write(L"The imaging engine is not registered: installing its service.", Logger::kMain);
        rekovo::InstallEngineService(m_logger, m_moduleFolder, m_windowsFolder, m_tempFolder, m_b64Bit);
        // The failed first attempt is ended before the engine is activated a second time.
        m_engine.Deactivate();
        hr = m_engine.Activate();
        if (!rekovo::IsEngineMissing(hr))
            return hr;
    }
    CString text;
    text.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_ENGINE_NOT_INSTALLED)), m_b64Bit ? L"Rekovo64.exe" : L"Rekovo.exe");
    m_logger.Write(static_cast<LPCWSTR>(text), Logger::kMain);
    ShowError(static_cast<LPCWSTR>(text));
    // Does not return, so the line after it is never reached. The engine does not yet count as
    // started, and the threads are left alone.
    ExitApplication(1);
    return hr;
}

void CRekovoApp::ShowHelp()
{
    rekovo::HelpLaunch help;
    if (!rekovo::FindHelp(m_moduleFolder, m_languageCode, m_helpCode, m_bWow64, help)) {
        CString text;
        text.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_HELP_MISSING)), help.helpFile.c_str());
        ShowError(static_cast<LPCWSTR>(text));
        return;
    }
    ProcessLauncher::Launch(4, help.batch.c_str(), help.params.c_str(), m_moduleFolder.c_str());
}

void CRekovoApp::ShellOpen(const std::wstring& text)
{
    ProcessLauncher::Launch(0, text.c_str(), NULL, NULL);
}

void CRekovoApp::PumpMessages()
{
    MSG msg;
    // NULL takes messages for every window of this thread. Handlers run inside this call, so a
    // caller must be ready for its own windows to react, or its state to change, before it
    // returns.
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void CRekovoApp::ShowBusyMessage()
{
    oocode::ShowBox(static_cast<LPCWSTR>(LoadResString(IDS_BUSY)), MB_OK);
}

void CRekovoApp::GetImageTypeFilter(int nType, CString& extension, CString& filter)
{
    static const wchar_t* const kExtensions[] = { L"qxf", L"qxd", L"qxi" };
    if (nType >= 0 && nType <= 2) {
        extension = kExtensions[nType];
        // The three filter strings must have consecutive ids in the order full, differential,
        // incremental, matching kExtensions: type 1 gives qxd and the string IDS_FILTER_FULL + 1.
        filter = LoadResString(IDS_FILTER_FULL + nType);
    }
    filter += L"|";
    filter += LoadResString(IDS_FILTER_ALL);
}

CString CRekovoApp::FormatDuration(DWORD seconds)
{
    // The product's one elapsed-time form (H:MM:SS), as the main application's Status view shows it.
    const CString time = FormatJobDuration(seconds);
    CString text;
    text.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_ELAPSED)), static_cast<LPCWSTR>(time));
    return text;
}

CString CRekovoApp::FormatJobDuration(DWORD seconds)
{
    return CString(FormatElapsedTime(seconds).c_str());
}

CString CRekovoApp::GetResultText(DWORD result)
{
    // The result strings need consecutive ids too: 1 gives IDS_RESULT_DONE itself and 3 gives the
    // id two above it.
    return result >= 1 && result <= 3 ? LoadResString(IDS_RESULT_DONE - 1 + result) : CString();
}

CString CRekovoApp::JobSummary(const CString& description, const CString& options, const CString& started,
                               const CString& duration, const CString& result, const CString& error)
{
    CString text = LoadResString(IDS_SUMMARY_TITLE) + L"\r\n";
    // The order must match the five consecutive strings from IDS_SUMMARY_JOB on, because index i
    // picks both the value and its label. Moving an entry on one side alone would put values under
    // the wrong labels.
    const CString* parts[] = { &description, &options, &started, &duration, &result };
    for (int i = 0; i < 5; ++i) {
        CString line;
        line.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_SUMMARY_JOB + i)), static_cast<LPCWSTR>(*parts[i]));
        text += line + L"\r\n";
    }
    if (!error.IsEmpty()) {
        CString line;
        line.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_SUMMARY_ERROR)), static_cast<LPCWSTR>(error));
        text += line;
    }
    return text;
}

void CRekovoApp::LogJobSummary(const CString& description, const CString& options, const CString& started,
                               const CString& duration, const CString& result, const CString& error)
{
    m_logger.Write(static_cast<LPCWSTR>(JobSummary(description, options, started, duration, result, error)), Logger::kJob);
}

// The process ends inside this call without unwinding the stack, so destructors of the callers'
// local objects do not run. Whatever must be closed in an orderly way has to be finished before
// the call.
void CRekovoApp::ExitApplication(UINT exitCode)
{
    if (m_bEngineStarted) {
        m_outputThread.Stop();
        m_engineThread.Stop();
    }
    ::ExitProcess(exitCode);
}

// Works in two stages. Failures before the engine starts are logged without a box, while later
// ones are also shown unless the run is scripted. Both stages end in ExitApplication, so MFC's own
// message loop is not entered and the dialog runs its own.
BOOL CRekovoApp::InitInstance()
{
    INITCOMMONCONTROLSEX icc = { sizeof(icc), 0xFF };
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();
    AfxInitRichEdit2();

    m_args = m_lpCmdLine ? m_lpCmdLine : L"";
    // Read from the full text, before SetupFolders may cut it, and early enough for ShowError and
    // ProcessLauncher to know whether they may show boxes.
    m_bScripted = rekovo::HasOption(m_args, L"-input");
    ProcessLauncher::SetReporting(&m_logger, m_bScripted);

    try {
        m_moduleFolder = static_cast<LPCWSTR>(Application::GetModuleDirectory());
        // Needs m_moduleFolder, and comes before the other steps so that their messages can use
        // the chosen language.
        LoadResources();
        CheckSystem();
        // The log can be opened only now, because CheckSystem gives the logger its folders through
        // SetupFolders.
        m_logger.OpenMainLog();
        m_logger.Write(L"<<AppStarts>>", Logger::kMain);
        // Comes before the service options, so the 64-bit program handles those itself. It also
        // comes before the semaphore: this process waits for its child, and if it held the name,
        // the child would take it for another running instance.
        if (m_bWow64 && !m_b64Bit)
            ExitApplication(rekovo::RelaunchAs64Bit(m_logger, m_moduleFolder, m_args));
        // The cases need no break after ExitApplication, which does not return.
        switch (rekovo::FindServiceOption(m_args)) {
        case rekovo::kInstall:
            rekovo::InstallEngineService(m_logger, m_moduleFolder, m_windowsFolder, m_tempFolder, m_b64Bit);
            ExitApplication(0);
        case rekovo::kUninstall:
            rekovo::UninstallEngineService(m_logger, m_moduleFolder, m_windowsFolder, m_b64Bit);
            ExitApplication(0);
        case rekovo::kStopService:
            rekovo::StopEngineService(m_logger);
            ExitApplication(0);
        case rekovo::kNoServiceOption:
            break;
        }
        // Nobody waits on the semaphore; its existence is the signal. The handle stays open until
        // the process ends, which keeps the name taken, and "Global\" makes it count across all
        // sessions. If it cannot be created, the start goes on without the check.
        HANDLE sem = ::CreateSemaphoreW(NULL, 0, 1, L"Global\\Rekovo.Instance");
        if (sem && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(sem);
            if (m_bScripted)
                ExitApplication(3);
            oocode::ShowBox(static_cast<LPCWSTR>(LoadResString(IDS_ALREADY_RUNNING)), MB_OK);
            ExitApplication(0);
        }
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"Error on forced application close : %s", e.GetMessage().c_str());
        KestException::LogException(e, text);
        ExitApplication(1);
    }

    try {
        StartEngine();
        m_boldFont.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
        m_normalFont.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
        InstallVssLibrary();
        // The script's result becomes the exit code, and the dialog below is not reached.
        if (m_bScripted)
            ExitApplication(ParseScript(m_args.find(L"-input")));
        {
            // The inner block destroys the dialog before ExitApplication ends the process, as its
            // destructor would otherwise not run. m_pMainWnd is cleared first so that it does not
            // point to a destroyed window.
            CRekovoDlg dlg;
            m_pMainWnd = &dlg;
            dlg.DoModal();
            m_pMainWnd = NULL;
        }
        ExitApplication(0);
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"Error on forced application close : %s", e.GetMessage().c_str());
        ShowError(static_cast<LPCWSTR>(text));
        KestException::LogException(e, text);
        ExitApplication(1);
    }
}
