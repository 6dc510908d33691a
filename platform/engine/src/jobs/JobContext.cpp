// The running job's status, controls, log and events.
#include "JobContext.h"
#include "Jobs.h"
#include "../JobMail.h"
#include "../EngineText.h"
#include "../LogBook.h"

#include "CJobScript.h"
#include "Vyxw32sup.h"

#include <atomic>
#include "VyxEngineNotify.h"

namespace vyxeng {

namespace {

// Holds the live state of one job between the thread that does the work and the threads that watch
// or control it. The job's thread calls Start, then asks Proceed or ProceedWith between objects
// while it reports progress and log lines, and at last calls Finish, which settles the outcome,
// completes the log and posts the end events. RequestStop and FillStatus may come from other
// threads and meet the worker under m_lock. That mutex is not recursive, so a method that holds it
// must not call one that takes it.
std::atomic<JobObjectHook> g_objectHook(nullptr);
std::atomic<JobObjectHook> g_temporaryHook(nullptr);
std::atomic<JobObjectHook> g_copiedHook(nullptr);

// Lines wait in memory until this many have gathered or FlushLog runs. A larger batch opens the
// log less often, but more lines are lost if the process dies.
const size_t kLogBatchLines = 256;

// Codes of the job events (the main application's Status view and the tray).
enum JobEvent
{
    EVENT_STATUS_LINE = VYX_NOTIFY_JOB_STATUS_LINE,
    EVENT_JOB_STARTED = VYX_NOTIFY_JOB_STARTED,
    EVENT_JOB_ENDED = VYX_NOTIFY_JOB_ENDED,
    EVENT_STEP_BEGIN = VYX_NOTIFY_STEP_BEGIN,
    EVENT_STEP_END = VYX_NOTIFY_STEP_END,
    EVENT_STEP_PERCENT = VYX_NOTIFY_STEP_PERCENT,
    EVENT_STEP_LABEL = VYX_NOTIFY_STEP_LABEL,
    EVENT_ANIMATION_START = VYX_NOTIFY_ANIMATION_START,
    EVENT_ANIMATION_STOP = VYX_NOTIFY_ANIMATION_STOP,
    EVENT_OPERATION_TOAST = VYX_NOTIFY_OPERATION_TOAST,
    EVENT_PRINT_LOG = VYX_NOTIFY_PRINT_LOG,
    EVENT_FAILED_LOG_TOAST = VYX_NOTIFY_FAILED_LOG_TOAST
};

const wchar_t* JobTypeName(int type)
{
    switch (type) {
    case Backup:
        return L"Backup";
    case Verify:
        return L"Verify";
    case Restore:
        return L"Restore";
    case Copy:
        return L"Copy";
    case Groom:
        return L"Retention";
    case DR:
        return L"Disaster recovery image";
    case DRR:
        return L"Disaster recovery restore";
    default:
        return L"Job";
    }
}

// The debug options may pace every job: "JobObjectDelay" in the debug section of the system
// profile, milliseconds before each object (0, the default, runs at full speed; at most 10000).
// It lets a person, or a test of the windows that follow a job, watch a small job live.
const DWORD kMaxObjectDelayMs = 10000;

// Every failure on the way gives 0, so a job runs at full speed when the profile cannot be read.
// Larger values are cut, not refused: 15000 becomes 10000.
DWORD ReadObjectDelay()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateSystemProfile(&profile) != ERROR_SUCCESS)
        return 0;
    char section[64] = "";
    DWORD value = 0;
    if (SvcGetMessage(0x10012, section) == ERROR_SUCCESS && SvcGetProfileDword(profile, section, "JobObjectDelay", 0, &value) != ERROR_SUCCESS)
        value = 0;
    SvcReleaseSystemProfile(profile);
    return value > kMaxObjectDelayMs ? kMaxObjectDelayMs : value;
}

std::wstring LocalTimeText()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t text[64];
    swprintf(text, 64, L"%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

} // namespace

void CJobContext::SetObjectHook(JobObjectHook hook)
{
    g_objectHook = hook;
}

void CJobContext::SetTemporaryHook(JobObjectHook hook)
{
    g_temporaryHook = hook;
}

void CJobContext::TemporaryMade(const std::wstring& path)
{
    // The pointer is loaded once, so the test and the call use the same hook even when another
    // thread clears it in between. The hooks belong to the process, not to one job.
    if (JobObjectHook hook = g_temporaryHook.load())
        hook(path.c_str());
}

void CJobContext::SetCopiedHook(JobObjectHook hook)
{
    g_copiedHook = hook;
}

