// The imaging tool's logs and report file.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "TestTempDir.h"

namespace {

// A file that cannot be opened comes back as the text "<missing>", not as an empty string, so a
// failed comparison shows that the file was absent rather than blank.
std::wstring ReadUtf16(const std::wstring& path)
{
    // Sharing for writing lets the open succeed while a logger still has the same file open for
    // writing.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return L"<missing>";
    std::wstring text;
    wchar_t buf[4096];
    DWORD n = 0;
    // ReadFile counts bytes, so n is divided by the size of a character. At the end of the file
    // the call succeeds with n equal to 0, which ends the loop.
    while (::ReadFile(h, buf, sizeof(buf), &n, NULL) && n > 0)
        text.append(buf, n / sizeof(wchar_t));
    ::CloseHandle(h);
    return text;
}

}  // namespace

TEST(LoggerTest, JobLinesGoToTheMainLogWithoutAJob)
{
    vyxtest::TempDir dir;
    Logger logger;
    // The folder is the second argument here and the first in the tests below; in both
    // arrangements the logs are found in the folder that is not empty.
    logger.SetFolders(L"", dir.Path());
    logger.OpenMainLog();
    logger.Write(L"<<AppStarts>>", Logger::kMain);
    logger.Write(L"job line before any job", Logger::kJob);
    const std::wstring main = ReadUtf16(dir / L"_DR.log");
    EXPECT_NE(std::wstring::npos, main.find(L" : <<AppStarts>>\r\n"));
    EXPECT_NE(std::wstring::npos, main.find(L" : job line before any job\r\n"));
    EXPECT_NE(0xFEFF, main[0]) << "no byte-order mark";
    EXPECT_EQ(L"00000000.txt", logger.GetJobLogName());
    logger.StartJobLog(true);
    logger.Write(L"in the job", Logger::kJob);
    EXPECT_EQ(L"in the job\r\n", ReadUtf16(dir / logger.GetJobLogName()));
    EXPECT_THROW(logger.GetLogPath(3), KestException::UnexpectedValue);
}

TEST(LoggerTest, FourThreadsNeverMixTheirLines)
{
    vyxtest::TempDir dir;
    Logger logger;
    logger.SetFolders(dir.Path(), L"");
    logger.OpenMainLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable t is captured by value because it changes while the threads run; the
        // logger is captured by reference since all four must share it.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i)
                logger.Write(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + std::wstring(60, L'a' + t), Logger::kMain);
        });
    }
    for (std::thread& th : threads)
        th.join();
    const std::wstring text = ReadUtf16(dir / L"_DR.log");
    size_t lines = 0, at = 0;
    while ((at = text.find(L"\r\n", at)) != std::wstring::npos) {
        ++lines;
        at += 2;
    }
    EXPECT_EQ(800u, lines);
    for (int t = 0; t < 4; ++t) {
        const std::wstring tail = std::wstring(60, L'a' + t) + L"\r\n";
        size_t count = 0;
        // Stepping on by one character counts no line twice: from the next position only 59
        // letters stand before the line end, one short of the tail.
        for (size_t p = text.find(tail); p != std::wstring::npos; p = text.find(tail, p + 1))
            ++count;
        EXPECT_EQ(200u, count) << t;
    }
}

TEST(LoggerTest, ReportBlockBytes)
{
    _wputenv(L"TZ=");
    ReportRecord r = { 1, 0, 0, 2, 1, 1000000000u, 3600u, L"T:\\img.qxf", L"", L"C:\\log.txt" };
    const std::wstring block = ReportBlock(r);
    EXPECT_EQ(0u, block.find(L"\r\n\r\n[1000000000]\r\nwarnings=2\r\nerrors=1\r\nlogpath=C:\\log.txt\r\nbkpfull=1\r\nisbackup=1\r\n"));
    // 1000000000 is 3b9aca00 in hexadecimal; the 3600 seconds of the record give 1:00:00 and the
    // end time 1000003600.
    EXPECT_NE(std::wstring::npos, block.find(L"\r\nstarttimehex=3b9aca00\r\n"));
    EXPECT_NE(std::wstring::npos, block.find(L"\r\nelapsedtext=1:00:00\r\n"));
    EXPECT_NE(std::wstring::npos, block.find(L"\r\nendtime=1000003600\r\n"));
    EXPECT_NE(std::wstring::npos, block.find(L"\r\njobtypetext=DR Backup\r\n=\r\n"));
    r.jobKind = 0;
    const std::wstring restore = ReportBlock(r);
    EXPECT_NE(std::wstring::npos, restore.find(L"\r\nbkpfull=0\r\nisbackup=0\r\n"));
    vyxtest::TempDir dir;
    Logger logger;
    logger.SetFolders(dir.Path(), L"");
    logger.StartJobLog(true);
    WriteReport(logger, r);
    const std::wstring file = ReadUtf16(dir / L"logDR.dbx");
    // Five characters are compared: the equals sign and two pairs of carriage return and line
    // feed.
    EXPECT_EQ(L"=\r\n\r\n", file.substr(file.size() - 5)) << "the block ends with the line \"=\" and an empty line";
    EXPECT_EQ(0u, logger.GetJobId());
    EXPECT_EQ(L"0:00:05", FormatElapsed(5)) << "hours, minutes and seconds at every length";
    EXPECT_EQ(L"0:02:03", FormatElapsed(123));
}
