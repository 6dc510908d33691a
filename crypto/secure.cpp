// Turns a key text into cipher key bytes, builds the engines for the chosen type and deciphers
// hexadecimal texts with them. The constructor settles the type and stores the key text, then Init
// calls DeriveKey and creates the engines from m_pKey. DeriveKey borrows the hash steps by
// switching m_nType to SHA-1 for a while, because those steps choose their object by that member.
// DecryptString converts the digits to bytes, deciphers block by block and turns the bytes up to
// the first zero back into text. It depends on the state that Init leaves in m_bInit, m_bUsingEncr
// and m_pDecryptor.
#define KEST_THIS_FILE L"..\\crypto\\secure"
#include "secure.h"

#include "AES.h"
#include "Blowfish.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "RC5.h"
#include "SAFER.h"
#include "Twofish.h"

#include "ErrorHandler/ExceptionCatalogue.h"

#include <cstring>

namespace {

// The UTF-8 bytes of a text, without a terminating zero, in a buffer that is wiped afterwards.
SecureBlock<unsigned char> ToUtf8(const CString& text)
{
    if (text.IsEmpty())
        return SecureBlock<unsigned char>();
    // The first call only measures. Passing the length instead of -1 keeps a terminating zero out
    // of the count, which matters because these bytes are hashed. A failed conversion gives size 0
    // and so an empty block.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    SecureBlock<unsigned char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), reinterpret_cast<char*>(bytes.Data()), size,
                            nullptr, nullptr);
    }
    return bytes;
}

CString FromUtf8(const unsigned char* bytes, int length)
{
    CString text;
    if (length <= 0)
        return text;
    const char* source = reinterpret_cast<const char*>(bytes);
    const int size = MultiByteToWideChar(CP_UTF8, 0, source, length, nullptr, 0);
    if (size > 0) {
        // GetBuffer makes room for size characters, and ReleaseBuffer(size) sets the length
        // explicitly instead of searching for a zero. If measuring fails, the text stays empty.
        LPWSTR buffer = text.GetBuffer(size);
        MultiByteToWideChar(CP_UTF8, 0, source, length, buffer, size);
        text.ReleaseBuffer(size);
    }
    return text;
}

// The value of one hexadecimal digit; the top bit is dropped first and anything that is then not
// a digit counts as 0.
unsigned char HexValue(char c)
{
    // With the top bit dropped, 0xB5 becomes 0x35, the character '5', and counts as 5.
    const unsigned char ch = static_cast<unsigned char>(c) & 0x7F;
    if (ch >= '0' && ch <= '9')
        return static_cast<unsigned char>(ch - '0');
    if (ch >= 'A' && ch <= 'F')
        return static_cast<unsigned char>(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f')
        return static_cast<unsigned char>(ch - 'a' + 10);
    return 0;
}

} // namespace

CSecure::CSecure(int nType, BOOL bStrong, const CString& strKey)
    : m_nType(nType), m_bUsingEncr(FALSE), m_bWeak(bStrong == 0), m_bInit(FALSE)
{
    // Only the listed types have a weak form. Others are replaced before Init runs, so a weak
    // TYPE_AES256 object really works as 7-byte Blowfish, and m_nType no longer shows the
    // requested code.
    if (m_bWeak) {
        switch (m_nType) {
        case TYPE_BLOWFISH:
        case TYPE_DES_EDE:
        case TYPE_BLOWFISH_7:
        case TYPE_DES_EDE_8:
        case TYPE_SHA:
        case TYPE_RIPEMD160:
        case TYPE_MD5:
        case TYPE_CRC32:
            break;
        default:
            m_nType = TYPE_BLOWFISH_7;
            break;
        }
    }
    // Must come before Init, since DeriveKey reads the key text from this member.
    m_strKey = strKey;
    try {
        Init();
    } catch (...) {
        // The destructor does not run for an object whose constructor fails.
        m_pKey.Release();
        if (!m_strKey.IsEmpty()) {
            // GetLength counts characters, hence the factor sizeof(wchar_t); ReleaseBuffer(0) then
            // sets the text's length to zero.
            WipeMemory(m_strKey.GetBuffer(), m_strKey.GetLength() * sizeof(wchar_t));
            m_strKey.ReleaseBuffer(0);
        }
        throw;
    }
}

