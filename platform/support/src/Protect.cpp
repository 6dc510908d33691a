// The enciphered form of secret profile values: the Windows data-protection API at machine scope
// (so that the service and every user program of the machine can read them back). Written as
// "dp2:" and, in base 64, the blob's length (4 bytes, low byte first), the blob and a keyed
// checksum (HMAC-SHA256 with the machine's checksum key) over the length and the blob. A value is
// handed to the platform only when its checksum holds, so that a damaged or forged value is
// refused and never reaches the platform's parser. Values of the earlier form "dp1:" (the blob
// alone) are read when the blob's own framing is whole.
#include "Protect.h"

#include <wincrypt.h>
#include <bcrypt.h>
#include <string.h>
#include <vector>

namespace vyxsup {

namespace {

const char kPrefix[] = "dp2:";
const char kEarlierPrefix[] = "dp1:";
const size_t kChecksumSize = 32;
const size_t kKeySize = 32;
const wchar_t kKeyPath[] = L"SOFTWARE\\Zelqtek\\Zelq Online Backup";
const wchar_t kKeyValue[] = L"SecretChecksumKey";
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const BYTE* data, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const unsigned v = (data[i] << 16) | ((i + 1 < size ? data[i + 1] : 0) << 8) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[v & 63] : '=';
    }
    return out;
}

int Digit(char c)
{
    const char* p = strchr(kAlphabet, c);
    return (p && c) ? static_cast<int>(p - kAlphabet) : -1;
}

bool Unbase64(const std::string& text, std::string& out)
{
    if (text.size() % 4 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        int d[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                d[k] = 0;
                ++pad;
            } else if (pad) {
                return false;  // data after padding
            } else if ((d[k] = Digit(c)) < 0) {
                return false;
            }
        }
        const unsigned v = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
        out += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2)
            out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1)
            out += static_cast<char>(v & 0xFF);
    }
    return true;
}

// The machine's checksum key: random, made by the first program that needs it (one at a time).
bool ChecksumKey(std::string& key)
{
    HANDLE mutex = CreateMutexW(NULL, FALSE, L"Global\\Zelqtek.Zelq Online Backup.SecretChecksumKey");
    if (mutex)
        WaitForSingleObject(mutex, 10000);
    bool ok = false;
    HKEY hkey = NULL;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, NULL, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY,
                        NULL, &hkey, NULL) == ERROR_SUCCESS ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &hkey) == ERROR_SUCCESS) {
        BYTE value[kKeySize];
        DWORD size = sizeof(value), type = 0;
        if (RegQueryValueExW(hkey, kKeyValue, NULL, &type, value, &size) == ERROR_SUCCESS && type == REG_BINARY &&
            size == kKeySize) {
            ok = true;
        } else if (BCryptGenRandom(NULL, value, sizeof(value), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0 &&
                   RegSetValueExW(hkey, kKeyValue, 0, REG_BINARY, value, sizeof(value)) == ERROR_SUCCESS) {
            ok = true;
        }
        if (ok)
            key.assign(reinterpret_cast<const char*>(value), kKeySize);
        SecureZeroMemory(value, sizeof(value));
        RegCloseKey(hkey);
    }
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return ok;
}

bool Checksum(const std::string& data, std::string& sum)
{
    std::string key;
    if (!ChecksumKey(key))
        return false;
    BCRYPT_ALG_HANDLE algorithm = NULL;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, NULL, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
        return false;
    BCRYPT_HASH_HANDLE hash = NULL;
    UCHAR out[kChecksumSize];
    bool ok = BCryptCreateHash(algorithm, &hash, NULL, 0, reinterpret_cast<PUCHAR>(&key[0]),
                               static_cast<ULONG>(key.size()), 0) == 0;
    ok = ok && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                              static_cast<ULONG>(data.size()), 0) == 0;
    ok = ok && BCryptFinishHash(hash, out, sizeof(out), 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    SecureZeroMemory(&key[0], key.size());
    if (ok)
        sum.assign(reinterpret_cast<const char*>(out), sizeof(out));
    return ok;
}

