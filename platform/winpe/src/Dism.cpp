// Dism.exe of the deployment kit: mounts a file-tree image (the imaging engine's image format:
// one volume object per index, its files and folders) into an empty folder, adds font-pack
// cabinets and driver packages to the mounted tree, writes the tree back into the image on
// /commit or drops it on /discard, captures a folder as a new image, and lists the mounts.
// Mounts are kept under HKLM\SOFTWARE\Microsoft\WIMMount\Mounted Images.
//
//   Dism /Mount-WIM /WimFile:<image> /index:<n> /MountDir:<folder>
//   Dism /image:<folder> /Add-Package /PackagePath:<cabinet>
//   Dism /image:<folder> /Add-Driver /driver:<folder or .inf> [/recurse]
//   Dism /unmount-wim /Mountdir:<folder> (/commit | /discard)
//   Dism /Capture-Image /ImageFile:<image> /CaptureDir:<folder> /Name:<name>
//   Dism /Get-MountedWimInfo
#include <windows.h>
#include <fcntl.h>
#include <fdi.h>
#include <io.h>
#include <sys/stat.h>
#include <cstring>
#include <memory>
#include "DrImageFile.h"
#include "KitTool.h"

using namespace winpe;

namespace {

const wchar_t kMounts[] = L"SOFTWARE\\Microsoft\\WIMMount\\Mounted Images";

// One mount as the registry records it. The key is the name of its subkey and is filled by
// ListMounts only; the index counts from 1.
struct Mount
{
    std::wstring key, folder, image;
    DWORD index = 1;
};

// A backslash in a key name would open a level of subkeys, so separators and colons become
// underscores: C:\winpe\mount gives C__WINPE_MOUNT. Upper case makes all spellings of one folder
// share one key.
std::wstring MountKeyName(const std::wstring& folder)
{
    std::wstring name = Upper(folder);
    for (wchar_t& c : name) {
        if (c == L'\\' || c == L':' || c == L'/')
            c = L'_';
    }
    return name;
}

std::wstring ReadValue(HKEY key, const wchar_t* name)
{
    // The buffer starts as zeros and its last character is kept out of the size passed on, so the
    // text ends properly even when the stored value has no terminator. A missing value, another
    // type or a text that is too long gives an empty string.
    wchar_t text[MAX_PATH * 4] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::wstring();
    return text;
}

std::vector<Mount> ListMounts()
{
    std::vector<Mount> mounts;
    HKEY root = NULL;
    // Without the key there has been no mount to record, so an empty list is the right answer and
    // not an error.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMounts, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return mounts;
    wchar_t name[512];
    for (DWORD i = 0;; ++i) {
        // The call replaces n with the length of the name it found, so the full size must be set
        // again for each key.
        DWORD n = 512;
        if (::RegEnumKeyExW(root, i, name, &n, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        HKEY key = NULL;
        if (::RegOpenKeyExW(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        Mount m;
        m.key = name;
        m.folder = ReadValue(key, L"Mount Path");
        m.image = ReadValue(key, L"WIM Path");
        // Stays 1 when the record has no index value.
        DWORD index = 1, size = sizeof(index);
        ::RegQueryValueExW(key, L"Image Index", NULL, NULL, reinterpret_cast<BYTE*>(&index), &size);
        m.index = index;
        ::RegCloseKey(key);
        mounts.push_back(m);
    }
    ::RegCloseKey(root);
    return mounts;
}

// Compares full paths in upper case, so a relative or differently spelled folder still finds its
// mount. On a miss, found is left as it was.
bool FindMount(const std::wstring& folder, Mount* found)
{
    for (const Mount& m : ListMounts()) {
        if (Upper(m.folder) == Upper(FullPath(folder))) {
            *found = m;
            return true;
        }
    }
    return false;
}

void RecordMount(const Mount& m)
{
    HKEY key = NULL;
    // The key name comes from the folder alone, so recording the same folder again replaces the
    // values and adds no second entry. Missing parent keys are created along the way.
    const std::wstring path = std::wstring(kMounts) + L"\\" + MountKeyName(m.folder);
    LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL);
    if (rc != ERROR_SUCCESS)
        Fail(static_cast<DWORD>(rc), L"The mount could not be recorded.");
    ::RegSetValueExW(key, L"Mount Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(m.folder.c_str()),
                     static_cast<DWORD>((m.folder.size() + 1) * sizeof(wchar_t)));
    ::RegSetValueExW(key, L"WIM Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(m.image.c_str()),
                     static_cast<DWORD>((m.image.size() + 1) * sizeof(wchar_t)));
    ::RegSetValueExW(key, L"Image Index", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m.index), sizeof(DWORD));
    ::RegCloseKey(key);
}

// Needs the key name that ListMounts fills in, so pass a mount that came from FindMount or
// MountedImage, not one put together by hand.
void ForgetMount(const Mount& m)
{
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kMounts) + L"\\" + m.key).c_str());
}

