// The data file of a medium.
#include "MediumFile.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <string.h>
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define VYX_CRC_FOLDING 1
// The entry points of the instruction code: on 32-bit x86 they align the stack themselves (a
// caller's stack there may be aligned to 4 bytes only).
#if defined(__i386__)
#define VYX_CRC_ENTRY __attribute__((target("pclmul,sse4.1"), force_align_arg_pointer))
#else
#define VYX_CRC_ENTRY __attribute__((target("pclmul,sse4.1")))
#endif
#endif
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyxeng {

namespace {

const char kMagic[8] = {'V', 'Y', 'X', 'M', 'E', 'D', 'I', 'A'};
const DWORD kFormat = 1;
const DWORD kHeaderSize = 64;
const DWORD kRecordMagic = 0x52585956;  // "VYXR"
const DWORD kKindObject = 1;
const DWORD kKindSession = 2;
const DWORD kKindCoded = 3;
const DWORD kKindCodedSession = 4;
const DWORD kKindObjectSecured = 5;
const DWORD kKindCodedSecured = 6;
// A descriptor's owner, group and access list take far less (an access list is at most 64 KB).
const DWORD kMaxSecurity = 1 << 18;
const DWORD kChunk = 1 << 20;

// Objects of at least this size are written back (restore) or appended (backup) through a
// CPipedWriter.
const LONGLONG kPipedSize = 4LL * kChunk;
// A large object is appended in pieces of this many bytes (four chunks of a coded one): each
// piece handed between the threads costs a wake-up of each, which under Wine is a call to its
// server.
const size_t kPieceChunks = 4;
const size_t kPiece = kPieceChunks * kChunk;
// A large object being appended is flushed behind (SetFlushBehind) after this many more bytes.
const LONGLONG kFlushBehind = 32LL << 20;

// Writes the pieces handed to it on a thread of its own, in the order they were handed over, so
// that reading and checking (or coding) the next pieces overlaps writing this one: the writes are
// most of a large object's restore and of its backup. Up to kQueued pieces wait behind the one
// being written, so the caller does not wait for each write to end. The caller fills the buffer
// Next (or Filling) gives it and hands it over with Hand (or copies a piece in with Write), or
// hands over a buffer of its own; writes go on at the file's position. The buffers written are
// kept and given back to the caller for its next pieces.
class CPipedWriter
{
public:
    explicit CPipedWriter(HANDLE target)
        : m_write([target](const BYTE* data, DWORD size) {
              DWORD written = 0;
              return WriteFile(target, data, size, &written, NULL) && written == size;
          }),
          m_thread(&CPipedWriter::Run, this)
    {
    }
    // Writes through a function (that goes on where the last write ended).
    explicit CPipedWriter(std::function<bool(const BYTE*, DWORD)> write)
        : m_write(std::move(write)), m_thread(&CPipedWriter::Run, this)
    {
    }
    ~CPipedWriter()
    {
        Finish();
        Wipe();
    }
    CPipedWriter(const CPipedWriter&) = delete;
    CPipedWriter& operator=(const CPipedWriter&) = delete;

    // The buffer of the next piece, at least size bytes; the writer does not touch it until Hand.
    BYTE* Next(size_t size)
    {
        if (m_filling.size() < size)
            m_filling.resize(size);
        return m_filling.data();
    }
    // Hands over the first size bytes of Next's buffer (waiting while kQueued pieces wait); false
    // when a write failed (nothing more is written then). Next gives another buffer afterwards.
    bool Hand(DWORD size) { return Queue(m_filling, 0, size); }
    // Hands over size bytes at offset `at` of a buffer of the caller's, without copying them: the
    // buffer is the writer's from now on, and the caller gets one written before in its place (or
    // an empty one).
    bool HandOver(std::vector<BYTE>& buffer, size_t at, DWORD size) { return Queue(buffer, at, size); }
    // Next's buffer as a vector the caller may fill to any size, handed over whole by HandFilling
    // (afterwards it holds a buffer written before: the caller empties it).
    std::vector<BYTE>& Filling() { return m_filling; }
    bool HandFilling() { return Hand(static_cast<DWORD>(m_filling.size())); }
    // Copies the piece and hands it over.
    bool Write(const BYTE* data, DWORD size)
    {
        memcpy(Next(size), data, size);
        return Hand(size);
    }
    // Waits until every piece handed over is written; false when a write failed (the writer
    // writes nothing more then).
    bool Drain()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return (m_queue.empty() && !m_writing) || m_failed; });
        return !m_failed;
    }
    // Drains and ends the thread.
    bool Finish()
    {
        const bool ok = Drain();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ending = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        return ok;
    }
    // Overwrites every buffer the writer holds (the pieces may be a deciphered session's plain
    // bytes); only when drained.
    void Wipe()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        WipeBuffer(m_filling);
        for (std::vector<BYTE>& b : m_spare)
            WipeBuffer(b);
        for (Piece& p : m_queue)
            WipeBuffer(p.bytes);
    }

private:
    struct Piece
    {
        std::vector<BYTE> bytes;
        size_t at;
        DWORD size;
    };
    static const size_t kQueued = 2;  // pieces waiting behind the one being written, at most
    static const size_t kSpares = 4;  // buffers written, kept for the caller's next pieces

    static void WipeBuffer(std::vector<BYTE>& b)
    {
        if (!b.empty())
            WipeMemory(b.data(), b.size());
    }

    bool Queue(std::vector<BYTE>& buffer, size_t at, DWORD size)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_queue.size() < kQueued || m_failed; });
        if (m_failed)
            return false;
        Piece p;
        p.bytes.swap(buffer);
        p.at = at;
        p.size = size;
        m_queue.push_back(std::move(p));
        if (!m_spare.empty()) {
            buffer.swap(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all();
        return true;
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_ending; });
            if (m_queue.empty())
                return;
            Piece p = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
            lock.unlock();
            const bool ok = m_write(p.bytes.data() + p.at, p.size);
            lock.lock();
            m_writing = false;
            if (m_spare.size() < kSpares)
                m_spare.push_back(std::move(p.bytes));
            else
                WipeBuffer(p.bytes);
            if (!ok) {
                m_failed = true;
                // What waits is not written: its buffers go back too.
                for (Piece& q : m_queue)
                    WipeBuffer(q.bytes);
                m_queue.clear();
            }
            m_changed.notify_all();
            if (!ok)
                return;
        }
    }

    std::function<bool(const BYTE*, DWORD)> m_write;
    std::vector<BYTE> m_filling;          // the one being filled
    std::deque<Piece> m_queue;            // handed over, waiting to be written, in order
    std::vector<std::vector<BYTE>> m_spare;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_writing = false, m_ending = false, m_failed = false;
    std::thread m_thread;  // last: it starts when the rest is there
};

// Reads a file's pieces ahead on a thread of its own, so that reading the next pieces overlaps
// checking (or coding) this one and writing the ones before: with a CPipedWriter, a large object's
// backup reads, checks and writes at the same time. The thread stays for one file after another
// (Begin, Take until the end, End), and so do its buffers. A piece is `count` chunks of `chunk`
// bytes, each read whole (as ReadFull) `room` bytes after the end of the one before it in the
// piece's buffer (the first `room` bytes into it), leaving room for what goes before each chunk on
// the medium; only the file's last chunk is shorter, and a piece of 0 bytes is the end of the file.
class CPipedReader
{
public:
    CPipedReader() : m_thread(&CPipedReader::Run, this) {}
    ~CPipedReader()
    {
        End();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ending = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        Wipe();
    }
    CPipedReader(const CPipedReader&) = delete;
    CPipedReader& operator=(const CPipedReader&) = delete;

    // The size of a piece's buffer.
    static size_t PieceBytes(size_t chunk, size_t room, size_t count) { return count * (room + chunk); }

