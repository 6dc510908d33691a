// Ready-made backup scripts with their schedules for the edition that ships them, and the import
// of the imaging tool's reports into the engine's job logs.
#include "CKestBackXApp.h"
#include "AppUtils.h"
#include "CEngineAccess.h"
#include "DefaultScripts.h"
#include "Profile.h"
#include "ShellServicesIds.h"
#include "VyxImagingReport.h"
#include "VyxUtils.h"
#include <shlobj.h>
#include <ctime>
#include <vector>

namespace {

// Holds a date only while g_bFixedNow is true; otherwise AddDefaultSchedules asks for the local
// time.
SYSTEMTIME g_fixedNow;
bool g_bFixedNow = false;
// Waited after each of the four table entries, including those that get no schedule, so the
// default adds about four seconds.
DWORD g_dwPauseMs = 1000;

// One ready-made script. The network flag picks the target device and also decides whether the
// script depends on HasLan; backupType is 0 for the full and 2 for the differential backups.
struct DefaultScript
{
    const wchar_t* name;
    bool network;
    int backupType;
    const wchar_t* mediaName;
    const wchar_t* excludes;
};

const wchar_t kExcludeFull[] = L"*.avi,*.mpg,*.mpeg,*.TMP,*.temp,~*.*,*.ost,*.mp3";
// Differs from the full list only by *.pst, so those files are left to the full backup.
const wchar_t kExcludeDifferential[] = L"*.avi,*.mpg,*.mpeg,*.TMP,*.temp,~*.*,*.ost,*.pst,*.mp3";
// The index links a script file to its schedule: the writing and the scheduling loop both run over
// 0 to 3 and call ScriptPath with it. A changed number of entries needs both loops changed.
const DefaultScript kScripts[4] = {
    {L"Standard Client Network Full", true, 0, L"Full Backup", kExcludeFull},
    {L"Standard Client Network Differential", true, 2, L"Differential Backup", kExcludeDifferential},
    {L"Quillop Client Local Full", false, 0, L"Full Backup", kExcludeFull},
    {L"Quillop Client Local Differential", false, 2, L"Differential Backup", kExcludeDifferential},
};

CString BackupScriptsFolder()
{
    return GetPathMap(SVC_FOLDER_DATA) + L"\\Scripts\\Backup";
}

// Used for saving the script and for the schedule record, which finds the script by this path. The
// OEM extension is held without its dot, which is added here.
CString ScriptPath(const CKestBackXApp& app, int nIndex)
{
    return BackupScriptsFolder() + L"\\" + kScripts[nIndex].name + L"." + app.Oem().oemScriptExt;
}

CString LogsFolder()
{
    return GetPathMap(SVC_FOLDER_DATA) + L"\\Logs";
}

bool ReadWhole(LPCTSTR lpszPath, std::vector<BYTE>& bytes)
{
    HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // The limit keeps the size within the DWORD that ReadFile takes; a file of 256 MB or more is
    // refused. An empty file succeeds with an empty vector.
    bool bOk = ::GetFileSizeEx(hFile, &size) && size.QuadPart < 256 * 1024 * 1024;
    if (bOk) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        bOk = bytes.empty() || (::ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &read, NULL) && read == bytes.size());
    }
    ::CloseHandle(hFile);
    return bOk;
}

// Writes the text as it is: the byte-order mark and line ends are up to the caller. An empty text
// counts as written, a short write as a failure.
bool AppendUtf16(HANDLE hFile, const std::wstring& text)
{
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    return bytes == 0 || (::WriteFile(hFile, text.data(), bytes, &written, NULL) && written == bytes);
}