CSecure::~CSecure()
{
    // The smart pointers and m_pKey would also clean up by themselves. The key text is a plain
    // CString, so its wiping has to be written out here.
    m_pSHA.reset();
    m_pMD160.reset();
    m_pMD5.reset();
    m_pCRC.reset();
    m_pKey.Release();
    m_pDecryptor.reset();
    m_pEncryptor.reset();
    if (!m_strKey.IsEmpty()) {
        WipeMemory(m_strKey.GetBuffer(), m_strKey.GetLength() * sizeof(wchar_t));
        m_strKey.ReleaseBuffer(0);
    }
}

void CSecure::Init()
{
    // The cipher codes must stay one unbroken range from TYPE_BLOWFISH to TYPE_AES256. A new
    // cipher code outside it would get no derived key.
    m_bUsingEncr = (m_nType >= TYPE_BLOWFISH && m_nType <= TYPE_AES256) ? TRUE : FALSE;
    KEST_ASSERT(m_bUsingEncr == FALSE || !m_strKey.IsEmpty());

    if (m_bUsingEncr) {
        if (!DeriveKey()) {
            // Without the whole key nothing may be deciphered: a partial key would give
            // wrong texts without an error.
            m_pKey.Release();
            m_bInit = FALSE;
            return;
        }
    }
    m_bInit = TRUE;

    // Null for the hash types, whose cases do not touch it. For ciphers it points into m_pKey, so
    // the block must not be resized while the engines are being built.
    unsigned char* key = m_pKey.Data();
    switch (m_nType) {
    case TYPE_BLOWFISH:
    case TYPE_BLOWFISH_7: {
        // These byte counts have to match the bits chosen in DeriveKey: 448 bits are 56 bytes, 32
        // are 4 and 56 are 7. A larger length here would read past the end of m_pKey.
        const unsigned int length = !m_bWeak ? 56 : (m_nType == TYPE_BLOWFISH ? 4 : 7);
        m_pEncryptor.reset(new BlowfishEncryption(key, length));
        m_pDecryptor.reset(new BlowfishDecryption(key, length));
        break;
    }
    case TYPE_TRIPLEDES:
        m_pEncryptor.reset(new TripleDES_Encryption(key));
        m_pDecryptor.reset(new TripleDES_Decryption(key));
        break;
    case TYPE_DES_EDE:
    case TYPE_DES_EDE_8:
        if (m_bWeak) {
            // Weak DES keys: 40 or 56 of the derived bits.
            if (m_nType == TYPE_DES_EDE)
                key[5] = key[6] = 0;
            // The bytes are cleared before either engine is built, so both see the same key.
            // TYPE_DES_EDE keeps bytes 0 to 4, TYPE_DES_EDE_8 bytes 0 to 6.
            key[7] = 0;
            m_pEncryptor.reset(new DESEncryption(key));
            m_pDecryptor.reset(new DESDecryption(key));
        } else {
            m_pEncryptor.reset(new DES_EDE_Encryption(key));
            m_pDecryptor.reset(new DES_EDE_Decryption(key));
        }
        break;
    case TYPE_SAFER:
        // The 16 derived bytes are passed as two halves of 8.
        m_pEncryptor.reset(new SAFER_SK128_Encryption(key, key + 8));
        m_pDecryptor.reset(new SAFER_SK128_Decryption(key, key + 8));
        break;
    case TYPE_IDEA:
        m_pEncryptor.reset(new IDEAEncryption(key));
        m_pDecryptor.reset(new IDEADecryption(key));
        break;
    case TYPE_RC5:
        m_pEncryptor.reset(new RC5Encryption(key));
        m_pDecryptor.reset(new RC5Decryption(key));
        break;
    case TYPE_TWOFISH:
        m_pEncryptor.reset(new TwofishEncryption(key));
        m_pDecryptor.reset(new TwofishDecryption(key));
        break;
    case TYPE_MARS:
        m_pEncryptor.reset(new MARSEncryption(key));
        m_pDecryptor.reset(new MARSDecryption(key));
        break;
    case TYPE_AES128:
    case TYPE_AES192:
    case TYPE_AES256: {
        // As with Blowfish, the length must agree with DeriveKey, which supplies 128, 192 or 256
        // bits for these types.
        const unsigned int length = m_nType == TYPE_AES128 ? 16 : (m_nType == TYPE_AES192 ? 24 : 32);
        m_pEncryptor.reset(new AES_Encryption(key, length));
        m_pDecryptor.reset(new AES_Decryption(key, length));
        break;
    }
    case TYPE_SHA:
        m_pSHA.reset(new SHA160);
        break;
    case TYPE_RIPEMD160:
        m_pMD160.reset(new RIPEMD160);
        break;
    case TYPE_MD5:
        m_pMD5.reset(new RSAMD5);
        break;
    case TYPE_CRC32:
        m_pCRC.reset(new CRC32);
        break;
    // In strong mode an unknown code such as 14 ends here without an engine. Because m_bUsingEncr
    // is then FALSE, DecryptString refuses to work with the object.
    default:
        break;
    }
}

