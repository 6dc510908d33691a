// What the options set in the sheets do when the real engine runs the job: the filter decides
// what a backup stores, a restore lands in the redirect folder, a job mails its log as the log
// page and the e-mail settings say (and a mail that fails is a warning of the log), and no secret
// typed into a page is readable in the script, the system profile or the engine's debug log.
#include "AccountPages.h"
#include "CPropFilter.h"
#include "JobOptionPages.h"
#include "MailPeers.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"
#include "Profile.h"
#include "TestFiles.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"

#include <memory>
#include <vector>

using namespace optest;

namespace {

// Upper bound for one job; Run reports "the job did not end" when the engine is still busy after
// this time.
const DWORD kJobBudgetMs = 60000;

// Fixture that lets the real engine work on a small source tree and on folder devices below its
// data root. A test fills the tree with Put, makes a device with AddFolderDevice, points a script
// at it with Aim and passes the script to Run, which answers the log to check.
class OptionsEffectTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // An empty value removes TZ from the environment, and _tzset makes the C runtime read the
        // zone again, so local times follow the system's time zone and not a leftover setting.
        _wputenv(L"TZ=");
        _tzset();
        m_root = EngineSession().DataRoot();
        m_tree = m_root + L"\\tree";
        CreateDirectoryW(m_tree.c_str(), NULL);
    }

    // Writes one source file and answers its full path. The attributes are set after the bytes,
    // because a file that is already read-only could not be written; 0 leaves the attributes as
    // they were created.
    std::wstring Put(const std::wstring& name, const std::string& bytes, DWORD attributes = 0)
    {
        const std::wstring path = m_tree + L"\\" + name;
        EXPECT_TRUE(vyxtest::WriteBytes(path, bytes));
        if (attributes)
            SetFileAttributesW(path.c_str(), attributes);
        return path;
    }

    // Registers a folder below the data root as a backup device and answers the engine's own entry
    // for it. The add call does not hand back the ids a script needs, so the device list is read
    // afterwards. On failure the test is marked failed and an empty device returned.
    JBR_DEVICE AddFolderDevice(const std::wstring& name)
    {
        const std::wstring folder = m_root + L"\\" + name;
        CreateDirectoryW(folder.c_str(), NULL);
        JBR_DEVICE_DATA data;
        EXPECT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + folder + L"\n").c_str()));
        Instance add = {JBR_INSTANCE_ADD_TYPE | static_cast<DWORD>(JBR_DEVTYPE_FOLDER)};
        EXPECT_EQ(0u, Engine()->JbrSdsAddDevice(add, static_cast<unsigned long>(JBR_DEVTYPE_FOLDER), &data));
        std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
        EXPECT_EQ(0u, Engine()->JbrGetDevices(-1, list.get()));
        // A folder device is listed under its folder's path, so the exact path identifies the new
        // entry among other devices.
        for (int i = 0; i < list->numDevices; ++i)
            if (folder == list->device[i].name)
                return list->device[i];
        ADD_FAILURE() << "no folder device";
        return JBR_DEVICE();
    }

    // Points a script at the device. The medium name is the same for each script, so a restore
    // finds what an earlier backup of the same test wrote.
    static void Aim(CJobScript& script, const JBR_DEVICE& device)
    {
        script.DeviceClassId = device.classId;
        script.DeviceId = device.deviceId;
        script.DeviceName = device.name;
        script.MediaName = L"Weekly";
    }

    // Writes the script under a new numbered name, job1.scr, then job2.scr, so a second save in
    // one test does not replace the first. The path is read back from the string that SaveScript
    // was given.
    std::wstring Save(CJobScript& script)
    {
        CreateDirectoryW((m_root + L"\\Scripts").c_str(), NULL);
        CString path((m_root + L"\\Scripts\\job" + std::to_wstring(++m_scripts) + L".scr").c_str());
        EXPECT_EQ(0u, script.SaveScript(path));
        return std::wstring(path.GetString());
    }

    // True when no job runs and none is queued. A status call that fails counts as busy, so an
    // engine that does not answer ends in the time limit and not in a false "done".
    bool Idle()
    {
        std::unique_ptr<JBR_JOBSTATUS> s(new JBR_JOBSTATUS());
        JBR_STATUS e = {};
        return Engine()->JbrJobGetStatus(s.get()) == 0 && s->state == 0 && Engine()->JbrGetStatus(&e) == 0 &&
               e.jobInProgress == 0 && e.queueCount == 0;
    }

    // Walks through the engine's logs and keeps the one with the highest id, as nothing here
    // relies on the order in which they are listed. Without a log the answer has id 0.
    JBR_LOG_INFO NewestLog()
    {
        JBR_LOG_INFO newest = {}, info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId >= newest.logId)
                newest = info;
        return newest;
    }

    // Saves the script, starts it and waits until the engine is idle again. The newest log id is
    // noted before the start; if it is unchanged afterwards the job wrote no log, and the check
    // fails instead of quietly judging an older job's log.
    JBR_LOG_INFO Run(CJobScript& script)
    {
        const std::wstring path = Save(script);
        const long before = NewestLog().logId;
        std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
        wcsncpy(job->scriptPath, path.c_str(), 4095);
        EXPECT_EQ(0u, Engine()->JbrJobStart(job.get()));
        EXPECT_TRUE(vyxtest::PumpUntil([&] { return Idle(); }, kJobBudgetMs)) << "the job did not end";
        const JBR_LOG_INFO log = NewestLog();
        EXPECT_NE(before, log.logId) << "the job wrote a log";
        return log;
    }

    // Turns a log id into the log's file name and answers the file's raw bytes, both for searching
    // and as the explanation of a failed check.
    std::string LogText(long id)
    {
        std::vector<wchar_t> name(4096, L'\0');
        EXPECT_EQ(0u, Engine()->JbrGetLogName(id, name.data()));
        return vyxtest::ReadBytes(name.data());
    }

    std::wstring m_root, m_tree;
    // Number of scripts saved so far by this test; it gives Save its next file name.
    int m_scripts = 0;
};

