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

// Writes the source file "source<index>.bin" in dir with the bytes and appends it to the medium
// as the object "C:\tree\source<index>.bin" (its record in r): the appender's code, or
// ERROR_OPEN_FAILED when the source could not be opened.
DWORD AppendSource(const vyxtest::TempDir& dir, vyxeng::CMediumFile& medium, size_t index, const std::string& bytes,
                   LONGLONG backupTime, LONGLONG modifyTime, vyxeng::CChunkCoder* coder, vyxeng::MediumObjectRecord& r)
{
    const std::wstring name = L"source" + std::to_wstring(index) + L".bin";
    const std::wstring source = dir.WriteFile(name, bytes);
    HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (in == INVALID_HANDLE_VALUE)
        return ERROR_OPEN_FAILED;
    r = vyxeng::MediumObjectRecord();
    r.backupTime = backupTime;
    r.attributes = FILE_ATTRIBUTE_ARCHIVE;
    r.modifyTime = modifyTime;
    r.path = L"C:\\tree\\" + name;
    const DWORD rc = medium.AppendObject(r, in, coder);
    CloseHandle(in);
    return rc;
}

// Reads the object at a position back into the file "out<index>" in dir: the reader's code, or
// ERROR_OPEN_FAILED when the file could not be made; its bytes in bytes.
DWORD ReadBack(const vyxtest::TempDir& dir, vyxeng::CMediumFile& medium, size_t index, LONGLONG position,
               vyxeng::CChunkCoder* coder, std::string& bytes)
{
    const std::wstring out = dir / (L"out" + std::to_wstring(index));
    HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return ERROR_OPEN_FAILED;
    vyxeng::MediumObjectRecord r;
    const DWORD rc = medium.ReadObject(position, r, h, coder);
    CloseHandle(h);
    bytes = vyxtest::ReadBytes(out);
    return rc;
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
            vyxeng::MediumObjectRecord r;
            const LONGLONG start = medium.End();
            EXPECT_EQ(0u, AppendSource(dir, medium, i, c.bytes, 5, 1600000001, c.encipher ? enciphering.get() : deflating.get(), r))
                << c.what;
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
        std::string back;
        EXPECT_EQ(0u, ReadBack(dir, medium, i, positions[i], coder, back)) << c.what;
        EXPECT_TRUE(back == c.bytes) << c.what << ": read back byte for byte";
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
        {"two chunks and more, below the threads' size", Noise(2 * mb + 5, 16), false},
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
                vyxeng::MediumObjectRecord r;
                EXPECT_EQ(0u, AppendSource(dir, medium, i, objects[i].bytes, 6, 1600000002,
                                           objects[i].coded ? deflating.get() : nullptr, r))
                    << objects[i].what;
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
            std::string back;
            EXPECT_EQ(0u, ReadBack(dir, medium, i, positions[i], objects[i].coded ? deflating.get() : nullptr, back))
                << objects[i].what << (chunk ? " in chunks" : "");
            EXPECT_TRUE(back == objects[i].bytes) << objects[i].what << (chunk ? " in chunks" : "");
        }
    }
}

// A file that gives fewer bytes than its size said when it was opened (here: read from a point
// past its start) is stored as it was read, its record saying so, and the object after it reads
// back whole too.
TEST(MediumFileTest, AnObjectReadShorterThanItsSizeIsStoredAsRead)
{
    const size_t mb = 1 << 20;
    const LONGLONG skipped = 1000;
    std::unique_ptr<vyxeng::CChunkCoder> deflating;
    vyxeng::SessionCoding plain;
    ASSERT_EQ(0u, vyxeng::CChunkCoder::ForNewSession(0, true, L"", plain, deflating));
    const struct
    {
        const char* what;
        std::string bytes;
        bool coded;
    } cases[] = {
        {"a small file", Noise(5000, 21), false},
        {"a file of two chunks and more", Noise(2 * mb + 5, 22), false},
        {"a small file, coded", Prose(5000), true},
    };
    for (const auto& c : cases) {
        vyxtest::TempDir dir;
        vyxeng::CMediumFile medium;
        ASSERT_EQ(0u, medium.OpenForWriting(dir / L"medium.vyx", 5, 1600000000));
        vyxeng::CChunkCoder* coder = c.coded ? deflating.get() : nullptr;
        const std::wstring source = dir.WriteFile(L"short.bin", c.bytes);
        HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, in) << c.what;
        LARGE_INTEGER to;
        to.QuadPart = skipped;
        ASSERT_TRUE(SetFilePointerEx(in, to, NULL, FILE_BEGIN)) << c.what;
        vyxeng::MediumObjectRecord r;
        r.backupTime = 7;
        r.attributes = FILE_ATTRIBUTE_ARCHIVE;
        r.modifyTime = 1600000003;
        r.path = L"C:\\tree\\short.bin";
        EXPECT_EQ(0u, medium.AppendObject(r, in, coder)) << c.what;
        CloseHandle(in);
        const LONGLONG shortAt = r.position;
        EXPECT_EQ(static_cast<LONGLONG>(c.bytes.size()) - skipped, r.size) << c.what;
        vyxeng::MediumObjectRecord after;
        const std::string next = Noise(3000, 23);
        EXPECT_EQ(0u, AppendSource(dir, medium, 0, next, 7, 1600000004, coder, after)) << c.what;
        EXPECT_EQ(0u, medium.Flush()) << c.what;
        medium.Close();

        vyxeng::CMediumFile reading;
        ASSERT_EQ(0u, reading.OpenForReading(dir / L"medium.vyx")) << c.what;
        std::string back;
        EXPECT_EQ(0u, ReadBack(dir, reading, 0, shortAt, coder, back)) << c.what;
        EXPECT_TRUE(back == c.bytes.substr(static_cast<size_t>(skipped))) << c.what << ": what was read, byte for byte";
        EXPECT_EQ(0u, ReadBack(dir, reading, 1, after.position, coder, back)) << c.what;
        EXPECT_TRUE(back == next) << c.what << ": the object after it";
    }
}
