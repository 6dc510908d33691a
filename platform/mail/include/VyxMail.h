#pragma once
// VyxMail: sends one plain-text message (with an optional attached text file) to an SMTP server.
//
// A session greets with EHLO (HELO when the server does not know EHLO), logs in with AUTH PLAIN
// or AUTH LOGIN when a user is given, names the sender and each recipient, sends the message and
// ends with QUIT. Every reply is checked; the message counts as sent only when the server accepted
// it after the final dot.
//
// With SSL the connection is TLS from its first byte on port 465 and is switched to TLS with
// STARTTLS on any other port; a server that does not offer STARTTLS is refused, nothing falls
// back to plain text, and no login is made before TLS stands. The server's certificate is checked
// against the machine's trusted roots and the host name before a single command is sent.
//
// Failures that may pass (no connection, a connection that ends early, a time-out, a reply of
// class 4) are tried again as often as `retries` says; a refusal (class 5), a failed login, a
// refused certificate or bad input is not. No secret is ever put into the detail text.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxmail {

enum Result
{
    MAIL_OK = 0,
    MAIL_E_INVALID = 1,      // bad input: nothing was sent
    MAIL_E_LOGON = 2,        // the login was refused or cannot be made
    MAIL_E_IO = 3,           // no connection, the connection ended, a time-out, a refusal by the server
    MAIL_E_TLS = 4,          // TLS was asked for and cannot be set up (not offered, handshake failed)
    MAIL_E_CERTIFICATE = 5   // the server's certificate is not trusted or names another host
};

struct Server
{
    std::wstring host;
    int port = 25;
    bool useSsl = false;
    bool login = false;  // log in with user and password
    std::wstring user, password;
    int retries = 0;     // further attempts after the first, 0 to 5
    int timeout = 30;    // seconds for connecting and for each reply, 1 to 30
};

struct Message
{
    std::wstring senderName, senderAddress;
    std::wstring to, cc;  // addresses separated by ';' or ','
    std::wstring subject, body;
    std::wstring attachmentPath;  // a text file sent as an attachment; empty for none
};

struct Outcome
{
    int attempts = 0;     // sessions begun (connections tried)
    int lastReply = 0;    // the server's last reply code, 0 when none came
    bool tls = false;     // the message went over TLS
    std::wstring detail;  // what happened, for the user (never a secret)
};

Result SendMail(const Server& server, const Message& message, Outcome& outcome);

// The addresses of a list ("a@x; b@y, c@z"): false when one is not a plain mailbox address.
bool SplitMailAddresses(const std::wstring& list, std::vector<std::string>& addresses);

// Checks a server certificate (PCCERT_CONTEXT) for server authentication to host: its chain must
// end in a trusted root and its names must cover the host. 0 when it passes, else the policy's
// code (CERT_E_UNTRUSTEDROOT, CERT_E_CN_NO_MATCH ...); why tells the user in a sentence part.
DWORD CheckServerCertificate(const void* certContext, const std::wstring& host, std::wstring& why);

} // namespace vyxmail

// The mail object the application's e-mail settings use: the values set one by one, then DoMail.
// It keeps its own copy of the password and overwrites it when it is destroyed.
class CMailObj
{
public:
    CMailObj();
    ~CMailObj();
    CMailObj(const CMailObj&) = delete;
    CMailObj& operator=(const CMailObj&) = delete;

    void SetSubject(std::wstring text);
    void SetBody(std::wstring text);
    void SetSenderAddr(std::wstring text);
    void SetSender(std::wstring text);
    void SetRecipAddr(std::wstring text);
    void SetRecipCC(std::wstring text);
    void SetAuthState(int state);
    void SetUserName(std::wstring text);
    void SetPasswd(std::wstring text);
    void SetServer(std::wstring text);
    void SetPortNum(int port);
    void SetRetryVal(int retries);
    void SetTimeoutInt(int seconds);
    void UseSSL(int use);
    void SetAttachment(std::wstring path);

    // Non-zero when the server took the message.
    int DoMail();
    vyxmail::Result GetResult() const { return m_result; }
    const vyxmail::Outcome& GetOutcome() const { return m_outcome; }

private:
    vyxmail::Server m_server;
    vyxmail::Message m_message;
    vyxmail::Outcome m_outcome;
    vyxmail::Result m_result;
};
