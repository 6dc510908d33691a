// The security descriptors of stored files and folders.
#include "FileSecurity.h"
#include "CallerFiles.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <string.h>

namespace vyxeng {

namespace {

// Room for the security descriptor of a usual file (an owner, a group and a few entries).
const size_t kUsualSecurity = 1024;

bool SameSid(PSID a, PSID b)
{
    if (!a || !b)
        return a == b;
    return EqualSid(a, b) != FALSE;
}

// The same entries in the same order (an access list's spare room is no difference).
bool SameAcl(PACL a, PACL b)
{
    if (!a || !b)
        return a == b;
    if (a->AceCount != b->AceCount)
        return false;
    for (WORD i = 0; i < a->AceCount; ++i) {
        void* x = nullptr;
        void* y = nullptr;
        if (!GetAce(a, i, &x) || !GetAce(b, i, &y))
            return false;
        const ACE_HEADER* hx = static_cast<const ACE_HEADER*>(x);
        const ACE_HEADER* hy = static_cast<const ACE_HEADER*>(y);
        if (hx->AceSize != hy->AceSize || memcmp(x, y, hx->AceSize) != 0)
            return false;
    }
    return true;
}

struct Parts
{
    PSID owner = nullptr, group = nullptr;
    BOOL hasDacl = FALSE;
    PACL dacl = nullptr;
};

Parts PartsOf(PSECURITY_DESCRIPTOR sd)
{
    Parts p;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(sd, &p.owner, &defaulted))
        p.owner = nullptr;
    if (!GetSecurityDescriptorGroup(sd, &p.group, &defaulted))
        p.group = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &p.hasDacl, &p.dacl, &defaulted))
        p.hasDacl = FALSE;
    return p;
}

DWORD PartBits(const Parts& p)
{
    DWORD bits = 0;
    if (p.owner)
        bits |= SECURITY_PART_OWNER;
    if (p.group)
        bits |= SECURITY_PART_GROUP;
    if (p.hasDacl)
        bits |= SECURITY_PART_DACL;
    return bits;
}

} // namespace

DWORD ReadHandleSecurity(HANDLE object, std::vector<BYTE>& descriptor)
{
    descriptor.clear();
    // Asked at once into room that holds a file's usual descriptor (one call to the system
    // instead of one for the size and one for the bytes), and again in the size the system
    // names when it is larger.
    std::vector<BYTE> bytes(kUsualSecurity);
    DWORD need = 0;
    if (!GetKernelObjectSecurity(object, kStoredSecurity, bytes.data(), static_cast<DWORD>(bytes.size()), &need)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return GetLastError();
        if (need <= bytes.size())
            return ERROR_INVALID_SECURITY_DESCR;
        bytes.assign(need, 0);
        if (!GetKernelObjectSecurity(object, kStoredSecurity, bytes.data(), need, &need))
            return GetLastError();
    }
    bytes.resize(GetSecurityDescriptorLength(bytes.data()));
    descriptor.swap(bytes);
    return ERROR_SUCCESS;
}

