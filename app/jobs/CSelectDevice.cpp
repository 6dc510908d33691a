// The device chooser.
#include "CSelectDevice.h"
#include "CEngineAccess.h"
#include "CBackupSettings.h"
#include "CFolderName.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "ViewsIds.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <shlwapi.h>
#include <vector>
#include "ResourceText.h"

// Lets the user pick a backup device, and a folder or media file on it, and writes the choice into
// a CJobScript. The engine's device list becomes the tree's roots: some open through Windows shell
// folders (node kind 0), others through a store the engine opens for browsing (kind 1). Children
// are read when an item is first expanded. A change of selection or media name leads to Evaluate,
// which works out the whole choice afresh and enables OK. The tree items own their nodes, and one
// browse store at most is held open for the dialog. The script is written in OnOK, after the last
// checks.
IMPLEMENT_DYNAMIC(CSelectDevice, CDialog)

BEGIN_MESSAGE_MAP(CSelectDevice, CDialog)
    ON_CBN_SELCHANGE(IDC_SELDEV_PATH, &CSelectDevice::OnPathChange)
    ON_EN_UPDATE(IDC_SELDEV_MEDIA_NAME, &CSelectDevice::OnMediaNameChange)
    ON_BN_CLICKED(IDC_SELDEV_NEW_FOLDER, &CSelectDevice::OnNewFolder)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// These bits belong to DeviceTreeItem::attributes, not to a device's flags. InsertNode turns
// kHasChildren into the item's expand button, so a node without it offers the user nothing to
// open.
const DWORD kHasChildren = 0x80000000;
const DWORD kFolder = 0x20000000;
const DWORD kFileSystem = 0x40000000;
const DWORD kFileSystemAncestor = 0x10000000;
// These two are tested against JBR_DEVICE::flags. The first decides whether a medium name matters
// for a device, the second whether SelectJobDevice may match the device by class and id.
const DWORD kMediaNamesFlag = 0x1;
const DWORD kIdentityFlag = 0x4;

// Masks for JBR_DEVICE::flags, one row per mode. A device without the admit bit gets no root, one
// without the browse bit gets a root that can't be opened, and the folder bit lets Evaluate show
// the new folder button. A folder mask of 0 means no such button.
struct ModeFlags
{
    DWORD admit, browse, folder;
};
// Indexed by m_nMode, so the order of the rows matters. In mode 3, for example, a device with
// flags 0x300000 is listed and can be opened, but gets no new folder button because 0x400000 is
// not set.
const ModeFlags kModes[] = {
    {0x4000000, 0x8000000, 0x10000000},  // 0 Backup view, backup option pages
    {0x4000000, 0x1000000, 0},           // 1 Restore view
    {0x200, 0x1000000, 0},               // 2 ad-hoc import job
    {0x100000, 0x200000, 0x400000},      // 3 Copy view
    {0x40000000, 0x8000000, 0x10000000}  // 4 wizard destination pages
};

// More than two characters are needed, so a user who has typed just the two leading backslashes is
// not yet treated as giving a network path.
bool IsUncPath(const CString& text)
{
    return text.GetLength() > 2 && text[0] == L'\\' && text[1] == L'\\';
}

int SmallIcon(int nSlot)
{
    IAppContext* pApp = AppContext();
    return pApp != NULL ? pApp->SmallIcon(nSlot) : 0;
}


} // namespace

// The script stays the caller's: it is kept as a bare pointer, is not deleted here, and must
// outlive the dialog. m_nMode starts at 0 and has to be set before the dialog opens, because
// OnInitDialog takes the flag masks from it once.
CSelectDevice::CSelectDevice(CJobScript* pScript, int nMask, CWnd* pParent)
    : CDialog(IDD_SELECT_DEVICE, pParent), m_nMode(0), m_pScript(pScript), m_nMask(nMask), m_dwAdmit(0), m_dwBrowse(0), m_dwFolder(0),
      m_pDevices(new JBR_DEVICES), m_bValid(FALSE), m_bUpdating(FALSE), m_bMediaFileChosen(FALSE), m_nChosenDevice(-1), m_pDesktop(NULL)
{
    memset(m_pDevices, 0, sizeof(*m_pDevices));
    // A zero handle means that no browse store is open. CloseBrowseStore relies on this even if
    // the dialog was never shown.
    m_hBrowse.hHandle = 0;
    m_hBrowseSDD.hHandle = 0;
    memset(&m_browseDeviceId, 0, sizeof(m_browseDeviceId));
    memset(&m_deviceId, 0, sizeof(m_deviceId));
}

CSelectDevice::~CSelectDevice()
{
    CloseBrowseStore();
    if (m_pDesktop != NULL)
        m_pDesktop->Release();
    delete m_pDevices;
}

// ---------------------------------------------------------------------------------------------
// Nodes

DeviceTreeItem* CSelectDevice::NewNode(DWORD kind)
{
    // The node comes from the COM task allocator, as its id lists do, and FreeNode gives them back
    // the same way. Don't mix in new or delete.
    DeviceTreeItem* pNode = static_cast<DeviceTreeItem*>(::CoTaskMemAlloc(sizeof(DeviceTreeItem)));
    if (pNode != NULL) {
        memset(pNode, 0, sizeof(*pNode));
        pNode->kind = kind;
        // Index 0 is a real device, so the zeroed memory would point a child at the first device.
        // With -1, only roots, which BuildRoot fills in, name a device.
        pNode->deviceIndex = -1;
    }
    return pNode;
}

// Gives up what the node owns: one reference on its parent folder and both id lists. A node that
// is in the tree must be freed through the tree's delete notice, not directly, or the item would
// keep a dangling pointer.
void CSelectDevice::FreeNode(DeviceTreeItem* pNode)
{
    if (pNode == NULL)
        return;
    if (pNode->pParentFolder != NULL)
        pNode->pParentFolder->Release();
    ::CoTaskMemFree(pNode->pidlRelative);
    ::CoTaskMemFree(pNode->pidlAbsolute);
    ::CoTaskMemFree(pNode);
}

DeviceTreeItem* CSelectDevice::GetNode(HTREEITEM hItem) const
{
    return hItem != NULL ? reinterpret_cast<DeviceTreeItem*>(m_tree.GetItemData(hItem)) : NULL;
}