    // Starts reading source from where its position stands.
    void Begin(HANDLE source, size_t chunk, size_t room, size_t count)
    {
        End();
        std::lock_guard<std::mutex> lock(m_lock);
        m_source = source;
        m_chunk = chunk;
        m_room = room;
        m_count = count;
        m_done = m_failed = false;
        m_changed.notify_all();
    }
    // Swaps the next piece into `into` (got: the file's bytes in it; the buffer it held goes back
    // to the reader for a later piece); false when reading the file failed.
    bool Take(std::vector<BYTE>& into, DWORD& got)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_read.empty() || m_failed || m_done; });
        if (m_read.empty()) {
            got = 0;
            return !m_failed;
        }
        got = m_read.front().second;
        into.swap(m_read.front().first);
        m_free.push_back(std::move(m_read.front().first));
        m_read.pop_front();
        m_changed.notify_all();
        return true;
    }
    // Stops reading the file (a read under way ends first); what was read and not taken is
    // dropped. The file may be closed afterwards.
    void End()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_source = INVALID_HANDLE_VALUE;
        ++m_generation;
        m_changed.wait(lock, [this] { return !m_reading; });
        for (auto& piece : m_read)
            m_free.push_back(std::move(piece.first));
        m_read.clear();
        m_done = m_failed = false;
    }
    // Takes a buffer back for later pieces (an empty one is let go).
    void GiveBack(std::vector<BYTE>& buffer)
    {
        if (buffer.empty())
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_free.push_back(std::move(buffer));
        buffer.clear();
    }
    // Overwrites every buffer the reader holds (the file's bytes, the plain bytes of a session
    // that enciphers them); only between files.
    void Wipe()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (std::vector<BYTE>& b : m_free)
            if (!b.empty())
                WipeMemory(b.data(), b.size());
    }

private:
    static const size_t kAhead = 2;  // pieces read ahead at most

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_ending || (m_source != INVALID_HANDLE_VALUE && !m_done && !m_failed && m_read.size() < kAhead);
            });
            if (m_ending)
                return;
            std::vector<BYTE> buffer;
            if (!m_free.empty()) {
                buffer.swap(m_free.back());
                m_free.pop_back();
            }
            const HANDLE source = m_source;
            const size_t chunk = m_chunk, room = m_room, count = m_count;
            const unsigned generation = m_generation;
            m_reading = true;
            lock.unlock();
            DWORD got = 0;
            bool ok = true;
            try {
                if (buffer.size() < PieceBytes(chunk, room, count))
                    buffer.resize(PieceBytes(chunk, room, count));
            } catch (...) {
                ok = false;
            }
            for (size_t i = 0; ok && i < count; ++i) {
                DWORD part = 0;
                ok = ReadWhole(source, buffer.data() + i * (room + chunk) + room, static_cast<DWORD>(chunk), part);
                got += part;
                if (part < chunk)
                    break;  // the file ends within this chunk
            }
            lock.lock();
            m_reading = false;
            if (generation != m_generation) {
                // End came meanwhile: the piece is not this file's any more.
                m_free.push_back(std::move(buffer));
                m_changed.notify_all();
                continue;
            }
            if (!ok) {
                m_free.push_back(std::move(buffer));
                m_failed = true;
            } else if (got == 0) {
                m_free.push_back(std::move(buffer));
                m_done = true;
            } else {
                m_read.emplace_back(std::move(buffer), got);
                if (got < count * chunk)
                    m_done = true;  // the file ended within this piece
            }
            m_changed.notify_all();
        }
    }

    static bool ReadWhole(HANDLE source, BYTE* buffer, DWORD size, DWORD& got)
    {
        got = 0;
        while (got < size) {
            DWORD part = 0;
            if (!ReadFile(source, buffer + got, size - got, &part, NULL))
                return false;
            if (part == 0)
                break;
            got += part;
        }
        return true;
    }

    HANDLE m_source = INVALID_HANDLE_VALUE;
    size_t m_chunk = 0, m_room = 0, m_count = 1;
    std::vector<std::vector<BYTE>> m_free;                  // buffers to fill
    std::deque<std::pair<std::vector<BYTE>, DWORD>> m_read;  // pieces read, in order
    unsigned m_generation = 0;                              // counts End
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ending = false, m_reading = false, m_done = false, m_failed = false;
    std::thread m_thread;  // last: it starts when the rest is there
};

} // namespace

// The threads that append a large object, kept from one object to the next while the medium is
// open for writing (starting them and filling their buffers anew for each object cost more than
// a small object's whole append).
struct MediumPipes
{
    explicit MediumPipes(std::function<bool(const BYTE*, DWORD)> write) : writer(std::move(write)) {}
    CPipedWriter writer;
    CPipedReader reader;
};

