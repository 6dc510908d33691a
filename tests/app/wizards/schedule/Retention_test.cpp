// The retention job dialog: the remembered or default file and its name, the pages' clamps and
// rules, what Save As writes and the next opening reads, a file that does not load, and a
// retention job saved and run from the dialog that removes the older sessions of its device.
#include "ScheduleTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "CBackupRetentionDlg.h"
#include "StartJobNow.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include "WizardsIds.h"
#include <afxdlgs.h>
#include <afxres.h>
#include <algorithm>
#include <memory>
#include <time.h>

using namespace schedtest;

namespace {

// The path the next file dialog "chooses"; empty means the user cancels. It is a global because
// the hook is a plain function that gets nothing but the dialog.
std::wstring g_chosenFile;

// Answers in place of a file dialog on the screen: the path goes into the dialog's own result
// buffer and the return value is the button pressed. A path too long for the buffer is cut and
// does not abort the test.
INT_PTR AnswerFileDialog(CFileDialog* pDialog)
{
    if (g_chosenFile.empty())
        return IDCANCEL;
    wcsncpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosenFile.c_str(), _TRUNCATE);
    return IDOK;
}

// Converts in two calls, the first for the size. With length -1 the size includes the terminator,
// so "ab" gives 3 and the final resize brings the string back to 2 characters.
std::string ToUtf8(const std::wstring& text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, NULL, NULL);
    out.resize(strlen(out.c_str()));
    return out;
}

// Fixture for the retention dialog. It answers the file dialogs through a hook, sets and reads the
// remembered path in the configuration file, and runs the modal dialog with an action of the test
// inside.
class RetentionTest : public ScheduleTest
{
protected:
    void SetUp() override
    {
        ScheduleTest::SetUp();
        // A fatal failure in the base class ends just that function, so it has to be asked for
        // here before going on.
        if (HasFatalFailure())
            return;
        // The former hook is kept and put back in TearDown, so later tests do not get this file's
        // answers.
        m_pfnOldHook = VyxSetFileDialogHook(AnswerFileDialog);
        g_chosenFile.clear();
        // Starts each test without a remembered file; otherwise the path a former test left would
        // decide what the dialog opens.
        Remember(L"");
    }
    void TearDown() override
    {
        VyxSetFileDialogHook(m_pfnOldHook);
        ScheduleTest::TearDown();
    }

    // Writes the path as the dialog's last used file, in UTF-8; an empty path stands for nothing
    // remembered.
    static void Remember(const std::wstring& path)
    {
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
        EXPECT_EQ(0u, SvcPutProfileString(profile, "configuration", "LastRetentionScript", ToUtf8(path).c_str()));
        SvcReleaseProfile(profile);
    }
    // Reads the remembered path back as UTF-8, so expected values go through ToUtf8 first. A
    // profile that cannot be opened and a missing entry both give an empty string.
    static std::string Remembered()
    {
        HSVCPROFILE profile = NULL;
        char value[1024] = "";
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
            SvcGetProfileString(profile, "configuration", "LastRetentionScript", "", sizeof(value), value);
            SvcReleaseProfile(profile);
        }
        return value;
    }
    // The file the dialog falls back to: "Retention" in the retention folder, with the script
    // extension of the running edition.
    static std::wstring DefaultPath()
    {
        return std::wstring(GetPathMap(SVC_FOLDER_RETENTION_JOBS).GetString()) + L"\\Retention." + theApp.Oem().oemScriptExt;
    }

    // Opens the dialog; the action gets it while it runs (it must end it).
    void Run(const std::function<void(CBackupRetentionDlg&)>& action)
    {
        CBackupRetentionDlg dlg(NULL);
        // The driver has to exist before DoModal, which returns only when the dialog ends. An
        // action that leaves the dialog open shows up as a timeout below.
        vyxtest::ModalDriver driver([&](CWnd*) { action(dlg); });
        dlg.DoModal();
        EXPECT_FALSE(driver.TimedOut());
    }
    HWND Basic(CBackupRetentionDlg& dlg) { return dlg.BasicPage().GetSafeHwnd(); }
    HWND Advanced(CBackupRetentionDlg& dlg)
    {
        // Pages count from 0, so this is the second one. Its window exists only once it has been
        // shown, which is why it is activated and pending messages are handled before the handle
        // is taken.
        dlg.Sheet().SetActivePage(1);
        vyxtest::PumpPending();
        return dlg.AdvancedPage().GetSafeHwnd();
    }
    // A control that does not exist counts as not enabled.
    static bool Enabled(HWND hPage, int nId) { return ::IsWindowEnabled(::GetDlgItem(hPage, nId)) != FALSE; }

    VYX_FILEDIALOG_HOOK m_pfnOldHook = NULL;
    vyxtest::TempDir m_dir;
};

} // namespace