// Takes ownership of pNode whatever happens: the new item holds it, or it is freed here when the
// insert fails. Callers must not touch the node afterwards without checking the result.
HTREEITEM CSelectDevice::InsertNode(HTREEITEM hParent, DeviceTreeItem* pNode, LPCTSTR lpszText, int nImage, int nSelectedImage)
{
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = TVI_LAST;
    tvis.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tvis.item.pszText = const_cast<LPWSTR>(lpszText);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.cChildren = (pNode->attributes & kHasChildren) ? 1 : 0;
    tvis.item.lParam = reinterpret_cast<LPARAM>(pNode);
    HTREEITEM hItem = m_tree.InsertItem(&tvis);
    if (hItem == NULL) {
        FreeNode(pNode);
        return NULL;
    }
    // CompareDeviceNodes gets only the nodes, so it needs this handle to look up the text of
    // engine items.
    pNode->hItem = hItem;
    return hItem;
}

// Uses the application's own data if its first extension is filled in, otherwise the default data.
// An index outside 0 to 3 gives an empty string, and FillShellChildren takes an empty extension to
// mean that no file is a media file.
CString CSelectDevice::OemExtension(int nIndex) const
{
    IAppContext* pApp = AppContext();
    JBR_OEM_INFO oem = {};
    if (pApp != NULL && pApp->Oem().oemBackupFileExt[0][0] != L'\0')
        oem = pApp->Oem();
    else
        GetDefaultOEMData(&oem);
    return (nIndex >= 0 && nIndex < 4) ? CString(oem.oemBackupFileExt[nIndex]) : CString();
}

// ---------------------------------------------------------------------------------------------
// Start

BOOL CSelectDevice::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWaitCursor wait;
    // A mode outside the table reads row 0 instead of memory past its end.
    const ModeFlags& flags = kModes[(m_nMode >= 0 && m_nMode <= 4) ? m_nMode : 0];
    m_dwAdmit = flags.admit;
    m_dwBrowse = flags.browse;
    m_dwFolder = flags.folder;
    m_strClassId = m_pScript->DeviceClassId;
    m_strDeviceName = m_pScript->DeviceName;
    m_strUnit = m_pScript->DeviceUnit;
    m_deviceId = m_pScript->DeviceId;
    m_strMediaName = m_pScript->MediaName;
    m_strMediaExt = m_pScript->MediaExtension;
    m_path.SubclassDlgItem(IDC_SELDEV_PATH, this);
    m_tree.SubclassDlgItem(IDC_SELDEV_TREE, this);
    // Goes through SetMediaField so that the edit control's notice doesn't run Evaluate at this
    // point, before the tree has content. Evaluate would clear the values just copied from the
    // script.
    SetMediaField(m_pScript->MediaName);
    if (IAppContext* pApp = AppContext()) {
        if (pApp->SmallSystemList().GetSafeHandle()) {
            m_tree.SetImageList(&pApp->SmallSystemList(), TVSIL_NORMAL);
            m_path.SetImageList(&pApp->SmallSystemList());
        }
    }
    ::SHGetDesktopFolder(&m_pDesktop);
    BuildTree();
    return TRUE;
}

// Fills the tree in a fixed order: read the device list, add mapped drives to it, build the roots,
// then select the job's device. Nodes refer to devices by index, so m_pDevices must not be
// reordered once roots exist.
void CSelectDevice::BuildTree()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    memset(m_pDevices, 0, sizeof(*m_pDevices));
    if (pEngine == NULL || pEngine->JbrGetDevices(m_nMask, m_pDevices) != 0)
        return;
    LPITEMIDLIST pidlDrives = GetSpecialFolderLocation(m_hWnd, CSIDL_DRIVES);
    if (pidlDrives == NULL || m_pDesktop == NULL) {
        ::CoTaskMemFree(pidlDrives);
        return;
    }
    // Mapped network drives become entries of the network device.
    int network = -1;
    for (int i = 0; i < m_pDevices->numDevices && i < 32; i++)
        if (wcscmp(m_pDevices->device[i].name, L"Network") == 0) {
            network = i;
            break;
        }
    if (network >= 0) {
        // The drive strings lie one after another, each ended by a null, with an empty string as
        // the end. "C:\" takes four characters with its null, so after two drives walked is 8. The
        // checks on walked and on numDevices keep the loop inside the buffer and the 32 device
        // slots.
        wchar_t drives[256] = L"";
        const DWORD length = ::GetLogicalDriveStringsW(_countof(drives) - 1, drives);
        DWORD walked = 0;
        for (const wchar_t* p = drives; *p != L'\0' && walked <= 254 && walked < length && m_pDevices->numDevices < 32; p += wcslen(p) + 1) {
            walked += static_cast<DWORD>(wcslen(p)) + 1;
            if (::GetDriveTypeW(p) != DRIVE_REMOTE)
                continue;
            JBR_DEVICE& added = m_pDevices->device[m_pDevices->numDevices];
            // The copy gives the mapped drive the network device's class, id and flags, so it is
            // admitted and browsed under the same rules. Only the name and the type differ.
            added = m_pDevices->device[network];
            lstrcpynW(added.name, p, _countof(added.name));
            // Type 5 sends BuildRoot to parse the name as a drive path, where type 9 would open
            // the network folder. It also means that FindDeviceByType(9) doesn't return a mapped
            // drive.
            added.devtype = 5;
            m_pDevices->numDevices++;
        }
    }
    for (int i = 0; i < m_pDevices->numDevices && i < 32; i++) {
        const JBR_DEVICE& device = m_pDevices->device[i];
        const int type = device.devtype & 0x1F;
        // The device type is a bit number in the mask: type 5 needs 0x20, type 9 needs 0x200. A
        // mask of -1 skips the test. The mask is applied here as well as in the engine call
        // because the mapped drives were added after that call.
        if (m_nMask != -1 && (static_cast<unsigned long>(m_nMask) & (1UL << type)) == 0)
            continue;
        if ((device.flags & m_dwAdmit) == 0)
            continue;
        BuildRoot(i);
    }
    ::CoTaskMemFree(pidlDrives);
    // Without a match for the job's device the first root is selected, if there is one.
    if (!SelectJobDevice()) {
        if (HTREEITEM hFirst = m_tree.GetRootItem())
            m_tree.SelectItem(hFirst);
    }
    // Called directly because selecting an item may not have happened at all. With an empty tree
    // it finds no node, and the choice is left invalid with OK disabled.
    Evaluate();
    UpdateStatus();
}

