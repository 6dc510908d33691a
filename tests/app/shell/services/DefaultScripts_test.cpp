// The ready-made scripts of edition 9 with their schedules in the engine (with and without a LAN,
// on a fixed clock), no second run, and the import of the imaging tool's reports into the
// engine's job logs and the log list.
#include "ServicesTestSupport.h"
#include "AppTestSupport.h"
#include "DefaultScripts.h"
#include "Profile.h"
#include "ShellServicesIds.h"
#include "TestFiles.h"
#include "Vyxw32sup.h"
#include <ctime>
#include <map>
#include <shlobj.h>

using namespace servicestest;

namespace {

SYSTEMTIME Day(WORD year, WORD month, WORD day, WORD weekday)
{
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wDayOfWeek = weekday;
    return t;
}

LONGLONG LocalNoonQuarter(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_min = 15;
    t.tm_isdst = -1;
    return _mktime64(&t);
}

class DefaultScriptsTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        _wputenv(L"TZ=");
        _tzset();
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        AppState(App()).Oem().oemId.value = 9;
        wcscpy_s(AppState(App()).Oem().oemScriptExt, L"zrt");
        const SYSTEMTIME wednesday = Day(2026, 12, 16, 3);
        SetDefaultScheduleClock(&wednesday, 0);
    }
    void TearDown() override
    {
        SetDefaultScheduleClock(NULL, 1000);
        ServicesTest::TearDown();
    }
    void SetHasLan(DWORD dwValue)
    {
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
        SvcPutProfileDword(profile, "configuration", "HasLan", dwValue);
        SvcReleaseProfile(profile);
    }
    std::wstring ScriptsFolder() { return DataFolder() + L"\\Scripts\\Backup"; }
    std::map<std::wstring, JBR_SCHEDULE> Schedules()
    {
        std::map<std::wstring, JBR_SCHEDULE> found;
        JBR_SCHEDULE s;
        for (int i = 0; memset(&s, 0, sizeof(s)), CEngineAccess::CurrentControl()->JbrGetScheduleByIndex(i, &s) == 0; i++)
            found[s.schName] = s;
        return found;
    }
    std::wstring LogsFolder() { return DataFolder() + L"\\Logs"; }
    void WriteReport(const std::wstring& text)
    {
        SHCreateDirectoryExW(NULL, LogsFolder().c_str(), NULL);
        std::string bytes(text.size() * 2, '\0');
        memcpy(&bytes[0], text.data(), bytes.size());
        ASSERT_TRUE(vyxtest::WriteBytes(LogsFolder() + L"\\logDR.dbx", bytes));
    }
    std::vector<JBR_LOG_INFO> Logs()
    {
        std::vector<JBR_LOG_INFO> logs;
        long cursor = 0;
        JBR_LOG_INFO info;
        while (memset(&info, 0, sizeof(info)), CEngineAccess::CurrentControl()->JbrGetNextLog(&cursor, &info) == 0)
            logs.push_back(info);
        return logs;
    }
    std::wstring LogList()
    {
        const std::string bytes = vyxtest::ReadBytes(LogsFolder() + L"\\log10.dbx");
        std::wstring text(bytes.size() / 2, L'\0');
        if (!text.empty())
            memcpy(&text[0], bytes.data(), text.size() * 2);
        return text;
    }
};

