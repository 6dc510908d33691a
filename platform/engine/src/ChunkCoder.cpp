// Compression and encryption of stored chunks.
#include "ChunkCoder.h"
#include "Deflate.h"
#include "VyxEngineCodes.h"

#include "AES.h"
#include "Blowfish.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "RC5.h"
#include "SAFER.h"
#include "Twofish.h"

#include <bcrypt.h>

#include <cmath>
#include <string.h>

namespace vyxeng {

namespace {

// Turns plain chunks into their stored form and back. Setup stretches the secret into a master key
// with PBKDF2, and Derive makes the key check, the cipher key and the MAC key from it. Encode
// deflates first, then enciphers, then tags; Decode goes the other way and compares the tag before
// it deciphers. ForNewSession and ForStoredSession run Setup when the session has a method and
// hand out a coder only on success, so Encode and Decode find keys, ciphers and block size in
// place.
const DWORD kTagSize = 32;
const DWORD kMasterSize = 32;
const int kDeflateLevel = 1;  // fast: backups are read far more often than they are shrunk further
// An object's first chunk is deflated whole only when one of a few samples of it shrinks: data
// that does not shrink (media, archives, enciphered files) costs a sixteenth of a chunk's deflate.
const DWORD kSample = 16 * 1024;
const DWORD kSamples = 4;
// A smaller first chunk is deflated unless its bytes, coded by their counts alone, would keep
// this share of their size: then deflate's codes gain nothing worth a deflate, and only repeats
// could (a chunk that shrinks by repeats alone is stored as it is: correct, larger). Counting the
// bytes costs a small part of a deflate of noise, the small files of media, archives and ciphers.
const double kNoiseShare = 0.97;
// The labels keep the three values derived from one master key apart. They are part of the stored
// format: with another text, sessions already written would fail their key check or their tags.
const char kKeyLabel[] = "vyx chunk cipher key";
const char kMacLabel[] = "vyx chunk mac key";
const char kCheckLabel[] = "vyx key check";

struct Method
{
    int mode;
    const wchar_t* name;
    // How many bytes Setup derives for the cipher key; it must cover what MakeCiphers reads for
    // the same mode.
    unsigned int keyBytes;
};

const Method kMethods[] = {
    {1, L"Blowfish", 56},     {2, L"Triple DES", 24}, {3, L"DES", 8},       {4, L"SAFER SK-128", 16},
    {5, L"IDEA", 16},         {6, L"RC5", RC5Base::KEYLENGTH},            {7, L"Twofish", 16},
    {8, L"MARS", 16},         {9, L"AES 128-bit", 16}, {10, L"AES 192-bit", 24}, {11, L"AES 256-bit", 32},
};

// Gives a pointer into the static table, or nullptr for a mode not in it. Mode 0, no encryption,
// is not in it either, so callers handle 0 first.
const Method* FindMethod(int mode)
{
    for (const Method& m : kMethods)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

// Builds both directions from one key. The mode must have passed FindMethod, and key must hold the
// keyBytes of its row, as most constructors here take no length to check against.
void MakeCiphers(int mode, const BYTE* key, std::unique_ptr<BlockTransformation>& e,
                 std::unique_ptr<BlockTransformation>& d)
{
    switch (mode) {
    case 1:
        e.reset(new BlowfishEncryption(key, 56));
        d.reset(new BlowfishDecryption(key, 56));
        break;
    case 2:
        e.reset(new TripleDES_Encryption(key));
        d.reset(new TripleDES_Decryption(key));
        break;
    case 3:
        e.reset(new DESEncryption(key));
        d.reset(new DESDecryption(key));
        break;
    case 4:
        // The 16 derived bytes are handed over as two halves of 8.
        e.reset(new SAFER_SK128_Encryption(key, key + 8));
        d.reset(new SAFER_SK128_Decryption(key, key + 8));
        break;
    case 5:
        e.reset(new IDEAEncryption(key));
        d.reset(new IDEADecryption(key));
        break;
    case 6:
        e.reset(new RC5Encryption(key));
        d.reset(new RC5Decryption(key));
        break;
    case 7:
        e.reset(new TwofishEncryption(key));
        d.reset(new TwofishDecryption(key));
        break;
    case 8:
        e.reset(new MARSEncryption(key));
        d.reset(new MARSDecryption(key));
        break;
    // Only modes 9, 10 and 11 get here, because Setup has looked the mode up; a new row in
    // kMethods needs its own case, or it would be built as AES with 32 bytes.
    default: {
        const unsigned int length = mode == 9 ? 16 : mode == 10 ? 24 : 32;
        e.reset(new AES_Encryption(key, length));
        d.reset(new AES_Decryption(key, length));
        break;
    }
    }
}

// One HMAC-SHA-256 over a few pieces.
struct Piece
{
    const void* data;
    ULONG size;
};

// Hashes the pieces one after another, as if they were joined, so callers need no joined copy. The
// hash object is destroyed on failure too; out is filled only when true comes back.
bool Hmac(BCRYPT_ALG_HANDLE alg, const BYTE* key, ULONG keySize, const Piece* pieces, size_t count, BYTE out[32])
{
    BCRYPT_HASH_HANDLE hash = NULL;
    if (BCryptCreateHash(alg, &hash, NULL, 0, const_cast<PUCHAR>(key), keySize, 0) != 0)
        return false;
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i)
        if (pieces[i].size)
            ok = BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(pieces[i].data)), pieces[i].size, 0) == 0;
    ok = ok && BCryptFinishHash(hash, out, 32, 0) == 0;
    BCryptDestroyHash(hash);
    return ok;
}

