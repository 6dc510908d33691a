// The restore pane's object browser: the open store's folders (tree) and the objects of the
// current folder (list), their check pictures from the job's selection set, the toggles that
// write include and exclude marks, sorting, and the object menu with the version and range dialogs.
#include "CRestoreSettings.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "CObjectVersionInfo.h"
#include "CRestoreRanges.h"
#include "CViewFramework.h"
#include "ReportColumns.h"
#include "ViewsIds.h"

#include <shellapi.h>
#include <windowsx.h>
#include <memory>

namespace {

const size_t kPathChars = 4096;

// Start value for the ids handed to the engine's object search. The root search in
// LoadFolderChildren replaces it with an id of zeros only.
SdsId EmptyObject()
{
    SdsId id;
    memset(&id, 0, sizeof(id));
    const DWORD mark = 0xFEDC0003UL;
    memcpy(id.value, &mark, sizeof(mark));
    return id;
}

// The object belongs to the tree item and is freed in OnNotify when the item is deleted, so the
// pointer must not be kept beyond that.
RestoreObject* TreeObject(const CTreeCtrl& tree, HTREEITEM hItem)
{
    return hItem != NULL ? reinterpret_cast<RestoreObject*>(tree.GetItemData(hItem)) : NULL;
}

// A row of -1, as a failed hit test or an empty selection gives, answers NULL. The object belongs
// to the row and goes with it.
RestoreObject* RowObject(const CListCtrl& list, int nRow)
{
    return nRow >= 0 ? reinterpret_cast<RestoreObject*>(list.GetItemData(nRow)) : NULL;
}

// The sort of the object list: the pane's column and flag.
struct RowSort
{
    const CListCtrl* pList;
    int nColumn;
    BOOL bFlag;
};

} // namespace

CString CRestoreSettings::GetFolderPath(HTREEITEM hItem) const
{
    // Climbs to the root and puts each parent's text in front: "Docs" becomes "Data\Docs" and then
    // "C:\Data\Docs". The result has no closing backslash, and a NULL item gives an empty path.
    CString path;
    for (HTREEITEM h = hItem; h != NULL; h = m_folders.GetParentItem(h))
        path = path.IsEmpty() ? m_folders.GetItemText(h) : m_folders.GetItemText(h) + L"\\" + path;
    return path;
}

CString CRestoreSettings::GetRowPath(int nRow) const
{
    const CString name = m_objects.GetItemText(nRow, 0);
    // The list holds names only, so the path comes from the folder selected in the tree. It is
    // right only while the list shows that folder.
    HTREEITEM hCurrent = m_folders.GetSelectedItem();
    if (hCurrent == NULL)
        return name;
    return GetFolderPath(hCurrent) + L"\\" + name;
}

int CRestoreSettings::GetCheckPicture(const CString& strPath, const CString& strName, DWORD dwAttrib, LONGLONG nSize) const
{
    WIN32_FIND_DATAW data = {};
    // A name too long for the find data is cut instead of raising the runtime's invalid parameter
    // error.
    wcsncpy_s(data.cFileName, strName, _TRUNCATE);
    data.dwFileAttributes = dwAttrib;
    // The find data takes the size in two halves: 0x100000005 becomes high 1 and low 5.
    data.nFileSizeLow = static_cast<DWORD>(nSize & 0xFFFFFFFF);
    data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(nSize) >> 32);
    // The script's bits 2 and 4 choose the picture: neither gives 1, bit 2 alone 2, bit 4 alone 3,
    // both 4. The toggles treat 2 and 4, the pictures with bit 2, as selected.
    const unsigned long state = m_pScript->GetState(strPath, &data);
    if (state & 2)
        return (state & 4) ? 4 : 2;
    return (state & 4) ? 3 : 1;
}

void CRestoreSettings::ClearBrowse()
{
    // While a script is being loaded its selection has to survive, so only the controls are
    // emptied.
    if (!IsLoadingScript())
        m_pScript->Clear(false);
    // Deleting items can move the tree's selection. The flag stops OnNotify from loading the
    // contents of folders that are about to go.
    m_bDeletingTree = TRUE;
    if (m_folders.GetSafeHwnd() != NULL)
        m_folders.DeleteAllItems();
    m_bDeletingTree = FALSE;
    if (m_objects.GetSafeHwnd() != NULL)
        m_objects.DeleteAllItems();
}

