// The engine's items in the selection pane: plug-in roots and objects, devices and the objects
// stored on them, and the one store the pane keeps open for browsing.
#include "CBackupSettings.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include <shellapi.h>

namespace {

const int kMediaTypeAll = 0xC00;

// The path inside the store of an item below a device item: what follows the device item's own
// name ("::" and the device's name) and a separator, "" for the device item itself. A folder
// device is named by its folder, so the device's part may hold separators of its own.
CString StorePath(const wchar_t* name, const wchar_t* deviceItemName)
{
    // The device part is matched as a whole prefix, ignoring case: "::D:\Backup" is 11 characters,
    // so "::D:\Backup\Docs\a.txt" gives "Docs\a.txt". The test for a separator at that place keeps
    // "::Disk1" from matching "::Disk10\x".
    const size_t length = wcslen(deviceItemName);
    if (_wcsnicmp(name, deviceItemName, length) == 0 && (name[length] == L'\\' || name[length] == L'/'))
        return CString(name + length + 1);
    if (_wcsicmp(name, deviceItemName) == 0)
        return CString();
    // Reached when the name does not begin with the device item's name. The cut is then at the
    // first separator, which would turn "::D:\Backup\Docs" into "Backup\Docs"; the prefix test
    // therefore has to come first.
    const wchar_t* separator = wcspbrk(name, L"\\/");
    return separator != NULL ? CString(separator + 1) : CString();
}

CString JoinName(const wchar_t* parent, const wchar_t* child)
{
    // The separator is added unconditionally, "::Disk1" and "Docs" giving "::Disk1\Docs".
    // StorePath relies on it to tell the device's part from the rest.
    CString name(parent);
    name += L"\\";
    name += child;
    return name;
}

// The system image list's icon and the shell's type name of a file name with attributes.
void FileIconAndType(const wchar_t* name, DWORD attributes, int& nIcon, CString& strType)
{
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone and does not
    // touch the file, so this works for objects that exist only in a store. The zeroed structure
    // makes a failed call yield icon 0 and an empty type.
    SHFILEINFOW sfi = {};
    ::SHGetFileInfoW(name, attributes, &sfi, sizeof(sfi), SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_TYPENAME);
    nIcon = sfi.iIcon;
    strType = sfi.szTypeName;
}

// One search: the handle is released whatever happens.
class FindHandle
{
public:
    explicit FindHandle(CControl* pEngine) : m_pEngine(pEngine), m_bOpen(false)
    {
        m_hFind.hHandle = 0;
        // A null engine or a failed allocation leaves the object closed, and the destructor then
        // releases nothing. Callers test IsOpen before they use Get.
        m_bOpen = pEngine != NULL && pEngine->JbrSdsAllocateFind(&m_hFind) == 0;
    }
    ~FindHandle()
    {
        if (m_bOpen)
            m_pEngine->JbrSdsReleaseFind(m_hFind);
    }
    // Not copyable: two copies would release the same handle twice.
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool IsOpen() const { return m_bOpen; }
    SdsFind Get() const { return m_hFind; }

private:
    // Borrowed, not owned; the engine client must outlive this object because the destructor calls
    // it.
    CControl* m_pEngine;
    SdsFind m_hFind;
    bool m_bOpen;
};

} // namespace

// Matches one exact name, case included. Only AppendPluginRoots asks, so items further down are
// not filtered by name.
BOOL CBackupSettings::IsShownPluginRoot(LPCWSTR lpszName)
{
    return wcscmp(lpszName, L"[Restore]") != 0;
}

// Builds the full name kept in the item's record; FillPluginChildren later hands that name back to
// the engine to search one level deeper. The text shown is the short name alone.
CString CBackupSettings::PluginItemName(LPCWSTR lpszParentName, LPCWSTR lpszName)
{
    return JoinName(lpszParentName, lpszName);
}

int CBackupSettings::PluginImage() const
{
    // Without an application context the image index falls back to 0.
    IAppContext* pApp = AppContext();
    return pApp != NULL ? pApp->SmallIcon(kIconPlugin) : 0;
}

