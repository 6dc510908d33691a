// The start-up wizard's welcome, main, job-kind and opener pages.
#include "StartPages.h"
#include "CBackupSettings.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "CSuperWiz.h"
#include "Profile.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include "Vyxw32sup.h"

// ---------------------------------------------------------------------------------------------
// Tile pages

BEGIN_MESSAGE_MAP(CSWizTilePage, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizTilePage::CSWizTilePage(UINT nTemplate, UINT nTilesId, UINT nTitleId, CSuperWiz* pWizard)
    : CEmbeddedDialog(nTemplate, NULL), m_nCheckId(0), m_pWizard(pWizard), m_tiles(150, 120, 64), m_bAnchorsAdded(FALSE),
      m_nTilesId(nTilesId), m_nTitleId(nTitleId)
{
}

// The welcome and main pages both carry the start-up check box, and either one can change the
// setting. It is therefore read again at each show, so that the box does not keep a state
// overtaken on the other page. An m_nCheckId of 0 means that the page has no such box.
void CSWizTilePage::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    IAppContext* pApp = AppContext();
    if (bShow && m_nCheckId != 0 && pApp != NULL)
        CheckDlgButton(m_nCheckId, pApp->StartupWizardSetting() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Runs the set-up common to the tile pages; derived pages supply only FillTiles and InitTexts.
// Both are called after the title and the tile control are subclassed, because they work through
// m_title and m_tiles.
BOOL CSWizTilePage::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The anchors stay with the C++ object if the window is made again, so they are added once.
    // The subclassing below is tied to the window and has to be repeated.
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(m_nTilesId, 0, 0, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(m_nTitleId, this);
    m_tiles.SubclassDlgItem(m_nTilesId, this);
    SetupWizardTiles(m_tiles, FALSE);
    FillTiles();
    InitTexts();
    return TRUE;
}

// The item data has two uses: it selects the icon here and tells OnTileActivated which tile was
// pressed. Values from kTileIcons upwards, or a missing application context, give image -1 while
// the tile still works.
void CSWizTilePage::AddTile(UINT nTitle, UINT nText, DWORD_PTR dwData)
{
    IAppContext* pApp = AppContext();
    // The range test comes before TileIcon, so an index outside the icon table is not passed on.
    const int nImage = pApp != NULL && dwData < static_cast<DWORD_PTR>(IAppContext::kTileIcons) ? pApp->TileIcon(dwData) : -1;
    const int nIndex = m_tiles.InsertItemFromResources(-1, nTitle, nText, nImage);
    m_tiles.SetItemData(nIndex, dwData);
}

BOOL CSWizTilePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != NULL && pHeader->idFrom == m_nTilesId && (pHeader->code == static_cast<UINT>(TILEN_ACTIVATE) || pHeader->code == NM_CLICK)) {
        *pResult = 0;
        const NMTILECTRL* pTile = reinterpret_cast<const NMTILECTRL*>(lParam);
        // A double click's first press has acted through NM_CLICK: its activation (a mouse hit,
        // unlike Enter's) acts no second time.
        const bool bSecondAct = pHeader->code == static_cast<UINT>(TILEN_ACTIVATE) && (pTile->dwHitFlags & TILEHT_ONITEM) != 0;
        // Only the item data is handed on, not the position, so a page may leave out or reorder
        // tiles without changing its handler.
        if (pTile->iItem >= 0 && !bSecondAct)
            OnTileActivated(pTile->dwItemData);
        return TRUE;
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}

// Saves the box at once, without waiting for the wizard to finish. The running program's copy of
// the setting follows only when the profile write succeeded; after a failure the old value stays,
// and OnShowWindow puts it back into the box at the next show.
void CSWizTilePage::OnStartupWizardCheck(UINT nCheckId)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return;
    const DWORD dwValue = IsDlgButtonChecked(nCheckId) == BST_CHECKED ? 1 : 0;
    if (ProfilePutDword(profile, L"configuration", L"StartupWizard", dwValue) == 0)
        if (IAppContext* pApp = AppContext())
            pApp->SetStartupWizardSetting(dwValue);
    // Reached whether or not the write succeeded, so the allocated profile is released either way.
    SvcReleaseProfile(profile);
}

// ---------------------------------------------------------------------------------------------
// Welcome

CSWizExecWelcome::CSWizExecWelcome(CSuperWiz* pWizard)
    : CSWizTilePage(IDD_SWIZ_WELCOME, IDC_SWIZ_WELCOME_TILES, IDC_SWIZ_WELCOME_TITLE, pWizard), m_nChoice(0)
{
    // Set in the constructor, before any window exists, so that the first OnShowWindow already
    // finds it.
    m_nCheckId = IDC_SWIZ_WELCOME_AT_START;
}

