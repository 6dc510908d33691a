// Prints the throughput of every block cipher (both directions, block by block in electronic code
// book and over the whole buffer in cipher block chaining, the engine's mode, over a few
// megabytes) and every hash of the cipher and hash library, and the time of one key setup; beside
// them, in the same process, BCrypt's SHA-1 and AES in CBC over the same data (the ratio is ours
// over BCrypt's, its median with the least and the greatest of at least five rounds).
//     crypto_benchmark [megabytes]     (default 4)
#include "../Spread.h"
#include "AES.h"
#include "Blowfish.h"
#include "CRC32.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "RC5.h"
#include "RIPEMD160.h"
#include "RSAMD5.h"
#include "SAFER.h"
#include "SHA160.h"
#include "Twofish.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Gives a reading in seconds with an arbitrary start, so only the difference of two calls means
// anything. The counter's frequency is fixed while the system runs, so it is asked for once, by
// the static's initializer.
double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(frequency.QuadPart);
}

// Takes a key pointer without a length: each maker passes or implies its own key size, so the
// buffer behind the pointer must hold the longest one. The object comes from new and belongs to
// the caller.
typedef std::function<BlockTransformation*(const unsigned char*)> Maker;

struct Cipher
{
    const wchar_t* name;
    Maker encryption;
    Maker decryption;
};

// A span too short for the clock gives 0 instead of a division by zero. For example, 4194304 bytes
// in 0.02 s make 200 MB/s.
double MegabytesPerSecond(size_t bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

// Works in place and leaves the result in data, so a second call with the opposite cipher restores
// it. The rate counts the whole buffer, which is exact as long as the block size divides it; whole
// megabytes do for blocks of 8 or 16 bytes.
double CipherThroughput(const BlockTransformation& cipher, std::vector<unsigned char>& data)
{
    const size_t b = cipher.GetBlockSize();
    const double start = Now();
    // Testing the end of the block instead of its start keeps the last call from reaching past the
    // buffer when a shorter piece remains.
    for (size_t i = 0; i + b <= data.size(); i += b)
        cipher.TransformBlockInPlace(data.data() + i);
    return MegabytesPerSecond(data.size(), Now() - start);
}

// The cipher's chained form over the whole buffer at once, as the engine codes a chunk.
double ChainThroughput(const BlockTransformation& cipher, std::vector<unsigned char>& data, bool encipher)
{
    // Built anew for each call, so that deciphering starts from the same value as enciphering,
    // whatever the call does to the array. With another start value the first block would not come
    // back.
    unsigned char chain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const double start = Now();
    if (encipher)
        cipher.EncipherChain(data.data(), data.size(), chain);
    else
        cipher.DecipherChain(data.data(), data.size(), chain);
    return MegabytesPerSecond(data.size(), Now() - start);
}

double HashThroughput(HashModule& hash, const std::vector<unsigned char>& data)
{
    // Allocated before the clock starts, so that only hashing is timed.
    std::vector<unsigned char> digest(hash.GetDigestSize());
    const double start = Now();
    // Pieces of 4 KB, as a caller reading a file would feed them.
    for (size_t i = 0; i < data.size(); i += 4096)
        hash.AddData(data.data() + i, static_cast<unsigned int>(std::min<size_t>(4096, data.size() - i)));
    // Inside the timed span, because finishing the digest is part of the cost of a hash.
    hash.TakeDigest(digest.data());
    return MegabytesPerSecond(data.size(), Now() - start);
}

// BCrypt's hash of the same data in the same 4 KB pieces (0 when the algorithm is missing).
double BCryptHashThroughput(LPCWSTR algorithm, const std::vector<unsigned char>& data)
{
    BCRYPT_ALG_HANDLE alg = NULL;
    // Any status but 0 is a failure here. The callers take the returned 0 as no measurement and
    // record a ratio of 0 instead of dividing by it.
    if (BCryptOpenAlgorithmProvider(&alg, algorithm, NULL, 0) != 0)
        return 0;
    BCRYPT_HASH_HANDLE hash = NULL;
    unsigned char digest[64];
    DWORD size = 0, got = 0;
    // The digest length comes from the provider because BCryptFinishHash wants exactly that
    // length, not the size of a larger buffer. For SHA-1 it is 20 of the 64 bytes.
    BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size), sizeof(size), &got, 0);
    const double start = Now();
    // No memory is handed in for the hash object, so BCrypt allocates it itself; this call lies
    // within the timed span.
    BCryptCreateHash(alg, &hash, NULL, 0, NULL, 0, 0);
    for (size_t i = 0; i < data.size(); i += 4096)
        BCryptHashData(hash, const_cast<PUCHAR>(data.data() + i), static_cast<ULONG>(std::min<size_t>(4096, data.size() - i)), 0);
    BCryptFinishHash(hash, digest, size, 0);
    // Taken before the handles are released, so that the cleanup does not count.
    const double seconds = Now() - start;
    // The hash has to go before the provider it was created from.
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return MegabytesPerSecond(data.size(), seconds);
}

