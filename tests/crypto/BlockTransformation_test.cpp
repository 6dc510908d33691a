// Every cipher pair of the library behind the common interface: block sizes, deciphering undoes
// enciphering with both TransformBlock (separate and shared buffers) and TransformBlockInPlace,
// and the chained forms over a buffer give what chaining block by block gives.
#include <gtest/gtest.h>

#include "AES.h"
#include "Blowfish.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "PublishedData.h"
#include "RC5.h"
#include "SAFER.h"
#include "Twofish.h"

#include <algorithm>
#include <functional>
#include <memory>

using namespace cryptotest;

namespace {

// Runs one set of checks over a table of cipher pairs, each made through a function that takes
// only a key pointer and returns a new object behind the common interface. The tests build both
// directions from the same key bytes, own them through unique_ptr and compare results as hex text,
// so a failure names the cipher and shows the data. The chained test works out the expected bytes
// with single-block calls and holds the ciphers' own chained forms against them, switching the AES
// round form, a setting shared by the whole program, and putting it back at the end.
typedef std::function<BlockTransformation*(const unsigned char*)> Maker;

// One row of the table. Both makers must use the same key length, or deciphering could not undo
// enciphering.
struct Pair
{
    const char* name;
    unsigned int blockSize;
    Maker encryption;
    Maker decryption;
};

// A new row is picked up by all the tests below. The key length is either fixed by the class or
// given in the lambda; the Blowfish rows take a very short key, one that is not a multiple of four
// bytes, and the longest.
const Pair kPairs[] = {
    {"Blowfish 4", 8, [](const unsigned char* k) { return new BlowfishEncryption(k, 4); },
     [](const unsigned char* k) { return new BlowfishDecryption(k, 4); }},
    {"Blowfish 7", 8, [](const unsigned char* k) { return new BlowfishEncryption(k, 7); },
     [](const unsigned char* k) { return new BlowfishDecryption(k, 7); }},
    {"Blowfish 56", 8, [](const unsigned char* k) { return new BlowfishEncryption(k, 56); },
     [](const unsigned char* k) { return new BlowfishDecryption(k, 56); }},
    {"DES", 8, [](const unsigned char* k) { return new DESEncryption(k); },
     [](const unsigned char* k) { return new DESDecryption(k); }},
    {"DES-EDE", 8, [](const unsigned char* k) { return new DES_EDE_Encryption(k); },
     [](const unsigned char* k) { return new DES_EDE_Decryption(k); }},
    {"triple DES", 8, [](const unsigned char* k) { return new TripleDES_Encryption(k); },
     [](const unsigned char* k) { return new TripleDES_Decryption(k); }},
    {"SAFER SK-128", 8, [](const unsigned char* k) { return new SAFER_SK128_Encryption(k); },
     [](const unsigned char* k) { return new SAFER_SK128_Decryption(k); }},
    {"IDEA", 8, [](const unsigned char* k) { return new IDEAEncryption(k); },
     [](const unsigned char* k) { return new IDEADecryption(k); }},
    {"RC5", 8, [](const unsigned char* k) { return new RC5Encryption(k); },
     [](const unsigned char* k) { return new RC5Decryption(k); }},
    {"Twofish", 16, [](const unsigned char* k) { return new TwofishEncryption(k); },
     [](const unsigned char* k) { return new TwofishDecryption(k); }},
    {"MARS", 16, [](const unsigned char* k) { return new MARSEncryption(k); },
     [](const unsigned char* k) { return new MARSDecryption(k); }},
    {"AES-128", 16, [](const unsigned char* k) { return new AES_Encryption(k, 16); },
     [](const unsigned char* k) { return new AES_Decryption(k, 16); }},
    {"AES-192", 16, [](const unsigned char* k) { return new AES_Encryption(k, 24); },
     [](const unsigned char* k) { return new AES_Decryption(k, 24); }},
    {"AES-256", 16, [](const unsigned char* k) { return new AES_Encryption(k, 32); },
     [](const unsigned char* k) { return new AES_Decryption(k, 32); }},
};

// Long enough for every row, as the makers pass no buffer length. 13 is odd, so the 256 values are
// all different (5, 18, 31, ...); the parts of a triple DES key therefore differ and the three
// steps do not collapse into single DES.
Bytes KeyBytes()
{
    Bytes key(256);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<unsigned char>(i * 13 + 5);
    return key;
}

} // namespace

TEST(BlockTransformation, BlockSizes)
{
    const Bytes key = KeyBytes();
    for (const Pair& p : kPairs) {
        std::unique_ptr<BlockTransformation> e(p.encryption(key.data())), d(p.decryption(key.data()));
        EXPECT_EQ(p.blockSize, e->GetBlockSize()) << p.name;
        EXPECT_EQ(p.blockSize, d->GetBlockSize()) << p.name;
    }
}

