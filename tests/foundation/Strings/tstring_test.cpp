// Checks the wide-character formatting helpers by what they leave in the target string: ordinary
// results, results around the size limit, and a null format. Where a call is expected to throw,
// the target is given known text beforehand and compared afterwards, because a failed call must
// leave it as it was. The length tests fix the limit at 8191 characters, since 8192 raise
// BufferTooSmall.
#define KEST_THIS_FILE L"..\\Tests\\tstring_test"
#include <gtest/gtest.h>
#include "Strings/tstring.h"
#include "ErrorHandler/ExceptionCatalogue.h"

TEST(TString, MakeTStringOfNullIsEmpty)
{
    EXPECT_EQ(L"", MakeTString(NULL));
    EXPECT_EQ(L"abc", MakeTString(L"abc"));
}

TEST(TString, WindowsRuntimeFormatRules)
{
    tstring s;
    // %s takes a wide string here and %I64u a 64-bit number, both as in the Microsoft wide printf
    // family. The largest 64-bit value would show any cut to 32 bits.
    FormatTString(s, L"[%s|%I64u|%d|%ls|%c]", L"wide", 18446744073709551615ull, -3, L"ls", L'x');
    EXPECT_EQ(L"[wide|18446744073709551615|-3|ls|x]", s);
    FormatTString(s, L"%08lX", 0x2Au);
    EXPECT_EQ(L"0000002A", s);
}

TEST(TString, FirstAttemptSecondAttemptAndOverflow)
{
    // 8191 characters and their terminator just fill a buffer of 8192; 8192 characters leave no
    // place for the terminator and must throw.
    const std::wstring n1023(1023, L'a'), n1500(1500, L'b'), n9000(9000, L'c'), n8191(8191, L'd'), n8192(8192, L'e');
    tstring s;
    FormatTString(s, L"%s", n1023.c_str());
    EXPECT_EQ(n1023, s);
    FormatTString(s, L"%s", n1500.c_str());
    EXPECT_EQ(n1500, s) << "second attempt formats the same arguments again";
    FormatTString(s, L"%s", n8191.c_str());
    EXPECT_EQ(n8191, s);

    s = L"kept";
    try {
        FormatTString(s, L"%s", n9000.c_str());
        FAIL() << "no exception";
    } catch (KestException::BufferTooSmall& e) {
        EXPECT_EQ(L"Buffer size 8192 is insufficient for requested data.", e.GetMessage());
        ASSERT_FALSE(e.GetEvents().empty());
        // The front event names the source that raised the exception, not the KEST_THIS_FILE of
        // this test.
        EXPECT_EQ(L"Strings\\tstring", e.GetEvents().front().file);
    }
    EXPECT_EQ(L"kept", s);
    EXPECT_THROW(FormatTString(s, L"%s", n8192.c_str()), KestException::BufferTooSmall);
    EXPECT_EQ(L"kept", s);
}

TEST(TString, SecondAttemptWithSeveralArguments)
{
    // Both attempts must read the same arguments: a spent argument list would print garbage here.
    const std::wstring big(1200, L'x');
    tstring s;
    FormatTString(s, L"%d-%s-%d-%s", 7, big.c_str(), 9, L"end");
    EXPECT_EQ(L"7-" + big + L"-9-end", s);
}

TEST(TString, AppendKeepsTheOldContentInFront)
{
    const std::wstring n1500(1500, L'z');
    tstring s = L"head:";
    AppendFormatTString(s, L"%s", n1500.c_str());
    EXPECT_EQ(L"head:" + n1500, s);
    AppendFormatTString(s, L"%d", 5);
    EXPECT_EQ(L"head:" + n1500 + L"5", s);
    const std::wstring n9000(9000, L'c');
    EXPECT_THROW(AppendFormatTString(s, L"%s", n9000.c_str()), KestException::BufferTooSmall);
    EXPECT_EQ(L"head:" + n1500 + L"5", s);
}

TEST(TString, NullFormatRaisesBeforeTouchingTheTarget)
{
    tstring s = L"same";
    try {
        FormatTString(s, NULL);
        FAIL();
    } catch (KestException::PreconditionFailed0& e) {
        EXPECT_EQ(L"precondition failed for expression 'format != NULL'", e.GetMessage());
    }
    EXPECT_EQ(L"same", s);
    EXPECT_THROW(AppendFormatTString(s, NULL), KestException::PreconditionFailed0);
}

TEST(TString, ElapsedTimeIsHoursMinutesAndSecondsAtEveryLength)
{
    struct Case { unsigned long seconds; const wchar_t* text; };
    const Case cases[] = { { 0, L"0:00:00" }, { 4, L"0:00:04" }, { 59, L"0:00:59" }, { 60, L"0:01:00" },
                           { 3599, L"0:59:59" }, { 3600, L"1:00:00" }, { 3725, L"1:02:05" }, { 90061, L"25:01:01" } };
    // Hours are neither padded nor wrapped at 24: 90061 is 25 * 3600 + 60 + 1, so it reads
    // 25:01:01.
    for (const Case& c : cases)
        EXPECT_EQ(tstring(c.text), FormatElapsedTime(c.seconds)) << c.seconds;
}
