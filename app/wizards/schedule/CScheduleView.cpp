// The Schedule view: the list of the engine's schedules and the commands on them.
#include "CScheduleView.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "ReportColumns.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "schedule/CScheduleOptDlg.h"
#include "ShellIds.h"
#include "StartJobNow.h"
#include "WizardsIds.h"
#include "XTPSortClass.h"
#include "retention/CBackupRetentionDlg.h"
#include <memory>
#include <vector>
#include "ResourceText.h"

// Shows the engine's schedules in a report list and turns buttons, keys, header clicks and a popup
// menu into engine calls. FillList walks the engine by index and keeps the schedule's id as the
// row's item data. The commands take ids back from the selected rows and read a fresh record from
// the engine, so the row texts serve for display. While m_bBusy is set FillList returns at once,
// so a command that walks the selection has to clear it before its closing Refresh. InitializeView
// attaches the controls first, because the fill needs the list window and its columns.
IMPLEMENT_DYNCREATE(CScheduleView, CViewFramework)

namespace {

// One list column: the string id of its heading and its first width. The position in kColumnTable
// is also the nColumn that ColumnText switches on, so a column moved here has to move there and in
// the index constants below.
struct Column
{
    UINT nCaption;
    int nWidth;
};
const Column kColumnTable[CScheduleView::kColumns] = {{IDS_SCHEDULE_COL_NAME, 220},    {IDS_SCHEDULE_COL_FREQUENCY, 80},
                                                  {IDS_SCHEDULE_COL_RUNAS, 80},    {IDS_SCHEDULE_COL_LASTRUN, 150},
                                                  {IDS_SCHEDULE_COL_RESULT, 200},  {IDS_SCHEDULE_COL_START, 150},
                                                  {IDS_SCHEDULE_COL_STATE, 120}};
const int kLastRunColumn = 3;
const int kStartColumn = 5;
const int kResultColumn = 4;

// Indexed by schMode. Entry 0 holds no string id, so mode 1 is the first with a text and mode 6
// the last.
const UINT kFrequencyTexts[] = {0, IDS_SCHEDULE_ONCE, IDS_SCHEDULE_MINUTES, IDS_SCHEDULE_HOURLY,
                                IDS_SCHEDULE_DAILY, IDS_SCHEDULE_WEEKLY, IDS_SCHEDULE_MONTHLY};
// Indexed by lastStatus; as above, 0 has no text of its own, and 1 to 5 do.
const UINT kResultTexts[] = {0, IDS_SCHEDULE_RESULT_1, IDS_SCHEDULE_RESULT_2, IDS_SCHEDULE_RESULT_3,
                             IDS_SCHEDULE_RESULT_4, IDS_SCHEDULE_RESULT_5};
// Indexed by schStatus. Unlike the two tables above, 0 is a real state here with its own text.
const UINT kStateTexts[] = {IDS_SCHEDULE_STATE_0, IDS_SCHEDULE_STATE_1, IDS_SCHEDULE_STATE_2, IDS_SCHEDULE_STATE_3};

// The schedule states whose menu and icon differ.
const int kStatusRunning = 1;
const int kStatusDisabled = 2;
// A bit of schFlags, which SetSchedulesDisabled writes. It is not a value of schStatus:
// kStatusDisabled is the state the engine reports back, and the two have different numbers.
const int kFlagDisabled = 1;

// The first slot of the five state icons in the application's small image list.
const int kFirstStateIconSlot = kIconScheduleFirst;

// Far more schedules than the engine keeps; the walk never runs away.
const int kMaxSchedules = 100000;

// Bounds-checked table lookup for numbers that come from the engine. A value outside the table
// gives id 0 instead of reading past its end: with the six result texts, 5 gives the last one,
// while 6 and -1 both give 0.
UINT TextOf(const UINT* pTable, size_t nCount, long nValue)
{
    return nValue >= 0 && static_cast<size_t>(nValue) < nCount ? pTable[nValue] : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CScheduleView, CViewFramework)
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_CHANGEUISTATE, &CScheduleView::OnChangeUIState)
    ON_BN_CLICKED(IDC_SCHEDULE_NEW, &CScheduleView::OnNewSchedule)
    ON_BN_CLICKED(IDC_SCHEDULE_EDIT, &CScheduleView::OnEditSchedule)
    ON_BN_CLICKED(IDC_SCHEDULE_DELETE, &CScheduleView::OnDeleteSchedules)
    ON_BN_CLICKED(IDC_SCHEDULE_ACTIVE, &CScheduleView::OnSchedulerToggle)
    ON_BN_CLICKED(IDC_SCHEDULE_RETENTION, &CScheduleView::OnRetentionJob)
    ON_NOTIFY(NM_DBLCLK, IDC_SCHEDULE_LIST, &CScheduleView::OnListDoubleClick)
    ON_NOTIFY(LVN_KEYDOWN, IDC_SCHEDULE_LIST, &CScheduleView::OnListKeyDown)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_SCHEDULE_LIST, &CScheduleView::OnListItemChanged)
