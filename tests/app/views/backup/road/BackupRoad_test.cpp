// The user's road through the Backup tab against the real engine service: select folders and
// files in the pane (one folder excluded, one file the job filter refuses, one path over 260
// characters), choose a folder device of the test in the chooser, run now, follow the job to its
// end, find in the engine's session exactly what was selected, byte for byte; then browse the
// objects stored on the device as device items of a pane.
#include "BackupTestSupport.h"
#include "AppTestSupport.h"
#include "CBackupView.h"
#include "CJobScript.h"
#include "CSelectDevice.h"
#include "CStatusView.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include <algorithm>
#include <map>
#include <memory>
#include <set>

using backuptest::TestTree;

namespace {

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), towlower);
    return s;
}

// One search handle of the engine, released at the end of the scope.
class Search
{
public:
    explicit Search(CControl* pEngine) : m_pEngine(pEngine) { EXPECT_EQ(0u, pEngine->JbrSdsAllocateFind(&m_hFind)); }
    ~Search() { m_pEngine->JbrSdsReleaseFind(m_hFind); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    SdsFind Get() const { return m_hFind; }

private:
    CControl* m_pEngine;
    SdsFind m_hFind = {};
};

class BackupRoadTest : public backuptest::BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pView = new CBackupView;
        ASSERT_TRUE(m_pFrame->AddView(m_pView));
        ASSERT_TRUE(m_pFrame->AddView(new CStatusView));
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_BACKUP));
        vyxtest::PumpPending();
        // The engine's notifications reach the Status view through the application's dispatcher.
        AppState(theApp).Accepting() = TRUE;
        Engine()->JbrSetNotification(EngineNotificationCallback);
    }
    void TearDown() override
    {
        if (Engine() != NULL)
            Engine()->JbrSetNotification(NULL);
        AppState(theApp).Accepting() = FALSE;
        if (Engine() != NULL) {
            vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the engine idle");
            if (!m_deviceName.empty())
                backuptest::DeleteDevice(Engine(), m_deviceName);
        }
        BackupTest::TearDown();
    }
    bool Idle() { return backuptest::EngineIdle(Engine()); }
    JBR_LOG_INFO NewestLog()
    {
        JBR_LOG_INFO newest = {}, info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId > newest.logId)
                newest = info;
        return newest;
    }
    long NewestLogId() { return NewestLog().logId; }
    HTREEITEM Show(const std::wstring& path)
    {
        HTREEITEM h = m_pView->Pane().ShowPath(path.c_str());
        vyxtest::PumpPending();
        return h;
    }
    // The newest session of the device's medium of that name; FALSE when there is none.
    bool NewestSession(const JBR_DEVICE& device, const std::wstring& mediaName, SdsId& session);
    // The stored files below a folder of the store (full stored paths, lower case).
    void WalkStore(SdsStore hStore, const std::wstring& path, std::set<std::wstring>& files);

    CBackupView* m_pView = NULL;
    std::wstring m_deviceName;
};

bool BackupRoadTest::NewestSession(const JBR_DEVICE& device, const std::wstring& mediaName, SdsId& session)
{
    Search media(Engine()), sessions(Engine());
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    Instance hSDD = {};
    SdsId mediaId = {}, found = {};
    bool haveMedia = false;
    std::vector<std::wstring> seen;
    DWORD rc = Engine()->JbrSdsFindMediaFirst(media.Get(), -1, &hSDD, &mediaId, info.get());
    while (rc == 0) {
        seen.push_back(std::wstring(info->deviceName) + L" / " + info->mediaName);
        if (hSDD.hHandle == device.hSDD.hHandle && _wcsicmp(info->deviceName, device.name) == 0 && mediaName == info->mediaName) {
            found = mediaId;
            haveMedia = true;
        }
        rc = Engine()->JbrSdsFindMediaNext(media.Get(), &hSDD, &mediaId, info.get());
    }
    Engine()->JbrSdsFindMediaClose(media.Get());
    if (!haveMedia) {
        std::string list;
        for (const std::wstring& s : seen)
            list += "\n  " + vyxtest::U8(s);
        ADD_FAILURE() << "no medium " << vyxtest::U8(mediaName) << " on " << vyxtest::U8(device.name) << "; the engine lists:" << list;
        return false;
    }
    std::unique_ptr<JBR_SESSIONINFO> si(new JBR_SESSIONINFO());
    SdsId sessionId = {};
    long newestSet = -1;
    rc = Engine()->JbrSdsFindSessionFirst(sessions.Get(), device.hSDD, &found, &sessionId, si.get(), 0);
    while (rc == 0) {
        if (static_cast<long>(si->setID) > newestSet) {
            newestSet = static_cast<long>(si->setID);
            session = sessionId;
        }
        rc = Engine()->JbrSdsFindSessionNext(sessions.Get(), &sessionId, si.get(), 0);
    }
    Engine()->JbrSdsFindSessionClose(sessions.Get());
    EXPECT_GE(newestSet, 0) << "a session on the medium";
    return newestSet >= 0;
}

