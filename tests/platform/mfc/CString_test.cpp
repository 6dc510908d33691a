// CString, CStringA and the collection classes of the MFC layer.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <string>

// GoogleTest calls this to show a CString in a failure message. It looks the overload up through
// the argument's type, which would not see it inside the anonymous namespace below. The text
// passes through a null-terminated pointer, so the output stops at the first embedded null.
void PrintTo(const CString& s, std::ostream* os)
{
    *os << testing::PrintToString(std::wstring(s.GetString()));
}

namespace {

// Converts by length rather than by terminator, so embedded nulls survive the comparison, unlike
// in PrintTo.
std::wstring W(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// Runs f, expecting it to throw a CException*, which is deleted; returns whether it threw.
template <class F>
bool ThrowsMfc(F f)
{
    // Only a CException pointer counts as a throw here; an exception of another type passes
    // through and fails the calling test.
    try
    {
        f();
    }
    catch (CException* e)
    {
        // MFC exceptions are thrown by pointer and may be static objects. Delete() frees the
        // object only if it was created on the heap, which a plain delete expression could not
        // tell.
        e->Delete();
        return true;
    }
    return false;
}

// Reaches FormatV the way a variadic wrapper in calling code would, and formats twice from one
// va_list. If the first call used up the list, the second would read the wrong arguments and the
// two results would differ.
CString FormatThroughV(LPCWSTR format, ...)
{
    va_list args;
    va_start(args, format);
    CString s;
    s.FormatV(format, args);
    // The same va_list must still be usable after FormatV (it copies before every attempt).
    CString again;
    again.FormatV(format, args);
    va_end(args);
    EXPECT_EQ(W(s), W(again));
    return s;
}

} // namespace

TEST(CString, Construction)
{
    EXPECT_EQ(0, CString().GetLength());
    // A null pointer of either character width counts as empty text. The casts choose the
    // overload, since a bare NULL would not say which pointer type is meant.
    EXPECT_TRUE(CString(static_cast<LPCWSTR>(NULL)).IsEmpty());
    EXPECT_TRUE(CString(static_cast<LPCSTR>(NULL)).IsEmpty());
    // EXPECT_EQ compares with operator==, so a literal on the left meets the CString overload and
    // the text is compared, not the addresses.
    EXPECT_EQ(L"abc", CString(L"abc"));
    EXPECT_EQ(L"narrow", CString("narrow"));
    EXPECT_EQ(L"xxxx", CString(L'x', 4));
    EXPECT_EQ(L"", CString(L'x', 0));
    EXPECT_EQ(L"ab", CString(L"abcdef", 2));
    // Null wins over the count: the result is empty instead of an attempt to read three
    // characters.
    EXPECT_EQ(L"", CString(static_cast<LPCWSTR>(NULL), 3));

    CString a(L"copy me");
    CString b(a);
    // The source is not read again after the move. Checking b as well shows that a copy taken
    // earlier keeps its text when the original is moved from.
    CString c(std::move(a));
    EXPECT_EQ(L"copy me", b);
    EXPECT_EQ(L"copy me", c);

    CString d;
    d = L"wide";
    EXPECT_EQ(L"wide", d);
    d = "ansi";
    EXPECT_EQ(L"ansi", d);
    d = L'z';
    EXPECT_EQ(L"z", d);
    d = static_cast<LPCWSTR>(NULL);
    EXPECT_TRUE(d.IsEmpty());
    d = b;
    EXPECT_EQ(L"copy me", d);
    d.Empty();
    EXPECT_TRUE(d.IsEmpty()) << W(d);

    // Assigning or appending a string's own characters.
    CString self(L"abcdef");
    // The source points into the string's own buffer, so the assignment must not overwrite or free
    // the characters before they are copied. Skipping two of "abcdef" leaves "cdef".
    self = self.GetString() + 2;
    EXPECT_EQ(L"cdef", self);
    // Appending may need a larger buffer while the source still points into the old one.
    self += self.GetString();
    EXPECT_EQ(L"cdefcdef", self);
    // Offset 6 of "cdefcdef" is "ef". Placed after the first character it gives "c" + "ef" +
    // "defcdef", although the insertion itself shifts the characters being read.
    self.Insert(1, self.GetString() + 6);
    EXPECT_EQ(L"cefdefcdef", self);
    CString single = L'q';
    EXPECT_EQ(L"q", single);
}

TEST(CString, AnsiConversionUsesTheAnsiCodePage)
{
    const char bytes[] = "caf\xE9";
    wchar_t expected[16] = {};
    // The expected text comes from the system's own conversion, so the test doesn't fix which
    // character byte 0xE9 stands for. A length of -1 converts the terminator too, which leaves the
    // array a valid string.
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, bytes, -1, expected, 16), 0);
    EXPECT_EQ(expected, CString(bytes));

    // Braces are needed: with parentheses this line would declare a function instead of a
    // variable.
    CStringA narrow{CString(expected)};
    EXPECT_STREQ(bytes, narrow.GetString());
    EXPECT_EQ(4, narrow.GetLength());
    CString back(narrow);
    EXPECT_EQ(expected, back);
    EXPECT_TRUE(CStringA("x") == "x");
    EXPECT_TRUE(CStringA().IsEmpty());
}