TEST_F(DefaultScriptsTest, EditionNineGetsItsScriptsAndSchedulesOnce)
{
    for (DWORD dwLan : {0u, 1u}) {
        SetHasLan(dwLan);
        vyxtest::RemoveTree(ScriptsFolder());
        for (const auto& s : Schedules())
            CEngineAccess::CurrentControl()->JbrDeleteSchedule(s.second.id);
        App().CreateDefaultScripts();
        const wchar_t* names[4] = {L"Standard Client Network Full", L"Standard Client Network Differential", L"Quillop Client Local Full",
                                   L"Quillop Client Local Differential"};
        const auto schedules = Schedules();
        EXPECT_EQ(dwLan == 1 ? 4u : 2u, schedules.size()) << "LAN " << dwLan;
        for (int i = 0; i < 4; i++) {
            const std::wstring path = ScriptsFolder() + L"\\" + names[i] + L".zrt";
            const bool bExpected = i < 2 || dwLan == 1;
            ASSERT_EQ(bExpected, vyxtest::Exists(path)) << vyxtest::U8(names[i]) << " LAN " << dwLan;
            ASSERT_EQ(bExpected ? 1u : 0u, schedules.count(names[i]));
            if (!bExpected)
                continue;
            CJobScript script;
            ASSERT_EQ(0u, script.LoadScript(path.c_str()));
            EXPECT_EQ(1, script.JobType);
            EXPECT_EQ(1, script.RunAsLoggedIn);
            EXPECT_EQ(1, script.BackupWriteMode);
            EXPECT_EQ(1, script.BackupCompressFiles);
            EXPECT_EQ(0, script.BackupVerify);
            EXPECT_EQ(i % 2 == 0 ? 0 : 2, script.BackupType);
            EXPECT_EQ(i % 2 == 0 ? L"Full Backup" : L"Differential Backup", std::wstring(script.MediaName));
            EXPECT_EQ(i < 2 ? L"ntwk://" : L"", std::wstring(script.DeviceClassId));
            EXPECT_EQ(i < 2 ? L"Network" : L"", std::wstring(script.DeviceName));
            CFilter filter;
            script.GetJobFilter(filter);
            EXPECT_EQ(1, filter.ExcludeMaskEnable);
            EXPECT_EQ(i % 2 == 0 ? L"*.avi,*.mpg,*.mpeg,*.TMP,*.temp,~*.*,*.ost,*.mp3" : L"*.avi,*.mpg,*.mpeg,*.TMP,*.temp,~*.*,*.ost,*.pst,*.mp3",
                      std::wstring(filter.ExcludeMask));
            // The job's environment list: the home share and the user's profile.
            HSVCPROFILE profile = NULL;
            ASSERT_EQ(0u, SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, vyxtest::U8(path).c_str(), SVC_PROFILE_READ, &profile));
            CStringArray list;
            const DWORD rc = ProfileGetStringList(profile, L"Environment variable", L"Env Variable", list);
            CString unit;
            ProfileGetString(profile, L"device", L"DeviceUnit", unit);
            char raw[512] = "";
            SvcGetProfileString(profile, "device", "DeviceUnit", "", sizeof(raw), raw);
            SvcReleaseProfile(profile);
            EXPECT_EQ(0u, rc);
            ASSERT_EQ(2, list.GetSize());
            EXPECT_EQ(L"%HOMESHARE%", std::wstring(list[0]));
            EXPECT_EQ(L"%Userprofile%", std::wstring(list[1]));
            EXPECT_EQ(i < 2 ? "$Env Variable.item.0$\\Backups" : "", std::string(raw));
            // The schedule: Thursdays for a full backup, Monday to Wednesday and Friday else, from
            // the fixed Wednesday 16 December 2026.
            const JBR_SCHEDULE& s = schedules.at(names[i]);
            EXPECT_EQ(path, std::wstring(s.scriptPath));
            EXPECT_EQ(4, s.schMode);
            EXPECT_EQ(1, s.intervalHours);
            EXPECT_EQ(1, s.intervalDays);
            EXPECT_EQ(1, s.intervalWeeks);
            EXPECT_EQ(1, s.intervalMonths);
            EXPECT_EQ(1, s.dayNumber);
            const int full[7] = {0, 0, 0, 0, 1, 0, 0}, differential[7] = {0, 1, 1, 1, 0, 1, 0};
            for (int d = 0; d < 7; d++)
                EXPECT_EQ(i % 2 == 0 ? full[d] : differential[d], s.dayOfWeekMask[d] != 0 ? 1 : 0) << "day " << d;
            EXPECT_EQ(i % 2 == 0 ? LocalNoonQuarter(2026, 12, 17) : LocalNoonQuarter(2026, 12, 16), s.startTime);
        }
        // A script of the job-script extension in the folder: no second run.
        CEngineAccess::CurrentControl()->JbrDeleteSchedule(schedules.begin()->second.id);
        App().CreateDefaultScripts();
        EXPECT_EQ(schedules.size() - 1, Schedules().size()) << "the scripts were made again";
    }
}

