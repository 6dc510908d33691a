// Tests an event logger by swapping its Windows calls for recording functions, then comparing what
// reached the message box, the debugger and the event log with what the flags asked for. The
// recorders are plain functions that find the running test's record through one global pointer,
// which the fixture sets before a test and clears after it. A logger subclass keeps what arrives
// at the hooks. A logger given flags at construction becomes the process-wide one, so it must be
// destroyed before its test ends. The tests at the end cover wrapping, tokens, templates and
// locking without the fixture.
#define KEST_THIS_FILE L"..\\Tests\\EventLogger_test"
#include <gtest/gtest.h>
#include "ErrorHandler/EventLogger.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <memory>
#include <string>
#include <vector>

using namespace KestException;

namespace {

// What left the logger through its Windows calls. Message boxes are only recorded, never shown;
// event sources and records go on to the real event log after being recorded.
struct Calls
{
    struct Box
    {
        HWND owner;
        std::wstring text;
        // Keeps a null caption apart from an empty one, since the recorder stores both as an empty
        // string.
        bool hasCaption;
        std::wstring caption;
        UINT style;
    };
    struct Record
    {
        HANDLE source;
        WORD type;
        WORD category;
        DWORD id;
        PSID user;
        std::vector<std::wstring> strings;
        // Filled with an explicit length, so zero bytes inside the raw data survive and can be
        // compared.
        std::string raw;
    };
    std::vector<Box> boxes;
    std::vector<std::wstring> debug;
    std::vector<Record> records;
    std::vector<std::wstring> registered;
    // Grows only when the registration is not refused, so it can be shorter than the list of
    // registered names.
    std::vector<HANDLE> registeredHandles;
    std::vector<HANDLE> deregistered;
    // Setting one of these two flags makes the matching recorder note the call and then fail with
    // ERROR_ACCESS_DENIED, without going on to Windows.
    bool refuseRegister = false;
    bool refuseReport = false;
};

// The recorders must have the signatures of the Windows calls, which leave no room for a context
// pointer, so they reach the record through this global. It does not own the record and is null
// outside a fixture test, so a recorder may run only between SetUp and TearDown.
Calls* g_calls = NULL;

int WINAPI RecordMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style)
{
    // A std::wstring cannot be built from a null pointer, so null becomes an empty string here and
    // in the other recorders.
    g_calls->boxes.push_back({owner, text ? text : L"", caption != NULL, caption ? caption : L"", style});
    return IDOK;
}

void WINAPI RecordDebugString(LPCWSTR text)
{
    g_calls->debug.push_back(text ? text : L"");
}

HANDLE WINAPI RecordRegister(LPCWSTR server, LPCWSTR source)
{
    g_calls->registered.push_back(source ? source : L"");
    // The name is already recorded at this point. The error set here is the one the logger is
    // expected to put in its message, as error = 0x00000005.
    if (g_calls->refuseRegister) {
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    HANDLE h = RegisterEventSourceW(server, source);
    g_calls->registeredHandles.push_back(h);
    return h;
}

BOOL WINAPI RecordDeregister(HANDLE source)
{
    g_calls->deregistered.push_back(source);
    return DeregisterEventSource(source);
}

BOOL WINAPI RecordReport(HANDLE source, WORD type, WORD category, DWORD id, PSID user, WORD count, DWORD rawSize,
                         LPCWSTR* strings, LPVOID raw)
{
    Calls::Record r{source, type, category, id, user, {}, {}};
    // The strings are copied because the pointers belong to the caller and need not stay valid
    // after this call returns.
    for (WORD i = 0; i < count; ++i)
        r.strings.push_back(strings[i]);
    // Without raw data the member stays empty, so the tests compare with an empty string whether
    // or not data was passed.
    if (raw)
        r.raw.assign(static_cast<const char*>(raw), rawSize);
    // Recorded before the refusal is looked at, so a test can see that a refused write was
    // attempted.
    g_calls->records.push_back(r);
    if (g_calls->refuseReport) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return ReportEventW(source, type, category, id, user, count, rawSize, strings, raw);
}

// A logger that keeps what reaches its hooks.
class HookLogger : public EventLogger
{
public:
    using EventLogger::EventLogger;
    std::vector<std::wstring> events;
    // This list and exceptionMessages grow together, so the same index in both belongs to the same
    // report.
    std::vector<std::wstring> exceptionTexts;
    std::vector<std::wstring> exceptionMessages;

protected:
    // The placeholder lets a test tell a null text from an empty one.
    void OnEvent(const wchar_t* text) override { events.push_back(text ? text : L"(null)"); }
    void OnException(Exception& e, const wchar_t* text) override
    {
        exceptionTexts.push_back(text ? text : L"(null)");
        exceptionMessages.push_back(e.GetMessage());
    }
};

// Event source keys live in the registry and outlast the process, so a fixed name could meet a key
// left by another run. The process id separates runs that overlap and the counter separates calls:
// process 4120 gives VyxLoggerTest-4120-1, then VyxLoggerTest-4120-2.
std::wstring UniqueSourceName()
{
    static int n = 0;
    return L"VyxLoggerTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n);
}

// Windows keeps the sources of the Application log under this key, relative to HKEY_LOCAL_MACHINE.
// The tests use the path both to inspect a registration and to delete it.
std::wstring SourceKeyPath(const std::wstring& name)
{
    return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + name;
}

// Removes the registration a test's logger leaves behind.
struct SourceKeyCleanup
{
    explicit SourceKeyCleanup(const std::wstring& n) : name(n), path(SourceKeyPath(n)) {}
    // Tests declare the cleanup before the logger. Locals are destroyed in reverse order, so the
    // logger closes its source first and the key is deleted afterwards.
    ~SourceKeyCleanup()
    {
        // With an empty name the path would be that of the Application log's own key, so nothing
        // may be deleted then.
        if (!name.empty())
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    }
    std::wstring name;
    std::wstring path;
};

// What the wrapper writes when it moves to a new line: a line feed and twenty spaces of
// indentation.
const std::wstring kBreak = L"\n" + std::wstring(20, L' ');

class EventLoggerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A leftover process-wide logger would make the next Initialize fail for the wrong reason.
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(nullptr, EventLogger::GetProcessLogger()) << "a logger of an earlier test is still process-wide";
        g_calls = &calls;
        EventLogger::SystemCalls seam;
        seam.messageBox = RecordMessageBox;
        seam.outputDebugString = RecordDebugString;
        seam.registerEventSource = RecordRegister;
        seam.deregisterEventSource = RecordDeregister;
        seam.reportEvent = RecordReport;
        // Installing a set of calls returns the one that was active, which TearDown needs to put
        // back.
        saved = EventLogger::SetSystemCalls(seam);
    }
    void TearDown() override
    {
        // The previous calls go back before the pointer is cleared, so no recorder can be reached
        // while g_calls is null.
        EventLogger::SetSystemCalls(saved);
        g_calls = NULL;
        // The locals of the test body are already destroyed here, so a process-wide logger created
        // in it must have unregistered itself and its reporter.
        EXPECT_EQ(nullptr, EventLogger::GetProcessLogger());
        EXPECT_EQ(nullptr, GetProcessReporter());
    }

    Calls calls;
    EventLogger::SystemCalls saved;
};

