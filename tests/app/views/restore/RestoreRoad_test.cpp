// The user's road through the Restore tab against the real engine service over COM: a tree is
// backed up through the service, a file of it changed and backed up again; in the Restore view of
// the main frame the first session is chosen in the media tree, its folders browsed and files
// checked, and Run now restores them to another folder while the Status view follows the job;
// then the single view's latest state is browsed, the changed file's older version checked in the
// version dialog reached through the object menu, and Run now restores that state. What comes
// back is byte-equal to what was backed up. The test removes its devices, media and job logs from
// the service's data at its start and at its end.
#include "RestoreTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CStatusView.h"
#include "Profile.h"
#include "TestFiles.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"

#include <algorithm>
#include <memory>
#include <time.h>

using namespace restoretest;

namespace {

// What the test leaves in the service's data carries this in its name: its folder devices, its
// medium, and so the logs of its jobs (which name the medium's file or the restore folder).
const wchar_t kMark[] = L"RestoreRoad";

class RestoreRoadTest : public RestoreTest
{
protected:
    // COM keeps threads of its own in the process once the service was reached.
    RestoreRoadTest() { m_bCheckThreads = false; }
    void SetUp() override
    {
        RestoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        RemoveTraces();  // left by an earlier run that did not end
        SetConfig("ui_mode", "IsSingleViewRestore", 0);  // the view opens on the media
        CRestoreSettings::DeleteVersionFile();
        CRestoreSettings::DeleteRangeFile();
        // The engine's notifications reach the Status view through the application's dispatcher.
        AppState(App()).Accepting() = TRUE;
        Engine()->JbrSetNotification(EngineNotificationCallback);
    }
    void TearDown() override
    {
        // The view's store is closed with the frame before the test's device goes.
        if (m_pFrame != NULL && ::IsWindow(m_pFrame->GetSafeHwnd()))
            m_pFrame->DestroyWindow();
        m_pFrame = NULL;
        m_pView = NULL;
        AppState(App()).MainFrame() = NULL;
        App().m_pMainWnd = NULL;
        vyxtest::PumpPending();
        if (Engine() != NULL) {
            Engine()->JbrSetNotification(NULL);
            WaitIdle();
            RemoveTraces();
            EXPECT_EQ(0u, CountTraces()) << "the service's data holds nothing of the test";
        }
        AppState(App()).Accepting() = FALSE;
        CRestoreSettings::DeleteVersionFile();
        RestoreTest::TearDown();
        SetConfig("ui_mode", "IsSingleViewRestore", 0);  // written by the view as it closed
    }
    static void SetConfig(const char* section, const char* key, DWORD value)
    {
        HSVCPROFILE profile = NULL;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
            return;
        SvcPutProfileDword(profile, section, key, value);
        SvcReleaseProfile(profile);
    }
    std::string LogText(long nLogId)
    {
        std::vector<wchar_t> name(4096, L'\0');
        if (Engine()->JbrGetLogName(nLogId, name.data()) != 0)
            return std::string();
        return vyxtest::ReadBytes(name.data());
    }
    // The logs, media and devices of this test in the service's data (removed when bRemove).
    size_t Traces(bool bRemove);
    void RemoveTraces() { Traces(true); }
    size_t CountTraces() { return Traces(false); }

    // Opens the object menu of a row with a right click at the row (the pane reads the message's
    // position, so the cursor is put there first) and answers it with the command.
    void RightClickRow(int nRow, UINT nCommand, vyxtest::PopupMenuAnswerer& menus);
    bool RunNowAndFollow(const char* what);
    // The media tree's column-0 texts, indented by level (for failure messages).
    std::string MediaTreeText(HTREEITEM hItem = NULL, int nLevel = 0)
    {
        std::string text;
        for (HTREEITEM h = hItem != NULL ? hItem : MediaTree().GetRootItem(); h != NULL; h = MediaTree().GetNextSiblingItem(h)) {
            text += "\n" + std::string(static_cast<size_t>(nLevel) * 2, ' ') + vyxtest::U8(MediaTree().GetItemText(h, 0).GetString());
            if (HTREEITEM hChild = MediaTree().GetChildItem(h))
                text += MediaTreeText(hChild, nLevel + 1);
        }
        return text;
    }

