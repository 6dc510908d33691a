/*
 * Enciphers and deciphers 16-byte AES blocks, singly or chained, with either the processor's AES
 * instructions or lookup tables computed at compile time. MakeKey expands a key into one schedule
 * for each direction and keeps both as words for the tables and as bytes for the instructions. The
 * block and chain calls first insist on a key, then ask UseInstructions which path to take. Both
 * forms come from the same key, so that choice may change between calls. The switch behind it is
 * shared by the whole process, while the schedules belong to each object.
 */
#include "AdvancedEncryptionStandard.h"
#include "ChainedBlocks.h"
#include "WordOps.h"

#include <cstring>
#include <stdexcept>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VYX_AES_INSTRUCTIONS 1
// The entry points of the instruction code: on 32-bit x86 they align the stack themselves (a
// caller's stack there may be aligned to 4 bytes only).
#if defined(__i386__)
#define VYX_AES_ENTRY __attribute__((target("aes,sse2"), force_align_arg_pointer))
#else
// The target attribute allows AES instructions in these functions alone, while the rest is built
// for the baseline processor; so they may be called only after UseInstructions has returned true.
#define VYX_AES_ENTRY __attribute__((target("aes,sse2")))
#endif
#endif

using namespace CryptoWords;

namespace {

constexpr unsigned int Times(unsigned int a, unsigned int b)
{
    // Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    unsigned int result = 0;
    // Shift and add: a is doubled for each bit of b and reduced as soon as it leaves eight bits.
    // Times(0x80, 2) doubles 0x80 to 0x100, reduces it to 0x1B and returns that.
    while (b) {
        if (b & 1)
            result ^= a;
        a <<= 1;
        if (a & 0x100)
            a ^= 0x11B;
        b >>= 1;
    }
    return result;
}

constexpr uint32_t Word(unsigned int b0, unsigned int b1, unsigned int b2, unsigned int b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

constexpr uint32_t RotateRightConst(uint32_t x, unsigned int n)
{
    // n must be 1 to 31: with 0 the left shift would be by 32, which is undefined, so MakeTables
    // handles row 0 separately.
    return (x >> n) | (x << (32 - n));
}

struct Tables
{
    unsigned char sbox[256];
    unsigned char inverseSbox[256];
    uint32_t te[4][256];  // SubBytes and MixColumns, one table per row rotation
    uint32_t td[4][256];  // InvSubBytes and InvMixColumns
};

constexpr Tables MakeTables()
{
    Tables t{};
    // Powers and logarithms of the generator 3 give the multiplicative inverses.
    unsigned int power[256] = {}, logarithm[256] = {};
    unsigned int x = 1;
    // The 255 powers of 3 run through every nonzero byte once, so logarithm is filled for all of
    // them; logarithm[0] has no meaning and is not read below.
    for (unsigned int i = 0; i < 255; i++) {
        power[i] = x;
        logarithm[x] = i;
        x = Times(x, 3);
    }
    for (unsigned int v = 0; v < 256; v++) {
        // The inverse of 3^n is 3^(255-n). The remainder matters for v = 1, whose logarithm 0
        // would give index 255, one past the last power stored; it becomes 0 and yields 1. Zero
        // has no inverse and stands for itself.
        const unsigned int inverse = v == 0 ? 0 : power[(255 - logarithm[v]) % 255];
        unsigned int s = inverse;
        // The inverse is combined with itself rotated left by 1 to 4 bits, then with 0x63. For v =
        // 1 that is 01^02^04^08^10 = 0x1F, and 0x1F ^ 0x63 = 0x7C.
        for (int r = 1; r <= 4; r++)
            s ^= ((inverse << r) | (inverse >> (8 - r))) & 0xFF;
        s ^= 0x63;
        t.sbox[v] = static_cast<unsigned char>(s);
        t.inverseSbox[s] = static_cast<unsigned char>(v);
    }
    // A second pass is needed because the first fills inverseSbox in the order of s, so it is
    // complete only when that loop has ended.
    for (unsigned int v = 0; v < 256; v++) {
        const unsigned int s = t.sbox[v];
        const unsigned int i = t.inverseSbox[v];
        // One table entry holds what a single byte adds to its whole output column. For v = 0 the
        // S-box gives 0x63, doubled 0xC6 and tripled 0xA5, so e is 0xC66363A5.
        const uint32_t e = Word(Times(s, 2), s, s, Times(s, 3));
        const uint32_t d = Word(Times(i, 14), Times(i, 9), Times(i, 13), Times(i, 11));
        for (int r = 0; r < 4; r++) {
            // The other rows need the same column turned by one byte per row: te[1][0] is
            // 0xA5C66363.
            t.te[r][v] = r == 0 ? e : RotateRightConst(e, 8 * r);
            t.td[r][v] = r == 0 ? d : RotateRightConst(d, 8 * r);
        }
    }
    return t;
}

// Being constexpr, the tables are finished before any code runs, so no start-up order or locking
// is involved.
constexpr Tables kT = MakeTables();

inline uint32_t SubWord(uint32_t w)
{
    // Substitutes the four bytes in place; the key expansion needs it without column mixing, so te
    // cannot serve here.
    return Word(kT.sbox[w >> 24], kT.sbox[(w >> 16) & 0xFF], kT.sbox[(w >> 8) & 0xFF], kT.sbox[w & 0xFF]);
}

// InvMixColumns of one column word.
inline uint32_t InverseMixColumn(uint32_t w)
{
    // td applies the inverse S-box before mixing. Passing each byte through sbox first cancels
    // that, leaving the column mixing alone.
    return kT.td[0][kT.sbox[w >> 24]] ^ kT.td[1][kT.sbox[(w >> 16) & 0xFF]] ^ kT.td[2][kT.sbox[(w >> 8) & 0xFF]] ^
           kT.td[3][kT.sbox[w & 0xFF]];
}

inline unsigned int B(uint32_t w, int n)
{
    // Byte 0 is the most significant, matching the big-endian load: B(0x11223344, 1) is 0x22.
    return (w >> (24 - 8 * n)) & 0xFF;
}

bool g_useInstructions = true;

#ifdef VYX_AES_INSTRUCTIONS
// The processor's AES instructions (AES-NI), when it has them.
bool HasAesInstructions()
{
    // The processor is asked once, on the first call, and the answer is kept. SSE2 is checked too,
    // since the loads, stores and XORs depend on it.
    static const bool has = [] {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) && (d & bit_SSE2);
    }();
    return has;
}

bool UseInstructions()
{
    return g_useInstructions && HasAesInstructions();
}

// The round keys (at most 15) loaded into registers once per call, and wiped when the call ends.
struct AesKeys
{
    // Fifteen is the 14 rounds of a 32-byte key plus the initial key; shorter keys leave the last
    // entries unset, and the round loops stop before them.
    __m128i k[15];
    __attribute__((target("aes,sse2"))) AesKeys(const unsigned char* bytes, unsigned int rounds)
    {
        for (unsigned int r = 0; r <= rounds; r++)
            k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r));
    }
    ~AesKeys() { WipeMemory(k, sizeof(k)); }
    // Copying is forbidden so that the round keys stay in the one place the destructor wipes.
    AesKeys(const AesKeys&) = delete;
    AesKeys& operator=(const AesKeys&) = delete;
};

