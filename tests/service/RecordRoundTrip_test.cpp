// Every record type of the engine's schema across a process boundary, through the service's
// proxy/stub library: a second process serves test doubles of IControl and ISettings that check
// each record they receive against a pattern and answer with another one; this process checks what
// comes back, field by field. The fixture registers the service, and with it the proxy/stub library.
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "BEngine.h"
#include "RecordPattern.h"
#include "ServiceFixture.h"
#include "VyxUtils.h"

using vyxrec::DiffFromPattern;
using vyxrec::kSeedIn;
using vyxrec::kSeedOut;
using vyxtest::ComRef;
using vyxtest::U8;

namespace {

// Builds a row from one type token: the stringized name, which the adjacent L"" turns into a wide
// literal, and the type's size. RECORD_ROW(JBR_FILTER) gives L"JBR_FILTER" with
// sizeof(JBR_FILTER), so a name cannot be paired with another type's size.
#define RECORD_ROW(T) { L"" #T, sizeof(T) }
// The size is the C++ compiler's. Fill returns false when the type library's size for the name
// differs, so each row also checks that header and library agree on it.
struct RoundTripRow
{
    const wchar_t* name;
    size_t size;
};
// The pattern test expects exactly 22 rows, so a type added here needs that number raised as well.
// The cross-process tests do not walk this table; they name their types one by one.
const RoundTripRow kRoundTripRecords[] = {
    RECORD_ROW(SdsId), RECORD_ROW(Instance), RECORD_ROW(SdsFind), RECORD_ROW(SdsStore), RECORD_ROW(Dword),
    RECORD_ROW(Byte), RECORD_ROW(JBR_DEVICE), RECORD_ROW(JBR_DEVICES), RECORD_ROW(JBR_ADDDEVICE),
    RECORD_ROW(JBR_ADDDEVICES), RECORD_ROW(JBR_DEVICE_DATA), RECORD_ROW(JBR_STATUS), RECORD_ROW(JBR_OEM_INFO),
    RECORD_ROW(JBR_OS_INFO), RECORD_ROW(JBR_JOBSTATUS), RECORD_ROW(JBR_JOBINFO), RECORD_ROW(JBR_SCHEDULE),
    RECORD_ROW(JBR_LOG_INFO), RECORD_ROW(JBR_MEDIAINFO), RECORD_ROW(JBR_OBJECTINFO), RECORD_ROW(JBR_SESSIONINFO),
    RECORD_ROW(JBR_FILTER),
};
#undef RECORD_ROW

// A record filled with the caller's pattern.
template <typename T>
T Sent(const wchar_t* type)
{
    T r;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function returning T.
    EXPECT_TRUE(vyxrec::Fill(type, &r, kSeedIn)) << U8(type);
    return r;
}

// A record the callee must overwrite: bytes no pattern has.
template <typename T>
T Blank()
{
    T r;
    // A field that the proxy leaves unwritten keeps these bytes, and EXPECT_ANSWER then names it.
    memset(&r, 0xCC, sizeof(r));
    return r;
}

// Takes the bare type token, because it is needed both as a wide name for the type lookup and as
// text in the message. DiffFromPattern gets the size from rec itself, so rec must be the record
// and not a pointer to it.
#define EXPECT_ANSWER(type, rec) \
    EXPECT_EQ("", DiffFromPattern(L"" #type, rec, kSeedOut)) << #type " came back with these fields changed"

// Gives each test its own doubles' process. SetUp starts it and unmarshals the two interfaces, the
// test calls through them, and TearDown releases them before it lets the process end.
class RecordRoundTripTest : public vyxtest::ServiceTest
{
protected:
    void SetUp() override
    {
        vyxtest::ServiceTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // looked up here. Without this return the doubles would be started although the service is
        // not running.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(StartDoubles());
    }
    // GoogleTest calls this even after SetUp failed, so each handle is tested before use:
    // StartDoubles may have stopped at any of its assertions.
    void TearDown() override
    {
        // The proxies go first, while the doubles' process still runs to take the releases and COM
        // is still initialized in this thread. The base TearDown, which ends COM, therefore comes
        // last.
        m_control.Reset();
        m_settings.Reset();
        if (m_pi.hProcess) {
            // The quit event asks the process to end by itself. If it does not do so within the
            // budget it is killed, and the exit code check below then fails, since only 0 passes.
            SetEvent(m_quit);
            if (WaitForSingleObject(m_pi.hProcess, vyxtest::budget::kProgramMs) != WAIT_OBJECT_0)
                TerminateProcess(m_pi.hProcess, 1);
            DWORD code = ~0u;
            GetExitCodeProcess(m_pi.hProcess, &code);
            EXPECT_EQ(0u, code) << "the doubles' process";
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
        for (HANDLE h : { m_ready, m_quit })
            if (h)
                CloseHandle(h);
        DeleteFileW(m_file.c_str());
        vyxtest::ServiceTest::TearDown();
    }

    void StartDoubles()
    {
        wchar_t name[64], dir[MAX_PATH] = {};
        // The process id keeps the event and file names of test programs running at the same time
        // apart. Process 1234 uses vyx-record-doubles-1234-ready, the same name with -quit, and a
        // .bin file in the temporary folder.
        swprintf(name, 64, L"vyx-record-doubles-%lu", GetCurrentProcessId());
        GetTempPathW(MAX_PATH, dir);
        m_file = std::wstring(dir) + name + L".bin";
        // Both events are manual-reset and start unsignalled. They are created before the process
        // is, so the names exist by the time it runs.
        m_ready = CreateEventW(NULL, TRUE, FALSE, (std::wstring(name) + L"-ready").c_str());
        m_quit = CreateEventW(NULL, TRUE, FALSE, (std::wstring(name) + L"-quit").c_str());
        const std::wstring exe = vyxtest::TestFolder() + L"\\service_sink_client.exe";
        std::wstring cmd = L"\"" + exe + L"\" echo " + name + L" \"" + m_file + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        // CreateProcessW may write to its command line, so it gets the string's own buffer and not
        // a constant.
        ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &m_pi))
            << U8(cmd) << " error " << GetLastError();
        // Waiting on the process as well ends the wait at once if the doubles die early: the
        // result is then WAIT_OBJECT_0 + 1 and the assertion fails without using up the budget. If
        // both are signalled, the lower index wins, which is the ready event.
        HANDLE waits[2] = { m_ready, m_pi.hProcess };
        ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForMultipleObjects(2, waits, FALSE, vyxtest::budget::kProgramMs))
            << "the doubles' process did not get ready";

        // The file is read only after the ready event. It holds the marshalled references to the
        // doubles' two interfaces.
        HANDLE h = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << U8(m_file);
        std::vector<BYTE> data(GetFileSize(h, NULL));
        DWORD read = 0;
        ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &read, NULL);
        CloseHandle(h);
        ASSERT_EQ(data.size(), read);
        // CreateStreamOnHGlobal needs movable memory. Passing TRUE hands the block to the stream,
        // so the Release below frees it and no GlobalFree follows.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
        memcpy(GlobalLock(mem), data.data(), data.size());
        GlobalUnlock(mem);
        IStream* stream = NULL;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(mem, TRUE, &stream));
        // The two references lie one after the other in the stream, and each call reads on from
        // where the last one stopped. The order, IControl and then ISettings, must match the order
        // in which they were written.
        EXPECT_EQ(S_OK, CoUnmarshalInterface(stream, IID_IControl, reinterpret_cast<void**>(&m_control)));
        EXPECT_EQ(S_OK, CoUnmarshalInterface(stream, IID_ISettings, reinterpret_cast<void**>(&m_settings)));
        stream->Release();
        // The unmarshalling checks above are not fatal, so that both results are reported and the
        // stream is released. These assertions then stop the test before it calls through a null
        // pointer.
        ASSERT_NE(nullptr, m_control.get());
        ASSERT_NE(nullptr, m_settings.get());
    }

    // The fields the doubles found changed in the last record they rejected.
    std::string CalleeSaw()
    {
        BSTR value = NULL, detail = NULL;
        LONG status = 0;
        // The report travels in the property value of an ordinary IControl call. In the form
        // EXPECT_EQ(...) << CalleeSaw() GoogleTest evaluates the message only on failure, so this
        // extra call is not made when the check passes.
        m_control->zelq_GetClientProperty(0, L"", &value, &status, &detail);
        const std::string s = value ? U8(value) : std::string("<no answer>");
        SysFreeString(value);
        SysFreeString(detail);
        return s;
    }

    ComRef<IControl> m_control;
    ComRef<ISettings> m_settings;
    std::wstring m_file;
    HANDLE m_ready = NULL, m_quit = NULL;
    PROCESS_INFORMATION m_pi = {};
};

