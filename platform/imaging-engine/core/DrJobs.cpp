// The engine's jobs over the image file and the devices.
#include "DrJobs.h"
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <winioctl.h>
#include <objbase.h>

namespace drdiag {

namespace {

// Attributes a restore may put back through SetFileAttributesW. Bits outside the mask, such as
// directory, reparse point or compressed, describe how an entry is stored and are not set by that
// call, so RestoreTree masks them off.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                  FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;


long FromWin32(DWORD rc)
{
    // Win32 codes become negative HRESULT values: 5 (access denied) turns into 0x80070005. Zero is
    // mapped by hand to kStatusOk, so the result of a Win32 call can be returned without testing
    // it first.
    return rc == 0 ? kStatusOk : static_cast<long>(HRESULT_FROM_WIN32(rc));
}

uint64_t Ft(const FILETIME& ft)
{
    // The high half must be widened before the shift, as a 32-bit value cannot be shifted by 32.
    // High 1 and low 5 give 4294967301; ToFt splits that back into the same two halves.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME ToFt(uint64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// Every folder and file below root (a long path ending in '\'), parents before children;
// paths in skip (upper case, long form) are left out.
DWORD Walk(const std::wstring& root, const std::wstring& rel, const std::set<std::wstring>& skip,
           std::vector<FileEntry>* out)
{
    WIN32_FIND_DATAW fd;
    // The separator is added only below the root, because root already ends in one: an empty rel
    // searches \\?\C:\*, and rel Docs searches \\?\C:\Docs\*.
    const std::wstring folder = root + rel + (rel.empty() ? L"" : L"\\");
    HANDLE h = ::FindFirstFileExW((folder + L"*").c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, NULL, 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD rc = ::GetLastError();
        // The root of an empty volume has no . and .. entries, so there the very first search
        // fails with "file not found". That is an empty listing, not an error.
        return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_NO_MORE_FILES ? 0 : rc;
    }
    std::vector<std::wstring> subfolders;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        const std::wstring path = rel.empty() ? std::wstring(fd.cFileName) : rel + L"\\" + fd.cFileName;
        // The whole path, root included, is compared. An entry in skip matches only if it is
        // spelled with the same root as this walk uses. A skipped folder is not entered either.
        if (skip.count(Upper(root + path)))
            continue;
        FileEntry e;
        e.path = path;
        e.folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.attributes = fd.dwFileAttributes;
        e.created = Ft(fd.ftCreationTime);
        e.accessed = Ft(fd.ftLastAccessTime);
        e.written = Ft(fd.ftLastWriteTime);
        e.size = e.folder ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        out->push_back(e);
        // A folder that is a reparse point (junction, mount point) is listed but not entered: its
        // contents live elsewhere, and following it could leave the volume or run in a circle.
        if (e.folder && (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            subfolders.push_back(path);
    } while (::FindNextFileW(h, &fd));
    // Read the error before FindClose, which may overwrite it. Only ERROR_NO_MORE_FILES means the
    // listing is complete; another code would otherwise pass off a partial folder as a whole one.
    const DWORD rc = ::GetLastError();
    ::FindClose(h);
    if (rc != ERROR_NO_MORE_FILES)
        return rc;
    // Descending after the handle is closed keeps one search open at a time, however deep the
    // tree. It also puts a folder's own entries ahead of what lies below them, the order
    // RestoreTree relies on when it creates folders.
    for (const std::wstring& sub : subfolders) {
        const DWORD r = Walk(root, sub, skip, out);
        if (r != 0)
            return r;
    }
    return 0;
}

std::wstring Root(const ImageObject& volume)
{
    return L"\\\\?\\" + std::wstring(1, volume.letter) + L":\\";
}

GUID NewId()
{
    GUID g = {};
    ::CoCreateGuid(&g);
    return g;
}

uint64_t Now()
{
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    return Ft(ft);
}

// Progress in percent through the context, one event per change.
class Progress
{
public:
    // A total of 0, as with a tree of empty files, is counted as 1 so that Add does not divide by
    // zero.
    Progress(JobContext& ctx, long code, uint64_t total) : m_ctx(ctx), m_code(code), m_total(total ? total : 1) {}
    void Add(uint64_t bytes)
    {
        m_done += bytes;
        // The cap matters because files can grow between the walk that made the total and the
        // read. With a total of 300 bytes, 100 done gives 33 and 350 done gives 100 rather than
        // 116.
        const long pct = static_cast<long>(std::min<uint64_t>(100, m_done * 100 / m_total));
        if (pct != m_last) {
            m_last = pct;
            m_ctx.Inform(m_code, pct, std::wstring());
        }
    }

private:
    JobContext& m_ctx;
    long m_code;
    uint64_t m_total, m_done = 0;
    // Lies outside 0 to 100, so the first Add sends an event even when the result is 0 percent.
    long m_last = -1;
};

}  // namespace

// Marks the image (and base) paths in use for the job's length.
class InUse
{
public:
    InUse(DeviceTable& devices) : m_devices(devices) {}
    ~InUse()
    {
        // Runs on each way out of a job, early error returns included, so a failed job leaves no
        // marks behind. The device table must outlive this object.
        for (const std::wstring& p : m_paths)
            m_devices.RemoveImageInUse(p);
    }
    void Add(const std::wstring& p)
    {
        m_devices.AddImageInUse(p);
        m_paths.push_back(p);
    }

private:
    DeviceTable& m_devices;
    std::vector<std::wstring> m_paths;
};

namespace {

bool Exists(const std::wstring& path)
{
    // A folder of that name counts as existing too. A path whose attributes cannot be read counts
    // as absent, whatever the reason for the failure.
    return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Asks whether an existing file may be replaced.
long CheckTarget(const std::wstring& path, JobContext& ctx)
{
    if (!Exists(path))
        return kStatusOk;
    std::wstring answer;
    // Only the value 1 means yes; other values leave the file as it is and end the job with
    // kStatusExists. The jobs call this before they create their writer, so a refusal has cost
    // nothing.
    return ctx.Ask(kAskOverwrite, path, &answer, 0) == 1 ? kStatusOk : kStatusExists;
}

// Stores the blocks of a sector range; kind 1 leaves all-zero blocks out. A based-on image
// refers to the base's block at the same place when its bytes are the same.
long ImageSectors(SectorDevice& dev, uint64_t start, uint64_t size, uint16_t kind, ImageWriter& w,
                  ImageReader* base, const std::vector<Chunk>* baseChunks, uint64_t baseShift,
                  std::vector<Chunk>* out, Progress& progress, JobContext& ctx)
{
    std::map<uint64_t, const Chunk*> byOffset;
    if (baseChunks) {
        for (const Chunk& c : *baseChunks) {
            // Base offsets are moved to count from the start of this object. With a shift of
            // 1048576, a base chunk at 3145728 is filed under 2097152; chunks ahead of the shift
            // belong to other parts of the base's disk. The map points into baseChunks, which must
            // not change during the loop.
            if (c.offset >= baseShift)
                byOffset[c.offset - baseShift] = &c;
        }
    }
    std::vector<unsigned char> buf(kChunkBytes), other(kChunkBytes);
    for (uint64_t off = 0; off < size; off += kChunkBytes) {
        if (ctx.Stopped())
            return kStatusAborted;
        // The last block may be short: a size of two and a half chunks is read as two full blocks
        // and one half block.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, size - off));
        DWORD rc = dev.Read(start + off, buf.data(), n);
        if (rc != 0)
            return FromWin32(rc);
        progress.Add(n);
        const bool zero = IsZero(buf.data(), n);
        // The block gets no entry at all, and a restore writes zeros where there is none. This
        // test comes before the base lookup, so a block that held data in the base and is zero now
        // does not refer back to the old data.
        if (zero && kind == kKindUsedSectors)
            continue;
        auto it = byOffset.find(off);
        // Offsets here are multiples of kChunkBytes, so a base chunk that is not aligned to this
        // object simply finds no match. The same goes for a different length or a base block that
        // cannot be read: the block is then stored anew and the job goes on.
        if (base && it != byOffset.end() && it->second->length == n && base->ReadChunk(*it->second, other.data()) == kStatusOk &&
            memcmp(other.data(), buf.data(), n) == 0) {
            Chunk c = *it->second;
            c.offset = off;
            // The source number counts steps back along the base chain. A block the base holds
            // itself (0) becomes 1 here, and one the base took from its own base (1) becomes 2.
            // CreateImage limits the chain so that this fits in a byte.
            c.source = static_cast<uint8_t>(c.source + 1);
            out->push_back(c);
            continue;
        }
        Chunk c;
        c.offset = off;
        c.length = n;
        rc = w.Add(buf.data(), n, &c);
        if (rc != 0)
            return FromWin32(rc);
        out->push_back(c);
    }
    return kStatusOk;
}

long ImageTree(const ImageObject& volume, ImageWriter& w,
               const ImageObject* baseObject, std::vector<FileEntry>* files, Progress* progress, JobContext& ctx)
{
    // Must be the same root CreateImage walked, since the paths in files are relative to it.
    const std::wstring root = SnapshotRoot(Root(volume));
    std::map<std::wstring, const FileEntry*> base;
    if (baseObject) {
        // Keyed in upper case because Windows file names ignore case; a file renamed only in case
        // still finds its entry in the base.
        for (const FileEntry& f : baseObject->files)
            base[Upper(f.path)] = &f;
    }
    std::vector<unsigned char> buf(kChunkBytes);
    for (FileEntry& f : *files) {
        if (f.folder)
            continue;
        if (ctx.Stopped())
            return kStatusAborted;
        auto it = base.find(Upper(f.path));
        // Whether a file is unchanged is decided from its directory data alone: size, write time
        // and attributes must all match. Its contents are then neither opened nor compared, which
        // is what makes a based-on image of a large tree quick.
        if (it != base.end() && !it->second->folder && it->second->size == f.size && it->second->written == f.written &&
            it->second->attributes == f.attributes) {
            for (Chunk c : it->second->chunks) {
                c.source = static_cast<uint8_t>(c.source + 1);
                f.chunks.push_back(c);
            }
            // Files taken from the base still count in full, because the total was made from the
            // sizes of all files walked.
            progress->Add(f.size);
            continue;
        }
        // Full sharing lets files be read that other programs hold open for writing or deletion. A
        // file that still cannot be opened ends the job instead of being left out silently.
        HANDLE h = ::CreateFileW((root + f.path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return FromWin32(::GetLastError());
        long st = kStatusOk;
        uint64_t off = 0;
        for (;;) {
            if (ctx.Stopped()) {
                st = kStatusAborted;
                break;
            }
            DWORD read = 0;
            if (!::ReadFile(h, buf.data(), kChunkBytes, &read, NULL)) {
                st = FromWin32(::GetLastError());
                break;
            }
            if (read == 0)
                break;
            progress->Add(read);
            // Zero blocks of a file are left out whatever the image's kind. The file's size is
            // kept in its entry, so RestoreTree can tell that there are gaps and leave them as
            // zeros.
            if (!IsZero(buf.data(), read)) {
                Chunk c;
                c.offset = off;
                c.length = read;
                const DWORD rc = w.Add(buf.data(), read, &c);
                if (rc != 0) {
                    st = FromWin32(rc);
                    break;
                }
                f.chunks.push_back(c);
            }
            // Advances past zero blocks as well, so later chunks keep their true place in the
            // file.
            off += read;
        }
        ::CloseHandle(h);
        if (st != kStatusOk)
            return st;
        f.size = off;  // what was read is what the image holds
    }
    return kStatusOk;
}

bool SetTimes(const std::wstring& path, const FileEntry& f, bool folder)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Asking for no more than
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime. RestoreTree ignores the result, so times
    // that cannot be set do not fail a restore.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                             OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const FILETIME c = ToFt(f.created), a = ToFt(f.accessed), w = ToFt(f.written);
    const BOOL ok = ::SetFileTime(h, &c, &a, &w);
    ::CloseHandle(h);
    return ok != FALSE;
}

long RestoreTree(ImageReader& reader, const ImageObject& source, const ImageObject& target, Progress& progress,
                 JobContext& ctx)
{
    const std::wstring root = Root(target);
    std::vector<FileEntry> existing;
    DWORD rc = Walk(root, L"", std::set<std::wstring>(), &existing);
    if (rc != 0)
        return FromWin32(rc);
    std::map<std::wstring, bool> wanted;
    for (const FileEntry& f : source.files)
        wanted[Upper(f.path)] = f.folder;
    std::vector<FileEntry> extras;
    for (const FileEntry& e : existing) {
        auto it = wanted.find(Upper(e.path));
        // An entry with the right name but the wrong kind is an extra too: a file named Data must
        // go before a folder Data can be created in its place.
        if (it == wanted.end() || it->second != e.folder)
            extras.push_back(e);
    }
    if (!extras.empty()) {
        std::wstring answer;
        // Nothing has been changed up to here. Going on takes both the value 1 and the exact text
        // CLEAR. Files that exist on both sides are not extras, so a target holding only those is
        // overwritten without this question.
        const long value = ctx.Ask(kAskClearTarget, std::wstring(1, target.letter) + L":", &answer, 16);
        if (value != 1 || answer != L"CLEAR")
            return kStatusTargetNotCleared;
        // Files first, then folders from the deepest up.
        std::sort(extras.begin(), extras.end(), [](const FileEntry& a, const FileEntry& b) {
            if (a.folder != b.folder)
                return !a.folder;
            // A child's path is longer than its parent's, so sorting by length is enough to empty
            // folders first: A\B\C (5 characters) goes before A\B (3) and A (1).
            return a.path.size() > b.path.size();
        });
        for (const FileEntry& e : extras) {
            const std::wstring p = root + e.path;
            if (::GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES)
                continue;  // went with a folder already removed
            ::SetFileAttributesW(p.c_str(), e.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
            if (e.folder) {
                // A folder of extras holds only extras: remove what is left inside first.
                std::vector<FileEntry> inner;
                Walk(root, e.path, std::set<std::wstring>(), &inner);
                std::sort(inner.begin(), inner.end(), [](const FileEntry& a, const FileEntry& b) {
                    return a.path.size() > b.path.size();
                });
                // Failures in here are not checked one by one. Whatever could not be removed keeps
                // the folder from being empty, and the RemoveDirectoryW after the loop then
                // reports it.
                for (const FileEntry& i : inner) {
                    const std::wstring ip = root + i.path;
                    ::SetFileAttributesW(ip.c_str(), FILE_ATTRIBUTE_NORMAL);
                    if (i.folder)
                        ::RemoveDirectoryW(ip.c_str());
                    else
                        ::DeleteFileW(ip.c_str());
                }
                if (!::RemoveDirectoryW(p.c_str()))
                    return FromWin32(::GetLastError());
            } else if (!::DeleteFileW(p.c_str())) {
                return FromWin32(::GetLastError());
            }
        }
    }
    std::vector<unsigned char> buf(kChunkBytes);
    for (const FileEntry& f : source.files) {
        if (ctx.Stopped())
            return kStatusAborted;
        const std::wstring p = root + f.path;
        if (f.folder) {
            // The parent is there already, because the image lists parents before children. A
            // folder that exists is kept with its contents, as the extras in it are gone by now.
            if (!::CreateDirectoryW(p.c_str(), NULL) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return FromWin32(::GetLastError());
            continue;
        }
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        // CREATE_ALWAYS is refused with "access denied" for an existing hidden, system or
        // read-only file, which is why its attributes are reset just before.
        HANDLE h = ::CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return FromWin32(::GetLastError());
        uint64_t covered = 0;
        for (const Chunk& c : f.chunks)
            covered += c.length;
        // Chunks that add up to less than the size mean that zero blocks were left out, for
        // example 4 MB of chunks in a 10 MB file. Making the file sparse saves that space; if the
        // file system refuses, the gaps still read as zeros, so the result is not checked.
        if (covered < f.size) {
            DWORD ret = 0;
            ::DeviceIoControl(h, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &ret, NULL);
        }
        long st = kStatusOk;
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(f.size);
        // The full length is set before the data goes in. That also covers a gap after the last
        // chunk, and a file with no chunks at all, which no write would extend.
        if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN) || !::SetEndOfFile(h))
            st = FromWin32(::GetLastError());
        for (size_t i = 0; st == kStatusOk && i < f.chunks.size(); ++i) {
            const Chunk& c = f.chunks[i];
            st = reader.ReadChunk(c, buf.data());
            if (st != kStatusOk)
                break;
            li.QuadPart = static_cast<LONGLONG>(c.offset);
            DWORD written = 0;
            if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN) || !::WriteFile(h, buf.data(), c.length, &written, NULL) ||
                written != c.length)
                st = FromWin32(::GetLastError());
            progress.Add(c.length);
            if (ctx.Stopped())
                st = kStatusAborted;
        }
        ::CloseHandle(h);
        if (st != kStatusOk)
            return st;
        // Times are set after the data handle is closed, since writing would change them again. If
        // no settable attribute is left after masking, FILE_ATTRIBUTE_NORMAL is used, because 0
        // would leave the attributes unchanged.
        SetTimes(p, f, false);
        ::SetFileAttributesW(p.c_str(), (f.attributes & kSettableAttributes) ? (f.attributes & kSettableAttributes)
                                                                              : FILE_ATTRIBUTE_NORMAL);
    }
    // Folder times and attributes last, the deepest first: writing inside changes them.
    for (auto it = source.files.rbegin(); it != source.files.rend(); ++it) {
        // Walking the list backwards reaches children before their parents, as Walk stored them
        // the other way round.
        if (!it->folder)
            continue;
        const std::wstring p = root + it->path;
        SetTimes(p, *it, true);
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_DIRECTORY | (it->attributes & kSettableAttributes));
    }
    return kStatusOk;
}

// Writes an object's sectors (zeros where the image holds none) onto a device range.
long RestoreSectors(ImageReader& reader, const std::vector<Chunk>& chunks, uint64_t shift, uint64_t size,
                    SectorDevice& dev, uint64_t targetStart, Progress& progress, JobContext& ctx)
{
    std::vector<unsigned char> buf(kChunkBytes), cur(kChunkBytes);
    for (uint64_t off = 0; off < size; off += kChunkBytes) {
        if (ctx.Stopped())
            return kStatusAborted;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, size - off));
        // The shift places the object within the chunk list. For a volume held inside a disk at
        // 1048576, its first block is read at 1048576 of the disk's data and written to
        // targetStart.
        long st = reader.ReadRange(chunks, shift + off, n, buf.data());
        if (st != kStatusOk)
            return st;
        if (IsZero(buf.data(), n)) {
            // Leave a block that is zero already untouched (keeps a sparse target sparse).
            const DWORD rc = dev.Read(targetStart + off, cur.data(), n);
            // A failed read only loses the shortcut: the zeros are then written like other data,
            // and it is the write that decides whether the job fails.
            if (rc == 0 && IsZero(cur.data(), n)) {
                progress.Add(n);
                continue;
            }
        }
        const DWORD rc = dev.Write(targetStart + off, buf.data(), n);
        if (rc != 0)
            return FromWin32(rc);
        progress.Add(n);
    }
    return kStatusOk;
}

uint64_t ObjectBytes(const ImageObject& o)
{
    uint64_t total = 0;
    for (const FileEntry& f : o.files)
        total += f.size;
    // A volume inside a sector-imaged disk adds nothing, because its bytes are already counted
    // with the disk. Callers that handle such a volume alone must add its size themselves.
    if (o.sector && !o.inParent)
        total += o.size;
    return total;
}

}  // namespace

