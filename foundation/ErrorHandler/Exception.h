#pragma once
// Root of the error family every throwing routine of the system uses.
//
// An exception carries a message, at most one owned cause and a trail of source-location events,
// newest first. It is raised with Raise(file, line) (use KEST_RAISE), caught by reference, possibly
// checkpointed and rethrown (KEST_TRY / KEST_CHECKPOINT), or moved into a new exception as its cause.
// Copying an exception transfers its content and leaves the source "post-cloned": its message then
// reads "invalid use of post-cloned exception", it has no trail and no cause, and it is only destroyed.
#include <windows.h>
#include <list>
#include <string>

namespace KestException {

struct ExceptionTypeRecord
{
    const wchar_t* category;   // "" for the root class
    const wchar_t* className;  // without namespace
    int number;
};

struct ExceptionEvent
{
    enum Kind { Thrown = 0, Checkpointed = 1 };
    std::wstring file;  // shortened source path
    int line;
    int kind;
};

class Exception
{
public:
    Exception();
    explicit Exception(const wchar_t* text);
    Exception(Exception& cause, const wchar_t* text);  // cause's content moves into a clone
    Exception(const Exception& other);                   // transferring copy: other becomes post-cloned
    Exception& operator=(const Exception&) = delete;
    virtual ~Exception();

    virtual const std::wstring& GetMessage() const;
    virtual const ExceptionTypeRecord& GetTypeRecord() const;
    virtual void Raise(const wchar_t* file, int line);
    virtual Exception* Clone();

    void SetMessage(const wchar_t* text);
    Exception* GetCause() const { return m_cause; }
    const std::list<ExceptionEvent>& GetEvents() const { return *m_events; }
    bool IsPostCloned() const;

    void AddThrown(const wchar_t* file, int line);
    void AddCheckpoint(const wchar_t* file, int line);

    std::wstring GetIdentifier() const;  // "category:number" of the innermost cause
    std::wstring ToString() const;

    static const ExceptionTypeRecord& StaticTypeRecord();

protected:
    // Subclasses set their formatted message through this: printf-style, cut to 1024 characters.
    void SetFormattedMessage(const wchar_t* format, ...);

private:
    void TakeOver(Exception& other);
    void AddEvent(const wchar_t* file, int line, int kind);
    void AppendText(std::wstring& out) const;

    Exception* m_cause;
    std::wstring* m_message;
    std::list<ExceptionEvent>* m_events;
};

// The last directory and the file name of a source path ("..\System\OSVersionInfo" -> "System\OSVersionInfo").
std::wstring FileBaseName(const wchar_t* path);

// Hands the exception to the process-wide event logger; does nothing when there is none.
void LogException(Exception& e, const wchar_t* text);

// Records a checkpoint and reports "<file>(<line>) unexpected failure" through the process-wide
// event logger, if any. Never throws.
void ReportUnexpectedFailure(Exception& e, const wchar_t* file, int checkpointLine, int reportLine);

// The process-wide reporter: the event logger installs itself here; null while none exists.
class ExceptionReporter
{
public:
    virtual void LogException(Exception& e, const wchar_t* text) = 0;
protected:
    ~ExceptionReporter() {}
};
void SetProcessReporter(ExceptionReporter* reporter);
ExceptionReporter* GetProcessReporter();

} // namespace KestException

// Declares the overrides every class of the family has; KEST_DEFINE_EXCEPTION defines them.
#define KEST_DECLARE_EXCEPTION(Cls)                                                   \
public:                                                                               \
    static const ::KestException::ExceptionTypeRecord& StaticTypeRecord();           \
    const ::KestException::ExceptionTypeRecord& GetTypeRecord() const override;       \
    void Raise(const wchar_t* file, int line) override;                               \
    ::KestException::Exception* Clone() override;

#define KEST_DEFINE_EXCEPTION(Cls, category, number)                                  \
    const ::KestException::ExceptionTypeRecord& Cls::StaticTypeRecord()               \
    {                                                                                 \
        static const ::KestException::ExceptionTypeRecord record = {category, L## #Cls, number}; \
        return record;                                                                \
    }                                                                                 \
    const ::KestException::ExceptionTypeRecord& Cls::GetTypeRecord() const { return StaticTypeRecord(); } \
    void Cls::Raise(const wchar_t* file, int line)                                    \
    {                                                                                 \
        AddThrown(file, line);                                                        \
        throw Cls(*this);                                                             \
    }                                                                                 \
    ::KestException::Exception* Cls::Clone() { return new Cls(*this); }

#define KEST_WIDEN_(x) L##x
#define KEST_WIDEN(x) KEST_WIDEN_(x)

// Every source file that raises defines KEST_THIS_FILE as its source path, for example
//   #define KEST_THIS_FILE L"..\\Strings\\tstring"
#define KEST_RAISE(ex) (ex).Raise(KEST_THIS_FILE, __LINE__)

#define KEST_PRECONDITION(expr)                                                       \
    do {                                                                              \
        if (!(expr))                                                                  \
            KEST_RAISE(::KestException::PreconditionFailed0(KEST_WIDEN(#expr)));    \
    } while (0)

#define KEST_ASSERT(expr)                                                             \
    do {                                                                              \
        if (!(expr))                                                                  \
            KEST_RAISE(::KestException::AssertionFailed0(KEST_WIDEN(#expr)));       \
    } while (0)

// Checkpoint and rethrow: family exceptions passing through the block get a checkpointed event
// (the block's line) and a thrown event (the handler's line) and are rethrown unchanged.
#define KEST_TRY                                                                      \
    {                                                                                 \
        const int kestBlockLine_ = __LINE__;                                          \
        try {

#define KEST_CHECKPOINT                                                               \
        } catch (::KestException::Exception& kestCaught_) {                           \
            kestCaught_.AddCheckpoint(KEST_THIS_FILE, kestBlockLine_);                \
            kestCaught_.AddThrown(KEST_THIS_FILE, __LINE__);                          \
            throw;                                                                    \
        }                                                                             \
    }
