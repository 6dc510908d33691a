// The account a job works under and the commands it runs before and after itself, through real
// jobs of the engine in this process. The logon seam of the support library gives the account of
// the tests a token of this process's user without the administrators' rights, so that the
// rights the job's work and its commands had show: an object hook (on the job thread, as the job
// opens each file) and the command (this program run again) ask whether they are administrators.
#include "JobsFixture.h"

#include "Vyxw32sup.h"

#include <fstream>

namespace {

const wchar_t kAccountDomain[] = L"CORP";
const wchar_t kAccountUser[] = L"backup";
const wchar_t kAccountPassword[] = L"s3cret!";

// The logon seam's answers: the test account with its password gets a token without the
// administrators' rights; a logon that "succeeds" with a handle that is no token (as Wine's
// LogonUserW does for any account) for the user "ghost"; everything else is refused.
BOOL WINAPI TestLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
{
    *token = NULL;
    if (wcscmp(user, L"ghost") == 0) {
        *token = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0xdeadbeef));
        return TRUE;
    }
    // User and password must match exactly, the domain without regard to case; a NULL domain is
    // refused before it is compared.
    if (wcscmp(user, kAccountUser) != 0 || !domain || _wcsicmp(domain, kAccountDomain) != 0 ||
        wcscmp(password, kAccountPassword) != 0) {
        // The caller finds the same error code that a real failed logon leaves.
        SetLastError(ERROR_LOGON_FAILURE);
        return FALSE;
    }
    HANDLE own = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own))
        return FALSE;
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, admins, &size);
    SID_AND_ATTRIBUTES disabled = {admins, 0};
    // The administrators' group becomes a deny-only group in the new token, so a membership check
    // answers no while the user stays the same. The new token is a primary one like the process's
    // own, and it belongs to the caller, as one from LogonUserW would.
    const BOOL ok = CreateRestrictedToken(own, 0, 1, &disabled, 0, NULL, 0, NULL, token);
    CloseHandle(own);
    return ok;
}

// With NULL for the token, CheckTokenMembership takes the thread's impersonation token, or the
// process's token when the thread has none. So the one function serves the hook on a job thread
// that works under an account and the child process that was started under it.
bool ThreadIsAdministrator()
{
    BYTE admins[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, admins, &size);
    BOOL member = FALSE;
    return CheckTokenMembership(NULL, admins, &member) && member;
}

// Guards g_adminAtObject, which the hook fills while a job runs and the test's thread clears and
// reads.
std::mutex g_rightsLock;
std::vector<bool> g_adminAtObject;

// Adds one answer per call. The membership is asked for before the lock is taken, so that the lock
// covers the vector alone.
void RightsHook(const wchar_t*)
{
    const bool admin = ThreadIsAdministrator();
    std::lock_guard<std::mutex> guard(g_rightsLock);
    g_adminAtObject.push_back(admin);
}

std::wstring ThisProgram()
{
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, self, MAX_PATH);
    return self;
}

// A command of a job: this program again, which writes whether it is an administrator to the
// file and ends with the exit code given.
std::wstring RightsCommand(const std::wstring& file, int exitCode)
{
    // The child tests are DISABLED_ so that an ordinary run leaves them out; the first switch lets
    // them run and the filter picks the one. The quoted file and the bare exit code must stay
    // last, because the child reads them from the end of its command line.
    return L"\"" + ThisProgram() + L"\" --gtest_also_run_disabled_tests --gtest_filter=JobCommandChild.DISABLED_TellsItsRights \"" +
           file + L"\" " + std::to_wstring(exitCode);
}

