// The application pages: what the advanced, debug and SQL pages read from and write to the
// settings files and the system profile, and what the support library and the engine then read;
// the data-folder rule against online devices; the shortcuts (opened through the application's
// open routine, so nothing is launched here).
#include "AppOptionPages.h"
#include "AppUtils.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"
#include "Profile.h"
#include "TestFiles.h"
#include "Vyxw32sup.h"

#include <memory>
#include <vector>

using namespace optest;
using vyxtest::GetText;

namespace {

// Each test seeds the profiles, runs one settings page in a property sheet and drives its controls
// in a callback, then reads the result back once RunSheet has returned. The profile helpers open
// and release a profile on every call, so a check sees what was stored and not what the page holds
// in memory. Addresses the pages open land in g_opened through a routine the fixture installs
// before each test and takes out afterwards. Seeding has to come before the page is constructed,
// because a page may read its settings in the constructor, as the SQL page does.
std::wstring SupportFile(DWORD folder, const char* name)
{
    // One UTF-16 unit takes at most three bytes in UTF-8, so a path of MAX_PATH units fits.
    char path[MAX_PATH * 3] = {};
    SvcGetPathName(path, folder, name);
    // The macro in a name such as $prefix$config.ini is replaced in place, and this has to happen
    // before the conversion so that the result can be compared with the path a page opens.
    SvcExpandMacros(path);
    wchar_t wide[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(wide, path);
    return wide;
}

// Trailing backslashes are dropped so that a caller can append "\\logs\\syslog.txt" and get
// exactly one separator. The test for empty comes first because back() on an empty string is
// undefined.
std::wstring SupportFolderPath(DWORD folder)
{
    char path[MAX_PATH * 3] = {};
    SvcGetPathMap(folder, path);
    wchar_t wide[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(wide, path);
    std::wstring text = wide;
    while (!text.empty() && text.back() == L'\\')
        text.pop_back();
    return text;
}

// Returns the fallback both when the profile does not open and when the key gives no value.
// Callers therefore pass a number that cannot be the expected one: expecting 0 with a fallback of
// 9 proves that a zero was really stored. With system set, the file name is not used and may be
// NULL.
DWORD ReadDword(bool system, const char* file, const wchar_t* section, const wchar_t* key, DWORD fallback)
{
    HSVCPROFILE p = NULL;
    const DWORD rc = system ? SvcAllocateSystemProfile(&p) : SvcAllocateProfile(SVC_FOLDER_CONFIG, file, &p);
    if (rc != 0)
        return fallback;
    DWORD value = fallback;
    ProfileGetDword(p, section, key, value);
    // The same flag picks the release call as picked the allocate call above, so the handle goes
    // back to the kind of profile it came from.
    system ? SvcReleaseSystemProfile(p) : SvcReleaseProfile(p);
    return value;
}

// ASSERT_EQ needs a function returning void and leaves only this function. When the profile does
// not open, nothing is written and the calling test runs on, already marked as failed.
void WriteDword(bool system, const char* file, const wchar_t* section, const wchar_t* key, DWORD value)
{
    HSVCPROFILE p = NULL;
    ASSERT_EQ(0u, system ? SvcAllocateSystemProfile(&p) : SvcAllocateProfile(SVC_FOLDER_CONFIG, file, &p));
    ProfilePutDword(p, section, key, value);
    system ? SvcReleaseSystemProfile(p) : SvcReleaseProfile(p);
}

void WriteString(const char* file, const wchar_t* section, const wchar_t* key, const wchar_t* value)
{
    HSVCPROFILE p = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, file, &p));
    ProfilePutString(p, section, key, value);
    SvcReleaseProfile(p);
}

// The marker text comes back when the profile cannot be opened, so a failed comparison shows that
// cause in its message.
CString ReadString(const char* file, const wchar_t* section, const wchar_t* key)
{
    HSVCPROFILE p = NULL;
    CString value = L"<missing>";
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, file, &p) == 0) {
        ProfileGetString(p, section, key, value);
        SvcReleaseProfile(p);
    }
    return value;
}

// This is a global because the open routine is a plain function without a context argument. SetUp
// clears it, so indexes count from the first address of the running test.
std::vector<std::wstring> g_opened;
// Copies the address, so the entry stays valid after the caller's buffer is gone, and returns TRUE
// so that the caller takes the address as opened.
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

