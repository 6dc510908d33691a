// A medium's bytes in one file or in chunks: reads and writes across chunk boundaries, the length
// file that counts only flushed bytes, the writer's lock, and putting a staging medium in place
// (also when that was cut off part-way).
#include "MediumBytes.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using vyxtest::Exists;
using vyxtest::ReadBytes;

std::string Pattern(size_t size, int seed)
{
    std::string s(size, '\0');
    unsigned v = static_cast<unsigned>(seed) * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        v = v * 1103515245u + 12345u;
        s[i] = static_cast<char>(v >> 24);
    }
    return s;
}

// The chunk files of a medium, in order, as they lie (up to the first that is missing).
std::vector<std::string> ChunksOf(const std::wstring& medium)
{
    std::vector<std::string> chunks;
    for (LONGLONG i = 0; Exists(vyxeng::ChunkFileOf(medium, i)); ++i)
        chunks.push_back(ReadBytes(vyxeng::ChunkFileOf(medium, i)));
    return chunks;
}

// A medium in chunks of chunk bytes holding bytes, flushed.
void MakeChunked(const std::wstring& path, LONGLONG chunk, const std::string& bytes)
{
    vyxeng::CMediumBytes m;
    ASSERT_EQ(0u, m.OpenForWriting(path, true, chunk));
    ASSERT_EQ(0u, m.WriteAt(0, bytes.data(), bytes.size()));
    ASSERT_EQ(0u, m.Flush(static_cast<LONGLONG>(bytes.size())));
}

std::string ReadAll(const std::wstring& path)
{
    vyxeng::CMediumBytes m;
    EXPECT_EQ(0u, m.OpenForReading(path));
    std::string bytes(static_cast<size_t>(m.Size()), '\0');
    EXPECT_EQ(0u, m.ReadAt(0, &bytes[0], bytes.size()));
    return bytes;
}

class MediumBytesTest : public ::testing::Test
{
protected:
    vyxtest::TempDir m_dir;
};

// Written in pieces that start and end anywhere in a chunk: each chunk file holds its part, all
// but the last whole, and reads of any range cross them as one medium.
TEST_F(MediumBytesTest, WritesAndReadsCrossChunkBoundaries)
{
    const struct
    {
        const char* what;
        LONGLONG chunk;
        size_t size;
        size_t piece;
    } cases[] = {{"one file", 0, 20000, 3000},
                 {"pieces smaller than a chunk", 4096, 20000, 1000},
                 {"pieces larger than a chunk", 4096, 20000, 9000},
                 {"an exact number of chunks", 8192, 8192 * 3, 8192},
                 {"one piece over many chunks", 4096, 50001, 50001}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = m_dir / (L"m" + std::to_wstring(n++) + L".qzd");
        const std::string bytes = Pattern(c.size, n);
        {
            vyxeng::CMediumBytes m;
            ASSERT_EQ(0u, m.OpenForWriting(path, true, c.chunk));
            EXPECT_TRUE(m.Made());
            EXPECT_EQ(c.chunk, m.Chunk());
            m.Seek(0);
            for (size_t at = 0; at < bytes.size(); at += c.piece)
                ASSERT_EQ(0u, m.Write(bytes.data() + at, std::min(c.piece, bytes.size() - at)));
            ASSERT_EQ(0u, m.Flush(static_cast<LONGLONG>(bytes.size())));
        }
        if (c.chunk == 0) {
            EXPECT_TRUE(ReadBytes(path) == bytes);
            EXPECT_FALSE(Exists(vyxeng::LengthFileOf(path)));
        } else {
            EXPECT_FALSE(Exists(path)) << "no file of the medium's own name";
            const std::vector<std::string> chunks = ChunksOf(path);
            ASSERT_EQ(static_cast<size_t>((c.size + c.chunk - 1) / c.chunk), chunks.size());
            std::string joined;
            for (size_t i = 0; i < chunks.size(); ++i) {
                if (i + 1 < chunks.size()) {
                    EXPECT_EQ(static_cast<size_t>(c.chunk), chunks[i].size()) << "chunk " << i;
                }
                joined += chunks[i];
            }
            EXPECT_TRUE(joined == bytes);
            EXPECT_NE(std::string::npos, ReadBytes(vyxeng::LengthFileOf(path)).find("\nlength=" + std::to_string(c.size) + "\n"));
        }
        vyxeng::CMediumBytes r;
        ASSERT_EQ(0u, r.OpenForReading(path));
        EXPECT_EQ(static_cast<LONGLONG>(c.size), r.Size());
        for (size_t from : {size_t(0), size_t(4000), size_t(4095), size_t(8190), c.size - 10}) {
            std::string part(std::min<size_t>(10000, c.size - from), '\0');
            ASSERT_EQ(0u, r.ReadAt(static_cast<LONGLONG>(from), &part[0], part.size()));
            EXPECT_TRUE(part == bytes.substr(from, part.size())) << "from " << from;
        }
        char past[2];
        EXPECT_EQ(JBR_E_DAMAGED, r.ReadAt(static_cast<LONGLONG>(c.size) - 1, past, 2)) << "the medium ends";
    }
}

