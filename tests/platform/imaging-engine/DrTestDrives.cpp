// Test drives of the imaging engine: filling, emptying and comparing them.
#include "DrTestDrives.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include <winioctl.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace drtest {

// Whole drives set aside for the tests: Empty deletes whatever it can on them. DrTestClient images
// R: by a letter of its own, so a change of the source letter must be made there too.
const wchar_t kSource = L'R';
const wchar_t kTarget = L'S';
const wchar_t kStore = L'T';

namespace {

// What a directory listing tells about a file or folder, enough for CompareTrees to judge
// everything but the content.
struct Entry
{
    bool folder;
    DWORD attributes;
    FILETIME written;
    uint64_t size;
};

// Collects a tree depth first. The keys are paths relative to the root, so the maps of two drives
// can be matched key by key.
void Walk(const std::wstring& root, const std::wstring& rel, std::map<std::wstring, Entry>* out)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((root + rel + (rel.empty() ? L"*" : L"\\*")).c_str(), &fd);
    // An empty drive ends here too, since a root folder has no "." entry to find. A folder that
    // cannot be listed adds nothing and raises no error.
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        const std::wstring path = rel.empty() ? std::wstring(fd.cFileName) : rel + L"\\" + fd.cFileName;
        Entry e;
        e.folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        e.attributes = fd.dwFileAttributes;
        e.written = fd.ftLastWriteTime;
        // The size comes in two halves: for 6 GiB the high one is 1 and the low one is 0x80000000.
        e.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        (*out)[path] = e;
        if (e.folder)
            Walk(root, path, out);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

void MakeParents(const std::wstring& full)
{
    // The root "\\?\R:\" fills positions 0 to 6, so the search starts behind it. In
    // "\\?\R:\docs\new.txt" the next backslash is at 11, and "\\?\R:\docs" is created. The part
    // after the last backslash is not created, and a folder that already exists is no problem
    // because the result is ignored.
    for (size_t i = 7; i < full.size(); ++i) {
        if (full[i] == L'\\')
            ::CreateDirectoryW(full.substr(0, i).c_str(), NULL);
    }
}

}  // namespace

std::string Narrow(const std::wstring& s)
{
    // With -1 as the length, the count includes the terminator: an empty text gives 1 and a
    // failure gives 0. Both end as an empty string.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, NULL, 0, NULL, NULL);
    std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, s.c_str(), -1, &out[0], n, NULL, NULL);
    return out;
}

std::wstring Root(wchar_t letter)
{
    // The "\\?\" prefix lifts the usual limit on path length and switches off path clean-up, so
    // the relative part must use backslashes.
    return L"\\\\?\\" + std::wstring(1, letter) + L":\\";
}

std::wstring StorePath(const std::wstring& name)
{
    // The plain form without the prefix, as it is handed to the engine and compared with the paths
    // it reports.
    return std::wstring(1, kStore) + L":\\" + name;
}

void Empty(wchar_t letter)
{
    std::map<std::wstring, Entry> all;
    Walk(Root(letter), L"", &all);
    std::vector<std::pair<std::wstring, Entry>> items(all.begin(), all.end());
    // Longest path first, because a folder can be removed only once it is empty and its own path
    // is shorter than any path inside it: "docs\new.txt" (12 characters) goes before "docs" (4).
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& it : items) {
        // The attributes are reset before deleting, since a read-only file would refuse. What
        // still cannot be deleted is left without an error.
        const std::wstring p = Root(letter) + it.first;
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (it.second.folder)
            ::RemoveDirectoryW(p.c_str());
        else
            ::DeleteFileW(p.c_str());
    }
}

void MakeFolder(wchar_t letter, const std::wstring& rel)
{
    const std::wstring full = Root(letter) + rel;
    // The added backslash makes MakeParents create the last folder of the path as well.
    MakeParents(full + L"\\");
}

void Put(wchar_t letter, const std::wstring& rel, const std::string& bytes, DWORD attributes)
{
    const std::wstring full = Root(letter) + rel;
    // An existing file is set back to normal attributes after this, because CREATE_ALWAYS is
    // denied on a hidden or system file and writing on a read-only one.
    MakeParents(full);
    ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE h = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + Narrow(full));
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    ::CloseHandle(h);
    // Applied once the content is written and the handle closed; 0 leaves the file with normal
    // attributes.
    if (attributes)
        ::SetFileAttributesW(full.c_str(), attributes);
}

// Makes a file of the given length in which just the listed pieces, each an offset and its bytes,
// are written. The rest reads as zeros.
void PutSparse(wchar_t letter, const std::wstring& rel, uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& data)
{
    const std::wstring full = Root(letter) + rel;
    MakeParents(full);
    HANDLE h = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + Narrow(full));
    // The file is marked sparse before it is extended, so the unwritten ranges take no room on a
    // file system that supports this.
    DWORD ret = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &ret, NULL);
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::SetEndOfFile(h);
    for (const auto& d : data) {
        li.QuadPart = static_cast<LONGLONG>(d.first);
        ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
        DWORD written = 0;
        ::WriteFile(h, d.second.data(), static_cast<DWORD>(d.second.size()), &written, NULL);
    }
    ::CloseHandle(h);
}

