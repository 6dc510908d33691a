// The settings object: ISettings over one job script object.
#include "CBSettings.h"
#include "CJobScript.h"
#include "Utf8Text.h"
#include "Vyxw32sup.h"

#include <new>
#include <string>
#include <vector>
#include <wchar.h>

namespace {

const wchar_t kJobFolderPrefix[] = L"\\zelq\\";
const size_t kJobFolderPrefixLength = 6;
const wchar_t kSyncPrefix[] = L"[sync]";
const size_t kSyncPrefixLength = 6;

// The folders whose scripts a client may load and save: the script folders, the job folders,
// the working folder (which holds the backup scripts of the application) and the legacy jobs.
const DWORD kScriptFolders[] = {
    SVC_FOLDER_SCRIPTS,       SVC_FOLDER_NEW_SCRIPTS,  SVC_FOLDER_BACKUP_JOBS,  SVC_FOLDER_COPY_JOBS,
    SVC_FOLDER_RESTORE_JOBS,  SVC_FOLDER_RETENTION_JOBS, SVC_FOLDER_WIZARD_JOBS, SVC_FOLDER_WIZARD_JOBS2,
    SVC_FOLDER_DATA,          SVC_FOLDER_DATASETS,
};

bool BeginsWithNoCase(const wchar_t* text, const wchar_t* prefix, size_t length)
{
    return wcslen(text) >= length && _wcsnicmp(text, prefix, length) == 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool FolderOf(DWORD number, std::wstring& out)
{
    char path[SVC_MAX_PATH];
    if (SvcGetPathMap(number, path) != ERROR_SUCCESS)
        return false;
    out = jobscript_text::FromUtf8(path).GetString();
    return !out.empty();
}

// The full form of a path as Windows resolves it, or empty.
std::wstring Resolve(const std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
        if (n == 0)
            return std::wstring();
        if (n < buffer.size())
            return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
}

void DropTrailingSeparators(std::wstring& path)
{
    while (path.size() > 3 && IsSeparator(path.back()))
        path.pop_back();
}


// A full local path "X:\..." whose components are plain names: no empty, "." or ".." part, no
// stream or drive (':') after the drive, no wildcard or control character.
bool IsPlainLocalPath(const std::wstring& path)
{
    if (path.size() < 4)
        return false;
    const wchar_t drive = path[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z')) || path[1] != L':' ||
        !IsSeparator(path[2]))
        return false;
    size_t i = 3;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::wstring part = path.substr(i, end - i);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        for (wchar_t c : part)
            if (c < 0x20 || wcschr(L":*?\"<>|", c))
                return false;
        if (end == path.size())
            break;
        i = end + 1;
        if (i == path.size())
            return false;  // ends with a separator: a folder, not a script
    }
    return true;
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
        const std::wstring part = L"\\\\?\\" + full.substr(0, next);
        const DWORD attributes = GetFileAttributesW(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;  // nothing further down exists
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return false;
        pos = next;
    }
    return true;
}

} // namespace

DWORD CBSettings::CheckScriptPath(const wchar_t* name, int jobType, bool forLoad)
{
    if (name == NULL || *name == 0)
        return ERROR_SUCCESS;
    std::wstring path;
    if (BeginsWithNoCase(name, kJobFolderPrefix, kJobFolderPrefixLength)) {
        // The job script checks the name itself; here the folder it lands in is checked too.
        std::wstring folder;
        if (!FolderOf(CJobScript::JobFolderNumber(jobType), folder))
            return ERROR_PATH_NOT_FOUND;
        path = folder + name;
    } else if (forLoad && BeginsWithNoCase(name, kSyncPrefix, kSyncPrefixLength)) {
        path = name + kSyncPrefixLength;
    } else {
        path = name;
    }
    if (!IsPlainLocalPath(path))
        return ERROR_BAD_PATHNAME;
    const std::wstring full = Resolve(path);
    if (full.empty() || !IsPlainLocalPath(full))
        return ERROR_BAD_PATHNAME;

    std::wstring root;
    if (!FolderOf(SVC_FOLDER_ROOT, root))
        return ERROR_PATH_NOT_FOUND;
    root = Resolve(root);
    DropTrailingSeparators(root);
    for (DWORD number : kScriptFolders) {
        std::wstring folder;
        if (!FolderOf(number, folder))
            continue;
        folder = Resolve(folder);
        DropTrailingSeparators(folder);
        if (folder.empty() || !IsBelow(full, folder))
            continue;
        // The folders lie below the data root; nothing between the root and the script may be
        // a link out of it.
        const std::wstring& base = IsBelow(folder, root) ? root : folder;
        return HasNoLinksBelow(full, base) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }
    return ERROR_ACCESS_DENIED;
}

