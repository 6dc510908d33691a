/*
 * Fills two tile controls with the actions this installation offers and carries out the one the
 * user picks. OnInitDialog creates the controls, gives them their images and then fills them. Each
 * tile carries a TileData value as its item data; OnNotify takes that value from a click or
 * activation and RunTile switches on it, so a tile's position never matters. The definitions tile
 * leads to DownloadFiles, which fetches a set of files under temporary names, swaps them in
 * through ReplaceFileSet and refills the small tiles so that the date shown follows. The job type
 * is read at initialisation and written back by SaveState.
 */
#include "CWelcomeViewAdvance.h"
#include "CDLBindStatusCallback.h"
#include "CDownloadProgressDlg.h"
#include "CImportJob.h"
#include "AppUtils.h"
#include "AppContext.h"
#include "AppCommands.h"
#include "CMsgBox.h"
#include "CWelcomeView.h"
#include "ResourceText.h"
#include "ShellServicesIds.h"
#include "StartJobNow.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include "WizardsIds.h"
#include "dr/CEmbeddedWizardDr.h"
#include "startup/CSuperWiz.h"
#include "update/UpdateInstaller.h"

#include <afxdlgs.h>
#include <urlmon.h>
#include <vector>

namespace {

// Shared by all instances of the view. It is set and cleared within DownloadFiles, so a return
// added between those two points would block every later download.
bool g_downloading = false;  // one download at a time

// Item data of the tiles and the cases of RunTile. These are not the numbers handed to TileImage,
// which count 0 to 6 separately.
enum TileData
{
    TILE_WIZARD = 0,
    TILE_SIGNUP = 6,
    TILE_DR = 8,
    TILE_RUN = 20,
    TILE_IMPORT = 21,
    TILE_DEFINITIONS = 22,
    TILE_OPEN = 23,
};

const size_t kSmallTileColumns = 2;  // the small tiles stand in this many columns

// Puts the downloaded files in the places of the installed ones, all or none: each installed file
// first steps aside under a name of its own, then the new one moves in; when any step fails, what
// moved in goes and the set that stepped aside comes back.
HRESULT ReplaceFileSet(const CString& folder, const CString* names, const CString* temps, int count)
{
    std::vector<CString> targets, asides;
    std::vector<bool> hadOld, movedIn;
    HRESULT hr = S_OK;
    // All four lists get an entry for each file up front, because the loop that undoes or finishes
    // the work also visits files the moving loop never reached.
    for (int i = 0; i < count; ++i) {
        targets.push_back(folder + L"\\" + names[i]);
        asides.push_back(targets[i] + L".previous");
        hadOld.push_back(false);
        movedIn.push_back(false);
    }
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
        DeleteFileW(asides[i]);  // left by an earlier run that ended midway
        // A file that was not installed before has nothing to step aside; hadOld stays false, and
        // undoing then only removes the new file.
        if (GetFileAttributesW(targets[i]) != INVALID_FILE_ATTRIBUTES) {
            if (!MoveFileExW(targets[i], asides[i], MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                hr = HRESULT_FROM_WIN32(GetLastError());
                break;
            }
            hadOld[i] = true;
        }
        // A failure here leaves hadOld true and movedIn false for this file, so its old copy still
        // comes back. If the third of three files fails here, the first two new files are deleted
        // and all the old ones return.
        if (!MoveFileExW(temps[i], targets[i], MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            hr = HRESULT_FROM_WIN32(GetLastError());
            break;
        }
        movedIn[i] = true;
    }
    // The old copies are deleted only here, once every new file is in place; until then each can
    // still be moved back.
    for (int i = 0; i < count; ++i) {
        if (FAILED(hr)) {
            if (movedIn[i])
                DeleteFileW(targets[i]);
            if (hadOld[i])
                MoveFileExW(asides[i], targets[i], MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        } else if (hadOld[i]) {
            DeleteFileW(asides[i]);
        }
    }
    return hr;
}

int TileImage(const IAppContext* pApp, int n)
{
    return pApp ? pApp->TileIcon(n) : -1;
}

} // namespace

// A job type of -1 means that none has been read yet; SaveState relies on it.
CWelcomeViewAdvance::CWelcomeViewAdvance(CWelcomeView* pView)
    : CEmbeddedDialog(IDD_WELCOME_ADVANCED, NULL), m_pView(pView), m_bAnchorsAdded(false), m_nJobType(-1),
      m_large(150, 120, 64), m_small(100, 80, 32)
{
}

BOOL CWelcomeViewAdvance::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    // The tile controls take the places the template keeps for them.
    for (CTileCtrl* tiles : {&m_large, &m_small}) {
        const UINT id = tiles == &m_large ? IDC_WELCOME_LARGE_TILES : IDC_WELCOME_SMALL_TILES;
        CWnd* place = GetDlgItem(id);
        // A control that already has a window is kept, and without a placeholder there is no
        // rectangle to take over.
        if (tiles->GetSafeHwnd() != NULL || place == NULL)
            continue;
        CRect r;
        place->GetWindowRect(&r);
        ScreenToClient(&r);
        // The placeholder goes first because the tile control takes over its id, which OnNotify
        // and the resize anchors use.
        place->DestroyWindow();
        tiles->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, r, this, id);
    }
    // The large tiles stand side by side within the control's width (three of them in two
    // columns), never behind a scroll bar.
    m_large.m_bFitWidth = TRUE;
    // The anchors are added once per object, even if the dialog is initialised again.
    if (!m_bAnchorsAdded) {
        m_bAnchorsAdded = true;
        m_resize.AddControl(IDC_WELCOME_LARGE_TILES, 0.5, 0.25, 0.5, 0.5);
        m_resize.AddControl(IDC_WELCOME_SEPARATOR, 0, 0.5, 1, 0.5);
        m_resize.AddControl(IDC_WELCOME_SMALL_TILES, 0.5, 0.6, 0.5, 1);
    }
    m_nJobType = 0;
    HSVCPROFILE system = NULL;
    if (SvcAllocateSystemProfile(&system) == 0) {
        // The value passed as the default is 0, which also remains the job type when the profile
        // cannot be opened.
        DWORD value = static_cast<DWORD>(m_nJobType);
        SvcGetProfileDword(system, "welcome", "jobType", value, &value);
        m_nJobType = static_cast<int>(value);
        SvcReleaseSystemProfile(system);
    }
    if (IAppContext* pApp = AppContext()) {
        m_large.SetImageList(&pApp->TileList());
        m_small.SetImageList(&pApp->TileList());
    }
    FillTiles();
    return TRUE;
}

