// Checks Paths in two ways: as pure text, for the long-path prefix, roots and joining, and against
// Windows itself, for existence, short names and free space. Most tests run a table of inputs and
// expected answers through one loop. Failures come back from Throws as exception objects, so that
// message and cause can be examined too. The tests on disk share a fixture whose Tree supplies
// files and folders. Messages are compared whole or by their start, so rewording one in the tested
// code means changing it here as well.
#define KEST_THIS_FILE L"..\\Tests\\Paths_test"
#include "FileSystemTestSupport.h"
#include "FileSystem/Paths.h"

using namespace fstest;

TEST(PathsLongForm, AddsThePrefixOfDriveAndUncPaths)
{
    struct { const wchar_t* in; const wchar_t* out; } cases[] = {
        {L"C:\\Data", L"\\\\?\\C:\\Data"},
        {L"d:\\", L"\\\\?\\d:\\"},
        {L"\\\\srv\\share\\f", L"\\\\?\\UNC\\srv\\share\\f"},
        {L"\\\\srv\\share", L"\\\\?\\UNC\\srv\\share"},
        // Already long, or a device path: unchanged.
        {L"\\\\?\\C:\\Data", L"\\\\?\\C:\\Data"},
        {L"\\\\?\\UNC\\srv\\share\\f", L"\\\\?\\UNC\\srv\\share\\f"},
        {L"\\\\.\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.out), W(Paths::AddLongPathPrefix(c.in))) << c.in;
}

// Relative names, drive-relative ones such as C:f.txt, and a rooted path without a drive are
// refused. So is C:/Data: a drive counts only when a backslash follows its colon.
TEST(PathsLongForm, RefusesPathsThatDependOnTheCurrentDirectory)
{
    // Under the plain prefix rule each of these would have become \\?\UNC\<path>: a server.
    const wchar_t* cases[] = {L"Data\\f.txt", L"f.txt", L"C:f.txt", L"C:", L"\\Data\\f.txt", L"C:/Data"};
    for (const wchar_t* path : cases) {
        auto e = Throws<InvalidUncPath>([&] { Paths::AddLongPathPrefix(path); });
        if (e) {
            EXPECT_EQ(L"'" + std::wstring(path) + L"' is not a valid UNC path", e->GetMessage());
        }
    }
}

TEST(PathsLongForm, RemoveUndoesAdd)
{
    const wchar_t* cases[] = {L"C:\\Data\\x.txt", L"C:\\", L"\\\\srv\\share", L"\\\\srv\\share\\dir\\f"};
    // Adding and then removing must give back the identical text, also for a bare drive root and a
    // share without a trailing backslash. The checks after the loop test removal alone, where a
    // path without the prefix passes through unchanged.
    for (const wchar_t* path : cases)
        EXPECT_EQ(std::wstring(path), W(Paths::RemoveLongPathPrefix(Paths::AddLongPathPrefix(path)))) << path;
    EXPECT_EQ(L"C:\\Data", W(Paths::RemoveLongPathPrefix(L"\\\\?\\C:\\Data")));
    EXPECT_EQ(L"\\\\srv\\share", W(Paths::RemoveLongPathPrefix(L"\\\\?\\UNC\\srv\\share")));
    EXPECT_EQ(L"C:\\plain", W(Paths::RemoveLongPathPrefix(L"C:\\plain")));
}

TEST(PathsLongForm, PrefixIsFoundAnywhere)
{
    EXPECT_TRUE(Paths::HasLongPathPrefix(L"\\\\?\\C:\\x"));
    EXPECT_TRUE(Paths::HasLongPathPrefix(L"\\\\?\\UNC\\s\\h"));
    EXPECT_TRUE(Paths::HasLongPathPrefix(L"x\\\\?\\y"));
    EXPECT_FALSE(Paths::HasLongPathPrefix(L"C:\\x"));
    EXPECT_FALSE(Paths::HasLongPathPrefix(L"\\\\srv\\share"));
}

TEST(PathsRoot, LengthOfDriveAndUncRoots)
{
    // The length includes the closing backslash if there is one: \\srv\share\dir gives 2 + 3 + 1 +
    // 5 + 1 = 12, but \\srv\share alone gives 11. A long-path prefix belongs to the root, so
    // \\?\C:\x gives 7.
    struct { const wchar_t* path; int length; const wchar_t* root; } cases[] = {
        {L"D:\\", 3, L"D:\\"},
        {L"C:\\Data\\x", 3, L"C:\\"},
        {L"\\\\?\\C:\\x", 7, L"\\\\?\\C:\\"},
        {L"\\\\srv\\share\\dir", 12, L"\\\\srv\\share\\"},
        {L"\\\\srv\\share", 11, L"\\\\srv\\share"},  // the whole text
        {L"\\\\?\\UNC\\srv\\share\\dir", 18, L"\\\\?\\UNC\\srv\\share\\"},
        {L"\\\\srv\\sh", 8, L"\\\\srv\\sh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.length, Paths::GetRootLength(c.path)) << c.path;
        EXPECT_EQ(std::wstring(c.root), W(Paths::GetRoot(c.path))) << c.path;
    }
}

TEST(PathsRoot, MalformedRootsThrowInvalidUncPath)
{
    // A UNC root needs a server and a share of at least two characters: \\srv\s is refused here,
    // while \\srv\sh passes in the table above.
    const wchar_t* cases[] = {L"C:", L"\\\\srv", L"\\\\srv\\", L"\\\\srv\\s", L"relative\\dir", L"\\single"};
    for (const wchar_t* path : cases) {
        auto e = Throws<InvalidUncPath>([&] { Paths::GetRootLength(path); });
        if (e) {
            EXPECT_EQ(L"'" + std::wstring(path) + L"' is not a valid UNC path", e->GetMessage());
        }
    }
}

TEST(PathsCombine, AddsOneBackslashBetween)
{
    EXPECT_EQ(L"C:\\a\\b", W(Paths::Combine(L"C:\\a\\", L"b")));
    EXPECT_EQ(L"C:\\a\\b", W(Paths::Combine(L"C:\\a", L"b")));
    EXPECT_EQ(L"\\\\srv\\share\\f.txt", W(Paths::Combine(L"\\\\srv\\share", L"f.txt")));
}

TEST(PathsArguments, EmptyArgumentsFailTheirCheck)
{
    bool flag = false;
    struct { const wchar_t* check; std::function<void()> call; } cases[] = {
        {L"!strPath.IsEmpty()", [] { Paths::Exists(L""); }},
        {L"!strPath.IsEmpty()", [&] { Paths::Exists(L"", flag); }},
        {L"!strPath.IsEmpty()", [] { Paths::IsDirectory(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::HasLongPathPrefix(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::AddLongPathPrefix(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::RemoveLongPathPrefix(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::GetRootLength(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::GetRoot(L""); }},
        {L"!strPath1.IsEmpty()", [] { Paths::Combine(L"", L"b"); }},
        {L"!strPath2.IsEmpty()", [] { Paths::Combine(L"a", L""); }},
        {L"!strLongPath.IsEmpty()", [] { Paths::GetShortPathName(L""); }},
        {L"!strPath.IsEmpty()", [] { Paths::GetLongPathName(L""); }},
    };
    for (const auto& c : cases) {
        auto e = Throws<KestException::PreconditionFailed0>(c.call);
        if (e) {
            // The expected text holds the checked expression, parameter name included, so the
            // table has to follow when such a check is reworded.
            EXPECT_EQ(L"precondition failed for expression '" + std::wstring(c.check) + L"'", e->GetMessage());
        }
    }
}

class PathsOnDisk : public ::testing::Test
{
protected:
    Tree tree;
};

TEST_F(PathsOnDisk, ExistsForFilesFoldersAndDriveRoots)
{
    const std::wstring file = tree.File(L"f.txt", "x");
    const std::wstring dir = tree.Dir(L"sub");
    EXPECT_TRUE(Paths::Exists(file.c_str()));
    EXPECT_TRUE(Paths::Exists(dir.c_str()));
    EXPECT_TRUE(Paths::Exists((dir + L"\\").c_str()));
    EXPECT_FALSE(Paths::Exists((tree / L"missing").c_str()));
    EXPECT_FALSE(Paths::Exists((tree / L"missing\\deeper").c_str()));
    EXPECT_TRUE(Paths::Exists(L"C:\\"));
    EXPECT_TRUE(Paths::IsDirectory(L"C:\\"));

    EXPECT_TRUE(Paths::IsDirectory(dir.c_str()));
    EXPECT_FALSE(Paths::IsDirectory(file.c_str()));
    EXPECT_FALSE(Paths::IsDirectory((tree / L"missing").c_str()));
}

TEST_F(PathsOnDisk, ExistsSetsTheDirectoryFlagButNeverClearsIt)
{
    bool isDirectory = false;
    EXPECT_TRUE(Paths::Exists(tree.C(L""), isDirectory));
    EXPECT_TRUE(isDirectory);
    const std::wstring file = tree.File(L"f.txt", "x");
    // Starting from true shows that a file leaves the flag alone. A caller must therefore set it
    // to false before the call, or an old true survives.
    isDirectory = true;
    EXPECT_TRUE(Paths::Exists(file.c_str(), isDirectory));
    EXPECT_TRUE(isDirectory) << "a file must leave the flag as it was";
    isDirectory = false;
    EXPECT_TRUE(Paths::Exists(file.c_str(), isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_FALSE(Paths::Exists(tree.C(L"missing"), isDirectory));
    EXPECT_FALSE(isDirectory);
}

TEST_F(PathsOnDisk, LongPathsBeyond260Characters)
{
    const std::wstring deep = MakeDeepFolder(tree.Path(), 300);
    ASSERT_FALSE(deep.empty());
    ASSERT_GT(deep.size(), 260u);
    const std::wstring file = deep + L"\\leaf.txt";
    ASSERT_TRUE(Write(file, "leaf"));
    EXPECT_TRUE(Paths::Exists(file.c_str())) << file.size() << " characters";
    EXPECT_TRUE(Paths::IsDirectory(deep.c_str()));
    EXPECT_TRUE(Paths::Exists(Paths::AddLongPathPrefix(file.c_str())));
    EXPECT_FALSE(Paths::Exists((deep + L"\\missing").c_str()));
}

TEST_F(PathsOnDisk, ShortAndLongNamesRoundTrip)
{
    const std::wstring file = tree.File(L"A rather long file name.text", "x");
    const CString shortName = Paths::GetShortPathName(file.c_str());
    // Where a volume keeps no 8.3 names, Windows answers with the long name, so the test asks only
    // for some text here.
    EXPECT_FALSE(shortName.IsEmpty());
    EXPECT_EQ(file, W(Paths::GetLongPathName(shortName)));
    EXPECT_EQ(file, W(Paths::GetLongPathName(file.c_str())));
}

TEST_F(PathsOnDisk, ShortAndLongNamesOfMissingPathsThrowWithTheWindowsError)
{
    const std::wstring missing = tree / L"missing.txt";
    struct { const wchar_t* function; std::function<void()> call; } cases[] = {
        {L"GetShortPathName", [&] { Paths::GetShortPathName(missing.c_str()); }},
        {L"GetLongPathName", [&] { Paths::GetLongPathName(missing.c_str()); }},
    };
    for (const auto& c : cases) {
        auto e = Throws<FileSystemException>(c.call);
        if (!e)
            continue;
        EXPECT_EQ(L"FileSystemException", ClassOf(e.get()));
        EXPECT_EQ(missing, e->GetMessage());
        ASSERT_NE(nullptr, e->GetCause()) << c.function;
        EXPECT_EQ(L"Win32Error", ClassOf(e->GetCause()));
        // A find result of 0 means that the message starts with this text. The code 2 is
        // ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(0u, e->GetCause()->GetMessage().find(L"Function: " + std::wstring(c.function) + L", error = 0x00000002"))
            << e->GetCause()->GetMessage();
    }
}

TEST(PathsFreeSpace, UnitsDivideTheBytesFreeToTheCaller)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    ULARGE_INTEGER before;
    ASSERT_TRUE(GetDiskFreeSpaceExW(temp, &before, NULL, NULL));
    // With true the unit is 1,048,576 bytes, with false 1,000,000, and the remainder is dropped:
    // 10,000,000 free bytes give 9 and 10.
    const ULONGLONG mib = Paths::GetFreeDiskSpace(temp, true);
    const ULONGLONG mb = Paths::GetFreeDiskSpace(temp, false);
    ULARGE_INTEGER after;
    ASSERT_TRUE(GetDiskFreeSpaceExW(temp, &after, NULL, NULL));
    // Free space can rise or fall between the two readings, so they are sorted before they serve
    // as bounds.
    const ULONGLONG low = before.QuadPart < after.QuadPart ? before.QuadPart : after.QuadPart;
    const ULONGLONG high = before.QuadPart < after.QuadPart ? after.QuadPart : before.QuadPart;
    // Other programs may write meanwhile: the answers must lie between the two readings.
    EXPECT_GE(mib, low / 1048576ull);
    EXPECT_LE(mib, high / 1048576ull);
    EXPECT_GE(mb, low / 1000000ull);
    EXPECT_LE(mb, high / 1000000ull);
    EXPECT_GT(mb, mib) << "decimal megabytes outnumber binary ones";
}

TEST(PathsFreeSpace, FailureNamesThePathAsAskedWithTheShareBackslash)
{
    auto e = Throws<FailedToGetDiskFreeSpaceEx>([] { Paths::GetFreeDiskSpace(L"\\\\vyx-no-such-server\\share", true); });
    if (e) {
        // The path was asked for without a trailing backslash, yet the message shows one. Only
        // 0x8007, the mark of a Win32 code in an HRESULT, is fixed; the last four digits depend on
        // how the network fails.
        EXPECT_EQ(0u, e->GetMessage().find(L"Unable to determine free space for path \\\\vyx-no-such-server\\share\\, error = 0x8007"))
            << e->GetMessage();
    }

    const wchar_t letter = UnusedDriveLetter();
    if (!letter)
        GTEST_SKIP() << "every drive letter is in use";
    const std::wstring path = std::wstring(1, letter) + L":\\";
    e = Throws<FailedToGetDiskFreeSpaceEx>([&] { Paths::GetFreeDiskSpace(path.c_str(), false); });
    if (e) {
        EXPECT_EQ(0u, e->GetMessage().find(L"Unable to determine free space for path " + path + L", error = 0x8007"))
            << e->GetMessage();
    }
}