// Treats an option given without a value like a missing one; the caller gets a text that is not
// empty.
std::wstring Required(const Arguments& args, const wchar_t* name)
{
    std::wstring value;
    if (!args.Value(name, &value) || value.empty())
        Fail(ERROR_INVALID_PARAMETER, std::wstring(L"The option /") + name + L" is missing.");
    return value;
}

// Splits a 64-bit time into the two halves Windows uses; U64 puts them together again.
// 0x0000000100000002 becomes high 1 and low 2.
FILETIME Ft(uint64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

uint64_t U64(const FILETIME& ft)
{
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// ---- Images of a folder tree
void CaptureTree(const std::wstring& folder, const std::wstring& imagePath, const std::wstring& name)
{
    // The whole tree is listed before the image is created, so a folder that cannot be read leaves
    // no started image behind, and a file made by the writer is not in the list.
    std::vector<TreeItem> items;
    DWORD rc = WalkTree(folder, &items);
    if (rc)
        Fail(rc, L"The folder " + folder + L" could not be read.");
    drdiag::ImageWriter writer;
    rc = writer.Create(imagePath, true);
    if (rc)
        Fail(rc, L"The image " + imagePath + L" could not be created.");
    drdiag::ImageObject volume;
    volume.id = 1;
    // ExpandImage counts the objects of this type to find an index, so a captured tree can be
    // mounted as index 1.
    volume.type = 2;
    volume.flags = 0x10;  // a file tree
    volume.label = name;
    volume.fileSystem = L"NTFS";
    volume.identifier = L"WINPE-" + name;
    std::vector<unsigned char> buffer(drdiag::kChunkBytes);
    // The order of the list is kept in the image. ExpandImage creates files without making their
    // parent folders, so a folder has to come before what it holds.
    for (const TreeItem& item : items) {
        drdiag::FileEntry e;
        e.path = item.path;
        e.folder = item.folder;
        e.attributes = item.data.dwFileAttributes;
        e.created = U64(item.data.ftCreationTime);
        e.accessed = U64(item.data.ftLastAccessTime);
        e.written = U64(item.data.ftLastWriteTime);
        if (!e.folder) {
            HANDLE h = ::CreateFileW((folder + L"\\" + item.path).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                     0, NULL);
            if (h == INVALID_HANDLE_VALUE) {
                rc = ::GetLastError();
                writer.Abandon();
                Fail(rc, L"The file " + item.path + L" could not be read.");
            }
            for (;;) {
                DWORD got = 0;
                // A read that fails and a read at the end of the file are different cases: the
                // first sets rc, the second returns 0 bytes and ends the loop with rc still 0.
                if (!::ReadFile(h, buffer.data(), drdiag::kChunkBytes, &got, NULL)) {
                    rc = ::GetLastError();
                    break;
                }
                if (got == 0)
                    break;
                drdiag::Chunk c;
                // The size so far is the offset of the next chunk. With a chunk size K, a file of
                // 2K + 100 bytes gets chunks at 0, K and 2K, and its size ends as 2K + 100. An
                // empty file has no chunks.
                c.offset = e.size;
                c.length = got;
                rc = writer.Add(buffer.data(), got, &c);
                if (rc)
                    break;
                e.chunks.push_back(c);
                e.size += got;
            }
            ::CloseHandle(h);
            // The loop leaves with its error in rc, so the handle is closed above on each way out
            // before the image is given up.
            if (rc) {
                writer.Abandon();
                Fail(rc, L"The file " + item.path + L" could not be stored.");
            }
            volume.size += e.size;
        }
        volume.files.push_back(e);
    }
    volume.usedBytes = volume.size;
    drdiag::Catalog catalog;
    catalog.kind = 1;
    catalog.compressed = true;
    ::CoCreateGuid(&catalog.id);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    catalog.created = U64(now);
    // Counts the bytes as read from the files, before any compression.
    catalog.dataBytes = volume.size;
    catalog.objects.push_back(volume);
    // The catalog goes in last because it lists the chunks, whose places are known only after all
    // files have been added.
    rc = writer.Finish(catalog);
    if (rc)
        Fail(rc, L"The image " + imagePath + L" could not be written.");
}

void ExpandImage(const std::wstring& imagePath, DWORD index, const std::wstring& folder)
{
    drdiag::ImageReader reader;
    const long st = reader.Open(imagePath);
    if (st != 0)
        Fail(static_cast<DWORD>(st), L"The image " + imagePath + L" could not be opened.");
    const drdiag::ImageObject* volume = NULL;
    DWORD n = 0;
    for (const drdiag::ImageObject& o : reader.GetCatalog().objects) {
        // The counter moves only for volume objects, because the right side of the test is skipped
        // for others. With objects of type 1, 2 and 2, index 2 is the third object. Index 0
        // matches nothing.
        if (o.type == 2 && ++n == index) {
            volume = &o;
            break;
        }
    }
    if (volume == NULL)
        Fail(ERROR_INVALID_PARAMETER, L"The image has no index " + std::to_wstring(index) + L".");
    std::vector<unsigned char> buffer(drdiag::kChunkBytes);
    for (const drdiag::FileEntry& e : volume->files) {
        // Paths are joined to the mount folder, so a step upwards, a leading backslash or a colon
        // ends the run. The test for two dots is broad: a file called a..b is refused as well.
        if (e.path.find(L"..") != std::wstring::npos || (!e.path.empty() && (e.path[0] == L'\\' || e.path.find(L':') != std::wstring::npos)))
            Fail(ERROR_BAD_PATHNAME, L"The image holds the path " + e.path + L", which leaves the mount folder.");
        const std::wstring target = folder + L"\\" + e.path;
        if (e.folder) {
            const DWORD rc = MakeFolders(target);
            if (rc)
                Fail(rc, L"The folder " + target + L" could not be created.");
            continue;
        }
        HANDLE h = ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            Fail(::GetLastError(), L"The file " + target + L" could not be created.");
        DWORD rc = 0;
        for (uint64_t at = 0; at < e.size && rc == 0;) {
            // Takes full chunks and then the rest: with chunk size K, 2K + 100 bytes are read as
            // K, K and 100. A file of size 0 skips the loop and stays empty.
            const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(drdiag::kChunkBytes, e.size - at));
            const long r = reader.ReadRange(e.chunks, at, length, buffer.data());
            DWORD written = 0;
            if (r != 0)
                rc = static_cast<DWORD>(r);
            else if (!::WriteFile(h, buffer.data(), length, &written, NULL) || written != length)
                rc = ::GetLastError() ? ::GetLastError() : ERROR_WRITE_FAULT;
            at += length;
        }
        // The times are set after the last write, which would change them again, and before the
        // handle closes.
        const FILETIME c = Ft(e.created), a = Ft(e.accessed), w = Ft(e.written);
        ::SetFileTime(h, &c, &a, &w);
        ::CloseHandle(h);
        if (rc)
            Fail(rc, L"The file " + e.path + L" could not be expanded.");
        // Attributes follow once the content is complete and the handle closed. The folder bit is
        // masked out because this call cannot set it, and 0 means that there is nothing to apply.
        if (e.attributes)
            ::SetFileAttributesW(target.c_str(), e.attributes & ~FILE_ATTRIBUTE_DIRECTORY);
    }
}

// ---- Cabinets (Windows' cabinet library)
std::wstring g_cabTarget;
// The callback receives no context of its own here, so the target folder and the first exact error
// pass between ExpandCabinet and CabNotify through these two globals. Only one cabinet can be
// expanded at a time.
DWORD g_cabError = 0;

FNALLOC(CabAlloc) { return ::HeapAlloc(::GetProcessHeap(), 0, cb); }
FNFREE(CabFree) { ::HeapFree(::GetProcessHeap(), 0, pv); }
// The library works on C runtime descriptors that these functions pass through as its handles.
// Binary mode is forced, or the runtime would translate line ends and spoil the data.
FNOPEN(CabOpen) { return _open(pszFile, oflag | _O_BINARY, pmode); }
// A failed read returns -1, which as UINT is the error value the library looks for. CabWrite does
// the same.
FNREAD(CabRead) { return static_cast<UINT>(_read(static_cast<int>(hf), pv, cb)); }
FNWRITE(CabWrite) { return static_cast<UINT>(_write(static_cast<int>(hf), pv, cb)); }
FNCLOSE(CabClose) { return _close(static_cast<int>(hf)); }
FNSEEK(CabSeek) { return _lseek(static_cast<int>(hf), dist, seektype); }

std::wstring Wide(const char* s)
{
    // The count includes the terminating zero: "abc" gives 4, the string gets 3 characters, and
    // the second call writes its zero onto the string's own end. A count of 1 is an empty text and
    // 0 a failure; both give an empty string.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, s, -1, NULL, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        ::MultiByteToWideChar(CP_ACP, 0, s, -1, &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& w)
{
    const int n = ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, NULL, 0, NULL, NULL);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, &s[0], n, NULL, NULL);
    return s;
}

