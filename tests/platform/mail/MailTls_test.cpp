// The mail library against SMTP peers on the Linux side: plain SMTP with a login, STARTTLS and TLS
// from the first byte with a certificate the machine trusts, and the refusals that come before
// anything is sent: an untrusted or wrong-name certificate, a server without STARTTLS when SSL is
// asked for. No login ever goes over a plain connection when SSL is asked for.
#include <gtest/gtest.h>
#include "MailPeers.h"
#include "VyxMail.h"

using namespace mailtest;

namespace {

class MailTlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Load comes first because it sets the folder that TrustTestRoot reads root.der from.
        // Adding the root before each test is harmless, since it replaces the entry already there.
        ASSERT_TRUE(m_peers.Load());
        ASSERT_TRUE(m_peers.TrustTestRoot());
    }

    // Settings for one peer, named by its key in peers.ini without "Port"; a key that is not there
    // gives port 0. With no retries, a failure shows after a single attempt.
    vyxmail::Server Server(const std::string& peer, bool ssl, bool login = true)
    {
        vyxmail::Server s;
        s.host = L"127.0.0.1";
        s.port = m_peers.Port(peer);
        s.useSsl = ssl;
        s.login = login;
        s.user = L"vyx";
        s.password = L"s3cret";
        s.retries = 0;
        s.timeout = 10;
        return s;
    }

    // The tests look for this body and sender address in the transcripts, so a change here has to
    // be made there too.
    static vyxmail::Message Message()
    {
        vyxmail::Message m;
        m.senderName = L"Backup";
        m.senderAddress = L"backup@example.com";
        m.to = L"ops@example.com";
        m.subject = L"Mail over TLS";
        m.body = L"The body travels enciphered.";
        return m;
    }

    // Matches anywhere in the transcript; a test that cares about the start of a line puts a line
    // break into the text or compares the position with 0.
    static bool Has(const std::string& transcript, const std::string& text) { return transcript.find(text) != std::string::npos; }

    MailPeers m_peers;
};

TEST_F(MailTlsTest, PlainServerTakesTheMessageAndTheLogin)
{
    // Taken before sending, because NewSession picks the first session that is not in this set.
    // Taken afterwards, it could already hold the new session, and the wait would run out.
    const auto before = m_peers.Sessions();
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(Server("Plain", false), Message(), outcome)) << vyxtest::U8(outcome.detail);
    EXPECT_FALSE(outcome.tls);
    const std::string t = m_peers.NewSession(before, L"plain");
    // The first word of a transcript line tells how the command came, plain or tls; the upper-case
    // PLAIN is the login method.
    EXPECT_TRUE(Has(t, "plain AUTH PLAIN vyx ok")) << t;
    EXPECT_TRUE(Has(t, "The body travels enciphered.")) << t;
}

TEST_F(MailTlsTest, StartTlsComesBeforeTheLoginAndTheMessage)
{
    const auto before = m_peers.Sessions();
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(Server("Starttls", true), Message(), outcome)) << vyxtest::U8(outcome.detail);
    EXPECT_TRUE(outcome.tls);
    const std::string t = m_peers.NewSession(before, L"starttls");
    EXPECT_EQ(0u, t.find("plain EHLO ")) << t;
    // The leading line break ties the match to a whole line, and the two lines must follow each
    // other directly: after STARTTLS the client has to greet again inside TLS before it does
    // anything else.
    EXPECT_TRUE(Has(t, "\nplain STARTTLS\ntls EHLO ")) << t;
    EXPECT_TRUE(Has(t, "tls AUTH PLAIN vyx ok")) << t;
    EXPECT_TRUE(Has(t, "tls MAIL FROM:<backup@example.com>")) << t;
    EXPECT_TRUE(Has(t, "The body travels enciphered.")) << t;
    // The checks above would still pass if the login or the sender had also gone out before the
    // handshake; these two rule that out.
    EXPECT_FALSE(Has(t, "plain AUTH")) << t;
    EXPECT_FALSE(Has(t, "plain MAIL")) << t;
}

TEST_F(MailTlsTest, Port465SpeaksTlsFromTheFirstByte)
{
    // The settings passed here differ from those of the STARTTLS test in the port alone, so on
    // another port the test would not show what its name says. Ports below 1024 often need extra
    // rights on Linux.
    if (m_peers.Port("Implicit") != 465)
        GTEST_SKIP() << "port 465 could not be taken on this machine";
    const auto before = m_peers.Sessions();
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(Server("Implicit", true), Message(), outcome)) << vyxtest::U8(outcome.detail);
    const std::string t = m_peers.NewSession(before, L"implicit");
    EXPECT_EQ(0u, t.find("tls EHLO ")) << t;
    EXPECT_FALSE(Has(t, "STARTTLS")) << t;
    // The search is case-sensitive, so the "PLAIN " in the login line does not match.
    EXPECT_FALSE(Has(t, "plain ")) << t;
    EXPECT_TRUE(Has(t, "tls AUTH PLAIN vyx ok")) << t;
}

