// cdrecord.exe: the CD/DVD drives the imaging engine lists and burning an ISO 9660 image onto
// the disc in one of them. A drive's disc is the medium file its settings name (no file: no disc
// in the drive), of the capacity the settings give; a burn writes the image onto that file and
// then shows the disc's tree in the drive's folder, as the drive shows a disc.
//
//   cdrecord -scanbus
//   cdrecord [-verbose] [-eject] [driveropts=...] dev=<bus,target,lun> [speed=<n>] <image file>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "DrDevices.h"
#include "DrDiagCodes.h"
#include "KitTool.h"

using namespace winpe;

namespace {

// Block numbers in the image count units of this size, so byte offsets below are a block number
// times 2048. Sector 16, for example, starts at byte 32768.
const uint32_t kSector = 2048;

struct Drive
{
    std::wstring address;  // "0,<n>,0"
    wchar_t letter = 0;
    drdiag::DeclaredDrive declared;
    std::wstring model;
};

// Builds the drive list afresh from the device table. The middle number of an address counts
// CD/DVD drives only, not disks: with a hard disk, a CD drive, a USB disk and another CD drive,
// the two CD drives become 0,0,0 and 0,1,0. Burn relies on getting the same numbering that ScanBus
// printed.
std::vector<Drive> Drives()
{
    drdiag::DeviceTable table;
    std::vector<drdiag::ImageObject> disks, volumes;
    table.Enumerate(&disks, &volumes);
    std::vector<Drive> drives;
    for (const drdiag::ImageObject& d : disks) {
        if (d.busType != drdiag::kBusCdrom)
            continue;
        Drive drive;
        drive.address = L"0," + std::to_wstring(drives.size()) + L",0";
        drive.model = d.model;
        for (const drdiag::ImageObject& v : volumes) {
            // The first volume on the disk that has a letter gives the drive its letter. With no
            // such volume the letter stays 0.
            if (v.diskNumber == d.diskNumber && v.letter) {
                drive.letter = v.letter;
                break;
            }
        }
        // The settings are looked up by drive letter, so this must follow the search for the
        // letter.
        drive.declared = drdiag::ReadDeclaredDrive(drive.letter);
        drives.push_back(drive);
    }
    return drives;
}

int ScanBus()
{
    Print(L"scsibus0:");
    const std::vector<Drive> drives = Drives();
    for (size_t i = 0; i < drives.size(); ++i) {
        const Drive& d = drives[i];
        // A drive without settings of its own still gets a line, with a general vendor text and
        // the model from the device table.
        std::wstring vendor = d.declared.declared ? d.declared.vendor : L"CD/DVD";
        std::wstring product = d.declared.declared ? d.declared.product : d.model;
        wchar_t line[512];
        swprintf(line, 512, L"\t%ls\t  %u) '%-8ls' '%-16ls' '1.00' Removable CD-ROM", d.address.c_str(),
                 static_cast<unsigned>(i), vendor.c_str(), product.c_str());
        Print(line);
    }
    return 0;
}

// Owns one Win32 file handle from construction to destruction. Pass it by reference: a copy would
// hold the same handle and both destructors would close it. Callers test Ok() before they use the
// other methods.
class File
{
public:
    File(const std::wstring& path, bool write)
    {
        // Opening for writing empties an existing file at once, so all checks on the target must
        // come before the object is made. Other openers may read the file meanwhile, but not write
        // it.
        m_h = ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, NULL,
                            write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    ~File()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_h);
    }
    bool Ok() const { return m_h != INVALID_HANDLE_VALUE; }
    uint64_t Size() const
    {
        // Starts at zero, so a failed query reports a size of 0, which Burn then rejects as too
        // small for an image.
        LARGE_INTEGER li = {};
        ::GetFileSizeEx(m_h, &li);
        return static_cast<uint64_t>(li.QuadPart);
    }
    // Reads at an absolute offset and succeeds only when the full length arrived. A range that
    // runs past the end of the file therefore counts as a failure, not as a short read.
    bool Read(uint64_t at, void* data, uint32_t length) const
    {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(at);
        DWORD got = 0;
        return ::SetFilePointerEx(m_h, li, NULL, FILE_BEGIN) && ::ReadFile(m_h, data, length, &got, NULL) && got == length;
    }
    // Appends at the current file position, so callers write their pieces in order.
    bool Write(const void* data, uint32_t length)
    {
        DWORD written = 0;
        return ::WriteFile(m_h, data, length, &written, NULL) && written == length;
    }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

uint32_t Le32(const unsigned char* p)
{
    // The lowest byte comes first: 00 08 00 00 gives 0x800, which is 2048. The top byte is made
    // unsigned before the shift so that values from 0x80 up do not run into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The tree of an ISO 9660 image (Joliet names when it has them), written below a folder.
class IsoTree
{
public:
    explicit IsoTree(const File& iso) : m_iso(iso) {}

    // Scans the volume descriptors from sector 16 until the terminator (type 255), at the latest
    // up to sector 63, and then walks down from the chosen root folder. A sector in that range
    // without the CD001 mark ends the run.
    void Extract(const std::wstring& target)
    {
        unsigned char d[kSector];
        const unsigned char* root = NULL;
        unsigned char primary[34] = {}, joliet[34] = {};
        bool hasPrimary = false;
        for (uint32_t s = 16; s < 64; ++s) {
            if (!m_iso.Read(static_cast<uint64_t>(s) * kSector, d, kSector) || memcmp(d + 1, "CD001", 5) != 0)
                Fail(ERROR_INVALID_DATA, L"The image has no ISO 9660 volume descriptor.");
            if (d[0] == 255)
                break;
            if (d[0] == 1) {
                // The 34-byte root directory record sits at offset 156. It is copied because the
                // next pass of the loop overwrites d.
                memcpy(primary, d + 156, 34);
                hasPrimary = true;
            }
            // A supplementary descriptor counts as Joliet only with one of the escape sequences
            // %/@, %/C or %/E, which mark its three UCS-2 levels. Other type 2 descriptors are
            // passed over.
            if (d[0] == 2 && d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E')) {
                memcpy(joliet, d + 156, 34);
                m_joliet = true;
            }
        }
        if (!hasPrimary)
            Fail(ERROR_INVALID_DATA, L"The image has no primary volume descriptor.");
        root = m_joliet ? joliet : primary;
        // In a directory record the first block stands at offset 2 and the length in bytes at
        // offset 10, both in little-endian form. Folder reads its subfolders and files from the
        // same places.
        Folder(Le32(root + 2), Le32(root + 10), target, 0);
    }

private:
    std::wstring Name(const unsigned char* id, unsigned length) const
    {
        std::wstring name;
        // Joliet names are big-endian 16-bit units, so 00 41 becomes "A"; a single byte left at
        // the end is dropped.
        if (m_joliet) {
            for (unsigned i = 0; i + 1 < length; i += 2)
                name.push_back(static_cast<wchar_t>((id[i] << 8) | id[i + 1]));
        } else {
            for (unsigned i = 0; i < length; ++i)
                name.push_back(static_cast<wchar_t>(id[i]));
        }
        // Cuts the version number and then the dot that plain ISO names keep without an extension:
        // "README.;1" becomes "README." and then "README".
        const size_t semi = name.find(L';');
        if (semi != std::wstring::npos)
            name.resize(semi);
        if (!name.empty() && name.back() == L'.')
            name.pop_back();
        return name;
    }

    void Folder(uint32_t at, uint32_t size, const std::wstring& target, int depth)
    {
        // The size comes from the image and decides how much memory is taken, and the depth
        // decides how far the recursion goes. Both limits stop a damaged or circular tree early.
        if (depth > 32 || size > 64u * 1024 * 1024)
            Fail(ERROR_INVALID_DATA, L"The image's directories are damaged.");
        std::vector<unsigned char> dir(size);
        if (!m_iso.Read(static_cast<uint64_t>(at) * kSector, dir.data(), size))
            Fail(ERROR_READ_FAULT, L"A directory of the image could not be read.");
        for (uint32_t pos = 0; pos < size;) {
            const unsigned len = dir[pos];
            // A record does not cross a sector boundary, so the rest of a sector is filled with
            // zeros. From position 2000 the walk goes on at 2048, from 2048 itself at 4096.
            if (len == 0) {
                pos = (pos / kSector + 1) * kSector;
                continue;
            }
            // A record has 33 fixed bytes and at least one byte of name, hence the minimum of 34.
            if (pos + len > size || len < 34)
                Fail(ERROR_INVALID_DATA, L"A directory record of the image is damaged.");
            const unsigned char* r = &dir[pos];
            const unsigned idLength = r[32];
            pos += len;
            // The one-byte names 0 and 1 stand for the folder itself and its parent. Following
            // them would make the recursion go round in circles.
            if (idLength == 1 && (r[33] == 0 || r[33] == 1))
                continue;
            const std::wstring name = Name(r + 33, idLength);
            // The name becomes one part of a path below the target, so names with separators, a
            // colon or a step upwards end the run.
            if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:") != std::wstring::npos)
                Fail(ERROR_INVALID_DATA, L"The image holds a name that cannot be written: " + name);
            const std::wstring path = target + L"\\" + name;
            if (r[25] & 2) {
                const DWORD rc = MakeFolders(path);
                if (rc)
                    Fail(rc, L"The folder " + path + L" could not be made.");
                Folder(Le32(r + 2), Le32(r + 10), path, depth + 1);
            } else {
                CopyOut(Le32(r + 2), Le32(r + 10), path);
            }
        }
    }

    void CopyOut(uint32_t at, uint32_t size, const std::wstring& path)
    {
        File out(path, true);
        if (!out.Ok())
            Fail(::GetLastError(), L"The file " + path + L" could not be made.");
        std::vector<unsigned char> buffer(1024 * 1024);
        // Copies in pieces of at most 1 MiB: a file of 2.5 MiB takes two full pieces and one half.
        // With size 0 the loop does not run and the empty file made above remains.
        for (uint32_t done = 0; done < size;) {
            const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(buffer.size()), size - done);
            if (!m_iso.Read(static_cast<uint64_t>(at) * kSector + done, buffer.data(), n) || !out.Write(buffer.data(), n))
                Fail(ERROR_WRITE_FAULT, L"The file " + path + L" could not be written.");
            done += n;
        }
    }

    const File& m_iso;
    // Set by Extract before the walk begins. It picks the root record and also how Name decodes
    // the bytes, and the two must agree.
    bool m_joliet = false;
};

int Burn(const Arguments& args)
{
    std::wstring device, image;
    // The last dev= and the last plain word win. Words that start with a dash or hold an equals
    // sign, such as speed=8, are accepted without effect here.
    for (const std::wstring& a : args.All()) {
        if (_wcsnicmp(a.c_str(), L"dev=", 4) == 0)
            device = a.substr(4);
        else if (a.find(L'=') == std::wstring::npos && !a.empty() && a[0] != L'-')
            image = a;
    }
    if (device.empty() || image.empty())
        Fail(ERROR_INVALID_PARAMETER, L"Usage: cdrecord [-verbose] [-eject] dev=<bus,target,lun> [speed=<n>] <image file>");
    const Drive* drive = NULL;
    const std::vector<Drive> drives = Drives();
    for (const Drive& d : drives) {
        if (d.address == device)
            drive = &d;
    }
    if (drive == NULL)
        Fail(ERROR_DEV_NOT_EXIST, L"No CD/DVD drive has the address " + device + L".");
    File iso(image, false);
    if (!iso.Ok())
        Fail(ERROR_FILE_NOT_FOUND, L"The image " + image + L" could not be opened.");
    const uint64_t size = iso.Size();
    unsigned char pvd[kSector] = {};
    // An image needs its 16 leading sectors and at least one descriptor, so 17 * 2048 = 34816
    // bytes is the minimum. Unlike the scan in Extract, this demands the primary descriptor in
    // sector 16 itself.
    if (size < 17 * kSector || size % kSector != 0 || !iso.Read(16 * kSector, pvd, kSector) || pvd[0] != 1 ||
        memcmp(pvd + 1, "CD001", 5) != 0)
        Fail(ERROR_INVALID_DATA, L"The file " + image + L" is no ISO 9660 image.");
    if (!drive->declared.declared || drive->declared.medium.empty() || !IsFile(drive->declared.medium))
        Fail(ERROR_NOT_READY, L"There is no disc in the drive " + device + L".");
    // Capacity is compared before the medium file is opened, because opening it for writing
    // already wipes the old disc.
    if (drive->declared.capacity < size)
        Fail(ERROR_DISK_FULL, L"The disc in the drive " + device + L" holds " + std::to_wstring(drive->declared.capacity) +
                                  L" bytes, the image needs " + std::to_wstring(size) + L".");
    Print(L"Starting to write the disc in " + device + L" (" + std::to_wstring(size / kSector) + L" sectors).");
    {
        // The block closes the medium before the drive's folder is refreshed. The image is still
        // open with read sharing only, so naming the medium file itself as the image makes this
        // open fail before anything is emptied.
        File disc(drive->declared.medium, true);
        if (!disc.Ok())
            Fail(::GetLastError(), L"The disc in the drive " + device + L" could not be written.");
        std::vector<unsigned char> buffer(1024 * 1024);
        for (uint64_t done = 0; done < size;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), size - done));
            if (!iso.Read(done, buffer.data(), n) || !disc.Write(buffer.data(), n))
                Fail(ERROR_WRITE_FAULT, L"Writing the disc failed.");
            done += n;
        }
    }
    // The drive shows the new disc.
    const std::wstring root = std::wstring(1, drive->letter) + L":";
    // The old disc's tree must go first, or its files would remain beside those of the new one.
    DWORD rc = EmptyFolder(root);
    if (rc)
        Fail(rc, L"The drive " + root + L" could not show the new disc.");
    IsoTree(iso).Extract(root);
    Print(L"Fixating... done.");
    return 0;
}

int Body(const Arguments& args)
{
    if (args.Has(L"scanbus"))
        return ScanBus();
    return Burn(args);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Print(L"Cdrecord: the CD/DVD drives of the imaging engine");
    return Run(L"cdrecord", Body, argc, argv);
}
