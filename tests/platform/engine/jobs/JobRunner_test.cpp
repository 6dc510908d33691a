// Jobs run end to end in the engine of this process: job scripts written with the job-script
// library over trees in a temporary folder, started with JbrJobStart and followed with
// JbrJobGetStatus until the engine is idle again; what they stored, restored and copied is then
// read back through the engine and from the disk.
#include "../EngineTestEnv.h"
#include "JobsFixture.h"
#include "TestWait.h"

#include "CJobScript.h"
#include "ControlHelpers.h"
#include "EngineText.h"
#include "MediumFile.h"
#include "Replacement.h"
#include "Sql.h"
#include "jobs/JobContext.h"
#include "jobs/JobRunner.h"
#include "jobs/Jobs.h"
#include "TestTempDir.h"
#include "VMwarePeer.h"
#include "VMwarePlugin.h"

#include <algorithm>
#include <map>
#include <time.h>
#include <atomic>
#include <mutex>
#include <memory>
#include <set>

using namespace engtest;

namespace {

// ---- Backup and restore ------------------------------------------------------------------------

TEST_F(JobsTest, BackupTakesTheSelectionAndAnIncrementalOnlyWhatChanged)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // The contents are sized to be added up: alpha, delta and echo give 5 + 5 + 4 = 14 bytes,
    // which is the figure bytes_finished has to show. If b.tmp or skip\c.txt slipped through, both
    // the file count of 3 and this sum would change.
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"b.tmp", "filtered out", 1500000000);
    Put(L"skip\\c.txt", "left out", 1500000000);
    Put(L"sub\\d.txt", "delta", 1500000000);
    Put(L"sub\\e.txt", "echo", 1500000000);
    std::unique_ptr<CJobScript> script = BackupScript(target);
    // Two ways of leaving something out meet in this one job: the folder skip is taken out of the
    // selection, while b.tmp stays selected and is dropped by the mask. The count of 3 files holds
    // only when both work.
    script->Deselect((m_tree + L"\\skip").c_str());
    CFilter filter;
    filter.ExcludeMaskEnable = 1;
    wcscpy(filter.ExcludeMask, L"*.tmp");
    script->SetJobFilter(filter);
    const JBR_LOG_INFO full = Run(*script);
    EXPECT_EQ(Backup, full.jobType);
    EXPECT_EQ(0, full.numErrors) << LogText(full.logId);
    EXPECT_EQ(0, full.numWarnings) << LogText(full.logId);
    EXPECT_EQ(3, full.files_finished) << LogText(full.logId);
    // What the filter and the deselection drop is not counted as selected either: 3 here, though
    // five files lie on the disk.
    EXPECT_EQ(3, full.files_selected);
    EXPECT_EQ(14, full.bytes_finished);

    std::vector<SessionSeen> sessions = Sessions(target);
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ(std::wstring(L"F"), sessions[0].info.strBkpType);
    EXPECT_EQ(0, sessions[0].info.bEncrypted) << "the data is stored as it is";
    EXPECT_EQ(0, sessions[0].info.iPartialRecInd);
    EXPECT_EQ((std::set<std::wstring>{L"a.txt", L"sub\\d.txt", L"sub\\e.txt"}), FilesOf(target, sessions[0].id));

    // Changed: a.txt (new size), d.txt (new time); new: f.txt; e.txt stays as it was.
    Put(L"a.txt", "alpha, changed", 1500000000);
    // Each changed file differs in one property, so both comparisons are tested apart: a.txt keeps
    // its time and grows from 5 to 14 bytes, d.txt keeps its bytes and gets a later time.
    SetModified(m_tree + L"\\sub\\d.txt", 1600000000);
    Put(L"sub\\f.txt", "foxtrot", 1500000000);
    // The same script goes on with its selection and filter; just the kind of backup changes. What
    // the next session holds therefore depends on the kind alone.
    script->BackupType = Incremental;
    const JBR_LOG_INFO incremental = Run(*script);
    EXPECT_EQ(0, incremental.numErrors) << LogText(incremental.logId);
    EXPECT_EQ(3, incremental.files_finished) << LogText(incremental.logId);
    sessions = Sessions(target);
    ASSERT_EQ(2u, sessions.size());
    // The test does not count on the order in which the sessions are listed: the one with the
    // larger setID is the later backup. The reference points into the vector, so sessions must not
    // be filled again while second is in use.
    const SessionSeen& second = sessions[0].info.setID > sessions[1].info.setID ? sessions[0] : sessions[1];
    EXPECT_EQ(std::wstring(L"I"), second.info.strBkpType);
    EXPECT_EQ((std::set<std::wstring>{L"a.txt", L"sub\\d.txt", L"sub\\f.txt"}), FilesOf(target, second.id));

    // A differential against the full backup takes everything changed since it.
    Put(L"sub\\e.txt", "echo, changed", 1500000000);
    // Counted from the full session the changed files are a.txt, d.txt, f.txt and now e.txt, which
    // makes 4. An incremental at this point would take e.txt alone, so the number tells the two
    // kinds apart.
    script->BackupType = Differential;
    const JBR_LOG_INFO differential = Run(*script);
    EXPECT_EQ(4, differential.files_finished) << LogText(differential.logId);
}

// An incremental reads what is stored below each folder a selection starts in at once and finds
// every walked object in it: deep down, below a second selected folder with another parent, under
// a name that differs only in case. What changed or is new is stored, so is a file that became a
// folder, and with nothing changed nothing is.
TEST_F(JobsTest, AnIncrementalFindsEveryStoredObjectBelowEachSelectedFolder)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // Five of these six files are selected: three levels below one, directly in one, and in
    // two\three. The sixth lies in two, beside the selected folder three, and shows that selecting
    // a folder does not pull in the files of its parent.
    Put(L"one\\a\\b\\c\\deep.txt", "deep", 1500000000);
    Put(L"one\\top.txt", "top", 1500000000);
    Put(L"one\\Case.txt", "case", 1500000000);
    Put(L"one\\becomes", "a file first", 1500000000);
    Put(L"two\\three\\far.txt", "far", 1500000000);
    Put(L"two\\not selected.txt", "left out", 1500000000);
    // The script is put together by hand because the test needs two selections with different
    // parents, one and two\three, each of which is a starting folder of its own for the look-up of
    // stored objects.
    std::unique_ptr<CJobScript> script(new CJobScript());
    script->JobType = Backup;
    script->BackupType = Full;
    script->BackupWriteMode = 0;
    script->BackupVerify = 0;
    script->Select((m_tree + L"\\one").c_str());
    script->Select((m_tree + L"\\two\\three").c_str());
    Aim(*script, target);
    const JBR_LOG_INFO full = Run(*script);
    ASSERT_EQ(0, full.numErrors) << LogText(full.logId);
    ASSERT_EQ(5, full.files_finished) << LogText(full.logId);

    // Picks the session with the largest setID and returns a copy, so the result stays valid when
    // the sessions are listed again later. With no session at all it returns an empty record, and
    // the caller's check of the type then fails instead of reading past the end of a vector.
    auto newest = [&]() {
        std::vector<SessionSeen> all = Sessions(target);
        SessionSeen last = all.empty() ? SessionSeen() : all[0];
        for (const SessionSeen& s : all)
            if (s.info.setID > last.info.setID)
                last = s;
        return last;
    };
    SetModified(m_tree + L"\\one\\a\\b\\c\\deep.txt", 1600000000);
    // The rename changes nothing but the case of the letters; size and time stay. The stored
    // object has to be found under its old spelling, otherwise CASE.TXT would count as new and the
    // incremental would take 4 files instead of 3.
    ASSERT_TRUE(MoveFileW((m_tree + L"\\one\\Case.txt").c_str(), (m_tree + L"\\one\\CASE.TXT").c_str()));
    // The file has to go before Put can make a folder of the same name. The catalogue then still
    // knows the name as a file, while the walk meets it as a folder with a new file inside.
    ASSERT_TRUE(DeleteFileW((m_tree + L"\\one\\becomes").c_str()));
    Put(L"one\\becomes\\inside.txt", "now a folder", 1500000000);
    Put(L"two\\three\\new.txt", "new", 1500000000);
    script->BackupType = Incremental;
    const JBR_LOG_INFO incremental = Run(*script);
    EXPECT_EQ(0, incremental.numErrors) << LogText(incremental.logId);
    // The three are deep.txt with its new time, inside.txt below the former file, and new.txt.
    // top.txt, CASE.TXT and far.txt are found among the stored objects and left alone.
    EXPECT_EQ(3, incremental.files_finished) << LogText(incremental.logId);
    const SessionSeen second = newest();
    EXPECT_EQ(std::wstring(L"I"), second.info.strBkpType);
    EXPECT_EQ((std::set<std::wstring>{L"one\\a\\b\\c\\deep.txt", L"one\\becomes\\inside.txt", L"two\\three\\new.txt"}),
              FilesOf(target, second.id));

    // The script is still an incremental, and nothing was touched since the last run. Unchanged
    // files are not even counted as selected, so both numbers are 0, and an incremental with
    // nothing to do ends without an error.
    const JBR_LOG_INFO unchanged = Run(*script);
    EXPECT_EQ(0, unchanged.numErrors) << LogText(unchanged.logId);
    EXPECT_EQ(0, unchanged.files_finished) << LogText(unchanged.logId);
    EXPECT_EQ(0, unchanged.files_selected) << LogText(unchanged.logId);
}

// The start-up wizard's weekly model decides the kind of each run, whatever the job's own backup
// type: full while the device holds no complete full session and on the model's weekday,
// incremental on the other days.
TEST_F(JobsTest, TheWizardsWeeklyModelIsFullOnItsDayAndWithoutAFullSessionElseIncremental)
{
    const JBR_DEVICE target = AddFolderDevice(L"model");
    Put(L"a.txt", "alpha", 1500000000);
    const __time64_t now = _time64(NULL);
    struct tm local = {};
    // The model's day is compared with a weekday from 0 to 6 in local time, so the test works out
    // today's weekday the same way and sets the model's day relative to it. That makes the test
    // independent of the day it runs on.
    ASSERT_EQ(0, _localtime64_s(&local, &now));
    // The job's own type is incremental on purpose. The first run must nevertheless be full, which
    // shows that the model and not this setting decides.
    std::unique_ptr<CJobScript> script = BackupScript(target, Incremental);
    script->WizBackupModel = 1;
    script->WizWeeklyDay = (local.tm_wday + 1) % 7;  // tomorrow
    // Gives the type letter of the session with the largest setID, or an empty string when the
    // device holds none. The pointer looks into the local vector, so the letter is copied into a
    // string before the function returns.
    auto newestType = [&]() {
        const std::vector<SessionSeen> sessions = Sessions(target);
        const SessionSeen* newest = NULL;
        for (const SessionSeen& s : sessions)
            if (newest == NULL || s.info.setID > newest->info.setID)
                newest = &s;
        return newest != NULL ? std::wstring(newest->info.strBkpType) : std::wstring();
    };
    // The rows build on each other and must stay in this order. Row 1 is full because the device
    // is empty, although the day does not match; row 2 has the same day but finds a full session,
    // so it is incremental; row 3 is full because its day is today; row 4 uses yesterday, (weekday
    // + 6) % 7, and is incremental again. On a Saturday, 6, tomorrow is (6 + 1) % 7 = 0.
    const struct
    {
        int nWeeklyDay;
        const wchar_t* type;
        const char* why;
    } runs[] = {{(local.tm_wday + 1) % 7, L"F", "no full session yet"},
                {(local.tm_wday + 1) % 7, L"I", "another day than the model's"},
                {local.tm_wday, L"F", "the model's weekday"},
                {(local.tm_wday + 6) % 7, L"I", "another day again"}};
    int n = 0;
    for (const auto& run : runs) {
        ++n;
        // A new file before each run gives an incremental something to store, so each of the four
        // runs can leave a session that the type check and the final count see.
        Put(L"run" + std::to_wstring(n) + L".txt", "changed", 1500000000 + n);
        script->WizWeeklyDay = run.nWeeklyDay;
        const JBR_LOG_INFO log = Run(*script);
        EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
        EXPECT_EQ(std::wstring(run.type), newestType()) << run.why;
    }
    EXPECT_EQ(4u, Sessions(target).size());
}

// A filter with a folder of its own adds files to the job instead of narrowing it. The documents
// folder lies beside the selected tree, so whatever the session holds from there can have come
// through the filter alone.
TEST_F(JobsTest, NamedFiltersAddTheirFilesFromOutsideTheSelection)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    const std::wstring docs = m_dir / L"docs";
    CreateDirectoryW(docs.c_str(), NULL);
    CreateDirectoryW((docs + L"\\deep").c_str(), NULL);
    m_dir.WriteFile(L"docs\\a.doc", "a document");
    m_dir.WriteFile(L"docs\\b.txt", "not a document");
    m_dir.WriteFile(L"docs\\deep\\c.doc", "a deeper document");
    std::unique_ptr<CJobScript> script = BackupScript(target);
    // The name and the path make this a filter for its own folder; the include mask then limits
    // what is taken there. b.txt lies in the same folder and is there to show that the mask is
    // applied.
    CFilter documents;
    wcscpy(documents.name, L"Documents");
    wcscpy(documents.path, docs.c_str());
    documents.IncludeMaskEnable = 1;
    wcscpy(documents.IncludeMask, L"*.doc");
    ASSERT_TRUE(script->AddFilter(documents));
    const JBR_LOG_INFO log = Run(*script);
    EXPECT_EQ(0, log.numWarnings) << LogText(log.logId);
    // a.txt from the selection, a.doc and deep\c.doc through the filter. The third one shows that
    // the filter goes down into subfolders.
    EXPECT_EQ(3, log.files_finished) << LogText(log.logId);
    const std::vector<SessionSeen> sessions = Sessions(target);
    ASSERT_EQ(1u, sessions.size());
    // The last argument is the folder the names are listed below. The same session is looked at
    // from the documents folder and then from the tree, so neither part hides a stray file of the
    // other.
    EXPECT_EQ((std::set<std::wstring>{L"a.doc", L"deep\\c.doc"}), FilesOf(target, sessions[0].id, docs));
    EXPECT_EQ((std::set<std::wstring>{L"a.txt"}), FilesOf(target, sessions[0].id));
}

TEST_F(JobsTest, AJobsEventsReachTheCallbacks)
{
    {
        // The list is shared with the callback and with other tests, so it is emptied under its
        // lock before the callback is registered. Codes left by an earlier test could otherwise
        // satisfy the checks below.
        std::lock_guard<std::mutex> guard(g_eventsLock);
        g_events.clear();
    }
    // The callback is set before the job starts; the first event expected, 103, comes with the
    // start and would be missed later.
    m_ctl->JbrSetNotification(RecordEvent);
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> script = BackupScript(target);
    Run(*script);
    // Events can still be on their way when the job has ended, so the test pumps messages for up
    // to 5 seconds until 104 arrives. The wait for 451 after it has no assertion of its own: if
    // that code never comes, the loop over the expected codes reports it.
    ASSERT_TRUE(vyxtest::PumpUntil([]() { return Seen(EventsSeen(), 104); }, 5000)) << "the end of the job";
    vyxtest::PumpUntil([]() { return Seen(EventsSeen(), 451); }, 2000);
    // A copy is taken and the callback removed before the checks, so the list under test no longer
    // changes and no event reaches this test's recorder afterwards.
    const std::vector<int> events = EventsSeen();
    m_ctl->JbrSetNotification(nullptr);
    for (int code : {103, 104, 54, 100, 101, 200, 201, 450, 451, 452, 456})
        EXPECT_TRUE(Seen(events, code)) << "event " << code;
    EXPECT_FALSE(Seen(events, 462)) << "no failed-log toast for a job without errors";
    // If 103 were missing, started would be the end of the list and the comparison would fail; a
    // missing 104 is caught by the loop above. With both present the comparison is about their
    // order of arrival.
    const auto started = std::find(events.begin(), events.end(), 103);
    const auto ended = std::find(events.begin(), events.end(), 104);
    EXPECT_TRUE(started < ended) << "the start comes before the end";
}

// The check after the backup compares the stored copies with the files on the disk. A first run
// over untouched files gives the clean result, a second one with a file changed in between gives
// the difference.
TEST_F(JobsTest, ABackupVerifiesWhatItStoredWhenAsked)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    const std::wstring a = Put(L"a.txt", "alpha", 1500000000);
    const std::wstring b = Put(L"b.txt", "bravo", 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    backup->BackupVerify = VerifyAfterCompletion;
    const JBR_LOG_INFO clean = Run(*backup);
    EXPECT_EQ(0, clean.numWarnings) << LogText(clean.logId);
    EXPECT_NE(std::string::npos, LogText(clean.logId).find("Verified 2 files, 0 differ")) << LogText(clean.logId);

    // a.txt changes after it was stored (when the job comes to b.txt): the check finds it.
    g_touchWhenAt = b;
    // The two globals tell the fixture's hook which file to change and when: a.txt is touched at
    // the moment the job comes to b.txt. By then a.txt is already stored, so its copy and its
    // source differ when the check begins.
    g_touch = a;
    const JBR_LOG_INFO changed = Run(*backup);
    EXPECT_EQ(1, changed.numWarnings) << LogText(changed.logId);
    // Both files were stored, so both count as finished. The difference is reported as a warning
    // and does not turn the backup into a failed one.
    EXPECT_EQ(2, changed.files_finished);
    EXPECT_NE(std::string::npos, LogText(changed.logId).find("Differs from its stored copy")) << LogText(changed.logId);
}

// A medium the job puts in a drive's root folder is named with one backslash after the drive
// (the Status view and the log show that name), and the next run appends to the same medium.
TEST_F(JobsTest, AMediumInADrivesRootFolderIsNamedWithOneBackslashAndTakesTheNextSession)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    const std::wstring root = m_tree.substr(0, 3);
    ASSERT_EQ(L":\\", root.substr(1)) << Narrow(m_tree);
    // The process id goes into the name because the file lies outside the temporary folder, where
    // runs of other processes could meet it. A file left by an earlier process with the same id is
    // deleted first, since the job would append to it and the count of two sessions would be off.
    const std::wstring name = L"VyxRoot" + std::to_wstring(GetCurrentProcessId());
    const std::wstring file = root + name + L".qzd";
    DeleteFileW(file.c_str());
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    Aim(*backup, target, name.c_str());
    // Set after Aim, so that the root folder and not the device's own folder is where the job puts
    // the medium.
    backup->DeviceUnit = root.c_str();
    for (int run = 1; run <= 2; ++run) {
        const JBR_LOG_INFO log = Run(*backup);
        const std::string text = LogText(log.logId);
        EXPECT_EQ(0, log.numErrors) << text;
        EXPECT_NE(std::string::npos, text.find(Narrow(file))) << "run " << run << ": the log names " << Narrow(file) << "\n" << text;
        // The root already ends in a backslash. This looks for the name that arises when a second
        // one is put between root and medium, and it must not occur anywhere in the log, while the
        // line above demands the form with a single one.
        EXPECT_EQ(std::string::npos, text.find(Narrow(root + L"\\" + name))) << text;
    }
    EXPECT_EQ(2u, Sessions(target).size()) << "both runs on one medium";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(file.c_str()));
    // The root folder is not cleaned up with the temporary folder, so the test takes its medium
    // away itself.
    DeleteFileW(file.c_str());
}

