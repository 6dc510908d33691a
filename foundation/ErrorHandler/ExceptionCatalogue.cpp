/*
 * Defines the concrete exception classes built on KestException::Exception and turns the raw
 * details of an error into a readable message. Typically a constructor stores its arguments in
 * members and then formats the message from those members, while KEST_DEFINE_EXCEPTION supplies
 * the type record and the Raise and Clone overrides that keep the concrete type when the object is
 * thrown or cloned. A second constructor takes a caught exception, moves it in as the cause and
 * produces the same text. Helpers at the top turn foreign error text into owned wide strings
 * first. Some classes share a category and number, so className is what tells those apart.
 */
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Strings/tstring.h"

#include <string.h>

using KestException::Exception;

namespace {

// Gives the printf-style calls a plain pointer, because a std::wstring object cannot go through a
// variable argument list. The pointer belongs to s and is valid only while s lives unchanged, so
// pass a member or another string that outlives the call.
const wchar_t* Text(const std::wstring& s) { return s.c_str(); }

// Returns string literals, so the caller can keep or format the pointer without owning it. Numbers
// outside the three cases get the default text, and BeginThreadFailure prints the number next to
// it so the detail is not lost.
const wchar_t* ThreadFailureReason(int number)
{
    switch (number) {
    case 11: return L"too many threads";
    case 13: return L"insufficient resources";
    case 22: return L"invalid argument or the stack size is incorrect";
    default: return L"unknown error";
    }
}

// Widens the narrow text of a std::exception one byte at a time. Null gives an empty string, and
// the result is a copy that does not depend on the exception staying alive.
std::wstring WidenWhat(const char* what)
{
    std::wstring out;
    if (!what)
        return out;
    // Stops at the terminator or after 511 characters, whichever comes first: a 600-character text
    // yields its first 511. That is below the 1024-character cut of SetFormattedMessage, so
    // STLException's message holds the whole of m_what.
    for (size_t i = 0; what[i] && i < 511; ++i) {
        const char c = what[i];
        // Stays in the result when the code page conversion below writes nothing, so each input
        // byte still yields one character.
        wchar_t w = L'?';
        // The cast matters because plain char is signed by default on this compiler: byte 0xE9
        // would be negative, pass the comparison and be widened as if it were ASCII. Bytes below
        // 0x80 map directly; the others go through the ANSI code page.
        if (static_cast<unsigned char>(c) < 0x80)
            w = static_cast<wchar_t>(c);
        else
            MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
        out += w;
    }
    return out;
}

// Copies the text of an MFC exception into an owned string. A null pointer or a failed
// GetErrorMessage gives an empty string, and the exception object is not deleted here, so that
// stays with the caller.
std::wstring MfcText(CException* e)
{
    wchar_t buffer[512] = L"";
    // The null test comes first, so GetErrorMessage is not called through a null pointer. On
    // failure the buffer is emptied, since whatever the call may have left in it is not a valid
    // message.
    if (e && !e->GetErrorMessage(buffer, 512))
        buffer[0] = L'\0';
    // Guarantees a terminator in the last element, because the return statement builds a
    // std::wstring by scanning for one.
    buffer[511] = L'\0';
    return buffer;
}

// Copies a BSTR wrapper into a std::wstring. COMException passes temporaries returned by the
// _com_error accessors, so the copy has to be made before the full expression ends and the wrapper
// is destroyed.
std::wstring BstrText(const _bstr_t& b)
{
    // A _bstr_t that holds no string converts to a null pointer, and building a std::wstring from
    // null is undefined, hence the test that follows. The explicit cast picks the wide conversion,
    // as the class also offers a narrow one.
    const wchar_t* p = static_cast<const wchar_t*>(b);
    return p ? std::wstring(p) : std::wstring();
}

} // namespace

