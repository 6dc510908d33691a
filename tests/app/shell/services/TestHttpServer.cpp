// The update tests' HTTP server.
#include "TestHttpServer.h"
#include "TestFiles.h"
#include "Vyxw32sup.h"
#include <gtest/gtest.h>
#include <ws2tcpip.h>

namespace servicestest {

// Answers HTTP requests on a loopback port, one connection after the other, on a thread of its
// own. The constructor binds and listens before it starts the thread; Run accepts and Serve reads
// the request head, looks up the path and sends the answer. Tests change the answers and read the
// request count from their own thread, so m_lock guards both. Closing the listening socket is what
// ends the thread.
TestHttpServer::TestHttpServer() : m_listen(INVALID_SOCKET), m_port(0), m_requests(0), m_stop(false)
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname below reads which, and Url builds on it.
    addr.sin_port = 0;
    if (m_listen == INVALID_SOCKET || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_listen, 8) != 0) {
        if (m_listen != INVALID_SOCKET)
            closesocket(m_listen);
        m_listen = INVALID_SOCKET;
        return;
    }
    int len = sizeof(addr);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Started last, when the socket and port are final. After a failed bind or listen there is no
    // thread, and the destructor's joinable test covers that.
    m_thread = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    // This must come before the join: it makes the waiting accept fail, and Run returns on that.
    if (m_listen != INVALID_SOCKET)
        closesocket(m_listen);
    if (m_thread.joinable())
        m_thread.join();
    WSACleanup();
}

void TestHttpServer::Set(const std::string& path, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers[path] = answer;
}

std::wstring TestHttpServer::Url(const std::string& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_port) + std::wstring(path.begin(), path.end());
}

int TestHttpServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

void TestHttpServer::Run()
{
    for (;;) {
        SOCKET s = accept(m_listen, NULL, NULL);
        if (s == INVALID_SOCKET)
            return;  // closed: the server ends
        Serve(s);
        closesocket(s);
    }
}

void TestHttpServer::Serve(SOCKET s)
{
    std::string request;
    char buffer[4096];
    // The head may arrive in several pieces, so reading goes on until the blank line that ends it.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = recv(s, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    // For "GET /setup.exe HTTP/1.1" start is 4 and the next blank is at 14, which gives the 10
    // characters "/setup.exe".
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Answer answer;
    answer.status = 404;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_requests;
        auto it = m_answers.find(path);
        if (it != m_answers.end())
            answer = it->second;
    }
    // With a body of 20000 bytes and 400000 announced, the header says 400000 and the connection
    // ends after 20000. With announced left at 0 the body's own size is sent.
    const size_t length = answer.announced > answer.body.size() ? answer.announced : answer.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status < 400 ? " OK" : " Not Found") +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) +
                       "\r\nConnection: close\r\n\r\n";
    // An error status without a body gets a small page and a new head with that page's length;
    // announced has no effect here.
    if (answer.status >= 400 && answer.body.empty()) {
        answer.body = "<html>not here</html>";
        head = "HTTP/1.1 " + std::to_string(answer.status) + " Not Found\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
    }
    const std::string all = head + answer.body;
    size_t sent = 0;
    while (sent < all.size()) {
        const int n = send(s, all.data() + sent, static_cast<int>(all.size() - sent), 0);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(s, SD_SEND);
}

void OfferUpdate(const std::wstring& folder, int nKind, const std::wstring& source, DWORD dwBuild, const std::wstring& command)
{
    const std::wstring updates = folder + L"\\updates";
    CreateDirectoryW(updates.c_str(), NULL);
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile));
    SvcPutProfileString(profile, "configuration", "UpdateFolder", vyxtest::U8(updates).c_str());
    SvcReleaseProfile(profile);
    const std::wstring ini = updates + L"\\update.ini";
    // Removed first so that no key of an earlier offer survives in the new one.
    DeleteFileW(ini.c_str());
    ASSERT_EQ(0u, SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, vyxtest::U8(ini).c_str(), SVC_PROFILE_WRITE, &profile));
    SvcPutProfileDword(profile, "update", "build", dwBuild);
    SvcPutProfileDword(profile, "update", "kind", static_cast<DWORD>(nKind));
    SvcPutProfileString(profile, "update", "source", vyxtest::U8(source).c_str());
    SvcPutProfileString(profile, "update", "command", vyxtest::U8(command).c_str());
    SvcReleaseProfile(profile);
}

} // namespace servicestest