// Needs no service and no second process. It checks the tool the other tests rely on: a type whose
// pattern could not be built, or whose two patterns shared a value, would let a lost field go
// unnoticed.
TEST(RecordPatternTest, EveryRecordTypeOfTheSchemaHasAPattern)
{
    // These tests do not use the service fixture, so they set up COM themselves.
    EXPECT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    EXPECT_EQ(22u, std::size(kRoundTripRecords));
    for (const RoundTripRow& row : kRoundTripRecords) {
        std::vector<BYTE> a(row.size), b(row.size);
        EXPECT_TRUE(vyxrec::Fill(row.name, a.data(), row.size, kSeedIn)) << U8(row.name);
        EXPECT_TRUE(vyxrec::Fill(row.name, b.data(), row.size, kSeedOut)) << U8(row.name);
        EXPECT_GT(vyxrec::FieldCount(row.name), 0u) << U8(row.name);
        // The two patterns differ in every field, so that a field that does not cross is seen.
        EXPECT_EQ(vyxrec::FieldCount(row.name), vyxrec::DiffCount(row.name, a.data(), b.data(), row.size))
            << U8(row.name) << ": " << vyxrec::Diff(row.name, a.data(), b.data(), row.size);
    }
    CoUninitialize();
}

TEST(RecordPatternTest, TextsAreFilledToTheEndOfTheirArrays)
{
    EXPECT_EQ(S_OK, CoInitializeEx(NULL, COINIT_MULTITHREADED));
    JBR_OEM_INFO oem;
    ASSERT_TRUE(vyxrec::Fill(L"JBR_OEM_INFO", &oem, kSeedIn));
    // A count one below the array length shows that the text runs up to its NUL: 127 letters in
    // 128 places, 15 in 16, and 4095 in 4096 for scriptPath.
    EXPECT_EQ(127u, wcslen(oem.oemCompanyShortName));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(15u, wcslen(oem.oemBackupFileExt[i])) << "extension " << i;
    // Array elements must differ from each other too, or a proxy that copied one extension into
    // all four places would pass.
    EXPECT_NE(std::wstring(oem.oemBackupFileExt[0]), std::wstring(oem.oemBackupFileExt[1]));
    JBR_SCHEDULE sch;
    ASSERT_TRUE(vyxrec::Fill(L"JBR_SCHEDULE", &sch, kSeedIn));
    EXPECT_EQ(4095u, wcslen(sch.scriptPath));
    CoUninitialize();
}