long Jobs::OpenImage(ImageReader& reader, const std::wstring& path, JobContext* ctx)
{
    if (ctx) {
        // The resolver keeps the pointer to the context, so the context must live as long as the
        // reader may look for bases. An empty string tells the reader that no path was given.
        // Without a context nothing is asked.
        reader.SetBaseResolver([ctx](const std::wstring& missing) {
            std::wstring answer;
            if (ctx->Ask(kAskBaseImage, missing, &answer, MAX_PATH) != 1)
                return std::wstring();
            return answer;
        });
    }
    return reader.Open(path);
}

// Opens an image and its base chain (asking for missing bases), all marked in use.
long Jobs::OpenChain(ImageReader& reader, const std::wstring& path, JobContext& ctx, InUse& inUse)
{
    // The image is marked before it is opened; its bases can be marked only afterwards, since
    // their paths come from its catalog. The marks belong to the caller's object and so last for
    // the whole job, not just for this call.
    inUse.Add(path);
    long st = OpenImage(reader, path, &ctx);
    if (st == kStatusOk)
        st = reader.OpenBases();
    if (st == kStatusOk) {
        for (const std::wstring& b : reader.GetCatalog().basePaths)
            inUse.Add(b);
    }
    return st;
}

long Jobs::CreateImage(const std::wstring& imagePath, const Selection& sel, const CreateOptions& options, JobContext& ctx)
{
    if (imagePath.empty() || (sel.diskIds.empty() && sel.volumeIds.empty()))
        return kStatusBadArgument;
    if (sel.kind < kKindUsedSectors || sel.kind > kKindForensicDirect)
        return kStatusBadArgument;
    InUse inUse(m_devices);
    inUse.Add(imagePath);
    std::vector<ImageObject> disks, volumes;
    m_devices.Enumerate(&disks, &volumes);

    Catalog cat;
    cat.kind = sel.kind;
    cat.compressed = options.compress;
    cat.id = NewId();
    cat.created = Now();
    uint32_t nextId = 1;
    // Identifiers already placed in the catalog, in upper case. They drop duplicates from the
    // selection and keep a volume that came in with its disk from being added a second time on its
    // own.
    std::set<std::wstring> taken;
    for (const std::wstring& id : sel.diskIds) {
        auto d = std::find_if(disks.begin(), disks.end(), [&](const ImageObject& o) { return Upper(o.identifier) == Upper(id); });
        if (d == disks.end())
            return kStatusNotFound;
        if (taken.count(Upper(d->identifier)))
            continue;
        taken.insert(Upper(d->identifier));
        ImageObject disk = *d;
        disk.id = nextId++;
        cat.objects.push_back(disk);
        // A chosen disk brings its volumes along. If the disk is read by sector, they are marked
        // inParent and store no data of their own; otherwise each is imaged itself. Ids follow the
        // order of entry: a disk with two volumes takes 1, 2 and 3, and the next object gets 4.
        for (const ImageObject& v : volumes) {
            if (v.diskNumber != d->diskNumber || taken.count(Upper(v.identifier)))
                continue;
            ImageObject vol = v;
            vol.id = nextId++;
            vol.parent = disk.id;
            vol.inParent = disk.sector;
            taken.insert(Upper(v.identifier));
            cat.objects.push_back(vol);
        }
    }
    for (size_t i = 0; i < sel.volumeIds.size(); ++i) {
        // The letter list may be shorter than the id list. A letter, where there is one, decides
        // alone; the identifier is compared only when the letter is missing or 0.
        const wchar_t letter = i < sel.volumeLetters.size() ? sel.volumeLetters[i] : 0;
        auto v = std::find_if(volumes.begin(), volumes.end(), [&](const ImageObject& o) {
            return letter ? towupper(o.letter) == towupper(letter) : Upper(o.identifier) == Upper(sel.volumeIds[i]);
        });
        if (v == volumes.end())
            return kStatusNotFound;
        if (taken.count(Upper(v->identifier)))
            continue;
        taken.insert(Upper(v->identifier));
        ImageObject vol = *v;
        vol.id = nextId++;
        cat.objects.push_back(vol);
    }
    for (const ImageObject& o : cat.objects) {
        if (!o.sector && sel.kind != kKindUsedSectors)
            return kStatusNoSectorAccess;  // forensic kinds need sector access
    }

    ImageReader base;
    if (!options.basePath.empty()) {
        long st = OpenImage(base, options.basePath, &ctx);
        if (st != kStatusOk)
            return st == static_cast<long>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) ||
                           st == static_cast<long>(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
                       ? kStatusBaseMissing
                       : st;
        st = base.OpenBases();
        if (st != kStatusOk)
            return st;
        // Chunks count their steps along the chain in one byte. A base with at most 199 bases of
        // its own gives a highest source of 200, which still fits.
        if (base.GetCatalog().basePaths.size() >= 200)
            return kStatusBadArgument;
        inUse.Add(base.Path());
        // The base's kind wins when the two differ, and ImageSectors is given this value, not the
        // one in the selection. It decides whether zero blocks are left out.
        cat.kind = base.GetCatalog().kind == sel.kind ? sel.kind : base.GetCatalog().kind;
        // The order is fixed by the source numbers in the chunks: the direct base comes first
        // (source 1), then its own bases in their order (source 2 onward). Paths and ids must stay
        // in step.
        cat.basePaths.push_back(base.Path());
        cat.baseIds.push_back(base.GetCatalog().id);
        for (size_t i = 0; i < base.GetCatalog().basePaths.size(); ++i) {
            cat.basePaths.push_back(base.GetCatalog().basePaths[i]);
            cat.baseIds.push_back(base.GetCatalog().baseIds[i]);
        }
    }
    long st = CheckTarget(imagePath, ctx);
    if (st != kStatusOk)
        return st;

    // Walk the trees first: the total gives the progress.
    std::set<std::wstring> skip;
    skip.insert(Upper(LongPath(imagePath)));
    skip.insert(Upper(LongPath(imagePath) + L".part"));
    uint64_t total = 0;
    for (ImageObject& o : cat.objects) {
        if (o.type == 2 && !o.sector) {
            const DWORD rc = Walk(SnapshotRoot(Root(o)), L"", skip, &o.files);
            if (rc != 0)
                return FromWin32(rc);
            for (const FileEntry& f : o.files)
                total += f.size;
        } else if (o.sector && !o.inParent) {
            total += o.size;
        }
    }

    ImageWriter w;
    DWORD rc = w.Create(imagePath, options.compress);
    if (rc != 0)
        return FromWin32(rc);
    Progress progress(ctx, kEventProgress, total);
    for (ImageObject& o : cat.objects) {
        const ImageObject* baseObject = nullptr;
        if (!options.basePath.empty()) {
            for (const ImageObject& b : base.GetCatalog().objects) {
                // An object may refer to the base only if it is the same device, imaged in the
                // same way. One without a match, such as a disk added since, is stored in full.
                if (b.type == o.type && b.sector == o.sector && Upper(b.identifier) == Upper(o.identifier))
                    baseObject = &b;
            }
        }
        if (o.type == 2 && !o.sector) {
            st = ImageTree(o, w, baseObject, &o.files, &progress, ctx);
        } else if (o.sector && !o.inParent) {
            SectorDevice dev;
            rc = dev.Open(o.devicePath, false);
            if (rc != 0) {
                st = FromWin32(rc);
            } else {
                uint64_t shift = 0;
                // In the base this object may have been a volume inside a disk. SectorChunks then
                // supplies the chunk list to use and the shift at which the object begins in it.
                const std::vector<Chunk>* baseChunks = baseObject ? SectorChunks(base.GetCatalog(), *baseObject, &shift) : nullptr;
                st = ImageSectors(dev, o.start, o.size, cat.kind, w, baseChunks ? &base : nullptr, baseChunks, shift,
                                  &o.chunks, progress, ctx);
            }
        }
        if (st != kStatusOk) {
            w.Abandon();
            return st;
        }
    }
    // Counted only now, because ImageTree replaces the walked file sizes with the number of bytes
    // it really read.
    for (const ImageObject& o : cat.objects)
        cat.dataBytes += ObjectBytes(o);
    if (ctx.Stopped()) {
        w.Abandon();
        return kStatusAborted;
    }
    // The image takes its name only once it is complete (and verified, when asked): a stop or a
    // failed verification before then removes it and leaves an image of that name as it was, and
    // an image that has its name is complete.
    rc = w.Close(cat);
    if (rc != 0)
        return FromWin32(rc);
    if (options.verify) {
        // Checks the finished work file under its temporary path, by the same route as a user's
        // own verification, base chain included.
        const long verified = Verify(w.WorkPath(), ctx);
        if (verified != kStatusOk) {
            w.Abandon();
            return verified;
        }
    }
    if (ctx.Stopped()) {
        w.Abandon();
        return kStatusAborted;
    }
    return FromWin32(w.Commit());
}