// Opens the dialog with four different remembered paths and cancels each time. A path that is
// empty, missing or a folder leads to the default file without a message; an existing script is
// opened itself.
TEST_F(RetentionTest, TheRememberedFileOrTheDefaultAndItsName)
{
    struct PathCase
    {
        const char* name;
        std::wstring remembered;
        std::wstring path;
        std::wstring title;
    };
    // A real script for the "Kept" case; job type 7 is the retention job.
    CJobScript keep;
    keep.JobType = 7;
    // The second dot matters: the name shown must lose only the last extension, so keep.old.scr
    // becomes "keep.old".
    CString keptPath(std::wstring(m_dir.Path() + L"\\keep.old.scr").c_str());
    ASSERT_EQ(0u, keep.SaveScript(keptPath));
    const std::wstring kept(keptPath.GetString());
    vyxtest::MessageBoxAnswerer answers(IDOK);
    const PathCase cases[] = {
        {"Nothing", L"", DefaultPath(), L"Retention"},
        {"Missing", m_dir.Path() + L"\\gone.scr", DefaultPath(), L"Retention"},
        {"Folder", m_dir.Path(), DefaultPath(), L"Retention"},
        {"Kept", kept, kept, L"keep.old"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        Remember(c.remembered);
        std::wstring box, title, caption;
        // The texts are copied out while the dialog runs, as its windows are gone once DoModal
        // returns.
        Run([&](CBackupRetentionDlg& dlg) {
            box = vyxtest::GetText(dlg.GetSafeHwnd(), IDC_RETENTION_PATH);
            title = dlg.GetScriptName().GetString();
            caption = vyxtest::GetText(dlg.GetSafeHwnd());
            vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
        });
        EXPECT_EQ(c.path, box);
        EXPECT_EQ(c.title, title);
        // The caption stays the fixed title, whichever file is open.
        EXPECT_EQ(std::wstring(Language().Text(IDS_RETENTION_TITLE).GetString()), caption);
    }
    // The loop ended with the "Kept" case, so its path must still be the remembered one.
    EXPECT_EQ(ToUtf8(kept), Remembered()) << "Cancel writes nothing";
    EXPECT_TRUE(answers.Boxes().empty());
}

// Checks the layout of the embedded sheet against the dialog: one row of buttons, nothing
// overlapping and nothing outside the client area.
TEST_F(RetentionTest, OneRowOfButtonsTheDialogsOwnBelowTheSheet)
{
    Run([&](CBackupRetentionDlg& dlg) {
        HWND hDlg = dlg.GetSafeHwnd();
        HWND hSheet = dlg.Sheet().GetSafeHwnd();
        ASSERT_NE(nullptr, hSheet);
        // The sheet shows its pages only: its own OK, Cancel, Apply and Help are hidden and off.
        for (int nId : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
            HWND hButton = ::GetDlgItem(hSheet, nId);
            // A button the sheet never created is as good as a hidden one.
            if (hButton == NULL)
                continue;
            EXPECT_FALSE(::GetWindowLongW(hButton, GWL_STYLE) & WS_VISIBLE) << "the sheet's button " << nId;
            EXPECT_FALSE(::IsWindowEnabled(hButton)) << "the sheet's button " << nId;
        }
        // It ends above the dialog's row, within the dialog.
        RECT rcSheet, rcClose, rcClient;
        ::GetWindowRect(hSheet, &rcSheet);
        ::GetWindowRect(::GetDlgItem(hDlg, IDCANCEL), &rcClose);
        ::GetClientRect(hDlg, &rcClient);
        ::MapWindowPoints(hDlg, NULL, reinterpret_cast<POINT*>(&rcClient), 2);
        // All three rectangles are in screen coordinates by now; the client area was mapped to
        // them, or the comparison would mix two origins.
        EXPECT_LE(rcSheet.bottom, rcClose.top) << "the sheet reaches into the dialog's buttons";
        EXPECT_LE(rcSheet.right, rcClient.right);
        EXPECT_TRUE(vyxtest::OverlappingChildren(hDlg).empty());
        Shot(hDlg, L"buttons");
        vyxtest::Click(hDlg, IDCANCEL);
    });
}

// Types values outside the allowed range and switches the selection rule, watching what each page
// corrects, enables or leaves alone. It cancels at the end, so no file is written.
TEST_F(RetentionTest, ThePagesClampTheirNumbersAndFollowTheRules)
{
    Run([&](CBackupRetentionDlg& dlg) {
        HWND hBasic = Basic(dlg);
        ASSERT_NE(nullptr, hBasic);
        // With no file remembered the page shows its default count.
        EXPECT_EQ(L"10", vyxtest::GetText(hBasic, IDC_RETENTION_COUNT));
        // Too large a number is cut to the upper limit as soon as it is typed: 1500 becomes 999.
        vyxtest::TypeText(hBasic, IDC_RETENTION_COUNT, L"1500");
        EXPECT_EQ(L"999", vyxtest::GetText(hBasic, IDC_RETENTION_COUNT));
        // An emptied age goes back to 1, while an emptied maximum of warnings below may stay
        // empty.
        vyxtest::TypeText(hBasic, IDC_RETENTION_AGE_NUM, L"");
        EXPECT_EQ(L"1", vyxtest::GetText(hBasic, IDC_RETENTION_AGE_NUM));
        vyxtest::TypeText(hBasic, IDC_RETENTION_MAX_WARNINGS, L"");
        EXPECT_EQ(L"", vyxtest::GetText(hBasic, IDC_RETENTION_MAX_WARNINGS));
        Shot(dlg.GetSafeHwnd(), L"basic");

        // By age: the count, warnings and errors are off; by number: on, the maximums by their box.
        vyxtest::SelectItem(hBasic, IDC_RETENTION_SELECT_TYPE, 0);
        EXPECT_TRUE(Enabled(hBasic, IDC_RETENTION_AGE_NUM));
        EXPECT_FALSE(Enabled(hBasic, IDC_RETENTION_COUNT));
        EXPECT_FALSE(Enabled(hBasic, IDC_RETENTION_ON_WARNINGS));
        // Ticked before the rule changes, so that the switch to "by number" meets one ticked box
        // and one clear box: the maximum of errors is then on and that of warnings off.
        vyxtest::SetCheck(hBasic, IDC_RETENTION_ON_ERRORS, BST_CHECKED);
        vyxtest::SelectItem(hBasic, IDC_RETENTION_SELECT_TYPE, 1);
        EXPECT_FALSE(Enabled(hBasic, IDC_RETENTION_AGE_NUM));
        EXPECT_TRUE(Enabled(hBasic, IDC_RETENTION_COUNT));
        EXPECT_TRUE(Enabled(hBasic, IDC_RETENTION_ON_WARNINGS));
        EXPECT_FALSE(Enabled(hBasic, IDC_RETENTION_MAX_WARNINGS));
        EXPECT_TRUE(Enabled(hBasic, IDC_RETENTION_MAX_ERRORS));

        HWND hAdvanced = Advanced(dlg);
        ASSERT_NE(nullptr, hAdvanced);
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hAdvanced, IDC_RETENTION_MUST_GO));
        // The media type decides whether the box can be used at all; its tick has to survive being
        // disabled.
        vyxtest::SelectItem(hAdvanced, IDC_RETENTION_MEDIA_TYPE, 1);
        EXPECT_FALSE(Enabled(hAdvanced, IDC_RETENTION_MUST_GO));
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hAdvanced, IDC_RETENTION_MUST_GO)) << "disabled, not cleared";
        Shot(dlg.GetSafeHwnd(), L"advanced");
        vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
    });
}

