#pragma once
// The backup selection pane: a folder tree and a contents list with tri-state check pictures
// over the shell namespace, the predefined filters, the engine's plug-in objects and (when the
// host asks) the engine's devices with the objects stored on them. Every check goes at once into
// the pane's own job script: a checked path is an include, an unchecked path below an included
// folder an exclude, a checked predefined filter a named filter of the job.
//
// A host constructs the pane, changes the settings below, creates it over a placeholder control
// (Create) and hears of changes through WM_APP+4 (a check changed) and WM_APP+5 (a new current
// tree item), both with the placeholder's id in wParam:
//
//     m_pane.m_bPredefinedFilters = FALSE;
//     m_pane.Create(this, IDC_BACKUP_PANE);
//     m_pane.LoadScript(script, path);
#include "CEmbeddedDialog.h"
#include "CSplitter.h"
#include "SelectionPaneItem.h"
#include "XTToolkitPro.h"
#include <VyxEngine.h>

class CJobScript;
class CViewFramework;

// Sent to the pane's parent after every change of a check, and after a new current tree item.
#define WM_SELECTION_CHANGED (WM_APP + 4)
#define WM_SELECTION_ITEM_CHANGED (WM_APP + 5)

// The state bit of a path that does not exist (GetPathState).
const DWORD kSelStateNotFound = 0x1000000;

class CBackupSettings : public CEmbeddedDialog, public CXTPShellPidl
{
    DECLARE_DYNAMIC(CBackupSettings)
public:
    CBackupSettings(CViewFramework* pOwner, BOOL bStacked, CWnd* pParent);
    ~CBackupSettings() override;

    // --- settings (before Create; the mark mode at any time through SetMarkMode) ---
    BOOL m_bCheckPictures;       // state pictures in tree and list
    BOOL m_bShellItems;          // the shell namespace
    BOOL m_bPredefinedFilters;   // one item per predefined filter
    BOOL m_bPluginObjects;       // the engine's plug-in roots
    BOOL m_bDeviceItems;         // the engine's devices and their stored objects
    DWORD m_dwDeviceFlagMask;    // a device is listed when its flags share a bit with this
    int m_nDeviceTypes;          // first argument of JbrGetDevices
    int m_nShellRoot;            // CSIDL_ value of the top item's folder
    DWORD m_dwEnumFlags;         // SHCONTF_ flags of every shell enumeration

    BOOL Create(CWnd* pParent, UINT nPlaceholderID);

    // --- the job ---
    CJobScript& Script() { return *m_pScript; }
    // Copies the script in, sets its path and refreshes the check pictures.
    void LoadScript(const CJobScript& script, LPCTSTR lpszPath);
    // Saves the job (an empty path gets a new name, which comes back in strPath); 0 or the
    // job-script library's code. A job on the online device keeps no empty folders.
    DWORD SaveScript(CString& strPath);
    BOOL GetScriptPath(CString& strPath) const;
    // FALSE after the message when the job has nothing selected or no device.
    BOOL Validate();
    void ResetToNewJob();
    void Reload();
    // Sets the pictures of every tree item and of one list item (-1: all of them).
    void RefreshChecks(int nListItem = -1);
    BOOL SetMarkMode(BOOL bMarkMode);
    BOOL GetMarkMode() const { return m_bMarkMode; }
    void HideList();
    void ShowList();
    BOOL IsListHidden() const { return m_bListHidden; }
    BOOL WasLastClickInTree() const { return m_bLastClickInTree; }

    // --- items (also for hosts and tests) ---
    CXTPTreeCtrl& Tree() { return m_tree; }
    CXTPListCtrl& List() { return m_list; }
    SelectionPaneItem* GetTreeRecord(HTREEITEM hItem) const;
    SelectionPaneItem* GetListRecord(int nItem) const;
    // The selection path of a tree or list item; FALSE for an item without one (its display
    // text comes back).
    BOOL GetTreeItemPath(HTREEITEM hItem, CString& strPath) const;
    BOOL GetListItemPath(int nItem, CString& strPath) const;
    DWORD GetPathState(const CString& strPath) const;
    DWORD GetTreeItemState(HTREEITEM hItem);
    DWORD GetListItemState(int nItem);
    // The picture number (1-10, 0 for none) of a state.
    int PictureOfState(DWORD dwState) const;
    void ToggleTreeItem(HTREEITEM hItem);
    void ToggleListItem(int nItem);
    // Expands the tree along a file-system path from the computer's drives (or from a device
    // item for "::Device\..." paths) and makes the deepest item found current; NULL when not even
    // the first component is in the tree.
    HTREEITEM ShowPath(LPCTSTR lpszPath);
    // The tree item of a path, its parents' children read on the way down (NULL: none).
    HTREEITEM FindPathItem(const CString& strPath);
    // Creates the children of an item that was never expanded (drawing suspended).
    void EnsureChildren(HTREEITEM hItem);

