/*
 * Runs three property pages for program-wide settings: time-out, free space, data folder and
 * synthetic age; debug levels and log shortcuts; and the SQL login. Nearly all values live in
 * profiles reached through the support library, namely the system profile and the config file, and
 * only the refresh check box goes to the job script. Values are read when a page is built or
 * initialised and written in OnOK. A profile that cannot be opened is passed over, so its values
 * are not saved while the page still closes. IsInOnlineDeviceFolder supports the data folder
 * choice by refusing folders that overlap an online device's.
 */
#include "AppOptionPages.h"
#include "AppUtils.h"
#include "CBrowseForFolder.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "Profile.h"
#include "Vyxw32sup.h"

using namespace options;

namespace {

// Handed to the profile functions as it stands, while SupportPath expands macros after joining
// folder and name. The advanced page reads and writes this file and the debug page opens it.
const char kConfigFile[] = "$prefix$config.ini";

// A support-library message text (the names of system-profile sections and keys).
CString Message(DWORD id)
{
    // A failed lookup gives an empty string, which callers pass on as a section or key name
    // without a further check.
    char text[256] = {};
    if (SvcGetMessage(id, text) != 0)
        return CString();
    wchar_t wide[256] = {};
    SvcUtf8ToUnicode(wide, text);
    return wide;
}

// Converts names for the Svc functions, which take char strings. The result is bounded by the
// 1024-byte buffer, which is ample for section and key names.
CStringA Utf8(const CString& text)
{
    char out[1024] = {};
    SvcUnicodeToUtf8(out, sizeof(out), text);
    return out;
}

// The system profile, released with the object.
class SystemProfile
{
public:
    // Records whether allocation worked, and the destructor releases the handle only in that case.
    // Test IsOpen before using the object as a handle, and keep it a local object: a copy would
    // release the same handle a second time.
    SystemProfile() { m_ok = SvcAllocateSystemProfile(&m_profile) == 0; }
    ~SystemProfile()
    {
        if (m_ok)
            SvcReleaseSystemProfile(m_profile);
    }
    bool IsOpen() const { return m_ok; }
    operator HSVCPROFILE() const { return m_profile; }

private:
    HSVCPROFILE m_profile = NULL;
    bool m_ok;
};

// A path of the support library's folder with a file name, macros expanded.
CString SupportPath(DWORD folder, const char* name)
{
    // Folder and name are joined first and macros expanded in place afterwards, so macros in
    // either part are resolved. A failed lookup returns an empty string.
    char path[MAX_PATH * 3] = {};
    if (SvcGetPathName(path, folder, name) != 0)
        return CString();
    SvcExpandMacros(path);
    wchar_t wide[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(wide, path);
    return wide;
}

// One row of the debug page's list: the text shown and the level number that is stored.
struct Level
{
    const wchar_t* pName;
    DWORD dwLevel;
};
// The numbers have a gap (there is no 9) and do not equal the row positions, so the page keeps
// each number as item data and never derives it from the row.
const Level kLevels[] = {{L"SQL", 1},
                         {L"Connection Manager", 2},
                         {L"Socket Server", 3},
                         {L"Driver", 4},
                         {L"Storage Device Services", 5},
                         {L"Generic SDS Driver", 6},
                         {L"Engine", 7},
                         {L"User Interface", 8},
                         {L"Simple Storage Services Driver", 10},
                         {L"Online Storage Services Driver", 11},
                         {L"FTP Driver", 12},
                         {L"Stub Driver", 13},
                         {L"Disk/Tape/CD Driver", 14},
                         {L"Web Driver", 15}};

// True when path lies at or below folder (both without case, at a folder boundary).
bool IsBelow(const CString& path, const CString& folder)
{
    CString base = folder;
    // Without the trailing backslash a drive root works too: "D:\" becomes "D:", and "D:\x" has
    // its backslash right after that prefix.
    base.TrimRight(L'\\');
    if (base.IsEmpty())
        return true;  // an empty prefix holds everything
    if (path.GetLength() < base.GetLength() || path.Left(base.GetLength()).CompareNoCase(base) != 0)
        return false;
    // The character after the prefix must be a separator. With the folder "D:\Data", the path
    // "D:\Data\x" is below it, but "D:\Database" is not, although its first seven characters
    // match.
    return path.GetLength() == base.GetLength() || path[base.GetLength()] == L'\\';
}

} // namespace

// Tells whether a folder lies in the area of a configured online device. False can also mean that
// the device file could not be opened, so a caller that must tell the two apart passes pOpened,
// which may be null.
bool IsInOnlineDeviceFolder(const CString& folder, bool* pOpened)
{
    ProfileHandle web;
    const bool opened = SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$web.ini", &web) == 0;
    if (pOpened)
        *pOpened = opened;
    if (!opened)
        return false;
    // Looks at the sections Device0 to Device7. One without a device name is skipped and does not
    // end the search, so gaps between devices do no harm.
    for (long i = 0; i < 8; ++i) {
        char section[32];
        Txtsprintf(section, sizeof(section), "Device%ld", i);
        char name[260] = {}, dir[260] = {};
        SvcGetProfileString(web, section, "deviceName", "", sizeof(name), name);
        if (!name[0])
            continue;
        SvcGetProfileString(web, section, "BackupDir", "", sizeof(dir), dir);
        // UTF-8 never needs fewer bytes than the wide text has characters, so a buffer of the same
        // count holds the whole converted directory.
        wchar_t wide[260] = {};
        SvcUtf8ToUnicode(wide, dir);
        CString prefix = wide;
        // The last seven characters of the backup directory are cut off to get the folder that is
        // compared: a directory of 20 characters is matched by its first 13. With seven characters
        // or fewer the prefix is empty, and IsBelow then reports every folder as a conflict.
        prefix = prefix.GetLength() > 7 ? prefix.Left(prefix.GetLength() - 7) : CString();
        if (IsBelow(folder, prefix))
            return true;
    }
    return false;
}

// ---- CPropAdvancedOptions ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropAdvancedOptions, CPropertyPage)
    ON_BN_CLICKED(IDC_ADV_TIMEOUT_NONE, &CPropAdvancedOptions::OnNoTimeout)
    ON_BN_CLICKED(IDC_ADV_TIMEOUT_UNLIMITED, &CPropAdvancedOptions::OnUnlimitedTimeout)
    ON_BN_CLICKED(IDC_ADV_TIMEOUT_TIMED, &CPropAdvancedOptions::OnTimedTimeout)
    ON_BN_CLICKED(IDC_ADV_BROWSE_DATA_DIR, &CPropAdvancedOptions::OnBrowseDataDir)
    ON_BN_CLICKED(IDC_ADV_EXCLUSIONS, &CPropAdvancedOptions::OnOpenExclusions)
END_MESSAGE_MAP()

CPropAdvancedOptions::CPropAdvancedOptions(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_ADVANCED), m_pScript(pScript), m_nTimeoutChoice(0), m_dwTimeout(0), m_nLeaveFreeSystem(1500),
      m_nLeaveFreeTemp(1500), m_nSynthAge(0), m_nSynthDays(0), m_nSynthWeeks(0), m_nSynthMonths(0), m_nSynthYears(0)
{
}

// Moves the radio choice, data folder and synthetic age. The time-out, both free-space numbers and
// the unit list are not part of it: ShowTimeout, OnInitDialog and OnOK handle those by hand.
void CPropAdvancedOptions::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // The radio group begins with "none", then "unlimited"; "a number of seconds" is the third.
    if (pDX->m_bSaveAndValidate) {
        m_nTimeoutChoice = IsDlgButtonChecked(IDC_ADV_TIMEOUT_TIMED) ? 2 : IsDlgButtonChecked(IDC_ADV_TIMEOUT_UNLIMITED) ? 1 : 0;
    } else {
        CheckDlgButton(IDC_ADV_TIMEOUT_NONE, m_nTimeoutChoice == 0 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_ADV_TIMEOUT_UNLIMITED, m_nTimeoutChoice == 1 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_ADV_TIMEOUT_TIMED, m_nTimeoutChoice == 2 ? BST_CHECKED : BST_UNCHECKED);
    }
    DDX_Text(pDX, IDC_ADV_DATA_DIR, m_strDataDir);
    DDX_Text(pDX, IDC_ADV_SYNTH_AGE, m_nSynthAge);
}

