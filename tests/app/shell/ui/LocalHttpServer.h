/*
 * Serves canned replies over a loopback socket from one background thread, one client at a time.
 * Replies are added first, then Start binds the socket and launches the thread, whose loop accepts
 * a client, reads its request, looks up the path and sends the reply. The stop event ends both the
 * accept loop and a reply sent in pieces, and the thread is waited for before the socket is
 * closed. The lock covers the two result lists that tests may read while the thread runs; the
 * reply table is read without it.
 */
#pragma once
// A small HTTP/1.0 responder on 127.0.0.1 for download tests: it listens on a free port,
// answers each request from its table of paths (404 for anything else) and stops with the
// object. Bodies can be sent in pieces with a pause between them, so a client sees progress.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace uikittest {

class LocalHttpServer
{
public:
    // The field order matters, because the not-found reply in Answer is initialized by position.
    struct Reply
    {
        std::string body;
        // Without the header a client learns the end of the body only from the closing connection.
        bool sendLength = true;  // a Content-Length header
        size_t piece = 0;        // bytes per send (0: all at once)
        DWORD pauseMs = 0;       // between pieces
    };

    // The stop event is manual-reset: it stays set after one wait has seen it, so the loops in
    // Answer and Serve both notice it.
    LocalHttpServer() : m_socket(INVALID_SOCKET), m_hThread(NULL), m_hStop(::CreateEventW(NULL, TRUE, FALSE, NULL)), m_port(0)
    {
        WSADATA wsa;
        // Remembered because WSACleanup may only balance a WSAStartup that succeeded.
        m_bStarted = ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        ::InitializeCriticalSection(&m_lock);
    }
    ~LocalHttpServer()
    {
        // The thread uses the event, the lock and Winsock, so it has to end before they are
        // released.
        Stop();
        ::CloseHandle(m_hStop);
        ::DeleteCriticalSection(&m_lock);
        if (m_bStarted)
            ::WSACleanup();
    }
    // A copy would close the same handles a second time, and the thread holds a pointer to this
    // very object.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Takes no lock, and Answer keeps a pointer into the map while it sends, so replies must be
    // added before Start. Adding a path again replaces its reply.
    void Add(const std::string& path, const Reply& reply) { m_replies[path] = reply; }

    // Listens on 127.0.0.1 at a port the system chooses; false (and why) on failure.
    bool Start(std::string* pError)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        int len = sizeof(addr);
        // The steps run in this order and stop at the first failure. The final getsockname
        // overwrites addr with the port the system picked for port 0.
        if (m_socket == INVALID_SOCKET || ::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        {
            if (pError)
                *pError = "socket set-up failed, WSA error " + std::to_string(::WSAGetLastError());
            return false;
        }
        m_port = ntohs(addr.sin_port);
        m_hThread = ::CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
        return m_hThread != NULL;
    }

    // Can be called twice, as when a test stops the server and the destructor follows, because the
    // handles are reset. The event is not reset, so an object serves for one Start.
    void Stop()
    {
        ::SetEvent(m_hStop);
        if (m_hThread != NULL)
        {
            ::WaitForSingleObject(m_hThread, 10000);
            ::CloseHandle(m_hThread);
            m_hThread = NULL;
        }
        if (m_socket != INVALID_SOCKET)
        {
            ::closesocket(m_socket);
            m_socket = INVALID_SOCKET;
        }
    }

    // Needs a successful Start, since the port is 0 before it. The path must begin with a slash
    // and be plain ASCII, because each char is widened by itself.
    std::wstring Url(const std::string& path) const
    {
        return L"http://127.0.0.1:" + std::to_wstring(m_port) + std::wstring(path.begin(), path.end());
    }
    // The paths asked for so far, in order.
    std::vector<std::string> Requests()
    {
        ::EnterCriticalSection(&m_lock);
        std::vector<std::string> copy = m_requests;
        ::LeaveCriticalSection(&m_lock);
        return copy;
    }
    // How many bytes of body each answered request could send before the client went away.
    std::vector<size_t> BytesSent()
    {
        ::EnterCriticalSection(&m_lock);
        // Entries need not line up with Requests(): Answer records the path before it sends
        // anything, but the count only after the head has gone out.
        std::vector<size_t> copy = m_sent;
        ::LeaveCriticalSection(&m_lock);
        return copy;
    }

private:
    static DWORD WINAPI ThreadProc(LPVOID p)
    {
        static_cast<LocalHttpServer*>(p)->Serve();
        return 0;
    }

