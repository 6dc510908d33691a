// Objects appended to a medium in chunks: what shrinks is deflated, what does not is stored as it
// is, and every object reads back byte for byte, large ones (read ahead and written behind) and
// small ones alike, with and without a cipher.
#include "ChunkCoder.h"
#include "MediumFile.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

// Noise written out as hexadecimal digits: each byte one of sixteen.
std::string Digits(size_t size, unsigned seed)
{
    const std::string noise = Noise((size + 1) / 2, seed);
    std::string bytes;
    for (char c : noise) {
        bytes += "0123456789abcdef"[(static_cast<unsigned char>(c) >> 4) & 15];
        bytes += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
    }
    bytes.resize(size);
    return bytes;
}

std::string Prose(size_t size)
{
    const std::string line = "A line of a report that shrinks well, written again and again. ";
    std::string bytes;
    while (bytes.size() < size)
        bytes += line + std::to_string(bytes.size()) + "\n";
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(MediumFileTest, CodedObjectsDeflateWhatShrinksAndReadBackWhole)
{
    vyxtest::TempDir dir;
    const size_t mb = 1 << 20;
    struct Case
    {
        const char* what;
        std::string bytes;
        bool encipher;
        double most;  // the largest share of the object's size its record may take
    } cases[] = {
        {"noise of exactly four chunks", Noise(4 * mb, 1), false, 1.01},
        {"noise ending inside a chunk", Noise(6 * mb + 333, 2), false, 1.01},
        {"prose, every chunk deflates", Prose(5 * mb + 7), false, 0.5},
        // Only the first of the samples of the first chunk is noise: the object still deflates.
        {"prose after 64 KB of noise", Noise(64 * 1024, 3) + Prose(5 * mb), false, 0.5},
        {"small prose, below the samples' size", Prose(200 * 1024), false, 0.5},
        {"small noise", Noise(300 * 1024, 4), false, 1.01},
        // Below the samples' size the bytes' counts tell: noise is stored as it is, what is
        // skewed enough to shrink is deflated.
        {"small noise, below the samples' size", Noise(60 * 1024, 7), false, 1.01},
        {"small digits, each byte one of sixteen", Digits(60 * 1024, 8), false, 0.6},
        {"small prose after noise", Noise(16 * 1024, 9) + Prose(44 * 1024), false, 0.5},
        {"prose after noise, enciphered", Noise(64 * 1024, 5) + Prose(5 * mb), true, 0.5},
        {"noise, enciphered", Noise(5 * mb + 9, 6), true, 1.01},
    };
    std::unique_ptr<vyxeng::CChunkCoder> deflating, enciphering;
    vyxeng::SessionCoding plain, keyed;
    ASSERT_EQ(0u, vyxeng::CChunkCoder::ForNewSession(0, true, L"", plain, deflating));
    ASSERT_EQ(0u, vyxeng::CChunkCoder::ForNewSession(11, true, L"s3cret", keyed, enciphering));
    const std::wstring mediumFile = dir / L"medium.vyx";
    std::vector<LONGLONG> positions;
    {
        vyxeng::CMediumFile medium;
        ASSERT_EQ(0u, medium.OpenForWriting(mediumFile, 3, 1600000000));
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
            const Case& c = cases[i];
            const std::wstring source = dir.WriteFile(L"source" + std::to_wstring(i) + L".bin", c.bytes);
            HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, in);
            vyxeng::MediumObjectRecord r;
            r.backupTime = 5;
            r.attributes = FILE_ATTRIBUTE_ARCHIVE;
            r.modifyTime = 1600000001;
            r.path = L"C:\\tree\\source" + std::to_wstring(i) + L".bin";
            const LONGLONG start = medium.End();
            EXPECT_EQ(0u, medium.AppendObject(r, in, c.encipher ? enciphering.get() : deflating.get())) << c.what;
            CloseHandle(in);
            positions.push_back(r.position);
            EXPECT_TRUE(r.coded) << c.what;
            EXPECT_EQ(static_cast<LONGLONG>(c.bytes.size()), r.size) << c.what;
            EXPECT_LE(static_cast<double>(medium.End() - start), c.most * static_cast<double>(c.bytes.size())) << c.what;
        }
    }
    // Noise stored as it is is on the medium in the clear, beyond its first chunk too.
    const std::string onMedium = vyxtest::ReadBytes(mediumFile);
    EXPECT_NE(std::string::npos, onMedium.find(cases[1].bytes.substr(5 * mb, 4096)));
    EXPECT_EQ(std::string::npos, onMedium.find(cases[10].bytes.substr(3 * mb, 64))) << "enciphered noise is not";

    vyxeng::CMediumFile medium;
    ASSERT_EQ(0u, medium.OpenForReading(mediumFile));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        vyxeng::CChunkCoder* coder = c.encipher ? enciphering.get() : deflating.get();
        const std::wstring out = dir / (L"out" + std::to_wstring(i));
        HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        vyxeng::MediumObjectRecord r;
        EXPECT_EQ(0u, medium.ReadObject(positions[i], r, h, coder)) << c.what;
        CloseHandle(h);
        EXPECT_TRUE(vyxtest::ReadBytes(out) == c.bytes) << c.what << ": read back byte for byte";
        const std::wstring source = dir / (L"source" + std::to_wstring(i) + L".bin");
        HANDLE same = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, same);
        LONGLONG stored = 0;
        EXPECT_EQ(0u, medium.CompareObject(positions[i], same, &stored, coder)) << c.what;
        CloseHandle(same);
    }
}

