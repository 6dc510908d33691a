#pragma once
// zlib for stored chunks, kept in its own file (its Byte type clashes with the engine's records).
#include <windows.h>
#include <vector>

namespace vyxeng {

// The largest deflated size of that many bytes.
DWORD DeflateBound(DWORD size);
// Deflates data into out (resized to the result); false when zlib fails.
bool DeflateChunk(const BYTE* data, DWORD size, int level, std::vector<BYTE>& out);
// Inflates data into out, which must come out exactly plainSize bytes long.
bool InflateChunk(const BYTE* data, DWORD size, DWORD plainSize, std::vector<BYTE>& out);

} // namespace vyxeng
