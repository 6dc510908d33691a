#pragma once
// Blowfish (Schneier, 1993): 8-byte blocks, 16 rounds, a key of 1 to 72 bytes.
//
// The key bytes are used cyclically over the 72 bytes of the P-array, so a 4-byte key is used 18
// times over and a 56-byte key once, with its first 16 bytes again. Block words are read and
// written most significant byte first. The caller guarantees keyLength >= 1 readable bytes.
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class Blowfish : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, ROUNDS = 16 };

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

protected:
    Blowfish(const unsigned char* key, unsigned int keyLength, int direction);

private:
    uint32_t F(uint32_t x) const;
    void Crypt(uint32_t& left, uint32_t& right) const;

    SecureBlock<uint32_t> m_pbox;  // ROUNDS + 2 words; reversed for deciphering
    SecureBlock<uint32_t> m_sbox;  // four S-boxes of 256 words
};

class BlowfishEncryption : public Blowfish
{
public:
    BlowfishEncryption(const unsigned char* key, unsigned int keyLength) : Blowfish(key, keyLength, ENCRYPTION) {}
};

class BlowfishDecryption : public Blowfish
{
public:
    BlowfishDecryption(const unsigned char* key, unsigned int keyLength) : Blowfish(key, keyLength, DECRYPTION) {}
};
