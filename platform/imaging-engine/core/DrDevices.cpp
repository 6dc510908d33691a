// Disks and volumes: drive letters (file trees) and attached disk-image files (sectors).
#include "DrDevices.h"
#include <algorithm>
#include <cstring>
#include <cwctype>
#include "DrDiagCodes.h"

namespace drdiag {

namespace {



// A top-level folder of the drive holding system32\config\system: a Windows folder.
bool HoldsWindowsFolder(wchar_t letter)
{
    const std::wstring root = std::wstring(1, letter) + L":\\";
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((root + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(fd.cFileName, L".") != 0 &&
            wcscmp(fd.cFileName, L"..") != 0) {
            // Only the existence of the hive counts, not the folder's name, so
            // "D:\WINNT\system32\config\system" marks D: as well; the first hit ends the search.
            const std::wstring hive = root + fd.cFileName + L"\\system32\\config\\system";
            if (::GetFileAttributesW(hive.c_str()) != INVALID_FILE_ATTRIBUTES)
                found = true;
        }
    } while (!found && ::FindNextFileW(h, &fd));
    ::FindClose(h);
    return found;
}

// Copies the bytes because p may be unaligned: the start field of the first MBR entry lies at 446
// + 8 = 454, which is not a multiple of 4. The byte order is the host's, little-endian on Windows.
uint32_t Le32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint64_t Le64(const unsigned char* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// A value that is missing, of another type or too long for the buffer gives an empty string.
std::wstring RegText(HKEY key, const wchar_t* name)
{
    wchar_t text[MAX_PATH * 2] = {};
    // One character is held back from the zeroed buffer, so the text ends in a null even when the
    // registry value was stored without one.
    DWORD size = sizeof(text) - sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::wstring();
    return text;
}

// The type is not checked, only the size: a DWORD read into 64 bits fills the low half and leaves
// the rest zero, while a value larger than T fails and gives 0. A caller can't tell a missing
// value from a stored 0.
template <class T>
T RegNumber(HKEY key, const wchar_t* name)
{
    T value = 0;
    DWORD size = sizeof(value);
    if (::RegQueryValueExW(key, name, NULL, NULL, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

std::wstring DriveKey(wchar_t letter)
{
    return std::wstring(kDeviceSettingsKey) + L"\\" + static_cast<wchar_t>(towupper(letter));
}

}  // namespace

const wchar_t kDeviceSettingsKey[] = L"SOFTWARE\\Rekovo\\Rekovo Imaging\\7.0\\Devices";

DeclaredDrive ReadDeclaredDrive(wchar_t letter)
{
    DeclaredDrive d;
    HKEY key = NULL;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriveKey(letter).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return d;
    // Set as soon as the key opens; values missing below it stay empty or 0 and do not undo it.
    d.declared = true;
    d.vendor = RegText(key, L"Vendor");
    d.product = RegText(key, L"Product");
    d.medium = RegText(key, L"Medium");
    d.fileSystem = RegText(key, L"FileSystem");
    d.capacity = RegNumber<uint64_t>(key, L"Capacity");
    d.partition = RegNumber<DWORD>(key, L"Partition");
    d.active = RegNumber<DWORD>(key, L"Active");
    ::RegCloseKey(key);
    return d;
}

// Changes only a drive whose key exists: the key is opened, not created, so for other drives the
// open error is returned. The values are written one after another and the first failure stops the
// rest, with those already written left in place.
long WriteDriveLayout(wchar_t letter, uint32_t partition, uint32_t active, const std::wstring& fileSystem)
{
    HKEY key = NULL;
    LONG rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, DriveKey(letter).c_str(), 0, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD p = partition, a = active;
    rc = ::RegSetValueExW(key, L"Partition", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&p), sizeof(p));
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key, L"Active", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&a), sizeof(a));
    // The size is in bytes and counts the terminating null: "NTFS" is stored as (4 + 1) * 2 = 10
    // bytes.
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key, L"FileSystem", 0, REG_SZ, reinterpret_cast<const BYTE*>(fileSystem.c_str()),
                              static_cast<DWORD>((fileSystem.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return rc;
}

// The folder of the running executable, without a trailing backslash; empty when its path can't be
// had.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameW(NULL, path, MAX_PATH * 2);
    std::wstring s(path, n);
    const size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : s.substr(0, slash);
}

// Falls back to the root it was given when the library or its export is absent, the call fails or
// it returns no text. A result equal to root therefore means that the live drive is read.
std::wstring SnapshotRoot(const std::wstring& root)
{
    typedef DWORD(WINAPI * CreateFn)(const wchar_t*, wchar_t*, DWORD);
    // Looked up once per process, on the first call. A failed lookup is remembered too, so a
    // library added later is not noticed until a restart.
    static CreateFn create = [] {
        HMODULE h = ::LoadLibraryW((ProgramFolder() + L"\\oodivss.dll").c_str());
        return h ? reinterpret_cast<CreateFn>(reinterpret_cast<void (*)()>(::GetProcAddress(h, "OoVssCreateSnapshot"))) : nullptr;
    }();
    wchar_t snapshot[MAX_PATH * 2] = {};
    if (create && create(root.c_str(), snapshot, MAX_PATH * 2) == ERROR_SUCCESS && snapshot[0])
        return snapshot;
    return root;
}

// Gives the upper-case letter, or 0 for a path without one: "\\?\c:\data" gives 'C',
// "\\server\share" gives 0.
wchar_t DriveOf(const std::wstring& path)
{
    std::wstring p = path;
    if (p.compare(0, 4, L"\\\\?\\") == 0)
        p = p.substr(4);
    if (p.size() >= 2 && p[1] == L':' && iswalpha(p[0]))
        return static_cast<wchar_t>(towupper(p[0]));
    return 0;
}

long DeviceTable::Attach(const std::wstring& path, uint32_t* diskNumber)
{
    *diskNumber = 0;
    // Opened only to prove that the file can be read and to get its size; the table itself keeps
    // just the number and the path.
    SectorDevice dev;
    const DWORD rc = dev.Open(path, false);
    if (rc != 0)
        return static_cast<long>(HRESULT_FROM_WIN32(rc));
    if (dev.Size() == 0 || dev.Size() % kSector != 0)
        return kStatusBadArgument;
    // The full path is what gets stored and compared, so the same image named relative to the
    // current folder is still found as a duplicate.
    wchar_t full[MAX_PATH * 4] = {};
    if (::GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, NULL) == 0)
        return static_cast<long>(HRESULT_FROM_WIN32(::GetLastError()));
    // Held from the search to the push_back, so two callers can't be given the same number or
    // attach one image twice.
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t number = kFirstAttachedDisk;
    // Takes the lowest free number, trying each candidate against the whole table: with the first
    // and third numbers taken, the second is given. Numbers of detached images are thus used
    // again.
    for (;;) {
        bool used = false;
        for (const Attached& a : m_attached) {
            if (Upper(a.path) == Upper(full))
                return kStatusExists;
            used = used || a.number == number;
        }
        if (!used)
            break;
        ++number;
    }
    m_attached.push_back({ number, full });
    *diskNumber = number;
    return kStatusOk;
}

long DeviceTable::Detach(uint32_t diskNumber)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_attached.size(); ++i) {
        if (m_attached[i].number == diskNumber) {
            m_attached.erase(m_attached.begin() + static_cast<ptrdiff_t>(i));
            return kStatusOk;
        }
    }
    return kStatusNotFound;
}