namespace {

// A transfer buffer for an object of that size: at most one chunk (a large allocation per small
// object costs more than copying it).
size_t ChunkFor(LONGLONG size)
{
    return size >= static_cast<LONGLONG>(kChunk) ? kChunk : size < 4096 ? 4096 : static_cast<size_t>(size);
}

#pragma pack(push, 1)
struct FileHeader
{
    char magic[8];
    DWORD format;
    DWORD headerSize;
    LONG volId;
    DWORD reserved;
    LONGLONG created;
    BYTE pad[32];
};
struct RecordPrefix
{
    DWORD magic;
    DWORD kind;
    ULONGLONG payloadSize;  // bytes after the prefix
};
struct ObjectFields
{
    LONGLONG backupTime;
    DWORD attributes;
    DWORD pathChars;
    LONGLONG modifyTime;
    LONGLONG dataSize;    // -1: no bytes stored
    LONGLONG objectSize;
};
struct SessionFields
{
    LONGLONG backupTime;
    LONGLONG created;
    DWORD flags;
    DWORD typeChars;
    DWORD nameChars;
    DWORD reserved;
};
struct CodingFields
{
    DWORD method;
    DWORD rounds;
    BYTE salt[16];
    BYTE check[32];
};
struct ChunkHead
{
    DWORD form;    // ChunkForm bits
    DWORD stored;  // bytes that follow
    DWORD plain;   // bytes they decode to
};
#pragma pack(pop)

static_assert(sizeof(FileHeader) == kHeaderSize, "medium header size");

// CRC-32 tables for eight bytes at a time: table[0] is the classic byte table, table[k] the
// value of a byte k positions further back.
struct CrcTables
{
    DWORD t[8][256];
    CrcTables()
    {
        for (DWORD n = 0; n < 256; ++n) {
            DWORD c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (DWORD n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const CrcTables& Crc()
{
    static const CrcTables tables;  // made once, by the first caller
    return tables;
}

} // namespace

#ifdef VYX_CRC_FOLDING
namespace {

// Whether the processor multiplies without carries (PCLMULQDQ, with SSE4.1).
bool HasCarrylessMultiply()
{
    static const bool has = [] {
        unsigned int a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1);
    }();
    return has;
}

// x folded forward over 128 bits times the constants' halves, with the next 16 bytes added.
VYX_CRC_ENTRY inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC register (bits in the reflected order, not inverted) after size bytes, a multiple of
// 16 and at least 64: the bytes are folded 64 at a time, then 16 at a time, with carry-less
// multiplications by powers of x modulo the polynomial, and the 128 bits left are reduced to 32
// (Barrett). The same value the tables give.
VYX_CRC_ENTRY DWORD FoldedCrc(DWORD state, const BYTE* p, size_t size)
{
    // x^(512+32), x^(512-32), x^(128+32), x^(128-32), x^64 mod P (reflected, shifted by one),
    // the reflected polynomial and floor(x^64 / P).
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i* in = reinterpret_cast<const __m128i*>(p);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(in), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = _mm_loadu_si128(in + 1);
    __m128i x3 = _mm_loadu_si128(in + 2);
    __m128i x4 = _mm_loadu_si128(in + 3);
    in += 4;
    size -= 64;
    for (; size >= 64; size -= 64, in += 4) {
        x1 = Fold(x1, k1k2, _mm_loadu_si128(in));
        x2 = Fold(x2, k1k2, _mm_loadu_si128(in + 1));
        x3 = Fold(x3, k1k2, _mm_loadu_si128(in + 2));
        x4 = Fold(x4, k1k2, _mm_loadu_si128(in + 3));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; size -= 16, ++in)
        x1 = Fold(x1, k3k4, _mm_loadu_si128(in));
    // 128 bits to 64, then to 32 (with the 32 zero bits a CRC appends), then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
    t = _mm_xor_si128(_mm_clmulepi64_si128(t, poly, 0x00), x1);
    return static_cast<DWORD>(_mm_extract_epi32(t, 1));
}

} // namespace
#endif

DWORD Crc32(DWORD crc, const void* data, size_t size)
{
    const CrcTables& c = Crc();
    const BYTE* p = static_cast<const BYTE*>(data);
    crc = ~crc;
#ifdef VYX_CRC_FOLDING
    if (size >= 64 && HasCarrylessMultiply()) {
        const size_t folded = size & ~static_cast<size_t>(15);
        crc = FoldedCrc(crc, p, folded);
        p += folded;
        size -= folded;
    }
#endif
    while (size >= 8) {
        const DWORD lo = (static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
                          (static_cast<DWORD>(p[3]) << 24)) ^ crc;
        crc = c.t[7][lo & 0xFF] ^ c.t[6][(lo >> 8) & 0xFF] ^ c.t[5][(lo >> 16) & 0xFF] ^ c.t[4][lo >> 24] ^
              c.t[3][p[4]] ^ c.t[2][p[5]] ^ c.t[1][p[6]] ^ c.t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = c.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool HasMediumHeader(CMediumBytes& file)
{
    FileHeader header;
    if (file.Size() < static_cast<LONGLONG>(sizeof(header)) || file.ReadAt(0, &header, sizeof(header)) != ERROR_SUCCESS)
        return false;
    return memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && header.format == kFormat && header.headerSize == kHeaderSize;
}

DWORD WriteFreshMedium(CMediumBytes& file, long volId, LONGLONG created)
{
    FileHeader header;
    ZeroMemory(&header, sizeof(header));
    memcpy(header.magic, kMagic, sizeof(kMagic));
    header.format = kFormat;
    header.headerSize = kHeaderSize;
    header.volId = volId;
    header.created = created;
    DWORD rc = file.WriteAt(0, &header, sizeof(header));
    if (rc == ERROR_SUCCESS)
        rc = file.CutTo(sizeof(header));
    if (rc == ERROR_SUCCESS)
        rc = file.Flush(sizeof(header));
    return rc;
}

DWORD TruncateMedium(CMediumBytes& file)
{
    return TrimMedium(file, kHeaderSize);
}

DWORD TrimMedium(CMediumBytes& file, LONGLONG end)
{
    if (end < static_cast<LONGLONG>(kHeaderSize))
        return ERROR_SUCCESS;
    if (end >= file.Size()) {
        // Nothing counted goes; what chunk files hold past the medium's length does.
        return file.Chunk() ? file.CutTo(file.Size()) : ERROR_SUCCESS;
    }
    DWORD rc = file.CutTo(end);
    if (rc == ERROR_SUCCESS)
        rc = file.Flush(end);
    return rc;
}

DWORD WipeMedium(CMediumBytes& file)
{
    std::vector<BYTE> zeros(kChunk, 0);
    const LONGLONG size = file.Size();
    for (LONGLONG at = kHeaderSize; at < size;) {
        const DWORD part = size - at > kChunk ? kChunk : static_cast<DWORD>(size - at);
        const DWORD rc = file.WriteAt(at, zeros.data(), part);
        if (rc != ERROR_SUCCESS)
            return rc;
        at += part;
    }
    const DWORD rc = file.Flush(size);
    if (rc != ERROR_SUCCESS)
        return rc;
    return TruncateMedium(file);
}

// A block of a medium opened for reading, read ahead: the small records of a restore that come
// one after another are taken from it instead of a read of the file each.
struct MediumReadCache
{
    static const size_t kBlock = 1 << 20;
    std::vector<BYTE> bytes;
    LONGLONG at = -1;
    size_t length = 0;

    // Copies [offset, offset + size) of the medium (which ends at end); reads larger than a block
    // go to the medium directly.
    DWORD Read(CMediumBytes& file, LONGLONG offset, LONGLONG end, BYTE* out, size_t size)
    {
        if (size > kBlock / 2)
            return file.ReadAt(offset, out, size);
        if (at < 0 || offset < at || offset + static_cast<LONGLONG>(size) > at + static_cast<LONGLONG>(length)) {
            size_t block = kBlock;
            if (static_cast<LONGLONG>(block) > end - offset)
                block = static_cast<size_t>(end - offset);
            if (block < size)
                return JBR_E_DAMAGED;
            bytes.resize(kBlock);
            at = -1;
            const DWORD rc = file.ReadAt(offset, bytes.data(), block);
            if (rc != ERROR_SUCCESS)
                return rc;
            at = offset;
            length = block;
        }
        memcpy(out, bytes.data() + (offset - at), size);
        return ERROR_SUCCESS;
    }
};

CMediumFile::CMediumFile() : m_volId(0), m_created(0), m_end(0)
{
}

CMediumFile::~CMediumFile()
{
    Close();
}

void CMediumFile::Close()
{
    WaitFlushed();
    m_pipes.reset();
    m_cache.reset();
    m_bytes.Close();
}

DWORD CMediumFile::WriteAt(LONGLONG offset, const void* data, DWORD size)
{
    return m_bytes.WriteAt(offset, data, size);
}

DWORD CMediumFile::ReadAt(LONGLONG offset, void* data, DWORD size)
{
    return m_bytes.ReadAt(offset, data, size);
}

DWORD CMediumFile::ReadHeader()
{
    FileHeader header;
    const DWORD rc = ReadAt(0, &header, sizeof(header));
    if (rc != ERROR_SUCCESS || memcmp(header.magic, kMagic, sizeof(kMagic)) != 0 || header.format != kFormat ||
        header.headerSize != kHeaderSize)
        return JBR_E_DAMAGED;
    m_volId = header.volId;
    m_created = header.created;
    m_end = m_bytes.Size();
    return ERROR_SUCCESS;
}

DWORD CMediumFile::OpenForWriting(const std::wstring& path, long volId, LONGLONG created, LONGLONG newChunk)
{
    Close();
    DWORD rc = m_bytes.OpenForWriting(path, true, newChunk);
    if (rc != ERROR_SUCCESS)
        return rc == JBR_E_DAMAGED ? JBR_E_EXISTS : rc;
    if (!m_bytes.Made() && m_bytes.Size() > 0) {
        rc = ReadHeader();
        if (rc != ERROR_SUCCESS) {
            Close();
            return JBR_E_EXISTS;  // not a medium: leave it alone
        }
        // What a writer left in chunks past the medium's length goes.
        return m_bytes.Chunk() ? m_bytes.CutTo(m_end) : ERROR_SUCCESS;
    }
    FileHeader header;
    ZeroMemory(&header, sizeof(header));
    memcpy(header.magic, kMagic, sizeof(kMagic));
    header.format = kFormat;
    header.headerSize = kHeaderSize;
    header.volId = volId;
    header.created = created;
    const bool made = m_bytes.Made();
    rc = WriteAt(0, &header, sizeof(header));
    if (rc == ERROR_SUCCESS)
        rc = m_bytes.Flush(sizeof(header));
    if (rc != ERROR_SUCCESS) {
        Close();
        if (made)
            RemoveMedium(path);
        return rc;
    }
    m_volId = volId;
    m_created = created;
    m_end = kHeaderSize;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::OpenForReading(const std::wstring& path)
{
    Close();
    DWORD rc = m_bytes.OpenForReading(path);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ReadHeader();
    if (rc != ERROR_SUCCESS)
        Close();
    else
        m_cache.reset(new MediumReadCache());  // read only: what it holds stays true
    return rc;
}

DWORD CMediumFile::AppendSession(const MediumSessionRecord& session)
{
    SessionFields fields;
    ZeroMemory(&fields, sizeof(fields));
    fields.backupTime = session.backupTime;
    fields.created = session.created;
    fields.flags = session.flags;
    fields.typeChars = static_cast<DWORD>(session.type.size());
    fields.nameChars = static_cast<DWORD>(session.name.size());
    const bool coded = session.coding.method != 0;
    CodingFields coding;
    ZeroMemory(&coding, sizeof(coding));
    if (coded) {
        coding.method = static_cast<DWORD>(session.coding.method);
        coding.rounds = session.coding.rounds;
        memcpy(coding.salt, session.coding.salt, sizeof(coding.salt));
        memcpy(coding.check, session.coding.check, sizeof(coding.check));
    }
    RecordPrefix prefix;
    prefix.magic = kRecordMagic;
    prefix.kind = coded ? kKindCodedSession : kKindSession;
    const size_t texts = (fields.typeChars + fields.nameChars) * sizeof(wchar_t);
    prefix.payloadSize = sizeof(fields) + texts + (coded ? sizeof(coding) : 0);
    std::vector<BYTE> record(sizeof(prefix) + static_cast<size_t>(prefix.payloadSize));
    BYTE* p = record.data();
    memcpy(p, &prefix, sizeof(prefix));
    memcpy(p + sizeof(prefix), &fields, sizeof(fields));
    memcpy(p + sizeof(prefix) + sizeof(fields), session.type.data(), fields.typeChars * sizeof(wchar_t));
    memcpy(p + sizeof(prefix) + sizeof(fields) + fields.typeChars * sizeof(wchar_t), session.name.data(),
           fields.nameChars * sizeof(wchar_t));
    if (coded)
        memcpy(p + sizeof(prefix) + sizeof(fields) + texts, &coding, sizeof(coding));
    const DWORD rc = WriteAt(m_end, record.data(), static_cast<DWORD>(record.size()));
    if (rc != ERROR_SUCCESS) {
        Truncate();
        return rc;
    }
    m_end += static_cast<LONGLONG>(record.size());
    return ERROR_SUCCESS;
}

namespace {

// Reads a medium file from an offset on, through a window that grows with what is read (a small
// record takes one or two reads, from the medium's read-ahead block when it has one).
class CSeqRead
{
public:
    CSeqRead(CMediumBytes& file, LONGLONG at, LONGLONG end, MediumReadCache* cache = nullptr)
        : m_file(file), m_cache(cache), m_next(at), m_end(end), m_pos(0), m_len(0), m_window(4096)
    {
    }

    // JBR_E_DAMAGED when the file ends first.
    DWORD Read(void* out, size_t size)
    {
        BYTE* o = static_cast<BYTE*>(out);
        while (size > 0) {
            if (m_pos == m_len) {
                const DWORD rc = Fill();
                if (rc != ERROR_SUCCESS)
                    return rc;
            }
            const size_t part = size < m_len - m_pos ? size : m_len - m_pos;
            memcpy(o, m_buffer.data() + m_pos, part);
            m_pos += part;
            o += part;
            size -= part;
        }
        return ERROR_SUCCESS;
    }
    // The next size bytes in place (valid until the next call), read into the window if needed.
    DWORD Take(size_t size, const BYTE*& data)
    {
        if (m_len - m_pos < size) {
            // Keep what is left at the front, then read the rest behind it.
            const size_t rest = m_len - m_pos;
            if (rest)
                memmove(m_buffer.data(), m_buffer.data() + m_pos, rest);
            const size_t need = size - rest;
            if (m_next + static_cast<LONGLONG>(need) > m_end)
                return JBR_E_DAMAGED;
            size_t extra = m_window > need ? m_window : need;
            if (static_cast<LONGLONG>(extra) > m_end - m_next)
                extra = static_cast<size_t>(m_end - m_next);
            if (m_buffer.size() < rest + extra)
                m_buffer.resize(rest + extra);
            const DWORD rc = ReadRaw(m_buffer.data() + rest, extra);
            if (rc != ERROR_SUCCESS)
                return rc;
            m_pos = 0;
            m_len = rest + extra;
            Grow();
        }
        data = m_buffer.data() + m_pos;
        m_pos += size;
        return ERROR_SUCCESS;
    }
    LONGLONG Offset() const { return m_next - static_cast<LONGLONG>(m_len - m_pos); }

private:
    void Grow()
    {
        if (m_window < kChunk + 65536)
            m_window *= 4;
    }
    DWORD ReadRaw(BYTE* out, size_t size)
    {
        const DWORD rc = m_cache ? m_cache->Read(m_file, m_next, m_end, out, size) : m_file.ReadAt(m_next, out, size);
        if (rc != ERROR_SUCCESS)
            return rc;
        m_next += static_cast<LONGLONG>(size);
        return ERROR_SUCCESS;
    }
    DWORD Fill()
    {
        if (m_next >= m_end)
            return JBR_E_DAMAGED;
        size_t size = m_window;
        if (static_cast<LONGLONG>(size) > m_end - m_next)
            size = static_cast<size_t>(m_end - m_next);
        if (m_buffer.size() < size)
            m_buffer.resize(size);
        const DWORD rc = ReadRaw(m_buffer.data(), size);
        if (rc != ERROR_SUCCESS)
            return rc;
        m_pos = 0;
        m_len = size;
        Grow();
        return ERROR_SUCCESS;
    }

    CMediumBytes& m_file;
    MediumReadCache* m_cache;
    LONGLONG m_next, m_end;
    std::vector<BYTE> m_buffer;
    size_t m_pos, m_len, m_window;
};

bool IsObjectKind(DWORD kind)
{
    return kind == kKindObject || kind == kKindCoded || kind == kKindObjectSecured || kind == kKindCodedSecured;
}

// The head of an object record being written: the prefix, the fields, the path and, when the
// object has a security descriptor (kinds 5 and 6), the descriptor's size and bytes. The stored
// bytes and the CRC-32 follow it; ReadObjectHeader reads it back.
class CObjectHead
{
public:
    CObjectHead(const MediumObjectRecord& object, bool coded) : m_object(object)
    {
        ZeroMemory(&fields, sizeof(fields));
        fields.backupTime = object.backupTime;
        fields.attributes = object.attributes;
        fields.pathChars = static_cast<DWORD>(object.path.size());
        fields.modifyTime = object.modifyTime;
        const bool secured = !object.security.empty();
        prefix.magic = kRecordMagic;
        prefix.kind = coded ? (secured ? kKindCodedSecured : kKindCoded) : (secured ? kKindObjectSecured : kKindObject);
        prefix.payloadSize = 0;
    }

    // The head's bytes, from the record's start to its stored bytes.
    size_t Size() const { return sizeof(prefix) + sizeof(fields) + PathBytes() + SecurityBytes(); }
    // The payload of a record with that many stored bytes.
    void SetStored(ULONGLONG stored) { prefix.payloadSize = Size() - sizeof(prefix) + stored + sizeof(DWORD); }
    // Copies the head to out (Size() bytes).
    void Put(BYTE* out) const
    {
        memcpy(out, &prefix, sizeof(prefix));
        memcpy(out + sizeof(prefix), &fields, sizeof(fields));
        BYTE* p = out + sizeof(prefix) + sizeof(fields);
        memcpy(p, m_object.path.data(), PathBytes());
        p += PathBytes();
        if (!m_object.security.empty()) {
            const DWORD size = static_cast<DWORD>(m_object.security.size());
            memcpy(p, &size, sizeof(size));
            memcpy(p + sizeof(size), m_object.security.data(), size);
        }
    }

    RecordPrefix prefix;
    ObjectFields fields;

private:
    size_t PathBytes() const { return m_object.path.size() * sizeof(wchar_t); }
    size_t SecurityBytes() const { return m_object.security.empty() ? 0 : sizeof(DWORD) + m_object.security.size(); }

    const MediumObjectRecord& m_object;
};

// The head of an object record (kinds 1, 3, 5 and 6), read through the reader; dataSize is the
// number of stored bytes that follow (the chunks of a coded record), before the CRC-32.
DWORD ReadObjectHeader(CSeqRead& in, LONGLONG position, MediumObjectRecord& object, LONGLONG& dataSize)
{
    RecordPrefix prefix;
    ObjectFields fields;
    DWORD rc = in.Read(&prefix, sizeof(prefix));
    if (rc == ERROR_SUCCESS)
        rc = in.Read(&fields, sizeof(fields));
    if (rc != ERROR_SUCCESS || prefix.magic != kRecordMagic || !IsObjectKind(prefix.kind) || fields.pathChars > 32768)
        return JBR_E_DAMAGED;
    std::wstring path(fields.pathChars, L'\0');
    if (fields.pathChars && in.Read(&path[0], fields.pathChars * sizeof(wchar_t)) != ERROR_SUCCESS)
        return JBR_E_DAMAGED;
    std::vector<BYTE> security;
    ULONGLONG securityBytes = 0;
    if (prefix.kind == kKindObjectSecured || prefix.kind == kKindCodedSecured) {
        DWORD size = 0;
        if (in.Read(&size, sizeof(size)) != ERROR_SUCCESS || size < sizeof(SECURITY_DESCRIPTOR_RELATIVE) ||
            size > kMaxSecurity)
            return JBR_E_DAMAGED;
        security.resize(size);
        if (in.Read(security.data(), size) != ERROR_SUCCESS || !IsValidSecurityDescriptor(security.data()))
            return JBR_E_DAMAGED;
        securityBytes = sizeof(size) + static_cast<ULONGLONG>(size);
    }
    const ULONGLONG stored = fields.dataSize < 0 ? 0 : static_cast<ULONGLONG>(fields.dataSize);
    if (prefix.payloadSize != sizeof(fields) + fields.pathChars * sizeof(wchar_t) + securityBytes + stored + sizeof(DWORD))
        return JBR_E_DAMAGED;
    object.position = position;
    object.backupTime = fields.backupTime;
    object.attributes = fields.attributes;
    object.modifyTime = fields.modifyTime;
    object.size = fields.objectSize;
    object.hasData = fields.dataSize >= 0;
    object.coded = prefix.kind == kKindCoded || prefix.kind == kKindCodedSecured;
    object.path = path;
    object.security.swap(security);
    dataSize = static_cast<LONGLONG>(stored);
    return ERROR_SUCCESS;
}

// Reads a file's bytes until the buffer is full or the file ends.
bool ReadFull(HANDLE source, BYTE* buffer, DWORD size, DWORD& got)
{
    got = 0;
    while (got < size) {
        DWORD part = 0;
        if (!ReadFile(source, buffer + got, size - got, &part, NULL))
            return false;
        if (part == 0)
            break;
        got += part;
    }
    return true;
}

} // namespace

DWORD CMediumFile::EndRecord(LONGLONG start, LONGLONG size, DWORD rc)
{
    if (rc != ERROR_SUCCESS) {
        // Leave no half record behind.
        m_bytes.CutTo(start);
        return rc;
    }
    m_end = start + size;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::AppendObject(MediumObjectRecord& object, HANDLE source, CChunkCoder* coder)
{
    if (source != INVALID_HANDLE_VALUE && coder && (coder->Compresses() || coder->Enciphers()))
        return AppendCoded(object, source, *coder);
    const LONGLONG start = m_end;
    const bool withData = source != INVALID_HANDLE_VALUE;
    // The size the source has now; the record is corrected when reading it gives another.
    LONGLONG expected = 0;
    if (withData) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(source, &size))
            return JBR_E_IO;
        expected = size.QuadPart;
    }
    CObjectHead objectHead(object, false);
    RecordPrefix& prefix = objectHead.prefix;
    ObjectFields& fields = objectHead.fields;
    fields.dataSize = withData ? expected : -1;
    fields.objectSize = withData ? expected : object.size;
    objectHead.SetStored(static_cast<ULONGLONG>(withData ? expected : 0));
    // A large object's pieces are read ahead and written behind on threads of their own, while
    // this one is checked: reading, checking and writing go on at the same time.
    MediumPipes* pipes = withData && expected >= kPipedSize ? Pipes() : nullptr;
    const size_t headSize = objectHead.Size();
    // A smaller one is read behind its head into one buffer (one more byte than the size seen, so
    // that a file that grew meanwhile is read in a few steps), and a record that fits in it is
    // written whole at once; without data the record is written whole at once too (its CRC of
    // nothing is 0).
    std::vector<BYTE> head(headSize + (pipes ? 0 : withData ? ChunkFor(expected + 1) + sizeof(DWORD) : sizeof(DWORD)));
    objectHead.Put(head.data());
    DWORD rc = ERROR_SUCCESS;
    LONGLONG dataSize = 0;
    DWORD crc = 0;
    bool whole = false;  // the record was written whole
    BYTE* const data = head.data() + headSize;  // (without pipes) where the file is read to
    const DWORD room = pipes || !withData ? 0 : static_cast<DWORD>(head.size() - headSize - sizeof(DWORD));
    if (!withData) {
        rc = WriteAt(start, head.data(), static_cast<DWORD>(head.size()));
    } else if (!pipes) {
        DWORD got = 0;
        if (!ReadFull(source, data, room, got)) {
            rc = JBR_E_IO;
        } else if (got < room) {
            // The file ended in the buffer: the record as it was read, at once.
            crc = Crc32(0, data, got);
            memcpy(data + got, &crc, sizeof(crc));
            if (got != expected) {
                // The file changed size while it was read: the record says what was stored.
                fields.dataSize = got;
                fields.objectSize = got;
                objectHead.SetStored(got);
                memcpy(head.data(), &prefix, sizeof(prefix));
                memcpy(head.data() + sizeof(prefix), &fields, sizeof(fields));
            }
            dataSize = got;
            rc = WriteAt(start, head.data(), static_cast<DWORD>(headSize + got + sizeof(crc)));
            whole = true;
        } else {
            // More than the buffer holds: the head and what was read, then the rest as it comes.
            crc = Crc32(0, data, got);
            dataSize = got;
            rc = WriteAt(start, head.data(), static_cast<DWORD>(headSize + got));
        }
    } else {
        rc = WriteAt(start, head.data(), static_cast<DWORD>(head.size()));
    }
    if (rc == ERROR_SUCCESS && withData && !whole) {
        if (pipes) {
            LONGLONG behind = 0;  // the bytes handed over when the last flush behind started
            pipes->reader.Begin(source, kPiece, 0, 1);
            for (;;) {
                DWORD got = 0;
                std::vector<BYTE>& filling = pipes->writer.Filling();
                if (!pipes->reader.Take(filling, got)) {
                    rc = JBR_E_IO;
                    break;
                }
                if (got == 0)
                    break;
                crc = Crc32(crc, filling.data(), got);
                if (!pipes->writer.Hand(got)) {
                    rc = JBR_E_IO;
                    break;
                }
                dataSize += got;
                FlushBehind(dataSize, expected - dataSize, behind);
            }
            // The reader stops before the source is closed, and every piece is on its way to the
            // file before the checksum goes behind them.
            pipes->reader.End();
            if (!pipes->writer.Drain() && rc == ERROR_SUCCESS)
                rc = JBR_E_IO;
            if (rc != ERROR_SUCCESS)
                m_pipes.reset();  // a writer that failed writes nothing more
        } else {
            for (;;) {
                DWORD got = 0;
                if (!ReadFile(source, data, room, &got, NULL)) {
                    rc = JBR_E_IO;
                    break;
                }
                if (got == 0)
                    break;
                crc = Crc32(crc, data, got);
                if (m_bytes.Write(data, got) != ERROR_SUCCESS) {
                    rc = JBR_E_IO;
                    break;
                }
                dataSize += got;
            }
        }
        if (rc == ERROR_SUCCESS) {
            rc = m_bytes.Write(&crc, sizeof(crc));
        }
        if (rc == ERROR_SUCCESS && dataSize != expected) {
            // The file changed size while it was read: the record says what was stored.
            objectHead.SetStored(static_cast<ULONGLONG>(dataSize));
            fields.dataSize = dataSize;
            fields.objectSize = dataSize;
            rc = WriteAt(start, &prefix, sizeof(prefix));
            if (rc == ERROR_SUCCESS)
                rc = WriteAt(start + sizeof(prefix), &fields, sizeof(fields));
            LARGE_INTEGER end;
            end.QuadPart = start + static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize);
            m_bytes.Seek(end.QuadPart);
        }
    }
    rc = EndRecord(start, static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize), rc);
    if (rc != ERROR_SUCCESS)
        return rc;
    object.position = start;
    object.hasData = withData;
    object.coded = false;
    if (withData)
        object.size = dataSize;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::AppendCoded(MediumObjectRecord& object, HANDLE source, CChunkCoder& coder)
{
    const LONGLONG start = m_end;
    LARGE_INTEGER sourceSize;
    if (!GetFileSizeEx(source, &sourceSize))
        return JBR_E_IO;
    CObjectHead objectHead(object, true);
    RecordPrefix& prefix = objectHead.prefix;
    ObjectFields& fields = objectHead.fields;
    const size_t headSize = objectHead.Size();
    const DWORD first = static_cast<DWORD>(ChunkFor(sourceSize.QuadPart + 1));
    // The record is gathered in memory and written in large pieces; a record that fits in one
    // piece is written at once, with its head filled in. A large object's chunks are read ahead,
    // kPieceChunks at a time, and its pieces written on threads of their own while these are coded.
    MediumPipes* pipes = sourceSize.QuadPart >= kPipedSize && first == kChunk ? Pipes() : nullptr;
    if (pipes)
        m_bytes.Seek(start);
    std::vector<BYTE> local;
    std::vector<BYTE>& out = pipes ? pipes->writer.Filling() : local;
    out.assign(headSize, 0);
    objectHead.Put(out.data());  // the prefix and fields again once the chunks are counted
    LONGLONG written = 0;  // bytes of the record on the medium already
    LONGLONG behind = 0;   // ... when the last flush behind started
    DWORD rc = ERROR_SUCCESS;
    DWORD crc = 0;
    LONGLONG plainTotal = 0, storedTotal = 0;
    // Each chunk is read behind room for its head, the chunks of a piece one after another: the
    // chunks stored as they are go to the writer in the buffer they were read into, each with its
    // head in front of it, without a copy.
    const size_t room = sizeof(ChunkHead);
    const size_t stride = room + kChunk;
    const DWORD full = static_cast<DWORD>(pipes ? kPieceChunks * kChunk : kChunk);  // a piece's bytes but the last
    // Room for what is gathered before it is written: a piece and one more chunk for a large
    // object, the object's own bound for one of a chunk (a few kilobytes for a small file, not
    // megabytes: a large allocation per small object costs more than its whole append).
    const size_t gathering = sourceSize.QuadPart < static_cast<LONGLONG>(kChunk)
                                 ? headSize + sizeof(ChunkHead) + CChunkCoder::StoredBound(first) + sizeof(crc)
                                 : kPiece + CChunkCoder::StoredBound(kChunk) + sizeof(ChunkHead) + sizeof(crc);
    std::vector<BYTE> current, next, coded;
    // The next piece of the source into a buffer (one chunk of at most size bytes when read here).
    auto readPiece = [&](std::vector<BYTE>& into, DWORD size, DWORD& got) {
        if (pipes)
            return pipes->reader.Take(into, got);
        if (into.size() < room + size)
            into.resize(room + size);
        return ReadFull(source, into.data() + room, size, got);
    };
    if (pipes)
        pipes->reader.Begin(source, kChunk, room, kPieceChunks);
    DWORD have = 0, ahead = 0;
    if (!readPiece(current, first, have))
        rc = JBR_E_IO;
    bool more = rc == ERROR_SUCCESS && have == (pipes ? full : first);
    if (more) {
        if (!readPiece(next, kChunk, ahead))
            rc = JBR_E_IO;
        more = ahead > 0;
    }
    bool shrinks = true;  // as far as the first chunk tells
    DWORD index = 0;      // the chunk's number in the object
    while (rc == ERROR_SUCCESS) {
        // The piece's chunks (an empty object has one of 0 bytes); those stored as they are come
        // after those coded (whether a chunk is coded is settled by the object's first one) and
        // lie one after another in the piece, [runFrom, runEnd) with their heads.
        const DWORD cap = pipes ? kChunk : (index == 0 ? first : kChunk);
        const size_t chunks = have == 0 ? 1 : (have + cap - 1) / cap;
        size_t runFrom = 0, runEnd = 0;
        bool run = false;
        for (size_t j = 0; j < chunks && rc == ERROR_SUCCESS; ++j, ++index) {
            const DWORD size = have - static_cast<DWORD>(j) * cap < cap ? have - static_cast<DWORD>(j) * cap : cap;
            const bool last = !more && j + 1 == chunks;
            // A chunk neither enciphered nor deflated (of an object whose first chunk did not
            // shrink) is its plain bytes: they go into the record as they are, without a coded copy.
            const bool asItIs = !coder.Enciphers() && (!coder.Compresses() || !shrinks || size == 0);
            BYTE* const plain = current.data() + j * stride + room;
            DWORD form = 0;
            const BYTE* bytes = plain;
            DWORD storedSize = size;
            if (asItIs) {
                form = last ? CHUNK_LAST : 0;
            } else {
                rc = coder.Encode(plain, size, start, index, last, shrinks, form, coded);
                if (rc != ERROR_SUCCESS)
                    break;
                bytes = coded.data();
                storedSize = static_cast<DWORD>(coded.size());
            }
            if (index == 0)
                shrinks = (form & CHUNK_DEFLATED) != 0;
            ChunkHead ch;
            ch.form = form;
            ch.stored = storedSize;
            ch.plain = size;
            plainTotal += size;
            storedTotal += static_cast<LONGLONG>(sizeof(ch) + storedSize);
            if (asItIs && pipes) {
                if (!run) {
                    // What was gathered goes first.
                    if (!out.empty()) {
                        const LONGLONG gathered = static_cast<LONGLONG>(out.size());
                        if (!pipes->writer.HandFilling()) {
                            rc = JBR_E_IO;
                            break;
                        }
                        written += gathered;
                        out.clear();
                    }
                    run = true;
                    runFrom = j * stride;
                }
                BYTE* const head = plain - sizeof(ch);
                memcpy(head, &ch, sizeof(ch));
                crc = Crc32(crc, head, sizeof(ch) + size);
                runEnd = j * stride + room + size;
                continue;
            }
            if (run) {
                // (Not reached: a coded chunk after one stored as it is goes behind it in the gathered bytes.)
                out.insert(out.end(), current.data() + runFrom, current.data() + runEnd);
                run = false;
            }
            const size_t at = out.size();
            out.reserve(gathering);
            out.insert(out.end(), reinterpret_cast<const BYTE*>(&ch), reinterpret_cast<const BYTE*>(&ch) + sizeof(ch));
            out.insert(out.end(), bytes, bytes + storedSize);
            crc = Crc32(crc, out.data() + at, sizeof(ch) + storedSize);
            if (out.size() >= kPiece) {
                const LONGLONG gathered = static_cast<LONGLONG>(out.size());
                if (pipes)
                    rc = pipes->writer.HandFilling() ? ERROR_SUCCESS : JBR_E_IO;
                else
                    rc = WriteAt(start + written, out.data(), static_cast<DWORD>(out.size()));
                written += gathered;
                out.clear();
            }
        }
        if (rc != ERROR_SUCCESS)
            break;
        if (run) {
            if (!pipes->writer.HandOver(current, runFrom, static_cast<DWORD>(runEnd - runFrom))) {
                rc = JBR_E_IO;
                break;
            }
            written += static_cast<LONGLONG>(runEnd - runFrom);
        }
        if (pipes)
            FlushBehind(written, sourceSize.QuadPart - plainTotal, behind);
        if (!more)
            break;
        current.swap(next);
        have = ahead;
        if (have < full) {
            more = false;
        } else if (!readPiece(next, kChunk, ahead)) {
            rc = JBR_E_IO;
        } else {
            more = ahead > 0;
        }
    }
    if (pipes) {
        // The reader stops before the source is closed; the pieces handed over are written before
        // the rest of the record and its head.
        pipes->reader.End();
        if (!pipes->writer.Drain() && rc == ERROR_SUCCESS)
            rc = JBR_E_IO;
    }
    if (rc == ERROR_SUCCESS) {
        const size_t at = out.size();
        out.resize(at + sizeof(crc));
        memcpy(out.data() + at, &crc, sizeof(crc));
        fields.dataSize = storedTotal;
        fields.objectSize = plainTotal;
        objectHead.SetStored(static_cast<ULONGLONG>(storedTotal));
        if (written == 0) {
            memcpy(out.data(), &prefix, sizeof(prefix));
            memcpy(out.data() + sizeof(prefix), &fields, sizeof(fields));
            rc = WriteAt(start, out.data(), static_cast<DWORD>(out.size()));
        } else {
            rc = WriteAt(start + written, out.data(), static_cast<DWORD>(out.size()));
            std::vector<BYTE> head(sizeof(prefix) + sizeof(fields));
            memcpy(head.data(), &prefix, sizeof(prefix));
            memcpy(head.data() + sizeof(prefix), &fields, sizeof(fields));
            if (rc == ERROR_SUCCESS)
                rc = WriteAt(start, head.data(), static_cast<DWORD>(head.size()));
        }
    }
    // The plain bytes of a session that enciphers them are not left in memory.
    if (coder.Enciphers() || !pipes) {
        if (!current.empty())
            WipeMemory(current.data(), current.size());
        if (!next.empty())
            WipeMemory(next.data(), next.size());
        if (pipes)
            pipes->reader.Wipe();
    }
    if (pipes) {
        // The buffers stay for the next large object; a writer that failed is not kept.
        pipes->reader.GiveBack(current);
        pipes->reader.GiveBack(next);
        if (rc != ERROR_SUCCESS)
            m_pipes.reset();
    }
    rc = EndRecord(start, static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize), rc);
    if (rc != ERROR_SUCCESS)
        return rc;
    object.position = start;
    object.hasData = true;
    object.coded = true;
    object.size = plainTotal;
    return ERROR_SUCCESS;
}

MediumPipes* CMediumFile::Pipes()
{
    if (!m_pipes) {
        try {
            m_pipes.reset(new MediumPipes(MediumWriter()));
        } catch (...) {
            return nullptr;  // read and written here then
        }
    }
    return m_pipes.get();
}

DWORD CMediumFile::Flush()
{
    // A flush behind that failed fails this one (the system reports a failed write once).
    const DWORD waited = WaitFlushed();
    const DWORD rc = m_bytes.Flush(m_end);
    return waited != ERROR_SUCCESS ? waited : rc;
}

std::function<bool(const BYTE*, DWORD)> CMediumFile::MediumWriter()
{
    return [this](const BYTE* data, DWORD size) { return m_bytes.Write(data, size) == ERROR_SUCCESS; };
}

DWORD CMediumFile::RunFlushThread(std::function<DWORD()> then)
{
    try {
        // What was written so far (and the length it makes) is taken here, between writes.
        CMediumBytes::FlushPlan plan = m_bytes.PlanFlush(m_end);
        m_flushRunning = true;
        m_flusher = std::thread([this, plan, then]() {
            DWORD rc = m_bytes.RunFlush(plan);
            if (rc == ERROR_SUCCESS && then)
                rc = then();
            m_flushFailed = rc != ERROR_SUCCESS;
            m_flushRunning = false;
        });
    } catch (...) {
        m_flushRunning = false;
        return JBR_E_IO;
    }
    return ERROR_SUCCESS;
}

DWORD CMediumFile::StartFlush(std::function<DWORD()> then)
{
    const DWORD rc = WaitFlushed();
    if (rc != ERROR_SUCCESS)
        return rc;
    return RunFlushThread(std::move(then));
}

void CMediumFile::FlushBehind(LONGLONG handed, LONGLONG left, LONGLONG& mark)
{
    // (Not for the object's last bytes: its own flush follows soon and would wait for this one.)
    if (!m_flushBehind || handed - mark < kFlushBehind || left < kFlushBehind || m_flushRunning)
        return;
    mark = handed;
    if (m_flusher.joinable()) {
        // The flush that ended keeps its result for the next WaitFlushed.
        m_flusher.join();
        m_behindFailed = m_behindFailed || m_flushFailed;
        m_flushFailed = false;
    }
    // (When the thread cannot start, the object's own flush writes it all.)
    RunFlushThread(nullptr);
}

DWORD CMediumFile::WaitFlushed()
{
    if (m_flusher.joinable())
        m_flusher.join();
    const bool failed = m_flushFailed || m_behindFailed;
    m_flushFailed = m_behindFailed = false;
    return failed ? JBR_E_IO : ERROR_SUCCESS;
}

DWORD CMediumFile::ReadData(LONGLONG position, MediumObjectRecord& object, CChunkCoder* coder,
                            const std::function<bool(const BYTE*, DWORD)>& sink)
{
    if (position < kHeaderSize || position >= m_end)
        return JBR_E_DAMAGED;
    CSeqRead in(m_bytes, position, m_end, m_cache.get());
    LONGLONG stored = 0;
    DWORD rc = ReadObjectHeader(in, position, object, stored);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!object.hasData)
        return JBR_E_NO_DATA;
    DWORD crc = 0;
    bool differs = false;
    if (!object.coded) {
        LONGLONG left = object.size;
        while (left > 0) {
            const DWORD part = left > kChunk ? kChunk : static_cast<DWORD>(left);
            const BYTE* data = nullptr;
            if (in.Take(part, data) != ERROR_SUCCESS)
                return JBR_E_DAMAGED;
            crc = Crc32(crc, data, part);
            if (!differs && !sink(data, part))
                differs = true;  // read on: damaged data is told from a differing file by its check
            left -= part;
        }
    } else {
        LONGLONG left = stored, plainTotal = 0;
        std::vector<BYTE> plain;
        std::unique_ptr<CChunkCoder> plainCoder;
        bool last = false;
        for (DWORD index = 0; !last; ++index) {
            ChunkHead ch;
            if (left < static_cast<LONGLONG>(sizeof(ch)) || in.Read(&ch, sizeof(ch)) != ERROR_SUCCESS)
                return JBR_E_DAMAGED;
            left -= sizeof(ch);
            if (ch.plain > kChunk || ch.stored > CChunkCoder::StoredBound(kChunk) || ch.stored > left)
                return JBR_E_DAMAGED;
            const BYTE* data = nullptr;
            if (in.Take(ch.stored, data) != ERROR_SUCCESS)
                return JBR_E_DAMAGED;
            left -= ch.stored;
            crc = Crc32(crc, &ch, sizeof(ch));
            crc = Crc32(crc, data, ch.stored);
            last = (ch.form & CHUNK_LAST) != 0;
            if (ch.form & CHUNK_ENCIPHERED) {
                if (!coder || !coder->Enciphers())
                    return JBR_E_KEY_REQUIRED;
            }
            if (!coder) {
                // Compressed only: a coder without a key inflates it.
                rc = CChunkCoder::ForStoredSession(SessionCoding(), std::wstring(), plainCoder);
                if (rc != ERROR_SUCCESS)
                    return rc;
                coder = plainCoder.get();
            }
            const BYTE* bytes = nullptr;
            if (!(ch.form & (CHUNK_ENCIPHERED | CHUNK_DEFLATED))) {
                // Stored as it is: handed on from where it was read (a session that enciphers
                // never stores a chunk in the clear).
                if (coder->Enciphers() || ch.stored != ch.plain)
                    return JBR_E_DAMAGED;
                bytes = data;
            } else {
                rc = coder->Decode(data, ch.stored, ch.form, ch.plain, position, index, plain);
                if (rc != ERROR_SUCCESS)
                    return rc;
                bytes = plain.data();
            }
            plainTotal += ch.plain;
            if (plainTotal > object.size)
                return JBR_E_DAMAGED;
            if (ch.plain && !differs && !sink(bytes, ch.plain))
                differs = true;
        }
        if (left != 0 || plainTotal != object.size)
            return JBR_E_DAMAGED;
        if (!plain.empty())
            WipeMemory(plain.data(), plain.size());
    }
    DWORD storedCrc = 0;
    if (in.Read(&storedCrc, sizeof(storedCrc)) != ERROR_SUCCESS || storedCrc != crc)
        return JBR_E_DAMAGED;
    return differs ? JBR_E_VERIFY_MISMATCH : ERROR_SUCCESS;
}

DWORD CMediumFile::ReadObject(LONGLONG position, MediumObjectRecord& object, HANDLE target, CChunkCoder* coder)
{
    if (target == INVALID_HANDLE_VALUE) {
        if (position < kHeaderSize || position >= m_end)
            return JBR_E_DAMAGED;
        CSeqRead in(m_bytes, position, m_end, m_cache.get());
        LONGLONG stored = 0;
        return ReadObjectHeader(in, position, object, stored);
    }
    bool writeFailed = false;
    bool decided = false;
    std::unique_ptr<CPipedWriter> piped;
    DWORD rc = ReadData(position, object, coder, [&](const BYTE* data, DWORD size) {
        if (!decided) {
            decided = true;  // the object's header is read by now
            if (object.size >= kPipedSize) {
                try {
                    piped.reset(new CPipedWriter(target));
                } catch (...) {
                    // written here then
                }
            }
        }
        DWORD written = 0;
        if (piped ? !piped->Write(data, size) : (!WriteFile(target, data, size, &written, NULL) || written != size)) {
            writeFailed = true;
            return false;
        }
        return true;
    });
    // Every write is done (or failed) before the caller goes on with the file.
    if (piped && !piped->Finish())
        writeFailed = true;
    return writeFailed ? JBR_E_IO : rc;
}

DWORD CMediumFile::CompareObject(LONGLONG position, HANDLE file, LONGLONG* storedSize, CChunkCoder* coder)
{
    std::vector<BYTE> local;
    bool readFailed = false;
    MediumObjectRecord object;
    const DWORD rc = ReadData(position, object, coder, [&](const BYTE* data, DWORD size) {
        if (local.size() < size)
            local.resize(size);
        DWORD got = 0;
        if (!ReadFull(file, local.data(), size, got)) {
            readFailed = true;
            return false;
        }
        return got == size && memcmp(data, local.data(), size) == 0;
    });
    if (storedSize && object.hasData)
        *storedSize = object.size;
    if (readFailed)
        return JBR_E_IO;
    if (rc != ERROR_SUCCESS)
        return rc;
    BYTE extra;
    DWORD got = 0;
    if (ReadFile(file, &extra, 1, &got, NULL) && got != 0)
        return JBR_E_VERIFY_MISMATCH;  // the file is longer than what was stored
    return ERROR_SUCCESS;
}

DWORD CMediumFile::Walk(const std::function<bool(const MediumSessionRecord&)>& onSession,
                        const std::function<bool(const MediumObjectRecord&)>& onObject)
{
    LONGLONG at = kHeaderSize;
    while (at + static_cast<LONGLONG>(sizeof(RecordPrefix)) <= m_end) {
        RecordPrefix prefix;
        if (ReadAt(at, &prefix, sizeof(prefix)) != ERROR_SUCCESS || prefix.magic != kRecordMagic ||
            prefix.payloadSize > static_cast<ULONGLONG>(m_end - at))
            break;  // the end of what was written completely
        if (IsObjectKind(prefix.kind)) {
            MediumObjectRecord object;
            CSeqRead in(m_bytes, at, m_end, m_cache.get());
            LONGLONG stored = 0;
            if (ReadObjectHeader(in, at, object, stored) != ERROR_SUCCESS)
                break;
            if (!onObject(object))
                return ERROR_SUCCESS;
        } else if (prefix.kind == kKindSession || prefix.kind == kKindCodedSession) {
            const bool coded = prefix.kind == kKindCodedSession;
            SessionFields fields;
            if (prefix.payloadSize < sizeof(fields) || ReadAt(at + sizeof(prefix), &fields, sizeof(fields)) != ERROR_SUCCESS ||
                prefix.payloadSize != sizeof(fields) + (static_cast<ULONGLONG>(fields.typeChars) + fields.nameChars) * sizeof(wchar_t) +
                                          (coded ? sizeof(CodingFields) : 0))
                break;
            MediumSessionRecord session;
            session.backupTime = fields.backupTime;
            session.created = fields.created;
            session.flags = fields.flags;
            session.type.assign(fields.typeChars, L'\0');
            session.name.assign(fields.nameChars, L'\0');
            const LONGLONG texts = at + sizeof(prefix) + sizeof(fields);
            if ((fields.typeChars && ReadAt(texts, &session.type[0], fields.typeChars * sizeof(wchar_t)) != ERROR_SUCCESS) ||
                (fields.nameChars && ReadAt(texts + fields.typeChars * sizeof(wchar_t), &session.name[0],
                                            fields.nameChars * sizeof(wchar_t)) != ERROR_SUCCESS))
                break;
            if (coded) {
                CodingFields coding;
                if (ReadAt(texts + (static_cast<LONGLONG>(fields.typeChars) + fields.nameChars) * sizeof(wchar_t), &coding,
                           sizeof(coding)) != ERROR_SUCCESS)
                    break;
                session.coding.method = static_cast<int>(coding.method);
                session.coding.rounds = coding.rounds;
                memcpy(session.coding.salt, coding.salt, sizeof(coding.salt));
                memcpy(session.coding.check, coding.check, sizeof(coding.check));
            }
            if (!onSession(session))
                return ERROR_SUCCESS;
        }
        at += static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize);
    }
    return ERROR_SUCCESS;
}

DWORD CMediumFile::TrimTo(LONGLONG end)
{
    if (end < static_cast<LONGLONG>(kHeaderSize) || end >= m_end)
        return ERROR_SUCCESS;
    const DWORD rc = TrimMedium(m_bytes, end);
    if (rc == ERROR_SUCCESS)
        m_end = end;
    return rc;
}

DWORD CMediumFile::Truncate()
{
    DWORD rc = m_bytes.CutTo(kHeaderSize);
    if (rc != ERROR_SUCCESS)
        return rc;
    m_end = kHeaderSize;
    return m_bytes.Flush(m_end);
}

} // namespace vyxeng
