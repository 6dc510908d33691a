#include "FilterMatch.h"

#include <windows.h>
#include <string>
#include <vector>

namespace {

inline bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Letters are folded in the single-byte range only, as stored masks expect.
inline wchar_t FoldCase(wchar_t c)
{
    if (c < 0x100) {
        wchar_t s[2] = {c, 0};
        CharLowerBuffW(s, 1);
        return s[0];
    }
    return c;
}

// The first segment of a text: up to the next separator or the end.
std::wstring FirstSegment(const wchar_t* text)
{
    const wchar_t* end = text;
    while (*end && !IsSeparator(*end))
        ++end;
    return std::wstring(text, end);
}

bool MatchFrom(const wchar_t* path, const wchar_t* pattern);

} // namespace

bool WildcardMatch(const wchar_t* name, const wchar_t* mask)
{
    if (!name || !mask)
        return false;
    const wchar_t* starMask = NULL;  // position after the last '*' seen
    const wchar_t* starName = NULL;  // where that '*' began to match
    while (*name) {
        if (*mask == L'*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == L'?' || (*mask && FoldCase(*mask) == FoldCase(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == L'*')
        ++mask;
    return *mask == L'\0';
}

void TrimBlanks(wchar_t* text)
{
    if (!text)
        return;
    wchar_t* start = text;
    while (*start == L' ')
        ++start;
    size_t len = wcslen(start);
    while (len > 0 && start[len - 1] == L' ')
        --len;
    if (start != text)
        wmemmove(text, start, len);
    text[len] = L'\0';
}

bool MatchMaskList(const wchar_t* name, const wchar_t* maskList)
{
    if (!name || !maskList)
        return false;
    const size_t limit = 4096;
    std::vector<wchar_t> upperName(limit + 1, 0), upperList(limit + 1, 0);
    wcsncpy(upperName.data(), name, limit);
    wcsncpy(upperList.data(), maskList, limit);
    CharUpperBuffW(upperName.data(), static_cast<DWORD>(wcslen(upperName.data())));
    CharUpperBuffW(upperList.data(), static_cast<DWORD>(wcslen(upperList.data())));

    wchar_t* mask = upperList.data();
    for (;;) {
        wchar_t* end = mask;
        while (*end && *end != L',' && *end != L';')
            ++end;
        const bool last = *end == L'\0';
        *end = L'\0';
        TrimBlanks(mask);
        if (*mask && WildcardMatch(upperName.data(), mask))
            return true;
        if (last)
            return false;
        mask = end + 1;
    }
}

bool MatchPathSegment(const wchar_t* path, const wchar_t* pattern)
{
    if (pattern[0] == L':' && pattern[1] == L'?')
        return true;
    return WildcardMatch(FirstSegment(path).c_str(), FirstSegment(pattern).c_str());
}

const wchar_t* SkipPathSegment(const wchar_t* position)
{
    while (*position && !IsSeparator(*position))
        ++position;
    if (*position)
        ++position;
    return position;
}

namespace {

inline bool IsAnySegments(const wchar_t* pattern)
{
    return pattern[0] == L':' && pattern[1] == L'*' && (pattern[2] == L'\0' || IsSeparator(pattern[2]));
}

bool MatchFrom(const wchar_t* path, const wchar_t* pattern)
{
    if (*pattern == L'\0')
        return true;
    while (*path) {
        if (IsAnySegments(pattern)) {
            pattern = SkipPathSegment(pattern);
            for (;;) {
                if (*path == L'\0')
                    return false;
                if (MatchFrom(path, pattern))
                    return true;
                path = SkipPathSegment(path);
            }
        }
        if (!MatchPathSegment(path, pattern))
            return false;
        path = SkipPathSegment(path);
        pattern = SkipPathSegment(pattern);
        if (*pattern == L'\0')
            break;
    }
    return *pattern == L'\0';
}

} // namespace

bool MatchPathPattern(const wchar_t* path, const wchar_t* pattern)
{
    if (!pattern || *pattern == L'\0')
        return true;
    if (!path)
        return false;
    return MatchFrom(path, pattern);
}
