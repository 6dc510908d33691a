/*
 * Drives the real Restore view and the engine behind it for tests, so a test body can speak in
 * terms of devices, sessions, folders and rows. SetUp attaches the test's engine to one
 * process-wide application object, and OpenView then builds the main frame with the view in it.
 * One group of helpers puts devices, sessions and jobs into the engine, and another finds and
 * reads items in the view's trees and list. TearDown destroys the frame before it closes the
 * engine, then checks that no window or extra thread outlives the test.
 */
#include "RestoreTestSupport.h"
#include "AppTestSupport.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "VyxEngineCodes.h"
#include "VyxUtils.h"

#include <tlhelp32.h>

// MFC expects a single application object per program, built before any window, so every test
// shares this one and its state carries over unless SetUp or TearDown resets it.
CKestBackXApp theApp;

namespace restoretest {

CKestBackXApp& App()
{
    return theApp;
}

namespace {

FILETIME ToFileTime(LONGLONG seconds)
{
    ULARGE_INTEGER u;
    // FILETIME counts 100 ns steps from 1601, and the constant is the distance from there to 1970.
    // For example, 1500000000 seconds become 15000000000000000 steps, plus the offset
    // 131444736000000000.
    u.QuadPart = static_cast<ULONGLONG>(seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft = {u.LowPart, u.HighPart};
    return ft;
}

// The threads of this process.
int ThreadCount()
{
    // A thread snapshot covers the whole system whatever process id is passed, which is why the
    // loop filters by owner.
    HANDLE hSnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    // Thread32First fails unless the structure's size is filled in first.
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL bOk = ::Thread32First(hSnap, &entry); bOk; bOk = ::Thread32Next(hSnap, &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
            n++;
    ::CloseHandle(hSnap);
    return n;
}

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(hWnd, name, 64);
    if (wcscmp(name, L"IME") != 0)  // the input method's own window
        reinterpret_cast<std::vector<std::wstring>*>(lParam)->push_back(name);
    // Returning FALSE would end the enumeration at this window and hide the ones after it.
    return TRUE;
}

// The windows of the test's thread (none of the system's).
std::vector<std::wstring> ThreadWindows()
{
    std::vector<std::wstring> names;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&names));
    return names;
}

} // namespace

void RestoreTest::SetUp()
{
    // Counted before the base SetUp, so that threads started there also have to be gone when
    // TearDown compares.
    m_nThreadsBefore = ThreadCount();
    vyxtest::WindowTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so it has to be
    // asked for here before the engine is used.
    if (HasFatalFailure() || IsSkipped())
        return;
    // The restore options a test chose do not reach the next test.
    CRestoreSettings::ForgetRestoreOptions();
    static bool s_bOnce = false;
    // These settings live in the application object and last for the whole process, so the first
    // test to get this far makes them for all later ones.
    if (!s_bOnce) {
        theApp.SetRegistryKey(L"VyxRestoreTests");
        AppState(theApp).ProgramFolder() = vyxtest::ProgramFolder().c_str();
        AppState(theApp).WindowsDrive() = L"C:";
        theApp.BuildImageLists();
        s_bOnce = true;
    }
    if (AppState(theApp).NotifyMutex() == NULL) {
        ASSERT_EQ(0u, SvcAllocateMutex(&AppState(theApp).NotifyMutex()));
    }
    GetOEMDataTCHAR(&AppState(theApp).Oem());
    ASSERT_EQ(0u, AppState(theApp).Engine().Attach(Engine())) << "the test's engine is the application's";
    theApp.StartNotificationActions();
    CRestoreView::ResetFirstActivation();
}

