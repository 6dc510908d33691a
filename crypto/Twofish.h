#pragma once
// Twofish (Schneier et al., 1998) with a 128-bit key: 16-byte blocks, 16 rounds, 40 subkey words.
//
// Unlike the published description, every 32-bit word of the key, of the input block and of the
// output block is read and written most significant byte first. The key-dependent S-boxes are
// precomputed together with the MDS matrix as four tables of 256 words.
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class Twofish : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 16, KEYLENGTH = 16, ROUNDS = 16 };

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

protected:
    Twofish(const unsigned char* key, int direction);

private:
    uint32_t G(uint32_t x) const;

    int m_direction;
    SecureBlock<uint32_t> m_k;  // 40 subkeys
    SecureBlock<uint32_t> m_s;  // 4 x 256 words: key-dependent S-boxes times the MDS columns
};

class TwofishEncryption : public Twofish
{
public:
    explicit TwofishEncryption(const unsigned char* key) : Twofish(key, ENCRYPTION) {}
};

class TwofishDecryption : public Twofish
{
public:
    explicit TwofishDecryption(const unsigned char* key) : Twofish(key, DECRYPTION) {}
};
