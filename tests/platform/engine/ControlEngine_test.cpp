// The engine interface's start and end, and the members about the engine, the product, the
// system, jobs and identifiers.
#include "EngineTestEnv.h"
#include "EngineCore.h"

using namespace engtest;

namespace {

// A job runner factory that makes none: the engine then runs no jobs.
std::unique_ptr<vyxeng::IJobRunner> NoRunner(vyxeng::CEngineCore&)
{
    // An empty pointer is a valid answer here. An engine started with this factory runs on without
    // a runner and answers a job start with JBR_E_JOBS_UNAVAILABLE.
    return std::unique_ptr<vyxeng::IJobRunner>();
}

// The fixture adds nothing to EngineTest, which supplies m_ctl and m_dir. A body starts with the
// engine started once and one object in m_ctl. A test that takes these down puts both back before
// it ends.
class ControlEngineTest : public EngineTest
{
};

TEST_F(ControlEngineTest, StartAndEndAreCountedAndGuarded)
{
    EXPECT_EQ(0u, m_ctl->JbrPing());
    // At this point the start count is one, so this call would really end the engine, and the live
    // m_ctl blocks it.
    EXPECT_EQ(JBR_E_BUSY, JbrDeinitControl()) << "an engine object is still allocated";
    EXPECT_EQ(0u, m_ctl->JbrPing()) << "the refused end changed nothing";

    // A second start is counted: the first end leaves the engine running.
    ASSERT_EQ(0u, JbrInitControl());
    // The count goes from two to one here. This end succeeds although m_ctl is still allocated,
    // because it does not stop the engine.
    EXPECT_EQ(0u, JbrDeinitControl());
    EXPECT_EQ(0u, m_ctl->JbrPing());

    CControl* second = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&second));
    EXPECT_NE(m_ctl, second);
    EXPECT_EQ(0u, JbrReleaseControl(second));
    // The address of a local variable is not null, so the refusal cannot come from a null check.
    // The engine has to recognise the objects it handed out.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, JbrReleaseControl(reinterpret_cast<CControl*>(&second)))
        << "an object the engine did not allocate";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, JbrAllocateControl(nullptr));
}

TEST_F(ControlEngineTest, NothingWorksBeforeTheStart)
{
    // The object has to go before the end, which otherwise answers JBR_E_BUSY. Clearing m_ctl
    // leaves no stale pointer behind if a later ASSERT leaves the body early.
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());
    CControl* control = nullptr;
    EXPECT_EQ(JBR_E_NOT_INITIALIZED, JbrAllocateControl(&control));
    EXPECT_EQ(nullptr, control);
    // An end without a start is refused, so the count cannot drop below zero and the next start
    // counts as the first.
    EXPECT_EQ(JBR_E_NOT_INITIALIZED, JbrDeinitControl());
    // This restores what the fixture had set up, one start and one object in m_ctl.
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
}

TEST_F(ControlEngineTest, TheDataFolderIsMadeWithTheLocalDevice)
{
    // The empty entry checks the data folder itself. The test creates none of these paths, so they
    // must come from the start made before the body.
    for (const wchar_t* sub : {L"", L"\\engine.db", L"\\Logs", L"\\Catalogs", L"\\Devices\\Local"})
        EXPECT_TRUE(Exists(EngineFolder() + sub)) << Narrow(EngineFolder() + sub);
}

TEST_F(ControlEngineTest, TheSettingsCanMoveTheDataFolder)
{
    // The engine is taken down before the settings are written, so that the next start finds the
    // new folder in them.
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    // The test never creates this folder. The database found in it later shows that the engine
    // did.
    const std::wstring moved = m_dir / L"Elsewhere";
    m_dir.WriteFile(L"Config\\Vyxconfig.ini", "[configuration]\r\nbaseDataDir=" + Narrow(moved) + "\r\n");
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
    EXPECT_TRUE(Exists(moved + L"\\engine.db"));
    EXPECT_EQ(moved + L"\\Devices\\Local", std::wstring(LocalDevice().name)) << "the local device lives in the data folder";
}

