// Pins the identifier, class name and exact message of the catalogue's exception classes. A table
// holds heap clones behind the base pointer, so one loop can read many classes through the same
// interface. Classes whose text includes a system error code or system wording have their own
// tests, which mostly compare only the start of the message. The remaining tests cover length
// limits, wrapped standard library, MFC and COM errors, and raising through a base pointer.
#define KEST_THIS_FILE L"..\\Tests\\ExceptionCatalogue_test"
#include <gtest/gtest.h>
#include "ErrorHandler/ExceptionCatalogue.h"

#include <memory>
#include <stdexcept>

using namespace KestException;

namespace {

// The row owns its exception through e; the two raw pointers refer to string literals, which live
// for the whole program.
struct Row
{
    std::unique_ptr<Exception> e;
    const wchar_t* identifier;
    const wchar_t* className;
    std::wstring message;
};

// Clone returns a heap object of the argument's own class, and the unique_ptr takes ownership of
// it as a base pointer. Cloning moves the content out of the source, which does no harm here
// because the callers pass temporaries. Deletion goes through Exception, so that class needs a
// virtual destructor.
template <class T>
std::unique_ptr<Exception> Make(T&& e)
{
    return std::unique_ptr<Exception>(e.Clone());
}

} // namespace

TEST(ExceptionCatalogue, RecordsAndMessages)
{
    // Identifiers are not unique across classes: Base:1 belongs to both AssertionFailed0 and
    // BufferTooSmall, and Base:11, Base:12 and Base:13 are each used twice as well. A row
    // therefore needs the class name to tell them apart. The 4294967295 row also shows that a byte
    // count is printed as unsigned; a signed 32-bit format would give -1.
    Row rows[] = {
        {Make(AssertionFailed0(L"p")), L"Base:1", L"AssertionFailed0", L"assertion violation for expression 'p'"},
        {Make(AssertionFailed1(L"p", -5)), L"Base:2", L"AssertionFailed1", L"assertion violation for expression 'p' with value '-5'"},
        {Make(AssertionFailed2(L"p", 1, 2)), L"Base:3", L"AssertionFailed2", L"assertion violation for expression 'p' with value1 '1'  value2 '2'"},
        {Make(PreconditionFailed0(L"format != NULL")), L"Base:4", L"PreconditionFailed0", L"precondition failed for expression 'format != NULL'"},
        {Make(PreconditionFailed1(L"n", 9)), L"Base:5", L"PreconditionFailed1", L"precondition failed for expression 'n' with value '9'"},
        {Make(PreconditionFailed2(L"n", 9, 10)), L"Base:6", L"PreconditionFailed2", L"precondition failed for expression 'n' with value1 '9'  value2 '10'"},
        {Make(UnhandledException()), L"Base:7", L"UnhandledException", L"Caught an unhandled exception"},
        {Make(UnexpectedValue(L"mode", 12)), L"Base:11", L"UnexpectedValue", L"Value '12' was not expected for mode"},
        {Make(UnexpectedStringValue(L"mode", L"zz")), L"Base:12", L"UnexpectedStringValue", L"Value 'zz' was not expected for mode"},
        {Make(NotImplemented(L"Tape")), L"Base:13", L"NotImplemented", L"Tape is not implemented"},
        {Make(MemoryAllocationFailure(4294967295u, L"HeapAlloc")), L"Base:14", L"MemoryAllocationFailure", L"Unable to allocate 4294967295 bytes using HeapAlloc"},
        {Make(BufferTooSmall(8192)), L"Base:1", L"BufferTooSmall", L"Buffer size 8192 is insufficient for requested data."},
        {Make(InvalidOSVersion(7, 0)), L"Base:11", L"InvalidOSVersion", L"Unrecognized operating system version 7.0"},
        {Make(OSVersionException()), L"Base:12", L"OSVersionException", L"Unable to determine operating system version"},
        {Make(FileSystemException(L"free text")), L"Base:13", L"FileSystemException", L"free text"},
        {Make(FileExists(L"f")), L"Base:16", L"FileExists", L"The file 'f' already exists."},
        {Make(UnableToCreateDirectory(L"d")), L"Base:17", L"UnableToCreateDirectory", L"Unable to create directory 'd'"},
        {Make(UnableToOpenFile(L"f")), L"Base:18", L"UnableToOpenFile", L"Unable to open file 'f'"},
        {Make(InvalidUncPath(L"\\\\x")), L"Base:19", L"InvalidUncPath", L"'\\\\x' is not a valid UNC path"},
        {Make(UnableToCopyFile(L"a", L"b")), L"Base:20", L"UnableToCopyFile", L"Unable to copy file from 'a' to 'b'"},
        {Make(UnableToSetWorkingDirectory(L"d")), L"Base:21", L"UnableToSetWorkingDirectory", L"Unable to set current directory to 'd'"},
        {Make(UnableToDeleteFile(L"f")), L"Base:22", L"UnableToDeleteFile", L"Unable to delete file 'f'"},
        {Make(UnableToLoadLibrary(L"x.dll")), L"Base:23", L"UnableToLoadLibrary", L"Unable to load library 'x.dll'"},
        {Make(InvalidEncodingMode(L"ASCII")), L"Base:24", L"InvalidEncodingMode",
         L"Encoding mode: 'ASCII' is invalid. Should be one of these: \"UTF-8\", \"UTF-16LE\", \"UNICODE\"."},
        {Make(UnableToMoveFile(L"a", L"b")), L"Base:25", L"UnableToMoveFile", L"Unable to move file from 'a' to 'b'"},
        {Make(NamedClientPipeException(L"pipe")), L"Base:26", L"NamedClientPipeException", L"pipe"},
        {Make(PoolMgrException(CString(L"pool"))), L"PoolMgr:1", L"PoolMgrException", L"pool"},
        {Make(PoolMgrUnableToCheckoutObject()), L"PoolMgr:2", L"PoolMgrUnableToCheckoutObject", L"Pool is empty"},
        {Make(PoolMgrFailedToCreateObject()), L"PoolMgr:3", L"PoolMgrFailedToCreateObject", L"Pool size too small"},
        {Make(RegistryOpenKeyException(CString(L"K"))), L"Registry:4", L"RegistryOpenKeyException", L"Failed to open key 'K'"},
        {Make(VersionNumberException(CString(L"v"))), L"VersionNumber:5", L"VersionNumberException", L"v"},
        {Make(CommandLineParserException(CString(L"c"))), L"CommandLineParser:6", L"CommandLineParserException", L"c"},
        {Make(Wow64Exception(CString(L"IsWow64Process"))), L"Wow64:7", L"Wow64Exception", L"IsWow64Process failure"},
        {Make(RegSvr32Exception(CString(L"r"))), L"RegSvr32:8", L"RegSvr32Exception", L"r"},
        {Make(ProcessManagerException(CString(L"p"))), L"ProcessManager:9", L"ProcessManagerException", L"p"},
        {Make(WindowsProfileException(CString(L"LoadUserProfile"))), L"WindowsProfile:10", L"WindowsProfileException", L"LoadUserProfile failure"},
        {Make(ServiceException(L"s")), L"Service:27", L"ServiceException", L"s"},
        {Make(ProcessesException(L"p")), L"Processes:28", L"ProcessesException", L"p"},
    };
    // Rows must be taken by reference, since the unique_ptr member makes Row impossible to copy.
    for (const Row& r : rows) {
        EXPECT_EQ(r.identifier, r.e->GetIdentifier()) << r.className;
        // The expected name is a raw pointer, so STREQ is needed to compare characters; EXPECT_EQ
        // on two pointers would compare addresses.
        EXPECT_STREQ(r.className, r.e->GetTypeRecord().className);
        EXPECT_EQ(r.message, r.e->GetMessage()) << r.className;
    }
}

