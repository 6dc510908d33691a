// INI profiles shared by several processes.
//
// Every call takes the file's machine-wide mutex, reads the file as it is on disk now (the parsed
// text is kept while the file stays the same file of the same size and time), and a change writes
// the whole file to a temporary file beside it, flushes it and moves it over the old one. A crash
// at any point leaves either the old or the new file, never a part of one.
#include "Vyxw32sup.h"
#include "IniText.h"
#include "Protect.h"
#include "SupportInternal.h"

#include <algorithm>
#include <memory>
#include <vector>

// Reads and changes INI values through handles that each keep a parsed copy of their file. Readers
// go through ReadProfile and changes through ChangeProfile; both check the handle, take the file's
// mutex with FileLock and call Load, which parses again only when the file differs from the cached
// one. A change edits a copy and hands its bytes to Save. Between SvcBeginProfileUpdate and the
// matching SvcEndProfileUpdate the thread keeps the mutex, edits go straight to the cached text,
// and the outermost end saves once. Typed getters and setters convert to and from the stored
// strings on top of GetValue and PutValue.
struct SvcProfile_
{
    std::wstring path;    // full path
    std::wstring ioPath;  // its long form, for the file functions
    HANDLE mutex;
    bool readOnly;
    bool system;

    // The parsed file and what identifies the file it came from.
    bool cached;
    bool cachedExists;
    BY_HANDLE_FILE_INFORMATION identity;
    vyxsup::IniText text;

    // Key enumeration.
    vyxsup::IniText::KeyList keys;
    // Index into keys of the entry to hand out next. The list is a copy taken by
    // SvcGetFirstProfileKeyEx, so later changes to the file do not disturb a running enumeration.
    size_t nextKey;

    // An update (SvcBeginProfileUpdate): the mutex stays taken by one thread and writes go to
    // text only, until the outermost end writes the file once.
    unsigned updateDepth;
    DWORD updateThread;
    bool updateDirty;
    // Set by an end at any depth that asks not to write; it then cancels the whole update, and
    // only the next outermost begin clears it.
    bool updateDiscard;
    bool updateExisted;
    std::string updateOriginal;
};

namespace {

using vyxsup::IniText;

const DWORD kMaxProfileSize = 64 * 1024 * 1024;
const DWORD kRetryPauseMs = 20;
const int kRetries = 100;  // about two seconds for another program to let go of the file

SvcProfileReplaceHook g_replaceHook = NULL;

bool IsTransientShareError(DWORD rc)
{
    return rc == ERROR_SHARING_VIOLATION || rc == ERROR_LOCK_VIOLATION || rc == ERROR_ACCESS_DENIED;
}

// Volume and file index tell one file from another, which matters because Save replaces the file
// instead of rewriting it. Size and write time catch edits made in place.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow &&
           a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
           a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// Brings the profile's parsed text up to date with the file. Caller holds the file mutex.
DWORD Load(SvcProfile_* p)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD rc = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        file = CreateFileW(p->ioPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE)
            break;
        rc = GetLastError();
        // A missing file or folder counts as an empty profile, not an error, so a first write can
        // create it. cachedExists = false makes the next Load look at the disk again.
        if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
            p->text.Parse(std::string());
            p->cached = true;
            p->cachedExists = false;
            return ERROR_SUCCESS;
        }
        if (rc != ERROR_SHARING_VIOLATION && rc != ERROR_LOCK_VIOLATION)
            return rc;
        Sleep(kRetryPauseMs);
    }
    if (file == INVALID_HANDLE_VALUE)
        return rc;

    BY_HANDLE_FILE_INFORMATION info;
    // The identity is taken from the open handle, not from the path, so it belongs to the same
    // file as the bytes read below even if the path is replaced meanwhile.
    if (!GetFileInformationByHandle(file, &info)) {
        rc = GetLastError();
        CloseHandle(file);
        return rc;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        CloseHandle(file);
        return ERROR_ACCESS_DENIED;
    }
    if (p->cached && p->cachedExists && SameFile(info, p->identity)) {
        CloseHandle(file);
        return ERROR_SUCCESS;
    }
    // Checked before the buffer is allocated, so a huge file can't exhaust memory. With the high
    // part zero, the low part is the whole size.
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxProfileSize) {
        CloseHandle(file);
        return ERROR_FILE_TOO_LARGE;
    }
    std::string bytes(info.nFileSizeLow, '\0');
    DWORD total = 0;
    while (total < info.nFileSizeLow) {
        DWORD got = 0;
        if (!ReadFile(file, &bytes[total], info.nFileSizeLow - total, &got, NULL)) {
            rc = GetLastError();
            CloseHandle(file);
            return rc;
        }
        if (got == 0)
            break;
        total += got;
    }
    CloseHandle(file);
    // A file that shrank after its size was taken ends the loop early, and the unused zero bytes
    // must go before parsing.
    bytes.resize(total);
    p->text.Parse(bytes);
    p->identity = info;
    p->cached = true;
    p->cachedExists = true;
    return ERROR_SUCCESS;
}

