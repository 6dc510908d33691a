#pragma once
// The plug-in's connection to one VMware server: the address checked (this computer only), one
// HTTP request per TCP connection with bounded waits, and the login that gives the session token.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <string>

class CServerLink
{
public:
    CServerLink();
    ~CServerLink();

    // Resolves the server ("host[:port]"); false, with the reason, for a bad address or a name
    // that resolves to anything but this computer. Nothing is sent here.
    bool Open(const std::wstring& server, std::wstring& error);

    // The challenge-response login; false with the reason (the password is not in it).
    bool Login(const std::wstring& user, const std::wstring& password, std::wstring& error);

    struct Reply
    {
        int status = 0;
        std::string body;  // when no sink file was given (a failure's reason otherwise)
        ULONGLONG length = 0;
    };
    // One request. The body is the text, or bodyLength bytes read from bodyFile when that is not
    // INVALID_HANDLE_VALUE. The reply's body goes to sinkFile when it is given and the status is 200.
    bool Request(const char* method, const std::string& path, const std::string& extraHeaders, const std::string& body,
                 HANDLE bodyFile, ULONGLONG bodyLength, HANDLE sinkFile, Reply& reply, std::wstring& error);

    // "Authorization: Vyx <token>\r\n" after a login.
    std::string AuthHeader() const;
    const std::wstring& Server() const { return m_server; }

private:
    bool ConnectSocket(SOCKET& s, std::wstring& error);
    bool SendAll(SOCKET s, const char* data, size_t size, std::wstring& error);

    bool m_wsa;
    std::wstring m_server;
    std::string m_hostHeader;
    SOCKADDR_STORAGE m_address;
    int m_addressLength;
    std::string m_token;
};