// Records passed in and out: the callee sees the caller's pattern, the caller gets the callee's.
TEST_F(RecordRoundTripTest, InOutRecordsCrossBothWays)
{
    JBR_STATUS status = Sent<JBR_STATUS>(L"JBR_STATUS");
    EXPECT_EQ(S_OK, m_control->Ctl_GetStatus(&status)) << CalleeSaw();
    EXPECT_ANSWER(JBR_STATUS, status);

    JBR_JOBSTATUS jobStatus = Sent<JBR_JOBSTATUS>(L"JBR_JOBSTATUS");
    EXPECT_EQ(S_OK, m_control->Job_GetStatus(&jobStatus)) << CalleeSaw();
    EXPECT_ANSWER(JBR_JOBSTATUS, jobStatus);

    JBR_JOBINFO jobInfo = Sent<JBR_JOBINFO>(L"JBR_JOBINFO");
    EXPECT_EQ(S_OK, m_control->Job_GetInfo(&jobInfo)) << CalleeSaw();
    EXPECT_ANSWER(JBR_JOBINFO, jobInfo);

    // Handles and a 32-bit word by value, an identifier by pointer.
    const Instance instance = Sent<Instance>(L"Instance");
    // The same id goes into the three Sds_ calls of this test and is passed by pointer, so it has
    // to keep the caller's pattern from one call to the next.
    SdsId id = Sent<SdsId>(L"SdsId");
    JBR_DEVICE_DATA data = Sent<JBR_DEVICE_DATA>(L"JBR_DEVICE_DATA");
    EXPECT_EQ(S_OK, m_control->Sds_ControlDevice(instance, &id, Sent<Dword>(L"Dword"), &data)) << CalleeSaw();
    EXPECT_ANSWER(JBR_DEVICE_DATA, data);

    JBR_MEDIAINFO media = Sent<JBR_MEDIAINFO>(L"JBR_MEDIAINFO");
    EXPECT_EQ(S_OK, m_control->Sds_ImportMedia(instance, &id, &media)) << CalleeSaw();
    EXPECT_ANSWER(JBR_MEDIAINFO, media);

    JBR_FILTER filter = Sent<JBR_FILTER>(L"JBR_FILTER");
    EXPECT_EQ(S_OK, m_settings->Settings_ReadFilter(&filter)) << CalleeSaw();
    EXPECT_ANSWER(JBR_FILTER, filter);

    SdsId session = Sent<SdsId>(L"SdsId");
    JBR_MEDIAINFO openMedia = Sent<JBR_MEDIAINFO>(L"JBR_MEDIAINFO");
    JBR_SESSIONINFO openSession = Sent<JBR_SESSIONINFO>(L"JBR_SESSIONINFO");
    // store starts blank and session starts with the caller's pattern, yet both must come back
    // with the answer pattern. openMedia and openSession are sent filled, and their content after
    // the call is not compared here.
    SdsStore store = Blank<SdsStore>();
    EXPECT_EQ(S_OK, m_control->Sds_OpenDevice(instance, &id, &session, DeviceAppend, &openMedia, &openSession, &store))
        << CalleeSaw();
    EXPECT_ANSWER(SdsId, session);
    EXPECT_ANSWER(SdsStore, store);
}

