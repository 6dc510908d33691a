// The test mail: a scripted SMTP server on 127.0.0.1 (a free port of its own) receives what the
// client sends; nothing leaves the machine.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "EngineTestEnv.h"
#include "Smtp.h"

#include "TestWait.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace engtest;

namespace {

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

std::string Decode64(const std::string& text)
{
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = strchr(digits, c);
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
        a.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_listen, 8);
        int size = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }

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
    std::string Data()
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_data;
    }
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
            timeval wait = {0, 50000};
            if (select(0, &set, nullptr, nullptr, &wait) != 1)
                continue;
            SOCKET s = accept(m_listen, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                continue;
            const DWORD ms = 10000;
            setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
            ++m_connections;
            Talk(s);
            closesocket(s);
        }
    }

    void Say(SOCKET s, const std::string& text) { send(s, text.data(), static_cast<int>(text.size()), 0); }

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
        m_buffer.clear();
        if (m_mode == PEER_SILENT) {
            std::string ignored;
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
            std::string verb = line.substr(0, line.find(' '));
            for (char& c : verb)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            Record(verb == "AUTH" ? "AUTH" : line);  // a login's secrets are not kept with the commands
            if (verb == "EHLO") {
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
                const std::string token = Decode64(line.substr(11));
                const size_t a = token.find('\0'), b = token.find('\0', a + 1);
                const bool ok = a != std::string::npos && b != std::string::npos &&
                                CheckLogin(token.substr(a + 1, b - a - 1), token.substr(b + 1));
                Say(s, ok ? "235 welcome\r\n" : "535 authentication failed\r\n");
            } else if (verb == "AUTH" && line.compare(5, 5, "LOGIN") == 0) {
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
                while (Hear(s, l) && l != ".")
                    data += l + "\r\n";
                {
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
    std::string m_buffer;
};

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A port on which nothing listens.
int ClosedPort()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    closesocket(s);
    WSACleanup();
    return ntohs(a.sin_port);
}

vyxeng::SmtpServer Server(int port, int retries = 0, int timeout = 5)
{
    vyxeng::SmtpServer server;
    server.host = L"127.0.0.1";
    server.port = port;
    server.retries = retries;
    server.timeout = timeout;
    return server;
}

vyxeng::SmtpMessage Message(const std::wstring& body = L"Hello")
{
    vyxeng::SmtpMessage m;
    m.senderName = L"Backup Admin";
    m.senderAddress = L"admin@example.com";
    m.to = L"ops@example.com";
    m.subject = L"Test";
    m.body = body;
    return m;
}

class TestMailTest : public EngineTest
{
};

} // namespace

TEST_F(TestMailTest, TheServerReceivesSenderRecipientsHeaderAndBody)
{
    SmtpPeer peer(PEER_ACCEPT);
    long passed = -1;
    const DWORD rc = m_ctl->zelqTestEmail(L"Backup Admin", L"admin@example.com", L"ops@example.com; boss@example.com",
                                          L"audit@example.com", L"127.0.0.1", 0, peer.Port(), L"", L"", 0, 5, 0, &passed);
    ASSERT_EQ(Hex(0), Hex(rc));
    EXPECT_EQ(1, passed);
    const std::vector<std::string> commands = peer.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(0u, commands[0].find("EHLO ")) << commands[0];
    EXPECT_TRUE(Has(commands, "MAIL FROM:<admin@example.com>"));
    for (const char* to : {"RCPT TO:<ops@example.com>", "RCPT TO:<boss@example.com>", "RCPT TO:<audit@example.com>"})
        EXPECT_TRUE(Has(commands, to)) << to;
    EXPECT_EQ("QUIT", commands.back());
    const std::string data = peer.Data();
    for (const char* header : {"From: \"Backup Admin\" <admin@example.com>\r\n", "To: ops@example.com, boss@example.com\r\n",
                               "Cc: audit@example.com\r\n", "Subject: Test message from ", "\r\nDate: ", "\r\nMessage-ID: <",
                               "Content-Type: text/plain; charset=UTF-8\r\n"})
        EXPECT_NE(std::string::npos, ("\r\n" + data).find(header)) << header << " in\n" << data;
    const size_t blank = data.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, blank) << data;
    EXPECT_NE(std::string::npos, data.find("to test its e-mail settings.", blank)) << data;
}

