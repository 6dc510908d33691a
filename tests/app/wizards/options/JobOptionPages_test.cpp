// The job option pages: what each page shows of the job script and what it writes back on OK,
// the controls hidden or disabled by the target device and the Windows version, values the lists
// do not offer, and the one refusal (an empty redirect folder).
#include "JobOptionPages.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"

#include <memory>

using namespace optest;
using vyxtest::GetCheck;
using vyxtest::GetText;

namespace {

// Gives each test a fresh job script that the pages read when shown and write on OK. The usual
// path is to fill the script, open the pages with RunSheet, read and change controls in the lambda
// while the sheet is open, and check the script after RunSheet returns. Pages hold a pointer to
// the script, so it has to outlive them.
class JobPagesTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
    }
    void TearDown() override
    {
        // Two tests set a Windows version for the pages. Resetting it here rather than in those
        // tests also covers one that ends early on a failed assertion, so the setting does not
        // reach the next test.
        options::SetWindowsVersion(0, 0);
        m_script.reset();
        WindowTest::TearDown();
    }
    CJobScript& Script() { return *m_script; }
    std::unique_ptr<CJobScript> m_script;
};

TEST_F(JobPagesTest, BackupPageShowsTheScriptAndWritesTheChoices)
{
    CJobScript& s = Script();
    s.DeviceClassId = L"disk://";
    s.DeviceName = L"Backups";
    // The numbers are the stored codes behind the list texts: type 2 must appear as differential
    // and write mode 0 as append. Later, choosing incremental and overwrite must store 1 and 1.
    s.BackupType = 2;
    s.BackupWriteMode = 0;
    s.BackupCompressFiles = 1;
    s.BackupVerify = 0;
    s.BackupACL = 1;
    s.BackupEjectMedia = 0;
    s.BackupEnableVSS = 1;
    s.BackupForceDatabaseFull = 1;
    s.BackupDeviceDLMEnable = 0;
    s.BackupEmptyFolder = 1;
    // 0x200000 bytes are 2 * 1024 * 1024, shown as "2" plus the unit text. Choosing "4" plus the
    // unit must store 0x400000.
    s.ChunkSize = 0x200000;
    // The minimum size has nothing to do with the backup type. It is set so that the checks at the
    // end can tell an updated filter from one that was replaced as a whole.
    CFilter filter;
    filter.MinimumSizeEnable = 1;
    filter.MinimumSize = 4096;
    s.SetJobFilter(filter);
    CPropBackupOptions page(&s);
    std::wstring type, mode, chunk, typeText, modeText, device;
    int checks[8] = {};
    const SheetRun run = RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        type = ComboSelection(h, IDC_BKOPT_TYPE);
        mode = ComboSelection(h, IDC_BKOPT_WRITE_MODE);
        chunk = ComboSelection(h, IDC_BKOPT_CHUNK);
        typeText = GetText(h, IDC_BKOPT_TYPE_DESC);
        modeText = GetText(h, IDC_BKOPT_WRITE_MODE_DESC);
        device = GetText(h, IDC_BKOPT_DEVICE);
        // The order of these ids is the order of the expected array below; a box added to one must
        // be added to the other at the same place.
        const int ids[8] = {IDC_BKOPT_COMPRESS, IDC_BKOPT_VERIFY, IDC_BKOPT_ACL, IDC_BKOPT_EJECT,
                            IDC_OPT_VSS, IDC_BKOPT_FORCE_FULL, IDC_OPT_DLM, IDC_BKOPT_EMPTY_FOLDER};
        for (int i = 0; i < 8; ++i)
            checks[i] = GetCheck(h, ids[i]);
        Shot(sheet.m_hWnd);
        vyxtest::SelectString(h, IDC_BKOPT_TYPE, LangText(IDS_BKTYPE_INCREMENTAL));
        vyxtest::SelectString(h, IDC_BKOPT_WRITE_MODE, LangText(IDS_WRITE_OVERWRITE));
        vyxtest::SelectString(h, IDC_BKOPT_CHUNK, L"4" + LangText(IDS_CHUNK_MB));
        vyxtest::SetCheck(h, IDC_BKOPT_COMPRESS, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_BKOPT_VERIFY, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_BKOPT_EMPTY_FOLDER, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_OPT_DLM, BST_CHECKED);
        // Joins the description after the new choice to the one read at opening, in the form
        // "new|old". This shows that the text follows the list while the sheet is still open, not
        // just at the next opening.
        typeText = GetText(h, IDC_BKOPT_TYPE_DESC) + L"|" + typeText;
    });
    // A run that timed out says nothing about what the page does, so the test stops here instead
    // of adding misleading failures.
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(IDOK, run.result);
    EXPECT_EQ(LangText(IDS_BKTYPE_DIFFERENTIAL), type);
    EXPECT_EQ(LangText(IDS_WRITE_APPEND), mode);
    EXPECT_EQ(L"2" + LangText(IDS_CHUNK_MB), chunk);
    EXPECT_EQ(LangText(IDS_BKTYPE_INCREMENTAL_DESC) + L"|" + LangText(IDS_BKTYPE_DIFFERENTIAL_DESC), typeText);
    EXPECT_EQ(LangText(IDS_WRITE_APPEND_DESC), modeText);
    EXPECT_FALSE(device.empty());
    // Taken from the script values above in the order of ids: compress 1, verify 0, ACL 1, eject
    // 0, VSS 1, force full 1, DLM 0, empty folder 1.
    const int expected[8] = {1, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], checks[i]) << "check box " << i;
    EXPECT_EQ(1, s.BackupType);
    EXPECT_EQ(1, s.BackupWriteMode);
    EXPECT_EQ(0x400000, s.ChunkSize);
    EXPECT_EQ(0, s.BackupCompressFiles);
    EXPECT_EQ(1, s.BackupVerify);
    EXPECT_EQ(1, s.BackupACL);
    EXPECT_EQ(1, s.BackupDeviceDLMEnable);
    EXPECT_EQ(0, s.BackupEmptyFolder);
    s.GetJobFilter(filter);
    // Incremental selects files by their archive attribute, so OK must turn the attribute
    // condition on although the test itself never touched it.
    EXPECT_EQ(1, filter.RequiredAttributesEnable);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE), filter.RequiredAttributes);
    EXPECT_EQ(1, filter.MinimumSizeEnable) << "the filter's other fields stay";
    EXPECT_EQ(4096, filter.MinimumSize);
}

