// The product's SMTP client: the dialogue, the message text and the retries. The bytes go through
// a MailTransport (plain TCP, or TLS once it is started).
#include "MailTransport.h"
#include "VyxMail.h"

#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <time.h>

namespace vyxmail {

namespace {

const size_t kMaxLine = 4096;        // longest reply line taken
const size_t kMaxReply = 64 * 1024;  // longest reply taken
const DWORD kRetryPause = 500;       // milliseconds between attempts

enum Step
{
    STEP_SENT,       // the server accepted the message
    STEP_AGAIN,      // a failure that may pass: try again while attempts are left
    STEP_FAILED      // a failure that will not pass
};

// A code of 0 means that no reply line has been read. For EHLO, lines[0] is the server's own
// greeting and the extensions start at index 1, which Offers and Login rely on.
struct Reply
{
    int code = 0;
    std::vector<std::string> lines;  // the texts after the code
};

// Turns each 3 bytes into 4 digits of 6 bits; a rest of one or two bytes is padded with = to a
// full group. "Ma" is 0x4D6100 after shifting, which gives the indexes 19, 22 and 4, so the result
// is "TWE=".
std::string Base64(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

void Wipe(std::string& secret)
{
    if (!secret.empty())
        SecureZeroMemory(&secret[0], secret.size());
    secret.clear();
}

// Header lines and commands end at CR LF, so a line break inside a value would start a line of its
// own. SendMail tests the host, the login data, the sender's name and the subject with this.
bool HasControl(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool IsAscii(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// A header text: as it is when plain ASCII, else an encoded word.
std::string HeaderText(const std::wstring& text)
{
    if (IsAscii(text))
        return ToUtf8(text);
    return "=?UTF-8?B?" + Base64(ToUtf8(text)) + "?=";
}

// The display name of the sender as a quoted string or an encoded word.
std::string DisplayName(const std::wstring& name)
{
    if (!IsAscii(name))
        return HeaderText(name);
    // Inside a quoted string a quote and a backslash need a backslash before them: Jo "X" becomes
    // "Jo \"X\"".
    std::string out = "\"";
    for (wchar_t c : name) {
        if (c == L'"' || c == L'\\')
            out += '\\';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

// Accepts a narrow form: one @ with text on both sides, printable ASCII, and none of the
// characters that have a meaning in address lists or SMTP paths. The address can therefore stand
// between < and > in a command without quoting. A short one such as a@b passes; a@.b and a..b@c do
// not.
bool IsMailAddress(const std::wstring& address)
{
    if (address.empty() || address.size() > 254)
        return false;
    const size_t at = address.find(L'@');
    if (at == 0 || at == std::wstring::npos || at + 1 >= address.size() || address.find(L'@', at + 1) != std::wstring::npos)
        return false;
    for (wchar_t c : address) {
        if (c <= 0x20 || c >= 0x7F)
            return false;
        if (wcschr(L"<>(),;:\\\"[]", c))
            return false;
    }
    return address.find(L"..") == std::wstring::npos && address[at + 1] != L'.' && address.back() != L'.';
}

std::wstring Trimmed(const std::wstring& text)
{
    const size_t a = text.find_first_not_of(L" \t");
    if (a == std::wstring::npos)
        return std::wstring();
    return text.substr(a, text.find_last_not_of(L" \t") - a + 1);
}

// The name this machine greets with: its DNS name, or an address literal.
std::string GreetingName()
{
    char name[256] = "";
    DWORD size = sizeof(name);
    std::string out;
    // Characters that do not belong in a host name are dropped, since the result is used in EHLO
    // and HELO and in the Message-ID. When nothing is left, the literal stands in, so the result
    // is not empty.
    if (GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size))
        for (const char* p = name; *p; ++p)
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' || *p == '.')
                out += *p;
    return out.empty() ? std::string("[127.0.0.1]") : out;
}

// Writes the time in UTC, hence the fixed +0000, with English names from its own tables because
// the header's format does not follow the system's language.
std::string DateHeader()
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME t;
    GetSystemTime(&t);
    char text[64];
    snprintf(text, sizeof(text), "%s, %u %s %04u %02u:%02u:%02u +0000", days[t.wDayOfWeek % 7], t.wDay,
             months[(t.wMonth + 11) % 12], t.wYear, t.wHour, t.wMinute, t.wSecond);
    return text;
}

// Process number, performance counter and tick count make the part before the @. An address
// literal from GreetingName starts with a bracket and is replaced by localhost; host must not be
// empty.
std::string MessageIdHeader(const std::string& host)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    char text[128];
    snprintf(text, sizeof(text), "<%08lx.%llx.%lx@", static_cast<unsigned long>(GetCurrentProcessId()),
             static_cast<unsigned long long>(counter.QuadPart), static_cast<unsigned long>(GetTickCount()));
    return text + (host[0] == '[' ? std::string("localhost") : host) + ">";
}

// The body lines with CRLF line ends and dot-stuffing.
std::string BodyLines(const std::string& body)
{
    std::string data;
    size_t start = 0;
    while (start < body.size()) {
        // CR LF, a lone CR and a lone LF each end a line, and every line leaves with CR LF, the
        // last one too. A text that ends in a line break gets no extra empty line.
        size_t end = body.find_first_of("\r\n", start);
        const size_t stop = end == std::string::npos ? body.size() : end;
        std::string line = body.substr(start, stop - start);
        // A line of one dot would end the message, so SMTP wants a dot doubled at the start of a
        // line; the server removes it again.
        if (!line.empty() && line[0] == '.')
            line.insert(0, 1, '.');
        data += line + "\r\n";
        if (end == std::string::npos)
            break;
        start = end + ((body[end] == '\r' && end + 1 < body.size() && body[end + 1] == '\n') ? 2 : 1);
    }
    return data;
}

// The message as it goes after DATA: header, blank line, body (and, with an attachment, the
// parts of a multipart message, the file in base64 lines), and the final dot.
std::string MessageData(const Message& m, const std::vector<std::string>& to, const std::vector<std::string>& cc,
                        const std::string& host, const std::string& attachment, const std::wstring& attachmentName)
{
    auto join = [](const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& a : list)
            out += (out.empty() ? "" : ", ") + a;
        return out;
    };
    std::string data;
    data += "Date: " + DateHeader() + "\r\n";
    data += "From: " + (m.senderName.empty() ? std::string() : DisplayName(m.senderName) + " ") + "<" +
            ToUtf8(m.senderAddress) + ">\r\n";
    data += "To: " + join(to) + "\r\n";
    if (!cc.empty())
        data += "Cc: " + join(cc) + "\r\n";
    data += "Subject: " + HeaderText(m.subject) + "\r\n";
    const std::string id = MessageIdHeader(host);
    data += "Message-ID: " + id + "\r\n";
    data += "MIME-Version: 1.0\r\n";
    const std::string text = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n";
    if (attachmentName.empty()) {
        data += text + "\r\n" + BodyLines(ToUtf8(m.body));
    } else {
        // The boundary is taken from the Message-ID so that it differs from message to message.
        // Characters of base64 that are not letters or digits become x, and so does the leading =,
        // which leaves x_part_ and 24 characters.
        std::string boundary = "=_part_" + Base64(id).substr(0, 24);
        for (char& c : boundary)
            if (c == '+' || c == '/' || c == '=')
                c = 'x';
        data += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
        data += "--" + boundary + "\r\n" + text + "\r\n" + BodyLines(ToUtf8(m.body));
        std::string name;
        // Whatever could break the quoted file name, along with spaces and non-ASCII characters,
        // becomes an underscore: "log 1.txt" is sent as "log_1.txt".
        for (wchar_t c : attachmentName)
            name += (c > 0x20 && c < 0x7F && c != L'"' && c != L'\\') ? static_cast<char>(c) : '_';
        data += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
                "\"\r\n\r\n";
        // Base64 holds no dots, so these lines need no dot-stuffing. They are cut at 76
        // characters, the MIME limit: 100 bytes give 136 digits, sent as 76 and 60.
        const std::string encoded = Base64(attachment);
        for (size_t i = 0; i < encoded.size(); i += 76)
            data += encoded.substr(i, 76) + "\r\n";
        data += "--" + boundary + "--\r\n";
    }
    // Both branches above end with CR LF, so the dot stands alone on its line, even after an empty
    // body.
    data += ".\r\n";
    return data;
}

// Reads the attachment (at most 16 MB); false when it cannot be read.
bool ReadAttachment(const std::wstring& path, std::string& bytes, std::wstring& name)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 16 * 1024 * 1024;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file is accepted without a read; a read that brings fewer bytes than the size
        // counts as a failure.
        ok = bytes.empty() || (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL) && read == bytes.size());
    }
    CloseHandle(file);
    // MessageData takes an empty name to mean no attachment, so success requires one:
    // C:\logs\a.txt gives a.txt, while a path ending in a slash fails.
    const size_t slash = path.find_last_of(L"\\/");
    name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return ok && !name.empty();
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    for (char c : text)
        out += (c >= 0x20 && c < 0x7F) ? static_cast<wchar_t>(c) : L'?';
    return out;
}

