#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, register started at all ones, result
// inverted). The 4-byte digest is the check value written least significant byte first.
#include "HashModule.h"

#include <cstdint>

class CRC32 : public HashModule
{
public:
    enum { DIGESTSIZE = 4 };

    CRC32();

    void AddData(const unsigned char* input, unsigned int length) override;
    void TakeDigest(unsigned char* digest) override;
    unsigned int GetDigestSize() const override { return DIGESTSIZE; }

    // Sets the register to all ones: a new message begins.
    void Restart() { m_crc = 0xFFFFFFFF; }

private:
    uint32_t m_crc;
};
