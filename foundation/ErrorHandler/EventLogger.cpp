// Formats exceptions and events and sends them to the event log, the debugger, a message box and
// the hooks of derived loggers. An event passes from its template through the system formatter and
// the word wrapper to the outputs its flags select; an exception becomes a report of its cause
// chain, with separate flags. Initialize must succeed before a logger has an event source or
// becomes the process-wide one. Loggers share that process-wide place and the table of system
// calls, while a lock in each logger serialises LogException and LogEventV.
#define KEST_THIS_FILE L"..\\ErrorHandler\\EventLogger"
#include "ErrorHandler/EventLogger.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <cstdio>
#include <cwchar>

// --- CriticalSection ------------------------------------------------------------------------------

CriticalSection::CriticalSection()
{
    ZeroMemory(&m_section, sizeof(m_section));
    InitializeCriticalSection(&m_section);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(&m_section);
}

void CriticalSection::Enter()
{
    // Windows critical sections are recursive: a thread that already holds this one may enter
    // again, as long as each Enter is matched by a Leave. A hook called under the logger's lock
    // can therefore log again on the same thread.
    EnterCriticalSection(&m_section);
}

void CriticalSection::Leave()
{
    LeaveCriticalSection(&m_section);
}

CriticalSectionLock::CriticalSectionLock(CriticalSection& section)
    : m_section(section)
{
    m_section.Enter();
}

CriticalSectionLock::~CriticalSectionLock()
{
    m_section.Leave();
}

// --- WordTokenizer --------------------------------------------------------------------------------

namespace {

// Returns a literal rather than a pointer into the text, because the tokenizer overwrites the
// separator in its copy. Null means the character belongs to a word.
const wchar_t* SeparatorText(wchar_t c)
{
    switch (c) {
    case L' ': return L" ";
    case L'\t': return L"\t";
    case L'\r': return L"\r";
    case L'\n': return L"\n";
    default: return NULL;
    }
}

} // namespace

WordTokenizer::WordTokenizer(const wchar_t* text)
    : m_cursor(-1)
{
    const size_t length = text ? wcslen(text) : 0;
    m_copy.assign(text, text + length);
    m_copy.push_back(L'\0');  // the copy never grows again: tokens point into it
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        const wchar_t* separator = SeparatorText(m_copy[i]);
        if (!separator)
            continue;
        // The separator's place becomes the terminator of the word before it, so words need no
        // storage of their own. "ab  c" gives the tokens "ab", " ", " " and "c"; between the two
        // blanks i equals start, so no empty word is added.
        m_copy[i] = L'\0';
        if (i > start)
            m_tokens.push_back(&m_copy[start]);
        m_tokens.push_back(separator);
        start = i + 1;
    }
    // The last word has no separator after it and ends at the terminator appended to the copy.
    if (length > start)
        m_tokens.push_back(&m_copy[start]);
}

const wchar_t* WordTokenizer::Next()
{
    const ptrdiff_t count = static_cast<ptrdiff_t>(m_tokens.size());
    // The cursor stops one past the last token, so repeated calls keep returning null and a
    // following Previous gives the last token again.
    if (m_cursor < count)
        ++m_cursor;
    return m_cursor < count ? m_tokens[m_cursor] : NULL;
}

const wchar_t* WordTokenizer::Previous()
{
    if (m_cursor >= 0)
        --m_cursor;
    return m_cursor >= 0 ? m_tokens[m_cursor] : NULL;
}

bool WordTokenizer::IsSeparator(const wchar_t* token)
{
    // Compares the text, not the pointer, so a one-blank string from elsewhere counts as a
    // separator too; null and the empty string do not.
    return token && token[0] != L'\0' && token[1] == L'\0' && SeparatorText(token[0]) != NULL;
}

// --- EventLogger ----------------------------------------------------------------------------------

