#pragma once
// The disks and volumes the engine can image.
//
// Drive letters are volumes imaged from their file trees: the fixed drives make up disk 0, each
// removable or CD/DVD drive is a disk of its own (numbers 1 up, in letter order). A removable or
// CD/DVD drive declared in the engine's settings (DeclaredDrive) is listed with its vendor and
// product: a removable one as a USB disk, a CD/DVD drive with the size of its medium. Disk-image
// files attached to the engine (raw, or with an MBR or GPT partition table) are disks read and
// written by sector through their file handle (numbers 64 up); their partitions are volumes.
#include <windows.h>
#include <cstdint>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>
#include "DrImageFile.h"

namespace drdiag {

// The sector of every disk and volume the imaging engine works on.
const uint32_t kSector = 512;

// A name in upper case, as names of disks, volumes and paths are compared.
inline std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towupper(c));
    return s;
}

const uint32_t kFirstAttachedDisk = 64;

// The engine's settings of the drives it lists as devices of their own, one key per drive letter
// under HKLM\<kDeviceSettingsKey>\<letter>: Vendor, Product (texts); a CD/DVD drive's medium
// file Medium (the disc-image file standing for the disc in the drive; no file: no disc) and its
// Capacity (bytes, QWORD); what a partitioning tool last made of a removable disk: Partition
// (DWORD, 0 none), Active (DWORD), FileSystem (text).
extern const wchar_t kDeviceSettingsKey[];
struct DeclaredDrive
{
    bool declared = false;
    std::wstring vendor, product, medium, fileSystem;
    uint64_t capacity = 0;
    uint32_t partition = 0, active = 0;
};
DeclaredDrive ReadDeclaredDrive(wchar_t letter);
// Writes the partitioning values of a declared drive; a Win32 error code.
long WriteDriveLayout(wchar_t letter, uint32_t partition, uint32_t active, const std::wstring& fileSystem);

class DeviceTable
{
public:
    // Attaches a disk-image file (it must exist and be a whole number of 512-byte sectors).
    long Attach(const std::wstring& path, uint32_t* diskNumber);
    long Detach(uint32_t diskNumber);

    // Every disk and every volume, as descriptions (ImageObject without data; id 0).
    void Enumerate(std::vector<ImageObject>* disks, std::vector<ImageObject>* volumes);
    // Drive letters no drive uses (A and B included; callers leave them out).
    std::vector<wchar_t> FreeLetters();

    // Paths of images a job is writing or reading: their volumes are in use.
    void AddImageInUse(const std::wstring& path);
    void RemoveImageInUse(const std::wstring& path);

private:
    struct Attached
    {
        uint32_t number;
        std::wstring path;
    };
    std::mutex m_lock;
    std::vector<Attached> m_attached;
    std::vector<std::wstring> m_imagesInUse;
};

// Reads the partition table of a disk-image file into the disk's description.
void ReadPartitionTable(HANDLE h, ImageObject* disk);
// The volume descriptions of an attached disk's partitions.
std::vector<ImageObject> PartitionVolumes(const ImageObject& disk);

// Sector access to an attached disk-image file: aligned reads and writes through its handle.
class SectorDevice
{
public:
    ~SectorDevice() { Close(); }
    DWORD Open(const std::wstring& path, bool write);
    void Close();
    DWORD Read(uint64_t offset, void* data, uint32_t length);
    DWORD Write(uint64_t offset, const void* data, uint32_t length);
    uint64_t Size() const { return m_size; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    uint64_t m_size = 0;
};

// The drive letter of a path (upper case), or 0.
wchar_t DriveOf(const std::wstring& path);
// The running program's folder, without a trailing backslash.
std::wstring ProgramFolder();
// The folder to read a volume's files from while it is imaged: the snapshot library's answer
// (oodivss.dll beside the engine), else the live root.
std::wstring SnapshotRoot(const std::wstring& root);

}  // namespace drdiag
