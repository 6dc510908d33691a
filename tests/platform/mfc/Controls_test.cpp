// Every control class of the layer over a real control of a dialog template: what the class
// sets is what the control shows, and what the user does comes back through the class.
#include <gtest/gtest.h>
#include <afxcmn.h>
#include <string>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// A dialog with one wrapper object for each control under test. Its message handlers only count,
// so a test can tell a notification that arrived once from one that was lost or sent twice.
class CControlsDialog : public CDialog
{
public:
    CControlsDialog() : CDialog(IDD_TEST_CONTROLS) {}
    CButton m_button, m_check;
    CStatic m_static;
    CEdit m_edit;
    CComboBox m_combo;
    CComboBoxEx m_comboEx;
    CListBox m_list;
    CListCtrl m_listView;
    CTreeCtrl m_tree;
    CProgressCtrl m_progress;
    CSpinButtonCtrl m_spin;
    CDateTimeCtrl m_date;
    CSliderCtrl m_slider;
    CScrollBar m_scroll;
    CTabCtrl m_tab;
    // GoogleTest builds a new fixture, and with it a new dialog, for each test, so the counters
    // start at zero every time.
    int m_nButton = 0, m_nListChange = 0, m_nItemChanged = 0, m_nTreeSel = 0, m_nCombo = 0;

protected:
    // Ties each wrapper to the control with the given ID while the dialog is being created. Until
    // then the members have no window, and calls on them would have nothing to act on.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_CTL_BUTTON, m_button);
        DDX_Control(pDX, IDC_CTL_CHECK, m_check);
        DDX_Control(pDX, IDC_CTL_STATIC, m_static);
        DDX_Control(pDX, IDC_CTL_EDIT, m_edit);
        DDX_Control(pDX, IDC_CTL_COMBO, m_combo);
        DDX_Control(pDX, IDC_CTL_COMBOEX, m_comboEx);
        DDX_Control(pDX, IDC_CTL_LIST, m_list);
        DDX_Control(pDX, IDC_CTL_LISTVIEW, m_listView);
        DDX_Control(pDX, IDC_CTL_TREE, m_tree);
        DDX_Control(pDX, IDC_CTL_PROGRESS, m_progress);
        DDX_Control(pDX, IDC_CTL_SPIN, m_spin);
        DDX_Control(pDX, IDC_CTL_DATETIME, m_date);
        DDX_Control(pDX, IDC_CTL_SLIDER, m_slider);
        DDX_Control(pDX, IDC_CTL_SCROLL, m_scroll);
        DDX_Control(pDX, IDC_CTL_TAB, m_tab);
    }
    afx_msg void OnButton() { ++m_nButton; }
    afx_msg void OnListChange() { ++m_nListChange; }
    afx_msg void OnComboChange() { ++m_nCombo; }
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        NMLISTVIEW* p = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
        // List views send this notification for focus and check changes too. Counting only the
        // step from unselected to selected makes one user selection count once, and the
        // deselection of another item not at all.
        if ((p->uNewState & LVIS_SELECTED) && !(p->uOldState & LVIS_SELECTED))
            ++m_nItemChanged;
        *pResult = 0;
    }
    afx_msg void OnTreeSel(NMHDR*, LRESULT* pResult) { ++m_nTreeSel; *pResult = 0; }
    DECLARE_MESSAGE_MAP()
};

// Each entry joins a notification code and a control ID to a counter. A wrong code or ID here
// would leave that counter at zero and fail the test that reads it.
BEGIN_MESSAGE_MAP(CControlsDialog, CDialog)
    ON_BN_CLICKED(IDC_CTL_BUTTON, &CControlsDialog::OnButton)
    ON_LBN_SELCHANGE(IDC_CTL_LIST, &CControlsDialog::OnListChange)
    ON_CBN_SELCHANGE(IDC_CTL_COMBO, &CControlsDialog::OnComboChange)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_CTL_LISTVIEW, &CControlsDialog::OnItemChanged)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_CTL_TREE, &CControlsDialog::OnTreeSel)
END_MESSAGE_MAP()

class Controls : public testing::Test
{
protected:
    // The dialog is created modeless, so control returns to the test, which can then drive the
    // controls itself. A failed assertion in SetUp also keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_dlg.Create(IDD_TEST_CONTROLS)) << "error " << GetLastError(); }
    void TearDown() override
    {
        // The handle is null if Create failed, since GoogleTest runs TearDown even then.
        // Destroying the window here means it is gone before the wrapper members are destructed.
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
    }
    CControlsDialog m_dlg;
};

