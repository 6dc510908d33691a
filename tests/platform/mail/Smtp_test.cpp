// The mail library against scripted SMTP servers in the test process: the message text, the
// greeting, retries and time-outs, and the address rules.
#include <gtest/gtest.h>
#include "SmtpPeer.h"
#include "TestWait.h"

using namespace mailtest;

namespace {

// Makes wide text printable in failure messages; each character beyond ASCII becomes a question
// mark.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}

class MailTest : public ::testing::Test
{
};

} // namespace

TEST_F(MailTest, BodyLinesAreDotStuffedAndTextsEncoded)
{
    SmtpPeer peer(PEER_ACCEPT);
    // Mixes bare LF, CRLF, lines that start with a dot, a line of one dot and a last line without
    // a newline. If the lone dot went out undoubled, the peer would end the message there and
    // "last" would be missing.
    vyxmail::Message m = PeerMessage(L".hidden\n..two dots\r\nplain\r.\nlast");
    m.subject = L"Sauvegarde r\u00e9ussie";
    m.senderName = L"J\u00fcrgen";
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(PeerServer(peer.Port()), m, outcome)) << Narrow(outcome.detail);
    EXPECT_EQ(1, outcome.attempts);
    EXPECT_EQ(250, outcome.lastReply);
    const std::string data = peer.Data();
    // The header ends at the first empty line; adding 4 skips the two CRLF pairs.
    const std::string body = data.substr(data.find("\r\n\r\n") + 4);
    EXPECT_EQ("..hidden\r\n...two dots\r\nplain\r\n..\r\nlast\r\n", body);
    // "Sauvegarde réussie" and "Jürgen" in UTF-8, base64 encoded words.
    EXPECT_NE(std::string::npos, data.find("Subject: =?UTF-8?B?U2F1dmVnYXJkZSByw6l1c3NpZQ==?=\r\n")) << data;
    EXPECT_NE(std::string::npos, data.find("From: =?UTF-8?B?SsO8cmdlbg==?= <admin@example.com>\r\n")) << data;
}

TEST_F(MailTest, ServersWithoutEhloAreGreetedWithHelo)
{
    SmtpPeer peer(PEER_NO_EHLO);
    vyxmail::Outcome outcome;
    ASSERT_EQ(vyxmail::MAIL_OK, vyxmail::SendMail(PeerServer(peer.Port()), PeerMessage(), outcome)) << Narrow(outcome.detail);
    const std::vector<std::string> commands = peer.Commands();
    // Asserted because the next line reads index 1: the greeting after the one refused with 502.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(0u, commands[1].find("HELO ")) << commands[1];
}

TEST_F(MailTest, PassingFailuresAreRetriedAsOftenAsAsked)
{
    // With n retries a failure that stays takes n + 1 attempts, so 2 retries make 3.
    // PEER_BUSY_ONCE shows that a success stops the retrying.
    struct Case
    {
        PeerMode mode;
        int retries;
        vyxmail::Result rc;
        int attempts;
    } cases[] = {
        {PEER_CLOSE_EARLY, 0, vyxmail::MAIL_E_IO, 1},
        {PEER_CLOSE_EARLY, 2, vyxmail::MAIL_E_IO, 3},
        {PEER_BUSY_ONCE, 0, vyxmail::MAIL_E_IO, 1},
        {PEER_BUSY_ONCE, 1, vyxmail::MAIL_OK, 2},
    };
    for (const Case& c : cases) {
        // A new peer for each case starts its connection count at 0, which PEER_BUSY_ONCE needs to
        // turn away the first client.
        SmtpPeer peer(c.mode);
        vyxmail::Outcome outcome;
        EXPECT_EQ(c.rc, vyxmail::SendMail(PeerServer(peer.Port(), c.retries), PeerMessage(), outcome))
            << "mode " << c.mode << " retries " << c.retries << ": " << Narrow(outcome.detail);
        EXPECT_EQ(c.attempts, outcome.attempts) << "mode " << c.mode << " retries " << c.retries;
        // The peer's thread raises the count and may lag behind SendMail's return, so wait for it
        // first; the exact comparison after that catches a connection too many.
        EXPECT_TRUE(vyxtest::PumpUntil([&] { return peer.Connections() >= c.attempts; }, 2000))
            << "the server saw " << peer.Connections();
        EXPECT_EQ(c.attempts, peer.Connections()) << "mode " << c.mode << " retries " << c.retries;
    }
}

TEST_F(MailTest, NoServerAndASilentServerFailWithinTheTimeout)
{
    const int port = ClosedPort();
    vyxmail::Outcome outcome;
    DWORD start = GetTickCount();
    EXPECT_EQ(vyxmail::MAIL_E_IO, vyxmail::SendMail(PeerServer(port, 1, 3), PeerMessage(), outcome));
    // The limit is 8000 ms, two attempts of 3 s plus 2 s of slack. The unsigned difference stays
    // right when the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 2u * 3000u + 2000u) << "two attempts of at most 3 s";
    EXPECT_EQ(2, outcome.attempts);
    EXPECT_EQ(0, outcome.lastReply);
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"cannot be reached")) << Narrow(outcome.detail);

    SmtpPeer silent(PEER_SILENT);
    start = GetTickCount();
    EXPECT_EQ(vyxmail::MAIL_E_IO, vyxmail::SendMail(PeerServer(silent.Port(), 0, 1), PeerMessage(), outcome));
    const DWORD took = GetTickCount() - start;
    // The lower bound shows that the client really waited for the greeting and did not fail at
    // once; 800 instead of 1000 leaves room for coarse timers.
    EXPECT_GE(took, 800u);
    EXPECT_LT(took, 4000u) << "a one-second time-out";
    EXPECT_NE(std::wstring::npos, outcome.detail.find(L"time-out")) << Narrow(outcome.detail);
}

// Semicolons and commas separate, blanks and angle brackets around an address go, and empty
// entries are skipped, so an empty list is valid. One bad address refuses the whole list. A line
// break inside an address is refused too, as it would start a new command line in the SMTP
// conversation.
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
        EXPECT_EQ(c.ok, vyxmail::SplitMailAddresses(c.list, got)) << Narrow(c.list);
        // For a refused list the test leaves open what the output holds.
        if (c.ok) {
            EXPECT_EQ(c.addresses, got) << Narrow(c.list);
        }
    }
}