// The room a file takes on the drive, which for a sparse file can be far below its length. A
// failure gives the largest possible value, so it cannot pass for a small file.
uint64_t Allocated(wchar_t letter, const std::wstring& rel)
{
    HANDLE h = ::CreateFileW((Root(letter) + rel).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return ~0ull;
    FILE_STANDARD_INFO si = {};
    const BOOL ok = ::GetFileInformationByHandleEx(h, FileStandardInfo, &si, sizeof(si));
    ::CloseHandle(h);
    return ok ? static_cast<uint64_t>(si.AllocationSize.QuadPart) : ~0ull;
}

// With prefixOnly, the shorter file has to match the beginning of the longer one, whichever of the
// two it is. Without it the lengths must agree too.
bool SameBytes(const std::wstring& a, const std::wstring& b, bool prefixOnly)
{
    HANDLE ha = ::CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE hb = ::CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    // A file that cannot be opened counts as different.
    bool same = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        DWORD na = 0, nb = 0;
        if (!::ReadFile(ha, ba.data(), static_cast<DWORD>(ba.size()), &na, NULL) ||
            !::ReadFile(hb, bb.data(), static_cast<DWORD>(bb.size()), &nb, NULL)) {
            same = false;
            break;
        }
        // Take files of 1.5 and 2 MiB. The first round compares 1 MiB of each, the second the 0.5
        // MiB they still share. The unequal counts then mean a difference, unless prefixOnly is
        // set.
        const DWORD n = std::min(na, nb);
        if (memcmp(ba.data(), bb.data(), n) != 0 || (!prefixOnly && na != nb)) {
            same = false;
            break;
        }
        // Unequal counts get this far only with prefixOnly, and mean that the shorter file is used
        // up.
        if (na == 0 || nb == 0 || na != nb)
            break;
    }
    if (ha != INVALID_HANDLE_VALUE)
        ::CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE)
        ::CloseHandle(hb);
    return same;
}

// An empty result means that the trees agree. Otherwise each line names the kind of difference and
// the path, so a failing test prints what went wrong.
std::vector<std::string> CompareTrees(wchar_t a, wchar_t b)
{
    std::map<std::wstring, Entry> ta, tb;
    Walk(Root(a), L"", &ta);
    Walk(Root(b), L"", &tb);
    std::vector<std::string> diff;
    // Other attributes, such as archive or sparse, may differ without being reported.
    const DWORD mask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    for (const auto& it : ta) {
        auto o = tb.find(it.first);
        const std::string name = Narrow(it.first);
        if (o == tb.end()) {
            diff.push_back("missing " + name);
            continue;
        }
        if ((it.second.attributes & mask) != (o->second.attributes & mask))
            diff.push_back("attributes " + name);
        if (it.second.folder != o->second.folder || it.second.size != o->second.size)
            diff.push_back("size " + name);
        // Folder times are left out, because writing entries into a folder changes its time.
        if (!it.second.folder && CompareFileTime(&it.second.written, &o->second.written) != 0)
            diff.push_back("time " + name);
        if (!it.second.folder && !SameBytes(Root(a) + it.first, Root(b) + it.first))
            diff.push_back("content " + name);
    }
    // The first pass went by the entries of the first tree, so those found only in the second are
    // still to be reported.
    for (const auto& it : tb) {
        if (!ta.count(it.first))
            diff.push_back("extra " + Narrow(it.first));
    }
    return diff;
}

std::wstring MakeDiskImage(const std::wstring& name, uint64_t size, const std::vector<Part>& parts)
{
    const std::wstring path = StorePath(name);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + Narrow(path));
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(size);
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::SetEndOfFile(h);
    unsigned char mbr[512] = {};
    // Depends on the number of partitions alone: two give 0x5EED0002, and two images with the same
    // number share a signature.
    const uint32_t signature = 0x5EED0000u + static_cast<uint32_t>(parts.size());
    memcpy(mbr + 440, &signature, 4);
    // The partition table of a master boot record starts at byte 446 and has room for four entries
    // of 16 bytes. The first one is marked active. Type, start sector and sector count are filled
    // in, and the older cylinder fields stay 0.
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        unsigned char* e = mbr + 446 + 16 * i;
        e[0] = i == 0 ? 0x80 : 0;
        e[4] = parts[i].type;
        memcpy(e + 8, &parts[i].startSector, 4);
        memcpy(e + 12, &parts[i].sectors, 4);
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    DWORD written = 0;
    li.QuadPart = 0;
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::WriteFile(h, mbr, 512, &written, NULL);
    // The first and last sector of each partition carry a text with its number, so a shifted or
    // shortened partition can be noticed. For start 6144 and 8192 sectors the last one is 14335.
    for (size_t i = 0; i < parts.size(); ++i) {
        char text[512] = {};
        snprintf(text, sizeof(text), "partition %u of %s", static_cast<unsigned>(i + 1), Narrow(name).c_str());
        li.QuadPart = static_cast<LONGLONG>(parts[i].startSector) * 512;
        ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
        ::WriteFile(h, text, 512, &written, NULL);
        li.QuadPart = (static_cast<LONGLONG>(parts[i].startSector) + parts[i].sectors - 1) * 512;
        ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
        ::WriteFile(h, text, 512, &written, NULL);
    }
    ::CloseHandle(h);
    return path;
}

