/*
 * Builds, copies, shortens and frees shell item ID lists, and asks shell folders for the order,
 * names and context menus of their items. The new lists of the copying methods all come from
 * ConcatPidls, which uses the shell allocator fetched in the constructor; without that allocator
 * they return NULL. The caller owns such a list and gives it back through FreePidl. The size,
 * count and last-item methods walk a list in place and allocate nothing.
 */
#include "XTPShellPidl.h"
#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>

CXTPShellPidl::CXTPShellPidl() : m_pMalloc(NULL)
{
    if (FAILED(::SHGetMalloc(&m_pMalloc)))
        m_pMalloc = NULL;
}

CXTPShellPidl::~CXTPShellPidl()
{
    if (m_pMalloc != NULL)
        m_pMalloc->Release();
}

UINT CXTPShellPidl::GetPidlSize(LPCITEMIDLIST pidl)
{
    UINT size = 0;
    // Each item begins with cb, its length in bytes including cb itself, and an item with cb 0
    // ends the list. Items of 20 and 30 bytes give 50: the two-byte terminator is not counted, and
    // NULL gives 0.
    for (LPCITEMIDLIST p = pidl; p != NULL && p->mkid.cb != 0; p = reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(p) + p->mkid.cb))
        size += p->mkid.cb;
    return size;
}

UINT CXTPShellPidl::GetPidlItemCount(LPCITEMIDLIST pidl)
{
    UINT count = 0;
    for (LPCITEMIDLIST p = pidl; p != NULL && p->mkid.cb != 0; p = reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(p) + p->mkid.cb))
        count++;
    return count;
}

// The result points into the list passed in, so it must not be freed and lives no longer than that
// list. An empty list returns its own terminator, and NULL returns NULL.
LPCITEMIDLIST CXTPShellPidl::GetLastItem(LPCITEMIDLIST pidl)
{
    LPCITEMIDLIST last = pidl;
    for (LPCITEMIDLIST p = pidl; p != NULL && p->mkid.cb != 0; p = reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(p) + p->mkid.cb))
        last = p;
    return last;
}

LPITEMIDLIST CXTPShellPidl::CopyIDList(LPCITEMIDLIST pidl) const
{
    return ConcatPidls(pidl, NULL);
}

LPITEMIDLIST CXTPShellPidl::ConcatPidls(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) const
{
    if (m_pMalloc == NULL)
        return NULL;
    const UINT size1 = GetPidlSize(pidl1);
    const UINT size2 = GetPidlSize(pidl2);
    // GetPidlSize leaves the terminator out, so room for one is added here: parts of 50 and 30
    // bytes take 82. With two NULL lists the result is still a valid empty list, not NULL.
    LPITEMIDLIST pidl = static_cast<LPITEMIDLIST>(m_pMalloc->Alloc(size1 + size2 + sizeof(USHORT)));
    if (pidl == NULL)
        return NULL;
    BYTE* p = reinterpret_cast<BYTE*>(pidl);
    if (size1)
        memcpy(p, pidl1, size1);
    if (size2)
        memcpy(p + size1, pidl2, size2);
    memset(p + size1 + size2, 0, sizeof(USHORT));
    return pidl;
}

LPITEMIDLIST CXTPShellPidl::CopyParentIDList(LPCITEMIDLIST pidl) const
{
    LPITEMIDLIST copy = CopyIDList(pidl);
    if (copy != NULL && copy->mkid.cb != 0) {
        // Setting cb of the last item to 0 turns that item into the terminator, which cuts it off
        // without a new allocation. A list of one item becomes the empty list.
        LPITEMIDLIST last = const_cast<LPITEMIDLIST>(GetLastItem(copy));
        last->mkid.cb = 0;
    }
    return copy;
}

void CXTPShellPidl::FreePidl(LPITEMIDLIST pidl) const
{
    if (pidl != NULL && m_pMalloc != NULL)
        m_pMalloc->Free(pidl);
}