BOOL CPropAdvancedOptions::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_dwTimeout = 0;
    {
        // The inner block releases the system profile before the config file is opened.
        SystemProfile system;
        if (system.IsOpen()) {
            SvcGetDebugSettings(system);
            ProfileGetDword(system, Message(0x10012), Message(0x10015), m_dwTimeout);
            // The profile holds milliseconds and the page works in seconds, so 60000 becomes 60.
            // The two special values, 0 for none and 0xFFFFFFFF for unlimited, must not be
            // divided, or unlimited would turn into an ordinary number.
            if (m_dwTimeout != 0 && m_dwTimeout != 0xFFFFFFFF)
                m_dwTimeout /= 1000;
        }
    }
    ProfileHandle config;
    const bool haveConfig = SvcAllocateProfile(SVC_FOLDER_CONFIG, kConfigFile, &config) == 0;
    if (haveConfig) {
        ProfileGetDword(config, L"leavefree", L"sizeMBSystemDrive", m_nLeaveFreeSystem);
        ProfileGetDword(config, L"leavefree", L"sizeMBTempDirectory", m_nLeaveFreeTemp);
    }
    // The support library's folder is set first, so the page has a data folder to show even when
    // the config file cannot be opened.
    m_strDataDir = SupportFolder(SVC_FOLDER_ENGINE_DATA);
    if (haveConfig) {
        ProfileGetString(config, L"configuration", L"baseDataDir", m_strDataDir);
        ProfileGetDword(config, L"SyntheticRestore", L"days", m_nSynthDays);
        ProfileGetDword(config, L"SyntheticRestore", L"weeks", m_nSynthWeeks);
        ProfileGetDword(config, L"SyntheticRestore", L"months", m_nSynthMonths);
        ProfileGetDword(config, L"SyntheticRestore", L"years", m_nSynthYears);
    }
    ShowControl(this, IDC_ADV_SYNTH_LABEL, true);
    ShowControl(this, IDC_ADV_SYNTH_AGE, true);
    ShowControl(this, IDC_ADV_SYNTH_UNIT, true);
    static const UINT kUnits[] = {IDS_ADV_DAYS, IDS_ADV_WEEKS, IDS_ADV_MONTHS, IDS_ADV_YEARS};
    for (UINT id : kUnits)
        SendDlgItemMessage(IDC_ADV_SYNTH_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(Text(id))));
    // Four stored numbers are shown as one number with a unit, and the first positive one wins.
    // Days 0, weeks 2, months 0, years 0 gives the age 2 with unit 1, weeks. If none is positive
    // the page shows 0 days.
    const int ages[] = {m_nSynthDays, m_nSynthWeeks, m_nSynthMonths, m_nSynthYears};
    int unit = 0;
    m_nSynthAge = 0;
    for (int i = 0; i < 4; ++i) {
        if (ages[i] > 0) {
            unit = i;
            m_nSynthAge = ages[i];
            break;
        }
    }
    // The selection is a position, so the order of the strings added above must match the ages
    // array here and the one in OnOK.
    SendDlgItemMessage(IDC_ADV_SYNTH_UNIT, CB_SETCURSEL, unit, 0);
    CheckDlgButton(IDC_ADV_AUTO_REFRESH, m_pScript->AutoRefreshRstOnTabSwitch ? BST_CHECKED : BST_UNCHECKED);
    ShowTimeout();
    return TRUE;
}

