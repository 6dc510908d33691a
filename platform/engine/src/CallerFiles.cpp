// Files opened on a caller's behalf: canonical paths, the caller's rights, no device, no link.
#include "CallerFiles.h"
#include "EngineText.h"
#include "VyxCallerFiles.h"
#include "Vyxw32sup.h"

#include <objbase.h>
#include <rpc.h>
#include <sddl.h>
#include <vector>

namespace {

thread_local int t_clientCalls = 0;

// How long the name of an open file is given to settle before a second look (CheckOpenedFile).
const DWORD kFinalNameSettleMs = 1100;

// The most folders a CCheckedFolders keeps.
const size_t kCheckedFoldersKept = 4096;

// How long a CCallerFileNotes keeps the log's answer.
const DWORD kCallerNotesFreshMs = 1000;

bool DriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether the n characters at part may be a device's name: every device name has a stem of 3,
// 4, 6 or 7 letters (the part before the first dot, its blanks at the end dropped), so any other
// part is none without a closer look (ReservedName).
bool MayNameDevice(const wchar_t* part, size_t n)
{
    size_t stem = 0;
    while (stem < n && part[stem] != L'.')
        ++stem;
    while (stem > 0 && part[stem - 1] == L' ')
        --stem;
    return stem == 3 || stem == 4 || stem == 6 || stem == 7;
}

// A name Windows reads as a device, whatever follows its stem ("COM1", "nul.txt", "CON .x").
bool ReservedName(const std::wstring& part)
{
    if (vyxeng::IsReservedDeviceName(part))
        return true;
    size_t stem = part.find(L'.');
    std::wstring base = part.substr(0, stem);
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    if (_wcsicmp(base.c_str(), L"CLOCK$") == 0)
        return true;
    // COM and LPT with a superscript digit are devices too.
    return base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
           (base[3] == L'\x00B9' || base[3] == L'\x00B2' || base[3] == L'\x00B3');
}

// The checks of one part of a path, the n characters at part.
DWORD CheckPart(const wchar_t* part, size_t n)
{
    if (n == 0 || (part[0] == L'.' && (n == 1 || (n == 2 && part[1] == L'.'))))
        return JBR_E_PATH_REFUSED;
    for (size_t i = 0; i < n; ++i)
        if (part[i] < 0x20 || wcschr(L"<>:\"|?*", part[i]))
            return JBR_E_PATH_REFUSED;  // a colon here names a stream
    if (part[n - 1] == L'.' || part[n - 1] == L' ')
        return JBR_E_PATH_REFUSED;  // Windows drops them: the name would mean another file
    if (MayNameDevice(part, n) && ReservedName(std::wstring(part, n)))
        return JBR_E_PATH_REFUSED;
    return ERROR_SUCCESS;
}

DWORD CheckPart(const std::wstring& part)
{
    return CheckPart(part.data(), part.size());
}

// The account and kind of the token the thread works with, for the debug line.
std::string TokenText()
{
    HANDLE token = NULL;
    bool thread = true;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        thread = false;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return "no token";
    }
    std::string text = thread ? "the client's rights (impersonation" : "the process's rights (primary";
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    DWORD size = 0;
    if (thread && GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof(level), &size))
        text += " level " + std::to_string(static_cast<int>(level));
    text += " token";
    std::vector<BYTE> user(512);
    if (GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size)) {
        LPSTR sid = NULL;
        if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            text += std::string(", user ") + sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text + ")";
}

} // namespace

JbrClientCall::JbrClientCall()
{
    ++t_clientCalls;
}

JbrClientCall::~JbrClientCall()
{
    --t_clientCalls;
}

