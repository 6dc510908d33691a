// The job runner: queue, job thread, status, stop modes and the scheduler.
#include "JobRunner.h"
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../LogBook.h"
#include "../ScheduleBook.h"

#include "CJobScript.h"

#include <atomic>

#include "JobCommands.h"
#include "Unapplied.h"
#include "Relay.h"
#include "ScheduleClock.h"
#include "VyxEngineNotify.h"

namespace vyxeng {

namespace {

std::atomic<DWORD> g_schedulerInterval(1000);

// A schedule's result of its last run as the record holds it (the views show 1 to 5 as texts):
// none yet while the run is queued or runs, or how the job ended.
const long kScheduleNoResult = 0;
const long kScheduleNotStarted = 4;

long ScheduleResult(JobOutcome outcome)
{
    switch (outcome) {
    case OUTCOME_SUCCESS:
        return 1;
    case OUTCOME_WARNINGS:
        return 2;
    case OUTCOME_ERRORS:
        return 3;
    case OUTCOME_STOPPED:
        return 5;
    default:
        return kScheduleNotStarted;
    }
}

// Passes between two notes of the time the scheduler last looked (runs missed while the engine
// was down are counted from it).
const int kSeenEveryPasses = 30;

// The question whether missed runs are forgotten (457), its answer (463; 2: forget them) and how
// long the question toast asks it.
const int EVENT_PURGE_QUESTION = VYX_NOTIFY_PURGE_QUESTION;
const int EVENT_PURGE_ANSWER = VYX_NOTIFY_PURGE_ANSWER;
const long kPurgeAnswerForget = 2;
const ULONGLONG kPurgeQuestionMs = 900000;


int ThreadPriorityOf(unsigned long priority)
{
    switch (priority) {
    case JBR_PRIORITY_LOWEST:
        return THREAD_PRIORITY_LOWEST;
    case JBR_PRIORITY_LOW:
        return THREAD_PRIORITY_BELOW_NORMAL;
    case JBR_PRIORITY_HIGH:
        return THREAD_PRIORITY_ABOVE_NORMAL;
    case JBR_PRIORITY_HIGHEST:
        return THREAD_PRIORITY_HIGHEST;
    default:
        return THREAD_PRIORITY_NORMAL;
    }
}

} // namespace

std::unique_ptr<IJobRunner> MakeJobRunner(CEngineCore& core)
{
    return std::unique_ptr<IJobRunner>(new CJobRunner(core));
}

void CJobRunner::SetSchedulerInterval(DWORD milliseconds)
{
    g_schedulerInterval = milliseconds < 10 ? 10 : milliseconds;
}

CJobRunner::CJobRunner(CEngineCore& core)
    : m_core(core), m_jobControl(nullptr), m_nextJobId(1), m_shutdown(false), m_schedulerStart(Now()), m_purgeAsked(0)
{
    ZeroMemory(&m_currentInfo, sizeof(m_currentInfo));
    if (JbrAllocateControl(&m_jobControl) != ERROR_SUCCESS)
        throw std::bad_alloc();
    core.MarkInternal(m_jobControl);
    m_jobThread = std::thread(&CJobRunner::JobThread, this);
    m_schedulerThread = std::thread(&CJobRunner::SchedulerThread, this);
}

CJobRunner::~CJobRunner()
{
    Shutdown();
}

void CJobRunner::Shutdown()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_shutdown && !m_jobThread.joinable() && !m_schedulerThread.joinable())
            return;
        m_shutdown = true;
        if (m_current)
            m_current->RequestStop(STOP_ABORT);
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_jobThread.joinable())
        m_jobThread.join();
    if (m_schedulerThread.joinable())
        m_schedulerThread.join();
    if (m_jobControl) {
        JbrReleaseControl(m_jobControl);
        m_jobControl = nullptr;
    }
}

DWORD CJobRunner::StartJob(JBR_JOBINFO* info)
{
    if (!info)
        return JBR_E_INVALID_ARGUMENT;
    return Queue(*info, 0);
}