// Empties and rebuilds both controls, so it can be called again. The recovery tile depends on
// IsImagingInstalled; without an application object it is left out and the other tiles get image
// -1.
void CWelcomeViewAdvance::FillTiles()
{
    IAppContext* pApp = AppContext();
    m_large.DeleteAllItems();
    int i = m_large.InsertItemFromResources(-1, IDS_TILE_WIZARD_TITLE, IDS_TILE_WIZARD_TEXT, TileImage(pApp, 0));
    m_large.SetItemData(i, TILE_WIZARD);
    if (pApp && pApp->IsImagingInstalled()) {
        i = m_large.InsertItemFromResources(-1, IDS_TILE_DR_TITLE, IDS_TILE_DR_TEXT, TileImage(pApp, 1));
        m_large.SetItemData(i, TILE_DR);
    }
    i = m_large.InsertItemFromResources(-1, IDS_TILE_SIGNUP_TITLE, IDS_TILE_SIGNUP_TEXT, TileImage(pApp, 2));
    m_large.SetItemData(i, TILE_SIGNUP);
    FillSmallTiles();
}

// Takes the definition file's last write time, converted to local time and written in the user's
// short date format. If the file or any conversion fails, the text for missing definitions stands
// in its place.
CString CWelcomeViewAdvance::DefinitionsDateText()
{
    CString text = LoadText(IDS_WELCOME_DEFS_DATE);
    IAppContext* pApp = AppContext();
    WIN32_FILE_ATTRIBUTE_DATA data;
    const CString path = pApp ? GetPathMap(SVC_FOLDER_DATA) + L"\\" + pApp->Oem().oemVirusDefFile : CString();
    // The name is checked first because with an empty one the path would name the data folder
    // itself, and its date would be shown.
    if (pApp && pApp->Oem().oemVirusDefFile[0] && GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        FILETIME local;
        SYSTEMTIME st;
        wchar_t date[64] = L"";
        if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st) &&
            GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, 64))
            return text + date;
    }
    return text + LoadText(IDS_WELCOME_DEFS_MISSING);
}

