// Finds three kernel32 functions by name at each call and wraps them, so the program also runs
// where they do not exist. Every search goes through one process-wide lookup pointer, which
// SetProcLookup can swap. A missing function is no error; one that answers FALSE leads to a
// Win32Error that is caught at once and wrapped in a Wow64Exception naming the method.
#define KEST_THIS_FILE L"..\\Wow64\\Wow64"
#include "Wow64/Wow64.h"
#include "ErrorHandler/ExceptionCatalogue.h"

namespace {

FARPROC Kernel32Lookup(const char* name)
{
    // The handle adds no reference to the module, so there is nothing to free.
    HMODULE kernel32 = GetModuleHandleW(L"kernel32");
    return kernel32 ? GetProcAddress(kernel32, name) : NULL;
}

Wow64::ProcLookup g_lookup = Kernel32Lookup;

typedef BOOL (WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);
typedef BOOL (WINAPI* DisableFn)(PVOID*);
typedef BOOL (WINAPI* RevertFn)(PVOID);

template <typename Fn>
Fn LookUpAs(const char* name)
{
    // Through the generic function type, which converts to any other without a cast warning.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(Wow64::LookUp(name)));
}

} // namespace

Wow64::ProcLookup Wow64::SetProcLookup(ProcLookup lookup)
{
    const ProcLookup previous = g_lookup;
    // Null restores the default, so g_lookup is never null and LookUp can call it unchecked.
    g_lookup = lookup ? lookup : Kernel32Lookup;
    return previous;
}

FARPROC Wow64::LookUp(const char* name)
{
    return g_lookup(name);
}

bool Wow64::IsWow64()
{
    const IsWow64ProcessFn isWow64Process = LookUpAs<IsWow64ProcessFn>("IsWow64Process");
    if (!isWow64Process)
        return false;
    BOOL wow64 = FALSE;
    try {
        if (!isWow64Process(GetCurrentProcess(), &wow64))
            KEST_RAISE(KestException::Win32Error(L"IsWow64Process"));
    } catch (KestException::Exception& e) {
        KEST_RAISE(Wow64Exception(e, CString(L"Wow64::IsWow64")));
    }
    return wow64 != FALSE;
}

void Wow64::DisableWow64FsRedirection(PVOID* oldValue)
{
    KEST_PRECONDITION(oldValue != NULL);
    const DisableFn disable = LookUpAs<DisableFn>("Wow64DisableWow64FsRedirection");
    // *oldValue is left untouched here, so the caller's own initial value is what later goes to
    // the revert call.
    if (!disable)
        return;
    try {
        if (!disable(oldValue))
            KEST_RAISE(KestException::Win32Error(L"Wow64DisableWow64FsRedirection"));
    } catch (KestException::Exception& e) {
        KEST_RAISE(Wow64Exception(e, CString(L"Wow64::DisableWow64FsRedirection")));
    }
}

void Wow64::RevertWow64FsRedirection(PVOID oldValue)
{
    const RevertFn revert = LookUpAs<RevertFn>("Wow64RevertWow64FsRedirection");
    if (!revert)
        return;
    try {
        if (!revert(oldValue))
            KEST_RAISE(KestException::Win32Error(L"Wow64RevertWow64FsRedirection"));
    } catch (KestException::Exception& e) {
        KEST_RAISE(Wow64Exception(e, CString(L"Wow64::RevertWow64FsRedirection")));
    }
}