// Runs jobs against a folder device "target" with two source files, while the logon seam and the
// object hook are in place.
class JobAccountTest : public JobsTest
{
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        // The seam is shared by the whole process, so the earlier function is kept for TearDown to
        // put back.
        m_previousLogon = ExtSetLogonUserFunction(TestLogon);
        {
            // The answers are global and outlive a test; without this, checks for an empty list
            // would see those of the test before.
            std::lock_guard<std::mutex> guard(g_rightsLock);
            g_adminAtObject.clear();
        }
        vyxeng::CJobContext::SetObjectHook(RightsHook);
        m_target = AddFolderDevice(L"target");
        Put(L"a.txt", "alpha");
        Put(L"sub\\b.txt", "beta");
    }

    void TearDown() override
    {
        JobsTest::TearDown();
        ExtSetLogonUserFunction(m_previousLogon);
        // The time-out lives in a profile and not in the fixture, so it is put back here for the
        // tests that follow.
        SetCommandTimeout(0);
    }

    static void SetCommandTimeout(DWORD seconds)
    {
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateSystemProfile(&profile));
        EXPECT_EQ(0u, SvcPutProfileDword(profile, "Debug", "CommandTimeout", seconds));
        SvcReleaseSystemProfile(profile);
    }

    // A backup under an account of its own: RunAsLoggedIn = 0 makes the RunAs fields count. The
    // defaults are the account that TestLogon accepts; the refusal test passes other users or
    // passwords, always in the same domain.
    std::unique_ptr<CJobScript> NamedAccountBackup(const wchar_t* user = kAccountUser, const wchar_t* password = kAccountPassword)
    {
        std::unique_ptr<CJobScript> s = BackupScript(m_target);
        s->RunAsLoggedIn = 0;
        s->RunAsDomain = kAccountDomain;
        s->RunAsUser = user;
        s->RunAsPassword = password;
        return s;
    }

    // Gives a copy made under the lock, so that callers can loop over it without holding the lock.
    std::vector<bool> AdminAtObjects()
    {
        std::lock_guard<std::mutex> guard(g_rightsLock);
        return g_adminAtObject;
    }

    SvcLogonUserFunction m_previousLogon = nullptr;
    JBR_DEVICE m_target = {};
};

} // namespace

// The command of the tests: says whether it runs as an administrator and ends with its code.
TEST(JobCommandChild, DISABLED_TellsItsRights)
{
    // The command line ends with the quoted file and the exit code.
    const std::wstring line = GetCommandLineW();
    // Read from the end, as the program's own path is quoted too. For a line ending in
    // "C:\t\before.txt" 3, the last two quotes enclose the file, and _wtoi skips the blank after
    // them and gives 3.
    const size_t close = line.rfind(L'"');
    ASSERT_NE(std::wstring::npos, close);
    const size_t open = line.rfind(L'"', close - 1);
    ASSERT_NE(std::wstring::npos, open);
    const std::wstring file = line.substr(open + 1, close - open - 1);
    const int code = _wtoi(line.c_str() + close + 1);
    {
        // The inner block closes the stream and so writes the text out before ExitProcess, which
        // runs no destructors of this function.
        std::ofstream out(file.c_str(), std::ios::binary);
        out << (ThreadIsAdministrator() ? "administrator" : "no administrator");
    }
    // Ends the process here, so that the exit code is the one asked for and not the test
    // framework's own result.
    ExitProcess(static_cast<UINT>(code));
}

// A command that runs longer than the tests' time-out.
TEST(JobCommandChild, DISABLED_RunsLong)
{
    // Longer than the 20 seconds that the time-out test allows, so a command left running to its
    // end would fail that test.
    Sleep(30000);
}

// ---- Run as ------------------------------------------------------------------------------------

TEST_F(JobAccountTest, TheJobsWorkHasTheRightsOfTheAccountItNames)
{
    // Without these rights at the start, the checks below would hold even if the job never changed
    // its account.
    ASSERT_TRUE(ThreadIsAdministrator()) << "the test program runs as an administrator";
    const JBR_LOG_INFO log = Run(*NamedAccountBackup());
    const std::string text = LogText(log.logId);
    EXPECT_EQ(0, log.numErrors) << text;
    EXPECT_NE(std::string::npos, text.find("The job runs as CORP\\backup")) << text;
    const std::vector<bool> admin = AdminAtObjects();
    // An empty list would let the loop below pass without having checked one object.
    ASSERT_FALSE(admin.empty()) << "the hook saw the objects";
    for (size_t i = 0; i < admin.size(); ++i)
        EXPECT_FALSE(admin[i]) << "object " << i << " was worked on with the administrators' rights";
    EXPECT_TRUE(ThreadIsAdministrator()) << "the test's own thread kept its rights";
    ASSERT_EQ(1u, Sessions(m_target).size());
}

