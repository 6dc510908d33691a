#pragma once
// The AES engine (FIPS 197): 16-byte blocks, keys of 16, 24 or 32 bytes (10, 12 or 14 rounds),
// table-driven rounds in both directions, or the processor's AES instructions where it has them
// (the same results either way). Cipher block chaining over a whole buffer runs in one call;
// deciphering there works on several blocks at once.
//
// Errors are standard exceptions: std::invalid_argument "Empty key" when no key bytes are given,
// "Incorrect key length" for a length other than 16, 24 or 32, and std::logic_error
// "Object not Initialized" when a block is processed before a key was set.
#include "SecureBlock.h"

#include <cstddef>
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
    // Cipher block chaining over length bytes in place (whole blocks; a partial last block stays
    // as it is): chain holds the initialisation vector on entry and the last cipher block on return.
    void EncryptChain(unsigned char* data, size_t length, unsigned char* chain) const;
    void DecryptChain(unsigned char* data, size_t length, unsigned char* chain) const;

    // Whether the processor's AES instructions are used when it has them (the default); tests
    // turn them off to check the table rounds on any machine.
    static void UseProcessorInstructions(bool use);
    static bool UsesProcessorInstructions();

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
    SecureBlock<unsigned char> m_encryptionBytes;  // both schedules as the instructions take them:
    SecureBlock<unsigned char> m_decryptionBytes;  // 16 bytes a round key, each word most significant first
    bool m_keySet;
};