int CXTPShellPidl::CompareIDs(IShellFolder* pFolder, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2, LPARAM lParam)
{
    if (pFolder == NULL || pidl1 == NULL || pidl2 == NULL)
        return 0;
    const HRESULT hr = pFolder->CompareIDs(lParam, pidl1, pidl2);
    // A failed comparison gives the same 0 as equal items.
    if (FAILED(hr))
        return 0;
    // The order sits in the low 16 bits as a signed value. Without the cast to short, 0xFFFF would
    // read as 65535 instead of -1.
    return static_cast<short>(HRESULT_CODE(hr));
}

BOOL CXTPShellPidl::GetName(IShellFolder* pFolder, LPCITEMIDLIST pidl, DWORD dwFlags, CString& strName)
{
    strName.Empty();
    if (pFolder == NULL || pidl == NULL)
        return FALSE;
    STRRET str = {};
    if (FAILED(pFolder->GetDisplayNameOf(pidl, dwFlags, &str)))
        return FALSE;
    // A STRRET may hold the name only as an offset into the item, so the conversion needs pidl
    // too. It allocates the text, which is freed once strName has its copy.
    LPWSTR text = NULL;
    if (FAILED(::StrRetToStrW(&str, pidl, &text)) || text == NULL)
        return FALSE;
    strName = text;
    ::CoTaskMemFree(text);
    return TRUE;
}

int CXTPShellPidl::GetItemIcon(LPCITEMIDLIST pidlAbsolute, UINT uFlags)
{
    SHFILEINFOW sfi = {};
    // SHGFI_PIDL makes the first argument an ID list instead of a path, hence the cast. The index
    // refers to the system image list.
    if (!::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidlAbsolute), 0, &sfi, sizeof(sfi), SHGFI_PIDL | SHGFI_SYSICONINDEX | uFlags))
        return -1;
    return sfi.iIcon;
}

LPITEMIDLIST CXTPShellPidl::GetSpecialFolderLocation(HWND hWndOwner, int nFolder)
{
    LPITEMIDLIST pidl = NULL;
    if (FAILED(::SHGetSpecialFolderLocation(hWndOwner, nFolder, &pidl)))
        return NULL;
    return pidl;
}

BOOL CXTPShellPidl::ShowContextMenu(HWND hWnd, IShellFolder* pFolder, LPCITEMIDLIST pidlRelative, POINT ptScreen)
{
    if (pFolder == NULL || pidlRelative == NULL)
        return FALSE;
    IContextMenu* pMenu = NULL;
    LPCITEMIDLIST items[1] = {pidlRelative};
    if (FAILED(pFolder->GetUIObjectOf(hWnd, 1, items, IID_IContextMenu, NULL, reinterpret_cast<void**>(&pMenu))) || pMenu == NULL)
        return FALSE;
    BOOL bDone = FALSE;
    CMenu menu;
    // Commands start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is
    // chosen.
    const UINT kFirst = 1, kLast = 0x7FFF;
    if (menu.CreatePopupMenu() && SUCCEEDED(pMenu->QueryContextMenu(menu.GetSafeHmenu(), 0, kFirst, kLast, CMF_NORMAL | CMF_EXPLORE))) {
        const UINT nCommand = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, ptScreen.x, ptScreen.y, CWnd::FromHandle(hWnd)));
        if (nCommand >= kFirst && nCommand <= kLast) {
            CMINVOKECOMMANDINFO info = {};
            info.cbSize = sizeof(info);
            info.hwnd = hWnd;
            // The handler expects an offset from the first ID it was given, not the menu ID:
            // choosing ID 5 passes 4.
            info.lpVerb = MAKEINTRESOURCEA(nCommand - kFirst);
            info.nShow = SW_SHOWNORMAL;
            info.fMask = CMIC_MASK_FLAG_NO_UI;
            bDone = SUCCEEDED(pMenu->InvokeCommand(&info));
        }
    }
    pMenu->Release();
    return bDone;
}
