// Key material is overwritten with zero bytes before its memory is released: the owned arrays
// themselves, the key schedules of every cipher (and the temporary tables of their key setups),
// and the buffers of the hashes. The test program's allocation functions show what a block held
// at the moment it was given back (AllocationWatch.h).
#include <gtest/gtest.h>

#include "AES.h"
#include "AllocationWatch.h"
#include "Blowfish.h"
#include "CRC32.h"
#include "DES.h"
#include "IDEA.h"
#include "MARS.h"
#include "PublishedData.h"
#include "RC5.h"
#include "RIPEMD160.h"
#include "RSAMD5.h"
#include "SAFER.h"
#include "SHA160.h"
#include "SecureBlock.h"
#include "Twofish.h"

#include <functional>
#include <new>

using namespace cryptotest;

namespace {

// Room for any of the objects below, built in place so that only their own arrays reach the heap.
struct alignas(16) Storage
{
    // Build checks the size against this at compile time, but not the alignment: a type placed
    // here must need no more than 16.
    unsigned char bytes[512];
};

struct Cipher
{
    const char* name;
    size_t scheduleBytes;  // key material the object holds
    // False only drops the demand that setup gives back at least one block; whatever it does give
    // back must still be zero.
    bool setupHasTables;   // the key setup uses temporary tables
    // Builds the object in the given storage, so the caller ends it with an explicit destructor
    // call, not with delete.
    std::function<BlockTransformation*(void*, const unsigned char*)> build;
};

template <class T, class... Args>
BlockTransformation* Build(void* where, Args... args)
{
    static_assert(sizeof(T) <= sizeof(Storage), "Storage too small");
    return new (where) T(args...);
}

// The byte counts follow from the key schedules: Blowfish has 18 subkeys and four tables of 256
// words, (18 + 1024) * 4 = 4168, and the DES variants hold one, two or three schedules of 128
// bytes.
const Cipher kCiphers[] = {
    {"BlowfishEncryption", 4168, false, [](void* w, const unsigned char* k) { return Build<BlowfishEncryption>(w, k, 56u); }},
    {"BlowfishDecryption", 4168, false, [](void* w, const unsigned char* k) { return Build<BlowfishDecryption>(w, k, 7u); }},
    {"DESEncryption", 128, true, [](void* w, const unsigned char* k) { return Build<DESEncryption>(w, k); }},
    {"DESDecryption", 128, true, [](void* w, const unsigned char* k) { return Build<DESDecryption>(w, k); }},
    {"DES_EDE_Encryption", 256, true, [](void* w, const unsigned char* k) { return Build<DES_EDE_Encryption>(w, k); }},
    {"DES_EDE_Decryption", 256, true, [](void* w, const unsigned char* k) { return Build<DES_EDE_Decryption>(w, k); }},
    {"TripleDES_Encryption", 384, true, [](void* w, const unsigned char* k) { return Build<TripleDES_Encryption>(w, k); }},
    {"TripleDES_Decryption", 384, true, [](void* w, const unsigned char* k) { return Build<TripleDES_Decryption>(w, k); }},
    {"SAFER_SK128_Encryption", 169, true, [](void* w, const unsigned char* k) { return Build<SAFER_SK128_Encryption>(w, k); }},
    {"SAFER_SK128_Decryption", 169, true, [](void* w, const unsigned char* k) { return Build<SAFER_SK128_Decryption>(w, k); }},
    {"IDEAEncryption", 104, true, [](void* w, const unsigned char* k) { return Build<IDEAEncryption>(w, k); }},
    {"IDEADecryption", 104, true, [](void* w, const unsigned char* k) { return Build<IDEADecryption>(w, k); }},
    {"RC5Encryption", 2048, true, [](void* w, const unsigned char* k) { return Build<RC5Encryption>(w, k); }},
    {"RC5Decryption", 2048, true, [](void* w, const unsigned char* k) { return Build<RC5Decryption>(w, k); }},
    {"TwofishEncryption", 4256, true, [](void* w, const unsigned char* k) { return Build<TwofishEncryption>(w, k); }},
    {"TwofishDecryption", 4256, true, [](void* w, const unsigned char* k) { return Build<TwofishDecryption>(w, k); }},
    {"MARSEncryption", 160, true, [](void* w, const unsigned char* k) { return Build<MARSEncryption>(w, k); }},
    {"MARSDecryption", 160, true, [](void* w, const unsigned char* k) { return Build<MARSDecryption>(w, k); }},
    {"AES_Encryption", 352, false, [](void* w, const unsigned char* k) { return Build<AES_Encryption>(w, k, 16u); }},
    {"AES_Decryption", 480, false, [](void* w, const unsigned char* k) { return Build<AES_Decryption>(w, k, 32u); }},
};

// The constructors get a bare pointer, so the buffer must cover the longest key read, the 256
// bytes of RC5.
Bytes SecureKeyBytes()
{
    Bytes key(256);
    // Since 29 is odd, i * 29 takes each byte value once over 256 steps, so only one key byte is
    // zero (i = 41, where 41 * 29 ends in 0xA5). Key bytes left in a released block therefore show
    // up as non-zero.
    for (size_t i = 0; i < key.size(); i++)
        key[i] = static_cast<unsigned char>(0xA5 ^ (i * 29));
    return key;
}

// The released blocks that held anything, and the number of zero bytes given back. A block of
// objectBytes (the AES engine object: sizes, flags, pointers, no key material) is left out.
std::string NonZeroBlocks(const AllocationWatch& watch, size_t& zeroBytes, size_t objectBytes = 0)
{
    std::string text;
    zeroBytes = 0;
    for (size_t i = 0; i < watch.Count(); i++) {
        const ReleasedBlock& b = watch[i];
        if (objectBytes != 0 && b.size == objectBytes)
            continue;
        // A block with even one byte set adds nothing to zeroBytes; it is reported with its size
        // and the position of that byte.
        if (b.AllZero())
            zeroBytes += b.size;
        else
            text += " block of " + std::to_string(b.size) + " bytes, byte " + std::to_string(b.firstNonZero) + " set;";
    }
    // An empty text means that no examined block held data, which is also the result when nothing
    // was released. Callers need a count as well.
    return text;
}

} // namespace

