/*
 * Thin helpers over the Win32 file, environment and text-conversion calls, plus a scoped data root
 * for a test. Failures come back as an empty or false result and not as an assertion, so an empty
 * string from a read can mean an empty file as well as one that could not be opened.
 * ScopedDataRoot builds on TempDir: the base class makes the folder before the variable is set,
 * and removes it after the destructor here has put the variable back.
 */
#include "TestFiles.h"
#include <windows.h>

namespace vyxtest {

namespace {

// Full drive paths take the long-path form, so that deep trees are read like short ones.
std::wstring Long(const std::wstring& path)
{
    // The prefix also turns off path normalisation, so a drive path must come with backslashes and
    // without "." or ".." parts. Relative and UNC paths pass unchanged.
    if (path.size() > 2 && path[1] == L':' && path.compare(0, 4, L"\\\\?\\") != 0)
        return L"\\\\?\\" + path;
    return path;
}

} // namespace

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop. A read error
    // ends it too, and what was read so far is returned.
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> ListNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() == L'\\')
        pattern.pop_back();
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Long(pattern + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0)
            names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

std::wstring GetEnv(const wchar_t* name)
{
    const DWORD n = GetEnvironmentVariableW(name, NULL, 0);
    if (n == 0)
        return std::wstring();
    // n counts the terminating null and got does not: a value of 3 characters gives n = 4 and got
    // = 3. If the variable grew between the calls, got is not below n and the result is empty.
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name, &value[0], n);
    value.resize(got < n ? got : 0);
    return value;
}

std::string U8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // With the length passed explicitly no terminating null is counted, so n is exactly the size
    // of the result.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

std::wstring FromU8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

ScopedDataRoot::ScopedDataRoot()
    : m_previous(GetEnv(L"VYX_DATA_ROOT")),
      m_wasSet(GetEnvironmentVariableW(L"VYX_DATA_ROOT", NULL, 0) != 0)
{
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", Path().c_str());
}

ScopedDataRoot::~ScopedDataRoot()
{
    // NULL removes the variable, which differs from leaving it set to an empty value; m_wasSet
    // keeps the two cases apart.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_wasSet ? m_previous.c_str() : NULL);
}

} // namespace vyxtest
