// The WebDAV client of the web and online stores: WinHTTP, HTTP/1.1 with PUT, GET with ranges,
// PROPFIND, MKCOL, MOVE and DELETE, Basic authentication.
//
// Over TLS the engine checks the server's certificate itself (CheckServerCertificate): the
// first request of a client goes without credentials or data and only its certificate is looked
// at; every later request's certificate must be that same certificate, so a connection WinHTTP
// makes again to another server is refused before its answer is used.
#include "RemoteInternal.h"
#include "../ControlHelpers.h"

#include <wincrypt.h>
#include <winhttp.h>

namespace vyxeng {

namespace {

// Closes the handles of CHttpHandle. WinHTTP handles need their own close function, not
// CloseHandle.
struct CloseHttpHandle
{
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using CHttpHandle = CInternetHandleOf<CloseHttpHandle>;

// Turns each three bytes into four characters of six bits, filling a short last group with "=".
// For example "a:b" gives "YTpi" and "a:" gives "YTo=".
std::string Base64(const std::string& data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // The casts keep a byte above 127 (UTF-8 in a name or password) from being sign-extended
        // and setting bits of its neighbours.
        const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                           ((i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0) << 8) |
                           (i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Overwrites the characters before clearing, as clear() alone only sets the length and leaves them
// in memory. SecureZeroMemory is used because the compiler may not drop it.
void Wipe(std::string& s)
{
    if (!s.empty())
        SecureZeroMemory(&s[0], s.size());
    s.clear();
}

void Wipe(std::wstring& s)
{
    // The size is in bytes here, so the characters are multiplied by their width.
    if (!s.empty())
        SecureZeroMemory(&s[0], s.size() * sizeof(wchar_t));
    s.clear();
}

// The text of the first element with this local name (any namespace prefix) from a position.
bool FindElement(const std::string& xml, const char* local, size_t from, size_t& start, size_t& end, size_t& after)
{
    // On success start and end enclose the text inside the element, and after is where a search
    // for the next one goes on. In "<D:href>/a/</D:href>" a search for "href" gives start 8, end
    // 11 and after 20.
    const std::string name(local);
    size_t p = from;
    while ((p = xml.find('<', p)) != std::string::npos) {
        size_t q = p + 1;
        // End tags, declarations and comments cannot open an element; the search goes on at the
        // next "<".
        if (q < xml.size() && (xml[q] == '/' || xml[q] == '?' || xml[q] == '!')) {
            ++p;
            continue;
        }
        size_t nameEnd = xml.find_first_of(" \t\r\n/>", q);
        if (nameEnd == std::string::npos)
            return false;
        std::string tag = xml.substr(q, nameEnd - q);
        const size_t colon = tag.find(':');
        if (colon != std::string::npos)
            tag = tag.substr(colon + 1);
        const size_t close = xml.find('>', nameEnd);
        if (close == std::string::npos)
            return false;
        if (tag == name) {
            start = close + 1;
            // An empty element is found too, with no text. List depends on this to see
            // "<D:collection/>" inside a resource type.
            if (xml[close - 1] == '/') {  // empty element
                end = start;
                after = start;
                return true;
            }
            // The matching end tag: the first "</...local>" after it.
            size_t e = start;
            while ((e = xml.find("</", e)) != std::string::npos) {
                const size_t te = xml.find('>', e);
                if (te == std::string::npos)
                    return false;
                std::string endTag = xml.substr(e + 2, te - e - 2);
                const size_t c = endTag.find(':');
                if (c != std::string::npos)
                    endTag = endTag.substr(c + 1);
                if (endTag == name) {
                    end = e;
                    after = te + 1;
                    return true;
                }
                e = te;
            }
            return false;
        }
        // Only the opening tag is passed, not the element, so the children of an element with
        // another name are searched as well. That is how "response" is found inside the element
        // around it.
        p = close;
    }
    return false;
}

// Resolves the five named entities in a single pass; other text stays as it is. As the output is
// not read again, "&amp;lt;" becomes "&lt;" and not "<".
std::string XmlText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const size_t semi = text.find(';', i);
            if (semi != std::string::npos) {
                const std::string entity = text.substr(i + 1, semi - i - 1);
                const char* plain = entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" :
                                    entity == "quot" ? "\"" : entity == "apos" ? "'" : nullptr;
                if (plain) {
                    out += plain;
                    i = semi;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// The path part of an href (which may be a whole URL), decoded, without a slash at the end.
std::wstring HrefPath(const std::string& href)
{
    std::wstring h = FromUtf8(XmlText(href));
    const size_t scheme = h.find(L"://");
    if (scheme != std::wstring::npos) {
        const size_t slash = h.find(L'/', scheme + 3);
        h = slash == std::wstring::npos ? L"/" : h.substr(slash);
    }
    h = UrlDecode(h);
    // The root keeps its only slash.
    while (h.size() > 1 && h.back() == L'/')
        h.pop_back();
    return h;
}

// A client for one store. The public operations check their paths, then run inside Try, which
// opens the connection and repeats what failed for a passing reason; each request goes through
// Send, and Check turns the HTTP status into an engine error. The reason for a failure is left in
// m_error. The connection, the accepted certificate and the authorization line are shared by all
// operations, without a lock of their own.
class CDavClient : public IRemoteClient
{
public:
    // Makes no connection yet. The authorization line is built first and the endpoint wiped
    // afterwards, since the password is needed only for that line; the plain and encoded copies
    // are wiped as well.
    explicit CDavClient(const RemoteEndpoint& endpoint) : m_endpoint(endpoint)
    {
        std::string credentials = ToUtf8(m_endpoint.user) + ":" + ToUtf8(m_endpoint.password);
        std::string encoded = Base64(credentials);
        m_authorization = L"Authorization: Basic " + FromUtf8(encoded);
        Wipe(credentials);
        Wipe(encoded);
        m_endpoint.Wipe();
        // The store's folder as a path from the server's root, with a slash at each end.
        m_base = L"/";
        size_t start = 0;
        const std::wstring& f = m_endpoint.folder;
        // Empty parts are dropped, so "/dav//store" gives "/dav/store/" and an empty folder leaves
        // "/". The other methods append names to the result without adding a slash in front.
        while (start < f.size()) {
            size_t end = f.find(L'/', start);
            if (end == std::wstring::npos)
                end = f.size();
            if (end > start)
                m_base += f.substr(start, end - start) + L"/";
            start = end + 1;
        }
    }

    ~CDavClient() override
    {
        Wipe(m_authorization);
        if (m_trusted)
            CertFreeCertificateContext(m_trusted);
    }

    // Asks for the store's folder itself (Depth: 0) and makes it when the server does not have it,
    // so a new store needs no separate step.
    DWORD Connect() override
    {
        return Try([&]() -> DWORD {
            Response r;
            DWORD rc = Send(L"PROPFIND", m_base, nullptr, L"Depth: 0\r\n", r, true);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (r.status == 404 || r.status == 409)
                return MakeFolders(m_base);
            return Check(r, {207, 200}, L"the store's folder " + m_base + L" cannot be reached");
        });
    }

    // An empty folder name means the store's own folder; any other name must pass the path check.
    DWORD List(const std::wstring& folder, std::vector<RemoteEntry>& entries) override
    {
        if (!folder.empty() && !IsSafeRemotePath(folder))
            return Invalid(folder);
        const std::wstring path = m_base + (folder.empty() ? L"" : folder + L"/");
        return Try([&]() -> DWORD {
            // Cleared within the operation, so that a second try does not add to what a first one
            // left.
            entries.clear();
            Response r;
            DWORD rc = Send(L"PROPFIND", path, nullptr, L"Depth: 1\r\n", r, true);
            if (rc != ERROR_SUCCESS)
                return rc;
            rc = Check(r, {207}, L"the folder " + path + L" cannot be listed");
            if (rc != ERROR_SUCCESS)
                return rc;
            std::wstring self = path;
            // A Depth: 1 answer names the folder itself along with what it holds. HrefPath gives
            // paths without a slash at the end, so this one is cut the same way to be recognised
            // and left out.
            while (self.size() > 1 && self.back() == L'/')
                self.pop_back();
            size_t pos = 0, s = 0, e = 0, after = 0;
            while (FindElement(r.body, "response", pos, s, e, after)) {
                pos = after;
                const std::string item = r.body.substr(s, e - s);
                size_t hs, he, ha;
                if (!FindElement(item, "href", 0, hs, he, ha))
                    continue;
                const std::wstring href = HrefPath(item.substr(hs, he - hs));
                if (href == self || href.empty())
                    continue;
                RemoteEntry entry;
                // The last part of the path is the name, for folders too, because HrefPath has
                // already taken their closing slash away.
                entry.name = href.substr(href.rfind(L'/') + 1);
                size_t cs, ce, ca;
                if (FindElement(item, "resourcetype", 0, cs, ce, ca)) {
                    size_t xs, xe, xa;
                    entry.folder = FindElement(item.substr(cs, ce - cs), "collection", 0, xs, xe, xa);
                }
                if (FindElement(item, "getcontentlength", 0, cs, ce, ca))
                    entry.size = _strtoi64(item.substr(cs, ce - cs).c_str(), nullptr, 10);
                if (FindElement(item, "getlastmodified", 0, cs, ce, ca)) {
                    SYSTEMTIME t = {};
                    if (WinHttpTimeToSystemTime(FromUtf8(XmlText(item.substr(cs, ce - cs))).c_str(), &t)) {
                        entry.modified = SecondsOf(t);
                        // A date that cannot be read, or one not after the start of 1970, leaves
                        // the time marked as not exact.
                        entry.exactTime = entry.modified > 0;
                    }
                }
                if (!entry.name.empty())
                    entries.push_back(entry);
            }
            return static_cast<DWORD>(ERROR_SUCCESS);
        });
    }

    // Reads length bytes from offset into the sink; a negative length means up to the end of the
    // file.
    DWORD GetInto(const std::wstring& path, LONGLONG offset, LONGLONG length, IDownloadSink& sink) override
    {
        if (!IsSafeRemotePath(path) || offset < 0)
            return Invalid(path);
        // Taken once, outside the operation, so every try can tell how much this call has already
        // delivered. With offset 1000, length 500 and 200 bytes received before the connection
        // broke, the next try asks for "bytes=1200-1499" and has 300 left to take.
        const LONGLONG start = sink.Taken();
        return Try([&]() -> DWORD {
            // Taken up again where the previous try stopped.
            const LONGLONG have = sink.Taken() - start;
            if (length >= 0 && have >= length)
                return static_cast<DWORD>(ERROR_SUCCESS);
            const LONGLONG from = offset + have;
            std::wstring range;
            // The end of an HTTP range is inclusive, hence the -1. A whole file read from its
            // start goes without the header.
            if (from > 0 || length >= 0)
                range = L"Range: bytes=" + std::to_wstring(from) + L"-" +
                        (length >= 0 ? std::to_wstring(offset + length - 1) : std::wstring()) + L"\r\n";
            Response r;
            r.sink = &sink;
            // A server that ignores the range sends the whole file: only the range is kept.
            r.skipWhole = from;
            // Stops the sink at the end of the range even when the server sends more than was
            // asked for.
            r.limit = length >= 0 ? length - have : -1;
            DWORD rc = Send(L"GET", m_base + path, nullptr, range, r, false);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (r.status == 404) {
                m_error = L"the file " + path + L" is not on the server";
                return JBR_E_UNKNOWN_OBJECT;
            }
            if (r.status == 416)
                return static_cast<DWORD>(ERROR_SUCCESS);  // nothing at or after the offset
            return Check(r, {200, 206}, L"the file " + path + L" cannot be read");
        });
    }

    // A file that is not there counts as deleted. So a try that is repeated because the answer to
    // the first was lost still ends well.
    DWORD Remove(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            Response r;
            DWORD rc = Send(L"DELETE", m_base + path, nullptr, L"", r, false);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (r.status == 404)
                return static_cast<DWORD>(ERROR_SUCCESS);
            return Check(r, {200, 202, 204}, L"the file " + path + L" cannot be deleted");
        });
    }

    // Both names are relative to the store's folder. A file already at the new name is replaced,
    // as Move asks for overwriting.
    DWORD Rename(const std::wstring& from, const std::wstring& to) override
    {
        if (!IsSafeRemotePath(from) || !IsSafeRemotePath(to))
            return Invalid(from + L" -> " + to);
        return Try([&] { return Move(m_base + from, m_base + to); });
    }

    DWORD MakeFolder(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        // The slash is needed: MakeFolders makes only the parts of a path that a slash closes.
        // Missing folders above this one are made too.
        return Try([&] { return MakeFolders(m_base + path + L"/"); });
    }

    // In WebDAV, DELETE on a folder takes everything below it as well, so the folder need not be
    // empty. One that is gone already counts as removed.
    DWORD RemoveFolder(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            Response r;
            DWORD rc = Send(L"DELETE", m_base + path + L"/", nullptr, L"", r, false);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (r.status == 404)
                return static_cast<DWORD>(ERROR_SUCCESS);
            return Check(r, {200, 202, 204}, L"the folder " + path + L" cannot be removed");
        });
    }

private:
    // Uploads under a temporary name and moves the file to its own name only when the server has
    // accepted all of it. An upload that breaks off therefore leaves an older file of that name as
    // it was.
    DWORD PutFrom(const std::wstring& path, IUploadSource& source) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            const std::wstring temporary = TemporaryNameFor(m_base + path);
            Response r;
            // Each try sends the file from its beginning, so the source must be able to start
            // over.
            DWORD rc = source.Rewind();
            if (rc == ERROR_SUCCESS)
                rc = Send(L"PUT", temporary, &source, L"", r, false);
            if (rc == ERROR_SUCCESS)
                rc = Check(r, {200, 201, 204}, L"the file " + path + L" cannot be written");
            if (rc == ERROR_SUCCESS)
                rc = Move(temporary, m_base + path);
            if (rc != ERROR_SUCCESS) {
                // The clean-up request can set m_error itself; the reason the upload failed is
                // kept aside and put back. Whether the clean-up worked does not change the result.
                const std::wstring error = m_error;
                Response ignored;
                Send(L"DELETE", temporary, nullptr, L"", ignored, false);  // what a failed upload left
                m_error = error;
            }
            return rc;
        });
    }

