// The Backup tab tests' application object, frame and test trees.
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "BackupTestSupport.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <memory>

// Holds the program's one application object and prepares everything the Backup tests share around
// it. The suite's setup redirects the shell folders, and each test's SetUp then attaches the
// engine and creates a main frame, which TearDown takes down in the reverse order. The
// application's general settings are made only once, since theApp outlives the tests. TestTree
// gives a test its own folders on disk, and the free functions read a job's selection or work on
// the engine's device list.
CKestBackXApp theApp;

namespace backuptest {

namespace {
int g_nTrees = 0;

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Each name serves twice, as the registry value and as the folder created below the common base.
const wchar_t* const kRedirected[] = {L"Desktop", L"Personal"};

// The size counts the closing zero and is in bytes: C:\VyxShellFolders\Desktop has 26 characters,
// so (26 + 1) * 2 = 54 bytes. When the key cannot be opened, nothing is written and the caller is
// not told.
void WriteValue(const wchar_t* key, const wchar_t* name, const std::wstring& value, DWORD type)
{
    HKEY h = NULL;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, NULL, 0, KEY_SET_VALUE, NULL, &h, NULL) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(h, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(h);
}
} // namespace

// Desktop and Documents of a fresh prefix are the Unix $HOME; the trees and jobs of these tests
// see folders of the prefix instead. The registry is the prefix's, shared by every test program
// running beside this one, so every program writes the same values and none puts the old ones
// back: a program ending would otherwise hand $HOME to the others in the middle of their jobs.
void BackupTest::SetUpTestSuite()
{
    vyxtest::WindowTest::SetUpTestSuite();
    const std::wstring base = L"C:\\VyxShellFolders";
    ::CreateDirectoryW(base.c_str(), NULL);
    for (const wchar_t* name : kRedirected) {
        const std::wstring folder = base + L"\\" + name;
        ::CreateDirectoryW(folder.c_str(), NULL);
        WriteValue(kShellFolders, name, folder, REG_SZ);
        // The same folder goes into both keys, but this one holds expandable strings, hence the
        // other value type.
        WriteValue(kUserShellFolders, name, folder, REG_EXPAND_SZ);
    }
}

TestTree::TestTree()
{
    // The process number keeps programs running side by side apart, and the counter does the same
    // for trees within one program. Process 1234 starts with C:\VyxSel1234-1.
    m_root = L"C:\\VyxSel" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++g_nTrees);
    // Process numbers are used again, so an earlier run may have left a folder of this name
    // behind.
    vyxtest::RemoveTree(m_root);
    ::CreateDirectoryW(m_root.c_str(), NULL);
}

TestTree::~TestTree()
{
    vyxtest::RemoveTree(m_root);
}

// Creates one level per round, because CreateDirectoryW does not make missing parents: Data\Temp
// gives Data first and then Data\Temp. A level that already exists just makes that call fail, and
// the loop goes on.
void TestTree::Folder(const std::wstring& relative) const
{
    std::wstring path = m_root;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t slash = relative.find(L'\\', start);
        path += L"\\" + relative.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start);
        ::CreateDirectoryW(path.c_str(), NULL);
        if (slash == std::wstring::npos)
            break;
        start = slash + 1;
    }
}

void TestTree::File(const std::wstring& relative, size_t nBytes) const
{
    const size_t slash = relative.rfind(L'\\');
    if (slash != std::wstring::npos)
        Folder(relative.substr(0, slash));
    // The file is filled to exactly nBytes, so tests can count on its size.
    vyxtest::WriteBytes(m_root + L"\\" + relative, std::string(nBytes, 'b'));
}