TEST_F(ControlEngineTest, StatusOemAndSystemRecords)
{
    JBR_STATUS status;
    // With each byte set to 0x5A, a field the engine fails to write is not zero, so the zero
    // checks prove that it was filled in.
    memset(&status, 0x5A, sizeof(status));
    EXPECT_EQ(0u, m_ctl->JbrGetStatus(&status));
    EXPECT_EQ(0, status.jobInProgress);
    EXPECT_EQ(0, status.jobSuspended);
    EXPECT_EQ(0, status.queueCount);

    std::unique_ptr<JBR_OEM_INFO> oem(new JBR_OEM_INFO());
    EXPECT_EQ(0u, m_ctl->JbrGetOEMInfo(oem.get()));
    EXPECT_STREQ(L"Vyx", oem->oemProductPrefix);
    EXPECT_STREQ(L"Zelq Online Backup", oem->oemProductName);
    EXPECT_STREQ(L"qzd", oem->oemBackupFileExt[0]);

    JBR_OS_INFO os = {};
    EXPECT_EQ(0u, m_ctl->JbrGetOSInfo(&os));
    EXPECT_EQ(6u, os.osMajor) << "the test prefix is Windows 7";
    EXPECT_EQ(1u, os.osMinor);
    EXPECT_EQ(static_cast<unsigned long>(VER_PLATFORM_WIN32_NT), os.osPlatformId);
    // Version 6.1 also sets bIsVista, so the flag does not stand for version 6.0 alone.
    EXPECT_EQ(1, os.bIsVista);
    EXPECT_NE(os.bIsWorkstation, os.bIsServer);

    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetStatus(nullptr));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetOEMInfo(nullptr));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetOSInfo(nullptr));
}

TEST_F(ControlEngineTest, PriorityIsKeptAcrossARestart)
{
    unsigned long priority = 99;
    EXPECT_EQ(0u, m_ctl->JbrGetPriority(&priority));
    EXPECT_EQ(static_cast<unsigned long>(JBR_PRIORITY_NORMAL), priority);
    EXPECT_EQ(0u, m_ctl->JbrSetPriority(JBR_PRIORITY_LOW));
    // The refused value comes after the accepted one and before the restart. The read after the
    // restart then checks two things at once, that LOW was kept and that 5 did not replace it.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSetPriority(5));
    Restart();
    EXPECT_EQ(0u, m_ctl->JbrGetPriority(&priority));
    EXPECT_EQ(static_cast<unsigned long>(JBR_PRIORITY_LOW), priority) << "the refused value changed nothing";
}

