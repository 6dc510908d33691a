// The backup selection pane: layout, the shell tree and list, check states and pictures, keys.
// The engine's plug-in and device items are in CBackupSettingsEngine.cpp.
#include "CBackupSettings.h"
#include <functional>
#include "AppUtils.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "Vyxw32sup.h"
#include "CMsgBox.h"
#include "CSelectEnumerator.h"
#include "CViewFramework.h"
#include "ViewsIds.h"
#include "VyxUtils.h"
#include "Wow64/Wow64.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <unordered_map>
#include <vector>
#include "ResourceText.h"

// Runs the pane where the user picks what a job backs up: folders are read from the shell into a
// tree, the selected one's contents into a list, and both draw check pictures computed from the
// job script. The script is the one source of truth; toggling changes it and the pictures are then
// worked out anew, never stored as state. Tree folders are read on first expansion, which
// EnsureChildren triggers on behalf of other methods, and a selection change fills the list. Each
// row owns a SelectionPaneItem record, freed through the controls' delete notifications. The
// desktop folder has to be obtained before the roots are built.
IMPLEMENT_DYNAMIC(CBackupSettings, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CBackupSettings, CEmbeddedDialog)
END_MESSAGE_MAP()

namespace {

// The masks say which attributes GetAttributesOf is asked for, and a bit outside the mask must not
// be relied on afterwards. This one differs from the next by 0x00400000, which is SFGAO_STREAM.
const DWORD kAttributesMask = 0x724FC000;       // with SFGAO_STREAM
const DWORD kAttributesMaskWin50 = 0x720FC000;  // Windows 2000 knows no SFGAO_STREAM
const DWORD kAttributesMaskAncestor = 0xF20FC000;  // adds SFGAO_HASSUBFOLDER
// Bits of the state that CJobScript::GetState returns: the item itself is chosen, or something
// below it is. Both can be set together, as 0x6.
const DWORD kStateIncluded = 0x2;
const DWORD kStateMarksBelow = 0x4;
// Looked at only in mark mode, where PictureOfState wants it together with kStateIncluded.
const DWORD kStateNode = 0x80000;

// Whether WOW64 file-system redirection is switched off for the UI thread right now.
bool g_bRedirectionOff = false;

// Switches WOW64 redirection off for one operation unless an outer one did; the outer one
// switches it back.
class RedirectionScope
{
public:
    explicit RedirectionScope(BOOL bIsWow64) : m_pOld(NULL), m_bMine(false)
    {
        // A nested scope leaves m_bMine false and its destructor then does nothing. ToggleTreeItem
        // holds a scope while RefreshChecks opens another; if the inner one switched redirection
        // back, the rest of the toggle would see the redirected system folder.
        if (!bIsWow64 || g_bRedirectionOff)
            return;
        try {
            Wow64::DisableWow64FsRedirection(&m_pOld);
            // Set only after the call has succeeded. When it throws, the operation goes on with
            // redirection as it was and there is nothing to undo.
            g_bRedirectionOff = true;
            m_bMine = true;
        } catch (Wow64Exception&) {
            WriteLogMessage(L"The file-system redirection could not be switched off.", 0);
        }
    }
    ~RedirectionScope()
    {
        if (!m_bMine)
            return;
        // Cleared before the attempt, so a later scope tries to switch redirection off itself even
        // if this revert fails.
        g_bRedirectionOff = false;
        try {
            Wow64::RevertWow64FsRedirection(m_pOld);
        } catch (Wow64Exception&) {
            WriteLogMessage(L"The file-system redirection could not be switched on again.", 0);
            AfxMessageBox(IDS_REDIRECTION_NOT_RESTORED);
            // The thread would otherwise carry on with redirection off, so after the message box
            // the main window is sent the terminate message.
            if (CWnd* pMain = AfxGetMainWnd())
                pMain->SendMessage(::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp"));
        }
    }
    // A copy would hold the same old value and revert it a second time.
    RedirectionScope(const RedirectionScope&) = delete;
    RedirectionScope& operator=(const RedirectionScope&) = delete;

private:
    PVOID m_pOld;
    bool m_bMine;
};

bool IsWindows50()
{
    // Zeroed first, so a failed version call reads as 0.0 and answers false. Version 5.0 is
    // Windows 2000.
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    ::GetVersionExW(&v);
#pragma GCC diagnostic pop
    return v.dwMajorVersion == 5 && v.dwMinorVersion == 0;
}

// "\\server", "\\server\" and "\\server\share": stand for existing folders.
bool IsBareShare(const CString& path)
{
    // For "\\server\share" the first separator after the prefix is found at 8 and none follows, so
    // the answer is true. "\\server\share\dir" has another one and is false, and so is
    // "\\server\share\" with its closing backslash.
    if (path.GetLength() < 3 || path[0] != L'\\' || path[1] != L'\\')
        return false;
    const int server = path.Find(L'\\', 2);
    if (server < 0)
        return path.GetLength() > 2;
    // Three leading backslashes leave the server name empty.
    if (server == 2)
        return false;
    return path.Find(L'\\', server + 1) < 0;
}

// The last write time as the list shows it; empty outside 1970..2038 or for a bad month.
CString ListTimeText(const FILETIME& time)
{
    // A zero FILETIME converts to the year 1601, so an item without a time gets an empty cell and
    // not a meaningless date.
    SYSTEMTIME st = {};
    if (!::FileTimeToSystemTime(&time, &st) || st.wYear < 1970 || st.wYear > 2038 || st.wMonth < 1 || st.wMonth > 12)
        return CString();
    return FormatDateTime64(ExtConvertFILETIMEToTime(&time));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

SelectionPaneItem* SelectionPaneItem::Allocate(DWORD kind, LPCWSTR lpszName)
{
    const size_t length = lpszName != NULL ? wcslen(lpszName) : 0;
    // The name lies in the same block, behind the fixed fields. For "C:" that is the offset of
    // name plus 3 characters, 6 bytes, the last of them being the terminator.
    const size_t bytes = offsetof(SelectionPaneItem, name) + (length + 1) * sizeof(WCHAR);
    SelectionPaneItem* pItem = static_cast<SelectionPaneItem*>(::CoTaskMemAlloc(bytes));
    if (pItem == NULL)
        return NULL;
    // Clears the PIDLs and the folder pointer, so Free can take a record that was only partly
    // filled, and ends the name with a zero character.
    memset(pItem, 0, bytes);
    pItem->kind = kind;
    // The default is that name holds a real path or key; callers clear this for virtual folders
    // such as the computer.
    pItem->hasPath = 1;
    if (length)
        memcpy(pItem->name, lpszName, length * sizeof(WCHAR));
    return pItem;
}

// Releases a record with all it owns. A shell record holds one reference to its parent folder and
// two PIDLs of its own, which is why the same PIDL may never be stored in both fields. Other kinds
// are freed as a plain block. NULL is accepted, so the delete notifications can pass on whatever
// the item carried.
void SelectionPaneItem::Free(SelectionPaneItem* pItem)
{
    if (pItem == NULL)
        return;
    if (pItem->kind == SELITEM_SHELL) {
        if (pItem->pParentFolder != NULL)
            pItem->pParentFolder->Release();
        ::CoTaskMemFree(pItem->pidlRelative);
        ::CoTaskMemFree(pItem->pidlAbsolute);
    }
    ::CoTaskMemFree(pItem);
}

// The marker is copied as bytes, so on Windows the identifier starts 03 00 DC FE and the remaining
// bytes stay zero. The constructor gives it to m_storeId.
SdsId CBackupSettings::EmptyObjectId()
{
    SdsId id = {};
    const DWORD first = 0xFEDC0003;
    memcpy(id.value, &first, sizeof(first));
    return id;
}

// ---------------------------------------------------------------------------------------------
// Construction and layout

CBackupSettings::CBackupSettings(CViewFramework* pOwner, BOOL bStacked, CWnd* pParent)
    : CEmbeddedDialog(bStacked ? IDD_SELECTION_PANE_STACKED : IDD_SELECTION_PANE, pParent),
      m_bCheckPictures(TRUE), m_bShellItems(TRUE), m_bPredefinedFilters(TRUE), m_bPluginObjects(TRUE), m_bDeviceItems(FALSE),
      m_dwDeviceFlagMask(0x100000), m_nDeviceTypes(-1), m_nShellRoot(CSIDL_DESKTOP), m_dwEnumFlags(0x8E0), m_pOwner(pOwner),
      m_bStacked(bStacked), m_pScript(new CJobScript), m_bar(!bStacked), m_bIsWow64(FALSE), m_pDevices(new JBR_DEVICES),
      m_nSortColumn(0), m_bSortAscending(TRUE), m_bLayoutDone(FALSE), m_bListHidden(FALSE), m_bLastClickInTree(FALSE),
      m_bMarkMode(FALSE), m_bBuilding(FALSE), m_pDesktop(NULL), m_nPlaceholder(0), m_nHiddenWidth(0), m_hStartItem(NULL)
{
    // Cleared so the device list starts empty; it is allocated with plain new, which would leave
    // its contents undefined.
    memset(m_pDevices, 0, sizeof(*m_pDevices));
    m_hStore.hHandle = 0;
    m_hStoreDevice.hHandle = 0;
    m_storeId = EmptyObjectId();
    try {
        // If the question itself fails, the process is treated as not running under WOW64 and
        // RedirectionScope then does nothing.
        m_bIsWow64 = Wow64::IsWow64();
    } catch (Wow64Exception&) {
        m_bIsWow64 = FALSE;
    }
    // The script starts with the defaults of a new job, the same call ResetToNewJob makes. The
    // application context must exist before a pane is constructed.
    AppContext()->InitScriptDefaults(*m_pScript, 1);
}

// The order matters: the rows are deleted while the windows and this class's OnNotify are still
// there, because the delete notifications free the records. The desktop folder and the script go
// last, since notifications sent during the clearing can still reach methods that use them.
CBackupSettings::~CBackupSettings()
{
    CloseStore();
    if (m_tree.GetSafeHwnd())
        m_tree.DeleteAllItems();
    if (m_list.GetSafeHwnd())
        m_list.DeleteAllItems();
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_pDesktop != NULL)
        m_pDesktop->Release();
    delete m_pDevices;
    delete m_pScript;
}

// Returns whether the window exists afterwards. The placeholder's id is stored before the window
// is created, because OnInitDialog already selects a first tree item, and filling the list for it
// sends the parent a message carrying that id.
BOOL CBackupSettings::Create(CWnd* pParent, UINT nPlaceholderID)
{
    m_nPlaceholder = nPlaceholderID;
    CreateInPlaceholder(pParent, nPlaceholderID);
    return GetSafeHwnd() != NULL;
}

// Prepares the controls and then lets Layout build the contents. The desktop folder comes first:
// IsSpecialFolder and BindItemFolder give up without it, and the tree would show a top item with
// no folders below.
BOOL CBackupSettings::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    if (m_pDesktop == NULL)
        ::SHGetDesktopFolder(&m_pDesktop);
    // The template's controls are attached to the member objects before Layout adds columns and
    // items through them.
    m_tree.SubclassDlgItem(IDC_SELECTION_TREE, this);
    m_list.SubclassDlgItem(IDC_SELECTION_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The splitter takes the bar's place in the template.
    if (CWnd* pBar = GetDlgItem(IDC_SELECTION_BAR)) {
        // The place is measured before the bar is destroyed. The splitter then takes over the same
        // id, so the resize rules in Layout address it as they would have addressed the bar.
        CRect rc;
        pBar->GetWindowRect(&rc);
        ScreenToClient(&rc);
        pBar->DestroyWindow();
        m_bar.Create(rc, this, IDC_SELECTION_BAR);
    }
    Layout();
    return TRUE;
}

// Sets the resize rules, pictures and columns and builds the tree, once in the pane's life. A
// second run would insert the four columns again, hence the flag.
void CBackupSettings::Layout()
{
    if (m_bLayoutDone)
        return;
    m_bLayoutDone = TRUE;
    if (!m_bStacked) {
        // The factors tell how far the left, top, right and bottom edges follow a change of size.
        // Side by side, the tree keeps its width and the list takes the added width, while all
        // three grow in height.
        m_resize.AddControl(IDC_SELECTION_TREE, 0, 0, 0, 1);
        m_resize.AddControl(IDC_SELECTION_BAR, 0, 0, 0, 1);
        m_resize.AddControl(IDC_SELECTION_LIST, 0, 0, 1, 1);
        m_bar.AddLeftControl(IDC_SELECTION_TREE, 50);
        m_bar.AddRightControl(IDC_SELECTION_LIST, 50);
    } else {
        // Stacked, the tree's bottom edge follows the height, and the bar and the list move down
        // with it, so added height goes to the tree. MoveTreeFarEdge and ShowList depend on these
        // values.
        m_resize.AddControl(IDC_SELECTION_TREE, 0, 0, 1, 1);
        m_resize.AddControl(IDC_SELECTION_BAR, 0, 1, 1, 1);
        m_resize.AddControl(IDC_SELECTION_LIST, 0, 1, 1, 1);
        m_bar.AddTopControl(IDC_SELECTION_TREE, 50);
        m_bar.AddBottomControl(IDC_SELECTION_LIST, 50);
    }
    IAppContext* pApp = AppContext();
    if (pApp != NULL) {
        // The picture lists are set before the first item is inserted. They are used by reference
        // from the application context, which must outlive the controls.
        if (m_bCheckPictures && pApp->CheckPictures().GetSafeHandle()) {
            m_tree.SetImageList(&pApp->CheckPictures(), TVSIL_STATE);
            m_list.SetImageList(&pApp->CheckPictures(), LVSIL_STATE);
        }
        if (pApp->SmallSystemList().GetSafeHandle()) {
            m_tree.SetImageList(&pApp->SmallSystemList(), TVSIL_NORMAL);
            m_list.SetImageList(&pApp->SmallSystemList(), LVSIL_SMALL);
        }
    }
    m_list.InsertColumn(0, LoadText(IDS_OBJECT_COL_NAME), LVCFMT_LEFT, 150);
    m_list.InsertColumn(1, LoadText(IDS_OBJECT_COL_SIZE), LVCFMT_RIGHT, 100);
    m_list.InsertColumn(2, LoadText(IDS_OBJECT_COL_TYPE), LVCFMT_LEFT, 120);
    m_list.InsertColumn(3, LoadText(IDS_OBJECT_COL_MODIFIED), LVCFMT_LEFT, 120);
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    // Makes the space key act on the tree until the user clicks into the list.
    m_bLastClickInTree = TRUE;
    HTREEITEM hFirst = BuildRoots();
    // The selection notification fills the list, so no separate FillList call is needed here.
    if (hFirst != NULL)
        m_tree.SelectItem(hFirst);
}

// ---------------------------------------------------------------------------------------------
// The job

void CBackupSettings::MarkModified()
{
    if (m_pOwner != NULL)
        m_pOwner->SetModified(TRUE);
}

// Takes over a copy of the job, so the caller keeps its own script. The tree is not read again,
// only its pictures change, and the document is not marked as modified. Before the window exists
// RefreshChecks returns at once, so a job may be loaded early.
void CBackupSettings::LoadScript(const CJobScript& script, LPCTSTR lpszPath)
{
    m_pScript->CopyFrom(script);
    m_pScript->SetScriptPath(lpszPath != NULL ? lpszPath : L"");
    RefreshChecks(-1);
}

DWORD CBackupSettings::SaveScript(CString& strPath)
{
    // For this device class the flag is cleared in the script the pane holds, not just in what is
    // saved, so it stays cleared after the call.
    if (m_pScript->DeviceClassId.CompareNoCase(L"vlwb://") == 0)
        m_pScript->BackupEmptyFolder = 0;
    return m_pScript->SaveScript(strPath);
}

BOOL CBackupSettings::GetScriptPath(CString& strPath) const
{
    return m_pScript->GetScriptPath(strPath) ? TRUE : FALSE;
}

// Checks what a job needs before it can be used and reports the first thing missing, so the user
// sees one message at a time: first the selection, then the device.
BOOL CBackupSettings::Validate()
{
    if (!m_pScript->HasSelection()) {
        theMsgBox.ErrorText(LoadText(IDS_NOTHING_SELECTED) + L"\n" + LoadText(IDS_NOTHING_SELECTED_HINT));
        return FALSE;
    }
    if (m_pScript->DeviceName.IsEmpty()) {
        theMsgBox.Error(IDS_NO_DEVICE);
        return FALSE;
    }
    return TRUE;
}

void CBackupSettings::ResetToNewJob()
{
    // A new job opens where the tree was built to open, on the computer's first drive; the top
    // item's first child may be a folder of no use to start from (under Wine the Unix root "/").
    HTREEITEM hTop = m_tree.GetRootItem();
    // The start item is kept by BuildRoots. Without one, when no computer item was found, the
    // first child of the top item serves.
    HTREEITEM hFirst = m_hStartItem != NULL ? m_hStartItem : (hTop != NULL ? m_tree.GetChildItem(hTop) : NULL);
    if (hFirst != NULL) {
        m_tree.SetRedraw(FALSE);
        m_tree.SelectItem(hFirst);
        m_tree.SetRedraw(TRUE);
    }
    // The selection above filled the list with pictures from the old script. The defaults are set
    // after it, and the refresh that follows repaints both controls from the new one.
    AppContext()->InitScriptDefaults(*m_pScript, 1);
    RefreshChecks(-1);
}

void CBackupSettings::Reload()
{
    CWaitCursor wait;
    // What the user had open and selected is found again by its path once the tree has been read
    // anew: a reload shows what changed on disk and keeps the user's place.
    // Items without a path of their own (the desktop, the computer) by the texts from the top.
    std::vector<CString> open;
    std::vector<std::vector<CString>> openPlaces;
    std::vector<CString> chain;
    // Walks expanded items only, so an open item inside a collapsed one is not remembered. A
    // parent is recorded before its children. With the desktop, the computer and C: open,
    // openPlaces receives {desktop} and {desktop, computer}, and open receives "C:".
    std::function<void(HTREEITEM)> collect = [&](HTREEITEM hItem) {
        for (; hItem != NULL; hItem = m_tree.GetNextSiblingItem(hItem)) {
            if (!(m_tree.GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED))
                continue;
            CString path;
            // The chain carries the texts from the top down to the current item and is shortened
            // again after its children are done, so siblings start from the same parent.
            chain.push_back(m_tree.GetItemText(hItem));
            if (GetTreeItemPath(hItem, path))
                open.push_back(path);
            else
                openPlaces.push_back(chain);
            collect(m_tree.GetChildItem(hItem));
            chain.pop_back();
        }
    };
    collect(m_tree.GetRootItem());
    CString selected;
    // For an item without a path this is FALSE, and the reload ends on the start item.
    const BOOL bSelected = GetTreeItemPath(m_tree.GetSelectedItem(), selected);
    CloseStore();
    m_list.DeleteAllItems();
    // Deleting the items frees their records, and every tree handle held so far becomes invalid.
    // From here on only the texts and paths collected above may be used.
    m_tree.DeleteAllItems();
    m_bLastClickInTree = TRUE;
    HTREEITEM hFirst = BuildRoots();
    m_tree.SetRedraw(FALSE);
    // The items without a path are opened first, so that the items below them exist when the paths
    // are looked for.
    for (const std::vector<CString>& texts : openPlaces) {
        HTREEITEM hItem = NULL, hLevel = m_tree.GetRootItem();
        for (const CString& text : texts) {
            for (hItem = hLevel; hItem != NULL && m_tree.GetItemText(hItem) != text; hItem = m_tree.GetNextSiblingItem(hItem)) {
            }
            // A level that has disappeared ends the walk; the levels above it stay open.
            if (hItem == NULL)
                break;
            EnsureChildren(hItem);
            m_tree.Expand(hItem, TVE_EXPAND);
            hLevel = m_tree.GetChildItem(hItem);
        }
    }
    // Parents were recorded first, so each folder is found below one that has been opened already.
    // Paths that no longer exist are passed over.
    for (const CString& path : open)
        if (HTREEITEM hOpen = FindPathItem(path)) {
            EnsureChildren(hOpen);
            m_tree.Expand(hOpen, TVE_EXPAND);
        }
    m_tree.SetRedraw(TRUE);
    HTREEITEM hSelect = bSelected ? FindPathItem(selected) : NULL;
    if (hSelect == NULL)
        hSelect = hFirst;
    if (hSelect != NULL) {
        // Selecting the item that is already selected sends no notification, so the list has to be
        // filled directly.
        if (m_tree.GetSelectedItem() == hSelect)
            FillList(hSelect);  // selected already: its contents are read again
        else
            m_tree.SelectItem(hSelect);
        m_tree.EnsureVisible(hSelect);
    }
    RefreshChecks(-1);
}

// Finds the item with exactly this path, ignoring case, or returns NULL. Folders on the way are
// read as needed, so the search can insert items into the tree.
HTREEITEM CBackupSettings::FindPathItem(const CString& strPath)
{
    // Down the open items whose path leads to it (each item's path is a leading part of the
    // paths below it).
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM hItem) -> HTREEITEM {
        for (; hItem != NULL; hItem = m_tree.GetNextSiblingItem(hItem)) {
            CString path;
            const BOOL bPath = GetTreeItemPath(hItem, path);
            if (bPath && path.CompareNoCase(strPath) == 0)
                return hItem;
            // Makes the character after the leading part a separator. For "C:\Data\Jobs" the item
            // "C:" leads there because position 2 holds a backslash, while "C:\Dat" is refused
            // because an "a" follows at position 6.
            path.TrimRight(L'\\');
            // An item without a path is looked into only when its children are there already.
            const bool bLeads = bPath ? strPath.GetLength() > path.GetLength() && strPath.Left(path.GetLength()).CompareNoCase(path) == 0 &&
                                            strPath[path.GetLength()] == L'\\'
                                      : m_tree.GetChildItem(hItem) != NULL;
            if (!bLeads)
                continue;
            // Items without a path are not read here, so a search does not start enumerating the
            // network.
            if (bPath)
                EnsureChildren(hItem);
            // When a branch leads nowhere the search goes on with the next sibling.
            if (HTREEITEM hFound = find(m_tree.GetChildItem(hItem)))
                return hFound;
        }
        return NULL;
    };
    return find(m_tree.GetRootItem());
}

// Switching between marking and normal selection clears the script, since a choice made in one
// mode is not carried to the other. Setting the mode it already has changes nothing. The return
// value is the mode now in force.
BOOL CBackupSettings::SetMarkMode(BOOL bMarkMode)
{
    if (bMarkMode != m_bMarkMode) {
        m_bMarkMode = bMarkMode;
        m_pScript->Clear(true);
        if (GetSafeHwnd())
            RefreshChecks(-1);
    }
    return m_bMarkMode;
}

// Moves the tree's right edge, or its bottom edge when stacked, by nDelta pixels; a negative value
// shrinks it. fFarFactor says how that edge follows later size changes. The window is moved before
// the control is registered again, because the registration reads its current position.
void CBackupSettings::MoveTreeFarEdge(int nDelta, float fFarFactor)
{
    CRect rcTree;
    m_tree.GetWindowRect(&rcTree);
    ScreenToClient(&rcTree);
    if (!m_bStacked)
        rcTree.right += nDelta;
    else
        rcTree.bottom += nDelta;
    m_tree.MoveWindow(&rcTree);
    // The anchor is read again from the tree; its far edge follows the pane as given.
    m_resize.AddControl(IDC_SELECTION_TREE, 0, 0, 0, 0);
    if (CResize::CItem* pItem = m_resize.FindItem(IDC_SELECTION_TREE)) {
        // Index 2 is the right edge and index 3 the bottom. The edge across the split direction
        // always follows in full.
        pItem->m_factors[2] = m_bStacked ? 1.0f : fFarFactor;
        pItem->m_factors[3] = m_bStacked ? fFarFactor : 1.0f;
    }
}

// Gives the list's room to the tree. With the tree's right edge at 200 and the list's at 600, 400
// is remembered and the tree then ends at 600; ShowList takes the same 400 away again. A second
// call returns early, otherwise the remembered distance would be overwritten.
void CBackupSettings::HideList()
{
    if (m_bListHidden || !m_list.GetSafeHwnd())
        return;
    CRect rcTree, rcList;
    m_tree.GetWindowRect(&rcTree);
    m_list.GetWindowRect(&rcList);
    m_nHiddenWidth = m_bStacked ? rcList.bottom - rcTree.bottom : rcList.right - rcTree.right;
    m_list.ShowWindow(SW_HIDE);
    m_bar.ShowWindow(SW_HIDE);
    // The tree reaches the list's far edge and follows the size as the list did.
    MoveTreeFarEdge(m_nHiddenWidth, 1.0f);
    m_bListHidden = TRUE;
}

void CBackupSettings::ShowList()
{
    if (!m_bListHidden)
        return;
    // Puts back the factor that Layout gave the edge: 1 when stacked, 0 side by side.
    MoveTreeFarEdge(-m_nHiddenWidth, m_bStacked ? 1.0f : 0.0f);
    m_list.ShowWindow(SW_SHOW);
    m_bar.ShowWindow(SW_SHOW);
    m_bListHidden = FALSE;
}

// ---------------------------------------------------------------------------------------------
// Items and paths

SelectionPaneItem* CBackupSettings::GetTreeRecord(HTREEITEM hItem) const
{
    // The item data is a pointer to the record the row owns. It is valid until the row is deleted.
    return hItem != NULL ? reinterpret_cast<SelectionPaneItem*>(m_tree.GetItemData(hItem)) : NULL;
}

SelectionPaneItem* CBackupSettings::GetListRecord(int nItem) const
{
    return nItem >= 0 ? reinterpret_cast<SelectionPaneItem*>(m_list.GetItemData(nItem)) : NULL;
}

// TRUE means strPath is the item's own path or key. With FALSE it is merely the shown text, or
// empty for the top item, and must not be taken as a place on disk. Callers therefore look at the
// result and not at whether the text is empty.
BOOL CBackupSettings::GetTreeItemPath(HTREEITEM hItem, CString& strPath) const
{
    const SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem == NULL) {
        strPath.Empty();
        return FALSE;
    }
    if (pItem->hasPath) {
        strPath = pItem->name;
        return TRUE;
    }
    strPath = m_tree.GetParentItem(hItem) != NULL ? m_tree.GetItemText(hItem) : CString();
    return FALSE;
}