void BackupRoadTest::WalkStore(SdsStore hStore, const std::wstring& path, std::set<std::wstring>& files)
{
    std::vector<std::pair<std::wstring, bool>> found;
    {
        Search find(Engine());
        std::unique_ptr<JBR_OBJECTINFO> info(new JBR_OBJECTINFO());
        SdsId id = CBackupSettings::EmptyObjectId();
        DWORD rc = Engine()->JbrSdsFindObjectFirst(find.Get(), hStore, &id, path.c_str(), &id, info.get());
        while (rc == 0) {
            found.push_back({info->name, info->isContainer != 0});
            rc = Engine()->JbrSdsFindObjectNext(find.Get(), &id, info.get());
        }
        Engine()->JbrSdsFindObjectClose(find.Get());
    }
    for (const auto& f : found) {
        const std::wstring child = path.empty() ? f.first : path + L"\\" + f.first;
        if (f.second)
            WalkStore(hStore, child, files);
        else
            files.insert(Lower(child));
    }
}

} // namespace

TEST_F(BackupRoadTest, SelectChooseRunAndTheSessionHoldsExactlyTheSelectionByteForByte)
{
    TestTree tree;
    const std::map<std::wstring, size_t> made = {{L"Data\\a.txt", 1000},     {L"Data\\b.doc", 2000}, {L"Data\\skip.tmp", 500},
                                                 {L"Data\\Temp\\t.txt", 400}, {L"Data\\Sub\\s.txt", 800}, {L"x.txt", 1600},
                                                 {L"y.txt", 3200}};
    for (const auto& f : made) {
        // Bytes that differ from file to file, so that a mixed-up restore shows.
        std::string bytes(f.second, '\0');
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<char>('a' + (i * 7 + f.first.size()) % 26);
        if (f.first.find(L'\\') != std::wstring::npos)
            tree.Folder(f.first.substr(0, f.first.rfind(L'\\')));
        ASSERT_TRUE(vyxtest::WriteBytes(tree / f.first, bytes));
    }
    // A path over 260 characters below the selected folder, made through the long form.
    std::wstring deep = L"Data";
    while ((tree.Root().size() + deep.size()) < 280)
        deep += L"\\" + std::wstring(45, L'L');
    std::wstring longMade = L"\\\\?\\" + tree.Root();
    for (size_t start = 0; start < deep.size();) {
        const size_t slash = deep.find(L'\\', start);
        longMade += L"\\" + deep.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        ::CreateDirectoryW(longMade.c_str(), NULL);
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
    const std::string longBytes(700, 'l');
    ASSERT_TRUE(vyxtest::WriteBytes(longMade + L"\\long.bin", longBytes));
    const std::wstring longFile = tree / (deep + L"\\long.bin");
    ASSERT_GT(longFile.size(), 260u);

    // The test's own folder device.
    TestTree target;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int nDevice = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + target.Root(), devices.get());
    ASSERT_GE(nDevice, 0);
    const JBR_DEVICE device = devices->device[nDevice];
    m_deviceName = device.name;
    ASSERT_NE(0u, device.flags & JBR_DEVFLAG_BACKUP);

    // The job filter refuses *.tmp files.
    CFilter filter;
    filter.ExcludeMaskEnable = 1;
    lstrcpyW(filter.ExcludeMask, L"*.tmp");
    m_pView->Script().SetJobFilter(filter);
    m_pView->Script().BackupVerify = 0;

    // Select: Data checked, Data\Temp unchecked, x.txt ticked in the list.
    CBackupSettings& pane = m_pView->Pane();
    HWND hTree = pane.Tree().GetSafeHwnd(), hList = pane.List().GetSafeHwnd();
    HTREEITEM hData = Show(tree / L"Data");
    ASSERT_NE(nullptr, hData);
    ASSERT_TRUE(vyxtest::ClickTreeItem(hTree, hData, TVHT_ONITEMSTATEICON));
    HTREEITEM hTemp = Show(tree / L"Data\\Temp");
    ASSERT_NE(nullptr, hTemp);
    ASSERT_TRUE(vyxtest::ClickTreeItem(hTree, hTemp, TVHT_ONITEMSTATEICON));
    ASSERT_NE(nullptr, Show(tree / L"Data"));
    EXPECT_EQ(1, vyxtest::ListStateImage(hList, vyxtest::FindListItem(hList, L"skip.tmp")) - 1) << "refused by the job filter";
    ASSERT_NE(nullptr, Show(tree.Root()));
    const int nX = vyxtest::FindListItem(hList, L"x.txt");
    ASSERT_GE(nX, 0);
    ASSERT_TRUE(vyxtest::ClickListItem(hList, nX, LVHT_ONITEMSTATEICON));
    EXPECT_EQ(4, vyxtest::TreeStateImage(hTree, hData));
    EXPECT_EQ(1, vyxtest::TreeStateImage(hTree, hTemp));
    EXPECT_EQ(2, vyxtest::ListStateImage(hList, nX) - 1);
    Shot(m_pView->GetSafeHwnd(), L"selected");

    // The job names the device already: the chooser finds it by its identity and walks down to
    // its folder; the media name is typed.
    const std::wstring mediaName = L"Road" + std::to_wstring(::GetCurrentProcessId());
    m_pView->Script().DeviceClassId = device.classId;
    m_pView->Script().DeviceId = device.deviceId;
    m_pView->Script().DeviceName = device.name;
    m_pView->Script().DeviceUnit = device.name;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CSelectDevice* pChooser = static_cast<CSelectDevice*>(pDlg);
        EXPECT_TRUE(pChooser->IsValid());
        EXPECT_EQ(0, pChooser->Unit().CompareNoCase(device.name)) << "the device's own folder is selected";
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(pDlg->m_hWnd, IDC_SELDEV_MEDIA_NAME))) << "a folder device takes media names";
        vyxtest::TypeText(pDlg->m_hWnd, IDC_SELDEV_MEDIA_NAME, mediaName);
        Shot(pDlg->m_hWnd, L"chooser");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_CHOOSE_DEVICE);
    ASSERT_EQ(1, driver.Calls());
    ASSERT_EQ(0, m_pView->Script().DeviceName.CompareNoCase(device.name));
    ASSERT_EQ(CString(mediaName.c_str()), m_pView->Script().MediaName);

    // Run now: the service runs the backup; the Status view is in front and follows it.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const long before = NewestLogId();
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_BACKUP_RUN_NOW);
    ASSERT_TRUE(boxes.Boxes().empty()) << vyxtest::U8(boxes.Boxes().empty() ? std::wstring() : boxes.Boxes()[0].text);
    ASSERT_NE(nullptr, m_pFrame->GetCurrentView());
    EXPECT_EQ(VIEW_STATUS, m_pFrame->GetCurrentView()->GetViewId()) << "the Status view follows the job";
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Idle() && NewestLogId() > before; }, vyxtest::budget::kJobMs, "the job's end with its log"));
    Shot(m_pFrame->GetSafeHwnd(), L"status");
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(0, log.numErrors);
    EXPECT_EQ(5, log.files_finished) << "the five selected files";

    // The engine's session on the chosen medium holds exactly the selected files.
    SdsId session = {};
    ASSERT_TRUE(NewestSession(device, mediaName, session));
    SdsStore hStore = {};
    ASSERT_EQ(0u, Engine()->JbrSdsOpenStore(device.hSDD, &session, StoreQuery, &hStore, 0x7FFFFFFF, 0));
    std::set<std::wstring> stored;
    WalkStore(hStore, L"", stored);
    const std::vector<std::wstring> selected = {tree / L"Data\\a.txt", tree / L"Data\\b.doc", tree / L"Data\\Sub\\s.txt", longFile, tree / L"x.txt"};
    // The store names a file by its path; compare by the part of it below the tree's root.
    const std::wstring below = Lower(tree.Root().substr(3));
    std::set<std::wstring> expected, inTree;
    for (const std::wstring& f : selected)
        expected.insert(Lower(f.substr(3)));
    for (const std::wstring& f : stored) {
        const size_t at = f.find(below);
        inTree.insert(at != std::wstring::npos ? f.substr(at) : f);
    }
    EXPECT_EQ(expected, inTree);

    // Each one comes back from the store as it was.
    TestTree restored;
    int n = 0;
    for (const std::wstring& f : selected) {
        const std::wstring out = restored / (L"r" + std::to_wstring(n++) + L".bin");
        LONGLONG size = 0;
        EXPECT_EQ(0u, Engine()->JbrSdsRecoverObject(hStore, f.c_str(), out.c_str(), 0, &size, 0, 0, 0, 0)) << vyxtest::U8(f);
        const std::string original = f == longFile ? longBytes : vyxtest::ReadBytes(f);
        EXPECT_EQ(static_cast<LONGLONG>(original.size()), size) << vyxtest::U8(f);
        EXPECT_TRUE(vyxtest::ReadBytes(out) == original) << vyxtest::U8(f) << " restored byte-equal";
    }
    EXPECT_EQ(0u, Engine()->JbrSdsCloseStore(hStore));

    // The objects stored on the device, browsed as device items of a pane: the stored folders
    // down to the tree, its stored files in the list, and a stored folder checked as
    // "::device\folder".
    CBackupSettings browse(NULL, FALSE, m_pView);
    browse.m_bDeviceItems = TRUE;
    browse.m_bShellItems = FALSE;
    browse.m_bPluginObjects = FALSE;
    browse.m_dwDeviceFlagMask = JBR_DEVFLAG_BACKUP;
    ASSERT_TRUE(browse.Create(m_pView, IDC_BACKUP_PANE));
    HTREEITEM hTop = browse.Tree().GetRootItem();
    HTREEITEM hDev = browse.Tree().FindChild(hTop, device.name, FALSE);
    ASSERT_NE(nullptr, hDev) << "the device by the mask";
    for (HTREEITEM h = browse.Tree().GetChildItem(hTop); h != NULL; h = browse.Tree().GetNextSiblingItem(h)) {
        SelectionPaneItem* pItem = browse.GetTreeRecord(h);
        ASSERT_NE(nullptr, pItem);
        EXPECT_TRUE(pItem->kind == SELITEM_DEVICE || pItem->kind == SELITEM_FILTER) << "devices and the predefined filters only, not " << pItem->kind;
    }
    // Down the stored folders along the tree's path ("C:", then the tree's own folder).
    HTREEITEM hStored = hDev;
    std::wstring storedPath;
    for (const std::wstring& part : {tree.Root().substr(0, 2), tree.Root().substr(3)}) {
        browse.EnsureChildren(hStored);
        EXPECT_TRUE(browse.IsStoreOpen()) << "the device's store opened for browsing";
        hStored = browse.Tree().FindChild(hStored, part.c_str(), FALSE);
        ASSERT_NE(nullptr, hStored) << "the stored folder " << vyxtest::U8(part);
        storedPath += (storedPath.empty() ? L"" : L"\\") + part;
    }
    Instance hSDD = {};
    SdsId id = {};
    CString objectPath;
    ASSERT_TRUE(browse.GetDeviceItemInfo(hStored, hSDD, id, objectPath));
    EXPECT_EQ(device.hSDD.hHandle, hSDD.hHandle);
    EXPECT_EQ(0, objectPath.CompareNoCase(storedPath.c_str())) << "the path inside the store: " << vyxtest::U8(std::wstring(objectPath));
    browse.Tree().SelectItem(hStored);
    vyxtest::PumpPending();
    HWND hBrowseList = browse.List().GetSafeHwnd();
    EXPECT_GE(vyxtest::FindListItem(hBrowseList, L"x.txt"), 0) << "the stored file in the list";
    EXPECT_LT(vyxtest::FindListItem(hBrowseList, L"y.txt"), 0) << "a file that was not selected is not stored";
    browse.EnsureChildren(hStored);
    HTREEITEM hStoredData = browse.Tree().FindChild(hStored, L"Data", FALSE);
    ASSERT_NE(nullptr, hStoredData);
    EXPECT_TRUE(browse.OpenStoreForItem(hStoredData)) << "the same store, kept open";
    browse.ToggleTreeItem(hStoredData);
    CStringArray list;
    browse.Script().GetSelectionList(list);
    ASSERT_EQ(1, list.GetSize());
    EXPECT_EQ(0, list[0].CompareNoCase(CString(L"+::") + device.name + L"\\" + storedPath.c_str() + L"\\Data")) << vyxtest::U8(std::wstring(list[0]));
    Shot(browse.GetSafeHwnd(), L"device");
    // A reload reads the tree anew and keeps the user's place: here inside the device's store,
    // which is open again on the same stored folder.
    browse.Reload();
    HTREEITEM hAgain = browse.Tree().GetSelectedItem();
    ASSERT_NE(nullptr, hAgain);
    Instance hAgainSDD = {};
    SdsId againId = {};
    CString againPath;
    ASSERT_TRUE(browse.GetDeviceItemInfo(hAgain, hAgainSDD, againId, againPath)) << "the selection is inside the store again";
    EXPECT_EQ(device.hSDD.hHandle, hAgainSDD.hHandle);
    EXPECT_EQ(0, againPath.CompareNoCase(storedPath.c_str())) << vyxtest::U8(std::wstring(againPath));
    EXPECT_TRUE(browse.IsStoreOpen());
    browse.DestroyWindow();
}
