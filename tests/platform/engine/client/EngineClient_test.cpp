// The engine client library against the service running in the service manager: every record and
// text that the service's engine answers comes back through CControl as a direct IControl call
// sees it, the engine's events reach the callback given to JbrSetNotification (with the answer
// and changed texts going back), and two engine objects see the same engine; and an overwrite
// whose service process is killed half-way leaves the medium's earlier sessions as they were.
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "BEngine.h"
#include "EngineEventSink.h"
#include "CJobScript.h"
#include "ServiceFixture.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "Vyxw32sup.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

const DWORD kEventBudgetMs = vyxtest::budget::kEngineEventMs;
// A callback answers this to pass an event on to the next client. JbrNotify gives the same value
// back when nobody handled the event.
const long kNotHandled = 0x7FFFFFFF;

std::string Hex(DWORD code)
{
    // The text takes 11 characters with its terminator, so 16 are enough: code 5 becomes
    // "0x00000005".
    char text[16];
    snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

// What the callbacks of the test saw, one recorder per registered engine object. The callbacks
// run on the client library's threads: everything they touch is guarded by g_lock, and the
// checks are made on the test's thread.
struct Seen
{
    int code = 0;
    CControl* sender = nullptr;
    // Copies, not pointers, because the callback's buffers belong to the caller and may be
    // rewritten before a test looks at them.
    std::wstring text1, text2, text3;
};

// It has no constructor, so it must be initialised before the first Guard. SetUpTestSuite does
// that for the fixtures, and the child process's test does it for itself.
CRITICAL_SECTION g_lock;

// Holds g_lock for the length of a scope. A critical section may be entered again by the thread
// that owns it, but each entry needs its own leave, which is why copying is ruled out.
class Guard
{
public:
    Guard() { EnterCriticalSection(&g_lock); }
    ~Guard() { LeaveCriticalSection(&g_lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// One recorder per callback slot, for the whole program: a late event can never reach a
// recorder that is gone. Tests reset them (Reset) and read them through copies.
struct Recorder
{
    // What the slot's callback returns; the default passes events on.
    long answer = kNotHandled;
    const wchar_t* replaceText2 = nullptr;  // written into the second text when set
    std::vector<Seen> events;
};

// FirstCallback and ChildCallback write to slot 0, SecondCallback to slot 1.
Recorder g_recorders[2];
// The callbacks' calls in sequence: recorder slot and code. Events the engine posts on its own
// (after a log or schedule change) may arrive at any time, so tests look at their codes only.
std::vector<std::pair<int, int>> g_order;

// Call it before registering a callback or sending an event, so that older events are not taken
// for new ones. It empties g_order for both slots, not just for the one named.
void Reset(int slot, long answer, const wchar_t* replaceText2 = nullptr)
{
    Guard guard;
    g_recorders[slot].answer = answer;
    g_recorders[slot].replaceText2 = replaceText2;
    g_recorders[slot].events.clear();
    g_order.clear();
}

// The slots whose callbacks got code, in the order they were called.
std::vector<int> CallersOf(int code)
{
    Guard guard;
    std::vector<int> slots;
    for (const auto& call : g_order)
        if (call.second == code)
            slots.push_back(call.first);
    return slots;
}

// The first event of code a slot's callback got; false when none.
bool FindEvent(int slot, int code, Seen& out)
{
    // The event is copied out under the lock, so the caller can examine it while callbacks go on
    // adding to the vector.
    Guard guard;
    for (const Seen& s : g_recorders[slot].events)
        if (s.code == code) {
            out = s;
            return true;
        }
    return false;
}

bool HasEvent(int slot, int code)
{
    // The lock is left to FindEvent; this function reads nothing shared itself.
    Seen ignored;
    return FindEvent(slot, code, ignored);
}

size_t EventCount(int slot)
{
    Guard guard;
    return g_recorders[slot].events.size();
}

// The common body of the callbacks: it notes the event under the lock, changes the second text if
// the slot says so, and returns the slot's answer. Since the lock is taken here, a thread that
// holds a Guard must not wait for an event to be delivered.
long Record(int slot, CControl* sender, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    Guard guard;
    Recorder& r = g_recorders[slot];
    Seen seen;
    seen.code = code;
    seen.sender = sender;
    // Null is recorded as a marker text, so a test can tell it from an empty string; building a
    // wstring from a null pointer is not allowed.
    seen.text1 = t1 ? t1 : L"<null>";
    seen.text2 = t2 ? t2 : L"<null>";
    seen.text3 = t3 ? t3 : L"<null>";
    r.events.push_back(seen);
    g_order.push_back(std::make_pair(slot, code));
    // This comes after the copy into seen, so the recorder keeps the text as it arrived and not
    // the replacement.
    if (r.replaceText2 && t2) {
        // The engine's texts are buffers of 512 characters. wcsncpy writes no terminator when the
        // source has 511 characters or more, so the last place is set by hand.
        wcsncpy(t2, r.replaceText2, 511);
        t2[511] = 0;
    }
    return r.answer;
}

// The callback type has no context parameter, so the slot has to be built into a function of its
// own.
long FirstCallback(CControl* sender, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    return Record(0, sender, code, t1, t2, t3);
}

long SecondCallback(CControl* sender, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    return Record(1, sender, code, t1, t2, t3);
}

// Each test has two ways to the same engine: m_control goes through the client library, m_direct
// is the COM interface itself. Most checks ask both and compare, so an error in the library's
// copying shows as a difference.
class EngineClientTest : public ::testing::Test
{
protected:
    // The service is registered and started once for the suite, and stopped and unregistered
    // after it.
    static void SetUpTestSuite()
    {
        // The lock has to exist before a callback can be registered, so it is made first and
        // deleted last.
        InitializeCriticalSection(&g_lock);
        // The result is kept, not asserted, so that SetUp can fail each test with the service's
        // state in its message.
        s_started = vyxtest::InstallAndStart();
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(vyxtest::StopAndUninstall()) << "service state " << vyxtest::ServiceState();
        s_started = false;
        DeleteCriticalSection(&g_lock);
    }

    // A single-threaded apartment, as the main application and the tray have: the events come
    // to this thread while it pumps or waits for a call.
    void SetUp() override
    {
        const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(SUCCEEDED(com)) << Hex(static_cast<DWORD>(com));
        // An assertion that fails leaves SetUp at once, and TearDown still runs. Each flag or
        // pointer is set after its step succeeded, so that TearDown undoes just what was done.
        m_comInitialised = true;
        ASSERT_TRUE(s_started) << "the service did not start; state " << vyxtest::ServiceState();
        ASSERT_EQ(0u, JbrInitControl());
        m_initialised = true;
        const DWORD rc = JbrAllocateControl(&m_control);
        ASSERT_EQ(0u, rc) << "JbrAllocateControl " << Hex(rc);
        ASSERT_TRUE(m_control != nullptr);
        // CLSCTX_LOCAL_SERVER asks for the object in the server's own process, so calls on
        // m_direct cross a process boundary as the library's do.
        const HRESULT hr = CoCreateInstance(CLSID_BControl, NULL, CLSCTX_LOCAL_SERVER, IID_IControl,
                                            reinterpret_cast<void**>(&m_direct));
        ASSERT_EQ(S_OK, hr) << "CoCreateInstance " << Hex(static_cast<DWORD>(hr));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the interfaces and the library go first, since COM must still be
        // initialised on this thread when they are released.
        if (m_direct)
            m_direct->Release();
        if (m_control) {
            EXPECT_EQ(0u, JbrReleaseControl(m_control));
        }
        if (m_initialised) {
            EXPECT_EQ(0u, JbrDeinitControl());
        }
        if (m_comInitialised)
            CoUninitialize();
    }

    // An event sent now reaches no callback of the slot and comes back unhandled.
    void ExpectHeardByNone(int slot, int code, const char* what)
    {
        // The event is sent through m_control even when the slot belonged to another object. The
        // result starts at 0, so finding kNotHandled shows that the call wrote it.
        wchar_t t1[512] = L"unheard";
        long result = 0;
        EXPECT_EQ(0u, m_control->JbrNotify(code, t1, NULL, NULL, &result)) << what;
        // Calls into a single-threaded apartment arrive as window messages. Handling those still
        // waiting gives a leftover sink its chance to be called before the check.
        vyxtest::PumpPending();
        EXPECT_FALSE(HasEvent(slot, code)) << what;
        EXPECT_EQ(kNotHandled, result) << what;
    }

    static bool s_started;
    CControl* m_control = nullptr;
    IControl* m_direct = nullptr;
    bool m_initialised = false;
    bool m_comInitialised = false;
};

bool EngineClientTest::s_started = false;

JBR_LOG_INFO MakeLog(long id)
{
    JBR_LOG_INFO log;
    // The padding and the rest of the description are zeroed too, so the record has no random
    // bytes.
    memset(&log, 0, sizeof(log));
    log.logId = id;
    log.jobType = 1;
    log.numErrors = 2;
    log.numWarnings = 3;
    log.numInfo = 4;
    // The counts differ from one another, so swapped fields show. These four are larger than 32
    // bits can hold: 5000000001 cut to 32 bits would come back as 705032705.
    log.files_finished = 5000000001LL;
    log.bytes_finished = 6000000002LL;
    log.files_selected = 7000000003LL;
    log.bytes_selected = 8000000004LL;
    // The check mark is outside Latin-1, so a detour through such narrow text would lose it.
    wcscpy(log.logDescription, L"client log \u00e9\u2713");
    log.hasLogFile = 1;
    return log;
}

// Compared field by field, so a failure names the field and padding bytes do not count.
void ExpectSameLog(const JBR_LOG_INFO& a, const JBR_LOG_INFO& b)
{
    EXPECT_EQ(a.logId, b.logId);
    EXPECT_EQ(a.jobType, b.jobType);
    EXPECT_EQ(a.numErrors, b.numErrors);
    EXPECT_EQ(a.numWarnings, b.numWarnings);
    EXPECT_EQ(a.numInfo, b.numInfo);
    EXPECT_EQ(a.files_finished, b.files_finished);
    EXPECT_EQ(a.bytes_finished, b.bytes_finished);
    EXPECT_EQ(a.files_selected, b.files_selected);
    EXPECT_EQ(a.bytes_selected, b.bytes_selected);
    EXPECT_STREQ(a.logDescription, b.logDescription);
    EXPECT_EQ(a.hasLogFile, b.hasLogFile);
}

// ---- records and texts ---------------------------------------------------------------------------

TEST_F(EngineClientTest, DevicesComeBackAsTheServiceGivesThem)
{
    // Both buffers start with the same filler. The memcmp calls below cover whole arrays, so
    // characters behind a terminator that neither call writes still compare equal.
    std::vector<BYTE> viaClient(sizeof(JBR_DEVICES), 0xCD), viaService(sizeof(JBR_DEVICES), 0xCD);
    auto* client = reinterpret_cast<JBR_DEVICES*>(viaClient.data());
    auto* direct = reinterpret_cast<JBR_DEVICES*>(viaService.data());
    const DWORD rc = m_control->JbrGetDevices(-1, client);
    const HRESULT hr = m_direct->Ctl_GetDevices(-1, direct);
    ASSERT_EQ(static_cast<DWORD>(hr), rc);
    ASSERT_EQ(0u, rc) << Hex(rc);
    EXPECT_GT(client->numDevices, 0) << "the engine lists at least the local disks";
    EXPECT_EQ(direct->numDevices, client->numDevices);
    // The loop stops at the smaller count, so that a mismatch, already reported above, does not
    // lead to reading entries the other side never filled.
    for (int i = 0; i < client->numDevices && i < direct->numDevices; ++i) {
        // Every field but the free space, which the disk's other users change in between.
        const JBR_DEVICE& d = direct->device[i];
        const JBR_DEVICE& c = client->device[i];
        EXPECT_EQ(d.hSDD.hHandle, c.hSDD.hHandle) << i;
        EXPECT_EQ(0, memcmp(&d.deviceId, &c.deviceId, sizeof(SdsId))) << i;
        EXPECT_EQ(0, memcmp(d.classId, c.classId, sizeof(d.classId))) << i;
        EXPECT_EQ(d.flags, c.flags) << i;
        EXPECT_EQ(d.devtype, c.devtype) << i;
        EXPECT_EQ(d.subtype, c.subtype) << i;
        EXPECT_EQ(0, memcmp(d.name, c.name, sizeof(d.name))) << i;
        EXPECT_EQ(d.totspace, c.totspace) << i;
        EXPECT_EQ(d.id, c.id) << i;
        EXPECT_EQ(d.lun, c.lun) << i;
        EXPECT_EQ(d.bus, c.bus) << i;
        EXPECT_EQ(d.slots, c.slots) << i;
        EXPECT_EQ(0, memcmp(d.volume, c.volume, sizeof(d.volume))) << i;
        EXPECT_EQ(d.serial, c.serial) << i;
        EXPECT_EQ(0, memcmp(d.filesys, c.filesys, sizeof(d.filesys))) << i;
        EXPECT_EQ(0, memcmp(d.model, c.model, sizeof(d.model))) << i;
        EXPECT_EQ(0, memcmp(d.manuf, c.manuf, sizeof(d.manuf))) << i;
        EXPECT_GT(wcslen(c.name), 0u) << i;
    }

    // The same list through the library's second device call; the count is enough here, as the
    // entries were compared above.
    JBR_DEVICES sdsDevices;
    EXPECT_EQ(0u, m_control->JbrSdsGetDevices(-1, &sdsDevices));
    EXPECT_EQ(client->numDevices, sdsDevices.numDevices);
}

// The service runs the script operations for any local client: a file outside the product's
// script folders is refused and stays byte-equal. (The zelq_ methods of the interface answer
// S_OK whatever the engine did, so the client sees no code.)
TEST_F(EngineClientTest, TheServiceRefusesScriptOperationsOnFilesOutsideTheScriptFolders)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    // The process number keeps two runs at the same time from using one file.
    const std::wstring file = std::wstring(temp) + L"Outside " + std::to_wstring(GetCurrentProcessId()) + L".scr";
    // The text holds a variable table with a count of 0, so an entry added by the service would
    // change the bytes compared at the end.
    const std::string text = "[Environment variable]\r\nEnv variable.numberOfItems=0\r\n";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(h);
    int index = 0;
    // The return value is not used, as it says nothing about a refusal; the index and the file's
    // bytes are what is checked.
    m_control->zelqPutEnvVarTable(file.c_str(), Backup, &index, L"%TEMP%");
    EXPECT_EQ(0, index) << "nothing was appended";
    m_control->zelqDeleteScript(file.c_str(), Backup);
    std::string after;
    h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << "the file is still there";
    char buffer[256];
    DWORD got = 0;
    // At the end of a file ReadFile succeeds with 0 bytes, so both conditions are needed to stop.
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        after.append(buffer, got);
    CloseHandle(h);
    EXPECT_EQ(text, after);
    DeleteFileW(file.c_str());
}

TEST_F(EngineClientTest, ALogAddedByTheClientIsListedNamedAndDeleted)
{
    // The tick count spreads the number over 700000 to 799999, so a log left by an earlier run is
    // unlikely to have it. The event test uses 800000 and up and cannot collide with it.
    const long id = 700000 + static_cast<long>(GetTickCount() % 100000);
    JBR_LOG_INFO added = MakeLog(id);
    ASSERT_EQ(0u, m_control->JbrAddLog(&added));

    JBR_LOG_INFO found;
    memset(&found, 0, sizeof(found));
    bool listed = false;
    // The walk starts at 0, and each call moves the cursor on to the next log.
    long cursor = 0;
    // The bound ends the test even if the cursor should stop advancing; normally the non-zero code
    // after the last log ends the loop.
    for (int guard = 0; guard < 100000; ++guard) {
        JBR_LOG_INFO next;
        if (m_control->JbrGetNextLog(&cursor, &next) != 0)
            break;
        if (next.logId == id) {
            found = next;
            listed = true;
            break;
        }
    }
    ASSERT_TRUE(listed) << "log " << id;
    ExpectSameLog(added, found);

    wchar_t name[4096];
    // Filled without a terminator, so the name compares equal only if the library writes the
    // ending zero itself.
    wmemset(name, L'#', 4096);
    ASSERT_EQ(0u, m_control->JbrGetLogName(id, name));
    BSTR direct = NULL;
    ASSERT_EQ(S_OK, m_direct->Log_GetFileName(id, &direct));
    EXPECT_STREQ(direct, name);
    EXPECT_GT(wcslen(name), 0u);
    SysFreeString(direct);

    EXPECT_EQ(0u, m_control->JbrDeleteLog(id));
    // The walk starts again from the beginning and visits the remaining logs, since a deleted log
    // could show up anywhere.
    cursor = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        JBR_LOG_INFO next;
        if (m_control->JbrGetNextLog(&cursor, &next) != 0)
            break;
        EXPECT_NE(id, next.logId) << "deleted";
    }
}

TEST_F(EngineClientTest, ASchedulesRecordCrossesIntactBothWays)
{
    JBR_SCHEDULE schedule;
    memset(&schedule, 0, sizeof(schedule));
    // 4095 characters and the zero left by memset fill the field completely, the longest path it
    // can hold. The letters repeat after 26, so a piece lost or moved by another distance changes
    // the text.
    for (int i = 0; i < 4095; ++i)
        schedule.scriptPath[i] = static_cast<WCHAR>(L'a' + i % 26);
    schedule.scriptPath[0] = L'C';
    schedule.scriptPath[1] = L':';
    schedule.scriptPath[2] = L'\\';
    wcscpy(schedule.schName, L"Nightly \u00e9");
    wcscpy(schedule.runAs, L"DOMAIN\\operator");
    schedule.startTime = 1700000000LL;
    schedule.schMode = 2;
    schedule.intervalMinutes = 15;
    schedule.intervalHours = 1;
    schedule.intervalDays = 1;
    // Days 1, 3 and 5 are on and the others off, so a shift by one day turns the pattern round.
    for (int d = 0; d < 7; ++d)
        schedule.dayOfWeekMask[d] = d % 2;
    schedule.timeoutSecTicks = 3600;

    long id = 0;
    const DWORD rc = m_control->JbrAddSchedule(&schedule, &id);
    ASSERT_EQ(0u, rc) << Hex(rc);
    ASSERT_NE(0, id);

    JBR_SCHEDULE back;
    // The filler differs from the values expected, so a field the library failed to copy would not
    // match.
    memset(&back, 0xCD, sizeof(back));
    ASSERT_EQ(0u, m_control->JbrGetSchedule(id, &back));
    EXPECT_EQ(id, back.id);
    // Compared through wcscmp so that a failure does not print two texts of 4095 characters.
    EXPECT_EQ(0, wcscmp(schedule.scriptPath, back.scriptPath)) << "a script path of 4095 characters";
    EXPECT_STREQ(schedule.schName, back.schName);
    EXPECT_STREQ(schedule.runAs, back.runAs);
    EXPECT_EQ(schedule.startTime, back.startTime);
    EXPECT_EQ(schedule.schMode, back.schMode);
    EXPECT_EQ(schedule.intervalMinutes, back.intervalMinutes);
    EXPECT_EQ(schedule.intervalHours, back.intervalHours);
    EXPECT_EQ(schedule.intervalDays, back.intervalDays);
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(schedule.dayOfWeekMask[d], back.dayOfWeekMask[d]) << d;
    EXPECT_EQ(schedule.timeoutSecTicks, back.timeoutSecTicks);

    JBR_SCHEDULE direct;
    memset(&direct, 0, sizeof(direct));
    ASSERT_EQ(S_OK, m_direct->Sch_Get(id, &direct));
    // One record started as 0xCD bytes and the other as zeros. They can be equal only if both
    // calls write the whole record, run fields and padding included.
    EXPECT_EQ(0, memcmp(&direct, &back, sizeof(direct))) << "the client's record is the service's";

    // The record still carries the id it was fetched with, which tells the engine what to modify.
    back.intervalMinutes = 45;
    EXPECT_EQ(0u, m_control->JbrModifySchedule(&back));
    JBR_SCHEDULE modified;
    ASSERT_EQ(0u, m_control->JbrGetSchedule(id, &modified));
    EXPECT_EQ(45, modified.intervalMinutes);

    bool byIndex = false;
    // Other schedules may be in the engine, so the test looks for its own number anywhere in the
    // list. The bound ends the loop if the end is never reported.
    for (int index = 0; index < 10000; ++index) {
        JBR_SCHEDULE s;
        if (m_control->JbrGetScheduleByIndex(index, &s) != 0)
            break;
        byIndex = byIndex || s.id == id;
    }
    EXPECT_TRUE(byIndex);
    EXPECT_EQ(0u, m_control->JbrDeleteSchedule(id));
    EXPECT_NE(0u, m_control->JbrGetSchedule(id, &modified)) << "deleted";
}

TEST_F(EngineClientTest, TextsComeBackIntoTheCallersBuffersWithinTheirSizes)
{
    // An identifier's text and back.
    SdsId id;
    // Twenty different bytes, 0x10 to 0x23, so a wrong order or a lost byte changes the text.
    for (int i = 0; i < 20; ++i)
        id.value[i] = static_cast<unsigned char>(0x10 + i);
    wchar_t text[4096];
    wmemset(text, L'#', 4096);
    ASSERT_EQ(0u, m_control->JbrSdsVariantToString(&id, text));
    BSTR direct = NULL;
    ASSERT_EQ(S_OK, m_direct->Sds_IdToString(&id, &direct));
    EXPECT_STREQ(direct, text);
    SysFreeString(direct);
    SdsId back;
    memset(&back, 0, sizeof(back));
    // The text goes back through the opposite call and must give the same 20 bytes.
    ASSERT_EQ(0u, m_control->JbrSdsStringToVariant(text, &back));
    EXPECT_EQ(0, memcmp(id.value, back.value, 20));

    // The product's name and version: buffers of 128 and 32 characters.
    int oem = -1;
    wchar_t app[128], version[32];
    wmemset(app, L'#', 128);
    wmemset(version, L'#', 32);
    ASSERT_EQ(0u, m_control->zelqGetClientDetail(&oem, app, version));
    int directOem = -2;
    BSTR directApp = NULL, directVersion = NULL;
    ASSERT_EQ(S_OK, m_direct->zelq_GetClientDetail(&directOem, &directApp, &directVersion));
    EXPECT_EQ(directOem, oem);
    // The service's text may be longer than the caller's buffer. The library must then keep 127
    // characters and the terminator, or 31 and the terminator for the version.
    EXPECT_EQ(std::wstring(directApp).substr(0, 127), std::wstring(app));
    EXPECT_EQ(std::wstring(directVersion).substr(0, 31), std::wstring(version));
    SysFreeString(directApp);
    SysFreeString(directVersion);

    // In-out texts of 512 characters, any of them null.
    wchar_t t1[512] = L"one", t3[512] = L"three";
    long result = 0;
    // The second text is left null on purpose, while those on both sides of it are given.
    EXPECT_EQ(0u, m_control->JbrNotify(9999, t1, NULL, t3, &result));
    EXPECT_STREQ(L"one", t1) << "nobody changed it";
    EXPECT_EQ(kNotHandled, result) << "no client handles code 9999";
}

TEST_F(EngineClientTest, TheDeviceLibraryIsNamedAsTheServiceNamesIt)
{
    JBR_ADDDEVICES types;
    memset(&types, 0, sizeof(types));
    ASSERT_EQ(0u, m_control->JbrSdsGetAddDeviceTypes(-1, &types));
    JBR_ADDDEVICES direct;
    memset(&direct, 0, sizeof(direct));
    ASSERT_EQ(S_OK, m_direct->Sds_GetAddDeviceTypes(-1, &direct));
    // Both lists are read up to this count below, so a difference has to stop the test here.
    ASSERT_EQ(direct.numTypes, types.numTypes);
    ASSERT_GT(types.numTypes, 0) << "the engine offers device types to add";
    for (int i = 0; i < types.numTypes; ++i) {
        EXPECT_EQ(direct.type[i].hSDD.hHandle, types.type[i].hSDD.hHandle) << i;
        EXPECT_EQ(direct.type[i].mediaType, types.type[i].mediaType) << i;
        EXPECT_STREQ(direct.type[i].name, types.type[i].name) << i;
    }

    wchar_t library[4096], symbol[256];
    wmemset(library, L'#', 4096);
    wmemset(symbol, L'#', 256);
    const DWORD rc = m_control->JbrSdsGetDeviceInterface(types.type[0].hSDD, 0, library, symbol);
    BSTR directLibrary = NULL, directSymbol = NULL;
    const HRESULT hr = m_direct->Sds_GetDeviceInterface(types.type[0].hSDD, 0, &directLibrary, &directSymbol);
    // The engine may refuse the request, as long as the library passes on the same code; the texts
    // are compared only after success.
    ASSERT_EQ(static_cast<DWORD>(hr), rc);
    if (rc == 0) {
        EXPECT_STREQ(directLibrary, library);
        EXPECT_STREQ(directSymbol, symbol);
        EXPECT_GT(wcslen(symbol), 0u);
    }
    // SysFreeString accepts NULL, so this holds for a failed call as well.
    SysFreeString(directLibrary);
    SysFreeString(directSymbol);
}

TEST_F(EngineClientTest, FindRecordsComeBackAsTheServiceGivesThem)
{
    // Each side gets a find object of its own, so that one walk cannot move the position of the
    // other.
    SdsFind viaClient, viaService;
    ASSERT_EQ(0u, m_control->JbrSdsAllocateFind(&viaClient));
    ASSERT_EQ(S_OK, m_direct->Sds_AllocateFind(&viaService));

    Instance clientDevice, serviceDevice;
    SdsId clientMedia, serviceMedia;
    JBR_MEDIAINFO clientInfo, serviceInfo;
    memset(&clientInfo, 0, sizeof(clientInfo));
    memset(&serviceInfo, 0, sizeof(serviceInfo));
    DWORD rc = m_control->JbrSdsFindMediaFirst(viaClient, -1, &clientDevice, &clientMedia, &clientInfo);
    HRESULT hr = m_direct->Sds_FindMediaFirst(viaService, -1, &serviceDevice, &serviceMedia, &serviceInfo);
    EXPECT_EQ(static_cast<DWORD>(hr), rc);
    int count = 0;
    // Both walks advance in step, and the codes are compared at each step, so a list that ends
    // earlier on one side is noticed. With no media the loop is skipped and the first codes have
    // still been compared.
    while (rc == 0 && hr == S_OK && count < 1000) {
        EXPECT_EQ(0, memcmp(&serviceMedia, &clientMedia, sizeof(SdsId))) << "media " << count;
        EXPECT_EQ(0, memcmp(&serviceInfo, &clientInfo, sizeof(JBR_MEDIAINFO))) << "media " << count;
        ++count;
        rc = m_control->JbrSdsFindMediaNext(viaClient, &clientDevice, &clientMedia, &clientInfo);
        hr = m_direct->Sds_FindMediaNext(viaService, &serviceDevice, &serviceMedia, &serviceInfo);
        EXPECT_EQ(static_cast<DWORD>(hr), rc) << "media " << count;
    }
    // The walk is closed before its find object is released, on both sides.
    m_control->JbrSdsFindMediaClose(viaClient);
    m_direct->Sds_FindMediaClose(viaService);
    EXPECT_EQ(0u, m_control->JbrSdsReleaseFind(viaClient));
    EXPECT_EQ(S_OK, m_direct->Sds_ReleaseFind(viaService));
}

// ---- events --------------------------------------------------------------------------------------

TEST_F(EngineClientTest, AnEngineEventReachesTheCallback)
{
    // The recorder is cleared before the callback is registered; done afterwards, it could throw
    // away an event that had already come.
    Reset(0, kNotHandled);
    m_control->JbrSetNotification(&FirstCallback);

    const long id = 800000 + static_cast<long>(GetTickCount() % 100000);
    JBR_LOG_INFO log = MakeLog(id);
    log.hasLogFile = 0;
    ASSERT_EQ(0u, m_control->JbrAddLog(&log));
    // The engine posts this event on its own after the change, so it may come after JbrAddLog has
    // returned. The thread has to pump messages to receive it.
    EXPECT_TRUE(vyxtest::PumpUntil([] { return HasEvent(0, 100); }, kEventBudgetMs))
        << "the logs-changed event (100); events seen: " << EventCount(0);
    Seen seen;
    if (FindEvent(0, 100, seen)) {
        EXPECT_EQ(m_control, seen.sender) << "the callback names its own engine object";
    }
    m_control->JbrDeleteLog(id);

    // The callback is removed before the recorder is cleared. The other way round, a late event
    // from the deletion above could land in the cleared recorder.
    m_control->JbrSetNotification(NULL);
    Reset(0, kNotHandled);
    ExpectHeardByNone(0, 4321, "removed: no more events");
}

// Registered without waiting for the connection: the callback hears the engine's events once the
// connection is made, its removal waits for the connection and ends them, and an engine object
// released right after such a start leaves no sink behind to be called.
TEST_F(EngineClientTest, ACallbackRegisteredWithoutWaitingHearsTheEngineOnceConnected)
{
    Reset(0, kNotHandled);
    m_control->JbrStartNotification(&FirstCallback);
    long tries = 0;
    // An event sent before the connection is made reaches nobody and is not repeated, so a new one
    // goes out on each turn until one is heard. The callback sees the low 16 bits of the code:
    // 0x10009 arrives as 9.
    EXPECT_TRUE(vyxtest::PumpUntil([&] {
        wchar_t t1[512] = L"started";
        long result = 0;
        ++tries;
        return m_control->JbrNotify(0x10000 + 9, t1, NULL, NULL, &result) == 0 && HasEvent(0, 9);
    }, kEventBudgetMs)) << "an event after the connection; sent " << tries;

    m_control->JbrSetNotification(NULL);
    Reset(0, kNotHandled);
    ExpectHeardByNone(0, 4321, "removed: no more events");

    CControl* released = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&released));
    // If the released object's sink were still connected, it would answer 7 in place of
    // kNotHandled, so the result gives it away as well as the recorder does.
    Reset(1, 7);
    released->JbrStartNotification(&SecondCallback);
    EXPECT_EQ(0u, JbrReleaseControl(released));
    ExpectHeardByNone(1, 4322, "the released object's sink went with it");
}