TEST(DefaultScheduleStart, FullOnTheComingThursdayDifferentialFromToday)
{
    _wputenv(L"TZ=");
    _tzset();
    struct Case
    {
        SYSTEMTIME today;
        int fullMonth, fullDay, diffMonth, diffDay;
    };
    const Case cases[] = {
        {Day(2026, 12, 13, 0), 12, 17, 12, 13},  // Sunday
        {Day(2026, 12, 17, 4), 12, 17, 12, 18},  // Thursday: the differential starts on Friday
        {Day(2026, 12, 18, 5), 12, 24, 12, 18},  // Friday: next week's Thursday
        {Day(2026, 12, 19, 6), 12, 24, 12, 21},  // Saturday: the differential on Monday
        {Day(2027, 4, 30, 5), 5, 6, 4, 30},      // Friday the 30th of a 30-day month: day 36 is 6 May
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalNoonQuarter(c.today.wYear, c.fullMonth, c.fullDay), DefaultScheduleStart(c.today, TRUE)) << c.today.wDay;
        EXPECT_EQ(LocalNoonQuarter(c.today.wYear, c.diffMonth, c.diffDay), DefaultScheduleStart(c.today, FALSE)) << c.today.wDay;
    }
}

TEST_F(DefaultScriptsTest, EachReportBlockBecomesAJobLogEntry)
{
    // Two blocks: the first an image backup; the second lacks isbackup and warnings, which it
    // does not take from the first; then one line longer than any read, whose part after the
    // first 1023 characters begins with "=" (it ends no block).
    std::wstring longLine = L"volume=" + std::wstring(1016, L'x') + L"=this is no end of a block";
    WriteReport(L"starttime=1765900000\r\nisbackup=1\r\nwarnings=2\r\nerrors=0\r\n=====\r\n"
                L"  starttime=1765903600  \r\nerrors=3\r\n" + longLine + L"\r\n=====\r\n");
    App().ImportImagingReports();
    const auto logs = Logs();
    ASSERT_EQ(2u, logs.size());
    std::map<long, JBR_LOG_INFO> byId;
    for (const auto& l : logs)
        byId[l.logId] = l;
    ASSERT_EQ(1u, byId.count(1765900000));
    ASSERT_EQ(1u, byId.count(1765903600));
    EXPECT_EQ(6, byId[1765900000].jobType);
    EXPECT_EQ(2, byId[1765900000].numWarnings);
    EXPECT_EQ(0, byId[1765900000].numErrors);
    EXPECT_EQ(6, byId[1765903600].jobType) << "a block without isbackup= is an image job";
    EXPECT_EQ(0, byId[1765903600].numWarnings) << "not the previous block's count";
    EXPECT_EQ(3, byId[1765903600].numErrors);
    EXPECT_EQ(std::wstring(Text(IDS_IMAGING_REPORT_ENTRY)).substr(0, 99), std::wstring(byId[1765900000].logDescription));
    EXPECT_FALSE(vyxtest::Exists(LogsFolder() + L"\\logDR.dbx")) << "the report was imported";
    // The log list: a new one, UTF-16 with its mark, the lines trimmed, each block's job type.
    const std::wstring list = LogList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(0xFEFF, list[0]);
    EXPECT_EQ(std::wstring(1, 0xFEFF) + L"starttime=1765900000\r\nisbackup=1\r\nwarnings=2\r\nerrors=0\r\njobtype=6\r\n"
                  L"starttime=1765903600\r\nerrors=3\r\n" + longLine + L"\r\njobtype=6\r\n",
              list);

    // A restore block, a block without a start time, appended to the list.
    WriteReport(L"isbackup=0\r\nstarttime=1765907200\r\n=\r\nwarnings=1\r\n=\r\n");
    App().ImportImagingReports();
    // The block without a start time asks for log id 0, which the engine does not take; its lines
    // still reach the list.
    const auto more = Logs();
    EXPECT_EQ(3u, more.size());
    bool bRestore = false;
    for (const auto& l : more)
        bRestore |= l.logId == 1765907200 && l.jobType == 8;
    EXPECT_TRUE(bRestore) << "isbackup=0 is a restore";
    EXPECT_EQ(std::wstring::npos, LogList().find(L"\xFEFF", 1)) << "one mark, at the start";
    EXPECT_NE(std::wstring::npos, LogList().find(L"jobtype=6\r\nisbackup=0\r\nstarttime=1765907200\r\njobtype=8\r\nwarnings=1\r\njobtype=6\r\n"));
}

