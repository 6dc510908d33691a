// Job scripts, job runs and folder devices of the Copy, Delete, Logs and Device tab tests.
#include "CopyViewsTestSupport.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include "CSelectDevice.h"

namespace copytest {

namespace {
// Gives the tab tests what they need from the engine: folder devices, saved and finished jobs,
// session counts, and ready answers for the device library's prompts. AddFolderDevice notes each
// device it adds, and TearDown deletes the noted ones once the engine is idle. The answers wait in
// this file-level queue because the library calls back a plain function, registered without a
// context. The library is loaded at the first AnswerDeviceLibrary of a test and must stay loaded
// until the callback has been taken out.
std::vector<std::wstring> g_answers;
// Hands out the queued answers in order, each once. With none left it returns FALSE and leaves the
// buffer untouched.
BOOL AnswerNext(void*, HWND, const wchar_t*, const wchar_t*, wchar_t* answer, size_t capacity, BOOL)
{
    if (g_answers.empty())
        return FALSE;
    // wcsncpy writes no end mark when the text fills the limit, so the last place is set by hand:
    // with a capacity of 4, "abcd" becomes "abc".
    wcsncpy(answer, g_answers.front().c_str(), capacity - 1);
    answer[capacity - 1] = 0;
    g_answers.erase(g_answers.begin());
    return TRUE;
}
} // namespace

void ViewsTest::AnswerDeviceLibrary(const std::vector<std::wstring>& answers)
{
    // Replaces whatever an earlier call left unused.
    g_answers = answers;
    // The library is looked up once per test; TearDown sets the pointer back to NULL, so the next
    // test loads it anew.
    if (m_pfnSetPrompt == NULL) {
        Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
        wchar_t dll[4096] = L"", entry[256] = L"";
        ASSERT_EQ(0u, Engine()->JbrSdsGetDeviceInterface(add, JBR_DEVTYPE_FOLDER, dll, entry));
        // This takes a reference of its own on the library, which TearDown gives back with
        // FreeLibrary.
        m_hDevCfg = ::LoadLibraryW(dll);
        ASSERT_NE(nullptr, m_hDevCfg) << vyxtest::U8(dll);
        m_pfnSetPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(reinterpret_cast<void*>(::GetProcAddress(m_hDevCfg, VYXDEVCFG_SET_PROMPT)));
        ASSERT_NE(nullptr, m_pfnSetPrompt);
    }
    m_pfnSetPrompt(&AnswerNext, NULL);
}

// Returns the engine's name for the first device type whose media are folders, or an empty text
// when there is none.
std::wstring ViewsTest::FolderTypeName()
{
    std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
    EXPECT_EQ(0u, Engine()->JbrSdsGetAddDeviceTypes(-1, types.get()));
    for (int i = 0; i < types->numTypes; i++)
        if (types->type[i].mediaType == JBR_DEVTYPE_FOLDER)
            return types->type[i].name;
    return std::wstring();
}

void ViewsTest::SetUp()
{
    BackupTest::SetUp();
}

void ViewsTest::TearDown()
{
    // The engine can be missing when SetUp failed. Otherwise running jobs must end first, since
    // they may still use the devices deleted here.
    if (Engine() != NULL) {
        vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the engine idle");
        for (const std::wstring& name : m_addedDevices)
            backuptest::DeleteDevice(Engine(), name);
    }
    m_addedDevices.clear();
    // The callback is taken out while the library is still loaded. The library itself is freed
    // only after the base class has torn down.
    if (m_pfnSetPrompt != NULL)
        m_pfnSetPrompt(NULL, NULL);
    g_answers.clear();
    BackupTest::TearDown();
    if (m_hDevCfg != NULL)
        ::FreeLibrary(m_hDevCfg);
    m_hDevCfg = NULL;
    m_pfnSetPrompt = NULL;
}

bool ViewsTest::Idle()
{
    return backuptest::EngineIdle(Engine());
}

// When no device fits, the test is marked as failed but goes on with a zeroed device, so callers
// get no separate sign.
JBR_DEVICE ViewsTest::BackupDevice()
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    const int n = backuptest::FindBackupDevice(Engine(), devices.get());
    EXPECT_GE(n, 0) << "a device that takes backups";
    return n >= 0 ? devices->device[n] : JBR_DEVICE();
}

