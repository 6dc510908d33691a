#pragma once
// A small HTTP server on 127.0.0.1 for the update tests, on a thread of the test: each path
// answers with a file's bytes, a status without body, or a body cut off before the length it
// announces.
#include <winsock2.h>
#include <windows.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace servicestest {

class TestHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        std::string body;
        size_t announced = 0;  // Content-Length when larger than the body: the rest never comes
    };
    TestHttpServer();
    ~TestHttpServer();
    bool Started() const { return m_listen != INVALID_SOCKET; }
    void Set(const std::string& path, const Answer& answer);
    std::wstring Url(const std::string& path) const;
    int Requests();

private:
    void Run();
    void Serve(SOCKET s);
    SOCKET m_listen;
    int m_port;
    std::thread m_thread;
    std::mutex m_lock;
    std::map<std::string, Answer> m_answers;
    int m_requests;
    bool m_stop;
};

// The engine's update folder (a folder "updates" in the folder given, named by the engine's
// settings) offering an update of the kind and build from the source, to be run with the
// command.
void OfferUpdate(const std::wstring& folder, int nKind, const std::wstring& source, DWORD dwBuild, const std::wstring& command);

} // namespace servicestest
