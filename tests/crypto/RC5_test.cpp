// RC5 against the published RC5 values (rc5val.dat: key, plain text, cipher text), which are
// RC5-32/12/16: 12 rounds and 16 key bytes. The library's form differs only in those two
// parameters (255 rounds, 256 key bytes); the published rows run our key expansion and block
// routines with the published parameters, through the classes' own parameterised constructor.
// No published value exists for the library's parameters themselves.
#include <gtest/gtest.h>

#include "PublishedData.h"
#include "RC5.h"

using namespace cryptotest;

namespace {

class PublishedRC5Encryption : public RC5Encryption
{
public:
    explicit PublishedRC5Encryption(const unsigned char* key) : RC5Encryption(key, 16, 12) {}
};

class PublishedRC5Decryption : public RC5Decryption
{
public:
    explicit PublishedRC5Decryption(const unsigned char* key) : RC5Decryption(key, 16, 12) {}
};

} // namespace

TEST(RC5, PublishedRowsWithThePublishedParameters)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/rc5val.dat", rows));
    for (const auto& row : rows) {
        ASSERT_EQ(16u, row[0].size());
        PublishedRC5Encryption encryption(row[0].data());
        PublishedRC5Decryption decryption(row[0].data());
        EXPECT_TRUE(TransformsTo(encryption, row[1], row[2], "RC5-32/12/16 key " + ToHex(row[0])));
        EXPECT_TRUE(TransformsTo(decryption, row[2], row[1], "RC5-32/12/16 key " + ToHex(row[0])));
    }
}

TEST(RC5, LibraryFormReadsAll256KeyBytes)
{
    Bytes key(256);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<unsigned char>(i * 7 + 3);
    const Bytes plain = FromHex("0123456789ABCDEF");
    RC5Encryption encryption(key.data());
    RC5Decryption decryption(key.data());
    const Bytes cipher = Transform(encryption, plain);
    EXPECT_EQ(ToHex(plain), ToHex(Transform(decryption, cipher)));

    // The first 16 bytes alone (with the published parameters) give something else, and every
    // byte up to the last one counts.
    PublishedRC5Encryption shortKey(key.data());
    EXPECT_NE(ToHex(cipher), ToHex(Transform(shortKey, plain)));
    for (size_t i : {size_t(0), size_t(128), size_t(255)}) {
        Bytes changed = key;
        changed[i] ^= 0x01;
        RC5Encryption other(changed.data());
        EXPECT_NE(ToHex(cipher), ToHex(Transform(other, plain))) << "key byte " << i;
    }
}
