/*
 * Prepares all key-dependent data once in the constructor, then transforms 16-byte blocks with
 * table lookups, additions, rotations and XORs. The compile-time q tables and the MDS matrix feed
 * H, which yields the 40 subkeys; the same chain, keyed with the Reed-Solomon words, fills the
 * four tables that G reads in the rounds. TransformBlock runs the rounds forwards or backwards
 * according to the direction fixed at construction, and the chain methods pass it to CryptoChain
 * as an in-place function. After construction the tables are only read.
 */
#include "Twofish.h"
#include "ChainedBlocks.h"
#include "WordOps.h"

using namespace CryptoWords;

namespace {

// The permutations q0 and q1, each built from four 4-bit permutations.
constexpr unsigned char kQt[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

// The struct is needed because a function cannot return a plain array.
struct QTables
{
    unsigned char q[2][256];
};

// Rotates a 4-bit value right by one; x must be below 16. For 0x3 the two shifts give 0x1 and
// 0x18, and the mask leaves 0x9.
constexpr unsigned char Ror4(unsigned char x)
{
    return static_cast<unsigned char>(((x >> 1) | (x << 3)) & 0xF);
}

constexpr QTables MakeQTables()
{
    QTables t{};
    for (int n = 0; n < 2; n++) {
        for (int x = 0; x < 256; x++) {
            // Two rounds mix the high and low nibble, and the result puts b on top. For n = 0 and
            // x = 0 the first lookups give a = 8 and b = 0xE, mixing gives 6 and 0xF, the second
            // lookups give 9 and 0xA, and the entry is 0xA9.
            unsigned char a = static_cast<unsigned char>(x >> 4), b = static_cast<unsigned char>(x & 0xF);
            unsigned char a1 = a ^ b;
            unsigned char b1 = static_cast<unsigned char>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
            a = kQt[n][0][a1];
            b = kQt[n][1][b1];
            a1 = a ^ b;
            b1 = static_cast<unsigned char>((a ^ Ror4(b) ^ (8 * a)) & 0xF);
            a = kQt[n][2][a1];
            b = kQt[n][3][b1];
            t.q[n][x] = static_cast<unsigned char>((b << 4) | a);
        }
    }
    return t;
}

constexpr QTables kQ = MakeQTables();

// Multiplication in GF(2^8) modulo the given primitive polynomial.
inline unsigned char GfMultiply(unsigned int a, unsigned int b, unsigned int polynomial)
{
    unsigned int result = 0;
    while (b) {
        if (b & 1)
            result ^= a;
        // Doubling can set bit 8; the polynomial also has bit 8 set, so the XOR clears it and a
        // stays a byte. With 0x169, 0x80 times 2 becomes 0x100 and then 0x69.
        a <<= 1;
        if (a & 0x100)
            a ^= polynomial;
        b >>= 1;
    }
    return static_cast<unsigned char>(result);
}

const unsigned int kMdsPolynomial = 0x169;  // x^8 + x^6 + x^5 + x^3 + 1
const unsigned int kRsPolynomial = 0x14D;   // x^8 + x^6 + x^3 + x^2 + 1

const unsigned char kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};

const unsigned char kRs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

inline unsigned char Byte(uint32_t x, int n)
{
    return static_cast<unsigned char>(x >> (8 * n));
}

// The q-permutation chain of byte position j of h for a two-word key list (l0 applied last).
inline unsigned char QChain(int j, unsigned char x, uint32_t l0, uint32_t l1)
{
    const unsigned char (&q0)[256] = kQ.q[0];
    const unsigned char (&q1)[256] = kQ.q[1];
    // Each byte position has its own order of q0 and q1, and only byte j of either key word takes
    // part. That independence lets the constructor tabulate every position separately.
    switch (j) {
    case 0: return q1[q0[q0[x] ^ Byte(l1, 0)] ^ Byte(l0, 0)];
    case 1: return q0[q0[q1[x] ^ Byte(l1, 1)] ^ Byte(l0, 1)];
    case 2: return q1[q1[q0[x] ^ Byte(l1, 2)] ^ Byte(l0, 2)];
    default: return q0[q1[q1[x] ^ Byte(l1, 3)] ^ Byte(l0, 3)];
    }
}

// Column j of the MDS matrix times y.
inline uint32_t MdsColumn(int j, unsigned char y)
{
    uint32_t z = 0;
    for (int i = 0; i < 4; i++)
        z |= uint32_t(GfMultiply(kMds[i][j], y, kMdsPolynomial)) << (8 * i);
    return z;
}

// The function h for a two-word key list.
uint32_t H(uint32_t x, uint32_t l0, uint32_t l1)
{
    uint32_t z = 0;
    for (int j = 0; j < 4; j++)
        z ^= MdsColumn(j, QChain(j, Byte(x, j), l0, l1));
    return z;
}

} // namespace