bool Derive(BCRYPT_ALG_HANDLE alg, const BYTE* master, const char* label, BYTE* out, size_t size)
{
    // Counter-mode expansion of the master key, one HMAC block at a time.
    BYTE block[32];
    // Block n is the HMAC of the label and the counter n, and the last block is cut to fit. A
    // 56-byte Blowfish key takes 32 bytes of block 1 and 24 of block 2; a 16-byte key takes half
    // of block 1.
    for (DWORD counter = 1; size > 0; ++counter) {
        // The label goes in without its terminator and the counter as its four bytes in memory. A
        // change to either would change every derived key.
        const Piece pieces[] = {{label, static_cast<ULONG>(strlen(label))}, {&counter, sizeof(counter)}};
        if (!Hmac(alg, master, kMasterSize, pieces, 2, block))
            return false;
        const size_t part = size < sizeof(block) ? size : sizeof(block);
        memcpy(out, block, part);
        out += part;
        size -= part;
    }
    WipeMemory(block, sizeof(block));
    return true;
}

// Goes through all bytes even after a difference, so the time taken does not tell how many leading
// bytes of a tag or key check were right.
bool SameBytes(const BYTE* a, const BYTE* b, size_t size)
{
    BYTE diff = 0;
    for (size_t i = 0; i < size; ++i)
        diff |= static_cast<BYTE>(a[i] ^ b[i]);
    return diff == 0;
}

// Whether the bytes, each coded by how often it comes, would keep kNoiseShare of their size or
// more. (Counts of a few bytes make any data look skewed: small data is always tried.)
bool LooksLikeNoise(const BYTE* data, DWORD size)
{
    DWORD counts[256] = {};
    for (DWORD i = 0; i < size; ++i)
        ++counts[data[i]];
    double bits = 0;
    // A byte value that comes c times in size bytes costs log2(size / c) bits each time. With all
    // 256 values equally frequent that is 8 bits a byte, which is noise; the limit lies at 0.97 *
    // 8 = 7.76 bits. Since n bytes cannot cost more than log2(n) bits each, data of 216 bytes or
    // fewer stays below it.
    for (DWORD c : counts)
        if (c)
            bits += static_cast<double>(c) * std::log2(static_cast<double>(size) / c);
    return bits >= kNoiseShare * 8.0 * size;
}

} // namespace

SecureBlock<BYTE> SecretBytes(const std::wstring& secret)
{
    if (secret.empty())
        return SecureBlock<BYTE>();
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written, and the key derivation sees the characters alone.
    const int size = WideCharToMultiByte(CP_UTF8, 0, secret.data(), static_cast<int>(secret.size()), NULL, 0, NULL, NULL);
    SecureBlock<BYTE> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, secret.data(), static_cast<int>(secret.size()),
                            reinterpret_cast<char*>(bytes.Data()), size, NULL, NULL);
    return bytes;
}

