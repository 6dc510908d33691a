/*
 * Runs DES as sixteen rounds of table lookups and builds triple DES by sending a block through
 * three such passes. The lookup tables are worked out at compile time from the standard's lists,
 * so a block costs only lookups, shifts and logical operations. The DES constructor stores the
 * subkeys in the order TransformBlock reads them, which lets one round routine serve both
 * directions. The triple forms own their DES stages and hold no other state. The chain methods
 * hand their own class's TransformBlock to the CryptoChain loops.
 */
#include "DES.h"
#include "ChainedBlocks.h"
#include "WordOps.h"

using namespace CryptoWords;

namespace {

// The tables of FIPS 46-3. Bit positions count from 1 at the most significant bit.
constexpr unsigned char kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr unsigned char kPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// No multiple of 8 occurs here, which is how the lowest bit of each key byte drops out. The first
// 28 entries fill one register and the last 28 the other.
constexpr unsigned char kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

// The first 24 entries pick only from positions 1 to 28 and the rest only from 29 to 56, so
// S-boxes 1 to 4 are keyed from the first register and 5 to 8 from the second.
constexpr unsigned char kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, so the registers are back at their starting position in the last round.
constexpr unsigned char kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr unsigned char kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr uint32_t RotateLeftConst(uint32_t x, unsigned int n)
{
    // The mask keeps the right shift below 32 when n is 0; a shift by the full width would be
    // undefined.
    return (x << n) | (x >> ((32 - n) & 31));
}

// The eight combined S-box and permutation tables: entry x of table k is the P-permuted output of
// S-box k for the 6-bit input x, rotated left by one bit (the rounds keep both halves rotated).
struct SPTables
{
    uint32_t t[8][64];
};

constexpr SPTables MakeSPTables()
{
    SPTables sp{};
    for (int k = 0; k < 8; k++) {
        for (int x = 0; x < 64; x++) {
            // The outer two bits of x choose the row and the inner four the column. For k = 0 and
            // x = 27 (binary 011011) that is row 1, column 13, so s is 5. Placed in the top nibble
            // it sets bits 2 and 4, which the permutation moves to 17 and 31, giving 0x00008002,
            // and the rotation makes the entry 0x00010004.
            const int row = ((x >> 4) & 2) | (x & 1);
            const int column = (x >> 1) & 0xF;
            const uint32_t s = kSBoxes[k][row * 16 + column];
            const uint32_t before = s << (28 - 4 * k);
            uint32_t after = 0;
            for (int i = 0; i < 32; i++) {
                if (before & (0x80000000u >> (kPermutation[i] - 1)))
                    after |= 0x80000000u >> i;
            }
            sp.t[k][x] = RotateLeftConst(after, 1);
        }
    }
    return sp;
}

constexpr SPTables kSP = MakeSPTables();

// A 64-bit bit permutation as eight tables, one per input byte.
struct BytePermutation
{
    uint64_t t[8][256];
};

// output bit i (from 1 at the top) = input bit table[i - 1]
constexpr BytePermutation MakePermutation(const unsigned char (&table)[64], bool inverse)
{
    // Holds, for each output bit, the input bit it comes from. The list starts with 58, so forward
    // output bit 1 takes input bit 58, and inverted output bit 58 takes input bit 1.
    unsigned char source[64] = {};
    for (int i = 0; i < 64; i++) {
        if (inverse)
            source[table[i] - 1] = static_cast<unsigned char>(i + 1);
        else
            source[i] = table[i];
    }
    BytePermutation p{};
    for (int i = 0; i < 64; i++) {
        // For forward output bit 1, in is 57, byteIndex 7 and bitInByte 6, so every value of the
        // last input byte with 0x40 set contributes the top output bit.
        const int in = source[i] - 1;
        const int byteIndex = in >> 3;
        const int bitInByte = 7 - (in & 7);
        for (int v = 0; v < 256; v++) {
            if (v & (1 << bitInByte))
                p.t[byteIndex][v] |= uint64_t(1) << (63 - i);
        }
    }
    return p;
}

constexpr BytePermutation kIP = MakePermutation(kInitialPermutation, false);
// Derived from the same list as kIP, so the two cannot fail to undo each other.
constexpr BytePermutation kFP = MakePermutation(kInitialPermutation, true);

// Each input bit feeds exactly one output bit, so the eight partial results never overlap and OR
// joins them.
inline uint64_t Permute(const BytePermutation& p, uint64_t x)
{
    return p.t[0][x >> 56] | p.t[1][(x >> 48) & 0xFF] | p.t[2][(x >> 40) & 0xFF] | p.t[3][(x >> 32) & 0xFF] |
           p.t[4][(x >> 24) & 0xFF] | p.t[5][(x >> 16) & 0xFF] | p.t[6][(x >> 8) & 0xFF] | p.t[7][x & 0xFF];
}

} // namespace