void CRestoreSettings::LoadFolders()
{
    ClearBrowse();
    LoadFolderChildren(NULL);
    HTREEITEM hFirst = m_folders.GetRootItem();
    if (hFirst != NULL) {
        // Selecting the item fills the object list through TVN_SELCHANGED, and expanding it loads
        // its children through TVN_ITEMEXPANDING; nothing else has to be called here.
        m_folders.SelectItem(hFirst);
        m_folders.Expand(hFirst, TVE_EXPAND);
    }
}

HTREEITEM CRestoreSettings::InsertFolder(HTREEITEM hParent, const CString& strPath, const SdsId& id, const JBR_OBJECTINFO& info)
{
    IAppContext* pApp = AppContext();
    const int nFolder = pApp != NULL ? pApp->FolderIconSmall() : 0;
    const int nOpen = pApp != NULL ? pApp->OpenFolderIconSmall() : 0;
    // The new object passes to the tree item through lParam. From then on OnNotify frees it on
    // TVN_DELETEITEM.
    RestoreObject* pObject = new RestoreObject{NULL, m_store.hHandle, id, info.attrib, info.modifyTime, info.size, info.numberVersions, info.name, CString()};
    // strPath is empty or ends with a backslash, so the name can be added directly.
    const int nPicture = GetCheckPicture(strPath + info.name, info.name, info.attrib | FILE_ATTRIBUTE_DIRECTORY, info.size);
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent != NULL ? hParent : TVI_ROOT;
    tvis.hInsertAfter = TVI_LAST;
    tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_CHILDREN | TVIF_PARAM;
    tvis.item.pszText = const_cast<LPWSTR>(info.name);
    tvis.item.iImage = nFolder;
    tvis.item.iSelectedImage = nOpen;
    tvis.item.state = INDEXTOSTATEIMAGEMASK(nPicture);
    tvis.item.stateMask = TVIS_STATEIMAGEMASK;
    // Claims children before any were looked up, so that the expand button appears.
    // LoadFolderChildren takes the claim back when it finds none.
    tvis.item.cChildren = 1;
    tvis.item.lParam = reinterpret_cast<LPARAM>(pObject);
    HTREEITEM hItem = m_folders.InsertItem(&tvis);
    // Without an item no delete notice will ever come, so the object is freed here.
    if (hItem == NULL)
        delete pObject;
    else
        pObject->hTreeItem = hItem;
    return hItem;
}

int CALLBACK CRestoreSettings::CompareFolders(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const CTreeCtrl* pTree = reinterpret_cast<const CTreeCtrl*>(lParamSort);
    const RestoreObject* a = reinterpret_cast<const RestoreObject*>(lParam1);
    const RestoreObject* b = reinterpret_cast<const RestoreObject*>(lParam2);
    (void)pTree;
    // The sort passes the items' lParam values, which are the RestoreObject pointers set in
    // InsertFolder; a tree item without one would break it.
    const CString& na = a->strName;
    const CString& nb = b->strName;
    // Names with a colon come first, so "D:" stands before "Apps". Within each group the order is
    // by name without regard to case.
    const bool ca = na.Find(L':') >= 0, cb = nb.Find(L':') >= 0;
    if (ca != cb)
        return ca ? -1 : 1;
    return nb.CompareNoCase(na) < 0 ? 1 : -1;
}

