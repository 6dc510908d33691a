/*
 * Moves job settings between a CJobScript and the controls of the backup, copy, restore and
 * command pages. Each page holds a pointer to the host's script, fills its controls in
 * OnInitDialog and writes them back in OnOK, so these values stay unchanged when the sheet is
 * cancelled. The device is handled differently: ChooseDevice gets the script itself, and the page
 * rereads the path afterwards. Lists carry the script's numbers as item values, which the helpers
 * at the top translate. The command pages share a base class driven by tables that pair an edit
 * field, a browse button and a script member.
 */
#include "JobOptionPages.h"
#include "CBrowseForFolder.h"
#include "CMsgBox.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"

using namespace options;

namespace {

// The job filter follows the backup type: incremental and differential backups take only files
// with the archive attribute, full and snapshot backups every file.
void AdjustFilterToType(CJobScript* pScript, int nType)
{
    // The whole filter is read, two fields are changed and it is set again, so the user's other
    // filter settings survive.
    CFilter filter;
    pScript->GetJobFilter(filter);
    if (nType == 0 || nType == 3) {
        filter.RequiredAttributesEnable = 0;
        filter.RequiredAttributes = 0;
    } else if (nType == 1 || nType == 2) {
        filter.RequiredAttributesEnable = 1;
        filter.RequiredAttributes = FILE_ATTRIBUTE_ARCHIVE;
    } else {
        // A type outside 0 to 3 leaves the stored filter untouched.
        return;
    }
    pScript->SetJobFilter(filter);
}

// The item values are the numbers stored in BackupType. ShowTypeText and AdjustFilterToType branch
// on the same numbers, so a new type has to be added in all three.
void FillBackupTypes(CWnd* pPage)
{
    AddItem(pPage, IDC_BKOPT_TYPE, Text(IDS_BKTYPE_FULL), 0);
    AddItem(pPage, IDC_BKOPT_TYPE, Text(IDS_BKTYPE_INCREMENTAL), 1);
    AddItem(pPage, IDC_BKOPT_TYPE, Text(IDS_BKTYPE_DIFFERENTIAL), 2);
    AddItem(pPage, IDC_BKOPT_TYPE, Text(IDS_BKTYPE_SNAPSHOT), 3);
}

void ShowTypeText(CWnd* pPage)
{
    DWORD_PTR value = 0;
    // The id stays 0 without a selection or for an unknown value, and the old description is then
    // cleared.
    UINT id = 0;
    if (SelectedValue(pPage, IDC_BKOPT_TYPE, value)) {
        switch (value) {
        case 0: id = IDS_BKTYPE_FULL_DESC; break;
        case 1: id = IDS_BKTYPE_INCREMENTAL_DESC; break;
        case 2: id = IDS_BKTYPE_DIFFERENTIAL_DESC; break;
        case 3: id = IDS_BKTYPE_SNAPSHOT_DESC; break;
        default: break;
        }
    }
    pPage->SetDlgItemText(IDC_BKOPT_TYPE_DESC, id ? Text(id) : CString());
}

void ShowDevicePath(CWnd* pPage, CJobScript* pScript)
{
    CString path;
    pScript->GetDevicePath(path);
    pPage->SetDlgItemText(IDC_BKOPT_DEVICE, path);
}

// Stores the value of the list's selection; a list without one (the stored value matched no item)
// keeps the stored value.
void StoreSelection(CWnd* pPage, int nId, int& key)
{
    DWORD_PTR value = 0;
    if (SelectedValue(pPage, nId, value))
        key = static_cast<int>(value);
}

// Any nonzero value ticks the box, but CheckOf answers 1 for a tick, so a stored 5 comes back as 1
// after OK.
void SetCheckFrom(CWnd* pPage, int nId, int value)
{
    pPage->CheckDlgButton(nId, value ? BST_CHECKED : BST_UNCHECKED);
}

int CheckOf(CWnd* pPage, int nId)
{
    return pPage->IsDlgButtonChecked(nId) == BST_CHECKED ? 1 : 0;
}

} // namespace

