// Job script files on real folders: new names, the job folders and the "\zelq\" and "[sync]"
// names, names that try to leave their folder, the legacy XML probe, the job user's environment
// variables (through a stand-in for the system's users and the real registry), the e-mail check
// and the device routines.
#include "CJobScript.h"
#include "JobScriptTestSupport.h"
#include "Profile.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <time.h>
#include <vector>

using jobtest::FileExists;
using jobtest::Macro;
using jobtest::ReadBytes;
using jobtest::U8;
using jobtest::W;

namespace {

// Opens the saved file afresh, so the tests see what is on disk and not what the job still holds
// in memory. Failures come back as marker texts such as "<no file>" or "<absent>", which makes a
// failed comparison say what went wrong.
std::string StoredFileValue(const std::wstring& path, const char* section, const char* key)
{
    HSVCPROFILE profile = NULL;
    // A failed open returns at once; there is no profile to release.
    if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, U8(path).c_str(), SVC_PROFILE_READ, &profile) != 0)
        return "<no file>";
    char value[4096];
    const DWORD rc = SvcGetProfileString(profile, section, key, "<absent>", sizeof(value), value);
    SvcReleaseProfile(profile);
    return rc == 0 ? std::string(value) : "<error>";
}

// Lists the selection in stored order. A CJobScript can be passed as well, which is how the tests
// below use it.
std::vector<std::wstring> FileSelectionOf(const CSelectionSet& set)
{
    CStringArray list;
    set.GetSelectionList(list);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        out.push_back(W(list.GetAt(i)));
    return out;
}

// A UTF-16 file with its byte-order mark.
std::string Utf16File(const std::wstring& text)
{
    // The bytes FF FE announce little-endian UTF-16, which is how wchar_t text lies in memory on
    // Windows, so the characters can be appended as raw bytes.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// The macro number is the position in the variable list. Four names cover the longest list used in
// these tests.
const char* const kMacroNames[] = {"env variable.item.0", "env variable.item.1", "env variable.item.2",
                                   "env variable.item.3"};

// Macros are not tied to a job object, so values left by one test would make MacroDefined answer
// wrongly in the next. Setting NULL removes a macro.
void ForgetEnvironmentMacros()
{
    for (const char* name : kMacroNames)
        SvcSetMacro(name, NULL);
}

// Relies on an undefined macro being left standing as its own text: if "$env variable.item.0$"
// comes back unchanged, nothing was defined.
bool MacroDefined(const char* name)
{
    return Macro(name) != std::string("$") + name + "$";
}

// A stand-in for the system's users: a run-as logon, the console user and a loaded profile whose
// registry is a test key.
class FakeUserEnvironment : public IJobUserEnvironment
{
public:
    DWORD LogonUser(const CString& domain, const CString& user, const CString& password, HANDLE& token) override
    {
        // The call and its arguments are recorded before the result is decided, so a refused logon
        // is counted too.
        ++logons;
        loggedDomain = W(domain);
        loggedUser = W(user);
        loggedPassword = W(password);
        if (logonResult != ERROR_SUCCESS)
            return logonResult;
        // A token is made only on success. A failed logon hands out nothing, and the caller then
        // has nothing to close.
        token = NewToken();
        return ERROR_SUCCESS;
    }
    // Gives three situations: nobody at the console (false), a user without a token (true with
    // NULL) and a user with a token. The second is what the tests of the fallback to the calling
    // process need.
    bool FindConsoleUser(HANDLE& token, CString& userName) override
    {
        ++consoleQueries;
        if (!consoleUser)
            return false;
        userName = L"konsole";
        token = consoleToken ? NewToken() : NULL;
        return true;
    }
    bool LoadProfile(HANDLE token, const CString& userName, HKEY& root, HANDLE& profile) override
    {
        ++profileLoads;
        // The token and the name are kept even if loading then fails. UnloadProfile compares the
        // token, and ExpandUserText builds the profile folder from the name.
        profileToken = token;
        profileUser = W(userName);
        if (!profileLoadsOk)
            return false;
        root = profileRoot;
        // The test key doubles as the profile handle, so that the unload can be matched to its
        // load. The key belongs to the fixture and is not closed here.
        profile = reinterpret_cast<HANDLE>(profileRoot);
        return true;
    }
    void UnloadProfile(HANDLE token, HANDLE profile) override
    {
        ++unloads;
        // These checks run inside the job's own call: the unload has to bring the same token and
        // profile as the latest load.
        EXPECT_EQ(profileToken, token);
        EXPECT_EQ(reinterpret_cast<HANDLE>(profileRoot), profile);
    }
    void CloseToken(HANDLE token) override
    {
        ++closes;
        // NewToken creates real handles, so they have to be closed for real and not just counted.
        CloseHandle(token);
    }
    CString ExpandUserText(HANDLE, const CString& text) override
    {
        std::wstring t = W(text);
        const std::wstring from = L"%USERPROFILE%";
        // The search starts again from the beginning after each replacement. That ends because the
        // inserted folder does not contain %USERPROFILE% itself. With the user ann,
        // "%USERPROFILE%\\AppData" becomes "C:\\Users\\ann\\AppData"; other variables stay as they
        // are.
        for (size_t at = t.find(from); at != std::wstring::npos; at = t.find(from))
            t.replace(at, from.size(), L"C:\\Users\\" + profileUser);
        return t.c_str();
    }

    // An unnamed event stands in for a token: it gives a distinct handle that CloseHandle accepts,
    // without a logon.
    HANDLE NewToken() { return CreateEventW(NULL, TRUE, FALSE, NULL); }

    // Behaviour.
    DWORD logonResult = ERROR_SUCCESS;
    // The defaults describe the good case, a console user with a token and a profile that loads. A
    // test switches off what it wants to fail.
    bool consoleUser = true;
    bool consoleToken = true;
    bool profileLoadsOk = true;
    HKEY profileRoot = NULL;
    // What was asked.
    int logons = 0, consoleQueries = 0, profileLoads = 0, unloads = 0, closes = 0;
    std::wstring loggedDomain, loggedUser, loggedPassword, profileUser;
    HANDLE profileToken = NULL;
};

// Gives each test a registry key that plays the user's hive and installs the fake in place of the
// system's users. Tests that put in another environment must set m_fake again before they end or
// go on.
class JobScriptFilesTest : public jobtest::DataRootTest
{
protected:
    void SetUp() override
    {
        DataRootTest::SetUp();
        ForgetEnvironmentMacros();
        wchar_t name[128];
        // The process ID keeps parallel test runs apart and the counter keeps the tests of one run
        // apart, so no test finds values left by another.
        static LONG counter = 0;
        wsprintfW(name, L"Software\\VyxJobScriptTest\\%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        m_keyPath = name;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, NULL, 0, KEY_ALL_ACCESS,
                                                 NULL, &m_userRoot, NULL))
            << U8(m_keyPath);
        m_fake.profileRoot = m_userRoot;
        // The previous environment is remembered so that TearDown can put it back.
        m_previous = CJobScript::SetUserEnvironment(&m_fake);
    }
    void TearDown() override
    {
        // This comes first because the installed pointer refers to m_fake, which dies with the
        // fixture, and m_fake still holds the key closed below.
        CJobScript::SetUserEnvironment(m_previous);
        ForgetEnvironmentMacros();
        RegCloseKey(m_userRoot);
        // The handle closed above does not remove the key; this deletes it with the subkeys made
        // by SetUserValue.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_keyPath.c_str());
        DataRootTest::TearDown();
    }

    // Creates the subkey if needed and stores the text as the given type. The ASSERTs leave only
    // this helper, so after a failure the calling test still runs on.
    void SetUserValue(const wchar_t* subKey, const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(m_userRoot, subKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
        RegCloseKey(key);
    }

    // Fills the caller's array and returns it by reference, so that the list can be written inside
    // the call that uses it. Old items are removed first.
    static CStringArray& List(CStringArray& list, std::initializer_list<const wchar_t*> items)
    {
        list.RemoveAll();
        for (const wchar_t* item : items)
            list.Add(item);
        return list;
    }

    vyxtest::TempDir m_dir;
    FakeUserEnvironment m_fake;
    IJobUserEnvironment* m_previous = NULL;
    std::wstring m_keyPath;
    HKEY m_userRoot = NULL;
};

// Accepts eight lower-case hexadecimal digits followed by ".scr", for example "65a0b1c2.scr".
bool IsGeneratedName(const std::wstring& name)
{
    // The length is tested first: compare throws if its start lies beyond the end of the string.
    if (name.size() != 12 || name.compare(8, 4, L".scr") != 0)
        return false;
    for (int i = 0; i < 8; ++i)
        if (!iswxdigit(name[i]) || iswupper(name[i]))
            return false;
    return true;
}

} // namespace