TEST(ExceptionCatalogue, ThreadFailureReasons)
{
    // Code 12 lies between the known codes 11 and 13, so its "unknown error" text shows that
    // reasons are matched by exact value and not by range.
    struct { int n; const wchar_t* text; } cases[] = {
        {11, L"Unable to start thread, error code 11, too many threads"},
        {13, L"Unable to start thread, error code 13, insufficient resources"},
        {22, L"Unable to start thread, error code 22, invalid argument or the stack size is incorrect"},
        {12, L"Unable to start thread, error code 12, unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, BeginThreadFailure(c.n).GetMessage());
}

TEST(ExceptionCatalogue, Win32CodesAreShownAsHResultsExceptZero)
{
    // A non-zero Win32 code is shown in its HRESULT form, 0x80070000 combined with the code, so 2
    // becomes 0x80070002. Zero means success and stays zero instead of turning into 0x80070000.
    const std::wstring two = Win32ErrorCode(L"CopyFile", 2).GetMessage();
    // A find result of 0 means the message starts with this text. What follows comes from the
    // system and may differ with its language, so it is not compared.
    EXPECT_EQ(0u, two.find(L"Function: CopyFile, error = 0x80070002")) << two;
    const std::wstring zero = Win32ErrorCode(L"CopyFile", 0).GetMessage();
    EXPECT_EQ(0u, zero.find(L"Function: CopyFile, error = 0x00000000")) << zero;
    // SocketError follows the same conversion: 5 becomes 0x80070005.
    const std::wstring sock = SocketError(L"connect", 5).GetMessage();
    EXPECT_EQ(0u, sock.find(L"Function: connect, error = 0x80070005")) << sock;
}

TEST(ExceptionCatalogue, Win32ErrorReadsTheLastErrorAsItIs)
{
    // The constructor reads the thread's last error, so no other API call may come between this
    // line and the construction, or it could overwrite the value.
    SetLastError(ERROR_ACCESS_DENIED);
    const std::wstring text = Win32Error(L"RegisterEventSource").GetMessage();
    // ERROR_ACCESS_DENIED is 5 and appears here as plain 0x00000005, whereas Win32ErrorCode would
    // show the same code as 0x80070005.
    EXPECT_EQ(0u, text.find(L"Function: RegisterEventSource, error = 0x00000005, ")) << text;
    // Only the presence of further text is required, which keeps the test independent of the
    // system's wording.
    EXPECT_GT(text.size(), wcslen(L"Function: RegisterEventSource, error = 0x00000005, ")) << "the system's text follows";
}

TEST(ExceptionCatalogue, MessagesAreCutAt1024Characters)
{
    // The fixed text up to and including the opening quote takes 36 characters, so the full
    // message would need 36 + 2000 + 1 = 2037. Cut at 1024, it keeps 988 of the e's and loses the
    // closing quote.
    const std::wstring expr(2000, L'e');
    AssertionFailed0 e(expr.c_str());
    EXPECT_EQ(1024u, e.GetMessage().size());
    EXPECT_EQ(0u, e.GetMessage().find(L"assertion violation for expression 'eee"));
    EXPECT_EQ(expr, e.m_expression) << "the member keeps the whole argument";
    // Texts given as they are stay uncut.
    EXPECT_EQ(3000u, ServiceException(std::wstring(3000, L's').c_str()).GetMessage().size());
}

TEST(ExceptionCatalogue, StandardLibraryTextIsWidenedAndCut)
{
    EXPECT_EQ(L"bad thing", STLException(std::runtime_error("bad thing")).GetMessage());
    const std::string longText(800, 'w');
    // This class has its own, lower limit: 800 narrow characters come out as 511 wide ones, not as
    // 800 or 1024.
    EXPECT_EQ(511u, STLException(std::runtime_error(longText)).GetMessage().size());
    EXPECT_EQ(L"Base:100", STLException(std::logic_error("x")).GetIdentifier());
}

TEST(ExceptionCatalogue, MfcErrorTextIsWrappedAndTheObjectStaysTheCatchers)
{
    // The MFC object is allocated here and stays owned by this test. The wrapper only reads its
    // text, so Delete is still required below; if the wrapper freed the object too, it would be
    // released twice.
    CSimpleException* mfc = new CSimpleException(L"disk gone");
    MFCException e(mfc);
    EXPECT_EQ(L"MFC error: 'disk gone'", e.GetMessage());
    EXPECT_EQ(L"Base:101", e.GetIdentifier());
    mfc->Delete();
    // This one lives on the stack, so the wrapper must not free it either. It supplies no error
    // text, which leaves the quotes in the message empty.
    CException plain;
    EXPECT_EQ(L"MFC error: ''", MFCException(&plain).GetMessage());
}

TEST(ExceptionCatalogue, ComErrorFieldsAreShown)
{
    // Built from the HRESULT alone, the error carries no description, so the first line of the
    // message ends right after its label.
    _com_error err(E_ACCESSDENIED);
    COMException e(err);
    const std::wstring& m = e.GetMessage();
    EXPECT_EQ(0u, m.find(L"Description: \nError: 0x80070005\nError Message: ")) << m;
    // Searched for anywhere in the message, because the system text before it has no fixed length.
    EXPECT_NE(std::wstring::npos, m.find(L"\nSource: ")) << m;
    EXPECT_EQ(L"Base:102", e.GetIdentifier());

    // This class is given an HRESULT already, so the value is shown unchanged and no Win32
    // conversion applies.
    HResultException h(L"CoCreateInstance", E_NOINTERFACE);
    EXPECT_EQ(0u, h.GetMessage().find(L"Description: CoCreateInstance, error = 0x80004002")) << h.GetMessage();
}

TEST(ExceptionCatalogue, RaisedAsItsOwnClassThroughTheBasePointer)
{
    std::unique_ptr<Exception> e(UnableToMoveFile(L"a", L"b").Clone());
    try {
        // The static type here is Exception, yet the handler below names the derived class. Raise
        // must therefore throw the most-derived type; a plain throw of the base object would slice
        // it, miss the handler and lose both paths.
        e->Raise(L"..\\FileSystem\\Files", 5);
    } catch (UnableToMoveFile& caught) {
        EXPECT_EQ(L"a", caught.m_source);
        EXPECT_EQ(L"b", caught.m_destination);
        EXPECT_EQ(1u, caught.GetEvents().size());
    }
    // Raising moved the content into the thrown object. The clone is spent, but the unique_ptr
    // still owns and frees it.
    EXPECT_TRUE(e->IsPostCloned());
}

TEST(ExceptionCatalogue, OtherErrorTexts)
{
    // The code appears twice, first in decimal as 6 and then in HRESULT form as 0x80070006.
    EventLogFailure ev(L"ReportEvent", 6);
    EXPECT_EQ(0u, ev.GetMessage().find(L"EventLog method 'ReportEvent' failed, code: 6, message: error = 0x80070006")) << ev.GetMessage();
    // The second argument is deliberately a recognisable word, so that its absence from the
    // message can be tested below.
    StdFileError sf(L"fopen", L"hidden", 2);
    EXPECT_EQ(0u, sf.GetMessage().find(L"File function 'fopen' failed, code: 2, message: ")) << sf.GetMessage();
    EXPECT_EQ(std::wstring::npos, sf.GetMessage().find(L"hidden"));
    FailedToGetDiskFreeSpaceEx df(L"Q:\\", 3);
    EXPECT_EQ(0u, df.GetMessage().find(L"Unable to determine free space for path Q:\\, error = 0x80070003")) << df.GetMessage();
}
