/*
 * Enciphers and deciphers 8-byte blocks with byte arithmetic modulo 256, XOR and a pair of
 * exponent and logarithm tables built at compile time. The constructor expands the two key halves
 * into m_key, whose first byte is the round count; the block routines read that byte to know how
 * many subkeys follow. Encryption walks the subkeys forwards, two per round and one at the end,
 * and decryption undoes the same steps from the last subkey back.
 */
#include "SAFER.h"
#include "ChainedBlocks.h"

namespace {

// exp[x] = 45^x mod 257 (256 stored as 0) and its inverse, the logarithm to the base 45.
struct ExpLogTables
{
    unsigned char exp[256];
    unsigned char log[256];
};

// 45 generates all nonzero residues modulo 257, so the 256 powers are distinct and the loop fills
// every entry of both tables. The value 256 comes up at i = 128, which gives exp[128] = 0 and
// log[0] = 128.
constexpr ExpLogTables MakeExpLogTables()
{
    ExpLogTables t{};
    unsigned int value = 1;
    for (int i = 0; i < 256; i++) {
        t.exp[i] = static_cast<unsigned char>(value & 0xFF);
        t.log[value & 0xFF] = static_cast<unsigned char>(i);
        value = (value * 45) % 257;
    }
    return t;
}

constexpr ExpLogTables kTables = MakeExpLogTables();

inline unsigned char Exp(unsigned char x) { return kTables.exp[x]; }
inline unsigned char Log(unsigned char x) { return kTables.log[x]; }
inline unsigned char RotateLeft8(unsigned char x, int n)
{
    // The shifts are done in int and the cast drops the bits above the byte: 0x81 rotated by 5
    // gives 0x30.
    return static_cast<unsigned char>((x << n) | (x >> (8 - n)));
}

// The two-point pseudo-Hadamard transform and its inverse.
inline void PHT(unsigned char& x, unsigned char& y)
{
    // The result is y = x + y and x = 2x + y in terms of the old values: (3, 5) becomes (11, 8).
    // IPHT takes 11 - 8 = 3 and then 8 - 3 = 5.
    y = static_cast<unsigned char>(y + x);
    x = static_cast<unsigned char>(x + y);
}
inline void IPHT(unsigned char& x, unsigned char& y)
{
    x = static_cast<unsigned char>(x - y);
    y = static_cast<unsigned char>(y - x);
}

} // namespace

SAFER::SAFER(const unsigned char* keyHalf1, const unsigned char* keyHalf2, unsigned int rounds, bool strengthened)
{
    // The limit also keeps the table index of the bias bytes within a byte: for 13 rounds the
    // largest is 18 x 13 + 7 + 10 = 251.
    if (rounds > MAX_ROUNDS)
        rounds = MAX_ROUNDS;
    m_key.Resize(1 + BLOCKSIZE * (1 + 2 * rounds));
    unsigned char* key = m_key.Data();
    *key++ = static_cast<unsigned char>(rounds);

    // The two key registers, each with a ninth byte that is the XOR (parity) of the other eight.
    SecureBlock<unsigned char> registers(2 * (BLOCKSIZE + 1));
    unsigned char* ka = registers.Data();
    unsigned char* kb = registers.Data() + BLOCKSIZE + 1;
    for (int j = 0; j < BLOCKSIZE; j++) {
        // Only the first half is rotated here, since the second half serves unchanged as the first
        // subkey.
        ka[j] = RotateLeft8(keyHalf1[j], 5);
        ka[BLOCKSIZE] ^= ka[j];
        kb[j] = keyHalf2[j];
        kb[BLOCKSIZE] ^= kb[j];
        *key++ = keyHalf2[j];
    }

    for (unsigned int i = 1; i <= rounds; i++) {
        // The parity byte turns with the others and stays their XOR, because rotation and XOR can
        // be exchanged.
        for (int j = 0; j < BLOCKSIZE + 1; j++) {
            ka[j] = RotateLeft8(ka[j], 6);
            kb[j] = RotateLeft8(kb[j], 6);
        }
        // Bias bytes from the exponent table.
        for (int j = 0; j < BLOCKSIZE; j++) {
            // The strengthened schedule starts one byte further on for each subkey and wraps over
            // all nine bytes, parity included: round 1 reads ka from byte 1 and kb from byte 2,
            // round 2 reads ka from byte 3. The plain schedule never reads the parity byte.
            const unsigned char k = strengthened ? ka[(j + 2 * i - 1) % (BLOCKSIZE + 1)] : ka[j];
            *key++ = static_cast<unsigned char>(k + Exp(Exp(static_cast<unsigned char>(18 * i + j + 1))));
        }
        for (int j = 0; j < BLOCKSIZE; j++) {
            const unsigned char k = strengthened ? kb[(j + 2 * i) % (BLOCKSIZE + 1)] : kb[j];
            *key++ = static_cast<unsigned char>(k + Exp(Exp(static_cast<unsigned char>(18 * i + j + 10))));
        }
    }
}