    void Serve()
    {
        while (::WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0)
        {
            // The set is rebuilt on each round because select overwrites it.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_socket, &set);
            // Waits at most 100 ms, so an idle server soon gets back to checking the stop event.
            timeval tv = {0, 100 * 1000};
            if (::select(0, &set, NULL, NULL, &tv) <= 0)
                continue;
            SOCKET client = ::accept(m_socket, NULL, NULL);
            if (client == INVALID_SOCKET)
                continue;
            // Runs on the accepting thread, so further clients wait in the listen backlog until
            // this reply is finished.
            Answer(client);
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    void Answer(SOCKET client)
    {
        // Five seconds, in milliseconds as Winsock expects, keep a silent client from holding up
        // the only thread for good.
        DWORD timeout = 5000;
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        std::string request;
        char buf[2048];
        // A request may arrive in several pieces, so reading goes on until the blank line that
        // ends the headers, or until 64 KB have come in.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
        {
            const int n = ::recv(client, buf, sizeof(buf), 0);
            if (n <= 0)
                return;
            request.append(buf, static_cast<size_t>(n));
        }
        // "GET /path HTTP/1.1"
        const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        // Takes the text between the first two spaces: for "GET /a HTTP/1.0" they are at 3 and 6,
        // which gives the two characters "/a". A line without them gives an empty path. A query
        // string stays part of the path and must match the table too.
        const std::string path = sp1 == std::string::npos || sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
        ::EnterCriticalSection(&m_lock);
        m_requests.push_back(path);
        ::LeaveCriticalSection(&m_lock);
        auto it = m_replies.find(path);
        std::string head;
        const Reply* pReply = it != m_replies.end() ? &it->second : NULL;
        static const Reply notFound = {"<html><body>Not found</body></html>", true, 0, 0};
        if (pReply == NULL)
            head = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n";
        else
            head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n";
        const Reply& reply = pReply != NULL ? *pReply : notFound;
        if (reply.sendLength)
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Cache-Control: no-cache, no-store\r\nPragma: no-cache\r\nConnection: close\r\n\r\n";
        if (::send(client, head.data(), static_cast<int>(head.size()), 0) != static_cast<int>(head.size()))
            return;
        size_t sent = 0;
        // An empty body gives a piece of 0, which does no harm because the loop below is then not
        // entered.
        const size_t piece = reply.piece == 0 ? reply.body.size() : reply.piece;
        while (sent < reply.body.size() && ::WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0)
        {
            // The last piece is cut to what is left: a body of 10 bytes with pieces of 4 goes out
            // as 4, 4 and 2.
            const size_t n = reply.body.size() - sent < piece ? reply.body.size() - sent : piece;
            const int r = ::send(client, reply.body.data() + sent, static_cast<int>(n), 0);
            if (r <= 0)
                break;
            // Advances by what send accepted, which can be less than was asked for.
            sent += static_cast<size_t>(r);
            if (reply.pauseMs != 0 && sent < reply.body.size())
                ::Sleep(reply.pauseMs);
        }
        ::EnterCriticalSection(&m_lock);
        // Also reached when the loop broke off, so a cancelled download shows up as a count below
        // the body size. It counts bytes accepted by the local socket, not bytes the client has
        // read.
        m_sent.push_back(sent);
        ::LeaveCriticalSection(&m_lock);
    }

    SOCKET m_socket;
    HANDLE m_hThread;
    HANDLE m_hStop;
    unsigned short m_port;
    bool m_bStarted;
    CRITICAL_SECTION m_lock;
    std::map<std::string, Reply> m_replies;
    std::vector<std::string> m_requests;
    std::vector<size_t> m_sent;
};

} // namespace uikittest
