// The start-up wizard's roads through the real engine service: a first local backup of the
// documents finished with Finish and Run is saved, scheduled and run by the service, and a
// restore of what it stored gives the documents' bytes back in another folder.
#include "StartupTestSupport.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include <algorithm>

using namespace startuptest;

namespace {

// Keeps the test apart from earlier runs by emptying the wizard's job folder and its schedules
// both before and after it. Jobs are tracked by log id: SetUp notes the newest id once the cleanup
// is done, and a job counts as finished when a higher id exists and the engine is idle. The test
// takes the device and media name of the backup over into a restore script, which ties the two
// jobs together. TearDown stops a job still running before it deletes the scripts, and lets the
// base fixture go last.
class StartupRoadTest : public BackupJobTest
{
protected:
    void SetUp() override
    {
        BackupJobTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is asked for
        // here before the engine is used.
        if (HasFatalFailure())
            return;
        ClearWizardJobs();
        m_nLogBefore = NewestLog();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when there may be no engine to ask.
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
        // Schedules() returns its own vector, so deleting in the engine does not disturb the loop.
        // Paths are compared without regard to case.
        for (const JBR_SCHEDULE& s : Schedules())
            if (_wcsnicmp(s.scriptPath, folder.c_str(), folder.size()) == 0)
                Engine()->JbrDeleteSchedule(s.id);
        WIN32_FIND_DATAW fd = {};
        HANDLE h = ::FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
        // The search fails when the folder does not exist yet; then there is nothing to delete.
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ::DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
    }
    // Walks the whole log through the engine's cursor and takes the maximum, so the order of the
    // entries does not matter. An empty log gives 0.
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
    // The documents of the test: the fixture's letter and a larger file of this run's own.
    std::string bytes(200 * 1024, '\0');
    // The i / 613 term keeps the data from repeating every 256 bytes: byte 768 is one more than
    // byte 0 (modulo 256). The process id shifts the whole pattern from run to run.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 131 + i / 613 + ::GetCurrentProcessId()) & 0xFF);
    const std::wstring unique = L"road" + std::to_wstring(::GetCurrentProcessId()) + L".bin";
    DocumentsFile(unique, bytes);
    // The two clock readings enclose the moment the wizard computes the start time: it must lie
    // between before + 89940 and after + 90000 seconds.
    const LONGLONG before = _time64(NULL);
    const std::wstring script = MakeJob(L"FirstBackup", false, true);
    const LONGLONG after = _time64(NULL);
    ASSERT_TRUE(vyxtest::Exists(script));
    bool bScheduled = false;
    for (const JBR_SCHEDULE& s : Schedules())
        if (_wcsicmp(s.scriptPath, script.c_str()) == 0) {
            bScheduled = true;
            EXPECT_EQ(4, s.schMode);
            EXPECT_EQ(std::wstring(L"FirstBackup"), std::wstring(s.schName));
            for (int day = 0; day < 7; day++)
                EXPECT_EQ(1, s.dayOfWeekMask[day]) << "day " << day;
            EXPECT_GE(s.startTime, before + 25 * 3600 - 60) << "25 hours ahead";
            EXPECT_LE(s.startTime, after + 25 * 3600);
        }
    EXPECT_TRUE(bScheduled) << "the engine holds the schedule";
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(script.c_str()));
    EXPECT_EQ(L"FirstBackup", std::wstring(saved.SessionName));
    EXPECT_EQ(*m_tree / L"Dev", std::wstring(saved.DeviceUnit));
    EXPECT_EQ((std::set<std::wstring>{L"+" + Documents()}), backuptest::SelectionList(saved));
    // Both conditions are needed: the engine is also idle before the job starts, and a log entry
    // alone does not show that the job has ended.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog() > m_nLogBefore && backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs,
                                   "the backup the wizard started"));
    JBR_LOG_INFO info = {};
    long cursor = 0;
    JBR_LOG_INFO newest = {};
    // Keeps the entry with the highest id, which is the backup just run.
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId >= newest.logId)
            newest = info;
    EXPECT_EQ(1, newest.jobType);
    EXPECT_GE(newest.files_finished, 1) << "the document was backed up";
    EXPECT_EQ(0, newest.numErrors);
    EXPECT_TRUE(vyxtest::Exists(script)) << "the wizard's job stays (not removed on completion)";

    // What the service stored comes back, byte for byte, in another folder.
    vyxtest::TempDir out;
    CJobScript restore;
    restore.JobType = 3;
    restore.DeviceClassId = m_device.classId;
    restore.DeviceId = m_device.deviceId;
    restore.DeviceName = m_device.name;
    // The media name comes from the saved backup script, so the restore reads what this backup
    // wrote.
    restore.MediaName = saved.MediaName;
    restore.RestoreLocation = 1;
    restore.RestoreRedirect = out.Path().c_str();
    restore.Select(Documents().c_str());
    CString restorePath;
    // The path goes in empty; SaveScript fills it in, and the job below is started from it.
    ASSERT_EQ(0u, restore.SaveScript(restorePath));
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    wcsncpy_s(job->scriptPath, restorePath, _TRUNCATE);
    job->removeOnComplete = 1;
    // A fresh mark taken before the start; against m_nLogBefore the backup's own entry would
    // already end the wait.
    const long nBackupLog = NewestLog();
    ASSERT_EQ(0u, Engine()->JbrJobStart(job.get()));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog() > nBackupLog && backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs,
                                   "the restore"));
    const std::wstring docs = Documents();
    // The restore puts the original path below the target folder without the drive's colon:
    // C:\Docs comes back as C\Docs.
    const std::wstring below = out.Path() + L"\\" + docs.substr(0, 1) + docs.substr(2);
    EXPECT_TRUE(vyxtest::ReadBytes(below + L"\\" + unique) == bytes) << "the run's file byte-equal";
    EXPECT_EQ("a letter to back up", vyxtest::ReadBytes(below + L"\\letter.txt"));
    EXPECT_FALSE(vyxtest::Exists(std::wstring(restorePath.GetString()))) << "the restore's script went with the job";
}