TEST_F(EngineClientTest, TheCallbacksAnswerAndChangedTextsGoBackToTheEngine)
{
    // Only the second text is replaced, so the other two must come back as they were sent.
    Reset(0, 42, L"answered by the client \u00e9");
    m_control->JbrSetNotification(&FirstCallback);

    wchar_t t1[512] = L"first", t2[512] = L"second", t3[512] = L"third";
    long result = 0;
    // 0x10007 is sent and 7 is what the callback gets. JbrNotify returns once the callback has
    // answered, so no waiting is needed before the checks.
    ASSERT_EQ(0u, m_control->JbrNotify(0x10000 + 7, t1, t2, t3, &result));
    EXPECT_EQ(42, result);
    Seen seen;
    ASSERT_TRUE(FindEvent(0, 7, seen)) << "the low 16 bits of the code; events seen: " << EventCount(0);
    EXPECT_EQ(L"first", seen.text1);
    EXPECT_EQ(L"second", seen.text2);
    EXPECT_EQ(L"third", seen.text3);
    EXPECT_EQ(m_control, seen.sender) << "the callback names its own engine object";
    EXPECT_STREQ(L"first", t1);
    EXPECT_STREQ(L"answered by the client \u00e9", t2);
    EXPECT_STREQ(L"third", t3);
    m_control->JbrSetNotification(NULL);
}