TEST(CString, AccessAndConversion)
{
    CString s(L"hello");
    LPCWSTR p = s;
    EXPECT_STREQ(L"hello", p);
    // The implicit conversion hands out the string's own buffer, not a copy, so both pointers are
    // equal.
    EXPECT_EQ(p, s.GetString());
    EXPECT_EQ(L'e', s.GetAt(1));
    EXPECT_EQ(L'o', s[4]);
    EXPECT_EQ(L'\0', s.GetAt(5));   // the terminator may be read
    s.SetAt(0, L'J');
    EXPECT_EQ(L"Jello", s);
    // The five characters have indexes 0 to 4 and the terminator has index 5, so 6 is the first
    // index that may not be read.
    EXPECT_TRUE(ThrowsMfc([&] { s.GetAt(6); }));
    EXPECT_TRUE(ThrowsMfc([&] { s.GetAt(-1); }));
    // Writing is stricter than reading: index 5 is refused because overwriting the terminator
    // would leave the text without an end.
    EXPECT_TRUE(ThrowsMfc([&] { s.SetAt(5, L'x'); }));
}

TEST(CString, Concatenation)
{
    CString s(L"a");
    s += CString(L"b");
    s += L"c";
    s += L'd';
    // Appending null adds nothing, so the text stays "abcd".
    s += static_cast<LPCWSTR>(NULL);
    EXPECT_EQ(L"abcd", s);

    CString x(L"x");
    EXPECT_EQ(L"xy", x + CString(L"y"));
    EXPECT_EQ(L"xy", x + L"y");
    EXPECT_EQ(L"yx", L"y" + x);
    EXPECT_EQ(L"x!", x + L'!');
    EXPECT_EQ(L"!x", L'!' + x);
    // The + operators build new strings, so x is still "x" here after the five concatenations
    // above.
    EXPECT_EQ(L"xx", x + x);
}

TEST(CString, Comparison)
{
    CString abc(L"abc");
    CString abd(L"abd");
    EXPECT_TRUE(abc == L"abc");
    EXPECT_TRUE(L"abc" == abc);
    EXPECT_TRUE(abc == CString(L"abc"));
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE(abc != L"ABC");
    EXPECT_TRUE(L"abd" != abc);
    EXPECT_TRUE(abc < abd);
    EXPECT_TRUE(abc < L"abd");
    EXPECT_TRUE(L"abb" < abc);
    EXPECT_TRUE(abd > abc);
    EXPECT_TRUE(abd > L"abc");
    EXPECT_TRUE(L"abe" > abd);
    EXPECT_TRUE(abc <= abc);
    EXPECT_TRUE(abc <= L"abd");
    EXPECT_TRUE(L"abc" <= abc);
    EXPECT_TRUE(abd >= abc);
    EXPECT_TRUE(abd >= L"abd");
    EXPECT_TRUE(L"abd" >= abc);
    // A null pointer compares as empty text, in line with what construction from null gives.
    EXPECT_TRUE(CString() == static_cast<LPCWSTR>(NULL));

    EXPECT_EQ(0, abc.Compare(L"abc"));
    // Only the sign of an unequal result is checked; its size is not part of the contract.
    EXPECT_LT(abc.Compare(L"abd"), 0);
    EXPECT_GT(abc.Compare(L"ABC"), 0);   // ordinal: 'a' > 'A'
    EXPECT_EQ(0, abc.CompareNoCase(L"ABC"));
    EXPECT_LT(abc.CompareNoCase(L"ABD"), 0);
    // _wcsicmp folds to lower case, so '_' (0x5F) sorts before letters ('c' is 0x63).
    EXPECT_GT(CString(L"ABC").CompareNoCase(L"AB_"), 0);
    EXPECT_EQ(0, abc.Collate(L"abc"));
    EXPECT_EQ(0, abc.CollateNoCase(L"aBc"));
    EXPECT_LT(abc.Collate(L"abd"), 0);
}