// One SMTP session over its transport: commands out, replies in.
class CSmtpSession
{
public:
    CSmtpSession(int timeoutSeconds) : m_transport(static_cast<DWORD>(timeoutSeconds) * 1000) {}

    bool Connect(const std::wstring& host, int port, std::wstring& why) { return m_transport.Connect(host, port, why); }
    bool StartTls(const std::wstring& host, std::wstring& why, bool& certificateRefused)
    {
        m_buffer.clear();  // nothing read in plain text counts once TLS stands
        return m_transport.StartTls(host, why, certificateRefused);
    }
    bool IsTls() const { return m_transport.IsTls(); }
    bool Send(const std::string& bytes) { return m_transport.Send(bytes); }

    // Reads one reply (all its lines); false when the connection ended, timed out or the reply
    // is not SMTP.
    bool Read(Reply& reply)
    {
        reply = Reply();
        size_t total = 0;
        for (;;) {
            std::string line;
            if (!ReadLine(line))
                return false;
            total += line.size();
            if (line.size() < 3 || total > kMaxReply)
                return false;
            for (int i = 0; i < 3; ++i)
                if (line[i] < '0' || line[i] > '9')
                    return false;
            // The line "250-SIZE 1000" gives code 250 and the text "SIZE 1000", and its hyphen
            // announces another line; "250 OK" or a bare "250" ends the reply. All lines of a
            // reply have to carry the same code.
            const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
            if (reply.code && code != reply.code)
                return false;
            reply.code = code;
            reply.lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
            if (line.size() == 3 || line[3] == ' ')
                return true;
            if (line[3] != '-')
                return false;
        }
    }