DWORD WriteAll(HANDLE file, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        // At most 1 MiB goes into one call, which also keeps the size_t remainder within a DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file, bytes.data() + done, chunk, &put, NULL))
            return GetLastError();
        done += put;
    }
    // Flushed before Save renames the file, so that the new name does not come to stand for
    // content still held in the system's cache.
    return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

// Writes the new content to the temporary file and moves it over the profile. Caller holds the mutex.
DWORD Save(SvcProfile_* p, const std::string& bytes)
{
    // Dropped first, so that the next call reads the file again whichever way this one ends. The
    // cached text is still the old one here, as ChangeProfile edits a copy.
    p->cached = false;
    DWORD rc = vyxsup::CreateFolderTree(vyxsup::ParentFolder(p->path));
    if (rc != ERROR_SUCCESS)
        return rc;
    const DWORD attributes = GetFileAttributesW(p->ioPath.c_str());
    // Replacing a read-only file or a folder fails with ERROR_ACCESS_DENIED, which the loop below
    // takes for a passing condition. Testing it here gives the answer at once instead of after all
    // the retries.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return ERROR_ACCESS_DENIED;

    // Only the holder of the file's mutex writes this name, so one left behind by a crash is
    // simply overwritten.
    const std::wstring temp = p->ioPath + vyxsup::kProfileTempSuffix;
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    rc = WriteAll(file, bytes);
    // Must come before the move: the handle was opened without sharing, so the file can't be
    // renamed while it is open.
    CloseHandle(file);
    if (rc != ERROR_SUCCESS) {
        DeleteFileW(temp.c_str());
        return rc;
    }
    if (g_replaceHook)
        g_replaceHook(temp.c_str(), p->path.c_str());
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        if (MoveFileExW(temp.c_str(), p->ioPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // Only after a successful move, since only then do the debug levels have new content
            // to read.
            if (p->system)
                vyxsup::InvalidateDebugSettings();
            return ERROR_SUCCESS;
        }
        rc = GetLastError();
        if (!IsTransientShareError(rc))
            break;
        Sleep(kRetryPauseMs);  // someone outside the library has the profile open
    }
    DeleteFileW(temp.c_str());
    return rc;
}

// The file's mutex for one call. A thread inside its own update holds it already and takes it
// no second time (each take and release is a round trip to the system).
class FileLock
{
public:
    // The initialisers run in the order the members are declared, so m_held is known before m_rc
    // decides whether to wait for the mutex.
    explicit FileLock(SvcProfile_* p)
        : m_mutex(p->mutex), m_held(p->updateDepth && p->updateThread == GetCurrentThreadId()),
          m_rc(m_held ? ERROR_SUCCESS : vyxsup::LockNamedMutex(p->mutex, vyxsup::kFileLockTimeoutMs))
    {
    }
    ~FileLock()
    {
        // Releases only what this object took. A failed wait owns nothing, and inside an update
        // the mutex belongs to the update until its end.
        if (m_rc == ERROR_SUCCESS && !m_held)
            ReleaseMutex(m_mutex);
    }
    DWORD Result() const { return m_rc; }

private:
    HANDLE m_mutex;
    bool m_held;
    DWORD m_rc;
};

SvcProfile_* Checked(HSVCPROFILE profile)
{
    return vyxsup::IsHandle(profile, vyxsup::KindProfile) ? profile : NULL;
}