TEST_F(Controls, ButtonsStaticAndEdit)
{
    // The click is sent, not posted, so the handler has already run when Click returns and no
    // message loop is needed.
    m_dlg.m_button.Click();
    EXPECT_EQ(1, m_dlg.m_nButton);
    m_dlg.m_check.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, m_dlg.m_check.GetCheck());
    // The low four bits of the style hold the button type; the mask drops the other style bits
    // before the comparison.
    EXPECT_EQ(static_cast<UINT>(BS_AUTOCHECKBOX), m_dlg.m_check.GetButtonStyle() & 0x0F);
    m_dlg.m_static.SetWindowText(L"Shown");
    CString text;
    m_dlg.m_static.GetWindowText(text);
    EXPECT_EQ(L"Shown", text);

    m_dlg.m_edit.SetWindowText(L"Hello World");
    // The end of a selection is exclusive: 6 to 11 covers the five letters of "World", which
    // ReplaceSel then swaps for "There".
    m_dlg.m_edit.SetSel(6, 11);
    int start = 0, end = 0;
    m_dlg.m_edit.GetSel(start, end);
    EXPECT_EQ(6, start);
    EXPECT_EQ(11, end);
    m_dlg.m_edit.ReplaceSel(L"There");
    m_dlg.m_edit.GetWindowText(text);
    EXPECT_EQ(L"Hello There", text);
    // The limit applies to what the user types, not to text already present, so the 11 characters
    // are still there when the line is read below.
    m_dlg.m_edit.SetLimitText(5);
    EXPECT_EQ(5u, m_dlg.m_edit.GetLimitText());
    m_dlg.m_edit.SetReadOnly(TRUE);
    EXPECT_TRUE(m_dlg.m_edit.GetStyle() & ES_READONLY);
    WCHAR line[32];
    // The result is the number of characters copied. The buffer is not initialised, so the string
    // comparison that follows also depends on GetLine ending the text with a null.
    EXPECT_EQ(11, m_dlg.m_edit.GetLine(0, line, 32));
    EXPECT_STREQ(L"Hello There", line);
}

TEST_F(Controls, ListBoxAndComboBoxes)
{
    for (LPCTSTR item : {L"Gamma", L"Alpha", L"Beta"})
        m_dlg.m_list.AddString(item);
    EXPECT_EQ(3, m_dlg.m_list.GetCount());
    m_dlg.m_list.SetItemData(1, 4711);
    EXPECT_EQ(4711u, m_dlg.m_list.GetItemData(1));
    // A start of -1 searches the list from its beginning. Finding "Beta" at 2 also shows that the
    // items keep the order in which they were added.
    EXPECT_EQ(2, m_dlg.m_list.FindStringExact(-1, L"Beta"));
    // A list box sends no LBN_SELCHANGE when the program sets the selection itself, so the change
    // has to be made as a user would make it for the counter to move.
    ASSERT_TRUE(vyxtest::SelectItem(m_dlg.m_hWnd, IDC_CTL_LIST, 2));
    EXPECT_EQ(1, m_dlg.m_nListChange);
    CString text;
    m_dlg.m_list.GetText(m_dlg.m_list.GetCurSel(), text);
    EXPECT_EQ(L"Beta", text);
    m_dlg.m_list.DeleteString(0);
    EXPECT_EQ(2, m_dlg.m_list.GetCount());

    m_dlg.m_combo.AddString(L"Disk");
    m_dlg.m_combo.AddString(L"Tape");
    // Inserting at 0 puts "Online" ahead of the two items already added.
    m_dlg.m_combo.InsertString(0, L"Online");
    EXPECT_EQ(3, m_dlg.m_combo.GetCount());
    ASSERT_TRUE(vyxtest::SelectString(m_dlg.m_hWnd, IDC_CTL_COMBO, L"Tape"));
    EXPECT_EQ(1, m_dlg.m_nCombo);
    m_dlg.m_combo.GetLBText(m_dlg.m_combo.GetCurSel(), text);
    EXPECT_EQ(L"Tape", text);
    // Typing replaces the text in the edit part, so the combo box must be of a kind that has one.
    vyxtest::TypeText(m_dlg.m_hWnd, IDC_CTL_COMBO, L"Typed");
    m_dlg.m_combo.GetWindowText(text);
    EXPECT_EQ(L"Typed", text);

    COMBOBOXEXITEMW item = {};
    // The mask names the fields to be read; without its flag, the text or the item data would be
    // ignored. An index of -1 appends the item.
    item.mask = CBEIF_TEXT | CBEIF_LPARAM;
    item.iItem = -1;
    // The structure is also used to fetch text, so its pointer is not const. Inserting only reads
    // the string, which makes the cast acceptable for a literal.
    item.pszText = const_cast<LPWSTR>(L"Server share");
    item.lParam = 99;
    EXPECT_EQ(0, m_dlg.m_comboEx.InsertItem(&item));
    EXPECT_EQ(L"Server share", m_dlg.m_comboEx.GetItemText(0));
    EXPECT_EQ(99u, m_dlg.m_comboEx.GetItemData(0));
    EXPECT_NE(nullptr, m_dlg.m_comboEx.GetComboBoxCtrl());
    // DeleteItem returns the number of items left, so zero means success here.
    EXPECT_EQ(0, m_dlg.m_comboEx.DeleteItem(0)) << "no item left";
}

