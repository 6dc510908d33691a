// Image jobs of the engine service, carried out by the imaging tool: a job script as the main
// application's disaster-recovery wizard writes it, run by a schedule of the service (over COM)
// or started at once, images the source test drive; a differential on it, the job's stop and the
// schedule's time-out through the tool's cancel, a tool that refuses the job or is already
// running, an image restore job, and the tool's log in the job's log.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <time.h>
#include "CJobScript.h"
#include "DrTestDrives.h"
#include "RekovoApp.h"
#include "TestEngine.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"

using namespace drtest;

namespace {

std::wstring Tool()
{
    return vyxtest::ProgramPath(L"DR\\Rekovo64.exe");
}

class EngineImageJobTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(vyxtest::TestEngine::StartSuite());
        ASSERT_EQ(0u, vyxtest::RunProgram(Tool(), L"-install")) << "the imaging engine's service";
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(0u, vyxtest::RunProgram(Tool(), L"-uninstall"));
        vyxtest::TestEngine::EndSuite();
    }
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(NULL, COINIT_MULTITHREADED)));
        m_com = true;
        ASSERT_TRUE(m_engine.Start());
        Empty(kSource);
        Empty(kStore);
        m_name = L"DrJob" + std::to_wstring(::GetCurrentProcessId());
        m_logBefore = NewestLog().logId;
    }
    void TearDown() override
    {
        if (Engine()) {
            if (!Idle()) {
                Engine()->JbrJobStop(1);
                vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kImageJobMs, "the engine idle");
            }
            for (long id : m_schedules)
                Engine()->JbrDeleteSchedule(id);
            for (const std::wstring& s : m_scripts)
                ::DeleteFileW(s.c_str());
        }
        m_engine.Stop();
        Empty(kSource);
        Empty(kStore);
        if (m_com)
            ::CoUninitialize();
    }
    CControl* Engine() const { return m_engine.Control(); }

    bool Idle()
    {
        std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
        JBR_STATUS engine = {};
        return Engine()->JbrJobGetStatus(status.get()) == 0 && status->state == 0 && Engine()->JbrGetStatus(&engine) == 0 &&
               engine.jobInProgress == 0 && engine.queueCount == 0;
    }
    std::wstring StatusText()
    {
        std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
        return Engine()->JbrJobGetStatus(status.get()) == 0 ? std::wstring(status->status) : std::wstring();
    }
    JBR_LOG_INFO NewestLog()
    {
        JBR_LOG_INFO newest = {}, info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId >= newest.logId)
                newest = info;
        return newest;
    }
    std::string LogText(long id)
    {
        std::vector<wchar_t> name(4096, L'\0');
        if (Engine()->JbrGetLogName(id, name.data()) != 0)
            return std::string();
        return vyxtest::ReadBytes(name.data());  // UTF-8
    }
    // The job's log once the engine is idle again after a new log appeared.
    JBR_LOG_INFO WaitForJob(const char* what)
    {
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId > m_logBefore && Idle(); }, vyxtest::budget::kImageJobMs, what));
        const JBR_LOG_INFO log = NewestLog();
        m_logBefore = log.logId;
        return log;
    }

    // The selection key of the source drive as the wizard builds it from the tool's enumeration:
    // disk index, ".", volume index, "[" and the identifier with "|" for "\".
    std::wstring SourceKey()
    {
        vyxtest::TempDir dir;
        const std::wstring script = dir.WriteFile(L"drparams.tmp", "[drparams]\r\ncommand=2\r\nsyncsend=e\r\n");
        EXPECT_EQ(0u, vyxtest::RunProgram(Tool(), L"-input \"" + script + L"\"", vyxtest::budget::kProgramMs));
        for (int d = 0; d < 4; ++d)
            for (int v = 0; v < 26; ++v) {
                const std::wstring key = L"DRV" + std::to_wstring(d) + L"VOL" + std::to_wstring(v);
                if (CRekovoApp::ReadIniString(L"drobjects", (key + L".all").c_str(), script).find(L"(R:)") == std::wstring::npos)
                    continue;
                std::wstring id = CRekovoApp::ReadIniString(L"drobjects", (key + L".id").c_str(), script);
                for (wchar_t& c : id)
                    if (c == L'\\')
                        c = L'|';
                return std::to_wstring(d) + L"." + std::to_wstring(v) + L"[" + id;
            }
        ADD_FAILURE() << "the tool lists no volume R:";
        return std::wstring();
    }
    // An image job of the source drive as the DR wizard writes it (selection, destination, name,
    // image options), saved in the engine's folder for new scripts.
    std::wstring SaveImageScript(const std::wstring& key, int type = 0, const std::wstring& base = std::wstring(), int jobType = 6)
    {
        CJobScript s;
        s.JobType = jobType;
        s.Select(key.c_str());
        s.MediaName = m_name.c_str();
        s.DeviceUnit = L"T:\\";
        static const wchar_t* const kExtensions[] = {L"qxf", L"qxd", L"qxi"};
        s.MediaExtension = kExtensions[type];
        s.BaseImageFile = base.c_str();
        s.BaseImageFirst = base.c_str();
        s.OverwriteDR = type == 0 ? 1 : 0;
        s.RekovoType = type;
        s.DRImageType = 0;
        s.DRCompress = 1;
        s.DRVerify = 1;
        s.RunAsLoggedIn = 1;
        CString path;
        EXPECT_EQ(0u, s.SaveScript(path));
        m_scripts.push_back(path.GetString());
        return path.GetString();
    }
    long AddOnceSchedule(const std::wstring& script, LONGLONG start, int timeoutSeconds = 0)
    {
        std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
        ZeroMemory(r.get(), sizeof(*r));
        wcsncpy_s(r->scriptPath, _countof(r->scriptPath), script.c_str(), _TRUNCATE);
        wcsncpy_s(r->schName, _countof(r->schName), m_name.c_str(), _TRUNCATE);
        r->startTime = start;
        r->schMode = 1;
        r->intervalHours = r->intervalDays = r->intervalWeeks = r->intervalMonths = r->dayNumber = 1;
        r->timeoutSecTicks = timeoutSeconds;
        long id = 0;
        EXPECT_EQ(0u, Engine()->JbrAddSchedule(r.get(), &id));
        m_schedules.push_back(id);
        return id;
    }
    JBR_SCHEDULE Schedule(long id)
    {
        std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
        for (int i = 0; Engine()->JbrGetScheduleByIndex(i, r.get()) == 0; ++i)
            if (r->id == id)
                return *r;
        ADD_FAILURE() << "no schedule " << id;
        return JBR_SCHEDULE();
    }
    DWORD StartNow(const std::wstring& script)
    {
        std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
        ZeroMemory(info.get(), sizeof(*info));
        wcsncpy_s(info->scriptPath, _countof(info->scriptPath), script.c_str(), _TRUNCATE);
        return Engine()->JbrJobStart(info.get());
    }
    // The image type the tool reads from an image (0 used sectors).
    std::wstring ImageType(const std::wstring& image)
    {
        vyxtest::TempDir dir;
        const std::wstring script = dir.WriteFile(L"type.tmp", "[drparams]\r\ncommand=1\r\nsyncsend=t\r\nbasimg=" + vyxtest::U8(image) + "\r\n");
        EXPECT_EQ(0u, vyxtest::RunProgram(Tool(), L"-input \"" + script + L"\""));
        return CRekovoApp::ReadIniString(L"drparams", L"imgtype", script);
    }
    // Files of the store matching a pattern.
    std::vector<std::wstring> StoreFiles(const std::wstring& pattern)
    {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW(StorePath(pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return found;
        do
            found.push_back(StorePath(fd.cFileName));
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        return found;
    }
    // A stop (the user's or the schedule's) reaches the tool as its cancel: the tool aborts its
    // image and ends; the job counts as stopped and leaves nothing that looks like an image.
    void ExpectCancelledImage(const JBR_LOG_INFO& log)
    {
        const std::string text = LogText(log.logId);
        EXPECT_EQ(6, log.jobType);
        EXPECT_NE(std::string::npos, text.find("Scripted image cancelled by the caller")) << text;
        EXPECT_NE(std::string::npos, text.find("was stopped")) << text;
        EXPECT_EQ(std::string::npos, text.find("was ended")) << "the tool ended by itself: " << text;
        EXPECT_TRUE(StoreFiles(m_name + L"*").empty()) << "no image and no part of one";
    }

    vyxtest::TestEngine m_engine;
    bool m_com = false;
    std::wstring m_name;
    long m_logBefore = 0;
    std::vector<long> m_schedules;
    std::vector<std::wstring> m_scripts;
};

}  // namespace

