// The tests' VMware server.
#include <winsock2.h>
#include <ws2tcpip.h>
#include "VMwarePeer.h"
#include "VMwareProtocol.h"

#include <vector>

using namespace vmwproto;

namespace vyxtest {

namespace {

// Runs a small HTTP/1.1 server on a loopback port, with one background thread that handles one
// connection at a time and one request per connection. Start binds the socket and launches Run,
// which polls for connections and hands each to Serve unless the peer is silent; Stop ends that
// loop and joins it. A client asks for a salt, a round count and a nonce, posts a proof made from
// them, and gets a token that requests for machines must carry. The maps, the tokens and the
// received text are shared with the test's thread under m_lock, while the switches and the login
// count are atomics.
const DWORD kRounds = 2000;
// Checked before each read, so the buffer can pass it by almost one chunk: 65535 bytes plus 16384
// gives 81919 at most.
const size_t kHeadLimit = 65536;

bool SendText(SOCKET s, int status, const std::string& body)
{
    const char* reason = status == 200 ? "OK" : status == 201 ? "Created" : status == 400 ? "Bad Request"
                       : status == 401 ? "Unauthorized" : status == 404 ? "Not Found" : "Error";
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string all = head + body;
    // send may take fewer bytes than it was offered, so the loop goes on from where the last call
    // stopped.
    size_t at = 0;
    while (at < all.size()) {
        const int sent = send(s, all.data() + at, static_cast<int>(all.size() - at), 0);
        if (sent <= 0)
            return false;
        at += static_cast<size_t>(sent);
    }
    return true;
}

// Cuts at the slashes first and decodes each part afterwards, so an encoded slash cannot add a
// part. "/machines/a%20b/files" gives "machines", "a b" and "files".
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    // Starting at 1 skips the leading slash. An empty path gives no parts, "/" gives one empty
    // part, and "/machines/" gives "machines" and an empty part.
    size_t at = 1;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string decoded;
        PercentDecode(path.substr(at, end - at), decoded);
        parts.push_back(decoded);
        at = end + 1;
    }
    return parts;
}

} // namespace

VMwarePeer::VMwarePeer(const std::wstring& root)
    : m_root(root), m_listen(INVALID_SOCKET), m_port(0), m_stop(false), m_silent(false), m_damage(false), m_logins(0),
      m_wsa(false)
{
    WSADATA data;
    // Remembered because WSACleanup must be called only for a WSAStartup that succeeded.
    m_wsa = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

VMwarePeer::~VMwarePeer()
{
    // Comes first: destroying a std::thread that is still joinable ends the process, and the
    // sockets must be closed before Winsock is released.
    Stop();
    if (m_wsa)
        WSACleanup();
}

void VMwarePeer::AddUser(const std::wstring& user, const std::wstring& password)
{
    // Serve reads this map on its own thread, so users can be added while the server runs. Adding
    // a name again replaces its password.
    std::lock_guard<std::mutex> l(m_lock);
    m_passwords[ToUtf8(user)] = ToUtf8(password);
}

bool VMwarePeer::Start()
{
    m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listen == INVALID_SOCKET)
        return false;
    sockaddr_in a;
    ZeroMemory(&a, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    a.sin_port = 0;
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(m_listen, 16) != 0) {
        closesocket(m_listen);
        m_listen = INVALID_SOCKET;
        return false;
    }
    int size = sizeof(a);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
    m_port = ntohs(a.sin_port);
    // Cleared before the thread starts, or Run would return at once after an earlier Stop.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void VMwarePeer::Stop()
{
    // The order matters: Run uses m_listen until it sees the flag, so the socket is closed only
    // after the join. An idle server ends within about a tenth of a second; one busy in Serve
    // finishes that request first.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen != INVALID_SOCKET) {
        closesocket(m_listen);
        m_listen = INVALID_SOCKET;
    }
}

std::wstring VMwarePeer::Address() const
{
    return L"127.0.0.1:" + std::to_wstring(m_port);
}

std::string VMwarePeer::Received() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_received;
}

void VMwarePeer::Run()
{
    std::vector<SOCKET> held;  // the silent server's connections, closed at the end
    while (!m_stop) {
        // Built anew on every round, because select overwrites the set with the sockets that are
        // ready.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listen, &readable);
        // 100 * 1000 microseconds is 0.1 seconds, the longest an idle loop goes without looking at
        // m_stop.
        timeval limit = {0, 100 * 1000};
        if (select(0, &readable, NULL, NULL, &limit) <= 0)
            continue;
        SOCKET s = accept(m_listen, NULL, NULL);
        if (s == INVALID_SOCKET)
            continue;
        // Looked at once per connection: one held here stays unanswered until Stop, even if the
        // silence is switched off meanwhile.
        if (m_silent) {
            held.push_back(s);
            continue;
        }
        DWORD ms = 10000;
        // Ten seconds for each receive. With a single thread, a client that stalls would otherwise
        // block the other clients and the join in Stop.
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
        Serve(s);
        shutdown(s, SD_SEND);
        closesocket(s);
    }
    for (SOCKET s : held)
        closesocket(s);
}