TEST_F(Controls, ListViewColumnsItemsSelectionAndChecks)
{
    CListCtrl& lv = m_dlg.m_listView;
    // The check box style comes first, because SetCheck and GetCheck below work on the state
    // images that this style creates.
    lv.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(lv.GetExtendedStyle() & LVS_EX_CHECKBOXES);
    EXPECT_EQ(0, lv.InsertColumn(0, L"Name", LVCFMT_LEFT, 80));
    EXPECT_EQ(1, lv.InsertColumn(1, L"Size", LVCFMT_RIGHT, 60));
    // The header control holds one item for each column, so its count confirms both insertions.
    EXPECT_EQ(2, lv.GetHeaderCtrl()->GetItemCount());
    EXPECT_EQ(60, lv.GetColumnWidth(1));
    lv.InsertItem(0, L"report.doc");
    // Column 0 is the item's own text; the other columns are subitems and can be set only once the
    // item exists.
    lv.SetItemText(0, 1, L"12 KB");
    lv.InsertItem(1, L"photo.jpg");
    lv.SetItemData(1, 0xBEEF);
    EXPECT_EQ(2, lv.GetItemCount());
    EXPECT_EQ(L"12 KB", lv.GetItemText(0, 1));
    EXPECT_EQ(0xBEEFu, lv.GetItemData(1));

    ASSERT_TRUE(vyxtest::SelectItem(m_dlg.m_hWnd, IDC_CTL_LISTVIEW, 1));
    EXPECT_EQ(1, m_dlg.m_nItemChanged) << "LVN_ITEMCHANGED routed with ON_NOTIFY";
    POSITION pos = lv.GetFirstSelectedItemPosition();
    ASSERT_NE(nullptr, pos);
    // Returns the selected index and moves pos to the next selected item. Only one item is
    // selected, so pos turns null.
    EXPECT_EQ(1, lv.GetNextSelectedItem(pos));
    EXPECT_EQ(nullptr, pos);
    EXPECT_EQ(1u, lv.GetSelectedCount());

    // Checking and selecting are separate states: item 1 is the selected one, yet item 0 becomes
    // checked and item 1 stays unchecked.
    lv.SetCheck(0, TRUE);
    EXPECT_TRUE(lv.GetCheck(0));
    EXPECT_FALSE(lv.GetCheck(1));
    LVFINDINFOW find = {};
    find.flags = LVFI_STRING;
    find.psz = L"photo.jpg";
    EXPECT_EQ(1, lv.FindItem(&find));
    // Deleting item 0 moves the later items up, so "photo.jpg" is now found at index 0.
    lv.DeleteItem(0);
    EXPECT_EQ(L"photo.jpg", lv.GetItemText(0, 0));
    EXPECT_TRUE(lv.DeleteAllItems());
    EXPECT_EQ(0, lv.GetItemCount());
}

