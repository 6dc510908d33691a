// The Logs view: the list of the engine's job logs, its sorting, opening and deleting.
#include "CLogsView.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "ReportColumns.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ReportListSupport.h"
#include "ViewsIds.h"
#include "ResourceText.h"

// Shows the engine's job logs in a report list and lets the user sort, open and delete them.
// FillList pulls the records from the engine one at a time and keeps a copy of each in m_logs;
// each row carries its log id as item data. Sorting looks the values up in m_logs by that id,
// while opening and deleting hand the id back to the engine. m_bNoLogs marks the list that holds
// only a placeholder row, and m_bDeleting blocks refilling while a deletion walks the rows.
IMPLEMENT_DYNAMIC(CLogsView, CViewFramework)

BEGIN_MESSAGE_MAP(CLogsView, CViewFramework)
    ON_BN_CLICKED(IDC_LOGS_OPEN, &CLogsView::OnOpen)
    ON_BN_CLICKED(IDC_LOGS_DELETE, &CLogsView::OnDelete)
    ON_COMMAND(ID_LOGS_REFRESH, &CLogsView::OnRefreshCommand)
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_CHANGEUISTATE, &CLogsView::OnChangeUIState)
END_MESSAGE_MAP()

namespace {

// Pictures of the rows in the application's small list: a log with errors, with warnings, without
// either, and the row that says there are no logs.
const int kErrorIcon = kIconLogErrors;
const int kWarningIcon = kIconLogWarnings;
const int kSuccessIcon = kIconLogSuccess;
const int kNoLogsImage = kIconNoLogs;

int IconIndex(int nSlot)
{
    IAppContext* pApp = AppContext();
    return pApp != NULL ? pApp->SmallIcon(nSlot) : 0;
}

} // namespace

// The list starts sorted by date, descending, which puts the newest log first.
CLogsView::CLogsView()
    : CViewFramework(VIEW_LOGS, IDS_TAB_LOGS, 50, 0), m_bColumnsBuilt(FALSE), m_bAnchorsSet(FALSE), m_bNoLogs(FALSE), m_bDeleting(FALSE),
      m_nSortColumn(kDateColumn), m_bSortAscending(FALSE)
{
}

// The text is both the cell's content and the sort key of column 0, so types without a text
// compare as empty strings and come first in ascending order.
CString CLogsView::JobTypeText(long nJobType)
{
    switch (nJobType) {
    case 1: return LoadText(IDS_LOGS_TYPE_BACKUP);
    case 3: return LoadText(IDS_LOGS_TYPE_RESTORE);
    case 4: return LoadText(IDS_LOGS_TYPE_IMPORT);
    case 5: return LoadText(IDS_LOGS_TYPE_COPY);
    case 6: return LoadText(IDS_LOGS_TYPE_IMAGE);
    case 7: return LoadText(IDS_LOGS_TYPE_RETENTION);
    case 8: return LoadText(IDS_LOGS_TYPE_IMAGE_RESTORE);
    default: return CString();
    }
}

void CLogsView::InitializeView()
{
    // The controls are attached only once: a later call finds the list's window already bound, and
    // subclassing it a second time would fail.
    if (m_list.GetSafeHwnd() == NULL) {
        m_list.SubclassDlgItem(IDC_LOGS_LIST, this);
        m_open.SubclassDlgItem(IDC_LOGS_OPEN, this);
        m_delete.SubclassDlgItem(IDC_LOGS_DELETE, this);
        m_label.SubclassDlgItem(IDC_LOGS_LABEL, this);
    }
    BuildColumns();
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    // Registers the resize anchors once, since InitializeView may run again on the same object.
    if (!m_bAnchorsSet) {
        m_bAnchorsSet = TRUE;
        m_resize.AddControl(IDC_LOGS_LABEL, 0, 0, 0, 0);
        m_resize.AddControl(IDC_LOGS_LIST, 0, 0, 1, 1);
        m_resize.AddControl(IDC_LOGS_OPEN, 1, 1, 1, 1);
        m_resize.AddControl(IDC_LOGS_DELETE, 1, 1, 1, 1);
    }
    // FillList must come before UpdateButtons, which relies on the m_bNoLogs value that filling
    // sets.
    PrepareReportList(m_list);
    FillList();
    UpdateButtons();
    WriteLogMessage(L"LV: Init update end", 8);
}

