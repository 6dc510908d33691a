// The Device view in a real main frame: the engine's devices with volume, space and file system,
// the online row last whatever the order, sorting by values, the device menu by capability flags,
// adding and configuring a folder device through the dialogs, formatting, erasing and deleting.
#include "CopyViewsTestSupport.h"
#include "AppUtils.h"
#include "CDeviceDialogs.h"
#include "CDeviceView.h"
#include "TestWindows.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"
#include <atomic>
#include <mutex>
#include <thread>

using backuptest::TestTree;

namespace {

// The notifications the engine raises while a test runs.
std::mutex g_codesLock;
// Guarded by g_codesLock, because the engine may call RecordCode on a thread of its own while the
// test reads the list.
std::vector<int> g_codes;
// The engine takes a plain function pointer, which can carry no fixture with it; that is why the
// codes go to a global list.
long RecordCode(CControl*, int nCode, wchar_t*, wchar_t*, wchar_t*)
{
    std::lock_guard<std::mutex> guard(g_codesLock);
    g_codes.push_back(nCode);
    return 0x7FFFFFFF;
}

class DeviceViewTest : public copytest::ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pView = new CDeviceView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_DEVICE));
        vyxtest::PumpPending();
    }
    // The callback is taken away before the base class ends the fixture, so no notification of a
    // later test reaches RecordCode unasked. Engine() can be NULL here when SetUp failed, as
    // TearDown runs even then.
    void TearDown() override
    {
        if (Engine() != NULL)
            Engine()->JbrSetNotification(NULL);
        ViewsTest::TearDown();
    }
    // The row is looked up anew at each use because sorting and refreshing move the rows. Case is
    // ignored, as the names of folder devices are paths; -1 means that no row has the name.
    int RowOf(const std::wstring& name)
    {
        for (int i = 0; i < List().GetItemCount(); i++)
            if (_wcsicmp(List().GetItemText(i, 0), name.c_str()) == 0)
                return i;
        return -1;
    }
    // Clears all rows first, so exactly one row is selected afterwards, or none for -1. The click
    // is sent by hand because a change of state made from code does not raise one.
    void SelectRow(int nRow)
    {
        for (int i = 0; i < List().GetItemCount(); i++)
            List().SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (nRow >= 0)
            List().SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        NMHDR hdr = {List().GetSafeHwnd(), IDC_DEVICE_LIST, static_cast<UINT>(NM_CLICK)};
        m_pView->SendMessage(WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&hdr));
    }
    // The names of the rows, top to bottom.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < List().GetItemCount(); i++)
            names.push_back(std::wstring(List().GetItemText(i, 0).GetString()));
        return names;
    }
    // The media the engine lists on the device.
    std::vector<JBR_MEDIAINFO> Media(const JBR_DEVICE& device)
    {
        std::vector<JBR_MEDIAINFO> media;
        SdsFind hFind = {};
        if (Engine()->JbrSdsAllocateFind(&hFind) != 0)
            return media;
        Instance hSDD = {};
        SdsId id = {};
        std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
        // The media found can belong to different devices, so each one is compared by its device
        // handle and the others are passed over. The loop ends at the first code that is not 0, be
        // it the end of the list or an error.
        for (DWORD rc = Engine()->JbrSdsFindMediaFirst(hFind, -1, &hSDD, &id, info.get()); rc == 0; rc = Engine()->JbrSdsFindMediaNext(hFind, &hSDD, &id, info.get()))
            if (hSDD.hHandle == device.hSDD.hHandle)
                media.push_back(*info);
        // The search is closed before its handle is released; the handle is no longer usable after
        // the second call.
        Engine()->JbrSdsFindMediaClose(hFind);
        Engine()->JbrSdsReleaseFind(hFind);
        return media;
    }
    CXTPListCtrl& List() { return m_pView->List(); }
    HWND Item(int nId) { return ::GetDlgItem(m_pView->GetSafeHwnd(), nId); }
    CDeviceView* m_pView = NULL;
};

} // namespace