// The two helpers below store the source lines of their macros here, so the expected report does
// not depend on where the code sits in the file.
int g_raiseLine = 0;
int g_blockLine = 0;

void RaiseUnableToOpen()
{
    // The offset of one names the line directly below, so the raise must stay there. A line
    // inserted between them would make the expected report wrong.
    g_raiseLine = __LINE__ + 1;
    KEST_RAISE(UnableToOpenFile(L"C:\\jobs\\a.ini"));
}

// Gives the exception a trail of three events: the raise in the inner function, then the
// checkpoint and the rethrow made by the macro block here.
void PassThrough()
{
    // A checkpoint carries the line where its block begins, not the line of the handler, so the
    // line of KEST_TRY is the one to remember.
    g_blockLine = __LINE__ + 1;
    KEST_TRY
        RaiseUnableToOpen();
    KEST_CHECKPOINT
}

// Reduces the trail to its event kinds in stored order, which is newest first, so a whole history
// can be compared at once.
std::vector<int> Kinds(const Exception& e)
{
    std::vector<int> kinds;
    for (const ExceptionEvent& ev : e.GetEvents())
        kinds.push_back(ev.kind);
    return kinds;
}

} // namespace

// --- the process-wide logger ----------------------------------------------------------------------

TEST_F(EventLoggerTest, WithoutALoggerReportingDoesNothing)
{
    Exception e(L"m");
    EXPECT_NO_THROW(KestException::LogException(e, L"text"));
    // With no reporter installed the call must also leave the exception untouched: no event is
    // added to its trail and its message stays the same.
    EXPECT_TRUE(e.GetEvents().empty());
    EXPECT_EQ(L"m", e.GetMessage());
    EXPECT_TRUE(calls.boxes.empty() && calls.debug.empty() && calls.records.empty());
}

TEST_F(EventLoggerTest, InitializedLoggerReceivesTheErrorModelsReports)
{
    {
        // Flags of zero switch off the event log, the debugger and the message box, so only the
        // hooks show that a report arrived.
        HookLogger logger(L"VyxTest", 0, 0, NULL, NULL, 0);
        ASSERT_EQ(&logger, EventLogger::GetProcessLogger());
        ASSERT_NE(nullptr, GetProcessReporter());

        ProcessesException e(L"worker died");
        KestException::LogException(e, L"while stopping");
        UnhandledException u;
        ReportUnexpectedFailure(u, L"..\\FileSystem\\Directories", 300, 305);

        ASSERT_EQ(2u, logger.exceptionTexts.size());
        EXPECT_EQ(L"while stopping", logger.exceptionTexts[0]);
        EXPECT_EQ(L"worker died", logger.exceptionMessages[0]);
        EXPECT_EQ(L"FileSystem\\Directories(305) unexpected failure", logger.exceptionTexts[1]);
        EXPECT_EQ(L"Caught an unhandled exception", logger.exceptionMessages[1]);
    }
    // Destruction has to clear both the logger pointer and the reporter. If the reporter stayed,
    // the LogException call below would go to a destroyed object.
    EXPECT_EQ(nullptr, EventLogger::GetProcessLogger());
    EXPECT_EQ(nullptr, GetProcessReporter()) << "the destroyed logger left the reporter in place";
    Exception after(L"late");
    EXPECT_NO_THROW(KestException::LogException(after, L"x"));
}

TEST_F(EventLoggerTest, SecondInitializeIsRefusedAndChangesNothing)
{
    HookLogger first(L"VyxTest", 2, 2, NULL, NULL, 0);
    HookLogger second(L"Other", NULL);
    // Both kinds of logger are tried: one that was never process-wide, and the one that already
    // is.
    for (EventLogger* logger : {static_cast<EventLogger*>(&second), static_cast<EventLogger*>(&first)}) {
        const DWORD flagsBefore = logger->GetExceptionReportFlags();
        try {
            logger->Initialize(NULL, 7, 7, 9);
            FAIL() << "second Initialize accepted";
        } catch (AssertionFailed0& e) {
            EXPECT_EQ(L"assertion violation for expression 'm_pEventLogger == NULL'", e.GetMessage());
            ASSERT_FALSE(e.GetEvents().empty());
            // The newest event names the logger's own source file, which shows that the refusal is
            // raised inside Initialize.
            EXPECT_EQ(L"ErrorHandler\\EventLogger", e.GetEvents().front().file);
        }
        // The flags are 0 for the second logger and 2 for the first. An Initialize that stored its
        // arguments before checking would leave 7 in either.
        EXPECT_EQ(flagsBefore, logger->GetExceptionReportFlags());
        EXPECT_EQ(&first, EventLogger::GetProcessLogger());
    }
    EXPECT_TRUE(calls.debug.empty()) << "a refused second Initialize is not announced as a failed creation";
}

TEST_F(EventLoggerTest, DestroyingAnotherLoggerLeavesTheProcessWideOneInPlace)
{
    HookLogger processWide(L"VyxTest", 0, 0, NULL, NULL, 0);
    {
        // Its destructor must compare itself with the process-wide logger before clearing
        // anything, or destroying this short-lived object would silence the other one.
        HookLogger plain(L"Plain", NULL);
    }
    {
        // A logger whose Initialize failed is not the process-wide one either.
        HookLogger failed(L"Failed", NULL);
        EXPECT_THROW(failed.Initialize(NULL, 0, 0, 0), AssertionFailed0);
    }
    EXPECT_EQ(&processWide, EventLogger::GetProcessLogger());
    Exception e(L"still reported");
    KestException::LogException(e, L"after");
    ASSERT_EQ(1u, processWide.exceptionTexts.size()) << "process-wide reporting was switched off";
    EXPECT_EQ(L"after", processWide.exceptionTexts[0]);
}

