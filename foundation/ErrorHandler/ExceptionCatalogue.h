/*
 * Defines the typed errors that foundation code raises, so that a low-level failure can be wrapped
 * in one saying what the caller was attempting. Inner code builds an error from a function's name
 * or code, and an outer step passes that object as the cause of a broader one, as
 * CommonDirectories::GetWindowsDirectory does with Win32Error inside FileSystemException. Checks,
 * general errors and foreign errors live in KestException; the classes after it are global and
 * therefore spell out KestException::Exception. Inheritance is flat except for the file-system
 * group, so a handler for one class does not catch its similarly named neighbours.
 */
#pragma once
// Every class of the error family the foundation library defines. Each has a constructor with its
// arguments and one with a cause first (the cause's content moves into the new exception); each
// keeps its arguments as members and formats its message once, cut to 1024 characters.
// Identifiers are "category:number"; some numbers are shared by two classes on purpose.
#include "ErrorHandler/Exception.h"
#include "ErrorHandler/ErrorText.h"

#include <afx.h>
#include <comdef.h>
#include <exception>
#include <string>

namespace KestException {

// --- checks ---------------------------------------------------------------------------------

class AssertionFailed0 : public Exception
{
    // No access specifier follows in the class, so the macro has to leave the section public.
    // Otherwise the constructors and members below would be private, and code such as
    // CommonDirectories could not build these errors.
    KEST_DECLARE_EXCEPTION(AssertionFailed0)
    explicit AssertionFailed0(const wchar_t* expression);
    // The cause is a non-const reference because its content is taken, so read whatever is needed
    // from it before building the new exception.
    AssertionFailed0(Exception& cause, const wchar_t* expression);
    // A std::wstring owns its characters, so the caller may pass a local buffer that is gone by
    // the time a handler reads this.
    std::wstring m_expression;
};

// The digit in the name is the number of values kept beside the expression. A check of "count > 0"
// that fails with -3 keeps that text and -3, which a handler can read without parsing the message.
class AssertionFailed1 : public Exception
{
    KEST_DECLARE_EXCEPTION(AssertionFailed1)
    AssertionFailed1(const wchar_t* expression, long value);
    AssertionFailed1(Exception& cause, const wchar_t* expression, long value);
    std::wstring m_expression;
    // On Windows long has 32 bits even in 64-bit builds, so a size or pointer passed here loses
    // its upper half.
    long m_value;
};

class AssertionFailed2 : public Exception
{
    KEST_DECLARE_EXCEPTION(AssertionFailed2)
    AssertionFailed2(const wchar_t* expression, long value1, long value2);
    AssertionFailed2(Exception& cause, const wchar_t* expression, long value1, long value2);
    std::wstring m_expression;
    long m_value1;
    long m_value2;
};

// Separate from the AssertionFailed classes although the shape is the same: neither derives from
// the other, so a handler that wants both kinds must name both or catch Exception.
class PreconditionFailed0 : public Exception
{
    KEST_DECLARE_EXCEPTION(PreconditionFailed0)
    explicit PreconditionFailed0(const wchar_t* expression);
    PreconditionFailed0(Exception& cause, const wchar_t* expression);
    std::wstring m_expression;
};

class PreconditionFailed1 : public Exception
{
    KEST_DECLARE_EXCEPTION(PreconditionFailed1)
    PreconditionFailed1(const wchar_t* expression, long value);
    PreconditionFailed1(Exception& cause, const wchar_t* expression, long value);
    std::wstring m_expression;
    long m_value;
};

class PreconditionFailed2 : public Exception
{
    KEST_DECLARE_EXCEPTION(PreconditionFailed2)
    PreconditionFailed2(const wchar_t* expression, long value1, long value2);
    PreconditionFailed2(Exception& cause, const wchar_t* expression, long value1, long value2);
    std::wstring m_expression;
    long m_value1;
    long m_value2;
};

// --- general ----------------------------------------------------------------------------------

class UnhandledException : public Exception
{
    KEST_DECLARE_EXCEPTION(UnhandledException)
    UnhandledException();
    // Wraps only a cause whose static type is another class. For an argument typed
    // UnhandledException, overload resolution prefers the copy constructor, which makes a copy
    // without nesting; hold it as Exception& to wrap it.
    explicit UnhandledException(Exception& cause);
};

// For a code that was saved earlier, because later calls may replace the thread's last error.
// CreateOneLevel in Directories.cpp stores the CreateDirectoryW error, then queries attributes; if
// it stored 5, CreateDirectoryTree raises this class with 5, whatever the last error is by then.
class Win32ErrorCode : public Exception
{
    KEST_DECLARE_EXCEPTION(Win32ErrorCode)
    Win32ErrorCode(const wchar_t* function, DWORD code);
    Win32ErrorCode(Exception& cause, const wchar_t* function, DWORD code);
    std::wstring m_function;
    DWORD m_code;
};

class SocketError : public Exception
{
    KEST_DECLARE_EXCEPTION(SocketError)
    SocketError(const wchar_t* function, DWORD code);
    SocketError(Exception& cause, const wchar_t* function, DWORD code);
    std::wstring m_function;
    DWORD m_code;
};

class BeginThreadFailure : public Exception
{
    KEST_DECLARE_EXCEPTION(BeginThreadFailure)
    explicit BeginThreadFailure(int errorNumber);
    BeginThreadFailure(Exception& cause, int errorNumber);
    int m_errorNumber;
};

class UnexpectedValue : public Exception
{
    KEST_DECLARE_EXCEPTION(UnexpectedValue)
    UnexpectedValue(const wchar_t* what, int value);
    UnexpectedValue(Exception& cause, const wchar_t* what, int value);
    std::wstring m_what;
    int m_value;
};

class UnexpectedStringValue : public Exception
{
    KEST_DECLARE_EXCEPTION(UnexpectedStringValue)
    UnexpectedStringValue(const wchar_t* what, const wchar_t* value);
    UnexpectedStringValue(Exception& cause, const wchar_t* what, const wchar_t* value);
    std::wstring m_what;
    std::wstring m_value;
};

class NotImplemented : public Exception
{
    KEST_DECLARE_EXCEPTION(NotImplemented)
    explicit NotImplemented(const wchar_t* what);
    NotImplemented(Exception& cause, const wchar_t* what);
    std::wstring m_what;
};

class MemoryAllocationFailure : public Exception
{
    KEST_DECLARE_EXCEPTION(MemoryAllocationFailure)
    MemoryAllocationFailure(DWORD size, const wchar_t* allocator);
    MemoryAllocationFailure(Exception& cause, DWORD size, const wchar_t* allocator);
    // A DWORD holds at most 4,294,967,295, so a larger 64-bit request would be recorded modulo
    // 2^32.
    DWORD m_size;
    std::wstring m_allocator;
};

// --- foreign errors -----------------------------------------------------------------------------

class STLException : public Exception
{
    KEST_DECLARE_EXCEPTION(STLException)
    explicit STLException(const std::exception& e);
    STLException(Exception& cause, const std::exception& e);
    // std::exception::what() returns narrow text, so it has to be converted to wide characters to
    // be kept here.
    std::wstring m_what;
};

// Wraps an MFC exception's text; the catcher still calls the MFC object's Delete().
class MFCException : public Exception
{
    KEST_DECLARE_EXCEPTION(MFCException)
    explicit MFCException(CException* e);
    MFCException(Exception& cause, CException* e);
    std::wstring m_text;
};

class COMException : public Exception
{
    KEST_DECLARE_EXCEPTION(COMException)
    explicit COMException(const _com_error& e);
    COMException(Exception& cause, const _com_error& e);
    HRESULT m_hr;
    // These strings are separate from the _com_error, so they stay readable after that object has
    // been destroyed.
    std::wstring m_description;
    std::wstring m_errorMessage;
    std::wstring m_source;
};

class HResultException : public Exception
{
    KEST_DECLARE_EXCEPTION(HResultException)
    HResultException(const wchar_t* description, HRESULT hr);
    HResultException(Exception& cause, const wchar_t* description, HRESULT hr);
    std::wstring m_description;
    // HRESULT is signed and failures are negative: 0x80070005 compares as -2147024891, so test it
    // with FAILED() and not against zero as success.
    HRESULT m_hr;
};

// The function's name and the thread's last error as text, read while the constructor runs.
class Win32Error : public Exception
{
    KEST_DECLARE_EXCEPTION(Win32Error)
    explicit Win32Error(const wchar_t* function);
    // Build the cause before anything else can disturb the last error, and make no Windows call
    // between the failing function and this constructor, or the text may describe a different
    // failure.
    Win32Error(Exception& cause, const wchar_t* function);
    // Only the name is a member here; a handler that must branch on the number needs
    // Win32ErrorCode, which keeps it in m_code.
    std::wstring m_function;
};

class BufferTooSmall : public Exception
{
    KEST_DECLARE_EXCEPTION(BufferTooSmall)
    explicit BufferTooSmall(long size);
    BufferTooSmall(Exception& cause, long size);
    long m_size;
};

class EventLogFailure : public Exception
{
    KEST_DECLARE_EXCEPTION(EventLogFailure)
    EventLogFailure(const wchar_t* method, DWORD code);
    EventLogFailure(Exception& cause, const wchar_t* method, DWORD code);
    std::wstring m_method;
    DWORD m_code;
};

class StdFileError : public Exception
{
    KEST_DECLARE_EXCEPTION(StdFileError)
    StdFileError(const wchar_t* function, const wchar_t* text, int errorNumber);
    StdFileError(Exception& cause, const wchar_t* function, const wchar_t* text, int errorNumber);
    std::wstring m_function;
    std::wstring m_text;  // kept, not shown
    int m_errorNumber;
};

} // namespace KestException

