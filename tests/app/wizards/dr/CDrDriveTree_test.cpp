// The drive tree of the disaster-recovery pages on its own: the tool's answer as disks and
// volumes with their keys, the check rules under real clicks on the check boxes and the space bar,
// the selection made from the checks, the checks made from a selection, and keys too long to keep.
#include "DrWizTestSupport.h"
#include "CDrDriveTree.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "WizardsIds.h"
#include <algorithm>

namespace {

// A page stand-in: owns the tree and routes its notifications and the check message as the pages do.
class CTreeHost : public CWnd
{
public:
    // The drive tree works on m_tree, so m_tree has to stay declared before m_drives: it is then
    // built first and destroyed last.
    CTreeHost() : m_drives(m_tree) {}
    ~CTreeHost() override
    {
        // The item data is freed while the tree window still exists, since its items are gone once
        // the window is destroyed.
        m_drives.FreeItemData();
        // If Make failed before the host had a window, there is nothing to destroy.
        if (GetSafeHwnd())
            DestroyWindow();
    }
    // Returns false as soon as a window cannot be created; SetUp asserts the result, so no test
    // runs on a half-made host.
    bool Make()
    {
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        // The window is shown because the tests click on check boxes and set the focus to the
        // tree.
        if (!CreateEx(0, cls, L"Drives", WS_POPUP | WS_VISIBLE, 100, 100, 420, 300, NULL, NULL))
            return false;
        if (!m_tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                           CRect(10, 10, 410, 290), this, IDC_DRWIZ_DRIVE_TREE))
            return false;
        m_tree.SetFont(CFont::FromHandle(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT))));
        // Called only after the tree has been created, as an image list can be set only on an
        // existing control.
        m_drives.SetImageList();
        return true;
    }
    CTreeCtrl m_tree;
    CDrDriveTree m_drives;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A tree view reports a click or a key before it changes the check box, so the rules for
        // disks and volumes cannot be applied in the notification. They are applied here, when the
        // check message brings the item in lParam.
        if (message == WM_DR_CHECK_CHANGED) {
            m_drives.OnCheckChanged(reinterpret_cast<HTREEITEM>(lParam));
            return 0;
        }
        if (message == WM_NOTIFY) {
            NMHDR* pHdr = reinterpret_cast<NMHDR*>(lParam);
            // Clicks count only when they come from this tree; the drive tree is given the host
            // window to work with.
            if (pHdr->hwndFrom == m_tree.GetSafeHwnd() && pHdr->code == static_cast<UINT>(NM_CLICK))
                m_drives.OnClick(this);
            if (pHdr->hwndFrom == m_tree.GetSafeHwnd() && pHdr->code == static_cast<UINT>(TVN_KEYDOWN))
                m_drives.OnKeyDown(this, reinterpret_cast<NMTVKEYDOWN*>(pHdr)->wVKey);
        }
        // Notifications go on to the base class after the drive tree has seen them; only the check
        // message ends here.
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class DriveTreeTest : public drtest::DrWizTest
{
protected:
    void SetUp() override
    {
        DrWizTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_host.Make());
    }
    // An answer file as the tool writes it (UTF-16 with its mark), with the lines given.
    std::wstring Answer(const std::wstring& lines)
    {
        const std::wstring text = L"\xFEFF[drobjects]\r\n" + lines;
        // The size is in bytes, two for each wide character: the mark, the section name and the
        // line end are 14 characters, so 28 bytes come before the given lines. Each call writes
        // the same file anew.
        const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        const std::wstring path = m_dir.Path() + L"\\answer.tmp";
        EXPECT_TRUE(vyxtest::WriteBytes(path, bytes));
        return path;
    }
    // Counts from 0 and gives NULL past the end. With two disks, Drive(2) steps to the second
    // disk, then to NULL, and returns that.
    HTREEITEM Drive(int n) const
    {
        HTREEITEM h = m_host.m_tree.GetRootItem();
        while (h != NULL && n-- > 0)
            h = m_host.m_tree.GetNextSiblingItem(h);
        return h;
    }
    // Walks the children of one disk in the same way; the disk itself must be there.
    HTREEITEM Volume(int nDrive, int n) const
    {
        HTREEITEM h = m_host.m_tree.GetChildItem(Drive(nDrive));
        while (h != NULL && n-- > 0)
            h = m_host.m_tree.GetNextSiblingItem(h);
        return h;
    }
    void ClickBox(HTREEITEM hItem) { drtest::ClickCheckBox(m_host.m_tree, hItem); }
    // The messages are sent straight to the control, so no message loop turns the key into a
    // character and WM_CHAR has to be sent too. The pump at the end lets the check message through
    // before the caller looks at the boxes.
    void SpaceOn(HTREEITEM hItem)
    {
        m_host.m_tree.SelectItem(hItem);
        m_host.m_tree.SetFocus();
        m_host.m_tree.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
        m_host.m_tree.SendMessage(WM_CHAR, L' ', 0);
        m_host.m_tree.SendMessage(WM_KEYUP, VK_SPACE, 0);
        vyxtest::PumpPending();
    }
    // Reads back what Collect put into the script. As the result is sorted, the lists it is
    // compared with must be written in sorted order.
    std::vector<std::wstring> Selection(CJobScript& script)
    {
        CStringArray list;
        script.GetSelectionList(list);
        std::vector<std::wstring> keys;
        for (INT_PTR i = 0; i < list.GetSize(); i++)
            keys.push_back(std::wstring(list[i]));
        std::sort(keys.begin(), keys.end());  // the selection's own order is not the tree's
        return keys;
    }
    bool Checked(HTREEITEM h) const { return m_host.m_drives.IsChecked(h) != FALSE; }

    vyxtest::TempDir m_dir;
    CTreeHost m_host;
};

