// A person's road through the real programs, installed and started as the run script does: the
// engine service registered and started, the imaging engine installed, the main application
// started from the program folder, the tray started by the application. Everything is driven
// with the system's mouse and keyboard on the screen, and each step's picture comes from the
// screen: the start-up wizard's first page, the views opened through their tabs, a folder device
// added in the Device view (also with a folder that does not exist), a backup job from the Backup
// view followed in the Status view, the device chooser with two devices on one drive, the job's
// log opened in the Logs view, a second run with a wider selection stopped half-way, the first
// session opened in the Restore view's media tree, browsed and restored to another folder, a long
// run to its end in the Status view, and the latest state restored by date. The steps run in
// order on the one running application.
#include "WindowTest.h"

#include "BackupIds.h"
#include "DeviceIds.h"
#include "LogsIds.h"
#include "OptionsIds.h"
#include "RemoteControls.h"
#include "ServiceFixture.h"
#include "RestoreIds.h"
#include "StartupIds.h"
#include "ShellIds.h"
#include "StatusIds.h"
#include "TestTempDir.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"

#include <tlhelp32.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace roadtest;

namespace {

const wchar_t kTitle[] = L"Zelq Online Backup";
const wchar_t kImagingService[] = L"Disaster Recovery Imaging";

struct Program
{
    PROCESS_INFORMATION pi = {};
    bool Start(const std::wstring& exe)
    {
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        return ::CreateProcessW(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi) != FALSE;
    }
    bool Running() const { return pi.hProcess != NULL && ::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; }
    bool Ended(DWORD budgetMs)
    {
        return pi.hProcess != NULL && vyxtest::PumpUntil([&] { return ::WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, budgetMs);
    }
    void End()
    {
        if (pi.hProcess != NULL) {
            if (Running())
                ::TerminateProcess(pi.hProcess, 99);
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
            pi = PROCESS_INFORMATION();
        }
    }
};

void WriteConfig(const char* section, const char* key, DWORD value)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return;
    SvcPutProfileDword(profile, section, key, value);
    SvcReleaseProfile(profile);
}

// The processes of a program name (the tray the application starts).
std::vector<DWORD> ProcessesNamed(const wchar_t* exe)
{
    std::vector<DWORD> pids;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof(pe);
    for (BOOL ok = ::Process32FirstW(snap, &pe); ok; ok = ::Process32NextW(snap, &pe))
        if (_wcsicmp(pe.szExeFile, exe) == 0)
            pids.push_back(pe.th32ProcessID);
    ::CloseHandle(snap);
    return pids;
}

// The text viewers a log can open in (the system's program for the file or its text viewer).
std::vector<DWORD> Viewers()
{
    std::vector<DWORD> pids;
    for (const wchar_t* exe : {L"notepad.exe", L"winebrowser.exe", L"wordpad.exe"})
        for (const DWORD pid : ProcessesNamed(exe))
            pids.push_back(pid);
    return pids;
}

// Closes a viewer the application started, as its user closes it, and ends it when it stays.
void EndViewer(DWORD pid, HWND hWnd)
{
    HANDLE hProcess = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (hProcess == NULL)
        return;
    if (hWnd != NULL)
        ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    if (!vyxtest::PumpUntil([&] { return ::WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }, vyxtest::budget::kWindowMs))
        ::TerminateProcess(hProcess, 0);
    ::WaitForSingleObject(hProcess, vyxtest::budget::kWindowMs);
    ::CloseHandle(hProcess);
}

void TerminateApp()
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp"), 0, 0, SMTO_ABORTIFHUNG, 2000,
                          &result);
}

// Waits until the window's thread handles messages again (a view loading from the engine).
void WaitResponsive(HWND hWnd)
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, vyxtest::budget::kProgramMs, &result);
}

// A control's text as the other program holds it (WM_GETTEXT: GetWindowText gives only a window's
// caption across programs).
std::wstring TextOf(HWND hParent, int nId)
{
    HWND hCtrl = ShownChild(hParent, nId);
    if (hCtrl == NULL)
        hCtrl = ::GetDlgItem(hParent, nId);
    if (hCtrl == NULL)
        return std::wstring();
    wchar_t text[1024] = L"";
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(hCtrl, WM_GETTEXT, _countof(text), reinterpret_cast<LPARAM>(text), SMTO_NORMAL, vyxtest::budget::kWindowMs, &result);
    return text;
}

bool MostlyOneColour(const vyxtest::Bitmap& b, COLORREF clr, double share)
{
    return !b.Empty() && static_cast<double>(b.Count(clr)) >= share * static_cast<double>(b.pixels.size());
}

const int kMediaTree = 373;  // the media list's tree (a child the list makes for itself)
const wchar_t kMediaMark[] = L"Road";  // the road's media names begin with it
const int kDataFiles = 40;   // the first job's folder
const int kMoreFiles = 60;   // the folder the second run adds
// Each object of the later runs waits this long in the engine: they take several seconds.
const DWORD kPaceMs = 100;

// Writes count files of distinct contents into the folder and records them (name -> content).
bool WriteFiles(const vyxtest::TempDir& dir, const std::wstring& stem, int count, std::map<std::wstring, std::string>& files)
{
    for (int i = 0; i < count; i++) {
        const std::wstring name = stem + std::to_wstring(i) + L".txt";
        const std::string content = std::string(1000 + static_cast<size_t>(i) * 37, static_cast<char>('a' + i % 26)) + vyxtest::U8(name);
        if (!vyxtest::WriteBytes(dir / name, content))
            return false;
        files[name] = content;
    }
    return true;
}

// The files came back below the restore folder as they were (the folder's path below it: the
// drive letter without its colon, then the rest); the names of those that did not.
std::vector<std::wstring> NotRestored(const std::wstring& out, const std::wstring& folder, const std::map<std::wstring, std::string>& files)
{
    const std::wstring below = out + L"\\" + folder.substr(0, 1) + folder.substr(2);
    std::vector<std::wstring> missing;
    for (const auto& f : files)
        if (vyxtest::ReadBytes(below + L"\\" + f.first) != f.second)
            missing.push_back(f.first);
    return missing;
}

// The engine's pace of each object of a job (0: none).
void PaceJobs(DWORD dwMilliseconds)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateSystemProfile(&profile) != 0)
        return;
    SvcPutProfileDword(profile, "Debug", "JobObjectDelay", dwMilliseconds);
    SvcReleaseSystemProfile(profile);
}

// Removes the media whose names begin with the mark (the road's media, also those of an earlier
// run that did not end), so that no other medium is the first the single view shows.
void RemoveMedia(CControl* pEngine, const std::wstring& mark)
{
    struct Medium
    {
        Instance hSDD;
        SdsId id;
    };
    std::vector<Medium> media;
    SdsFind hFind = {};
    if (pEngine == NULL || pEngine->JbrSdsAllocateFind(&hFind) != 0)
        return;
    std::unique_ptr<JBR_MEDIAINFO> pInfo(new JBR_MEDIAINFO());
    Medium m = {};
    for (DWORD rc = pEngine->JbrSdsFindMediaFirst(hFind, -1, &m.hSDD, &m.id, pInfo.get()); rc == 0;
         rc = pEngine->JbrSdsFindMediaNext(hFind, &m.hSDD, &m.id, pInfo.get()))
        if (wcsncmp(pInfo->mediaName, mark.c_str(), mark.size()) == 0)
            media.push_back(m);
    pEngine->JbrSdsFindMediaClose(hFind);
    pEngine->JbrSdsReleaseFind(hFind);
    for (Medium& medium : media)
        pEngine->JbrSdsDeleteMedia(medium.hSDD, &medium.id);
}

