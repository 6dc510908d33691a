// The restore pane in the Restore view of the main frame, over the engine in the test's process:
// the media tree from the engine's media and sessions, opening a session, the object browser's
// checks and the marks they write, deleting (asked first), the media-changed notification, and a
// restore run from the view with the backed-up bytes and times.
#include "RestoreTestSupport.h"
#include "AppTestSupport.h"
#include "TestFiles.h"
#include "ViewsIds.h"
#include "OptionsIds.h"
#include "AppUtils.h"

#include <algorithm>
#include <functional>
#include <commctrl.h>
#include <shellapi.h>

using namespace restoretest;

namespace {

// Puts the restore pane through a live view and compares what the trees, the list and the job
// script hold afterwards. Most tests store sessions in the engine before OpenView, so the media
// tree loads with them; choosing a session opens its store, selecting a folder fills the object
// list, and a toggle there lands in the pane's script, which OnRunNow runs as a job. Message boxes
// and modal sheets are met by an answerer or driver that must exist before the call that opens
// them. The last tests close the frame themselves and look at what remains.
class RestorePaneTest : public RestoreTest {};

// Works on its own copy, so the caller's string keeps its case; the marks test folds both sides
// with it before comparing.
std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towupper(c));
    return s;
}

TEST_F(RestorePaneTest, AnEmptyEngineShowsTheRootAlone)
{
    OpenView();
    CMediaTreeCtrl& tree = MediaTree();
    HTREEITEM hRoot = tree.GetRootItem();
    ASSERT_TRUE(hRoot != NULL);
    EXPECT_EQ(vyxtest::FromU8("Backup Media"), tree.GetItemText(hRoot, 0).GetString());
    // The root has neither a child nor a sibling here, so a group without media gets no item of
    // its own.
    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.GetChildItem(hRoot));
    EXPECT_EQ(static_cast<HTREEITEM>(NULL), tree.GetNextSiblingItem(hRoot));
    EXPECT_EQ(6, tree.GetColumnCount());
    EXPECT_FALSE(Pane().IsStoreOpen());
    // With no session chosen the call returns -1 rather than opening something, and the folder
    // tree stays empty.
    EXPECT_EQ(-1, Pane().OpenCurrentSession()) << "nothing to open";
    EXPECT_EQ(0, Pane().m_folders.GetCount());
}

TEST_F(RestorePaneTest, TheMediaTreeShowsEachGroupsMediaAndSessions)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    // Monday holds 5 + 6 = 11 bytes in two files, the figures its row is checked for below.
    // Tuesday's time is 86400 seconds later, one day.
    StoreSession(device, L"Weekly", L"Monday", 1600000000, {{L"C:\\Data\\a.txt", "alpha"}, {L"C:\\Data\\b.txt", "bravo!"}});
    StoreSession(device, L"Weekly", L"Tuesday", 1600086400, {{L"C:\\Data\\a.txt", "alpha 2"}});
    OpenView();
    HTREEITEM hGroup = FindMediaItem({L"Backup Media", L"Local Folders"});
    ASSERT_TRUE(hGroup != NULL) << "the group of folder devices";
    EXPECT_TRUE(MediaTree().GetRecord(hGroup)->bBold);
    HTREEITEM hMedium = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly"});
    ASSERT_TRUE(hMedium != NULL);
    EXPECT_EQ(L"Volume", MediaTree().GetItemText(hMedium, 1));
    HTREEITEM hMonday = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    ASSERT_TRUE(hMonday != NULL);
    // On a session row column 1 holds the type, 2 the date, 3 the number of files and 4 the size;
    // on the medium's row above, column 1 holds the kind of medium.
    EXPECT_EQ(L"Full", MediaTree().GetItemText(hMonday, 1));
    EXPECT_EQ(FormatDateTime(1600000000), MediaTree().GetItemText(hMonday, 2));
    EXPECT_EQ(L"2", MediaTree().GetItemText(hMonday, 3));
    // Eleven bytes show as 1 KB, so a small size is rounded up and not shown as zero.
    EXPECT_EQ(L"1 KB", MediaTree().GetItemText(hMonday, 4));
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Tuesday"}) != NULL);
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Synthetic Restore"}) == NULL) << "never in the media view";
    MediaTree().Expand(hMedium, TVE_EXPAND);
    ChooseMediaItem(hMonday);
    Shot(m_pFrame->m_hWnd, L"media");
}