void CRestoreSettings::LoadFolderChildren(HTREEITEM hParent)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL || !m_bStoreOpen)
        return;
    CWaitCursor wait;
    // Redrawing stays off until the end of the method. A return added in between would leave the
    // tree frozen.
    m_folders.SetRedraw(FALSE);
    CString path;
    SdsId parent = EmptyObject();
    if (hParent == NULL) {
        // Loading the root level replaces the whole tree; the flag keeps selection changes during
        // the deletion from loading contents.
        m_bDeletingTree = TRUE;
        m_folders.DeleteAllItems();
        m_bDeletingTree = FALSE;
        memset(&parent, 0, sizeof(parent));
    } else {
        path = GetFolderPath(hParent);
        if (RestoreObject* pObject = TreeObject(m_folders, hParent))
            parent = pObject->id;
    }
    // The engine gets the folder path with a closing backslash, and the root level an empty path.
    if (!path.IsEmpty())
        path += L"\\";
    SdsFind find = {};
    if (pEngine->JbrSdsAllocateFind(&find) == 0) {
        std::unique_ptr<JBR_OBJECTINFO> info(new JBR_OBJECTINFO());
        SdsId id = EmptyObject();
        DWORD rc = pEngine->JbrSdsFindObjectFirst(find, m_store, &parent, path, &id, info.get());
        while (rc == 0) {
            // Only containers belong in the tree; LoadFolderContents lists files as well.
            if (info->isContainer) {
                // A name already present under this parent is skipped, so repeated answers of the
                // search or a second load add no twin.
                HTREEITEM hSame = m_folders.FindChild(hParent, info->name);
                if (hSame == NULL)
                    InsertFolder(hParent, path, id, *info);
            }
            rc = pEngine->JbrSdsFindObjectNext(find, &id, info.get());
        }
        pEngine->JbrSdsFindObjectClose(find);
        pEngine->JbrSdsReleaseFind(find);
    }
    TVSORTCB sort = {};
    sort.hParent = hParent != NULL ? hParent : TVI_ROOT;
    sort.lpfnCompare = &CRestoreSettings::CompareFolders;
    sort.lParam = reinterpret_cast<LPARAM>(&m_folders);
    m_folders.SortChildrenCB(&sort);
    // Nothing was found below the folder, so its expand button is removed.
    if (hParent != NULL && m_folders.GetChildItem(hParent) == NULL) {
        TVITEMW item = {};
        item.mask = TVIF_CHILDREN;
        item.hItem = hParent;
        item.cChildren = 0;
        m_folders.SetItem(&item);
    }
    m_folders.SetRedraw(TRUE);
    m_folders.Invalidate();
}

void CRestoreSettings::LoadFolderContents(HTREEITEM hItem)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (hItem == NULL || pEngine == NULL || !m_bStoreOpen)
        return;
    CWaitCursor wait;
    m_objects.SetRedraw(FALSE);
    // Each row's RestoreObject is freed by this call through LVN_DELETEITEM, so pointers taken
    // from the list before are no longer valid.
    m_objects.DeleteAllItems();
    CString path = GetFolderPath(hItem);
    if (!path.IsEmpty())
        path += L"\\";
    SdsId parent = EmptyObject();
    if (RestoreObject* pObject = TreeObject(m_folders, hItem))
        parent = pObject->id;
    IAppContext* pApp = AppContext();
    const int nFolderIcon = pApp != NULL ? pApp->FolderIconSmall() : 0;
    SdsFind find = {};
    if (pEngine->JbrSdsAllocateFind(&find) == 0) {
        std::unique_ptr<JBR_OBJECTINFO> info(new JBR_OBJECTINFO());
        SdsId id = EmptyObject();
        DWORD rc = pEngine->JbrSdsFindObjectFirst(find, m_store, &parent, path, &id, info.get());
        while (rc == 0) {
            LVFINDINFOW fi = {};
            fi.flags = LVFI_STRING;
            fi.psz = info->name;
            // Only the first object of a name gets a row; later answers with the same name are
            // passed over.
            if (m_objects.FindItem(&fi) < 0) {
                int nIcon = nFolderIcon;
                CString sizeText, typeText;
                if (!info->isContainer) {
                    // SHGFI_USEFILEATTRIBUTES makes the shell answer from the name alone, so icon
                    // and type text come without the file being on this disk.
                    SHFILEINFOW sfi = {};
                    ::SHGetFileInfoW(info->name, FILE_ATTRIBUTE_NORMAL, &sfi, sizeof(sfi),
                                     SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
                    nIcon = sfi.iIcon;
                    typeText = sfi.szTypeName;
                    wchar_t size[64] = L"";
                    FormatSizeText(info->size, size);
                    sizeText = size;
                }
                // The directory bit is set for every container, because opening, sorting and the
                // object menu tell folders from files by dwAttrib alone.
                const DWORD dwAttrib = info->isContainer ? (info->attrib | FILE_ATTRIBUTE_DIRECTORY) : info->attrib;
                const int nPicture = GetCheckPicture(path + info->name, info->name, dwAttrib, info->size);
                RestoreObject* pObject = new RestoreObject{NULL, m_store.hHandle, id, dwAttrib, info->modifyTime, info->size, info->numberVersions,
                                                           info->name, typeText};
                // Each row goes in at index 0, and SortRows sets the final order below. The list's
                // state images lie one above the tree's, hence the + 1: picture 2 is image 3 here.
                const int nRow = m_objects.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_STATE | LVIF_PARAM, 0, info->name,
                                                      INDEXTOSTATEIMAGEMASK(nPicture + 1), LVIS_STATEIMAGEMASK, nIcon,
                                                      reinterpret_cast<LPARAM>(pObject));
                // A refused row sends no delete notice, so its object is freed at once.
                if (nRow < 0) {
                    delete pObject;
                } else {
                    m_objects.SetItemText(nRow, 1, sizeText);
                    m_objects.SetItemText(nRow, 2, typeText);
                    m_objects.SetItemText(nRow, 3, info->modifyTime != 0 ? FormatDateTime64(info->modifyTime) : CString());
                }
            }
            rc = pEngine->JbrSdsFindObjectNext(find, &id, info.get());
        }
        pEngine->JbrSdsFindObjectClose(find);
        pEngine->JbrSdsReleaseFind(find);
    }
    if (m_objects.GetItemCount() > 0)
        m_objects.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // A newly shown folder keeps the sort column of the last one but starts with the flag cleared.
    m_bSortFlag = FALSE;
    SortRows(m_nSortColumn, m_bSortFlag);
    FitReportColumns(m_objects);  // a modification date or a type never shows cut
    m_objects.SetRedraw(TRUE);
    m_objects.Invalidate();
    if (m_objects.GetItemCount() > 0)
        m_objects.SetItemState(m_objects.GetTopIndex(), LVIS_FOCUSED, LVIS_FOCUSED);
}

