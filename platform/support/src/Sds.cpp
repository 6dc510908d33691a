// Engine selection paths and the text form of engine identifiers.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Returns 0 to 15, or -1 for any other character, so a caller can test for a negative result
// before combining digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "\\server" or "\\server\" alone (after any long-path prefix).
bool IsServerOnly(const std::string& rest)
{
    // Trailing separators are dropped first: "server\" leaves "server" and is true, "server\share"
    // still has a separator inside and is false, and a bare "\\" leaves nothing and is false.
    size_t end = rest.size();
    while (end > 0 && IsSeparator(rest[end - 1]))
        --end;
    if (end == 0)
        return false;
    for (size_t i = 0; i < end; ++i)
        if (IsSeparator(rest[i]))
            return false;
    return true;
}

} // namespace

DWORD SdsGetPathType(const char* path, DWORD* type)
{
    if (!path || !*path || !type)
        return ERROR_INVALID_PARAMETER;
    const std::string p(path);
    if (p.compare(0, 2, "::") == 0) {
        *type = SDS_PATH_DEVICE;
        return ERROR_SUCCESS;
    }
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        std::string rest = p.substr(2);
        // The prefix must go before the server test, or its own backslash would make
        // "\\?\UNC\server" look like a server with a share. With "UNC\" removed too, "server"
        // remains and the path is classed as a server.
        if (rest.compare(0, 2, "?\\") == 0 || rest.compare(0, 2, ".\\") == 0) {
            rest = rest.substr(2);
            if (_strnicmp(rest.c_str(), "UNC\\", 4) == 0)
                rest = rest.substr(4);
            else {
                *type = SDS_PATH_FILESYSTEM;  // "\\?\C:\..." and device paths
                return ERROR_SUCCESS;
            }
        }
        *type = IsServerOnly(rest) ? SDS_PATH_SERVER : SDS_PATH_FILESYSTEM;
        return ERROR_SUCCESS;
    }
    // "C:" and "C:\data" match, but "C:data" does not. That form, like a relative path, falls
    // through to the plug-in type below.
    if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == ':' && (p.size() == 2 || IsSeparator(p[2]))) {
        *type = SDS_PATH_FILESYSTEM;
        return ERROR_SUCCESS;
    }
    *type = SDS_PATH_PLUGIN;
    return ERROR_SUCCESS;
}

DWORD SdsVariantToString(const SdsId* id, char* out, DWORD size)
{
    if (!id || !out)
        return ERROR_INVALID_PARAMETER;
    static const char digits[] = "0123456789abcdef";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(id);
    std::string text;
    // Bytes are written in memory order, high half first, so 0x3F becomes "3f". The buffer needs 2
    // * sizeof(SdsId) + 1 characters, and CopyOut reports one that is too small.
    for (size_t i = 0; i < sizeof(SdsId); ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return vyxsup::CopyOut(text, out, size);
}

DWORD SdsStringToVariant(const char* text, SdsId* out)
{
    if (!text || !out)
        return ERROR_INVALID_PARAMETER;
    std::string t(text);
    const size_t first = t.find_first_not_of(" \t");
    const size_t last = t.find_last_not_of(" \t");
    // Text of blanks alone has no first character to keep and becomes empty, which the length test
    // then refuses. For "  ab" first is 2 and last is 3, so 2 characters are kept.
    t = first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
    if (t.size() != 2 * sizeof(SdsId))
        return ERROR_INVALID_DATA;
    // Digits are gathered in a local array so that a bad one near the end leaves *out untouched.
    unsigned char bytes[sizeof(SdsId)];
    for (size_t i = 0; i < sizeof(SdsId); ++i) {
        const int high = HexValue(t[2 * i]);
        const int low = HexValue(t[2 * i + 1]);
        if (high < 0 || low < 0)
            return ERROR_INVALID_DATA;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    memcpy(out, bytes, sizeof(SdsId));
    return ERROR_SUCCESS;
}

DWORD SvcCompareVariant(const SdsId* a, const SdsId* b, int* result)
{
    if (!a || !b || !result)
        return ERROR_INVALID_PARAMETER;
    // Compares unsigned bytes from the first on, which is the same order as that of the texts
    // SdsVariantToString makes. Only the sign of memcmp's result is defined, hence the mapping to
    // -1, 0 or 1.
    const int c = memcmp(a, b, sizeof(SdsId));
    *result = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return ERROR_SUCCESS;
}
