// The imaging tool's command line, the commands of its service options and the hand-over to the
// 64-bit program, seen through the command runner.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Logger.h"
#include "RekovoApp.h"
#include "Registry/CRegistry.h"
#include "TestFiles.h"
#include "TestLanguage.h"
#include "TestPrograms.h"
#include "TestTempDir.h"

using namespace rekovo;

// Each row goes through two steps: the number is read from the arguments, then turned into the
// library and help codes. A number without a language of its own falls back to ENU and en, so a
// bad option value still gives usable codes.
TEST(RekovoCommandLine, LanguageOptionAndCodes)
{
    struct Case { const wchar_t* args; bool present; LCID lcid; const wchar_t* library; const wchar_t* help; };
    const Case cases[] = {
        { L"-lang=1049", true, 1049, L"RUS", L"ru" },
        { L"-input \"x.ini\" -lang=1031", true, 1031, L"DEU", L"de" },
        { L"-lang=2052", true, 2052, L"CHS", L"cn" },
        { L"-lang=9999", true, 9999, L"ENU", L"en" },
        { L"-lang=3082", true, 3082, L"ENU", L"en" },
        { L"-lang=10339", true, 1033, L"ENU", L"en" },  // four characters at most
        { L"-lang=10a", true, 10, L"ENU", L"en" },      // a leading number only
        { L"-lang=abc", true, 0, L"ENU", L"en" },
        { L"-lang", true, 0, L"ENU", L"en" },
        { L"-Lang=1031", false, 0, L"", L"" },          // case-sensitive
        { L"", false, 0, L"", L"" },
    };
    for (const Case& c : cases) {
        // A start value that no row expects shows whether the option was written at all: "-lang"
        // and "-lang=abc" must put 0 in place of 12345.
        LCID lcid = 12345;
        EXPECT_EQ(c.present, ReadLanguageOption(c.args, &lcid)) << vyxtest::U8(c.args);
        // Rows without the option have no number to translate; their empty codes are placeholders
        // and are not compared.
        if (!c.present)
            continue;
        EXPECT_EQ(c.lcid, lcid) << vyxtest::U8(c.args);
        std::wstring library, help;
        LanguageCodes(lcid, library, help);
        EXPECT_EQ(c.library, library) << vyxtest::U8(c.args);
        EXPECT_EQ(c.help, help) << vyxtest::U8(c.args);
    }
}

TEST(RekovoCommandLine, LogPathHidesWhatFollowsIt)
{
    std::wstring args = L"-logpath=\"C:\\Logs\\Run 1\" -lang=1031 -install";
    std::wstring folder;
    // The string handed in is searched again two lines below, and its -install is no longer found
    // there, although a service option may stand anywhere in the arguments. Reading the folder
    // therefore has an effect on args as well as on folder.
    ASSERT_TRUE(ReadLogPathOption(args, folder));
    EXPECT_EQ(L"C:\\Logs\\Run 1", folder);
    EXPECT_EQ(kNoServiceOption, FindServiceOption(args)) << "options after the log folder are not seen";

    // The quote is opened and not closed, so the call fails and changes nothing: folder keeps its
    // text, and -uninstall can still be found in the string.
    std::wstring open = L"-logpath=\"C:\\Logs -uninstall";
    folder = L"unchanged";
    EXPECT_FALSE(ReadLogPathOption(open, folder)) << "a value without its closing quote is refused";
    EXPECT_EQ(L"unchanged", folder);
    EXPECT_EQ(kUninstall, FindServiceOption(open));
    std::wstring none = L"-install";
    EXPECT_FALSE(ReadLogPathOption(none, folder));
}

TEST(RekovoCommandLine, FirstServiceOptionWins)
{
    // "First" means rank, not position: -install wins although it stands last, then comes
    // -uninstall, then -stopservice.
    EXPECT_EQ(kInstall, FindServiceOption(L"-stopservice -uninstall -install"));
    EXPECT_EQ(kUninstall, FindServiceOption(L"-stopservice -uninstall"));
    EXPECT_EQ(kStopService, FindServiceOption(L"-input \"a.ini\" -stopservice"));
    // Option names are case-sensitive, so -INSTALL does not count, and -runningPE is not a service
    // option.
    EXPECT_EQ(kNoServiceOption, FindServiceOption(L"-INSTALL -runningPE"));
}

