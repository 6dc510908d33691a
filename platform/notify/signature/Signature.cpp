// The signature check of downloaded code: a valid Authenticode signature whose signing
// certificate is the reference file's. Windows checks the signature and its digest; the signer
// comparison refuses a file that someone else signed, even where no certificate chain is checked.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
#include <vector>
#include "VyxSignature.h"

namespace {

LONG VerifyTrust(LPCWSTR lpszFile)
{
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = lpszFile;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG rc = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return rc;
}

// The encoded certificate of the file's (first) signer; false when the file carries no
// embedded signature.
bool SignerCertificate(LPCWSTR lpszFile, std::vector<BYTE>& encoded)
{
    encoded.clear();
    DWORD dwEncoding = 0, dwContent = 0, dwFormat = 0;
    HCERTSTORE hStore = NULL;
    HCRYPTMSG hMsg = NULL;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, lpszFile, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY, 0,
                          &dwEncoding, &dwContent, &dwFormat, &hStore, &hMsg, NULL))
        return false;
    DWORD size = 0;
    if (CryptMsgGetParam(hMsg, CMSG_SIGNER_CERT_INFO_PARAM, 0, NULL, &size) && size > 0) {
        std::vector<BYTE> info(size);
        if (CryptMsgGetParam(hMsg, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) {
            PCCERT_CONTEXT pCert = CertFindCertificateInStore(hStore, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT,
                                                              reinterpret_cast<PCERT_INFO>(info.data()), NULL);
            if (pCert != NULL) {
                encoded.assign(pCert->pbCertEncoded, pCert->pbCertEncoded + pCert->cbCertEncoded);
                CertFreeCertificateContext(pCert);
            }
        }
    }
    CryptMsgClose(hMsg);
    CertCloseStore(hStore, 0);
    return !encoded.empty();
}

} // namespace

LONG CommonVerifySigner(LPCTSTR lpszFile, LPCTSTR lpszReference)
{
    if (lpszFile == NULL || *lpszFile == 0)
        return TRUST_E_NOSIGNATURE;
    wchar_t self[MAX_PATH * 4] = L"";
    if (lpszReference == NULL || *lpszReference == 0) {
        const DWORD n = GetModuleFileNameW(NULL, self, MAX_PATH * 4);
        if (n == 0 || n >= MAX_PATH * 4)
            return TRUST_E_NOSIGNATURE;
        lpszReference = self;
    }
    // An unsigned reference has no signer a file could share.
    std::vector<BYTE> reference;
    if (!SignerCertificate(lpszReference, reference))
        return TRUST_E_NOSIGNATURE;
    const LONG rc = VerifyTrust(lpszFile);
    if (rc != 0)
        return rc;
    std::vector<BYTE> signer;
    if (!SignerCertificate(lpszFile, signer))
        return TRUST_E_NOSIGNATURE;
    return signer == reference ? 0 : TRUST_E_SUBJECT_NOT_TRUSTED;
}
