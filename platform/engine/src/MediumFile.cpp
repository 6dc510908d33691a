// The data file of a medium.
#include "MediumFile.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <string.h>
#include <vector>

namespace vyxeng {

namespace {

const char kMagic[8] = {'V', 'Y', 'X', 'M', 'E', 'D', 'I', 'A'};
const DWORD kFormat = 1;
const DWORD kHeaderSize = 64;
const DWORD kRecordMagic = 0x52585956;  // "VYXR"
const DWORD kKindObject = 1;
const DWORD kKindSession = 2;
const DWORD kChunk = 1 << 20;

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

DWORD IoError()
{
    const DWORD rc = GetLastError();
    return rc == ERROR_SHARING_VIOLATION || rc == ERROR_LOCK_VIOLATION ? JBR_E_BUSY : JBR_E_IO;
}

} // namespace

DWORD Crc32(DWORD crc, const void* data, size_t size)
{
    const CrcTables& c = Crc();
    const BYTE* p = static_cast<const BYTE*>(data);
    crc = ~crc;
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

bool HasMediumHeader(HANDLE file)
{
    FileHeader header;
    LARGE_INTEGER at;
    at.QuadPart = 0;
    DWORD got = 0;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN) || !ReadFile(file, &header, sizeof(header), &got, NULL) ||
        got != sizeof(header))
        return false;
    return memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && header.format == kFormat && header.headerSize == kHeaderSize;
}

DWORD WriteFreshMedium(HANDLE file, long volId, LONGLONG created)
{
    FileHeader header;
    ZeroMemory(&header, sizeof(header));
    memcpy(header.magic, kMagic, sizeof(kMagic));
    header.format = kFormat;
    header.headerSize = kHeaderSize;
    header.volId = volId;
    header.created = created;
    LARGE_INTEGER at;
    at.QuadPart = 0;
    DWORD written = 0;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN) || !WriteFile(file, &header, sizeof(header), &written, NULL) ||
        written != sizeof(header) || !SetEndOfFile(file) || !FlushFileBuffers(file))
        return JBR_E_IO;
    return ERROR_SUCCESS;
}

DWORD TruncateMedium(HANDLE file)
{
    LARGE_INTEGER at;
    at.QuadPart = kHeaderSize;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN) || !SetEndOfFile(file) || !FlushFileBuffers(file))
        return JBR_E_IO;
    return ERROR_SUCCESS;
}

DWORD WipeMedium(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return JBR_E_IO;
    std::vector<BYTE> zeros(kChunk, 0);
    LARGE_INTEGER at;
    at.QuadPart = kHeaderSize;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN))
        return JBR_E_IO;
    LONGLONG left = size.QuadPart - kHeaderSize;
    while (left > 0) {
        const DWORD part = left > kChunk ? kChunk : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, zeros.data(), part, &written, NULL) || written != part)
            return JBR_E_IO;
        left -= part;
    }
    if (!FlushFileBuffers(file))
        return JBR_E_IO;
    return TruncateMedium(file);
}

CMediumFile::CMediumFile() : m_file(INVALID_HANDLE_VALUE), m_volId(0), m_created(0), m_end(0)
{
}

CMediumFile::~CMediumFile()
{
    Close();
}

void CMediumFile::Close()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

DWORD CMediumFile::WriteAt(LONGLONG offset, const void* data, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(m_file, at, NULL, FILE_BEGIN))
        return JBR_E_IO;
    DWORD written = 0;
    if (!WriteFile(m_file, data, size, &written, NULL) || written != size)
        return JBR_E_IO;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::ReadAt(LONGLONG offset, void* data, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(m_file, at, NULL, FILE_BEGIN))
        return JBR_E_IO;
    DWORD got = 0;
    if (!ReadFile(m_file, data, size, &got, NULL))
        return JBR_E_IO;
    return got == size ? ERROR_SUCCESS : JBR_E_DAMAGED;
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
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size))
        return JBR_E_IO;
    m_end = size.QuadPart;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::OpenForWriting(const std::wstring& path, long volId, LONGLONG created)
{
    Close();
    const std::wstring name = LongPath(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return IoError();
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    m_file = file;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size)) {
        Close();
        return JBR_E_IO;
    }
    if (existed && size.QuadPart > 0) {
        const DWORD rc = ReadHeader();
        if (rc != ERROR_SUCCESS) {
            Close();
            return JBR_E_EXISTS;  // not a medium: leave it alone
        }
        return ERROR_SUCCESS;
    }
    FileHeader header;
    ZeroMemory(&header, sizeof(header));
    memcpy(header.magic, kMagic, sizeof(kMagic));
    header.format = kFormat;
    header.headerSize = kHeaderSize;
    header.volId = volId;
    header.created = created;
    DWORD rc = WriteAt(0, &header, sizeof(header));
    if (rc == ERROR_SUCCESS && !FlushFileBuffers(m_file))
        rc = JBR_E_IO;
    if (rc != ERROR_SUCCESS) {
        Close();
        DeleteFileW(name.c_str());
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
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD rc = GetLastError();
        return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? JBR_E_UNKNOWN_MEDIA : JBR_E_IO;
    }
    m_file = file;
    const DWORD rc = ReadHeader();
    if (rc != ERROR_SUCCESS)
        Close();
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
    RecordPrefix prefix;
    prefix.magic = kRecordMagic;
    prefix.kind = kKindSession;
    prefix.payloadSize = sizeof(fields) + (fields.typeChars + fields.nameChars) * sizeof(wchar_t);
    std::vector<BYTE> record(sizeof(prefix) + static_cast<size_t>(prefix.payloadSize));
    BYTE* p = record.data();
    memcpy(p, &prefix, sizeof(prefix));
    memcpy(p + sizeof(prefix), &fields, sizeof(fields));
    memcpy(p + sizeof(prefix) + sizeof(fields), session.type.data(), fields.typeChars * sizeof(wchar_t));
    memcpy(p + sizeof(prefix) + sizeof(fields) + fields.typeChars * sizeof(wchar_t), session.name.data(),
           fields.nameChars * sizeof(wchar_t));
    const DWORD rc = WriteAt(m_end, record.data(), static_cast<DWORD>(record.size()));
    if (rc != ERROR_SUCCESS) {
        Truncate();
        return rc;
    }
    m_end += static_cast<LONGLONG>(record.size());
    return ERROR_SUCCESS;
}

