// CSecure, the string cipher: key derivation by the chain of SHA-1 digests, deciphering of
// hexadecimal texts for every selectable cipher in both modes, the hexadecimal rules, the hash
// steps, the checks and their messages, a failed derivation, and the wiping of the key.
//
// Expected values: the key bytes are derived here from the UTF-8 bytes of the key text, written
// out byte by byte, with SHA160 (checked against FIPS 180 in SHA160_test; for the key text
// "abc" the first digest is FIPS 180's own example). The cipher texts are made with the
// enciphering classes, each checked against its published values in its own test, over the
// UTF-8 bytes of the plain text with the last block filled with zero bytes.
#include <gtest/gtest.h>

#include "secure.h"

#include "AES.h"
#include "AllocationWatch.h"
#include "Blowfish.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "PublishedData.h"
#include "RC5.h"
#include "SAFER.h"
#include "Twofish.h"

#include "ErrorHandler/ExceptionCatalogue.h"

#include <functional>
#include <memory>

using namespace cryptotest;

namespace {

class SecureProbe : public CSecure
{
public:
    SecureProbe(int nType, BOOL bStrong, const CString& strKey) : CSecure(nType, bStrong, strKey) {}
    using CSecure::GetHashValue;
    using CSecure::HashBytes;
    using CSecure::HashString;
    using CSecure::HexToBytes;
    using CSecure::ResetHash;
    using CSecure::m_bInit;
    using CSecure::m_bUsingEncr;
    using CSecure::m_bWeak;
    using CSecure::m_nType;
    using CSecure::m_pCRC;
    using CSecure::m_pDecryptor;
    using CSecure::m_pEncryptor;
    using CSecure::m_pKey;
    using CSecure::m_pMD160;
    using CSecure::m_pMD5;
    using CSecure::m_pSHA;
    using CSecure::m_strKey;
};

// The key text and its UTF-8 bytes, written out here.
const wchar_t kKeyText[] = L"Schl\x00FCssel \x20AC 42";
const char kKeyUtf8[] = "Schl\xC3\xBCssel \xE2\x82\xAC 42";
// A plain text and its UTF-8 bytes.
const wchar_t kPlainText[] = L"Pa55w\x00F6rd f\x00FCr das Image";
const char kPlainUtf8[] = "Pa55w\xC3\xB6rd f\xC3\xBCr das Image";

Bytes Sha1(const Bytes& data)
{
    SHA160 sha;
    Bytes digest(20);
    sha.DigestOf(digest.data(), data.data(), static_cast<unsigned int>(data.size()));
    return digest;
}

// H1 = SHA-1 of the key text's bytes, then each next digest the SHA-1 of everything before it.
Bytes DerivedKey(const Bytes& keyText, size_t length)
{
    Bytes key = Sha1(keyText);
    while (key.size() < length) {
        const Bytes next = Sha1(key);
        key.insert(key.end(), next.begin(), next.end());
    }
    key.resize(length);
    return key;
}

std::string Encipher(const BlockTransformation& encryption, Bytes plain)
{
    const size_t b = encryption.GetBlockSize();
    plain.resize((plain.size() + b - 1) / b * b, 0);
    return ToHex(Transform(encryption, plain));
}

CString Wide(const std::string& ascii)
{
    return CString(ascii.c_str());
}

std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), s.GetLength());
}

