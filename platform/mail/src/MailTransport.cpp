/*
 * Carries the bytes of one SMTP session over a Winsock socket, either as they are or inside TLS
 * records made by Schannel. Connect opens the socket; StartTls may then run the handshake and
 * check the certificate, and m_tls routes Send and Receive through encryption once both have
 * succeeded. Received TLS bytes pass from m_raw, still encrypted, to m_plain, from which the
 * caller is served. Winsock has to be started before Connect is called.
 */
#include "MailTransport.h"
#include "VyxMail.h"

#include <wincrypt.h>
#include <algorithm>
#include <vector>

namespace vyxmail {

std::string ToUtf8(const std::wstring& text)
{
    // WideCharToMultiByte treats a source length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

MailTransport::MailTransport(DWORD timeoutMs)
    : m_socket(INVALID_SOCKET), m_timeout(timeoutMs), m_timedOut(false), m_tls(false), m_haveCred(false),
      m_haveContext(false), m_sizes()
{
    SecInvalidateHandle(&m_cred);
    SecInvalidateHandle(&m_context);
}

MailTransport::~MailTransport()
{
    Close();
}

// Each resource is released under its own flag or marker, which is then reset, so a second call,
// such as the destructor's after an explicit Close, releases nothing twice. The context goes
// before the credentials it was made from.
void MailTransport::Close()
{
    if (m_haveContext) {
        DeleteSecurityContext(&m_context);
        m_haveContext = false;
    }
    if (m_haveCred) {
        FreeCredentialsHandle(&m_cred);
        m_haveCred = false;
    }
    m_tls = false;
    if (m_socket != INVALID_SOCKET) {
        shutdown(m_socket, SD_BOTH);
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    m_raw.clear();
    m_plain.clear();
}

bool MailTransport::Connect(const std::wstring& host, int port, std::wstring& why)
{
    ADDRINFOW hints;
    ZeroMemory(&hints, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        why = L"The mail server " + host + L" cannot be found.";
        return false;
    }
    // Preset for the case that no address answers; ConnectWithin replaces it when an attempt times
    // out. After a success the text is left behind and has no meaning.
    why = L"The mail server " + host + L" cannot be reached on port " + service + L".";
    for (ADDRINFOW* a = found; a; a = a->ai_next) {
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET)
            continue;
        if (ConnectWithin(s, a->ai_addr, static_cast<int>(a->ai_addrlen), why)) {
            m_socket = s;
            break;
        }
        closesocket(s);
    }
    FreeAddrInfoW(found);
    if (m_socket == INVALID_SOCKET)
        return false;
    // Winsock takes these two limits as a DWORD of milliseconds. They apply to each single send or
    // recv, not to a whole reply or message.
    const DWORD ms = m_timeout;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    return true;
}

// Makes the socket non-blocking for the connect, because a blocking connect would wait for the
// system's own time-out instead of m_timeout.
bool MailTransport::ConnectWithin(SOCKET s, const sockaddr* address, int length, std::wstring& why)
{
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    bool connected = connect(s, address, length) == 0;
    if (!connected && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait = {static_cast<long>(m_timeout / 1000), static_cast<long>((m_timeout % 1000) * 1000)};
        // Winsock reports a finished connect in the write set and a failed one in the except set,
        // so both are watched; without the second, a refusal would look like a time-out.
        const int n = select(0, nullptr, &writable, &failed, &wait);
        if (n == 0) {
            why = L"The mail server did not answer within the time-out.";
            m_timedOut = true;
        } else if (n > 0 && FD_ISSET(s, &writable)) {
            int error = 0;
            int size = sizeof(error);
            connected = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
        }
    }
    // SendRaw and ReceiveRaw rely on a blocking socket with the limits set in Connect, so the mode
    // is restored whatever the result.
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return connected;
}

// send may take fewer bytes than offered, so the loop goes on from the first byte not taken. On
// false, part of the data may already have gone out.
bool MailTransport::SendRaw(const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const int chunk = static_cast<int>(std::min<size_t>(size - done, 64 * 1024));
        const int n = send(m_socket, data + done, chunk, 0);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Folds the end of the connection and an error into 0; a time-out is told apart through
// m_timedOut, which the SMTP layer reads to choose its message.
int MailTransport::ReceiveRaw(char* buffer, int size)
{
    const int n = recv(m_socket, buffer, size, 0);
    if (n < 0 && WSAGetLastError() == WSAETIMEDOUT)
        m_timedOut = true;
    return n > 0 ? n : 0;
}

bool MailTransport::Send(const std::string& bytes)
{
    if (m_socket == INVALID_SOCKET)
        return false;
    if (!m_tls)
        return SendRaw(bytes.data(), bytes.size());
    // Each record is built in one buffer as header, data and trailer, and EncryptMessage works in
    // place. With a cbMaximumMessage of 16384, 40000 bytes go out as records of 16384, 16384 and
    // 7232.
    size_t done = 0;
    std::vector<char> packet(m_sizes.cbHeader + m_sizes.cbMaximumMessage + m_sizes.cbTrailer);
    while (done < bytes.size()) {
        const size_t chunk = std::min<size_t>(bytes.size() - done, m_sizes.cbMaximumMessage);
        memcpy(packet.data() + m_sizes.cbHeader, bytes.data() + done, chunk);
        SecBuffer buffers[4];
        buffers[0] = {m_sizes.cbHeader, SECBUFFER_STREAM_HEADER, packet.data()};
        buffers[1] = {static_cast<unsigned long>(chunk), SECBUFFER_DATA, packet.data() + m_sizes.cbHeader};
        buffers[2] = {m_sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, packet.data() + m_sizes.cbHeader + chunk};
        buffers[3] = {0, SECBUFFER_EMPTY, NULL};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        const SECURITY_STATUS status = EncryptMessage(&m_context, 0, &desc, 0);
        const bool sent = status == SEC_E_OK &&
                          SendRaw(packet.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        SecureZeroMemory(packet.data() + m_sizes.cbHeader, chunk);
        if (!sent)
            return false;
        done += chunk;
    }
    return true;
}

int MailTransport::Receive(char* buffer, int size)
{
    if (m_socket == INVALID_SOCKET || size <= 0)
        return 0;
    if (!m_tls)
        return ReceiveRaw(buffer, size);
    // A TLS record must be complete before it can be decrypted, so the loop gathers bytes in m_raw
    // until DecryptMessage accepts them. It also goes round again after a record without data,
    // because returning 0 would mean the end.
    while (m_plain.empty()) {
        if (!m_raw.empty()) {
            SecBuffer buffers[4];
            buffers[0] = {static_cast<unsigned long>(m_raw.size()), SECBUFFER_DATA, &m_raw[0]};
            buffers[1] = {0, SECBUFFER_EMPTY, NULL};
            buffers[2] = {0, SECBUFFER_EMPTY, NULL};
            buffers[3] = {0, SECBUFFER_EMPTY, NULL};
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
            const SECURITY_STATUS status = DecryptMessage(&m_context, &desc, 0, NULL);
            if (status == SEC_E_OK) {
                // The data buffer points into m_raw, and so does the extra buffer, which holds the
                // start of the records that follow. Both are copied out before m_raw is replaced.
                std::string extra;
                for (SecBuffer& b : buffers) {
                    if (b.BufferType == SECBUFFER_DATA && b.cbBuffer)
                        m_plain.append(static_cast<char*>(b.pvBuffer), b.cbBuffer);
                    else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer)
                        extra.assign(static_cast<char*>(b.pvBuffer), b.cbBuffer);
                }
                m_raw.swap(extra);
                continue;
            }
            if (status != SEC_E_INCOMPLETE_MESSAGE)
                return 0;  // closed by the peer (SEC_I_CONTEXT_EXPIRED) or damaged
        }
        char chunk[16 * 1024];
        const int n = ReceiveRaw(chunk, sizeof(chunk));
        if (n <= 0)
            return 0;
        m_raw.append(chunk, static_cast<size_t>(n));
    }
    // Hands out what fits and keeps the rest for the next call: with 3000 bytes decrypted and a
    // buffer of 2048, the calls give 2048 and then 952.
    const int n = static_cast<int>(std::min<size_t>(m_plain.size(), static_cast<size_t>(size)));
    memcpy(buffer, m_plain.data(), static_cast<size_t>(n));
    m_plain.erase(0, static_cast<size_t>(n));
    return n;
}

// Exchanges tokens with the server until Schannel reports SEC_E_OK. Each round feeds in what m_raw
// holds, sends the token produced and reads more when needed. On failure the handles made so far
// stay with the object, and Close frees them.
bool MailTransport::Handshake(const std::wstring& host, std::wstring& why)
{
    why = L"The secure connection to the mail server cannot be set up.";
    SCHANNEL_CRED credentials = {};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked here, after the handshake, against the trusted roots and the
    // host name: the system's automatic check is not relied on.
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (AcquireCredentialsHandleW(NULL, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, NULL, &credentials,
                                  NULL, NULL, &m_cred, &expiry) != SEC_E_OK)
        return false;
    m_haveCred = true;
    const ULONG request = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                          ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
    wchar_t* target = const_cast<wchar_t*>(host.c_str());
    bool first = true;
    m_raw.clear();
    // The limit keeps a server that goes on sending small pieces from holding the loop for ever; a
    // round that merely reads more bytes counts as well.
    for (int round = 0; round < 64; ++round) {
        SecBuffer in[2];
        in[0] = {static_cast<unsigned long>(m_raw.size()), SECBUFFER_TOKEN, m_raw.empty() ? NULL : &m_raw[0]};
        in[1] = {0, SECBUFFER_EMPTY, NULL};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        SecBuffer out[1];
        out[0] = {0, SECBUFFER_TOKEN, NULL};
        SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, out};
        ULONG attributes = 0;
        SECURITY_STATUS status;
        if (first) {
            status = InitializeSecurityContextW(&m_cred, NULL, target, request, 0, 0, NULL, 0, &m_context, &outDesc,
                                                &attributes, &expiry);
            if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)
                m_haveContext = true;
            first = false;
        } else {
            status = InitializeSecurityContextW(&m_cred, &m_context, target, request, 0, 0, &inDesc, 0, NULL, &outDesc,
                                                &attributes, &expiry);
        }
        // Sent before the status is judged, because a failed handshake can also produce a token,
        // an alert that tells the server why. ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate it,
        // so it is freed here whether or not the send worked.
        if (out[0].cbBuffer && out[0].pvBuffer) {
            const bool sent = SendRaw(static_cast<char*>(out[0].pvBuffer), out[0].cbBuffer);
            FreeContextBuffer(out[0].pvBuffer);
            if (!sent)
                return false;
        }
        // The server's message is cut off: m_raw is kept and extended, and the same bytes are
        // offered again together with the new ones.
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            char chunk[16 * 1024];
            const int n = ReceiveRaw(chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_raw.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED)
            return false;
        // What the server sent beyond this handshake message stays for the next round (or, after
        // the last one, for the first record of data).
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer)
            m_raw = m_raw.substr(m_raw.size() - in[1].cbBuffer);
        else
            m_raw.clear();
        if (status == SEC_E_OK) {
            if (QueryContextAttributesW(&m_context, SECPKG_ATTR_STREAM_SIZES, &m_sizes) != SEC_E_OK)
                return false;
            return true;
        }
        // Bytes left over from this round may already hold the next message, so waiting in recv
        // for more could stall the exchange.
        if (m_raw.empty()) {
            char chunk[16 * 1024];
            const int n = ReceiveRaw(chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_raw.append(chunk, static_cast<size_t>(n));
        }
    }
    return false;
}

bool MailTransport::StartTls(const std::wstring& host, std::wstring& why, bool& certificateRefused)
{
    certificateRefused = false;
    if (m_socket == INVALID_SOCKET || !Handshake(host, why))
        return false;
    PCCERT_CONTEXT cert = NULL;
    if (QueryContextAttributesW(&m_context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK)
        cert = NULL;
    std::wstring reason;
    const DWORD rc = CheckServerCertificate(cert, host, reason);
    if (cert)
        CertFreeCertificateContext(cert);
    if (rc != 0) {
        certificateRefused = true;
        why = L"The mail server's certificate is refused: " + reason + L".";
        return false;
    }
    // Set last, after the certificate has passed. Until then Send and Receive treat the stream as
    // plain, so a caller must give up the connection when this method returns false.
    m_tls = true;
    // Bytes that came with the last handshake record are the first TLS record of the session.
    return true;
}

// Builds a chain from the server's certificate to a root, lets the SSL policy judge the chain and
// the host name, then looks at the chain's own error bits. On refusal why gets a part of a
// sentence that StartTls sets into its message.
DWORD CheckServerCertificate(const void* certContext, const std::wstring& host, std::wstring& why)
{
    PCCERT_CONTEXT cert = static_cast<PCCERT_CONTEXT>(certContext);
    if (!cert) {
        why = L"the server sent no certificate";
        return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
    }
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The store that came with the certificate holds the intermediate certificates the server
    // sent, which the chain may need.
    if (!CertGetCertificateChain(NULL, cert, NULL, cert->hCertStore, &chainPara, 0, NULL, &chain) || !chain) {
        why = L"the server's certificate chain cannot be built";
        return static_cast<DWORD>(CERT_E_CHAINING);
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The return value says whether the check could be carried out; the verdict itself is in
    // status.dwError.
    const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status);
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    CertFreeCertificateChain(chain);
    if (!checked) {
        why = L"the server's certificate cannot be checked";
        return static_cast<DWORD>(TRUST_E_FAIL);
    }
    switch (static_cast<DWORD>(status.dwError)) {
    case 0:
        break;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        why = L"the server's certificate is for another host than " + host;
        return status.dwError;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
        why = L"the server's certificate is not issued by a trusted authority";
        return status.dwError;
    case static_cast<DWORD>(CERT_E_EXPIRED):
        why = L"the server's certificate has expired or is not valid yet";
        return status.dwError;
    default:
        why = L"the server's certificate does not pass the check";
        return status.dwError;
    }
    // The policy checks the root and the name; the chain's own status covers the rest (time,
    // usage, signatures) on systems whose policy does not.
    const DWORD fatal = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
                        CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_CYCLIC |
                        CERT_TRUST_IS_PARTIAL_CHAIN;
    // Several bits can be set at once and the first test wins: an expired certificate from an
    // unknown root is reported as expired.
    if (trust & fatal) {
        if (trust & CERT_TRUST_IS_NOT_TIME_VALID) {
            why = L"the server's certificate has expired or is not valid yet";
            return static_cast<DWORD>(CERT_E_EXPIRED);
        }
        if (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
            why = L"the server's certificate is not issued by a trusted authority";
            return static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
        }
        why = L"the server's certificate does not pass the check";
        return static_cast<DWORD>(TRUST_E_FAIL);
    }
    return 0;
}

} // namespace vyxmail
