// The retention job dialog and its two pages of rules.
#include "CBackupRetentionDlg.h"
#include "AppUtils.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "StartJobNow.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include "Vyxw32sup.h"
#include <memory>
#include <string>
#include "ResourceText.h"

namespace {

const int kGroomJobType = 7;
const char kConfigFile[] = "$prefix$config.ini";
const char kConfigSection[] = "configuration";
// The value under this key is the full script path in UTF-8, written by WriteLastRetentionScript
// and read back by ReadLastRetentionScript.
const char kLastScriptKey[] = "LastRetentionScript";

// Converts in two passes, first measuring and then filling. With length -1 both passes count the
// terminating zero, so "é" measures 3: two bytes and the terminator. A failed measurement gives an
// empty string.
std::string ToUtf8(const CString& text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, NULL, NULL);
    // Drops the terminator that the conversion wrote inside the string, so that size() matches the
    // text.
    out.resize(strlen(out.c_str()));
    return out;
}

// The reverse of ToUtf8, also in two passes; text that cannot be converted comes back empty, which
// ReadLastRetentionScript treats like a missing entry.
CString FromUtf8(const char* pszText)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, pszText, -1, NULL, 0);
    if (n <= 0)
        return CString();
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, pszText, -1, &out[0], n);
    return CString(out.c_str());
}

// Adds the texts in table order. The row index is what goes into the job script, so the order of a
// table is part of the file's meaning as long as the combo does not sort its rows.
void FillCombo(CComboBox& combo, const UINT* pIds, size_t nCount, int nSelect)
{
    combo.ResetContent();
    for (size_t i = 0; i < nCount; ++i)
        combo.AddString(LoadText(pIds[i]));
    combo.SetCurSel(nSelect);
}

void SetItemText(HWND hPage, UINT nId, UINT nTextId)
{
    ::SetDlgItemTextW(hPage, static_cast<int>(nId), LoadText(nTextId));
}

// An id without a control on the page is skipped, so the group tables can be walked without
// checks.
void EnableItem(HWND hPage, UINT nId, BOOL bEnable)
{
    if (HWND hItem = ::GetDlgItem(hPage, static_cast<int>(nId)))
        ::EnableWindow(hItem, bEnable);
}

// The decimal number at the start of the first four characters of the box (0 when none).
int ReadShortNumber(HWND hPage, UINT nId)
{
    // Room for four characters and the terminator: "12345" is read as 1234, "12a4" stops at the
    // letter and gives 12. The spins' upper limit of 999 fits with a digit to spare.
    wchar_t text[5] = L"";
    ::GetDlgItemTextW(hPage, static_cast<int>(nId), text, 5);
    int nValue = 0;
    for (const wchar_t* p = text; *p >= L'0' && *p <= L'9'; ++p)
        nValue = nValue * 10 + (*p - L'0');
    return nValue;
}

// The selected row, counted from 0, or CB_ERR (-1) when no row is selected.
int Selection(HWND hPage, UINT nId)
{
    return static_cast<int>(::SendDlgItemMessageW(hPage, static_cast<int>(nId), CB_GETCURSEL, 0, 0));
}

// An index outside the list clears the selection. The message sends no CBN_SELCHANGE, so callers
// must refresh dependent controls themselves.
void Select(HWND hPage, UINT nId, int nIndex)
{
    ::SendDlgItemMessageW(hPage, static_cast<int>(nId), CB_SETCURSEL, static_cast<WPARAM>(nIndex), 0);
}

// Gives exactly 1 or 0 for the script's flags; an indeterminate box counts as 0.
int Checked(HWND hPage, UINT nId)
{
    return ::IsDlgButtonChecked(hPage, static_cast<int>(nId)) == BST_CHECKED ? 1 : 0;
}

void Check(HWND hPage, UINT nId, BOOL bCheck)
{
    ::CheckDlgButton(hPage, static_cast<int>(nId), bCheck ? BST_CHECKED : BST_UNCHECKED);
}

// The row numbers carry meaning: OnSelectTypeChange takes 0 as age only, 1 as count only and 2 as
// both. Reordering a table here also changes what existing scripts select.
const UINT kSelectTypes[] = {IDS_RETENTION_SELECT_AGE, IDS_RETENTION_SELECT_COUNT, IDS_RETENTION_SELECT_BOTH};
const UINT kBackupTypes[] = {IDS_RETENTION_BACKUP_FULL, IDS_RETENTION_BACKUP_PARTIAL, IDS_RETENTION_BACKUP_ALL};
const UINT kAgeTypes[] = {IDS_RETENTION_AGE_HOURS, IDS_RETENTION_AGE_DAYS, IDS_RETENTION_AGE_WEEKS, IDS_RETENTION_AGE_MONTHS, IDS_RETENTION_AGE_YEARS};
// Row 1 is the one for which OnMediaTypeChange disables the must-go box.
const UINT kMediaTypes[] = {IDS_RETENTION_MEDIA_0, IDS_RETENTION_MEDIA_1, IDS_RETENTION_MEDIA_2};