// One entry is added for each use, duplicates included, and RemoveImageInUse takes out one, so an
// image used twice stays marked until both uses end.
void DeviceTable::AddImageInUse(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_imagesInUse.push_back(path);
}

void DeviceTable::RemoveImageInUse(const std::wstring& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The text must match exactly, so pass the same spelling that was given to AddImageInUse; an
    // unknown path is ignored.
    auto it = std::find(m_imagesInUse.begin(), m_imagesInUse.end(), path);
    if (it != m_imagesInUse.end())
        m_imagesInUse.erase(it);
}

std::vector<wchar_t> DeviceTable::FreeLetters()
{
    std::vector<wchar_t> free;
    const DWORD used = ::GetLogicalDrives();
    // Bit 0 of the mask is A:, bit 25 is Z:.
    for (int i = 0; i < 26; ++i) {
        if ((used & (1u << i)) == 0)
            free.push_back(static_cast<wchar_t>(L'A' + i));
    }
    return free;
}

// Rebuilds both lists on each call. Fixed and RAM drives become volumes of the one disk 0, each
// removable or CD drive gets a disk of its own from 1 upwards, and attached images follow under
// the numbers Attach gave them.
void DeviceTable::Enumerate(std::vector<ImageObject>* disks, std::vector<ImageObject>* volumes)
{
    disks->clear();
    volumes->clear();
    wchar_t winDir[MAX_PATH] = {};
    ::GetWindowsDirectoryW(winDir, MAX_PATH);
    const wchar_t windowsDrive = DriveOf(winDir);
    const wchar_t programDrive = DriveOf(ProgramFolder());
    std::vector<std::wstring> inUse;
    std::vector<Attached> attached;
    {
        // The lists are copied so that the slow drive and file queries below run without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        inUse = m_imagesInUse;
        attached = m_attached;
    }

    // Must be the first entry, even with no fixed drive present, because the sizes are later
    // summed into (*disks)[0].
    ImageObject fixed;
    fixed.type = 1;
    fixed.diskNumber = 0;
    fixed.busType = kBusAta;
    fixed.tableKind = kTableFileTree;
    fixed.identifier = L"DRDISK0";
    fixed.model = L"Fixed drives";
    disks->push_back(fixed);
    uint32_t nextDisk = 1;
    uint32_t fixedPartition = 0;

    const DWORD letters = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((letters & (1u << i)) == 0)
            continue;
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const UINT type = ::GetDriveTypeW(root.c_str());
        // Network drives and letters without a usable root are left out.
        if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE && type != DRIVE_CDROM && type != DRIVE_RAMDISK)
            continue;
        ImageObject v;
        v.type = 2;
        v.letter = letter;
        v.driveType = static_cast<uint8_t>(type);
        v.path = root;
        v.flags = kVolumeLetter | kVolumeFileTree;
        wchar_t label[MAX_PATH + 1] = {}, fs[MAX_PATH + 1] = {};
        DWORD serial = 0, maxName = 0, fsFlags = 0;
        // Fails for a drive with no readable medium, which then stays listed, but without
        // kVolumeMounted, label or file system.
        if (::GetVolumeInformationW(root.c_str(), label, MAX_PATH, &serial, &maxName, &fsFlags, fs, MAX_PATH)) {
            v.flags |= kVolumeMounted;
            v.label = label;
            v.fileSystem = fs;
        }
        DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
        // Cluster size in bytes, such as 8 sectors * 512 = 4096; a product of 0 leaves the
        // default.
        if (::GetDiskFreeSpaceW(root.c_str(), &spc, &bps, &freeClusters, &clusters) && spc * bps != 0)
            v.unitSize = spc * bps;
        ULARGE_INTEGER avail = {}, total = {}, freeBytes = {};
        if (::GetDiskFreeSpaceExW(root.c_str(), &avail, &total, &freeBytes)) {
            v.size = total.QuadPart;
            // Uses the free space of the whole volume, not avail, which a user's quota can lower
            // and which would make the used bytes too large.
            v.usedBytes = total.QuadPart - freeBytes.QuadPart;
        }
        wchar_t guid[64] = {};
        if (::GetVolumeNameForVolumeMountPointW(root.c_str(), guid, 64) && guid[0])
            v.identifier = guid;
        else
            v.identifier = std::wstring(L"DRIVE-") + letter;
        // Also finds a Windows installation that is not running; only the running one is marked in
        // use as well, just below.
        if (HoldsWindowsFolder(letter))
            v.flags |= kVolumeWindows;
        if (letter == windowsDrive)
            v.flags |= kVolumeWindows | kVolumeInUse;
        if (letter == programDrive)
            v.flags |= kVolumeInUse;
        // A drive that holds an image in use is itself in use.
        for (const std::wstring& p : inUse) {
            if (DriveOf(p) == letter)
                v.flags |= kVolumeInUse;
        }
        if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
            v.diskNumber = 0;
            // Counted in letter order and not read from the disk: if C: and E: are the fixed
            // drives, they become 1 and 2.
            v.partitionNumber = ++fixedPartition;
        } else {
            ImageObject d;
            d.type = 1;
            d.diskNumber = nextDisk++;
            d.busType = type == DRIVE_CDROM ? kBusCdrom : kBusRemovable;
            d.tableKind = kTableFileTree;
            d.identifier = L"DRDISK" + std::to_wstring(d.diskNumber);
            d.model = type == DRIVE_CDROM ? L"CD/DVD drive" : L"Removable drive";
            d.size = v.size;
            const DeclaredDrive declared = ReadDeclaredDrive(letter);
            // What the registry declares for the letter replaces the generic model, and for a CD
            // drive the size too, as v.size describes only the disc now in it.
            if (declared.declared) {
                d.model = declared.vendor + L" " + declared.product;
                d.mediaWriter = true;
                if (type == DRIVE_CDROM)
                    d.size = declared.capacity;
                else
                    d.busType = kBusUsb;
                if (!declared.fileSystem.empty())
                    v.fileSystem = declared.fileSystem;
            }
            disks->push_back(d);
            v.diskNumber = d.diskNumber;
            v.partitionNumber = 1;
        }
        // Disk 0 has no size of its own, only the sum of its volumes; removable disks start at 1
        // and never add to it.
        if (v.diskNumber == 0)
            (*disks)[0].size += v.size;
        volumes->push_back(v);
    }

    for (const Attached& a : attached) {
        ImageObject d;
        d.type = 1;
        d.sector = true;
        d.diskNumber = a.number;
        d.busType = kBusFile;
        d.identifier = L"DRDISK" + std::to_wstring(a.number);
        d.model = L"Disk image";
        d.devicePath = a.path;
        SectorDevice dev;
        // An image that can no longer be opened is still listed, with no partitions and its size
        // not filled in, so it can be seen and detached.
        if (dev.Open(a.path, false) == 0) {
            // Must come before ReadPartitionTable, which drops partitions that end beyond
            // disk->size.
            d.size = dev.Size();
            HANDLE h = ::CreateFileW(LongPath(a.path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                     OPEN_EXISTING, 0, NULL);
            if (h != INVALID_HANDLE_VALUE) {
                ReadPartitionTable(h, &d);
                ::CloseHandle(h);
            }
        }
        bool busy = false;
        // Both paths are brought to the same form first, as the list in use keeps the spelling its
        // caller gave.
        for (const std::wstring& p : inUse)
            busy = busy || Upper(LongPath(p)) == Upper(LongPath(a.path));
        disks->push_back(d);
        // The volumes of an image come only from its partition table, so an image without one adds
        // a disk and no volume.
        for (ImageObject& v : PartitionVolumes(d)) {
            if (busy)
                v.flags |= kVolumeInUse;
            volumes->push_back(v);
        }
    }
}