TEST(SecureBlock, StartsZeroAndIsWipedWhenReleased)
{
    SecureBlock<uint32_t> block(16);
    ASSERT_EQ(16u, block.Count());
    ASSERT_EQ(64u, block.SizeInBytes());
    for (size_t i = 0; i < block.Count(); i++) {
        EXPECT_EQ(0u, block[i]) << "element " << i;
        // Filled with non-zero data, as the block started out zero and would otherwise pass the
        // wipe check untouched.
        block[i] = 0xDEADBEEF;
    }
    // Taken before the release, because the block can't be asked for its old address afterwards.
    const uintptr_t address = AllocationWatch::AddressOf(block.Data());

    AllocationWatch watch;
    block.Release();
    // Stopped before the checks, so that memory released by the test framework stays out of the
    // record.
    watch.Stop();
    const ReleasedBlock* released = watch.Find(address);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, released) << "the block was not given back";
    EXPECT_EQ(64u, released->size);
    EXPECT_TRUE(released->AllZero()) << "byte " << released->firstNonZero << " still set";
    EXPECT_TRUE(block.IsEmpty());
}

TEST(SecureBlock, ResizeWipesTheOldContents)
{
    // The 16 leaves out the literal's terminating zero, so every byte of the old block is
    // non-zero.
    SecureBlock<unsigned char> block(reinterpret_cast<const unsigned char*>("secret key bytes"), 16);
    const uintptr_t old = AllocationWatch::AddressOf(block.Data());
    AllocationWatch watch;
    block.Resize(40);
    watch.Stop();
    const ReleasedBlock* released = watch.Find(old);
    ASSERT_NE(nullptr, released) << "the old block was not given back";
    EXPECT_TRUE(released->AllZero()) << "byte " << released->firstNonZero << " still set";
    ASSERT_EQ(40u, block.Count());
    // All 40 elements must be zero, the first 16 too: Resize does not carry the old contents over.
    for (size_t i = 0; i < block.Count(); i++)
        EXPECT_EQ(0, block[i]) << "element " << i;
}

TEST(SecureBlock, DestructorWipes)
{
    // Raw storage lets the test call the destructor itself, between the two watch steps, without a
    // second call at the end of the scope.
    alignas(SecureBlock<uint32_t>) unsigned char storage[sizeof(SecureBlock<uint32_t>)];
    SecureBlock<uint32_t>* block = new (storage) SecureBlock<uint32_t>(8);
    for (size_t i = 0; i < 8; i++)
        (*block)[i] = 0x01020304;
    const uintptr_t address = AllocationWatch::AddressOf(block->Data());
    AllocationWatch watch;
    block->~SecureBlock<uint32_t>();
    watch.Stop();
    const ReleasedBlock* released = watch.Find(address);
    ASSERT_NE(nullptr, released);
    EXPECT_TRUE(released->AllZero()) << "byte " << released->firstNonZero << " still set";
}

