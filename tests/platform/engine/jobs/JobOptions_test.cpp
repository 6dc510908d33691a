// The options of a job script that change what a job does, each shown through a real job of the
// engine in this process: copy verification, a mirror that follows a source whose files became
// folders (and folders files), the job's name in its log, and the security of files and folders.
#include "JobsFixture.h"
#include "FileSecurity.h"
#include "MediumFile.h"
#include "jobs/Jobs.h"

#include <sddl.h>

#include <map>
#include <set>

#include "Vyxw32sup.h"

namespace {

// While set, the copied hook spoils the copy of this file just after it is made.
std::wstring g_spoil;

// Spoils a copy without changing its size: the first byte is overwritten in place, so "bravo"
// becomes "Xravo". A comparison of sizes would miss that, and the first difference lies at byte 0.
// A file that cannot be opened is left as it is.
void SpoilCopy(const wchar_t* path)
{
    const std::wstring copy = path;
    // The path is matched by its end, without regard to case, since the hook gets the full path of
    // the copy. The length is compared first, because a shorter path would put the start of the
    // comparison before the string.
    if (g_spoil.empty() || copy.size() < g_spoil.size() || _wcsicmp(copy.c_str() + copy.size() - g_spoil.size(), g_spoil.c_str()) != 0)
        return;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, "X", 1, &written, NULL);
    CloseHandle(h);
}

// Runs jobs against a folder device "dest". Copies of the source tree arrive below dest\tree,
// which m_out names. The copied hook stays in place for the whole test and does nothing while
// g_spoil is empty.
class JobOptionsTest : public JobsTest
{
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        g_spoil.clear();
        vyxeng::CJobContext::SetCopiedHook(SpoilCopy);
        m_dest = AddFolderDevice(L"dest");
        m_out = m_dir / L"dest\\tree";
    }

    void TearDown() override
    {
        // The hook and the name it looks for are global, so both are taken back before the next
        // test.
        vyxeng::CJobContext::SetCopiedHook(nullptr);
        g_spoil.clear();
        JobsTest::TearDown();
    }

    // A copy of the whole source tree to the fixture's device. OverwriteAlways makes a second run
    // write the files again, so tests can run the same copy repeatedly over an existing
    // destination.
    std::unique_ptr<CJobScript> CopyScript(int type)
    {
        std::unique_ptr<CJobScript> copy(new CJobScript());
        copy->JobType = Copy;
        copy->CopyType = type;
        copy->CopyFileExist = OverwriteAlways;
        copy->Select(m_tree.c_str());
        Aim(*copy, m_dest, L"");
        return copy;
    }

    // A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, so the folder bit
    // alone would take it for a folder.
    static bool IsFolder(const std::wstring& path)
    {
        const DWORD a = GetFileAttributesW(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Removes a file, or a folder with what is below it. Results are ignored, so a path that does
    // not exist is fine; the tests use that to reach a clean start on their first round.
    static void RemoveAll(const std::wstring& path)
    {
        if (!IsFolder(path)) {
            DeleteFileW(path.c_str());
            return;
        }
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // The folder's entries for itself and its parent must be left out, or the
                // recursion would come back to the same folder or climb out of it.
                if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
                    RemoveAll(path + L"\\" + data.cFileName);
            } while (FindNextFileW(h, &data));
            // Closed before the folder is removed, because an open search handle can keep the
            // folder from going.
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    }

    JBR_DEVICE m_dest = {};
    std::wstring m_out;
};

} // namespace

// ---- Copy verification -------------------------------------------------------------------------

TEST_F(JobOptionsTest, CopyVerifyComparesEachCopyWithItsSourceAndNamesTheOneThatDiffers)
{
    Put(L"a.txt", "alpha");
    Put(L"sub\\b.txt", "bravo, a longer text");
    // The same spoiled copy runs with and without verification, so the error can come from nothing
    // but CopyVerify. With it the log names the file; without it the run ends with no error.
    struct Case
    {
        int verify;
        int errors;
        bool named;
    } cases[] = {
        {1, 1, true},   // the spoiled copy is found
        {0, 0, false},  // nothing compares: the spoiled copy goes unnoticed
    };
    for (const Case& c : cases) {
        g_spoil = L"sub\\b.txt";
        std::unique_ptr<CJobScript> copy = CopyScript(Normal);
        copy->CopyVerify = c.verify;
        const JBR_LOG_INFO log = Run(*copy);
        const std::string text = LogText(log.logId);
        EXPECT_EQ(c.errors, log.numErrors) << "CopyVerify " << c.verify << "\n" << text;
        const size_t at = text.find("The copy differs from its source: ");
        EXPECT_EQ(c.named, at != std::string::npos) << text;
        if (c.named) {
            // The search starts at the message found above, so the file's name must follow that
            // message and not merely stand elsewhere in the log.
            EXPECT_NE(std::string::npos, text.find("sub\\b.txt (the content differs from byte 0)", at)) << text;
            // Two files are copied and one differs, which leaves one counted.
            EXPECT_EQ(1, log.files_finished) << "the copy that differs is not counted as done";
        }
        EXPECT_EQ("alpha", ReadBytes(m_out + L"\\a.txt"));
    }
    // A copy that is the same as its source passes.
    g_spoil.clear();
    // The control: with the hook idle, verification must raise no error and both files count.
    std::unique_ptr<CJobScript> copy = CopyScript(Normal);
    copy->CopyVerify = 1;
    const JBR_LOG_INFO clean = Run(*copy);
    EXPECT_EQ(0, clean.numErrors) << LogText(clean.logId);
    EXPECT_EQ(2, clean.files_finished);
}

// ---- Mirror copies follow a change of kind -----------------------------------------------------

