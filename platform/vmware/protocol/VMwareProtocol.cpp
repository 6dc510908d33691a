// The shared computations of the plug-in's wire protocol.
#include "VMwareProtocol.h"

#include <bcrypt.h>

namespace vmwproto {

namespace {

// Computes the hashes, encodings and checks of the wire protocol, with the cryptography done by
// Windows CNG. Hash does the one-shot SHA-256 work and becomes an HMAC when a key pointer is
// given; its output is fixed at 32 bytes, so it suits only algorithms of that size. LoginProof
// reaches it through HmacSha256, using a key such as DeriveKey makes. The functions that return
// bytes report failure by an empty result, so callers must check for one, while the parsers return
// false and may leave partial output behind.
bool Hash(LPCWSTR algorithm, const Bytes* key, const void* data, size_t size, Bytes& out)
{
    BCRYPT_ALG_HANDLE alg = NULL;
    if (BCryptOpenAlgorithmProvider(&alg, algorithm, NULL, key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0) != 0)
        return false;
    BCRYPT_HASH_HANDLE h = NULL;
    bool ok = false;
    out.assign(32, 0);
    PUCHAR keyBytes = key && !key->empty() ? const_cast<PUCHAR>(key->data()) : NULL;
    if (BCryptCreateHash(alg, &h, NULL, 0, keyBytes, key ? static_cast<ULONG>(key->size()) : 0, 0) == 0) {
        ok = BCryptHashData(h, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0) == 0 &&
             BCryptFinishHash(h, out.data(), static_cast<ULONG>(out.size()), 0) == 0;
        BCryptDestroyHash(h);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

} // namespace

std::string ToUtf8(const std::wstring& text)
{
    // The conversion call fails on a length of zero, so an empty text is answered here.
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// Writes lower-case digits, high half first, so 0xAF becomes "af". Backup compares the result with
// the server's hash as text, so the case matters.
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Takes digits of either case; "4F" gives 4 * 16 + 15 = 79. An empty text succeeds with no bytes,
// and a bad digit leaves the bytes decoded before it in the output.
bool FromHex(const std::string& text, Bytes& bytes)
{
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

Bytes Sha256(const void* data, size_t size)
{
    Bytes out;
    if (!Hash(BCRYPT_SHA256_ALGORITHM, nullptr, data, size, out))
        out.clear();
    return out;
}

// Reads in pieces of 256 KB, so memory use does not grow with the file. The length counts the
// bytes that were hashed, so both results describe the same data; neither may be used after false.
bool Sha256File(const std::wstring& path, Bytes& digest, ULONGLONG& length)
{
    // Sharing for reading only makes the open fail while another handle has the file open for
    // writing.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    BCRYPT_ALG_HANDLE alg = NULL;
    BCRYPT_HASH_HANDLE h = NULL;
    bool ok = BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, NULL, 0) == 0 &&
              BCryptCreateHash(alg, &h, NULL, 0, NULL, 0, 0) == 0;
    length = 0;
    std::vector<unsigned char> buffer(256 * 1024);
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(f, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes marks the end. An empty file therefore succeeds with
        // length 0 and the hash of no data.
        if (got == 0)
            break;
        length += got;
        ok = BCryptHashData(h, buffer.data(), got, 0) == 0;
    }
    digest.assign(32, 0);
    if (ok)
        ok = BCryptFinishHash(h, digest.data(), 32, 0) == 0;
    // Both handles start as null, so this cleanup also fits a setup that failed halfway. The hash
    // goes before its provider.
    if (h)
        BCryptDestroyHash(h);
    if (alg)
        BCryptCloseAlgorithmProvider(alg, 0);
    CloseHandle(f);
    return ok;
}

Bytes HmacSha256(const Bytes& key, const Bytes& message)
{
    Bytes out;
    if (!Hash(BCRYPT_SHA256_ALGORITHM, &key, message.data(), message.size(), out))
        out.clear();
    return out;
}

Bytes DeriveKey(const std::string& passwordUtf8, const Bytes& salt, DWORD rounds)
{
    Bytes key(32, 0);
    BCRYPT_ALG_HANDLE alg = NULL;
    // The PBKDF2 call needs a provider opened for HMAC, hence the flag.
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, NULL, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
        return Bytes();
    const NTSTATUS st = BCryptDeriveKeyPBKDF2(alg, reinterpret_cast<PUCHAR>(const_cast<char*>(passwordUtf8.data())),
                                              static_cast<ULONG>(passwordUtf8.size()), const_cast<PUCHAR>(salt.data()),
                                              static_cast<ULONG>(salt.size()), rounds, key.data(), 32, 0);
    BCryptCloseAlgorithmProvider(alg, 0);
    if (st != 0)
        key.clear();
    return key;
}

// The nonce comes first and the user name second, with no separator; the other end must join them
// the same way or the proofs differ.
Bytes LoginProof(const Bytes& key, const Bytes& nonce, const std::string& userUtf8)
{
    Bytes message = nonce;
    message.insert(message.end(), userUtf8.begin(), userUtf8.end());
    return HmacSha256(key, message);
}

Bytes RandomBytes(size_t count)
{
    Bytes out(count, 0);
    // The system-preferred generator requires a null algorithm handle.
    if (BCryptGenRandom(NULL, out.data(), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        out.clear();
    return out;
}

// Works on bytes, so a character of two UTF-8 bytes becomes two groups: é gives %C3%A9. A slash is
// encoded too, which keeps a name within one path component.
std::string PercentEncode(const std::string& utf8)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool PercentDecode(const std::string& text, std::string& utf8)
{
    utf8.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            utf8 += text[i];
            continue;
        }
        Bytes b;
        // Both digits must exist: in "a%4" the sign is at 1, and 1 + 2 >= 3 refuses it.
        if (i + 2 >= text.size() || !FromHex(text.substr(i + 1, 2), b))
            return false;
        utf8 += static_cast<char>(b[0]);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return true;
}

bool IsPlainName(const std::wstring& name)
{
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..")
        return false;
    // Separators would let a name joined to a folder lead elsewhere, and a colon could name a
    // drive or an alternate stream.
    for (wchar_t c : name)
        if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == 0x7F)
            return false;
    return true;
}

// "[::1]:8443" gives host ::1 and port 8443. Without brackets the first colon ends the host, so a
// bare "::1" has an empty host and is refused.
bool ParseServer(const std::wstring& server, std::wstring& host, DWORD& port, DWORD defaultPort)
{
    host.clear();
    port = defaultPort;
    std::wstring rest;
    if (!server.empty() && server[0] == L'[') {
        const size_t close = server.find(L']');
        if (close == std::wstring::npos)
            return false;
        host = server.substr(1, close - 1);
        rest = server.substr(close + 1);
        if (!rest.empty() && rest[0] != L':')
            return false;
    } else {
        const size_t colon = server.find(L':');
        // Without a colon the position is npos, and substr takes the whole text.
        host = server.substr(0, colon);
        if (colon != std::wstring::npos)
            rest = server.substr(colon);
    }
    if (host.empty())
        return false;
    for (wchar_t c : host)
        if (c <= L' ' || c == L'/' || c == L'\\' || c == L'?' || c == L'#' || c == L'@')
            return false;
    if (!rest.empty()) {
        const std::wstring digits = rest.substr(1);
        // Five digits keep the number below 100000, so it cannot overflow before the range test.
        if (digits.empty() || digits.size() > 5)
            return false;
        DWORD value = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9')
                return false;
            value = value * 10 + static_cast<DWORD>(c - L'0');
        }
        if (value == 0 || value > 65535)
            return false;
        port = value;
    }
    return true;
}

// The first matching line wins. The equals sign must follow the key at once, so "salt" does not
// match "salty=1". A missing key and an empty value look the same to the caller.
std::string LineValue(const std::string& body, const std::string& key)
{
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return std::string();
}

void Wipe(std::string& text)
{
    // SecureZeroMemory is not optimised away, as a plain memset before the clear could be.
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size());
    text.clear();
}

void Wipe(std::wstring& text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

} // namespace vmwproto