class ProductRoad : public vyxtest::WindowTest
{
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();  // the engine service registered and started
        s_imagingInstalled = vyxtest::RunProgram(vyxtest::ProgramPath(L"DR\\Rekovo64.exe"), L"-install", vyxtest::budget::kProgramMs) == 0;
        // The folders are there before the application starts, as a user's folders are.
        s_data.reset(new vyxtest::TempDir());
        s_more.reset(new vyxtest::TempDir());
        s_target.reset(new vyxtest::TempDir());
        s_out.reset(new vyxtest::TempDir());
    }
    static void TearDownTestSuite()
    {
        if (s_app.Running()) {
            TerminateApp();
            s_app.Ended(vyxtest::budget::kProgramMs);
        }
        s_app.End();
        vyxtest::EndTrays();
        vyxtest::RunProgram(vyxtest::ProgramPath(L"DR\\Rekovo64.exe"), L"-uninstall", vyxtest::budget::kProgramMs);
        PaceJobs(0);
        s_data.reset();
        s_more.reset();
        s_target.reset();
        s_out.reset();
        WindowTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!s_app.Running() && !s_started) {
            s_started = true;
            // A first start: the start-up wizard is to show.
            WriteConfig("configuration", "StartupWizard", 1);
            WriteConfig("messaging", "SuppressToast_OnlineDevices", 1);
            ASSERT_TRUE(s_app.Start(vyxtest::ProgramPath(L"Zelq_Online_Backup.exe")));
        }
        ASSERT_TRUE(s_app.Running()) << "the main application is not running (an earlier step ended it)";
        // A step that failed half-way may have left a dialog of the application open: it is
        // cancelled, so that the next step starts at the main window.
        if (Frame() != NULL)
            vyxtest::PumpUntil([&] {
                std::vector<HWND> open;
                for (HWND h : TopWindows(Pid(), L"#32770"))
                    if (::GetDlgItem(h, IDC_SWIZ_PAGE) == NULL || s_wizardSeen)
                        open.push_back(h);
                for (HWND h : open)
                    ::PostMessageW(h, WM_COMMAND, ::GetDlgItem(h, IDNO) ? IDNO : IDCANCEL, 0);
                HWND hFrame = Frame();
                return open.empty() && (hFrame == NULL || ::IsWindowEnabled(hFrame) || !s_wizardSeen);
            }, vyxtest::budget::kModalMs);
    }

    DWORD Pid() const { return s_app.pi.dwProcessId; }
    // The main window: the shown top-level window of the application with the product's title.
    HWND Frame()
    {
        for (HWND h : TopWindows(Pid(), NULL, kTitle))
            if (vyxtest::ClassName(h) != L"#32770")
                return h;
        return NULL;
    }
    HWND WaitFrame()
    {
        HWND h = NULL;
        vyxtest::PumpUntil([&] { return (h = Frame()) != NULL; }, vyxtest::budget::kProgramMs);
        return h;
    }
    // A shown dialog of the application holding a control with the id.
    HWND Dialog(int nControlId)
    {
        for (HWND h : TopWindows(Pid(), L"#32770"))
            if (::GetDlgItem(h, nControlId) != NULL || ShownChild(h, nControlId) != NULL)
                return h;
        return NULL;
    }
    HWND WaitDialog(int nControlId, DWORD budgetMs = vyxtest::budget::kProgramMs)
    {
        HWND h = NULL;
        vyxtest::PumpUntil([&] { return (h = Dialog(nControlId)) != NULL; }, budgetMs);
        return h;
    }
    // A message box of the application (a #32770 with the static text 65535).
    HWND MessageBoxShown()
    {
        for (HWND h : TopWindows(Pid(), L"#32770"))
            if (::GetDlgItem(h, 65535) != NULL && ::GetDlgItem(h, IDC_SWIZ_PAGE) == NULL)
                return h;
        return NULL;
    }
    // The screen's picture of the step, named after the test.
    void Picture(HWND hWnd, const wchar_t* suffix = NULL)
    {
        WaitResponsive(hWnd);
        Shot(hWnd, suffix);
    }
    // The view of the frame with the tab's caption, opened with a click on its tab; the view is
    // known by a control of its own.
    HWND OpenView(const std::wstring& caption, int nControlId);
    // The frame's shown view that holds the control (NULL when it is not shown).
    HWND ViewHolding(int nControlId)
    {
        HWND hFrame = Frame();
        HWND hCtrl = hFrame != NULL ? ShownChild(hFrame, nControlId) : NULL;
        HWND hView = hCtrl;
        while (hView != NULL && ::GetParent(hView) != hFrame)
            hView = ::GetParent(hView);
        return hView != NULL && ::IsWindowVisible(hView) ? hView : NULL;
    }

    bool RunNow(HWND hView, int nRunId);
    JBR_LOG_INFO JobEnd(long before);
    void RestoreTo(HWND hView, const std::wstring& folder);
    HTREEITEM CheckRestoreFolder(HWND hView, const std::wstring& folder);
    // A backed-up folder and its files (name -> content).
    typedef std::pair<const vyxtest::TempDir*, const std::map<std::wstring, std::string>*> BackedUp;
    void RestoreAndCompare(HWND hView, const std::wstring& out, const std::vector<BackedUp>& folders);

    static Program s_app;
    static bool s_started;
    static bool s_imagingInstalled;
    static std::unique_ptr<vyxtest::TempDir> s_data, s_more, s_target, s_out;
    static std::map<std::wstring, std::string> s_dataFiles, s_moreFiles;  // name -> content
    static std::wstring s_deviceName;        // the folder device added in the Device view
    static std::vector<std::wstring> s_before;  // the devices before it
    static std::wstring s_media, s_logDescription;
    static bool s_wizardSeen;
};

Program ProductRoad::s_app;
bool ProductRoad::s_started = false;
bool ProductRoad::s_imagingInstalled = false;
std::unique_ptr<vyxtest::TempDir> ProductRoad::s_data, ProductRoad::s_more, ProductRoad::s_target, ProductRoad::s_out;
std::map<std::wstring, std::string> ProductRoad::s_dataFiles, ProductRoad::s_moreFiles;
std::wstring ProductRoad::s_deviceName;
std::vector<std::wstring> ProductRoad::s_before;
std::wstring ProductRoad::s_media, ProductRoad::s_logDescription;
bool ProductRoad::s_wizardSeen = false;

HWND ProductRoad::OpenView(const std::wstring& caption, int nControlId)
{
    HWND hFrame = Frame();
    if (hFrame == NULL) {
        ADD_FAILURE() << "no main window";
        return NULL;
    }
    // The ribbon's tabs are a tab control of the frame.
    HWND hTab = NULL;
    std::vector<std::wstring> captions;
    vyxtest::PumpUntil([&] {
        hTab = NULL;
        HWND h = ::FindWindowExW(hFrame, NULL, NULL, NULL);
        std::vector<HWND> stack;
        for (; h != NULL; h = ::GetWindow(h, GW_HWNDNEXT))
            stack.push_back(h);
        while (!stack.empty() && hTab == NULL) {
            HWND c = stack.back();
            stack.pop_back();
            if (vyxtest::ClassName(c) == WC_TABCONTROLW && ::IsWindowVisible(c))
                hTab = c;
            for (HWND g = ::GetWindow(c, GW_CHILD); g != NULL; g = ::GetWindow(g, GW_HWNDNEXT))
                stack.push_back(g);
        }
        if (hTab != NULL)
            captions = TabCaptions(hTab);
        return hTab != NULL && !captions.empty();
    }, vyxtest::budget::kWindowMs);
    int nTab = -1;
    std::string all;
    for (size_t i = 0; i < captions.size(); i++) {
        all += " [" + vyxtest::U8(captions[i]) + "]";
        if (_wcsicmp(captions[i].c_str(), caption.c_str()) == 0)
            nTab = static_cast<int>(i);
    }
    if (nTab < 0) {
        ADD_FAILURE() << "no tab " << vyxtest::U8(caption) << " among" << all;
        return NULL;
    }
    RECT rc;
    if (!TabRect(hTab, nTab, rc)) {
        ADD_FAILURE() << "no rectangle of the tab " << vyxtest::U8(caption);
        return NULL;
    }
    EXPECT_TRUE(vyxtest::MouseClick(hTab, POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}));
    HWND hView = NULL;
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return (hView = ViewHolding(nControlId)) != NULL; }, vyxtest::budget::kProgramMs,
                                   "the view " + vyxtest::U8(caption) + " shown"));
    WaitResponsive(hFrame);
    return hView;
}