TEST_F(JobOptionsTest, AMirrorFollowsAFileThatBecameAFolderAndAFolderThatBecameAFile)
{
    Put(L"turns-folder", "a file first");
    Put(L"turns-file\\inner.txt", "below a folder first");
    // Both modes meet the same changed source. Where follows is false, the destination must keep
    // its old kinds and the log must hold a warning.
    struct Case
    {
        int mode;
        bool follows;
    } cases[] = {
        {Normal, false},  // a plain copy keeps what it finds and says so
        {Mirror, true},
    };
    for (const Case& c : cases) {
        // Each round starts from nothing, as the round before left the source with its kinds
        // changed and the destination in one state or the other.
        RemoveAll(m_out);
        RemoveAll(m_tree + L"\\turns-folder");
        RemoveAll(m_tree + L"\\turns-file");
        Put(L"turns-folder", "a file first");
        Put(L"turns-file\\inner.txt", "below a folder first");
        // The first run is a mirror in both rounds, so that the second run, in the mode under
        // test, starts from the same destination.
        const JBR_LOG_INFO first = Run(*CopyScript(Mirror));
        ASSERT_EQ(0, first.numWarnings) << LogText(first.logId);
        // The starting kinds are made sure of, or a destination that was wrong from the start
        // could look like one that followed.
        ASSERT_FALSE(IsFolder(m_out + L"\\turns-folder"));
        ASSERT_TRUE(IsFolder(m_out + L"\\turns-file"));
        // The source changes the kinds.
        RemoveAll(m_tree + L"\\turns-folder");
        RemoveAll(m_tree + L"\\turns-file");
        Put(L"turns-folder\\now.txt", "below the new folder");
        Put(L"turns-file", "now a file");
        const JBR_LOG_INFO second = Run(*CopyScript(c.mode));
        const std::string text = LogText(second.logId);
        EXPECT_EQ(0, second.numErrors) << text;
        // The expected answer is compared with "no warnings", so a plain copy that stays silent
        // about what it kept fails too.
        EXPECT_EQ(c.follows, second.numWarnings == 0) << text;
        EXPECT_EQ(c.follows, IsFolder(m_out + L"\\turns-folder")) << text;
        EXPECT_EQ(c.follows, !IsFolder(m_out + L"\\turns-file")) << text;
        if (c.follows) {
            EXPECT_EQ("below the new folder", ReadBytes(m_out + L"\\turns-folder\\now.txt"));
            EXPECT_EQ("now a file", ReadBytes(m_out + L"\\turns-file"));
        }
    }
}

// ---- The job's name in its log -----------------------------------------------------------------

TEST_F(JobOptionsTest, TheLogDescribesARunByTheJobsNameNotItsScriptFile)
{
    Put(L"a.txt", "alpha");
    // The description is matched at its start, since more text can follow. For the script without
    // a name that is the file's number and extension.
    struct Case
    {
        const wchar_t* sessionName;
        std::string description;
    } cases[] = {
        {L"Nightly documents", "Backup: Nightly documents"},
        {L"", "Backup: job"},  // a script without a name: its file's name (job<n>.scr)
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> s = BackupScript(m_dest);
        s->SessionName = c.sessionName;
        const JBR_LOG_INFO log = Run(*s);
        const std::string description = Narrow(log.logDescription);
        EXPECT_EQ(0u, description.find(c.description)) << description;
        // The extension must show when the name is empty and must not when there is one.
        EXPECT_EQ(c.sessionName[0] == 0, description.find(".scr") != std::string::npos) << description;
    }
}

// ---- Retention ---------------------------------------------------------------------------------

TEST_F(JobOptionsTest, RetentionKeepsWhatItsMediaReadOnlyAndInUseRulesKeep)
{
    Put(L"a.txt", "alpha");
    // The sessions are Old, Old, New, New, and a count of 1 keeps the last. With mustGo the three
    // others go: 1 left. Without it a medium goes as a whole or stays: Old goes, New stays for its
    // newest session: 2 left. A read-only Old keeps its two while the older one on New goes: 3
    // left. A media type that does not fit a fixed folder leaves all 4.
    struct Case
    {
        const char* what;
        int mediaType, readOnlyGo, mustGo;
        bool oldReadOnly;
        size_t left;
    } cases[] = {
        // Two media of two sessions each; the count rule keeps only the newest session.
        {"every medium, in use too", 2, 0, 1, false, 1},
        {"only media that go whole", 2, 0, 0, false, 2},
        {"a read-only medium is kept", 2, 0, 1, true, 3},
        {"a read-only medium goes when asked", 2, 1, 1, true, 1},
        {"online media only: a folder is none", 1, 0, 1, false, 4},
        {"removable media only: a fixed drive is none", 0, 0, 1, false, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::wstring name = L"groom" + std::to_wstring(n++);
        const JBR_DEVICE device = AddFolderDevice(name);
        // The order of the list is the age of the sessions: both on Old are older than both on
        // New.
        for (const wchar_t* medium : {L"Old", L"Old", L"New", L"New"}) {
            std::unique_ptr<CJobScript> backup = BackupScript(device);
            backup->MediaName = medium;
            Run(*backup);
        }
        ASSERT_EQ(4u, Sessions(device).size()) << c.what;
        if (c.oldReadOnly) {
            WIN32_FIND_DATAW data;
            // The medium file is looked up by its base name, so that the test need not know its
            // extension. The found name stays in data after the handle is closed.
            HANDLE h = FindFirstFileW((m_dir / (name + L"\\Old.*")).c_str(), &data);
            ASSERT_NE(INVALID_HANDLE_VALUE, h) << "the medium file of Old";
            FindClose(h);
            // Set after the backups, since a read-only medium file could not have taken its second
            // session.
            ASSERT_TRUE(SetFileAttributesW((m_dir / (name + L"\\" + data.cFileName)).c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::unique_ptr<CJobScript> groom(new CJobScript());
        groom->JobType = Groom;
        Aim(*groom, device, L"");
        groom->GroomSelectType = 1;  // by count
        groom->GroomCount = 1;
        groom->GroomMediaType = c.mediaType;
        groom->GroomReadOnly = c.readOnlyGo;
        groom->GroomBkpMustGo = c.mustGo;
        const JBR_LOG_INFO log = Run(*groom);
        EXPECT_EQ(0, log.numErrors) << c.what << "\n" << LogText(log.logId);
        // Keeping a medium because of a rule is no fault: the run must end without warnings in the
        // rows that remove nothing as well.
        EXPECT_EQ(0, log.numWarnings) << c.what << "\n" << LogText(log.logId);
        EXPECT_EQ(c.left, Sessions(device).size()) << c.what << "\n" << LogText(log.logId);
    }
}

namespace {

// The free space every job leaves on the system drive and the temporary folder's drive.
void LeaveFree(DWORD megabytes)
{
    // The setting is stored in a configuration profile and so outlasts the job and the test.
    // Whoever raises it has to call this again with 0.
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
    // Both drives get the same limit, so the tests need not know which of the two holds their
    // folders.
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "leavefree", "sizeMBSystemDrive", megabytes));
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "leavefree", "sizeMBTempDirectory", megabytes));
    SvcReleaseProfile(profile);
}

// Holds files open without sharing, so that a job cannot read them.
class CLockedFiles
{
public:
    void Lock(const std::wstring& path)
    {
        // A share mode of 0 makes other attempts to open the file fail with a sharing violation
        // until this handle is closed.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        // A failed ASSERT returns from Lock, so no invalid handle enters the list that the
        // destructor closes.
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << Narrow(path);
        m_handles.push_back(h);
    }
    // The locks last as long as the object. The test gives it a block of its own around the run,
    // so that the files are free again afterwards.
    ~CLockedFiles()
    {
        for (HANDLE h : m_handles)
            CloseHandle(h);
    }

private:
    std::vector<HANDLE> m_handles;
};

} // namespace