    // Carries both the wishes of the caller and the answer: sink, skipWhole and limit are set
    // before Send, status and body are filled in by it.
    struct Response
    {
        DWORD status = 0;
        std::string body;
        IDownloadSink* sink = nullptr;  // where a 2xx body goes instead, block by block
        LONGLONG skipWhole = 0;         // bytes of a 200 body (the whole file) the sink does not take
        LONGLONG limit = -1;            // the most the sink takes (-1: all)
    };

    // Runs an operation on an open connection and repeats it after a transient error, up to the
    // endpoint's number of attempts (at least one). The operation may run several times, so it
    // must start afresh or, as GetInto does, take up from what was done.
    template <class F> DWORD Try(F operation)
    {
        DWORD rc = ERROR_SUCCESS;
        for (int attempt = 0; attempt < (m_endpoint.attempts > 0 ? m_endpoint.attempts : 1); ++attempt) {
            if (attempt > 0)
                PauseBeforeRetry(attempt);
            rc = Open();
            if (rc == ERROR_SUCCESS)
                rc = operation();
            if (rc == ERROR_SUCCESS || !IsTransient(rc))
                return rc;
            // The connection belongs to the session and is closed before it. Open then makes both
            // anew, while m_trusted stays, so the new connection has to show the same certificate.
            m_connection.Reset();
            m_session.Reset();
        }
        return rc;
    }