TEST_F(EventLoggerTest, PlainLoggerReportsThroughItsHooksOnly)
{
    // The short constructor does not check the window, so an invented handle will do. It also
    // registers nothing and leaves all flags at zero.
    HookLogger plain(L"Plain", reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(nullptr, EventLogger::GetProcessLogger());
    EXPECT_EQ(0u, plain.GetExceptionReportFlags());
    EXPECT_EQ(0u, plain.GetEventFlags());
    EXPECT_EQ(nullptr, plain.GetEventSource());

    EXPECT_TRUE(plain.LogEvent(EVENTLOG_INFORMATION_TYPE, L"job %1!s! done", L"nightly"));
    ProcessesException e(L"boom");
    plain.LogException(e, L"ctx");

    // The wrapper puts a space after each word and ends the text with a line feed, which explains
    // the blank before \n.
    EXPECT_EQ(std::vector<std::wstring>{L"job nightly done \n"}, plain.events);
    EXPECT_EQ(std::vector<std::wstring>{L"ctx"}, plain.exceptionTexts);
    EXPECT_TRUE(calls.boxes.empty());
    EXPECT_TRUE(calls.debug.empty());
    EXPECT_TRUE(calls.records.empty());
    EXPECT_TRUE(calls.registered.empty());
}

// --- Initialize -------------------------------------------------------------------------------------

TEST_F(EventLoggerTest, MessageFileRegistersTheSourceAndItsRegistryValues)
{
    const std::wstring name = UniqueSourceName();
    SourceKeyCleanup cleanup(name);
    // The variable is expected to stay unexpanded in the registry, which is why the value type
    // checked below is REG_EXPAND_SZ.
    const wchar_t* messageFile = L"%SystemRoot%\\System32\\vyxmsg.dll";
    HANDLE source = NULL;
    {
        HookLogger logger(name.c_str(), 1, 3, messageFile, NULL, 0xC0000123);
        EXPECT_EQ(&logger, EventLogger::GetProcessLogger());
        ASSERT_EQ(std::vector<std::wstring>{name}, calls.registered);
        source = logger.GetEventSource();
        ASSERT_NE(nullptr, source);
        EXPECT_EQ(calls.registeredHandles.front(), source);
        EXPECT_EQ(0xC0000123u, logger.GetExceptionEventId());
        EXPECT_EQ(1u, logger.GetExceptionReportFlags());
        EXPECT_EQ(3u, logger.GetEventFlags());
    }
    // Closing the handle and removing the registration are separate: the logger does the first,
    // while the registry key is still there afterwards and is read below.
    EXPECT_EQ(std::vector<HANDLE>{source}, calls.deregistered) << "the source is deregistered on destruction";

    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, cleanup.path.c_str(), 0, KEY_QUERY_VALUE, &key))
        << "the registration stays after the logger: " << testing::PrintToString(cleanup.path);
    wchar_t file[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof(file);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"EventMessageFile", NULL, &type, reinterpret_cast<BYTE*>(file), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    EXPECT_EQ(std::wstring(messageFile), std::wstring(file));
    DWORD types = 0;
    // The size is both input and output, counted in bytes. The previous query overwrote it with
    // the length of the stored string, so it must be set again.
    size = sizeof(types);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"TypesSupported", NULL, &type, reinterpret_cast<BYTE*>(&types), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    // Seven is the sum of the error, warning and information types, 1 + 2 + 4.
    EXPECT_EQ(7u, types);
    RegCloseKey(key);
}

TEST_F(EventLoggerTest, WithoutMessageFileNothingIsRegistered)
{
    HookLogger logger(L"VyxTest", 1, 1, NULL, NULL, 77);
    EXPECT_EQ(&logger, EventLogger::GetProcessLogger());
    EXPECT_TRUE(calls.registered.empty());
    EXPECT_EQ(nullptr, logger.GetEventSource());
    EXPECT_EQ(0u, logger.GetExceptionEventId()) << "the event id belongs to a registered source";
    // Flag 1 asks for the event log, but without a message file no source was opened, so the
    // result is false although the hook has already been called.
    EXPECT_FALSE(logger.LogEvent(EVENTLOG_ERROR_TYPE, L"lost")) << "the event log was asked for but there is no source";
    EXPECT_EQ(std::vector<std::wstring>{L"lost \n"}, logger.events) << "the hook still sees the event";
}

TEST_F(EventLoggerTest, OverlongNameSkipsTheRegistryButRegistersTheSource)
{
    // The key path in front of the name is 55 characters long, so the whole path comes to 305,
    // beyond the limit of 255. The source itself is still opened, because only the registry step
    // is skipped.
    const std::wstring name(250, L'n');
    HookLogger logger(name.c_str(), 1, 1, L"C:\\msg.dll", NULL, 5);
    EXPECT_NE(nullptr, logger.GetEventSource());
    HKEY key = NULL;
    const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SourceKeyPath(name).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (rc == ERROR_SUCCESS)
        RegCloseKey(key);
    EXPECT_NE(ERROR_SUCCESS, rc) << "a key path over 255 characters was created";
}

