/*
 * Collects the settings and the message one value at a time and hands both to vyxmail::SendMail in
 * DoMail. The setters store without checking; SendMail judges the values when it is called, so the
 * order of the setters does not matter. Result and outcome of the last run stay readable
 * afterwards.
 */
#include "VyxMail.h"

namespace {

void Wipe(std::wstring& secret)
{
    // Clearing alone would set the length to zero and leave the characters in memory.
    if (!secret.empty())
        SecureZeroMemory(&secret[0], secret.size() * sizeof(wchar_t));
    secret.clear();
}

} // namespace

// Until DoMail has run, GetResult reports bad input, not success.
CMailObj::CMailObj() : m_result(vyxmail::MAIL_E_INVALID)
{
}

CMailObj::~CMailObj()
{
    Wipe(m_server.password);
}

void CMailObj::SetSubject(std::wstring text) { m_message.subject = std::move(text); }
void CMailObj::SetBody(std::wstring text) { m_message.body = std::move(text); }
void CMailObj::SetSenderAddr(std::wstring text) { m_message.senderAddress = std::move(text); }
void CMailObj::SetSender(std::wstring text) { m_message.senderName = std::move(text); }
void CMailObj::SetRecipAddr(std::wstring text) { m_message.to = std::move(text); }
void CMailObj::SetRecipCC(std::wstring text) { m_message.cc = std::move(text); }
void CMailObj::SetAuthState(int state) { m_server.login = state != 0; }
void CMailObj::SetUserName(std::wstring text) { m_server.user = std::move(text); }
void CMailObj::SetServer(std::wstring text) { m_server.host = std::move(text); }
void CMailObj::SetPortNum(int port) { m_server.port = port; }
void CMailObj::SetRetryVal(int retries) { m_server.retries = retries; }
void CMailObj::SetTimeoutInt(int seconds) { m_server.timeout = seconds; }
void CMailObj::UseSSL(int use) { m_server.useSsl = use != 0; }
void CMailObj::SetAttachment(std::wstring path) { m_message.attachmentPath = std::move(path); }

void CMailObj::SetPasswd(std::wstring text)
{
    // The old password is overwritten before the move, since the assignment may release its buffer
    // uncleared.
    Wipe(m_server.password);
    m_server.password = std::move(text);
    // The caller's argument was moved from; what the caller keeps is its own business.
    Wipe(text);
}

int CMailObj::DoMail()
{
    m_result = vyxmail::SendMail(m_server, m_message, m_outcome);
    return m_result == vyxmail::MAIL_OK ? 1 : 0;
}