// Runs a reader over the current text of the file.
template <class Reader>
DWORD ReadProfile(HSVCPROFILE profile, Reader reader)
{
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    FileLock lock(p);
    if (lock.Result() != ERROR_SUCCESS)
        return lock.Result();
    if (!p->updateDepth) {  // in an update (of this thread: it holds the mutex) text is current
        const DWORD rc = Load(p);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return reader(static_cast<const IniText&>(p->text));
}

// Applies a change (which answers whether it changed anything) and writes the file when it did.
template <class Change>
DWORD ChangeProfile(HSVCPROFILE profile, Change change)
{
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    if (p->readOnly)
        return ERROR_ACCESS_DENIED;
    FileLock lock(p);
    if (lock.Result() != ERROR_SUCCESS)
        return lock.Result();
    if (p->updateDepth) {
        // Edits the cached text in place, so later reads by this thread within the update see the
        // change although the disk does not have it yet.
        if (change(p->text))
            p->updateDirty = true;
        return ERROR_SUCCESS;
    }
    DWORD rc = Load(p);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A copy, so that p->text still matches the file on disk if nothing is written after all.
    IniText edited = p->text;
    if (!change(edited))
        return ERROR_SUCCESS;
    const std::string bytes = edited.Serialize();
    // Both sides are serialized, so a file that differs only in encoding, say UTF-16, is not
    // rewritten for that alone. When no file exists the text is saved even if it comes out empty.
    if (p->cachedExists && bytes == p->text.Serialize())
        return ERROR_SUCCESS;  // the file already says this
    return Save(p, bytes);
}

DWORD PutValue(HSVCPROFILE profile, const char* section, const char* key, const std::string& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    const std::string s(section), k(key);
    if (!IniText::IsValidSection(s) || !IniText::IsValidKey(k) || !IniText::IsValidValue(value))
        return ERROR_INVALID_PARAMETER;
    return ChangeProfile(profile, [&](IniText& text) {
        std::string old;
        // Reporting no change for an equal value spares the write, and inside an update it leaves
        // updateDirty alone.
        if (text.Get(s, k, old) && old == value)
            return false;
        text.Put(s, k, value);
        return true;
    });
}

// The stored text of a key; false (with success) when the key is absent.
DWORD GetValue(HSVCPROFILE profile, const char* section, const char* key, std::string& value, bool& found)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    found = false;
    return ReadProfile(profile, [&](const IniText& text) {
        found = text.Get(section, key, value);
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Accepts an optional sign and decimal or 0x digits, with blanks around them. On failure value is
// left as it was. Unlike the parsing of debug levels, a leading zero does not mean octal: "010" is
// 10.
bool ParseDword(const std::string& stored, DWORD& value)
{
    const std::string text = TrimBlanks(stored);
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    unsigned base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays in base 10 and fails at the
    // 'x'.
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    unsigned long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        v = v * base + d;
        // Tested after each digit, so v is at most 0xFFFFFFFF before the next step and the 64-bit
        // product can't overflow. "4294967295" passes and "4294967296" fails.
        if (v > 0xFFFFFFFFULL)
            return false;
    }
    if (negative) {
        // Negative numbers reach down to -2147483648, the lowest 32-bit signed value. "-1" is
        // returned as 0xFFFFFFFF.
        if (v > 0x80000000ULL)
            return false;
        value = static_cast<DWORD>(0 - static_cast<DWORD>(v));
    } else {
        value = static_cast<DWORD>(v);
    }
    return true;
}

bool ParseYesNo(const std::string& stored, BOOL& value)
{
    const std::string text = TrimBlanks(stored);
    static const char* const yes[] = {"yes", "true", "on", "1"};
    static const char* const no[] = {"no", "false", "off", "0"};
    for (const char* word : yes)
        if (vyxsup::EqualNoCase(text, word)) {
            value = TRUE;
            return true;
        }
    for (const char* word : no)
        if (vyxsup::EqualNoCase(text, word)) {
            value = FALSE;
            return true;
        }
    return false;
}

// Keeps a profile name to a single file in its folder: separators, a drive or stream colon,
// wildcards and the two dot names are refused. Bytes from 0x80 up pass, as they are parts of UTF-8
// characters.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

DWORD OpenProfile(const std::wstring& fullPath, bool readOnly, bool mustExist, bool system, HSVCPROFILE* out)
{
    if (fullPath.empty())
        return ERROR_BAD_PATHNAME;
    const wchar_t last = fullPath[fullPath.size() - 1];
    // A path that ends in a separator names a folder, not a file.
    if (last == L'\\' || last == L'/')
        return ERROR_INVALID_NAME;
    // Owned by the unique_ptr until the handle is registered, so each early return below frees it.
    std::unique_ptr<SvcProfile_> p(new SvcProfile_());
    p->path = fullPath;
    p->ioPath = vyxsup::LongForm(fullPath);
    p->readOnly = readOnly;
    p->system = system;
    p->cached = false;
    p->cachedExists = false;
    p->nextKey = 0;
    p->updateDepth = 0;
    p->updateThread = 0;
    p->updateDirty = false;
    p->updateDiscard = false;
    p->updateExisted = false;
    memset(&p->identity, 0, sizeof(p->identity));
    if (mustExist) {
        const DWORD attributes = GetFileAttributesW(p->ioPath.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return GetLastError() == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return ERROR_ACCESS_DENIED;
    }
    p->mutex = vyxsup::OpenFileMutex(fullPath);
    if (!p->mutex)
        return GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
    *out = p.get();
    vyxsup::RegisterHandle(p.release(), vyxsup::KindProfile);
    return ERROR_SUCCESS;
}

DWORD NextKey(SvcProfile_* p, DWORD keySize, char* key, DWORD valueSize, char* value)
{
    if (!key || !value)
        return ERROR_INVALID_PARAMETER;
    if (p->nextKey >= p->keys.size())
        return ERROR_NO_MORE_ITEMS;
    const IniText::KeyList::value_type& entry = p->keys[p->nextKey];
    // Checked for both buffers before either is filled. nextKey does not move, so the caller can
    // ask again with larger buffers and get the same entry.
    if (entry.first.size() + 1 > keySize || entry.second.size() + 1 > valueSize)
        return ERROR_INSUFFICIENT_BUFFER;
    vyxsup::CopyOut(entry.first, key, keySize);
    vyxsup::CopyOut(entry.second, value, valueSize);
    ++p->nextKey;
    return ERROR_SUCCESS;
}

} // namespace

SvcProfileReplaceHook SvcSetProfileReplaceHook(SvcProfileReplaceHook hook)
{
    SvcProfileReplaceHook previous = g_replaceHook;
    g_replaceHook = hook;
    return previous;
}

DWORD SvcAllocateProfile(DWORD folder, const char* fileName, HSVCPROFILE* out)
{
    if (!fileName || !out)
        return ERROR_INVALID_PARAMETER;
    const std::string name = vyxsup::ExpandMacroText(fileName);
    // Checked after the macros are expanded, since a macro's value could bring in a separator that
    // the name as passed did not show.
    if (!IsPlainFileName(name))
        return ERROR_INVALID_NAME;
    std::wstring path;
    const DWORD rc = vyxsup::FolderPath(folder, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    return OpenProfile(path + L"\\" + vyxsup::Utf8ToWide(name), false, false, false, out);
}

DWORD SvcAllocateProfileEx(DWORD kind, const char* path, DWORD mode, HSVCPROFILE* out)
{
    (void)kind;  // both kinds are plain profiles
    if (!path || !*path || !out)
        return ERROR_INVALID_PARAMETER;
    if (mode != SVC_PROFILE_READ && mode != SVC_PROFILE_READWRITE && mode != SVC_PROFILE_WRITE)
        return ERROR_INVALID_PARAMETER;
    const std::wstring full = vyxsup::FullPath(vyxsup::Utf8ToWide(path));
    const bool read = mode == SVC_PROFILE_READ;
    // Read mode also requires the file to exist. The two writing modes are treated alike: reading
    // stays possible, and a missing file is created by the first change.
    return OpenProfile(full, read, read, false, out);
}

DWORD SvcAllocateSystemProfile(HSVCPROFILE* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    return OpenProfile(vyxsup::SystemProfilePath(), false, false, true, out);
}

DWORD SvcBeginProfileUpdate(HSVCPROFILE profile)
{
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    // Taken on every begin, nested ones too. A Windows mutex counts the takes of its owning
    // thread, and each end gives one back.
    DWORD rc = vyxsup::LockNamedMutex(p->mutex, vyxsup::kFileLockTimeoutMs);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Only the outermost begin loads the file and resets the flags; a nested one must not lose the
    // edits already made. If Load fails the depth stays 0, so no end may follow.
    if (p->updateDepth == 0) {
        rc = Load(p);
        if (rc != ERROR_SUCCESS) {
            ReleaseMutex(p->mutex);
            return rc;
        }
        p->updateThread = GetCurrentThreadId();
        p->updateDirty = false;
        p->updateDiscard = false;
        p->updateExisted = p->cachedExists;
        p->updateOriginal = p->text.Serialize();
    }
    ++p->updateDepth;
    return ERROR_SUCCESS;
}

DWORD SvcEndProfileUpdate(HSVCPROFILE profile, BOOL write)
{
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    // Refuses an end without a begin and one from another thread, which could not release the
    // mutex.
    if (p->updateDepth == 0 || p->updateThread != GetCurrentThreadId())
        return ERROR_NOT_OWNER;
    if (!write)
        p->updateDiscard = true;
    DWORD rc = ERROR_SUCCESS;
    if (--p->updateDepth == 0) {
        if (p->updateDirty && !p->updateDiscard) {
            const std::string bytes = p->text.Serialize();
            // Edits that cancel out, such as a value set and then set back, leave the bytes equal
            // and cause no write. A file that did not exist at the begin is created even then.
            if (!(p->updateExisted && bytes == p->updateOriginal))
                rc = Save(p, bytes);
        }
        // Without this, Load would find the same file identity and keep serving the edited text
        // after a discard.
        p->cached = false;  // read the file again next time (and forget discarded changes)
        p->updateOriginal.clear();
    }
    ReleaseMutex(p->mutex);
    return rc;
}

DWORD SvcReleaseProfile(HSVCPROFILE profile)
{
    SvcProfile_* p = Checked(profile);
    // Ends this thread's open updates first, while the handle is still registered, because
    // SvcEndProfileUpdate checks it. Pending changes are written unless an earlier end had asked
    // to discard them.
    if (p && p->updateDepth && p->updateThread == GetCurrentThreadId()) {
        while (p->updateDepth > 1)
            SvcEndProfileUpdate(profile, TRUE);
        SvcEndProfileUpdate(profile, TRUE);
    }
    if (!vyxsup::UnregisterHandle(profile, vyxsup::KindProfile))
        return ERROR_INVALID_HANDLE;
    CloseHandle(profile->mutex);
    delete profile;
    return ERROR_SUCCESS;
}

DWORD SvcReleaseSystemProfile(HSVCPROFILE profile)
{
    return SvcReleaseProfile(profile);
}

DWORD SvcGetProfileString(HSVCPROFILE profile, const char* section, const char* key,
                          const char* defaultValue, DWORD size, char* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::string value;
    bool found = false;
    const DWORD rc = GetValue(profile, section, key, value, found);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The default stands in only when the key is not found. A failed read is returned as an error
    // and does not fall back to it.
    return vyxsup::CopyOut(found ? value : std::string(defaultValue ? defaultValue : ""), out, size);
}

DWORD SvcPutProfileString(HSVCPROFILE profile, const char* section, const char* key, const char* value)
{
    return PutValue(profile, section, key, value ? value : "");
}

DWORD SvcGetProfileDword(HSVCPROFILE profile, const char* section, const char* key,
                         DWORD defaultValue, DWORD* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    bool found = false;
    const DWORD rc = GetValue(profile, section, key, text, found);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD value = defaultValue;
    // A stored value that is not a number is reported instead of being replaced by the default,
    // and *out is left untouched.
    if (found && !ParseDword(text, value))
        return ERROR_INVALID_DATA;
    *out = value;
    return ERROR_SUCCESS;
}

DWORD SvcPutProfileDword(HSVCPROFILE profile, const char* section, const char* key, DWORD value)
{
    char text[16];
    // Written unsigned, at most ten digits, so 0xFFFFFFFF is stored as "4294967295" and ParseDword
    // reads the same number back.
    _snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(value));
    text[15] = '\0';
    return PutValue(profile, section, key, text);
}

DWORD SvcGetProfileYesNo(HSVCPROFILE profile, const char* section, const char* key,
                         BOOL defaultValue, BOOL* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::string text;
    bool found = false;
    const DWORD rc = GetValue(profile, section, key, text, found);
    if (rc != ERROR_SUCCESS)
        return rc;
    BOOL value = defaultValue;
    if (found && !ParseYesNo(text, value))
        return ERROR_INVALID_DATA;
    *out = value;
    return ERROR_SUCCESS;
}

DWORD SvcPutProfileYesNo(HSVCPROFILE profile, const char* section, const char* key, BOOL value)
{
    return PutValue(profile, section, key, value ? "yes" : "no");
}

DWORD SvcGetProfileEncodedString(HSVCPROFILE profile, const char* section, const char* key,
                                 const char* defaultValue, DWORD size, char* out)
{
    if (!out)
        return ERROR_INVALID_PARAMETER;
    std::string stored;
    bool found = false;
    DWORD rc = GetValue(profile, section, key, stored, found);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The default is copied as plain text and never goes through UnprotectText.
    if (!found)
        return vyxsup::CopyOut(defaultValue ? defaultValue : "", out, size);
    std::string plain;
    rc = vyxsup::UnprotectText(stored, plain);
    if (rc == ERROR_SUCCESS)
        rc = vyxsup::CopyOut(plain, out, size);
    // Reached on failure too, so the deciphered text does not stay in memory when the caller's
    // buffer turns out too small.
    vyxsup::WipeText(plain);
    return rc;
}

DWORD SvcEncodeSecret(const char* plain, DWORD size, char* out)
{
    if (!plain || !out)
        return ERROR_INVALID_PARAMETER;
    std::string text(plain), stored;
    DWORD rc = vyxsup::ProtectText(text, stored);
    vyxsup::WipeText(text);
    if (rc == ERROR_SUCCESS)
        rc = vyxsup::CopyOut(stored, out, size);
    return rc;
}

DWORD SvcDecodeSecret(const char* encoded, DWORD size, char* out)
{
    if (!encoded || !out)
        return ERROR_INVALID_PARAMETER;
    std::string plain;
    DWORD rc = vyxsup::UnprotectText(encoded, plain);
    if (rc == ERROR_SUCCESS)
        rc = vyxsup::CopyOut(plain, out, size);
    vyxsup::WipeText(plain);
    return rc;
}

DWORD SvcPutProfileEncodedString(HSVCPROFILE profile, const char* section, const char* key, const char* value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    // Tested here as well as in ChangeProfile, because an unchanged secret returns before PutValue
    // and would otherwise report success on a read-only profile.
    if (p->readOnly)
        return ERROR_ACCESS_DENIED;
    std::string plain(value ? value : "");
    std::string stored;
    DWORD rc = vyxsup::ProtectText(plain, stored);
    vyxsup::WipeText(plain);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The enciphered form differs on every call, so an unchanged secret is not written again.
    std::string current, oldPlain;
    bool found = false;
    // The comparison is made on deciphered text. If the key is missing or its value can't be
    // deciphered, the new value is written.
    if (GetValue(profile, section, key, current, found) == ERROR_SUCCESS && found &&
        vyxsup::UnprotectText(current, oldPlain) == ERROR_SUCCESS && oldPlain == (value ? value : "")) {
        vyxsup::WipeText(oldPlain);
        return ERROR_SUCCESS;
    }
    vyxsup::WipeText(oldPlain);
    return PutValue(profile, section, key, stored);
}

DWORD SvcRemoveProfileSection(HSVCPROFILE profile, const char* section)
{
    if (!section)
        return ERROR_INVALID_PARAMETER;
    const std::string s(section);
    return ChangeProfile(profile, [&](IniText& text) { return text.RemoveSection(s); });
}

DWORD SvcRemoveProfileKey(HSVCPROFILE profile, const char* section, const char* key)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    const std::string s(section), k(key);
    return ChangeProfile(profile, [&](IniText& text) { return text.RemoveKey(s, k); });
}

DWORD SvcGetFirstProfileKeyEx(HSVCPROFILE profile, const char* section,
                              DWORD keySize, char* key, DWORD valueSize, char* value)
{
    if (!section || !key || !value)
        return ERROR_INVALID_PARAMETER;
    const DWORD rc = ReadProfile(profile, [&](const IniText& text) {
        // Copied while FileLock is held, so the list shows one state of the file. The handle is
        // usable here because ReadProfile has checked it before running the reader.
        profile->keys = text.Keys(section);
        profile->nextKey = 0;
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
    if (rc != ERROR_SUCCESS)
        return rc;
    return NextKey(profile, keySize, key, valueSize, value);
}

DWORD SvcGetNextProfileKeyEx(HSVCPROFILE profile, DWORD keySize, char* key, DWORD valueSize, char* value)
{
    SvcProfile_* p = Checked(profile);
    if (!p)
        return ERROR_INVALID_HANDLE;
    // Walks the saved list without touching the file or its mutex. Before a first call the list is
    // empty, and the answer is ERROR_NO_MORE_ITEMS.
    return NextKey(p, keySize, key, valueSize, value);
}
