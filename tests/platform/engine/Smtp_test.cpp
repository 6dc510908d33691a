// The engine's test mail (zelqTestEmail) through the product's mail library: a scripted SMTP
// server on 127.0.0.1 receives what the engine sends; nothing leaves the machine.
#include "SmtpPeer.h"  // Winsock before windows.h
#include "EngineTestEnv.h"
#include "TestWait.h"

using namespace engtest;
using namespace mailtest;

namespace {

// Adds nothing to EngineTest; it gives the mail tests a suite name of their own. Each test makes
// its own SmtpPeer, so commands and connection counts never carry over from one test to the next.
class TestMailTest : public EngineTest
{
};

} // namespace

TEST_F(TestMailTest, TheServerReceivesSenderRecipientsHeaderAndBody)
{
    SmtpPeer peer(PEER_ACCEPT);
    long passed = -1;
    // The order is sender name, sender address, recipients, copies, host, login mode, port, user,
    // password, retries, time-out, SSL and the result flag. Port 0 is refused, so the peer's own
    // port has to be passed on.
    const DWORD rc = m_ctl->zelqTestEmail(L"Backup Admin", L"admin@example.com", L"ops@example.com; boss@example.com",
                                          L"audit@example.com", L"127.0.0.1", 0, peer.Port(), L"", L"", 0, 5, 0, &passed);
    ASSERT_EQ(Hex(0), Hex(rc));
    EXPECT_EQ(1, passed);
    const std::vector<std::string> commands = peer.Commands();
    ASSERT_FALSE(commands.empty());
    // A position of 0 means that the first command begins with EHLO; what follows it depends on
    // the machine.
    EXPECT_EQ(0u, commands[0].find("EHLO ")) << commands[0];
    EXPECT_TRUE(Has(commands, "MAIL FROM:<admin@example.com>"));
    // The copy recipient gets a RCPT TO like the others: the Cc header alone would not deliver
    // anything to it.
    for (const char* to : {"RCPT TO:<ops@example.com>", "RCPT TO:<boss@example.com>", "RCPT TO:<audit@example.com>"})
        EXPECT_TRUE(Has(commands, to)) << to;
    EXPECT_EQ("QUIT", commands.back());
    const std::string data = peer.Data();
    // The recipients were given with a semicolon between them and must be joined by a comma in the
    // To header. A line break is put before the data so that a pattern starting with one, such as
    // the Date header's, also matches on the very first line.
    for (const char* header : {"From: \"Backup Admin\" <admin@example.com>\r\n", "To: ops@example.com, boss@example.com\r\n",
                               "Cc: audit@example.com\r\n", "Subject: Test message from ", "\r\nDate: ", "\r\nMessage-ID: <",
                               "Content-Type: text/plain; charset=UTF-8\r\n"})
        EXPECT_NE(std::string::npos, ("\r\n" + data).find(header)) << header << " in\n" << data;
    // The first empty line ends the headers. Searching from there makes sure the sentence stands
    // in the body and not in a header.
    const size_t blank = data.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, blank) << data;
    EXPECT_NE(std::string::npos, data.find("to test its e-mail settings.", blank)) << data;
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
        // A new peer for each row starts the connection count and the command list from nothing.
        SmtpPeer peer(c.mode, "carol", "s3cret!");
        long passed = -1;
        // Three retries are allowed here, so the single connection checked below shows that a
        // refused login ends the attempt, not that the retries had run out.
        const DWORD rc = m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 1, peer.Port(),
                                              L"carol", c.password, 3, 5, 0, &passed);
        EXPECT_EQ(Hex(c.rc), Hex(rc)) << "mode " << c.mode << " password " << Narrow(c.password);
        EXPECT_EQ(c.passed, passed) << "mode " << c.mode;
        EXPECT_EQ(1, peer.Connections()) << "a refused login is not tried again, mode " << c.mode;
        // PEER_ACCEPT offers no login, so that peer has no user and password to compare.
        if (c.mode != PEER_ACCEPT) {
            EXPECT_EQ("carol:" + Narrow(c.password), peer.LoginSeen()) << "mode " << c.mode;
        }
        // DATA must appear exactly when the row expects success; after a failed login no message
        // may follow.
        EXPECT_EQ(c.passed == 1, Has(peer.Commands(), "DATA")) << "mode " << c.mode;
    }
    // The password stays out of what the client tells about a failure.
    SmtpPeer peer(PEER_LOGIN_LOGIN, "carol", "s3cret!");
    // The mail library is called directly here because zelqTestEmail gives back just a code and a
    // flag, while the Outcome also holds the server's reply and the detail text.
    vyxmail::Server server = PeerServer(peer.Port());
    server.login = true;
    server.user = L"carol";
    server.password = L"wrong-one";
    vyxmail::Outcome outcome;
    EXPECT_EQ(vyxmail::MAIL_E_LOGON, vyxmail::SendMail(server, PeerMessage(), outcome));
    EXPECT_EQ(535, outcome.lastReply);
    // Without this check an empty detail would pass the search for the password below without
    // proving anything.
    EXPECT_FALSE(outcome.detail.empty());
    EXPECT_EQ(std::wstring::npos, outcome.detail.find(L"wrong-one")) << Narrow(outcome.detail);
}

