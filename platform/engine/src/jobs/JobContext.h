#pragma once
// The running job as the rest of the engine sees it: its live status (what JbrJobGetStatus shows),
// its pause and stop requests, its job log and its events.
//
// The job's own thread does the work and reports through this object; JbrJobGetStatus, JbrJobStop
// and the engine status read and change it from any thread. The log lines are kept and written to
// the log's text file in batches, so that a job of many files does not open the file per line.
#include "../EngineCore.h"

#include <windows.h>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CJobScript;

namespace vyxeng {

// JBR_JOBSTATUS.state of a job.
enum JobState
{
    JOB_IDLE = 0,
    JOB_RUNNING = 1,
    JOB_PAUSED = 2,
    JOB_STOPPING = 3,   // a stop was asked for; the job is ending
    JOB_ENDING = 4,     // the work is done; the session and the log are being closed
    JOB_PREPARING = 5   // the selection is being looked at (what to do is counted)
};

// JbrJobStop modes.
enum JobStopMode
{
    STOP_ABORT = 1,     // stop at once (before the next object)
    STOP_CANCEL = 2,    // the same
    STOP_PAUSE = 3,
    STOP_RESUME = 4,
    STOP_FINISH = 5     // stop after the object being worked on
};

// How a job ended; recorded as the last status of its schedule.
enum JobOutcome
{
    OUTCOME_SUCCESS = 0,
    OUTCOME_WARNINGS = 1,
    OUTCOME_ERRORS = 2,
    OUTCOME_STOPPED = 3
};

// A test's look at every object a job is about to work on (it may slow the job down).
typedef void (*JobObjectHook)(const wchar_t* path);

class CJobContext
{
public:
    CJobContext(CEngineCore& core, CControl* control, long jobId, long scheduleId, const JBR_JOBINFO& info,
                const CJobScript& script);
    ~CJobContext();
    CJobContext(const CJobContext&) = delete;
    CJobContext& operator=(const CJobContext&) = delete;

    CEngineCore& Core() { return m_core; }
    CControl* Control() { return m_control; }
    const CJobScript& Script() const { return m_script; }
    int JobType() const { return m_jobType; }
    long JobId() const { return m_jobId; }
    long ScheduleId() const { return m_scheduleId; }
    const JBR_JOBINFO& JobInfo() const { return m_info; }

    // ---- The job's thread
    // Waits while the job is paused; false once a stop was asked for.
    bool Proceed();
    // Proceed, after the test hook has seen the object.
    bool ProceedWith(const std::wstring& path);
    bool StopRequested() const;
    // The job's work is done and kept: the job ends as a complete one also when a stop came too
    // late to prevent that work, or comes before the job has ended.
    void WorkComplete();
    void SetState(int state);
    void SetTask(const std::wstring& task);
    void SetStatusText(const std::wstring& text);  // also sent to the views as a status line
    void SetDevice(const std::wstring& device);
    void AddSelected(LONGLONG files, LONGLONG bytes);
    void SetCurrent(const std::wstring& path, LONGLONG size);
    // One object done: processed in any case, finished when it succeeded.
    void ObjectDone(LONGLONG bytes, bool finished);
    // Bytes of the current object as they go (for the rate of large files).
    void AddProgressBytes(LONGLONG bytes);

    void Info(const std::wstring& line);     // counted as a message
    void Detail(const std::wstring& line);   // written only for a detailed log, not counted
    void Warning(const std::wstring& line);
    void Error(const std::wstring& line);
    int Errors() const;
    int Warnings() const;

    // Sub-operation lines of the Status view (label, percentage, end).
    void BeginStep(const std::wstring& label);
    void StepPercent(int percent);
    void EndStep();

    // Creates the job log and announces the start; Finish writes the summary, closes the log and
    // announces the end. The outcome comes back.
    void Start(const std::wstring& description);
    JobOutcome Finish(DWORD failure);
    // The session the job wrote: its job's warnings and errors are recorded with it when the job
    // ends (the retention rules read them).
    void NoteSession(DWORD device, long long session)
    {
        m_sessionDevice = device;
        m_session = session;
    }
    // What the job's last line adds to its outcome ("Backup job was stopped; <note>").
    void NoteOutcome(const std::wstring& note) { m_outcomeNote = note; }
    // Mails the job's log when its script asks for it (called by Finish once the log is written).
    void MailLogIfAsked(const wchar_t* how);
    long LogId() const { return m_log.logId; }

    // ---- Any thread
    DWORD RequestStop(int mode);
    bool Paused() const;
    void FillStatus(JBR_JOBSTATUS& status);

    static void SetObjectHook(JobObjectHook hook);
    // A test's look at each temporary file a restore has just made (before its bytes go in).
    static void SetTemporaryHook(JobObjectHook hook);
    static void TemporaryMade(const std::wstring& path);
    // A test's look at each copy a copy job has just made, before it is verified.
    static void SetCopiedHook(JobObjectHook hook);
    static void CopyMade(const std::wstring& path);

private:
    void Line(const std::wstring& kind, const std::wstring& text);
    void FlushLog();
    ULONGLONG ActiveMilliseconds();  // the caller holds m_lock

    CEngineCore& m_core;
    CControl* m_control;
    long m_jobId;
    long m_scheduleId;
    JBR_JOBINFO m_info;
    const CJobScript& m_script;
    int m_jobType;
    bool m_detailed;
    const bool m_noLog;     // "No log" (LogWriteOpt 0): only the closing summary is written
    bool m_closing = false;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_state;
    bool m_paused;
    bool m_stop;
    bool m_complete = false;
    std::wstring m_task, m_status, m_device, m_file;
    std::wstring m_outcomeNote;
    DWORD m_sessionDevice = 0;
    long long m_session = 0;
    LONGLONG m_fileSize;
    LONGLONG m_filesSelected, m_filesFinished, m_filesProcessed;
    LONGLONG m_bytesSelected, m_bytesFinished, m_bytesProcessed, m_bytesInFile;
    ULONGLONG m_startTick, m_pausedTicks, m_pauseStart;
    const DWORD m_objectDelayMs;  // the debug options' pace, read when the job starts

    JBR_LOG_INFO m_log;
    std::vector<std::wstring> m_pendingLines;
    int m_errors, m_warnings, m_infos;
};

} // namespace vyxeng
