// Pins how the exception base class behaves when it is raised, checkpointed, wrapped as a cause,
// printed and reported. The central rule is that raising, cloning or wrapping an exception moves
// its message and trail to the new object and leaves the source post-cloned, with a fixed message
// and an empty trail. Trails are read newest event first. The reporter is shared by the whole
// process, so tests install one through a scope object that puts the previous one back. The path
// defined here is what the macros record, shortened to its last directory and file.
#define KEST_THIS_FILE L"..\\Tests\\Exception_test"
#include <gtest/gtest.h>
#include "ErrorHandler/ExceptionCatalogue.h"

#include <memory>
#include <vector>

using namespace KestException;

namespace {

struct Ev
{
    std::wstring file;
    int line;
    int kind;
};

// Copies the events in the order they are stored, so index 0 is the latest one. The copy can be
// indexed whatever container the exception uses.
std::vector<Ev> Trail(const Exception& e)
{
    std::vector<Ev> out;
    for (const ExceptionEvent& ev : e.GetEvents())
        out.push_back({ev.file, ev.line, ev.kind});
    return out;
}

// Both line numbers are filled in when the helpers below run, so a test may read them only after
// calling PassThroughBlock.
int g_exceptionRaiseLine = 0;
int g_exceptionBlockLine = 0;

void RaisePrecondition()
{
    // The macro records its own line, which is the next one. Putting anything between these two
    // lines breaks the expected number.
    g_exceptionRaiseLine = __LINE__ + 1;
    KEST_RAISE(PreconditionFailed0(L"x != NULL"));
}

void PassThroughBlock()
{
    // The checkpoint macro records the block's line and the handler's line.
    g_exceptionBlockLine = __LINE__ + 1;
    KEST_TRY
        RaisePrecondition();
    // The handler adds a checkpoint carrying the block's line and then a throw carrying its own
    // line, and lets the same exception continue. One pass through the block therefore puts two
    // events on top of the original throw.
    KEST_CHECKPOINT
}

} // namespace

TEST(ExceptionRaise, CaughtByOwnClassByIntermediateBaseAndByRoot)
{
    try {
        KEST_RAISE(FileDoesNotExist(L"C:\\a.txt"));
        FAIL() << "nothing thrown";
    } catch (FileDoesNotExist& e) {
        EXPECT_EQ(L"The file 'C:\\a.txt' does not exist.", e.GetMessage());
        EXPECT_EQ(L"C:\\a.txt", e.m_path);
    }
    try {
        KEST_RAISE(UnableToCopyFile(L"a", L"b"));
    } catch (FileSystemException& e) {
        // Catching by reference keeps the derived object whole, so the type record still names
        // UnableToCopyFile although the handler names its base.
        EXPECT_STREQ(L"UnableToCopyFile", e.GetTypeRecord().className);
    }
    try {
        KEST_RAISE(Wow64Exception(CString(L"Wow64DisableWow64FsRedirection")));
    } catch (Exception& e) {
        EXPECT_EQ(L"Wow64DisableWow64FsRedirection failure", e.GetMessage());
        EXPECT_EQ(L"Wow64:7", e.GetIdentifier());
        ASSERT_NE(nullptr, dynamic_cast<Wow64Exception*>(&e));
    }
}

TEST(ExceptionRaise, RaiseLeavesTheTemporaryPostClonedAndMovesTheTrail)
{
    // A named object is used instead of the macro's temporary so that its state can be examined
    // after the throw.
    PreconditionFailed0 temp(L"a > 0");
    try {
        temp.Raise(L"..\\Dir\\File", 42);
    } catch (PreconditionFailed0& e) {
        EXPECT_EQ(L"precondition failed for expression 'a > 0'", e.GetMessage());
        EXPECT_EQ(L"a > 0", e.m_expression) << "own members are copied into the thrown object";
        auto trail = Trail(e);
        ASSERT_EQ(1u, trail.size());
        // Paths are shortened when the event is recorded: the leading "..\" is gone from the
        // trail.
        EXPECT_EQ(L"Dir\\File", trail[0].file);
        EXPECT_EQ(42, trail[0].line);
        EXPECT_EQ(ExceptionEvent::Thrown, trail[0].kind);
    }
    EXPECT_TRUE(temp.IsPostCloned());
    EXPECT_EQ(L"invalid use of post-cloned exception", temp.GetMessage());
    EXPECT_TRUE(temp.GetEvents().empty());
}