namespace {

// Takes the place of the command runner for as long as it lives, so no program is started: the
// commands are kept in order, and the test sets the answers through started and exitCode. These
// are read at each call and may be changed between calls.
struct Recorder
{
    std::vector<std::wstring> commands;
    bool started = true;
    DWORD exitCode = 0;
    Recorder()
    {
        // The lambda holds this object's address, so a Recorder has to stay where it was built
        // while its runner is installed.
        SetCommandRunner([this](const std::wstring& cmd, DWORD* code) {
            commands.push_back(cmd);
            // A caller that does not want the exit code may pass no pointer. The code is written
            // even when started is false.
            if (code)
                *code = exitCode;
            return started;
        });
    }
    // Puts an empty runner back; otherwise the installed lambda would refer to a destroyed object.
    ~Recorder() { SetCommandRunner(CommandRunner()); }
};

// Keeps the low byte of each UTF-16 unit, which is enough to find ASCII text. A byte order mark
// leaves one stray character at the front, so the result is for searching, not for comparing
// whole.
std::string MainLog(const Logger& log)
{
    const std::string bytes = vyxtest::ReadBytes(log.GetLogPath(Logger::kMain));
    std::string narrow;
    // The test on i + 1 skips a last odd byte, so a file caught in the middle of a write does no
    // harm.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        narrow += bytes[i];
    return narrow;
}

}  // namespace

TEST(RekovoServiceOptions, InstallAndUninstallRunTheEngineProgramByFullPath)
{
    vyxtest::TempDir dir;
    Logger log;
    log.SetFolders(dir.Path(), dir.Path());
    log.OpenMainLog();
    Recorder rec;
    InstallEngineService(log, L"C:\\Tool", L"C:\\windows", L"C:\\Temp", true);
    ASSERT_EQ(2u, rec.commands.size());
    // Installing registers the DLL first and the program second; uninstalling below goes the other
    // way round. The last argument picks the x64 or the Win32 folder, and with it the DLL's name.
    EXPECT_EQ(L"C:\\windows\\System32\\RegSvr32.exe /s \"C:\\Tool\\x64\\drdiagpsx64.dll\"", rec.commands[0]);
    EXPECT_EQ(L"\"C:\\Tool\\x64\\drdiag.exe\" /service", rec.commands[1]);
    EXPECT_EQ(L"C:\\Temp", std::wstring(CRegistry::GetStringOrDefault(HKEY_LOCAL_MACHINE, kEngineKey, L"ImagePath", L"")));
    // The default of 0 differs from the expected 3, and from the 5 below, so a value that was not
    // written fails the check.
    EXPECT_EQ(3u, CRegistry::GetDWORDOrDefault(HKEY_LOCAL_MACHINE, kEngineKey, L"DriverFlags", 0));
    EXPECT_EQ(5u, CRegistry::GetDWORDOrDefault(HKEY_LOCAL_MACHINE, kEngineKey, L"IdleTime", 0));

    rec.commands.clear();
    rec.started = false;  // failures are logged and the sequence goes on
    UninstallEngineService(log, L"C:\\Tool", L"C:\\windows", false);
    ASSERT_EQ(2u, rec.commands.size());
    EXPECT_EQ(L"\"C:\\Tool\\Win32\\drdiag.exe\" /unregserver", rec.commands[0]);
    EXPECT_EQ(L"C:\\windows\\System32\\RegSvr32.exe /u /s \"C:\\Tool\\Win32\\drdiagpsWin32.dll\"", rec.commands[1]);
    // The key is gone although neither command could be started: cleaning the registry does not
    // depend on their success.
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Rekovo"));
    const std::string text = MainLog(log);
    const size_t line = text.find("Failed to uninstall the Rekovo service using:\r\n");
    ASSERT_NE(std::string::npos, line);
    // The search begins at the heading found above, so an earlier mention of the command in the
    // log would not count.
    EXPECT_NE(std::string::npos, text.find("\"C:\\Tool\\Win32\\drdiag.exe\" /unregserver\r\n", line)) << "the command follows";
    EXPECT_NE(std::string::npos, text.find("Regsvr32 failed uninstall using:\r\n"));
}

TEST(RekovoHandOver, The64BitProgramsExitCodeIsPassedOn)
{
    vyxtest::TempDir dir;
    Logger log;
    log.SetFolders(dir.Path(), dir.Path());
    log.OpenMainLog();
    Recorder rec;
    for (DWORD code : { 0u, 1u, 2u, 3u }) {
        rec.exitCode = code;
        EXPECT_EQ(code, RelaunchAs64Bit(log, L"C:\\Tool", L"-input \"C:\\a b.ini\""));
    }
    EXPECT_EQ(L"C:\\Tool\\Rekovo64.exe -input \"C:\\a b.ini\"", rec.commands.back());
    // Codes 1 to 3 came from a program that did start, so they must not be logged as a failed
    // start.
    EXPECT_EQ(std::string::npos, MainLog(log).find("Unable to start"));

    rec.started = false;
    // With the exit code at 0, the 1 expected below can come only from the failed start.
    rec.exitCode = 0;
    EXPECT_EQ(1u, RelaunchAs64Bit(log, L"C:\\Tool", L""));
    EXPECT_NE(std::string::npos, MainLog(log).find("Unable to start 64 bit application\r\n"));
}