TEST_F(EngineClientTest, ASecondClientSeesTheSameEngineAndItsEventsInConnectionOrder)
{
    CControl* second = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&second));
    Reset(0, kNotHandled);  // passes the event on
    // The two slots answer differently, so the result of JbrNotify tells which client handled the
    // event.
    Reset(1, 5);
    m_control->JbrSetNotification(&FirstCallback);
    second->JbrSetNotification(&SecondCallback);

    // What one adds, the other lists (the engine's own events on the change go on meanwhile).
    JBR_SCHEDULE schedule;
    memset(&schedule, 0, sizeof(schedule));
    wcscpy(schedule.scriptPath, L"C:\\second.scr");
    wcscpy(schedule.schName, L"second client");
    schedule.schMode = 1;
    long id = 0;
    ASSERT_EQ(0u, second->JbrAddSchedule(&schedule, &id));
    JBR_SCHEDULE seen;
    EXPECT_EQ(0u, m_control->JbrGetSchedule(id, &seen));
    EXPECT_STREQ(L"second client", seen.schName);
    EXPECT_EQ(0u, m_control->JbrDeleteSchedule(id));
    EXPECT_TRUE(vyxtest::PumpUntil([] { return HasEvent(0, 106) && HasEvent(1, 106); }, kEventBudgetMs))
        << "the schedules-changed event (106) at both";

    // An event goes to the first connected, then to the second, which handles it.
    long result = 0;
    wchar_t t1[512] = L"ordered";
    ASSERT_EQ(0u, m_control->JbrNotify(333, t1, NULL, NULL, &result));
    EXPECT_EQ(5, result);
    // CallersOf picks out this one code, so events such as 106 arriving in between do not disturb
    // the comparison.
    EXPECT_EQ((std::vector<int>{0, 1}), CallersOf(333));

    // Handled by the first: the second is not asked.
    {
        // The scope ends before the next JbrNotify. Record needs the same lock on the library's
        // thread, and holding it during the call could leave both sides waiting.
        Guard guard;
        g_recorders[0].answer = 0;
    }
    ASSERT_EQ(0u, second->JbrNotify(334, t1, NULL, NULL, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ((std::vector<int>{0}), CallersOf(334));

    // Both callbacks go before the second object is released; the first object is left to
    // TearDown.
    second->JbrSetNotification(NULL);
    m_control->JbrSetNotification(NULL);
    EXPECT_EQ(0u, JbrReleaseControl(second));
}

// ---- a client in another process ------------------------------------------------------------------

// The names the two processes share, passed to the child in its environment.
const wchar_t kChildReady[] = L"VYX_ENGINECLIENT_READY";
const wchar_t kChildDone[] = L"VYX_ENGINECLIENT_DONE";
const wchar_t kChildSchedule[] = L"VYX_ENGINECLIENT_SCHEDULE";
const int kChildCode = 555;
const long kChildAnswer = 77;

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[512];
    const DWORD n = GetEnvironmentVariableW(name, value, 512);
    // On success GetEnvironmentVariableW returns the length without the terminator, 0 when the
    // variable is missing, and the size needed when the buffer is too small. The last two both
    // become an empty text, which the child's test refuses.
    return n > 0 && n < 512 ? std::wstring(value, n) : std::wstring();
}

