// UTF-8 conversion and the library's printf.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace vyxsup {

// Converts text between UTF-8 and UTF-16, folds letter case and formats printf-style text with an
// extra %y conversion. The helpers inside the namespace work on std strings; the functions after
// it wrap them for callers that bring fixed buffers. Each wrapper that fills a buffer builds the
// whole result first and copies it only when it fits with its terminator, so text is never cut
// short: a result that is too long leaves an empty string and returns NULL or -1.
std::wstring Utf8ToWide(const char* text, size_t length)
{
    if (!text || length == 0)
        return std::wstring();
    // The first call only measures. The length is passed explicitly, so n counts no terminator and
    // the string gets exactly n characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), NULL, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n);
    return out;
}

std::string WideToUtf8(const wchar_t* text, size_t length)
{
    if (!text || length == 0)
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, NULL, NULL);
    return out;
}

DWORD CopyOut(const std::string& text, char* out, DWORD size)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    // The terminator counts: "abc" needs a size of 4. On failure the buffer stays untouched, so
    // callers that promise an empty string must write it themselves.
    if (text.size() + 1 > size)
        return ERROR_INSUFFICIENT_BUFFER;
    memcpy(out, text.c_str(), text.size() + 1);
    return ERROR_SUCCESS;
}

static char LowerChar(char c)
{
    // Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
    // through intact.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text)
        c = LowerChar(c);
    return text;
}

std::wstring UpperWide(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Rewrites "%y" conversions into the runtime's own form; everything else passes unchanged.
static std::string TranslateFormat(const char* format)
{
    std::string out;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Collect one conversion: flags, width, precision, length, type.
        const char* start = p++;
        // The loop tests *p first because strchr also finds the terminating NUL and would run past
        // the end.
        while (*p && strchr("-+ #0123456789.*hlLIjzt", *p))
            ++p;
        // A format that ends inside a conversion is copied as it stands.
        if (!*p) {
            out.append(start);
            break;
        }
        // Flags and width before y are dropped: both "%y" and "%5y" print 5 as 0x00000005. The
        // argument is read as a long.
        if (*p == 'y')
            out += "0x%08lX";
        else
            out.append(start, static_cast<size_t>(p - start + 1));
    }
    return out;
}

bool FormatText(std::string& out, const char* format, va_list args)
{
    if (!format)
        return false;
    const std::string fmt = TranslateFormat(format);
    std::vector<char> buffer(1024);
    for (;;) {
        va_list copy;
        // Each attempt consumes its argument list, so a retry needs a fresh copy of args.
        va_copy(copy, args);
        // msvcrt's _vsnprintf: Microsoft's format rules; -1 when the text does not fit.
        const int n = _vsnprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
        va_end(copy);
        // A count equal to the buffer size means the text fitted without its terminator, so that
        // case is retried too.
        if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
            out.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // The buffer grows from 1024 through 4096 and 16384 to 65536 characters; a text that does
        // not fit the last size fails and leaves out unchanged.
        if (buffer.size() >= 65536)
            return false;
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace vyxsup

using namespace vyxsup;

DWORD SvcUnicodeSize(const wchar_t* text)
{
    return text ? static_cast<DWORD>(wcslen(text) + 1) : 1;
}

DWORD SvcUtf8Size(const char* text)
{
    // Counts bytes, which is enough room in wide characters: a two-byte letter gives 3 here and
    // needs 2 with its terminator.
    return text ? static_cast<DWORD>(strlen(text) + 1) : 1;
}

char* SvcUnicodeToUtf8(char* out, DWORD size, const wchar_t* text)
{
    if (!out || size == 0)
        return NULL;
    const std::string converted = text ? WideToUtf8(text, wcslen(text)) : std::string();
    if (CopyOut(converted, out, size) != ERROR_SUCCESS) {
        out[0] = '\0';
        return NULL;
    }
    return out;
}

wchar_t* SvcUtf8ToUnicode(wchar_t* out, DWORD size, const char* text)
{
    if (!out || size == 0)
        return NULL;
    const std::wstring converted = Utf8ToWide(text);
    if (converted.size() + 1 > size) {
        out[0] = L'\0';
        return NULL;
    }
    // Here size counts wide characters, while memcpy takes bytes.
    memcpy(out, converted.c_str(), (converted.size() + 1) * sizeof(wchar_t));
    return out;
}

int Txtvsprintf(char* out, size_t size, const char* format, va_list args)
{
    if (!out || size == 0)
        return -1;
    std::string text;
    if (!FormatText(text, format, args) || text.size() + 1 > size) {
        out[0] = '\0';
        return -1;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int Txtsprintf(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = Txtvsprintf(out, size, format, args);
    va_end(args);
    return n;
}