// Makes the root item for one device. Types 0, 1, 4 to 7 and 9 become shell nodes with a folder
// and id lists; the rest become engine nodes that carry just the session handle and id. Returns
// FALSE, with nothing left allocated, if the shell can't resolve the device or a node can't be
// made.
BOOL CSelectDevice::BuildRoot(int nIndex)
{
    const JBR_DEVICE& device = m_pDevices->device[nIndex];
    const int type = device.devtype;
    DeviceTreeItem* pNode = NULL;
    CString text;
    int image = 0, selected = 0;
    if (type == 0 || type == 1 || (type >= 4 && type <= 7) || type == 9) {
        LPITEMIDLIST pidl = NULL;
        if (type == 9) {
            pidl = GetSpecialFolderLocation(m_hWnd, CSIDL_NETWORK);
        } else {
            // A device on a lettered drive is rooted at the drive: "D:\Backup\Jobs" is cut to
            // "D:\" before parsing. Other names are parsed whole.
            CString name(device.name);
            if (name.GetLength() >= 3 && name[1] == L':' && name[2] == L'\\')
                name = name.Left(3);
            ULONG eaten = 0;
            if (FAILED(m_pDesktop->ParseDisplayName(m_hWnd, NULL, const_cast<LPWSTR>(static_cast<LPCWSTR>(name)), &eaten, &pidl, NULL)))
                pidl = NULL;
        }
        if (pidl == NULL)
            return FALSE;
        // A root below the desktop: its own id list relative to its folder, the desktop as parent
        // when the list has one item, else the folder it lies in.
        IShellFolder* pParent = NULL;
        LPCITEMIDLIST pidlLast = NULL;
        // pidlLast points into pidl and is not a list of its own. It must not be freed, and it is
        // valid only as long as pidl is.
        if (FAILED(::SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&pParent), &pidlLast)) || pParent == NULL) {
            ::CoTaskMemFree(pidl);
            return FALSE;
        }
        // In and out: on entry the attributes being asked about, on return those the item has.
        ULONG attributes = 0xF20FC000;
        CString display;
        if (FAILED(pParent->GetAttributesOf(1, &pidlLast, &attributes)) || !GetName(pParent, pidlLast, SHGDN_NORMAL, display)) {
            pParent->Release();
            ::CoTaskMemFree(pidl);
            return FALSE;
        }
        pNode = NewNode(0);
        if (pNode == NULL) {
            pParent->Release();
            ::CoTaskMemFree(pidl);
            return FALSE;
        }
        // kHasChildren is set whatever the shell reports, since its subfolder flag says nothing of
        // a root that holds only media files.
        pNode->attributes = (attributes & SFGAO_HASSUBFOLDER ? kHasChildren : 0) | (attributes & SFGAO_FOLDER ? kFolder : 0) |
                            (attributes & SFGAO_FILESYSTEM ? kFileSystem : 0) | kHasChildren;
        // From here on the node owns pidl and the pParent reference, which is why the failure
        // paths above release them by hand and those below don't. The relative list is copied
        // because FreeNode frees both lists separately.
        pNode->pidlAbsolute = pidl;
        pNode->pidlRelative = CopyIDList(pidlLast);
        pNode->pParentFolder = pParent;
        text = display;
        // Several folder devices on one drive share its root: each root names its device.
        if (type != 9) {
            // "D:\Backup" shows the folder together with the drive's display name. A plain drive
            // "D:\" is trimmed to "D:", two characters long, and keeps the display name alone.
            CString folder(device.name);
            folder.TrimRight(L'\\');
            if (folder.GetLength() > 2 && !(folder.GetLength() == 2 && folder[1] == L':'))
                text.Format(LoadText(IDS_SELDEV_FOLDER_ROOT), static_cast<LPCWSTR>(folder), static_cast<LPCWSTR>(display));
        }
        image = GetItemIcon(pidl, SHGFI_SMALLICON);
        selected = GetItemIcon(pidl, SHGFI_SMALLICON | SHGFI_OPENICON);
    } else {
        // Engine devices: stores browsed through the engine (2, the online store 10, the web
        // store 12, the FTP store 14 and 11, its number in earlier versions). Types without a
        // root form of their own (3, 8, 13 and above) show the same way.
        pNode = NewNode(1);
        if (pNode == NULL)
            return FALSE;
        pNode->attributes = kFolder | kHasChildren;
        text = device.name;
        image = selected = SmallIcon(type == 2 ? kIconEngineDevice : kIconEngineStore);
    }
    pNode->root = 1;
    pNode->deviceIndex = nIndex;
    pNode->hSDD = device.hSDD;
    pNode->id = device.deviceId;
    // Must come after both branches, as each of them sets kHasChildren. Clearing it leaves a
    // device that can be chosen but not opened.
    if ((device.flags & m_dwBrowse) == 0)
        pNode->attributes &= ~kHasChildren;
    return InsertNode(TVI_ROOT, pNode, text, image, selected) != NULL;
}

BOOL CSelectDevice::ShellParsingName(DeviceTreeItem* pNode, CString& strName) const
{
    if (pNode->pParentFolder == NULL)
        return FALSE;
    return GetName(pNode->pParentFolder, pNode->pidlRelative, SHGDN_FORPARSING, strName);
}