TEST(SecureBlock, MoveHandsOverWithoutReleasing)
{
    SecureBlock<uint32_t> source(4);
    source[0] = 7;
    const uintptr_t address = AllocationWatch::AddressOf(source.Data());
    AllocationWatch watch;
    SecureBlock<uint32_t> target(std::move(source));
    watch.Stop();
    // The move passes the pointer on, so no block may be given back here.
    EXPECT_EQ(0u, watch.Count());
    // The source must let go of the block, or both destructors would release it.
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(address, AllocationWatch::AddressOf(target.Data()));
    EXPECT_EQ(7u, target[0]);
}

TEST(SecureBlock, EveryCipherWipesItsSetupTablesAndItsSchedule)
{
    const Bytes key = SecureKeyBytes();
    for (const Cipher& c : kCiphers) {
        Storage storage;
        size_t zeroBytes = 0;

        // Started before the build, so that tables released inside the constructor are recorded.
        AllocationWatch setup;
        BlockTransformation* cipher = c.build(&storage, key.data());
        setup.Stop();
        EXPECT_EQ("", NonZeroBlocks(setup, zeroBytes)) << c.name << ": key setup released tables holding data";
        if (c.setupHasTables) {
            // Without this, the check above would pass with nothing examined if the tables no
            // longer came from the heap.
            EXPECT_GT(setup.Count(), 0u) << c.name << ": the key setup's tables were expected on the heap";
        }

        // Large enough for the 16-byte block ciphers; those with 8-byte blocks use the first half.
        // Enciphering once means the wipe is checked on an object that has been used.
        unsigned char block[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        cipher->TransformBlockInPlace(block);

        AllocationWatch release;
        cipher->~BlockTransformation();
        release.Stop();
        // An overflowed record could miss a block that still held key bytes.
        EXPECT_FALSE(release.Overflowed());
        // Only the AES rows have an engine object on the heap to leave out, so a renamed row must
        // keep this prefix.
        const bool aes = std::string(c.name).compare(0, 4, "AES_") == 0;
        EXPECT_EQ("", NonZeroBlocks(release, zeroBytes, aes ? sizeof(AdvancedEncryptionStandard) : 0))
            << c.name << ": released key material";
        // Shows that the schedule really was among the released blocks: TripleDES_Encryption, for
        // example, must give back at least 384 zero bytes. More is accepted.
        EXPECT_GE(zeroBytes, c.scheduleBytes) << c.name << ": fewer schedule bytes given back than it holds";
    }
}

TEST(SecureBlock, EveryHashWipesItsBuffers)
{
    struct
    {
        const char* name;
        std::function<HashModule*(void*)> build;
        // The 64-byte input block plus the chaining state: five 32-bit words (20 bytes) or, for
        // MD5, four (16 bytes).
        size_t bufferBytes;
    } hashes[] = {
        {"SHA160", [](void* w) -> HashModule* { return new (w) SHA160; }, 64 + 20},
        {"RIPEMD160", [](void* w) -> HashModule* { return new (w) RIPEMD160; }, 64 + 20},
        {"RSAMD5", [](void* w) -> HashModule* { return new (w) RSAMD5; }, 64 + 16},
    };
    const Bytes message = SecureKeyBytes();
    for (const auto& h : hashes) {
        Storage storage;
        HashModule* hash = h.build(&storage);
        // The first 64 bytes fill a block and go into the state, so both state and buffer hold
        // message-dependent data when the destructor runs.
        hash->AddData(message.data(), 100);  // leaves 36 bytes in the buffer

        AllocationWatch watch;
        hash->~HashModule();
        watch.Stop();
        size_t zeroBytes = 0;
        EXPECT_EQ("", NonZeroBlocks(watch, zeroBytes)) << h.name;
        // Exact, unlike the cipher check: 84 bytes for SHA160 and RIPEMD160, 80 for RSAMD5. A
        // further heap array in a hash class needs its size added to the table. The count comes
        // from the NonZeroBlocks call above, which must run first.
        EXPECT_EQ(h.bufferBytes, zeroBytes) << h.name;
    }
}
