/*
 * Turns a key into a table of words once, in the base constructor, and from then on enciphers or
 * deciphers 8-byte blocks from that table alone. Encryption adds the first two words and walks the
 * table upwards; decryption walks it downwards and takes those two off last. The chain functions
 * hand the block routine of their own class to the CryptoChain templates as an in-place callback.
 */
#include "RC5.h"
#include "ChainedBlocks.h"
#include "WordOps.h"

#include <algorithm>

using namespace CryptoWords;

namespace {

// The magic constants of RC5 for 32-bit words: Odd((e - 2) x 2^32) and Odd((phi - 1) x 2^32).
const uint32_t kP32 = 0xB7E15163;
const uint32_t kQ32 = 0x9E3779B9;

} // namespace

RC5Base::RC5Base(const unsigned char* key, unsigned int keyLength, unsigned int rounds)
    : m_rounds(rounds), m_table(2 * (rounds + 1))
{
    // The key as little-endian words (at least one, the last one filled with zero bytes).
    const unsigned int c = std::max(1u, (keyLength + 3) / 4);
    SecureBlock<uint32_t> l(c);
    // Walking down from the last byte puts earlier bytes below later ones, so key bytes 01 02 03
    // 04 give the word 0x04030201.
    for (unsigned int i = keyLength; i-- > 0;)
        l[i / 4] = (l[i / 4] << 8) | key[i];

    const unsigned int t = static_cast<unsigned int>(m_table.Count());
    m_table[0] = kP32;
    for (unsigned int i = 1; i < t; i++)
        m_table[i] = m_table[i - 1] + kQ32;

    uint32_t a = 0, b = 0;
    unsigned int i = 0, j = 0;
    // With 512 table words and 64 key words this makes 1536 steps: 3 passes over the table and 24
    // over the key.
    for (unsigned int k = 0; k < 3 * std::max(t, c); k++) {
        a = m_table[i] = RotateLeft(m_table[i] + a + b, 3);
        // The sum and the rotation count take the a just computed, so these two assignments can't
        // change places.
        b = l[j] = RotateLeft(l[j] + a + b, a + b);
        i = (i + 1) % t;
        j = (j + 1) % c;
    }
    a = b = 0;
}

void RC5Encryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    const uint32_t* s = m_table.Data();
    uint32_t a = LoadLittleEndian(inBlock) + s[0];
    uint32_t b = LoadLittleEndian(inBlock + 4) + s[1];
    for (unsigned int i = 1; i <= m_rounds; i++) {
        a = RotateLeft(a ^ b, b) + s[2 * i];
        b = RotateLeft(b ^ a, a) + s[2 * i + 1];
    }
    StoreLittleEndian(outBlock, a);
    StoreLittleEndian(outBlock + 4, b);
}

void RC5Decryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    const uint32_t* s = m_table.Data();
    uint32_t a = LoadLittleEndian(inBlock);
    uint32_t b = LoadLittleEndian(inBlock + 4);
    for (unsigned int i = m_rounds; i >= 1; i--) {
        // b goes first: it was enciphered last, with the a that is still at hand, and the
        // recovered b then unlocks a.
        b = RotateRight(b - s[2 * i + 1], a) ^ a;
        a = RotateRight(a - s[2 * i], b) ^ b;
    }
    StoreLittleEndian(outBlock, a - s[0]);
    StoreLittleEndian(outBlock + 4, b - s[1]);
}

void RC5Encryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { RC5Encryption::TransformBlock(p, p); });
}

void RC5Encryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { RC5Encryption::TransformBlock(p, p); });
}
void RC5Decryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { RC5Decryption::TransformBlock(p, p); });
}

void RC5Decryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { RC5Decryption::TransformBlock(p, p); });
}