// Called by the library for each step of FDICopy. For a file to copy it returns the descriptor to
// write to, or -1 to stop the whole cabinet; for the other notices 0 means go on.
FNFDINOTIFY(CabNotify)
{
    if (fdint == fdintCOPY_FILE) {
        std::wstring name = Wide(pfdin->psz1);
        // The name comes from the cabinet and is joined to the target folder, so it must stay a
        // relative path without steps upwards.
        if (name.find(L"..") != std::wstring::npos || name.find(L':') != std::wstring::npos || (!name.empty() && name[0] == L'\\')) {
            g_cabError = ERROR_BAD_PATHNAME;
            return -1;
        }
        const std::wstring target = g_cabTarget + L"\\" + name;
        // A cabinet lists files with their paths but no folders, so the parents have to exist
        // before the file is opened.
        if (DWORD rc = MakeFolders(ParentOf(target))) {
            g_cabError = rc;
            return -1;
        }
        const int fd = _wopen(target.c_str(), _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
        // A failed open gives -1, which the library takes as the sign to stop. The error is noted
        // first so that ExpandCabinet can report it.
        if (fd < 0)
            g_cabError = ERROR_CANNOT_MAKE;
        return fd;
    }
    if (fdint == fdintCLOSE_FILE_INFO) {
        // This is the descriptor handed out for the file above. The library leaves closing it to
        // this notice, and TRUE lets it go on to the next file.
        _close(static_cast<int>(pfdin->hf));
        return TRUE;
    }
    return 0;
}

void ExpandCabinet(const std::wstring& cabinet, const std::wstring& folder)
{
    if (!IsFile(cabinet))
        Fail(ERROR_FILE_NOT_FOUND, L"The package " + cabinet + L" was not found.");
    // Must live as long as the library context, which keeps a pointer to it.
    ERF erf = {};
    HFDI fdi = FDICreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek, cpuUNKNOWN, &erf);
    if (fdi == NULL)
        Fail(ERROR_NOT_ENOUGH_MEMORY, L"The cabinet library could not be started.");
    const std::wstring full = FullPath(cabinet);
    // The library wants the file name and its folder apart, the folder with a closing backslash:
    // C:\pkg\fonts.cab becomes "fonts.cab" and "C:\pkg\". They are not const because its interface
    // takes plain char pointers.
    std::string name = Narrow(LastName(full)), path = Narrow(ParentOf(full) + L"\\");
    g_cabTarget = folder;
    // Cleared for each cabinet, or an error of an earlier one would fail this one too.
    g_cabError = 0;
    const BOOL ok = FDICopy(fdi, &name[0], &path[0], 0, CabNotify, NULL, NULL);
    FDIDestroy(fdi);
    // An error noted by the callback says more than the general result, so it is reported first.
    if (!ok || g_cabError)
        Fail(g_cabError ? g_cabError : ERROR_INVALID_DATA, L"The package " + cabinet + L" is not a cabinet that can be expanded.");
}

