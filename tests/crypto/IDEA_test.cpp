// IDEA against the published IDEA validation data (ideaval.dat: key, plain text, cipher text).
#include <gtest/gtest.h>

#include "IDEA.h"
#include "PublishedData.h"

using namespace cryptotest;

TEST(IDEA, PublishedRowsBothDirections)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/ideaval.dat", rows));
    for (const auto& row : rows) {
        ASSERT_EQ(16u, row[0].size());
        IDEAEncryption encryption(row[0].data());
        IDEADecryption decryption(row[0].data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "key " + ToHex(row[0])));
    }
}

TEST(IDEA, InvertedScheduleUndoesEveryKeyWordValue)
{
    // Keys with 0x0000 and 0x0001 words (0 stands for 65536, 1 is its own inverse) and 0xFFFF.
    const char* const keys[] = {"00000000000000000000000000000000", "00010001000100010001000100010001",
                                "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "0000FFFF00010002FFFE8000800112AB"};
    const Bytes plain = FromHex("0000FFFF80000001");
    for (const char* k : keys) {
        const Bytes key = FromHex(k);
        IDEAEncryption encryption(key.data());
        IDEADecryption decryption(key.data());
        const Bytes cipher = Transform(encryption, plain);
        EXPECT_NE(ToHex(plain), ToHex(cipher)) << "key " << k;
        EXPECT_EQ(ToHex(plain), ToHex(Transform(decryption, cipher))) << "key " << k;
    }
}
