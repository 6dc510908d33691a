/*
 * Folds each 64-byte block into five chaining words by running two separate 80-step lines from the
 * same starting words and adding their results crosswise. The base class cuts the input into
 * blocks and calls HashDataBlock; TakeDigest pads, adds the length, compresses the closing block
 * and writes the words out. It ends with Restart, so the same object can take the next message.
 */
#include "RIPEMD160.h"
#include "SHA160.h"
#include "WordOps.h"

using namespace CryptoWords;

namespace {

// Message word order, rotation amounts and constants of the left and the right line.
const unsigned char kR[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
    3, 10, 14, 4, 9,  15, 8,  1,  2, 7, 0,  6,  13, 11, 5,  12,
    1, 9, 11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,
    4, 0, 5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13,
};
const unsigned char kRPrime[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11,
};
// The amounts here and in kSPrime lie between 5 and 15, so no step rotates by 0 or by a full word.
const unsigned char kS[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6,
};
const unsigned char kSPrime[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11,
};
const uint32_t kK[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
const uint32_t kKPrime[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

inline uint32_t F(int j, uint32_t x, uint32_t y, uint32_t z)
{
    switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

} // namespace

RIPEMD160::RIPEMD160() : IteratedHash<unsigned long>(DIGESTSIZE)
{
    Restart();
}

void RIPEMD160::Restart()
{
    m_countLo = m_countHi = 0;
    // The five initial words are shared with SHA-1.
    SHA160::LoadInitialWords(m_digest.Data());
}

void RIPEMD160::HashDataBlock(const unsigned long* block)
{
    uint32_t x[16];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
    for (int i = 0; i < 16; i++)
        x[i] = LoadLittleEndian(bytes + 4 * i);

    unsigned long* h = m_digest.Data();
    uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el, t;
    for (int j = 0; j < 80; j++) {
        t = RotateLeft(al + F(j, bl, cl, dl) + x[kR[j]] + kK[j / 16], kS[j]) + el;
        al = el;
        el = dl;
        dl = RotateLeft(cl, 10);
        cl = bl;
        bl = t;
        t = RotateLeft(ar + F(79 - j, br, cr, dr) + x[kRPrime[j]] + kKPrime[j / 16], kSPrime[j]) + er;
        ar = er;
        er = dr;
        dr = RotateLeft(cr, 10);
        cr = br;
        br = t;
    }
    // Each new word joins an old word with one from each line. The new h[0] waits in t because the
    // sum for h[4] still needs the old one.
    t = h[1] + cl + dr;
    h[1] = h[2] + dl + er;
    h[2] = h[3] + el + ar;
    h[3] = h[4] + al + br;
    h[4] = h[0] + bl + cr;
    h[0] = t;
}

void RIPEMD160::TakeDigest(unsigned char* digest)
{
    // The padding goes straight into the buffer and not through AddData, so the bit count still
    // covers the message alone.
    PadLastBlock();
    unsigned char* buffer = DataBytes();
    // A 3-byte message has a count of 24, so bytes 56-63 become 18 00 00 00 00 00 00 00 in
    // hexadecimal.
    StoreLittleEndian(buffer + 56, m_countLo);
    StoreLittleEndian(buffer + 60, m_countHi);
    HashDataBlock(m_data.Data());
    for (int i = 0; i < 5; i++)
        StoreLittleEndian(digest + 4 * i, m_digest[i]);
    Restart();
}