// ---- new names -----------------------------------------------------------------------------------

TEST_F(JobScriptFilesTest, AJobSavedWithoutANameGetsOneFromTheClock)
{
    // The clock is read before and after the save, so the time in the name must lie between the
    // two readings.
    const DWORD before = static_cast<DWORD>(_time64(NULL));
    CJobScript job;
    job.JobType = Backup;
    CString path;
    ASSERT_EQ(0u, job.SaveScript(path));
    const DWORD after = static_cast<DWORD>(_time64(NULL));
    const std::wstring full = W(path);
    const std::wstring folder = Folder(SVC_FOLDER_NEW_SCRIPTS);
    ASSERT_EQ(folder + L"\\", full.substr(0, folder.size() + 1));
    const std::wstring name = full.substr(folder.size() + 1);
    ASSERT_TRUE(IsGeneratedName(name)) << U8(name);
    // The eight digits are the time in seconds, written in hexadecimal.
    const DWORD stamp = wcstoul(name.substr(0, 8).c_str(), NULL, 16);
    EXPECT_GE(stamp, before);
    // One second of slack is allowed above the later reading.
    EXPECT_LE(stamp, after + 1);
    EXPECT_EQ("1", StoredFileValue(full, "jobInfo", "JobType"));
    CString scriptPath;
    EXPECT_FALSE(job.GetScriptPath(scriptPath)) << "a generated name is not the job's path";
}

TEST_F(JobScriptFilesTest, SavesWithinOneSecondGetNamesOfTheirOwn)
{
    std::set<std::wstring> paths;
    for (int i = 0; i < 6; ++i) {
        CJobScript job;
        // The sizes 10 to 15 mark the jobs. Six different values read back below prove that no
        // save wrote over another job's file.
        job.ChunkSize = i + 10;
        CString path;
        ASSERT_EQ(0u, job.SaveScript(path)) << i;
        // insert reports false in second when the path is already in the set.
        EXPECT_TRUE(paths.insert(W(path)).second) << "name used twice: " << U8(W(path));
    }
    ASSERT_EQ(6u, paths.size());
    std::set<std::string> sizes;
    for (const std::wstring& p : paths)
        sizes.insert(StoredFileValue(p, "operations", "ChunkSize"));
    EXPECT_EQ(6u, sizes.size()) << "each file holds its own job";

    // Names handed out and not yet saved are taken too.
    const CString a = CJobScript::MakeScriptName();
    const CString b = CJobScript::MakeScriptName();
    EXPECT_NE(W(a), W(b));
    // A name is reserved by a file that already exists when MakeScriptName returns, which is why
    // the second call cannot give the same one.
    EXPECT_TRUE(FileExists(W(a)));
    EXPECT_TRUE(FileExists(W(b)));
}

TEST_F(JobScriptFilesTest, AFailedSaveUnderANewNameLeavesNoFile)
{
    CJobScript job;
    // A line break in a value makes the save fail, and it does so after a name has been chosen.
    job.DeviceName = L"two\nlines";
    CString path;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.SaveScript(path));
    // The path still reports the name that was tried; the check below needs it to show that the
    // reserved file is gone.
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_FALSE(FileExists(W(path))) << U8(W(path));
}

