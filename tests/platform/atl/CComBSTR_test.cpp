// CComBSTR: ownership, copies, appending, comparison.
#include <gtest/gtest.h>
#include <atlbase.h>

namespace {

// Separates the two states a BSTR can have, a NULL pointer and an allocated string of length 0,
// and checks which constructor arguments lead to which.
TEST(CComBSTRTest, ConstructionKeepsTheExactText)
{
    ATL::CComBSTR none;
    EXPECT_EQ(nullptr, none.m_str);
    EXPECT_EQ(0u, none.Length());
    EXPECT_TRUE(!none);

    // The cast selects the string constructor; a bare NULL could match other overloads.
    ATL::CComBSTR fromNull(static_cast<LPCOLESTR>(NULL));
    EXPECT_EQ(nullptr, fromNull.m_str);

    const wchar_t withNul[] = { L'a', 0, L'b' };
    // The count decides, not the first NUL: 3 characters of 2 bytes each give 6 bytes, the
    // terminator not included.
    ATL::CComBSTR counted(3, withNul);
    EXPECT_EQ(3u, counted.Length()) << "embedded NULs count";
    EXPECT_EQ(6u, counted.ByteLength());
    EXPECT_EQ(L'b', counted.m_str[2]);

    ATL::CComBSTR empty(0, L"ignored");
    ASSERT_NE(nullptr, empty.m_str) << "length 0 gives an empty string, not NULL";
    EXPECT_EQ(0u, empty.Length());

    // Byte 0xE9 becomes U+00E9 only under a code page that maps it so; four bytes then give four
    // characters.
    ATL::CComBSTR ansi("caf\xe9");   // the ANSI code page (1252 here)
    EXPECT_EQ(4u, ansi.Length());
    EXPECT_TRUE(ansi == L"caf\u00e9");

    ATL::CComBSTR guid(IID_IUnknown);
    EXPECT_TRUE(guid == L"{00000000-0000-0000-C000-000000000046}") << guid.m_str;
}

TEST(CComBSTRTest, CopiesAreIndependentAndAttachDetachMoveOwnership)
{
    ATL::CComBSTR a(L"first");
    ATL::CComBSTR b(a);
    EXPECT_NE(a.m_str, b.m_str);
    EXPECT_TRUE(a == b);
    b = L"second";
    EXPECT_TRUE(a == L"first");

    // Copy and CopyTo both allocate a new string that the caller has to free.
    BSTR copy = a.Copy();
    EXPECT_NE(a.m_str, copy);
    EXPECT_STREQ(L"first", copy);
    SysFreeString(copy);

    BSTR out = NULL;
    EXPECT_EQ(S_OK, a.CopyTo(&out));
    EXPECT_STREQ(L"first", out);
    SysFreeString(out);
    EXPECT_EQ(E_POINTER, a.CopyTo(static_cast<BSTR*>(NULL)));

    BSTR raw = SysAllocString(L"raw");
    ATL::CComBSTR owner;
    // Attach stores the very pointer without copying, and Detach gives it up again, so the string
    // is freed exactly once, through back.
    owner.Attach(raw);
    EXPECT_EQ(raw, owner.m_str);
    BSTR back = owner.Detach();
    EXPECT_EQ(raw, back);
    EXPECT_EQ(nullptr, owner.m_str);
    SysFreeString(back);

    ATL::CComBSTR moved(std::move(a));
    EXPECT_TRUE(moved == L"first");
    EXPECT_EQ(nullptr, a.m_str);

    // a is NULL after the move, so this covers self-assignment of an empty object and the next
    // line that of one holding text. Freeing the old string before copying would break the latter.
    a = a;   // self-assignment keeps the text
    moved = moved;
    EXPECT_TRUE(moved == L"first");

    VARIANT v;
    VariantInit(&v);
    // The variant gets its own copy, which VariantClear frees.
    EXPECT_EQ(S_OK, moved.CopyTo(&v));
    EXPECT_EQ(VT_BSTR, v.vt);
    EXPECT_STREQ(L"first", v.bstrVal);
    VariantClear(&v);
}

TEST(CComBSTRTest, AppendGrowsTheText)
{
    ATL::CComBSTR s;
    // Appending starts from NULL here. The steps give "ab", "abc", "abcde", then "abcdefg" as only
    // two characters of "fgh" are taken; NULL adds nothing and "!" makes eight.
    EXPECT_EQ(S_OK, s.Append(L"ab"));
    EXPECT_EQ(S_OK, s.Append(L'c'));
    EXPECT_EQ(S_OK, s.Append(ATL::CComBSTR(L"de")));
    EXPECT_EQ(S_OK, s.Append(L"fgh", 2));
    EXPECT_EQ(S_OK, s.Append(static_cast<LPCOLESTR>(NULL)));
    s += L"!";
    EXPECT_TRUE(s == L"abcdefg!") << s.m_str;
    EXPECT_EQ(8u, s.Length());
    s.ToUpper();
    EXPECT_TRUE(s == L"ABCDEFG!");
    s.ToLower();
    EXPECT_TRUE(s == L"abcdefg!");
    // Empty frees the string and leaves NULL, not a string of length 0.
    s.Empty();
    EXPECT_EQ(nullptr, s.m_str);
}

TEST(CComBSTRTest, ComparisonIsOrdinalAndTreatsNullAsEmpty)
{
    // order is the sign expected from comparing a with b. "A" (0x41) sorts before "a" (0x61), so
    // neither case folding nor a locale takes part.
    const struct { const wchar_t* a; const wchar_t* b; int order; } cases[] = {
        { L"abc", L"abc", 0 }, { L"abc", L"abd", -1 }, { L"ab", L"abc", -1 }, { L"b", L"abc", 1 },
        { L"", NULL, 0 }, { NULL, NULL, 0 }, { L"A", L"a", -1 },
    };
    for (const auto& c : cases) {
        ATL::CComBSTR a(c.a), b(c.b);
        EXPECT_EQ(c.order == 0, a == b) << (c.a ? c.a : L"(null)") << " vs " << (c.b ? c.b : L"(null)");
        EXPECT_EQ(c.order < 0, a < b) << (c.a ? c.a : L"(null)") << " vs " << (c.b ? c.b : L"(null)");
        EXPECT_EQ(c.order == 0, a == c.b);
    }
    const wchar_t x[] = { L'x', 0, L'y' };
    EXPECT_FALSE(ATL::CComBSTR(3, x) == L"x") << "the whole length is compared";
    // The nullptr literal asks whether the pointer itself is NULL, so L"" differs from it,
    // although L"" equals a NULL string pointer in the table above.
    EXPECT_TRUE(ATL::CComBSTR() == nullptr);
    EXPECT_TRUE(ATL::CComBSTR(L"") != nullptr);
}

} // namespace