DWORD CJobRunner::Queue(JBR_JOBINFO& info, long scheduleId)
{
    std::wstring path;
    DWORD rc = ReadField(info.scriptPath, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Scripts of schedules as well as of callers: only the product's script folders.
    const std::wstring name = path;
    rc = CallerScriptFile(name, 0, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!FileExists(path))
        return JBR_E_UNKNOWN_OBJECT;
    std::unique_ptr<QueuedJob> job(new QueuedJob());
    job->script.reset(new CJobScript());
    if (job->script->LoadScript(path.c_str()) != ERROR_SUCCESS)
        return JBR_E_DAMAGED;
    const int type = job->script->JobType;
    if (type != Backup && type != Restore && type != Copy && type != Verify && type != Groom && type != Import &&
        type != DR && type != DRR)
        return JBR_E_INVALID_ARGUMENT;
    job->starter.reset(new CJobStarter());
    if (scheduleId)
        job->starter->TakeScheduler();
    else
        job->starter->TakeCaller();
    job->info = info;
    CopyField(job->info.scriptPath, path);
    job->scheduleId = scheduleId ? scheduleId : info.schId;
    job->queued = Now();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_shutdown)
            return JBR_E_NOT_INITIALIZED;
        job->jobId = m_nextJobId++;
        job->info.jobId = job->jobId;
        job->info.schId = job->scheduleId;
        info.jobId = job->jobId;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
    return ERROR_SUCCESS;
}

DWORD CJobRunner::StopJob(int mode)
{
    std::shared_ptr<CJobContext> current;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        current = m_current;
    }
    if (!current)
        return JBR_E_NO_JOB;
    return current->RequestStop(mode);
}

DWORD CJobRunner::GetJobStatus(JBR_JOBSTATUS* status)
{
    if (!status)
        return JBR_E_INVALID_ARGUMENT;
    std::shared_ptr<CJobContext> current;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        current = m_current;
    }
    if (current) {
        current->FillStatus(*status);
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_lastStatus)
        *status = *m_lastStatus;
    else
        ZeroMemory(status, sizeof(*status));
    return ERROR_SUCCESS;
}

DWORD CJobRunner::GetJobInfo(JBR_JOBINFO* info)
{
    if (!info)
        return JBR_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_current)
        return JBR_E_NO_JOB;
    *info = m_currentInfo;
    return ERROR_SUCCESS;
}

void CJobRunner::GetEngineStatus(JBR_STATUS* status)
{
    std::shared_ptr<CJobContext> current;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        current = m_current;
        status->queueCount = static_cast<long>(m_queue.size());
    }
    status->jobInProgress = current ? 1 : 0;
    status->jobSuspended = current && current->Paused() ? 1 : 0;
}

bool CJobRunner::IsScheduleRunning(long id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return id && m_current && m_current->ScheduleId() == id;
}

bool CJobRunner::IsScheduleQueued(long id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_current && m_current->ScheduleId() == id)
        return true;
    for (const auto& q : m_queue)
        if (q->scheduleId == id)
            return true;
    return false;
}

void CJobRunner::JobThread()
{
    for (;;) {
        std::unique_ptr<QueuedJob> job;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this]() { return m_shutdown || !m_queue.empty(); });
            if (m_shutdown)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_current = std::make_shared<CJobContext>(m_core, m_jobControl, job->jobId, job->scheduleId, job->info,
                                                      *job->script);
            m_currentInfo = job->info;
        }
        try {
            RunJob(*job);
        } catch (...) {
            // A job that fails inside the engine ends here; the runner goes on with the next one.
        }
        // The job's final record stays to be read while the runner is idle: its counts, elapsed
        // time and last status line, with the state idle and nothing in work.
        std::shared_ptr<CJobContext> ended;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ended = m_current;
        }
        std::unique_ptr<JBR_JOBSTATUS> last(new JBR_JOBSTATUS());
        ended->FillStatus(*last);
        last->state = 0;
        last->filename[0] = 0;
        last->filesize = 0;
        last->estimatedRemaining = 0;
        last->estimatedCompletion = 0;
        long logId = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            logId = m_current->LogId();
            m_current.reset();
            m_lastStatus = std::move(last);
            ZeroMemory(&m_currentInfo, sizeof(m_currentInfo));
        }
        // The job has reported its end with its log written (a crash of the service from here on
        // loses none of it). The log is made durable now, before the next job starts: that waits
        // for the disk, often for the job's own data still going out, which the end need not.
        if (logId) {
            try {
                SyncLog(m_core, logId);
            } catch (...) {
            }
        }
    }
}