void CBackupSettings::AppendPluginRoots(HTREEITEM hTop)
{
    // A failure here is only logged; the roots are still listed.
    if (SvcCleanPluginLists() != 0)
        WriteLogMessage(L"Error deleting one or more plugin lists.", 8);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return;
    // Refreshed before the search starts, so that the search runs on the engine's renewed list.
    pEngine->JbrSdsRefreshPlugins();
    FindHandle find(pEngine);
    if (!find.IsOpen())
        return;
    // The empty parent id together with the empty name asks for the top level.
    SdsId parent = EmptyObjectId(), id = {};
    JBR_OBJECTINFO* pInfo = new JBR_OBJECTINFO;
    memset(pInfo, 0, sizeof(*pInfo));
    if (pEngine->JbrSdsFindPluginFirst(find.Get(), &parent, L"", &id, pInfo) == 0) {
        do {
            // In a do-while loop "continue" jumps to the condition, which fetches the next object,
            // so a skipped entry does not stall the loop.
            if (!IsShownPluginRoot(pInfo->name))
                continue;
            SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_PLUGIN, pInfo->name);
            // Ends the listing early; the roots already inserted stay in the tree.
            if (pItem == NULL)
                break;
            pItem->fileAttributes = pInfo->attrib;
            pItem->objectId = id;
            InsertTreeItem(hTop, pItem, pInfo->name, PluginImage(), PluginImage(), pInfo->isContainer != 0);
        } while (pEngine->JbrSdsFindPluginNext(find.Get(), &id, pInfo) == 0);
        pEngine->JbrSdsFindPluginClose(find.Get());
    }
    delete pInfo;
}

// Lists one level below a plug-in item. The parent's id and full name, stored when the parent
// itself was inserted, tell the engine where to search. The list pane (bList) gets containers and
// single objects, the tree containers only.
void CBackupSettings::FillPluginChildren(HTREEITEM hItem, BOOL bList)
{
    SelectionPaneItem* pParent = GetTreeRecord(hItem);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pParent == NULL || pEngine == NULL)
        return;
    FindHandle find(pEngine);
    if (!find.IsOpen())
        return;
    SdsId parentId = pParent->objectId, id = {};
    JBR_OBJECTINFO* pInfo = new JBR_OBJECTINFO;
    memset(pInfo, 0, sizeof(*pInfo));
    if (pEngine->JbrSdsFindPluginFirst(find.Get(), &parentId, pParent->name, &id, pInfo) == 0) {
        do {
            // Must stand before the allocation, so that no record is made for an object the tree
            // will not hold.
            if (!bList && !pInfo->isContainer)
                continue;
            SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_PLUGIN, PluginItemName(pParent->name, pInfo->name));
            if (pItem == NULL)
                break;
            pItem->fileAttributes = pInfo->attrib;
            pItem->objectId = id;
            if (bList) {
                if (InsertListItem(pItem, pInfo->name, PluginImage()) < 0)
                    break;
            } else {
                InsertTreeItem(hItem, pItem, pInfo->name, PluginImage(), PluginImage(), TRUE);
            }
        } while (pEngine->JbrSdsFindPluginNext(find.Get(), &id, pInfo) == 0);
        pEngine->JbrSdsFindPluginClose(find.Get());
    }
    delete pInfo;
}

void CBackupSettings::AppendDeviceItems(HTREEITEM hTop)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    // Cleared before the engine is looked up, so that a missing engine does not leave the devices
    // of an earlier call behind.
    memset(m_pDevices, 0, sizeof(*m_pDevices));
    if (pEngine == NULL || pEngine->JbrGetDevices(m_nDeviceTypes, m_pDevices) != 0)
        return;
    // At most 32 entries are read, whatever count the engine reports.
    for (int i = 0; i < m_pDevices->numDevices && i < 32; i++) {
        const JBR_DEVICE& device = m_pDevices->device[i];
        // One common bit is enough: flags 5 with mask 4 is listed, with mask 2 it is not. A mask
        // of 0 lists no device.
        if ((device.flags & m_dwDeviceFlagMask) == 0)
            continue;
        // OpenStoreForItem strips these two characters again to get the device's own name, so the
        // prefix and its Mid(2) must change together.
        SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_DEVICE, CString(L"::") + device.name);
        if (pItem == NULL)
            break;
        // Objects inside a store carry the kind SELITEM_DEVICE too. This flag alone marks the
        // device itself, and the walks up the tree stop at it.
        pItem->storeRoot = 1;
        pItem->fileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        pItem->shellAttributes = SFGAO_FOLDER;
        // The handle and the id are what OpenStoreForItem needs to open the store, and what it
        // compares to recognise the one already open.
        pItem->hSDD = device.hSDD;
        pItem->objectId = device.deviceId;
        const int image = AppContext()->GetDeviceImageIndex(device.devtype);
        InsertTreeItem(hTop, pItem, device.name, image, image, TRUE);
    }
}

