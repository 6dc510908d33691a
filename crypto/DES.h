#pragma once
// DES (FIPS 46-3) and the two triple-DES forms built from it. All work on 8-byte blocks read and
// written most significant byte first.
//
// DES reads 8 key bytes and ignores the lowest bit of each (the parity bit). Two-key triple DES
// reads 16 bytes (K1 = bytes 0-7, K2 = bytes 8-15) and enciphers as E(K1) D(K2) E(K1); three-key
// triple DES reads 24 bytes (K1, K2, K3) and enciphers as E(K1) D(K2) E(K3). Deciphering runs the
// inverse stages in the reverse order.
#include "BlockTransformation.h"
#include "SecureBlock.h"

#include <cstdint>

class DES : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 8 };

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

protected:
    DES(const unsigned char* key, int direction);

private:
    SecureBlock<uint32_t> m_subkeys;  // 16 rounds x 2 words, in the order of use
};

class DESEncryption : public DES
{
public:
    explicit DESEncryption(const unsigned char* key) : DES(key, ENCRYPTION) {}
};

class DESDecryption : public DES
{
public:
    explicit DESDecryption(const unsigned char* key) : DES(key, DECRYPTION) {}
};

class DES_EDE_Encryption : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 16 };
    explicit DES_EDE_Encryption(const unsigned char* key);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

private:
    DESEncryption m_e1;
    DESDecryption m_d2;
};

class DES_EDE_Decryption : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 16 };
    explicit DES_EDE_Decryption(const unsigned char* key);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

private:
    DESDecryption m_d1;
    DESEncryption m_e2;
};

class TripleDES_Encryption : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 24 };
    explicit TripleDES_Encryption(const unsigned char* key);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

private:
    DESEncryption m_e1;
    DESDecryption m_d2;
    DESEncryption m_e3;
};

class TripleDES_Decryption : public BlockTransformation
{
public:
    enum { BLOCKSIZE = 8, KEYLENGTH = 24 };
    explicit TripleDES_Decryption(const unsigned char* key);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;

    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return BLOCKSIZE; }

private:
    DESDecryption m_d3;
    DESEncryption m_e2;
    DESDecryption m_d1;
};