// An 8-bit log list (ANSI code page) becomes UTF-16 with a byte-order mark.
bool ConvertLogList(LPCTSTR lpszPath)
{
    std::vector<BYTE> bytes;
    if (!ReadWhole(lpszPath, bytes))
        return false;
    // FF FE is the UTF-16 little-endian mark, so the list is already converted and stays
    // untouched. This makes the call harmless on every import.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return true;
    std::wstring text;
    if (!bytes.empty()) {
        // The first call only measures and the second fills the string. As the byte count is
        // passed explicitly, no terminator is counted in n.
        const int n = ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), NULL, 0);
        text.resize(static_cast<size_t>(n));
        ::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), &text[0], n);
    }
    std::wstring converted(1, static_cast<wchar_t>(0xFEFF));
    for (const std::wstring& line : SplitTextLines(text))
        converted += line + L"\r\n";
    HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    const bool bOk = AppendUtf16(hFile, converted);
    ::CloseHandle(hFile);
    return bOk;
}

} // namespace

// NULL goes back to the local time. The pause is set on every call, so a caller that returns to
// the normal clock must pass the wanted pause again.
void SetDefaultScheduleClock(const SYSTEMTIME* pNow, DWORD dwPauseMs)
{
    g_bFixedNow = pNow != NULL;
    if (pNow != NULL)
        g_fixedNow = *pNow;
    g_dwPauseMs = dwPauseMs;
}

// Gives 12:15 local time as seconds since 1970. The weekday is taken from wDayOfWeek and not
// worked out from the date, so a fixed clock must fill in both consistently.
LONGLONG DefaultScheduleStart(const SYSTEMTIME& today, BOOL bFull)
{
    struct tm t = {};
    t.tm_year = today.wYear - 1900;
    t.tm_mon = today.wMonth - 1;
    t.tm_mday = today.wDay;
    t.tm_hour = 12;
    t.tm_min = 15;
    t.tm_sec = 0;
    // Lets the runtime decide whether daylight saving applies on that date; a fixed 0 would move
    // the start by an hour in summer.
    t.tm_isdst = -1;
    const int nWeekday = today.wDayOfWeek;  // 0 Sunday
    // A full backup starts on the next Thursday, today included. Wednesday the 10th gives 10 - 3 +
    // 4 = 11, Friday the 12th gives 12 - 5 + 11 = 18. A day past the month's end is carried over
    // by _mktime64.
    if (bFull)
        t.tm_mday = nWeekday <= 4 ? today.wDay - nWeekday + 4 : today.wDay - nWeekday + 11;
    else if (nWeekday == 6)
        t.tm_mday = today.wDay - 6 + 8;
    else if (nWeekday == 4)
        t.tm_mday = today.wDay + 1;
    return _mktime64(&t);
}

// Does nothing once the folder holds a script, so a user who deleted some of the defaults does not
// get them back while another remains. A missing folder counts as having none.
void CKestBackXApp::CreateDefaultScripts()
{
    const CString pattern = BackupScriptsFolder() + L"\\*";
    const CString extension = CString(L".") + m_oem.oemScriptExt;
    WIN32_FIND_DATAW data;
    HANDLE hFind = ::FindFirstFileW(pattern, &data);
    bool bFound = false;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            CString name = data.cFileName;
            name.MakeLower();
            CString ext = extension;
            ext.MakeLower();
            // Looks for the extension anywhere in the lower-cased name, so a script file with a
            // further suffix also counts as present.
            bFound = name.Find(ext) >= 0;
        } while (!bFound && ::FindNextFileW(hFind, &data));
        ::FindClose(hFind);
    }
    if (bFound)
        return;
    CJobScript script;
    InitScriptDefaults(script, 1);
    // Must come before AddDefaultSchedules: it reads HasLan into m_dwHasLan, which both use to
    // decide about the local scripts, and it creates the files the schedules point to.
    WriteDefaultScripts(script);
    AddDefaultSchedules(script);
}

DWORD CKestBackXApp::ReadHasLan(const char* pszSection)
{
    HSVCPROFILE profile = NULL;
    const DWORD rc = SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile);
    if (rc != 0)
        return rc;
    // The present value is handed in as the default. When the profile cannot be opened, m_dwHasLan
    // keeps what it had.
    const DWORD read = SvcGetProfileDword(profile, pszSection, "HasLan", m_dwHasLan, &m_dwHasLan);
    SvcReleaseProfile(profile);
    return read;
}