void FlipByte(const std::wstring& path, uint64_t offset)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + Narrow(path));
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    unsigned char b = 0;
    DWORD n = 0;
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::ReadFile(h, &b, 1, &n, NULL);
    // Inverting all eight bits changes the byte whatever it was: 0x00 becomes 0xFF. Reading moved
    // the file position on by one, so it is set back before the write.
    b = static_cast<unsigned char>(~b);
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::WriteFile(h, &b, 1, &n, NULL);
    ::CloseHandle(h);
}

// True for folders as well as files.
bool FileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring EngineProgram()
{
    return vyxtest::ProgramPath(L"DR\\x64\\drdiag.exe");
}

DWORD RunEngine(const std::wstring& options, DWORD budgetMs)
{
    return vyxtest::RunProgram(EngineProgram(), options, budgetMs);
}

namespace {

// Saving and loading hives needs these privileges, which a token holds disabled until they are
// switched on. One that the account does not hold cannot be gained here; the registry call that
// needs it then fails and its caller reports that.
void EnableHivePrivileges()
{
    HANDLE token = NULL;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    for (const wchar_t* name : { SE_RESTORE_NAME, SE_BACKUP_NAME }) {
        TOKEN_PRIVILEGES tp = {};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(NULL, name, &tp.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &tp, 0, NULL, NULL);
    }
    ::CloseHandle(token);
}

}  // namespace

bool PutSystemHive(wchar_t letter, const std::wstring& rel, const std::vector<std::pair<std::wstring, DWORD>>& services)
{
    EnableHivePrivileges();
    // Used for the parent folders it creates. The file itself is deleted again, because
    // RegSaveKeyW refuses to write over an existing one.
    Put(letter, rel, "");
    const std::wstring path = std::wstring(1, letter) + L":\\" + rel;
    ::DeleteFileW(path.c_str());
    // The hive is built under a scratch key of the current user. The process id in its name keeps
    // test processes running at the same time apart.
    const std::wstring base = L"Software\\VyxTestHive" + std::to_wstring(::GetCurrentProcessId());
    HKEY root = NULL;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, base.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &root, NULL) != ERROR_SUCCESS)
        return false;
    const DWORD one = 1;
    // Select\Current names the control set in use, so 1 stands for ControlSet001, where the
    // services are written.
    bool ok = ::RegSetKeyValueW(root, L"Select", L"Current", REG_DWORD, &one, sizeof(one)) == ERROR_SUCCESS;
    for (const auto& s : services) {
        const std::wstring key = L"ControlSet001\\Services\\" + s.first;
        ok = ok && ::RegSetKeyValueW(root, key.c_str(), L"Start", REG_DWORD, &s.second, sizeof(DWORD)) == ERROR_SUCCESS;
    }
    // After a failed step nothing is saved, but the scratch key is closed and deleted either way.
    ok = ok && ::RegSaveKeyW(root, path.c_str(), NULL) == ERROR_SUCCESS;
    ::RegCloseKey(root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, base.c_str());
    return ok;
}

DWORD HiveServiceStart(const std::wstring& hivePath, const std::wstring& service)
{
    EnableHivePrivileges();
    const std::wstring mount = L"VyxTestHiveCheck" + std::to_wstring(::GetCurrentProcessId());
    // A hive that cannot be loaded and a missing Start value give the same answer, ~0u, which is
    // no valid start type.
    if (::RegLoadKeyW(HKEY_LOCAL_MACHINE, mount.c_str(), hivePath.c_str()) != ERROR_SUCCESS)
        return ~0u;
    // From here on the hive is loaded and its file in use, so the function must not return before
    // the unload below.
    DWORD value = ~0u, size = sizeof(value);
    const std::wstring key = mount + L"\\ControlSet001\\Services\\" + service;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Start", RRF_RT_REG_DWORD, NULL, &value, &size) != ERROR_SUCCESS)
        value = ~0u;
    ::RegUnLoadKeyW(HKEY_LOCAL_MACHINE, mount.c_str());
    return value;
}

}  // namespace drtest

