#pragma once
// Fixtures shared by the file, path and directory tests: real trees below a fresh temporary
// folder, long paths, sparse files, directory links and a reporter that records what routines
// that must not throw have dropped.
#include <gtest/gtest.h>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "TestFiles.h"
#include "TestWait.h"

#include <windows.h>
#include <winioctl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fstest {

inline std::wstring W(const CString& s)
{
    return std::wstring(s.GetString());
}

inline std::wstring Long(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    return L"\\\\?\\" + path;
}

inline bool IsFile(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsDir(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsGone(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Writes bytes to any path (long ones included), creating or replacing the file.
inline bool Write(const std::wstring& path, const std::string& bytes)
{
    return vyxtest::WriteBytes(path, bytes);
}

inline std::string Read(const std::wstring& path)
{
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return "<unreadable>";
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        out.append(buffer, got);
    CloseHandle(h);
    return out;
}

inline bool MakeDir(const std::wstring& path)
{
    return CreateDirectoryW(Long(path).c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Appends components of 60 characters below base until the path is longer than minLength and
// creates every level; returns the deepest folder (without prefix).
inline std::wstring MakeDeepFolder(const std::wstring& base, size_t minLength)
{
    std::wstring path = base;
    for (wchar_t c = L'a'; path.size() <= minLength; ++c) {
        path += L"\\" + std::wstring(60, c);
        if (!MakeDir(path))
            return std::wstring();
    }
    return path;
}

// A file of the given size whose data is never written (sparse on NTFS, a hole on Wine's host).
inline bool MakeSparseFile(const std::wstring& path, ULONGLONG size)
{
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, NULL, 0, NULL, 0, &returned, NULL);  // best effort
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const BOOL ok = SetFilePointerEx(h, end, NULL, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok != FALSE;
}

inline ULONGLONG FreeBytes(const std::wstring& path)
{
    ULARGE_INTEGER free;
    free.QuadPart = 0;
    GetDiskFreeSpaceExW(path.c_str(), &free, NULL, NULL);
    return free.QuadPart;
}

inline bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A drive letter that names nothing on this machine, 0 when every letter is taken.
inline wchar_t UnusedDriveLetter()
{
    const DWORD used = GetLogicalDrives();
    for (int i = 25; i >= 3; --i) {
        if (!(used & (1u << i)))
            return static_cast<wchar_t>(L'A' + i);
    }
    return 0;
}

// --- directory links ---------------------------------------------------------------------------

struct MountPointBuffer
{
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    WCHAR PathBuffer[2048];
};

inline bool IsReparsePoint(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

inline bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    if (!CreateDirectoryW(link.c_str(), NULL))
        return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    bool ok = false;
    if (h != INVALID_HANDLE_VALUE) {
        const std::wstring substitute = L"\\??\\" + target;
        MountPointBuffer buffer;
        ZeroMemory(&buffer, sizeof(buffer));
        buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
        buffer.SubstituteNameOffset = 0;
        buffer.SubstituteNameLength = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
        buffer.PrintNameOffset = static_cast<WORD>(buffer.SubstituteNameLength + sizeof(WCHAR));
        buffer.PrintNameLength = static_cast<WORD>(target.size() * sizeof(WCHAR));
        memcpy(buffer.PathBuffer, substitute.c_str(), buffer.SubstituteNameLength);
        memcpy(reinterpret_cast<BYTE*>(buffer.PathBuffer) + buffer.PrintNameOffset, target.c_str(), buffer.PrintNameLength);
        buffer.ReparseDataLength = static_cast<WORD>(8 + buffer.PrintNameOffset + buffer.PrintNameLength + sizeof(WCHAR));
        DWORD returned = 0;
        ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &buffer, buffer.ReparseDataLength + 8, NULL, 0, &returned, NULL) != FALSE;
        CloseHandle(h);
    }
    if (ok && IsReparsePoint(link))
        return true;
    RemoveDirectoryW(link.c_str());
    return false;
}

inline bool MakeSymbolicLink(const std::wstring& link, const std::wstring& target)
{
    typedef BOOLEAN(WINAPI * CreateLinkFn)(LPCWSTR, LPCWSTR, DWORD);
    CreateLinkFn create = reinterpret_cast<CreateLinkFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    if (!create)
        return false;
    // Directory link; unprivileged creation where the system allows it (developer mode).
    if (!create(link.c_str(), target.c_str(), 0x1 | 0x2) && !create(link.c_str(), target.c_str(), 0x1))
        return false;
    // Some systems answer success without making anything.
    return IsReparsePoint(link);
}

// Wine reports a host symbolic link as a reparse point (it keeps no reparse data of its own),
// and runs host programs that CreateProcess is given, without a handle that follows them. A
// host shell command is therefore run with a marker file touched at its end, and the marker is
// awaited within a bounded time.
inline std::string HostPath(const std::wstring& dosPath)
{
    typedef char*(CDECL * ToUnixFn)(LPCWSTR);
    ToUnixFn toUnix = reinterpret_cast<ToUnixFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    char* unixPath = toUnix(dosPath.c_str());
    if (!unixPath)
        return std::string();
    std::string out(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return out;
}

inline std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Runs `command` (host paths in single quotes) through the host shell; markerDir is a Windows
// folder where the end marker may be written.
inline bool RunHostShell(const std::wstring& command, const std::wstring& markerDir)
{
    if (!RunningUnderWine())
        return false;
    const std::wstring marker = markerDir + L"\\host-command.done";
    DeleteFileW(Long(marker).c_str());
    const std::string unixMarker = HostPath(marker);
    if (unixMarker.empty())
        return false;
    std::wstring line = L"sh -c \"" + command + L"; touch '" + Widen(unixMarker) + L"'\"";
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const bool done = vyxtest::PumpUntil([&] { return IsFile(marker); }, 10000);
    DeleteFileW(Long(marker).c_str());
    return done;
}

inline std::wstring ParentOf(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\'));
}

inline bool MakeHostLink(const std::wstring& link, const std::wstring& target)
{
    const std::string unixTarget = HostPath(target);
    const std::string unixLink = HostPath(link);
    if (unixTarget.empty() || unixLink.empty())
        return false;
    return RunHostShell(L"ln -s '" + Widen(unixTarget) + L"' '" + Widen(unixLink) + L"'", ParentOf(link)) &&
           IsReparsePoint(link);
}

// A link at `link` to the folder `target`: a junction, else a symbolic link, else (Wine) a host
// link. `how` names the kind made or why none could be.
inline bool MakeDirectoryLink(const std::wstring& link, const std::wstring& target, std::wstring& how)
{
    if (MakeJunction(link, target)) {
        how = L"junction";
        return true;
    }
    if (MakeSymbolicLink(link, target)) {
        how = L"symbolic link";
        return true;
    }
    if (MakeHostLink(link, target)) {
        how = L"host symbolic link";
        return true;
    }
    how = L"no junction (FSCTL_SET_REPARSE_POINT), symbolic link or host link could be made here";
    return false;
}

// Removes a link made by MakeDirectoryLink, never what it points to (also when that is gone).
inline void RemoveDirectoryLink(const std::wstring& link)
{
    if (RemoveDirectoryW(Long(link).c_str()))
        return;
    const std::string unixLink = HostPath(link);
    if (!unixLink.empty())
        RunHostShell(L"rm -f '" + Widen(unixLink) + L"'", ParentOf(link));
}

// A temporary tree that also removes the links made in it before the tree itself goes.
class Tree
{
public:
    Tree() {}
    ~Tree()
    {
        for (const std::wstring& link : m_links)
            RemoveDirectoryLink(link);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    const std::wstring& Path() const { return m_dir.Path(); }
    std::wstring operator/(const std::wstring& name) const { return m_dir / name; }
    CString C(const std::wstring& name) const { return CString((m_dir / name).c_str()); }

    std::wstring File(const std::wstring& name, const std::string& bytes) const
    {
        const std::wstring path = m_dir / name;
        EXPECT_TRUE(Write(path, bytes)) << "writing " << path;
        return path;
    }
    std::wstring Dir(const std::wstring& name) const
    {
        const std::wstring path = m_dir / name;
        EXPECT_TRUE(MakeDir(path)) << "creating " << path;
        return path;
    }
    bool Link(const std::wstring& name, const std::wstring& target, std::wstring& how)
    {
        const std::wstring path = m_dir / name;
        if (!MakeDirectoryLink(path, target, how))
            return false;
        m_links.push_back(path);
        return true;
    }

private:
    vyxtest::TempDir m_dir;  // destroyed after the links are gone
    std::vector<std::wstring> m_links;
};

// --- exceptions -----------------------------------------------------------------------------------

// Runs f and returns what it threw as E (cloned), or null after recording a failure.
template <class E>
std::unique_ptr<KestException::Exception> Throws(const std::function<void()>& f)
{
    try {
        f();
        ADD_FAILURE() << "nothing was thrown";
    } catch (E& e) {
        return std::unique_ptr<KestException::Exception>(e.Clone());
    } catch (KestException::Exception& e) {
        ADD_FAILURE() << "another exception was thrown: " << e.ToString();
    }
    return nullptr;
}

inline std::wstring ClassOf(const KestException::Exception* e)
{
    return e ? e->GetTypeRecord().className : L"<none>";
}

// Records what is reported through the process reporter while it lives.
class CapturingReporter : public KestException::ExceptionReporter
{
public:
    struct Report
    {
        std::wstring className;
        std::wstring message;
        std::wstring causeClass;
        std::wstring text;
    };

    CapturingReporter() : m_previous(KestException::GetProcessReporter()) { KestException::SetProcessReporter(this); }
    ~CapturingReporter() { KestException::SetProcessReporter(m_previous); }
    CapturingReporter(const CapturingReporter&) = delete;
    CapturingReporter& operator=(const CapturingReporter&) = delete;

    void LogException(KestException::Exception& e, const wchar_t* text) override
    {
        Report r;
        r.className = e.GetTypeRecord().className;
        r.message = e.GetMessage();
        r.causeClass = ClassOf(e.GetCause());
        r.text = text ? text : L"";
        reports.push_back(r);
    }

    std::vector<Report> reports;

private:
    KestException::ExceptionReporter* m_previous;
};

} // namespace fstest
