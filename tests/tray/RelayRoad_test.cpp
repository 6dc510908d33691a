// The relay from end to end with the engine of the test: a job that runs as an account whose
// script holds no password asks through the tray's handler, the test answers in the tray's
// dialog, the engine checks the logon before the job runs and deletes the relay files; a refused
// or wrong answer fails the job with a line in its log, and the secret is nowhere in clear.
#include "TrayTest.h"
#include "CJobScript.h"
#include "CTrayDlg.h"
#include "TrayIds.h"
#include "TrayNotify.h"
#include "TrayRelay.h"
#include "Vyxw32sup.h"
#include "jobs/Relay.h"
#include <memory>

namespace {

// What the last logon was asked with. These are globals because the replaced logon function is a
// plain function pointer.
std::wstring g_loggedUser, g_loggedDomain, g_loggedPassword;
int g_logons = 0;
// Takes the place of the system's logon. Calls are counted before the password is looked at, so
// refused logons count too. One password is accepted; another fails with the error a real logon
// would set.
BOOL WINAPI FakeLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
{
    ++g_logons;
    g_loggedUser = user ? user : L"";
    g_loggedDomain = domain ? domain : L"";
    g_loggedPassword = password ? password : L"";
    if (g_loggedPassword != L"Right-Pa55") {
        SetLastError(ERROR_LOGON_FAILURE);
        return FALSE;
    }
    // A token as a logon gives it: one the job can be run under.
    return OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token);
}

std::vector<std::wstring> g_written;
// Reports the folder as owned by the administrators (O:BA) with full access for everyone (WD),
// inherited by files and folders (OICI). That is wider than the relay wants, so the engine has to
// write a list of its own, which RecordWrite catches.
bool ReadWider(const std::wstring&, std::wstring& descriptor)
{
    descriptor = L"O:BAD:(A;OICI;FA;;;WD)";
    return true;
}
// Notes folder and descriptor joined by a bar and claims success; the access list on the disk
// stays as it is.
bool RecordWrite(const std::wstring& folder, const std::wstring& descriptor)
{
    g_written.push_back(folder + L"|" + descriptor);
    return true;
}
void NoSleep(DWORD) {}

// Connects the engine of the test to the tray's handler and replaces the logon, the pauses and the
// folder's security, so that the whole way of a question can run without a second account.
class RelayRoadTest : public TrayTest
{
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        if (HasFatalFailure())
            return;
        m_dlg.reset(new CTrayDlg(NULL));
        App().m_pTrayDlg = m_dlg.get();
        g_logons = 0;
        g_written.clear();
        m_oldLogon = ExtSetLogonUserFunction(FakeLogon);
        m_oldSleep = SetRelaySleepFunction(NoSleep);
        vyxeng::SetRelaySecurity(ReadWider, RecordWrite);
        // The first value is how long the engine waits for an answer, in milliseconds; the
        // time-out test shortens it to 1500.
        vyxeng::SetRelayTiming(30000, 50);
        // Registered last: from here on the engine can call the handler, which needs the dialog
        // and the replaced functions in place.
        Engine()->JbrSetNotification(TrayNotificationHandler);
    }
    void TearDown() override
    {
        // Taken out first, so the engine can't call into the dialog deleted below. There is no
        // engine to ask when SetUp failed early.
        if (Engine())
            Engine()->JbrSetNotification(NULL);
        vyxeng::SetRelayTiming(0, 0);
        vyxeng::SetRelaySecurity(nullptr, nullptr);
        SetRelaySleepFunction(m_oldSleep);
        ExtSetLogonUserFunction(m_oldLogon);
        App().m_pTrayDlg = NULL;
        m_dlg.reset();
        TrayTest::TearDown();
    }
    // Runs a backup job as OFFICE\bob (no password in its script); the log's text comes back.
    std::string RunJobAsBob()
    {
        CJobScript script;
        script.JobType = Backup;
        script.RunAsLoggedIn = 0;
        script.RunAsDomain = L"OFFICE";
        script.RunAsUser = L"bob";
        // The empty password is what makes the engine ask the tray.
        script.RunAsPassword = L"";
        const std::wstring folder = EngineSession().DataRoot() + L"\\Scripts";
        CreateDirectoryW(folder.c_str(), NULL);
        // The tick count in the name tells the scripts of successive runs apart.
        CString path((folder + L"\\runas" + std::to_wstring(GetTickCount()) + L".scr").c_str());
        EXPECT_EQ(0u, script.SaveScript(path));
        // The highest log id before the start. The job's own log is recognised by a higher one: if
        // 3 was the last, the wait below looks for 4 or more.
        long before = 0;
        {
            long cursor = 0;
            JBR_LOG_INFO info = {};
            while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
                before = info.logId > before ? info.logId : before;
        }
        // Zeroed by the parentheses, which supplies the terminator that wcsncpy leaves out when it
        // copies its full 4095 characters.
        std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
        wcsncpy(job->scriptPath, path, 4095);
        EXPECT_EQ(0u, Engine()->JbrJobStart(job.get()));
        long newest = 0;
        // A new log alone doesn't mean the job has ended, so the wait also asks for an idle job
        // state, no job in progress and an empty queue. The ids are read afresh at each poll.
        EXPECT_TRUE(vyxtest::WaitUntil([&] {
            long cursor = 0;
            JBR_LOG_INFO info = {};
            std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
            JBR_STATUS e = {};
            newest = 0;
            while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
                newest = info.logId > newest ? info.logId : newest;
            return newest > before && Engine()->JbrJobGetStatus(status.get()) == 0 && status->state == 0 &&
                   Engine()->JbrGetStatus(&e) == 0 && e.jobInProgress == 0 && e.queueCount == 0;
        }, vyxtest::budget::kJobMs, "the job's end"));
        std::vector<wchar_t> name(4096, L'\0');
        // Without a log the text is empty, and the caller's search for its expected line fails.
        if (newest == 0 || Engine()->JbrGetLogName(newest, name.data()) != 0)
            return std::string();
        const std::string bytes = vyxtest::ReadBytes(name.data());
        std::wstring wide;
        // The bytes FF FE mark UTF-16: they are skipped and the rest is halved into characters, so
        // 10 bytes give 4. Without the mark the log is read as UTF-8. The caller gets UTF-8 in
        // both cases.
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
            wide.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        else
            wide = vyxtest::FromU8(bytes);
        return vyxtest::U8(wide);
    }
    std::wstring RelayFolder()
    {
        char folder[SVC_MAX_PATH] = "";
        SvcGetRelayFolder(RelaySession(), folder);
        return vyxtest::FromU8(folder);
    }
    std::unique_ptr<CTrayDlg> m_dlg;
    SvcLogonUserFunction m_oldLogon = NULL;
    RelaySleepFunction m_oldSleep = NULL;
};