// Derives the radio choice and the state of the time-out field from m_dwTimeout, refreshes the
// free-space fields, and ends with UpdateData(FALSE), which is what sets the radio buttons. The
// click handlers therefore only change m_dwTimeout and call this.
void CPropAdvancedOptions::ShowTimeout()
{
    if (m_dwTimeout == 0) {
        m_nTimeoutChoice = 0;
        SetDlgItemText(IDC_ADV_TIMEOUT, L"");
        EnableControl(this, IDC_ADV_TIMEOUT, false);
    } else if (m_dwTimeout == 0xFFFFFFFF) {
        m_nTimeoutChoice = 1;
        SetDlgItemText(IDC_ADV_TIMEOUT, L"");
        EnableControl(this, IDC_ADV_TIMEOUT, false);
    } else {
        m_nTimeoutChoice = 2;
        CString text;
        text.Format(L"%ld", static_cast<long>(m_dwTimeout));
        SetDlgItemText(IDC_ADV_TIMEOUT, text);
        EnableControl(this, IDC_ADV_TIMEOUT, true);
    }
    CString number;
    number.Format(L"%ld", static_cast<long>(m_nLeaveFreeSystem));
    SetDlgItemText(IDC_ADV_FREE_SYSTEM, number);
    number.Format(L"%ld", static_cast<long>(m_nLeaveFreeTemp));
    SetDlgItemText(IDC_ADV_FREE_TEMP, number);
    EnableControl(this, IDC_ADV_FREE_SYSTEM, true);
    EnableControl(this, IDC_ADV_FREE_TEMP, true);
    UpdateData(FALSE);
}

