// Blowfish against Eric Young's published test vectors (the ones Bruce Schneier publishes with
// the algorithm): the electronic-code-book table and the variable-key-length table.
#include <gtest/gtest.h>

#include "Blowfish.h"
#include "PublishedData.h"

using namespace cryptotest;

namespace {

// Runs the library's Blowfish over fixed hexadecimal tables and then over keys built to show how
// key bytes repeat. Each table row is decoded with FromHex, a cipher object is built from the raw
// key pointer and a length, and TransformsTo compares its output with the expected block. The
// table tests run both directions, while the repetition tests only encrypt. The second and third
// tests share one key, plain text and cipher table, so a change to any of these affects both.
struct Vector
{
    // Each key here needs 16 digits: the test passes the length 8 as a constant, so a shorter
    // string would have the cipher read past the decoded bytes.
    const char* key;
    const char* plain;
    const char* cipher;
};

const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The variable-key table: the first n bytes of one key (n = 1 to 24) on one plain text.
const char kVariableKey[] = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char kVariablePlain[] = "FEDCBA9876543210";
// Entry n - 1 belongs to the key's first n bytes: the one-byte key F0 gives entry 0,
// F9AD597C49DB005E. With fewer than 24 strings this would still compile, leaving null pointers
// that FromHex cannot take as text.
const char* const kVariableCipher[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

} // namespace

TEST(Blowfish, PublishedEcbVectorsBothDirections)
{
    for (const Vector& v : kEcbVectors) {
        const Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
        BlowfishEncryption encryption(key.data(), 8);
        BlowfishDecryption decryption(key.data(), 8);
        EXPECT_TRUE(TransformsTo(encryption, plain, cipher, std::string("key ") + v.key));
        // Decryption starts from the published cipher text, not from the output of the encryption
        // above, so matching errors in the two directions cannot hide each other.
        EXPECT_TRUE(TransformsTo(decryption, cipher, plain, std::string("key ") + v.key));
    }
}

TEST(Blowfish, PublishedVariableKeyLengths)
{
    const Bytes key = FromHex(kVariableKey), plain = FromHex(kVariablePlain);
    // The bound 24 is both the number of decoded key bytes and the size of the cipher table;
    // raising it means extending both.
    for (unsigned int n = 1; n <= 24; n++) {
        const Bytes cipher = FromHex(kVariableCipher[n - 1]);
        BlowfishEncryption encryption(key.data(), n);
        BlowfishDecryption decryption(key.data(), n);
        EXPECT_TRUE(TransformsTo(encryption, plain, cipher, "key length " + std::to_string(n)));
        EXPECT_TRUE(TransformsTo(decryption, cipher, plain, "key length " + std::to_string(n)));
    }
}

TEST(Blowfish, FourKeyBytesAreUsedEighteenTimesOver)
{
    // A 4-byte key fills the 72 bytes of the P-array exactly as the same 4 bytes repeated to 8,
    // 24 or 72 bytes, so all give the published value of the 4-byte key.
    const Bytes key = FromHex(kVariableKey), plain = FromHex(kVariablePlain);
    // Index 3 is the entry for n = 4, the key F0E1D2C3.
    const Bytes expected = FromHex(kVariableCipher[3]);
    // To fill 72 bytes, the 8-byte key is gone through nine times, the 24-byte key three times and
    // the 72-byte key just once, with no wrap at all.
    for (unsigned int repeats : {2u, 6u, 18u}) {
        Bytes repeated;
        for (unsigned int i = 0; i < repeats; i++)
            repeated.insert(repeated.end(), key.begin(), key.begin() + 4);
        BlowfishEncryption encryption(repeated.data(), static_cast<unsigned int>(repeated.size()));
        EXPECT_TRUE(TransformsTo(encryption, plain, expected, "4 key bytes x " + std::to_string(repeats)));
    }
}

TEST(Blowfish, FiftySixKeyBytesAreUsedOnceAndTheFirstSixteenAgain)
{
    Bytes key56;
    // The step 0x11 is odd, so the 56 values stay distinct after the cast to a byte (i = 14 gives
    // 0xF5, i = 15 wraps to 0x06). A byte taken from the wrong position therefore changes the key.
    for (int i = 0; i < 56; i++)
        key56.push_back(static_cast<unsigned char>(0x11 * i + 7));
    Bytes key72 = key56;
    // 56 + 16 = 72, so this key spells out the wrap: P-array words 0 to 13 take the 56 bytes and
    // words 14 to 17 take bytes 0 to 15 again.
    key72.insert(key72.end(), key56.begin(), key56.begin() + 16);
    const Bytes plain = FromHex(kVariablePlain);

    BlowfishEncryption with56(key56.data(), 56);
    BlowfishEncryption with72(key72.data(), 72);
    // No published value is involved; the two outputs only have to agree with each other.
    EXPECT_EQ(ToHex(Transform(with72, plain)), ToHex(Transform(with56, plain)));

    // Every one of the 56 bytes counts.
    for (int i : {0, 17, 55}) {
        Bytes changed = key56;
        // Byte 0 is among the sixteen used twice, while 17 and 55 enter the P-array once, 55 being
        // the last key byte.
        changed[i] ^= 0x80;
        BlowfishEncryption other(changed.data(), 56);
        EXPECT_NE(ToHex(Transform(with56, plain)), ToHex(Transform(other, plain))) << "key byte " << i;
    }
}
