#pragma once
// A VMware server of the tests: it speaks the plug-in's protocol (VyxVMware.h) on 127.0.0.1 at a
// port of its own, serving the machines of a fixture folder (one folder per machine, its files
// inside). Uploads land in the same folders. It records every byte it was sent, so a test can show
// that a password never crossed the wire.
#include <windows.h>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vyxtest {

class VMwarePeer
{
public:
    explicit VMwarePeer(const std::wstring& root);
    ~VMwarePeer();
    VMwarePeer(const VMwarePeer&) = delete;
    VMwarePeer& operator=(const VMwarePeer&) = delete;

    void AddUser(const std::wstring& user, const std::wstring& password);
    // Listens on 127.0.0.1 (a free port); false when it cannot.
    bool Start();
    void Stop();
    // "127.0.0.1:<port>"
    std::wstring Address() const;
    unsigned short Port() const { return m_port; }

    // Takes connections and never answers (a hung server).
    void SetSilent(bool silent) { m_silent = silent; }
    // The next file sent loses its last byte's value (a damaged transfer).
    void DamageNextDownload() { m_damage = true; }
    int Logins() const { return m_logins; }
    // Everything the clients sent, in order.
    std::string Received() const;

private:
    void Run();
    void Serve(SOCKET s);

    std::wstring m_root;
    std::map<std::string, std::string> m_passwords;  // user (UTF-8) -> password (UTF-8)
    std::map<std::string, std::string> m_nonces;      // outstanding nonce (hex) -> user
    std::set<std::string> m_tokens;
    std::string m_received;
    mutable std::mutex m_lock;
    SOCKET m_listen;
    unsigned short m_port;
    std::thread m_thread;
    std::atomic<bool> m_stop;
    std::atomic<bool> m_silent;
    std::atomic<bool> m_damage;
    std::atomic<int> m_logins;
    bool m_wsa;
};

} // namespace vyxtest