BOOL CBackupSettings::GetListItemPath(int nItem, CString& strPath) const
{
    const SelectionPaneItem* pItem = GetListRecord(nItem);
    if (pItem == NULL) {
        strPath.Empty();
        return FALSE;
    }
    if (pItem->hasPath) {
        strPath = pItem->name;
        return TRUE;
    }
    CString parent;
    // Without a path of its own, the row gets the text of the tree's current item joined with its
    // own text. This is a label, as the FALSE tells.
    GetTreeItemPath(m_tree.GetSelectedItem(), parent);
    strPath = parent + L"\\" + m_list.GetItemText(nItem, 0);
    return FALSE;
}

// Asks the script about a path together with its file data, which it needs for its decision.
// Anything that cannot be found on disk answers kSelStateNotFound without asking the script. The
// search sees the redirected folders unless the caller holds a RedirectionScope.
DWORD CBackupSettings::GetPathState(const CString& strPath) const
{
    WIN32_FIND_DATAW fd = {};
    // "C:" and a bare share are not found reliably by a file search: "C:" alone would mean the
    // current directory of that drive. They are therefore passed to the script as directories
    // without a search.
    if ((strPath.GetLength() == 2 && strPath[1] == L':') || IsBareShare(strPath)) {
        fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        HANDLE h = ::FindFirstFileW(strPath, &fd);
        if (h == INVALID_HANDLE_VALUE)
            return kSelStateNotFound;
        ::FindClose(h);
    }
    return m_pScript->GetState(strPath, &fd);
}