    bool TimedOut() const { return m_transport.TimedOut(); }
    // True when the server sent more than the reply it was asked for (a command injection or a
    // server that talks out of turn; before STARTTLS it is refused).
    bool HasPending() const { return !m_buffer.empty(); }

private:
    // Takes one line out of m_buffer and receives more only when no complete line is there. What
    // follows the line stays for the next call, and HasPending reports it.
    bool ReadLine(std::string& line)
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            // Tested before each receive of up to 2048 bytes, so the buffer can reach 4096 + 2048
            // = 6144 bytes at most.
            if (m_buffer.size() > kMaxLine)
                return false;
            char chunk[2048];
            const int n = m_transport.Receive(chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    MailTransport m_transport;
    std::string m_buffer;
};

struct Attempt
{
    Step step = STEP_AGAIN;
    Result code = MAIL_E_IO;
    int lastReply = 0;
    std::wstring detail;
};

// One complete try with a connection of its own; SendMail makes a new object for each. It keeps
// references to the server settings and the message data, so both must outlive it.
class CSmtpAttempt
{
public:
    CSmtpAttempt(const Server& server, const std::string& from, const std::vector<std::string>& rcpt,
                 const std::string& data, const std::string& greeting)
        : m_server(server), m_from(from), m_rcpt(rcpt), m_data(data), m_greeting(greeting), m_session(server.timeout)
    {
    }