END_MESSAGE_MAP()

CScheduleView::CScheduleView()
    : CViewFramework(VIEW_SCHEDULE, IDS_TAB_SCHEDULE, 60, 0), m_bBusy(FALSE), m_bEmpty(TRUE), m_bAnchorsSet(FALSE),
      m_bColumnsInserted(FALSE), m_nSortColumn(kStartColumn), m_bSortAscending(FALSE)
{
}

// The first pass attaches the member controls to the dialog's windows. Until then their
// GetSafeHwnd is NULL, which is what the handle checks throughout this class test for.
void CScheduleView::DoDataExchange(CDataExchange* pDX)
{
    CViewFramework::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHEDULE_DELETE, m_btnDelete);
    DDX_Control(pDX, IDC_SCHEDULE_EDIT, m_btnEdit);
    DDX_Control(pDX, IDC_SCHEDULE_NEW, m_btnNew);
    DDX_Control(pDX, IDC_SCHEDULE_LIST, m_listSchedules);
    DDX_Control(pDX, IDC_SCHEDULE_ACTIVE, m_chkScheduler);
}

void CScheduleView::InitializeView()
{
    // UpdateData(FALSE) runs DoDataExchange and so attaches the list. The check skips it when the
    // list is already attached.
    if (m_listSchedules.GetSafeHwnd() == NULL)
        UpdateData(FALSE);
    SetDlgItemText(IDC_SCHEDULE_RETENTION, LoadText(IDS_SCHEDULE_RETENTION_BUTTON));
    // The flag keeps a second initialization from registering the same controls with the resizer
    // again.
    if (!m_bAnchorsSet) {
        m_resize.AddControl(IDC_SCHEDULE_VIEW_TITLE, 0, 0, 0, 0);
        m_resize.AddControl(IDC_SCHEDULE_ACTIVE, 0, 0, 1, 0);
        m_resize.AddControl(IDC_SCHEDULE_LIST, 0, 0, 1, 1);
        m_resize.AddControl(IDC_SCHEDULE_NEW, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SCHEDULE_EDIT, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SCHEDULE_DELETE, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SCHEDULE_RETENTION, 0, 1, 0, 1);
        m_bAnchorsSet = TRUE;
    }
    if (IAppContext* pApp = AppContext())
        if (pApp->SmallSystemList().GetSafeHandle() != NULL)
            m_listSchedules.SetImageList(&pApp->SmallSystemList(), LVSIL_SMALL);
    m_listSchedules.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    // The columns have to exist before the header can show a sort arrow on one of them and before
    // FillList can set subitem texts.
    InsertColumns();
    if (CXTPHeaderCtrl* pHeader = m_listSchedules.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    FillList();
    WriteLogMessage(L"SV: Init update end", 8);
}

// Does nothing before InitializeView has attached the list, so an early refresh request is
// harmless and the first fill is left to InitializeView.
void CScheduleView::Refresh()
{
    if (m_listSchedules.GetSafeHwnd() == NULL)
        return;
    InsertColumns();
    FillList();
}

// Runs its loop once per view: both InitializeView and Refresh call it, and without the flag a
// refresh would add seven more columns.
void CScheduleView::InsertColumns()
{
    if (m_bColumnsInserted)
        return;
    for (int i = 0; i < kColumns; ++i)
        m_listSchedules.InsertColumn(i, LoadText(kColumnTable[i].nCaption), LVCFMT_LEFT, kColumnTable[i].nWidth);
    m_bColumnsInserted = TRUE;
}

// States 0 to 3 have an icon of their own and any other value shares the fifth. State 2 gives the
// first slot plus 2; states 4, 9 and -1 all give the first slot plus 4.
int CScheduleView::StateIconSlot(int nStatus)
{
    return kFirstStateIconSlot + (nStatus >= 0 && nStatus < kStateIcons - 1 ? nStatus : kStateIcons - 1);
}

// Makes one cell's text from the record alone, without touching the list or the engine, which is
// why it can be static. A column number outside 0 to 6 gives an empty string.
CString CScheduleView::ColumnText(const JBR_SCHEDULE& schedule, int nColumn)
{
    switch (nColumn) {
    case 0:
        return CString(schedule.schName);
    // Mode 2 with 5 minutes and 30 seconds takes the text with both numbers, and with 5 minutes
    // and 0 seconds the one with minutes alone. With both at 0 it falls through to the plain text
    // from kFrequencyTexts.
    case 1:
        // A schedule every so many minutes names its interval.
        if (schedule.schMode == 2 && (schedule.intervalMinutes > 0 || schedule.intervalSeconds > 0)) {
            CString text;
            if (schedule.intervalSeconds > 0)
                text.Format(LoadText(IDS_SCHEDULE_EVERY_MINUTES_SECONDS), schedule.intervalMinutes, schedule.intervalSeconds);
            else
                text.Format(LoadText(IDS_SCHEDULE_EVERY_MINUTES), schedule.intervalMinutes);
            return text;
        }
        return LoadText(TextOf(kFrequencyTexts, _countof(kFrequencyTexts), schedule.schMode));
    case 2:
        return CString(schedule.runAs);
    // A lastrun of 0 means there is no run to show, so the cell stays empty instead of showing the
    // date that time value 0 stands for.
    case kLastRunColumn:
        return schedule.lastrun != 0 ? FormatDateTime64(schedule.lastrun) : CString();
    case kResultColumn:
        return LoadText(TextOf(kResultTexts, _countof(kResultTexts), schedule.lastStatus));
    case kStartColumn:
        return FormatDateTime64(schedule.startTime);
    case 6:
        return LoadText(TextOf(kStateTexts, _countof(kStateTexts), schedule.schStatus));
    default:
        return CString();
    }
}

// Rebuilds the whole list from the engine, which also drops the selection. While a command holds
// m_bBusy the call is dropped and not queued; that command's own Refresh makes up for it.
void CScheduleView::FillList()
{
    if (m_bBusy || m_listSchedules.GetSafeHwnd() == NULL)
        return;
    CControl* pEngine = CEngineAccess::CurrentControl();
    // Stays 0 without an engine, so the scheduler box then shows unchecked.
    long nActive = 0;
    if (pEngine != NULL)
        pEngine->JbrGetSchedulerStatus(&nActive);
    m_chkScheduler.SetCheck(nActive != 0 ? BST_CHECKED : BST_UNCHECKED);

    IAppContext* pApp = AppContext();
    // One window at a time can be locked in the whole system, so the call may fail. The result is
    // kept so that the unlock below is made only for a lock this method obtained.
    const BOOL bLocked = m_listSchedules.LockWindowUpdate();
    m_listSchedules.SetRedraw(FALSE);
    m_bEmpty = TRUE;
    m_listSchedules.DeleteAllItems();
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    // The engine is asked for index 0, 1, 2 and so on until it returns something other than 0,
    // which is taken as the end of the list. Without an engine the loop does not start and the
    // list stays empty.
    for (int nIndex = 0; pEngine != NULL && nIndex < kMaxSchedules; ++nIndex) {
        // One record serves the whole walk. Wiping it first keeps a field the engine leaves unset
        // from showing the previous schedule's value.
        memset(record.get(), 0, sizeof(JBR_SCHEDULE));
        if (pEngine->JbrGetScheduleByIndex(nIndex, record.get()) != 0)
            break;
        // A record without an id cannot be addressed by the commands, so it gets no row, but the
        // walk goes on to the next index.
        if (record->id == 0)
            continue;
        m_bEmpty = FALSE;
        const int nImage = pApp != NULL ? pApp->SmallIcon(StateIconSlot(record->schStatus)) : -1;
        LVITEM item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // Each row goes in at the top and pushes the earlier ones down, so engine indexes 0, 1, 2
        // end up as rows 2, 1, 0.
        item.iItem = 0;
        const CString name = ColumnText(*record, 0);
        item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(name));
        item.iImage = nImage;
        // The id is the link from a row back to its schedule. It travels with the row when the
        // list is sorted, which the row number does not.
        item.lParam = static_cast<LPARAM>(record->id);
        const int nRow = m_listSchedules.InsertItem(&item);
        if (nRow < 0)
            continue;
        for (int nColumn = 1; nColumn < kColumns; ++nColumn)
            m_listSchedules.SetItemText(nRow, nColumn, ColumnText(*record, nColumn));
    }
    if (!m_bEmpty)
        FitReportColumns(m_listSchedules);
    // Redrawing was off during the fill, so it is turned on again before the list is invalidated;
    // otherwise the new rows would not be painted.
    m_listSchedules.SetRedraw(TRUE);
    if (bLocked)
        m_listSchedules.UnlockWindowUpdate();
    m_listSchedules.Invalidate();
    UpdateButtons();
}