TEST_F(EventLoggerTest, FailedCreationIsAnnouncedCleanedUpAndRethrown)
{
    struct Case
    {
        const char* what;
        std::wstring name;
        bool refuseRegister;
        HWND owner;
        std::wstring messageStart;
        // Tells whether a source was opened before the failure, and so whether the logger must
        // close one while cleaning up.
        bool registers;
    };
    // The cases follow the order of the steps. An empty name fails before a source is asked for, a
    // refused source leaves nothing to close, and a bad owner is found only after the source is
    // open.
    const Case cases[] = {
        {"empty name", L"", false, NULL, L"precondition failed for expression 'm_appName.size() > 0'", false},
        {"source refused", UniqueSourceName(), true, NULL, L"Function: RegisterEventSource, error = 0x00000005", false},
        {"owner not a window", UniqueSourceName(), false, reinterpret_cast<HWND>(0x7ff1234), L"Handle is not a window", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SourceKeyCleanup cleanup(c.name);
        // The assignment replaces the contents of the same object, so g_calls still points to it.
        calls = Calls();
        calls.refuseRegister = c.refuseRegister;
        try {
            // Exception flag 4 asks for message boxes, and that is what makes the constructor look
            // at the owner window.
            HookLogger logger(c.name.c_str(), 4, 0, L"C:\\msg.dll", c.owner, 1);
            ADD_FAILURE() << "created";
        } catch (Exception& e) {
            EXPECT_EQ(0u, e.GetMessage().find(c.messageStart)) << testing::PrintToString(e.GetMessage());
            // The announcement arrives as three strings, a heading, the message and a line end,
            // although the flags do not ask for debugger output.
            ASSERT_EQ(3u, calls.debug.size());
            EXPECT_EQ(L"\r\nFailed to create EventLogger!\r\n", calls.debug[0]);
            EXPECT_EQ(e.GetMessage(), calls.debug[1]);
            EXPECT_EQ(L"\r\n", calls.debug[2]);
            // Read from newest to oldest: the rethrow, which is stored as another Thrown event,
            // the checkpoint before it, and the original raise.
            const std::vector<int> expectedKinds = {ExceptionEvent::Thrown, ExceptionEvent::Checkpointed, ExceptionEvent::Thrown};
            EXPECT_EQ(expectedKinds, Kinds(e)) << "raised, then checkpointed and rethrown";
            for (const ExceptionEvent& ev : e.GetEvents())
                EXPECT_EQ(L"ErrorHandler\\EventLogger", ev.file);
        }
        EXPECT_EQ(nullptr, EventLogger::GetProcessLogger());
        EXPECT_EQ(nullptr, GetProcessReporter());
        if (c.registers) {
            ASSERT_EQ(1u, calls.registeredHandles.size());
            EXPECT_EQ(calls.registeredHandles, calls.deregistered) << "the opened source is deregistered again";
        } else {
            EXPECT_TRUE(calls.deregistered.empty());
        }
    }
}

TEST_F(EventLoggerTest, OwnerIsCheckedOnlyWhenMessageBoxesAreAsked)
{
    const HWND notAWindow = reinterpret_cast<HWND>(0x7ff1234);
    {
        // Flags of 3 select the event log and the debugger for both reports and events. Bit 4 is
        // in neither, so the bad handle goes unnoticed.
        HookLogger logger(L"VyxTest", 3, 3, NULL, notAWindow, 0);
        EXPECT_EQ(&logger, EventLogger::GetProcessLogger());
    }
    {
        // Here only the event flags ask for message boxes, so the owner has to be a real window.
        // The desktop window always exists.
        HookLogger logger(L"VyxTest", 0, 4, NULL, GetDesktopWindow(), 0);
        EXPECT_EQ(&logger, EventLogger::GetProcessLogger());
    }
    {
        HookLogger logger(L"VyxTest", 4, 0, NULL, NULL, 0);
        EXPECT_EQ(&logger, EventLogger::GetProcessLogger()) << "no owner at all is fine";
    }
}

// --- the exception report ---------------------------------------------------------------------------

TEST_F(EventLoggerTest, ReportListsTheChainUnderTheInnermostIdentifier)
{
    HookLogger logger(L"VyxTest", NULL);
    // The chain is built from the inside out, with each new exception taking the earlier one as
    // its cause. The report lists it the other way round, but takes the identifier in its title,
    // Base:15, from this innermost one.
    FileDoesNotExist innermost(L"C:\\x");
    innermost.AddThrown(L"..\\FileSystem\\Files", 7);
    UnableToOpenFile middle(innermost, L"C:\\x");
    middle.AddThrown(L"..\\FileSystem\\Files", 20);
    middle.AddCheckpoint(L"..\\FileSystem\\Files", 18);
    ServiceException outer(middle, L"start failed");
    outer.AddThrown(L"..\\Service\\Module", 99);

    const std::wstring body =
        L"ServiceException : start failed\r\n"
        L"    --> THROWN FROM  Service\\Module(99)\r\n"
        L"CAUSED BY UnableToOpenFile : Unable to open file 'C:\\x'\r\n"
        L"    --> CHECKPOINTED AT  FileSystem\\Files(18)\r\n"
        L"    --> THROWN FROM  FileSystem\\Files(20)\r\n"
        L"CAUSED BY FileDoesNotExist : The file 'C:\\x' does not exist.\r\n"
        L"    --> THROWN FROM  FileSystem\\Files(7)\r\n";
    EXPECT_EQ(L"Exception 'Base:15'\r\n(while starting)\r\n\r\n" + body, logger.FormatExceptionReport(outer, L"while starting"));
    // An empty context and a null one give the same report, with no line in parentheses.
    EXPECT_EQ(L"Exception 'Base:15'\r\n\r\n" + body, logger.FormatExceptionReport(outer, L""));
    EXPECT_EQ(L"Exception 'Base:15'\r\n\r\n" + body, logger.FormatExceptionReport(outer, NULL));
}

TEST_F(EventLoggerTest, ReportLabelsRethrownCheckpointedAndThrownNewestFirst)
{
    HookLogger logger(L"VyxTest", NULL);
    try {
        PassThrough();
        FAIL() << "nothing thrown";
    } catch (Exception& e) {
        // The helpers do not store the rethrow line, so it is read from the newest event. The test
        // therefore checks how this number is printed, not its value.
        const int handlerLine = e.GetEvents().front().line;
        const std::wstring expected =
            L"Exception 'Base:18'\r\n\r\n"
            L"UnableToOpenFile : Unable to open file 'C:\\jobs\\a.ini'\r\n"
            L"    --> RETHROWN FROM  Tests\\EventLogger_test(" + std::to_wstring(handlerLine) + L")\r\n"
            L"    --> CHECKPOINTED AT  Tests\\EventLogger_test(" + std::to_wstring(g_blockLine) + L")\r\n"
            L"    --> THROWN FROM  Tests\\EventLogger_test(" + std::to_wstring(g_raiseLine) + L")\r\n";
        EXPECT_EQ(expected, logger.FormatExceptionReport(e, NULL));
    }

    Exception odd(L"m");
    odd.AddThrown(L"f", 1);
    // The events are exposed as const, so the cast is needed to plant a kind outside the known
    // ones and reach the fallback label. The title shows ':0' because a plain Exception has no
    // category name or number.
    const_cast<ExceptionEvent&>(odd.GetEvents().front()).kind = 9;
    EXPECT_EQ(L"Exception ':0'\r\n\r\nException : m\r\n    --> UNKNOWN EVENT AT  f(1)\r\n", logger.FormatExceptionReport(odd, NULL));
}

TEST_F(EventLoggerTest, ReportLeavesOutWhatDoesNotFitAndKeepsTheRest)
{
    HookLogger logger(L"VyxTest", NULL);

    // A cause line too long for the rest of the buffer is left out; the cause's events still follow.
    ProcessesException inner(std::wstring(7000, L'c').c_str());
    inner.AddThrown(L"..\\Inner\\File", 5);
    ProcessesException outer(inner, L"outer");
    outer.AddThrown(L"..\\Outer\\File", 6);
    const std::wstring report = logger.FormatExceptionReport(outer, NULL);
    EXPECT_EQ(L"Exception 'Processes:28'\r\n\r\n"
              L"ProcessesException : outer\r\n"
              L"    --> THROWN FROM  Outer\\File(6)\r\n"
              L"    --> THROWN FROM  Inner\\File(5)\r\n",
              report);

    // A trail longer than the buffer: the report stops at whole lines within it.
    Exception many(L"many");
    for (int i = 0; i < 400; ++i)
        many.AddCheckpoint(L"..\\Some\\Routine", i);
    const std::wstring full = logger.FormatExceptionReport(many, NULL);
    EXPECT_LT(full.size(), static_cast<size_t>(EventLogger::BufferSize));
    // A line of this trail takes 44 characters at most, so a buffer filled with whole lines has
    // less than one line left over. The margin of 60 allows for that.
    EXPECT_GT(full.size(), static_cast<size_t>(EventLogger::BufferSize) - 60) << "the buffer was not used up";
    EXPECT_EQ(L"\r\n", full.substr(full.size() - 2));
    // The newest checkpoint, 399, comes first, so it is the oldest events that are lost when the
    // space runs out.
    EXPECT_EQ(0u, full.find(L"Exception ':0'\r\n\r\nException : many\r\n    --> CHECKPOINTED AT  Some\\Routine(399)\r\n"));

    // Without its first piece there is no report at all.
    Exception e(L"m");
    // The title and the context form the first piece. With 7000 characters of context it does not
    // fit, and the result is empty instead of a body without a title.
    EXPECT_EQ(L"", logger.FormatExceptionReport(e, std::wstring(7000, L't').c_str()));
}

// --- routing ------------------------------------------------------------------------------------------

TEST_F(EventLoggerTest, ExceptionReportsGoWhereTheFlagsSay)
{
    // Bit 1 selects the event log, bit 2 the debugger and bit 4 the message box. The value 8 has
    // none of these bits, so it must produce no output, just as 0 does.
    for (DWORD flags : {0u, 1u, 2u, 4u, 7u, 8u}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        const std::wstring name = UniqueSourceName();
        SourceKeyCleanup cleanup(name);
        calls = Calls();
        HookLogger logger(name.c_str(), flags, 0, L"C:\\msg.dll", NULL, 0xC0000042);
        ProcessesException e(L"copy failed");
        e.AddThrown(L"..\\Jobs\\Copy", 3);
        // Formatted separately first, so the same text can be expected at each output.
        const std::wstring report = logger.FormatExceptionReport(e, L"nightly");
        logger.LogException(e, L"nightly");

        ASSERT_EQ((flags & 1) ? 1u : 0u, calls.records.size());
        if (flags & 1) {
            const Calls::Record& r = calls.records[0];
            EXPECT_EQ(logger.GetEventSource(), r.source);
            EXPECT_EQ(EVENTLOG_ERROR_TYPE, r.type);
            EXPECT_EQ(0, r.category);
            EXPECT_EQ(0xC0000042u, r.id);
            EXPECT_EQ(nullptr, r.user);
            // The whole report travels as a single insertion string, line breaks included.
            EXPECT_EQ(std::vector<std::wstring>{report}, r.strings);
            EXPECT_EQ("", r.raw);
        }
        ASSERT_EQ((flags & 4) ? 1u : 0u, calls.boxes.size());
        if (flags & 4) {
            EXPECT_EQ(nullptr, calls.boxes[0].owner);
            EXPECT_EQ(report, calls.boxes[0].text);
            EXPECT_FALSE(calls.boxes[0].hasCaption) << "the system's default caption";
            // 0x1000 makes the box system modal and 0x10 adds the error icon.
            EXPECT_EQ(0x1010u, calls.boxes[0].style);
        }
        EXPECT_EQ((flags & 2) ? std::vector<std::wstring>{report} : std::vector<std::wstring>{}, calls.debug);
        EXPECT_EQ(std::vector<std::wstring>{L"nightly"}, logger.exceptionTexts) << "the hook is always called";
    }
}

TEST_F(EventLoggerTest, EventsAreFormattedWrappedAndRouted)
{
    const std::wstring name = UniqueSourceName();
    SourceKeyCleanup cleanup(name);
    // The exception flags are 0 and the event flags 7, so output here shows that events follow
    // their own set of flags.
    HookLogger logger(name.c_str(), 0, 7, L"C:\\msg.dll", NULL, 0);
    EXPECT_TRUE(logger.LogEvent(EVENTLOG_WARNING_TYPE, L"Disk %1!s! has %2!d! MB free", L"C:", 12))
        << "the real event log accepts the record";
    const std::wstring wrapped = L"Disk C: has 12 MB free \n";
    ASSERT_EQ(1u, calls.boxes.size());
    EXPECT_EQ(wrapped, calls.boxes[0].text);
    // Events bring their own caption, unlike exception reports, which pass none.
    EXPECT_EQ(L"System Event", calls.boxes[0].caption);
    EXPECT_EQ(0x1030u, calls.boxes[0].style);
    EXPECT_EQ(std::vector<std::wstring>{wrapped}, calls.debug);
    EXPECT_EQ(std::vector<std::wstring>{wrapped}, logger.events);
    ASSERT_EQ(1u, calls.records.size());
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, calls.records[0].type);
    EXPECT_EQ(0, calls.records[0].category);
    EXPECT_EQ(EventLogger::DefaultEventId, calls.records[0].id);
    EXPECT_EQ(std::vector<std::wstring>{wrapped}, calls.records[0].strings);
    EXPECT_EQ("", calls.records[0].raw);
}

