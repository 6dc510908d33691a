#pragma once
// The toolkit's shell-item helper: item identifier lists (copied, joined and freed through the
// shell's allocator, compared by their folder), display names, system icons and the shell's
// context menu of an item. Classes that show shell items derive from it.
#include <afxwin.h>
#include <shlobj.h>

class CXTPShellPidl
{
public:
    CXTPShellPidl();
    virtual ~CXTPShellPidl();

    // The shell's task allocator (SHGetMalloc); one reference held for the object's life.
    IMalloc* GetMalloc() const { return m_pMalloc; }

    // Bytes of the list without its terminator (0 for null).
    static UINT GetPidlSize(LPCITEMIDLIST pidl);
    static UINT GetPidlItemCount(LPCITEMIDLIST pidl);
    // The last item of the list (the list itself when it has one item; null for null).
    static LPCITEMIDLIST GetLastItem(LPCITEMIDLIST pidl);
    // New lists from the allocator (null when it fails); the caller frees them with FreePidl.
    LPITEMIDLIST CopyIDList(LPCITEMIDLIST pidl) const;
    LPITEMIDLIST ConcatPidls(LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2) const;
    // The list without its last item (the desktop's empty list for a one-item list).
    LPITEMIDLIST CopyParentIDList(LPCITEMIDLIST pidl) const;
    void FreePidl(LPITEMIDLIST pidl) const;

    // The folder's order of two of its children: below, at or above 0 (0 also when the folder
    // cannot compare them).
    static int CompareIDs(IShellFolder* pFolder, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2, LPARAM lParam = 0);
    static BOOL IsSameItem(IShellFolder* pFolder, LPCITEMIDLIST pidl1, LPCITEMIDLIST pidl2)
    { return CompareIDs(pFolder, pidl1, pidl2) == 0; }
    // The folder's name of a child (SHGDN_ flags); FALSE when the folder gives none.
    static BOOL GetName(IShellFolder* pFolder, LPCITEMIDLIST pidl, DWORD dwFlags, CString& strName);
    // The absolute list's index in the system image list (SHGFI_SMALLICON, SHGFI_OPENICON ...),
    // -1 when the shell has none.
    static int GetItemIcon(LPCITEMIDLIST pidlAbsolute, UINT uFlags);
    // The absolute list of a shell folder (CSIDL_ value); the caller frees it.
    static LPITEMIDLIST GetSpecialFolderLocation(HWND hWndOwner, int nFolder);

    // Shows the shell's context menu of a child of the folder at the screen point and carries
    // out the command chosen; FALSE when the shell has no menu for it or nothing was chosen.
    BOOL ShowContextMenu(HWND hWnd, IShellFolder* pFolder, LPCITEMIDLIST pidlRelative, POINT ptScreen);

protected:
    IMalloc* m_pMalloc;
};