// --- the road ---

TEST_F(ProductRoad, Step01_TheProgramsRunAsInstalled)
{
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), vyxtest::ServiceState()) << "the engine service";
    EXPECT_TRUE(s_imagingInstalled) << "the imaging tool's -install";
    EXPECT_NE(0u, vyxtest::ServiceState(kImagingService)) << "the imaging engine's service is registered";
    HWND hFrame = WaitFrame();
    ASSERT_NE(nullptr, hFrame) << "the main window did not appear";
    EXPECT_TRUE(vyxtest::WaitUntil([] { return !ProcessesNamed(L"VyxCtrl.exe").empty(); }, vyxtest::budget::kProgramMs, "the tray started by the application"));
}

TEST_F(ProductRoad, Step02_TheStartupWizardsFirstPage)
{
    HWND hWizard = WaitDialog(IDC_SWIZ_PAGE);
    s_wizardSeen = true;
    ASSERT_NE(nullptr, hWizard) << "the start-up wizard did not open at the first start";
    Picture(hWizard, L"first-page");
    // Its banner across the top is painted on the first paint, not left black.
    const vyxtest::Bitmap b = vyxtest::CaptureWindow(hWizard);
    ASSERT_FALSE(b.Empty()) << vyxtest::U8(b.error);
    vyxtest::Bitmap top;
    top.width = b.width;
    top.height = std::min(b.height, 60);
    top.pixels.assign(b.pixels.begin(), b.pixels.begin() + static_cast<size_t>(top.width) * static_cast<size_t>(top.height));
    const bool blackBand = MostlyOneColour(top, RGB(0, 0, 0), 0.3);
    // Closed with its own button, as a person closes it.
    const int kClose[] = {IDC_SWIZ_BACK_OR_CLOSE, IDCANCEL};
    bool clicked = false;
    for (int id : kClose)
        if (!clicked && ShownChild(hWizard, id) != NULL) {
            EXPECT_TRUE(vyxtest::ClickControl(hWizard, id));
            clicked = true;
        }
    ASSERT_TRUE(clicked) << "no close button on the wizard's first page";
    // A question on the way out is answered No (the wizard is not shown at the next start).
    vyxtest::PumpUntil([&] {
        if (HWND hBox = MessageBoxShown()) {
            Picture(hBox, L"question");
            if (::GetDlgItem(hBox, IDNO))
                vyxtest::ClickControl(hBox, IDNO);
            else
                vyxtest::ClickControl(hBox, IDOK);
        }
        return !::IsWindow(hWizard) || !::IsWindowVisible(hWizard);
    }, vyxtest::budget::kModalMs);
    EXPECT_FALSE(::IsWindow(hWizard) && ::IsWindowVisible(hWizard)) << "the wizard closed";
    HWND hFrame = Frame();
    ASSERT_NE(nullptr, hFrame);
    Picture(hFrame, L"main-window");
    EXPECT_FALSE(blackBand) << "the wizard's title band is black";
}

// Each view opens through its tab and paints more than one colour.
TEST_F(ProductRoad, Step03_EachViewOpensWithItsTab)
{
    const struct
    {
        UINT caption;
        int control;
        const wchar_t* name;
    } kViews[] = {{IDS_TAB_BACKUP, IDC_SELECTION_TREE, L"backup"}, {IDS_TAB_RESTORE, IDC_RESTORE_VIEW_RUN, L"restore"}, {IDS_TAB_LOGS, IDC_LOGS_LIST, L"logs"},
                  {IDS_TAB_DEVICE, IDC_DEVICE_LIST, L"device"}, {IDS_TAB_STATUS, IDC_STATUS_PROGRESS, L"status"}};
    for (const auto& v : kViews) {
        const std::wstring caption = Language().Text(v.caption).GetString();
        HWND hView = OpenView(caption, v.control);
        if (hView == NULL)
            continue;
        Picture(Frame(), v.name);
        const vyxtest::Bitmap b = vyxtest::CaptureWindow(hView);
        EXPECT_FALSE(b.Uniform()) << vyxtest::U8(caption) << " shows one colour " << vyxtest::U8(b.error);
    }
}

// The engine's devices.
std::vector<JBR_DEVICE> Devices(CControl* pEngine)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    std::vector<JBR_DEVICE> list;
    if (pEngine->JbrGetDevices(-1, devices.get()) == 0)
        for (int i = 0; i < devices->numDevices; i++)
            list.push_back(devices->device[i]);
    return list;
}

// Add, Folder, OK, and the folder typed into the device library's question.
struct AddedFolder
{
    HWND hQuestion = NULL;  // the folder question, when it is still open
};

TEST_F(ProductRoad, Step04_TheDeviceViewAddsAFolderDevice)
{
    HWND hView = OpenView(Language().Text(IDS_TAB_DEVICE).GetString(), IDC_DEVICE_LIST);
    ASSERT_NE(nullptr, hView);
    const size_t before = Devices(Engine()).size();
    s_before.clear();
    for (const JBR_DEVICE& d : Devices(Engine()))
        s_before.push_back(d.name);
    HWND hList = ShownChild(hView, IDC_DEVICE_LIST);
    ASSERT_NE(nullptr, hList);
    const int rowsBefore = ListCount(hList);
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_DEVICE_ADD));
    HWND hAdd = WaitDialog(IDC_ADD_DEVICE_TYPE);
    ASSERT_NE(nullptr, hAdd) << "Add opened no dialog";
    HWND hCombo = ::GetDlgItem(hAdd, IDC_ADD_DEVICE_TYPE);
    const int nFolder = ComboFind(hCombo, L"Folder");
    ASSERT_GE(nFolder, 0) << "no Folder type";
    // Chosen with the keyboard in the opened list.
    ASSERT_TRUE(vyxtest::ClickControl(hAdd, IDC_ADD_DEVICE_TYPE));
    const int nNow = static_cast<int>(::SendMessageW(hCombo, CB_GETCURSEL, 0, 0));
    for (int i = nNow; i < nFolder; i++)
        EXPECT_TRUE(vyxtest::KeyPress(VK_DOWN));
    for (int i = nNow; i > nFolder; i--)
        EXPECT_TRUE(vyxtest::KeyPress(VK_UP));
    EXPECT_TRUE(vyxtest::KeyPress(VK_RETURN));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ::SendMessageW(hCombo, CB_GETCURSEL, 0, 0) == nFolder; }, vyxtest::budget::kWindowMs, "Folder chosen"));
    Picture(hAdd, L"type");
    ASSERT_TRUE(vyxtest::ClickControl(hAdd, IDOK));
    const int kAnswer = 101;  // the device library's folder question
    HWND hQuestion = WaitDialog(kAnswer);
    ASSERT_NE(nullptr, hQuestion) << "no folder question";
    ASSERT_TRUE(vyxtest::ClickControl(hQuestion, kAnswer));
    ASSERT_TRUE(vyxtest::TypeKeys(s_target->Path()));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return TextOf(hQuestion, kAnswer) == s_target->Path(); }, vyxtest::budget::kWindowMs, "the path typed"))
        << vyxtest::U8(TextOf(hQuestion, kAnswer));
    Picture(hQuestion, L"folder");
    ASSERT_TRUE(vyxtest::ClickControl(hQuestion, IDOK));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return Devices(Engine()).size() == before + 1; }, vyxtest::budget::kEngineEventMs, "a new device"));
    for (const JBR_DEVICE& d : Devices(Engine()))
        if (d.devtype == JBR_DEVTYPE_FOLDER && s_deviceName.empty()) {
            bool known = false;
            for (const std::wstring& n : s_before)
                known = known || n == d.name;
            if (!known)
                s_deviceName = d.name;
        }
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ListCount(hList) == rowsBefore + 1; }, vyxtest::budget::kEngineEventMs,
                                   "the new device's row in the list"));
    Picture(Frame(), L"list");
}