void RestoreTest::TearDown()
{
    // A derived TearDown may already have destroyed the frame and cleared the pointer, as
    // RestoreRoadTest does to clean up the engine's data first; this block then does nothing.
    if (m_pFrame != NULL && ::IsWindow(m_pFrame->GetSafeHwnd()))
        m_pFrame->DestroyWindow();
    m_pFrame = NULL;
    m_pView = NULL;
    AppState(theApp).MainFrame() = NULL;
    theApp.m_pMainWnd = NULL;
    // Messages still queued by the closing windows are handled while the engine is attached,
    // before the next line closes it.
    vyxtest::PumpPending();
    AppState(theApp).Engine().Close();
    vyxtest::WindowTest::TearDown();
    // Nothing of this test may reach into the next: no window left on the thread, no thread
    // (a job's, a view's) still running once the engine has stopped.
    std::vector<std::wstring> left = ThreadWindows();
    std::wstring names;
    for (const std::wstring& n : left)
        names += n + L" ";
    EXPECT_TRUE(left.empty()) << "windows left: " << vyxtest::U8(names);
    // Threads end a little after they are told to, so the count is polled rather than read once. A
    // fixture whose process keeps foreign threads, such as those of COM, clears the flag.
    if (m_bCheckThreads) {
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return ThreadCount() <= m_nThreadsBefore; }, vyxtest::budget::kWindowMs, "the test's threads ended"))
            << ThreadCount() << " threads, " << m_nThreadsBefore << " before the test";
    }
}

void RestoreTest::OpenView()
{
    // Not through ASSERT_NO_FATAL_FAILURE: its check starts the test library's watcher thread for
    // this thread, which would count as a thread of the test that never ends.
    apptest::CreateMainFrame(theApp, m_pFrame);
    if (HasFatalFailure())
        return;
    m_pFrame->SetWindowPos(NULL, 0, 0, 1000, 760, SWP_NOZORDER);
    m_pFrame->ShowWindow(SW_SHOW);
    m_pView = new CRestoreView;
    ASSERT_TRUE(m_pFrame->AddView(m_pView));
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_RESTORE));
    vyxtest::PumpPending();
}

// Matches the whole name exactly; when nothing matches, the result is false and out is left as it
// was.
bool RestoreTest::FindDevice(const std::wstring& name, JBR_DEVICE& out)
{
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    if (Engine()->JbrGetDevices(-1, list.get()) != 0)
        return false;
    for (int i = 0; i < list->numDevices; i++)
        if (name == list->device[i].name) {
            out = list->device[i];
            return true;
        }
    return false;
}

JBR_DEVICE RestoreTest::AddFolderDevice(const std::wstring& name)
{
    // The process id and tick count keep the folder apart from those of other runs, giving for
    // instance RestoreRoad-4120-98765.
    const std::wstring folder = m_dir.Path() + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(::GetTickCount());
    ::CreateDirectoryW(folder.c_str(), NULL);
    JBR_DEVICE_DATA data;
    EXPECT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + folder + L"\n").c_str()));
    Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
    EXPECT_EQ(0u, Engine()->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data)) << "adding a folder device";
    JBR_DEVICE device = {};
    // The add call hands back only a status, so the new device is looked up by its folder path,
    // which serves as its name. The caller's name is part of that path, so a search for it within
    // device names finds the device. On failure a zeroed device is returned.
    EXPECT_TRUE(FindDevice(folder, device)) << "the added folder device";
    return device;
}

// Writes a finished session straight into the medium without running a job: each map key is the
// path recorded in the session, and its bytes come from a scratch file in the test's folder. All
// files get the same mtime. Since the function returns a value it cannot use ASSERT, so a failed
// step is recorded and the rest still runs.
SdsId RestoreTest::StoreSession(const JBR_DEVICE& device, const std::wstring& medium, const std::wstring& session, long setId,
                                const std::map<std::wstring, std::string>& files, LONGLONG mtime)
{
    std::unique_ptr<JBR_MEDIAINFO> m(new JBR_MEDIAINFO());
    m->version = 1;
    // With _TRUNCATE a name too long for the field is cut instead of raising the runtime's invalid
    // parameter error.
    wcsncpy_s(m->mediaName, medium.c_str(), _TRUNCATE);
    std::unique_ptr<JBR_SESSIONINFO> s(new JBR_SESSIONINFO());
    s->version = 1;
    s->setID = setId;
    wcsncpy_s(s->BackupSetName, session.c_str(), _TRUNCATE);
    wcsncpy_s(s->strBkpType, L"F", _TRUNCATE);
    SdsId id = {};
    SdsStore store = {};
    SdsId deviceId = device.deviceId;
    EXPECT_EQ(0u, Engine()->JbrSdsOpenDevice(device.hSDD, &deviceId, &id, NULL, DeviceAppend, m.get(), s.get(), &store)) << "open the medium";
    int n = 0;
    for (const auto& f : files) {
        const std::wstring source = m_dir.Path() + L"\\src-" + std::to_wstring(setId) + L"-" + std::to_wstring(++n) + L".bin";
        vyxtest::WriteBytes(source, f.second);
        LONGLONG size = 0, position = 0;
        EXPECT_EQ(0u, Engine()->JbrSdsStoreObject(store, f.first.c_str(), source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, mtime, &position))
            << "storing " << vyxtest::U8(f.first);
    }
    EXPECT_EQ(0u, Engine()->JbrSdsCloseDevice(store));
    return id;
}

