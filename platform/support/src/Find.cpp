// File searches in the numbered folders, and the plug-in list clean-up.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <algorithm>
#include <memory>
#include <vector>

// A search is a snapshot: SvcAllocateFind gathers every name before it returns, so files created
// or deleted later do not change what the reads deliver.
struct SvcFind_
{
    std::vector<std::string> names;
    // Index of the name the next read returns; it equals names.size() once all are read.
    size_t next;
};

namespace {


// Ignores case. The length test comes first because the pointer arithmetic would otherwise start
// before the text.
bool EndsWith(const std::wstring& text, const wchar_t* suffix)
{
    const size_t n = wcslen(suffix);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The names of the files (not folders) of a folder matching a pattern, in name order.
DWORD ListFiles(const std::wstring& folder, const std::wstring& pattern, std::vector<std::wstring>& names)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(vyxsup::LongForm(folder + L"\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD rc = GetLastError();
        if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_NO_MORE_FILES)
            return rc;
        // Nothing matched; tell that apart from a missing folder.
        const DWORD attributes = GetFileAttributesW(vyxsup::LongForm(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_SUCCESS;
    }
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextFileW still moves on to
        // the next entry.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::wstring name(data.cFileName);
        if (!EndsWith(name, vyxsup::kProfileTempSuffix))
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    return ERROR_SUCCESS;
}

} // namespace

DWORD SvcAllocateFind(DWORD folder, const char* pattern, HSVCFIND* out)
{
    if (!pattern || !*pattern || !out)
        return ERROR_INVALID_PARAMETER;
    // Without separators or a drive colon, the pattern can only match names directly inside the
    // numbered folder.
    if (strpbrk(pattern, "\\/:"))
        return ERROR_INVALID_NAME;
    std::wstring path;
    DWORD rc = vyxsup::FolderPath(folder, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::wstring> names;
    rc = ListFiles(path, vyxsup::Utf8ToWide(pattern), names);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The unique_ptr frees the search if a name conversion throws. After release() the registered
    // handle is the only owner, and SvcReleaseFind deletes it.
    std::unique_ptr<SvcFind_> find(new SvcFind_());
    for (const std::wstring& name : names)
        find->names.push_back(vyxsup::WideToUtf8(name));
    find->next = 0;
    *out = find.get();
    vyxsup::RegisterHandle(find.release(), vyxsup::KindFind);
    return ERROR_SUCCESS;
}

DWORD SvcFindRead(HSVCFIND find, char* out, DWORD size)
{
    if (!vyxsup::IsHandle(find, vyxsup::KindFind))
        return ERROR_INVALID_HANDLE;
    if (!out)
        return ERROR_INVALID_PARAMETER;
    if (find->next >= find->names.size())
        return ERROR_NO_MORE_FILES;
    const DWORD rc = vyxsup::CopyOut(find->names[find->next], out, size);
    // The position moves only after a successful copy, so a failed read can be repeated and gets
    // the same name again.
    if (rc == ERROR_SUCCESS)
        ++find->next;
    return rc;
}

DWORD SvcReleaseFind(HSVCFIND find)
{
    // The check and the removal happen under one lock, so a second release of the same handle is
    // refused here and never reaches the delete.
    if (!vyxsup::UnregisterHandle(find, vyxsup::KindFind))
        return ERROR_INVALID_HANDLE;
    delete find;
    return ERROR_SUCCESS;
}

DWORD SvcCleanPluginLists()
{
    std::wstring folder;
    DWORD rc = vyxsup::FolderPath(SVC_FOLDER_PLUGINS, folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::wstring> names;
    rc = ListFiles(folder, L"*.lst", names);
    if (rc == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;  // no lists yet
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD first = ERROR_SUCCESS;
    for (const std::wstring& name : names) {
        // DeleteFileW stands before the && so that each list is attempted even after a failure;
        // only the first error is kept for the caller.
        if (!DeleteFileW(vyxsup::LongForm(folder + L"\\" + name).c_str()) && first == ERROR_SUCCESS) {
            first = GetLastError();
            if (first == ERROR_FILE_NOT_FOUND)
                first = ERROR_SUCCESS;  // someone else deleted it
        }
    }
    return first;
}