long ChildCallback(CControl* sender, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    // Every event is recorded, and its second text replaced, whatever its code. The special answer
    // is given just to the parent's event, recognised by code and text, so other events are passed
    // on.
    const long answer = Record(0, sender, code, t1, t2, t3);
    if (code == kChildCode && t1 && wcscmp(t1, L"from the first process") == 0)
        return kChildAnswer;
    return answer;
}

// The child's part of SecondProcessSeesTheSameEngine: it is run only as that child, by the test
// below, with the names in its environment (so it is disabled in the program's own runs).
TEST(EngineClientChild, DISABLED_SecondProcess)
{
    const std::wstring ready = Environment(kChildReady), done = Environment(kChildDone),
                       name = Environment(kChildSchedule);
    ASSERT_FALSE(ready.empty() || done.empty() || name.empty()) << "run by SecondProcessSeesTheSameEngine only";
    // This test has no fixture, so it goes through the steps of SetUpTestSuite and SetUp itself,
    // except for starting the service, which the parent's suite has done.
    InitializeCriticalSection(&g_lock);
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(0u, JbrInitControl());
    CControl* control = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&control));
    Reset(0, kNotHandled, L"from the second process");
    control->JbrSetNotification(&ChildCallback);

    JBR_SCHEDULE schedule;
    memset(&schedule, 0, sizeof(schedule));
    wcscpy(schedule.scriptPath, L"C:\\child.scr");
    // The record was zeroed and at most 99 characters are copied, so the name stays terminated.
    wcsncpy(schedule.schName, name.c_str(), 99);
    schedule.schMode = 1;
    long id = 0;
    EXPECT_EQ(0u, control->JbrAddSchedule(&schedule, &id));

    // The parent created both events before starting this process, so they are opened here and not
    // created. Each is opened with just the right it needs, to set one and to wait for the other.
    HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
    HANDLE doneEvent = OpenEventW(SYNCHRONIZE, FALSE, done.c_str());
    EXPECT_TRUE(readyEvent && doneEvent);
    // The parent starts looking for the schedule and sending its event as soon as this is set, so
    // the callback and the schedule have to be in place by now.
    if (readyEvent)
        SetEvent(readyEvent);
    if (doneEvent) {
        // The wait polls with a time of 0 and pumps in between. Blocking here would keep this
        // apartment from taking the parent's event.
        EXPECT_TRUE(vyxtest::PumpUntil([&] { return WaitForSingleObject(doneEvent, 0) == WAIT_OBJECT_0; }, vyxtest::budget::kProgramMs));
    }
    EXPECT_TRUE(HasEvent(0, kChildCode)) << "the first process's event";

    control->JbrSetNotification(NULL);
    EXPECT_EQ(0u, JbrReleaseControl(control));
    EXPECT_EQ(0u, JbrDeinitControl());
    if (readyEvent)
        CloseHandle(readyEvent);
    if (doneEvent)
        CloseHandle(doneEvent);
    CoUninitialize();
}