std::wstring FromUtf8(const Bytes& bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                      nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

struct CipherCase
{
    const char* name;
    int type;
    BOOL strong;
    size_t keyBytes;
    // Builds the enciphering object the wrapper should be using from the derived key bytes
    // (the weak DES types clear some of them first).
    std::function<BlockTransformation*(Bytes& key)> encryption;
};

const CipherCase kCipherCases[] = {
    {"1 Blowfish-448", 1, TRUE, 56, [](Bytes& k) { return new BlowfishEncryption(k.data(), 56); }},
    {"2 triple DES", 2, TRUE, 24, [](Bytes& k) { return new TripleDES_Encryption(k.data()); }},
    {"3 DES-EDE", 3, TRUE, 16, [](Bytes& k) { return new DES_EDE_Encryption(k.data()); }},
    {"4 SAFER SK-128", 4, TRUE, 16, [](Bytes& k) { return new SAFER_SK128_Encryption(k.data(), k.data() + 8); }},
    {"5 IDEA", 5, TRUE, 16, [](Bytes& k) { return new IDEAEncryption(k.data()); }},
    {"6 RC5", 6, TRUE, 256, [](Bytes& k) { return new RC5Encryption(k.data()); }},
    {"7 Blowfish-448", 7, TRUE, 56, [](Bytes& k) { return new BlowfishEncryption(k.data(), 56); }},
    {"8 DES-EDE", 8, TRUE, 16, [](Bytes& k) { return new DES_EDE_Encryption(k.data()); }},
    {"9 Twofish", 9, TRUE, 16, [](Bytes& k) { return new TwofishEncryption(k.data()); }},
    {"10 MARS", 10, TRUE, 16, [](Bytes& k) { return new MARSEncryption(k.data()); }},
    {"11 AES-128", 11, TRUE, 16, [](Bytes& k) { return new AES_Encryption(k.data(), 16); }},
    {"12 AES-192", 12, TRUE, 24, [](Bytes& k) { return new AES_Encryption(k.data(), 24); }},
    {"13 AES-256", 13, TRUE, 32, [](Bytes& k) { return new AES_Encryption(k.data(), 32); }},
    {"weak 1 Blowfish-32", 1, FALSE, 4, [](Bytes& k) { return new BlowfishEncryption(k.data(), 4); }},
    {"weak 3 DES-40", 3, FALSE, 8,
     [](Bytes& k) {
         k[5] = k[6] = k[7] = 0;
         return new DESEncryption(k.data());
     }},
    {"weak 7 Blowfish-56", 7, FALSE, 7, [](Bytes& k) { return new BlowfishEncryption(k.data(), 7); }},
    {"weak 8 DES-56", 8, FALSE, 8,
     [](Bytes& k) {
         k[7] = 0;
         return new DESEncryption(k.data());
     }},
};

// Runs f and returns the family exception it raised (null when none).
std::unique_ptr<KestException::Exception> Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (KestException::Exception& e) {
        return std::unique_ptr<KestException::Exception>(e.Clone());
    }
    return nullptr;
}

void ExpectRaised(const std::function<void()>& f, const wchar_t* className, const std::wstring& message)
{
    std::unique_ptr<KestException::Exception> e = Raised(f);
    ASSERT_NE(nullptr, e) << "nothing raised, expected " << std::string(message.begin(), message.end());
    EXPECT_STREQ(className, e->GetTypeRecord().className);
    EXPECT_EQ(message, e->GetMessage());
    ASSERT_FALSE(e->GetEvents().empty());
    EXPECT_EQ(L"crypto\\secure", e->GetEvents().front().file);
}

class RecordingReporter : public KestException::ExceptionReporter
{
public:
    std::vector<std::wstring> texts;
    void LogException(KestException::Exception&, const wchar_t* text) override { texts.push_back(text ? text : L""); }
};

} // namespace

TEST(CSecure, FirstDigestIsSha1OfTheKeyText)
{
    // FIPS 180's example: SHA-1("abc"); weak type 7 keeps its first 7 bytes.
    SecureProbe secure(7, FALSE, L"abc");
    ASSERT_EQ(7u, secure.m_pKey.Count());
    EXPECT_EQ("A9993E36470681", ToHex(Bytes(secure.m_pKey.Data(), secure.m_pKey.Data() + 7)));
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", ToHex(DerivedKey(FromText("abc"), 20)));
}

TEST(CSecure, KeyBytesAreTheChainOfDigests)
{
    const Bytes keyText = FromText(kKeyUtf8);
    for (const CipherCase& c : kCipherCases) {
        SecureProbe secure(c.type, c.strong, kKeyText);
        Bytes expected = DerivedKey(keyText, c.keyBytes);
        std::unique_ptr<BlockTransformation> unused(c.encryption(expected));  // applies the weak DES clearing
        ASSERT_EQ(c.keyBytes, secure.m_pKey.Count()) << c.name;
        EXPECT_EQ(ToHex(expected), ToHex(Bytes(secure.m_pKey.Data(), secure.m_pKey.Data() + c.keyBytes))) << c.name;
        EXPECT_TRUE(secure.m_bInit) << c.name;
        EXPECT_TRUE(secure.m_bUsingEncr) << c.name;
        EXPECT_NE(nullptr, secure.m_pEncryptor) << c.name;
        EXPECT_NE(nullptr, secure.m_pDecryptor) << c.name;
        EXPECT_EQ(nullptr, secure.m_pSHA) << c.name << ": the derivation's SHA-1 object is gone";
    }
}