DWORD CKestBackXApp::WriteEnvironmentList(LPCTSTR lpszScriptPath, LPCTSTR lpszSection, LPCTSTR lpszList, const CStringArray& texts)
{
    // The profile service takes a UTF-8 path, so one that cannot be converted ends here with
    // ERROR_BAD_PATHNAME before anything is opened.
    char path[SVC_MAX_PATH] = "";
    if (SvcUnicodeToUtf8(path, sizeof(path), lpszScriptPath) == NULL)
        return ERROR_BAD_PATHNAME;
    HSVCPROFILE profile = NULL;
    DWORD rc = SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, path, SVC_PROFILE_WRITE, &profile);
    if (rc != 0)
        return rc;
    rc = ProfilePutStringList(profile, lpszSection, lpszList, texts);
    SvcReleaseProfile(profile);
    return rc;
}

void CKestBackXApp::WriteDefaultScripts(CJobScript& script)
{
    ReadHasLan("configuration");
    const wchar_t kProfile[] = L"$Env Variable.item.1$";
    script.Select(kProfile);
    // The order goes from wide to narrow: the profile is selected, Roaming below it is taken out,
    // then two of Roaming's Microsoft folders are put back.
    script.Deselect(CString(kProfile) + L"\\Videos");
    script.Deselect(CString(kProfile) + L"\\AppData\\Roaming");
    script.Select(CString(kProfile) + L"\\Appdata\\Roaming\\Microsoft\\Outlook");
    script.Select(CString(kProfile) + L"\\Appdata\\Roaming\\Microsoft\\UProof");
    script.Deselect(CString(kProfile) + L"\\AppData\\Local");
    CStringArray environment;
    // The order of these two matters because the script refers to them by position: item.0 is the
    // home share in DeviceUnit, item.1 the user profile in the selections.
    environment.Add(L"%HOMESHARE%");
    environment.Add(L"%Userprofile%");
    script.RunAsLoggedIn = 1;
    ::SHCreateDirectoryExW(NULL, BackupScriptsFolder(), NULL);
    for (int i = 0; i < 4; i++) {
        const DefaultScript& d = kScripts[i];
        // One script object serves all four passes, so each pass sets every field that differs.
        // The local scripts need the empty device texts to clear what a network script left.
        script.DeviceClassId = d.network ? L"ntwk://" : L"";
        script.DeviceName = d.network ? L"Network" : L"";
        script.DeviceUnit = d.network ? L"$Env Variable.item.0$\\Backups" : L"";
        script.MediaName = d.mediaName;
        script.BackupType = d.backupType;
        script.BackupWriteMode = 1;
        script.BackupCompressFiles = 1;
        script.BackupVerify = 0;
        CFilter filter;
        // The filter is read, changed and put back, so the settings that came with the script's
        // defaults survive.
        script.GetJobFilter(filter);
        filter.ExcludeMaskEnable = 1;
        wcsncpy_s(filter.ExcludeMask, d.excludes, _TRUNCATE);
        script.SetJobFilter(filter);
        if (!d.network && m_dwHasLan != 1)
            continue;
        CString path = ScriptPath(*this, i);
        // The variable list goes into the saved file, so it is written only after SaveScript
        // returned 0. A script that fails does not stop the others.
        if (script.SaveScript(path) == 0)
            WriteEnvironmentList(path, L"Environment variable", L"Env Variable", environment);
    }
}

