#pragma once
// The block-cipher adapters over the AES engine: AES_Encryption and AES_Decryption each own an
// engine built from the given key (16, 24 or 32 bytes) and report a block size of 16.
//
// A bad key makes the constructor raise the engine's standard exception ("Empty key",
// "Incorrect key length"); a standard exception from the engine's block routine is raised again
// as a new std::runtime_error with the same message. Chained enciphering (deciphering) runs in
// the engine over the whole buffer.
#include "AdvancedEncryptionStandard.h"
#include "BlockTransformation.h"

#include <memory>

class AES_Encryption : public BlockTransformation
{
public:
    AES_Encryption(const unsigned char* key, unsigned int keyLength);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return m_blockSize; }
    void EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

private:
    std::unique_ptr<AdvancedEncryptionStandard> m_engine;
    unsigned int m_blockSize;
};

class AES_Decryption : public BlockTransformation
{
public:
    AES_Decryption(const unsigned char* key, unsigned int keyLength);

    void TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const override;
    void TransformBlockInPlace(unsigned char* inoutBlock) const override { TransformBlock(inoutBlock, inoutBlock); }
    unsigned int GetBlockSize() const override { return m_blockSize; }
    void DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const override;

private:
    std::unique_ptr<AdvancedEncryptionStandard> m_engine;
    unsigned int m_blockSize;
};