long Jobs::Verify(const std::wstring& imagePath, JobContext& ctx)
{
    InUse inUse(m_devices);
    ImageReader reader;
    long st = OpenChain(reader, imagePath, ctx, inUse);
    if (st != kStatusOk)
        return st;
    const Catalog& cat = reader.GetCatalog();
    // Counts stored chunks rather than object sizes, since gaps are not read. Chunks that refer to
    // a base are included, as they are read as well.
    uint64_t total = 0;
    for (const ImageObject& o : cat.objects) {
        for (const Chunk& c : o.chunks)
            total += c.length;
        for (const FileEntry& f : o.files) {
            for (const Chunk& c : f.chunks)
                total += c.length;
        }
    }
    Progress progress(ctx, kEventVerifyProgress, total);
    std::vector<unsigned char> buf(kChunkBytes);
    auto check = [&](const std::vector<Chunk>& chunks) -> long {
        for (const Chunk& c : chunks) {
            if (ctx.Stopped())
                return kStatusAborted;
            // The check rests on ReadChunk's status; the data itself is read and dropped. The
            // first block that fails ends the run with its status.
            const long s = reader.ReadChunk(c, buf.data());
            if (s != kStatusOk)
                return s;
            progress.Add(c.length);
        }
        return kStatusOk;
    };
    for (const ImageObject& o : cat.objects) {
        st = check(o.chunks);
        for (size_t i = 0; st == kStatusOk && i < o.files.size(); ++i)
            st = check(o.files[i].chunks);
        if (st != kStatusOk)
            return st;
    }
    return kStatusOk;
}