int CALLBACK CRestoreSettings::CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const RowSort* pSort = reinterpret_cast<const RowSort*>(lParamSort);
    const RestoreObject* a = reinterpret_cast<const RestoreObject*>(lParam1);
    const RestoreObject* b = reinterpret_cast<const RestoreObject*>(lParam2);
    const bool fa = (a->dwAttrib & FILE_ATTRIBUTE_DIRECTORY) != 0, fb = (b->dwAttrib & FILE_ATTRIBUTE_DIRECTORY) != 0;
    int result = 0;
    // Column numbers match those filled in LoadFolderContents. Size and date compare the stored
    // numbers, not the shown text, so 900 and 10000 sort by value.
    switch (pSort->nColumn) {
    case 1:
        // Without the flag the larger size comes first: 10 stands before 3. Dates likewise put the
        // newest first.
        result = a->nSize > b->nSize ? -1 : (a->nSize < b->nSize ? 1 : 0);
        break;
    case 3:
        result = a->nModifyTime > b->nModifyTime ? -1 : (a->nModifyTime < b->nModifyTime ? 1 : 0);
        break;
    case 2:
        result = b->strType.CompareNoCase(a->strType) < 0 ? 1 : -1;
        break;
    default:
        // The name column keeps folders ahead of files, whatever their names.
        if (fa != fb)
            result = fa ? -1 : 1;
        else
            result = b->strName.CompareNoCase(a->strName) < 0 ? 1 : -1;
        break;
    }
    // The flag turns the whole result round, so in the name column it also moves the folders
    // behind the files.
    return pSort->bFlag ? -result : result;
}

void CRestoreSettings::SortRows(int nColumn, BOOL bFlag)
{
    m_nSortColumn = nColumn;
    m_bSortFlag = bFlag;
    // A local is enough for the sort data, since SortItems has finished with it when it returns.
    RowSort sort = {&m_objects, nColumn, bFlag};
    m_objects.SortItems(&CRestoreSettings::CompareRows, reinterpret_cast<DWORD_PTR>(&sort));
    if (CXTPHeaderCtrl* pHeader = m_objects.XTPGetHeaderCtrl())
        pHeader->SetSortImage(nColumn, bFlag);
}

void CRestoreSettings::OpenRow(int nRow)
{
    RestoreObject* pObject = RowObject(m_objects, nRow);
    HTREEITEM hCurrent = m_folders.GetSelectedItem();
    // Only a folder row can be opened. A double click beside the rows arrives as -1 and ends here
    // too, with a NULL object.
    if (pObject == NULL || !(pObject->dwAttrib & FILE_ATTRIBUTE_DIRECTORY) || hCurrent == NULL)
        return;
    const CString name = m_objects.GetItemText(nRow, 0);
    // The tree may not have loaded this level yet. Expanding fills it through OnNotify, and the
    // loop below needs those children.
    m_folders.Expand(hCurrent, TVE_EXPAND);
    for (HTREEITEM h = m_folders.GetChildItem(hCurrent); h != NULL; h = m_folders.GetNextSiblingItem(h))
        if (m_folders.GetItemText(h) == name) {
            // Selecting the folder reloads the object list, which frees pObject and the other
            // rows; nothing of the old row may be used afterwards.
            m_folders.SelectItem(h);
            return;
        }
}