// Selects the device and folder stored in the script. It looks first for a device of the same
// class and id, then for a root with the stored name, and then walks down the unit one component
// at a time. FALSE means that nothing was selected, and BuildTree falls back to the first root.
BOOL CSelectDevice::SelectJobDevice()
{
    if (m_pScript->DeviceClassId.IsEmpty() || m_pScript->DeviceName.IsEmpty())
        return FALSE;
    HTREEITEM hFound = NULL;
    for (HTREEITEM h = m_tree.GetRootItem(); h != NULL && hFound == NULL; h = m_tree.GetNextSiblingItem(h)) {
        DeviceTreeItem* pNode = GetNode(h);
        if (pNode == NULL || pNode->deviceIndex < 0)
            continue;
        const JBR_DEVICE& device = m_pDevices->device[pNode->deviceIndex];
        // Starts as unequal, so a comparison that fails is not mistaken for a match.
        int compare = 1;
        SdsId wanted = m_pScript->DeviceId;
        if ((device.flags & kIdentityFlag) && m_pScript->DeviceClassId.CompareNoCase(device.classId) == 0 &&
            SvcCompareVariant(&wanted, &device.deviceId, &compare) == 0 && compare == 0)
            hFound = h;
    }
    for (HTREEITEM h = m_tree.GetRootItem(); h != NULL && hFound == NULL; h = m_tree.GetNextSiblingItem(h)) {
        DeviceTreeItem* pNode = GetNode(h);
        if (pNode == NULL)
            continue;
        // An engine root is known by its item text, which is the device name. A shell root's text
        // is made for display, so its parsing name is compared instead.
        CString name;
        if (pNode->kind == 1)
            name = m_tree.GetItemText(h);
        else if (!ShellParsingName(pNode, name))
            return FALSE;
        if (name.CompareNoCase(m_pScript->DeviceName) == 0)
            hFound = h;
    }
    if (hFound == NULL)
        return FALSE;
    // Down the unit's components below the root.
    wchar_t unit[4096] = L"";
    lstrcpynW(unit, m_pScript->DeviceUnit, _countof(unit));
    std::vector<CString> parts;
    CString part;
    // Splits at either kind of slash and also stores the last part when it meets the end.
    // "C:\Data\Jobs" gives "C:", "Data" and "Jobs"; "C:\" gives "C:" and an empty part.
    for (const wchar_t* p = unit;; p++) {
        if (*p == L'\\' || *p == L'/' || *p == L'\0') {
            parts.push_back(part);
            part.Empty();
            if (*p == L'\0')
                break;
        } else {
            part += *p;
        }
    }
    HTREEITEM hCurrent = hFound;
    if (unit[0] != L'\0') {
        // Part 0 stands for the root that was just found, so the walk starts with part 1.
        for (size_t i = 1; i < parts.size(); i++) {
            if (parts[i].IsEmpty())
                continue;  // a drive root's trailing separator: the root itself
            // An item's children don't exist until it is expanded, so FindChild would find nothing
            // without this step. The expansion runs the fill code in OnNotify before it returns.
            ExpandItem(hCurrent);
            HTREEITEM hChild = m_tree.FindChild(hCurrent, parts[i]);
            if (hChild == NULL)
                return FALSE;
            hCurrent = hChild;
        }
    }
    m_tree.SelectItem(hCurrent);
    m_tree.EnsureVisible(hCurrent);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Expanding

void CSelectDevice::ExpandItem(HTREEITEM hItem)
{
    // An item that has been opened before already has its children, even if it is collapsed now,
    // and is left as the user had it.
    if (m_tree.GetItemState(hItem, TVIS_EXPANDED | TVIS_EXPANDEDONCE) == 0)
        m_tree.Expand(hItem, TVE_EXPAND);
}

// Adds the shell folder's subfolders and media files below hItem. Items outside the file system
// are dropped, and so are files unless they have the first OEM extension; mode 3 shows no files at
// all. The order is left to SortChildren.
void CSelectDevice::FillShellChildren(HTREEITEM hItem, DeviceTreeItem* pNode)
{
    IShellFolder* pFolder = NULL;
    IShellFolder* pParent = pNode->pParentFolder != NULL ? pNode->pParentFolder : m_pDesktop;
    if (pParent == NULL || FAILED(pParent->BindToObject(pNode->pidlRelative, NULL, IID_IShellFolder, reinterpret_cast<void**>(&pFolder))) || pFolder == NULL)
        return;
    IEnumIDList* pEnum = NULL;
    CWnd* pOwner = m_tree.GetParent();
    if (pFolder->EnumObjects(pOwner->GetSafeHwnd(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | SHCONTF_STORAGE, &pEnum) != S_OK || pEnum == NULL) {
        pFolder->Release();
        return;
    }
    const CString extension = OemExtension(0);
    LPITEMIDLIST pidl = NULL;
    ULONG fetched = 0;
    while (pEnum->Next(1, &pidl, &fetched) == S_OK && pidl != NULL) {
        LPCITEMIDLIST items[1] = {pidl};
        ULONG attributes = 0xF20FC000;
        CString display;
        pFolder->GetAttributesOf(1, items, &attributes);
        GetName(pFolder, pidl, SHGDN_NORMAL, display);
        bool keep = (attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)) != 0;
        bool mediaFile = false;
        CString text = display;
        if (keep && (attributes & SFGAO_FOLDER) == 0) {
            keep = false;
            if (m_nMode != 3) {
                CString ext;
                const int dot = display.ReverseFind(L'.');
                // With a dot in the display name, the part after the last dot is the extension and
                // the item is shown without it. Names the shell already shortened take the other
                // branch: display "Weekly" with parsing name "Weekly.abc" gives the extension
                // "abc".
                if (dot >= 0) {
                    ext = display.Mid(dot + 1);
                    text = display.Left(dot);
                } else {
                    // The shell hides the extension: the tail of the parsing name.
                    CString parsing;
                    GetName(pFolder, pidl, SHGDN_INFOLDER | SHGDN_FORPARSING, parsing);
                    const int at = parsing.Find(display);
                    const CString tail = at >= 0 ? parsing.Mid(at) : parsing;
                    const int tailDot = tail.ReverseFind(L'.');
                    if (tailDot >= 0)
                        ext = tail.Mid(tailDot + 1);
                }
                // A name ending in an underscore and three digits is taken as a further part of
                // another medium and is not listed: "Weekly_002" is dropped, "Weekly_02" stays.
                // The length test needs at least one character before that ending.
                const bool continuation = text.GetLength() > 4 && text[text.GetLength() - 4] == L'_' && iswdigit(text[text.GetLength() - 3]) &&
                                          iswdigit(text[text.GetLength() - 2]) && iswdigit(text[text.GetLength() - 1]);
                if (!extension.IsEmpty() && ext.CompareNoCase(extension) == 0 && !continuation) {
                    keep = true;
                    mediaFile = true;
                }
            }
        }
        DeviceTreeItem* pChild = keep ? NewNode(0) : NULL;
        // Covers both a rejected item and a failed allocation. No node has taken the id list, so
        // it is freed here.
        if (pChild == NULL) {
            ::CoTaskMemFree(pidl);
            pidl = NULL;
            continue;
        }
        // Folders are always given an expand button without looking inside, so a folder that turns
        // out to be empty has one until it is opened.
        pChild->attributes = (attributes & SFGAO_FOLDER ? kFolder | kHasChildren : 0) | (attributes & SFGAO_FILESYSTEM ? kFileSystem : 0);
        pChild->mediaFile = mediaFile ? 1 : 0;
        pChild->pidlRelative = pidl;
        pChild->pidlAbsolute = ConcatPidls(pNode->pidlAbsolute, pidl);
        pChild->pParentFolder = pFolder;
        // One reference per child, matched by the Release in FreeNode. The Release at the end of
        // this method gives up only the local one, so the folder lives as long as its last child
        // node.
        pFolder->AddRef();
        pidl = NULL;
        InsertNode(hItem, pChild, text, GetItemIcon(pChild->pidlAbsolute, SHGFI_SMALLICON), GetItemIcon(pChild->pidlAbsolute, SHGFI_SMALLICON | SHGFI_OPENICON));
    }
    pEnum->Release();
    pFolder->Release();
}

HTREEITEM CSelectDevice::RootOf(HTREEITEM hItem) const
{
    HTREEITEM hRoot = hItem;
    while (hRoot != NULL && m_tree.GetParentItem(hRoot) != NULL)
        hRoot = m_tree.GetParentItem(hRoot);
    return hRoot;
}

// The path inside the store: the item texts from the root down, without the root's own text.
// "Store\a\b" gives "a\b", and the root itself gives an empty path.
CString CSelectDevice::EnginePath(HTREEITEM hItem) const
{
    CString path;
    for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h))
        path = path.IsEmpty() ? m_tree.GetItemText(h) : m_tree.GetItemText(h) + L"\\" + path;
    const int slash = path.Find(L'\\');
    return slash >= 0 ? path.Mid(slash + 1) : CString();
}