TEST_F(ProductRoad, Step05_AFolderThatDoesNotExistIsNamedAndTheDialogStays)
{
    HWND hView = OpenView(Language().Text(IDS_TAB_DEVICE).GetString(), IDC_DEVICE_LIST);
    ASSERT_NE(nullptr, hView);
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_DEVICE_ADD));
    HWND hAdd = WaitDialog(IDC_ADD_DEVICE_TYPE);
    ASSERT_NE(nullptr, hAdd);
    HWND hCombo = ::GetDlgItem(hAdd, IDC_ADD_DEVICE_TYPE);
    const int nFolder = ComboFind(hCombo, L"Folder");
    ASSERT_GE(nFolder, 0);
    ASSERT_TRUE(vyxtest::ClickControl(hAdd, IDC_ADD_DEVICE_TYPE));
    const int nNow = static_cast<int>(::SendMessageW(hCombo, CB_GETCURSEL, 0, 0));
    for (int i = nNow; i < nFolder; i++)
        vyxtest::KeyPress(VK_DOWN);
    for (int i = nNow; i > nFolder; i--)
        vyxtest::KeyPress(VK_UP);
    vyxtest::KeyPress(VK_RETURN);
    ASSERT_TRUE(vyxtest::ClickControl(hAdd, IDOK));
    const int kAnswer = 101;
    HWND hQuestion = WaitDialog(kAnswer);
    ASSERT_NE(nullptr, hQuestion);
    const std::wstring missing = s_target->Path() + L"\\not-made-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(vyxtest::ClickControl(hQuestion, kAnswer));
    ASSERT_TRUE(vyxtest::TypeKeys(missing));
    ASSERT_TRUE(vyxtest::ClickControl(hQuestion, IDOK));
    // What the user reads names the folder; answered No (not made), the typed path stays.
    HWND hBox = NULL;
    vyxtest::PumpUntil([&] { return (hBox = MessageBoxShown()) != NULL; }, vyxtest::budget::kProgramMs);
    std::wstring text;
    if (hBox != NULL) {
        Picture(hBox, L"message");
        text = TextOf(hBox, 65535);
        vyxtest::ClickControl(hBox, ::GetDlgItem(hBox, IDNO) ? IDNO : IDOK);
    }
    vyxtest::PumpUntil([&] { return MessageBoxShown() == NULL; }, vyxtest::budget::kWindowMs);
    HWND hStill = Dialog(kAnswer);
    const std::wstring kept = hStill != NULL ? TextOf(hStill, kAnswer) : std::wstring();
    if (hStill != NULL)
        Picture(hStill, L"kept");
    // Nothing of it is left open.
    vyxtest::PumpUntil([&] {
        if (HWND h = MessageBoxShown())
            vyxtest::ClickControl(h, ::GetDlgItem(h, IDNO) ? IDNO : IDOK);
        if (HWND h = Dialog(kAnswer))
            vyxtest::ClickControl(h, IDCANCEL);
        if (HWND h = Dialog(IDC_ADD_DEVICE_TYPE))
            vyxtest::ClickControl(h, IDCANCEL);
        return Dialog(kAnswer) == NULL && Dialog(IDC_ADD_DEVICE_TYPE) == NULL && MessageBoxShown() == NULL && ::IsWindowEnabled(Frame());
    }, vyxtest::budget::kModalMs);
    EXPECT_NE(nullptr, hBox) << "a message";
    EXPECT_NE(std::wstring::npos, text.find(missing)) << "the message names the folder: " << vyxtest::U8(text);
    EXPECT_NE(nullptr, hStill) << "the folder question stays open";
    EXPECT_EQ(missing, kept) << "with the typed path";
    EXPECT_FALSE(vyxtest::Exists(missing)) << "not made without asking";
}

// The newest job log's id (0 when there is none).
JBR_LOG_INFO NewestLog(CControl* pEngine)
{
    JBR_LOG_INFO newest = {}, info = {};
    long cursor = 0;
    while (pEngine->JbrGetNextLog(&cursor, &info) == 0)
        if (info.logId > newest.logId)
            newest = info;
    return newest;
}

bool EngineIdle(CControl* pEngine)
{
    JBR_STATUS status = {};
    return pEngine->JbrGetStatus(&status) == 0 && status.jobInProgress == 0 && status.queueCount == 0;
}

// The parts of a path ("C:", "users", ...).
std::vector<std::wstring> SplitPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    for (size_t start = 0; start < path.size();) {
        const size_t slash = path.find(L'\\', start);
        parts.push_back(path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Opens an item of a tree with the mouse: a click on its [+] button, or a double click on its
// label where it shows none.
void OpenItem(HWND hTree, HTREEITEM hItem)
{
    if (TreeExpanded(hTree, hItem))
        return;
    POINT pt;
    if (TreePoint(hTree, hItem, TVHT_ONITEMBUTTON, pt))
        EXPECT_TRUE(vyxtest::MouseClick(hTree, pt));
    else if (TreePoint(hTree, hItem, TVHT_ONITEMLABEL, pt))
        EXPECT_TRUE(vyxtest::MouseDoubleClick(hTree, pt));
    else
        ADD_FAILURE() << "the item " << vyxtest::U8(TreeText(hTree, hItem)) << " is not on the screen";
}

// The child of the item (hItem TVI_ROOT: the roots) with the text, waited for as the tree fills.
HTREEITEM WaitChild(HWND hTree, HTREEITEM hItem, const std::wstring& text)
{
    HTREEITEM hChild = NULL;
    vyxtest::PumpUntil([&] { return (hChild = TreeChild(hTree, hItem, text)) != NULL; }, vyxtest::budget::kEngineEventMs);
    if (hChild == NULL) {
        std::string children;
        for (const std::wstring& c : TreeChildren(hTree, hItem))
            children += " [" + vyxtest::U8(c) + "]";
        ADD_FAILURE() << "no " << vyxtest::U8(text) << " below " << (hItem == TVI_ROOT ? std::string("the roots") : vyxtest::U8(TreeText(hTree, hItem))) << ":"
                      << children << (hItem == TVI_ROOT ? std::string() : " (expanded " + std::to_string(TreeExpanded(hTree, hItem)) + ")");
    }
    return hChild;
}

// A point on the name the media tree paints for an item: just right of its icon (the tree's own
// label holds no text, the control paints its columns over the rows).
bool MediaNamePoint(HWND hTree, HTREEITEM hItem, POINT& pt)
{
    if (!TreePoint(hTree, hItem, TVHT_ONITEMICON, pt))
        return false;
    pt.x += 16;
    return true;
}

// Walks a tree down along the names from the item (TVI_ROOT: from the roots), opening each item
// on the way with the mouse; the last name's item, or NULL.
HTREEITEM OpenAlong(HWND hTree, HTREEITEM hItem, const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names) {
        if (hItem != TVI_ROOT)
            OpenItem(hTree, hItem);
        hItem = WaitChild(hTree, hItem, name);
        if (hItem == NULL)
            return NULL;
    }
    return hItem;
}

// Walks the selection tree down to the folder with real clicks on the [+] buttons; NULL when a
// part of the path is not found (the tree's roots are then printed).
HTREEITEM ExpandTo(HWND hTree, const std::wstring& path)
{
    const std::vector<std::wstring> parts = SplitPath(path);
    // The drive's item: its text holds "(C:)"; it lies below the computer, which the pane opens.
    HTREEITEM hItem = NULL;
    const std::wstring drive = L"(" + parts[0] + L")";
    std::vector<HTREEITEM> queue;
    for (HTREEITEM h = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h != NULL;
         h = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h))))
        queue.push_back(h);
    for (size_t i = 0; i < queue.size() && hItem == NULL && i < 64; i++) {
        const std::wstring text = TreeText(hTree, queue[i]);
        if (text.find(drive) != std::wstring::npos || _wcsicmp(text.c_str(), parts[0].c_str()) == 0) {
            hItem = queue[i];
            break;
        }
        // Only what the pane shows opened already (the computer): nothing else is opened to look.
        if (!TreeExpanded(hTree, queue[i]))
            continue;
        for (HTREEITEM c = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(queue[i]))); c != NULL;
             c = reinterpret_cast<HTREEITEM>(::SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
            queue.push_back(c);
    }
    if (hItem == NULL) {
        std::string roots;
        for (const std::wstring& r : TreeChildren(hTree, TVI_ROOT))
            roots += " [" + vyxtest::U8(r) + "]";
        ADD_FAILURE() << "no item of the drive " << vyxtest::U8(drive) << " in the selection tree; its roots:" << roots;
        return NULL;
    }
    return OpenAlong(hTree, hItem, std::vector<std::wstring>(parts.begin() + 1, parts.end()));
}