// Bytes a writer wrote and never flushed are not counted: a reader does not see them, and the
// next writer's opening drops them from the chunk files (a chunk past the length goes).
TEST_F(MediumBytesTest, TheLengthFileCountsOnlyFlushedBytes)
{
    const std::wstring path = m_dir / L"m.qzd";
    const std::string first = Pattern(5000, 1), more = Pattern(7000, 2);
    {
        vyxeng::CMediumBytes w;
        ASSERT_EQ(0u, w.OpenForWriting(path, true, 4096));
        ASSERT_EQ(0u, w.WriteAt(0, first.data(), first.size()));
        ASSERT_EQ(0u, w.Flush(5000));
        ASSERT_EQ(0u, w.WriteAt(5000, more.data(), more.size()));
        EXPECT_EQ(5000u, ReadAll(path).size()) << "what was not flushed is not there for a reader";
        // Closed without a flush: as a writer that was killed.
    }
    EXPECT_TRUE(Exists(vyxeng::ChunkFileOf(path, 2)));
    EXPECT_TRUE(ReadAll(path) == first);
    vyxeng::CMediumBytes again;
    ASSERT_EQ(0u, again.OpenForWriting(path, true, 1 << 20));
    EXPECT_FALSE(again.Made());
    EXPECT_EQ(4096, again.Chunk()) << "a medium keeps its own chunks";
    ASSERT_EQ(0u, again.CutTo(again.Size()));
    EXPECT_FALSE(Exists(vyxeng::ChunkFileOf(path, 2))) << "the unflushed chunk went";
    EXPECT_EQ(5000u - 4096u, ReadBytes(vyxeng::ChunkFileOf(path, 1)).size());
    ASSERT_EQ(0u, again.CutTo(100));
    EXPECT_FALSE(Exists(vyxeng::ChunkFileOf(path, 1)));
    EXPECT_EQ(100u, ReadBytes(vyxeng::ChunkFileOf(path, 0)).size());
    again.Close();
    EXPECT_TRUE(ReadAll(path) == first.substr(0, 100)) << "a cut is counted at once";
}

// One writer at a time, in any layout; readers are never refused; a missing medium is no
// writer's.
TEST_F(MediumBytesTest, AWriterHoldsTheMediumAgainstOtherWriters)
{
    for (LONGLONG chunk : {LONGLONG(0), LONGLONG(4096)}) {
        SCOPED_TRACE(chunk ? "in chunks" : "one file");
        const std::wstring path = m_dir / (chunk ? L"c.qzd" : L"f.qzd");
        EXPECT_FALSE(vyxeng::MediumExists(path));
        EXPECT_EQ(-1, vyxeng::MediumChunkOf(path));
        vyxeng::CMediumBytes none;
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), none.OpenForWriting(path, false));
        EXPECT_EQ(JBR_E_UNKNOWN_MEDIA, none.OpenForReading(path));
        vyxeng::CMediumBytes w;
        ASSERT_EQ(0u, w.OpenForWriting(path, true, chunk));
        const std::string bytes = Pattern(6000, 3);
        ASSERT_EQ(0u, w.WriteAt(0, bytes.data(), bytes.size()));
        ASSERT_EQ(0u, w.Flush(6000));
        EXPECT_TRUE(vyxeng::MediumExists(path));
        EXPECT_EQ(chunk, vyxeng::MediumChunkOf(path));
        EXPECT_TRUE(vyxeng::MediumHeldByWriter(path));
        vyxeng::CMediumBytes second;
        EXPECT_EQ(JBR_E_BUSY, second.OpenForWriting(path, true, chunk));
        EXPECT_TRUE(ReadAll(path) == bytes);
        w.Close();
        EXPECT_FALSE(vyxeng::MediumHeldByWriter(path));
        EXPECT_TRUE(vyxeng::RemoveMedium(path));
        EXPECT_FALSE(vyxeng::MediumExists(path));
        EXPECT_FALSE(Exists(vyxeng::ChunkFileOf(path, 0)));
    }
    // A length file that is none: the medium is not taken for one.
    const std::wstring junk = m_dir / L"j.qzd";
    vyxtest::WriteBytes(vyxeng::LengthFileOf(junk), "not a length file");
    vyxeng::CMediumBytes r;
    EXPECT_EQ(JBR_E_DAMAGED, r.OpenForReading(junk));
    EXPECT_EQ(JBR_E_DAMAGED, r.OpenForWriting(junk, true, 4096));
    EXPECT_EQ("not a length file", ReadBytes(vyxeng::LengthFileOf(junk)));
}