// Records passed in only reach the callee whole, by pointer and by value.
TEST_F(RecordRoundTripTest, InRecordsReachTheCallee)
{
    JBR_SCHEDULE schedule = Sent<JBR_SCHEDULE>(L"JBR_SCHEDULE");
    LONG scheduleId = 0;
    EXPECT_EQ(S_OK, m_control->Sch_Add(&schedule, &scheduleId)) << CalleeSaw();
    // A fixed number agreed with the doubles. OutRecordsReachTheCaller passes the same 4242 to
    // Sch_Get.
    EXPECT_EQ(4242, scheduleId);

    JBR_LOG_INFO log = Sent<JBR_LOG_INFO>(L"JBR_LOG_INFO");
    EXPECT_EQ(S_OK, m_control->Log_Add(&log)) << CalleeSaw();

    JBR_FILTER filter = Sent<JBR_FILTER>(L"JBR_FILTER");
    EXPECT_EQ(S_OK, m_settings->Settings_WriteFilter(&filter)) << CalleeSaw();

    EXPECT_EQ(S_OK, m_settings->put_Settings_DeviceId(Sent<SdsId>(L"SdsId"))) << CalleeSaw();
}

// Records passed out only come back whole; the caller's buffer is overwritten field by field.
TEST_F(RecordRoundTripTest, OutRecordsReachTheCaller)
{
    JBR_SCHEDULE schedule = Blank<JBR_SCHEDULE>();
    EXPECT_EQ(S_OK, m_control->Sch_Get(4242, &schedule));
    EXPECT_ANSWER(JBR_SCHEDULE, schedule);

    // The cursor is a plain LONG beside the record: 7 goes in and 8 must come back, so its way
    // back is checked too.
    LONG logId = 7;
    JBR_LOG_INFO log = Blank<JBR_LOG_INFO>();
    EXPECT_EQ(S_OK, m_control->Log_GetNext(&logId, &log));
    EXPECT_EQ(8, logId);
    EXPECT_ANSWER(JBR_LOG_INFO, log);

    // Held on the heap and freed by hand. The checks in between are EXPECTs, which do not leave
    // the function, so the delete is reached.
    JBR_DEVICES* devices = new JBR_DEVICES(Blank<JBR_DEVICES>());
    EXPECT_EQ(S_OK, m_control->Ctl_GetDevices(-1, devices));
    EXPECT_ANSWER(JBR_DEVICES, *devices);
    delete devices;

    JBR_ADDDEVICES add = Blank<JBR_ADDDEVICES>();
    EXPECT_EQ(S_OK, m_control->Sds_GetAddDeviceTypes(0, &add));
    EXPECT_ANSWER(JBR_ADDDEVICES, add);

    JBR_OEM_INFO oem = Blank<JBR_OEM_INFO>();
    EXPECT_EQ(S_OK, m_control->Ctl_GetOEMInfo(&oem));
    EXPECT_ANSWER(JBR_OEM_INFO, oem);

    JBR_OS_INFO os = Blank<JBR_OS_INFO>();
    EXPECT_EQ(S_OK, m_control->Ctl_GetOSInfo(&os));
    EXPECT_ANSWER(JBR_OS_INFO, os);

    SdsId id = Sent<SdsId>(L"SdsId");
    JBR_SESSIONINFO session = Blank<JBR_SESSIONINFO>();
    EXPECT_EQ(S_OK, m_control->Sds_GetSessionInfo(Sent<Instance>(L"Instance"), &id, &session)) << CalleeSaw();
    EXPECT_ANSWER(JBR_SESSIONINFO, session);

    SdsFind find = Blank<SdsFind>();
    EXPECT_EQ(S_OK, m_control->Sds_AllocateFind(&find));
    EXPECT_ANSWER(SdsFind, find);

    SdsId byValue = Blank<SdsId>();
    EXPECT_EQ(S_OK, m_settings->get_Settings_DeviceId(&byValue));
    EXPECT_ANSWER(SdsId, byValue);
}