TEST(CString, FormatUsesTheWindowsRuntimeRules)
{
    CString s;
    s.Format(L"%s", L"wide");
    EXPECT_EQ(L"wide", s);
    // In a wide format on Windows %s takes wide text and %S takes narrow text. Standard C reads %s
    // as narrow here, so a formatter built on those rules would fail this line.
    s.Format(L"[%s|%ls|%S]", L"one", L"two", "three");
    EXPECT_EQ(L"[one|two|three]", s);
    // This is the largest unsigned 64-bit value, so a formatter that read only 32 bits or treated
    // the value as signed would print something else.
    s.Format(L"%I64u", 18446744073709551615ULL);
    EXPECT_EQ(L"18446744073709551615", s);
    // %05.1f rounds 3.14159 to "3.1" and pads it with zeros to five characters, "003.1". The LL
    // suffix matters, because %I64d reads a 64-bit argument.
    s.Format(L"%I64d/%d/%u/%05.1f/%x/%c", -5LL, -12, 7u, 3.14159, 255, L'Q');
    EXPECT_EQ(L"-5/-12/7/003.1/ff/Q", s);
    // The temporary lives until the end of the whole statement, so the pointer stays valid during
    // the call.
    s.Format(L"%s", CString(L"from a CString").GetString());
    EXPECT_EQ(L"from a CString", s);
    s.Format(L"100%%");
    EXPECT_EQ(L"100%", s);
}

TEST(CString, FormatGrowsForLongResults)
{
    CString big(L'y', 5000);
    CString s;
    s.Format(L"<%s>", big.GetString());
    // Two brackets around 5000 characters make 5002. The assertion stops the test on a short
    // result, before index 5001 is used.
    ASSERT_EQ(5002, s.GetLength());
    EXPECT_EQ(L'<', s[0]);
    EXPECT_EQ(L'>', s[5001]);
    EXPECT_EQ(big, s.Mid(1, 5000));

    // The length comes from the field width, not from the argument: "42" is padded with 4998
    // spaces. A size estimate based only on the argument's digits would be too small.
    s.Format(L"%5000d", 42);
    ASSERT_EQ(5000, s.GetLength());
    EXPECT_EQ(L"42", s.Right(2));
    EXPECT_EQ(CString(L' ', 4998), s.Left(4998));

    CString viaV = FormatThroughV(L"%s-%d-%s", big.GetString(), 7, big.GetString());
    // 5000 + 3 + 5000 characters, with the middle "-7-" starting at index 5000.
    EXPECT_EQ(10003, viaV.GetLength());
    EXPECT_EQ(L"-7-", viaV.Mid(5000, 3));
}

TEST(CString, AppendFormatAndFormatMessage)
{
    CString s(L"n=");
    s.AppendFormat(L"%d, s=%s", 3, L"x");
    EXPECT_EQ(L"n=3, s=x", s);

    // Inserts are numbered and may repeat. A plain %1 takes a string, while %2!d! names a
    // printf-style format for a number.
    s.FormatMessage(L"%1 has %2!d! items; %1 again", L"Box", 12);
    EXPECT_EQ(L"Box has 12 items; Box again", s);
    s.FormatMessage(L"%2 before %1", L"one", L"two");
    EXPECT_EQ(L"two before one", s);
    // The Windows FormatMessage function returns zero for an empty result as well as for a
    // failure. Here the result must be an empty string that replaces the earlier "two before one".
    s.FormatMessage(L"");
    EXPECT_TRUE(s.IsEmpty()) << W(s);
}

