// SAFER SK-128 against the published SAFER validation data (saferval.dat: key, plain text,
// cipher text). The file holds, in this order, four rows each of SAFER K-64 (6 rounds), K-128
// (10 rounds), SK-64 (6 rounds) and SK-128 (10 rounds).
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "SAFER.h"

using namespace cryptotest;

namespace {

// SK-64 is the strengthened schedule with both key halves equal to the 8-byte key; with exactly
// that difference from SK-128, and the 6 rounds of its published rows, those rows check the
// library's schedule and block routines as well.
class SK64Encryption : public SAFER_SK128_Encryption
{
public:
    explicit SK64Encryption(const unsigned char* key) : SAFER_SK128_Encryption(key, key, 6) {}
};

class SK64Decryption : public SAFER_SK128_Decryption
{
public:
    explicit SK64Decryption(const unsigned char* key) : SAFER_SK128_Decryption(key, key, 6) {}
};

std::vector<std::vector<Bytes>> ReadRows()
{
    std::vector<std::vector<Bytes>> rows;
    EXPECT_TRUE(ReadColumns(L"TestData/saferval.dat", rows));
    EXPECT_EQ(16u, rows.size()) << "saferval.dat changed its layout";
    return rows;
}

} // namespace

TEST(SAFER, PublishedSK128RowsBothDirections)
{
    const auto rows = ReadRows();
    ASSERT_EQ(16u, rows.size());
    for (size_t i = 12; i < 16; i++) {
        const auto& row = rows[i];
        ASSERT_EQ(16u, row[0].size());
        SAFER_SK128_Encryption encryption(row[0].data());
        SAFER_SK128_Decryption decryption(row[0].data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "SK-128 key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "SK-128 key " + ToHex(row[0])));
    }
}

TEST(SAFER, KeyHalvesGivenApartMatchTheWholeKey)
{
    const auto rows = ReadRows();
    ASSERT_EQ(16u, rows.size());
    for (size_t i = 12; i < 16; i++) {
        const auto& row = rows[i];
        SAFER_SK128_Encryption encryption(row[0].data(), row[0].data() + 8);
        SAFER_SK128_Decryption decryption(row[0].data(), row[0].data() + 8);
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "halves of key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "halves of key " + ToHex(row[0])));
    }
}

TEST(SAFER, PublishedSK64RowsThroughTheSameSchedule)
{
    const auto rows = ReadRows();
    ASSERT_EQ(16u, rows.size());
    for (size_t i = 8; i < 12; i++) {
        const auto& row = rows[i];
        ASSERT_EQ(8u, row[0].size());
        SK64Encryption encryption(row[0].data());
        SK64Decryption decryption(row[0].data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "SK-64 key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "SK-64 key " + ToHex(row[0])));
    }
}
