#define KEST_THIS_FILE L"..\\ErrorHandler\\Exception"
#include "ErrorHandler/Exception.h"
#include "Strings/tstring.h"

#include <cstdarg>
#include <memory>
#include <vector>

namespace KestException {

namespace {

// The two shared objects a post-cloned exception points at. Allocated once and never freed, so
// they outlive every exception, including static ones destroyed at exit.
std::wstring* PostClonedMessage()
{
    static std::wstring* text = new std::wstring(L"invalid use of post-cloned exception");
    return text;
}

std::list<ExceptionEvent>* PostClonedEvents()
{
    static std::list<ExceptionEvent>* events = new std::list<ExceptionEvent>();
    return events;
}

// Forces both to exist before main, so later use never races on first construction.
struct PostClonedInit
{
    PostClonedInit() { PostClonedMessage(); PostClonedEvents(); }
} g_postClonedInit;

ExceptionReporter* g_reporter = NULL;

} // namespace

Exception::Exception()
    : m_cause(NULL), m_message(new std::wstring()), m_events(new std::list<ExceptionEvent>())
{
}

Exception::Exception(const wchar_t* text)
    : Exception()
{
    if (text)
        m_message->assign(text);
}

Exception::Exception(Exception& cause, const wchar_t* text)
    : Exception(text)
{
    m_cause = cause.Clone();
}

Exception::Exception(const Exception& other)
    : m_cause(NULL), m_message(NULL), m_events(NULL)
{
    // Transfer, as auto_ptr did: the family is thrown and cloned by moving its content.
    TakeOver(const_cast<Exception&>(other));
}

Exception::~Exception()
{
    delete m_cause;
    if (m_events != PostClonedEvents())
        delete m_events;
    if (m_message != PostClonedMessage())
        delete m_message;
}

void Exception::TakeOver(Exception& other)
{
    m_cause = other.m_cause;
    m_message = other.m_message;
    m_events = other.m_events;
    other.m_cause = NULL;
    other.m_message = PostClonedMessage();
    other.m_events = PostClonedEvents();
}

bool Exception::IsPostCloned() const
{
    return m_message == PostClonedMessage() && m_events == PostClonedEvents();
}

const std::wstring& Exception::GetMessage() const
{
    return *m_message;
}

const ExceptionTypeRecord& Exception::StaticTypeRecord()
{
    static const ExceptionTypeRecord record = {L"", L"Exception", 0};
    return record;
}

const ExceptionTypeRecord& Exception::GetTypeRecord() const
{
    return StaticTypeRecord();
}

void Exception::Raise(const wchar_t* file, int line)
{
    AddThrown(file, line);
    throw Exception(*this);
}

Exception* Exception::Clone()
{
    return new Exception(*this);
}

void Exception::SetMessage(const wchar_t* text)
{
    // A post-cloned exception shares its message with every other one: give it its own first.
    if (m_message == PostClonedMessage())
        m_message = new std::wstring();
    if (text)
        m_message->assign(text);
    else
        m_message->clear();
}

void Exception::SetFormattedMessage(const wchar_t* format, ...)
{
    // Messages are cut to their first 1024 characters; the text is formatted whole first so the
    // cut never depends on how the runtime fills a buffer that is too small.
    std::vector<wchar_t> buffer(1025);
    va_list args;
    va_start(args, format);
    int n = VyxFormatCounted(buffer.data(), buffer.size(), format, args);
    while (n < 0 && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 4);
        n = VyxFormatCounted(buffer.data(), buffer.size(), format, args);
    }
    va_end(args);
    const size_t length = n < 0 ? 1024 : (static_cast<size_t>(n) < 1024 ? static_cast<size_t>(n) : 1024);
    SetMessage(std::wstring(buffer.data(), length).c_str());
}

void Exception::AddEvent(const wchar_t* file, int line, int kind)
{
    if (m_events == PostClonedEvents())
        return;  // a post-cloned exception is only destroyed; its trail stays empty
    ExceptionEvent event;
    event.file = FileBaseName(file);
    event.line = line;
    event.kind = kind;
    m_events->push_front(event);
}

void Exception::AddThrown(const wchar_t* file, int line)
{
    AddEvent(file, line, ExceptionEvent::Thrown);
}

void Exception::AddCheckpoint(const wchar_t* file, int line)
{
    AddEvent(file, line, ExceptionEvent::Checkpointed);
}

std::wstring Exception::GetIdentifier() const
{
    const Exception* innermost = this;
    while (innermost->m_cause)
        innermost = innermost->m_cause;
    const ExceptionTypeRecord& record = innermost->GetTypeRecord();
    tstring id;
    FormatTString(id, L"%s:%d", record.category, record.number);
    return id;
}

void Exception::AppendText(std::wstring& out) const
{
    tstring first;
    try {
        FormatTString(first, L"exception %s : %s\n", GetTypeRecord().className, GetMessage().c_str());
    } catch (Exception&) {
        first = L"*** unable to format exception ***\n";
    }
    out += first;
    for (const ExceptionEvent& event : *m_events) {
        switch (event.kind) {
        case ExceptionEvent::Thrown: out += L"    thrown from "; break;
        case ExceptionEvent::Checkpointed: out += L"    checkpointed at "; break;
        default: out += L"    unknown event at "; break;
        }
        AppendFormatTString(out, L"%s (%d)\n", event.file.c_str(), event.line);
    }
    if (m_cause) {
        out += L"caused by ";
        m_cause->AppendText(out);
    }
}

std::wstring Exception::ToString() const
{
    std::wstring out;
    AppendText(out);
    return out;
}

std::wstring FileBaseName(const wchar_t* path)
{
    if (!path)
        return std::wstring();
    const std::wstring p(path);
    const size_t last = p.rfind(L'\\');
    if (last == std::wstring::npos)
        return p;
    // Look for an earlier backslash; one in the very first position does not count.
    for (size_t i = last; i-- > 1;) {
        if (p[i] == L'\\')
            return p.substr(i + 1);
    }
    return p.substr(last + 1);
}

void SetProcessReporter(ExceptionReporter* reporter)
{
    g_reporter = reporter;
}

ExceptionReporter* GetProcessReporter()
{
    return g_reporter;
}

void LogException(Exception& e, const wchar_t* text)
{
    if (ExceptionReporter* reporter = g_reporter)
        reporter->LogException(e, text);
}

void ReportUnexpectedFailure(Exception& e, const wchar_t* file, int checkpointLine, int reportLine)
{
    try {
        e.AddCheckpoint(file, checkpointLine);
        ExceptionReporter* reporter = g_reporter;
        if (!reporter)
            return;
        const std::wstring shortName = e.GetEvents().empty() ? FileBaseName(file) : e.GetEvents().front().file;
        tstring text;
        FormatTString(text, L"%s(%d) unexpected failure", shortName.c_str(), reportLine);
        reporter->LogException(e, text.c_str());
    } catch (...) {
        // Reporting a failure must never become one.
    }
}

} // namespace KestException