CBSettings::CBSettings() : m_pScript(NULL)
{
}

CBSettings::~CBSettings()
{
    delete m_pScript;
}

HRESULT CBSettings::FinalConstruct()
{
    m_pScript = new (std::nothrow) CJobScript;
    return m_pScript ? S_OK : E_OUTOFMEMORY;
}

void CBSettings::FinalRelease()
{
    delete m_pScript;
    m_pScript = NULL;
}

// ---- Script files and selection

STDMETHODIMP CBSettings::Settings_SaveScript(LPCWSTR pScriptName)
{
    const DWORD check = CheckScriptPath(pScriptName, m_pScript->JobType, false);
    if (check != ERROR_SUCCESS)
        return static_cast<HRESULT>(check);
    // A copy: the script writes the full path (or the generated name) into it, which stays here.
    CString name(pScriptName ? pScriptName : L"");
    return static_cast<HRESULT>(m_pScript->SaveScript(name));
}

STDMETHODIMP CBSettings::Settings_LoadScript(LPCWSTR pScriptName)
{
    if (pScriptName == NULL || *pScriptName == 0)
        return static_cast<HRESULT>(ERROR_INVALID_PARAMETER);
    const DWORD check = CheckScriptPath(pScriptName, m_pScript->JobType, true);
    if (check != ERROR_SUCCESS)
        return static_cast<HRESULT>(check);
    return static_cast<HRESULT>(m_pScript->LoadScript(pScriptName));
}

STDMETHODIMP CBSettings::Settings_Select(LPCWSTR pObjectName)
{
    if (pObjectName != NULL && *pObjectName != 0)
        m_pScript->Select(pObjectName);
    return S_FALSE;  // 1, whatever the selection did
}

STDMETHODIMP CBSettings::Settings_Deselect(LPCWSTR pObjectName)
{
    if (pObjectName != NULL && *pObjectName != 0)
        m_pScript->Deselect(pObjectName);
    return S_FALSE;
}

// ---- Filter: the size and date ranges, the masks and the excluded attributes; the name,
// description, path, icon and required attributes are not the client's to change here.

namespace {

void CopyFilterPart(const JBR_FILTER& from, JBR_FILTER& to)
{
    to.MinimumSizeEnable = from.MinimumSizeEnable;
    to.MinimumSize = from.MinimumSize;
    to.MaximumSizeEnable = from.MaximumSizeEnable;
    to.MaximumSize = from.MaximumSize;
    to.CreateDateMinimumEnable = from.CreateDateMinimumEnable;
    to.CreateDateMinimum = from.CreateDateMinimum;
    to.CreateDateMaximumEnable = from.CreateDateMaximumEnable;
    to.CreateDateMaximum = from.CreateDateMaximum;
    to.AccessDateMinimumEnable = from.AccessDateMinimumEnable;
    to.AccessDateMinimum = from.AccessDateMinimum;
    to.AccessDateMaximumEnable = from.AccessDateMaximumEnable;
    to.AccessDateMaximum = from.AccessDateMaximum;
    to.ModifyDateMinimumEnable = from.ModifyDateMinimumEnable;
    to.ModifyDateMinimum = from.ModifyDateMinimum;
    to.ModifyDateMaximumEnable = from.ModifyDateMaximumEnable;
    to.ModifyDateMaximum = from.ModifyDateMaximum;
    to.IncludeMaskEnable = from.IncludeMaskEnable;
    memcpy(to.IncludeMask, from.IncludeMask, sizeof(to.IncludeMask));
    to.IncludeMask[_countof(to.IncludeMask) - 1] = 0;
    to.ExcludeMaskEnable = from.ExcludeMaskEnable;
    memcpy(to.ExcludeMask, from.ExcludeMask, sizeof(to.ExcludeMask));
    to.ExcludeMask[_countof(to.ExcludeMask) - 1] = 0;
    to.ExcludeAttributesEnable = from.ExcludeAttributesEnable;
    to.ExcludeAttributes = from.ExcludeAttributes;
}

} // namespace