TEST_F(Controls, TreeViewItemsRelativesAndChecks)
{
    CTreeCtrl& tv = m_dlg.m_tree;
    // The check box style is set once the control exists and before any item is added, as the tree
    // view requires for its check state to work properly.
    tv.ModifyStyle(0, TVS_CHECKBOXES);
    HTREEITEM hRoot = tv.InsertItem(L"C:");
    // Children are added after their earlier siblings, so "Documents" is the first child and
    // "Music" its next sibling.
    HTREEITEM hDocs = tv.InsertItem(L"Documents", hRoot);
    HTREEITEM hMusic = tv.InsertItem(L"Music", hRoot);
    tv.SetItemData(hMusic, 42);
    EXPECT_EQ(3u, tv.GetCount());
    EXPECT_EQ(hRoot, tv.GetRootItem());
    EXPECT_EQ(hDocs, tv.GetChildItem(hRoot));
    EXPECT_EQ(hMusic, tv.GetNextSiblingItem(hDocs));
    EXPECT_EQ(hRoot, tv.GetParentItem(hMusic));
    EXPECT_TRUE(tv.ItemHasChildren(hRoot));
    EXPECT_EQ(L"Music", tv.GetItemText(hMusic));
    EXPECT_EQ(42u, tv.GetItemData(hMusic));
    tv.SetItemText(hDocs, L"Papers");
    EXPECT_EQ(L"Papers", tv.GetItemText(hDocs));

    EXPECT_TRUE(tv.Expand(hRoot, TVE_EXPAND));
    EXPECT_TRUE(tv.GetItemState(hRoot, TVIS_EXPANDED) & TVIS_EXPANDED);
    // Unlike a list box, a tree view notifies its parent even when the program changes the
    // selection, so no helper is needed to move the counter.
    EXPECT_TRUE(tv.SelectItem(hMusic));
    EXPECT_EQ(hMusic, tv.GetSelectedItem());
    EXPECT_EQ(1, m_dlg.m_nTreeSel) << "TVN_SELCHANGED routed with ON_NOTIFY";
    tv.SetCheck(hMusic, TRUE);
    EXPECT_TRUE(tv.GetCheck(hMusic));
    EXPECT_FALSE(tv.GetCheck(hDocs));
    EXPECT_TRUE(tv.DeleteItem(hDocs));
    // The root and "Music" remain; deleting the root's first child leaves its sibling alone.
    EXPECT_EQ(2u, tv.GetCount());
    EXPECT_TRUE(tv.DeleteAllItems());
    EXPECT_EQ(0u, tv.GetCount());
}

TEST_F(Controls, RangesOfProgressSpinSliderAndScrollBar)
{
    m_dlg.m_progress.SetRange32(0, 200);
    m_dlg.m_progress.SetPos(50);
    // The offset is relative: 50 + 25 = 75, and one step of 10 then gives 85.
    m_dlg.m_progress.OffsetPos(25);
    // Starting at -1, a value outside the progress range, shows whether GetRange really wrote to
    // both variables.
    int lo = -1, hi = -1;
    m_dlg.m_progress.GetRange(lo, hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(200, hi);
    EXPECT_EQ(75, m_dlg.m_progress.GetPos());
    m_dlg.m_progress.SetStep(10);
    m_dlg.m_progress.StepIt();
    EXPECT_EQ(85, m_dlg.m_progress.GetPos());

    m_dlg.m_spin.SetRange32(-5, 500);
    m_dlg.m_spin.GetRange(lo, hi);
    EXPECT_EQ(-5, lo);
    EXPECT_EQ(500, hi);
    // A value below 1000 keeps a thousands separator out of the buddy's text, which is compared as
    // "321" below.
    m_dlg.m_spin.SetPos32(321);
    EXPECT_EQ(321, m_dlg.m_spin.GetPos32());
    EXPECT_EQ(::GetDlgItem(m_dlg.m_hWnd, IDC_CTL_SPINBUDDY), m_dlg.m_spin.GetBuddy()->GetSafeHwnd());
    EXPECT_EQ(L"321", vyxtest::GetText(m_dlg.m_hWnd, IDC_CTL_SPINBUDDY)) << "the buddy shows the position";

    m_dlg.m_slider.SetRange(10, 90, TRUE);
    m_dlg.m_slider.SetPos(95);
    EXPECT_EQ(90, m_dlg.m_slider.GetPos()) << "clamped to the range";
    m_dlg.m_slider.SetPageSize(20);
    EXPECT_EQ(20, m_dlg.m_slider.GetPageSize());
    m_dlg.m_slider.GetRange(lo, hi);
    EXPECT_EQ(10, lo);
    EXPECT_EQ(90, hi);

    // In order: size, mask, minimum 0, maximum 100, page 10, position 30 and the tracking
    // position, which the mask leaves out.
    SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 30, 0};
    m_dlg.m_scroll.SetScrollInfo(&si);
    EXPECT_EQ(30, m_dlg.m_scroll.GetScrollPos());
    // The thumb covers a whole page, so the highest position is 100 - (10 - 1) = 91.
    EXPECT_EQ(91, m_dlg.m_scroll.GetScrollLimit()) << "maximum less the page";
}