// ---- CPropBackupOptions -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropBackupOptions, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_BKOPT_TYPE, &CPropBackupOptions::OnTypeChange)
    ON_CBN_SELCHANGE(IDC_BKOPT_WRITE_MODE, &CPropBackupOptions::OnWriteModeChange)
    ON_BN_CLICKED(IDC_BKOPT_CHOOSE_DEVICE, &CPropBackupOptions::OnSelectDevice)
END_MESSAGE_MAP()

CPropBackupOptions::CPropBackupOptions(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_BACKUP_OPTIONS), m_pScript(pScript), m_bEmptyFolder(0)
{
}

// Of this page's controls, just the empty folder box passes through UpdateData. The others are set
// and read directly, so an UpdateData call does not touch them.
void CPropBackupOptions::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_BKOPT_EMPTY_FOLDER, m_bEmptyFolder);
}

BOOL CPropBackupOptions::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    FillBackupTypes(this);
    AddItem(this, IDC_BKOPT_WRITE_MODE, Text(IDS_WRITE_OVERWRITE), 1);
    AddItem(this, IDC_BKOPT_WRITE_MODE, Text(IDS_WRITE_APPEND), 0);
    SetCheckFrom(this, IDC_BKOPT_COMPRESS, m_pScript->BackupCompressFiles);
    SetCheckFrom(this, IDC_BKOPT_VERIFY, m_pScript->BackupVerify);
    SetCheckFrom(this, IDC_BKOPT_ACL, m_pScript->BackupACL);
    SetCheckFrom(this, IDC_BKOPT_EJECT, m_pScript->BackupEjectMedia);
    SetCheckFrom(this, IDC_BKOPT_FORCE_FULL, m_pScript->BackupForceDatabaseFull);
    SetCheckFrom(this, IDC_OPT_DLM, m_pScript->BackupDeviceDLMEnable);
    m_bEmptyFolder = m_pScript->BackupEmptyFolder;
    // The box is disabled but keeps its tick, and OnOK still reads it, so the stored compression
    // setting is not lost while a tape is chosen.
    if (m_pScript->DeviceClassId.CompareNoCase(L"tape://") == 0)
        EnableControl(this, IDC_BKOPT_COMPRESS, false);
    if (IsWindows2000()) {
        // Hiding alone would not be enough: OnOK reads the box even when it is hidden, and the
        // cleared tick makes it store 0.
        ShowControl(this, IDC_OPT_VSS, false);
        CheckDlgButton(IDC_OPT_VSS, BST_UNCHECKED);
    } else {
        SetCheckFrom(this, IDC_OPT_VSS, m_pScript->BackupEnableVSS);
    }
    // For these device classes the write mode is hidden, yet its list is still filled and selected
    // below, so OnOK writes the stored mode back unchanged.
    if (m_pScript->DeviceClassId.CompareNoCase(L"ftpp://") == 0 || m_pScript->DeviceClassId.CompareNoCase(L"webp://") == 0) {
        ShowControl(this, IDC_BKOPT_WRITE_GROUP, false);
        ShowControl(this, IDC_BKOPT_WRITE_LABEL, false);
        ShowControl(this, IDC_BKOPT_WRITE_MODE_DESC, false);
        ShowControl(this, IDC_BKOPT_WRITE_MODE, false);
    }
    SelectByValue(this, IDC_BKOPT_WRITE_MODE, static_cast<DWORD_PTR>(m_pScript->BackupWriteMode));
    SelectByValue(this, IDC_BKOPT_TYPE, static_cast<DWORD_PTR>(m_pScript->BackupType));
    ShowDevicePath(this, m_pScript);
    const CString mb = Text(IDS_CHUNK_MB);
    // The item values are sizes in bytes: 0x100000 is 1,048,576, or 1 MB, and 0x400000 is 4 MB.
    // Zero stands for no chunks.
    AddItem(this, IDC_BKOPT_CHUNK, L"1" + mb, 0x100000);
    AddItem(this, IDC_BKOPT_CHUNK, L"2" + mb, 0x200000);
    AddItem(this, IDC_BKOPT_CHUNK, L"4" + mb, 0x400000);
    AddItem(this, IDC_BKOPT_CHUNK, Text(IDS_CHUNK_NONE), 0);
    // Going through DWORD keeps a negative int from being sign-extended when DWORD_PTR has 64
    // bits.
    SelectByValue(this, IDC_BKOPT_CHUNK, static_cast<DWORD_PTR>(static_cast<DWORD>(m_pScript->ChunkSize)));
    UpdateData(FALSE);
    // Selecting an item from code sends no CBN_SELCHANGE, so both handlers are called by hand to
    // fill the descriptions.
    OnWriteModeChange();
    OnTypeChange();
    return TRUE;
}