// Catches clicks on the list's header and sorts by that column, then hands the notification to the
// base class in either case. Both the W and the A form of the click are accepted because the
// header may send either.
BOOL CScheduleView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    CXTPHeaderCtrl* pHeader = m_listSchedules.GetSafeHwnd() != NULL ? m_listSchedules.XTPGetHeaderCtrl() : NULL;
    int nColumn = -1;
    int nButton = -1;
    if (pHeader != NULL && pHdr->hwndFrom == pHeader->GetSafeHwnd() && (pHdr->code == HDN_ITEMCLICKW || pHdr->code == HDN_ITEMCLICKA)) {
        const NMHEADER* pHeaderNotify = reinterpret_cast<const NMHEADER*>(lParam);
        nColumn = pHeaderNotify->iItem;
        nButton = pHeaderNotify->iButton;
    }
    if (nColumn >= 0 && nColumn < kColumns && (nButton == 0 || nButton == 1)) {
        // A left click (0) on the sorted column flips the direction, and on another column starts
        // ascending. The view starts on the start column, descending, so a first click there gives
        // ascending. A right click (1) takes the direction from the header itself.
        if (nButton == 0)
            m_bSortAscending = nColumn == m_nSortColumn ? !m_bSortAscending : TRUE;
        else
            m_bSortAscending = pHeader != NULL ? pHeader->GetAscending() : m_bSortAscending;
        m_nSortColumn = nColumn;
        if (pHeader != NULL)
            pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
        // The two time columns hold locale-formatted text, whose alphabetical order is not the
        // order in time, so they are compared as dates.
        const BOOL bDate = nColumn == kLastRunColumn || nColumn == kStartColumn;
        CXTPSortClass sort(&m_listSchedules, nColumn);
        sort.Sort(m_bSortAscending, bDate ? xtSortDateTime : xtSortString);
    }
    return CViewFramework::OnNotify(wParam, lParam, pResult);
}

