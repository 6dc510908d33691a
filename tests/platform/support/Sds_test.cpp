// Engine selection paths and identifiers.
#include "SupportTestEnv.h"

namespace {

// Checks how selection paths are sorted into file system, server, device and plug-in kinds, and
// how 20-byte identifiers are written as text, read back and compared. MakeId supplies the
// identifiers for the round trip, malformed text and comparison tests. Failing calls are given
// outputs that already hold a known value, which must still be there afterwards.
TEST(SdsPaths, PathTypes)
{
    const struct { const char* path; DWORD type; } cases[] = {
        {"C:\\Users\\ann\\Documents", SDS_PATH_FILESYSTEM},
        {"c:", SDS_PATH_FILESYSTEM},
        {"D:/data", SDS_PATH_FILESYSTEM},
        {"\\\\?\\C:\\long\\path", SDS_PATH_FILESYSTEM},
        {"\\\\server\\share\\folder", SDS_PATH_FILESYSTEM},
        {"\\\\server\\share", SDS_PATH_FILESYSTEM},
        {"\\\\?\\UNC\\server\\share", SDS_PATH_FILESYSTEM},
        {"\\\\server", SDS_PATH_SERVER},
        {"\\\\server\\", SDS_PATH_SERVER},
        {"\\\\?\\UNC\\server", SDS_PATH_SERVER},
        {"::Local Disk", SDS_PATH_DEVICE},
        {"::Online\\Backups\\2024", SDS_PATH_DEVICE},
        {"Microsoft SQL Server\\MSSQLSERVER\\master", SDS_PATH_PLUGIN},
        {"System State", SDS_PATH_PLUGIN},
        {"C:relative", SDS_PATH_PLUGIN},
    };
    for (const auto& c : cases) {
        // Preset, so that a call which returns 0 without setting the type is noticed.
        DWORD type = 99;
        EXPECT_EQ(0u, SdsGetPathType(c.path, &type)) << c.path;
        EXPECT_EQ(c.type, type) << c.path;
    }
    DWORD type = 99;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SdsGetPathType("", &type));
    EXPECT_EQ(99u, type);
}

// Bytes step by 13 and wrap at 256, so the 20 values all differ and a swapped or skipped byte
// shows. Seed 0xF0 starts F0, FD, 0A, which also puts letters into the hex text.
SdsId MakeId(unsigned char seed)
{
    SdsId id;
    for (int i = 0; i < 20; ++i)
        id.value[i] = static_cast<BYTE>(seed + i * 13);
    return id;
}

TEST(SdsIds, TextFormRoundTrips)
{
    SdsId empty = {};
    empty.value[0] = 0x03;
    empty.value[2] = 0xDC;
    empty.value[3] = 0xFE;  // the empty identifier: first 32-bit word 0xFEDC0003
    // Two digits for each of the 20 bytes and the terminating NUL. The digits follow memory order,
    // so the word 0xFEDC0003 reads "0300dcfe".
    char text[41];
    ASSERT_EQ(0u, SdsVariantToString(&empty, text));
    EXPECT_STREQ("0300dcfe00000000000000000000000000000000", text);

    const SdsId id = MakeId(0xF0);
    ASSERT_EQ(0u, SdsVariantToString(&id, text));
    SdsId back = {};
    ASSERT_EQ(0u, SdsStringToVariant(text, &back));
    EXPECT_EQ(0, memcmp(&id, &back, sizeof(id)));

    // Reading accepts capital letters and a blank on either side, although writing gives lower
    // case only.
    std::string upper(text);
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    back = SdsId();
    ASSERT_EQ(0u, SdsStringToVariant((" " + upper + " ").c_str(), &back));
    EXPECT_EQ(0, memcmp(&id, &back, sizeof(id)));

    // One character short: the 40 digits would fit but not their NUL.
    char small[40];
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SdsVariantToString(&id, small));
}

TEST(SdsIds, MalformedTextLeavesTheIdentifierUnchanged)
{
    const SdsId id = MakeId(1);
    for (const char* text : {"", "abc", "0300dcfe0000000000000000000000000000000",
                             "0300dcfe000000000000000000000000000000000", "0300dcfe00000000000000000000000000000g00",
                             "{0300dcfe-0000-0000-0000-000000000000}"}) {
        // Starts as a valid identifier, so digits decoded ahead of a bad character, as in the text
        // with the "g", would show as a change.
        SdsId out = id;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), SdsStringToVariant(text, &out)) << text;
        EXPECT_EQ(0, memcmp(&id, &out, sizeof(id))) << text;
    }
}

TEST(SdsIds, Comparison)
{
    const SdsId a = MakeId(1);
    SdsId b = a;
    int result = 99;
    EXPECT_EQ(0u, SvcCompareVariant(&a, &b, &result));
    EXPECT_EQ(0, result);
    // Flips one bit of the last byte; a comparison that stopped before byte 19 would still report
    // equality.
    b.value[19] ^= 1;
    EXPECT_EQ(0u, SvcCompareVariant(&a, &b, &result));
    EXPECT_NE(0, result);
    int reverse = 0;
    SvcCompareVariant(&b, &a, &reverse);
    // Swapping the arguments must turn the sign round, which an ordering needs; the sign itself is
    // left open.
    EXPECT_EQ(-result, reverse);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcCompareVariant(&a, NULL, &result));
}

} // namespace