void CPropBackupOptions::OnTypeChange()
{
    ShowTypeText(this);
}

void CPropBackupOptions::OnWriteModeChange()
{
    DWORD_PTR value = 0;
    UINT id = 0;
    if (SelectedValue(this, IDC_BKOPT_WRITE_MODE, value))
        id = value == 0 ? IDS_WRITE_APPEND_DESC : value == 1 ? IDS_WRITE_OVERWRITE_DESC : 0;
    SetDlgItemText(IDC_BKOPT_WRITE_MODE_DESC, id ? Text(id) : CString());
}

void CPropBackupOptions::OnOK()
{
    UpdateData(TRUE);
    StoreSelection(this, IDC_BKOPT_TYPE, m_pScript->BackupType);
    StoreSelection(this, IDC_BKOPT_WRITE_MODE, m_pScript->BackupWriteMode);
    m_pScript->BackupCompressFiles = CheckOf(this, IDC_BKOPT_COMPRESS);
    m_pScript->BackupVerify = CheckOf(this, IDC_BKOPT_VERIFY);
    m_pScript->BackupACL = CheckOf(this, IDC_BKOPT_ACL);
    m_pScript->BackupEjectMedia = CheckOf(this, IDC_BKOPT_EJECT);
    m_pScript->BackupEnableVSS = CheckOf(this, IDC_OPT_VSS);
    m_pScript->BackupForceDatabaseFull = CheckOf(this, IDC_BKOPT_FORCE_FULL);
    m_pScript->BackupDeviceDLMEnable = CheckOf(this, IDC_OPT_DLM);
    m_pScript->BackupEmptyFolder = m_bEmptyFolder;
    StoreSelection(this, IDC_BKOPT_CHUNK, m_pScript->ChunkSize);
    // Must come after the type has been stored, since it works from the new value. Changing from
    // full (0) to incremental (1), for example, switches the required archive attribute on.
    AdjustFilterToType(m_pScript, m_pScript->BackupType);
    CPropertyPage::OnOK();
}

BOOL CPropBackupOptions::OnSetActive()
{
    // Edits are not lost here, because the base OnKillActive moved the box into its member when
    // the page was left. The device path is reread in case the script's device changed in the
    // meantime.
    UpdateData(FALSE);
    ShowDevicePath(this, m_pScript);
    return CPropertyPage::OnSetActive();
}

void CPropBackupOptions::OnSelectDevice()
{
    if (ChooseDevice(m_pScript, -1, NULL) == IDOK)
        ShowDevicePath(this, m_pScript);
}

// ---- CPropBackupOptionsVLW --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropBackupOptionsVLW, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_BKOPT_TYPE, &CPropBackupOptionsVLW::OnTypeChange)
    ON_BN_CLICKED(IDC_BKOPT_CHOOSE_DEVICE, &CPropBackupOptionsVLW::OnSelectDevice)
END_MESSAGE_MAP()

CPropBackupOptionsVLW::CPropBackupOptionsVLW(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_BACKUP_OPTIONS_VLW), m_pScript(pScript)
{
}