// The job filter follows the backup type on OK.
TEST_F(JobPagesTest, BackupTypeSetsTheArchiveFilter)
{
    // Full and snapshot must switch the attribute condition off and clear the mask; differential
    // and incremental must require 0x20, the archive attribute.
    struct Case
    {
        UINT nType;
        long enable;
        DWORD attributes;
    } const cases[] = {{IDS_BKTYPE_FULL, 0, 0}, {IDS_BKTYPE_SNAPSHOT, 0, 0}, {IDS_BKTYPE_DIFFERENTIAL, 1, 0x20}, {IDS_BKTYPE_INCREMENTAL, 1, 0x20}};
    for (const Case& c : cases) {
        CJobScript& s = Script();
        CFilter filter;
        // Each case starts from the opposite state. Full begins with 1 and 0x20 and must end with
        // 0 and 0, incremental the other way round, so a page that leaves the filter alone fails
        // every case.
        filter.RequiredAttributesEnable = c.enable ? 0 : 1;
        filter.RequiredAttributes = c.enable ? 0 : 0x20;
        s.SetJobFilter(filter);
        CPropBackupOptions page(&s);
        RunSheet({&page}, [&](CPropertySheet& sheet) { vyxtest::SelectString(ShowPage(sheet, page), IDC_BKOPT_TYPE, LangText(c.nType)); });
        s.GetJobFilter(filter);
        EXPECT_EQ(c.enable, filter.RequiredAttributesEnable) << c.nType;
        EXPECT_EQ(c.attributes, filter.RequiredAttributes) << c.nType;
    }
}

