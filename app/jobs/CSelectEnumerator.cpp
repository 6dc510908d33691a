// The walk of a job's selection, and the counting walk of the size estimate.
#include "CSelectEnumerator.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "ViewsIds.h"
#include "Vyxw32sup.h"
#include "Wow64/Wow64.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include <algorithm>
#include <vector>

namespace {

// Enumerate returns this for a job type its switch does not handle, before any folder is entered
// or item reported.
const DWORD kUnsupportedJobType = 0xE0010007;
// This code has two roles: the engine's find calls return it when a container has no further
// objects, and CEstimateEnum answers with it to stop a walk. WalkStore has to keep the two apart,
// so it holds the search result and the report result in separate variables.
const DWORD kNoMoreItems = 0x60020001;
// These are the Windows reparse tags for mount points (junctions included) and symbolic links,
// compared with the tag that FindFirstFile returns in dwReserved0.
const DWORD kReparseMountPoint = 0xA0000003;
const DWORD kReparseSymlink = 0xA000000C;

// The length -1 makes WideCharToMultiByte count the terminating null too, so "ab" gives n = 3 and
// a three-byte buffer. If the conversion fails, n is 0 and the result is an empty string.
std::string Utf8(const std::wstring& text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1u, '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, NULL, NULL);
    // Cuts the terminator that was counted in n; without this the string would carry a trailing
    // null, and size() would be 3 for "ab".
    out.resize(strlen(out.c_str()));
    return out;
}

// A path the engine cannot classify counts as a plug-in path. WalkSelection then passes over it,
// while WalkStore reports it even when it is a directory.
DWORD PathType(const std::wstring& path)
{
    DWORD type = SDS_PATH_PLUGIN;
    if (SdsGetPathType(Utf8(path).c_str(), &type) != 0)
        return SDS_PATH_PLUGIN;
    return type;
}

// dwReserved0 holds a reparse tag only when the reparse attribute is set, so the attribute is
// tested first. Reparse points with other tags are not matched here and are walked like ordinary
// entries.
bool IsLinkOrMountPoint(const WIN32_FIND_DATAW& fd)
{
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (fd.dwReserved0 == kReparseMountPoint || fd.dwReserved0 == kReparseSymlink);
}

// Switches WOW64 redirection off for one level of the walk and back on at its end.
class LevelRedirection
{
public:
    explicit LevelRedirection(bool bIsWow64) : m_pOld(NULL), m_bOff(false)
    {
        if (bIsWow64) {
            Wow64::DisableWow64FsRedirection(&m_pOld);
            // Reached only when the call above did not throw, so the destructor reverts nothing
            // that was not switched off.
            m_bOff = true;
        }
    }
    ~LevelRedirection()
    {
        if (m_bOff) {
            // A destructor is noexcept by default, so an exception leaving it would end the
            // program; the failure is logged instead.
            try {
                Wow64::RevertWow64FsRedirection(m_pOld);
            } catch (Wow64Exception&) {
                WriteLogMessage(L"The file-system redirection could not be switched on again.", 0);
            }
        }
    }
    // A copy would hold the same old value and revert the redirection a second time.
    LevelRedirection(const LevelRedirection&) = delete;
    LevelRedirection& operator=(const LevelRedirection&) = delete;

private:
    PVOID m_pOld;
    bool m_bOff;
};

} // namespace

// The engine pointer stays NULL until Enumerate is called. m_pObject is one buffer shared by all
// levels of a store walk and is freed in the destructor.
CSelectEnumerator::CSelectEnumerator(CJobScript* pScript)
    : m_pEngine(NULL), m_pScript(pScript), m_pObject(new JBR_OBJECTINFO), m_bIsWow64(false)
{
    memset(&m_fd, 0, sizeof(m_fd));
    memset(m_pObject, 0, sizeof(*m_pObject));
    memset(&m_objectId, 0, sizeof(m_objectId));
    m_hStore.hHandle = 0;
    m_hSDD.hHandle = 0;
    try {
        m_bIsWow64 = Wow64::IsWow64();
    } catch (Wow64Exception&) {
        // If the query fails the process is treated as native, and the folder walk leaves
        // redirection alone.
        m_bIsWow64 = false;
    }
}

CSelectEnumerator::~CSelectEnumerator()
{
    delete m_pObject;
}