// Gives every test a fresh script and a recording open routine.
class AppPagesTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
        g_opened.clear();
        // The previous routine is kept for TearDown; without putting it back, later tests in the
        // same process would still record into g_opened.
        m_oldOpen = SetOpenAddressRoutine(RecordOpen);
    }
    void TearDown() override
    {
        SetOpenAddressRoutine(m_oldOpen);
        m_script.reset();
        WindowTest::TearDown();
    }
    CJobScript& Script() { return *m_script; }
    std::unique_ptr<CJobScript> m_script;
    VYX_OPEN_ADDRESS m_oldOpen = NULL;
};

TEST_F(AppPagesTest, AdvancedPageShowsAndStoresTheSettings)
{
    // The time-out is stored in milliseconds and shown in seconds: 60000 appears as 60, and the 90
    // typed below comes back as 90000.
    WriteDword(true, NULL, L"Debug", L"Timeout", 60000);
    WriteDword(false, "$prefix$config.ini", L"leavefree", L"sizeMBSystemDrive", 2500);
    // Days are set to zero so that weeks is the unit with a value, which makes the page show 2 and
    // "weeks".
    WriteDword(false, "$prefix$config.ini", L"SyntheticRestore", L"days", 0);
    WriteDword(false, "$prefix$config.ini", L"SyntheticRestore", L"weeks", 2);
    Script().AutoRefreshRstOnTabSwitch = 1;
    CPropAdvancedOptions page(&Script());
    std::wstring timeout, system, temp, folder, age, unit;
    int timed = 0, refresh = 0;
    // Everything shown is copied into locals here, because the controls no longer exist once
    // RunSheet returns.
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        timeout = GetText(h, IDC_ADV_TIMEOUT);
        timed = ::IsDlgButtonChecked(h, IDC_ADV_TIMEOUT_TIMED);
        system = GetText(h, IDC_ADV_FREE_SYSTEM);
        temp = GetText(h, IDC_ADV_FREE_TEMP);
        folder = GetText(h, IDC_ADV_DATA_DIR);
        age = GetText(h, IDC_ADV_SYNTH_AGE);
        unit = ComboSelection(h, IDC_ADV_SYNTH_UNIT);
        refresh = ::IsDlgButtonChecked(h, IDC_ADV_AUTO_REFRESH);
        Shot(sheet.m_hWnd);
        vyxtest::TypeText(h, IDC_ADV_FREE_SYSTEM, L"800MB");
        vyxtest::TypeText(h, IDC_ADV_TIMEOUT, L"90");
        vyxtest::TypeText(h, IDC_ADV_SYNTH_AGE, L"3");
        // Index 2 is months: the 3 typed above is expected under months, while the weeks value of
        // 2 drops to 0.
        vyxtest::SelectItem(h, IDC_ADV_SYNTH_UNIT, 2);
        vyxtest::SetCheck(h, IDC_ADV_AUTO_REFRESH, BST_UNCHECKED);
    });
    EXPECT_EQ(L"60", timeout);
    EXPECT_EQ(BST_CHECKED, timed);
    EXPECT_EQ(L"2500", system);
    EXPECT_EQ(L"1500", temp) << "the default";
    EXPECT_EQ(SupportFolderPath(SVC_FOLDER_ENGINE_DATA), folder) << "folder 17 without baseDataDir";
    EXPECT_EQ(L"2", age);
    EXPECT_EQ(LangText(IDS_ADV_WEEKS), unit);
    EXPECT_EQ(BST_CHECKED, refresh);
    EXPECT_EQ(90000u, ReadDword(true, NULL, L"Debug", L"Timeout", 0));
    EXPECT_EQ(800u, ReadDword(false, "$prefix$config.ini", L"leavefree", L"sizeMBSystemDrive", 0)) << "leading digits";
    // This field is never typed into, so the 1500 shows that the page stores a default it merely
    // displayed.
    EXPECT_EQ(1500u, ReadDword(false, "$prefix$config.ini", L"leavefree", L"sizeMBTempDirectory", 0));
    EXPECT_EQ(3u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"months", 9));
    EXPECT_EQ(0u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"weeks", 9));
    EXPECT_EQ(0u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"days", 9));
    EXPECT_EQ(0u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"years", 9));
    EXPECT_EQ(CString(folder.c_str()), ReadString("$prefix$config.ini", L"configuration", L"baseDataDir"));
    EXPECT_EQ(0, Script().AutoRefreshRstOnTabSwitch);
}