long Jobs::GetInformation(const std::wstring& imagePath, Catalog* catalog, JobContext* ctx)
{
    ImageReader reader;
    const long st = OpenImage(reader, imagePath, ctx);
    // The caller's catalog is written only on success. The bases are not opened, so the
    // information can be had without them.
    if (st == kStatusOk)
        *catalog = reader.GetCatalog();
    return st;
}

// The start both restores share: the image with its base chain in use, the source object of the
// kind asked for (1 disk, 2 volume), and the devices as they are now.
long Jobs::OpenRestore(ImageReader& reader, const std::wstring& imagePath, uint32_t sourceId, uint8_t type, JobContext& ctx,
                       InUse& inUse, const ImageObject** ppSource, std::vector<ImageObject>* disks,
                       std::vector<ImageObject>* volumes)
{
    const long st = OpenChain(reader, imagePath, ctx, inUse);
    if (st != kStatusOk)
        return st;
    *ppSource = reader.GetCatalog().Find(sourceId);
    // The source points into the reader's catalog and stays valid only while the reader lives and
    // is not opened again.
    if (*ppSource == nullptr || (*ppSource)->type != type)
        return kStatusNotFound;
    m_devices.Enumerate(disks, volumes);
    return kStatusOk;
}

long Jobs::RestoreVolume(const std::wstring& imagePath, uint32_t sourceId, const std::wstring& targetId,
                         wchar_t targetLetter, JobContext& ctx)
{
    InUse inUse(m_devices);
    ImageReader reader;
    const ImageObject* source = nullptr;
    std::vector<ImageObject> disks, volumes;
    long st = OpenRestore(reader, imagePath, sourceId, 2, ctx, inUse, &source, &disks, &volumes);
    if (st != kStatusOk)
        return st;
    const Catalog& cat = reader.GetCatalog();
    const ImageObject* target = nullptr;
    for (const ImageObject& v : volumes) {
        // The identifier takes precedence; the letter is looked at only when no identifier is
        // given. With neither, nothing matches and the restore ends with kStatusNotFound.
        if (!targetId.empty() ? Upper(v.identifier) == Upper(targetId) : (targetLetter && towupper(v.letter) == towupper(targetLetter)))
            target = &v;
    }
    if (target == nullptr)
        return kStatusNotFound;
    // Tested before the target is opened or changed.
    if (target->flags & kVolumeInUse)
        return kStatusTargetInUse;
    // ObjectBytes gives 0 for a volume whose sectors are held by its disk, so its size is added
    // here to get a usable total.
    Progress progress(ctx, kEventProgress, ObjectBytes(*source) + (source->inParent ? source->size : 0));
    if (!source->sector && !target->sector) {
        st = RestoreTree(reader, *source, *target, progress, ctx);
    } else if (source->sector && target->sector) {
        // A larger target is accepted; what lies beyond the source's size is left as it was.
        if (source->size > target->size)
            return kStatusTargetTooSmall;
        uint64_t shift = 0;
        const std::vector<Chunk>* chunks = SectorChunks(cat, *source, &shift);
        if (chunks == nullptr)
            return kStatusDamaged;
        SectorDevice dev;
        const DWORD rc = dev.Open(target->devicePath, true);
        if (rc != 0)
            return FromWin32(rc);
        st = RestoreSectors(reader, *chunks, shift, source->size, dev, target->start, progress, ctx);
    } else {
        return kStatusKindMismatch;
    }
    // The event text joins the object's id in the image and the place it went to, in the form
    // 3@identifier. RestoreDisk sends the same form.
    if (st == kStatusOk)
        ctx.Inform(kEventObjectPlaced, 0, std::to_wstring(source->id) + L"@" + target->identifier);
    return st;
}

