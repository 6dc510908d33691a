// The application's small services as plain logic: size, number and date texts, quotes, the
// tray's command line, network drives, the help address.
#include <gtest/gtest.h>
#include "AppUtils.h"
#include "CKestBackXApp.h"
#include "TestTempDir.h"
#include "TestWait.h"

namespace {

// Calls the application's free helper functions directly with fixed inputs and compares the
// results, without a window or a started application. Most tests walk a table of inputs and
// expected texts and print the failing input. The semaphore test starts a real program and judges
// by the file it writes, and the address test swaps a process-wide routine for a recorder and puts
// the old one back at the end.
TEST(SizeTexts, WithABlankBeforeTheUnit)
{
    // The limits sit at 0.95 of the next unit: 0.95 MB is 996147.2 bytes, so 996147 still reads in
    // KB and 996148 in MB. Positive kilobytes are divided down and one is added, so 1024 gives 2
    // KB; zero and the negative size get no extra one.
    const struct { __int64 bytes; const wchar_t* text; } cases[] = {
        {0, L"0 KB"}, {1, L"1 KB"}, {1023, L"1 KB"}, {1024, L"2 KB"}, {996147, L"973 KB"}, {996148, L"0.95 MB"},
        {0x3CCCCCCC, L"972.80 MB"}, {0x3CCCCCCD, L"0.95 GB"}, {5368709120LL, L"5.00 GB"}, {-2048, L"-2 KB"},
    };
    for (const auto& c : cases) {
        wchar_t text[64] = L"";
        FormatSizeText(c.bytes, text);
        EXPECT_STREQ(c.text, text) << c.bytes;
    }
}

TEST(SizeTexts, ShortFormWithGroupedKilobytesAndTheSameBlankBeforeTheUnit)
{
    // Kilobytes are cut down here, but a size above zero shows at least 1 KB: 1048575 / 1024 gives
    // 1,023. A gigabyte counts as 1000 MB in this form, so 1073741824 bytes are 1024 MB and read
    // 1.02 GB.
    const struct { __int64 bytes; const wchar_t* text; } cases[] = {
        {0, L"0 KB"}, {1, L"1 KB"}, {1023, L"1 KB"}, {1024, L"1 KB"}, {1048575, L"1,023 KB"}, {1048576, L"1.00 MB"},
        {102400000, L"97.66 MB"}, {0x3FFFFFFF, L"1024.00 MB"}, {1073741824LL, L"1.02 GB"}, {10485760000LL, L"10.00 GB"},
    };
    for (const auto& c : cases) {
        CString text;
        FormatSizeShort(text, c.bytes);
        EXPECT_EQ(std::wstring(c.text), std::wstring(text)) << c.bytes;
    }
}

TEST(SizeTexts, AMegabyteSizeReadsAlikeInTheShortAndTheLongForm)
{
    // The sizes stay from 1 MB to below 0.95 GB, where both forms divide by 1048576; 524288000
    // reads 500.00 MB in each.
    for (__int64 bytes : {1048576LL, 102400000LL, 524288000LL, 1000000000LL}) {
        wchar_t longForm[64] = L"";
        FormatSizeText(bytes, longForm);
        CString shortForm;
        FormatSizeShort(shortForm, bytes);
        EXPECT_EQ(std::wstring(longForm), std::wstring(shortForm)) << bytes;
    }
}

TEST(NumberTexts, GroupsOfThreeFromTheRight)
{
    // 999 and 1000 stand on either side of the first comma; 100000 and -1234 show that no comma
    // comes before the first digit or after the sign.
    const struct { __int64 n; const wchar_t* text; } cases[] = {
        {0, L"0"}, {7, L"7"}, {999, L"999"}, {1000, L"1,000"}, {12345678, L"12,345,678"}, {-1234, L"-1,234"}, {100000, L"100,000"},
    };
    for (const auto& c : cases) {
        CString text;
        EXPECT_EQ(std::wstring(c.text), std::wstring(FormatNumberGrouped(text, c.n))) << c.n;
    }
}

TEST(DateTexts, LocalDateAndTimeOrNothing)
{
    // The local text depends on the machine's time zone and settings, so the test asks for no
    // exact wording, just for some text with a blank in it.
    const CString text = FormatDateTime64(1700000000);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(1, std::count(static_cast<LPCTSTR>(text), static_cast<LPCTSTR>(text) + text.GetLength(), L' ') >= 1 ? 1 : 0);
    EXPECT_EQ(std::wstring(FormatDateTime(1700000000)), std::wstring(text));
    EXPECT_EQ(L"", std::wstring(FormatDateTime64(0x7FFFFFFFFFFFFFFFLL))) << "cannot be converted";
    EXPECT_EQ(L"", std::wstring(FormatDateTime64(-5)));
}

TEST(Quotes, OnlyTheQuotedNameStays)
{
    EXPECT_EQ(L"Zelq Online Backup", std::wstring(StripQuotes(L"\"Zelq Online Backup\" -restart")));
    EXPECT_EQ(L"plain name", std::wstring(StripQuotes(L"plain name")));
    EXPECT_EQ(L"open to the end", std::wstring(StripQuotes(L"\"open to the end")));
    EXPECT_EQ(L"", std::wstring(StripQuotes(L"")));
    // A text of 2000 characters is cut to 1023, which with its terminator fills 1024.
    const std::wstring longText(2000, L'x');
    EXPECT_EQ(1023u, wcslen(StripQuotes(longText.c_str())));
}

TEST(Programs, TheTrayIsStartedByItsQuotedFullPath)
{
    // The quotes keep a folder with a blank in one piece on the command line. The second case
    // shows that a folder already ending in a backslash gets no second one.
    EXPECT_EQ(L"\"C:\\Program Files\\Zelq\\VyxCtrl.exe\"", std::wstring(ProgramCommandLine(L"C:\\Program Files\\Zelq", L"VyxCtrl.exe")));
    EXPECT_EQ(L"\"C:\\x\\VyxCtrl.exe\"", std::wstring(ProgramCommandLine(L"C:\\x\\", L"VyxCtrl.exe")));
}

// A program that leaves a file behind shows whether the start ran it.
TEST(Programs, AnExistingSemaphoreStopsTheStart)
{
    vyxtest::TempDir dir;
    const std::wstring marker = dir / L"started.txt";
    const std::wstring command = L"cmd.exe /c echo started> \"" + marker + L"\"";
    // The count of 0 does not matter for the start; that an object of this name exists is enough.
    HANDLE h = CreateSemaphoreW(NULL, 0, 1, L"VyxShellTest.Running");
    ASSERT_NE(nullptr, h);
    StartProcessIfNotRunning(L"VyxShellTest.Running", command.c_str(), L"");
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; },
                                    vyxtest::budget::kQuietMs, "a start while the semaphore exists"));
    // This is the last handle the test holds, and Windows removes a named semaphore with its last
    // handle, so the same start must now run the program.
    CloseHandle(h);

    StartProcessIfNotRunning(L"VyxShellTest.Running", command.c_str(), L"");
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; },
                                   vyxtest::budget::kProgramMs, "the start once the semaphore is gone"));
}