TEST_F(Controls, DateTimePickerTakesAndGivesDates)
{
    // 29 February exists only in leap years, so a conversion that lost a day or the year would
    // show up here.
    COleDateTime date(2024, 2, 29, 0, 0, 0);
    EXPECT_TRUE(m_dlg.m_date.SetTime(date));
    COleDateTime back;
    EXPECT_TRUE(m_dlg.m_date.GetTime(back));
    EXPECT_EQ(2024, back.GetYear());
    EXPECT_EQ(2, back.GetMonth());
    EXPECT_EQ(29, back.GetDay());
    CTime time(2023, 7, 14, 0, 0, 0);
    EXPECT_TRUE(m_dlg.m_date.SetTime(&time));
    CTime timeBack;
    // This overload returns the control's status code, not a BOOL as the COleDateTime one does, so
    // it is compared with GDT_VALID.
    EXPECT_EQ(static_cast<DWORD>(GDT_VALID), m_dlg.m_date.GetTime(timeBack));
    EXPECT_EQ(2023, timeBack.GetYear());
    EXPECT_EQ(7, timeBack.GetMonth());
    EXPECT_EQ(14, timeBack.GetDay());
    COleDateTime lo(2020, 1, 1, 0, 0, 0), hiDate(2030, 12, 31, 0, 0, 0);
    EXPECT_TRUE(m_dlg.m_date.SetRange(&lo, &hiDate));
    COleDateTime loBack, hiBack;
    // The returned flags tell which limits are set; both must be present for the two dates to mean
    // anything.
    EXPECT_EQ(static_cast<DWORD>(GDTR_MIN | GDTR_MAX), m_dlg.m_date.GetRange(&loBack, &hiBack));
    EXPECT_EQ(2020, loBack.GetYear());
    EXPECT_EQ(2030, hiBack.GetYear());
}

TEST_F(Controls, TabsImageListsAndToolTips)
{
    EXPECT_EQ(0, m_dlg.m_tab.InsertItem(0, L"First"));
    EXPECT_EQ(1, m_dlg.m_tab.InsertItem(1, L"Second"));
    EXPECT_EQ(2, m_dlg.m_tab.GetItemCount());
    m_dlg.m_tab.SetCurSel(1);
    EXPECT_EQ(1, m_dlg.m_tab.GetCurSel());

    CImageList images;
    // The strip is cut into 16-pixel images, 176 / 16 = 11, and pixels in the magenta mask colour
    // become transparent.
    ASSERT_TRUE(images.Create(IDB_TEST_BITMAP, 16, 1, RGB(255, 0, 255)));
    EXPECT_EQ(11, images.GetImageCount()) << "a 176-pixel strip of 16-pixel images";
    HICON hIcon = ::LoadIconW(NULL, IDI_INFORMATION);
    // Add returns the index of the new image. Indexes 0 to 10 are taken, so the icon gets 11,
    // which is also the index removed next.
    EXPECT_EQ(11, images.Add(hIcon));
    EXPECT_TRUE(images.Remove(11));
    EXPECT_EQ(11, images.GetImageCount());
    m_dlg.m_listView.SetImageList(&images, LVSIL_SMALL);
    EXPECT_EQ(&images, m_dlg.m_listView.GetImageList(LVSIL_SMALL)) << "the list's image list is the object that owns it";
    // The list view is told to let go of the image list before the handle is detached and
    // destroyed; otherwise it would keep a handle to a list that no longer exists.
    m_dlg.m_listView.SetImageList(NULL, LVSIL_SMALL);
    HIMAGELIST hDetached = images.Detach();
    EXPECT_EQ(nullptr, images.m_hImageList);
    EXPECT_EQ(11, ImageList_GetImageCount(hDetached)) << "a detached list lives on";
    // Detach hands ownership to the caller, so the CImageList destructor will not free the list
    // and it must be destroyed here.
    ImageList_Destroy(hDetached);

    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_dlg));
    // The button's window identifies the tool, so the same pointer must be used to read, change
    // and delete its text.
    EXPECT_TRUE(tips.AddTool(&m_dlg.m_button, L"Presses the button"));
    EXPECT_EQ(1, tips.GetToolCount());
    CString text;
    tips.GetText(text, &m_dlg.m_button);
    EXPECT_EQ(L"Presses the button", text);
    tips.UpdateTipText(L"Changed", &m_dlg.m_button);
    tips.GetText(text, &m_dlg.m_button);
    EXPECT_EQ(L"Changed", text);
    tips.SetMaxTipWidth(400);
    EXPECT_EQ(400, tips.GetMaxTipWidth());
    tips.DelTool(&m_dlg.m_button);
    EXPECT_EQ(0, tips.GetToolCount());
    tips.DestroyWindow();
}