// A staging medium takes a medium's place: one file by one rename; chunks one by one, then the
// length file, the old medium's surplus chunks going. Cut off after any number of chunks, doing
// it again finishes it; once done, again changes nothing.
TEST_F(MediumBytesTest, AStagingMediumTakesTheMediumsPlaceAlsoWhenThatWasCutOff)
{
    const std::string oldBytes = Pattern(9000, 4), newBytes = Pattern(6000, 5);
    for (int movedBefore = 0; movedBefore <= 2; ++movedBefore) {
        SCOPED_TRACE("cut off after " + std::to_string(movedBefore) + " chunks");
        const std::wstring target = m_dir / (L"t" + std::to_wstring(movedBefore) + L".qzd"), staging = target + L".~new";
        MakeChunked(target, 4096, oldBytes);
        MakeChunked(staging, 4096, newBytes);
        ASSERT_EQ(3u, ChunksOf(target).size());
        // What a placement that was cut off had done.
        for (int i = 0; i < movedBefore; ++i)
            ASSERT_TRUE(MoveFileExW(vyxeng::ChunkFileOf(staging, i).c_str(), vyxeng::ChunkFileOf(target, i).c_str(),
                                    MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(vyxeng::PlaceMedium(staging, target));
        EXPECT_TRUE(ReadAll(target) == newBytes);
        EXPECT_EQ(2u, ChunksOf(target).size()) << "the old medium's third chunk went";
        EXPECT_FALSE(Exists(vyxeng::LengthFileOf(staging)));
        EXPECT_FALSE(Exists(vyxeng::ChunkFileOf(staging, 0)));
        EXPECT_TRUE(vyxeng::PlaceMedium(staging, target)) << "done already";
        EXPECT_TRUE(ReadAll(target) == newBytes);
    }
    // One file over one file.
    const std::wstring target = m_dir / L"one.qzd", staging = target + L".~new";
    vyxtest::WriteBytes(target, oldBytes);
    vyxtest::WriteBytes(staging, newBytes);
    ASSERT_TRUE(vyxeng::PlaceMedium(staging, target));
    EXPECT_TRUE(ReadBytes(target) == newBytes);
    EXPECT_FALSE(Exists(staging));
}

// The length file's text: what a remote store's server holds reads as a folder's does.
TEST_F(MediumBytesTest, ALengthFileReadsBackAndADamagedOneIsRefused)
{
    vyxeng::ChunkManifest m;
    m.length = 123456789;
    m.chunk = 2 << 20;
    vyxeng::ChunkManifest back;
    ASSERT_TRUE(vyxeng::ReadManifestText(vyxeng::ManifestText(m), back));
    EXPECT_EQ(m.length, back.length);
    EXPECT_EQ(m.chunk, back.chunk);
    EXPECT_TRUE(vyxeng::ReadManifestText("VYXREMOTE 1\r\nlength=5\r\nchunk=4096\r\n\n\n", back)) << "empty lines after";
    EXPECT_EQ(5, back.length);
    for (const char* bad : {"", "VYXREMOTE 2\nlength=5\nchunk=4096\n", "VYXREMOTE 1\nlength=-5\nchunk=4096\n",
                            "VYXREMOTE 1\nlength=5\nchunk=100\n", "VYXREMOTE 1\nchunk=4096\n", "VYXREMOTE 1\nlength=5x\nchunk=4096\n"})
        EXPECT_FALSE(vyxeng::ReadManifestText(bad, back)) << bad;
    EXPECT_EQ(0, vyxeng::ChunkCount(vyxeng::ChunkManifest()));
    m.length = 4 << 20;
    m.chunk = 1 << 20;
    EXPECT_EQ(4, vyxeng::ChunkCount(m));
    m.length += 1;
    EXPECT_EQ(5, vyxeng::ChunkCount(m));
}

} // namespace