namespace KestException {

// --- checks -------------------------------------------------------------------------------------

KEST_DEFINE_EXCEPTION(AssertionFailed0, L"Base", 1)
AssertionFailed0::AssertionFailed0(const wchar_t* expression) : m_expression(MakeTString(expression))
{
    // Members are initialised before the constructor body runs, so the message can be built from
    // m_expression. SetFormattedMessage may cut the message at 1024 characters, but that leaves
    // the member untouched.
    SetFormattedMessage(L"assertion violation for expression '%s'", Text(m_expression));
}
// The base constructor clones the cause through its virtual Clone, which moves the content out:
// afterwards the caller's object is post-cloned and should only be destroyed. NULL leaves the new
// message empty until the body sets it. The other constructors taking a cause follow the same
// pattern.
AssertionFailed0::AssertionFailed0(Exception& cause, const wchar_t* expression)
    : Exception(cause, NULL), m_expression(MakeTString(expression))
{
    SetFormattedMessage(L"assertion violation for expression '%s'", Text(m_expression));
}

// The digit in the class name is the count of values shown beside the expression. With expression
// "count" and value 5 the message reads: assertion violation for expression 'count' with value
// '5'.
KEST_DEFINE_EXCEPTION(AssertionFailed1, L"Base", 2)
AssertionFailed1::AssertionFailed1(const wchar_t* expression, long value)
    : m_expression(MakeTString(expression)), m_value(value)
{
    // The arguments after the format are not type-checked by the language, so their order and
    // types have to match the placeholders: a wide string for %s, then a long for %ld.
    SetFormattedMessage(L"assertion violation for expression '%s' with value '%ld'", Text(m_expression), m_value);
}
AssertionFailed1::AssertionFailed1(Exception& cause, const wchar_t* expression, long value)
    : Exception(cause, NULL), m_expression(MakeTString(expression)), m_value(value)
{
    SetFormattedMessage(L"assertion violation for expression '%s' with value '%ld'", Text(m_expression), m_value);
}

KEST_DEFINE_EXCEPTION(AssertionFailed2, L"Base", 3)
AssertionFailed2::AssertionFailed2(const wchar_t* expression, long value1, long value2)
    : m_expression(MakeTString(expression)), m_value1(value1), m_value2(value2)
{
    SetFormattedMessage(L"assertion violation for expression '%s' with value1 '%ld'  value2 '%ld'", Text(m_expression), m_value1, m_value2);
}
AssertionFailed2::AssertionFailed2(Exception& cause, const wchar_t* expression, long value1, long value2)
    : Exception(cause, NULL), m_expression(MakeTString(expression)), m_value1(value1), m_value2(value2)
{
    SetFormattedMessage(L"assertion violation for expression '%s' with value1 '%ld'  value2 '%ld'", Text(m_expression), m_value1, m_value2);
}

// This is the class KEST_PRECONDITION raises, with the source text of the failed condition as the
// expression; KEST_ASSERT raises AssertionFailed0 in the same way. Changing this constructor's
// signature therefore affects each use of the macro.
KEST_DEFINE_EXCEPTION(PreconditionFailed0, L"Base", 4)
PreconditionFailed0::PreconditionFailed0(const wchar_t* expression) : m_expression(MakeTString(expression))
{
    SetFormattedMessage(L"precondition failed for expression '%s'", Text(m_expression));
}
PreconditionFailed0::PreconditionFailed0(Exception& cause, const wchar_t* expression)
    : Exception(cause, NULL), m_expression(MakeTString(expression))
{
    SetFormattedMessage(L"precondition failed for expression '%s'", Text(m_expression));
}

KEST_DEFINE_EXCEPTION(PreconditionFailed1, L"Base", 5)
PreconditionFailed1::PreconditionFailed1(const wchar_t* expression, long value)
    : m_expression(MakeTString(expression)), m_value(value)
{
    SetFormattedMessage(L"precondition failed for expression '%s' with value '%ld'", Text(m_expression), m_value);
}
PreconditionFailed1::PreconditionFailed1(Exception& cause, const wchar_t* expression, long value)
    : Exception(cause, NULL), m_expression(MakeTString(expression)), m_value(value)
{
    SetFormattedMessage(L"precondition failed for expression '%s' with value '%ld'", Text(m_expression), m_value);
}

KEST_DEFINE_EXCEPTION(PreconditionFailed2, L"Base", 6)
PreconditionFailed2::PreconditionFailed2(const wchar_t* expression, long value1, long value2)
    : m_expression(MakeTString(expression)), m_value1(value1), m_value2(value2)
{
    SetFormattedMessage(L"precondition failed for expression '%s' with value1 '%ld'  value2 '%ld'", Text(m_expression), m_value1, m_value2);
}
PreconditionFailed2::PreconditionFailed2(Exception& cause, const wchar_t* expression, long value1, long value2)
    : Exception(cause, NULL), m_expression(MakeTString(expression)), m_value1(value1), m_value2(value2)
{
    SetFormattedMessage(L"precondition failed for expression '%s' with value1 '%ld'  value2 '%ld'", Text(m_expression), m_value1, m_value2);
}

// --- general ------------------------------------------------------------------------------------

KEST_DEFINE_EXCEPTION(UnhandledException, L"Base", 7)
UnhandledException::UnhandledException() { SetFormattedMessage(L"Caught an unhandled exception"); }
// Wraps the original error instead of replacing it. GetIdentifier follows the cause chain to its
// end, so wrapping a Win32ErrorCode that has no cause still reports "Base:8", while ToString
// prints this message first and the original after "caused by".
UnhandledException::UnhandledException(Exception& cause) : Exception(cause, NULL)
{
    SetFormattedMessage(L"Caught an unhandled exception");
}

// Takes the error code from the caller, unlike Win32Error, which reads GetLastError itself. Use
// this one when other calls may have run since the failure and the code was saved.
KEST_DEFINE_EXCEPTION(Win32ErrorCode, L"Base", 8)
Win32ErrorCode::Win32ErrorCode(const wchar_t* function, DWORD code) : m_function(MakeTString(function)), m_code(code)
{
    // If GetErrorText returns a temporary string, it lives until the end of this full expression,
    // so the c_str() pointer is valid for the whole formatting call. Do not move that pointer into
    // a variable of its own.
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), GetErrorText(m_code).c_str());
}
Win32ErrorCode::Win32ErrorCode(Exception& cause, const wchar_t* function, DWORD code)
    : Exception(cause, NULL), m_function(MakeTString(function)), m_code(code)
{
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), GetErrorText(m_code).c_str());
}

