#pragma once
// A small SMTP client: sends one plain-text message to a mail server over a TCP connection
// (Winsock), the way the engine's test mail does.
//
// A session greets with EHLO (HELO when the server does not know EHLO), logs in with AUTH PLAIN
// or AUTH LOGIN when a user is given, names the sender and each recipient, sends the message
// (header, body with dot-stuffing) and ends with QUIT. Every reply is checked; the message counts
// as sent only when the server accepted it after the final dot.
//
// Failures that may pass (no connection, a connection that ends early, a time-out, a reply of
// class 4) are tried again as often as `retries` says; a refusal (class 5), a failed login or bad
// input is not. The password is never put into the detail text.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxeng {

struct SmtpServer
{
    std::wstring host;
    int port = 25;
    bool login = false;  // log in with user and password
    std::wstring user, password;
    int retries = 0;     // further attempts after the first, 0 to 5
    int timeout = 30;    // seconds for connecting and for each reply, 1 to 30
};

struct SmtpMessage
{
    std::wstring senderName, senderAddress;
    std::wstring to, cc;  // addresses separated by ';' or ','
    std::wstring subject, body;
};

struct SmtpOutcome
{
    int attempts = 0;     // sessions begun (connections tried)
    int lastReply = 0;    // the server's last reply code, 0 when none came
    std::wstring detail;  // what happened, for the user (never a secret)
};

// Sends the message. 0 when the server accepted it; else JBR_E_INVALID_ARGUMENT (bad input:
// nothing is sent), JBR_E_LOGON_FAILED (the login was refused or cannot be made), JBR_E_IO (no
// connection, the connection ended, a time-out, or a refusal by the server).
DWORD SendSmtpMessage(const SmtpServer& server, const SmtpMessage& message, SmtpOutcome& outcome);

// The addresses of a list ("a@x; b@y, c@z"): false when one is not a plain mailbox address.
bool SplitMailAddresses(const std::wstring& list, std::vector<std::string>& addresses);

} // namespace vyxeng