TEST_F(JobScriptFilesTest, SavingSetsTheScriptVersionAndKeepsAPlainPath)
{
    CJobScript job;
    // These three values are wrong for a plain save on purpose: the version must become 1, the
    // flag false and the source empty.
    job.ScriptVersion = 9;
    job.IsJobFolderScript = true;
    job.ScriptSource = L"old";
    CString path = (m_dir / L"Plain \x00E4.scr").c_str();
    ASSERT_EQ(0u, job.SaveScript(path));
    EXPECT_EQ(1, job.ScriptVersion);
    EXPECT_EQ("1", StoredFileValue(W(path), "script", "ScriptVersion"));
    EXPECT_FALSE(job.IsJobFolderScript);
    EXPECT_TRUE(job.ScriptSource.IsEmpty());
    CString scriptPath;
    ASSERT_TRUE(job.GetScriptPath(scriptPath));
    EXPECT_EQ(W(path), W(scriptPath));

    CJobScript sync;
    sync.IsSyncScript = true;
    CString other = (m_dir / L"sync.scr").c_str();
    ASSERT_EQ(0u, sync.SaveScript(other));
    // scriptPath still holds the first job's path here, so the return value is what counts.
    EXPECT_FALSE(sync.GetScriptPath(scriptPath)) << "a sync script keeps no path";
}

// ---- job folders ---------------------------------------------------------------------------------

TEST_F(JobScriptFilesTest, JobFolderScriptsGoToTheFolderOfTheirJobType)
{
    struct Case
    {
        int jobType;
        int rekovoType;
        DWORD folder;
        const wchar_t* extension;
    };
    // The job type picks the folder. The extension depends on RekovoType for DR jobs alone: a
    // Restore job with BkpIncr still gets qzd, and the unlisted value 7 is treated like BkpFull.
    // An unspecified job type goes to the backup folder.
    const Case cases[] = {
        {Backup, 0, SVC_FOLDER_BACKUP_JOBS, L"qzd"},     {DR, BkpFull, SVC_FOLDER_BACKUP_JOBS, L"qxf"},
        {DR, BkpDiff, SVC_FOLDER_BACKUP_JOBS, L"qxd"},   {DR, BkpIncr, SVC_FOLDER_BACKUP_JOBS, L"qxi"},
        {DR, 7, SVC_FOLDER_BACKUP_JOBS, L"qxf"},         {Restore, BkpIncr, SVC_FOLDER_RESTORE_JOBS, L"qzd"},
        {Copy, 0, SVC_FOLDER_COPY_JOBS, L"qzd"},         {Groom, 0, SVC_FOLDER_RETENTION_JOBS, L"qzd"},
        {Unspecified, 0, SVC_FOLDER_BACKUP_JOBS, L"qzd"},
    };
    for (const Case& c : cases) {
        CJobScript job;
        job.JobType = c.jobType;
        job.RekovoType = c.rekovoType;
        // A path set beforehand shows whether the save replaces it.
        job.SetScriptPath(L"C:\\before.scr");
        CString path = L"\\zelq\\Nightly.scr";
        // The path works in both directions: the short name goes in and the full path of the
        // written file comes out.
        ASSERT_EQ(0u, job.SaveScript(path)) << c.jobType;
        const std::wstring expected = Folder(c.folder) + L"\\zelq\\Nightly.scr";
        EXPECT_EQ(expected, W(path)) << c.jobType;
        EXPECT_TRUE(FileExists(expected)) << U8(expected);
        EXPECT_TRUE(job.IsJobFolderScript);
        // The source is the name without the "\\zelq\\" prefix and without the extension.
        EXPECT_EQ(L"Nightly", W(job.ScriptSource));
        EXPECT_EQ(c.extension, W(job.MediaExtension)) << c.jobType << "/" << c.rekovoType;
        EXPECT_EQ("Nightly", StoredFileValue(expected, "jobInfo", "ScriptSource"));
        EXPECT_EQ(U8(c.extension), StoredFileValue(expected, "device", "MediaExtension"));
        CString scriptPath;
        job.GetScriptPath(scriptPath);
        EXPECT_EQ(L"C:\\before.scr", W(scriptPath)) << "a job-folder name is not the job's path";

        // Loaded back by the same name and job type.
        CJobScript loaded;
        // The job type has to be set before loading, since it decides in which folder the short
        // name is looked up.
        loaded.JobType = c.jobType;
        ASSERT_EQ(0u, loaded.LoadScript(L"\\zelq\\Nightly.scr")) << c.jobType;
        EXPECT_EQ(c.rekovoType, loaded.RekovoType);
        EXPECT_TRUE(loaded.IsJobFolderScript);
    }
}

TEST_F(JobScriptFilesTest, JobFolderNamesMayHoldSubfolders)
{
    CJobScript job;
    job.JobType = Backup;
    CString path = L"\\zelq\\Weekly\\Sunday.scr";
    ASSERT_EQ(0u, job.SaveScript(path));
    EXPECT_EQ(Folder(SVC_FOLDER_BACKUP_JOBS) + L"\\zelq\\Weekly\\Sunday.scr", W(path));
    // Subfolders remain part of the source; only the prefix and the extension are cut off.
    EXPECT_EQ(L"Weekly\\Sunday", W(job.ScriptSource));
}

TEST_F(JobScriptFilesTest, NamesThatLeaveTheJobFolderAreRefused)
{
    // The rows try empty names, dot segments, drives, network paths, doubled separators, streams,
    // trailing dots or separators and wildcards. "\\ZELQ\\" shows that the prefix is recognised in
    // either case, and "a/../../x.scr" that forward slashes separate folders too.
    const wchar_t* const names[] = {
        L"\\zelq\\",                   L"\\zelq\\..\\x.scr",         L"\\zelq\\sub\\..\\..\\..\\x.scr",
        L"\\zelq\\.\\x.scr",           L"\\zelq\\C:\\x.scr",          L"\\zelq\\\\\\srv\\share\\x.scr",
        L"\\zelq\\\\x.scr",            L"\\zelq\\/x.scr",             L"\\zelq\\x.scr:stream",
        L"\\zelq\\sub\\",              L"\\zelq\\x.scr.",             L"\\zelq\\..",
        L"\\ZELQ\\..\\x.scr",          L"\\zelq\\a/../../x.scr",      L"\\zelq\\x?.scr",
    };
    for (const wchar_t* name : names) {
        CJobScript job;
        job.JobType = Backup;
        // A value set beforehand reveals whether a refused save has already changed the job.
        job.ScriptSource = L"unchanged";
        CString path = name;
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), job.SaveScript(path)) << U8(name);
        EXPECT_EQ(L"unchanged", W(job.ScriptSource)) << U8(name);
        EXPECT_FALSE(job.IsJobFolderScript) << U8(name);
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), job.LoadScript(name)) << U8(name);
    }
    // These are places the climbing names would reach. From the backup folder's zelq, "..\\x.scr"
    // lands in the backup folder itself and "sub\\..\\..\\..\\x.scr" one level above it.
    for (const std::wstring& outside : {Folder(SVC_FOLDER_BACKUP_JOBS) + L"\\x.scr", m_root / L"x.scr",
                                        m_root / L"Jobs\\x.scr"})
        EXPECT_FALSE(FileExists(outside)) << U8(outside);
}

