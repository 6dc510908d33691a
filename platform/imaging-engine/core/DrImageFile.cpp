// The image file: header, checksummed (optionally compressed) blocks, catalog.
#include "DrImageFile.h"
#include <cstring>
#include <zlib.h>
#include "DrDiagCodes.h"

namespace drdiag {

namespace {

// There is no terminating zero, so sizeof(kMagic) is 8 and matches Header::magic. Open compares
// these bytes before it looks at a checksum, which is how it tells a foreign file
// (kStatusNotImage) from a broken image (kStatusDamaged).
const char kMagic[8] = { 'V', 'Y', 'X', 'D', 'R', 'I', 'M', '1' };
const uint32_t kVersion = 1;
const uint32_t kHeaderBytes = 128;
// 512 MiB. Close refuses a larger raw catalog, and Open rejects larger stored or raw lengths
// before it allocates buffers for them.
const uint32_t kMaxCatalogBytes = 512u * 1024u * 1024u;

// Little-endian serialisation of the catalog.
class Out
{
public:
    void U8(uint8_t v) { m_b.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void Raw(const void* p, size_t n) { m_b.insert(m_b.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n); }
    // A text is its count of wchar_t units followed by the units, without a terminator. With the
    // 2-byte wchar_t of Windows, "C:\" takes 4 + 6 = 10 bytes.
    void Str(const std::wstring& s)
    {
        U32(static_cast<uint32_t>(s.size()));
        Raw(s.data(), s.size() * sizeof(wchar_t));
    }
    std::vector<unsigned char> m_b;
};

// Bounds-checked counterpart of Out. A failure sticks: after the first read past the end, m_ok
// stays false and later reads give zeros, so Parse can read a run of fields and test ok() once at
// the end.
class In
{
public:
    In(const unsigned char* p, size_t n) : m_p(p), m_n(n) {}
    bool ok() const { return m_ok; }
    uint8_t U8() { uint8_t v = 0; Raw(&v, 1); return v; }
    uint16_t U16() { uint16_t v = 0; Raw(&v, 2); return v; }
    uint32_t U32() { uint32_t v = 0; Raw(&v, 4); return v; }
    uint64_t U64() { uint64_t v = 0; Raw(&v, 8); return v; }
    void Raw(void* p, size_t n)
    {
        // m_at never exceeds m_n, so the subtraction cannot wrap, whereas m_at + n could for a
        // huge n.
        if (!m_ok || n > m_n - m_at) {
            m_ok = false;
            memset(p, 0, n);
            return;
        }
        memcpy(p, m_p + m_at, n);
        m_at += n;
    }
    std::wstring Str()
    {
        const uint32_t n = U32();
        // The length comes from the file, so it is held against the bytes left before a string of
        // that size is allocated.
        if (!m_ok || n > (m_n - m_at) / sizeof(wchar_t)) {
            m_ok = false;
            return std::wstring();
        }
        std::wstring s(n, L'\0');
        Raw(&s[0], n * sizeof(wchar_t));
        return s;
    }
    // A count of items of at least minBytes each that the rest can hold.
    uint32_t Count(size_t minBytes)
    {
        // Bounds the resize calls that follow in Parse and GetChunks. With 90 bytes left and
        // minBytes 30, a count of 3 passes; a count of 4 marks the reader failed and returns 0, so
        // the caller's loop does not run.
        const uint32_t n = U32();
        if (m_ok && n > (m_n - m_at) / minBytes)
            m_ok = false;
        return m_ok ? n : 0;
    }

private:
    const unsigned char* m_p;
    size_t m_n;
    size_t m_at = 0;
    bool m_ok = true;
};

// One chunk takes 8 + 4 + 4 + 8 + 4 + 1 + 1 = 30 bytes, the minimum GetChunks passes to Count.
// Both functions must keep the same fields, widths and order.
void PutChunks(Out& o, const std::vector<Chunk>& chunks)
{
    o.U32(static_cast<uint32_t>(chunks.size()));
    for (const Chunk& c : chunks) {
        o.U64(c.offset);
        o.U32(c.length);
        o.U32(c.stored);
        o.U64(c.at);
        o.U32(c.crc);
        o.U8(c.zlib);
        o.U8(c.source);
    }
}

// chainLength is the number of base images the catalog records, the highest source a chunk may
// name.
bool GetChunks(In& in, std::vector<Chunk>* chunks, size_t chainLength)
{
    const uint32_t n = in.Count(30);
    chunks->resize(n);
    for (Chunk& c : *chunks) {
        c.offset = in.U64();
        c.length = in.U32();
        c.stored = in.U32();
        c.at = in.U64();
        c.crc = in.U32();
        c.zlib = in.U8();
        c.source = in.U8();
        // These limits bound the buffers that ReadStored and ReadRange allocate per chunk, and
        // keep source - 1 a valid index into the base chain in ReadChunk. The last comparison
        // catches an offset so high that the chunk's end wraps past 64 bits; later range checks
        // add offset and length and rely on this.
        if (c.length == 0 || c.length > kChunkBytes || c.stored == 0 || c.stored > kChunkBytes + 1024 ||
            c.source > chainLength || c.offset + c.length < c.offset)
            return false;
    }
    return in.ok();
}

// The order and width of the fields are the format: Parse reads them back one for one, and a field
// added on one side only shifts everything behind it. The catalog's kind, compressed flag, id and
// creation time are not written here because Close puts them in the header. An object's
// mediaWriter is not stored either, so it reads back as false.
std::vector<unsigned char> Serialise(const Catalog& cat)
{
    Out o;
    o.U32(static_cast<uint32_t>(cat.basePaths.size()));
    for (size_t i = 0; i < cat.basePaths.size(); ++i) {
        o.Str(cat.basePaths[i]);
        // Paths and identifiers are parallel lists; baseIds must have an entry for each path.
        o.Raw(&cat.baseIds[i], sizeof(GUID));
    }
    o.U64(cat.dataBytes);
    o.U32(static_cast<uint32_t>(cat.objects.size()));
    for (const ImageObject& ob : cat.objects) {
        o.U32(ob.id);
        o.U8(ob.type);
        o.U32(ob.parent);
        o.U8(ob.sector ? 1 : 0);
        o.U8(ob.inParent ? 1 : 0);
        o.U32(ob.diskNumber);
        o.U32(ob.sectorSize);
        o.U8(ob.busType);
        o.U16(ob.tableKind);
        o.U32(ob.signature);
        o.Str(ob.model);
        o.Str(ob.devicePath);
        o.U32(static_cast<uint32_t>(ob.partitions.size()));
        for (const PartitionDesc& p : ob.partitions) {
            o.U64(p.start);
            o.U64(p.length);
            o.U32(p.number);
            o.U32(p.type);
            o.U32(p.flags);
        }
        o.U16(ob.letter);
        o.U8(ob.driveType);
        o.U16(ob.flags);
        o.U32(ob.partitionNumber);
        o.U32(ob.unitSize);
        o.U64(ob.usedBytes);
        o.Str(ob.label);
        o.Str(ob.path);
        o.Str(ob.fileSystem);
        o.Str(ob.identifier);
        o.U64(ob.start);
        o.U64(ob.size);
        PutChunks(o, ob.chunks);
        o.U32(static_cast<uint32_t>(ob.files.size()));
        for (const FileEntry& f : ob.files) {
            o.Str(f.path);
            o.U8(f.folder ? 1 : 0);
            o.U32(f.attributes);
            o.U64(f.created);
            o.U64(f.accessed);
            o.U64(f.written);
            o.U64(f.size);
            PutChunks(o, f.chunks);
        }
    }
    return o.m_b;
}

// Fills the part of the catalog that Serialise wrote; Open has already set the header's fields. On
// false the catalog is partly filled and must not be used.
bool Parse(const unsigned char* p, size_t n, Catalog* cat)
{
    In in(p, n);
    // The smallest base record is an empty path (4 bytes of length) and a 16-byte GUID, 20 bytes
    // in all.
    const uint32_t bases = in.Count(4 + sizeof(GUID));
    for (uint32_t i = 0; i < bases; ++i) {
        cat->basePaths.push_back(in.Str());
        GUID g = {};
        in.Raw(&g, sizeof(g));
        cat->baseIds.push_back(g);
    }
    cat->dataBytes = in.U64();
    // An object with empty texts and empty lists takes 99 bytes, so 64 is a loose lower bound; it
    // only has to stop a damaged count from causing a huge resize.
    const uint32_t objects = in.Count(64);
    cat->objects.resize(objects);
    for (ImageObject& ob : cat->objects) {
        ob.id = in.U32();
        ob.type = in.U8();
        ob.parent = in.U32();
        ob.sector = in.U8() != 0;
        ob.inParent = in.U8() != 0;
        ob.diskNumber = in.U32();
        ob.sectorSize = in.U32();
        ob.busType = in.U8();
        ob.tableKind = in.U16();
        ob.signature = in.U32();
        ob.model = in.Str();
        ob.devicePath = in.Str();
        const uint32_t parts = in.Count(32);
        ob.partitions.resize(parts);
        for (PartitionDesc& pd : ob.partitions) {
            pd.start = in.U64();
            pd.length = in.U64();
            pd.number = in.U32();
            pd.type = in.U32();
            pd.flags = in.U32();
        }
        ob.letter = static_cast<wchar_t>(in.U16());
        ob.driveType = in.U8();
        ob.flags = in.U16();
        ob.partitionNumber = in.U32();
        ob.unitSize = in.U32();
        ob.usedBytes = in.U64();
        ob.label = in.Str();
        ob.path = in.Str();
        ob.fileSystem = in.Str();
        ob.identifier = in.Str();
        ob.start = in.U64();
        ob.size = in.U64();
        if (!GetChunks(in, &ob.chunks, bases))
            return false;
        // The smallest file entry has an empty path and no chunks: 4 + 1 + 4 + 4 * 8 + 4 = 45
        // bytes.
        const uint32_t files = in.Count(45);
        ob.files.resize(files);
        for (FileEntry& f : ob.files) {
            f.path = in.Str();
            f.folder = in.U8() != 0;
            f.attributes = in.U32();
            f.created = in.U64();
            f.accessed = in.U64();
            f.written = in.U64();
            f.size = in.U64();
            if (!GetChunks(in, &f.chunks, bases))
                return false;
            for (const Chunk& c : f.chunks) {
                // The sum cannot wrap, since GetChunks has rejected such chunks. Sector chunks get
                // the matching check in Open.
                if (c.offset + c.length > f.size)
                    return false;
            }
        }
        // This also ends the loop early on truncated data: once a read has failed, the next
        // object's type reads as 0 and is refused here.
        if (ob.type != 1 && ob.type != 2)
            return false;
    }
    return in.ok();
}

// Written and read as raw memory, so the layout is the file format. The fields fall on their
// natural alignment without padding, and headerCrc sits in the last 4 bytes, covering the 124
// before it.
struct Header
{
    char magic[8];
    uint32_t version;
    uint16_t kind;
    uint16_t flags;        // 1 compressed, 2 based-on
    uint64_t created;
    GUID id;
    uint64_t catalogAt;
    uint32_t catalogStored;
    uint32_t catalogRaw;
    uint32_t catalogCrc;
    uint32_t catalogZlib;
    // The named fields before this take 64 bytes and headerCrc 4, hence 68. A new field must take
    // its bytes from here to keep the header at 128.
    unsigned char reserved[kHeaderBytes - 68];
    uint32_t headerCrc;
};
static_assert(sizeof(Header) == kHeaderBytes, "image header");

DWORD WriteAll(HANDLE h, uint64_t at, const void* data, uint32_t length)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(at);
    if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN))
        return ::GetLastError();
    DWORD written = 0;
    if (!::WriteFile(h, data, length, &written, NULL))
        return ::GetLastError();
    // WriteFile can succeed with fewer bytes than asked; that is reported as a full disk.
    return written == length ? 0 : ERROR_DISK_FULL;
}