const UINT kAgeGroup[] = {IDC_RETENTION_AGE_LABEL, IDC_RETENTION_AGE_TYPE, IDC_RETENTION_AGE_NUM, IDC_RETENTION_AGE_NUM_SPIN};
// Contains the warning and error limits as well, so enabling this group also enables their number
// boxes, whatever the check boxes say; OnSelectTypeChange corrects that afterwards.
const UINT kCountGroup[] = {IDC_RETENTION_COUNT_LABEL,       IDC_RETENTION_COUNT,          IDC_RETENTION_COUNT_SPIN,
                            IDC_RETENTION_ON_WARNINGS,       IDC_RETENTION_WARNINGS_LABEL, IDC_RETENTION_MAX_WARNINGS,
                            IDC_RETENTION_MAX_WARNINGS_SPIN, IDC_RETENTION_ON_ERRORS,      IDC_RETENTION_ERRORS_LABEL,
                            IDC_RETENTION_MAX_ERRORS,        IDC_RETENTION_MAX_ERRORS_SPIN};
const UINT kWarningsGroup[] = {IDC_RETENTION_MAX_WARNINGS, IDC_RETENTION_MAX_WARNINGS_SPIN, IDC_RETENTION_WARNINGS_LABEL};
const UINT kErrorsGroup[] = {IDC_RETENTION_MAX_ERRORS, IDC_RETENTION_MAX_ERRORS_SPIN, IDC_RETENTION_ERRORS_LABEL};

} // namespace

// ---- CGroomBasic -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGroomBasic, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_RETENTION_SELECT_TYPE, &CGroomBasic::OnSelectTypeChange)
    ON_CBN_SELCHANGE(IDC_RETENTION_BACKUP_TYPE, &CGroomBasic::OnBackupTypeChange)
    ON_CBN_SELCHANGE(IDC_RETENTION_AGE_TYPE, &CGroomBasic::OnAgeTypeChange)
    ON_EN_UPDATE(IDC_RETENTION_AGE_NUM, &CGroomBasic::OnUpdateAgeNum)
    ON_EN_UPDATE(IDC_RETENTION_COUNT, &CGroomBasic::OnUpdateCount)
    ON_EN_UPDATE(IDC_RETENTION_MAX_WARNINGS, &CGroomBasic::OnUpdateMaxWarnings)
    ON_EN_UPDATE(IDC_RETENTION_MAX_ERRORS, &CGroomBasic::OnUpdateMaxErrors)
    ON_BN_CLICKED(IDC_RETENTION_ON_WARNINGS, &CGroomBasic::OnWarningsClicked)
    ON_BN_CLICKED(IDC_RETENTION_ON_ERRORS, &CGroomBasic::OnErrorsClicked)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CGroomBasic::CGroomBasic() : CPropertyPage(IDD_RETENTION_BASIC), m_pDlg(NULL), m_bReload(FALSE)
{
}

void CGroomBasic::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RETENTION_SELECT_TYPE, m_cbSelectType);
    DDX_Control(pDX, IDC_RETENTION_BACKUP_TYPE, m_cbBackupType);
    DDX_Control(pDX, IDC_RETENTION_AGE_TYPE, m_cbAgeType);
    DDX_Control(pDX, IDC_RETENTION_AGE_NUM, m_editAgeNum);
    DDX_Control(pDX, IDC_RETENTION_AGE_NUM_SPIN, m_spinAgeNum);
    DDX_Control(pDX, IDC_RETENTION_COUNT, m_editCount);
    DDX_Control(pDX, IDC_RETENTION_COUNT_SPIN, m_spinCount);
    DDX_Control(pDX, IDC_RETENTION_ON_WARNINGS, m_chkWarnings);
    DDX_Control(pDX, IDC_RETENTION_ON_ERRORS, m_chkErrors);
    DDX_Control(pDX, IDC_RETENTION_MAX_WARNINGS, m_editMaxWarnings);
    DDX_Control(pDX, IDC_RETENTION_MAX_WARNINGS_SPIN, m_spinMaxWarnings);
    DDX_Control(pDX, IDC_RETENTION_MAX_ERRORS, m_editMaxErrors);
    DDX_Control(pDX, IDC_RETENTION_MAX_ERRORS_SPIN, m_spinMaxErrors);
}