void CLogsView::BuildColumns()
{
    // Without a list window the flag stays FALSE, so a later call from NewScript or Refresh can
    // still build the columns.
    if (m_bColumnsBuilt || m_list.GetSafeHwnd() == NULL)
        return;
    // The order here fixes the column numbers: FillList writes its cells, and CompareRows picks
    // its sort value, by the same indexes 0 to 7.
    static const ReportColumn columns[kColumns] = {{IDS_LOGS_COL_TYPE, 120},          {IDS_LOGS_COL_DESCRIPTION, 200}, {IDS_LOGS_COL_DATE, 150},
                           {IDS_LOGS_COL_ERRORS, 75},         {IDS_LOGS_COL_WARNINGS, 75},     {IDS_LOGS_COL_FILES_SELECTED, 75},
                           {IDS_LOGS_COL_FILES_DONE, 100},    {IDS_LOGS_COL_BYTES, 100}};
    InsertReportColumns(m_list, columns, kColumns);
    m_bColumnsBuilt = TRUE;
}

void CLogsView::NewScript()
{
    BuildColumns();
    FillList();
}

// Refilling removes the old rows and their selection, so Open and Delete are disabled until a row
// is selected again. During a deletion FillList returns at once, and only the buttons change.
void CLogsView::Refresh()
{
    WriteLogMessage(L"LV: refresh view start", 8);
    BuildColumns();
    FillList();
    if (m_open.GetSafeHwnd() != NULL) {
        m_open.EnableWindow(FALSE);
        m_delete.EnableWindow(FALSE);
    }
    WriteLogMessage(L"LV: refresh view end", 8);
}

// Imports only when both the application's commands and an engine control exist. The list is not
// refilled here.
void CLogsView::OnViewActivated()
{
    if (IAppCommands* pApp = AppCommands())
        if (CEngineAccess::CurrentControl() != NULL)
            pApp->ImportImagingReports();
}

// Rebuilds the rows and m_logs together, so that each row's id can be found in the map. With no
// engine the loop does not run and the placeholder row appears.
void CLogsView::FillList()
{
    if (m_bDeleting || m_list.GetSafeHwnd() == NULL)
        return;
    LockWindowUpdate();
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    m_logs.clear();
    CControl* pEngine = CEngineAccess::CurrentControl();
    long nLogId = 0;
    JBR_LOG_INFO info;
    memset(&info, 0, sizeof(info));
    // The engine advances nLogId, which starts at 0, and any nonzero result ends the loop.
    while (pEngine != NULL && pEngine->JbrGetNextLog(&nLogId, &info) == 0) {
        // Forces a terminator into the fixed-size description before it is used as a string.
        info.logDescription[_countof(info.logDescription) - 1] = 0;
        // Errors take precedence over warnings: a log with 2 errors and 5 warnings gets the error
        // picture.
        const int nIcon = info.numErrors != 0 ? kErrorIcon : (info.numWarnings != 0 ? kWarningIcon : kSuccessIcon);
        // Each row goes in at the top, so the order is provisional until SortRows runs. The log id
        // in the item data stays with its row when sorting moves it.
        const int nRow = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, 0, JobTypeText(info.jobType), 0, 0, IconIndex(nIcon),
                                           static_cast<LPARAM>(info.logId));
        if (nRow >= 0) {
            CString text;
            m_list.SetItemText(nRow, 1, info.logDescription);
            m_list.SetItemText(nRow, 2, FormatDateTime(info.logId));
            // The four counts fill columns 3 to 6 in this order; files_selected, at index 2, lands
            // in column 5.
            const long counts[4] = {info.numErrors, info.numWarnings, static_cast<long>(info.files_selected), static_cast<long>(info.files_finished)};
            for (int i = 0; i < 4; i++) {
                text.Format(L"%ld", counts[i]);
                m_list.SetItemText(nRow, 3 + i, text);
            }
            wchar_t size[64] = L"";
            FormatSizeText(info.bytes_finished, size);
            m_list.SetItemText(nRow, 7, size);
            m_logs[info.logId] = info;
        }
        // Clears the record so that nothing from the previous log remains if the engine leaves a
        // field unset.
        memset(&info, 0, sizeof(info));
    }
    // The placeholder row has item data 0 and no entry in m_logs. m_bNoLogs keeps it from being
    // sorted, opened or deleted.
    if (m_logs.empty()) {
        m_bNoLogs = TRUE;
        m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, 0, LoadText(IDS_LOGS_NONE), 0, 0, kNoLogsImage, 0);
        if (m_open.GetSafeHwnd() != NULL) {
            m_open.EnableWindow(FALSE);
            m_delete.EnableWindow(FALSE);
        }
    } else {
        m_bNoLogs = FALSE;
        SortRows();
        FitReportColumns(m_list);
    }
    m_list.SetRedraw(TRUE);
    UnlockWindowUpdate();
    // Painting was switched off during the fill, so the whole list has to be drawn anew.
    m_list.Invalidate();
}