TEST(CString, MidLeftRightClamp)
{
    const CString s(L"abcdef");
    struct Case { int first; int count; const wchar_t* expected; };
    // Out-of-range values are clamped instead of throwing. A negative start becomes 0 without
    // shortening the count, so Mid(-3, 2) is "ab"; a count past the end stops at the end, so
    // Mid(4, 10) is "ef"; a negative count gives nothing.
    const Case mids[] = {
        {0, 3, L"abc"}, {2, 2, L"cd"}, {4, 10, L"ef"}, {-3, 2, L"ab"}, {6, 1, L""},
        {7, 2, L""}, {2, -1, L""}, {0, 6, L"abcdef"}, {1, 0, L""},
    };
    for (const Case& c : mids)
        EXPECT_EQ(c.expected, s.Mid(c.first, c.count)) << "Mid(" << c.first << ", " << c.count << ")";
    EXPECT_EQ(L"def", s.Mid(3));
    EXPECT_EQ(L"abcdef", s.Mid(-2));
    EXPECT_EQ(L"", s.Mid(6));
    EXPECT_EQ(L"", s.Mid(99));

    // A count above the length gives the whole string, and a negative one gives an empty string.
    const struct { int n; const wchar_t* left; const wchar_t* right; } sides[] = {
        {0, L"", L""}, {2, L"ab", L"ef"}, {6, L"abcdef", L"abcdef"}, {9, L"abcdef", L"abcdef"}, {-1, L"", L""},
    };
    for (const auto& c : sides)
    {
        EXPECT_EQ(c.left, s.Left(c.n)) << "Left(" << c.n << ")";
        EXPECT_EQ(c.right, s.Right(c.n)) << "Right(" << c.n << ")";
    }
}

TEST(CString, SpanCaseAndReverse)
{
    CString s(L"1234abc56");
    EXPECT_EQ(L"1234", s.SpanIncluding(L"0123456789"));
    // The span has to begin at the first character. '1' is not in the set, so the result is empty
    // even though "abc" occurs later.
    EXPECT_EQ(L"", s.SpanIncluding(L"abc"));
    EXPECT_EQ(L"1234", s.SpanExcluding(L"abc"));
    EXPECT_EQ(L"1234abc56", s.SpanExcluding(L"xyz"));

    CString m(L"MiXeD 12");
    // The Make functions change the string in place, so each line works on a copy and m keeps its
    // mixed case for the next one.
    EXPECT_EQ(L"MIXED 12", CString(m).MakeUpper());
    EXPECT_EQ(L"mixed 12", CString(m).MakeLower());
    EXPECT_EQ(L"21 DeXiM", CString(m).MakeReverse());
    EXPECT_EQ(L"", CString().MakeReverse());
}