TEST_F(ControlEngineTest, JobsAreRefusedUntilAJobRunnerIsThere)
{
    // The factory has to be set before the restart, since the new engine takes its runner from it.
    // Resetting it right afterwards does not give the running engine a runner, and keeps NoRunner
    // away from later tests.
    vyxeng::CEngineCore::SetJobRunnerFactory(NoRunner);
    Restart();
    vyxeng::CEngineCore::SetJobRunnerFactory(nullptr);
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    // The record starts out zeroed, so the script path is empty. The calls that follow each get
    // one check further, from no path to a missing file, a wrong folder and finally the missing
    // runner.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrJobStart(job.get())) << "no script";
    CreateDirectoryW((m_dir / L"Scripts").c_str(), NULL);
    wcscpy(job->scriptPath, (m_dir / L"Scripts\\missing.scr").c_str());
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->JbrJobStart(job.get()));
    // The text is the same as in the script accepted further down, so the place of the file is the
    // one reason for the refusal.
    const std::wstring outside = m_dir.WriteFile(L"job.scr", "[jobInfo]\r\nJobType=1\r\n");
    wcscpy(job->scriptPath, outside.c_str());
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrJobStart(job.get())) << "a script outside the script folders";
    const std::wstring script = m_dir.WriteFile(L"Scripts\\job.scr", "[jobInfo]\r\nJobType=1\r\n");
    wcscpy(job->scriptPath, script.c_str());
    // This is the first script to pass all the path checks. The earlier calls gave other errors
    // without a runner too, so the script is checked before the runner is looked for.
    EXPECT_EQ(JBR_E_JOBS_UNAVAILABLE, m_ctl->JbrJobStart(job.get()));
    // wmemset writes no terminator, so the text is at least 4096 characters long.
    wmemset(job->scriptPath, L'x', 4096);
    EXPECT_EQ(JBR_E_TEXT_TOO_LONG, m_ctl->JbrJobStart(job.get()));

    std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
    memset(status.get(), 0x11, sizeof(*status));
    EXPECT_EQ(0u, m_ctl->JbrJobGetStatus(status.get()));
    EXPECT_EQ(0, status->state) << "no job: idle";
    EXPECT_EQ(0, status->jobType);
    // With no job running, 3 gives JBR_E_NO_JOB and 9 gives an argument error. The argument is
    // therefore checked before the job is looked for.
    EXPECT_EQ(JBR_E_NO_JOB, m_ctl->JbrJobStop(3));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrJobStop(9));
    EXPECT_EQ(JBR_E_NO_JOB, m_ctl->JbrJobGetInfo(job.get()));
    EXPECT_EQ(JBR_E_JOBS_UNAVAILABLE, m_ctl->JbrCheckSchedule());
}

TEST_F(ControlEngineTest, IdentifiersAsText)
{
    const JBR_DEVICE local = LocalDevice();
    SdsId id = local.deviceId;
    // The call takes no buffer length, so the caller must provide enough room. An identifier needs
    // 40 characters and the terminator.
    std::vector<wchar_t> text(4096, L'\0');
    ASSERT_EQ(0u, m_ctl->JbrSdsVariantToString(&id, text.data()));
    EXPECT_EQ(40u, wcslen(text.data()));
    SdsId back = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsStringToVariant(text.data(), &back));
    EXPECT_EQ(0, memcmp(&back, &id, sizeof(id)));

    SdsId untouched;
    // The 0x33 pattern makes a partly written result visible when the text is refused.
    memset(&untouched, 0x33, sizeof(untouched));
    SdsId copy = untouched;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsStringToVariant(L"not an identifier", &copy));
    EXPECT_EQ(0, memcmp(&copy, &untouched, sizeof(copy))) << "a refused text leaves the identifier";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsStringToVariant(nullptr, &copy));
}