// Reads the first sector and then follows either the GPT or the four MBR entries. Errors are not
// returned: the disk keeps whatever was found up to that point. The caller must have set
// disk->size.
void ReadPartitionTable(HANDLE h, ImageObject* disk)
{
    disk->partitions.clear();
    // Any return before the table is recognised leaves the disk as one without a table.
    disk->tableKind = kTableNone;
    unsigned char mbr[kSector] = {};
    LARGE_INTEGER li = {};
    DWORD read = 0;
    if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN) || !::ReadFile(h, mbr, kSector, &read, NULL) || read != kSector)
        return;
    if (mbr[510] != 0x55 || mbr[511] != 0xAA)
        return;
    disk->signature = Le32(mbr + 440);
    const unsigned char* e = mbr + 446;
    // Type 0xEE in the first entry marks a protective MBR: the real table is the GPT, whose header
    // is in the next sector.
    if (e[4] == 0xEE) {
        unsigned char gpt[kSector] = {};
        li.QuadPart = kSector;
        if (!::SetFilePointerEx(h, li, NULL, FILE_BEGIN) || !::ReadFile(h, gpt, kSector, &read, NULL) || read != kSector ||
            memcmp(gpt, "EFI PART", 8) != 0)
            return;
        // Set before the entries are checked, so a disk with a valid header but unreadable entries
        // is reported as GPT with no partitions.
        disk->tableKind = kTableGpt;
        const uint64_t entriesLba = Le64(gpt + 72);
        const uint32_t count = std::min<uint32_t>(Le32(gpt + 80), 128);
        const uint32_t size = Le32(gpt + 84);
        // The lower limit keeps the reads at p + 32 and p + 40 inside an entry; with count capped
        // at 128, the upper one holds the buffer to 128 * 4096 bytes = 512 KiB.
        if (size < 128 || size > 4096)
            return;
        std::vector<unsigned char> entries(static_cast<size_t>(count) * size);
        li.QuadPart = static_cast<LONGLONG>(entriesLba * kSector);
        if (entries.empty() || !::SetFilePointerEx(h, li, NULL, FILE_BEGIN) ||
            !::ReadFile(h, entries.data(), static_cast<DWORD>(entries.size()), &read, NULL) || read != entries.size())
            return;
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char* p = entries.data() + static_cast<size_t>(i) * size;
            // An all-zero type GUID marks an unused slot. It is skipped but still counted, so with
            // slots 1 and 3 filled the numbers are 1 and 3.
            if (IsZero(p, 16))
                continue;
            const uint64_t first = Le64(p + 32), last = Le64(p + 40);
            // The last sector is inclusive, hence the + 1: first 2048 and last 4095 make 2048
            // sectors. Entries that run backwards or past the end of the disk are dropped.
            if (last < first || (last + 1) * kSector > disk->size)
                continue;
            PartitionDesc pd;
            pd.start = first * kSector;
            pd.length = (last - first + 1) * kSector;
            pd.number = i + 1;
            // GPT types are GUIDs, which do not fit this field, so each GPT partition carries the
            // same marker.
            pd.type = 0xEE;
            disk->partitions.push_back(pd);
        }
        return;
    }
    disk->tableKind = kTableMbr;
    for (int i = 0; i < 4; ++i, e += 16) {
        const uint8_t type = e[4];
        // Widened before the multiplication, because 8388608 sectors of 512 bytes are already 4
        // GiB and would overflow 32 bits.
        const uint64_t start = static_cast<uint64_t>(Le32(e + 8)) * kSector;
        const uint64_t length = static_cast<uint64_t>(Le32(e + 12)) * kSector;
        if (type == 0 || length == 0 || start + length > disk->size)
            continue;
        PartitionDesc pd;
        pd.start = start;
        pd.length = length;
        pd.number = static_cast<uint32_t>(i + 1);
        pd.type = type;
        // Keeps only the active (bootable) bit.
        pd.flags = e[0] & 0x80;
        disk->partitions.push_back(pd);
    }
}

