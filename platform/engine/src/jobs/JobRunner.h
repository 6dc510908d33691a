#pragma once
// The engine's job runner: it takes job scripts (JbrJobStart), runs them one at a time on its job
// thread (later ones wait in a queue), reports their status, pauses, resumes and stops them, and
// starts the jobs of schedules when they fall due on its scheduler thread.
//
// Every engine has one (CEngineCore makes it with MakeJobRunner unless a test installs another
// with CEngineCore::SetJobRunnerFactory). It reaches the engine through two engine objects of its
// own, one per thread, marked internal so that they do not keep the engine from ending.
#include "JobAccount.h"
#include "JobContext.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CJobScript;

namespace vyxeng {

class CJobRunner : public IJobRunner
{
public:
    explicit CJobRunner(CEngineCore& core);
    ~CJobRunner() override;

    void Shutdown() override;
    DWORD StartJob(JBR_JOBINFO* info) override;
    DWORD StopJob(int mode) override;
    DWORD GetJobStatus(JBR_JOBSTATUS* status) override;
    DWORD GetJobInfo(JBR_JOBINFO* info) override;
    void GetEngineStatus(JBR_STATUS* status) override;
    DWORD CheckSchedules() override;
    bool IsScheduleRunning(long id) override;

    // How often the scheduler looks at the schedules, in milliseconds (tests make it shorter).
    static void SetSchedulerInterval(DWORD milliseconds);

private:
    struct QueuedJob
    {
        long jobId = 0;
        long scheduleId = 0;
        LONGLONG queued = 0;
        JBR_JOBINFO info;
        std::unique_ptr<CJobScript> script;
        std::unique_ptr<CJobStarter> starter;
    };

    DWORD Queue(JBR_JOBINFO& info, long scheduleId);
    void JobThread();
    void RunJob(QueuedJob& job);
    // The account a job runs as (JobAccount.h): the account its script names, logged on before
    // the job runs (a script without the password asks the tray of the user's session for it),
    // else its starter's; the job's error code when the job may not run.
    DWORD AccountOfJob(CJobContext& ctx, CJobScript& script, const CJobStarter& starter, CJobAccount& account);
    void SchedulerThread();
    void SchedulePass();
    // The answer of the question whether missed runs are forgotten, once the user gave it.
    void CheckPurgeAnswer();
    bool IsScheduleQueued(long id);

    CEngineCore& m_core;
    CControl* m_jobControl;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<QueuedJob>> m_queue;
    std::shared_ptr<CJobContext> m_current;
    JBR_JOBINFO m_currentInfo;
    // The final record of the last job that ended (state 0), answered while no job runs.
    std::unique_ptr<JBR_JOBSTATUS> m_lastStatus;
    long m_nextJobId;
    bool m_shutdown;

    std::mutex m_passLock;       // one schedule pass at a time
    LONGLONG m_schedulerStart;   // runs due before this were counted as missed, not run
    ULONGLONG m_purgeAsked;      // when the purge question was asked (0: no question open)
    std::thread m_jobThread;
    std::thread m_schedulerThread;
};

} // namespace vyxeng