// One device with two sessions serves a chain of restores: a named session to another folder, the
// latest versions to the original place under three overwrite rules, a folder standing in a file's
// way, and a point in time. a.txt has two versions and b.bin one, so each restore shows which
// version it took.
TEST_F(JobsTest, RestoreOfAChosenVersionToARedirectedFolderGivesItsBytes)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "first version", 1500000000);
    Put(L"sub\\b.bin", std::string(300000, 'b'), 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    Run(*backup);
    Put(L"a.txt", "second version, longer", 1500000100);
    backup->BackupType = Incremental;
    Run(*backup);
    std::vector<SessionSeen> sessions = Sessions(target);
    ASSERT_EQ(2u, sessions.size());
    // The earlier session is the one with the smaller setID. It is used twice below: its id names
    // the session itself, and its setID serves as a point in time.
    const SessionSeen& first = sessions[0].info.setID < sessions[1].info.setID ? sessions[0] : sessions[1];

    const std::wstring redirect = m_dir / L"restored";
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = Restore;
    Aim(*restore, target);
    // Naming the session limits the restore to what that session holds, so a.txt comes back in its
    // first version although a newer one is stored.
    restore->SessionId = first.id;
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = redirect.c_str();
    restore->Select(m_tree.c_str());
    const JBR_LOG_INFO log = Run(*restore);
    EXPECT_EQ(Restore, log.jobType);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(2, log.files_finished) << LogText(log.logId);
    EXPECT_EQ("first version", ReadBytes(Redirected(redirect, L"a.txt")));
    EXPECT_EQ(std::string(300000, 'b'), ReadBytes(Redirected(redirect, L"sub\\b.bin")));
    // A restored file is written under a temporary name with this ending and then takes its real
    // name. After a restore without errors none of these may remain.
    EXPECT_FALSE(Exists(Redirected(redirect, L"a.txt.~vyxtmp"))) << "no temporary file is left";

    // The latest versions, to the original place, replacing only older files.
    Put(L"a.txt", "edited after the backups", 1400000000);
    std::unique_ptr<CJobScript> latest(new CJobScript());
    latest->JobType = Restore;
    Aim(*latest, target);
    // The file in place has the time 1400000000 and the stored version 1500000100, so the target
    // counts as older and is replaced. The rule goes by time: that the text was edited after the
    // backups makes no difference.
    latest->RestoreFileExist = OverwriteOlderTarget;
    latest->Select((m_tree + L"\\a.txt").c_str());
    const JBR_LOG_INFO back = Run(*latest);
    EXPECT_EQ(0, back.numErrors) << LogText(back.logId);
    EXPECT_EQ("second version, longer", ReadBytes(m_tree + L"\\a.txt"));

    // Same job and the same old time on the file in place as before; just the rule differs. The
    // file stays because it exists, not because of its age.
    latest->RestoreFileExist = NoOverwrite;
    Put(L"a.txt", "kept", 1400000000);
    Run(*latest);
    EXPECT_EQ("kept", ReadBytes(m_tree + L"\\a.txt")) << "no overwrite: the file in place stays";

    // Always: a read-only file in place is replaced and takes the stored time; a folder that
    // stands where a file goes stays.
    latest->RestoreFileExist = OverwriteAlways;
    // A read-only file cannot simply be written over or replaced. The restore has to deal with the
    // attribute itself and still leave the file with the stored attributes, so the flag must be
    // gone afterwards.
    ASSERT_TRUE(SetFileAttributesW((m_tree + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const JBR_LOG_INFO always = Run(*latest);
    EXPECT_EQ(0, always.numErrors) << LogText(always.logId);
    EXPECT_EQ("second version, longer", ReadBytes(m_tree + L"\\a.txt"));
    WIN32_FILE_ATTRIBUTE_DATA placed = {};
    ASSERT_TRUE(GetFileAttributesExW((m_tree + L"\\a.txt").c_str(), GetFileExInfoStandard, &placed));
    // The time is the one given when the second version was made, not the moment of the restore.
    // The next incremental compares times, and a file with a new one would look changed.
    EXPECT_EQ(1500000100, vyxeng::FromFileTime(placed.ftLastWriteTime));
    EXPECT_FALSE(placed.dwFileAttributes & FILE_ATTRIBUTE_READONLY) << "the stored attributes";
    const std::wstring blocked = m_dir / L"blocked";
    // Makes a folder with the name a.txt at the very place where the restored file should go. It
    // is built through Redirected so that it matches the path the restore computes.
    ASSERT_EQ(0u, vyxeng::CreateFolderTree(Redirected(blocked, L"a.txt")));
    std::unique_ptr<CJobScript> around(new CJobScript());
    around->JobType = Restore;
    Aim(*around, target);
    around->RestoreFileExist = OverwriteAlways;
    around->RestoreLocation = RestoreToRedirectPath;
    around->RestoreRedirect = blocked.c_str();
    around->Select(m_tree.c_str());
    const JBR_LOG_INFO kept = Run(*around);
    // The blocked file costs no error here, and the rest of the tree is still restored, as b.bin
    // shows.
    EXPECT_EQ(0, kept.numErrors) << LogText(kept.logId);
    EXPECT_TRUE(vyxeng::FolderExists(Redirected(blocked, L"a.txt"))) << "a folder is never replaced by a file";
    EXPECT_EQ(std::string(300000, 'b'), ReadBytes(Redirected(blocked, L"sub\\b.bin")));

    // A point in time: the newest versions backed up up to the first session.
    std::unique_ptr<CJobScript> earlier(new CJobScript());
    earlier->JobType = Restore;
    Aim(*earlier, target);
    // A setID used as a point in time, in contrast to SessionId above: the restore looks over all
    // sessions up to that moment and takes the newest version of each file. The second a.txt was
    // backed up later and is passed over.
    earlier->SessionLogicalId = first.info.setID;
    earlier->RestoreLocation = RestoreToRedirectPath;
    const std::wstring then = m_dir / L"then";
    earlier->RestoreRedirect = then.c_str();
    earlier->Select(m_tree.c_str());
    const JBR_LOG_INFO past = Run(*earlier);
    EXPECT_EQ(0, past.numErrors) << LogText(past.logId);
    EXPECT_EQ("first version", ReadBytes(Redirected(then, L"a.txt")));
    EXPECT_EQ(std::string(300000, 'b'), ReadBytes(Redirected(then, L"sub\\b.bin")));
}

// Windows treats Report.txt and REPORT.TXT as one name, but a file system that tells case apart
// could hold both side by side. The test therefore lists the folder after the restore instead of
// just opening the file by its name.
TEST_F(JobsTest, ARestoredFileReplacesTheFileInPlaceUnderAnotherCaseOfItsNameAndLeavesTheFolderAsItWas)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"sub\\Report.txt", "stored report", 1500000000);
    Put(L"sub\\new.txt", "stored new", 1500000000);
    Run(*BackupScript(target));

    // The restore folder holds the report under another case of its name, and a file of its own.
    const std::wstring redirect = m_dir / L"restored";
    const std::wstring folder = Redirected(redirect, L"sub");
    ASSERT_EQ(0u, vyxeng::CreateFolderTree(folder));
    // WriteFile of the temporary folder takes a name relative to it, while Redirected gives a full
    // path. Cutting off the folder's path and one backslash turns the one into the other.
    m_dir.WriteFile((folder + L"\\REPORT.TXT").substr(m_dir.Path().size() + 1), "older report");
    m_dir.WriteFile((folder + L"\\theirs.txt").substr(m_dir.Path().size() + 1), "someone's file");
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = Restore;
    Aim(*restore, target);
    restore->RestoreFileExist = OverwriteAlways;
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = redirect.c_str();
    restore->Select(m_tree.c_str());
    const JBR_LOG_INFO log = Run(*restore);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(2, log.files_finished) << LogText(log.logId);

    // Names are folded before they serve as keys, so two files differing in case meet at one key
    // and the count check in the loop reports the second. The spelling on the disk plays no part
    // in the final comparison.
    std::map<std::wstring, std::string> found;  // by lower-case name
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    do {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        EXPECT_EQ(0u, found.count(vyxeng::FoldKey(name))) << "one file for each name: " << Narrow(name);
        found[vyxeng::FoldKey(name)] = ReadBytes(folder + L"\\" + name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
    // The whole folder is compared with the whole expectation. A leftover temporary file, a second
    // report or a lost foreign file each make the maps differ, with no need to check for them one
    // by one.
    const std::map<std::wstring, std::string> expected = {{vyxeng::FoldKey(L"Report.txt"), "stored report"},
                                                          {vyxeng::FoldKey(L"new.txt"), "stored new"},
                                                          {vyxeng::FoldKey(L"theirs.txt"), "someone's file"}};
    EXPECT_EQ(expected, found) << "the report replaced, the new file made, theirs kept, no temporary file left";
}

// A stored name is input that decides where a file is written. The test stores one that holds a
// second drive inside its path and expects the restore to refuse that one, restore the other, and
// account for both in the log and in its record.
TEST_F(JobsTest, RestoreRefusesNamesThatLeadOutsideTheTarget)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // A name with a drive inside it, stored through the engine's own calls.
    SdsId session = {};
    // A backup job could not produce this name, because a file name on Windows cannot contain a
    // colon. The session is therefore written directly through the store calls, which take the
    // name as it is given.
    SdsStore store = OpenSession(target, L"Weekly", L"Odd", 0, &session);
    const std::wstring odd = m_tree + L"\\E:\\evil.txt";
    ASSERT_EQ(0u, StoreFile(store, odd, "evil"));
    ASSERT_EQ(0u, StoreFile(store, m_tree + L"\\good.txt", "good"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    const std::wstring redirect = m_dir / L"restored";
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = Restore;
    Aim(*restore, target);
    restore->SessionId = session;
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = redirect.c_str();
    restore->Select(m_tree.c_str());
    const JBR_LOG_INFO log = Run(*restore);
    // The refused file counts as an error, the other one is restored as usual. One bad name does
    // not end the job.
    EXPECT_EQ(1, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(1, log.files_finished);
    EXPECT_EQ("good", ReadBytes(Redirected(redirect, L"good.txt")));
    EXPECT_NE(std::string::npos, LogText(log.logId).find("Refused")) << LogText(log.logId);
    // The header of the log file tells the final counts, as the log record does.
    const std::string text = LogText(log.logId);
    EXPECT_NE(std::string::npos, text.find("\r\nErrors: 1\r\n")) << text;
    char files[64];
    // The header tells the restored files out of the selected ones, so the expected line is built
    // from the count in the log record. The cast matches the argument to the format's %lld.
    snprintf(files, sizeof(files), "\r\nFiles: 1 of %lld\r\n", static_cast<long long>(log.files_selected));
    EXPECT_NE(std::string::npos, text.find(files)) << text;
    // The refusal was logged while the job ran and the count was known at its end, yet the count
    // stands above it. This shows that the numbers are put into the header afterwards instead of
    // being added at the bottom.
    EXPECT_LT(text.find("Errors: 1"), text.find("Refused")) << "in the header, above the job's lines";
    // The counts written at the end leave every line of the job in place, the first one too.
    const size_t started = text.find("  Restore job started\r\n");
    EXPECT_NE(std::string::npos, started) << text;
    EXPECT_LT(text.find("Errors: 1"), started);
    EXPECT_LT(started, text.find("Refused"));
    EXPECT_NE(std::string::npos, text.find("  Restore job ended with errors\r\n")) << text;
    // If the final header were added instead of replacing the first one, the text would hold this
    // label twice.
    EXPECT_EQ(1u, Count(text, "Job type: ")) << "one header: " << text;

    Restart();
    JBR_LOG_INFO again = {};
    // The call gives the log that follows the cursor, so starting one below the known id must
    // bring back exactly this log.
    long cursor = log.logId - 1;
    ASSERT_EQ(0u, m_ctl->JbrGetNextLog(&cursor, &again));
    EXPECT_EQ(log.logId, again.logId);
    EXPECT_EQ(1, again.numErrors) << "the log's record as the job ended it, over a restart";
    EXPECT_EQ(1, again.files_finished);
    // The text is compared whole with what was read before the restart: neither ending nor
    // starting the engine changes a finished log.
    EXPECT_EQ(text, LogText(log.logId)) << "and its file";
}

// A restore whose selection takes none of the files the backup holds has restored nothing the
// user asked for: it ends with an error naming the count, both for one session and for a point
// in time over the device's sessions. A backup that holds no file gives nothing to miss.
TEST_F(JobsTest, ARestoreThatSelectsNothingWhereTheBackupHoldsFilesEndsWithAnError)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"sub\\b.txt", "bravo", 1500000000);
    Run(*BackupScript(target));
    std::vector<SessionSeen> sessions = Sessions(target);
    ASSERT_EQ(1u, sessions.size());
    SdsId empty = {};
    // The store is closed as soon as it is opened, which leaves a session without any file on a
    // medium of its own. It is the counter-example: where there is nothing to miss, an empty
    // result is no error.
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(OpenSession(target, L"Empty", L"Nothing", 0, &empty)));

    struct Case
    {
        const char* what;
        bool bySession;  // else by point in time
        SdsId session;
        std::wstring selection;
        bool error;
    };
    // The second case selects a file name in a folder the session does hold, so the check cannot
    // stop at the folder. The third goes by point in time and leaves its session id empty, as that
    // field is not used there.
    const Case cases[] = {
        {"a session, a folder it does not hold", true, sessions[0].id, m_tree + L"\\missing", true},
        {"a session, a file beside its files", true, sessions[0].id, m_tree + L"\\sub\\c.txt", true},
        {"a point in time, a folder it does not hold", false, {}, m_dir / L"elsewhere", true},
        {"a session without files", true, empty, m_tree, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case restores to a new folder, so that the final check for an empty one is not
        // disturbed by an earlier case.
        const std::wstring redirect = m_dir / (L"restored" + std::to_wstring(++n));
        std::unique_ptr<CJobScript> restore(new CJobScript());
        restore->JobType = Restore;
        // The error flag also picks the medium, which works because the one case without an error
        // is the one that reads the empty session.
        Aim(*restore, target, c.error ? L"Weekly" : L"Empty");
        if (c.bySession)
            restore->SessionId = c.session;
        else
            restore->SessionLogicalId = sessions[0].info.setID;
        restore->RestoreLocation = RestoreToRedirectPath;
        restore->RestoreRedirect = redirect.c_str();
        restore->Select(c.selection.c_str());
        const JBR_LOG_INFO log = Run(*restore);
        const std::string text = LogText(log.logId);
        EXPECT_EQ(c.error, log.numErrors > 0) << c.what << ": " << text;
        EXPECT_EQ(0, log.files_finished) << c.what;
        // The 2 in the message are a.txt and sub\b.txt, the files the backup holds. Counting the
        // occurrences makes sure that the reason is given once for a case that must fail and not
        // at all for the empty session.
        EXPECT_EQ(c.error ? 1u : 0u, Count(text, "Nothing was restored: the selection takes none of the 2 files the backup holds"))
            << c.what << ": " << text;
        EXPECT_EQ(0u, Count(text, "0xE0020012")) << c.what << ": no storage failure: " << text;
        EXPECT_TRUE(vyxtest::ListNames(redirect).empty()) << c.what << ": nothing was written";
    }
}

// ---- The restore pane's choices: versions of single files, ranges of the online store ----------

class RestoreChoicesTest : public JobsTest
{
protected:
    // The online store with three backups of the tree: s1 a.txt "a1" and b.txt "b1"; s2 a.txt
    // "a2"; s3 c.txt "c3" (each later backup an incremental of what changed). The backup times
    // come back in m_times, oldest first.
    void ThreeBackups()
    {
        // The process id and the tick count make the name of the store unique, so tests do not see
        // each other's backups on the server. substr(7) drops the leading "Online " with its
        // blank, so the server's path carries the numbers alone.
        const std::wstring name = L"Online " + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, TestServerStore(name, L"choices/" + name.substr(7))));
        ASSERT_TRUE(FindDevice(name, m_online));
        Put(L"a.txt", "a1", 1500000000);
        Put(L"b.txt", "b1", 1500000000);
        std::unique_ptr<CJobScript> backup = BackupScript(m_online);
        const JBR_LOG_INFO first = Run(*backup);
        ASSERT_EQ(0, first.numErrors) << LogText(first.logId);
        backup->BackupType = Incremental;
        Put(L"a.txt", "a2 longer", 1500000100);
        // The wait stands between the change and the backup, because it is the time of the backup
        // that must fall into a new second. Two backups in one second would share a setID, and the
        // tests below pick backups by that number.
        WaitNextSecond();
        Run(*backup);
        Put(L"c.txt", "c3", 1500000200);
        WaitNextSecond();
        Run(*backup);
        for (const SessionSeen& s : Sessions(m_online))
            m_times.push_back(s.info.setID);
        // Sorted, m_times[0], [1] and [2] stand for the first, second and third backup whatever
        // order the sessions are listed in. The strict comparisons after it make sure that no two
        // backups share a time.
        std::sort(m_times.begin(), m_times.end());
        ASSERT_EQ(3u, m_times.size());
        ASSERT_LT(m_times[0], m_times[1]);
        ASSERT_LT(m_times[1], m_times[2]);
    }
    // Backup times are seconds: the next backup starts in a new one.
    static void WaitNextSecond()
    {
        // Waits until the clock shows a later second, normally less than one second; the limit of
        // 2 seconds just keeps a stuck clock from holding the test.
        const __time64_t now = _time64(NULL);
        vyxtest::PumpUntil([&]() { return _time64(NULL) > now; }, 2000);
    }
    // Checks versions of a file as the version dialog does, in every other row of its list.
    static void ChooseVersions(const std::wstring& path, const std::vector<long>& times)
    {
        // The versions go into rows 0, 2, 4 and so on, so the list has twice as many rows as there
        // are checked versions. For two times this gives cnt 2, max 4 and the entries Version.0
        // and Version.2. A reader that stops at the first empty row, or takes cnt for the number
        // of rows, would miss the second one.
        const DWORD rows = static_cast<DWORD>(times.size() * 2);
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_DATA, "verinfo.tmp", &profile));
        const std::string section = Narrow(path);
        // A section of the same file from an earlier choice is removed first. Choosing one version
        // after two would otherwise leave the old Version.2 in place.
        SvcRemoveProfileSection(profile, section.c_str());
        SvcPutProfileDword(profile, section.c_str(), "cnt", static_cast<DWORD>(times.size()));
        SvcPutProfileDword(profile, section.c_str(), "max", rows);
        for (size_t i = 0; i < times.size(); ++i)
            SvcPutProfileDword(profile, section.c_str(), ("Version." + std::to_string(i * 2)).c_str(), static_cast<DWORD>(times[i]));
        SvcReleaseProfile(profile);
    }
    static void ChooseRange(DWORD mode, DWORD type, DWORD date)
    {
        // The choice reaches the engine through a profile file in the data folder, not through the
        // job script. It therefore stays in force for later restores and browses until the next
        // call changes it, and the tests below set it anew for each step.
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_DATA, "rnginfo.tmp", &profile));
        SvcPutProfileDword(profile, "settings", "ModeFlip", 1);
        SvcPutProfileDword(profile, "settings", "RangeMode", mode);
        SvcPutProfileDword(profile, "settings", "RangeType", type);
        SvcPutProfileDword(profile, "settings", "RangeDate", date);
        SvcReleaseProfile(profile);
    }
    std::unique_ptr<CJobScript> RestoreTo(const JBR_DEVICE& device, const std::wstring& folder)
    {
        std::unique_ptr<CJobScript> r(new CJobScript());
        r->JobType = Restore;
        Aim(*r, device);
        r->RestoreLocation = RestoreToRedirectPath;
        r->RestoreRedirect = folder.c_str();
        r->Select(m_tree.c_str());
        return r;
    }
    // The files of a restored copy of the tree, with their bytes.
    std::map<std::wstring, std::string> Restored(const std::wstring& folder)
    {
        // Lists the files directly in the tree's folder; subfolders are passed over, which is
        // enough for the three files these tests use. A folder that does not exist gives an empty
        // map, so a restore that wrote nothing shows up as a difference and not as a crash.
        std::map<std::wstring, std::string> files;
        // The search pattern and the file names are appended to this path directly, so it has to
        // end with a backslash, as it does for an empty name.
        const std::wstring base = Redirected(folder, L"");
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((base + L"*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return files;
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files[data.cFileName] = ReadBytes(base + data.cFileName);
        while (FindNextFileW(h, &data));
        FindClose(h);
        return files;
    }
    JBR_DEVICE m_online = {};
    // The setIDs of the three backups in seconds, oldest first; the tests name a backup by its
    // index here.
    std::vector<long> m_times;
};

TEST_F(RestoreChoicesTest, TheVersionsCheckedForAFileRestoreTheNewestInPlaceAndTheOthersBesideIt)
{
    // An ASSERT in ThreeBackups ends just that function. This wrapper ends the test as well, so
    // nothing below uses m_times when it could hold fewer than three entries.
    ASSERT_NO_FATAL_FAILURE(ThreeBackups());
    // One version checked: it replaces the latest.
    ChooseVersions(m_tree + L"\\a.txt", {m_times[0]});
    const std::wstring one = m_dir / L"one";
    // The job names no session, so without the choice it would bring the latest version of each
    // file. The choice exchanges a.txt for its first version, and b.txt and c.txt show that it has
    // no effect on files it does not name.
    JBR_LOG_INFO log = Run(*RestoreTo(m_online, one));
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ((std::map<std::wstring, std::string>{{L"a.txt", "a1"}, {L"b.txt", "b1"}, {L"c.txt", "c3"}}), Restored(one))
        << "the older a.txt in its place; the others as the job shows them";

    // Two checked: the newer in place, the older beside it, its backup time in the name.
    ChooseVersions(m_tree + L"\\A.TXT", {m_times[0], m_times[1]});
    // The choice was made under the name A.TXT while the tree holds a.txt: the look-up of the
    // chosen versions must not depend on case.
    const std::wstring two = m_dir / L"two";
    log = Run(*RestoreTo(m_online, two));
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    // Three files of the tree and the older a.txt beside its newer version make 4.
    EXPECT_EQ(4, log.files_finished) << LogText(log.logId);
    std::map<std::wstring, std::string> files = Restored(two);
    ASSERT_EQ(4u, files.size()) << LogText(log.logId);
    EXPECT_EQ("a2 longer", files[L"a.txt"]);
    std::wstring beside;
    // The exact name of the older version is not fixed by the test. It begins with the file's name
    // and a bracket, keeps the extension, and has the backup's year in it, which the lines below
    // check in turn.
    for (const auto& f : files)
        if (f.first.compare(0, 3, L"a (") == 0)
            beside = f.first;
    ASSERT_FALSE(beside.empty()) << "the older version beside the file";
    EXPECT_EQ("a1", files[beside]);
    EXPECT_EQ(L".txt", beside.substr(beside.size() - 4)) << Narrow(beside);
    wchar_t year[8];
    // The name is made for the user, so the year is worked out in local time from the setID, which
    // is a time in seconds. Around New Year the year in universal time could be another one.
    __time64_t t = m_times[0];
    struct tm local;
    ASSERT_EQ(0, _localtime64_s(&local, &t));
    wcsftime(year, 8, L"%Y", &local);
    EXPECT_NE(std::wstring::npos, beside.find(year)) << "its backup time in the name: " << Narrow(beside);

    // A job naming the session that holds "a2" takes the checked version from another session.
    ChooseVersions(m_tree + L"\\a.txt", {m_times[0]});
    std::unique_ptr<CJobScript> named = RestoreTo(m_online, m_dir / L"named");
    // The job names the second session, which holds a2. The version checked belongs to the first
    // session, so the restore has to leave the session it was given to find it.
    for (const SessionSeen& s : Sessions(m_online))
        if (s.info.setID == m_times[1])
            named->SessionId = s.id;
    log = Run(*named);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ("a1", Restored(m_dir / L"named")[L"a.txt"]);

    // A version that is gone: the file as the job shows it, with a warning.
    ChooseVersions(m_tree + L"\\a.txt", {12345});
    log = Run(*RestoreTo(m_online, m_dir / L"gone"));
    // No backup has the time 12345. The job does not fail over that and does not leave the file
    // out: it restores the version it would have taken without the choice and says so in one
    // warning.
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(1, log.numWarnings) << LogText(log.logId);
    EXPECT_EQ("a2 longer", Restored(m_dir / L"gone")[L"a.txt"]);
}

TEST_F(RestoreChoicesTest, ARangeOnTheOnlineStoreRestoresWhatItsTypeSays)
{
    ASSERT_NO_FATAL_FAILURE(ThreeBackups());
    // The anchor is an index into m_times. STATE_AT the second backup gives the tree as it was
    // then, a2 and b1 without c.txt; CHANGED_AFTER the first gives what the later two brought, a2
    // and c3; ONLY_AT gives the files of that single backup. Since b.txt was stored once, in the
    // first backup, its presence tells the types apart.
    const struct
    {
        DWORD type;
        int anchor;
        std::map<std::wstring, std::string> expected;
    } cases[] = {
        {JBR_RANGE_STATE_AT, 1, {{L"a.txt", "a2 longer"}, {L"b.txt", "b1"}}},
        {JBR_RANGE_CHANGED_AFTER, 0, {{L"a.txt", "a2 longer"}, {L"c.txt", "c3"}}},
        {JBR_RANGE_ONLY_AT, 1, {{L"a.txt", "a2 longer"}}},
        {JBR_RANGE_ONLY_AT, 2, {{L"c.txt", "c3"}}},
    };
    // The id of the third session, which by itself holds c.txt alone. When the browse of this
    // session lists other files, the range must have put them there.
    SdsId newest = {};
    for (const SessionSeen& s : Sessions(m_online))
        if (s.info.setID == m_times[2])
            newest = s.id;
    int n = 0;
    for (const auto& c : cases) {
        ChooseRange(1, c.type, static_cast<DWORD>(m_times[static_cast<size_t>(c.anchor)]));
        const std::wstring folder = m_dir / (L"range" + std::to_wstring(++n));
        const JBR_LOG_INFO log = Run(*RestoreTo(m_online, folder));
        EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
        EXPECT_EQ(c.expected, Restored(folder)) << "range type " << c.type << " at backup " << c.anchor;
        // The browse of a session's store shows what the range takes, not what the session holds.
        std::set<std::wstring> names;
        // The browse gives names without contents, so just the keys of the expected map are
        // compared.
        for (const auto& e : c.expected)
            names.insert(e.first);
        EXPECT_EQ(names, FilesOf(m_online, newest)) << "range type " << c.type << " at backup " << c.anchor;
    }
    // Off, or without a backup time: the job's own versions.
    const std::map<std::wstring, std::string> latest = {{L"a.txt", "a2 longer"}, {L"b.txt", "b1"}, {L"c.txt", "c3"}};
    // Mode 0 switches the range off although type and time are still filled in. Both the restore
    // and the browse go back to what they show without a range.
    ChooseRange(0, JBR_RANGE_ONLY_AT, static_cast<DWORD>(m_times[1]));
    Run(*RestoreTo(m_online, m_dir / L"off"));
    EXPECT_EQ(latest, Restored(m_dir / L"off"));
    EXPECT_EQ(std::set<std::wstring>{L"c.txt"}, FilesOf(m_online, newest)) << "the session's own objects";
    ChooseRange(1, JBR_RANGE_ONLY_AT, 0xFFFFFFFFUL);
    const JBR_LOG_INFO none = Run(*RestoreTo(m_online, m_dir / L"none"));
    // With the range switched on but no usable time in it, the job restores its own versions and
    // tells so in one warning. With the range switched off no such note is expected, so that run's
    // warnings are not looked at here.
    EXPECT_EQ(1, none.numWarnings) << LogText(none.logId);
    EXPECT_EQ(latest, Restored(m_dir / L"none"));
    // A range belongs to the online store: a folder device's restore ignores it.
    const JBR_DEVICE local = AddFolderDevice(L"local");
    Run(*BackupScript(local));
    // On the online store this range would leave c.txt alone. The restore from the folder device
    // must still bring all three files.
    ChooseRange(1, JBR_RANGE_ONLY_AT, static_cast<DWORD>(m_times[2]));
    Run(*RestoreTo(local, m_dir / L"local"));
    EXPECT_EQ(latest, Restored(m_dir / L"local"));
}

// A bad cursor is refused and handed back as it was. A caller looping over the logs can therefore
// tell a wrong argument from the end of the list, and its variable is not quietly reset to a valid
// position.
TEST_F(JobsTest, TheLogCursorIsNeverNegative)
{
    long cursor = -5;
    JBR_LOG_INFO info = {};
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetNextLog(&cursor, &info));
    EXPECT_EQ(-5, cursor);
}

