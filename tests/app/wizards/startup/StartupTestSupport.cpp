// The start-up wizard tests' world.
#include "StartupTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "TestFiles.h"
#include "CSelectDevice.h"
#include "VyxEngineCodes.h"
#include "TestTempDir.h"
#include "Vyxw32sup.h"
#include "VyxDevCfg.h"
#include "RekovoHandOff.h"
#include "RemoteServers.h"
#include <algorithm>
#include <memory>
#include <shlobj.h>

namespace startuptest {

// Prepares the application and engine for each wizard test, gives the tests hands and eyes on the
// wizard's windows, and puts changed state back afterwards. RunWizard is the centre: it shows the
// modal wizard and runs the test's steps from within its message loop, where the page, tile and
// button helpers act on the current page. Helpers that change something outside the wizard record
// it in the fixture, and TearDown undoes it from there. BackupJobTest adds a folder device and
// ready-made routes through the pages. File-level variables carry answers and opened addresses to
// and from plain callback functions.
void StartupTest::SetUp()
{
    backuptest::BackupTest::SetUp();
    // A failed ASSERT or a skip in the base SetUp ends only that function, so it has to be asked
    // for here before the application is touched.
    if (HasFatalFailure() || IsSkipped())
        return;
    theApp.InstallPredefinedFilters();
    // The real value is kept for TearDown; tests start as if the imaging tool were absent, and
    // UseImagingTool switches it on.
    m_bInstalledDR = theApp.IsImagingInstalled();
    AppState(theApp).ImagingInstalled() = FALSE;
    AppState(theApp).StartupWizard() = 1;
    AppState(theApp).HelpUrl() = L"https://help.example.invalid/startup";
}

void StartupTest::TearDown()
{
    // The delay is taken away first, then a job still running is stopped and waited for, so that
    // no slowed job reaches into the next test. The engine can be NULL here, because TearDown also
    // runs after a failed SetUp.
    if (m_bPaced) {
        PaceJobs(0);
        m_bPaced = false;
        if (Engine() != NULL && !backuptest::EngineIdle(Engine())) {
            Engine()->JbrJobStop(1);
            vyxtest::WaitUntil([&] { return backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs, "the engine idle");
        }
    }
    for (const std::wstring& file : m_documentsFiles)
        ::DeleteFileW(file.c_str());
    if (m_hDevCfg != NULL) {
        // The library holds a pointer to a function of this module, so the prompt is cleared
        // before the test's reference to the library is given up.
        if (auto setPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(reinterpret_cast<void*>(::GetProcAddress(m_hDevCfg, VYXDEVCFG_SET_PROMPT))))
            setPrompt(NULL, NULL);
        ::FreeLibrary(m_hDevCfg);
        m_hDevCfg = NULL;
    }
    if (!m_strHandOff.IsEmpty())
        ::DeleteFileW(m_strHandOff);
    AppState(theApp).ImagingInstalled() = m_bInstalledDR;
    backuptest::BackupTest::TearDown();
}

namespace {

// What the prompt callback should answer, and how often it was asked. It is a file-level object
// because the callback is a plain function with no access to the fixture.
struct DeviceAnswers
{
    std::vector<std::pair<std::wstring, std::wstring>> answers;  // a word of the question, the answer
    bool cancel = false;
    int asked = 0;
};
DeviceAnswers g_deviceAnswers;

// Each question gets the answer of the first word it contains; other questions an empty answer.
BOOL AnswerDeviceQuestion(void*, HWND, const wchar_t*, const wchar_t* question, wchar_t* answer, size_t capacity, BOOL)
{
    // Counted before the cancel check, so a cancelled question counts too.
    g_deviceAnswers.asked++;
    if (g_deviceAnswers.cancel)
        return FALSE;
    const std::wstring q = question != NULL ? question : L"";
    std::wstring text;
    // The order of the list decides when a question contains several of the words: one with both
    // "port" and "TLS" gets the port's answer, as that pair comes first.
    for (const auto& a : g_deviceAnswers.answers)
        if (q.find(a.first) != std::wstring::npos) {
            text = a.second;
            break;
        }
    // With _TRUNCATE an answer longer than the buffer is cut and still terminated, where the plain
    // call would invoke the invalid-parameter handler.
    wcsncpy_s(answer, capacity, text.c_str(), _TRUNCATE);
    return TRUE;
}

} // namespace

// Installs the prompt callback in the device library so that its questions are answered without a
// user. With bCancel every question is refused, and the test servers are not needed. It can be
// called again within a test: answers and count start afresh, while the library stays loaded.
void StartupTest::AnswerDeviceLibrary(const std::wstring& strStoreName, bool bCancel)
{
    g_deviceAnswers = DeviceAnswers();
    g_deviceAnswers.cancel = bCancel;
    // The online store on the tests' WebDAV server, in a folder of its own.
    remotetest::Servers servers;
    if (!bCancel) {
        ASSERT_TRUE(servers.Load()) << "the remote stores' test servers";
        // Process id and tick count keep runs apart on the server: process 4321 at tick 98765 uses
        // startup/4321-98765.
        std::wstring folder = L"startup/" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
        g_deviceAnswers.answers = {{L"name of the online", strStoreName}, {L"server's name", L"127.0.0.1"},
                                   {L"port", std::to_wstring(servers.Port("Dav"))}, {L"user name", L"vyx"},
                                   {L"password", L"s3cret"}, {L"folder on the server", folder}, {L"TLS", L"no"}};
    }
    if (m_hDevCfg == NULL) {
        // The library the application loads for the online type (one module in the process).
        Instance add = {JBR_INSTANCE_ADD_TYPE | 10};
        wchar_t dll[4096] = L"", entry[256] = L"";
        // The engine names the library for this device type. LoadLibrary on a module already in
        // the process returns the same module with one more reference, so the callback set here is
        // the one the application's questions reach.
        ASSERT_EQ(0u, Engine()->JbrSdsGetDeviceInterface(add, 0, dll, entry));
        m_hDevCfg = ::LoadLibraryW(dll);
        ASSERT_NE(nullptr, m_hDevCfg) << vyxtest::U8(dll);
    }
    auto setPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(reinterpret_cast<void*>(::GetProcAddress(m_hDevCfg, VYXDEVCFG_SET_PROMPT)));
    ASSERT_NE(nullptr, setPrompt);
    setPrompt(&AnswerDeviceQuestion, NULL);
}

int StartupTest::DeviceQuestions() const
{
    return g_deviceAnswers.asked;
}

// The engine's devices of type 10, the type AddOnlineDevice creates. An empty list can also mean
// that the engine call failed.
std::vector<JBR_DEVICE> StartupTest::OnlineDevices()
{
    std::vector<JBR_DEVICE> online;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    if (Engine()->JbrGetDevices(-1, devices.get()) == 0)
        for (int i = 0; i < devices->numDevices; i++)
            if (devices->device[i].devtype == 10)
                online.push_back(devices->device[i]);
    return online;
}

// Makes the application believe the imaging tool is installed and creates the folder of the
// hand-off file. Keeping the path in the fixture is also what makes TearDown delete the file.
void StartupTest::UseImagingTool()
{
    AppState(theApp).ImagingInstalled() = TRUE;
    m_strHandOff = GetHandOffFilePath();
    ASSERT_FALSE(m_strHandOff.IsEmpty());
    ::SHCreateDirectoryExW(NULL, m_strHandOff.Left(m_strHandOff.ReverseFind(L'\\')), NULL);
}

std::vector<std::wstring> StartupTest::NewScripts() const
{
    std::vector<std::wstring> scripts;
    const CString folder = GetPathMap(SVC_FOLDER_NEW_SCRIPTS);
    WIN32_FIND_DATAW fd = {};
    HANDLE h = ::FindFirstFileW(folder + L"\\*.scr", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        // FindFirstFile has already filled in the first match, so it is stored before the next one
        // is asked for. With no match the handle is invalid and the list stays empty.
        do
            scripts.push_back(std::wstring(folder.GetString()) + L"\\" + fd.cFileName);
        while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    return scripts;
}

// Sets the engine's delay per job object in the system profile; zero takes it away.
void StartupTest::PaceJobs(DWORD dwMilliseconds)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&profile));
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "Debug", "JobObjectDelay", dwMilliseconds));
    SvcReleaseSystemProfile(profile);
    // Once set, the flag survives a later call with zero, so TearDown still checks for a running
    // job after a test has lifted the delay itself.
    m_bPaced = m_bPaced || dwMilliseconds != 0;
}