DWORD CMediumFile::AppendObject(MediumObjectRecord& object, HANDLE source)
{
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
    ObjectFields fields;
    ZeroMemory(&fields, sizeof(fields));
    fields.backupTime = object.backupTime;
    fields.attributes = object.attributes;
    fields.pathChars = static_cast<DWORD>(object.path.size());
    fields.modifyTime = object.modifyTime;
    fields.dataSize = withData ? expected : -1;
    fields.objectSize = withData ? expected : object.size;
    RecordPrefix prefix;
    prefix.magic = kRecordMagic;
    prefix.kind = kKindObject;
    const size_t pathBytes = fields.pathChars * sizeof(wchar_t);
    prefix.payloadSize = sizeof(fields) + pathBytes + static_cast<ULONGLONG>(withData ? expected : 0) + sizeof(DWORD);
    std::vector<BYTE> head(sizeof(prefix) + sizeof(fields) + pathBytes + (withData ? 0 : sizeof(DWORD)));
    memcpy(head.data(), &prefix, sizeof(prefix));
    memcpy(head.data() + sizeof(prefix), &fields, sizeof(fields));
    memcpy(head.data() + sizeof(prefix) + sizeof(fields), object.path.data(), pathBytes);
    // Without data the record is written whole at once (its CRC of nothing is 0).
    DWORD rc = WriteAt(start, head.data(), static_cast<DWORD>(head.size()));
    LONGLONG dataSize = 0;
    DWORD crc = 0;
    if (rc == ERROR_SUCCESS && withData) {
        // One more than the size seen, so that a file that grew meanwhile is read in a few steps.
        std::vector<BYTE> buffer(ChunkFor(expected + 1));
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL)) {
                rc = JBR_E_IO;
                break;
            }
            if (got == 0)
                break;
            DWORD written = 0;
            if (!WriteFile(m_file, buffer.data(), got, &written, NULL) || written != got) {
                rc = JBR_E_IO;
                break;
            }
            crc = Crc32(crc, buffer.data(), got);
            dataSize += got;
        }
        if (rc == ERROR_SUCCESS) {
            DWORD written = 0;
            if (!WriteFile(m_file, &crc, sizeof(crc), &written, NULL) || written != sizeof(crc))
                rc = JBR_E_IO;
        }
        if (rc == ERROR_SUCCESS && dataSize != expected) {
            // The file changed size while it was read: the record says what was stored.
            prefix.payloadSize = sizeof(fields) + pathBytes + static_cast<ULONGLONG>(dataSize) + sizeof(DWORD);
            fields.dataSize = dataSize;
            fields.objectSize = dataSize;
            rc = WriteAt(start, &prefix, sizeof(prefix));
            if (rc == ERROR_SUCCESS)
                rc = WriteAt(start + sizeof(prefix), &fields, sizeof(fields));
            LARGE_INTEGER end;
            end.QuadPart = start + static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize);
            if (rc == ERROR_SUCCESS && !SetFilePointerEx(m_file, end, NULL, FILE_BEGIN))
                rc = JBR_E_IO;
        }
    }
    if (rc != ERROR_SUCCESS) {
        // Leave no half record behind.
        LARGE_INTEGER at;
        at.QuadPart = start;
        if (SetFilePointerEx(m_file, at, NULL, FILE_BEGIN))
            SetEndOfFile(m_file);
        return rc;
    }
    m_end = start + static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize);
    object.position = start;
    object.hasData = withData;
    if (withData)
        object.size = dataSize;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::Flush()
{
    return FlushFileBuffers(m_file) ? ERROR_SUCCESS : JBR_E_IO;
}