// Opens a prepared file, changes the basic page only and saves under a new name. The new file must
// hold the changes, the untouched advanced values and its own name, and the second opening must
// show them.
TEST_F(RetentionTest, SaveAsWritesTheRulesAndTheNextOpeningReadsThem)
{
    // The file the dialog opens with holds advanced values: a page never shown keeps them.
    CJobScript stored;
    stored.JobType = 7;
    stored.GroomOnName = L"Weekly";
    stored.GroomDeleteFull = 1;
    // A negative limit is kept by the file as it is; the page shows it as 0, and 0 is what gets
    // saved.
    stored.GroomMaxErrors = -2;
    CString first(std::wstring(m_dir.Path() + L"\\first.scr").c_str());
    ASSERT_EQ(0u, stored.SaveScript(first));
    Remember(first.GetString());
    const std::wstring saved = m_dir.Path() + L"\\keep.old.scr";
    g_chosenFile = saved;
    Run([&](CBackupRetentionDlg& dlg) {
        HWND hBasic = Basic(dlg);
        EXPECT_EQ(L"0", vyxtest::GetText(hBasic, IDC_RETENTION_MAX_ERRORS)) << "a stored -2";
        vyxtest::TypeText(hBasic, IDC_RETENTION_COUNT, L"2");
        // Item 1 is the selection by number, which comes back from the file as GroomSelectType 1.
        vyxtest::SelectItem(hBasic, IDC_RETENTION_SELECT_TYPE, 1);
        // An empty maximum is allowed on the page and is saved as 0.
        vyxtest::TypeText(hBasic, IDC_RETENTION_MAX_WARNINGS, L"");
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_SAVE_AS);  // saves and closes
    });
    ASSERT_TRUE(vyxtest::Exists(saved));
    CJobScript read;
    ASSERT_EQ(0u, read.LoadScript(saved.c_str()));
    EXPECT_EQ(7, read.JobType);
    EXPECT_EQ(2, read.GroomCount);
    EXPECT_EQ(1, read.GroomSelectType);
    EXPECT_EQ(0, read.GroomMaxWarnings);
    EXPECT_EQ(0, read.GroomMaxErrors);
    EXPECT_EQ(L"Weekly", std::wstring(read.GroomOnName.GetString())) << "the advanced page was never shown";
    EXPECT_EQ(1, read.GroomDeleteFull);
    // The job takes its name from the file it was saved to, again without the last extension only.
    EXPECT_EQ(L"keep.old", std::wstring(read.SessionName.GetString()));
    // Saving makes the new file the remembered one in place of first.scr.
    EXPECT_EQ(ToUtf8(saved), Remembered());

    // The next opening takes the remembered file; the advanced page shows what it holds.
    Run([&](CBackupRetentionDlg& dlg) {
        EXPECT_EQ(saved, vyxtest::GetText(dlg.GetSafeHwnd(), IDC_RETENTION_PATH));
        EXPECT_EQ(L"2", vyxtest::GetText(Basic(dlg), IDC_RETENTION_COUNT));
        HWND hAdvanced = Advanced(dlg);
        EXPECT_EQ(L"Weekly", vyxtest::GetText(hAdvanced, IDC_RETENTION_ON_NAME));
        // The box says "keep" and the field says "delete", so the stored 1 shows as an unticked
        // box.
        EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(hAdvanced, IDC_RETENTION_KEEP_FULL)) << "GroomDeleteFull 1";
        vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
    });
}