TEST_F(RelayRoadTest, AJobWithoutItsPasswordAsksTheTrayAndRunsWithTheAnswer)
{
    std::wstring shownUser;
    // Runs inside the dialog's modal loop while RunJobAsBob waits for the job. The account is read
    // before OK closes the window.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        shownUser = vyxtest::GetText(pDlg->m_hWnd, IDC_RETRY_USER);
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_PASSWORD, L"Right-Pa55");
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_CONFIRM, L"Right-Pa55");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    const std::string log = RunJobAsBob();
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ(L"OFFICE\\bob", shownUser);
    // One logon for the whole job, with the script's account split into user and domain.
    EXPECT_EQ(1, g_logons);
    EXPECT_EQ(L"bob", g_loggedUser);
    EXPECT_EQ(L"OFFICE", g_loggedDomain);
    EXPECT_NE(std::string::npos, log.find("The job runs as OFFICE\\bob")) << log;
    // The relay folder got its access list; the files are gone.
    ASSERT_EQ(1u, g_written.size());
    // A result of 0 means the entry starts with this text. The list is owned by SYSTEM, protected
    // from inheritance (P), and gives SYSTEM and the administrators full access. The comparison
    // stops before the account of the third entry, which depends on who runs the test.
    EXPECT_EQ(0u, g_written[0].find(RelayFolder() + L"|O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;")) << vyxtest::U8(g_written[0]);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((RelayFolder() + L"\\TRelay.tmp").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((RelayFolder() + L"\\TRelay.sig").c_str()));
    EXPECT_EQ(std::string::npos, log.find("Right-Pa55"));
}

TEST_F(RelayRoadTest, ACancelledOrWrongAnswerFailsTheJobWithALogLine)
{
    {
        // The block ends this driver before the next one is made, so one action at a time answers
        // dialogs.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDCANCEL); });
        const std::string log = RunJobAsBob();
        EXPECT_EQ(1, driver.Calls());
        EXPECT_EQ(0, g_logons) << "nothing to log on with";
        EXPECT_NE(std::string::npos, log.find("whose password was not given (the question was cancelled); the job did not run")) << log;
    }
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_PASSWORD, L"Wrong-Pa55");
            vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_CONFIRM, L"Wrong-Pa55");
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        const std::string log = RunJobAsBob();
        // The cancelled run made no logon, so the count of 1 belongs to this run alone.
        EXPECT_EQ(1, g_logons);
        EXPECT_NE(std::string::npos, log.find("The account OFFICE\\bob could not be logged on; the job did not run")) << log;
        EXPECT_EQ(std::string::npos, log.find("Wrong-Pa55"));
    }
}

TEST_F(RelayRoadTest, NoAnswerWithinTheTimeOutFailsTheJob)
{
    // Replaces the 30000 ms of SetUp, so the test needn't sit through the long wait.
    vyxeng::SetRelayTiming(1500, 50);
    Engine()->JbrSetNotification(NULL);  // no tray answers
    const std::string log = RunJobAsBob();
    EXPECT_EQ(0, g_logons);
    EXPECT_NE(std::string::npos, log.find("(no answer came); the job did not run")) << log;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((RelayFolder() + L"\\TRelay.tmp").c_str())) << "deleted at the time-out";
}

} // namespace