    JBR_DEVICE m_device = {};
    std::wstring m_tree;
};

size_t RestoreRoadTest::Traces(bool bRemove)
{
    const std::string mark = vyxtest::U8(kMark);
    std::vector<long> logs;
    JBR_LOG_INFO info = {};
    long cursor = 0;
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (LogText(info.logId).find(mark) != std::string::npos)
            logs.push_back(info.logId);
    struct Medium
    {
        Instance hSDD;
        SdsId id;
    };
    std::vector<Medium> media;
    SdsFind hFind = {};
    if (Engine()->JbrSdsAllocateFind(&hFind) == 0) {
        std::unique_ptr<JBR_MEDIAINFO> pInfo(new JBR_MEDIAINFO());
        Medium m = {};
        for (DWORD rc = Engine()->JbrSdsFindMediaFirst(hFind, -1, &m.hSDD, &m.id, pInfo.get()); rc == 0;
             rc = Engine()->JbrSdsFindMediaNext(hFind, &m.hSDD, &m.id, pInfo.get()))
            if (wcscmp(pInfo->mediaName, kMark) == 0)
                media.push_back(m);
        Engine()->JbrSdsFindMediaClose(hFind);
        Engine()->JbrSdsReleaseFind(hFind);
    }
    std::vector<JBR_DEVICE> devices;
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    if (Engine()->JbrGetDevices(-1, list.get()) == 0)
        for (int i = 0; i < list->numDevices; i++)
            if (wcsstr(list->device[i].name, kMark) != NULL)
                devices.push_back(list->device[i]);
    if (bRemove) {
        for (long nLogId : logs)
            EXPECT_EQ(0u, Engine()->JbrDeleteLog(nLogId)) << "log " << nLogId;
        for (Medium& medium : media)
            EXPECT_EQ(0u, Engine()->JbrSdsDeleteMedia(medium.hSDD, &medium.id));
        for (JBR_DEVICE& device : devices) {
            SdsId id = device.deviceId;
            EXPECT_EQ(0u, Engine()->JbrSdsDeleteDevice(device.hSDD, &id)) << vyxtest::U8(device.name);
        }
    }
    return logs.size() + media.size() + devices.size();
}

void RestoreRoadTest::RightClickRow(int nRow, UINT nCommand, vyxtest::PopupMenuAnswerer& menus)
{
    CListCtrl& list = Pane().m_objects;
    list.EnsureVisible(nRow, FALSE);
    CRect rc;
    ASSERT_TRUE(list.GetItemRect(nRow, &rc, LVIR_LABEL));
    CPoint pt = rc.CenterPoint();
    list.ClientToScreen(&pt);
    ASSERT_TRUE(::SetCursorPos(pt.x, pt.y));
    menus.SetCommand(nCommand);
    ASSERT_TRUE(vyxtest::ClickListItem(list.GetSafeHwnd(), nRow, LVHT_ONITEMLABEL, vyxtest::kRightClick));
}

bool RestoreRoadTest::RunNowAndFollow(const char* what)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    const long before = NewestLog().logId;
    vyxtest::Click(m_pView->GetSafeHwnd(), IDC_RESTORE_VIEW_RUN);
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? std::string() : vyxtest::U8(boxes.Boxes()[0].text));
    if (!boxes.Boxes().empty())
        return false;
    EXPECT_TRUE(m_pFrame->GetCurrentView() != NULL && m_pFrame->GetCurrentView()->GetViewId() == VIEW_STATUS) << "the Status view follows " << what;
    if (!vyxtest::WaitUntil([&] { return NewestLog().logId != before; }, vyxtest::budget::kJobMs, what) || !WaitIdle())
        return false;
    const JBR_LOG_INFO log = NewestLog();
    EXPECT_EQ(0, log.numErrors) << LogText(log.logId);
    EXPECT_EQ(0, log.numWarnings) << LogText(log.logId);
    return true;
}

