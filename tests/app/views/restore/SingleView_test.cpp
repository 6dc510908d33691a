// The single view of the restore pane over the synthetic-restore medium of the engine in the
// test's process: the dates of every complete session (without those older than the cut-off of
// "SyntheticRestore"), the slider choosing the point in time whose state is shown and restored,
// the version dialog and the range dialog of an object, and the mode kept across a restart.
#include "RestoreTestSupport.h"
#include "CObjectVersionInfo.h"
#include "CRestoreRanges.h"
#include "AppUtils.h"
#include "Profile.h"
#include "TestFiles.h"
#include "ViewsIds.h"

#include "VyxEngineCodes.h"
#include <time.h>

using namespace restoretest;

namespace {

// Runs the restore pane's single view against sessions stored straight through the engine.
// MakeBackups stores one file three times under three session times, and it has to run before
// OpenView, whose first activation loads the media. SwitchView(FALSE) then brings up the single
// view, and the tests read the date list, the slider, the script and the two dialogs. The times in
// m_times tie all this together: the same number is the stored set id, the item data of a date,
// the script's SessionLogicalId and the item data of a version row. Settings written to the
// configuration are put back to 0 in TearDown.
class SingleViewTest : public RestoreTest
{
protected:
    // A failed ASSERT in this helper leaves only the helper, so the calling test runs on with the
    // setting unwritten.
    void SetConfig(const char* section, const char* key, DWORD value)
    {
        HSVCPROFILE profile = NULL;
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
        SvcPutProfileDword(profile, section, key, value);
        SvcReleaseProfile(profile);
    }
    void TearDown() override
    {
        // A cut-off left at 15 days would take the 20-day-old session out of the dates of a later
        // test that expects three.
        SetConfig("SyntheticRestore", "days", 0);
        SetConfig("ui_mode", "IsSingleViewRestore", 0);
        RestoreTest::TearDown();
    }
    // Three backups of one tree: the file changes between them.
    void MakeBackups()
    {
        // The times are counted back from the clock, 86400 seconds to a day, so the sessions are
        // 20, 10 and 1 days old whenever the test runs. The cut-off test depends on these ages.
        const long now = static_cast<long>(_time64(NULL));
        // Oldest first, the order the tests expect in the date list, so an index here is also a
        // slider position as long as no date is cut off.
        m_times = {now - 20 * 86400, now - 10 * 86400, now - 86400};
        m_device = AddFolderDevice(L"disk");
        // The stored path lies in the test's own folder, because the restore test writes to that
        // very path and reads it back there.
        m_tree = m_dir.Path() + L"\\Tree";
        const wchar_t* names[] = {L"Monday", L"Tuesday", L"Wednesday"};
        const char* texts[] = {"the oldest state", "the middle state", "the newest state"};
        // Each session gets its time as set id, and the file's modification time grows by one
        // second per session (1500000000, 1500000001, 1500000002), so the three versions differ in
        // content and in time.
        for (int i = 0; i < 3; i++)
            StoreSession(m_device, L"Weekly", names[i], m_times[static_cast<size_t>(i)], {{m_tree + L"\\a.txt", texts[i]}}, 1500000000 + i);
    }
    int Dates() { return Pane().m_dates.GetCount(); }
    long DateAt(int i) { return static_cast<long>(Pane().m_dates.GetItemData(i)); }
    std::vector<std::wstring> TreeNames() { return PathNames(m_tree); }
    // Setting a trackbar's position from code tells its parent nothing. The notification that
    // follows a released mouse is therefore sent by hand, and as it is sent, not posted, the pane
    // has handled it on return.
    void MoveSlider(int nPos)
    {
        Pane().m_slider.SetPos(nPos);
        NMHDR hdr = {Pane().m_slider.m_hWnd, IDC_RESTORE_PANE_SLIDER, static_cast<UINT>(NM_RELEASEDCAPTURE)};
        Pane().SendMessage(WM_NOTIFY, IDC_RESTORE_PANE_SLIDER, reinterpret_cast<LPARAM>(&hdr));
    }
    JBR_DEVICE m_device = {};
    std::wstring m_tree;
    // The index is the age order: 0 is the oldest backup, 2 the newest.
    std::vector<long> m_times;
};

// Position 0 must change three things alike: the script's time, the folder tree shown and the
// bytes a real restore job brings back.
TEST_F(SingleViewTest, TheSliderChoosesThePointInTimeThatIsShownAndRestored)
{
    MakeBackups();
    OpenView();
    // FALSE asks for the single view and not for the media list; the next line makes sure of it,
    // since the checks after it mean nothing in the other mode.
    Pane().SwitchView(FALSE);
    ASSERT_TRUE(Pane().IsSingleView());
    ASSERT_EQ(3, Dates()) << "one date per session";
    EXPECT_EQ(m_times[0], DateAt(0));
    EXPECT_EQ(m_times[2], DateAt(2));
    EXPECT_EQ(2, Pane().m_slider.GetPos()) << "the newest state first";
    // The script already carries the newest time before the slider is touched, so a restore run at
    // once would take the state the label names.
    EXPECT_EQ(m_times[2], Pane().Script().SessionLogicalId);
    CString label;
    Pane().m_dateLabel.GetWindowText(label);
    EXPECT_NE(-1, label.Find(FormatDateTime(m_times[2])));
    EXPECT_EQ(2, Pane().m_dates.GetCurSel()) << "the date list shows the time the label names";
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Synthetic Restore"}) != NULL);
    EXPECT_FALSE(Pane().m_mediaList.IsWindowVisible());
    EXPECT_TRUE(Pane().m_slider.IsWindowVisible());

    MoveSlider(0);
    EXPECT_EQ(m_times[0], Pane().Script().SessionLogicalId) << "the store and the job follow the slider";
    HTREEITEM hTree = FindFolder(TreeNames());
    ASSERT_TRUE(hTree != NULL);
    Pane().m_folders.SelectItem(hTree);
    // Messages still waiting after the selection are handled before the row is looked up in the
    // object list.
    vyxtest::PumpPending();
    const int nRow = FindRow(L"a.txt");
    ASSERT_GE(nRow, 0);
    Pane().ToggleRow(nRow);
    Shot(m_pFrame->m_hWnd, L"single");

    // The file on disk gets a text that no session holds, so finding "the oldest state" there
    // later proves that the job wrote it.
    vyxtest::WriteBytes(m_tree + L"\\a.txt", "edited since");
    // The file just written is newer than the stored one, whose time is 1500000000; with this
    // setting that cannot decide whether it is replaced.
    Pane().Script().RestoreFileExist = OverwriteAlways;
    // The id has to be read before the job starts, because the wait below recognises the new log
    // by an id that differs from it.
    const long before = NewestLog().logId;
    m_pView->OnRunNow();
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId != before; }, vyxtest::budget::kJobMs, "the restore's log"));
    // The log's appearance does not show that the job is over, so the error count and the file are
    // read only once the engine is idle.
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(0, NewestLog().numErrors);
    EXPECT_EQ("the oldest state", vyxtest::ReadBytes(m_tree + L"\\a.txt")) << "the state at the first backup";
}