TEST_F(EngineImageJobTest, AScheduledImageJobImagesTheDriveAndFilesTheToolsLog)
{
    Put(kSource, L"a\\one.txt", "first");
    Put(kSource, L"two.bin", std::string(200000, 'b'));
    const std::wstring key = SourceKey();
    ASSERT_FALSE(key.empty());
    const std::wstring script = SaveImageScript(key);
    const long schedule = AddOnceSchedule(script, _time64(NULL) + 3);
    EXPECT_FALSE(FileExists(StorePath(m_name + L".qxf"))) << "not before it is due";
    const JBR_LOG_INFO log = WaitForJob("the scheduled image job");
    const std::string text = LogText(log.logId);
    EXPECT_EQ(6, log.jobType);
    EXPECT_EQ(0, log.numErrors) << text;
    const std::wstring image = StorePath(m_name + L".qxf");
    ASSERT_TRUE(FileExists(image)) << text;
    EXPECT_EQ(L"0", ImageType(image)) << "a real image of used sectors";
    // The tool's own log lines are the job's log; the schedule records the run.
    EXPECT_NE(std::string::npos, text.find("Imaging tool: ")) << text;
    EXPECT_NE(std::string::npos, text.find("<<AppStarts>>")) << text;
    EXPECT_NE(std::string::npos, text.find("Image made: T:\\" + vyxtest::U8(m_name) + ".qxf")) << text;
    EXPECT_NE(std::string::npos, text.find("completed successfully")) << text;
    const JBR_SCHEDULE done = Schedule(schedule);
    EXPECT_EQ(1, done.lastStatus);
    EXPECT_EQ(log.logId, done.lastLogId);

    // A differential image on it, started at once: a new file named after its start.
    Put(kSource, L"three.txt", "changed");
    ASSERT_EQ(0u, StartNow(SaveImageScript(key, 1, image)));
    const JBR_LOG_INFO diff = WaitForJob("the differential image job");
    EXPECT_EQ(0, diff.numErrors) << LogText(diff.logId);
    const std::vector<std::wstring> diffs = StoreFiles(m_name + L"-*.qxd");
    ASSERT_EQ(1u, diffs.size()) << LogText(diff.logId);
    EXPECT_EQ(L"0", ImageType(diffs[0])) << "the base image's type";
    EXPECT_TRUE(FileExists(image)) << "the base image stays";
}