void BackupTest::SetUp()
{
    vyxtest::WindowTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
        return;
    // Static, so this block runs for the first test of the program only.
    static bool s_bOnce = false;
    if (!s_bOnce) {
        theApp.SetRegistryKey(L"VyxBackupTests");
        GetOEMDataTCHAR(&AppState(theApp).Oem());
        wchar_t windows[MAX_PATH] = L"C:\\windows";
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        // Keeps the drive without its backslash: C:\windows becomes C:.
        AppState(theApp).WindowsDrive() = CString(windows).Left(2);
        AppState(theApp).ProgramFolder() = vyxtest::ProgramFolder().c_str();
        theApp.BuildImageLists();
        s_bOnce = true;
    }
    for (int i = 0; i < CKestBackXApp::kFolderCount; i++)
        AppState(theApp).Folders()[i] = GetPathMap(CKestBackXApp::s_folderNumbers[i]);
    // The mutex is kept from one test to the next, as TearDown leaves it alone.
    if (AppState(theApp).NotifyMutex() == NULL) {
        ASSERT_EQ(0u, SvcAllocateMutex(&AppState(theApp).NotifyMutex()));
    }
    AppState(theApp).Accepting() = FALSE;
    AppState(theApp).ActiveCallbacks() = 0;
    theApp.StartNotificationActions();
    // The engine is attached before the frame is created, so the frame finds it from its first
    // moment.
    ASSERT_EQ(0u, AppState(theApp).Engine().Attach(Engine())) << "the test's engine is the application's";
    ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    m_pFrame->ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
}

void BackupTest::TearDown()
{
    // A test may have closed the frame itself, so the window is checked before it is destroyed.
    if (theApp.MainFrame() != NULL && ::IsWindow(theApp.MainFrame()->GetSafeHwnd()))
        theApp.MainFrame()->DestroyWindow();
    AppState(theApp).MainFrame() = NULL;
    theApp.m_pMainWnd = NULL;
    AppState(theApp).Engine().Close();
    vyxtest::PumpPending();
    vyxtest::WindowTest::TearDown();
}

std::set<std::wstring> SelectionList(const CJobScript& script)
{
    CStringArray list;
    script.GetSelectionList(list);
    std::set<std::wstring> out;
    for (INT_PTR i = 0; i < list.GetSize(); i++)
        out.insert(std::wstring(list[i].GetString()));
    return out;
}

// A failed status call counts as busy, so a caller that waits for true does not go on by mistake.
bool EngineIdle(CControl* pEngine)
{
    JBR_STATUS status = {};
    return pEngine->JbrGetStatus(&status) == 0 && status.jobInProgress == 0 && status.queueCount == 0;
}

// Returns the position of the first backup device within pDevices, or -1 when the call fails or no
// device has the flag.
int FindBackupDevice(CControl* pEngine, JBR_DEVICES* pDevices)
{
    memset(pDevices, 0, sizeof(*pDevices));
    if (pEngine->JbrGetDevices(-1, pDevices) != 0)
        return -1;
    for (int i = 0; i < pDevices->numDevices; i++)
        if (pDevices->device[i].flags & JBR_DEVFLAG_BACKUP)
            return i;
    return -1;
}

int AddDevice(CControl* pEngine, int nType, const std::wstring& data, JBR_DEVICES* pDevices)
{
    JBR_DEVICE_DATA record;
    if (!JbrSetDeviceDataText(&record, data.c_str()))
        return -1;
    Instance add = {JBR_INSTANCE_ADD_TYPE | static_cast<unsigned long>(nType)};
    const DWORD rc = pEngine->JbrSdsAddDevice(add, static_cast<unsigned long>(nType), &record);
    EXPECT_EQ(0u, rc) << "device " << vyxtest::U8(data);
    memset(pDevices, 0, sizeof(*pDevices));
    if (rc != 0 || pEngine->JbrGetDevices(-1, pDevices) != 0)
        return -1;
    // Without an equals sign, find gives npos and npos + 1 wraps to 0, so the whole text is taken
    // as the value.
    const size_t eq = data.find(L'=');
    std::wstring value = data.substr(eq + 1);
    while (!value.empty() && (value.back() == L'\n' || value.back() == L'\\'))
        value.pop_back();
    // A device name may also go on after the value, but only for values longer than three
    // characters, so that a bare C: does not match every path on that drive.
    for (int i = 0; i < pDevices->numDevices; i++)
        if (_wcsicmp(pDevices->device[i].name, value.c_str()) == 0 || (value.size() > 3 && _wcsnicmp(pDevices->device[i].name, value.c_str(), value.size()) == 0))
            return i;
    return -1;
}

void DeleteDevice(CControl* pEngine, const std::wstring& name)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    if (pEngine->JbrGetDevices(-1, devices.get()) == 0)
        for (int i = 0; i < devices->numDevices; i++)
            if (_wcsicmp(name.c_str(), devices->device[i].name) == 0) {
                SdsId id = devices->device[i].deviceId;
                pEngine->JbrSdsDeleteDevice(devices->device[i].hSDD, &id);
            }
}

} // namespace backuptest
