#pragma once
// The imaging tool's application object. Its start decides between the hand-over to the 64-bit
// program, installing, removing or stopping the imaging engine's service, a scripted imaging
// command and the interactive tool; it owns what every other part of the tool shares (logger,
// engine link and threads, fonts, folders, language, flags). Every ending after the engine has
// started goes through ExitApplication, which stops both engine threads first.
//
// Exit codes: 0 success (every interactive ending, every service option, the hand-over on 64-bit
// Windows passes Rekovo64's own code on), 1 a failed start or a scripted job that did not succeed,
// 2 a bad script, 3 a scripted start while another instance runs.
#include <afxwin.h>
#include <functional>
#include <string>
#include <vector>
#include "DrScript.h"
#include "Engine/CEngine.h"
#include "Engine/EngineThreads.h"
#include "Logger.h"

namespace rekovo {

// Options are found anywhere in the argument text, case-sensitive; unknown text is ignored.
bool HasOption(const std::wstring& args, const wchar_t* option);
// "-lang=NNNN": up to four characters after the first "=" that follows "-lang", read as a leading
// decimal number (none gives 0). False when "-lang" is absent.
bool ReadLanguageOption(const std::wstring& args, LCID* pLcid);
// The language library's code and the help code of a language identifier ("ENU", "en" for every
// identifier without a library of its own).
void LanguageCodes(LCID lcid, std::wstring& library, std::wstring& help);
// "-logpath" followed by a quoted folder: the folder, and the argument text cut at the closing
// quote so that later options are not seen. False (text unchanged) without both quotes.
bool ReadLogPathOption(std::wstring& args, std::wstring& folder);

enum ServiceOption { kNoServiceOption = 0, kInstall, kUninstall, kStopService };
// "-install", "-uninstall", "-stopservice" in this order; the first present wins.
ServiceOption FindServiceOption(const std::wstring& args);

// Runs a command line (no application name), hidden, and waits: true when it was created and has
// ended, with its exit code. Tests replace it to see the commands.
typedef std::function<bool(const std::wstring& commandLine, DWORD* pExitCode)> CommandRunner;
void SetCommandRunner(CommandRunner runner);  // an empty runner restores the real one
bool RunCommand(const std::wstring& commandLine, DWORD* pExitCode);

// The engine's files lie in "<module folder>\x64" (64-bit program) or "\Win32".
struct EngineFiles
{
    EngineFiles(const std::wstring& moduleFolder, bool b64Bit);
    std::wstring platformFolder;  // "x64" or "Win32"
    std::wstring proxyPath;       // full path of drdiagpsx64.dll / drdiagpsWin32.dll
    std::wstring enginePath;      // full path of drdiag.exe
};

// The registry key under HKEY_LOCAL_MACHINE that the engine reads its folders from.
extern const wchar_t kEngineKey[];

// The service options; a failed command is logged and the next step runs.
void InstallEngineService(Logger& log, const std::wstring& moduleFolder, const std::wstring& windowsFolder,
                          const std::wstring& tempFolder, bool b64Bit);
void UninstallEngineService(Logger& log, const std::wstring& moduleFolder, const std::wstring& windowsFolder, bool b64Bit);
void StopEngineService(Logger& log);

// Runs "<module folder>\Rekovo64.exe <args>" and waits for it; its exit code, or 1 when it could
// not be started ("Unable to start 64 bit application" in the main log).
DWORD RelaunchAs64Bit(Logger& log, const std::wstring& moduleFolder, const std::wstring& args);

// The help: "<module folder>\Help\DRHelp<LLL>.pdf", opened by "<module folder>\RunHelp.cmd" with
// the parameters `32|64 <help code> "<file>"`. False when the help file is missing.
struct HelpLaunch
{
    std::wstring helpFile, batch, params;
};
// True when the process may act as an administrator (elevated, or no UAC).
bool IsElevated();
// The results of an engine that is not installed: its classes or its service are missing.
bool IsEngineMissing(HRESULT hr);
bool FindHelp(const std::wstring& moduleFolder, const std::wstring& languageCode, const std::wstring& helpCode, bool bWow64,
              HelpLaunch& help);

}  // namespace rekovo

