// A medium's bytes in one file or in chunks (see MediumBytes.h for the layout).
#include "MediumBytes.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <winternl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The system's own reads and writes at an offset (ntdll), declared here as the SDK's headers do
// not.
extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext, PIO_STATUS_BLOCK io,
                                     PVOID buffer, ULONG length, PLARGE_INTEGER offset, PULONG key);
extern "C" NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext, PIO_STATUS_BLOCK io,
                                      PVOID buffer, ULONG length, PLARGE_INTEGER offset, PULONG key);

namespace vyxeng {

namespace {

// These bounds are wider than IsChunkSize: a job may ask for 1, 2 or 4 MB, while a length file may
// name anything from 4096 bytes to 256 MB. The lower one keeps a chunk size read from a file from
// being 0, which m_chunk uses for "one file" and which the divisions by it could not take; the
// upper one lets a piece of a chunk fit a DWORD.
const LONGLONG kLeastChunk = 4096;
void (*g_placementHook)(const wchar_t*) = nullptr;
const LONGLONG kLargestChunk = 256LL << 20;

// Has to be called right after the failed open, as it reads the thread's last error. A missing
// folder counts as a missing file, so callers test ERROR_FILE_NOT_FOUND alone.
DWORD OpenError()
{
    const DWORD rc = GetLastError();
    if (rc == ERROR_SHARING_VIOLATION || rc == ERROR_LOCK_VIOLATION)
        return JBR_E_BUSY;
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return ERROR_FILE_NOT_FOUND;
    return JBR_E_IO;
}

// The share modes make the rule of one writer: a writer shares reading only, so a second one fails
// with a sharing violation, which OpenError turns into JBR_E_BUSY. A reader shares everything and
// so can open beside a writer. This goes for the medium file and the length file; chunk files are
// opened with full sharing and rely on the length file being held.
HANDLE OpenShared(const std::wstring& path, bool writing, DWORD disposition)
{
    return CreateFileW(LongPath(path).c_str(), writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                       writing ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, disposition,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

// Reads and writes at an offset go to the system's own calls without a completion context: given
// an OVERLAPPED, ReadFile and WriteFile pass one, and Wine then asks its server after each call
// whether a completion port waits for it (a round trip per stored object).
const NTSTATUS kEndOfFile = static_cast<NTSTATUS>(0xC0000011L);

// Reading at or past the end is no failure: it gives true with got 0, and a read across the end
// gives fewer bytes than asked, so callers compare got with size. The handle must be a synchronous
// one (opened without FILE_FLAG_OVERLAPPED), since io lives on this stack and is read as soon as
// the call returns.
bool ReadAtHandle(HANDLE file, LONGLONG offset, void* out, DWORD size, DWORD& got)
{
    IO_STATUS_BLOCK io = {};
    LARGE_INTEGER at;
    at.QuadPart = offset;
    got = 0;
    const NTSTATUS status = NtReadFile(file, NULL, NULL, NULL, &io, out, size, &at, NULL);
    if (status == kEndOfFile)
        return true;
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return false;
    }
    got = static_cast<DWORD>(io.Information);
    return true;
}

// True only when every byte was taken; a short write counts as a failure. The synchronous handle
// is needed here as in ReadAtHandle.
bool WriteAtHandle(HANDLE file, LONGLONG offset, const void* data, DWORD size)
{
    IO_STATUS_BLOCK io = {};
    LARGE_INTEGER at;
    at.QuadPart = offset;
    const NTSTATUS status = NtWriteFile(file, NULL, NULL, NULL, &io, const_cast<void*>(data), size, &at, NULL);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return false;
    }
    return io.Information == size;
}

// Moves the handle's file pointer, which does not matter to the other reads and writes here, as
// they name their offset themselves.
bool SetSizeOf(HANDLE file, LONGLONG size)
{
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(file, at, NULL, FILE_BEGIN) && SetEndOfFile(file);
}

// Reads at most 511 bytes, far more than ManifestText makes. size gets the length of the whole
// text as it is on the disk, with any empty lines at its end; WriteLength needs it so as not to
// write a shorter one.
DWORD ReadManifestFile(HANDLE file, ChunkManifest& m, size_t* size = nullptr)
{
    char text[512];
    DWORD got = 0;
    if (!ReadAtHandle(file, 0, text, sizeof(text) - 1, got))
        return JBR_E_IO;
    if (size)
        *size = got;
    return ReadManifestText(std::string(text, got), m) ? ERROR_SUCCESS : JBR_E_DAMAGED;
}

// The chunk files of a medium that are there, by their index.
void ForEachChunkFile(const std::wstring& medium, const std::function<void(LONGLONG, const std::wstring&)>& each)
{
    const size_t slash = medium.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : medium.substr(0, slash);
    const std::wstring leaf = medium.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(LongPath(medium + L".*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // Gathered first and handed out after the search is closed, because callers delete the files
    // they are given and would otherwise change the folder while it is being listed.
    std::vector<std::pair<LONGLONG, std::wstring>> found;
    do {
        const std::wstring name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name.size() < leaf.size() + 6 ||
            _wcsnicmp(name.c_str(), leaf.c_str(), leaf.size()) != 0)
            continue;
        const std::wstring suffix = name.substr(leaf.size());
        // Only digits pass, so the length file and other neighbours of the medium are left alone;
        // 15 digits fit a LONGLONG with room to spare. The number must also come out the same when
        // written back: "000012" is chunk 12, but "0000012" gives ".000012" and is passed over.
        if (suffix.size() > 15 || suffix.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        const LONGLONG index = _wcstoi64(suffix.c_str(), nullptr, 10);
        if (ChunkFileOf(std::wstring(), index) == L"." + suffix)  // (as the layout writes the number)
            found.push_back(std::make_pair(index, JoinPath(folder, name)));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const auto& f : found)
        each(f.first, f.second);
}

// Removes the chunk files of a medium from the index from on.
bool RemoveChunksFrom(const std::wstring& medium, LONGLONG from)
{
    // Goes on after a file that cannot be deleted, so that as much as possible is gone; one that
    // is missing by now counts as removed.
    bool all = true;
    ForEachChunkFile(medium, [&](LONGLONG index, const std::wstring& file) {
        if (index >= from && !DeleteFileW(LongPath(file).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            all = false;
    });
    return all;
}

// Tries five times, 100 ms apart, so that a file somebody holds open for a moment does not fail
// the move. When the source itself is gone, waiting cannot help and it gives up at once.
bool MoveOver(const std::wstring& from, const std::wstring& to)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (GetFileAttributesW(LongPath(from).c_str()) == INVALID_FILE_ATTRIBUTES)
            return false;
        Sleep(100);
    }
    return false;
}

// How much of size bytes from offset lies in one chunk of the given size.
DWORD PieceInChunk(LONGLONG chunk, LONGLONG offset, size_t size)
{
    // With a chunk of 4194304 bytes, offset 4194000 and size 1000, the room is 304: the caller
    // does 304 bytes here and the other 696 at offset 0 of the next chunk. offset must be below
    // chunk, which the callers get by the remainder, so the piece is never empty while size is
    // above 0.
    const LONGLONG room = chunk - offset;
    return static_cast<DWORD>(static_cast<LONGLONG>(size) < room ? static_cast<LONGLONG>(size) : room);
}

} // namespace

bool IsChunkSize(LONGLONG bytes)
{
    return bytes == (1LL << 20) || bytes == (2LL << 20) || bytes == (4LL << 20);
}

std::wstring ChunkFileOf(const std::wstring& medium, LONGLONG index)
{
    wchar_t suffix[24];
    // At least six digits: index 12 gives ".000012", index 1234567 gives ".1234567".
    // ForEachChunkFile compares names against this form, so the two must change together.
    swprintf(suffix, 24, L".%06lld", static_cast<long long>(index));
    return medium + suffix;
}

std::wstring LengthFileOf(const std::wstring& medium)
{
    return medium + L".len";
}

std::string ManifestText(const ChunkManifest& m)
{
    // Large enough for the longest text: two numbers of 19 digits and the fixed words take 65
    // characters.
    char text[96];
    snprintf(text, sizeof(text), "VYXREMOTE 1\nlength=%lld\nchunk=%lld\n", static_cast<long long>(m.length),
             static_cast<long long>(m.chunk));
    return text;
}

// m is changed only when the whole text is good. Both lines are required, in either order, and the
// last of a repeated line counts. Empty lines are read past, which WriteLength relies on when it
// pads the text.
bool ReadManifestText(const std::string& text, ChunkManifest& m)
{
    if (text.compare(0, 11, "VYXREMOTE 1") != 0)
        return false;
    long long length = -1, chunk = -1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A value that is empty, has a sign or any other character, or is longer than 19 digits
        // becomes -1, which the check of the bounds below refuses.
        for (auto key : {std::make_pair("length=", &length), std::make_pair("chunk=", &chunk)}) {
            const size_t n = strlen(key.first);
            if (line.compare(0, n, key.first) == 0) {
                const std::string digits = line.substr(n);
                *key.second = !digits.empty() && digits.size() <= 19 && digits.find_first_not_of("0123456789") == std::string::npos
                                  ? _strtoi64(digits.c_str(), nullptr, 10)
                                  : -1;
            }
        }
        start = end + 1;
    }
    if (length < 0 || chunk < kLeastChunk || chunk > kLargestChunk)
        return false;
    m.length = length;
    m.chunk = chunk;
    return true;
}

LONGLONG ChunkCount(const ChunkManifest& m)
{
    // Rounds up without adding to the length first, which could overflow. In chunks of 4194304
    // bytes, a length of 4194304 gives 1 and 4194305 gives 2; an empty medium has no chunks.
    return m.length > 0 ? (m.length - 1) / m.chunk + 1 : 0;
}

CMediumBytes::CMediumBytes() : m_file(INVALID_HANDLE_VALUE), m_writeChunk(INVALID_HANDLE_VALUE)
{
}

CMediumBytes::~CMediumBytes()
{
    Close();
}

// Flushes nothing: for a medium in chunks, what was written since the last successful RunFlush
// stays past the length in the length file and does not count when the medium is opened again. Can
// be called on a closed medium, and both Open methods begin with it to start from a clean state.
void CMediumBytes::Close()
{
    CloseChunks();
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_unflushed.clear();
    m_writing = m_made = false;
    m_chunk = m_size = m_pos = m_counted = 0;
    m_lengthText = 0;
}

void CMediumBytes::CloseChunks()
{
    // Takes m_lock itself, so it must not be called with that lock held (the mutex is not
    // recursive).
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_writeChunk != INVALID_HANDLE_VALUE)
        CloseHandle(m_writeChunk);
    m_writeChunk = INVALID_HANDLE_VALUE;
    m_writeIndex = -1;
    for (const auto& r : m_readers)
        CloseHandle(r.second);
    m_readers.clear();
}

DWORD CMediumBytes::OpenForWriting(const std::wstring& path, bool create, LONGLONG newChunk)
{
    Close();
    // A second round is needed only when another writer makes the medium between the look for it
    // and CREATE_NEW. That round then finds the medium and either opens it or reports that it is
    // held.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The one file is looked for before the length file, here and in OpenForReading, so it
        // wins if both are there. PlaceMedium orders its steps by this.
        HANDLE f = OpenShared(path, true, OPEN_EXISTING);
        if (f != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            if (!GetFileSizeEx(f, &size)) {
                CloseHandle(f);
                return JBR_E_IO;
            }
            m_file = f;
            m_size = size.QuadPart;
            break;
        }
        DWORD rc = OpenError();
        if (rc != ERROR_FILE_NOT_FOUND)
            return rc;
        f = OpenShared(LengthFileOf(path), true, OPEN_EXISTING);
        if (f != INVALID_HANDLE_VALUE) {
            ChunkManifest m;
            rc = ReadManifestFile(f, m, &m_lengthText);
            if (rc != ERROR_SUCCESS) {
                CloseHandle(f);
                return rc;
            }
            m_file = f;
            m_chunk = m.chunk;
            // The size comes from the length file and not from the chunk files, so bytes past it
            // that were never counted are written over by the next writes.
            m_size = m_counted = m.length;
            break;
        }
        rc = OpenError();
        if (rc != ERROR_FILE_NOT_FOUND || !create)
            return rc;
        // A new medium (another writer that makes it at the same moment makes one of them wait).
        const bool chunked = newChunk >= kLeastChunk && newChunk <= kLargestChunk;
        // CREATE_NEW lets just one of two writers make the file; the length file is made before
        // any chunk, so holding it covers the chunks too.
        f = OpenShared(chunked ? LengthFileOf(path) : path, true, CREATE_NEW);
        if (f == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            rc = OpenError();
            // Not found while making a file means that its folder is missing. It is reported as
            // JBR_E_IO, since ERROR_FILE_NOT_FOUND tells callers that there is no such medium and
            // create was not set.
            return rc == ERROR_FILE_NOT_FOUND ? JBR_E_IO : rc;
        }
        m_file = f;
        m_made = true;
        if (chunked) {
            m_chunk = newChunk;
            // Chunks an earlier medium of that name left are none of this one's.
            RemoveChunksFrom(path, 0);
            ChunkManifest m;
            m.chunk = newChunk;
            const std::string text = ManifestText(m);
            m_lengthText = text.size();
            // A new medium has a valid length file of length 0 from the start. If that fails, the
            // file is closed and deleted again (the handle does not share deletion, so closing
            // comes first); an empty one left behind would read as JBR_E_DAMAGED from then on.
            if (!WriteAtHandle(f, 0, text.data(), static_cast<DWORD>(text.size())) || !FlushFileBuffers(f)) {
                CloseHandle(f);
                m_file = INVALID_HANDLE_VALUE;
                DeleteFileW(LongPath(LengthFileOf(path)).c_str());
                m_made = false;
                return JBR_E_IO;
            }
        }
        break;
    }
    if (m_file == INVALID_HANDLE_VALUE)
        return JBR_E_BUSY;
    m_path = path;
    m_writing = true;
    // Write goes on at the end of what the medium holds, unless Seek moves it.
    m_pos = m_size;
    return ERROR_SUCCESS;
}