void CPropAdvancedOptions::OnNoTimeout()
{
    m_dwTimeout = 0;
    ShowTimeout();
}

void CPropAdvancedOptions::OnUnlimitedTimeout()
{
    m_dwTimeout = 0xFFFFFFFF;
    ShowTimeout();
}

void CPropAdvancedOptions::OnTimedTimeout()
{
    // Choosing a timed limit starts from 60 seconds, which the user can then edit in the enabled
    // field.
    m_dwTimeout = 60;
    ShowTimeout();
}

void CPropAdvancedOptions::OnOK()
{
    // The transfer fails when the age is not a whole number; MFC has then told the user, and
    // nothing on this page is stored.
    if (!UpdateData(TRUE))
        return;
    {
        SystemProfile system;
        if (system.IsOpen()) {
            const CStringA section = Utf8(Message(0x10012)), key = Utf8(Message(0x10015));
            if (m_nTimeoutChoice == 2) {
                CString text;
                GetDlgItemText(IDC_ADV_TIMEOUT, text);
                bool overflow = false;
                const unsigned long seconds = LeadingNumber(text, &overflow);
                // A time-out whose milliseconds do not fit a DWORD (or would read as "unlimited")
                // is not stored: the stored value stays.
                if (!overflow && seconds <= 0xFFFFFFFEul / 1000) {
                    m_dwTimeout = seconds * 1000;
                    SvcPutProfileDword(system, section, key, m_dwTimeout);
                }
            } else if (m_nTimeoutChoice == 1) {
                SvcPutProfileDword(system, section, key, 0xFFFFFFFF);
            } else {
                // No time-out is expressed by removing the key, not by storing a 0.
                SvcRemoveProfileKey(system, section, key);
            }
        }
    }
    CString text;
    GetDlgItemText(IDC_ADV_FREE_SYSTEM, text);
    m_nLeaveFreeSystem = static_cast<int>(LeadingNumber(text));
    GetDlgItemText(IDC_ADV_FREE_TEMP, text);
    m_nLeaveFreeTemp = static_cast<int>(LeadingNumber(text));
    ProfileHandle config;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kConfigFile, &config) == 0) {
        ProfilePutDword(config, L"leavefree", L"sizeMBSystemDrive", static_cast<DWORD>(m_nLeaveFreeSystem));
        ProfilePutDword(config, L"leavefree", L"sizeMBTempDirectory", static_cast<DWORD>(m_nLeaveFreeTemp));
        ProfilePutString(config, L"configuration", L"baseDataDir", m_strDataDir);
        // An age of 0 or less leaves the four stored values as they are, so clearing the number
        // does not remove an earlier age.
        if (m_nSynthAge > 0) {
            int* ages[] = {&m_nSynthDays, &m_nSynthWeeks, &m_nSynthMonths, &m_nSynthYears};
            const int unit = static_cast<int>(SendDlgItemMessage(IDC_ADV_SYNTH_UNIT, CB_GETCURSEL, 0, 0));
            // When the age or unit has changed, the chosen unit takes the number and the other
            // three become 0. Going from 2 weeks to 3 months, for example, writes 0, 0, 3, 0. The
            // range test covers the -1 of a list without a selection.
            if (unit >= 0 && unit <= 3 && *ages[unit] != m_nSynthAge) {
                for (int i = 0; i < 4; ++i)
                    *ages[i] = i == unit ? m_nSynthAge : 0;
            }
            ProfilePutDword(config, L"SyntheticRestore", L"days", static_cast<DWORD>(m_nSynthDays));
            ProfilePutDword(config, L"SyntheticRestore", L"weeks", static_cast<DWORD>(m_nSynthWeeks));
            ProfilePutDword(config, L"SyntheticRestore", L"months", static_cast<DWORD>(m_nSynthMonths));
            ProfilePutDword(config, L"SyntheticRestore", L"years", static_cast<DWORD>(m_nSynthYears));
        }
    }
    m_pScript->AutoRefreshRstOnTabSwitch = IsDlgButtonChecked(IDC_ADV_AUTO_REFRESH) == BST_CHECKED ? 1 : 0;
    CPropertyPage::OnOK();
}