// Turns each partition into a volume that points into the same image file: devicePath names the
// file and start is the byte offset in it.
std::vector<ImageObject> PartitionVolumes(const ImageObject& disk)
{
    std::vector<ImageObject> out;
    for (const PartitionDesc& p : disk.partitions) {
        ImageObject v;
        v.type = 2;
        v.sector = true;
        v.diskNumber = disk.diskNumber;
        v.partitionNumber = p.number;
        v.start = p.start;
        v.size = p.length;
        // The file system inside is not examined, so the whole partition counts as used and the
        // unit is one sector.
        v.usedBytes = p.length;
        v.unitSize = kSector;
        v.flags = kVolumeMounted;
        v.identifier = disk.identifier + L"-P" + std::to_wstring(p.number);
        v.devicePath = disk.devicePath;
        out.push_back(v);
    }
    return out;
}

// ---- Sector access
DWORD SectorDevice::Open(const std::wstring& path, bool write)
{
    // Lets one object be opened again without leaking the earlier handle.
    Close();
    // Sharing for reading and writing allows a second handle on the same image, which Enumerate
    // needs when it reads the partition table.
    m_h = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                        FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (m_h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(m_h, &size)) {
        // Saved first, because closing the handle may change the last error.
        const DWORD rc = ::GetLastError();
        Close();
        return rc;
    }
    m_size = static_cast<uint64_t>(size.QuadPart);
    return 0;
}

