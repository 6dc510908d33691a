// UTF-8 conversion and the library's printf.
#include "SupportTestEnv.h"

namespace {

// Checks that UTF-16 and UTF-8 conversions undo each other, that sizes count the terminator, and
// that converters and formatter give an empty result instead of a cut one when the array is too
// small.
TEST(SvcText, ConversionsRoundTripEveryPlane)
{
    // The literal is split before "e" because the hex escape would otherwise take that letter as
    // another digit. The surrogate pair covers characters beyond 16 bits.
    const wchar_t* texts[] = {L"", L"plain", L"Gr\x00FC\x00DF" L"e", L"\x2713 \xD83D\xDE00", L"C:\\Users\\\x0410\x043D\x044F"};
    for (const wchar_t* text : texts) {
        char utf8[256];
        ASSERT_EQ(utf8, SvcUnicodeToUtf8(utf8, text));
        EXPECT_EQ(suptest::U8(text), std::string(utf8));
        wchar_t back[256];
        ASSERT_EQ(back, SvcUtf8ToUnicode(back, utf8));
        EXPECT_EQ(std::wstring(text), std::wstring(back));
        EXPECT_LE(strlen(utf8) + 1, 4 * SvcUnicodeSize(text)) << "four times the size always holds it";
        EXPECT_EQ(strlen(utf8) + 1, SvcUtf8Size(utf8));
        EXPECT_EQ(wcslen(text) + 1, SvcUnicodeSize(text));
    }
    char utf8[8];
    EXPECT_EQ(utf8, SvcUnicodeToUtf8(utf8, static_cast<const wchar_t*>(NULL)));
    EXPECT_STREQ("", utf8);
}

TEST(SvcText, ConversionsNeverWritePastTheBuffer)
{
    char small[5];
    // Filled with a letter, so the empty string found afterwards must have been written by the
    // call.
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(NULL, SvcUnicodeToUtf8(small, L"\x00FC\x00FC\x00FC"));  // six bytes and a NUL
    EXPECT_STREQ("", small);
    wchar_t wide[3];
    // "abc" needs four places with its NUL and "ab" exactly three, which marks the limit from both
    // sides.
    EXPECT_EQ(NULL, SvcUtf8ToUnicode(wide, "abc"));
    EXPECT_EQ(L'\0', wide[0]);
    EXPECT_EQ(wide, SvcUtf8ToUnicode(wide, "ab"));
    EXPECT_STREQ(L"ab", wide);
}

TEST(SvcText, TxtsprintfFormatsUtf8AndResultCodes)
{
    char out[128];
    EXPECT_EQ(8, Txtsprintf(out, "debug.%ld", 12L));
    EXPECT_STREQ("debug.12", out) << "returns the count";
    // %y prints a result code as 0x and hex digits: 6 characters before it, 10 for the code and 3
    // after it make 19.
    EXPECT_EQ(19, Txtsprintf(out, "Error %y: x", 0xE0020010UL));
    EXPECT_STREQ("Error 0xE0020010: x", out);
    Txtsprintf(out, "%s|%5.2f|%%y|%I64u", "Gr\xC3\xBC\xC3\x9F" "e", 2.5, 12345678901ULL);
    EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F" "e| 2.50|%y|12345678901", out);

    char small[6];
    // Too long gives -1 and an empty text; five digits and a NUL then fill the six bytes exactly.
    EXPECT_EQ(-1, Txtsprintf(small, "%s", "too long"));
    EXPECT_STREQ("", small);
    EXPECT_EQ(5, Txtsprintf(small, sizeof(small), "%d", 12345));
    EXPECT_STREQ("12345", small);
}

} // namespace
