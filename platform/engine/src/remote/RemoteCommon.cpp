// What both remote clients share: the certificate check, URL encoding and the client factory.
#include "RemoteInternal.h"
#include "VyxEngineCodes.h"

#include <wincrypt.h>

namespace vyxeng {

DWORD CheckServerCertificate(const void* certContext, const std::wstring& host, std::wstring& why)
{
    PCCERT_CONTEXT cert = static_cast<PCCERT_CONTEXT>(certContext);
    if (!cert) {
        why = L"the server sent no certificate";
        return JBR_E_CERTIFICATE;
    }
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(NULL, cert, NULL, cert->hCertStore, &chainPara, 0, NULL, &chain) || !chain) {
        why = L"the server's certificate chain cannot be built";
        return JBR_E_CERTIFICATE;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    const BOOL checked = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status);
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    CertFreeCertificateChain(chain);
    if (!checked) {
        why = L"the server's certificate cannot be checked";
        return JBR_E_CERTIFICATE;
    }
    switch (static_cast<DWORD>(status.dwError)) {
    case 0:
        break;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        why = L"the server's certificate is for another host than " + host;
        return JBR_E_CERTIFICATE;
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
        why = L"the server's certificate is not issued by a trusted authority";
        return JBR_E_CERTIFICATE;
    case static_cast<DWORD>(CERT_E_EXPIRED):
        why = L"the server's certificate has expired or is not valid yet";
        return JBR_E_CERTIFICATE;
    default:
        why = L"the server's certificate is refused (" + HexCode(status.dwError) + L")";
        return JBR_E_CERTIFICATE;
    }
    // The policy checks the root and the name; the chain's own status covers the rest (time,
    // usage, signatures) on systems whose policy does not.
    const DWORD fatal = CERT_TRUST_IS_NOT_TIME_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_NOT_SIGNATURE_VALID |
                        CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_CYCLIC |
                        CERT_TRUST_IS_PARTIAL_CHAIN;
    if (trust & fatal) {
        why = (trust & CERT_TRUST_IS_NOT_TIME_VALID) ? L"the server's certificate has expired or is not valid yet"
              : (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
                  ? L"the server's certificate is not issued by a trusted authority"
                  : L"the server's certificate is refused (" + HexCode(trust) + L")";
        return JBR_E_CERTIFICATE;
    }
    return ERROR_SUCCESS;
}

std::wstring HexCode(DWORD code)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return text;
}

std::wstring UrlEncodePath(const std::wstring& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : ToUtf8(path)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(hex[c >> 4]);
            out += static_cast<wchar_t>(hex[c & 15]);
        }
    }
    return out;
}

std::wstring UrlDecode(const std::wstring& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && iswxdigit(text[i + 1]) && iswxdigit(text[i + 2])) {
            bytes += static_cast<char>(wcstoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (text[i] < 0x80) {
            bytes += static_cast<char>(text[i]);
        } else {
            bytes += ToUtf8(std::wstring(1, text[i]));
        }
    }
    return FromUtf8(bytes);
}

bool IsSafeRemotePath(const std::wstring& path)
{
    if (path.empty() || path.size() > 1024 || path.front() == L'/' || path.back() == L'/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring name = path.substr(start, end - start);
        if (name.empty() || name == L"." || name == L"..")
            return false;
        for (wchar_t c : name)
            if (c < 0x20 || c == L'\\' || c == 0x7F)
                return false;
        start = end + 1;
    }
    return true;
}

std::wstring RemoteParentOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring TemporaryNameFor(const std::wstring& path)
{
    unsigned int r = 0;
    rand_s(&r);
    wchar_t tag[24];
    swprintf(tag, 24, L".part-%08x", r);
    return path + tag;
}

void PauseBeforeRetry(int attempt)
{
    const DWORD pause = 1000u << (attempt > 1 ? (attempt - 1 < 3 ? attempt - 1 : 3) : 0);
    Sleep(pause);
}

std::unique_ptr<IRemoteClient> MakeRemoteClient(const RemoteEndpoint& endpoint)
{
    return endpoint.ftp ? MakeFtpClient(endpoint) : MakeDavClient(endpoint);
}

} // namespace vyxeng