BOOL CGroomBasic::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the control members; InitControls and
    // UpdateStates would otherwise work on members without a window.
    CPropertyPage::OnInitDialog();
    InitControls();
    UpdateStates();
    return TRUE;
}

// Gives the page its ranges, texts and starting values: age 1 with row 3 (months), count 10, both
// limits 0, and the last row in the other two combos. LoadPage replaces these values when the page
// is marked for reloading.
void CGroomBasic::InitControls()
{
    CSpinButtonCtrl* positive[] = {&m_spinAgeNum, &m_spinCount};
    const int positions[] = {1, 10};
    for (int i = 0; i < 2; ++i) {
        // The range comes before the position because a spin limits its position to the range it
        // holds at that moment. Age and count start at 1, so a rule of zero cannot be set with the
        // arrows.
        positive[i]->SetRange32(1, 999);
        positive[i]->SetBase(10);
        positive[i]->SetPos32(positions[i]);
    }
    CSpinButtonCtrl* counts[] = {&m_spinMaxWarnings, &m_spinMaxErrors};
    for (CSpinButtonCtrl* pSpin : counts) {
        // Unlike age and count, the limits may be 0.
        pSpin->SetRange32(0, 999);
        pSpin->SetBase(10);
        pSpin->SetPos32(0);
    }
    m_chkWarnings.SetCheck(BST_UNCHECKED);
    m_chkErrors.SetCheck(BST_UNCHECKED);
    SetItemText(m_hWnd, IDC_RETENTION_AGE_LABEL, IDS_RETENTION_AGE_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_COUNT_LABEL, IDS_RETENTION_COUNT_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_BACKUP_TYPE_LABEL, IDS_RETENTION_BACKUP_TYPE_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_SELECT_TYPE_LABEL, IDS_RETENTION_SELECT_TYPE_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_ON_WARNINGS, IDS_RETENTION_ON_WARNINGS);
    SetItemText(m_hWnd, IDC_RETENTION_ON_ERRORS, IDS_RETENTION_ON_ERRORS);
    SetItemText(m_hWnd, IDC_RETENTION_WARNINGS_LABEL, IDS_RETENTION_WARNINGS);
    SetItemText(m_hWnd, IDC_RETENTION_ERRORS_LABEL, IDS_RETENTION_ERRORS);
    FillCombo(m_cbSelectType, kSelectTypes, _countof(kSelectTypes), 2);
    FillCombo(m_cbBackupType, kBackupTypes, _countof(kBackupTypes), 2);
    FillCombo(m_cbAgeType, kAgeTypes, _countof(kAgeTypes), 3);
}

void CGroomBasic::EnableGroup(const UINT* pIds, size_t nCount, BOOL bEnable)
{
    for (size_t i = 0; i < nCount; ++i)
        EnableItem(m_hWnd, pIds[i], bEnable);
}

// Row 0 leaves the age controls enabled, row 1 the count controls, row 2 both. With no row
// selected (-1) both comparisons hold and both groups are enabled.
void CGroomBasic::OnSelectTypeChange()
{
    const int nType = m_cbSelectType.GetCurSel();
    const BOOL bAge = nType != 1;
    const BOOL bCount = nType != 0;
    EnableGroup(kAgeGroup, _countof(kAgeGroup), bAge);
    EnableGroup(kCountGroup, _countof(kCountGroup), bCount);
    // Enabling the count group has just enabled the limit boxes too, so the two handlers run again
    // and disable those whose check box is clear.
    if (bCount) {
        OnWarningsClicked();
        OnErrorsClicked();
    }
}

// The limit can be edited while its box is checked; the handler also runs without a click, to
// bring the controls in line with a loaded script.
void CGroomBasic::OnWarningsClicked()
{
    EnableGroup(kWarningsGroup, _countof(kWarningsGroup), m_chkWarnings.GetCheck() != BST_UNCHECKED);
}

void CGroomBasic::OnErrorsClicked()
{
    EnableGroup(kErrorsGroup, _countof(kErrorsGroup), m_chkErrors.GetCheck() != BST_UNCHECKED);
}

// The select type must come last. With row 0 and the warnings box checked, OnWarningsClicked
// enables the limit and OnSelectTypeChange then disables it with the whole count group; in the
// reverse order it would stay enabled.
void CGroomBasic::UpdateStates()
{
    OnWarningsClicked();
    OnErrorsClicked();
    OnSelectTypeChange();
}