// Searches and object queries: handles by value, a long path as wide text, two records out.
TEST_F(RecordRoundTripTest, ObjectRecordsAndLongPathsCross)
{
    // 4095 letters and the NUL make 4096 characters, far beyond MAX_PATH.
    const std::wstring path = vyxrec::PatternText(4095, kSeedIn);
    SdsId id = Sent<SdsId>(L"SdsId");
    SdsId found = Blank<SdsId>();
    JBR_OBJECTINFO object = Blank<JBR_OBJECTINFO>();
    EXPECT_EQ(S_OK, m_control->Sds_FindObjectFirst(Sent<SdsFind>(L"SdsFind"), Sent<SdsStore>(L"SdsStore"), &id,
                                                   path.c_str(), &found, &object))
        << CalleeSaw();
    EXPECT_ANSWER(SdsId, found);
    EXPECT_ANSWER(JBR_OBJECTINFO, object);

    // Both records are blanked again, because they still hold the right answer from the first
    // call. Without this, a second call that wrote nothing would pass.
    found = Blank<SdsId>();
    object = Blank<JBR_OBJECTINFO>();
    EXPECT_EQ(S_OK, m_control->Sds_GetObjectInfo(Sent<SdsStore>(L"SdsStore"), &id, path.c_str(), &found, &object))
        << CalleeSaw();
    EXPECT_ANSWER(SdsId, found);
    EXPECT_ANSWER(JBR_OBJECTINFO, object);
}