TEST(CString, FindTable)
{
    const CString s(L"one two one");
    struct Case { const wchar_t* sub; int start; int expected; };
    // Unlike Mid, Find does not clamp the start: -1 and 12 both report no match. A start equal to
    // the length, 11, is valid, and an empty substring is found right there.
    const Case cases[] = {
        {L"one", 0, 0}, {L"one", 1, 8}, {L"two", 0, 4}, {L"xyz", 0, -1}, {L"one", 9, -1},
        {L"e", 11, -1}, {L"", 0, 0}, {L"", 11, 11}, {L"one", -1, -1}, {L"one", 12, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, s.Find(c.sub, c.start)) << "Find(\"" << testing::PrintToString(std::wstring(c.sub))
                                                        << "\", " << c.start << ")";
    EXPECT_EQ(2, s.Find(L'e'));
    EXPECT_EQ(10, s.Find(L'e', 3));
    EXPECT_EQ(-1, s.Find(L'e', 11));
    EXPECT_EQ(-1, s.Find(L'z'));
    EXPECT_EQ(10, s.ReverseFind(L'e'));
    EXPECT_EQ(-1, s.ReverseFind(L'z'));
    // The answer is the earliest position in the text, whatever the order of the set: the space at
    // 3 comes before the 'w' at 5.
    EXPECT_EQ(3, s.FindOneOf(L" w"));
    EXPECT_EQ(-1, s.FindOneOf(L"xyz"));
}

TEST(CString, ReplaceRemoveInsertDelete)
{
    struct Case { const wchar_t* text; const wchar_t* from; const wchar_t* to; int count; const wchar_t* result; };
    // Matches do not overlap, so "aaaa" holds "aa" twice. Inserted text is not searched again, or
    // "ab" to "abab" would go on without end. An empty search text matches nothing.
    const Case cases[] = {
        {L"a.b.c", L".", L"::", 2, L"a::b::c"},
        {L"aaaa", L"aa", L"b", 2, L"bb"},
        {L"abcabc", L"abc", L"", 2, L""},
        {L"abc", L"x", L"y", 0, L"abc"},
        {L"abc", L"", L"y", 0, L"abc"},
        {L"ab", L"ab", L"abab", 1, L"abab"},
    };
    for (const Case& c : cases)
    {
        CString s(c.text);
        EXPECT_EQ(c.count, s.Replace(c.from, c.to)) << W(CString(c.text));
        EXPECT_EQ(c.result, s) << W(CString(c.text));
    }
    CString s(L"c:/dir/file");
    EXPECT_EQ(2, s.Replace(L'/', L'\\'));
    EXPECT_EQ(L"c:\\dir\\file", s);
    EXPECT_EQ(0, s.Replace(L'x', L'x'));

    CString r(L"banana");
    EXPECT_EQ(3, r.Remove(L'a'));
    EXPECT_EQ(L"bnn", r);

    CString i(L"ace");
    // Insert returns the new length, not the position.
    EXPECT_EQ(4, i.Insert(1, L'b'));
    EXPECT_EQ(L"abce", i);
    EXPECT_EQ(5, i.Insert(3, L"d"));
    EXPECT_EQ(L"abcde", i);
    // Positions outside the text are clamped: 99 appends and -5 inserts in front.
    EXPECT_EQ(6, i.Insert(99, L'f'));
    EXPECT_EQ(7, i.Insert(-5, L"_"));
    EXPECT_EQ(L"_abcdef", i);

    CString d(L"abcdef");
    // Delete also returns the new length: 6 - 2 = 4.
    EXPECT_EQ(4, d.Delete(1, 2));
    EXPECT_EQ(L"adef", d);
    // Only two characters remain from index 2, so a count of 10 removes just those.
    EXPECT_EQ(2, d.Delete(2, 10));
    EXPECT_EQ(L"ad", d);
    // A start past the end removes nothing, while -1 is taken as 0 and removes the first
    // character.
    EXPECT_EQ(2, d.Delete(5));
    EXPECT_EQ(1, d.Delete(-1));
    EXPECT_EQ(L"d", d);
}

TEST(CString, TrimTable)
{
    struct Case { const wchar_t* text; const wchar_t* both; const wchar_t* left; const wchar_t* right; };
    const Case ws[] = {
        {L"  a b \t\r\n", L"a b", L"a b \t\r\n", L"  a b"},
        {L"none", L"none", L"none", L"none"},
        {L" \t ", L"", L"", L""},
        {L"", L"", L"", L""},
    };
    for (const Case& c : ws)
    {
        EXPECT_EQ(c.both, CString(c.text).Trim()) << W(CString(c.text));
        EXPECT_EQ(c.left, CString(c.text).TrimLeft()) << W(CString(c.text));
        EXPECT_EQ(c.right, CString(c.text).TrimRight()) << W(CString(c.text));
    }
    EXPECT_EQ(L"abx", CString(L"xxabx").TrimLeft(L'x'));
    EXPECT_EQ(L"xxab", CString(L"xxabx").TrimRight(L'x'));
    EXPECT_EQ(L"ab", CString(L"xxabx").Trim(L'x'));
    // The argument is a set of characters, not a sequence, so both "-=" and "=-" are stripped. The
    // '-' between a and b stays because trimming stops at the first character outside the set.
    EXPECT_EQ(L"a-b", CString(L"-=a-b=-").Trim(L"=-"));
    EXPECT_EQ(L"a-b=-", CString(L"-=a-b=-").TrimLeft(L"=-"));
    EXPECT_EQ(L"-=a-b", CString(L"-=a-b=-").TrimRight(L"=-"));
}

TEST(CString, TokenizeTable)
{
    struct Case { const wchar_t* text; const wchar_t* delims; std::vector<std::wstring> tokens; };
    // A run of delimiters counts as one separator, and those at either end are skipped, so no row
    // yields an empty token.
    const Case cases[] = {
        {L"a,b,c", L",", {L"a", L"b", L"c"}},
        {L"  a, b,,c ", L", ", {L"a", L"b", L"c"}},
        {L",,,", L",", {}},
        {L"", L",", {}},
        {L"single", L";", {L"single"}},
    };
    for (const Case& c : cases)
    {
        CString s(c.text);
        std::vector<std::wstring> got;
        int pos = 0;
        // The limit keeps a Tokenize that fails to report the end from hanging the test.
        for (int guard = 0; guard < 20; ++guard)
        {
            CString token = s.Tokenize(c.delims, pos);
            // The position signals the end, not the token. For "single" the first call returns the
            // word with a position other than -1, and only the second call returns empty text and
            // -1.
            if (pos == -1)
            {
                EXPECT_TRUE(token.IsEmpty()) << W(token);
                break;
            }
            got.push_back(W(token));
        }
        EXPECT_EQ(c.tokens, got) << W(s);
        EXPECT_EQ(-1, pos);
    }
    CString s(L"k=v;x");
    int pos = 0;
    EXPECT_EQ(L"k", s.Tokenize(L"=;", pos));
    // The position moves past the delimiter that ended the token: 'k' is at 0, '=' at 1, so the
    // next search starts at 2.
    EXPECT_EQ(2, pos);
    EXPECT_EQ(L"v", s.Tokenize(L"=;", pos));
    EXPECT_EQ(4, pos);
    // No delimiters: the rest of the string, the position is left alone.
    pos = 2;
    EXPECT_EQ(L"v;x", s.Tokenize(L"", pos));
    EXPECT_EQ(2, pos);
}

TEST(CString, BufferAccess)
{
    CString s;
    LPWSTR p = s.GetBuffer(MAX_PATH);
    ASSERT_NE(nullptr, p);
    wcscpy_s(p, MAX_PATH, L"written");
    // Writing through the pointer does not update the stored length. ReleaseBuffer without an
    // argument counts up to the terminator, here 7.
    s.ReleaseBuffer();
    EXPECT_EQ(7, s.GetLength());
    EXPECT_EQ(L"written", s);

    p = s.GetBuffer(2);   // smaller than the string: the text stays
    EXPECT_STREQ(L"written", p);
    // An explicit length cuts the text there, so "written" becomes "writt".
    s.ReleaseBuffer(5);
    EXPECT_EQ(L"writt", s);

    // The length becomes 3 at once, leaving "wri", so index 2 may be written directly.
    p = s.GetBufferSetLength(3);
    EXPECT_EQ(3, s.GetLength());
    p[2] = L'X';
    s.ReleaseBuffer();
    EXPECT_EQ(L"wrX", s);

    p = s.GetBuffer();
    p[0] = L'W';
    s.ReleaseBufferSetLength(2);
    EXPECT_EQ(L"Wr", s);

    // Only the capacity grows; the text and its length stay as they are.
    s.Preallocate(1000);
    EXPECT_GE(s.GetAllocLength(), 1000);
    EXPECT_EQ(L"Wr", s);
    s.Truncate(1);
    EXPECT_EQ(L"W", s);
}

TEST(CString, LoadStringOfMissingResourceFails)
{
    CString s(L"kept");
    EXPECT_FALSE(s.LoadString(61234));
    // A failed load must leave the earlier text alone, so callers can keep a default in the
    // string.
    EXPECT_EQ(L"kept", s);
}

TEST(CString, SysStrings)
{
    CString s(L"bstr text");
    BSTR b = s.AllocSysString();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(9u, SysStringLen(b));
    EXPECT_STREQ(L"bstr text", b);
    CString other(L"longer replacement text");
    // The BSTR is passed by address because replacing the text may move it. The function returns
    // the new value, and b then needs just one SysFreeString.
    BSTR r = other.SetSysString(&b);
    EXPECT_EQ(r, b);
    EXPECT_STREQ(L"longer replacement text", b);
    SysFreeString(b);
    // An empty string still gives an allocated BSTR of length zero, which the caller must free
    // like the others.
    BSTR e = CString().AllocSysString();
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0u, SysStringLen(e));
    SysFreeString(e);
}