TEST_F(EventLoggerTest, EventFormsCarryTheirIdAndRawData)
{
    const std::wstring name = UniqueSourceName();
    SourceKeyCleanup cleanup(name);
    HookLogger logger(name.c_str(), 0, 1, L"C:\\msg.dll", NULL, 0);
    // The middle byte is zero, so a copy that treated the data as a C string would stop after one
    // byte.
    const char raw[] = {'\x01', '\x00', '\x7f'};
    EXPECT_TRUE(logger.LogEvent(EVENTLOG_INFORMATION_TYPE, L"plain"));
    EXPECT_TRUE(logger.LogEvent(EVENTLOG_INFORMATION_TYPE, raw, 3, L"raw %1!s!", L"r"));
    // The arguments after the type choose the form: a number is an event id, while a pointer and a
    // size are raw data. The template and its inserts come last.
    EXPECT_TRUE(logger.LogEvent(EVENTLOG_ERROR_TYPE, 0x40000007u, L"id %1!d!", 7));
    EXPECT_TRUE(logger.LogEvent(EVENTLOG_WARNING_TYPE, 0x40000008u, raw, 2, L"both"));
    ASSERT_EQ(4u, calls.records.size());
    // The two forms without an id are recorded under the default one. The raw strings are built
    // with explicit lengths because of the zero byte.
    struct { WORD type; DWORD id; std::wstring text; std::string raw; } expected[] = {
        {EVENTLOG_INFORMATION_TYPE, 0xC0000000u, L"plain \n", ""},
        {EVENTLOG_INFORMATION_TYPE, 0xC0000000u, L"raw r \n", std::string(raw, 3)},
        {EVENTLOG_ERROR_TYPE, 0x40000007u, L"id 7 \n", ""},
        {EVENTLOG_WARNING_TYPE, 0x40000008u, L"both \n", std::string(raw, 2)},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(expected[i].type, calls.records[i].type);
        EXPECT_EQ(expected[i].id, calls.records[i].id);
        EXPECT_EQ(std::vector<std::wstring>{expected[i].text}, calls.records[i].strings);
        EXPECT_EQ(expected[i].raw, calls.records[i].raw);
    }
}