// Restore by date never offers a partial session's time as a whole state: its date says so, also
// in the label when it is the newest.
TEST_F(SingleViewTest, APartialSessionsDateSaysItIsPartial)
{
    MakeBackups();
    // One hour after the newest whole session makes this the last of four dates, index 3, and so
    // the one the slider starts on.
    const long partialTime = m_times[2] + 3600;
    // The store stays open through all the checks: closing it would end the partial state being
    // tested. It is closed in the last line.
    const SdsStore open = OpenPartialSession(m_device, L"Weekly", L"Thursday", partialTime);
    OpenView();
    Pane().SwitchView(FALSE);
    ASSERT_EQ(4, Dates());
    EXPECT_EQ(partialTime, DateAt(3));
    CString text;
    Pane().m_dates.GetLBText(3, text);
    EXPECT_EQ(std::wstring(FormatDateTime(partialTime)) + L" (partial backup)", text.GetString());
    Pane().m_dates.GetLBText(2, text);
    EXPECT_EQ(std::wstring(FormatDateTime(m_times[2])), text.GetString()) << "a whole session's date as it was";
    EXPECT_EQ(3, Pane().m_slider.GetPos());
    CString label;
    Pane().m_dateLabel.GetWindowText(label);
    EXPECT_NE(-1, label.Find(L"(partial backup)")) << vyxtest::U8(label.GetString());
    // The date list is wide enough to show the marked date whole.
    Pane().m_dates.SetCurSel(3);
    Pane().m_dates.GetLBText(3, text);
    // The text is measured in the combo box's own font, which must be selected into the device
    // context first, or the extent would be that of the default font.
    HWND combo = Pane().m_dates.m_hWnd;
    HDC dc = GetDC(combo);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &extent);
    // The former font goes back before the context is released, so the control's font is not left
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    RECT client = {};
    GetClientRect(combo, &client);
    // The width of a vertical scroll bar stands for the drop-down button, and 6 more pixels are
    // kept as spare room beside the text.
    EXPECT_LE(extent.cx + GetSystemMetrics(SM_CXVSCROLL) + 6, client.right) << "the marked date fits the closed list";
    Shot(m_pFrame->m_hWnd, L"partial-date");
    EXPECT_EQ(0u, Engine()->JbrSdsCloseDevice(open));
}