TEST_F(DeviceViewTest, ListsTheDevicesWithTheOnlineRowLastInEveryOrder)
{
    EXPECT_EQ(3562, m_pView->GetViewId());
    EXPECT_EQ(37794, m_pView->GetTabCaptionId());
    EXPECT_EQ(70, m_pView->GetTabOrder());
    // Both below one folder, so that their names sort by their own last part.
    vyxtest::TempDir dir;
    AddFolderDevice(dir.Path() + L"\\Alpha");
    AddFolderDevice(dir.Path() + L"\\Beta");
    m_pView->Refresh();
    const JBR_DEVICES& devices = m_pView->Devices();
    // The two folders added above and at least one device that the engine already had.
    ASSERT_GE(devices.numDevices, 3);
    ASSERT_EQ(devices.numDevices + 1, List().GetItemCount());
    EXPECT_EQ(devices.numDevices, m_pView->GetOnlineRow());
    EXPECT_EQ(Txt(IDS_DEVICE_ONLINE_ROW), std::wstring(List().GetItemText(m_pView->GetOnlineRow(), 0)));
    // The online row stands for no single device and carries 0 as its item data.
    EXPECT_EQ(0u, List().GetItemData(m_pView->GetOnlineRow()));
    for (int i = 0; i < devices.numDevices; i++) {
        const JBR_DEVICE& d = devices.device[i];
        const int nRow = RowOf(d.name);
        ASSERT_GE(nRow, 0) << vyxtest::U8(d.name);
        const std::vector<std::wstring> texts = RowTexts(List(), nRow);
        EXPECT_EQ(std::wstring(d.volume), texts[1]);
        wchar_t size[64] = L"";
        // Formatted for all values, but the text counts just for a known size: for 0 and -1 the
        // cell has to be empty. The free space below follows the same rule.
        FormatSizeText(d.totspace, size);
        EXPECT_EQ(d.totspace == 0 || d.totspace == -1 ? std::wstring() : std::wstring(size), texts[2]);
        FormatSizeText(d.freespace, size);
        EXPECT_EQ(d.freespace == 0 || d.freespace == -1 ? std::wstring() : std::wstring(size), texts[3]);
        EXPECT_EQ(std::wstring(d.filesys), texts[4]);
    }
    for (int column = 0; column < CDeviceView::kColumns; column++)
        for (BOOL bAscending : {TRUE, FALSE}) {
            // Sorting downwards would bring a last row to the top if it took part in the
            // comparison, so both directions are tried on each column.
            m_pView->SortBy(column, bAscending);
            EXPECT_EQ(List().GetItemCount() - 1, m_pView->GetOnlineRow()) << "column " << column;
            EXPECT_EQ(Txt(IDS_DEVICE_ONLINE_ROW), Names().back()) << "column " << column;
        }
    // Names go by device type first, then by name.
    m_pView->SortBy(0, TRUE);
    const std::vector<std::wstring> names = Names();
    // The two iterators point into the same vector, so the smaller one is the row further up.
    EXPECT_LT(std::find(names.begin(), names.end(), dir.Path() + L"\\Alpha"), std::find(names.begin(), names.end(), dir.Path() + L"\\Beta"));
    // The list is already sorted upwards by column 0, so a click on that header turns the order
    // round. A click on another header, here 3, changes the column and starts upwards again.
    m_pView->OnHeaderClick(0);
    EXPECT_FALSE(m_pView->IsSortAscending());
    m_pView->OnHeaderClick(3);
    EXPECT_EQ(3, m_pView->GetSortColumn());
    EXPECT_TRUE(m_pView->IsSortAscending());
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(DeviceViewTest, TheMenuOffersWhatTheFlagsAllow)
{
    // Each row pairs a set of flags with the menu it must give, where 0 is a separator. The
    // commands form three groups: those for the media, delete, and configure. A separator stands
    // just between groups that have entries: configure with delete gives delete, 0, configure,
    // with none in front. JBR_DEVFLAG_BACKUP adds no command.
    const struct
    {
        DWORD flags;
        std::vector<UINT> commands;
    } cases[] = {
        {0, {}},
        {JBR_DEVFLAG_EJECT, {ID_DEVICE_EJECT}},
        {JBR_DEVFLAG_DELETE, {ID_DEVICE_DELETE_ITEM}},
        {JBR_DEVFLAG_CONFIGURE | JBR_DEVFLAG_DELETE, {ID_DEVICE_DELETE_ITEM, 0, ID_DEVICE_CONFIGURE_ITEM}},
        {JBR_DEVFLAG_FORMAT | JBR_DEVFLAG_CONFIGURE, {ID_DEVICE_FORMAT, 0, ID_DEVICE_CONFIGURE_ITEM}},
        {JBR_DEVFLAG_EJECT | JBR_DEVFLAG_ERASE | JBR_DEVFLAG_ERASE_QUICK | JBR_DEVFLAG_ERASE_FULL | JBR_DEVFLAG_FORMAT | JBR_DEVFLAG_IMPORT |
             JBR_DEVFLAG_DELETE | JBR_DEVFLAG_CONFIGURE | JBR_DEVFLAG_BACKUP,
         {ID_DEVICE_EJECT, ID_DEVICE_ERASE, ID_DEVICE_ERASE_QUICK, ID_DEVICE_ERASE_FULL, ID_DEVICE_FORMAT, ID_DEVICE_IMPORT, 0, ID_DEVICE_DELETE_ITEM, 0,
          ID_DEVICE_CONFIGURE_ITEM}},
    };
    for (const auto& c : cases) {
        JBR_DEVICE device = {};
        device.flags = c.flags;
        CUIntArray commands;
        CDeviceView::MenuCommands(device, commands);
        std::vector<UINT> got(commands.GetData(), commands.GetData() + commands.GetSize());
        EXPECT_EQ(c.commands, got) << "flags " << std::hex << c.flags;
    }
    // The menu of a folder device of the engine, as shown.
    vyxtest::TempDir folder;
    const JBR_DEVICE device = AddFolderDevice(folder.Path() + L"\\Menu");
    m_pView->Refresh();
    SelectRow(RowOf(device.name));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_DEVICE_DELETE)));
    EXPECT_TRUE(::IsWindowEnabled(Item(IDC_DEVICE_CONFIGURE)));
    // The answerer stands in for the user while the menu is open, as ShowDeviceMenu would
    // otherwise wait for a choice. It also keeps the items it saw, and the checks read them from
    // there.
    vyxtest::PopupMenuAnswerer menus(0);
    m_pView->ShowDeviceMenu(CPoint(20, 20));
    ASSERT_EQ(1u, menus.Menus().size());
    std::vector<UINT> shown;
    for (const auto& item : menus.Menus()[0].items) {
        shown.push_back(item.id);
        if (item.id == ID_DEVICE_FORMAT) {
            EXPECT_EQ(Txt(IDS_DEVICE_MENU_FORMAT), item.text);
        }
    }
    CUIntArray expected;
    CDeviceView::MenuCommands(device, expected);
    // The menu on screen is compared twice: with MenuCommands, so that both stay in step, and then
    // with a written list, so that a change to both at once is noticed too.
    EXPECT_EQ(std::vector<UINT>(expected.GetData(), expected.GetData() + expected.GetSize()), shown);
    EXPECT_EQ((std::vector<UINT>{ID_DEVICE_ERASE, ID_DEVICE_ERASE_QUICK, ID_DEVICE_ERASE_FULL, ID_DEVICE_FORMAT, ID_DEVICE_IMPORT, 0, ID_DEVICE_DELETE_ITEM, 0,
                                 ID_DEVICE_CONFIGURE_ITEM}),
              shown)
        << "a folder device";
    // The engine's own device can be neither deleted nor configured.
    const JBR_DEVICE builtIn = BackupDevice();
    // Moving the selection must also switch the two buttons off again, which were enabled for the
    // folder device before.
    SelectRow(RowOf(builtIn.name));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_DEVICE_DELETE)));
    EXPECT_FALSE(::IsWindowEnabled(Item(IDC_DEVICE_CONFIGURE)));
    // Without a selected device no menu shows.
    SelectRow(-1);
    m_pView->ShowDeviceMenu(CPoint(20, 20));
    // The count is still the one from the first menu, so the second call opened nothing.
    EXPECT_EQ(1u, menus.Menus().size());
    Shot(m_pView->GetSafeHwnd());
}