// Clearing the handle lets this be called again without effect, which matters because both
// OnDestroy and the destructor call it.
void CSelectDevice::CloseBrowseStore()
{
    if (m_hBrowse.hHandle != 0)
        if (CControl* pEngine = CEngineAccess::CurrentControl())
            pEngine->JbrSdsCloseStore(m_hBrowse);
    m_hBrowse.hHandle = 0;
    m_hBrowseSDD.hHandle = 0;
    memset(&m_browseDeviceId, 0, sizeof(m_browseDeviceId));
}

// Makes m_hBrowse the store of the device that hItem belongs to. Only root nodes carry the session
// handle, so it climbs to the root first, and it refuses shell items. On failure no store is left
// open.
BOOL CSelectDevice::OpenBrowseStore(HTREEITEM hItem)
{
    HTREEITEM hRoot = hItem;
    for (; hRoot != NULL; hRoot = m_tree.GetParentItem(hRoot)) {
        DeviceTreeItem* pNode = GetNode(hRoot);
        if (pNode == NULL || pNode->kind != 1)
            return FALSE;
        if (pNode->root)
            break;
    }
    DeviceTreeItem* pRoot = GetNode(hRoot);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pRoot == NULL || pEngine == NULL)
        return FALSE;
    if (m_hBrowse.hHandle != 0) {
        int compare = 1;
        // The open store is reused only if session handle and device id both match. Otherwise it
        // is closed first, so two stores are never held at once.
        if (m_hBrowseSDD.hHandle == pRoot->hSDD.hHandle && SvcCompareVariant(&m_browseDeviceId, &pRoot->id, &compare) == 0 && compare == 0)
            return TRUE;
        CloseBrowseStore();
    }
    SdsId session = pRoot->id;
    SdsStore hStore = {};
    if (pEngine->JbrSdsOpenStore(pRoot->hSDD, &session, StoreBrowse, &hStore, 0x7FFFFFFF, 0) != 0)
        return FALSE;
    m_hBrowse = hStore;
    m_hBrowseSDD = pRoot->hSDD;
    m_browseDeviceId = pRoot->id;
    return TRUE;
}

// Adds the containers that the store lists at the item's path; other objects are skipped. Any
// non-zero result ends the loop, so an error partway leaves the children read so far. The find
// handle is closed and then released on every path that allocated it.
void CSelectDevice::FillEngineChildren(HTREEITEM hItem)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL || !OpenBrowseStore(hItem))
        return;
    const CString path = EnginePath(hItem);
    SdsFind hFind = {};
    if (pEngine->JbrSdsAllocateFind(&hFind) != 0)
        return;
    SdsId empty = CBackupSettings::EmptyObjectId(), id = {};
    JBR_OBJECTINFO* pInfo = new JBR_OBJECTINFO;
    memset(pInfo, 0, sizeof(*pInfo));
    DWORD rc = pEngine->JbrSdsFindObjectFirst(hFind, m_hBrowse, &empty, path, &id, pInfo);
    while (rc == 0) {
        if (pInfo->isContainer) {
            if (DeviceTreeItem* pChild = NewNode(1)) {
                pChild->attributes = kFolder | kHasChildren;
                pChild->id = id;
                // The name exists in the store and not on this machine's disk.
                // SHGFI_USEFILEATTRIBUTES makes the shell choose the icon from the attributes
                // given, without looking for the file.
                SHFILEINFOW sfi = {};
                ::SHGetFileInfoW(pInfo->name, pInfo->attrib | FILE_ATTRIBUTE_DIRECTORY, &sfi, sizeof(sfi), SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
                InsertNode(hItem, pChild, pInfo->name, sfi.iIcon, sfi.iIcon);
            }
        }
        rc = pEngine->JbrSdsFindObjectNext(hFind, &id, pInfo);
    }
    pEngine->JbrSdsFindObjectClose(hFind);
    pEngine->JbrSdsReleaseFind(hFind);
    delete pInfo;
}

namespace {
// Tree sort callback. Shell nodes come before engine nodes. Two shell siblings share a parent
// folder, so their relative id lists can be compared by it. Engine nodes compare by text, case
// sensitive: "Zeta" sorts before "alpha".
int CALLBACK CompareDeviceNodes(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const DeviceTreeItem* a = reinterpret_cast<const DeviceTreeItem*>(lParam1);
    const DeviceTreeItem* b = reinterpret_cast<const DeviceTreeItem*>(lParam2);
    CTreeCtrl* pTree = reinterpret_cast<CTreeCtrl*>(lParamSort);
    if (a->kind != b->kind)
        return a->kind < b->kind ? -1 : 1;
    if (a->kind == 0)
        return a->pParentFolder != NULL ? CXTPShellPidl::CompareIDs(a->pParentFolder, a->pidlRelative, b->pidlRelative) : 0;
    return wcscmp(pTree->GetItemText(a->hItem), pTree->GetItemText(b->hItem));
}
} // namespace

void CSelectDevice::SortChildren(HTREEITEM hItem)
{
    TVSORTCB sort = {};
    sort.hParent = hItem;
    sort.lpfnCompare = CompareDeviceNodes;
    sort.lParam = reinterpret_cast<LPARAM>(&m_tree);
    m_tree.SortChildrenCB(&sort);
}