void CSWizExecWelcome::FillTiles()
{
    AddTile(IDS_SWIZ_GO_ON, IDS_SWIZ_GO_ON_TEXT, 0);
    AddTile(IDS_SWIZ_LEAVE, IDS_SWIZ_LEAVE_TEXT, 1);
}

void CSWizExecWelcome::InitTexts()
{
    // The context can be missing, and the title is then built with an empty product name and
    // version. With one, major 3 and minor 2 give "3.2".
    IAppContext* pApp = AppContext();
    CString strVersion, strTitle;
    if (pApp != NULL)
        strVersion.Format(L"%d.%d", static_cast<int>(pApp->Oem().oemMajorVersion.value), static_cast<int>(pApp->Oem().oemMinorVersion.value));
    strTitle.Format(LoadText(IDS_SWIZ_WELCOME_TITLE), pApp != NULL ? pApp->Oem().oemProductName : L"", strVersion.GetString());
    SetPageTitle(m_title, strTitle);
    SetDlgItemText(IDC_SWIZ_WELCOME_AT_START, LoadText(IDS_SWIZ_AT_START));
    CheckDlgButton(IDC_SWIZ_WELCOME_AT_START, pApp != NULL && pApp->StartupWizardSetting() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The item data is itself the choice: 0 goes on, 1 leaves. It is stored before OnNext so that the
// wizard finds the new value when it decides what follows.
void CSWizExecWelcome::OnTileActivated(DWORD_PTR dwData)
{
    if (dwData > 1)
        return;
    m_nChoice = static_cast<int>(dwData);
    m_pWizard->OnNext();
}

BOOL CSWizExecWelcome::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_WELCOME_AT_START && HIWORD(wParam) == BN_CLICKED) {
        OnStartupWizardCheck(IDC_SWIZ_WELCOME_AT_START);
        return TRUE;
    }
    return CSWizTilePage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Main choice

CSWizExecMain::CSWizExecMain(CSuperWiz* pWizard)
    : CSWizTilePage(IDD_SWIZ_MAIN, IDC_SWIZ_MAIN_TILES, IDC_SWIZ_MAIN_TITLE, pWizard), m_nChoice(0)
{
    m_nCheckId = IDC_SWIZ_MAIN_AT_START;
}

BOOL CSWizExecMain::OnSetActive()
{
    UpdateData(TRUE);
    return 1;
}

void CSWizExecMain::FillTiles()
{
    AddTile(IDS_SWIZ_BACK_UP, IDS_SWIZ_BACK_UP_TEXT, 2);
    AddTile(IDS_SWIZ_RESTORE, IDS_SWIZ_RESTORE_TEXT, 3);
    AddTile(IDS_SWIZ_OPEN, IDS_SWIZ_OPEN_TEXT, 4);
}

void CSWizExecMain::InitTexts()
{
    SetPageTitle(m_title, IDS_SWIZ_MAIN_TITLE);
    SetDlgItemText(IDC_SWIZ_MAIN_AT_START, LoadText(IDS_SWIZ_AT_START));
    IAppContext* pApp = AppContext();
    CheckDlgButton(IDC_SWIZ_MAIN_AT_START, pApp != NULL && pApp->StartupWizardSetting() == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// The choice numbers do not follow the order of the tiles: back up (2) gives 0, restore (3) gives
// 2 and open (4) gives 1. Unknown item data returns before OnNext, so the page stays and the old
// choice is kept.
void CSWizExecMain::OnTileActivated(DWORD_PTR dwData)
{
    switch (dwData) {
    case 2:
        m_nChoice = 0;
        break;
    case 3:
        m_nChoice = 2;
        break;
    case 4:
        m_nChoice = 1;
        break;
    default:
        return;
    }
    m_pWizard->OnNext();
}

BOOL CSWizExecMain::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_MAIN_AT_START && HIWORD(wParam) == BN_CLICKED) {
        OnStartupWizardCheck(IDC_SWIZ_MAIN_AT_START);
        return TRUE;
    }
    return CSWizTilePage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Job kind

CSWizExecBackup::CSWizExecBackup(CSuperWiz* pWizard)
    : CSWizTilePage(IDD_SWIZ_KIND, IDC_SWIZ_KIND_TILES, IDC_SWIZ_KIND_TITLE, pWizard)
{
}

BOOL CSWizExecBackup::OnSetActive()
{
    UpdateData(TRUE);
    return 1;
}

void CSWizExecBackup::FillTiles()
{
    IAppContext* pApp = AppContext();
    AddTile(IDS_SWIZ_KIND_LOCAL, IDS_SWIZ_KIND_LOCAL_TEXT, 5);
    // The image tile appears only with imaging installed, and it stands second although its item
    // data is 8. That is harmless to the handler, which goes by the data.
    if (pApp != NULL && pApp->IsImagingInstalled())
        AddTile(IDS_SWIZ_KIND_IMAGE, IDS_SWIZ_KIND_IMAGE_TEXT, 8);
    AddTile(IDS_TILE_SIGNUP_TITLE, IDS_TILE_SIGNUP_TEXT, 6);
    AddTile(IDS_SWIZ_KIND_COPY, IDS_SWIZ_KIND_COPY_TEXT, 7);
}

void CSWizExecBackup::InitTexts()
{
    SetPageTitle(m_title, IDS_SWIZ_KIND_TITLE);
}

void CSWizExecBackup::OnTileActivated(DWORD_PTR dwData)
{
    // Item data 5 to 8: local backup, online backup, copy, image.
    if (dwData < 5 || dwData > 8)
        return;
    // Subtracting 4 gives the kinds 1 to 4 that ClassifyScript also returns: the copy tile carries
    // 7 and becomes 3. They equal the wizard's path numbers for backup, online, copy and image, so
    // these numberings must change together.
    m_pWizard->m_nJobKind = static_cast<int>(dwData) - 4;
    m_pWizard->OnNext();
}

// ---------------------------------------------------------------------------------------------
// Opener

CSWizExecOpener::CSWizExecOpener(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_OPENER, NULL), m_pWizard(pWizard), m_pSelection(pSelection), m_bAnchorsAdded(FALSE), m_nSelected(-1)
{
}

BOOL CSWizExecOpener::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_OPENER_LIST, 0, 0, 1, 1);
        m_resize.AddControl(IDC_SWIZ_OPENER_DELETE, 1, 1, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_OPENER_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_OPENER_TITLE);
    m_list.SubclassDlgItem(IDC_SWIZ_OPENER_LIST, this);
    // Adds to the styles already set; passing the new flag alone would clear the others.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // Both columns must exist before FillList runs, since it writes the job kind into column 1.
    m_list.InsertColumn(0, LoadText(IDS_SWIZ_COL_NAME), LVCFMT_LEFT, 330);
    m_list.InsertColumn(1, LoadText(IDS_SWIZ_COL_KIND), LVCFMT_LEFT, 180);
    SetDlgItemText(IDC_SWIZ_OPENER_DELETE, LoadText(IDS_SCHEDULE_MENU_DELETE));
    return TRUE;
}