TEST_F(EngineClientTest, SecondProcessSeesTheSameEngine)
{
    // Process number and tick count keep the event and schedule names apart from those of another
    // run.
    const std::wstring suffix = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    const std::wstring readyName = L"VyxEngineClientReady-" + suffix, doneName = L"VyxEngineClientDone-" + suffix;
    const std::wstring scheduleName = L"child " + suffix;
    // Manual reset, so the event stays set after a wait has seen it. The ready event is tested
    // twice below, and an automatic reset would make the second test fail.
    HANDLE ready = CreateEventW(NULL, TRUE, FALSE, readyName.c_str());
    HANDLE done = CreateEventW(NULL, TRUE, FALSE, doneName.c_str());
    ASSERT_TRUE(ready && done);

    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(NULL, self, MAX_PATH));
    // The path is quoted because it may contain spaces. The child's test is disabled, so it needs
    // the extra switch as well as the filter.
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=EngineClientChild.DISABLED_SecondProcess";
    // The child gets a copy of this process's environment. The variables are set just for the
    // start and removed right after it, so the rest of the program does not see them.
    SetEnvironmentVariableW(kChildReady, readyName.c_str());
    SetEnvironmentVariableW(kChildDone, doneName.c_str());
    SetEnvironmentVariableW(kChildSchedule, scheduleName.c_str());
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into its command line, so it is given the string's own buffer and
    // not a constant.
    const BOOL started = CreateProcessW(self, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi);
    SetEnvironmentVariableW(kChildReady, NULL);
    SetEnvironmentVariableW(kChildDone, NULL);
    SetEnvironmentVariableW(kChildSchedule, NULL);
    ASSERT_TRUE(started) << "CreateProcess error " << GetLastError();

    // The wait also ends when the child exits, so a child that fails early does not use up the
    // whole time. The ready event is then tested again to tell the two cases apart.
    const bool childReady = vyxtest::PumpUntil(
        [&] { return WaitForSingleObject(ready, 0) == WAIT_OBJECT_0 || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; },
        vyxtest::budget::kProgramMs) && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0;
    EXPECT_TRUE(childReady) << "the child connected";
    if (childReady) {
        // The child's schedule is in this process's engine.
        long found = 0;
        // The search stops at the first schedule with the child's name, or when the list ends.
        for (int index = 0; index < 10000 && found == 0; ++index) {
            JBR_SCHEDULE s;
            if (m_control->JbrGetScheduleByIndex(index, &s) != 0)
                break;
            if (scheduleName == s.schName)
                found = s.id;
        }
        EXPECT_NE(0, found) << "schedule " << std::string(scheduleName.begin(), scheduleName.end());
        // This process's event reaches the child's callback, whose answer and text come back.
        wchar_t t1[512] = L"from the first process", t2[512] = L"unchanged";
        long result = 0;
        EXPECT_EQ(0u, m_control->JbrNotify(kChildCode, t1, t2, NULL, &result));
        EXPECT_EQ(kChildAnswer, result);
        EXPECT_STREQ(L"from the second process", t2);
        if (found != 0) {
            // The child leaves its schedule in the engine, so it is removed here.
            EXPECT_EQ(0u, m_control->JbrDeleteSchedule(found));
        }
    }
    // Set even if the child was never ready, so that a slow one does not wait out its full time.
    SetEvent(done);
    // Stays non-zero if the child does not end in time, so the check below fails in that case too.
    DWORD exitCode = ~0u;
    if (WaitForSingleObject(pi.hProcess, vyxtest::budget::kProgramMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &exitCode);
    else
        TerminateProcess(pi.hProcess, 1);
    EXPECT_EQ(0u, exitCode) << "the child's own checks";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    CloseHandle(done);
}

// ---- the event sink by itself --------------------------------------------------------------------

struct SinkCall
{
    int calls = 0;
    int code = 0;
    std::wstring texts[3];
    // The answer the sink must pass back as the result of Invoke.
    long answer = kNotHandled;
    const wchar_t* rewrite = nullptr;  // written into every text when set
};

// The sink handler does get a context, so the record of the call comes in through it, with no
// global slot or lock.
long SinkHandler(void* context, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    SinkCall* call = static_cast<SinkCall*>(context);
    ++call->calls;
    call->code = code;
    wchar_t* texts[3] = {t1, t2, t3};
    for (int i = 0; i < 3; ++i) {
        // The pointers are used without a check for null because the sink turns a null text into
        // an empty one, as the first sink test shows.
        call->texts[i] = texts[i];
        if (call->rewrite) {
            wcsncpy(texts[i], call->rewrite, 511);
            texts[i][511] = 0;
        }
    }
    return call->answer;
}

