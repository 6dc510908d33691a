#pragma once
// The image file of the imaging engine.
//
// An image file is a 128-byte header, data blocks, and a catalog block at the end:
//   header   "VYXDRIM1", format version, image kind, flags (compressed, based-on), creation
//            time, the image's identifier, the catalog's place, length and checksum, and the
//            header's own checksum (CRC-32 of the bytes before it);
//   blocks   the stored bytes of one piece of data (at most 1 MiB raw), zlib-compressed when
//            the image asks for it and that makes them smaller; each is named by a chunk of the
//            catalog (raw offset and length, place in the file, stored length, CRC-32 of the
//            stored bytes, compressed flag, and the image of the based-on chain holding it);
//   catalog  the image's records: the chain of base images (path and identifier), then every
//            object with its object id: disks and volumes with their descriptions, their
//            sector chunks, or for a volume imaged from its file tree every folder and file
//            with attributes, times, size and chunks. Byte ranges without a chunk are zeros
//            (holes of sparse files, blocks left out of a used-sector image).
// Images are written under a temporary name (the path and ".part") and renamed when complete;
// an abandoned image leaves nothing behind.
#include <windows.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drdiag {

const uint32_t kChunkBytes = 1024 * 1024;

struct Chunk
{
    uint64_t offset = 0;   // raw offset in the object (or file)
    uint32_t length = 0;   // raw bytes
    uint32_t stored = 0;   // bytes in the image file
    uint64_t at = 0;       // place in the image file
    uint32_t crc = 0;      // CRC-32 of the stored bytes
    uint8_t zlib = 0;      // 1: the stored bytes are zlib data
    uint8_t source = 0;    // 0: this image; n: the n-th image of the base chain
};

struct FileEntry
{
    std::wstring path;     // relative to the volume's root, '\' separated
    bool folder = false;
    uint32_t attributes = 0;
    uint64_t created = 0, accessed = 0, written = 0;  // FILETIME values
    uint64_t size = 0;
    std::vector<Chunk> chunks;
};

struct PartitionDesc
{
    uint64_t start = 0, length = 0;
    uint32_t number = 0, type = 0, flags = 0;
};

// A disk or a volume: its description (as enumerated), and in an image its data.
struct ImageObject
{
    uint32_t id = 0;
    uint8_t type = 0;              // 1 disk, 2 volume
    uint32_t parent = 0;           // a volume's disk object (0: none)
    bool sector = false;           // data by sector (else a file tree, or none for a tree disk)
    bool inParent = false;         // a volume whose sectors are those of its disk object
    // disk
    uint32_t diskNumber = 0;
    uint32_t sectorSize = 512;
    uint8_t busType = 0;
    uint16_t tableKind = 0;
    uint32_t signature = 0;
    std::wstring model;
    std::wstring devicePath;       // attached disk-image file
    bool mediaWriter = false;      // a declared USB disk or CD/DVD writer (written by the kit's tools)
    std::vector<PartitionDesc> partitions;
    // volume
    wchar_t letter = 0;
    uint8_t driveType = 0;
    uint16_t flags = 0;
    uint32_t partitionNumber = 0;
    uint32_t unitSize = 4096;
    uint64_t usedBytes = 0;
    std::wstring label, path, fileSystem;
    // both
    std::wstring identifier;
    uint64_t start = 0;            // a volume's first byte on its disk
    uint64_t size = 0;             // bytes
    // data
    std::vector<Chunk> chunks;
    std::vector<FileEntry> files;
};

struct Catalog
{
    uint16_t kind = 1;
    bool compressed = false;
    GUID id = {};
    uint64_t created = 0;
    uint64_t dataBytes = 0;
    std::vector<std::wstring> basePaths;   // the base chain, nearest first
    std::vector<GUID> baseIds;
    std::vector<ImageObject> objects;

    const ImageObject* Find(uint32_t id) const;
};

uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);
bool IsZero(const void* data, size_t length);

class ImageWriter
{
public:
    ImageWriter() = default;
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Creates the temporary file; a Win32 error code, 0 on success.
    DWORD Create(const std::wstring& path, bool compress);
    // Writes one block; fills chunk.at, stored, crc, zlib (chunk.offset and length are the
    // caller's). A Win32 error code.
    // compress false stores the bytes as they are even in a compressed image.
    DWORD Add(const void* data, uint32_t length, Chunk* chunk, bool compress = true);
    // Writes the catalog and the header and closes the file, which keeps its temporary name
    // (WorkPath) until Commit; a failure removes it.
    DWORD Close(Catalog& catalog);
    // Gives the closed file its name, replacing a file of that name.
    DWORD Commit();
    // Close and Commit.
    DWORD Finish(Catalog& catalog);
    // The file while it is written, until Commit.
    const std::wstring& WorkPath() const { return m_temp; }
    // Removes the unfinished file.
    void Abandon();

private:
    DWORD WriteAt(uint64_t at, const void* data, uint32_t length);
    HANDLE m_h = INVALID_HANDLE_VALUE;
    std::wstring m_path, m_temp;
    bool m_compress = false;
    uint64_t m_end = 0;
    std::vector<unsigned char> m_buffer;
};

// Reads an image and its base chain. Missing base images are asked for through the resolver
// (which gets the recorded path and returns another, or an empty text).
class ImageReader
{
public:
    typedef std::function<std::wstring(const std::wstring& missing)> BaseResolver;

    ImageReader() = default;
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // A status of DrDiagCodes.h: kStatusNotImage, kStatusDamaged, a Win32 error as HRESULT.
    long Open(const std::wstring& path);
    const Catalog& GetCatalog() const { return m_catalog; }
    const std::wstring& Path() const { return m_path; }
    void SetBaseResolver(BaseResolver resolver) { m_resolver = resolver; }

    // Reads the raw bytes of a chunk (length bytes) into out; checks the checksum.
    long ReadChunk(const Chunk& chunk, unsigned char* out);
    // Reads raw bytes [offset, offset+length) of a chunk list into out (zeros where no chunk).
    long ReadRange(const std::vector<Chunk>& chunks, uint64_t offset, uint32_t length, unsigned char* out);
    // Opens every base image of the chain (asking for missing ones); kStatusBaseMissing.
    long OpenBases();

private:
    long ReadStored(HANDLE h, const Chunk& chunk, unsigned char* out);
    HANDLE m_h = INVALID_HANDLE_VALUE;
    std::wstring m_path;
    Catalog m_catalog;
    BaseResolver m_resolver;
    std::vector<std::unique_ptr<ImageReader>> m_bases;
    std::vector<unsigned char> m_stored;
};

// The data of an object as the image holds it: sector chunks of the object or of its disk.
const std::vector<Chunk>* SectorChunks(const Catalog& catalog, const ImageObject& object, uint64_t* shift);

// Long-path form of a path ("\\?\" or "\\?\UNC\"), unchanged when it has one.
std::wstring LongPath(const std::wstring& path);

}  // namespace drdiag