TEST_F(EngineImageJobTest, StoppingTheJobCancelsTheToolsImage)
{
    PutSparse(kSource, L"huge.bin", 6ull << 30, {{0, "x"}});
    const std::wstring key = SourceKey();
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(0u, StartNow(SaveImageScript(key)));
    // The tool's progress broadcasts reach the engine's job status.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return StatusText().find(L"Imaging: ") == 0; }, vyxtest::budget::kImageJobMs,
                                   "the tool's progress in the job's status"));
    EXPECT_NE(std::wstring::npos, StatusText().find(L" %"));
    ASSERT_EQ(0u, Engine()->JbrJobStop(1));
    ExpectCancelledImage(WaitForJob("the stopped image job"));
}

TEST_F(EngineImageJobTest, AJobPastItsSchedulesTimeOutIsCancelled)
{
    // Large enough that the tool is still imaging when the schedule's six seconds are up, also on
    // a quiet machine (6 GB took about six seconds there).
    PutSparse(kSource, L"huge.bin", 24ull << 30, {{0, "x"}});
    const std::wstring key = SourceKey();
    ASSERT_FALSE(key.empty());
    const long schedule = AddOnceSchedule(SaveImageScript(key), _time64(NULL) + 2, 6);
    const JBR_LOG_INFO log = WaitForJob("the timed-out image job");
    EXPECT_NE(std::string::npos, LogText(log.logId).find("ran longer than its schedule allows")) << LogText(log.logId);
    ExpectCancelledImage(log);
    EXPECT_EQ(5, Schedule(schedule).lastStatus) << "the run counts as stopped";
}