void WipeText(std::wstring& text)
{
    // The wipe must come before clear(), which only sets the length to zero and leaves the
    // characters in the buffer.
    if (!text.empty())
        WipeMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

CChunkCoder::CChunkCoder() : m_compress(false), m_method(0), m_block(0), m_hmacAlg(NULL), m_zlib(new CZlib())
{
}

CChunkCoder::~CChunkCoder()
{
    m_encipher.reset();
    m_decipher.reset();
    m_macKey.Release();
    if (!m_work.empty())
        WipeMemory(m_work.data(), m_work.size());
    // The provider is open only when Setup got that far; a coder without encryption still has NULL
    // here.
    if (m_hmacAlg)
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_hmacAlg), 0);
}

std::wstring CChunkCoder::MethodName(int method)
{
    const Method* m = FindMethod(method);
    return m ? m->name : L"none";
}

// Times a trial derivation and scales it to a tenth of a second. If 20000 rounds take 0.0123 s,
// 20000 * 0.1 / 0.0123 gives 162601, which is cut to 162000. When the trial fails, 200000 stands;
// the result is kept between 50000 and 10000000.
DWORD CChunkCoder::RoundsForNewSessions()
{
    // A function-local static is initialized once, even when several threads arrive together, so
    // later sessions do not pay for the measurement.
    static const DWORD rounds = [] {
        const DWORD probe = 20000;
        DWORD measured = 200000;
        BCRYPT_ALG_HANDLE alg = NULL;
        if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, NULL, BCRYPT_ALG_HANDLE_HMAC_FLAG) == 0) {
            BYTE salt[16] = {}, out[32];
            char password[] = "calibration";
            LARGE_INTEGER f, a, b;
            QueryPerformanceFrequency(&f);
            QueryPerformanceCounter(&a);
            const NTSTATUS st = BCryptDeriveKeyPBKDF2(alg, reinterpret_cast<PUCHAR>(password), sizeof(password) - 1, salt,
                                                      sizeof(salt), probe, out, sizeof(out), 0);
            QueryPerformanceCounter(&b);
            BCryptCloseAlgorithmProvider(alg, 0);
            const double seconds = double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
            if (st == 0 && seconds > 0)
                measured = static_cast<DWORD>(double(probe) * 0.1 / seconds);
        }
        // Whole thousands, never fewer than a count that is still costly on a fast machine.
        measured = measured / 1000 * 1000;
        return measured < 50000 ? 50000 : measured > 10000000 ? 10000000 : measured;
    }();
    return rounds;
}

// Makes the coder ready for one method. Order matters: the key check is compared before the cipher
// and MAC keys are derived, so a wrong secret ends with JBR_E_WRONG_KEY and no ciphers are built.
DWORD CChunkCoder::Setup(const SessionCoding& coding, const std::wstring& secret, BYTE* newCheck)
{
    const Method* method = FindMethod(coding.method);
    if (!method)
        return JBR_E_INVALID_ARGUMENT;
    if (secret.empty())
        return JBR_E_KEY_REQUIRED;
    if (coding.rounds == 0)
        return JBR_E_DAMAGED;
    BCRYPT_ALG_HANDLE alg = NULL;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, NULL, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
        return JBR_E_INTERNAL;
    // Handed to the member at once, so that the destructor closes it whichever return below is
    // taken.
    m_hmacAlg = alg;
    SecureBlock<BYTE> password = SecretBytes(secret);
    SecureBlock<BYTE> master(kMasterSize);
    if (BCryptDeriveKeyPBKDF2(alg, password.Data(), static_cast<ULONG>(password.Count()), const_cast<PUCHAR>(coding.salt),
                              sizeof(coding.salt), coding.rounds, master.Data(), kMasterSize, 0) != 0)
        return JBR_E_INTERNAL;
    password.Release();
    BYTE check[32];
    if (!Derive(alg, master.Data(), kCheckLabel, check, sizeof(check)))
        return JBR_E_INTERNAL;
    // The result counts only for a stored session. For a new one newCheck is coding.check itself,
    // which still waits to be filled, so the comparison must not decide anything then.
    const bool matches = SameBytes(check, coding.check, sizeof(check));
    if (newCheck)
        memcpy(newCheck, check, sizeof(check));
    WipeMemory(check, sizeof(check));
    if (!newCheck && !matches)
        return JBR_E_WRONG_KEY;
    SecureBlock<BYTE> key(method->keyBytes);
    m_macKey.Resize(32);
    if (!Derive(alg, master.Data(), kKeyLabel, key.Data(), key.Count()) ||
        !Derive(alg, master.Data(), kMacLabel, m_macKey.Data(), m_macKey.Count()))
        return JBR_E_INTERNAL;
    try {
        MakeCiphers(method->mode, key.Data(), m_encipher, m_decipher);
    } catch (...) {
        return JBR_E_INTERNAL;
    }
    // Set last, as a nonzero m_method is what tells Encode and Decode that keys and ciphers exist.
    m_method = method->mode;
    m_block = m_encipher->GetBlockSize();
    return ERROR_SUCCESS;
}