TEST_F(JobScriptFilesTest, AJobFolderScriptCarriesTheSyncFilter)
{
    CJobScript job;
    job.JobType = Backup;
    wcscpy(job.SyncFilter.name, L"sync filter");
    CFilter jobFilter;
    wcscpy(jobFilter.name, L"job filter");
    job.SetJobFilter(jobFilter);
    CString folderPath = L"\\zelq\\Sync.scr";
    // The kind of name decides which filter goes into the [filter] section. The same job writes
    // its sync filter here and its job filter to the plain path below.
    ASSERT_EQ(0u, job.SaveScript(folderPath));
    EXPECT_EQ("sync filter", StoredFileValue(W(folderPath), "filter", "name"));
    CString plainPath = (m_dir / L"plain.scr").c_str();
    ASSERT_EQ(0u, job.SaveScript(plainPath));
    EXPECT_EQ("job filter", StoredFileValue(W(plainPath), "filter", "name"));
}

// ---- loading by the three kinds of name ----------------------------------------------------------

TEST_F(JobScriptFilesTest, AJobFolderScriptLoadsWithoutEnvironmentOrSelection)
{
    // The file holds environment variables and a selection on purpose, to show that a job-folder
    // load passes over them.
    const std::string text = "[jobInfo]\r\nJobType=3\r\n[device]\r\nDeviceName=Band\r\n"
                             "[Environment variable]\r\nEnv variable.numberOfItems=1\r\nEnv variable.item.0=%TEMP%\r\n"
                             "[select]\r\npath.numberOfItems=1\r\npath.item.0=+C:\\Data\r\n";
    // Jobs\Restore\zelq under the data root is where a job of type Restore looks up
    // "\\zelq\\R.scr".
    WriteRootFile(L"Jobs\\Restore\\zelq\\R.scr", text);
    CJobScript job;
    job.JobType = Restore;
    job.SetScriptPath(L"C:\\before.scr");
    ASSERT_EQ(0u, job.LoadScript(L"\\zelq\\R.scr"));
    EXPECT_EQ(L"Band", W(job.DeviceName));
    EXPECT_TRUE(job.IsJobFolderScript);
    EXPECT_FALSE(job.IsSyncScript);
    EXPECT_TRUE(FileSelectionOf(job).empty());
    // Both counters only grow, so a sum of zero means that neither call took place.
    EXPECT_EQ(0, m_fake.logons + m_fake.consoleQueries) << "no environment read";
    EXPECT_FALSE(MacroDefined("env variable.item.0"));
    CString path;
    job.GetScriptPath(path);
    EXPECT_EQ(L"C:\\before.scr", W(path));

    CJobScript backupJob;  // another job type looks in its own folder
    backupJob.JobType = Backup;
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), backupJob.LoadScript(L"\\zelq\\R.scr"));
    EXPECT_FALSE(backupJob.IsJobFolderScript) << "a failed load changes nothing";
}

TEST_F(JobScriptFilesTest, ASyncScriptLoadsItsFilterAsTheSyncFilter)
{
    const std::wstring file = m_dir.WriteFile(L"x.scr", "[filter]\r\nname=gleich\r\nincludeMask=*.doc\r\n"
                                                        "[Environment variable]\r\nEnv variable.numberOfItems=1\r\n"
                                                        "Env variable.item.0=%TEMP%\r\n[select]\r\n"
                                                        "path.numberOfItems=1\r\npath.item.0=+C:\\Data\r\n");
    CJobScript job;
    CFilter jobFilter;
    wcscpy(jobFilter.name, L"job");
    job.SetJobFilter(jobFilter);
    job.SetScriptPath(L"C:\\before.scr");
    // "[sync]" is put in front of an ordinary full path and is not part of the file's name.
    ASSERT_EQ(0u, job.LoadScript((L"[sync]" + file).c_str()));
    EXPECT_TRUE(job.IsSyncScript);
    EXPECT_STREQ(L"gleich", job.SyncFilter.name);
    // The file stores just the mask; the enable flag is set because a mask is there.
    EXPECT_EQ(1, job.SyncFilter.IncludeMaskEnable);
    CFilter after;
    // The file's filter must go to SyncFilter alone and leave the job filter named "job" in place.
    job.GetJobFilter(after);
    EXPECT_STREQ(L"job", after.name);
    EXPECT_TRUE(FileSelectionOf(job).empty());
    EXPECT_EQ(0, m_fake.logons + m_fake.consoleQueries);
    CString path;
    job.GetScriptPath(path);
    EXPECT_EQ(L"C:\\before.scr", W(path));
}

TEST_F(JobScriptFilesTest, APlainScriptLoadKeepsThePathAndAFailedOneChangesNothing)
{
    const std::wstring file = m_dir.WriteFile(L"plain.scr", "[jobInfo]\r\nJobType=5\r\n");
    CJobScript job;
    // Both flags are set wrongly beforehand, so the load has to clear them and cannot merely leave
    // them alone.
    job.IsSyncScript = true;
    job.IsJobFolderScript = true;
    ASSERT_EQ(0u, job.LoadScript(file.c_str()));
    EXPECT_EQ(Copy, job.JobType);
    EXPECT_FALSE(job.IsSyncScript);
    EXPECT_FALSE(job.IsJobFolderScript);
    CString path;
    ASSERT_TRUE(job.GetScriptPath(path));
    EXPECT_EQ(file, W(path));

    // The flag is set again so that a failed load that clears it would be noticed.
    job.IsSyncScript = true;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), job.LoadScript((m_dir / L"missing.scr").c_str()));
    EXPECT_TRUE(job.IsSyncScript);
    job.GetScriptPath(path);
    EXPECT_EQ(file, W(path));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.LoadScript(L""));
    // The prefix with no path behind it counts as an empty name.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.LoadScript(L"[sync]"));
}