// The page multiplies seconds by 1000 and must stay within a DWORD, whose largest value is
// 4294967295: 4294967 gives 4294967000 and fits, 4294968 gives 4294968000 and does not.
TEST_F(AppPagesTest, TimeoutButtonsAndRefusedValues)
{
    struct Case
    {
        int button;  // 0: type into the seconds field
        const wchar_t* typed;
        DWORD stored;  // 0xDEAD: the key is removed
    } const cases[] = {{IDC_ADV_TIMEOUT_UNLIMITED, NULL, 0xFFFFFFFF},
                       {IDC_ADV_TIMEOUT_NONE, NULL, 0xDEAD},
                       {IDC_ADV_TIMEOUT_TIMED, L"4294967", 4294967000u},
                       {IDC_ADV_TIMEOUT_TIMED, L"4294968", 1234},   // milliseconds beyond a DWORD: not stored
                       {IDC_ADV_TIMEOUT_TIMED, L"99999999999", 1234}};
    for (const Case& c : cases) {
        // Seeded anew for each case, so a refused entry is recognised by the 1234 that is still
        // there.
        WriteDword(true, NULL, L"Debug", L"Timeout", 1234);
        CPropAdvancedOptions page(&Script());
        std::wstring shown;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            vyxtest::SetCheck(h, c.button, BST_CHECKED);
            vyxtest::Click(h, c.button);
            // Read before anything is typed, since typing would replace the 60 that the button put
            // into the field.
            shown = GetText(h, IDC_ADV_TIMEOUT);
            if (c.typed)
                vyxtest::TypeText(h, IDC_ADV_TIMEOUT, c.typed);
        });
        if (c.button == IDC_ADV_TIMEOUT_TIMED) {
            EXPECT_EQ(L"60", shown) << "the seconds button offers 60";
        }
        // The fallback equals the marker in the table, so a removed key compares equal to 0xDEAD.
        EXPECT_EQ(c.stored, ReadDword(true, NULL, L"Debug", L"Timeout", 0xDEAD)) << (c.typed ? vyxtest::U8(c.typed) : "button");
    }
}

// Two units are seeded at once because storing a changed age sets the other units to 0, as the
// advanced page test shows. Years still at 1 tells that this did not happen here.
TEST_F(AppPagesTest, SyntheticAgeOfZeroOrTheSameLeavesTheSection)
{
    WriteDword(false, "$prefix$config.ini", L"SyntheticRestore", L"days", 5);
    WriteDword(false, "$prefix$config.ini", L"SyntheticRestore", L"years", 1);
    CPropAdvancedOptions same(&Script());
    RunSheet({&same}, [&](CPropertySheet& sheet) { ShowPage(sheet, same); });
    EXPECT_EQ(5u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"days", 0));
    EXPECT_EQ(1u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"years", 0)) << "written back unchanged";
    CPropAdvancedOptions zero(&Script());
    RunSheet({&zero}, [&](CPropertySheet& sheet) { vyxtest::TypeText(ShowPage(sheet, zero), IDC_ADV_SYNTH_AGE, L"0"); });
    EXPECT_EQ(5u, ReadDword(false, "$prefix$config.ini", L"SyntheticRestore", L"days", 0));
}

