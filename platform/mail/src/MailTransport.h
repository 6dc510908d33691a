#pragma once
// The byte stream of one SMTP session: a TCP connection (Winsock) that can be switched to TLS
// (Schannel, the system's TLS client). The server's certificate is checked when TLS starts.
#include <winsock2.h>
#include <ws2tcpip.h>
#define SECURITY_WIN32
#include <security.h>
#include <schannel.h>
#include <string>

namespace vyxmail {

std::string ToUtf8(const std::wstring& text);

class MailTransport
{
public:
    explicit MailTransport(DWORD timeoutMs);
    ~MailTransport();
    MailTransport(const MailTransport&) = delete;
    MailTransport& operator=(const MailTransport&) = delete;

    // Connects to the first address of the host that answers.
    bool Connect(const std::wstring& host, int port, std::wstring& why);
    // The TLS handshake over the open connection, then the certificate check for host. false with
    // why and certificateRefused (the handshake worked but the certificate did not pass).
    bool StartTls(const std::wstring& host, std::wstring& why, bool& certificateRefused);
    bool IsTls() const { return m_tls; }
    bool Send(const std::string& bytes);
    // Some bytes of the stream (decrypted under TLS); 0 at the end or on a failure.
    int Receive(char* buffer, int size);
    bool TimedOut() const { return m_timedOut; }
    void Close();

private:
    bool SendRaw(const char* data, size_t size);
    int ReceiveRaw(char* buffer, int size);
    bool ConnectWithin(SOCKET s, const sockaddr* address, int length, std::wstring& why);
    bool Handshake(const std::wstring& host, std::wstring& why);

    SOCKET m_socket;
    DWORD m_timeout;
    bool m_timedOut;
    bool m_tls;
    bool m_haveCred, m_haveContext;
    CredHandle m_cred;
    CtxtHandle m_context;
    SecPkgContext_StreamSizes m_sizes;
    std::string m_raw;    // received bytes not yet decrypted
    std::string m_plain;  // decrypted bytes not yet handed out
};

} // namespace vyxmail