TEST(CStringArray, AddInsertRemove)
{
    CStringArray a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(-1, a.GetUpperBound());
    EXPECT_EQ(0, a.Add(L"b"));
    EXPECT_EQ(1, a.Add(CString(L"d")));
    // Inserting "a" and then "c" around the added "b" and "d" gives a, b, c, d.
    a.InsertAt(0, L"a");
    a.InsertAt(2, L"c");
    ASSERT_EQ(4, a.GetSize());
    EXPECT_EQ(4, a.GetCount());
    EXPECT_EQ(3, a.GetUpperBound());
    EXPECT_EQ(L"a", a[0]);
    EXPECT_EQ(L"b", a.GetAt(1));
    EXPECT_EQ(L"c", a.ElementAt(2));
    EXPECT_EQ(L"d", a[3]);

    // The third argument is a repeat count: two copies go in at index 1 and "b" moves to 3.
    a.InsertAt(1, L"x", 2);
    ASSERT_EQ(6, a.GetSize());
    EXPECT_EQ(L"x", a[1]);
    EXPECT_EQ(L"x", a[2]);
    EXPECT_EQ(L"b", a[3]);
    a.RemoveAt(1, 2);
    ASSERT_EQ(4, a.GetSize());
    EXPECT_EQ(L"b", a[1]);
    a.RemoveAt(3);
    EXPECT_EQ(3, a.GetSize());
    EXPECT_EQ(L"c", a[2]);

    // Inserting past the end grows the array with empty strings.
    a.InsertAt(5, L"far");
    ASSERT_EQ(6, a.GetSize());
    EXPECT_TRUE(a[3].IsEmpty());
    EXPECT_TRUE(a[4].IsEmpty());
    EXPECT_EQ(L"far", a[5]);

    a.SetAt(0, L"A");
    a[1] = L"B";
    a.ElementAt(2) += L"!";
    EXPECT_EQ(L"A", a[0]);
    EXPECT_EQ(L"B", a[1]);
    EXPECT_EQ(L"c!", a[2]);
    EXPECT_EQ(L"A", a.GetData()[0]);

    EXPECT_TRUE(ThrowsMfc([&] { a.GetAt(6); }));
    // The whole range must exist. With six elements index 5 is valid, but two elements from there
    // are not.
    EXPECT_TRUE(ThrowsMfc([&] { a.RemoveAt(5, 2); }));
    EXPECT_TRUE(ThrowsMfc([&] { a.SetAt(-1, L"x"); }));

    a.SetSize(2);
    EXPECT_EQ(2, a.GetSize());
    // The slot that held "c!" before the array shrank must come back empty, not with its old text.
    a.SetSize(3);
    EXPECT_TRUE(a[2].IsEmpty());
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(nullptr, a.GetData());
}

