// The engine core's seam for the job runner: a runner built at start gets the job calls, works
// through engine objects of its own that do not hold the engine up, and is shut down at the end.
#include "EngineTestEnv.h"
#include "EngineCore.h"

#include <atomic>

using namespace engtest;

namespace {

// Puts a recording job runner into the engine and checks that the client's job, status and
// schedule calls reach it. The engine builds the runner itself through a factory, so the tests
// hold no pointer to it and read what it saw from the global g_runner. The fixture sets the
// factory before the engine starts and clears it after the engine ends. The runner keeps a single
// running flag, which decides its answers to starting, stopping, status and schedule questions.
struct RunnerSeen
{
    std::atomic<int> started{0}, shutdowns{0};
    std::wstring script;
    DWORD devicesSeen = 0;
};
RunnerSeen g_runner;

// A runner that takes one job and records what it was given.
class RecordingRunner : public vyxeng::IJobRunner
{
public:
    explicit RecordingRunner(vyxeng::CEngineCore& core) : m_core(core)
    {
        // Its own engine object, as a job thread has.
        if (JbrAllocateControl(&m_control) == 0)
            core.MarkInternal(m_control);
    }
    void Shutdown() override
    {
        ++g_runner.shutdowns;
        if (m_control)
            JbrReleaseControl(m_control);
        m_control = nullptr;
    }
    DWORD StartJob(JBR_JOBINFO* info) override
    {
        // Refused before anything is recorded, so a second start leaves the counter and the
        // caller's record as they were.
        if (m_running)
            return JBR_E_BUSY;
        m_running = true;
        ++g_runner.started;
        g_runner.script = info->scriptPath;
        info->jobId = 77;
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        // This calls back into the engine while the client's JbrJobStart is still under way, so
        // the engine must be able to answer then.
        if (m_control && m_control->JbrGetDevices(-1, devices.get()) == 0)
            g_runner.devicesSeen = static_cast<DWORD>(devices->numDevices);
        return 0;
    }
    DWORD StopJob(int) override
    {
        if (!m_running)
            return JBR_E_NO_JOB;
        m_running = false;
        return 0;
    }
    DWORD GetJobStatus(JBR_JOBSTATUS* status) override
    {
        ZeroMemory(status, sizeof(*status));
        status->jobType = 1;
        status->state = m_running ? 2 : 0;
        return 0;
    }
    DWORD GetJobInfo(JBR_JOBINFO* info) override
    {
        if (!m_running)
            return JBR_E_NO_JOB;
        info->jobId = 77;
        return 0;
    }
    void GetEngineStatus(JBR_STATUS* status) override { status->jobInProgress = m_running ? 1 : 0; }
    DWORD CheckSchedules() override { return 0; }
    // Answers for schedule 1 alone, which is why the test asserts that its new schedule got that
    // id.
    bool IsScheduleRunning(long id) override { return m_running && id == 1; }

private:
    vyxeng::CEngineCore& m_core;
    CControl* m_control = nullptr;
    bool m_running = false;
};

std::unique_ptr<vyxeng::IJobRunner> MakeRunner(vyxeng::CEngineCore& core)
{
    return std::unique_ptr<vyxeng::IJobRunner>(new RecordingRunner(core));
}

class EngineCoreTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Only the counters are reset here; script and devicesSeen have meaning once the test has
        // started a job.
        g_runner.started = 0;
        g_runner.shutdowns = 0;
        vyxeng::CEngineCore::SetJobRunnerFactory(MakeRunner);
        EngineTest::SetUp();
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        vyxeng::CEngineCore::SetJobRunnerFactory(nullptr);
    }
};

TEST_F(EngineCoreTest, AJobRunnerTakesTheJobCalls)
{
    CreateDirectoryW((m_dir / L"Scripts").c_str(), NULL);
    const std::wstring script = m_dir.WriteFile(L"Scripts\\job.scr", "[jobInfo]\r\n");
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    wcscpy(job->scriptPath, script.c_str());
    ASSERT_EQ(0u, m_ctl->JbrJobStart(job.get()));
    EXPECT_EQ(1, g_runner.started.load());
    EXPECT_EQ(script, g_runner.script);
    EXPECT_EQ(77, job->jobId);
    EXPECT_EQ(1u, g_runner.devicesSeen) << "the runner reaches the engine through its own engine object";
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrJobStart(job.get()));

    JBR_STATUS status = {};
    ASSERT_EQ(0u, m_ctl->JbrGetStatus(&status));
    EXPECT_EQ(1, status.jobInProgress);
    std::unique_ptr<JBR_JOBSTATUS> js(new JBR_JOBSTATUS());
    ASSERT_EQ(0u, m_ctl->JbrJobGetStatus(js.get()));
    EXPECT_EQ(2, js->state);
    EXPECT_EQ(0u, m_ctl->JbrCheckSchedule());

    // A schedule whose job runs shows it and is not changed meanwhile.
    std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
    wcscpy(r->scriptPath, script.c_str());
    r->schMode = 1;
    long id = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));
    ASSERT_EQ(1, id);
    ASSERT_EQ(0u, m_ctl->JbrGetSchedule(id, r.get()));
    EXPECT_EQ(1, r->schStatus) << "its job runs";
    // r was just filled by JbrGetSchedule, so it names the existing schedule and the refusal comes
    // from its running job.
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrModifySchedule(r.get()));
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrDeleteSchedule(id));

    ASSERT_EQ(0u, m_ctl->JbrJobStop(1));
    EXPECT_EQ(JBR_E_NO_JOB, m_ctl->JbrJobStop(1));
    // Stopping the job cleared the running flag, so the deletion refused above now succeeds.
    EXPECT_EQ(0u, m_ctl->JbrDeleteSchedule(id));
}

TEST_F(EngineCoreTest, TheRunnersEngineObjectDoesNotHoldTheEngineUp)
{
    EXPECT_EQ(JBR_E_BUSY, JbrDeinitControl()) << "the client's object does";
    EXPECT_EQ(0, g_runner.shutdowns.load());
    Restart();  // releases the client's object, ends and starts the engine
    // The restart has already built a second runner, but that one is shut down in TearDown, so the
    // count here is 1.
    EXPECT_EQ(1, g_runner.shutdowns.load()) << "the runner was shut down before the engine ended";
    EXPECT_EQ(0u, m_ctl->JbrPing());
}

} // namespace