// Works out the state of a tree item from the script, by kind: filters by their name, shell items
// by path, others by the key and attributes kept in the record. The result depends on which
// children have been read, because virtual folders take their mark from them.
DWORD CBackupSettings::GetTreeItemState(HTREEITEM hItem)
{
    SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem == NULL)
        return kSelStateNotFound;
    if (pItem->kind == SELITEM_FILTER)
        return m_pScript->HasFilter(m_tree.GetItemText(hItem)) ? kStateIncluded : 0;
    if (pItem->kind == SELITEM_SHELL) {
        // The top item stands for the whole job: it carries the mark for "something below" as soon
        // as the script has a selection or a filter, and it is never itself included.
        if (m_tree.GetParentItem(hItem) == NULL)
            return (m_pScript->HasSelection() || m_pScript->HasFilters()) ? (kSelStateNotFound | kStateMarksBelow) : kSelStateNotFound;
        CString path;
        GetTreeItemPath(hItem, path);
        DWORD state = GetPathState(path);
        // A virtual folder has no path the script could know, so its children are asked. With
        // C:\Data chosen, C: reports a mark below, and the computer gets one too. One marked child
        // is enough, so the loop stops there.
        if (!pItem->hasPath && (state & (kStateIncluded | kStateMarksBelow)) == 0) {
            for (HTREEITEM hChild = m_tree.GetChildItem(hItem); hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild))
                if (GetTreeItemState(hChild) & (kStateIncluded | kStateMarksBelow)) {
                    state |= kStateMarksBelow;
                    break;
                }
        } else if (!pItem->hasPath) {
            state |= kStateMarksBelow;
        }
        return state;
    }
    WIN32_FIND_DATAW fd = {};
    fd.dwFileAttributes = pItem->fileAttributes;
    return m_pScript->GetState(pItem->name, &fd);
}

DWORD CBackupSettings::GetListItemState(int nItem)
{
    SelectionPaneItem* pItem = GetListRecord(nItem);
    if (pItem == NULL || !pItem->hasPath)
        return kSelStateNotFound;
    if (pItem->kind == SELITEM_SHELL) {
        // Rows whose file was not found when the list was filled, such as drives, are looked up by
        // path. The others use the data kept in the record, which saves a disk search for each row
        // at every refresh.
        if (!pItem->fileFound)
            return GetPathState(pItem->name);
        // The file data read when the list was filled.
        WIN32_FIND_DATAW fd = {};
        fd.dwFileAttributes = pItem->fileAttributes;
        fd.ftCreationTime = pItem->creationTime;
        fd.ftLastWriteTime = pItem->lastWriteTime;
        fd.ftLastAccessTime = pItem->lastAccessTime;
        // The size is split back into the two halves of the find data: 0x180000000 becomes 1 in
        // the high part and 0x80000000 in the low part.
        fd.nFileSizeHigh = static_cast<DWORD>(pItem->size >> 32);
        fd.nFileSizeLow = static_cast<DWORD>(pItem->size);
        const wchar_t* slash = wcsrchr(pItem->name, L'\\');
        // Copies at most MAX_PATH characters including the terminator, the size of the field. A
        // longer name is cut and does not run over it.
        lstrcpynW(fd.cFileName, slash ? slash + 1 : pItem->name, MAX_PATH);
        return m_pScript->GetState(pItem->name, &fd);
    }
    WIN32_FIND_DATAW fd = {};
    fd.dwFileAttributes = pItem->fileAttributes;
    return m_pScript->GetState(pItem->name, &fd);
}