void CJobContext::CopyMade(const std::wstring& path)
{
    if (JobObjectHook hook = g_copiedHook.load())
        hook(path.c_str());
}

// Keeps references to the core and the script, so both must outlive the context. The clock for the
// elapsed time starts here and not in Start, and the debug delay is read once, so changing it does
// not affect a job already made. `::Detail` needs its qualifier because the method Detail hides
// the script's constant of that name.
CJobContext::CJobContext(CEngineCore& core, CControl* control, long jobId, long scheduleId, const JBR_JOBINFO& info,
                         const CJobScript& script)
    : m_core(core), m_control(control), m_jobId(jobId), m_scheduleId(scheduleId), m_info(info), m_script(script),
      m_jobType(script.JobType), m_detailed(script.LogWriteOpt == ::Detail), m_noLog(script.LogWriteOpt == 0), m_state(JOB_PREPARING), m_paused(false),
      m_stop(false), m_fileSize(0), m_filesSelected(0), m_filesFinished(0), m_filesProcessed(0), m_bytesSelected(0),
      m_bytesFinished(0), m_bytesProcessed(0), m_bytesInFile(0), m_startTick(GetTickCount64()), m_pausedTicks(0),
      m_pauseStart(0), m_objectDelayMs(ReadObjectDelay()), m_errors(0), m_warnings(0), m_infos(0)
{
    // A logId of 0 means that there is no log file: until Start has made one, nothing is appended.
    ZeroMemory(&m_log, sizeof(m_log));
    m_task = JobTypeName(m_jobType);
}

CJobContext::~CJobContext()
{
}

// Checks the condition again after every wake-up, so a spurious one does no harm. A stop ends the
// wait even while the job is paused, and once it has been asked for each later call gives false,
// since m_stop is not reset.
bool CJobContext::Proceed()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (m_paused && !m_stop)
        m_changed.wait_for(guard, std::chrono::milliseconds(200));
    return !m_stop;
}

bool CJobContext::ProceedWith(const std::wstring& path)
{
    if (JobObjectHook hook = g_objectHook.load())
        hook(path.c_str());
    if (m_objectDelayMs != 0) {
        std::unique_lock<std::mutex> guard(m_lock);
        // Waiting on m_changed instead of sleeping lets a stop cut the delay short. A pause does
        // not end it; Proceed deals with the pause afterwards.
        m_changed.wait_for(guard, std::chrono::milliseconds(m_objectDelayMs), [this]() { return m_stop; });
    }
    return Proceed();
}

bool CJobContext::StopRequested() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stop;
}

void CJobContext::WorkComplete()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_complete = true;
}

bool CJobContext::Paused() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_paused;
}

void CJobContext::SetState(int state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // After a stop only JOB_ENDING gets through, so a worker that still reports JOB_RUNNING cannot
    // hide JOB_STOPPING from the status.
    if (!m_stop || state == JOB_ENDING)
        m_state = state;
}

void CJobContext::SetTask(const std::wstring& task)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_task = task;
}

void CJobContext::SetStatusText(const std::wstring& text)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status = text;
    }
    // Posted after the lock is released, so that sending the event does not hold up threads that
    // want the status.
    m_core.Events().Post(EVENT_STATUS_LINE, text);
}

void CJobContext::SetDevice(const std::wstring& device)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_device = device;
}

void CJobContext::AddSelected(LONGLONG files, LONGLONG bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_filesSelected += files;
    m_bytesSelected += bytes;
}

void CJobContext::SetCurrent(const std::wstring& path, LONGLONG size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_file = path;
    m_fileSize = size;
    m_bytesInFile = 0;
}

void CJobContext::ObjectDone(LONGLONG bytes, bool finished)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_filesProcessed;
    // AddProgressBytes has already counted part of the object, so only the difference is added.
    // With 600 bytes reported and 1000 in all, 400 are added here; an object that ends with 0
    // bytes after 600 takes those 600 back.
    m_bytesProcessed += bytes - m_bytesInFile;
    m_bytesInFile = 0;
    if (finished) {
        ++m_filesFinished;
        m_bytesFinished += bytes;
    }
}

void CJobContext::AddProgressBytes(LONGLONG bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bytesInFile += bytes;
    m_bytesProcessed += bytes;
}