// The single view's controls lie side by side: the date list at the bottom right beside the mode
// text, which stops short of it along the pane's bottom.
TEST_F(SingleViewTest, NoControlOfTheSingleViewLiesOverAnother)
{
    MakeBackups();
    OpenView();
    Pane().SwitchView(FALSE);
    ASSERT_TRUE(Pane().IsSingleView());
    EXPECT_TRUE(Pane().m_dates.IsWindowVisible());
    // The frame is excepted because it surrounds the slider's controls and would count as lying
    // over each of them.
    EXPECT_EQ(std::vector<std::string>(), vyxtest::OverlappingChildren(Pane().m_hWnd, {IDC_RESTORE_PANE_FRAME}));
    CRect rcPane, rcText;
    Pane().GetWindowRect(&rcPane);
    Pane().m_modeText.GetWindowRect(&rcText);
    EXPECT_EQ(rcPane.bottom, rcText.bottom) << "the mode text along the pane's bottom";
}

// The media list, shown first, leaves nothing of itself on the screen where the single view's
// etched frame now lies: the frame's inside is the pane's background around the slider's controls.
TEST_F(SingleViewTest, TheMediaListLeavesNothingBehindTheSliderOnTheScreen)
{
    MakeBackups();
    OpenView();
    ASSERT_FALSE(Pane().IsSingleView());
    ASSERT_TRUE(Pane().m_mediaList.IsWindowVisible());
    // Capturing the list makes sure that it has been drawn before the switch; without that there
    // would be nothing it could leave behind.
    ASSERT_TRUE(vyxtest::CaptureWindow(Pane().m_mediaList.m_hWnd)) << "the media list painted first";
    Pane().SwitchView(FALSE);
    ASSERT_TRUE(Pane().IsSingleView());
    const vyxtest::Bitmap pane = vyxtest::CaptureWindow(Pane().m_hWnd);
    ASSERT_FALSE(pane.Empty()) << vyxtest::U8(pane.error);
    Shot(Pane().m_hWnd, L"single");
    CRect rcFrame;
    ::GetWindowRect(::GetDlgItem(Pane().m_hWnd, IDC_RESTORE_PANE_FRAME), &rcFrame);
    // The frame's rectangle comes in screen coordinates and is turned into the pane's, which the
    // loop uses as pixel positions in the captured picture.
    Pane().ScreenToClient(&rcFrame);
    // Three pixels on each side are dropped so that the etched line itself is not counted as
    // foreign colour.
    rcFrame.DeflateRect(3, 3);
    // The controls inside the frame paint their own places.
    std::vector<CRect> controls;
    for (int nId : {IDC_RESTORE_PANE_OLDER, IDC_RESTORE_PANE_NEWER, IDC_RESTORE_PANE_SLIDER, IDC_RESTORE_PANE_DATE}) {
        CRect rc;
        ::GetWindowRect(::GetDlgItem(Pane().m_hWnd, nId), &rc);
        Pane().ScreenToClient(&rc);
        controls.push_back(rc);
    }
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // A COLORREF keeps red in the lowest byte, while the captured pixels are compared with red in
    // the third. A face colour of red 212, green 208, blue 200 is 0x00C8D0D4 as a COLORREF and
    // becomes 0x00D4D0C8 here.
    const DWORD want = (static_cast<DWORD>(GetRValue(face)) << 16) | (static_cast<DWORD>(GetGValue(face)) << 8) | GetBValue(face);
    size_t others = 0, inside = 0;
    // Both loops also stop at the picture's edge, so a frame reaching beyond the capture is not
    // read outside it.
    for (int y = rcFrame.top; y < rcFrame.bottom && y < pane.height; y++)
        for (int x = rcFrame.left; x < rcFrame.right && x < pane.width; x++) {
            bool onControl = false;
            for (const CRect& rc : controls)
                onControl = onControl || rc.PtInRect(CPoint(x, y));
            if (onControl)
                continue;
            inside++;
            // The comparison adds 1 for a pixel of another colour and 0 otherwise.
            others += pane.At(x, y) != want;
        }
    // Without this floor an empty or fully covered frame would pass, as no pixel would have been
    // compared.
    ASSERT_GT(inside, 1000u);
    EXPECT_EQ(0u, others) << "pixels of another colour than the pane's inside the frame, of " << inside;
}