TEST_F(RecordRoundTripTest, NotifyTextsCrossBothWays)
{
    // The buffers are unsigned short as in the interface, hence the cast to wchar_t for the
    // comparison. Each holds 511 letters and the NUL.
    unsigned short p1[512], p2[512], p3[512];
    for (unsigned short* p : { p1, p2, p3 })
        vyxrec::FillText(p, 512, kSeedIn);
    LONG result = 0;
    EXPECT_EQ(S_OK, m_control->Ctl_Notify(5, p1, p2, p3, &result)) << CalleeSaw();
    EXPECT_EQ(0x12345678, result);
    int i = 0;
    for (unsigned short* p : { p1, p2, p3 }) {
        // All three texts go out with the same seed but return with seeds 23, 24 and 25, so texts
        // returned in the wrong order are seen.
        EXPECT_EQ(U8(vyxrec::PatternText(511, kSeedOut + i)), U8(reinterpret_cast<wchar_t*>(p))) << "text " << i;
        ++i;
    }
}

// The check itself: a record with one changed field is refused, and the field is named.
TEST_F(RecordRoundTripTest, ACalleeSeesAChangedField)
{
    JBR_SCHEDULE schedule = Sent<JBR_SCHEDULE>(L"JBR_SCHEDULE");
    // Flipping the lowest bit is sure to change the value whatever the pattern put there. Index 6
    // is the last day of the mask.
    schedule.dayOfWeekMask[6] ^= 1;
    LONG id = 0;
    EXPECT_EQ(E_INVALIDARG, m_control->Sch_Add(&schedule, &id));
    EXPECT_EQ("JBR_SCHEDULE.dayOfWeekMask[6]", CalleeSaw());
    // A fresh record restores the mask, so that the next report names only the text.
    schedule = Sent<JBR_SCHEDULE>(L"JBR_SCHEDULE");
    // Index 4094 is the last letter before the NUL at 4095, so this shows that the callee compares
    // the text to its very end. The pattern consists of letters, so '#' always differs.
    schedule.scriptPath[4094] = L'#';
    EXPECT_EQ(E_INVALIDARG, m_control->Sch_Add(&schedule, &id));
    EXPECT_EQ("JBR_SCHEDULE.scriptPath[4094]", CalleeSaw());
}

// The service's own engine answers: no doubles are needed, only the service the fixture starts.
class EngineRecordTest : public vyxtest::ServiceTest
{
};

// The service's own engine: its OEM record comes across with every field as the product defines it.
TEST_F(EngineRecordTest, EngineOemRecordCrossesWithEveryField)
{
    ComRef<IControl> control;
    ASSERT_EQ(S_OK, vyxtest::CreateLocal(CLSID_BControl, &control));
    JBR_OEM_INFO remote = Blank<JBR_OEM_INFO>();
    ASSERT_EQ(S_OK, control->Ctl_GetOEMInfo(&remote));
    // The expected record is built in this process by GetOEMDataTCHAR and compared with the one
    // the service sent, so no pattern is involved.
    JBR_OEM_INFO local = {};
    GetOEMDataTCHAR(&local);
    EXPECT_EQ("", vyxrec::Diff(L"JBR_OEM_INFO", &local, &remote, sizeof(local)));
}