TEST(Menus, LoadedMenuAnswersItsItemsAndStates)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_TEST_FRAME));
    // Only top-level entries are counted, so the commands inside the popup do not appear here.
    EXPECT_EQ(1u, menu.GetMenuItemCount());
    CMenu* pPopup = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(static_cast<UINT>(ID_TEST_VIEWCMD), pPopup->GetMenuItemID(0));
    CString text;
    // MF_BYCOMMAND looks the item up by its ID instead of its position, so the order of the
    // popup's items does not matter.
    pPopup->GetMenuString(ID_TEST_FRAMECMD, text, MF_BYCOMMAND);
    EXPECT_EQ(L"Frame command", text);
    pPopup->EnableMenuItem(ID_TEST_APPCMD, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(pPopup->GetMenuState(ID_TEST_APPCMD, MF_BYCOMMAND) & MF_GRAYED);
    pPopup->AppendMenu(MF_STRING, 0x9000, L"Added");
    // An appended item is last, and positions start at 0, hence the count less one.
    EXPECT_EQ(0x9000u, pPopup->GetMenuItemID(static_cast<int>(pPopup->GetMenuItemCount()) - 1));
    EXPECT_EQ(pPopup, CMenu::FromHandle(pPopup->m_hMenu)) << "the same wrapper for the same handle";
    // After Detach the wrapper no longer destroys the menu, so the test must. Destroying it takes
    // the submenu along, so pPopup may not be used beyond this point.
    HMENU hMenu = menu.Detach();
    EXPECT_TRUE(::IsMenu(hMenu));
    ::DestroyMenu(hMenu);
}

TEST(Gdi, DeviceContextsDrawWithTheirObjects)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, NULL, L"gdi", WS_POPUP, 0, 0, 100, 60, NULL, NULL));
    CClientDC dcWnd(&wnd);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(&dcWnd));
    CBitmap bitmap;
    // The bitmap is made compatible with the window's context, not the memory context. A new
    // memory context holds a monochrome bitmap, and a bitmap compatible with that would lose the
    // colours tested below.
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dcWnd, 40, 20));
    // The previous bitmap is kept so that it can be put back before the new one is deleted.
    CBitmap* pOld = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 40, 20, RGB(255, 255, 255));
    CBrush brush(RGB(0, 0, 255));
    CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    // The right and bottom edges are excluded, so the rectangle covers 5 to 14. Of the points read
    // below, x = 5 lies on the outline, x = 10 inside it and x = 30 on the white background.
    dc.Rectangle(5, 5, 15, 15);
    EXPECT_EQ(RGB(255, 0, 0), dc.GetPixel(5, 10)) << "the pen draws the outline";
    EXPECT_EQ(RGB(0, 0, 255), dc.GetPixel(10, 10)) << "the brush fills";
    EXPECT_EQ(RGB(255, 255, 255), dc.GetPixel(30, 10));
    CFont font;
    // The size is given in tenths of a point, so 100 asks for a 10-point font, scaled to the
    // resolution of this context.
    ASSERT_TRUE(font.CreatePointFont(100, L"MS Shell Dlg", &dc));
    dc.SelectObject(&font);
    const CSize extent = dc.GetTextExtent(L"Wide text");
    EXPECT_GT(extent.cx, 20);
    EXPECT_GT(extent.cy, 5);
    LOGFONTW lf;
    font.GetLogFont(&lf);
    EXPECT_LT(lf.lfHeight, 0) << "a point font asks for a character height";
    BITMAP bm;
    bitmap.GetBitmap(&bm);
    EXPECT_EQ(40, bm.bmWidth);
    // The original pen, brush and bitmap go back first, because GDI objects should not be deleted
    // while selected, and these locals are destroyed before the context declared ahead of them.
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOld);
    wnd.DestroyWindow();
}

} // namespace