__attribute__((target("aes,sse2"))) inline __m128i EncryptOne(__m128i x, const AesKeys& keys, unsigned int rounds)
{
    // The first key is only XORed in, rounds - 1 full rounds follow, and the last round uses the
    // instruction that omits column mixing.
    x = _mm_xor_si128(x, keys.k[0]);
    for (unsigned int r = 1; r < rounds; r++)
        x = _mm_aesenc_si128(x, keys.k[r]);
    return _mm_aesenclast_si128(x, keys.k[rounds]);
}

__attribute__((target("aes,sse2"))) inline __m128i DecryptOne(__m128i x, const AesKeys& keys, unsigned int rounds)
{
    // aesdec expects middle round keys that have already been through the inverse column mixing,
    // so this works with the decryption bytes of MakeKey, not with the encryption bytes reversed.
    x = _mm_xor_si128(x, keys.k[0]);
    for (unsigned int r = 1; r < rounds; r++)
        x = _mm_aesdec_si128(x, keys.k[r]);
    return _mm_aesdeclast_si128(x, keys.k[rounds]);
}

// One block takes its round keys from memory as it goes (nothing of the keys is copied).
VYX_AES_ENTRY void EncryptBlockAesNi(const unsigned char* keyBytes, unsigned int rounds,
                                     const unsigned char* in, unsigned char* out)
{
    const __m128i* k = reinterpret_cast<const __m128i*>(keyBytes);
    // Unaligned loads let the keys and buffers start at any address. The input is read whole
    // before the output is stored, so in and out may be the same block.
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(k));
    for (unsigned int r = 1; r < rounds; r++)
        x = _mm_aesenc_si128(x, _mm_loadu_si128(k + r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenclast_si128(x, _mm_loadu_si128(k + rounds)));
}