namespace KestException {

EventLogger* EventLogger::m_pEventLogger = NULL;

namespace {

// Every line after a wrap or a line feed starts 20 columns in.
const wchar_t kLineBreak[] = L"\n                    ";
// Counts words and the blank after each, but not the 20 columns of indentation.
const int kLineWidth = 90;

EventLogger::SystemCalls g_calls = EventLogger::RealSystemCalls();

} // namespace

EventLogger::SystemCalls EventLogger::RealSystemCalls()
{
    SystemCalls calls;
    calls.messageBox = ::MessageBoxW;
    calls.outputDebugString = ::OutputDebugStringW;
    calls.registerEventSource = ::RegisterEventSourceW;
    calls.deregisterEventSource = ::DeregisterEventSource;
    calls.reportEvent = ::ReportEventW;
    return calls;
}

// The table serves all loggers and is changed without a lock. A source is closed through whichever
// calls are installed at that moment, so a replacement should stay in place until the loggers that
// opened sources through it are gone.
EventLogger::SystemCalls EventLogger::SetSystemCalls(const SystemCalls& calls)
{
    const SystemCalls previous = g_calls;
    g_calls = calls;
    return previous;
}

EventLogger::EventLogger(const wchar_t* appName, DWORD exceptionReportFlags, DWORD eventFlags,
                         const wchar_t* messageFile, HWND owner, DWORD exceptionEventId)
    : m_exceptionReportFlags(0), m_eventFlags(0), m_owner(owner), m_eventSource(NULL),
      m_appName(MakeTString(appName)), m_exceptionEventId(0), m_reporterLink(*this)
{
    // If this throws, the destructor of this class does not run, which is why Initialize itself
    // closes the event source on failure.
    Initialize(messageFile, exceptionReportFlags, eventFlags, exceptionEventId);
}

EventLogger::EventLogger(const wchar_t* appName, HWND owner)
    : m_exceptionReportFlags(0), m_eventFlags(0), m_owner(owner), m_eventSource(NULL),
      m_appName(MakeTString(appName)), m_exceptionEventId(0), m_reporterLink(*this)
{
}

EventLogger::~EventLogger()
{
    if (m_eventSource) {
        g_calls.deregisterEventSource(m_eventSource);
        m_eventSource = NULL;
    }
    // Only the process-wide logger gives up the process-wide place; any other logger leaves it be.
    if (m_pEventLogger == this) {
        m_pEventLogger = NULL;
        // Another reporter may have been installed since; it is left in place.
        if (GetProcessReporter() == &m_reporterLink)
            SetProcessReporter(NULL);
    }
}

void EventLogger::Initialize(const wchar_t* messageFile, DWORD exceptionReportFlags, DWORD eventFlags, DWORD exceptionEventId)
{
    // Checked before any member changes and outside the try block, so a refused second logger
    // keeps its state and prints no failure text.
    KEST_ASSERT(m_pEventLogger == NULL);

    m_exceptionReportFlags = exceptionReportFlags;
    m_eventFlags = eventFlags;

    HKEY key = NULL;
    const int blockLine = __LINE__;
    try {
        // Without a message file no source is opened and the exception event id stays as it was;
        // event-log output then returns false, while the other outputs still work.
        if (messageFile) {
            KEST_PRECONDITION(m_appName.size() > 0);

            // The source's registration; without the rights for it the source still works, only
            // the event viewer cannot resolve the texts.
            const tstring keyPath = tstring(L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\") + L"Application" + L"\\" + m_appName;
            // Registry key names are limited to 255 characters. The fixed part takes 55, so
            // application names of up to 200 characters get their registry values; a longer one
            // skips this step and goes on to the source.
            if (keyPath.size() <= 255 &&
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, NULL, &key, NULL) == ERROR_SUCCESS) {
                // The size is in bytes and includes the terminator: "a.dll" gives (5 + 1) * 2 =
                // 12. The expandable type allows variables such as %SystemRoot% in the path.
                const DWORD bytes = static_cast<DWORD>((wcslen(messageFile) + 1) * sizeof(wchar_t));
                RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messageFile), bytes);
                const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
                RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof(types));
                RegCloseKey(key);
                key = NULL;
            } else {
                key = NULL;
            }

            m_eventSource = g_calls.registerEventSource(NULL, m_appName.c_str());
            if (!m_eventSource)
                KEST_RAISE(Win32Error(L"RegisterEventSource"));

            m_exceptionEventId = exceptionEventId;
        }

        // A null owner is accepted and gives a box without an owner. By now the source may already
        // be open, so the handler below has to close it.
        if (((exceptionReportFlags | eventFlags) & ToMessageBox) && m_owner && !IsWindow(m_owner))
            KEST_RAISE(Exception(L"Handle is not a window"));
    } catch (Exception& e) {
        if (key)
            RegCloseKey(key);
        if (m_eventSource) {
            g_calls.deregisterEventSource(m_eventSource);
            m_eventSource = NULL;
        }
        // This logger is not yet the process-wide reporter, so the failure goes straight to the
        // debugger and to stderr.
        DebugOutput(L"\r\nFailed to create EventLogger!\r\n");
        DebugOutput(e.GetMessage().c_str());
        DebugOutput(L"\r\n");
        fwprintf(stderr, L"Failed to create EventLogger!\n");
        fwprintf(stderr, L"%ls\n", e.GetMessage().c_str());
        fflush(stderr);
        e.AddCheckpoint(KEST_THIS_FILE, blockLine);
        e.AddThrown(KEST_THIS_FILE, __LINE__);
        throw;
    }

    // Published last, once nothing can fail in the steps above, so a failed Initialize never
    // leaves a half-built logger as the process-wide one.
    m_pEventLogger = this;
    SetProcessReporter(&m_reporterLink);
}