// ---- Commands
Mount MountedImage(const std::wstring& folder)
{
    Mount m;
    if (!FindMount(folder, &m))
        Fail(ERROR_NOT_FOUND, L"No image is mounted at " + FullPath(folder) + L".");
    return m;
}

int MountWim(const Arguments& args)
{
    Mount m;
    m.image = FullPath(Required(args, L"WimFile"));
    m.folder = FullPath(Required(args, L"MountDir"));
    std::wstring index;
    // Text that is no number becomes 0 and is refused by the next test; without the option the
    // index stays 1.
    if (args.Value(L"index", &index))
        m.index = static_cast<DWORD>(_wtoi(index.c_str()));
    if (m.index == 0)
        Fail(ERROR_INVALID_PARAMETER, L"The index must be 1 or more.");
    if (!IsFile(m.image))
        Fail(ERROR_FILE_NOT_FOUND, L"The image " + m.image + L" was not found.");
    if (!IsFolder(m.folder))
        Fail(ERROR_PATH_NOT_FOUND, L"The mount folder " + m.folder + L" was not found.");
    // The folder has to start empty for two reasons: a failed mount clears it completely, and a
    // later /commit captures everything in it.
    std::vector<TreeItem> items;
    WalkTree(m.folder, &items);
    if (!items.empty())
        Fail(ERROR_DIR_NOT_EMPTY, L"The mount folder " + m.folder + L" is not empty.");
    Mount other;
    // A folder can be empty and still be recorded as mounted, for example when its files were
    // deleted by other means.
    if (FindMount(m.folder, &other))
        Fail(ERROR_ALREADY_EXISTS, L"An image is mounted at " + m.folder + L" already.");
    // A file that cannot be expanded leaves part of the tree behind. Since the folder was empty
    // before, emptying it restores the former state, and the failure then goes on to the caller.
    try {
        ExpandImage(m.image, m.index, m.folder);
    } catch (const Failure&) {
        EmptyFolder(m.folder);
        throw;
    }
    // Recorded only after the whole tree is in place, so the other commands do not find a half
    // expanded image.
    RecordMount(m);
    Print(L"Mounting image " + m.image + L" at " + m.folder);
    Print(L"The operation completed successfully.");
    return 0;
}

