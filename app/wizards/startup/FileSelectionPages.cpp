// The start-up wizard's file-selection page (tiles) and selection-tree page.
#include "FileSelectionPages.h"
#include "CBackupSettings.h"
#include "CFilterCollection.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "CSuperWiz.h"
#include "System/OSVersionInfo.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <shlobj.h>
#include <vector>

// Turns tile choices and ticks into the contents of one CBackupSettings job that both pages share.
// The tile page keeps its state in m_nViewChoice: a press stores the choice, marks the tile and
// asks the wizard to move on, and OnWizardNext then empties the job unless the user ticks by hand.
// ApplyViewChoice has to run after that, as showing or leaving the tile page again would clear
// what it wrote. The tree page hosts the pane of the same object and goes on only with a
// selection. Both pages copy the wizard's path when activated, since titles and tiles depend on
// it.
BEGIN_MESSAGE_MAP(CSWizCommonFSel, CEmbeddedDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CSWizCommonFSel::CSWizCommonFSel(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_FSEL, NULL), m_bNeedsRefresh(FALSE), m_bNewJob(TRUE), m_nViewChoice(kChoiceFilter), m_pWizard(pWizard),
      m_pSelection(pSelection), m_tiles(150, 120, 64), m_bAnchorsAdded(FALSE), m_nWizardPath(0)
{
}

BOOL CSWizCommonFSel::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The anchors belong to the C++ object, not the window, so a second OnInitDialog must not add
    // them again.
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_FSEL_TITLE, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_FSEL_TITLE, this);
    wchar_t documents[MAX_PATH] = L"";
    if (SUCCEEDED(::SHGetFolderPathW(NULL, CSIDL_PERSONAL, NULL, SHGFP_TYPE_CURRENT, documents)))
        m_strDocuments = documents;
    m_tiles.SubclassDlgItem(IDC_SWIZ_FSEL_TILES, this);
    SetupWizardTiles(m_tiles, TRUE);
    // Sets the title only. The tiles wait for OnSetActive, because which ones are offered depends
    // on the path copied there.
    Refresh(FALSE);
    return TRUE;
}

BOOL CSWizCommonFSel::OnSetActive()
{
    m_nWizardPath = m_pWizard->m_nWizardPath;
    Refresh(TRUE);
    return 1;
}

int CSWizCommonFSel::OnWizardNext()
{
    ResetSelection();
    return 1;
}

void CSWizCommonFSel::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CEmbeddedDialog::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    // LoadChoice must come before ResetSelection, which empties the very selection list that the
    // choice is read from.
    if (m_bNeedsRefresh) {
        m_bNeedsRefresh = FALSE;
        LoadChoice();
    }
    ResetSelection();
    MarkTiles();
}

BOOL CSWizCommonFSel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != NULL && pHeader->idFrom == IDC_SWIZ_FSEL_TILES && (pHeader->code == static_cast<UINT>(TILEN_ACTIVATE) || pHeader->code == NM_CLICK)) {
        *pResult = 0;
        const NMTILECTRL* pTile = reinterpret_cast<const NMTILECTRL*>(lParam);
        // A double click's first press has acted through NM_CLICK: its activation (a mouse hit,
        // unlike Enter's) acts no second time.
        const bool bSecondAct = pHeader->code == static_cast<UINT>(TILEN_ACTIVATE) && (pTile->dwHitFlags & TILEHT_ONITEM) != 0;
        // Item data 9 to 11 stands for choices 0 to 2: the documents tile carries 10, which gives
        // 1.
        if (pTile->iItem >= 0 && !bSecondAct && pTile->dwItemData >= 9 && pTile->dwItemData <= 11) {
            // The choice must be stored before OnNext, because leaving the page runs
            // ResetSelection, which acts on it.
            m_nViewChoice = static_cast<int>(pTile->dwItemData) - 9;
            MarkTiles();
            m_pWizard->OnNext();
        }
        return TRUE;
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}

void CSWizCommonFSel::Refresh(BOOL bRebuildTiles)
{
    const BOOL bCopy = m_nWizardPath == CSuperWiz::kCopy;
    SetPageTitle(m_title, bCopy ? IDS_SWIZ_FSEL_COPY_TITLE : IDS_SWIZ_FSEL_TITLE);
    if (bRebuildTiles) {
        IAppContext* pApp = AppContext();
        auto add = [&](UINT nTitle, UINT nText, DWORD_PTR dwData) {
            const int nImage = pApp != NULL ? pApp->TileIcon(dwData) : -1;
            const int nIndex = m_tiles.InsertItemFromResources(-1, nTitle, nText, nImage);
            m_tiles.SetItemData(nIndex, dwData);
        };
        // MarkTiles goes by position and not by item data, so the tiles must be inserted in the
        // order of the choices.
        m_tiles.DeleteAllItems();
        if (!bCopy)
            add(IDS_SWIZ_IMPORTANT, IDS_SWIZ_IMPORTANT_TEXT, 9);
        if (OSVersionInfo().IsWindowsVistaOrLater())
            add(IDS_SWIZ_DOCUMENTS_NEW, IDS_SWIZ_DOCUMENTS_NEW_TEXT, 10);
        else
            add(IDS_SWIZ_DOCUMENTS_OLD, IDS_SWIZ_DOCUMENTS_OLD_TEXT, 10);
        add(IDS_SWIZ_CHOOSE, IDS_SWIZ_CHOOSE_TEXT, 11);
    }
    // Needed after a rebuild too, as the deleted tiles took their check marks with them.
    MarkTiles();
}

