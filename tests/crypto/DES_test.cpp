// DES and triple DES against the published validation data: the NBS/NIST DES certification
// tables (descert.dat: key, plain text, cipher text) and the triple-DES values (3desval.dat).
#include <gtest/gtest.h>

#include "DES.h"
#include "PublishedData.h"

using namespace cryptotest;

namespace {

std::string Row(const std::vector<Bytes>& row)
{
    return "key " + ToHex(row[0]);
}

} // namespace

TEST(DES, PublishedCertificationTableBothDirections)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/descert.dat", rows));
    ASSERT_GE(rows.size(), 100u);
    for (const auto& row : rows) {
        ASSERT_EQ(3u, row.size());
        DESEncryption encryption(row[0].data());
        DESDecryption decryption(row[0].data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], Row(row)));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], Row(row)));
    }
}

TEST(DES, ParityBitsDoNotChangeTheSchedule)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/descert.dat", rows));
    for (const auto& row : rows) {
        Bytes flipped = row[0];
        for (unsigned char& b : flipped)
            b ^= 0x01;
        DESEncryption encryption(flipped.data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "parity-flipped " + Row(row)));
    }
}

TEST(DES, TwoKeyTripleDESPublishedValue)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/3desval.dat", rows));
    // Row 1 is the two-key form (16 key bytes).
    ASSERT_EQ(16u, rows.at(0).at(0).size());
    const auto& row = rows[0];
    DES_EDE_Encryption encryption(row[0].data());
    DES_EDE_Decryption decryption(row[0].data());
    EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], Row(row)));
    EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], Row(row)));
}

TEST(DES, ThreeKeyTripleDESPublishedValue)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/3desval.dat", rows));
    // Row 2 is the three-key form (24 key bytes).
    ASSERT_EQ(24u, rows.at(1).at(0).size());
    const auto& row = rows[1];
    TripleDES_Encryption encryption(row[0].data());
    TripleDES_Decryption decryption(row[0].data());
    EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], Row(row)));
    EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], Row(row)));
}

TEST(DES, WhitenedDESPublishedValue)
{
    // Row 3 is DES-X: 8 bytes XORed into the plain text, the DES key, and 8 bytes XORed into the
    // result. Only the DES stage is ours; the whitening is done here.
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/3desval.dat", rows));
    ASSERT_EQ(24u, rows.at(2).at(0).size());
    const auto& row = rows[2];
    Bytes in = row[1], expected = row[2];
    for (int i = 0; i < 8; i++) {
        in[i] ^= row[0][i];
        expected[i] ^= row[0][16 + i];
    }
    DESEncryption encryption(row[0].data() + 8);
    EXPECT_TRUE(TransformsTo(encryption, in, expected, "DES stage of DES-X " + Row(row)));
}

TEST(DES, TwoKeyTripleDESWithEqualKeysIsSingleDES)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/descert.dat", rows));
    for (size_t i = 0; i < rows.size(); i += 7) {
        const auto& row = rows[i];
        Bytes key = row[0];
        key.insert(key.end(), row[0].begin(), row[0].end());
        DES_EDE_Encryption encryption(key.data());
        DES_EDE_Decryption decryption(key.data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "K1 = K2, " + Row(row)));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "K1 = K2, " + Row(row)));
    }
}

TEST(DES, ThreeKeyTripleDESStagesUseTheirOwnKeys)
{
    // With K1 = K2 the first two stages cancel, leaving single DES under K3.
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/descert.dat", rows));
    const Bytes k1 = FromHex("0123456789ABCDEF");
    for (size_t i = 0; i < rows.size(); i += 11) {
        const auto& row = rows[i];
        Bytes key = k1;
        key.insert(key.end(), k1.begin(), k1.end());
        key.insert(key.end(), row[0].begin(), row[0].end());
        TripleDES_Encryption encryption(key.data());
        TripleDES_Decryption decryption(key.data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "K1 = K2, K3 = " + Row(row)));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "K1 = K2, K3 = " + Row(row)));
    }
}