DWORD ReadCallerFolderSecurity(const std::wstring& path, std::vector<BYTE>& descriptor, CCheckedFolders* checked,
                               LONGLONG* changed)
{
    if (changed)
        *changed = 0;
    std::wstring full;
    DWORD rc = CheckedCallerPath(path, full, checked);
    if (rc != ERROR_SUCCESS)
        return rc;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // With its attributes too when the change time is asked for (and without them where they are
    // not granted).
    HANDLE folder = INVALID_HANDLE_VALUE;
    if (changed)
        folder = CreateFileW(LongPath(full).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, share, NULL, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, NULL);
    const bool attributes = folder != INVALID_HANDLE_VALUE;
    if (!attributes)
        folder = CreateFileW(LongPath(full).c_str(), READ_CONTROL, share, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (folder == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return JBR_E_UNKNOWN_OBJECT;
        return e == ERROR_ACCESS_DENIED || e == ERROR_BAD_IMPERSONATION_LEVEL ? JBR_E_ACCESS_DENIED : JBR_E_IO;
    }
    rc = CheckOpenedFile(folder, full);
    if (rc == ERROR_SUCCESS) {
        // The change time before the descriptor: a change between the two leaves a time older
        // than the descriptor read, never a newer one.
        FILE_BASIC_INFO basic = {};
        if (attributes && GetFileInformationByHandleEx(folder, FileBasicInfo, &basic, sizeof(basic)))
            *changed = basic.ChangeTime.QuadPart;
        const DWORD e = ReadHandleSecurity(folder, descriptor);
        rc = e == ERROR_SUCCESS ? ERROR_SUCCESS : e == ERROR_ACCESS_DENIED ? JBR_E_ACCESS_DENIED : JBR_E_IO;
    }
    CloseHandle(folder);
    return rc;
}

namespace {

// Gives an object the stored descriptor through `set` (the access list alone when the owner
// cannot be set) and compares what `read` then finds on it with what was stored.
template <typename Set, typename Read>
SecurityOutcome ApplyThrough(const std::vector<BYTE>& descriptor, Set set, Read read)
{
    SecurityOutcome out;
    PSECURITY_DESCRIPTOR stored = const_cast<BYTE*>(descriptor.data());
    const Parts want = PartsOf(stored);
    const DWORD wanted = PartBits(want);
    if (wanted == 0)
        return out;
    SECURITY_INFORMATION what = (want.owner ? OWNER_SECURITY_INFORMATION : 0) |
                                (want.group ? GROUP_SECURITY_INFORMATION : 0) |
                                (want.hasDacl ? DACL_SECURITY_INFORMATION : 0);
    if (!set(what, stored)) {
        out.error = GetLastError();
        // Setting another owner takes a privilege the account may not hold: the access list alone then.
        if (want.hasDacl && what != DACL_SECURITY_INFORMATION)
            set(DACL_SECURITY_INFORMATION, stored);
    }
    // What the object holds now.
    std::vector<BYTE> held;
    const DWORD readError = read(held);
    if (readError != ERROR_SUCCESS || held.empty()) {
        if (out.error == 0)
            out.error = readError != ERROR_SUCCESS ? readError : static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR);
        out.missed = wanted;
        return out;
    }
    const Parts has = PartsOf(held.data());
    if (want.owner && !SameSid(want.owner, has.owner))
        out.missed |= SECURITY_PART_OWNER;
    if (want.group && !SameSid(want.group, has.group))
        out.missed |= SECURITY_PART_GROUP;
    if (want.hasDacl && (!has.hasDacl || !SameAcl(want.dacl, has.dacl)))
        out.missed |= SECURITY_PART_DACL;
    if (out.missed == 0)
        out.error = 0;  // (the owner was refused, but the object has it already)
    return out;
}

} // namespace

SecurityOutcome ApplySecurity(const std::wstring& path, const std::vector<BYTE>& descriptor)
{
    const std::wstring name = LongPath(path);
    return ApplyThrough(
        descriptor, [&](SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR sd) { return SetFileSecurityW(name.c_str(), what, sd) != FALSE; },
        [&](std::vector<BYTE>& held) {
            // Asked at once into room for a usual descriptor, and again in the size named when larger.
            held.assign(kUsualSecurity, 0);
            DWORD need = 0;
            if (!GetFileSecurityW(name.c_str(), kStoredSecurity, held.data(), static_cast<DWORD>(held.size()), &need)) {
                if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || need <= held.size()) {
                    const DWORD e = GetLastError();
                    held.clear();
                    return e != ERROR_SUCCESS ? e : static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR);
                }
                held.assign(need, 0);
                if (!GetFileSecurityW(name.c_str(), kStoredSecurity, held.data(), need, &need)) {
                    const DWORD e = GetLastError();
                    held.clear();
                    return e;
                }
            }
            return static_cast<DWORD>(ERROR_SUCCESS);
        });
}

SecurityOutcome ApplyHandleSecurity(HANDLE object, const std::vector<BYTE>& descriptor)
{
    return ApplyThrough(
        descriptor, [&](SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR sd) { return SetKernelObjectSecurity(object, what, sd) != FALSE; },
        [&](std::vector<BYTE>& held) { return ReadHandleSecurity(object, held); });
}

std::wstring SecurityPartsText(DWORD parts)
{
    std::vector<std::wstring> names;
    if (parts & SECURITY_PART_OWNER)
        names.push_back(L"its owner");
    if (parts & SECURITY_PART_GROUP)
        names.push_back(L"its group");
    if (parts & SECURITY_PART_DACL)
        names.push_back(L"its access list");
    std::wstring text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? L" and " : L", ";
        text += names[i];
    }
    return text;
}

} // namespace vyxeng