void EventLogger::DebugOutput(const wchar_t* text) const
{
    g_calls.outputDebugString(text);
}

void EventLogger::OnEvent(const wchar_t*)
{
}

void EventLogger::OnException(Exception&, const wchar_t*)
{
}

void EventLogger::LogException(Exception& e, const wchar_t* text)
{
    // Held through the message box and the hook, so other threads' exceptions and events wait
    // until the box is closed.
    CriticalSectionLock lock(m_lock);
    if (m_exceptionReportFlags & (ToEventLog | ToDebugger | ToMessageBox)) {
        const tstring report = FormatExceptionReport(e, text);
        // The record is written before the modal box, so it exists even while the box waits for a
        // click.
        if (m_exceptionReportFlags & ToEventLog) {
            const wchar_t* strings[] = {report.c_str(), NULL};
            ReportStrings(strings, EVENTLOG_ERROR_TYPE, 0, NULL, m_exceptionEventId);
        }
        if (m_exceptionReportFlags & ToMessageBox)
            g_calls.messageBox(m_owner, report.c_str(), NULL, MB_SYSTEMMODAL | MB_ICONHAND);
        if (m_exceptionReportFlags & ToDebugger)
            DebugOutput(report.c_str());
    }
    // The hook runs whatever the flags are, and gets the exception itself rather than the
    // formatted report.
    OnException(e, text);
}

tstring EventLogger::FormatExceptionReport(const Exception& e, const wchar_t* text) const
{
    wchar_t buffer[BufferSize];
    const tstring identifier = e.GetIdentifier();
    int used;
    if (text && *text)
        used = FormatTemplate(buffer, BufferSize, L"Exception '%1!s!'\r\n(%2!s!)\r\n\r\n", identifier.c_str(), text);
    else
        used = FormatTemplate(buffer, BufferSize, L"Exception '%1!s!'\r\n\r\n", identifier.c_str());
    // A heading that does not fit or cannot be formatted gives an empty report; nothing is
    // appended without it.
    if (used <= 0)
        return tstring();

    // A piece that does not fit is left out; the smaller ones after it may still fit.
    for (const Exception* current = &e; current; current = current->GetCause()) {
        // Names and messages go in as inserts, so a percent sign inside them is not read as a
        // placeholder. FormatTemplate returns 0 for a piece that fails, leaving used unchanged,
        // and its count excludes the terminator, so at least one character of room always remains.
        used += FormatTemplate(buffer + used, BufferSize - used,
                               current == &e ? L"%1!s! : %2!s!\r\n" : L"CAUSED BY %1!s! : %2!s!\r\n",
                               current->GetTypeRecord().className, current->GetMessage().c_str());

        // The trail is newest first: the last thrown event is where the exception started.
        const std::list<ExceptionEvent>& events = current->GetEvents();
        // Each thrown event found replaces the one before, leaving the oldest. With thrown B, a
        // checkpoint and thrown A in the list, A is labelled as thrown and B as rethrown. The
        // comparison is by address, so the loops must go over references, not copies.
        const ExceptionEvent* origin = NULL;
        for (const ExceptionEvent& event : events) {
            if (event.kind == ExceptionEvent::Thrown)
                origin = &event;
        }
        for (const ExceptionEvent& event : events) {
            const wchar_t* label;
            switch (event.kind) {
            case ExceptionEvent::Thrown: label = &event == origin ? L"THROWN FROM " : L"RETHROWN FROM "; break;
            case ExceptionEvent::Checkpointed: label = L"CHECKPOINTED AT "; break;
            default: label = L"UNKNOWN EVENT AT "; break;
            }
            used += FormatTemplate(buffer + used, BufferSize - used, L"    --> %1!s! %2!s!(%3!d!)\r\n",
                                   label, event.file.c_str(), event.line);
        }
    }
    return tstring(buffer, used);
}