// The list control passes the two rows' item data, here log ids, and SortRows passes the view as
// the third value. An id missing from m_logs compares as equal.
int CALLBACK CLogsView::CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const CLogsView* pView = reinterpret_cast<const CLogsView*>(lParamSort);
    const auto a = pView->m_logs.find(static_cast<long>(lParam1));
    const auto b = pView->m_logs.find(static_cast<long>(lParam2));
    if (a == pView->m_logs.end() || b == pView->m_logs.end())
        return 0;
    const JBR_LOG_INFO& x = a->second;
    const JBR_LOG_INFO& y = b->second;
    int n = 0;
    switch (pView->m_nSortColumn) {
    case 0: n = JobTypeText(x.jobType).CompareNoCase(JobTypeText(y.jobType)); break;
    case 1: n = _wcsicmp(x.logDescription, y.logDescription); break;
    case 3: n = CompareValues(x.numErrors, y.numErrors); break;
    case 4: n = CompareValues(x.numWarnings, y.numWarnings); break;
    case 5: n = CompareValues(x.files_selected, y.files_selected); break;
    case 6: n = CompareValues(x.files_finished, y.files_finished); break;
    case 7: n = CompareValues(x.bytes_finished, y.bytes_finished); break;
    default: break;
    }
    // Equal values (and the date column itself) go by the start time.
    if (n == 0)
        n = CompareValues(x.logId, y.logId);
    // The sign is flipped after the tie-break, so the direction applies to it too: of two logs
    // with 3 errors each, descending order puts the later one first.
    return pView->m_bSortAscending ? n : -n;
}

void CLogsView::SortRows()
{
    if (!m_bNoLogs && m_list.GetSafeHwnd() != NULL)
        m_list.SortItems(&CLogsView::CompareRows, reinterpret_cast<DWORD_PTR>(this));
}

// A column outside 0 to 7 is ignored and leaves the current sort as it was. The chosen column and
// direction persist, so later fills use them as well.
void CLogsView::SortBy(int nColumn, BOOL bAscending)
{
    if (nColumn < 0 || nColumn >= kColumns)
        return;
    m_nSortColumn = nColumn;
    m_bSortAscending = bAscending;
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    SortRows();
}

// From the initial date-descending state, a click on column 2 gives date ascending; a click on
// column 3 instead gives errors ascending.
void CLogsView::OnHeaderClick(int nColumn)
{
    SortBy(nColumn, nColumn == m_nSortColumn ? !m_bSortAscending : TRUE);
}

int CLogsView::SelectedCount() const
{
    return m_list.GetSafeHwnd() != NULL ? static_cast<int>(m_list.GetSelectedCount()) : 0;
}

// Open needs exactly one selected row, Delete at least one. With the placeholder showing it
// returns early, leaving the buttons disabled as FillList set them even if that row is selected.
void CLogsView::UpdateButtons()
{
    if (m_bNoLogs || m_open.GetSafeHwnd() == NULL)
        return;
    const int nSelected = SelectedCount();
    m_open.EnableWindow(nSelected == 1);
    m_delete.EnableWindow(nSelected >= 1);
}

BOOL CLogsView::OpenSelectedLog()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (m_bNoLogs || pEngine == NULL || SelectedCount() > 1)
        return FALSE;
    // The earlier check rejects several selected rows; an empty selection is caught here by the
    // null position.
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (pos == NULL)
        return FALSE;
    const int nRow = m_list.GetNextSelectedItem(pos);
    const long nLogId = static_cast<long>(m_list.GetItemData(nRow));
    wchar_t path[4096] = L"";
    const DWORD rc = pEngine->JbrGetLogName(nLogId, path);
    path[_countof(path) - 1] = 0;
    // A failed lookup, an empty path and a file that no longer exists all lead to the same
    // message, which names the log by its description column.
    if (rc != 0 || path[0] == 0 || ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        // The user asked for this log: say why nothing opens.
        CString text;
        text.Format(LoadText(IDS_LOGS_NO_FILE), m_list.GetItemText(nRow, 1).GetString());
        theMsgBox.ErrorText(text, this);
        return FALSE;
    }
    // The program the system opens the file with; where no program is associated with logs, the
    // system's text viewer.
    if (OpenAddress(path) || StartViewer(path))
        return TRUE;
    CString text;
    text.Format(LoadText(IDS_LOGS_CANNOT_OPEN), path);
    theMsgBox.ErrorText(text, this);
    return FALSE;
}