TEST_F(EventLoggerTest, EventResultIsFalseOnlyWhenFormattingOrTheEventLogFails)
{
    const std::wstring name = UniqueSourceName();
    SourceKeyCleanup cleanup(name);
    HookLogger logger(name.c_str(), 0, 3, L"C:\\msg.dll", NULL, 0);

    // The cast selects the form that takes a template, as a bare NULL could also be read as a
    // number.
    EXPECT_FALSE(logger.LogEvent(EVENTLOG_ERROR_TYPE, static_cast<const wchar_t*>(NULL)));
    EXPECT_FALSE(logger.LogEvent(EVENTLOG_ERROR_TYPE, L"%1!s!", std::wstring(7000, L'x').c_str()))
        << "a text longer than the buffer is a formatting failure";
    EXPECT_TRUE(logger.events.empty()) << "nothing is reported when formatting fails";
    EXPECT_TRUE(calls.debug.empty());
    EXPECT_TRUE(calls.records.empty());

    // The source stays open and only the write fails, so this separates a failing event log from a
    // failing format, where nothing at all is sent out.
    calls.refuseReport = true;
    EXPECT_FALSE(logger.LogEvent(EVENTLOG_ERROR_TYPE, L"refused"));
    EXPECT_EQ(1u, calls.records.size());
    EXPECT_EQ(std::vector<std::wstring>{L"refused \n"}, logger.events) << "other outputs happen before the event log";
    EXPECT_EQ(std::vector<std::wstring>{L"refused \n"}, calls.debug);

    HookLogger hooksOnly(L"Hooks", NULL);
    calls.refuseReport = false;
    EXPECT_TRUE(hooksOnly.LogEvent(EVENTLOG_ERROR_TYPE, L"x")) << "no event log asked for: success";
}

TEST_F(EventLoggerTest, SystemErrorsGoToTheEventLogWithTheSystemText)
{
    // The text depends on the language of the system, so it is looked up at run time. It is
    // expected unchanged at the outputs, without the wrapping that events get.
    wchar_t systemText[2048] = {};
    ASSERT_NE(0u, FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_ACCESS_DENIED,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), systemText, 2048, NULL));
    // Neither value contains bit 1, yet a record is expected for both: the event flags steer only
    // the debugger and the message box here.
    for (DWORD flags : {0u, 6u}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        const std::wstring name = UniqueSourceName();
        SourceKeyCleanup cleanup(name);
        calls = Calls();
        HookLogger logger(name.c_str(), 0, flags, L"C:\\msg.dll", NULL, 0);
        EXPECT_TRUE(logger.LogSystemError(ERROR_ACCESS_DENIED));
        ASSERT_EQ(1u, calls.records.size()) << "written whatever the event flags";
        EXPECT_EQ(EVENTLOG_ERROR_TYPE, calls.records[0].type);
        EXPECT_EQ(EventLogger::SystemErrorEventId, calls.records[0].id);
        EXPECT_EQ(std::vector<std::wstring>{systemText}, calls.records[0].strings);
        EXPECT_EQ(std::vector<std::wstring>{systemText}, logger.events);
        if (flags & 4) {
            ASSERT_EQ(1u, calls.boxes.size());
            EXPECT_EQ(L"System Event", calls.boxes[0].caption);
            EXPECT_EQ(0x1010u, calls.boxes[0].style);
            EXPECT_EQ(systemText, calls.boxes[0].text);
        } else {
            EXPECT_TRUE(calls.boxes.empty());
        }
        EXPECT_EQ((flags & 2) ? std::vector<std::wstring>{systemText} : std::vector<std::wstring>{}, calls.debug);

        calls = Calls();
        EXPECT_FALSE(logger.LogSystemError(0x2BAD0123u)) << "a code without a system text";
        EXPECT_TRUE(calls.records.empty());
    }

    calls = Calls();
    HookLogger noSource(L"VyxTest", 0, 7, NULL, NULL, 0);
    // Without a source the call gives up before doing anything, so even the hook stays silent.
    // LogEvent differs: it calls the hook and then returns false.
    EXPECT_FALSE(noSource.LogSystemError(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(noSource.events.empty());
    EXPECT_TRUE(calls.boxes.empty());
}

TEST_F(EventLoggerTest, ReportStringsWritesAtMostSixteenStrings)
{
    HookLogger noSource(L"Plain", NULL);
    // The count is not passed, so a null pointer must end the array.
    const wchar_t* one[] = {L"a", NULL};
    EXPECT_FALSE(noSource.ReportStrings(one, 5u));
    EXPECT_TRUE(calls.records.empty());

    const std::wstring name = UniqueSourceName();
    SourceKeyCleanup cleanup(name);
    HookLogger logger(name.c_str(), 0, 0, L"C:\\msg.dll", NULL, 0);
    std::vector<std::wstring> texts;
    for (int i = 0; i < 20; ++i)
        texts.push_back(L"s" + std::to_wstring(i));
    std::vector<const wchar_t*> strings;
    // These pointers refer to the buffers inside texts, which must not be changed until the last
    // use of the array.
    for (const std::wstring& t : texts)
        strings.push_back(t.c_str());
    strings.push_back(NULL);

    EXPECT_TRUE(logger.ReportStrings(strings.data(), 0x123u));
    const char raw[] = "xyz";
    // A size of 3 leaves out the terminating zero of the literal, so exactly xyz is recorded.
    EXPECT_TRUE(logger.ReportStrings(one, EVENTLOG_WARNING_TYPE, 3, raw, 0x456u));
    calls.refuseReport = true;
    EXPECT_FALSE(logger.ReportStrings(one, 0x789u));

    ASSERT_EQ(3u, calls.records.size());
    // Twenty strings go in and s0 to s15 come out. The surplus is dropped without making the call
    // fail.
    EXPECT_EQ(std::vector<std::wstring>(texts.begin(), texts.begin() + 16), calls.records[0].strings);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, calls.records[0].type);
    EXPECT_EQ(0x123u, calls.records[0].id);
    EXPECT_EQ("", calls.records[0].raw);
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, calls.records[1].type);
    EXPECT_EQ(0x456u, calls.records[1].id);
    EXPECT_EQ("xyz", calls.records[1].raw);
    EXPECT_EQ(std::vector<std::wstring>{L"a"}, calls.records[1].strings);
}

