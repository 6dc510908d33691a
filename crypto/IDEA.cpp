#include "IDEA.h"
#include "ChainedBlocks.h"

namespace {

const int kSubkeys = 6 * IDEA::ROUNDS + 4;

// Multiplication modulo 65537, 0 standing for 65536: the high half of the product is subtracted
// from the low half and the borrow is added back.
inline uint16_t Multiply(uint32_t a, uint32_t b)
{
    if (a == 0)
        return static_cast<uint16_t>(1 - b);
    if (b == 0)
        return static_cast<uint16_t>(1 - a);
    const uint32_t product = a * b;
    const uint32_t low = product & 0xFFFF;
    const uint32_t high = product >> 16;
    return static_cast<uint16_t>(low - high + (low < high ? 1 : 0));
}

// The multiplicative inverse modulo 65537 (0 and 1 are their own inverses), by Euclid's algorithm.
uint16_t MultiplicativeInverse(uint16_t x)
{
    if (x <= 1)
        return x;
    int32_t t1 = 0x10001 / x;
    int32_t y = 0x10001 % x;
    if (y == 1)
        return static_cast<uint16_t>(1 - t1);
    int32_t t0 = 1;
    int32_t value = x;
    while (true) {
        const int32_t q = value / y;
        value %= y;
        t0 += q * t1;
        if (value == 1)
            return static_cast<uint16_t>(t0);
        const int32_t q2 = y / value;
        y %= value;
        t1 += q2 * t0;
        if (y == 1)
            return static_cast<uint16_t>(1 - t1);
    }
}

inline uint16_t AdditiveInverse(uint16_t x)
{
    return static_cast<uint16_t>(0 - x);
}

} // namespace

IDEA::IDEA(const unsigned char* key, int direction) : m_key(kSubkeys)
{
    // The 128-bit key as eight words, then each further group of eight subkeys is the key rotated
    // left by another 25 bits.
    SecureBlock<uint16_t> expanded(kSubkeys);
    uint16_t* z = expanded.Data();
    for (int i = 0; i < 8; i++)
        z[i] = static_cast<uint16_t>((key[2 * i] << 8) | key[2 * i + 1]);
    for (int i = 8; i < kSubkeys; i++) {
        // Subkey i of the rotated key: bits from the two words 9 and 10 places back in the
        // previous group of eight.
        const int group = i & ~7;
        const int a = group - 8 + ((i + 1) & 7);
        const int b = group - 8 + ((i + 2) & 7);
        z[i] = static_cast<uint16_t>((z[a] << 9) | (z[b] >> 7));
    }

    if (direction == ENCRYPTION) {
        for (int i = 0; i < kSubkeys; i++)
            m_key[i] = z[i];
        return;
    }

    // The inverted schedule: round r of deciphering uses the inverses of the output keys of
    // enciphering round 9 - r, with the two additive keys exchanged in the middle rounds.
    uint16_t* dk = m_key.Data();
    for (int r = 0; r <= ROUNDS; r++) {
        const int e = 6 * (ROUNDS - r);  // enciphering keys of the output stage of round 9 - r
        const bool outer = r == 0 || r == ROUNDS;
        dk[6 * r + 0] = MultiplicativeInverse(z[e + 0]);
        dk[6 * r + 1] = AdditiveInverse(z[e + (outer ? 1 : 2)]);
        dk[6 * r + 2] = AdditiveInverse(z[e + (outer ? 2 : 1)]);
        dk[6 * r + 3] = MultiplicativeInverse(z[e + 3]);
        if (r < ROUNDS) {
            dk[6 * r + 4] = z[e - 2];
            dk[6 * r + 5] = z[e - 1];
        }
    }
}

void IDEA::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    uint32_t x1 = (inBlock[0] << 8) | inBlock[1];
    uint32_t x2 = (inBlock[2] << 8) | inBlock[3];
    uint32_t x3 = (inBlock[4] << 8) | inBlock[5];
    uint32_t x4 = (inBlock[6] << 8) | inBlock[7];
    const uint16_t* k = m_key.Data();

    for (int round = 0; round < ROUNDS; round++, k += 6) {
        x1 = Multiply(x1, k[0]);
        x2 = (x2 + k[1]) & 0xFFFF;
        x3 = (x3 + k[2]) & 0xFFFF;
        x4 = Multiply(x4, k[3]);
        uint32_t t2 = Multiply(x1 ^ x3, k[4]);
        const uint32_t t1 = Multiply((t2 + (x2 ^ x4)) & 0xFFFF, k[5]);
        t2 = (t1 + t2) & 0xFFFF;
        x1 ^= t1;
        x4 ^= t2;
        t2 ^= x2;
        x2 = x3 ^ t1;
        x3 = t2;
    }

    // The output transformation undoes the exchange of the middle words of the last round.
    const uint32_t y1 = Multiply(x1, k[0]);
    const uint32_t y2 = (x3 + k[1]) & 0xFFFF;
    const uint32_t y3 = (x2 + k[2]) & 0xFFFF;
    const uint32_t y4 = Multiply(x4, k[3]);
    outBlock[0] = static_cast<unsigned char>(y1 >> 8);
    outBlock[1] = static_cast<unsigned char>(y1);
    outBlock[2] = static_cast<unsigned char>(y2 >> 8);
    outBlock[3] = static_cast<unsigned char>(y2);
    outBlock[4] = static_cast<unsigned char>(y3 >> 8);
    outBlock[5] = static_cast<unsigned char>(y3);
    outBlock[6] = static_cast<unsigned char>(y4 >> 8);
    outBlock[7] = static_cast<unsigned char>(y4);
}

void IDEA::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { IDEA::TransformBlock(p, p); });
}

void IDEA::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { IDEA::TransformBlock(p, p); });
}