VYX_AES_ENTRY void DecryptBlockAesNi(const unsigned char* keyBytes, unsigned int rounds,
                                     const unsigned char* in, unsigned char* out)
{
    const __m128i* k = reinterpret_cast<const __m128i*>(keyBytes);
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(k));
    for (unsigned int r = 1; r < rounds; r++)
        x = _mm_aesdec_si128(x, _mm_loadu_si128(k + r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(x, _mm_loadu_si128(k + rounds)));
}

// Chained enciphering is one block after another: each needs the one before.
VYX_AES_ENTRY void EncryptChainAesNi(const unsigned char* keyBytes, unsigned int rounds,
                                     unsigned char* data, size_t blocks, unsigned char* chain)
{
    const AesKeys keys(keyBytes, rounds);
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    __m128i* p = reinterpret_cast<__m128i*>(data);
    for (size_t i = 0; i < blocks; i++) {
        c = EncryptOne(_mm_xor_si128(_mm_loadu_si128(p + i), c), keys, rounds);
        _mm_storeu_si128(p + i, c);
    }
    // The last ciphertext block goes back to the caller, so a following call with the same chain
    // buffer continues the chain.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
}

// Chained deciphering takes four blocks at a time through the rounds side by side.
VYX_AES_ENTRY void DecryptChainAesNi(const unsigned char* keyBytes, unsigned int rounds,
                                     unsigned char* data, size_t blocks, unsigned char* chain)
{
    const AesKeys keys(keyBytes, rounds);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
    __m128i* p = reinterpret_cast<__m128i*>(data);
    size_t i = 0;
    // Deciphering a block needs only ciphertext, so four can proceed independently. With 10 blocks
    // this loop takes 8 and the one below the remaining 2.
    for (; i + 4 <= blocks; i += 4) {
        const __m128i c0 = _mm_loadu_si128(p + i), c1 = _mm_loadu_si128(p + i + 1);
        const __m128i c2 = _mm_loadu_si128(p + i + 2), c3 = _mm_loadu_si128(p + i + 3);
        __m128i x0 = _mm_xor_si128(c0, keys.k[0]), x1 = _mm_xor_si128(c1, keys.k[0]);
        __m128i x2 = _mm_xor_si128(c2, keys.k[0]), x3 = _mm_xor_si128(c3, keys.k[0]);
        for (unsigned int r = 1; r < rounds; r++) {
            x0 = _mm_aesdec_si128(x0, keys.k[r]);
            x1 = _mm_aesdec_si128(x1, keys.k[r]);
            x2 = _mm_aesdec_si128(x2, keys.k[r]);
            x3 = _mm_aesdec_si128(x3, keys.k[r]);
        }
        x0 = _mm_aesdeclast_si128(x0, keys.k[rounds]);
        x1 = _mm_aesdeclast_si128(x1, keys.k[rounds]);
        x2 = _mm_aesdeclast_si128(x2, keys.k[rounds]);
        x3 = _mm_aesdeclast_si128(x3, keys.k[rounds]);
        // The plaintext overwrites the ciphertext, which is why c0 to c3 were kept: each block is
        // XORed with the ciphertext before it, the first with that of the previous group or the
        // chain value.
        _mm_storeu_si128(p + i, _mm_xor_si128(x0, previous));
        _mm_storeu_si128(p + i + 1, _mm_xor_si128(x1, c0));
        _mm_storeu_si128(p + i + 2, _mm_xor_si128(x2, c1));
        _mm_storeu_si128(p + i + 3, _mm_xor_si128(x3, c2));
        previous = c3;
    }
    for (; i < blocks; i++) {
        const __m128i c = _mm_loadu_si128(p + i);
        _mm_storeu_si128(p + i, _mm_xor_si128(DecryptOne(c, keys, rounds), previous));
        previous = c;
    }
    // The chain value handed back is the last ciphertext block, not the plaintext now in the
    // buffer.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), previous);
}
#else
bool UseInstructions()
{
    return false;
}
#endif

} // namespace

