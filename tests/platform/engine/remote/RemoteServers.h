#pragma once
// The test servers that CTest starts for the remote store tests (servers.py): their ports from
// servers.ini in the folder VYX_REMOTE_SERVERS names, their control port (kill a server after so
// many bytes, start it again), and the test root certificate added to the user's root store.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>
#include <map>
#include <string>
#include <vector>

namespace remotetest {

inline std::wstring StateFolder()
{
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(L"VYX_REMOTE_SERVERS", buffer, 1024);
    return (n > 0 && n < 1024) ? std::wstring(buffer, n) : std::wstring();
}

inline std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// Bytes that do not compress, the same for a seed.
inline std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    unsigned v = seed * 2654435761u + 7;
    for (size_t i = 0; i < size; ++i) {
        v = v * 1103515245u + 12345u;
        s[i] = static_cast<char>(v >> 16);
    }
    return s;
}

// Every file below a folder (relative names).
inline void FilesBelow(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FilesBelow(folder + L"\\" + name, prefix + name + L"\\", out);
        else
            out.push_back(prefix + name);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

// Writes a file as the server's own side would (past the server, on its folder).
inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) &&
                                      written == bytes.size());
    CloseHandle(h);
    return ok;
}

class Servers
{
public:
    // False (with the reason in a test failure) when the fixture did not start them.
    bool Load()
    {
        const std::wstring folder = StateFolder();
        if (folder.empty()) {
            ADD_FAILURE() << "VYX_REMOTE_SERVERS is not set (the CTest fixture starts the servers)";
            return false;
        }
        m_folder = folder;
        const std::string ini = ReadFileBytes(folder + L"/servers.ini");
        size_t start = 0;
        while (start < ini.size()) {
            size_t end = ini.find('\n', start);
            if (end == std::string::npos)
                end = ini.size();
            const std::string line = ini.substr(start, end - start);
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                m_values[line.substr(0, eq)] = line.substr(eq + 1);
            start = end + 1;
        }
        if (!Port("Ftp") || !Port("Control")) {
            ADD_FAILURE() << "no servers.ini in the servers' folder";
            return false;
        }
        return true;
    }

    unsigned Port(const std::string& name) const
    {
        auto it = m_values.find(name + "Port");
        return it == m_values.end() ? 0u : static_cast<unsigned>(atoi(it->second.c_str()));
    }

    // The folder where a server keeps an account's files (ftp/<account>, dav), as a Windows path.
    std::wstring Root(const std::wstring& below) const { return m_folder + L"/" + below; }

    // "kill/ftp/0", "kill/dav/200000", "start/ftp": the control port's commands.
    bool Control(const std::wstring& command) const
    {
        HINTERNET s = WinHttpOpen(L"vyx-test", WINHTTP_ACCESS_TYPE_NO_PROXY, NULL, NULL, 0);
        HINTERNET c = s ? WinHttpConnect(s, L"127.0.0.1", static_cast<INTERNET_PORT>(Port("Control")), 0) : NULL;
        HINTERNET r = c ? WinHttpOpenRequest(c, L"GET", (L"/" + command).c_str(), NULL, NULL, NULL, 0) : NULL;
        bool ok = r && WinHttpSendRequest(r, NULL, 0, NULL, 0, 0, 0) && WinHttpReceiveResponse(r, NULL);
        DWORD status = 0, size = sizeof(status);
        if (ok)
            ok = WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, NULL, &status, &size, NULL) &&
                 status == 200;
        if (r)
            WinHttpCloseHandle(r);
        if (c)
            WinHttpCloseHandle(c);
        if (s)
            WinHttpCloseHandle(s);
        return ok;
    }

    // The test root (root.der) in the current user's root store: what the TLS servers' good and
    // wrong-name certificates chain to.
    bool TrustTestRoot() const
    {
        const std::string der = ReadFileBytes(m_folder + L"/root.der");
        if (der.empty())
            return false;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (!store)
            return false;
        const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                            reinterpret_cast<const BYTE*>(der.data()),
                                                            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, NULL);
        CertCloseStore(store, 0);
        return added != FALSE;
    }

private:
    std::wstring m_folder;
    std::map<std::string, std::string> m_values;
};

} // namespace remotetest
