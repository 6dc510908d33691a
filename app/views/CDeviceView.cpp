// The Device view: the device list, its sorting, the device menu and the device operations.
#include "CDeviceView.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CDeviceDialogs.h"
#include "CImportJob.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "CMsgBox.h"
#include "COperationStatusDlg.h"
#include "ShellIds.h"
#include "ReportListSupport.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include <ctime>
#include "ResourceText.h"
#include <VyxEngineNotify.h>

// Lists the engine's devices and runs operations on the selected one. FillList copies the engine's
// table into m_pDevices and gives each row a RowData key; FindDevice leads from that key back to
// the table, whatever the sort order. Buttons, menu and double click all end in the same operation
// methods, which test the device's capability flags. Pointers from GetSelectedDevice lead into
// m_pDevices, so they hold only until the next FillList. Erasing and formatting run through
// COperationStatusDlg, which calls the plain functions below.
IMPLEMENT_DYNAMIC(CDeviceView, CViewFramework)

BEGIN_MESSAGE_MAP(CDeviceView, CViewFramework)
    ON_BN_CLICKED(IDC_DEVICE_ADD, &CDeviceView::OnAdd)
    ON_BN_CLICKED(IDC_DEVICE_CONFIGURE, &CDeviceView::OnConfigure)
    ON_BN_CLICKED(IDC_DEVICE_DELETE, &CDeviceView::OnDelete)
    ON_BN_CLICKED(IDC_DEVICE_REFRESH, &CDeviceView::OnRefreshButton)
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_CHANGEUISTATE, &CDeviceView::OnChangeUIState)
END_MESSAGE_MAP()

namespace {

const int kOnlineDeviceType = 10;
const int kMaxMediaName = 99;

// Both 0 and -1 give an empty cell instead of a size.
CString SpaceText(LONGLONG nBytes)
{
    if (nBytes == 0 || nBytes == -1)
        return CString();
    wchar_t text[64] = L"";
    FormatSizeText(nBytes, text);
    return text;
}

// The menu's items by capability bit, in menu order before the separators.
const struct
{
    DWORD dwFlag;
    UINT nCommand;
    UINT nText;
} kMediaCommands[] = {
    {JBR_DEVFLAG_EJECT, ID_DEVICE_EJECT, IDS_DEVICE_MENU_EJECT},
    {JBR_DEVFLAG_ERASE, ID_DEVICE_ERASE, IDS_DEVICE_MENU_ERASE},
    {JBR_DEVFLAG_ERASE_QUICK, ID_DEVICE_ERASE_QUICK, IDS_DEVICE_MENU_ERASE_QUICK},
    {JBR_DEVFLAG_ERASE_FULL, ID_DEVICE_ERASE_FULL, IDS_DEVICE_MENU_ERASE_FULL},
    {JBR_DEVFLAG_FORMAT, ID_DEVICE_FORMAT, IDS_DEVICE_MENU_FORMAT},
    {JBR_DEVFLAG_IMPORT, ID_DEVICE_IMPORT, IDS_DEVICE_MENU_IMPORT},
};

// Returns 0 for a command it does not know. The separator entries of MenuCommands, also 0, are not
// looked up here.
UINT MenuText(UINT nCommand)
{
    for (const auto& item : kMediaCommands)
        if (item.nCommand == nCommand)
            return item.nText;
    if (nCommand == ID_DEVICE_DELETE_ITEM)
        return IDS_DEVICE_MENU_DELETE;
    if (nCommand == ID_DEVICE_CONFIGURE_ITEM)
        return IDS_DEVICE_MENU_CONFIGURE;
    return 0;
}

// The long operations, on the worker's engine client.
DWORD EraseWith(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice, EraseMode mode)
{
    CControl* pEngine = pDlg->GetControl();
    if (pEngine == NULL || pDevice == NULL)
        return ERROR_NOT_READY;
    // The engine takes a non-const pointer, so it gets a copy of the id and the device record
    // stays as it is.
    SdsId id = pDevice->deviceId;
    return pEngine->JbrSdsEraseMedia(pDevice->hSDD, &id, mode);
}
// The status dialog calls an operation with itself and the device only, so each erase mode needs a
// function of its own.
DWORD EraseDefaultOperation(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice) { return EraseWith(pDlg, pDevice, EraseDefault); }
DWORD EraseQuickOperation(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice) { return EraseWith(pDlg, pDevice, EraseQuick); }
DWORD EraseFullOperation(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice) { return EraseWith(pDlg, pDevice, EraseFull); }

// The media record of a format travels in the second word of the first extra argument; the
// dialog frees it when it goes, whether the operation ran or not.
JBR_MEDIAINFO* FormatRecord(COperationStatusDlg* pDlg)
{
    // Word 1 must match the place where CDeviceView::Format stores the pointer; a missing argument
    // gives NULL.
    const DWORD_PTR* pWords = pDlg->GetExtraArgument(0);
    return pWords != NULL ? reinterpret_cast<JBR_MEDIAINFO*>(pWords[1]) : NULL;
}

DWORD FormatOperation(COperationStatusDlg* pDlg, JBR_DEVICE* pDevice)
{
    CControl* pEngine = pDlg->GetControl();
    JBR_MEDIAINFO* pMedia = FormatRecord(pDlg);
    // The record is only used here, not freed. That is left to ReleaseFormatRecord, so returning
    // early loses nothing.
    if (pEngine == NULL || pDevice == NULL || pMedia == NULL)
        return ERROR_NOT_READY;
    SdsId id = pDevice->deviceId;
    return pEngine->JbrSdsFormatMedia(pDevice->hSDD, &id, pMedia);
}

void ReleaseFormatRecord(COperationStatusDlg* pDlg)
{
    delete FormatRecord(pDlg);
    // Clearing the words after the delete makes a second release harmless, since it would then
    // delete NULL.
    const DWORD_PTR none[COperationStatusDlg::kExtraWords] = {0, 0, 0, 0, 0};
    pDlg->SetExtraArgument(0, none);
}

} // namespace

