// Credentials of an image target, wiped after use.
#include "DrCredentials.h"
#include "DrDiagCodes.h"

namespace drdiag {

namespace {
LogonFunction g_logon = ::LogonUserW;
}

void Wipe(std::wstring& text)
{
    // Emptying alone would leave the characters readable in the buffer, and SecureZeroMemory is a
    // write the compiler may not drop.
    if (!text.empty())
        ::SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

LogonFunction Credentials::SetLogonFunction(LogonFunction fn)
{
    LogonFunction old = g_logon;
    // Null puts LogonUserW back, so g_logon can be called without a check.
    g_logon = fn ? fn : ::LogonUserW;
    return old;
}

void Credentials::Set(const std::wstring& user, const std::wstring& password)
{
    Clear();
    if (user.empty())
        return;
    m_user = user;
    m_password = password;
}

void Credentials::Clear()
{
    Wipe(m_user);
    Wipe(m_password);
    if (m_token) {
        ::CloseHandle(m_token);
        m_token = NULL;
    }
}

long Credentials::Logon()
{
    if (m_token) {
        ::CloseHandle(m_token);
        m_token = NULL;
    }
    // "OFFICE\ann" gives domain "OFFICE" and user "ann"; without a backslash the domain stays
    // empty and is passed as NULL.
    std::wstring domain, user = m_user;
    const size_t slash = user.find(L'\\');
    if (slash != std::wstring::npos) {
        domain = user.substr(0, slash);
        user = user.substr(slash + 1);
    }
    HANDLE token = NULL;
    const BOOL ok = g_logon(user.c_str(), domain.empty() ? NULL : domain.c_str(), m_password.c_str(),
                            LOGON32_LOGON_NEW_CREDENTIALS, LOGON32_PROVIDER_WINNT50, &token);
    // The password goes whether or not the logon worked, so another Logon needs a new Set first;
    // m_user stays, and Empty() remains false.
    Wipe(m_password);
    Wipe(domain);
    Wipe(user);
    if (!ok || token == NULL)
        return kStatusLogonFailure;
    m_token = token;
    return kStatusOk;
}

}  // namespace drdiag