// Formats its message exactly as Win32ErrorCode does; the separate type and number let handlers
// catch socket failures on their own and give "Base:9" instead of "Base:8".
KEST_DEFINE_EXCEPTION(SocketError, L"Base", 9)
SocketError::SocketError(const wchar_t* function, DWORD code) : m_function(MakeTString(function)), m_code(code)
{
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), GetErrorText(m_code).c_str());
}
SocketError::SocketError(Exception& cause, const wchar_t* function, DWORD code)
    : Exception(cause, NULL), m_function(MakeTString(function)), m_code(code)
{
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), GetErrorText(m_code).c_str());
}

KEST_DEFINE_EXCEPTION(BeginThreadFailure, L"Base", 10)
BeginThreadFailure::BeginThreadFailure(int errorNumber) : m_errorNumber(errorNumber)
{
    // For error number 11 this gives: Unable to start thread, error code 11, too many threads.
    SetFormattedMessage(L"Unable to start thread, error code %d, %s", m_errorNumber, ThreadFailureReason(m_errorNumber));
}
BeginThreadFailure::BeginThreadFailure(Exception& cause, int errorNumber) : Exception(cause, NULL), m_errorNumber(errorNumber)
{
    SetFormattedMessage(L"Unable to start thread, error code %d, %s", m_errorNumber, ThreadFailureReason(m_errorNumber));
}

KEST_DEFINE_EXCEPTION(UnexpectedValue, L"Base", 11)
UnexpectedValue::UnexpectedValue(const wchar_t* what, int value) : m_what(MakeTString(what)), m_value(value)
{
    // The message names the value before the subject, the reverse of the constructor's parameters.
    // For what "mode" and value 7 it reads: Value '7' was not expected for mode.
    SetFormattedMessage(L"Value '%d' was not expected for %s", m_value, Text(m_what));
}
UnexpectedValue::UnexpectedValue(Exception& cause, const wchar_t* what, int value)
    : Exception(cause, NULL), m_what(MakeTString(what)), m_value(value)
{
    SetFormattedMessage(L"Value '%d' was not expected for %s", m_value, Text(m_what));
}