TEST_F(ProductRoad, Step06_ABackupJobFromTheBackupView)
{
    ASSERT_FALSE(s_deviceName.empty()) << "the folder device of the Device view's step";
    ASSERT_TRUE(WriteFiles(*s_data, L"file", kDataFiles, s_dataFiles));
    HWND hView = OpenView(Language().Text(IDS_TAB_BACKUP).GetString(), IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hView);
    HWND hTree = ShownChild(hView, IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hTree) << "no selection tree";
    HTREEITEM hData = ExpandTo(hTree, s_data->Path());
    ASSERT_NE(nullptr, hData);
    POINT pt;
    ASSERT_TRUE(TreePoint(hTree, hData, TVHT_ONITEMSTATEICON, pt)) << "the folder has no check box";
    ASSERT_TRUE(vyxtest::MouseClick(hTree, pt));
    Picture(Frame(), L"selected");

    // The device: the chooser, the device's item clicked, a media name typed.
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_BACKUP_CHOOSE_DEVICE));
    HWND hChooser = WaitDialog(IDC_SELDEV_TREE);
    ASSERT_NE(nullptr, hChooser) << "no device chooser";
    HWND hDevices = ::GetDlgItem(hChooser, IDC_SELDEV_TREE);
    HTREEITEM hDevice = NULL;
    std::string roots;
    vyxtest::PumpUntil([&] {
        roots.clear();
        for (HTREEITEM h = reinterpret_cast<HTREEITEM>(::SendMessageW(hDevices, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h != NULL && hDevice == NULL;
             h = reinterpret_cast<HTREEITEM>(::SendMessageW(hDevices, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
            const std::wstring text = TreeText(hDevices, h);
            roots += " [" + vyxtest::U8(text) + "]";
            if (text.find(s_deviceName) != std::wstring::npos)
                hDevice = h;
        }
        return hDevice != NULL;
    }, vyxtest::budget::kWindowMs);
    Picture(hChooser, L"chooser");
    // (Whether each root says which device it is, is the next step's.)
    RemoveMedia(Engine(), kMediaMark);
    s_media = kMediaMark + std::to_wstring(::GetCurrentProcessId());
    if (hDevice != NULL) {
        ASSERT_TRUE(TreePoint(hDevices, hDevice, TVHT_ONITEMLABEL, pt));
        ASSERT_TRUE(vyxtest::MouseClick(hDevices, pt));
        if (HWND hMedia = ShownChild(hChooser, IDC_SELDEV_MEDIA_NAME)) {
            ASSERT_TRUE(vyxtest::MouseDoubleClick(hMedia, vyxtest::ClientCenter(hMedia)));
            ASSERT_TRUE(vyxtest::KeyPress('A', vyxtest::kControl));
            ASSERT_TRUE(vyxtest::TypeKeys(s_media));
        }
        ASSERT_TRUE(vyxtest::ClickControl(hChooser, IDOK));
    } else {
        // The devices are listed in the order they were added: the newest root is the Device
        // view's folder device.
        HTREEITEM hLast = NULL;
        for (HTREEITEM h = reinterpret_cast<HTREEITEM>(::SendMessageW(hDevices, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h != NULL;
             h = reinterpret_cast<HTREEITEM>(::SendMessageW(hDevices, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h))))
            hLast = h;
        ASSERT_NE(nullptr, hLast);
        ASSERT_TRUE(TreePoint(hDevices, hLast, TVHT_ONITEMLABEL, pt));
        ASSERT_TRUE(vyxtest::MouseClick(hDevices, pt));
        ASSERT_TRUE(vyxtest::ClickControl(hChooser, IDOK));
    }
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !::IsWindow(hChooser); }, vyxtest::budget::kModalMs, "the chooser closed"));

    // Run now: the Status view follows the job to its end.
    const long before = NewestLog(Engine()).logId;
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_BACKUP_RUN_NOW));
    if (HWND hBox = MessageBoxShown()) {
        Picture(hBox, L"refused");
        ADD_FAILURE() << "Run now answered: " << vyxtest::U8(TextOf(hBox, 65535));
        vyxtest::ClickControl(hBox, IDOK);
        return;
    }
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ViewHolding(IDC_STATUS_PROGRESS) != NULL; }, vyxtest::budget::kProgramMs, "the Status view in front"));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return EngineIdle(Engine()) && NewestLog(Engine()).logId > before; }, vyxtest::budget::kJobMs, "the job's end"));
    const JBR_LOG_INFO log = NewestLog(Engine());
    EXPECT_EQ(0, log.numErrors);
    EXPECT_EQ(kDataFiles, log.files_finished) << "the folder's files";
    s_logDescription = log.logDescription;
}

TEST_F(ProductRoad, Step07_TheStatusViewAfterTheShortJob)
{
    HWND hFrame = Frame();
    ASSERT_NE(nullptr, hFrame);
    HWND hStatus = ViewHolding(IDC_STATUS_PROGRESS);
    ASSERT_NE(nullptr, hStatus) << "the Status view is in front after the job";
    Picture(hFrame, L"status");
    // The last poll after the end: the final counts, a full bar, the elapsed time.
    EXPECT_TRUE(vyxtest::WaitUntil([&] {
        return TextOf(hStatus, IDC_STATUS_FILES_PROCESSED) == TextOf(hStatus, IDC_STATUS_FILES_SELECTED) &&
               !TextOf(hStatus, IDC_STATUS_FILES_SELECTED).empty();
    }, vyxtest::budget::kEngineEventMs, "the processed files equal to the selected ones"))
        << "selected " << vyxtest::U8(TextOf(hStatus, IDC_STATUS_FILES_SELECTED)) << ", processed "
        << vyxtest::U8(TextOf(hStatus, IDC_STATUS_FILES_PROCESSED));
    HWND hBar = ShownChild(hStatus, IDC_STATUS_PROGRESS);
    if (hBar != NULL) {
        const LRESULT pos = ::SendMessageW(hBar, PBM_GETPOS, 0, 0), top = ::SendMessageW(hBar, PBM_GETRANGE, FALSE, 0);
        EXPECT_EQ(top, pos) << "a full bar";
    }
    EXPECT_FALSE(TextOf(hStatus, IDC_STATUS_ELAPSED).empty()) << "the elapsed time";
}

