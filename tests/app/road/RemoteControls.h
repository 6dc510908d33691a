#pragma once
// Reading the common controls of another program (the real main application) from a test: their
// messages carry pointers, which point into the other program's memory, so the structures are
// written to and read from memory allocated there. Also the other program's windows found by
// process, class and id.
#include <windows.h>
#include <commctrl.h>
#include <string>
#include <vector>

namespace roadtest {

// A block of memory in the process that owns the window, freed at the end of the scope.
class RemoteMemory
{
public:
    RemoteMemory(HWND hWnd, size_t size);
    ~RemoteMemory();
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    bool Valid() const { return m_pBase != NULL; }
    BYTE* At(size_t offset) const { return m_pBase + offset; }
    bool Write(size_t offset, const void* data, size_t size) const;
    bool Read(size_t offset, void* data, size_t size) const;

private:
    HANDLE m_hProcess;
    BYTE* m_pBase;
};

// The shown top-level windows of the process (class NULL: any; title NULL: any).
std::vector<HWND> TopWindows(DWORD pid, const wchar_t* cls = NULL, const wchar_t* title = NULL);
// The shown descendant of hParent with the id (and class, when given); NULL when there is none.
HWND ShownChild(HWND hParent, int id, const wchar_t* cls = NULL);
// The first shown descendant of the class whose text is exactly text.
HWND ChildWithText(HWND hParent, const wchar_t* cls, const std::wstring& text);

// Tabs: the captions and an item's rectangle (client coordinates of the tab control).
std::vector<std::wstring> TabCaptions(HWND hTab);
bool TabRect(HWND hTab, int nItem, RECT& rc);

// Trees.
std::wstring TreeText(HWND hTree, HTREEITEM hItem);
HTREEITEM TreeChild(HWND hTree, HTREEITEM hParent, const std::wstring& text);  // hParent TVI_ROOT: the roots
std::vector<std::wstring> TreeChildren(HWND hTree, HTREEITEM hParent);
bool TreeExpanded(HWND hTree, HTREEITEM hItem);
// A point of the item's part (TVHT_ONITEMBUTTON, TVHT_ONITEMSTATEICON, TVHT_ONITEMLABEL).
bool TreePoint(HWND hTree, HTREEITEM hItem, UINT nHitPart, POINT& pt);

// List views.
int ListCount(HWND hList);
std::wstring ListText(HWND hList, int nItem, int nSubItem = 0);
int ListFind(HWND hList, const std::wstring& text);  // by the first column, -1 when there is none
bool ListPoint(HWND hList, int nItem, POINT& pt);    // the middle of the item's label

// Combo box items (standard messages: the system carries their texts between programs).
int ComboFind(HWND hCombo, const std::wstring& text);

} // namespace roadtest
