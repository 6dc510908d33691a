#pragma once
// The process's reporter of exceptions and free-form events.
//
// A logger writes to up to three places, chosen by two flag words (one for exception reports, one
// for events): the Windows event log under an event source named after the application (bit 1), the
// debugger output (bit 2) and a modal message box (bit 4). The logger whose Initialize succeeds
// becomes the process-wide instance: KestException::LogException and ReportUnexpectedFailure reach
// it, and only it, until it is destroyed. Derived loggers override OnEvent and OnException to write
// their own files as well; a logger made with the (name, owner) constructor reports through those
// hooks alone.
//
//   KestException::EventLogger logger(L"VyxService", 1, 1, L"%SystemRoot%\\...\\msg.dll", NULL, 0xC0000100);
//   logger.LogEvent(EVENTLOG_INFORMATION_TYPE, L"Job %1!s! started", name);
#include "ErrorHandler/Exception.h"
#include "Strings/tstring.h"

#include <windows.h>
#include <cstdarg>
#include <vector>

// Owns a Windows critical section: zero-filled and initialised on construction, deleted on destruction.
class CriticalSection
{
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION m_section;
};

// Holds a CriticalSection for its scope, so every exit (exceptions included) leaves it.
class CriticalSectionLock
{
public:
    explicit CriticalSectionLock(CriticalSection& section);
    ~CriticalSectionLock();
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_section;
};

// Splits a text into tokens: every blank, tab, carriage return and line feed is a token of its own,
// the characters between them are word tokens. A separator token is the one-character text of that
// separator (IsSeparator tells it from a word, which never holds a separator).
// A cursor walks the tokens: Next gives null after the last, Previous null before the first.
class WordTokenizer
{
public:
    explicit WordTokenizer(const wchar_t* text);  // null is an empty text
    WordTokenizer(const WordTokenizer&) = delete;
    WordTokenizer& operator=(const WordTokenizer&) = delete;

    size_t Count() const { return m_tokens.size(); }
    const wchar_t* Token(size_t index) const { return index < m_tokens.size() ? m_tokens[index] : NULL; }
    const wchar_t* Next();
    const wchar_t* Previous();

    static bool IsSeparator(const wchar_t* token);

private:
    std::vector<wchar_t> m_copy;
    std::vector<const wchar_t*> m_tokens;
    ptrdiff_t m_cursor;  // -1 before the first token, Count() after the last
};

namespace KestException {

class EventLogger
{
public:
    enum Flags
    {
        ToEventLog = 1,
        ToDebugger = 2,
        ToMessageBox = 4,
    };
    enum { BufferSize = 6144, SystemTextSize = 2048 };
    static constexpr DWORD DefaultEventId = 0xC0000000;
    static constexpr DWORD SystemErrorEventId = 0xC0000001;

    // Stores name and owner and runs Initialize(messageFile, exceptionReportFlags, eventFlags,
    // exceptionEventId); its failures propagate.
    EventLogger(const wchar_t* appName, DWORD exceptionReportFlags, DWORD eventFlags,
                const wchar_t* messageFile, HWND owner, DWORD exceptionEventId);
    // A logger that registers nothing, has all flag bits off and is not the process-wide one.
    EventLogger(const wchar_t* appName, HWND owner);
    virtual ~EventLogger();
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

    // Registers the event source (and, with a message file, its registry values) and makes this
    // the process-wide logger. Raises AssertionFailed0 when one exists already.
    void Initialize(const wchar_t* messageFile, DWORD exceptionReportFlags, DWORD eventFlags, DWORD exceptionEventId);

    // The process-wide logger, null while there is none.
    static EventLogger* GetProcessLogger() { return m_pEventLogger; }

    void LogException(Exception& e, const wchar_t* text);
    tstring FormatExceptionReport(const Exception& e, const wchar_t* text) const;