KEST_DEFINE_EXCEPTION(UnexpectedStringValue, L"Base", 12)
UnexpectedStringValue::UnexpectedStringValue(const wchar_t* what, const wchar_t* value)
    : m_what(MakeTString(what)), m_value(MakeTString(value))
{
    // Both arguments are strings, so swapping them would still compile and only the message would
    // be wrong: the value goes first, then what it was meant for.
    SetFormattedMessage(L"Value '%s' was not expected for %s", Text(m_value), Text(m_what));
}
UnexpectedStringValue::UnexpectedStringValue(Exception& cause, const wchar_t* what, const wchar_t* value)
    : Exception(cause, NULL), m_what(MakeTString(what)), m_value(MakeTString(value))
{
    SetFormattedMessage(L"Value '%s' was not expected for %s", Text(m_value), Text(m_what));
}

KEST_DEFINE_EXCEPTION(NotImplemented, L"Base", 13)
NotImplemented::NotImplemented(const wchar_t* what) : m_what(MakeTString(what))
{
    SetFormattedMessage(L"%s is not implemented", Text(m_what));
}
NotImplemented::NotImplemented(Exception& cause, const wchar_t* what) : Exception(cause, NULL), m_what(MakeTString(what))
{
    SetFormattedMessage(L"%s is not implemented", Text(m_what));
}

KEST_DEFINE_EXCEPTION(MemoryAllocationFailure, L"Base", 14)
MemoryAllocationFailure::MemoryAllocationFailure(DWORD size, const wchar_t* allocator)
    : m_size(size), m_allocator(MakeTString(allocator))
{
    // %I64u reads a 64-bit argument, while the size arrives as a 32-bit DWORD. Without the cast
    // the formatter would read the wrong number of bytes and could take a wrong pointer for the %s
    // that follows.
    SetFormattedMessage(L"Unable to allocate %I64u bytes using %s", static_cast<unsigned __int64>(m_size), Text(m_allocator));
}
MemoryAllocationFailure::MemoryAllocationFailure(Exception& cause, DWORD size, const wchar_t* allocator)
    : Exception(cause, NULL), m_size(size), m_allocator(MakeTString(allocator))
{
    SetFormattedMessage(L"Unable to allocate %I64u bytes using %s", static_cast<unsigned __int64>(m_size), Text(m_allocator));
}

// --- foreign errors -------------------------------------------------------------------------------

KEST_DEFINE_EXCEPTION(STLException, L"Base", 100)
STLException::STLException(const std::exception& e) : m_what(WidenWhat(e.what()))
{
    // The foreign text is passed as an argument and not as the format, so a percent sign in it is
    // printed literally instead of being read as a placeholder.
    SetFormattedMessage(L"%s", Text(m_what));
}
STLException::STLException(Exception& cause, const std::exception& e) : Exception(cause, NULL), m_what(WidenWhat(e.what()))
{
    SetFormattedMessage(L"%s", Text(m_what));
}

// The text is extracted during construction, so the object does not refer to the CException
// afterwards and the handler can dispose of that as usual.
KEST_DEFINE_EXCEPTION(MFCException, L"Base", 101)
MFCException::MFCException(CException* e) : m_text(MfcText(e))
{
    SetFormattedMessage(L"MFC error: '%s'", Text(m_text));
}
MFCException::MFCException(Exception& cause, CException* e) : Exception(cause, NULL), m_text(MfcText(e))
{
    SetFormattedMessage(L"MFC error: '%s'", Text(m_text));
}

