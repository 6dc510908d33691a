// Builds the texts and paths of three log files and appends lines to them. Main-log lines go
// through one handle kept open under a lock, while the other lines open their file by path, write
// and close it again. OnException turns exceptions into lines for Write, and WriteReport sends a
// finished job's block the same way and then ends the job log. SetFolders has to come before
// OpenMainLog, because the path is built at the moment of opening.
#define KEST_THIS_FILE L"..\\Rekovo\\Logger"
#include "Logger.h"
#include <sddl.h>
#include <ctime>
#include <cwchar>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Strings/tstring.h"

KEST_DEFINE_EXCEPTION(DRException, L"Base", 1)

DRException::DRException(const wchar_t* text) : KestException::Exception(text)
{
}

DRException::DRException(KestException::Exception& cause, const wchar_t* text) : KestException::Exception(cause, text)
{
}

namespace {

// Indexed by log type. The job entry is NULL because GetLogPath takes that name from m_jobLogName
// and never reads this slot.
const wchar_t* const kFiles[3] = { L"_DR.log", NULL, L"logDR.dbx" };

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t buf[2048];
    va_list args;
    va_start(args, format);
    vswprintf(buf, 2048, format, args);
    va_end(args);
    return buf;
}

// Counts bytes, not characters, and leaves out the terminating null: "ab\r\n" is 4 characters, so
// 8 bytes. A short write counts as failure.
bool WriteAll(HANDLE h, const std::wstring& text)
{
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    return ::WriteFile(h, text.data(), bytes, &written, NULL) && written == bytes;
}

}  // namespace

Logger::Logger() : KestException::EventLogger(L"Rekovo", NULL), m_hMainLog(INVALID_HANDLE_VALUE), m_bJobLog(false), m_jobId(0)
{
    // Sets id 0 and the name "00000000.txt", so both are defined before any job runs.
    StartJobLog(false);
}

Logger::~Logger()
{
    if (m_hMainLog != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hMainLog);
}

void Logger::SetFolders(const std::wstring& logFolder, const std::wstring& tempFolder)
{
    m_logFolder = logFolder;
    m_tempFolder = tempFolder;
}

std::wstring Logger::GetLogPath(int type) const
{
    // Checked before kFiles is indexed, as a type outside 0 to 2 would read past the array.
    if (type < kMain || type > kReport)
        KEST_RAISE(KestException::UnexpectedValue(L"Log type", type));
    const std::wstring folder = m_logFolder.empty() ? m_tempFolder : m_logFolder;
    return folder + L"\\" + (type == kJob ? m_jobLogName : std::wstring(kFiles[type]));
}