// BCrypt's AES in cipher block chaining over the same data, one direction (the IV as our chain).
double BCryptAesThroughput(const unsigned char* key, ULONG keySize, std::vector<unsigned char>& data, bool encipher)
{
    BCRYPT_ALG_HANDLE alg = NULL;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, NULL, 0) != 0)
        return 0;
    // Set on the provider before the key is generated, since the key takes over the mode from it.
    // The size is in bytes and includes the terminating null, which sizeof of the wide literal
    // gives.
    BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                      sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
    BCRYPT_KEY_HANDLE k = NULL;
    // Stays 0 when the key cannot be generated or the call below fails, so a failed run never
    // shows up as a speed.
    double result = 0;
    if (BCryptGenerateSymmetricKey(alg, &k, NULL, 0, const_cast<PUCHAR>(key), keySize, 0) == 0) {
        // BCrypt changes this buffer as it chains, so every call needs its own copy of the start
        // value.
        unsigned char iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ULONG out = 0;
        const double start = Now();
        // Input and output are the same buffer. With flags of 0 there is no padding, so the length
        // must be a multiple of 16 and the output is as long as the input; whole megabytes satisfy
        // that.
        const NTSTATUS st = encipher ? BCryptEncrypt(k, data.data(), static_cast<ULONG>(data.size()), NULL, iv, sizeof(iv),
                                                     data.data(), static_cast<ULONG>(data.size()), &out, 0)
                                     : BCryptDecrypt(k, data.data(), static_cast<ULONG>(data.size()), NULL, iv, sizeof(iv),
                                                     data.data(), static_cast<ULONG>(data.size()), &out, 0);
        const double seconds = Now() - start;
        if (st == 0)
            result = MegabytesPerSecond(data.size(), seconds);
        BCryptDestroyKey(k);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    size_t megabytes = 4;
    if (argc > 1) {
        const long n = wcstol(argv[1], nullptr, 10);
        // Text that is no number parses as 0 and is refused here too. The upper limit keeps the
        // byte count, at most 1073741824, within the 32-bit ULONG lengths that BCrypt takes.
        if (n < 1 || n > 1024) {
            fwprintf(stderr, L"usage: crypto_benchmark [megabytes 1-1024]\n");
            return 2;
        }
        megabytes = static_cast<size_t>(n);
    }
    std::vector<unsigned char> data(megabytes * 1024 * 1024);
    // The product alone would repeat every 256 bytes; the shifted term adds one more every 512. At
    // i = 512 the product's low byte is 0 again, as at i = 0, but the stored byte is 1.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    // One key buffer serves all ciphers, each reading as many leading bytes as it needs; the
    // longest length passed below is 56.
    std::vector<unsigned char> key(256);
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<unsigned char>(i * 7 + 1);

    // Both makers of a row must use the same key length, or the round trip check below fails for
    // that cipher.
    const Cipher ciphers[] = {
        {L"Blowfish (56-byte key)", [](const unsigned char* k) { return new BlowfishEncryption(k, 56); },
         [](const unsigned char* k) { return new BlowfishDecryption(k, 56); }},
        {L"DES", [](const unsigned char* k) { return new DESEncryption(k); },
         [](const unsigned char* k) { return new DESDecryption(k); }},
        {L"DES-EDE (two keys)", [](const unsigned char* k) { return new DES_EDE_Encryption(k); },
         [](const unsigned char* k) { return new DES_EDE_Decryption(k); }},
        {L"Triple DES (three keys)", [](const unsigned char* k) { return new TripleDES_Encryption(k); },
         [](const unsigned char* k) { return new TripleDES_Decryption(k); }},
        {L"SAFER SK-128", [](const unsigned char* k) { return new SAFER_SK128_Encryption(k); },
         [](const unsigned char* k) { return new SAFER_SK128_Decryption(k); }},
        {L"IDEA", [](const unsigned char* k) { return new IDEAEncryption(k); },
         [](const unsigned char* k) { return new IDEADecryption(k); }},
        {L"RC5 (255 rounds)", [](const unsigned char* k) { return new RC5Encryption(k); },
         [](const unsigned char* k) { return new RC5Decryption(k); }},
        {L"Twofish", [](const unsigned char* k) { return new TwofishEncryption(k); },
         [](const unsigned char* k) { return new TwofishDecryption(k); }},
        {L"MARS", [](const unsigned char* k) { return new MARSEncryption(k); },
         [](const unsigned char* k) { return new MARSDecryption(k); }},
        {L"AES-128", [](const unsigned char* k) { return new AES_Encryption(k, 16); },
         [](const unsigned char* k) { return new AES_Decryption(k, 16); }},
        {L"AES-192", [](const unsigned char* k) { return new AES_Encryption(k, 24); },
         [](const unsigned char* k) { return new AES_Decryption(k, 24); }},
        {L"AES-256", [](const unsigned char* k) { return new AES_Encryption(k, 32); },
         [](const unsigned char* k) { return new AES_Decryption(k, 32); }},
    };

    wprintf(L"Block ciphers, %u MB each way: block by block (electronic code book) and chained over the whole\n"
            L"buffer (cipher block chaining, as the engine codes a chunk)\n",
            static_cast<unsigned>(megabytes));
    wprintf(L"%-26ls %12ls %12ls %14ls %14ls %14ls\n", L"cipher", L"encipher", L"decipher", L"CBC encipher", L"CBC decipher",
            L"key setup");
    for (const Cipher& c : ciphers) {
        // Times one construction of the enciphering object, its heap allocation included. The
        // deciphering object is built outside this span.
        const double setupStart = Now();
        std::unique_ptr<BlockTransformation> e(c.encryption(key.data()));
        const double setup = Now() - setupStart;
        std::unique_ptr<BlockTransformation> d(c.decryption(key.data()));
        // A fresh copy for each cipher, so that all start from the same bytes and data stays
        // intact for the comparison and the hashes.
        std::vector<unsigned char> work = data;
        // The order of these four runs matters: each deciphering undoes the enciphering just
        // before it, so the chained pair starts from the plain data again.
        const double encipher = CipherThroughput(*e, work);
        const double decipher = CipherThroughput(*d, work);
        const double chainE = ChainThroughput(*e, work, true);
        const double chainD = ChainThroughput(*d, work, false);
        // One comparison covers both modes, since an error of the block by block pair is carried
        // into the chained one. It comes after the timing and costs the rates nothing.
        const bool same = work == data;
        wprintf(L"%-26ls %7.1f MB/s %7.1f MB/s %9.1f MB/s %9.1f MB/s %11.3f ms%ls\n", c.name, encipher, decipher, chainE,
                chainD, setup * 1000.0, same ? L"" : L"  (round trip FAILED)");
    }

    struct Hash
    {
        const wchar_t* name;
        std::function<HashModule*()> make;
    } hashes[] = {
        {L"SHA-1", [] { return new SHA160; }},
        {L"RIPEMD-160", [] { return new RIPEMD160; }},
        {L"MD5", [] { return new RSAMD5; }},
        {L"CRC-32", [] { return new CRC32; }},
    };
    wprintf(L"\nHashes, %u MB in 4 KB pieces\n", static_cast<unsigned>(megabytes));
    double sha1 = 0;
    for (const Hash& h : hashes) {
        // A new object for each algorithm, freed at the end of the pass.
        std::unique_ptr<HashModule> hash(h.make());
        const double rate = HashThroughput(*hash, data);
        if (!sha1)
            sha1 = rate;
        wprintf(L"%-26ls %7.1f MB/s\n", h.name, rate);
    }

    // The system's own, in this process, over the same data.
    wprintf(L"\nBeside BCrypt (same data, same process; ratio = ours / BCrypt's)\n");
    // Rounds taken in turns, so that a busy machine hurts both alike; each round's ratio counts.
    const int rounds = 7;
    {
        std::vector<double> theirs, ours, ratios;
        for (int run = 0; run < rounds; ++run) {
            const double t = BCryptHashThroughput(BCRYPT_SHA1_ALGORITHM, data);
            // A new object each round, so that no state of the previous digest carries over.
            SHA160 hash;
            const double o = HashThroughput(hash, data);
            theirs.push_back(t);
            ours.push_back(o);
            // Pairs two runs made right after each other: 400 MB/s of ours against 500 of BCrypt's
            // gives 0.8.
            ratios.push_back(t > 0 ? o / t : 0.0);
        }
        // The printed ratio is the median of the rounds' ratios, so it need not equal the quotient
        // of the two medians beside it.
        wprintf(L"%-26ls %7.1f MB/s   ours %7.1f MB/s   ratio %hs%ls\n", L"SHA-1 (BCrypt)", vyxbench::SpreadOf(theirs).median,
                vyxbench::SpreadOf(ours).median, vyxbench::SpreadText(vyxbench::SpreadOf(ratios)).c_str(),
                SHA160::UsesProcessorInstructions() ? L" (SHA instructions)" : L"");
    }
    // Without the instructions, the rounds above have already measured the portable code, so a
    // second pass would only repeat them.
    if (SHA160::UsesProcessorInstructions()) {
        // The rounds that run on processors without them.
        SHA160::UseProcessorInstructions(false);
        std::vector<double> ratios;
        double portable = 0;
        for (int run = 0; run < rounds; ++run) {
            const double t = BCryptHashThroughput(BCRYPT_SHA1_ALGORITHM, data);
            SHA160 hash;
            const double o = HashThroughput(hash, data);
            // The best round is kept here, while the line above reports medians.
            portable = std::max(portable, o);
            ratios.push_back(t > 0 ? o / t : 0.0);
        }
        // The switch belongs to the class and not to an object, so it has to be put back for any
        // later SHA-1 in the process.
        SHA160::UseProcessorInstructions(true);
        wprintf(L"%-26ls %17ls ours %7.1f MB/s   ratio %hs (portable rounds)\n", L"SHA-1 (BCrypt)", L"", portable,
                vyxbench::SpreadText(vyxbench::SpreadOf(ratios)).c_str());
    }
    // AES in the engine's mode: cipher block chaining over the whole buffer, ours through the
    // processor's instructions where it has them and through the table rounds.
    const unsigned int aesKeys[] = {16, 24, 32};
    for (int form = 0; form < 2; ++form) {
        const bool instructions = form == 0;
        // Set before asking whether the instructions are in use and before the ciphers are built,
        // so that both follow the form being measured.
        AdvancedEncryptionStandard::UseProcessorInstructions(instructions);
        if (instructions && !AdvancedEncryptionStandard::UsesProcessorInstructions())
            continue;  // no AES instructions here: the table rounds follow
        for (unsigned int keyBytes : aesKeys) {
            // The same buffer goes through all rounds of a key size. Each round enciphers and
            // deciphers twice, so it should end every round as it began.
            std::vector<unsigned char> work = data;
            AES_Encryption e(key.data(), keyBytes);
            AES_Decryption d(key.data(), keyBytes);
            std::vector<double> theirsE, theirsD, oursE, oursD, ratioE, ratioD;
            for (int run = 0; run < rounds; ++run) {
                // BCrypt's pair runs complete before ours; swapping single calls between the pairs
                // would feed a decipherment data it does not undo.
                theirsE.push_back(BCryptAesThroughput(key.data(), keyBytes, work, true));
                theirsD.push_back(BCryptAesThroughput(key.data(), keyBytes, work, false));
                oursE.push_back(ChainThroughput(e, work, true));
                oursD.push_back(ChainThroughput(d, work, false));
                ratioE.push_back(theirsE.back() > 0 ? oursE.back() / theirsE.back() : 0.0);
                ratioD.push_back(theirsD.back() > 0 ? oursD.back() / theirsD.back() : 0.0);
            }
            // Checked once after all rounds, with BCrypt's passes included, since both
            // implementations work on this buffer.
            const bool same = work == data;
            const vyxbench::Spread se = vyxbench::SpreadOf(ratioE), sd = vyxbench::SpreadOf(ratioD);
            wchar_t name[40];
            // The key size is shown in bits: 24 bytes become AES-192. The text is 21 characters,
            // well within the 40.
            swprintf(name, 40, L"AES-%u (BCrypt, CBC)", keyBytes * 8);
            wprintf(L"%-26ls %7.1f / %7.1f MB/s   ours %7.1f / %7.1f MB/s (%ls)%ls\n", name,
                    vyxbench::SpreadOf(theirsE).median, vyxbench::SpreadOf(theirsD).median, vyxbench::SpreadOf(oursE).median,
                    vyxbench::SpreadOf(oursD).median, instructions ? L"AES instructions" : L"table rounds",
                    same ? L"" : L"  (round trip FAILED)");
            // The aim is judged by the median, so a single slow round does not turn met into
            // missed.
            wprintf(L"%-26ls encipher ratio %hs (aim 0.80: %ls)\n", L"", vyxbench::SpreadText(se).c_str(),
                    se.median >= 0.8 ? L"met" : L"missed");
            wprintf(L"%-26ls decipher ratio %hs (aim 0.80: %ls)\n", L"", vyxbench::SpreadText(sd).c_str(),
                    sd.median >= 0.8 ? L"met" : L"missed");
        }
    }
    // The last pass left the class on the table rounds, so the instructions are allowed again.
    AdvancedEncryptionStandard::UseProcessorInstructions(true);
    return 0;
}