// The device chooser with two devices on one drive (the built-in one and the Device view's, both
// on C:): each root says which device it is.
TEST_F(ProductRoad, Step07b_TheDeviceChooserTellsTwoDevicesOnOneDriveApart)
{
    ASSERT_FALSE(s_deviceName.empty()) << "the folder device of the Device view's step";
    HWND hView = OpenView(Language().Text(IDS_TAB_BACKUP).GetString(), IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hView);
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_BACKUP_CHOOSE_DEVICE));
    HWND hChooser = WaitDialog(IDC_SELDEV_TREE);
    ASSERT_NE(nullptr, hChooser) << "no device chooser";
    HWND hDevices = ::GetDlgItem(hChooser, IDC_SELDEV_TREE);
    std::vector<std::wstring> roots;
    vyxtest::PumpUntil([&] { return (roots = TreeChildren(hDevices, TVI_ROOT)).size() >= 2; }, vyxtest::budget::kWindowMs);
    Picture(hChooser, L"two-devices");
    ASSERT_TRUE(vyxtest::ClickControl(hChooser, IDCANCEL));
    std::string all;
    bool named = false;
    for (const std::wstring& r : roots) {
        all += " [" + vyxtest::U8(r) + "]";
        named = named || r.find(s_deviceName) != std::wstring::npos;
    }
    EXPECT_TRUE(named) << "the device " << vyxtest::U8(s_deviceName) << " among the chooser's roots:" << all;
    for (size_t a = 0; a < roots.size(); a++)
        for (size_t b = a + 1; b < roots.size(); b++)
            EXPECT_NE(roots[a], roots[b]) << "two roots read the same";
}

TEST_F(ProductRoad, Step08_TheLogsViewOpensTheLog)
{
    HWND hView = OpenView(Language().Text(IDS_TAB_LOGS).GetString(), IDC_LOGS_LIST);
    ASSERT_NE(nullptr, hView);
    HWND hList = ShownChild(hView, IDC_LOGS_LIST);
    ASSERT_NE(nullptr, hList);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return ListCount(hList) > 0; }, vyxtest::budget::kEngineEventMs, "a log in the list"));
    Picture(Frame(), L"list");
    const std::vector<HWND> before = TopWindows(Pid());
    const std::vector<DWORD> viewersBefore = Viewers();
    POINT pt;
    ASSERT_TRUE(ListPoint(hList, 0, pt));
    ASSERT_TRUE(vyxtest::MouseDoubleClick(hList, pt));
    // The log opens in a window (of the application or a viewer it starts), or a message says why not.
    HWND hShown = NULL;
    DWORD viewer = 0;
    EXPECT_TRUE(vyxtest::WaitUntil([&] {
        for (HWND h : TopWindows(Pid()))
            if (std::find(before.begin(), before.end(), h) == before.end())
                hShown = h;
        for (const DWORD pid : Viewers())
            if (std::find(viewersBefore.begin(), viewersBefore.end(), pid) == viewersBefore.end()) {
                viewer = pid;
                for (HWND h : TopWindows(pid))
                    hShown = h;
            }
        return hShown != NULL;
    }, vyxtest::budget::kProgramMs, "the log opened or a message")) << "a double click on the log did nothing that shows";
    if (hShown != NULL)
        Picture(hShown, L"opened");
    // What opened is closed again: a viewer left running would outlive the test program.
    if (viewer != 0)
        EndViewer(viewer, hShown);
    else if (hShown != NULL)
        vyxtest::ClickControl(hShown, IDOK);
}

// The job log's text.
std::string LogText(CControl* pEngine, long nLogId)
{
    std::vector<wchar_t> name(4096, L'\0');
    if (pEngine->JbrGetLogName(nLogId, name.data()) != 0)
        return std::string();
    return vyxtest::ReadBytes(name.data());
}

// A click on a view's Run now; the Status view comes to the front. FALSE (with the picture of
// what the application answered) when it refused.
bool ProductRoad::RunNow(HWND hView, int nRunId)
{
    HWND hRun = ShownChild(hView, nRunId);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return hRun != NULL && ::IsWindowEnabled(hRun); }, vyxtest::budget::kEngineEventMs, "Run now offered"));
    EXPECT_TRUE(vyxtest::ClickControl(hView, nRunId));
    HWND hStatus = NULL;
    HWND hBox = NULL;
    vyxtest::PumpUntil([&] { return (hBox = MessageBoxShown()) != NULL || (hStatus = ViewHolding(IDC_STATUS_PROGRESS)) != NULL; },
                       vyxtest::budget::kProgramMs);
    if (hBox != NULL) {
        Picture(hBox, L"refused");
        ADD_FAILURE() << "Run now answered: " << vyxtest::U8(TextOf(hBox, 65535));
        vyxtest::ClickControl(hBox, ::GetDlgItem(hBox, IDOK) ? IDOK : IDNO);
        return false;
    }
    EXPECT_NE(nullptr, hStatus) << "the Status view in front";
    return hStatus != NULL;
}

// Waits for the end of the job started after the log before; the job's log.
JBR_LOG_INFO ProductRoad::JobEnd(long before)
{
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return EngineIdle(Engine()) && NewestLog(Engine()).logId > before; }, vyxtest::budget::kJobMs, "the job's end"));
    return NewestLog(Engine());
}

// The restore options of the Restore view: the files go below another folder, typed into the page.
void ProductRoad::RestoreTo(HWND hView, const std::wstring& folder)
{
    ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_RESTORE_VIEW_OPTIONS));
    HWND hSheet = WaitDialog(IDC_RSOPT_REDIRECTED);
    ASSERT_NE(nullptr, hSheet) << "no restore options";
    ASSERT_TRUE(vyxtest::ClickControl(hSheet, IDC_RSOPT_REDIRECTED));
    HWND hEdit = ShownChild(hSheet, IDC_RSOPT_REDIRECT);
    ASSERT_NE(nullptr, hEdit);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ::IsWindowEnabled(hEdit) != FALSE; }, vyxtest::budget::kWindowMs, "the folder box enabled"));
    ASSERT_TRUE(vyxtest::MouseClick(hEdit, vyxtest::ClientCenter(hEdit)));
    ASSERT_TRUE(vyxtest::KeyPress('A', vyxtest::kControl));
    ASSERT_TRUE(vyxtest::TypeKeys(folder));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return TextOf(hSheet, IDC_RSOPT_REDIRECT) == folder; }, vyxtest::budget::kWindowMs, "the folder typed"))
        << vyxtest::U8(TextOf(hSheet, IDC_RSOPT_REDIRECT));
    Picture(hSheet, L"options");
    ASSERT_TRUE(vyxtest::ClickControl(hSheet, IDOK));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return !::IsWindow(hSheet); }, vyxtest::budget::kModalMs, "the options closed"));
}

// Checks a folder of the Restore view's folder tree with a click on its check box.
HTREEITEM ProductRoad::CheckRestoreFolder(HWND hView, const std::wstring& folder)
{
    HWND hFolders = ShownChild(hView, IDC_RESTORE_PANE_FOLDERS);
    if (hFolders == NULL) {
        ADD_FAILURE() << "no folder tree";
        return NULL;
    }
    HTREEITEM hItem = OpenAlong(hFolders, TVI_ROOT, SplitPath(folder));
    POINT label, box;
    if (hItem == NULL || !TreePoint(hFolders, hItem, TVHT_ONITEMLABEL, label) || !TreePoint(hFolders, hItem, TVHT_ONITEMSTATEICON, box)) {
        ADD_FAILURE() << "the folder " << vyxtest::U8(folder) << " has no check box in the folder tree";
        return NULL;
    }
    // Its name shows its files in the list; its box checks it.
    EXPECT_TRUE(vyxtest::MouseClick(hFolders, label));
    WaitResponsive(hView);
    EXPECT_TRUE(vyxtest::MouseClick(hFolders, box));
    WaitResponsive(hView);
    return hItem;
}

// Run now in the Restore view, followed to the job's end: each folder's files came back below
// the restore folder as they were backed up.
void ProductRoad::RestoreAndCompare(HWND hView, const std::wstring& out, const std::vector<BackedUp>& folders)
{
    const long before = NewestLog(Engine()).logId;
    ASSERT_TRUE(RunNow(hView, IDC_RESTORE_VIEW_RUN));
    const JBR_LOG_INFO log = JobEnd(before);
    EXPECT_EQ(0, log.numErrors) << LogText(Engine(), log.logId);
    Picture(Frame(), L"status");
    std::string missing;
    for (const BackedUp& f : folders)
        for (const std::wstring& name : NotRestored(out, f.first->Path(), *f.second))
            missing += " " + vyxtest::U8(name);
    EXPECT_TRUE(missing.empty()) << "not restored as backed up:" << missing;
}

