#include "SHA160.h"
#include "WordOps.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VYX_SHA_EXTENSIONS 1
#endif

using namespace CryptoWords;

namespace {

// One block by the portable rounds: the schedule is kept in sixteen words and each of the four
// round functions has its own loop (no branch inside a round).
void CompressPortable(uint32_t* h, const unsigned char* bytes)
{
    uint32_t w[16];
    for (int i = 0; i < 16; i++)
        w[i] = LoadBigEndian(bytes + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#define VYX_SHA1_W(i) (i < 16 ? w[i] : (w[i & 15] = RotateLeft(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1)))
#define VYX_SHA1_ROUND(f, k, i)                                  \
    {                                                            \
        const uint32_t t = RotateLeft(a, 5) + (f) + e + (k) + VYX_SHA1_W(i); \
        e = d;                                                   \
        d = c;                                                   \
        c = RotateLeft(b, 30);                                   \
        b = a;                                                   \
        a = t;                                                   \
    }
    for (int i = 0; i < 20; i++)
        VYX_SHA1_ROUND(d ^ (b & (c ^ d)), 0x5A827999u, i)
    for (int i = 20; i < 40; i++)
        VYX_SHA1_ROUND(b ^ c ^ d, 0x6ED9EBA1u, i)
    for (int i = 40; i < 60; i++)
        VYX_SHA1_ROUND((b & c) | (d & (b | c)), 0x8F1BBCDCu, i)
    for (int i = 60; i < 80; i++)
        VYX_SHA1_ROUND(b ^ c ^ d, 0xCA62C1D6u, i)
#undef VYX_SHA1_ROUND
#undef VYX_SHA1_W
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

bool g_useInstructions = true;

#ifdef VYX_SHA_EXTENSIONS
// The processor's SHA instructions (SHA-NI), when it has them.
bool HasShaInstructions()
{
    static const bool has = [] {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
            return false;
        if (__get_cpuid_max(0, nullptr) < 7)
            return false;
        __cpuid_count(7, 0, a, b, c, d);
        return (b & (1u << 29)) != 0;
    }();
    return has;
}

// Four rounds per step: the step's four schedule words (the first sixteen from the block, each
// later four from the four before them) and the round function of its fifth of the block.
__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i ShaRounds(__m128i abcd, __m128i e, int step)
{
    switch (step / 5) {  // the round function is an immediate of the instruction
    case 0: return _mm_sha1rnds4_epu32(abcd, e, 0);
    case 1: return _mm_sha1rnds4_epu32(abcd, e, 1);
    case 2: return _mm_sha1rnds4_epu32(abcd, e, 2);
    default: return _mm_sha1rnds4_epu32(abcd, e, 3);
    }
}

__attribute__((target("sha,sse4.1,ssse3"))) void CompressSha(uint32_t* state, const unsigned char* data)
{
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    const __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    const __m128i abcdSaved = abcd;
    __m128i w[4];  // w[step % 4]: the schedule words of the step, then those of four steps later
    __m128i before = abcd;
#pragma GCC unroll 20
    for (int step = 0; step < 20; step++) {
        __m128i& words = w[step & 3];
        if (step < 4)
            words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * step)), mask);
        else
            words = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(words, w[(step + 1) & 3]), w[(step + 2) & 3]),
                                       w[(step + 3) & 3]);
        const __m128i e = step == 0 ? _mm_add_epi32(e0, words) : _mm_sha1nexte_epu32(before, words);
        before = abcd;
        abcd = ShaRounds(abcd, e, step);
    }
    const __m128i e = _mm_sha1nexte_epu32(before, e0);
    abcd = _mm_add_epi32(abcd, abcdSaved);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}
#endif

} // namespace

SHA160::SHA160() : IteratedHash<unsigned long>(DIGESTSIZE)
{
    Restart();
}

void SHA160::LoadInitialWords(unsigned long* state)
{
    state[0] = 0x67452301;
    state[1] = 0xEFCDAB89;
    state[2] = 0x98BADCFE;
    state[3] = 0x10325476;
    state[4] = 0xC3D2E1F0;
}

void SHA160::Restart()
{
    m_countLo = m_countHi = 0;
    LoadInitialWords(m_digest.Data());
}

void SHA160::UseProcessorInstructions(bool use)
{
    g_useInstructions = use;
}

bool SHA160::UsesProcessorInstructions()
{
#ifdef VYX_SHA_EXTENSIONS
    return g_useInstructions && HasShaInstructions();
#else
    return false;
#endif
}

void SHA160::HashDataBlock(const unsigned long* block)
{
    // The caller's input is only read; the chaining words are 32-bit words in memory.
    static_assert(sizeof(unsigned long) == sizeof(uint32_t), "32-bit chaining words");
    uint32_t* h = reinterpret_cast<uint32_t*>(m_digest.Data());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
#ifdef VYX_SHA_EXTENSIONS
    if (g_useInstructions && HasShaInstructions()) {
        CompressSha(h, bytes);
        return;
    }
#endif
    CompressPortable(h, bytes);
}

void SHA160::TakeDigest(unsigned char* digest)
{
    PadLastBlock();
    unsigned char* buffer = DataBytes();
    StoreBigEndian(buffer + 56, m_countHi);
    StoreBigEndian(buffer + 60, m_countLo);
    HashDataBlock(m_data.Data());
    for (int i = 0; i < 5; i++)
        StoreBigEndian(digest + 4 * i, m_digest[i]);
    Restart();
}