// Runs two backups with different filters onto one medium, then restores both to a redirect
// folder. Each file in the tree but the three expected ones breaks exactly one filter rule, so a
// wrong count points at the rule that failed.
TEST_F(OptionsEffectTest, FilterPageDecidesWhatABackupStoresAndRestoreLandsInTheRedirectFolder)
{
    const JBR_DEVICE device = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha");
    Put(L"note.doc", "document");
    Put(L"big.txt", std::string(4096, 'x'));
    Put(L"skip.tmp", "temporary");
    Put(L"hid.txt", "hidden", FILE_ATTRIBUTE_HIDDEN);
    Put(L"ro.txt", "ro", FILE_ATTRIBUTE_READONLY);
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = 1;
    // The second backup must not replace the first: the restore below expects a.txt, which the
    // first run alone stores, next to note.doc.
    backup->BackupWriteMode = 0;
    backup->BackupVerify = 0;
    backup->BackupType = 1;
    backup->Select(m_tree.c_str());
    Aim(*backup, device);
    CPropBackupOptions options(backup.get());
    CPropFilter filter(backup.get());
    // Both pages edit the same script object, so after OK it holds the backup type of one and the
    // filter of the other.
    RunSheet({&options, &filter}, [&](CPropertySheet& sheet) {
        vyxtest::SelectString(ShowPage(sheet, options), IDC_BKOPT_TYPE, LangText(IDS_BKTYPE_FULL));
        HWND h = ShowPage(sheet, filter);
        vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_CHECKED);
        vyxtest::TypeText(h, IDC_FLT_MAX_SIZE, L"2");
        // With the number 2 this unit has to put the limit between 8 and 4096 bytes: note.doc
        // stays in and big.txt falls out.
        vyxtest::SelectItem(h, IDC_FLT_MAX_UNIT, 1);
        vyxtest::SetCheck(h, IDC_FLT_EXCLUDE_CHECK, BST_CHECKED);
        vyxtest::TypeText(h, IDC_FLT_EXCLUDE, L"*.tmp");
        // The attribute list is reached through the page object, which works here because ShowPage
        // has already created the page's window.
        filter.m_attributes.SetCheck(1, TRUE);  // hidden files stay out
    });
    const JBR_LOG_INFO log = Run(*backup);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(3, log.files_finished) << "a.txt, note.doc, ro.txt: " << LogText(log.logId);
    // Only the contents of the stored files count: 5 bytes of "alpha", 8 of "document" and 2 of
    // "ro" make 15.
    EXPECT_EQ(15, log.bytes_finished) << LogText(log.logId);

    // Only .doc files, by the include mask.
    CPropFilter only(backup.get());
    // A new page on the same script adds the include mask to the job that already ran once; of the
    // files in the tree, note.doc alone matches it.
    RunSheet({&only}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, only);
        vyxtest::SetCheck(h, IDC_FLT_INCLUDE_CHECK, BST_CHECKED);
        vyxtest::TypeText(h, IDC_FLT_INCLUDE, L"*.doc");
    });
    const JBR_LOG_INFO docs = Run(*backup);
    EXPECT_EQ(1, docs.files_finished) << LogText(docs.logId);

    // The restore page sends the files to another folder.
    const std::wstring redirect = m_root + L"\\restored";
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = 3;
    Aim(*restore, device);
    restore->Select(m_tree.c_str());
    CPropRestoreOptions where(restore.get());
    RunSheet({&where}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, where);
        // The two choices are set one by one, the old one off and the new one on, so that they are
        // not both checked when the page is read.
        vyxtest::SetCheck(h, IDC_RSOPT_IN_PLACE, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_REDIRECTED, BST_CHECKED);
        vyxtest::TypeText(h, IDC_RSOPT_REDIRECT, redirect);
    });
    EXPECT_EQ(1, restore->RestoreLocation);
    const JBR_LOG_INFO back = Run(*restore);
    EXPECT_EQ(0, back.numErrors) << LogText(back.logId);
    // The restore rebuilds the source path below the redirect folder with the drive letter as a
    // folder and no colon: C:\data\tree becomes <redirect>\C\data\tree. This needs a tree path
    // that starts with a drive letter.
    const std::wstring landed = redirect + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
    EXPECT_EQ("alpha", vyxtest::ReadBytes(landed + L"\\a.txt")) << LogText(back.logId);
    EXPECT_EQ("document", vyxtest::ReadBytes(landed + L"\\note.doc"));
    // These files are in the source tree but were filtered out of both backups, so the restore has
    // nothing to bring back for them.
    EXPECT_FALSE(vyxtest::Exists(landed + L"\\big.txt"));
    EXPECT_FALSE(vyxtest::Exists(landed + L"\\hid.txt"));
    EXPECT_FALSE(vyxtest::Exists(landed + L"\\skip.tmp"));
}