TEST_F(DeviceViewTest, AddsAndConfiguresAFolderDeviceThroughTheDialogs)
{
    vyxtest::TempDir base;
    const std::wstring first = base.Path() + L"\\Added", second = base.Path() + L"\\Moved";
    ::CreateDirectoryW(first.c_str(), NULL);
    ::CreateDirectoryW(second.c_str(), NULL);
    // A folder device bears its folder as its name, so configuring it changes the name. Both names
    // are noted before anything is added, and the fixture can clean up wherever the test stops.
    m_addedDevices.push_back(first);
    m_addedDevices.push_back(second);
    // The library asks for the folder itself, outside the dialog that the driver below handles.
    // Its answer must be ready before the Add button is clicked, and the driver therefore counts a
    // single dialog.
    AnswerDeviceLibrary({first});
    const std::wstring folderType = FolderTypeName();
    ASSERT_FALSE(folderType.empty());
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            CAddDevice* pAdd = dynamic_cast<CAddDevice*>(pDlg);
            ASSERT_NE(nullptr, pAdd);
            EXPECT_TRUE(vyxtest::SelectString(pDlg->m_hWnd, IDC_ADD_DEVICE_TYPE, folderType));
            Shot(pDlg->m_hWnd, L"add");
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_ADD);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(1, driver.Calls());
    }
    JBR_DEVICE added = {};
    ASSERT_TRUE(FindDevice(first, &added)) << "the engine holds the new device";
    ASSERT_GE(RowOf(first), 0) << "and the view lists it";
    SelectRow(RowOf(first));
    AnswerDeviceLibrary({second});
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_CONFIGURE);
    // The old name must be gone as well: a second device on the other folder would pass the check
    // after this one but not this check.
    EXPECT_FALSE(FindDevice(first));
    EXPECT_TRUE(FindDevice(second)) << "the device now keeps its backups in the other folder";
    EXPECT_GE(RowOf(second), 0);
    // Cancelled: nothing added.
    const int nRows = List().GetItemCount();
    vyxtest::ModalDriver cancel([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDCANCEL); });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_ADD);
    EXPECT_EQ(nRows, List().GetItemCount());
}

