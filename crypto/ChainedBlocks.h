#pragma once
// Cipher block chaining over a buffer for the ciphers' own EncipherChain and DecipherChain: the
// block routine is a function object called directly for each block (and inlined where the
// cipher's rounds are in sight), never through the cipher interface.
#include <cstddef>
#include <cstring>

namespace CryptoChain {

template <unsigned int B, class Block>
inline void Encipher(unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    const unsigned char* previous = chain;
    for (size_t at = 0; at + B <= length; at += B) {
        unsigned char* p = data + at;
        for (unsigned int i = 0; i < B; ++i)
            p[i] ^= previous[i];
        block(p);
        previous = p;
    }
    if (previous != chain)
        memcpy(chain, previous, B);
}

template <unsigned int B, class Block>
inline void Decipher(unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    unsigned char previous[B], current[B];
    memcpy(previous, chain, B);
    for (size_t at = 0; at + B <= length; at += B) {
        unsigned char* p = data + at;
        memcpy(current, p, B);
        block(p);
        for (unsigned int i = 0; i < B; ++i)
            p[i] ^= previous[i];
        memcpy(previous, current, B);
    }
    memcpy(chain, previous, B);
}

} // namespace CryptoChain