DWORD CJobRunner::AccountOfJob(CJobContext& ctx, CJobScript& script, const CJobStarter& starter, CJobAccount& account)
{
    if (script.RunAsLoggedIn != 0 || script.RunAsUser.IsEmpty()) {
        // The job names no account: it runs as the account that started it.
        switch (starter.GetKind()) {
        case CJobStarter::CLIENT:
            if (starter.Token()) {
                HANDLE token = PrimaryTokenOf(starter.Token());
                if (token) {
                    account.Set(token, starter.Name());
                    ctx.Info(L"The job runs as " + starter.Name() + L", the account that started it");
                    return ERROR_SUCCESS;
                }
            }
            if (!starter.MayUseEngineRights()) {
                ctx.Error(L"The job names no account, and the account that started it (" +
                          (starter.Name().empty() ? std::wstring(L"unknown") : starter.Name()) +
                          L") could not be taken on and may not run jobs with the engine's own rights (only "
                          L"administrators and backup operators may); the job did not run");
                return JBR_E_LOGON_FAILED;
            }
            account.SetOwnRights(starter.Name());
            ctx.Info(L"The job runs with the engine's own rights, for " + starter.Name() +
                     L" (an administrator or backup operator)");
            return ERROR_SUCCESS;
        case CJobStarter::SCHEDULER: {
            HANDLE token = ConsoleUserToken();
            if (token) {
                const std::wstring name = AccountOfToken(token);
                account.Set(token, name);
                ctx.Info(L"The job runs as " + name + L", the user of the console session");
                return ERROR_SUCCESS;
            }
            account.SetOwnRights(std::wstring());
            ctx.Info(L"The job runs with the engine's own rights: no user is logged on at the console");
            return ERROR_SUCCESS;
        }
        default: {
            // A caller in this process: the job has the process's rights, which are the caller's.
            HANDLE own = NULL;
            std::wstring name;
            if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) {
                name = AccountOfToken(own);
                CloseHandle(own);
            }
            account.SetOwnRights(name);
            ctx.Info(L"The job runs as " + (name.empty() ? std::wstring(L"the account of the engine") : name));
            return ERROR_SUCCESS;
        }
        }
    }
    std::wstring user = script.RunAsUser.GetString(), domain = script.RunAsDomain.GetString();
    std::wstring password = script.RunAsPassword.GetString();
    const std::wstring asked = domain.empty() ? user : domain + L"\\" + user;
    if (password.empty()) {
        // The script holds no password: the user of the session is asked through the tray.
        std::wstring answered = asked;
        const DWORD rc = AskPasswordThroughTray(m_core, ctx, answered, password);
        if (rc != ERROR_SUCCESS) {
            wchar_t code[64];
            swprintf(code, 64, L"the question could not be asked, code 0x%08lX", static_cast<unsigned long>(rc));
            ctx.Error(L"The job runs as " + asked + L", whose password was not given (" +
                      (ctx.StopRequested()         ? std::wstring(L"the job was stopped while it waited for it")
                       : rc == ERROR_TIMEOUT       ? std::wstring(L"no answer came")
                       : rc == ERROR_CANCELLED     ? std::wstring(L"the question was cancelled")
                                                   : std::wstring(code)) +
                      L"); the job did not run");
            return JBR_E_LOGON_FAILED;
        }
        const size_t slash = answered.find(L'\\');
        domain = slash == std::wstring::npos ? std::wstring() : answered.substr(0, slash);
        user = slash == std::wstring::npos ? answered : answered.substr(slash + 1);
    }
    const std::wstring name = domain.empty() ? user : domain + L"\\" + user;
    HANDLE token = NULL;
    std::string secret = ToUtf8(password);
    const DWORD rc = ExtLogonUser(ToUtf8(domain).c_str(), ToUtf8(user).c_str(), secret.c_str(), &token);
    if (!secret.empty())
        SecureZeroMemory(&secret[0], secret.size());
    if (!password.empty())
        SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    if (rc != ERROR_SUCCESS) {
        if (token)
            CloseHandle(token);
        ctx.Error(L"The account " + name + L" could not be logged on; the job did not run");
        return JBR_E_LOGON_FAILED;
    }
    // The job's work and its commands need a token that can be taken on: one that cannot be
    // duplicated is refused rather than the job run with the engine's own rights.
    HANDLE primary = token ? PrimaryTokenOf(token) : NULL;
    const DWORD why = primary ? ERROR_SUCCESS : token ? GetLastError() : ERROR_NO_TOKEN;
    if (primary)
        CloseHandle(token);
    if (!primary) {
        // (A handle that is no token is not closed.)
        wchar_t code[32];
        swprintf(code, 32, L"%lu", static_cast<unsigned long>(why));
        ctx.Error(L"The account " + name + L" was logged on, but its logon gave no token the job can work under (code " +
                  code + L"); the job did not run");
        return JBR_E_LOGON_FAILED;
    }
    account.Set(primary, name);
    ctx.Info(L"The job runs as " + name);
    return ERROR_SUCCESS;
}