// The service's own engine keeps a schedule: every field it stores comes back as sent, texts filled
// to the end of their arrays; the fields the scheduler owns come back as it sets them.
TEST_F(EngineRecordTest, EngineStoresAndReturnsAScheduleWithEveryField)
{
    ComRef<IControl> control;
    ASSERT_EQ(S_OK, vyxtest::CreateLocal(CLSID_BControl, &control));
    JBR_SCHEDULE sent = Sent<JBR_SCHEDULE>(L"JBR_SCHEDULE");
    // Values the engine accepts; disabled (flag 1), so that it never runs.
    sent.id = 0;
    sent.startTime = 4102444800LL;  // 2100-01-01
    sent.schMode = 3;
    sent.schFlags = 1;
    sent.intervalMinutes = 17;
    sent.intervalSeconds = 42;
    sent.intervalHours = 5;
    sent.intervalDays = 3;
    // An uneven mask, so that shifted or reversed days do not compare equal.
    const int days[7] = { 1, 0, 1, 1, 0, 0, 1 };
    for (int i = 0; i < 7; ++i)
        sent.dayOfWeekMask[i] = days[i];
    sent.intervalWeeks = 2;
    sent.intervalMonths = 4;
    sent.dayNumber = 28;
    sent.timeoutSecTicks = 900;
    LONG id = 0;
    ASSERT_EQ(S_OK, control->Sch_Add(&sent, &id));
    ASSERT_GT(id, 0);

    JBR_SCHEDULE back = Blank<JBR_SCHEDULE>();
    EXPECT_EQ(S_OK, control->Sch_Get(id, &back));
    // The expectation starts from what was sent, and only the fields the engine sets itself are
    // replaced. A field missing from this list must therefore come back unchanged.
    JBR_SCHEDULE expected = sent;
    expected.id = id;
    expected.schStatus = 2;  // disabled
    expected.lastrun = 0;
    expected.lastStatus = 0;
    expected.lastLogId = 0;
    expected.totalMissed = 0;
    EXPECT_EQ("", vyxrec::Diff(L"JBR_SCHEDULE", &expected, &back, sizeof(back)));
    EXPECT_EQ(S_OK, control->Sch_Delete(id));
}

// The engine keeps a log record: every field comes back through the log list.
TEST_F(EngineRecordTest, EngineStoresAndReturnsALogWithEveryField)
{
    ComRef<IControl> control;
    ASSERT_EQ(S_OK, vyxtest::CreateLocal(CLSID_BControl, &control));
    JBR_LOG_INFO sent = Sent<JBR_LOG_INFO>(L"JBR_LOG_INFO");
    // The process id keeps records of different runs apart. Process 123456 gives 1509949440 +
    // 23456 = 1509972896, and the largest possible sum, 1510049439, still fits a 32-bit long.
    sent.logId = 0x5A000000 + static_cast<long>(GetCurrentProcessId() % 100000);
    sent.jobType = 1;
    sent.numErrors = 2;
    sent.numWarnings = 3;
    sent.numInfo = 4;
    // The four counters need more than 32 bits and differ in their low halves as well, so a cut or
    // swapped value shows: 0x123456789A cut to 32 bits would be 0x3456789A.
    sent.files_finished = 0x123456789ALL;
    sent.bytes_finished = 0x23456789ABCLL;
    sent.files_selected = 0x3456789ABCDLL;
    sent.bytes_selected = 0x456789ABCDELL;
    sent.hasLogFile = 0;
    ASSERT_EQ(S_OK, control->Log_Add(&sent));

    LONG cursor = 0;
    JBR_LOG_INFO back = Blank<JBR_LOG_INFO>();
    bool found = false;
    // The log may hold other records, so the list is walked until the id turns up. The walk ends
    // at the first result other than S_OK, and the upper limit stops it if the cursor never
    // reaches an end.
    for (int i = 0; i < 100000 && !found; ++i) {
        // Blanked for each step, so that the record finally compared holds nothing left over from
        // the one before.
        back = Blank<JBR_LOG_INFO>();
        if (control->Log_GetNext(&cursor, &back) != S_OK)
            break;
        found = back.logId == sent.logId;
    }
    ASSERT_TRUE(found) << "log " << sent.logId << " not listed";
    EXPECT_EQ("", vyxrec::Diff(L"JBR_LOG_INFO", &sent, &back, sizeof(back)));
    EXPECT_EQ(S_OK, control->Log_Delete(sent.logId));
}

} // namespace