// The second run of the job, with a second folder checked in the tree, is stopped half-way: the
// job ends as stopped.
TEST_F(ProductRoad, Step10_ASecondRunWithAWiderSelectionIsStoppedHalfWay)
{
    ASSERT_FALSE(s_logDescription.empty()) << "the first run of the Backup view's step";
    ASSERT_TRUE(WriteFiles(*s_more, L"more", kMoreFiles, s_moreFiles));
    HWND hView = OpenView(Language().Text(IDS_TAB_BACKUP).GetString(), IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hView);
    HWND hTree = ShownChild(hView, IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hTree);
    HTREEITEM hMore = ExpandTo(hTree, s_more->Path());
    ASSERT_NE(nullptr, hMore);
    POINT pt;
    ASSERT_TRUE(TreePoint(hTree, hMore, TVHT_ONITEMSTATEICON, pt)) << "the folder has no check box";
    ASSERT_TRUE(vyxtest::MouseClick(hTree, pt));
    Picture(Frame(), L"selected");

    PaceJobs(kPaceMs);
    const long before = NewestLog(Engine()).logId;
    ASSERT_TRUE(RunNow(hView, IDC_BACKUP_RUN_NOW));
    HWND hStatus = ViewHolding(IDC_STATUS_PROGRESS);
    ASSERT_NE(nullptr, hStatus);
    const auto processed = [&] { return _wtol(TextOf(hStatus, IDC_STATUS_FILES_PROCESSED).c_str()); };
    // This run's counts (the view shows the last run's until the engine's first record of this one).
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return TextOf(hStatus, IDC_STATUS_FILES_SELECTED) == std::to_wstring(kDataFiles + kMoreFiles) && processed() >= 10; },
                                   vyxtest::budget::kJobMs, "both folders' files selected and ten processed"))
        << vyxtest::U8(TextOf(hStatus, IDC_STATUS_FILES_SELECTED)) << " selected, " << processed() << " processed";
    Picture(Frame(), L"running");

    // Stop, after the object in hand, confirmed.
    ASSERT_TRUE(vyxtest::ClickControl(hStatus, IDC_STATUS_STOP));
    HWND hStop = WaitDialog(IDC_STOP_AFTER_OBJECT);
    ASSERT_NE(nullptr, hStop) << "no stop dialog";
    Picture(hStop, L"stop");
    ASSERT_TRUE(vyxtest::ClickControl(hStop, IDC_STOP_AFTER_OBJECT));
    HWND hBox = NULL;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hBox = MessageBoxShown()) != NULL; }, vyxtest::budget::kWindowMs, "the stop's question"));
    Picture(hBox, L"question");
    ASSERT_TRUE(vyxtest::ClickControl(hBox, IDYES));
    const JBR_LOG_INFO log = JobEnd(before);
    PaceJobs(0);
    EXPECT_LT(log.files_finished, kDataFiles + kMoreFiles) << "stopped before its end";
    EXPECT_NE(std::string::npos, LogText(Engine(), log.logId).find("was stopped")) << LogText(Engine(), log.logId);
    // The Status view after the stop: its last counts, the job no longer to be stopped.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !::IsWindowEnabled(ShownChild(hStatus, IDC_STATUS_STOP)); }, vyxtest::budget::kEngineEventMs,
                                   "Stop no longer offered"));
    // Then the engine's final record: the job's own count.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return processed() == log.files_finished; }, vyxtest::budget::kEngineEventMs, "the final count"))
        << processed() << " shown, " << log.files_finished << " in the log";
    Picture(Frame(), L"stopped");
}

// The media tree opened with the mouse, the first session browsed, its folder checked and
// restored to another folder: the files come back as they were.
TEST_F(ProductRoad, Step11_TheFirstSessionIsRestoredToAnotherFolder)
{
    ASSERT_FALSE(s_media.empty() || s_dataFiles.empty()) << "the Backup view's job";
    HWND hView = OpenView(Language().Text(IDS_TAB_RESTORE).GetString(), IDC_RESTORE_VIEW_RUN);
    ASSERT_NE(nullptr, hView);
    // The media view (the other mode is left through its link).
    if (ShownChild(hView, kMediaTree) == NULL && ShownChild(hView, IDC_RESTORE_PANE_SWITCH) != NULL) {
        EXPECT_TRUE(vyxtest::ClickControl(hView, IDC_RESTORE_PANE_SWITCH));
    }
    HWND hMedia = NULL;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hMedia = ShownChild(hView, kMediaTree)) != NULL; }, vyxtest::budget::kWindowMs,
                                   "the media tree"));
    // The root's [+], then each group until the medium is found.
    HTREEITEM hRoot = NULL;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hRoot = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_ROOT, 0))) != NULL; },
                                   vyxtest::budget::kEngineEventMs, "the media tree's root"));
    WaitResponsive(hView);
    Picture(Frame(), L"opened");
    OpenItem(hMedia, hRoot);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return TreeExpanded(hMedia, hRoot); }, vyxtest::budget::kWindowMs, "the root opened by the mouse"));
    HTREEITEM hMedium = NULL;
    for (HTREEITEM hGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hRoot)));
         hGroup != NULL && hMedium == NULL;
         hGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(hGroup)))) {
        // A group reads its media as it opens.
        OpenItem(hMedia, hGroup);
        vyxtest::PumpUntil([&] { return (hMedium = TreeChild(hMedia, hGroup, s_media)) != NULL; }, vyxtest::budget::kWindowMs);
    }
    if (hMedium == NULL) {
        Picture(Frame(), L"no-medium");
        std::string all;
        for (HTREEITEM hGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hRoot)));
             hGroup != NULL; hGroup = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(hGroup)))) {
            all += " [" + vyxtest::U8(TreeText(hMedia, hGroup)) + ":";
            for (const std::wstring& c : TreeChildren(hMedia, hGroup))
                all += " " + vyxtest::U8(c);
            all += "]";
        }
        FAIL() << "no medium " << vyxtest::U8(s_media) << " in the media tree:" << all;
    }
    // The medium with a double click on its name, once the opened group shows it.
    POINT pt;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return MediaNamePoint(hMedia, hMedium, pt); }, vyxtest::budget::kWindowMs, "the medium shown"));
    ASSERT_TRUE(vyxtest::MouseDoubleClick(hMedia, pt));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return TreeExpanded(hMedia, hMedium); }, vyxtest::budget::kWindowMs, "the medium opened by a double click"));
    const std::vector<std::wstring> sessions = TreeChildren(hMedia, hMedium);
    ASSERT_FALSE(sessions.empty()) << "the first run's session";
    Picture(Frame(), L"media");

    // The first session, chosen with a click: its folders are browsed and the job's folder checked.
    HTREEITEM hSession = reinterpret_cast<HTREEITEM>(::SendMessageW(hMedia, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(hMedium)));
    ASSERT_TRUE(MediaNamePoint(hMedia, hSession, pt));
    ASSERT_TRUE(vyxtest::MouseClick(hMedia, pt));
    const std::wstring out = *s_out / L"first";
    ASSERT_NO_FATAL_FAILURE(RestoreTo(hView, out));
    ASSERT_NE(nullptr, CheckRestoreFolder(hView, s_data->Path()));
    HWND hObjects = ShownChild(hView, IDC_RESTORE_PANE_OBJECTS);
    ASSERT_NE(nullptr, hObjects);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return ListCount(hObjects) == kDataFiles; }, vyxtest::budget::kEngineEventMs, "the folder's files listed"))
        << ListCount(hObjects) << " rows";
    Picture(Frame(), L"session");

    ASSERT_NO_FATAL_FAILURE(RestoreAndCompare(hView, out, {{s_data.get(), &s_dataFiles}}));
    EXPECT_FALSE(vyxtest::Exists(out + L"\\" + s_more->Path().substr(0, 1) + s_more->Path().substr(2))) << "the second folder is not in the first session";
}

