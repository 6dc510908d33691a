#pragma once
// How the bytes of stored objects are coded on a medium: compressed with zlib, enciphered with the
// session's cipher, or both, one chunk at a time (so that memory stays bounded however large the
// object).
//
// An enciphered chunk is
//     IV (one block, fresh from BCryptGenRandom) | cipher text (CBC, PKCS#7 filling) | tag
// where the tag is HMAC-SHA-256 (BCrypt) over the object record's position, the chunk's number,
// its form and sizes, the IV and the cipher text: a changed, moved or cut chunk fails its tag.
//
// The keys come from the session's secret key with PBKDF2-HMAC-SHA-256 (BCrypt) over a salt of
// the session's own and a round count stored with it: the cipher key, a separate MAC key and a
// key check (HMAC of a fixed text under the MAC key) that tells a wrong secret before anything is
// read. The session stores method, salt, count and check, never a key. Every key byte lives in a
// buffer that is wiped when the coder goes.
#include "SecureBlock.h"

#include <windows.h>
#include <memory>
#include <string>
#include <vector>

class BlockTransformation;

namespace vyxeng {

class CZlib;

// What a session stores about its encryption (nothing but method 0 when it has none).
struct SessionCoding
{
    int method = 0;          // EncryptionMode
    DWORD rounds = 0;        // PBKDF2 iterations
    BYTE salt[16] = {};
    BYTE check[32] = {};
};

// The forms of one chunk on a medium.
enum ChunkForm
{
    CHUNK_DEFLATED = 1,    // zlib stream of the plain bytes
    CHUNK_ENCIPHERED = 2,  // IV, cipher text, tag
    CHUNK_LAST = 4         // the object's last chunk
};

class CChunkCoder
{
public:
    ~CChunkCoder();
    CChunkCoder(const CChunkCoder&) = delete;
    CChunkCoder& operator=(const CChunkCoder&) = delete;

    // A coder for a new session: compression as asked, and with method != 0 a fresh salt, the
    // round count of this machine and the key check, filled into coding. JBR_E_KEY_REQUIRED for
    // an empty secret, JBR_E_INVALID_ARGUMENT for an unknown method.
    static DWORD ForNewSession(int method, bool compress, const std::wstring& secret, SessionCoding& coding,
                               std::unique_ptr<CChunkCoder>& coder);
    // A coder that reads a stored session: JBR_E_KEY_REQUIRED without a secret, JBR_E_WRONG_KEY
    // when the key check does not match.
    static DWORD ForStoredSession(const SessionCoding& coding, const std::wstring& secret,
                                  std::unique_ptr<CChunkCoder>& coder);

    bool Compresses() const { return m_compress; }
    bool Enciphers() const { return m_method != 0; }

    // Codes one chunk of plain bytes into out (form and stored bytes); the chunk's number and the
    // record's position go into the tag. With tryDeflate false the chunk is not compressed (an
    // object whose first chunk did not shrink is not tried again). A first chunk (index 0) of
    // 256 KB or more is deflated only when one of four 16 KB samples of it, spread over it, shrinks.
    DWORD Encode(const BYTE* plain, DWORD size, LONGLONG position, DWORD index, bool last, bool tryDeflate, DWORD& form,
                 std::vector<BYTE>& out);
    // Decodes a stored chunk into plain (which must come out plainSize bytes long); JBR_E_DAMAGED
    // for a chunk that fails its tag or does not decode.
    DWORD Decode(const BYTE* stored, DWORD storedSize, DWORD form, DWORD plainSize, LONGLONG position, DWORD index,
                 std::vector<BYTE>& plain);

    // The largest stored size of a chunk of that many plain bytes.
    static DWORD StoredBound(DWORD plainSize);
    // Readable names for the job log ("AES 256-bit").
    static std::wstring MethodName(int method);
    // The PBKDF2 round count used for new sessions (about 100 ms of this machine, measured once
    // per process).
    static DWORD RoundsForNewSessions();

private:
    CChunkCoder();
    // Derives the keys; with newCheck the key check is written there, else it must match coding's.
    DWORD Setup(const SessionCoding& coding, const std::wstring& secret, BYTE* newCheck);
    DWORD Tag(LONGLONG position, DWORD index, DWORD form, DWORD storedSize, DWORD plainSize, const BYTE* data,
              DWORD size, BYTE tag[32]);

    bool m_compress;
    int m_method;
    unsigned int m_block;
    std::unique_ptr<BlockTransformation> m_encipher;
    std::unique_ptr<BlockTransformation> m_decipher;
    SecureBlock<BYTE> m_macKey;
    void* m_hmacAlg;  // BCRYPT_ALG_HANDLE
    std::unique_ptr<CZlib> m_zlib;
    std::vector<BYTE> m_work;
};

// The secret as UTF-8 bytes in a buffer that is wiped when released.
SecureBlock<BYTE> SecretBytes(const std::wstring& secret);
// Overwrites a text's characters with zeros and empties it.
void WipeText(std::wstring& text);

} // namespace vyxeng
