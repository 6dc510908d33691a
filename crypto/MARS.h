#pragma once
// MARS (IBM, 1998) with a 128-bit key: 16-byte blocks, 40 subkey words made by the key expansion
// of MARS as first published (a 47-word table and seven stirring passes through the S-box).
//
// Unlike the published description, the key words and the block words are read and written most
// significant byte first.
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class MARS : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 16, KEYLENGTH = 16 };

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

protected:
    MARS(const unsigned char* key, int direction);
    // A cipher over 40 given subkey words instead of a key.
    MARS(const uint32_t* subkeys, int direction);
    const SecureBlock<uint32_t>& Subkeys() const { return m_k; }
    // The 512 words of the S-box (S0, then S1).
    static const uint32_t* SBox();
    // The repair of the multiplication subkeys k[5], k[7], ..., k[35] of a 40-word schedule.
    static void RepairMultiplicationKeys(uint32_t* k);

private:
    void Encrypt(uint32_t (&d)[4]) const;
    void Decrypt(uint32_t (&d)[4]) const;

    int m_direction;
    SecureBlock<uint32_t> m_k;  // 40 subkeys
};

class MARSEncryption : public MARS
{
public:
    explicit MARSEncryption(const unsigned char* key) : MARS(key, ENCRYPTION) {}
};

class MARSDecryption : public MARS
{
public:
    explicit MARSDecryption(const unsigned char* key) : MARS(key, DECRYPTION) {}
};