TEST_F(DeviceViewTest, FormatsAMediumWithTheLabelCutToNinetyNineCharacters)
{
    vyxtest::TempDir base;
    const JBR_DEVICE device = AddFolderDevice(base.Path() + L"\\Format");
    m_pView->Refresh();
    SelectRow(RowOf(device.name));
    // 6 and 120 characters make 126, of which the first 99 are to remain: "Weekly" and 93 times x.
    const std::wstring label = L"Weekly" + std::wstring(120, L'x');
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            ASSERT_NE(nullptr, dynamic_cast<CMediaName*>(pDlg));
            EXPECT_EQ(Txt(IDS_DEFAULT_MEDIA_NAME), vyxtest::GetText(::GetDlgItem(pDlg->m_hWnd, IDC_MEDIA_NAME_TEXT)));
            // The short label is typed just for the picture; the long one then takes its place
            // before OK.
            vyxtest::TypeText(pDlg->m_hWnd, IDC_MEDIA_NAME_TEXT, L"Weekly");
            Shot(pDlg->m_hWnd, L"label");
            vyxtest::TypeText(pDlg->m_hWnd, IDC_MEDIA_NAME_TEXT, label);
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        m_pView->RunCommand(ID_DEVICE_FORMAT);
        EXPECT_FALSE(driver.TimedOut());
    }
    // RunCommand returns while the format may still be running on a worker, so the result is
    // waited for.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Media(device).size() == 1; }, vyxtest::budget::kJobMs, "the formatted medium"));
    // The medium can be listed before the worker has finished. Going on at once could end the
    // fixture and remove the device under a running operation.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return RunningWorkerOperations() == 0; }, vyxtest::budget::kJobMs, "the format's end"));
    const std::vector<JBR_MEDIAINFO> media = Media(device);
    ASSERT_EQ(1u, media.size());
    EXPECT_EQ(label.substr(0, 99), std::wstring(media[0].mediaName));
    EXPECT_EQ(0, media[0].iTotalBackupSets) << "an empty medium";
}