CDeviceView::CDeviceView()
    : CViewFramework(VIEW_DEVICE, IDS_TAB_DEVICE, 70, 0), m_bAnchorsSet(FALSE), m_bColumnsBuilt(FALSE), m_pDevices(new JBR_DEVICES),
      m_nSortColumn(0), m_bSortAscending(TRUE), m_bRestricted(FALSE), m_bOnlineRow(FALSE), m_nOnlineRow(-1)
{
    memset(m_pDevices, 0, sizeof(*m_pDevices));
}

CDeviceView::~CDeviceView()
{
    delete m_pDevices;
}

// Can run again: subclassing, columns and resizing are each done once, while the list is refilled
// every time.
void CDeviceView::InitializeView()
{
    if (m_list.GetSafeHwnd() == NULL) {
        m_list.SubclassDlgItem(IDC_DEVICE_LIST, this);
        m_refresh.SubclassDlgItem(IDC_DEVICE_REFRESH, this);
        m_configure.SubclassDlgItem(IDC_DEVICE_CONFIGURE, this);
        m_delete.SubclassDlgItem(IDC_DEVICE_DELETE, this);
    }
    BuildColumns();
    if (!m_bAnchorsSet) {
        m_bAnchorsSet = TRUE;
        m_resize.AddControl(IDC_DEVICE_LABEL, 0, 0, 0, 0);
        m_resize.AddControl(IDC_DEVICE_LIST, 0, 0, 1, 1);
        for (UINT id : {IDC_DEVICE_REFRESH, IDC_DEVICE_CONFIGURE, IDC_DEVICE_DELETE, IDC_DEVICE_ADD})
            m_resize.AddControl(id, 1, 1, 1, 1);
    }
    PrepareReportList(m_list);
    m_configure.EnableWindow(FALSE);
    FillList();
    // With no device the button is hidden; UpdateButtons shows it again once the table has
    // entries.
    m_configure.ShowWindow(m_pDevices->numDevices > 0 ? SW_SHOW : SW_HIDE);
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    WriteLogMessage(L"DV: Init update end", 8);
}

void CDeviceView::BuildColumns()
{
    if (m_bColumnsBuilt || m_list.GetSafeHwnd() == NULL)
        return;
    // The order is a contract: FillList writes the cells by these positions, and CompareRows
    // chooses its sort key by the same numbers.
    static const ReportColumn columns[kColumns] = {{IDS_DEVICE_COL_NAME, 400}, {IDS_DEVICE_COL_VOLUME, 150}, {IDS_DEVICE_COL_TOTAL, 90},
                           {IDS_DEVICE_COL_FREE, 90}, {IDS_DEVICE_COL_FILESYS, 90}};
    InsertReportColumns(m_list, columns, kColumns);
    m_bColumnsBuilt = TRUE;
}