// The counterpart of the test above: the same hook answers yes when no account is named, which
// shows that its no comes from the account.
TEST_F(JobAccountTest, AJobWithoutAnAccountWorksWithTheRightsOfItsCallerInThisProcess)
{
    std::unique_ptr<CJobScript> s = BackupScript(m_target);
    s->RunAsLoggedIn = 1;
    const JBR_LOG_INFO log = Run(*s);
    const std::string text = LogText(log.logId);
    EXPECT_EQ(0, log.numErrors) << text;
    EXPECT_NE(std::string::npos, text.find("The job runs as ")) << text;
    const std::vector<bool> admin = AdminAtObjects();
    ASSERT_FALSE(admin.empty());
    for (size_t i = 0; i < admin.size(); ++i)
        EXPECT_TRUE(admin[i]) << "object " << i;
}

TEST_F(JobAccountTest, AnAccountThatCannotBeTakenOnRefusesTheJobBeforeAnythingIsRead)
{
    struct Case
    {
        const wchar_t* user;
        const wchar_t* password;
        const char* line;
    } cases[] = {
        {kAccountUser, L"wrong", "The account CORP\\backup could not be logged on; the job did not run"},
        {L"nobody", kAccountPassword, "The account CORP\\nobody could not be logged on; the job did not run"},
        // A logon that answers success without a token never lets the job run with the engine's rights.
        {L"ghost", L"any", "The account CORP\\ghost was logged on, but its logon gave no token the job can work under"},
    };
    for (const Case& c : cases) {
        const JBR_LOG_INFO log = Run(*NamedAccountBackup(c.user, c.password));
        const std::string text = LogText(log.logId);
        EXPECT_NE(std::string::npos, text.find(c.line)) << Narrow(c.user) << "\n" << text;
        EXPECT_LT(0, log.numErrors) << Narrow(c.user);
        // The list is not cleared between the rows, so this also covers the rows before.
        EXPECT_TRUE(AdminAtObjects().empty()) << Narrow(c.user) << ": no object was touched";
        EXPECT_TRUE(Sessions(m_target).empty()) << Narrow(c.user) << ": nothing was stored";
    }
}

// ---- Commands before and after a job -----------------------------------------------------------

TEST_F(JobAccountTest, CommandsRunAsTheJobsAccountWithTheirExitCodesInTheLog)
{
    // Neither file exists before the run. Each command writes its own, so the contents tell both
    // that it ran and with what rights.
    const std::wstring before = m_dir / L"before.txt", after = m_dir / L"after.txt";
    std::unique_ptr<CJobScript> s = NamedAccountBackup();
    s->BackupRunBefore = RightsCommand(before, 0).c_str();
    s->BackupRunAfter = RightsCommand(after, 0).c_str();
    const JBR_LOG_INFO log = Run(*s);
    const std::string text = LogText(log.logId);
    EXPECT_EQ(0, log.numErrors) << text;
    EXPECT_EQ(0, log.numWarnings) << text;
    EXPECT_EQ("no administrator", ReadBytes(before)) << "the command before ran with the job account's rights";
    EXPECT_EQ("no administrator", ReadBytes(after)) << "the command after ran with the job account's rights";
    EXPECT_NE(std::string::npos, text.find("The command before the backup (")) << text;
    EXPECT_NE(std::string::npos, text.find(") runs as CORP\\backup")) << text;
    EXPECT_EQ(2u, Count(text, "ended with exit code 0")) << text;
    EXPECT_EQ(1u, Sessions(m_target).size());
}