TEST(CSecure, DeciphersEverySelectableCipher)
{
    for (const CipherCase& c : kCipherCases) {
        Bytes key = DerivedKey(FromText(kKeyUtf8), c.keyBytes);
        std::unique_ptr<BlockTransformation> encryption(c.encryption(key));
        const std::string hex = Encipher(*encryption, FromText(kPlainUtf8));

        CSecure secure(c.type, c.strong, kKeyText);
        EXPECT_EQ(std::wstring(kPlainText), Text(secure.DecryptString(Wide(hex)))) << c.name << ", cipher text " << hex;
        // One object deciphers any number of texts.
        EXPECT_EQ(std::wstring(kPlainText), Text(secure.DecryptString(Wide(hex)))) << c.name << ", second time";
    }
}

TEST(CSecure, WeakModeTurnsOtherTypesIntoBlowfish56)
{
    Bytes key = DerivedKey(FromText(kKeyUtf8), 7);
    BlowfishEncryption blowfish(key.data(), 7);
    const std::string hex = Encipher(blowfish, FromText(kPlainUtf8));
    for (int type : {2, 4, 5, 6, 9, 10, 11, 12, 13, 0, 14, 99, -1}) {
        SecureProbe secure(type, FALSE, kKeyText);
        EXPECT_EQ(7, secure.m_nType) << "weak type " << type;
        EXPECT_EQ(7u, secure.m_pKey.Count()) << "weak type " << type;
        EXPECT_EQ(std::wstring(kPlainText), Text(secure.DecryptString(Wide(hex)))) << "weak type " << type;
    }
    for (int type : {1, 3, 7, 8, 20, 21, 22, 30}) {
        SecureProbe secure(type, FALSE, kKeyText);
        EXPECT_EQ(type, secure.m_nType) << "weak type " << type << " stays";
    }
}

TEST(CSecure, WeakAndStrongType7UseDifferentKeys)
{
    SecureProbe weak(7, FALSE, kKeyText), strong(7, TRUE, kKeyText);
    ASSERT_EQ(7u, weak.m_pKey.Count());
    ASSERT_EQ(56u, strong.m_pKey.Count());
    // The weak key is the first 7 bytes of H1, the strong one H1 | H2 | H3 cut to 56 bytes.
    EXPECT_TRUE(std::equal(weak.m_pKey.Data(), weak.m_pKey.Data() + 7, strong.m_pKey.Data()));

    Bytes key = DerivedKey(FromText(kKeyUtf8), 7);
    BlowfishEncryption weakCipher(key.data(), 7);
    const std::string hex = Encipher(weakCipher, FromText(kPlainUtf8));
    EXPECT_EQ(std::wstring(kPlainText), Text(weak.DecryptString(Wide(hex))));
    EXPECT_NE(std::wstring(kPlainText), Text(strong.DecryptString(Wide(hex))));
}

TEST(CSecure, LongKeysTakeWholeDigestsAndPartOfTheLast)
{
    const Bytes keyText = FromText(kKeyUtf8);
    const Bytes h1 = Sha1(keyText);
    // Type 13: H1 and the first 12 bytes of H2.
    SecureProbe aes(13, TRUE, kKeyText);
    ASSERT_EQ(32u, aes.m_pKey.Count());
    const Bytes h2 = Sha1(h1);
    Bytes expected = h1;
    expected.insert(expected.end(), h2.begin(), h2.begin() + 12);
    EXPECT_EQ(ToHex(expected), ToHex(Bytes(aes.m_pKey.Data(), aes.m_pKey.Data() + 32)));

    // Type 6: H1 ... H12 and 16 bytes of H13.
    SecureProbe rc5(6, TRUE, kKeyText);
    ASSERT_EQ(256u, rc5.m_pKey.Count());
    Bytes chain = h1;
    for (int i = 2; i <= 13; i++) {
        const Bytes next = Sha1(chain);
        chain.insert(chain.end(), next.begin(), next.end());
    }
    ASSERT_EQ(260u, chain.size());
    EXPECT_EQ(ToHex(Bytes(chain.begin(), chain.begin() + 256)), ToHex(Bytes(rc5.m_pKey.Data(), rc5.m_pKey.Data() + 256)));
}

