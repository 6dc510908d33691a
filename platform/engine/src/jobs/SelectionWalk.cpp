// The walk of a job's selection over this machine's folders.
#include "SelectionWalk.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../VMwareSource.h"

#include "CSelectionSet.h"

namespace vyxeng {

namespace {

bool IsDots(const wchar_t* name)
{
    return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0;
}

// The fixed folder of a path pattern: everything before the component with the first wildcard.
std::wstring FixedFolderOf(const std::wstring& pattern)
{
    const size_t wild = pattern.find_first_of(L"*?");
    std::wstring fixed = wild == std::wstring::npos ? pattern : pattern.substr(0, wild);
    const size_t slash = fixed.find_last_of(L"\\/");
    if (wild != std::wstring::npos)
        fixed = slash == std::wstring::npos ? std::wstring() : fixed.substr(0, slash);
    return TrimSeparators(fixed);
}

bool FindEntry(const std::wstring& path, WIN32_FIND_DATAW& data)
{
    HANDLE h = FindFirstFileW(LongPath(path).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// The entries of a folder, read through a handle of it in large pieces, each as FindFirstFileW
// gives it and with its change time (which FindFirstFileW does not give).
class CFolderEntries
{
public:
    explicit CFolderEntries(const std::wstring& folder) : m_buffer(kBufferBytes / sizeof(LONGLONG))
    {
        m_handle = CreateFileW(LongPath(folder).c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, NULL);
        // (A folder that is not there is a path not found, as for FindFirstFileW of its entries.)
        m_error = m_handle != INVALID_HANDLE_VALUE ? ERROR_SUCCESS
                  : GetLastError() == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                                                           : GetLastError();
    }
    ~CFolderEntries()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    CFolderEntries(const CFolderEntries&) = delete;
    CFolderEntries& operator=(const CFolderEntries&) = delete;

    // The error that ended the listing (ERROR_NO_MORE_FILES at its end).
    DWORD Error() const { return m_error; }

    // The next entry; false at the end of the listing or on an error.
    bool Next(WIN32_FIND_DATAW& data, LONGLONG& changed)
    {
        if (m_error != ERROR_SUCCESS)
            return false;
        if (!m_entry) {
            if (!GetFileInformationByHandleEx(m_handle, FileIdBothDirectoryInfo, m_buffer.data(),
                                              static_cast<DWORD>(m_buffer.size() * sizeof(LONGLONG)))) {
                m_error = GetLastError();
                if (m_error == ERROR_SUCCESS)
                    m_error = ERROR_NO_MORE_FILES;
                return false;
            }
            m_entry = reinterpret_cast<const BYTE*>(m_buffer.data());
        }
        const FILE_ID_BOTH_DIR_INFO& e = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(m_entry);
        m_entry = e.NextEntryOffset ? m_entry + e.NextEntryOffset : nullptr;
        data.dwFileAttributes = e.FileAttributes;
        data.ftCreationTime = ToFiletime(e.CreationTime);
        data.ftLastAccessTime = ToFiletime(e.LastAccessTime);
        data.ftLastWriteTime = ToFiletime(e.LastWriteTime);
        data.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(e.EndOfFile.QuadPart) >> 32);
        data.nFileSizeLow = static_cast<DWORD>(e.EndOfFile.QuadPart);
        // The reparse tag of a reparse point, as FindFirstFileW gives it.
        data.dwReserved0 = (e.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? e.EaSize : 0;
        data.dwReserved1 = 0;
        CopyName(e.FileName, e.FileNameLength, data.cFileName, MAX_PATH);
        CopyName(e.ShortName, e.ShortNameLength, data.cAlternateFileName, 14);
        changed = e.ChangeTime.QuadPart;
        return true;
    }

private:
    static const size_t kBufferBytes = 64 * 1024;

    static FILETIME ToFiletime(const LARGE_INTEGER& t)
    {
        FILETIME f;
        f.dwLowDateTime = t.LowPart;
        f.dwHighDateTime = static_cast<DWORD>(t.HighPart);
        return f;
    }
    static void CopyName(const WCHAR* name, DWORD bytes, WCHAR* to, size_t room)
    {
        size_t n = bytes / sizeof(WCHAR);
        if (n >= room)
            n = room - 1;
        wmemcpy(to, name, n);
        to[n] = L'\0';
    }

    HANDLE m_handle;
    DWORD m_error;
    std::vector<LONGLONG> m_buffer;  // (aligned as the entries need)
    const BYTE* m_entry = nullptr;   // the next entry in the buffer, null when it is used up
};

} // namespace

size_t WalkItem::RelativeFrom() const
{
    size_t from = rootLength;
    while (from < path.size() && path[from] == L'\\')
        ++from;
    return from;
}

std::wstring WalkItem::Relative() const
{
    const size_t from = RelativeFrom();
    return from < path.size() ? path.substr(from) : std::wstring();
}

CSelectionWalk::CSelectionWalk(const CSelectionSet& selection, CJobContext* job)
    : m_selection(selection), m_job(job), m_dedupe(false), m_items(nullptr), m_stopped(false)
{
}

void CSelectionWalk::Avoid(const std::wstring& fullPath)
{
    if (!fullPath.empty())
        m_avoid.push_back(FoldKey(TrimSeparators(fullPath)));
}

bool CSelectionWalk::Avoided(const std::wstring& path) const
{
    const std::wstring key = FoldKey(path);
    for (const std::wstring& a : m_avoid)
        if (key.compare(0, a.size(), a) == 0 && (key.size() == a.size() || key[a.size()] == L'\\'))
            return true;
    return false;
}

bool CSelectionWalk::AvoidsBelow(const std::wstring& folder) const
{
    const std::wstring key = FoldKey(folder);
    for (const std::wstring& a : m_avoid)
        if (a.size() > key.size() && a.compare(0, key.size(), key) == 0 && a[key.size()] == L'\\')
            return true;
    return false;
}

bool CSelectionWalk::Stopped()
{
    if (!m_stopped && m_job && m_job->StopRequested())
        m_stopped = true;
    return m_stopped;
}

bool CSelectionWalk::Run(std::vector<WalkItem>& items)
{
    m_items = &items;
    m_stopped = false;
    m_pluginPaths.clear();
    m_dedupe = m_selection.GetFilterCount() > 0;
    for (const CSelectionNode* n = m_selection.GetRoot().firstChild; n && !Stopped(); n = n->next)
        VisitNode(n, n->name);
    for (int i = 0; i < m_selection.GetFilterCount() && !Stopped(); ++i) {
        CFilter filter;
        if (!m_selection.GetFilterAt(i, filter))
            continue;
        const std::wstring fixed = FixedFolderOf(filter.path);
        if (fixed.empty() || !FolderExists(FullPath(fixed)))
            continue;  // a pattern without a fixed folder (or on a missing one) has nothing to walk from
        WalkFolder(FullPath(fixed), FullPath(fixed).size(), false, true);
    }
    m_items = nullptr;
    return !m_stopped;
}

std::vector<std::wstring> CSelectionWalk::StartFolders(const CSelectionSet& selection)
{
    // As VisitNode goes: down to the first selected node of each branch.
    std::vector<std::wstring> folders;
    std::vector<std::pair<const CSelectionNode*, std::wstring>> pending;
    for (const CSelectionNode* n = selection.GetRoot().firstChild; n; n = n->next)
        pending.push_back(std::make_pair(n, n->name));
    while (!pending.empty()) {
        const CSelectionNode* node = pending.back().first;
        const std::wstring path = pending.back().second;
        pending.pop_back();
        std::vector<std::wstring> pluginNames;
        if (node->selected) {
            if (SplitVMwarePath(path, pluginNames))
                continue;
            const bool drive = path.size() == 2 && path[1] == L':';
            const std::wstring parent = ParentOf(FullPath(drive ? path + L"\\" : path));
            if (!parent.empty())
                folders.push_back(parent);
            continue;
        }
        for (const CSelectionNode* c = node->firstChild; c; c = c->next)
            pending.push_back(std::make_pair(c, path + L"\\" + c->name));
    }
    return folders;
}

void CSelectionWalk::VisitNode(const void* nodePointer, const std::wstring& path)
{
    const CSelectionNode* node = static_cast<const CSelectionNode*>(nodePointer);
    if (Stopped())
        return;
    std::vector<std::wstring> pluginNames;
    if (node->selected && SplitVMwarePath(path, pluginNames)) {
        m_pluginPaths.push_back(path);
        return;
    }
    if (node->selected) {
        // A drive alone ("C:") means its root, not the drive's current folder.
        const bool drive = path.size() == 2 && path[1] == L':';
        const std::wstring full = FullPath(drive ? path + L"\\" : path);
        const std::wstring parent = ParentOf(full);
        WalkPath(full, parent.size(), false);
        return;
    }
    for (const CSelectionNode* c = node->firstChild; c && !Stopped(); c = c->next)
        VisitNode(c, path + L"\\" + c->name);
}

void CSelectionWalk::WalkPath(const std::wstring& path, size_t rootLength, bool fromFilter)
{
    if (path.empty() || Avoided(path))
        return;
    WIN32_FIND_DATAW data;
    const bool root = path.size() <= 3 && path.size() >= 2 && path[1] == L':';
    if (root) {
        // A drive's root has no entry of its own: walk what it holds.
        WalkFolder(TrimSeparators(path), rootLength, true, fromFilter);
        return;
    }
    if (!FindEntry(path, data)) {
        if (m_job)
            m_job->Warning(L"Not found: " + path);
        return;
    }
    const unsigned long state = m_selection.QueryState(path.c_str(), &data);
    if (state == SEL_STATE_EXCLUDED)
        return;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(state & SEL_STATE_UNDER_SELECTED))
            return;  // a linked folder
        Take(path, data, rootLength);
        WalkFolder(path, rootLength, true, fromFilter);
    } else if ((state & SEL_STATE_SELECTED) == SEL_STATE_SELECTED || state == SEL_STATE_BY_FILTER) {
        Take(path, data, rootLength);
    }
}

void CSelectionWalk::WalkFolder(const std::wstring& folder, size_t rootLength, bool underSelected, bool fromFilter)
{
    (void)underSelected;  // the state of the folder is asked again below (a filter's walk starts anywhere)
    if (Stopped())
        return;
    WIN32_FIND_DATAW data;
    LONGLONG changed = 0;
    CFolderEntries entries(folder);
    if (!entries.Next(data, changed)) {
        const DWORD e = entries.Error();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES && m_job)
            m_job->Warning(L"The folder cannot be read: " + folder);
        return;
    }
    std::vector<std::pair<std::wstring, size_t>> folders;  // walked after the files of this folder
    const bool folderSelected = (m_selection.QueryState(folder.c_str()) & SEL_STATE_UNDER_SELECTED) != 0;
    // What the selection says of the entries is worked out for the folder once.
    CSelectionFolder asked;
    m_selection.QueryFolder(folder.c_str(), asked);
    // Only the children of a folder that is avoided or holds an avoided path are asked about.
    const bool avoidsBelow = Avoided(folder) || AvoidsBelow(folder);
    // Each entry's path in one buffer: the folder's part stays, the name is put after it.
    std::wstring path = folder + L"\\";
    const size_t named = path.size();
    do {
        if (IsDots(data.cFileName))
            continue;
        path.resize(named);
        path += data.cFileName;
        if (avoidsBelow && Avoided(path))
            continue;
        const unsigned long state = m_selection.QueryEntryState(asked, path.c_str(), &data);
        if (state == SEL_STATE_EXCLUDED)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (state & SEL_STATE_UNDER_SELECTED) {
                // A folder selected by a mark of its own starts a selection of its own.
                const bool ownStart = (state & SEL_STATE_NODE) && !folderSelected;
                const size_t childRoot = ownStart ? folder.size() : rootLength;
                Take(path, data, childRoot, changed);
                folders.push_back(std::make_pair(path, childRoot));
            } else if ((state & SEL_STATE_NODE) || fromFilter) {
                // A folder left out that may hold selected folders, or the way a named filter walks.
                folders.push_back(std::make_pair(path, fromFilter ? rootLength : path.size()));
            } else if (state == 0 && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                continue;
            }
        } else if ((state & SEL_STATE_SELECTED) == SEL_STATE_SELECTED || state == SEL_STATE_BY_FILTER) {
            const bool ownStart = (state & SEL_STATE_NODE) && !folderSelected;
            Take(path, data, ownStart ? folder.size() : rootLength);
        }
    } while (!Stopped() && entries.Next(data, changed));
    for (const auto& f : folders) {
        if (Stopped())
            return;
        WalkFolder(f.first, f.second, true, fromFilter);
    }
}

void CSelectionWalk::Take(const std::wstring& path, const WIN32_FIND_DATAW& data, size_t rootLength, LONGLONG changed)
{
    if (m_dedupe && !m_seen.insert(FoldKey(path)).second)
        return;
    WalkItem item;
    item.path = path;
    item.attributes = data.dwFileAttributes;
    item.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? 0
                    : static_cast<LONGLONG>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    item.modified = FromFileTime(data.ftLastWriteTime);
    item.rootLength = rootLength;
    item.changed = changed;
    m_items->push_back(std::move(item));
}

} // namespace vyxeng