// Takes the limits from the spin beside the edit, so the ranges set in InitControls are the one
// place where they are defined.
void CGroomBasic::Clamp(UINT nEdit, UINT nSpin)
{
    if (::GetDlgItem(m_hWnd, static_cast<int>(nEdit)) == NULL)
        return;
    int nLower = 0, nUpper = 0;
    ::SendDlgItemMessageW(m_hWnd, static_cast<int>(nSpin), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
    // Before the page gives its spins their ranges they hold the control's own reversed one.
    if (nLower > nUpper)
        return;
    // Correcting the text raises EN_UPDATE again and comes back here. That ends after one more
    // pass, because the corrected number is within the range: 1000 becomes 999, and 999 is left
    // alone.
    CBackupRetentionDlg::ClampToRange(m_hWnd, nEdit, nLower, nUpper);
}

// Runs on each change of the text, including the one LoadPage makes, so an age of 0 from a script
// appears as 1.
void CGroomBasic::OnUpdateAgeNum()
{
    Clamp(IDC_RETENTION_AGE_NUM, IDC_RETENTION_AGE_NUM_SPIN);
}

void CGroomBasic::OnUpdateCount()
{
    Clamp(IDC_RETENTION_COUNT, IDC_RETENTION_COUNT_SPIN);
}

void CGroomBasic::OnUpdateMaxWarnings()
{
    Clamp(IDC_RETENTION_MAX_WARNINGS, IDC_RETENTION_MAX_WARNINGS_SPIN);
}

void CGroomBasic::OnUpdateMaxErrors()
{
    Clamp(IDC_RETENTION_MAX_ERRORS, IDC_RETENTION_MAX_ERRORS_SPIN);
}

void CGroomBasic::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CPropertyPage::OnShowWindow(bShow, nStatus);
    // Loads the page once per mark. The mark is cleared first, so showing the page again later
    // keeps what the user has typed instead of fetching the script's values again.
    if (bShow && m_bReload && m_pDlg != NULL) {
        m_bReload = FALSE;
        m_pDlg->LoadPage(m_hWnd);
    }
}

// ---- CGroomAdvanced ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGroomAdvanced, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_RETENTION_MEDIA_TYPE, &CGroomAdvanced::OnMediaTypeChange)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CGroomAdvanced::CGroomAdvanced() : CPropertyPage(IDD_RETENTION_ADVANCED), m_pDlg(NULL), m_bReload(FALSE)
{
}

void CGroomAdvanced::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RETENTION_MEDIA_TYPE, m_cbMediaType);
    DDX_Control(pDX, IDC_RETENTION_ON_NAME, m_editOnName);
    DDX_Control(pDX, IDC_RETENTION_KEEP_FULL, m_chkKeepFull);
    DDX_Control(pDX, IDC_RETENTION_READ_ONLY, m_chkReadOnly);
    DDX_Control(pDX, IDC_RETENTION_MUST_GO, m_chkMustGo);
}

BOOL CGroomAdvanced::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    InitControls();
    // Filling the combo sends no CBN_SELCHANGE, so the state of the must-go box is set by a direct
    // call.
    OnMediaTypeChange();
    return TRUE;
}

// Starting values for a page that is not loaded from a script: must-go checked, the other two
// boxes clear, the last media row selected.
void CGroomAdvanced::InitControls()
{
    SetItemText(m_hWnd, IDC_RETENTION_MEDIA_TYPE_LABEL, IDS_RETENTION_MEDIA_TYPE_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_ON_NAME_LABEL, IDS_RETENTION_ON_NAME_LABEL);
    SetItemText(m_hWnd, IDC_RETENTION_KEEP_FULL, IDS_RETENTION_KEEP_FULL);
    SetItemText(m_hWnd, IDC_RETENTION_MUST_GO, IDS_RETENTION_MUST_GO);
    SetItemText(m_hWnd, IDC_RETENTION_READ_ONLY, IDS_RETENTION_READ_ONLY);
    m_chkKeepFull.SetCheck(BST_UNCHECKED);
    m_chkMustGo.SetCheck(BST_CHECKED);
    m_chkReadOnly.SetCheck(BST_UNCHECKED);
    FillCombo(m_cbMediaType, kMediaTypes, _countof(kMediaTypes), 2);
}

// Only the box's enabled state changes. Its check mark stays, and SaveRetentionScript stores it
// even while the box is disabled.
void CGroomAdvanced::OnMediaTypeChange()
{
    m_chkMustGo.EnableWindow(m_cbMediaType.GetCurSel() != 1);
}

