// The build's deployment kit and the tests' removable drives.
#include "KitTestDrives.h"
#include <cstring>
#include <vector>
#include "DrDevices.h"
#include "DrDiagCodes.h"
#include "TestPrograms.h"

namespace kittest {

namespace {

// Wine's mount manager: a drive letter bound to a folder of the host with a drive type.
struct UnixDrive
{
    // The block goes to the mount manager as raw bytes, so the order and widths of the fields must
    // stay. size counts the struct and the path text behind it; mountPointOffset counts from the
    // start of the struct.
    ULONG size, type, fsType;
    DWORD serial;
    ULONGLONG unixDev;
    WCHAR letter;
    USHORT mountPointOffset, deviceOffset, labelOffset;
};
// The code demands read and write access, which is why DefineDrive opens the manager with both.
const DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Binds the letter to the folder, or, with an empty path, sends a request without a mount point;
// the destructor does that to take a letter away.
bool DefineDrive(wchar_t letter, UINT type, const std::string& unixPath)
{
    // The extra zero byte ends the path text, since the memcpy below copies no terminator. Fields
    // not set below stay 0.
    std::vector<char> buffer(sizeof(UnixDrive) + unixPath.size() + 1, 0);
    UnixDrive* d = reinterpret_cast<UnixDrive*>(buffer.data());
    d->size = static_cast<ULONG>(buffer.size());
    d->type = type;
    d->fsType = type == DRIVE_CDROM ? 3 : 2;
    d->letter = static_cast<WCHAR>(towlower(letter));
    if (!unixPath.empty()) {
        d->mountPointOffset = sizeof(UnixDrive);
        memcpy(buffer.data() + sizeof(UnixDrive), unixPath.c_str(), unixPath.size());
    } else {
        d->size = sizeof(UnixDrive);
    }
    HANDLE h = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD got = 0;
    const BOOL ok = ::DeviceIoControl(h, kDefineUnixDrive, buffer.data(), d->size, NULL, 0, &got, NULL);
    ::CloseHandle(h);
    return ok != FALSE;
}

std::string UnixPath(const std::wstring& path)
{
    typedef char*(CDECL * UnixName)(const WCHAR*);
    // Looked up by name because only Wine's kernel32 exports it; elsewhere the pointer is NULL and
    // the result empty, which the constructor reports as an error.
    static UnixName get = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (get == NULL)
        return std::string();
    char* name = get(path.c_str());
    std::string s = name ? name : "";
    // The text belongs to the caller and came from the process heap, so it is freed there once
    // copied.
    if (name)
        ::HeapFree(::GetProcessHeap(), 0, name);
    return s;
}

wchar_t FreeLetter(wchar_t from)
{
    const DWORD used = ::GetLogicalDrives();
    for (wchar_t c = from; c <= L'Y'; ++c) {
        // Bit 0 stands for A, so U is bit 20. The search stops at Y and never offers Z; 0 means
        // that no letter was free.
        if (!(used & (1u << (c - L'A'))))
            return c;
    }
    return 0;
}

void Declare(wchar_t letter, const wchar_t* vendor, const wchar_t* product, const std::wstring& medium, uint64_t capacity)
{
    HKEY key = NULL;
    const std::wstring path = std::wstring(drdiag::kDeviceSettingsKey) + L"\\" + letter;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) != ERROR_SUCCESS)
        return;
    // The registry counts bytes and wants the final zero included: "DVD Writer 9" has 12
    // characters, so (12 + 1) * 2 = 26 bytes.
    auto text = [&](const wchar_t* name, const std::wstring& v) {
        ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), static_cast<DWORD>((v.size() + 1) * 2));
    };
    text(L"Vendor", vendor);
    text(L"Product", product);
    // The stick passes an empty medium and so gets neither a Medium nor a Capacity value.
    if (!medium.empty()) {
        text(L"Medium", medium);
        ::RegSetValueExW(key, L"Capacity", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&capacity), sizeof(capacity));
    }
    ::RegCloseKey(key);
}

void Forget(wchar_t letter)
{
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(drdiag::kDeviceSettingsKey) + L"\\" + letter).c_str());
}

std::wstring Normal(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2] = {};
    ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, NULL);
    return full;
}