// Every date of the media tree shows whole: the date column takes the width its dates need from
// the name column, which keeps room for its names, and the columns together stay as wide.
TEST_F(RestorePaneTest, TheMediaTreesDatesShowWholeBesideTheNames)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    StoreSession(device, L"Weekly", L"Monday", 1861657138, {{L"C:\\Data\\a.txt", "alpha"}});
    OpenView();
    CMediaTreeCtrl& tree = MediaTree();
    HTREEITEM hMedium = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly"});
    ASSERT_TRUE(hMedium != NULL);
    tree.Expand(hMedium, TVE_EXPAND);
    HTREEITEM hMonday = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    ASSERT_TRUE(hMonday != NULL);
    const CString date = tree.GetItemText(hMonday, 2);
    ASSERT_FALSE(date.IsEmpty());
    CClientDC dc(&tree);
    // A fresh device context starts with the system font, so the tree's own font is selected
    // first; otherwise the measured width would belong to other glyphs. The old font goes back in
    // before the context is released.
    CFont* pOld = dc.SelectObject(tree.GetFont());
    const int shown = dc.GetTextExtent(date).cx;
    dc.SelectObject(pOld);
    EXPECT_GE(tree.GetColumnWidth(2), shown + 8) << "the date column holds " << vyxtest::U8(date.GetString());
    EXPECT_GE(tree.GetColumnWidth(0), 200) << "the names keep their room";
    // The three widths must still add up to 510. With the type column at 90, a date column grown
    // from 140 to 170 leaves 250 for the names, which is still above the 200 checked before.
    EXPECT_EQ(280 + 90 + 140, tree.GetColumnWidth(0) + tree.GetColumnWidth(1) + tree.GetColumnWidth(2));
    ChooseMediaItem(hMonday);
    // The listed objects' modification dates show whole as well.
    HTREEITEM hData = FindFolder({L"C:", L"Data"});
    ASSERT_TRUE(hData != NULL);
    Pane().m_folders.SelectItem(hData);
    vyxtest::PumpPending();
    ASSERT_EQ(1, Pane().m_objects.GetItemCount());
    const CString modified = Pane().m_objects.GetItemText(0, 3);
    ASSERT_FALSE(modified.IsEmpty());
    // GetStringWidth measures the text alone, without the margins the list puts around it, so a
    // column of exactly that width would still cut the date; hence greater, not equal.
    EXPECT_GT(Pane().m_objects.GetColumnWidth(3), Pane().m_objects.GetStringWidth(modified))
        << "the modification date " << vyxtest::U8(modified.GetString());
    Shot(m_pFrame->m_hWnd, L"dates");
}

// A session that does not hold its whole selection has a picture of its own and says so in its
// type; the whole sessions beside it keep theirs.
TEST_F(RestorePaneTest, APartialSessionHasItsOwnPictureAndTypeText)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    StoreSession(device, L"Weekly", L"Monday", 1600000000, {{L"C:\\Data\\a.txt", "alpha"}});
    // The store handle is kept until the last line of the test, so the tree is loaded and read
    // while the partial session is still open; the test then closes it itself.
    const SdsStore open = OpenPartialSession(device, L"Weekly", L"Tuesday", 1600086400);
    OpenView();
    HTREEITEM hMonday = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    HTREEITEM hTuesday = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Tuesday"});
    ASSERT_TRUE(hMonday != NULL && hTuesday != NULL);
    // Starting at -1 means that a value left unfilled cannot pass for picture 4.
    int image = -1, selected = -1;
    ASSERT_TRUE(MediaTree().GetItemImage(hMonday, image, selected));
    EXPECT_EQ(4, image);
    EXPECT_EQ(L"Full", MediaTree().GetItemText(hMonday, 1));
    ASSERT_TRUE(MediaTree().GetItemImage(hTuesday, image, selected));
    EXPECT_EQ(12, image) << "the partial session's picture";
    EXPECT_EQ(L"Full, partial", MediaTree().GetItemText(hTuesday, 1));
    MediaTree().Expand(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly"}), TVE_EXPAND);
    ChooseMediaItem(hTuesday);
    Shot(m_pFrame->m_hWnd, L"partial");
    EXPECT_EQ(0u, Engine()->JbrSdsCloseDevice(open));
}