// Sends real mails to local test servers: one accepted with TLS and a login, one held back by the
// notify option, and one stopped by a certificate that is not accepted.
TEST_F(OptionsEffectTest, AJobMailsItsLogAsTheLogPageSays)
{
    mailtest::MailPeers peers;
    ASSERT_TRUE(peers.Load());
    // The job has to accept the certificate of the "Starttls" server, so the test's root must be
    // trusted before the first run.
    ASSERT_TRUE(peers.TrustTestRoot());
    const JBR_DEVICE device = AddFolderDevice(L"mailed");
    Put(L"a.txt", "alpha");
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = 1;
    backup->Select(m_tree.c_str());
    Aim(*backup, device);
    backup->LogWriteOpt = 3;
    CPropLog log(backup.get(), false);
    RunSheet(
        {&log},
        [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, log);
            // The click opens the e-mail dialog as a nested modal window; RunSheet hands that
            // window to the second function below, which fills it in and closes it.
            vyxtest::Click(h, IDC_LOG_EMAIL_SETTINGS);
            vyxtest::SetCheck(h, IDC_LOG_EMAIL, BST_CHECKED);
            vyxtest::SetCheck(h, IDC_LOG_ATTACH, BST_CHECKED);
            vyxtest::SetCheck(h, IDC_LOG_NOTIFY_ALWAYS, BST_CHECKED);
            vyxtest::SetCheck(h, IDC_LOG_NOTIFY_MESSAGES, BST_UNCHECKED);
        },
        [&](CWnd* pDialog) {
            HWND d = pDialog->m_hWnd;
            vyxtest::TypeText(d, IDC_EM_SENDER_NAME, L"Backup");
            vyxtest::TypeText(d, IDC_EM_SENDER, L"backup@example.com");
            vyxtest::TypeText(d, IDC_EM_TO, L"ops@example.com");
            vyxtest::TypeText(d, IDC_EM_HOST, L"127.0.0.1");
            vyxtest::TypeText(d, IDC_EM_PORT, std::to_wstring(peers.Port("Starttls")));
            vyxtest::SetCheck(d, IDC_EM_SSL, BST_CHECKED);
            vyxtest::SetCheck(d, IDC_EM_AUTH, BST_CHECKED);
            vyxtest::TypeText(d, IDC_EM_USER, L"vyx");
            vyxtest::TypeText(d, IDC_EM_PASSWORD, L"s3cret");
            // OK both stores the settings and ends the nested dialog, so that the sheet below it
            // can go on.
            vyxtest::Click(d, IDOK);
        });
    // The pages must have written these values, as the runs below depend on them; 3 is the
    // "always" choice, which mails a job without errors too.
    ASSERT_EQ(1, backup->EmailLog);
    ASSERT_EQ(1, backup->EmailLogAttachment);
    ASSERT_EQ(3, backup->LogNotifyOpt);
    // The sessions known so far are noted before the run, so that NewSession can pick out the one
    // this job causes.
    auto before = peers.Sessions();
    const JBR_LOG_INFO done = Run(*backup);
    EXPECT_EQ(0, done.numWarnings) << LogText(done.logId);
    const std::string t = peers.NewSession(before, L"starttls");
    // The login has to appear as made under TLS, with the user name typed into the dialog.
    EXPECT_NE(std::string::npos, t.find("tls AUTH PLAIN vyx ok")) << t;
    EXPECT_NE(std::string::npos, t.find("Content-Disposition: attachment")) << t;
    EXPECT_NE(std::string::npos, t.find("Subject: Job Backup")) << t;

    // Errors only: a job without errors sends nothing.
    backup->LogNotifyOpt = 2;
    before = peers.Sessions();
    Run(*backup);
    // That no mail comes can only be seen by waiting: the number of sessions must stay the same
    // for the whole quiet time after the job.
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return peers.Sessions().size() > before.size(); }, vyxtest::budget::kQuietMs,
                                    "a mail for a job without errors"));

    // A mail the server's certificate refuses is a warning of the job's log.
    backup->LogNotifyOpt = 3;
    // Only the port changes, so the certificate of the other server is what makes this mail fail
    // while the job's own work is the same.
    backup->SMTPPort = peers.Port("Self");
    const JBR_LOG_INFO refused = Run(*backup);
    EXPECT_EQ(1, refused.numWarnings) << LogText(refused.logId);
    EXPECT_NE(std::string::npos, LogText(refused.logId).find("could not be mailed")) << LogText(refused.logId);
}