bool EventLogger::LogEventV(WORD type, const void* rawData, DWORD rawDataSize, DWORD eventId, const wchar_t* messageTemplate, va_list args)
{
    CriticalSectionLock lock(m_lock);
    if (!messageTemplate)
        return false;

    wchar_t formatted[BufferSize];
    // A count of 0 covers both a failure and a template that yields no text; neither reaches an
    // output.
    if (FormatTemplateV(formatted, BufferSize, messageTemplate, args) == 0)
        return false;

    tstring wrapped;
    WrapText(wrapped, formatted);

    if (m_eventFlags & ToMessageBox)
        ShowMessageBox(type, wrapped.c_str(), L"System Event");
    if (m_eventFlags & ToDebugger)
        DebugOutput(wrapped.c_str());
    OnEvent(wrapped.c_str());
    if (m_eventFlags & ToEventLog) {
        // A missing source is noticed only here, after the other outputs and the hook have run, so
        // false does not mean that nothing was written.
        if (!m_eventSource)
            return false;
        LPCWSTR strings[] = {wrapped.c_str()};
        if (!g_calls.reportEvent(m_eventSource, type, 0, eventId, NULL, 1, rawDataSize, strings, const_cast<void*>(rawData)))
            return false;
    }
    return true;
}

bool EventLogger::LogEvent(WORD type, const wchar_t* messageTemplate, ...)
{
    va_list args;
    va_start(args, messageTemplate);
    // Numbered inserts are read from the variable arguments without a type check, so each must
    // match its format in the template: a wide string for "%1!s!", for example.
    const bool ok = LogEventV(type, NULL, 0, DefaultEventId, messageTemplate, args);
    va_end(args);
    return ok;
}

bool EventLogger::LogEvent(WORD type, const void* rawData, DWORD rawDataSize, const wchar_t* messageTemplate, ...)
{
    va_list args;
    va_start(args, messageTemplate);
    const bool ok = LogEventV(type, rawData, rawDataSize, DefaultEventId, messageTemplate, args);
    va_end(args);
    return ok;
}

bool EventLogger::LogEvent(WORD type, DWORD eventId, const wchar_t* messageTemplate, ...)
{
    va_list args;
    va_start(args, messageTemplate);
    const bool ok = LogEventV(type, NULL, 0, eventId, messageTemplate, args);
    va_end(args);
    return ok;
}

bool EventLogger::LogEvent(WORD type, DWORD eventId, const void* rawData, DWORD rawDataSize, const wchar_t* messageTemplate, ...)
{
    va_list args;
    va_start(args, messageTemplate);
    const bool ok = LogEventV(type, rawData, rawDataSize, eventId, messageTemplate, args);
    va_end(args);
    return ok;
}

bool EventLogger::LogSystemError(DWORD code)
{
    // Without an event source nothing is shown at all, not even in the message box or the
    // debugger, unlike in LogEventV.
    if (!m_eventSource)
        return false;
    // System texts may hold inserts; no arguments come with them, so they stay as written.
    wchar_t text[SystemTextSize];
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code,
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, SystemTextSize, NULL))
        return false;
    // The system's text goes out as it is, without word wrapping.
    if (m_eventFlags & ToMessageBox)
        ShowMessageBox(EVENTLOG_ERROR_TYPE, text, L"System Event");
    if (m_eventFlags & ToDebugger)
        DebugOutput(text);
    OnEvent(text);
    // Passed as an insert string of the record, under a fixed event id, rather than as a template.
    const wchar_t* strings[] = {text, NULL};
    return ReportStrings(strings, EVENTLOG_ERROR_TYPE, 0, NULL, SystemErrorEventId);
}

bool EventLogger::ReportStrings(const wchar_t* const* strings, DWORD eventId)
{
    return ReportStrings(strings, EVENTLOG_ERROR_TYPE, 0, NULL, eventId);
}

bool EventLogger::ReportStrings(const wchar_t* const* strings, WORD type, DWORD rawDataSize, const void* rawData, DWORD eventId)
{
    if (!m_eventSource)
        return false;
    // The strings are copied into a local array because the report call takes a pointer to
    // non-const elements. A null array or one that starts with null gives a record without
    // strings.
    LPCWSTR list[16];
    WORD count = 0;
    while (strings && count < 16 && strings[count]) {
        list[count] = strings[count];
        ++count;
    }
    return g_calls.reportEvent(m_eventSource, type, 0, eventId, NULL, count, rawDataSize,
                               count ? list : NULL, const_cast<void*>(rawData)) != FALSE;
}