DES::DES(const unsigned char* key, int direction) : m_subkeys(32)
{
    // The 56 key bits of permuted choice 1 and, per round, the two rotated 28-bit registers.
    SecureBlock<unsigned char> bits(56 + 56);
    unsigned char* pc1 = bits.Data();
    unsigned char* shifted = bits.Data() + 56;

    for (int j = 0; j < 56; j++) {
        // Entry 57 gives l = 56, the top bit of key[7]. Each element of pc1 holds a single bit, 0
        // or 1.
        const int l = kPermutedChoice1[j] - 1;
        pc1[j] = (key[l >> 3] >> (7 - (l & 7))) & 1;
    }

    int total = 0;
    for (int round = 0; round < 16; round++) {
        // The shift is cumulative because every round rotates the untouched pc1 afresh, not the
        // previous round's registers.
        total += kLeftShifts[round];
        for (int j = 0; j < 28; j++) {
            shifted[j] = pc1[(j + total) % 28];
            shifted[28 + j] = pc1[28 + (j + total) % 28];
        }
        // Eight 6-bit groups; the odd groups go into the first word, the even into the second.
        uint32_t k0 = 0, k1 = 0;
        for (int group = 0; group < 8; group++) {
            uint32_t chunk = 0;
            for (int b = 0; b < 6; b++)
                chunk = (chunk << 1) | shifted[kPermutedChoice2[group * 6 + b] - 1];
            // Groups 0 and 1 land in the top byte of their words, groups 6 and 7 in the lowest.
            // Each group fills the low six bits of its byte, matching the 0x3F masks in
            // TransformBlock.
            const int shift = 24 - 8 * (group >> 1);
            if (group & 1)
                k1 |= chunk << shift;
            else
                k0 |= chunk << shift;
        }
        // Running the same rounds with the subkeys reversed undoes them. Any direction other than
        // DECRYPTION gives the enciphering order.
        const int slot = direction == DECRYPTION ? 15 - round : round;
        m_subkeys[2 * slot] = k0;
        m_subkeys[2 * slot + 1] = k1;
    }
}

void DES::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    // The whole input is read before anything is written, so inBlock and outBlock may be the same.
    const uint64_t block = (uint64_t(LoadBigEndian(inBlock)) << 32) | LoadBigEndian(inBlock + 4);
    const uint64_t permuted = Permute(kIP, block);
    // With a half rotated left by one, the six neighbouring bits each S-box needs, including the
    // pair that wraps from bit 32 to bit 1, lie together, so no separate expansion step is needed.
    // The table entries carry the same rotation, so XOR keeps both halves in this form until the
    // end.
    uint32_t left = RotateLeft(static_cast<uint32_t>(permuted >> 32), 1);
    uint32_t right = RotateLeft(static_cast<uint32_t>(permuted), 1);

    const uint32_t* k = m_subkeys.Data();
    // Two rounds a pass, each using two subkey words. The halves change roles between them instead
    // of being swapped.
    for (int round = 0; round < 16; round += 2, k += 4) {
        // Turning right by four more bits lines up the inputs of S-boxes 1, 3, 5 and 7, which are
        // the even table indexes; k[0] holds their key groups.
        uint32_t work = RotateRight(right, 4) ^ k[0];
        uint32_t f = kSP.t[6][work & 0x3F] ^ kSP.t[4][(work >> 8) & 0x3F] ^ kSP.t[2][(work >> 16) & 0x3F] ^
                     kSP.t[0][(work >> 24) & 0x3F];
        // The unturned half already lines up the inputs of S-boxes 2, 4, 6 and 8, keyed by k[1].
        work = right ^ k[1];
        f ^= kSP.t[7][work & 0x3F] ^ kSP.t[5][(work >> 8) & 0x3F] ^ kSP.t[3][(work >> 16) & 0x3F] ^
             kSP.t[1][(work >> 24) & 0x3F];
        left ^= f;

        work = RotateRight(left, 4) ^ k[2];
        f = kSP.t[6][work & 0x3F] ^ kSP.t[4][(work >> 8) & 0x3F] ^ kSP.t[2][(work >> 16) & 0x3F] ^
            kSP.t[0][(work >> 24) & 0x3F];
        work = left ^ k[3];
        f ^= kSP.t[7][work & 0x3F] ^ kSP.t[5][(work >> 8) & 0x3F] ^ kSP.t[3][(work >> 16) & 0x3F] ^
             kSP.t[1][(work >> 24) & 0x3F];
        right ^= f;
    }

    // The halves are exchanged once more before the final permutation.
    const uint64_t preoutput = (uint64_t(RotateRight(right, 1)) << 32) | RotateRight(left, 1);
    const uint64_t result = Permute(kFP, preoutput);
    StoreBigEndian(outBlock, static_cast<uint32_t>(result >> 32));
    StoreBigEndian(outBlock + 4, static_cast<uint32_t>(result));
}