int AddPackage(const Arguments& args, const Mount& m)
{
    const std::wstring cabinet = Required(args, L"PackagePath");
    ExpandCabinet(cabinet, m.folder);
    // The package's record, as servicing keeps one per package.
    std::wstring name = LastName(cabinet);
    // Cuts at the last dot only: fonts.ja.cab is recorded as fonts.ja.mum.
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name = name.substr(0, dot);
    const std::wstring records = m.folder + L"\\Windows\\servicing\\Packages";
    MakeFolders(records);
    // Adding the same package again overwrites its record.
    HANDLE h = ::CreateFileW((records + L"\\" + name + L".mum").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        Fail(::GetLastError(), L"The package record could not be written.");
    const std::string text = "package " + Narrow(LastName(cabinet)) + "\r\n";
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    ::CloseHandle(h);
    Print(L"Adding package " + LastName(cabinet));
    Print(L"The operation completed successfully.");
    return 0;
}

// Both ways fill the same list with paths relative to the folder, so the filter at the end serves
// the deep and the flat search.
void FindInfs(const std::wstring& folder, bool recurse, std::vector<std::wstring>* infs)
{
    std::vector<TreeItem> items;
    if (recurse) {
        WalkTree(folder, &items);
    } else {
        WIN32_FIND_DATAW fd;
        HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            // The entries "." and ".." turn up here as well; they are folders and fall out in the
            // filter below.
            do {
                TreeItem item;
                item.path = fd.cFileName;
                item.data = fd;
                item.folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                items.push_back(item);
            } while (::FindNextFileW(h, &fd));
            ::FindClose(h);
        }
    }
    for (const TreeItem& item : items) {
        const std::wstring upper = Upper(item.path);
        // The length test keeps the start position of the comparison in range and drops a file
        // called just ".inf".
        if (!item.folder && upper.size() > 4 && upper.compare(upper.size() - 4, 4, L".INF") == 0)
            infs->push_back(folder + L"\\" + item.path);
    }
}