TEST(CSecure, HexDigitRules)
{
    struct
    {
        const char* hex;
        const char* bytes;  // the converted bytes and the zero byte after them
    } cases[] = {
        {"0aF9", "0AF900"},
        {"AbCdEf", "ABCDEF00"},
        {"ABC", "ABC000"},          // an odd length takes the terminating zero as the last digit
        {"1G", "1000"},             // anything that is not a digit counts as 0
        {"z7 -", "070000"},
        {"\xB0\xB5", "0500"},       // the top bit is dropped first: 0xB0 is '0', 0xB5 is '5'
        {"\xC1\xC6", "AF00"},       // 0xC1 is 'A', 0xC6 is 'F'
        {"\xE7\xFA", "0000"},       // 'g' and 'z' once the top bit is gone
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(strlen(c.hex));
        Bytes out((n + 1) / 2 + 1, 0xEE);
        SecureProbe::HexToBytes(c.hex, n, out.data());
        EXPECT_EQ(c.bytes, ToHex(out)) << "hex text of " << n << " characters";
    }
}

TEST(CSecure, HexTextLengthsAndCase)
{
    Bytes key = DerivedKey(FromText(kKeyUtf8), 7);
    BlowfishEncryption encryption(key.data(), 7);
    BlowfishDecryption decryption(key.data(), 7);
    CSecure secure(7, FALSE, kKeyText);

    // 16 digits with an 8-byte block are one block, read up to the zero byte after it.
    const std::string one = Encipher(encryption, FromText("ABCDEFGH"));
    ASSERT_EQ(16u, one.size());
    EXPECT_EQ(L"ABCDEFGH", Text(secure.DecryptString(Wide(one))));

    // 17 digits give two blocks; the ninth byte takes its low digit from the terminating zero.
    Bytes second = FromHex("5000000000000000");
    second = Transform(decryption, second);
    Bytes expected = FromText("ABCDEFGH");
    for (unsigned char b : second) {
        if (b == 0)
            break;
        expected.push_back(b);
    }
    EXPECT_EQ(FromUtf8(expected), Text(secure.DecryptString(Wide(one + "5"))));
    EXPECT_EQ(Text(secure.DecryptString(Wide(one + "5000000000000000"))), Text(secure.DecryptString(Wide(one + "5"))));

    // Upper and lower case digits give the same bytes.
    const std::string text = Encipher(encryption, FromText(kPlainUtf8));
    std::string lower = text;
    for (char& ch : lower)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    ASSERT_NE(text, lower);
    EXPECT_EQ(std::wstring(kPlainText), Text(secure.DecryptString(Wide(lower))));
}

TEST(CSecure, ZeroByteEndsTheText)
{
    Bytes key = DerivedKey(FromText(kKeyUtf8), 16);
    AES_Encryption encryption(key.data(), 16);
    Bytes plain = FromText("abc");
    plain.push_back(0);
    const Bytes rest = FromText("defghijklmnopqrstuvwxyz");
    plain.insert(plain.end(), rest.begin(), rest.end());
    CSecure secure(11, TRUE, kKeyText);
    EXPECT_EQ(L"abc", Text(secure.DecryptString(Wide(Encipher(encryption, plain)))));
}

TEST(CSecure, ChecksRaiseWithTheirConditions)
{
    ExpectRaised([] { CSecure(7, FALSE, L"key").DecryptString(L""); }, L"PreconditionFailed0",
                 L"precondition failed for expression '!strString.IsEmpty()'");
    // An unknown type in strong mode builds nothing and refuses to decipher.
    ExpectRaised(
        [] {
            SecureProbe secure(99, TRUE, L"key");
            EXPECT_FALSE(secure.m_bUsingEncr);
            EXPECT_TRUE(secure.m_bInit);
            EXPECT_EQ(nullptr, secure.m_pDecryptor);
            EXPECT_TRUE(secure.m_pKey.IsEmpty());
            secure.DecryptString(L"00");
        },
        L"AssertionFailed0", L"assertion violation for expression 'm_bUsingEncr == TRUE && !m_strKey.IsEmpty()'");
    // A hash type deciphers nothing either.
    ExpectRaised([] { CSecure(20, TRUE, L"key").DecryptString(L"00"); }, L"AssertionFailed0",
                 L"assertion violation for expression 'm_bUsingEncr == TRUE && !m_strKey.IsEmpty()'");
    // A cipher type needs a key text.
    for (int type : {1, 7, 11, 13}) {
        ExpectRaised([type] { CSecure secure(type, TRUE, L""); }, L"AssertionFailed0",
                     L"assertion violation for expression 'm_bUsingEncr == FALSE || !m_strKey.IsEmpty()'");
    }
    ExpectRaised([] { CSecure secure(2, FALSE, L""); }, L"AssertionFailed0",
                 L"assertion violation for expression 'm_bUsingEncr == FALSE || !m_strKey.IsEmpty()'");
    // A hash type does not.
    EXPECT_NO_THROW(CSecure(30, TRUE, L""));
}