void CGroomAdvanced::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CPropertyPage::OnShowWindow(bShow, nStatus);
    if (bShow && m_bReload && m_pDlg != NULL) {
        m_bReload = FALSE;
        m_pDlg->LoadPage(m_hWnd);
    }
}

// ---- CBackupRetentionDlg -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackupRetentionDlg, CDialog)
    ON_BN_CLICKED(IDC_RETENTION_RUN_NOW, &CBackupRetentionDlg::OnRunNow)
    ON_BN_CLICKED(IDC_RETENTION_NEW, &CBackupRetentionDlg::OnNewScript)
    ON_BN_CLICKED(IDC_RETENTION_OPEN, &CBackupRetentionDlg::OnOpenScript)
    ON_BN_CLICKED(IDC_RETENTION_SAVE_AS, &CBackupRetentionDlg::OnSaveScriptAs)
END_MESSAGE_MAP()

CBackupRetentionDlg::CBackupRetentionDlg(CWnd* pParent) : CDialog(IDD_RETENTION, pParent)
{
    // Without an application context the script still gets its job type, and its other fields stay
    // as CJobScript built them.
    if (IAppContext* pApp = AppContext())
        pApp->InitScriptDefaults(m_script, kGroomJobType);
    else
        m_script.JobType = kGroomJobType;
}

CBackupRetentionDlg::~CBackupRetentionDlg()
{
}

void CBackupRetentionDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RETENTION_PATH, m_pathBox);
}

// The order matters: InitTexts finds the script path, LoadScriptFile reads that file and marks the
// pages, and the sheet is created last, so its first page is shown with the script's values.
BOOL CBackupRetentionDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The page structures keep bare pointers to these texts, so the strings must outlive this
    // function. Each opening of the dialog loads them again and sets the pointers anew.
    static CString s_basicTitle, s_advancedTitle;
    s_basicTitle = LoadText(IDS_RETENTION_BASIC);
    s_advancedTitle = LoadText(IDS_RETENTION_ADVANCED);
    // Without this flag the tab would show the caption of the page's dialog template and ignore
    // pszTitle.
    m_basic.m_psp.dwFlags |= PSP_USETITLE;
    m_basic.m_psp.pszTitle = s_basicTitle;
    m_advanced.m_psp.dwFlags |= PSP_USETITLE;
    m_advanced.m_psp.pszTitle = s_advancedTitle;
    InitTexts();
    LoadScriptFile();
    m_sheet.AddPage(&m_basic);
    m_sheet.AddPage(&m_advanced);
    // Set before Create, because showing the first page runs its OnShowWindow, which loads nothing
    // while the pointer is NULL.
    m_basic.m_pDlg = this;
    m_advanced.m_pDlg = this;
    if (m_sheet.Create(this, WS_CHILD | WS_VISIBLE, 0)) {
        // Lets the Tab key move from the dialog into the controls of the sheet's pages.
        m_sheet.ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        m_sheet.ModifyStyle(0, WS_TABSTOP);
        CRect place;
        // The placeholder control gives the position only; the sheet keeps its own size. Its
        // corner goes 7 pixels up and left of the placeholder's: 20,30 becomes 13,23.
        if (CWnd* pPlace = GetDlgItem(IDC_RETENTION_SHEET)) {
            pPlace->GetWindowRect(&place);
            ScreenToClient(&place);
            m_sheet.SetWindowPos(NULL, place.left - 7, place.top - 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return TRUE;
}

void CBackupRetentionDlg::InitTexts()
{
    SetWindowText(LoadText(IDS_RETENTION_TITLE));
    SetItemText(m_hWnd, IDC_RETENTION_PATH_LABEL, IDS_SCHEDULE_COL_NAME);
    // Has to run before the path box is filled, since it sets m_strScriptPath.
    ReadLastRetentionScript();
    m_pathBox.SetWindowText(m_strScriptPath);
    SetItemText(m_hWnd, IDC_RETENTION_NEW, IDS_RETENTION_NEW);
    SetItemText(m_hWnd, IDC_RETENTION_OPEN, IDS_RETENTION_OPEN);
    SetItemText(m_hWnd, IDC_RETENTION_RUN_NOW, IDS_RETENTION_RUN_NOW);
    SetItemText(m_hWnd, IDC_RETENTION_SAVE_AS, IDS_RETENTION_SAVE_AS);
}

// Returns the full path and hands the bare name back through strName. The extension comes from the
// application's OEM data, or is "scr" without an application context.
CString CBackupRetentionDlg::DefaultScriptPath(CString& strName)
{
    strName = LoadText(IDS_RETENTION_DEFAULT_NAME);
    IAppContext* pApp = AppContext();
    CString path;
    path.Format(L"%s\\%s.%s", static_cast<LPCTSTR>(GetPathMap(SVC_FOLDER_RETENTION_JOBS)), static_cast<LPCTSTR>(strName),
                pApp != NULL ? pApp->Oem().oemScriptExt : L"scr");
    return path;
}

// Sets both the path and the name. The remembered path is used if it still leads to a file; an
// unreadable configuration, an empty entry, a deleted file or a directory all end at the default
// path.
void CBackupRetentionDlg::ReadLastRetentionScript()
{
    CString value;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kConfigFile, &profile) == 0) {
        std::unique_ptr<char[]> buffer(new char[1024]());
        if (SvcGetProfileString(profile, kConfigSection, kLastScriptKey, "", 1024, buffer.get()) == 0)
            value = FromUtf8(buffer.get());
        SvcReleaseProfile(profile);
    }
    if (!value.IsEmpty()) {
        // Assigned before the check because UpdateScriptName works on the member; if the check
        // fails, the default below overwrites it.
        m_strScriptPath = value;
        const DWORD dwAttributes = ::GetFileAttributesW(value);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            UpdateScriptName();
            return;
        }
    }
    m_strScriptPath = DefaultScriptPath(m_strScriptName);
}