// Adds direct access to a device's catalogue, so that tests can read the counts a job recorded and
// can put in counts that would be hard to bring about with real jobs.
class RetentionCountsTest : public JobOptionsTest
{
protected:
    // There is one catalogue per device, named by the device's number: number 3 gives
    // Catalogs\device-3.db below the engine's folder.
    std::wstring CatalogueOf(const JBR_DEVICE& device)
    {
        return EngineFolder() + L"\\Catalogs\\device-" + std::to_wstring(vyxeng::DeviceNumber(device)) + L".db";
    }

    // The warnings and errors recorded with the device's sessions, by session name (-1: none).
    std::map<std::wstring, std::pair<long long, long long>> RecordedCounts(const JBR_DEVICE& device)
    {
        // A count that is NULL in the catalogue is read as -1, which keeps "not known" apart from
        // a true 0. The map holds one entry per name, so sessions have to be named differently to
        // be told apart.
        std::map<std::wstring, std::pair<long long, long long>> counts;
        vyxeng::CSqlDb db;
        db.Open(CatalogueOf(device), false);
        vyxeng::CSqlStmt q(db, "SELECT name, coalesce(warnings, -1), coalesce(errors, -1) FROM sessions");
        while (q.Step())
            counts[q.Text(0)] = std::make_pair(q.Int(1), q.Int(2));
        return counts;
    }

    // Sets what the catalogue holds of a session's job (-1: not known, as an earlier engine left it).
    void SetCounts(const JBR_DEVICE& device, const std::wstring& session, long warnings, long errors)
    {
        vyxeng::CSqlDb db;
        db.Open(CatalogueOf(device), false);
        vyxeng::CSqlStmt q(db, "UPDATE sessions SET warnings = ?2, errors = ?3 WHERE name = ?1");
        q.Bind(1, session);
        // A negative count is written as NULL, the reverse of what RecordedCounts does, so that -1
        // goes in and comes out with the same meaning.
        if (warnings < 0)
            q.BindNull(2);
        else
            q.Bind(2, warnings);
        if (errors < 0)
            q.BindNull(3);
        else
            q.Bind(3, errors);
        q.Run();
        // Exactly one row must change. A misspelt name would change none, and a name used twice
        // would change two.
        EXPECT_EQ(1, db.Changes()) << Narrow(session);
    }
};