// Puts the local time and the kind before the text and queues the line. The callers count messages
// themselves before they come here, so a suppressed line still counts towards the outcome. m_lock
// must not be held by the caller.
void CJobContext::Line(const std::wstring& kind, const std::wstring& text)
{
    // "No log": the run keeps its record (counts, result, times) and its log only the closing
    // summary.
    if (m_noLog && !m_closing)
        return;
    std::wstring line = LocalTimeText();
    line += L"  ";
    line += kind;
    line += text;
    std::lock_guard<std::mutex> guard(m_lock);
    m_pendingLines.push_back(line);
    // A full batch is written while the lock is held, so that no later line can overtake it.
    // Without a log file the batch is simply dropped, which also keeps the list from growing
    // without end.
    const bool flush = m_pendingLines.size() >= kLogBatchLines;
    if (flush) {
        std::wstring all;
        for (size_t i = 0; i < m_pendingLines.size(); ++i) {
            if (i)
                all += L"\r\n";
            all += m_pendingLines[i];
        }
        m_pendingLines.clear();
        if (m_log.logId)
            AppendLogLine(m_core, m_log.logId, all);
    }
}

void CJobContext::FlushLog()
{
    // The lines are taken out under the lock and written after it is released, so status calls do
    // not wait for the file.
    std::wstring all;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < m_pendingLines.size(); ++i) {
            if (i)
                all += L"\r\n";
            all += m_pendingLines[i];
        }
        m_pendingLines.clear();
    }
    if (!all.empty() && m_log.logId)
        AppendLogLine(m_core, m_log.logId, all);
}

void CJobContext::Info(const std::wstring& line)
{
    {
        // The lock is released before Line, which takes it again.
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_infos;
    }
    Line(L"", line);
}

void CJobContext::Detail(const std::wstring& line)
{
    if (m_detailed)
        Line(L"", line);
}

void CJobContext::Warning(const std::wstring& line)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_warnings;
    }
    Line(L"Warning: ", line);
}

void CJobContext::Error(const std::wstring& line)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_errors;
    }
    Line(L"Error: ", line);
}

int CJobContext::Errors() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errors;
}

int CJobContext::Warnings() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_warnings;
}

void CJobContext::BeginStep(const std::wstring& label)
{
    m_core.Events().Post(EVENT_STEP_BEGIN, label);
}

void CJobContext::StepPercent(int percent)
{
    m_core.Events().Post(EVENT_STEP_PERCENT, std::to_wstring(percent));
}

void CJobContext::EndStep()
{
    m_core.Events().Post(EVENT_STEP_END);
}

void CJobContext::Start(const std::wstring& description)
{
    // A job type outside 0 to 8 is recorded as 0 in the log's record; the texts still use
    // m_jobType.
    m_log.jobType = m_jobType >= 0 && m_jobType <= 8 ? m_jobType : 0;
    CopyField(m_log.logDescription, description);
    if (CreateJobLog(m_core, m_log) != ERROR_SUCCESS)
        m_log.logId = 0;  // the job runs without a log file
    const std::wstring started = std::wstring(JobTypeName(m_jobType)) + L" job started";
    // Written through Line and not Info, so the opening lines do not raise the message count that
    // the mail rule looks at.
    Line(L"", started);
    CString script;
    if (m_script.GetScriptPath(script))
        Line(L"", L"Job script: " + std::wstring(script.GetString()));
    m_core.Events().Post(EVENT_JOB_STARTED);
    m_core.Events().Post(EVENT_ANIMATION_START);
    SetStatusText(started);
}