TEST_F(ControlEngineTest, UpdatesComeOnlyFromAConfiguredUpdateFolder)
{
    // The variable carries the request in and the kind of update out, so it must be set again
    // before each call. The stale texts show that finding no update empties both buffers.
    int type = JBR_UPDATE_CHECK;
    wchar_t url[512] = L"stale", cmd[512] = L"stale";
    ASSERT_EQ(0u, m_ctl->JbrDetectUpdates(&type, url, cmd));
    EXPECT_EQ(0, type);
    EXPECT_STREQ(L"", url) << "no update folder: no update";
    EXPECT_STREQ(L"", cmd);

    const std::wstring updates = m_dir / L"Updates";
    CreateDirectoryW(updates.c_str(), NULL);
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    // No restart follows, so the next call has to pick up the changed setting in the running
    // engine.
    m_dir.WriteFile(L"Config\\Vyxconfig.ini", "[configuration]\r\nUpdateFolder=" + Narrow(updates) + "\r\n");
    m_dir.WriteFile(L"Updates\\update.ini", "[update]\r\nbuild=1\r\nkind=2\r\ncommand=/quiet\r\n");
    type = JBR_UPDATE_CHECK;
    ASSERT_EQ(0u, m_ctl->JbrDetectUpdates(&type, url, cmd));
    EXPECT_EQ(0, type) << "build 1 is not newer than the running build";
    // The file is unchanged. This request skips the comparison of builds, so build 1 is now
    // offered.
    type = JBR_UPDATE_CHECK_ANY;
    ASSERT_EQ(0u, m_ctl->JbrDetectUpdates(&type, url, cmd));
    EXPECT_EQ(JBR_UPDATE_DOWNLOAD, type);
    // The file names no source, so the address is the update folder with the fixed program name
    // added.
    EXPECT_EQ(updates + L"\\SetupUpdate.exe", std::wstring(url));
    EXPECT_STREQ(L"/quiet", cmd);

    m_dir.WriteFile(L"Updates\\update.ini", "[update]\r\nbuild=500\r\nkind=1\r\nsource=https://www.zelqtek.com/new\r\n");
    type = JBR_UPDATE_CHECK;
    ASSERT_EQ(0u, m_ctl->JbrDetectUpdates(&type, url, cmd));
    EXPECT_EQ(JBR_UPDATE_WEB_PAGE, type);
    EXPECT_STREQ(L"https://www.zelqtek.com/new", url);

    m_dir.WriteFile(L"Updates\\update.ini", "[update]\r\nbuild=500\r\nkind=7\r\n");
    type = JBR_UPDATE_CHECK;
    EXPECT_EQ(JBR_E_DAMAGED, m_ctl->JbrDetectUpdates(&type, url, cmd));
    // The file still holds the damaged kind 7, yet the answer is an argument error, so the request
    // is checked before the file is read.
    type = 5;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrDetectUpdates(&type, url, cmd));
}

// The logon seam of the support library: accepts one account.
BOOL WINAPI FakeLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
{
    // The null test has to stand before the comparisons of the domain, because wcscmp must not get
    // a null pointer. A null, an empty or the matching domain is accepted.
    if (wcscmp(user, L"backup") == 0 && wcscmp(password, L"s3cret") == 0 && (!domain || wcscmp(domain, L"CORP") == 0 || !*domain)) {
        *token = CreateEventW(NULL, FALSE, FALSE, NULL);
        // The token is an event, a real kernel handle, so a caller can close it with CloseHandle
        // like a logon token.
        return TRUE;
    }
    SetLastError(ERROR_LOGON_FAILURE);
    return FALSE;
}

TEST_F(ControlEngineTest, CredentialsAreCheckedThroughTheLogon)
{
    // The previous function is kept and put back on the last line. The checks between are all
    // EXPECT, which do not leave the body, so a failed one cannot skip that step.
    SvcLogonUserFunction previous = ExtSetLogonUserFunction(FakeLogon);
    EXPECT_EQ(0u, m_ctl->JbrCheckCredentials(L"CORP", L"backup", L"s3cret"));
    EXPECT_EQ(JBR_E_LOGON_FAILED, m_ctl->JbrCheckCredentials(L"CORP", L"backup", L"wrong"));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrCheckCredentials(L"CORP", L"", L"s3cret"));
    // A null user must be refused before the logon function is reached, because FakeLogon hands
    // the user straight to wcscmp.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrCheckCredentials(L"CORP", nullptr, L"s3cret"));
    long passed = -1;
    EXPECT_EQ(0u, m_ctl->zelqCheckCredentials(L"CORP", L"backup", L"s3cret", &passed));
    EXPECT_EQ(1, passed);
    // This call keeps its own success apart from the result of the logon. A wrong password returns
    // 0 and sets passed to 0, where JbrCheckCredentials returns an error.
    EXPECT_EQ(0u, m_ctl->zelqCheckCredentials(L"CORP", L"backup", L"wrong", &passed));
    EXPECT_EQ(0, passed);
    ExtSetLogonUserFunction(previous);
}

} // namespace