// This page offers a subset of the backup options. Its OnOK does not write compression,
// verification, write mode or chunk size, so the script keeps its values for them.
BOOL CPropBackupOptionsVLW::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    FillBackupTypes(this);
    SetCheckFrom(this, IDC_BKOPT_ACL, m_pScript->BackupACL);
    SetCheckFrom(this, IDC_BKOPT_FORCE_FULL, m_pScript->BackupForceDatabaseFull);
    if (IsWindows2000()) {
        ShowControl(this, IDC_OPT_VSS, false);
        CheckDlgButton(IDC_OPT_VSS, BST_UNCHECKED);
    } else {
        SetCheckFrom(this, IDC_OPT_VSS, m_pScript->BackupEnableVSS);
    }
    SelectByValue(this, IDC_BKOPT_TYPE, static_cast<DWORD_PTR>(m_pScript->BackupType));
    ShowDevicePath(this, m_pScript);
    OnTypeChange();
    return TRUE;
}

void CPropBackupOptionsVLW::OnTypeChange()
{
    ShowTypeText(this);
}

void CPropBackupOptionsVLW::OnOK()
{
    StoreSelection(this, IDC_BKOPT_TYPE, m_pScript->BackupType);
    m_pScript->BackupACL = CheckOf(this, IDC_BKOPT_ACL);
    m_pScript->BackupEnableVSS = CheckOf(this, IDC_OPT_VSS);
    m_pScript->BackupForceDatabaseFull = CheckOf(this, IDC_BKOPT_FORCE_FULL);
    // As on the full backup page, the filter has to follow the type just stored, or the job would
    // select files by the rule of the old type.
    AdjustFilterToType(m_pScript, m_pScript->BackupType);
    CPropertyPage::OnOK();
}

BOOL CPropBackupOptionsVLW::OnSetActive()
{
    ShowDevicePath(this, m_pScript);
    return CPropertyPage::OnSetActive();
}

void CPropBackupOptionsVLW::OnSelectDevice()
{
    if (ChooseDevice(m_pScript, -1, NULL) == IDOK)
        ShowDevicePath(this, m_pScript);
}

// ---- CPropCopyOptions -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropCopyOptions, CPropertyPage)
    ON_CBN_SELCHANGE(IDC_CPOPT_TYPE, &CPropCopyOptions::OnTypeChange)
END_MESSAGE_MAP()

CPropCopyOptions::CPropCopyOptions(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_COPY_OPTIONS), m_pScript(pScript), m_bVerify(0), m_bVSS(0), m_bDLM(0),
      m_bEmptyFolder(0), m_nOverwrite(0)
{
}

void CPropCopyOptions::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_CPOPT_VERIFY, m_bVerify);
    DDX_Check(pDX, IDC_OPT_VSS, m_bVSS);
    DDX_Check(pDX, IDC_OPT_DLM, m_bDLM);
    DDX_Check(pDX, IDC_CPOPT_EMPTY_FOLDER, m_bEmptyFolder);
    // The member receives the index of the button within its group, counted from this first one,
    // or -1 when none is checked. The order of the buttons in the dialog therefore matters to the
    // conversions in OnInitDialog and OnOK.
    DDX_Radio(pDX, IDC_CPOPT_OVERWRITE_ALWAYS, m_nOverwrite);
}

BOOL CPropCopyOptions::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    AddItem(this, IDC_CPOPT_TYPE, Text(IDS_COPYTYPE_NORMAL), 0);
    AddItem(this, IDC_CPOPT_TYPE, Text(IDS_COPYTYPE_MIRROR), 1);
    AddItem(this, IDC_CPOPT_TYPE, Text(IDS_COPYTYPE_SYNC), 2);
    SelectByValue(this, IDC_CPOPT_TYPE, static_cast<DWORD_PTR>(m_pScript->CopyType));
    m_bVerify = m_pScript->CopyVerify;
    m_bDLM = m_pScript->CopyDeviceDLMEnable;
    m_bEmptyFolder = m_pScript->CopyEmptyFolder;
    // On Windows 2000 m_bVSS keeps the 0 from the constructor, and OnOK stores that.
    if (IsWindows2000())
        ShowControl(this, IDC_OPT_VSS, false);
    else
        m_bVSS = m_pScript->CopyEnableVSS;
    // The button order differs from the script's numbering: stored 0 is button 1, stored 1 is
    // button 2, and anything else is button 0. OnOK reverses this, so a stored 2 survives the
    // round trip, while an unlisted 7 is saved as 2.
    m_nOverwrite = m_pScript->CopyFileExist == 0 ? 1 : m_pScript->CopyFileExist == 1 ? 2 : 0;
    UpdateData(FALSE);
    // Called by hand because SelectByValue triggers no change message; otherwise the description
    // would stay empty until the user picks a type.
    OnTypeChange();
    return TRUE;
}

