#pragma once
// What both ends of the plug-in's wire protocol (VyxVMware.h) compute the same way: the hashes,
// the login proof, hexadecimal and percent-encoded texts, the check of file and machine names and
// the parsing of a server address. The plug-in uses it as a client, the tests' peer as a server.
#include <windows.h>
#include <string>
#include <vector>

namespace vmwproto {

typedef std::vector<unsigned char> Bytes;

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

std::string Hex(const Bytes& bytes);
bool FromHex(const std::string& text, Bytes& bytes);

// SHA-256 of a buffer, and of a whole file (false when it cannot be read).
Bytes Sha256(const void* data, size_t size);
bool Sha256File(const std::wstring& path, Bytes& digest, ULONGLONG& length);
Bytes HmacSha256(const Bytes& key, const Bytes& message);
// PBKDF2-HMAC-SHA-256, 32 bytes.
Bytes DeriveKey(const std::string& passwordUtf8, const Bytes& salt, DWORD rounds);
// The login proof: HMAC-SHA-256 under the key of the nonce followed by the user name.
Bytes LoginProof(const Bytes& key, const Bytes& nonce, const std::string& userUtf8);
Bytes RandomBytes(size_t count);

// Percent-encoding of one path component or query value (unreserved characters stay).
std::string PercentEncode(const std::string& utf8);
bool PercentDecode(const std::string& text, std::string& utf8);

// A plain name: not empty, at most 255 characters, no separators, ':', control characters,
// "." or "..". Machine and file names must be plain on both ends.
bool IsPlainName(const std::wstring& name);

// "host", "host:port", "[v6]" or "[v6]:port"; false for an empty host or a bad port.
bool ParseServer(const std::wstring& server, std::wstring& host, DWORD& port, DWORD defaultPort);

// Reads "key=value" lines; the value of a key, or empty.
std::string LineValue(const std::string& body, const std::string& key);

// Overwrites a text's characters before it is freed.
void Wipe(std::string& text);
void Wipe(std::wstring& text);

} // namespace vmwproto