    // Walks through the session in the order SMTP demands and leaves at the first step that fails,
    // with step, code and detail filled by the helper that saw the failure.
    Attempt Run()
    {
        Attempt a;
        std::wstring why;
        if (!m_session.Connect(m_server.host, m_server.port, why))
            return Again(a, why);
        Reply r;
        // Port 465 speaks TLS from the first byte (the greeting comes over TLS).
        const bool implicitTls = m_server.useSsl && m_server.port == 465;
        if (implicitTls && !StartTls(a))
            return a;
        // An empty command sends nothing: the server speaks first.
        if (!Expect(a, "", 220, r, L"greeting"))
            return a;
        // EHLO, or HELO from a server that does not know it.
        if (!Command(a, "EHLO " + m_greeting, r))
            return a;
        bool extended = r.code == 250;
        if (m_server.useSsl && !implicitTls) {
            // STARTTLS, then EHLO again over TLS; a server that does not offer it is refused.
            if (!extended || !Offers(r, "STARTTLS"))
                return NoTls(a, L"The mail server does not offer a secure connection (STARTTLS).");
            if (!Expect(a, "STARTTLS", 220, r, L"STARTTLS"))
                return a;
            if (m_session.HasPending())
                return NoTls(a, L"The mail server sent data before the secure connection was set up.");
            if (!StartTls(a))
                return a;
            // The list of extensions from before TLS is replaced: a server may offer its login
            // methods only over TLS, and Login works from r.
            if (!Command(a, "EHLO " + m_greeting, r))
                return a;
            extended = r.code == 250;
            if (!extended)
                return Refused(a, r, L"EHLO");
        }
        if (!extended) {
            // A class 4 reply is a passing failure, not a sign that EHLO is unknown, so HELO is
            // not tried.
            if (r.code >= 400 && r.code < 500)
                return Refused(a, r, L"EHLO");
            if (!Expect(a, "HELO " + m_greeting, 250, r, L"HELO"))
                return a;
        }
        // After EHLO r still holds its reply. After HELO there is no extension list, so Login gets
        // an empty reply, finds no method and ends the attempt before any password is sent.
        if (m_server.login && !Login(a, extended ? r : Reply()))
            return a;
        if (!Expect(a, "MAIL FROM:<" + m_from + ">", 250, r, L"the sender"))
            return a;
        // One refused recipient ends the attempt before DATA, so the server is not given the
        // message for only some of them. 251 also counts as accepted: the server will forward the
        // mail.
        for (const std::string& to : m_rcpt) {
            if (!Command(a, "RCPT TO:<" + to + ">", r))
                return a;
            if (r.code != 250 && r.code != 251)
                return Refused(a, r, L"the recipient " + Widen(to));
        }
        if (!Expect(a, "DATA", 354, r, L"the message"))
            return a;
        // m_data already ends with the final dot, so the next reply is the verdict on the message.
        // If the connection ends before it comes, the attempt counts as one to repeat, and a
        // repeat carries the same Message-ID.
        if (!m_session.Send(m_data))
            return Lost(a);
        if (!m_session.Read(r))
            return Lost(a);
        a.lastReply = r.code;
        if (r.code != 250)
            return Refused(a, r, L"the message");
        // The message is with the server; how the goodbye goes does not change that.
        if (m_session.Send("QUIT\r\n"))
            m_session.Read(r);
        a.step = STEP_SENT;
        a.code = MAIL_OK;
        a.detail = L"The mail server accepted the message.";
        return a;
    }

private:
    // Every failure here is final for SendMail, whether it came from the handshake or the
    // certificate. No QUIT is sent, because the stream may be stuck in the middle of the
    // handshake.
    bool StartTls(Attempt& a)
    {
        std::wstring why;
        bool certificate = false;
        if (m_session.StartTls(m_server.host, why, certificate))
            return true;
        a.step = STEP_FAILED;
        a.code = certificate ? MAIL_E_CERTIFICATE : MAIL_E_TLS;
        a.detail = why;
        return false;
    }

    Attempt& NoTls(Attempt& a, const std::wstring& why)
    {
        a.step = STEP_FAILED;
        a.code = MAIL_E_TLS;
        a.detail = why;
        if (m_session.Send("QUIT\r\n")) {
            Reply bye;
            m_session.Read(bye);
        }
        return a;
    }

    // True when the EHLO reply names the extension.
    static bool Offers(const Reply& ehlo, const char* keyword)
    {
        for (size_t i = 1; i < ehlo.lines.size(); ++i) {
            std::string line = ehlo.lines[i];
            for (char& c : line)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (line == keyword || line.compare(0, strlen(keyword) + 1, std::string(keyword) + " ") == 0)
                return true;
        }
        return false;
    }

    Attempt& Again(Attempt& a, const std::wstring& why)
    {
        a.step = STEP_AGAIN;
        a.code = MAIL_E_IO;
        a.detail = why;
        return a;
    }

    Attempt& Lost(Attempt& a)
    {
        return Again(a, m_session.TimedOut() ? L"The mail server did not answer within the time-out."
                                             : L"The mail server ended the connection.");
    }