// The chosen folder is checked against the online devices before it is accepted. If the device
// file cannot be read the choice is dropped without a message, and on a conflict the old folder
// stays. An accepted folder is held in m_strDataDir until OnOK writes it.
void CPropAdvancedOptions::OnBrowseDataDir()
{
    CBrowseForFolder browser(m_hWnd, NULL, IDS_ADV_DATA_DIR_TITLE);
    browser.SetFlags(0x45);
    browser.SetSelectedFolder(m_strDataDir);
    if (!browser.SelectFolder())
        return;
    const CString chosen = browser.GetSelectedFolder();
    bool opened = false;
    const bool conflict = IsInOnlineDeviceFolder(chosen, &opened);
    if (!opened)
        return;
    if (conflict) {
        AfxMessageBox(IDS_ADV_DATA_DIR_CONFLICT, MB_OK | MB_ICONERROR);
        return;
    }
    m_strDataDir = chosen;
    SetDlgItemText(IDC_ADV_DATA_DIR, m_strDataDir);
}

void CPropAdvancedOptions::OnOpenExclusions()
{
    OpenAddress(SupportPath(SVC_FOLDER_CONFIG, "$prefix$Exc.ini"));
}

// ---- CPropDebugOptions ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropDebugOptions, CPropertyPage)
    ON_BN_CLICKED(IDC_DBG_TEMP_LOG, &CPropDebugOptions::OnOpenTempLog)
    ON_BN_CLICKED(IDC_DBG_DEBUG_LOG, &CPropDebugOptions::OnOpenDebugLog)
    ON_BN_CLICKED(IDC_DBG_CONFIG, &CPropDebugOptions::OnOpenConfig)
    ON_BN_CLICKED(IDC_DBG_PROMPT, &CPropDebugOptions::OnCommandPrompt)
END_MESSAGE_MAP()

CPropDebugOptions::CPropDebugOptions(CJobScript* pScript) : CPropertyPage(IDD_PROP_DEBUG), m_pScript(pScript)
{
}

void CPropDebugOptions::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DBG_LEVELS, m_levels);
}