TEST_F(DefaultScriptsTest, AnEightBitLogListBecomesUtf16AndAListThatCannotTakeTheReportKeepsIt)
{
    SHCreateDirectoryExW(NULL, LogsFolder().c_str(), NULL);
    // 8-bit text in the ANSI code page (1252 here): "Sicherung fertig" with an umlaut.
    ASSERT_TRUE(vyxtest::WriteBytes(LogsFolder() + L"\\log10.dbx", "R\xfc" "ckmeldung=1\r\nerrors=0\r\n"));
    WriteReport(L"starttime=1765910000\r\n=\r\n");
    App().ImportImagingReports();
    EXPECT_EQ(std::wstring(1, 0xFEFF) + L"R\u00fcckmeldung=1\r\nerrors=0\r\nstarttime=1765910000\r\njobtype=6\r\n", LogList());
    // The list cannot be written (a folder of that name): the entries reach the engine, the
    // report stays, and a second import adds nothing twice.
    ASSERT_TRUE(DeleteFileW((LogsFolder() + L"\\log10.dbx").c_str()));
    ASSERT_TRUE(CreateDirectoryW((LogsFolder() + L"\\log10.dbx").c_str(), NULL));
    WriteReport(L"starttime=1765920000\r\n=\r\n");
    const size_t nBefore = Logs().size();
    App().ImportImagingReports();
    EXPECT_TRUE(vyxtest::Exists(LogsFolder() + L"\\logDR.dbx")) << "the report was lost";
    EXPECT_EQ(nBefore + 1, Logs().size());
    App().ImportImagingReports();
    EXPECT_EQ(nBefore + 1, Logs().size()) << "the engine took the same log twice";
    RemoveDirectoryW((LogsFolder() + L"\\log10.dbx").c_str());
    App().ImportImagingReports();
    EXPECT_FALSE(vyxtest::Exists(LogsFolder() + L"\\logDR.dbx"));
    EXPECT_EQ(nBefore + 1, Logs().size());
    // No report: nothing happens.
    App().ImportImagingReports();
    EXPECT_EQ(nBefore + 1, Logs().size());
}

} // namespace

// A report of the wrong form adds no entry and no line, and stays as it is for whoever looks into
// it (the debug log says why it was not taken).
TEST_F(DefaultScriptsTest, AMalformedReportIsNotImportedAndStaysAsItIs)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::wstring numbers = L"starttime=1765930000\r\nerrors=";
    auto utf16 = [](const std::wstring& text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2); };
    const Case cases[] = {
        {"an odd number of bytes", utf16(L"starttime=1765930000\r\n=\r\n") + "x"},
        {"a NUL character", utf16(std::wstring(L"starttime=1765930000\r\n\0=\r\n", 26))},
        {"a count that is no number", utf16(numbers + L"three\r\n=\r\n")},
        {"a count beyond any count", utf16(numbers + L"99999999999\r\n=\r\n")},
        {"a start time that is no number", utf16(L"starttime=17659x0000\r\n=\r\n")},
    };
    const size_t nLogs = Logs().size();
    for (const Case& c : cases) {
        SHCreateDirectoryExW(NULL, LogsFolder().c_str(), NULL);
        ASSERT_TRUE(vyxtest::WriteBytes(LogsFolder() + L"\\logDR.dbx", c.bytes)) << c.what;
        const std::wstring listBefore = LogList();
        App().ImportImagingReports();
        EXPECT_EQ(c.bytes, vyxtest::ReadBytes(LogsFolder() + L"\\logDR.dbx")) << c.what << ": the report stays as it was";
        EXPECT_EQ(nLogs, Logs().size()) << c.what;
        EXPECT_EQ(listBefore, LogList()) << c.what;
    }
    DeleteFileW((LogsFolder() + L"\\logDR.dbx").c_str());
}
