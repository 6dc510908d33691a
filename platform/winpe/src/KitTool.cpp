// What the deployment-kit programs share.
#include "KitTool.h"
#include <cstdio>
#include <cwctype>

namespace winpe {

void Fail(DWORD code, const std::wstring& text)
{
    throw Failure{ code, text };
}

Arguments::Arguments(int argc, wchar_t** argv)
{
    // Starts at 1 because argv[0] is the program itself, not an argument.
    for (int i = 1; i < argc; ++i)
        m_args.push_back(argv[i]);
}

namespace {

// A lone "/" or "-" counts as an option with an empty name; an empty argument does not.
bool IsOption(const std::wstring& a)
{
    return !a.empty() && (a[0] == L'/' || a[0] == L'-');
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Compares everything after the first character, so "/name:value" does not satisfy Has("name");
// such an option is found through Value.
bool Arguments::Has(const wchar_t* name) const
{
    for (const std::wstring& a : m_args) {
        if (IsOption(a) && SameText(a.substr(1), name))
            return true;
    }
    return false;
}

// The first match wins, and *value stays untouched when nothing matches, so a caller can preset a
// default. For "/arch:x64" and the name "arch" the key is "arch:" (5 characters), substr(1, 5)
// matches it, and the value starts at index 6: "x64".
bool Arguments::Value(const wchar_t* name, std::wstring* value) const
{
    const std::wstring key = std::wstring(name) + L":";
    for (const std::wstring& a : m_args) {
        // A bare "/name:" is one character longer than the key, so it passes and gives an empty
        // value with the result true.
        if (IsOption(a) && a.size() > key.size() && SameText(a.substr(1, key.size()), key)) {
            *value = a.substr(1 + key.size());
            return true;
        }
    }
    return false;
}

std::vector<std::wstring> Arguments::Plain() const
{
    std::vector<std::wstring> plain;
    for (const std::wstring& a : m_args) {
        if (!IsOption(a))
            plain.push_back(a);
    }
    return plain;
}

void Print(const std::wstring& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a path is printed
    // as it is.
    fwprintf(stdout, L"%ls\n", text.c_str());
    // Flushing after each line keeps stdout and stderr in step when both are redirected to one
    // place.
    fflush(stdout);
}

void PrintError(const std::wstring& text)
{
    fwprintf(stderr, L"%ls\n", text.c_str());
    fflush(stderr);
}

// Only Failure is caught here; any other exception leaves Run.
int Run(const wchar_t* program, int (*body)(const Arguments&), int argc, wchar_t** argv)
{
    Arguments args(argc, argv);
    try {
        return body(args);
    } catch (const Failure& f) {
        wchar_t code[32];
        swprintf(code, 32, L"%lu", static_cast<unsigned long>(f.code));
        PrintError(std::wstring(program) + L": Error " + code + L": " + f.text);
        // A Failure with code 0 must not look like success to the calling script, so it becomes 1.
        return f.code == 0 ? 1 : static_cast<int>(f.code);
    }
}

std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towupper(c));
    return s;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing path is neither a file nor a folder, so this is not the opposite of IsFolder.
bool IsFile(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 4] = {};
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, NULL);
    // When the path cannot be resolved, it is used as given.
    std::wstring s = n ? std::wstring(full, n) : path;
    // Trailing separators go, so that LastName and joins with a backslash work: "C:\kit\" becomes
    // "C:\kit". The limit of 3 keeps "C:\" whole, since "C:" alone means the current folder of
    // that drive.
    while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/'))
        s.pop_back();
    return s;
}

// Without a separator the whole path is the name; with a trailing one the result is empty.
std::wstring LastName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// "C:\kit\media" gives "C:\kit", "C:\kit" gives "C:", and a bare name gives an empty string.
std::wstring ParentOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

DWORD MakeFolders(const std::wstring& path)
{
    if (path.empty() || IsFolder(path))
        return 0;
    const std::wstring parent = ParentOf(path);
    // The length test ends the recursion at a drive: for "C:\a\b" the parent "C:\a" is made first,
    // and its own parent "C:" is never passed to CreateDirectoryW.
    if (!parent.empty() && parent.size() > 2 && !IsFolder(parent)) {
        const DWORD rc = MakeFolders(parent);
        if (rc)
            return rc;
    }
    // The folder can appear between the check above and this call, which is no failure.
    if (!::CreateDirectoryW(path.c_str(), NULL) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return ::GetLastError();
    return 0;
}

// Keeps going after a failure so that as much as possible is deleted, and returns the first error
// met.
DWORD EmptyFolder(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : ::GetLastError();
    DWORD rc = 0;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        const std::wstring item = path + L"\\" + fd.cFileName;
        // Windows refuses to delete a read-only item, so the attribute is cleared first.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(item.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link to a folder is removed itself; what it points to stays.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                const DWORD r = EmptyFolder(item);
                // The inner error is kept because it is the cause; RemoveDirectoryW would then
                // only report that the folder is not empty.
                if (r && !rc)
                    rc = r;
            }
            if (!::RemoveDirectoryW(item.c_str()) && !rc)
                rc = ::GetLastError();
        } else if (!::DeleteFileW(item.c_str()) && !rc) {
            rc = ::GetLastError();
        }
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return rc;
}

// Unlike EmptyFolder this stops at the first error, leaving what was copied so far. The target is
// made before the source is opened, so a missing source still leaves an empty target folder.
DWORD CopyFolder(const std::wstring& source, const std::wstring& target, bool recurse)
{
    DWORD rc = MakeFolders(target);
    if (rc)
        return rc;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((source + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        const std::wstring from = source + L"\\" + fd.cFileName, to = target + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Links to folders are left out of the copy, which also keeps a link to a parent from
            // recursing without end.
            if (recurse && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                rc = CopyFolder(from, to, true);
        } else if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            rc = ::GetLastError();
        }
    } while (rc == 0 && ::FindNextFileW(h, &fd));
    ::FindClose(h);
    return rc;
}

namespace {

// Appends to items without clearing it; after an error the items found so far remain.
DWORD Walk(const std::wstring& root, const std::wstring& rel, std::vector<TreeItem>* items)
{
    WIN32_FIND_DATAW fd;
    const std::wstring folder = rel.empty() ? root : root + L"\\" + rel;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : ::GetLastError();
    // Subfolders are entered only after the search handle is closed, so deep trees hold one handle
    // at a time. A root with folders a and b lists a, b, then a\x.
    std::vector<std::wstring> subfolders;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        TreeItem item;
        item.path = rel.empty() ? std::wstring(fd.cFileName) : rel + L"\\" + fd.cFileName;
        item.data = fd;
        item.folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        items->push_back(item);
        if (item.folder && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            subfolders.push_back(item.path);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    for (const std::wstring& sub : subfolders) {
        const DWORD rc = Walk(root, sub, items);
        if (rc)
            return rc;
    }
    return 0;
}

}  // namespace

DWORD WalkTree(const std::wstring& root, std::vector<TreeItem>* items)
{
    return Walk(root, L"", items);
}

}  // namespace winpe
