// Library messages, enabled message levels (from the system profile) and the debug log file.
#include "SupportTestEnv.h"

#include <algorithm>
#include <thread>

using suptest::ReadBytes;

namespace {

class SvcLogTest : public suptest::DataRoot
{
protected:
    std::wstring LogPath() const { return Root() + L"\\Debug\\syslog.txt"; }

    // Writes the enabled levels the way the debug option page does.
    void EnableLevels(std::initializer_list<DWORD> levels)
    {
        HSVCPROFILE h = NULL;
        ASSERT_EQ(0u, SvcAllocateSystemProfile(&h));
        // The section name comes from the library's own message, so the levels land where the
        // library looks for them.
        char section[64];
        ASSERT_EQ(0u, SvcGetMessage(0x10011, section));
        // Old levels go first. After {8, 12}, a call with {7} leaves only debug.0 = 7; without the
        // removal, debug.1 = 12 would stay enabled.
        ASSERT_EQ(0u, SvcRemoveProfileSection(h, section));
        long counter = 0;
        for (DWORD level : levels) {
            char key[32];
            // Keys are numbered from 0 in list order: {8, 12} gives debug.0 = 8 and debug.1 = 12.
            Txtsprintf(key, "debug.%ld", counter++);
            ASSERT_EQ(0u, SvcPutProfileDword(h, section, key, level));
        }
        SvcReleaseSystemProfile(h);
    }
};

TEST_F(SvcLogTest, MessagesNameTheSystemProfileSettings)
{
    for (DWORD id : {0x10011u, 0x10012u, 0x10014u, 0x10015u}) {
        char text[64] = "";
        EXPECT_EQ(0u, SvcGetMessage(id, text)) << std::hex << id;
        EXPECT_NE('\0', text[0]) << std::hex << id;
    }
    char a[64], b[64];
    SvcGetMessage(0x10011, a);
    SvcGetMessage(0x10012, b);
    EXPECT_STRNE(a, b) << "the levels section is not the options section";
    // An unknown id must leave the caller's buffer untouched.
    char text[8] = "keep";
    EXPECT_EQ(static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND), SvcGetMessage(0x12345, text));
    EXPECT_STREQ("keep", text);
}

TEST_F(SvcLogTest, LevelsFollowTheSystemProfile)
{
    // No level has been written by this test yet, so 0 does not depend on the profile, while 8
    // does.
    EXPECT_TRUE(SvcIsMessageLevelEnabled(0)) << "errors are always logged";
    EXPECT_FALSE(SvcIsMessageLevelEnabled(8));
    EnableLevels({8, 12});
    EXPECT_TRUE(SvcIsMessageLevelEnabled(8));
    EXPECT_TRUE(SvcIsMessageLevelEnabled(12));
    EXPECT_FALSE(SvcIsMessageLevelEnabled(7));
    EnableLevels({7});
    EXPECT_FALSE(SvcIsMessageLevelEnabled(8)) << "a change of the profile is seen at once";
    EXPECT_TRUE(SvcIsMessageLevelEnabled(7));

    HSVCPROFILE h = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&h));
    // Reading the settings through a profile that is already open must leave level 7 enabled; a
    // null handle is refused.
    EXPECT_EQ(0u, SvcGetDebugSettings(h));
    SvcReleaseSystemProfile(h);
    EXPECT_TRUE(SvcIsMessageLevelEnabled(7));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcGetDebugSettings(NULL));
}

TEST_F(SvcLogTest, EnabledLevelsAreWrittenToTheDebugLog)
{
    EnableLevels({8});
    EXPECT_EQ(0u, SvcLogMessage(8, "%s", "Received notification 00000064"));
    // %y is the library's own conversion and prints 5 as 0x00000005. This text brings its own line
    // end and the one before does not, yet both must end in exactly one CR LF.
    EXPECT_EQ(0u, SvcLogMessage(0, "Error %y: Unable to set security on %s\n", 5UL, "C:\\Config"));
    EXPECT_EQ(0u, SvcLogMessage(5, "not enabled"));
    // Read straight after the calls, so each message must have reached the file by the time its
    // call returned.
    const std::string log = ReadBytes(LogPath());
    const size_t first = log.find("L8  Received notification 00000064\r\n");
    const size_t second = log.find("L0  Error 0x00000005: Unable to set security on C:\\Config\r\n");
    EXPECT_NE(std::string::npos, first) << log;
    EXPECT_NE(std::string::npos, second) << log;
    EXPECT_LT(first, second) << "in the order written";
    EXPECT_EQ(std::string::npos, log.find("not enabled")) << log;
    // Two line ends for three messages: the disabled one leaves no trace, not even an empty line.
    EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n')) << log;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcLogMessage(0, NULL));
}

TEST_F(SvcLogTest, TwoThreadsLoggingAtOnceKeepWholeLines)
{
    const int perThread = 50;
    // perThread needs no capture because it is a constant known at compile time.
    auto writer = [](int id) {
        for (int i = 0; i < perThread; ++i)
            SvcLogMessage(0, "thread %d line %d %s", id, i, std::string(200, 'x').c_str());
    };
    std::thread a(writer, 1), b(writer, 2);
    // Both threads must be done before the file is read, or the last lines could be missing.
    a.join();
    b.join();
    const std::string log = ReadBytes(LogPath());
    size_t lines = 0, pos = 0;
    // Moving past each pair that was found keeps the loop from finding the same one for ever. The
    // total must be 2 * 50 = 100.
    while ((pos = log.find("\r\n", pos)) != std::string::npos) {
        ++lines;
        pos += 2;
    }
    EXPECT_EQ(static_cast<size_t>(2 * perThread), lines);
    for (int id = 1; id <= 2; ++id)
        for (int i = 0; i < perThread; ++i) {
            // The 200 letters make lines long enough to show a mix-up. The search covers the text
            // up to its line end, so a line broken up by the other thread is not found. The order
            // between the threads is left open.
            const std::string line = "thread " + std::to_string(id) + " line " + std::to_string(i) + " " +
                                     std::string(200, 'x') + "\r\n";
            EXPECT_NE(std::string::npos, log.find(line)) << id << "/" << i;
        }
}

} // namespace
