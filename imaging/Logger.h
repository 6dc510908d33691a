#pragma once
// The imaging tool's logs in its log folder: the main log "_DR.log" (opened once, every line one
// appending write, so the four threads that write it never mix their lines), the job log
// "%8.8lx.txt" of the job's start time (only while a job log runs, else its lines go to the main
// log), and the report file "logDR.dbx" that the main application turns into job-log entries.
// All three are UTF-16 little-endian text without a byte-order mark, every text ended by "\r\n".
// Writing never raises: a file that cannot be opened loses the text.
#include <windows.h>
#include <mutex>
#include <string>
#include "ErrorHandler/EventLogger.h"
#include "ErrorHandler/Exception.h"

// The tool's own exception (Base:1).
class DRException : public KestException::Exception
{
    KEST_DECLARE_EXCEPTION(DRException)
    explicit DRException(const wchar_t* text);
    DRException(KestException::Exception& cause, const wchar_t* text);
};

class Logger : public KestException::EventLogger
{
public:
    enum { kMain = 0, kJob = 1, kReport = 2 };

    Logger();
    ~Logger() override;

    // The log folder (the temporary folder when it is empty).
    void SetFolders(const std::wstring& logFolder, const std::wstring& tempFolder);
    void OpenMainLog();
    void Write(const std::wstring& text, int type);
    // Raises KestException::UnexpectedValue "Log type" for another type.
    std::wstring GetLogPath(int type) const;
    void SetJobLog(bool on) { m_bJobLog = on; }
    // A new job log named after the current time (on), or none (off).
    void StartJobLog(bool on);
    const std::wstring& GetJobLogName() const { return m_jobLogName; }
    DWORD GetJobId() const { return m_jobId; }

    void OnException(KestException::Exception& e, const wchar_t* text) override;

private:
    HANDLE m_hMainLog;
    std::mutex m_mainLogLock;  // one whole line per append: the system does not order appends on one handle
    bool m_bJobLog;
    std::wstring m_logFolder, m_tempFolder, m_jobLogName;
    DWORD m_jobId;
};

// One finished backup or restore for the report file.
struct ReportRecord
{
    LONG jobKind;        // 1 backup, 0 restore
    LONG imageChoice;    // a backup's type (0 full), a restore's file-target flag
    LONG unused;
    LONG warnings, errors;
    DWORD startTime;     // seconds since 1970
    DWORD elapsed;       // seconds
    std::wstring dataPath, basePath, logPath;
};

// The local date and time of a time value ("<short date>, <time>").
std::wstring FormatDateTime(DWORD seconds);
// A duration as hours, minutes and seconds ("1:02:03", "2:03", ":03").
std::wstring FormatElapsed(DWORD seconds);
// The report block of a job (written as one text), then no job log.
std::wstring ReportBlock(const ReportRecord& r);
void WriteReport(Logger& logger, const ReportRecord& r);
