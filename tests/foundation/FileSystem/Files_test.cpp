// Checks the Files routines against real files: a test lays out its tree through the fixture,
// calls Files, then looks at the disk with the support header's own Win32 helpers, so a fault in
// Files cannot hide itself. Calls that should fail go through Throws, which hands back a clone of
// the exception for checks on its class, message and cause, or null once it has recorded a
// failure. That null is why the checks on an exception sit behind a test of the pointer. The name
// and argument tests at the end of their sections need no tree and do without the fixture.
#define KEST_THIS_FILE L"..\\Tests\\Files_test"
#include "FileSystemTestSupport.h"
#include "FileSystem/Files.h"
#include "FileSystem/Paths.h"

using namespace fstest;

namespace {

// GoogleTest builds a new fixture object for each test, so names such as src.txt can be used again
// without one test seeing another's files.
class FilesTest : public ::testing::Test
{
protected:
    // Links made through tree.Link are remembered and removed in its destructor before the
    // temporary folder goes, so clean-up cannot run through a link into its target.
    Tree tree;
};

// substr clamps n to the length, so a message shorter than expected shows up as a failed
// comparison and not as an exception. It is for messages of which only the start is fixed.
std::wstring StartOf(const std::wstring& text, size_t n)
{
    return text.substr(0, n);
}

} // namespace

// --- copy ------------------------------------------------------------------------------------------

TEST_F(FilesTest, CopyCreatesTheDestinationFolderTree)
{
    const std::wstring source = tree.File(L"src.txt", "payload");
    // The / operator only joins the names and creates nothing, so a, b and c are all missing when
    // the copy starts.
    const std::wstring destination = tree / L"a\\b\\c\\dst.txt";
    Files::CopyFile(source.c_str(), destination.c_str(), false);
    EXPECT_EQ("payload", Read(destination));
    EXPECT_EQ("payload", Read(source));
}

TEST_F(FilesTest, CopyOntoAnExistingFileWithoutOverwriteThrowsFileExists)
{
    const std::wstring source = tree.File(L"src.txt", "new");
    const std::wstring destination = tree.File(L"dst.txt", "old");
    // Throws catches by reference and would also accept a class derived from FileExists; the class
    // name is compared below to pin the exact type.
    auto e = Throws<FileExists>([&] { Files::CopyFile(source.c_str(), destination.c_str(), false); });
    if (e) {
        EXPECT_EQ(L"FileExists", ClassOf(e.get())) << "not wrapped into UnableToCopyFile";
        EXPECT_EQ(L"The file '" + Long(destination) + L"' already exists.", e->GetMessage());
    }
    // The refused copy must leave the old content alone, which also sets up the overwrite that
    // follows.
    EXPECT_EQ("old", Read(destination));

    Files::CopyFile(source.c_str(), destination.c_str(), true);
    EXPECT_EQ("new", Read(destination));
}

TEST_F(FilesTest, CopyOfAMissingSourceFailsWithTheCopyError)
{
    const std::wstring source = tree / L"missing.txt";
    const std::wstring destination = tree / L"dst.txt";
    // Overwriting is allowed here, so an existing destination cannot be the reason for the
    // failure.
    auto e = Throws<UnableToCopyFile>([&] { Files::CopyFile(source.c_str(), destination.c_str(), true); });
    if (e) {
        EXPECT_EQ(L"Unable to copy file from '" + Long(source) + L"' to '" + Long(destination) + L"'", e->GetMessage());
        // ASSERT_NE leaves the test when the cause is null, which the dereferences below rely on.
        ASSERT_NE(nullptr, e->GetCause());
        EXPECT_EQ(L"Win32ErrorCode", ClassOf(e->GetCause()));
        // The 39 characters run up to and including the comma after the code. 0x80070002 is Win32
        // error 2, file not found, in HRESULT form; move and delete report the same error as plain
        // 0x00000002 and with the class Win32Error.
        EXPECT_EQ(L"Function: CopyFile, error = 0x80070002,", StartOf(e->GetCause()->GetMessage(), 39))
            << e->GetCause()->GetMessage();
    }
    EXPECT_TRUE(IsGone(destination));
}