// ---------------------------------------------------------------------------------------------
// Checks

void CRestoreSettings::RefreshFolderPictures(HTREEITEM hItem, BOOL bSubtree)
{
    if (hItem == NULL)
        return;
    // The picture is asked from the script again, not derived from the parent's or the children's
    // pictures.
    if (RestoreObject* pObject = TreeObject(m_folders, hItem)) {
        const int nPicture = GetCheckPicture(GetFolderPath(hItem), m_folders.GetItemText(hItem), pObject->dwAttrib | FILE_ATTRIBUTE_DIRECTORY,
                                             pObject->nSize);
        m_folders.SetItemState(hItem, INDEXTOSTATEIMAGEMASK(nPicture), TVIS_STATEIMAGEMASK);
    }
    // Only items already in the tree are visited. Folders not loaded yet get their picture when
    // InsertFolder adds them.
    if (bSubtree)
        for (HTREEITEM hChild = m_folders.GetChildItem(hItem); hChild != NULL; hChild = m_folders.GetNextSiblingItem(hChild))
            RefreshFolderPictures(hChild, TRUE);
}

void CRestoreSettings::RefreshAncestors(HTREEITEM hItem)
{
    // A mark below a folder can change what the script answers for the folders above it, so the
    // whole chain up to the root is asked again; siblings are not touched.
    for (HTREEITEM h = hItem != NULL ? m_folders.GetParentItem(hItem) : NULL; h != NULL; h = m_folders.GetParentItem(h))
        RefreshFolderPictures(h, FALSE);
}

void CRestoreSettings::RefreshRowPicture(int nRow)
{
    RestoreObject* pObject = RowObject(m_objects, nRow);
    if (pObject == NULL)
        return;
    const int nPicture = GetCheckPicture(GetRowPath(nRow), m_objects.GetItemText(nRow, 0), pObject->dwAttrib, pObject->nSize);
    // The same step of one as in LoadFolderContents applies between picture number and list image.
    m_objects.SetItemState(nRow, INDEXTOSTATEIMAGEMASK(nPicture + 1), LVIS_STATEIMAGEMASK);
}

void CRestoreSettings::RefreshChecks()
{
    // Without a tree window there are no pictures to renew.
    if (m_folders.GetSafeHwnd() == NULL)
        return;
    for (HTREEITEM h = m_folders.GetRootItem(); h != NULL; h = m_folders.GetNextSiblingItem(h))
        RefreshFolderPictures(h, TRUE);
    for (int i = 0; i < m_objects.GetItemCount(); i++)
        RefreshRowPicture(i);
}