TEST_F(RetentionCountsTest, ASessionKeepsTheWarningsAndErrorsOfTheJobThatWroteIt)
{
    const std::wstring a = Put(L"a.txt", "alpha"), b = Put(L"sub\\b.txt", "bravo");
    Put(L"c.txt", "charlie");
    // Locked files bring warnings alone, while the limit on free space brings a warning and an
    // error. Together the rows show that the two counts are recorded separately.
    struct Case
    {
        const char* what;
        bool lock, full;
        bool warnings, errors;
    } cases[] = {
        {"a clean run", false, false, false, false},
        {"two files that cannot be read", true, false, true, false},
        {"a drive that falls under its free-space limit", false, true, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JBR_DEVICE device = AddFolderDevice(L"counts" + std::to_wstring(n++));
        // The limit is written in each round, so a round does not depend on what the one before
        // left.
        LeaveFree(c.full ? 0x7FFFFFFF : 0);
        JBR_LOG_INFO log = {};
        {
            CLockedFiles locked;
            if (c.lock) {
                locked.Lock(a);
                locked.Lock(b);
            }
            std::unique_ptr<CJobScript> backup = BackupScript(device);
            backup->SessionName = L"run";
            log = Run(*backup);
        }
        // Taken back before the first ASSERT, which would leave the test at once and keep the
        // limit for the tests after it.
        LeaveFree(0);
        const std::string text = LogText(log.logId);
        const auto counts = RecordedCounts(device);
        ASSERT_EQ(1u, counts.size()) << text;
        const std::pair<long long, long long> recorded = counts.begin()->second;
        // The log's own counts are the measure, so the test need not know how many messages such a
        // run writes.
        EXPECT_EQ(log.numWarnings, recorded.first) << text;
        EXPECT_EQ(log.numErrors, recorded.second) << text;
        EXPECT_EQ(c.warnings, recorded.first > 0) << text;
        EXPECT_EQ(c.errors, recorded.second > 0) << text;
        // Two files were locked and each costs at least one warning.
        if (c.lock) {
            EXPECT_GE(recorded.first, 2) << text;
        }
    }
}

TEST_F(RetentionCountsTest, TheCountRuleLetsGoSessionsWithMoreWarningsOrErrorsThanItsRulesAllow)
{
    Put(L"a.txt", "alpha");
    // Five full sessions on one medium, oldest first, with what their jobs had (-1: not known).
    struct Session
    {
        const wchar_t* name;
        // The counts are put into the catalogue after the runs; the jobs themselves all end clean.
        long warnings, errors;
    } const sessions[] = {{L"A", -1, -1}, {L"B", 3, 0}, {L"C", 0, 2}, {L"D", 1, 0}, {L"E", 0, 0}};
    // The faults are judged before the count. With no warnings allowed B (3) and D (1) go, and the
    // three left are fewer than the 4 to keep, so even the oldest, A, stays. With three allowed
    // none is over the maximum and the count alone removes A. "Neither allowed, two kept" leaves A
    // and E: a faulty session takes up none of the places, and a session whose counts are not
    // known is not held to be faulty.
    struct Case
    {
        const char* what;
        int selectType, count, onWarnings, maxWarnings, onErrors, maxErrors;
        const wchar_t* left;
    } cases[] = {
        {"the faults not asked for, the maximums strictest", 1, 4, 0, 0, 0, 0, L"BCDE"},
        {"no warnings allowed", 1, 4, 1, 0, 0, 0, L"ACE"},
        {"a maximum below 0 is 0", 1, 4, 1, -2, 0, 0, L"ACE"},
        {"one warning allowed", 1, 4, 1, 1, 0, 0, L"ACDE"},
        {"three warnings allowed", 1, 4, 1, 3, 0, 0, L"BCDE"},
        {"no errors allowed", 1, 4, 0, 0, 1, 0, L"ABDE"},
        {"two errors allowed", 1, 4, 0, 0, 1, 2, L"BCDE"},
        {"neither allowed", 1, 4, 1, 0, 1, 0, L"AE"},
        {"neither allowed, two kept", 1, 2, 1, 0, 1, 0, L"AE"},
        {"neither allowed, one kept", 1, 1, 1, 0, 1, 0, L"E"},
        {"by age: the count rule's faults do not apply", 0, 1, 1, 0, 1, 0, L"ABCDE"},
        {"by age and count: young sessions stay", 2, 1, 1, 0, 1, 0, L"ABCDE"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JBR_DEVICE device = AddFolderDevice(L"faults" + std::to_wstring(n++));
        for (const Session& s : sessions) {
            std::unique_ptr<CJobScript> backup = BackupScript(device);
            backup->SessionName = s.name;
            const JBR_LOG_INFO log = Run(*backup);
            // Neither count can be below 0, so a sum of 0 means that both are 0. The faults the
            // rule sees then come from SetCounts alone.
            ASSERT_EQ(0, log.numWarnings + log.numErrors) << LogText(log.logId);
        }
        // Written once the five sessions exist, because SetCounts demands a row to change.
        for (const Session& s : sessions)
            SetCounts(device, s.name, s.warnings, s.errors);
        std::unique_ptr<CJobScript> groom(new CJobScript());
        groom->JobType = Groom;
        Aim(*groom, device, L"");
        groom->GroomSelectType = c.selectType;
        groom->GroomCount = c.count;
        // The age is set in each row but matters only to the types that ask for it; the rows by
        // count pass over it.
        groom->GroomAgeNum = 1;
        groom->GroomAgeType = 4;  // a year: every session is younger
        groom->GroomOnWarnings = c.onWarnings;
        groom->GroomMaxWarnings = c.maxWarnings;
        groom->GroomOnErrors = c.onErrors;
        groom->GroomMaxErrors = c.maxErrors;
        const JBR_LOG_INFO log = Run(*groom);
        const std::string text = LogText(log.logId);
        EXPECT_EQ(0, log.numErrors + log.numWarnings) << text;
        // The map is sorted by name, so the names that are left join into a text such as BCDE, in
        // the order in which the sessions were made.
        std::wstring left;
        for (const auto& counted : RecordedCounts(device))
            left += counted.first;
        EXPECT_EQ(Narrow(c.left), Narrow(left)) << text;
        // Wherever B goes while warnings count, the log must give its 3 warnings as the reason and
        // not the number of sessions. In the rows where B stays there is no such line to look for.
        if (std::wstring(c.left).find(L'B') == std::wstring::npos && c.onWarnings) {
            EXPECT_NE(std::string::npos, text.find("Removed session B (1 files): its job had 3 warnings, more than the")) << text;
        }
    }
}

// ---- No log ------------------------------------------------------------------------------------

TEST_F(JobOptionsTest, NoLogKeepsTheRunsRecordAndOnlyItsClosingSummary)
{
    Put(L"a.txt", "alpha");
    Put(L"sub\\b.txt", "bravo");
    // Level 0 still keeps the counts and the closing summary but drops the lines at the start of a
    // job. Level 2 is the control that shows those lines are normally there.
    struct Case
    {
        int level;
        bool lines;
    } cases[] = {{0, false}, {2, true}};
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> s = BackupScript(m_dest);
        s->LogWriteOpt = c.level;
        const JBR_LOG_INFO log = Run(*s);
        const std::string text = LogText(log.logId);
        EXPECT_EQ(2, log.files_finished) << "the record keeps its counts";
        EXPECT_EQ(Backup, log.jobType);
        EXPECT_NE(std::string::npos, text.find("Objects: 2 of 2 done")) << text;
        EXPECT_NE(std::string::npos, text.find("Backup job completed successfully")) << text;
        EXPECT_EQ(c.lines, text.find("Backup job started") != std::string::npos) << text;
        EXPECT_EQ(c.lines, text.find("Job script: ") != std::string::npos) << text;
    }
}

// ---- Free space left on the drive --------------------------------------------------------------

TEST_F(JobOptionsTest, ABackupStopsBeforeTheDriveOfItsMediumFallsUnderTheSpaceLeftFree)
{
    Put(L"a.txt", "alpha");
    Put(L"sub\\b.txt", "bravo");
    // A medium of one file, and one in chunks of 1 MB.
    const struct
    {
        const wchar_t* medium;
        int chunk;
    } cases[] = {{L"whole", 0}, {L"chunked", 0x100000}};
    // Counts the rounds done. The device is shared, so the expected numbers of sessions grow with
    // it.
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(vyxtest::U8(c.medium));
        // Both runs of a round use this one script and so the same medium: the refused run meets a
        // medium that already holds a good session, which it must not harm.
        std::unique_ptr<CJobScript> backup = BackupScript(m_dest);
        backup->MediaName = c.medium;
        backup->ChunkSize = c.chunk;
        LeaveFree(0);
        const JBR_LOG_INFO first = Run(*backup);
        // The first run has to succeed without a limit, or the session to be protected would not
        // exist.
        ASSERT_EQ(0, first.numErrors) << LogText(first.logId);
        // More than any drive holds: not one object may be written.
        LeaveFree(0x7FFFFFFF);
        const JBR_LOG_INFO refused = Run(*backup);
        // The limit goes back to 0 before anything is checked, so that a failed check cannot leave
        // it behind.
        LeaveFree(0);
        const std::string text = LogText(refused.logId);
        EXPECT_NE(std::string::npos, text.find("The backup stops before ")) << text;
        EXPECT_NE(std::string::npos, text.find("MB free that the options leave on the ")) << text;
        EXPECT_EQ(0, refused.files_finished) << text;
        EXPECT_NE(std::string::npos, text.find("The session is partial")) << text;
        // The earlier session is whole.
        ++n;
        const std::vector<SessionSeen> sessions = Sessions(m_dest);
        // A round adds two sessions, the whole one and the partial one: 2 after the first round, 4
        // after the second.
        ASSERT_EQ(2 * n, sessions.size());
        // A session counts as whole when it lists both source files. The refused run stored none,
        // so after round n there must be n of them.
        size_t whole = 0;
        for (const SessionSeen& s : sessions)
            if (FilesOf(m_dest, s.id).size() == 2)
                ++whole;
        EXPECT_EQ(n, whole) << "the first session keeps both files";
    }
}

