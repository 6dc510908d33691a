/*
 * Plays the server side of an SMTP conversation inside the test process and lets the test look at
 * what arrived. Constructing a peer opens a listening loopback socket and starts a thread that
 * takes connections one after another; the chosen mode decides which replies the client gets. That
 * thread stores commands, message text and login under one mutex, and the test's thread fetches
 * copies, so results can be read while the peer still runs. Destroying the peer joins the thread,
 * so it must outlive the sending it serves. The free functions at the end supply a matching server
 * setting, a plain message and a port that refuses connections.
 */
#pragma once
// A scripted SMTP server on 127.0.0.1 (a free port of its own) in the test process: it plays one
// behaviour and records what the client sends; nothing leaves the machine.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "VyxMail.h"

namespace mailtest {

// The two login modes change only the EHLO reply: AUTH is answered in every mode that gets as far
// as commands, and MAIL is accepted without a login.
enum PeerMode
{
    PEER_ACCEPT,          // takes every message
    PEER_REFUSE_RCPT,     // 550 for every recipient
    PEER_CLOSE_EARLY,     // ends each connection after the greeting
    PEER_BUSY_ONCE,       // 421 on the first connection, then takes the message
    PEER_LOGIN_PLAIN,     // wants AUTH PLAIN
    PEER_LOGIN_LOGIN,     // wants AUTH LOGIN
    PEER_NO_EHLO,         // 502 for EHLO, takes HELO
    PEER_SILENT           // accepts the connection and never says a word
};

// Gathers six bits per character and emits a byte as soon as eight are there. "YWI=" gives 24, 22
// and 8: after two digits 'a' is out with 4 bits left, after the third 'b' is out with 2 bits
// left, which are dropped. Padding and characters outside the alphabet are skipped.
inline std::string Decode64(const std::string& text)
{
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = strchr(digits, c);
        // strchr also finds the terminating zero of the table, so a zero character would pass as
        // digit 64 without the second test.
        if (!at || !c)
            continue;
        value = (value << 6) | static_cast<unsigned>(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// A one-thread SMTP server that plays one behaviour and records what it was sent.
class SmtpPeer
{
public:
    explicit SmtpPeer(PeerMode mode, std::string user = "", std::string password = "")
        : m_mode(mode), m_user(std::move(user)), m_password(std::move(password))
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below, so peers
        // can run side by side.
        a.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_listen, 8);
        int size = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        // Started last: the socket already listens and m_port is set, so the thread finds both
        // ready and Port() needs no lock afterwards.
        m_thread = std::thread([this] { Serve(); });
    }

    // The thread must have ended before its listening socket is closed. An idle peer stops within
    // about 50 ms; one whose client stays connected but quiet ends only when the 10 s receive
    // time-out expires.
    ~SmtpPeer()
    {
        m_stop = true;
        m_thread.join();
        closesocket(m_listen);
        WSACleanup();
    }

    int Port() const { return m_port; }
    int Connections() const { return m_connections; }
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_commands;
    }
    // Holds the latest message only, as sent: lines end in CRLF and the client's doubled dots are
    // still there.
    std::string Data()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_data;
    }
    // The latest login tried, as "user:password", whether it was accepted or not; empty before the
    // first.
    std::string LoginSeen()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_login;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_listen, &set);
            // Waiting at most 50 ms (50000 microseconds) per round keeps m_stop in view; a bare
            // accept would block the destructor's join.
            timeval wait = {0, 50000};
            if (select(0, &set, nullptr, nullptr, &wait) != 1)
                continue;
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                continue;
            const DWORD ms = 10000;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
            // Counted before Talk, which relies on reading 1 during the first connection for
            // PEER_BUSY_ONCE.
            ++m_connections;
            Talk(s);
            closesocket(s);
        }
    }

    void Say(SOCKET s, const std::string& text) { send(s, text.data(), static_cast<int>(text.size()), 0); }

    // Returns one line without its CRLF. TCP may deliver half a line or several at once, so bytes
    // after the line stay in m_buffer for the next call. False means the client hung up, an error,
    // the time-out or a stop.
    bool Hear(SOCKET s, std::string& line)
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            char chunk[1024];
            const int n = recv(s, chunk, sizeof(chunk), 0);
            if (n <= 0 || m_stop)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_commands.push_back(line);
    }

    bool CheckLogin(const std::string& user, const std::string& password)
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_login = user + ":" + password;
        return user == m_user && password == m_password;
    }

    void Talk(SOCKET s)
    {
        // Drops what an earlier client left unread, so it cannot pass as this client's first
        // command.
        m_buffer.clear();
        if (m_mode == PEER_SILENT) {
            std::string ignored;
            // Keeps the connection open without a greeting until the client gives up; returning at
            // once would look like a closed connection instead.
            Hear(s, ignored);
            return;
        }
        if (m_mode == PEER_BUSY_ONCE && m_connections == 1) {
            Say(s, "421 busy, try later\r\n");
            return;
        }
        Say(s, "220 peer ESMTP ready\r\n");
        if (m_mode == PEER_CLOSE_EARLY)
            return;
        std::string line;
        while (Hear(s, line)) {
            // Without a space find gives npos and the whole line is the verb. Only this copy is
            // upper-cased; the recorded line keeps the client's spelling.
            std::string verb = line.substr(0, line.find(' '));
            for (char& c : verb)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            Record(verb == "AUTH" ? "AUTH" : line);  // a login's secrets are not kept with the commands
            if (verb == "EHLO") {
                // In a reply of several lines a hyphen after the code announces more, and a space
                // marks the last line.
                if (m_mode == PEER_NO_EHLO)
                    Say(s, "502 not implemented\r\n");
                else if (m_mode == PEER_LOGIN_PLAIN)
                    Say(s, "250-peer\r\n250-SIZE 1000000\r\n250 AUTH PLAIN\r\n");
                else if (m_mode == PEER_LOGIN_LOGIN)
                    Say(s, "250-peer\r\n250-AUTH=LOGIN\r\n250 AUTH LOGIN\r\n");
                else
                    Say(s, "250-peer\r\n250 8BITMIME\r\n");
            } else if (verb == "HELO") {
                Say(s, "250 peer\r\n");
            } else if (verb == "AUTH" && line.size() > 11 && line.compare(5, 6, "PLAIN ") == 0) {
                // "AUTH PLAIN " takes 11 characters, and the token follows on the same line.
                const std::string token = Decode64(line.substr(11));
                // The token reads identity, zero, user, zero, password. For "\0bob\0pw" a is 0 and
                // b is 4, which gives "bob" and "pw".
                const size_t a = token.find('\0'), b = token.find('\0', a + 1);
                const bool ok = a != std::string::npos && b != std::string::npos &&
                                CheckLogin(token.substr(a + 1, b - a - 1), token.substr(b + 1));
                Say(s, ok ? "235 welcome\r\n" : "535 authentication failed\r\n");
            } else if (verb == "AUTH" && line.compare(5, 5, "LOGIN") == 0) {
                // Both answers are read here and not in the main loop, so they never reach the
                // recorded commands.
                std::string user, password;
                Say(s, "334 VXNlcm5hbWU6\r\n");
                if (!Hear(s, user))
                    return;
                Say(s, "334 UGFzc3dvcmQ6\r\n");
                if (!Hear(s, password))
                    return;
                Say(s, CheckLogin(Decode64(user), Decode64(password)) ? "235 welcome\r\n" : "535 authentication failed\r\n");
            } else if (verb == "MAIL") {
                Say(s, "250 sender ok\r\n");
            } else if (verb == "RCPT") {
                Say(s, m_mode == PEER_REFUSE_RCPT ? "550 no such user here\r\n" : "250 recipient ok\r\n");
            } else if (verb == "DATA") {
                Say(s, "354 go ahead\r\n");
                std::string data, l;
                // Only a line of exactly one dot ends the message; a body line "." arrives as ".."
                // when the client doubles its dots.
                while (Hear(s, l) && l != ".")
                    data += l + "\r\n";
                {
                    // Stored before the 250 goes out, so a client that has seen the reply finds
                    // the message in Data().
                    std::lock_guard<std::mutex> g(m_lock);
                    m_data = data;
                }
                Say(s, "250 queued\r\n");
            } else if (verb == "QUIT") {
                Say(s, "221 bye\r\n");
                return;
            } else {
                Say(s, "500 what?\r\n");
            }
        }
    }

    PeerMode m_mode;
    std::string m_user, m_password;
    SOCKET m_listen = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_commands;
    std::string m_data, m_login;
    // Used by the serving thread alone, hence outside m_lock.
    std::string m_buffer;
};

inline bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A port on which nothing listens.
inline int ClosedPort()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system picks an unused port; as listen is never called and the socket is closed,
    // connecting to that number is refused.
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    closesocket(s);
    WSACleanup();
    return ntohs(a.sin_port);
}


// The time-out is in seconds. With the default of no retries one failure ends the sending.
inline vyxmail::Server PeerServer(int port, int retries = 0, int timeout = 5)
{
    vyxmail::Server server;
    server.host = L"127.0.0.1";
    server.port = port;
    server.retries = retries;
    server.timeout = timeout;
    return server;
}

inline vyxmail::Message PeerMessage(const std::wstring& body = L"Hello")
{
    vyxmail::Message m;
    m.senderName = L"Backup Admin";
    m.senderAddress = L"admin@example.com";
    m.to = L"ops@example.com";
    m.subject = L"Test";
    m.body = body;
    return m;
}

} // namespace mailtest
