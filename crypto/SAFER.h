#pragma once
// SAFER SK-128 (Massey, with the strengthened key schedule): 8-byte blocks, 10 rounds, a 16-byte
// key given as two 8-byte halves (key bytes 0-7 and 8-15).
//
// The schedule holds the number of rounds and then 2 x rounds + 1 subkeys of 8 bytes
// (169 bytes for 10 rounds).
#include "BlockTransformation.h"
#include "SecureBlock.h"

class SAFER : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 16, DEFAULT_ROUNDS = 10, MAX_ROUNDS = 13 };

    unsigned int GetBlockSize() const override { return BLOCKSIZE; }
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }

protected:
    // rounds is clipped to MAX_ROUNDS; strengthened selects the SK key schedule.
    SAFER(const unsigned char* keyHalf1, const unsigned char* keyHalf2, unsigned int rounds, bool strengthened);

    SecureBlock<unsigned char> m_key;
};

class SAFER_SK128_Encryption : public SAFER
{
public:
    explicit SAFER_SK128_Encryption(const unsigned char* key) : SAFER(key, key + 8, DEFAULT_ROUNDS, true) {}
    SAFER_SK128_Encryption(const unsigned char* keyHalf1, const unsigned char* keyHalf2)
        : SAFER(keyHalf1, keyHalf2, DEFAULT_ROUNDS, true) {}

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

protected:
    SAFER_SK128_Encryption(const unsigned char* keyHalf1, const unsigned char* keyHalf2, unsigned int rounds)
        : SAFER(keyHalf1, keyHalf2, rounds, true) {}
};

class SAFER_SK128_Decryption : public SAFER
{
public:
    explicit SAFER_SK128_Decryption(const unsigned char* key) : SAFER(key, key + 8, DEFAULT_ROUNDS, true) {}
    SAFER_SK128_Decryption(const unsigned char* keyHalf1, const unsigned char* keyHalf2)
        : SAFER(keyHalf1, keyHalf2, DEFAULT_ROUNDS, true) {}

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

protected:
    SAFER_SK128_Decryption(const unsigned char* keyHalf1, const unsigned char* keyHalf2, unsigned int rounds)
        : SAFER(keyHalf1, keyHalf2, rounds, true) {}
};
