/*
 * Turns error codes into one line of text that holds the code in hexadecimal and, where Windows
 * has one, its message. The text functions differ in whether they convert the code to an HRESULT
 * first and in which message tables they search, and they share one formatting helper. Message
 * buffers are allocated by the system and freed on both the normal and the exceptional path.
 */
#include "ErrorHandler/ErrorText.h"
#include "Strings/tstring.h"

namespace {

std::wstring FormatWithText(DWORD code, const wchar_t* text)
{
    tstring out;
    if (text)
        FormatTString(out, L"error = 0x%08lX, %s", code, text);
    else
        FormatTString(out, L"error = 0x%08lX", code);
    return out;
}

} // namespace

DWORD Win32ToHResult(DWORD code)
{
    // The comparison is signed: 5 becomes 0x80070005, while 0x80004005 is negative as a LONG and
    // stays as it is.
    if (static_cast<LONG>(code) > 0)
        return (code & 0xFFFF) | 0x80070000;
    return code;
}

std::wstring FormatErrorText(DWORD code)
{
    wchar_t* text = NULL;
    // With the allocate flag the system stores a pointer to its own buffer in text, hence the cast
    // of the address; LocalFree must release it.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   NULL, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t*>(&text), 0, NULL);
    std::wstring result;
    try {
        result = FormatWithText(code, n && text ? text : NULL);
    } catch (...) {
        if (text)
            LocalFree(text);
        throw;
    }
    if (text)
        LocalFree(text);
    return result;
}

std::wstring GetErrorText(DWORD code)
{
    return FormatErrorText(Win32ToHResult(code));
}

std::wstring GetLastErrorText()
{
    // The code is not converted here, so error 5 is shown as 0x00000005.
    return FormatErrorText(GetLastError());
}

std::wstring GetNtStatusText(DWORD code)
{
    code = Win32ToHResult(code);
    HMODULE ntdll = LoadLibraryW(L"NTDLL.DLL");
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM;
    // With both flags set, NTDLL's table is searched first and the system's after it.
    if (ntdll)
        flags |= FORMAT_MESSAGE_FROM_HMODULE;
    wchar_t* text = NULL;
    const DWORD n = FormatMessageW(flags, ntdll, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<wchar_t*>(&text), 0, NULL);
    std::wstring result;
    try {
        result = FormatWithText(code, n && text ? text : NULL);
    } catch (...) {
        if (text)
            LocalFree(text);
        if (ntdll)
            FreeLibrary(ntdll);
        throw;
    }
    if (text)
        LocalFree(text);
    if (ntdll)
        FreeLibrary(ntdll);
    return result;
}