    // A reply that ends the attempt: class 4 may pass, class 5 (and anything else) will not.
    Attempt& Refused(Attempt& a, const Reply& r, const std::wstring& what, Result code = MAIL_E_IO)
    {
        a.lastReply = r.code;
        std::wstring text = r.lines.empty() ? std::wstring() : Widen(r.lines.back());
        a.detail = L"The mail server refused " + what + L" (" + std::to_wstring(r.code) + (text.empty() ? L"" : L" ") +
                   text + L").";
        // 450 is tried again, 550 is not; an unexpected code such as 354 also ends the attempts.
        // This holds for logins too, where only the result code differs.
        a.step = (r.code >= 400 && r.code < 500) ? STEP_AGAIN : STEP_FAILED;
        a.code = code;
        if (m_session.Send("QUIT\r\n")) {
            Reply bye;
            m_session.Read(bye);
        }
        return a;
    }

    // Sends a command (none for the greeting) and reads the reply; false (a filled) when the
    // connection failed.
    bool Command(Attempt& a, const std::string& line, Reply& r)
    {
        if (!line.empty() && !m_session.Send(line + "\r\n")) {
            Lost(a);
            return false;
        }
        if (!m_session.Read(r)) {
            Lost(a);
            return false;
        }
        a.lastReply = r.code;
        return true;
    }

    bool Expect(Attempt& a, const std::string& line, int code, Reply& r, const std::wstring& what)
    {
        if (!Command(a, line, r))
            return false;
        if (r.code != code) {
            Refused(a, r, what);
            return false;
        }
        return true;
    }

    // Picks a method from the EHLO reply, PLAIN before LOGIN, and expects 235 at the end. On
    // false, a is filled.
    bool Login(Attempt& a, const Reply& ehlo)
    {
        bool plain = false, login = false;
        for (size_t i = 1; i < ehlo.lines.size(); ++i) {
            std::string keyword = ehlo.lines[i];
            for (char& c : keyword)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (keyword.compare(0, 5, "AUTH ") != 0 && keyword.compare(0, 5, "AUTH=") != 0)
                continue;
            // Spaces on both sides let whole words be found: "AUTH LOGIN PLAIN" becomes " LOGIN
            // PLAIN ", in which " PLAIN " matches, while a longer name containing it would not.
            keyword = " " + keyword.substr(5) + " ";
            plain = plain || keyword.find(" PLAIN ") != std::string::npos;
            login = login || keyword.find(" LOGIN ") != std::string::npos;
        }
        if (!plain && !login) {
            a.step = STEP_FAILED;
            a.code = MAIL_E_LOGON;
            a.detail = L"The mail server offers no login that this client can use.";
            return false;
        }
        std::string user = ToUtf8(m_server.user), password = ToUtf8(m_server.password);
        Reply r;
        bool ok = false;
        if (plain) {
            // The PLAIN token is an empty identity, a zero byte, the user, a zero byte and the
            // password. User u with password p gives the bytes 0, u, 0, p and so "AHUAcA==".
            std::string token = std::string(1, '\0') + user + std::string(1, '\0') + password;
            std::string line = "AUTH PLAIN " + Base64(token);
            Wipe(token);
            ok = Command(a, line, r);
            Wipe(line);
        } else {
            // The server asks for the user, then for the password (334 each time).
            ok = Command(a, "AUTH LOGIN", r);
            if (ok && r.code == 334)
                ok = Command(a, Base64(user), r);
            // Covers both earlier steps: if AUTH LOGIN itself is refused, the user is not sent and
            // r still holds that refusal.
            if (ok && r.code != 334) {
                Refused(a, r, L"the login of " + m_server.user, MAIL_E_LOGON);
                ok = false;
            }
            if (ok) {
                std::string line = Base64(password);
                ok = Command(a, line, r);
                Wipe(line);
            }
        }
        Wipe(password);
        if (!ok)
            return false;
        if (r.code != 235) {
            Refused(a, r, L"the login of " + m_server.user, MAIL_E_LOGON);
            return false;
        }
        return true;
    }

    const Server& m_server;
    std::string m_from;
    std::vector<std::string> m_rcpt;
    const std::string& m_data;
    std::string m_greeting;
    CSmtpSession m_session;
};

} // namespace

