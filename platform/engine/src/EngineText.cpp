// Texts and paths of the engine.
#include "EngineText.h"
#include "VyxEngineCodes.h"
#include "ScriptRules.h"

#include <time.h>
#include <wchar.h>

namespace vyxeng {

// Converts and checks the texts that the engine exchanges with its callers, its databases and
// Windows. Caller texts come in through ReadText and, for object paths, go on to SplitObjectPath;
// texts go out through CopyOut, which cuts instead of failing. The folder functions pass plain
// absolute paths among themselves and add the "\\?\" prefix only for the Windows call itself.
// Apart from constant tables, no state is kept between calls.
std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

std::wstring FromUtf8(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    // The length -1 makes the count include the terminator: "abc" gives n = 4, and the result is
    // cut back to 3 below.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

DWORD ReadText(const wchar_t* text, size_t capacity, std::wstring& out, bool allowNull)
{
    if (!text) {
        if (!allowNull)
            return JBR_E_INVALID_ARGUMENT;
        out.clear();
        return ERROR_SUCCESS;
    }
    // The scan stops at capacity, so an unterminated field is not read past its end. With capacity
    // 512 the longest accepted text has 511 characters. On an error, out keeps its old value.
    const size_t n = wcsnlen(text, capacity);
    if (n >= capacity)
        return JBR_E_TEXT_TOO_LONG;
    out.assign(text, n);
    return ERROR_SUCCESS;
}

void CopyOut(wchar_t* buffer, size_t capacity, const std::wstring& text)
{
    if (!buffer || capacity == 0)
        return;
    // One place is kept for the terminator: with capacity 5, "abcdef" is copied as "abcd".
    const size_t n = text.size() < capacity ? text.size() : capacity - 1;
    wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
}

std::wstring FoldKey(const std::wstring& text)
{
    std::wstring key = text;
    FoldInPlace(key);
    return key;
}

void FoldInPlace(std::wstring& text)
{
    // The system folds each character alone: those of the single-byte range are looked up in a
    // table it filled once (a walk folds the names of many files), any other text is its call.
    struct Table
    {
        wchar_t upper[0x100];
        Table()
        {
            for (unsigned int i = 0; i < 0x100; ++i)
                upper[i] = static_cast<wchar_t>(i);
            CharUpperBuffW(upper, 0x100);
        }
    };
    static const Table table;
    for (const wchar_t c : text)
        if (c >= 0x100) {
            // A single character outside the table sends the whole text to the system. An empty
            // text never gets here, so text[0] exists.
            CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
            return;
        }
    for (wchar_t& c : text)
        c = table.upper[c];
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    // Folding works character by character and keeps the length, so texts of different lengths
    // need no folding to be told apart.
    return a.size() == b.size() && FoldKey(a) == FoldKey(b);
}

static bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// For example "\\?\UNC\srv\share\a" is first turned into "\\srv\share\a" and then gives the names
// "\\srv", "share" and "a".
DWORD SplitObjectPath(const std::wstring& path, std::vector<std::wstring>& names)
{
    names.clear();
    std::wstring rest = path;
    std::wstring head;
    if (rest.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        rest = L"\\\\" + rest.substr(8);
    else if (rest.compare(0, 4, L"\\\\?\\") == 0)
        rest = rest.substr(4);
    // The third character must not be a separator: "\\\a" has no server name, so it goes to the
    // loop below and gives just "a".
    if (rest.size() >= 3 && IsSeparator(rest[0]) && IsSeparator(rest[1]) && !IsSeparator(rest[2])) {
        size_t end = 2;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        head = L"\\\\" + rest.substr(2, end - 2);
        rest = rest.substr(end);
        names.push_back(head);
    }
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i]))
            ++i;
        size_t end = i;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        if (end > i)
            names.push_back(rest.substr(i, end - i));
        i = end;
    }
    // Checking after the split covers the server name too, its two backslashes counting towards
    // the 255. A refusal clears the list, so callers never see part of a path.
    for (const std::wstring& name : names) {
        if (name == L"." || name == L".." || name.size() > 255) {
            names.clear();
            return JBR_E_INVALID_ARGUMENT;
        }
        for (wchar_t c : name)
            if (c < 0x20) {
                names.clear();
                return JBR_E_INVALID_ARGUMENT;
            }
    }
    return ERROR_SUCCESS;
}

std::wstring JoinObjectPath(const std::vector<std::wstring>& names, size_t count)
{
    std::wstring path;
    // A count below the number of names gives an ancestor: "a", "b", "c" with count 2 give "a\b".
    // A larger count gives the whole path.
    for (size_t i = 0; i < count && i < names.size(); ++i) {
        if (i > 0)
            path += L'\\';
        path += names[i];
    }
    return path;
}

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name)
        if (c < 0x20 || wcschr(L"\\/:*?\"<>|", c))
            return false;
    return !IsReservedDeviceName(name);
}

