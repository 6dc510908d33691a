#pragma once
// What the two remote clients share inside the engine.
#define _CRT_RAND_S
#include "RemoteClient.h"
#include "VyxEngineCodes.h"
#include "../EngineText.h"

#include <stdlib.h>

namespace vyxeng {

std::unique_ptr<IRemoteClient> MakeFtpClient(const RemoteEndpoint& endpoint);
std::unique_ptr<IRemoteClient> MakeDavClient(const RemoteEndpoint& endpoint);

std::wstring HexCode(DWORD code);
// UTF-8 of the engine's text helpers, and from a byte string that may hold NULs.
inline std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.c_str()); }
// A relative remote path: names between single slashes, none empty, "." or "..", no control
// characters or backslashes.
bool IsSafeRemotePath(const std::wstring& path);
std::wstring RemoteParentOf(const std::wstring& path);
// A name beside the path for its upload (random, so that two writers never share one).
std::wstring TemporaryNameFor(const std::wstring& path);
// The pause before the next try of an operation: 1 s, then 2 s, 4 s, at most 8 s.
void PauseBeforeRetry(int attempt);

// Whether a failure may pass on another try.
inline bool IsTransient(DWORD code)
{
    return code == JBR_E_NO_CONNECTION;
}

} // namespace vyxeng