std::wstring ViewsTest::SaveJob(int nJobType, const std::vector<std::wstring>& selection, const JBR_DEVICE& device, const std::wstring& unit)
{
    CJobScript script;
    script.JobType = nJobType;
    script.BackupVerify = 0;
    for (const std::wstring& path : selection)
        script.Select(path.c_str());
    script.DeviceClassId = device.classId;
    script.DeviceId = device.deviceId;
    script.DeviceName = device.name;
    // An empty unit stands for the device itself, so its name is used.
    script.DeviceUnit = unit.empty() ? device.name : unit.c_str();
    script.MediaName = L"ViewsTest";
    script.SessionName = L"Views test";
    CString path;
    // The path goes in empty and comes back filled with the name under which the script was saved.
    EXPECT_EQ(0u, script.SaveScript(path)) << "the script saved under a new name";
    return std::wstring(path.GetString());
}

// Returns the result of starting the job, not how the job went. The script is to be removed on
// completion, so a path from SaveJob is good for one run.
DWORD ViewsTest::RunJob(const std::wstring& script)
{
    JBR_JOBINFO info;
    memset(&info, 0, sizeof(info));
    // The record was zeroed and one place is left out of the copy, so the path always ends
    // properly, even when cut.
    wcsncpy(info.scriptPath, script.c_str(), _countof(info.scriptPath) - 1);
    info.removeOnComplete = 1;
    const DWORD rc = Engine()->JbrJobStart(&info);
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the job's end"));
    return rc;
}

JBR_DEVICE ViewsTest::AddFolderDevice(const std::wstring& folder)
{
    ::CreateDirectoryW(folder.c_str(), NULL);
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    // n is the new device's index in the list that the same call fills; negative means that it was
    // not added.
    const int n = backuptest::AddDevice(Engine(), JBR_DEVTYPE_FOLDER, L"Folder=" + folder + L"\n", devices.get());
    EXPECT_GE(n, 0) << "the folder device " << vyxtest::U8(folder);
    if (n < 0)
        return JBR_DEVICE();
    m_addedDevices.push_back(devices->device[n].name);
    return devices->device[n];
}

// Compares names without regard to case. pDevice may be NULL when only existence matters, and an
// unreadable device list also gives false.
bool ViewsTest::FindDevice(const std::wstring& name, JBR_DEVICE* pDevice)
{
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    if (Engine()->JbrGetDevices(-1, devices.get()) != 0)
        return false;
    for (int i = 0; i < devices->numDevices; i++)
        if (_wcsicmp(name.c_str(), devices->device[i].name) == 0) {
            if (pDevice != NULL)
                *pDevice = devices->device[i];
            return true;
        }
    return false;
}

// Adds up the sessions on all media of one device: two media with 3 and 1 sessions give 4. It
// returns -1 when the first find cannot be allocated, which differs from 0 for an empty device.
int ViewsTest::SessionCount(const JBR_DEVICE& device)
{
    int nCount = 0;
    SdsFind media = {}, sessions = {};
    if (Engine()->JbrSdsAllocateFind(&media) != 0)
        return -1;
    Engine()->JbrSdsAllocateFind(&sessions);
    Instance instance = {};
    SdsId mediaId = {};
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    std::unique_ptr<JBR_SESSIONINFO> session(new JBR_SESSIONINFO());
    for (DWORD rc = Engine()->JbrSdsFindMediaFirst(media, -1, &instance, &mediaId, info.get()); rc == 0;
         rc = Engine()->JbrSdsFindMediaNext(media, &instance, &mediaId, info.get())) {
        // The search runs over the media of every device, so those with another handle are passed
        // over.
        if (instance.hHandle != device.hSDD.hHandle)
            continue;
        SdsId sessionId = {};
        for (DWORD r = Engine()->JbrSdsFindSessionFirst(sessions, instance, &mediaId, &sessionId, session.get(), 0); r == 0;
             r = Engine()->JbrSdsFindSessionNext(sessions, &sessionId, session.get(), 0))
            nCount++;
        // Closed after each medium, because the same find is started again for the next one.
        Engine()->JbrSdsFindSessionClose(sessions);
    }
    Engine()->JbrSdsFindMediaClose(media);
    Engine()->JbrSdsReleaseFind(sessions);
    Engine()->JbrSdsReleaseFind(media);
    return nCount;
}

