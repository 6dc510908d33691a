// The rules of job-script names, folders and files (see ScriptRules.h).
#include "ScriptRules.h"
#include "Utf8Text.h"
#include "Profile.h"
#include "Vyxw32sup.h"
#include "JbrRecords.h"

#include <wchar.h>

namespace jobscript {

const wchar_t kJobFolderPrefix[] = L"\\zelq\\";
const wchar_t kSyncPrefix[] = L"[sync]";
const ScriptList kSelectionList = {L"select", L"path"};
const ScriptList kEnvironmentList = {L"Environment variable", L"Env variable"};

namespace {

using jobscript_text::FromUtf8;
using jobscript_text::ToUtf8;

// The folders whose scripts a client may load and save: the script folders, the job folders,
// the working folder (which holds the backup scripts of the application) and the legacy jobs.
const DWORD kScriptFolders[] = {
    SVC_FOLDER_SCRIPTS,       SVC_FOLDER_NEW_SCRIPTS,  SVC_FOLDER_BACKUP_JOBS,  SVC_FOLDER_COPY_JOBS,
    SVC_FOLDER_RESTORE_JOBS,  SVC_FOLDER_RETENTION_JOBS, SVC_FOLDER_WIZARD_JOBS, SVC_FOLDER_WIZARD_JOBS2,
    SVC_FOLDER_DATA,          SVC_FOLDER_DATASETS,
};

bool BeginsWithNoCase(const wchar_t* text, const wchar_t* prefix, size_t length)
{
    return text && wcslen(text) >= length && _wcsnicmp(text, prefix, length) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool FolderOf(DWORD number, std::wstring& out)
{
    char path[SVC_MAX_PATH];
    if (SvcGetPathMap(number, path) != ERROR_SUCCESS)
        return false;
    out = FromUtf8(path).GetString();
    return !out.empty();
}

void DropTrailingSeparators(std::wstring& path)
{
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
}

// One component of a name: not empty, "." or "..", no character Windows does not take in a file
// name, no trailing dot or blank (Windows drops them, so the name would not be the one given).
bool IsPlainComponent(const wchar_t* p, size_t length)
{
    if (length == 0 || (length == 1 && p[0] == L'.') || (length == 2 && p[0] == L'.' && p[1] == L'.'))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (p[i] < 0x20 || wcschr(L":*?\"<>|", p[i]))
            return false;
    return p[length - 1] != L'.' && p[length - 1] != L' ';
}

// Components separated by '\' or '/', each plain, none after a trailing separator.
bool IsPlainRelativePath(const wchar_t* p)
{
    if (!p || !*p)
        return false;
    for (;;) {
        const wchar_t* end = p;
        while (*end && !IsSeparator(*end))
            ++end;
        if (!IsPlainComponent(p, static_cast<size_t>(end - p)))
            return false;
        if (!*end)
            return true;
        p = end + 1;
    }
}

// A full local path "X:\..." whose components are plain names.
bool IsPlainLocalPath(const std::wstring& path)
{
    if (path.size() < 4)
        return false;
    const wchar_t drive = path[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) || path[1] != L':' ||
        !IsSeparator(path[2]))
        return false;
    return IsPlainRelativePath(path.c_str() + 3);
}

// True when full lies strictly below folder (both resolved), compared without regard to case.
bool IsBelow(const std::wstring& full, const std::wstring& folder)
{
    return full.size() > folder.size() + 1 && _wcsnicmp(full.c_str(), folder.c_str(), folder.size()) == 0 &&
           full[folder.size()] == L'\\';
}

// False when a component of full below root (down to full itself) is a link or junction that
// could lead elsewhere. Components that do not exist yet are fine.
bool HasNoLinksBelow(const std::wstring& full, const std::wstring& root)
{
    size_t pos = root.size();
    while (pos < full.size()) {
        size_t next = full.find(L'\\', pos + 1);
        if (next == std::wstring::npos)
            next = full.size();
        const DWORD attributes = GetFileAttributesW(LongPath(full.substr(0, next)).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;  // nothing further down exists
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return false;
        pos = next;
    }
    return true;
}

// Opens a script file for the list calls, once it passed the file check.
DWORD OpenScript(const std::wstring& path, DWORD mode, ProfileHandle& profile)
{
    const DWORD rc = CheckScriptFile(path);
    if (rc != ERROR_SUCCESS)
        return rc;
    return SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, ToUtf8(path.c_str()).c_str(), mode, &profile);
}

DWORD ReadCount(HSVCPROFILE profile, const ScriptList& list, DWORD& count)
{
    count = 0;
    return SvcGetProfileDword(profile, ToUtf8(list.section).c_str(), ToUtf8(ListCountKey(list).c_str()).c_str(), 0,
                              &count);
}

} // namespace

bool HasJobFolderPrefix(const wchar_t* name)
{
    return BeginsWithNoCase(name, kJobFolderPrefix, kJobFolderPrefixLength);
}

bool HasSyncPrefix(const wchar_t* name)
{
    return BeginsWithNoCase(name, kSyncPrefix, kSyncPrefixLength);
}

bool JobFolderNumber(int jobType, DWORD& number)
{
    switch (jobType) {
    case Unspecified:
    case Backup:
    case Verify:
    case Import:
    case DR:
    case DRR:
        number = SVC_FOLDER_BACKUP_JOBS;
        return true;
    case Restore:
        number = SVC_FOLDER_RESTORE_JOBS;
        return true;
    case Copy:
        number = SVC_FOLDER_COPY_JOBS;
        return true;
    case Groom:
        number = SVC_FOLDER_RETENTION_JOBS;
        return true;
    default:
        return false;
    }
}

DWORD JobFolder(int jobType, std::wstring& folder)
{
    DWORD number = 0;
    if (!JobFolderNumber(jobType, number))
        return ERROR_INVALID_PARAMETER;
    char path[SVC_MAX_PATH];
    const DWORD rc = SvcGetPathMap(number, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    folder = FromUtf8(path).GetString();
    DropTrailingSeparators(folder);
    folder += L"\\zelq";
    return ERROR_SUCCESS;
}

bool IsJobFolderName(const wchar_t* name)
{
    return IsPlainRelativePath(name);
}

std::wstring FullPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    std::wstring plain = path;
    if (plain.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        plain = L"\\\\" + plain.substr(8);
    else if (plain.compare(0, 4, L"\\\\?\\") == 0)
        plain = plain.substr(4);
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(plain.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
        if (n == 0)
            return std::wstring();
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

std::wstring LongPath(const std::wstring& fullPath)
{
    const wchar_t* p = fullPath.c_str();
    if (wcsncmp(p, L"\\\\?\\", 4) == 0 || wcsncmp(p, L"\\\\.\\", 4) == 0)
        return fullPath;
    if (((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' && IsSeparator(p[2]))
        return L"\\\\?\\" + fullPath;
    if (IsSeparator(p[0]) && IsSeparator(p[1]))
        return L"\\\\?\\UNC\\" + fullPath.substr(2);
    return fullPath;
}

DWORD ScriptFileOf(const wchar_t* name, int jobType, bool sync, std::wstring& file)
{
    file.clear();
    if (!name || !*name)
        return ERROR_INVALID_PARAMETER;
    if (HasJobFolderPrefix(name)) {
        if (!IsJobFolderName(name + kJobFolderPrefixLength))
            return ERROR_BAD_PATHNAME;
        std::wstring folder;
        const DWORD rc = JobFolder(jobType, folder);
        if (rc != ERROR_SUCCESS)
            return rc;
        file = folder + L"\\" + (name + kJobFolderPrefixLength);
        return ERROR_SUCCESS;
    }
    file = sync && HasSyncPrefix(name) ? name + kSyncPrefixLength : name;
    return file.empty() ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

DWORD CheckScriptName(const wchar_t* name, int jobType, bool sync, std::wstring& file)
{
    std::wstring path;
    DWORD rc = ScriptFileOf(name, jobType, sync, path);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_INVALID_PARAMETER && name && *name ? ERROR_BAD_PATHNAME : rc;
    if (!IsPlainLocalPath(path))
        return ERROR_BAD_PATHNAME;
    const std::wstring full = FullPath(path);
    if (full.empty() || !IsPlainLocalPath(full))
        return ERROR_BAD_PATHNAME;

    std::wstring root;
    if (!FolderOf(SVC_FOLDER_ROOT, root))
        return ERROR_PATH_NOT_FOUND;
    root = FullPath(root);
    DropTrailingSeparators(root);
    for (DWORD number : kScriptFolders) {
        std::wstring folder;
        if (!FolderOf(number, folder))
            continue;
        folder = FullPath(folder);
        DropTrailingSeparators(folder);
        if (folder.empty() || !IsBelow(full, folder))
            continue;
        // The folders lie below the data root; nothing between the root and the script may be
        // a link out of it.
        const std::wstring& base = IsBelow(folder, root) ? root : folder;
        if (!HasNoLinksBelow(full, base))
            return ERROR_ACCESS_DENIED;
        file = full;
        return ERROR_SUCCESS;
    }
    return ERROR_ACCESS_DENIED;
}

DWORD CheckScriptFile(const std::wstring& path)
{
    HANDLE handle = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError();
    LARGE_INTEGER size;
    DWORD rc = ERROR_SUCCESS;
    unsigned char bytes[4096];
    DWORD got = 0;
    if (!GetFileSizeEx(handle, &size))
        rc = GetLastError();
    else if (size.QuadPart > static_cast<LONGLONG>(kMaxScriptFileSize))
        rc = ERROR_FILE_TOO_LARGE;
    else if (!ReadFile(handle, bytes, sizeof(bytes), &got, NULL))
        rc = GetLastError();
    CloseHandle(handle);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (got >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return got > 2 ? ERROR_SUCCESS : ERROR_INVALID_DATA;  // UTF-16 behind its mark
    if (got >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return ERROR_INVALID_DATA;  // UTF-16 big-endian, which no program here writes
    const DWORD start = got >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    if (got <= start)
        return ERROR_INVALID_DATA;  // nothing but (at most) a mark
    for (DWORD i = start; i < got; ++i)
        if (bytes[i] == 0)
            return ERROR_INVALID_DATA;  // binary, or UTF-16 without its mark
    return ERROR_SUCCESS;
}

std::wstring ListCountKey(const ScriptList& list)
{
    return std::wstring(list.name) + L".numberOfItems";
}

std::wstring ListItemKey(const ScriptList& list, size_t index)
{
    return std::wstring(list.name) + L".item." + std::to_wstring(index);
}

DWORD ReadScriptList(const std::wstring& path, const ScriptList& list, std::vector<std::wstring>& items)
{
    items.clear();
    ProfileHandle profile;
    DWORD rc = OpenScript(path, SVC_PROFILE_READ, profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD count = 0;
    rc = ReadCount(profile, list, count);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A count the file cannot back is damage: the items stop at the first one missing beyond
    // what a file of the largest size could hold.
    const std::string section = ToUtf8(list.section);
    std::vector<char> text(4096);
    for (DWORD i = 0; i < count && i < kMaxScriptFileSize / 16; ++i) {
        rc = SvcGetProfileString(profile, section.c_str(), ToUtf8(ListItemKey(list, i).c_str()).c_str(), "",
                                 static_cast<DWORD>(text.size()), text.data());
        if (rc != ERROR_SUCCESS)
            return rc;
        items.push_back(FromUtf8(text.data()).GetString());
    }
    return ERROR_SUCCESS;
}

DWORD PutScriptListItem(const std::wstring& path, const ScriptList& list, int index, const std::wstring& value)
{
    if (value.find_first_of(L"\r\n") != std::wstring::npos)
        return ERROR_INVALID_PARAMETER;
    ProfileHandle profile;
    DWORD rc = OpenScript(path, SVC_PROFILE_WRITE, profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = SvcBeginProfileUpdate(profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD count = 0;
    rc = ReadCount(profile, list, count);
    if (rc == ERROR_SUCCESS && (index < 0 || static_cast<DWORD>(index) > count))
        rc = ERROR_INVALID_PARAMETER;
    const std::string section = ToUtf8(list.section);
    if (rc == ERROR_SUCCESS)
        rc = SvcPutProfileString(profile, section.c_str(),
                                 ToUtf8(ListItemKey(list, static_cast<size_t>(index)).c_str()).c_str(),
                                 ToUtf8(value.c_str()).c_str());
    if (rc == ERROR_SUCCESS && static_cast<DWORD>(index) == count)
        rc = SvcPutProfileDword(profile, section.c_str(), ToUtf8(ListCountKey(list).c_str()).c_str(), count + 1);
    const DWORD end = SvcEndProfileUpdate(profile, rc == ERROR_SUCCESS ? TRUE : FALSE);
    return rc != ERROR_SUCCESS ? rc : end;
}

} // namespace jobscript