TEST_F(JobScriptFilesTest, APlainPathIsFirstTriedAsALegacyXmlJob)
{
    const std::wstring xml =
        L"<dataset><bkpscript operation=\"backup\" name=\"Mon\" type=\"1\" bkp_acl=\"1\"/>"
        L"<settings><backup><devinfo type=\"disk\" dispname=\"C:\"/>"
        L"<destination><writedevice>disk://C:\\Backups\\Mon.qzd</writedevice></destination></backup></settings>"
        L"<inclusions><path><node>C:\\Data</node><node>C:\\Work</node></path></inclusions></dataset>";
    // The byte-order mark is needed: the next test shows that an XML file without one is refused.
    const std::wstring file = m_dir.WriteFile(L"legacy.xml", Utf16File(xml));
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(file.c_str()));
    EXPECT_EQ(Backup, job.JobType);
    EXPECT_EQ(L"disk://", W(job.DeviceClassId));
    CJobScript selected;  // the import selects as a caller would, in the same order
    selected.Select(L"C:\\Data");
    selected.Select(L"C:\\Work");
    EXPECT_EQ(FileSelectionOf(selected), FileSelectionOf(job));
    CString path;
    ASSERT_TRUE(job.GetScriptPath(path));
    EXPECT_EQ(file, W(path));
}

TEST_F(JobScriptFilesTest, AnXmlFileThatIsNoJobIsNotReportedAsLoaded)
{
    const std::wstring wrongOperation =
        L"<dataset><bkpscript operation=\"restore\" name=\"Mon\"/><inclusions><path><node>C:\\Data</node></path>"
        L"</inclusions></dataset>";
    // One well-formed file with another operation than backup, one that breaks off in the middle
    // of a tag, and one in single bytes without a mark.
    const std::string files[] = {
        Utf16File(wrongOperation),
        Utf16File(L"  <dataset><bkpscript operation=\"backup\" name=\"Mon\""),  // broken XML
        "<?xml version=\"1.0\"?><dataset/>",                                    // no mark
    };
    for (const std::string& bytes : files) {
        // The same file name is written in each round, so every round replaces the bytes of the
        // one before.
        const std::wstring file = m_dir.WriteFile(L"notajob.xml", bytes);
        CJobScript job;
        job.JobType = Restore;
        // The job type and the media name are set beforehand so that a partial import would show.
        job.MediaName = L"vorher";
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), job.LoadScript(file.c_str()));
        EXPECT_EQ(Restore, job.JobType);
        EXPECT_EQ(L"vorher", W(job.MediaName)) << "nothing half-imported";
        EXPECT_TRUE(FileSelectionOf(job).empty());
        CString path;
        EXPECT_FALSE(job.GetScriptPath(path));
    }
}

// ---- environment variables -----------------------------------------------------------------------

TEST_F(JobScriptFilesTest, TheRunAsUsersEnvironmentGivesTheMacros)
{
    SetUserValue(L"Volatile Environment", L"APPDATA", L"C:\\Users\\ann\\AppData\\Roaming");
    // APPDATA exists under both keys with different values, so the result tells which key is read
    // first.
    SetUserValue(L"Environment", L"APPDATA", L"C:\\wrong");
    // The value has to be expanded with the job user's profile folder, not with that of the
    // account running the tests.
    SetUserValue(L"Environment", L"TEMP", L"%USERPROFILE%\\AppData\\Local\\Temp", REG_EXPAND_SZ);
    SetEnvironmentVariableW(L"VYXJOBTEST_ONLYHERE", L"C:\\nur hier");
    // NULL removes the variable, so that it is certain to exist in neither the registry key nor
    // the process.
    SetEnvironmentVariableW(L"VYXJOBTEST_NOWHERE", NULL);
    CJobScript job;
    job.RunAsLoggedIn = 0;
    job.RunAsDomain = L"BUERO";
    job.RunAsUser = L"ann";
    job.RunAsPassword = L"geheim";
    CStringArray list;
    // Names work with and without percent signs, as TEMP shows. The position in this list gives
    // the macro its number.
    job.SetEnvironmentMacros(List(list, {L"%APPDATA%", L"TEMP", L"%VYXJOBTEST_ONLYHERE%", L"%VYXJOBTEST_NOWHERE%"}));

    EXPECT_EQ("C:\\Users\\ann\\AppData\\Roaming", Macro("env variable.item.0")) << "the volatile value wins";
    EXPECT_EQ("C:\\Users\\ann\\AppData\\Local\\Temp", Macro("env variable.item.1")) << "expanded for the user";
    EXPECT_EQ("C:\\nur hier", Macro("env variable.item.2")) << "from the calling process";
    // A name found nowhere still defines its macro, with the name's own text as value.
    EXPECT_EQ("%VYXJOBTEST_NOWHERE%", Macro("env variable.item.3"));
    EXPECT_EQ(1, m_fake.logons);
    EXPECT_EQ(L"BUERO", m_fake.loggedDomain);
    EXPECT_EQ(L"ann", m_fake.loggedUser);
    EXPECT_EQ(L"geheim", m_fake.loggedPassword);
    EXPECT_EQ(0, m_fake.consoleQueries);
    EXPECT_EQ(L"ann", m_fake.profileUser);
    // One unload and one close show that the profile and the token are given back exactly once.
    EXPECT_EQ(1, m_fake.unloads);
    EXPECT_EQ(1, m_fake.closes);
    SetEnvironmentVariableW(L"VYXJOBTEST_ONLYHERE", NULL);
}

TEST_F(JobScriptFilesTest, AFailedRunAsLogonDefinesNoMacro)
{
    SetUserValue(L"Volatile Environment", L"APPDATA", L"C:\\Users\\ann");
    m_fake.logonResult = ERROR_LOGON_FAILURE;
    CJobScript job;
    job.RunAsUser = L"ann";
    CStringArray list;
    // TEMP would normally be found in the calling process, yet it gets no macro either: a refused
    // logon ends the work and does not fall back to other values.
    job.SetEnvironmentMacros(List(list, {L"%APPDATA%", L"%TEMP%"}));
    EXPECT_FALSE(MacroDefined("env variable.item.0"));
    EXPECT_FALSE(MacroDefined("env variable.item.1"));
    // No token was handed out, so neither a profile load nor a close may follow.
    EXPECT_EQ(0, m_fake.consoleQueries + m_fake.profileLoads + m_fake.closes);
}