// Merges into a target that already exists and overwrites files of the same name. Failed copies
// are not reported, and a missing source leaves just the new folder.
void CopyTree(const std::wstring& from, const std::wstring& to)
{
    ::CreateDirectoryW(to.c_str(), NULL);
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((from + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        // Without this the recursion would enter the same folder again and again, or climb to its
        // parent.
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        const std::wstring a = from + L"\\" + fd.cFileName, b = to + L"\\" + fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(a, b);
        else
            ::CopyFileW(a.c_str(), b.c_str(), FALSE);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

}  // namespace

const wchar_t TestDrives::kStickVendor[] = L"Vyxtest";
const wchar_t TestDrives::kStickProduct[] = L"Stick 64";
const wchar_t TestDrives::kDiscVendor[] = L"Vyxtest";
const wchar_t TestDrives::kDiscProduct[] = L"DVD Writer 9";

std::wstring KitFolder()
{
    // Normal resolves the ".." so that callers get a plain absolute path.
    return Normal(vyxtest::ProgramFolder() + L"\\..\\kit\\Windows AIK");
}

std::wstring KitDiskpart()
{
    return Normal(vyxtest::ProgramFolder() + L"\\..\\kit\\System32\\diskpart.exe");
}

void CopyKit(const std::wstring& target)
{
    CopyTree(KitFolder(), target);
}

TestDrives::TestDrives(uint64_t capacity, bool noMedium)
{
    const std::wstring stick = m_dir / L"stick", disc = m_dir / L"disc";
    ::CreateDirectoryW(stick.c_str(), NULL);
    ::CreateDirectoryW(disc.c_str(), NULL);
    m_medium = m_dir / L"disc.medium";
    // The medium is an empty file. Without one, its path is still declared below, but no file is
    // there.
    if (!noMedium) {
        HANDLE h = ::CreateFileW(m_medium.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    // Both paths are checked before any letter is defined, so this early return leaves no drive
    // behind.
    const std::string stickUnix = UnixPath(stick), discUnix = UnixPath(disc);
    if (stickUnix.empty() || discUnix.empty()) {
        m_error = L"no Unix path for the drive folders (wine_get_unix_file_name)";
        return;
    }
    m_stick = FreeLetter(L'U');
    if (m_stick && DefineDrive(m_stick, DRIVE_REMOVABLE, stickUnix)) {
        // Starts behind the stick's letter: a stick at U puts the disc at V or later. A stick at Y
        // leaves no letter for the disc.
        m_disc = FreeLetter(static_cast<wchar_t>(m_stick + 1));
        if (m_disc && !DefineDrive(m_disc, DRIVE_CDROM, discUnix))
            m_disc = 0;
    } else {
        m_stick = 0;
    }
    // The stick may exist although the disc failed; m_stick keeps its letter, and the destructor
    // removes it.
    if (!m_stick || !m_disc) {
        m_error = L"the mount manager did not define the test drives";
        return;
    }
    Declare(m_stick, kStickVendor, kStickProduct, L"", 0);
    Declare(m_disc, kDiscVendor, kDiscProduct, m_medium, capacity);
    // Asks the system for the types, since a request the manager accepted does not yet show that
    // the drives appear as intended.
    m_ok = ::GetDriveTypeW(StickRoot().c_str()) == DRIVE_REMOVABLE && ::GetDriveTypeW(DiscRoot().c_str()) == DRIVE_CDROM;
    if (!m_ok)
        m_error = L"the test drives do not have their types";
}

TestDrives::~TestDrives()
{
    for (wchar_t letter : { m_stick, m_disc }) {
        // A letter is 0 when its drive was never defined.
        if (letter) {
            Forget(letter);
            DefineDrive(letter, DRIVE_NO_ROOT_DIR, std::string());
        }
    }
    // The declarations' own key goes too once it is empty, so that the tool's uninstall, which
    // removes its keys only when nothing else lies below them, finds what it left.
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, drdiag::kDeviceSettingsKey);
}

// Enumerates afresh on each call and finds the stick by its drive letter; the largest 32-bit value
// means that no volume has it.
uint32_t TestDrives::StickDiskNumber() const
{
    drdiag::DeviceTable table;
    std::vector<drdiag::ImageObject> disks, volumes;
    table.Enumerate(&disks, &volumes);
    for (const drdiag::ImageObject& v : volumes) {
        if (v.letter == m_stick)
            return v.diskNumber;
    }
    return ~0u;
}

}  // namespace kittest