TEST_F(TestMailTest, BodyLinesAreDotStuffedAndTextsEncoded)
{
    SmtpPeer peer(PEER_ACCEPT);
    vyxeng::SmtpMessage m = Message(L".hidden\n..two dots\r\nplain\r.\nlast");
    m.subject = L"Sauvegarde r\u00e9ussie";
    m.senderName = L"J\u00fcrgen";
    vyxeng::SmtpOutcome outcome;
    ASSERT_EQ(Hex(0), Hex(vyxeng::SendSmtpMessage(Server(peer.Port()), m, outcome))) << Narrow(outcome.detail);
    EXPECT_EQ(1, outcome.attempts);
    EXPECT_EQ(250, outcome.lastReply);
    const std::string data = peer.Data();
    const std::string body = data.substr(data.find("\r\n\r\n") + 4);
    EXPECT_EQ("..hidden\r\n...two dots\r\nplain\r\n..\r\nlast\r\n", body);
    // "Sauvegarde réussie" and "Jürgen" in UTF-8, base64 encoded words.
    EXPECT_NE(std::string::npos, data.find("Subject: =?UTF-8?B?U2F1dmVnYXJkZSByw6l1c3NpZQ==?=\r\n")) << data;
    EXPECT_NE(std::string::npos, data.find("From: =?UTF-8?B?SsO8cmdlbg==?= <admin@example.com>\r\n")) << data;
}

TEST_F(TestMailTest, ServersWithoutEhloAreGreetedWithHelo)
{
    SmtpPeer peer(PEER_NO_EHLO);
    vyxeng::SmtpOutcome outcome;
    ASSERT_EQ(Hex(0), Hex(vyxeng::SendSmtpMessage(Server(peer.Port()), Message(), outcome))) << Narrow(outcome.detail);
    const std::vector<std::string> commands = peer.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(0u, commands[1].find("HELO ")) << commands[1];
}

TEST_F(TestMailTest, LoginWithPlainAndLoginMechanisms)
{
    struct Case
    {
        PeerMode mode;
        const wchar_t* password;
        DWORD rc;
        long passed;
    } cases[] = {
        {PEER_LOGIN_PLAIN, L"s3cret!", 0, 1},
        {PEER_LOGIN_PLAIN, L"wrong-one", JBR_E_LOGON_FAILED, 0},
        {PEER_LOGIN_LOGIN, L"s3cret!", 0, 1},
        {PEER_LOGIN_LOGIN, L"wrong-one", JBR_E_LOGON_FAILED, 0},
        {PEER_ACCEPT, L"s3cret!", JBR_E_LOGON_FAILED, 0},  // the server offers no login
    };
    for (const Case& c : cases) {
        SmtpPeer peer(c.mode, "carol", "s3cret!");
        long passed = -1;
        const DWORD rc = m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 1, peer.Port(),
                                              L"carol", c.password, 3, 5, 0, &passed);
        EXPECT_EQ(Hex(c.rc), Hex(rc)) << "mode " << c.mode << " password " << Narrow(c.password);
        EXPECT_EQ(c.passed, passed) << "mode " << c.mode;
        EXPECT_EQ(1, peer.Connections()) << "a refused login is not tried again, mode " << c.mode;
        if (c.mode != PEER_ACCEPT) {
            EXPECT_EQ("carol:" + Narrow(c.password), peer.LoginSeen()) << "mode " << c.mode;
        }
        EXPECT_EQ(c.passed == 1, Has(peer.Commands(), "DATA")) << "mode " << c.mode;
    }
    // The password stays out of what the client tells about a failure.
    SmtpPeer peer(PEER_LOGIN_LOGIN, "carol", "s3cret!");
    vyxeng::SmtpServer server = Server(peer.Port());
    server.login = true;
    server.user = L"carol";
    server.password = L"wrong-one";
    vyxeng::SmtpOutcome outcome;
    EXPECT_EQ(Hex(JBR_E_LOGON_FAILED), Hex(vyxeng::SendSmtpMessage(server, Message(), outcome)));
    EXPECT_EQ(535, outcome.lastReply);
    EXPECT_FALSE(outcome.detail.empty());
    EXPECT_EQ(std::wstring::npos, outcome.detail.find(L"wrong-one")) << Narrow(outcome.detail);
}

TEST_F(TestMailTest, ARefusedRecipientFailsWithoutRetrying)
{
    SmtpPeer peer(PEER_REFUSE_RCPT);
    vyxeng::SmtpOutcome outcome;
    EXPECT_EQ(Hex(JBR_E_IO), Hex(vyxeng::SendSmtpMessage(Server(peer.Port(), 3), Message(), outcome)));
    EXPECT_EQ(1, outcome.attempts);
    EXPECT_EQ(1, peer.Connections());
    EXPECT_EQ(550, outcome.lastReply);
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"ops@example.com")) << Narrow(outcome.detail);
    EXPECT_FALSE(Has(peer.Commands(), "DATA")) << "no message after a refused recipient";
    long passed = -1;
    EXPECT_EQ(Hex(JBR_E_IO), Hex(m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0,
                                                      peer.Port(), L"", L"", 0, 5, 0, &passed)));
    EXPECT_EQ(0, passed);
}