UINT EventLogger::MessageBoxStyle(WORD type)
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
        return MB_SYSTEMMODAL | MB_ICONHAND;
    case EVENTLOG_WARNING_TYPE:
        return MB_SYSTEMMODAL | MB_ICONEXCLAMATION;
    case EVENTLOG_INFORMATION_TYPE:
    case EVENTLOG_AUDIT_SUCCESS:
        return MB_SYSTEMMODAL | MB_ICONASTERISK;
    // Any other type, such as EVENTLOG_SUCCESS, gets a box without an icon.
    default:
        return MB_SYSTEMMODAL;
    }
}

int EventLogger::ShowMessageBox(WORD type, const wchar_t* text, const wchar_t* caption)
{
    return g_calls.messageBox(m_owner, text, caption, MessageBoxStyle(type));
}

void EventLogger::WrapText(tstring& output, const wchar_t* text)
{
    output.clear();
    const size_t capacity = BufferSize - 1;  // the fixed buffer keeps room for its terminator
    // Appends as much as fits; false once the output is full.
    auto put = [&output, capacity](const wchar_t* piece, size_t length) {
        // The piece that overflows is cut to fill the output exactly to 6143 characters; each
        // caller then stops, so nothing is appended after the cut.
        if (output.size() + length > capacity) {
            output.append(piece, capacity - output.size());
            return false;
        }
        output.append(piece, length);
        return true;
    };
    const size_t breakLength = wcslen(kLineBreak);

    WordTokenizer tokens(text);
    // Signed, because a long word may need more columns than are free and the difference must be
    // able to go below zero.
    long long freeColumns = kLineWidth;
    bool anyWord = false;
    for (const wchar_t* token = tokens.Next(); token; token = tokens.Next()) {
        if (WordTokenizer::IsSeparator(token)) {
            // Line feeds in the text are kept as breaks, so "\r\n" gives one indented line break.
            if (token[0] == L'\n') {
                if (!put(kLineBreak, breakLength))
                    return;
                freeColumns = kLineWidth;
            }
            continue;  // blanks, tabs and carriage returns are dropped
        }
        anyWord = true;
        const size_t length = wcslen(token);
        // The extra column is for the blank written after each word. With nine-letter words each
        // needs 10: after eight of them 10 columns are free, 10 - 10 is not above 0, and the ninth
        // starts a new line.
        const long long needed = static_cast<long long>(length) + 1;
        if (freeColumns - needed <= 0) {
            if (!put(kLineBreak, breakLength))
                return;
            freeColumns = kLineWidth;
            // A word of 89 or more characters cannot fit even on a fresh line. It is followed by
            // another break, so the next word again has the full width and the count is left
            // untouched.
            if (needed >= kLineWidth) {
                // Too long for any line: it gets a line of its own.
                if (!put(token, length) || !put(L" ", 1) || !put(kLineBreak, breakLength))
                    return;
                continue;
            }
        }
        if (!put(token, length) || !put(L" ", 1))
            return;
        freeColumns -= needed;
    }
    // Text made only of separators gets no closing line feed, and an empty text stays empty.
    if (anyWord)
        put(L"\n", 1);
}

int EventLogger::FormatTemplate(wchar_t* buffer, size_t size, const wchar_t* messageTemplate, ...)
{
    va_list args;
    va_start(args, messageTemplate);
    const int n = FormatTemplateV(buffer, size, messageTemplate, args);
    va_end(args);
    return n;
}

// Inserts are always processed, so a literal percent sign in a template has to be doubled.
int EventLogger::FormatTemplateV(wchar_t* buffer, size_t size, const wchar_t* messageTemplate, va_list args)
{
    if (!buffer || size == 0 || !messageTemplate)
        return 0;
    // The system formatter takes at most 64 KB of output.
    const DWORD capacity = static_cast<DWORD>(size < 32767 ? size : 32767);
    va_list copy;
    // The formatter advances the list it is given; working on a copy leaves the caller's own list
    // unchanged.
    va_copy(copy, args);
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, messageTemplate, 0, 0, buffer, capacity, &copy);
    va_end(copy);
    if (n == 0) {
        // Callers that append at an offset rely on this: the text before the offset stays
        // terminated when a piece fails.
        buffer[0] = L'\0';
        return 0;
    }
    return static_cast<int>(n);
}

} // namespace KestException