TEST_F(JobPagesTest, DeviceClassAndWindowsVersionHideOrDisableControls)
{
    struct Case
    {
        const wchar_t* device;
        DWORD major, minor;
        bool compressEnabled, writeModeVisible, vssVisible;
    } const cases[] = {{L"disk://", 6, 1, true, true, true},
                       {L"TaPe://", 6, 1, false, true, true},
                       {L"ftpp://", 6, 1, true, false, true},
                       {L"WEBP://", 6, 1, true, false, true},
                       {L"disk://", 5, 0, true, true, false}};
    for (const Case& c : cases) {
        // Set before the page is created and shown, because the page decides from the version
        // which controls are visible.
        options::SetWindowsVersion(c.major, c.minor);
        CJobScript& s = Script();
        s.DeviceClassId = c.device;
        s.BackupCompressFiles = 1;
        s.BackupEnableVSS = 1;
        s.BackupWriteMode = 0;
        CPropBackupOptions page(&s);
        bool compress = false, write = false, writeLabel = false, vss = false;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            compress = IsEnabled(h, IDC_BKOPT_COMPRESS);
            write = IsVisible(h, IDC_BKOPT_WRITE_MODE);
            writeLabel = IsVisible(h, IDC_BKOPT_WRITE_MODE_DESC);
            vss = IsVisible(h, IDC_OPT_VSS);
            vyxtest::SelectString(h, IDC_BKOPT_WRITE_MODE, LangText(IDS_WRITE_OVERWRITE));  // hidden lists still count
            if (!c.writeModeVisible)
                Shot(sheet.m_hWnd, L"ftp");
        });
        EXPECT_EQ(c.compressEnabled, compress) << c.device;
        EXPECT_EQ(c.writeModeVisible, write) << c.device;
        EXPECT_EQ(c.writeModeVisible, writeLabel) << c.device;
        EXPECT_EQ(c.vssVisible, vss) << c.device;
        EXPECT_EQ(1, s.BackupCompressFiles) << "a disabled box still writes its state";
        EXPECT_EQ(1, s.BackupWriteMode) << "a hidden list still writes its value";
        // VSS differs from the two checks above: hiding the write mode or disabling compression
        // does not change what is stored, but on 5.0 the VSS value 1 must be overwritten with 0.
        EXPECT_EQ(c.vssVisible ? 1 : 0, s.BackupEnableVSS) << "Windows 2000 stores no VSS";
    }
}

// A stored value that no item of its list offers is kept on OK.
TEST_F(JobPagesTest, UnofferedStoredValuesAreKept)
{
    CJobScript& s = Script();
    // None of these four numbers belongs to an item of its list, so nothing gets selected. On OK a
    // page must treat the missing selection as "keep the stored value" and not write an index or a
    // default.
    s.BackupType = 7;
    s.BackupWriteMode = 5;
    s.ChunkSize = 12345;
    s.CopyType = 9;
    // Neither the mask 0x4 nor the enabled flag would come out of a known backup type, so any
    // rewrite of the filter would show.
    CFilter filter;
    filter.RequiredAttributesEnable = 1;
    filter.RequiredAttributes = 0x4;
    s.SetJobFilter(filter);
    CPropBackupOptions backup(&s);
    CPropCopyOptions copy(&s);
    CPropBackupOptionsVLW vlw(&s);
    std::wstring type, chunk;
    // All three pages share one script, and two of them write the backup type. Each is shown once
    // because a property page that was never opened has no window and takes no part in OK.
    RunSheet({&backup, &copy, &vlw}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, backup);
        type = ComboSelection(h, IDC_BKOPT_TYPE);
        chunk = ComboSelection(h, IDC_BKOPT_CHUNK);
        ShowPage(sheet, copy);
        ShowPage(sheet, vlw);
    });
    EXPECT_EQ(L"", type);
    EXPECT_EQ(L"", chunk);
    EXPECT_EQ(7, s.BackupType);
    EXPECT_EQ(5, s.BackupWriteMode);
    EXPECT_EQ(12345, s.ChunkSize);
    EXPECT_EQ(9, s.CopyType);
    s.GetJobFilter(filter);
    EXPECT_EQ(1, filter.RequiredAttributesEnable) << "an unknown type leaves the filter";
    EXPECT_EQ(0x4u, filter.RequiredAttributes);
}