TEST_F(JobScriptFilesTest, TheConsoleUsersEnvironmentServesJobsOfTheLoggedOnUser)
{
    SetUserValue(L"Volatile Environment", L"HOMEPATH", L"\\Users\\konsole");
    struct Case
    {
        int runAsLoggedIn;
        const wchar_t* runAsUser;
    };
    // Two settings lead to the console user: the logged-on flag, even with a user named in the
    // job, and an empty run-as user without the flag.
    for (const Case& c : {Case{1, L"ann"}, Case{0, L""}}) {
        // A new fake per row starts its counters at zero. It must be installed before the job asks
        // for the variables.
        FakeUserEnvironment fake;
        fake.profileRoot = m_userRoot;
        CJobScript::SetUserEnvironment(&fake);
        ForgetEnvironmentMacros();
        CJobScript job;
        job.RunAsLoggedIn = c.runAsLoggedIn;
        job.RunAsUser = c.runAsUser;
        CStringArray list;
        job.SetEnvironmentMacros(List(list, {L"%HOMEPATH%"}));
        EXPECT_EQ("\\Users\\konsole", Macro("env variable.item.0")) << c.runAsLoggedIn;
        EXPECT_EQ(0, fake.logons);
        EXPECT_EQ(1, fake.consoleQueries);
        EXPECT_EQ(L"konsole", fake.profileUser);
        EXPECT_EQ(1, fake.unloads);
        EXPECT_EQ(1, fake.closes);
    }
    // The local fakes are gone once the loop ends, so the fixture's own has to be installed again.
    CJobScript::SetUserEnvironment(&m_fake);
}

TEST_F(JobScriptFilesTest, WithoutATokenTheValuesComeFromTheCallingProcess)
{
    SetUserValue(L"Volatile Environment", L"VYXJOBTEST_BOTH", L"from the user");
    // The variable has one value in the user's key and another in the process, so the result names
    // its source.
    SetEnvironmentVariableW(L"VYXJOBTEST_BOTH", L"from the process");
    // Round 0 has a console user without a token and round 1 has no console user. Both must end at
    // the values of the calling process.
    for (int noSession = 0; noSession < 2; ++noSession) {
        m_fake.consoleUser = noSession == 0;
        m_fake.consoleToken = false;
        m_fake.profileLoads = 0;
        ForgetEnvironmentMacros();
        CJobScript job;
        job.RunAsLoggedIn = 1;
        CStringArray list;
        job.SetEnvironmentMacros(List(list, {L"%VYXJOBTEST_BOTH%"}));
        EXPECT_EQ("from the process", Macro("env variable.item.0")) << noSession;
        EXPECT_EQ(0, m_fake.profileLoads) << "no profile without a token";
    }
    SetEnvironmentVariableW(L"VYXJOBTEST_BOTH", NULL);
}

TEST_F(JobScriptFilesTest, AProfileThatDoesNotLoadFallsBackToTheCurrentUser)
{
    wchar_t name[64];
    // This test writes to the real HKEY_CURRENT_USER, so the process ID keeps the value's name
    // clear of other runs.
    wsprintfW(name, L"VYXJOBTEST_HKCU_%lu", GetCurrentProcessId());
    HKEY volatileKey = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Volatile Environment", 0, NULL, 0,
                                             KEY_SET_VALUE, NULL, &volatileKey, NULL));
    const std::wstring value = L"aus HKCU";
    RegSetValueExW(volatileKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    m_fake.profileLoadsOk = false;
    CJobScript job;
    job.RunAsUser = L"ann";
    CStringArray list;
    // The temporary text lives until the end of this statement, and by then List has copied it
    // into the array.
    job.SetEnvironmentMacros(List(list, {(std::wstring(L"%") + name + L"%").c_str()}));
    // Just the value is deleted: the key belongs to the system and holds other values.
    RegDeleteValueW(volatileKey, name);
    RegCloseKey(volatileKey);
    EXPECT_EQ("aus HKCU", Macro("env variable.item.0"));
    EXPECT_EQ(1, m_fake.profileLoads);
    // A profile that was not loaded must not be unloaded, but the token from the logon still has
    // to be closed.
    EXPECT_EQ(0, m_fake.unloads);
    EXPECT_EQ(1, m_fake.closes);
}