namespace vyxeng {

bool ServesClientCall()
{
    return t_clientCalls > 0;
}

DWORD CanonicalCallerPath(const std::wstring& path, std::wstring& full)
{
    full.clear();
    if (path.empty() || path.size() > 32000)
        return JBR_E_PATH_REFUSED;
    std::wstring p = path;
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    std::wstring head;  // "X:" or "\\server\share"
    size_t rest = 0;
    if (p.compare(0, 4, L"\\\\?\\") == 0) {
        // The long form of a drive or UNC path is the same path: checked as its plain form.
        if (p.size() >= 7 && DriveLetter(p[4]) && p[5] == L':' && p[6] == L'\\')
            p = p.substr(4);
        else if (_wcsnicmp(p.c_str() + 4, L"UNC\\", 4) == 0)
            p = L"\\\\" + p.substr(8);
        else
            return JBR_E_PATH_REFUSED;  // volumes, GLOBALROOT and other object names
    }
    if (p.size() >= 3 && DriveLetter(p[0]) && p[1] == L':' && p[2] == L'\\') {
        head = std::wstring(1, static_cast<wchar_t>(towupper(p[0]))) + L":";
        rest = 3;
    } else if (p.size() > 2 && p[0] == L'\\' && p[1] == L'\\') {
        if (p[2] == L'.' || p[2] == L'?' || p[2] == L'\\')
            return JBR_E_PATH_REFUSED;  // "\\.\", "\\??\" and the like: the device namespace
        const size_t server = p.find(L'\\', 2);
        if (server == std::wstring::npos)
            return JBR_E_PATH_REFUSED;
        const size_t share = p.find(L'\\', server + 1);
        const std::wstring serverName = p.substr(2, server - 2);
        const std::wstring shareName = p.substr(server + 1, share == std::wstring::npos ? std::wstring::npos : share - server - 1);
        if (CheckPart(serverName) != ERROR_SUCCESS || CheckPart(shareName) != ERROR_SUCCESS)
            return JBR_E_PATH_REFUSED;
        head = L"\\\\" + serverName + L"\\" + shareName;
        rest = share == std::wstring::npos ? p.size() : share + 1;
    } else {
        return JBR_E_PATH_REFUSED;  // relative, drive-relative ("C:x") or rooted ("\x")
    }
    full.reserve(head.size() + p.size() - rest + 1);
    full = head;
    size_t at = rest;
    while (at < p.size()) {
        size_t end = p.find(L'\\', at);
        if (end == std::wstring::npos)
            end = p.size();
        if (end == at && end == p.size())
            break;  // one separator at the end
        if (CheckPart(p.data() + at, end - at) != ERROR_SUCCESS) {
            full.clear();
            return JBR_E_PATH_REFUSED;
        }
        full += L'\\';
        full.append(p, at, end - at);
        at = end + 1;
    }
    if (full.size() == 2)
        full += L"\\";  // the root of a drive
    return ERROR_SUCCESS;
}

bool CCheckedFolders::Has(const std::wstring& folder) const
{
    return m_folders.count(folder) != 0;
}

void CCheckedFolders::Add(const std::wstring& folder)
{
    if (m_folders.size() >= kCheckedFoldersKept)
        m_folders.clear();  // a walk goes folder by folder: the recent ones are the ones asked for again
    m_folders.insert(folder);
}

bool CCallerFileNotes::Enabled()
{
    const DWORD now = GetTickCount();
    if (!m_asked || now - m_askedAt >= kCallerNotesFreshMs) {
        m_enabled = SvcIsMessageLevelEnabled(kCallerFilesLogLevel) != FALSE;
        m_asked = true;
        m_askedAt = now;
    }
    return m_enabled;
}

DWORD CheckNoLinkOnTheWay(const std::wstring& full, CCheckedFolders* checked)
{
    const size_t top = IsNetworkPath(full) ? full.find(L'\\', full.find(L'\\', 2) + 1) : 2;
    const size_t last = full.find_last_of(L'\\');
    const bool below = top != std::wstring::npos && last != std::wstring::npos && last > top;
    const std::wstring folder = below ? full.substr(0, last) : std::wstring();
    size_t at = top;
    if (checked && below && checked->Has(folder))
        at = last;  // its folder was found clear: only the last part is new
    bool folderClear = false;
    // Every existing part below the drive or share (below the folder found clear before, when
    // there is one), from the top down.
    while (at != std::wstring::npos && at < full.size()) {
        const size_t end = full.find(L'\\', at + 1);
        const std::wstring prefix = full.substr(0, end);
        if (prefix.size() > 3) {
            const DWORD a = GetFileAttributesW(LongPath(prefix).c_str());
            if (a == INVALID_FILE_ATTRIBUTES)
                break;  // nothing below it exists yet
            if (a & FILE_ATTRIBUTE_REPARSE_POINT)
                return JBR_E_PATH_REFUSED;
        }
        if (end == last)
            folderClear = true;
        at = end;
    }
    if (checked && folderClear)
        checked->Add(folder);
    return ERROR_SUCCESS;
}

DWORD CheckOpenedFile(HANDLE file, const std::wstring& full)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return JBR_E_PATH_REFUSED;
    // (The attributes alone: GetFileInformationByHandle also asks for the volume, which costs
    // Wine a millisecond and more per call.)
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    DWORD attributes = 0;
    if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof(tag))) {
        attributes = tag.FileAttributes;
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info))
            attributes = info.dwFileAttributes;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return JBR_E_PATH_REFUSED;
    // The file opened must be the one the path names: a link on the way leads elsewhere.
    const std::wstring wanted = LongPath(full);
    std::wstring wantedLong;  // the long form of the path, asked for only when the names differ
    bool askedLong = false;
    auto same = [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
    };
    std::vector<wchar_t> final(MAX_PATH + 64);
    for (int ask = 0; ask < 2; ++ask) {
        if (ask > 0) {
            // The system's name for an open file can be worked out from the drives as they were a
            // moment ago (Wine keeps its drive roots for up to a second): a drive mapped or removed
            // just then, or a folder that took over a removed one's place on the disk, gives the
            // file another drive's name. Asked once more after that moment, before it is refused.
            Sleep(kFinalNameSettleMs);
        }
        DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n >= final.size() && n < 32768) {
            final.resize(n + 1);
            n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        if (n == 0 || n >= final.size())
            return ERROR_SUCCESS;  // the system cannot say (a share of some servers): the checks before stand
        const std::wstring opened(final.data(), n);
        if (same(opened, wanted))
            return ERROR_SUCCESS;
        // A short (8.3) spelling of the same file is no link.
        if (!askedLong) {
            askedLong = true;
            std::vector<wchar_t> longer(32768);
            const DWORD m = GetLongPathNameW(wanted.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
            wantedLong = m > 0 && m < longer.size() ? std::wstring(longer.data(), m) : wanted;
        }
        if (same(opened, wantedLong))
            return ERROR_SUCCESS;
    }
    return JBR_E_PATH_REFUSED;
}