// Makes the engine look for devices again before the list is rebuilt. Without an engine the list
// is still rebuilt and shows just the online row.
void CDeviceView::Refresh()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine != NULL) {
        pEngine->JbrNotify(VYX_NOTIFY_RESCAN_DEVICES, NULL, NULL, NULL, NULL);
        // The result is thrown away, because FillList reads its own table through JbrGetDevices.
        std::unique_ptr<JBR_DEVICES> scan(new JBR_DEVICES());
        memset(scan.get(), 0, sizeof(*scan));
        pEngine->JbrSdsGetDevices(-1, scan.get());
    }
    FillList();
}

// Rebuilds everything: rows, device table, sort order, online row and buttons. It overwrites
// m_pDevices, so a device pointer obtained earlier no longer refers to the same device with
// certainty.
void CDeviceView::FillList()
{
    if (m_list.GetSafeHwnd() == NULL)
        return;
    m_list.SetRedraw(FALSE);
    LockWindowUpdate();
    // The control reports each removed row with LVN_DELETEITEM, and OnNotify frees its RowData
    // there.
    m_list.DeleteAllItems();
    m_bOnlineRow = FALSE;
    m_nOnlineRow = -1;
    memset(m_pDevices, 0, sizeof(*m_pDevices));
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL || pEngine->JbrGetDevices(-1, m_pDevices) != 0)
        m_pDevices->numDevices = 0;
    // The table has 32 places, so a count of 40 becomes 32 and a negative one becomes 0. The other
    // loops over m_pDevices rely on this.
    if (m_pDevices->numDevices < 0 || m_pDevices->numDevices > 32)
        m_pDevices->numDevices = m_pDevices->numDevices < 0 ? 0 : 32;
    IAppContext* pApp = AppContext();
    for (int i = 0; i < m_pDevices->numDevices; i++) {
        JBR_DEVICE& device = m_pDevices->device[i];
        // The three texts are used as strings from here on, so each is given a terminator in its
        // last place.
        device.name[_countof(device.name) - 1] = 0;
        device.volume[_countof(device.volume) - 1] = 0;
        device.filesys[_countof(device.filesys) - 1] = 0;
        // The row owns this key from a successful insert until OnNotify frees it. If the insert
        // fails no row exists to do so, and it is deleted at once.
        RowData* pRow = new RowData;
        pRow->devtype = device.devtype;
        pRow->hSDD = device.hSDD;
        pRow->deviceId = device.deviceId;
        const int nImage = pApp != NULL ? pApp->GetDeviceImageIndex(device.devtype) : 0;
        const int nRow = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, device.name, 0, 0, nImage, reinterpret_cast<LPARAM>(pRow));
        if (nRow < 0) {
            delete pRow;
            continue;
        }
        // Uses the row the control returned, not i, since the two differ once an earlier insert
        // has failed.
        m_list.SetItemText(nRow, 1, device.volume);
        m_list.SetItemText(nRow, 2, SpaceText(device.totspace));
        m_list.SetItemText(nRow, 3, SpaceText(device.freespace));
        m_list.SetItemText(nRow, 4, device.filesys);
    }
    // Sorting comes before the online row is added. SortRows resets m_nOnlineRow to -1 while no
    // such row exists, so the index must be set afterwards.
    SortRows();
    const int nOnlineImage = pApp != NULL ? pApp->GetDeviceImageIndex(kOnlineDeviceType) : 0;
    // The item data 0, where the other rows hold a RowData pointer, is what marks the online row
    // everywhere else.
    m_nOnlineRow = m_list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, m_list.GetItemCount(), LoadText(IDS_DEVICE_ONLINE_ROW), 0, 0, nOnlineImage, 0);
    m_bOnlineRow = m_nOnlineRow >= 0;
    m_list.SetRedraw(TRUE);
    UnlockWindowUpdate();
    m_list.Invalidate();
    // Last, because it depends on the new device count and on the selection.
    UpdateButtons();
}