void SAFER_SK128_Encryption::TransformBlock(const unsigned char* in, unsigned char* out) const
{
    // All input bytes are read before any output is written, so in and out may be the same block.
    unsigned char a = in[0], b = in[1], c = in[2], d = in[3], e = in[4], f = in[5], g = in[6], h = in[7], t;
    const unsigned char* key = m_key.Data();
    unsigned int rounds = *key++;

    while (rounds--) {
        a ^= key[0]; b += key[1]; c += key[2]; d ^= key[3];
        e ^= key[4]; f += key[5]; g += key[6]; h ^= key[7];
        // Bytes that were XORed with the first subkey go through Exp and then an addition; those
        // that were added to go through Log and then an XOR.
        a = static_cast<unsigned char>(Exp(a) + key[8]);  b = Log(b) ^ key[9];
        c = Log(c) ^ key[10]; d = static_cast<unsigned char>(Exp(d) + key[11]);
        e = static_cast<unsigned char>(Exp(e) + key[12]); f = Log(f) ^ key[13];
        g = Log(g) ^ key[14]; h = static_cast<unsigned char>(Exp(h) + key[15]);
        key += 16;
        // Three layers over different pairings make each byte depend on all eight.
        PHT(a, b); PHT(c, d); PHT(e, f); PHT(g, h);
        PHT(a, c); PHT(e, g); PHT(b, d); PHT(f, h);
        PHT(a, e); PHT(b, f); PHT(c, g); PHT(d, h);
        // b, c and e change places in a cycle, as do d, f and g; a and h stay.
        t = b; b = e; e = c; c = t;
        t = d; d = f; f = g; g = t;
    }
    out[0] = a ^ key[0]; out[1] = static_cast<unsigned char>(b + key[1]);
    out[2] = static_cast<unsigned char>(c + key[2]); out[3] = d ^ key[3];
    out[4] = e ^ key[4]; out[5] = static_cast<unsigned char>(f + key[5]);
    out[6] = static_cast<unsigned char>(g + key[6]); out[7] = h ^ key[7];
}

void SAFER_SK128_Decryption::TransformBlock(const unsigned char* in, unsigned char* out) const
{
    unsigned char a = in[0], b = in[1], c = in[2], d = in[3], e = in[4], f = in[5], g = in[6], h = in[7], t;
    unsigned int rounds = m_key[0];
    // The last subkey first, then every round backwards.
    const unsigned char* key = m_key.Data() + 1 + BLOCKSIZE * 2 * rounds;

    a ^= key[0]; b -= key[1]; c -= key[2]; d ^= key[3];
    e ^= key[4]; f -= key[5]; g -= key[6]; h ^= key[7];
    while (rounds--) {
        // key points just past the round's 16 bytes, so it steps back before they are used.
        key -= 16;
        t = e; e = b; b = c; c = t;
        t = f; f = d; d = g; g = t;
        // The layers are undone in reverse order; within a layer the pairs are disjoint and their
        // order is free.
        IPHT(a, e); IPHT(b, f); IPHT(c, g); IPHT(d, h);
        IPHT(a, c); IPHT(e, g); IPHT(b, d); IPHT(f, h);
        IPHT(a, b); IPHT(c, d); IPHT(e, f); IPHT(g, h);
        h -= key[15]; g ^= key[14]; f ^= key[13]; e -= key[12];
        d -= key[11]; c ^= key[10]; b ^= key[9];  a -= key[8];
        // Log undoes Exp and the other way round, once the second subkey of the round is off.
        h = Log(h) ^ key[7]; g = static_cast<unsigned char>(Exp(g) - key[6]);
        f = static_cast<unsigned char>(Exp(f) - key[5]); e = Log(e) ^ key[4];
        d = Log(d) ^ key[3]; c = static_cast<unsigned char>(Exp(c) - key[2]);
        b = static_cast<unsigned char>(Exp(b) - key[1]); a = Log(a) ^ key[0];
    }
    out[0] = a; out[1] = b; out[2] = c; out[3] = d;
    out[4] = e; out[5] = f; out[6] = g; out[7] = h;
}

void SAFER_SK128_Encryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { SAFER_SK128_Encryption::TransformBlock(p, p); });
}

void SAFER_SK128_Encryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { SAFER_SK128_Encryption::TransformBlock(p, p); });
}
void SAFER_SK128_Decryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { SAFER_SK128_Decryption::TransformBlock(p, p); });
}

void SAFER_SK128_Decryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { SAFER_SK128_Decryption::TransformBlock(p, p); });
}