// Ends the job in a fixed order: late warnings are logged first, then the outcome is settled, the
// summary written and flushed, the log mailed, its record updated and the end announced. A step
// that can add a warning which should affect the outcome has to come before the outcome is chosen.
JobOutcome CJobContext::Finish(DWORD failure)
{
    SetState(JOB_ENDING);
    JobOutcome outcome;
    bool stopped, late;
    {
        // Both flags are read under one lock, so a stop counts either as early or as late, never
        // as both. A stop that arrives after this point no longer changes the result.
        std::lock_guard<std::mutex> guard(m_lock);
        stopped = m_stop && !m_complete;
        late = m_stop && m_complete;
    }
    if (failure != ERROR_SUCCESS) {
        wchar_t code[32];
        swprintf(code, 32, L"0x%08lX", static_cast<unsigned long>(failure));
        Error(std::wstring(L"The job failed (code ") + code + L")");
    }
    if (stopped)
        Warning(L"The job was stopped before it was complete");
    if (late)
        Info(L"The stop came when the job's work was complete: the job counts as complete");
    // A session of 0 means that none was noted. The counts are read while the catalogue's lock is
    // held, so the order is catalogue first, then m_lock; taking them the other way round
    // elsewhere could deadlock. A failure here becomes a warning and still affects the outcome
    // below.
    if (m_session) {
        try {
            std::shared_ptr<CCatalogue> catalogue = m_core.Catalogue(m_sessionDevice);
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            catalogue->SetSessionCounts(m_session, Warnings(), Errors());
        } catch (const CSqlError& e) {
            Warning(L"The job's warnings and errors could not be recorded with its session (" + CodeText(e.EngineCode()) +
                    L")");
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The first match wins: a stopped job with 3 errors is OUTCOME_STOPPED, and one with 2
        // errors and 5 warnings is OUTCOME_ERRORS. A failure code has been logged as an error
        // above, so it cannot end as a success.
        outcome = stopped ? OUTCOME_STOPPED : m_errors ? OUTCOME_ERRORS : m_warnings ? OUTCOME_WARNINGS : OUTCOME_SUCCESS;
    }
    const wchar_t* how = outcome == OUTCOME_SUCCESS    ? L"completed successfully"
                         : outcome == OUTCOME_WARNINGS ? L"completed with warnings"
                         : outcome == OUTCOME_ERRORS   ? L"ended with errors"
                                                       : L"was stopped";
    wchar_t counts[256];
    {
        std::lock_guard<std::mutex> guard(m_lock);
        swprintf(counts, 256, L"Objects: %I64d of %I64d done, bytes: %I64d of %I64d; %d errors, %d warnings",
                 m_filesFinished, m_filesSelected, m_bytesFinished, m_bytesSelected, m_errors, m_warnings);
        m_log.numErrors = m_errors;
        m_log.numWarnings = m_warnings;
        m_log.numInfo = m_infos;
        m_log.files_finished = m_filesFinished;
        m_log.bytes_finished = m_bytesFinished;
        m_log.files_selected = m_filesSelected;
        m_log.bytes_selected = m_bytesSelected;
    }
    const std::wstring ended =
        std::wstring(JobTypeName(m_jobType)) + L" job " + how + (m_outcomeNote.empty() ? L"" : L"; " + m_outcomeNote);
    // From here on Line also writes for a "No log" job, which lets the two summary lines through.
    m_closing = true;
    Line(L"", counts);
    Line(L"", ended);
    // The mail sends the log file, so the summary must be in it before that.
    FlushLog();
    MailLogIfAsked(how);
    // Comes after the mail because a failed mail changes numWarnings in the record.
    if (m_log.logId)
        UpdateLog(m_core, m_log);
    m_core.Events().Post(EVENT_NEWEST_LOG);
    SetStatusText(ended);
    m_core.Events().Post(EVENT_OPERATION_TOAST, ended);
    if (outcome == OUTCOME_ERRORS && m_log.logId)
        m_core.Events().Post(EVENT_FAILED_LOG_TOAST, ended, m_core.LogPath(m_log.logId));
    if (m_script.PrintLog && m_log.logId)
        m_core.Events().Post(EVENT_PRINT_LOG, m_core.LogPath(m_log.logId));
    m_core.Events().Post(EVENT_ANIMATION_STOP);
    m_core.Events().Post(EVENT_JOB_ENDED);
    return outcome;
}

void CJobContext::MailLogIfAsked(const wchar_t* how)
{
    // The log goes by mail when the script asks for it and the job's result meets its
    // notification rule; a mail that fails is a warning of the job's log.
    if (!m_log.logId || m_script.LogWriteOpt == ::None || !m_script.EmailLog || !m_script.HasValidEmailSettings())
        return;
    int errors, warnings, infos;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        errors = m_errors;
        warnings = m_warnings;
        infos = m_infos;
    }
    // The rule sees the counts as they stand after the summary, including any warning Finish
    // itself has added.
    if (!ShouldMailLog(m_script.LogNotifyOpt, errors, warnings, infos))
        return;
    CString path;
    std::wstring name = JobTypeName(m_jobType);
    if (m_script.GetScriptPath(path) && !path.IsEmpty()) {
        // Takes the bare file name for the mail: "D:\jobs\daily.set" of a backup gives "Backup
        // daily". Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole
        // text is kept; without a dot substr likewise keeps everything.
        std::wstring file = static_cast<LPCWSTR>(path);
        file = file.substr(file.find_last_of(L"\\/") + 1);
        name += L" " + file.substr(0, file.find_last_of(L'.'));
    }
    std::wstring why;
    if (MailJobLog(m_script, name, how, m_core.LogPath(m_log.logId), why) == ERROR_SUCCESS)
        return;
    // The outcome and the summary are already fixed, so this warning does not change them. It
    // needs its own flush, as Finish has done its flush before, and the record's count is
    // refreshed for the UpdateLog that follows.
    Warning(L"The job's log could not be mailed: " + why);
    FlushLog();
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.numWarnings = m_warnings;
}

