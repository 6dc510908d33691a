// The folder map: every numbered folder lies under one data root.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <shlobj.h>
#include <vector>

namespace {

const wchar_t kRootVariable[] = L"VYX_DATA_ROOT";
const wchar_t kCompanyFolder[] = L"Zelqtek";
const wchar_t kProductFolder[] = L"Zelq Online Backup";

struct FolderEntry
{
    DWORD number;
    const wchar_t* relative;  // below the root; empty for the root itself
};

// FolderPath searches this table by number, so the order of rows is free and gaps are allowed.
// Numbers without a row, such as 1 to 4, give ERROR_INVALID_PARAMETER.
const FolderEntry kFolders[] = {
    {0, L""},
    {5, L"Work"},
    {6, L"Data"},
    {7, L"Filters"},
    {8, L"Config"},
    {9, L"Spool"},
    {10, L"Scripts"},
    {11, L"Jobs\\Backup"},
    {12, L"Jobs\\Copy"},
    {13, L"Jobs\\Restore"},
    {14, L"Jobs\\Retention"},
    {15, L"Jobs\\Wizard"},
    {16, L"Jobs\\Wizard2"},
    {17, L"Engine"},
    {18, L"Datasets"},
    {19, L"Imaging"},
    {20, L"Logs"},
    {21, L"Catalogs"},
    {22, L"Plugins"},
    {23, L"Devices"},
    {24, L"Scripts"},  // new scripts go where the script dialogs start
    {25, L"Debug"},
};

// Case matters here. compare() clamps to the length of the text, so a text shorter than the prefix
// simply does not match.
bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

void DropTrailingSeparators(std::wstring& path)
{
    // Keep "C:\" and "\\" intact.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
}

// The environment variable wins over the common application data folder. It is read on each call,
// so a change within the process applies to the next path that is built.
DWORD DataRoot(std::wstring& out)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetEnvironmentVariableW(kRootVariable, buffer.data(), static_cast<DWORD>(buffer.size()));
    // On success n leaves out the terminator. Zero means unset or empty, and both fall through to
    // the default folder.
    if (n > 0 && n < buffer.size()) {
        std::wstring root = vyxsup::FullPath(std::wstring(buffer.data(), n));
        if (root.empty())
            return ERROR_BAD_PATHNAME;
        DropTrailingSeparators(root);
        out = root;
        return ERROR_SUCCESS;
    }
    wchar_t common[MAX_PATH];
    const HRESULT hr = SHGetFolderPathW(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, common);
    if (FAILED(hr))
        return ERROR_PATH_NOT_FOUND;
    std::wstring root(common);
    DropTrailingSeparators(root);
    out = root + L"\\" + kCompanyFolder + L"\\" + kProductFolder;
    return ERROR_SUCCESS;
}

} // namespace