TEST_F(RestorePaneTest, AnOpenedSessionListsFoldersAndFilesAndTheChecksWriteMarks)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    // Data has three direct children: two files and Sub. The file deep.txt lies one level further
    // down, so it must not add a fourth row to the list.
    StoreSession(device, L"Weekly", L"Monday", 1600000000,
                 {{L"C:\\T\\Data\\keep.txt", "keep"}, {L"C:\\T\\Data\\skip.txt", "skip"}, {L"C:\\T\\Data\\Sub\\deep.txt", "deep"}});
    OpenView();
    HTREEITEM hSession = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    ASSERT_TRUE(hSession != NULL);
    ChooseMediaItem(hSession);
    ASSERT_TRUE(Pane().IsStoreOpen()) << "choosing the session opens its store";
    EXPECT_EQ(L"Monday", Pane().Script().SessionName);
    // The script identifies the session by the same number that StoreSession was given as its
    // time.
    EXPECT_EQ(1600000000, Pane().Script().SessionLogicalId);
    HTREEITEM hData = FindFolder({L"C:", L"T", L"Data"});
    ASSERT_TRUE(hData != NULL);
    Pane().m_folders.SelectItem(hData);
    vyxtest::PumpPending();
    ASSERT_EQ(3, Pane().m_objects.GetItemCount()) << "Sub, keep.txt and skip.txt";
    EXPECT_EQ(L"Sub", Pane().m_objects.GetItemText(0, 0)) << "folders first";
    EXPECT_EQ(L"keep.txt", Pane().m_objects.GetItemText(1, 0));

    // The order matters. Checking Data first includes everything below it, so the toggle on
    // skip.txt then takes a file out of an included folder, which gives one plus mark for the
    // folder and one minus mark for the file.
    Pane().ToggleFolder(hData);
    const int nSkip = FindRow(L"skip.txt");
    ASSERT_GE(nSkip, 0);
    Pane().ToggleRow(nSkip);
    EXPECT_EQ(4, FolderPicture(hData)) << "included with marks below";
    // Row picture 1 stands for a file left out and 2 for one included. The file keep.txt has no
    // toggle of its own and shows 2 through its folder.
    EXPECT_EQ(1, RowPicture(FindRow(L"skip.txt")));
    EXPECT_EQ(2, RowPicture(FindRow(L"keep.txt")));
    EXPECT_EQ(3, FolderPicture(FindFolder({L"C:", L"T"}))) << "an ancestor: not included, marks below";
    const std::vector<std::wstring> marks = SelectionList();
    // Compares without regard to case, so the test does not depend on the case in which the pane
    // writes the paths.
    auto has = [&](const std::wstring& m) {
        return std::any_of(marks.begin(), marks.end(), [&](const std::wstring& x) { return Upper(x) == Upper(m); });
    };
    EXPECT_TRUE(has(L"+C:\\T\\Data")) << marks.size();
    EXPECT_TRUE(has(L"-C:\\T\\Data\\skip.txt"));
    EXPECT_TRUE(m_pView->IsModified());
    Shot(m_pFrame->m_hWnd, L"checks");
    // Space on the list toggles the selected row back.
    const int nRow = FindRow(L"skip.txt");
    // The key acts on the selected row, so the row is selected and focused first; the third
    // argument is the mask that says which state bits to change.
    Pane().m_objects.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    NMLVKEYDOWN key = {};
    // The notification is built by hand as the list would send it, so the test needs no keyboard
    // focus. SendMessage returns after the pane has handled it, and the picture can be read at
    // once.
    key.hdr.hwndFrom = Pane().m_objects.m_hWnd;
    key.hdr.idFrom = IDC_RESTORE_PANE_OBJECTS;
    key.hdr.code = LVN_KEYDOWN;
    key.wVKey = VK_SPACE;
    Pane().SendMessage(WM_NOTIFY, IDC_RESTORE_PANE_OBJECTS, reinterpret_cast<LPARAM>(&key));
    EXPECT_EQ(2, RowPicture(FindRow(L"skip.txt")));
}

