// Job logs: added, listed, named, deleted, limited to MaxLogFiles, and kept over a restart.
#include "EngineTestEnv.h"

using namespace engtest;

namespace {

// Checks the engine's job logs through its client calls, from adding a log to reading the entries
// of its file. A log is known by its number, which also gives the name of its file. The fixture
// builds log records with known counts and collects the numbers the engine holds by walking a
// cursor to the end. The tests add logs out of order, offer bad ones, restart the engine or set a
// limit, then compare that list and the files on disk with what should be left.
class LogBookTest : public EngineTest
{
protected:
    static JBR_LOG_INFO Log(long id, const wchar_t* description, long errors = 0, long warnings = 0, long hasFile = 1)
    {
        JBR_LOG_INFO l = {};
        l.logId = id;
        l.jobType = 1;
        l.numErrors = errors;
        l.numWarnings = warnings;
        l.files_finished = 12;
        l.bytes_finished = 3456;
        l.hasLogFile = hasFile;
        // At most 99 characters are copied, so the last of the 100 stays zero from the
        // initialisation above and the text is terminated at any length.
        wcsncpy(l.logDescription, description, 99);
        return l;
    }

    std::vector<long> Ids()
    {
        std::vector<long> ids;
        // Zero starts before the first log, and each call moves the cursor to the number it
        // returned. Any end other than JBR_S_NO_MORE_ITEMS fails the test, so an error is not
        // taken for a short list.
        long cursor = 0;
        JBR_LOG_INFO info;
        DWORD rc;
        while ((rc = m_ctl->JbrGetNextLog(&cursor, &info)) == 0)
            ids.push_back(info.logId);
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
        return ids;
    }

    std::wstring LogName(long id, DWORD expected = 0)
    {
        // Filled with question marks so that a refused call can be seen to have written nothing:
        // the name then reads as 4095 of them.
        std::vector<wchar_t> name(4096, L'?');
        name[4095] = L'\0';
        EXPECT_EQ(Hex(expected), Hex(m_ctl->JbrGetLogName(id, name.data()))) << id;
        return name.data();
    }
};

TEST_F(LogBookTest, LogsAreAddedListedNamedAndDeleted)
{
    EXPECT_TRUE(Ids().empty());
    JBR_LOG_INFO a = Log(1700000200, L"Nightly backup", 0, 2);
    JBR_LOG_INFO b = Log(1700000100, L"Imported image", 1, 0);
    JBR_LOG_INFO c = Log(1700000300, L"Without a file", 0, 0, 0);
    ASSERT_EQ(0u, m_ctl->JbrAddLog(&a));
    ASSERT_EQ(0u, m_ctl->JbrAddLog(&b));
    ASSERT_EQ(0u, m_ctl->JbrAddLog(&c));
    EXPECT_EQ((std::vector<long>{1700000100, 1700000200, 1700000300}), Ids()) << "by number, oldest first";

    long cursor = 0;
    JBR_LOG_INFO info = {};
    ASSERT_EQ(0u, m_ctl->JbrGetNextLog(&cursor, &info));
    EXPECT_EQ(1700000100, cursor) << "the cursor moves to the log given";
    EXPECT_STREQ(L"Imported image", info.logDescription);
    EXPECT_EQ(1, info.numErrors);
    EXPECT_EQ(12, info.files_finished);
    EXPECT_EQ(3456, info.bytes_finished);

    const std::wstring path = LogName(1700000200);
    // The file name is the log's number in eight hexadecimal digits: 1700000200 is 6553f1c8.
    EXPECT_EQ(EngineFolder() + L"\\Logs\\6553f1c8.log", path);
    const std::string text = ReadBytes(path);
    EXPECT_NE(std::string::npos, text.find("Nightly backup")) << "a log with a file has one";
    EXPECT_NE(std::string::npos, text.find("Warnings: 2"));
    EXPECT_FALSE(Exists(LogName(1700000300))) << "a log without a file has none";

    const std::wstring untouched = LogName(42, JBR_E_UNKNOWN_LOG);
    EXPECT_EQ(std::wstring(4095, L'?'), untouched) << "an unknown log leaves the buffer";
    EXPECT_EQ(JBR_E_EXISTS, m_ctl->JbrAddLog(&a)) << "a number is taken once";

    ASSERT_EQ(0u, m_ctl->JbrDeleteLog(1700000200));
    EXPECT_FALSE(Exists(path)) << "its file goes with it";
    EXPECT_EQ(JBR_E_UNKNOWN_LOG, m_ctl->JbrDeleteLog(1700000200));
    EXPECT_EQ((std::vector<long>{1700000100, 1700000300}), Ids());

    Restart();
    EXPECT_EQ((std::vector<long>{1700000100, 1700000300}), Ids()) << "kept over a restart";
    EXPECT_TRUE(Exists(LogName(1700000100)));
}

TEST_F(LogBookTest, BadLogsAreRefused)
{
    struct Case
    {
        JBR_LOG_INFO log;
        DWORD expected;
        const char* why;
    };
    JBR_LOG_INFO noTerminator = Log(5, L"");
    // Overwrites all 100 characters, including the terminator that Log() leaves in place.
    wmemset(noTerminator.logDescription, L'x', 100);
    JBR_LOG_INFO badType = Log(6, L"type");
    badType.jobType = 9;
    JBR_LOG_INFO negative = Log(7, L"negative");
    negative.numWarnings = -1;
    const Case cases[] = {
        {Log(0, L"no number"), JBR_E_INVALID_ARGUMENT, "number 0"},
        {Log(-5, L"negative number"), JBR_E_INVALID_ARGUMENT, "negative number"},
        {noTerminator, JBR_E_TEXT_TOO_LONG, "a description without its terminator"},
        {badType, JBR_E_INVALID_ARGUMENT, "no such job type"},
        {negative, JBR_E_INVALID_ARGUMENT, "a negative count"},
    };
    for (const Case& c : cases) {
        JBR_LOG_INFO l = c.log;
        EXPECT_EQ(Hex(c.expected), Hex(m_ctl->JbrAddLog(&l))) << c.why;
    }
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrAddLog(nullptr));
    EXPECT_TRUE(Ids().empty()) << "nothing was added";
    long cursor = 0;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetNextLog(&cursor, nullptr));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetLogName(1, nullptr));
}