namespace {

DWORD RunWork(CJobContext& ctx, int type)
{
    switch (type) {
    case Backup:
        return RunBackup(ctx);
    case Restore:
        return RunRestore(ctx);
    case Copy:
        return RunCopy(ctx);
    case Verify:
        return RunVerify(ctx);
    case Groom:
        return RunRetention(ctx);
    case Import:
        return RunImport(ctx);
    case DR:
    case DRR:
        return RunDisasterRecovery(ctx);
    default:
        return JBR_E_NOT_SUPPORTED;
    }
}

} // namespace

void CJobRunner::RunJob(QueuedJob& job)
{
    std::shared_ptr<CJobContext> context;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        context = m_current;
    }
    CJobContext& ctx = *context;
    unsigned long priority = JBR_PRIORITY_NORMAL;
    try {
        priority = wcstoul(m_core.Setting("priority", L"2").c_str(), nullptr, 10);
    } catch (...) {
    }
    SetThreadPriority(GetCurrentThread(), ThreadPriorityOf(priority));
    const LONGLONG started = Now();
    // The job's own name describes the run: the name the views give it, else the name of its
    // script in the job folder, else the script's file name (a script saved for one run has a
    // made-up file name).
    std::wstring name = job.script->SessionName.GetString();
    if (name.empty())
        name = job.script->ScriptSource.GetString();
    if (name.empty()) {
        const std::wstring path = job.info.scriptPath;
        const size_t slash = path.find_last_of(L'\\');
        name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    }
    static const wchar_t* const kKinds[] = {L"Job", L"Backup", L"Verify", L"Restore", L"Import", L"Copy", L"Image", L"Retention", L"Image restore"};
    const int type = job.script->JobType;
    ctx.Start(std::wstring(kKinds[type >= 0 && type <= 8 ? type : 0]) + L": " + name);
    CJobAccount account;
    DWORD rc = AccountOfJob(ctx, *job.script, *job.starter, account);
    const JobCommands commands = CommandsOf(*job.script);
    if (rc == ERROR_SUCCESS && commands.Any() && !account.Token()) {
        // Commands run under the job's account only, never with the engine's own rights.
        ctx.Error(L"The job has commands to run before or after it but no account to run them under (it would "
                  L"run them with the engine's own rights): give the job an account on its Run as page; the job "
                  L"did not run");
        rc = JBR_E_LOGON_FAILED;
    }
    bool work = rc == ERROR_SUCCESS;
    if (work && !commands.before.empty() && !RunJobCommand(ctx, account, commands.before, commands.what, true)) {
        work = false;  // the log says why
    }
    if (work) {
        try {
            CJobAccount::Scope scope(account);
            if (scope.Result() != ERROR_SUCCESS) {
                wchar_t code[32];
                swprintf(code, 32, L"%lu", static_cast<unsigned long>(scope.Result()));
                ctx.Error(L"The job could not take on the rights of " + account.Name() + L" (code " + code +
                          L"); the job did not run");
                rc = JBR_E_LOGON_FAILED;
            } else {
                LogUnappliedOptions(ctx);
                rc = RunWork(ctx, type);
            }
        } catch (const CSqlError& e) {
            rc = e.EngineCode();
        } catch (...) {
            rc = JBR_E_INTERNAL;
        }
        if (!commands.after.empty())
            RunJobCommand(ctx, account, commands.after, commands.what, false);
    }
    const JobOutcome outcome = ctx.Finish(rc);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    // The script is checked again: its folders may have changed while the job ran.
    std::wstring script;
    if (job.info.removeOnComplete && CallerScriptFile(job.info.scriptPath, 0, script) == ERROR_SUCCESS)
        DeleteFileW(LongPath(script).c_str());
    if (job.scheduleId) {
        try {
            RecordScheduleRun(m_core, job.scheduleId, started, ScheduleResult(outcome), ctx.LogId());
        } catch (...) {
        }
    }
}

DWORD CJobRunner::CheckSchedules()
{
    try {
        SchedulePass();
    } catch (const CSqlError& e) {
        return e.EngineCode();
    } catch (...) {
        return JBR_E_INTERNAL;
    }
    return ERROR_SUCCESS;
}