// The highest log id the engine knows, or 0 without logs. Taken before a job starts, it is the
// mark that WaitForJob compares against.
long StartupTest::NewestLogId()
{
    JBR_LOG_INFO info = {};
    long cursor = 0, nNewest = 0;
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        nNewest = std::max(nNewest, info.logId);
    return nNewest;
}

bool StartupTest::WaitForJob(long nLogBefore, JBR_LOG_INFO& log, const char* pszWhat)
{
    // Both conditions are needed: an idle engine alone could mean that the job has not started,
    // and a new log alone that it has not ended.
    if (!vyxtest::WaitUntil([&] { return NewestLogId() > nLogBefore && backuptest::EngineIdle(Engine()); }, vyxtest::budget::kJobMs, pszWhat))
        return false;
    JBR_LOG_INFO info = {};
    long cursor = 0;
    log = JBR_LOG_INFO();
    // The log is read again after the wait, since the job may have added to it in the meantime;
    // the entry with the highest id wins, whatever order the engine returns them in.
    while (Engine()->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId >= log.logId)
            log = info;
    return true;
}

// Shows the wizard and runs the action once inside its modal loop. Other modal windows go to
// nested; without a handler they count as a failure and are cancelled, so the test does not hang
// on them.
void StartupTest::RunWizard(CSuperWiz& wizard, const std::function<void(CSuperWiz&)>& action, const std::function<void(CWnd*)>& nested)
{
    bool bDriven = false;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        if (pWnd == &wizard) {
            if (bDriven)
                return;
            // Set before the action runs, because the action can open nested dialogs whose loops
            // call the driver again; the wizard must not be driven a second time from there.
            bDriven = true;
            action(wizard);
            // An action that finished the wizard has closed its window already. One that stopped
            // early, for instance at a failed ASSERT, leaves it open, and it is closed here so
            // that DoModal returns.
            if (::IsWindow(wizard.GetSafeHwnd()))
                wizard.EndDialog(IDCANCEL);
        } else if (nested) {
            nested(pWnd);
        } else {
            ADD_FAILURE() << "an unexpected modal window";
            pWnd->SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_EQ(IDCANCEL, wizard.DoModal()) << "the wizard always ends with IDCANCEL";
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(bDriven) << "the wizard was shown";
}

HWND StartupTest::PageWindow(CSuperWiz& wizard)
{
    CEmbeddedDlg* pPage = wizard.Page(wizard.m_nPage);
    return pPage != NULL ? pPage->GetSafeHwnd() : NULL;
}

// Looks on the page shown at this moment, so a handle fetched before a page change belongs to the
// old page and has to be fetched again.
HWND StartupTest::PageItem(CSuperWiz& wizard, UINT nId)
{
    return ::GetDlgItem(PageWindow(wizard), static_cast<int>(nId));
}

void StartupTest::ActivateTile(CSuperWiz& wizard, UINT nTilesId, int nIndex)
{
    HWND hTiles = PageItem(wizard, nTilesId);
    ASSERT_NE(nullptr, hTiles) << "tile control " << nTilesId << " on page " << wizard.m_nPage;
    // The permanent map returns the wizard's own object for the window. FromHandle could hand back
    // a temporary CWnd, for which this cast would be wrong.
    CTileCtrl* pTiles = static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(hTiles));
    ASSERT_NE(nullptr, pTiles);
    ASSERT_LT(nIndex, pTiles->GetItemCount()) << "tiles on page " << wizard.m_nPage;
    // Selecting alone does not activate a tile; the Enter key sent next does. It is sent, not
    // posted, so the tile control has handled it when the call returns.
    pTiles->SetCurSel(nIndex);
    ::SendMessageW(hTiles, WM_KEYDOWN, VK_RETURN, 0);
}