void CRestoreSettings::AfterToggle()
{
    SetModifiedOwner();
    // The message is sent, not posted, so the parent has handled the change before the toggle
    // returns. It carries this pane's control id.
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_RESTORE_CHECKS_CHANGED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CRestoreSettings::ToggleFolder(HTREEITEM hItem)
{
    RestoreObject* pObject = TreeObject(m_folders, hItem);
    if (pObject == NULL)
        return;
    const CString path = GetFolderPath(hItem);
    // The state comes from the script, not from the picture on screen. Pictures 1 and 3 lead to
    // Select, 2 and 4 to Deselect.
    const int nPicture = GetCheckPicture(path, m_folders.GetItemText(hItem), pObject->dwAttrib | FILE_ATTRIBUTE_DIRECTORY, pObject->nSize);
    if (nPicture == 2 || nPicture == 4)
        m_pScript->Deselect(path);
    else
        m_pScript->Select(path);
    CWaitCursor wait;
    // The script has to be changed before this, since the refresh methods only read it. The toggle
    // can reach everything below the folder and the parents above.
    RefreshFolderPictures(hItem, TRUE);
    RefreshAncestors(hItem);
    // The list may show this folder or one below it, so all its rows are asked again.
    for (int i = 0; i < m_objects.GetItemCount(); i++)
        RefreshRowPicture(i);
    AfterToggle();
}

void CRestoreSettings::ToggleRow(int nRow)
{
    RestoreObject* pObject = RowObject(m_objects, nRow);
    if (pObject == NULL)
        return;
    const CString path = GetRowPath(nRow);
    const int nPicture = GetCheckPicture(path, m_objects.GetItemText(nRow, 0), pObject->dwAttrib, pObject->nSize);
    if (nPicture == 2 || nPicture == 4)
        m_pScript->Deselect(path);
    else
        m_pScript->Select(path);
    CWaitCursor wait;
    HTREEITEM hCurrent = m_folders.GetSelectedItem();
    if (hCurrent != NULL) {
        // A toggled folder row can also have an item below the current tree folder, so that
        // subtree is refreshed together with its ancestors.
        RefreshFolderPictures(hCurrent, TRUE);
        RefreshAncestors(hCurrent);
    }
    RefreshRowPicture(nRow);
    AfterToggle();
}

void CRestoreSettings::DumpSelection()
{
    char utf8[SVC_MAX_PATH] = "";
    // The service gives the path in UTF-8, while the script's dump is handed a wide one. If either
    // step fails, nothing is written and no message appears.
    if (SvcGetPathName(utf8, SVC_FOLDER_DEBUG, "select.txt") != 0)
        return;
    wchar_t path[SVC_MAX_PATH] = L"";
    if (SvcUtf8ToUnicode(path, SVC_MAX_PATH, utf8) != NULL)
        m_pScript->DumpToFile(path);
}

// ---------------------------------------------------------------------------------------------
// Object menu, versions and ranges

BOOL CRestoreSettings::ShowObjectMenu(CWnd* pWnd, CPoint ptScreen, RestoreObject* pObject, const CString& strPath, BOOL bRanges)
{
    if (pObject == NULL)
        return FALSE;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return FALSE;
    // Versions are offered for files only. The tree asks for the range entry and the list does
    // not, so a folder row in the list ends with an empty menu and none is shown.
    if (!(pObject->dwAttrib & FILE_ATTRIBUTE_DIRECTORY))
        menu.AppendMenu(MF_STRING, ID_OBJECT_VERSIONS, CString(MAKEINTRESOURCE(IDS_OBJECT_VERSIONS)));
    if (bRanges)
        menu.AppendMenu(MF_STRING, ID_OBJECT_RANGE, CString(MAKEINTRESOURCE(IDS_OBJECT_RANGE)));
    if (menu.GetMenuItemCount() == 0)
        return FALSE;
    BOOL bVersionsChosen = FALSE;
    // TPM_RETURNCMD hands the choice back here instead of sending WM_COMMAND. A dismissed menu
    // gives 0, which matches neither branch.
    const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, pWnd));
    if (nCommand == ID_OBJECT_VERSIONS) {
        // In single view the slider position is an index into m_dates, and that entry's time
        // becomes the newest one the dialog lists. Outside single view, or with the position out
        // of range, kLatest is used.
        const int nPos = m_slider.GetPos();
        m_nChosenTime = m_bSingleView && nPos >= 0 && nPos < m_dates.GetCount() ? static_cast<long>(m_dates.GetItemData(nPos))
                                                                                  : static_cast<long>(kLatest);
        // The store handle is the one noted in the object when its row or item was made.
        const SdsStore store = {pObject->dwStore};
        CObjectVersionInfo dlg(store, pObject->id, strPath, m_dwOnlineDevice, m_strOnlineMediaName, m_dwNasDevice,
                               static_cast<DWORD>(m_nChosenTime), NULL);
        // Has to be set before DoModal, because the dialog reads it while it opens.
        dlg.m_bSelected = m_bObjectSelected;
        if (dlg.DoModal() == IDOK) {
            bVersionsChosen = TRUE;
            // The mark itself is not changed here. The flag tells OnObjectsClick to toggle the
            // row, for example when a selected file comes back with no version checked.
            if (dlg.m_bSelected != m_bObjectSelected)
                m_bVersionsChanged = TRUE;
        }
        // The limit holds for this one dialog only.
        m_nChosenTime = kLatest;
    } else if (nCommand == ID_OBJECT_RANGE) {
        // The range dialog is given this pane, so the old values are kept to find out afterwards
        // what was changed.
        const BYTE bOldMode = m_bRangeMode;
        const int nOldType = m_nRangeType;
        const DWORD nOldDate = m_nRangeDate, nOldValue2 = m_nRangeValue2;
        // The byte is 1 only while the dialog is built and runs, and is put back to 0 whatever the
        // result. pObject therefore has to stay alive until DoModal returns.
        pObject->id.value[4] = 1;
        const SdsStore store = {pObject->dwStore};
        CRestoreRanges dlg(store, pObject->id, strPath, this, NULL);
        const INT_PTR nResult = dlg.DoModal();
        pObject->id.value[4] = 0;
        if (nResult == IDOK) {
            // Switching the mode on or off writes with TRUE. With the mode unchanged and on, a new
            // type, date or second value writes with FALSE; otherwise the file is left alone.
            if (m_bRangeMode != bOldMode)
                WriteRangeFile(TRUE);
            else if (m_bRangeMode && (m_nRangeType != nOldType || m_nRangeDate != nOldDate || m_nRangeValue2 != nOldValue2))
                WriteRangeFile(FALSE);
        }
    }
    return bVersionsChosen;
}

