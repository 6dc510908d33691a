/*
 * Each helper asks Windows for the converted size, then fills a buffer of exactly that size; empty
 * or unconvertible text gives an empty string.
 */
#pragma once
// UTF-8 conversion for the library's own calls into the support library, which speaks UTF-8.
#include <afx.h>
#include <windows.h>
#include <string>
#include <string.h>
#include <vector>
#include <wchar.h>

namespace jobscript_text {

inline std::string ToUtf8(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    const int length = static_cast<int>(wcslen(text));
    // The explicit length keeps the terminator out of the count: L"é" gives n = 2.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, NULL, NULL);
    return out;
}

// Unlike in ToUtf8, text must not be null, as strlen reads it at once.
inline CString FromUtf8(const char* text)
{
    const int length = static_cast<int>(strlen(text));
    if (length == 0)
        return CString();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, length, NULL, 0);
    if (n <= 0)
        return CString();
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), n);
    // The buffer has no terminator, so the length must be passed.
    return CString(wide.data(), n);
}

} // namespace jobscript_text