TEST(CSecure, HashStepsGiveThePublishedDigests)
{
    struct
    {
        int type;
        const wchar_t* text;
        const char* digest;
        int size;
        bool clears;
    } cases[] = {
        {20, L"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D", 20, true},
        {21, L"abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", 20, true},
        {22, L"abc", "900150983CD24FB0D6963F7D28E17F72", 16, true},
        {30, L"123456789", "2639F4CB", 4, false},
    };
    for (const auto& c : cases) {
        SecureProbe secure(c.type, TRUE, L"");
        EXPECT_FALSE(secure.m_bUsingEncr);
        EXPECT_TRUE(secure.m_bInit);
        secure.HashString(c.text);
        Bytes buffer(32, 0xAA);
        int length = static_cast<int>(buffer.size());
        EXPECT_TRUE(secure.GetHashValue(buffer.data(), length)) << "type " << c.type;
        EXPECT_EQ(c.size, length) << "type " << c.type;
        EXPECT_EQ(c.digest, ToHex(Bytes(buffer.begin(), buffer.begin() + c.size))) << "type " << c.type;
        // The rest of the buffer is cleared, except for the CRC.
        const Bytes rest(buffer.begin() + c.size, buffer.end());
        EXPECT_EQ(ToHex(Bytes(rest.size(), c.clears ? 0x00 : 0xAA)), ToHex(rest)) << "type " << c.type;

        // The object restarted: the same text in pieces gives the same digest.
        EXPECT_TRUE(secure.ResetHash());
        const std::string ascii(c.text, c.text + wcslen(c.text));
        secure.HashBytes(1, reinterpret_cast<const unsigned char*>(ascii.data()));
        secure.HashBytes(0, nullptr);
        secure.HashBytes(static_cast<int>(ascii.size()) - 1, reinterpret_cast<const unsigned char*>(ascii.data()) + 1);
        length = 32;
        EXPECT_TRUE(secure.GetHashValue(buffer.data(), length));
        EXPECT_EQ(c.digest, ToHex(Bytes(buffer.begin(), buffer.begin() + c.size))) << "type " << c.type << " in pieces";
    }
}

TEST(CSecure, HashStepChecks)
{
    unsigned char buffer[32];
    SecureProbe sha(20, TRUE, L"");
    ExpectRaised([&] { int n = 20; sha.GetHashValue(nullptr, n); }, L"PreconditionFailed0",
                 L"precondition failed for expression 'pData != NULL'");
    ExpectRaised([&] { int n = 0; sha.GetHashValue(buffer, n); }, L"PreconditionFailed0",
                 L"precondition failed for expression 'nLength > 0'");

    struct
    {
        int type;
        int length;
        const wchar_t* expression;
    } tooSmall[] = {
        {20, 19, L"nLength >= SHA_HASH_OUTPUT_BITS /BITS_IN_BYTE"},
        {21, 19, L"nLength >= MD160_HASH_OUTPUT_BITS / BITS_IN_BYTE"},
        {22, 15, L"nLength >= MD5_HASH_OUTPUT_BITS / BITS_IN_BYTE"},
        {30, 3, L"nLength >= CRC_OUTPUT_BITS / BITS_IN_BYTE"},
    };
    for (const auto& c : tooSmall) {
        SecureProbe secure(c.type, TRUE, L"");
        ExpectRaised([&] { int n = c.length; secure.GetHashValue(buffer, n); }, L"AssertionFailed0",
                     std::wstring(L"assertion violation for expression '") + c.expression + L"'");
    }

    struct
    {
        int type;
        const wchar_t* expression;
    } missing[] = {{20, L"m_pSHA"}, {21, L"m_pMD160"}, {22, L"m_pMD5"}, {30, L"m_pCRC"}};
    for (const auto& c : missing) {
        SecureProbe secure(c.type, TRUE, L"");
        secure.m_pSHA.reset();
        secure.m_pMD160.reset();
        secure.m_pMD5.reset();
        secure.m_pCRC.reset();
        ExpectRaised([&] { int n = 32; secure.GetHashValue(buffer, n); }, L"AssertionFailed0",
                     std::wstring(L"assertion violation for expression '") + c.expression + L"'");
    }

    // A cipher type has no hash steps.
    SecureProbe cipher(7, FALSE, L"key");
    EXPECT_FALSE(cipher.ResetHash());
    int n = 32;
    memset(buffer, 0x33, sizeof(buffer));
    EXPECT_FALSE(cipher.GetHashValue(buffer, n));
    EXPECT_EQ(32, n);
    EXPECT_EQ(0x33, buffer[0]);
}

