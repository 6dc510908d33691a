// The in-process mutex handed to the programs (a kernel mutex, so a lock can wait with a limit).
#include "Vyxw32sup.h"
#include "SupportInternal.h"

// Wraps an unnamed kernel mutex in a registered handle, whose kind is checked before each use.
struct SvcMutex_
{
    HANDLE mutex;
};

DWORD SvcAllocateMutex(HSVCMUTEX* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    HANDLE mutex = CreateMutexW(NULL, FALSE, NULL);
    if (!mutex)
        return GetLastError();
    SvcMutex_* m = new SvcMutex_;
    m->mutex = mutex;
    vyxsup::RegisterHandle(m, vyxsup::KindMutex);
    *out = m;
    return ERROR_SUCCESS;
}

DWORD SvcLockMutex(HSVCMUTEX mutex, DWORD timeoutMs)
{
    if (!vyxsup::IsHandle(mutex, vyxsup::KindMutex))
        return ERROR_INVALID_HANDLE;
    return vyxsup::LockNamedMutex(mutex->mutex, timeoutMs);
}

DWORD SvcUnlockMutex(HSVCMUTEX mutex)
{
    if (!vyxsup::IsHandle(mutex, vyxsup::KindMutex))
        return ERROR_INVALID_HANDLE;
    // Windows lets only the owning thread release a mutex, and a thread that locked it twice must
    // unlock it twice.
    return ReleaseMutex(mutex->mutex) ? ERROR_SUCCESS : GetLastError();
}

DWORD SvcReleaseMutex(HSVCMUTEX mutex)
{
    // Unregistering comes first, so a second release of the handle fails here instead of closing
    // and deleting again.
    if (!vyxsup::UnregisterHandle(mutex, vyxsup::KindMutex))
        return ERROR_INVALID_HANDLE;
    CloseHandle(mutex->mutex);
    delete mutex;
    return ERROR_SUCCESS;
}