BOOL CSecure::DeriveKey()
{
    KEST_ASSERT(m_bUsingEncr == TRUE && !m_strKey.IsEmpty());

    int nBits = 0;
    if (!m_bWeak) {
        switch (m_nType) {
        case TYPE_BLOWFISH:
        case TYPE_BLOWFISH_7: nBits = 448; break;
        case TYPE_TRIPLEDES:
        case TYPE_AES192: nBits = 192; break;
        case TYPE_RC5: nBits = 2048; break;
        case TYPE_AES256: nBits = 256; break;
        // Covers both two-key triple DES codes, SAFER, IDEA, Twofish, MARS and AES-128.
        default: nBits = 128; break;
        }
    } else {
        switch (m_nType) {
        case TYPE_BLOWFISH: nBits = 32; break;
        case TYPE_DES_EDE:
        case TYPE_DES_EDE_8: nBits = 64; break;
        case TYPE_BLOWFISH_7: nBits = 56; break;
        default: return FALSE;
        }
    }

    // The hash steps work on the type code: SHA-1 for the length of the derivation.
    const int nType = m_nType;
    // HashString, HashBytes, ResetHash and GetHashValue all switch on m_nType, so without this
    // change they would find a cipher code and do nothing.
    m_nType = TYPE_SHA;
    m_pSHA.reset(new SHA160);
    BOOL bDerived = FALSE;
    const int nGuardLine = __LINE__;
    try {
        SecureBlock<unsigned char> digest(SHA160::DIGESTSIZE);
        int nLength = static_cast<int>(digest.Count());

        // H1 from the key text, then each further digest from all the key bytes before it.
        HashString(m_strKey);
        GetHashValue(digest.Data(), nLength);
        const int nBytes = nBits / BITS_IN_BYTE;
        m_pKey.Resize(nBytes);
        // Each pass appends one digest, and the last copies only what is missing. For 448 bits,
        // passes 1 and 2 copy 20 bytes each and pass 3 copies 56 - 40 = 16. For 128 bits the first
        // pass copies 16 bytes and stops. A full copy always fits, as it happens only when nBits
        // is at least 160 * i.
        for (int i = 1;; i++) {
            const int offset = SHA160::DIGESTSIZE * (i - 1);
            if (nBits < SHA_HASH_OUTPUT_BITS * i) {
                std::memcpy(m_pKey.Data() + offset, digest.Data(), nBytes - offset);
                break;
            }
            std::memcpy(m_pKey.Data() + offset, digest.Data(), SHA160::DIGESTSIZE);
            // Each digest starts from a fresh state and covers the whole key so far, 20 * i bytes,
            // not just the latest digest.
            ResetHash();
            HashBytes(SHA160::DIGESTSIZE * i, m_pKey.Data());
            // GetHashValue overwrites nLength with the digest size, so the available space is set
            // again before each call.
            nLength = static_cast<int>(digest.Count());
            GetHashValue(digest.Data(), nLength);
        }
        bDerived = TRUE;
    } catch (KestException::Exception& e) {
        KestException::ReportUnexpectedFailure(e, KEST_THIS_FILE, nGuardLine, __LINE__);
    } catch (...) {
        try {
            KestException::UnhandledException e;
            KestException::ReportUnexpectedFailure(e, KEST_THIS_FILE, nGuardLine, __LINE__);
        } catch (...) {
            // Without memory even the report is lost; the derivation has failed all the same.
        }
    }
    // The type must be back before returning, because Init next switches on it to choose the
    // engine.
    m_pSHA.reset();
    m_nType = nType;
    return bDerived;
}