TEST_F(MailTlsTest, CertificatesThatDoNotPassAreRefusedBeforeAnythingIsSent)
{
    // peer is the key in peers.ini, session the start of the transcript's file name, and why a
    // part of the reason expected in outcome.detail. The wrong-name certificate chains to the test
    // root, so with that root trusted the name is what it fails on.
    struct Case
    {
        const char* peer;
        const wchar_t* session;
        const wchar_t* why;
    } const cases[] = {{"Wrong", L"wrong", L"another host"}, {"Self", L"self", L"trusted authority"}};
    for (const Case& c : cases) {
        const auto before = m_peers.Sessions();
        vyxmail::Outcome outcome;
        EXPECT_EQ(vyxmail::MAIL_E_CERTIFICATE, vyxmail::SendMail(Server(c.peer, true), Message(), outcome)) << c.peer;
        EXPECT_NE(std::wstring::npos, outcome.detail.find(c.why)) << vyxtest::U8(outcome.detail);
        EXPECT_EQ(1, outcome.attempts) << "a refused certificate is not tried again";
        // The connection is made before the certificate can be judged, so a refused attempt leaves
        // a transcript as well.
        const std::string t = m_peers.NewSession(before, c.session);
        EXPECT_FALSE(Has(t, "tls ")) << "no command after the handshake: " << t;
        EXPECT_FALSE(Has(t, "AUTH")) << t;
        EXPECT_FALSE(Has(t, "The body")) << t;
    }
}

// The same peer takes the login in the plain test above, so a missing AUTH here is the client's
// decision and not the peer's.
TEST_F(MailTlsTest, SslAgainstAServerWithoutStartTlsSendsNoLogin)
{
    const auto before = m_peers.Sessions();
    vyxmail::Outcome outcome;
    EXPECT_EQ(vyxmail::MAIL_E_TLS, vyxmail::SendMail(Server("Plain", true), Message(), outcome));
    EXPECT_FALSE(outcome.detail.empty());
    const std::string t = m_peers.NewSession(before, L"plain");
    EXPECT_FALSE(Has(t, "AUTH")) << t;
    EXPECT_FALSE(Has(t, "MAIL FROM")) << t;
}

TEST_F(MailTlsTest, AttachedLogTravelsAsABase64Part)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The file name without its folder has to appear in the Content-Disposition header below.
    const std::wstring path = std::wstring(temp) + L"job-log-attached.txt";
    const std::string log = "Job started\r\nJob ended with 0 errors\r\n";
    ASSERT_TRUE(vyxtest::WriteBytes(path, log));
    vyxmail::Message m = Message();
    m.attachmentPath = path;
    const auto before = m_peers.Sessions();
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(Server("Starttls", true), m, outcome)) << vyxtest::U8(outcome.detail);
    const std::string t = m_peers.NewSession(before, L"starttls");
    EXPECT_TRUE(Has(t, "Content-Type: multipart/mixed; boundary=")) << t;
    EXPECT_TRUE(Has(t, "Content-Disposition: attachment; filename=\"job-log-attached.txt\"")) << t;
    // The log has 38 bytes, which make 13 groups of four, 52 characters with one "=" at the end.
    // That is below the 76 characters of a MIME line, so the text is not broken and can be
    // searched for in one piece.
    EXPECT_TRUE(Has(t, "Sm9iIHN0YXJ0ZWQNCkpvYiBlbmRlZCB3aXRoIDAgZXJyb3JzDQo=")) << "the file in base64: " << t;
    DeleteFileW(path.c_str());
    m.attachmentPath = path;  // gone now
    // A missing attachment has to fail the send instead of letting the message go without its log.
    EXPECT_EQ(vyxmail::MAIL_E_INVALID, vyxmail::SendMail(Server("Starttls", true), m, outcome));
}

TEST_F(MailTlsTest, MailObjectReportsWhetherTheServerTookTheMessage)
{
    // Sets the same peer, login and sender as Server() and Message() do, but through the setters.
    // DoMail answers 1 or 0; the exact code has to be asked for with GetResult.
    CMailObj mail;
    mail.SetSubject(L"Test message");
    mail.SetBody(L"Body");
    mail.SetSenderAddr(L"backup@example.com");
    mail.SetSender(L"Backup");
    mail.SetRecipAddr(L"ops@example.com");
    mail.SetRecipCC(L"");
    mail.SetAuthState(1);
    mail.SetUserName(L"vyx");
    mail.SetPasswd(L"s3cret");
    mail.SetServer(L"127.0.0.1");
    mail.SetPortNum(m_peers.Port("Starttls"));
    mail.SetRetryVal(0);
    mail.SetTimeoutInt(10);
    mail.UseSSL(1);
    EXPECT_EQ(1, mail.DoMail());
    // The object is used again with nothing but the password changed, so the failure can be put
    // down to the login.
    mail.SetPasswd(L"wrong");
    EXPECT_EQ(0, mail.DoMail());
    EXPECT_EQ(vyxmail::MAIL_E_LOGON, mail.GetResult());
    // The detail must not repeat the password. As the password is the word "wrong", a message that
    // uses that word by itself would fail here too.
    EXPECT_EQ(std::wstring::npos, mail.GetOutcome().detail.find(L"wrong"));
}

} // namespace