TEST(CSecure, FailedDerivationIsReportedAndLeavesNothingToDecipherWith)
{
    Bytes key = DerivedKey(FromText(kKeyUtf8), 56);
    BlowfishEncryption encryption(key.data(), 56);
    const std::string hex = Encipher(encryption, FromText(kPlainUtf8));

    RecordingReporter reporter;
    KestException::SetProcessReporter(&reporter);
    int reported = 0, raised = 0;
    bool completed = false;
    for (int skip = 0; skip < 400 && !completed; skip++) {
        reporter.texts.clear();
        std::unique_ptr<SecureProbe> secure;
        FailAllocationAfter(skip);
        try {
            secure.reset(new SecureProbe(7, TRUE, kKeyText));
        } catch (const std::bad_alloc&) {
            DisarmAllocationFailure();
            raised++;
            continue;
        }
        const bool failed = DisarmAllocationFailure();
        if (!failed) {
            // Every allocation succeeded: the wrapper works.
            completed = true;
            EXPECT_TRUE(reporter.texts.empty());
            EXPECT_EQ(std::wstring(kPlainText), Text(secure->DecryptString(Wide(hex))));
            continue;
        }
        // A failure inside the derivation: reported, and no partial key is left to decipher with.
        ASSERT_EQ(1u, reporter.texts.size()) << "allocation " << skip << " failed without a report";
        const std::wstring& text = reporter.texts[0];
        EXPECT_EQ(0u, text.find(L"crypto\\secure(")) << std::string(text.begin(), text.end());
        EXPECT_NE(std::wstring::npos, text.find(L") unexpected failure")) << std::string(text.begin(), text.end());
        EXPECT_FALSE(secure->m_bInit) << "allocation " << skip;
        EXPECT_TRUE(secure->m_pKey.IsEmpty()) << "allocation " << skip;
        EXPECT_EQ(nullptr, secure->m_pDecryptor) << "allocation " << skip;
        EXPECT_EQ(nullptr, secure->m_pSHA) << "allocation " << skip;
        EXPECT_EQ(7, secure->m_nType) << "allocation " << skip << ": type code not restored";
        ExpectRaised([&] { secure->DecryptString(Wide(hex)); }, L"AssertionFailed0",
                     L"assertion violation for expression 'm_bInit == TRUE'");
        reported++;
    }
    KestException::SetProcessReporter(nullptr);
    EXPECT_TRUE(completed);
    EXPECT_GT(reported, 3) << "allocations inside the derivation";
    EXPECT_GT(raised, 0) << "allocations outside the derivation";
}

TEST(CSecure, KeyBytesAndKeyTextAreWipedOnDestruction)
{
    const CString keyText = L"a key text long enough to live on the heap";
    std::unique_ptr<SecureProbe> secure(new SecureProbe(1, TRUE, keyText));
    const uintptr_t keyBytes = AllocationWatch::AddressOf(secure->m_pKey.Data());
    const size_t keyLength = secure->m_pKey.Count();
    const uintptr_t text = AllocationWatch::AddressOf(secure->m_strKey.GetString());
    const size_t textBytes = secure->m_strKey.GetLength() * sizeof(wchar_t);
    ASSERT_EQ(56u, keyLength);

    AllocationWatch watch;
    secure.reset();
    watch.Stop();
    const ReleasedBlock* key = watch.Find(keyBytes);
    ASSERT_NE(nullptr, key) << "key bytes not released";
    EXPECT_TRUE(key->AllZero()) << "key byte " << key->firstNonZero << " still set";
    const ReleasedBlock* textBlock = watch.Find(text);
    ASSERT_NE(nullptr, textBlock) << "key text not released";
    EXPECT_GE(textBlock->firstNonZero, textBytes) << "key text still readable";
}