// Maps a state to a picture number. In normal mode 0 gives 1, 0x2 gives 2, 0x4 gives 3 and 0x6
// gives 4. Items not found give 5 or 6, which the callers turn into no picture. Mark mode uses 7
// to 10 instead, so there items not found do have a picture.
int CBackupSettings::PictureOfState(DWORD dwState) const
{
    const bool below = (dwState & kStateMarksBelow) != 0;
    if (dwState & kSelStateNotFound) {
        if (m_bMarkMode)
            return below ? 9 : 8;
        return below ? 6 : 5;
    }
    if (m_bMarkMode) {
        if (below)
            return 9;
        // The chosen picture needs both bits, 0x80002. Included alone, an item is drawn as not
        // marked.
        return (dwState & kStateNode) && (dwState & kStateIncluded) ? 10 : 7;
    }
    if (dwState & kStateIncluded)
        return below ? 4 : 2;
    return below ? 3 : 1;
}

// ---------------------------------------------------------------------------------------------
// Check pictures

void CBackupSettings::SetTreePicture(HTREEITEM hItem, DWORD dwState)
{
    if (!m_bCheckPictures)
        return;
    int picture = PictureOfState(dwState);
    // State image 0 means no picture in a tree, so items that cannot be chosen show no check box.
    if (picture == 5 || picture == 6)
        picture = 0;
    m_tree.SetItemState(hItem, INDEXTOSTATEIMAGEMASK(picture), TVIS_STATEIMAGEMASK);
}

// Repaints the item, its following siblings and all that lies below them, collapsed or not. Items
// are not read here; only those already inserted take part.
void CBackupSettings::RefreshTreeChecks(HTREEITEM hItem)
{
    for (; hItem != NULL; hItem = m_tree.GetNextSiblingItem(hItem)) {
        SetTreePicture(hItem, GetTreeItemState(hItem));
        RefreshTreeChecks(m_tree.GetChildItem(hItem));
    }
}

void CBackupSettings::RefreshListCheck(int nItem)
{
    if (!m_bCheckPictures)
        return;
    int picture = PictureOfState(GetListItemState(nItem));
    // A list view counts state images from one, a tree view uses the number as the index. Hence
    // the 1 added below: picture 2 becomes state 3 here and shows the same image as in the tree,
    // and -1 becomes 0, no picture.
    if (picture == 5 || picture == 6)
        picture = -1;
    m_list.SetItemState(nItem, INDEXTOSTATEIMAGEMASK(picture + 1), LVIS_STATEIMAGEMASK);
}

// Repaints the whole tree, because one change can alter the marks of the folders above and below.
// In the list a row number limits the work to that row, and a negative one means all rows.
void CBackupSettings::RefreshChecks(int nListItem)
{
    if (!m_tree.GetSafeHwnd())
        return;
    CWaitCursor wait;
    // File searches for the states have to see the real system folder, otherwise a 32-bit process
    // would report files there as not found.
    RedirectionScope redirection(m_bIsWow64);
    RefreshTreeChecks(m_tree.GetRootItem());
    if (nListItem >= 0) {
        RefreshListCheck(nListItem);
    } else {
        const int count = m_list.GetItemCount();
        for (int i = 0; i < count; i++)
            RefreshListCheck(i);
    }
}

// ---------------------------------------------------------------------------------------------
// Toggling

void CBackupSettings::EnsureChildren(HTREEITEM hItem)
{
    // Has a folder read without leaving it open: the first expansion sends the notification that
    // OnItemExpanding answers by inserting the children, and the collapse then hides them. An item
    // that was expanded before has its children already.
    if (m_tree.GetItemState(hItem, TVIS_EXPANDEDONCE | TVIS_EXPANDED) != 0)
        return;
    const BOOL bWasBuilding = m_bBuilding;
    // Keeps OnItemExpanding from repainting every check in the middle of an operation. The old
    // value is put back, not FALSE, because BuildRoots calls this while it is building itself.
    m_bBuilding = TRUE;
    m_tree.SetRedraw(FALSE);
    m_tree.Expand(hItem, TVE_EXPAND);
    m_tree.Expand(hItem, TVE_COLLAPSE);
    m_tree.SetRedraw(TRUE);
    m_bBuilding = bWasBuilding;
}

// Adds an item to the script. A virtual folder cannot be stored, so its children are chosen in its
// place: for the computer, each drive. Items with a path are chosen whole and not walked, since
// their path covers what lies below.
void CBackupSettings::SelectRecursive(HTREEITEM hItem)
{
    SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem == NULL)
        return;
    if (pItem->kind == SELITEM_SHELL && !pItem->hasPath) {
        // A virtual folder would choose several items at once, which mark mode does not do.
        if (m_bMarkMode)
            return;
        if (GetTreeItemState(hItem) & kStateIncluded)
            return;
        // The children must have been read first, or a folder never opened would seem to have none
        // and nothing would be chosen.
        EnsureChildren(hItem);
        for (HTREEITEM hChild = m_tree.GetChildItem(hItem); hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild))
            SelectRecursive(hChild);
        return;
    }
    const DWORD state = GetTreeItemState(hItem);
    // Items that are not found or are chosen already add nothing to the script.
    if ((state & kSelStateNotFound) == 0 && (state & kStateIncluded) == 0) {
        if (pItem->kind == SELITEM_FILTER)
            m_pScript->AddPredefinedFilter(m_tree.GetItemText(hItem));
        else
            m_pScript->Select(pItem->name);
    }
    MarkModified();
}

// The counterpart of SelectRecursive, again going through virtual folders child by child. The
// difference is the test: marks below are enough, so a folder that is only partly chosen is
// cleared too.
void CBackupSettings::DeselectRecursive(HTREEITEM hItem)
{
    SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem == NULL)
        return;
    if (pItem->kind == SELITEM_SHELL && !pItem->hasPath) {
        // Leaves untouched branches without reading them.
        if ((GetTreeItemState(hItem) & (kStateIncluded | kStateMarksBelow)) == 0)
            return;
        EnsureChildren(hItem);
        for (HTREEITEM hChild = m_tree.GetChildItem(hItem); hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild))
            DeselectRecursive(hChild);
        return;
    }
    const DWORD state = GetTreeItemState(hItem);
    if ((state & kSelStateNotFound) == 0 && (state & (kStateIncluded | kStateMarksBelow)) != 0) {
        if (pItem->kind == SELITEM_FILTER)
            m_pScript->RemoveFilter(m_tree.GetItemText(hItem));
        else
            m_pScript->Deselect(pItem->name);
    }
    MarkModified();
}

// Ends each toggle. The pictures are brought up to date and the job is marked as modified before
// the parent is told, so its handler finds the pane consistent. nListItem is the row to repaint,
// or -1 for the whole list.
void CBackupSettings::AfterToggle(int nListItem)
{
    RefreshChecks(nListItem);
    MarkModified();
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_SELECTION_CHANGED, m_nPlaceholder);
}

void CBackupSettings::ToggleTreeItem(HTREEITEM hItem)
{
    if (hItem == NULL)
        return;
    {
        RedirectionScope redirection(m_bIsWow64);
        // In mark mode the earlier choice is dropped before the state is read, so the toggle
        // decides on the cleared script.
        if (m_bMarkMode)
            m_pScript->Clear(true);
        // An item with marks only below counts as chosen: the first click clears a partly chosen
        // folder and the next one chooses it whole.
        if (GetTreeItemState(hItem) & (kStateIncluded | kStateMarksBelow))
            DeselectRecursive(hItem);
        else
            SelectRecursive(hItem);
        AfterToggle(-1);
    }
}

void CBackupSettings::ToggleListItem(int nItem)
{
    SelectionPaneItem* pItem = GetListRecord(nItem);
    if (pItem == NULL)
        return;
    RedirectionScope redirection(m_bIsWow64);
    // A row without a path is toggled through its counterpart in the tree, because only a tree
    // item has children to go through. The two are matched by their shown text, and if there is no
    // match nothing changes.
    if (!pItem->hasPath) {
        // The folder of the same name in the tree, at or below its current item.
        const CString text = m_list.GetItemText(nItem, 0);
        HTREEITEM hCurrent = m_tree.GetSelectedItem();
        HTREEITEM hFound = NULL;
        if (hCurrent != NULL) {
            if (m_tree.GetItemText(hCurrent) == text)
                hFound = hCurrent;
            // The current item may never have been opened, and its children are needed for the
            // comparison.
            EnsureChildren(hCurrent);
            for (HTREEITEM h = m_tree.GetChildItem(hCurrent); h != NULL && hFound == NULL; h = m_tree.GetNextSiblingItem(h))
                if (m_tree.GetItemText(h) == text)
                    hFound = h;
        }
        if (hFound == NULL)
            return;
        if (m_bMarkMode)
            m_pScript->Clear(true);
        if (GetTreeItemState(hFound) & (kStateIncluded | kStateMarksBelow))
            DeselectRecursive(hFound);
        else
            SelectRecursive(hFound);
        AfterToggle(nItem);
        return;
    }
    if (m_bMarkMode)
        m_pScript->Clear(true);
    // Rows with a path go straight to the script by name; the tree need not contain them, as is
    // the case for files.
    if (GetListItemState(nItem) & (kStateIncluded | kStateMarksBelow))
        m_pScript->Deselect(pItem->name);
    else
        m_pScript->Select(pItem->name);
    AfterToggle(nItem);
}

// ---------------------------------------------------------------------------------------------
// Building the tree

HTREEITEM CBackupSettings::InsertTreeItem(HTREEITEM hParent, SelectionPaneItem* pItem, LPCTSTR lpszText, int nImage, int nSelectedImage, BOOL bChildren)
{
    // Takes over pItem whether or not the insertion succeeds: on failure the record is freed here,
    // so callers must not touch or free it after the call. The text is only read, despite the
    // cast.
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = TVI_LAST;
    tvis.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tvis.item.pszText = const_cast<LPWSTR>(lpszText);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    // Draws the expand button before any child exists; the children are read when it is first
    // used.
    tvis.item.cChildren = bChildren ? 1 : 0;
    tvis.item.lParam = reinterpret_cast<LPARAM>(pItem);
    HTREEITEM hItem = m_tree.InsertItem(&tvis);
    if (hItem == NULL) {
        SelectionPaneItem::Free(pItem);
        return NULL;
    }
    // The sort callback receives only records and needs the handle to get at an item's text.
    pItem->hTreeItem = hItem;
    return hItem;
}

