// The account a job works under: the starter's token, impersonation of the job thread.
#include "JobAccount.h"

#include <objbase.h>
#include <rpc.h>
#include <wtsapi32.h>

namespace vyxeng {

// Gives "DOMAIN\name", or the bare name when the account has no domain; a step that fails gives an
// empty string.
std::wstring AccountOfToken(HANDLE token)
{
    DWORD size = 0;
    // This call is expected to fail: without a buffer it only reports the size needed, and size
    // stays 0 when the token cannot be queried.
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    if (size == 0 || size > 4096)
        return std::wstring();
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token, TokenUser, &buffer[0], size, &size))
        return std::wstring();
    const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t name[256] = L"", domain[256] = L"";
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(NULL, user->User.Sid, name, &nameSize, domain, &domainSize, &use))
        return std::wstring();
    return domain[0] ? std::wstring(domain) + L"\\" + name : std::wstring(name);
}

// With a NULL token the check falls to the token the calling thread runs under, since
// CheckTokenMembership then picks that one. A given token is duplicated first because the check
// accepts only impersonation tokens.
bool MayUseEngineRights(HANDLE token)
{
    HANDLE check = NULL;
    if (token && !DuplicateToken(token, SecurityIdentification, &check))
        return false;
    bool may = false;
    for (WELL_KNOWN_SID_TYPE group : {WinBuiltinAdministratorsSid, WinBuiltinBackupOperatorsSid, WinLocalSystemSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(sid);
        BOOL member = FALSE;
        // Only an enabled group counts, so an administrator's filtered UAC token, where the group
        // is deny-only, does not pass through it.
        if (CreateWellKnownSid(group, NULL, sid, &size) && CheckTokenMembership(check, sid, &member) && member)
            may = true;
    }
    if (check)
        CloseHandle(check);
    return may;
}

// The caller owns the returned handle and closes it; NULL means the duplication failed.
HANDLE PrimaryTokenOf(HANDLE token)
{
    HANDLE primary = NULL;
    if (!DuplicateTokenEx(token, MAXIMUM_ALLOWED, NULL, SecurityImpersonation, TokenPrimary, &primary))
        return NULL;
    return primary;
}

HANDLE ConsoleUserToken()
{
    const DWORD session = WTSGetActiveConsoleSessionId();
    // This value means that no session is attached to the console at the moment.
    if (session == 0xFFFFFFFF)
        return NULL;
    HANDLE token = NULL;
    if (!WTSQueryUserToken(session, &token))
        return NULL;
    HANDLE primary = PrimaryTokenOf(token);
    CloseHandle(token);
    return primary;
}

CJobStarter::~CJobStarter()
{
    if (m_token)
        CloseHandle(m_token);
}

// Works only while the thread impersonates the client, so TakeCaller calls it between
// impersonating and reverting.
void CJobStarter::TakeClientToken()
{
    HANDLE thread = NULL;
    // TRUE checks the access against the process's own account, as the impersonated client may
    // lack the right to open the token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE, TRUE, &thread)) {
        m_name = AccountOfToken(thread);
        m_mayUseEngineRights = vyxeng::MayUseEngineRights(thread);
        m_token = PrimaryTokenOf(thread);  // NULL for a client that allows identification only
        CloseHandle(thread);
    }
}

void CJobStarter::TakeCaller()
{
    m_kind = PROCESS;
    // A call that came through COM: the client is impersonated for the moment the token takes.
    IServerSecurity* security = NULL;
    if (SUCCEEDED(CoGetCallContext(IID_IServerSecurity, reinterpret_cast<void**>(&security))) && security) {
        m_kind = CLIENT;
        // Cleared before impersonating, so a client whose token cannot be read stays without these
        // rights.
        m_mayUseEngineRights = false;
        if (SUCCEEDED(security->ImpersonateClient())) {
            TakeClientToken();
            security->RevertToSelf();
        }
        security->Release();
        // Returns even if impersonation failed: the caller is then still a CLIENT, with no token
        // taken.
        return;
    }
    // Without COM's call context (Wine gives none to a local server's calls) the call may still
    // be an RPC call of a client: its caller is impersonated through RPC.
    if (RpcImpersonateClient(NULL) == RPC_S_OK) {
        m_kind = CLIENT;
        m_mayUseEngineRights = false;
        TakeClientToken();
        RpcRevertToSelf();
    }
}

CJobAccount::~CJobAccount()
{
    if (m_token)
        CloseHandle(m_token);
}

// Takes over the handle, which the next Set or the destructor closes.
void CJobAccount::Set(HANDLE token, const std::wstring& name)
{
    if (m_token)
        CloseHandle(m_token);
    m_token = token;
    m_name = name;
}

// Without a token the thread keeps its present identity and no error is set.
CJobAccount::Scope::Scope(const CJobAccount& account)
{
    if (!account.Token())
        return;
    // Cleared so that a failure which sets no error is reported as ERROR_ACCESS_DENIED and not as
    // a stale code.
    SetLastError(ERROR_SUCCESS);
    if (ImpersonateLoggedOnUser(account.Token()))
        m_impersonating = true;
    else
        m_rc = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
}

CJobAccount::Scope::~Scope()
{
    // Reverting without having impersonated here would end an impersonation begun elsewhere on the
    // thread.
    if (m_impersonating)
        RevertToSelf();
}

} // namespace vyxeng
