#include "SHA160.h"
#include "WordOps.h"

#include <cstring>

using namespace CryptoWords;

SHA160::SHA160() : IteratedHash<unsigned long>(DIGESTSIZE)
{
    Restart();
}

void SHA160::LoadInitialWords(unsigned long* state)
{
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    state[4] = 0xC3D2E1F0;
}

void SHA160::Restart()
{
    m_countLo = m_countHi = 0;
    LoadInitialWords(m_digest.Data());
}

void SHA160::HashDataBlock(const unsigned long* block)
{
    // The block's words in most-significant-byte-first order, in our own buffer: the caller's
    // input is never changed.
    uint32_t w[80];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
    for (int i = 0; i < 16; i++)
        w[i] = LoadBigEndian(bytes + 4 * i);
    for (int i = 16; i < 80; i++)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    unsigned long* h = m_digest.Data();
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = d ^ (b & (c ^ d));
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (d & (b | c));
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void SHA160::TakeDigest(unsigned char* digest)
{
    PadLastBlock();
    unsigned char* buffer = DataBytes();
    StoreBigEndian(buffer + 56, m_countHi);
    StoreBigEndian(buffer + 60, m_countLo);
    HashDataBlock(m_data.Data());
    for (int i = 0; i < 5; i++)
        StoreBigEndian(digest + 4 * i, m_digest[i]);
    Restart();
}