void CWelcomeViewAdvance::FillSmallTiles()
{
    IAppContext* pApp = AppContext();
    struct SmallTile
    {
        CString title, text;
        int image;
        TileData data;
    };
    std::vector<SmallTile> shown;
    shown.push_back({LoadText(IDS_TILE_RUN_TITLE), LoadText(IDS_TILE_RUN_TEXT), TileImage(pApp, 3), TILE_RUN});
    // Without an application object the test is made with an id of 0.
    if (!IsVLWApp(pApp ? pApp->Oem().oemId.value : 0))
        shown.push_back({LoadText(IDS_TILE_IMPORT_TITLE), LoadText(IDS_TILE_IMPORT_TEXT), TileImage(pApp, 4), TILE_IMPORT});
    shown.push_back({LoadText(IDS_TILE_OPEN_TITLE), LoadText(IDS_TILE_OPEN_TEXT), TileImage(pApp, 5), TILE_OPEN});
    if (pApp && pApp->IsAntivirusInstalled())
        shown.push_back({LoadText(IDS_TILE_DEFS_TITLE), DefinitionsDateText(), TileImage(pApp, 6), TILE_DEFINITIONS});

    // Two columns across the control, each tile half its width: the second half of the tiles
    // starts the right column, so four tiles stand two by two.
    CRect client;
    m_small.GetClientRect(&client);
    // The division rounds down, so the columns together never exceed the control: a width of 401
    // gives two of 200.
    m_small.m_nMinWidth = client.Width() / static_cast<int>(kSmallTileColumns);
    // Rounds up, so the left column takes the odd tile: three tiles give (3 + 1) / 2 = 2, and the
    // tile at index 2 starts the right column.
    const size_t firstOfRight = (shown.size() + kSmallTileColumns - 1) / kSmallTileColumns;
    m_small.DeleteAllItems();
    for (size_t n = 0; n < shown.size(); ++n) {
        const SmallTile& t = shown[n];
        const int i = m_small.InsertItem(-1, t.title, t.text, t.image, n == firstOfRight);
        m_small.SetItemData(i, t.data);
    }
}

void CWelcomeViewAdvance::SaveState()
{
    // If the dialog was never initialised, the stored value is left as it is.
    if (m_nJobType == -1)
        return;
    HSVCPROFILE system = NULL;
    if (SvcAllocateSystemProfile(&system) == 0) {
        SvcPutProfileDword(system, "welcome", "jobType", static_cast<DWORD>(m_nJobType));
        SvcReleaseSystemProfile(system);
    }
}

BOOL CWelcomeViewAdvance::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->idFrom == IDC_WELCOME_LARGE_TILES || hdr->idFrom == IDC_WELCOME_SMALL_TILES) &&
        (hdr->code == static_cast<UINT>(TILEN_ACTIVATE) || hdr->code == static_cast<UINT>(NM_CLICK))) {
        // The cast holds only after the id and code tests above, since other notifications carry
        // other structures.
        const NMTILECTRL* tile = reinterpret_cast<const NMTILECTRL*>(lParam);
        // A negative index means the click hit no tile; it still counts as handled.
        if (tile->iItem >= 0)
            RunTile(tile->dwItemData);
        *pResult = 0;
        return TRUE;
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}

