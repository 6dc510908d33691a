#pragma once
// The data file of one medium on a device ("<unit>\<medium name>.<extension>"): a header and then
// records appended one after another, each self-describing, so that a medium can be read back
// into a catalogue (import) without anything else.
//
//   header   "VYXMEDIA", format 1, header size, the medium's logical number, creation time
//   session  kind 2: backup time, creation time, type, flags, session name
//   object   kind 1: backup time, attributes, modification time, path, the object's bytes, CRC-32
//   coded    kind 3: as kind 1, but the bytes are chunks, each a head (form, stored size, plain
//            size) and the chunk as ChunkCoder.h codes it; the CRC-32 covers the chunks as stored
//   session  kind 4: as kind 2, followed by the session's encryption (method, rounds, salt, key
//            check; never a key)
//   object   kinds 5 and 6: as kinds 1 and 3, with the object's security descriptor after its
//            path (its size, then the self-relative descriptor: owner, group and access list)
//
// An object's position is the offset of its record. The bytes are kept in one file or in chunks
// (MediumBytes.h); only one writer may have a medium open: a second writer (in any process) is
// refused.
#include "ChunkCoder.h"
#include "MediumBytes.h"

#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vyxeng {

struct MediumReadCache;
struct MediumPipes;

struct MediumSessionRecord
{
    LONGLONG backupTime = 0;
    LONGLONG created = 0;
    std::wstring type;  // "F", "I", "D" or "S"
    DWORD flags = 0;    // 1 encrypted, 2 disaster-recovery image
    std::wstring name;
    SessionCoding coding;
};

struct MediumObjectRecord
{
    LONGLONG position = 0;
    LONGLONG backupTime = 0;
    DWORD attributes = 0;
    LONGLONG modifyTime = 0;
    LONGLONG size = 0;       // the object's size (stored bytes, or what the caller gave without data)
    bool hasData = false;
    bool coded = false;      // stored in chunks (compressed, enciphered or both)
    std::wstring path;
    // The object's security descriptor as Windows gave it (self-relative; empty: none stored).
    std::vector<BYTE> security;
};

class CMediumFile
{
public:
    CMediumFile();
    ~CMediumFile();
    CMediumFile(const CMediumFile&) = delete;
    CMediumFile& operator=(const CMediumFile&) = delete;

    // Opens the medium for appending, creating it with a header when it is missing (in chunks of
    // newChunk when that is given: MediumBytes.h). An existing medium keeps its layout and must
    // carry a medium header (JBR_E_EXISTS otherwise: a file of someone else). JBR_E_BUSY when
    // another writer has it open.
    DWORD OpenForWriting(const std::wstring& path, long volId, LONGLONG created, LONGLONG newChunk = 0);
    // Opens an existing medium file for reading.
    DWORD OpenForReading(const std::wstring& path);
    void Close();
    bool IsOpen() const { return m_bytes.IsOpen(); }
    LONGLONG Chunk() const { return m_bytes.Chunk(); }  // 0: one file
    long VolId() const { return m_volId; }
    LONGLONG Created() const { return m_created; }

    DWORD AppendSession(const MediumSessionRecord& session);
    // Appends an object record with the bytes of source (INVALID_HANDLE_VALUE: no bytes), coded
    // in chunks when a coder that compresses or enciphers is given, and with the record's security
    // descriptor when it has one. The record's position and the
    // number of bytes stored come back in the record.
    DWORD AppendObject(MediumObjectRecord& object, HANDLE source, CChunkCoder* coder = nullptr);
    DWORD Flush();
    // Starts flushing what was written so far to the disk on a thread of its own, while writing
    // goes on (JBR_E_IO when the thread cannot start: flush then); one flush at a time. Once the
    // bytes are on the disk the thread runs `then` (when given), whose result is the flush's.
    // WaitFlushed waits for it and gives its result (ERROR_SUCCESS when none was started), or the
    // failure of a flush behind started since the last WaitFlushed: the bytes written before
    // StartFlush are then on the disk.
    DWORD StartFlush(std::function<DWORD()> then = nullptr);
    DWORD WaitFlushed();
    // With flushing behind on, a large object being appended is flushed on that thread too, each
    // time another kFlushBehind bytes of it were handed to the writer and no flush runs: the disk
    // writes it out while it is still being appended, and its own flush finds little left.
    void SetFlushBehind(bool on) { m_flushBehind = on; }