// Searches by handle and device id, as row numbers change with each sort. The result points into
// m_pDevices and is NULL for the online row or a device no longer in the table.
const JBR_DEVICE* CDeviceView::FindDevice(const RowData* pRow) const
{
    if (pRow == NULL)
        return NULL;
    for (int i = 0; i < m_pDevices->numDevices; i++) {
        const JBR_DEVICE& device = m_pDevices->device[i];
        // Starts as unequal, so a match needs both a successful comparison and a result of 0.
        int nCompare = 1;
        if (device.hSDD.hHandle == pRow->hSDD.hHandle && SvcCompareVariant(&device.deviceId, &pRow->deviceId, &nCompare) == 0 && nCompare == 0)
            return &device;
    }
    return NULL;
}

// The control passes the two rows' item data, and the view itself comes through lParamSort, since
// a static callback has no object.
int CALLBACK CDeviceView::CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const CDeviceView* pView = reinterpret_cast<const CDeviceView*>(lParamSort);
    const RowData* pA = reinterpret_cast<const RowData*>(lParam1);
    const RowData* pB = reinterpret_cast<const RowData*>(lParam2);
    // The online row stays last in either direction.
    if (pA == NULL || pB == NULL)
        return pA == pB ? 0 : (pA == NULL ? 1 : -1);
    const JBR_DEVICE* a = pView->FindDevice(pA);
    const JBR_DEVICE* b = pView->FindDevice(pB);
    if (a == NULL || b == NULL)
        return 0;
    int n = 0;
    switch (pView->m_nSortColumn) {
    case 0:
    case 1:
        // The first two columns group by device type before comparing text: in ascending order a
        // type 2 device named "Z" comes before a type 5 device named "A".
        n = CompareValues(a->devtype, b->devtype);
        if (n == 0)
            n = pView->m_nSortColumn == 0 ? _wcsicmp(a->name, b->name) : _wcsicmp(a->volume, b->volume);
        break;
    case 2: n = CompareValues(a->totspace, b->totspace); break;
    case 3: n = CompareValues(a->freespace, b->freespace); break;
    case 4: n = _wcsicmp(a->filesys, b->filesys); break;
    default: break;
    }
    // Equal values are ordered by name, so devices with the same free space, for example, still
    // have a definite order.
    if (n == 0)
        n = _wcsicmp(a->name, b->name);
    // Reversing here turns the type groups and the name order around as well. The online row has
    // returned earlier and is not affected.
    return pView->m_bSortAscending ? n : -n;
}

void CDeviceView::SortRows()
{
    if (m_list.GetSafeHwnd() == NULL)
        return;
    m_list.SortItems(&CDeviceView::CompareRows, reinterpret_cast<DWORD_PTR>(this));
    // The online row's place after the sort.
    m_nOnlineRow = -1;
    for (int i = 0; i < m_list.GetItemCount(); i++)
        if (m_list.GetItemData(i) == 0)
            m_nOnlineRow = i;
}

void CDeviceView::SortBy(int nColumn, BOOL bAscending)
{
    // Only 0 to kColumns - 1 are accepted; another number keeps the current order and arrow.
    if (nColumn < 0 || nColumn >= kColumns)
        return;
    m_nSortColumn = nColumn;
    m_bSortAscending = bAscending;
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    SortRows();
}

void CDeviceView::OnHeaderClick(int nColumn)
{
    // A click on the current column turns the direction around, and a click on another column
    // starts ascending.
    SortBy(nColumn, nColumn == m_nSortColumn ? !m_bSortAscending : TRUE);
}

// Not a plain getter: if the first selected row is the online row, it starts the online set-up and
// returns NULL. Since UpdateButtons calls it too, a mere click on that row can trigger the set-up.
// Callers must accept NULL, and must copy the record if they need it beyond the next FillList.
const JBR_DEVICE* CDeviceView::GetSelectedDevice()
{
    if (m_list.GetSafeHwnd() == NULL)
        return NULL;
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (pos == NULL)
        return NULL;
    const int nRow = m_list.GetNextSelectedItem(pos);
    const RowData* pRow = reinterpret_cast<const RowData*>(m_list.GetItemData(nRow));
    if (pRow == NULL) {
        // The online row: the application sets up an online device at once.
        m_list.SetItemState(nRow, 0, LVIS_SELECTED);
        if (IAppCommands* pApp = AppCommands())
            pApp->SetupOnlineDevice(TRUE);
        return NULL;
    }
    return FindDevice(pRow);
}