// Builds the top item, the filters, the first level and the virtual folders below it, and returns
// the item to select first, or NULL when there is no top item or no computer. The tree must be
// empty. While m_bBuilding is set no checks are painted.
HTREEITEM CBackupSettings::BuildRoots()
{
    m_bBuilding = TRUE;
    m_hStartItem = NULL;
    HTREEITEM hTop = NULL;
    LPITEMIDLIST pidlRoot = GetSpecialFolderLocation(m_hWnd, m_nShellRoot);
    if (pidlRoot != NULL) {
        SHFILEINFOW sfi = {};
        ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidlRoot), 0, &sfi, sizeof(sfi), SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_ATTRIBUTES);
        SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_SHELL, L"");
        if (pItem != NULL) {
            pItem->hasPath = 0;
            pItem->shellAttributes = SFGAO_FOLDER;
            pItem->pidlAbsolute = pidlRoot;
            // The record frees both fields, so the second one needs its own copy. The local
            // pointer is then cleared, because the record now owns the list and the free that
            // follows must not release it again.
            pItem->pidlRelative = CopyIDList(pidlRoot);
            pidlRoot = NULL;
            hTop = InsertTreeItem(TVI_ROOT, pItem, sfi.szDisplayName, GetItemIcon(pItem->pidlAbsolute, SHGFI_SMALLICON),
                                  GetItemIcon(pItem->pidlAbsolute, SHGFI_SMALLICON | SHGFI_OPENICON), TRUE);
        }
        ::CoTaskMemFree(pidlRoot);
    }
    if (hTop == NULL) {
        m_bBuilding = FALSE;
        return NULL;
    }
    if (m_bPredefinedFilters) {
        std::vector<CFilter> filters;
        LoadPredefinedFilters(filters);
        IAppContext* pApp = AppContext();
        for (const CFilter& filter : filters) {
            SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_FILTER, filter.name);
            if (pItem == NULL)
                break;
            // The three built-in filter pictures, else the icon id is the image itself.
            int image = filter.IconId;
            // Of the ids 2000, 2002 and 2004 each second number counts: 2002 gives (2002 - 2000) /
            // 2 = 1, the second filter icon.
            if (pApp != NULL && (filter.IconId == 2000 || filter.IconId == 2002 || filter.IconId == 2004))
                image = pApp->SmallIcon(kIconFilterFirst + (filter.IconId - 2000) / 2);
            InsertTreeItem(hTop, pItem, filter.name, image, image, FALSE);
        }
    }
    // This first expansion reads the shell folders and sorts them together with the filters. The
    // plug-in and device roots are appended afterwards.
    m_tree.Expand(hTop, TVE_EXPAND);
    if (m_bPluginObjects)
        AppendPluginRoots(hTop);
    if (m_bDeviceItems)
        AppendDeviceItems(hTop);
    // The children of the virtual folders (the computer) exist before the user opens them, so
    // that their marks show.
    for (HTREEITEM hChild = m_tree.GetChildItem(hTop); hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild)) {
        SelectionPaneItem* pItem = GetTreeRecord(hChild);
        // The network is left out, so that opening the pane does not wait for it to be browsed.
        if (pItem != NULL && pItem->kind == SELITEM_SHELL && !pItem->hasPath && !IsSpecialFolder(pItem->pidlAbsolute, CSIDL_NETWORK))
            PrefillVirtualFolders(hChild);
    }
    m_tree.Expand(hTop, TVE_EXPAND);
    HTREEITEM hResult = NULL;
    for (HTREEITEM h = hTop; h != NULL; h = m_tree.GetNextItem(h)) {
        SelectionPaneItem* pItem = GetTreeRecord(h);
        if (pItem != NULL && pItem->kind == SELITEM_SHELL && IsSpecialFolder(pItem->pidlAbsolute, CSIDL_DRIVES)) {
            m_tree.Expand(h, TVE_EXPAND);
            // The expansion above has read and sorted the drives, so the next item in tree order
            // is the first of them.
            hResult = m_tree.GetNextItem(h);
            break;
        }
    }
    // The handle lasts until the tree is emptied; Reload gets a new one by calling this method
    // again.
    m_hStartItem = hResult;
    m_bBuilding = FALSE;
    return hResult;
}

// Reads virtual folders down to the first items with a path and stops there, so drives appear but
// are not read themselves.
void CBackupSettings::PrefillVirtualFolders(HTREEITEM hItem)
{
    EnsureChildren(hItem);
    for (HTREEITEM hChild = m_tree.GetChildItem(hItem); hChild != NULL; hChild = m_tree.GetNextSiblingItem(hChild)) {
        SelectionPaneItem* pItem = GetTreeRecord(hChild);
        if (pItem != NULL && pItem->kind == SELITEM_SHELL && !pItem->hasPath)
            PrefillVirtualFolders(hChild);
    }
}

// Compares by the shell's own identity and not by name, which differs between languages. An empty
// PIDL, the desktop, never matches, and a folder the system does not have answers FALSE.
BOOL CBackupSettings::IsSpecialFolder(LPCITEMIDLIST pidlAbsolute, int nFolder)
{
    if (pidlAbsolute == NULL || m_pDesktop == NULL)
        return FALSE;
    LPITEMIDLIST pidlSpecial = GetSpecialFolderLocation(m_hWnd, nFolder);
    if (pidlSpecial == NULL)
        return FALSE;
    const BOOL bSame = GetPidlSize(pidlAbsolute) != 0 && m_pDesktop->CompareIDs(0, pidlAbsolute, pidlSpecial) == 0;
    ::CoTaskMemFree(pidlSpecial);
    return bSame;
}

// Checks the item and its ancestors, so servers and groups at any depth count as network.
BOOL CBackupSettings::IsNetworkOrBelow(HTREEITEM hItem)
{
    for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h)) {
        SelectionPaneItem* pItem = GetTreeRecord(h);
        if (pItem != NULL && pItem->kind == SELITEM_SHELL && IsSpecialFolder(pItem->pidlAbsolute, CSIDL_NETWORK))
            return TRUE;
    }
    return FALSE;
}

// Returns a folder the caller must release, or NULL. An item with a parent folder is bound from it
// by its relative PIDL, the top item from the desktop by its absolute one.
IShellFolder* CBackupSettings::BindItemFolder(SelectionPaneItem* pItem)
{
    if (pItem == NULL || m_pDesktop == NULL)
        return NULL;
    IShellFolder* pFolder = NULL;
    if (pItem->pParentFolder == NULL) {
        if (GetPidlSize(pItem->pidlAbsolute) == 0) {
            // The desktop is shared with the pane. The added reference balances the caller's
            // Release, which would otherwise take away the pane's own.
            m_pDesktop->AddRef();
            return m_pDesktop;
        }
        if (FAILED(m_pDesktop->BindToObject(pItem->pidlAbsolute, NULL, IID_IShellFolder, reinterpret_cast<void**>(&pFolder))))
            return NULL;
        return pFolder;
    }
    if (FAILED(pItem->pParentFolder->BindToObject(pItem->pidlRelative, NULL, IID_IShellFolder, reinterpret_cast<void**>(&pFolder))))
        return NULL;
    return pFolder;
}

BOOL CBackupSettings::IsLinkOrMountPoint(const WIN32_FIND_DATAW& fd)
{
    // The tag in dwReserved0 means something only when the reparse attribute is set, hence the
    // order. Reparse points with other tags remain ordinary items.
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (fd.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || fd.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
}

// Returns 1 with a path, 0 for a virtual item with its display name, and -1 for one to be left
// out. bDriveTest is TRUE for the tree and FALSE for the list, so drives of the types tested below
// are hidden only in the tree.
int CBackupSettings::ShellItemPath(LPCITEMIDLIST pidlAbsolute, const CString& strDisplayName, BOOL bDriveTest, CString& strPath) const
{
    wchar_t buffer[MAX_PATH] = L"";
    if (!::SHGetPathFromIDListW(pidlAbsolute, buffer)) {
        strPath = strDisplayName;
        return 0;
    }
    strPath = buffer;
    if (strPath.IsEmpty())
        return -1;
    if (bDriveTest && strPath.GetLength() == 3 && strPath[1] == L':' && strPath[2] == L'\\') {
        const DWORD type = GetDriveDeviceType(strPath);
        if (type >= 5 && type <= 8)
            return -1;
    }
    // "C:\" becomes "C:". Stored paths have no closing backslash, and the joining with "\\" and
    // the comparisons in FindPathItem and GetPathState build on that.
    while (strPath.GetLength() > 1 && strPath[strPath.GetLength() - 1] == L'\\')
        strPath.Truncate(strPath.GetLength() - 1);
    MapDriveToUNC(strPath);
    return 1;
}

// Reads the subfolders of a shell item into the tree and returns FALSE if the folder cannot be
// opened or enumerated. It does not look for existing children, so it must run once per item;
// OnItemExpanding sees to that and sorts afterwards.
BOOL CBackupSettings::FillShellChildren(HTREEITEM hItem)
{
    SelectionPaneItem* pParent = GetTreeRecord(hItem);
    IShellFolder* pFolder = BindItemFolder(pParent);
    if (pFolder == NULL)
        return FALSE;
    CWnd* pOwner = GetParent();
    IEnumIDList* pEnum = NULL;
    // The enumerator can report success with S_FALSE and no object, so only S_OK with a pointer
    // counts.
    if (pFolder->EnumObjects(pOwner != NULL ? pOwner->GetSafeHwnd() : NULL, m_dwEnumFlags, &pEnum) != S_OK || pEnum == NULL) {
        pFolder->Release();
        return FALSE;
    }
    const bool win50 = IsWindows50();
    const BOOL bInNetwork = IsNetworkOrBelow(hItem);
    LPITEMIDLIST pidlChild = NULL;
    ULONG fetched = 0;
    while (pEnum->Next(1, &pidlChild, &fetched) == S_OK && pidlChild != NULL) {
        LPCITEMIDLIST items[1] = {pidlChild};
        ULONG attributes = win50 ? kAttributesMaskWin50 : kAttributesMask;
        pFolder->GetAttributesOf(1, items, &attributes);
        // Whether there are subfolders is asked only of items that can contain file-system
        // folders. The second answer replaces the first and has no SFGAO_STREAM, so the stream
        // test below acts on the remaining items.
        if (attributes & SFGAO_FILESYSANCESTOR) {
            attributes = kAttributesMaskAncestor;
            pFolder->GetAttributesOf(1, items, &attributes);
        }
        // Keeps folders of the file system. A file the shell presents as a folder, such as a ZIP
        // archive, also has SFGAO_STREAM and is left to the list.
        bool keep = (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)) != 0 && (attributes & SFGAO_FOLDER) != 0 &&
                    (win50 || (attributes & SFGAO_STREAM) == 0);
        LPITEMIDLIST pidlAbsolute = keep ? ConcatPidls(pParent->pidlAbsolute, pidlChild) : NULL;
        CString display, path;
        int hasPath = -1;
        if (pidlAbsolute != NULL) {
            GetName(pFolder, pidlChild, SHGDN_NORMAL, display);
            hasPath = ShellItemPath(pidlAbsolute, display, TRUE, path);
            // Of the items without a path, only the computer, the network and what lies below the
            // network are shown; other virtual folders hold nothing that could be backed up by
            // path.
            if (hasPath == 0)
                keep = IsSpecialFolder(pidlAbsolute, CSIDL_DRIVES) || IsSpecialFolder(pidlAbsolute, CSIDL_NETWORK) || bInNetwork;
            else if (hasPath < 0)
                keep = false;
            else {
                WIN32_FIND_DATAW fd = {};
                HANDLE h = ::FindFirstFileW(path, &fd);
                if (h != INVALID_HANDLE_VALUE) {
                    ::FindClose(h);
                    // Junctions and symbolic links are left out, so the tree does not lead to the
                    // same folder by two ways or in a circle.
                    if (IsLinkOrMountPoint(fd))
                        keep = false;
                }
            }
        }
        SelectionPaneItem* pItem = keep ? SelectionPaneItem::Allocate(SELITEM_SHELL, path) : NULL;
        // Not kept or not allocated: the record never took the two PIDLs, so they are freed here.
        if (pItem == NULL) {
            ::CoTaskMemFree(pidlAbsolute);
            ::CoTaskMemFree(pidlChild);
            pidlChild = NULL;
            if (keep)
                break;  // the allocator failed: the fill stops
            continue;
        }
        pItem->hasPath = hasPath == 1 ? 1 : 0;
        pItem->shellAttributes = attributes;
        pItem->fileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        pItem->pidlRelative = pidlChild;
        pItem->pidlAbsolute = pidlAbsolute;
        pItem->pParentFolder = pFolder;
        // The record releases the folder when it is freed, so each one takes a reference of its
        // own and the folder lives as long as any child.
        pFolder->AddRef();
        pidlChild = NULL;
        InsertTreeItem(hItem, pItem, display, GetItemIcon(pidlAbsolute, SHGFI_SMALLICON), GetItemIcon(pidlAbsolute, SHGFI_SMALLICON | SHGFI_OPENICON),
                       (attributes & SFGAO_HASSUBFOLDER) != 0);
    }
    pEnum->Release();
    pFolder->Release();
    return TRUE;
}