    // Reads the object record at a position; with target, copies its bytes there and checks them.
    // A coded object needs the coder of its session (JBR_E_KEY_REQUIRED without one for an
    // enciphered one); a chunk that fails its check or tag gives JBR_E_DAMAGED.
    DWORD ReadObject(LONGLONG position, MediumObjectRecord& object, HANDLE target, CChunkCoder* coder = nullptr);
    // Compares the object's bytes with a file's.
    DWORD CompareObject(LONGLONG position, HANDLE file, LONGLONG* storedSize, CChunkCoder* coder = nullptr);
    // Walks every record from the start (import). The callbacks answer false to stop.
    DWORD Walk(const std::function<bool(const MediumSessionRecord&)>& onSession,
               const std::function<bool(const MediumObjectRecord&)>& onObject);
    // Removes every record (the header stays).
    DWORD Truncate();
    // Cuts the medium back to end, a record boundary past the header (nothing when it is not
    // shorter than the medium).
    DWORD TrimTo(LONGLONG end);
    // Where the next record goes.
    LONGLONG End() const { return m_end; }

private:
    DWORD ReadHeader();
    DWORD WriteAt(LONGLONG offset, const void* data, DWORD size);
    DWORD ReadAt(LONGLONG offset, void* data, DWORD size);
    DWORD AppendCoded(MediumObjectRecord& object, HANDLE source, CChunkCoder& coder);
    // Ends an appended record of size bytes at start: on failure (rc) the medium is cut back to
    // start, else its end moves past the record. rc comes back.
    DWORD EndRecord(LONGLONG start, LONGLONG size, DWORD rc);
    // The object's bytes, checked, one piece after another to sink; once sink answers false it
    // sees no more, and the result is JBR_E_VERIFY_MISMATCH unless the data fails its check.
    DWORD ReadData(LONGLONG position, MediumObjectRecord& object, CChunkCoder* coder,
                   const std::function<bool(const BYTE*, DWORD)>& sink);
    // Writes to the medium where the last write ended (for a CPipedWriter).
    std::function<bool(const BYTE*, DWORD)> MediumWriter();
    // The threads that append large objects, started with the first (nullptr when they cannot
    // start: the object is read and written on the caller's thread then).
    MediumPipes* Pipes();
    // Starts a flush behind the large object being appended when `handed` bytes of it are
    // kFlushBehind past `mark` (the bytes handed when the last one started) and at least as many
    // are `left` to read.
    void FlushBehind(LONGLONG handed, LONGLONG left, LONGLONG& mark);
    // Starts the flush thread (JBR_E_IO when it cannot start).
    DWORD RunFlushThread(std::function<DWORD()> then);

    CMediumBytes m_bytes;
    std::thread m_flusher;
    std::atomic<bool> m_flushRunning{false};
    bool m_flushFailed = false;
    bool m_behindFailed = false;  // a flush ended since the last WaitFlushed failed
    bool m_flushBehind = false;
    long m_volId;
    LONGLONG m_created;
    LONGLONG m_end;
    std::unique_ptr<MediumReadCache> m_cache;  // opened for reading only
    std::unique_ptr<MediumPipes> m_pipes;      // opened for writing, from the first large object on
};

// On a medium held open for writing elsewhere (a medium lock): whether it carries a medium
// header (an empty medium counts as none), and a fresh header with no records.
bool HasMediumHeader(CMediumBytes& file);
DWORD WriteFreshMedium(CMediumBytes& file, long volId, LONGLONG created);
// Removes every record, keeping the header.
DWORD TruncateMedium(CMediumBytes& file);
// Cuts a medium back to end (as CMediumFile::TrimTo); a medium in chunks loses what its chunk
// files hold past its length in any case.
DWORD TrimMedium(CMediumBytes& file, LONGLONG end);
// Overwrites the records with zeros, then removes them.
DWORD WipeMedium(CMediumBytes& file);

// CRC-32 (IEEE 802.3) of a buffer, continued from a previous value (start with 0).
DWORD Crc32(DWORD crc, const void* data, size_t size);

} // namespace vyxeng