// Invokes CommandMsg as the service does: the code and three BSTRs by reference, last first.
HRESULT InvokeCommand(IDispatch* sink, int code, BSTR* texts, VARIANT* result, WORD flags = DISPATCH_METHOD)
{
    VARIANT args[4];
    for (VARIANT& v : args)
        VariantInit(&v);
    // IDispatch takes its arguments in reverse: the code goes to args[3], and texts 0, 1 and 2 go
    // to args[2], args[1] and args[0].
    args[3].vt = VT_I4;
    args[3].lVal = code;
    for (int i = 0; i < 3; ++i) {
        // By reference, so the sink can put a new string in the caller's place.
        args[2 - i].vt = VT_BYREF | VT_BSTR;
        args[2 - i].pbstrVal = &texts[i];
    }
    DISPPARAMS params = {args, NULL, 4, 0};
    // Member 1 is CommandMsg. The flags can be changed by the caller, to try other kinds of call.
    return sink->Invoke(1, IID_NULL, 0, flags, &params, result, NULL, NULL);
}

// Tests the sink without service or connection: Invoke is called directly, and what reaches
// SinkHandler is noted in m_call.
class EngineEventSinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sink = CEngineEventSink::Create(&SinkHandler, &m_call);
        ASSERT_TRUE(m_sink != nullptr);
        // The tests fill in just the texts they need. The others must be NULL, because they are
        // passed to the sink and freed at the end.
        for (BSTR& t : m_texts)
            t = NULL;
    }
    void TearDown() override
    {
        for (BSTR& t : m_texts)
            SysFreeString(t);
        if (m_sink)
            m_sink->Release();
    }

    CEngineEventSink* m_sink = nullptr;
    SinkCall m_call;
    BSTR m_texts[3];
};

TEST_F(EngineEventSinkTest, CommandMsgReachesTheHandlerAndItsChangesGoBack)
{
    m_texts[0] = SysAllocString(L"one");
    m_texts[1] = SysAllocString(L"two");
    m_texts[2] = NULL;  // a null text arrives empty
    m_call.answer = 9;
    m_call.rewrite = L"rewritten";
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, InvokeCommand(m_sink, 450, m_texts, &result));
    EXPECT_EQ(1, m_call.calls);
    EXPECT_EQ(450, m_call.code);
    EXPECT_EQ(L"one", m_call.texts[0]);
    EXPECT_EQ(L"two", m_call.texts[1]);
    EXPECT_EQ(L"", m_call.texts[2]);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(9, result.lVal);
    // All three places hold the new text, even the third, which was NULL before the call.
    for (BSTR t : m_texts)
        EXPECT_STREQ(L"rewritten", t);

    // Texts left alone stay the caller's strings.
    m_call.rewrite = nullptr;
    // The pointers are compared, not the texts: an unchanged text must not even be replaced by an
    // equal copy.
    BSTR before = m_texts[0];
    ASSERT_EQ(S_OK, InvokeCommand(m_sink, 451, m_texts, &result));
    EXPECT_EQ(before, m_texts[0]);
}

TEST_F(EngineEventSinkTest, LongTextsAreCutToTheEnginesBufferSize)
{
    const std::wstring longText(700, L'x');
    m_texts[0] = SysAllocString(longText.c_str());
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, InvokeCommand(m_sink, 1, m_texts, &result));
    // The handler's buffer holds 512 characters, so of the 700 it sees 511 and a terminator.
    EXPECT_EQ(511u, m_call.texts[0].size());
    EXPECT_EQ(700u, SysStringLen(m_texts[0])) << "an unchanged text is not rewritten";
}

TEST_F(EngineEventSinkTest, ADetachedSinkAnswersNotHandled)
{
    m_call.answer = 3;
    m_sink->Detach();
    VARIANT result;
    VariantInit(&result);
    // The call itself succeeds; the result says that nobody handled the event, just as a callback
    // does that passes it on.
    ASSERT_EQ(S_OK, InvokeCommand(m_sink, 100, m_texts, &result));
    EXPECT_EQ(0, m_call.calls);
    EXPECT_EQ(kNotHandled, result.lVal);
}

TEST_F(EngineEventSinkTest, OtherCallsAreRefused)
{
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, InvokeCommand(m_sink, 1, m_texts, &result, DISPATCH_PROPERTYGET));
    DISPPARAMS none = {NULL, NULL, 0, 0};
    // The right member, but without its four arguments.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, m_sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, NULL, NULL));
    // With the same missing arguments an unknown member gives a different code, so the member is
    // checked before the argument count.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, m_sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, &result, NULL, NULL));
    EXPECT_EQ(0, m_call.calls);

    IUnknown* unknown = NULL;
    EXPECT_EQ(S_OK, m_sink->QueryInterface(DIID_BEngineEvents, reinterpret_cast<void**>(&unknown)));
    if (unknown)
        unknown->Release();
    // The sink is asked for an interface it does not have and must say so, not hand out a pointer.
    EXPECT_EQ(E_NOINTERFACE, m_sink->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&unknown)));
}

// ---- set-up and failures -------------------------------------------------------------------------

struct WorkerRun
{
    // The starting values count as failures, so a step the worker never reached does not pass for
    // a success.
    DWORD allocate = ~0u, ping = ~0u, release = ~0u;
    long devices = -1;
};

// A worker as the main application's size estimate has one: its own apartment and engine object.
DWORD WINAPI EngineWorker(void* parameter)
{
    WorkerRun* w = static_cast<WorkerRun*>(parameter);
    // COM is set up per thread, so the worker cannot rely on the apartment of the test's thread.
    CoInitialize(NULL);
    CControl* control = nullptr;
    w->allocate = JbrAllocateControl(&control);
    if (w->allocate == 0) {
        // The worker makes no checks of its own; it stores the codes, and the test's thread checks
        // them after the wait.
        w->ping = control->JbrPing();
        JBR_DEVICES devices;
        if (control->JbrGetDevices(-1, &devices) == 0)
            w->devices = devices.numDevices;
        w->release = JbrReleaseControl(control);
    }
    CoUninitialize();
    return 0;
}

TEST_F(EngineClientTest, AWorkerThreadUsesAnEngineObjectOfItsOwn)
{
    WorkerRun work;
    HANDLE thread = CreateThread(NULL, 0, &EngineWorker, &work, 0, NULL);
    ASSERT_TRUE(thread != NULL);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, vyxtest::budget::kProgramMs));
    CloseHandle(thread);
    EXPECT_EQ(0u, work.allocate);
    EXPECT_EQ(0u, work.ping);
    EXPECT_EQ(0u, work.release);
    JBR_DEVICES mine;
    ASSERT_EQ(0u, m_control->JbrGetDevices(-1, &mine));
    // Both threads ask the same engine and must get the same number of devices.
    EXPECT_EQ(mine.numDevices, work.devices);
}

// Allocated while the caller goes on: the object comes to the finishing thread (this one's
// single-threaded apartment, where it was not made) and answers there as one allocated on it
// would, its notifications included.
TEST_F(EngineClientTest, AnObjectAllocatedWhileTheCallerGoesOnAnswersOnTheFinishingThread)
{
    // Allocation is split in two: the start hands out an allocation at once, and the finish turns
    // it into the engine object. Errors of the activation itself come from the finish.
    JBR_ALLOCATION* allocation = nullptr;
    ASSERT_EQ(0u, JbrStartAllocateControl(&allocation));
    ASSERT_TRUE(allocation != nullptr);
    EXPECT_EQ(0u, m_control->JbrPing()) << "the caller goes on meanwhile";
    CControl* started = nullptr;
    ASSERT_EQ(0u, JbrFinishAllocateControl(allocation, &started));
    ASSERT_TRUE(started != nullptr);
    EXPECT_NE(m_control, started);
    JBR_DEVICES mine, theirs;
    ASSERT_EQ(0u, m_control->JbrGetDevices(-1, &mine));
    ASSERT_EQ(0u, started->JbrGetDevices(-1, &theirs));
    EXPECT_EQ(mine.numDevices, theirs.numDevices);

    Reset(1, 7);
    started->JbrSetNotification(&SecondCallback);
    wchar_t t1[512] = L"to the started object";
    long result = 0;
    // The object's own callback answers its own event, which shows that the connection for events
    // works on this thread too.
    ASSERT_EQ(0u, started->JbrNotify(0x10000 + 11, t1, NULL, NULL, &result));
    Seen seen;
    ASSERT_TRUE(FindEvent(1, 11, seen)) << "events seen: " << EventCount(1);
    EXPECT_EQ(started, seen.sender);
    EXPECT_EQ(7, result);
    EXPECT_EQ(0u, JbrReleaseControl(started));

    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), JbrStartAllocateControl(NULL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), JbrFinishAllocateControl(NULL, &started));
}

TEST_F(EngineClientTest, ArgumentsAndReleaseAreChecked)
{
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), JbrAllocateControl(NULL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), JbrReleaseControl(NULL));
    EXPECT_EQ(0u, m_control->JbrPing());
    // The library must pass on the engine's own answer to the ping, not just a success of its own.
    EXPECT_EQ(static_cast<DWORD>(m_direct->Ctl_Ping()), m_control->JbrPing());
}