TEST(BlockTransformation, DecipheringUndoesEnciphering)
{
    const Bytes key = KeyBytes();
    for (const Pair& p : kPairs) {
        std::unique_ptr<BlockTransformation> e(p.encryption(key.data())), d(p.decryption(key.data()));
        for (int sample = 0; sample < 4; sample++) {
            Bytes plain(p.blockSize);
            // Wraps at 256: sample 3, byte 15 gives 231 + 45 = 276, stored as 20.
            for (size_t i = 0; i < plain.size(); i++)
                plain[i] = static_cast<unsigned char>(sample * 77 + i * 3);

            Bytes cipher(p.blockSize), back(p.blockSize);
            e->TransformBlock(plain.data(), cipher.data());
            // Without this a transformation that merely copied its input would pass every check of
            // the round trip.
            EXPECT_NE(ToHex(plain), ToHex(cipher)) << p.name;
            d->TransformBlock(cipher.data(), back.data());
            EXPECT_EQ(ToHex(plain), ToHex(back)) << p.name << " TransformBlock";

            Bytes inPlace = plain;
            e->TransformBlockInPlace(inPlace.data());
            EXPECT_EQ(ToHex(cipher), ToHex(inPlace)) << p.name << " TransformBlockInPlace";
            d->TransformBlockInPlace(inPlace.data());
            EXPECT_EQ(ToHex(plain), ToHex(inPlace)) << p.name << " TransformBlockInPlace";

            // Input and output are the same buffer, so a cipher that writes output before it has
            // read the whole block fails here.
            Bytes shared = plain;
            e->TransformBlock(shared.data(), shared.data());
            EXPECT_EQ(ToHex(cipher), ToHex(shared)) << p.name << " one buffer";
            d->TransformBlock(shared.data(), shared.data());
            EXPECT_EQ(ToHex(plain), ToHex(shared)) << p.name << " one buffer";
        }
    }
}

// Cipher block chaining done by hand, one TransformBlock per block, beside each cipher's own
// chained forms: over lengths that end inside a block (the partial block stays), in one call and
// in parts that carry the chain, for AES also through the table rounds.
TEST(BlockTransformation, ChainedFormsMatchChainingBlockByBlock)
{
    const Bytes key = KeyBytes();
    // Only the AES rows depend on this switch. It is set before the objects are made, so key setup
    // and rounds both run under it.
    for (bool instructions : {true, false}) {
        AdvancedEncryptionStandard::UseProcessorInstructions(instructions);
        for (const Pair& p : kPairs) {
            const std::string name = std::string(p.name) + (instructions ? "" : " (table rounds)");
            std::unique_ptr<BlockTransformation> e(p.encryption(key.data())), d(p.decryption(key.data()));
            const size_t b = p.blockSize;
            // For 16-byte blocks these are 0, 16, 48, 149 and 1039 bytes: nothing, whole blocks,
            // and two lengths with a partial block of 5 and 15 bytes at the end.
            for (size_t length : {size_t(0), b, 3 * b, 9 * b + 5, 64 * b + b - 1}) {
                Bytes plain(length), iv(b);
                for (size_t i = 0; i < length; i++)
                    plain[i] = static_cast<unsigned char>(i * 29 + length);
                for (size_t i = 0; i < b; i++)
                    iv[i] = static_cast<unsigned char>(0xA5 ^ (i * 11));
                Bytes expected = plain;
                Bytes previous = iv;
                // Stops before a partial block, so those bytes keep their plain values in
                // expected. With length 0 the loop does not run and previous stays the iv, so the
                // chained forms must then hand the chain back unchanged.
                for (size_t at = 0; at + b <= length; at += b) {
                    for (size_t i = 0; i < b; i++)
                        expected[at + i] ^= previous[i];
                    e->TransformBlock(&expected[at], &expected[at]);
                    // The block just enciphered is mixed into the next one; after the loop
                    // previous holds the last cipher block, the value the chain must end with.
                    previous.assign(expected.begin() + at, expected.begin() + at + b);
                }
                Bytes data = plain, chain = iv;
                e->EncipherChain(data.data(), data.size(), chain.data());
                EXPECT_EQ(ToHex(expected), ToHex(data)) << name << ", " << length << " bytes";
                EXPECT_EQ(ToHex(previous), ToHex(chain)) << name << ", " << length << " bytes: chain";
                // Deciphering starts from the iv again but must also end on the last cipher block,
                // not the last plain one.
                chain = iv;
                d->DecipherChain(data.data(), data.size(), chain.data());
                EXPECT_EQ(ToHex(plain), ToHex(data)) << name << ", " << length << " bytes deciphered";
                EXPECT_EQ(ToHex(previous), ToHex(chain)) << name << ", " << length << " bytes deciphered: chain";
                // Parts of one block, then of five, then the rest.
                const size_t whole = length / b * b;
                data = plain;
                chain = iv;
                // The step adds the old part before changing it. For 144 bytes the calls cover 16,
                // 80 and then 48 bytes, the last cut by std::min, while chain carries over from
                // call to call.
                for (size_t at = 0, part = b; at < whole; at += part, part = 5 * b)
                    e->EncipherChain(data.data() + at, std::min(part, whole - at), chain.data());
                EXPECT_EQ(ToHex(expected), ToHex(data)) << name << ", " << length << " bytes in parts";
                chain = iv;
                for (size_t at = 0, part = b; at < whole; at += part, part = 5 * b)
                    d->DecipherChain(data.data() + at, std::min(part, whole - at), chain.data());
                EXPECT_EQ(ToHex(plain), ToHex(data)) << name << ", " << length << " bytes in parts deciphered";
            }
        }
    }
    // Later tests in the same program expect the default form.
    AdvancedEncryptionStandard::UseProcessorInstructions(true);
}