TEST_F(EventLoggerTest, MessageBoxStyleFollowsTheEventType)
{
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    HookLogger logger(L"Plain", owner);
    // Errors and failed audits get the error icon, warnings the warning icon, information and
    // successful audits the information icon. The values 3, 0 and 32 match no single event type,
    // so only the system modal bit 0x1000 remains.
    struct { WORD type; UINT style; } cases[] = {
        {EVENTLOG_ERROR_TYPE, 0x1010}, {EVENTLOG_AUDIT_FAILURE, 0x1010}, {EVENTLOG_WARNING_TYPE, 0x1030},
        {EVENTLOG_INFORMATION_TYPE, 0x1040}, {EVENTLOG_AUDIT_SUCCESS, 0x1040}, {3, 0x1000}, {0, 0x1000}, {32, 0x1000},
    };
    for (const auto& c : cases) {
        calls.boxes.clear();
        // The result is whatever the message box call returned, here the IDOK of the recorder.
        EXPECT_EQ(IDOK, logger.ShowMessageBox(c.type, L"text", L"caption"));
        ASSERT_EQ(1u, calls.boxes.size());
        EXPECT_EQ(c.style, calls.boxes[0].style) << "type " << c.type;
        EXPECT_EQ(owner, calls.boxes[0].owner);
        EXPECT_EQ(L"text", calls.boxes[0].text);
        EXPECT_EQ(L"caption", calls.boxes[0].caption);
    }
}

// --- wrapping and tokens ----------------------------------------------------------------------------

TEST(EventLoggerWrap, WordsFillLinesOfNinetyColumns)
{
    const std::wstring w100(100, L'w');
    const std::wstring w89(89, L'v');
    const std::wstring w87(87, L'u');
    const std::wstring w86(86, L't');
    const std::wstring nine = L"abcdefghi";
    // A word stays on the line while the columns used, its length and one space come to less than
    // ninety. After "a " two columns are used, so 86 letters make 89 and stay, while 87 make 90
    // and move on. A word that needs ninety by itself gets a break on both sides. The closing line
    // feed appears only when there was a word.
    struct { const char* what; std::wstring in; std::wstring out; } cases[] = {
        {"two words", L"a b", L"a b \n"},
        {"line feed continues indented", L"a\nb", L"a " + kBreak + L"b \n"},
        {"empty", L"", L""},
        {"only a line feed", L"\n", kBreak},
        {"tabs and returns dropped", L"a\t\r  b", L"a b \n"},
        {"long word stands alone", w100, kBreak + w100 + L" " + kBreak + L"\n"},
        {"long word between others", L"x " + w100 + L" y", L"x " + kBreak + w100 + L" " + kBreak + L"y \n"},
        {"exact fit moves on", L"a " + w87, L"a " + kBreak + w87 + L" \n"},
        {"one column spare stays", L"a " + w86, L"a " + w86 + L" \n"},
        {"ninety columns needed", w89, kBreak + w89 + L" " + kBreak + L"\n"},
        {"eight words of ten columns per line",
         nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine,
         nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + nine + L" " + kBreak + nine + L" \n"},
    };
    for (const auto& c : cases) {
        // The old content shows that the output is replaced and not appended to.
        tstring out = L"old content";
        EventLogger::WrapText(out, c.in.c_str());
        EXPECT_EQ(c.out, out) << c.what;
    }
    tstring out = L"old";
    EventLogger::WrapText(out, NULL);
    EXPECT_EQ(L"", out);
}

TEST(EventLoggerWrap, OutputIsCutWhereTheBufferEnds)
{
    // Two thousand words of six characters, spaces included, make 12000 characters, more than the
    // buffer holds.
    std::wstring many;
    for (int i = 0; i < 2000; ++i)
        many += L"abcde ";
    tstring out;
    EventLogger::WrapText(out, many.c_str());
    // One place of the buffer is kept for the terminating zero.
    ASSERT_EQ(static_cast<size_t>(EventLogger::BufferSize) - 1, out.size());
    EXPECT_EQ(L"abcde abcde ", out.substr(0, 12));

    // A single endless word still gets its leading break. The cut then falls inside the word, so
    // the closing break and line feed are lost.
    EventLogger::WrapText(out, std::wstring(10000, L'x').c_str());
    ASSERT_EQ(static_cast<size_t>(EventLogger::BufferSize) - 1, out.size());
    EXPECT_EQ(kBreak, out.substr(0, kBreak.size()));
    EXPECT_EQ(std::wstring(out.size() - kBreak.size(), L'x'), out.substr(kBreak.size()));
}

TEST(WordTokenizerTokens, SeparatorsAreTokensOfTheirOwn)
{
    const wchar_t text[] = L"ab  c\td\r\n";
    WordTokenizer tokens(text);
    // Two spaces in a row give two tokens, so no character of the input disappears and the caller
    // decides what to skip.
    const std::vector<std::wstring> expected = {L"ab", L" ", L" ", L"c", L"\t", L"d", L"\r", L"\n"};
    ASSERT_EQ(expected.size(), tokens.Count());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], tokens.Token(i)) << "token " << i;
        // The expected answer is worked out from the token: it must be one character long and not
        // above the space character.
        EXPECT_EQ(expected[i].size() == 1 && expected[i][0] <= L' ', WordTokenizer::IsSeparator(tokens.Token(i))) << "token " << i;
    }
    EXPECT_EQ(nullptr, tokens.Token(expected.size()));
    EXPECT_EQ(std::wstring(L"ab  c\td\r\n"), text) << "the tokenizer works on its own copy";

    WordTokenizer trailing(L"x y");
    ASSERT_EQ(3u, trailing.Count());
    EXPECT_EQ(L"y", std::wstring(trailing.Token(2))) << "a word open at the end is the last token";

    EXPECT_FALSE(WordTokenizer::IsSeparator(L"a"));
    // A separator is exactly one character, so two spaces together do not count.
    EXPECT_FALSE(WordTokenizer::IsSeparator(L"  "));
    EXPECT_FALSE(WordTokenizer::IsSeparator(L""));
    EXPECT_FALSE(WordTokenizer::IsSeparator(NULL));
}