TEST(CStringArray, AppendCopyAndInsertArray)
{
    CStringArray a, b;
    a.Add(L"1");
    a.Add(L"2");
    b.Add(L"x");
    b.Add(L"y");
    // Append returns the index of the first element added, which is the old size.
    EXPECT_EQ(2, a.Append(b));
    ASSERT_EQ(4, a.GetSize());
    EXPECT_EQ(L"y", a[3]);
    // Appending an array to itself must copy the four original elements, although the size changes
    // while the source is in use.
    EXPECT_EQ(4, a.Append(a));
    ASSERT_EQ(8, a.GetSize());
    EXPECT_EQ(L"1", a[4]);

    CStringArray c;
    c.Copy(b);
    ASSERT_EQ(2, c.GetSize());
    // The pointer overload inserts all elements of b, splitting c's x and y to give x, x, y, y.
    c.InsertAt(1, &b);
    ASSERT_EQ(4, c.GetSize());
    EXPECT_EQ(L"x", c[0]);
    EXPECT_EQ(L"x", c[1]);
    EXPECT_EQ(L"y", c[2]);
    EXPECT_EQ(L"y", c[3]);
    c.SetAtGrow(6, L"g");
    EXPECT_EQ(7, c.GetSize());
    EXPECT_EQ(L"g", c[6]);
}