TEST_F(JobOptionsTest, ACopyStopsBeforeTheDriveItWritesToFallsUnderTheSpaceLeftFree)
{
    Put(L"a.txt", "alpha");
    Put(L"sub\\b.txt", "bravo");
    // The drive that would be written to differs: a normal copy and a mirror write to the
    // destination, a sync can write to the source as well. The field back tells which drive the
    // log has to name.
    struct Case
    {
        const char* what;
        int type;
        bool back;  // the sync's copy back to the source is what would write
    } cases[] = {
        {"a normal copy", Normal, false},
        {"a mirror (what the selection lacks stays)", Mirror, false},
        {"a sync copying back to the source", Sync, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAll(m_out);
        LeaveFree(0);
        // A first sync without a limit makes both sides equal. The file added afterwards is then
        // the one thing left to copy, and its way leads back to the source.
        if (c.back) {
            const JBR_LOG_INFO synced = Run(*CopyScript(Sync));
            ASSERT_EQ(2, synced.files_finished) << LogText(synced.logId);
        }
        // RemoveAll may have taken these folders away. Where they still exist the calls fail and
        // that is ignored.
        CreateDirectoryW((m_dir / L"dest").c_str(), NULL);
        CreateDirectoryW(m_out.c_str(), NULL);
        m_dir.WriteFile(L"dest\\tree\\only-there.txt", "only in the destination");
        LeaveFree(0x7FFFFFFF);
        // The script is built anew from the row's type; the limit set just before is what the run
        // has to obey.
        const JBR_LOG_INFO log = Run(*CopyScript(c.type));
        LeaveFree(0);
        const std::string text = LogText(log.logId);
        EXPECT_NE(std::string::npos, text.find("The copy stops before ")) << text;
        EXPECT_NE(std::string::npos, text.find(c.back ? "the source's drive " : "the destination's drive ")) << text;
        EXPECT_NE(std::string::npos, text.find("MB free that the options leave on the ")) << text;
        EXPECT_EQ(0, log.files_finished) << text;
        EXPECT_GT(log.numErrors, 0) << text;
        EXPECT_FALSE(Exists(m_tree + L"\\only-there.txt")) << "nothing was copied back";
        // This matters for the mirror above all: a stopped run must not clear away files in the
        // destination either.
        EXPECT_TRUE(Exists(m_out + L"\\only-there.txt")) << "nothing was removed from the destination";
        // Left out for the sync, whose first run has already put a.txt there.
        if (!c.back) {
            EXPECT_FALSE(Exists(m_out + L"\\a.txt")) << "nothing was copied";
        }
    }
}

// ---- Security information ----------------------------------------------------------------------

namespace {

// The owner, group and access list of a file or folder, in the system's text form.
std::wstring SecurityText(const std::wstring& path)
{
    // The first call has no buffer and fails as intended, but it tells the size needed. Both the
    // reading and the text form use kStoredSecurity, so the text covers the same parts that the
    // engine stores.
    DWORD need = 0;
    GetFileSecurityW(path.c_str(), vyxeng::kStoredSecurity, NULL, 0, &need);
    // At least one byte, so that there is a buffer to pass even when the first call gave no size.
    // The second call then fails and the error code becomes part of the text, where a comparison
    // shows it.
    std::vector<BYTE> sd(need ? need : 1);
    if (!GetFileSecurityW(path.c_str(), vyxeng::kStoredSecurity, sd.data(), need, &need))
        return L"(unreadable: " + std::to_wstring(GetLastError()) + L")";
    LPWSTR text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, vyxeng::kStoredSecurity, &text, NULL))
        return L"(no text)";
    const std::wstring s = text;
    // The system allocated the text and LocalFree has to release it, so it is copied first.
    LocalFree(text);
    return s;
}