STDMETHODIMP CBSettings::Settings_WriteFilter(JBR_FILTER* pFilter)
{
    if (pFilter == NULL)
        return E_POINTER;
    CopyFilterPart(*pFilter, m_pScript->SyncFilter);
    return S_OK;
}

STDMETHODIMP CBSettings::Settings_ReadFilter(JBR_FILTER* pFilter)
{
    if (pFilter == NULL)
        return E_POINTER;
    CopyFilterPart(m_pScript->SyncFilter, *pFilter);
    return S_OK;
}

// ---- Properties: the get copies the field out, the put stores the value without a check.

#define CBSETTINGS_DEFINE_INT(name, field)                                                     \
    STDMETHODIMP CBSettings::get_Settings_##name(int* pVal)                                    \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(int newVal)                                   \
    {                                                                                          \
        m_pScript->field = newVal;                                                             \
        return S_OK;                                                                           \
    }
#define CBSETTINGS_DEFINE_LONG(name, field)                                                    \
    STDMETHODIMP CBSettings::get_Settings_##name(LONG* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(LONG newVal)                                  \
    {                                                                                          \
        m_pScript->field = static_cast<int>(newVal);                                           \
        return S_OK;                                                                           \
    }
#define CBSETTINGS_DEFINE_ENUM(name, field, type)                                              \
    STDMETHODIMP CBSettings::get_Settings_##name(type* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = static_cast<type>(m_pScript->field);                                           \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(type newVal)                                  \
    {                                                                                          \
        m_pScript->field = static_cast<int>(newVal);                                           \
        return S_OK;                                                                           \
    }
#define CBSETTINGS_DEFINE_TEXT(name, field)                                                    \
    STDMETHODIMP CBSettings::get_Settings_##name(BSTR* pVal)                                   \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        const CString& text = m_pScript->field;                                                \
        *pVal = ::SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));    \
        return *pVal ? S_OK : E_OUTOFMEMORY;                                                   \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(BSTR newVal)                                  \
    {                                                                                          \
        m_pScript->field = newVal ? newVal : L"";                                              \
        return S_OK;                                                                           \
    }
#define CBSETTINGS_DEFINE_ID(name, field)                                                      \
    STDMETHODIMP CBSettings::get_Settings_##name(SdsId* pVal)                                  \
    {                                                                                          \
        if (pVal == NULL)                                                                      \
            return E_POINTER;                                                                  \
        *pVal = m_pScript->field;                                                              \
        return S_OK;                                                                           \
    }                                                                                          \
    STDMETHODIMP CBSettings::put_Settings_##name(SdsId newVal)                                 \
    {                                                                                          \
        m_pScript->field = newVal;                                                             \
        return S_OK;                                                                           \
    }

CBSETTINGS_PROPERTIES(CBSETTINGS_DEFINE_INT, CBSETTINGS_DEFINE_LONG, CBSETTINGS_DEFINE_ENUM, CBSETTINGS_DEFINE_TEXT,
                      CBSETTINGS_DEFINE_ID)

STDMETHODIMP CBSettings::get_BackupForceDatabaseFull(int* pVal)
{
    if (pVal == NULL)
        return E_POINTER;
    *pVal = m_pScript->BackupForceDatabaseFull;
    return S_OK;
}

STDMETHODIMP CBSettings::put_BackupForceDatabaseFull(int newVal)
{
    m_pScript->BackupForceDatabaseFull = newVal;
    return S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_BSettings, CBSettings)