void CPropCopyOptions::OnTypeChange()
{
    DWORD_PTR value = 0;
    UINT id = 0;
    if (SelectedValue(this, IDC_CPOPT_TYPE, value))
        id = value == 0 ? IDS_COPYTYPE_NORMAL_DESC : value == 1 ? IDS_COPYTYPE_MIRROR_DESC : value == 2 ? IDS_COPYTYPE_SYNC_DESC : 0;
    SetDlgItemText(IDC_CPOPT_TYPE_DESC, id ? Text(id) : CString());
}

BOOL CPropCopyOptions::OnSetActive()
{
    UpdateData(FALSE);
    return CPropertyPage::OnSetActive();
}

void CPropCopyOptions::OnOK()
{
    UpdateData(TRUE);
    StoreSelection(this, IDC_CPOPT_TYPE, m_pScript->CopyType);
    m_pScript->CopyEnableVSS = m_bVSS;
    m_pScript->CopyVerify = m_bVerify;
    m_pScript->CopyDeviceDLMEnable = m_bDLM;
    m_pScript->CopyEmptyFolder = m_bEmptyFolder;
    // The inverse of the mapping in OnInitDialog; change both together. With no button checked
    // (-1) the stored value stays.
    if (m_nOverwrite == 0)
        m_pScript->CopyFileExist = 2;
    else if (m_nOverwrite == 1)
        m_pScript->CopyFileExist = 0;
    else if (m_nOverwrite == 2)
        m_pScript->CopyFileExist = 1;
    CPropertyPage::OnOK();
}

// ---- CPropRestoreOptions ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropRestoreOptions, CPropertyPage)
    ON_BN_CLICKED(IDC_RSOPT_REDIRECTED, &CPropRestoreOptions::OnRedirectLocation)
    ON_BN_CLICKED(IDC_RSOPT_IN_PLACE, &CPropRestoreOptions::OnInPlaceLocation)
    ON_BN_CLICKED(IDC_RSOPT_BROWSE, &CPropRestoreOptions::OnBrowseRedirect)
END_MESSAGE_MAP()

CPropRestoreOptions::CPropRestoreOptions(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_RESTORE_OPTIONS), m_pScript(pScript), m_nOverwrite(0), m_nLocation(0), m_nFinalize(0),
      m_bACL(0), m_bEmptyFolder(0)
{
}

void CPropRestoreOptions::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_RSOPT_ACL, m_bACL);
    DDX_Text(pDX, IDC_RSOPT_REDIRECT, m_strRedirect);
    DDX_Radio(pDX, IDC_RSOPT_OVERWRITE_NEVER, m_nOverwrite);
    DDX_Radio(pDX, IDC_RSOPT_IN_PLACE, m_nLocation);
    DDX_Radio(pDX, IDC_RSOPT_FINALIZE, m_nFinalize);
    DDX_Check(pDX, IDC_RSOPT_EMPTY_FOLDER, m_bEmptyFolder);
}

BOOL CPropRestoreOptions::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_bACL = m_pScript->RestoreACL;
    m_strRedirect = m_pScript->RestoreRedirect;
    m_bEmptyFolder = m_pScript->RestoreEmptyFolder;
    // Here button and script numbers agree for 0 and 1, and any other stored value shows as button
    // 2.
    m_nOverwrite = m_pScript->RestoreFileExist == 0 ? 0 : m_pScript->RestoreFileExist == 1 ? 1 : 2;
    // The handlers are called directly because checking a radio button through DDX sends no click,
    // and the folder field would otherwise keep its initial enabled state.
    if (m_pScript->RestoreLocation == 0) {
        m_nLocation = 0;
        OnInPlaceLocation();
    } else if (m_pScript->RestoreLocation == 1) {
        m_nLocation = 1;
        OnRedirectLocation();
    } else {
        // An unknown location checks neither button, and OnOK then leaves RestoreLocation and
        // RestoreRedirect alone.
        m_nLocation = -1;
    }
    // The index is reversed against the script: button 0 means finalize (1) and button 1 means do
    // not (0). OnOK turns it back.
    m_nFinalize = m_pScript->RestoreFinalize == 0 ? 1 : 0;
    UpdateData(FALSE);
    return TRUE;
}

