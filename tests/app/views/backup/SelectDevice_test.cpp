// The device chooser over the engine's devices: what mode and mask admit, finding the job's
// device again, typed network media names, refused names, new folders on disk and in a store,
// and OK writing the six device fields only.
#include "BackupTestSupport.h"
#include "AppTestSupport.h"
#include "CBackupSettings.h"
#include "CJobScript.h"
#include "CSelectDevice.h"
#include "VyxEngineCodes.h"
#include <memory>

using backuptest::TestTree;

namespace {

// Checks the device chooser against a live engine. The fixture registers a folder device over a
// temporary tree and an online store, then hands one job script to each chooser it opens. Since
// DoModal blocks, a test's checks run inside it as an action that the modal driver calls. The
// action reads the tree and fields, clicks or types, and ends the dialog with a button. The script
// lives from SetUp to the end of the test, so fields set before one run steer that run and stay
// for the next. The devices live in the engine, so they must be deleted again by name.
class SelectDeviceTest : public backuptest::BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before the engine is used.
        if (HasFatalFailure())
            return;
        m_tree.reset(new TestTree);
        m_tree->Folder(L"Dev\\Old");
        // Samples for the file filter: Monday with its continuation part, a second media file with
        // a short name, and a text file that has to stay out of the tree.
        m_tree->File(L"Dev\\Monday.qzd", 10);
        m_tree->File(L"Dev\\Monday_001.qzd", 10);
        m_tree->File(L"Dev\\Tue.qzd", 10);
        m_tree->File(L"Dev\\notes.txt", 10);
        m_devices.reset(new JBR_DEVICES());
        m_nFolder = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + (*m_tree / L"Dev") + L"\n", m_devices.get());
        ASSERT_GE(m_nFolder, 0);
        // Copied by value, because the same list goes to AddDevice again for the store. Tests and
        // TearDown can then use the name and identifiers whatever the list holds later.
        m_folder = m_devices->device[m_nFolder];
        m_nStore = backuptest::AddDevice(Engine(), JBR_DEVTYPE_ONLINE, L"Name=VyxChooserStore\n", m_devices.get());
        ASSERT_GE(m_nStore, 0);
        m_store = m_devices->device[m_nStore];
        m_script.reset(new CJobScript);
        m_script->JobType = 1;
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, so the engine may be missing here. The
        // devices go before the tree, because the folder device points into it.
        if (Engine() != NULL) {
            backuptest::DeleteDevice(Engine(), m_folder.name);
            backuptest::DeleteDevice(Engine(), m_store.name);
        }
        m_tree.reset();
        BackupTest::TearDown();
    }
    // Runs the chooser; the action sees it open.
    INT_PTR Run(int nMode, int nMask, const std::function<void(CSelectDevice&)>& action)
    {
        CSelectDevice dlg(m_script.get(), nMask, NULL);
        dlg.m_nMode = nMode;
        vyxtest::ModalDriver driver([&](CWnd* pWnd) {
            // The driver may report other modal windows too; the action expects the chooser, so
            // they are passed over.
            if (pWnd == &dlg)
                action(dlg);
        });
        const INT_PTR result = dlg.DoModal();
        EXPECT_FALSE(driver.TimedOut());
        return result;
    }
    static std::vector<std::wstring> Roots(CSelectDevice& dlg)
    {
        std::vector<std::wstring> texts;
        for (HTREEITEM h = dlg.Tree().GetRootItem(); h != NULL; h = dlg.Tree().GetNextSiblingItem(h))
            texts.push_back(std::wstring(dlg.Tree().GetItemText(h)));
        return texts;
    }
    static int RootCount(CSelectDevice& dlg) { return static_cast<int>(Roots(dlg).size()); }
    // The chooser's item of a folder path below a shell root (expanded on the way).
    // Below the root of the device of that name (the test's folder device when none is given).
    HTREEITEM ItemOf(CSelectDevice& dlg, const std::wstring& path, const wchar_t* device = NULL)
    {
        const std::wstring wanted = device != NULL ? device : m_folder.name;
        for (HTREEITEM hRoot = dlg.Tree().GetRootItem(); hRoot != NULL; hRoot = dlg.Tree().GetNextSiblingItem(hRoot)) {
            DeviceTreeItem* pNode = dlg.GetNode(hRoot);
            wchar_t rootPath[MAX_PATH] = L"";
            // The order of these tests matters: the item list is read for shell nodes (kind 0)
            // only, and a node whose item list has no file system path is skipped.
            if (pNode == NULL || pNode->kind != 0 || !::SHGetPathFromIDListW(pNode->pidlAbsolute, rootPath))
                continue;
            // The path alone cannot pick the root, as several folder devices can share a drive.
            // The index is tested for being negative before it is used on the device array.
            if (pNode->deviceIndex < 0 || _wcsicmp(dlg.Devices().device[pNode->deviceIndex].name, wanted.c_str()) != 0)
                continue;
            std::wstring root(rootPath);
            if (_wcsnicmp(path.c_str(), root.c_str(), root.size()) != 0)
                continue;
            HTREEITEM h = hRoot;
            std::wstring rest = path.substr(root.size());
            while (!rest.empty() && h != NULL) {
                if (rest[0] == L'\\')
                    rest.erase(0, 1);
                const size_t slash = rest.find(L'\\');
                const std::wstring part = rest.substr(0, slash);
                rest = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
                // FindChild sees just the items already in the tree, so each level is expanded
                // before its child is looked up. The item finally returned is not expanded itself.
                dlg.ExpandItem(h);
                h = dlg.Tree().FindChild(h, part.c_str());
            }
            if (h != NULL)
                return h;
        }
        return NULL;
    }
    std::wstring StatusText(CSelectDevice& dlg) { return vyxtest::GetText(dlg.m_hWnd, IDC_SELDEV_STATUS); }

    std::unique_ptr<TestTree> m_tree;
    std::unique_ptr<JBR_DEVICES> m_devices;
    std::unique_ptr<CJobScript> m_script;
    // Plain copies of the two devices, zeroed until SetUp has added them. Names and identifiers
    // are taken from here, not from the list.
    JBR_DEVICE m_folder = {}, m_store = {};
    int m_nFolder = -1, m_nStore = -1;
};