// Reads the children again. The collapse with reset deletes them and clears the expanded-once
// state, without which the expansion notice would be ignored as already done. The child count is
// set back to 1 so that the item can be expanded even if it was empty before.
void CSelectDevice::RefreshItem(HTREEITEM hItem)
{
    m_tree.Expand(hItem, TVE_COLLAPSE | TVE_COLLAPSERESET);
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN;
    item.hItem = hItem;
    item.cChildren = 1;
    m_tree.SetItem(&item);
    m_tree.Expand(hItem, TVE_EXPAND);
}

// ---------------------------------------------------------------------------------------------
// The choice

void CSelectDevice::SetMediaField(LPCTSTR lpszText)
{
    // While this is set, OnMediaNameChange ignores the edit control's notice. Evaluate itself
    // calls this method and would otherwise be entered again from within.
    m_bUpdating = TRUE;
    SetDlgItemText(IDC_SELDEV_MEDIA_NAME, lpszText);
    m_bUpdating = FALSE;
}

// Returns the first device of exactly this type, or -1. Evaluate treats -1 as no device and leaves
// the choice invalid.
int CSelectDevice::FindDeviceByType(int nType) const
{
    for (int i = 0; i < m_pDevices->numDevices && i < 32; i++)
        if (m_pDevices->device[i].devtype == nType)
            return i;
    return -1;
}

// Derives the complete choice from the name field and the tree selection, and adjusts the controls
// to it. The results are cleared first and m_bValid is set only at the end, so each early return
// leaves an invalid choice. It can be called at any time once the dialog's controls exist.
void CSelectDevice::Evaluate()
{
    m_bValid = FALSE;
    m_strClassId.Empty();
    m_strDeviceName.Empty();
    m_strUnit.Empty();
    m_strMediaExt.Empty();
    memset(&m_deviceId, 0, sizeof(m_deviceId));
    m_bMediaFileChosen = FALSE;
    m_nChosenDevice = -1;
    CString field;
    GetDlgItemText(IDC_SELDEV_MEDIA_NAME, field);
    m_strMediaName = field;
    CWnd* pLabel = GetDlgItem(IDC_SELDEV_MEDIA_LABEL);
    CWnd* pField = GetDlgItem(IDC_SELDEV_MEDIA_NAME);
    CWnd* pNewFolder = GetDlgItem(IDC_SELDEV_NEW_FOLDER);
    int device = -1;
    // A network path typed into the name field takes precedence over the tree.
    // "\\srv\share\weekly" gives the unit "\\srv\share" and the medium "weekly", on the type 9
    // device.
    if (IsUncPath(field)) {
        // A typed "\\server\share\name": the share is the unit, the name the medium.
        const int slash = field.ReverseFind(L'\\');
        m_strMediaExt = OemExtension(0);
        m_strUnit = field.Left(slash);
        m_strMediaName = field.Mid(slash + 1);
        device = FindDeviceByType(9);
    } else {
        m_strMediaName.Empty();
        HTREEITEM hItem = m_tree.GetSafeHwnd() ? m_tree.GetSelectedItem() : NULL;
        DeviceTreeItem* pNode = GetNode(hItem);
        if (pNode == NULL) {
            UpdateStatus();
            return;
        }
        if (pNode->kind == 1) {
            int known = -1;
            // Climbs from the selected item to its root, putting each text in front of the unit.
            // Item "b" below "a" on the root "Store" gives "Store\a\b".
            for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h)) {
                DeviceTreeItem* p = GetNode(h);
                if (p != NULL && p->root) {
                    known = p->deviceIndex;
                    if (known >= 0 && (m_pDevices->device[known].flags & kMediaNamesFlag))
                        m_strMediaName = field;
                }
                const CString text = m_tree.GetItemText(h);
                if (known >= 0) {
                    const CString cls(m_pDevices->device[known].classId);
                    // For these two classes the loop stops before the root's text is added, so the
                    // same selection gives just "a\b".
                    if ((cls.CompareNoCase(L"ftpp://") == 0 || cls.CompareNoCase(L"webp://") == 0) && text.CompareNoCase(m_pDevices->device[known].name) == 0)
                        break;
                }
                m_strUnit = m_strUnit.IsEmpty() ? text : text + L"\\" + m_strUnit;
            }
            device = known;
        } else {
            if (pNode->mediaFile) {
                m_strMediaName = m_tree.GetItemText(hItem);
                m_strMediaExt = OemExtension(pNode->extIndex);
                SetMediaField(m_strMediaName);
                m_bMediaFileChosen = TRUE;
                // A media file is not a place: its name becomes the medium, and the folder that
                // holds it becomes the unit. The code below therefore goes on with the parent
                // item.
                hItem = m_tree.GetParentItem(hItem);
                pNode = GetNode(hItem);
            } else {
                m_strMediaName = field;
                m_strMediaExt = OemExtension(0);
            }
            wchar_t path[MAX_PATH] = L"";
            // Virtual folders have no path on disk and can't be chosen as a destination or source,
            // so the choice stays invalid.
            if (pNode == NULL || !::SHGetPathFromIDListW(pNode->pidlAbsolute, path) || path[0] == L'\0') {
                if (pNewFolder)
                    pNewFolder->ShowWindow(SW_HIDE);
                UpdateStatus();
                return;
            }
            wchar_t longPath[4096] = L"";
            // If the long form can't be had, the path is used as the shell gave it.
            CString unit = ::GetLongPathNameW(path, longPath, _countof(longPath)) ? CString(longPath) : CString(path);
            // A folder for which this succeeds is recorded under the type 9 device, whichever root
            // the user reached it through. Otherwise the device is the one at the root of the
            // selected branch.
            if (MapDriveToUNC(unit)) {
                m_strUnit = unit;
                device = FindDeviceByType(9);
            } else {
                m_strUnit = unit;
                for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h)) {
                    DeviceTreeItem* p = GetNode(h);
                    if (p != NULL && p->root) {
                        device = p->deviceIndex;
                        break;
                    }
                }
            }
        }
    }
    if (device < 0) {
        UpdateStatus();
        return;
    }
    const JBR_DEVICE& chosen = m_pDevices->device[device];
    const bool mediaNames = (chosen.flags & kMediaNamesFlag) != 0;
    bool valid = true;
    if (m_nMode == 0 || m_nMode == 3 || m_nMode == 4) {
        const bool show = m_nMode == 0 && mediaNames;
        // A name the user can't see must not reach the job, so it is dropped whenever the field is
        // hidden. In modes 3 and 4 that is always the case.
        if (!show)
            m_strMediaName.Empty();
        if (pLabel)
            pLabel->ShowWindow(show ? SW_SHOW : SW_HIDE);
        if (pField) {
            pField->ShowWindow(show ? SW_SHOW : SW_HIDE);
            // With an existing media file selected the field is locked, so its text can't drift
            // away from the selected file.
            pField->SendMessage(EM_SETREADONLY, m_bMediaFileChosen);
        }
        if (pNewFolder)
            pNewFolder->ShowWindow((chosen.flags & m_dwFolder) && m_dwFolder != 0 && !m_bMediaFileChosen ? SW_SHOW : SW_HIDE);
    } else {
        if (pNewFolder)
            pNewFolder->ShowWindow(SW_HIDE);
        const bool show = mediaNames && (chosen.flags & m_dwBrowse) != 0;
        if (pLabel)
            pLabel->ShowWindow(show ? SW_SHOW : SW_HIDE);
        if (pField) {
            pField->ShowWindow(show ? SW_SHOW : SW_HIDE);
            pField->SendMessage(EM_SETREADONLY, TRUE);
        }
        // In modes 1 and 2 an existing medium has to be picked. On a device that has media names
        // and can be browsed, selecting just a folder is not enough and OK stays disabled; on
        // other devices the device alone will do.
        if (show && (!m_bMediaFileChosen || m_strMediaName.IsEmpty()))
            valid = false;
    }
    if (valid) {
        m_bValid = TRUE;
        m_nChosenDevice = device;
        m_strClassId = chosen.classId;
        m_strDeviceName = chosen.name;
        m_deviceId = chosen.deviceId;
    }
    UpdateStatus();
}

