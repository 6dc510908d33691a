#pragma once
// The record each tree and list item of a selection pane carries: what kind of item it is, its
// shell or engine identity, its file data (list items) and its name, which is the item's
// selection path. Allocated with the shell's task allocator, sized by its name, and freed with
// the control's item.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include "JbrRecords.h"

enum SelectionPaneItemKind
{
    SELITEM_FILTER = 0,   // a predefined filter
    SELITEM_SHELL = 1,    // a folder or file of the shell namespace
    SELITEM_PLUGIN = 2,   // an object of an engine plug-in
    SELITEM_DEVICE = 3    // an engine device or an object stored on it
};

struct SelectionPaneItem
{
    BYTE hasPath;               // 1: name is the full selection path; 0: a shell folder without one
    DWORD kind;                 // SelectionPaneItemKind
    HTREEITEM hTreeItem;        // 0 for list items
    DWORD shellAttributes;      // SFGAO_ bits
    DWORD fileAttributes;       // FILE_ATTRIBUTE_ bits
    FILETIME creationTime;
    FILETIME lastWriteTime;
    FILETIME lastAccessTime;
    ULONGLONG size;
    BYTE fileFound;             // list items: the file data above came from the file system
    // Shell items
    LPITEMIDLIST pidlRelative;  // relative to the parent folder
    LPITEMIDLIST pidlAbsolute;
    IShellFolder* pParentFolder;  // one reference; none for the top item
    // Plug-in objects, devices and stored objects
    BYTE storeRoot;             // 1 for a device item
    Instance hSDD;              // the device's handle (device items)
    SdsId objectId;             // the device's or the object's identifier
    WCHAR name[1];              // zero-terminated, the record is allocated with its length

    // A new zeroed record holding the name; NULL when the allocator fails.
    static SelectionPaneItem* Allocate(DWORD kind, LPCWSTR lpszName);
    // Releases the folder and both identifier lists and frees the record (null does nothing).
    static void Free(SelectionPaneItem* pItem);
};