int AddDriver(const Arguments& args, const Mount& m)
{
    const std::wstring driver = FullPath(Required(args, L"driver"));
    std::vector<std::wstring> infs;
    // A single .inf is taken as it is; /recurse matters only when a folder is given.
    if (IsFile(driver))
        infs.push_back(driver);
    else if (IsFolder(driver))
        FindInfs(driver, args.Has(L"recurse"), &infs);
    else
        Fail(ERROR_PATH_NOT_FOUND, L"The driver folder " + driver + L" was not found.");
    if (infs.empty())
        Fail(ERROR_FILE_NOT_FOUND, L"No driver package (.inf) was found in " + driver + L".");
    const std::wstring store = m.folder + L"\\Windows\\System32\\DriverStore\\FileRepository";
    for (const std::wstring& inf : infs) {
        // The package: the .inf and every file beside it.
        const std::wstring target = store + L"\\" + Upper(LastName(inf));
        const DWORD rc = CopyFolder(ParentOf(inf), target, false);
        if (rc)
            Fail(rc, L"The driver package " + inf + L" could not be added.");
        Print(L"Installing driver package " + LastName(inf));
    }
    Print(L"The operation completed successfully.");
    return 0;
}

int UnmountWim(const Arguments& args)
{
    const bool commit = args.Has(L"commit"), discard = args.Has(L"discard");
    // Equal values mean that both or neither were given; either way it is not clear what should
    // happen to the changes.
    if (commit == discard)
        Fail(ERROR_INVALID_PARAMETER, L"Give either /commit or /discard.");
    std::wstring folder;
    if (!args.Value(L"MountDir", &folder) || folder.empty())
        Fail(ERROR_INVALID_PARAMETER, L"The option /MountDir is missing.");
    const Mount m = MountedImage(folder);
    // The capture has to succeed before the folder is emptied. If it fails, the run ends here with
    // the tree and its record still in place, so the changes are not lost.
    if (commit) {
        // Written beside the image first; the image is replaced only when that worked.
        CaptureTree(m.folder, m.image, L"WinPE");
    }
    const DWORD rc = EmptyFolder(m.folder);
    // The record goes even when emptying failed, because a folder that is partly cleared must not
    // be committed later as if it were whole. The error is reported after that.
    ForgetMount(m);
    if (rc)
        Fail(rc, L"The mount folder " + m.folder + L" could not be emptied.");
    Print(std::wstring(commit ? L"Saving image " : L"Discarding image ") + m.image);
    Print(L"The operation completed successfully.");
    return 0;
}

int CaptureImage(const Arguments& args)
{
    const std::wstring image = FullPath(Required(args, L"ImageFile"));
    const std::wstring folder = FullPath(Required(args, L"CaptureDir"));
    std::wstring name = L"WinPE";
    args.Value(L"Name", &name);
    // Checked before CaptureTree, so a wrong folder is reported without touching the image file.
    if (!IsFolder(folder))
        Fail(ERROR_PATH_NOT_FOUND, L"The folder " + folder + L" was not found.");
    CaptureTree(folder, image, name);
    Print(L"Saving image " + image);
    Print(L"The operation completed successfully.");
    return 0;
}

int ListMounted()
{
    const std::vector<Mount> mounts = ListMounts();
    Print(L"Mounted images:");
    for (const Mount& m : mounts) {
        Print(L"Mount Dir : " + m.folder);
        Print(L"Image File : " + m.image);
        Print(L"Image Index : " + std::to_wstring(m.index));
    }
    if (mounts.empty())
        Print(L"No mounted images found.");
    Print(L"The operation completed successfully.");
    return 0;
}

int Body(const Arguments& args)
{
    // The first command that matches is carried out, so of several commands on one line only one
    // runs.
    if (args.Has(L"Mount-WIM") || args.Has(L"Mount-Image"))
        return MountWim(args);
    if (args.Has(L"Unmount-WIM") || args.Has(L"Unmount-Image"))
        return UnmountWim(args);
    if (args.Has(L"Capture-Image"))
        return CaptureImage(args);
    if (args.Has(L"Get-MountedWimInfo"))
        return ListMounted();
    std::wstring image;
    if (args.Value(L"image", &image)) {
        // The mount is looked up before the command is known, so a folder without a mounted image
        // is reported first. With /image but neither command the code falls through to the text on
        // unknown commands.
        const Mount m = MountedImage(image);
        if (args.Has(L"Add-Package"))
            return AddPackage(args, m);
        if (args.Has(L"Add-Driver"))
            return AddDriver(args, m);
    }
    Fail(ERROR_INVALID_PARAMETER, L"Unknown command. Commands: /Mount-WIM, /image:<folder> /Add-Package, "
                                  L"/image:<folder> /Add-Driver, /Unmount-WIM, /Capture-Image, /Get-MountedWimInfo.");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Print(L"Deployment Image Servicing and Management tool");
    return Run(L"Dism", Body, argc, argv);
}