TEST_F(JobScriptFilesTest, ALoadedScriptsEnvironmentExpandsItsSelection)
{
    SetUserValue(L"Volatile Environment", L"APPDATA", L"C:\\Users\\ann\\AppData");
    // The selection uses the macro that the environment section defines, and that section needs
    // the run-as user. The load therefore has to read the user first, then the variables and then
    // the selection.
    const std::wstring file = m_dir.WriteFile(
        L"env.scr", "[jobInfo]\r\nRunAsUser=ann\r\n[Environment variable]\r\nEnv variable.numberOfItems=1\r\n"
                    "Env variable.item.0=%APPDATA%\r\n[select]\r\npath.numberOfItems=1\r\n"
                    "path.item.0=+$env variable.item.0$\\Docs\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(file.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{L"+C:\\Users\\ann\\AppData\\Docs"}), FileSelectionOf(job));
    EXPECT_EQ(L"ann", m_fake.loggedUser) << "the run-as user read just before";
}

TEST_F(JobScriptFilesTest, TheSystemsLogonIsUsedForTheRunAsAccount)
{
    CJobScript::SetUserEnvironment(NULL);  // the system's own
    static std::wstring seenUser, seenDomain, seenPassword;
    struct Refuse
    {
        // Refuses each logon and so needs no real account. The arguments are kept to show that the
        // user, domain and password arrive in the right order and with their umlauts.
        static BOOL WINAPI LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
        {
            seenUser = user ? user : L"";
            seenDomain = domain ? domain : L"";
            seenPassword = password ? password : L"";
            *token = NULL;
            SetLastError(ERROR_LOGON_FAILURE);
            return FALSE;
        }
    };
    const SvcLogonUserFunction previous = ExtSetLogonUserFunction(&Refuse::LogonUserW);
    CJobScript job;
    job.RunAsDomain = L"BUERO";
    job.RunAsUser = L"b\x00E4r";
    job.RunAsPassword = L"p\x00E4ss";
    CStringArray list;
    job.SetEnvironmentMacros(List(list, {L"%TEMP%"}));
    ExtSetLogonUserFunction(previous);
    CJobScript::SetUserEnvironment(&m_fake);
    EXPECT_EQ(L"b\x00E4r", seenUser);
    EXPECT_EQ(L"BUERO", seenDomain);
    EXPECT_EQ(L"p\x00E4ss", seenPassword);
    EXPECT_FALSE(MacroDefined("env variable.item.0"));
}

TEST_F(JobScriptFilesTest, RegistryStringsAreReadWhateverTheirLength)
{
    // 2000 characters take 4002 bytes with the terminator, which shows that a long value is not
    // cut off.
    const std::wstring longValue(2000, L'\x00E4');
    SetUserValue(L"Environment", L"LONG", longValue);
    SetUserValue(L"Environment", L"EXPAND", L"%SystemRoot%\\x", REG_EXPAND_SZ);
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(m_userRoot, L"Environment", 0, KEY_SET_VALUE, &key));
    const DWORD number = 5;
    RegSetValueExW(key, L"NUMBER", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    RegCloseKey(key);

    // The text starts filled so that the reads have to replace it.
    CString value = L"x";
    EXPECT_EQ(0u, ReadUserRegistryString(L"Environment", m_userRoot, value, L"LONG"));
    EXPECT_EQ(longValue, W(value));
    EXPECT_EQ(0u, ReadUserRegistryString(L"Environment", m_userRoot, value, L"EXPAND"));
    EXPECT_EQ(L"%SystemRoot%\\x", W(value)) << "the stored text";
    struct Case
    {
        const wchar_t* subKey;
        HKEY root;
        const wchar_t* name;
    };
    // The rows are an absent value, an absent key, a NULL root and a value of a number type. They
    // share one return code, and the text is emptied.
    for (const Case& c : {Case{L"Environment", m_userRoot, L"MISSING"}, Case{L"Missing", m_userRoot, L"LONG"},
                          Case{L"Environment", NULL, L"LONG"}, Case{L"Environment", m_userRoot, L"NUMBER"}}) {
        value = L"x";
        EXPECT_EQ(1627u, ReadUserRegistryString(c.subKey, c.root, value, c.name)) << U8(c.name);
        EXPECT_TRUE(value.IsEmpty());
    }
}

// ---- e-mail settings -----------------------------------------------------------------------------

TEST(JobScriptEmail, SettingsAreCheckedForWhatSendingNeeds)
{
    // Makes a job with just the four fields that sending needs; the others keep what the
    // constructor gave them and have to pass as they are. The caller owns the job and puts it into
    // a unique_ptr below.
    auto valid = [] {
        CJobScript* job = new CJobScript;
        job->EmailSendTo = L"to@example.org";
        job->EmailSender = L"from@example.org";
        job->EmailSenderName = L"Backup";
        job->SMTPHost = L"smtp.example.org";
        return job;
    };
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to a plain function pointer. Each one spoils or
        // completes a single aspect of the valid job.
        void (*change)(CJobScript&);
        bool expected;
    };
    // The rows sit on the limits: up to 5 retries pass and 6 fail, and a timeout passes from 1 to
    // 30. User name and password are needed together, but only with authentication on.
    const Case cases[] = {
        {"all set", [](CJobScript&) {}, true},
        {"retries 5", [](CJobScript& j) { j.Retries = 5; }, true},
        {"retries 6", [](CJobScript& j) { j.Retries = 6; }, false},
        {"timeout 0", [](CJobScript& j) { j.Timeout = 0; }, false},
        {"timeout 1", [](CJobScript& j) { j.Timeout = 1; }, true},
        {"timeout 30", [](CJobScript& j) { j.Timeout = 30; }, true},
        {"timeout 31", [](CJobScript& j) { j.Timeout = 31; }, false},
        {"no recipient", [](CJobScript& j) { j.EmailSendTo.Empty(); }, false},
        {"no sender", [](CJobScript& j) { j.EmailSender.Empty(); }, false},
        {"no sender name", [](CJobScript& j) { j.EmailSenderName.Empty(); }, false},
        {"no host", [](CJobScript& j) { j.SMTPHost.Empty(); }, false},
        {"no copy recipient needed", [](CJobScript& j) { j.EmailSendCC.Empty(); }, true},
        {"authentication without user", [](CJobScript& j) { j.SMTPAuth = 1; j.EmailPassword = L"pw"; }, false},
        {"authentication without password", [](CJobScript& j) { j.SMTPAuth = 1; j.EmailUserName = L"u"; }, false},
        {"authentication complete", [](CJobScript& j) {
             j.SMTPAuth = 1;
             j.EmailUserName = L"u";
             j.EmailPassword = L"pw";
         }, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> job(valid());
        c.change(*job);
        EXPECT_EQ(c.expected, job->HasValidEmailSettings()) << c.what;
    }
}

// ---- devices -------------------------------------------------------------------------------------

TEST(JobScriptDevice, TheDevicePathNamesTheTarget)
{
    struct Case
    {
        const wchar_t* classId;
        const wchar_t* name;
        const wchar_t* unit;
        const wchar_t* media;
        const wchar_t* session;
        bool ok;
        const wchar_t* expected;
    };
    // A path needs both a class and a device name. For disk the unit replaces the name as base and
    // the media name follows with one separator; an empty media name adds nothing. The FTPP and
    // webp rows join name and session, vlwb takes the unit or else the name alone, and tape joins
    // name and media.
    const Case cases[] = {
        {L"", L"E:\\", L"", L"Mon", L"", false, L""},
        {L"disk://", L"", L"E:\\", L"Mon", L"", false, L""},
        {L"disk://", L"E:\\", L"", L"Mon", L"S", true, L"E:\\Mon"},
        {L"disk://", L"E:\\", L"E:\\Backups", L"Mon", L"S", true, L"E:\\Backups\\Mon"},
        {L"disk://", L"E:\\", L"E:\\Backups\\", L"Mon", L"S", true, L"E:\\Backups\\Mon"},
        {L"disk://", L"E:\\", L"E:\\Backups", L"", L"S", true, L"E:\\Backups"},
        {L"FTPP://", L"ftp.example.org", L"/backups", L"Mon", L"Woche", true, L"ftp.example.org\\Woche"},
        {L"webp://", L"store", L"unit", L"Mon", L"Woche", true, L"store\\Woche"},
        {L"vlwb://", L"Online", L"", L"Mon", L"S", true, L"Online"},
        {L"VLWB://", L"Online", L"zone", L"Mon", L"S", true, L"zone"},
        {L"tape://", L"Tape0", L"", L"Band 1", L"", true, L"Tape0\\Band 1"},
    };
    for (const Case& c : cases) {
        CJobScript job;
        job.DeviceClassId = c.classId;
        job.DeviceName = c.name;
        job.DeviceUnit = c.unit;
        job.MediaName = c.media;
        job.SessionName = c.session;
        // The old text shows that a refused call empties the output too.
        CString out = L"stale";
        EXPECT_EQ(c.ok, job.GetDevicePath(out)) << U8(c.classId) << " " << U8(c.name);
        EXPECT_EQ(c.expected, W(out)) << U8(c.classId) << " " << U8(c.name) << " " << U8(c.unit);
    }
}

namespace {

// Builds a device entry whose identifier bytes count up from idSeed. Seed 50 gives 50 to 69, the
// same identifier as the job in the test below.
JBR_DEVICE Device(const wchar_t* classId, const wchar_t* name, BYTE idSeed, unsigned long flags, int devtype)
{
    JBR_DEVICE d;
    // Clearing the structure first gives the fields not set here a defined value of zero.
    memset(&d, 0, sizeof(d));
    wcscpy(d.classId, classId);
    wcscpy(d.name, name);
    for (int i = 0; i < 20; ++i)
        d.deviceId.value[i] = static_cast<BYTE>(idSeed + i);
    d.flags = flags;
    d.devtype = devtype;
    return d;
}

} // namespace

TEST(JobScriptDevice, TheJobsDeviceIsFoundInTheEnginesList)
{
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES);
    memset(list.get(), 0, sizeof(*list));
    CJobScript job;
    int index = -1;
    EXPECT_EQ(0xE001000Cu, job.FindDeviceIndex(*list, index)) << "an empty list";
    EXPECT_EQ(-1, index);

    job.DeviceClassId = L"disk://";
    job.DeviceName = L"Backup Disk";
    for (int i = 0; i < 20; ++i)
        job.DeviceId.value[i] = static_cast<BYTE>(50 + i);

    struct Case
    {
        const char* what;
        std::vector<JBR_DEVICE> devices;
        DWORD rc;
        int index;
    };
    JBR_DEVICE partial = Device(L"disk://", L"Other", 50, 0x4, 1);
    // Flipping the first and last byte makes the whole identifiers differ, so a match has to come
    // from the bytes in between.
    partial.deviceId.value[0] ^= 0xFF;  // bytes 4 to 15 still the same
    partial.deviceId.value[19] ^= 0xFF;
    JBR_DEVICE partialByName = partial;
    // With the flag value at 0, this entry has to be found with the help of its name, which
    // differs from the job's only in case.
    partialByName.flags = 0;
    wcscpy(partialByName.name, L"BACKUP DISK");
    JBR_DEVICE partialOtherType = partial;
    partialOtherType.devtype = 2;
    // The search goes through the list several times with ever weaker tests. In the "first pass"
    // row, entry 0 fits by name but entry 1 has the whole identifier, so 1 is the answer. The
    // device class has to agree throughout: a tape entry with the same identifier and name is not
    // taken for a disk.
    const Case cases[] = {
        {"identifier equal, flag set",
         {Device(L"disk://", L"Backup Disk 2", 1, 0x4, 0), Device(L"DISK://", L"x", 50, 0x4, 5)}, 0, 1},
        {"identifier equal but flag clear: found by the start of its name",
         {Device(L"disk://", L"x", 50, 0x0, 0), Device(L"disk://", L"Backup Disk (2)", 9, 0, 0)}, 0, 1},
        {"same middle bytes for devtype 0 and 1", {Device(L"disk://", L"a", 1, 0x4, 0), partial}, 0, 1},
        {"same middle bytes and name", {Device(L"tape://", L"Backup Disk", 50, 0x4, 0), partialByName}, 0, 1},
        {"middle bytes do not count for devtype 2", {partialOtherType}, 0xE001000C, -1},
        {"the first pass wins over an earlier entry of a later pass",
         {Device(L"disk://", L"Backup Disk", 9, 0x4, 0), Device(L"disk://", L"zzz", 50, 0x4, 3)}, 0, 1},
        {"name prefix", {Device(L"ftpp://", L"Backup Disk", 9, 0, 0), Device(L"disk://", L"backup disk 7", 9, 0, 0)},
         0, 1},
        {"other class only", {Device(L"tape://", L"Backup Disk", 50, 0x4, 0)}, 0xE001000C, -1},
    };
    for (const Case& c : cases) {
        // Rows differ in length, so the list is cleared to keep entries of the previous row out.
        memset(list.get(), 0, sizeof(*list));
        list->numDevices = static_cast<int>(c.devices.size());
        for (size_t i = 0; i < c.devices.size(); ++i)
            list->device[i] = c.devices[i];
        // Starting from -1 shows that a search without a result leaves the index alone.
        index = -1;
        EXPECT_EQ(c.rc, job.FindDeviceIndex(*list, index)) << c.what;
        EXPECT_EQ(c.index, index) << c.what;
    }
    // A count beyond the array is read as the array.
    memset(list.get(), 0, sizeof(*list));
    list->numDevices = 1000;
    // The entries before index 31 are all zero, so the search has to pass over them and still
    // reach this one.
    list->device[31] = Device(L"disk://", L"Backup Disk", 50, 0x4, 0);
    index = -1;
    EXPECT_EQ(0u, job.FindDeviceIndex(*list, index));
    EXPECT_EQ(31, index);
}
