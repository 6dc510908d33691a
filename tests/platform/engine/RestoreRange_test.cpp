// The version choices of the restore pane ("verinfo.tmp"): what the engine takes from the file,
// and that a file claiming more rows than it holds costs no more than the rows it holds.
#include "EngineTestEnv.h"
#include "RestoreRange.h"
#include "TestBudgets.h"

#include "TestWait.h"

using namespace engtest;

namespace {

// A call on a small or hostile input answers within this: far longer than its work takes, far
// shorter than a walk of what a file only claims to hold or a read from a device that never ends.
const DWORD kRangeAnswerMs = 10000;

class VersionChoicesTest : public EngineTest
{
protected:
    // The file's text, written as it stands.
    void WriteChoices(const std::string& text)
    {
        char path[MAX_PATH] = {};
        ASSERT_EQ(0u, SvcGetPathName(path, SVC_FOLDER_DATA, vyxeng::kVersionFile));
        const std::wstring file(path, path + strlen(path));
        CreateDirectoryW(file.substr(0, file.find_last_of(L'\\')).c_str(), NULL);
        ASSERT_TRUE(vyxtest::WriteBytes(file, text)) << path;
    }

    // The times the engine takes for the path, read on a thread of its own; false when the read
    // did not end within the budget (the thread is left to end on its own).
    bool ReadChoices(const std::wstring& path, std::set<DWORD>& times)
    {
        std::shared_ptr<std::set<DWORD>> read = std::make_shared<std::set<DWORD>>();
        if (!vyxtest::EndsWithin([read, path]() {
                HSVCPROFILE profile = NULL;
                if (SvcAllocateProfile(SVC_FOLDER_DATA, vyxeng::kVersionFile, &profile) == ERROR_SUCCESS) {
                    *read = vyxeng::CheckedVersions(profile, path);
                    SvcReleaseProfile(profile);
                }
            }, kRangeAnswerMs))
            return false;
        times = *read;
        return true;
    }
};

TEST_F(VersionChoicesTest, TheRowsTheFileHoldsAreTakenWhateverItsCountsClaim)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::set<DWORD> expected;
    };
    const Case cases[] = {
        {"one row of the largest row count", "[C:\\Data\\a.txt]\r\ncnt=1\r\nmax=4294967295\r\nVersion.0=1500000000\r\n", {1500000000}},
        {"a row far beyond the engine's former walk", "[C:\\Data\\a.txt]\r\ncnt=1\r\nmax=300000\r\nVersion.250000=1500000100\r\n", {1500000100}},
        {"a count above the rows held", "[C:\\Data\\a.txt]\r\ncnt=100000\r\nmax=100000\r\nVersion.1=7\r\nVersion.3=9\r\n", {7, 9}},
        {"the count ends the choice in row order", "[C:\\Data\\a.txt]\r\ncnt=1\r\nmax=10\r\nVersion.4=44\r\nVersion.2=22\r\n", {22}},
        {"a row past max is not a row", "[C:\\Data\\a.txt]\r\ncnt=2\r\nmax=2\r\nVersion.1=11\r\nVersion.2=22\r\n", {11}},
        {"no count, no choice", "[C:\\Data\\a.txt]\r\nmax=5\r\nVersion.1=11\r\n", {}},
        {"keys that only look like rows", "[C:\\Data\\a.txt]\r\ncnt=3\r\nmax=9\r\nVersion.=1\r\nVersion.x=2\r\nVersion.1x=3\r\nVersion.-1=4\r\nVersion.5=0\r\n", {}},
        {"another file's section", "[C:\\Data\\b.txt]\r\ncnt=1\r\nmax=1\r\nVersion.0=5\r\n", {}},
    };
    for (const Case& c : cases) {
        WriteChoices(c.text);
        std::set<DWORD> times;
        ASSERT_TRUE(ReadChoices(L"C:\\Data\\a.txt", times)) << c.what << ": the read did not end";
        EXPECT_EQ(c.expected, times) << c.what;
    }
}

} // namespace
