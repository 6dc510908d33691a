#pragma once
// The device chooser: a modal dialog with one tree of the engine's devices that the caller's
// mask and mode admit, with their folders (drives and network folders through the shell, the
// folders of engine stores through a browse store), the path of the chosen place, the media name,
// a new-folder button and a hidden diagnostic line. OK writes the job's DeviceClassId, DeviceId,
// DeviceName, DeviceUnit, MediaName and MediaExtension and nothing else.
//
//     CSelectDevice dlg(&script, -1, this);
//     dlg.m_nMode = 0;                 // 0 Backup, 1 Restore, 2 import, 3 Copy, 4 wizards
//     if (dlg.DoModal() == IDOK) ... script.GetDevicePath(text);
#include <afxwin.h>
#include <afxcmn.h>
#include "XTToolkitPro.h"
#include <VyxEngine.h>

class CJobScript;

// What each tree item of the chooser carries; owned by the tree.
struct DeviceTreeItem
{
    DWORD kind;                  // 0 shell item, 1 engine item
    HTREEITEM hItem;
    DWORD attributes;            // 0x80000000 has children, 0x20000000 folder, 0x40000000 file system
    BYTE mediaFile;              // a backup data file shown as a leaf
    BYTE root;                   // the root of a device
    int deviceIndex;             // roots: index into the device table
    int extIndex;                // which of the OEM backup-file extensions the media file has
    Instance hSDD;               // roots: the device's handle
    SdsId id;                    // roots: the device's identifier; engine items: the object's
    LPITEMIDLIST pidlRelative;   // shell items
    LPITEMIDLIST pidlAbsolute;
    IShellFolder* pParentFolder; // one reference
};

class CSelectDevice : public CDialog, public CXTPShellPidl
{
    DECLARE_DYNAMIC(CSelectDevice)
public:
    // nMask: bit n admits devices of type n (the low five bits of a type count); -1 all.
    CSelectDevice(CJobScript* pScript, int nMask, CWnd* pParent);
    ~CSelectDevice() override;

    int m_nMode;  // set before DoModal (0 when not set)

    // The current choice (after every change).
    BOOL IsValid() const { return m_bValid; }
    const CString& ClassId() const { return m_strClassId; }
    const CString& DeviceName() const { return m_strDeviceName; }
    const CString& Unit() const { return m_strUnit; }
    const CString& MediaName() const { return m_strMediaName; }
    const CString& MediaExtension() const { return m_strMediaExt; }
    CXTPTreeCtrl& Tree() { return m_tree; }
    const JBR_DEVICES& Devices() const { return *m_pDevices; }
    DeviceTreeItem* GetNode(HTREEITEM hItem) const;
    BOOL IsBrowseStoreOpen() const { return m_hBrowse.hHandle != 0; }
    // Expands the item once (its children read), as the tree's button does.
    void ExpandItem(HTREEITEM hItem);
    // A new folder's name is one plain name: FALSE for an empty name, a separator, a colon, "."
    // or "..", or a character not allowed in names.
    static BOOL IsValidFolderName(const CString& strName);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnPathChange();
    afx_msg void OnMediaNameChange();
    afx_msg void OnNewFolder();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    DeviceTreeItem* NewNode(DWORD kind);
    static void FreeNode(DeviceTreeItem* pNode);
    HTREEITEM InsertNode(HTREEITEM hParent, DeviceTreeItem* pNode, LPCTSTR lpszText, int nImage, int nSelectedImage);
    void BuildTree();
    BOOL BuildRoot(int nIndex);
    BOOL SelectJobDevice();
    void FillShellChildren(HTREEITEM hItem, DeviceTreeItem* pNode);
    void FillEngineChildren(HTREEITEM hItem);
    BOOL OpenBrowseStore(HTREEITEM hItem);
    void CloseBrowseStore();
    CString EnginePath(HTREEITEM hItem) const;
    HTREEITEM RootOf(HTREEITEM hItem) const;
    void SortChildren(HTREEITEM hItem);
    void RefreshItem(HTREEITEM hItem);
    void Evaluate();
    void UpdateStatus();
    void OnSelectionChanged();
    void RebuildPath();
    void SetMediaField(LPCTSTR lpszText);
    int FindDeviceByType(int nType) const;
    CString OemExtension(int nIndex) const;
    BOOL ShellParsingName(DeviceTreeItem* pNode, CString& strName) const;

    CJobScript* m_pScript;
    int m_nMask;
    DWORD m_dwAdmit, m_dwBrowse, m_dwFolder;
    JBR_DEVICES* m_pDevices;
    SdsStore m_hBrowse;
    Instance m_hBrowseSDD;
    SdsId m_browseDeviceId;
    BOOL m_bValid;
    CString m_strClassId, m_strDeviceName, m_strUnit, m_strMediaName, m_strMediaExt;
    SdsId m_deviceId;
    BOOL m_bUpdating;
    BOOL m_bMediaFileChosen;
    int m_nChosenDevice;
    CComboBoxEx m_path;
    CXTPTreeCtrl m_tree;
    IShellFolder* m_pDesktop;
};