DWORD CMediumBytes::OpenForReading(const std::wstring& path)
{
    Close();
    HANDLE f = OpenShared(path, false, OPEN_EXISTING);
    if (f != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(f, &size)) {
            CloseHandle(f);
            return JBR_E_IO;
        }
        m_file = f;
        m_size = size.QuadPart;
    } else {
        DWORD rc = OpenError();
        if (rc == ERROR_FILE_NOT_FOUND) {
            f = OpenShared(LengthFileOf(path), false, OPEN_EXISTING);
            rc = f == INVALID_HANDLE_VALUE ? OpenError() : ERROR_SUCCESS;
        }
        // A reader gets no JBR_E_BUSY: everything but a missing medium and a damaged length file
        // is JBR_E_IO.
        if (rc != ERROR_SUCCESS)
            return rc == ERROR_FILE_NOT_FOUND ? JBR_E_UNKNOWN_MEDIA : JBR_E_IO;
        ChunkManifest m;
        rc = ReadManifestFile(f, m);
        if (rc != ERROR_SUCCESS) {
            CloseHandle(f);
            return rc;
        }
        m_file = f;
        m_chunk = m.chunk;
        m_size = m_counted = m.length;
    }
    m_path = path;
    return ERROR_SUCCESS;
}

// Gives the open handle of a chunk, which this class keeps: callers must not close it, nor use it
// after letting go of m_lock, as a later call may close it. One chunk is open for writing and up
// to eight for reading.
HANDLE CMediumBytes::ChunkHandle(LONGLONG index, bool writing, DWORD& rc)
{
    // (m_lock held.)
    rc = ERROR_SUCCESS;
    // The chunk being written is open for reading as well, so reads of it need no second handle.
    // m_writeIndex is -1 when there is none, which no index matches.
    if (index == m_writeIndex)
        return m_writeChunk;
    if (writing) {
        if (m_writeChunk != INVALID_HANDLE_VALUE)
            CloseHandle(m_writeChunk);
        m_writeIndex = -1;
        // Readers of this chunk go: what they hold may be cut or made again.
        for (size_t i = 0; i < m_readers.size(); ++i)
            if (m_readers[i].first == index) {
                CloseHandle(m_readers[i].second);
                m_readers.erase(m_readers.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        // OPEN_ALWAYS makes the chunk the first time a write reaches it. m_writeIndex is set only
        // after the open succeeded, so a failure leaves no index paired with an invalid handle.
        m_writeChunk = CreateFileW(LongPath(ChunkFileOf(m_path, index)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        if (m_writeChunk == INVALID_HANDLE_VALUE) {
            rc = JBR_E_IO;
            return INVALID_HANDLE_VALUE;
        }
        m_writeIndex = index;
        return m_writeChunk;
    }
    for (size_t i = 0; i < m_readers.size(); ++i)
        if (m_readers[i].first == index) {
            // The one read last goes to the end: the first is the one read longest ago.
            std::pair<LONGLONG, HANDLE> r = m_readers[i];
            m_readers.erase(m_readers.begin() + static_cast<ptrdiff_t>(i));
            m_readers.push_back(r);
            return r.second;
        }
    HANDLE h = CreateFileW(LongPath(ChunkFileOf(m_path, index)).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           NULL);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // A chunk is read only within the medium's length, so a missing one means that the medium
        // is damaged; any other failure to open it may pass.
        rc = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? JBR_E_DAMAGED : JBR_E_IO;
        return INVALID_HANDLE_VALUE;
    }
    // The new chunk is open before the oldest reader goes, so a failed open costs none of the
    // handles kept.
    if (m_readers.size() >= 8) {
        CloseHandle(m_readers.front().second);
        m_readers.erase(m_readers.begin());
    }
    m_readers.push_back(std::make_pair(index, h));
    return h;
}

DWORD CMediumBytes::ReadAt(LONGLONG at, void* out, size_t size)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return JBR_E_IO;
    BYTE* o = static_cast<BYTE*>(out);
    if (m_chunk == 0) {
        while (size > 0) {
            // A single call takes a DWORD for its size, so large requests go in parts of at most 1
            // GB: 2.5 GB is read as 1, 1 and 0.5 GB.
            const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            DWORD got = 0;
            if (!ReadAtHandle(m_file, at, o, part, got))
                return JBR_E_IO;
            if (got != part)
                return JBR_E_DAMAGED;
            at += part;
            o += part;
            size -= part;
        }
        return ERROR_SUCCESS;
    }
    // Checked against the medium's length and not the files' sizes: a chunk file may hold bytes
    // past the length, and those must not be read as part of the medium.
    if (at < 0 || at + static_cast<LONGLONG>(size) > m_size)
        return JBR_E_DAMAGED;
    // Held for the whole read, because the handle from ChunkHandle may be closed by another
    // thread's read or write as soon as the lock is free.
    std::lock_guard<std::mutex> guard(m_lock);
    while (size > 0) {
        const LONGLONG index = at / m_chunk, offset = at % m_chunk;
        const DWORD part = PieceInChunk(m_chunk, offset, size);
        DWORD rc = ERROR_SUCCESS;
        HANDLE h = ChunkHandle(index, false, rc);
        if (h == INVALID_HANDLE_VALUE)
            return rc;
        DWORD got = 0;
        if (!ReadAtHandle(h, offset, o, part, got))
            return JBR_E_IO;
        if (got != part)
            return JBR_E_DAMAGED;  // a chunk shorter than its medium says
        at += part;
        o += part;
        size -= part;
    }
    return ERROR_SUCCESS;
}

DWORD CMediumBytes::WriteAt(LONGLONG at, const void* data, size_t size)
{
    if (m_file == INVALID_HANDLE_VALUE || !m_writing)
        return JBR_E_IO;
    const BYTE* d = static_cast<const BYTE*>(data);
    if (m_chunk == 0) {
        while (size > 0) {
            const DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            if (!WriteAtHandle(m_file, at, d, part))
                return JBR_E_IO;
            at += part;
            d += part;
            size -= part;
            if (at > m_size)
                m_size = at;
        }
        m_pos = at;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    while (size > 0) {
        const LONGLONG index = at / m_chunk, offset = at % m_chunk;
        const DWORD part = PieceInChunk(m_chunk, offset, size);
        DWORD rc = ERROR_SUCCESS;
        HANDLE h = ChunkHandle(index, true, rc);
        if (h == INVALID_HANDLE_VALUE)
            return rc;
        // Marked before the write, so that a chunk which took only part of the bytes is flushed
        // too.
        m_unflushed.insert(index);
        if (!WriteAtHandle(h, offset, d, part))
            return JBR_E_IO;
        at += part;
        d += part;
        size -= part;
        // The size grows with each part written, while m_pos moves only when all of it is. After a
        // failure Write therefore starts again at the same place.
        if (at > m_size)
            m_size = at;
    }
    m_pos = at;
    return ERROR_SUCCESS;
}

DWORD CMediumBytes::WriteLength(LONGLONG length)
{
    // (m_lengthLock held.)
    ChunkManifest m;
    m.length = length;
    m.chunk = m_chunk;
    // Rewritten in place by one write that never makes it shorter: a shorter text ends in empty
    // lines, so that the file never holds part of the text before.
    std::string text = ManifestText(m);
    // Going from length 1000 to 999 makes the text one character shorter, so one empty line is
    // added. m_lengthText then stays at the longest size written so far, and later texts are
    // padded to that.
    if (text.size() < m_lengthText)
        text.append(m_lengthText - text.size(), '\n');
    if (!WriteAtHandle(m_file, 0, text.data(), static_cast<DWORD>(text.size())) || !FlushFileBuffers(m_file))
        return JBR_E_IO;
    m_lengthText = text.size();
    // m_counted follows only after the flush, so it never runs ahead of what is known to be on the
    // disk.
    m_counted = length;
    return ERROR_SUCCESS;
}

DWORD CMediumBytes::CutTo(LONGLONG end)
{
    if (m_file == INVALID_HANDLE_VALUE || !m_writing || end < 0)
        return JBR_E_IO;
    if (end > m_size)
        end = m_size;
    if (m_chunk == 0) {
        if (!SetSizeOf(m_file, end))
            return JBR_E_IO;
        m_size = end;
        return ERROR_SUCCESS;
    }
    {
        // The length file first: it never counts bytes that are gone.
        std::lock_guard<std::mutex> guard(m_lengthLock);
        // A length file that counts no more than end is still true after the cut and is left as it
        // is.
        if (m_counted > end) {
            const DWORD rc = WriteLength(end);
            if (rc != ERROR_SUCCESS)
                return rc;
        }
    }
    // The handles are closed before their files are cut or deleted; later reads and writes open
    // the chunks they need again.
    CloseChunks();
    // In chunks of 4194304 bytes, an end of 10000000 gives keep 2 and rest 1611392: chunk 2 is cut
    // to that size and chunks from 3 on are removed. An end of 8388608 gives keep 2 and rest 0, so
    // chunk 2 itself goes too.
    const LONGLONG keep = end / m_chunk, rest = end % m_chunk;
    DWORD rc = ERROR_SUCCESS;
    if (rest > 0) {
        HANDLE h = CreateFileW(LongPath(ChunkFileOf(m_path, keep)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER size;
            if (GetFileSizeEx(h, &size) && size.QuadPart > rest && !SetSizeOf(h, rest))
                rc = JBR_E_IO;
            CloseHandle(h);
        }
    }
    if (!RemoveChunksFrom(m_path, rest > 0 ? keep + 1 : keep) && rc == ERROR_SUCCESS)
        rc = JBR_E_IO;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Chunks that are gone need no flush; the one that was shortened stays in the set if it
        // was there.
        m_unflushed.erase(m_unflushed.lower_bound(rest > 0 ? keep + 1 : keep), m_unflushed.end());
    }
    m_size = end;
    return rc;
}

CMediumBytes::FlushPlan CMediumBytes::PlanFlush(LONGLONG length)
{
    FlushPlan plan;
    plan.length = length;
    std::lock_guard<std::mutex> guard(m_lock);
    // The plan takes the set over and leaves it empty, so a chunk written again while RunFlush
    // works is marked anew and belongs to the next plan. length should count only bytes written
    // before this call, as RunFlush puts it in the length file once these chunks are on the disk.
    plan.chunks.assign(m_unflushed.begin(), m_unflushed.end());
    m_unflushed.clear();
    return plan;
}

DWORD CMediumBytes::RunFlush(const FlushPlan& plan)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return JBR_E_IO;
    // One file has no length file, so the plan's chunks and length play no part.
    if (m_chunk == 0)
        return FlushFileBuffers(m_file) ? ERROR_SUCCESS : JBR_E_IO;
    // Each chunk through a handle of its own (the writer's may change meanwhile): a flush puts the
    // file's bytes on the disk whichever handle wrote them.
    DWORD rc = ERROR_SUCCESS;
    for (LONGLONG index : plan.chunks) {
        HANDLE h = CreateFileW(LongPath(ChunkFileOf(m_path, index)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)  // (one that was cut away since)
                rc = JBR_E_IO;
            continue;
        }
        if (!FlushFileBuffers(h))
            rc = JBR_E_IO;
        CloseHandle(h);
    }
    // If any chunk failed, the length file keeps its old count, since the new one would cover
    // bytes that may not be on the disk. All chunks of the plan go back, including those that were
    // flushed, which costs only another flush.
    if (rc != ERROR_SUCCESS) {
        // Flushed again next time.
        std::lock_guard<std::mutex> guard(m_lock);
        m_unflushed.insert(plan.chunks.begin(), plan.chunks.end());
        return rc;
    }
    std::lock_guard<std::mutex> guard(m_lengthLock);
    // An unchanged length saves a write and a flush of the length file. m_lock and m_lengthLock
    // are never held together in this class; keep it so, or take them in one fixed order.
    return plan.length == m_counted ? ERROR_SUCCESS : WriteLength(plan.length);
}

bool MediumExists(const std::wstring& path)
{
    return GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetFileAttributesW(LongPath(LengthFileOf(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MediumHeldByWriter(const std::wstring& path)
{
    CMediumBytes bytes;
    // Tries to become the writer and lets go again when bytes is destroyed. Only a refusal because
    // of sharing counts: a missing, damaged or read-only medium gives false.
    return bytes.OpenForWriting(path, false) == JBR_E_BUSY;
}

LONGLONG MediumChunkOf(const std::wstring& path)
{
    CMediumBytes bytes;
    // A medium whose length file is damaged or that cannot be opened gives -1 as well, not only a
    // missing one.
    return bytes.OpenForReading(path) == ERROR_SUCCESS ? bytes.Chunk() : -1;
}

bool RemoveMedium(const std::wstring& path)
{
    bool all = true;
    for (const std::wstring& file : {LengthFileOf(path), path})
        if (!DeleteFileW(LongPath(file).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
            all = false;
    // RemoveChunksFrom stands first so that it runs even when one of the files above could not be
    // deleted.
    return RemoveChunksFrom(path, 0) && all;
}

bool IsReadOnlyMedium(const std::wstring& path)
{
    if (path.empty())
        return false;
    DWORD a = GetFileAttributesW(LongPath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        a = GetFileAttributesW(LongPath(LengthFileOf(path)).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

void MakeMediumWritable(const std::wstring& path)
{
    // Files that are missing or already writable are left alone, so both layouts can be handled
    // without asking which one the medium has.
    auto writable = [](const std::wstring& file) {
        const DWORD a = GetFileAttributesW(LongPath(file).c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(LongPath(file).c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    };
    writable(path);
    writable(LengthFileOf(path));
    ForEachChunkFile(path, [&](LONGLONG, const std::wstring& file) { writable(file); });
}

void SetPlacementHook(void (*hook)(const wchar_t*))
{
    g_placementHook = hook;
}

bool PlaceMedium(const std::wstring& from, const std::wstring& to)
{
    if (GetFileAttributesW(LongPath(from).c_str()) != INVALID_FILE_ATTRIBUTES) {
        // One file: one rename (a reader of the old file keeps what it opened).
        if (!MoveOver(from, to))
            return false;
        // What is left of a medium in chunks under that name goes only after the rename. Should
        // this be cut off in between, the new file is still the one that opens, as the one file is
        // looked for first.
        DeleteFileW(LongPath(LengthFileOf(to)).c_str());
        RemoveChunksFrom(to, 0);
        return true;
    }
    HANDLE f = OpenShared(LengthFileOf(from), false, OPEN_EXISTING);
    // With neither the file nor the length file of from there, an earlier call has already
    // finished the move, so this counts as success.
    if (f == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;  // in place already
    ChunkManifest m;
    const DWORD rc = ReadManifestFile(f, m);
    CloseHandle(f);
    if (rc != ERROR_SUCCESS)
        return false;
    const LONGLONG count = ChunkCount(m);
    for (LONGLONG i = 0; i < count; ++i) {
        const std::wstring chunk = ChunkFileOf(from, i);
        // The length file of from moves last, so a call that was cut off can start over from it.
        // If chunk 0 of three was moved before, it is missing here but found under to, and the
        // loop goes on with chunks 1 and 2.
        if (GetFileAttributesW(LongPath(chunk).c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (!MoveOver(chunk, ChunkFileOf(to, i)))
                return false;
            if (g_placementHook)
                g_placementHook(ChunkFileOf(to, i).c_str());
        } else if (GetFileAttributesW(LongPath(ChunkFileOf(to, i)).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return false;  // neither here nor there: nothing to put in place
        }
    }
    // A medium of one file that this one replaces goes before the length file names the chunks.
    if (!DeleteFileW(LongPath(to).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return false;
    if (!MoveOver(LengthFileOf(from), LengthFileOf(to)))
        return false;
    // When 3 chunks replace a medium of 5, chunks 3 and 4 of the old one are removed here. This
    // waits until the new length file is in place and no longer counts them.
    RemoveChunksFrom(to, count);
    RemoveChunksFrom(from, 0);  // what a writer left past the length
    return true;
}

} // namespace vyxeng
