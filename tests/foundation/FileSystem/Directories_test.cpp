// Checks the static functions of Directories, and the scope object AutoSetTempWorkingDirectory, by
// running them and comparing their results with the real state of the disk. The text and argument
// tests need no folders, while the others build small trees through the fixture and look at them
// afterwards with helpers that do not go through Directories. Links, mapped drives and the
// process's current directory are state that outlasts a single call, so they are held by objects
// whose destruction order matters. Tests that need a link or a free drive letter skip themselves,
// or skip that part, where the machine cannot provide one.
#define KEST_THIS_FILE L"..\\Tests\\Directories_test"
#include "FileSystemTestSupport.h"
#include "FileSystem/Directories.h"
#include "FileSystem/Paths.h"

using namespace fstest;

namespace {

// Members are destroyed in reverse order of declaration, so `tree` and the links in it go first
// and `outside` after it. Swapping the two would take the targets away while links still point to
// them.
class DirectoriesTest : public ::testing::Test
{
protected:
    Tree outside;  // link targets; outlives the links made in `tree`
    Tree tree;
};

// Asks Windows directly, which gives the tests a value to hold against what Directories reports.
// On success the count leaves out the terminating null, so it is the length of the string.
std::wstring CurrentDirectory()
{
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, buffer);
    return std::wstring(buffer, n);
}

// Restores the process's current directory at the end of a test.
class CurrentDirectoryGuard
{
public:
    // The directory is saved at construction, so the guard has to be declared before a test's
    // first change. As a local of the test body it is destroyed before the fixture's trees, which
    // matters because Windows does not remove a folder that is a process's current directory.
    CurrentDirectoryGuard() : m_saved(CurrentDirectory()) {}
    ~CurrentDirectoryGuard() { SetCurrentDirectoryW(m_saved.c_str()); }
    const std::wstring& Saved() const { return m_saved; }

private:
    std::wstring m_saved;
};

} // namespace

// --- text operations ------------------------------------------------------------------------------

TEST(DirectoriesText, TrailingBackslash)
{
    // A backslash is added only where none is there, so calling the function twice gives the same
    // text as calling it once.
    EXPECT_EQ(L"C:\\a\\", W(Directories::AddTrailingBackslash(CString(L"C:\\a"))));
    EXPECT_EQ(L"C:\\a\\", W(Directories::AddTrailingBackslash(CString(L"C:\\a\\"))));
    // With true the argument itself is changed as well as the result; with false only the result
    // carries the backslash and the caller's string keeps its old text.
    CString inPlace = L"C:\\b";
    EXPECT_EQ(L"C:\\b\\", W(Directories::AddTrailingBackslash(inPlace, true)));
    EXPECT_EQ(L"C:\\b\\", W(inPlace));
    CString copy = L"C:\\c";
    EXPECT_EQ(L"C:\\c\\", W(Directories::AddTrailingBackslash(copy, false)));
    EXPECT_EQ(L"C:\\c", W(copy));

    EXPECT_EQ(L"C:\\a", W(Directories::RemoveTrailingBackslash(L"C:\\a\\")));
    EXPECT_EQ(L"C:\\a", W(Directories::RemoveTrailingBackslash(L"C:\\a")));
    EXPECT_EQ(L"C:\\a\\", W(Directories::RemoveTrailingBackslash(L"C:\\a\\\\"))) << "only one is removed";
}

TEST(DirectoriesText, DotsAndRoots)
{
    // Only the two exact names count as dots. Longer names that begin with a dot are ordinary
    // entries, and the delete, copy and size tests below rely on such entries being handled like
    // others.
    EXPECT_TRUE(Directories::IsDots(L"."));
    EXPECT_TRUE(Directories::IsDots(L".."));
    EXPECT_FALSE(Directories::IsDots(L"..."));
    EXPECT_FALSE(Directories::IsDots(L".config"));

    // A root may be a drive or a share, with or without its last backslash, and with or without
    // the long path prefix. One further component makes it an ordinary path, as the second list
    // shows.
    const wchar_t* roots[] = {L"C:\\", L"C:", L"\\\\srv\\share", L"\\\\srv\\share\\", L"\\\\?\\C:\\", L"\\\\?\\UNC\\srv\\share"};
    for (const wchar_t* p : roots)
        EXPECT_TRUE(Directories::IsRootPath(p)) << p;
    const wchar_t* others[] = {L"C:\\a", L"C:\\a\\", L"\\\\srv\\share\\dir", L"\\\\?\\C:\\x"};
    for (const wchar_t* p : others)
        EXPECT_FALSE(Directories::IsRootPath(p)) << p;
    // Text that is neither a drive path nor a complete share is an error, not a plain false. The
    // second case names a server but no share.
    Throws<InvalidUncPath>([] { Directories::IsRootPath(L"relative\\dir"); });
    Throws<InvalidUncPath>([] { Directories::IsRootPath(L"\\\\srv"); });
}