// Reads the folder again at each activation, so jobs saved or deleted since the last visit show up
// correctly.
BOOL CSWizExecOpener::OnSetActive()
{
    FillList();
    return 1;
}

// Reads the kind straight from the file without loading the job: 1 local backup, 2 online backup,
// 3 copy, 4 image, 0 for anything else. A missing key comes back as the empty default and gives 0,
// so files that are not jobs need no separate test.
int CSWizExecOpener::ClassifyScript(LPCTSTR lpszPath)
{
    wchar_t value[1024] = L"";
    ::GetPrivateProfileStringW(L"jobInfo", L"jobtype", L"", value, 1024, lpszPath);
    if (value[0] == L'\0')
        return 0;
    // Text that is not a number becomes 0 in _wtoi and ends in the default branch.
    switch (_wtoi(value)) {
    case 1: {
        // Local and online backups share job type 1 and differ only in the device class. The
        // comparison is exact, including case, so any other or missing value counts as local.
        wchar_t device[1024] = L"";
        ::GetPrivateProfileStringW(L"device", L"DeviceClassId", L"", device, 1024, lpszPath);
        return wcscmp(device, L"vlwb://") == 0 ? 2 : 1;
    }
    case 5:
        return 3;
    case 6:
        return 4;
    default:
        return 0;
    }
}