TEST_F(JobAccountTest, ACommandThatFailsBeforeTheJobKeepsItFromRunningAndOneAfterItIsAWarning)
{
    // In the first row the command before fails: one error and no session. In the second the one
    // after fails: the session stands and one warning is added.
    struct Case
    {
        int beforeCode, afterCode;
        size_t sessions;
        int errors, warnings;
        const char* line;
    } cases[] = {
        {3, 0, 0, 1, 0, "ended with exit code 3; the backup did not run"},
        {0, 5, 1, 0, 1, "The command after the backup ("},
    };
    int run = 0;
    for (const Case& c : cases) {
        // Both names share one number, raised after the second: before0 and after0, then before1
        // and after1. With fresh names a file of the first row cannot answer for the second.
        const std::wstring before = m_dir / (L"before" + std::to_wstring(run) + L".txt");
        const std::wstring after = m_dir / (L"after" + std::to_wstring(run++) + L".txt");
        // The device is shared by the rows, so the sessions are counted as a difference.
        const size_t sessionsBefore = Sessions(m_target).size();
        std::unique_ptr<CJobScript> s = NamedAccountBackup();
        s->BackupRunBefore = RightsCommand(before, c.beforeCode).c_str();
        s->BackupRunAfter = RightsCommand(after, c.afterCode).c_str();
        const JBR_LOG_INFO log = Run(*s);
        const std::string text = LogText(log.logId);
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        EXPECT_EQ(c.errors, log.numErrors) << text;
        EXPECT_EQ(c.warnings, log.numWarnings) << text;
        EXPECT_EQ(c.sessions, Sessions(m_target).size() - sessionsBefore) << text;
        EXPECT_EQ(c.beforeCode == 0, Exists(after)) << "the command after runs only when the job ran";
        if (c.afterCode) {
            EXPECT_NE(std::string::npos, text.find("ended with exit code " + std::to_string(c.afterCode))) << text;
        }
    }
}

TEST_F(JobAccountTest, ACommandThatRunsLongerThanItsTimeOutIsEnded)
{
    SetCommandTimeout(1);
    std::unique_ptr<CJobScript> s = NamedAccountBackup();
    s->BackupRunBefore = (L"\"" + ThisProgram() + L"\" --gtest_also_run_disabled_tests --gtest_filter=JobCommandChild.DISABLED_RunsLong").c_str();
    const ULONGLONG start = GetTickCount64();
    const JBR_LOG_INFO log = Run(*s);
    const std::string text = LogText(log.logId);
    // The bound lies between the time-out of 1 second and the command's own 30, with room for a
    // slow start of the child process.
    EXPECT_LT(GetTickCount64() - start, 20000u) << "the command was ended at its time-out";
    EXPECT_NE(std::string::npos, text.find("did not end within 1 seconds and was ended; the backup did not run")) << text;
    EXPECT_TRUE(Sessions(m_target).empty());
}

TEST_F(JobAccountTest, AJobWithCommandsAndNoAccountOfItsOwnIsRefused)
{
    const std::wstring before = m_dir / L"before.txt";
    // Either command alone is enough for the refusal, and a copy job's commands count as a
    // backup's do. The function in each row sets the one field it is about.
    struct Case
    {
        int type;
        void (*set)(CJobScript&, const CString&);
    } cases[] = {
        {Backup, [](CJobScript& s, const CString& c) { s.BackupRunBefore = c; }},
        {Backup, [](CJobScript& s, const CString& c) { s.BackupRunAfter = c; }},
        {Copy, [](CJobScript& s, const CString& c) { s.CopyRunBefore = c; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> s = BackupScript(m_target);
        s->JobType = c.type;
        // The copy row needs a destination of its own, so that the missing account is what stops
        // it.
        if (c.type == Copy)
            Aim(*s, m_target, L"");
        s->RunAsLoggedIn = 1;
        // The command after the job is given the same file as those before, so one check that the
        // file is missing covers whichever was set.
        c.set(*s, RightsCommand(before, 0).c_str());
        const JBR_LOG_INFO log = Run(*s);
        const std::string text = LogText(log.logId);
        EXPECT_NE(std::string::npos, text.find("The job has commands to run before or after it but no account to run them under")) << text;
        EXPECT_FALSE(Exists(before)) << "no command ran";
        EXPECT_TRUE(AdminAtObjects().empty()) << "nothing of the job ran";
    }
    EXPECT_TRUE(Sessions(m_target).empty());
}