LRESULT CScheduleView::OnChangeUIState(WPARAM wParam, LPARAM lParam)
{
    // Default passes the message on with its original parameters. The buttons are set after it, so
    // that their state is the last one applied.
    const LRESULT result = Default();
    (void)wParam;
    (void)lParam;
    UpdateButtons();
    return result;
}

// A double click on the empty part of the list is harmless: with no row selected OnEditSchedule
// finds no id and returns.
void CScheduleView::OnListDoubleClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    (void)pNMHDR;
    OnEditSchedule();
    *pResult = 0;
}

void CScheduleView::OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMLVKEYDOWN* pKey = reinterpret_cast<const NMLVKEYDOWN*>(pNMHDR);
    // Enter edits when something is selected and otherwise starts a new schedule, so the key also
    // works in an empty list. Delete asks first, inside OnDeleteSchedules.
    if (pKey->wVKey == VK_RETURN) {
        if (SelectedCount() > 0)
            OnEditSchedule();
        else
            OnNewSchedule();
    } else if (pKey->wVKey == VK_DELETE) {
        OnDeleteSchedules();
    }
    *pResult = 0;
}

void CScheduleView::OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    (void)pNMHDR;
    UpdateButtons();
    *pResult = 0;
}

int CScheduleView::SelectedCount() const
{
    return m_listSchedules.GetSafeHwnd() != NULL ? static_cast<int>(m_listSchedules.GetSelectedCount()) : 0;
}