CString CLogsView::ViewerProgram() const
{
    if (!m_strViewer.IsEmpty())
        return m_strViewer;
    wchar_t folder[MAX_PATH] = L"";
    const UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH);
    // GetWindowsDirectoryW returns 0 on failure and the required size when the buffer is too
    // short, so both cases give an empty path.
    if (n == 0 || n >= MAX_PATH)
        return CString();
    CString program = folder;
    if (program.Right(1) != L"\\")
        program += L"\\";
    return program + L"notepad.exe";
}

BOOL CLogsView::StartViewer(LPCTSTR lpszPath) const
{
    const CString program = ViewerProgram();
    if (program.IsEmpty() || ::GetFileAttributesW(program) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    // Both paths are quoted so that spaces don't split them, giving a line like
    // "C:\Windows\notepad.exe" "D:\My Logs\a.log".
    CString commandLine = L"\"" + program + L"\" \"" + lpszPath + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets the string's own writable buffer.
    // The call does not wait for the viewer, and closing the two handles afterwards leaves it
    // running.
    if (!::CreateProcessW(program, commandLine.GetBuffer(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return FALSE;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return TRUE;
}

BOOL CLogsView::DeleteSelectedLogs()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (m_bNoLogs || pEngine == NULL || SelectedCount() == 0)
        return FALSE;
    if (theMsgBox.Question(IDS_LOGS_ASK_DELETE, this, MB_YESNO) != IDYES)
        return FALSE;
    // A Refresh arriving while logs are being deleted would clear the rows and invalidate pos. The
    // flag makes FillList do nothing until the loop ends, and it must be cleared before the
    // Refresh below or the list would keep the deleted rows.
    m_bDeleting = TRUE;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    while (pos != NULL) {
        const int nRow = m_list.GetNextSelectedItem(pos);
        pEngine->JbrDeleteLog(static_cast<long>(m_list.GetItemData(nRow)));
    }
    m_bDeleting = FALSE;
    Refresh();
    return TRUE;
}

void CLogsView::OnOpen()
{
    OpenSelectedLog();
}

void CLogsView::OnDelete()
{
    DeleteSelectedLogs();
}

void CLogsView::OnRefreshCommand()
{
    Refresh();
}

LRESULT CLogsView::OnChangeUIState(WPARAM wParam, LPARAM lParam)
{
    // The default handling runs first, so the button states set afterwards are the ones that
    // remain.
    const LRESULT lr = Default();
    (void)wParam;
    (void)lParam;
    UpdateButtons();
    return lr;
}

// Acts on the log list's notifications, then passes each one on to the base class, including those
// handled here.
BOOL CLogsView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr != NULL && pHdr->idFrom == IDC_LOGS_LIST) {
        switch (pHdr->code) {
        case NM_CLICK:
        // Selection changes made by keyboard or by code arrive as this notification, without a
        // click.
        case LVN_ITEMCHANGED:
            UpdateButtons();
            break;
        case NM_DBLCLK:
        case NM_RETURN:
            OpenSelectedLog();
            break;
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                DeleteSelectedLogs();
            break;
        case LVN_COLUMNCLICK:
            OnHeaderClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            break;
        default:
            break;
        }
    }
    return CViewFramework::OnNotify(wParam, lParam, pResult);
}

void CLogsView::OnContextMenu(CWnd* pWnd, CPoint point)
{
    (void)pWnd;
    // The keyboard sends no usable position with this message, so the point is adjusted before the
    // menu is placed.
    point = ContextMenuPoint(this, point);
    ShowLogMenu(point);
}

void CLogsView::ShowLogMenu(CPoint ptScreen)
{
    const int nSelected = SelectedCount();
    if (m_bNoLogs || nSelected < 1)
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    menu.AppendMenu(MF_STRING, IDC_LOGS_DELETE, LoadText(IDS_LOGS_MENU_DELETE));
    if (nSelected == 1)
        menu.AppendMenu(MF_STRING, IDC_LOGS_OPEN, LoadText(IDS_LOGS_MENU_OPEN));
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message, so
    // the choice is carried out below. Dismissing the menu returns 0, which matches neither
    // branch.
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, ptScreen.x, ptScreen.y, this));
    if (nCommand == IDC_LOGS_DELETE)
        DeleteSelectedLogs();
    else if (nCommand == IDC_LOGS_OPEN)
        OpenSelectedLog();
}