TEST_F(SingleViewTest, DatesOlderThanTheCutoffAreLeftOut)
{
    MakeBackups();
    // Written before the view opens, so the cut-off is in place when the pane loads its dates.
    SetConfig("SyntheticRestore", "days", 15);  // the first backup is 20 days old
    OpenView();
    Pane().SwitchView(FALSE);
    ASSERT_EQ(2, Dates());
    // With the 20-day-old session gone the indexes shift by one: date 0 is now the 10-day-old
    // session, m_times[1].
    EXPECT_EQ(m_times[1], DateAt(0));
    // The cut-off is a point in time, not a number of days; at 15 days back it lies after
    // m_times[0].
    EXPECT_GT(Pane().GetCutoff(), m_times[0]);
    EXPECT_EQ(Pane().GetCutoff(), Pane().Script().MediaLogicalId) << "the job's cut-off";
}

TEST_F(SingleViewTest, TheModeComesBackAfterARestart)
{
    MakeBackups();
    OpenView();
    Pane().SwitchView(FALSE);
    m_pView->OnViewActivated();  // reads the stored mode first (media view), keeps the single view
    m_pFrame->DestroyWindow();   // the pane writes its mode as it goes
    // The frame and its view are gone after DestroyWindow, so both pointers are cleared before
    // OpenView sets them anew; nothing may use the old ones.
    m_pFrame = NULL;
    m_pView = NULL;
    // The first activation is remembered beyond the life of one view. Within one process it has to
    // be reset for the new view to start as it does after a restart.
    CRestoreView::ResetFirstActivation();
    OpenView();
    EXPECT_TRUE(Pane().IsSingleView()) << "IsSingleViewRestore brought it back";
    EXPECT_EQ(3, Dates());
}

TEST_F(SingleViewTest, TheVersionDialogListsEveryVersionAndKeepsTheChecks)
{
    MakeBackups();
    OpenView();
    Pane().SwitchView(FALSE);
    HTREEITEM hTree = FindFolder(TreeNames());
    ASSERT_TRUE(hTree != NULL);
    Pane().m_folders.SelectItem(hTree);
    vyxtest::PumpPending();
    const int nRow = FindRow(L"a.txt");
    ASSERT_GE(nRow, 0);
    // Each row's item data is a pointer to its RestoreObject, whose id names the file to the
    // version dialog.
    RestoreObject* pObject = reinterpret_cast<RestoreObject*>(Pane().m_objects.GetItemData(nRow));
    const CString path = Pane().GetRowPath(nRow);
    // Choices kept by an earlier dialog go first; otherwise they, and not the version shown, would
    // decide the checks seen on opening.
    CRestoreSettings::DeleteVersionFile();
    int rows = 0, oldestRow = -1;
    {
        CObjectVersionInfo dlg(Pane().GetStore(), pObject->id, path, 0, L"", 0, 0xFFFFFFFF, NULL);
        dlg.m_bSelected = TRUE;
        // DoModal does not return until the dialog closes, so the driver is set up beforehand and
        // its function works inside the open dialog, leaving its findings in the captured
        // variables.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            CListCtrl* pList = static_cast<CListCtrl*>(pDlg->GetDlgItem(IDC_OBJECT_VERSIONS_LIST));
            rows = pList->GetItemCount();
            for (int i = 0; i < rows; i++) {
                // Rows are told apart by the time in their item data, so the test does not depend
                // on the order in which the dialog lists them.
                const long t = static_cast<long>(pList->GetItemData(i));
                EXPECT_EQ(t == m_times[2], pList->GetCheck(i) != FALSE) << "a marked file: the version shown is checked, row " << i;
                if (t == m_times[0])
                    oldestRow = i;
            }
            for (int i = 0; i < rows; i++)
                pList->SetCheck(i, i == oldestRow);
            Shot(pDlg->m_hWnd, L"versions");
            pDlg->SendMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_TRUE(dlg.m_bSelected);
    }
    EXPECT_EQ(3, rows) << "every backup of the file";
    ASSERT_GE(oldestRow, 0);
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_DATA, "verinfo.tmp", &profile));
    DWORD cnt = 0, max = 0, first = 0;
    ProfileGetDword(profile, path, L"cnt", cnt);
    ProfileGetDword(profile, path, L"max", max);
    // The entry is named after the row, not after a running count of checks: with the oldest
    // version in row 2 the name is "Version.2", though only one version is checked.
    ProfileGetDword(profile, path, (L"Version." + std::to_wstring(oldestRow)).c_str(), first);
    SvcReleaseProfile(profile);
    EXPECT_EQ(1u, cnt);
    EXPECT_EQ(3u, max);
    EXPECT_EQ(static_cast<DWORD>(m_times[0]), first) << "the oldest version, checked in its row";
    // Opened again, the dialog shows the checks it kept; unchecking all clears the selected flag.
    {
        CObjectVersionInfo dlg(Pane().GetStore(), pObject->id, path, 0, L"", 0, 0xFFFFFFFF, NULL);
        dlg.m_bSelected = TRUE;
        bool oldestChecked = false;
        int checked = 0;
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            CListCtrl* pList = static_cast<CListCtrl*>(pDlg->GetDlgItem(IDC_OBJECT_VERSIONS_LIST));
            for (int i = 0; i < pList->GetItemCount(); i++)
                if (pList->GetCheck(i)) {
                    ++checked;
                    oldestChecked = i == oldestRow;
                }
            for (int i = 0; i < pList->GetItemCount(); i++)
                pList->SetCheck(i, FALSE);
            pDlg->SendMessage(WM_COMMAND, IDOK);
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        // One check in all, together with oldestChecked, means that the oldest version's row is
        // the only one checked.
        EXPECT_EQ(1, checked);
        EXPECT_TRUE(oldestChecked);
        EXPECT_FALSE(dlg.m_bSelected) << "no version checked: the file is no longer marked";
    }
}