void StartupTest::Press(CSuperWiz& wizard, UINT nButtonId)
{
    HWND hButton = ::GetDlgItem(wizard.GetSafeHwnd(), static_cast<int>(nButtonId));
    // A hidden or disabled button is a failure here, so a test cannot get past a page by a way
    // closed to the user. The ASSERT ends only this helper; the caller checks the page it expects.
    ASSERT_TRUE(Visible(hButton)) << "button " << nButtonId << " is not shown on page " << wizard.m_nPage;
    ASSERT_TRUE(::IsWindowEnabled(hButton)) << "button " << nButtonId << " is disabled on page " << wizard.m_nPage;
    vyxtest::Click(wizard.GetSafeHwnd(), static_cast<int>(nButtonId));
}

// The buttons come in the order of this list, not of their place on screen, so expected vectors
// must follow the same order.
std::vector<UINT> StartupTest::ShownButtons(CSuperWiz& wizard)
{
    std::vector<UINT> shown;
    for (UINT nId : {IDC_SWIZ_BACK, IDC_SWIZ_NEXT, IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH, IDC_SWIZ_BACK_OR_CLOSE})
        if (Visible(::GetDlgItem(wizard.GetSafeHwnd(), static_cast<int>(nId))))
            shown.push_back(nId);
    return shown;
}