TEST(RekovoTexts, DurationsResultsFiltersAndTheJobSummary)
{
    vyxtest::LanguageLibrary lang(vyxtest::kImagingProgram);
    ASSERT_TRUE(lang.Loaded()) << lang.Error();
    struct Case { DWORD seconds; const wchar_t* text; };
    // Hours, minutes and seconds at every length, as the main application's Status view shows them.
    const Case durations[] = { { 0, L"Elapsed time: 0:00:00" }, { 4, L"Elapsed time: 0:00:04" },
                               { 59, L"Elapsed time: 0:00:59" }, { 60, L"Elapsed time: 0:01:00" },
                               { 3599, L"Elapsed time: 0:59:59" }, { 3600, L"Elapsed time: 1:00:00" },
                               { 3725, L"Elapsed time: 1:02:05" }, { 90061, L"Elapsed time: 25:01:01" } };
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as 1:02:05. 90061 seconds are 25
    // hours, 1 minute and 1 second: hours run on past 24 and do not turn into days.
    for (const Case& c : durations)
        EXPECT_EQ(CString(c.text), CRekovoApp::FormatDuration(c.seconds)) << c.seconds;

    EXPECT_EQ(lang.Text(2120), CRekovoApp::GetResultText(1));
    EXPECT_EQ(lang.Text(2121), CRekovoApp::GetResultText(2));
    EXPECT_EQ(lang.Text(2122), CRekovoApp::GetResultText(3));
    // 0 and 4 lie just outside the codes that have a text, and give an empty string instead of an
    // error.
    EXPECT_TRUE(CRekovoApp::GetResultText(0).IsEmpty());
    EXPECT_TRUE(CRekovoApp::GetResultText(4).IsEmpty());

    const wchar_t* const extensions[] = { L"qxf", L"qxd", L"qxi" };
    for (int type = 0; type < 3; ++type) {
        CString ext, filter;
        CRekovoApp::GetImageTypeFilter(type, ext, filter);
        EXPECT_EQ(CString(extensions[type]), ext);
        // The filter is the type's own text followed by the all-files text; type 1, for example,
        // joins strings 3202 and 3200 with a bar.
        EXPECT_EQ(lang.Text(3201 + type) + L"|" + lang.Text(3200), filter);
    }
    CString ext = L"keep", filter = L"old";
    CRekovoApp::GetImageTypeFilter(3, ext, filter);
    EXPECT_EQ(CString(L"keep"), ext);
    EXPECT_EQ(CString(L"old|") + lang.Text(3200), filter) << "another type only appends the all-files filter";

    // Inserts of the %1 kind: a "%s" or "%d" in a description is text, not a format.
    const CString summary = CRekovoApp::JobSummary(L"Full %s", L"Compressed, verified", L"Mon 1", L":05", L"Done", L"");
    // With an empty error the summary ends after the result line; the second call shows that an
    // error is added as one more line, without a line break at its end.
    EXPECT_EQ(CString(L"Disaster recovery job summary\r\nJob: Full %s\r\nOptions: Compressed, verified\r\n"
                      L"Started: Mon 1\r\nDuration: :05\r\nResult: Done\r\n"),
              summary);
    EXPECT_EQ(summary + L"Error: disk %d full", CRekovoApp::JobSummary(L"Full %s", L"Compressed, verified", L"Mon 1", L":05",
                                                                       L"Done", L"disk %d full"));
}

TEST(RekovoHelp, TheBatchOpensTheLanguagesHelpFile)
{
    vyxtest::TempDir dir;
    rekovo::HelpLaunch help;
    // The result tells whether the help file exists, but the paths and parameters are filled in
    // either way, as the next two checks show.
    EXPECT_FALSE(rekovo::FindHelp(dir.Path(), L"ENU", L"", false, help));
    EXPECT_EQ(dir.Path() + L"\\Help\\DRHelpENU.pdf", help.helpFile);
    EXPECT_EQ(L"32  \"" + help.helpFile + L"\"", help.params) << "no -lang: an empty help code";
    ::CreateDirectoryW((dir.Path() + L"\\Help").c_str(), NULL);
    dir.WriteFile(L"Help\\DRHelpRUS.pdf", "%PDF-1.4\n");
    // Only the PDF was written to this folder, not RunHelp.cmd, so success depends on the help
    // file alone. The flag now gives 64 in place of 32 as the first parameter.
    ASSERT_TRUE(rekovo::FindHelp(dir.Path(), L"RUS", L"ru", true, help));
    EXPECT_EQ(dir.Path() + L"\\RunHelp.cmd", help.batch);
    EXPECT_EQ(L"64 ru \"" + dir.Path() + L"\\Help\\DRHelpRUS.pdf\"", help.params);
    // The tool's folder holds the English help and its batch.
    EXPECT_TRUE(rekovo::FindHelp(vyxtest::ProgramPath(L"DR"), L"ENU", L"en", false, help));
    EXPECT_TRUE(vyxtest::Exists(help.batch));
}