DWORD CChunkCoder::ForNewSession(int method, bool compress, const std::wstring& secret, SessionCoding& coding,
                                 std::unique_ptr<CChunkCoder>& coder)
{
    std::unique_ptr<CChunkCoder> c(new CChunkCoder());
    c->m_compress = compress;
    // Clears whatever the caller had in it, so a session without encryption stores method 0. On a
    // later failure coding may be partly filled, while coder is left untouched.
    coding = SessionCoding();
    if (method != 0) {
        if (!FindMethod(method))
            return JBR_E_INVALID_ARGUMENT;
        if (secret.empty())
            return JBR_E_KEY_REQUIRED;
        coding.method = method;
        coding.rounds = RoundsForNewSessions();
        if (BCryptGenRandom(NULL, coding.salt, sizeof(coding.salt), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return JBR_E_INTERNAL;
        const DWORD rc = c->Setup(coding, secret, coding.check);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    coder = std::move(c);
    return ERROR_SUCCESS;
}

DWORD CChunkCoder::ForStoredSession(const SessionCoding& coding, const std::wstring& secret,
                                    std::unique_ptr<CChunkCoder>& coder)
{
    // Compression stays off here, which does not hinder reading: Decode goes by each chunk's form
    // and not by m_compress.
    std::unique_ptr<CChunkCoder> c(new CChunkCoder());
    if (coding.method != 0) {
        const DWORD rc = c->Setup(coding, secret, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    coder = std::move(c);
    return ERROR_SUCCESS;
}

DWORD CChunkCoder::StoredBound(DWORD plainSize)
{
    // zlib's bound, or the plain size when deflating does not pay; then IV, filling and tag.
    const DWORD deflated = DeflateBound(plainSize);
    // Encode keeps the deflated bytes only when they are fewer than the plain ones. The 16s are
    // the largest IV and the largest filling for a block of 16 bytes; smaller blocks need less.
    const DWORD larger = deflated > plainSize ? deflated : plainSize;
    return larger + 16 + 16 + kTagSize;
}

DWORD CChunkCoder::Tag(LONGLONG position, DWORD index, DWORD form, DWORD storedSize, DWORD plainSize, const BYTE* data,
                       DWORD size, BYTE tag[32])
{
    // Sizes and form are tagged along with the data, so Decode can rely on plainSize once the tag
    // matches. The fields before the data always take 8 + 16 = 24 bytes, so they cannot be
    // mistaken for part of it.
    const DWORD head[4] = {index, form, storedSize, plainSize};
    const Piece pieces[] = {{&position, sizeof(position)}, {head, sizeof(head)}, {data, size}};
    return Hmac(static_cast<BCRYPT_ALG_HANDLE>(m_hmacAlg), m_macKey.Data(), static_cast<ULONG>(m_macKey.Count()), pieces,
                3, tag)
               ? ERROR_SUCCESS
               : JBR_E_INTERNAL;
}

DWORD CChunkCoder::Encode(const BYTE* plain, DWORD size, LONGLONG position, DWORD index, bool last, bool tryDeflate,
                          DWORD& form, std::vector<BYTE>& out)
{
    form = last ? CHUNK_LAST : 0;
    const BYTE* data = plain;
    DWORD dataSize = size;
    bool deflate = m_compress && tryDeflate && size > 0;
    if (deflate && index == 0 && size >= 4 * kSample * kSamples) {
        // Samples spread over the chunk, each deflated on its own.
        deflate = false;
        for (DWORD i = 0; i < kSamples && !deflate; ++i) {
            // Dividing before multiplying keeps the last sample inside the chunk. For 256 KB the
            // step is (256 - 16) / 3 = 80 KB, so the samples begin at 0, 80, 160 and 240 KB. The
            // first one that shrinks ends the search.
            const BYTE* sample = plain + (size - kSample) / (kSamples - 1) * i;
            deflate = m_zlib->Deflate(sample, kSample, kDeflateLevel, m_work) && m_work.size() < kSample;
        }
    } else if (deflate && index == 0) {
        deflate = !LooksLikeNoise(plain, size);
    }
    if (deflate) {
        // Reuses m_work, so sample output is overwritten here. If deflating fails or gains
        // nothing, data still points at the plain bytes and the chunk is stored without
        // CHUNK_DEFLATED.
        if (m_zlib->Deflate(plain, size, kDeflateLevel, m_work) && m_work.size() < size) {
            form |= CHUNK_DEFLATED;
            data = m_work.data();
            dataSize = static_cast<DWORD>(m_work.size());
        }
    }
    if (!m_method) {
        out.assign(data, data + dataSize);
        return ERROR_SUCCESS;
    }
    // Must be set before Tag is called, because the form is part of what is tagged.
    form |= CHUNK_ENCIPHERED;
    const DWORD b = m_block;
    const DWORD filled = (dataSize / b + 1) * b;  // PKCS#7: always one to b bytes of filling
    // With 100 bytes and a block of 16, filled is (100 / 16 + 1) * 16 = 112, with 12 bytes of
    // value 12, and stored is 16 + 112 + 32 = 160. With 96 bytes filled is 112 too, with a whole
    // block of filling.
    const DWORD stored = b + filled + kTagSize;
    out.resize(stored);
    BYTE* iv = out.data();
    if (BCryptGenRandom(NULL, iv, b, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return JBR_E_INTERNAL;
    BYTE* text = iv + b;
    memcpy(text, data, dataSize);
    memset(text + dataSize, static_cast<int>(filled - dataSize), filled - dataSize);
    // Works on a copy, since the IV at the front of out must stay as it is for the tag and for
    // Decode. The buffer takes blocks of up to 16 bytes.
    BYTE chain[16];
    memcpy(chain, iv, b);
    m_encipher->EncipherChain(text, filled, chain);
    return Tag(position, index, form, stored, size, iv, b + filled, text + filled);
}

DWORD CChunkCoder::Decode(const BYTE* stored, DWORD storedSize, DWORD form, DWORD plainSize, LONGLONG position,
                          DWORD index, std::vector<BYTE>& plain)
{
    const BYTE* data = stored;
    DWORD dataSize = storedSize;
    std::vector<BYTE> clear;
    if (form & CHUNK_ENCIPHERED) {
        if (!m_method)
            return JBR_E_KEY_REQUIRED;
        const DWORD b = m_block;
        // The smallest chunk is IV, one block and tag: 64 bytes for a block of 16. The size test
        // comes first so that the subtraction after it cannot wrap below zero.
        if (storedSize < b + b + kTagSize || (storedSize - b - kTagSize) % b != 0)
            return JBR_E_DAMAGED;
        const DWORD filled = storedSize - b - kTagSize;
        BYTE tag[32];
        DWORD rc = Tag(position, index, form, storedSize, plainSize, stored, b + filled, tag);
        if (rc != ERROR_SUCCESS)
            return rc;
        if (!SameBytes(tag, stored + b + filled, kTagSize))
            return JBR_E_DAMAGED;
        clear.assign(stored + b, stored + b + filled);
        BYTE chain[16];
        memcpy(chain, stored, b);
        m_decipher->DecipherChain(clear.data(), filled, chain);
        const BYTE fill = clear[filled - 1];
        // A filling of 1 to b bytes also keeps filled - fill from going below zero, as filled is
        // at least b.
        if (fill == 0 || fill > b)
            return JBR_E_DAMAGED;
        for (DWORD i = filled - fill; i < filled; ++i)
            if (clear[i] != fill)
                return JBR_E_DAMAGED;
        data = clear.data();
        dataSize = filled - fill;
    } else if (m_method) {
        return JBR_E_DAMAGED;  // a chunk of an encrypted session is never stored in the clear
    }
    DWORD rc = ERROR_SUCCESS;
    // Both ways must end at exactly plainSize bytes: inflating is given that size, and bytes
    // stored undeflated are compared with it.
    if (form & CHUNK_DEFLATED) {
        if (!m_zlib->Inflate(data, dataSize, plainSize, plain))
            rc = JBR_E_DAMAGED;
    } else if (dataSize != plainSize) {
        rc = JBR_E_DAMAGED;
    } else {
        plain.assign(data, data + dataSize);
    }
    if (!clear.empty())
        WipeMemory(clear.data(), clear.size());
    return rc;
}

} // namespace vyxeng