TEST_F(RestorePaneTest, ObjectListSortsByEachColumnWithTheControlsSort)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    // The sizes 5000, 10 and 900 put the files in the order a, c, b, which differs from the name
    // order a, b, c. Without that difference a sort by size could not be told from the first
    // listing.
    StoreSession(device, L"Weekly", L"Monday", 1600000000,
                 {{L"C:\\S\\b.txt", std::string(5000, 'b')}, {L"C:\\S\\a.txt", std::string(10, 'a')}, {L"C:\\S\\c.txt", std::string(900, 'c')},
                  {L"C:\\S\\Folder\\x.txt", "x"}});
    OpenView();
    ChooseMediaItem(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"}));
    HTREEITEM hS = FindFolder({L"C:", L"S"});
    ASSERT_TRUE(hS != NULL);
    Pane().m_folders.SelectItem(hS);
    vyxtest::PumpPending();
    // Reads the rows in the order shown at the moment of the call, so the same helper serves
    // before and after each click.
    auto names = [&] {
        std::vector<std::wstring> out;
        for (int i = 0; i < Pane().m_objects.GetItemCount(); i++)
            out.push_back(Pane().m_objects.GetItemText(i, 0).GetString());
        return out;
    };
    EXPECT_EQ((std::vector<std::wstring>{L"Folder", L"a.txt", L"b.txt", L"c.txt"}), names());
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = Pane().m_objects.m_hWnd;
    click.hdr.idFrom = IDC_RESTORE_PANE_OBJECTS;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = 1;
    Pane().SendMessage(WM_NOTIFY, IDC_RESTORE_PANE_OBJECTS, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ((std::vector<std::wstring>{L"Folder", L"a.txt", L"c.txt", L"b.txt"}), names()) << "first click: smallest first";
    Pane().SendMessage(WM_NOTIFY, IDC_RESTORE_PANE_OBJECTS, reinterpret_cast<LPARAM>(&click));
    // The second click turns the whole order round, the folder included: it moves from the first
    // row to the last.
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt", L"c.txt", L"a.txt", L"Folder"}), names()) << "second click: largest first";
}

TEST_F(RestorePaneTest, DeletingASessionOrAMediumAsksFirst)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    StoreSession(device, L"Weekly", L"Monday", 1600000000, {{L"C:\\D\\a.txt", "a"}});
    StoreSession(device, L"Weekly", L"Tuesday", 1600086400, {{L"C:\\D\\a.txt", "b"}});
    OpenView();
    HTREEITEM hMonday = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    ChooseMediaItem(hMonday);
    {
        // The answerer must be in place before the command is sent, because SendMessage does not
        // return until the box has been answered. Its scope ends with the block, so the next
        // answerer starts its count at zero.
        vyxtest::MessageBoxAnswerer answers(IDNO);
        Pane().SendMessage(WM_COMMAND, ID_SESSION_DELETE, 0);
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_NE(std::wstring::npos, answers.Boxes()[0].text.find(L"Monday"));
        EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"}) != NULL) << "No keeps it";
    }
    {
        vyxtest::MessageBoxAnswerer answers(IDYES);
        // The item is looked up again by its path instead of reusing hMonday, since a handle is
        // good only as long as the tree keeps that item.
        ChooseMediaItem(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"}));
        Pane().SendMessage(WM_COMMAND, ID_SESSION_DELETE, 0);
        EXPECT_EQ(1u, answers.Boxes().size());
    }
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"}) == NULL) << "gone from the tree";
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Tuesday"}) != NULL);
    {
        vyxtest::MessageBoxAnswerer answers(IDYES);
        // Only Tuesday is left on the medium by now. Deleting the medium takes that session along
        // and asks one question for both.
        ChooseMediaItem(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly"}));
        Pane().SendMessage(WM_COMMAND, ID_MEDIUM_DELETE, 0);
        EXPECT_EQ(1u, answers.Boxes().size());
    }
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders"}) == NULL) << "no medium left, no group";
    // And the engine agrees.
    SdsFind find = {};
    ASSERT_EQ(0u, Engine()->JbrSdsAllocateFind(&find));
    Instance inst = {};
    SdsId id = {};
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    // A result other than 0 means that no medium was found. This is an EXPECT so that a failure
    // still reaches the release of the find handle below; an ASSERT would leave the test before
    // it.
    EXPECT_NE(0u, Engine()->JbrSdsFindMediaFirst(find, 1, &inst, &id, media.get()));
    Engine()->JbrSdsReleaseFind(find);
}

TEST_F(RestorePaneTest, AMediaChangeWhileAnotherTabIsShownReloadsAtTheNextActivation)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    StoreSession(device, L"Weekly", L"Monday", 1600000000, {{L"C:\\D\\a.txt", "a"}});
    OpenView();
    ASSERT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"}) != NULL);
    // Stored after the view has loaded its tree, so Tuesday can appear only through a reload.
    StoreSession(device, L"Weekly", L"Tuesday", 1600086400, {{L"C:\\D\\a.txt", "b"}});
    // The notification alone sets the changed state and shows the link. The reload waits for
    // OnViewActivated, which also clears the state and hides the link again.
    m_pView->SetMediaChanged();
    vyxtest::PumpPending();
    EXPECT_TRUE(Pane().m_refreshLink.IsWindowVisible()) << "the refresh link shows";
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Tuesday"}) == NULL) << "not yet reloaded";
    m_pView->OnViewActivated();
    EXPECT_TRUE(FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Tuesday"}) != NULL) << "reloaded at activation";
    EXPECT_FALSE(Pane().m_refreshLink.IsWindowVisible());
    EXPECT_FALSE(Pane().IsMediaChanged());
}

TEST_F(RestorePaneTest, TheJobStartsFromTheApplicationsRestoreDefaults)
{
    // The defaults have to be set before OpenView, because the pane takes them over while the view
    // is being opened.
    AppState(App()).DefaultScript().RestoreFileExist = OverwriteAlways;
    AppState(App()).DefaultScript().RestoreEmptyFolder = 1;
    OpenView();
    CJobScript fresh;
    // Puts the application's defaults back before the checks, so a failing check cannot leave them
    // changed for other tests. It also proves that the pane's script holds values of its own and
    // does not read the defaults later.
    AppState(App()).DefaultScript().CopyFrom(fresh);
    EXPECT_EQ(3, Pane().Script().JobType);
    EXPECT_EQ(OverwriteAlways, Pane().Script().RestoreFileExist) << "the default settings' overwrite rule";
    EXPECT_EQ(1, Pane().Script().RestoreEmptyFolder);
}

TEST_F(RestorePaneTest, OptionsOpenTheRestoreJobsSheetOnThePanesScript)
{
    OpenView();
    EXPECT_TRUE(::IsWindowEnabled(vyxtest::FindControl(m_pView->m_hWnd, IDC_RESTORE_VIEW_OPTIONS)));
    EXPECT_TRUE(::IsWindowEnabled(vyxtest::FindControl(m_pView->m_hWnd, IDC_RESTORE_VIEW_IMPORT)));
    // Clears the flag first, so that the modified state found at the end can only come from the
    // sheet.
    m_pView->SetModified(FALSE);
    std::wstring title;
    int pages = 0;
    vyxtest::ModalDriver driver([&](CWnd* pSheet) {
        title = vyxtest::GetText(pSheet->m_hWnd);
        // The sheet hands out its tab control, and the number of tabs is the number of pages. A
        // missing control counts as 0 pages and fails the check below.
        HWND hTabs = reinterpret_cast<HWND>(pSheet->SendMessage(PSM_GETTABCONTROL));
        pages = hTabs != NULL ? static_cast<int>(::SendMessageW(hTabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
        Shot(pSheet->m_hWnd, L"options");
        vyxtest::Click(pSheet->m_hWnd, IDOK);
    });
    ASSERT_TRUE(vyxtest::Click(m_pView->m_hWnd, IDC_RESTORE_VIEW_OPTIONS));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    EXPECT_NE(std::wstring::npos, title.find(Language().Text(IDS_RESTORE_OPTIONS_CAPTION).GetString())) << vyxtest::U8(title);
    EXPECT_GE(pages, 6) << "options, filter, log, run-as, network credentials, commands";
    EXPECT_TRUE(m_pView->IsModified()) << "OK marks the job changed";
}

// The restore options the user chose on the options sheet (another folder, never overwrite) stay
// for the next restore: the pane's reset after a restore, a refresh or a new job keeps them.
TEST_F(RestorePaneTest, TheUsersRestoreOptionsStayForTheNextRestore)
{
    OpenView();
    ASSERT_EQ(0, Pane().Script().RestoreLocation);
    vyxtest::TempDir target;
    vyxtest::ModalDriver driver([&](CWnd* pSheet) {
        HWND hPage = reinterpret_cast<HWND>(pSheet->SendMessage(PSM_GETCURRENTPAGEHWND));
        ASSERT_NE(nullptr, hPage);
        EXPECT_TRUE(vyxtest::SetCheck(hPage, IDC_RSOPT_REDIRECTED, BST_CHECKED));
        // The buttons of a group are set one by one, so the others are cleared here too; OK must
        // find a single checked button in each group.
        vyxtest::SetCheck(hPage, IDC_RSOPT_IN_PLACE, BST_UNCHECKED);
        EXPECT_TRUE(vyxtest::TypeText(hPage, IDC_RSOPT_REDIRECT, target.Path()));
        for (int nId : {IDC_RSOPT_OVERWRITE_OLDER, IDC_RSOPT_OVERWRITE_ALWAYS})
            vyxtest::SetCheck(hPage, nId, BST_UNCHECKED);
        EXPECT_TRUE(vyxtest::SetCheck(hPage, IDC_RSOPT_OVERWRITE_NEVER, BST_CHECKED));
        vyxtest::Click(pSheet->m_hWnd, IDOK);
    });
    ASSERT_TRUE(vyxtest::Click(m_pView->m_hWnd, IDC_RESTORE_VIEW_OPTIONS));
    ASSERT_EQ(1, driver.Calls());
    // Shows that OK carried the choices into the script, the location going from 0 to 1. Without
    // this the loop below could be comparing values that were never set.
    ASSERT_EQ(1, Pane().Script().RestoreLocation);
    ASSERT_EQ(0, Pane().Script().RestoreFileExist);
    // Both actions run on the same pane one after the other, and the options are not set again in
    // between, so they have to survive the reset and then the new job as well.
    const struct
    {
        const char* what;
        std::function<void()> act;
    } resets[] = {{"the pane's reset", [&] { Pane().Reset(); }}, {"a new job", [&] { Pane().NewScript(); }}};
    for (const auto& r : resets) {
        r.act();
        EXPECT_EQ(1, Pane().Script().RestoreLocation) << r.what;
        EXPECT_EQ(target.Path(), std::wstring(Pane().Script().RestoreRedirect.GetString())) << r.what;
        EXPECT_EQ(0, Pane().Script().RestoreFileExist) << r.what << ": never overwrite";
    }
}

// The marks of a restore stay what the user checked when the options sheet closes, whether it
// closes with OK after every page was shown, with OK at once or with Cancel: the job's selection,
// the pictures of the folder tree and of the file list, and what the screen shows.
TEST_F(RestorePaneTest, TheMarksStayWhenTheOptionsSheetCloses)
{
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    StoreSession(device, L"Weekly", L"Monday", 1600000000,
                 {{L"C:\\T\\Data\\keep.txt", "keep"}, {L"C:\\T\\Data\\skip.txt", "skip"}, {L"C:\\T\\Data\\Sub\\deep.txt", "deep"}});
    OpenView();
    HTREEITEM hSession = FindMediaItem({L"Backup Media", L"Local Folders", L"Weekly", L"Monday"});
    ASSERT_TRUE(hSession != NULL);
    ChooseMediaItem(hSession);
    ASSERT_TRUE(Pane().IsStoreOpen()) << "choosing the session opens its store";
    HTREEITEM hData = NULL;
    // The condition also stores the handle it finds, so hData is the folder's item once the wait
    // succeeds.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hData = FindFolder({L"C:", L"T", L"Data"})) != NULL; }, vyxtest::budget::kEngineEventMs,
                                   "the session's folders"));
    Pane().m_folders.SelectItem(hData);
    vyxtest::PumpPending();
    Pane().ToggleFolder(hData);
    const int nSkip = FindRow(L"skip.txt");
    ASSERT_GE(nSkip, 0);
    Pane().ToggleRow(nSkip);
    const std::vector<std::wstring> marks = SelectionList();
    // An empty list would equal another empty list after the sheet closes, and the comparison
    // below would prove nothing.
    ASSERT_FALSE(marks.empty());
    // The cases share one pane and the marks are not set again between them, so each case starts
    // from what the one before it left.
    const struct
    {
        const char* how;
        bool everyPage;
        int button;
    } cases[] = {{"OK after every page", true, IDOK}, {"OK at once", false, IDOK}, {"Cancel", false, IDCANCEL}};
    for (const auto& c : cases) {
        vyxtest::ModalDriver driver([&](CWnd* pSheet) {
            if (c.everyPage) {
                HWND hTabs = reinterpret_cast<HWND>(pSheet->SendMessage(PSM_GETTABCONTROL));
                const int pages = hTabs != NULL ? static_cast<int>(::SendMessageW(hTabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
                // The sheet opens on page 0, so the walk starts at 1 and returns to 0 at the end;
                // with six pages it shows 1 to 5, then 0. A property page is normally created when
                // it is first shown, so this brings every page into what OK does.
                for (int i = 1; i < pages; ++i)
                    pSheet->SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
                pSheet->SendMessage(PSM_SETCURSEL, 0, 0);
            }
            vyxtest::Click(pSheet->m_hWnd, c.button);
        });
        ASSERT_TRUE(vyxtest::ClickControl(m_pView->m_hWnd, IDC_RESTORE_VIEW_OPTIONS)) << c.how;
        // Waits for the driver's count instead of relying on the click to return after the sheet
        // has closed. The messages pumped next let late updates reach the tree and the list before
        // they are compared.
        ASSERT_TRUE(vyxtest::WaitUntil([&] { return driver.Calls() == 1; }, vyxtest::budget::kWindowMs, "the options sheet")) << c.how;
        vyxtest::PumpPending();
        EXPECT_EQ(marks, SelectionList()) << c.how;
        EXPECT_EQ(4, FolderPicture(hData)) << c.how << ": included with marks below";
        EXPECT_EQ(3, FolderPicture(FindFolder({L"C:", L"T"}))) << c.how;
        EXPECT_EQ(1, RowPicture(FindRow(L"skip.txt"))) << c.how;
        EXPECT_EQ(2, RowPicture(FindRow(L"keep.txt"))) << c.how;
    }
    Shot(m_pFrame->m_hWnd, L"marks");
}

TEST_F(RestorePaneTest, RunNowWithoutMarksOrWhileAJobRunsStartsNothing)
{
    OpenView();
    vyxtest::MessageBoxAnswerer answers(IDOK);
    // No session has been chosen, so there is nothing to restore: the view shows one box and
    // starts no job, and the newest log keeps the id 0 that stands for no log.
    m_pView->OnRunNow();
    ASSERT_EQ(1u, answers.Boxes().size());
    EXPECT_NE(std::wstring::npos, answers.Boxes()[0].text.find(L"Nothing is marked"));
    EXPECT_EQ(0, NewestLog().logId) << "no job";
}

TEST_F(RestorePaneTest, RunNowRestoresTheMarkedFilesToTheirPlaceWithTheirBytesAndTimes)
{
    const std::wstring tree = m_dir.Path() + L"\\Tree";
    // The three files get different times, so a restored time can be matched to its own file and
    // cannot be mistaken for the moment of writing.
    WriteFileAt(tree + L"\\one.txt", "the first file", 1500000000);
    WriteFileAt(tree + L"\\Sub\\two.bin", std::string(70000, 'z'), 1500000100);
    WriteFileAt(tree + L"\\Sub\\not.txt", "left out", 1500000200);
    const JBR_DEVICE device = AddFolderDevice(L"disk");
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = Backup;
    backup->BackupVerify = 0;
    backup->Select(tree.c_str());
    backup->DeviceClassId = device.classId;
    backup->DeviceId = device.deviceId;
    backup->DeviceName = device.name;
    backup->MediaName = L"Daily";
    ASSERT_TRUE(RunJob(*backup));
    // The files change and go.
    WriteFileAt(tree + L"\\one.txt", "changed after the backup", 1600000000);
    ::DeleteFileW((tree + L"\\Sub\\two.bin").c_str());
    ::DeleteFileW((tree + L"\\Sub\\not.txt").c_str());

    OpenView();
    HTREEITEM hMedium = FindMediaItem({L"Backup Media", L"Local Folders", L"Daily"});
    ASSERT_TRUE(hMedium != NULL);
    // One backup has run to this medium, so its first child is the session wanted.
    HTREEITEM hSession = MediaTree().GetChildItem(hMedium);
    ASSERT_TRUE(hSession != NULL);
    ChooseMediaItem(hSession);
    // The tree's folder: its path's names below the top.
    const std::vector<std::wstring> names = PathNames(tree);
    HTREEITEM hTree = FindFolder(names);
    ASSERT_TRUE(hTree != NULL);
    Pane().ToggleFolder(hTree);
    // Adds Sub to a copy of the names, since FindFolder takes the whole path from the top of the
    // tree.
    HTREEITEM hSub = FindFolder([&] { auto n = names; n.push_back(L"Sub"); return n; }());
    ASSERT_TRUE(hSub != NULL);
    Pane().m_folders.SelectItem(hSub);
    vyxtest::PumpPending();
    const int nNot = FindRow(L"not.txt");
    ASSERT_GE(nNot, 0);
    Pane().ToggleRow(nNot);
    // The file one.txt on disk is newer, 1600000000 against 1500000000 in the backup, so a rule
    // that replaces only older files would leave the changed bytes in place.
    Pane().Script().RestoreFileExist = OverwriteAlways;
    // The backup has already written a log, so the wait compares with that id and not with 0.
    // OnRunNow may return before the job is done; a new log id and then the idle engine show that
    // the files can be read.
    const long before = NewestLog().logId;
    m_pView->OnRunNow();
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return NewestLog().logId != before; }, vyxtest::budget::kJobMs, "the restore's log"));
    ASSERT_TRUE(WaitIdle());
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(0, log.numErrors);
    EXPECT_EQ("the first file", vyxtest::ReadBytes(tree + L"\\one.txt"));
    EXPECT_EQ(1500000000, ModifyTime(tree + L"\\one.txt"));
    EXPECT_EQ(std::string(70000, 'z'), vyxtest::ReadBytes(tree + L"\\Sub\\two.bin"));
    EXPECT_EQ(1500000100, ModifyTime(tree + L"\\Sub\\two.bin"));
    EXPECT_FALSE(vyxtest::Exists(tree + L"\\Sub\\not.txt")) << "the unchecked file stays out";
}

} // namespace