TEST_F(DeviceViewTest, EraseAsksFirstAndEmptiesTheDevice)
{
    vyxtest::TempDir base;
    const JBR_DEVICE device = AddFolderDevice(base.Path() + L"\\Erase");
    TestTree tree;
    tree.File(L"a.txt", 1000);
    EXPECT_EQ(0u, RunJob(SaveJob(1, {tree.Root()}, device)));
    // Shows that there is something to erase, without which the empty device at the end would mean
    // nothing.
    ASSERT_EQ(1u, Media(device).size()) << "the backup's medium";
    m_pView->Refresh();
    SelectRow(RowOf(device.name));
    {
        vyxtest::MessageBoxAnswerer boxes(IDNO);
        m_pView->RunCommand(ID_DEVICE_ERASE);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_NE(std::wstring::npos, boxes.Boxes()[0].text.find(device.name)) << "the question names the device";
        // The low four bits hold the set of buttons and the higher ones the icon and the default
        // button: MB_YESNO with a question mark is 0x24, and 0x24 & 0xF leaves 4, which is
        // MB_YESNO.
        EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes.Boxes()[0].type & 0xF);
    }
    EXPECT_EQ(1u, Media(device).size()) << "No erases nothing";
    // A new answerer for the Yes; the one that said No ended with its block. The quick erase is
    // used here, so two of the erase commands are run in this test.
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    m_pView->RunCommand(ID_DEVICE_ERASE_QUICK);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Media(device).empty(); }, vyxtest::budget::kJobMs, "the erased device"));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return RunningWorkerOperations() == 0; }, vyxtest::budget::kJobMs, "the erase's end"));
}

TEST_F(DeviceViewTest, DeleteAsksAndRemovesTheDeviceWithoutOnlineNotifications)
{
    vyxtest::TempDir base;
    const JBR_DEVICE device = AddFolderDevice(base.Path() + L"\\Delete");
    m_pView->Refresh();
    SelectRow(RowOf(device.name));
    {
        vyxtest::MessageBoxAnswerer boxes(IDNO);
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_DELETE);
        ASSERT_EQ(1u, boxes.Boxes().size());
        CString question;
        // Built from the same language text that the view uses, so the check holds in whatever
        // language is loaded.
        question.Format(Language().Text(IDS_DEVICE_ASK_DELETE), device.name);
        EXPECT_EQ(std::wstring(question), boxes.Boxes()[0].text);
    }
    EXPECT_TRUE(FindDevice(device.name));
    {
        std::lock_guard<std::mutex> guard(g_codesLock);
        g_codes.clear();
    }
    // Set after the list was cleared and after the round with No, so the codes recorded belong to
    // the deletion itself.
    Engine()->JbrSetNotification(RecordCode);
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_DELETE);
    EXPECT_FALSE(FindDevice(device.name)) << "the device is gone";
    EXPECT_LT(RowOf(device.name), 0);
    // Done before the lock is taken: a notification raised while messages are handled calls
    // RecordCode, which needs the same lock, and a std::mutex must not be locked twice by one
    // thread.
    vyxtest::PumpPending();
    std::lock_guard<std::mutex> guard(g_codesLock);
    EXPECT_EQ(g_codes.end(), std::find(g_codes.begin(), g_codes.end(), 105));
    EXPECT_EQ(g_codes.end(), std::find(g_codes.begin(), g_codes.end(), 352));
}