long Jobs::RestoreDisk(const std::wstring& imagePath, uint32_t sourceId, const std::wstring& targetDiskId,
                       const std::vector<DiskMapping>& mappings, JobContext& ctx)
{
    InUse inUse(m_devices);
    ImageReader reader;
    const ImageObject* source = nullptr;
    std::vector<ImageObject> disks, volumes;
    long st = OpenRestore(reader, imagePath, sourceId, 1, ctx, inUse, &source, &disks, &volumes);
    if (st != kStatusOk)
        return st;
    const Catalog& cat = reader.GetCatalog();
    const ImageObject* target = nullptr;
    for (const ImageObject& d : disks) {
        if (Upper(d.identifier) == Upper(targetDiskId))
            target = &d;
    }
    if (target == nullptr)
        return kStatusNotFound;
    for (const ImageObject& v : volumes) {
        // One volume in use anywhere on the target disk stops the restore, because writing the
        // disk's sectors would overwrite all its volumes.
        if (v.diskNumber == target->diskNumber && (v.flags & kVolumeInUse))
            return kStatusTargetInUse;
    }
    if (!source->sector || !target->sector)
        return kStatusKindMismatch;  // drives imaged from their file trees are restored volume by volume
    if (source->size > target->size)
        return kStatusTargetTooSmall;
    SectorDevice dev;
    DWORD rc = dev.Open(target->devicePath, true);
    if (rc != 0)
        return FromWin32(rc);
    Progress progress(ctx, kEventProgress, source->size);
    st = RestoreSectors(reader, source->chunks, 0, source->size, dev, 0, progress, ctx);
    // Closed before the same device is opened again below to read the partition table just
    // written.
    dev.Close();
    if (st != kStatusOk)
        return st;
    // The target's partitions as written: each restored volume is reported with its new place.
    ImageObject written = *target;
    HANDLE h = ::CreateFileW(LongPath(target->devicePath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, 0, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        ReadPartitionTable(h, &written);
        ::CloseHandle(h);
    }
    const std::vector<ImageObject> placed = PartitionVolumes(written);
    for (const ImageObject& o : cat.objects) {
        if (o.type != 2 || o.parent != source->id)
            continue;
        for (const ImageObject& v : placed) {
            // Partition numbers link the volumes in the image to those on the target: they come
            // from the same table, which has just been copied over.
            if (v.partitionNumber == o.partitionNumber)
                ctx.Inform(kEventObjectPlaced, 0, std::to_wstring(o.id) + L"@" + v.identifier);
        }
    }
    // The drive letters the caller asks for: a disk this engine restores by sector is a disk-image
    // file, and the partitions of a file are no volumes of the system that a letter could name.
    // Each letter asked for is therefore reported as not given, never taken as done.
    for (const DiskMapping& m : mappings) {
        if (m.letter != 0)
            ctx.Inform(kEventLetterNotAssigned, 0, std::to_wstring(m.objectId) + L"@" + std::wstring(1, m.letter));
    }
    return kStatusOk;
}

long Jobs::RestoreToFile(const std::wstring& imagePath, const std::vector<uint32_t>& objectIds,
                         const std::wstring& targetPath, JobContext& ctx)
{
    // Source and target must differ, as the new file would otherwise replace the image it is being
    // read from. Both paths are compared in long form and upper case, so a difference in case does
    // not hide a match.
    if (objectIds.empty() || targetPath.empty() || Upper(LongPath(targetPath)) == Upper(LongPath(imagePath)))
        return kStatusBadArgument;
    InUse inUse(m_devices);
    inUse.Add(targetPath);
    ImageReader reader;
    long st = OpenChain(reader, imagePath, ctx, inUse);
    if (st != kStatusOk)
        return st;
    const Catalog& src = reader.GetCatalog();
    // Only the kind and compression are carried over. No bases are entered, so the new image
    // stands alone and the blocks that came from bases must be copied into it.
    Catalog cat;
    cat.kind = src.kind;
    cat.compressed = src.compressed;
    cat.id = NewId();
    cat.created = Now();
    std::set<uint32_t> chosen;
    for (uint32_t id : objectIds) {
        const ImageObject* o = src.Find(id);
        if (o == nullptr)
            return kStatusNotFound;
        // A set, so an id given twice, or a volume named together with its disk, is written once.
        chosen.insert(id);
        if (o->type == 1) {
            for (const ImageObject& v : src.objects) {
                if (v.parent == id)
                    chosen.insert(v.id);
            }
        }
    }
    st = CheckTarget(targetPath, ctx);
    if (st != kStatusOk)
        return st;
    uint64_t total = 0;
    for (const ImageObject& o : src.objects) {
        // A volume taken without its disk must bring its sectors along, so its size is added. With
        // the disk also chosen it adds 0: a 100 GB disk and its 60 GB volume count as 100.
        if (chosen.count(o.id))
            total += ObjectBytes(o) + (o.inParent && !chosen.count(o.parent) ? o.size : 0);
    }
    ImageWriter w;
    DWORD rc = w.Create(targetPath, src.compressed);
    if (rc != 0)
        return FromWin32(rc);
    Progress progress(ctx, kEventProgress, total);
    std::vector<unsigned char> buf(kChunkBytes);
    for (const ImageObject& o : src.objects) {
        if (!chosen.count(o.id))
            continue;
        ImageObject copy = o;
        copy.chunks.clear();
        // The parent is cleared if it is not part of the new image. The sector step below uses
        // this to recognise a volume that now has to hold its own data.
        if (o.parent && !chosen.count(o.parent))
            copy.parent = 0;
        for (FileEntry& f : copy.files) {
            for (Chunk& c : f.chunks) {
                st = reader.ReadChunk(c, buf.data());
                if (st == kStatusOk) {
                    Chunk n;
                    n.offset = c.offset;
                    n.length = c.length;
                    rc = w.Add(buf.data(), c.length, &n);
                    st = FromWin32(rc);
                    // The old entry is replaced as a whole, because its position and source number
                    // refer to the image being read, not to the one being written.
                    c = n;
                }
                progress.Add(c.length);
                if (st == kStatusOk && ctx.Stopped())
                    st = kStatusAborted;
                if (st != kStatusOk)
                    break;
            }
            if (st != kStatusOk)
                break;
        }
        // Runs for disks, for volumes that held their own sectors, and for volumes separated from
        // their disk. A volume that stays with its disk is skipped and remains marked inParent.
        if (st == kStatusOk && o.sector && (!o.inParent || copy.parent == 0)) {
            // Sector objects are written as raw sectors, each block as the image holds it.
            copy.inParent = false;
            uint64_t shift = 0;
            const std::vector<Chunk>* chunks = SectorChunks(src, o, &shift);
            if (chunks == nullptr)
                st = kStatusDamaged;
            for (uint64_t off = 0; st == kStatusOk && off < o.size; off += kChunkBytes) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBytes, o.size - off));
                st = reader.ReadRange(*chunks, shift + off, n, buf.data());
                progress.Add(n);
                if (st != kStatusOk)
                    break;
                if (ctx.Stopped()) {
                    st = kStatusAborted;
                    break;
                }
                // Follows the same rule as ImageSectors: in a used-sectors image a missing chunk
                // stands for zeros, while the other kinds keep their zero blocks.
                if (cat.kind == kKindUsedSectors && IsZero(buf.data(), n))
                    continue;
                Chunk c;
                c.offset = off;
                c.length = n;
                st = FromWin32(w.Add(buf.data(), n, &c, false));
                copy.chunks.push_back(c);
            }
        }
        if (st != kStatusOk) {
            w.Abandon();
            return st;
        }
        cat.objects.push_back(copy);
    }
    for (const ImageObject& o : cat.objects)
        cat.dataBytes += ObjectBytes(o);
    // The catalog goes in last, once the objects and their chunk positions are complete. Up to
    // this point a failure or a stop has abandoned the writer instead.
    rc = w.Finish(cat);
    return FromWin32(rc);
}

}  // namespace drdiag