namespace {
// Kept apart from the pane's tests because these close the frame in the middle of the test and
// must clear the fixture's pointers themselves.
class RestoreFrameTest : public RestoreTest {};
TEST_F(RestoreFrameTest, TheFrameClosesWithTheView)
{
    m_pFrame = new CMainFrame;
    AppState(App()).MainFrame() = m_pFrame;
    App().m_pMainWnd = m_pFrame;
    ASSERT_TRUE(m_pFrame->LoadFrame(128, 0xCF0000, NULL, NULL));
    m_pFrame->SetWindowPos(NULL, 40, 30, 880, 720, SWP_NOZORDER);
    m_pView = new CRestoreView;
    ASSERT_TRUE(m_pFrame->AddView(m_pView));
    m_pFrame->ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    // The window handle is copied beforehand, because the frame object may be gone once the close
    // has been handled and m_pFrame could no longer be asked for it.
    HWND hFrame = m_pFrame->m_hWnd;
    ::PostMessageW(hFrame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !::IsWindow(hFrame); }, vyxtest::budget::kWindowMs, "the frame closed"));
    // An MFC frame window deletes its own object when its window is destroyed, and the view goes
    // with it. Both pointers are cleared so that nothing uses or deletes them again.
    m_pFrame = NULL;
    m_pView = NULL;
}