TEST_F(DeviceViewTest, ImportsAMediumCopiedInFromAnotherDevice)
{
    vyxtest::TempDir base;
    const JBR_DEVICE first = AddFolderDevice(base.Path() + L"\\First");
    const JBR_DEVICE second = AddFolderDevice(base.Path() + L"\\Second");
    TestTree tree;
    tree.File(L"a.txt", 1000);
    tree.File(L"b.txt", 2000);
    EXPECT_EQ(0u, RunJob(SaveJob(1, {tree.Root()}, first)));
    ASSERT_EQ(1, SessionCount(first));
    ASSERT_EQ(0, SessionCount(second));
    // The file is copied without the engine's knowledge, so the second device's catalogue still
    // has no session for it; the import has to bring it in. TRUE lets the copy fail if the target
    // already exists.
    ASSERT_TRUE(::CopyFileW((base.Path() + L"\\First\\ViewsTest.qzd").c_str(), (base.Path() + L"\\Second\\Moved.qzd").c_str(), TRUE));
    m_pView->Refresh();
    SelectRow(RowOf(second.name));
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            EXPECT_TRUE(ChooseMediumFile(pDlg, second.name, L"Moved"));
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        m_pView->RunCommand(ID_DEVICE_IMPORT);
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    }
    // The import goes on after RunCommand has returned, so the catalogue and the log are read once
    // the engine is idle.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the import's end"));
    EXPECT_EQ(1, SessionCount(second)) << "the medium's session is in the second device's catalogue";
    long nCursor = 0;
    JBR_LOG_INFO info = {}, newest = {};
    while (Engine()->JbrGetNextLog(&nCursor, &info) == 0)
        if (info.logId >= newest.logId)
            newest = info;
    // The backup was saved as job type 1, so 4 shows that the newest log is not the backup's and
    // that the error count below belongs to the import.
    EXPECT_EQ(4, newest.jobType);
    EXPECT_EQ(0, newest.numErrors);
}

namespace {

// A top-level dialog window of this process with the caption (a message box: any caption when
// empty) other than the one given, or NULL.
HWND FindDialog(const std::wstring& caption, HWND hOther = NULL)
{
    // A lambda passed to EnumWindows may capture nothing, so the search terms and the result
    // travel through the LPARAM.
    struct Search
    {
        std::wstring caption;
        HWND other, found;
    } search{caption, hOther, NULL};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Search* p = reinterpret_cast<Search*>(lParam);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hWnd, &pid);
            // #32770 is the window class of standard dialogs and message boxes. Hidden windows are
            // passed over, so a dialog that has been created but not yet shown is not taken too
            // early.
            if (pid != ::GetCurrentProcessId() || hWnd == p->other || !::IsWindowVisible(hWnd) || vyxtest::ClassName(hWnd) != L"#32770")
                return TRUE;
            if (!p->caption.empty() && vyxtest::GetText(hWnd) != p->caption)
                return TRUE;
            p->found = hWnd;
            // Ends the enumeration at the first match. EnumWindows then returns FALSE as it does
            // on failure, which is why found is used and not its result.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Meant for a second thread: the sleep would stop the message loop if it ran on the thread that
// owns the dialog. NULL after kModalMs without a match. hOther is needed where a dialog and its
// message box have the same caption, as the search could otherwise return the dialog again.
HWND WaitForDialog(const std::wstring& caption, HWND hOther = NULL)
{
    const ULONGLONG end = ::GetTickCount64() + vyxtest::budget::kModalMs;
    while (::GetTickCount64() < end) {
        if (HWND h = FindDialog(caption, hOther))
            return h;
        ::Sleep(50);  // a poll of another thread's windows
    }
    return NULL;
}

} // namespace