// The first and third stages share a key, so one schedule serves both. key must hold 16 readable
// bytes.
DES_EDE_Encryption::DES_EDE_Encryption(const unsigned char* key) : m_e1(key), m_d2(key + 8) {}

// Only the first stage reads inBlock; the later ones work on outBlock. With equal key halves the
// second stage undoes the first, leaving single DES.
void DES_EDE_Encryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    m_e1.TransformBlock(inBlock, outBlock);
    m_d2.TransformBlockInPlace(outBlock);
    m_e1.TransformBlockInPlace(outBlock);
}

DES_EDE_Decryption::DES_EDE_Decryption(const unsigned char* key) : m_d1(key), m_e2(key + 8) {}

// The stage order reads the same backwards, so inverting the enciphering only exchanges the
// direction of each stage.
void DES_EDE_Decryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    m_d1.TransformBlock(inBlock, outBlock);
    m_e2.TransformBlockInPlace(outBlock);
    m_d1.TransformBlockInPlace(outBlock);
}

// Each 8-byte part gets its own schedule. If bytes 16-23 repeat bytes 0-7, the result equals that
// of the two-key form.
TripleDES_Encryption::TripleDES_Encryption(const unsigned char* key) : m_e1(key), m_d2(key + 8), m_e3(key + 16) {}

void TripleDES_Encryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    m_e1.TransformBlock(inBlock, outBlock);
    m_d2.TransformBlockInPlace(outBlock);
    m_e3.TransformBlockInPlace(outBlock);
}

TripleDES_Decryption::TripleDES_Decryption(const unsigned char* key) : m_d3(key + 16), m_e2(key + 8), m_d1(key) {}

// The last enciphering stage must be undone first, so the third key part leads; another order
// would not recover the text unless key parts coincide.
void TripleDES_Decryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    m_d3.TransformBlock(inBlock, outBlock);
    m_e2.TransformBlockInPlace(outBlock);
    m_d1.TransformBlockInPlace(outBlock);
}

// The qualified call skips virtual dispatch for each block, so an override of TransformBlock in a
// derived class would not be used here. With length 20, two blocks are processed, the last 4 bytes
// stay, and chain receives the second cipher block.
void DES::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES::TransformBlock(p, p); });
}

// The block routine overwrites the cipher text, so the loop keeps a copy of each block for the
// next XOR. The object must have been built with DECRYPTION to recover text from EncipherChain.
void DES::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES::TransformBlock(p, p); });
}
void DES_EDE_Encryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES_EDE_Encryption::TransformBlock(p, p); });
}

// Still runs the enciphering stages, as the direction belongs to the class. Text from this class's
// EncipherChain is recovered by DES_EDE_Decryption::DecipherChain.
void DES_EDE_Encryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES_EDE_Encryption::TransformBlock(p, p); });
}
void DES_EDE_Decryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES_EDE_Decryption::TransformBlock(p, p); });
}

void DES_EDE_Decryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DES_EDE_Decryption::TransformBlock(p, p); });
}
// Chaining surrounds all three stages: the previous cipher block is mixed in once per block,
// before the first stage, and not between stages.
void TripleDES_Encryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { TripleDES_Encryption::TransformBlock(p, p); });
}

void TripleDES_Encryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { TripleDES_Encryption::TransformBlock(p, p); });
}
void TripleDES_Decryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { TripleDES_Decryption::TransformBlock(p, p); });
}

// The counterpart of TripleDES_Encryption::EncipherChain, given the same 24 key bytes and the same
// starting chain. For text fed in parts, each part but the last must be a multiple of 8 bytes.
void TripleDES_Decryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { TripleDES_Decryption::TransformBlock(p, p); });
}
