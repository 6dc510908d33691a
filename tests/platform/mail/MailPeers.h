#pragma once
// The SMTP peers that CTest starts on the Linux side for the mail tests (smtp_peers.py): their
// ports from peers.ini in the folder VYX_MAIL_PEERS names, the sessions they recorded, and the
// test root certificate added to the user's root store.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "TestBudgets.h"
#include "TestFiles.h"
#include "TestWait.h"

namespace mailtest {

class MailPeers
{
public:
    // False (with the reason in a test failure) when the fixture did not start them.
    bool Load()
    {
        m_folder = vyxtest::GetEnv(L"VYX_MAIL_PEERS");
        for (wchar_t& c : m_folder)
            if (c == L'/')
                c = L'\\';
        if (m_folder.empty()) {
            ADD_FAILURE() << "VYX_MAIL_PEERS is not set (the CTest fixture starts the peers)";
            return false;
        }
        const std::string ini = vyxtest::ReadBytes(m_folder + L"\\peers.ini");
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
        if (!Port("Plain")) {
            ADD_FAILURE() << "no peers.ini in " << vyxtest::U8(m_folder);
            return false;
        }
        return true;
    }

    int Port(const std::string& name) const
    {
        auto it = m_values.find(name + "Port");
        return it == m_values.end() ? 0 : atoi(it->second.c_str());
    }

    // The test root (root.der) in the current user's root store: what the good and the
    // wrong-name certificates chain to.
    bool TrustTestRoot() const
    {
        const std::string der = vyxtest::ReadBytes(m_folder + L"\\root.der");
        if (der.empty())
            return false;
        HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        if (!store)
            return false;
        const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, NULL);
        CertCloseStore(store, 0);
        return added != FALSE;
    }

    // The names of the sessions recorded so far.
    std::set<std::wstring> Sessions() const
    {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((m_folder + L"\\mail\\*.txt").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do
            names.insert(found.cFileName);
        while (FindNextFileW(h, &found));
        FindClose(h);
        return names;
    }

    // The transcript of the first session of the peer that is not among before (waits for it).
    std::string NewSession(const std::set<std::wstring>& before, const std::wstring& peer) const
    {
        std::wstring name;
        vyxtest::WaitUntil(
            [&] {
                for (const std::wstring& n : Sessions())
                    if (!before.count(n) && n.compare(0, peer.size() + 1, peer + L"-") == 0) {
                        name = n;
                        return true;
                    }
                return false;
            },
            vyxtest::budget::kWindowMs, "a session recorded by the peer");
        return name.empty() ? std::string() : vyxtest::ReadBytes(m_folder + L"\\mail\\" + name);
    }

private:
    std::wstring m_folder;
    std::map<std::string, std::string> m_values;
};

} // namespace mailtest