// An object made this way has no key: the block and chain calls throw std::logic_error until
// MakeKey succeeds.
AdvancedEncryptionStandard::AdvancedEncryptionStandard()
    : m_keyLength(0), m_blockSize(BLOCKSIZE), m_rounds(0), m_keySet(false)
{
}

AdvancedEncryptionStandard::AdvancedEncryptionStandard(const unsigned char* key, unsigned int keyLength)
    : m_keyLength(0), m_blockSize(BLOCKSIZE), m_rounds(0), m_keySet(false)
{
    MakeKey(key, keyLength);
}

AdvancedEncryptionStandard::~AdvancedEncryptionStandard() {}

void AdvancedEncryptionStandard::MakeKey(const unsigned char* key, unsigned int keyLength)
{
    if (key == nullptr || keyLength == 0)
        throw std::invalid_argument("Empty key");
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        throw std::invalid_argument("Incorrect key length");

    // A 16-byte key gives nk 4, 10 rounds and 44 words; a 32-byte key gives 8, 14 and 60.
    const unsigned int nk = keyLength / 4;
    const unsigned int rounds = nk + 6;
    const unsigned int words = 4 * (rounds + 1);
    // The new schedules are built in locals and reach the members only at the end, so an exception
    // before then leaves an earlier key usable.
    SecureBlock<uint32_t> ek(words), dk(words);

    for (unsigned int i = 0; i < nk; i++)
        ek[i] = LoadBigEndian(key + 4 * i);
    // The round constant doubles in GF(2^8), not as an integer: after 0x80 comes 0x1B, then 0x36,
    // which a 16-byte key reaches at words 36 and 40.
    uint32_t rcon = 0x01;
    for (unsigned int i = nk; i < words; i++) {
        uint32_t temp = ek[i - 1];
        if (i % nk == 0) {
            temp = SubWord(RotateLeft(temp, 8)) ^ (rcon << 24);
            rcon = Times(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            // Only a 32-byte key gets this extra substitution, halfway through each group of eight
            // words: at words 12, 20, 28 and so on.
            temp = SubWord(temp);
        }
        ek[i] = ek[i - nk] ^ temp;
    }

    // Deciphering uses the round keys from the last to the first, with the inverse column mixing
    // applied to all but the first and the last.
    for (unsigned int r = 0; r <= rounds; r++) {
        // The rounds are reversed but the four words within a round keep their order. With 10
        // rounds dk[0..3] is ek[40..43], and dk[4..7] is ek[36..39] after InverseMixColumn.
        for (unsigned int c = 0; c < 4; c++) {
            const uint32_t w = ek[4 * (rounds - r) + c];
            dk[4 * r + c] = (r == 0 || r == rounds) ? w : InverseMixColumn(w);
        }
    }

    // The instructions read round keys as bytes in memory order, whereas x86 stores the words low
    // byte first; hence a separate big-endian copy of each schedule.
    SecureBlock<unsigned char> eb(4 * words), db(4 * words);
    for (unsigned int i = 0; i < words; i++) {
        StoreBigEndian(eb.Data() + 4 * i, ek[i]);
        StoreBigEndian(db.Data() + 4 * i, dk[i]);
    }

    m_encryptionKeys = std::move(ek);
    m_decryptionKeys = std::move(dk);
    m_encryptionBytes = std::move(eb);
    m_decryptionBytes = std::move(db);
    m_keyLength = keyLength;
    m_rounds = rounds;
    m_keySet = true;
}

void AdvancedEncryptionStandard::UseProcessorInstructions(bool use)
{
    // Applies to all objects from their next call on. Passing true only permits the instructions;
    // a processor without them still gets the tables.
    g_useInstructions = use;
}

bool AdvancedEncryptionStandard::UsesProcessorInstructions()
{
    return UseInstructions();
}

void AdvancedEncryptionStandard::EncryptChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    if (!m_keySet)
        throw std::logic_error("Object not Initialized");
#ifdef VYX_AES_INSTRUCTIONS
    if (UseInstructions()) {
        // Only whole blocks are processed on this path: of 40 bytes the first 32 change and the
        // last 8 stay as they are. Below 16 bytes neither data nor chain is touched.
        if (const size_t blocks = length / BLOCKSIZE)
            EncryptChainAesNi(m_encryptionBytes.Data(), m_rounds, data, blocks, chain);
        return;
    }
#endif
    // The table path supplies only the block step, working in place, and leaves the chaining to
    // the template.
    CryptoChain::Encipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { EncryptBlock(p, p); });
}