    // Does nothing when a connection is there, so operations in a row share it. WinHttpConnect
    // only prepares the handle; the network is first used when a request is sent.
    DWORD Open()
    {
        if (m_connection)
            return ERROR_SUCCESS;
        m_session.Reset(WinHttpOpen(L"Vyx", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!m_session)
            return Fail(GetLastError(), L"the HTTP functions cannot be started");
        // One value serves for resolving the name, connecting, sending and receiving.
        const int t = static_cast<int>(m_endpoint.timeoutMs);
        WinHttpSetTimeouts(m_session.Get(), t, t, t, t);
        // Port 0 stands for the usual one: 443 with TLS, 80 without.
        const INTERNET_PORT port = static_cast<INTERNET_PORT>(
            m_endpoint.port ? m_endpoint.port : (m_endpoint.tls ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT));
        m_connection.Reset(WinHttpConnect(m_session.Get(), m_endpoint.server.c_str(), port, 0));
        if (!m_connection)
            return Fail(GetLastError(), L"no connection with " + m_endpoint.server);
        if (m_endpoint.tls && !m_trusted) {
            // The certificate is checked before anything of the store's goes out: a request
            // without credentials whose answer is not looked at.
            Response r;
            // Any HTTP status will do here, even a refusal: Send succeeds once the certificate is
            // accepted and the answer read, and by then m_trusted is set.
            const DWORD rc = Send(L"OPTIONS", m_base, nullptr, L"", r, true, false);
            if (rc != ERROR_SUCCESS) {
                // Without this the next Open would find a connection and return at once, with no
                // certificate accepted.
                m_connection.Reset();
                return rc;
            }
        }
        return ERROR_SUCCESS;
    }

    DWORD Invalid(const std::wstring& path)
    {
        m_error = L"not a usable remote name: " + path;
        return JBR_E_INVALID_ARGUMENT;
    }

    // Puts a readable reason for a WinHTTP error into m_error. Whatever the error, the result is
    // JBR_E_NO_CONNECTION, the code Check gives for server errors that may pass.
    DWORD Fail(DWORD error, const std::wstring& what)
    {
        std::wstring why;
        switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
            why = L"the server did not answer in time";
            break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            why = L"the server's name is not known";
            break;
        case ERROR_WINHTTP_CANNOT_CONNECT:
            why = L"the server cannot be reached";
            break;
        case ERROR_WINHTTP_CONNECTION_ERROR:
            why = L"the connection was lost";
            break;
        case ERROR_WINHTTP_SECURE_FAILURE:
            why = L"no secure connection could be made";
            break;
        default:
            why = L"the connection failed (" + std::to_wstring(error) + L")";
            break;
        }
        m_error = what + L": " + why;
        return JBR_E_NO_CONNECTION;
    }

