// The plug-in's connection to one VMware server.
#include "ServerLink.h"
#include "VMwareProtocol.h"
#include "VyxVMware.h"

#include <vector>

using namespace vmwproto;

namespace {

bool IsLoopback(const sockaddr* a)
{
    if (a->sa_family == AF_INET) {
        // The address is stored in network byte order, so byte 0 is the first number of the dotted
        // form on any machine.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr);
        return b[0] == 127;
    }
    if (a->sa_family == AF_INET6) {
        const IN6_ADDR& v6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        static const unsigned char loop[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        if (memcmp(&v6, loop, 16) == 0)
            return true;
        // An IPv4 loopback address written as IPv6 (::ffff:127.x.y.z).
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&v6);
        return memcmp(b, mapped, 12) == 0 && b[12] == 127;
    }
    return false;
}

std::wstring SocketText(int code)
{
    switch (code) {
    case WSAECONNREFUSED:
        return L"the server refused the connection (nothing listens on its port)";
    case WSAETIMEDOUT:
        return L"the server did not answer in time";
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return L"the server closed the connection";
    default:
        return L"network error " + std::to_wstring(code);
    }
}

// Changes only ASCII A to Z and does not depend on the locale. Request uses it because HTTP header
// names may arrive in any letter case.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

// A constructor cannot return a failure, so the result of WSAStartup is kept in m_wsa. Open
// reports it later, and the destructor calls WSACleanup only to balance a startup that succeeded.
CServerLink::CServerLink() : m_wsa(false), m_addressLength(0)
{
    ZeroMemory(&m_address, sizeof(m_address));
    WSADATA data;
    m_wsa = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CServerLink::~CServerLink()
{
    Wipe(m_token);
    if (m_wsa)
        WSACleanup();
}

bool CServerLink::Open(const std::wstring& server, std::wstring& error)
{
    // Kept as the caller typed it, because the later error messages name the server by this text.
    m_server = server;
    std::wstring host;
    DWORD port = 0;
    if (!ParseServer(server, host, port, kVMwareDefaultPort)) {
        error = L"The VMware server \"" + server + L"\" is not a server address (host or host:port).";
        return false;
    }
    if (!m_wsa) {
        error = L"The network cannot be used on this computer.";
        return false;
    }
    ADDRINFOW hints;
    ZeroMemory(&hints, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = NULL;
    const std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = L"The VMware server \"" + host + L"\" cannot be found.";
        return false;
    }
    bool allLocal = true;
    for (ADDRINFOW* a = found; a; a = a->ai_next)
        if (!a->ai_addr || !IsLoopback(a->ai_addr))
            allLocal = false;
    // Only the first address is kept, and ConnectSocket uses it without resolving the name again,
    // so the loopback check holds for every later request. The copy must be made before
    // FreeAddrInfoW releases the list.
    if (allLocal) {
        memcpy(&m_address, found->ai_addr, found->ai_addrlen);
        m_addressLength = static_cast<int>(found->ai_addrlen);
    }
    FreeAddrInfoW(found);
    if (!allLocal) {
        error = L"The VMware server \"" + host +
                L"\" is not on this computer: only servers on this computer are reached, nothing was sent.";
        return false;
    }
    // A colon in the host means an IPv6 literal, which needs brackets in a Host header to keep its
    // colons apart from the port's: host ::1 with port 9000 gives [::1]:9000.
    const bool v6 = host.find(L':') != std::wstring::npos;
    m_hostHeader = (v6 ? "[" + ToUtf8(host) + "]" : ToUtf8(host)) + ":" + std::to_string(port);
    return true;
}

// On true the caller owns the socket and must close it. On false it has already been closed here,
// or was never created.
bool CServerLink::ConnectSocket(SOCKET& s, std::wstring& error)
{
    s = socket(m_address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = L"No connection can be made: " + SocketText(WSAGetLastError()) + L".";
        return false;
    }
    // A blocking connect would wait as long as the system likes. In non-blocking mode it returns
    // at once with WSAEWOULDBLOCK, and select below limits the wait to kConnectSeconds.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
    if (rc == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        // Winsock reports a finished connect in the write set but a failed one in the except set.
        // Without the second set, a refused connection would look like a timeout.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval limit = {static_cast<long>(kConnectSeconds), 0};
        rc = select(0, NULL, &writable, &failed, &limit);
        if (rc == 0) {
            error = L"The VMware server " + m_server + L" did not take the connection within " +
                    std::to_wstring(kConnectSeconds) + L" seconds.";
            closesocket(s);
            return false;
        }
        int code = 0;
        int size = sizeof(code);
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size);
        if (rc == SOCKET_ERROR || FD_ISSET(s, &failed) || code != 0) {
            error = L"The VMware server " + m_server + L" cannot be reached: " +
                    SocketText(code ? code : WSAGetLastError()) + L".";
            closesocket(s);
            return false;
        }
    } else if (rc == SOCKET_ERROR) {
        error = L"The VMware server " + m_server + L" cannot be reached: " + SocketText(WSAGetLastError()) + L".";
        closesocket(s);
        return false;
    }
    // Back to blocking mode, where the two timeouts below take effect. They limit each single send
    // or recv, not the whole exchange, so a long transfer may go on as long as data keeps moving.
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    DWORD ms = kAnswerSeconds * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    return true;
}

// One send may accept fewer bytes than offered, so the loop moves on by what was really taken.
// With full sends, 150000 bytes go out as 65536, 65536 and 18928. The cap also keeps the size
// within an int.
bool CServerLink::SendAll(SOCKET s, const char* data, size_t size, std::wstring& error)
{
    while (size > 0) {
        const int sent = send(s, data, static_cast<int>(size > 65536 ? 65536 : size), 0);
        if (sent <= 0) {
            error = L"The request could not be sent to " + m_server + L": " + SocketText(WSAGetLastError()) + L".";
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Needs a successful Open first, which sets the address and the Host header. True means that a
// complete answer was read, not that the server agreed: a 404 also returns true, so callers must
// check reply.status. Both file handles are used from their current position and stay open. After
// a failure the sink file may hold part of the body.
bool CServerLink::Request(const char* method, const std::string& path, const std::string& extraHeaders,
                          const std::string& body, HANDLE bodyFile, ULONGLONG bodyLength, HANDLE sinkFile, Reply& reply,
                          std::wstring& error)
{
    reply = Reply();
    SOCKET s = INVALID_SOCKET;
    if (!ConnectSocket(s, error))
        return false;
    const bool fromFile = bodyFile != INVALID_HANDLE_VALUE;
    const ULONGLONG length = fromFile ? bodyLength : body.size();
    // extraHeaders must be empty or whole lines that each end in CRLF, since the blank line
    // closing the head follows it directly.
    std::string head = std::string(method) + " " + path + " HTTP/1.1\r\nHost: " + m_hostHeader +
                       "\r\nConnection: close\r\nContent-Length: " + std::to_string(length) + "\r\n" + extraHeaders + "\r\n";
    bool ok = SendAll(s, head.data(), head.size(), error);
    if (ok && !fromFile && !body.empty())
        ok = SendAll(s, body.data(), body.size(), error);
    if (ok && fromFile) {
        std::vector<char> buffer(64 * 1024);
        ULONGLONG left = bodyLength;
        // Content-Length has already promised bodyLength bytes, so a file that ends sooner fails
        // the request. Bytes beyond bodyLength are not sent.
        while (ok && left > 0) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(left > buffer.size() ? buffer.size() : left);
            if (!ReadFile(bodyFile, buffer.data(), want, &got, NULL) || got == 0) {
                error = L"A file of the work folder could not be read.";
                ok = false;
                break;
            }
            ok = SendAll(s, buffer.data(), got, error);
            left -= got;
        }
    }
    // The head of the answer.
    std::string in;
    size_t headEnd = std::string::npos;
    char chunk[16384];
    while (ok && headEnd == std::string::npos) {
        const int got = recv(s, chunk, sizeof(chunk), 0);
        if (got <= 0) {
            // recv returns 0 on an orderly close and sets no error code, so one is supplied to get
            // the "closed the connection" text.
            const int code = got == 0 ? WSAECONNRESET : WSAGetLastError();
            error = L"The VMware server " + m_server + L" gave no answer: " + SocketText(code) + L".";
            ok = false;
            break;
        }
        in.append(chunk, static_cast<size_t>(got));
        // The whole buffer is searched each time, so a blank line split between two reads is still
        // found.
        headEnd = in.find("\r\n\r\n");
        if (headEnd == std::string::npos && in.size() > 65536) {
            error = L"The VMware server " + m_server + L" sent an answer that is not understood.";
            ok = false;
        }
    }
    if (!ok) {
        closesocket(s);
        return false;
    }
    const std::string headText = in.substr(0, headEnd);
    // The last read may already have brought the start of the body, which must not be lost.
    std::string rest = in.substr(headEnd + 4);
    if (headText.compare(0, 5, "HTTP/") != 0 || headText.find(' ') == std::string::npos) {
        closesocket(s);
        error = L"The VMware server " + m_server + L" sent an answer that is not understood.";
        return false;
    }
    // In "HTTP/1.1 200 OK" the first space is at index 8, so atoi starts at index 9 and stops
    // after 200.
    reply.status = atoi(headText.c_str() + headText.find(' ') + 1);
    // -1 stands for no declared length; the body then ends when the server closes the connection.
    long long contentLength = -1;
    size_t at = headText.find("\r\n");
    while (at != std::string::npos && at < headText.size()) {
        const size_t next = headText.find("\r\n", at + 2);
        const std::string line = headText.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "content-length")
            contentLength = _atoi64(line.c_str() + colon + 1);
        at = next;
    }
    const bool toFile = sinkFile != INVALID_HANDLE_VALUE && reply.status == 200;
    const ULONGLONG kTextLimit = 16 * 1024 * 1024;
    // Takes every piece of the body, from the first read and from the later ones. The 16 MB limit
    // guards memory only; a body going to the sink file is not limited by it.
    auto take = [&](const char* data, size_t size) -> bool {
        reply.length += size;
        if (toFile) {
            DWORD written = 0;
            if (!WriteFile(sinkFile, data, static_cast<DWORD>(size), &written, NULL) || written != size) {
                error = L"A file of the work folder could not be written (the disk may be full).";
                return false;
            }
            return true;
        }
        if (reply.body.size() + size > kTextLimit) {
            error = L"The VMware server " + m_server + L" sent an answer that is too long.";
            return false;
        }
        reply.body.append(data, size);
        return true;
    };
    if (contentLength >= 0 && static_cast<long long>(rest.size()) > contentLength)
        rest.resize(static_cast<size_t>(contentLength));
    ok = rest.empty() || take(rest.data(), rest.size());
    while (ok && (contentLength < 0 || static_cast<long long>(reply.length) < contentLength)) {
        const int got = recv(s, chunk, sizeof(chunk), 0);
        if (got == 0) {
            // With a declared length, an early close means a cut-off body and is an error. Without
            // one, it is the normal end.
            if (contentLength >= 0) {
                error = L"The VMware server " + m_server + L" ended the answer early.";
                ok = false;
            }
            break;
        }
        if (got < 0) {
            error = L"The VMware server " + m_server + L" stopped answering: " + SocketText(WSAGetLastError()) + L".";
            ok = false;
            break;
        }
        size_t size = static_cast<size_t>(got);
        // Drops bytes past the declared length: with 100 declared and 90 taken, a read of 16 keeps
        // 10. The loop condition keeps the subtraction from going below zero.
        if (contentLength >= 0 && reply.length + size > static_cast<ULONGLONG>(contentLength))
            size = static_cast<size_t>(static_cast<ULONGLONG>(contentLength) - reply.length);
        ok = take(chunk, size);
    }
    closesocket(s);
    return ok;
}

std::string CServerLink::AuthHeader() const
{
    return "Authorization: Vyx " + m_token + "\r\n";
}

// Takes two requests, each on its own connection: the GET fetches salt, nonce and rounds, the POST
// returns a proof computed from them. The password itself is not sent. m_token changes only on
// success.
bool CServerLink::Login(const std::wstring& user, const std::wstring& password, std::wstring& error)
{
    const std::string userUtf8 = ToUtf8(user);
    Reply reply;
    if (!Request("GET", "/login?user=" + PercentEncode(userUtf8), std::string(), std::string(), INVALID_HANDLE_VALUE, 0,
                 INVALID_HANDLE_VALUE, reply, error))
        return false;
    if (reply.status != 200) {
        error = L"The VMware server " + m_server + L" refused the login of \"" + user + L"\" (status " +
                std::to_wstring(reply.status) + L").";
        return false;
    }
    Bytes salt, nonce;
    const std::string roundsText = LineValue(reply.body, "rounds");
    // Missing or non-numeric text gives 0, which is rejected below. The upper bound limits how
    // much key derivation work a server can ask for.
    const DWORD rounds = static_cast<DWORD>(strtoul(roundsText.c_str(), NULL, 10));
    if (!FromHex(LineValue(reply.body, "salt"), salt) || !FromHex(LineValue(reply.body, "nonce"), nonce) ||
        nonce.size() < 16 || rounds == 0 || rounds > 10000000) {
        error = L"The VMware server " + m_server + L" sent a login challenge that is not understood.";
        return false;
    }
    std::string secret = ToUtf8(password);
    Bytes key = DeriveKey(secret, salt, rounds);
    Wipe(secret);
    const Bytes proof = LoginProof(key, nonce, userUtf8);
    SecureZeroMemory(key.data(), key.size());
    if (proof.empty()) {
        error = L"The login proof could not be computed on this computer.";
        return false;
    }
    const std::string body = "user=" + userUtf8 + "\nnonce=" + Hex(nonce) + "\nproof=" + Hex(proof) + "\n";
    if (!Request("POST", "/login", std::string(), body, INVALID_HANDLE_VALUE, 0, INVALID_HANDLE_VALUE, reply, error))
        return false;
    if (reply.status != 200 || LineValue(reply.body, "token").empty()) {
        error = L"The VMware server " + m_server + L" did not accept the user name and password of \"" + user + L"\".";
        return false;
    }
    // The token is copied out before the body that contains it is wiped.
    m_token = LineValue(reply.body, "token");
    Wipe(reply.body);
    return true;
}