std::wstring StartupTest::Text(HWND hWnd)
{
    return vyxtest::GetText(hWnd);
}

namespace {

// Filled by RecordOpen, which stands in for the routine that opens addresses, so that a clicked
// link starts no browser.
std::vector<std::wstring> g_opened;

BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress != NULL ? lpszAddress : L"");
    return TRUE;
}

} // namespace

// Clicks the control's first link and returns the addresses the application tried to open; the
// list is empty when no link is found.
std::vector<std::wstring> StartupTest::ClickLink(HWND hLink)
{
    g_opened.clear();
    // A point of the control's first link, as the control itself tells.
    CRect rc;
    ::GetClientRect(hLink, &rc);
    POINT pt = {-1, -1};
    // Tries each point, row by row, until the control reports link index 0. A found point makes
    // pt.x zero or more, which also ends the outer loop.
    for (int y = rc.top; y < rc.bottom && pt.x < 0; y++)
        for (int x = rc.left; x < rc.right; x++) {
            LHITTESTINFO hit = {};
            hit.pt.x = x;
            hit.pt.y = y;
            if (::SendMessageW(hLink, LM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)) && hit.item.iLink == 0) {
                pt = hit.pt;
                break;
            }
        }
    EXPECT_GE(pt.x, 0) << "the control shows a link";
    if (pt.x < 0)
        return g_opened;
    const VYX_OPEN_ADDRESS pfnOld = SetOpenAddressRoutine(RecordOpen);
    ::SendMessageW(hLink, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessageW(hLink, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    // Messages posted by the click are handled while the recorder is still installed; restoring
    // the old routine first could let a late one open the address for real.
    vyxtest::PumpPending();
    SetOpenAddressRoutine(pfnOld);
    return g_opened;
}

std::wstring StartupTest::WizardFolder() const
{
    return std::wstring(GetPathMap(16).GetString());
}

// Only builds the path, without checking that the file exists: the name Weekly gives Weekly in the
// wizard's folder with the product's script extension.
std::wstring StartupTest::ScriptOf(const std::wstring& name) const
{
    return WizardFolder() + L"\\" + name + L"." + theApp.Oem().oemScriptExt;
}

std::vector<JBR_SCHEDULE> StartupTest::Schedules()
{
    std::vector<JBR_SCHEDULE> out;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    // Reads by rising index until the engine returns an error, which marks the end of the list.
    // The buffer is cleared after each copy so that no field of one record shows up in the next.
    for (int i = 0; Engine()->JbrGetScheduleByIndex(i, record.get()) == 0; i++) {
        out.push_back(*record);
        memset(record.get(), 0, sizeof(JBR_SCHEDULE));
    }
    return out;
}

// Returns -1 both when the configuration cannot be opened and when the entry is missing, as the
// default 0xFFFFFFFF becomes -1 in the cast.
int StartupTest::StartupSetting() const
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return -1;
    DWORD value = 0xFFFFFFFF;
    SvcGetProfileDword(profile, "configuration", "StartupWizard", 0xFFFFFFFF, &value);
    SvcReleaseProfile(profile);
    return static_cast<int>(value);
}

std::wstring StartupTest::Documents() const
{
    wchar_t documents[MAX_PATH] = L"";
    ::SHGetFolderPathW(NULL, CSIDL_PERSONAL, NULL, SHGFP_TYPE_CURRENT, documents);
    return documents;
}

std::wstring StartupTest::DocumentsFile(const std::wstring& name, const std::string& bytes)
{
    const std::wstring path = Documents() + L"\\" + name;
    vyxtest::WriteBytes(path, bytes);
    // Remembered so that TearDown deletes it: the file lies in the user's real documents folder,
    // outside the test's own tree.
    m_documentsFiles.push_back(path);
    return path;
}