void CWelcomeViewAdvance::RunTile(DWORD_PTR nData)
{
    IAppContext* pApp = AppContext();
    switch (nData) {
    case TILE_WIZARD:
    case TILE_SIGNUP: {
        CSuperWiz wizard(FALSE);  // from the main page
        // Both tiles run the same wizard; the flag must be set before DoModal.
        wizard.m_bSignUp = nData == TILE_SIGNUP;
        wizard.DoModal();
        break;
    }
    case TILE_DR: {
        CEmbeddedWizardDr wizard;
        wizard.DoModal();
        break;
    }
    case TILE_RUN: {
        if (!pApp)
            break;
        CString ext = pApp->Oem().oemScriptExt;
        CString filter;
        filter.Format(LoadText(IDS_SCRIPT_FILTER), static_cast<LPCTSTR>(pApp->Oem().oemProductName),
                      static_cast<LPCTSTR>(ext), static_cast<LPCTSTR>(ext));
        CFileDialog dlg(TRUE, ext, NULL, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, NULL, 0, TRUE);
        // The dialog structure keeps only a pointer to this text, so the string must live until
        // DoModal returns.
        const CString folder = GetPathMap(SVC_FOLDER_SCRIPTS);
        dlg.m_ofn.lpstrInitialDir = folder;
        if (dlg.DoModal() == IDOK)
            StartJobNow(dlg.GetPathName(), FALSE);
        break;
    }
    case TILE_IMPORT: {
        CImportJob job;
        job.Start();
        break;
    }
    case TILE_DEFINITIONS:
        DownloadFiles();
        break;
    case TILE_OPEN:
        if (IAppCommands* pCommands = AppCommands())
            pCommands->OnFileOpen();
        break;
    default:
        break;
    }
}

// Runs the whole update and returns when it has ended. Any failed step skips the later ones
// through hr, while the clean-up and the refill of the small tiles still run.
void CWelcomeViewAdvance::DownloadFiles()
{
    if (g_downloading)
        return;
    IAppContext* pApp = AppContext();
    if (!pApp)
        return;
    const JBR_OEM_INFO& oem = pApp->Oem();
    const CString names[3] = {oem.oemVirusDefFile, oem.oemVirusMacFile, oem.oemVirusDllFile};
    const CString web = oem.oemVirusWebPath;
    const CString folder = GetPathMap(SVC_FOLDER_DATA);
    HRESULT hr = S_OK;
    if (web.IsEmpty() || folder.IsEmpty() || names[0].IsEmpty() || names[1].IsEmpty() || names[2].IsEmpty())
        hr = E_INVALIDARG;  // nothing to fetch from or to
    // Declared before the callback, which holds its address, so that the callback is destroyed
    // first.
    CDownloadProgressDlg progress(this);
    CDLBindStatusCallback callback(&progress);
    CString temps[3];
    if (SUCCEEDED(hr)) {
        g_downloading = true;
        if (progress.Create(IDD_DOWNLOAD_PROGRESS, this))
            progress.ShowWindow(SW_SHOW);
        // Each file lands under a temporary name; the installed set is replaced only when all three
        // arrived and the library passed the signature check of downloaded code.
        for (int i = 0; i < 3 && SUCCEEDED(hr); ++i) {
            temps[i] = folder + L"\\" + names[i] + L".download";
            hr = URLDownloadToFileW(NULL, web + L"/" + names[i], temps[i], 0, &callback);
        }
        // Index 2 is the library. It is checked under its temporary name, before any installed
        // file is touched.
        if (SUCCEEDED(hr) && VerifyDownloadedCode(temps[2]) != 0)
            hr = TRUST_E_SUBJECT_NOT_TRUSTED;
        if (SUCCEEDED(hr))
            hr = ReplaceFileSet(folder, names, temps, 3);
        // After a failure this removes whatever arrived; names never reached are still empty and
        // are skipped. After a successful swap the temporary files have already moved away, so
        // there is nothing left to delete.
        for (const CString& t : temps)
            if (!t.IsEmpty())
                DeleteFileW(t);
        if (progress.GetSafeHwnd())
            progress.DestroyWindow();
        g_downloading = false;
    }
    // E_ABORT, the result of a cancelled download, brings no message.
    if (FAILED(hr) && hr != E_ABORT)
        theMsgBox.FailureText(LoadText(IDS_WELCOME_DOWNLOAD_FAILED), this);
    FillSmallTiles();
}