void CSWizCommonFSel::MarkTiles()
{
    if (m_tiles.GetSafeHwnd() == NULL)
        return;
    if (m_nWizardPath != CSuperWiz::kCopy) {
        for (int i = 0; i < 3 && i < m_tiles.GetItemCount(); i++)
            m_tiles.SetItemCheck(i, m_nViewChoice == i);
    } else {
        // A copy job has no filter tile, so each position lies one below its choice: with choice 1
        // (documents) the tile at 0 is checked. Choice 0 checks none.
        for (int i = 0; i < 2 && i < m_tiles.GetItemCount(); i++)
            m_tiles.SetItemCheck(i, m_nViewChoice == i + 1);
    }
}

// Works the choice out from the job. An empty selection list counts as the filter choice;
// otherwise only the first entry is compared with the documents folder behind a plus sign, and
// later entries are not looked at.
void CSWizCommonFSel::LoadChoice()
{
    CStringArray entries;
    m_pSelection->Script().GetSelectionList(entries);
    if (entries.GetSize() == 0)
        m_nViewChoice = kChoiceFilter;
    else if (entries[0] == L"+" + m_strDocuments)
        m_nViewChoice = kChoiceDocuments;
    else
        m_nViewChoice = kChoiceTree;
}

// Keeps the ticks only for the choice by hand. For the other two the job is emptied here and
// filled again by ApplyViewChoice, so ticks from an earlier visit cannot mix with a ready-made
// choice.
void CSWizCommonFSel::ResetSelection()
{
    if (m_nViewChoice == kChoiceTree)
        return;
    m_pSelection->Script().Clear(true);
    m_pSelection->Script().RemoveAllFilters();
}

BOOL CSWizCommonFSel::ApplyViewChoice()
{
    CJobScript& job = m_pSelection->Script();
    switch (m_nViewChoice) {
    case kChoiceFilter: {
        job.Clear(true);
        std::vector<CFilter> predefined;
        LoadPredefinedFilters(predefined);
        CFilter filter;
        // The filter is looked up by a name from the text resources, so that text has to match the
        // installed filter's name. The job is already cleared at this point, so FALSE leaves it
        // without the old ticks.
        if (!FindFilterByName(predefined, LoadText(IDS_SWIZ_IMPORTANT_FILTER), filter)) {
            AfxMessageBox(LoadText(IDS_SWIZ_NO_FILTER));
            return FALSE;
        }
        job.AddFilter(filter);
        return TRUE;
    }
    case kChoiceDocuments:
        job.Clear(true);
        job.RemoveAllFilters();
        job.Select(m_strDocuments);
        return TRUE;
    default:
        // By hand, the ticks are already in the job through the pane; only the filters have to go.
        job.RemoveAllFilters();
        return TRUE;
    }
}

// ---------------------------------------------------------------------------------------------
// Selection tree

CSWizCommonFTree::CSWizCommonFTree(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_FTREE, NULL), m_pWizard(pWizard), m_pSelection(pSelection), m_bAnchorsAdded(FALSE), m_nWizardPath(0)
{
}

BOOL CSWizCommonFTree::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    m_pSelection->m_bPredefinedFilters = FALSE;
    m_pSelection->Create(this, IDC_SWIZ_FTREE_PANE);
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_FTREE_TITLE, 0, 0, 0, 0);
        m_resize.AddControl(IDC_SWIZ_FTREE_PANE, 0, 0, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_FTREE_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_FTREE_TITLE);
    return TRUE;
}

BOOL CSWizCommonFTree::OnSetActive()
{
    m_nWizardPath = m_pWizard->m_nWizardPath;
    SetDlgItemText(IDC_SWIZ_FTREE_NOTE, L"");
    SetPageTitle(m_title, m_nWizardPath == CSuperWiz::kCopy ? IDS_SWIZ_FTREE_COPY_TITLE : IDS_SWIZ_FTREE_TITLE);
    // The job may have changed since the last visit, through ResetSelection or a script loaded by
    // the opener, so the pane is reloaded at each activation.
    m_pSelection->Reload();
    return 1;
}

int CSWizCommonFTree::OnWizardNext()
{
    // The pane and this check use the same job object, so nothing has to be copied first; -1 keeps
    // the user on the page.
    if (m_pSelection->Script().HasSelection())
        return 1;
    theMsgBox.Error(IDS_SWIZ_NOTHING_TICKED);
    return -1;
}
