// The Status view tests' application object, frame, views, scripts and cancel watcher.
#include "StatusTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "CJobScript.h"
#include "ShellIds.h"
#include "TestFiles.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <memory>
#include <vector>

// Builds the setting in which the Status view's tests run and gives them helpers for its controls
// and for the engine. SetUp prepares the one application object, attaches the test's engine to it
// and then creates the frame with its two views; TearDown quiets the engine first and then takes
// these down again. The control helpers read real windows by id, while the script, device and log
// helpers talk to the engine directly. JobIdle is the shared test for the end of a job, and the
// medium name written by SaveBackupScript is the mark by which RemoveBackupTraces finds what to
// delete.
CKestBackXApp theApp;

namespace statustest {

namespace {

// Kept outside the class because the window procedure has no pointer to its watcher. Each new
// CancelWatcher sets it back to 0, so two watchers alive together would share one count.
int g_nCancelled = 0;

LRESULT CALLBACK CancelWatcherProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The second condition matters if the id is 0: that is WM_NULL, and such messages would
    // otherwise be counted as cancels.
    if (message == CStatusView::GetCancelledMessage() && message != 0) {
        ++g_nCancelled;
        return 0;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

} // namespace

CancelWatcher::CancelWatcher() : m_hWnd(NULL)
{
    g_nCancelled = 0;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CancelWatcherProc;
    wc.hInstance = ::GetModuleHandleW(NULL);
    // The class stays registered after the first watcher, so later registrations fail; their
    // result is ignored because the existing class serves just as well.
    wc.lpszClassName = L"VyxStatusTestCancelWatcher";
    ::RegisterClassW(&wc);
    // A popup without a parent is a top-level window, which a broadcast reaches; a message-only
    // window would not receive it. Without WS_VISIBLE it stays hidden.
    m_hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"Cancel watcher", WS_POPUP, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
}

CancelWatcher::~CancelWatcher()
{
    if (m_hWnd != NULL)
        ::DestroyWindow(m_hWnd);
}

int CancelWatcher::Count() const
{
    return g_nCancelled;
}

JBR_JOBSTATUS Record(long nJobType, long nState)
{
    JBR_JOBSTATUS status;
    // Whatever a caller does not set reads as 0 or as an empty text, so a test names just the
    // fields it is about.
    memset(&status, 0, sizeof(status));
    status.jobType = nJobType;
    status.state = nState;
    return status;
}

void StatusTest::SetUp()
{
    vyxtest::WindowTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before anything is built on it.
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(apptest::PrepareApplication(theApp, L"VyxStatusTests"));
    ASSERT_EQ(0u, AppState(theApp).Engine().Attach(Engine())) << "the test's engine is the application's";
    ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    m_pPlain = new CPlainView;
    ASSERT_TRUE(m_pFrame->AddView(m_pPlain));
    m_pStatus = new CStatusView;
    ASSERT_TRUE(m_pFrame->AddView(m_pStatus));
    m_pFrame->ShowWindow(SW_SHOW);
    // Starting from the plain view lets a test see whether a job start brings the Status view to
    // the front.
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
    vyxtest::PumpPending();
}

void StatusTest::TearDown()
{
    // The delay is taken off before the stop so that a paced job can end quickly, and so that the
    // setting does not slow the next test. The frame goes before the engine client it was created
    // with is closed.
    PaceJobs(0);
    StopJob();
    apptest::DestroyMainFrame(theApp);
    AppState(theApp).Engine().Close();
    vyxtest::WindowTest::TearDown();
}

void StatusTest::StopJob()
{
    // TearDown also runs after a SetUp that failed, when there may be no engine; JobIdle uses the
    // pointer unchecked, so the null test comes first.
    if (Engine() != NULL && !JobIdle()) {
        Engine()->JbrJobStop(1);
        vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the engine idle");
    }
}

HWND StatusTest::Item(int nId) const
{
    return ::GetDlgItem(m_pStatus->GetSafeHwnd(), nId);
}

std::wstring StatusTest::Text(int nId) const
{
    return vyxtest::GetText(Item(nId));
}

bool StatusTest::Visible(int nId) const
{
    // Reads the control's own style bit. IsWindowVisible would also be false while a parent is
    // hidden, as when the plain view is in front.
    return (::GetWindowLongW(Item(nId), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool StatusTest::Enabled(int nId) const
{
    return ::IsWindowEnabled(Item(nId)) != FALSE;
}

int StatusTest::Position(int nId) const
{
    return static_cast<int>(::SendMessageW(Item(nId), PBM_GETPOS, 0, 0));
}

std::wstring StatusTest::ScriptFolder() const
{
    return std::wstring(GetPathMap(24).GetString());
}

void StatusTest::MakeTree(const std::wstring& folder, int nFiles, size_t nBytes)
{
    ::CreateDirectoryW(folder.c_str(), NULL);
    const std::string content(nBytes, 'v');
    for (int i = 0; i < nFiles; i++)
        vyxtest::WriteBytes(folder + L"\\file" + std::to_wstring(i) + L".dat", content);
}

// Takes the first listed device with the backup flag and returns an empty string if there is none,
// so callers check for that. The checks are EXPECT because a fatal assertion cannot be used in a
// function that returns a value. pTarget points into the device list, which must therefore live
// until the script is filled in.
std::wstring StatusTest::SaveBackupScript(const std::wstring& folder, int nJobType)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    EXPECT_EQ(0u, Engine()->JbrGetDevices(-1, devices.get()));
    const JBR_DEVICE* pTarget = NULL;
    for (int i = 0; i < devices->numDevices && pTarget == NULL; i++)
        if (devices->device[i].flags & JBR_DEVFLAG_BACKUP)
            pTarget = &devices->device[i];
    EXPECT_NE(nullptr, pTarget) << "a device that takes backups";
    if (pTarget == NULL)
        return std::wstring();
    CJobScript script;
    script.JobType = nJobType;
    script.BackupVerify = 0;
    script.Select(folder.c_str());
    script.DeviceClassId = pTarget->classId;
    script.DeviceId = pTarget->deviceId;
    script.DeviceName = pTarget->name;
    script.MediaName = L"StatusTest";
    CString path;
    EXPECT_EQ(0u, script.SaveScript(path)) << "the script saved under a new name";
    return std::wstring(path.GetString());
}

void StatusTest::PaceJobs(DWORD dwMilliseconds)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&profile));
    // EXPECT rather than ASSERT, so that a failed write still gets to the release of the profile.
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "Debug", "JobObjectDelay", dwMilliseconds));
    SvcReleaseSystemProfile(profile);
}