// Cuts the owner out of the text form. In O:BAG:SY the owner starts after "O:" at 0 and ends
// before "G:" at 4, which gives BA. A text without "O:", such as the one for an unreadable file,
// gives an empty string, and the callers stop on that.
std::wstring OwnerText(const std::wstring& sddl)
{
    const size_t at = sddl.find(L"O:");
    return at == std::wstring::npos ? std::wstring() : sddl.substr(at + 2, sddl.find(L"G:") - at - 2);
}

// Replaces the access list and leaves owner and group as they are. The text is turned into a
// descriptor that this function must free. It has to stay a void function because of the ASSERT.
void SetAccessList(const std::wstring& path, const std::wstring& sddl)
{
    PSECURITY_DESCRIPTOR sd = NULL;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, NULL))
        << Narrow(sddl);
    EXPECT_TRUE(SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, sd)) << Narrow(path) << " " << GetLastError();
    LocalFree(sd);
}

// Whether each object record of the session written last on the medium "Weekly" of a device
// carries a descriptor: path -> carries one.
std::map<std::wstring, bool> DescriptorsOfLastSession(const std::wstring& deviceFolder)
{
    // Walking the medium file meets the sessions in the order in which they were written. Clearing
    // the map at each session record leaves the objects of the last one.
    std::map<std::wstring, bool> carried;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((deviceFolder + L"\\Weekly.*").c_str(), &data);
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << "the medium file";
    // A missing medium file is reported above and gives an empty map, so the callers' checks for
    // their records fail instead of reading a wrong path.
    if (h == INVALID_HANDLE_VALUE)
        return carried;
    FindClose(h);
    vyxeng::CMediumFile medium;
    EXPECT_EQ(0u, medium.OpenForReading(deviceFolder + L"\\" + data.cFileName));
    medium.Walk([&](const vyxeng::MediumSessionRecord&) {
        carried.clear();  // only the last session's records count
        return true;
    },
                [&](const vyxeng::MediumObjectRecord& o) {
                    // The value tells whether a descriptor is there; a path that is missing from
                    // the map has no record at all. The tests rely on the difference.
                    carried[o.path] = !o.security.empty();
                    return true;
                });
    return carried;
}

} // namespace