bool SplitMailAddresses(const std::wstring& list, std::vector<std::string>& addresses)
{
    addresses.clear();
    size_t start = 0;
    // The <= lets an empty list pass through once; after the last piece end + 1 lies beyond the
    // size and stops the loop. In "a@x; b@y" end is 3 and then 8, start 4 and then 9.
    while (start <= list.size()) {
        size_t end = list.find_first_of(L";,", start);
        if (end == std::wstring::npos)
            end = list.size();
        std::wstring one = Trimmed(list.substr(start, end - start));
        if (one.size() > 2 && one.front() == L'<' && one.back() == L'>')
            one = one.substr(1, one.size() - 2);
        // Empty pieces are skipped, so a trailing separator is accepted, and an empty list gives
        // true with no addresses; callers that need one must check. On false the addresses before
        // the bad one stay in the vector.
        if (!one.empty()) {
            if (!IsMailAddress(one))
                return false;
            addresses.push_back(ToUtf8(one));
        }
        start = end + 1;
    }
    return true;
}

Result SendMail(const Server& server, const Message& message, Outcome& outcome)
{
    outcome = Outcome();
    std::vector<std::string> from, to, cc;
    // Settings and addresses are checked before the network is touched, so these errors leave
    // attempts at 0.
    if (server.host.empty() || server.host.size() > 255 || HasControl(server.host) ||
        server.host.find_first_of(L" /\\") != std::wstring::npos || server.port < 1 || server.port > 65535 ||
        server.retries < 0 || server.retries > 5 || server.timeout < 1 || server.timeout > 30) {
        outcome.detail = L"The mail server settings are not valid.";
        return MAIL_E_INVALID;
    }
    if (server.login && (server.user.empty() || HasControl(server.user) || HasControl(server.password))) {
        outcome.detail = L"A login needs a user name and a password.";
        return MAIL_E_INVALID;
    }
    if (!SplitMailAddresses(message.senderAddress, from) || from.size() != 1) {
        outcome.detail = L"The sender's address is not valid.";
        return MAIL_E_INVALID;
    }
    if (!SplitMailAddresses(message.to, to) || to.empty() || !SplitMailAddresses(message.cc, cc) || to.size() + cc.size() > 100) {
        outcome.detail = L"The recipients' addresses are not valid.";
        return MAIL_E_INVALID;
    }
    if (HasControl(message.senderName) || HasControl(message.subject)) {
        outcome.detail = L"The sender's name and the subject must be single lines.";
        return MAIL_E_INVALID;
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
        outcome.detail = L"The network cannot be used.";
        return MAIL_E_IO;
    }
    const std::string greeting = GreetingName();
    std::string attachment;
    std::wstring attachmentName;
    if (!message.attachmentPath.empty() && !ReadAttachment(message.attachmentPath, attachment, attachmentName)) {
        outcome.detail = L"The file to attach cannot be read.";
        return MAIL_E_INVALID;
    }
    // Built once, so each attempt sends the same Date and Message-ID, and a server that gets the
    // message twice can recognise it.
    const std::string data = MessageData(message, to, cc, greeting, attachment, attachmentName);
    std::vector<std::string> rcpt = to;
    rcpt.insert(rcpt.end(), cc.begin(), cc.end());
    Attempt last;
    // Runs once plus retries: a value of 2 allows three attempts with two pauses of 500 ms.
    for (int attempt = 0; attempt <= server.retries; ++attempt) {
        if (attempt)
            Sleep(kRetryPause);
        ++outcome.attempts;
        // The object is a temporary, so its connection is closed at the end of this statement,
        // before any pause and before WSACleanup.
        last = CSmtpAttempt(server, from[0], rcpt, data, greeting).Run();
        if (last.lastReply)
            outcome.lastReply = last.lastReply;
        // With useSsl set, Run reaches STEP_SENT only after StartTls has succeeded, so the setting
        // can stand for what happened.
        if (last.step == STEP_SENT)
            outcome.tls = server.useSsl;
        if (last.step != STEP_AGAIN)
            break;
    }
    WSACleanup();
    outcome.detail = last.detail;
    if (last.step != STEP_SENT && outcome.attempts > 1)
        outcome.detail += L" (" + std::to_wstring(outcome.attempts) + L" attempts)";
    return last.code;
}

} // namespace vyxmail
