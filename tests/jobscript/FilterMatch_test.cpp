/*
 * Runs the name and path matching functions over tables of inputs with the expected answer. It
 * goes from a single mask with "*" and "?" to lists of masks, then to whole paths compared folder
 * by folder, and ends with the small text helpers. The functions work on their arguments alone, so
 * the tests can run in any order.
 */
#include <gtest/gtest.h>
#include "FilterMatch.h"

#include <string>

TEST(WildcardMatch, MasksAndCase)
{
    struct { const wchar_t* name; const wchar_t* mask; bool match; } cases[] = {
        {L"report.doc", L"*.DOC", true},
        {L"ABC", L"a?c", true},
        {L"abbc", L"a?c", false},
        {L"abc", L"abc*", true},
        {L"abc", L"abc***", true},
        {L"", L"*", true},
        {L"", L"?", false},
        {L"a.b.c", L"*.c", true},
        {L"a.b.c", L"*.b", false},
        {L"mississippi", L"*sip*", true},
        {L"mississippi", L"m*i*s*p*i", true},
        {L"x", L"", false},
        {L"\u00c9t\u00e9.txt", L"\u00e9T\u00c9.TXT", true},  // single-byte range folds
    };
    // One loop serves the whole table, so a failure prints both strings to tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(c.match, WildcardMatch(c.name, c.mask)) << testing::PrintToString(std::wstring(c.name)) << " vs "
                                                          << testing::PrintToString(std::wstring(c.mask));
}

TEST(MatchMaskList, SeparatorsBlanksAndEmptyList)
{
    EXPECT_TRUE(MatchMaskList(L"x.bak", L"*.tmp; *.bak"));
    EXPECT_TRUE(MatchMaskList(L"x.tmp", L"  *.tmp ,*.bak"));
    EXPECT_FALSE(MatchMaskList(L"x.doc", L"*.tmp;*.bak"));
    EXPECT_FALSE(MatchMaskList(L"x.doc", L""));
    // Blank pieces between separators are no masks, so this list matches nothing, just like the
    // empty one.
    EXPECT_FALSE(MatchMaskList(L"x.doc", L" ; , "));
    EXPECT_TRUE(MatchMaskList(L"Budget.XLSX", L"*.xlsx"));
}

// ":?" stands for exactly one folder and ":*" for one or more in these rows. A pattern that ends
// early covers everything below it, but only at a folder border: C:\Data matches C:\Data\x\y and
// not C:\DataX. An empty pattern matches, unlike an empty mask list.
TEST(MatchPathPattern, SegmentsWildSegmentsAndPrefixes)
{
    struct { const wchar_t* path; const wchar_t* pattern; bool match; } cases[] = {
        {L"C:\\Users\\ann\\Documents\\a.txt", L"C:\\Users\\:?\\Documents", true},
        {L"C:\\Users\\Documents", L"C:\\Users\\:?\\Documents", false},
        {L"C:\\a\\b\\Temp\\x", L"C:\\:*\\Temp", true},
        {L"C:\\a\\Temp", L"C:\\:*\\Temp", true},
        {L"C:\\a\\b\\c", L"C:\\:*\\Temp", false},
        {L"C:\\Data\\x\\y", L"C:\\Data", true},
        {L"C:\\Data", L"C:\\Data", true},
        {L"C:\\DataX", L"C:\\Data", false},
        {L"C:\\", L"C:\\Data", false},
        {L"c:/data/x", L"C:\\DATA", true},
        {L"C:\\Data\\f.tmp", L"C:\\Data\\*.tmp", true},
        {L"anything\\at\\all", L"", true},
        {L"C:\\a\\b", L"C:\\:*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, MatchPathPattern(c.path, c.pattern)) << testing::PrintToString(std::wstring(c.path))
                                                                << " vs " << testing::PrintToString(std::wstring(c.pattern));
}

TEST(FilterMatchHelpers, TrimAndSkip)
{
    wchar_t text[] = L"  a b  ";
    TrimBlanks(text);
    EXPECT_STREQ(L"a b", text);
    wchar_t blank[] = L"   ";
    TrimBlanks(blank);
    EXPECT_STREQ(L"", blank);
    const wchar_t* p = L"C:\\x/y";
    // The result points just past the next separator of either kind, or at the terminator after
    // the last segment.
    p = SkipPathSegment(p);
    EXPECT_STREQ(L"x/y", p);
    p = SkipPathSegment(p);
    EXPECT_STREQ(L"y", p);
    p = SkipPathSegment(p);
    EXPECT_STREQ(L"", p);
    // Only the first segment is compared, so the differing x and y behind it do not matter.
    EXPECT_TRUE(MatchPathSegment(L"anything\\x", L":?\\y"));
}