TEST_F(SingleViewTest, TheRangeDialogLoadsTheBackupTimesOnceAndHandsTheChoiceToThePane)
{
    MakeBackups();
    OpenView();
    Pane().SwitchView(FALSE);
    HTREEITEM hTree = FindFolder(TreeNames());
    ASSERT_TRUE(hTree != NULL);
    RestoreObject* pObject = reinterpret_cast<RestoreObject*>(Pane().m_folders.GetItemData(hTree));
    int entries = 0, entriesAgain = 0;
    // The pane is handed to the dialog, and the range members checked at the end are read from it
    // after OK.
    CRestoreRanges dlg(Pane().GetStore(), pObject->id, Pane().GetFolderPath(hTree), &Pane(), NULL);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        EXPECT_FALSE(pDlg->GetDlgItem(IDC_RESTORE_RANGES_LIST)->IsWindowVisible()) << "mode off: no range controls";
        // On, off and on again: the second switching on would show any entries being added twice.
        for (int id : {IDC_RESTORE_RANGES_MODE_ON, IDC_RESTORE_RANGES_MODE_OFF, IDC_RESTORE_RANGES_MODE_ON}) {
            vyxtest::SetCheck(pDlg->m_hWnd, IDC_RESTORE_RANGES_MODE_OFF, id == IDC_RESTORE_RANGES_MODE_OFF ? BST_CHECKED : BST_UNCHECKED);
            vyxtest::SetCheck(pDlg->m_hWnd, IDC_RESTORE_RANGES_MODE_ON, id == IDC_RESTORE_RANGES_MODE_ON ? BST_CHECKED : BST_UNCHECKED);
            // The buttons are set before the click is reported, so the dialog's handler finds the
            // new state when it runs.
            pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pDlg->GetDlgItem(id)->m_hWnd));
            // The count is taken at the first switching on and then left alone, to be compared
            // with the one read after the last.
            if (entries == 0)
                entries = static_cast<int>(pDlg->SendDlgItemMessage(IDC_RESTORE_RANGES_LIST, LB_GETCOUNT));
        }
        entriesAgain = static_cast<int>(pDlg->SendDlgItemMessage(IDC_RESTORE_RANGES_LIST, LB_GETCOUNT));
        EXPECT_TRUE(pDlg->GetDlgItem(IDC_RESTORE_RANGES_LIST)->IsWindowVisible());
        vyxtest::SetCheck(pDlg->m_hWnd, IDC_RESTORE_RANGES_TYPE_STATE, BST_UNCHECKED);
        vyxtest::SetCheck(pDlg->m_hWnd, IDC_RESTORE_RANGES_TYPE_ONLY, BST_CHECKED);
        // Of three entries, index 1 is the middle time whether the list runs upwards or downwards.
        pDlg->SendDlgItemMessage(IDC_RESTORE_RANGES_LIST, LB_SETCURSEL, 1);
        Shot(pDlg->m_hWnd, L"ranges");
        pDlg->SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(3, entries) << "every backup time of the folder, once each";
    EXPECT_EQ(entries, entriesAgain) << "loaded once, nothing repeated";
    EXPECT_EQ(1, Pane().m_bRangeMode);
    EXPECT_EQ(JBR_RANGE_ONLY_AT, Pane().m_nRangeType);
    EXPECT_EQ(static_cast<DWORD>(m_times[1]), Pane().m_nRangeDate) << "the second entry: the older of the two";
}

} // namespace