void CPropRestoreOptions::OnInPlaceLocation()
{
    EnableControl(this, IDC_RSOPT_REDIRECT, false);
    EnableControl(this, IDC_RSOPT_BROWSE, false);
}

void CPropRestoreOptions::OnRedirectLocation()
{
    EnableControl(this, IDC_RSOPT_REDIRECT, true);
    EnableControl(this, IDC_RSOPT_BROWSE, true);
}

void CPropRestoreOptions::OnBrowseRedirect()
{
    // Fetches the folder typed so far as the starting point for browsing. It also brings the other
    // members up to date, so that UpdateData(FALSE) below does not undo unsaved changes to them.
    UpdateData(TRUE);
    CBrowseForFolder browser(m_hWnd, NULL, IDS_REDIRECT_BROWSE_TITLE);
    browser.SetFlags(0x45);
    browser.SetSelectedFolder(m_strRedirect);
    if (browser.SelectFolder()) {
        m_strRedirect = browser.GetSelectedFolder();
        UpdateData(FALSE);
    }
}

BOOL CPropRestoreOptions::OnKillActive()
{
    // Reads the controls themselves, since the base call that updates the members comes last.
    // Returning FALSE holds the user on this page, both on a page change and on OK, until a folder
    // is given. The lookup relies on the ids of the location buttons being consecutive.
    if (GetCheckedRadioButton(IDC_RSOPT_IN_PLACE, IDC_RSOPT_REDIRECTED) == IDC_RSOPT_REDIRECTED) {
        CString folder;
        GetDlgItemText(IDC_RSOPT_REDIRECT, folder);
        if (folder.IsEmpty()) {
            AfxMessageBox(IDS_REDIRECT_EMPTY, MB_OK);
            GetDlgItem(IDC_RSOPT_REDIRECT)->SetFocus();
            return FALSE;
        }
    }
    return CPropertyPage::OnKillActive();
}

void CPropRestoreOptions::OnOK()
{
    UpdateData(TRUE);
    if (m_nOverwrite >= 0 && m_nOverwrite <= 2)
        m_pScript->RestoreFileExist = m_nOverwrite;
    if (m_nLocation == 0) {
        m_pScript->RestoreLocation = 0;
        // An in-place restore drops the folder, so a path left in the disabled field does not
        // reach the script.
        m_pScript->RestoreRedirect.Empty();
    } else if (m_nLocation == 1) {
        m_pScript->RestoreLocation = 1;
        m_pScript->RestoreRedirect = m_strRedirect;
    }
    if (m_nFinalize == 0)
        m_pScript->RestoreFinalize = 1;
    else if (m_nFinalize == 1)
        m_pScript->RestoreFinalize = 0;
    m_pScript->RestoreACL = m_bACL;
    m_pScript->RestoreEmptyFolder = m_bEmptyFolder;
    CPropertyPage::OnOK();
}

// ---- Commands before and after ----------------------------------------------------------------

CPropPrePostBase::CPropPrePostBase(UINT nTemplate, CJobScript* pScript, const Row* pRows, int nRows)
    : CPropertyPage(nTemplate), m_pScript(pScript), m_pRows(pRows), m_nRows(nRows)
{
}

BOOL CPropPrePostBase::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // pKey is a pointer to a CString member of CJobScript, so one loop serves every command page.
    // The row table is not copied and must outlive the page; the tables below are static.
    for (int i = 0; i < m_nRows; ++i)
        SetDlgItemText(m_pRows[i].nEdit, m_pScript->*(m_pRows[i].pKey));
    return TRUE;
}