// Works out the expected root count apart from the chooser: a device counts when it has the flag
// and its type's bit is in the mask. Type 14, for example, needs bit 1 << 14, which is 0x4000.
// Masking the type with 31 keeps the shift inside 32 bits. A mask of -1 has all bits set, so the
// shortcut gives the same answer as the bit test.
int Admitted(const JBR_DEVICES& devices, DWORD dwFlag, int nMask)
{
    int n = 0;
    for (int i = 0; i < devices.numDevices; i++)
        if ((devices.device[i].flags & dwFlag) && (nMask == -1 || (static_cast<unsigned>(nMask) & (1u << (devices.device[i].devtype & 31)))))
            n++;
    return n;
}

} // namespace

TEST_F(SelectDeviceTest, ListsTheDevicesThatModeAndMaskAdmit)
{
    // The expected numbers come from the engine's own list, so devices that were configured before
    // the test are counted as well.
    const int backup = Admitted(*m_devices, JBR_DEVFLAG_BACKUP, -1);
    const int copy = Admitted(*m_devices, JBR_DEVFLAG_COPY, -1 & ~(1 << JBR_DEVTYPE_ONLINE));
    // The two counts must differ, or a chooser that ignored mode and mask could pass both runs
    // below.
    ASSERT_GT(backup, copy) << "the online store takes backups, not copies";
    Run(0, -1, [&](CSelectDevice& dlg) {
        EXPECT_EQ(backup, RootCount(dlg));
        const std::vector<std::wstring> roots = Roots(dlg);
        EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), std::wstring(m_store.name))) << "the store's root is its name";
        Shot(dlg.m_hWnd, L"mode0");
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // Mode 3 goes with the copy flag as mode 0 goes with the backup flag. The mask is all bits but
    // the online store's.
    Run(3, -1 & ~(1 << JBR_DEVTYPE_ONLINE), [&](CSelectDevice& dlg) {
        EXPECT_EQ(copy, RootCount(dlg));
        // A copy target shows folders, never media files.
        HTREEITEM hDev = ItemOf(dlg, *m_tree / L"Dev");
        ASSERT_NE(nullptr, hDev);
        // ItemOf expands the levels above its result, not the result, so the children have to be
        // read here before the absence of Monday means anything.
        dlg.ExpandItem(hDev);
        EXPECT_NE(nullptr, dlg.Tree().FindChild(hDev, L"Old"));
        EXPECT_EQ(nullptr, dlg.Tree().FindChild(hDev, L"Monday"));
        dlg.Tree().SelectItem(hDev);
        dlg.Tree().EnsureVisible(hDev);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME))) << "no media name in mode 3";
        Shot(dlg.m_hWnd, L"mode3");
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    Run(0, 1 << JBR_DEVTYPE_ONLINE, [&](CSelectDevice& dlg) {
        // Holds as long as the fixture's store is the one online device the engine has.
        EXPECT_EQ(1, RootCount(dlg)) << "the mask admits the online store alone";
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
}

// Two folder devices on one drive: their roots (the drive's shell item each) say which device
// each is, so that they are told apart.
TEST_F(SelectDeviceTest, FolderDevicesOnOneDriveHaveRootsThatNameThem)
{
    m_tree->Folder(L"Second");
    // A list of its own, so that m_devices stays as SetUp left it.
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int nSecond = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + (*m_tree / L"Second") + L"\n", devices.get());
    ASSERT_GE(nSecond, 0);
    const std::wstring second = devices->device[nSecond].name;
    Run(0, 1 << JBR_DEVTYPE_FOLDER, [&](CSelectDevice& dlg) {
        std::vector<std::wstring> mine;
        for (HTREEITEM h = dlg.Tree().GetRootItem(); h != NULL; h = dlg.Tree().GetNextSiblingItem(h)) {
            DeviceTreeItem* pNode = dlg.GetNode(h);
            ASSERT_NE(nullptr, pNode);
            // The index belongs to the chooser's own device list, so the name is looked up there
            // and not in the test's list.
            const std::wstring name = dlg.Devices().device[pNode->deviceIndex].name;
            if (_wcsicmp(name.c_str(), m_folder.name) == 0 || _wcsicmp(name.c_str(), second.c_str()) == 0) {
                const std::wstring text(dlg.Tree().GetItemText(h));
                EXPECT_NE(std::wstring::npos, text.find(name)) << "the root " << vyxtest::U8(text) << " names " << vyxtest::U8(name);
                mine.push_back(text);
            }
        }
        // Other folder devices of the engine may be listed too. They are left out by name, so
        // exactly the fixture's device and the second one remain.
        ASSERT_EQ(2u, mine.size());
        EXPECT_NE(mine[0], mine[1]);
        Shot(dlg.m_hWnd);
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // TearDown knows the fixture's two devices and no others, so the test removes the one it
    // added.
    backuptest::DeleteDevice(Engine(), second);
}

TEST_F(SelectDeviceTest, TheFtpStoreIsAStoreRootOfItsOwnType)
{
    const int nFtp = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FTP, L"Name=VyxChooserFtp\n", m_devices.get());
    ASSERT_GE(nFtp, 0);
    const JBR_DEVICE ftp = m_devices->device[nFtp];
    EXPECT_EQ(14, ftp.devtype) << "the FTP store's type is no online device's";
    // Both counts cover types 10 and 11, and the right one adds type 14. The FTP store just added
    // is the one device between them: with one online store and no other such device that is 1 ==
    // 2 - 1.
    EXPECT_EQ(Admitted(*m_devices, JBR_DEVFLAG_BACKUP, (1 << 10) | (1 << 11)),
              Admitted(*m_devices, JBR_DEVFLAG_BACKUP, (1 << 10) | (1 << 11) | (1 << 14)) - 1)
        << "the online device's bits (10 and 11) do not admit it";
    // The store types' bits admit it; it shows as an engine root with the stores' picture.
    Run(0, (1 << 10) | (1 << 14), [&](CSelectDevice& dlg) {
        const std::vector<std::wstring> roots = Roots(dlg);
        EXPECT_EQ(2u, roots.size());
        // The two images start with different values, so that the comparison below fails when
        // neither root is found instead of passing on equal defaults.
        int ftpImage = -1, storeImage = -2, selected = 0;
        for (HTREEITEM h = dlg.Tree().GetRootItem(); h != NULL; h = dlg.Tree().GetNextSiblingItem(h)) {
            const CString text = dlg.Tree().GetItemText(h);
            if (text == L"VyxChooserFtp") {
                dlg.Tree().GetItemImage(h, ftpImage, selected);
                DeviceTreeItem* pNode = dlg.GetNode(h);
                ASSERT_NE(nullptr, pNode);
                EXPECT_EQ(1, pNode->kind) << "browsed through the engine";
            } else if (text == m_store.name) {
                dlg.Tree().GetItemImage(h, storeImage, selected);
            }
        }
        EXPECT_NE(-1, ftpImage) << "the FTP store's root is there";
        EXPECT_EQ(storeImage, ftpImage) << "the FTP store has the stores' picture";
        Shot(dlg.m_hWnd);
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // The application's picture of the type in its device lists: the stores' one.
    int saved[CKestBackXApp::kSmallIcons];
    for (int i = 0; i < CKestBackXApp::kSmallIcons; i++) {
        saved[i] = theApp.SmallIcon(i);
        AppState(theApp).SmallIcons()[i] = 100 + i;  // told apart
    }
    EXPECT_EQ(theApp.GetDeviceImageIndex(JBR_DEVTYPE_ONLINE), theApp.GetDeviceImageIndex(JBR_DEVTYPE_FTP));
    EXPECT_NE(theApp.GetDeviceImageIndex(JBR_DEVTYPE_FOLDER), theApp.GetDeviceImageIndex(JBR_DEVTYPE_FTP));
    for (int i = 0; i < CKestBackXApp::kSmallIcons; i++)
        AppState(theApp).SmallIcons()[i] = saved[i];
    backuptest::DeleteDevice(Engine(), L"VyxChooserFtp");
}

TEST_F(SelectDeviceTest, MediaFilesAreLeavesWithoutContinuationParts)
{
    Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hDev = ItemOf(dlg, *m_tree / L"Dev");
        ASSERT_NE(nullptr, hDev);
        dlg.ExpandItem(hDev);
        HTREEITEM hMonday = dlg.Tree().FindChild(hDev, L"Monday", TRUE);
        ASSERT_NE(nullptr, hMonday) << "a backup data file, without its extension";
        EXPECT_NE(nullptr, dlg.Tree().FindChild(hDev, L"Tue", TRUE)) << "a short base name whatever its ending";
        EXPECT_EQ(nullptr, dlg.Tree().FindChild(hDev, L"Monday_001", TRUE)) << "a continuation part";
        EXPECT_EQ(nullptr, dlg.Tree().FindChild(hDev, L"notes")) << "other files";
        // The tree control sends its selection change during SelectItem, so the name field and the
        // unit can be read straight afterwards without pumping messages.
        dlg.Tree().SelectItem(hMonday);
        HWND hField = ::GetDlgItem(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME);
        EXPECT_EQ(L"Monday", vyxtest::GetText(hField));
        EXPECT_NE(0, ::GetWindowLongW(hField, GWL_STYLE) & ES_READONLY) << "read-only for a chosen file";
        EXPECT_TRUE(dlg.IsValid());
        // Choosing a file splits it: the unit stays the folder that holds it, and the base name
        // goes to the media name.
        EXPECT_EQ(std::wstring(*m_tree / L"Dev"), std::wstring(dlg.Unit()));
        dlg.Tree().SelectItem(hDev);
        EXPECT_EQ(0, ::GetWindowLongW(hField, GWL_STYLE) & ES_READONLY) << "editable again for the folder";
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
}

TEST_F(SelectDeviceTest, FindsTheJobsDeviceByIdentityAndByName)
{
    // By identity: the name in the job is old, class and identifier still match.
    m_script->DeviceClassId = L"VLWB://";
    m_script->DeviceId = m_store.deviceId;
    m_script->DeviceName = L"An old name";
    Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hSel = dlg.Tree().GetSelectedItem();
        ASSERT_NE(nullptr, hSel);
        EXPECT_EQ(std::wstring(m_store.name), std::wstring(dlg.Tree().GetItemText(hSel)));
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // By name, and down the unit: the engine store's own folder.
    m_script->DeviceClassId = L"vlwb://";
    memset(&m_script->DeviceId, 0, sizeof(m_script->DeviceId));
    m_script->DeviceName = m_store.name;
    m_script->DeviceUnit = L"";
    Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hSel = dlg.Tree().GetSelectedItem();
        ASSERT_NE(nullptr, hSel);
        EXPECT_EQ(std::wstring(m_store.name), std::wstring(dlg.Tree().GetItemText(hSel)));
        EXPECT_TRUE(dlg.IsValid());
        EXPECT_EQ(std::wstring(L"vlwb://"), std::wstring(dlg.ClassId()));
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // The folder device, found by identity and followed down its unit.
    m_script->DeviceClassId = L"disk://";
    // The script still holds the store's values from the runs before, as Cancel leaves it alone.
    // Class, identifier, name and unit are therefore all set anew.
    m_script->DeviceId = m_folder.deviceId;
    m_script->DeviceName = m_folder.name;
    m_script->DeviceUnit = (*m_tree / L"Dev\\Old").c_str();
    Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hSel = dlg.Tree().GetSelectedItem();
        ASSERT_NE(nullptr, hSel);
        EXPECT_EQ(std::wstring(L"Old"), std::wstring(dlg.Tree().GetItemText(hSel)));
        EXPECT_EQ(std::wstring(*m_tree / L"Dev\\Old"), std::wstring(dlg.Unit()));
        // The selected item lies below the device's root, yet the device name is still that of the
        // root it hangs from.
        EXPECT_EQ(std::wstring(m_folder.name), std::wstring(dlg.DeviceName()));
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
}

TEST_F(SelectDeviceTest, ATypedNetworkMediaNameNeedsANetworkDevice)
{
    Run(0, -1, [&](CSelectDevice& dlg) {
        vyxtest::TypeText(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME, L"\\\\server\\share\\Friday");
        // The typed path is cut at its last backslash: the part before it becomes the unit, Friday
        // the media name, and the extension is filled in although none was typed.
        EXPECT_EQ(std::wstring(L"\\\\server\\share"), std::wstring(dlg.Unit()));
        EXPECT_EQ(std::wstring(L"Friday"), std::wstring(dlg.MediaName()));
        EXPECT_EQ(std::wstring(L"qzd"), std::wstring(dlg.MediaExtension()));
        // Whether the engine has a network device depends on the machine, so the test looks for
        // type 9 in the chooser's list and expects validity to follow from it.
        const bool network = std::any_of(dlg.Devices().device, dlg.Devices().device + dlg.Devices().numDevices, [](const JBR_DEVICE& d) { return d.devtype == 9; });
        EXPECT_EQ(network, dlg.IsValid() != FALSE) << "the first network device, or no choice";
        if (!network) {
            EXPECT_EQ(L"Invalid device", StatusText(dlg));
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDOK)));
        }
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
}

TEST_F(SelectDeviceTest, RefusesBadMediaAndFolderNames)
{
    // Must exist before the dialog opens: each refusal shows a message box that would otherwise
    // wait for a user. The boxes add up over the test, so the second refusal is told by a count of
    // 2.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hDev = ItemOf(dlg, *m_tree / L"Dev");
        ASSERT_NE(nullptr, hDev);
        dlg.Tree().SelectItem(hDev);
        vyxtest::TypeText(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME, L"Mon:day");
        vyxtest::Click(dlg.m_hWnd, IDOK);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_BAD_MEDIA_NAME), boxes.Boxes()[0].text);
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd)) << "the chooser stays open";
        vyxtest::TypeText(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME, L"");
        vyxtest::Click(dlg.m_hWnd, IDOK);
        EXPECT_EQ(2u, boxes.Boxes().size()) << "a visible empty media name";
        vyxtest::Click(dlg.m_hWnd, IDCANCEL);
    });
    // A static check that needs no dialog. Two of these names stand for the folder itself and its
    // parent, the others hold a separator, a colon or a wildcard.
    for (const wchar_t* name : {L"..", L".", L"a\\b", L"c:", L"x/y", L"what?"})
        EXPECT_FALSE(CSelectDevice::IsValidFolderName(name)) << vyxtest::U8(name);
    EXPECT_TRUE(CSelectDevice::IsValidFolderName(L"Monthly backups"));
    EXPECT_EQ(m_script->DeviceName, CString()) << "cancel writes nothing";
}