namespace {
struct TreeSortContext
{
    CBackupSettings* pPane;
};

// Sorts by kind first, then shell items of one folder in the shell's own order, which is also what
// the list uses. The rest is compared by text with upper and lower case kept apart. The pointer
// comparison works because siblings share the folder object they were read from.
int CALLBACK CompareTreeItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const SelectionPaneItem* a = reinterpret_cast<const SelectionPaneItem*>(lParam1);
    const SelectionPaneItem* b = reinterpret_cast<const SelectionPaneItem*>(lParam2);
    CBackupSettings* pPane = reinterpret_cast<TreeSortContext*>(lParamSort)->pPane;
    if (a->kind != b->kind)
        return a->kind < b->kind ? -1 : 1;
    if (a->kind == SELITEM_SHELL && a->pParentFolder != NULL && a->pParentFolder == b->pParentFolder)
        return CXTPShellPidl::CompareIDs(a->pParentFolder, a->pidlRelative, b->pidlRelative);
    const CString ta = pPane->Tree().GetItemText(a->hTreeItem), tb = pPane->Tree().GetItemText(b->hTreeItem);
    return wcscmp(ta, tb);
}
} // namespace

void CBackupSettings::SortTreeChildren(HTREEITEM hItem)
{
    // The context may live on the stack, as the sort is finished when the call returns.
    TreeSortContext context = {this};
    TVSORTCB sort = {};
    sort.hParent = hItem;
    sort.lpfnCompare = CompareTreeItems;
    sort.lParam = reinterpret_cast<LPARAM>(&context);
    m_tree.SortChildrenCB(&sort);
}

// Reads an item's children the first time it is opened, whether by the user or by EnsureChildren.
// Leaving the result at 0 lets the expansion go on. Later expansions show what was read then; only
// Reload reads the disk again.
void CBackupSettings::OnItemExpanding(NMTREEVIEW* pNM, LRESULT* pResult)
{
    *pResult = 0;
    if (pNM->action != TVE_EXPAND)
        return;
    HTREEITEM hItem = pNM->itemNew.hItem;
    if (m_tree.GetItemState(hItem, TVIS_EXPANDED | TVIS_EXPANDEDONCE) != 0)
        return;
    SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem == NULL)
        return;
    CWaitCursor wait;
    if (pItem->kind == SELITEM_SHELL) {
        if (!m_bShellItems)
            return;
        FillShellChildren(hItem);
    } else if (pItem->kind == SELITEM_PLUGIN) {
        FillPluginChildren(hItem, FALSE);
    } else if (pItem->kind == SELITEM_DEVICE) {
        if (!m_bDeviceItems)
            return;
        FillStoreChildren(hItem, FALSE);
    } else {
        return;
    }
    SortTreeChildren(hItem);
    // The expand button was a promise made before reading. When nothing was inserted it is taken
    // away.
    if (m_tree.GetChildItem(hItem) == NULL) {
        TVITEMW item = {};
        item.mask = TVIF_CHILDREN;
        item.hItem = hItem;
        item.cChildren = 0;
        m_tree.SetItem(&item);
    }
    // New items have no picture yet. During building or EnsureChildren this is left to the caller,
    // so one operation does not repaint the tree many times.
    if (!m_bBuilding)
        RefreshChecks(-1);
}

// Opens the tree along a path and selects the deepest item that leads to it. If the last folders
// do not exist, the nearest one above them is selected. With no match at all it returns NULL and
// the selection stays.
HTREEITEM CBackupSettings::ShowPath(LPCTSTR lpszPath)
{
    CString path(lpszPath);
    path.TrimRight(L'\\');
    // The item whose path is the longest leading part of the path, from the top down.
    HTREEITEM hCurrent = NULL;
    HTREEITEM hSearch = m_tree.GetRootItem();
    for (;;) {
        HTREEITEM hBest = NULL;
        int bestLength = 0;
        for (HTREEITEM h = hSearch; h != NULL; h = m_tree.GetNextItem(h)) {
            // Only the children of the current item, or every item below the top for the first step.
            if (hCurrent != NULL && m_tree.GetParentItem(h) != hCurrent)
                continue;
            SelectionPaneItem* pItem = GetTreeRecord(h);
            if (pItem == NULL || !pItem->hasPath || pItem->kind == SELITEM_FILTER)
                continue;
            const CString name(pItem->name);
            const int length = name.GetLength();
            // For "C:\Data\Jobs" the first step takes "C:" and the next "C:\Data", followed by a
            // backslash at position 7. "C:\Dat" is refused. Asking for more than bestLength also
            // rules out an empty name before its last character is read.
            if (length > bestLength && path.GetLength() >= length && path.Left(length).CompareNoCase(name) == 0 &&
                (path.GetLength() == length || path[length] == L'\\' || name[length - 1] == L'\\')) {
                hBest = h;
                bestLength = length;
            }
        }
        if (hBest == NULL)
            break;
        hCurrent = hBest;
        if (bestLength >= path.GetLength())
            break;
        // The next step can only find children that have been read.
        EnsureChildren(hCurrent);
        m_tree.Expand(hCurrent, TVE_EXPAND);
        hSearch = m_tree.GetChildItem(hCurrent);
        if (hSearch == NULL)
            break;
    }
    if (hCurrent != NULL) {
        m_tree.SelectItem(hCurrent);
        m_tree.EnsureVisible(hCurrent);
    }
    return hCurrent;
}

// ---------------------------------------------------------------------------------------------
// The list

int CBackupSettings::InsertListItem(SelectionPaneItem* pItem, LPCTSTR lpszText, int nImage)
{
    // Appends a row and takes over the record, as InsertTreeItem does: after a negative result it
    // has been freed already.
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = m_list.GetItemCount();
    item.pszText = const_cast<LPWSTR>(lpszText);
    item.iImage = nImage;
    item.lParam = reinterpret_cast<LPARAM>(pItem);
    const int index = m_list.InsertItem(&item);
    if (index < 0)
        SelectionPaneItem::Free(pItem);
    return index;
}

namespace {

// What the list shows of the files of one extension, asked of the shell for the first such file
// and given to the others: how the shell names them, their icon and their type name.
struct ExtensionLook
{
    // How the shown name follows from the file name: the same ("a.txt"), without the extension
    // ("a"), or by no simple rule, in which case the shell is asked for each file.
    enum NameRule { kFileName, kWithoutExtension, kAskEach };
    NameRule nameRule;
    int icon;        // -1: the files of this type carry icons of their own (asked for each)
    CString type;
};

// The extension as the shell finds it and as it is written (".TXT" of "a.TXT", ".profile" of
// ".profile"; the shell may name a type after the extension as the file has it), "" for none.
std::wstring ExtensionOf(const wchar_t* name)
{
    return std::wstring(::PathFindExtensionW(name));
}

// Files whose icon is their own (programs, shortcuts, icon files, and every type whose icon the
// registry gives as "%1").
bool HasOwnIcons(const std::wstring& extension)
{
    if (extension.empty())
        return false;
    // Known types are answered without asking the registry.
    static const wchar_t* const kOwn[] = {L".exe", L".lnk", L".ico", L".cur", L".ani", L".url", L".pif", L".scr", L".cpl", L".msc"};
    for (const wchar_t* own : kOwn)
        if (_wcsicmp(extension.c_str(), own) == 0)
            return true;
    wchar_t icon[MAX_PATH * 2] = L"";
    DWORD length = _countof(icon);
    // A type without a registered icon shares the general one.
    if (FAILED(::AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_DEFAULTICON, extension.c_str(), NULL, icon, &length)))
        return false;
    return wcsstr(icon, L"%1") != NULL;
}

// The shell and the directory walk can spell a name with different case, so both sides are looked
// up in this form.
std::wstring LowerName(const wchar_t* name)
{
    std::wstring lower(name);
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(towlower(c));
    return lower;
}

// The file data of every entry of a folder, by lower-case name, from one walk; FALSE when the
// folder cannot be read.
BOOL ReadFolderEntries(const CString& strFolder, std::unordered_map<std::wstring, WIN32_FIND_DATAW>& entries)
{
    std::wstring pattern(strFolder.GetString());
    pattern += L"\\*";
    WIN32_FIND_DATAW fd;
    // Patterns of MAX_PATH characters or more need the long form. The temporary string lives until
    // the call is finished, so the pointer into it is valid.
    HANDLE h = ::FindFirstFileW(pattern.size() >= MAX_PATH ? CSelectEnumerator::LongForm(pattern).c_str() : pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
            entries.emplace(LowerName(fd.cFileName), fd);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return TRUE;
}

} // namespace