// Enables each button by the selected device's own flag, so a device may allow one and not the
// other. No selection disables both.
void CDeviceView::UpdateButtons()
{
    if (m_configure.GetSafeHwnd() == NULL)
        return;
    if (m_pDevices->numDevices <= 0) {
        m_configure.EnableWindow(FALSE);
        m_delete.EnableWindow(FALSE);
        return;
    }
    if (!m_configure.IsWindowVisible())
        m_configure.ShowWindow(SW_SHOW);
    const JBR_DEVICE* pDevice = GetSelectedDevice();
    m_delete.EnableWindow(pDevice != NULL && (pDevice->flags & JBR_DEVFLAG_DELETE) != 0);
    m_configure.EnableWindow(pDevice != NULL && (pDevice->flags & JBR_DEVFLAG_CONFIGURE) != 0);
}

// Builds the menu as a list of commands in which 0 stands for a separator. A separator is added
// only when something precedes it: eject, delete and configure give eject, 0, delete, 0,
// configure, while configure alone gives one entry.
void CDeviceView::MenuCommands(const JBR_DEVICE& device, CUIntArray& commands)
{
    commands.RemoveAll();
    for (const auto& item : kMediaCommands)
        if (device.flags & item.dwFlag)
            commands.Add(item.nCommand);
    if (device.flags & JBR_DEVFLAG_DELETE) {
        if (commands.GetSize() > 0)
            commands.Add(0);
        commands.Add(ID_DEVICE_DELETE_ITEM);
    }
    if (device.flags & JBR_DEVFLAG_CONFIGURE) {
        if (commands.GetSize() > 0)
            commands.Add(0);
        commands.Add(ID_DEVICE_CONFIGURE_ITEM);
    }
}

void CDeviceView::OnContextMenu(CWnd* pWnd, CPoint point)
{
    (void)pWnd;
    point = ContextMenuPoint(this, point);
    ShowDeviceMenu(point);
}

void CDeviceView::ShowDeviceMenu(CPoint ptScreen)
{
    const JBR_DEVICE* pDevice = GetSelectedDevice();
    if (pDevice == NULL)
        return;
    CUIntArray commands;
    MenuCommands(*pDevice, commands);
    // A device without any of these capabilities gets no menu at all instead of an empty one.
    if (commands.GetSize() == 0)
        return;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return;
    for (INT_PTR i = 0; i < commands.GetSize(); i++) {
        if (commands[i] == 0)
            menu.AppendMenu(MF_SEPARATOR, 0, static_cast<LPCTSTR>(NULL));
        else
            menu.AppendMenu(MF_STRING, commands[i], LoadText(MenuText(commands[i])));
    }
    // TPM_RETURNCMD makes the call return the chosen command instead of sending WM_COMMAND, so
    // RunCommand is called directly. The result is 0 when the menu is dismissed.
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, ptScreen.x, ptScreen.y, this));
    if (nCommand != 0)
        RunCommand(nCommand);
}

void CDeviceView::RunCommand(UINT nCommand)
{
    switch (nCommand) {
    case ID_DEVICE_EJECT: Eject(); break;
    case ID_DEVICE_ERASE: Erase(EraseDefault); break;
    case ID_DEVICE_ERASE_QUICK: Erase(EraseQuick); break;
    case ID_DEVICE_ERASE_FULL: Erase(EraseFull); break;
    case ID_DEVICE_FORMAT: Format(); break;
    case ID_DEVICE_IMPORT: Import(); break;
    case ID_DEVICE_DELETE_ITEM: DeleteSelected(); break;
    case ID_DEVICE_CONFIGURE_ITEM: ConfigureSelected(); break;
    default: break;
    }
}

void CDeviceView::AddDevice()
{
    CAddDevice dlg(NULL);
    // The index is checked against the table's 32 places before it is used below.
    if (dlg.DoModal() != IDOK || dlg.GetSelectedType() < 0 || dlg.GetSelectedType() >= 32)
        return;
    // Refers into the dialog's own table, which lives as long as dlg, so it stays valid for the
    // call below.
    const JBR_ADDDEVICE& type = dlg.Types().type[dlg.GetSelectedType()];
    IAppCommands* pApp = AppCommands();
    if (pApp == NULL)
        return;
    // NULL in place of a device marks the difference to ConfigureSelected, which passes the
    // existing record.
    pApp->ConfigureDevice(type.hSDD, NULL, static_cast<int>(type.mediaType), static_cast<int>(type.subtype), 1, 1, 0);
    FillList();
}