TEST_F(EngineImageJobTest, AStopThatComesOnceTheImageIsCompleteLeavesACompleteJob)
{
    // The stop of a schedule's time-out or of the user, once the image has its name (the tool
    // still ends, or the engine reads its log): too late to stop anything.
    Put(kSource, L"two.bin", std::string(400000, 'b'));
    const std::wstring key = SourceKey();
    ASSERT_FALSE(key.empty());
    const std::wstring image = StorePath(m_name + L".qxf");
    ASSERT_EQ(0u, StartNow(SaveImageScript(key)));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return FileExists(image); }, vyxtest::budget::kImageJobMs, "the image named"));
    const DWORD stop = Engine()->JbrJobStop(1);
    const JBR_LOG_INFO log = WaitForJob("the image job stopped once its image was complete");
    ASSERT_EQ(0u, stop) << "the stop reached the job before it ended";
    const std::string text = LogText(log.logId);
    EXPECT_NE(std::string::npos, text.find("image job completed successfully")) << text;
    EXPECT_EQ(std::string::npos, text.find("was stopped")) << text;
    EXPECT_NE(std::string::npos, text.find("the job counts as complete")) << text;
    EXPECT_EQ(0, log.numErrors) << text;
    ASSERT_TRUE(FileExists(image)) << text;
    EXPECT_FALSE(FileExists(image + L".part"));
    EXPECT_EQ(L"0", ImageType(image)) << "a complete image";
}

TEST_F(EngineImageJobTest, AToolThatRefusesOrCannotRunFailsTheJob)
{
    Put(kSource, L"a.txt", "a");
    // A volume that is not there: the tool refuses the job script.
    ASSERT_EQ(0u, StartNow(SaveImageScript(L"0.0[NOT|THIS|VOLUME")));
    JBR_LOG_INFO log = WaitForJob("the refused image job");
    std::string text = LogText(log.logId);
    EXPECT_EQ(2, log.numErrors) << text;
    EXPECT_NE(std::string::npos, text.find("refused the job")) << text;
    EXPECT_NE(std::string::npos, text.find("disk or volume of the selection was not found")) << "the tool's reason: " << text;
    EXPECT_TRUE(StoreFiles(m_name + L"*").empty());

    // Another imaging tool runs: this one ends at once.
    const std::wstring key = SourceKey();
    HANDLE running = ::CreateSemaphoreW(NULL, 0, 1, L"Global\\Rekovo.Instance");
    ASSERT_TRUE(running != NULL);
    ASSERT_EQ(0u, StartNow(SaveImageScript(key)));
    log = WaitForJob("the image job beside another tool");
    ::CloseHandle(running);
    text = LogText(log.logId);
    EXPECT_LE(1, log.numErrors) << text;
    EXPECT_NE(std::string::npos, text.find("already running")) << text;
    EXPECT_TRUE(StoreFiles(m_name + L"*").empty());

    // An image restore job is refused with its reason: the tool restores only from its wizard.
    ASSERT_EQ(0u, StartNow(SaveImageScript(key, 0, std::wstring(), 8)));
    log = WaitForJob("the image restore job");
    EXPECT_EQ(8, log.jobType);
    EXPECT_NE(std::string::npos, LogText(log.logId).find("restore wizard")) << LogText(log.logId);
    EXPECT_EQ(std::string::npos, LogText(log.logId).find("Imaging tool: "));
}