    // Accepts the listed statuses and sorts the rest by what the caller can do about them: 401 is
    // a failed logon, 503 may pass and gives JBR_E_NO_CONNECTION, while 403, 413 or 507 are a
    // refusal.
    DWORD Check(const Response& r, std::initializer_list<DWORD> good, const std::wstring& what)
    {
        for (DWORD g : good)
            if (r.status == g)
                return ERROR_SUCCESS;
        m_error = what + L": the server answered " + std::to_wstring(r.status);
        if (r.status == 401) {
            m_error = what + L": the server did not accept the user name or password";
            return JBR_E_LOGON_FAILED;
        }
        if (r.status == 507 || r.status == 413)
            m_error = what + L": the server has no space left";
        if (r.status >= 500 && r.status != 507)
            return JBR_E_NO_CONNECTION;  // may pass
        return JBR_E_REMOTE_REFUSED;
    }

    DWORD Move(const std::wstring& from, const std::wstring& to)
    {
        // The Destination header of a MOVE is a whole URL, not just a path, so scheme, server and
        // port are put together again from the endpoint.
        const std::wstring scheme = m_endpoint.tls ? L"https://" : L"http://";
        // A colon in the server's name means an IPv6 address, which a URL holds in square brackets
        // to keep it apart from the port.
        const std::wstring host = m_endpoint.server.find(L':') != std::wstring::npos ? L"[" + m_endpoint.server + L"]"
                                                                                     : m_endpoint.server;
        const std::wstring headers = L"Destination: " + scheme + host +
                                     (m_endpoint.port ? L":" + std::to_wstring(m_endpoint.port) : L"") +
                                     UrlEncodePath(to) + L"\r\nOverwrite: T\r\n";
        Response r;
        DWORD rc = Send(L"MOVE", from, nullptr, headers, r, false);
        if (rc == ERROR_SUCCESS)
            rc = Check(r, {200, 201, 204}, L"the file " + from + L" cannot be renamed to " + to);
        return rc;
    }