TEST_F(TestMailTest, ARefusedRecipientFailsWithoutRetrying)
{
    SmtpPeer peer(PEER_REFUSE_RCPT);
    vyxmail::Outcome outcome;
    EXPECT_EQ(vyxmail::MAIL_E_IO, vyxmail::SendMail(PeerServer(peer.Port(), 3), PeerMessage(), outcome));
    // Both sides are counted: the client's own attempts and the connections the peer saw. A 5xx
    // reply such as 550 is permanent in SMTP, so trying again would not help.
    EXPECT_EQ(1, outcome.attempts);
    EXPECT_EQ(1, peer.Connections());
    EXPECT_EQ(550, outcome.lastReply);
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"ops@example.com")) << Narrow(outcome.detail);
    EXPECT_FALSE(Has(peer.Commands(), "DATA")) << "no message after a refused recipient";
    long passed = -1;
    // The same refusal through the engine: the library's MAIL_E_IO comes out as JBR_E_IO, and the
    // flag is set to 0.
    EXPECT_EQ(Hex(JBR_E_IO), Hex(m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 0,
                                                      peer.Port(), L"", L"", 0, 5, 0, &passed)));
    EXPECT_EQ(0, passed);
}

TEST_F(TestMailTest, BadArgumentsAreRefusedBeforeAnythingIsSent)
{
    // This peer would take any mail, so a refusal can come only from the check of the arguments.
    SmtpPeer peer(PEER_ACCEPT);
    const int port = peer.Port();
    // The number rows stand just outside what is accepted: port 0 and 65536, retries -1 and 6,
    // time-out 0 and 31. Login mode 1 fails without a user, and mode 2 fails even with one. The
    // two rows with line breaks would otherwise put an extra command or header line into the SMTP
    // dialogue.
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
    };
    int index = 0;
    for (const Case& c : cases) {
        // Unlike the number in JbrAddSchedule, the flag must be written on a refusal: it has to go
        // from -1 to 0.
        long passed = -1;
        EXPECT_EQ(Hex(c.rc), Hex(m_ctl->zelqTestEmail(c.name, c.sender, c.to, c.cc, c.host, c.auth, c.port, c.user, L"pw",
                                                      c.retries, c.timeout, c.ssl, &passed)))
            << "case " << index;
        EXPECT_EQ(0, passed) << "case " << index;
        ++index;
    }
    // The arguments are good apart from the missing result flag, so that alone causes the refusal.
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"",
                                                                    L"127.0.0.1", 0, port, L"", L"", 0, 5, 0, nullptr)));
    // A connection could still arrive after the calls have returned, so the count is watched for a
    // while instead of being read once.
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return peer.Connections() > 0; }, vyxtest::budget::kQuietMs,
                                    "a connection for bad input"));
}


TEST_F(TestMailTest, AServerWithoutStartTlsIsRefusedWhenSslIsAsked)
{
    SmtpPeer peer(PEER_LOGIN_PLAIN, "carol", "pw");
    long passed = -1;
    // Login and SSL are both asked for, and the peer does offer a login. The engine must give up
    // when it finds no STARTTLS, before the user and password go out in the clear.
    EXPECT_EQ(Hex(JBR_E_NOT_SUPPORTED), Hex(m_ctl->zelqTestEmail(L"", L"admin@example.com", L"ops@example.com", L"", L"127.0.0.1", 1,
                                                              peer.Port(), L"carol", L"pw", 0, 5, 1, &passed)));
    EXPECT_EQ(0, passed);
    EXPECT_FALSE(Has(peer.Commands(), "AUTH")) << "no login over a plain connection";
    EXPECT_TRUE(peer.LoginSeen().empty());
}