void CBackupSettings::CloseStore()
{
    // A handle of 0 means that no store is open. The three fields are reset even when there is no
    // engine to close the store with, so they cannot go on naming an old one.
    if (m_hStore.hHandle != 0) {
        if (CControl* pEngine = CEngineAccess::CurrentControl())
            pEngine->JbrSdsCloseStore(m_hStore);
    }
    m_hStore.hHandle = 0;
    m_hStoreDevice.hHandle = 0;
    m_storeId = EmptyObjectId();
}

// Makes m_hStore the store of the device above the item. It climbs to the device item, keeps the
// open store if it is that device's, and otherwise closes it, checks the device's media and opens
// the new one. When it returns FALSE after the close, no store is open.
BOOL CBackupSettings::OpenStoreForItem(HTREEITEM hItem)
{
    HTREEITEM hDevice = hItem;
    SelectionPaneItem* pDevice = NULL;
    for (; hDevice != NULL; hDevice = m_tree.GetParentItem(hDevice)) {
        pDevice = GetTreeRecord(hDevice);
        // An item without a record or of another kind, at any step of the climb, means the item is
        // not part of a device.
        if (pDevice == NULL || pDevice->kind != SELITEM_DEVICE)
            return FALSE;
        if (pDevice->storeRoot)
            break;
    }
    if (hDevice == NULL || pDevice == NULL)
        return FALSE;
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return FALSE;
    if (m_hStore.hHandle != 0) {
        // Starts as "different", so a comparison that leaves it untouched is not taken for a
        // match. The device handle and the id must both agree before the store is reused.
        int compare = 1;
        if (m_hStoreDevice.hHandle == pDevice->hSDD.hHandle && SvcCompareVariant(&m_storeId, &pDevice->objectId, &compare) == 0 && compare == 0)
            return TRUE;
        CloseStore();
    }
    // The media of the device, when the engine has one of its name.
    const CString deviceName = CString(pDevice->name).Mid(2);
    {
        // The enclosing block ends the search and releases its handle before the store is opened,
        // on the early returns as well.
        FindHandle find(pEngine);
        if (!find.IsOpen())
            return FALSE;
        Instance hMediaDevice = {};
        SdsId mediaId = {};
        JBR_MEDIAINFO* pMedia = new JBR_MEDIAINFO;
        memset(pMedia, 0, sizeof(*pMedia));
        DWORD rc = pEngine->JbrSdsFindMediaFirst(find.Get(), kMediaTypeAll, &hMediaDevice, &mediaId, pMedia);
        // A search that finds no media at all is no failure: the device is browsed all the same
        // (a folder device before its first backup, or media of types the search leaves out).
        if (rc != 0 && rc != JBR_S_NO_MORE_ITEMS) {
            delete pMedia;
            return FALSE;
        }
        bool found = false;
        // Any code other than 0 from the next call ends the loop, and the device then counts as
        // having no media of its name. The comparison is case-sensitive.
        while (rc == 0) {
            if (deviceName == pMedia->deviceName) {
                found = true;
                break;
            }
            rc = pEngine->JbrSdsFindMediaNext(find.Get(), &hMediaDevice, &mediaId, pMedia);
        }
        pEngine->JbrSdsFindMediaClose(find.Get());
        // Only the result counts, as the information read is dropped. Media that was found but
        // cannot be read refuses the device; no media found skips the check.
        if (found && pEngine->JbrSdsGetMediaInfo(hMediaDevice, &mediaId, pMedia) != 0) {
            delete pMedia;
            return FALSE;
        }
        delete pMedia;
    }
    SdsId deviceId = pDevice->objectId;
    // Opened into a local; the members are set together, and only after success.
    SdsStore hStore = {};
    if (pEngine->JbrSdsOpenStore(pDevice->hSDD, &deviceId, StoreBrowse, &hStore, 0x7FFFFFFF, 0) != 0)
        return FALSE;
    m_hStore = hStore;
    m_hStoreDevice = pDevice->hSDD;
    m_storeId = pDevice->objectId;
    return TRUE;
}

