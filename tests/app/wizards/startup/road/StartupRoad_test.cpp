// The start-up wizard's roads through the real engine service: a first local backup of the
// documents finished with Finish and Run is saved, scheduled and run by the service.
#include "StartupTestSupport.h"
#include "TestFiles.h"
#include <algorithm>

using namespace startuptest;

namespace {

class StartupRoadTest : public BackupJobTest
{
protected:
    void SetUp() override
    {
        BackupJobTest::SetUp();
        if (HasFatalFailure())
            return;
        ClearWizardJobs();
        m_nLogBefore = NewestLog();
    }
    void TearDown() override
    {
        if (Engine() != NULL) {
            JBR_STATUS status = {};
            if (Engine()->JbrGetStatus(&status) == 0 && status.jobInProgress != 0) {
                Engine()->JbrJobStop(1);
                vyxtest::WaitUntil([&] { return backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs, "the engine idle");
            }
            ClearWizardJobs();
        }
        BackupJobTest::TearDown();
    }
    // The service's data is shared by the run: the wizard's jobs and their schedules go.
    void ClearWizardJobs()
    {
        const std::wstring folder = WizardFolder();
        for (const JBR_SCHEDULE& s : Schedules())
            if (_wcsnicmp(s.scriptPath, folder.c_str(), folder.size()) == 0)
                Engine()->JbrDeleteSchedule(s.id);
        WIN32_FIND_DATAW fd = {};
        HANDLE h = ::FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ::DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
    }
    long NewestLog()
    {
        JBR_LOG_INFO info = {};
        long cursor = 0, nNewest = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            nNewest = std::max(nNewest, info.logId);
        return nNewest;
    }
    long m_nLogBefore = 0;
};

} // namespace

TEST_F(StartupRoadTest, FinishAndRunSavesSchedulesAndRunsTheFirstBackupInTheService)
{
    const std::wstring script = MakeJob(L"FirstBackup", false, true);
    ASSERT_TRUE(vyxtest::Exists(script));
    bool bScheduled = false;
    for (const JBR_SCHEDULE& s : Schedules())
        if (_wcsicmp(s.scriptPath, script.c_str()) == 0) {
            bScheduled = true;
            EXPECT_EQ(4, s.schMode);
            EXPECT_EQ(std::wstring(L"FirstBackup"), std::wstring(s.schName));
        }
    EXPECT_TRUE(bScheduled) << "the engine holds the schedule";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog() > m_nLogBefore && backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs,
                                   "the backup the wizard started"));
    JBR_LOG_INFO info = {};
    long cursor = 0;
    JBR_LOG_INFO newest = {};
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId >= newest.logId)
            newest = info;
    EXPECT_EQ(1, newest.jobType);
    EXPECT_GE(newest.files_finished, 1) << "the document was backed up";
    EXPECT_EQ(0, newest.numErrors);
    EXPECT_TRUE(vyxtest::Exists(script)) << "the wizard's job stays (not removed on completion)";
}