TEST_F(JobPagesTest, OnlineEditionPageWritesOnlyItsOwnKeys)
{
    CJobScript& s = Script();
    s.BackupType = 0;
    s.BackupACL = 0;
    s.BackupEnableVSS = 0;
    s.BackupForceDatabaseFull = 0;
    // Compression and write mode are not among the settings changed here. They start at 1 so that
    // a page writing a zero for them would be noticed.
    s.BackupCompressFiles = 1;
    s.BackupWriteMode = 1;
    CPropBackupOptionsVLW page(&s);
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::SelectString(h, IDC_BKOPT_TYPE, LangText(IDS_BKTYPE_DIFFERENTIAL));
        vyxtest::SetCheck(h, IDC_BKOPT_ACL, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_OPT_VSS, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_BKOPT_FORCE_FULL, BST_CHECKED);
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ(2, s.BackupType);
    EXPECT_EQ(1, s.BackupACL);
    EXPECT_EQ(1, s.BackupEnableVSS);
    EXPECT_EQ(1, s.BackupForceDatabaseFull);
    EXPECT_EQ(1, s.BackupCompressFiles);
    EXPECT_EQ(1, s.BackupWriteMode);
    CFilter filter;
    // Type 2 must update the job filter from this page too, just as it does from the full backup
    // page.
    s.GetJobFilter(filter);
    EXPECT_EQ(1, filter.RequiredAttributesEnable);
}

TEST_F(JobPagesTest, CopyPageMapsTheOverwriteRule)
{
    // CopyFileExist shown as the first (2), second (0) or third (1) button; OK keeps it.
    struct Case
    {
        int stored;
        int button;
    } const cases[] = {{2, IDC_CPOPT_OVERWRITE_ALWAYS}, {0, IDC_CPOPT_OVERWRITE_NEVER}, {1, IDC_CPOPT_OVERWRITE_OLDER}, {7, IDC_CPOPT_OVERWRITE_ALWAYS}};
    // The unknown value 7 selects the first button and is therefore stored as 2. Here a group of
    // buttons differs from the lists, which keep a value they do not offer.
    for (const Case& c : cases) {
        CJobScript& s = Script();
        s.CopyFileExist = c.stored;
        CPropCopyOptions page(&s);
        int checked = 0;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            checked = ::IsDlgButtonChecked(h, c.button);
        });
        EXPECT_EQ(BST_CHECKED, checked) << c.stored;
        EXPECT_EQ(c.stored == 7 ? 2 : c.stored, s.CopyFileExist) << c.stored;
    }
    CJobScript& s = Script();
    s.CopyType = 0;
    s.CopyVerify = 0;
    s.CopyEnableVSS = 1;
    s.CopyDeviceDLMEnable = 0;
    s.CopyEmptyFolder = 0;
    CPropCopyOptions page(&s);
    std::wstring text;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::SelectString(h, IDC_CPOPT_TYPE, LangText(IDS_COPYTYPE_MIRROR));
        text = GetText(h, IDC_CPOPT_TYPE_DESC);
        vyxtest::SetCheck(h, IDC_CPOPT_OVERWRITE_OLDER, BST_CHECKED);
        // The loop's last round left CopyFileExist at 2, so this button is on when the page opens.
        // The test turns it off itself so that only the "older" button remains checked, which must
        // store 1.
        vyxtest::SetCheck(h, IDC_CPOPT_OVERWRITE_ALWAYS, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_CPOPT_VERIFY, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_CPOPT_EMPTY_FOLDER, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_OPT_VSS, BST_UNCHECKED);
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ(LangText(IDS_COPYTYPE_MIRROR_DESC), text);
    EXPECT_EQ(1, s.CopyType);
    EXPECT_EQ(1, s.CopyFileExist);
    EXPECT_EQ(1, s.CopyVerify);
    EXPECT_EQ(1, s.CopyEmptyFolder);
    EXPECT_EQ(0, s.CopyEnableVSS);
}