// Takes what it needs from the _com_error into members, with a missing description or source
// becoming an empty string. The message spans four lines, one for each member.
KEST_DEFINE_EXCEPTION(COMException, L"Base", 102)
COMException::COMException(const _com_error& e)
    : m_hr(e.Error()), m_description(BstrText(e.Description())),
      m_errorMessage(MakeTString(e.ErrorMessage())), m_source(BstrText(e.Source()))
{
    // The cast gives %x the unsigned type it expects. A failure HRESULT is negative as a signed
    // value but prints as its usual hexadecimal form: E_FAIL appears as 0x80004005.
    SetFormattedMessage(L"Description: %s\nError: 0x%x\nError Message: %s\nSource: %s",
                        Text(m_description), static_cast<unsigned>(m_hr), Text(m_errorMessage), Text(m_source));
}
COMException::COMException(Exception& cause, const _com_error& e)
    : Exception(cause, NULL), m_hr(e.Error()), m_description(BstrText(e.Description())),
      m_errorMessage(MakeTString(e.ErrorMessage())), m_source(BstrText(e.Source()))
{
    SetFormattedMessage(L"Description: %s\nError: 0x%x\nError Message: %s\nSource: %s",
                        Text(m_description), static_cast<unsigned>(m_hr), Text(m_errorMessage), Text(m_source));
}

KEST_DEFINE_EXCEPTION(HResultException, L"Base", 103)
HResultException::HResultException(const wchar_t* description, HRESULT hr) : m_description(MakeTString(description)), m_hr(hr)
{
    // The HRESULT is handed over as a DWORD with the same bits, because the text lookup takes the
    // unsigned type. The numeric value itself is kept in m_hr.
    SetFormattedMessage(L"Description: %s, %s", Text(m_description), FormatErrorText(static_cast<DWORD>(m_hr)).c_str());
}
HResultException::HResultException(Exception& cause, const wchar_t* description, HRESULT hr)
    : Exception(cause, NULL), m_description(MakeTString(description)), m_hr(hr)
{
    SetFormattedMessage(L"Description: %s, %s", Text(m_description), FormatErrorText(static_cast<DWORD>(m_hr)).c_str());
}

KEST_DEFINE_EXCEPTION(Win32Error, L"Base", 104)
Win32Error::Win32Error(const wchar_t* function) : m_function(MakeTString(function))
{
    // Reads the calling thread's last-error value, so build this object directly after the failed
    // API call and on the same thread. The value is taken before the formatting below, whose own
    // calls may replace it, and it is kept only in a local that feeds the message.
    const DWORD code = GetLastError();
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), FormatErrorText(code).c_str());
}
Win32Error::Win32Error(Exception& cause, const wchar_t* function) : Exception(cause, NULL), m_function(MakeTString(function))
{
    const DWORD code = GetLastError();
    SetFormattedMessage(L"Function: %s, %s", Text(m_function), FormatErrorText(code).c_str());
}

// Category "Base" with number 1 is also the pair of AssertionFailed0, so GetIdentifier returns
// "Base:1" for both; className in the type record separates them. The same holds for
// EventLogFailure and StdFileError with numbers 2 and 3.
KEST_DEFINE_EXCEPTION(BufferTooSmall, L"Base", 1)
BufferTooSmall::BufferTooSmall(long size) : m_size(size)
{
    SetFormattedMessage(L"Buffer size %ld is insufficient for requested data.", m_size);
}
BufferTooSmall::BufferTooSmall(Exception& cause, long size) : Exception(cause, NULL), m_size(size)
{
    SetFormattedMessage(L"Buffer size %ld is insufficient for requested data.", m_size);
}

KEST_DEFINE_EXCEPTION(EventLogFailure, L"Base", 2)
EventLogFailure::EventLogFailure(const wchar_t* method, DWORD code) : m_method(MakeTString(method)), m_code(code)
{
    // The code is printed as a signed number to suit %d, so a value with the top bit set appears
    // negative: 0x80070005 prints as -2147024891. Ordinary small Win32 codes such as 5 look the
    // same either way.
    SetFormattedMessage(L"EventLog method '%s' failed, code: %d, message: %s", Text(m_method), static_cast<int>(m_code), GetErrorText(m_code).c_str());
}
EventLogFailure::EventLogFailure(Exception& cause, const wchar_t* method, DWORD code)
    : Exception(cause, NULL), m_method(MakeTString(method)), m_code(code)
{
    SetFormattedMessage(L"EventLog method '%s' failed, code: %d, message: %s", Text(m_method), static_cast<int>(m_code), GetErrorText(m_code).c_str());
}

