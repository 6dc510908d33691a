#pragma once
// Where a medium keeps its bytes: one file "<unit>\<name>.<ext>", or that name's chunks,
//   <medium file>.len      "VYXREMOTE 1", the medium's length and the chunk size
//   <medium file>.NNNNNN   the medium's bytes in chunks of the size the length file names (the
//                          last shorter)
// A remote store keeps each medium on its server in chunks; a folder device keeps a medium a job
// started with a chunk size in chunks in its folder, any other as one file. A medium keeps the
// layout it was started in.
//
// The length file is written after the bytes it counts are on the disk (on the server): it never
// counts bytes that are not there. What chunk files hold past that length is what a writer did not
// finish; it counts for nothing, and the medium's next writer removes it.
//
// A writer holds the medium file, or the length file of a medium in chunks, open without write
// sharing: a second writer (in any process) is refused (JBR_E_BUSY).
#include <windows.h>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vyxeng {

// The chunk size of a medium a job starts without asking for one (remote stores).
const LONGLONG kDefaultChunk = 4LL << 20;
// The chunk sizes a job may ask new media to be kept in: 1, 2 or 4 MB.
bool IsChunkSize(LONGLONG bytes);

// The names of the layout, for a medium file's path (a local path or a path on a server).
std::wstring ChunkFileOf(const std::wstring& medium, LONGLONG index);
std::wstring LengthFileOf(const std::wstring& medium);

// A length file's content.
struct ChunkManifest
{
    LONGLONG length = 0;
    LONGLONG chunk = kDefaultChunk;
};
// Its text (lines "length=" and "chunk="; lines of anything else are read past).
std::string ManifestText(const ChunkManifest& m);
// False for a text that is no length file (or names a length or chunk size out of bounds).
bool ReadManifestText(const std::string& text, ChunkManifest& m);
// The number of chunks of a medium of that many bytes.
LONGLONG ChunkCount(const ChunkManifest& m);

// A medium's bytes on this machine, in either layout.
class CMediumBytes
{
public:
    CMediumBytes();
    ~CMediumBytes();
    CMediumBytes(const CMediumBytes&) = delete;
    CMediumBytes& operator=(const CMediumBytes&) = delete;

    // Opens a medium for writing. An existing medium keeps its layout; a missing one is made when
    // create is set, in chunks of newChunk when it is a chunk size a length file may name, else as
    // one file. Without create a missing medium gives ERROR_FILE_NOT_FOUND and stays closed.
    // JBR_E_BUSY when another writer holds it, JBR_E_DAMAGED for a length file that is none.
    DWORD OpenForWriting(const std::wstring& path, bool create, LONGLONG newChunk = 0);
    // JBR_E_UNKNOWN_MEDIA when there is no such medium.
    DWORD OpenForReading(const std::wstring& path);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    bool Made() const { return m_made; }  // OpenForWriting made the medium
    LONGLONG Chunk() const { return m_chunk; }  // 0: one file
    LONGLONG Size() const { return m_size; }

    // Reads size bytes at an offset, across chunks (JBR_E_DAMAGED when the medium ends first).
    DWORD ReadAt(LONGLONG at, void* out, size_t size);
    // Writes at an offset; Write goes on where the last write ended (or Seek put it).
    DWORD WriteAt(LONGLONG at, const void* data, size_t size);
    void Seek(LONGLONG at) { m_pos = at; }
    DWORD Write(const void* data, size_t size) { return WriteAt(m_pos, data, size); }
    // The medium ends at end (not past its size); what its chunk files hold past end goes too.
    DWORD CutTo(LONGLONG end);

    // Puts what was written on the disk; a medium in chunks then counts length bytes in its length
    // file. In two steps for a flush on a thread of its own while writing goes on: PlanFlush (on
    // the writing thread, between writes) takes what is to be flushed, RunFlush flushes it.
    struct FlushPlan
    {
        std::vector<LONGLONG> chunks;
        LONGLONG length = 0;
    };
    FlushPlan PlanFlush(LONGLONG length);
    DWORD RunFlush(const FlushPlan& plan);
    DWORD Flush(LONGLONG length) { return RunFlush(PlanFlush(length)); }

private:
    HANDLE ChunkHandle(LONGLONG index, bool writing, DWORD& rc);
    void CloseChunks();
    DWORD WriteLength(LONGLONG length);

    std::wstring m_path;
    HANDLE m_file;          // the medium file, or the length file of a medium in chunks
    bool m_writing = false;
    bool m_made = false;
    LONGLONG m_chunk = 0;
    LONGLONG m_size = 0;
    LONGLONG m_pos = 0;
    // Chunks: the one written last, a few kept open for reading, those written since the last flush.
    LONGLONG m_writeIndex = -1;
    HANDLE m_writeChunk;
    std::vector<std::pair<LONGLONG, HANDLE>> m_readers;
    std::set<LONGLONG> m_unflushed;
    std::mutex m_lock;         // the chunk handles and the set
    std::mutex m_lengthLock;   // the length file
    LONGLONG m_counted = 0;    // what the length file says
    size_t m_lengthText = 0;   // and the size of its text
};

// Whether a medium of that file exists in either layout.
bool MediumExists(const std::wstring& path);
// Whether a writer holds it.
bool MediumHeldByWriter(const std::wstring& path);
// The medium's chunk size: 0 one file, -1 no such medium.
LONGLONG MediumChunkOf(const std::wstring& path);
// Removes a medium in either layout (the length file first, so nothing is left half readable);
// false when a file of it stays.
bool RemoveMedium(const std::wstring& path);
// Whether the medium's file (or length file) is read-only; MakeMediumWritable clears that on
// each of its files.
bool IsReadOnlyMedium(const std::wstring& path);
void MakeMediumWritable(const std::wstring& path);
// Puts a complete medium (a staging medium beside a medium) in the place of another. One file
// takes the medium's name by one rename; a medium in chunks moves chunk by chunk, then its length
// file, and drops the chunks of the medium it replaces that it has no more. Done again after it
// was cut off, it finishes what was left (the moved chunks are found in their place). False when
// a file could not be moved: the caller tries again later.
bool PlaceMedium(const std::wstring& from, const std::wstring& to);
// A test's look at a medium in chunks being put in place: after each chunk moved (its new name).
void SetPlacementHook(void (*hook)(const wchar_t* chunkFile));

} // namespace vyxeng