// These two functions turn a stored name into the path that is written, one below a chosen folder
// and one at the original place. They are tested directly, without an engine, which allows names
// that no file on the disk could have.
TEST(JobTargets, StoredNamesLandOnlyBelowTheTarget)
{
    struct Case
    {
        const wchar_t* stored;
        bool placed;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Data\\a.txt", true, L"D:\\R\\C\\Data\\a.txt"},
        {L"\\\\srv\\share\\a.txt", true, L"D:\\R\\srv\\share\\a.txt"},
        {L"C:\\Data\\..\\..\\x.txt", false, L""},
        {L"C:\\Data\\.", false, L""},
        {L"C:\\Data\\E:\\x.txt", false, L""},
        {L"C:\\Data\\a.txt:stream", false, L""},
        {L"Data\\a.txt", false, L""},
        {L"..\\a.txt", false, L""},
        {L"\\\\..\\a.txt", false, L""},
    };
    for (const Case& c : cases) {
        std::wstring target;
        EXPECT_EQ(c.placed, vyxeng::TargetBelow(L"D:\\R", c.stored, target)) << Narrow(c.stored);
        if (c.placed) {
            EXPECT_EQ(std::wstring(c.expected), target) << Narrow(c.stored);
        }
        // Both functions must agree on what they refuse. A name that is turned down below a folder
        // may not be accepted when the restore goes to the original place.
        std::wstring original;
        EXPECT_EQ(c.placed, vyxeng::OriginalTarget(c.stored, original)) << Narrow(c.stored);
    }
}

// ---- Copy ------------------------------------------------------------------------------------------

TEST_F(JobsTest, CopyInItsThreeModes)
{
    const JBR_DEVICE dest = AddFolderDevice(L"dest");
    // The copy puts the selected folder itself into the destination and not just its contents, so
    // the files are expected below dest\tree.
    const std::wstring out = m_dir / L"dest\\tree";
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"sub\\b.txt", "bravo", 1500000000);
    std::unique_ptr<CJobScript> copy(new CJobScript());
    copy->JobType = Copy;
    copy->CopyType = Normal;
    copy->Select(m_tree.c_str());
    Aim(*copy, dest, L"");

    const JBR_LOG_INFO normal = Run(*copy);
    EXPECT_EQ(Copy, normal.jobType);
    EXPECT_EQ(0, normal.numErrors) << LogText(normal.logId);
    EXPECT_EQ(2, normal.files_finished) << LogText(normal.logId);
    EXPECT_EQ("alpha", ReadBytes(out + L"\\a.txt"));
    EXPECT_EQ("bravo", ReadBytes(out + L"\\sub\\b.txt"));

    // Mirror: an extra file goes, a changed one is replaced.
    m_dir.WriteFile(L"dest\\tree\\extra.txt", "not in the source");
    // The changed file is newer and longer than the copy made before, so the mirror run has a
    // replacement to make besides the file it has to remove.
    Put(L"a.txt", "alpha, changed", 1500000100);
    // The three modes run one after another over the same two folders, and each starts from what
    // the one before left. The order matters: the mirror run needs the copy made by the normal
    // one, and the sync run needs both sides equal before the test changes them.
    copy->CopyType = Mirror;
    const JBR_LOG_INFO mirror = Run(*copy);
    EXPECT_EQ(0, mirror.numErrors) << LogText(mirror.logId);
    EXPECT_FALSE(Exists(out + L"\\extra.txt")) << "mirror removes what the source does not hold";
    EXPECT_EQ("alpha, changed", ReadBytes(out + L"\\a.txt"));

    // Sync: a file newer at the destination comes back, one only there is copied back.
    m_dir.WriteFile(L"dest\\tree\\sub\\b.txt", "bravo, edited at the destination");
    // At the destination b.txt gets the time 1600000000, against 1500000000 in the source. That
    // makes the destination the newer side, and the copy has to run backwards for this one file.
    SetModified(out + L"\\sub\\b.txt", 1600000000);
    m_dir.WriteFile(L"dest\\tree\\new.txt", "made at the destination");
    Put(L"c.txt", "charlie", 1500000000);
    copy->CopyType = Sync;
    const JBR_LOG_INFO sync = Run(*copy);
    EXPECT_EQ(0, sync.numErrors) << LogText(sync.logId);
    EXPECT_EQ(0, sync.numWarnings) << LogText(sync.logId);
    // The four checks are the four directions: newer at the destination goes back, present just
    // there is copied back and not deleted as in a mirror, new in the source goes forward, and
    // a.txt, equal on both sides, stays.
    EXPECT_EQ("bravo, edited at the destination", ReadBytes(m_tree + L"\\sub\\b.txt"));
    EXPECT_EQ("made at the destination", ReadBytes(m_tree + L"\\new.txt"));
    EXPECT_EQ("charlie", ReadBytes(out + L"\\c.txt"));
    EXPECT_EQ("alpha, changed", ReadBytes(out + L"\\a.txt"));
}

// ---- Verify and retention ---------------------------------------------------------------------

TEST_F(JobsTest, VerifyFindsAChangedSource)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"b.txt", "bravo", 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    Run(*backup);

    // The script neither selects files nor names a session, so the job checks what the medium
    // holds.
    std::unique_ptr<CJobScript> verify(new CJobScript());
    verify->JobType = Verify;
    Aim(*verify, target);
    const JBR_LOG_INFO clean = Run(*verify);
    EXPECT_EQ(Verify, clean.jobType);
    EXPECT_EQ(0, clean.numWarnings) << LogText(clean.logId);
    EXPECT_EQ(0, clean.numErrors) << LogText(clean.logId);
    EXPECT_EQ(2, clean.files_finished);

    // Same length and same time as before, just other letters. A comparison of size and time would
    // pass this file; the bytes themselves have to be compared.
    Put(L"b.txt", "BRAVO", 1500000000);
    const JBR_LOG_INFO changed = Run(*verify);
    EXPECT_EQ(1, changed.numWarnings) << LogText(changed.logId);
    // A file that differs is not counted as finished: of the two, a.txt alone is. The difference
    // is a warning, in contrast to damaged data on the medium, which the tests of coded data
    // expect as an error.
    EXPECT_EQ(1, changed.files_finished);
    const std::string text = LogText(changed.logId);
    EXPECT_NE(std::string::npos, text.find("Differs from its stored copy")) << text;
    EXPECT_NE(std::string::npos, text.find("b.txt")) << text;
}

TEST_F(JobsTest, RetentionRemovesSessionsBeyondItsRules)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    // Three full sessions, none of which depends on another. Retention can therefore drop the
    // older two without breaking a chain of incrementals.
    for (int i = 0; i < 3; ++i)
        Run(*backup);
    ASSERT_EQ(3u, Sessions(target).size());
    long newest = 0;
    // The largest setID is noted before the job runs, so that afterwards it can be shown which
    // session stayed and not just how many.
    for (const SessionSeen& s : Sessions(target))
        newest = s.info.setID > newest ? s.info.setID : newest;

    std::unique_ptr<CJobScript> groom(new CJobScript());
    groom->JobType = Groom;
    Aim(*groom, target);
    groom->GroomSelectType = 1;  // by count
    groom->GroomCount = 1;
    const JBR_LOG_INFO log = Run(*groom);
    EXPECT_EQ(Groom, log.jobType);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    const std::vector<SessionSeen> left = Sessions(target);
    ASSERT_EQ(1u, left.size()) << LogText(log.logId);
    EXPECT_EQ(newest, left[0].info.setID) << "the newest session stays";

    // The same job switches from count to age. The remaining session is a few seconds old, far
    // below an hour, so the rule must find nothing to remove.
    groom->GroomSelectType = 0;  // by age: one hour; the session is younger
    groom->GroomAgeNum = 1;
    groom->GroomAgeType = 0;
    Run(*groom);
    EXPECT_EQ(1u, Sessions(target).size());
}

// ---- Control while a job runs -----------------------------------------------------------------

