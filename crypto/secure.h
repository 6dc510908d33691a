#pragma once
// CSecure: the string cipher. It turns a key text into key bytes by a chain of SHA-1 digests and
// deciphers texts that were enciphered block by block (electronic code book, the last block
// filled with zero bytes) over their UTF-8 bytes and stored as hexadecimal digits.
//
// A type code picks the cipher (1-13) or a hash (20-22, 30); weak mode (strong flag 0) keeps
// only 1, 3, 7, 8, 20, 21, 22 and 30 and turns every other code into 7. Usage:
//     CSecure secure(CSecure::TYPE_BLOWFISH_7, FALSE, keyText);
//     CString password = secure.DecryptString(hexText);
// Every failed check raises a KestException naming the condition; the wrapper catches none of
// them. The derived key bytes and the key text are overwritten with zero bytes when the object is
// destroyed. A failed key derivation is reported to the process's event logger and leaves a
// wrapper that refuses to decipher ("m_bInit == TRUE").
#include <afx.h>

#include "BlockTransformation.h"
#include "CRC32.h"
#include "RIPEMD160.h"
#include "RSAMD5.h"
#include "SHA160.h"
#include "SecureBlock.h"

#include <memory>

#define SHA_HASH_OUTPUT_BITS 160
#define MD160_HASH_OUTPUT_BITS 160
#define MD5_HASH_OUTPUT_BITS 128
#define CRC_OUTPUT_BITS 32
#define BITS_IN_BYTE 8

class CSecure
{
public:
    // The type codes (strong mode / weak mode).
    enum
    {
        TYPE_BLOWFISH = 1,     // Blowfish, 56 key bytes / 4 key bytes
        TYPE_TRIPLEDES = 2,    // three-key triple DES / becomes 7
        TYPE_DES_EDE = 3,      // two-key triple DES / DES with key bytes 5-7 zero
        TYPE_SAFER = 4,        // SAFER SK-128 / becomes 7
        TYPE_IDEA = 5,         // IDEA / becomes 7
        TYPE_RC5 = 6,          // RC5, 256 key bytes / becomes 7
        TYPE_BLOWFISH_7 = 7,   // Blowfish, 56 key bytes / 7 key bytes
        TYPE_DES_EDE_8 = 8,    // two-key triple DES / DES with key byte 7 zero
        TYPE_TWOFISH = 9,      // Twofish, 128-bit key / becomes 7
        TYPE_MARS = 10,        // MARS, 128-bit key / becomes 7
        TYPE_AES128 = 11,      // AES, 16 key bytes / becomes 7
        TYPE_AES192 = 12,      // AES, 24 key bytes / becomes 7
        TYPE_AES256 = 13,      // AES, 32 key bytes / becomes 7
        TYPE_SHA = 20,         // SHA-1
        TYPE_RIPEMD160 = 21,   // RIPEMD-160
        TYPE_MD5 = 22,         // MD5
        TYPE_CRC32 = 30        // CRC-32
    };

    // Weak mode is on when bStrong is 0. Raises what Init raises: an AssertionFailed0 for a
    // cipher type with an empty key text, the AES engine's standard exceptions, std::bad_alloc.
    CSecure(int nType, BOOL bStrong, const CString& strKey);
    ~CSecure();

    CSecure(const CSecure&) = delete;
    CSecure& operator=(const CSecure&) = delete;

    // Deciphers a text of hexadecimal digits; the result ends at the first zero byte.
    CString DecryptString(const CString& strString);

protected:
    void Init();
    // Fills m_pKey from the key text; FALSE when the type has no key length or a step failed.
    BOOL DeriveKey();

    // The hash steps on the object of the current type (20, 21, 22 or 30).
    BOOL ResetHash();
    void HashBytes(int nLength, const unsigned char* pBytes);
    void HashString(const CString& str);
    // Takes the digest into pData (nLength bytes available); nLength becomes the digest size.
    BOOL GetHashValue(unsigned char* pData, int& nLength);

    // Two characters per byte, high digit first; see the source for the exact rules.
    static void HexToBytes(const char* pHex, int nHexLength, unsigned char* pBytes);

    int m_nType;
    CString m_strKey;
    SecureBlock<unsigned char> m_pKey;
    std::unique_ptr<BlockTransformation> m_pEncryptor;
    std::unique_ptr<BlockTransformation> m_pDecryptor;
    std::unique_ptr<SHA160> m_pSHA;
    std::unique_ptr<RIPEMD160> m_pMD160;
    std::unique_ptr<RSAMD5> m_pMD5;
    std::unique_ptr<CRC32> m_pCRC;
    BOOL m_bUsingEncr;
    BOOL m_bWeak;
    BOOL m_bInit;
};