// Lists one level of a store. The place is given to the engine as a path relative to the device,
// not as a parent id, so the device item above has to be found first to cut its name off.
void CBackupSettings::FillStoreChildren(HTREEITEM hItem, BOOL bList)
{
    SelectionPaneItem* pParent = GetTreeRecord(hItem);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pParent == NULL || pEngine == NULL || !OpenStoreForItem(hItem))
        return;
    FindHandle find(pEngine);
    if (!find.IsOpen())
        return;
    CString path;
    for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h)) {
        const SelectionPaneItem* pDevice = GetTreeRecord(h);
        if (pDevice != NULL && pDevice->kind == SELITEM_DEVICE && pDevice->storeRoot) {
            // For the device item itself the path is empty, which lists the top of the store; for
            // "::D:\Backup\Docs" on "::D:\Backup" it is "Docs".
            path = StorePath(pParent->name, pDevice->name);
            break;
        }
    }
    SdsId parentId = EmptyObjectId(), id = {};
    JBR_OBJECTINFO* pInfo = new JBR_OBJECTINFO;
    memset(pInfo, 0, sizeof(*pInfo));
    if (pEngine->JbrSdsFindObjectFirst(find.Get(), m_hStore, &parentId, path, &id, pInfo) == 0) {
        do {
            if (!bList && !pInfo->isContainer)
                continue;
            SelectionPaneItem* pItem = SelectionPaneItem::Allocate(SELITEM_DEVICE, JoinName(pParent->name, pInfo->name));
            if (pItem == NULL)
                break;
            pItem->objectId = id;
            int icon = 0;
            CString type;
            if (pInfo->isContainer) {
                // Containers get the plain directory attribute in place of the stored ones; single
                // objects keep theirs.
                pItem->fileAttributes = FILE_ATTRIBUTE_DIRECTORY;
                pItem->shellAttributes = SFGAO_FOLDER;
            } else {
                pItem->fileAttributes = pInfo->attrib;
            }
            pItem->size = static_cast<ULONGLONG>(pInfo->size);
            FileIconAndType(pInfo->name, pInfo->isContainer ? FILE_ATTRIBUTE_DIRECTORY : pInfo->attrib, icon, type);
            if (bList) {
                const int index = InsertListItem(pItem, pInfo->name, icon);
                if (index < 0)
                    break;
                // Folders leave the size and type columns blank.
                if (!pInfo->isContainer) {
                    wchar_t size[64] = L"";
                    FormatSizeText(pInfo->size, size);
                    m_list.SetItemText(index, 1, size);
                    m_list.SetItemText(index, 2, type);
                }
                // A time of 0 counts as none and shows as an empty cell.
                m_list.SetItemText(index, 3, pInfo->modifyTime != 0 ? FormatDateTime64(pInfo->modifyTime) : CString());
            } else {
                InsertTreeItem(hItem, pItem, pInfo->name, icon, icon, TRUE);
            }
        } while (pEngine->JbrSdsFindObjectNext(find.Get(), &id, pInfo) == 0);
    }
    pEngine->JbrSdsFindObjectClose(find.Get());
    delete pInfo;
}

// Finds the device and the path inside its store without opening anything. The output arguments
// are written only when it returns TRUE.
BOOL CBackupSettings::GetDeviceItemInfo(HTREEITEM hItem, Instance& hSDD, SdsId& deviceId, CString& strObjectPath) const
{
    const SelectionPaneItem* pItem = GetTreeRecord(hItem);
    for (HTREEITEM h = hItem; h != NULL; h = m_tree.GetParentItem(h)) {
        const SelectionPaneItem* pDevice = GetTreeRecord(h);
        if (pDevice == NULL || pDevice->kind != SELITEM_DEVICE)
            return FALSE;
        if (pDevice->storeRoot) {
            hSDD = pDevice->hSDD;
            deviceId = pDevice->objectId;
            // pItem cannot be null here: the first pass of the loop tested the same record.
            strObjectPath = StorePath(pItem->name, pDevice->name);
            return TRUE;
        }
    }
    return FALSE;
}
