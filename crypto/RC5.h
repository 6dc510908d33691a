#pragma once
// RC5 with 32-bit words (Rivest, 1994) as the library uses it: 8-byte blocks, a 256-byte key and
// 255 rounds. The key is read as 64 words, least significant byte first, and expanded into a
// table of 2 x (rounds + 1) = 512 words; block words are least significant byte first.
// Both directions share the schedule and differ only in their block routine.
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class RC5Base : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 256, ROUNDS = 255 };

    unsigned int GetBlockSize() const override { return BLOCKSIZE; }
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }

protected:
    // The key schedule for any key length (0-256 bytes) and number of rounds (at least 1).
    RC5Base(const unsigned char* key, unsigned int keyLength, unsigned int rounds);

    unsigned int m_rounds;
    SecureBlock<uint32_t> m_table;  // 2 x (m_rounds + 1) words
};

class RC5Encryption : public RC5Base
{
public:
    explicit RC5Encryption(const unsigned char* key) : RC5Base(key, KEYLENGTH, ROUNDS) {}
    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;
    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

protected:
    RC5Encryption(const unsigned char* key, unsigned int keyLength, unsigned int rounds) : RC5Base(key, keyLength, rounds) {}
};

class RC5Decryption : public RC5Base
{
public:
    explicit RC5Decryption(const unsigned char* key) : RC5Base(key, KEYLENGTH, ROUNDS) {}
    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;
    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

protected:
    RC5Decryption(const unsigned char* key, unsigned int keyLength, unsigned int rounds) : RC5Base(key, keyLength, rounds) {}
};