// Fills the list with the files and folders of one shell folder. Names, icons, types and file data
// come from one directory walk and a table by extension where possible, from the shell otherwise.
// It appends in the shell's order; FillList empties the list before and sorts it after.
void CBackupSettings::FillShellList(SelectionPaneItem* pFolderItem)
{
    IShellFolder* pFolder = BindItemFolder(pFolderItem);
    if (pFolder == NULL)
        return;
    CWnd* pOwner = GetParent();
    IEnumIDList* pEnum = NULL;
    if (pFolder->EnumObjects(pOwner != NULL ? pOwner->GetSafeHwnd() : NULL, m_dwEnumFlags, &pEnum) != S_OK || pEnum == NULL) {
        pFolder->Release();
        return;
    }
    // A folder of the file system is read in one walk, and its items' paths are its own path and
    // their names: a search or a shell path per item reads a large folder again for each of its
    // items. Items the walk does not know go the shell's way.
    std::unordered_map<std::wstring, WIN32_FIND_DATAW> entries;
    const CString folderPath(pFolderItem->name);
    // Virtual folders have no directory to walk, and their items go the shell's way below.
    const bool walked = pFolderItem->hasPath && !folderPath.IsEmpty() && ReadFolderEntries(folderPath, entries);
    std::unordered_map<std::wstring, ExtensionLook> looks;
    // The list grows once to its size, not item by item.
    m_list.SetItemCount(static_cast<int>(entries.size()));
    LPITEMIDLIST pidlChild = NULL;
    ULONG fetched = 0;
    while (pEnum->Next(1, &pidlChild, &fetched) == S_OK && pidlChild != NULL) {
        LPCITEMIDLIST items[1] = {pidlChild};
        ULONG attributes = kAttributesMaskWin50;
        pFolder->GetAttributesOf(1, items, &attributes);
        // Unlike in the tree, files are kept too, so being a folder is not required.
        bool keep = (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)) != 0;
        LPITEMIDLIST pidlAbsolute = keep ? ConcatPidls(pFolderItem->pidlAbsolute, pidlChild) : NULL;
        CString display, path;
        int hasPath = -1;
        WIN32_FIND_DATAW fd = {};
        bool found = false;
        const WIN32_FIND_DATAW* pEntry = NULL;
        if (pidlAbsolute != NULL && walked && (attributes & SFGAO_FILESYSTEM)) {
            WIN32_FIND_DATAW own = {};
            // The real file name is needed as the key, because the display name may lack the
            // extension or be translated.
            if (SUCCEEDED(::SHGetDataFromIDListW(pFolder, pidlChild, SHGDFIL_FINDDATA, &own, sizeof(own))) && own.cFileName[0] != L'\0') {
                auto it = entries.find(LowerName(own.cFileName));
                if (it != entries.end())
                    pEntry = &it->second;
            }
        }
        const ExtensionLook* pLook = NULL;
        if (pEntry != NULL) {
            fd = *pEntry;
            found = true;
            hasPath = 1;
            path = folderPath + L"\\" + fd.cFileName;
            // Links are left out as in the tree, so both show the same folders.
            if (IsLinkOrMountPoint(fd))
                keep = false;
            else if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & SFGAO_FOLDER) == 0) {
                // A file: its look is that of the first file of its extension.
                const std::wstring extension = ExtensionOf(fd.cFileName);
                auto it = looks.find(extension);
                if (it == looks.end()) {
                    ExtensionLook look;
                    GetName(pFolder, pidlChild, SHGDN_NORMAL, display);
                    const CString name(fd.cFileName);
                    // The first file decides. If "report.txt" is shown as "report", the name
                    // without its 4-character extension, then "notes.txt" is shown as its first 9
                    // - 4 = 5 characters, "notes", without asking the shell.
                    if (display == name)
                        look.nameRule = ExtensionLook::kFileName;
                    else if (!extension.empty() && display == name.Left(name.GetLength() - static_cast<int>(extension.size())))
                        look.nameRule = ExtensionLook::kWithoutExtension;
                    else
                        look.nameRule = ExtensionLook::kAskEach;
                    look.icon = HasOwnIcons(extension) ? -1 : GetItemIcon(pidlAbsolute, SHGFI_SMALLICON);
                    SHFILEINFOW sfi = {};
                    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidlAbsolute), 0, &sfi, sizeof(sfi), SHGFI_PIDL | SHGFI_TYPENAME);
                    look.type = sfi.szTypeName;
                    it = looks.emplace(extension, look).first;
                } else if (it->second.nameRule == ExtensionLook::kFileName) {
                    display = fd.cFileName;
                } else if (it->second.nameRule == ExtensionLook::kWithoutExtension) {
                    display = CString(fd.cFileName).Left(static_cast<int>(wcslen(fd.cFileName) - extension.size()));
                } else {
                    GetName(pFolder, pidlChild, SHGDN_NORMAL, display);
                }
                pLook = &it->second;
            } else {
                GetName(pFolder, pidlChild, SHGDN_NORMAL, display);
            }
        } else if (pidlAbsolute != NULL) {
            GetName(pFolder, pidlChild, SHGDN_NORMAL, display);
            // No drive test here, so the list also shows the drives that the tree hides. An item
            // without a path is kept with its display name.
            hasPath = ShellItemPath(pidlAbsolute, display, FALSE, path);
            if (hasPath < 0)
                keep = false;
            else if (hasPath == 1) {
                HANDLE h = ::FindFirstFileW(path, &fd);
                if (h != INVALID_HANDLE_VALUE) {
                    ::FindClose(h);
                    found = true;
                    if (IsLinkOrMountPoint(fd))
                        keep = false;
                }
            }
        }
        SelectionPaneItem* pItem = keep ? SelectionPaneItem::Allocate(SELITEM_SHELL, hasPath == 1 ? path : CString()) : NULL;
        if (pItem == NULL) {
            ::CoTaskMemFree(pidlAbsolute);
            ::CoTaskMemFree(pidlChild);
            pidlChild = NULL;
            if (keep)
                break;
            continue;
        }
        pItem->hasPath = hasPath == 1 ? 1 : 0;
        pItem->shellAttributes = attributes;
        pItem->pidlRelative = pidlChild;
        pItem->pidlAbsolute = pidlAbsolute;
        pItem->pParentFolder = pFolder;
        pFolder->AddRef();
        pidlChild = NULL;
        if (found) {
            // Tells GetListItemState that the data below is complete and no disk search is needed.
            pItem->fileFound = 1;
            pItem->fileAttributes = fd.dwFileAttributes;
            pItem->creationTime = fd.ftCreationTime;
            pItem->lastWriteTime = fd.ftLastWriteTime;
            pItem->lastAccessTime = fd.ftLastAccessTime;
            // Joins the two halves: high 1 and low 5 give 4294967301. The high part must be
            // widened before the shift, or its bits would be lost.
            pItem->size = (static_cast<ULONGLONG>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        } else if (attributes & SFGAO_FOLDER) {
            // Nothing was found on disk, as for drives, but sorting and double-clicking still need
            // to know that this is a folder.
            pItem->fileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        }
        // Also taken for files with icons of their own, whose table entry holds -1.
        const int icon = (pLook != NULL && pLook->icon >= 0) ? pLook->icon : GetItemIcon(pidlAbsolute, SHGFI_SMALLICON);
        const int index = InsertListItem(pItem, display, icon);
        // The record and its PIDLs were freed by InsertListItem, so the loop must stop without
        // using them.
        if (index < 0)
            break;
        // Folders keep an empty size cell.
        if (found && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            wchar_t size[64] = L"";
            FormatSizeText(static_cast<__int64>(pItem->size), size);
            m_list.SetItemText(index, 1, size);
        } else if (!pItem->hasPath && (pItem->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            m_list.SetItemText(index, 1, L"0 bytes");
        }
        if (pLook != NULL) {
            m_list.SetItemText(index, 2, pLook->type);
        } else {
            SHFILEINFOW sfi = {};
            ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidlAbsolute), 0, &sfi, sizeof(sfi), SHGFI_PIDL | SHGFI_TYPENAME);
            m_list.SetItemText(index, 2, sfi.szTypeName);
        }
        if (found)
            m_list.SetItemText(index, 3, ListTimeText(fd.ftLastWriteTime));
    }
    pEnum->Release();
    pFolder->Release();
}

// Shows the contents of a tree item; it runs on each selection change and when Reload keeps the
// selected item. Emptying the list frees the old records, so no list record fetched before the
// call may be used after it. The parent is told last, when the list is complete.
void CBackupSettings::FillList(HTREEITEM hItem)
{
    CWaitCursor wait;
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    SelectionPaneItem* pItem = GetTreeRecord(hItem);
    if (pItem != NULL) {
        if (pItem->kind == SELITEM_SHELL && m_bShellItems) {
            RedirectionScope redirection(m_bIsWow64);
            FillShellList(pItem);
        } else if (pItem->kind == SELITEM_PLUGIN) {
            FillPluginChildren(hItem, TRUE);
        } else if (pItem->kind == SELITEM_DEVICE && m_bDeviceItems) {
            FillStoreChildren(hItem, TRUE);
        }
    }
    // The first row in reading order is selected; the sort moves the selection along with it, so
    // it need not end at the top.
    if (m_list.GetItemCount() > 0)
        m_list.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    SortList();
    // The check pictures are set while the list does not draw: it draws once, with them.
    RefreshChecks(-1);
    m_list.SetRedraw(TRUE);
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_SELECTION_ITEM_CHANGED, m_nPlaceholder);
}