TEST_F(JobOptionsTest, EachFileAndFolderIsStoredWithItsSecurityAndARestoreGivesItBackWhenAsked)
{
    // One file lies in a folder with its own access list and one directly in the tree, so the test
    // sees special and inherited security side by side.
    const std::wstring secret = Put(L"locked\\secret.txt", "only for its owner");
    Put(L"plain.txt", "as its folder gives");
    const std::wstring locked = m_tree + L"\\locked";
    // The owner is needed for the lists below: full access for the system and for the owner keeps
    // the files readable to the jobs.
    const std::wstring owner = OwnerText(SecurityText(secret));
    ASSERT_FALSE(owner.empty()) << Narrow(SecurityText(secret));
    // No entry for everyone: a descriptor unlike the one a new file or folder gets, which Wine
    // keeps (as the Unix mode bits 600 and 700).
    SetAccessList(secret, L"D:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")");
    // D:P cuts the folder off from what its parent would pass on, and OICI passes its entries on
    // to files and folders below it. The file's list above needs no such flags.
    SetAccessList(locked, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + owner + L")");
    // Read back after both lists are set, since the system can word a list differently from the
    // text it was given. The restored objects are compared with these readings.
    const std::wstring secretWas = SecurityText(secret), lockedWas = SecurityText(locked);
    // WD is everyone. An entry for it would make the descriptor resemble a default one, and a
    // restore that did nothing could then pass.
    ASSERT_EQ(std::wstring::npos, secretWas.find(L";;;WD)")) << Narrow(secretWas);
    ASSERT_EQ(std::wstring::npos, lockedWas.find(L";;;WD)")) << Narrow(lockedWas);

    // The last two rows separate the causes for a restore without security: in one the job did not
    // ask for it, in the other it was not stored. The log has to mention the second alone.
    struct Case
    {
        const char* what;
        int backupACL, restoreACL;
        bool given;               // the restored objects have the stored security
        const char* restoreLine;  // what the restore's log says of it
    } cases[] = {
        {"stored and given back", 1, 1, true, nullptr},
        {"stored, not asked for", 1, 0, false, nullptr},
        {"asked for, not stored (a record of the earlier layout)", 0, 1, false,
         "of the restored objects were stored without their security: they have the security of the folder they "
         "were restored to"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A device of its own: a device-wide restore would take another case's stored folders.
        const std::wstring name = L"secured" + std::to_wstring(++n);
        const JBR_DEVICE device = AddFolderDevice(name);
        std::unique_ptr<CJobScript> backup = BackupScript(device);
        backup->BackupACL = c.backupACL;
        backup->BackupEmptyFolder = 0;  // the folders on the way are stored for their security alone
        const JBR_LOG_INFO stored = Run(*backup);
        const std::string storedText = LogText(stored.logId);
        EXPECT_EQ(0, stored.numErrors) << c.what << "\n" << storedText;
        EXPECT_EQ(0, stored.numWarnings) << c.what << "\n" << storedText;
        // The note belongs to the job and not to the single file, so it stands in the log once
        // however many objects are stored.
        EXPECT_EQ(c.backupACL ? 1u : 0u, Count(storedText, "Security information: each file and folder is stored with its "
                                                           "owner, its group and its access list"))
            << c.what << "\n" << storedText;
        EXPECT_EQ(0u, Count(storedText, "Security information was not applied")) << storedText;
        // Each file's record carries its descriptor; the folder on the way has a record of its
        // own only for it.
        const std::map<std::wstring, bool> carried = DescriptorsOfLastSession(m_dir / name);
        // Both files have a record whichever way BackupACL is set; the option decides only whether
        // a descriptor is in it.
        for (const std::wstring& path : {secret, m_tree + L"\\plain.txt"}) {
            const auto it = carried.find(path);
            ASSERT_NE(carried.end(), it) << c.what << ": a record of " << Narrow(path);
            EXPECT_EQ(c.backupACL != 0, it->second) << c.what << ": the record of " << Narrow(path);
        }
        // Empty folders are not asked for, so a record for this one exists solely to hold its
        // descriptor. Without BackupACL the record itself must be missing, which is why both the
        // flag and the presence are checked.
        const auto folderRecord = carried.find(locked);
        EXPECT_EQ(c.backupACL != 0, folderRecord != carried.end() && folderRecord->second) << c.what;
        EXPECT_EQ(c.backupACL != 0, folderRecord != carried.end()) << c.what;

        const std::wstring folder = m_dir / (L"restored" + std::to_wstring(n));
        std::unique_ptr<CJobScript> restore(new CJobScript());
        restore->JobType = Restore;
        Aim(*restore, device);
        restore->RestoreLocation = RestoreToRedirectPath;
        restore->RestoreRedirect = folder.c_str();
        restore->RestoreACL = c.restoreACL;
        restore->Select(m_tree.c_str());
        const JBR_LOG_INFO back = Run(*restore);
        const std::string text = LogText(back.logId);
        EXPECT_EQ(0, back.numErrors) << c.what << "\n" << text;
        EXPECT_EQ(0, back.numWarnings) << c.what << "\n" << text;
        // Two files; the restored folder is not part of this count.
        EXPECT_EQ(2, back.files_finished) << c.what << "\n" << text;
        EXPECT_EQ(0u, Count(text, "Security information was not applied")) << text;
        if (c.restoreLine) {
            EXPECT_EQ(1u, Count(text, c.restoreLine)) << c.what << "\n" << text;
        }
        const std::wstring restoredSecret = Redirected(folder, L"locked\\secret.txt");
        const std::wstring restoredLocked = Redirected(folder, L"locked");
        EXPECT_EQ("only for its owner", ReadBytes(restoredSecret)) << c.what;
        // What the restore folder gives a new file and folder of its own.
        const std::wstring freshFile = folder + L"\\fresh.txt", freshFolder = folder + L"\\fresh";
        // Made after the restore, directly in its target folder. They show what an object gets
        // there by inheritance, which is the security expected of restored objects when none is
        // given back.
        vyxtest::WriteBytes(freshFile, "new");
        CreateDirectoryW(freshFolder.c_str(), NULL);
        // When security is given back the measure is the reading taken before the backup,
        // otherwise that of the fresh object. Both sides are texts, so a failure shows the two
        // lists.
        EXPECT_EQ(Narrow(c.given ? secretWas : SecurityText(freshFile)), Narrow(SecurityText(restoredSecret))) << c.what;
        EXPECT_EQ(Narrow(c.given ? lockedWas : SecurityText(freshFolder)), Narrow(SecurityText(restoredLocked))) << c.what;
    }
}

// An incremental of a job that keeps security and empty folders stores a folder again only when
// its record would differ from the one it builds on: its access list, its time or its attributes
// changed. The folders it leaves out come back from the session that holds their records when the
// newest state is restored, each with its own descriptor.
TEST_F(JobOptionsTest, AnIncrementalStoresAFolderAgainOnlyWhenItChangedAndARestoreGivesEveryFolderBack)
{
    // Each folder has one part to play: kept stays untouched, secured gets another access list,
    // timed another time, marked another attribute, and empty has no file that could bring it
    // back.
    Put(L"kept\\a.txt", "kept");
    Put(L"secured\\b.txt", "secured");
    Put(L"timed\\c.txt", "timed");
    Put(L"marked\\d.txt", "marked");
    ASSERT_TRUE(CreateDirectoryW((m_tree + L"\\empty").c_str(), NULL));
    const std::wstring kept = m_tree + L"\\kept", secured = m_tree + L"\\secured";
    const std::wstring owner = OwnerText(SecurityText(kept));
    ASSERT_FALSE(owner.empty()) << Narrow(SecurityText(kept));
    SetAccessList(kept, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + owner + L")");
    // kept has a list of its own although it does not change later, so that the restore can show
    // that a folder left out of the incrementals gets its descriptor from the full backup.
    const std::wstring keptWas = SecurityText(kept);
    const JBR_DEVICE device = AddFolderDevice(L"folders");
    std::unique_ptr<CJobScript> backup = BackupScript(device);
    backup->BackupACL = 1;
    backup->BackupEmptyFolder = 1;
    const JBR_LOG_INFO full = Run(*backup);
    ASSERT_EQ(0, full.numErrors) << LogText(full.logId);
    // Four files are counted; the five folders have records but are not part of this number.
    ASSERT_EQ(4, full.files_finished) << LogText(full.logId);
    const wchar_t* const folders[] = {L"kept", L"secured", L"timed", L"marked", L"empty"};
    std::map<std::wstring, bool> records = DescriptorsOfLastSession(m_dir / L"folders");
    // A missing record reads as false here, so one check covers both the record and its
    // descriptor.
    for (const wchar_t* f : folders)
        EXPECT_TRUE(records[m_tree + L"\\" + f]) << "the full backup's record of " << Narrow(f) << " with its descriptor";

    struct Step
    {
        const char* what;
        // The changes are made before the first step. The second incremental builds on records
        // that already hold them, so it must store no folder.
        std::set<std::wstring> stored;  // the folders the incremental stores again
    } steps[] = {
        {"access list, time and attributes changed", {L"secured", L"timed", L"marked"}},
        {"nothing changed since", {}},
    };
    // Only the descriptor changes (the system's entry: no part of what the file system keeps of
    // the owner's rights, nor of the attributes).
    const DWORD securedAttributes = GetFileAttributesW(secured.c_str());
    const std::wstring securedWas = SecurityText(secured);
    SetAccessList(secured, L"D:P(A;OICI;FR;;;SY)(A;OICI;FA;;;" + owner + L")");
    const std::wstring securedNow = SecurityText(secured);
    // These two checks make sure that the descriptor is the only thing that changed. If the
    // attributes had changed as well, the folder could be stored for the wrong reason.
    ASSERT_NE(Narrow(securedWas), Narrow(securedNow));
    ASSERT_EQ(securedAttributes, GetFileAttributesW(secured.c_str()));
    // The time is set on the folder itself; the file in it stays as it was.
    SetModified(m_tree + L"\\timed", 1600000000);
    ASSERT_TRUE(SetFileAttributesW((m_tree + L"\\marked").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NE(0u, GetFileAttributesW((m_tree + L"\\marked").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // The same script goes on as an incremental, so job, device and selection match the full
    // backup it builds on.
    backup->BackupType = Incremental;
    for (const Step& step : steps) {
        const JBR_LOG_INFO incremental = Run(*backup);
        EXPECT_EQ(0, incremental.numErrors) << step.what << "\n" << LogText(incremental.logId);
        EXPECT_EQ(0, incremental.numWarnings) << step.what << "\n" << LogText(incremental.logId);
        // No file changed, so none is stored, and folders stored again do not count as files.
        EXPECT_EQ(0, incremental.files_finished) << step.what << "\n" << LogText(incremental.logId);
        records = DescriptorsOfLastSession(m_dir / L"folders");
        for (const wchar_t* f : folders) {
            const auto it = records.find(m_tree + L"\\" + f);
            // Checked in both directions: a folder that should be stored must have a record, and
            // one that did not change must have none.
            EXPECT_EQ(step.stored.count(f) != 0, it != records.end()) << step.what << ": " << Narrow(f);
            if (it != records.end()) {
                EXPECT_TRUE(it->second) << step.what << ": " << Narrow(f) << " with its descriptor";
            }
        }
    }

    const std::wstring folder = m_dir / L"restored";
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = Restore;
    Aim(*restore, device);
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = folder.c_str();
    restore->RestoreACL = 1;
    restore->RestoreEmptyFolder = 1;
    // The last session holds no folder records, so the restore has to collect them from the
    // sessions before: kept and empty from the full backup, the three others from the first
    // incremental.
    restore->Select(m_tree.c_str());
    const JBR_LOG_INFO back = Run(*restore);
    const std::string text = LogText(back.logId);
    EXPECT_EQ(0, back.numErrors) << text;
    EXPECT_EQ(0, back.numWarnings) << text;
    EXPECT_EQ(4, back.files_finished) << text;
    for (const wchar_t* f : folders)
        EXPECT_TRUE(IsFolder(Redirected(folder, f))) << Narrow(f) << "\n" << text;
    EXPECT_EQ("kept", ReadBytes(Redirected(folder, L"kept\\a.txt")));
    // Compared with the readings taken before the backups that stored them: kept from before the
    // full one, secured from after its list was changed.
    EXPECT_EQ(Narrow(keptWas), Narrow(SecurityText(Redirected(folder, L"kept")))) << "from the full backup's record";
    EXPECT_EQ(Narrow(securedNow), Narrow(SecurityText(Redirected(folder, L"secured")))) << "from the incremental's record";
}

// ---- Options the engine does not carry out -----------------------------------------------------

TEST_F(JobOptionsTest, EachOptionTheEngineDoesNotCarryOutIsNamedOnceInTheLog)
{
    Put(L"a.txt", "alpha");
    // Each row turns on one option and names the line that the log must have for it. The functions
    // capture nothing, so plain function pointers can hold them.
    struct Case
    {
        const char* what;
        int type;
        void (*set)(CJobScript&);
        const char* line;
    } cases[] = {
        {"snapshot", Backup, [](CJobScript& s) { s.BackupType = 3; }, "The snapshot backup was not applied"},
        {"backup VSS", Backup, [](CJobScript& s) { s.BackupEnableVSS = 1; }, "Open files through VSS was not applied"},
        {"copy VSS", Copy, [](CJobScript& s) { s.CopyEnableVSS = 1; }, "Open files through VSS was not applied"},
        {"eject", Backup, [](CJobScript& s) { s.BackupEjectMedia = 1; }, "Eject media was not applied"},
        {"drive letters", Backup, [](CJobScript& s) { s.BackupDeviceDLMEnable = 1; }, "The drive letter manager was not applied"},
        {"copy drive letters", Copy, [](CJobScript& s) { s.CopyDeviceDLMEnable = 1; }, "The drive letter manager was not applied"},
        {"virus scan", Backup, [](CJobScript& s) { s.VirusEnabled = 1; }, "The virus scan was not applied"},
        {"print", Backup, [](CJobScript& s) { s.PrintLog = 1; }, "Printing the log was not applied"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> s = c.type == Copy ? CopyScript(Normal) : BackupScript(m_dest);
        s->JobType = c.type;
        // Nothing else that the engine does not carry out.
        s->BackupEnableVSS = s->CopyEnableVSS = s->BackupACL = s->RestoreACL = 0;
        // Options that defaults or helpers may have turned on would add lines of their own. They
        // are all cleared first and the row's option is set afterwards; the other way round it
        // would be wiped out again.
        s->BackupEjectMedia = s->RestoreEjectMedia = s->BackupDeviceDLMEnable = s->CopyDeviceDLMEnable = 0;
        s->VirusEnabled = s->PrintLog = 0;
        if (c.type == Restore) {
            s->RestoreLocation = RestoreToRedirectPath;
            s->RestoreRedirect = (m_dir / L"restored").c_str();
        }
        c.set(*s);
        const JBR_LOG_INFO log = Run(*s);
        const std::string text = LogText(log.logId);
        // Counted and not merely searched for, because the line must stand in the log once for the
        // run and not again for each file.
        EXPECT_EQ(1u, Count(text, c.line)) << c.what << "\n" << text;
        // The wording shared by these messages is counted as well: a total of 1 shows that no
        // second option was reported along with the first.
        EXPECT_EQ(1u, Count(text, "not applied")) << c.what << ": only that option\n" << text;
    }
    // The snapshot's session is a full backup.
    bool full = false;
    for (const SessionSeen& seen : Sessions(m_dest))
        full = full || std::wstring(seen.info.strBkpType) == L"F";
    EXPECT_TRUE(full);
}