// Remembers a file that is no job script, then tries both buttons that would save. Each attempt is
// refused with a message, the file keeps its bytes and no job starts.
TEST_F(RetentionTest, AFileThatDoesNotLoadIsReportedAndNeverSavedOver)
{
    const std::wstring broken = m_dir.Path() + L"\\broken.scr";
    // Well-formed XML with the wrong content: loading fails on what the file says, not on a
    // missing file.
    const std::string content = "<?xml version=\"1.0\"?><nothing/>";
    vyxtest::WriteBytes(broken, content);
    Remember(broken);
    vyxtest::MessageBoxAnswerer answers(IDOK);
    // Save As is pointed at the broken file itself, the one case where it would be overwritten.
    g_chosenFile = broken;
    Run([&](CBackupRetentionDlg& dlg) {
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_RUN_NOW);
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_SAVE_AS);
        // Neither refused save closes the dialog, so it has to be cancelled here.
        vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
    });
    // One message from opening the file, one from Run Now, which saves before it starts anything,
    // and one from Save As. The count is fatal because the lines below index into the list.
    ASSERT_EQ(3u, answers.Boxes().size());
    EXPECT_NE(std::wstring::npos, answers.Boxes()[0].text.find(std::wstring(Language().Text(IDS_RETENTION_LOAD_FAILED).GetString())));
    EXPECT_NE(std::wstring::npos, answers.Boxes()[1].text.find(std::wstring(Language().Text(IDS_RETENTION_SAVE_FAILED).GetString())));
    EXPECT_NE(std::wstring::npos, answers.Boxes()[2].text.find(std::wstring(Language().Text(IDS_RETENTION_SAVE_FAILED).GetString())));
    EXPECT_EQ(content, vyxtest::ReadBytes(broken));
    EXPECT_TRUE(JobIdle()) << "Run now started nothing";
}