// A path that already has the prefix is returned unchanged, so calling this twice is harmless. For
// \\srv\data\a the two leading backslashes are dropped and the result is \\?\UNC\srv\data\a; C:\a
// becomes \\?\C:\a.
std::wstring CSelectEnumerator::LongForm(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// Keeps the first path recorded since Enumerate cleared it, so later calls cannot replace the
// folder where the trouble began. The code is passed through so that callers can return it
// directly.
DWORD CSelectEnumerator::Fail(DWORD rc)
{
    if (m_failedPath.empty())
        m_failedPath = m_path;
    return rc;
}

DWORD CSelectEnumerator::Enumerate(CControl* pEngine)
{
    m_pEngine = pEngine;
    m_failedPath.clear();
    switch (m_pScript->JobType) {
    case 1:
    case 5:
        return WalkSelection();
    case 3:
        return WalkSession();
    case 6:
        return ReportTopEntries();
    default:
        return kUnsupportedJobType;
    }
}

// Walks the top nodes of the selection in order and then the named filters. The first non-zero
// result ends everything, so the filters are reached only when every selected node went through.
DWORD CSelectEnumerator::WalkSelection()
{
    for (const CSelectionNode* node = m_pScript->GetRoot().firstChild; node != NULL; node = node->next) {
        m_path = node->name;
        DWORD rc = 0;
        switch (PathType(m_path)) {
        case SDS_PATH_FILESYSTEM:
            rc = WalkFolder(false);
            break;
        case SDS_PATH_SERVER:
            // A server cannot be searched like a folder, so each share listed below it in the
            // selection is walked as a root of its own: \\srv with the child data gives
            // \\srv\data.
            for (const CSelectionNode* share = node->firstChild; share != NULL && rc == 0; share = share->next) {
                m_path = node->name + L"\\" + share->name;
                rc = WalkFolder(false);
            }
            break;
        case SDS_PATH_DEVICE:
            rc = WalkDevice(m_path);
            break;
        default:
            break;  // plug-in objects are the plug-in's to walk
        }
        if (rc != 0)
            return rc;
    }
    return WalkNamedFilters();
}

DWORD CSelectEnumerator::WalkNamedFilters()
{
    const int count = m_pScript->GetFilterCount();
    for (int i = 0; i < count; i++) {
        CFilter filter;
        if (!m_pScript->GetFilterAt(i, filter))
            continue;
        std::vector<std::wstring> folders;
        // A filter without a path applies to all fixed drives from C: to Z:. Only the first two
        // characters of the root are kept ("C:"), because WalkFolder adds the backslash itself.
        if (filter.path[0] == L'\0') {
            for (wchar_t letter = L'C'; letter <= L'Z'; letter++) {
                const wchar_t root[] = {letter, L':', L'\\', L'\0'};
                if (::GetDriveTypeW(root) == DRIVE_FIXED)
                    folders.push_back(std::wstring(root, 2));
            }
        } else {
            std::wstring rest = filter.path;
            size_t start = 0;
            // Splits the field at commas and drops empty parts: "C:\A,,D:\B" gives two folders.
            // After a trailing comma start equals the size, which substr still accepts; the part
            // is empty and the loop ends. Spaces around a comma are kept as part of the name.
            while (start <= rest.size()) {
                const size_t comma = rest.find(L',', start);
                const std::wstring part = rest.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
                if (!part.empty())
                    folders.push_back(part);
                if (comma == std::wstring::npos)
                    break;
                start = comma + 1;
            }
        }
        for (const std::wstring& folder : folders) {
            m_path = folder;
            // Trailing backslashes go because WalkFolder appends its own: "D:\Data\" becomes
            // "D:\Data" and "D:\" becomes "D:". The size limit keeps the drive letter and colon.
            while (m_path.size() > 2 && m_path.back() == L'\\')
                m_path.pop_back();
            // A path field of several folders is tried one folder at a time: the whole field is
            // no path pattern any file matches.
            CFilter part(filter);
            lstrcpynW(part.path, m_path.c_str(), _countof(part.path));
            DWORD rc = OnFilterPath(m_path.c_str());
            if (rc == 0)
                rc = WalkFolder(true, &part);
            if (rc != 0)
                return rc;
        }
    }
    return 0;
}

// Recursive walk of the folder in m_path, which is extended for each entry and cut back
// afterwards. Files are reported as they are found; folders are entered at once, or after all
// files in sorted mode. m_fd is shared by all levels, so its values must be used before the
// recursive call and are refilled by the next find.
DWORD CSelectEnumerator::WalkFolder(bool bFilterOnly, const CFilter* pFilter)
{
    // Each level holds its own object, so nested levels revert in the reverse order of switching
    // off, whichever return is taken.
    LevelRedirection redirection(m_bIsWow64);
    DWORD rc = OnEnterFolder(m_path.c_str());
    if (rc != 0)
        return rc;
    std::wstring pattern = m_path + L"\\*.*";
    // The switch to the long form comes a little below the 260 characters of MAX_PATH, beyond
    // which the plain form of a path normally fails.
    if (pattern.size() > 250)
        pattern = LongForm(pattern);
    HANDLE hFind = ::FindFirstFileW(pattern.c_str(), &m_fd);
    if (hFind == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)  // a drive root without any entry is empty, not broken
            return Fail(error != 0 ? error : ERROR_PATH_NOT_FOUND);
        // The folder was already announced as entered, so an empty one is announced as left too.
        return OnLeaveFolder(m_path.c_str());
    }
    const bool sorted = m_pScript->SortedBackupRestore != 0;
    std::vector<std::wstring> later;  // the folders walked after the files, in sorted order
    std::vector<DWORD> laterStates;
    const size_t length = m_path.size();
    do {
        // Following these two entries would walk the same folder or its parent again without end.
        // The continue jumps to the loop condition, which fetches the next entry.
        if (wcscmp(m_fd.cFileName, L".") == 0 || wcscmp(m_fd.cFileName, L"..") == 0)
            continue;
        // Links and mount points are not followed, as they can lead back into a folder above or
        // bring in the same files twice.
        if (IsLinkOrMountPoint(m_fd))
            continue;
        m_path.append(L"\\").append(m_fd.cFileName);
        const bool folder = (m_fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        DWORD state = 0;
        // Without a filter the script decides the state from its selection. With one, only files
        // are matched; folders keep state 0 and are therefore not reported, but are still entered
        // because bFilterOnly is set.
        if (pFilter == NULL)
            state = m_pScript->QueryState(m_path.c_str(), &m_fd, bFilterOnly);
        else if (!folder && pFilter->MatchesPathAndFile(m_path.c_str(), m_fd))
            state = SEL_STATE_BY_FILTER;
        // Bit 2 means the entry itself is included. In sorted mode a folder is left out here,
        // since it is dealt with after the files of this level.
        if ((state & 2) && (!folder || !sorted)) {
            // The two 32-bit halves form one size: high 1 and low 0 give 4294967296 bytes. The
            // cast must come before the shift, which would otherwise be made on a 32-bit value.
            const __int64 size = (static_cast<__int64>(m_fd.nFileSizeHigh) << 32) | m_fd.nFileSizeLow;
            SdsId none = {};
            rc = OnItem(none, m_path.c_str(), ExtConvertFILETIMEToTime(&m_fd.ftLastWriteTime), m_fd.dwFileAttributes, size, 0);
        }
        // Bit 4 marks a folder with marked entries below it, so it is entered although it is not
        // included itself. In a filter walk every folder is entered, because a match may lie at
        // any depth.
        if (rc == 0 && folder && (bFilterOnly || (state & (2 | 4)))) {
            if (!sorted) {
                rc = WalkFolder(bFilterOnly, pFilter);
            } else {
                const CString path(m_path.c_str());
                // Names that arrive in ascending order are simply appended. Otherwise the folder
                // is inserted before the first one that is not smaller: with A and C held, B goes
                // before C. A path already in the list is not added again. The comparison is
                // case-sensitive.
                if (later.empty() || CString(later.back().c_str()).Compare(path) < 0) {
                    later.push_back(m_path);
                    laterStates.push_back(state);
                } else {
                    auto it = std::find_if(later.begin(), later.end(), [&](const std::wstring& p) { return CString(p.c_str()).Compare(path) >= 0; });
                    if (it == later.end() || CString(it->c_str()).Compare(path) != 0) {
                        // The state must be inserted first: inserting into later invalidates the
                        // iterator from which the index is computed. Both vectors have to stay in
                        // step, as the loop below reads them with the same index.
                        laterStates.insert(laterStates.begin() + (it - later.begin()), state);
                        later.insert(it, m_path);
                        ::OutputDebugStringW(L"Found out of order...\n");
                    }
                }
            }
        }
        // Cuts the entry's name off again, so the next one is appended to this folder and not to
        // its predecessor.
        m_path.resize(length);
    } while (rc == 0 && ::FindNextFileW(hFind, &m_fd));
    ::FindClose(hFind);
    const bool reportFolders = (m_pScript->JobType == 5 && m_pScript->CopyEmptyFolder) || (m_pScript->JobType == 1 && m_pScript->BackupEmptyFolder);
    for (size_t i = 0; rc == 0 && i < later.size(); i++) {
        m_path = later[i];
        // m_fd now describes some other entry, so the attributes and time of the held folder are
        // read again. The search handle is closed at once, as one entry is enough.
        HANDLE h = ::FindFirstFileW(m_path.size() > 250 ? LongForm(m_path).c_str() : m_path.c_str(), &m_fd);
        if (h != INVALID_HANDLE_VALUE)
            ::FindClose(h);
        const __int64 size = (static_cast<__int64>(m_fd.nFileSizeHigh) << 32) | m_fd.nFileSizeLow;
        SdsId none = {};
        if (h != INVALID_HANDLE_VALUE && (m_fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            rc = OnItem(none, m_path.c_str(), ExtConvertFILETIMEToTime(&m_fd.ftLastWriteTime), m_fd.dwFileAttributes, size, 0);
        } else {
            // A sorted folder is walked whether it is reported or not; it is reported only when
            // it is itself included (a folder with marks below is not part of the job).
            if (reportFolders && (laterStates[i] & 2))
                rc = OnItem(none, m_path.c_str(), ExtConvertFILETIMEToTime(&m_fd.ftLastWriteTime), m_fd.dwFileAttributes, 0, 0);
            if (rc == 0)
                rc = WalkFolder(bFilterOnly, pFilter);
        }
    }
    // The loop above leaves m_path at the last subfolder; the leave report and the caller both
    // need this folder's own path.
    m_path.resize(length);
    if (rc != 0)
        return rc;
    return OnLeaveFolder(m_path.c_str());
}

// Looks the device up by name, ignoring case, and walks its store in browse mode. The first two
// characters of the path are the "::" mark, so "::Tape" is compared as "Tape". The table is
// heap-allocated and freed on both the success and the failure path.
DWORD CSelectEnumerator::WalkDevice(const std::wstring& path)
{
    if (m_pEngine == NULL)
        return ERROR_NOT_READY;
    JBR_DEVICES* pDevices = new JBR_DEVICES;
    memset(pDevices, 0, sizeof(*pDevices));
    DWORD rc = m_pEngine->JbrGetDevices(-1, pDevices);
    int index = -1;
    if (rc == 0) {
        const std::wstring name = path.substr(2);
        for (int i = 0; i < pDevices->numDevices && i < 32; i++)
            if (_wcsicmp(pDevices->device[i].name, name.c_str()) == 0) {
                index = i;
                break;
            }
        if (index < 0)
            rc = kJobDeviceNotFound;
    }
    if (rc == 0) {
        rc = WalkOpenedStore(pDevices->device[index].hSDD, pDevices->device[index].deviceId, StoreBrowse, path, false);
    }
    delete pDevices;
    return rc;
}

// Sets the state that WalkStore starts from: an empty m_path and a cleared m_objectId stand for
// the root of the store. The store is closed whether the walk succeeded or not, and the walk's
// result is the one returned.
DWORD CSelectEnumerator::WalkOpenedStore(Instance hSDD, const SdsId& id, StoreMode mode, const std::wstring& prefix, bool bSession)
{
    SdsId open = id;
    DWORD rc = m_pEngine->JbrSdsOpenStore(hSDD, &open, mode, &m_hStore, 0x7FFFFFFF, 0);
    if (rc != 0)
        return rc;
    m_hSDD = hSDD;
    m_displayPrefix = prefix;
    m_path.clear();
    memset(&m_objectId, 0, sizeof(m_objectId));
    rc = WalkStore(bSession);
    m_pEngine->JbrSdsCloseStore(m_hStore);
    m_hStore.hHandle = 0;
    return rc;
}

// Recursive counterpart of WalkFolder for engine stores. m_path is relative to the store,
// m_objectId names the container to search, and bSession selects the report: OnItem for a device,
// OnStoredItem for a session.
DWORD CSelectEnumerator::WalkStore(bool bSession)
{
    const std::wstring display = m_path.empty() ? m_displayPrefix : m_displayPrefix + L"\\" + m_path;
    DWORD rc = OnEnterFolder(display.c_str());
    if (rc != 0)
        return rc;
    SdsFind hFind = {};
    rc = m_pEngine->JbrSdsAllocateFind(&hFind);
    if (rc != 0)
        return rc;
    const size_t length = m_path.size();
    SdsId id = m_objectId;
    // The identifier goes in as that of the container and is read afterwards as that of the object
    // found, hence the local copy of m_objectId. No more items on the first call simply means an
    // empty container.
    DWORD search = m_pEngine->JbrSdsFindObjectFirst(hFind, m_hStore, &id, m_path.c_str(), &id, m_pObject);
    if (search != 0 && search != kNoMoreItems)
        rc = search;
    while (rc == 0 && search == 0) {
        if (m_pObject->name[0] != L'\0') {
            if (!m_path.empty())
                m_path.append(L"\\");
            m_path.append(m_pObject->name);
            const std::wstring shown = m_displayPrefix.empty() ? m_path : m_displayPrefix + L"\\" + m_path;
            // The script judges entries by Windows find data, so the object is dressed up as such.
            // A container gets the directory attribute, so that it is judged as a folder even if
            // its own attributes lack it.
            WIN32_FIND_DATAW fd = {};
            lstrcpynW(fd.cFileName, m_pObject->name, MAX_PATH);
            fd.dwFileAttributes = m_pObject->attrib | (m_pObject->isContainer ? FILE_ATTRIBUTE_DIRECTORY : 0);
            fd.nFileSizeHigh = static_cast<DWORD>(static_cast<ULONGLONG>(m_pObject->size) >> 32);
            fd.nFileSizeLow = static_cast<DWORD>(m_pObject->size);
            const DWORD state = m_pScript->QueryState(shown.c_str(), &fd, false);
            if (!bSession) {
                if (!m_pObject->isContainer && (state & 2))
                    rc = OnItem(id, shown.c_str(), m_pObject->modifyTime, m_pObject->attrib, m_pObject->size, m_pObject->position);
            } else if (state & 2) {
                // Directories of a session are reported only for plug-in paths or when empty
                // folders are to be restored; other included objects are reported in any case.
                if (PathType(shown) == SDS_PATH_PLUGIN || m_pScript->RestoreEmptyFolder || (m_pObject->attrib & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    rc = OnStoredItem(id, shown.c_str(), m_pObject->modifyTime, m_pObject->attrib, m_pObject->size, m_pObject->position);
            }
            if (rc == 0 && m_pObject->isContainer && (state & (2 | 4))) {
                // The child level reads its container from m_objectId, so it is set for the call
                // and put back after it. The call also overwrites m_pObject, which is why nothing
                // below reads it before the next find.
                const SdsId saved = m_objectId;
                m_objectId = id;
                rc = WalkStore(bSession);
                m_objectId = saved;
            }
            m_path.resize(length);
        }
        if (rc == 0)
            search = m_pEngine->JbrSdsFindObjectNext(hFind, &id, m_pObject);
    }
    m_pEngine->JbrSdsFindObjectClose(hFind);
    m_pEngine->JbrSdsReleaseFind(hFind);
    // A stop asked for by the report ends this level; the level above goes on to its next item,
    // which is asked again.
    if (rc == kNoMoreItems)
        return 0;
    if (rc != 0)
        return rc;
    return OnLeaveFolder(display.c_str());
}

// Reads the number from the first line only, at most 260 characters of it.
long CSelectEnumerator::ReadDatasetVersion(LPCWSTR lpszFile)
{
    FILE* f = _wfopen(lpszFile, L"rb");
    if (f == NULL)
        return 0;
    char line[261] = "";
    if (fgets(line, sizeof(line), f) == NULL)
        line[0] = '\0';
    fclose(f);
    std::string text(line);
    // A UTF-8 byte order mark would otherwise be taken as the start of the number, and the result
    // would be 0.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const std::string left = "<dataset version=\"";
    // The text serves as a set of characters to skip, not as a prefix to match. No digit is in the
    // set, so <dataset version="11"> is cut to 11"> here and to 11 by the trim below. If further
    // attributes follow, strtol stops at the quote after 11.
    const size_t first = text.find_first_not_of(left);
    text = first == std::string::npos ? std::string() : text.substr(first);
    const size_t last = text.find_last_not_of(">\r\n\"");
    text = last == std::string::npos ? std::string() : text.substr(0, last + 1);
    return strtol(text.c_str(), NULL, 10);
}

DWORD CSelectEnumerator::WalkSession()
{
    if (m_pEngine == NULL)
        return ERROR_NOT_READY;
    JBR_DEVICES* pDevices = new JBR_DEVICES;
    memset(pDevices, 0, sizeof(*pDevices));
    DWORD rc = m_pEngine->JbrGetDevices(-1, pDevices);
    int index = -1;
    if (rc == 0)
        rc = m_pScript->FindDeviceIndex(*pDevices, index);
    if (rc == 0) {
        char folder[MAX_PATH] = "";
        SvcGetPathMap(SVC_FOLDER_DATASETS, folder);
        CString file;
        file.Format(L"%s\\%08lx.xml", static_cast<LPCWSTR>(CString(folder)), static_cast<unsigned long>(m_pScript->SessionLogicalId));
        // The description file is opened only when sorted order is wanted. The store mode then
        // depends on its version: 11 or higher takes mode 12; a lower one, or a missing file that
        // counts as 0, takes StoreQuery.
        const bool newer = m_pScript->SortedBackupRestore && ReadDatasetVersion(file) >= 11;
        rc = WalkOpenedStore(pDevices->device[index].hSDD, m_pScript->SessionId, newer ? static_cast<StoreMode>(12) : StoreQuery, L"", true);
    }
    delete pDevices;
    return rc;
}

// Nothing is searched here: entries are reported by name with zero time, attributes and size.
// CEstimateEnum therefore counts each as a file of 0 bytes.
DWORD CSelectEnumerator::ReportTopEntries()
{
    for (const CSelectionNode* node = m_pScript->GetRoot().firstChild; node != NULL; node = node->next) {
        if (m_pScript->IsExcluded(node->name.c_str()))
            continue;
        bool missing = false;
        const CSelectionNode* nearest = m_pScript->FindNearestNode(node->name.c_str(), missing);
        if (nearest == NULL || !nearest->selected)
            continue;
        SdsId none = {};
        const DWORD rc = OnItem(none, node->name.c_str(), 0, 0, 0, 0);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Counting

CEstimateEnum::CEstimateEnum(CJobScript* pScript, volatile BYTE* pCancel)
    : CSelectEnumerator(pScript), m_nTotalSize(0), m_nFiles(0), m_nFolders(0), m_hDialog(NULL), m_dwLastUpdate(0), m_pCancel(pCancel)
{
    m_strFormat.LoadString(IDS_ESTIMATE_SEARCHING);
}

DWORD CEstimateEnum::OnEnterFolder(LPCWSTR lpszPath)
{
    m_strFolder = lpszPath;
    return AfterReport();
}

// The directory attribute alone decides the counter, and a folder's size is not added. Returning
// AfterReport lets a cancel request take effect after each item.
DWORD CEstimateEnum::Count(DWORD dwAttributes, __int64 nSize)
{
    if (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        m_nFolders++;
    else {
        m_nFiles++;
        m_nTotalSize += nSize;
    }
    return AfterReport();
}

DWORD CEstimateEnum::OnItem(const SdsId&, LPCWSTR, __int64, DWORD dwAttributes, __int64 nSize, __int64)
{
    return Count(dwAttributes, nSize);
}

DWORD CEstimateEnum::OnStoredItem(const SdsId&, LPCWSTR, __int64, DWORD dwAttributes, __int64 nSize, __int64)
{
    return Count(dwAttributes, nSize);
}

DWORD CEstimateEnum::AfterReport()
{
    const DWORD now = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // it is 512. Limiting the updates keeps the dialog from slowing the walk.
    if (now - m_dwLastUpdate > 250) {
        m_dwLastUpdate = now;
        UpdateDialog();
    }
    // The flag is optional. This check runs on every report, not only when the dialog is
    // refreshed, so a stop does not wait for the 250 ms.
    if (m_pCancel != NULL && *m_pCancel)
        return kNoMoreItems;
    return 0;
}

void CEstimateEnum::UpdateDialog()
{
    // Does nothing without a dialog or once cancelling was asked for, so the counters can also be
    // used with no window at all.
    if (m_hDialog == NULL || (m_pCancel != NULL && *m_pCancel))
        return;
    CString text;
    text.Format(L"%ld", m_nFiles);
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_FILES, text);
    text.Format(L"%ld", m_nFolders);
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_FOLDERS, text);
    text.Format(L"%ld", m_nFiles + m_nFolders);
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_ITEMS, text);
    wchar_t size[64] = L"";
    FormatSizeText(m_nTotalSize, size);
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_SIZE, size);
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_BACKUP_SIZE, size);
    text.Format(m_strFormat, static_cast<LPCWSTR>(m_strFolder));
    ::SetDlgItemTextW(m_hDialog, IDC_ESTIMATE_STATUS, text);
}