void CRestoreSettings::OnFoldersClick()
{
    // The click notice carries no position, so it is taken from the message. The GET_X and GET_Y
    // macros keep the sign, which screens left of or above the main one need.
    const DWORD dwPos = ::GetMessagePos();
    CPoint pt(GET_X_LPARAM(dwPos), GET_Y_LPARAM(dwPos));
    m_folders.ScreenToClient(&pt);
    UINT nFlags = 0;
    HTREEITEM hItem = m_folders.HitTest(pt, &nFlags);
    // Only a click on the check picture toggles; elsewhere the tree does its normal selecting.
    if (hItem != NULL && (nFlags & TVHT_ONITEMSTATEICON))
        ToggleFolder(hItem);
}

void CRestoreSettings::OnFoldersRightClick()
{
    if (m_nMediaType != 10)
        return;
    const DWORD dwPos = ::GetMessagePos();
    CPoint ptScreen(GET_X_LPARAM(dwPos), GET_Y_LPARAM(dwPos));
    CPoint pt = ptScreen;
    m_folders.ScreenToClient(&pt);
    HTREEITEM hItem = m_folders.HitTest(pt, NULL);
    if (hItem == NULL)
        return;
    // The menu acts on the item under the pointer, which need not be the selected one, so the path
    // is built from that item.
    ShowObjectMenu(&m_folders, ptScreen, TreeObject(m_folders, hItem), GetFolderPath(hItem), TRUE);
}