TEST_F(JobsTest, PauseResumeAndStopMidJob)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // Thirty files of 1000 bytes give round totals for the status, 30 files and 30000 bytes. The
    // numbers 100 to 129 have equal width, so the order by name is the order of numbers.
    for (int i = 0; i < 30; ++i)
        Put(L"f" + std::to_wstring(100 + i) + L".txt", std::string(1000, static_cast<char>('a' + i % 26)), 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    // The same job is saved twice to get two script files. The first is started plainly, the
    // second with remove-on-complete, and at the end one file must be there and the other gone.
    const std::wstring path = Save(*backup);
    const std::wstring queued = Save(*backup);
    // The fixture's hook waits this many milliseconds at each object. Thirty files take at least
    // 30 x 60 ms = 1.8 seconds, which leaves time to look at the status, pause, resume and stop
    // while the job is under way.
    g_hookDelayMs = 60;
    ASSERT_EQ(0u, Start(path));
    ASSERT_EQ(0u, Start(queued, true));
    JBR_STATUS engine = {};
    ASSERT_EQ(0u, m_ctl->JbrGetStatus(&engine));
    EXPECT_EQ(1, engine.jobInProgress);
    EXPECT_EQ(1, engine.queueCount) << "the second job waits";

    std::unique_ptr<JBR_JOBSTATUS> s(new JBR_JOBSTATUS());
    // State 1 is a running job. Waiting for three processed files makes sure that the totals and
    // the current file are filled in before they are read. The failure text shows how far the job
    // got.
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrJobGetStatus(s.get()) == 0 && s->state == 1 && s->files_processed >= 3; }, 20000))
        << "state " << s->state << ", processed " << s->files_processed;
    EXPECT_EQ(Backup, s->jobType);
    EXPECT_EQ(30, s->files_selected);
    EXPECT_EQ(30000, s->bytes_selected);
    EXPECT_NE(0, s->filename[0]) << "the current file is shown";
    EXPECT_NE(0, s->device[0]);

    // The argument of JbrJobStop chooses the action: 3 pauses, 4 resumes and 5 stops the job. The
    // call just asks for it, so the test polls until the state is 2, paused.
    ASSERT_EQ(0u, m_ctl->JbrJobStop(3));
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrJobGetStatus(s.get()) == 0 && s->state == 2; }, 5000));
    ASSERT_EQ(0u, m_ctl->JbrGetStatus(&engine));
    EXPECT_EQ(1, engine.jobSuspended);
    // A condition that is always false turns PumpUntil into a plain wait that still handles
    // messages. Pausing takes effect between objects, so one object may be finished after the
    // state has changed; the count is read after 300 ms, well beyond the 60 ms delay.
    vyxtest::PumpUntil([]() { return false; }, 300);  // the object in hand is finished
    m_ctl->JbrJobGetStatus(s.get());
    const LONGLONG paused = s->files_processed;
    // Half a second would be enough for about eight more files at 60 ms each, so an unchanged
    // count means that the job really stands still.
    vyxtest::PumpUntil([]() { return false; }, 500);
    m_ctl->JbrJobGetStatus(s.get());
    EXPECT_EQ(paused, s->files_processed) << "nothing moves while paused";

    ASSERT_EQ(0u, m_ctl->JbrJobStop(4));
    EXPECT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrJobGetStatus(s.get()) == 0 && s->files_processed > paused; }, 5000))
        << "the job goes on after resume";
    ASSERT_EQ(0u, m_ctl->JbrJobStop(5));
    // The stopped job ends with its log; then the queued one runs to its end.
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs));
    EXPECT_FALSE(Exists(queued)) << "remove-on-complete deleted the second script";
    EXPECT_TRUE(Exists(path));

    std::vector<JBR_LOG_INFO> logs;
    // Starting at 0, the call moves the cursor on with each log it returns and gives an error code
    // when there is no further one, which ends the loop.
    long cursor = 0;
    JBR_LOG_INFO info = {};
    while (m_ctl->JbrGetNextLog(&cursor, &info) == 0)
        logs.push_back(info);
    ASSERT_EQ(2u, logs.size());
    // Ids grow with each job, so the smaller one belongs to the first job, the one that was
    // stopped, whatever order the logs came in.
    const JBR_LOG_INFO& stopped = logs[0].logId < logs[1].logId ? logs[0] : logs[1];
    EXPECT_LT(stopped.files_finished, 30) << LogText(stopped.logId);
    EXPECT_GE(stopped.numWarnings, 1) << LogText(stopped.logId);
    EXPECT_NE(std::string::npos, LogText(stopped.logId).find("stopped")) << LogText(stopped.logId);
    // The two sessions are not told apart by position. It is enough that one is marked partial and
    // one is whole, since the stopped job and the queued one wrote one each.
    bool partial = false, whole = false;
    for (const SessionSeen& seen : Sessions(target)) {
        partial = partial || seen.info.iPartialRecInd == 1;
        whole = whole || seen.info.iPartialRecInd == 0;
    }
    EXPECT_TRUE(partial) << "the stopped job's session is partial";
    EXPECT_TRUE(whole) << "the queued job's session is whole";
    // With no job left the same call gives a code of its own, so a caller can tell that there was
    // nothing to pause.
    EXPECT_EQ(JBR_E_NO_JOB, m_ctl->JbrJobStop(3));
}

// A job runs only from a script of the product's script folders: any other file is refused with
// the invalid-argument code, runs no job and, with remove-on-complete, stays byte-equal.
TEST_F(JobsTest, AJobStartsOnlyFromTheScriptFolders)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    const std::wstring inside = Save(*backup);
    // Valid job text is reused for the foreign files. When such a file is refused, it is for the
    // place it lies in and not for its contents.
    const std::string scriptText = ReadBytes(inside);
    ASSERT_FALSE(scriptText.empty());

    vyxtest::TempDir outside;
    const std::wstring foreign = outside.WriteFile(L"foreign.scr", scriptText);
    // The length 8 is given because the bytes contain zeros; without it the string would end at
    // the first zero.
    const std::wstring binary = outside.WriteFile(L"program.bin", std::string("MZ\x90\0\x03\0\0\0", 8));
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    const std::wstring config = m_dir.WriteFile(L"Config\\job.scr", scriptText);
    const std::wstring names[] = {foreign, binary, config, m_dir / L"Scripts\\..\\Config\\job.scr", L"job1.scr",
                                  L"\\\\?\\" + foreign, L"\\zelq\\..\\..\\..\\Config\\job.scr"};
    const long logBefore = NewestLog().logId;
    for (const std::wstring& name : names) {
        SCOPED_TRACE(Narrow(name));
        // All three files are read before each attempt and compared after it. Remove-on-complete
        // is asked for on purpose, as a refused start that still deleted its script would destroy
        // a foreign file.
        const std::string before[] = {ReadBytes(foreign), ReadBytes(binary), ReadBytes(config)};
        EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(Start(name, true)));
        EXPECT_TRUE(Idle()) << "no job was queued";
        EXPECT_EQ(before[0], ReadBytes(foreign));
        EXPECT_EQ(before[1], ReadBytes(binary));
        EXPECT_EQ(before[2], ReadBytes(config));
    }
    // The newest log is the one from before the loop, so a refusal does not leave a log behind
    // that would look like a job that ran.
    EXPECT_EQ(logBefore, NewestLog().logId) << "a refused job leaves no log";

    // A schedule naming a script outside the folders starts no job either: its run fails.
    vyxeng::CJobRunner::SetSchedulerInterval(100);
    std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
    // The copy stops after 4095 characters, and the record was zeroed when it was made, so the
    // text is ended even when a path is cut.
    wcsncpy(r->scriptPath, foreign.c_str(), 4095);
    wcscpy(r->schName, L"Foreign");
    r->schMode = 1;  // once
    // One second ahead, so the scheduler meets the schedule as one that falls due while it is
    // watching and not as a run that was missed.
    r->startTime = _time64(nullptr) + 1;
    long id = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));
    // A refused run leaves no log to wait for. The schedule's own record is polled instead until
    // it has a time of its last run.
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrGetSchedule(id, r.get()) == 0 && r->lastrun != 0; }, 15000))
        << "the schedule fell due";
    EXPECT_EQ(4, r->lastStatus) << "the run is recorded as failed";
    EXPECT_TRUE(Idle());
    EXPECT_EQ(logBefore, NewestLog().logId);
    EXPECT_EQ(scriptText, ReadBytes(foreign));

    // The script inside the folders runs and is removed on completion.
    ASSERT_EQ(0u, Start(inside, true));
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs));
    EXPECT_FALSE(Exists(inside));
    // The last step is the counter-check: the same text, inside the folders, runs, leaves a log
    // and is removed. The refusals above were therefore not caused by the script.
    EXPECT_NE(logBefore, NewestLog().logId);
    EXPECT_TRUE(Exists(foreign) && Exists(binary) && Exists(config));
}

TEST_F(JobsTest, ALockedFileIsSkippedWithAWarning)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    const std::wstring locked = Put(L"locked.txt", "in use", 1500000000);
    // A share mode of 0 denies any other open of the file. The handle has to stay open until Run
    // has returned, so that the backup meets the lock.
    HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    const JBR_LOG_INFO log = Run(*backup);
    CloseHandle(h);
    EXPECT_EQ(1, log.numWarnings) << LogText(log.logId);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(1, log.files_finished);
    // Both files were selected and one was stored. The gap between the two numbers, together with
    // the one warning, is how the skipped file shows in the record; the job counts no error.
    EXPECT_EQ(2, log.files_selected);
    const std::string text = LogText(log.logId);
    EXPECT_NE(std::string::npos, text.find("locked.txt")) << text;
    EXPECT_NE(std::string::npos, text.find("completed with warnings")) << text;
}

// Each case fails while the job is being checked, before a tool outside the engine is called. The
// test can therefore run where no such tool exists, and the log must show both the reason and that
// nothing was started.
TEST_F(JobsTest, ImageJobsThatCannotBeHandedToTheImagingToolEndWithTheirReason)
{
    struct Case
    {
        int type;
        const wchar_t* select;  // a selection entry, or none
        const wchar_t* unit;
        const wchar_t* name;
        const char* logged;
    };
    // The rows go through the checks in turn: no selection, a folder where a disk or volume is
    // expected, a target that is not a whole path, a name that would lead to the parent folder,
    // and a restore, which is sent to the wizard.
    const Case cases[] = {
        {DR, nullptr, L"T:\\", L"Image", "selects no disk or volume"},
        {DR, L"C:\\Users", L"T:\\", L"Image", "names no disk or volume"},
        {DR, L"0.1[id", L"images", L"Image", "not a whole folder path"},
        {DR, L"0.1[id", L"T:\\", L"..", "cannot be a file name"},
        {DRR, L"0.1[id", L"T:\\", L"Image", "restore wizard"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CJobScript> image(new CJobScript());
        image->JobType = c.type;
        // A null entry means that the script selects nothing at all, which is the first case.
        if (c.select)
            image->Select(c.select);
        image->DeviceUnit = c.unit;
        image->MediaName = c.name;
        const JBR_LOG_INFO log = Run(*image);
        EXPECT_EQ(c.type, log.jobType) << c.logged;
        EXPECT_EQ(2, log.numErrors) << LogText(log.logId);  // the reason and the job's failure
        EXPECT_NE(std::string::npos, LogText(log.logId).find(c.logged)) << LogText(log.logId);
        // This text would stand in the log if the tool had been run. Its absence shows that the
        // job ended at the check.
        EXPECT_EQ(std::string::npos, LogText(log.logId).find("Imaging tool:")) << "the tool was not started";
    }
    EXPECT_TRUE(Idle());
}

TEST_F(JobsTest, AnImportJobReadsAMediumCopiedInFromAnotherDevice)
{
    const JBR_DEVICE first = AddFolderDevice(L"first");
    const JBR_DEVICE second = AddFolderDevice(L"second");
    Put(L"a.txt", "alpha", 1500000000);
    Put(L"sub\\b.txt", "beta", 1500000100);
    std::unique_ptr<CJobScript> backup = BackupScript(first);
    EXPECT_EQ(0, Run(*backup).numErrors);
    ASSERT_EQ(1u, Sessions(first).size());
    ASSERT_TRUE(Sessions(second).empty());
    // The file is copied past the engine, so the second device has no knowledge of it until the
    // import. TRUE makes the copy fail if the target exists, which would mean that the folder was
    // not empty.
    ASSERT_TRUE(CopyFileW((m_dir / L"first\\Weekly.qzd").c_str(), (m_dir / L"second\\Moved.qzd").c_str(), TRUE));

    std::unique_ptr<CJobScript> import(new CJobScript());
    import->JobType = Import;
    Aim(*import, second, L"Moved");
    import->MediaExtension = L"qzd";
    import->DeviceUnit = second.name;
    const JBR_LOG_INFO log = Run(*import);
    EXPECT_EQ(Import, log.jobType);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    const std::vector<SessionSeen> sessions = Sessions(second);
    ASSERT_EQ(1u, sessions.size()) << "the medium's session is in the second device's catalogue";
    // The setID comes from the medium and is not given anew by the import, so the session keeps
    // the time of its backup on the second device.
    EXPECT_EQ(Sessions(first)[0].info.setID, sessions[0].info.setID) << "the same backup";
    EXPECT_NE(std::string::npos, LogText(log.logId).find("Moved.qzd")) << LogText(log.logId);

    // A medium that is not there: the job ends with an error in its log.
    Aim(*import, second, L"Missing");
    const JBR_LOG_INFO missing = Run(*import);
    EXPECT_GE(missing.numErrors, 1) << LogText(missing.logId);
    EXPECT_NE(std::string::npos, LogText(missing.logId).find("Missing.qzd")) << LogText(missing.logId);
    // The failed import left the catalogue as it was: the session imported before is still the
    // only one.
    EXPECT_EQ(1u, Sessions(second).size());
    EXPECT_TRUE(Idle());
}

// ---- The scheduler ----------------------------------------------------------------------------------

TEST_F(JobsTest, AScheduleDueInAFewSecondsStartsItsJob)
{
    // The scheduler looks for due schedules at this interval. A short one keeps the waits below
    // from depending on its normal pace.
    vyxeng::CJobRunner::SetSchedulerInterval(100);
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Put(L"a.txt", "alpha", 1500000000);
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    const std::wstring path = Save(*backup);
    std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
    wcsncpy(r->scriptPath, path.c_str(), 4095);
    wcscpy(r->schName, L"Soon");
    r->schMode = 1;  // once
    // Two seconds ahead leaves time to check that nothing has run yet and still keeps the test
    // short.
    r->startTime = _time64(nullptr) + 2;
    long id = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));

    EXPECT_EQ(0, NewestLog().logId) << "nothing ran yet";
    // The first log appears when the job has been started by the scheduler. The test then waits
    // for the engine to be idle, so that the record it reads is that of the finished job.
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return NewestLog().logId != 0; }, 15000)) << "the schedule's job started";
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs));
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(Backup, log.jobType);
    EXPECT_EQ(1, log.files_finished) << LogText(log.logId);
    // The result is written into the schedule after the job has ended, so an idle engine does not
    // yet mean that the entry is there. The record is polled until it names this log.
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrGetSchedule(id, r.get()) == 0 && r->lastLogId == log.logId; }, 5000))
        << "the run is recorded: last log " << r->lastLogId;
    EXPECT_GE(r->lastrun, r->startTime);
    EXPECT_EQ(1, r->lastStatus) << "completed";
    // A once schedule does not run again.
    vyxtest::PumpUntil([]() { return false; }, 600);
    EXPECT_EQ(log.logId, NewestLog().logId);

    // Paused, the scheduler starts nothing.
    ASSERT_EQ(0u, m_ctl->JbrPauseScheduler());
    // The record still holds what JbrGetSchedule returned. With a new start time and the last run
    // set back to 0, the schedule that was done after its single run can fall due again.
    r->id = id;
    r->startTime = _time64(nullptr) + 1;
    r->lastrun = 0;
    ASSERT_EQ(0u, m_ctl->JbrModifySchedule(r.get()));
    // The start time passes after one second and the test waits 2.5, so the schedule is overdue
    // while the scheduler is paused. The run is not lost: after the resume it starts late.
    vyxtest::PumpUntil([]() { return false; }, 2500);
    EXPECT_EQ(log.logId, NewestLog().logId) << "no run while the scheduler is paused";
    ASSERT_EQ(0u, m_ctl->JbrResumeScheduler());
    EXPECT_TRUE(vyxtest::PumpUntil([&]() { return NewestLog().logId != log.logId; }, 15000)) << "resumed, it runs";
    EXPECT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs));
}



TEST_F(JobsTest, RunsThatFellDueWhileTheEngineWasDownAreCountedAsMissed)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    std::unique_ptr<CJobScript> backup = BackupScript(target);
    const std::wstring path = Save(*backup);
    std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
    wcsncpy(r->scriptPath, path.c_str(), 4095);
    r->schMode = 2;  // every 10 minutes
    r->intervalMinutes = 10;
    const LONGLONG now = _time64(nullptr);
    // Three hours back plus 30 seconds, every 600 seconds. Counted from now, the runs of the last
    // hour fall at -3570, -2970, -2370, -1770, -1170 and -570 seconds, six in all, and the next
    // one at +30. The half minute keeps the runs off the edges of the hour.
    r->startTime = now - 3 * 3600 + 30;  // runs at 30 s past each ten minutes from three hours ago
    long id = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));

    // The engine ends, and its note of when the scheduler last looked is set an hour back.
    ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
    m_ctl = nullptr;
    ASSERT_EQ(0u, JbrDeinitControl());
    {
        vyxeng::CSqlDb db;
        db.Open(EngineFolder() + L"\\engine.db", false);
        // The scheduler's note of when it last looked is moved an hour back. At the next start the
        // engine must take the time from then until now as the time it was down.
        const std::string sql = "UPDATE settings SET value = '" + std::to_string(now - 3600) + "' WHERE key = 'schedulerSeen'";
        db.Exec(sql.c_str());
        // Closed before the engine starts again, so the test does not hold the database while the
        // engine opens it.
        db.Close();
    }
    ASSERT_EQ(0u, JbrInitControl());
    ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
    ASSERT_TRUE(vyxtest::PumpUntil([&]() { return m_ctl->JbrGetSchedule(id, r.get()) == 0 && r->totalMissed > 0; }, 10000))
        << "missed " << r->totalMissed;
    // The lower limit of 5 leaves room for one run at the edge of the hour. More than 6 would mean
    // that runs from before the engine went down were counted, although the schedule began three
    // hours ago.
    EXPECT_GE(r->totalMissed, 5) << "six runs fell in the hour the engine was down";
    EXPECT_LE(r->totalMissed, 6);
    EXPECT_EQ(0, NewestLog().logId) << "missed runs are counted, not run";
}

// ---- The check sums of stored data ---------------------------------------------------------------

// The one-byte-at-a-time form of CRC-32, as media written earlier were checked with.
DWORD ReferenceCrc(DWORD crc, const unsigned char* p, size_t n)
{
    // The value is inverted on the way in and again on the way out. The result of one call can
    // therefore be passed to the next as its start, and the pieces give the same sum as the whole.
    crc = ~crc;
    while (n--) {
        crc ^= *p++;
        // One round for each bit, lowest bit first: when the bit shifted out is 1, the reversed
        // CRC-32 polynomial is mixed in. Slow but easy to check, which is what a reference needs.
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320UL ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(StoredDataChecks, TheChecksumIsTheStandardCrc32InAnyPieces)
{
    EXPECT_EQ(0xCBF43926UL, vyxeng::Crc32(0, "123456789", 9)) << "the standard check value";
    std::string bytes;
    // The multiplier is odd, so the low byte runs through all 256 values before it repeats. The
    // data is the same on each run.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>((i * 7919) & 0xFF);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Besides 0 and 1 the lengths lie just below, at and just above 8 and 16. A faster form that
    // takes several bytes at once changes there from whole blocks to single bytes, which is where
    // it would go wrong.
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 1000u}) {
        EXPECT_EQ(ReferenceCrc(0, data, length), vyxeng::Crc32(0, data, length)) << "length " << length;
        // The cuts also shift the second piece: after cut 1 or 3 it begins at an address that is
        // no multiple of 8. A cut beyond the length is passed over; cut 0 makes the first piece
        // empty, and the sum must pass through unchanged.
        for (size_t cut : {0u, 1u, 3u, 8u}) {
            if (cut > length)
                continue;
            const DWORD pieces = vyxeng::Crc32(vyxeng::Crc32(0, data, cut), data + cut, length - cut);
            EXPECT_EQ(ReferenceCrc(0, data, length), pieces) << "length " << length << " cut at " << cut;
        }
    }
}

} // namespace

// ---- Compressed and encrypted data -------------------------------------------------------------

