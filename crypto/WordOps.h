/*
 * Gives the block ciphers 32-bit rotations and byte-order conversions that work on single bytes
 * and shifts, so results do not depend on the processor's byte order or on pointer alignment.
 */
#pragma once
// Word helpers of the cipher and hash code: rotations and loads/stores in a fixed byte order.
#include <cstdint>

namespace CryptoWords {

inline uint32_t RotateLeft(uint32_t x, unsigned int n)
{
    n &= 31;
    // The second mask turns a shift by 32, which is undefined, into a shift by 0; for n = 0 the
    // result is x.
    return (x << n) | (x >> ((32 - n) & 31));
}

inline uint32_t RotateRight(uint32_t x, unsigned int n)
{
    n &= 31;
    return (x >> n) | (x << ((32 - n) & 31));
}

inline uint32_t LoadBigEndian(const unsigned char* p)
{
    // Widening before the shift keeps a high top byte out of the sign bit of int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline uint32_t LoadLittleEndian(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLittleEndian(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline uint32_t ByteSwap(uint32_t v)
{
    return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}

} // namespace CryptoWords