    // --- engine objects ---
    // TRUE when the store of the item's device is open for browsing (opened when needed).
    BOOL OpenStoreForItem(HTREEITEM hItem);
    void CloseStore();
    BOOL IsStoreOpen() const { return m_hStore.hHandle != 0; }
    // The device item's handle and identifier and the item's path inside the store (empty for
    // the device item); FALSE when an item of another kind lies on the way up.
    BOOL GetDeviceItemInfo(HTREEITEM hItem, Instance& hSDD, SdsId& deviceId, CString& strObjectPath) const;

    // The embedded page protocol: nothing to exchange.
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override { return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }

    // The identifier that stands for no object (first word 0xFEDC0003, the rest zero).
    static SdsId EmptyObjectId();
    // Plug-in items: the roots the tree shows (all but the restore root "[Restore]"), and the
    // selection path of an object below a plug-in item (the parent's path, a backslash, the name).
    static BOOL IsShownPluginRoot(LPCWSTR lpszName);
    static CString PluginItemName(LPCWSTR lpszParentName, LPCWSTR lpszName);
    // A mount point or a symbolic link (reparse tags 0xA0000003, 0xA000000C): never shown.
    static BOOL IsLinkOrMountPoint(const WIN32_FIND_DATAW& fd);

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    // Tree building
    HTREEITEM BuildRoots();
    HTREEITEM InsertTreeItem(HTREEITEM hParent, SelectionPaneItem* pItem, LPCTSTR lpszText, int nImage, int nSelectedImage, BOOL bChildren);
    IShellFolder* BindItemFolder(SelectionPaneItem* pItem);
    BOOL FillShellChildren(HTREEITEM hItem);
    BOOL IsNetworkOrBelow(HTREEITEM hItem);
    BOOL IsSpecialFolder(LPCITEMIDLIST pidlAbsolute, int nFolder);
    void SortTreeChildren(HTREEITEM hItem);
    void PrefillVirtualFolders(HTREEITEM hItem);
    void OnItemExpanding(NMTREEVIEW* pNM, LRESULT* pResult);
    // The shell item's path: 1 with a file-system path, 0 without one (the display name then),
    // -1 when it is to be left out.
    int ShellItemPath(LPCITEMIDLIST pidlAbsolute, const CString& strDisplayName, BOOL bDriveTest, CString& strPath) const;

    // List
    void FillList(HTREEITEM hItem);
    void FillShellList(SelectionPaneItem* pFolderItem);
    int InsertListItem(SelectionPaneItem* pItem, LPCTSTR lpszText, int nImage);
    void SortList();
    static int CALLBACK CompareListItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    int CompareByName(const SelectionPaneItem* a, const SelectionPaneItem* b, int nA, int nB);
    void OnColumnClick(int nColumn);
    void OnListDoubleClick(int nItem);
    void ShowItemContextMenu(SelectionPaneItem* pItem);

    // Checks
    void SelectRecursive(HTREEITEM hItem);
    void DeselectRecursive(HTREEITEM hItem);
    void SetTreePicture(HTREEITEM hItem, DWORD dwState);
    void RefreshTreeChecks(HTREEITEM hItem);
    void RefreshListCheck(int nItem);
    void AfterToggle(int nListItem);
    BOOL HandleKey(WORD wVKey);
    void MarkModified();

    // Engine objects
    void AppendPluginRoots(HTREEITEM hTop);
    void AppendDeviceItems(HTREEITEM hTop);
    void FillPluginChildren(HTREEITEM hItem, BOOL bList);
    void FillStoreChildren(HTREEITEM hItem, BOOL bList);
    int PluginImage() const;
    static BOOL IsEngineItem(const SelectionPaneItem* pItem) { return pItem->kind == SELITEM_PLUGIN || pItem->kind == SELITEM_DEVICE; }

    void Layout();
    void MoveTreeFarEdge(int nDelta, float fFarFactor);

    CViewFramework* m_pOwner;
    BOOL m_bStacked;
    CJobScript* m_pScript;
    CXTPTreeCtrl m_tree;
    CSplitter m_bar;
    CXTPListCtrl m_list;
    BOOL m_bIsWow64;
    SdsStore m_hStore;
    Instance m_hStoreDevice;
    SdsId m_storeId;
    JBR_DEVICES* m_pDevices;
    int m_nSortColumn;
    BOOL m_bSortAscending;
    BOOL m_bLayoutDone;
    BOOL m_bListHidden;
    BOOL m_bLastClickInTree;
    BOOL m_bMarkMode;
    BOOL m_bBuilding;
    IShellFolder* m_pDesktop;
    UINT m_nPlaceholder;
    int m_nHiddenWidth;   // what F8 gave the tree, taken back by F9
    HTREEITEM m_hStartItem;  // the computer's first drive, where a new job opens
};