BOOL CPropDebugOptions::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The check box style has to be set before rows are checked, because SetCheck works through
    // the state images that this style supplies.
    m_levels.SetExtendedStyle(LVS_EX_CHECKBOXES);
    m_levels.InsertColumn(0, L"", LVCFMT_LEFT, 240);
    int row = 0;
    for (const Level& level : kLevels) {
        const int item = m_levels.InsertItem(row++, level.pName);
        // The level number travels with the row, and OnOK reads it back from there.
        m_levels.SetItemData(item, level.dwLevel);
        m_levels.SetCheck(item, SvcIsMessageLevelEnabled(level.dwLevel));
    }
    SystemProfile system;
    // Stays FALSE when the system profile cannot be opened, so the box then shows unchecked.
    BOOL debug = FALSE;
    if (system.IsOpen())
        SvcGetProfileYesNo(system, Utf8(Message(0x10012)), Utf8(Message(0x10014)), FALSE, &debug);
    CheckDlgButton(IDC_DBG_MODE, debug ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CPropDebugOptions::OnOK()
{
    SystemProfile system;
    if (system.IsOpen()) {
        const CStringA levels = Utf8(Message(0x10011));
        // The whole section is rebuilt. Without the removal, a shorter new selection would leave
        // higher-numbered entries of the previous one behind.
        SvcRemoveProfileSection(system, levels);
        long counter = 0;
        for (int i = 0; i < m_levels.GetItemCount(); ++i) {
            if (!m_levels.GetCheck(i))
                continue;
            char key[32];
            // The counter moves on only for checked rows, so the keys run without gaps: with only
            // "Driver" and "Engine" checked the section holds debug.0 = 4 and debug.1 = 7.
            Txtsprintf(key, sizeof(key), "debug.%ld", counter++);
            SvcPutProfileDword(system, levels, key, static_cast<DWORD>(m_levels.GetItemData(i)));
        }
        // Debug mode sits in another section than the levels. It is stored as a yes, while an
        // unchecked box removes the key.
        const CStringA section = Utf8(Message(0x10012)), key = Utf8(Message(0x10014));
        if (IsDlgButtonChecked(IDC_DBG_MODE) == BST_CHECKED)
            SvcPutProfileYesNo(system, section, key, TRUE);
        else
            SvcRemoveProfileKey(system, section, key);
    }
    CPropertyPage::OnOK();
}

// Opens logs\syslog.txt below the data folder, unlike OnOpenDebugLog, which opens a file of the
// same name in the debug folder. Nothing happens when the data folder cannot be determined.
void CPropDebugOptions::OnOpenTempLog()
{
    char path[MAX_PATH * 3] = {};
    if (SvcGetPathMap(SVC_FOLDER_DATA, path) != 0)
        return;
    SvcAppendPathComponent(path, "logs");
    SvcAppendPathComponent(path, "syslog.txt");
    wchar_t wide[MAX_PATH * 2] = {};
    SvcUtf8ToUnicode(wide, path);
    OpenAddress(wide);
}

void CPropDebugOptions::OnOpenDebugLog()
{
    OpenAddress(SupportPath(SVC_FOLDER_DEBUG, "syslog.txt"));
}

void CPropDebugOptions::OnOpenConfig()
{
    OpenAddress(SupportPath(SVC_FOLDER_CONFIG, kConfigFile));
}

void CPropDebugOptions::OnCommandPrompt()
{
    // The system's command prompt by its full path, never one found along the search path.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const CString command = ProgramCommandLine(system, L"cmd.exe");
    StartProcessIfNotRunning(L"APPDATA", command, SupportFolder(SVC_FOLDER_DATA));
}

// ---- CPropSqlPassword -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropSqlPassword, CPropertyPage)
    ON_BN_CLICKED(IDC_SQL_LOGIN, &CPropSqlPassword::EnableLogin)
END_MESSAGE_MAP()

CPropSqlPassword::CPropSqlPassword(void*)
    : CPropertyPage(IDD_PROP_SQL_PASSWORD), m_bIntegrated(1), m_bLogin(1), m_strUser(L"sa")
{
    // Loaded in the constructor, so the members are filled before the base OnInitDialog makes its
    // first transfer. If the profile does not open, the initial values stand: integrated and login
    // both on, user "sa", no password.
    SystemProfile system;
    if (system.IsOpen()) {
        ProfileGetDword(system, L"sql", L"sqlIntegrated", m_bIntegrated);
        ProfileGetDword(system, L"sql", L"sqlLogin", m_bLogin);
        ProfileGetString(system, L"sql", L"sqlUser", m_strUser);
        ProfileGetEncodedString(system, L"sql", L"sqlPassword", m_strPassword);
    }
}

// Wipes the page's plain copy of the password, whether the page was confirmed or cancelled.
CPropSqlPassword::~CPropSqlPassword()
{
    WipeSecret(m_strPassword);
}

void CPropSqlPassword::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_SQL_INTEGRATED, m_bIntegrated);
    DDX_Check(pDX, IDC_SQL_LOGIN, m_bLogin);
    DDX_Text(pDX, IDC_SQL_USER, m_strUser);
    DDX_Text(pDX, IDC_SQL_PASSWORD, m_strPassword);
}

BOOL CPropSqlPassword::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    UpdateData(FALSE);
    EnableLogin();
    return TRUE;
}

// User and password can be edited only while the login box is checked. It reads all the fields
// first, so OnInitDialog has to fill the controls before calling it.
void CPropSqlPassword::EnableLogin()
{
    UpdateData(TRUE);
    EnableControl(this, IDC_SQL_USER, m_bLogin != 0);
    EnableControl(this, IDC_SQL_PASSWORD, m_bLogin != 0);
}

void CPropSqlPassword::OnOK()
{
    UpdateData(TRUE);
    SystemProfile system;
    if (system.IsOpen()) {
        // All four values are written even when the login is off, so a disabled user and password
        // are kept for later. The password must go through the encoded call, as the constructor
        // reads it with the matching decoding one.
        ProfilePutDword(system, L"sql", L"sqlIntegrated", static_cast<DWORD>(m_bIntegrated));
        ProfilePutDword(system, L"sql", L"sqlLogin", static_cast<DWORD>(m_bLogin));
        ProfilePutString(system, L"sql", L"sqlUser", m_strUser);
        ProfilePutEncodedString(system, L"sql", L"sqlPassword", m_strPassword);
    }
    CPropertyPage::OnOK();
}