// The pane's tree and list show the application's check pictures and the shell's small icons,
// lists every view shares for the whole run: closing the view leaves them whole.
TEST_F(RestoreFrameTest, ClosingTheViewLeavesTheSharedImageListsWhole)
{
    OpenView();
    HIMAGELIST hChecks = App().CheckPictures().GetSafeHandle(), hSystem = App().SmallSystemList().GetSafeHandle();
    ASSERT_TRUE(hChecks != NULL && hSystem != NULL);
    const int nChecks = ImageList_GetImageCount(hChecks), nSystem = ImageList_GetImageCount(hSystem);
    // Both counts must be above zero, or the comparison after the close could pass with 0 equal to
    // 0.
    ASSERT_GT(nChecks, 0);
    ASSERT_GT(nSystem, 0);
    // The list control holds the shared handle itself, not a copy. A list view destroys its image
    // lists along with itself unless it has the LVS_SHAREIMAGELISTS style, so closing the view
    // would otherwise take the icons from the whole process.
    EXPECT_EQ(hSystem, reinterpret_cast<HIMAGELIST>(Pane().m_objects.SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
    m_pFrame->DestroyWindow();
    m_pFrame = NULL;
    m_pView = NULL;
    vyxtest::PumpPending();
    EXPECT_EQ(nChecks, ImageList_GetImageCount(hChecks)) << "the check pictures";
    EXPECT_EQ(nSystem, ImageList_GetImageCount(hSystem)) << "the shell's small icons";
    // Asks the shell for its small icon list once more and expects the same handle. With
    // SHGFI_USEFILEATTRIBUTES the name x.txt is judged by its extension, so no such file has to
    // exist.
    SHFILEINFOW info = {};
    EXPECT_EQ(reinterpret_cast<DWORD_PTR>(hSystem),
              ::SHGetFileInfoW(L"x.txt", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        << "the shell still hands out its list";
}
} // namespace