void VMwarePeer::Serve(SOCKET s)
{
    std::string in;
    char chunk[16384];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos && in.size() < kHeadLimit) {
        const int got = recv(s, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return;
        in.append(chunk, static_cast<size_t>(got));
        // Searches the whole buffer again, so a blank line split between two reads is still found.
        headEnd = in.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos)
        return;
    const std::string head = in.substr(0, headEnd);
    // A read may bring the start of the body along with the head; those bytes are kept here.
    std::string body = in.substr(headEnd + 4);
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_received += in;
    }
    // In "GET /machines HTTP/1.1" the spaces are at 3 and 13, so the method is 3 characters long
    // and the target the 9 from position 4.
    const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
        SendText(s, 400, "bad request\n");
        return;
    }
    const std::string method = head.substr(0, sp1);
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::map<std::string, std::string> headers;
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        // The head was cut before its blank line, so the last header has no line end after it and
        // next is npos there.
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // HTTP header names ignore case; the lookups below use lower case.
            for (char& c : name)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            headers[name] = line.substr(v);
        }
        at = next;
    }
    // A missing header reads as an empty string here, which gives a length of 0.
    const ULONGLONG length = _strtoui64(headers["content-length"].c_str(), NULL, 10);
    std::string query;
    const size_t q = target.find('?');
    if (q != std::string::npos) {
        query = target.substr(q + 1);
        target = target.substr(0, q);
    }
    const std::vector<std::string> parts = SplitPath(target);

    // Small bodies are read whole; an upload goes to its file below.
    const bool upload = method == "PUT";
    if (!upload) {
        while (body.size() < length) {
            const int got = recv(s, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return;
            body.append(chunk, static_cast<size_t>(got));
            std::lock_guard<std::mutex> l(m_lock);
            m_received.append(chunk, static_cast<size_t>(got));
        }
    }

    if (target == "/login" && method == "GET") {
        std::string user;
        if (query.compare(0, 5, "user=") == 0)
            PercentDecode(query.substr(5), user);
        // The password map is not consulted, so an unknown user gets a challenge of the same form
        // as a known one.
        std::lock_guard<std::mutex> l(m_lock);
        const std::string nonce = Hex(RandomBytes(16));
        m_nonces[nonce] = user;
        const std::string salt = Hex(Sha256(user.data(), user.size()));  // one salt per user
        SendText(s, 200, "salt=" + salt + "\nrounds=" + std::to_string(kRounds) + "\nnonce=" + nonce + "\n");
        return;
    }
    if (target == "/login" && method == "POST") {
        const std::string user = LineValue(body, "user"), nonce = LineValue(body, "nonce");
        Bytes proof, nonceBytes;
        std::string password;
        bool known = false;
        {
            std::lock_guard<std::mutex> l(m_lock);
            auto n = m_nonces.find(nonce);
            // The nonce must be outstanding and issued to this very user, and the user must have a
            // password here.
            known = n != m_nonces.end() && n->second == user && m_passwords.count(user);
            // The nonce is spent even when the proof turns out wrong, so another try has to begin
            // with a new GET.
            if (n != m_nonces.end())
                m_nonces.erase(n);  // one login per nonce
            if (known)
                password = m_passwords[user];
        }
        if (known && FromHex(LineValue(body, "proof"), proof) && FromHex(nonce, nonceBytes)) {
            // Must be derived exactly as in the GET above, which sent the same bytes as hex;
            // otherwise the two sides' keys differ.
            const Bytes salt = Sha256(user.data(), user.size());
            // Runs outside the lock, so that the test's thread need not wait for all the rounds.
            const Bytes key = DeriveKey(password, salt, kRounds);
            if (LoginProof(key, nonceBytes, user) == proof) {
                const std::string token = Hex(RandomBytes(16));
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    m_tokens.insert(token);
                }
                ++m_logins;
                SendText(s, 200, "token=" + token + "\n");
                return;
            }
        }
        // An unknown user, a spent nonce and a wrong proof all end in this one answer.
        SendText(s, 401, "the user name or the password is wrong\n");
        return;
    }
    // Everything else needs a session.
    {
        const std::string auth = headers["authorization"];
        std::lock_guard<std::mutex> l(m_lock);
        // The prefix test must come first: it fails for a missing or short header, on which
        // substr(4) could throw. Tokens are not removed, so a session lasts as long as the peer
        // object.
        if (auth.compare(0, 4, "Vyx ") != 0 || !m_tokens.count(auth.substr(4))) {
            SendText(s, 401, "no session\n");
            return;
        }
    }
    if (parts.empty() || parts[0] != "machines") {
        SendText(s, 404, "no such thing\n");
        return;
    }
    if (parts.size() == 1 && method == "GET") {
        std::string list;
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((m_root + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsPlainName(d.cFileName))
                    list += ToUtf8(d.cFileName) + "\n";
            } while (FindNextFileW(h, &d));
            FindClose(h);
        }
        SendText(s, 200, list);
        return;
    }
    // A missing machine part becomes an empty name, and the length test below turns such a request
    // away.
    const std::wstring machine = FromUtf8(parts.size() > 1 ? parts[1] : std::string());
    const std::wstring folder = m_root + L"\\" + machine;
    if (!IsPlainName(machine) || parts.size() < 3 || parts[2] != "files") {
        SendText(s, 404, "no such machine\n");
        return;
    }
    // Only the reading requests need the folder to exist; a PUT creates it.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (parts.size() == 3 && method == "GET") {
        if (!exists) {
            SendText(s, 404, "no such machine\n");
            return;
        }
        std::string list;
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    continue;
                Bytes digest;
                ULONGLONG size = 0;
                // The name goes last on the line, so spaces in it cannot be taken for separators.
                // A file that cannot be hashed is left out of the list.
                if (Sha256File(folder + L"\\" + d.cFileName, digest, size))
                    list += Hex(digest) + " " + std::to_string(size) + " " + ToUtf8(d.cFileName) + "\n";
            } while (FindNextFileW(h, &d));
            FindClose(h);
        }
        SendText(s, 200, list);
        return;
    }
    // Exactly four parts name a file; a longer path yields an empty name.
    const std::wstring name = FromUtf8(parts.size() == 4 ? parts[3] : std::string());
    if (!IsPlainName(name)) {
        SendText(s, 404, "no such file\n");
        return;
    }
    const std::wstring path = folder + L"\\" + name;
    if (method == "GET") {
        std::string bytes;
        HANDLE f = exists ? CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL)
                          : INVALID_HANDLE_VALUE;
        if (f == INVALID_HANDLE_VALUE) {
            SendText(s, 404, "no such file\n");
            return;
        }
        DWORD got = 0;
        while (ReadFile(f, chunk, sizeof(chunk), &got, NULL) && got > 0)
            bytes.append(chunk, got);
        CloseHandle(f);
        // exchange clears the switch as it reads it, so one request to DamageNextDownload affects
        // one download; an empty file uses it up unchanged. The XOR always alters the byte (0x00
        // becomes 0x5A) and keeps the length.
        if (m_damage.exchange(false) && !bytes.empty())
            bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
        SendText(s, 200, bytes);
        return;
    }
    if (method == "PUT") {
        CreateDirectoryW(folder.c_str(), NULL);
        // The upload is written beside its target and renamed only once verified, so a broken
        // transfer leaves an earlier file as it was.
        const std::wstring temp = path + L".peer-part";
        HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (f == INVALID_HANDLE_VALUE) {
            SendText(s, 400, "cannot write\n");
            return;
        }
        ULONGLONG written = 0;
        bool ok = true;
        // A failure sticks: once ok is false, later calls write nothing.
        auto put = [&](const char* data, size_t size) {
            DWORD w = 0;
            ok = ok && WriteFile(f, data, static_cast<DWORD>(size), &w, NULL) && w == size;
            written += size;
        };
        // Counts what arrived with the head. With a length of 100 and 30 such bytes, the loop
        // below receives the other 70; bytes beyond the length are dropped.
        if (!body.empty())
            put(body.data(), body.size() > length ? static_cast<size_t>(length) : body.size());
        while (ok && written < length) {
            const int got = recv(s, chunk, sizeof(chunk), 0);
            if (got <= 0) {
                ok = false;
                break;
            }
            put(chunk, static_cast<size_t>(got));
        }
        // The handle was opened without sharing, so it must be closed before the file can be
        // hashed and renamed.
        CloseHandle(f);
        Bytes digest;
        ULONGLONG size = 0;
        // The tests run from left to right, so the rename happens only after size and digest
        // agree. A missing x-sha256 header is an empty string and matches no digest.
        if (ok && Sha256File(temp, digest, size) && size == length && Hex(digest) == headers["x-sha256"] &&
            MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            SendText(s, 201, "stored\n");
            return;
        }
        // Reached after a failed rename too, so no partial file is left behind in the listing.
        DeleteFileW(temp.c_str());
        SendText(s, 400, "the file did not arrive whole\n");
        return;
    }
    SendText(s, 400, "bad request\n");
}

} // namespace vyxtest