// Each disk is DRVn and each volume DRVnVOLm, with the text shown under "all" and the identifier
// under "id". Disk 2 has an identifier but no text, so it tests that the text decides where the
// list ends.
const wchar_t kTwoDisks[] =
    L"DRV0.all=Disk 0: 500 GB\r\nDRV0.id=\\\\?\\disk#0\r\n"
    L"DRV0VOL0.all=C: System\r\nDRV0VOL0.id=\\\\?\\Volume{a}\\\r\n"
    L"DRV0VOL1.all=D: Data\r\nDRV0VOL1.id=\\\\?\\Volume{b}\\\r\n"
    L"DRV1.all=Disk 1: 1 TB\r\nDRV1.id=\\\\?\\disk#1\r\n"
    L"DRV1VOL0.all=E: Backup\r\nDRV1VOL0.id=\\\\?\\Volume{c}\\\r\n"
    L"DRV2.all=\r\nDRV2.id=\\\\?\\disk#2\r\n";  // an empty description ends the list

} // namespace

TEST_F(DriveTreeTest, TheAnswerBecomesDisksWithTheirVolumesAndKeys)
{
    m_host.m_drives.Fill(Answer(kTwoDisks).c_str());
    ASSERT_NE(nullptr, Drive(1));
    EXPECT_EQ(nullptr, Drive(2)) << "the list ends at the empty description";
    EXPECT_EQ(L"Disk 0: 500 GB", std::wstring(m_host.m_tree.GetItemText(Drive(0))));
    EXPECT_EQ(L"D: Data", std::wstring(m_host.m_tree.GetItemText(Volume(0, 1))));
    EXPECT_EQ(nullptr, Volume(1, 1));
    // A key is the disk number, for a volume also a point and its number, then "[" and the
    // identifier with every backslash turned into "|". Volume 1 of disk 0, \\?\Volume{b}\, thus
    // becomes 0.1[||?|Volume{b}|.
    struct { HTREEITEM item; const wchar_t* key; } keys[] = {
        {Drive(0), L"0[||?|disk#0"},
        {Volume(0, 0), L"0.0[||?|Volume{a}|"},
        {Volume(0, 1), L"0.1[||?|Volume{b}|"},
        {Drive(1), L"1[||?|disk#1"},
        {Volume(1, 0), L"1.0[||?|Volume{c}|"},
    };
    for (const auto& k : keys) {
        ASSERT_NE(nullptr, m_host.m_drives.GetKey(k.item));
        EXPECT_EQ(std::wstring(k.key), std::wstring(m_host.m_drives.GetKey(k.item)));
        EXPECT_FALSE(Checked(k.item)) << "nothing is checked after the enumeration";
    }
    EXPECT_TRUE(m_host.m_tree.GetItemState(Drive(0), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(m_host.m_tree.GetItemState(Drive(1), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(vyxtest::SaveTestShot(m_host.m_hWnd));
}

TEST_F(DriveTreeTest, ClicksOnTheBoxesFollowTheDiskAndVolumeRules)
{
    m_host.m_drives.Fill(Answer(kTwoDisks).c_str());
    CJobScript script;
    CString list;

    // A disk gives its state to its volumes; unchecking one volume unchecks the disk.
    ClickBox(Drive(0));
    EXPECT_TRUE(Checked(Drive(0)));
    EXPECT_TRUE(Checked(Volume(0, 0)));
    EXPECT_TRUE(Checked(Volume(0, 1)));
    // Collect returns the number of entries taken: one for the whole disk, although three boxes
    // are checked. In the script each key has a "+" in front.
    EXPECT_EQ(1, m_host.m_drives.Collect(script, list));
    EXPECT_EQ(std::vector<std::wstring>{L"+0[||?|disk#0"}, Selection(script)) << "a checked disk, not its volumes";
    // The readable list holds the item's text, followed by a line feed and a tab.
    EXPECT_EQ(L"Disk 0: 500 GB\n\t", std::wstring(list));
    ClickBox(Volume(0, 0));
    EXPECT_FALSE(Checked(Volume(0, 0)));
    EXPECT_FALSE(Checked(Drive(0)));
    EXPECT_TRUE(Checked(Volume(0, 1)));
    // The same script and list are used again, so this also shows that Collect replaces the
    // earlier selection: the disk's key is gone.
    EXPECT_EQ(1, m_host.m_drives.Collect(script, list));
    EXPECT_EQ(std::vector<std::wstring>{L"+0.1[||?|Volume{b}|"}, Selection(script));

    // Checking every volume one by one leaves the disk unchecked: each volume is taken.
    ClickBox(Volume(1, 0));
    EXPECT_FALSE(Checked(Drive(1)));
    ClickBox(Volume(0, 0));
    EXPECT_FALSE(Checked(Drive(0)));
    // Both volumes of disk 0 and the one of disk 1 are listed singly, because neither disk's own
    // box is checked.
    EXPECT_EQ(3, m_host.m_drives.Collect(script, list));
    EXPECT_EQ((std::vector<std::wstring>{L"+0.0[||?|Volume{a}|", L"+0.1[||?|Volume{b}|", L"+1.0[||?|Volume{c}|"}), Selection(script));

    // The space bar acts on the selected item as a click does.
    SpaceOn(Drive(1));
    // The volume of this disk was checked already; the first space checks the disk, the second
    // unchecks both.
    EXPECT_TRUE(Checked(Drive(1)));
    SpaceOn(Drive(1));
    EXPECT_FALSE(Checked(Drive(1)));
    EXPECT_FALSE(Checked(Volume(1, 0))) << "the disk took its volume with it";
    EXPECT_TRUE(vyxtest::SaveTestShot(m_host.m_hWnd));

    // Nothing checked: nothing selected, the earlier selection gone.
    ClickBox(Volume(0, 0));
    ClickBox(Volume(0, 1));
    // The two clicks above took away the last checks, those of disk 0's volumes, so the script and
    // the list must both come back empty.
    EXPECT_EQ(0, m_host.m_drives.Collect(script, list));
    EXPECT_TRUE(Selection(script).empty());
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DriveTreeTest, ASelectionChecksItsDisksAndVolumes)
{
    m_host.m_drives.Fill(Answer(kTwoDisks).c_str());
    m_host.m_drives.SetChecks(L"0[||?|disk#0");
    EXPECT_TRUE(Checked(Drive(0)));
    EXPECT_TRUE(Checked(Volume(0, 1)));
    // The volume is the only one on its disk, yet its key leaves the disk unchecked, as clicking
    // it would.
    m_host.m_drives.SetChecks(L"1.0[||?|Volume{c}|");
    EXPECT_TRUE(Checked(Volume(1, 0)));
    EXPECT_FALSE(Checked(Drive(1)));
    EXPECT_TRUE(Checked(Drive(0))) << "a key never unchecks";
    m_host.m_drives.SetChecks(L"0[||?|DISK#0");  // keys are compared exactly
    // NULL clears every check. The call is needed because disk 0 is still checked from before, so
    // a wrong match by the line above could not be seen.
    m_host.m_drives.SetChecks(NULL);
    for (HTREEITEM h : {Drive(0), Volume(0, 0), Volume(0, 1), Drive(1), Volume(1, 0)})
        EXPECT_FALSE(Checked(h));
    // Repeated on the cleared tree, where a comparison ignoring case would now show as a checked
    // disk.
    m_host.m_drives.SetChecks(L"0[||?|DISK#0");
    EXPECT_FALSE(Checked(Drive(0)));
}

TEST_F(DriveTreeTest, AnItemWhoseKeyIsTooLongCannotBeChosenAndSaysWhy)
{
    // Well beyond the 511 characters a key may have, for a disk as for a volume.
    const std::wstring longId(600, L'x');
    m_host.m_drives.Fill(Answer(L"DRV0.all=Disk 0\r\nDRV0.id=" + longId + L"\r\nDRV0VOL0.all=C:\r\nDRV0VOL0.id=\\\\?\\Volume{a}\\\r\n"
                                L"DRV0VOL1.all=Far\r\nDRV0VOL1.id=" + longId + L"\r\n").c_str());
    EXPECT_EQ(nullptr, m_host.m_drives.GetKey(Drive(0)));
    EXPECT_EQ(nullptr, m_host.m_drives.GetKey(Volume(0, 1)));
    // The state image number picks the check box picture, and 0 means none; an unchecked box would
    // not give 0.
    EXPECT_EQ(0u, m_host.m_tree.GetItemState(Drive(0), TVIS_STATEIMAGEMASK)) << "no check box";
    EXPECT_EQ(0u, m_host.m_tree.GetItemState(Volume(0, 1), TVIS_STATEIMAGEMASK));
    // The reason is taken from the language texts, so the test holds for whatever wording they
    // have.
    const std::wstring why(Language().Text(IDS_DRWIZ_KEY_TOO_LONG));
    ASSERT_FALSE(why.empty());
    EXPECT_EQ(L"Disk 0 " + why, std::wstring(m_host.m_tree.GetItemText(Drive(0))));
    // The volume with a short key keeps its plain text, though its disk cannot be chosen.
    EXPECT_EQ(L"C:", std::wstring(m_host.m_tree.GetItemText(Volume(0, 0))));
    // A key of exactly 511 characters is kept whole.
    const CString key511 = CDrDriveTree::MakeDriveKey(7, std::wstring(509, L'y').c_str());
    // The number 7 and "[" take two characters, so 509 more make 511. One more would make 512, and
    // then an empty key comes back instead of a shortened one.
    EXPECT_EQ(511, key511.GetLength());
    EXPECT_TRUE(CDrDriveTree::MakeDriveKey(7, std::wstring(510, L'y').c_str()).IsEmpty());

    // The space bar on such an item leaves it without a mark; the volume beside it is chosen alone.
    SpaceOn(Drive(0));
    EXPECT_EQ(0u, m_host.m_tree.GetItemState(Drive(0), TVIS_STATEIMAGEMASK));
    ClickBox(Volume(0, 0));
    CJobScript script;
    CString list;
    // Only the volume is taken; its disk, without a key, adds nothing to the selection.
    EXPECT_EQ(1, m_host.m_drives.Collect(script, list));
    EXPECT_EQ(std::vector<std::wstring>{L"+0.0[||?|Volume{a}|"}, Selection(script));
    EXPECT_TRUE(vyxtest::SaveTestShot(m_host.m_hWnd));
}