// Failure is silent: a configuration that cannot be opened does not stop the script from being
// saved.
void CBackupRetentionDlg::WriteLastRetentionScript()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kConfigFile, &profile) != 0)
        return;
    SvcPutProfileString(profile, kConfigSection, kLastScriptKey, ToUtf8(m_strScriptPath).c_str());
    SvcReleaseProfile(profile);
}

// The name is what lies between the last backslash and the last dot: "C:\Jobs\weekly.old.scr"
// gives "weekly.old". A path without a backslash or a dot is handled too.
void CBackupRetentionDlg::UpdateScriptName()
{
    const int nSlash = m_strScriptPath.ReverseFind(L'\\');
    m_strScriptName = nSlash >= 0 ? m_strScriptPath.Mid(nSlash + 1) : m_strScriptPath;
    const int nDot = m_strScriptName.ReverseFind(L'.');
    if (nDot >= 0)
        m_strScriptName = m_strScriptName.Left(nDot);
}

// A file that does not exist is no error, as with a default path never saved before: the script
// keeps its values and the pages are not marked.
void CBackupRetentionDlg::LoadScriptFile()
{
    WIN32_FIND_DATAW found = {};
    HANDLE hFind = ::FindFirstFileW(m_strScriptPath, &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    ::FindClose(hFind);
    const DWORD rc = m_script.LoadScript(m_strScriptPath);
    if (rc != 0) {
        // The file stays as it is: the dialog never saves over a script it could not read.
        m_strUnloadable = m_strScriptPath;
        theMsgBox.ErrorText(LoadText(IDS_RETENTION_LOAD_FAILED) + L"\n" + m_strScriptPath + L"\n\n" + CMsgBox::ErrorCodeText(rc), this);
    } else if (m_strUnloadable.CompareNoCase(m_strScriptPath) == 0) {
        m_strUnloadable.Empty();
    }
    // The pages may have no window yet, so they are only marked here and fetch the values in
    // OnShowWindow. This also happens after a failed load.
    m_basic.m_bReload = TRUE;
    m_advanced.m_bReload = TRUE;
}

void CBackupRetentionDlg::ClampToRange(HWND hPage, UINT nItem, int nLower, int nUpper)
{
    BOOL bOk = FALSE;
    // An empty box or a number too large to convert reads as 0. An emptied age box therefore turns
    // into 1 at once, while an emptied limit, whose lower bound is 0, stays empty.
    const int nValue = static_cast<int>(::GetDlgItemInt(hPage, static_cast<int>(nItem), &bOk, FALSE));
    if (nValue > nUpper)
        ::SetDlgItemInt(hPage, static_cast<int>(nItem), static_cast<UINT>(nUpper), TRUE);
    else if (nValue < nLower)
        ::SetDlgItemInt(hPage, static_cast<int>(nItem), static_cast<UINT>(nLower), TRUE);
}

// Copies the script's values into one page, recognised by its window handle; SaveRetentionScript
// is the opposite direction, and a new field needs a line in both.
void CBackupRetentionDlg::LoadPage(HWND hPage)
{
    // The NULL test is needed because a page not yet created also has a NULL handle and would
    // match.
    if (hPage != NULL && hPage == m_basic.GetSafeHwnd()) {
        ::SetDlgItemInt(hPage, IDC_RETENTION_COUNT, static_cast<UINT>(m_script.GroomCount), TRUE);
        ::SetDlgItemInt(hPage, IDC_RETENTION_AGE_NUM, static_cast<UINT>(m_script.GroomAgeNum), TRUE);
        ::SetDlgItemInt(hPage, IDC_RETENTION_MAX_WARNINGS, static_cast<UINT>(m_script.GroomMaxWarnings < 1 ? 0 : m_script.GroomMaxWarnings), TRUE);
        ::SetDlgItemInt(hPage, IDC_RETENTION_MAX_ERRORS, static_cast<UINT>(m_script.GroomMaxErrors < 1 ? 0 : m_script.GroomMaxErrors), TRUE);
        Check(hPage, IDC_RETENTION_ON_WARNINGS, m_script.GroomOnWarnings);
        Check(hPage, IDC_RETENTION_ON_ERRORS, m_script.GroomOnErrors);
        Select(hPage, IDC_RETENTION_SELECT_TYPE, m_script.GroomSelectType);
        Select(hPage, IDC_RETENTION_BACKUP_TYPE, m_script.GroomBackupType);
        Select(hPage, IDC_RETENTION_AGE_TYPE, m_script.GroomAgeType);
    } else if (hPage != NULL && hPage == m_advanced.GetSafeHwnd()) {
        Select(hPage, IDC_RETENTION_MEDIA_TYPE, m_script.GroomMediaType);
        ::SetDlgItemTextW(hPage, IDC_RETENTION_ON_NAME, m_script.GroomOnName);
        // The box says the opposite of the field: it is checked when GroomDeleteFull is 0.
        // SaveRetentionScript turns it round again.
        Check(hPage, IDC_RETENTION_KEEP_FULL, m_script.GroomDeleteFull == 0);
        Check(hPage, IDC_RETENTION_MUST_GO, m_script.GroomBkpMustGo);
        Check(hPage, IDC_RETENTION_READ_ONLY, m_script.GroomReadOnly);
    } else {
        return;
    }
    // Setting checks and selections from code sends no click or selection messages, so the enabled
    // states are brought up to date here.
    UpdatePageStates();
}

void CBackupRetentionDlg::UpdatePageStates()
{
    if (m_basic.GetSafeHwnd() != NULL)
        m_basic.UpdateStates();
    if (m_advanced.GetSafeHwnd() != NULL)
        m_advanced.OnMediaTypeChange();
}

DWORD CBackupRetentionDlg::SaveRetentionScript()
{
    // A page gets its window when it is first shown. One the user never opened has no handle, and
    // its fields keep the values the script already holds.
    const HWND hBasic = m_basic.GetSafeHwnd();
    if (hBasic != NULL) {
        m_script.GroomCount = ReadShortNumber(hBasic, IDC_RETENTION_COUNT);
        m_script.GroomAgeNum = ReadShortNumber(hBasic, IDC_RETENTION_AGE_NUM);
        m_script.GroomSelectType = Selection(hBasic, IDC_RETENTION_SELECT_TYPE);
        m_script.GroomBackupType = Selection(hBasic, IDC_RETENTION_BACKUP_TYPE);
        m_script.GroomAgeType = Selection(hBasic, IDC_RETENTION_AGE_TYPE);
        m_script.GroomOnWarnings = Checked(hBasic, IDC_RETENTION_ON_WARNINGS);
        m_script.GroomOnErrors = Checked(hBasic, IDC_RETENTION_ON_ERRORS);
        m_script.GroomMaxWarnings = ReadShortNumber(hBasic, IDC_RETENTION_MAX_WARNINGS);
        m_script.GroomMaxErrors = ReadShortNumber(hBasic, IDC_RETENTION_MAX_ERRORS);
    }
    const HWND hAdvanced = m_advanced.GetSafeHwnd();
    if (hAdvanced != NULL) {
        m_script.GroomMediaType = Selection(hAdvanced, IDC_RETENTION_MEDIA_TYPE);
        CString name;
        m_advanced.GetDlgItemText(IDC_RETENTION_ON_NAME, name);
        m_script.GroomOnName = name;
        m_script.GroomDeleteFull = Checked(hAdvanced, IDC_RETENTION_KEEP_FULL) ? 0 : 1;
        m_script.GroomBkpMustGo = Checked(hAdvanced, IDC_RETENTION_MUST_GO);
        m_script.GroomReadOnly = Checked(hAdvanced, IDC_RETENTION_READ_ONLY);
    }
    // The result if the save below is skipped: a path whose load failed is reported as an error
    // and its file is left alone.
    DWORD rc = ERROR_FILE_INVALID;
    // Compared without regard to case, as Windows file names are, so the same path typed
    // differently is still blocked.
    if (m_strUnloadable.IsEmpty() || m_strUnloadable.CompareNoCase(m_strScriptPath) != 0) {
        // The path is remembered before the file is written, so it is kept even when SaveScript
        // then fails.
        WriteLastRetentionScript();
        UpdateScriptName();
        // The session is named after the file: saving to "nightly.scr" stores "nightly", replacing
        // the name the script had.
        m_script.SessionName = m_strScriptName;
        CString path = m_strScriptPath;
        rc = m_script.SaveScript(path);
    }
    if (rc != 0)
        theMsgBox.ErrorText(LoadText(IDS_RETENTION_SAVE_FAILED) + L"\n" + m_strScriptPath + L"\n\n" + CMsgBox::ErrorCodeText(rc), this);
    return rc;
}

// New and Open both use the open dialog, Save As the save dialog. Nothing in the job changes until
// the file is chosen and, for New, the question is answered with yes.
void CBackupRetentionDlg::ChooseScriptFile(int nMode)
{
    IAppContext* pApp = AppContext();
    const CString filter = pApp != NULL ? pApp->GetScriptFilter() : CString();
    const CString ext = pApp != NULL ? CString(pApp->Oem().oemScriptExt) : CString(L"scr");
    CString folder = GetPathMap(SVC_FOLDER_RETENTION_JOBS);
    const BOOL bSave = nMode == 2;
    // Save As starts in the current script's folder with its name filled in; the other modes start
    // in the retention folder.
    if (bSave) {
        const int nSlash = m_strScriptPath.ReverseFind(L'\\');
        if (nSlash >= 0)
            folder = m_strScriptPath.Left(nSlash);
    }
    CFileDialog dlg(!bSave, ext, NULL, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, this, 0, TRUE);
    // Replaces the dialog's own file name buffer with a longer one. It must stay alive as long as
    // dlg is used, as must the folder string below.
    wchar_t szFile[1024] = L"";
    if (bSave)
        wcsncpy_s(szFile, m_strScriptName, _TRUNCATE);
    dlg.m_ofn.lpstrFile = szFile;
    dlg.m_ofn.nMaxFile = 1024;
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    if (nMode == 0 && theMsgBox.Question(IDS_RETENTION_ASK_NEW, this, MB_YESNO) != IDYES)
        return;
    m_strScriptName = dlg.GetFileTitle();
    // SaveRetentionScript and LoadScriptFile both work on this member, so it is set before either
    // runs. After a failed Save As the new path stays in the dialog.
    m_strScriptPath = dlg.GetPathName();
    m_pathBox.SetWindowText(m_strScriptPath);
    if (bSave) {
        // A successful Save As closes the dialog with IDCANCEL; only Run now ends it with IDOK.
        // After a failure the dialog stays open for another try.
        if (SaveRetentionScript() == 0)
            CDialog::OnCancel();
        return;
    }
    if (nMode == 1) {
        LoadScriptFile();
    } else {
        // Copying an unused script clears the old rules before the defaults are applied.
        // m_strUnloadable is not reset, so New on a file that could not be read still cannot be
        // saved over it.
        std::unique_ptr<CJobScript> fresh(new CJobScript);
        m_script.CopyFrom(*fresh);
        if (pApp != NULL)
            pApp->InitScriptDefaults(m_script, kGroomJobType);
        else
            m_script.JobType = kGroomJobType;
    }
    // Pages with a window are filled at once; an advanced page not opened so far is marked and
    // gets the values when first shown.
    if (m_basic.GetSafeHwnd() != NULL) {
        LoadPage(m_basic.GetSafeHwnd());
        m_advanced.m_bReload = TRUE;
    }
    if (m_advanced.GetSafeHwnd() != NULL) {
        LoadPage(m_advanced.GetSafeHwnd());
        m_basic.m_bReload = TRUE;
    }
    UpdatePageStates();
}

void CBackupRetentionDlg::OnRunNow()
{
    IAppContext* pApp = AppContext();
    // A missing application context is answered like a running job, with the same message and
    // before anything is saved.
    if (pApp == NULL || pApp->IsJobRunning()) {
        theMsgBox.Error(IDS_JOB_RUNNING, this);
        return;
    }
    // A script that could not be saved is not started: the engine would run an older file.
    if (SaveRetentionScript() != 0)
        return;
    // The job is started by path, so the pages' values reach it through the file just saved.
    StartJobNow(m_strScriptPath, FALSE);
    CDialog::OnOK();
}