void CSelectDevice::UpdateStatus()
{
    CString text;
    if (!m_bValid)
        text = L"Invalid device";
    else
        text.Format(L"ClassId=%s, Name=%s, Unit=%s, Media=%s, Ext=%s", static_cast<LPCWSTR>(m_strClassId), static_cast<LPCWSTR>(m_strDeviceName),
                    static_cast<LPCWSTR>(m_strUnit), static_cast<LPCWSTR>(m_strMediaName), static_cast<LPCWSTR>(m_strMediaExt));
    SetDlgItemText(IDC_SELDEV_STATUS, text);
    if (CWnd* pOK = GetDlgItem(IDOK))
        pOK->EnableWindow(m_bValid);
}

// Lists every root in the combo box and, below the root of the selection, the items leading down
// to it, indented by depth. With "Jobs" selected under "C:" and "Data", the indents are 0, 1 and
// 2, and "Jobs" becomes the current entry.
void CSelectDevice::RebuildPath()
{
    m_path.ResetContent();
    std::vector<HTREEITEM> chain;
    // Inserting at the front turns the climb from item to root into a list that starts with the
    // root. The loop below depends on that when it compares chain.front() with each root.
    for (HTREEITEM h = m_tree.GetSelectedItem(); h != NULL && chain.size() < 512; h = m_tree.GetParentItem(h))
        chain.insert(chain.begin(), h);
    auto add = [&](HTREEITEM h, int indent) {
        wchar_t text[512] = L"";
        lstrcpynW(text, m_tree.GetItemText(h), _countof(text));
        int image = 0, selected = 0;
        m_tree.GetItemImage(h, image, selected);
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = m_path.GetCount();
        item.pszText = text;
        item.iImage = image;
        item.iSelectedImage = selected;
        item.iIndent = indent;
        // The text may be cut to fit the buffer and can occur twice, so OnPathChange finds the
        // tree item by this handle.
        item.lParam = reinterpret_cast<LPARAM>(h);
        return m_path.InsertItem(&item);
    };
    for (HTREEITEM hRoot = m_tree.GetRootItem(); hRoot != NULL; hRoot = m_tree.GetNextSiblingItem(hRoot)) {
        if (!chain.empty() && chain.front() == hRoot) {
            int index = -1;
            for (size_t depth = 0; depth < chain.size(); depth++)
                index = add(chain[depth], static_cast<int>(depth));
            m_path.SetCurSel(index);
        } else {
            add(hRoot, 0);
        }
    }
}

// Evaluate runs first because it may put a media file's name into the field. Only a field that is
// still empty afterwards gets the default name. That text is set without the m_bUpdating guard, so
// the edit control's notice can run Evaluate again with the new name.
void CSelectDevice::OnSelectionChanged()
{
    Evaluate();
    RebuildPath();
    CString field;
    GetDlgItemText(IDC_SELDEV_MEDIA_NAME, field);
    if (field.IsEmpty())
        SetDlgItemText(IDC_SELDEV_MEDIA_NAME, LoadText(IDS_DEFAULT_MEDIA_NAME));
}

void CSelectDevice::OnPathChange()
{
    const int index = m_path.GetCurSel();
    if (index < 0)
        return;
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_LPARAM;
    item.iItem = index;
    if (m_path.GetItem(&item) && item.lParam != 0) {
        // Selecting the item raises the tree's selection notice, which evaluates the choice and
        // rebuilds this combo box. The handle is therefore read before and the combo entry not
        // used after.
        m_tree.SelectItem(reinterpret_cast<HTREEITEM>(item.lParam));
        m_tree.SetFocus();
    }
}

void CSelectDevice::OnMediaNameChange()
{
    if (!m_bUpdating)
        Evaluate();
}

// Accepts a single path component: no separators, wildcards, other reserved characters or control
// characters, and neither "." nor "..". Longer names that merely start with dots, such as "..old",
// pass.
BOOL CSelectDevice::IsValidFolderName(const CString& strName)
{
    if (strName.IsEmpty() || strName == L"." || strName == L"..")
        return FALSE;
    for (int i = 0; i < strName.GetLength(); i++) {
        const wchar_t c = strName[i];
        if (c < 32 || wcschr(L"\\/:*?\"<>|", c) != NULL)
            return FALSE;
    }
    return TRUE;
}

