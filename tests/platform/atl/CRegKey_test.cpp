// CRegKey: values of each type, buffer sizes, deleting trees.
#include <gtest/gtest.h>
#include <atlbase.h>
#include "AtlTestSupport.h"

namespace {

// Gives each test an open key of its own under HKCU\Software. The unique name keeps runs from
// seeing each other's values, and TearDown closes the handle and then deletes the whole tree, so
// tests may leave values and subkeys behind.
class CRegKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = L"Software\\" + atltest::UniqueName(L"VyxAtlKey");
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path.c_str()));
    }
    void TearDown() override
    {
        // The handle is closed first because Windows keeps a deleted key around until its last
        // handle is closed.
        key.Close();
        atltest::DeleteTree(HKEY_CURRENT_USER, path);
    }

    std::wstring path;
    ATL::CRegKey key;
};

TEST_F(CRegKeyTest, TextValuesReportTheSizeTheyNeed)
{
    ASSERT_EQ(ERROR_SUCCESS, key.SetStringValue(L"Text", L"hello"));
    wchar_t buf[16];
    // The count goes both ways: on entry it is the room in characters, on return the characters
    // used or needed. It has to be set again before each query.
    ULONG n = 16;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryStringValue(L"Text", buf, &n));
    EXPECT_STREQ(L"hello", buf);
    EXPECT_EQ(6u, n) << "characters with the NUL";
    // Asked for the size: one more than stored, which fits whether the stored text has its NUL
    // or not.
    n = 3;
    EXPECT_EQ(ERROR_MORE_DATA, key.QueryStringValue(L"Text", buf, &n));
    // "hello" takes 5 characters and its NUL makes 6 stored; the size query adds one more, which
    // gives 7.
    EXPECT_EQ(7u, n);
    n = 0;
    // Without a buffer the call is a pure size query, so it reports success where a buffer that is
    // too small gives ERROR_MORE_DATA.
    EXPECT_EQ(ERROR_SUCCESS, key.QueryStringValue(L"Text", NULL, &n));
    EXPECT_EQ(7u, n);

    // A text stored without its NUL is still ended.
    ASSERT_EQ(ERROR_SUCCESS, key.SetValue(L"Bare", REG_SZ, L"abc", 3 * sizeof(wchar_t)));
    n = 16;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryStringValue(L"Bare", buf, &n));
    EXPECT_STREQ(L"abc", buf);
    // Three characters are stored and three fit, but the fourth place for the added NUL is
    // missing, so the call must refuse instead of returning an unended text.
    n = 3;
    EXPECT_EQ(ERROR_MORE_DATA, key.QueryStringValue(L"Bare", buf, &n)) << "no room for the NUL";

    ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue(L"Number", 7));
    n = 16;
    EXPECT_EQ(ERROR_INVALID_DATA, key.QueryStringValue(L"Number", buf, &n)) << "not a text";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.QueryStringValue(L"Missing", buf, &n));
}

TEST_F(CRegKeyTest, NumbersBinaryAndListsRoundTrip)
{
    ASSERT_EQ(ERROR_SUCCESS, key.SetDWORDValue(L"D", 0xDEADBEEF));
    ASSERT_EQ(ERROR_SUCCESS, key.SetQWORDValue(L"Q", 0x123456789ABCDEF0ull));
    const BYTE bytes[] = { 1, 2, 3, 0, 255 };
    ASSERT_EQ(ERROR_SUCCESS, key.SetBinaryValue(L"B", bytes, sizeof(bytes)));
    // The compiler adds a NUL to the literal, and that one ends the list: "one" and "two" take 4
    // characters each with their NULs, plus 1 for the empty text, 9 in all.
    ASSERT_EQ(ERROR_SUCCESS, key.SetMultiStringValue(L"M", L"one\0two\0"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetStringValue(L"E", L"%TEMP%", REG_EXPAND_SZ));

    DWORD d = 0;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryDWORDValue(L"D", d));
    EXPECT_EQ(0xDEADBEEFu, d);
    ULONGLONG q = 0;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryQWORDValue(L"Q", q));
    EXPECT_EQ(0x123456789ABCDEF0ull, q);
    EXPECT_EQ(ERROR_INVALID_DATA, key.QueryDWORDValue(L"Q", d)) << "a QWORD is not a DWORD";
    BYTE got[8] = {};
    // Binary sizes count bytes, unlike the text queries, which count characters.
    ULONG nb = sizeof(got);
    EXPECT_EQ(ERROR_SUCCESS, key.QueryBinaryValue(L"B", got, &nb));
    EXPECT_EQ(sizeof(bytes), nb);
    EXPECT_EQ(0, memcmp(bytes, got, sizeof(bytes)));
    wchar_t list[32];
    ULONG nc = 32;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryMultiStringValue(L"M", list, &nc));
    EXPECT_EQ(9u, nc) << "one, two and the empty text";
    EXPECT_EQ(0, memcmp(L"one\0two\0", list, 9 * sizeof(wchar_t)));
    wchar_t text[32];
    nc = 32;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryStringValue(L"E", text, &nc));
    EXPECT_STREQ(L"%TEMP%", text) << "not expanded";
    EXPECT_EQ(ERROR_SUCCESS, key.DeleteValue(L"D"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.QueryDWORDValue(L"D", d));
}

TEST_F(CRegKeyTest, RecurseDeleteKeyTakesTheWholeTree)
{
    // Creates the missing keys on the way, Tree and A, and writes "x" as the default value of
    // Deep. The next line passes a third argument to name the value instead.
    ASSERT_EQ(ERROR_SUCCESS, key.SetKeyValue(L"Tree\\A\\Deep", L"x"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetKeyValue(L"Tree\\B", L"y", L"Named"));
    EXPECT_EQ(L"x", atltest::ReadString(HKEY_CURRENT_USER, path + L"\\Tree\\A\\Deep"));
    EXPECT_EQ(L"y", atltest::ReadString(HKEY_CURRENT_USER, path + L"\\Tree\\B", L"Named"));
    // Only failure is required, not a certain code. The tree must survive this call, or the
    // recursive delete below would have nothing to remove.
    EXPECT_NE(ERROR_SUCCESS, key.DeleteSubKey(L"Tree")) << "a plain delete refuses a key with subkeys";
    EXPECT_EQ(ERROR_SUCCESS, key.RecurseDeleteKey(L"Tree"));
    EXPECT_FALSE(atltest::KeyExists(HKEY_CURRENT_USER, path + L"\\Tree"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.RecurseDeleteKey(L"Tree"));

    ATL::CRegKey other;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, other.Open(HKEY_CURRENT_USER, (path + L"\\Nowhere").c_str(), KEY_READ));
    // A failed Open leaves the handle null, so the destructor has nothing to close.
    EXPECT_EQ(nullptr, other.m_hKey);
}

} // namespace
