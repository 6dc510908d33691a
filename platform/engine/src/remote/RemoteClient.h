#pragma once
// The clients of the remote stores: FTP through WinINet (passive mode) for the FTP store, HTTP
// with the WebDAV verbs through WinHTTP for the web and online stores, behind one interface.
//
// Paths are relative to the store's remote folder, with "/" between names. Every operation is
// tried a bounded number of times: a failure that may pass (no connection, a time-out, a dropped
// connection, a 4xx FTP reply, an HTTP 5xx) reconnects and tries again after a short pause; a
// refused login, a refused certificate or a refusal by the server (no right, no space) is final.
// Codes: JBR_E_NO_CONNECTION, JBR_E_LOGON_FAILED, JBR_E_CERTIFICATE, JBR_E_REMOTE_REFUSED,
// JBR_E_UNKNOWN_OBJECT (no such remote file), JBR_E_INVALID_ARGUMENT; LastError() says it in words.
#include <windows.h>
#include "VyxEngineCodes.h"
#include <memory>
#include <string>
#include <vector>

namespace vyxeng {

class IUploadSource;  // RemoteInternal.h
class IDownloadSink;  // RemoteInternal.h

struct RemoteEndpoint
{
    RemoteEndpoint() {}
    RemoteEndpoint(const RemoteEndpoint& other) = default;
    RemoteEndpoint& operator=(const RemoteEndpoint& other) = default;
    ~RemoteEndpoint() { Wipe(); }
    void Wipe()
    {
        if (!password.empty())
            SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
        password.clear();
    }

    bool ftp = false;           // FTP; else WebDAV over HTTP(S)
    std::wstring server;        // host name or address
    unsigned port = 0;          // 0: the protocol's own (21, 80, 443)
    std::wstring user;
    std::wstring password;      // in clear while connecting only; wiped with the endpoint
    std::wstring folder;        // the store's folder on the server ("" = the account's root)
    bool tls = false;           // WebDAV over HTTPS (the certificate is checked by CheckServerCertificate)
    DWORD timeoutMs = 20000;    // each connect, send and receive
    int attempts = 3;           // tries of one operation
};

struct RemoteEntry
{
    std::wstring name;
    bool folder = false;
    LONGLONG size = 0;
    // When the server last wrote it (engine seconds, UTC; 0 unknown). exactTime: to the second;
    // else as coarse as the server's listing (an FTP listing: the minute or the day), and
    // ModifiedTime gives it to the second.
    LONGLONG modified = 0;
    bool exactTime = false;
};

class IRemoteClient
{
public:
    virtual ~IRemoteClient() {}
    // Connects and logs in (the certificate is checked first), then makes the store's folder
    // where it is missing.
    virtual DWORD Connect() = 0;
    // The entries of a folder ("" = the store's folder).
    virtual DWORD List(const std::wstring& folder, std::vector<RemoteEntry>& entries) = 0;
    // Writes a whole file: uploaded under a temporary name in the same folder, renamed over the
    // name once complete, so that the name never holds part of a file.
    DWORD Put(const std::wstring& path, const void* data, size_t size);
    // The same from a local file, sent in blocks as it is read (never all of it in memory); the
    // bytes sent in *size.
    DWORD PutFile(const std::wstring& path, const std::wstring& localFile, LONGLONG* size);
    // Reads length bytes from an offset (length -1: to the end), appending them to data. A
    // transfer cut short is taken up again at the byte it reached.
    DWORD Get(const std::wstring& path, LONGLONG offset, LONGLONG length, std::string& data);
    // A whole file into a new local file, written block by block as it arrives (never all of it
    // in memory) and taken up again at the byte it reached when the transfer is cut short; the
    // bytes in *size. A download that fails leaves no local file: give a temporary name and
    // rename it once this succeeds.
    DWORD GetFile(const std::wstring& path, const std::wstring& localFile, LONGLONG* size);
    // The same, handed to a sink block by block as it arrives; a try after a cut transfer asks
    // for the bytes after those the sink took.
    virtual DWORD GetInto(const std::wstring& path, LONGLONG offset, LONGLONG length, IDownloadSink& sink) = 0;
    // Removing what is not there is success.
    virtual DWORD Remove(const std::wstring& path) = 0;
    virtual DWORD Rename(const std::wstring& from, const std::wstring& to) = 0;
    // Making a folder that is there is success.
    virtual DWORD MakeFolder(const std::wstring& path) = 0;
    // Removes an empty folder (a WebDAV server removes what it holds too); one that is not there
    // is success.
    virtual DWORD RemoveFolder(const std::wstring& path) = 0;
    // When the server last wrote a file, to the second (engine seconds, UTC). JBR_E_NOT_SUPPORTED
    // where the listing's time is all the server tells.
    virtual DWORD ModifiedTime(const std::wstring& path, LONGLONG& modified)
    {
        (void)path;
        (void)modified;
        return JBR_E_NOT_SUPPORTED;
    }
    const std::wstring& LastError() const { return m_error; }

protected:
    // What Put and PutFile send, from its start.
    virtual DWORD PutFrom(const std::wstring& path, IUploadSource& source) = 0;

    std::wstring m_error;
};

std::unique_ptr<IRemoteClient> MakeRemoteClient(const RemoteEndpoint& endpoint);

// Checks a server's certificate the way the engine trusts servers: a chain to a root of the
// machine's or the user's root store, valid now, for server authentication, for that host name.
// ERROR_SUCCESS or JBR_E_CERTIFICATE with the reason in why.
DWORD CheckServerCertificate(const void* certContext, const std::wstring& host, std::wstring& why);

// Encoding of names in URLs (UTF-8, percent-encoded) and back.
std::wstring UrlEncodePath(const std::wstring& path);
std::wstring UrlDecode(const std::wstring& text);

} // namespace vyxeng