// Rebuilds m_entries and the list together. Each row's item data holds the index of its entry, and
// that link, not the row number, leads back to the path. Callers must drop any row or index they
// held before the call.
void CSWizExecOpener::FillList()
{
    m_entries.RemoveAll();
    m_list.DeleteAllItems();
    m_nSelected = -1;
    IAppContext* pApp = AppContext();
    if (pApp != NULL) {
        const CString folder = pApp->AppFolder(IAppContext::kFolderWizardJobs);  // where the wizard saves
        WIN32_FIND_DATAW fd = {};
        HANDLE hFind = ::FindFirstFileW(folder + L"\\*.*", &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            do {
                // Skips subfolders as well as the "." and ".." entries that the search returns.
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                Entry entry;
                entry.strPath = folder + L"\\" + fd.cFileName;
                entry.nKind = ClassifyScript(entry.strPath);
                // Kind 0 is left out of both the array and the list, so a listed row always has a
                // usable kind.
                if (entry.nKind == 0)
                    continue;
                const INT_PTR nEntry = m_entries.Add(entry);
                CString name(fd.cFileName);
                // Cuts at the first dot, not the last: a file named "Photos.old.txt" is listed as
                // "Photos". Only the display is shortened; the entry keeps the full path.
                const int nDot = name.Find(L'.');
                if (nDot >= 0)
                    name = name.Left(nDot);
                // InsertItem returns the row it really used, and the text and item data below must
                // go to that one.
                const int nRow = m_list.InsertItem(m_list.GetItemCount(), name);
                // Slot 0 is a filler, so that the kind can serve as the index without an offset.
                static const UINT kinds[5] = {0, IDS_SWIZ_JOB_LOCAL, IDS_SWIZ_JOB_ONLINE, IDS_SWIZ_JOB_COPY, IDS_SWIZ_JOB_IMAGE};
                m_list.SetItemText(nRow, 1, entry.nKind >= 1 && entry.nKind <= 4 ? LoadText(kinds[entry.nKind]) : CString(L"Unknown/None"));
                m_list.SetItemData(nRow, static_cast<DWORD_PTR>(nEntry));
            } while (::FindNextFileW(hFind, &fd));
            ::FindClose(hFind);
        }
    }
    // The first job is preselected, so Next works without a click. With an empty list Next is
    // disabled, which also happens when DeleteSelected removes the last job.
    if (m_list.GetItemCount() > 0) {
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_nSelected = 0;
    } else if (CWnd* pNext = m_pWizard->GetDlgItem(IDC_SWIZ_NEXT)) {
        pNext->EnableWindow(FALSE);
    }
}

// Loads the chosen script into the shared job and tells the wizard its kind. Each failure shows a
// message and returns -1, which keeps the user on this page.
int CSWizExecOpener::OnWizardNext()
{
    if (m_nSelected < 0 || m_nSelected >= m_list.GetItemCount()) {
        // Resets the kind, so that one from an earlier choice does not outlive a refused Next.
        m_pWizard->m_nJobKind = 0;
        AfxMessageBox(LoadText(IDS_SWIZ_NO_JOB_CHOSEN), MB_ICONERROR);
        return -1;
    }
    const Entry entry = m_entries[static_cast<INT_PTR>(m_list.GetItemData(m_nSelected))];
    m_pWizard->m_nJobKind = entry.nKind;
    if (m_pSelection->Script().LoadScript(entry.strPath) != 0) {
        AfxMessageBox(LoadText(IDS_SWIZ_NOT_LOADED), MB_ICONERROR);
        return -1;
    }
    // Set only after a successful load, so it does not name a script whose contents never reached
    // the job.
    m_pWizard->m_strOpenedScript = entry.strPath;
    return 1;
}

void CSWizExecOpener::DeleteSelected()
{
    if (m_nSelected < 0 || m_nSelected >= m_list.GetItemCount())
        return;
    // Only a Yes deletes: a closed box or any other answer keeps the job.
    if (theMsgBox.QuestionText(LoadText(IDS_SWIZ_ASK_DELETE), this, MB_YESNO) != IDYES)
        return;
    // The entry is copied because FillList empties m_entries; a reference would not outlive that
    // call.
    const Entry entry = m_entries[static_cast<INT_PTR>(m_list.GetItemData(m_nSelected))];
    m_pWizard->DeleteScriptFile(entry.strPath, TRUE);
    // Reading the folder again, rather than removing the row, keeps rows, indexes and m_nSelected
    // in step and shows the job again if its file could not be deleted.
    FillList();
}

BOOL CSWizExecOpener::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != NULL && pHeader->idFrom == IDC_SWIZ_OPENER_LIST) {
        // Follows the selection through separate notices for the old and the new row. Moving from
        // row 2 to row 5 first reports 2 as deselected, which sets -1 as nothing is selected then,
        // and next reports 5 as selected. A late notice for another row is ignored, as it no
        // longer equals m_nSelected.
        if (pHeader->code == LVN_ITEMCHANGED) {
            const NMLISTVIEW* pItem = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((pItem->uChanged & LVIF_STATE) && (pItem->uNewState & LVIS_SELECTED))
                m_nSelected = pItem->iItem;
            else if ((pItem->uChanged & LVIF_STATE) && (pItem->uOldState & LVIS_SELECTED) && pItem->iItem == m_nSelected &&
                     m_list.GetSelectedCount() == 0)
                m_nSelected = -1;
            *pResult = 0;
            return TRUE;
        }
        // The Delete key takes the same route as the Delete button, including the question; other
        // keys have no extra effect here.
        if (pHeader->code == LVN_KEYDOWN) {
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                DeleteSelected();
            *pResult = 0;
            return TRUE;
        }
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CSWizExecOpener::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_OPENER_DELETE && HIWORD(wParam) == BN_CLICKED) {
        DeleteSelected();
        return TRUE;
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}