// The common order by name, also used to settle ties in other columns. Rows of one shell folder
// follow the shell, others put folders first and then compare the text without regard to case.
int CBackupSettings::CompareByName(const SelectionPaneItem* a, const SelectionPaneItem* b, int nA, int nB)
{
    if (a->kind == SELITEM_SHELL && b->kind == SELITEM_SHELL && a->pParentFolder != NULL && a->pParentFolder == b->pParentFolder)
        return CompareIDs(a->pParentFolder, a->pidlRelative, b->pidlRelative);
    const bool folderA = (a->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, folderB = (b->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folderA != folderB)
        return folderA ? -1 : 1;
    return m_list.GetItemText(nA, 0).CompareNoCase(m_list.GetItemText(nB, 0));
}

namespace {
struct ListSortContext
{
    CBackupSettings* pPane;
    int nColumn;
    BOOL bAscending;
};
} // namespace

int CALLBACK CBackupSettings::CompareListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const ListSortContext* context = reinterpret_cast<const ListSortContext*>(lParamSort);
    CBackupSettings* pPane = context->pPane;
    // With LVM_SORTITEMSEX the parameters are the item indices.
    const int nA = static_cast<int>(lParam1), nB = static_cast<int>(lParam2);
    const SelectionPaneItem* a = pPane->GetListRecord(nA);
    const SelectionPaneItem* b = pPane->GetListRecord(nB);
    int result = 0;
    // A row without a record compares as equal.
    if (a == NULL || b == NULL)
        result = 0;
    else if (a->kind != b->kind)
        result = a->kind < b->kind ? -1 : 1;
    else {
        const bool folderA = (a->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, folderB = (b->fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        switch (context->nColumn) {
        case 1:
            // Compared and not subtracted, since a 64-bit difference does not fit the int result.
            // Equal sizes fall back to the name.
            result = a->size < b->size ? -1 : (a->size > b->size ? 1 : 0);
            if (result == 0)
                result = pPane->CompareByName(a, b, nA, nB);
            break;
        case 2:
            // A type is compared only between two files; once a folder is involved the name order
            // decides, which keeps folders together.
            if (folderA || folderB)
                result = pPane->CompareByName(a, b, nA, nB);
            else {
                result = pPane->m_list.GetItemText(nA, 2).CompareNoCase(pPane->m_list.GetItemText(nB, 2));
                if (result == 0)
                    result = pPane->CompareByName(a, b, nA, nB);
            }
            break;
        case 3:
            // Two folders are compared by time alone, a folder and a file by name order, two files
            // by time and then by name.
            if (folderA && folderB)
                result = ::CompareFileTime(&a->lastWriteTime, &b->lastWriteTime);
            else if (folderA || folderB)
                result = pPane->CompareByName(a, b, nA, nB);
            else {
                result = ::CompareFileTime(&a->lastWriteTime, &b->lastWriteTime);
                if (result == 0)
                    result = pPane->CompareByName(a, b, nA, nB);
            }
            break;
        default:
            result = pPane->CompareByName(a, b, nA, nB);
            break;
        }
    }
    // Descending turns the whole result round, including the grouping, so folders that came first
    // then come last.
    return context->bAscending ? result : -result;
}

void CBackupSettings::SortList()
{
    ListSortContext context = {this, m_nSortColumn, m_bSortAscending};
    m_list.SortItemsEx(CompareListItems, reinterpret_cast<DWORD_PTR>(&context));
}

// Clicking the current column reverses the direction; another column starts ascending. The rows
// are only reordered, nothing is read again.
void CBackupSettings::OnColumnClick(int nColumn)
{
    if (nColumn == m_nSortColumn)
        m_bSortAscending = !m_bSortAscending;
    else {
        m_nSortColumn = nColumn;
        m_bSortAscending = TRUE;
    }
    if (CXTPHeaderCtrl* pHeader = m_list.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortAscending);
    SortList();
}

void CBackupSettings::OnListDoubleClick(int nItem)
{
    SelectionPaneItem* pItem = GetListRecord(nItem);
    if (pItem == NULL)
        return;
    // Copied now, because selecting a tree item below refills the list and frees pItem.
    const CString text = m_list.GetItemText(nItem, 0);
    // A folder is opened inside the pane: the current tree item is expanded, which reads its
    // children, and the one with the same text is selected. That selection fills the list. A
    // folder missing from the tree is ignored.
    if (pItem->fileAttributes & FILE_ATTRIBUTE_DIRECTORY || (pItem->shellAttributes & SFGAO_FOLDER)) {
        HTREEITEM hCurrent = m_tree.GetSelectedItem();
        if (hCurrent == NULL)
            return;
        m_tree.Expand(hCurrent, TVE_EXPAND);
        for (HTREEITEM h = m_tree.GetChildItem(hCurrent); h != NULL; h = m_tree.GetNextSiblingItem(h))
            if (m_tree.GetItemText(h) == text) {
                m_tree.SelectItem(h);
                break;
            }
        return;
    }
    // Files are started by the program the shell has for them. The PIDL is used and not the path,
    // and the shell shows no error message if it fails.
    if (pItem->kind == SELITEM_SHELL && (pItem->shellAttributes & (SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_REMOVABLE)) == 0) {
        SHELLEXECUTEINFOW sei = {};
        sei.cbSize = sizeof(sei);
        sei.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
        sei.hwnd = m_hWnd;
        sei.lpIDList = pItem->pidlAbsolute;
        sei.nShow = SW_SHOWNORMAL;
        ::ShellExecuteExW(&sei);
    }
}

void CBackupSettings::ShowItemContextMenu(SelectionPaneItem* pItem)
{
    // The menu is asked of the parent folder by relative PIDL, so the top item, which has no
    // parent folder, gets none.
    if (pItem == NULL || pItem->kind != SELITEM_SHELL || pItem->pParentFolder == NULL)
        return;
    POINT pt = {};
    ::GetCursorPos(&pt);
    ShowContextMenu(m_hWnd, pItem->pParentFolder, pItem->pidlRelative, pt);
}

// ---------------------------------------------------------------------------------------------
// Notifications and keys

BOOL CBackupSettings::HandleKey(WORD wVKey)
{
    switch (wVKey) {
    case VK_SPACE:
        // Space toggles in the control last used. m_bLastClickInTree is set by clicks and keys
        // alike, before this method is called.
        if (m_bLastClickInTree || ::GetFocus() == m_tree.GetSafeHwnd())
            ToggleTreeItem(m_tree.GetSelectedItem());
        else {
            POSITION pos = m_list.GetFirstSelectedItemPosition();
            if (pos != NULL)
                ToggleListItem(m_list.GetNextSelectedItem(pos));
        }
        return TRUE;
    case VK_F5:
        Reload();
        return TRUE;
    case VK_F8:
        HideList();
        return TRUE;
    case VK_F9:
        ShowList();
        return TRUE;
    case VK_F12:
        // Writes the script out for diagnosis, only with the right Alt key held down; a negative
        // key state means pressed. F12 alone is not used here.
        if (::GetKeyState(VK_RMENU) < 0) {
            // Into the debug folder of the support library, never a drive root (a file planted
            // there could be a link).
            CString folder = GetPathMap(SVC_FOLDER_DEBUG);
            if (!folder.IsEmpty()) {
                ::CreateDirectoryW(folder, NULL);
                m_pScript->DumpToFile(folder + L"\\select.txt");
            }
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Distributes the notifications of the two controls and returns TRUE for those it has dealt with;
// the rest goes to the base class. The records are freed here, so both controls must keep sending
// to this window until they are empty.
BOOL CBackupSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (pHdr->hwndFrom == m_tree.GetSafeHwnd() && m_tree.GetSafeHwnd() != NULL) {
        switch (pHdr->code) {
        case NM_CLICK: {
            m_bLastClickInTree = TRUE;
            TVHITTESTINFO hit = {};
            // A tree's click notification carries no position, so the point is taken from what the
            // tree control remembered.
            hit.pt = m_tree.GetLastClickPoint();
            HTREEITEM hItem = m_tree.HitTest(&hit);
            if (hItem != NULL && (hit.flags & TVHT_ONITEMSTATEICON)) {
                // Selected first, so that the list shows the folder being toggled and its rows are
                // repainted with it.
                m_tree.SelectItem(hItem);
                ToggleTreeItem(hItem);
            }
            *pResult = 0;
            return TRUE;
        }
        case NM_RCLICK: {
            m_bLastClickInTree = TRUE;
            TVHITTESTINFO hit = {};
            hit.pt = m_tree.GetLastClickPoint();
            HTREEITEM hItem = m_tree.HitTest(&hit);
            // Beside the items the menu belongs to the selected one.
            ShowItemContextMenu(GetTreeRecord(hItem != NULL ? hItem : m_tree.GetSelectedItem()));
            *pResult = 1;
            return TRUE;
        }
        case TVN_KEYDOWN:
            m_bLastClickInTree = TRUE;
            *pResult = HandleKey(reinterpret_cast<NMTVKEYDOWN*>(lParam)->wVKey) ? 1 : 0;
            return TRUE;
        case TVN_ITEMEXPANDINGW:
            OnItemExpanding(reinterpret_cast<NMTREEVIEW*>(lParam), pResult);
            return TRUE;
        case TVN_SELCHANGEDW:
            FillList(reinterpret_cast<NMTREEVIEW*>(lParam)->itemNew.hItem);
            *pResult = 0;
            return TRUE;
        case TVN_DELETEITEMW:
            // The one way a record leaves the tree, for a single item as for DeleteAllItems. The
            // old item's lParam still holds the pointer.
            SelectionPaneItem::Free(reinterpret_cast<SelectionPaneItem*>(reinterpret_cast<NMTREEVIEW*>(lParam)->itemOld.lParam));
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    } else if (pHdr->hwndFrom == m_list.GetSafeHwnd() && m_list.GetSafeHwnd() != NULL) {
        switch (pHdr->code) {
        case NM_CLICK: {
            m_bLastClickInTree = FALSE;
            const NMITEMACTIVATE* pAct = reinterpret_cast<NMITEMACTIVATE*>(lParam);
            LVHITTESTINFO hit = {};
            hit.pt = pAct->ptAction;
            const int nItem = m_list.HitTest(&hit);
            // Only a click on the check picture toggles; elsewhere in the row it just selects.
            if (nItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
                ToggleListItem(nItem);
            *pResult = 0;
            return TRUE;
        }
        case NM_DBLCLK: {
            const NMITEMACTIVATE* pAct = reinterpret_cast<NMITEMACTIVATE*>(lParam);
            LVHITTESTINFO hit = {};
            hit.pt = pAct->ptAction;
            const int nItem = m_list.HitTest(&hit);
            // A double click counts on the icon or the name and not on the check picture, where
            // the clicks toggle.
            if (nItem >= 0 && (hit.flags & (LVHT_ONITEMICON | LVHT_ONITEMLABEL)))
                OnListDoubleClick(nItem);
            *pResult = 0;
            return TRUE;
        }
        case NM_RCLICK: {
            m_bLastClickInTree = FALSE;
            const NMITEMACTIVATE* pAct = reinterpret_cast<NMITEMACTIVATE*>(lParam);
            LVHITTESTINFO hit = {};
            hit.pt = pAct->ptAction;
            // A click beside the rows gives -1, which GetListRecord turns into NULL, and no menu
            // appears.
            ShowItemContextMenu(GetListRecord(m_list.HitTest(&hit)));
            *pResult = 0;
            return TRUE;
        }
        case LVN_KEYDOWN:
            m_bLastClickInTree = FALSE;
            *pResult = HandleKey(reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey) ? 1 : 0;
            return TRUE;
        case LVN_DELETEITEM:
            // Frees the row's record. LVN_DELETEALLITEMS must not be answered with TRUE, or the
            // list would not send this for each row and the records would be lost.
            SelectionPaneItem::Free(reinterpret_cast<SelectionPaneItem*>(reinterpret_cast<NMLISTVIEW*>(lParam)->lParam));
            *pResult = 0;
            return TRUE;
        case LVN_COLUMNCLICK:
            OnColumnClick(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}