DWORD CMediumFile::ReadObjectHeader(LONGLONG position, MediumObjectRecord& object, LONGLONG& dataOffset)
{
    if (position < kHeaderSize || position >= m_end)
        return JBR_E_DAMAGED;
    RecordPrefix prefix;
    ObjectFields fields;
    DWORD rc = ReadAt(position, &prefix, sizeof(prefix));
    if (rc == ERROR_SUCCESS)
        rc = ReadAt(position + sizeof(prefix), &fields, sizeof(fields));
    if (rc != ERROR_SUCCESS || prefix.magic != kRecordMagic || prefix.kind != kKindObject || fields.pathChars > 32768)
        return JBR_E_DAMAGED;
    std::wstring path(fields.pathChars, L'\0');
    if (fields.pathChars) {
        rc = ReadAt(position + sizeof(prefix) + sizeof(fields), &path[0], fields.pathChars * sizeof(wchar_t));
        if (rc != ERROR_SUCCESS)
            return JBR_E_DAMAGED;
    }
    const ULONGLONG stored = fields.dataSize < 0 ? 0 : static_cast<ULONGLONG>(fields.dataSize);
    if (prefix.payloadSize != sizeof(fields) + fields.pathChars * sizeof(wchar_t) + stored + sizeof(DWORD))
        return JBR_E_DAMAGED;
    object.position = position;
    object.backupTime = fields.backupTime;
    object.attributes = fields.attributes;
    object.modifyTime = fields.modifyTime;
    object.size = fields.objectSize;
    object.hasData = fields.dataSize >= 0;
    object.path = path;
    dataOffset = position + sizeof(prefix) + sizeof(fields) + fields.pathChars * sizeof(wchar_t);
    return ERROR_SUCCESS;
}

DWORD CMediumFile::ReadObject(LONGLONG position, MediumObjectRecord& object, HANDLE target)
{
    LONGLONG offset = 0;
    DWORD rc = ReadObjectHeader(position, object, offset);
    if (rc != ERROR_SUCCESS || target == INVALID_HANDLE_VALUE)
        return rc;
    if (!object.hasData)
        return JBR_E_NO_DATA;
    std::vector<BYTE> buffer(ChunkFor(object.size));
    LONGLONG left = object.size;
    DWORD crc = 0;
    while (left > 0) {
        const DWORD part = left > kChunk ? kChunk : static_cast<DWORD>(left);
        rc = ReadAt(offset, buffer.data(), part);
        if (rc != ERROR_SUCCESS)
            return JBR_E_DAMAGED;
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), part, &written, NULL) || written != part)
            return JBR_E_IO;
        crc = Crc32(crc, buffer.data(), part);
        offset += part;
        left -= part;
    }
    DWORD stored = 0;
    rc = ReadAt(offset, &stored, sizeof(stored));
    if (rc != ERROR_SUCCESS || stored != crc)
        return JBR_E_DAMAGED;
    return ERROR_SUCCESS;
}

DWORD CMediumFile::CompareObject(LONGLONG position, HANDLE file, LONGLONG* storedSize)
{
    MediumObjectRecord object;
    LONGLONG offset = 0;
    DWORD rc = ReadObjectHeader(position, object, offset);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!object.hasData)
        return JBR_E_NO_DATA;
    if (storedSize)
        *storedSize = object.size;
    std::vector<BYTE> stored(ChunkFor(object.size)), local(ChunkFor(object.size));
    LONGLONG left = object.size;
    while (left > 0) {
        const DWORD part = left > kChunk ? kChunk : static_cast<DWORD>(left);
        rc = ReadAt(offset, stored.data(), part);
        if (rc != ERROR_SUCCESS)
            return JBR_E_DAMAGED;
        DWORD got = 0;
        if (!ReadFile(file, local.data(), part, &got, NULL))
            return JBR_E_IO;
        if (got != part || memcmp(stored.data(), local.data(), part) != 0)
            return JBR_E_VERIFY_MISMATCH;
        offset += part;
        left -= part;
    }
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
        if (prefix.kind == kKindObject) {
            MediumObjectRecord object;
            LONGLONG offset = 0;
            if (ReadObjectHeader(at, object, offset) != ERROR_SUCCESS)
                break;
            if (!onObject(object))
                return ERROR_SUCCESS;
        } else if (prefix.kind == kKindSession) {
            SessionFields fields;
            if (prefix.payloadSize < sizeof(fields) || ReadAt(at + sizeof(prefix), &fields, sizeof(fields)) != ERROR_SUCCESS ||
                prefix.payloadSize != sizeof(fields) + (static_cast<ULONGLONG>(fields.typeChars) + fields.nameChars) * sizeof(wchar_t))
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
            if (!onSession(session))
                return ERROR_SUCCESS;
        }
        at += static_cast<LONGLONG>(sizeof(prefix) + prefix.payloadSize);
    }
    return ERROR_SUCCESS;
}

DWORD CMediumFile::Truncate()
{
    LARGE_INTEGER at;
    at.QuadPart = kHeaderSize;
    if (!SetFilePointerEx(m_file, at, NULL, FILE_BEGIN) || !SetEndOfFile(m_file))
        return JBR_E_IO;
    m_end = kHeaderSize;
    return FlushFileBuffers(m_file) ? ERROR_SUCCESS : JBR_E_IO;
}

} // namespace vyxeng
