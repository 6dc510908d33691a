#pragma once
// IDEA (Lai and Massey): 8-byte blocks, a 16-byte key, 8 rounds and an output transformation on
// 16-bit words read and written most significant byte first.
//
// The schedule has 52 subkeys of 16 bits; the deciphering object holds the inverted schedule
// (multiplicative inverses modulo 65537 with 0 standing for 65536, additive inverses modulo 65536).
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class IDEA : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 16, ROUNDS = 8 };

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

protected:
    IDEA(const unsigned char* key, int direction);

private:
    SecureBlock<uint16_t> m_key;  // 6 x ROUNDS + 4 subkeys
};

class IDEAEncryption : public IDEA
{
public:
    explicit IDEAEncryption(const unsigned char* key) : IDEA(key, ENCRYPTION) {}
};

class IDEADecryption : public IDEA
{
public:
    explicit IDEADecryption(const unsigned char* key) : IDEA(key, DECRYPTION) {}
};