// Takes the topmost selected row in the list's present order, so after sorting the same selection
// can give another id. Callers treat any negative result as no selection.
long CScheduleView::FirstSelectedId() const
{
    if (m_listSchedules.GetSafeHwnd() == NULL)
        return -1;
    const int nItem = m_listSchedules.GetNextItem(-1, LVNI_SELECTED);
    return nItem >= 0 ? static_cast<long>(m_listSchedules.GetItemData(nItem)) : -1;
}

// Reads the record from the engine again and not from the row, so the caller works with the
// present state and paths. FALSE covers no selection, no engine and a schedule the engine no
// longer returns; the record must not be used then.
BOOL CScheduleView::GetFirstSelected(JBR_SCHEDULE& schedule)
{
    const long nId = FirstSelectedId();
    CControl* pEngine = CEngineAccess::CurrentControl();
    return nId >= 0 && pEngine != NULL && pEngine->JbrGetSchedule(nId, &schedule) == 0;
}

void CScheduleView::UpdateButtons()
{
    if (m_bEmpty || m_btnEdit.GetSafeHwnd() == NULL)
        return;
    // Delete works on any number of rows, while Edit opens a single schedule and so needs exactly
    // one.
    const int nSelected = SelectedCount();
    m_btnDelete.EnableWindow(nSelected > 0);
    m_btnEdit.EnableWindow(nSelected == 1);
}

// The script file has to be loaded to tell, as the schedule record itself is not asked. FALSE
// therefore also stands for no engine, an unknown id or a script that does not load, and callers
// then treat the schedule as an ordinary one.
BOOL CScheduleView::IsWizardSchedule(long nId)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    if (pEngine == NULL || pEngine->JbrGetSchedule(nId, record.get()) != 0)
        return FALSE;
    std::unique_ptr<CJobScript> script(new CJobScript);
    return script->LoadScript(record->scriptPath) == 0 && script->WizardMode == 1;
}

void CScheduleView::OnNewSchedule()
{
    // Presets the dialog with mode 1, the once entry of kFrequencyTexts, and a start 3600 seconds,
    // one hour, from now. The record and the script are declared before the dialog that points at
    // them, so they outlive it.
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    record->schMode = 1;
    record->startTime = _time64(NULL) + 3600;
    std::unique_ptr<CJobScript> script(new CJobScript);
    CScheduleOptDlg dlg(script.get(), record.get(), NULL);
    dlg.m_nMode = CScheduleOptDlg::kModeChooseScript;
    dlg.DoModal();
}

// With several rows selected, as Enter allows, the first one is edited. A wizard-made schedule is
// turned away with a message before its script is opened for editing.
void CScheduleView::OnEditSchedule()
{
    const long nId = FirstSelectedId();
    if (nId < 0)
        return;
    if (IsWizardSchedule(nId)) {
        AfxMessageBox(IDS_SCHEDULE_WIZARD_EDIT, MB_OK);
        return;
    }
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    if (pEngine == NULL || pEngine->JbrGetSchedule(nId, record.get()) != 0)
        return;
    std::unique_ptr<CJobScript> script(new CJobScript);
    // The dialog works on the loaded script, so a script that cannot be read ends the command here
    // with its error code shown.
    const DWORD rc = script->LoadScript(record->scriptPath);
    if (rc != 0) {
        theMsgBox.ErrorCode(rc);
        return;
    }
    CScheduleOptDlg dlg(script.get(), record.get(), this);
    dlg.m_nMode = CScheduleOptDlg::kModeModify;
    dlg.DoModal();
}