void CPropPrePostBase::OnOK()
{
    // The command lines are stored as typed: the engine runs them as the job's account.
    for (int i = 0; i < m_nRows; ++i) {
        CString text;
        GetDlgItemText(m_pRows[i].nEdit, text);
        m_pScript->*(m_pRows[i].pKey) = text;
    }
    CPropertyPage::OnOK();
}

BOOL CPropPrePostBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The ids of the browse buttons come from the row table at run time, so they are matched here
    // and not in a message map. A click that matches no row goes on to the base class, which does
    // the normal dispatch.
    if (HIWORD(wParam) == BN_CLICKED) {
        for (int i = 0; i < m_nRows; ++i) {
            if (static_cast<int>(LOWORD(wParam)) == m_pRows[i].nBrowse) {
                Browse(m_pRows[i].nEdit);
                return TRUE;
            }
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CPropPrePostBase::Browse(int nEdit)
{
    CFileDialog dialog(TRUE, NULL, NULL, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, Text(IDS_PROGRAM_FILTER), this);
    // The dialog structure just points at this text, so the string has to live until DoModal
    // returns.
    const CString folder = ProgramFolder();
    dialog.m_ofn.lpstrInitialDir = folder;
    // The chosen path replaces the whole command line, including any arguments typed before. It
    // reaches the script when OnOK reads the fields.
    if (dialog.DoModal() == IDOK)
        SetDlgItemText(nEdit, dialog.GetPathName());
}

namespace {
// Each row holds the edit field, its browse button and the script member that stores the command.
const CPropPrePostBase::Row kBackupRows[] = {
    {IDC_PP_BACKUP_BEFORE, IDC_PP_BACKUP_BEFORE_BROWSE, &CJobScript::BackupRunBefore},
    {IDC_PP_BACKUP_AFTER, IDC_PP_BACKUP_AFTER_BROWSE, &CJobScript::BackupRunAfter}};
const CPropPrePostBase::Row kCopyRows[] = {
    {IDC_PP_COPY_BEFORE, IDC_PP_COPY_BEFORE_BROWSE, &CJobScript::CopyRunBefore},
    {IDC_PP_COPY_AFTER, IDC_PP_COPY_AFTER_BROWSE, &CJobScript::CopyRunAfter}};
const CPropPrePostBase::Row kRestoreRows[] = {
    {IDC_PP_RESTORE_BEFORE, IDC_PP_RESTORE_BEFORE_BROWSE, &CJobScript::RestoreRunBefore},
    {IDC_PP_RESTORE_AFTER, IDC_PP_RESTORE_AFTER_BROWSE, &CJobScript::RestoreRunAfter}};
// Copies rows of the three tables above and so must stay below them, because objects in one source
// file are initialized in order of definition.
const CPropPrePostBase::Row kAllRows[] = {kBackupRows[0], kBackupRows[1], kCopyRows[0], kCopyRows[1], kRestoreRows[0], kRestoreRows[1]};
} // namespace

// The last argument is the row count and must match the table: a smaller number leaves rows
// unfilled and unsaved, a larger one reads past the end.
CPropBackupPrePost::CPropBackupPrePost(CJobScript* pScript) : CPropPrePostBase(IDD_PROP_BACKUP_PREPOST, pScript, kBackupRows, 2) {}
CPropCopyPrePost::CPropCopyPrePost(CJobScript* pScript) : CPropPrePostBase(IDD_PROP_COPY_PREPOST, pScript, kCopyRows, 2) {}
CPropRestorePrePost::CPropRestorePrePost(CJobScript* pScript) : CPropPrePostBase(IDD_PROP_RESTORE_PREPOST, pScript, kRestoreRows, 2) {}
// Shows all six commands on one page; it uses the same script members as the three separate pages,
// so either way of editing changes the same settings.
CPropAllPrePost::CPropAllPrePost(CJobScript* pScript) : CPropPrePostBase(IDD_PROP_ALL_PREPOST, pScript, kAllRows, 6) {}