TEST_F(RestoreRoadTest, BackedUpTwiceThroughTheServiceAndRestoredFromTheViewByteForByte)
{
    // The tree, backed up through the service; a.txt changes and the tree is backed up again.
    m_tree = m_dir.Path() + L"\\Tree";
    std::string big(300 * 1024, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
    const std::map<std::wstring, std::string> first = {{L"a.txt", "the first state of a"}, {L"big.bin", big},
                                                       {L"Sub\\c.txt", "charlie"}, {L"Sub\\skip.txt", "left out"}};
    const std::map<std::wstring, LONGLONG> times = {{L"a.txt", 1500000000}, {L"big.bin", 1500000100}, {L"Sub\\c.txt", 1500000200},
                                                    {L"Sub\\skip.txt", 1500000300}};
    for (const auto& f : first)
        WriteFileAt(m_tree + L"\\" + f.first, f.second, times.at(f.first));
    m_device = AddFolderDevice(kMark);
    ASSERT_NE(0u, m_device.flags & JBR_DEVFLAG_BACKUP);
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = Backup;
    backup->BackupVerify = 0;
    backup->Select(m_tree.c_str());
    backup->DeviceClassId = m_device.classId;
    backup->DeviceId = m_device.deviceId;
    backup->DeviceName = m_device.name;
    backup->MediaName = kMark;
    ASSERT_TRUE(RunJob(*backup));
    ASSERT_EQ(0, NewestLog().numErrors) << LogText(NewestLog().logId);
    const __time64_t now = _time64(NULL);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return _time64(NULL) > now; }, vyxtest::budget::kWindowMs, "the next second"));
    const std::string second = "the second state of a, longer than the first";
    WriteFileAt(m_tree + L"\\a.txt", second, 1600000000);
    backup->BackupType = Incremental;
    ASSERT_TRUE(RunJob(*backup));
    ASSERT_EQ(0, NewestLog().numErrors) << LogText(NewestLog().logId);

    // The Restore view and the Status view in the main frame.
    ASSERT_NO_FATAL_FAILURE(OpenView());
    ASSERT_TRUE(m_pFrame->AddView(new CStatusView));
    HTREEITEM hMedium = FindMediaItem({L"Backup Media", L"Local Folders", kMark});
    ASSERT_TRUE(hMedium != NULL) << "the medium of the two backups; the media tree holds:" << MediaTreeText();
    std::vector<std::pair<long, HTREEITEM>> sessions;
    for (HTREEITEM h = MediaTree().GetChildItem(hMedium); h != NULL; h = MediaTree().GetNextSiblingItem(h)) {
        CRestoreNode* pNode = dynamic_cast<CRestoreNode*>(MediaTree().GetItemUserData(h));
        ASSERT_TRUE(pNode != NULL);
        sessions.push_back({pNode->nSetId, h});
    }
    ASSERT_EQ(2u, sessions.size()) << "two sessions";
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(L"Full", MediaTree().GetItemText(sessions[0].second, 1));
    EXPECT_EQ(L"4", MediaTree().GetItemText(sessions[0].second, 3)) << "the first session's files";

    // The first session: the tree checked, Sub\skip.txt unchecked.
    ChooseMediaItem(sessions[0].second);
    ASSERT_TRUE(Pane().IsStoreOpen()) << "choosing the session opens its store";
    const std::vector<std::wstring> names = PathNames(m_tree);
    HTREEITEM hTree = FindFolder(names);
    ASSERT_TRUE(hTree != NULL) << "the tree's folder in the session";
    Pane().m_folders.SelectItem(hTree);
    vyxtest::PumpPending();
    EXPECT_GE(FindRow(L"Sub"), 0);
    EXPECT_GE(FindRow(L"big.bin"), 0);
    Pane().ToggleFolder(hTree);
    std::vector<std::wstring> subNames = names;
    subNames.push_back(L"Sub");
    HTREEITEM hSub = FindFolder(subNames);
    ASSERT_TRUE(hSub != NULL);
    Pane().m_folders.SelectItem(hSub);
    vyxtest::PumpPending();
    const int nSkip = FindRow(L"skip.txt");
    ASSERT_GE(nSkip, 0);
    Pane().ToggleRow(nSkip);
    EXPECT_EQ(1, RowPicture(FindRow(L"skip.txt")));
    EXPECT_EQ(2, RowPicture(FindRow(L"c.txt")));
    EXPECT_EQ(4, FolderPicture(hTree)) << "checked with a file left out below";
    Shot(m_pFrame->GetSafeHwnd(), L"session");

    // Run now, to another folder: the Status view follows; the first state comes back.
    const std::wstring out1 = m_dir.Path() + L"\\" + kMark + L"Out1";
    Pane().Script().RestoreLocation = RestoreToRedirectPath;
    Pane().Script().RestoreRedirect = out1.c_str();
    ASSERT_TRUE(RunNowAndFollow("the restore of the first session"));
    Shot(m_pFrame->GetSafeHwnd(), L"status");
    const std::wstring below1 = out1 + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
    for (const auto& f : first) {
        if (f.first == L"Sub\\skip.txt") {
            EXPECT_FALSE(vyxtest::Exists(below1 + L"\\" + f.first)) << "the unchecked file stays out";
            continue;
        }
        EXPECT_TRUE(vyxtest::ReadBytes(below1 + L"\\" + f.first) == f.second) << vyxtest::U8(f.first) << " byte-equal";
        EXPECT_EQ(times.at(f.first), ModifyTime(below1 + L"\\" + f.first)) << vyxtest::U8(f.first);
    }
    EXPECT_EQ(second, vyxtest::ReadBytes(m_tree + L"\\a.txt")) << "the original place untouched";

    // The single view, at the latest state: the tree checked, a.txt's older version chosen in
    // the version dialog of its object menu.
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_RESTORE));
    vyxtest::PumpPending();
    Pane().SwitchView(FALSE);
    ASSERT_TRUE(Pane().IsSingleView());
    ASSERT_GE(Pane().m_dates.GetCount(), 2) << "a date for each backup";
    ASSERT_EQ(Pane().m_dates.GetCount() - 1, Pane().m_slider.GetPos()) << "the latest state first";
    // The single view opens the first synthetic-restore medium the engine lists: another
    // device's complete sessions in the service's data would come before the test's own.
    ASSERT_EQ(0, Pane().Script().DeviceName.CompareNoCase(m_device.name))
        << "the single view shows the state of " << vyxtest::U8(Pane().Script().DeviceName.GetString()) << ", not the test's device";
    hTree = FindFolder(names);
    ASSERT_TRUE(hTree != NULL) << "the tree's folder in the latest state";
    Pane().ToggleFolder(hTree);
    Pane().m_folders.SelectItem(hTree);
    vyxtest::PumpPending();
    int nA = FindRow(L"a.txt");
    ASSERT_GE(nA, 0);
    EXPECT_EQ(std::wstring(FormatDateTime64(1600000000).GetString()), std::wstring(Pane().m_objects.GetItemText(nA, 3))) << "the latest version shown";
    int rows = 0, checkedBefore = 0;
    vyxtest::PopupMenuAnswerer menus;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        CListCtrl* pList = static_cast<CListCtrl*>(pDlg->GetDlgItem(IDC_OBJECT_VERSIONS_LIST));
        rows = pList->GetItemCount();
        LONGLONG oldest = 0x7FFFFFFF;
        int nOldest = -1;
        for (int i = 0; i < rows; i++) {
            if (pList->GetCheck(i))
                checkedBefore++;
            if (static_cast<LONGLONG>(pList->GetItemData(i)) < oldest) {
                oldest = static_cast<LONGLONG>(pList->GetItemData(i));
                nOldest = i;
            }
        }
        for (int i = 0; i < rows; i++)
            pList->SetCheck(i, i == nOldest);
        Shot(pDlg->m_hWnd, L"versions");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    ASSERT_NO_FATAL_FAILURE(RightClickRow(nA, ID_OBJECT_VERSIONS, menus));
    ASSERT_EQ(1u, menus.Menus().size()) << "the object menu";
    EXPECT_EQ(1, driver.Calls()) << "the version dialog";
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(2, rows) << "both versions of the changed file";
    EXPECT_EQ(1, checkedBefore) << "a checked file: the version shown is checked";
    nA = FindRow(L"a.txt");
    ASSERT_GE(nA, 0);
    EXPECT_EQ(2, RowPicture(nA)) << "still checked";
    EXPECT_EQ(std::wstring(FormatDateTime64(1500000000).GetString()), std::wstring(Pane().m_objects.GetItemText(nA, 3))) << "the row shows the checked version";
    Shot(m_pFrame->GetSafeHwnd(), L"single");

    const std::wstring out2 = m_dir.Path() + L"\\" + kMark + L"Out2";
    Pane().Script().RestoreLocation = RestoreToRedirectPath;
    Pane().Script().RestoreRedirect = out2.c_str();
    ASSERT_TRUE(RunNowAndFollow("the restore of the latest state"));
    const std::wstring below2 = out2 + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
    EXPECT_EQ(first.at(L"a.txt"), vyxtest::ReadBytes(below2 + L"\\a.txt")) << "the older version checked";
    EXPECT_EQ(1500000000, ModifyTime(below2 + L"\\a.txt"));
    for (const wchar_t* name : {L"big.bin", L"Sub\\c.txt", L"Sub\\skip.txt"}) {
        EXPECT_TRUE(vyxtest::ReadBytes(below2 + L"\\" + name) == first.at(name)) << vyxtest::U8(name) << " byte-equal";
        EXPECT_EQ(times.at(name), ModifyTime(below2 + L"\\" + name)) << vyxtest::U8(name);
    }
}

} // namespace