namespace {

// Bytes that do not shrink (a fixed generator, so that a failure can be looked at again).
std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The generator shifts and mixes one 32-bit value, and a value of 0 would stay 0 for ever. The
    // added 1 keeps seed 0 from starting there.
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The upper eight bits of each value are used. The same size and seed always give the same
        // bytes, so a test can make the expected contents again instead of keeping them.
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string Prose(size_t size)
{
    const std::string line = "The quick brown fox jumps over the lazy dog; a line that shrinks well. ";
    std::string bytes;
    // Each line ends with the length reached so far, so no two lines are equal and a piece put
    // back at the wrong place is noticed. The text is built a little too long and then cut to the
    // exact size.
    while (bytes.size() < size)
        bytes += line + std::to_string(bytes.size()) + "\n";
    bytes.resize(size);
    return bytes;
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

// Adds to the plain job tests a tree with one file that deflates well, one that does not, and an
// empty one, and builders for backup, restore and verify jobs that take a key. The contents stay
// in members, so a restore is compared with what was stored and not with the disk. The killed-job,
// overwrite and chunk tests build on it.
class CodedJobsTest : public JobsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it sets up the tree and the engine that Put and the tests
        // rely on.
        JobsTest::SetUp();
        m_prose = Prose(200000);
        m_noise = Noise(4500000, 7);  // five chunks: large enough to be written back while the next is read
        Put(L"prose.txt", m_prose, 1500000000);
        Put(L"sub\\noise.bin", m_noise, 1500000000);
        // A file without a single byte has no data to compress or encipher. It must still be
        // listed, counted and made again by a restore, which is why the counts below are 3.
        Put(L"sub\\empty.txt", std::string(), 1500000000);
    }

    // Starts from the plain backup script and sets what coding needs: the medium's name, whether
    // to compress, the cipher as its number, and the key. Compression and encryption are
    // independent here, so a test can ask for either, both or neither.
    std::unique_ptr<CJobScript> CodedBackup(const JBR_DEVICE& device, const std::wstring& medium, int method, bool compress,
                                            const wchar_t* secret)
    {
        std::unique_ptr<CJobScript> s = BackupScript(device);
        s->MediaName = medium.c_str();
        s->BackupCompressFiles = compress ? Compression : NoCompression;
        s->BackupEncryptFiles = method;
        s->SecretKey = secret;
        return s;
    }

    // Restores the whole tree from one named session into a folder, with the given key. The key
    // goes into the restore script itself and is not taken from the backup that wrote the session.
    std::unique_ptr<CJobScript> RestoreTo(const JBR_DEVICE& device, const SdsId& session, const std::wstring& folder,
                                          const wchar_t* secret)
    {
        std::unique_ptr<CJobScript> r(new CJobScript());
        r->JobType = Restore;
        Aim(*r, device);
        r->SessionId = session;
        r->RestoreLocation = RestoreToRedirectPath;
        r->RestoreRedirect = folder.c_str();
        r->SecretKey = secret;
        r->Select(m_tree.c_str());
        return r;
    }

    std::unique_ptr<CJobScript> VerifyOf(const JBR_DEVICE& device, const SdsId& session, const wchar_t* secret)
    {
        std::unique_ptr<CJobScript> v(new CJobScript());
        v->JobType = Verify;
        Aim(*v, device);
        v->SessionId = session;
        v->SecretKey = secret;
        return v;
    }

    // The newest session of the device.
    SessionSeen Newest(const JBR_DEVICE& device)
    {
        std::vector<SessionSeen> all = Sessions(device);
        // An ASSERT cannot be used in a function that returns a value. An empty device is reported
        // here and the function goes on with an empty record, so there is no access to all[0].
        EXPECT_FALSE(all.empty());
        SessionSeen newest = all.empty() ? SessionSeen() : all[0];
        for (const SessionSeen& s : all)
            if (s.info.setID > newest.info.setID)
                newest = s;
        return newest;
    }

    void ExpectRestored(const std::wstring& folder)
    {
        // The comparison stands inside EXPECT_TRUE so that a failure prints the short text and not
        // megabytes of both strings.
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"prose.txt")) == m_prose) << "prose.txt restored byte-equal";
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"sub\\noise.bin")) == m_noise) << "noise.bin restored byte-equal";
        // Whether the file exists is asked first, so that the empty contents checked next belong
        // to a file that was really made.
        EXPECT_TRUE(Exists(Redirected(folder, L"sub\\empty.txt")));
        EXPECT_EQ(std::string(), ReadBytes(Redirected(folder, L"sub\\empty.txt")));
    }

    // Nothing at all below a folder (a refused restore writes nothing, not even a folder of the tree).
    static bool NothingBelow(const std::wstring& folder)
    {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
        // A folder that was never made counts as empty too. Otherwise the entries . and .. are
        // left out and the first real entry, file or folder, settles the answer.
        if (h == INVALID_HANDLE_VALUE)
            return true;
        bool empty = true;
        do {
            if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
                empty = false;
        } while (empty && FindNextFileW(h, &data));
        FindClose(h);
        return empty;
    }

    std::wstring MediumFile(const std::wstring& device, const std::wstring& medium) { return m_dir / (device + L"\\" + medium + L".qzd"); }

    std::string m_prose, m_noise;
};

TEST_F(CodedJobsTest, EveryCipherRestoresByteEqualWithItsKeyAndIsRefusedWithAnother)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    const wchar_t* secret = L"Corr3ct horse, battery staple";
    // Goes through the numbers of the ciphers from the first to the last named here, which relies
    // on their following each other without a gap. A cipher added after the last one is not
    // covered until the upper limit is moved.
    for (int method = EncryptionBlowFish; method <= EncryptionAES256Key16Block; ++method) {
        SCOPED_TRACE("EncryptionMode " + std::to_string(method));
        const std::wstring medium = L"m" + std::to_wstring(method);
        // Ciphers with an odd number are run with compression and the even ones without it, so
        // both orders of work are covered without doubling the time. Each has a medium of its own,
        // named after its number, and the search of the bytes below looks at one cipher alone.
        std::unique_ptr<CJobScript> backup = CodedBackup(target, medium, method, method % 2 == 1, secret);
        const JBR_LOG_INFO stored = Run(*backup);
        const std::string storedLog = LogText(stored.logId);
        EXPECT_EQ(0, stored.numErrors) << storedLog;
        EXPECT_EQ(0, stored.numWarnings) << storedLog;
        EXPECT_EQ(3, stored.files_finished) << storedLog;
        EXPECT_TRUE(Contains(storedLog, "Encryption: ")) << storedLog;
        // Part of the key is enough for the search: a log that quoted it shortened or followed by
        // other text would be caught as well.
        EXPECT_FALSE(Contains(storedLog, "Corr3ct")) << "the secret is never logged";
        const SessionSeen session = Newest(target);
        EXPECT_EQ(1, session.info.bEncrypted);

        // The medium holds none of the source's bytes in the clear (nor the secret).
        const std::string onMedium = ReadBytes(MediumFile(L"target", medium));
        EXPECT_GT(onMedium.size(), 1000u);
        EXPECT_FALSE(Contains(onMedium, m_prose.substr(1000, 48)));
        EXPECT_FALSE(Contains(onMedium, m_noise.substr(1000, 48)));
        EXPECT_FALSE(Contains(onMedium, m_noise.substr(1200000, 48))) << "the second chunk too";
        EXPECT_FALSE(Contains(onMedium, "Corr3ct"));

        const std::wstring right = m_dir / (L"right" + std::to_wstring(method));
        const JBR_LOG_INFO restored = Run(*RestoreTo(target, session.id, right, secret));
        EXPECT_EQ(0, restored.numErrors) << LogText(restored.logId);
        EXPECT_EQ(3, restored.files_finished) << LogText(restored.logId);
        ExpectRestored(right);

        const std::wstring wrong = m_dir / (L"wrong" + std::to_wstring(method));
        // The wrong key differs from the right one by a single letter at its end. A key that is
        // cut or compared in part would let it through.
        const JBR_LOG_INFO refused = Run(*RestoreTo(target, session.id, wrong, L"Corr3ct horse, battery stapler"));
        const std::string refusedLog = LogText(refused.logId);
        EXPECT_GE(refused.numErrors, 1) << refusedLog;
        EXPECT_EQ(0, refused.files_finished) << refusedLog;
        EXPECT_TRUE(Contains(refusedLog, "not the one of the encrypted session")) << refusedLog;
        EXPECT_FALSE(Contains(refusedLog, "Corr3ct")) << "neither key is logged";
        // The key is checked before the first write. Not even the folders of the tree may be
        // there, so a refused restore cannot be taken for an incomplete one.
        EXPECT_TRUE(NothingBelow(wrong)) << "a wrong key writes nothing";
    }
}

TEST_F(CodedJobsTest, AMissingKeyIsRefusedBeforeAnythingIsWritten)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // A backup that asks for encryption without a key stores nothing.
    const JBR_LOG_INFO nothing = Run(*CodedBackup(target, L"none", EncryptionAES128Key16Block, true, L""));
    EXPECT_GE(nothing.numErrors, 1) << LogText(nothing.logId);
    // The job must not fall back to storing the files unencrypted when its key is missing, so no
    // session may appear.
    EXPECT_TRUE(Sessions(target).empty());

    Run(*CodedBackup(target, L"keyed", EncryptionAES192Key16Block, true, L"s3cret"));
    const SessionSeen session = Newest(target);
    const std::wstring folder = m_dir / L"keyless";
    const JBR_LOG_INFO refused = Run(*RestoreTo(target, session.id, folder, L""));
    const std::string text = LogText(refused.logId);
    EXPECT_GE(refused.numErrors, 1) << text;
    EXPECT_TRUE(Contains(text, "gives no secret key")) << text;
    EXPECT_TRUE(NothingBelow(folder));

    // The verify job has the same rule as the restore: with another key it ends with an error and
    // checks no file. With the right key the same session passes, which shows that the refusal
    // came from the key.
    const JBR_LOG_INFO verify = Run(*VerifyOf(target, session.id, L"other"));
    EXPECT_GE(verify.numErrors, 1) << LogText(verify.logId);
    EXPECT_EQ(0, verify.files_finished);
    const JBR_LOG_INFO verified = Run(*VerifyOf(target, session.id, L"s3cret"));
    EXPECT_EQ(0, verified.numErrors) << LogText(verified.logId);
    EXPECT_EQ(0, verified.numWarnings) << LogText(verified.logId);
    EXPECT_EQ(3, verified.files_finished) << LogText(verified.logId);

    // The store calls take no key: they refuse an encrypted session's data and write nothing.
    const SdsStore store = OpenStore(target, session.id, StoreQuery);
    const std::wstring out = m_dir / L"recovered.txt";
    LONGLONG size = 0;
    // Both codes go through Hex, so a failure shows them in the form in which they are written in
    // the code.
    EXPECT_EQ(Hex(JBR_E_KEY_REQUIRED),
              Hex(m_ctl->JbrSdsRecoverObject(store, (m_tree + L"\\prose.txt").c_str(), out.c_str(), 0, &size, 0, 0, 0, 0)));
    // Neither the file itself nor the one with the temporary ending exists: the call refuses
    // before it opens its output.
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(out + L".~vyxtmp"));
    EXPECT_EQ(Hex(JBR_E_KEY_REQUIRED), Hex(m_ctl->JbrSdsVerifyObject(store, (m_tree + L"\\prose.txt").c_str(), nullptr, 0,
                                                                      -1, 0, 0)));
    // The refused calls leave the store usable enough to be closed as usual, and it has to be
    // closed for the engine to let go of the session.
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(store));
}

TEST_F(CodedJobsTest, CompressionShrinksWhatShrinksAndRestores)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    const JBR_LOG_INFO stored = Run(*CodedBackup(target, L"zipped", NoEncryption, true, L""));
    EXPECT_EQ(0, stored.numErrors) << LogText(stored.logId);
    const SessionSeen session = Newest(target);
    EXPECT_EQ(0, session.info.bEncrypted);
    // The session counts the bytes of the sources, 200000 + 4500000 = 4700000, and not what they
    // take on the medium.
    EXPECT_EQ(static_cast<LONGLONG>(m_prose.size() + m_noise.size()), session.info.iTotalBytes) << "the sizes of the sources";
    const std::string onMedium = ReadBytes(MediumFile(L"target", L"zipped"));
    EXPECT_FALSE(Contains(onMedium, m_prose.substr(1000, 200))) << "the prose is deflated";
    EXPECT_TRUE(Contains(onMedium, m_noise.substr(1000, 200))) << "noise does not shrink: it is stored as it is";
    // The limit is the noise in full and a quarter of the prose, 4500000 + 50000 bytes. The
    // medium's own records are included in the size, so the prose has to shrink to clearly less
    // than a quarter.
    EXPECT_LT(onMedium.size(), m_noise.size() + m_prose.size() / 4);

    const std::wstring folder = m_dir / L"unzipped";
    const JBR_LOG_INFO restored = Run(*RestoreTo(target, session.id, folder, L""));
    EXPECT_EQ(0, restored.numErrors) << LogText(restored.logId);
    ExpectRestored(folder);
    // The store calls read compressed data without a key.
    const SdsStore store = OpenStore(target, session.id, StoreQuery);
    const std::wstring out = m_dir / L"prose-again.txt";
    LONGLONG size = 0;
    // The same call refuses an encrypted session in the test before. Compression needs nothing the
    // caller would have to supply, so here it gives the original bytes.
    EXPECT_EQ(0u, m_ctl->JbrSdsRecoverObject(store, (m_tree + L"\\prose.txt").c_str(), out.c_str(), 0, &size, 0, 0, 0, 0));
    EXPECT_TRUE(ReadBytes(out) == m_prose);
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(store));
}

TEST_F(CodedJobsTest, AFlippedByteOnTheMediumIsFoundByVerifyAndByRestore)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // The three forms check their data in different ways on the way back: deciphering, inflating,
    // or nothing but the check sum. The plain form shows that damage is found even where no
    // decoding could trip over it.
    struct Case
    {
        const wchar_t* medium;
        int method;
        bool compress;
    } cases[] = {{L"enciphered", EncryptionAES256Key16Block, true}, {L"deflated", NoEncryption, true},
                 {L"plain", NoEncryption, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.medium));
        // The key is given in each case, also for the two that do not encrypt. There it must make
        // no difference.
        Run(*CodedBackup(target, c.medium, c.method, c.compress, L"key"));
        const SessionSeen session = Newest(target);
        // One byte in the middle of the noise (the second of the tree's files on the medium).
        const std::wstring file = MediumFile(L"target", c.medium);
        std::string bytes = ReadBytes(file);
        // The noise takes 4.5 million bytes near the end of the medium and hardly shrinks, so a
        // place 700000 bytes before the end lies well inside it, in the coded forms too.
        const size_t at = bytes.size() - 700000;
        // Exclusive or with 0x20 turns over one bit, so the byte is certain to change whatever it
        // was, and the file keeps its length.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        m_dir.WriteFile(file.substr(m_dir.Path().size() + 1), bytes);

        const JBR_LOG_INFO verify = Run(*VerifyOf(target, session.id, L"key"));
        const std::string verifyLog = LogText(verify.logId);
        EXPECT_GE(verify.numErrors, 1) << verifyLog;
        EXPECT_TRUE(Contains(verifyLog, "damaged")) << verifyLog;
        EXPECT_TRUE(Contains(verifyLog, "noise.bin")) << verifyLog;

        const std::wstring folder = m_dir / (std::wstring(L"from-") + c.medium);
        const JBR_LOG_INFO restore = Run(*RestoreTo(target, session.id, folder, L"key"));
        const std::string restoreLog = LogText(restore.logId);
        // One damaged file is one error. The restore goes on with the others, and prose.txt comes
        // back whole.
        EXPECT_EQ(1, restore.numErrors) << restoreLog;
        EXPECT_TRUE(Contains(restoreLog, "damaged")) << restoreLog;
        // Neither the damaged file nor its temporary form is left. The error is found before the
        // file takes its real name, so a user does not find a file that looks restored and is not.
        EXPECT_FALSE(Exists(Redirected(folder, L"sub\\noise.bin"))) << "never restored with wrong bytes";
        EXPECT_FALSE(Exists(Redirected(folder, L"sub\\noise.bin.~vyxtmp")));
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"prose.txt")) == m_prose) << "the other files are restored";
    }
}

TEST_F(CodedJobsTest, AnUncodedSessionStillRestoresBesideCodedOnes)
{
    // A session stored as it is (the form of every session before coding), then an encrypted one
    // on the same medium.
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Run(*CodedBackup(target, L"mixed", NoEncryption, false, L""));
    const SessionSeen plain = Newest(target);
    EXPECT_EQ(0, plain.info.bEncrypted);
    // The text is found on the medium as it was in the source, so the session really is uncoded.
    // Without this the test could pass with two coded sessions.
    EXPECT_TRUE(Contains(ReadBytes(MediumFile(L"target", L"mixed")), m_prose.substr(1000, 200))) << "stored as it is";
    // The file changes between the sessions, so the two restores below cannot pass by reading each
    // other's data.
    Put(L"prose.txt", "changed", 1600000000);
    Run(*CodedBackup(target, L"mixed", EncryptionTwoFish, true, L"key"));
    const SessionSeen coded = Newest(target);
    EXPECT_EQ(1, coded.info.bEncrypted);

    const std::wstring folder = m_dir / L"old";
    // The restore gives no key although the medium holds an encrypted session as well. Whether a
    // key is needed is a matter of the session and not of the medium.
    const JBR_LOG_INFO log = Run(*RestoreTo(target, plain.id, folder, L""));
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    ExpectRestored(folder);
    const std::wstring newer = m_dir / L"new";
    const JBR_LOG_INFO second = Run(*RestoreTo(target, coded.id, newer, L"key"));
    EXPECT_EQ(0, second.numErrors) << LogText(second.logId);
    EXPECT_EQ("changed", ReadBytes(Redirected(newer, L"prose.txt")));
}

// Large files are read ahead, checked and written at the same time: they come back whole and pass
// the verify pass, stored as they are and deflated, whether they end on a chunk's boundary (an
// exact number of chunks, the last read giving nothing), inside a chunk, or shrink chunk by chunk.
TEST_F(CodedJobsTest, LargeFilesComeBackWholeStoredAndDeflated)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // 4 << 20 is 4194304 bytes, four times 1 MB. The reader gets four full chunks and learns just
    // from an empty fifth read that the file has ended, which is a different way out of its loop
    // than a short last chunk.
    const std::string chunks = Noise(4 << 20, 11);            // four chunks exactly
    const std::string ragged = Noise((9 << 20) + 333, 12);    // ends inside its tenth chunk
    // 6 MB and 5 bytes: the seventh chunk holds five bytes, so the smallest kind of remainder is
    // deflated as well.
    const std::string text = Prose((6 << 20) + 5);            // every chunk deflates
    Put(L"large\\chunks.bin", chunks, 1500000000);
    Put(L"large\\ragged.bin", ragged, 1500000000);
    Put(L"large\\text.txt", text, 1500000000);
    const struct
    {
        const wchar_t* medium;
        bool compress;
    } cases[] = {{L"stored", false}, {L"deflated", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.medium));
        std::unique_ptr<CJobScript> backup = CodedBackup(target, c.medium, NoEncryption, c.compress, L"");
        // The check after the backup reads the medium again, so each large file is read across its
        // chunks twice, once here and once by the restore.
        backup->BackupVerify = VerifyAfterCompletion;
        const JBR_LOG_INFO stored = Run(*backup);
        EXPECT_EQ(0, stored.numErrors) << LogText(stored.logId);
        EXPECT_EQ(0, stored.numWarnings) << LogText(stored.logId);
        // The sum is the same with and without compression, since the job counts what it read from
        // the sources.
        EXPECT_EQ(static_cast<LONGLONG>(m_prose.size() + m_noise.size() + chunks.size() + ragged.size() + text.size()),
                  stored.bytes_finished);
        if (c.compress) {
            // Noise keeps its size, so the limit leaves just the text room to shrink: the medium
            // has to be smaller than all the noise and half the text. The prose file is left out
            // of the sum and makes the limit a little stricter.
            EXPECT_LT(ReadBytes(MediumFile(L"target", c.medium)).size(), m_noise.size() + chunks.size() + ragged.size() + text.size() / 2)
                << "the text is deflated";
        }
        const std::wstring folder = m_dir / (std::wstring(L"from-") + c.medium);
        const JBR_LOG_INFO restore = Run(*RestoreTo(target, Newest(target).id, folder, L""));
        EXPECT_EQ(0, restore.numErrors) << LogText(restore.logId);
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"large\\chunks.bin")) == chunks) << "chunks.bin restored byte-equal";
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"large\\ragged.bin")) == ragged) << "ragged.bin restored byte-equal";
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"large\\text.txt")) == text) << "text.txt restored byte-equal";
        ExpectRestored(folder);
    }
}