// The guarded folder is BackupDir without its last eight characters, "\\Backups": 23 characters
// become the 15 of C:\\Online\\Store. Case is ignored and a match must end at a folder boundary,
// so Storage is accepted although it begins with the same letters as Store.
TEST_F(AppPagesTest, DataFolderMayNotLieInAnOnlineDevicesFolder)
{
    WriteString("$prefix$web.ini", L"Device0", L"deviceName", L"");
    WriteString("$prefix$web.ini", L"Device0", L"BackupDir", L"C:\\Ignored\\Backups");
    WriteString("$prefix$web.ini", L"Device2", L"deviceName", L"Online");
    WriteString("$prefix$web.ini", L"Device2", L"BackupDir", L"C:\\Online\\Store\\Backups");  // prefix C:\Online\Store
    struct Case
    {
        const wchar_t* folder;
        bool refused;
    } const cases[] = {{L"C:\\Online\\Store", true},      {L"c:\\online\\store\\Data", true}, {L"C:\\Online\\Storage", false},
                       {L"C:\\Online", false},            {L"C:\\Ignored\\Backups", false}, {L"D:\\Data", false}};
    for (const Case& c : cases) {
        // Starts as false for each folder, so the check below shows that the call itself set it.
        bool opened = false;
        EXPECT_EQ(c.refused, IsInOnlineDeviceFolder(c.folder, &opened)) << vyxtest::U8(c.folder);
        EXPECT_TRUE(opened);
    }
    // A device whose folder has seven characters or fewer holds every folder.
    WriteString("$prefix$web.ini", L"Device5", L"deviceName", L"Short");
    WriteString("$prefix$web.ini", L"Device5", L"BackupDir", L"Backups");
    // The same folder was accepted in the table above, so only the added Device5 can have changed
    // the answer.
    EXPECT_TRUE(IsInOnlineDeviceFolder(L"D:\\Data"));
}

// Rows count from 0 and levels from 1 with 9 left out, so row 6 is level 7, row 8 is level 10 and
// row 13 is level 15. Use the level number, not the row, when checking the profile or the library.
TEST_F(AppPagesTest, DebugPageSetsTheLevelsTheSupportLibraryLogs)
{
    CPropDebugOptions page(&Script());
    int rows = 0;
    std::wstring first, eighth;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        rows = page.m_levels.GetItemCount();
        first = static_cast<LPCTSTR>(page.m_levels.GetItemText(0, 0));
        eighth = static_cast<LPCTSTR>(page.m_levels.GetItemText(8, 0));
        // All rows are cleared first, so the two checked below are the only levels stored,
        // whatever was on before.
        for (int i = 0; i < rows; ++i)
            page.m_levels.SetCheck(i, FALSE);
        page.m_levels.SetCheck(6, TRUE);   // Engine, 7
        page.m_levels.SetCheck(13, TRUE);  // Web Driver, 15
        vyxtest::SetCheck(h, IDC_DBG_MODE, BST_CHECKED);
        // The order of these three clicks fixes the order of the entries in g_opened checked
        // below.
        vyxtest::Click(h, IDC_DBG_TEMP_LOG);
        vyxtest::Click(h, IDC_DBG_DEBUG_LOG);
        vyxtest::Click(h, IDC_DBG_CONFIG);
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ(14, rows);
    EXPECT_EQ(L"SQL", first);
    EXPECT_EQ(L"Simple Storage Services Driver", eighth) << "no level 9";
    // Checked levels are stored under keys numbered without gaps from debug.0, so two levels leave
    // debug.2 absent.
    EXPECT_EQ(7u, ReadDword(true, NULL, L"DebugLevels", L"debug.0", 0));
    EXPECT_EQ(15u, ReadDword(true, NULL, L"DebugLevels", L"debug.1", 0));
    EXPECT_EQ(0xDEADu, ReadDword(true, NULL, L"DebugLevels", L"debug.2", 0xDEAD));
    // The test never asks the library to reload, so these answers show that leaving the page made
    // the new levels take effect.
    EXPECT_TRUE(SvcIsMessageLevelEnabled(7));
    EXPECT_TRUE(SvcIsMessageLevelEnabled(15));
    EXPECT_FALSE(SvcIsMessageLevelEnabled(8));
    HSVCPROFILE p = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&p));
    BOOL debug = FALSE;
    SvcGetProfileYesNo(p, "Debug", "DebugMode", FALSE, &debug);
    SvcReleaseSystemProfile(p);
    EXPECT_TRUE(debug);
    // Fatal on purpose: the lines below index the first three entries.
    ASSERT_EQ(3u, g_opened.size());
    EXPECT_EQ(SupportFolderPath(SVC_FOLDER_DATA) + L"\\logs\\syslog.txt", g_opened[0]);
    EXPECT_EQ(SupportFile(SVC_FOLDER_DEBUG, "syslog.txt"), g_opened[1]);
    EXPECT_EQ(SupportFile(SVC_FOLDER_CONFIG, "$prefix$config.ini"), g_opened[2]);

    // The page opened again shows the levels; with none checked the section goes and the switch too.
    CPropDebugOptions again(&Script());
    int engine = -1, sql = -1, mode = -1;
    RunSheet({&again}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, again);
        engine = again.m_levels.GetCheck(6);
        sql = again.m_levels.GetCheck(0);
        mode = vyxtest::GetCheck(h, IDC_DBG_MODE);
        for (int i = 0; i < again.m_levels.GetItemCount(); ++i)
            again.m_levels.SetCheck(i, FALSE);
        vyxtest::SetCheck(h, IDC_DBG_MODE, BST_UNCHECKED);
    });
    EXPECT_EQ(TRUE, engine);
    EXPECT_EQ(FALSE, sql);
    EXPECT_EQ(BST_CHECKED, mode);
    EXPECT_EQ(0xDEADu, ReadDword(true, NULL, L"DebugLevels", L"debug.0", 0xDEAD));
    EXPECT_FALSE(SvcIsMessageLevelEnabled(7));
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&p));
    // Set to the opposite of the expected result, so a call that wrote nothing would fail the
    // check.
    debug = TRUE;
    SvcGetProfileYesNo(p, "Debug", "DebugMode", FALSE, &debug);
    SvcReleaseSystemProfile(p);
    EXPECT_FALSE(debug);
}