// ---- a service killed while it overwrites a medium ----------------------------------------------

namespace {

// Each object of the overwrite waits this long in the engine, so that the kill comes half-way.
const DWORD kOverwritePaceMs = 200;
// At 200 ms each, 30 files take about 6 seconds. The kill waits for 10 of them, which leaves about
// 4 seconds in which the overwrite is still running.
const int kKillFiles = 30;

// The delay is a value in the system profile, so it outlives the service's process and stays in
// force until it is set back to 0.
void PaceServiceJobs(DWORD milliseconds)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&profile));
    EXPECT_EQ(0u, SvcPutProfileDword(profile, "Debug", "JobObjectDelay", milliseconds));
    SvcReleaseSystemProfile(profile);
}

// Returns 0 if a step fails, because the record starts zeroed. OpenProcess fails for process 0, so
// the caller's check catches that.
DWORD ServiceProcessId()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE svc = scm ? OpenServiceW(scm, vyxtest::kServiceName, SERVICE_QUERY_STATUS) : NULL;
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (svc)
        QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status), &needed);
    if (svc)
        CloseServiceHandle(svc);
    if (scm)
        CloseServiceHandle(scm);
    return status.dwProcessId;
}

// What SQLite's check says of a database, opened for reading beside the engine that writes it.
std::string IntegrityOf(const std::wstring& path)
{
    sqlite3* db = nullptr;
    std::string result;
    // SQLite takes its file names in UTF-8. Opening read-only also keeps it from creating a
    // database that is not there.
    if (sqlite3_open_v2(vyxtest::U8(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        // The check gives one row saying "ok" for a sound database and otherwise rows describing
        // the damage. They are joined, so that a failure prints them all.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr) == SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW)
                result += reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        // Finalising a null statement does nothing, so this also holds when the statement could
        // not be prepared.
        sqlite3_finalize(q);
    } else {
        result = "cannot be opened";
    }
    // A handle can be returned even when the open failed, so it is closed on both paths.
    sqlite3_close(db);
    return result;
}

} // namespace

// Inherits the service and the two engine objects, and adds helpers that build scripts, run jobs
// to their end and list the medium's sessions. Its TearDown removes the device and the logs that
// the jobs leave in the engine.
class KilledServiceTest : public EngineClientTest
{
protected:
    void SetUp() override
    {
        EngineClientTest::SetUp();
        // An assertion failing in the base SetUp returns from that function only and this one goes
        // on, so the object has to be checked.
        if (m_control)
            m_logsBefore = NewestLogId();
    }

    // The test's device and the logs of its jobs go, as the other tests of the service expect.
    void TearDown() override
    {
        // Comes first, so that the delay is gone whatever else fails and cannot slow down later
        // jobs.
        PaceServiceJobs(0);
        // The name is empty until the test has found its device in the list; before that there is
        // nothing to delete.
        if (m_control && m_device.name[0]) {
            SdsId id = m_device.deviceId;
            EXPECT_EQ(0u, m_control->JbrSdsDeleteDevice(m_device.hSDD, &id)) << "the test's device goes";
        }
        if (m_control) {
            // The numbers are collected first and the logs deleted afterwards, so that the walk's
            // cursor is not used on a list that changes under it.
            std::vector<long> logs;
            JBR_LOG_INFO info = {};
            long cursor = 0;
            while (m_control->JbrGetNextLog(&cursor, &info) == 0)
                if (info.logId > m_logsBefore)
                    logs.push_back(info.logId);
            for (long id : logs)
                EXPECT_EQ(0u, m_control->JbrDeleteLog(id)) << "log " << id;
        }
        // Goes last because it releases m_control, which the steps above need.
        EngineClientTest::TearDown();
    }

    // Gives 0 for an engine without logs. TearDown takes logs with a higher number for this test's
    // own.
    long NewestLogId()
    {
        long newest = 0;
        JBR_LOG_INFO info = {};
        long cursor = 0;
        while (m_control->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId > newest)
                newest = info.logId;
        return newest;
    }

    bool Idle()
    {
        std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
        JBR_STATUS engine = {};
        // The job's state and the engine's queue are both asked, so a job still waiting to start
        // does not count as finished. A failed call counts as busy, and the caller goes on
        // waiting.
        return m_control->JbrJobGetStatus(status.get()) == 0 && status->state == 0 && m_control->JbrGetStatus(&engine) == 0 &&
               engine.jobInProgress == 0 && engine.queueCount == 0;
    }

    LONGLONG Processed()
    {
        std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
        // The -1 of a failed call is below any number of files, so the wait for progress goes on.
        return m_control->JbrJobGetStatus(status.get()) == 0 ? status->files_processed : -1;
    }

    // Saves the script in the engine's script folder and starts it.
    void Start(CJobScript& script)
    {
        CString path;
        ASSERT_EQ(0u, script.SaveScript(path));
        std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
        // At most 4095 characters go into the zeroed record, so the path stays terminated.
        wcsncpy(job->scriptPath, path.GetString(), 4095);
        job->removeOnComplete = 1;
        ASSERT_EQ(0u, m_control->JbrJobStart(job.get()));
    }

    // Returns once the engine is idle again. The wait pumps messages, because this thread's
    // apartment still has to take incoming calls.
    void RunToItsEnd(CJobScript& script)
    {
        Start(script);
        ASSERT_TRUE(vyxtest::PumpUntil([&] { return Idle(); }, vyxtest::budget::kJobMs)) << "the job did not end";
    }

    // Needs m_device, so the device must have been added and found first. The medium's name is the
    // same for each job, so the second backup and the overwrite meet the medium of the first.
    void Aim(CJobScript& script)
    {
        script.DeviceClassId = m_device.classId;
        script.DeviceId = m_device.deviceId;
        script.DeviceName = m_device.name;
        script.MediaName = L"Overwritten";
    }

    // Mode 0 adds a session to the medium: two such runs leave two. Mode 1 overwrites it. The
    // caller owns the script and must keep it until it has been saved.
    std::unique_ptr<CJobScript> Backup(int writeMode)
    {
        std::unique_ptr<CJobScript> s(new CJobScript());
        s->JobType = 1;
        s->BackupType = 0;  // full
        s->BackupWriteMode = writeMode;
        s->BackupVerify = 0;
        s->Select(m_tree.c_str());
        Aim(*s);
        return s;
    }

    // The sessions of the medium, oldest first.
    std::vector<std::pair<SdsId, JBR_SESSIONINFO>> Sessions()
    {
        std::vector<std::pair<SdsId, JBR_SESSIONINFO>> all;
        // Two find objects, because the walk through the sessions runs inside the walk through the
        // media and must not lose that one's position.
        SdsFind media = {}, sessions = {};
        EXPECT_EQ(0u, m_control->JbrSdsAllocateFind(&media));
        EXPECT_EQ(0u, m_control->JbrSdsAllocateFind(&sessions));
        Instance instance = {};
        SdsId mediaId = {};
        std::unique_ptr<JBR_MEDIAINFO> mi(new JBR_MEDIAINFO());
        for (DWORD rc = m_control->JbrSdsFindMediaFirst(media, -1, &instance, &mediaId, mi.get()); rc == 0;
             rc = m_control->JbrSdsFindMediaNext(media, &instance, &mediaId, mi.get())) {
            // The media walk covers other devices too; their media are passed over.
            if (instance.hHandle != m_device.hSDD.hHandle)
                continue;
            std::unique_ptr<JBR_SESSIONINFO> info(new JBR_SESSIONINFO());
            SdsId id = {};
            for (DWORD r = m_control->JbrSdsFindSessionFirst(sessions, instance, &mediaId, &id, info.get(), 0); r == 0;
                 r = m_control->JbrSdsFindSessionNext(sessions, &id, info.get(), 0))
                all.push_back(std::make_pair(id, *info));
            // The session walk is closed before the next medium uses the same find object.
            m_control->JbrSdsFindSessionClose(sessions);
        }
        m_control->JbrSdsFindMediaClose(media);
        m_control->JbrSdsReleaseFind(media);
        m_control->JbrSdsReleaseFind(sessions);
        return all;
    }

    // As a member it is destroyed after TearDown, so the device is deleted from the engine while
    // its folder still exists.
    vyxtest::TempDir m_dir;
    std::wstring m_tree;
    // Zeroed until the test finds its device; an empty name tells TearDown that there is none.
    JBR_DEVICE m_device = {};
    long m_logsBefore = 0;
};

// The engine service's process killed while an overwrite writes its new session: the service
// started again finds the medium byte for byte as it was, no staging file beside it, and both
// earlier sessions whole and restorable. (Under Wine the start mends the registration that the
// killed process left in COM.)
TEST_F(KilledServiceTest, AnOverwriteWhoseServiceWasKilledLeavesTheEarlierSessionsAsTheyWere)
{
    m_tree = m_dir / L"tree";
    CreateDirectoryW(m_tree.c_str(), NULL);
    std::vector<std::string> contents;
    for (int i = 0; i < kKillFiles; ++i) {
        // Files 0 and 26 are filled with the same letter, but the number at the end keeps their
        // contents apart, so a mix-up during the restore is noticed.
        contents.push_back(std::string(16 * 1024, static_cast<char>('a' + i % 26)) + std::to_string(i));
        m_dir.WriteFile(L"tree\\file" + std::to_wstring(i) + L".dat", contents.back());
    }
    const std::wstring folder = m_dir / L"media";
    CreateDirectoryW(folder.c_str(), NULL);
    JBR_DEVICE_DATA data;
    ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + folder + L"\n").c_str()));
    // No device exists yet, so the instance names the kind to add, made of the add flag and the
    // device type.
    Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
    ASSERT_EQ(0u, m_control->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data));
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    ASSERT_EQ(0u, m_control->JbrGetDevices(-1, devices.get()));
    // A folder device is listed under the path of its folder, which is how the new one is found.
    // If none matches, m_device stays empty and the assertion below stops the test.
    for (int i = 0; i < devices->numDevices; ++i)
        if (folder == devices->device[i].name)
            m_device = devices->device[i];
    ASSERT_EQ(folder, std::wstring(m_device.name)) << "the added device is listed";

    // Two sessions, then the overwrite, killed half-way.
    RunToItsEnd(*Backup(0));
    // The script made by Backup lives until the end of this statement, that is, for the whole run.
    RunToItsEnd(*Backup(0));
    ASSERT_EQ(2u, Sessions().size());
    const std::wstring medium = folder + L"\\Overwritten.qzd";
    // Read while the engine is idle, so these are the finished medium's bytes.
    const std::string before = vyxtest::ReadBytes(medium);
    ASSERT_FALSE(before.empty());
    // Set only now, so the two earlier backups run at full speed.
    PaceServiceJobs(kOverwritePaceMs);
    // Start returns while the job is running. The script object is gone after this statement, but
    // the job works from the saved file.
    Start(*Backup(1));
    // 30 / 3 gives 10 files: enough to show that the new session is being written, and well before
    // its end.
    ASSERT_TRUE(vyxtest::PumpUntil([&] { return Processed() >= kKillFiles / 3; }, vyxtest::budget::kJobMs))
        << "the overwrite got under way";
    EXPECT_LT(Processed(), kKillFiles) << "killed before its end";
    const DWORD pid = ServiceProcessId();
    // Ending the process and waiting for it are separate rights, and both are needed here.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(nullptr, process) << "the service's process " << pid;
    ASSERT_TRUE(TerminateProcess(process, 9));
    // TerminateProcess may return before the process is gone. The wait makes sure that it no
    // longer writes or holds files when the service is started again.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, vyxtest::budget::kProgramMs));
    CloseHandle(process);

    // The connections to the killed process go; the service is started again.
    if (m_direct)
        m_direct->Release();
    // The pointers and the flag are cleared at once, so that TearDown does not release them a
    // second time if a later step stops the test.
    m_direct = nullptr;
    JbrReleaseControl(m_control);
    m_control = nullptr;
    JbrDeinitControl();
    m_initialised = false;
    // The new process must not be slowed down: two restores follow.
    PaceServiceJobs(0);
    // The stop must report success even though the process is already gone; the start follows it.
    EXPECT_EQ(0u, vyxtest::RunServiceProgram(L"-stop"));
    ASSERT_EQ(0u, vyxtest::RunServiceProgram(L"-start"));
    ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), vyxtest::ServiceState());
    ASSERT_EQ(0u, JbrInitControl());
    m_initialised = true;
    ASSERT_EQ(0u, JbrAllocateControl(&m_control));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_BControl, NULL, CLSCTX_LOCAL_SERVER, IID_IControl,
                                     reinterpret_cast<void**>(&m_direct)));

    // Sessions compares with the handle found before the kill, so this also relies on the device
    // keeping its handle over the restart.
    const std::vector<std::pair<SdsId, JBR_SESSIONINFO>> sessions = Sessions();
    ASSERT_EQ(2u, sessions.size()) << "the earlier sessions, and no other";
    // Compared as a condition, so that a failure does not print the bytes of the medium.
    EXPECT_TRUE(vyxtest::ReadBytes(medium) == before) << "the medium is byte for byte as it was";
    EXPECT_FALSE(vyxtest::Exists(medium + L".~vyxnew")) << "no staging medium is left";
    // The device's catalogue in the service's data folder (a device's number is the low 24 bits
    // of its handle) passes SQLite's check.
    char engineData[SVC_MAX_PATH] = "";
    ASSERT_EQ(0u, SvcGetPathMap(SVC_FOLDER_ENGINE_DATA, engineData, sizeof(engineData)));
    // The mask drops the upper 8 bits: a handle of 0x05000003 would give 3 and so the file
    // device-3.db.
    EXPECT_EQ("ok", IntegrityOf(vyxtest::FromU8(engineData) + L"\\Catalogs\\device-" +
                                std::to_wstring(m_device.hSDD.hHandle & 0x00FFFFFFUL) + L".db"));
    for (size_t i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE("earlier session " + std::to_string(i + 1));
        EXPECT_EQ(0, sessions[i].second.iPartialRecInd) << "complete";
        // Each session gets a folder of its own, so files from the first restore cannot stand in
        // for those missing from the second.
        const std::wstring restored = m_dir / (L"restored" + std::to_wstring(i));
        std::unique_ptr<CJobScript> restore(new CJobScript());
        restore->JobType = 3;
        Aim(*restore);
        restore->SessionId = sessions[i].first;
        restore->RestoreLocation = 1;  // to the redirect folder
        restore->RestoreRedirect = restored.c_str();
        restore->Select(m_tree.c_str());
        RunToItsEnd(*restore);
        // The restore builds the full source path below the redirect folder, without the colon:
        // C:\x\tree comes back as C\x\tree beneath it.
        const std::wstring below = restored + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2);
        // Counting gives one result for a session, with the number of good files in it, and not a
        // failure for each bad file.
        int equal = 0;
        for (int f = 0; f < kKillFiles; ++f)
            if (vyxtest::ReadBytes(below + L"\\file" + std::to_wstring(f) + L".dat") == contents[f])
                ++equal;
        EXPECT_EQ(kKillFiles, equal) << "files restored byte-equal";
    }
}