// New puts the defaults and another path into the dialog but writes nothing before a save.
// Cancelling must therefore leave the stored file, the remembered path and the disk as they were.
TEST_F(RetentionTest, NewThenCancelLeavesTheFileAndTheRememberedPath)
{
    CJobScript stored;
    stored.JobType = 7;
    // Differs from the default of 10, so the test can tell the loaded file from the reset page.
    stored.GroomCount = 5;
    CString first(std::wstring(m_dir.Path() + L"\\first.scr").c_str());
    ASSERT_EQ(0u, stored.SaveScript(first));
    const std::string before = vyxtest::ReadBytes(first.GetString());
    Remember(first.GetString());
    g_chosenFile = m_dir.Path() + L"\\other.scr";
    // Yes to the question New asks before it throws the current rules away.
    vyxtest::MessageBoxAnswerer answers(IDYES);
    Run([&](CBackupRetentionDlg& dlg) {
        EXPECT_EQ(L"5", vyxtest::GetText(Basic(dlg), IDC_RETENTION_COUNT));
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_NEW);
        EXPECT_EQ(L"10", vyxtest::GetText(Basic(dlg), IDC_RETENTION_COUNT)) << "the defaults again";
        // The dialog already shows the newly chosen path although that file does not exist yet.
        EXPECT_EQ(g_chosenFile, vyxtest::GetText(dlg.GetSafeHwnd(), IDC_RETENTION_PATH));
        vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
    });
    ASSERT_EQ(1u, answers.Boxes().size());
    EXPECT_EQ(std::wstring(Language().Text(IDS_RETENTION_ASK_NEW).GetString()), answers.Boxes()[0].text);
    EXPECT_EQ(before, vyxtest::ReadBytes(first.GetString()));
    EXPECT_EQ(ToUtf8(first.GetString()), Remembered());
    EXPECT_FALSE(vyxtest::Exists(g_chosenFile));
}