// Same opening steps as StoreSession, but the store is returned still open with one object in it,
// so the session stays unfinished. The caller has to close the store with JbrSdsCloseDevice.
SdsStore RestoreTest::OpenPartialSession(const JBR_DEVICE& device, const std::wstring& medium, const std::wstring& session,
                                         long setId)
{
    std::unique_ptr<JBR_MEDIAINFO> m(new JBR_MEDIAINFO());
    m->version = 1;
    wcsncpy_s(m->mediaName, medium.c_str(), _TRUNCATE);
    std::unique_ptr<JBR_SESSIONINFO> s(new JBR_SESSIONINFO());
    s->version = 1;
    s->setID = setId;
    wcsncpy_s(s->BackupSetName, session.c_str(), _TRUNCATE);
    wcsncpy_s(s->strBkpType, L"F", _TRUNCATE);
    SdsId id = {};
    SdsStore store = {};
    SdsId deviceId = device.deviceId;
    EXPECT_EQ(0u, Engine()->JbrSdsOpenDevice(device.hSDD, &deviceId, &id, NULL, DeviceAppend, m.get(), s.get(), &store));
    const std::wstring source = m_dir.Path() + L"\\partial-" + std::to_wstring(setId) + L".bin";
    vyxtest::WriteBytes(source, "a part of the selection");
    LONGLONG size = 0, position = 0;
    EXPECT_EQ(0u, Engine()->JbrSdsStoreObject(store, L"C:\\Data\\part.txt", source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size,
                                              1500000000, &position));
    return store;
}

bool RestoreTest::WaitIdle()
{
    return vyxtest::WaitUntil(
        [&] {
            // Idle means no job state, no job in progress and an empty queue, all in one poll; a
            // status call that fails counts as not idle and is tried again.
            std::unique_ptr<JBR_JOBSTATUS> s(new JBR_JOBSTATUS());
            JBR_STATUS e = {};
            return Engine()->JbrJobGetStatus(s.get()) == 0 && s->state == 0 && Engine()->JbrGetStatus(&e) == 0 && e.jobInProgress == 0 &&
                   e.queueCount == 0;
        },
        vyxtest::budget::kJobMs, "the engine idle");
}

// Takes the highest logId whatever order the engine lists the logs in. With no logs the result is
// zeroed, so its logId of 0 still works as a "before" value.
JBR_LOG_INFO RestoreTest::NewestLog()
{
    JBR_LOG_INFO newest = {};
    long cursor = 0;
    JBR_LOG_INFO info = {};
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId >= newest.logId)
            newest = info;
    return newest;
}

bool RestoreTest::RunJob(CJobScript& script)
{
    CString path;
    const DWORD saved = script.SaveScript(path);
    EXPECT_EQ(0u, saved) << "saving the job script";
    if (saved != 0)
        return false;
    std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
    wcsncpy_s(job->scriptPath, path, _TRUNCATE);
    job->removeOnComplete = 1;
    // Read before the start, because a quick job could otherwise have its log taken for the old
    // one and the wait would never end well.
    const long before = NewestLog().logId;
    const DWORD started = Engine()->JbrJobStart(job.get());
    EXPECT_EQ(0u, started) << "JbrJobStart " << vyxtest::U8(path.GetString());
    if (started != 0)
        return false;
    // The new log is awaited first, since the engine could still look idle just after the start.
    // True means the job ended, not that it succeeded; callers check numErrors themselves.
    return vyxtest::WaitUntil([&] { return NewestLog().logId != before; }, vyxtest::budget::kJobMs, "the job's log") && WaitIdle();
}