void CKestBackXApp::AddDefaultSchedules(CJobScript& script)
{
    (void)script;
    SYSTEMTIME today = {};
    if (g_bFixedNow)
        today = g_fixedNow;
    else
        ::GetLocalTime(&today);
    JBR_SCHEDULE record;
    memset(&record, 0, sizeof(record));
    record.schMode = 4;
    record.intervalHours = 1;
    record.intervalDays = 1;
    record.intervalWeeks = 1;
    record.intervalMonths = 1;
    record.dayNumber = 1;
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return;
    // The scheduler stays paused until the resume after the loop. A new early exit in between
    // would have to resume it as well.
    pEngine->JbrPauseScheduler();
    for (int i = 0; i < 4; i++) {
        const DefaultScript& d = kScripts[i];
        const bool bFull = d.backupType == 0;
        // The record is reused, so both texts are cleared first; otherwise the end of a longer
        // earlier name would remain behind the terminator of a shorter one.
        memset(record.scriptPath, 0, sizeof(record.scriptPath));
        memset(record.schName, 0, sizeof(record.schName));
        wcsncpy_s(record.scriptPath, ScriptPath(*this, i), _TRUNCATE);
        wcsncpy_s(record.schName, d.name, _TRUNCATE);
        // Counted from Sunday as 0, the full backups run on Thursday and the differentials on
        // Monday, Tuesday, Wednesday and Friday. These days must agree with the dates chosen in
        // DefaultScheduleStart.
        for (int day = 0; day < 7; day++)
            record.dayOfWeekMask[day] = bFull ? (day == 4) : (day == 1 || day == 2 || day == 3 || day == 5);
        record.startTime = DefaultScheduleStart(today, bFull);
        // The same condition as in WriteDefaultScripts, so a local script that was not written
        // gets no schedule.
        if (d.network || m_dwHasLan == 1) {
            long id = 0;
            pEngine->JbrAddSchedule(&record, &id);
        }
        if (g_dwPauseMs != 0)
            ::Sleep(g_dwPauseMs);
    }
    pEngine->JbrResumeScheduler();
}

void CKestBackXApp::ImportImagingReports()
{
    const CString reportPath = LogsFolder() + L"\\logDR.dbx";
    const CString listPath = LogsFolder() + L"\\log10.dbx";
    ImagingReport report;
    std::wstring why;
    // A missing report is the normal case of nothing to import and ends quietly; any other failure
    // is logged.
    DWORD rc = ReadImagingReport(reportPath, report, why);
    if (rc != ERROR_SUCCESS) {
        // A report of the wrong form stays as it is for whoever looks into it.
        if (rc != ERROR_FILE_NOT_FOUND) {
            char reason[1024] = "";
            SvcUnicodeToUtf8(reason, why.c_str());
            SvcLogMessage(1, "The imaging report is not imported: %s", reason);
        }
        return;
    }
    CString description;
    description.LoadString(IDS_IMAGING_REPORT_ENTRY);
    // Each block becomes one job log in the engine, with its start time as the log id.
    for (const ImagingReportBlock& block : report.blocks) {
        JBR_LOG_INFO info;
        memset(&info, 0, sizeof(info));
        info.logId = block.startTime;
        info.jobType = block.jobType;
        info.numErrors = block.errors;
        info.numWarnings = block.warnings;
        info.hasLogFile = 1;
        wcsncpy_s(info.logDescription, description, _TRUNCATE);
        if (CControl* pEngine = CEngineAccess::CurrentControl())
            pEngine->JbrAddLog(&info);
    }
    const std::vector<std::wstring>& collected = report.listLines;
    // Asked before the list is opened, because OPEN_ALWAYS creates a missing file. An old 8-bit
    // list is converted first, as UTF-16 lines are about to be added to it.
    const bool bExisted = ::GetFileAttributesW(listPath) != INVALID_FILE_ATTRIBUTES;
    if (bExisted && !ConvertLogList(listPath))
        return;  // the report stays for the next import
    // With FILE_APPEND_DATA alone each write goes to the end of the file, so the existing lines
    // cannot be overwritten.
    HANDLE hList = ::CreateFileW(listPath, FILE_APPEND_DATA, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (hList == INVALID_HANDLE_VALUE)
        return;
    bool bOk = true;
    // The byte-order mark belongs only at the very start, so it is written for a new or empty list
    // and not before later additions.
    if (!bExisted || ::GetFileSize(hList, NULL) == 0)
        bOk = AppendUtf16(hList, std::wstring(1, static_cast<wchar_t>(0xFEFF)));
    for (size_t i = 0; i < collected.size() && bOk; i++)
        bOk = AppendUtf16(hList, collected[i] + L"\r\n");
    ::CloseHandle(hList);
    // Kept when the list could not take it: the engine refuses the log ids it has, so a second
    // import adds only what is missing.
    if (bOk)
        ::DeleteFileW(reportPath);
}