TEST_F(SelectDeviceTest, MakesFoldersOnDiskAndInAStore)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // Run is not used here, because its driver passes over windows other than the chooser and the
    // folder-name dialog needs an answer. The dialog object also has to outlive DoModal for the
    // check of the browse store at the end.
    CSelectDevice dlg(m_script.get(), -1, NULL);
    dlg.m_nMode = 0;
    std::vector<std::wstring> names = {L"Made", L"..\\Escape", L"InStore"};
    size_t next = 0;
    // This lambda is entered again while it is still running: a click on the new-folder button
    // opens the name dialog, and the driver calls it for that window. The inner call types the
    // next name and returns, then the outer one goes on after its click.
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        if (pWnd != &dlg) {
            // The folder-name dialog: the location shown, a name typed.
            EXPECT_FALSE(vyxtest::GetText(pWnd->m_hWnd, IDC_FOLDER_NAME_LOCATION).empty());
            // Names are used up in the order of the clicks, one for each time the dialog opens, so
            // another click below needs another entry in the list.
            vyxtest::TypeText(pWnd->m_hWnd, IDC_FOLDER_NAME_TEXT, names[next++]);
            vyxtest::Click(pWnd->m_hWnd, IDOK);
            return;
        }
        HTREEITEM hDev = ItemOf(dlg, *m_tree / L"Dev");
        ASSERT_NE(nullptr, hDev);
        dlg.Tree().SelectItem(hDev);
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dlg.m_hWnd, IDC_SELDEV_NEW_FOLDER)));
        vyxtest::Click(dlg.m_hWnd, IDC_SELDEV_NEW_FOLDER);
        EXPECT_TRUE(vyxtest::Exists(*m_tree / L"Dev\\Made"));
        EXPECT_NE(nullptr, dlg.Tree().FindChild(hDev, L"Made")) << "the folder's children read again";
        vyxtest::Click(dlg.m_hWnd, IDC_SELDEV_NEW_FOLDER);
        EXPECT_FALSE(vyxtest::Exists(*m_tree / L"Escape")) << "a name that would leave the folder";
        // A count of one also shows that making the first folder raised no message.
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(Txt(IDS_FOLDER_NOT_MADE), boxes.Boxes()[0].text);

        HTREEITEM hStore = dlg.Tree().FindChild(NULL, m_store.name, TRUE);
        ASSERT_NE(nullptr, hStore);
        dlg.Tree().SelectItem(hStore);
        // Expanding the root is what opens the store for browsing, as the next check shows.
        dlg.ExpandItem(hStore);
        EXPECT_TRUE(dlg.IsBrowseStoreOpen());
        vyxtest::Click(dlg.m_hWnd, IDC_SELDEV_NEW_FOLDER);
        EXPECT_NE(nullptr, dlg.Tree().FindChild(hStore, L"InStore")) << "made in the store and read back";
        HTREEITEM hMade = dlg.Tree().FindChild(hStore, L"InStore");
        dlg.Tree().SelectItem(hMade);
        // Store and disk units differ in form: a disk folder gives its full path, a folder in a
        // store gives the device name, a backslash and the path inside.
        EXPECT_EQ(std::wstring(m_store.name) + L"\\InStore", std::wstring(dlg.Unit())) << "the unit begins with the device name";
        Shot(dlg.m_hWnd, L"store");
        vyxtest::Click(dlg.m_hWnd, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_FALSE(dlg.IsBrowseStoreOpen()) << "the browse store is closed with the dialog";
    EXPECT_EQ(std::wstring(L"vlwb://"), std::wstring(m_script->DeviceClassId));
    EXPECT_EQ(std::wstring(m_store.name) + L"\\InStore", std::wstring(m_script->DeviceUnit));
}