// --- operating system and file system (category "Base") ------------------------------------------

class InvalidOSVersion : public KestException::Exception
{
    KEST_DECLARE_EXCEPTION(InvalidOSVersion)
    InvalidOSVersion(int major, int minor);
    InvalidOSVersion(KestException::Exception& cause, int major, int minor);
    int m_major;
    int m_minor;
};

class OSVersionException : public KestException::Exception
{
    KEST_DECLARE_EXCEPTION(OSVersionException)
    OSVersionException();
    explicit OSVersionException(KestException::Exception& cause);
};

// Base of the file-system errors; handlers may catch the whole group by this class.
class FileSystemException : public KestException::Exception
{
    // Put a handler for this class before one for KestException::Exception, or the general one
    // takes the error first. CreateDirectoryTree relies on that order: its own "exists as file"
    // error is rethrown by the first handler and not wrapped again by the second.
    KEST_DECLARE_EXCEPTION(FileSystemException)
    FileSystemException();
    explicit FileSystemException(const wchar_t* text);
    explicit FileSystemException(KestException::Exception& cause);
    // The text names the failed operation and the cause says why, as with "Unable to determine
    // current directory" around the Win32Error for GetCurrentDirectory.
    FileSystemException(KestException::Exception& cause, const wchar_t* text);
};