// The folder device's dialog, used with the mouse and keyboard, given a folder that does not
// exist: the question names the folder and offers to make it; No leaves the dialog open with the
// typed path; Yes makes the folder and the device is added on it, with no failure box.
TEST_F(DeviceViewTest, AFolderThatDoesNotExistIsNamedAndOfferedToBeMadeWhileTheDialogStaysOpen)
{
    vyxtest::TempDir base;
    // Two levels are missing, "New backups" and "Device" in it, so Yes has to make the parent
    // folder as well.
    const std::wstring folder = base.Path() + L"\\New backups\\Device";
    m_addedDevices.push_back(folder);
    const std::wstring folderType = FolderTypeName();
    ASSERT_FALSE(folderType.empty());
    const std::wstring kTitle = L"Folder device";
    // Written by the second thread and read by the test after join, so it needs no lock.
    struct Seen
    {
        std::wstring question;
        bool openAfterNo = false;
        std::wstring typedAfterNo;
        bool closedAfterYes = false;
        std::string failure;
    } seen;
    HWND hFrame = m_pFrame->GetSafeHwnd();
    // The library's dialog runs its own modal loop on this thread; a second thread uses it as a
    // person does and closes whatever it left open.
    std::thread person([&] {
        HWND hDlg = WaitForDialog(kTitle);
        if (hDlg == NULL) {
            seen.failure = "the folder dialog did not open";
            return;
        }
        // The click puts the focus into the field, because TypeKeys types into whatever has it.
        // The same control, 101, is read again after the No.
        EXPECT_TRUE(vyxtest::ClickControl(hDlg, 101));
        EXPECT_TRUE(vyxtest::TypeKeys(folder));
        EXPECT_TRUE(vyxtest::ClickControl(hDlg, IDOK));
        HWND hBox = WaitForDialog(kTitle, hDlg);
        if (hBox == NULL) {
            // The dialog is cancelled before the thread gives up. If it stayed open, its modal
            // loop would hold the test's thread, which would never reach join.
            seen.failure = "no question for the missing folder";
            ::PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        seen.question = vyxtest::GetText(hBox, 0xFFFF);
        EXPECT_TRUE(vyxtest::ClickControl(hBox, IDNO));
        // The box needs a moment to close. Only then does the state of the dialog show what No
        // did, not what it looked like under the open box.
        const ULONGLONG end = ::GetTickCount64() + vyxtest::budget::kWindowMs;
        while (::IsWindow(hBox) && ::GetTickCount64() < end)
            ::Sleep(50);
        seen.openAfterNo = ::IsWindow(hDlg) && ::IsWindowVisible(hDlg);
        seen.typedAfterNo = vyxtest::GetText(hDlg, 101);
        // OK is clicked again without typing, so this second question depends on the path having
        // stayed in the field.
        EXPECT_TRUE(vyxtest::ClickControl(hDlg, IDOK));
        hBox = WaitForDialog(kTitle, hDlg);
        if (hBox == NULL) {
            seen.failure = "no question the second time";
            ::PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        EXPECT_TRUE(vyxtest::ClickControl(hBox, IDYES));
        const ULONGLONG gone = ::GetTickCount64() + vyxtest::budget::kModalMs;
        while (::IsWindow(hDlg) && ::GetTickCount64() < gone)
            ::Sleep(50);
        // Noted before the cancel below, which would also close the dialog and hide that Yes had
        // not.
        seen.closedAfterYes = !::IsWindow(hDlg);
        if (::IsWindow(hDlg))
            ::PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
        (void)hFrame;
    });
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            EXPECT_TRUE(vyxtest::SelectString(pDlg->m_hWnd, IDC_ADD_DEVICE_TYPE, folderType));
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        // Does not return until both dialogs are closed. The second thread was started earlier for
        // that reason and waits until the folder dialog appears.
        vyxtest::Click(m_pView->GetSafeHwnd(), IDC_DEVICE_ADD);
        // Joined before the checks below and while seen, folder and kTitle still exist, as the
        // thread holds references to them.
        person.join();
        EXPECT_TRUE(boxes.Boxes().empty()) << "no failure: " << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    }
    EXPECT_EQ("", seen.failure);
    EXPECT_NE(std::wstring::npos, seen.question.find(folder)) << "the question names the folder: " << vyxtest::U8(seen.question);
    EXPECT_TRUE(seen.openAfterNo) << "No keeps the dialog open";
    EXPECT_EQ(folder, seen.typedAfterNo) << "with the typed path";
    EXPECT_TRUE(seen.closedAfterYes);
    EXPECT_TRUE(vyxtest::Exists(folder)) << "Yes made the folder";
    EXPECT_TRUE(FindDevice(folder)) << "and the device was added on it";
    EXPECT_GE(RowOf(folder), 0);
}
