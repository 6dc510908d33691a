#pragma once
// SHA-1 (FIPS 180): 20-byte digest. Block words and the length are taken most significant byte
// first; the bit count goes at the end of the last block as high word, then low word.
#include "IteratedHash.h"

class SHA160 : public IteratedHash<unsigned long>
{
public:
    enum { DIGESTSIZE = 20 };

    SHA160();

    void Restart() override;
    void TakeDigest(unsigned char* digest) override;
    unsigned int GetDigestSize() const override { return DIGESTSIZE; }

    // The five initial chaining words, shared with RIPEMD-160.
    static void LoadInitialWords(unsigned long* state);

    // Whether the processor's SHA instructions are used when it has them (the default); tests
    // turn them off to check the portable rounds on any machine.
    static void UseProcessorInstructions(bool use);
    static bool UsesProcessorInstructions();

protected:
    void HashDataBlock(const unsigned long* block) override;
};