void Logger::OpenMainLog()
{
    // A second call keeps the first handle, so a later SetFolders does not move a main log that is
    // already open.
    if (m_hMainLog != INVALID_HANDLE_VALUE)
        return;
    // Appending writes: each line lands whole at the end, whichever thread writes it.
    m_hMainLog = ::CreateFileW(GetLogPath(kMain).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
}

void Logger::StartJobLog(bool on)
{
    // The id is the start second and also gives the name: 1700000000 becomes "6553f100.txt". No
    // file is created here; the first job line written does that. Two jobs begun in the same
    // second share one file.
    m_jobId = on ? static_cast<DWORD>(time(NULL)) : 0;
    m_jobLogName = Format(L"%8.8lx.txt", static_cast<unsigned long>(m_jobId));
    m_bJobLog = on;
}

void Logger::Write(const std::wstring& text, int type)
{
    std::wstring line = text + L"\r\n";
    if (type == kJob && !m_bJobLog)
        type = kMain;
    // Only this branch adds a time stamp. While the main log is not open, its lines take the path
    // below and are written without one.
    if (type == kMain && m_hMainLog != INVALID_HANDLE_VALUE) {
        wchar_t stamp[128] = {};
        const time_t now = time(NULL);
        struct tm local = {};
        localtime_s(&local, &now);
        wcsftime(stamp, 128, L"%c", &local);
        std::lock_guard<std::mutex> hold(m_mainLogLock);
        WriteAll(m_hMainLog, std::wstring(stamp) + L" : " + line);
        return;
    }
    std::wstring path;
    // An unknown type makes GetLogPath raise; catching it here drops the text, so a logging call
    // does not disturb its caller.
    try {
        path = GetLogPath(type);
    } catch (KestException::Exception&) {
        return;
    }
    SECURITY_ATTRIBUTES sa = { sizeof(sa), NULL, FALSE };
    PSECURITY_DESCRIPTOR sd = NULL;
    // Grants authenticated users full access, but only when CreateFileW creates the file; an
    // existing file keeps its own rights. If the conversion fails, sd stays NULL and the default
    // security applies.
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;AU)", SDDL_REVISION_1, &sd, NULL))
        sa.lpSecurityDescriptor = sd;
    HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, sd ? &sa : NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    // Freed only after CreateFileW, since sa points into this block until then.
    if (sd)
        ::LocalFree(sd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    WriteAll(h, line);
    ::CloseHandle(h);
}

void Logger::OnException(KestException::Exception& e, const wchar_t* text)
{
    try {
        const std::wstring line = (text && *text) ? Format(L"ERRO \"%ls: %ls\"", text, e.GetMessage().c_str())
                                                  : Format(L"ERRO \"%ls\"", e.GetMessage().c_str());
        Write(line, kMain);
        // Tested here because Write sends job lines to the main log when no job log runs, which
        // would put the same line there twice.
        if (m_bJobLog)
            Write(line, kJob);
    } catch (KestException::Exception& inner) {
        LogEvent(EVENTLOG_ERROR_TYPE, L"Unable to process exception logging: %1!s!", inner.GetMessage().c_str());
    }
}

std::wstring FormatDateTime(DWORD seconds)
{
    FILETIME ft, local;
    // FILETIME counts 100-nanosecond steps from 1601, and 11644473600 seconds lie between 1601 and
    // 1970. Input 0 therefore gives 116444736000000000.
    const ULONGLONG t = (static_cast<ULONGLONG>(seconds) + 11644473600ull) * 10000000ull;
    ft.dwLowDateTime = static_cast<DWORD>(t);
    ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
    SYSTEMTIME st;
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st))
        return std::wstring();
    wchar_t date[256] = {}, clock[256] = {};
    ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, 255);
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, NULL, clock, 255);
    return std::wstring(date) + L", " + clock;
}

std::wstring FormatElapsed(DWORD s)
{
    return FormatElapsedTime(s);
}

std::wstring ReportBlock(const ReportRecord& r)
{
    const bool backup = r.jobKind == 1;
    const DWORD end = r.startTime + r.elapsed;
    std::wstring b = L"\r\n\r\n";
    b += Format(L"[%ld]\r\n", static_cast<long>(r.startTime));
    b += Format(L"warnings=%d\r\n", static_cast<int>(r.warnings));
    b += Format(L"errors=%d\r\n", static_cast<int>(r.errors));
    b += L"logpath=" + r.logPath + L"\r\n";
    // imageChoice means a backup type only for backups, so the job kind is tested too; a restore
    // with imageChoice 0 still writes 0.
    b += Format(L"bkpfull=%d\r\n", backup && r.imageChoice == 0 ? 1 : 0);
    b += Format(L"isbackup=%d\r\n", backup ? 1 : 0);
    b += L"datapath=" + r.dataPath + L"\r\n";
    b += L"basimg=" + r.basePath + L"\r\n";
    b += L"scriptsource=\r\n";
    b += Format(L"starttime=%ld\r\n", static_cast<long>(r.startTime));
    b += Format(L"starttimehex=%8.8lx\r\n", static_cast<unsigned long>(r.startTime));
    b += L"starttimetext=" + FormatDateTime(r.startTime) + L"\r\n";
    b += Format(L"elapsedtime=%ld\r\n", static_cast<long>(r.elapsed));
    b += L"elapsedtext=" + FormatElapsed(r.elapsed) + L"\r\n";
    b += Format(L"endtime=%ld\r\n", static_cast<long>(end));
    b += L"endtimetext=" + FormatDateTime(end) + L"\r\n";
    b += L"dbxversion=2\r\n";
    b += std::wstring(L"jobtypetext=") + (backup ? L"DR Backup" : L"DR Restore") + L"\r\n";
    // A line with a lone "=" closes the block; the blank lines at its start set it apart from the
    // block before.
    b += L"=\r\n";
    return b;
}

void WriteReport(Logger& logger, const ReportRecord& r)
{
    logger.Write(ReportBlock(r), Logger::kReport);
    // Resets the job id and log name, so a caller that still needs them must read them before this
    // call.
    logger.StartJobLog(false);
}