void CRestoreSettings::OnObjectsClick(BOOL bRight)
{
    const DWORD dwPos = ::GetMessagePos();
    CPoint ptScreen(GET_X_LPARAM(dwPos), GET_Y_LPARAM(dwPos));
    CPoint pt = ptScreen;
    m_objects.ScreenToClient(&pt);
    UINT nFlags = 0;
    const int nRow = m_objects.HitTest(pt, &nFlags);
    if (nRow < 0)
        return;
    if (!bRight) {
        if (nFlags & LVHT_ONITEMSTATEICON)
            ToggleRow(nRow);
        return;
    }
    // A right click in the list has a use only for media type 10 or in single view.
    if (m_nMediaType != 10 && !m_bSingleView)
        return;
    RestoreObject* pObject = RowObject(m_objects, nRow);
    if (pObject == NULL)
        return;
    const CString path = GetRowPath(nRow);
    const int nPicture = GetCheckPicture(path, m_objects.GetItemText(nRow, 0), pObject->dwAttrib, pObject->nSize);
    // ShowObjectMenu passes this state into the version dialog and compares it with the dialog's
    // answer. Both members have to be set before the menu opens.
    m_bObjectSelected = nPicture == 2 || nPicture == 4;
    m_bVersionsChanged = FALSE;
    // The name is copied now because the reload below deletes all rows.
    const CString name = m_objects.GetItemText(nRow, 0);
    const BOOL bVersionsChosen = ShowObjectMenu(&m_objects, ptScreen, pObject, path, FALSE);
    // The toggle comes before the reload, while nRow still means the clicked row; the reload then
    // draws the new state.
    if (m_bVersionsChanged)
        ToggleRow(nRow);
    if (bVersionsChosen) {
        // The store shows a file as the version checked for it: the folder is listed again and
        // the row selected as it was.
        LoadFolderContents(m_folders.GetSelectedItem());
        LVFINDINFOW find = {};
        find.flags = LVFI_STRING;
        find.psz = name;
        // After the reload and its sort the old row number may belong to another object, so the
        // row is looked up by name.
        const int nAgain = m_objects.FindItem(&find);
        if (nAgain >= 0) {
            // Index -1 addresses all rows and clears the selection that LoadFolderContents made.
            m_objects.SetItemState(-1, 0, LVIS_SELECTED);
            m_objects.SetItemState(nAgain, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_objects.EnsureVisible(nAgain, FALSE);
        }
    }
}

BOOL CRestoreSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (pHdr->idFrom == IDC_RESTORE_PANE_FOLDERS) {
        switch (pHdr->code) {
        case NM_CLICK:
            OnFoldersClick();
            *pResult = 0;
            return TRUE;
        case TVN_KEYDOWN: {
            const NMTVKEYDOWN* pKey = reinterpret_cast<const NMTVKEYDOWN*>(lParam);
            // The result 1 keeps the space out of the tree's search by typed letters.
            if (pKey->wVKey == VK_SPACE) {
                if (HTREEITEM hItem = m_folders.GetSelectedItem())
                    ToggleFolder(hItem);
                *pResult = 1;
                return TRUE;
            }
            // Right Alt with F12 writes the selection dump; a negative key state means that the
            // key is down.
            if (pKey->wVKey == VK_F12 && ::GetKeyState(VK_RMENU) < 0) {
                DumpSelection();
                *pResult = 1;
                return TRUE;
            }
            break;
        }
        case TVN_ITEMEXPANDINGW: {
            const NMTREEVIEWW* pTv = reinterpret_cast<const NMTREEVIEWW*>(lParam);
            // Children are loaded at the first expansion only. TVIS_EXPANDEDONCE stays set after a
            // collapse, so opening the folder again uses the items already there.
            if (!(pTv->itemNew.state & (TVIS_EXPANDED | TVIS_EXPANDEDONCE)))
                LoadFolderChildren(pTv->itemNew.hItem);
            *pResult = 0;
            return TRUE;
        }
        case TVN_SELCHANGEDW:
            // Selection changes caused by emptying the tree are ignored; otherwise each could
            // start an engine search for a folder being removed.
            if (!m_bDeletingTree)
                LoadFolderContents(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem);
            *pResult = 0;
            return TRUE;
        case NM_RCLICK:
            OnFoldersRightClick();
            *pResult = 1;
            return TRUE;
        case TVN_DELETEITEMW:
            // The one place where objects owned by tree items are freed. DeleteAllItems and the
            // end of the window come through here as well.
            delete reinterpret_cast<RestoreObject*>(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemOld.lParam);
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    } else if (pHdr->idFrom == IDC_RESTORE_PANE_OBJECTS) {
        switch (pHdr->code) {
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_SPACE) {
                // With several rows selected, the space key toggles the first one only.
                const int nRow = m_objects.GetNextItem(-1, LVNI_SELECTED);
                if (nRow >= 0)
                    ToggleRow(nRow);
                *pResult = 0;
                return TRUE;
            }
            break;
        case NM_CLICK:
            OnObjectsClick(FALSE);
            *pResult = 0;
            return TRUE;
        case NM_RCLICK:
            OnObjectsClick(TRUE);
            *pResult = 0;
            return TRUE;
        case NM_DBLCLK: {
            const NMITEMACTIVATE* pItem = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            OpenRow(pItem->iItem);
            *pResult = 0;
            return TRUE;
        }
        case LVN_COLUMNCLICK: {
            const int nColumn = reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem;
            // The same header again flips the flag, another column starts with TRUE. A first click
            // on the size column thus shows the smallest first, the second click the largest.
            if (nColumn == m_nSortColumn)
                SortRows(nColumn, !m_bSortFlag);
            else
                SortRows(nColumn, TRUE);
            *pResult = 0;
            return TRUE;
        }
        case LVN_DELETEITEM:
            // Frees the row's object, the counterpart of the new in LoadFolderContents. Answering
            // TRUE to LVN_DELETEALLITEMS would suppress these notices and leak the objects.
            delete reinterpret_cast<RestoreObject*>(reinterpret_cast<const NMLISTVIEW*>(lParam)->lParam);
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    } else if (pHdr->idFrom == IDC_RESTORE_PANE_SLIDER && pHdr->code == NM_RELEASEDCAPTURE) {
        // The release notice comes when the mouse lets go of the slider, so positions passed
        // during a drag do not call this.
        OnSliderReleased();
        *pResult = 0;
        return TRUE;
    }
    // Notices not answered above, including other keys in both controls, go on to the base class.
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}