void CJobRunner::SchedulePass()
{
    std::lock_guard<std::mutex> pass(m_passLock);
    if (!IsSchedulerActive(m_core))
        return;
    const LONGLONG now = Now();
    std::unique_ptr<JBR_SCHEDULE> s(new JBR_SCHEDULE());
    for (int index = 0; GetScheduleByIndex(m_core, index, *s); ++index) {
        if (s->schFlags & 1)
            continue;  // disabled
        if (IsScheduleQueued(s->id)) {
            // A job that runs longer than its schedule allows is stopped.
            std::shared_ptr<CJobContext> current;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                current = m_current;
            }
            if (current && current->ScheduleId() == s->id && !current->StopRequested() &&
                IsRunTimedOut(*s, s->lastrun, now)) {
                current->Warning(L"The job ran longer than its schedule allows and is stopped");
                current->RequestStop(STOP_ABORT);
            }
            continue;
        }
        // Runs due before the engine started were counted as missed when it started.
        const LONGLONG lastRun = s->lastrun > m_schedulerStart - 1 ? s->lastrun : m_schedulerStart - 1;
        if (!IsDue(*s, lastRun, now))
            continue;
        // Earlier runs that fell due meanwhile (the scheduler was paused) are missed: one run starts.
        const int missed = CountMissed(*s, lastRun, now) - 1;
        if (missed > 0)
            AddMissedRuns(m_core, s->id, missed);
        std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
        ZeroMemory(info.get(), sizeof(*info));
        CopyField(info->scriptPath, std::wstring(s->scriptPath));
        info->schId = s->id;
        const DWORD rc = Queue(*info, s->id);
        // The run is noted at once, so that the schedule is not taken again before its job ends.
        RecordScheduleRun(m_core, s->id, now, rc == ERROR_SUCCESS ? kScheduleNoResult : kScheduleNotStarted, 0);
    }
}

void CJobRunner::CheckPurgeAnswer()
{
    if (m_purgeAsked == 0)
        return;
    if (GetTickCount64() - m_purgeAsked > kPurgeQuestionMs) {
        m_purgeAsked = 0;
        return;
    }
    // The tray signals the event when the user chose an answer; the answer is then asked for.
    HANDLE answered = OpenEventW(SYNCHRONIZE, FALSE, L"Global\\ResponseReceived");
    if (answered == NULL)
        return;
    const bool signalled = WaitForSingleObject(answered, 0) == WAIT_OBJECT_0;
    CloseHandle(answered);
    if (!signalled)
        return;
    m_purgeAsked = 0;
    if (m_core.Events().Send(EVENT_PURGE_ANSWER, nullptr, nullptr, nullptr) == kPurgeAnswerForget)
        ClearMissedRuns(m_core);
}

void CJobRunner::SchedulerThread()
{
    // The engine holds this runner once its start is over; the schedules are read only then.
    for (int i = 0; i < 100 && m_core.Runner() != this; ++i) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_wake.wait_for(guard, std::chrono::milliseconds(20), [this]() { return m_shutdown; }))
            return;
    }
    // Runs that fell due while the engine was down.
    try {
        const std::wstring seen = m_core.Setting("schedulerSeen", L"0");
        const LONGLONG lastSeen = _wcstoi64(seen.c_str(), nullptr, 10);
        int missedAtStart = 0;
        if (lastSeen > 0 && lastSeen < m_schedulerStart) {
            std::unique_ptr<JBR_SCHEDULE> s(new JBR_SCHEDULE());
            for (int index = 0; GetScheduleByIndex(m_core, index, *s); ++index) {
                if (s->schFlags & 1)
                    continue;
                const LONGLONG from = s->lastrun > lastSeen ? s->lastrun : lastSeen;
                const int missed = CountMissed(*s, from, m_schedulerStart - 1);
                if (missed > 0) {
                    AddMissedRuns(m_core, s->id, missed);
                    missedAtStart += missed;
                }
            }
        }
        // The user is asked (the tray's question toast) whether the missed runs are forgotten.
        if (missedAtStart > 0) {
            m_core.Events().Post(EVENT_PURGE_QUESTION);
            m_purgeAsked = GetTickCount64();
        }
        m_core.PutSetting("schedulerSeen", std::to_wstring(m_schedulerStart));
    } catch (...) {
    }
    int passes = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait_for(guard, std::chrono::milliseconds(g_schedulerInterval.load()),
                            [this]() { return m_shutdown; });
            if (m_shutdown)
                break;
        }
        try {
            CheckPurgeAnswer();
            SchedulePass();
            if (++passes % kSeenEveryPasses == 0)
                m_core.PutSetting("schedulerSeen", std::to_wstring(Now()));
        } catch (...) {
            // The next pass tries again.
        }
    }
    try {
        m_core.PutSetting("schedulerSeen", std::to_wstring(Now()));
    } catch (...) {
    }
}

} // namespace vyxeng