TEST(DirectoriesText, ParentContainingDirectoryAndLastComponent)
{
    // The two functions differ only at a root: GetParent gives an empty string there, while
    // GetContainingDirectory gives the root itself ending in a backslash. For C: that is ""
    // against C:\. One level below, both give C: without a backslash, so a caller that needs a
    // usable drive root has to add it.
    struct { const wchar_t* in; const wchar_t* parent; const wchar_t* containing; } cases[] = {
        {L"C:\\a\\b", L"C:\\a", L"C:\\a"},
        {L"C:\\a\\b\\", L"C:\\a", L"C:\\a"},
        {L"C:\\a\\b.txt", L"C:\\a", L"C:\\a"},
        {L"C:\\b.txt", L"C:", L"C:"},
        {L"C:\\", L"", L"C:\\"},
        {L"C:", L"", L"C:\\"},
        {L"\\\\srv\\share\\dir\\f", L"\\\\srv\\share\\dir", L"\\\\srv\\share\\dir"},
        {L"\\\\srv\\share", L"", L"\\\\srv\\share\\"},
        {L"\\\\?\\C:\\t\\a", L"\\\\?\\C:\\t", L"\\\\?\\C:\\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.parent), W(Directories::GetParent(c.in))) << c.in;
        EXPECT_EQ(std::wstring(c.containing), W(Directories::GetContainingDirectory(c.in))) << c.in;
    }

    EXPECT_EQ(L"b", W(Directories::GetLastComponent(L"C:\\a\\b\\")));
    EXPECT_EQ(L"b", W(Directories::GetLastComponent(L"C:\\a\\b")));
    EXPECT_EQ(L"share-dir", W(Directories::GetLastComponent(L"\\\\srv\\share\\share-dir")));
    // A root has no last component, so asking for one throws instead of giving an empty name that
    // a caller could join to another path by mistake.
    const wchar_t* roots[] = {L"C:\\", L"\\\\srv\\share"};
    for (const wchar_t* root : roots) {
        auto e = Throws<FileSystemException>([&] { Directories::GetLastComponent(root); });
        if (e) {
            EXPECT_EQ(L"Directory is a root path", e->GetMessage()) << root;
        }
    }
}

TEST(DirectoriesText, DriveLetterAndStripDrive)
{
    EXPECT_EQ(L"C", W(Directories::GetDriveLetter(L"C:\\Data")));
    EXPECT_EQ(L"", W(Directories::GetDriveLetter(L"\\\\srv\\share")));
    EXPECT_EQ(L"\\Data\\Sub", W(Directories::StripDrive(L"C:\\Data\\Sub\\")));
    EXPECT_EQ(L"\\Data", W(Directories::StripDrive(L"C:\\Data")));
    EXPECT_EQ(L"nobackslash", W(Directories::StripDrive(L"nobackslash")));
}

TEST(DirectoriesArguments, EmptyArgumentsFailTheirCheck)
{
    // The in-place form writes to its argument, so its row passes a named variable where the row
    // before it passes a temporary.
    CString empty;
    // The first column is the source text of the check, parameter name included, because that text
    // ends up in the exception message. Renaming a parameter in Directories, say from strDirectory
    // to cstrDirectory, therefore breaks its row here. Where a function takes two strings, each
    // has a row of its own with the other one filled, so that the check meant is the one that
    // fails.
    struct { const wchar_t* check; std::function<void()> call; } cases[] = {
        {L"!strPath.IsEmpty()", [] { Directories::IsRootPath(L""); }},
        {L"!cstrDirectory.IsEmpty()", [] { Directories::Exists(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::HasEntries(L""); }},
        {L"!cstrDirectory.IsEmpty()", [] { Directories::TryCreateDirectoryTree(L""); }},
        {L"!cstrDirectory.IsEmpty()", [] { Directories::CreateDirectoryTree(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::RemoveEmptyDirectory(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::DeleteDirectoryTree(L"", true); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::DeleteMatchingFiles(L"", L"*.log"); }},
        {L"!strFilePatternMatch.IsEmpty()", [] { Directories::DeleteMatchingFiles(L"C:\\x", L""); }},
        {L"!cstrSourceDirectory.IsEmpty()", [] { Directories::CopyDirectoryTree(L"", L"C:\\x"); }},
        {L"!cstrDestinationDirectory.IsEmpty()", [] { Directories::CopyDirectoryTree(L"C:\\x", L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::GetDirectorySize(L"", NULL); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::AddTrailingBackslash(CString()); }},
        {L"!strDirectory.IsEmpty()", [&] { Directories::AddTrailingBackslash(empty, true); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::RemoveTrailingBackslash(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::IsDots(L""); }},
        {L"!strPath.IsEmpty()", [] { Directories::GetParent(L""); }},
        {L"!strFileName.IsEmpty()", [] { Directories::GetContainingDirectory(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::GetLastComponent(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::GetDriveLetter(L""); }},
        {L"!strDirectory.IsEmpty()", [] { Directories::StripDrive(L""); }},
        {L"pNewCwd != NULL", [] { AutoSetTempWorkingDirectory scope(NULL); }},
    };
    for (const auto& c : cases) {
        auto e = Throws<KestException::PreconditionFailed0>(c.call);
        if (e) {
            EXPECT_EQ(L"precondition failed for expression '" + std::wstring(c.check) + L"'", e->GetMessage());
        }
    }
}

// --- current directory ------------------------------------------------------------------------------

TEST_F(DirectoriesTest, CurrentDirectoryComesInTheLongForm)
{
    // Must come before the first SetCurrentDirectory, or it would save the test's folder instead
    // of the original one.
    CurrentDirectoryGuard guard;
    Directories::SetCurrentDirectory(tree.C(L""));
    // Both sides name the same folder, but Directories gives it in the long form while Windows
    // keeps it plain. Text from the two sources can be compared only after Long has been applied
    // to the plain one.
    EXPECT_EQ(Long(CurrentDirectory()), W(Directories::GetCurrentDirectory()));
    EXPECT_EQ(Long(tree.Path()), W(Directories::GetCurrentDirectory()));

    const std::wstring missing = tree / L"missing";
    auto e = Throws<UnableToSetWorkingDirectory>([&] { Directories::SetCurrentDirectory(missing.c_str()); });
    if (e) {
        EXPECT_EQ(L"Unable to set current directory to '" + missing + L"'", e->GetMessage());
        EXPECT_EQ(L"Win32Error", ClassOf(e->GetCause()));
    }
    // A failed change leaves the process where it was, in the tree.
    EXPECT_EQ(tree.Path(), CurrentDirectory());
}

TEST_F(DirectoriesTest, ScopeEntersAndRestoresTheSameText)
{
    CurrentDirectoryGuard guard;
    const std::wstring before = CurrentDirectory();
    const std::wstring inner = tree.Dir(L"inner");
    {
        // The inner block ends the scope object's life, so the check after it sees the directory
        // that its destructor put back.
        AutoSetTempWorkingDirectory scope(inner.c_str());
        EXPECT_EQ(inner, CurrentDirectory());
    }
    EXPECT_EQ(before, CurrentDirectory()) << "restored as Windows had it, without the long prefix";

    {
        // When a constructor throws, the destructor of that object does not run. Nothing would
        // restore the directory later, so the constructor must leave it unchanged on failure,
        // which the last check of this test confirms.
        auto e = Throws<UnableToSetWorkingDirectory>([&] { AutoSetTempWorkingDirectory scope((tree / L"missing").c_str()); });
        if (e) {
            // Has to stop the test on an empty list, because front() on an empty container is
            // undefined.
            ASSERT_FALSE(e->GetEvents().empty());
            EXPECT_EQ(static_cast<int>(KestException::ExceptionEvent::Thrown), e->GetEvents().front().kind);
            EXPECT_EQ(L"FileSystem\\Directories", e->GetEvents().front().file) << "passed out after a checkpoint";
        }
    }
    EXPECT_EQ(before, CurrentDirectory());
}

TEST_F(DirectoriesTest, ScopeReportsAFailedReturnInsteadOfThrowing)
{
    CurrentDirectoryGuard guard;
    CapturingReporter reporter;
    const std::wstring first = tree.Dir(L"first");
    const std::wstring second = tree.Dir(L"second");
    ASSERT_TRUE(SetCurrentDirectoryW(first.c_str()));
    {
        // The scope has saved `first` and moved to `second`. That frees `first` from being the
        // current directory, so Windows lets it be removed while the scope is still alive.
        AutoSetTempWorkingDirectory scope(second.c_str());
        ASSERT_TRUE(RemoveDirectoryW(first.c_str()));  // the way back is gone
    }
    // The destructor could not go back and did not throw, so the process is still in `second`. The
    // guard declared at the top takes it out again before the tree is cleaned up.
    EXPECT_EQ(second, CurrentDirectory());
    ASSERT_EQ(1u, reporter.reports.size());
    EXPECT_EQ(L"Win32Error", reporter.reports[0].className);
    // A find result of zero means the message starts with this text. The seven zeros leave the
    // last hex digit open, so both 2 (file not found) and 3 (path not found) pass.
    EXPECT_EQ(0u, reporter.reports[0].message.find(L"Function: SetCurrentDirectory, error = 0x0000000"))
        << reporter.reports[0].message;
    EXPECT_EQ(0u, reporter.reports[0].text.find(L"FileSystem\\Directories(")) << reporter.reports[0].text;
}

// --- tests ----------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, ExistsAndHasEntries)
{
    const std::wstring dir = tree.Dir(L"d");
    const std::wstring file = tree.File(L"f.txt", "x");
    EXPECT_TRUE(Directories::Exists(dir.c_str()));
    // A final backslash makes no difference, a file does not count as a directory, and a drive is
    // accepted with or without its backslash.
    EXPECT_TRUE(Directories::Exists((dir + L"\\").c_str()));
    EXPECT_FALSE(Directories::Exists(file.c_str()));
    EXPECT_FALSE(Directories::Exists((tree / L"missing").c_str()));
    EXPECT_TRUE(Directories::Exists(L"C:\\"));
    EXPECT_TRUE(Directories::Exists(L"C:"));
    // Zero means that no letter is free, in which case the check of a missing drive is left out
    // without failing the test.
    const wchar_t letter = UnusedDriveLetter();
    if (letter) {
        EXPECT_FALSE(Directories::Exists((std::wstring(1, letter) + L":\\").c_str()));
    }

    EXPECT_FALSE(Directories::HasEntries(dir.c_str()));
    EXPECT_TRUE(Directories::HasEntries(tree.C(L"")));
    EXPECT_TRUE(Directories::HasEntries((tree.Path() + L"\\").c_str()));
    // A missing folder answers false like an empty one, so false does not prove that the folder
    // exists.
    EXPECT_FALSE(Directories::HasEntries((tree / L"missing").c_str()));
    tree.Dir(L"d\\.hidden-dir");
    EXPECT_TRUE(Directories::HasEntries(dir.c_str()));
}

// --- creation ---------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, TryCreateMakesEveryMissingLevel)
{
    // None of the three levels exists yet. The result tells whether the folder is there at the
    // end, so a second call on the same path is true as well.
    const std::wstring deep = tree / L"a\\b\\c";
    EXPECT_TRUE(Directories::TryCreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(IsDir(tree / L"a"));
    EXPECT_TRUE(IsDir(tree / L"a\\b"));
    EXPECT_TRUE(IsDir(deep));
    EXPECT_TRUE(Directories::TryCreateDirectoryTree(deep.c_str())) << "an existing folder";
    EXPECT_TRUE(Directories::TryCreateDirectoryTree((tree.Path() + L"\\x\\y\\").c_str()));
    EXPECT_TRUE(IsDir(tree / L"x\\y"));

    // A file in the way, as the last component or as a parent, gives false and is left untouched.
    const std::wstring file = tree.File(L"file", "x");
    EXPECT_FALSE(Directories::TryCreateDirectoryTree(file.c_str()));
    EXPECT_FALSE(Directories::TryCreateDirectoryTree((file + L"\\below").c_str()));
    EXPECT_TRUE(IsFile(file));

    EXPECT_TRUE(Directories::TryCreateDirectoryTree(L"C:\\"));
    const wchar_t letter = UnusedDriveLetter();
    if (letter) {
        EXPECT_FALSE(Directories::TryCreateDirectoryTree((std::wstring(1, letter) + L":\\").c_str()));
        EXPECT_FALSE(Directories::TryCreateDirectoryTree((std::wstring(1, letter) + L":\\sub").c_str()));
    }
    // The Try form turns failures on disk into false, but a path that does not start at a drive or
    // share still throws, as IsRootPath does for such text.
    Throws<InvalidUncPath>([] { Directories::TryCreateDirectoryTree(L"relative\\dir"); });
}

TEST_F(DirectoriesTest, CreateReportsWhyItCouldNot)
{
    const std::wstring file = tree.File(L"file", "x");
    const std::wstring below = file + L"\\below";
    auto e = Throws<FileSystemException>([&] { Directories::CreateDirectoryTree(below.c_str()); });
    if (e) {
        // The message names the full path that was asked for, and the reason from Windows sits in
        // the cause.
        EXPECT_EQ(L"Cannot create directory '" + below + L"'", e->GetMessage());
        ASSERT_NE(nullptr, e->GetCause());
        EXPECT_EQ(L"Win32ErrorCode", ClassOf(e->GetCause()));
        // The cause carries the error in its HRESULT form, where 0x8007 is followed by the Win32
        // code: error 3 would read 0x80070003. Only the start is compared, which leaves the code
        // itself open.
        EXPECT_EQ(0u, e->GetCause()->GetMessage().find(L"Function: CreateDirectory, error = 0x8007")) << e->GetCause()->GetMessage();
    }
    // Here the path itself is a file. The message says so, and no cause is attached.
    e = Throws<FileSystemException>([&] { Directories::CreateDirectoryTree(file.c_str()); });
    if (e) {
        EXPECT_EQ(L"Cannot create directory '" + file + L"', exists as file", e->GetMessage());
        EXPECT_EQ(nullptr, e->GetCause());
    }
    const wchar_t letter = UnusedDriveLetter();
    if (letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        e = Throws<FileSystemException>([&] { Directories::CreateDirectoryTree(root.c_str()); });
        if (e) {
            EXPECT_EQ(L"Cannot create root directory '" + root + L"'", e->GetMessage());
        }
    }
    e = Throws<InvalidUncPath>([] { Directories::CreateDirectoryTree(L"relative\\dir"); });

    Directories::CreateDirectoryTree((tree / L"p\\q\\r").c_str());
    EXPECT_TRUE(IsDir(tree / L"p\\q\\r"));
    // Creating a folder that already exists must pass quietly; an exception here would fail the
    // test.
    Directories::CreateDirectoryTree((tree / L"p\\q\\r").c_str());
}

// --- removal -------------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, RemoveEmptyDirectory)
{
    const std::wstring empty = tree.Dir(L"empty");
    // True means that the folder is not there afterwards, whether this call removed it or it was
    // missing before. A folder with content gives false and keeps that content.
    EXPECT_TRUE(Directories::RemoveEmptyDirectory(empty.c_str()));
    EXPECT_TRUE(IsGone(empty));
    EXPECT_TRUE(Directories::RemoveEmptyDirectory(empty.c_str())) << "already gone";
    EXPECT_TRUE(Directories::RemoveEmptyDirectory((tree / L"missing\\deeper").c_str())) << "parent gone too";
    const std::wstring full = tree.Dir(L"full");
    tree.File(L"full\\f.txt", "x");
    EXPECT_FALSE(Directories::RemoveEmptyDirectory(full.c_str()));
    EXPECT_TRUE(IsFile(tree / L"full\\f.txt"));
}

TEST_F(DirectoriesTest, DeleteTreeRemovesEverythingReadOnlyIncluded)
{
    const std::wstring top = tree.Dir(L"top");
    tree.Dir(L"top\\sub");
    tree.Dir(L"top\\sub\\.dot");
    tree.File(L"top\\a.txt", "a");
    tree.File(L"top\\sub\\b.txt", "b");
    tree.File(L"top\\sub\\.dot\\c.txt", "c");
    // Windows refuses to delete a file marked read-only, and a folder so marked can be refused
    // too. The deletion has to deal with the attribute on both, so files at two levels and the
    // folder between them are marked.
    ASSERT_TRUE(SetFileAttributesW((tree / L"top\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW((tree / L"top\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesW((tree / L"top\\sub").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Directories::DeleteDirectoryTree(top.c_str(), false));
    EXPECT_TRUE(IsGone(top));
    EXPECT_TRUE(IsDir(tree.Path())) << "parents stay without removeEmptyParents";
    EXPECT_TRUE(Directories::DeleteDirectoryTree(top.c_str(), false)) << "a missing folder";
    EXPECT_TRUE(Directories::DeleteDirectoryTree((top + L"\\deeper").c_str(), true)) << "missing with its parent";

    // Given a file, the function fails and must not delete it, although the name exists.
    const std::wstring file = tree.File(L"plain.txt", "keep");
    EXPECT_FALSE(Directories::DeleteDirectoryTree(file.c_str(), false)) << "a file is not a tree";
    EXPECT_EQ("keep", Read(file));
}

TEST_F(DirectoriesTest, DeleteTreeClimbsThroughEmptyParentsOnly)
{
    tree.Dir(L"t");
    tree.Dir(L"t\\a");
    const std::wstring b = tree.Dir(L"t\\a\\b");
    tree.File(L"t\\a\\b\\f.txt", "x");
    // This file is what stops the climb. After b, the folders t\a and t are empty and go in turn;
    // the tree's own folder still holds keep.txt and stays.
    tree.File(L"keep.txt", "k");
    EXPECT_TRUE(Directories::DeleteDirectoryTree(b.c_str(), true));
    EXPECT_TRUE(IsGone(tree / L"t")) << "t\\a and then t were left empty";
    EXPECT_TRUE(IsDir(tree.Path())) << "the climb stops at the first folder that is not empty";
    EXPECT_EQ("k", Read(tree / L"keep.txt"));

    tree.Dir(L"u");
    // Now the climb has to end earlier: b and then u\a go, but u holds other.txt and remains.
    tree.File(L"u\\other.txt", "o");
    tree.Dir(L"u\\a");
    const std::wstring ub = tree.Dir(L"u\\a\\b");
    EXPECT_TRUE(Directories::DeleteDirectoryTree(ub.c_str(), true));
    EXPECT_TRUE(IsGone(tree / L"u\\a"));
    EXPECT_EQ("o", Read(tree / L"u\\other.txt"));
}

TEST_F(DirectoriesTest, DeleteTreeLeavesAFileHeldOpenAndTheFolderHoldingIt)
{
    const std::wstring top = tree.Dir(L"top");
    tree.File(L"top\\free.txt", "f");
    const std::wstring held = tree.File(L"top\\held.txt", "h");
    // The share mode leaves out FILE_SHARE_DELETE, so Windows refuses to delete the file as long
    // as this handle is open.
    HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // A failed deletion is not undone: free.txt is gone while held.txt and the folder remain.
    // False therefore means that the tree may be partly deleted, and the call can be repeated once
    // the file is released, as it is below.
    EXPECT_FALSE(Directories::DeleteDirectoryTree(top.c_str(), false));
    EXPECT_TRUE(IsGone(tree / L"top\\free.txt"));
    EXPECT_EQ("h", Read(held));
    CloseHandle(h);
    EXPECT_TRUE(Directories::DeleteDirectoryTree(top.c_str(), false));
}

namespace {

// Maps a free drive letter to a folder for the lifetime of the object: DefineDosDevice, or under
// Wine a host link among the prefix's drive links.
class MappedDrive
{
public:
    // `probe` is a file known to be in `folder`. A mapping counts only if that file can be seen
    // through the new letter, since success from the mapping call alone does not prove it. If
    // neither way works the object stays unmapped without throwing, so callers have to ask
    // Mapped() first.
    MappedDrive(wchar_t letter, const std::wstring& folder, const std::wstring& probe)
        : m_drive(std::wstring(1, letter) + L":"), m_defined(false)
    {
        if (DefineDosDeviceW(0, m_drive.c_str(), folder.c_str())) {
            m_defined = true;
            if (IsFile(m_drive + L"\\" + probe)) {
                m_how = L"DefineDosDevice";
                return;
            }
            // Takes the useless definition back before the second way is tried, as it would
            // otherwise still occupy the letter.
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, m_drive.c_str(), NULL);
            m_defined = false;
        }
        const std::string unixC = HostPath(L"C:\\");
        const std::string unixFolder = HostPath(folder);
        // The host path of C: ends in the name of its drive link, and the new link goes beside it.
        // With /w/d/c: the position is 4, the first five characters give /w/d/, and letter X makes
        // /w/d/x:.
        const size_t at = unixC.rfind("/c:");
        if (at == std::string::npos || unixFolder.empty())
            return;
        std::string link = unixC.substr(0, at + 1);
        link += static_cast<char>(towlower(letter));
        link += ':';
        // Stored before the command runs, so the destructor also removes a link that was made but
        // failed the probe.
        m_hostLink = Widen(link);
        if (RunHostShell(L"ln -s '" + Widen(unixFolder) + L"' '" + m_hostLink + L"'", folder) &&
            IsFile(m_drive + L"\\" + probe))
            m_how = L"host drive link";
    }
    ~MappedDrive()
    {
        // Still set only if the definition passed the probe, because the constructor clears it
        // after taking a failed one back.
        if (m_defined)
            DefineDosDeviceW(DDD_REMOVE_DEFINITION, m_drive.c_str(), NULL);
        if (!m_hostLink.empty())
            RunHostShell(L"rm -f '" + m_hostLink + L"'", m_scratch.Path());
    }
    bool Mapped() const { return !m_how.empty(); }
    const std::wstring& Drive() const { return m_drive; }

private:
    std::wstring m_drive;
    bool m_defined;
    std::wstring m_hostLink;
    // Empty until the probe has succeeded, which is what Mapped() tests.
    std::wstring m_how;
    vyxtest::TempDir m_scratch;  // where the host command's end marker goes
};

} // namespace

TEST_F(DirectoriesTest, DeleteTreeNeverEmptiesARoot)
{
    const wchar_t letter = UnusedDriveLetter();
    if (!letter)
        GTEST_SKIP() << "no free drive letter to map";
    // Serves twice: as the probe that proves the mapping works, and as the file that must survive
    // the attempts to delete the root.
    tree.File(L"precious.txt", "p");
    tree.Dir(L"sub");
    // Both start as the opposite of what is expected, so a call that did not store its result
    // would be noticed.
    bool result = true;
    bool resultNoSlash = true;
    {
        // The mapping lives only in this block. The files are checked after it through the tree's
        // own path, when the letter is gone again.
        MappedDrive drive(letter, tree.Path(), L"precious.txt");
        if (!drive.Mapped())
            GTEST_SKIP() << "cannot map " << drive.Drive() << " to a folder here";
        EXPECT_TRUE(Directories::IsRootPath((drive.Drive() + L"\\").c_str()));
        // The drive root is refused with and without its backslash, and asking for empty parents
        // to be removed changes nothing about that.
        result = Directories::DeleteDirectoryTree((drive.Drive() + L"\\").c_str(), false);
        resultNoSlash = Directories::DeleteDirectoryTree(drive.Drive().c_str(), true);
        EXPECT_TRUE(Directories::DeleteDirectoryTree((drive.Drive() + L"\\sub").c_str(), true)) << "below the root is fine";
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(resultNoSlash);
    EXPECT_EQ("p", Read(tree / L"precious.txt"));
    EXPECT_TRUE(IsGone(tree / L"sub"));
}

TEST_F(DirectoriesTest, DeleteTreeRemovesLinksButNotWhatTheyPointTo)
{
    outside.File(L"target.txt", "outside");
    outside.Dir(L"sub");
    outside.File(L"sub\\deep.txt", "deep");
    const std::wstring top = tree.Dir(L"top");
    tree.File(L"top\\own.txt", "own");
    std::wstring how;
    // `how` is used both as the reason for skipping and as the name of the link kind in the
    // failure messages.
    if (!tree.Link(L"top\\link", outside.Path(), how))
        GTEST_SKIP() << how;

    const bool result = Directories::DeleteDirectoryTree(top.c_str(), false);
    EXPECT_EQ("outside", Read(outside / L"target.txt")) << how << " was followed";
    EXPECT_EQ("deep", Read(outside / L"sub\\deep.txt")) << how << " was followed";
    EXPECT_TRUE(IsGone(tree / L"top\\own.txt"));
    // Where the link itself can be removed (Windows), the whole tree goes; a host link under Wine
    // cannot be removed through Windows calls, so it and its folder stay.
    const bool linkStays = IsReparsePoint(tree / L"top\\link");
    // The expected result is taken from the disk. If the link is gone, the call must return true
    // and the folder must be gone; if it stays, the call must return false and the folder must
    // still be there.
    EXPECT_EQ(!linkStays, result) << how;
    EXPECT_EQ(!linkStays, IsGone(top)) << how;
}

TEST_F(DirectoriesTest, DeleteTreeOfALinkRemovesOnlyTheLink)
{
    outside.File(L"target.txt", "outside");
    std::wstring how;
    if (!tree.Link(L"link", outside.Path(), how))
        GTEST_SKIP() << how;
    // The link is the argument itself here, so the top level needs the same care as entries found
    // below it: take away the link without emptying its target.
    const bool result = Directories::DeleteDirectoryTree((tree / L"link").c_str(), false);
    EXPECT_EQ("outside", Read(outside / L"target.txt")) << how << " was emptied";
    EXPECT_EQ(!IsReparsePoint(tree / L"link"), result) << how;
}

TEST_F(DirectoriesTest, DeleteMatchingFilesTakesFilesOnly)
{
    const std::wstring dir = tree.Dir(L"logs");
    tree.File(L"logs\\a.log", "a");
    tree.File(L"logs\\b.log", "b");
    tree.File(L"logs\\keep.txt", "k");
    // The name fits the pattern but belongs to a folder, and the matching file inside it must not
    // be reached either.
    tree.Dir(L"logs\\folder.log");
    tree.File(L"logs\\folder.log\\inner.log", "i");
    tree.Dir(L"logs\\other");
    tree.File(L"logs\\other\\deep.log", "d");
    ASSERT_TRUE(SetFileAttributesW((tree / L"logs\\b.log").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Directories::DeleteMatchingFiles(dir.c_str(), L"*.log"));
    EXPECT_TRUE(IsGone(tree / L"logs\\a.log"));
    EXPECT_TRUE(IsGone(tree / L"logs\\b.log")) << "read-only files go too";
    EXPECT_EQ("k", Read(tree / L"logs\\keep.txt"));
    EXPECT_EQ("i", Read(tree / L"logs\\folder.log\\inner.log")) << "a folder whose name matches stays with its content";
    EXPECT_EQ("d", Read(tree / L"logs\\other\\deep.log")) << "other folders are not visited";

    // In Windows this pattern fits names without a dot too, so it also matches the folder `other`.
    // Both folders still stay.
    EXPECT_TRUE(Directories::DeleteMatchingFiles((dir + L"\\").c_str(), L"*.*"));
    EXPECT_TRUE(IsGone(tree / L"logs\\keep.txt"));
    EXPECT_TRUE(IsDir(tree / L"logs\\folder.log"));
    EXPECT_TRUE(IsDir(tree / L"logs\\other"));

    tree.File(L"logs\\held.log", "h");
    HANDLE h = CreateFileW((tree / L"logs\\held.log").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The return value does not show that the files are gone. A caller that needs to know has to
    // look, as the next check does.
    EXPECT_TRUE(Directories::DeleteMatchingFiles(dir.c_str(), L"*.log")) << "true even when a file stays";
    EXPECT_EQ("h", Read(tree / L"logs\\held.log"));
    CloseHandle(h);
    EXPECT_TRUE(Directories::DeleteMatchingFiles((tree / L"missing").c_str(), L"*.log"));
}

// --- copy ----------------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, CopyTreeCopiesEveryNameDotNamesIncluded)
{
    const std::wstring source = tree.Dir(L"src");
    tree.File(L"src\\a.txt", "a");
    tree.File(L"src\\.config", "dot");
    tree.Dir(L"src\\.git");
    tree.File(L"src\\.git\\HEAD", "ref");
    tree.Dir(L"src\\sub");
    tree.Dir(L"src\\sub\\empty");
    tree.File(L"src\\sub\\b.txt", "b");
    // Neither level of this path exists, so the copy has to create `out` as well as `copy`.
    const std::wstring destination = tree / L"out\\copy";

    EXPECT_EQ(0u, Directories::CopyDirectoryTree(source.c_str(), destination.c_str()));
    EXPECT_EQ("a", Read(destination + L"\\a.txt"));
    EXPECT_EQ("dot", Read(destination + L"\\.config"));
    EXPECT_EQ("ref", Read(destination + L"\\.git\\HEAD"));
    EXPECT_EQ("b", Read(destination + L"\\sub\\b.txt"));
    EXPECT_TRUE(IsDir(destination + L"\\sub\\empty"));

    // A second copy replaces what is there.
    ASSERT_TRUE(Write(source + L"\\a.txt", "a2"));
    ASSERT_TRUE(Write(destination + L"\\sub\\b.txt", "stale"));
    // Windows refuses to overwrite a hidden file with a plain CopyFile call, so a copy that
    // ignored the attribute would fail here with access denied.
    ASSERT_TRUE(SetFileAttributesW((destination + L"\\a.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(0u, Directories::CopyDirectoryTree((source + L"\\").c_str(), (destination + L"\\").c_str()));
    EXPECT_EQ("a2", Read(destination + L"\\a.txt")) << "a hidden destination file is replaced";
    EXPECT_EQ("b", Read(destination + L"\\sub\\b.txt"));
}

TEST_F(DirectoriesTest, CopyTreeFromAMissingSourceFailsAndCreatesNothing)
{
    const std::wstring destination = tree / L"out";
    const DWORD result = Directories::CopyDirectoryTree((tree / L"missing").c_str(), destination.c_str());
    // Windows tells a missing last component from a missing parent by two different codes, and
    // either one is accepted.
    EXPECT_TRUE(result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) << result;
    EXPECT_TRUE(IsGone(destination));
    const DWORD deeper = Directories::CopyDirectoryTree((tree / L"missing\\deeper").c_str(), destination.c_str());
    EXPECT_TRUE(deeper == ERROR_FILE_NOT_FOUND || deeper == ERROR_PATH_NOT_FOUND) << deeper;

    const std::wstring file = tree.File(L"file.txt", "x");
    // A source that is a file gets an error of its own, and again the destination is not created.
    EXPECT_EQ(static_cast<DWORD>(ERROR_DIRECTORY), Directories::CopyDirectoryTree(file.c_str(), destination.c_str()));
    EXPECT_TRUE(IsGone(destination));
}

TEST_F(DirectoriesTest, CopyTreeThatCannotReplaceAFileKeepsTheOldOne)
{
    const std::wstring source = tree.Dir(L"src");
    const std::wstring locked = tree.File(L"src\\data.bin", "new");
    const std::wstring destination = tree.Dir(L"dst");
    tree.File(L"dst\\data.bin", "old");
    // Share mode 0 keeps everyone else from opening the source file, so the copy must fail when it
    // tries to read it. A copy that deleted the old destination file first would then have lost
    // it.
    HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    const DWORD result = Directories::CopyDirectoryTree(source.c_str(), destination.c_str());
    CloseHandle(h);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), result);
    EXPECT_EQ("old", Read(destination + L"\\data.bin")) << "the destination was lost before the copy could be made";

    // A file in the way of a destination folder ends the copy with an error.
    tree.Dir(L"src2");
    tree.Dir(L"src2\\sub");
    tree.File(L"src2\\sub\\f.txt", "f");
    tree.Dir(L"dst2");
    tree.File(L"dst2\\sub", "a file");
    // The source has a folder where the destination has a file of the same name. The exact code is
    // left open; what counts is that an error comes back and the file is kept.
    EXPECT_NE(0u, Directories::CopyDirectoryTree((tree / L"src2").c_str(), (tree / L"dst2").c_str()));
    EXPECT_EQ("a file", Read(tree / L"dst2\\sub"));
}

TEST_F(DirectoriesTest, CopyTreeOntoOrIntoItselfIsRefused)
{
    const std::wstring source = tree.Dir(L"src");
    tree.File(L"src\\a.txt", "a");
    // The same folder, the same folder with a backslash, and a folder below it are all refused. In
    // the last case the copy could meet its own output. The refusal has to come before anything is
    // created, which is why `inner` must not exist afterwards.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), Directories::CopyDirectoryTree(source.c_str(), source.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), Directories::CopyDirectoryTree(source.c_str(), (source + L"\\").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), Directories::CopyDirectoryTree(source.c_str(), (source + L"\\inner\\copy").c_str()));
    EXPECT_EQ("a", Read(source + L"\\a.txt"));
    EXPECT_TRUE(IsGone(source + L"\\inner"));
}

TEST_F(DirectoriesTest, CopyTreeDoesNotLoopThroughALinkBackIntoItself)
{
    const std::wstring source = tree.Dir(L"src");
    tree.File(L"src\\a.txt", "a");
    tree.Dir(L"src\\sub");
    tree.File(L"src\\sub\\b.txt", "b");
    std::wstring how;
    // The link leads from src\sub\loop back to src, so following it without a check would go on as
    // loop\sub\loop\sub and so forth.
    if (!tree.Link(L"src\\sub\\loop", source, how))
        GTEST_SKIP() << how;
    const std::wstring destination = tree / L"dst";
    // Meeting the loop is not an error: the rest is copied and the result is 0. Whether an entry
    // named `loop` appears in the copy is left open, as the last check looks only one level below
    // it.
    EXPECT_EQ(0u, Directories::CopyDirectoryTree(source.c_str(), destination.c_str())) << how;
    EXPECT_EQ("a", Read(destination + L"\\a.txt"));
    EXPECT_EQ("b", Read(destination + L"\\sub\\b.txt"));
    EXPECT_TRUE(IsGone(destination + L"\\sub\\loop\\sub")) << "the loop was followed";
}

TEST_F(DirectoriesTest, CopyTreeFollowsALinkToAFolderOutside)
{
    outside.File(L"linked.txt", "linked");
    const std::wstring source = tree.Dir(L"src");
    std::wstring how;
    if (!tree.Link(L"src\\link", outside.Path(), how))
        GTEST_SKIP() << how;
    const std::wstring destination = tree / L"dst";
    // Links leading out of the source are followed when copying, unlike in deletion and in the
    // size count. The copy therefore does not depend on the target any more.
    EXPECT_EQ(0u, Directories::CopyDirectoryTree(source.c_str(), destination.c_str())) << how;
    EXPECT_EQ("linked", Read(destination + L"\\link\\linked.txt"));
    EXPECT_FALSE(IsReparsePoint(destination + L"\\link")) << "the content is copied, not the link";
}

// --- size ------------------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, SizeSumsEveryFileOver4GiBIncluded)
{
    tree.File(L"a.bin", std::string(1000, 'a'));
    tree.Dir(L"sub");
    tree.Dir(L"sub\\deeper");
    tree.File(L"sub\\b.bin", std::string(20, 'b'));
    tree.File(L"sub\\deeper\\.c", std::string(3, 'c'));
    // 1000 + 20 + 3 bytes make 1023, and the part below `sub` alone makes 23. A missing folder
    // counts as 0 and raises no error.
    EXPECT_EQ(1023u, Directories::GetDirectorySize(tree.C(L""), NULL));
    EXPECT_EQ(23u, Directories::GetDirectorySize((tree / L"sub\\").c_str(), NULL));
    EXPECT_EQ(0u, Directories::GetDirectorySize((tree / L"missing").c_str(), NULL));

    // 6 GiB and one byte is 6442450945. A sum kept in 32 bits would wrap and add only 2147483649.
    const ULONGLONG big = (6ull << 30) + 1;
    const ULONGLONG freeBefore = FreeBytes(tree.Path());
    ASSERT_TRUE(MakeSparseFile(tree / L"sub\\deeper\\big.bin", big));
    // Shows that the file takes up no real space, so the test does not fill the disk. The
    // difference is read as signed because free space may also grow in the meantime, which would
    // otherwise turn into a huge unsigned number.
    EXPECT_LT(static_cast<LONGLONG>(freeBefore - FreeBytes(tree.Path())), 1ll << 30);
    EXPECT_EQ(1023u + big, Directories::GetDirectorySize(tree.C(L""), NULL));

    // A flag that is already set gives 0, not a partial sum. The caller has to look at its own
    // flag to tell this from an empty folder.
    volatile bool cancel = true;
    EXPECT_EQ(0u, Directories::GetDirectorySize(tree.C(L""), &cancel));
    cancel = false;
    EXPECT_EQ(1023u + big, Directories::GetDirectorySize(tree.C(L""), &cancel));
}

TEST_F(DirectoriesTest, SizeDoesNotCountWhatLinksPointTo)
{
    outside.File(L"outside.bin", std::string(500, 'o'));
    tree.File(L"own.bin", std::string(7, 'x'));
    std::wstring how;
    if (!tree.Link(L"link", outside.Path(), how))
        GTEST_SKIP() << how;
    // Only the 7 bytes of own.bin count; the 500 behind the link do not.
    EXPECT_EQ(7u, Directories::GetDirectorySize(tree.C(L""), NULL)) << how;
}

// --- long paths -------------------------------------------------------------------------------------------------

TEST_F(DirectoriesTest, TreesDeeperThan260Characters)
{
    // Four names of 70 characters and three separators make 283 characters, and the tree's path in
    // front brings that above 300, past the 260 of MAX_PATH.
    const std::wstring deep = tree / (std::wstring(70, L'a') + L"\\" + std::wstring(70, L'b') + L"\\" +
                                      std::wstring(70, L'c') + L"\\" + std::wstring(70, L'd'));
    ASSERT_GT(deep.size(), 300u);
    EXPECT_TRUE(Directories::TryCreateDirectoryTree(deep.c_str())) << deep.size() << " characters";
    EXPECT_TRUE(Directories::Exists(deep.c_str()));
    Directories::CreateDirectoryTree((deep + L"\\e").c_str());
    ASSERT_TRUE(Write(deep + L"\\e\\f.txt", "12345"));
    ASSERT_TRUE(Write(deep + L"\\.g", "67"));
    EXPECT_TRUE(Directories::HasEntries(deep.c_str()));
    // Five bytes from f.txt and two from .g, both below the long path.
    EXPECT_EQ(7u, Directories::GetDirectorySize(tree.C(L""), NULL));

    const std::wstring copy = tree / L"copy";
    EXPECT_EQ(0u, Directories::CopyDirectoryTree(tree.C(std::wstring(70, L'a')), copy.c_str()));
    // The 71 characters skipped are the separator and the first name of 70. What is left starts
    // with the backslash before the second name, because the copy was made from inside the first
    // folder.
    const std::wstring copied = copy + deep.substr(tree.Path().size() + 71);
    EXPECT_EQ("12345", Read(copied + L"\\e\\f.txt"));
    EXPECT_EQ("67", Read(copied + L"\\.g"));

    // Has to come before the deletion below: .g would keep its folder from being empty and end the
    // climb there.
    EXPECT_TRUE(Directories::DeleteMatchingFiles(deep.c_str(), L"*.*"));
    EXPECT_TRUE(IsGone(deep + L"\\.g"));
    // Removes e with f.txt in it and then climbs through the four long folders. It stops at the
    // tree's own folder because `copy` is still in there, so `copy` must be deleted only
    // afterwards.
    EXPECT_TRUE(Directories::DeleteDirectoryTree((deep + L"\\e").c_str(), true));
    EXPECT_TRUE(IsGone(tree / std::wstring(70, L'a'))) << "every empty parent of the long path went";
    EXPECT_TRUE(Directories::DeleteDirectoryTree(copy.c_str(), false));
    EXPECT_TRUE(IsGone(copy));
    EXPECT_TRUE(IsDir(tree.Path()));
}
