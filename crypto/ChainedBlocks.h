#pragma once
// Cipher block chaining over a buffer of whole blocks, in place: the block routine is a function
// object called directly for each block (and inlined where the cipher's rounds are in sight).
// chain holds the initialisation vector on entry and the last cipher block on return; bytes past
// the last whole block stay as they are.
#include <cstddef>
#include <cstring>

namespace CryptoChain {

// The largest block these loops take.
const unsigned int kMostBlockBytes = 64;

// b bytes a block (1 to kMostBlockBytes; any other size leaves everything as it is).
template <class Block>
inline void Encipher(unsigned int b, unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    if (b == 0 || b > kMostBlockBytes)
        return;
    const unsigned char* previous = chain;
    for (size_t at = 0; at + b <= length; at += b) {
        unsigned char* p = data + at;
        for (unsigned int i = 0; i < b; ++i)
            p[i] ^= previous[i];
        block(p);
        previous = p;
    }
    if (previous != chain)
        memcpy(chain, previous, b);
}

template <class Block>
inline void Decipher(unsigned int b, unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    if (b == 0 || b > kMostBlockBytes)
        return;
    unsigned char previous[kMostBlockBytes], current[kMostBlockBytes];
    memcpy(previous, chain, b);
    for (size_t at = 0; at + b <= length; at += b) {
        unsigned char* p = data + at;
        memcpy(current, p, b);
        block(p);
        for (unsigned int i = 0; i < b; ++i)
            p[i] ^= previous[i];
        memcpy(previous, current, b);
    }
    memcpy(chain, previous, b);
}

// The same for a cipher whose block size is known when it is compiled.
template <unsigned int B, class Block>
inline void Encipher(unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    Encipher(B, data, length, chain, block);
}

template <unsigned int B, class Block>
inline void Decipher(unsigned char* data, size_t length, unsigned char* chain, Block block)
{
    Decipher(B, data, length, chain, block);
}

} // namespace CryptoChain