class FailedToGetDiskFreeSpaceEx : public FileSystemException
{
    KEST_DECLARE_EXCEPTION(FailedToGetDiskFreeSpaceEx)
    FailedToGetDiskFreeSpaceEx(const wchar_t* path, DWORD code);
    FailedToGetDiskFreeSpaceEx(KestException::Exception& cause, const wchar_t* path, DWORD code);
    std::wstring m_path;
    DWORD m_code;
};

// File-system errors that keep one or two paths.
#define KEST_DECLARE_PATH_EXCEPTION(Cls)                                      \
    class Cls : public FileSystemException                                    \
    {                                                                         \
        KEST_DECLARE_EXCEPTION(Cls)                                           \
        explicit Cls(const wchar_t* path);                                    \
        Cls(KestException::Exception& cause, const wchar_t* path);            \
        std::wstring m_path;                                                  \
    };
// Both arguments have the same type, so swapping source and destination compiles silently and only
// shows up in the reported error.
#define KEST_DECLARE_TWO_PATH_EXCEPTION(Cls)                                  \
    class Cls : public FileSystemException                                    \
    {                                                                         \
        KEST_DECLARE_EXCEPTION(Cls)                                           \
        Cls(const wchar_t* source, const wchar_t* destination);               \
        Cls(KestException::Exception& cause, const wchar_t* source, const wchar_t* destination); \
        std::wstring m_source;                                                \
        std::wstring m_destination;                                           \
    };

