/*
 * Computes a 16-byte digest by folding 64-byte blocks into four chaining words, 64 steps to a
 * block. The base class buffers the input and calls HashDataBlock for full blocks; TakeDigest
 * closes the message, writes the words out and restarts, so one object can hash several messages
 * in turn.
 */
#include "RSAMD5.h"
#include "WordOps.h"

using namespace CryptoWords;

namespace {

// T[i] = the integer part of 2^32 x |sin(i + 1)|.
const uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE,
    0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE,
    0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA,
    0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED,
    0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C,
    0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05,
    0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039,
    0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1,
    0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Rotation counts: the row is the round i / 16, the column i % 4.
const unsigned char kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

} // namespace

RSAMD5::RSAMD5() : IteratedHash<unsigned long>(DIGESTSIZE)
{
    Restart();
}

// The buffer needs no clearing, because with a zero count the next input overwrites it from byte
// 0.
void RSAMD5::Restart()
{
    m_countLo = m_countHi = 0;
    unsigned long* h = m_digest.Data();
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
}

void RSAMD5::HashDataBlock(const unsigned long* block)
{
    uint32_t x[16];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
    for (int i = 0; i < 16; i++)
        x[i] = LoadLittleEndian(bytes + 4 * i);

    unsigned long* h = m_digest.Data();
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        // Each round reads all sixteen words in its own order: round 1 starts with words 1, 6, 11
        // and round 3 with 0, 7, 14.
        switch (i / 16) {
        case 0: f = d ^ (b & (c ^ d)); g = i; break;
        case 1: f = c ^ (d & (b ^ c)); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // The old d is kept because a is still needed for the sum below.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kT[i] + x[g], kShift[i / 16][i % 4]);
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

void RSAMD5::TakeDigest(unsigned char* digest)
{
    PadLastBlock();
    unsigned char* buffer = DataBytes();
    StoreLittleEndian(buffer + 56, m_countLo);
    StoreLittleEndian(buffer + 60, m_countHi);
    HashDataBlock(m_data.Data());
    for (int i = 0; i < 4; i++)
        StoreLittleEndian(digest + 4 * i, m_digest[i]);
    // Must come last, as it overwrites the count and the chaining words used above.
    Restart();
}