KEST_DEFINE_EXCEPTION(StdFileError, L"Base", 3)
StdFileError::StdFileError(const wchar_t* function, const wchar_t* text, int errorNumber)
    : m_function(MakeTString(function)), m_text(MakeTString(text)), m_errorNumber(errorNumber)
{
    // _wcserror returns a buffer owned by the C runtime that a later call on the same thread can
    // overwrite, so it is used at once and not stored. The text argument is kept in m_text but
    // does not appear in this message.
    SetFormattedMessage(L"File function '%s' failed, code: %d, message: %s", Text(m_function), m_errorNumber, _wcserror(m_errorNumber));
}
StdFileError::StdFileError(Exception& cause, const wchar_t* function, const wchar_t* text, int errorNumber)
    : Exception(cause, NULL), m_function(MakeTString(function)), m_text(MakeTString(text)), m_errorNumber(errorNumber)
{
    SetFormattedMessage(L"File function '%s' failed, code: %d, message: %s", Text(m_function), m_errorNumber, _wcserror(m_errorNumber));
}

} // namespace KestException

// --- operating system and file system -------------------------------------------------------------

KEST_DEFINE_EXCEPTION(InvalidOSVersion, L"Base", 11)
InvalidOSVersion::InvalidOSVersion(int major, int minor) : m_major(major), m_minor(minor)
{
    // The classes from here on are defined outside the KestException namespace, which is why the
    // shared macros spell out ::KestException:: in the names they use. Major 6 and minor 1 end the
    // message with "version 6.1".
    SetFormattedMessage(L"Unrecognized operating system version %d.%d", m_major, m_minor);
}
InvalidOSVersion::InvalidOSVersion(Exception& cause, int major, int minor) : Exception(cause, NULL), m_major(major), m_minor(minor)
{
    SetFormattedMessage(L"Unrecognized operating system version %d.%d", m_major, m_minor);
}

// The wording is constant, so it goes straight to the base constructor and needs neither
// formatting nor a stored member.
KEST_DEFINE_EXCEPTION(OSVersionException, L"Base", 12)
OSVersionException::OSVersionException() : Exception(L"Unable to determine operating system version") {}
OSVersionException::OSVersionException(Exception& cause) : Exception(cause, L"Unable to determine operating system version") {}

// Base of the file and path errors below, so a handler for this type also catches them. Its
// constructors serve two kinds of subclass: those that set their own formatted message afterwards,
// and those that pass a finished text through.
KEST_DEFINE_EXCEPTION(FileSystemException, L"Base", 13)
FileSystemException::FileSystemException() {}
FileSystemException::FileSystemException(const wchar_t* text) : Exception(text) {}
// Leaves the message empty on purpose for subclasses, whose constructor body fills it in once
// their members exist.
FileSystemException::FileSystemException(Exception& cause) : Exception(cause, NULL) {}
FileSystemException::FileSystemException(Exception& cause, const wchar_t* text) : Exception(cause, text) {}

KEST_DEFINE_EXCEPTION(FailedToGetDiskFreeSpaceEx, L"Base", 14)
FailedToGetDiskFreeSpaceEx::FailedToGetDiskFreeSpaceEx(const wchar_t* path, DWORD code) : m_path(MakeTString(path)), m_code(code)
{
    SetFormattedMessage(L"Unable to determine free space for path %s, %s", Text(m_path), GetErrorText(m_code).c_str());
}
FailedToGetDiskFreeSpaceEx::FailedToGetDiskFreeSpaceEx(Exception& cause, const wchar_t* path, DWORD code)
    : FileSystemException(cause), m_path(MakeTString(path)), m_code(code)
{
    SetFormattedMessage(L"Unable to determine free space for path %s, %s", Text(m_path), GetErrorText(m_code).c_str());
}