TEST_F(AppPagesTest, ExclusionsOpenThroughTheOpenRoutine)
{
    CPropAdvancedOptions page(&Script());
    RunSheet({&page}, [&](CPropertySheet& sheet) { vyxtest::Click(ShowPage(sheet, page), IDC_ADV_EXCLUSIONS); });
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(SupportFile(SVC_FOLDER_CONFIG, "$prefix$Exc.ini"), g_opened[0]);
}

TEST_F(AppPagesTest, SqlLoginKeepsThePasswordEncoded)
{
    CPropSqlPassword page(NULL);
    // No sheet has run yet, so these are the values the constructor sets when no login has been
    // stored.
    EXPECT_EQ(1, page.m_bIntegrated);
    EXPECT_EQ(L"sa", std::wstring(page.m_strUser));
    bool enabled = false, disabled = false, password = false;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        enabled = IsEnabled(h, IDC_SQL_USER) && IsEnabled(h, IDC_SQL_PASSWORD);
        password = HasStyle(h, IDC_SQL_PASSWORD, ES_PASSWORD);
        vyxtest::TypeText(h, IDC_SQL_USER, L"backupsql");
        vyxtest::TypeText(h, IDC_SQL_PASSWORD, L"Sql-Secret-42");
        vyxtest::SetCheck(h, IDC_SQL_INTEGRATED, BST_UNCHECKED);
        Shot(sheet.m_hWnd);
        vyxtest::SetCheck(h, IDC_SQL_LOGIN, BST_UNCHECKED);
        disabled = !IsEnabled(h, IDC_SQL_USER) && !IsEnabled(h, IDC_SQL_PASSWORD);
        // Login is switched back on so that the sheet closes with it active; the second page
        // object below expects m_bLogin to be 1.
        vyxtest::SetCheck(h, IDC_SQL_LOGIN, BST_CHECKED);
    });
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(password);
    const std::wstring profile = SupportFile(SVC_FOLDER_CONFIG, "$prefix$sys.ini");
    // The file has to exist first, or not finding the password in it would prove little.
    EXPECT_TRUE(vyxtest::Exists(profile));
    EXPECT_FALSE(FileHolds(profile, L"Sql-Secret-42")) << "the password is stored encoded";
    EXPECT_EQ(0u, ReadDword(true, NULL, L"sql", L"sqlIntegrated", 9));
    // A new page object reads the profile in its constructor, so getting the plain password back
    // shows that the stored form can be decoded.
    CPropSqlPassword again(NULL);
    EXPECT_EQ(L"Sql-Secret-42", std::wstring(again.m_strPassword));
    EXPECT_EQ(L"backupsql", std::wstring(again.m_strUser));
    EXPECT_EQ(0, again.m_bIntegrated);
    EXPECT_EQ(1, again.m_bLogin);
}

} // namespace