// Each line expands to a whole class including its closing semicolon, so none is written here. The
// argument is stored as m_path whatever the class is called, InvalidEncodingMode included.
// UnableToSetWorkingDirectory shows the usual use: SetCurrentDirectory raises a Win32Error,
// catches it as Exception& and wraps it together with the path.
KEST_DECLARE_PATH_EXCEPTION(FileDoesNotExist)
KEST_DECLARE_PATH_EXCEPTION(FileExists)
KEST_DECLARE_PATH_EXCEPTION(UnableToCreateDirectory)
KEST_DECLARE_PATH_EXCEPTION(UnableToOpenFile)
KEST_DECLARE_PATH_EXCEPTION(InvalidUncPath)
KEST_DECLARE_TWO_PATH_EXCEPTION(UnableToCopyFile)
KEST_DECLARE_PATH_EXCEPTION(UnableToSetWorkingDirectory)
KEST_DECLARE_PATH_EXCEPTION(UnableToDeleteFile)
KEST_DECLARE_PATH_EXCEPTION(UnableToLoadLibrary)
KEST_DECLARE_PATH_EXCEPTION(InvalidEncodingMode)
KEST_DECLARE_TWO_PATH_EXCEPTION(UnableToMoveFile)

class NamedClientPipeException : public FileSystemException
{
    // Keeps no path, only its text, yet a handler for FileSystemException receives it too.
    KEST_DECLARE_EXCEPTION(NamedClientPipeException)
    explicit NamedClientPipeException(const wchar_t* text);
    NamedClientPipeException(KestException::Exception& cause, const wchar_t* text);
};

// --- classes of their own categories ----------------------------------------------------------------

// Text-only classes: the text is the message.
#define KEST_DECLARE_TEXT_EXCEPTION(Cls)                                      \
    class Cls : public KestException::Exception                               \
    {                                                                         \
        KEST_DECLARE_EXCEPTION(Cls)                                           \
        explicit Cls(const wchar_t* text);                                    \
        Cls(KestException::Exception& cause, const wchar_t* text);            \
    };
// Classes that keep their argument as a CString.
#define KEST_DECLARE_CSTRING_EXCEPTION(Cls, member)                           \
    class Cls : public KestException::Exception                               \
    {                                                                         \
        KEST_DECLARE_EXCEPTION(Cls)                                           \
        explicit Cls(const CString& text);                                    \
        Cls(KestException::Exception& cause, const CString& text);            \
        CString member;                                                       \
    };

// The second macro argument becomes the member's name, so handlers read m_text, m_keyPath or
// m_function depending on the class, and changing it here breaks them. In a Unicode build a wide
// literal also works as the argument, through a temporary CString.
KEST_DECLARE_CSTRING_EXCEPTION(PoolMgrException, m_text)

class PoolMgrUnableToCheckoutObject : public KestException::Exception
{
    KEST_DECLARE_EXCEPTION(PoolMgrUnableToCheckoutObject)
    PoolMgrUnableToCheckoutObject();
    explicit PoolMgrUnableToCheckoutObject(KestException::Exception& cause);
};

class PoolMgrFailedToCreateObject : public KestException::Exception
{
    KEST_DECLARE_EXCEPTION(PoolMgrFailedToCreateObject)
    PoolMgrFailedToCreateObject();
    explicit PoolMgrFailedToCreateObject(KestException::Exception& cause);
};

KEST_DECLARE_CSTRING_EXCEPTION(RegistryOpenKeyException, m_keyPath)
KEST_DECLARE_CSTRING_EXCEPTION(VersionNumberException, m_text)
KEST_DECLARE_CSTRING_EXCEPTION(CommandLineParserException, m_text)
KEST_DECLARE_CSTRING_EXCEPTION(Wow64Exception, m_function)
KEST_DECLARE_CSTRING_EXCEPTION(RegSvr32Exception, m_text)
KEST_DECLARE_CSTRING_EXCEPTION(ProcessManagerException, m_text)
KEST_DECLARE_CSTRING_EXCEPTION(WindowsProfileException, m_function)
KEST_DECLARE_TEXT_EXCEPTION(ServiceException)
KEST_DECLARE_TEXT_EXCEPTION(ProcessesException)