BOOL CSecure::ResetHash()
{
    switch (m_nType) {
    case TYPE_SHA:
        m_pSHA.reset();
        m_pSHA.reset(new SHA160);
        return TRUE;
    case TYPE_RIPEMD160:
        m_pMD160.reset();
        m_pMD160.reset(new RIPEMD160);
        return TRUE;
    case TYPE_MD5:
        m_pMD5.reset();
        m_pMD5.reset(new RSAMD5);
        return TRUE;
    case TYPE_CRC32:
        // An existing CRC object is restarted in place, whereas the other hashes are replaced by
        // new objects.
        if (m_pCRC)
            m_pCRC->Restart();
        else
            m_pCRC.reset(new CRC32);
        return TRUE;
    default:
        return FALSE;
    }
}

void CSecure::HashBytes(int nLength, const unsigned char* pBytes)
{
    // Also covers an empty SecureBlock, whose Data() is null. Successive calls add to the same
    // digest until ResetHash starts a new one.
    if (nLength <= 0)
        return;
    HashModule* hash = nullptr;
    switch (m_nType) {
    case TYPE_SHA: hash = m_pSHA.get(); break;
    case TYPE_RIPEMD160: hash = m_pMD160.get(); break;
    case TYPE_MD5: hash = m_pMD5.get(); break;
    case TYPE_CRC32: hash = m_pCRC.get(); break;
    default: break;
    }
    if (hash)
        hash->AddData(pBytes, static_cast<unsigned int>(nLength));
}

void CSecure::HashString(const CString& str)
{
    // Discards anything hashed before, so the digest covers this text alone. An empty text adds no
    // bytes and leaves the fresh state.
    ResetHash();
    const SecureBlock<unsigned char> bytes = ToUtf8(str);
    HashBytes(static_cast<int>(bytes.Count()), bytes.Data());
}