TEST(Collections, DWordAndPtrArrays)
{
    CDWordArray d;
    d.SetSize(3);
    // Elements created by SetSize start at zero.
    EXPECT_EQ(0u, d[0]);
    d[1] = 7;
    EXPECT_EQ(3, d.Add(9));
    d.InsertAt(0, 5u);
    ASSERT_EQ(5, d.GetSize());
    // The array is now 5, 0, 7, 0, 9: the insertion moved each earlier element up by one.
    EXPECT_EQ(5u, d[0]);
    EXPECT_EQ(7u, d[2]);
    EXPECT_EQ(9u, d[4]);

    int x = 1, y = 2;
    CPtrArray p;
    p.Add(&x);
    p.Add(&y);
    p.RemoveAt(0);
    ASSERT_EQ(1, p.GetSize());
    EXPECT_EQ(&y, p[0]);

    CUIntArray u;
    u.Add(4u);
    EXPECT_EQ(4u, u.GetAt(0));
}

TEST(Collections, StringList)
{
    CStringList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
    list.AddTail(L"b");
    list.AddTail(L"c");
    POSITION a = list.AddHead(L"a");
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(L"a", list.GetAt(a));
    EXPECT_EQ(L"a", list.GetHead());
    EXPECT_EQ(L"c", list.GetTail());

    std::wstring walk;
    // GetNext returns the current text and moves pos on, setting it to null after the last node,
    // which ends the loop.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        walk += W(list.GetNext(pos));
    EXPECT_EQ(L"abc", walk);
    walk.clear();
    for (POSITION pos = list.GetTailPosition(); pos;)
        walk += W(list.GetPrev(pos));
    EXPECT_EQ(L"cba", walk);

    POSITION b = list.Find(L"b");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, list.Find(L"B"));
    // The search begins after the given position, so "a" is not found from its own node.
    EXPECT_EQ(nullptr, list.Find(L"a", a));
    // A POSITION names a node, not an index, so b stays usable through the insertions and the
    // SetAt around it.
    list.InsertAfter(b, L"b2");
    list.InsertBefore(b, L"a2");
    list.SetAt(b, L"B");
    walk.clear();
    for (POSITION pos = list.GetHeadPosition(); pos;)
        walk += W(list.GetNext(pos)) + L" ";
    EXPECT_EQ(L"a a2 B b2 c ", walk);
    EXPECT_EQ(L"b2", list.GetAt(list.FindIndex(3)));
    // Five nodes have indexes 0 to 4, so 5 gives null.
    EXPECT_EQ(nullptr, list.FindIndex(5));

    list.RemoveAt(b);
    EXPECT_EQ(L"a", list.RemoveHead());
    EXPECT_EQ(L"c", list.RemoveTail());
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(L"a2", list.GetHead());
    EXPECT_EQ(L"b2", list.GetTail());

    CStringList other;
    other.AddTail(L"z");
    // The nodes of the other list are copied, which is why the same list can be added again at the
    // tail.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ(4, list.GetCount());
    EXPECT_EQ(L"z", list.GetHead());
    EXPECT_EQ(L"z", list.GetTail());
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CStringFormatArguments, CStringArgumentsArePassedAsText)
{
    const CString name(L"Ann");
    CString town(L"Oslo");
    CString s;
    // The CString objects are passed without GetString(), and %s must still receive their text.
    // This covers const, non-const and, below, temporary strings.
    s.Format(L"%s from %s, %d", name, town, 3);
    EXPECT_STREQ(L"Ann from Oslo, 3", s.GetString());
    s.AppendFormat(L" [%s]", name + L"!");
    EXPECT_STREQ(L"Ann from Oslo, 3 [Ann!]", s.GetString());
    CString m;
    m.FormatMessage(L"%1 and %2!d!", town, 7);
    EXPECT_STREQ(L"Oslo and 7", m.GetString());
}