Twofish::Twofish(const unsigned char* key, int direction) : m_direction(direction), m_k(40), m_s(4 * 256)
{
    // Key words, then the key bytes in the order of the published description (low byte of
    // each word first).
    SecureBlock<uint32_t> words(4 + 2);
    uint32_t* m = words.Data();
    for (int i = 0; i < 4; i++)
        m[i] = LoadBigEndian(key + 4 * i);

    // The two S-box key words from the Reed-Solomon code over each half of the key.
    uint32_t* s = words.Data() + 4;
    for (int i = 0; i < 2; i++) {
        uint32_t word = 0;
        for (int r = 0; r < 4; r++) {
            unsigned char acc = 0;
            // Columns 0 to 3 take the bytes of m[2 * i] and columns 4 to 7 those of m[2 * i + 1],
            // low byte first.
            for (int c = 0; c < 8; c++)
                acc ^= GfMultiply(kRs[r][c], Byte(m[2 * i + c / 4], c % 4), kRsPolynomial);
            word |= uint32_t(acc) << (8 * r);
        }
        s[i] = word;
    }

    // Multiplying by rho copies an index into all four bytes. No carry occurs, as the largest
    // index is 39; i = 3 gives 0x06060606 and 0x07070707.
    const uint32_t rho = 0x01010101;
    for (int i = 0; i < 20; i++) {
        const uint32_t a = H(2 * i * rho, m[0], m[2]);
        const uint32_t b = RotateLeft(H((2 * i + 1) * rho, m[1], m[3]), 8);
        m_k[2 * i] = a + b;
        m_k[2 * i + 1] = RotateLeft(a + 2 * b, 9);
    }

    // g is h over the S-box key words in reverse order: S0 is applied first, S1 last.
    for (int j = 0; j < 4; j++) {
        for (int x = 0; x < 256; x++)
            m_s[256 * j + x] = MdsColumn(j, QChain(j, static_cast<unsigned char>(x), s[1], s[0]));
    }
}

inline uint32_t Twofish::G(uint32_t x) const
{
    // Equals H(x, s[1], s[0]) with the constructor's words, at the cost of four lookups. Table j
    // starts at 256 * j and is indexed by byte j of x.
    const uint32_t* s = m_s.Data();
    return s[x & 0xFF] ^ s[256 + ((x >> 8) & 0xFF)] ^ s[512 + ((x >> 16) & 0xFF)] ^ s[768 + (x >> 24)];
}

void Twofish::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    const uint32_t* k = m_k.Data();
    uint32_t a, b, c, d, t0, t1;

    // Either branch loads all four words before it stores one, so both pointers may name the same
    // block.
    if (m_direction == ENCRYPTION) {
        a = LoadBigEndian(inBlock) ^ k[0];
        b = LoadBigEndian(inBlock + 4) ^ k[1];
        c = LoadBigEndian(inBlock + 8) ^ k[2];
        d = LoadBigEndian(inBlock + 12) ^ k[3];
        // Each pass does two rounds, and the pairs a, b and c, d trade roles instead of being
        // moved. Subkeys 8 to 39 serve the rounds: r = 0 uses 8 to 11 and r = 14 uses 36 to 39.
        for (int r = 0; r < ROUNDS; r += 2) {
            t0 = G(a);
            t1 = G(RotateLeft(b, 8));
            c = RotateRight(c ^ (t0 + t1 + k[2 * r + 8]), 1);
            d = RotateLeft(d, 1) ^ (t0 + 2 * t1 + k[2 * r + 9]);
            t0 = G(c);
            t1 = G(RotateLeft(d, 8));
            a = RotateRight(a ^ (t0 + t1 + k[2 * r + 10]), 1);
            b = RotateLeft(b, 1) ^ (t0 + 2 * t1 + k[2 * r + 11]);
        }
        // c and d go out first, so deciphering must load them from the same positions.
        StoreBigEndian(outBlock, c ^ k[4]);
        StoreBigEndian(outBlock + 4, d ^ k[5]);
        StoreBigEndian(outBlock + 8, a ^ k[6]);
        StoreBigEndian(outBlock + 12, b ^ k[7]);
    } else {
        c = LoadBigEndian(inBlock) ^ k[4];
        d = LoadBigEndian(inBlock + 4) ^ k[5];
        a = LoadBigEndian(inBlock + 8) ^ k[6];
        b = LoadBigEndian(inBlock + 12) ^ k[7];
        // Undoes the rounds last to first. The pair fed to G is the one the matching enciphering
        // round left unchanged, so t0 and t1 come out the same and the XOR cancels. The one-bit
        // rotations are inverted too, and swap places with the XOR.
        for (int r = ROUNDS - 2; r >= 0; r -= 2) {
            t0 = G(c);
            t1 = G(RotateLeft(d, 8));
            a = RotateLeft(a, 1) ^ (t0 + t1 + k[2 * r + 10]);
            b = RotateRight(b ^ (t0 + 2 * t1 + k[2 * r + 11]), 1);
            t0 = G(a);
            t1 = G(RotateLeft(b, 8));
            c = RotateLeft(c, 1) ^ (t0 + t1 + k[2 * r + 8]);
            d = RotateRight(d ^ (t0 + 2 * t1 + k[2 * r + 9]), 1);
        }
        StoreBigEndian(outBlock, a ^ k[0]);
        StoreBigEndian(outBlock + 4, b ^ k[1]);
        StoreBigEndian(outBlock + 8, c ^ k[2]);
        StoreBigEndian(outBlock + 12, d ^ k[3]);
    }
}

void Twofish::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    // The qualified call bypasses virtual dispatch for each block. The direction still comes from
    // m_direction, so this needs an object built for enciphering.
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { Twofish::TransformBlock(p, p); });
}

void Twofish::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { Twofish::TransformBlock(p, p); });
}
