#pragma once
// zlib for stored chunks, kept in its own file (its Byte type clashes with the engine's records).
// One compressor and one decompressor are kept per coder and reset for each chunk: setting up a
// zlib stream costs more than compressing a small file.
#include <windows.h>
#include <memory>
#include <vector>

namespace vyxeng {

// The largest deflated size of that many bytes.
DWORD DeflateBound(DWORD size);

class CZlib
{
public:
    CZlib();
    ~CZlib();
    CZlib(const CZlib&) = delete;
    CZlib& operator=(const CZlib&) = delete;

    // Deflates data into out (resized to the result); false when zlib fails.
    bool Deflate(const BYTE* data, DWORD size, int level, std::vector<BYTE>& out);
    // Inflates data into out, which must come out exactly plainSize bytes long.
    bool Inflate(const BYTE* data, DWORD size, DWORD plainSize, std::vector<BYTE>& out);

private:
    struct Streams;
    std::unique_ptr<Streams> m_streams;
};

} // namespace vyxeng
