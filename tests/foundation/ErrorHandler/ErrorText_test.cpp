/*
 * Checks that an error code becomes text that begins with the code in eight hexadecimal digits,
 * and that GetErrorText converts the code to an HRESULT first while FormatErrorText prints it
 * unchanged.
 */
#include <gtest/gtest.h>
#include "ErrorHandler/ErrorText.h"

TEST(ErrorText, Win32ToHResultConvertsPositiveCodesOnly)
{
    // 0x12345 keeps only its low 16 bits, 0x2345, and becomes 0x80072345. Codes with the top bit
    // set are negative as an HRESULT and pass through.
    struct { DWORD in; DWORD out; } cases[] = {
        {0, 0}, {2, 0x80070002}, {5, 0x80070005}, {0x12345, 0x80072345},
        {0x80004005, 0x80004005}, {0xC0000005, 0xC0000005},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, Win32ToHResult(c.in)) << std::hex << c.in;
}

TEST(ErrorText, KnownCodeCarriesTheSystemText)
{
    const std::wstring t = FormatErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0u, t.find(L"error = 0x00000002, ")) << t;
    EXPECT_GT(t.size(), 20u);
    const std::wstring h = GetErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(0u, h.find(L"error = 0x80070002, ")) << h;
}

TEST(ErrorText, UnknownCodeIsJustTheNumber)
{
    EXPECT_EQ(L"error = 0x2FFFFFFE", FormatErrorText(0x2FFFFFFE));
}

TEST(ErrorText, LastErrorIsUsedAsItIs)
{
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(0u, GetLastErrorText().find(L"error = 0x00000005")) << GetLastErrorText();
}

TEST(ErrorText, NtStatusTextComesFromNtdll)
{
    const std::wstring t = GetNtStatusText(0xC0000005);  // access violation
    EXPECT_EQ(0u, t.find(L"error = 0xC0000005")) << t;
}