void CSelectDevice::OnNewFolder()
{
    HTREEITEM hItem = m_tree.GetSelectedItem();
    DeviceTreeItem* pNode = GetNode(hItem);
    if (pNode == NULL)
        return;
    CString parent;
    CFolderName dlg(this);
    if (pNode->kind == 0) {
        wchar_t path[MAX_PATH] = L"";
        if (!::SHGetPathFromIDListW(pNode->pidlAbsolute, path) || path[0] == L'\0')
            return;
        parent = path;
        dlg.m_strLocation = parent;
    } else {
        // Brings m_strUnit and m_strDeviceName up to date with the selection before they are shown
        // in the name dialog.
        Evaluate();
        parent = m_strUnit;
        dlg.m_strLocation = m_strDeviceName + L"\\" + m_strUnit;
    }
    if (dlg.DoModal() != IDOK)
        return;
    CString name = dlg.m_strName;
    name.Trim();
    if (name.IsEmpty())
        return;
    // One plain name: it must not leave the folder it is made in.
    if (!IsValidFolderName(name)) {
        theMsgBox.Error(IDS_FOLDER_NOT_MADE, this);
        return;
    }
    if (pNode->kind == 0) {
        // "C:\" becomes "C:", so that joining gives "C:\New" with one separator.
        parent.TrimRight(L'\\');
        const CString path = parent + L"\\" + name;
        if (!::CreateDirectoryW(path, NULL)) {
            theMsgBox.Error(IDS_FOLDER_NOT_MADE, this);
            return;
        }
    } else {
        // Reopening the item runs FillEngineChildren, which makes m_hBrowse the store of this
        // item's device. Without it the handle could be zero or belong to another device that was
        // opened last, and the folder would be made there.
        RefreshItem(hItem);
        const CString path = parent.IsEmpty() ? name : parent + L"\\" + name;
        CControl* pEngine = CEngineAccess::CurrentControl();
        SdsId empty = CBackupSettings::EmptyObjectId();
        // The unit begins with the device's own text; the store's paths do not.
        const CString storePath = EnginePath(hItem).IsEmpty() ? name : EnginePath(hItem) + L"\\" + name;
        (void)path;
        if (pEngine == NULL || m_hBrowse.hHandle == 0 || pEngine->JbrSdsMakeFolder(m_hBrowse, &empty, storePath) != 0) {
            theMsgBox.Error(IDS_FOLDER_NOT_MADE, this);
            return;
        }
    }
    // Reads the children once more, so the new folder appears. The selected item itself survives
    // the refresh, only those below it are replaced.
    RefreshItem(hItem);
}

void CSelectDevice::OnOK()
{
    // The choice is worked out again, so what is stored matches the controls at this moment.
    Evaluate();
    if (!m_bValid)
        return;
    CWnd* pField = GetDlgItem(IDC_SELDEV_MEDIA_NAME);
    // Evaluate shows the field just when a medium name applies, so its visible style tells whether
    // an empty name is an error.
    const bool visible = pField != NULL && (pField->GetStyle() & WS_VISIBLE) != 0;
    if ((visible && m_strMediaName.IsEmpty()) || m_strMediaName.FindOneOf(L"\\/:*?\"<>|") >= 0) {
        theMsgBox.Error(IDS_BAD_MEDIA_NAME, this);
        return;
    }
    // Nothing is written before this point: a refused or cancelled dialog leaves the script as it
    // was.
    m_pScript->DeviceClassId = m_strClassId;
    m_pScript->DeviceName = m_strDeviceName;
    m_pScript->DeviceUnit = m_strUnit;
    m_pScript->DeviceId = m_deviceId;
    m_pScript->MediaName = m_strMediaName;
    m_pScript->MediaExtension = m_strMediaExt;
    CDialog::OnOK();
}

void CSelectDevice::OnDestroy()
{
    // The browse store is not left open behind the dialog.
    CloseBrowseStore();
    // Must happen while the dialog can still receive notices, because OnNotify frees the node of
    // each deleted item. Left to a later stage, the nodes and their folder references could leak.
    if (m_tree.GetSafeHwnd())
        m_tree.DeleteAllItems();
    CDialog::OnDestroy();
}

// Handles the tree's notices here; those of other controls go to the base class. Before
// OnInitDialog has attached m_tree there is no handle to compare, so they go there too.
BOOL CSelectDevice::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (m_tree.GetSafeHwnd() != NULL && pHdr->hwndFrom == m_tree.GetSafeHwnd()) {
        switch (pHdr->code) {
        case TVN_ITEMEXPANDINGW: {
            NMTREEVIEWW* pNM = reinterpret_cast<NMTREEVIEWW*>(lParam);
            *pResult = 0;
            HTREEITEM hItem = pNM->itemNew.hItem;
            // Only a first expansion reads children. Without the state test an item would get a
            // second set of them, and collapsing would fill it as well. The zero result lets the
            // tree carry on with the action.
            if (pNM->action != TVE_EXPAND || m_tree.GetItemState(hItem, TVIS_EXPANDED | TVIS_EXPANDEDONCE) != 0)
                return TRUE;
            DeviceTreeItem* pNode = GetNode(hItem);
            if (pNode == NULL)
                return TRUE;
            CWaitCursor wait;
            // Drawing is off while children are added and sorted, so a large folder isn't
            // repainted for every item. It must be turned on again before returning.
            m_tree.SetRedraw(FALSE);
            if (pNode->kind == 0)
                FillShellChildren(hItem, pNode);
            else
                FillEngineChildren(hItem);
            SortChildren(hItem);
            m_tree.SetRedraw(TRUE);
            CString field;
            GetDlgItemText(IDC_SELDEV_MEDIA_NAME, field);
            if (field.IsEmpty())
                SetDlgItemText(IDC_SELDEV_MEDIA_NAME, LoadText(IDS_DEFAULT_MEDIA_NAME));
            return TRUE;
        }
        case TVN_SELCHANGEDW:
            OnSelectionChanged();
            *pResult = 0;
            return TRUE;
        case TVN_DELETEITEMW:
            // The one place where a node in the tree is freed. It serves single deletions, the
            // reset in RefreshItem and the clearing in OnDestroy alike.
            FreeNode(reinterpret_cast<DeviceTreeItem*>(reinterpret_cast<NMTREEVIEWW*>(lParam)->itemOld.lParam));
            *pResult = 0;
            return TRUE;
        case TVN_KEYDOWN:
            // F12 with the right Alt key held down reveals the status line, where UpdateStatus
            // writes the class, name, unit, medium and extension of the current choice.
            if (reinterpret_cast<NMTVKEYDOWN*>(lParam)->wVKey == VK_F12 && ::GetKeyState(VK_RMENU) < 0) {
                if (CWnd* pStatus = GetDlgItem(IDC_SELDEV_STATUS))
                    pStatus->ShowWindow(SW_SHOW);
                *pResult = 1;
                return TRUE;
            }
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}