BOOL CSecure::GetHashValue(unsigned char* pData, int& nLength)
{
    KEST_PRECONDITION(pData != NULL);
    KEST_PRECONDITION(nLength > 0);

    // On entry nLength is the room in pData, on return the digest size. The SHA, RIPEMD and MD5
    // cases clear the whole room first, not just the digest's part. A type that is no hash returns
    // FALSE and leaves both arguments unchanged.
    switch (m_nType) {
    case TYPE_SHA:
        KEST_ASSERT(m_pSHA);
        KEST_ASSERT(nLength >= SHA_HASH_OUTPUT_BITS /BITS_IN_BYTE);
        std::memset(pData, 0, nLength);
        m_pSHA->TakeDigest(pData);
        nLength = SHA160::DIGESTSIZE;
        return TRUE;
    case TYPE_RIPEMD160:
        KEST_ASSERT(m_pMD160);
        KEST_ASSERT(nLength >= MD160_HASH_OUTPUT_BITS / BITS_IN_BYTE);
        std::memset(pData, 0, nLength);
        m_pMD160->TakeDigest(pData);
        nLength = RIPEMD160::DIGESTSIZE;
        return TRUE;
    case TYPE_MD5:
        KEST_ASSERT(m_pMD5);
        KEST_ASSERT(nLength >= MD5_HASH_OUTPUT_BITS / BITS_IN_BYTE);
        std::memset(pData, 0, nLength);
        m_pMD5->TakeDigest(pData);
        nLength = RSAMD5::DIGESTSIZE;
        return TRUE;
    case TYPE_CRC32:
        KEST_ASSERT(m_pCRC);
        KEST_ASSERT(nLength >= CRC_OUTPUT_BITS / BITS_IN_BYTE);
        m_pCRC->TakeDigest(pData);
        nLength = CRC32::DIGESTSIZE;
        return TRUE;
    default:
        return FALSE;
    }
}

// Each pair of characters gives one byte, high digit first. The digits 0-9, A-F and a-f count
// with their value and every other character as 0 (after its top bit is dropped); an odd length
// takes the terminating zero as the last digit. A zero byte follows the converted bytes, so
// pBytes must hold (nHexLength + 1) / 2 + 1 bytes.
void CSecure::HexToBytes(const char* pHex, int nHexLength, unsigned char* pBytes)
{
    // For "4A7" the loop writes 0x4A and 0x70 and the closing zero follows, which makes three
    // bytes.
    int out = 0;
    for (int i = 0; i < nHexLength; i += 2) {
        const unsigned char high = HexValue(pHex[i]);
        // The bound is tested because the digits come from ToUtf8, whose buffer has no terminating
        // zero to read.
        const unsigned char low = i + 1 < nHexLength ? HexValue(pHex[i + 1]) : 0;
        pBytes[out++] = static_cast<unsigned char>((high << 4) | low);
    }
    pBytes[out] = 0;
}

CString CSecure::DecryptString(const CString& strString)
{
    KEST_PRECONDITION(!strString.IsEmpty());
    KEST_ASSERT(m_bInit == TRUE);
    KEST_ASSERT(m_bUsingEncr == TRUE && !m_strKey.IsEmpty());
    KEST_ASSERT(m_pDecryptor);

    const SecureBlock<unsigned char> hex = ToUtf8(strString);
    const int n = static_cast<int>(hex.Count());
    const int b = static_cast<int>(m_pDecryptor->GetBlockSize());

    // Whole blocks for the converted bytes, and one zero byte more.
    const int q = (n / 2) / b;
    // A partly filled last block counts as a whole one. With 8-byte blocks, 40 digits are 20
    // bytes: q is 2, 32 is less than 40, so there are 3 blocks and a buffer of 25 bytes. With 32
    // digits there are 2 blocks and 17 bytes, just enough for HexToBytes and its closing zero.
    const int blocks = q + (2 * b * q < n ? 1 : 0);
    SecureBlock<unsigned char> buffer(static_cast<size_t>(blocks) * b + 1);
    HexToBytes(reinterpret_cast<const char*>(hex.Data()), n, buffer.Data());

    // Blocks are deciphered independently, with no chaining value passed between them.
    for (int i = 0; i < blocks; i++)
        m_pDecryptor->TransformBlockInPlace(buffer.Data() + i * b);

    // The loop never touches the extra byte after the last block, so strlen stops inside the
    // buffer even if the text fills its blocks completely. A 5-byte text in an 8-byte block ends
    // at the first of its three filling zeros.
    const int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(buffer.Data())));
    return FromUtf8(buffer.Data(), length);
}
