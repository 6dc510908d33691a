#pragma once
// The disks and volumes of this computer as the imaging tool reports them, in a check-box tree,
// and the disaster-recovery selection made from its checks. One class for every page that lets
// the user pick drives for an image job (the disaster-recovery wizard's drive page, the start-up
// wizard's image page): the page owns the tree control and routes to this class
//
//     NM_CLICK of the tree        -> OnClick(this)        (a click on a check box)
//     TVN_KEYDOWN of the tree     -> OnKeyDown(this, key)  (the space bar)
//     WM_DR_CHECK_CHANGED (posted by both, after the tree has toggled the box) -> OnCheckChanged
//     its first show              -> Enumerate()           (the hand-off, command 2)
//     Next                        -> Collect(script, list) (the job's select list)
//     WM_DESTROY                  -> FreeItemData()
//
// A disk's key is its number, "[" and its identifier; a volume's is the disk's number, ".", the
// volume's number, "[" and its identifier, every backslash written as "|" (one component of the
// job's selection tree). Keys are kept in buffers of kKeyBuffer characters as the items' data,
// at most kMaxKey characters long: an item whose key is longer cannot be chosen, has no check
// box and says why (a shortened key would name no disk).
#include <afxwin.h>
#include <afxcmn.h>

class CJobScript;

// Posted to the page with lParam = the tree item whose check box changed.
#define WM_DR_CHECK_CHANGED (WM_USER + 100)

class CDrDriveTree
{
public:
    enum { kKeyBuffer = 1024, kMaxKey = 511 };

    explicit CDrDriveTree(CTreeCtrl& tree);
    ~CDrDriveTree();
    CDrDriveTree(const CDrDriveTree&) = delete;
    CDrDriveTree& operator=(const CDrDriveTree&) = delete;

    // The application's shared small image list on the tree (when there is one).
    void SetImageList();
    // Asks the imaging tool for the disks and volumes (CKestBackXApp::RunRekovoTool, command 2)
    // and fills the tree from its answer. A failed hand-off shows message 5254 and leaves the
    // tree empty; FALSE then.
    BOOL Enumerate();
    // Fills the tree from the section "drobjects" of an answer file: DRV<d>.all/.id and
    // DRV<d>VOL<v>.all/.id, each list ending at the first empty description. Each disk is
    // expanded; nothing is checked.
    void Fill(LPCTSTR lpszAnswerFile);

    // NM_CLICK: a click on an item's check box posts WM_DR_CHECK_CHANGED to the page.
    void OnClick(CWnd* pPage);
    // TVN_KEYDOWN: the space bar posts WM_DR_CHECK_CHANGED for the selected item.
    void OnKeyDown(CWnd* pPage, WORD wVKey);
    // After a check box changed: an unchecked volume unchecks its disk, a disk gives its state to
    // all its volumes, a checked volume changes nothing else. An item that cannot be chosen loses
    // the check mark it may have got.
    void OnCheckChanged(HTREEITEM hItem);

    // Empties the job's selection and selects the key of every checked disk and of every checked
    // volume of an unchecked disk; strList receives their texts, each followed by a line feed and
    // a tab. The number of keys selected.
    int Collect(CJobScript& script, CString& strList);
    // No key: every disk and volume unchecked. A key: the disk with exactly that key is checked
    // with all its volumes, else each volume with that key; nothing is unchecked then.
    void SetChecks(LPCTSTR lpszKey);
    // Frees the keys held as item data (the tree's items stay).
    void FreeItemData();

    // The key of an item (NULL for an item that cannot be chosen).
    LPCTSTR GetKey(HTREEITEM hItem) const;
    BOOL IsChecked(HTREEITEM hItem) const;
    void SetCheck(HTREEITEM hItem, BOOL bCheck);
    // The keys as the imaging tool's identifiers make them; empty when the key would be longer
    // than kMaxKey.
    static CString MakeDriveKey(int nDrive, LPCTSTR lpszId);
    static CString MakeVolumeKey(int nDrive, int nVolume, LPCTSTR lpszId);

private:
    HTREEITEM InsertItem(LPCTSTR lpszText, const CString& strKey, int nImage, HTREEITEM hParent);

    CTreeCtrl& m_tree;
};