TEST_F(FilesTest, TryCopyAnswersInsteadOfThrowing)
{
    const std::wstring source = tree.File(L"src.txt", "new");
    // The folders x and y do not exist yet, so the Try form has to create them just as CopyFile
    // does.
    EXPECT_TRUE(Files::TryCopyFile(source.c_str(), (tree / L"x\\y\\dst.txt").c_str(), false));
    EXPECT_EQ("new", Read(tree / L"x\\y\\dst.txt"));

    const std::wstring existing = tree.File(L"existing.txt", "old");
    EXPECT_FALSE(Files::TryCopyFile(source.c_str(), existing.c_str(), false));
    EXPECT_EQ("old", Read(existing));
    EXPECT_TRUE(Files::TryCopyFile(source.c_str(), existing.c_str(), true));
    EXPECT_EQ("new", Read(existing));

    EXPECT_FALSE(Files::TryCopyFile((tree / L"missing.txt").c_str(), (tree / L"out.txt").c_str(), true));
    EXPECT_TRUE(IsGone(tree / L"out.txt"));

    // A file where the destination's folder should be.
    tree.File(L"blocker", "b");
    // The folder cannot be created because a file holds its name. That failure too has to come
    // back as false; an exception escaping here would fail the test.
    EXPECT_FALSE(Files::TryCopyFile(source.c_str(), (tree / L"blocker\\dst.txt").c_str(), true));
}

TEST_F(FilesTest, CopyRefusesRelativePaths)
{
    const std::wstring source = tree.File(L"src.txt", "x");
    auto e = Throws<InvalidUncPath>([&] { Files::CopyFile(source.c_str(), L"relative\\dst.txt", true); });
    if (e) {
        EXPECT_EQ(L"'relative\\dst.txt' is not a valid UNC path", e->GetMessage());
    }
    // A relative path is a caller's mistake and not a failed copy, so even the Try form throws.
    // This time the source is the relative one, which covers both parameters.
    Throws<InvalidUncPath>([&] { Files::TryCopyFile(L"src.txt", source.c_str(), true); });
}

// --- move and delete ---------------------------------------------------------------------------------

