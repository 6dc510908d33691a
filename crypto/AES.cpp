/*
 * Hands each block or chained buffer to the AES engine that the adapter owns and turns a failure
 * there into std::runtime_error. The constructors sit outside that translation, so a rejected key
 * surfaces as the engine's own std::invalid_argument and no adapter comes into being.
 */
#include "AES.h"

#include <stdexcept>

AES_Encryption::AES_Encryption(const unsigned char* key, unsigned int keyLength)
    : m_engine(new AdvancedEncryptionStandard(key, keyLength)), m_blockSize(AdvancedEncryptionStandard::BLOCKSIZE)
{
}

void AES_Encryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    try {
        m_engine->EncryptBlock(inBlock, outBlock);
    } catch (const std::exception& e) {
        // Only the message survives: a std::logic_error from the engine can no longer be caught as
        // one, and anything not derived from std::exception passes through unchanged.
        throw std::runtime_error(e.what());
    }
}

AES_Decryption::AES_Decryption(const unsigned char* key, unsigned int keyLength)
    : m_engine(new AdvancedEncryptionStandard(key, keyLength)), m_blockSize(AdvancedEncryptionStandard::BLOCKSIZE)
{
}

void AES_Decryption::TransformBlock(const unsigned char* inBlock, unsigned char* outBlock) const
{
    try {
        m_engine->DecryptBlock(inBlock, outBlock);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

void AES_Encryption::EncipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    try {
        m_engine->EncryptChain(data, length, chain);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

void AES_Decryption::DecipherChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    try {
        m_engine->DecryptChain(data, length, chain);
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}
