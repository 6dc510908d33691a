// Live handles of the library (so that a stale or foreign handle is refused, not followed) and
// the machine-wide mutexes that serialise file access between the service and user programs.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <sddl.h>
#include <map>

namespace {

struct Registry
{
    Registry() { InitializeCriticalSection(&lock); }
    ~Registry() { DeleteCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::map<const void*, vyxsup::HandleKind> handles;
};

Registry& Handles()
{
    static Registry registry;
    return registry;
}

// Full control for the local system and the administrators; wait and release for everyone, so
// that a mutex the service created can be used by the programs of every user and the other way round.
struct MutexSecurityAttributes
{
    MutexSecurityAttributes() : descriptor(NULL)
    {
        memset(&attributes, 0, sizeof(attributes));
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;WD)", SDDL_REVISION_1, &descriptor, NULL)) {
            attributes.nLength = sizeof(attributes);
            attributes.lpSecurityDescriptor = descriptor;
            attributes.bInheritHandle = FALSE;
        }
    }
    ~MutexSecurityAttributes()
    {
        if (descriptor)
            LocalFree(descriptor);
    }
    SECURITY_ATTRIBUTES attributes;
    PSECURITY_DESCRIPTOR descriptor;
};

SECURITY_ATTRIBUTES* MutexSecurity()
{
    static MutexSecurityAttributes security;  // built once, thread-safe
    return security.descriptor ? &security.attributes : NULL;
}

HANDLE CreateOrOpen(const std::wstring& name)
{
    HANDLE mutex = CreateMutexW(MutexSecurity(), FALSE, name.c_str());
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    return mutex;
}

} // namespace

namespace vyxsup {

void RegisterHandle(const void* handle, HandleKind kind)
{
    Registry& r = Handles();
    EnterCriticalSection(&r.lock);
    r.handles[handle] = kind;
    LeaveCriticalSection(&r.lock);
}

bool IsHandle(const void* handle, HandleKind kind)
{
    if (!handle)
        return false;
    Registry& r = Handles();
    EnterCriticalSection(&r.lock);
    std::map<const void*, HandleKind>::const_iterator it = r.handles.find(handle);
    const bool live = it != r.handles.end() && it->second == kind;
    LeaveCriticalSection(&r.lock);
    return live;
}

bool UnregisterHandle(const void* handle, HandleKind kind)
{
    if (!handle)
        return false;
    Registry& r = Handles();
    EnterCriticalSection(&r.lock);
    std::map<const void*, HandleKind>::iterator it = r.handles.find(handle);
    const bool live = it != r.handles.end() && it->second == kind;
    if (live)
        r.handles.erase(it);
    LeaveCriticalSection(&r.lock);
    return live;
}

HANDLE OpenNamedMutex(const std::wstring& baseName)
{
    HANDLE mutex = CreateOrOpen(L"Global\\" + baseName);
    if (!mutex)
        mutex = CreateOrOpen(baseName);  // no global namespace: this session only
    return mutex;
}

HANDLE OpenFileMutex(const std::wstring& fullPath)
{
    // One mutex per file, named by a hash of its upper-cased full path.
    const std::wstring key = UpperWide(fullPath);
    unsigned long long hash = 14695981039346656037ULL;
    for (wchar_t c : key) {
        hash ^= static_cast<unsigned long long>(c);
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    _snwprintf(name, 64, L"Vyx.Profile.%08lX%08lX", static_cast<unsigned long>(hash >> 32),
               static_cast<unsigned long>(hash & 0xFFFFFFFFUL));
    name[63] = L'\0';
    return OpenNamedMutex(name);
}

DWORD LockNamedMutex(HANDLE mutex, DWORD timeoutMs)
{
    switch (WaitForSingleObject(mutex, timeoutMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // the holder died; the files are whole thanks to the atomic replace
        return ERROR_SUCCESS;
    case WAIT_TIMEOUT:
        return ERROR_TIMEOUT;
    default:
        return GetLastError();
    }
}

} // namespace vyxsup