    // Makes each folder of a path that ends with a slash, from the top.
    DWORD MakeFolders(const std::wstring& path)
    {
        // Starts behind the root's slash. "/a/b/" makes "/a/" and then "/a/b/", as MKCOL needs the
        // folder above to exist; for "/" there is nothing to make.
        size_t p = 1;
        while ((p = path.find(L'/', p)) != std::wstring::npos) {
            const std::wstring folder = path.substr(0, p + 1);
            ++p;
            Response r;
            DWORD rc = Send(L"MKCOL", folder, nullptr, L"", r, false);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (r.status == 405 || r.status == 301)
                continue;  // there already
            rc = Check(r, {200, 201, 204}, L"the folder " + folder + L" cannot be made");
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        return ERROR_SUCCESS;
    }

    // One request and its answer. A 2xx body goes to the response's sink when it has one.
    DWORD Send(const wchar_t* verb, const std::wstring& path, IUploadSource* body, const std::wstring& headers, Response& r,
               bool keepBody, bool authorise = true)
    {
        // Opened for this one request on the shared connection, so m_connection must be set before
        // Send is called.
        CHttpHandle request(WinHttpOpenRequest(m_connection.Get(), verb, UrlEncodePath(path).c_str(), NULL,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               m_endpoint.tls ? WINHTTP_FLAG_SECURE : 0));
        if (!request)
            return Fail(GetLastError(), std::wstring(verb) + L" " + path);
        if (m_endpoint.tls) {
            // WinHTTP's own check differs between systems (Wine makes none): the engine's check
            // below is the one that counts.
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                          SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
            // Has to be set before sending: otherwise WinHTTP could end the request over a
            // certificate it does not know, and CheckCertificate would never see it.
            WinHttpSetOption(request.Get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
        }
        // A redirect comes back as its 3xx status and is not followed, so the request with its
        // authorization line stays with the server of the endpoint. MakeFolders also needs to see
        // the 301.
        DWORD noRedirect = WINHTTP_DISABLE_REDIRECTS;
        WinHttpSetOption(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirect, sizeof(noRedirect));
        std::wstring all = headers;
        // Over TLS the credentials go out only after a certificate has been accepted; the first
        // request of Open leaves them out by its last argument as well.
        if (authorise && (!m_endpoint.tls || m_trusted))
            all += m_authorization + L"\r\n";
        // A body is sent in blocks after the headers; one of 4 GB or more names its length itself.
        const LONGLONG size = body ? body->Size() : 0;
        // WinHTTP takes the length as 32 bits, so 4,294,967,295 bytes is the most it can carry. A
        // file of 5,368,709,120 bytes would be cut to a wrong length here; the branch below
        // replaces the value and states the length in a header.
        DWORD total = static_cast<DWORD>(size);
        if (size > 0xFFFFFFFFLL) {
            all += L"Content-Length: " + std::to_wstring(size) + L"\r\n";
            total = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
        }
        const BOOL sent = WinHttpSendRequest(request.Get(), all.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : all.c_str(),
                                             all.empty() ? 0 : static_cast<DWORD>(all.size()), WINHTTP_NO_REQUEST_DATA, 0,
                                             total, 0);
        // This text holds a copy of the authorization line, so it is wiped before the result is
        // looked at, on the failing path too.
        Wipe(all);
        if (!sent)
            return Fail(GetLastError(), std::wstring(verb) + L" " + path);
        if (body) {
            std::vector<BYTE> block(kUploadBlock);
            for (;;) {
                DWORD got = 0;
                std::wstring why;
                // A source that cannot be read is a local fault, reported as JBR_E_IO with the
                // source's own reason and not as a lost connection. Zero bytes read mean the end.
                if (body->Read(block.data(), kUploadBlock, got, why) != ERROR_SUCCESS) {
                    m_error = why;
                    return JBR_E_IO;
                }
                if (got == 0)
                    break;
                DWORD written = 0;
                if (!WinHttpWriteData(request.Get(), block.data(), got, &written) || written != got)
                    return Fail(GetLastError(), std::wstring(verb) + L" " + path);
            }
        }
        if (!WinHttpReceiveResponse(request.Get(), NULL))
            return Fail(GetLastError(), std::wstring(verb) + L" " + path);
        if (m_endpoint.tls) {
            // Made for every request, before the status or a byte of the body is used, since
            // WinHTTP may have connected again in the meantime.
            const DWORD rc = CheckCertificate(request.Get());
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        DWORD status = 0, length = sizeof(status);
        if (!WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX))
            return Fail(GetLastError(), std::wstring(verb) + L" " + path);
        r.status = status;
        // Only the body of a successful answer reaches the sink. The text of an error page goes to
        // r.body, so it cannot end up in a downloaded file.
        IDownloadSink* sink = (status >= 200 && status < 300) ? r.sink : nullptr;
        const bool keep = keepBody || status >= 300;
        // A body shorter than its length is a connection that was lost.
        wchar_t lengthText[32] = L"";
        // In bytes, as WinHttpQueryHeaders wants it. The length is read as text because a file of
        // 4 GB or more does not fit the 32-bit number WinHTTP would give; an answer without the
        // header leaves expected at -1 and is not checked.
        DWORD lengthSize = sizeof(lengthText);
        LONGLONG expected = -1;
        if (wcscmp(verb, L"HEAD") != 0 &&
            WinHttpQueryHeaders(request.Get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                                &lengthSize, WINHTTP_NO_HEADER_INDEX))
            expected = _wcstoi64(lengthText, nullptr, 10);
        // A 206 answer starts at the right place already; only a 200 has bytes to pass over. With
        // 1200 to skip, a limit of 300 and blocks of 1000, the first block is dropped whole, the
        // second loses 200, and 300 of its remaining 800 go to the sink.
        LONGLONG skip = (sink && status == 200) ? r.skipWhole : 0;
        LONGLONG limit = r.limit;
        LONGLONG received = 0;
        std::vector<char> buffer(kDownloadBlock);
        for (;;) {
            DWORD got = 0;
            if (!WinHttpReadData(request.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
                return Fail(GetLastError(), std::wstring(verb) + L" " + path);
            if (got == 0)
                break;
            received += got;
            if (sink) {
                DWORD from = 0;
                if (skip > 0) {
                    from = static_cast<DWORD>(skip < got ? skip : got);
                    skip -= from;
                }
                DWORD take = got - from;
                if (limit >= 0 && take > limit)
                    take = static_cast<DWORD>(limit);
                std::wstring why;
                if (take > 0 && sink->Take(buffer.data() + from, take, why) != ERROR_SUCCESS) {
                    m_error = why;
                    return JBR_E_IO;
                }
                if (limit >= 0) {
                    limit -= take;
                    // Leaves the rest of the body unread, and must return here: the length check
                    // after the loop would take the missing part for a lost connection.
                    if (limit == 0)
                        return ERROR_SUCCESS;  // all that was asked for is here
                }
            } else if (keep && r.body.size() < (1u << 24)) {
                // The limit of 16,777,216 bytes is tested before a block is added, so the body can
                // pass it by less than one block. Further data is read but not kept.
                r.body.append(buffer.data(), got);
            }
        }
        // Reported as a lost connection, not as a short file. GetInto can then go on from what the
        // sink has already taken, if Try repeats it.
        if (expected >= 0 && received < expected)
            return Fail(ERROR_WINHTTP_CONNECTION_ERROR, std::wstring(verb) + L" " + path);
        return ERROR_SUCCESS;
    }

    // The certificate of the connection a request went over: checked once, then the same one
    // is required.
    DWORD CheckCertificate(HINTERNET request)
    {
        // WinHTTP hands over a certificate context that the caller has to free; each path below
        // either frees it or keeps it in m_trusted.
        PCCERT_CONTEXT cert = nullptr;
        DWORD size = sizeof(cert);
        if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || !cert) {
            m_error = L"the server " + m_endpoint.server + L" showed no certificate";
            return JBR_E_CERTIFICATE;
        }
        DWORD rc = ERROR_SUCCESS;
        if (m_trusted) {
            // Once a certificate is accepted, only the comparison counts. A server that changes
            // its certificate during the life of this client is refused, even if the new one would
            // pass the full check.
            if (!CertCompareCertificate(X509_ASN_ENCODING, m_trusted->pCertInfo, cert->pCertInfo)) {
                m_error = L"the server " + m_endpoint.server + L" showed another certificate than before";
                rc = JBR_E_CERTIFICATE;
            }
            CertFreeCertificateContext(cert);
            return rc;
        }
        std::wstring why;
        rc = CheckServerCertificate(cert, m_endpoint.server, why);
        if (rc != ERROR_SUCCESS) {
            m_error = L"the connection with " + m_endpoint.server + L" is refused: " + why;
            CertFreeCertificateContext(cert);
            return rc;
        }
        // The context now belongs to the client and is freed in the destructor. From here on Send
        // adds the authorization line.
        m_trusted = cert;
        return ERROR_SUCCESS;
    }

    RemoteEndpoint m_endpoint;  // without its password (which lives in the authorization line)
    // The whole header line without its line break, which Send adds.
    std::wstring m_authorization;
    std::wstring m_base;
    // Declared before the connection, so that it is destroyed after it: members go in reverse
    // order.
    CHttpHandle m_session;
    CHttpHandle m_connection;
    // Null until a certificate has passed the check, then unchanged for the life of the client,
    // across new connections too.
    PCCERT_CONTEXT m_trusted = nullptr;
};

} // namespace

// The client works on its own copy of the endpoint; wiping the password in the one passed in is
// left to the caller.
std::unique_ptr<IRemoteClient> MakeDavClient(const RemoteEndpoint& endpoint)
{
    return std::unique_ptr<IRemoteClient>(new CDavClient(endpoint));
}

} // namespace vyxeng