TEST(Drives, ALocalDriveIsLeftAsItIs)
{
    // A local drive, a path that is already a network path, a lone letter without its colon and an
    // empty text are all answered with FALSE, and the string stays untouched.
    for (const wchar_t* path : {L"C:\\Windows", L"\\\\server\\share\\x", L"C", L""}) {
        CString p = path;
        EXPECT_FALSE(MapDriveToUNC(p)) << path;
        EXPECT_EQ(std::wstring(path), std::wstring(p));
    }
}

TEST(Addresses, OpenedThroughTheReplaceableRoutine)
{
    // Static, because a lambda that is passed as a plain function pointer cannot capture a local
    // variable.
    static std::wstring opened;
    VYX_OPEN_ADDRESS old = SetOpenAddressRoutine([](LPCTSTR a) -> BOOL {
        opened = a;
        return TRUE;
    });
    EXPECT_TRUE(OpenAddress(L"https://www.zelqtek.com/support"));
    EXPECT_EQ(L"https://www.zelqtek.com/support", opened);
    // The recorder answers TRUE to whatever it gets, so this FALSE shows that an empty address is
    // turned down before the routine's answer counts.
    EXPECT_FALSE(OpenAddress(L""));
    SetOpenAddressRoutine(old);
}

TEST(CommandLine, OnlyTheHelpFlagIsRecorded)
{
    // One object takes all the parameters in turn, so the accepted flag has to come last; after it
    // the checks for FALSE would say nothing about the others.
    CZRTCommandLineInfo info;
    info.ParseParam(L"restart", TRUE, FALSE);
    EXPECT_FALSE(info.m_bHelp);
    info.ParseParam(L"Help", TRUE, FALSE);
    EXPECT_FALSE(info.m_bHelp) << "exact comparison";
    info.ParseParam(L"help", FALSE, FALSE);
    EXPECT_FALSE(info.m_bHelp) << "a file name, not a flag";
    info.ParseParam(L"HELP", TRUE, TRUE);
    EXPECT_TRUE(info.m_bHelp);
}

} // namespace