// Applies a request at once to the flags; the worker acts on it at its next Proceed or
// StopRequested. A pause is refused with JBR_E_BUSY once the job is stopping or ending, while
// resuming a job that is not paused succeeds and changes nothing.
DWORD CJobContext::RequestStop(int mode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    switch (mode) {
    case STOP_PAUSE:
        if (m_stop || m_state == JOB_ENDING)
            return JBR_E_BUSY;
        // A second pause must not move m_pauseStart, or the time paused so far would count as
        // working time.
        if (!m_paused) {
            m_paused = true;
            m_pauseStart = GetTickCount64();
        }
        break;
    case STOP_RESUME:
        if (m_paused) {
            m_paused = false;
            m_pausedTicks += GetTickCount64() - m_pauseStart;
        }
        break;
    case STOP_ABORT:
    case STOP_CANCEL:
    case STOP_FINISH:
        // A stop also ends the pause and books its time, so the elapsed time runs on while the job
        // winds down.
        if (m_paused) {
            m_paused = false;
            m_pausedTicks += GetTickCount64() - m_pauseStart;
        }
        // The three stop modes do the same here: the flag is set, and an object in progress ends
        // when its code next asks.
        m_stop = true;
        // JOB_ENDING is kept, because the job is already closing its log.
        if (m_state != JOB_ENDING)
            m_state = JOB_STOPPING;
        break;
    default:
        return JBR_E_INVALID_ARGUMENT;
    }
    // Wakes a worker waiting in Proceed or in the object delay, so that it need not sit out its
    // wait.
    m_changed.notify_all();
    return ERROR_SUCCESS;
}

// Time since the context was made, less all pauses, the running one included. Made at 1000, now
// 61000, 10000 booked and paused since 56000: 60000 - (10000 + 5000) = 45000 ms. During a pause
// the result stands still.
ULONGLONG CJobContext::ActiveMilliseconds()
{
    const ULONGLONG now = GetTickCount64();
    ULONGLONG paused = m_pausedTicks + (m_paused ? now - m_pauseStart : 0);
    const ULONGLONG total = now - m_startTick;
    return total > paused ? total - paused : 0;
}

void CJobContext::FillStatus(JBR_JOBSTATUS& s)
{
    ZeroMemory(&s, sizeof(s));
    std::lock_guard<std::mutex> guard(m_lock);
    s.jobType = m_jobType;
    // A pause only covers m_state and does not replace it, so after a resume the earlier state
    // shows again.
    s.state = m_paused ? JOB_PAUSED : m_state;
    CopyField(s.task, m_task);
    CopyField(s.status, m_status);
    CopyField(s.filename, m_file);
    CopyField(s.device, m_device);
    s.filesize = m_fileSize;
    s.files_selected = m_filesSelected;
    s.files_finished = m_filesFinished;
    s.files_processed = m_filesProcessed;
    s.bytes_selected = m_bytesSelected;
    s.bytes_finished = m_bytesFinished;
    s.bytes_processed = m_bytesProcessed;
    const ULONGLONG active = ActiveMilliseconds();
    s.elapsedTime = static_cast<long>(active / 1000);
    const double seconds = active / 1000.0;
    // In the first 0.05 seconds the rate stays 0, which avoids a division by zero and wild early
    // values. The rate is then cut to what an unsigned long holds.
    const double rate = seconds > 0.05 ? m_bytesProcessed / seconds : 0.0;
    s.transferRate = rate > 4294967295.0 ? 0xFFFFFFFFUL : static_cast<unsigned long>(rate);
    // More bytes can be processed than were selected, for example when a file has grown; the rest
    // is then 0 and not negative.
    const LONGLONG left = m_bytesSelected > m_bytesProcessed ? m_bytesSelected - m_bytesProcessed : 0;
    // With 90000000 bytes done in 45 seconds the rate is 2000000; 60000000 bytes left then give 30
    // seconds. Below 1 byte a second no estimate is made, and both fields keep the 0 from
    // ZeroMemory.
    if (rate >= 1.0) {
        const double remaining = left / rate;
        s.estimatedRemaining = remaining > 2147483647.0 ? 0x7FFFFFFF : static_cast<long>(remaining);
        s.estimatedCompletion = Now() + s.estimatedRemaining;
    }
}

} // namespace vyxeng