// Selects a medium in the open device chooser by walking the tree from the device's root. False
// means a wrong dialog, no matching root or a missing step on the way.
bool ViewsTest::ChooseMediumFile(CWnd* pChooser, const std::wstring& deviceName, const std::wstring& medium)
{
    CSelectDevice* pDlg = dynamic_cast<CSelectDevice*>(pChooser);
    if (pDlg == NULL)
        return false;
    // A folder device's root is its drive: the way down goes by the folder's names.
    for (HTREEITEM hRoot = pDlg->Tree().GetRootItem(); hRoot != NULL; hRoot = pDlg->Tree().GetNextSiblingItem(hRoot)) {
        DeviceTreeItem* pNode = pDlg->GetNode(hRoot);
        wchar_t rootPath[MAX_PATH] = L"";
        if (pNode == NULL || pNode->deviceIndex < 0 || _wcsicmp(pDlg->Devices().device[pNode->deviceIndex].name, deviceName.c_str()) != 0)
            continue;
        if (pNode->kind != 0 || !::SHGetPathFromIDListW(pNode->pidlAbsolute, rootPath))
            continue;
        const std::wstring root(rootPath);
        // The root's path must be the beginning of the device's folder, as only the part after it
        // is walked.
        if (_wcsnicmp(deviceName.c_str(), root.c_str(), root.size()) != 0)
            continue;
        HTREEITEM h = hRoot;
        // For the root "C:\", the device "C:\Temp\Target" and the medium "M1", this gives
        // "Temp\Target\M1", walked as Temp, Target and M1.
        std::wstring rest = deviceName.substr(root.size()) + L"\\" + medium;
        while (!rest.empty() && h != NULL) {
            if (rest[0] == L'\\')
                rest.erase(0, 1);
            const size_t slash = rest.find(L'\\');
            const std::wstring part = rest.substr(0, slash);
            // The rest keeps its leading backslash, which the next round removes; without a
            // further backslash it becomes empty and the loop ends.
            rest = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
            // The item is opened before its children are searched for the next name.
            pDlg->ExpandItem(h);
            h = pDlg->Tree().FindChild(h, part.c_str(), TRUE);
        }
        EXPECT_NE(nullptr, h) << "the medium " << vyxtest::U8(medium) << " below " << vyxtest::U8(deviceName);
        if (h == NULL)
            return false;
        pDlg->Tree().SelectItem(h);
        EXPECT_TRUE(pDlg->IsValid());
        return pDlg->IsValid() != FALSE;
    }
    ADD_FAILURE() << "no root for " << vyxtest::U8(deviceName);
    return false;
}

std::vector<std::wstring> ViewsTest::RowTexts(CListCtrl& list, int nRow)
{
    std::vector<std::wstring> texts;
    CHeaderCtrl* pHeader = list.GetHeaderCtrl();
    // A list without a header control is read as having one column.
    const int nColumns = pHeader != NULL ? pHeader->GetItemCount() : 1;
    for (int i = 0; i < nColumns; i++)
        texts.push_back(std::wstring(list.GetItemText(nRow, i).GetString()));
    return texts;
}

} // namespace copytest