TEST_F(LogBookTest, OnlyTheNewestMaxLogFilesAreKept)
{
    // The limit is in place before the first log is added. With 3 allowed, adding 101 to 105 drops
    // 101 and 102; in file names 101 is 00000065 and 105 is 00000069.
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    m_dir.WriteFile(L"Config\\Vyxconfig.ini", "[configuration]\r\nMaxLogFiles=3\r\n");
    for (long id = 101; id <= 105; ++id) {
        JBR_LOG_INFO l = Log(id, L"run");
        ASSERT_EQ(0u, m_ctl->JbrAddLog(&l));
    }
    EXPECT_EQ((std::vector<long>{103, 104, 105}), Ids());
    EXPECT_FALSE(Exists(EngineFolder() + L"\\Logs\\00000065.log")) << "the oldest went with its file";
    EXPECT_TRUE(Exists(EngineFolder() + L"\\Logs\\00000069.log"));
}

TEST_F(LogBookTest, LogEntriesOfALogFile)
{
    JBR_LOG_INFO l = Log(300, L"report");
    ASSERT_EQ(0u, m_ctl->JbrAddLog(&l));
    // A log file of key=value lines, as the imaging reports are.
    const std::wstring path = LogName(300);
    // CREATE_ALWAYS empties the file that belongs to this log, so only the lines below are read
    // back.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    // The byte order mark must not become part of the first label, the spaces around the equals
    // sign fall away, the line without one is skipped, and a repeated label is kept each time.
    const std::string text = "\xEF\xBB\xBFstarttime=300\r\nwarnings = 2\r\nnote without value\r\nerrors=0\r\nwarnings=5\r\n";
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(f);
    long id = 300;
    int index = 0;
    wchar_t label[260], value[260];
    std::vector<std::wstring> all;
    while (m_ctl->zelqGetLogDbxEntry(&id, &index, L"", label, value) == 0)
        all.push_back(std::wstring(label) + L"|" + value);
    EXPECT_EQ((std::vector<std::wstring>{L"starttime|300", L"warnings|2", L"errors|0", L"warnings|5"}), all);
    // The calls above moved index on to the end, so a new search has to start from 0. The label is
    // matched regardless of case: WARNINGS finds both warnings lines.
    index = 0;
    std::vector<std::wstring> warnings;
    while (m_ctl->zelqGetLogDbxEntry(&id, &index, L"WARNINGS", label, value) == 0)
        warnings.push_back(value);
    EXPECT_EQ((std::vector<std::wstring>{L"2", L"5"}), warnings);
    long unknown = 301;
    index = 0;
    EXPECT_EQ(JBR_E_UNKNOWN_LOG, m_ctl->zelqGetLogDbxEntry(&unknown, &index, L"", label, value));
}

} // namespace