void BackupJobTest::SetUp()
{
    StartupTest::SetUp();
    if (HasFatalFailure())
        return;
    m_tree.reset(new backuptest::TestTree);
    m_tree->Folder(L"Dev");
    m_devices.reset(new JBR_DEVICES());
    // AddDevice returns the new device's index in the list it fills, or a negative number on
    // failure, hence the check before the record is copied.
    const int nDevice = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + (*m_tree / L"Dev") + L"\n", m_devices.get());
    ASSERT_GE(nDevice, 0);
    m_device = m_devices->device[nDevice];
    DocumentsFile(L"letter.txt", "a letter to back up");
}
void BackupJobTest::TearDown()
{
    // The device goes before the folder it points to, and both before the base TearDown, which
    // comes last because the fixture's engine is still used here.
    if (Engine() != NULL)
        backuptest::DeleteDevice(Engine(), m_device.name);
    m_tree.reset();
    StartupTest::TearDown();
}

// The chooser's root of the test's folder device chosen, and OK.
void BackupJobTest::ChooseDevice(CWnd* pWnd)
{
    CSelectDevice* pChooser = dynamic_cast<CSelectDevice*>(pWnd);
    ASSERT_NE(nullptr, pChooser) << "the device chooser";
    // The device's folder below its shell root, expanded on the way as the tree's buttons do.
    const std::wstring path = *m_tree / L"Dev";
    HTREEITEM hFound = NULL;
    CXTPTreeCtrl& tree = pChooser->Tree();
    for (HTREEITEM hRoot = tree.GetRootItem(); hRoot != NULL && hFound == NULL; hRoot = tree.GetNextSiblingItem(hRoot)) {
        DeviceTreeItem* pNode = pChooser->GetNode(hRoot);
        wchar_t rootPath[MAX_PATH] = L"";
        // The order of these tests matters: the index is checked for being negative before it is
        // used to look up the device's name. Roots without a file system path or of another device
        // are passed over.
        if (pNode == NULL || pNode->kind != 0 || pNode->deviceIndex < 0 || !::SHGetPathFromIDListW(pNode->pidlAbsolute, rootPath) ||
            _wcsicmp(pChooser->Devices().device[pNode->deviceIndex].name, m_device.name) != 0)
            continue;
        const std::wstring root(rootPath);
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
            // Expanded before the search, since a folder's children need not be in the tree until
            // then. A part that is not found gives NULL, which ends the walk, and the next root is
            // tried.
            pChooser->ExpandItem(h);
            h = tree.FindChild(h, part.c_str());
        }
        hFound = h;
    }
    ASSERT_NE(nullptr, hFound) << "the folder device in the chooser";
    pChooser->Tree().SelectItem(hFound);
    Shot(pWnd->GetSafeHwnd(), L"chooser");
    vyxtest::Click(pWnd->GetSafeHwnd(), IDOK);
}

// From the welcome page to the destination page of a new local backup of the documents.
void BackupJobTest::NewLocalBackupToDestination(CSuperWiz& w)
{
    ActivateTile(w, IDC_SWIZ_WELCOME_TILES, 0);
    ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
    ActivateTile(w, IDC_SWIZ_KIND_TILES, 0);
    ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
    ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
    ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
}