// ---- Jobs of a process that was killed -------------------------------------------------------------

namespace {

// The names the test passes to the child process that runs a job until it is killed.
const wchar_t kKillScript[] = L"VYX_KILLED_JOB_SCRIPT";
const wchar_t kKillMarker[] = L"VYX_KILLED_JOB_MARKER";
// "object:N" (the N-th object), "temporary" (a restore's temporary file), "committed" (an
// overwrite's replacement committed in the catalogue, its file not yet renamed) or "placed" (the
// first chunk of a staging medium in chunks put in the medium's place, the others not yet)
const wchar_t kKillAt[] = L"VYX_KILLED_JOB_AT";

std::wstring g_killMarker;
// The counter is raised before it is compared, so the first object is number 1 and the 0 set here
// matches none. It is a plain number because it is set before the job starts; the counter is
// atomic, as the hook runs while the job works.
int g_killAtObject = 0;
std::atomic<int> g_killObjects(0);

// Tells the test where the job stands, then holds the job until the process is killed.
void HoldUntilKilled(const wchar_t* path)
{
    // The appearance of this file is the signal the parent waits for. What stands in it is the
    // path the hook was given, which tells the parent where the job was held.
    HANDLE h = CreateFileW(g_killMarker.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        const std::string text = vyxtest::U8(path);
        DWORD written = 0;
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
        CloseHandle(h);
    }
    // The hook does not return, so the job stays exactly at this step while the parent ends the
    // process. The time is the parent's own limit; it ends the wait if nobody kills the child.
    Sleep(vyxtest::budget::kProgramMs);
}

void KillAtObject(const wchar_t* path)
{
    // Equal and not greater or equal: the job is held once, at the object asked for.
    if (++g_killObjects == g_killAtObject)
        HoldUntilKilled(path);
}

// The child's part of the killed-job tests: it is run only as that child, by the tests below,
// with the names in its environment (so it is disabled in the program's own runs).
TEST(KilledJobChild, DISABLED_RunsAJobUntilKilled)
{
    // The command line is taken up by the test program's own options, so the parent passes its
    // three values through the environment. A missing one ends the child at once.
    const std::wstring script = GetEnv(kKillScript), at = GetEnv(kKillAt);
    g_killMarker = GetEnv(kKillMarker);
    ASSERT_FALSE(script.empty() || at.empty() || g_killMarker.empty()) << "run by the killed-job tests only";
    if (at == L"temporary") {
        vyxeng::CJobContext::SetTemporaryHook(HoldUntilKilled);
    } else if (at == L"committed") {
        vyxeng::SetReplacementCommitHook(HoldUntilKilled);
    } else if (at == L"placed") {
        vyxeng::SetPlacementHook(HoldUntilKilled);
    } else {
        // The text before the number, "object:", has 7 characters, so object:15 gives 15.
        g_killAtObject = _wtoi(at.c_str() + 7);
        vyxeng::CJobContext::SetObjectHook(KillAtObject);
    }
    // The hook is set before the engine starts and the job after it, so no object can pass before
    // the hook is there.
    ASSERT_EQ(0u, JbrInitControl());
    CControl* control = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&control));
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    wcsncpy(job->scriptPath, script.c_str(), 4095);
    ASSERT_EQ(0u, control->JbrJobStart(job.get()));
    // The job runs in the background and this thread just waits, longer than the hook holds the
    // job. When the sleep ends, the parent has not done its part, and the child reports that as a
    // failure.
    Sleep(2 * vyxtest::budget::kProgramMs);
    ADD_FAILURE() << "the job was never held or the child never killed";
}

// Runs a job in a second copy of this program, kills it at a chosen step and offers ways to look
// at what remains: the files of a medium in either layout, the records on it, and the positions
// its catalogue refers to. The tests then start the engine again and compare the two sides.
class KilledJobsTest : public CodedJobsTest
{
protected:
    // Runs the script's job in a child process until it comes to the point named (as the child
    // test takes it) and kills the process there. What the child's hook saw comes back.
    std::string RunAndKill(const std::wstring& script, const std::wstring& at)
    {
        const std::wstring marker = m_dir / L"held.txt";
        // A marker from an earlier run would end the wait at once and the child would be killed
        // before its job began.
        DeleteFileW(marker.c_str());
        wchar_t self[MAX_PATH];
        EXPECT_NE(0u, GetModuleFileNameW(NULL, self, MAX_PATH));
        // The child is this same program, limited to the one disabled test. The path is quoted
        // because it may contain blanks, and the command is kept in a string of its own because
        // CreateProcessW may write into the buffer.
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_also_run_disabled_tests --gtest_filter=KilledJobChild.DISABLED_RunsAJobUntilKilled";
        // The child inherits the environment as it is at the moment of its creation. The values
        // are set just before and removed right after, so they do not reach other processes
        // started later.
        SetEnvironmentVariableW(kKillScript, script.c_str());
        SetEnvironmentVariableW(kKillMarker, marker.c_str());
        SetEnvironmentVariableW(kKillAt, at.c_str());
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        const BOOL started = CreateProcessW(self, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
        SetEnvironmentVariableW(kKillScript, NULL);
        SetEnvironmentVariableW(kKillMarker, NULL);
        SetEnvironmentVariableW(kKillAt, NULL);
        if (!started) {
            ADD_FAILURE() << "CreateProcess error " << GetLastError();
            return std::string();
        }
        // Ends on either of two events: the marker is there, or the child is gone. A child that
        // fails early is then noticed at once instead of after the whole time limit.
        const bool held = vyxtest::PumpUntil(
            [&] { return Exists(marker) || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, vyxtest::budget::kProgramMs);
        EXPECT_TRUE(held && Exists(marker)) << "the child's job came to the point";
        // The process is ended from outside, without destructors or any tidying up, as in a crash.
        // What it leaves on the disk is what the next start has to cope with.
        TerminateProcess(pi.hProcess, 9);
        // TerminateProcess returns before the process is really gone. Waiting for it makes sure
        // that its files are closed before the engine is started again or the medium is read.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, vyxtest::budget::kProgramMs));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return ReadBytes(marker);
    }

    static LONGLONG SizeOf(const std::wstring& file)
    {
        WIN32_FILE_ATTRIBUTE_DATA a = {};
        // A missing file gives -1, which cannot be mistaken for the size of an empty one. The size
        // comes in two halves of 32 bits that are joined below.
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &a))
            return -1;
        return (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    }

    // Positions of the object records on a medium, and of the versions its catalogue refers to.
    static std::set<LONGLONG> RecordsOn(const std::wstring& file)
    {
        std::set<LONGLONG> positions;
        vyxeng::CMediumFile medium;
        EXPECT_EQ(0u, medium.OpenForReading(file));
        // Walk calls the first function for each session record and the second for each object
        // record it meets; true tells it to go on. The positions collected here are compared with
        // those in the catalogue.
        EXPECT_EQ(0u, medium.Walk([](const vyxeng::MediumSessionRecord&) { return true; },
                                  [&](const vyxeng::MediumObjectRecord& o) {
                                      positions.insert(o.position);
                                      return true;
                                  }));
        return positions;
    }

    // A medium's bytes in either layout (empty when there is none).
    static std::string MediumBytesOf(const std::wstring& file)
    {
        // Reads the medium as one run of bytes, however many files it is kept in. A comparison of
        // its beginning before and after a job therefore works the same for both layouts.
        vyxeng::CMediumBytes medium;
        if (medium.OpenForReading(file) != 0)
            return std::string();
        std::string bytes(static_cast<size_t>(medium.Size()), '\0');
        EXPECT_EQ(0u, medium.ReadAt(0, &bytes[0], bytes.size()));
        return bytes;
    }

    // Each file of a medium in either layout (the file, the length file, the chunks), by name.
    static std::map<std::wstring, std::string> MediumFilesOf(const std::wstring& file)
    {
        std::map<std::wstring, std::string> files;
        for (const std::wstring& f : {file, vyxeng::LengthFileOf(file)})
            if (Exists(f))
                files[f] = ReadBytes(f);
        // Chunks are numbered from 0 without gaps, so the loop ends at the first number that has
        // no file.
        for (LONGLONG i = 0; Exists(vyxeng::ChunkFileOf(file, i)); ++i)
            files[vyxeng::ChunkFileOf(file, i)] = ReadBytes(vyxeng::ChunkFileOf(file, i));
        return files;
    }

    // Whether anything of a medium is there (its file, length file or first chunk).
    static bool AnyOfMedium(const std::wstring& file)
    {
        return Exists(file) || Exists(vyxeng::LengthFileOf(file)) || Exists(vyxeng::ChunkFileOf(file, 0));
    }

    std::set<LONGLONG> ReferencedBy(const JBR_DEVICE& device)
    {
        std::set<LONGLONG> positions;
        vyxeng::CSqlDb db;
        // The catalogue is read directly from its database, past the engine, one file for each
        // device. Rows with a negative position are left out, so what remains are places that
        // should exist on the medium.
        db.Open(EngineFolder() + L"\\Catalogs\\device-" + std::to_wstring(vyxeng::DeviceNumber(device)) + L".db", false);
        vyxeng::CSqlStmt q(db, "SELECT position FROM versions WHERE position >= 0");
        while (q.Step())
            positions.insert(q.Int(0));
        return positions;
    }
};

TEST_F(KilledJobsTest, ABackupKilledBeforeItsFirstBatchLeavesNoDataBehindAndEarlierSessionsRestore)
{
    // Data is appended to the medium before the catalogue learns of it, so a kill in between
    // leaves bytes that nothing refers to. The next start has to cut them off without touching the
    // earlier session, and the medium must take new sessions afterwards.
    std::vector<std::string> big;
    for (int i = 0; i < 4; ++i)
        big.push_back(Noise(1500000, 20 + i));
    // A medium of one file, and one in chunks of 1 MB (what its chunk files hold counts).
    for (int chunk : {0, 0x100000}) {
        SCOPED_TRACE(chunk ? "in chunks" : "one file");
        const std::wstring name = chunk ? L"chunked" : L"target";
        const JBR_DEVICE target = AddFolderDevice(name);
        const std::wstring medium = MediumFile(name, L"weekly");
        // A new script for each run, always with the same medium and chunk size, so that the runs
        // differ just in what the tree holds.
        auto backup = [&]() {
            std::unique_ptr<CJobScript> s = CodedBackup(target, L"weekly", NoEncryption, false, L"");
            s->ChunkSize = chunk;
            return s;
        };
        // Adds up the files that hold data. The length file is left out, so the figure means the
        // same for one file and for chunks and can be compared before and after.
        auto stored = [&]() {
            LONGLONG total = 0;
            for (const auto& f : MediumFilesOf(medium))
                if (f.first != vyxeng::LengthFileOf(medium))
                    total += static_cast<LONGLONG>(f.second.size());
            return total;
        };
        // Takes away the large files that the pass for the other layout has put into the tree, so
        // each pass begins with a small first backup. In the first pass there is nothing to
        // delete.
        for (int i = 0; i < 4; ++i)
            DeleteFileW((m_tree + L"\\big\\n" + std::to_wstring(i) + L".bin").c_str());
        Run(*backup());
        const SessionSeen first = Newest(target);
        const LONGLONG whole = stored();
        ASSERT_GT(whole, 0);
        EXPECT_EQ(chunk, vyxeng::MediumChunkOf(medium));

        // A second backup with more data, killed in the middle of the tree (before any batch of it
        // was entered into the catalogue).
        for (int i = 0; i < 4; ++i)
            Put(L"big\\n" + std::to_wstring(i) + L".bin", big[i], 1600000000);
        // At the seventh object some of the large files have been written, but the batch that
        // would enter them into the catalogue is not complete. Held later, the job might already
        // have committed part of them.
        const std::string held = RunAndKill(Save(*backup()), L"object:7");
        const LONGLONG killed = stored();
        // The large files have 1500000 bytes each, so growth by more than a million shows that
        // file data was appended and not just a record.
        EXPECT_GT(killed, whole + 1000000) << "the killed job appended data (held at " << held << ")";

        // The next start trims what no catalogue row refers to; every record left is referenced.
        Restart();
        const LONGLONG trimmed = stored();
        // Shorter than after the kill, since the loose data is gone, and not shorter than after
        // the first backup, since its data has to stay.
        EXPECT_LT(trimmed, killed);
        EXPECT_GE(trimmed, whole);
        // Equal sets say two things: no record is left that the catalogue does not know, and no
        // row points to a place where the medium has no record.
        EXPECT_EQ(RecordsOn(medium), ReferencedBy(target));
        EXPECT_EQ(2u, Sessions(target).size()) << "the killed session is kept as a partial one";

        // The earlier session restores byte-equal, and the medium takes new sessions.
        const std::wstring folder = m_dir / (name + L"-first"), later = m_dir / (name + L"-after");
        const JBR_LOG_INFO log = Run(*RestoreTo(target, first.id, folder, L""));
        EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
        ExpectRestored(folder);
        // The new backup is written where the trimmed medium ends. Its restore shows that the end
        // was cut at a record's boundary and that what follows can be read.
        Run(*backup());
        const SessionSeen after = Newest(target);
        const JBR_LOG_INFO again = Run(*RestoreTo(target, after.id, later, L""));
        EXPECT_EQ(0, again.numErrors) << LogText(again.logId);
        ExpectRestored(later);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(ReadBytes(Redirected(later, L"big\\n" + std::to_wstring(i) + L".bin")) == big[i]) << i;
        EXPECT_EQ(RecordsOn(medium), ReferencedBy(target));
        EXPECT_EQ(chunk, vyxeng::MediumChunkOf(medium));
    }
}

TEST_F(KilledJobsTest, ARestoreKilledMidFileLeavesNoTemporaryFileAndTouchesNothingElse)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    Run(*CodedBackup(target, L"weekly", NoEncryption, true, L""));
    const SessionSeen session = Newest(target);
    // What lies in the restore folder already, a file of the engine's temporary form among it:
    // it was not made by the engine, so it stays.
    const std::wstring folder = m_dir / L"restored";
    const std::wstring theirs = Redirected(folder, L"sub\\theirs.bin.~vyxtmp"), other = Redirected(folder, L"other.txt");
    vyxeng::CreateFolderTree(Redirected(folder, L"sub"));
    m_dir.WriteFile(theirs.substr(m_dir.Path().size() + 1), "not the engine's");
    m_dir.WriteFile(other.substr(m_dir.Path().size() + 1), "someone's file");

    // The hook holds the job when it has made a temporary file, and the path it was given comes
    // back through the marker.
    const std::string held = RunAndKill(Save(*RestoreTo(target, session.id, folder, L"")), L"temporary");
    const std::wstring temporary(held.begin(), held.end());
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(Exists(temporary)) << "the killed job left its temporary file: " << held;
    // Without the ending of the temporary form this is the name the file was to get. It must not
    // exist yet, as the rename comes after the last byte.
    const std::wstring real = temporary.substr(0, temporary.size() - std::wstring(L".~vyxtmp").size());
    EXPECT_FALSE(Exists(real)) << "never a file under its real name with wrong content";

    Restart();
    EXPECT_FALSE(Exists(temporary)) << "removed at the next start";
    // This file has the same ending as the engine's temporary files but was there before. Removing
    // by name would take it too, so the clean-up has to go by what the killed job noted down.
    EXPECT_EQ("not the engine's", ReadBytes(theirs));
    EXPECT_EQ("someone's file", ReadBytes(other));
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((EngineFolder() + L"\\Journals\\*.jnl").c_str(), &data);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << "no journal is left";
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);

    // The interrupted restore can simply be run again into the same folder.
    const JBR_LOG_INFO log = Run(*RestoreTo(target, session.id, folder, L""));
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    ExpectRestored(folder);
    EXPECT_EQ("not the engine's", ReadBytes(theirs));
}

// ---- An overwrite keeps the earlier sessions until the new one is complete ----------------------

// Each case for a medium of one file and for one in chunks (the job's chunk size, 1 MB).
class OverwriteTest : public KilledJobsTest, public ::testing::WithParamInterface<LONGLONG>
{
protected:
    void SetUp() override
    {
        KilledJobsTest::SetUp();
        m_target = AddFolderDevice(L"target");
        m_medium = MediumFile(L"target", L"weekly");
        // Two earlier sessions: the tree, then the tree with prose.txt changed and one file more.
        Run(*Backup(0));
        // The second version is the first with a sentence added. The two can be told apart in a
        // restore, and neither is the beginning of a common third.
        m_prose2 = m_prose + "and what the second session added";
        Put(L"prose.txt", m_prose2, 1500000100);
        Put(L"second.txt", "only in the second session", 1500000100);
        Run(*Backup(0));
        // The order matters here: ExpectEarlierRestore takes the first entry for the older
        // session, the one with the first prose.txt and without second.txt.
        m_earlier = Sessions(m_target);
        ASSERT_EQ(2u, m_earlier.size());
        ASSERT_EQ(GetParam(), vyxeng::MediumChunkOf(m_medium)) << "the medium's layout";
        // The state before any overwrite is kept twice: as one run of bytes, for comparing the
        // beginning after an append, and file by file, which also shows a changed length file or a
        // chunk too many.
        m_before = MediumBytesOf(m_medium);
        m_beforeFiles = MediumFilesOf(m_medium);
        ASSERT_FALSE(m_before.empty());
        // What the overwrite adds: enough objects to end it at several points.
        for (int i = 0; i < 12; ++i)
            Put(L"more\\m" + std::to_wstring(10 + i) + L".bin", Noise(300000, 40 + i), 1600000000);
    }