// The copy page has a VSS box of its own, so the rule of the backup page is checked again: on
// version 5.0 the box is hidden and a stored 1 becomes 0.
TEST_F(JobPagesTest, CopyPageOnWindows2000StoresNoVss)
{
    options::SetWindowsVersion(5, 0);
    CJobScript& s = Script();
    s.CopyEnableVSS = 1;
    CPropCopyOptions page(&s);
    bool vss = true;
    RunSheet({&page}, [&](CPropertySheet& sheet) { vss = IsVisible(ShowPage(sheet, page), IDC_OPT_VSS); });
    EXPECT_FALSE(vss);
    EXPECT_EQ(0, s.CopyEnableVSS);
}

TEST_F(JobPagesTest, RestorePageMapsItsGroups)
{
    CJobScript& s = Script();
    s.RestoreFileExist = 1;
    s.RestoreLocation = 1;
    s.RestoreRedirect = L"C:\\Restored";
    // The finalize buttons run opposite to their numbers: 1 is the first button and the second
    // one, chosen below, stores 0. RestoreFileExist uses the numbers of the copy page, 1 for older
    // and 2 for always.
    s.RestoreFinalize = 1;
    s.RestoreACL = 1;
    s.RestoreEmptyFolder = 0;
    CPropRestoreOptions page(&s);
    int older = 0, redirected = 0, finalize = 0;
    bool editEnabled = false;
    std::wstring folder;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        older = ::IsDlgButtonChecked(h, IDC_RSOPT_OVERWRITE_OLDER);
        redirected = ::IsDlgButtonChecked(h, IDC_RSOPT_REDIRECTED);
        finalize = ::IsDlgButtonChecked(h, IDC_RSOPT_FINALIZE);
        // Edit field and browse button belong together; both must be usable as soon as the page
        // opens with a stored redirection.
        editEnabled = IsEnabled(h, IDC_RSOPT_REDIRECT) && IsEnabled(h, IDC_RSOPT_BROWSE);
        folder = GetText(h, IDC_RSOPT_REDIRECT);
        Shot(sheet.m_hWnd);
        vyxtest::SetCheck(h, IDC_RSOPT_OVERWRITE_OLDER, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_OVERWRITE_ALWAYS, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_FINALIZE, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_FINALIZE_MORE, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_EMPTY_FOLDER, BST_CHECKED);
        vyxtest::TypeText(h, IDC_RSOPT_REDIRECT, L"D:\\Elsewhere");
    });
    EXPECT_EQ(BST_CHECKED, older);
    EXPECT_EQ(BST_CHECKED, redirected);
    EXPECT_EQ(BST_CHECKED, finalize) << "RestoreFinalize 1 is the first button";
    EXPECT_TRUE(editEnabled);
    EXPECT_EQ(L"C:\\Restored", folder);
    EXPECT_EQ(2, s.RestoreFileExist);
    EXPECT_EQ(0, s.RestoreFinalize);
    EXPECT_EQ(1, s.RestoreLocation);
    EXPECT_EQ(L"D:\\Elsewhere", std::wstring(s.RestoreRedirect));
    EXPECT_EQ(1, s.RestoreEmptyFolder);

    // Back to the files' own folders: the redirect folder is emptied.
    CPropRestoreOptions again(&s);
    bool disabled = false;
    RunSheet({&again}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, again);
        vyxtest::SetCheck(h, IDC_RSOPT_REDIRECTED, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_IN_PLACE, BST_CHECKED);
        // Read before OK, because the page has to disable the folder field at once when the choice
        // changes. Emptying the stored folder happens only on OK and is checked afterwards.
        disabled = !IsEnabled(h, IDC_RSOPT_REDIRECT);
    });
    EXPECT_TRUE(disabled);
    EXPECT_EQ(0, s.RestoreLocation);
    EXPECT_TRUE(s.RestoreRedirect.IsEmpty());
}

