#pragma once
// MD5 (RFC 1321): 16-byte digest. Block words and the length are taken least significant byte
// first; the bit count is written low word, then high word.
#include "IteratedHash.h"

class RSAMD5 : public IteratedHash<unsigned long>
{
public:
    enum { DIGESTSIZE = 16 };

    RSAMD5();

    void Restart() override;
    void TakeDigest(unsigned char* digest) override;
    unsigned int GetDigestSize() const override { return DIGESTSIZE; }

protected:
    void HashDataBlock(const unsigned long* block) override;
};