void AdvancedEncryptionStandard::DecryptChain(unsigned char* data, size_t length, unsigned char* chain) const
{
    if (!m_keySet)
        throw std::logic_error("Object not Initialized");
#ifdef VYX_AES_INSTRUCTIONS
    if (UseInstructions()) {
        if (const size_t blocks = length / BLOCKSIZE)
            DecryptChainAesNi(m_decryptionBytes.Data(), m_rounds, data, blocks, chain);
        return;
    }
#endif
    CryptoChain::Decipher<BLOCKSIZE>(data, length, chain, [this](unsigned char* p) { DecryptBlock(p, p); });
}

void AdvancedEncryptionStandard::EncryptBlock(const unsigned char* in, unsigned char* out) const
{
    if (!m_keySet)
        throw std::logic_error("Object not Initialized");
#ifdef VYX_AES_INSTRUCTIONS
    if (UseInstructions()) {
        EncryptBlockAesNi(m_encryptionBytes.Data(), m_rounds, in, out);
        return;
    }
#endif
    const uint32_t* rk = m_encryptionKeys.Data();
    // All 16 input bytes are taken into s0 to s3 before anything is written, so in-place calls
    // work here too.
    uint32_t s0 = LoadBigEndian(in) ^ rk[0];
    uint32_t s1 = LoadBigEndian(in + 4) ^ rk[1];
    uint32_t s2 = LoadBigEndian(in + 8) ^ rk[2];
    uint32_t s3 = LoadBigEndian(in + 12) ^ rk[3];
    for (unsigned int r = 1; r < m_rounds; r++) {
        rk += 4;
        // Column 0 draws its bytes from columns 0, 1, 2 and 3, which performs the row shift. The
        // results go to t0 to t3 because every new column still needs the old ones.
        const uint32_t t0 = kT.te[0][B(s0, 0)] ^ kT.te[1][B(s1, 1)] ^ kT.te[2][B(s2, 2)] ^ kT.te[3][B(s3, 3)] ^ rk[0];
        const uint32_t t1 = kT.te[0][B(s1, 0)] ^ kT.te[1][B(s2, 1)] ^ kT.te[2][B(s3, 2)] ^ kT.te[3][B(s0, 3)] ^ rk[1];
        const uint32_t t2 = kT.te[0][B(s2, 0)] ^ kT.te[1][B(s3, 1)] ^ kT.te[2][B(s0, 2)] ^ kT.te[3][B(s1, 3)] ^ rk[2];
        const uint32_t t3 = kT.te[0][B(s3, 0)] ^ kT.te[1][B(s0, 1)] ^ kT.te[2][B(s1, 2)] ^ kT.te[3][B(s2, 3)] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    const unsigned char* s = kT.sbox;
    // The last round has no column mixing, so it uses the plain S-box instead of te, with the same
    // row shift.
    StoreBigEndian(out, Word(s[B(s0, 0)], s[B(s1, 1)], s[B(s2, 2)], s[B(s3, 3)]) ^ rk[0]);
    StoreBigEndian(out + 4, Word(s[B(s1, 0)], s[B(s2, 1)], s[B(s3, 2)], s[B(s0, 3)]) ^ rk[1]);
    StoreBigEndian(out + 8, Word(s[B(s2, 0)], s[B(s3, 1)], s[B(s0, 2)], s[B(s1, 3)]) ^ rk[2]);
    StoreBigEndian(out + 12, Word(s[B(s3, 0)], s[B(s0, 1)], s[B(s1, 2)], s[B(s2, 3)]) ^ rk[3]);
}

void AdvancedEncryptionStandard::DecryptBlock(const unsigned char* in, unsigned char* out) const
{
    if (!m_keySet)
        throw std::logic_error("Object not Initialized");
#ifdef VYX_AES_INSTRUCTIONS
    if (UseInstructions()) {
        DecryptBlockAesNi(m_decryptionBytes.Data(), m_rounds, in, out);
        return;
    }
#endif
    const uint32_t* rk = m_decryptionKeys.Data();
    uint32_t s0 = LoadBigEndian(in) ^ rk[0];
    uint32_t s1 = LoadBigEndian(in + 4) ^ rk[1];
    uint32_t s2 = LoadBigEndian(in + 8) ^ rk[2];
    uint32_t s3 = LoadBigEndian(in + 12) ^ rk[3];
    for (unsigned int r = 1; r < m_rounds; r++) {
        rk += 4;
        // The rows shift the opposite way from enciphering: column 0 takes its bytes from columns
        // 0, 3, 2 and 1.
        const uint32_t t0 = kT.td[0][B(s0, 0)] ^ kT.td[1][B(s3, 1)] ^ kT.td[2][B(s2, 2)] ^ kT.td[3][B(s1, 3)] ^ rk[0];
        const uint32_t t1 = kT.td[0][B(s1, 0)] ^ kT.td[1][B(s0, 1)] ^ kT.td[2][B(s3, 2)] ^ kT.td[3][B(s2, 3)] ^ rk[1];
        const uint32_t t2 = kT.td[0][B(s2, 0)] ^ kT.td[1][B(s1, 1)] ^ kT.td[2][B(s0, 2)] ^ kT.td[3][B(s3, 3)] ^ rk[2];
        const uint32_t t3 = kT.td[0][B(s3, 0)] ^ kT.td[1][B(s2, 1)] ^ kT.td[2][B(s1, 2)] ^ kT.td[3][B(s0, 3)] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    const unsigned char* s = kT.inverseSbox;
    // As in enciphering, the last round skips the mixing, so the inverse S-box alone is used, and
    // its round key is one MakeKey left unmixed.
    StoreBigEndian(out, Word(s[B(s0, 0)], s[B(s3, 1)], s[B(s2, 2)], s[B(s1, 3)]) ^ rk[0]);
    StoreBigEndian(out + 4, Word(s[B(s1, 0)], s[B(s0, 1)], s[B(s3, 2)], s[B(s2, 3)]) ^ rk[1]);
    StoreBigEndian(out + 8, Word(s[B(s2, 0)], s[B(s1, 1)], s[B(s0, 2)], s[B(s3, 3)]) ^ rk[2]);
    StoreBigEndian(out + 12, Word(s[B(s3, 0)], s[B(s2, 1)], s[B(s1, 2)], s[B(s0, 3)]) ^ rk[3]);
}