// The language library's string, or an empty text when there is none.
CString LoadResString(UINT id);
inline CString Res(UINT id)
{
    return LoadResString(id);
}

// The registered window messages of a scripted image: the caller's cancel request and the
// progress broadcast (percent in wParam). Registered when the program starts.
extern const UINT WM_KESTRKVO_CANCELLED;
extern const UINT WM_KESTRKVO_PERCENTDONE;

class CRekovoApp : public CWinApp
{
public:
    CRekovoApp();
    ~CRekovoApp() override;
    BOOL InitInstance() override;

    // Stops both engine threads and ends the process.
    [[noreturn]] void ExitApplication(UINT exitCode);

    const std::wstring& GetModuleFolder() const { return m_moduleFolder; }
    const std::wstring& GetTempFolder() const { return m_tempFolder; }
    const std::wstring& GetWorkFolder() const { return m_workFolder; }
    const std::wstring& GetToolName() const { return m_toolName; }
    const std::wstring& GetWorkName() const { return m_workName; }
    const std::wstring& GetWindowsFolder() const { return m_windowsFolder; }
    const std::wstring& GetProgramFilesFolder() const { return m_programFilesFolder; }
    const std::wstring& GetLogFolder() const { return m_logFolder; }
    const std::wstring& GetKitFolder() const { return m_kitFolder; }
    void SetKitFolder(const std::wstring& s) { m_kitFolder = s; }
    // A new work folder below the temporary folder (the boot-media wizard's Create).
    void SetWork(const std::wstring& folder, const std::wstring& name) { m_workFolder = folder; m_workName = name; }
    // What the start sets up, set by tests of the windows that use it.
    void SetFolders(const std::wstring& module, const std::wstring& temp, const std::wstring& windows,
                    const std::wstring& programFiles)
    {
        m_moduleFolder = module;
        m_tempFolder = temp;
        m_windowsFolder = windows;
        m_programFilesFolder = programFiles;
    }
    // The folders the start computes (Windows, Program Files, temporary, work and log folders),
    // all in ordinary path form.
    void SetupFolders();
    void SetSystem(LCID lcid, bool bWow64, bool bNotXpOr2003) { m_lcid = lcid; m_bWow64 = bWow64; m_bNotXpOr2003 = bNotXpOr2003; }
    LCID GetLanguageId() const { return m_lcid; }
    const std::wstring& GetLanguageCode() const { return m_languageCode; }
    const std::wstring& GetHelpLanguageCode() const { return m_helpCode; }
    bool IsWow64() const { return m_bWow64; }
    bool IsNotXpOr2003() const { return m_bNotXpOr2003; }
    bool Is64BitProgram() const { return m_b64Bit; }
    bool IsWinPE() const { return m_bWinPE; }
    bool IsScripted() const { return m_bScripted; }
    CFont& GetBoldFont() { return m_boldFont; }
    CFont& GetNormalFont() { return m_normalFont; }
    void SetStatus(DWORD s) { m_status = s; }
    DWORD GetStatus() const { return m_status; }
    void SetWizardArea(LONG cx, LONG cy) { m_wizardWidth = cx; m_wizardHeight = cy; }
    void GetWizardArea(LONG& cx, LONG& cy) const { cx = m_wizardWidth; cy = m_wizardHeight; }
    void SetBusy(bool b) { m_bBusy = b; }
    bool IsBusy() const { return m_bBusy; }
    LONG GetProgress() const { return m_progress; }
    bool IsProgressValid() const { return m_bProgressValid; }
    Logger& GetLogger() { return m_logger; }
    oocode::CEngine& GetEngine() { return m_engine; }
    oocode::CEngineThread& GetEngineThread() { return m_engineThread; }
    oocode::COutputThread& GetOutputThread() { return m_outputThread; }

