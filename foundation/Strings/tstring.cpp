// Formats wide text in at most two attempts, a 1024-character stack buffer first and an
// 8192-character heap buffer second, and raises when neither holds the result. The public
// formatters differ only in replacing or appending and in how they receive their arguments;
// FormatInto does the work for them all.
#define KEST_THIS_FILE L"..\\Strings\\tstring"
#include "Strings/tstring.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <cstdarg>
#include <memory>
#include <stdio.h>
#include <wchar.h>

int VyxFormatCounted(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    // msvcrt's _vsnwprintf: Microsoft's format rules, -1 when the text (with or without its
    // terminator) does not fit. libstdc++ switches on mingw's C99 printf for the unprefixed names;
    // the underscored name stays the runtime's own.
    va_list copy;
    va_copy(copy, args);
    const int n = _vsnwprintf(buffer, size, format, copy);
    va_end(copy);
    // A count equal to size means the text filled the buffer and left no room for its terminator,
    // so with size 1024 the longest accepted text is 1023 characters.
    if (n < 0 || static_cast<size_t>(n) >= size)
        return -1;
    return n;
}

namespace {

void FormatInto(tstring& target, bool append, const wchar_t* format, va_list args)
{
    KEST_PRECONDITION(format != NULL);

    wchar_t first[1024];
    int n = VyxFormatCounted(first, 1024, format, args);
    if (n >= 0) {
        // The target changes only after the whole text exists, so an argument may point into the
        // target itself.
        if (append)
            target.append(first, n);
        else
            target.assign(first, n);
        return;
    }

    const size_t secondSize = 8192;
    std::unique_ptr<wchar_t[]> second(new wchar_t[secondSize]);
    n = VyxFormatCounted(second.get(), secondSize, format, args);
    if (n >= 0) {
        if (append)
            target.append(second.get(), n);
        else
            target.assign(second.get(), n);
        return;
    }
    second.reset();
    KEST_RAISE(KestException::BufferTooSmall(static_cast<long>(secondSize)));
}

} // namespace

tstring MakeTString(const wchar_t* text)
{
    return text ? tstring(text) : tstring();
}

void FormatTStringV(tstring& target, const wchar_t* format, va_list args)
{
    FormatInto(target, false, format, args);
}

void AppendFormatTStringV(tstring& target, const wchar_t* format, va_list args)
{
    FormatInto(target, true, format, args);
}

void FormatTString(tstring& target, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // va_end has to run in the function that called va_start, also when FormatInto raises; hence
    // the catch and rethrow.
    try {
        FormatInto(target, false, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void AppendFormatTString(tstring& target, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    try {
        FormatInto(target, true, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

tstring FormatElapsedTime(unsigned long seconds)
{
    tstring text;
    // 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05"; the hours
    // are not wrapped at 24.
    FormatTString(text, L"%lu:%.2lu:%.2lu", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}