// ---- without the service -------------------------------------------------------------------------

// Runs after EngineClientTest, whose suite unregisters the service at its end.
TEST(EngineClientWithoutService, AllocationFailsWithTheActivationsCode)
{
    // The test needs the classes to be unregistered. If they are still there, allocation could
    // succeed, so it is skipped and not failed.
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{8631776D-F21C-4853-B456-57D65D9D649A}", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        RegCloseKey(key);
        GTEST_SKIP() << "the service's classes are registered in this prefix";
    }
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)));
    EXPECT_EQ(0u, JbrInitControl());
    // Starts as a pointer that is not null, so the check below shows that a failed allocation sets
    // it to null.
    CControl* control = reinterpret_cast<CControl*>(static_cast<INT_PTR>(-1));
    const DWORD rc = JbrAllocateControl(&control);
    EXPECT_EQ(static_cast<DWORD>(REGDB_E_CLASSNOTREG), rc) << Hex(rc);
    EXPECT_TRUE(control == nullptr);
    // The same, allocated while the caller goes on: the start succeeds, its finish says why.
    JBR_ALLOCATION* allocation = nullptr;
    // The start does not wait for the activation and so cannot report its error; that comes from
    // the finish, which must clear the pointer as well.
    ASSERT_EQ(0u, JbrStartAllocateControl(&allocation));
    control = reinterpret_cast<CControl*>(static_cast<INT_PTR>(-1));
    const DWORD finished = JbrFinishAllocateControl(allocation, &control);
    EXPECT_EQ(static_cast<DWORD>(REGDB_E_CLASSNOTREG), finished) << Hex(finished);
    EXPECT_TRUE(control == nullptr);
    EXPECT_EQ(0u, JbrDeinitControl());
    // JbrInitControl was called once, so the first call to JbrDeinitControl balances it and a
    // second one is refused.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), JbrDeinitControl()) << "one more than were begun";
    CoUninitialize();
}

} // namespace