JBR_DEVICE StatusTest::AddFolderDevice(const std::wstring& folder)
{
    JBR_DEVICE found = {};
    JBR_DEVICE_DATA data;
    EXPECT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + folder + L"\n").c_str()));
    Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
    EXPECT_EQ(0u, Engine()->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data));
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    EXPECT_EQ(0u, Engine()->JbrGetDevices(-1, devices.get()));
    for (int i = 0; i < devices->numDevices; i++)
        if (folder == devices->device[i].name)
            found = devices->device[i];
    EXPECT_EQ(folder, std::wstring(found.name)) << "the added device is listed";
    return found;
}

void StatusTest::DeleteFolderDevice(const std::wstring& folder)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    if (Engine()->JbrGetDevices(-1, devices.get()) != 0)
        return;
    for (int i = 0; i < devices->numDevices; i++)
        if (folder == devices->device[i].name) {
            SdsId id = devices->device[i].deviceId;
            EXPECT_EQ(0u, Engine()->JbrSdsDeleteDevice(devices->device[i].hSDD, &id));
        }
}

// A failed call counts as not idle, so a wait runs out instead of passing by mistake. State 0
// alone is not enough: with queueCount 1 the result is still false.
bool StatusTest::JobIdle()
{
    std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
    JBR_STATUS engine = {};
    return Engine()->JbrJobGetStatus(status.get()) == 0 && status->state == 0 && Engine()->JbrGetStatus(&engine) == 0 &&
           engine.jobInProgress == 0 && engine.queueCount == 0;
}

// Goes by the highest id, not by the order of listing: ids 3, 7, 5 give 7. Without logs the record
// stays zeroed.
JBR_LOG_INFO StatusTest::NewestLog()
{
    JBR_LOG_INFO newest = {};
    JBR_LOG_INFO info = {};
    long cursor = 0;
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId >= newest.logId)
            newest = info;
    return newest;
}

std::string StatusTest::LogText(long nLogId)
{
    std::vector<wchar_t> name(4096, L'\0');
    if (Engine()->JbrGetLogName(nLogId, name.data()) != 0)
        return std::string();
    return vyxtest::ReadBytes(name.data());
}

// Collects first and deletes afterwards, so the engine's lists do not change while they are being
// walked. The same search then runs again to prove that nothing is left.
void StatusTest::RemoveBackupTraces()
{
    struct Medium
    {
        Instance hSDD;
        SdsId id;
    };
    // The logs whose job wrote to the medium (its file is named after it), and the medium.
    auto find = [&](std::vector<long>& logs, std::vector<Medium>& media) {
        JBR_LOG_INFO info = {};
        long cursor = 0;
        while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
            if (LogText(info.logId).find("\\StatusTest.") != std::string::npos)
                logs.push_back(info.logId);
        SdsFind hFind = {};
        ASSERT_EQ(0u, Engine()->JbrSdsAllocateFind(&hFind));
        std::unique_ptr<JBR_MEDIAINFO> pInfo(new JBR_MEDIAINFO());
        Medium m = {};
        for (DWORD rc = Engine()->JbrSdsFindMediaFirst(hFind, -1, &m.hSDD, &m.id, pInfo.get()); rc == 0;
             rc = Engine()->JbrSdsFindMediaNext(hFind, &m.hSDD, &m.id, pInfo.get()))
            if (wcscmp(pInfo->mediaName, L"StatusTest") == 0)
                media.push_back(m);
        Engine()->JbrSdsFindMediaClose(hFind);
        Engine()->JbrSdsReleaseFind(hFind);
    };
    std::vector<long> logs;
    std::vector<Medium> media;
    find(logs, media);
    for (long nLogId : logs)
        EXPECT_EQ(0u, Engine()->JbrDeleteLog(nLogId)) << "log " << nLogId;
    for (Medium& medium : media)
        EXPECT_EQ(0u, Engine()->JbrSdsDeleteMedia(medium.hSDD, &medium.id));
    logs.clear();
    media.clear();
    find(logs, media);
    EXPECT_TRUE(logs.empty() && media.empty()) << logs.size() << " logs and " << media.size() << " media left";
}

} // namespace statustest