// Generates the overrides and both constructors for a class derived from FileSystemException with
// an m_path member. The format has to contain exactly one %s, since one string is passed, and a
// literal percent sign would have to be doubled.
#define KEST_DEFINE_PATH_EXCEPTION(Cls, number, format)                                          \
    KEST_DEFINE_EXCEPTION(Cls, L"Base", number)                                                 \
    Cls::Cls(const wchar_t* path) : m_path(MakeTString(path)) { SetFormattedMessage(format, Text(m_path)); } \
    Cls::Cls(Exception& cause, const wchar_t* path) : FileSystemException(cause), m_path(MakeTString(path)) \
    {                                                                                            \
        SetFormattedMessage(format, Text(m_path));                                               \
    }
// The variant for a source and a destination. The format needs two %s placeholders, filled in that
// order: UnableToCopyFile with "a" and "b" gives: Unable to copy file from 'a' to 'b'.
#define KEST_DEFINE_TWO_PATH_EXCEPTION(Cls, number, format)                                      \
    KEST_DEFINE_EXCEPTION(Cls, L"Base", number)                                                 \
    Cls::Cls(const wchar_t* source, const wchar_t* destination)                                  \
        : m_source(MakeTString(source)), m_destination(MakeTString(destination))                 \
    {                                                                                            \
        SetFormattedMessage(format, Text(m_source), Text(m_destination));                        \
    }                                                                                            \
    Cls::Cls(Exception& cause, const wchar_t* source, const wchar_t* destination)                \
        : FileSystemException(cause), m_source(MakeTString(source)), m_destination(MakeTString(destination)) \
    {                                                                                            \
        SetFormattedMessage(format, Text(m_source), Text(m_destination));                        \
    }

// The class name, number and format are the whole definition. FileDoesNotExist with "a.txt" gives
// the message: The file 'a.txt' does not exist. Its identifier is "Base:15" when it has no cause.
// InvalidEncodingMode uses the same macro, so its m_path holds the encoding mode and not a path.
KEST_DEFINE_PATH_EXCEPTION(FileDoesNotExist, 15, L"The file '%s' does not exist.")
KEST_DEFINE_PATH_EXCEPTION(FileExists, 16, L"The file '%s' already exists.")
KEST_DEFINE_PATH_EXCEPTION(UnableToCreateDirectory, 17, L"Unable to create directory '%s'")
KEST_DEFINE_PATH_EXCEPTION(UnableToOpenFile, 18, L"Unable to open file '%s'")
KEST_DEFINE_PATH_EXCEPTION(InvalidUncPath, 19, L"'%s' is not a valid UNC path")
KEST_DEFINE_TWO_PATH_EXCEPTION(UnableToCopyFile, 20, L"Unable to copy file from '%s' to '%s'")
KEST_DEFINE_PATH_EXCEPTION(UnableToSetWorkingDirectory, 21, L"Unable to set current directory to '%s'")
KEST_DEFINE_PATH_EXCEPTION(UnableToDeleteFile, 22, L"Unable to delete file '%s'")
KEST_DEFINE_PATH_EXCEPTION(UnableToLoadLibrary, 23, L"Unable to load library '%s'")
KEST_DEFINE_PATH_EXCEPTION(InvalidEncodingMode, 24,
    L"Encoding mode: '%s' is invalid. Should be one of these: \"UTF-8\", \"UTF-16LE\", \"UNICODE\".")
KEST_DEFINE_TWO_PATH_EXCEPTION(UnableToMoveFile, 25, L"Unable to move file from '%s' to '%s'")

KEST_DEFINE_EXCEPTION(NamedClientPipeException, L"Base", 26)
NamedClientPipeException::NamedClientPipeException(const wchar_t* text) : FileSystemException(text) {}
// The text becomes the message unformatted, so percent signs in it are harmless and the
// 1024-character cut does not apply; null gives an empty message.
NamedClientPipeException::NamedClientPipeException(Exception& cause, const wchar_t* text) : FileSystemException(cause, text) {}

// --- classes of their own categories ----------------------------------------------------------------