void CScheduleView::OnDeleteSchedules()
{
    if (m_bEmpty || SelectedCount() == 0 || theMsgBox.Question(IDS_SCHEDULE_ASK_DELETE, NULL, MB_YESNO) != IDYES)
        return;
    // Set after the user's answer, because the message box lets other messages run and a fill may
    // replace the rows meanwhile. From here the rows stay put until the flag is cleared.
    m_bBusy = TRUE;
    // The ids are copied out first, so the deletions no longer depend on the rows or the
    // selection.
    std::vector<long> ids;
    for (int nItem = m_listSchedules.GetNextItem(-1, LVNI_SELECTED); nItem >= 0; nItem = m_listSchedules.GetNextItem(nItem, LVNI_SELECTED))
        ids.push_back(static_cast<long>(m_listSchedules.GetItemData(nItem)));
    BOOL bKept = FALSE;
    CControl* pEngine = CEngineAccess::CurrentControl();
    for (long nId : ids) {
        // Schedules made by the wizard are kept and reported once at the end, however many there
        // were; the other selected ones are still deleted.
        if (IsWizardSchedule(nId))
            bKept = TRUE;
        else if (pEngine != NULL)
            pEngine->JbrDeleteSchedule(nId);
    }
    if (bKept)
        AfxMessageBox(IDS_SCHEDULE_WIZARD_DELETE, MB_OK);
    // Cleared before Refresh, since FillList would otherwise return without removing the deleted
    // rows.
    m_bBusy = FALSE;
    Refresh();
}

// Enables or disables every selected schedule by reading its record, changing one bit and writing
// the whole record back. Here the loop walks the live selection, so a refill in the middle would
// lose its place; m_bBusy prevents that.
void CScheduleView::SetSchedulesDisabled(BOOL bDisable)
{
    if (m_bEmpty || SelectedCount() == 0)
        return;
    m_bBusy = TRUE;
    CControl* pEngine = CEngineAccess::CurrentControl();
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    for (int nItem = m_listSchedules.GetNextItem(-1, LVNI_SELECTED); nItem >= 0 && pEngine != NULL;
         nItem = m_listSchedules.GetNextItem(nItem, LVNI_SELECTED)) {
        if (pEngine->JbrGetSchedule(static_cast<long>(m_listSchedules.GetItemData(nItem)), record.get()) != 0)
            continue;
        // Other flags are preserved: 6 becomes 7 when disabling, and 7 becomes 6 again when
        // enabling.
        if (bDisable)
            record->schFlags |= kFlagDisabled;
        else
            record->schFlags &= ~kFlagDisabled;
        pEngine->JbrModifySchedule(record.get());
    }
    m_bBusy = FALSE;
    Refresh();
}

void CScheduleView::OnRunScheduleNow()
{
    if (SelectedCount() != 1 || theMsgBox.Question(IDS_SCHEDULE_ASK_RUN_NOW, NULL, MB_YESNO) != IDYES)
        return;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    if (!GetFirstSelected(*record))
        return;
    // The status view is brought up only when the start returned 0; after any other result the
    // user stays on this view.
    if (StartJobNow(record->scriptPath, FALSE) == 0)
        if (IAppContext* pApp = AppContext())
            if (pApp->MainFrame() != NULL)
                pApp->MainFrame()->ActivateViewById(VIEW_STATUS);
}

void CScheduleView::OnViewLog()
{
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (!GetFirstSelected(*record) || pEngine == NULL)
        return;
    std::vector<wchar_t> path(4096, L'\0');
    if (pEngine->JbrGetLogName(record->lastLogId, path.data()) != 0)
        return;
    // Ends the text at the last of the 4096 characters, so the string calls below stop within the
    // buffer.
    path.back() = L'\0';
    // A log that no longer exists on disk is passed over silently.
    if (::GetFileAttributesW(path.data()) != INVALID_FILE_ATTRIBUTES)
        OpenAddress(path.data());
}