// A device with four sessions of one medium; the retention job saved and run from the dialog,
// keeping by count 2, leaves the two newest; the file is remembered and opens again.
TEST_F(RetentionTest, CountTwoSavedAndRunFromTheDialogRemovesTheOlderSessions)
{
    const std::wstring folder = m_dir.Path() + L"\\device";
    ::CreateDirectoryW(folder.c_str(), NULL);
    const JBR_DEVICE device = AddFolderDevice(folder);
    // The device must be able to take backups, or the four runs below could not start.
    ASSERT_NE(0u, device.flags & JBR_DEVFLAG_BACKUP);
    const std::wstring tree = m_dir.Path() + L"\\tree";
    MakeTree(tree, 2, 512);
    CJobScript backup;
    backup.JobType = Backup;
    backup.BackupVerify = 0;
    backup.BackupWriteMode = 0;  // each backup a session of its own on the medium
    backup.Select(tree.c_str());
    backup.DeviceClassId = device.classId;
    backup.DeviceId = device.deviceId;
    backup.DeviceName = device.name;
    backup.MediaName = L"Kept";
    CString backupPath;  // a new name in the engine's script folder, where it runs scripts from
    ASSERT_EQ(0u, backup.SaveScript(backupPath));
    // The sessions of the device's medium, by their backup times (one second apart at least).
    auto sessions = [&] {
        std::vector<long> times;
        SdsFind media = {}, found = {};
        if (Engine()->JbrSdsAllocateFind(&media) != 0 || Engine()->JbrSdsAllocateFind(&found) != 0)
            return times;
        std::unique_ptr<JBR_MEDIAINFO> m(new JBR_MEDIAINFO());
        std::unique_ptr<JBR_SESSIONINFO> s(new JBR_SESSIONINFO());
        Instance hSDD = {};
        SdsId mediaId = {}, sessionId = {};
        for (DWORD rc = Engine()->JbrSdsFindMediaFirst(media, -1, &hSDD, &mediaId, m.get()); rc == 0;
             rc = Engine()->JbrSdsFindMediaNext(media, &hSDD, &mediaId, m.get())) {
            // The search covers the media of every device, so both the device handle and the
            // medium name have to match.
            if (hSDD.hHandle != device.hSDD.hHandle || wcscmp(m->mediaName, L"Kept") != 0)
                continue;
            for (DWORD src = Engine()->JbrSdsFindSessionFirst(found, hSDD, &mediaId, &sessionId, s.get(), 0); src == 0;
                 src = Engine()->JbrSdsFindSessionNext(found, &sessionId, s.get(), 0))
                times.push_back(static_cast<long>(s->setID));
            // The search handle is used again for the next matching medium, so this session search
            // is closed first.
            Engine()->JbrSdsFindSessionClose(found);
        }
        Engine()->JbrSdsFindMediaClose(media);
        Engine()->JbrSdsReleaseFind(found);
        Engine()->JbrSdsReleaseFind(media);
        // Oldest first, which lets the last check name the survivors by index.
        std::sort(times.begin(), times.end());
        return times;
    };
    // Catches a message box with which StartJobNow might refuse, and keeps its text for the
    // failure message.
    vyxtest::MessageBoxAnswerer refusals(IDOK);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(refusals.Boxes().empty()) << vyxtest::U8(refusals.Boxes()[0].text);
        const __time64_t now = _time64(NULL);
        // Session times count whole seconds. Two backups within one second would share a time, and
        // the older could not be told from the newer.
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return _time64(NULL) > now; }, vyxtest::budget::kWindowMs, "the next second"));
        const long before = NewestLog().logId;
        ASSERT_EQ(0u, StartJobNow(backupPath, FALSE)) << (refusals.Boxes().empty() ? std::string() : vyxtest::U8(refusals.Boxes()[0].text));
        // Both conditions are needed: right after the start the engine may still look idle, and a
        // new log may appear before the job has ended.
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId != before && JobIdle(); }, vyxtest::budget::kJobMs, "a backup"));
        ASSERT_EQ(0, NewestLog().numErrors);
    }
    const std::vector<long> all = sessions();
    ASSERT_EQ(4u, all.size()) << "four sessions; the last backup's log:\n" << LogText(NewestLog().logId);

    // The retention file aims at the device and medium; the dialog sets the rule and runs it.
    CJobScript stored;
    stored.JobType = 7;
    stored.DeviceClassId = device.classId;
    stored.DeviceId = device.deviceId;
    stored.DeviceName = device.name;
    stored.MediaName = L"Kept";
    // Lets the job remove full backups as well; it is the same setting as an unticked "keep full"
    // box.
    stored.GroomDeleteFull = 1;
    stored.GroomBackupType = 2;
    // In the retention folder, where the engine runs retention scripts from.
    const std::wstring path = std::wstring(GetPathMap(SVC_FOLDER_RETENTION_JOBS).GetString()) + L"\\count2-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"." + theApp.Oem().oemScriptExt;
    // Deletes the retention script when the test ends, also when a fatal check leaves it early.
    // The file is in the engine's folder and not in the temporary one, so nothing else here
    // removes it.
    struct Removed
    {
        std::wstring path;
        ~Removed() { ::DeleteFileW(path.c_str()); }
    } removed{path};
    ::DeleteFileW(backupPath.GetString());
    CString storedPath(path.c_str());
    ASSERT_EQ(0u, stored.SaveScript(storedPath));
    // Nothing is remembered, so the dialog starts with its default file and has to reach this one
    // through Open.
    Remember(L"");
    g_chosenFile = path;
    const long before = NewestLog().logId;
    vyxtest::MessageBoxAnswerer answers(IDYES);
    Run([&](CBackupRetentionDlg& dlg) {
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_OPEN);
        ASSERT_EQ(path, vyxtest::GetText(dlg.GetSafeHwnd(), IDC_RETENTION_PATH));
        HWND hBasic = Basic(dlg);
        // The dialog changes only the rule; the device and medium come from the opened file and
        // must survive the save.
        vyxtest::SelectItem(hBasic, IDC_RETENTION_SELECT_TYPE, 1);
        vyxtest::TypeText(hBasic, IDC_RETENTION_COUNT, L"2");
        Shot(dlg.GetSafeHwnd(), L"count");
        vyxtest::Click(dlg.GetSafeHwnd(), IDC_RETENTION_RUN_NOW);  // saves, starts and closes
    });
    // A run that works shows no message, so each box is reported as a failure together with its
    // text.
    for (const auto& box : answers.Boxes())
        ADD_FAILURE() << "a message: " << vyxtest::U8(box.text);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId != before && JobIdle(); }, vyxtest::budget::kJobMs, "the retention job"));
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(7, log.jobType);
    EXPECT_EQ(0, log.numErrors);
    // Of four sessions in ascending order, a count of 2 removes the indexes 0 and 1 and leaves 2
    // and 3.
    EXPECT_EQ((std::vector<long>{all[2], all[3]}), sessions()) << "the two newest sessions stay";
    EXPECT_EQ(ToUtf8(path), Remembered());
    CJobScript saved;
    // The file is read again to show that Run Now saved the rule before starting the job, rather
    // than running it from memory.
    ASSERT_EQ(0u, saved.LoadScript(path.c_str()));
    EXPECT_EQ(2, saved.GroomCount);
    EXPECT_EQ(1, saved.GroomSelectType);
    EXPECT_EQ(0, saved.DeviceName.CompareNoCase(device.name)) << "the device kept";

    // The next opening is the remembered file with its rule.
    Run([&](CBackupRetentionDlg& dlg) {
        EXPECT_EQ(path, vyxtest::GetText(dlg.GetSafeHwnd(), IDC_RETENTION_PATH));
        EXPECT_EQ(L"2", vyxtest::GetText(Basic(dlg), IDC_RETENTION_COUNT));
        vyxtest::Click(dlg.GetSafeHwnd(), IDCANCEL);
    });
}
