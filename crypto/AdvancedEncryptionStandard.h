#pragma once
// The AES engine (FIPS 197): 16-byte blocks, keys of 16, 24 or 32 bytes (10, 12 or 14 rounds),
// table-driven rounds in both directions.
//
// Errors are standard exceptions: std::invalid_argument "Empty key" when no key bytes are given,
// "Incorrect key length" for a length other than 16, 24 or 32, and std::logic_error
// "Object not Initialized" when a block is processed before a key was set.
#include "SecureBlock.h"

#include <cstdint>

class AdvancedEncryptionStandard
{
public:
    enum { BLOCKSIZE = 16 };

    AdvancedEncryptionStandard();  // no key yet
    AdvancedEncryptionStandard(const unsigned char* key, unsigned int keyLength);
    virtual ~AdvancedEncryptionStandard();

    AdvancedEncryptionStandard(const AdvancedEncryptionStandard&) = delete;
    AdvancedEncryptionStandard& operator=(const AdvancedEncryptionStandard&) = delete;

    // Checks the key and builds both schedules; a failed check leaves the object as it was.
    void MakeKey(const unsigned char* key, unsigned int keyLength);

    void EncryptBlock(const unsigned char* inBlock, unsigned char* outBlock) const;
    void DecryptBlock(const unsigned char* inBlock, unsigned char* outBlock) const;

    unsigned int GetKeyLength() const { return m_keyLength; }
    unsigned int GetBlockSize() const { return m_blockSize; }
    unsigned int GetRounds() const { return m_rounds; }
    bool IsKeySet() const { return m_keySet; }

private:
    unsigned int m_keyLength;
    unsigned int m_blockSize;
    unsigned int m_rounds;
    SecureBlock<uint32_t> m_encryptionKeys;  // 4 x (m_rounds + 1) words
    SecureBlock<uint32_t> m_decryptionKeys;  // the same in reverse order, inverse column mixing applied
    bool m_keySet;
};