TEST(WordTokenizerTokens, CursorStopsWithNullAtBothEnds)
{
    WordTokenizer tokens(L"one two");
    // The cursor starts in front of the first token. Trying to go further back returns null and
    // does not move it, as the following Next shows.
    EXPECT_EQ(nullptr, tokens.Previous()) << "nothing before the first";
    EXPECT_EQ(L"one", std::wstring(tokens.Next()));
    EXPECT_EQ(L" ", std::wstring(tokens.Next()));
    EXPECT_EQ(L"two", std::wstring(tokens.Next()));
    EXPECT_EQ(nullptr, tokens.Next());
    EXPECT_EQ(nullptr, tokens.Next()) << "stays past the end";
    // Two calls past the end left the cursor just behind the last token, so one step back is
    // enough to reach it.
    EXPECT_EQ(L"two", std::wstring(tokens.Previous()));
    EXPECT_EQ(L" ", std::wstring(tokens.Previous()));
    EXPECT_EQ(L"one", std::wstring(tokens.Previous()));
    EXPECT_EQ(nullptr, tokens.Previous());
    EXPECT_EQ(L"one", std::wstring(tokens.Next()));

    // Null is taken as a text without tokens, and both directions return null at once.
    WordTokenizer empty(NULL);
    EXPECT_EQ(0u, empty.Count());
    EXPECT_EQ(nullptr, empty.Next());
    EXPECT_EQ(nullptr, empty.Previous());
}

TEST(EventLoggerTemplate, NumberedInsertsThroughTheSystemFormatter)
{
    wchar_t buffer[64];
    // Inserts are chosen by number, not by position, so the second argument comes first. The
    // result is the length without the terminator, five for abc-7.
    EXPECT_EQ(5, EventLogger::FormatTemplate(buffer, 64, L"%2!s!-%1!d!", 7, L"abc"));
    EXPECT_EQ(L"abc-7", std::wstring(buffer));
    // A doubled percent sign gives a single one, and an insert without a type is taken as a
    // string. The text 100% x has six characters.
    EXPECT_EQ(6, EventLogger::FormatTemplate(buffer, 64, L"100%% %1", L"x")) << "%% and %1 without a type";
    EXPECT_EQ(L"100% x", std::wstring(buffer));

    // The filling makes any write visible, so the refused calls can be shown to leave the buffer
    // alone.
    wmemset(buffer, L'Z', 64);
    EXPECT_EQ(0, EventLogger::FormatTemplate(NULL, 64, L"x"));
    EXPECT_EQ(0, EventLogger::FormatTemplate(buffer, 0, L"x"));
    EXPECT_EQ(0, EventLogger::FormatTemplate(buffer, 64, NULL));
    EXPECT_EQ(L'Z', buffer[0]) << "nothing written without buffer, size or template";

    // Six letters and a terminator need seven places and only four are offered. The text is not
    // shortened: the result is zero and the buffer holds an empty string.
    EXPECT_EQ(0, EventLogger::FormatTemplate(buffer, 4, L"abcdef"));
    EXPECT_EQ(L'\0', buffer[0]) << "a failed format leaves the buffer empty";
}

// --- concurrency ----------------------------------------------------------------------------------

namespace {

// Detects two threads inside the event hook at once. It counts the threads that have entered and
// not yet left, and notes an overlap whenever an entering thread is not the only one.
class OverlapLogger : public EventLogger
{
public:
    OverlapLogger() : EventLogger(L"Threads", NULL) {}
    volatile LONG inside = 0;
    volatile LONG overlaps = 0;
    volatile LONG count = 0;

protected:
    void OnEvent(const wchar_t*) override
    {
        if (InterlockedIncrement(&inside) != 1)
            InterlockedIncrement(&overlaps);
        // Gives up the rest of the time slice while still inside the hook, which makes an overlap
        // more likely to show if the logger does not serialize its events.
        Sleep(0);
        InterlockedIncrement(&count);
        InterlockedDecrement(&inside);
    }
};

// Has the signature that CreateThread needs and receives the logger as its parameter. Both threads
// share that one logger, which must outlive them.
DWORD WINAPI LogManyEvents(void* p)
{
    OverlapLogger* logger = static_cast<OverlapLogger*>(p);
    for (int i = 0; i < 200; ++i)
        logger->LogEvent(EVENTLOG_INFORMATION_TYPE, L"event %1!d!", i);
    return 0;
}

struct LockProbe
{
    CriticalSection* section;
    volatile LONG entered;
};

DWORD WINAPI EnterAndLeave(void* p)
{
    LockProbe* probe = static_cast<LockProbe*>(p);
    probe->section->Enter();
    // Set only after Enter has returned, so a value of 1 proves that this thread got the section.
    InterlockedExchange(&probe->entered, 1);
    probe->section->Leave();
    return 0;
}

} // namespace

TEST(EventLoggerThreads, EventsOfTwoThreadsDoNotInterleave)
{
    OverlapLogger logger;
    HANDLE threads[2];
    for (HANDLE& t : threads) {
        t = CreateThread(NULL, 0, LogManyEvents, &logger, 0, NULL);
        ASSERT_NE(nullptr, t);
    }
    // TRUE waits for both threads, so the counters below are final when they are read. The limit
    // of thirty seconds turns a deadlock into a failure.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 30000));
    for (HANDLE t : threads)
        CloseHandle(t);
    // Two threads log 200 events each, so a smaller number means that an event did not reach the
    // hook.
    EXPECT_EQ(400, logger.count);
    EXPECT_EQ(0, logger.overlaps) << "two hooks ran at the same time";
}

TEST(EventLoggerThreads, LockIsHeldForItsScopeAndReleasedByAnException)
{
    CriticalSection section;
    LockProbe probe = {&section, 0};
    // Declared outside the try block because the handle is still needed after the exception has
    // left it.
    HANDLE thread = NULL;
    try {
        // Lives in the try block, so the stack unwinding destroys it before the handler runs. That
        // is the release being tested.
        CriticalSectionLock lock(section);
        thread = CreateThread(NULL, 0, EnterAndLeave, &probe, 0, NULL);
        ASSERT_NE(nullptr, thread);
        // A timeout is the expected result: the thread is still blocked in Enter after 200
        // milliseconds. Finishing earlier would mean that the lock excluded nobody.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(thread, 200)) << "entered while the lock was held";
        EXPECT_EQ(0, probe.entered);
        throw std::runtime_error("leave the scope");
    } catch (const std::runtime_error&) {
    }
    ASSERT_NE(nullptr, thread);
    // With the section free the thread can finish, and waiting for it also makes reading the probe
    // below reliable.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000)) << "the lock was not released";
    EXPECT_EQ(1, probe.entered);
    CloseHandle(thread);
}
