// zlib for stored chunks.
#include "Deflate.h"

#include <zlib.h>

namespace vyxeng {

DWORD DeflateBound(DWORD size)
{
    return static_cast<DWORD>(compressBound(size));
}

bool DeflateChunk(const BYTE* data, DWORD size, int level, std::vector<BYTE>& out)
{
    uLongf packed = compressBound(size);
    out.resize(packed);
    if (compress2(out.data(), &packed, data, size, level) != Z_OK)
        return false;
    out.resize(packed);
    return true;
}

bool InflateChunk(const BYTE* data, DWORD size, DWORD plainSize, std::vector<BYTE>& out)
{
    out.resize(plainSize);
    uLongf got = plainSize;
    return uncompress(out.data(), &got, data, size) == Z_OK && got == plainSize;
}

} // namespace vyxeng