TEST(ExceptionTrail, CheckpointAndRethrowKeepsTheObjectAndAddsTwoEventsNewestFirst)
{
    try {
        PassThroughBlock();
        FAIL() << "nothing thrown";
    } catch (PreconditionFailed0& e) {
        auto trail = Trail(e);
        // Read from the oldest: index 2 is the original raise, index 1 the checkpoint for the
        // block, index 0 the throw from the handler.
        ASSERT_EQ(3u, trail.size());
        EXPECT_EQ(ExceptionEvent::Thrown, trail[0].kind);
        // The handler's exact line is not captured anywhere, so only its position after the start
        // of the block can be tested.
        EXPECT_GT(trail[0].line, g_exceptionBlockLine) << "handler line comes after the block's line";
        EXPECT_EQ(ExceptionEvent::Checkpointed, trail[1].kind);
        EXPECT_EQ(g_exceptionBlockLine, trail[1].line);
        EXPECT_EQ(ExceptionEvent::Thrown, trail[2].kind);
        EXPECT_EQ(g_exceptionRaiseLine, trail[2].line);
        for (const Ev& ev : trail)
            EXPECT_EQ(L"Tests\\Exception_test", ev.file);
        EXPECT_EQ(L"precondition failed for expression 'x != NULL'", e.GetMessage());
    }
}

TEST(ExceptionTrail, ForeignExceptionsPassTheCheckpointUntouched)
{
    // std::runtime_error does not derive from Exception, so it has no trail to extend and must
    // leave the block with its type unchanged.
    auto thrower = [] {
        KEST_TRY
            throw std::runtime_error("plain");
        KEST_CHECKPOINT
    };
    EXPECT_THROW(thrower(), std::runtime_error);
}

TEST(ExceptionCause, ConstructingWithACauseMovesItsContent)
{
    Win32ErrorCode inner(L"RegOpenKeyEx", 2);
    inner.AddThrown(L"..\\Registry\\CRegistry", 10);
    // The text has to be saved now, because building the outer exception empties inner.
    const std::wstring innerMessage = inner.GetMessage();

    RegistryOpenKeyException outer(inner, CString(L"Software\\Vyx"));
    EXPECT_TRUE(inner.IsPostCloned());
    EXPECT_EQ(L"invalid use of post-cloned exception", inner.GetMessage());
    EXPECT_TRUE(inner.GetEvents().empty());

    ASSERT_NE(nullptr, outer.GetCause());
    EXPECT_EQ(innerMessage, outer.GetCause()->GetMessage());
    ASSERT_EQ(1u, outer.GetCause()->GetEvents().size());
    EXPECT_EQ(L"Registry\\CRegistry", outer.GetCause()->GetEvents().front().file);
    EXPECT_NE(nullptr, dynamic_cast<Win32ErrorCode*>(outer.GetCause())) << "the clone keeps the most-derived class";
    EXPECT_EQ(L"Failed to open key 'Software\\Vyx'", outer.GetMessage());
}

// With a cause, the identifier is that of the deepest exception in the chain. Here
// OSVersionException (Base:12) wraps Wow64Exception (Wow64:7), which wraps Win32Error, and the
// result is the last one's Base:104.
TEST(ExceptionIdentifier, OwnRecordWithoutCauseInnermostRecordWithCause)
{
    AssertionFailed1 alone(L"x", 3);
    EXPECT_EQ(L"Base:2", alone.GetIdentifier());

    SetLastError(ERROR_ACCESS_DENIED);
    Win32Error win(L"Wow64DisableWow64FsRedirection");
    Wow64Exception middle(win, CString(L"Wow64DisableWow64FsRedirection"));
    OSVersionException outer(middle);
    EXPECT_EQ(L"Base:104", outer.GetIdentifier());

    Exception root;
    // The root class has a record with an empty component name and number zero, which gives ":0".
    EXPECT_EQ(L":0", root.GetIdentifier());
    EXPECT_STREQ(L"Exception", root.GetTypeRecord().className);
}