    static void OnEngineProgress(LONG nPercent, bool bValid);

    // The help file of the language through RunHelp.cmd (not waiting); string 4014 when it is
    // missing.
    void ShowHelp();
    // The shell's "open" of a file or address, not waiting.
    void ShellOpen(const std::wstring& text);
    // Dispatches every message waiting in the calling thread's queue.
    static void PumpMessages();
    // The box that refuses while a job runs (string 2102).
    void ShowBusyMessage();
    // Extension and file-dialog filter of an image type (0 full, 1 differential, 2 incremental);
    // another type leaves both, then "|" and the all-files filter are appended.
    static void GetImageTypeFilter(int nType, CString& extension, CString& filter);
    // A duration in the language's elapsed-time text ("Elapsed time: 0:00:05").
    static CString FormatDuration(DWORD seconds);
    // The duration alone (H:MM:SS), as the job log's summary writes it after its own label.
    static CString FormatJobDuration(DWORD seconds);
    // The result text of a scripted-job status (1 done, 2 aborted, 3 failed), else empty.
    static CString GetResultText(DWORD result);
    // The job summary lines (the error line only with an error text), and their entry in the job log.
    static CString JobSummary(const CString& description, const CString& options, const CString& started,
                              const CString& duration, const CString& result, const CString& error);
    void LogJobSummary(const CString& description, const CString& options, const CString& started,
                       const CString& duration, const CString& result, const CString& error = CString());

    // The scripted job (-input): the command of the script file at the quoted path after
    // inputPos; the exit code (0 done, 1 an image that failed or was cancelled, 2 a bad script).
    UINT ParseScript(size_t inputPos);
    static std::wstring ReadIniString(const wchar_t* section, const wchar_t* key, const std::wstring& file);
    static void WriteIniString(const wchar_t* section, const wchar_t* key, const std::wstring& text, const std::wstring& file);
    static void WriteIniInt(const wchar_t* section, const wchar_t* key, int value, const std::wstring& file);

private:
    struct ScriptDevices;
    void ReadBackupScript(rekovo::DrScript& script);
    void BuildScriptedSelections(const rekovo::DrScript& script);
    void EnumerateDevices(ScriptDevices& devices, const wchar_t* context);
    void RunScriptedBackup();
    void RunScriptedImgType(const rekovo::DrScript& script);
    int GetImageTypeFromBasefile(const std::wstring& path);
    void RunScriptedEnumerate();

    void LoadResources();
    void CheckSystem();
    void StartEngine();
    HRESULT ActivateOrInstallEngine();
    void InstallVssLibrary();
    void ShowError(const std::wstring& text);

    Logger m_logger;
    oocode::CEngine m_engine;
    oocode::CEngineThread m_engineThread;
    oocode::COutputThread m_outputThread;
    CFont m_boldFont, m_normalFont;
    std::wstring m_ownFileName;
    std::wstring m_moduleFolder, m_tempFolder, m_workFolder, m_toolName, m_workName, m_kitFolder;
    std::wstring m_windowsFolder, m_programFilesFolder, m_logFolder;
    std::wstring m_args;  // the argument text; cut after a -logpath value
    DWORD m_status;
    HMODULE m_hLanguage;
    std::wstring m_languageCode, m_helpCode;
    LCID m_lcid;
    bool m_bWow64, m_bNotXpOr2003, m_b64Bit, m_bWinPE, m_bScripted;
    int m_versionClass;
    LONG m_wizardWidth, m_wizardHeight;
    bool m_bBusy;
    volatile LONG m_progress;
    volatile bool m_bProgressValid;
    bool m_bEngineStarted;
    std::wstring m_scriptPath;
    ScriptDevices* m_pScriptDevices;  // the records a scripted selection points into
};

// The running tool's application object.
inline CRekovoApp* App()
{
    return static_cast<CRekovoApp*>(AfxGetApp());
}