DWORD CheckedCallerPath(const std::wstring& path, std::wstring& full, CCheckedFolders* checked)
{
    const DWORD rc = CanonicalCallerPath(path, full);
    return rc == ERROR_SUCCESS ? CheckNoLinkOnTheWay(full, checked) : rc;
}

DWORD OpenCallerFileForReading(const std::wstring& path, HANDLE& file, CCheckedFolders* checked, CCallerFileNotes* notes)
{
    file = INVALID_HANDLE_VALUE;
    std::wstring full;
    DWORD rc = CheckedCallerPath(path, full, checked);
    if (rc != ERROR_SUCCESS)
        return rc;
    HANDLE f = CreateFileW(LongPath(full).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME)
            return JBR_E_UNKNOWN_OBJECT;
        if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
            return JBR_E_BUSY;
        if (e == ERROR_ACCESS_DENIED || e == ERROR_BAD_IMPERSONATION_LEVEL)
            return JBR_E_ACCESS_DENIED;
        return JBR_E_IO;
    }
    rc = CheckOpenedFile(f, full);
    if (rc != ERROR_SUCCESS) {
        CloseHandle(f);
        return rc;
    }
    if (!notes || notes->Enabled())
        CCallerRights::NoteOpened(L"read", full);
    file = f;
    return ERROR_SUCCESS;
}

CCallerRights::CCallerRights()
    : m_result(ERROR_SUCCESS), m_marked(ServesClientCall()), m_impersonating(false), m_throughRpc(false)
{
    m_result = Take();
}

CCallerRights::~CCallerRights()
{
    Revert();
}

DWORD CCallerRights::Take()
{
    if (!m_marked || m_impersonating)
        return ERROR_SUCCESS;
    const HRESULT hr = CoImpersonateClient();
    if (SUCCEEDED(hr)) {
        m_impersonating = true;
        m_throughRpc = false;
        return ERROR_SUCCESS;
    }
    // Wine's COM keeps no call context for a call from another process (RPC_E_CALL_COMPLETE
    // inside the call); the call's RPC binding, which COM runs on, names the same client.
    if (hr == RPC_E_CALL_COMPLETE && RpcImpersonateClient(NULL) == RPC_S_OK) {
        m_impersonating = true;
        m_throughRpc = true;
        return ERROR_SUCCESS;
    }
    return JBR_E_ACCESS_DENIED;
}

void CCallerRights::Revert()
{
    if (m_impersonating) {
        if (m_throughRpc)
            RpcRevertToSelf();
        else
            CoRevertToSelf();
        m_impersonating = false;
    }
}

DWORD CCallerRights::Resume()
{
    m_result = Take();
    return m_result;
}

void CCallerRights::NoteOpened(const wchar_t* what, const std::wstring& full)
{
    if (!SvcIsMessageLevelEnabled(kCallerFilesLogLevel))
        return;
    SvcLogMessage(kCallerFilesLogLevel, "Caller's file %s for %s with %s", ToUtf8(full).c_str(), ToUtf8(what).c_str(),
                  TokenText().c_str());
}

} // namespace vyxeng

namespace vyxeng {

DWORD CreateCallerFile(const std::wstring& full, HANDLE& file)
{
    file = INVALID_HANDLE_VALUE;
    DWORD rc = CheckNoLinkOnTheWay(full);
    if (rc != ERROR_SUCCESS)
        return rc;
    HANDLE f = CreateFileW(LongPath(full).c_str(), GENERIC_WRITE | DELETE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_ACCESS_DENIED || e == ERROR_BAD_IMPERSONATION_LEVEL)
            return JBR_E_ACCESS_DENIED;
        if (e == ERROR_PATH_NOT_FOUND)
            return JBR_E_FOLDER_NOT_FOUND;
        if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
            return JBR_E_BUSY;
        return JBR_E_IO;
    }
    rc = CheckOpenedFile(f, full);
    if (rc != ERROR_SUCCESS) {
        // Made somewhere else than named: it goes again, through the handle.
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(f, FileDispositionInfo, &gone, sizeof(gone));
        CloseHandle(f);
        return rc;
    }
    CCallerRights::NoteOpened(L"write", full);
    file = f;
    return ERROR_SUCCESS;
}

DWORD CopyFileContents(HANDLE from, HANDLE to, LONGLONG* size)
{
    std::vector<char> buffer(1 << 20);
    LONGLONG total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL))
            return JBR_E_IO;
        if (got == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(to, buffer.data(), got, &put, NULL) || put != got)
            return JBR_E_IO;
        total += got;
    }
    if (size)
        *size = total;
    return ERROR_SUCCESS;
}

} // namespace vyxeng
