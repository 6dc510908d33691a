#pragma once
// RIPEMD-160 (Dobbertin, Bosselaers and Preneel): 20-byte digest. Block words and the length
// are taken least significant byte first; the bit count is written low word, then high word.
#include "IteratedHash.h"

class RIPEMD160 : public IteratedHash<unsigned long>
{
public:
    enum { DIGESTSIZE = 20 };

    RIPEMD160();

    void Restart() override;
    void TakeDigest(unsigned char* digest) override;
    unsigned int GetDigestSize() const override { return DIGESTSIZE; }

protected:
    void HashDataBlock(const unsigned long* block) override;
};