TEST_F(JobPagesTest, RestorePageRefusesAnEmptyRedirectFolder)
{
    CJobScript& s = Script();
    s.RestoreLocation = 0;
    s.RestoreRedirect = L"";
    CPropRestoreOptions page(&s);
    // Answers the refusal's message box so that the run can go on, and records its text for the
    // check below.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const SheetRun run = RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::SetCheck(h, IDC_RSOPT_IN_PLACE, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RSOPT_REDIRECTED, BST_CHECKED);
    });
    EXPECT_TRUE(run.okRefused);
    // A refused OK leaves the sheet open, so the run ends it with cancel. Hence okRefused and
    // IDCANCEL appear together.
    EXPECT_EQ(IDCANCEL, run.result);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_REDIRECT_EMPTY), boxes.Boxes()[0].text);
    // The button was switched to redirected, which would store 1. The value is still 0, so the
    // page must check the folder before it writes its choice.
    EXPECT_EQ(0, s.RestoreLocation) << "nothing written";
}

TEST_F(JobPagesTest, PrePostPagesStoreCommandsAsTyped)
{
    CJobScript& s = Script();
    s.BackupRunBefore = L"old before";
    // Quotes and an ampersand must come through unchanged in both directions. The test never types
    // into this field, so the final check covers loading and saving without an edit.
    s.RestoreRunAfter = L"C:\\Tools\\notify.cmd \"done\" & echo";
    CPropAllPrePost all(&s);
    std::wstring shown;
    RunSheet({&all}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, all);
        shown = GetText(h, IDC_PP_RESTORE_AFTER);
        // An empty text is a valid input here: it must replace "old before" instead of being taken
        // as no change.
        vyxtest::TypeText(h, IDC_PP_BACKUP_BEFORE, L"");
        vyxtest::TypeText(h, IDC_PP_BACKUP_AFTER, L"\"C:\\Program Files\\x.exe\" /a");
        vyxtest::TypeText(h, IDC_PP_COPY_BEFORE, L"copy-before");
        vyxtest::TypeText(h, IDC_PP_COPY_AFTER, L"copy-after");
        vyxtest::TypeText(h, IDC_PP_RESTORE_BEFORE, L"restore-before");
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ(L"C:\\Tools\\notify.cmd \"done\" & echo", shown);
    EXPECT_TRUE(s.BackupRunBefore.IsEmpty());
    EXPECT_EQ(L"\"C:\\Program Files\\x.exe\" /a", std::wstring(s.BackupRunAfter));
    EXPECT_EQ(L"copy-before", std::wstring(s.CopyRunBefore));
    EXPECT_EQ(L"copy-after", std::wstring(s.CopyRunAfter));
    EXPECT_EQ(L"restore-before", std::wstring(s.RestoreRunBefore));
    EXPECT_EQ(L"C:\\Tools\\notify.cmd \"done\" & echo", std::wstring(s.RestoreRunAfter));

    // The browse button puts the chosen program's full path into its row.
    CPropBackupPrePost backup(&s);
    // Takes the place of the file dialog. The path goes into the dialog's own file buffer, where
    // the caller looks for the result, and IDOK stands for a confirmed choice.
    VYX_FILEDIALOG_HOOK old = VyxSetFileDialogHook([](CFileDialog* pDialog) -> INT_PTR {
        wcscpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, L"C:\\Tools\\before.exe");
        return IDOK;
    });
    RunSheet({&backup}, [&](CPropertySheet& sheet) { vyxtest::Click(ShowPage(sheet, backup), IDC_PP_BACKUP_BEFORE_BROWSE); });
    // Put back only after the sheet has closed, since the dialog is opened from inside the run;
    // left installed, the hook would answer the file dialogs of later tests.
    VyxSetFileDialogHook(old);
    EXPECT_EQ(L"C:\\Tools\\before.exe", std::wstring(s.BackupRunBefore));
    CPropCopyPrePost copy(&s);
    CPropRestorePrePost restore(&s);
    // Nothing is edited on these two pages. The check that follows makes sure that showing the
    // copy page and pressing OK keeps the command stored by the combined page earlier.
    RunSheet({&copy, &restore}, [&](CPropertySheet& sheet) {
        ShowPage(sheet, restore);
        Shot(sheet.m_hWnd, L"restore");
        ShowPage(sheet, copy);
        Shot(sheet.m_hWnd, L"copy");
    });
    EXPECT_EQ(L"copy-after", std::wstring(s.CopyRunAfter));
}

} // namespace
