// MARS against the published MARS values for 128-bit keys (marsval.dat: key, plain text,
// cipher text; mars.txt: the "Encrypt" tests), the rows with 16 key bytes.
//
// The library differs from the published values in two ways, and the expected values are
// derived from the published ones by exactly those differences:
// - byte order: the library reads and writes key words and block words most significant byte
//   first, the published description least significant byte first; so the bytes of every word
//   of key, plain text and cipher text are reversed;
// - key expansion: the published values are those of the revised MARS key expansion (the
//   15-word table), the library uses the expansion as first published (the 47-word table). The
//   block routine, the S-box and the repair of the multiplication keys are the same in both,
//   so the published rows are run through the library's block routine with the subkeys of the
//   revised expansion, which this test makes itself from the published description. No
//   published value for the first expansion is at hand; it is checked for its own properties.
#include <gtest/gtest.h>

#include "MARS.h"
#include "PublishedData.h"

#include <algorithm>

using namespace cryptotest;

namespace {

// The library's block routines and tables, with the subkeys given.
class SubkeyMARS : public MARS
{
public:
    SubkeyMARS(const uint32_t* subkeys, int direction) : MARS(subkeys, direction) {}
    using MARS::RepairMultiplicationKeys;
    using MARS::SBox;
};

// The library's key expansion, with its subkeys visible.
class KeyedMARS : public MARS
{
public:
    explicit KeyedMARS(const unsigned char* key) : MARS(key, ENCRYPTION) {}
    using MARS::Subkeys;
};

uint32_t Rotl(uint32_t x, unsigned n)
{
    n &= 31;
    return n ? (x << n) | (x >> (32 - n)) : x;
}

// The revised key expansion of MARS for a 128-bit key given as its published bytes
// (least significant byte of each word first).
std::vector<uint32_t> RevisedSubkeys(const Bytes& key)
{
    const uint32_t* s = SubkeyMARS::SBox();
    const int n = 4;
    uint32_t t[15] = {};
    for (int i = 0; i < n; i++)
        t[i] = uint32_t(key[4 * i]) | (uint32_t(key[4 * i + 1]) << 8) | (uint32_t(key[4 * i + 2]) << 16) |
               (uint32_t(key[4 * i + 3]) << 24);
    t[n] = n;
    std::vector<uint32_t> k(40);
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 15; i++)
            t[i] ^= Rotl(t[(i + 8) % 15] ^ t[(i + 13) % 15], 3) ^ static_cast<uint32_t>(4 * i + j);
        for (int pass = 0; pass < 4; pass++) {
            for (int i = 0; i < 15; i++)
                t[i] = Rotl(t[i] + s[t[(i + 14) % 15] & 0x1FF], 9);
        }
        for (int i = 0; i < 10; i++)
            k[10 * j + i] = t[(4 * i) % 15];
    }
    SubkeyMARS::RepairMultiplicationKeys(k.data());
    return k;
}

void ExpectPublished(const Bytes& publishedKey, const Bytes& publishedPlain, const Bytes& publishedCipher,
                     const std::string& source)
{
    const std::vector<uint32_t> subkeys = RevisedSubkeys(publishedKey);
    const Bytes plain = SwapWordBytes(publishedPlain), cipher = SwapWordBytes(publishedCipher);
    SubkeyMARS encryption(subkeys.data(), ENCRYPTION);
    SubkeyMARS decryption(subkeys.data(), DECRYPTION);
    EXPECT_TRUE(TransformsTo(encryption, plain, cipher, source + " key " + ToHex(publishedKey)));
    EXPECT_TRUE(TransformsTo(decryption, cipher, plain, source + " key " + ToHex(publishedKey)));
}

} // namespace

TEST(MARS, PublishedDatRowsThroughTheBlockRoutine)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/marsval.dat", rows));
    int checked = 0;
    for (const auto& row : rows) {
        if (row[0].size() != 16)
            continue;
        ExpectPublished(row[0], row[1], row[2], "marsval.dat");
        checked++;
    }
    EXPECT_EQ(4, checked) << "rows with a 128-bit key";
}

TEST(MARS, PublishedVectorFileThroughTheBlockRoutine)
{
    std::vector<VectorTest> tests;
    ASSERT_TRUE(ReadVectorTests(L"TestVectors/mars.txt", tests));
    int checked = 0;
    for (const VectorTest& t : tests) {
        const Bytes key = DecodeValue(t.Get("Key"));
        if (t.Get("Test") != "Encrypt" || key.size() != 16)
            continue;
        ExpectPublished(key, DecodeValue(t.Get("Plaintext")), DecodeValue(t.Get("Ciphertext")), "mars.txt");
        checked++;
    }
    EXPECT_EQ(5, checked) << "tests with a 128-bit key";
}

TEST(MARS, FirstKeyExpansionGivesUsableMultiplicationKeys)
{
    std::vector<std::vector<Bytes>> rows;
    ASSERT_TRUE(ReadColumns(L"TestData/marsval.dat", rows));
    for (const auto& row : rows) {
        if (row[0].size() != 16)
            continue;
        const Bytes key = SwapWordBytes(row[0]);
        KeyedMARS mars(key.data());
        const SecureBlock<uint32_t>& k = mars.Subkeys();
        ASSERT_EQ(40u, k.Count());
        for (int i = 5; i <= 35; i += 2)
            EXPECT_EQ(3u, k[i] & 3) << "multiplication key " << i << " of key " << ToHex(row[0]);
        // It is not the revised expansion.
        const std::vector<uint32_t> revised = RevisedSubkeys(row[0]);
        EXPECT_FALSE(std::equal(revised.begin(), revised.end(), k.Data())) << "key " << ToHex(row[0]);
    }
}

TEST(MARS, FirstKeyExpansionUsesEveryKeyByte)
{
    Bytes key = FromHex("0123456789ABCDEFFEDCBA9876543210");
    const Bytes plain = FromHex("00112233445566778899AABBCCDDEEFF");
    MARSEncryption encryption(key.data());
    MARSDecryption decryption(key.data());
    const Bytes cipher = Transform(encryption, plain);
    EXPECT_EQ(ToHex(plain), ToHex(Transform(decryption, cipher)));
    for (size_t i = 0; i < key.size(); i++) {
        Bytes changed = key;
        changed[i] ^= 0x01;
        MARSEncryption other(changed.data());
        EXPECT_NE(ToHex(cipher), ToHex(Transform(other, plain))) << "key byte " << i;
    }
}