void CDeviceView::ConfigureSelected()
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    IAppCommands* pApp = AppCommands();
    // The flag is tested again here because a double click arrives without regard to the button's
    // state.
    if (pSelected == NULL || pApp == NULL || !(pSelected->flags & JBR_DEVFLAG_CONFIGURE))
        return;
    // A copy, because the configuration can lead to a new FillList while the record is still in
    // use.
    JBR_DEVICE device = *pSelected;
    pApp->ConfigureDevice(device.hSDD, &device, device.devtype, static_cast<int>(device.subtype), 0, 0, 0);
    FillList();
}

void CDeviceView::DeleteSelected()
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    IAppContext* pContext = AppContext();
    IAppCommands* pCommands = AppCommands();
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pSelected == NULL || pContext == NULL || pCommands == NULL || pEngine == NULL)
        return;
    // Copied before the question is shown: messages are still handled while the box is open, and a
    // refill of the list would change the table behind pSelected.
    const JBR_DEVICE device = *pSelected;
    const BOOL bOnline = device.devtype == kOnlineDeviceType;
    // Tested before the delete flag, so the user of a managed online device gets the explanation
    // and not silence.
    if (bOnline && pContext->DefaultJobScript().ZelqDeviceControl == 1) {
        theMsgBox.Error(IDS_DEVICE_ONLINE_MANAGED, this);
        return;
    }
    if (!(device.flags & JBR_DEVFLAG_DELETE))
        return;
    CString question;
    question.Format(LoadText(IDS_DEVICE_ASK_DELETE), device.name);
    if (theMsgBox.QuestionText(question, this, MB_YESNO) != IDYES)
        return;
    SdsId id = device.deviceId;
    const DWORD rc = pEngine->JbrSdsDeleteDevice(device.hSDD, &id);
    if (rc != 0) {
        theMsgBox.FailureCode(rc, this);
    } else if (bOnline) {
        long nResult = 0;
        pEngine->JbrNotify(VYX_NOTIFY_ONLINE_DEVICE_DELETED, NULL, NULL, NULL, NULL);
        pEngine->JbrNotify(VYX_NOTIFY_WAIT_END, NULL, NULL, NULL, &nResult);
        pCommands->SelectOnlineDevice();
    }
    // Runs after a failure as well, so the list shows what the engine now reports.
    FillList();
}

void CDeviceView::Eject()
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pSelected == NULL || pEngine == NULL || !(pSelected->flags & JBR_DEVFLAG_EJECT))
        return;
    SdsId id = pSelected->deviceId;
    const DWORD rc = pEngine->JbrSdsEjectMedia(pSelected->hSDD, &id);
    if (rc != 0)
        theMsgBox.FailureCode(rc, this);
}

void CDeviceView::Erase(EraseMode mode)
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    if (pSelected == NULL)
        return;
    // Each mode has its own capability bit: a device that offers only the quick erase is refused
    // for the default and full modes.
    const DWORD dwFlag = mode == EraseQuick ? JBR_DEVFLAG_ERASE_QUICK : (mode == EraseFull ? JBR_DEVFLAG_ERASE_FULL : JBR_DEVFLAG_ERASE);
    if (!(pSelected->flags & dwFlag))
        return;
    // Erasing removes every backup on the device: the user confirms it first.
    CString question;
    question.Format(LoadText(IDS_DEVICE_ASK_ERASE), pSelected->name);
    if (theMsgBox.QuestionText(question, this, MB_YESNO) != IDYES)
        return;
    COperationStatusDlg* pDlg = new COperationStatusDlg(this);
    pDlg->SetOperation(mode == EraseQuick ? EraseQuickOperation : (mode == EraseFull ? EraseFullOperation : EraseDefaultOperation));
    pDlg->SetArgument(*pSelected);
    pDlg->SetMessage(L"Erasing media");
    pDlg->Run(TRUE);
}

