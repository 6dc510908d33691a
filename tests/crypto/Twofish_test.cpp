// Twofish against the published Twofish values for 128-bit keys (twofishv.dat: key, plain
// text, cipher text; the rows with 16 key bytes).
//
// The library reads and writes every 32-bit word of the key and of the blocks most significant
// byte first, where the published description takes the least significant byte first. The
// expected values are the published ones with exactly that difference: the bytes of every word
// of key, plain text and cipher text reversed.
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "Twofish.h"

using namespace cryptotest;

TEST(Twofish, Published128BitRowsInWordReversedByteOrder)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/twofishv.dat", rows));
    int checked = 0;
    for (const auto& row : rows) {
        if (row[0].size() != 16)
            continue;
        const Bytes key = SwapWordBytes(row[0]), plain = SwapWordBytes(row[1]), cipher = SwapWordBytes(row[2]);
        TwofishEncryption encryption(key.data());
        TwofishDecryption decryption(key.data());
        EXPECT_TRUE(TransformsTo(encryption, plain, cipher, "published key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, cipher, plain, "published key " + ToHex(row[0])));
        checked++;
    }
    EXPECT_EQ(4, checked) << "rows with a 128-bit key";
}