// The job run again to its end over both folders, paced to last: the Status view shows its final
// record.
TEST_F(ProductRoad, Step12_TheStatusViewAfterALongJob)
{
    ASSERT_FALSE(s_moreFiles.empty()) << "the second run's folder";
    HWND hView = OpenView(Language().Text(IDS_TAB_BACKUP).GetString(), IDC_SELECTION_TREE);
    ASSERT_NE(nullptr, hView);
    PaceJobs(kPaceMs);
    const long before = NewestLog(Engine()).logId;
    ASSERT_TRUE(RunNow(hView, IDC_BACKUP_RUN_NOW));
    HWND hStatus = ViewHolding(IDC_STATUS_PROGRESS);
    ASSERT_NE(nullptr, hStatus);
    const JBR_LOG_INFO log = JobEnd(before);
    PaceJobs(0);
    EXPECT_EQ(0, log.numErrors) << LogText(Engine(), log.logId);
    EXPECT_EQ(kDataFiles + kMoreFiles, log.files_finished);
    const std::wstring all = std::to_wstring(kDataFiles + kMoreFiles);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return TextOf(hStatus, IDC_STATUS_FILES_PROCESSED) == all; }, vyxtest::budget::kEngineEventMs,
                                   "the final count"))
        << vyxtest::U8(TextOf(hStatus, IDC_STATUS_FILES_PROCESSED));
    EXPECT_EQ(all, TextOf(hStatus, IDC_STATUS_FILES_SELECTED));
    HWND hBar = ShownChild(hStatus, IDC_STATUS_PROGRESS);
    ASSERT_NE(nullptr, hBar);
    EXPECT_EQ(::SendMessageW(hBar, PBM_GETRANGE, FALSE, 0), ::SendMessageW(hBar, PBM_GETPOS, 0, 0)) << "a full bar";
    const std::wstring elapsed = TextOf(hStatus, IDC_STATUS_ELAPSED);
    EXPECT_FALSE(elapsed.empty() || elapsed == L"0:00:00") << "the elapsed time of a job of " << (kDataFiles + kMoreFiles) * kPaceMs / 1000
                                                            << " s: " << vyxtest::U8(elapsed);
    Picture(Frame(), L"status");
}

// Restore by date: the single view's latest state, both folders checked, restored to another folder.
TEST_F(ProductRoad, Step13_TheLatestStateIsRestoredByDate)
{
    ASSERT_FALSE(s_moreFiles.empty()) << "the second run's folder";
    HWND hView = OpenView(Language().Text(IDS_TAB_RESTORE).GetString(), IDC_RESTORE_VIEW_RUN);
    ASSERT_NE(nullptr, hView);
    if (ShownChild(hView, IDC_RESTORE_PANE_SLIDER) == NULL) {
        ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_RESTORE_PANE_SWITCH));
    }
    HWND hSlider = NULL;
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return (hSlider = ShownChild(hView, IDC_RESTORE_PANE_SLIDER)) != NULL; }, vyxtest::budget::kEngineEventMs,
                                   "the single view's slider"));
    EXPECT_EQ(nullptr, ShownChild(hView, kMediaTree)) << "the media list is hidden in the single view";
    WaitResponsive(hView);
    // Nothing of the hidden media list stays on the screen inside the single view's frame: its
    // band above the Older and Newer labels is one colour.
    {
        HWND hFramePlace = vyxtest::FindControl(hView, IDC_RESTORE_PANE_FRAME);
        HWND hOlder = ShownChild(hView, IDC_RESTORE_PANE_OLDER);
        ASSERT_TRUE(hFramePlace != NULL && hOlder != NULL);
        // (A child window's picture is its window rectangle.)
        const vyxtest::Bitmap b = vyxtest::CaptureWindow(hView);
        ASSERT_FALSE(b.Empty()) << vyxtest::U8(b.error);
        RECT rcFrame, rcOlder, rcWindow;
        ::GetWindowRect(hFramePlace, &rcFrame);
        ::GetWindowRect(hOlder, &rcOlder);
        ::GetWindowRect(hView, &rcWindow);
        size_t odd = 0;
        const DWORD first = b.At(rcFrame.left + 4 - rcWindow.left, rcFrame.top + 4 - rcWindow.top);
        for (LONG y = rcFrame.top + 4; y < rcOlder.top - 1; y++)
            for (LONG x = rcFrame.left + 4; x < rcFrame.right - 4; x++)
                odd += b.At(x - rcWindow.left, y - rcWindow.top) != first ? 1 : 0;
        EXPECT_EQ(0u, odd) << "pixels of another colour in the frame's band above the slider's labels";
    }
    // Older, then Newer again, where there is an older date: the date label follows the slider.
    std::wstring latest;
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !(latest = TextOf(hView, IDC_RESTORE_PANE_DATE)).empty(); }, vyxtest::budget::kEngineEventMs,
                                   "the shown state's date"));
    EXPECT_EQ(::SendMessageW(hSlider, TBM_GETRANGEMAX, 0, 0), ::SendMessageW(hSlider, TBM_GETPOS, 0, 0)) << "the latest state first";
    if (::SendMessageW(hSlider, TBM_GETRANGEMAX, 0, 0) > ::SendMessageW(hSlider, TBM_GETRANGEMIN, 0, 0)) {
        ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_RESTORE_PANE_OLDER));
        WaitResponsive(hView);
        Picture(Frame(), L"older");
        EXPECT_NE(latest, TextOf(hView, IDC_RESTORE_PANE_DATE)) << "an older date";
        ASSERT_TRUE(vyxtest::ClickControl(hView, IDC_RESTORE_PANE_NEWER));
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return TextOf(hView, IDC_RESTORE_PANE_DATE) == latest; }, vyxtest::budget::kEngineEventMs,
                                       "the latest date again"))
            << vyxtest::U8(TextOf(hView, IDC_RESTORE_PANE_DATE)) << " for " << vyxtest::U8(latest);
        WaitResponsive(hView);
    }
    const std::wstring out = *s_out / L"latest";
    ASSERT_NO_FATAL_FAILURE(RestoreTo(hView, out));
    ASSERT_NE(nullptr, CheckRestoreFolder(hView, s_data->Path()));
    ASSERT_NE(nullptr, CheckRestoreFolder(hView, s_more->Path()));
    Picture(Frame(), L"checked");
    RestoreAndCompare(hView, out, {{s_data.get(), &s_dataFiles}, {s_more.get(), &s_moreFiles}});
}

TEST_F(ProductRoad, Step99_TheApplicationClosesWithTerminateApp)
{
    HWND hFrame = Frame();
    ASSERT_NE(nullptr, hFrame);
    WaitResponsive(hFrame);
    TerminateApp();
    // A question on the way out (the changed job not saved) is pictured and answered No.
    bool asked = false;
    EXPECT_TRUE(vyxtest::WaitUntil([&] {
        if (HWND hBox = MessageBoxShown()) {
            if (!asked)
                Picture(hBox, L"question");
            asked = true;
            ::PostMessageW(hBox, WM_COMMAND, ::GetDlgItem(hBox, IDNO) ? IDNO : IDCANCEL, 0);
        }
        return ::WaitForSingleObject(s_app.pi.hProcess, 0) == WAIT_OBJECT_0;
    }, vyxtest::budget::kProgramMs, "the application's end"));
    // The road's medium and folder device go once nothing of the application holds them open.
    RemoveMedia(Engine(), kMediaMark);
    if (!s_deviceName.empty()) {
        for (const JBR_DEVICE& d : Devices(Engine()))
            if (s_deviceName == d.name) {
                SdsId id = d.deviceId;
                EXPECT_EQ(0u, Engine()->JbrSdsDeleteDevice(d.hSDD, &id));
            }
    }
}

} // namespace