    // A full backup of the tree to the medium (write mode 0 append, 1 overwrite, 2 create new).
    std::unique_ptr<CJobScript> Backup(int writeMode, bool verify = false)
    {
        // Each test differs in the write mode, so the rest of the script is fixed here, with the
        // chunk size taken from the test's parameter. Inside this class the name Backup means this
        // method and hides the job type of the same name.
        std::unique_ptr<CJobScript> s = CodedBackup(m_target, L"weekly", NoEncryption, false, L"");
        s->BackupWriteMode = writeMode;
        s->BackupVerify = verify ? VerifyAfterCompletion : 0;
        s->ChunkSize = static_cast<int>(GetParam());
        return s;
    }

    std::string IntegrityCheck()
    {
        vyxeng::CSqlDb db;
        db.Open(EngineFolder() + L"\\Catalogs\\device-" + std::to_wstring(vyxeng::DeviceNumber(m_target)) + L".db", false);
        // The check gives a single row with ok for a sound database and otherwise one row for each
        // problem. The rows are joined, so a failed comparison shows what was found.
        vyxeng::CSqlStmt q(db, "PRAGMA integrity_check");
        std::string result;
        while (q.Step())
            result += vyxtest::U8(q.Text(0));
        return result;
    }

    // Each earlier session is listed as it was and restores byte-equal.
    void ExpectEarlierRestore()
    {
        std::vector<SessionSeen> now = Sessions(m_target);
        for (size_t i = 0; i < m_earlier.size(); ++i) {
            SCOPED_TRACE("earlier session " + std::to_string(i + 1));
            bool listed = false;
            for (const SessionSeen& s : now)
                if (memcmp(&s.id, &m_earlier[i].id, sizeof(SdsId)) == 0) {
                    listed = true;
                    EXPECT_EQ(0, s.info.iPartialRecInd);
                    EXPECT_EQ(m_earlier[i].info.iTotalFiles, s.info.iTotalFiles);
                }
            EXPECT_TRUE(listed);
            // The counter gives each restore a new folder, also over several calls in one test, so
            // files of an earlier restore cannot make a later one look right.
            const std::wstring folder = m_dir / (L"earlier" + std::to_wstring(++m_restores));
            const JBR_LOG_INFO log = Run(*RestoreTo(m_target, m_earlier[i].id, folder, L""));
            EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
            EXPECT_TRUE(ReadBytes(Redirected(folder, L"prose.txt")) == (i == 0 ? m_prose : m_prose2)) << "prose.txt";
            EXPECT_TRUE(ReadBytes(Redirected(folder, L"sub\\noise.bin")) == m_noise) << "noise.bin";
            // second.txt exists in the second session alone, so it must appear for i = 1 and be
            // missing for i = 0. The line after it makes sure that nothing of the overwrite was
            // mixed into either.
            EXPECT_EQ(i == 1, Exists(Redirected(folder, L"second.txt")));
            EXPECT_FALSE(Exists(Redirected(folder, L"more\\m10.bin"))) << "nothing of the new session";
        }
    }

    // The medium is byte for byte as before the overwrite (each of its files), its catalogue
    // whole, no staging medium left, and the earlier sessions restore.
    void ExpectMediumAsBefore()
    {
        // The files are compared by name and contents, so the medium must not merely restore but
        // be untouched. The checks after it cover what the bytes cannot show: leftovers beside the
        // medium, the catalogue, and the list of sessions.
        EXPECT_TRUE(MediumFilesOf(m_medium) == m_beforeFiles) << "the medium's files are as they were";
        EXPECT_FALSE(AnyOfMedium(vyxeng::StagingFileOf(m_medium))) << "no staging medium is left";
        EXPECT_EQ("ok", IntegrityCheck());
        EXPECT_EQ(m_earlier.size(), Sessions(m_target).size()) << "no session more or less";
        ExpectEarlierRestore();
    }

    // Runs a job until the given number of objects is done, then stops it and waits for its end.
    JBR_LOG_INFO StopAt(CJobScript& script, int objects)
    {
        const std::wstring path = Save(script);
        // The delay of 40 ms at each object gives the polling below time to see the count it waits
        // for and to stop the job near that point.
        g_hookDelayMs = 40;
        EXPECT_EQ(0u, Start(path));
        std::unique_ptr<JBR_JOBSTATUS> st(new JBR_JOBSTATUS());
        // The number is a lower limit: the job may have gone a little further when the stop
        // arrives.
        EXPECT_TRUE(vyxtest::PumpUntil(
            [&]() { return m_ctl->JbrJobGetStatus(st.get()) == 0 && st->state == 1 && st->files_processed >= objects; }, 20000))
            << "processed " << st->files_processed;
        EXPECT_EQ(0u, m_ctl->JbrJobStop(5));
        EXPECT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs));
        // Set back for the restores and backups that follow, which would otherwise wait at each
        // object too.
        g_hookDelayMs = 0;
        return NewestLog();
    }

    JBR_DEVICE m_target = {};
    std::wstring m_medium;
    std::string m_prose2, m_before;
    std::map<std::wstring, std::string> m_beforeFiles;
    std::vector<SessionSeen> m_earlier;
    int m_restores = 0;
};

TEST_P(OverwriteTest, ACompleteOverwriteReplacesTheEarlierSessionsAndGivesTheirSpaceBack)
{
    // The second pass overwrites what the first one left, so the replacement is also tested on a
    // medium that was itself put in place by an overwrite.
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        const JBR_LOG_INFO log = Run(*Backup(1, verify));
        const std::string text = LogText(log.logId);
        EXPECT_EQ(0, log.numErrors) << text;
        EXPECT_NE(std::string::npos, text.find("The new session replaced the medium's earlier sessions")) << text;
        // The verify note must be in the log exactly when the check was asked for, so the two
        // passes really take different ways to the replacement.
        EXPECT_EQ(verify, text.find("Verified ") != std::string::npos) << text;
        const std::vector<SessionSeen> now = Sessions(m_target);
        ASSERT_EQ(1u, now.size());
        EXPECT_EQ(0, now[0].info.iPartialRecInd);
        EXPECT_FALSE(AnyOfMedium(vyxeng::StagingFileOf(m_medium)));
        EXPECT_EQ(GetParam(), vyxeng::MediumChunkOf(m_medium)) << "the medium keeps its layout";
        EXPECT_EQ("ok", IntegrityCheck());
        // Equal sets show that the old sessions are gone from the medium as well as from the
        // catalogue. If their records had stayed, the space would not have been given back.
        EXPECT_EQ(RecordsOn(m_medium), ReferencedBy(m_target)) << "the medium holds the new session only";
        const std::wstring folder = m_dir / (verify ? L"verified" : L"plain");
        const JBR_LOG_INFO restored = Run(*RestoreTo(m_target, now[0].id, folder, L""));
        EXPECT_EQ(0, restored.numErrors) << LogText(restored.logId);
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"prose.txt")) == m_prose2);
        // The last of the twelve files made in SetUp, i = 11, has the seed 40 + 11 = 51, so its
        // contents can be made again here.
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"more\\m21.bin")) == Noise(300000, 51));
    }
}

// A file of the selection whose reading fails: the Unix link to the memory of the process that
// reads it (Wine opens it as a file of no size; reading its first byte fails). Made by ln, which
// Wine starts as a Unix program (waiting on it is not possible: the link is waited for).
bool PutUnreadable(const std::wstring& path)
{
    typedef char*(CDECL * UnixName)(LPCWSTR);
    // The function exists in Wine alone. Elsewhere the look-up gives a null pointer and the
    // function returns false, which ends the calling test at its ASSERT_TRUE.
    const UnixName unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return false;
    char* name = unixName(path.c_str());
    if (!name)
        return false;
    // The link has to carry a Unix path, so the Windows name is translated first and then passed
    // to ln in quotes.
    std::wstring command = L"/bin/ln -s /proc/self/mem \"" + vyxtest::FromU8(name) + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return vyxtest::PumpUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; },
                              vyxtest::budget::kProgramMs);
}

// Stopped and failed overwrites, at several points: the medium stays as it was and the new data
// goes. (A failing selection: a file among the others whose reading fails.)
TEST_P(OverwriteTest, AStoppedOrFailedOverwriteLeavesTheEarlierSessionsAsTheyWere)
{
    // The cases run one after another on the same medium, and each depends on the one before
    // having left it as it was. The tree holds more than a dozen files, so 1, 8 and 14 lie at the
    // beginning, in the middle and near the end.
    const struct
    {
        const char* name;
        bool fail;
        int at;  // stopped: once this many objects are done; failed: 1 a file of the tree's top folder, 2 of a subfolder
    } cases[] = {{"stopped at the first object", false, 1},
                 {"stopped midway", false, 8},
                 {"stopped at the last objects", false, 14},
                 {"failed on a file of the top folder", true, 1},
                 {"failed on a file of a subfolder", true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JBR_LOG_INFO log = {};
        if (c.fail) {
            // m15b.bin sorts between m15 and m16, so files have been stored before the job comes
            // to it and others are still to come. The other place tests a failure in the folder
            // where the walk begins.
            const std::wstring unreadable = m_tree + (c.at == 1 ? L"\\unreadable.bin" : L"\\more\\m15b.bin");
            ASSERT_TRUE(PutUnreadable(unreadable));
            log = Run(*Backup(1));
            // The link is removed at once, as the next cases need a tree that can be read.
            DeleteFileW(unreadable.c_str());
            EXPECT_GE(log.numErrors, 1) << LogText(log.logId);
            EXPECT_NE(std::string::npos, LogText(log.logId).find("The medium could not be written while storing"))
                << LogText(log.logId);
        } else {
            log = StopAt(*Backup(1), c.at);
            EXPECT_NE(std::string::npos, LogText(log.logId).find("stopped")) << LogText(log.logId);
        }
        const std::string text = LogText(log.logId);
        // Checked for stopped and failed jobs alike: the log must say that the new session was
        // removed and must not claim a replacement anywhere.
        EXPECT_NE(std::string::npos, text.find("The new session is not complete: it was removed, and the medium's earlier "
                                               "sessions are kept as they were"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("replaced the medium's earlier sessions")) << text;
        ExpectMediumAsBefore();
    }
}

// A killed process: while the new session is written, once the replacement is committed in the
// catalogue but its medium not yet in place, and (in chunks) once a first chunk of it is in place.
// The next start finishes or undoes what it finds.
TEST_P(OverwriteTest, AKilledOverwriteLeavesTheEarlierSessionsOrTheWholeNewOne)
{
    // Held at the first object, in the middle and late in the tree. At none of these points has
    // the new session been committed, so the outcome after the restart is the same.
    for (const wchar_t* at : {L"object:1", L"object:7", L"object:15"}) {
        SCOPED_TRACE(vyxtest::U8(at));
        const std::string held = RunAndKill(Save(*Backup(1)), at);
        // The new session is written to a staging medium beside the real one. That is why the
        // medium can be compared byte for byte while the killed job's data still lies there.
        EXPECT_TRUE(AnyOfMedium(vyxeng::StagingFileOf(m_medium))) << "the new session went beside the medium";
        EXPECT_TRUE(MediumFilesOf(m_medium) == m_beforeFiles) << "the medium was not touched while the job ran";
        Restart();
        // The next start throws the staging medium away and the earlier sessions are there as
        // before, which also makes the medium ready for the next point.
        ExpectMediumAsBefore();
    }
    // Killed after the commit: the new session is whole, and the next start puts it in place.
    for (const wchar_t* at : {L"committed", L"placed"}) {
        if (GetParam() == 0 && wcscmp(at, L"placed") == 0)
            continue;  // one file is put in place by one rename
        SCOPED_TRACE(vyxtest::U8(at));
        RunAndKill(Save(*Backup(1)), at);
        // The staging medium is still there although the catalogue already lists the new session.
        // This is the state in which the next start has to finish the move instead of undoing it.
        EXPECT_TRUE(AnyOfMedium(vyxeng::StagingFileOf(m_medium)));
        Restart();
        EXPECT_FALSE(AnyOfMedium(vyxeng::StagingFileOf(m_medium)));
        EXPECT_EQ(GetParam(), vyxeng::MediumChunkOf(m_medium));
        EXPECT_EQ("ok", IntegrityCheck());
        const std::vector<SessionSeen> now = Sessions(m_target);
        // Either the earlier sessions or the new one, but not both: after the commit the catalogue
        // must hold exactly one session, whole, with its data where the catalogue says.
        ASSERT_EQ(1u, now.size());
        EXPECT_EQ(0, now[0].info.iPartialRecInd);
        EXPECT_EQ(RecordsOn(m_medium), ReferencedBy(m_target));
        const std::wstring folder = m_dir / (std::wstring(L"killed-") + at);
        const JBR_LOG_INFO restored = Run(*RestoreTo(m_target, now[0].id, folder, L""));
        EXPECT_EQ(0, restored.numErrors) << LogText(restored.logId);
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"more\\m21.bin")) == Noise(300000, 51));
        EXPECT_TRUE(ReadBytes(Redirected(folder, L"prose.txt")) == m_prose2);
    }
}

// Append and create-new keep what they always did; a stopped append leaves a partial session,
// marked, after the earlier ones.
TEST_P(OverwriteTest, AppendAndCreateNewKeepTheEarlierSessionsAndAStoppedAppendIsMarkedPartial)
{
    // Stopped after about six objects. In append mode the session goes directly onto the medium,
    // so what was written stays and is marked, where an overwrite would remove it.
    const JBR_LOG_INFO stopped = StopAt(*Backup(0), 6);
    EXPECT_NE(std::string::npos, LogText(stopped.logId).find("The session is partial")) << LogText(stopped.logId);
    EXPECT_NE(std::string::npos, LogText(stopped.logId).find("Backup job was stopped; the session it wrote is partial"))
        << "the result says so" << LogText(stopped.logId);
    std::vector<SessionSeen> now = Sessions(m_target);
    ASSERT_EQ(3u, now.size());
    // The last entry is taken for the newest session, so this check relies on the order of the
    // list as well.
    EXPECT_EQ(1, now.back().info.iPartialRecInd) << "the stopped session is marked partial";
    const std::string after = MediumBytesOf(m_medium);
    // The medium is longer, and its beginning is equal to all of the former contents: the append
    // wrote behind the old end and changed nothing before it.
    EXPECT_TRUE(after.size() > m_before.size() && after.compare(0, m_before.size(), m_before) == 0)
        << "the new session went after the earlier ones, which are untouched";
    EXPECT_EQ("ok", IntegrityCheck());
    ExpectEarlierRestore();

    const JBR_LOG_INFO log = Run(*Backup(2));
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    now = Sessions(m_target);
    // Two earlier sessions, the partial one and the new one make 4. Create-new does not drop
    // anything.
    EXPECT_EQ(4u, now.size()) << "create-new adds a session as well";
    ExpectEarlierRestore();
}

