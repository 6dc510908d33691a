#pragma once
// Credentials for image targets on network shares: kept only in memory, never logged, and wiped
// (overwritten with zeros) when replaced or dropped. The logon is a replaceable routine so that
// tests can make it fail (this machine's Wine takes any password).
#include <windows.h>
#include <string>

namespace drdiag {

typedef BOOL(WINAPI* LogonFunction)(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type, DWORD provider,
                                    PHANDLE token);

class Credentials
{
public:
    Credentials() = default;
    ~Credentials() { Clear(); }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    // "domain\user" or "user"; the password. An empty user clears them.
    void Set(const std::wstring& user, const std::wstring& password);
    void Clear();
    bool Empty() const { return m_user.empty(); }
    // Logs on for network access with the credentials (the password is wiped afterwards either
    // way); a status: 0, or kStatusLogonFailure.
    long Logon();
    HANDLE Token() const { return m_token; }

    // The routine that logs on (LogonUserW unless a test replaced it); returns the previous one.
    static LogonFunction SetLogonFunction(LogonFunction fn);

private:
    std::wstring m_user, m_password;
    HANDLE m_token = NULL;
};

// Overwrites the characters of a text with zeros, then empties it.
void Wipe(std::wstring& text);

}  // namespace drdiag
