#pragma once
// The account a job works under and the rights its work has.
//
// A job's reading and writing of the user's files, and the commands it runs before and after
// itself, run under the account the job's script names (logged on with its password) or, for a
// job that names none, under the account of whoever started it: a client of the engine service
// (taken from the client's call when it starts the job), the user of the console session for a
// job of a schedule, or this process itself for a caller in the same process. A job that would
// run with the engine service's own rights for a client that is neither an administrator nor a
// backup operator does not run.
//
// The job thread impersonates the account's token for the whole of the job's work
// (CJobAccount::Scope) and starts commands with CreateProcessAsUserW on the same token.
#include <windows.h>
#include <string>

namespace vyxeng {

// Who asked for a job: taken on the caller's thread when the job is queued.
class CJobStarter
{
public:
    CJobStarter() = default;
    ~CJobStarter();
    CJobStarter(const CJobStarter&) = delete;
    CJobStarter& operator=(const CJobStarter&) = delete;

    // The caller of the current call: a COM client when the call came through COM (its token
    // impersonated for the moment it takes), else this process.
    void TakeCaller();
    // A job of a schedule: its starter is found when the job runs.
    void TakeScheduler() { m_kind = SCHEDULER; }

    enum Kind { PROCESS, CLIENT, SCHEDULER };
    Kind GetKind() const { return m_kind; }
    HANDLE Token() const { return m_token; }            // primary token of a client (NULL: none usable)
    const std::wstring& Name() const { return m_name; }  // domain\user of a client ("" unknown)
    bool MayUseEngineRights() const { return m_mayUseEngineRights; }

private:
    void TakeClientToken();  // from the impersonating thread

    Kind m_kind = PROCESS;
    HANDLE m_token = NULL;
    std::wstring m_name;
    bool m_mayUseEngineRights = true;
};

class CJobAccount
{
public:
    CJobAccount() = default;
    ~CJobAccount();
    CJobAccount(const CJobAccount&) = delete;
    CJobAccount& operator=(const CJobAccount&) = delete;

    // Takes the token (owned from here on) of the account named.
    void Set(HANDLE token, const std::wstring& name);
    // No token: the job works with the rights of this process.
    void SetOwnRights(const std::wstring& name) { m_name = name; }

    HANDLE Token() const { return m_token; }
    const std::wstring& Name() const { return m_name; }

    // The thread works with the account's rights while a scope lives (nothing for own rights).
    class Scope
    {
    public:
        explicit Scope(const CJobAccount& account);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        DWORD Result() const { return m_rc; }  // 0, or why the token could not be taken on

    private:
        bool m_impersonating = false;
        DWORD m_rc = ERROR_SUCCESS;
    };

private:
    HANDLE m_token = NULL;
    std::wstring m_name;
};

// domain\user of a token ("" when it cannot be looked up).
std::wstring AccountOfToken(HANDLE token);
// Whether a token (NULL: this thread's) is an administrator's or a backup operator's.
bool MayUseEngineRights(HANDLE token);
// A primary token duplicated from any token (NULL when that fails).
HANDLE PrimaryTokenOf(HANDLE token);
// The token of the user of the active console session (NULL: none).
HANDLE ConsoleUserToken();

} // namespace vyxeng
