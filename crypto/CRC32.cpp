/*
 * Computes a CRC-32 one byte at a time through a table built during compilation. AddData carries
 * the register from call to call, and TakeDigest writes out its inverse and starts a new message.
 */
#include "CRC32.h"

namespace {

struct CrcTable
{
    uint32_t t[256];
};

constexpr CrcTable MakeCrcTable()
{
    CrcTable table{};
    // Entry n is byte n after eight shift steps, so entry 1 is 0x77073096.
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table.t[n] = c;
    }
    return table;
}

constexpr CrcTable kTable = MakeCrcTable();

} // namespace

CRC32::CRC32()
{
    Restart();
}

void CRC32::AddData(const unsigned char* input, unsigned int length)
{
    uint32_t crc = m_crc;
    while (length--)
        crc = kTable.t[(crc ^ *input++) & 0xFF] ^ (crc >> 8);
    m_crc = crc;
}

void CRC32::TakeDigest(unsigned char* digest)
{
    const uint32_t value = ~m_crc;
    digest[0] = static_cast<unsigned char>(value);
    digest[1] = static_cast<unsigned char>(value >> 8);
    digest[2] = static_cast<unsigned char>(value >> 16);
    digest[3] = static_cast<unsigned char>(value >> 24);
    Restart();
}