void CScheduleView::OnOpenScript()
{
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    if (!GetFirstSelected(*record))
        return;
    if (IAppCommands* pApp = AppCommands())
        pApp->OpenScript(record->scriptPath);
}

void CScheduleView::OnSchedulerToggle()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return;
    // The box's state after the click is the user's wish: checked resumes the scheduler, unchecked
    // pauses it. FillList later sets the box from the engine's own answer.
    if (m_chkScheduler.GetCheck() == BST_CHECKED)
        pEngine->JbrResumeScheduler();
    else
        pEngine->JbrPauseScheduler();
}

void CScheduleView::OnRetentionJob()
{
    if (IAppCommands* pApp = AppCommands())
        pApp->ImportImagingReports();
    CBackupRetentionDlg dlg(NULL);
    dlg.DoModal();
}

// Builds the menu from the selection and the state of the selected schedule, shows it and runs the
// chosen command directly. The string ids double as command ids, so an entry's text and its case
// below share one constant.
void CScheduleView::OnContextMenu(CWnd* pWnd, CPoint point)
{
    (void)pWnd;
    const int nSelected = SelectedCount();
    if (m_bEmpty || nSelected == 0)
        return;
    // Both coordinates are -1 when the menu was asked for from the keyboard. It then opens 5
    // pixels inside the view's corner, converted to screen coordinates as TrackPopupMenu expects.
    if (point.x == -1 && point.y == -1) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        point = CPoint(client.left + 5, client.top + 5);
    }
    std::vector<UINT> entries;
    if (nSelected > 1) {
        entries.push_back(IDS_SCHEDULE_MENU_DELETE);
    } else {
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        if (GetFirstSelected(*record)) {
            // A running schedule offers nothing but the way to the status view; editing, running
            // and deleting are left out until it has finished.
            if (record->schStatus == kStatusRunning) {
                entries.push_back(IDS_SCHEDULE_MENU_STATUS);
            } else {
                entries.push_back(record->schStatus == kStatusDisabled ? IDS_SCHEDULE_MENU_ENABLE : IDS_SCHEDULE_MENU_DISABLE);
                entries.push_back(IDS_SCHEDULE_MENU_EDIT);
                entries.push_back(IDS_SCHEDULE_MENU_OPEN_SCRIPT);
                // An entry of 0 becomes a separator in the loop that fills the menu.
                entries.push_back(0);
                entries.push_back(IDS_SCHEDULE_MENU_RUN_NOW);
                if (record->lastLogId != 0)
                    entries.push_back(IDS_SCHEDULE_MENU_VIEW_LOG);
                entries.push_back(0);
                entries.push_back(IDS_SCHEDULE_MENU_DELETE);
            }
        }
    }
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    for (UINT nId : entries)
        if (nId == 0)
            menu.AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(NULL));
        else
            menu.AppendMenu(MF_STRING, nId, LoadText(nId));
    // TPM_RETURNCMD gives the chosen id back instead of posting a command message, and 0 when the
    // menu is dismissed, which ends in the default case. The commands then read the selection
    // afresh.
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, this));
    menu.DestroyMenu();
    switch (nCommand) {
    case IDS_SCHEDULE_MENU_DELETE:
        OnDeleteSchedules();
        break;
    case IDS_SCHEDULE_MENU_DISABLE:
        OnDisableSchedules();
        break;
    case IDS_SCHEDULE_MENU_OPEN_SCRIPT:
        OnOpenScript();
        break;
    case IDS_SCHEDULE_MENU_EDIT:
        OnEditSchedule();
        break;
    case IDS_SCHEDULE_MENU_ENABLE:
        OnEnableSchedules();
        break;
    case IDS_SCHEDULE_MENU_RUN_NOW:
        OnRunScheduleNow();
        break;
    case IDS_SCHEDULE_MENU_VIEW_LOG:
        OnViewLog();
        break;
    case IDS_SCHEDULE_MENU_STATUS:
        if (IAppContext* pApp = AppContext())
            if (pApp->MainFrame() != NULL)
                pApp->MainFrame()->ActivateViewById(VIEW_STATUS);
        break;
    default:
        break;
    }
}