void SectorDevice::Close()
{
    if (m_h != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_h);
    // Resetting both fields makes a repeated Close harmless and, with the size at 0, makes Read
    // and Write refuse any data on a closed device.
    m_h = INVALID_HANDLE_VALUE;
    m_size = 0;
}

DWORD SectorDevice::Read(uint64_t offset, void* data, uint32_t length)
{
    // Whole sectors only, within the size found at Open.
    if (offset % kSector != 0 || length % kSector != 0 || offset + length > m_size)
        return ERROR_INVALID_PARAMETER;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    // Seek and transfer are separate steps on one file pointer, so threads sharing a device must
    // take turns.
    if (!::SetFilePointerEx(m_h, li, NULL, FILE_BEGIN) || !::ReadFile(m_h, data, length, &read, NULL))
        return ::GetLastError();
    // A short read means that the file has shrunk since Open.
    return read == length ? 0 : ERROR_HANDLE_EOF;
}

DWORD SectorDevice::Write(uint64_t offset, const void* data, uint32_t length)
{
    // The same limits as in Read; they also keep a write from making the image longer.
    if (offset % kSector != 0 || length % kSector != 0 || offset + length > m_size)
        return ERROR_INVALID_PARAMETER;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!::SetFilePointerEx(m_h, li, NULL, FILE_BEGIN) || !::WriteFile(m_h, data, length, &written, NULL))
        return ::GetLastError();
    return written == length ? 0 : ERROR_DISK_FULL;
}

}  // namespace drdiag