TEST_F(FilesTest, MoveAndMoveExMoveTheFile)
{
    const std::wstring a = tree.File(L"a.txt", "A");
    Files::MoveFile(a.c_str(), (tree / L"b.txt").c_str());
    EXPECT_TRUE(IsGone(a));
    EXPECT_EQ("A", Read(tree / L"b.txt"));

    EXPECT_TRUE(Files::TryMoveFile((tree / L"b.txt").c_str(), (tree / L"c.txt").c_str()));
    EXPECT_EQ("A", Read(tree / L"c.txt"));

    tree.File(L"d.txt", "D");
    // With flags 0 an existing destination is not replaced. c.txt must survive the refusal,
    // because the replacing move below uses it as its source.
    EXPECT_FALSE(Files::TryMoveFileEx((tree / L"c.txt").c_str(), (tree / L"d.txt").c_str(), 0));
    EXPECT_EQ("D", Read(tree / L"d.txt"));
    Files::MoveFileEx((tree / L"c.txt").c_str(), (tree / L"d.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    EXPECT_EQ("A", Read(tree / L"d.txt"));
    EXPECT_TRUE(IsGone(tree / L"c.txt"));
}

TEST_F(FilesTest, MoveFailuresNameThePathsAsPassed)
{
    const std::wstring missing = tree / L"missing.txt";
    const std::wstring target = tree / L"target.txt";
    const std::wstring occupied = tree.File(L"occupied.txt", "o");
    const std::wstring taken = tree.File(L"taken.txt", "t");
    // Each row pairs a call with the function name and code expected in the cause. 0x00000002 is
    // file not found and 0x000000B7 (183) is already exists. The lambdas hold the path strings by
    // reference, so those must be declared before the table and outlive it.
    struct { const wchar_t* function; std::wstring source; std::wstring destination; const wchar_t* code; std::function<void()> call; } cases[] = {
        {L"MoveFile", missing, target, L"0x00000002", [&] { Files::MoveFile(missing.c_str(), target.c_str()); }},
        {L"MoveFileEx", missing, target, L"0x00000002", [&] { Files::MoveFileEx(missing.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED); }},
        {L"MoveFileEx", occupied, taken, L"0x000000B7", [&] { Files::MoveFileEx(occupied.c_str(), taken.c_str(), 0); }},
        {L"MoveFile", occupied, taken, L"0x000000B7", [&] { Files::MoveFile(occupied.c_str(), taken.c_str()); }},
    };
    for (const auto& c : cases) {
        auto e = Throws<UnableToMoveFile>(c.call);
        // Throws has already recorded the failure, so the loop just goes on to the next row; the
        // ASSERT below would end the whole test instead.
        if (!e)
            continue;
        EXPECT_EQ(L"Unable to move file from '" + c.source + L"' to '" + c.destination + L"'", e->GetMessage());
        ASSERT_NE(nullptr, e->GetCause());
        EXPECT_EQ(L"Win32Error", ClassOf(e->GetCause()));
        // The prefix is cut to its own length, so rows with MoveFile and MoveFileEx need no
        // counted number.
        const std::wstring expected = L"Function: " + std::wstring(c.function) + L", error = " + c.code;
        EXPECT_EQ(expected, StartOf(e->GetCause()->GetMessage(), expected.size()));
    }
    EXPECT_FALSE(Files::TryMoveFile(missing.c_str(), target.c_str()));
    // The two rows that hit an existing destination must have changed neither file.
    EXPECT_EQ("o", Read(occupied));
    EXPECT_EQ("t", Read(taken));
}

TEST_F(FilesTest, DeleteRemovesTheFileAndWrapsFailures)
{
    const std::wstring file = tree.File(L"f.txt", "x");
    Files::DeleteFile(file.c_str());
    EXPECT_TRUE(IsGone(file));

    // Deleting the same file a second time gives a dependable error 2.
    auto e = Throws<UnableToDeleteFile>([&] { Files::DeleteFile(file.c_str()); });
    if (e) {
        EXPECT_EQ(L"Unable to delete file '" + file + L"'", e->GetMessage());
        ASSERT_NE(nullptr, e->GetCause());
        EXPECT_EQ(L"Win32Error", ClassOf(e->GetCause()));
        // 41 characters reach the comma after the code, two more than for CopyFile because the
        // function name is two letters longer.
        EXPECT_EQ(L"Function: DeleteFile, error = 0x00000002,", StartOf(e->GetCause()->GetMessage(), 41));
    }
    EXPECT_FALSE(Files::TryDeleteFile(file.c_str()));

    const std::wstring readOnly = tree.File(L"ro.txt", "keep");
    // An ASSERT, because without the attribute the delete would succeed and the checks below would
    // say nothing about read-only files.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Files::TryDeleteFile(readOnly.c_str()));
    Throws<UnableToDeleteFile>([&] { Files::DeleteFile(readOnly.c_str()); });
    EXPECT_EQ("keep", Read(readOnly));

    // Relative names are refused, wrapped like every other failure.
    e = Throws<UnableToDeleteFile>([] { Files::DeleteFile(L"relative.txt"); });
    if (e) {
        EXPECT_EQ(L"InvalidUncPath", ClassOf(e->GetCause()));
    }
}

TEST_F(FilesTest, DeleteNoThrowReportsFailuresAndReturns)
{
    // The constructor installs this object as the process reporter and the destructor puts the
    // previous one back, so it has to exist before the first call whose report is wanted.
    CapturingReporter reporter;
    const std::wstring file = tree.File(L"f.txt", "x");
    Files::DeleteFileNoThrow(file.c_str());
    EXPECT_TRUE(IsGone(file));
    EXPECT_TRUE(reporter.reports.empty());

    Files::DeleteFileNoThrow(file.c_str());
    // Must be an ASSERT, since reports[0] is read next and would be out of range if nothing had
    // been reported.
    ASSERT_EQ(1u, reporter.reports.size());
    EXPECT_EQ(L"UnableToDeleteFile", reporter.reports[0].className);
    EXPECT_EQ(L"Win32Error", reporter.reports[0].causeClass);
    // The text starts with the source name and an opening bracket, 17 characters. What stands
    // between the brackets is left open, and the next check picks up again at the closing one.
    EXPECT_EQ(L"FileSystem\\Files(", StartOf(reporter.reports[0].text, 17)) << reporter.reports[0].text;
    EXPECT_NE(std::wstring::npos, reporter.reports[0].text.find(L") unexpected failure")) << reporter.reports[0].text;

    Files::DeleteFileNoThrow(L"");
    // The count stays at the one report from before. DeleteFile and TryDeleteFile differ here:
    // they fail a precondition on an empty name.
    EXPECT_EQ(1u, reporter.reports.size()) << "an empty name does nothing";
}

// --- queries -------------------------------------------------------------------------------------------

TEST_F(FilesTest, ExistsAndAttributes)
{
    const std::wstring file = tree.File(L"f.txt", "x");
    EXPECT_TRUE(Files::Exists(file.c_str()));
    // Exists answers true for folders as well as files.
    EXPECT_TRUE(Files::Exists(tree.Path().c_str()));
    EXPECT_FALSE(Files::Exists((tree / L"missing.txt").c_str()));

    EXPECT_TRUE(Files::SetAttributes(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    // The mask is needed because the file may carry other attributes, such as archive, next to the
    // hidden one.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN), Files::GetAttributes(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, Files::GetAttributes((tree / L"missing.txt").c_str()));
    EXPECT_FALSE(Files::SetAttributes((tree / L"missing.txt").c_str(), FILE_ATTRIBUTE_NORMAL));

    WIN32_FIND_DATA data;
    // f.txt is the only entry in this tree, so the first match does not depend on listing order.
    // The caller owns the search handle and closes it with FindClose.
    HANDLE h = Files::FindFirst((tree / L"*.txt").c_str(), data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_STREQ(L"f.txt", data.cFileName);
    FindClose(h);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Files::FindFirst((tree / L"missing.txt").c_str(), data));
}

TEST_F(FilesTest, SizeOfMissingSmallAndOver4GiBFiles)
{
    // A missing file gives 0 and no exception, so callers who must tell it from an empty file have
    // to ask Exists.
    EXPECT_EQ(0u, Files::GetFileSize((tree / L"missing.bin").c_str()));
    EXPECT_EQ(3u, Files::GetFileSize(tree.File(L"three.bin", "abc").c_str()));

    // 5 GiB plus 7 is 5368709127 bytes. A result cut to its low 32 bits would be 1073741831, so
    // losing the high part cannot go unnoticed.
    const ULONGLONG size = (5ull << 30) + 7;
    const ULONGLONG freeBefore = FreeBytes(tree.Path());
    ASSERT_TRUE(MakeSparseFile(tree / L"big.bin", size));
    const ULONGLONG freeAfter = FreeBytes(tree.Path());
    // The difference is taken as signed because other programs may free space meanwhile, which
    // makes it negative and still passes. The limit of 1 GiB leaves room for their writes, yet is
    // far below the 5 GiB of a file that was really allocated.
    EXPECT_LT(static_cast<LONGLONG>(freeBefore - freeAfter), 1ll << 30) << "the sparse file must not take its size from the disk";
    EXPECT_EQ(size, Files::GetFileSize((tree / L"big.bin").c_str()));
}

TEST_F(FilesTest, InUseWhileAnotherHandleHoldsTheFile)
{
    const std::wstring file = tree.File(L"held.txt", "x");
    EXPECT_FALSE(Files::IsFileInUse(file.c_str()));
    // This handle shares reading, writing and deleting, the hardest case to notice: a probe that
    // itself allowed full sharing could open the file and miss it.
    HANDLE other = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    EXPECT_TRUE(Files::IsFileInUse(file.c_str()));
    CloseHandle(other);
    EXPECT_FALSE(Files::IsFileInUse(file.c_str()));

    // Read-only says nothing about other handles.
    const std::wstring readOnly = tree.File(L"ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    // Asking for write access to this file is refused even with no handle open, and that refusal
    // must not be taken for use by someone else.
    EXPECT_FALSE(Files::IsFileInUse(readOnly.c_str()));
    other = CreateFileW(readOnly.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, other);
    EXPECT_TRUE(Files::IsFileInUse(readOnly.c_str()));
    CloseHandle(other);

    const std::wstring missing = tree / L"missing.txt";
    // A missing file is an error here and not the answer false.
    auto e = Throws<FileDoesNotExist>([&] { Files::IsFileInUse(missing.c_str()); });
    if (e) {
        EXPECT_EQ(L"The file '" + missing + L"' does not exist.", e->GetMessage());
    }
}

// --- opening and reading ---------------------------------------------------------------------------------

TEST_F(FilesTest, CreateFileMakesTheFolderFirst)
{
    const std::wstring path = tree / L"new\\folder\\f.bin";
    // CREATE_NEW fails if the file exists, and new\folder is absent, so a valid handle proves that
    // the folders were made before the file was opened.
    HANDLE h = Files::CreateFile(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "data", 4, &written, NULL));
    CloseHandle(h);
    EXPECT_EQ("data", Read(path));

    // CREATE_NEW on the existing file: the Windows answer comes back as it is.
    SetLastError(0xdeadbeef);
    // The last error was set to another value just before, so ERROR_FILE_EXISTS below must stem
    // from this call and must not be overwritten on the way out.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Files::CreateFile(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());

    tree.File(L"blocker", "b");
    auto e = Throws<UnableToCreateDirectory>([&] {
        Files::CreateFile((tree / L"blocker\\sub\\f.bin").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    });
    if (e) {
        // The message names the folder that was wanted, the file's parent, and not the blocker
        // that stood in the way.
        EXPECT_EQ(L"Unable to create directory '" + (tree / L"blocker\\sub") + L"'", e->GetMessage());
    }
}

TEST_F(FilesTest, ReadTextFileRunsTheLinesTogether)
{
    // Line ends vanish without a space in their place, whether they are CR LF or a lone LF and
    // whether or not the last line has one. An empty file gives an empty text.
    struct { const char* bytes; const wchar_t* text; } cases[] = {
        {"one\r\ntwo\r\nthree\r\n", L"onetwothree"},
        {"one\ntwo\nthree", L"onetwothree"},
        {"", L""},
        {"\xff\xfeo\0n\0e\0\r\0\n\0t\0w\0o\0", L"onetwo"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::wstring path = tree / (L"text" + std::to_wstring(i++) + L".txt");
        const size_t length = c.bytes[0] == '\xff' ? 20 : strlen(c.bytes);
        ASSERT_TRUE(Write(path, std::string(c.bytes, length)));
        EXPECT_EQ(std::wstring(c.text), W(Files::ReadTextFile(path.c_str()))) << path;
    }
}

TEST_F(FilesTest, ReadTextFileOfAMissingFileThrowsWithTheMfcError)
{
    const std::wstring missing = tree / L"missing.txt";
    // Unlike most routines here, ReadTextFile does not reject an empty or relative name
    // beforehand: both get as far as the open and fail there, just like the missing file. The last
    // name counts on the working directory holding no such file.
    const wchar_t* names[] = {missing.c_str(), L"", L"relative-missing.txt"};
    for (const wchar_t* name : names) {
        auto e = Throws<UnableToOpenFile>([&] { Files::ReadTextFile(name); });
        if (!e)
            continue;
        EXPECT_EQ(L"Unable to open file '" + std::wstring(name) + L"'", e->GetMessage());
        ASSERT_NE(nullptr, e->GetCause());
        EXPECT_EQ(L"MFCException", ClassOf(e->GetCause()));
        // Only the 12 characters up to the opening quote are compared, because the rest is the
        // library's own description of the error.
        EXPECT_EQ(L"MFC error: '", StartOf(e->GetCause()->GetMessage(), 12));
    }
}

// --- name parts ----------------------------------------------------------------------------------------------

TEST(FilesNames, FileNameIsTheTextAfterTheLastBackslash)
{
    // A path that ends in a backslash has an empty file name, and one without a backslash is
    // returned whole.
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"C:\\dir\\file.txt", L"file.txt"},
        {L"file.txt", L"file.txt"},
        {L"C:\\dir\\", L""},
        {L"\\\\srv\\share\\a.b", L"a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.out), W(Files::GetFileName(c.in))) << c.in;
}

TEST(FilesNames, RemoveExtensionCutsOnlyADotOfTheLastComponent)
{
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"C:\\dir\\file.txt", L"C:\\dir\\file"},
        {L"C:\\dir.old\\file", L"C:\\dir.old\\file"},
        {L"archive.tar.gz", L"archive.tar"},
        {L"noext", L"noext"},
        {L"C:\\dir\\.config", L"C:\\dir\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.out), W(Files::RemoveExtension(c.in))) << c.in;
}

// --- search ------------------------------------------------------------------------------------------------------

TEST_F(FilesTest, FindFileInTreeSearchesDepthFirstInListingOrder)
{
    tree.Dir(L"a");
    tree.Dir(L"a\\b");
    tree.File(L"a\\b\\other.txt", "x");
    tree.File(L"a\\b\\target.cfg", "deep");
    tree.Dir(L"empty");

    // The preset text shows that a search without a result leaves the output parameter as it was.
    CString found = L"untouched";
    EXPECT_FALSE(Files::FindFileInTree(tree.C(L""), L"absent", L".cfg", found));
    EXPECT_EQ(L"untouched", W(found));

    EXPECT_TRUE(Files::FindFileInTree(tree.C(L""), L"target", L".cfg", found));
    EXPECT_EQ(tree / L"a\\b\\target.cfg", W(found));
    // The same root with a backslash added must give the same result, without a doubled separator
    // in the found path.
    EXPECT_TRUE(Files::FindFileInTree((tree.Path() + L"\\").c_str(), L"target", L".cfg", found));
    EXPECT_EQ(tree / L"a\\b\\target.cfg", W(found)) << "the trailing backslash is dropped";

    // With a candidate at the top as well, the listing order decides: a sub-directory listed
    // before the first file is searched first.
    tree.File(L"target.cfg", "top");
    tree.File(L"zz.txt", "x");
    // Listing order belongs to the file system, so the expected result is worked out at run time
    // with the same kind of listing that the search depends on.
    std::wstring firstKind;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((tree / L"*.*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    do {
        const std::wstring name = data.cFileName;
        // The folder empty is skipped because it can hold no match, so its place in the order
        // decides nothing. That leaves a, target.cfg and zz.txt: if a comes first the deep file is
        // expected, if either file does, the one at the top.
        if (name == L"." || name == L".." || name == L"empty")
            continue;
        firstKind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"dir" : L"file";
        break;
    } while (FindNextFileW(h, &data));
    FindClose(h);
    EXPECT_TRUE(Files::FindFileInTree(tree.C(L""), L"target", L".cfg", found));
    EXPECT_EQ(firstKind == L"dir" ? tree / L"a\\b\\target.cfg" : tree / L"target.cfg", W(found)) << "first entry: " << firstKind;
}

TEST_F(FilesTest, FindFileInTreeDoesNotFollowLinks)
{
    // The target lies outside the searched tree, so it can be found only through the link. This
    // local is destroyed before the fixture's tree, so the link is dangling by the time it is
    // removed; RemoveDirectoryLink copes because it removes the link itself.
    Tree outside;
    outside.File(L"target.cfg", "outside");
    tree.File(L"file.txt", "x");
    std::wstring how;
    // Not every system or account can make links. The test is then skipped with the reason in how,
    // which otherwise names the kind of link for the failure message below.
    if (!tree.Link(L"link", outside.Path(), how))
        GTEST_SKIP() << how;
    CString found;
    EXPECT_FALSE(Files::FindFileInTree(tree.C(L""), L"target", L".cfg", found)) << how << " followed to " << W(found);
}

// --- long paths -----------------------------------------------------------------------------------------------------

TEST_F(FilesTest, EveryOperationWorksBeyond260Characters)
{
    // Each level adds 61 characters, a backslash and 60 letters. From a base of 50 the path grows
    // to 294, still not above 300, and stops at 355 after five levels. An empty result means that
    // a level could not be created.
    const std::wstring deep = MakeDeepFolder(tree.Path(), 300);
    ASSERT_FALSE(deep.empty());
    const std::wstring source = deep + L"\\source.txt";
    ASSERT_TRUE(Write(source, "line1\r\nline2\r\n"));
    const std::wstring copy = deep + L"\\more\\levels\\copy.txt";

    Files::CopyFile(source.c_str(), copy.c_str(), false);
    EXPECT_EQ("line1\r\nline2\r\n", Read(copy));
    EXPECT_TRUE(Files::Exists(copy.c_str())) << copy.size() << " characters";
    // Two lines of five letters, each with CR LF, make 14 bytes.
    EXPECT_EQ(14u, Files::GetFileSize(copy.c_str()));
    EXPECT_EQ(L"line1line2", W(Files::ReadTextFile(copy.c_str())));
    EXPECT_FALSE(Files::IsFileInUse(copy.c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, Files::GetAttributes(copy.c_str()));

    const std::wstring moved = deep + L"\\moved.txt";
    Files::MoveFile(copy.c_str(), moved.c_str());
    EXPECT_TRUE(IsFile(moved));
    CString found;
    // The search starts at the short root and goes down level by level, crossing 260 characters on
    // its way. The path it returns must carry no prefix, as moved has none.
    EXPECT_TRUE(Files::FindFileInTree(tree.C(L""), L"moved", L".txt", found));
    EXPECT_EQ(moved, W(found));

    Files::DeleteFile(moved.c_str());
    EXPECT_TRUE(IsGone(moved));
    HANDLE h = Files::CreateFile((deep + L"\\new\\created.bin").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    EXPECT_TRUE(IsFile(deep + L"\\new\\created.bin"));
}

// --- arguments --------------------------------------------------------------------------------------------------------

TEST(FilesArguments, EmptyArgumentsFailTheirCheck)
{
    WIN32_FIND_DATA data;
    CString found;
    // The check column is the text of the failing expression, so renaming one of these parameters
    // in Files breaks its row. Where a call takes two names the other is filled in, so that only
    // the intended check can fail. The Try forms throw here too instead of answering false.
    // DeleteFileNoThrow and ReadTextFile have no row because they accept an empty name, as their
    // own tests show.
    struct { const wchar_t* check; std::function<void()> call; } cases[] = {
        {L"!strSourceFile.IsEmpty()", [] { Files::TryCopyFile(L"", L"C:\\b", true); }},
        {L"!strDestinationFile.IsEmpty()", [] { Files::TryCopyFile(L"C:\\a", L"", true); }},
        {L"!strSourceFile.IsEmpty()", [] { Files::CopyFile(L"", L"C:\\b", true); }},
        {L"!strDestinationFile.IsEmpty()", [] { Files::CopyFile(L"C:\\a", L"", true); }},
        {L"!strSourceFileName.IsEmpty()", [] { Files::TryMoveFile(L"", L"C:\\b"); }},
        {L"!strDestinationFileName.IsEmpty()", [] { Files::MoveFile(L"C:\\a", L""); }},
        {L"!strSourceFileName.IsEmpty()", [] { Files::TryMoveFileEx(L"", L"C:\\b", 0); }},
        {L"!strDestinationFileName.IsEmpty()", [] { Files::MoveFileEx(L"C:\\a", L"", 0); }},
        {L"!strFile.IsEmpty()", [] { Files::TryDeleteFile(L""); }},
        {L"!strFile.IsEmpty()", [] { Files::DeleteFile(L""); }},
        {L"!strFile.IsEmpty()", [] { Files::Exists(L""); }},
        {L"!strFile.IsEmpty()", [] { Files::GetFileSize(L""); }},
        {L"!strFileName.IsEmpty()", [] { Files::IsFileInUse(L""); }},
        {L"!strFileName.IsEmpty()", [&] { Files::FindFirst(L"", data); }},
        {L"!strFileName.IsEmpty()", [] { Files::GetAttributes(L""); }},
        {L"!strFileName.IsEmpty()", [] { Files::SetAttributes(L"", 0); }},
        {L"!strFileName.IsEmpty()", [] { Files::CreateFile(L"", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL); }},
        {L"!strPathFileName.IsEmpty()", [] { Files::GetFileName(L""); }},
        {L"!strFileName.IsEmpty()", [] { Files::RemoveExtension(L""); }},
        {L"!strDirectory.IsEmpty()", [&] { Files::FindFileInTree(L"", L"f", L".x", found); }},
        {L"!strFileName.IsEmpty()", [&] { Files::FindFileInTree(L"C:\\", L"", L".x", found); }},
    };
    for (const auto& c : cases) {
        // The precondition failure has to arrive as it is. DeleteFile, for one, wraps a relative
        // name into UnableToDeleteFile but must not wrap this.
        auto e = Throws<KestException::PreconditionFailed0>(c.call);
        if (e) {
            EXPECT_EQ(L"precondition failed for expression '" + std::wstring(c.check) + L"'", e->GetMessage());
        }
    }
}