bool IsReservedDeviceName(const std::wstring& name)
{
    // The part before the first dot, blanks at its end dropped, is what Windows compares.
    size_t stem = 0;
    while (stem < name.size() && name[stem] != L'.')
        ++stem;
    // For "nul .txt" the scan stops at the dot with stem = 4; dropping the blank leaves 3, and
    // "nul" matches.
    while (stem > 0 && name[stem - 1] == L' ')
        --stem;
    const std::wstring base = name.substr(0, stem);
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* reserved : kNames)
        if (_wcsicmp(base.c_str(), reserved) == 0)
            return true;
    // Exactly four characters: "COM1" and "lpt9" match, "COM0" and "COM10" do not.
    if (base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
        base[3] >= L'1' && base[3] <= L'9')
        return true;
    return false;
}


std::wstring FullPath(const std::wstring& path)
{
    // The job-script library resolves the path; the engine keeps no trailing separators.
    const std::wstring full = jobscript::FullPath(path);
    return full.empty() ? full : TrimSeparators(full);
}

std::wstring LongPath(const std::wstring& fullPath)
{
    if (fullPath.compare(0, 4, L"\\\\?\\") == 0)
        return fullPath;
    // "\\srv\share" becomes "\\?\UNC\srv\share". Windows takes what follows the prefix literally,
    // so the path must already be absolute, with backslashes and no "." or "..".
    if (IsNetworkPath(fullPath))
        return L"\\\\?\\UNC\\" + fullPath.substr(2);
    if (IsDrivePath(fullPath))
        return L"\\\\?\\" + fullPath;
    return fullPath;
}

bool IsNetworkPath(const std::wstring& path)
{
    return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.' &&
           path[2] != L'\\';
}

bool IsDrivePath(const std::wstring& path)
{
    return path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && IsSeparator(path[2]);
}

bool FolderExists(const std::wstring& fullPath)
{
    const DWORD a = GetFileAttributesW(LongPath(fullPath).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out separately.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& fullPath)
{
    const DWORD a = GetFileAttributesW(LongPath(fullPath).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring TrimSeparators(const std::wstring& path)
{
    std::wstring p = path;
    // Stopping at three characters keeps the backslash of "C:\"; the test after the loop still
    // shortens "ab\" to "ab".
    while (p.size() > 3 && IsSeparator(p.back()))
        p.pop_back();
    if (p.size() == 3 && IsSeparator(p.back()) && p[1] != L':')
        p.pop_back();
    return p;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& relative)
{
    std::wstring p = TrimSeparators(folder);
    // A drive root keeps its backslash through TrimSeparators, so "C:\" and "\a" join to "C:\a"
    // without a second one.
    if (!p.empty() && !IsSeparator(p.back()))
        p += L'\\';
    size_t from = 0;
    while (from < relative.size() && IsSeparator(relative[from]))
        ++from;
    return p + relative.substr(from);
}

std::wstring ParentOf(const std::wstring& fullPath)
{
    const size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::wstring();
    // "C:\a" gives "C:\" with its backslash, because "C:" alone means the current folder of that
    // drive. "C:\" itself has no parent.
    if (slash == 2 && fullPath[1] == L':')
        return fullPath.size() > 3 ? fullPath.substr(0, 3) : std::wstring();
    if (IsNetworkPath(fullPath)) {
        // "\\server\share" is as far up as one can go.
        const size_t server = fullPath.find(L'\\', 2);
        if (server == std::wstring::npos || fullPath.find(L'\\', server + 1) == std::wstring::npos)
            return std::wstring();
    }
    return fullPath.substr(0, slash);
}

DWORD CreateFolderTree(const std::wstring& fullPath)
{
    if (fullPath.empty())
        return ERROR_BAD_PATHNAME;
    if (FolderExists(fullPath))
        return ERROR_SUCCESS;
    // The recursion climbs to the nearest existing folder and creates downwards from there. On a
    // missing drive it reaches the root, whose parent is empty, and fails.
    const std::wstring parent = ParentOf(fullPath);
    if (parent.empty())
        return ERROR_PATH_NOT_FOUND;
    if (parent != fullPath) {
        const DWORD rc = CreateFolderTree(parent);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (CreateDirectoryW(LongPath(fullPath).c_str(), NULL))
        return ERROR_SUCCESS;
    const DWORD rc = GetLastError();
    // Another thread or process may have created the folder since the first check. A file of the
    // same name remains an error.
    if (rc == ERROR_ALREADY_EXISTS && FolderExists(fullPath))
        return ERROR_SUCCESS;
    return rc;
}

LONGLONG Now()
{
    return static_cast<LONGLONG>(_time64(NULL));
}

DWORD ReadObjectPath(const wchar_t* text, std::wstring& path, std::vector<std::wstring>& names, bool allowNull)
{
    // The 4096 includes the terminator. A permitted null reads as an empty path and so ends as the
    // store's root, with no names.
    const DWORD rc = ReadText(text, 4096, path, allowNull);
    if (rc != ERROR_SUCCESS)
        return rc;
    return SplitObjectPath(path, names);
}

} // namespace vyxeng
