#include "FilterMatch.h"

#include <windows.h>
#include <algorithm>
#include <string>
#include "ScriptFields.h"

namespace {

using jobscript_fields::IsSeparator;

// Letters are folded in the single-byte range only, as stored masks expect: as the system lowers
// them, looked up in a table the system filled once (a call per letter would cost a walk of many
// files more than its listing).
inline wchar_t FoldCase(wchar_t c)
{
    struct Table
    {
        wchar_t lower[0x100];
        Table()
        {
            for (unsigned int i = 0; i < 0x100; ++i)
                lower[i] = static_cast<wchar_t>(i);
            CharLowerBuffW(lower, 0x100);
        }
    };
    static const Table table;
    return c < 0x100 ? table.lower[c] : c;
}

// Where the segment of a text that starts here ends: at the next separator or the end.
const wchar_t* SegmentEnd(const wchar_t* text)
{
    while (*text && !IsSeparator(*text))
        ++text;
    return text;
}

// WildcardMatch over the characters [name, nameEnd) and [mask, maskEnd).
bool WildcardMatchRange(const wchar_t* name, const wchar_t* nameEnd, const wchar_t* mask, const wchar_t* maskEnd)
{
    const wchar_t* starMask = NULL;  // position after the last '*' seen
    const wchar_t* starName = NULL;  // where that '*' began to match
    while (name < nameEnd) {
        if (mask < maskEnd && *mask == L'*') {
            starMask = ++mask;
            starName = name;
        } else if (mask < maskEnd && (*mask == L'?' || FoldCase(*mask) == FoldCase(*name))) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (mask < maskEnd && *mask == L'*')
        ++mask;
    return mask == maskEnd;
}

bool MatchFrom(const wchar_t* path, const wchar_t* pattern);

} // namespace

bool WildcardMatch(const wchar_t* name, const wchar_t* mask)
{
    if (!name || !mask)
        return false;
    return WildcardMatchRange(name, name + wcslen(name), mask, mask + wcslen(mask));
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
    std::wstring upperName(name, std::min<size_t>(wcslen(name), limit)), upperList(maskList, std::min<size_t>(wcslen(maskList), limit));
    if (!upperName.empty())
        CharUpperBuffW(&upperName[0], static_cast<DWORD>(upperName.size()));
    if (upperList.empty())
        return false;
    CharUpperBuffW(&upperList[0], static_cast<DWORD>(upperList.size()));

    wchar_t* mask = &upperList[0];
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
    return WildcardMatchRange(path, SegmentEnd(path), pattern, SegmentEnd(pattern));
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

bool MayMatchBelow(const wchar_t* folder, const wchar_t* pattern)
{
    if (!pattern || *pattern == L'\0' || !folder || *folder == L'\0' || IsSeparator(folder[wcslen(folder) - 1]))
        return true;
    // As MatchFrom goes over the folder's part of such a path, up to the first ":*".
    const wchar_t* path = folder;
    while (*path) {
        if (IsAnySegments(pattern))
            return true;
        if (!MatchPathSegment(path, pattern))
            return false;
        path = SkipPathSegment(path);
        pattern = SkipPathSegment(pattern);
        if (*pattern == L'\0')
            return true;  // the folder matches, and so does everything in it
    }
    return true;
}