std::string LengthBytes(size_t size)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return out;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The blob of a stored value whose checksum holds.
bool CheckedBlob(const std::string& framed, std::string& blob)
{
    if (framed.size() <= 4 + kChecksumSize)
        return false;
    size_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(framed[static_cast<size_t>(i)]);
    if (length != framed.size() - 4 - kChecksumSize)
        return false;
    std::string sum;
    if (!Checksum(framed.substr(0, 4 + length), sum) || !SameBytes(sum, framed.substr(4 + length)))
        return false;
    blob = framed.substr(4, length);
    return true;
}

// The framing of a data-protection blob of the earlier form: a version and the provider, the
// master key, flags, the description and the cipher, then (in either of the two orders the
// platform writes) the salt, the keys and the hash, the enciphered data and the signature, as
// 32-bit values and length-prefixed parts that fill the blob exactly; the data a whole number of
// cipher blocks and not all zeros.
bool IsWholeEarlierBlob(const std::string& blob)
{
    // D: a 32-bit value, G: 16 bytes, P: a part; the data is the part after the first six
    // elements of the tail.
    static const char* const kTails[] = {"PPDDPPP", "PDDDPPP"};
    for (const char* tail : kTails) {
        const std::string layout = std::string("DGDGDPDD") + tail;
        size_t at = 0, dataStart = 0, dataLength = 0, element = 0;
        bool whole = true;
        for (char kind : layout) {
            const size_t left = blob.size() - at;
            if (kind == 'G') {
                whole = left >= 16;
                at += whole ? 16 : 0;
            } else {
                whole = left >= 4;
                DWORD v = 0;
                for (int i = 3; whole && i >= 0; --i)
                    v = (v << 8) | static_cast<unsigned char>(blob[at + static_cast<size_t>(i)]);
                at += whole ? 4 : 0;
                if (whole && kind == 'P') {
                    whole = blob.size() - at >= v;
                    if (whole && element == 8 + 5) {
                        dataStart = at;
                        dataLength = v;
                    }
                    at += whole ? v : 0;
                }
            }
            if (!whole)
                break;
            ++element;
        }
        if (!whole || at != blob.size() || dataLength == 0 || dataLength % 8 != 0)
            continue;
        for (size_t i = dataStart; i < dataStart + dataLength; ++i)
            if (blob[i] != 0)
                return true;
    }
    return false;
}

} // namespace

DWORD ProtectText(const std::string& plain, std::string& stored)
{
    if (plain.empty()) {
        stored.clear();
        return ERROR_SUCCESS;
    }
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
    in.cbData = static_cast<DWORD>(plain.size());
    DATA_BLOB out = {0, NULL};
    if (!CryptProtectData(&in, L"", NULL, NULL, NULL,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return GetLastError();
    std::string framed = LengthBytes(out.cbData) + std::string(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    std::string sum;
    if (!Checksum(framed, sum))
        return ERROR_INVALID_FUNCTION;
    framed += sum;
    stored = kPrefix + Base64(reinterpret_cast<const BYTE*>(framed.data()), framed.size());
    return ERROR_SUCCESS;
}

DWORD UnprotectText(const std::string& stored, std::string& plain)
{
    if (stored.empty()) {
        plain.clear();
        return ERROR_SUCCESS;
    }
    const size_t prefixLength = sizeof(kPrefix) - 1;
    std::string blob, framed;
    if (stored.compare(0, prefixLength, kPrefix) == 0) {
        if (!Unbase64(stored.substr(prefixLength), framed) || !CheckedBlob(framed, blob))
            return ERROR_INVALID_DATA;
    } else if (stored.compare(0, prefixLength, kEarlierPrefix) == 0) {
        if (!Unbase64(stored.substr(prefixLength), blob) || !IsWholeEarlierBlob(blob))
            return ERROR_INVALID_DATA;
    } else {
        return ERROR_INVALID_DATA;
    }
    DATA_BLOB in;
    in.pbData = reinterpret_cast<BYTE*>(&blob[0]);
    in.cbData = static_cast<DWORD>(blob.size());
    DATA_BLOB out = {0, NULL};
    if (!CryptUnprotectData(&in, NULL, NULL, NULL, NULL, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return ERROR_INVALID_DATA;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return ERROR_SUCCESS;
}

void WipeText(std::string& text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size());
    text.clear();
}

} // namespace vyxsup