    // Formats an event template with numbered inserts ("%1!s!"), wraps it and writes it where the
    // event flags say. True when formatted and, if the event log was asked for, written there.
    bool LogEventV(WORD type, const void* rawData, DWORD rawDataSize, DWORD eventId, const wchar_t* messageTemplate, va_list args);
    bool LogEvent(WORD type, const wchar_t* messageTemplate, ...);
    bool LogEvent(WORD type, const void* rawData, DWORD rawDataSize, const wchar_t* messageTemplate, ...);
    bool LogEvent(WORD type, DWORD eventId, const wchar_t* messageTemplate, ...);
    bool LogEvent(WORD type, DWORD eventId, const void* rawData, DWORD rawDataSize, const wchar_t* messageTemplate, ...);

    // Writes the system's text of an error code as an error event; true when the event log took it.
    bool LogSystemError(DWORD code);

    // Writes the strings of a null-terminated array (at most the first 16) as one event-log record.
    bool ReportStrings(const wchar_t* const* strings, DWORD eventId);  // error type, no raw data
    bool ReportStrings(const wchar_t* const* strings, WORD type, DWORD rawDataSize, const void* rawData, DWORD eventId);

    // Modal, system-modal message box owned by the owner window, icon by event type.
    int ShowMessageBox(WORD type, const wchar_t* text, const wchar_t* caption);
    static UINT MessageBoxStyle(WORD type);

    // Word-wraps to lines of at most 90 columns of words, continuation lines indented by 20 blanks.
    static void WrapText(tstring& output, const wchar_t* text);

    // Formats a template with numbered inserts through the system's message formatter. Returns the
    // characters written, or 0 with the buffer emptied when it fails; 0 without writing when buffer,
    // size or template is missing.
    static int FormatTemplate(wchar_t* buffer, size_t size, const wchar_t* messageTemplate, ...);
    static int FormatTemplateV(wchar_t* buffer, size_t size, const wchar_t* messageTemplate, va_list args);

    const tstring& GetAppName() const { return m_appName; }
    DWORD GetExceptionReportFlags() const { return m_exceptionReportFlags; }
    DWORD GetEventFlags() const { return m_eventFlags; }
    DWORD GetExceptionEventId() const { return m_exceptionEventId; }
    HANDLE GetEventSource() const { return m_eventSource; }
    HWND GetOwner() const { return m_owner; }

    // The Windows calls through which every output leaves the logger. The defaults are the real
    // ones; a test installs its own so that message boxes never wait for a click and records can be
    // read back. Returns the calls in place before.
    struct SystemCalls
    {
        int (WINAPI* messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
        void (WINAPI* outputDebugString)(LPCWSTR text);
        HANDLE (WINAPI* registerEventSource)(LPCWSTR server, LPCWSTR source);
        BOOL (WINAPI* deregisterEventSource)(HANDLE source);
        BOOL (WINAPI* reportEvent)(HANDLE source, WORD type, WORD category, DWORD eventId, PSID user,
                                   WORD stringCount, DWORD rawDataSize, LPCWSTR* strings, LPVOID rawData);
    };
    static SystemCalls RealSystemCalls();
    static SystemCalls SetSystemCalls(const SystemCalls& calls);

protected:
    // Called with the final text of every logged event.
    virtual void OnEvent(const wchar_t* text);
    // Called with every logged exception and its accompanying text.
    virtual void OnException(Exception& e, const wchar_t* text);

private:
    // Links the process-wide reporter of the error model to this logger.
    class ReporterLink : public ExceptionReporter
    {
    public:
        explicit ReporterLink(EventLogger& owner) : m_owner(owner) {}
        void LogException(Exception& e, const wchar_t* text) override { m_owner.LogException(e, text); }
    private:
        EventLogger& m_owner;
    };

    void DebugOutput(const wchar_t* text) const;

    DWORD m_exceptionReportFlags;
    DWORD m_eventFlags;
    HWND m_owner;
    HANDLE m_eventSource;
    tstring m_appName;
    DWORD m_exceptionEventId;
    CriticalSection m_lock;
    ReporterLink m_reporterLink;

    static EventLogger* m_pEventLogger;
};

} // namespace KestException
