// The real imaging tool as the wizards' tests ask it.
#include "RealImagingTool.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"
#include <gtest/gtest.h>

namespace drtest {

namespace {

// Gives an empty string when the section, key or file is missing, and the callers below rely on
// that to find the end of a list. The buffer holds 1023 characters and the terminator; a longer
// value is cut.
std::wstring Read(const wchar_t* section, const std::wstring& key, const std::wstring& file)
{
    std::vector<wchar_t> value(1024, L'\0');
    ::GetPrivateProfileStringW(section, key.c_str(), L"", value.data(), 1024, file.c_str());
    return value.data();
}

// Turns a tool id into the form the drive tree's keys have: "a\b" becomes "a|b". The parameter is
// a copy, so the caller's string stays as it was.
std::wstring Bars(std::wstring id)
{
    for (wchar_t& c : id)
        if (c == L'\\')
            c = L'|';
    return id;
}

// A hand-off file of the tests' own, UTF-16 as the application writes it.
std::wstring HandOff(const vyxtest::TempDir& dir, const std::wstring& lines)
{
    // The byte order mark makes the profile functions read the file as Unicode. The section header
    // is already here, so callers pass only key=value lines, each ended by \r\n.
    const std::wstring text = L"\xFEFF[drparams]\r\n" + lines;
    return dir.WriteFile(L"drparams.tmp", std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
}

} // namespace

std::wstring RealTool()
{
    return vyxtest::ProgramPath(sizeof(void*) == 8 ? L"DR\\Rekovo64.exe" : L"DR\\Rekovo.exe");
}

bool InstallImagingEngine()
{
    return vyxtest::RunProgram(RealTool(), L"-install") == 0;
}

void UninstallImagingEngine()
{
    vyxtest::RunProgram(RealTool(), L"-uninstall");
}

bool operator==(const Listed& a, const Listed& b)
{
    return a.text == b.text && a.key == b.key && a.level == b.level;
}

std::wstring WithoutUsedSpace(const std::wstring& text)
{
    const std::wstring used = L" used";
    const size_t comma = text.rfind(L", ");
    // The size test must come before compare: for a text shorter than the suffix the subtraction
    // would wrap round and compare would throw. "Data, 500 GB, 230 GB used" gives "Data, 500 GB",
    // as only the last comma counts; a text without the suffix comes back whole.
    if (comma == std::wstring::npos || text.size() < used.size() || text.compare(text.size() - used.size(), used.size(), used) != 0)
        return text;
    return text.substr(0, comma);
}

std::vector<Listed> ToolsDisks()
{
    vyxtest::TempDir dir;
    const std::wstring file = HandOff(dir, L"command=2\r\nsyncsend=e\r\n");
    // The path is quoted so that a space in it does not split the argument. The tool writes its
    // answer into the same file, so the directory has to outlive the reads below.
    EXPECT_EQ(0u, vyxtest::RunProgram(RealTool(), L"-input \"" + file + L"\""));
    EXPECT_EQ(L"e", Read(L"drparams", L"syncrecv", file)) << "the tool answered";
    std::vector<Listed> listed;
    // Disks are numbered from 0 without a stored count; the first one with no text ends the list,
    // and so do the volumes of each disk.
    for (int d = 0;; d++) {
        const std::wstring disk = L"DRV" + std::to_wstring(d);
        const std::wstring text = Read(L"drobjects", disk + L".all", file);
        if (text.empty())
            break;
        // The key is the position, a bracket that is never closed, and the id: disk 0 starts with
        // "0[", its second volume with "0.1[".
        listed.push_back({text, std::to_wstring(d) + L"[" + Bars(Read(L"drobjects", disk + L".id", file)), 0});
        for (int v = 0;; v++) {
            const std::wstring volume = disk + L"VOL" + std::to_wstring(v);
            const std::wstring volumeText = Read(L"drobjects", volume + L".all", file);
            if (volumeText.empty())
                break;
            // Volumes follow their own disk directly, the same order in which TreeItems walks the
            // tree, so the two lists can be compared index by index.
            listed.push_back({volumeText, std::to_wstring(d) + L"." + std::to_wstring(v) + L"[" + Bars(Read(L"drobjects", volume + L".id", file)), 1});
        }
    }
    return listed;
}

std::wstring ImageType(const std::wstring& image)
{
    vyxtest::TempDir dir;
    const std::wstring file = HandOff(dir, L"command=1\r\nsyncsend=t\r\nbasimg=" + image + L"\r\n");
    EXPECT_EQ(0u, vyxtest::RunProgram(RealTool(), L"-input \"" + file + L"\""));
    return Read(L"drparams", L"imgtype", file);
}

std::vector<Listed> TreeItems(CTreeCtrl& tree, const CDrDriveTree& drives)
{
    std::vector<Listed> items;
    auto add = [&](HTREEITEM h, int level) {
        // An item without a key is listed with an empty one, since a std::wstring must not be
        // built from NULL.
        LPCTSTR key = drives.GetKey(h);
        items.push_back({std::wstring(tree.GetItemText(h)), key != NULL ? std::wstring(key) : std::wstring(), level});
    };
    for (HTREEITEM hDisk = tree.GetRootItem(); hDisk != NULL; hDisk = tree.GetNextSiblingItem(hDisk)) {
        add(hDisk, 0);
        for (HTREEITEM hVolume = tree.GetChildItem(hDisk); hVolume != NULL; hVolume = tree.GetNextSiblingItem(hVolume))
            add(hVolume, 1);
    }
    return items;
}

HTREEITEM FindVolume(CTreeCtrl& tree, const wchar_t* pszLetter)
{
    for (HTREEITEM hDisk = tree.GetRootItem(); hDisk != NULL; hDisk = tree.GetNextSiblingItem(hDisk))
        for (HTREEITEM hVolume = tree.GetChildItem(hDisk); hVolume != NULL; hVolume = tree.GetNextSiblingItem(hVolume))
            if (std::wstring(tree.GetItemText(hVolume)).find(pszLetter) != std::wstring::npos)
                return hVolume;
    return NULL;
}

void ClickCheckBox(CTreeCtrl& tree, HTREEITEM hItem)
{
    // An item scrolled out of view or under a collapsed parent has no rectangle, and GetItemRect
    // below would fail.
    tree.EnsureVisible(hItem);
    CRect rc;
    ASSERT_TRUE(tree.GetItemRect(hItem, &rc, TRUE));
    CPoint pt(rc.left - 8, rc.CenterPoint().y);
    // TRUE above gave the rectangle of the text alone, and the check box lies to its left. The
    // scan goes left pixel by pixel until the hit test reports this item's state icon; if none is
    // found, the guess of 8 pixels stays.
    for (int x = rc.left; x > 0; x--) {
        UINT flags = 0;
        if (tree.HitTest(CPoint(x, pt.y), &flags) == hItem && (flags & TVHT_ONITEMSTATEICON)) {
            pt.x = x;
            break;
        }
    }
    CPoint screen = pt;
    // The tree's points are relative to its client area, while SetCursorPos takes screen
    // coordinates.
    tree.ClientToScreen(&screen);
    ASSERT_TRUE(::SetCursorPos(screen.x, screen.y));
    ASSERT_TRUE(vyxtest::ClickTreeItem(tree.GetSafeHwnd(), hItem, TVHT_ONITEMSTATEICON));
    vyxtest::PumpPending();
}

} // namespace drtest