TEST(ExceptionText, ChainOfThreeListsOuterThenEachCause)
{
    // Events must be added before the exception is wrapped. Wrapping moves the trail into the
    // cause, and anything added to the spent source afterwards is dropped.
    FileDoesNotExist innermost(L"C:\\x");
    innermost.AddThrown(L"..\\FileSystem\\Files", 7);
    UnableToOpenFile middle(innermost, L"C:\\x");
    middle.AddThrown(L"..\\FileSystem\\Files", 20);
    middle.AddCheckpoint(L"..\\FileSystem\\Files", 18);
    ServiceException outer(middle, L"start failed");
    outer.AddThrown(L"..\\Service\\Module", 99);

    EXPECT_EQ(L"exception ServiceException : start failed\n"
              L"    thrown from Service\\Module (99)\n"
              L"caused by exception UnableToOpenFile : Unable to open file 'C:\\x'\n"
              L"    checkpointed at FileSystem\\Files (18)\n"
              L"    thrown from FileSystem\\Files (20)\n"
              L"caused by exception FileDoesNotExist : The file 'C:\\x' does not exist.\n"
              L"    thrown from FileSystem\\Files (7)\n",
              outer.ToString());
}

TEST(ExceptionText, OverlongMessageReplacesOnlyTheFirstLine)
{
    // The message is too long for the line ToString formats. Only that line gives way to the fixed
    // notice; the trail and the causes are still printed, so the place of the failure is not lost.
    const std::wstring huge(9000, L'm');
    ProcessesException inner(L"inner");
    ProcessesException outer(inner, huge.c_str());
    outer.AddThrown(L"..\\A\\B", 1);
    EXPECT_EQ(L"*** unable to format exception ***\n"
              L"    thrown from A\\B (1)\n"
              L"caused by exception ProcessesException : inner\n",
              outer.ToString());
}

TEST(ExceptionText, UnknownEventKindIsLabelled)
{
    // Event kinds come from the two Add calls only; a foreign value is still readable.
    Exception e(L"m");
    e.AddThrown(L"f", 1);
    // GetEvents gives read-only access. Casting const away is allowed here because e itself is not
    // const, and 7 matches no known kind.
    const_cast<ExceptionEvent&>(e.GetEvents().front()).kind = 7;
    EXPECT_EQ(L"exception Exception : m\n    unknown event at f (1)\n", e.ToString());
}

TEST(ExceptionMessage, NullTextsLeaveTheMessageEmpty)
{
    // The cast selects the text constructor explicitly, as a bare NULL does not say which pointer
    // type is meant.
    Exception a(static_cast<const wchar_t*>(NULL));
    EXPECT_EQ(L"", a.GetMessage());
    Exception b(L"text");
    b.SetMessage(NULL);
    EXPECT_EQ(L"", b.GetMessage());
    b.SetMessage(L"new");
    EXPECT_EQ(L"new", b.GetMessage());
}