HTREEITEM RestoreTest::FindMediaItem(const std::vector<std::wstring>& path)
{
    CMediaTreeCtrl& tree = MediaTree();
    HTREEITEM hItem = tree.GetRootItem();
    for (size_t i = 0; i < path.size() && hItem != NULL; i++) {
        // The first name is sought among the root items, each later one among the children of the
        // last match. Nothing is expanded, so the items must already be in the tree.
        HTREEITEM hFirst = i == 0 ? hItem : tree.GetChildItem(hItem);
        hItem = NULL;
        for (HTREEITEM h = hFirst; h != NULL; h = tree.GetNextSiblingItem(h))
            if (path[i] == tree.GetItemText(h, 0).GetString()) {
                hItem = h;
                break;
            }
    }
    return hItem;
}

void RestoreTest::ChooseMediaItem(HTREEITEM hItem)
{
    CMediaTreeCtrl& tree = MediaTree();
    // Clears what was chosen before, so that the new item is the only one selected.
    tree.ClearSelection();
    tree.SelectItem(hItem);
    tree.SelectItemEx(hItem, TRUE);
    vyxtest::PumpPending();
}

HTREEITEM RestoreTest::FindFolder(const std::vector<std::wstring>& path)
{
    CXTPTreeCtrl& tree = Pane().m_folders;
    HTREEITEM hItem = NULL;
    for (const std::wstring& name : path) {
        // The parent is expanded before its children are searched, so folders added only on
        // expansion are found too. The last folder of the path is left unexpanded.
        if (hItem != NULL)
            tree.Expand(hItem, TVE_EXPAND);
        hItem = tree.FindChild(hItem, name.c_str(), TRUE);
        if (hItem == NULL)
            return NULL;
    }
    return hItem;
}

// The index holds only until the list is refilled, so look the row up again after anything that
// may reload it; -1 means no such row.
int RestoreTest::FindRow(const std::wstring& name)
{
    CListCtrl& list = Pane().m_objects;
    for (int i = 0; i < list.GetItemCount(); i++)
        if (name == list.GetItemText(i, 0).GetString())
            return i;
    return -1;
}

int RestoreTest::FolderPicture(HTREEITEM hItem)
{
    // The state image number sits in bits 12 to 15, so a state of 0x4000 gives 4.
    return static_cast<int>(Pane().m_folders.GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12);
}

int RestoreTest::RowPicture(int nRow)
{
    // One less than the stored number, unlike FolderPicture: 0x3000 gives 3 and so picture 2, and
    // a row with no state image gives -1.
    return static_cast<int>(Pane().m_objects.GetItemState(nRow, LVIS_STATEIMAGEMASK) >> 12) - 1;
}

std::vector<std::wstring> RestoreTest::SelectionList()
{
    CStringArray list;
    Pane().Script().GetSelectionList(list);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < list.GetSize(); i++)
        out.push_back(list[i].GetString());
    return out;
}

void RestoreTest::WriteFileAt(const std::wstring& path, const std::string& bytes, LONGLONG mtime)
{
    // Starts past the drive root, so the path must be of the form C:\...; for C:\T\Sub\c.txt it
    // creates C:\T and then C:\T\Sub. Folders that exist already just make the call fail, which is
    // ignored.
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == L'\\')
            ::CreateDirectoryW(path.substr(0, i).c_str(), NULL);
    vyxtest::WriteBytes(path, bytes);
    // The time is set after the bytes are written, because writing would replace it with the
    // current time.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        const FILETIME ft = ToFileTime(mtime);
        ::SetFileTime(h, NULL, NULL, &ft);
        ::CloseHandle(h);
    }
}

LONGLONG RestoreTest::ModifyTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    ULARGE_INTEGER u;
    u.LowPart = a.ftLastWriteTime.dwLowDateTime;
    u.HighPart = a.ftLastWriteTime.dwHighDateTime;
    // The reverse of ToFileTime, dropping fractions of a second: 131444736000000000 gives
    // 1500000000. A missing file yields 0.
    return static_cast<LONGLONG>((u.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

std::vector<std::wstring> RestoreTest::PathNames(const std::wstring& path)
{
    std::vector<std::wstring> names;
    size_t start = 0;
    // Runs one step past the end so that the last name is added too: C:\T\Sub gives C:, T and Sub,
    // the levels FindFolder walks down.
    for (size_t i = 0; i <= path.size(); i++)
        if (i == path.size() || path[i] == L'\\') {
            names.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    return names;
}

} // namespace restoretest