namespace {

// CRC-32 (IEEE 802.3, reflected) bit by bit, as the standard defines it.
DWORD BitwiseCrc32(const std::string& bytes)
{
    DWORD crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

} // namespace

TEST(MediumFileTest, Crc32IsTheStandardOneForEveryLengthAndSplit)
{
    EXPECT_EQ(0xCBF43926u, vyxeng::Crc32(0, "123456789", 9));
    EXPECT_EQ(0u, vyxeng::Crc32(0, "", 0));
    // Lengths around the 16- and 64-byte steps the processor's instructions take, and large ones.
    const size_t lengths[] = {1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 1000, 4096, 65537, 1 << 20};
    const std::string noise = Noise((1 << 20) + 64, 9);
    for (size_t length : lengths) {
        for (size_t offset : {0u, 1u, 7u}) {  // aligned and not
            const std::string bytes = noise.substr(offset, length);
            const DWORD expected = BitwiseCrc32(bytes);
            EXPECT_EQ(expected, vyxeng::Crc32(0, bytes.data(), bytes.size())) << length << " bytes at " << offset;
            // Continued over two parts, split anywhere.
            for (size_t split : {length / 3, length / 2 + 5, length - 1}) {
                if (split > length)
                    continue;
                const DWORD head = vyxeng::Crc32(0, bytes.data(), split);
                EXPECT_EQ(expected, vyxeng::Crc32(head, bytes.data() + split, length - split))
                    << length << " bytes split at " << split;
            }
        }
    }
}

// Objects appended one after another to one medium, large ones through the threads that stay
// from one object to the next, stored as they are and coded, with the medium flushed behind them
// and each object's batch flushed on the flush's thread: every object reads back byte for byte,
// in one file and in chunks alike.
TEST(MediumFileTest, ObjectsAppendedOneAfterAnotherReadBackWhole)
{
    const size_t mb = 1 << 20;
    const struct
    {
        const char* what;
        std::string bytes;
        bool coded;
    } objects[] = {
        {"noise of exactly one piece", Noise(4 * mb, 11), false},
        {"a small file between", Noise(5000, 12), false},
        {"noise past the flush behind", Noise(70 * mb + 17, 13), false},
        {"an empty file", std::string(), false},
        {"coded noise", Noise(9 * mb + 5, 14), true},
        {"coded prose", Prose(6 * mb + 3), true},
        {"noise again", Noise(8 * mb - 1, 15), false},
    };
    std::unique_ptr<vyxeng::CChunkCoder> deflating;
    vyxeng::SessionCoding plain;
    ASSERT_EQ(0u, vyxeng::CChunkCoder::ForNewSession(0, true, L"", plain, deflating));
    for (const LONGLONG chunk : {0LL, 1LL << 20}) {
        vyxtest::TempDir dir;
        const std::wstring mediumFile = dir / L"medium.vyx";
        std::vector<LONGLONG> positions;
        int entered = 0;
        {
            vyxeng::CMediumFile medium;
            ASSERT_EQ(0u, medium.OpenForWriting(mediumFile, 4, 1600000000, chunk));
            medium.SetFlushBehind(true);
            for (size_t i = 0; i < sizeof(objects) / sizeof(objects[0]); ++i) {
                const std::wstring source = dir.WriteFile(L"source" + std::to_wstring(i) + L".bin", objects[i].bytes);
                HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
                ASSERT_NE(INVALID_HANDLE_VALUE, in);
                vyxeng::MediumObjectRecord r;
                r.backupTime = 6;
                r.attributes = FILE_ATTRIBUTE_ARCHIVE;
                r.modifyTime = 1600000002;
                r.path = L"C:\\tree\\source" + std::to_wstring(i) + L".bin";
                EXPECT_EQ(0u, medium.AppendObject(r, in, objects[i].coded ? deflating.get() : nullptr)) << objects[i].what;
                CloseHandle(in);
                positions.push_back(r.position);
                EXPECT_EQ(static_cast<LONGLONG>(objects[i].bytes.size()), r.size) << objects[i].what;
                // The batch of each object: the flush before waited for, this one started.
                EXPECT_EQ(0u, medium.WaitFlushed()) << objects[i].what;
                EXPECT_EQ(0u, medium.StartFlush([&entered]() -> DWORD {
                    ++entered;
                    return 0;
                })) << objects[i].what;
            }
            EXPECT_EQ(0u, medium.WaitFlushed());
            EXPECT_EQ(0u, medium.Flush());
        }
        EXPECT_EQ(static_cast<int>(sizeof(objects) / sizeof(objects[0])), entered) << "every batch's step ran once";
        vyxeng::CMediumFile medium;
        ASSERT_EQ(0u, medium.OpenForReading(mediumFile));
        for (size_t i = 0; i < sizeof(objects) / sizeof(objects[0]); ++i) {
            const std::wstring out = dir / (L"out" + std::to_wstring(i));
            HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            vyxeng::MediumObjectRecord r;
            EXPECT_EQ(0u, medium.ReadObject(positions[i], r, h, objects[i].coded ? deflating.get() : nullptr))
                << objects[i].what << (chunk ? " in chunks" : "");
            CloseHandle(h);
            EXPECT_TRUE(vyxtest::ReadBytes(out) == objects[i].bytes) << objects[i].what << (chunk ? " in chunks" : "");
        }
    }
}
