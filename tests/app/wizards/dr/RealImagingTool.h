#pragma once
// The real imaging tool of the build's program folder, as the wizards' tests ask it on the
// imaging engine's test drives: its path, the imaging engine's service it installs and removes,
// the disks and volumes it reports of this computer with the selection keys a drive tree makes of
// them, the type it reads from an image, and a drive tree of a wizard page as the user reads it
// and clicks it. Tests of the real tool hold the resource lock of the test drives.
#include "dr/CDrDriveTree.h"
#include <string>
#include <vector>

namespace drtest {

// <program folder>\DR\Rekovo64.exe (Rekovo.exe in a 32-bit build).
std::wstring RealTool();
// The tool's -install (the imaging engine's service started): true when it answered 0.
bool InstallImagingEngine();
void UninstallImagingEngine();

// One disk or volume: its text and its selection key; level 0 a disk, 1 a volume.
struct Listed
{
    std::wstring text;
    std::wstring key;
    int level;
};
bool operator==(const Listed& a, const Listed& b);

// A disk's or volume's text without the space used on it (", 230 GB used"), which changes while
// other programs write to the drives the test drives share their disk with.
std::wstring WithoutUsedSpace(const std::wstring& text);
// The disks and volumes the tool reports (command 2 of the hand-off), in its order.
std::vector<Listed> ToolsDisks();
// The image type the tool reads from an image ("0" used sectors; empty when it reads none).
std::wstring ImageType(const std::wstring& image);
// Every disk and volume of a page's drive tree with its text and key, in the tree's order.
std::vector<Listed> TreeItems(CTreeCtrl& tree, const CDrDriveTree& drives);
// The volume item whose text holds the letter, as "(R:)"; NULL when there is none.
HTREEITEM FindVolume(CTreeCtrl& tree, const wchar_t* pszLetter);
// A real click on an item's check box: the cursor there (the page reads the click's position),
// then the button down and up.
void ClickCheckBox(CTreeCtrl& tree, HTREEITEM hItem);

} // namespace drtest
