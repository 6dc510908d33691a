// Start and end of the library, file times, user logon and data-folder security.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// The number of SvcInitialize calls not yet matched by SvcDeinitialize; changed only by
// interlocked calls.
volatile LONG g_initialized = 0;
SvcLogonUserFunction g_logonUser = NULL;

void Wipe(std::wstring& text)
{
    // Zeroed before clear(), which sets the length to 0 but need not overwrite the characters.
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

} // namespace

DWORD SvcInitialize(DWORD version, DWORD flags, DWORD reserved)
{
    (void)version;
    (void)flags;
    (void)reserved;
    InterlockedIncrement(&g_initialized);
    vyxsup::InvalidateDebugSettings();
    return ERROR_SUCCESS;
}

DWORD SvcDeinitialize(DWORD version)
{
    (void)version;
    for (;;) {
        const LONG count = g_initialized;
        if (count <= 0)
            return ERROR_NOT_READY;
        // The decrement happens only if the count is still the one just read. If two threads both
        // read 1, one swaps in 0; the other's exchange fails, it reads 0 and returns
        // ERROR_NOT_READY, so the count never drops below zero.
        if (InterlockedCompareExchange(&g_initialized, count - 1, count) == count)
            return ERROR_SUCCESS;
    }
}

__int64 ExtConvertFILETIMEToTime(const FILETIME* fileTime)
{
    if (!fileTime)
        return 0;
    const __int64 ticks = static_cast<__int64>((static_cast<unsigned __int64>(fileTime->dwHighDateTime) << 32) |
                                               fileTime->dwLowDateTime);
    // A FILETIME counts 100-nanosecond ticks from 1601; the constant is the ticks from then to
    // 1970.
    const __int64 since1970 = ticks - 116444736000000000LL;
    __int64 seconds = since1970 / 10000000LL;
    // Division truncates toward zero: one tick before 1970 gives quotient 0 and remainder -1, and
    // the step down makes it -1.
    if (since1970 % 10000000LL < 0)
        --seconds;  // round down before 1970 as well
    return seconds;
}

// Passing NULL brings back LogonUserW. The previous function is returned so that a caller can
// restore it later.
SvcLogonUserFunction ExtSetLogonUserFunction(SvcLogonUserFunction function)
{
    SvcLogonUserFunction previous = g_logonUser;
    g_logonUser = function;
    return previous;
}

DWORD ExtLogonUser(const char* domain, const char* user, const char* password, HANDLE* token)
{
    if (!user || !*user || !token)
        return ERROR_INVALID_PARAMETER;
    const std::wstring wideUser = vyxsup::Utf8ToWide(user);
    std::wstring wideDomain = vyxsup::Utf8ToWide(domain);
    std::wstring widePassword = vyxsup::Utf8ToWide(password);
    // A user principal name (user@domain) carries its domain; otherwise no domain is this machine.
    const wchar_t* domainArgument = NULL;
    // For a name with "@" the domain argument stays NULL even if the caller gave a domain.
    if (wideUser.find(L'@') == std::wstring::npos)
        domainArgument = wideDomain.empty() ? L"." : wideDomain.c_str();
    SvcLogonUserFunction logon = g_logonUser ? g_logonUser : LogonUserW;
    HANDLE result = NULL;
    // Cleared first, so that a replacement function that fails without setting an error yields
    // ERROR_LOGON_FAILURE, not a stale code from an earlier call.
    SetLastError(ERROR_SUCCESS);
    const BOOL ok = logon(wideUser.c_str(), domainArgument, widePassword.c_str(), LOGON32_LOGON_INTERACTIVE,
                          LOGON32_PROVIDER_DEFAULT, &result);
    const DWORD rc = ok ? ERROR_SUCCESS : (GetLastError() ? GetLastError() : ERROR_LOGON_FAILURE);
    Wipe(widePassword);
    // On failure *token is left as it was; on success the caller owns the handle and must close
    // it.
    if (!ok)
        return rc;
    *token = result;
    return ERROR_SUCCESS;
}

DWORD ExtSetDataSecurity(const char* folder)
{
    if (!folder || !*folder)
        return ERROR_INVALID_PARAMETER;
    const std::wstring full = vyxsup::FullPath(vyxsup::Utf8ToWide(folder));
    if (full.empty())
        return ERROR_BAD_PATHNAME;
    DWORD rc = vyxsup::CreateFolderTree(full);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Protected: nothing inherited from above; everything below inherits this list.
    PSECURITY_DESCRIPTOR descriptor = NULL;
    // SYSTEM and the administrators get full control. Authenticated users may read, write, execute
    // and delete, but not change permissions or ownership.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x001301BF;;;AU)", SDDL_REVISION_1, &descriptor, NULL))
        return GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = NULL;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        // Saved before LocalFree, which could replace the last error.
        rc = GetLastError();
        LocalFree(descriptor);
        return rc;
    }
    std::wstring target = full;
    rc = SetNamedSecurityInfoW(&target[0], SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, NULL, NULL, dacl, NULL);
    // dacl points into the descriptor, so this must not be freed before the list has been applied.
    LocalFree(descriptor);
    return rc;
}