// Asks for a label, builds the media record and hands it to the status dialog, which runs
// FormatOperation. The record is allocated only after the label is confirmed, so cancelling leaves
// nothing to free.
void CDeviceView::Format()
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    IAppContext* pApp = AppContext();
    if (pSelected == NULL || pApp == NULL || !(pSelected->flags & JBR_DEVFLAG_FORMAT))
        return;
    // The label dialog handles messages while it is open, so the device is copied beforehand.
    const JBR_DEVICE device = *pSelected;
    CMediaName dlg(NULL);
    dlg.m_strLabel = LoadText(IDS_DEFAULT_MEDIA_NAME);
    if (dlg.DoModal() != IDOK)
        return;
    JBR_MEDIAINFO* pMedia = new JBR_MEDIAINFO;
    // Zeroing also ends the texts: the copies below leave the last character alone, so a text that
    // fills its field is still terminated.
    memset(pMedia, 0, sizeof(*pMedia));
    pMedia->version = 1;
    pMedia->creationTime = static_cast<LONGLONG>(::time(NULL));
    // Keeps the low 32 bits of the time in seconds: 1700000000 stays as it is, while 4294967301
    // would become 5.
    pMedia->volID = static_cast<long>(pMedia->creationTime & 0xFFFFFFFF);
    wcsncpy(pMedia->deviceClassId, device.classId, _countof(pMedia->deviceClassId) - 1);
    wcsncpy(pMedia->deviceName, device.name, _countof(pMedia->deviceName) - 1);
    wcsncpy(pMedia->mediaName, dlg.m_strLabel.Left(kMaxMediaName), kMaxMediaName);
    wcsncpy(pMedia->mediaExt, pApp->Oem().oemBackupFileExt[0], _countof(pMedia->mediaExt) - 1);
    COperationStatusDlg* pOperation = new COperationStatusDlg(this);
    // The pointer goes into word 1, where FormatRecord looks for it. From here on the dialog is
    // responsible for it.
    const DWORD_PTR words[COperationStatusDlg::kExtraWords] = {0, reinterpret_cast<DWORD_PTR>(pMedia), 0, 0, 0};
    pOperation->SetExtraArgument(0, words);
    // Registered before Run, so the record is released even if the operation never starts.
    pOperation->SetArgumentRelease(ReleaseFormatRecord);
    pOperation->SetOperation(FormatOperation);
    pOperation->SetArgument(device);
    pOperation->SetMessage(LoadText(IDS_DEVICE_FORMATTING));
    pOperation->Run(TRUE);
}

void CDeviceView::Import()
{
    const JBR_DEVICE* pSelected = GetSelectedDevice();
    if (pSelected == NULL)
        return;
    // The import gets its own copy, independent of later changes to the device table.
    const JBR_DEVICE device = *pSelected;
    CImportJob job;
    job.StartOnDevice(device);
}

void CDeviceView::OnAdd()
{
    AddDevice();
}

void CDeviceView::OnConfigure()
{
    ConfigureSelected();
}

void CDeviceView::OnDelete()
{
    DeleteSelected();
}

void CDeviceView::OnRefreshButton()
{
    Refresh();
}

LRESULT CDeviceView::OnChangeUIState(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    // The standard handling runs first and its result is returned unchanged; the buttons are set
    // by the device flags afterwards.
    const LRESULT lr = Default();
    UpdateButtons();
    return lr;
}

// Handles the list's notifications itself and then passes every message on to the base class,
// whose result is returned.
BOOL CDeviceView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr != NULL && pHdr->idFrom == IDC_DEVICE_LIST) {
        switch (pHdr->code) {
        case NM_CLICK:
            UpdateButtons();
            break;
        case NM_DBLCLK:
            ConfigureSelected();
            break;
        case LVN_COLUMNCLICK:
            OnHeaderClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            break;
        case LVN_DELETEITEM:
            // The one place where an inserted row's RowData is freed, whether a single row goes or
            // the whole list is emptied. The online row carries 0, and deleting NULL has no
            // effect.
            delete reinterpret_cast<RowData*>(reinterpret_cast<const NMLISTVIEW*>(lParam)->lParam);
            break;
        default:
            break;
        }
    }
    return CViewFramework::OnNotify(wParam, lParam, pResult);
}
