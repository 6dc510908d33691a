// Library messages, the enabled message levels and the debug log.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <set>

namespace {

// Decides which message levels are on and appends the enabled messages to a log file that
// processes share under a named mutex. SvcLogMessage asks SvcIsMessageLevelEnabled, which answers
// from a per-process set of levels and rereads the system profile only when that set is out of
// date. Freshness rests on a counter bumped by writes in this process and on the file's existence,
// time and size, which also reveal writes from elsewhere. SvcGetDebugSettings fills the same set
// from a profile the caller already has open.
struct MessageEntry
{
    DWORD id;
    const char* text;
};

// Names of system-profile sections and keys that the programs look up by number.
const MessageEntry kMessages[] = {
    {0x10011, "DebugLevels"},  // section: one "debug.<n>" dword per enabled message level
    {0x10012, "Debug"},        // section of the debug options
    {0x10014, "DebugMode"},    // yes/no: the engine's debug switch
    {0x10015, "Timeout"},      // dword: the engine's time-out in milliseconds (0xFFFFFFFF unlimited)
};

const wchar_t kLogName[] = L"syslog.txt";
const DWORD kLogRotateSize = 8 * 1024 * 1024;

// Bumped by every write of the system profile in this process (without a lock: the writer holds
// the profile's file mutex, which a reader of the levels may be waiting for).
volatile LONG g_generation = 0;

// The cached levels with everything needed to tell whether they still hold. The fields after the
// lock are read and replaced together under it, so a set of levels is never paired with the stamp
// of another read.
struct DebugState
{
    DebugState() : loaded(false), generation(0), existed(false), size(0)
    {
        InitializeCriticalSection(&lock);
        stamp.dwLowDateTime = stamp.dwHighDateTime = 0;
    }
    ~DebugState() { DeleteCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    bool loaded;
    LONG generation;
    std::wstring path;  // the system profile the levels came from
    bool existed;
    FILETIME stamp;
    DWORD size;
    std::set<DWORD> levels;
};

DebugState& State()
{
    static DebugState state;
    return state;
}

struct FileStamp
{
    bool exists;
    FILETIME time;
    DWORD size;
};

// A missing file or an empty path gives exists = false with zero time and size, so a profile that
// appears or disappears changes the stamp just as an edit does.
FileStamp StampOf(const std::wstring& path)
{
    FileStamp stamp = {false, {0, 0}, 0};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!path.empty() && GetFileAttributesExW(vyxsup::LongForm(path).c_str(), GetFileExInfoStandard, &data)) {
        stamp.exists = true;
        stamp.time = data.ftLastWriteTime;
        stamp.size = data.nFileSizeLow;
    }
    return stamp;
}

bool Fresh(const DebugState& s, const std::wstring& path, const FileStamp& now)
{
    return s.loaded && s.generation == g_generation && s.path == path && s.existed == now.exists && s.size == now.size &&
           s.stamp.dwLowDateTime == now.time.dwLowDateTime && s.stamp.dwHighDateTime == now.time.dwHighDateTime;
}

DWORD ReadLevels(HSVCPROFILE profile, std::set<DWORD>& levels)
{
    char section[64];
    DWORD rc = SvcGetMessage(0x10011, section);
    if (rc != ERROR_SUCCESS)
        return rc;
    levels.clear();
    char key[256];
    char value[64];
    for (rc = SvcGetFirstProfileKeyEx(profile, section, sizeof(key), key, sizeof(value), value);
         rc == ERROR_SUCCESS; rc = SvcGetNextProfileKeyEx(profile, sizeof(key), key, sizeof(value), value)) {
        // Only the value counts; what follows "debug." in the key is not looked at. "debug.1" with
        // the value "0x20" enables level 32, not level 1.
        if (_strnicmp(key, "debug.", 6) != 0)
            continue;
        char* end = NULL;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "010" is level 8. The
        // test of end drops an empty value and one with trailing text, such as "5x", without
        // failing the whole read.
        const unsigned long level = strtoul(value, &end, 0);
        if (end != value && *end == '\0')
            levels.insert(static_cast<DWORD>(level));
    }
    // Running out of keys is the normal end of the loop. Another code, such as a key or value too
    // long for the buffers, is passed on, with the levels found so far left in the set.
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

void Store(DebugState& s, LONG generation, const std::wstring& path, const FileStamp& stamp,
           const std::set<DWORD>& levels)
{
    s.loaded = true;
    s.generation = generation;
    s.path = path;
    s.existed = stamp.exists;
    s.stamp = stamp.time;
    s.size = stamp.size;
    s.levels = levels;
}

} // namespace

namespace vyxsup {

void InvalidateDebugSettings()
{
    InterlockedIncrement(&g_generation);
}

} // namespace vyxsup

DWORD SvcGetMessage(DWORD id, char* out, DWORD size)
{
    for (const MessageEntry& entry : kMessages)
        if (entry.id == id)
            return vyxsup::CopyOut(entry.text, out, size);
    return ERROR_MR_MID_NOT_FOUND;
}

DWORD SvcGetDebugSettings(HSVCPROFILE systemProfile)
{
    // Taken before the read: if a write bumps the counter meanwhile, the older number is stored
    // and the next Fresh test fails, which forces a new read. Taking it afterwards would mark old
    // levels as current.
    const LONG generation = g_generation;
    std::set<DWORD> levels;
    const DWORD rc = ReadLevels(systemProfile, levels);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::wstring path = vyxsup::SystemProfilePath();
    const FileStamp stamp = StampOf(path);
    DebugState& s = State();
    EnterCriticalSection(&s.lock);
    Store(s, generation, path, stamp, levels);
    LeaveCriticalSection(&s.lock);
    return ERROR_SUCCESS;
}

BOOL SvcIsMessageLevelEnabled(DWORD level)
{
    // Level 0 is on without any look at the profile, so such messages are logged even when the
    // profile can't be opened.
    if (level == 0)
        return TRUE;
    const LONG generation = g_generation;
    const std::wstring path = vyxsup::SystemProfilePath();
    const FileStamp stamp = StampOf(path);
    DebugState& s = State();
    EnterCriticalSection(&s.lock);
    if (!Fresh(s, path, stamp)) {
        std::set<DWORD> levels;
        HSVCPROFILE profile = NULL;
        if (SvcAllocateSystemProfile(&profile) == ERROR_SUCCESS) {
            ReadLevels(profile, levels);
            SvcReleaseSystemProfile(profile);
        }
        // Stored even when the profile could not be opened. The empty set then counts as fresh, so
        // the open is not tried again for each message until the counter, path or stamp changes.
        Store(s, generation, path, stamp, levels);
    }
    const BOOL enabled = s.levels.count(level) != 0;
    LeaveCriticalSection(&s.lock);
    return enabled;
}

DWORD SvcLogMessage(DWORD level, const char* format, ...)
{
    if (!format)
        return ERROR_INVALID_PARAMETER;
    if (!SvcIsMessageLevelEnabled(level))
        return ERROR_SUCCESS;

    std::string text;
    va_list args;
    va_start(args, format);
    const bool formatted = vyxsup::FormatText(text, format, args);
    va_end(args);
    if (!formatted)
        return ERROR_INVALID_PARAMETER;
    // The caller's own line ends are dropped so that each message ends in exactly one CR LF,
    // whether or not the format had one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();

    SYSTEMTIME now;
    GetLocalTime(&now);
    char head[96];
    _snprintf(head, sizeof(head), "%04u-%02u-%02u %02u:%02u:%02u.%03u %5lu:%-5lu L%-2lu ", now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
              static_cast<unsigned long>(GetCurrentProcessId()), static_cast<unsigned long>(GetCurrentThreadId()),
              static_cast<unsigned long>(level));
    // _snprintf writes no terminator when the text fills the buffer, so the last byte is set by
    // hand before head is used as a string.
    head[sizeof(head) - 1] = '\0';
    const std::string line = head + text + "\r\n";

    std::wstring folder;
    DWORD rc = vyxsup::FolderPath(SVC_FOLDER_DEBUG, folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = vyxsup::CreateFolderTree(folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::wstring path = folder + L"\\" + kLogName;
    const std::wstring ioPath = vyxsup::LongForm(path);

    HANDLE mutex = vyxsup::OpenFileMutex(path);
    if (!mutex)
        return GetLastError();
    rc = vyxsup::LockNamedMutex(mutex, vyxsup::kFileLockTimeoutMs);
    if (rc == ERROR_SUCCESS) {
        // The size is tested under the mutex and before the file is opened, so two writers can't
        // both rotate. The line that crosses 8 MiB still goes into the current file, and the next
        // message moves it to ".old", replacing the previous one. If the move fails, logging goes
        // on in the same file.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(ioPath.c_str(), GetFileExInfoStandard, &data) &&
            (data.nFileSizeHigh || data.nFileSizeLow > kLogRotateSize))
            MoveFileExW(ioPath.c_str(), (ioPath + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
        HANDLE file = CreateFileW(ioPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            rc = GetLastError();
        } else {
            DWORD written = 0;
            if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, NULL))
                rc = GetLastError();
            CloseHandle(file);
        }
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    return rc;
}
