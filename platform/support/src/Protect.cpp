// The enciphered form of secret profile values: the Windows data-protection API at machine scope
// (so that the service and every user program of the machine can read them back), written as
// "dp1:" followed by the blob in base 64.
#include "Protect.h"

#include <wincrypt.h>
#include <string.h>

namespace vyxsup {

namespace {

const char kPrefix[] = "dp1:";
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
    stored = kPrefix + Base64(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return ERROR_SUCCESS;
}

DWORD UnprotectText(const std::string& stored, std::string& plain)
{
    if (stored.empty()) {
        plain.clear();
        return ERROR_SUCCESS;
    }
    const size_t prefixLength = sizeof(kPrefix) - 1;
    std::string blob;
    if (stored.compare(0, prefixLength, kPrefix) != 0 || !Unbase64(stored.substr(prefixLength), blob) ||
        blob.empty())
        return ERROR_INVALID_DATA;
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