// An overwrite the medium has no room for beside its earlier sessions fails before it writes
// anything (a sparse file larger than the free space of the drive, stored without compression).
TEST_P(OverwriteTest, AnOverwriteWithoutRoomForBothFailsBeforeAnythingIsDropped)
{
    const std::wstring huge = Put(L"huge.bin", "", 1600000000);
    HANDLE h = CreateFileW(huge.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    ULARGE_INTEGER available = {}, total = {}, free = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW((m_dir.Path() + L"\\").c_str(), &available, &total, &free));
    LARGE_INTEGER end;
    // 64 << 30 is 64 GB on top of the free space, so the file would not fit even if other programs
    // gave back some room during the test. Setting the end of the file gives it that size without
    // writing its contents.
    end.QuadPart = static_cast<LONGLONG>(available.QuadPart) + (LONGLONG(64) << 30);
    ASSERT_TRUE(SetFilePointerEx(h, end, NULL, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    const JBR_LOG_INFO log = Run(*Backup(1));
    // Removed before the checks, since the file belongs to this case alone and nothing later
    // should meet it in the tree.
    DeleteFileW(huge.c_str());
    const std::string text = LogText(log.logId);
    EXPECT_GE(log.numErrors, 1) << text;
    EXPECT_NE(std::string::npos, text.find("The medium has no room for the new session beside its earlier sessions")) << text;
    // The need is worked out before the first write. Beside the error the log has to say that the
    // earlier sessions are still there, and the check after it proves that.
    EXPECT_NE(std::string::npos, text.find("nothing was written and no session was dropped")) << text;
    ExpectMediumAsBefore();
}

// Runs each of the tests above twice, with 0 for a medium of one file and 1048576 for chunks of 1
// MB. The function at the end gives the two runs readable names in place of numbers.
INSTANTIATE_TEST_SUITE_P(Layouts, OverwriteTest, ::testing::Values(LONGLONG(0), LONGLONG(1) << 20),
                         [](const ::testing::TestParamInfo<LONGLONG>& p) { return p.param ? "InChunks" : "OneFile"; });

// ---- A folder device's medium in chunks ---------------------------------------------------------

class ChunkedMediaTest : public KilledJobsTest
{
protected:
    std::unique_ptr<CJobScript> Backup(const JBR_DEVICE& target, const std::wstring& medium, int chunk, bool compress = false)
    {
        std::unique_ptr<CJobScript> s = CodedBackup(target, medium, NoEncryption, compress, L"");
        s->BackupWriteMode = 0;  // append
        // The check after each backup reads the medium again, so each of these tests also reads
        // across the boundaries between chunk files before any restore does.
        s->BackupVerify = VerifyAfterCompletion;
        s->ChunkSize = chunk;
        return s;
    }

    // The medium is kept in chunks of that size: no file of its own name, each chunk whole but the
    // last, and the length file counting them all.
    static void ExpectChunks(const std::wstring& file, LONGLONG chunk)
    {
        EXPECT_FALSE(Exists(file)) << "no one file";
        EXPECT_EQ(chunk, vyxeng::MediumChunkOf(file));
        LONGLONG total = 0, count = 0;
        // Each chunk that has a successor must have the full size; the last may be shorter but not
        // empty. Since a place on the medium is found by dividing by the chunk size, a short chunk
        // in the middle would shift all that follows.
        for (; Exists(vyxeng::ChunkFileOf(file, count)); ++count) {
            const LONGLONG size = SizeOf(vyxeng::ChunkFileOf(file, count));
            if (Exists(vyxeng::ChunkFileOf(file, count + 1)))
                EXPECT_EQ(chunk, size) << "chunk " << count << " is whole";
            else
                EXPECT_TRUE(size > 0 && size <= chunk) << "the last chunk " << size;
            total += size;
        }
        // With a single chunk the test would show nothing about boundaries, so it insists on two.
        EXPECT_GE(count, 2) << "the medium crosses a chunk boundary";
        vyxeng::ChunkManifest m;
        // The length file is read with the engine's own reader. Its total must equal the sum of
        // the chunks on the disk, and it also records the chunk size.
        ASSERT_TRUE(vyxeng::ReadManifestText(ReadBytes(vyxeng::LengthFileOf(file)), m));
        EXPECT_EQ(total, m.length);
        EXPECT_EQ(chunk, m.chunk);
    }

    static size_t MediumFileCount(const std::wstring& file) { return MediumFilesOf(file).size(); }
};

// A new medium of a folder device is kept in chunks of the job's size (one file without one, or
// with a size the page does not offer); the log names it, the verify pass and a restore read
// across the chunks' boundaries (noise.bin, 4.5 MB, crosses each size's).
TEST_F(ChunkedMediaTest, ANewMediumIsKeptInChunksOfTheJobsSizeAndRestoresAcrossTheirBoundaries)
{
    const JBR_DEVICE target = AddFolderDevice(L"target");
    // asked is what the job wants, chunk what the medium must get. They differ in the last case:
    // 12345 is not offered, so the medium becomes one file and the log tells why. Where line is
    // null, the log must not speak of chunks at all.
    const struct
    {
        const char* what;
        const wchar_t* medium;
        int asked;
        LONGLONG chunk;  // 0: one file
        bool compress;
        const char* line;
    } cases[] = {{"1 MB", L"one", 0x100000, 1 << 20, false, "The medium is kept in chunks of 1 MB"},
                 {"2 MB", L"two", 0x200000, 2 << 20, false, "The medium is kept in chunks of 2 MB"},
                 {"4 MB", L"four", 0x400000, 4 << 20, false, "The medium is kept in chunks of 4 MB"},
                 {"1 MB, compressed", L"deflated", 0x100000, 1 << 20, true, "The medium is kept in chunks of 1 MB"},
                 {"none", L"whole", 0, 0, false, nullptr},
                 {"a size the page does not offer", L"odd", 12345, 0, false, "is none of 1, 2 or 4 MB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const JBR_LOG_INFO stored = Run(*Backup(target, c.medium, c.asked, c.compress));
        const std::string text = LogText(stored.logId);
        // Errors and warnings are added because both have to be 0. A size that is not offered gets
        // a line in the log but does not even count as a warning.
        EXPECT_EQ(0, stored.numErrors + stored.numWarnings) << text;
        EXPECT_TRUE(Contains(text, "Verified ")) << text;
        EXPECT_FALSE(Contains(text, "chunks was not applied")) << text;
        if (c.line)
            EXPECT_TRUE(Contains(text, c.line)) << text;
        else
            EXPECT_FALSE(Contains(text, "chunks")) << text;
        const std::wstring file = MediumFile(L"target", c.medium);
        if (c.chunk) {
            ExpectChunks(file, c.chunk);
        } else {
            EXPECT_TRUE(Exists(file));
            EXPECT_EQ(1u, MediumFileCount(file)) << "one file, no length file or chunk";
        }
        const std::wstring folder = m_dir / (std::wstring(L"from-") + c.medium);
        const JBR_LOG_INFO restored = Run(*RestoreTo(target, Newest(target).id, folder, L""));
        EXPECT_EQ(0, restored.numErrors + restored.numWarnings) << LogText(restored.logId);
        ExpectRestored(folder);
    }
}

// A medium that exists keeps its layout when a job appends to it, whatever size the job asks
// for; the earlier session stays byte for byte and both restore.
TEST_F(ChunkedMediaTest, AMediumKeepsItsLayoutWhenAJobAppendsToIt)
{
    // first is the size asked for when the medium is started and second the one asked for by the
    // appending job. The layout must follow first in each case, and the log line says what was
    // kept.
    const struct
    {
        const char* what;
        const wchar_t* medium;
        int first, second;
        const char* line;
    } cases[] = {{"one file, 1 MB asked", L"whole", 0, 0x100000, "The medium is one file (it was started without chunks"},
                 {"1 MB chunks, 2 MB asked", L"small", 0x100000, 0x200000, "chunks of 1 MB (it has them already"},
                 {"2 MB chunks, none asked", L"large", 0x200000, 0, "The medium is kept in chunks of 2 MB"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A device of the case's own: its two sessions are the device's.
        const std::wstring folder = L"target" + std::to_wstring(n);
        const JBR_DEVICE target = AddFolderDevice(folder);
        // The case before has left its changed text in the tree, so the file is set back before
        // the first backup.
        Put(L"prose.txt", m_prose, 1500000000);
        Run(*Backup(target, c.medium, c.first));
        const std::wstring file = MediumFile(folder, c.medium);
        const std::string before = MediumBytesOf(file);
        // The case's number is part of the text, so a restore cannot pass with what another case
        // has stored.
        const std::string changed = m_prose + "changed for the appended session " + std::to_string(n);
        Put(L"prose.txt", changed, 1500000200);
        const JBR_LOG_INFO appended = Run(*Backup(target, c.medium, c.second));
        const std::string text = LogText(appended.logId);
        EXPECT_EQ(0, appended.numErrors + appended.numWarnings) << text;
        EXPECT_TRUE(Contains(text, c.line)) << text;
        if (c.first)
            ExpectChunks(file, c.first);
        else
            EXPECT_EQ(1u, MediumFileCount(file)) << "still one file";
        const std::string after = MediumBytesOf(file);
        EXPECT_TRUE(after.size() > before.size() && after.compare(0, before.size(), before) == 0)
            << "the new session went after the earlier one, which is untouched";
        std::vector<SessionSeen> sessions = Sessions(target);
        // Sorted with the older session first, so that k = 0 stands for the original text. The
        // sort is stable: two quick backups may share the same second as their setID, and they
        // then keep the order in which they are listed.
        std::stable_sort(sessions.begin(), sessions.end(),
                         [](const SessionSeen& a, const SessionSeen& b) { return a.info.setID < b.info.setID; });
        ASSERT_EQ(2u, sessions.size());
        for (int k = 0; k < 2; ++k) {
            const std::wstring restored = m_dir / (L"layout" + std::to_wstring(n) + L"-" + std::to_wstring(k));
            const JBR_LOG_INFO log = Run(*RestoreTo(target, sessions[k].id, restored, L""));
            EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
            EXPECT_TRUE(ReadBytes(Redirected(restored, L"prose.txt")) == (k == 0 ? m_prose : changed)) << "session " << k;
            EXPECT_TRUE(ReadBytes(Redirected(restored, L"sub\\noise.bin")) == m_noise);
        }
        ++n;
    }
}

// Retention that removes every session of a medium in chunks gives the chunks' space back (the
// header stays); an erase removes every file of it; a medium in chunks is read back into a new
// catalogue (import) whole; formatting it keeps it in chunks with no records; deleting it removes
// every file of it.
TEST_F(ChunkedMediaTest, RetentionEraseImportFormatAndDeleteWorkOnTheChunkFiles)
{
    // Not constant, as the device is deleted and added again halfway through the test.
    JBR_DEVICE target = AddFolderDevice(L"target");
    const std::wstring file = MediumFile(L"target", L"weekly");
    Run(*Backup(target, L"weekly", 0x100000));
    Run(*Backup(target, L"weekly", 0x100000));
    ASSERT_EQ(2u, Sessions(target).size());
    // Two sessions of about 4.7 million bytes each fill more than eight chunks of 1 MB, so a fifth
    // one, number 4, must exist. Otherwise the counts after the clean-up would prove little.
    ASSERT_TRUE(Exists(vyxeng::ChunkFileOf(file, 4)));

    std::unique_ptr<CJobScript> groom(new CJobScript());
    groom->JobType = Groom;
    Aim(*groom, target);
    groom->GroomSelectType = 1;  // by count: none kept
    // A count of 0 keeps no session at all, which is the case in which a medium is left with its
    // header alone.
    groom->GroomCount = 0;
    const JBR_LOG_INFO groomed = Run(*groom);
    EXPECT_EQ(0, groomed.numErrors) << LogText(groomed.logId);
    EXPECT_TRUE(Sessions(target).empty()) << LogText(groomed.logId);
    // The chunks that became empty are deleted, not just shortened. The first one stays with the
    // 64 bytes of the header, and the length file with it, so the medium still exists and can take
    // new sessions.
    EXPECT_EQ(2u, MediumFileCount(file)) << "the length file and the first chunk";
    EXPECT_EQ(64, SizeOf(vyxeng::ChunkFileOf(file, 0))) << "the header only";
    EXPECT_EQ(64u, MediumBytesOf(file).size());

    // Erased: nothing of the medium is left.
    Run(*Backup(target, L"weekly", 0x100000));
    // The calls take the id through a pointer that is not constant, so a copy is passed and the id
    // in target stays as it was.
    SdsId id = target.deviceId;
    ASSERT_EQ(0u, m_ctl->JbrSdsEraseMedia(target.hSDD, &id, EraseFull));
    EXPECT_EQ(0u, MediumFileCount(file));
    EXPECT_TRUE(Sessions(target).empty());

    // Imported into a new device of the folder.
    Run(*Backup(target, L"weekly", 0x200000));
    ASSERT_TRUE(Exists(vyxeng::ChunkFileOf(file, 2)));
    id = target.deviceId;
    // The device is removed and added again for the same folder. The medium's files stay where
    // they are, while the new device starts with no knowledge of them, so the restore after the
    // import can rely on nothing but what the import has read.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteDevice(target.hSDD, &id));
    target = AddFolderDevice(L"target");
    JBR_MEDIAINFO m = Medium(L"weekly");
    id = target.deviceId;
    ASSERT_EQ(0u, m_ctl->JbrSdsImportMedia(target.hSDD, &id, nullptr, &m));
    EXPECT_EQ(1, m.iTotalBackupSets);
    const JBR_LOG_INFO restored = Run(*RestoreTo(target, Newest(target).id, m_dir / L"imported", L""));
    EXPECT_EQ(0, restored.numErrors) << LogText(restored.logId);
    ExpectRestored(m_dir / L"imported");

    // Formatted: still in chunks of 2 MB, the header alone.
    m = Medium(L"weekly");
    ASSERT_EQ(0u, m_ctl->JbrSdsFormatMedia(target.hSDD, &id, &m));
    // The medium was started with 2 MB, and formatting it keeps that size although the call names
    // none.
    EXPECT_EQ(2 << 20, vyxeng::MediumChunkOf(file));
    EXPECT_EQ(2u, MediumFileCount(file));
    EXPECT_EQ(64u, MediumBytesOf(file).size());
    EXPECT_TRUE(Sessions(target).empty());

    // Deleted: nothing of it is left.
    Run(*Backup(target, L"weekly", 0));
    // This last backup asked for no chunks. A third chunk exists all the same, because the
    // formatted medium kept its layout.
    ASSERT_TRUE(Exists(vyxeng::ChunkFileOf(file, 2)));
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    Instance instance = {};
    SdsId media = {};
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &media, info.get()));
    // The search runs over the media of all devices, so both the device's handle and the medium's
    // name have to match. If the list ends first, the call gives an error code and the ASSERT ends
    // the test instead of looping on.
    while (instance.hHandle != target.hSDD.hHandle || std::wstring(info->mediaName) != L"weekly")
        ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaNext(find, &instance, &media, info.get()));
    m_ctl->JbrSdsFindMediaClose(find);
    m_ctl->JbrSdsReleaseFind(find);
    // The instance and the id come from the search, which is closed by now; the test keeps its own
    // copies of both.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteMedia(instance, &media));
    EXPECT_EQ(0u, MediumFileCount(file));
}

// ---- VMware machines through the plug-in -----------------------------------------------------

class VMwareJobsTest : public JobsTest
{
protected:
    // The peer is given the path of m_machines, so that folder must be declared before m_peer:
    // members are made in the order of their declaration.
    VMwareJobsTest() : m_peer(m_machines.Path()) {}

    void SetUp() override
    {
        JobsTest::SetUp();
        ASSERT_EQ(S_OK, m_registration.Result()) << "DllRegisterServer of VyxVMware.dll";
        CreateDirectoryW((m_machines / L"web01").c_str(), NULL);
        // The size is 204803 bytes, 400 sectors of 512 and 3 bytes more, so the end of the disk
        // does not fall on a sector's boundary. The pattern shifts every 251 bytes, so blocks that
        // were exchanged or repeated would be noticed.
        m_disk.assign(200 * 1024 + 3, '\0');
        for (size_t i = 0; i < m_disk.size(); ++i)
            m_disk[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        m_machines.WriteFile(L"web01\\web01-flat.vmdk", m_disk);
        m_machines.WriteFile(L"web01\\web01.vmx", "displayName = \"web01\"\n");
        m_peer.AddUser(L"vmadmin", L"Vm-Secret-7");
        ASSERT_TRUE(m_peer.Start());
        // The server as the servers page stores it.
        HSVCPROFILE p = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "VMServers.ini", &p));
        SvcPutProfileDword(p, "general", "servercount", 1);
        SvcPutProfileString(p, "server0", "servername", Narrow(m_peer.Address()).c_str());
        SvcPutProfileString(p, "server0", "username", "vmadmin");
        // The password is stored in the encoded form that the plug-in reads back, in contrast to
        // the plain strings around it.
        SvcPutProfileEncodedString(p, "server0", "password", "Vm-Secret-7");
        SvcPutProfileString(p, "server0", "transportmodes", "nbd");
        SvcReleaseProfile(p);
    }
    void TearDown() override
    {
        // The peer is stopped before the engine's own tear-down, so that nothing is served any
        // more when the folders are removed.
        m_peer.Stop();
        JobsTest::TearDown();
    }

    // The names the plug-in search gives below a path ("" for the roots).
    std::vector<std::wstring> PluginObjects(const std::wstring& path, std::vector<bool>* containers = nullptr)
    {
        std::vector<std::wstring> names;
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        SdsId id = {};
        std::unique_ptr<JBR_OBJECTINFO> info(new JBR_OBJECTINFO());
        // The usual search: first, then next until a code other than 0 comes, then close and
        // release. An unknown path gives an error at the first call, so the result is an empty
        // list and the search is still closed.
        DWORD rc = m_ctl->JbrSdsFindPluginFirst(find, nullptr, path.c_str(), &id, info.get());
        while (rc == 0) {
            names.push_back(info->name);
            if (containers)
                containers->push_back(info->isContainer != 0);
            rc = m_ctl->JbrSdsFindPluginNext(find, &id, info.get());
        }
        m_ctl->JbrSdsFindPluginClose(find);
        m_ctl->JbrSdsReleaseFind(find);
        return names;
    }

    std::unique_ptr<CJobScript> VMwareBackup(const JBR_DEVICE& device, const std::wstring& path)
    {
        std::unique_ptr<CJobScript> s(new CJobScript());
        s->JobType = Backup;
        s->BackupType = Full;
        s->BackupWriteMode = 0;
        s->BackupVerify = 0;
        s->Select(path.c_str());
        Aim(*s, device);
        return s;
    }

    vyxtest::VMwarePluginRegistered m_registration;
    vyxtest::TempDir m_machines;
    vyxtest::VMwarePeer m_peer;
    std::string m_disk;
};

TEST_F(VMwareJobsTest, TheBranchListsTheServersAndTheirMachines)
{
    const std::vector<std::wstring> roots = PluginObjects(L"");
    // The branch is looked for among the roots and not compared with the whole list, which may
    // hold other plug-ins too.
    EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), L"VMware"));
    std::vector<bool> containers;
    EXPECT_EQ((std::vector<std::wstring>{m_peer.Address()}), PluginObjects(L"VMware", &containers));
    EXPECT_EQ((std::vector<bool>{true}), containers);
    // PluginObjects adds to the vector it is given, so it has to be emptied before it is used
    // again.
    containers.clear();
    EXPECT_EQ((std::vector<std::wstring>{L"web01"}), PluginObjects(L"VMware\\" + m_peer.Address(), &containers));
    // A server can be opened and a machine cannot. The caller draws its tree by this flag, so the
    // machine has to be the end of the branch.
    EXPECT_EQ((std::vector<bool>{false}), containers);
    EXPECT_TRUE(PluginObjects(L"VMware\\not-a-server:1").empty());
}

TEST_F(VMwareJobsTest, AMachineIsBackedUpAndRestoredToItsServerByteEqual)
{
    const JBR_DEVICE target = AddFolderDevice(L"vmtarget");
    const std::wstring machinePath = L"VMware\\" + m_peer.Address() + L"\\web01";
    std::unique_ptr<CJobScript> backup = VMwareBackup(target, machinePath);
    const JBR_LOG_INFO log = Run(*backup);
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(0, log.numWarnings) << LogText(log.logId);
    EXPECT_EQ(2, log.files_finished) << LogText(log.logId);
    std::vector<SessionSeen> sessions = Sessions(target);
    ASSERT_EQ(1u, sessions.size());
    // Listed below the machine's path in the plug-in's branch, which has no drive letter. The
    // files of a machine are stored under that path like those of a folder.
    EXPECT_EQ((std::set<std::wstring>{L"web01-flat.vmdk", L"web01.vmx"}), FilesOf(target, sessions[0].id, machinePath));

    // The machine lost on the server: the restore to the original place imports it again.
    vyxtest::RemoveTree(m_machines / L"web01");
    std::unique_ptr<CJobScript> restore(new CJobScript());
    // The script names neither a folder nor a session: the files go back through the plug-in to
    // the server they came from, and the machine's folder there has to be made again.
    restore->JobType = Restore;
    Aim(*restore, target);
    restore->Select(machinePath.c_str());
    const JBR_LOG_INFO back = Run(*restore);
    EXPECT_EQ(0, back.numErrors) << LogText(back.logId);
    EXPECT_EQ(m_disk, ReadBytes(m_machines / L"web01\\web01-flat.vmdk"));
    EXPECT_EQ("displayName = \"web01\"\n", ReadBytes(m_machines / L"web01\\web01.vmx"));

    // Redirected, the files are written below the folder.
    const std::wstring folder = m_dir / L"vmfiles";
    // The same script is turned into a redirected restore, so the sole difference from the run
    // before is where the files go.
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = folder.c_str();
    const JBR_LOG_INFO redirected = Run(*restore);
    EXPECT_EQ(0, redirected.numErrors) << LogText(redirected.logId);
    std::wstring server = m_peer.Address();
    // The address contains a colon before its port, which cannot stand in a file name. The restore
    // puts an underscore there, and the expected path has to do the same.
    std::replace(server.begin(), server.end(), L':', L'_');
    EXPECT_EQ(m_disk, ReadBytes(folder + L"\\VMware\\" + server + L"\\web01\\web01-flat.vmdk"));

    // The work folders of the export and the import are gone.
    char work[MAX_PATH * 3] = "";
    SvcGetPathMap(SVC_FOLDER_WORK, work, sizeof(work));
    WIN32_FIND_DATAW d;
    // A failed search is the good result here: no folder of that form is left. The name found is
    // printed in the other case, and the handle is closed then.
    HANDLE h = FindFirstFileW((vyxeng::FromUtf8(work) + L"\\VMware\\*-*").c_str(), &d);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << "a work folder was left: " << Narrow(d.cFileName);
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

TEST_F(VMwareJobsTest, AnUnreachableServerIsAWarningNotASilentSuccess)
{
    const JBR_DEVICE target = AddFolderDevice(L"vmdown");
    // The server is still in the list of servers, but nothing answers at its address any more. The
    // job must meet this when it tries to reach the machine.
    m_peer.Stop();
    std::unique_ptr<CJobScript> backup = VMwareBackup(target, L"VMware\\" + m_peer.Address() + L"\\web01");
    const JBR_LOG_INFO log = Run(*backup);
    // The job ends without having stored a file, and the warning with the machine's name is what
    // keeps that from looking like a good backup. The log is also searched for the password, since
    // a failed connection is where it could easily end up in a message.
    EXPECT_GT(log.numWarnings, 0) << LogText(log.logId);
    EXPECT_EQ(0, log.files_finished);
    EXPECT_NE(std::string::npos, LogText(log.logId).find("web01")) << LogText(log.logId);
    EXPECT_EQ(std::string::npos, LogText(log.logId).find("Vm-Secret-7")) << "the log shows the password";
}

} // namespace