bool ReadAll(HANDLE h, uint64_t at, void* data, uint32_t length)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(at);
    if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN))
        return false;
    DWORD read = 0;
    // Reading past the end of a file succeeds with a short count, so the comparison is what
    // detects a truncated image.
    return ::ReadFile(h, data, length, &read, NULL) && read == length;
}

}  // namespace

// Passing an earlier result as crc continues it: Crc32(b, n, Crc32(a, m)) is the checksum of a
// followed by b. An empty range returns crc unchanged.
uint32_t Crc32(const void* data, size_t length, uint32_t crc)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // zlib takes the length as a 32-bit uInt, so longer data is fed in steps of 1 GiB.
        const uInt n = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
        crc = static_cast<uint32_t>(crc32(crc, p, n));
        p += n;
        length -= n;
    }
    return crc;
}

// Compares eight bytes at a time and the remaining tail singly; memcpy lets data start at any
// alignment. An empty range counts as zero.
bool IsZero(const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
        uint64_t v;
        memcpy(&v, p + i, sizeof(v));
        if (v != 0)
            return false;
    }
    for (; i < length; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

std::wstring LongPath(const std::wstring& path)
{
    // Tested before the network case, because these prefixes also begin with two backslashes.
    // "\\server\share" becomes "\\?\UNC\server\share" and "C:\a" becomes "\\?\C:\a". Windows does
    // not resolve relative parts or forward slashes behind the prefix, so the path must be
    // absolute and use backslashes.
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        return path;
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// The pointer leads into objects and is invalidated when that vector changes. An unknown id gives
// nullptr.
const ImageObject* Catalog::Find(uint32_t objectId) const
{
    for (const ImageObject& o : objects) {
        if (o.id == objectId)
            return &o;
    }
    return nullptr;
}

// Add shift to an offset in the object to get the offset in the returned list. For a volume
// starting at 1048576 on its disk, byte 512 of the volume is byte 1049088 of the disk's chunks.
// nullptr means the object has no sector data, or its disk object is absent or not imaged by
// sector.
const std::vector<Chunk>* SectorChunks(const Catalog& catalog, const ImageObject& object, uint64_t* shift)
{
    *shift = 0;
    if (!object.sector)
        return nullptr;
    if (!object.inParent)
        return &object.chunks;
    const ImageObject* disk = catalog.Find(object.parent);
    if (disk == nullptr || !disk->sector)
        return nullptr;
    *shift = object.start;
    return &disk->chunks;
}

// ---- Writer
ImageWriter::~ImageWriter()
{
    // A writer destroyed before Commit removes its temporary file. After Commit m_temp is empty
    // and nothing is deleted.
    Abandon();
}

DWORD ImageWriter::Create(const std::wstring& path, bool compress)
{
    m_path = LongPath(path);
    m_temp = m_path + L".part";
    m_compress = compress;
    m_h = ::CreateFileW(m_temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, NULL);
    if (m_h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    // Zeros hold the header's place until Close knows the catalog's position and checksum. Until
    // then the magic does not match, so a half-written file is refused as not an image.
    unsigned char zero[kHeaderBytes] = {};
    m_end = kHeaderBytes;
    return WriteAt(0, zero, kHeaderBytes);
}

DWORD ImageWriter::WriteAt(uint64_t at, const void* data, uint32_t length)
{
    return WriteAll(m_h, at, data, length);
}

// The caller sets chunk->length to the same length, from 1 to kChunkBytes; GetChunks rejects other
// lengths when the image is opened.
DWORD ImageWriter::Add(const void* data, uint32_t length, Chunk* chunk, bool compress)
{
    const void* stored = data;
    uint32_t storedLength = length;
    chunk->zlib = 0;
    if (m_compress && compress) {
        uLongf n = compressBound(length);
        m_buffer.resize(n);
        // The compressed form is kept only when it is smaller, so stored never exceeds length.
        // Otherwise the raw bytes are written and zlib stays 0, even in a compressed image.
        if (compress2(m_buffer.data(), &n, static_cast<const Bytef*>(data), length, Z_BEST_SPEED) == Z_OK &&
            n < length) {
            stored = m_buffer.data();
            storedLength = static_cast<uint32_t>(n);
            chunk->zlib = 1;
        }
    }
    // Blocks follow each other without gaps. If the first block after the header shrinks to 300000
    // bytes, it lies at 128 and the next at 300128. m_end moves only after a successful write.
    chunk->at = m_end;
    chunk->stored = storedLength;
    chunk->crc = Crc32(stored, storedLength);
    chunk->source = 0;
    const DWORD rc = WriteAt(m_end, stored, storedLength);
    if (rc == 0)
        m_end += storedLength;
    return rc;
}

// Takes the catalog after the last Add, since the chunks it lists get their places there. The
// catalog goes behind the last block, and the header is written only when that succeeded.
DWORD ImageWriter::Close(Catalog& catalog)
{
    if (m_h == INVALID_HANDLE_VALUE)
        return ERROR_INVALID_HANDLE;
    std::vector<unsigned char> raw = Serialise(catalog);
    if (raw.size() > kMaxCatalogBytes)
        return ERROR_FILE_TOO_LARGE;
    Header hd = {};
    memcpy(hd.magic, kMagic, sizeof(kMagic));
    hd.version = kVersion;
    hd.kind = catalog.kind;
    hd.flags = static_cast<uint16_t>((catalog.compressed ? 1 : 0) | (catalog.basePaths.empty() ? 0 : 2));
    hd.created = catalog.created;
    hd.id = catalog.id;
    hd.catalogAt = m_end;
    hd.catalogRaw = static_cast<uint32_t>(raw.size());
    std::vector<unsigned char> packed;
    const unsigned char* stored = raw.data();
    uint32_t storedLength = hd.catalogRaw;
    if (m_compress && !raw.empty()) {
        uLongf n = compressBound(static_cast<uLong>(raw.size()));
        packed.resize(n);
        if (compress2(packed.data(), &n, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) == Z_OK &&
            n < raw.size()) {
            stored = packed.data();
            storedLength = static_cast<uint32_t>(n);
            hd.catalogZlib = 1;
        }
    }
    hd.catalogStored = storedLength;
    hd.catalogCrc = Crc32(stored, storedLength);
    // Must come after every other header field is set, because it covers them all.
    hd.headerCrc = Crc32(&hd, offsetof(Header, headerCrc));
    DWORD rc = WriteAt(m_end, stored, storedLength);
    if (rc == 0)
        rc = WriteAt(0, &hd, sizeof(hd));
    if (rc == 0 && !::FlushFileBuffers(m_h))
        rc = ::GetLastError();
    ::CloseHandle(m_h);
    m_h = INVALID_HANDLE_VALUE;
    // The handle is already closed and cleared, so Abandon only deletes the temporary file.
    if (rc != 0)
        Abandon();
    return rc;
}

DWORD ImageWriter::Commit()
{
    // An open handle means Close has not run; an empty m_temp means nothing was created, or it was
    // already committed or abandoned.
    if (m_h != INVALID_HANDLE_VALUE || m_temp.empty())
        return ERROR_INVALID_HANDLE;
    DWORD rc = 0;
    if (!::MoveFileExW(m_temp.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING))
        rc = ::GetLastError();
    // A failed rename costs the finished image: the temporary file is deleted and Commit cannot be
    // tried again.
    if (rc != 0)
        ::DeleteFileW(m_temp.c_str());
    m_temp.clear();
    return rc;
}

DWORD ImageWriter::Finish(Catalog& catalog)
{
    const DWORD rc = Close(catalog);
    return rc != 0 ? rc : Commit();
}

void ImageWriter::Abandon()
{
    // The handle has to go first: the file was opened without delete sharing, so DeleteFileW would
    // fail while it is open.
    if (m_h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    if (!m_temp.empty()) {
        ::DeleteFileW(m_temp.c_str());
        m_temp.clear();
    }
}

// ---- Reader
ImageReader::~ImageReader()
{
    if (m_h != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_h);
}

long ImageReader::Open(const std::wstring& path)
{
    m_path = path;
    m_h = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (m_h == INVALID_HANDLE_VALUE)
        return static_cast<long>(HRESULT_FROM_WIN32(::GetLastError()));
    Header hd = {};
    // A file shorter than the header also ends here as not an image.
    if (!ReadAll(m_h, 0, &hd, sizeof(hd)) || memcmp(hd.magic, kMagic, sizeof(kMagic)) != 0)
        return kStatusNotImage;
    if (hd.headerCrc != Crc32(&hd, offsetof(Header, headerCrc)) || hd.version != kVersion)
        return kStatusDamaged;
    if (hd.catalogStored == 0 || hd.catalogStored > kMaxCatalogBytes || hd.catalogRaw > kMaxCatalogBytes)
        return kStatusDamaged;
    std::vector<unsigned char> stored(hd.catalogStored);
    if (!ReadAll(m_h, hd.catalogAt, stored.data(), hd.catalogStored) || Crc32(stored.data(), stored.size()) != hd.catalogCrc)
        return kStatusDamaged;
    std::vector<unsigned char> raw;
    if (hd.catalogZlib) {
        raw.resize(hd.catalogRaw);
        uLongf n = hd.catalogRaw;
        // n goes in as the buffer's capacity and comes back as the bytes produced; a catalog that
        // unpacks to another length than recorded is damaged.
        if (uncompress(raw.data(), &n, stored.data(), hd.catalogStored) != Z_OK || n != hd.catalogRaw)
            return kStatusDamaged;
    } else {
        raw.swap(stored);
    }
    m_catalog = Catalog();
    m_catalog.kind = hd.kind;
    m_catalog.compressed = (hd.flags & 1) != 0;
    m_catalog.created = hd.created;
    m_catalog.id = hd.id;
    if (!Parse(raw.data(), raw.size(), &m_catalog))
        return kStatusDamaged;
    // Only objects that own sector chunks are checked. Volumes marked inParent read through their
    // disk's list, and file chunks were checked in Parse.
    for (const ImageObject& ob : m_catalog.objects) {
        if (ob.sector && !ob.inParent) {
            for (const Chunk& c : ob.chunks) {
                if (c.offset + c.length > ob.size)
                    return kStatusDamaged;
            }
        }
    }
    m_bases.clear();
    return kStatusOk;
}

// Called on the first chunk that lies in a base image, so an image can be opened and listed
// without its chain. The chain is opened completely or not at all.
long ImageReader::OpenBases()
{
    const Catalog& cat = m_catalog;
    // True once the chain is open, and at once for an image without bases.
    if (m_bases.size() == cat.basePaths.size())
        return kStatusOk;
    m_bases.clear();
    for (size_t i = 0; i < cat.basePaths.size(); ++i) {
        std::wstring path = cat.basePaths[i];
        // The recorded path is tried first, then up to three answers of the resolver, which is
        // given the recorded path each time.
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::unique_ptr<ImageReader> r(new ImageReader());
            // The identifier decides, not the path: another image found under the recorded name is
            // turned down.
            if (!path.empty() && r->Open(path) == kStatusOk && IsEqualGUID(r->GetCatalog().id, cat.baseIds[i])) {
                m_bases.push_back(std::move(r));
                break;
            }
            path = m_resolver ? m_resolver(cat.basePaths[i]) : std::wstring();
            if (path.empty())
                break;
        }
        // The size equals i + 1 only if base i was found. Clearing the list on failure keeps the
        // early return above from taking a partial chain for a full one.
        if (m_bases.size() != i + 1) {
            m_bases.clear();
            return kStatusBaseMissing;
        }
    }
    return kStatusOk;
}

// out must hold chunk.length bytes. The checksum covers the stored bytes, so damage is found
// before they are unpacked.
long ImageReader::ReadStored(HANDLE h, const Chunk& chunk, unsigned char* out)
{
    m_stored.resize(chunk.stored);
    if (!ReadAll(h, chunk.at, m_stored.data(), chunk.stored) || Crc32(m_stored.data(), chunk.stored) != chunk.crc)
        return kStatusDamaged;
    if (chunk.zlib) {
        // The capacity given to uncompress is the size of out, so damaged data cannot write past
        // it; a shorter result is refused by the comparison.
        uLongf n = chunk.length;
        if (uncompress(out, &n, m_stored.data(), chunk.stored) != Z_OK || n != chunk.length)
            return kStatusDamaged;
    } else {
        if (chunk.stored != chunk.length)
            return kStatusDamaged;
        memcpy(out, m_stored.data(), chunk.length);
    }
    return kStatusOk;
}

long ImageReader::ReadChunk(const Chunk& chunk, unsigned char* out)
{
    if (chunk.source == 0)
        return ReadStored(m_h, chunk, out);
    const long st = OpenBases();
    if (st != kStatusOk)
        return st;
    // Source n is entry n - 1. The block is read straight from that base's file, not through its
    // ReadChunk, because the source already counts along this image's whole chain.
    return ReadStored(m_bases[chunk.source - 1]->m_h, chunk, out);
}

long ImageReader::ReadRange(const std::vector<Chunk>& chunks, uint64_t offset, uint32_t length, unsigned char* out)
{
    // Zeroing first gives holes their content; the loop then overwrites only what chunks cover.
    // After an error, out may hold part of the data.
    memset(out, 0, length);
    std::vector<unsigned char> buf;
    // Chunks are in offset order: find the first that ends after offset.
    size_t lo = 0, hi = chunks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (chunks[mid].offset + chunks[mid].length <= offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t i = lo; i < chunks.size() && chunks[i].offset < offset + length; ++i) {
        const Chunk& c = chunks[i];
        // The whole chunk is read even for a few bytes, since checksum and compression apply to
        // the entire block.
        buf.resize(c.length);
        const long st = ReadChunk(c, buf.data());
        if (st != kStatusOk)
            return st;
        // Copies the overlap of chunk and request. With 1 MiB chunks at 0 and 1048576, a request
        // for 10 bytes at 1048570 takes the last 6 bytes of the first chunk, then the first 4 of
        // the second to out + 6.
        const uint64_t from = c.offset > offset ? c.offset : offset;
        const uint64_t to = (c.offset + c.length < offset + length) ? c.offset + c.length : offset + length;
        memcpy(out + (from - offset), buf.data() + (from - c.offset), static_cast<size_t>(to - from));
    }
    return kStatusOk;
}

}  // namespace drdiag