namespace vyxsup {

// Returns an absolute path without the "\\?\" prefix, or an empty string on failure. The prefix
// comes off first, so ParentFolder and IsRoot see ordinary drive and share forms.
std::wstring FullPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    std::wstring plain = path;
    // The UNC form must be tested first, because it also starts with "\\?\". Dropping 8 characters
    // from "\\?\UNC\server\share" and adding "\\" gives "\\server\share"; dropping only 4 would
    // leave the relative path "UNC\server\share".
    if (StartsWith(plain, L"\\\\?\\UNC\\"))
        plain = L"\\\\" + plain.substr(8);
    else if (StartsWith(plain, L"\\\\?\\"))
        plain = plain.substr(4);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(plain.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
        if (n == 0)
            return std::wstring();
        // When the buffer is too small, n is the size needed including the terminator, so the loop
        // grows the buffer and asks again.
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

// Adds the prefix that lifts the MAX_PATH limit: "C:\Data" becomes "\\?\C:\Data" and
// "\\server\share" becomes "\\?\UNC\server\share". Windows does not normalise prefixed paths, so
// pass in a full path with backslashes, as FullPath returns. Other forms come back unchanged.
std::wstring LongForm(const std::wstring& fullPath)
{
    if (StartsWith(fullPath, L"\\\\?\\") || StartsWith(fullPath, L"\\\\.\\"))
        return fullPath;
    if (StartsWith(fullPath, L"\\\\"))
        return L"\\\\?\\UNC\\" + fullPath.substr(2);
    if (fullPath.size() >= 2 && fullPath[1] == L':')
        return L"\\\\?\\" + fullPath;
    return fullPath;
}

std::wstring ParentFolder(const std::wstring& fullPath)
{
    const size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::wstring();
    // For "C:\Data" the last separator is at index 2; cutting there would leave "C:", which means
    // the current folder of that drive, so the separator is kept.
    if (slash == 2 && fullPath[1] == L':')
        return fullPath.substr(0, 3);  // "C:\"
    return fullPath.substr(0, slash);
}

static bool IsFolder(const std::wstring& fullPath)
{
    const DWORD attributes = GetFileAttributesW(LongForm(fullPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Tells CreateFolderTree where to stop climbing. In "\\server\share" the search finds the
// backslash at index 8 and none after it, so it is a root; "\\server\share\x" is not.
static bool IsRoot(const std::wstring& fullPath)
{
    if (fullPath.size() <= 3 && fullPath.size() >= 2 && fullPath[1] == L':')
        return true;
    if (StartsWith(fullPath, L"\\\\")) {
        // "\\server" and "\\server\share" are as far up as one can create.
        const size_t server = fullPath.find(L'\\', 2);
        if (server == std::wstring::npos)
            return true;
        return fullPath.find(L'\\', server + 1) == std::wstring::npos;
    }
    return false;
}

// Climbs by recursion to the nearest existing folder, then creates downwards as the calls return.
// If only "C:\" exists, "C:\A\B" first creates "C:\A", then "C:\A\B". Parents already created stay
// when a later step fails.
DWORD CreateFolderTree(const std::wstring& fullPath)
{
    if (fullPath.empty())
        return ERROR_BAD_PATHNAME;
    if (IsFolder(fullPath))
        return ERROR_SUCCESS;
    // An existing root has already returned above, so the drive or share is missing here and
    // cannot be created.
    if (IsRoot(fullPath))
        return ERROR_PATH_NOT_FOUND;
    const std::wstring parent = ParentFolder(fullPath);
    if (!parent.empty() && parent != fullPath) {
        const DWORD rc = CreateFolderTree(parent);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (CreateDirectoryW(LongForm(fullPath).c_str(), NULL))
        return ERROR_SUCCESS;
    const DWORD rc = GetLastError();
    if (rc == ERROR_ALREADY_EXISTS && IsFolder(fullPath))
        return ERROR_SUCCESS;  // another process was quicker
    // The name is taken by something other than a folder, which gets its own error code.
    return rc == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : rc;
}

// Only builds the path; the folder need not exist. out is written only on success.
DWORD FolderPath(DWORD folder, std::wstring& out)
{
    for (const FolderEntry& entry : kFolders) {
        if (entry.number != folder)
            continue;
        std::wstring root;
        const DWORD rc = DataRoot(root);
        if (rc != ERROR_SUCCESS)
            return rc;
        out = *entry.relative ? root + L"\\" + entry.relative : root;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

std::wstring SystemProfilePath()
{
    std::wstring folder;
    if (FolderPath(SVC_FOLDER_CONFIG, folder) != ERROR_SUCCESS)
        return std::wstring();
    return folder + L"\\" + Utf8ToWide(ExpandMacroText("$prefix$sys.ini"));
}

} // namespace vyxsup

using namespace vyxsup;

DWORD SvcGetPathMap(DWORD folder, char* out, DWORD size)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::wstring path;
    const DWORD rc = FolderPath(folder, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    return CopyOut(WideToUtf8(path), out, size);
}

// A null or empty fileName gives the folder itself. Leading separators are stripped after macro
// expansion, so those that come out of a macro are dropped as well and the join adds just one.
DWORD SvcGetPathName(char* out, DWORD size, DWORD folder, const char* fileName)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::wstring path;
    const DWORD rc = FolderPath(folder, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string result = WideToUtf8(path);
    if (fileName && *fileName) {
        std::string name = ExpandMacroText(fileName);
        while (!name.empty() && (name[0] == '\\' || name[0] == '/'))
            name.erase(0, 1);
        result += "\\" + name;
    }
    return CopyOut(result, out, size);
}

DWORD SvcGetRelayFolder(DWORD session, char* out, DWORD size)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::wstring path;
    const DWORD rc = FolderPath(SVC_FOLDER_DATA, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    return CopyOut(WideToUtf8(path) + "\\Relay\\" + std::to_string(session), out, size);
}

// Extends path in place; size is that of the whole buffer, not of the free space. "C:\Data" and
// "\Logs" give "C:\Data\Logs", and an empty component leaves the path as it is.
DWORD SvcAppendPathComponent(char* path, DWORD size, const char* component)
{
    if (!path || !component || size == 0)
        return ERROR_INVALID_PARAMETER;
    const size_t length = strnlen(path, size);
    // No terminator within size, so the buffer does not hold a valid string.
    if (length == size)
        return ERROR_INVALID_PARAMETER;
    std::string result(path, length);
    while (*component == '\\' || *component == '/')
        ++component;
    if (!result.empty() && result.back() != '\\' && result.back() != '/' && *component)
        result += '\\';
    result += component;
    return CopyOut(result, path, size);
}

DWORD SvcCreateDirectory(DWORD flags, const char* path, DWORD createParents)
{
    (void)flags;
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    std::wstring full = FullPath(Utf8ToWide(path));
    if (full.empty())
        return ERROR_BAD_PATHNAME;
    // ParentFolder cuts at the last separator, so "C:\A\" would name "C:\A" as its own parent.
    DropTrailingSeparators(full);
    if (createParents)
        return CreateFolderTree(full);
    // Without createParents the parent must already exist. An existing folder counts as success on
    // both routes.
    if (CreateDirectoryW(LongForm(full).c_str(), NULL))
        return ERROR_SUCCESS;
    const DWORD rc = GetLastError();
    if (rc == ERROR_ALREADY_EXISTS && IsFolder(full))
        return ERROR_SUCCESS;
    return rc;
}
