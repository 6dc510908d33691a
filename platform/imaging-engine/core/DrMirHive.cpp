// The offline SYSTEM hive of a restored Windows: storage drivers given the boot start.
#include "DrMirHive.h"
#include <cwchar>

namespace drdiag {

// Finds the storage driver services in a Windows SYSTEM hive that is not running and sets their
// Start value to 0. AssumeStorageDevices is the entry: it enables the privileges, loads the hive
// under a temporary key, and asks ControlSets which sets to visit before it walks this table in
// each one. Only when something changed is the hive saved to a side file and, after the unload,
// swapped in by renames. The key must be closed before the unload, and the unload must precede the
// renames.
const wchar_t* const kBootStorageDrivers[] = { L"atapi",   L"intelide", L"pciide",  L"msahci",  L"storahci", L"iaStorV",
                                               L"amdide",  L"viaide",   L"cmdide",  L"aliide",  L"nvstor",   L"LSI_SAS",
                                               L"LSI_SCSI" };
const size_t kBootStorageDriverCount = sizeof(kBootStorageDrivers) / sizeof(kBootStorageDrivers[0]);

namespace {

// The restore and backup privileges of the token this thread acts with (the caller's when it
// impersonates), needed to load, save and unload a hive.
void EnableHivePrivileges()
{
    HANDLE token = NULL;
    // TRUE has the open checked against the process's own identity, not the impersonated one. A
    // thread without a token falls through to the process token.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    for (const wchar_t* name : { SE_RESTORE_NAME, SE_BACKUP_NAME }) {
        TOKEN_PRIVILEGES tp = {};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(NULL, name, &tp.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &tp, 0, NULL, NULL);
    }
    ::CloseHandle(token);
}

// A value of another type counts as a failure, so callers preset *pValue and rely on the preset. A
// NULL sub reads from key itself.
bool ReadDword(HKEY key, const wchar_t* sub, const wchar_t* name, DWORD* pValue)
{
    DWORD size = sizeof(DWORD), type = 0;
    return ::RegGetValueW(key, sub, name, RRF_RT_REG_DWORD, &type, pValue, &size) == ERROR_SUCCESS;
}

// The control sets Select names that the hive holds, each once.
std::vector<DWORD> ControlSets(HKEY root)
{
    std::vector<DWORD> sets;
    for (const wchar_t* name : { L"Current", L"Default", L"LastKnownGood" }) {
        DWORD n = 0;
        // The set name has three digits, so 0 and numbers above 999 are passed over.
        if (!ReadDword(root, L"Select", name, &n) || n == 0 || n > 999)
            continue;
        bool known = false;
        for (DWORD s : sets)
            known = known || s == n;
        wchar_t set[32];
        swprintf(set, 32, L"ControlSet%03lu", static_cast<unsigned long>(n));
        HKEY h = NULL;
        // With Current 1, Default 1 and LastKnownGood 2 the result is {1, 2}. A set that Select
        // names but the hive lacks is left out.
        if (!known && ::RegOpenKeyExW(root, set, 0, KEY_READ, &h) == ERROR_SUCCESS) {
            ::RegCloseKey(h);
            sets.push_back(n);
        }
    }
    return sets;
}

}  // namespace

DWORD AssumeStorageDevices(const std::wstring& hivePath, std::vector<std::wstring>* pChanged)
{
    EnableHivePrivileges();
    wchar_t mount[64];
    // Process id and tick count keep the mount name apart from that of another run.
    swprintf(mount, 64, L"DrMirSystem%lu_%lu", static_cast<unsigned long>(::GetCurrentProcessId()),
             static_cast<unsigned long>(::GetTickCount()));
    LONG rc = ::RegLoadKeyW(HKEY_LOCAL_MACHINE, mount, hivePath.c_str());
    if (rc != ERROR_SUCCESS)
        return static_cast<DWORD>(rc);
    HKEY root = NULL;
    rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, mount, 0, KEY_READ | KEY_WRITE, &root);
    std::vector<std::wstring> changed;
    if (rc == ERROR_SUCCESS) {
        const std::vector<DWORD> sets = ControlSets(root);
        // The loop below then has nothing to visit, and rc keeps the save and the renames from
        // running, but the hive is still unloaded.
        if (sets.empty())
            rc = ERROR_BAD_FORMAT;
        for (DWORD n : sets) {
            for (size_t i = 0; i < kBootStorageDriverCount; ++i) {
                wchar_t sub[128];
                swprintf(sub, 128, L"ControlSet%03lu\\Services\\%ls", static_cast<unsigned long>(n), kBootStorageDrivers[i]);
                HKEY service = NULL;
                // A driver without a service key is skipped; none is created.
                if (::RegOpenKeyExW(root, sub, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &service) != ERROR_SUCCESS)
                    continue;
                // A missing Start keeps this preset, counts as not 0 and is written; its report
                // line reads "Start -1 -> 0".
                DWORD start = 0xFFFFFFFF;
                ReadDword(service, NULL, L"Start", &start);
                if (start != 0) {
                    const DWORD boot = 0;
                    if (::RegSetValueExW(service, L"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&boot), sizeof(boot)) ==
                        ERROR_SUCCESS) {
                        wchar_t line[192];
                        swprintf(line, 192, L"%ls: Start %ld -> 0", sub, static_cast<long>(start));
                        changed.push_back(line);
                    }
                }
                ::RegCloseKey(service);
            }
        }
        // The changed hive goes back into its file: saved beside it, then put in its place.
        const std::wstring saved = hivePath + L".drmir", kept = hivePath + L".premir";
        // RegSaveKeyW refuses an existing file, so a leftover side file is deleted first.
        if (rc == ERROR_SUCCESS && !changed.empty()) {
            ::DeleteFileW(saved.c_str());
            rc = ::RegSaveKeyW(root, saved.c_str(), NULL);
        }
        ::RegCloseKey(root);
        ::RegUnLoadKeyW(HKEY_LOCAL_MACHINE, mount);
        if (rc == ERROR_SUCCESS && !changed.empty()) {
            ::DeleteFileW(kept.c_str());
            if (!::MoveFileExW(hivePath.c_str(), kept.c_str(), MOVEFILE_REPLACE_EXISTING) ||
                !::MoveFileExW(saved.c_str(), hivePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                // The error is read before the move back, which could overwrite it.
                rc = static_cast<LONG>(::GetLastError());
                ::MoveFileExW(kept.c_str(), hivePath.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
        ::DeleteFileW(saved.c_str());
    } else {
        ::RegUnLoadKeyW(HKEY_LOCAL_MACHINE, mount);
    }
    // On failure the caller's list stays untouched.
    if (rc == ERROR_SUCCESS && pChanged)
        *pChanged = changed;
    return static_cast<DWORD>(rc);
}

}  // namespace drdiag