TEST_F(TestMailTest, PassingFailuresAreRetriedAsOftenAsAsked)
{
    struct Case
    {
        PeerMode mode;
        int retries;
        DWORD rc;
        int attempts;
    } cases[] = {
        {PEER_CLOSE_EARLY, 0, JBR_E_IO, 1},
        {PEER_CLOSE_EARLY, 2, JBR_E_IO, 3},
        {PEER_BUSY_ONCE, 0, JBR_E_IO, 1},
        {PEER_BUSY_ONCE, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SmtpPeer peer(c.mode);
        vyxeng::SmtpOutcome outcome;
        EXPECT_EQ(Hex(c.rc), Hex(vyxeng::SendSmtpMessage(Server(peer.Port(), c.retries), Message(), outcome)))
            << "mode " << c.mode << " retries " << c.retries << ": " << Narrow(outcome.detail);
        EXPECT_EQ(c.attempts, outcome.attempts) << "mode " << c.mode << " retries " << c.retries;
        EXPECT_TRUE(vyxtest::PumpUntil([&] { return peer.Connections() >= c.attempts; }, 2000))
            << "the server saw " << peer.Connections();
        EXPECT_EQ(c.attempts, peer.Connections()) << "mode " << c.mode << " retries " << c.retries;
    }
}

TEST_F(TestMailTest, NoServerAndASilentServerFailWithinTheTimeout)
{
    const int port = ClosedPort();
    vyxeng::SmtpOutcome outcome;
    DWORD start = GetTickCount();
    EXPECT_EQ(Hex(JBR_E_IO), Hex(vyxeng::SendSmtpMessage(Server(port, 1, 3), Message(), outcome)));
    EXPECT_LT(GetTickCount() - start, 2u * 3000u + 2000u) << "two attempts of at most 3 s";
    EXPECT_EQ(2, outcome.attempts);
    EXPECT_EQ(0, outcome.lastReply);
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"cannot be reached")) << Narrow(outcome.detail);

    SmtpPeer silent(PEER_SILENT);
    start = GetTickCount();
    EXPECT_EQ(Hex(JBR_E_IO), Hex(vyxeng::SendSmtpMessage(Server(silent.Port(), 0, 1), Message(), outcome)));
    const DWORD took = GetTickCount() - start;
    EXPECT_GE(took, 800u);
    EXPECT_LT(took, 4000u) << "a one-second time-out";
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"time-out")) << Narrow(outcome.detail);
}

TEST_F(TestMailTest, BadArgumentsAreRefusedBeforeAnythingIsSent)
{
    SmtpPeer peer(PEER_ACCEPT);
    const int port = peer.Port();
    struct Case
    {
        const wchar_t *name, *sender, *to, *cc, *host;
        int auth, port;
        const wchar_t* user;
        int retries, timeout, ssl;
        DWORD rc;
    } cases[] = {
        {L"", L"", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"not-an-address", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"", L"", L"127.0.0.1", 0, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com>\r\nRCPT TO:<x@y.z", L"", L"127.0.0.1", 0, port, L"", 0, 5, 0,
         JBR_E_INVALID_ARGUMENT},
        {L"Eve\r\nBcc: x@y.z", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 0, 5, 0,
         JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"bad cc", L"127.0.0.1", 0, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"", 0, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, 0, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, 65536, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 6, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", -1, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 0, 0, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0, port, L"", 0, 31, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 1, port, L"", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 2, port, L"carol", 0, 5, 0, JBR_E_INVALID_ARGUMENT},
        {L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 1, port, L"carol", 0, 5, 1, JBR_E_NOT_SUPPORTED},
    };
    int index = 0;
    for (const Case& c : cases) {
        long passed = -1;
        EXPECT_EQ(Hex(c.rc), Hex(m_ctl->zelqTestEmail(c.name, c.sender, c.to, c.cc, c.host, c.auth, c.port, c.user, L"pw",
                                                      c.retries, c.timeout, c.ssl, &passed)))
            << "case " << index;
        EXPECT_EQ(0, passed) << "case " << index;
        ++index;
    }
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"",
                                                                    L"127.0.0.1", 0, port, L"", L"", 0, 5, 0, nullptr)));
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return peer.Connections() > 0; }, vyxtest::budget::kQuietMs,
                                    "a connection for bad input"));
}

TEST(MailAddressesTest, ListsAreSplitAndEachAddressChecked)
{
    struct Case
    {
        const wchar_t* list;
        bool ok;
        std::vector<std::string> addresses;
    } cases[] = {
        {L"a@example.com", true, {"a@example.com"}},
        {L" a@example.com ; b@example.org,c.d@sub.example.net ", true, {"a@example.com", "b@example.org", "c.d@sub.example.net"}},
        {L"<a@example.com>, ;", true, {"a@example.com"}},
        {L"", true, {}},
        {L"a@", false, {}},
        {L"@example.com", false, {}},
        {L"a@@example.com", false, {}},
        {L"a b@example.com", false, {}},
        {L"a@example..com", false, {}},
        {L"a@example.com.", false, {}},
        {L"a@example.com\r\nRCPT TO:<x@y.z>", false, {}},
        {L"\u00e4@example.com", false, {}},
        {L"a@example.com; not an address", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        EXPECT_EQ(c.ok, vyxeng::SplitMailAddresses(c.list, got)) << Narrow(c.list);
        if (c.ok) {
            EXPECT_EQ(c.addresses, got) << Narrow(c.list);
        }
    }
}