TEST(ExceptionPostCloned, ChangingOneNeverReachesTheSharedState)
{
    Exception a(L"a");
    Exception b(L"b");
    // Copying takes the content, so a and b are both post-cloned from here on and report the same
    // fixed message.
    Exception takerA(a);
    Exception takerB(b);
    ASSERT_TRUE(a.IsPostCloned());
    ASSERT_TRUE(b.IsPostCloned());

    // A post-cloned exception accepts a new message of its own but no new events. The message must
    // belong to a alone: writing it into anything common to post-cloned objects would change b as
    // well.
    a.SetMessage(L"reused");
    a.AddThrown(L"x", 1);
    EXPECT_EQ(L"reused", a.GetMessage());
    EXPECT_TRUE(a.GetEvents().empty()) << "nothing is added to a post-cloned trail";
    EXPECT_EQ(L"invalid use of post-cloned exception", b.GetMessage()) << "the other post-cloned exception is unchanged";
    b.AddCheckpoint(L"y", 2);
    EXPECT_TRUE(b.GetEvents().empty());

    // Content can move on again: a gave it to takerA, and takerA now gives it to the clone and
    // becomes post-cloned itself.
    std::unique_ptr<Exception> clone(takerA.Clone());
    EXPECT_EQ(L"a", clone->GetMessage());
    EXPECT_EQ(L"invalid use of post-cloned exception", takerA.GetMessage());
}

TEST(ExceptionPaths, ShortenedToLastDirectoryAndFile)
{
    // The last directory is kept only if the path does not begin with the backslash in front of
    // it: "\Dir\Paths" gives "Paths", while "x\Dir\Paths" gives "Dir\Paths". A path without a
    // directory, or an empty one, comes back as it is.
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"..\\FileSystem\\Paths", L"FileSystem\\Paths"},
        {L"Paths", L"Paths"},
        {L"\\Paths", L"Paths"},
        {L"\\Dir\\Paths", L"Paths"},
        {L"x\\Dir\\Paths", L"Dir\\Paths"},
        {L"C:\\src\\foundation\\System\\OSVersionInfo", L"System\\OSVersionInfo"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, FileBaseName(c.in)) << "input " << testing::PrintToString(std::wstring(c.in));
}

namespace {

struct RecordingReporter : ExceptionReporter
{
    std::vector<std::wstring> texts;
    std::vector<std::wstring> reports;
    // A null text is stored as a marker, since a std::wstring must not be built from a null
    // pointer. The report is rendered during the call because later events would change what
    // ToString returns.
    void LogException(Exception& e, const wchar_t* text) override
    {
        texts.push_back(text ? text : L"(null)");
        reports.push_back(e.ToString());
    }
};

// The previous reporter is read in the initialiser, before the constructor body replaces it. The
// destructor restores it even when an ASSERT leaves the test early.
struct ReporterScope
{
    explicit ReporterScope(ExceptionReporter* r) : saved(GetProcessReporter()) { SetProcessReporter(r); }
    ~ReporterScope() { SetProcessReporter(saved); }
    ExceptionReporter* saved;
};

} // namespace

TEST(ExceptionReporting, SilentWithoutALogger)
{
    ReporterScope none(NULL);
    Exception e(L"m");
    EXPECT_NO_THROW(LogException(e, L"text"));
    EXPECT_NO_THROW(ReportUnexpectedFailure(e, L"..\\Dir\\Scope", 10, 12));
    ASSERT_EQ(1u, e.GetEvents().size()) << "the checkpoint is recorded even with no logger";
    EXPECT_EQ(ExceptionEvent::Checkpointed, e.GetEvents().front().kind);
}

TEST(ExceptionReporting, UnexpectedFailureReportsCheckpointAndText)
{
    // Declared before the scope, so it is destroyed after it; the process never keeps a pointer to
    // a dead reporter.
    RecordingReporter reporter;
    ReporterScope scope(&reporter);
    UnhandledException e;
    // The two line numbers go to different places: 300 becomes the checkpoint in the trail, 305
    // appears in the text passed to the reporter.
    ReportUnexpectedFailure(e, L"..\\FileSystem\\Directories", 300, 305);
    ASSERT_EQ(1u, reporter.texts.size());
    EXPECT_EQ(L"FileSystem\\Directories(305) unexpected failure", reporter.texts[0]);
    EXPECT_EQ(L"exception UnhandledException : Caught an unhandled exception\n"
              L"    checkpointed at FileSystem\\Directories (300)\n",
              reporter.reports[0]);
    // Called directly, LogException hands the caller's text over unchanged.
    LogException(e, L"plain");
    EXPECT_EQ(L"plain", reporter.texts.back());
}