TEST_F(SelectDeviceTest, OKWritesTheSixDeviceFieldsOnly)
{
    // These fields get distinct values before the dialog opens, so that a chooser which reset or
    // replaced one of them would show in the checks at the end.
    m_script->SessionName = L"Nightly";
    m_script->BackupCompressFiles = 1;
    m_script->MediaLogicalId = 42;
    m_script->Select(L"C:\\Keep");
    // Copied before the run, since the script's own field is what is compared with it afterwards.
    const SdsId mediaId = m_script->MediaId;
    const INT_PTR result = Run(0, -1, [&](CSelectDevice& dlg) {
        HTREEITEM hDev = ItemOf(dlg, *m_tree / L"Dev");
        ASSERT_NE(nullptr, hDev);
        // The folder is selected before the name is typed: it supplies class, device name and
        // unit, and a plain name without a path then changes the media name alone.
        dlg.Tree().SelectItem(hDev);
        vyxtest::TypeText(dlg.m_hWnd, IDC_SELDEV_MEDIA_NAME, L"Weekly");
        EXPECT_EQ(L"ClassId=disk://, Name=" + std::wstring(m_folder.name) + L", Unit=" + (*m_tree / L"Dev") + L", Media=Weekly, Ext=qzd", StatusText(dlg));
        vyxtest::Click(dlg.m_hWnd, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(std::wstring(L"disk://"), std::wstring(m_script->DeviceClassId));
    EXPECT_EQ(std::wstring(m_folder.name), std::wstring(m_script->DeviceName));
    EXPECT_EQ(*m_tree / L"Dev", std::wstring(m_script->DeviceUnit));
    // The identifiers are compared as raw bytes over their full size, here with the device's and
    // further down with the saved media identifier.
    EXPECT_EQ(0, memcmp(&m_script->DeviceId, &m_folder.deviceId, sizeof(SdsId)));
    EXPECT_EQ(std::wstring(L"Weekly"), std::wstring(m_script->MediaName));
    EXPECT_EQ(std::wstring(L"qzd"), std::wstring(m_script->MediaExtension));
    EXPECT_EQ(std::wstring(L"Nightly"), std::wstring(m_script->SessionName)) << "nothing else changes";
    EXPECT_EQ(1, m_script->BackupCompressFiles);
    EXPECT_EQ(42, m_script->MediaLogicalId);
    EXPECT_EQ(0, memcmp(&mediaId, &m_script->MediaId, sizeof(SdsId)));
    EXPECT_TRUE(m_script->HasSelection());
}
