#pragma once
// The foundation library's wide string and its printf-style builders.
// Formats follow the Windows C runtime's wide printf rules (%s is a wide string, %I64u is 64-bit).
#include <string>

typedef std::wstring tstring;

// A tstring of a NUL-terminated wide text; null gives the empty string.
tstring MakeTString(const wchar_t* text);

// Replaces target with the formatted text. Raises PreconditionFailed0 for a null format and
// BufferTooSmall (8192) for a result of 8192 characters or more; target is unchanged then.
void FormatTString(tstring& target, const wchar_t* format, ...);

// As FormatTString, appending to target.
void AppendFormatTString(tstring& target, const wchar_t* format, ...);

// The va_list forms behind the two above; args is not consumed (it is copied for every attempt).
void FormatTStringV(tstring& target, const wchar_t* format, va_list args);
void AppendFormatTStringV(tstring& target, const wchar_t* format, va_list args);

// The runtime's own counted wide formatter: the count of characters written, or -1 when the
// text does not fit in size characters. Never a C99 replacement.
int VyxFormatCounted(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

// An elapsed time as every program of the product shows it: hours, minutes and seconds
// ("0:00:04", "1:02:05", "25:01:01"), the minutes and seconds always two digits.
tstring FormatElapsedTime(unsigned long seconds);