// A new local backup job of the documents made through the wizard and saved (scheduled,
// not started); its script's path.
std::wstring BackupJobTest::MakeJob(const std::wstring& name, bool bShots, bool bRun)
{
    // Kept for the whole run so that boxes are answered; each one is reported as a failure at the
    // end, as this route should raise none.
    vyxtest::MessageBoxAnswerer answers(IDOK);
    CSuperWiz wizard(TRUE);
    RunWizard(
        wizard,
        [&](CSuperWiz& w) {
            NewLocalBackupToDestination(w);
            EXPECT_EQ(Txt(IDS_DEFAULT_SESSION_NAME), Text(PageItem(w, IDC_SWIZ_DEST_NAME)));
            ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, name));
            // The click opens the device chooser as a nested modal window, which RunWizard passes
            // to ChooseDevice. The chosen path is therefore already in the page when this line
            // returns.
            vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
            EXPECT_EQ(*m_tree / L"Dev", Text(PageItem(w, IDC_SWIZ_DEST_PATH))) << "the device the chooser wrote";
            EXPECT_FALSE(Visible(PageItem(w, IDC_SWIZ_DEST_CREDENTIALS))) << "a drive letter needs no credentials";
            if (bShots)
                Shot(w.GetSafeHwnd(), L"destination");
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
            EXPECT_EQ(BST_CHECKED, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_USE), BM_GETCHECK, 0, 0));
            EXPECT_EQ(0, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_FREQUENCY), CB_GETCURSEL, 0, 0)) << "daily";
            EXPECT_EQ(0, ::SendMessageW(PageItem(w, IDC_SWIZ_SCHED_RUNAS), CB_GETCURSEL, 0, 0)) << "the logged-on user";
            if (bShots)
                Shot(w.GetSafeHwnd(), L"schedule");
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
            EXPECT_EQ((std::vector<UINT>{IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH}), ShownButtons(w));
            EXPECT_EQ(Txt(IDS_SWIZ_BTN_FINISH_RUN), Text(::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_FINISH_RUN)));
            EXPECT_EQ(L"xxx GB", Text(PageItem(w, IDC_SWIZ_SUM_VALUE1)));
            EXPECT_EQ(name, Text(PageItem(w, IDC_SWIZ_SUM_VALUE2)));
            EXPECT_EQ(*m_tree / L"Dev", Text(PageItem(w, IDC_SWIZ_SUM_VALUE3)));
            EXPECT_EQ(Txt(IDS_SCHEDULE_DAILY), Text(PageItem(w, IDC_SWIZ_SUM_VALUE5)));
            if (bShots)
                Shot(w.GetSafeHwnd(), L"summary");
            // This closes the wizard, so no step that needs its window may follow.
            Press(w, bRun ? IDC_SWIZ_FINISH_RUN : IDC_SWIZ_FINISH);
        },
        [&](CWnd* pWnd) { ChooseDevice(pWnd); });
    for (const auto& box : answers.Boxes())
        ADD_FAILURE() << "message: " << vyxtest::U8(box.text);
    return ScriptOf(name);
}

// Opens the job of that row of the opener and goes on to the destination page.
void BackupJobTest::OpenToDestination(CSuperWiz& w, const std::wstring& name)
{
    ActivateTile(w, IDC_SWIZ_MAIN_TILES, 2);
    ASSERT_EQ(CSuperWiz::kOpener, w.m_nPage);
    HWND hList = PageItem(w, IDC_SWIZ_OPENER_LIST);
    // The row is looked up by name, because the list may contain other jobs as well; a negative
    // row means that the job is not listed.
    const int nRow = vyxtest::FindListItem(hList, name);
    ASSERT_GE(nRow, 0) << "the opener lists " << vyxtest::U8(name);
    ASSERT_TRUE(vyxtest::SelectItem(PageWindow(w), IDC_SWIZ_OPENER_LIST, nRow));
    Press(w, IDC_SWIZ_NEXT);
    ASSERT_EQ(CSuperWiz::kFileSel, w.m_nPage);
    EXPECT_TRUE(static_cast<CTileCtrl*>(CWnd::FromHandlePermanent(PageItem(w, IDC_SWIZ_FSEL_TILES)))->GetItemCheck(1))
        << "the documents tile of the opened job";
    ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
    ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
}

// The short way to the schedule page, starting from the main tiles and without a welcome page. It
// relies on the caller's RunWizard having a nested handler that completes the device chooser
// opened by Browse.
void BackupJobTest::NewJobToSchedule(CSuperWiz& w, const std::wstring& name)
{
    ActivateTile(w, IDC_SWIZ_MAIN_TILES, 0);
    ActivateTile(w, IDC_SWIZ_KIND_TILES, 0);
    ActivateTile(w, IDC_SWIZ_FSEL_TILES, 1);
    ASSERT_EQ(CSuperWiz::kDest, w.m_nPage);
    ASSERT_TRUE(vyxtest::TypeText(PageWindow(w), IDC_SWIZ_DEST_NAME, name));
    vyxtest::Click(PageWindow(w), IDC_SWIZ_DEST_BROWSE);
    Press(w, IDC_SWIZ_NEXT);
    ASSERT_EQ(CSuperWiz::kSchedule, w.m_nPage);
}

// Adds a device of type 10 named after the process id and returns the name, by which the test
// deletes it again. A failed add is reported, but the name is returned all the same.
std::wstring BackupJobTest::AddOnlineDevice()
{
    const std::wstring name = L"Online " + std::to_wstring(::GetCurrentProcessId());
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    EXPECT_GE(backuptest::AddDevice(Engine(), 10, L"Name=" + name + L"\n", devices.get()), 0);
    return name;
}

} // namespace startuptest