#define KEST_DEFINE_TEXT_EXCEPTION(Cls, category, number)                                        \
    KEST_DEFINE_EXCEPTION(Cls, category, number)                                                \
    Cls::Cls(const wchar_t* text) : Exception(text) {}                                           \
    Cls::Cls(Exception& cause, const wchar_t* text) : Exception(cause, text) {}

// format NULL: the text is the message as given.
#define KEST_DEFINE_CSTRING_EXCEPTION(Cls, member, category, number, format)                     \
    KEST_DEFINE_EXCEPTION(Cls, category, number)                                                \
    Cls::Cls(const CString& text) : member(text)                                                 \
    {                                                                                            \
        if (format) SetFormattedMessage(format, static_cast<LPCTSTR>(member));                  \
        else SetMessage(member);                                                                 \
    }                                                                                            \
    Cls::Cls(Exception& cause, const CString& text) : Exception(cause, NULL), member(text)       \
    {                                                                                            \
        if (format) SetFormattedMessage(format, static_cast<LPCTSTR>(member));                  \
        else SetMessage(member);                                                                 \
    }

// Selects the SetMessage branch of the macro above. It has a pointer type because the
// SetFormattedMessage branch is compiled as well, even for classes that do not take it at run
// time.
static const wchar_t* const kAsGiven = NULL;

// With kAsGiven a text such as "50% full" arrives unchanged and at full length. The stored CString
// is the source of the message, so the caller's string may go away afterwards.
KEST_DEFINE_CSTRING_EXCEPTION(PoolMgrException, m_text, L"PoolMgr", 1, kAsGiven)

KEST_DEFINE_EXCEPTION(PoolMgrUnableToCheckoutObject, L"PoolMgr", 2)
PoolMgrUnableToCheckoutObject::PoolMgrUnableToCheckoutObject() { SetFormattedMessage(L"Pool is empty"); }
// Repeats the wording of the default constructor; change the two together, or the message will
// depend on whether a cause was given.
PoolMgrUnableToCheckoutObject::PoolMgrUnableToCheckoutObject(Exception& cause) : Exception(cause, NULL)
{
    SetFormattedMessage(L"Pool is empty");
}

KEST_DEFINE_EXCEPTION(PoolMgrFailedToCreateObject, L"PoolMgr", 3)
PoolMgrFailedToCreateObject::PoolMgrFailedToCreateObject() { SetFormattedMessage(L"Pool size too small"); }
PoolMgrFailedToCreateObject::PoolMgrFailedToCreateObject(Exception& cause) : Exception(cause, NULL)
{
    SetFormattedMessage(L"Pool size too small");
}

// The second macro argument has to match the CString member the class declares, and a non-null
// format needs one %s. A key path of "Software" gives: Failed to open key 'Software', with
// identifier "Registry:4". ServiceException and ProcessesException at the end use the text macro,
// which keeps no member and hands the text directly to the base class.
KEST_DEFINE_CSTRING_EXCEPTION(RegistryOpenKeyException, m_keyPath, L"Registry", 4, L"Failed to open key '%s'")
KEST_DEFINE_CSTRING_EXCEPTION(VersionNumberException, m_text, L"VersionNumber", 5, kAsGiven)
KEST_DEFINE_CSTRING_EXCEPTION(CommandLineParserException, m_text, L"CommandLineParser", 6, kAsGiven)
KEST_DEFINE_CSTRING_EXCEPTION(Wow64Exception, m_function, L"Wow64", 7, L"%s failure")
KEST_DEFINE_CSTRING_EXCEPTION(RegSvr32Exception, m_text, L"RegSvr32", 8, kAsGiven)
KEST_DEFINE_CSTRING_EXCEPTION(ProcessManagerException, m_text, L"ProcessManager", 9, kAsGiven)
KEST_DEFINE_CSTRING_EXCEPTION(WindowsProfileException, m_function, L"WindowsProfile", 10, L"%s failure")
KEST_DEFINE_TEXT_EXCEPTION(ServiceException, L"Service", 27)
KEST_DEFINE_TEXT_EXCEPTION(ProcessesException, L"Processes", 28)