// Types a different secret into each page, runs the job and searches the files it leaves for each
// of them. Loading the script afterwards shows that the secrets were stored in another form and
// not simply dropped.
TEST_F(OptionsEffectTest, NoSecretIsReadableOnDisk)
{
    // Every message level on, so the engine's debug log takes everything it would ever write.
    {
        HSVCPROFILE p = NULL;
        ASSERT_EQ(0u, SvcAllocateSystemProfile(&p));
        // Writes debug.0 to debug.15, each with its own number as the value, and does so before
        // the job starts.
        for (DWORD level = 0; level <= 15; ++level)
            ProfilePutDword(p, L"DebugLevels", (L"debug." + std::to_wstring(level)).c_str(), level);
        SvcReleaseSystemProfile(p);
    }
    const JBR_DEVICE device = AddFolderDevice(L"secrets");
    Put(L"a.txt", "alpha");
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = 1;
    backup->Select(m_tree.c_str());
    Aim(*backup, device);
    CPropSecurity security(backup.get());
    CPropNetworkCredentials network(backup.get());
    CPropRunAs runAs(backup.get());
    RunSheet({&security, &network, &runAs}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, security);
        vyxtest::SelectString(h, IDC_SEC_CIPHER, L"AES 256-bit");
        vyxtest::TypeText(h, IDC_SEC_KEY, L"Key-Secret-731");
        vyxtest::TypeText(h, IDC_SEC_CONFIRM, L"Key-Secret-731");
        h = ShowPage(sheet, network);
        vyxtest::TypeText(h, IDC_NET_USER, L"nas");
        vyxtest::TypeText(h, IDC_NET_PASSWORD, L"Dev-Secret-913");
        h = ShowPage(sheet, runAs);
        vyxtest::SetCheck(h, IDC_RUNAS_LOGGED_ON, BST_UNCHECKED);
        // The account is chosen just long enough to type its name and password. The choice then
        // goes back to the logged-on user, so the job does not need a real account "someone",
        // while the typed password stays in the script.
        vyxtest::SetCheck(h, IDC_RUNAS_ACCOUNT, BST_CHECKED);
        vyxtest::TypeText(h, IDC_RUNAS_USER, L"someone");
        vyxtest::TypeText(h, IDC_RUNAS_PASSWORD, L"RunAs-Secret-557");
        vyxtest::SetCheck(h, IDC_RUNAS_ACCOUNT, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RUNAS_LOGGED_ON, BST_CHECKED);  // the job runs as the logged-on user
    });
    backup->SMTPHost = L"127.0.0.1";
    backup->EmailPassword = L"Mail-Secret-288";
    // Had the key not reached the job, its absence from the files would prove nothing, so the test
    // stops here.
    ASSERT_EQ(L"Key-Secret-731", std::wstring(backup->SecretKey));
    const std::wstring script = Save(*backup);
    const JBR_LOG_INFO log = Run(*backup);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    // The engine's path calls work in UTF-8, where one UTF-16 unit can take three bytes; hence the
    // narrow buffer of three times MAX_PATH.
    char path[MAX_PATH * 3] = {};
    SvcGetPathName(path, SVC_FOLDER_DEBUG, "syslog.txt");
    wchar_t syslog[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(syslog, path);
    SvcGetPathName(path, SVC_FOLDER_CONFIG, "$prefix$sys.ini");
    // This name holds a macro, which must be expanded in place before the path can be opened.
    SvcExpandMacros(path);
    wchar_t system[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(system, path);
    std::vector<wchar_t> logName(4096, L'\0');
    Engine()->JbrGetLogName(log.logId, logName.data());
    const std::wstring files[] = {script, syslog, system, logName.data()};
    // Sixteen searches, four secrets in each of four files; the message names the secret and the
    // file that held it.
    for (const std::wstring& file : files)
        for (const wchar_t* secret : {L"Key-Secret-731", L"Dev-Secret-913", L"RunAs-Secret-557", L"Mail-Secret-288"})
            EXPECT_FALSE(FileHolds(file, secret)) << vyxtest::U8(secret) << " in " << vyxtest::U8(file);
    // (The debug log is looked at when the engine wrote one: the engine in the test process
    // writes none for a job that goes well.)
    // The script gives the secrets back to the job.
    std::unique_ptr<CJobScript> loaded(new CJobScript());
    // A fresh object takes its values from the file alone, so the comparisons below cannot be met
    // by what the pages left in memory.
    ASSERT_EQ(0u, loaded->LoadScript(script.c_str()));
    EXPECT_EQ(L"Key-Secret-731", std::wstring(loaded->SecretKey));
    EXPECT_EQ(L"Dev-Secret-913", std::wstring(loaded->DevicePassword));
    EXPECT_EQ(L"RunAs-Secret-557", std::wstring(loaded->RunAsPassword));
    EXPECT_EQ(L"Mail-Secret-288", std::wstring(loaded->EmailPassword));
}

} // namespace
